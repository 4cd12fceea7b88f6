#include "editor/CfcWorkingFolder.h"

#include "webpanel/jsinterop.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <unistd.h>

namespace zp {
inline namespace editor {

namespace {

// Removes a folder's content and the folder; links are removed as entries.
void RemoveTreeNoFollow(const QString& path) {
  QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  while (it.hasNext()) {
    it.next();
    const QFileInfo entry = it.fileInfo();
    if (entry.isSymLink() || !entry.isDir())
      QFile::remove(entry.absoluteFilePath());
    else
      RemoveTreeNoFollow(entry.absoluteFilePath());
  }
  QDir().rmdir(path);
}

QString CleanPathOf(const QString& folder) { return QDir::cleanPath(QDir::fromNativeSeparators(folder)); }

}  // namespace

const QString& CfcWorkingFolder::MarkerName() {
  static const QString name = QStringLiteral(".zelvopindle-working-folder");
  return name;
}

bool CfcWorkingFolder::Prepare(const QString& folder) {
  const QString path = CleanPathOf(folder);
  if (path.isEmpty()) return false;
  const QFileInfo info(path);
  QFile marker(path + QLatin1Char('/') + MarkerName());
  if (info.exists() || info.isSymLink()) {
    // The photos' thumbnails and working files would be open to the
    // folder's owner.
    if (!info.isDir() || info.ownerId() != ::geteuid()) return false;
    // The private folder taken in place of the default one is the program's.
    if (CjsIsReplacementTempFolder(path) && !marker.exists()) return marker.open(QIODevice::WriteOnly);
    return true;
  }
  // The photos' thumbnails and working files go here: only the user may enter it.
  if (!CjsMakePrivateFolder(path, nullptr)) return false;
  return marker.open(QIODevice::WriteOnly);
}

bool CfcWorkingFolder::MayClean(const QString& folder) {
  const QString path = CleanPathOf(folder);
  if (path.isEmpty() || !QDir::isAbsolutePath(path)) return false;
  const QFileInfo info(path);
  if (!info.isDir() || info.isSymLink()) return false;
  // No link anywhere on the way: the canonical path is the path itself.
  const QString canonical = info.canonicalFilePath();
  if (canonical.isEmpty() || canonical != path) return false;
  if (QDir(canonical).isRoot()) return false;
  const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
  if (!home.isEmpty() && canonical == home) return false;
  const QFileInfo marker(canonical + QLatin1Char('/') + MarkerName());
  return marker.isFile() && !marker.isSymLink();
}

bool CfcWorkingFolder::Clean(const QString& folder, const QString& keptFolder) {
  if (!MayClean(folder)) return false;
  const QString path = CleanPathOf(folder);
  const QString kept = CleanPathOf(keptFolder);
  QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  while (it.hasNext()) {
    it.next();
    const QFileInfo entry = it.fileInfo();
    if (entry.fileName() == MarkerName()) continue;
    const QString entryPath = CleanPathOf(entry.absoluteFilePath());
    if (entryPath == kept) continue;
    if (entry.isSymLink() || !entry.isDir())
      QFile::remove(entryPath);
    else
      RemoveTreeNoFollow(entryPath);
  }
  return true;
}

QStringList CfcWorkingFolder::DeleteSettingsFiles(const QString& settingsFolder) {
  QStringList deleted;
  const QDir dir(settingsFolder);
  for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("ADT_*.ini")}, QDir::Files | QDir::Hidden)) {
    if (file.isSymLink()) continue;
    if (QFile::remove(file.absoluteFilePath())) deleted << file.fileName();
  }
  return deleted;
}

}  // namespace editor
}  // namespace zp
