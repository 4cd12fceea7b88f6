// CdnioDocument: a translator description document (root "dnio"), written as
// UTF-16 XML in the standalone form.
#pragma once

#include "documents/descriptions/CdnioElements.h"
#include "documents/xml/CxmlDocument.h"
#include "documents/xml/CxmlParser.h"

namespace zp {
inline namespace documents {

class CdnioDocument : public CxmlDocument {
public:
  CdnioDocument() : CxmlDocument(CdnString()) {}

  // Creates a root element; it becomes the document's root (and typed root)
  // only when the document has none yet; otherwise null is returned.
  CdnioRoot* CreateRoot();
  // Null until a root was created or read.
  CdnioRoot* GetTypedRoot() const { return m_root; }

private:
  friend class CdnioParser;
  CdnioRoot* m_root = nullptr;
};

// Reads translator descriptions: known tags become typed elements under their
// expected parents, plain children elsewhere; unknown content stays generic.
class CdnioParser : public CxmlParser {
public:
  CxmlElement* AttachElement(CxmlElement* element, CxmlElement* parent) override;
  CxmlElement* AttachStartTag(const CxmlStartTag& tag, CxmlElement* parent) override;

private:
  CxmlElement* Read(const CxmlStartTag& tag, CxmlElement* parent, bool& known);
};

}  // namespace documents
}  // namespace zp
