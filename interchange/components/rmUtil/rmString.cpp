/*
 * Classifies characters, formats printf-style text and converts between narrow and wide strings.
 * One template, rmFormatInto(), formats for both widths: it builds the result in a local string
 * and swaps it in at the end, so a failed format leaves the target as it was. Conversions call the
 * encoding functions twice, first without a buffer to learn the length and then to fill one.
 * rmWideString::narrow() keeps its last result and reuses it until touch() marks the text as
 * changed or another encoding is asked for.
 */
#include "interchange/components/rmUtil/rmString.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <vector>

#include "interchange/components/rmUtil/rmEncoding.h"

namespace rmChar {
namespace {
// The closing 0 ends the search in isExtraLetter(), so character 0 itself is not found.
constexpr char16_t kExtraLetters[] = {0x2103, 0x3005, 0x309B, 0x309C, 0x309D, 0x309E, 0x30FC, 0x30FD, 0x30FE, 0};
// The C character tests are defined only for unsigned char values and EOF. Where char is signed,
// byte 0xE9 would otherwise reach them as -23 instead of 233.
unsigned char rmLow(char c) { return static_cast<unsigned char>(c); }
wint_t rmWide(char16_t c) { return static_cast<wint_t>(c); }
}  // namespace

bool isExtraLetter(char16_t c) {
  for (const char16_t* p = kExtraLetters; *p; ++p)
    if (*p == c) return true;
  return false;
}
// The cast to signed char makes bytes from 0x80 up negative even on platforms where plain char is
// unsigned.
bool isAscii(char c) { return static_cast<signed char>(c) >= 0; }
bool isAscii(char16_t c) { return c < 128; }
bool isUpper(char c) { return std::isupper(rmLow(c)) != 0; }
bool isUpper(char16_t c) { return std::iswupper(rmWide(c)) != 0; }
bool isLower(char c) { return std::islower(rmLow(c)) != 0; }
bool isLower(char16_t c) { return std::iswlower(rmWide(c)) != 0; }
bool isDigit(char c) { return std::isdigit(rmLow(c)) != 0; }
bool isDigit(char16_t c) { return std::iswdigit(rmWide(c)) != 0; }
bool isHexDigit(char c) { return std::isxdigit(rmLow(c)) != 0; }
bool isHexDigit(char16_t c) { return std::iswxdigit(rmWide(c)) != 0; }
bool isSpace(char c) { return std::isspace(rmLow(c)) != 0; }
bool isSpace(char16_t c) { return std::iswspace(rmWide(c)) != 0; }
bool isControl(char c) { return std::iscntrl(rmLow(c)) != 0; }
bool isControl(char16_t c) { return std::iswcntrl(rmWide(c)) != 0; }
bool isPunctuation(char c) { return std::ispunct(rmLow(c)) != 0; }
// The extra letters are excluded here and added in isAlnum(), so a character such as U+30FC counts
// as a letter whatever the runtime's tables say.
bool isPunctuation(char16_t c) { return !isExtraLetter(c) && std::iswpunct(rmWide(c)) != 0; }
bool isLineBreak(char c) { return c == '\n' || c == '\r'; }
bool isLineBreak(char16_t c) { return c == u'\n' || c == u'\r'; }
bool isTab(char c) { return c == '\t'; }
bool isTab(char16_t c) { return c == u'\t'; }
bool isAlnum(char c) { return std::isalnum(rmLow(c)) != 0; }
bool isAlnum(char16_t c) { return std::iswalnum(rmWide(c)) != 0 || isExtraLetter(c); }
bool isLetter(char c) { return isAlnum(c) && !isDigit(c); }
bool isLetter(char16_t c) { return isAlnum(c) && !isDigit(c); }
bool isPrintable(char c) { return std::isprint(rmLow(c)) != 0; }
bool isPrintable(char16_t c) { return c != u'\t' && (std::iswprint(rmWide(c)) != 0 || isExtraLetter(c)); }
bool isGraphic(char c) { return std::isgraph(rmLow(c)) != 0; }
bool isGraphic(char16_t c) { return std::iswgraph(rmWide(c)) != 0 || isExtraLetter(c); }
bool never(char) { return false; }
}  // namespace rmChar

namespace {

// Narrow text of a %s argument into the output's character type.
void rmPutNarrow(std::string& out, const char* s, long n) { out.append(s, static_cast<size_t>(n)); }
void rmPutNarrow(std::u16string& out, const char* s, long n) {
  // A precision can end the piece before the source's terminator. The copy supplies a terminator
  // at n, which the conversion needs because it is called with length -1.
  const std::string copy(s, static_cast<size_t>(n));
  const long len = rmLocaleToWide(copy.c_str(), -1, nullptr, 0);
  std::vector<char16_t> buf(static_cast<size_t>(len) + 1);
  rmLocaleToWide(copy.c_str(), -1, buf.data(), len + 1);
  out.append(buf.data(), static_cast<size_t>(len));
}
void rmPutWide(std::u16string& out, const char16_t* s, long n) { out.append(s, static_cast<size_t>(n)); }
void rmPutWide(std::string& out, const char16_t* s, long n) {
  const std::u16string copy(s, static_cast<size_t>(n));
  const long len = rmWideToLocale(copy.c_str(), nullptr, 0, nullptr);
  std::vector<char> buf(static_cast<size_t>(len) + 1);
  rmWideToLocale(copy.c_str(), buf.data(), len + 1, nullptr);
  out.append(buf.data(), static_cast<size_t>(len));
}
template <class Out> void rmPutAscii(Out& out, const char* s) {
  for (; *s; ++s)
    out.push_back(static_cast<typename Out::value_type>(static_cast<unsigned char>(*s)));
}

// The one formatter of the layer: numbers through snprintf, %s narrow and
// %S wide text (and %c, %C) for narrow and wide output alike.
template <class C> long rmFormatInto(std::basic_string<C>& result, const C* format, va_list args) {
  if (!format) return -1;
  // The result is built apart from the target, so an argument may point into the very string being
  // formatted.
  std::basic_string<C> out;
  for (const C* p = format; *p;) {
    if (*p != C('%')) {
      out.push_back(*p++);
      continue;
    }
    ++p;
    if (*p == C('%')) {
      out.push_back(*p++);
      continue;
    }
    std::string spec = "%";
    bool left = false;
    // A leading 0 is taken as a flag before the width is read: "%05d" gives the flag 0 and width
    // 5, and 42 becomes "00042".
    while (*p == C('-') || *p == C('+') || *p == C(' ') || *p == C('#') || *p == C('0')) {
      if (*p == C('-')) left = true;
      spec.push_back(static_cast<char>(*p++));
    }
    int width = -1, precision = -1;
    if (*p == C('*')) {
      width = va_arg(args, int);
      if (width < 0) {
        left = true;
        width = -width;
      }
      ++p;
    } else if (*p >= C('0') && *p <= C('9')) {
      width = 0;
      while (*p >= C('0') && *p <= C('9'))
        width = width * 10 + static_cast<int>(*p++ - C('0'));
    }
    if (*p == C('.')) {
      ++p;
      precision = 0;
      if (*p == C('*')) {
        // A negative precision taken from the arguments acts as if none was given, since the later
        // tests ask for precision >= 0.
        precision = va_arg(args, int);
        ++p;
      } else {
        while (*p >= C('0') && *p <= C('9'))
          precision = precision * 10 + static_cast<int>(*p++ - C('0'));
      }
    }
    std::string length;
    while (*p == C('h') || *p == C('l') || *p == C('L') || *p == C('z') || *p == C('j') || *p == C('t') || *p == C('q'))
      length.push_back(static_cast<char>(*p++));
    // A format that ends inside a specification fails as a whole: "50%" returns -1, while "50%%"
    // gives "50%".
    if (!*p) return -1;
    const char conv = static_cast<char>(*p++);
    std::basic_string<C> piece;
    switch (conv) {
      case 's': {
        const char* s = va_arg(args, const char*);
        if (!s) s = "(null)";
        // The full length is measured before the precision cuts it, so the argument needs a
        // terminator even with a precision. "%.3s" with "abcdef" measures 6 and then takes 3.
        long n = static_cast<long>(std::strlen(s));
        if (precision >= 0 && precision < n) n = precision;
        rmPutNarrow(piece, s, n);
        break;
      }
      case 'S': {
        const char16_t* s = va_arg(args, const char16_t*);
        if (!s) s = u"(null)";
        long n = rmWideLength(s);
        if (precision >= 0 && precision < n) n = precision;
        rmPutWide(piece, s, n);
        break;
      }
      case 'c': {
        const char ch = static_cast<char>(va_arg(args, int));
        rmPutNarrow(piece, &ch, 1);
        break;
      }
      case 'C': {
        // Characters narrower than int are promoted when passed through "...", so the argument has
        // to be read as int and cast back.
        const char16_t ch = static_cast<char16_t>(va_arg(args, int));
        rmPutWide(piece, &ch, 1);
        break;
      }
      case 'd':
      case 'i':
      case 'u':
      case 'o':
      case 'x':
      case 'X':
      case 'p':
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        // Numbers leave width and precision to snprintf, which also handles sign and zero filling.
        // The specification is rebuilt from the parsed parts because a '*' has already used up its
        // argument.
        if (width >= 0) spec += std::to_string(width);
        if (precision >= 0) spec += "." + std::to_string(precision);
        char buf[512];
        int n = 0;
        if (conv == 'p') {
          n = std::snprintf(buf, sizeof buf, "%p", va_arg(args, void*));
        } else if (conv == 'f' || conv == 'F' || conv == 'e' || conv == 'E' || conv == 'g' || conv == 'G' ||
                   conv == 'a' || conv == 'A') {
          if (length == "L") {
            spec += "L";
            spec.push_back(conv);
            n = std::snprintf(buf, sizeof buf, spec.c_str(), va_arg(args, long double));
          } else {
            spec.push_back(conv);
            n = std::snprintf(buf, sizeof buf, spec.c_str(), va_arg(args, double));
          }
        } else {
          const bool isSigned = conv == 'd' || conv == 'i';
          const bool wide = length == "l" || length == "ll" || length == "q" || length == "z" || length == "j" ||
                            length == "t" || length == "L";
          // Integers are held in long long variables, so the specification handed to snprintf uses
          // "ll" whatever length the caller wrote.
          spec += "ll";
          spec.push_back(conv);
          long long v = 0;
          unsigned long long u = 0;
          if (isSigned) {
            v = wide ? va_arg(args, long long) : va_arg(args, int);
            if (length == "h") v = static_cast<short>(v);
            if (length == "hh") v = static_cast<signed char>(v);
            n = std::snprintf(buf, sizeof buf, spec.c_str(), v);
          } else {
            u = wide ? va_arg(args, unsigned long long) : va_arg(args, unsigned int);
            // Short lengths arrive promoted and are cut back here, as printf does: "%hhu" with 300
            // prints 44.
            if (length == "h") u = static_cast<unsigned short>(u);
            if (length == "hh") u = static_cast<unsigned char>(u);
            n = std::snprintf(buf, sizeof buf, spec.c_str(), u);
          }
        }
        if (n < 0) return -1;
        rmPutAscii(out, buf);
        continue;  // width already applied
      }
      default: return -1;
    }
    // Only text and character pieces get here. The width counts units of the output type after
    // conversion, so "%5s" with "ab" gives three spaces and then "ab", and "%-5s" puts the spaces
    // behind.
    if (width > 0 && static_cast<int>(piece.size()) < width) {
      const std::basic_string<C> fill(static_cast<size_t>(width) - piece.size(), C(' '));
      piece = left ? piece + fill : fill + piece;
    }
    out += piece;
  }
  if (out.empty()) return -1;
  // The caller's string changes only here, after every failing return has been passed.
  result.swap(out);
  return static_cast<long>(result.size());
}

}  // namespace

long rmFormatNarrow(std::string& out, const char* format, va_list args) { return rmFormatInto(out, format, args); }
long rmFormatWide(std::u16string& out, const char16_t* format, va_list args) { return rmFormatInto(out, format, args); }

template <class C, class Self> C* rmBasicString<C, Self>::copyText() const {
  // The size includes the terminator, and copying by size rather than up to the first zero keeps
  // embedded zeros. The result is null when malloc fails.
  auto* copy = static_cast<C*>(std::malloc((mText.size() + 1) * sizeof(C)));
  if (copy) std::memcpy(copy, mText.c_str(), (mText.size() + 1) * sizeof(C));
  return copy;
}

// Maps one unit to one unit, so the length stays the same. It does not call touch() itself;
// toLower() and toUpper() reach it through edit(), which does.
template <class C, class Self> void rmBasicString<C, Self>::caseMap(bool upper) {
  for (C& c : mText) {
    if constexpr (sizeof(C) == 1)
      c = static_cast<C>(upper ? std::toupper(static_cast<unsigned char>(c))
                               : std::tolower(static_cast<unsigned char>(c)));
    else
      c = static_cast<C>(upper ? std::towupper(static_cast<wint_t>(c)) : std::towlower(static_cast<wint_t>(c)));
  }
}

// copyText() and caseMap() are defined in this source file, so other files can link to them only
// for the character types instantiated here.
template class rmBasicString<char, rmNarrowString>;
template class rmBasicString<char16_t, rmWideString>;

long rmNarrowString::format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const long n = formatV(fmt, args);
  va_end(args);
  return n;
}

long rmNarrowString::formatV(const char* fmt, va_list args) {
  const long n = rmFormatNarrow(mText, fmt, args);
  // After a failure the text is unchanged and the cached state may stay as it is.
  if (n >= 0) touch();
  return n;
}

long rmWideString::format(const char16_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const long n = formatV(fmt, args);
  va_end(args);
  return n;
}

long rmWideString::formatV(const char16_t* fmt, va_list args) {
  const long n = rmFormatWide(mText, fmt, args);
  if (n >= 0) touch();
  return n;
}

long rmWideString::formatNarrow(const char* fmt, ...) {
  // The converted format has to live until formatV() returns. The arguments need no conversion,
  // since %s and %S mean the same in both kinds of format. A null fmt becomes an empty format and
  // so returns -1.
  const rmWideString wideFormat(fmt, 0);
  va_list args;
  va_start(args, fmt);
  const long n = formatV(wideFormat.c_str(), args);
  va_end(args);
  return n;
}

rmWideString& rmWideString::assignNarrow(const char* narrow, int encoding) {
  if (!narrow || !*narrow) {
    mText.clear();
    touch();
    return *this;
  }
  // The first pass passes no buffer and only asks for the length. The second must use the same
  // encoding, or the buffer might not fit the text.
  const long n = encoding == 1 ? rmUtf8ToWide(narrow, -1, nullptr, 0, false) : rmLocaleToWide(narrow, -1, nullptr, 0);
  std::vector<char16_t> buf(static_cast<size_t>(n) + 1, 0);
  const long got = encoding == 1 ? rmUtf8ToWide(narrow, -1, buf.data(), n + 1, false)
                                 : rmLocaleToWide(narrow, -1, buf.data(), n + 1);
  if (got > 0) {
    mText.assign(buf.data(), static_cast<size_t>(got));
    touch();
  }
  return *this;
}

rmWideString& rmWideString::appendNarrow(const char* narrow) {
  if (narrow) appendString(rmWideString(narrow, 0));
  return *this;
}

// Converts the argument to wide text instead of calling narrow(), so the cached copy and its
// encoding stay untouched. A null argument equals an empty string.
bool rmWideString::equalsNarrow(const char* narrow) const { return mText == rmWideString(narrow, 0).mText; }

const char* rmWideString::narrow(int encoding) const {
  // Both conditions are needed because one buffer serves both encodings. On unchanged, non-empty
  // text, utf8(), utf8(), local() makes two conversions, and the last one overwrites the text that
  // the earlier pointers referred to.
  if (!mDirty && mNarrowEncoding == encoding) return mNarrow.c_str();
  mNarrow.clear();
  if (!mText.empty()) {
    ++mConversions;
    const long n = encoding == 1 ? rmWideToUtf8(mText.c_str(), -1, nullptr, 0)
                                 : rmWideToLocale(mText.c_str(), nullptr, 0, nullptr);
    if (n > 0) {
      std::vector<char> buf(static_cast<size_t>(n) + 1, 0);
      const long got = encoding == 1 ? rmWideToUtf8(mText.c_str(), -1, buf.data(), n + 1)
                                     : rmWideToLocale(mText.c_str(), buf.data(), n + 1, nullptr);
      mNarrow.assign(buf.data(), static_cast<size_t>(got));
    }
  }
  // An empty result is remembered too, so a conversion that gave nothing is not tried again until
  // the text is touched or the encoding changes.
  mNarrowEncoding = encoding;
  mDirty = false;
  return mNarrow.c_str();
}

long rmWideString::narrowByteCount(int encoding) const { return static_cast<long>(std::strlen(narrow(encoding))) + 1; }

char* rmWideString::narrowCopy(int encoding) const {
  // The copy does not depend on the cache and outlives later conversions. It is null when malloc
  // fails.
  const char* n = narrow(encoding);
  const size_t bytes = std::strlen(n) + 1;
  auto* copy = static_cast<char*>(std::malloc(bytes));
  if (copy) std::memcpy(copy, n, bytes);
  return copy;
}

rmWideString& rmWideString::replaceAll(const rmWideString& pattern, const rmWideString& replacement) {
  long at = find(pattern, 0);
  while (at != npos) {
    replace(at, pattern.length(), replacement);
    // The search resumes behind the inserted text, so a replacement that contains the pattern
    // cannot loop forever. With "-" replaced by "--", "a-b-c" matches at 1, resumes at 3, matches
    // at 4 and ends as "a--b--c". An empty pattern is not found by find() and changes nothing.
    const long next = at + replacement.length();
    if (next >= length() || isEmpty() || pattern.isEmpty()) break;
    at = find(pattern, next);
  }
  return *this;
}
