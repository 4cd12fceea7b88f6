#include "commands/CfcTemporaryFiles.h"

#include "commands/CfcProjectFiles.h"
#include "editor/CfcWorkingFolder.h"
#include "framework/CdnTempFiles.h"
#include "webpanel/jsinterop.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

#include <vector>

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
    RemoveFolderTree(CdnString(folder));
    return;
  }
  QFile::remove(project);
  RemoveFolderTree(CdnString(ProjectDataFolder(project)));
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

namespace {

// Empties the working folder when it is the program's own, inside its
// private folder, and not reached through a link; its thumbnails stay with
// keepThumbnails.
void EmptyOwnWorkingFolder(const QString& workingFolder, bool keepThumbnails) {
  const QString working = CleanAbsolute(workingFolder);
  const QString privateFolder = PrivateTemporaryFolder();
  if (working == privateFolder || !IsWithin(working, privateFolder)) return;
  const QFileInfo info(working);
  if (!info.isDir() || info.isSymLink() || info.canonicalFilePath() != working) return;
  std::vector<CdnString> kept;
  if (keepThumbnails) kept.emplace_back(u"thumbnails");
  EmptyFolder(CdnString(working), kept);
}

}  // namespace

void RemoveProgramTemporaryFiles(const QString& workingFolder, bool cleanWorkingFolder) {
  RemoveProcessTempNames();
  RemoveDownloadedCaptures(QString());
  // Only a folder of the program's own, below its private folder, is emptied.
  if (cleanWorkingFolder) EmptyOwnWorkingFolder(workingFolder, false);
}

void RemoveEarlierRunsTemporaryFiles(const QString& workingFolder, bool withThumbnails) {
  RemoveEarlierTempNames(GetTempDirectory(false));
  const QString working = CleanAbsolute(workingFolder);
  if (!working.isEmpty() && TakeTempFolderAlone(CdnString(working))) {
    // The thumbnails' folder stays for this run's thumbnails.
    const QString thumbnails = working + QStringLiteral("/thumbnails");
    const bool own = CfcWorkingFolder::MayClean(working);
    if (own)
      CfcWorkingFolder::Clean(working, thumbnails);
    else
      EmptyOwnWorkingFolder(working, true);
    if (withThumbnails && (own || IsWithin(working, PrivateTemporaryFolder())) && QFileInfo(thumbnails).isDir() &&
        !QFileInfo(thumbnails).isSymLink())
      EmptyFolder(CdnString(thumbnails), {});
    ShareTempFolder(CdnString(working));
  }
  // The downloads are the folders of the bridge's private folder; its log
  // and session file stay.
  const CdnString privateFolder(CleanAbsolute(CjsDefaultPrivateFolder()));
  if (!QFileInfo(privateFolder.ToQString()).isDir() || !TakeTempFolderAlone(privateFolder)) return;
  const QFileInfoList entries = QDir(privateFolder.ToQString())
                                    .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
  for (const QFileInfo& entry : entries)
    RemoveFolderTree(CdnString(entry.absoluteFilePath()));
  ShareTempFolder(privateFolder);
}

}  // namespace commands
}  // namespace zp
