#include "database/contours/CdnNameElementAction.h"

#include "framework/CdnAction.h"

namespace zp {
inline namespace database {

CdnElementNaming::~CdnElementNaming() = default;

CdnNameElementAction::CdnNameElementAction(std::int32_t elementId, const CdnString& newName)
    : m_elementId(elementId), m_newName(newName) {}

CdnNameElementAction::~CdnNameElementAction() = default;

CdnElementNaming* CdnNameElementAction::GetNaming() const { return dynamic_cast<CdnElementNaming*>(GetContext()); }

void CdnNameElementAction::Execute() {
  CdnElementNaming* naming = GetNaming();
  if (!naming) return;
  m_oldName = CdnString();
  m_hadName = naming->GetElementName(m_elementId, m_oldName);
  naming->RenameElement(m_elementId, m_newName);
}

void CdnNameElementAction::Undo() {
  // An element that had no name when the action ran is not given an empty
  // one should the id name an element by now.
  CdnElementNaming* naming = GetNaming();
  if (naming && m_hadName) naming->RenameElement(m_elementId, m_oldName);
}

void CdnNameElementAction::Redo() { Execute(); }

}  // namespace database
}  // namespace zp
