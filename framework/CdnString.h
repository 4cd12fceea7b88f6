// CdnString: the text type of the client and the translators.
//
// The text is a sequence of UTF-16 code units (std::u16string); lengths,
// indices and ordering are in code units, so a character outside the Basic
// Multilingual Plane counts 2. Narrow text (const char*, std::string) is
// converted with the LC_CTYPE of the user's default locale (the environment's
// LC_ALL / LC_CTYPE / LANG, as for locale name ""), chosen per call for the
// calling thread only: the process locale is never switched.
//
// Wide text (const wchar_t*, std::wstring) is UTF-32 on this platform and is
// converted to and from UTF-16 without loss. QString is UTF-16 like this type.
//
// Formatting: Format(fmt, args...) takes printf-style conversions and
// type-checked arguments. For %s (also spelled %ls, %hs, %S or %ws) the
// argument's own type decides how it is read: const char* / std::string as
// narrow text in the user's locale, const char16_t* / std::u16string /
// CdnString / QString as UTF-16, const wchar_t* / std::wstring as UTF-32;
// a null pointer prints "(null)". Width and precision of %s count UTF-16 code
// units. %c takes a character code (char, char16_t, wchar_t or an integer).
// Numbers are printed in the C locale. A missing or unusable argument
// prints nothing; %n is not supported and prints nothing.
//
// Thread safety: conversions and formatting use per-call buffers; different
// objects may be used on different threads, one object is not shared
// without the caller's own lock.
#pragma once

#include <QtCore/qstring.h>

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

class CdnString;

// One argument of CdnString::Format, holding a view of the caller's value
// for the duration of the call.
class CdnFormatArg {
public:
  enum class Kind { Signed, Unsigned, Double, Narrow, Utf16, Wide, Pointer };

  template <class T>
  requires std::is_integral_v<T> CdnFormatArg(T v) : m_size(sizeof(T)) {
    if constexpr (std::is_same_v<T, bool>) {
      m_kind = Kind::Signed;
      m_signed = v ? 1 : 0;
    } else if constexpr (std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t> || std::is_same_v<T, wchar_t>) {
      m_kind = Kind::Unsigned;
      m_unsigned = static_cast<std::uint64_t>(static_cast<std::uint32_t>(v));
    } else if constexpr (std::is_signed_v<T>) {
      m_kind = Kind::Signed;
      m_signed = v;
    } else {
      m_kind = Kind::Unsigned;
      m_unsigned = v;
    }
  }
  template <class T>
  requires std::is_enum_v<T> CdnFormatArg(T v) : CdnFormatArg(static_cast<std::underlying_type_t<T>>(v)) {}
  template <class T>
  requires std::is_floating_point_v<T> CdnFormatArg(T v) : m_kind(Kind::Double), m_double(static_cast<double>(v)) {}
  CdnFormatArg(const char* s) : m_kind(Kind::Narrow), m_text(s), m_length(-1) {}
  CdnFormatArg(char* s) : CdnFormatArg(static_cast<const char*>(s)) {}
  CdnFormatArg(const std::string& s) : m_kind(Kind::Narrow), m_text(s.c_str()), m_length(-1) {}
  CdnFormatArg(const char16_t* s) : m_kind(Kind::Utf16), m_text(s), m_length(-1) {}
  CdnFormatArg(char16_t* s) : CdnFormatArg(static_cast<const char16_t*>(s)) {}
  CdnFormatArg(const std::u16string& s)
      : m_kind(Kind::Utf16), m_text(s.data()), m_length(static_cast<std::ptrdiff_t>(s.size())) {}
  CdnFormatArg(const wchar_t* s) : m_kind(Kind::Wide), m_text(s), m_length(-1) {}
  CdnFormatArg(wchar_t* s) : CdnFormatArg(static_cast<const wchar_t*>(s)) {}
  CdnFormatArg(const std::wstring& s)
      : m_kind(Kind::Wide), m_text(s.data()), m_length(static_cast<std::ptrdiff_t>(s.size())) {}
  CdnFormatArg(const QString& s)
      : m_kind(Kind::Utf16), m_text(s.utf16()), m_length(static_cast<std::ptrdiff_t>(s.size())) {}
  CdnFormatArg(const CdnString& s);
  CdnFormatArg(const void* p) : m_kind(Kind::Pointer), m_text(p) {}
  CdnFormatArg(std::nullptr_t) : m_kind(Kind::Pointer), m_text(nullptr) {}

  Kind kind() const { return m_kind; }
  std::size_t size() const { return m_size; }
  std::int64_t asSigned() const;
  std::uint64_t asUnsigned() const;
  double asDouble() const;
  const void* text() const { return m_text; }
  // Length in units of the text's own type, or -1 when NUL-terminated.
  std::ptrdiff_t length() const { return m_length; }

private:
  Kind m_kind = Kind::Signed;
  std::size_t m_size = 0;
  std::int64_t m_signed = 0;
  std::uint64_t m_unsigned = 0;
  double m_double = 0.0;
  const void* m_text = nullptr;
  std::ptrdiff_t m_length = -1;
};

class CdnString {
public:
  CdnString() = default;
  CdnString(const char16_t* text);
  CdnString(const std::u16string& text) : m_text(text) {}
  CdnString(std::u16string&& text) : m_text(std::move(text)) {}
  CdnString(std::u16string_view text) : m_text(text) {}
  CdnString(const wchar_t* text);
  CdnString(const std::wstring& text);
  // Narrow text in the user's locale; null or a failed conversion gives "".
  CdnString(const char* text);
  CdnString(const std::string& text);
  CdnString(const QString& text);
  CdnString(int count, char16_t ch);
  CdnString(int count, wchar_t ch);
  // The narrow character converted alone; "" when it does not convert.
  CdnString(int count, char ch);
  CdnString(const CdnString& other) : m_text(other.m_text) {}
  CdnString(CdnString&& other) noexcept : m_text(std::move(other.m_text)) {}
  virtual ~CdnString();

  // Every assignment drops the narrow copy.
  CdnString& operator=(const CdnString& other);
  CdnString& operator=(CdnString&& other) noexcept;
  CdnString& operator=(const std::u16string& text);
  CdnString& operator=(const char16_t* text);  // null leaves the text unchanged
  CdnString& operator=(const wchar_t* text);   // null leaves the text unchanged
  CdnString& operator=(const char* text);      // null or failure empties
  CdnString& operator=(const std::string& text);

  static CdnString FromUtf8(std::string_view utf8);
  std::string ToUtf8() const;
  std::wstring ToWString() const;
  QString ToQString() const;
  const std::u16string& Text() const { return m_text; }

  // printf-style formatting (see the file comment); returns *this.
  template <class... Args> CdnString& Format(const CdnString& format, const Args&... args) {
    const std::array<CdnFormatArg, sizeof...(Args)> list{CdnFormatArg(args)...};
    return FormatList(format, list.data(), list.size());
  }
  CdnString& FormatList(const CdnString& format, const CdnFormatArg* args, std::size_t count);
  CdnString& SetInt(int value);

  int GetLength() const { return static_cast<int>(m_text.size()); }
  bool IsEmpty() const { return m_text.empty(); }
  const char16_t* GetBuffer() const { return m_text.c_str(); }
  // index may equal the length (the terminating NUL).
  const char16_t* GetAt(int index) const { return m_text.c_str() + index; }
  char16_t operator[](int index) const { return m_text.c_str()[index]; }

  // The text converted to narrow characters in the user's locale; "" when a
  // character does not convert. Valid until the next call that replaces or
  // frees the copy (another ToMultiByte, an assignment, Format, SetInt,
  // TrimLeft) or the string's destruction.
  const char* ToMultiByte() const;
  // The narrow copy read like atof / atol, always in the C locale.
  double ToDouble() const;
  long ToInt() const;

  bool operator==(const CdnString& other) const { return m_text == other.m_text; }
  bool operator==(const std::u16string& other) const { return m_text == other; }
  bool operator==(const char16_t* other) const;
  bool operator==(const wchar_t* other) const;
  bool operator==(const char* other) const;  // converted as the narrow constructor
  // Ordinal order by code unit; a prefix is lower.
  bool operator<(const CdnString& other) const { return m_text < other.m_text; }
  bool EqualsNoCase(const CdnString& other) const;

  int Find(const CdnString& needle, int start = 0) const;
  int ReverseFind(const CdnString& needle, int skip = 0) const;
  int FindLastOf(const CdnString& set, int start = INT_MAX) const;

  CdnString Mid(int start, int count = -1) const;
  CdnString Left(int count) const { return Mid(0, count); }
  CdnString Right(int count) const;
  CdnString& TrimLeft(const CdnString& set);
  CdnString& MakeLower();
  CdnString& Empty();
  // Byte codes are taken as signed, so only 0-127 can match.
  CdnString& Replace(char from, char to);
  CdnString& operator+=(const CdnString& other);
  CdnString& operator+=(char16_t ch);

  friend CdnString operator+(const CdnString& a, const CdnString& b);

private:
  void DropNarrow() const { m_narrow.reset(); }

  std::u16string m_text;
  mutable std::unique_ptr<char[]> m_narrow;
};

// A dotted version "major.minor.patch"; missing or non-numeric parts count 0.
class CdnStringVer : public CdnString {
public:
  using CdnString::CdnString;
  CdnStringVer() = default;
  CdnStringVer(const CdnString& text) : CdnString(text) {}
  ~CdnStringVer() override;

  // False when there are fewer than three parts (those read are stored).
  bool Parse(int& major, int& minor, int& patch) const;

  bool operator==(const CdnStringVer& other) const;
  bool operator<(const CdnStringVer& other) const;
  bool operator<=(const CdnStringVer& other) const;
  bool operator>(const CdnStringVer& other) const;
  bool operator>=(const CdnStringVer& other) const;
};

// Byte strings compared with the ASCII letters folded to lower case (other
// bytes as they are, unsigned): < 0, 0 or > 0; a proper prefix comes first.
int CompareNoCaseAscii(std::string_view a, std::string_view b);
int FindNoCase(const CdnString& text, const CdnString& pattern, int start = 0);
CdnString ReplaceNoCase(const CdnString& replacement, const CdnString& source, const CdnString& pattern, bool all);
CdnString ReplaceCharNoCase(const CdnString& source, char16_t from, char16_t to);

// UTF-16 <-> code points / narrow text. Return false on a lone surrogate or a
// text the user's locale cannot represent; out is then unspecified.
bool CdnNarrowToUtf16(const char* narrow, std::u16string& out);
bool CdnUtf16ToNarrow(std::u16string_view text, std::string& out);

std::ostream& operator<<(std::ostream& os, const CdnString& s);
std::wostream& operator<<(std::wostream& os, const CdnString& s);

template <> struct std::hash<CdnString> {
  std::size_t operator()(const CdnString& s) const noexcept { return std::hash<std::u16string>()(s.Text()); }
};
