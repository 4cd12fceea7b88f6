// CfcJsInteropHost: the editor's side of the web bridge (IJsInteropHost):
// project copies for publishing, opening a downloaded project, the project
// save dialog, shot thumbnails, the current database's download identifier
// and result folder, and the OBJ export of the scene's mesh. Installs itself on the editor window's
// bridge and uninstalls when destroyed. When the database is emptied (a new
// project) or loaded (another project opened) it tells the bridge, whose
// page then drops what it showed of the former project; when photos are
// added or removed it tells the bridge once the event loop runs again (one
// word for a whole import), and the page shows them anew. GUI thread only.
#pragma once

#include "framework/CdnNotifier.h"
#include "webpanel/IJsInteropHost.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

namespace zp {
inline namespace database {
class CdnDatabase;
}  // namespace database
inline namespace scenegraph {
class CsgCompactMesh;
}  // namespace scenegraph
inline namespace webpanel {
class jsinterop;
}  // namespace webpanel
inline namespace editor {

class CfcApp;

class CfcJsInteropHost : public IJsInteropHost, public CdnSubscriber {
public:
  explicit CfcJsInteropHost(CfcApp* window);
  ~CfcJsInteropHost() override;

  QStringList ShotThumbnailPaths(int maxCount) override;
  // A copy in project form (the document keeps its name and its saved
  // state): publishing must not move the user's document into its scratch
  // file, which it removes afterwards.
  bool SaveProject(const QString& path) override;
  void OpenProject(const QString& path) override;
  QString ChooseProjectSaveFile(const QString& caption) override;
  // The database's own fields: emptying the database (another project
  // opened, a new one started) clears the download identifier.
  QString GetDownloadId() override;
  void SetDownloadId(const QString& assetId) override;
  QString GetResultFolder() override;
  bool ExportSceneMeshObj(const QString& path) override;

  void OnNotify(CdnNotifier* notifier) override;

private:
  CdnDatabase* Database() const;
  CsgCompactMesh* SceneMesh() const;

  CfcApp* m_window;
  QPointer<jsinterop> m_bridge;
  // Context of the pending capture-changed word: it goes with the host.
  QObject m_pending;
  bool m_captureChangePending = false;
};

}  // namespace editor
}  // namespace zp
