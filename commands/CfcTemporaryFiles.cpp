#include "commands/CfcTemporaryFiles.h"

#include "commands/CfcProjectFiles.h"
#include "editor/CfcApp.h"
#include "editor/CfcWorkingFolder.h"
#include "framework/CdnTempFiles.h"
#include "thumbnails/CdnThumbnailStore.h"
#include "webpanel/jsinterop.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QStringList>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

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

std::function<QStringList()>& JobResultPathsSource() {
  static std::function<QStringList()> source;
  return source;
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

namespace {

// Removes the noted captures but those of the paths kept; with jobsKeep,
// those of the paths the jobs still write into are kept too.
void RemoveNotedCaptures(const QStringList& keepPaths, bool jobsKeep) {
  QStringList kept;
  QStringList keptFolders;
  QStringList held = keepPaths;
  if (jobsKeep && JobResultPathsSource()) held << JobResultPathsSource()();
  for (const QString& path : held) {
    const QString clean = CleanAbsolute(path);
    if (clean.isEmpty()) continue;
    kept << clean;
    if (const QString folder = DownloadFolderOf(clean); !folder.isEmpty()) keptFolders << folder;
  }
  QStringList& captures = DownloadedCaptures();
  for (qsizetype i = captures.size() - 1; i >= 0; --i) {
    const QString project = captures[i];
    if (kept.contains(project) || keptFolders.contains(DownloadFolderOf(project))) continue;
    RemoveCapture(project);
    captures.removeAt(i);
  }
}

}  // namespace

void RemoveDownloadedCaptures(const QString& keepPath) { RemoveNotedCaptures(QStringList{keepPath}, true); }

void RemoveDownloadedCaptures(const QStringList& keepPaths) { RemoveNotedCaptures(keepPaths, true); }

void SetJobResultPathsSource(std::function<QStringList()> source) { JobResultPathsSource() = std::move(source); }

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

namespace {

// The thumbnails the program wrote in a working folder (those the record of
// its "thumbnails" folder names), and that folder once empty. A folder the
// user chose keeps anything else, a file of the thumbnails' name form too.
void RemoveOwnThumbnails(const QString& workingFolder) {
  const QString folder = CleanAbsolute(workingFolder) + QStringLiteral("/thumbnails");
  const QFileInfo info(folder);
  if (!info.isDir() || info.isSymLink()) return;
  CdnThumbnailStore::RemoveWrittenFiles(CdnString(folder));
  if (QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) QDir().rmdir(folder);
}

// The program's own names in a working folder that is no longer the
// working folder, once no running copy holds it: a folder it made (its
// marker in it) goes whole; in a folder the user chose, its temporary names
// of every run, its thumbnails and its lock file. False when another
// running copy holds the folder (it is tried again at the next start).
bool RemoveOwnNamesInWorkingFolder(const QString& workingFolder) {
  const QString working = CleanAbsolute(workingFolder);
  const QFileInfo info(working);
  if (working.isEmpty() || !info.isDir() || info.isSymLink()) return true;
  // A folder that is not the user's, or lies below one that is not, holds
  // nothing the program may remove.
  if (!CfcWorkingFolder::IsUsersOwn(working)) return true;
  if (!HoldTempFolder(CdnString(working))) return true;  // no lock of the user's: nothing of the program's there
  if (!TakeTempFolderAlone(CdnString(working))) return false;
  if (CfcWorkingFolder::MayClean(working)) {
    RemoveFolderTree(CdnString(working));
  } else {
    RemoveEarlierTempNames(CdnString(working));
    RemoveOwnThumbnails(working);
    // Held alone to the end, on the removed file (sharing it again would
    // make it anew): a copy starting to hold the folder takes a new one.
    QFile::remove(working + QLatin1Char('/') + QLatin1String(TempFolderLockName()));
    // An earlier run's default working folder (in a private temporary
    // folder of the program's, of another TMPDIR) is the program's own: it
    // goes, with that private folder, once nothing else is left in them.
    if (!(WorkingFolderForSaved(CdnString(working)) == CdnString(working)) &&
        RemoveFolderWhenOnlyOwnLeft(CdnString(working), {}))
      RemoveFolderWhenOnlyOwnLeft(CdnString(QFileInfo(working).path()), {});
  }
  return true;
}

const QString kWorkingFoldersKey = QStringLiteral("PrefKernel/ProgramWorkingDirs");

// The working folders the program worked in, in this run and earlier ones,
// kept in the settings until their clean-up.
QStringList RecordedWorkingFolders() {
  return OpenClientSettings(QStringLiteral("ADT_PREF"))->value(kWorkingFoldersKey).toStringList();
}

void RecordWorkingFolders(const QStringList& folders) {
  auto settings = OpenClientSettings(QStringLiteral("ADT_PREF"));
  if (folders.isEmpty())
    settings->remove(kWorkingFoldersKey);
  else
    settings->setValue(kWorkingFoldersKey, folders);
}

}  // namespace

void RemoveProgramTemporaryFiles(const QString& workingFolder, bool cleanWorkingFolder) {
  // The strip's decoders go on writing thumbnails from their threads until
  // the application object is gone: ended first, so that none comes after.
  CdnThumbnailStore::EndWriting();
  RemoveProcessTempNames();
  // A result that has not come by the end does not come into them.
  RemoveNotedCaptures({}, false);
  // Only a folder of the program's own, below its private folder, is
  // emptied; in a folder the user chose only the program's thumbnails go.
  if (cleanWorkingFolder) {
    EmptyOwnWorkingFolder(workingFolder, false);
    const QString working = CleanAbsolute(workingFolder);
    if (!working.isEmpty() && !IsWithin(working, PrivateTemporaryFolder())) {
      RemoveOwnThumbnails(working);
      // The caller holds a chosen folder alone: its lock file goes too.
      if (!CfcWorkingFolder::MayClean(working))
        QFile::remove(working + QLatin1Char('/') + QLatin1String(TempFolderLockName()));
    }
  }
  // The bridge's folder of the photos prepared for upload, once empty.
  CjsRemoveTempFolders();
  // The folders the program made go when nothing but its own entries is
  // left in them and no other running copy holds them: the working folder
  // it made (its marker), then its private temporary folder and the bridge's
  // private folder (a kept session keeps that one). The folder replacing an
  // unusable TMPDIR goes later, whole.
  if (UnusableTemporaryFolderNotice().isEmpty()) {
    const QString working = CleanAbsolute(workingFolder);
    const QString privateFolder = PrivateTemporaryFolder();
    if (!working.isEmpty() && working != privateFolder &&
        (IsWithin(working, privateFolder) || CfcWorkingFolder::MayClean(working)))
      RemoveFolderWhenOnlyOwnLeft(CdnString(working), {CfcWorkingFolder::MarkerName().toStdString()});
    RemoveFolderWhenOnlyOwnLeft(CdnString(privateFolder), {});
    RemoveFolderWhenOnlyOwnLeft(CdnString(CleanAbsolute(CjsDefaultPrivateFolder())), {});
  }
  // The folders made in /tmp in place of an unusable TMPDIR go with the run.
  if (!UnusableTemporaryFolderNotice().isEmpty()) RemoveFoldersMadeBelow(CdnString(u"/tmp"));
}

void RemoveEarlierRunsTemporaryFiles(const QString& workingFolder, bool withThumbnails) {
  RemoveEarlierTempNames(GetTempDirectory(false));
  const QString working = CleanAbsolute(workingFolder);
  // The program's names in the folders it worked in before the working
  // folder was changed go, once no running copy holds them.
  QStringList recorded = RecordedWorkingFolders();
  for (qsizetype i = recorded.size() - 1; i >= 0; --i) {
    const QString earlier = CleanAbsolute(recorded[i]);
    if (earlier == working) continue;
    if (RemoveOwnNamesInWorkingFolder(earlier)) recorded.removeAt(i);
  }
  if (!working.isEmpty() && !recorded.contains(working)) recorded << working;
  RecordWorkingFolders(recorded);
  if (!working.isEmpty() && TakeTempFolderAlone(CdnString(working))) {
    // The thumbnails' folder stays for this run's thumbnails.
    const QString thumbnails = working + QStringLiteral("/thumbnails");
    const bool own = CfcWorkingFolder::MayClean(working);
    if (own)
      CfcWorkingFolder::Clean(working, thumbnails);
    else
      EmptyOwnWorkingFolder(working, true);
    // A folder the user chose: the temporary names of the runs before.
    if (!own && !IsWithin(working, PrivateTemporaryFolder())) RemoveEarlierTempNames(CdnString(working));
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

const QString& UnusableTemporaryFolderNotice() {
  // Taken once, at the start: main then points TMPDIR at the folder used.
  static const QString notice = GetUnusableTempFolderNotice().ToQString();
  return notice;
}

QString TemporaryFoldersNotice() {
  QStringList lines;
  if (!UnusableTemporaryFolderNotice().isEmpty()) lines << UnusableTemporaryFolderNotice();
  lines << CfcWorkingFolder::Refusals();
  return lines.join(QLatin1Char('\n'));
}

QLabel* ShowTemporaryFoldersNotice(QWidget* page) {
  const QString notice = TemporaryFoldersNotice();
  auto* box = page ? qobject_cast<QBoxLayout*>(page->layout()) : nullptr;
  if (notice.isEmpty() || !box) return nullptr;
  auto* label = page->findChild<QLabel*>(QStringLiteral("m_pLaTemporaryFolders"));
  if (!label) {
    label = new QLabel(page);
    label->setObjectName(QStringLiteral("m_pLaTemporaryFolders"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->insertWidget(0, label);
  }
  label->setText(notice);
  // Shown with the page (a page shown before leaves a new child hidden).
  label->show();
  return label;
}

}  // namespace commands
}  // namespace zp
