#pragma once
// Scanning of the numbers and words of OBJ and MTL lines, with the semantics
// of the C library's scanf conversions the formats were defined with (%d, %f,
// %s: leading white space skipped; literal characters matched exactly) but
// without fixed buffers and independent of the locale.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace converters::objscan {

/// A cursor over the rest of a line.
struct Cursor {
  const char* p;
  const char* end;
  explicit Cursor(std::string_view s) : p(s.data()), end(s.data() + s.size()) {}
};

/// ' ' and '\t' '\n' '\v' '\f' '\r', which are 9 to 13.
inline bool IsSpace(char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t'; }

inline bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

inline void SkipSpace(Cursor& c) {
  while (c.p < c.end && IsSpace(*c.p))
    ++c.p;
}

/// An OBJ index: an optional sign and at least one digit, as written (`text`)
/// and as a number saturated at +-2^62, far past any array a file can fill;
/// false when there is no number.
inline bool ScanIndex(Cursor& c, int64_t& value, std::string_view& text) {
  SkipSpace(c);
  const char* p = c.p;
  bool negative = false;
  if (p < c.end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  constexpr int64_t kLimit = int64_t{1} << 62;
  int64_t v = 0;
  const char* digits = p;
  // The first 18 digits cannot reach the limit.
  const char* unchecked = c.end - p > 18 ? p + 18 : c.end;
  while (p < unchecked && IsDigit(*p))
    v = v * 10 + (*p++ - '0');
  while (p < c.end && IsDigit(*p)) {
    v = v <= kLimit / 10 ? v * 10 + (*p - '0') : kLimit;
    ++p;
  }
  if (p == digits) return false;
  value = negative ? -std::min(v, kLimit) : std::min(v, kLimit);
  text = std::string_view(c.p, static_cast<size_t>(p - c.p));
  c.p = p;
  return true;
}

/// A decimal without exponent of at most 2^24 as digits, at most 10 of them
/// after the point: the quotient of two floats that hold the digits and the
/// power of ten exactly, which one division rounds correctly, as from_chars
/// would (the fast path of decimal conversion). False for any other text,
/// which from_chars then reads.
inline bool ScanShortDecimal(const char* p, const char* end, float& value, const char*& next) {
  static constexpr float kPowers[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  uint32_t digits = 0;
  int count = 0, fraction = 0;
  while (p < end && IsDigit(*p) && count < 9) {
    digits = digits * 10 + static_cast<uint32_t>(*p++ - '0');
    ++count;
  }
  if (p < end && *p == '.') {
    ++p;
    while (p < end && IsDigit(*p) && count < 9) {
      digits = digits * 10 + static_cast<uint32_t>(*p++ - '0');
      ++count;
      ++fraction;
    }
  }
  if (count == 0 || digits > (uint32_t{1} << 24) || fraction > 10) return false;
  if (p < end && (IsDigit(*p) || *p == 'e' || *p == 'E')) return false;
  const float v = static_cast<float>(digits) / kPowers[fraction];
  value = negative ? -v : v;
  next = p;
  return true;
}

/// %f: a decimal or "inf"/"nan" number; false on none or one out of float's range.
inline bool ScanFloat(Cursor& c, float& value) {
  SkipSpace(c);
  const char* p = c.p;
  if (p < c.end && *p == '+') {
    ++p;
    if (p < c.end && *p == '-') return false;
  }
  if (ScanShortDecimal(p, c.end, value, c.p)) return true;
  float v = 0;
  const auto r = std::from_chars(p, c.end, v, std::chars_format::general);
  if (r.ec != std::errc()) return false;
  value = v;
  c.p = r.ptr;
  return true;
}

/// %s: one or more characters other than white space.
inline bool ScanWord(Cursor& c, std::string_view& word) {
  SkipSpace(c);
  const char* p = c.p;
  while (p < c.end && !IsSpace(*p))
    ++p;
  if (p == c.p) return false;
  word = std::string_view(c.p, static_cast<size_t>(p - c.p));
  c.p = p;
  return true;
}

/// A literal character of the format, matched without skipping white space.
inline bool Literal(Cursor& c, char ch) {
  if (c.p < c.end && *c.p == ch) {
    ++c.p;
    return true;
  }
  return false;
}

}  // namespace converters::objscan
