#include "documents/xml/CxmlTranscoder.h"

#include "framework/CdnLocale.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <string>

namespace zp {
inline namespace documents {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool OnlyBlanks(std::u16string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i)
    if (!IsBlank(text[i])) return false;
  return true;
}

// Sign and digits, from the first non-blank; value as a 64-bit integer
// saturated at +-2^40 (far outside every 32-bit range).
struct IntPrefix {
  std::int64_t value = 0;
  bool digits = false;
  std::size_t end = 0;
};

IntPrefix ReadIntPrefix(std::u16string_view text) {
  IntPrefix r;
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i]))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  constexpr std::int64_t kCap = std::int64_t(1) << 40;
  while (i < text.size() && IsDigit(text[i])) {
    r.digits = true;
    if (r.value < kCap) r.value = r.value * 10 + (text[i] - u'0');
    ++i;
  }
  if (negative) r.value = -r.value;
  r.end = r.digits ? i : 0;
  return r;
}

}  // namespace

double CxmlTranscoder::ToDouble(std::u16string_view text, bool* clean) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i]))
    ++i;
  char small[128];
  std::string large;
  const std::size_t n = text.size() - i;
  char* buf = small;
  if (n >= sizeof small) {
    large.resize(n + 1);
    buf = large.data();
  }
  for (std::size_t k = 0; k < n; ++k) {
    const char16_t c = text[i + k];
    buf[k] = c < 0x80 ? static_cast<char>(c) : '\x7f';
  }
  buf[n] = '\0';
  const char* first = buf;
  if (*first == '+' && first[1] != '-' && first[1] != '+') ++first;
  double value = 0;
  auto r = std::from_chars(first, buf + n, value, std::chars_format::general);
  const char* end = r.ptr;
  bool parsed = true;
  if (r.ec != std::errc()) {
    // Out of range, or a form from_chars does not take (hexadecimal): the C
    // library's reading in the C locale gives the same result as before.
    char* e = nullptr;
    value = strtod_l(buf, &e, CdnCLocale());
    end = e;
    parsed = end != buf;
    if (!parsed) value = 0;
  }
  if (clean) *clean = parsed && OnlyBlanks(text, i + static_cast<std::size_t>(end - buf));
  return value;
}

int CxmlTranscoder::ToInt(std::u16string_view text, bool* clean) {
  const IntPrefix p = ReadIntPrefix(text);
  if (clean) *clean = p.digits && p.value >= INT_MIN && p.value <= INT_MAX && OnlyBlanks(text, p.end);
  if (p.value > INT_MAX) return INT_MAX;
  if (p.value < INT_MIN) return INT_MIN;
  return static_cast<int>(p.value);
}

std::uint32_t CxmlTranscoder::ToUnsigned32(std::u16string_view text, bool* clean) {
  const IntPrefix p = ReadIntPrefix(text);
  if (clean) *clean = p.digits && p.value >= INT_MIN && p.value <= std::int64_t(UINT32_MAX) && OnlyBlanks(text, p.end);
  if (p.value > std::int64_t(UINT32_MAX)) return UINT32_MAX;
  if (p.value < INT_MIN) return static_cast<std::uint32_t>(INT_MIN);
  return static_cast<std::uint32_t>(p.value);
}

bool CxmlTranscoder::ToBool(std::u16string_view text, bool* clean) { return ToInt(text, clean) != 0; }

void CxmlTranscoder::ParseRealList(std::u16string_view text, std::vector<double>& out) {
  std::size_t start = 0;
  bool inToken = false;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool numberChar = i < text.size() && (IsDigit(text[i]) || text[i] == u'-' || text[i] == u'.');
    if (numberChar) {
      if (!inToken) {
        start = i;
        inToken = true;
      }
      continue;
    }
    if (inToken) {
      out.push_back(ToDouble(text.substr(start, i - start)));
      inToken = false;
    }
  }
}

void CxmlTranscoder::ParseIntList(std::u16string_view text, std::vector<std::uint8_t>& out) {
  unsigned value = 0;
  bool inToken = false;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && IsDigit(text[i])) {
      // Only the low 8 bits are kept, so the sum may wrap freely.
      value = value * 10 + (text[i] - u'0');
      inToken = true;
      continue;
    }
    if (inToken) out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    value = 0;
    inToken = false;
  }
}

bool CxmlTranscoder::ParseIntRangeList(std::u16string_view text, std::vector<int>& out, std::int64_t* budget,
                                       int ceiling, bool* pastCeiling) {
  bool complete = true;
  bool pending = false;
  int rangeStart = 0;
  bool haveLast = false;
  int last = 0;
  auto append = [&](int v) {
    if (pending) {
      // s+1 .. v when the range ascends, nothing otherwise.
      const std::int64_t from = std::int64_t(rangeStart) + 1;
      std::int64_t to = v;
      if (to > ceiling) {
        to = ceiling;
        if (pastCeiling) *pastCeiling = true;
      }
      std::int64_t limit = kMaxRangeLength;
      if (budget && *budget < limit) limit = *budget > 0 ? *budget : 0;
      if (to - from + 1 > limit) {
        to = from + limit - 1;
        complete = false;
      }
      if (budget && from <= to) *budget -= to - from + 1;
      if (from <= to) {
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(to - from + 1));
        std::iota(out.begin() + static_cast<std::ptrdiff_t>(at), out.end(), static_cast<int>(from));
      }
      pending = false;
    } else {
      out.push_back(v);
    }
    last = v;
    haveLast = true;
  };
  std::int64_t value = 0;
  bool inToken = false;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const char16_t c = i < text.size() ? text[i] : u'\0';
    if (i < text.size() && IsDigit(c)) {
      if (value <= INT_MAX) value = value * 10 + (c - u'0');
      inToken = true;
      continue;
    }
    if (inToken) append(value > INT_MAX ? INT_MAX : static_cast<int>(value));
    value = 0;
    inToken = false;
    if (c == u'-' && haveLast) {
      pending = true;
      rangeStart = last;
    }
  }
  return complete;
}

}  // namespace documents
}  // namespace zp
