/*
 * Derives project names, version suffixes and data-folder paths by string work, and inspects or
 * cleans the data folder on disk. The two folder functions put the same test to an entry: a
 * regular file of the effective user, named by the key of its own bytes. The cleanup skips an
 * entry that fails it, while the folder check rejects the whole folder. Both compare the name's
 * form before computing the key, which has to read the file.
 */
#include "commands/CfcProjectFiles.h"

#include "scenegraph/meshes/CsgMeshPackage.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <unistd.h>

namespace zp {
inline namespace commands {

QString ProjectSaveName(const QString& path, const QString& documentName) {
  if (!path.isEmpty()) return path;
  if (documentName.endsWith(QStringLiteral(".dni"))) return documentName.left(documentName.size() - 4);
  return documentName;
}

bool HasForbiddenNameCharacter(const QString& path) {
  static const QString forbidden = QStringLiteral("\"/\\:*?<>|+%#");
  const QString base = QFileInfo(path).completeBaseName();
  for (const QChar c : base)
    if (forbidden.contains(c)) return true;
  return false;
}

QString WithProjectExtension(const QString& path) {
  if (QFileInfo(path).suffix() == QStringLiteral("3dp")) return path;
  return path + QStringLiteral(".3dp");
}

namespace {
// The iterator runs from left to right, so the match kept is the rightmost one. Without a match
// the default-constructed result comes back, whose hasMatch() is false.
QRegularExpressionMatch LastMatchOf(const QString& text, const QRegularExpression& expression) {
  QRegularExpressionMatch last;
  for (auto it = expression.globalMatch(text); it.hasNext();)
    last = it.next();
  return last;
}
}  // namespace

QString NextVersionPath(const QString& path, int* suffixEnd) {
  static const QRegularExpression version(QStringLiteral("_v\\d\\d\\d\\d"));
  static const QRegularExpression extension(QStringLiteral(".3dp"));
  QString result = path;
  int end = 0;
  if (const QRegularExpressionMatch m = LastMatchOf(path, version); m.hasMatch()) {
    const int at = static_cast<int>(m.capturedStart());
    // The match starts at the underscore, so the digits begin two characters on and the version
    // ends at at + 6. For "a_v0009.3dp" at is 1: the digits at 3 to 6 become 0010 and end is 7.
    int n = path.mid(at + 2, 4).toInt();
    n = n < 9999 ? n + 1 : 1;
    result.replace(at + 2, 4, QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0')));
    end = at + 6;
  } else if (const QRegularExpressionMatch e = LastMatchOf(path, extension); e.hasMatch()) {
    const int at = static_cast<int>(e.capturedStart());
    result.insert(at, QStringLiteral("_v0001"));
    end = at + 6;
  } else {
    // Taken before the text is appended: "_v0001" has six characters, so end falls just before the
    // added ".3dp".
    end = static_cast<int>(result.size()) + 6;
    result += QStringLiteral("_v0001.3dp");
  }
  if (suffixEnd) *suffixEnd = end;
  return result;
}

QString SubVersionPath(const QString& path, int suffixEnd) {
  QString result = path;
  // With the end index from NextVersionPath, "a_v0002.3dp" and 7 give "a_v0002_v0001.3dp"; the
  // next count then raises the new suffix, as the last one is used.
  result.insert(suffixEnd, QStringLiteral("_v0001"));
  return result;
}

QString TildeProjectPath(const QString& path) {
  const QFileInfo info(path);
  const QString name = info.fileName();
  // Only the file name is searched, so a dot in a folder name does not count: "/p.x/a.3dp" becomes
  // "/p.x/a~.3dp" and "/p.x/a" becomes "/p.x/a~".
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QString tilde = dot < 0 ? name + QLatin1Char('~') : name.left(dot) + QLatin1Char('~') + name.mid(dot);
  const QString folder = path.left(path.size() - name.size());
  return folder + tilde;
}

QString ProjectDataFolder(const QString& projectPath) {
  const QFileInfo info(projectPath);
  // Only the last extension goes: "/p/a.b.3dp" gives "/p/a.b".
  return info.path() + QLatin1Char('/') + info.completeBaseName();
}

QString StripProjectExtensions(const QString& path) {
  if (path.isEmpty()) return path;
  const QFileInfo info(path);
  if (info.suffix().compare(QStringLiteral("3dp"), Qt::CaseInsensitive) == 0) return ProjectDataFolder(path);
  return info.path() + QLatin1Char('/') + info.fileName();
}

bool IsContentKeyName(const QString& name) { return CsgIsContentKey(name); }

QString MakeContentKey(const QString& path) { return CsgContentKey(path); }

int RemoveUnreferencedDataFiles(const QString& folder, const QSet<QString>& referenced) {
  const QDir dir(folder);
  if (folder.isEmpty() || !dir.exists()) return 0;
  int removed = 0;
  const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    // The link test is needed beside isFile(), which follows a link and is true for one that
    // points to a file.
    if (entry.isSymLink() || !entry.isFile() || entry.ownerId() != ::geteuid()) continue;
    if (!IsContentKeyName(entry.fileName()) || referenced.contains(entry.fileName())) continue;
    // The data folder may be a folder of the user's that was there before
    // the project: only files named by the key of their own bytes were
    // stored by a save; a file that merely has a key's form stays.
    if (MakeContentKey(entry.absoluteFilePath()) != entry.fileName()) continue;
    // A file that cannot be deleted is left out of the count, and the loop goes on with the next
    // one.
    if (QFile::remove(entry.absoluteFilePath())) ++removed;
  }
  return removed;
}

bool IsStoredDataFolder(const QString& folder) {
  const QFileInfo info(folder);
  if (folder.isEmpty() || info.isSymLink() || !info.isDir() || info.ownerId() != ::geteuid()) return false;
  // Folders, hidden and system entries are listed too, so that one of them makes the check fail
  // instead of going unnoticed.
  const QFileInfoList entries =
      QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  // The loop below would accept an empty folder, having nothing to reject.
  if (entries.isEmpty()) return false;
  for (const QFileInfo& entry : entries) {
    if (entry.isSymLink() || !entry.isFile() || entry.ownerId() != ::geteuid()) return false;
    if (!IsContentKeyName(entry.fileName()) || MakeContentKey(entry.absoluteFilePath()) != entry.fileName())
      return false;
  }
  return true;
}

}  // namespace commands
}  // namespace zp
