// The mesh package: a compact mesh's textured model as one archive file,
// "out.kpi", holding in this order the model's material library, its texture
// images "tex*.jpg" and its OBJ file "tex.obj", packed by the framework's pack
// file. A project keeps it in its data folder under its content key, named by
// a cross-reference of kind 4 that the compact mesh's CMESH element names.
#pragma once

#include <QtCore/QString>

namespace zp {
inline namespace scenegraph {

class CsgCompactMesh;

// Writes the mesh (in world coordinates, with its material library and its
// textures, all named after "tex") into folder, which must exist, and packs
// the files into "<folder>/out.kpi". Returns that path, or empty when a file
// could not be written or packed; *error (optional) then says which.
QString CsgWriteMeshPackage(CsgCompactMesh& mesh, const QString& folder, QString* error = nullptr);

// The content key of a file: the lower-case hexadecimal SHA-1 digest of its
// bytes; empty when the file cannot be read.
QString CsgContentKey(const QString& path);

}  // namespace scenegraph
}  // namespace zp
