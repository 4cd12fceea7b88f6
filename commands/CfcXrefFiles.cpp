#include "commands/CfcXrefFiles.h"

#include "commands/CfcProjectFiles.h"
#include "commands/CkvNoElementPopup.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnXreference.h"
#include "framework/CdnFileCopy.h"
#include "scenegraph/meshes/CsgMeshPackage.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>

namespace zp {
inline namespace commands {

bool IsPlainFileName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

void PointXreferencesAt(CdnDatabase& database, std::int32_t kind, const QString& url, const QString& key) {
  CsgPointXreferencesAt(database, kind, url, key, true);
}

namespace {
QString XrefUrl(const QString& serviceVersion, const QString& key) {
  return serviceVersion + QStringLiteral("/XREF/") + key;
}
}  // namespace

bool StoreSetAsideFile(CdnDatabase& database, const QString& path, std::int32_t kind, const QString& serviceVersion) {
  const QString copy = path + QStringLiteral("zil");
  if (!GzipCompressFile(CdnString(path), CdnString(copy)) || !QFileInfo::exists(copy)) {
    QFile::remove(copy);
    return false;
  }
  const QString key = MakeContentKey(copy);
  if (key.isEmpty()) return false;
  QFile::remove(path);
  const QString folder = QFileInfo(path).absolutePath();
  QDir().mkpath(folder);
  const QString target = folder + QLatin1Char('/') + key;
  QFile::remove(target);
  QFile::rename(copy, target);
  PointXreferencesAt(database, kind, XrefUrl(serviceVersion, key), key);
  return true;
}

bool StoreMeshPackage(CdnDatabase& database, const QString& packagePath, const QString& dataFolder,
                      const QString& serviceVersion) {
  const QString key = MakeContentKey(packagePath);
  if (key.isEmpty()) return false;
  QDir().mkpath(dataFolder);
  const QString target = dataFolder + QLatin1Char('/') + key;
  if (QFileInfo(target).absoluteFilePath() != QFileInfo(packagePath).absoluteFilePath()) {
    QFile::remove(target);
    if (!QFile::rename(packagePath, target)) QFile::copy(packagePath, target);
  }
  PointXreferencesAt(database, 4, XrefUrl(serviceVersion, key), key);
  return true;
}

void CfcMissingFiles::Handle(CfcMissingFileRequest& request) {
  if (request.mode == 0) {
    for (const auto& [key, path] : request.files)
      request.result = Fetch(key, path);
    return;
  }
  for (const auto& [key, path] : request.files) {
    switch (request.kind) {
      case 1:
        if (missingImagesChoice != 0) {
          request.answer = missingImagesChoice;
        } else if (Available(key)) {
          request.answer = 1;
        } else {
          QApplication::restoreOverrideCursor();
          request.answer = RunNoElementPopup(
              parent, QCoreApplication::translate("FCUI", "Missing source images"),
              QCoreApplication::translate("FCUI",
                                          "One or more source images cannot be found. You can locate them on "
                                          "your machine or continue without images."),
              QString(), QCoreApplication::translate("FCUI", "Locate on disk"),
              QCoreApplication::translate("FCUI", "Continue"));
          QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        missingImagesChoice = request.answer >= 1 && request.answer <= 3 ? request.answer : 0;
        break;
      case 2:
        if (Available(key) || request.force) {
          request.answer = 1;
        } else {
          QApplication::restoreOverrideCursor();
          const int choice = RunNoElementPopup(
              parent, QCoreApplication::translate("FCUI", "Missing mesh"),
              QCoreApplication::translate(
                  "FCUI", "The mesh for this project cannot be found. You will need to recalculate the mesh"),
              QString(), QCoreApplication::translate("FCUI", "Continue"),
              QCoreApplication::translate("FCUI", "Cancel"));
          QApplication::setOverrideCursor(Qt::WaitCursor);
          request.answer = choice == 2 || choice == 3 ? 3 : 0;
          if (choice == 3) {
            if (stopLoading) stopLoading();
            loadAborted = true;
          }
        }
        break;
      case 3: request.answer = 1; break;
      default: break;
    }
    if (autoDownload || request.force || request.answer == 1) {
      request.result = Fetch(key, path);
      request.answer = 1;
    }
  }
}

}  // namespace commands
}  // namespace zp
