#include "documents/xml/CxmlDocument.h"

CxmlDocument::~CxmlDocument() { delete m_root; }

bool CxmlDocument::SetRoot(CxmlElement* root) {
  if (m_root || !root) return false;
  m_root = root;
  return true;
}
