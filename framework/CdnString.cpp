#include "framework/CdnString.h"

#include "framework/CdnLocale.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <ostream>
#include <vector>

namespace {

bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void AppendCodePoint(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000 && cp <= 0x10FFFF) {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<char16_t>(cp);
  }
}

// UTF-32 wide text to UTF-16; values above U+10FFFF become U+FFFD.
std::u16string WideToUtf16(const wchar_t* text, std::size_t length) {
  std::u16string out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    const auto cp = static_cast<char32_t>(text[i]);
    AppendCodePoint(out, cp > 0x10FFFF ? 0xFFFD : cp);
  }
  return out;
}

// UTF-16 to code points; false on a lone surrogate.
bool Utf16ToCodePoints(std::u16string_view text, std::wstring& out, bool strict) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t u = text[i];
    if (IsHighSurrogate(u) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      u = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
      if (strict) return false;
      u = 0xFFFD;
    }
    out += static_cast<wchar_t>(u);
  }
  return true;
}

std::u16string_view UpToNul(const std::u16string& text) {
  const std::size_t nul = text.find(u'\0');
  return std::u16string_view(text).substr(0, nul);
}

}  // namespace

bool CdnNarrowToUtf16(const char* narrow, std::u16string& out) {
  out.clear();
  if (!narrow) return false;
  CdnLocaleScope scope(CdnUserCtypeLocale());
  std::mbstate_t state{};
  const char* src = narrow;
  const std::size_t needed = std::mbsrtowcs(nullptr, &src, 0, &state);
  if (needed == static_cast<std::size_t>(-1)) return false;
  std::vector<wchar_t> wide(needed + 1);
  state = std::mbstate_t{};
  src = narrow;
  const std::size_t done = std::mbsrtowcs(wide.data(), &src, wide.size(), &state);
  if (done == static_cast<std::size_t>(-1)) return false;
  out = WideToUtf16(wide.data(), done);
  return true;
}

bool CdnUtf16ToNarrow(std::u16string_view text, std::string& out) {
  out.clear();
  std::wstring wide;
  if (!Utf16ToCodePoints(text, wide, true)) return false;
  CdnLocaleScope scope(CdnUserCtypeLocale());
  std::mbstate_t state{};
  const wchar_t* src = wide.c_str();
  const std::size_t needed = std::wcsrtombs(nullptr, &src, 0, &state);
  if (needed == static_cast<std::size_t>(-1)) return false;
  out.resize(needed);
  state = std::mbstate_t{};
  src = wide.c_str();
  const std::size_t done = std::wcsrtombs(out.data(), &src, needed + 1, &state);
  if (done == static_cast<std::size_t>(-1)) return false;
  out.resize(done);
  return true;
}

CdnFormatArg::CdnFormatArg(const CdnString& s) : m_kind(Kind::Utf16), m_text(s.GetBuffer()), m_length(s.GetLength()) {}

std::int64_t CdnFormatArg::asSigned() const {
  switch (m_kind) {
    case Kind::Signed: return m_signed;
    case Kind::Unsigned: return static_cast<std::int64_t>(m_unsigned);
    case Kind::Double: return static_cast<std::int64_t>(m_double);
    default: return 0;
  }
}

std::uint64_t CdnFormatArg::asUnsigned() const {
  switch (m_kind) {
    case Kind::Signed: {
      // A negative value prints in the width of its own type, as printf does.
      auto v = static_cast<std::uint64_t>(m_signed);
      if (m_size > 0 && m_size < 8) v &= (std::uint64_t{1} << (8 * m_size)) - 1;
      return v;
    }
    case Kind::Unsigned: return m_unsigned;
    case Kind::Double: return static_cast<std::uint64_t>(m_double);
    case Kind::Pointer: return reinterpret_cast<std::uintptr_t>(m_text);
    default: return 0;
  }
}

double CdnFormatArg::asDouble() const {
  switch (m_kind) {
    case Kind::Signed: return static_cast<double>(m_signed);
    case Kind::Unsigned: return static_cast<double>(m_unsigned);
    case Kind::Double: return m_double;
    default: return 0.0;
  }
}

CdnString::CdnString(const char16_t* text) {
  if (text) m_text = text;
}

CdnString::CdnString(const wchar_t* text) {
  if (text) m_text = WideToUtf16(text, std::wcslen(text));
}

CdnString::CdnString(const std::wstring& text) : m_text(WideToUtf16(text.data(), text.size())) {}

CdnString::CdnString(const char* text) {
  if (!CdnNarrowToUtf16(text, m_text)) m_text.clear();
}

CdnString::CdnString(const std::string& text) : CdnString(text.c_str()) {}

CdnString::CdnString(const QString& text)
    : m_text(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())) {}

CdnString::CdnString(int count, char16_t ch) {
  if (count > 0) m_text.assign(static_cast<std::size_t>(count), ch);
}

CdnString::CdnString(int count, wchar_t ch) {
  if (count <= 0) return;
  const std::u16string one = WideToUtf16(&ch, 1);
  for (int i = 0; i < count; ++i)
    m_text += one;
}

CdnString::CdnString(int count, char ch) {
  if (count <= 0) return;
  wchar_t wide = 0;
  int converted = 0;
  {
    CdnLocaleScope scope(CdnUserCtypeLocale());
    std::mbstate_t state{};
    const std::size_t r = std::mbrtowc(&wide, &ch, 1, &state);
    converted = (r == static_cast<std::size_t>(-1) || r == static_cast<std::size_t>(-2)) ? -1 : static_cast<int>(r);
  }
  if (converted <= 0) return;
  const std::u16string one = WideToUtf16(&wide, 1);
  for (int i = 0; i < count; ++i)
    m_text += one;
}

CdnString::~CdnString() = default;

CdnString& CdnString::operator=(const CdnString& other) {
  DropNarrow();
  if (this != &other) m_text = other.m_text;
  return *this;
}

CdnString& CdnString::operator=(CdnString&& other) noexcept {
  DropNarrow();
  if (this != &other) m_text = std::move(other.m_text);
  return *this;
}

CdnString& CdnString::operator=(const std::u16string& text) {
  DropNarrow();
  m_text = text;
  return *this;
}

CdnString& CdnString::operator=(const char16_t* text) {
  DropNarrow();
  if (text) m_text = text;
  return *this;
}

CdnString& CdnString::operator=(const wchar_t* text) {
  DropNarrow();
  if (text) m_text = WideToUtf16(text, std::wcslen(text));
  return *this;
}

CdnString& CdnString::operator=(const char* text) {
  DropNarrow();
  if (!CdnNarrowToUtf16(text, m_text)) m_text.clear();
  return *this;
}

CdnString& CdnString::operator=(const std::string& text) { return *this = text.c_str(); }

CdnString CdnString::FromUtf8(std::string_view utf8) {
  const QString q = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  return CdnString(q);
}

std::string CdnString::ToUtf8() const { return ToQString().toStdString(); }

std::wstring CdnString::ToWString() const {
  std::wstring out;
  Utf16ToCodePoints(m_text, out, false);
  return out;
}

QString CdnString::ToQString() const {
  return QString::fromUtf16(m_text.data(), static_cast<qsizetype>(m_text.size()));
}

CdnString& CdnString::SetInt(int value) { return Format(u"%d", value); }

const char* CdnString::ToMultiByte() const {
  m_narrow.reset();
  std::string narrow;
  if (!CdnUtf16ToNarrow(UpToNul(m_text), narrow)) narrow.clear();
  // Sized to the converted text: a UTF-8 locale may need up to 3 bytes per
  // code unit, more than 2 x length + 1.
  m_narrow = std::make_unique<char[]>(narrow.size() + 1);
  std::memcpy(m_narrow.get(), narrow.c_str(), narrow.size() + 1);
  return m_narrow.get();
}

double CdnString::ToDouble() const {
  const char* narrow = ToMultiByte();
  return strtod_l(narrow, nullptr, CdnCLocale());
}

long CdnString::ToInt() const {
  const char* narrow = ToMultiByte();
  return strtol_l(narrow, nullptr, 10, CdnCLocale());
}

bool CdnString::operator==(const char16_t* other) const { return other ? m_text == other : m_text.empty(); }

bool CdnString::operator==(const wchar_t* other) const { return *this == CdnString(other); }

bool CdnString::operator==(const char* other) const { return *this == CdnString(other); }

namespace {
char16_t LowerUnit(char16_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  const std::wint_t lowered = std::towlower(static_cast<std::wint_t>(c));
  return lowered <= 0xFFFF ? static_cast<char16_t>(lowered) : c;
}
}  // namespace

bool CdnString::EqualsNoCase(const CdnString& other) const {
  if (m_text.size() != other.m_text.size()) return false;
  for (std::size_t i = 0; i < m_text.size(); ++i)
    if (LowerUnit(m_text[i]) != LowerUnit(other.m_text[i])) return false;
  return true;
}

int CdnString::Find(const CdnString& needle, int start) const {
  if (start < 0 || start > GetLength()) return -1;
  const std::size_t pos = m_text.find(needle.m_text, static_cast<std::size_t>(start));
  return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CdnString::ReverseFind(const CdnString& needle, int skip) const {
  const int length = GetLength();
  std::size_t last = std::u16string::npos;
  if (skip > 0 && skip < length) last = static_cast<std::size_t>(length - skip - 1);
  const std::size_t pos = m_text.rfind(needle.m_text, last);
  return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CdnString::FindLastOf(const CdnString& set, int start) const {
  if (set.IsEmpty() || IsEmpty() || start < 0) return -1;
  const std::size_t from = start >= GetLength() ? std::u16string::npos : static_cast<std::size_t>(start);
  const std::size_t pos = m_text.find_last_of(set.m_text, from);
  return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

CdnString CdnString::Mid(int start, int count) const {
  if (start < 0) start = 0;
  if (start >= GetLength() || count == 0) return CdnString();
  const std::size_t n = count < 0 ? std::u16string::npos : static_cast<std::size_t>(count);
  return CdnString(m_text.substr(static_cast<std::size_t>(start), n));
}

CdnString CdnString::Right(int count) const {
  if (count <= 0) return CdnString();
  const int start = GetLength() - count;
  return Mid(start > 0 ? start : 0);
}

CdnString& CdnString::TrimLeft(const CdnString& set) {
  const std::size_t first = m_text.find_first_not_of(set.m_text);
  if (first == std::u16string::npos) {
    m_text.clear();
  } else if (first > 0) {
    *this = Mid(static_cast<int>(first));
  }
  return *this;
}

CdnString& CdnString::MakeLower() {
  for (char16_t& c : m_text)
    c = LowerUnit(c);
  return *this;
}

CdnString& CdnString::Empty() {
  m_text.clear();
  return *this;
}

CdnString& CdnString::Replace(char from, char to) {
  const auto code = static_cast<signed char>(from);
  if (code < 0) return *this;
  for (char16_t& c : m_text)
    if (c == static_cast<char16_t>(code)) c = static_cast<char16_t>(static_cast<unsigned char>(to));
  return *this;
}

CdnString& CdnString::operator+=(const CdnString& other) {
  m_text += other.m_text;
  return *this;
}

CdnString& CdnString::operator+=(char16_t ch) {
  m_text += ch;
  return *this;
}

CdnString operator+(const CdnString& a, const CdnString& b) { return CdnString(a.m_text + b.m_text); }

int CompareNoCaseAscii(std::string_view a, std::string_view b) {
  const auto fold = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u;
  };
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i)
    if (fold(a[i]) != fold(b[i])) return fold(a[i]) < fold(b[i]) ? -1 : 1;
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int FindNoCase(const CdnString& text, const CdnString& pattern, int start) {
  CdnString t(text), p(pattern);
  return t.MakeLower().Find(p.MakeLower(), start);
}

CdnString ReplaceNoCase(const CdnString& replacement, const CdnString& source, const CdnString& pattern, bool all) {
  CdnString result;
  int resume = 0;
  // An empty pattern matches everywhere without advancing: replace it once.
  if (pattern.IsEmpty()) all = false;
  for (;;) {
    const int match = FindNoCase(source, pattern, resume);
    if (match < 0) break;
    if (match > resume) result += source.Mid(resume, match - resume);
    result += replacement;
    resume = match + pattern.GetLength();
    if (!all) break;
  }
  result += source.Mid(resume);
  return result;
}

CdnString ReplaceCharNoCase(const CdnString& source, char16_t from, char16_t to) {
  std::u16string text = source.Text();
  const CdnString needle(1, from);
  int position = 0;
  for (;;) {
    const int found = FindNoCase(CdnString(text), needle, position);
    if (found < 0) break;
    text[static_cast<std::size_t>(found)] = to;
    // Resume after the match, so `to` equal to `from` cannot loop.
    position = found + 1;
  }
  return CdnString(std::move(text));
}

std::ostream& operator<<(std::ostream& os, const CdnString& s) { return os << s.ToMultiByte(); }

std::wostream& operator<<(std::wostream& os, const CdnString& s) { return os << s.ToWString(); }

CdnStringVer::~CdnStringVer() = default;

bool CdnStringVer::Parse(int& major, int& minor, int& patch) const {
  const std::string narrow = ToMultiByte();
  int* outputs[3] = {&major, &minor, &patch};
  int found = 0;
  std::size_t i = 0;
  while (found < 3) {
    while (i < narrow.size() && narrow[i] == '.')
      ++i;
    if (i >= narrow.size()) break;
    const std::size_t end = narrow.find('.', i);
    const std::string piece = narrow.substr(i, end == std::string::npos ? std::string::npos : end - i);
    *outputs[found++] = static_cast<int>(strtol_l(piece.c_str(), nullptr, 10, CdnCLocale()));
    if (end == std::string::npos) break;
    i = end;
  }
  return found == 3;
}

namespace {
struct Version {
  int major = 0, minor = 0, patch = 0;
  explicit Version(const CdnStringVer& v) { v.Parse(major, minor, patch); }
  auto Key() const { return std::tie(major, minor, patch); }
};
}  // namespace

bool CdnStringVer::operator==(const CdnStringVer& other) const { return Version(*this).Key() == Version(other).Key(); }
bool CdnStringVer::operator<(const CdnStringVer& other) const { return Version(*this).Key() < Version(other).Key(); }
bool CdnStringVer::operator<=(const CdnStringVer& other) const { return !(other < *this); }
bool CdnStringVer::operator>(const CdnStringVer& other) const { return other < *this; }
bool CdnStringVer::operator>=(const CdnStringVer& other) const { return !(*this < other); }
