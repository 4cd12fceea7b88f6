// CfcDialogBinding: binds a dialog's command-bound widgets. With an
// application widget server the widgets register there; without one (the
// editor window has none) the widget server serving the editor kernel's
// data server, or one of the binding's own for its life, so that the
// kernel's refreshes reach them. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>

class CdnDataServer;
class CdnQTWidget;
class CdnWidgetServer;

namespace zp {
inline namespace editor {
class CfcEditorKernel;
}  // namespace editor
inline namespace commands {

class CfcDialogBinding {
public:
  // Binds to the kernel's data server (null: the widgets register alone).
  explicit CfcDialogBinding(CfcEditorKernel* kernel);
  ~CfcDialogBinding();
  CfcDialogBinding(const CfcDialogBinding&) = delete;
  CfcDialogBinding& operator=(const CfcDialogBinding&) = delete;

  void Bind(CdnQTWidget* widget, std::int32_t commandId, std::int32_t secondaryId = -1);
  // The data server the widgets talk to; null when there is none.
  CdnDataServer* GetDataServer() const;

private:
  CdnWidgetServer* m_server = nullptr;  // the server the widgets register with
  std::unique_ptr<CdnWidgetServer> m_ownServer;
};

}  // namespace commands
}  // namespace zp
