/*
 * Answers each question about the editor by asking the window, or the kernel behind it, at the
 * time of the call. Nothing looked up is kept, so an answer follows the window's present state.
 * The window pointer is read through Need, which does the one-time logging, and callers test its
 * result before going further.
 */
#include "editor/CfcEditorContext.h"

#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"

#include <QtCore/QtGlobal>

namespace zp {
inline namespace editor {

// The flag is mutable so that const getters can set it. It belongs to each object, so a copy made
// before the first report logs once for itself.
CfcApp* CfcEditorContext::Need(const char* what) const {
  if (!m_window && !m_reported) {
    m_reported = true;
    qWarning("CfcEditorContext: no editor window was given; %s is not available", what);
  }
  return m_window;
}

CfcApp* CfcEditorContext::Window() const { return Need("the editor window"); }

QWidget* CfcEditorContext::DialogParent() const { return Need("the dialogs' parent window"); }

CfcEditorKernel* CfcEditorContext::Kernel() const {
  CfcApp* window = Need("the editor kernel");
  return window ? window->GetKernel() : nullptr;
}

// Goes through Kernel(), so without a window the warning names the editor kernel, not the scene.
CfcScene* CfcEditorContext::Scene() const {
  CfcEditorKernel* kernel = Kernel();
  return kernel ? &kernel->Scene() : nullptr;
}

CdnDatabase* CfcEditorContext::Database() const {
  CfcEditorKernel* kernel = Kernel();
  return kernel ? kernel->Database() : nullptr;
}

CdnShortcutManager* CfcEditorContext::Shortcuts() const {
  CfcApp* window = Need("the shortcut table");
  return window ? window->GetShortcutManager() : nullptr;
}

CdnToolController* CfcEditorContext::ToolController() const {
  CfcApp* window = Need("the tool controller");
  return window ? window->GetToolController() : nullptr;
}

CdnCommandWidget* CfcEditorContext::CommandTarget() const {
  CfcApp* window = Need("the command target");
  return window ? window->GetCommandServer() : nullptr;
}

CdnDataServer* CfcEditorContext::DataServer() const {
  CfcApp* window = Need("the data server");
  return window ? window->GetDataServer() : nullptr;
}

CfcViewSplitter* CfcEditorContext::Splitter() const {
  CfcApp* window = Need("the view splitter");
  return window ? window->GetSplitter() : nullptr;
}

Cfc3DView* CfcEditorContext::View() const {
  CfcApp* window = Need("the 3D view");
  return window ? window->GetView() : nullptr;
}

CdnPreferences* CfcEditorContext::Preferences() const {
  // Preferences given at construction win and return before Need, so a context without a window
  // answers here without a warning.
  if (m_preferences) return m_preferences;
  CfcApp* window = Need("the preferences");
  return window ? window->GetWindowPreferences() : nullptr;
}

void CfcEditorContext::SetCursorById(int id) const {
  if (CfcApp* window = Need("the views' cursor")) window->SetCursorById(id);
}

}  // namespace editor
}  // namespace zp
