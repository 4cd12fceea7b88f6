/*
 * Moves a textured mesh between memory, a packed archive and a folder. Saving either writes the
 * mesh into a randomly named packing folder or copies a package that the database's cross
 * references name; loading unpacks into a temporary folder, where the first OBJ file can then be
 * looked up. The functions share no state: failure comes back as an empty string or false, and the
 * writer and the unpacker can also give a reason. The wait helper polls on a Qt timer, so its
 * context needs a running event loop.
 */
#include "commands/CfcMeshPackage.h"

#include "commands/CfcXrefFiles.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnXreference.h"
#include "framework/CdnFileCopy.h"
#include "framework/CdnPackFile.h"
#include "framework/CdnPath.h"
#include "framework/CdnNameWalk.h"
#include "framework/CdnTempFiles.h"
#include "framework/qt/CdnFileUtilities.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/meshes/CsgMeshPackage.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTimer>

#include <memory>

#include <unistd.h>

namespace zp {
inline namespace commands {

namespace {
std::string MeshPackFsPath(const QString& path) { return CdnFsPath(CdnString(path)); }
}  // namespace

QString WriteMeshPackage(CsgCompactMesh& mesh, QString* failure) {
  const QString temp = MakeTempFolder(false).ToQString();
  const QString folder = temp + QStringLiteral("/mesh") + QString::number(QRandomGenerator::global()->bounded(1 << 30));
  // The empty test comes first: without a temporary folder the path would be "/mesh" and a number
  // at the file system's root. mkpath also answers true for a folder that exists, so the random
  // number is what keeps two packings apart.
  if (temp.isEmpty() || !QDir().mkpath(folder)) {
    if (failure) *failure = QStringLiteral("no packing folder could be made in the temporary folder");
    return QString();
  }
  return CsgWriteMeshPackage(mesh, folder, failure);
}

bool CarryMeshPackageOver(CdnDatabase& database, const QString& sourceFolder, const QString& destinationFolder) {
  for (auto it = database.GetXreferenceIterator(); !it.IsDone(); it.Next()) {
    CdnXreference* xref = it.Current();
    if (!xref || xref->GetKind() != 4) continue;
    const QString name = xref->GetRefProject().ToQString();
    // The name is joined to both folders below, so one that holds a path would lead out of them.
    // Such a reference is skipped and the search goes on.
    if (!IsPlainFileName(name)) continue;
    // The data folder is made, or taken when it is the user's own: another
    // user's link there would take the copy into a folder of that user's
    // choosing, and another user's folder is theirs to read.
    if (!destinationFolder.isEmpty()) {
      // Only the parent is made here; the last folder is left to CdnMakeFolder. cleanPath drops a
      // trailing slash first: "/a/b/" becomes "/a/b", whose path() is "/a", where the uncleaned
      // form would give "/a/b" itself.
      CreateDirectories(CdnString(QFileInfo(QDir::cleanPath(destinationFolder)).path()));
      const int fd = CdnMakeFolder(QFile::encodeName(QDir::cleanPath(destinationFolder)).toStdString(), 0777,
                                   CdnFolderUse::Shared, nullptr, nullptr);
      // This ends the whole call, since the other references would go to the same folder. The
      // descriptor is closed unused because the copy works by path.
      if (fd < 0) return false;
      ::close(fd);
    }
    const QString source = sourceFolder.isEmpty() ? name : sourceFolder + QLatin1Char('/') + name;
    const QString target = destinationFolder.isEmpty() ? name : destinationFolder + QLatin1Char('/') + name;
    if (CopyFileContents(CdnString(source), CdnString(target))) return true;
  }
  return false;
}

bool ExtractMeshPackage(const QString& packagePath, QString& folder, QString* why) {
  folder = MakeTempFolder(false).ToQString();
  if (folder.isEmpty()) {
    if (why) *why = QCoreApplication::translate("FCUI", "No temporary folder could be made to unpack the mesh.");
    return false;
  }
  // A package path the user's code page cannot write is read from a copy
  // under a temporary name that it can.
  const QString readable = MakeNarrowSafeCopy(CdnString(packagePath)).ToQString();
  CdnPackFile pack;
  const bool extracted = pack.Extract(MeshPackFsPath(readable), MeshPackFsPath(folder), true, false);
  // The comparison protects the caller's package: it is removed only when the path read was a
  // temporary copy.
  if (readable != packagePath) QFile::remove(readable);
  if (!extracted && why) {
    const QFileInfo info(packagePath);
    QFile file(packagePath);
    // The order matters: an empty file can be opened too and would otherwise be reported as
    // damaged.
    if (!info.exists())
      *why = QCoreApplication::translate("FCUI", "%1: the mesh package is missing").arg(packagePath);
    else if (!file.open(QIODevice::ReadOnly))
      *why = QCoreApplication::translate("FCUI", "%1: the mesh package cannot be read: %2")
                 .arg(packagePath, file.errorString());
    else if (info.size() == 0)
      *why = QCoreApplication::translate("FCUI", "%1: the mesh package is empty").arg(packagePath);
    else
      *why = QCoreApplication::translate("FCUI", "%1: the mesh package is damaged or cut short (%2 bytes)")
                 .arg(packagePath)
                 .arg(info.size());
  }
  return extracted;
}

QString FirstObjFile(const QString& folder) {
  // Sorting by name makes the choice repeatable: of "b.obj" and "a.obj" it is "a.obj". The filter
  // ignores case, so "TEX.OBJ" matches as well.
  const QStringList found =
      QDir(folder).entryList({QStringLiteral("*.obj")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
  return found.isEmpty() ? QString() : QDir(folder).filePath(found.first());
}

bool IsEndMeshMarker(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  return file.read(3) == "end";
}

void RunWhenReady(QObject* context, std::function<bool()> ready, std::function<void()> then, int tries,
                  int intervalMs) {
  if (ready()) {
    then();
    return;
  }
  auto* timer = new QTimer(context);
  timer->setInterval(intervalMs);
  // The lambda is not mutable and its captures are const, so the count is kept behind a pointer.
  auto left = std::make_shared<int>(tries);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, left, ready = std::move(ready), then = std::move(then)] {
    // With tries at 3, failed ticks leave 2, 1 and 0, and the third runs then(). The defaults wait
    // up to 100 times 500 ms, or 50 seconds.
    if (!ready() && --*left > 0) return;
    // Stopped before then(), so an event loop run inside it cannot bring another tick. The timer
    // is deleted later because this lambda belongs to its connection.
    timer->stop();
    timer->deleteLater();
    then();
  });
  timer->start();
}

}  // namespace commands
}  // namespace zp
