#include "editor/CfcWorkingFolder.h"

#include "framework/CdnTempFiles.h"
#include "framework/qt/CdnDefaultFolders.h"
#include "webpanel/jsinterop.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace zp {
inline namespace editor {

namespace {

QString CleanPathOf(const QString& folder) { return QDir::cleanPath(QDir::fromNativeSeparators(folder)); }

// Running copies sharing the folder each hold it; a folder that cannot hold
// the lock file is used all the same, never emptied whole (Clean).
bool Hold(const QString& path) {
  HoldTempFolder(CdnString(path));
  return true;
}

QStringList& RefusalTexts() {
  static QStringList texts;
  return texts;
}

void NoteRefusal(const QString& wanted, const QString& why, const QString& used) {
  const QString text = QStringLiteral("The working folder %1 cannot be used: %2; the working files go to %3 instead.")
                           .arg(wanted, why, used);
  if (!RefusalTexts().contains(text)) RefusalTexts() << text;
}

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
  // The photos' thumbnails and working files would be open to the folder's
  // owner; a link could be turned to another folder at any time, and so
  // could a folder another user may rename.
  if (!IsUsableWorkingFolder(CdnString(path), nullptr)) return false;
  if (info.exists() || info.isSymLink()) {
    // The private folder taken in place of the default or chosen one is the program's.
    const bool replacement = IsPrivateFolderReplacement(CdnString(path));
    if (replacement && !marker.exists() && !marker.open(QIODevice::WriteOnly)) return false;
    return Hold(path);
  }
  // The photos' thumbnails and working files go here: only the user may enter it.
  if (!MakePrivateFolder(CdnString(path), nullptr)) return false;
  return marker.open(QIODevice::WriteOnly) && Hold(path);
}

QString CfcWorkingFolder::Choose(const QString& wanted, QString* refusal) {
  const QString path = CleanPathOf(wanted);
  if (refusal) refusal->clear();
  if (Prepare(path)) return path;
  CdnString why;
  // Refused: nothing of the user's is there to change.
  if (IsUsableWorkingFolder(CdnString(path), &why)) MakePrivateFolder(CdnString(path), &why);
  if (why.IsEmpty()) why = CdnString(u"it cannot be used");
  const bool openParent = IsParentOpenToOthers(CdnString(path), nullptr);
  if (refusal) *refusal = why.ToQString();
  // A folder beside it would be as open to the other user.
  if (!openParent) {
    const QString beside = MakePrivateFolderBeside(CdnString(path)).ToQString();
    if (!beside.isEmpty() && beside != path && Prepare(beside)) {
      NoteRefusal(path, why.ToQString(), beside);
      return beside;
    }
  }
  QString fallback = CleanPathOf(GetDefaultTempDirectory().ToQString());
  if (fallback.isEmpty() || fallback == path || !Prepare(fallback)) {
    fallback = CjsDefaultTempFolder();
    Prepare(fallback);
  }
  NoteRefusal(path, why.ToQString(), fallback);
  return fallback;
}

QStringList CfcWorkingFolder::Refusals() { return RefusalTexts(); }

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
  return marker.isFile() && !marker.isSymLink() && marker.ownerId() == geteuid() && info.ownerId() == geteuid() &&
         IsUsersOwn(canonical);
}

bool CfcWorkingFolder::IsUsersOwn(const QString& folder) {
  QString path = CleanPathOf(folder);
  if (path.isEmpty() || !QDir::isAbsolutePath(path)) return false;
  for (;;) {
    struct stat info {};
    if (lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if (info.st_uid != geteuid() && info.st_uid != 0) return false;
    const QString up = QFileInfo(path).path();
    if (up == path) return true;
    path = up;
  }
}

bool CfcWorkingFolder::Clean(const QString& folder, const QString& keptFolder) {
  if (!MayClean(folder)) return false;
  const QString path = CleanPathOf(folder);
  // Another running copy's files there stay with it.
  if (!TakeTempFolderAlone(CdnString(path))) return false;
  EmptyFolder(CdnString(path), {CdnString(MarkerName()), CdnString(CleanPathOf(keptFolder))});
  ShareTempFolder(CdnString(path));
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

QString CfcWorkingFolder::UsersCapturesFolder() {
  const auto usable = [](const QString& folder) {
    const QFileInfo info(folder);
    return !folder.isEmpty() && info.isAbsolute() && info.isDir() && info.isWritable() && info.isExecutable();
  };
  const QString chosen = CleanPathOf(GetDefaultFolder(QStringLiteral("Captures")));
  if (usable(chosen)) return chosen;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (usable(documents)) return CleanPathOf(documents);
  return QDir::homePath();
}

}  // namespace editor
}  // namespace zp
