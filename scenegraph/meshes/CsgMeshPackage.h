// The mesh package: a compact mesh's textured model as one archive file,
// "out.kpi", holding in this order the model's material library, its texture
// images "tex*.jpg" and its OBJ file "tex.obj", packed by the framework's pack
// file. A project keeps it in its data folder under its content key, named by
// a cross-reference of kind 4 that the compact mesh's CMESH element names.
#pragma once

#include <QtCore/QString>

#include <cstdint>

namespace zp {
inline namespace database {
class CdnDatabase;
}  // namespace database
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

// Points every cross-reference of the kind at the url and the key (the name
// of its file), adding one (the change published when notify is set) when the
// database has none. Returns the id of the first one; *previous (optional)
// gets the key it named before, empty for a new one.
std::int32_t CsgPointXreferencesAt(CdnDatabase& database, std::int32_t kind, const QString& url, const QString& key,
                                   bool notify, QString* previous = nullptr);

// True when the name is a content key: 40 lower-case hexadecimal digits.
bool CsgIsContentKey(const QString& name);

}  // namespace scenegraph
}  // namespace zp
