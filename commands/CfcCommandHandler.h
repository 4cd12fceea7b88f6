// CfcCommandHandler: the editor's command handler. Every command-bound menu
// entry, tool-bar button and shortcut targets its command-widget part: the
// handler answers whether a command (id, sub) is enabled, whether it shows a
// tick, and executes it from one command table (CfcCommandTable.h). It also
// opens projects, starts empty ones and adds photos for the wizard and the
// program's start-up.
//
// One instance, built at start-up; reachable process-wide. GUI thread only.
#pragma once

#include "editor/IfcDocumentCommands.h"
#include "framework/CdnDataServer.h"
#include "framework/CdnString.h"
#include "framework/CdnWidget.h"

#include <cstdint>
#include <vector>

class CfcCommandHandler : public IfcDocumentCommands, public CdnCommandWidget {
public:
  CfcCommandHandler();
  ~CfcCommandHandler() override;
  CfcCommandHandler(const CfcCommandHandler&) = delete;
  CfcCommandHandler& operator=(const CfcCommandHandler&) = delete;

  // Closes the current project and loads the file (".3dp" or ".dni") into
  // the editor, then refreshes its view and title. Reports "The file does
  // not exist." or "Loading Error" itself (the editor stays open with an
  // empty project); false then.
  bool OpenProject(const CdnString& path, bool showErrors, bool addToRecent) override;
  // With unsaved changes asks "Do you want to save the changes to <name>?"
  // (Yes saves, No drops them); true when the user cancelled.
  bool QueryCloseProject() override;
  CdnDataServer* GetCommandServer() override { return &m_server; }
  // Closes the current project without asking and starts an empty one (ask
  // is not offered yet: true is treated as false).
  bool NewProject(bool ask);
  // Sorted, the files become shots sharing one camera device (deviceId -1:
  // a new one named deviceName with the field of view in degrees), one undo
  // step; false for an empty list or when the kernel refused them.
  bool LoadPhotos(std::vector<CdnString> files, std::int32_t sequenceSetting, std::int32_t deviceId,
                  const CdnString& deviceName, double fieldOfView);

  void SetProjectPath(const CdnString& path) { m_projectPath = path; }
  CdnString GetProjectPath() const { return m_projectPath; }
  // Renames the project file and the folder of its name beside it into the
  // working folder, then forgets the project path; nothing for an empty
  // path. Rename failures are not reported.
  void MoveProjectToWorkingDir(const CdnString& path);

  // The command-widget part. ExecuteCommand runs the command's action and
  // then the common tail (title with the modified mark, idle timer, views);
  // it always answers false.
  bool ExecuteCommand(std::int32_t commandId, std::int32_t sub) override;
  bool IsCommandEnabled(std::int32_t commandId, std::int32_t sub) override;
  bool IsCommandChecked(std::int32_t commandId, std::int32_t sub) override;
  void RegisterCommands() override {}
  void OnUpdateCommandWidget() override {}
  void SetEnabled(bool) override {}
  void SetVisible(bool) override {}

  // Swaps the active navigation tool for its photo counterpart (dolly to
  // zoom, pan to 2D pan), and back.
  void UsePhotoNavigationTools();
  void UseFreeNavigationTools();

private:
  CdnString m_projectPath;
  CdnDataServer m_server;
};

// The one command handler (null before it is built).
CfcCommandHandler* GetCommandHandler();
