// CfcJsInteropHost: the editor's side of the web bridge (IJsInteropHost):
// project copies for publishing, opening a downloaded project, the project
// save dialog, shot thumbnails, the parent asset of the open project and the
// OBJ export of the scene's mesh. Installs itself on the editor window's
// bridge and uninstalls when destroyed. GUI thread only.
#pragma once

#include "webpanel/IJsInteropHost.h"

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

class CfcJsInteropHost : public IJsInteropHost {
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
  // The database keeps no parent asset: it is held here for the database
  // and document it was set for, so another opened project starts without.
  QString GetParentAssetId() override;
  void SetParentAssetId(const QString& assetId) override;
  // The folder the scene's mesh was loaded from.
  QString GetMeshFolder() override;
  bool ExportSceneMeshObj(const QString& path) override;

private:
  CdnDatabase* Database() const;
  CsgCompactMesh* SceneMesh() const;
  QString DocumentName() const;

  CfcApp* m_window;
  QPointer<jsinterop> m_bridge;
  CdnDatabase* m_parentDatabase = nullptr;
  QString m_parentDocument;
  QString m_parentAssetId;
};

}  // namespace editor
}  // namespace zp
