/*
 * Exports a compact mesh as loose files in a folder, packs them into one archive, and ties
 * archives to a database by content key. Control runs straight through the writer: check the
 * folder, export, collect the files, write the archive, with each failure leaving early through
 * one helper. The key functions are a pair, since the test accepts exactly the form that the
 * hashing function produces. No state is kept between calls.
 */
#include "scenegraph/meshes/CsgMeshPackage.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnXreference.h"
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

// Returns the empty string that means failure, so a caller can report and leave in one statement;
// a null error pointer just drops the reason.
QString PackageFail(QString* error, const QString& why) {
  if (error) *error = why;
  return QString();
}
}  // namespace

QString CsgWriteMeshPackage(CsgCompactMesh& mesh, const QString& folder, QString* error) {
  if (!QDir(folder).exists()) return PackageFail(error, QStringLiteral("the folder %1 does not exist").arg(folder));
  const QString obj = QDir(folder).filePath(QStringLiteral("tex.obj"));
  if (!mesh.ExportObj(CdnString(obj), true, true)) {
    // The model's own reason is preferred as more exact; the general text covers an export that
    // failed without recording one.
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
    // A failed write can leave a partial archive behind, and a later reader could take it for a
    // finished package.
    QFile::remove(archive);
    return PackageFail(error, QStringLiteral("cannot write %1").arg(archive));
  }
  return archive;
}

QString CsgContentKey(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  QCryptographicHash hash(QCryptographicHash::Sha1);
  // Feeds the file to the hash from the open device; a read error gives an empty key, not the
  // digest of a truncated file.
  if (!hash.addData(&file)) return QString();
  return QString::fromLatin1(hash.result().toHex());
}

std::int32_t CsgPointXreferencesAt(CdnDatabase& database, std::int32_t kind, const QString& url, const QString& key,
                                   bool notify, QString* previous) {
  std::int32_t first = -1;
  if (previous) previous->clear();
  for (auto it = database.GetXreferenceIterator(); !it.IsDone(); it.Next()) {
    CdnXreference* xref = it.Current();
    if (!xref || xref->GetKind() != kind) continue;
    if (first == -1) {
      first = xref->GetId();
      // Must be read before SetRefProject below overwrites it. With matches of ids 7 and 9, both
      // are repointed, but the old key and the returned id come from 7.
      if (previous) *previous = xref->GetRefProject().ToQString();
    }
    xref->SetUrl(CdnString(url));
    xref->SetRefProject(CdnString(key));
  }
  if (first != -1) return first;
  auto* xref = new CdnXreference(kind);
  xref->SetUrl(CdnString(url));
  xref->SetRefProject(CdnString(key));
  return database.AddXreference(xref, notify);
}

bool CsgIsContentKey(const QString& name) {
  // SHA-1 gives 20 bytes, two digits each. Upper-case digits fail below because toHex writes lower
  // case.
  if (name.size() != 40) return false;
  for (const QChar c : name)
    if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
      return false;
  return true;
}

}  // namespace scenegraph
}  // namespace zp
