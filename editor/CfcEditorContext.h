// CfcEditorContext: what the editor window gives the objects that work for
// it (the tool controller and its tools, the command handler and its
// commands, the manual stitch window): its kernel with the document and the
// scene, its shortcut table, its 3D view, its command target and data
// server, the cursor of its views, and the window itself as the parent of
// their dialogs and for the window's own operations (title, menus, showing
// and hiding the editor). A small value: the window hands out copies, whose
// holders must not outlive it.
//
// A context without a window (made by default, or before the window was
// built) answers null; the first question it cannot answer logs that no
// editor window was given. GUI thread only.
#pragma once

class CdnCommandWidget;
class CdnDataServer;
class CdnToolController;
class QWidget;

namespace zp {
inline namespace database {
class CdnDatabase;
}  // namespace database
inline namespace preferences {
class CdnShortcutManager;
}  // namespace preferences
inline namespace editor {

class Cfc3DView;
class CfcApp;
class CfcEditorKernel;
class CfcScene;

class CfcEditorContext {
public:
  CfcEditorContext() = default;
  explicit CfcEditorContext(CfcApp* window) : m_window(window) {}

  bool HasWindow() const { return m_window != nullptr; }
  // The window for its own operations.
  CfcApp* Window() const;
  // The parent of the dialogs and message boxes the holder opens.
  QWidget* DialogParent() const;
  CfcEditorKernel* Kernel() const;
  CfcScene* Scene() const;
  CdnDatabase* Database() const;
  CdnShortcutManager* Shortcuts() const;
  CdnToolController* ToolController() const;
  // The target of command-bound entries (the command handler), null without one.
  CdnCommandWidget* CommandTarget() const;
  CdnDataServer* DataServer() const;
  // The splitter's 3D view.
  Cfc3DView* View() const;
  // Applies a cursor of the window's cursor table to the views.
  void SetCursorById(int id) const;

private:
  // The window, or null after logging once that none was given.
  CfcApp* Need(const char* what) const;

  CfcApp* m_window = nullptr;
  mutable bool m_reported = false;
};

}  // namespace editor
}  // namespace zp
