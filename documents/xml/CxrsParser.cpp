#include "documents/xml/CxrsParser.h"

#include <xercesc/sax/AttributeList.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/XMLException.hpp>

namespace zp {
inline namespace documents {

namespace {

std::u16string_view View(const XMLCh* s) { return s ? std::u16string_view(s) : std::u16string_view(); }

class XercesStartTag final : public CxmlStartTag {
public:
  XercesStartTag(const XMLCh* name, xercesc::AttributeList& attributes)
      : m_name(View(name)), m_attributes(attributes) {}
  std::u16string_view GetTag() const override { return m_name; }
  std::size_t GetAttributeCount() const override { return m_attributes.getLength(); }
  CxmlAttributeView GetAttribute(std::size_t i) const override {
    return {View(m_attributes.getName(i)), View(m_attributes.getValue(i))};
  }

private:
  std::u16string_view m_name;
  xercesc::AttributeList& m_attributes;
};

// The parser's message without its "... Message:" prefix.
CdnString MessageOf(const XMLCh* text) {
  std::u16string_view m = View(text);
  constexpr std::u16string_view kMarker = u"Message:";
  const auto at = m.find(kMarker);
  if (at != std::u16string_view::npos) m.remove_prefix(at + kMarker.size());
  while (!m.empty() && m.front() == u' ')
    m.remove_prefix(1);
  return CdnString(m);
}

unsigned LineOf(XMLFileLoc line) { return line > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned>(line); }

}  // namespace

unsigned CxrsParser::GetLine() const { return m_locator ? LineOf(m_locator->getLineNumber()) : 0; }

void CxrsParser::FlushText(bool beforeChild) {
  if (m_text.empty()) return;
  // The writer puts one line feed between an element's text and its first
  // child; only that line feed is dropped, so that the text's own trailing
  // blank survives and read-write cycles are stable.
  if (beforeChild && m_text.back() == u'\n') {
    m_text.pop_back();
    if (m_text.empty()) return;
  }
  if (!m_stack.empty() && m_stack.back()) m_stack.back()->AddText(m_text);
  m_text.clear();
}

void CxrsParser::startElement(const XMLCh* name, xercesc::AttributeList& attributes) {
  FlushText(true);
  if (m_stack.size() >= static_cast<std::size_t>(CxmlParser::kMaxDepth))
    Refuse(CdnString(u"elements are nested deeper than the limit of levels"));
  CxmlElement* parent = m_stack.empty() ? nullptr : m_stack.back();
  // Below a refused element everything is refused too.
  if (!m_stack.empty() && !parent) {
    m_stack.push_back(nullptr);
    return;
  }
  XercesStartTag tag(name, attributes);
  m_stack.push_back(m_owner.AttachStartTag(tag, parent));
}

void CxrsParser::endElement(const XMLCh*) {
  FlushText(false);
  if (!m_stack.empty()) m_stack.pop_back();
}

void CxrsParser::characters(const XMLCh* chars, XMLSize_t length) {
  if (m_stack.empty() || !m_stack.back()) return;
  m_text.append(chars, length);
}

void CxrsParser::warning(const xercesc::SAXParseException& e) {
  const CdnString m = MessageOf(e.getMessage());
  const unsigned line = LineOf(e.getLineNumber());
  m_owner.AddDiagnostic(CxmlDiagnostic::Kind::Warning, line, m);
  m_owner.OnWarning(line, m);
}

void CxrsParser::error(const xercesc::SAXParseException& e) {
  ++m_errorCount;
  const CdnString m = MessageOf(e.getMessage());
  const unsigned line = LineOf(e.getLineNumber());
  m_owner.AddDiagnostic(CxmlDiagnostic::Kind::Error, line, m, LineOf(e.getColumnNumber()));
  m_owner.OnError(line, m);
}

void CxrsParser::fatalError(const xercesc::SAXParseException& e) {
  ++m_errorCount;
  const CdnString m = MessageOf(e.getMessage());
  const unsigned line = LineOf(e.getLineNumber());
  m_owner.AddDiagnostic(CxmlDiagnostic::Kind::FatalError, line, m, LineOf(e.getColumnNumber()));
  m_owner.OnFatalError(line, m);
}

void CxrsParser::OnParseException(const xercesc::XMLException& e) {
  ++m_errorCount;
  const CdnString m = MessageOf(e.getMessage());
  m_owner.AddDiagnostic(CxmlDiagnostic::Kind::FatalError, GetLine(), m);
  m_owner.OnException(m);
}

void CxrsParser::Refuse(const CdnString& message) {
  ++m_errorCount;
  const unsigned line = GetLine();
  m_owner.AddDiagnostic(CxmlDiagnostic::Kind::FatalError, line, message);
  m_owner.OnFatalError(line, message);
  throw CxrsAbort{};
}

}  // namespace documents
}  // namespace zp
