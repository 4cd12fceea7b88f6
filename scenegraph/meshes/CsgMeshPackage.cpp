#include "scenegraph/meshes/CsgMeshPackage.h"

#include "framework/CdnPackFile.h"
#include "framework/CdnPath.h"
#include "scenegraph/meshes/CsgCompactMesh.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>

namespace zp {
inline namespace scenegraph {

namespace {
std::string PackagePath(const QString& path) { return CdnFsPath(CdnString(path)); }

QString PackageFail(QString* error, const QString& why) {
  if (error) *error = why;
  return QString();
}
}  // namespace

QString CsgWriteMeshPackage(CsgCompactMesh& mesh, const QString& folder, QString* error) {
  if (!QDir(folder).exists()) return PackageFail(error, QStringLiteral("the folder %1 does not exist").arg(folder));
  const QString obj = QDir(folder).filePath(QStringLiteral("tex.obj"));
  if (!mesh.ExportObj(CdnString(obj), true, true)) {
    const std::string failure = mesh.model.GetSaveFailure();
    return PackageFail(error, failure.empty() ? QStringLiteral("cannot write the mesh files in %1").arg(folder)
                                              : QString::fromStdString(failure));
  }
  CdnPackFile pack;
  // The OBJ writer names the material library and the images after "tex".
  pack.AddPattern(PackagePath(QDir(folder).filePath(QStringLiteral("*.mtl"))));
  pack.AddPattern(PackagePath(QDir(folder).filePath(QStringLiteral("tex*.jpg"))));
  pack.Add(PackagePath(obj));
  const QString archive = QDir(folder).filePath(QStringLiteral("out.kpi"));
  if (!pack.Write(PackagePath(archive), true)) {
    QFile::remove(archive);
    return PackageFail(error, QStringLiteral("cannot write %1").arg(archive));
  }
  return archive;
}

QString CsgContentKey(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  QCryptographicHash hash(QCryptographicHash::Sha1);
  if (!hash.addData(&file)) return QString();
  return QString::fromLatin1(hash.result().toHex());
}

}  // namespace scenegraph
}  // namespace zp
