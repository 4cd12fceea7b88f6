#pragma once
// An editor side of the bridge for tests: no shots, no project to open or
// choose, no download id, result folder or mesh export; a test overrides
// what it answers.

#include "webpanel/IJsInteropHost.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace zp::inline webpanel::test {

class StubJsInteropHost : public IJsInteropHost {
public:
  QStringList ShotThumbnailPaths(int) override { return {}; }
  bool SaveProject(const QString&) override { return false; }
  void OpenProject(const QString&) override {}
  QString ChooseProjectSaveFile(const QString&) override { return {}; }
  QString GetDownloadId() override { return {}; }
  void SetDownloadId(const QString&) override {}
  QString GetResultFolder() override { return {}; }
  bool ExportSceneMeshObj(const QString&) override { return false; }
};

}  // namespace zp::webpanel::test
