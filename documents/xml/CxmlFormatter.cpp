/*
 * Walks an element tree depth first and writes it as XML through a CdualStream chosen once by
 * encoding. For each element it writes the tag, the typed attributes through the element's own
 * WriteAttributes, which can call back into the attribute methods here, then the generic records,
 * text and children. Attribute strings and escaped text pass through WriteEscaped, whereas element
 * tags, attribute names and WriteString content go out unchanged and must already be valid.
 * Destroying the formatter flushes what is still buffered.
 */
#include "documents/xml/CxmlFormatter.h"

#include "documents/xml/CxmlDocument.h"
#include "documents/xml/CxmlElement.h"

#include <charconv>
#include <cmath>

namespace zp {
inline namespace documents {

namespace {

bool IsXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Characters that need more than copying, in attribute values or in text.
bool NeedsCare(char16_t c, bool attribute, bool narrow) {
  if (c < 0x20) return true;  // control characters, tab, line feed, carriage return
  switch (c) {
    case u'&':
    case u'<': return true;
    case u'"': return attribute;
    case u'>': return false;  // escaped only where it would close "]]" (see WriteEscaped)
    default: break;
  }
  // Catches more than needs changing: U+E000 to U+FFFD also come here, and WriteEscaped writes
  // them back unchanged when the encoding has them.
  if (c >= 0xD800) return true;  // surrogates, U+FFFE, U+FFFF, and narrow range checks
  return narrow && c > 0xFF;
}

}  // namespace

CxmlFormatter::CxmlFormatter(std::ostream& out, CxmlEncoding encoding, bool indent) : m_indent(indent) {
  if (encoding == CxmlEncoding::Utf16)
    m_stream = std::make_unique<CdualStreamT<char16_t>>(out);
  else
    m_stream = std::make_unique<CdualStreamT<char>>(out);
}

CxmlFormatter::~CxmlFormatter() { m_stream->Flush(); }

void CxmlFormatter::WriteDocument(const CxmlDocument& document) {
  m_stream->WriteXmlDeclaration();
  const CxmlElement* root = document.GetRoot();
  // A missing root also takes the standalone form, as the DOCTYPE line needs the root's tag.
  if (!root || document.GetName().IsEmpty()) {
    m_stream->WriteAscii(" standalone=\"yes\"?>\n");
  } else {
    m_stream->WriteAscii("?>\n<!DOCTYPE ");
    WriteEscaped(root->GetTag(), true);
    m_stream->WriteAscii(" SYSTEM \"");
    WriteEscaped(document.GetName().Text(), true);
    m_stream->WriteAscii(".dtd\">\n");
  }
  if (root) WriteElement(*root);
}

void CxmlFormatter::WriteTabs() {
  for (int i = 0; i < m_depth; ++i)
    m_stream->PutNarrow('\t');
}

void CxmlFormatter::WriteElement(const CxmlElement& element) {
  if (element.IsOmitted()) return;
  WriteTabs();
  m_stream->PutNarrow('<').WriteString(element.GetTag());
  element.WriteAttributes(*this);
  for (std::size_t i = 0; i < element.GetAttributeCount(); ++i) {
    const CxmlAttribute* a = element.GetAttribute(i);
    WriteStringAttribute(std::u16string_view(a->GetName().Text()), std::u16string_view(a->GetValue().Text()));
  }
  // Omitted children count too, so an element whose children are all omitted still gets separate
  // start and end tags here.
  const std::size_t count = element.GetChildCount();
  if (count == 0) {
    if (element.HasText()) {
      // No line feed goes between the tags and the text here, since it would become part of the
      // text.
      m_stream->PutNarrow('>');
      element.WriteText(*this);
      m_stream->WriteAscii("</").WriteString(element.GetTag()).WriteAscii(">\n");
    } else {
      m_stream->WriteAscii("/>\n");
    }
    return;
  }
  m_stream->WriteAscii(">\n");
  if (element.HasText()) {
    element.WriteText(*this);
    m_stream->PutNarrow('\n');
  }
  // Without indent the depth stays 0, and WriteTabs writes nothing.
  if (m_indent) ++m_depth;
  for (std::size_t i = 0; i < count; ++i)
    WriteElement(*element.GetChild(i));
  if (m_indent) --m_depth;
  WriteTabs();
  m_stream->WriteAscii("</").WriteString(element.GetTag()).WriteAscii(">\n");
}

void CxmlFormatter::WriteString(std::u16string_view text) { m_stream->WriteString(text); }

void CxmlFormatter::WriteEscapedText(std::u16string_view text) { WriteEscaped(text, false); }

// Copies runs of plain characters in one piece: start marks the first character not yet written,
// and each special character first sends out the run before it, then is written on its own. For
// a<b that gives "a", the escape for <, and after the loop "b".
void CxmlFormatter::WriteEscaped(std::u16string_view text, bool attribute) {
  const bool narrow = m_stream->GetCharSize() == 1;
  std::size_t start = 0;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    // In text, ">" is written as it stands except after "]]", where it would
    // form the CDATA end marker that XML character data must not hold.
    const bool closesMarker = c == u'>' && !attribute && i >= 2 && text[i - 1] == u']' && text[i - 2] == u']';
    if (!closesMarker && !NeedsCare(c, attribute, narrow)) continue;
    if (i > start) m_stream->WriteString(text.substr(start, i - start));
    start = i + 1;
    char32_t cp = c;
    // Joins a valid surrogate pair, D83D DE00 giving 0x1F600, and skips its second half; a lone
    // surrogate keeps its value and is replaced below.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
      ++i;
      start = i + 1;
    }
    switch (cp) {
      case U'&': m_stream->WriteAscii("&amp;"); continue;
      case U'<': m_stream->WriteAscii("&lt;"); continue;
      case U'>': m_stream->WriteAscii("&gt;"); continue;
      case U'"': m_stream->WriteAscii("&quot;"); continue;
      // In text a line feed or tab stays literal; in an attribute it leaves the switch and becomes
      // &#10; or &#9; below.
      case U'\n':
        if (!attribute) {
          m_stream->PutNarrow('\n');
          continue;
        }
        break;
      case U'\t':
        if (!attribute) {
          m_stream->PutNarrow('\t');
          continue;
        }
        break;
      default: break;
    }
    // Must precede the encoding test, so that the replacement itself becomes &#65533; on the
    // narrow stream.
    if (!IsXmlChar(cp)) cp = 0xFFFD;  // lone surrogate, control character, U+FFFE/U+FFFF
    // A carriage return takes this branch in text too, since a parser would turn a literal one
    // into a line feed.
    if (cp < 0x20 || !m_stream->CanEncode(cp)) {
      char buf[16] = "&#";
      auto r = std::to_chars(buf + 2, buf + sizeof buf - 1, static_cast<unsigned>(cp));
      *r.ptr++ = ';';
      m_stream->WriteAscii(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
    } else if (cp >= 0x10000) {
      // Only the wide stream gets here, as the narrow one cannot encode such code points.
      m_stream->PutWide(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      m_stream->PutWide(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      m_stream->PutWide(static_cast<char16_t>(cp));
    }
  }
  if (start < n) m_stream->WriteString(text.substr(start));
}

void CxmlFormatter::BeginAttribute(std::u16string_view name) {
  m_stream->PutNarrow(' ').WriteString(name).WriteAscii("=\"");
}

void CxmlFormatter::WriteUnsignedAttribute(std::u16string_view name, unsigned value) {
  BeginAttribute(name);
  m_stream->WriteUnsigned(value).PutNarrow('"');
}

void CxmlFormatter::WriteIntAttribute(std::u16string_view name, int value) {
  BeginAttribute(name);
  m_stream->WriteInt(value).PutNarrow('"');
}

void CxmlFormatter::WriteDoubleAttribute(std::u16string_view name, double value, unsigned rounding) {
  if (rounding != 0) {
    // With rounding 1000, 1.23456 becomes floor(1235.06) / 1000 = 1.235; with rounding 1, -2.5
    // becomes -2.
    const double r = static_cast<double>(rounding);
    // A value too large to be scaled is whole at this precision already.
    const double rounded = std::floor(value * r + 0.5) / r;
    if (std::isfinite(rounded)) value = rounded;
  }
  BeginAttribute(name);
  m_stream->WriteDouble(value).PutNarrow('"');
}

void CxmlFormatter::WriteBoolAttribute(std::u16string_view name, bool value) {
  BeginAttribute(name);
  m_stream->WriteBool(value).PutNarrow('"');
}

void CxmlFormatter::WriteStringAttribute(std::u16string_view name, std::u16string_view value) {
  BeginAttribute(name);
  WriteEscaped(value, true);
  m_stream->PutNarrow('"');
}

void CxmlFormatter::WriteStringAttribute(std::u16string_view name, const CdnString& value) {
  WriteStringAttribute(name, std::u16string_view(value.Text()));
}

std::u16string CxmlFormatter::FormatIntList(const std::vector<int>& values, bool compress) {
  std::u16string out;
  auto put = [&out](int v) {
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    for (char* p = buf; p < r.ptr; ++p)
      out.push_back(static_cast<char16_t>(*p));
  };
  auto separate = [&out]() {
    if (!out.empty()) out.push_back(u' ');
  };
  if (!compress) {
    for (int v : values) {
      separate();
      put(v);
    }
    return out;
  }
  // While pending is true, first to last is an open run, written only when a value arrives that
  // does not extend it.
  bool pending = false;
  int first = 0;
  int last = 0;
  auto flush = [&]() {
    separate();
    put(first);
    if (last == first) return;
    // Two neighbours such as 9 and 10 stay separate; the dash starts at three values.
    out.push_back(last == first + 1 ? u' ' : u'-');
    put(last);
  };
  for (int v : values) {
    // The INT_MAX test comes first because last + 1 would overflow.
    if (pending && last != INT_MAX && v == last + 1) {
      last = v;
      continue;
    }
    if (pending) flush();
    pending = true;
    first = last = v;
  }
  // The final run has no following value to end it; an empty list leaves pending false and gives
  // an empty text.
  if (pending) flush();
  return out;
}

void CxmlFormatter::WriteIntListAttribute(std::u16string_view name, const std::vector<int>& values, bool compress) {
  const std::u16string text = FormatIntList(values, compress);
  WriteStringAttribute(name, std::u16string_view(text));
}

}  // namespace documents
}  // namespace zp
