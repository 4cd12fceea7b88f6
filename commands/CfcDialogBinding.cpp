/*
 * The constructor chooses the widget server once, and Bind and GetDataServer follow that choice
 * through m_server, where null means the application's server or, without a kernel, possibly none.
 */
#include "commands/CfcDialogBinding.h"

#include "editor/CfcEditorKernel.h"
#include "framework/CdnDataServer.h"
#include "framework/CdnWidgetServer.h"
#include "framework/qt/CdnApplication.h"
#include "framework/qt/CdnQTWidget.h"

namespace zp {
inline namespace commands {

CfcDialogBinding::CfcDialogBinding(CfcEditorKernel* kernel) {
  if (CdnApplication::GetApplicationWidgetServer()) return;
  if (!kernel) return;
  // Another dialog's server already serves the kernel: share it.
  m_server = kernel->Server().GetWidgetServer();
  // A shared server is only borrowed: m_ownServer stays empty, and the pointer is good only while
  // that server lives.
  if (m_server) return;
  m_ownServer = std::make_unique<CdnWidgetServer>();
  m_ownServer->SetDataServer(&kernel->Server());
  m_server = m_ownServer.get();
}

// Defined here because unique_ptr needs the complete CdnWidgetServer to delete it, and the header
// only declares that class.
CfcDialogBinding::~CfcDialogBinding() = default;

void CfcDialogBinding::Bind(CdnQTWidget* widget, std::int32_t commandId, std::int32_t secondaryId) {
  if (!m_server) {
    widget->RegisterCommand(commandId, secondaryId, -1, -1);
    return;
  }
  m_server->RegisterWidget(widget, commandId, commandId, -1, secondaryId, -1);
  widget->InitFromCommand();
}

CdnDataServer* CfcDialogBinding::GetDataServer() const {
  if (m_server) return m_server->GetDataServer();
  // Looked up on each call, so the answer follows the application's current server.
  CdnWidgetServer* widgets = CdnApplication::GetApplicationWidgetServer();
  return widgets ? widgets->GetDataServer() : nullptr;
}

}  // namespace commands
}  // namespace zp
