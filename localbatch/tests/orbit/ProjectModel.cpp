/*
 * Finds a project's first compact mesh, follows its cross-reference to a package on disk, unpacks
 * that and loads the OBJ file inside. Each step needs the one before, and the first failure sets
 * error and returns what was gathered so far. The model is non-null exactly when error is empty.
 */
#include "localbatch/tests/orbit/ProjectModel.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnXreference.h"
#include "framework/CdnPackFile.h"
#include "framework/CdnPath.h"
#include "localbatch/CvbProjectSession.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/meshes/CsgMesh.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

using namespace zp;

namespace localbatch_test {

ProjectModel ReadProjectModel(const QString& project) {
  ProjectModel read;
  CvbProjectSession session;
  CdnDatabase* database = session.Kernel().Load(CdnString(project)) ? session.Database() : nullptr;
  if (!database) {
    read.error = QStringLiteral("the project %1 cannot be read").arg(project);
    return read;
  }
  // All compact meshes are counted, but only the first one met is read.
  CsgCompactMesh* mesh = nullptr;
  for (auto it = database->GetEntityIterator(); !it.IsDone(); it.Next()) {
    if (auto* compact = dynamic_cast<CsgCompactMesh*>(it.Current())) {
      ++read.compactMeshes;
      if (!mesh) mesh = compact;
    }
    if (dynamic_cast<CsgMesh*>(it.Current())) ++read.editableMeshes;
  }
  if (!mesh) {
    read.error = QStringLiteral("the project has no compact mesh");
    return read;
  }
  read.meshName = mesh->GetName().ToQString();
  read.quality = mesh->GetQuality();
  CdnXreference* xref = database->GetXreference(mesh->GetXrefId());
  if (!xref || xref->GetKind() != 4) {
    read.error = QStringLiteral("the compact mesh names no mesh package");
    return read;
  }
  // For /a/Scene.v2.ext and the reference key this gives /a/Scene.v2/key: only the last suffix is
  // dropped.
  const QFileInfo document(project);
  read.packagePath = document.absoluteDir().filePath(document.completeBaseName() + QLatin1Char('/') +
                                                     xref->GetRefProject().ToQString());
  // Owned by the result, because QTemporaryDir deletes its files when destroyed and the model's
  // folder points there.
  read.folder = std::make_unique<QTemporaryDir>();
  CdnPackFile pack;
  if (!QFileInfo(read.packagePath).isFile() ||
      !pack.Extract(CdnFsPath(CdnString(read.packagePath)), CdnFsPath(CdnString(read.folder->path())), true, true)) {
    read.error = QStringLiteral("the mesh package %1 cannot be unpacked").arg(read.packagePath);
    return read;
  }
  for (const std::string& file : pack.GetFiles())
    read.packedFiles << QFileInfo(QString::fromStdString(file)).fileName();
  // Sorted by name, so the choice among several OBJ files does not depend on directory order.
  const QStringList objs = QDir(read.folder->path()).entryList({QStringLiteral("*.obj")}, QDir::Files, QDir::Name);
  read.model = std::make_unique<CsgObjModel>();
  read.model->folder = read.folder->path().toStdString() + "/";
  if (objs.isEmpty() || !read.model->loadObj(QDir(read.folder->path()).filePath(objs.first()).toStdString(), false)) {
    read.error = QStringLiteral("the mesh package holds no readable OBJ file");
    // Dropping the half-read model lets callers test the pointer alone.
    read.model.reset();
  }
  return read;
}

}  // namespace localbatch_test
