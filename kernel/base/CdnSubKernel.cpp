#include "kernel/base/CdnSubKernel.h"

#include "database/contours/CdnNameElementAction.h"
#include "kernel/base/CdnPreferencesKernel.h"

namespace zp {
inline namespace kernel_base {

CdnKernelServices::~CdnKernelServices() = default;

CdnSubKernel::CdnSubKernel() = default;

CdnSubKernel::~CdnSubKernel() = default;

void CdnSubKernel::Connect(CdnKernelServices* owner, CdnDataServer* server, CdnPreferencesKernel* preferences) {
  m_preferencesKernel = preferences;
  m_owner = owner;
  SetDataServer(server);
  RegisterIds();
}

CdnPreferences* CdnSubKernel::GetPreferences() const {
  return m_preferencesKernel ? &m_preferencesKernel->GetPreferences() : nullptr;
}

CdnDatabase* CdnSubKernel::GetDatabase() const { return m_owner ? m_owner->GetDatabase() : nullptr; }

void CdnSubKernel::DoAction(CdnAction* action, bool immediate) {
  if (!m_owner) {
    delete action;
    return;
  }
  m_owner->GetActionManager().Do(action, immediate);
}

void CdnSubKernel::BeginActionGroup(const CdnString& name) {
  if (m_owner) m_owner->GetActionManager().BeginGroup(name);
}

void CdnSubKernel::EndActionGroup() {
  if (m_owner) m_owner->GetActionManager().EndGroup();
}

void CdnSubKernel::CancelActionGroup() {
  if (m_owner) m_owner->GetActionManager().AbortGroup();
}

void CdnSubKernel::BeginMacro() {
  if (m_owner) m_owner->GetActionManager().BeginMacro();
}

void CdnSubKernel::EndMacro() {
  if (m_owner) m_owner->GetActionManager().EndMacro();
}

void CdnSubKernel::CancelMacro() {
  if (m_owner) m_owner->GetActionManager().AbortMacro();
}

CdnAction* CdnSubKernel::GetPendingAction() const {
  return m_owner ? m_owner->GetActionManager().GetPendingAction() : nullptr;
}

void CdnSubKernel::CommitPendingAction(CdnAction*) {
  if (m_owner) m_owner->GetActionManager().CommitPendingAction();
}

void CdnSubKernel::NameElement(std::int32_t elementId, const CdnString& name) {
  DoAction(new CdnNameElementAction(elementId, name), false);
}

}  // namespace kernel_base
}  // namespace zp
