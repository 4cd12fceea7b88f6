// CxmlDocument: a document name and one owned root element. A document with
// an empty name is written in the standalone form (no DOCTYPE line).
#pragma once

#include "documents/xml/CxmlElement.h"

namespace zp {
inline namespace documents {

class CxmlDocument {
public:
  explicit CxmlDocument(CdnString name) : m_name(std::move(name)) {}
  virtual ~CxmlDocument();
  CxmlDocument(const CxmlDocument&) = delete;
  CxmlDocument& operator=(const CxmlDocument&) = delete;

  const CdnString& GetName() const { return m_name; }
  // Null while no root is set.
  CxmlElement* GetRoot() const { return m_root; }
  // Takes ownership and returns true only when no root is set yet; otherwise
  // changes nothing, returns false and the element stays the caller's.
  bool SetRoot(CxmlElement* root);

private:
  CdnString m_name;
  CxmlElement* m_root = nullptr;
};

}  // namespace documents
}  // namespace zp
