// IJsInteropHost: what the bridge asks of the editor, which lives above it:
// saving and opening the project, the save-file dialog, the shots'
// thumbnails, the current database's download identifier and result folder,
// and the OBJ export of the scene's mesh. The editor implements it and the program
// installs it (jsinterop::SetHost); without one the bridge says so on the
// warning channel and the call fails. GUI thread only.
#pragma once

#include "webpanel/CjsPorts.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace zp {
inline namespace webpanel {

class IJsInteropHost : public CjsProjectPort {
public:
  ~IJsInteropHost() override;

  // Writes a copy of the open project at path without asking: names holding
  // "+", "%" or "#" are refused with the save command's own warning, another
  // suffix gets ".3dp". The open project keeps its file, name and modified
  // state. True when the copy was written.
  virtual bool SaveProject(const QString& path) = 0;
  // Closes the current project and opens path in the editor; the editor
  // reports a missing or unreadable file itself; the path does not enter the
  // recent-files list.
  virtual void OpenProject(const QString& path) = 0;
  // The modal save-file dialog for a project file (parent the editor window,
  // the folder remembered for "Projects", the project file filter); the
  // chosen path, empty when cancelled.
  virtual QString ChooseProjectSaveFile(const QString& caption) = 0;
  // The current database's download identifier: the community asset the open
  // project was downloaded from, empty for a project that was not downloaded
  // in this run (held in memory only; emptied when the database is emptied).
  virtual QString GetDownloadId() = 0;
  virtual void SetDownloadId(const QString& assetId) = 0;
  // The current database's result folder, where the project's icon image is
  // looked for (the folder its mesh package was unpacked into).
  virtual QString GetResultFolder() = 0;
  // Writes the scene's compact mesh as an OBJ file with its material file and
  // textures beside it; false when the scene has no mesh or writing failed.
  virtual bool ExportSceneMeshObj(const QString& path) = 0;
};

}  // namespace webpanel
}  // namespace zp
