// IfcDocumentCommands: what the editor window and its views ask of the
// command handler, which lives above them: opening a project file, the
// save question before closing, and the data-server part every
// command-bound menu entry talks to. The handler registers itself when it
// is built; until then Get answers null and the callers skip the call (the
// window's close then goes on without a question). GUI thread only.
#pragma once

#include "framework/CdnString.h"

#include <cstdint>
#include <vector>

class CdnCommandWidget;
class CdnDataServer;
class CdnQToolButton;
class CkvSubWidget;

namespace zp {
inline namespace editor {

class CfcEditorContext;

class IfcDocumentCommands {
public:
  virtual ~IfcDocumentCommands() = default;

  // Opens a ".3dp" or ".dni" project in the editor; false when it failed
  // (the handler has told the user when showErrors is set).
  virtual bool OpenProject(const CdnString& path, bool showErrors, bool addToRecent) = 0;
  // May ask whether to save the open project's changes; true when the close
  // must be cancelled.
  virtual bool QueryCloseProject() = 0;
  // The handler's data server (command states and execution); may be null.
  virtual CdnDataServer* GetCommandServer() = 0;
  // The command target that menu entries execute their command ids on;
  // null: the entries execute nothing.
  virtual CdnCommandWidget* GetCommandTarget() { return nullptr; }
  // Runs a ".scp" script (command line); nothing by default.
  virtual void RunCommandLineScript(const CdnString&) {}
  // Adds photo files to the current project under a new camera device of
  // that name (command line); nothing by default.
  virtual void AddCommandLinePhotos(const std::vector<CdnString>&, const CdnString&, double) {}
  // Reloads the file textures of the selected textured materials.
  virtual void ReloadSelectedTextures() {}
  // The photo photoId was replaced by replacementId (a panorama turned into
  // a cubical shot); nothing by default.
  virtual void RemapViewShot(std::int32_t /*photoId*/, std::int32_t /*replacementId*/) {}
  // The handler refreshes its state after a project was loaded; false when
  // the handler has no such refresh (the default).
  virtual bool RefreshState() { return false; }
  // True when the current project's state (its document kind) is 5: the
  // photo strip is then not drawn. False by default.
  virtual bool IsProjectInState5() const { return false; }
  // The kind of the save in progress (0 none; the handler's own saves 1 and
  // 2; the wizard's intermediate saves 3 and 4); false when the handler
  // takes no save kind (the default).
  virtual bool SetSaveMode(int /*kind*/) { return false; }
  // The display options pop-up of the menu bar's display button (owned by
  // the menu bar); null: the menu bar's plain panel.
  virtual CkvSubWidget* MakeDisplayPanel(CdnQToolButton* /*button*/) { return nullptr; }

  // The editor window the handler works on, given by the window when it is
  // built (a context without a window when it goes); nothing by default.
  virtual void AttachEditor(const CfcEditorContext& /*editor*/) {}

  static IfcDocumentCommands* Get() { return Slot(); }
  // Registers (or, with null, forgets) the process-wide handler.
  static void Register(IfcDocumentCommands* commands) { Slot() = commands; }

private:
  static IfcDocumentCommands*& Slot() {
    static IfcDocumentCommands* commands = nullptr;
    return commands;
  }
};

}  // namespace editor
}  // namespace zp
