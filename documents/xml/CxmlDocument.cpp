/*
 * Keeps the one root: the first non-null SetRoot wins, and the destructor deletes it.
 */
#include "documents/xml/CxmlDocument.h"

namespace zp {
inline namespace documents {

CxmlDocument::~CxmlDocument() { delete m_root; }

bool CxmlDocument::SetRoot(CxmlElement* root) {
  if (m_root || !root) return false;
  m_root = root;
  return true;
}

}  // namespace documents
}  // namespace zp
