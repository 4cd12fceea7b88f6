#pragma once
// The triangle mesh MeshToPoints reads from an OBJ file and its MTL library.

#include "converters/CMtlMaterial.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace converters {

/// The faces of one "usemtl" name (the whole rest of the line, surrounding
/// blanks trimmed), in file order. Faces that come before the
/// first "usemtl" line form a group of their own without a name and without
/// a material.
struct CObjGroup {
  std::string name;
  bool named = true;
  /// Index into CObjMesh::materials: the first material of the group's name,
  /// else material 0; -1 when the group has no name or the mesh no material.
  int material = -1;
  /// Three position indices counted from 0 per triangle, each checked
  /// against CObjMesh::positions. A face of more than three corners gives
  /// the fan of triangles around its first corner.
  std::vector<std::array<uint32_t, 3>> triangles;
  /// Per triangle, the texture-coordinate index of each corner counted from
  /// 0: the face's own (checked against CObjMesh::texcoords) or, for a
  /// corner without one, its position index (checked when it is used).
  std::vector<std::array<uint32_t, 3>> texcoordIndices;
};

/// An OBJ mesh read in two passes: the first counts the elements and reads
/// the material library, the second fills the arrays.
///
/// A corner's texture coordinate is the one its face gives; a corner without
/// one takes the coordinate at its position's index, as the client's mesh
/// export writes one per position. The "vn" indices of faces are checked and
/// not kept.
class CObjMesh {
public:
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<float, 3>> normals;
  std::vector<std::array<float, 2>> texcoords;
  std::vector<CObjGroup> groups;
  std::vector<CMtlMaterial> materials;
  std::string folder;           // drive and folder of the OBJ path, with its separator
  std::string materialLibrary;  // the name on the last "mtllib" line
  /// Why the library of the last "mtllib" line (at folder + materialLibrary)
  /// did not open; empty when it opened or none was named.
  std::string materialLibraryFailure;
  /// A last line without a line end that does not have its form (a face or
  /// coordinates cut short) is left out: its text (at most 60 bytes) and
  /// number; empty when the file ends whole.
  std::string cutLastLine;
  size_t cutLastLineNumber = 0;
  /// A last line without a line end that was read (it has its form, but
  /// may be cut from a longer one): its text, at most 60 bytes, and number;
  /// empty when the file ends with a line end or the line was left out.
  std::string unendedLastLine;
  size_t unendedLastLineNumber = 0;
  /// When set, called at most once during Read() with the texture path of
  /// the first named group's material as soon as its "usemtl" line is read,
  /// so that the texture can be decoded while the rest is read (the group
  /// may still take another material from a later "mtllib" line).
  std::function<void(const std::string&)> onFirstTexture;

  /// Reads `path`. The loading messages go to `messages` (may be null).
  /// Returns false, with one line of text in `error` naming the file and, for
  /// a malformed line, its number, when the file cannot be opened or read or
  /// a line does not have its form; the mesh is then left empty.
  bool Read(const std::string& path, std::FILE* messages, std::string& error);

  /// Sum of the groups' triangle counts.
  size_t TriangleCount() const;

  /// Reads an MTL library; a library that does not open gives no material
  /// and, when `failure` is given, the system's reason in it (else it is
  /// cleared). Texture paths are `folder` + the map's name.
  static std::vector<CMtlMaterial> ReadMaterialLibrary(const std::string& path, const std::string& folder,
                                                       std::string* failure = nullptr);

private:
  void Clear();
};

/// Drive and folder of `path` including the last separator ("" without one).
std::string FolderOfPath(const std::string& path);

}  // namespace converters
