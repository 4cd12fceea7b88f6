// CxrsParser: the SAX event handler of one parse run of CxmlParser. Keeps the
// stack of open elements, hands each start tag to its owner, gathers the
// character data of an element into one piece and reports errors with their
// line. Internal to the XML layer.
#pragma once

#include "documents/xml/CxmlParser.h"

#include <xercesc/sax/HandlerBase.hpp>

#include <string>
#include <vector>

namespace zp {
inline namespace documents {

class CxrsParser : public xercesc::HandlerBase {
public:
  explicit CxrsParser(CxmlParser& owner) : m_owner(owner) {}

  void setDocumentLocator(const xercesc::Locator* locator) override { m_locator = locator; }
  void startElement(const XMLCh* name, xercesc::AttributeList& attributes) override;
  void endElement(const XMLCh* name) override;
  void characters(const XMLCh* chars, XMLSize_t length) override;
  void endDocument() override { FlushText(false); }
  void warning(const xercesc::SAXParseException& e) override;
  void error(const xercesc::SAXParseException& e) override;
  void fatalError(const xercesc::SAXParseException& e) override;
  void OnParseException(const xercesc::XMLException& e);
  // Counts a fatal error at the current line and stops the parse (throws
  // CxrsAbort, which the parse run catches).
  [[noreturn]] void Refuse(const CdnString& message);

  int GetErrorCount() const { return m_errorCount; }
  unsigned GetLine() const;

private:
  void FlushText(bool beforeChild);

  CxmlParser& m_owner;
  const xercesc::Locator* m_locator = nullptr;
  std::vector<CxmlElement*> m_stack;
  std::u16string m_text;
  int m_errorCount = 0;
};

struct CxrsAbort {};

}  // namespace documents
}  // namespace zp
