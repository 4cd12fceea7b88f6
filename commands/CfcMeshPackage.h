// CfcMeshPackage: the textured mesh of a project as one archive file,
// "out.kpi": the mesh's material library, its "tex*.jpg" images and
// "tex.obj", packed by the framework's pack file. A save packs the edited
// mesh (or carries the existing package over), a load unpacks the fetched
// package into a fresh temporary folder and reads its OBJ file. GUI thread.
#pragma once

#include <QtCore/QString>

#include <functional>

class QObject;

namespace zp {
inline namespace database {
class CdnDatabase;
}  // namespace database
inline namespace scenegraph {
class CsgCompactMesh;
}  // namespace scenegraph
inline namespace commands {

// Writes the mesh into a new packing folder of the temporary folder and
// packs it into "<folder>/out.kpi"; that path, or empty when anything could
// not be written (failure, when given, says why; the packing folder stays
// for inspection either way).
QString WriteMeshPackage(CsgCompactMesh& mesh, QString* failure = nullptr);

// Copies each kind-4 package file (named by its refproject, which must be
// one plain file name) from sourceFolder to destinationFolder, creating the
// destination; true at the first copy that succeeds (a copy onto the same
// file succeeds at once, so two empty folders answer true). False, copying
// nothing, when destinationFolder is another user's link.
bool CarryMeshPackageOver(CdnDatabase& database, const QString& sourceFolder, const QString& destinationFolder);

// Unpacks the package into a new folder of the temporary folder, whose path
// goes to folder; false when the archive cannot be read or holds anything
// but plain files with bare names, *why (when given) then naming the package
// and what is wrong with it.
bool ExtractMeshPackage(const QString& packagePath, QString& folder, QString* why = nullptr);

// The first "*.obj" file of the folder (by name), or empty.
QString FirstObjFile(const QString& folder);

// Whether a fetched mesh file starts with "end" (the project's own OBJ
// file then holds the mesh). False when it cannot be read.
bool IsEndMeshMarker(const QString& path);

// Runs then() once ready() holds, checking at once and then every
// intervalMs on a timer, at most tries times; after the last failed check
// then() runs all the same. The wait ends unrun when context is destroyed.
void RunWhenReady(QObject* context, std::function<bool()> ready, std::function<void()> then, int tries = 100,
                  int intervalMs = 500);

}  // namespace commands
}  // namespace zp
