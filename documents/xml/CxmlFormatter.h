// CxmlFormatter: writes a document or an element subtree as XML text, in
// UTF-16 little-endian (no byte-order mark) or ISO-8859-1, one element per
// line, each line ended by a single line feed.
//
// Usage: open a binary std::ostream, construct the formatter on it with the
// encoding, call WriteDocument (or WriteElement), destroy the formatter (which
// flushes), then check and close the stream. The formatter never fails on its
// own: stream errors stay in the caller's stream state.
//
// Values are escaped so that every written document is well-formed and reads
// back to the same values: & < " in attribute values (> and ' stay), tab,
// line feed and carriage return as character references (a parser would turn
// them into blanks), characters that XML 1.0 does not allow as U+FFFD, and in
// ISO-8859-1 output characters above U+00FF as character references.
#pragma once

#include "documents/xml/CdualStream.h"

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

class CdnString;

namespace zp {
inline namespace documents {

class CxmlDocument;
class CxmlElement;

enum class CxmlEncoding { Utf16, Latin1 };

class CxmlFormatter {
public:
  CxmlFormatter(std::ostream& out, CxmlEncoding encoding, bool indent = false);
  virtual ~CxmlFormatter();
  CxmlFormatter(const CxmlFormatter&) = delete;
  CxmlFormatter& operator=(const CxmlFormatter&) = delete;

  // Declaration (with DOCTYPE line when the document has a name), then the root.
  void WriteDocument(const CxmlDocument& document);
  // One element and its subtree at the current depth.
  void WriteElement(const CxmlElement& element);
  // The characters as they stand: for content that an element generated
  // itself and knows to be valid XML (base64, numbers, CDATA markers).
  void WriteString(std::u16string_view text);
  // Element text escaped as character data.
  void WriteEscapedText(std::u16string_view text);
  int GetDepth() const { return m_depth; }

  void WriteUnsignedAttribute(std::u16string_view name, unsigned value);
  void WriteIntAttribute(std::u16string_view name, int value);
  // Rounded to the nearest multiple of 1/rounding (halves upwards) unless
  // rounding is 0, then written with six significant digits.
  void WriteDoubleAttribute(std::u16string_view name, double value, unsigned rounding);
  void WriteBoolAttribute(std::u16string_view name, bool value);
  void WriteStringAttribute(std::u16string_view name, std::u16string_view value);
  void WriteStringAttribute(std::u16string_view name, const CdnString& value);
  // With compress, runs of three or more consecutive ascending values are
  // written first-last ("1-4 7 9 10"); values are separated by one blank.
  void WriteIntListAttribute(std::u16string_view name, const std::vector<int>& values, bool compress);

  // The list text of WriteIntListAttribute.
  static std::u16string FormatIntList(const std::vector<int>& values, bool compress);

private:
  void WriteEscaped(std::u16string_view text, bool attribute);
  void WriteTabs();
  void BeginAttribute(std::u16string_view name);

  std::unique_ptr<CdualStream> m_stream;
  bool m_indent;
  int m_depth = 0;
};

}  // namespace documents
}  // namespace zp
