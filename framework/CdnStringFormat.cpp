// CdnString::FormatList: printf-style conversions over type-checked arguments.
// Numbers go through snprintf in the C locale; text arguments are read by
// their own type, so narrow and wide %s cannot be confused.
#include "framework/CdnLocale.h"
#include "framework/CdnString.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

// One parsed conversion such as "%-8.3hd"; width and precision stay -1 when not given, which
// differs from an explicit 0.
struct Spec {
  std::string flags;
  bool leftAlign = false;
  int width = -1;
  int precision = -1;
  std::string length;
  char conversion = 0;
};

// Hands out the caller's arguments in order without owning them; past the end it returns null, so
// a format with too few arguments reads nothing out of bounds.
class ArgReader {
public:
  ArgReader(const CdnFormatArg* args, std::size_t count) : m_args(args), m_count(count) {}
  const CdnFormatArg* Next() { return m_next < m_count ? &m_args[m_next++] : nullptr; }

private:
  const CdnFormatArg* m_args;
  std::size_t m_count;
  std::size_t m_next = 0;
};

// A negative length means the text runs to its terminator. Narrow text that fails to convert gives
// an empty string, while a null pointer prints "(null)".
std::u16string TextOf(const CdnFormatArg& arg) {
  if (!arg.text()) return u"(null)";
  switch (arg.kind()) {
    case CdnFormatArg::Kind::Narrow: {
      std::u16string out;
      if (!CdnNarrowToUtf16(static_cast<const char*>(arg.text()), out)) out.clear();
      return out;
    }
    case CdnFormatArg::Kind::Utf16: {
      const auto* p = static_cast<const char16_t*>(arg.text());
      return arg.length() < 0 ? std::u16string(p) : std::u16string(p, static_cast<std::size_t>(arg.length()));
    }
    case CdnFormatArg::Kind::Wide: {
      const auto* p = static_cast<const wchar_t*>(arg.text());
      const std::size_t n = arg.length() < 0 ? std::wcslen(p) : static_cast<std::size_t>(arg.length());
      return CdnString(std::wstring(p, n)).Text();
    }
    default: return std::u16string();
  }
}

bool IsText(const CdnFormatArg& arg) {
  const auto k = arg.kind();
  return k == CdnFormatArg::Kind::Narrow || k == CdnFormatArg::Kind::Utf16 || k == CdnFormatArg::Kind::Wide ||
         (k == CdnFormatArg::Kind::Pointer && !arg.text());
}

bool IsNumber(const CdnFormatArg& arg) {
  const auto k = arg.kind();
  return k == CdnFormatArg::Kind::Signed || k == CdnFormatArg::Kind::Unsigned || k == CdnFormatArg::Kind::Double;
}

// Width counts UTF-16 units and the fill is spaces whatever the flags: "abc" at width 5 gets two.
// Longer text is never cut here.
void Pad(std::u16string& out, const std::u16string& body, const Spec& spec) {
  const auto width = static_cast<std::size_t>(spec.width < 0 ? 0 : spec.width);
  const std::size_t fill = body.size() < width ? width - body.size() : 0;
  if (!spec.leftAlign) out.append(fill, u' ');
  out += body;
  if (spec.leftAlign) out.append(fill, u' ');
}

// Formats one number with the given conversion through snprintf in the C locale.
template <class T> void AppendNumber(std::u16string& out, const Spec& spec, const char* lengthModifier, T value) {
  std::string format(1, '%');
  format += spec.flags;
  if (spec.width >= 0) format += std::to_string(spec.width);
  if (spec.precision >= 0) {
    format += '.';
    format += std::to_string(spec.precision);
  }
  // The modifier must match T, since snprintf reads the value by what the format says; the length
  // written by the user is therefore not passed on.
  format += lengthModifier;
  format += spec.conversion;
  std::string buffer(64, '\0');
  int n = 0;
  {
    CdnLocaleScope scope(CdnCLocale());
    n = std::snprintf(buffer.data(), buffer.size(), format.c_str(), value);
    // snprintf returns the length without the terminator, so a result of exactly 64 is already
    // truncated here and needs a second pass with 65 bytes.
    if (n >= static_cast<int>(buffer.size())) {
      buffer.assign(static_cast<std::size_t>(n) + 1, '\0');
      n = std::snprintf(buffer.data(), buffer.size(), format.c_str(), value);
    }
  }
  if (n <= 0) return;
  for (int i = 0; i < n; ++i)
    out += static_cast<char16_t>(static_cast<unsigned char>(buffer[static_cast<std::size_t>(i)]));
}

void AppendConversion(std::u16string& out, const Spec& spec, const CdnFormatArg* arg) {
  switch (spec.conversion) {
    case 'd':
    case 'i': {
      if (!arg || !IsNumber(*arg)) return;
      long long v = arg->asSigned();
      // The value is printed as long long, so the narrowing of hh and h has to happen here: 300
      // with %hhd prints 44. Other lengths keep the full value.
      if (spec.length == "hh") v = static_cast<signed char>(v);
      if (spec.length == "h") v = static_cast<short>(v);
      AppendNumber(out, spec, "ll", v);
      return;
    }
    case 'u':
    case 'o':
    case 'x':
    case 'X': {
      if (!arg || !IsNumber(*arg)) return;
      unsigned long long v = arg->asUnsigned();
      if (spec.length == "hh") v = static_cast<unsigned char>(v);
      if (spec.length == "h") v = static_cast<unsigned short>(v);
      AppendNumber(out, spec, "ll", v);
      return;
    }
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      if (!arg || !IsNumber(*arg)) return;
      AppendNumber(out, spec, "", arg->asDouble());
      return;
    case 'p':
      // Text arguments are accepted too and print their address, not their characters.
      if (!arg || (arg->kind() != CdnFormatArg::Kind::Pointer && !IsText(*arg))) return;
      AppendNumber(out, spec, "", arg->text());
      return;
    case 'c':
    case 'C': {
      if (!arg || !IsNumber(*arg)) return;
      std::u16string body;
      // A signed one-byte argument is taken as a narrow character; other numbers are taken as a
      // code point, with values above 0x10FFFF replaced by U+FFFD.
      if (arg->kind() == CdnFormatArg::Kind::Signed && arg->size() == 1) {
        body = CdnString(1, static_cast<char>(arg->asSigned())).Text();
      } else {
        const auto cp = static_cast<std::uint64_t>(arg->asUnsigned());
        body = CdnString(1, static_cast<wchar_t>(cp <= 0x10FFFF ? cp : 0xFFFD)).Text();
      }
      Pad(out, body, spec);
      return;
    }
    case 's':
    case 'S': {
      if (!arg || !IsText(*arg)) return;
      std::u16string body = TextOf(*arg);
      // Precision limits the text in UTF-16 units before padding, so "%5.2s" of "abc" gives three
      // spaces and "ab".
      if (spec.precision >= 0 && body.size() > static_cast<std::size_t>(spec.precision))
        body.resize(static_cast<std::size_t>(spec.precision));
      Pad(out, body, spec);
      return;
    }
    default: return;  // %n and unknown conversions print nothing
  }
}

}  // namespace

CdnString& CdnString::FormatList(const CdnString& format, const CdnFormatArg* args, std::size_t count) {
  const std::u16string& f = format.Text();
  // The result is built aside and stored at the end, so this string stays unchanged while the
  // format and arguments, which may refer to it, are still being read.
  std::u16string out;
  ArgReader reader(args, count);
  std::size_t i = 0;
  while (i < f.size()) {
    const char16_t c = f[i];
    if (c != u'%') {
      out += c;
      ++i;
      continue;
    }
    const std::size_t specStart = i++;
    if (i < f.size() && f[i] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    Spec spec;
    // strchr also matches the terminating zero, and the cast would turn U+012D into '-', so both
    // zero and non-ASCII units are excluded first.
    while (i < f.size() && f[i] != 0 && f[i] < 0x80 && std::strchr("-+ #0'", static_cast<char>(f[i]))) {
      if (f[i] == u'-') spec.leftAlign = true;
      spec.flags += static_cast<char>(f[i++]);
    }
    // Reads digits or a '*' argument into target; with neither, target keeps its value. A '*' uses
    // up one argument even if that is not a number, which then counts as 0.
    auto readNumber = [&](int& target) {
      if (i < f.size() && f[i] == u'*') {
        ++i;
        const CdnFormatArg* a = reader.Next();
        long long v = a && IsNumber(*a) ? a->asSigned() : 0;
        if (v < 0) {
          // A negative width means left alignment; a negative precision none.
          if (&target == &spec.width) {
            // Both are needed: Pad looks at leftAlign, AppendNumber at flags. An argument of -5
            // thus becomes width 5, left-aligned.
            spec.leftAlign = true;
            spec.flags += '-';
            v = -v;
          } else {
            v = -1;
          }
        }
        target = static_cast<int>(v > 1000000 ? 1000000 : v);
        return;
      }
      if (i < f.size() && f[i] >= u'0' && f[i] <= u'9') {
        long long v = 0;
        while (i < f.size() && f[i] >= u'0' && f[i] <= u'9') {
          v = v * 10 + (f[i++] - u'0');
          // Capping inside the loop keeps a long run of digits from overflowing v, and bounds the
          // padding a format can ask for.
          if (v > 1000000) v = 1000000;
        }
        target = static_cast<int>(v);
      }
    };
    readNumber(spec.width);
    if (i < f.size() && f[i] == u'.') {
      ++i;
      // A bare '.' means precision 0, so "%.f" prints no decimals.
      spec.precision = 0;
      readNumber(spec.precision);
    }
    // The first match wins, so "hh" and "ll" must stand before "h" and "l"; otherwise "%hhd" would
    // leave an 'h' where the conversion is expected.
    static const char16_t* const lengths[] = {u"hh", u"ll", u"I64", u"I32", u"h", u"l",
                                              u"L",  u"q",  u"j",   u"z",   u"t", u"w"};
    for (const char16_t* l : lengths) {
      const std::u16string_view lv(l);
      if (f.compare(i, lv.size(), lv) == 0) {
        for (char16_t ch : lv)
          spec.length += static_cast<char>(ch);
        i += lv.size();
        break;
      }
    }
    // The format ended inside a conversion: "50%" keeps its '%' as written.
    if (i >= f.size()) {
      out.append(f, specStart, std::u16string::npos);
      break;
    }
    const char16_t conv = f[i++];
    if (conv == 0 || conv >= 0x80 || !std::strchr("diuoxXeEfFgGaApcCsSn", static_cast<char>(conv))) {
      // Not a conversion: keep the text as written.
      out.append(f, specStart, i - specStart);
      continue;
    }
    spec.conversion = static_cast<char>(conv);
    // An argument is taken even when the conversion prints nothing, as with %n or a mismatched
    // type, so later conversions still get their own.
    AppendConversion(out, spec, reader.Next());
  }
  DropNarrow();
  m_text = std::move(out);
  return *this;
}
