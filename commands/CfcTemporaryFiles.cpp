#include "commands/CfcTemporaryFiles.h"

#include "commands/CfcProjectFiles.h"
#include "framework/CdnTempFiles.h"
#include "framework/qt/CdnFileUtilities.h"
#include "webpanel/jsinterop.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

namespace zp {
inline namespace commands {

namespace {

QString CleanAbsolute(const QString& path) {
  return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath());
}

// True when path is folder or lies below it (both clean and absolute).
bool IsWithin(const QString& path, const QString& folder) {
  if (path.isEmpty() || folder.isEmpty()) return false;
  return path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

// The private folder of the system's temporary folder ("dn-<uid>").
QString PrivateTemporaryFolder() { return CleanAbsolute(GetTempDirectory(false).ToQString()); }

QStringList ProgramTemporaryFolders() {
  return {PrivateTemporaryFolder(), CleanAbsolute(CjsDefaultPrivateFolder()), CleanAbsolute(CjsDefaultTempFolder())};
}

QStringList& DownloadedCaptures() {
  static QStringList captures;
  return captures;
}

// The folder a download made for the project: its own folder below the
// bridge's private folder; empty when it lies in that folder itself.
QString DownloadFolderOf(const QString& project) {
  const QString privateFolder = CleanAbsolute(CjsDefaultPrivateFolder());
  QString folder = QFileInfo(project).absolutePath();
  if (!IsWithin(folder, privateFolder) || folder == privateFolder) return QString();
  while (QFileInfo(folder).absolutePath() != privateFolder)
    folder = QFileInfo(folder).absolutePath();
  return folder;
}

void RemoveCapture(const QString& project) {
  const QString folder = DownloadFolderOf(project);
  if (!folder.isEmpty()) {
    RemoveDirectoryTree(QDir(folder));
    return;
  }
  QFile::remove(project);
  RemoveDirectoryTree(QDir(ProjectDataFolder(project)));
}

}  // namespace

bool IsInProgramTemporaryFolder(const QString& path) {
  const QString clean = CleanAbsolute(path);
  for (const QString& folder : ProgramTemporaryFolders())
    if (IsWithin(clean, folder)) return true;
  return false;
}

void NoteDownloadedCapture(const QString& projectPath) {
  const QString project = CleanAbsolute(projectPath);
  if (!IsInProgramTemporaryFolder(project) || DownloadedCaptures().contains(project)) return;
  DownloadedCaptures() << project;
}

void RemoveDownloadedCaptures(const QString& keepPath) {
  const QString keep = CleanAbsolute(keepPath);
  const QString keptFolder = keep.isEmpty() ? QString() : DownloadFolderOf(keep);
  QStringList& captures = DownloadedCaptures();
  for (qsizetype i = captures.size() - 1; i >= 0; --i) {
    const QString project = captures[i];
    if (!keep.isEmpty() && (project == keep || (!keptFolder.isEmpty() && DownloadFolderOf(project) == keptFolder)))
      continue;
    RemoveCapture(project);
    captures.removeAt(i);
  }
}

void RemoveProgramTemporaryFiles(const QString& workingFolder, bool cleanWorkingFolder) {
  RemoveProcessTempNames();
  RemoveDownloadedCaptures(QString());
  if (!cleanWorkingFolder) return;
  const QString working = CleanAbsolute(workingFolder);
  const QString privateFolder = PrivateTemporaryFolder();
  // Only a folder of the program's own, below its private folder, is
  // emptied; not through a link.
  if (working == privateFolder || !IsWithin(working, privateFolder)) return;
  const QFileInfo info(working);
  if (!info.isDir() || info.isSymLink() || info.canonicalFilePath() != working) return;
  const QFileInfoList entries =
      QDir(working).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  for (const QFileInfo& entry : entries) {
    if (entry.isDir() && !entry.isSymLink())
      RemoveDirectoryTree(QDir(entry.absoluteFilePath()));
    else
      QFile::remove(entry.absoluteFilePath());
  }
}

}  // namespace commands
}  // namespace zp
