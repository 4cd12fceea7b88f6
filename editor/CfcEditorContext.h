// CfcEditorContext: what the editor window gives the objects that work for
// it (the tool controller and its tools, the command handler and its
// commands, the manual stitch window): its kernel with the document and the
// scene, its shortcut table, its view splitter and 3D view, its preferences,
// its command target and data server, the cursor of its views, and the
// window itself as the parent of their dialogs and for the window's own
// operations (title, menus, showing and hiding the editor). A small value:
// the window hands out copies, whose holders must not outlive it.
//
// A context without a window (made by default, or before the window was
// built) answers null, except for the preferences it was made with; the
// first question it cannot answer logs that no editor window was given. GUI
// thread only.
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
class CdnPreferences;
class CdnShortcutManager;
}  // namespace preferences
inline namespace editor {

class Cfc3DView;
class CfcApp;
class CfcEditorKernel;
class CfcScene;
class CfcViewSplitter;

class CfcEditorContext {
public:
  CfcEditorContext() = default;
  explicit CfcEditorContext(CfcApp* window) : m_window(window) {}
  // A context without a window that answers only these preferences (a view
  // or a tool working apart from an editor window). The holder keeps them
  // alive.
  explicit CfcEditorContext(CdnPreferences* preferences) : m_preferences(preferences) {}

  bool HasWindow() const { return m_window != nullptr; }
  // True when Preferences() has an answer to look up (a window or preferences given).
  bool HasPreferences() const { return m_window != nullptr || m_preferences != nullptr; }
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
  // The central splitter of the window's views.
  CfcViewSplitter* Splitter() const;
  // The splitter's 3D view.
  Cfc3DView* View() const;
  // The preferences the context was made with, else the window's.
  CdnPreferences* Preferences() const;
  // Applies a cursor of the window's cursor table to the views.
  void SetCursorById(int id) const;

private:
  // The window, or null after logging once that none was given.
  CfcApp* Need(const char* what) const;

  CfcApp* m_window = nullptr;
  CdnPreferences* m_preferences = nullptr;
  mutable bool m_reported = false;
};

}  // namespace editor
}  // namespace zp
