// CsgObjModel: the downloaded textured mesh in memory (flat float arrays of
// positions, normals and texture coordinates, triangles grouped by material,
// the MTL materials with their texture images) and its OBJ/MTL reader and
// writers. GL-free; the compact mesh node draws it (CsgCompactMesh).
//
// Dialect: triangles (faces of more corners are fanned from their first
// corner), one texture coordinate and one normal per vertex (a face's
// texture and normal indices are dropped; the vertex index serves all
// three), materials with ambient, diffuse and specular colours, shininess
// and one diffuse map. Numbers are read and written in the C locale. Paths
// are file-system bytes (UTF-8). Progress and diagnostic lines go to the
// standard output.
//
// Outside input: every name is taken as a whole word of the line (no fixed
// buffer); "mtllib" and "map_*" names must stay inside the model's folder
// (no "..", no absolute path) or are ignored; faces with an index of 0, a
// negative one or one past the vertex count are skipped (counted in
// GetSkippedFaceCount); faces before the first "usemtl" go to the default
// group (see CsgObjGroup); MTL lines before the first "newmtl" are skipped;
// texture-coordinate and normal arrays whose count differs from the vertex
// count are cut or padded with zeros to it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct CdnMatrix44;

namespace zp {
inline namespace imaging {
class CdnImage;
}  // namespace imaging
inline namespace scenegraph {

struct CsgObjMaterial {
  CsgObjMaterial();
  ~CsgObjMaterial();
  CsgObjMaterial(const CsgObjMaterial&) = delete;
  CsgObjMaterial& operator=(const CsgObjMaterial&) = delete;
  CsgObjMaterial(CsgObjMaterial&& other) noexcept;
  CsgObjMaterial& operator=(CsgObjMaterial&& other) noexcept;

  // Loads the texture image (8-bit RGB), longer side limited to maxSize
  // (0: as stored). False without a texture path or readable RGB image.
  bool loadTex(int maxSize);
  // Copies the texture file to path (size 0) or writes it scaled so that its
  // longer side is size, as JPEG quality 85. False when nothing was written.
  bool saveTex(const std::string& path, int size);
  // Gives the image away (the material keeps a reference, not ownership).
  CdnImage* TakeImage();

  bool hasName = false;
  std::string name;
  float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
  float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  float specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float emission[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float shininess = 1.0f;
  // Folder plus the name the MTL file gives; empty: no texture.
  std::string texturePath;
  CdnImage* textureImage = nullptr;
  bool ownsImage = false;
  std::int32_t loadedTextureSize = 0;
};

// One "usemtl" name. The default group holds the faces before the first
// "usemtl": its name is empty (no "usemtl" line gives that) and its material
// index is kNoMaterial, so it is drawn and written without texture, in plain
// colour.
struct CsgObjGroup {
  static constexpr std::int32_t kNoMaterial = -1;
  bool IsDefault() const { return name.empty(); }

  std::string name;
  std::int32_t materialIndex = 0;
  std::int32_t triangleCount = 0;
  // 3 zero-based vertex indices per triangle; sized for the counted triangles.
  std::vector<std::int32_t> triangles;
  std::set<std::int32_t> selection;
};

class CsgObjModel {
public:
  CsgObjModel();
  ~CsgObjModel();
  CsgObjModel(const CsgObjModel&) = delete;
  CsgObjModel& operator=(const CsgObjModel&) = delete;

  bool loadObj(const std::string& path, bool countOnly);
  bool loadMat(const std::string& path);
  // The first group of that name (queue order), else a new one at the front.
  CsgObjGroup* FindOrAddGroup(const std::string& name);
  void SetNamePrefix(const std::string& prefix) { namePrefix = prefix; }
  // The name as the writers give it: after the name prefix, unless it starts
  // with the prefix already (a model read back from files this model's
  // writers named), so that writing it again does not grow its names.
  std::string PrefixedName(const std::string& name) const;
  // The material library's name in a written OBJ: its file name, prefixed;
  // the library is written beside the OBJ, as the textures are.
  std::string WrittenLibraryName() const;
  // Per material, the name its texture is written under (empty without a
  // texture): the prefixed file name, made unique among the textures of
  // other files.
  std::vector<std::string> WrittenTextureNames() const;

  // A written vertex is transform x (x, y, z, 1)^T (first three components).
  bool saveObj(const std::string& path, const CdnMatrix44* transform);
  // Coincident positions (the exact float triple) merged into one vertex.
  bool saveObjMerged(const std::string& path, const CdnMatrix44* transform, bool writeGroups);
  // False when the MTL cannot be written or a texture cannot be copied.
  bool saveMat(const std::string& path, bool saveTextures, bool writeMtl, int textureSize);
  bool saveObjAndMat(const std::string& path, const CdnMatrix44* transform);

  int GetTotalTriangleCount() const;
  // Drops the faces and vertex arrays (a model that could not be read
  // whole shows nothing); materials stay.
  void ClearGeometry();
  // Faces the last loadObj skipped (bad index).
  int GetSkippedFaceCount() const { return skippedFaces; }
  // "<path>: line N: <fault>" for the first fault the last loadObj found
  // (a line it could not read, a face naming a missing vertex), or why the
  // file could not be read; empty when it read everything.
  const std::string& GetLoadFailure() const { return m_loadFailure; }
  // "<path>: <reason>" when the last OBJ or MTL file written by a save could
  // not be written (the file of that name is then as it was); empty when
  // it was.
  const std::string& GetSaveFailure() const { return saveFailure; }

  std::uint8_t ready = 1;
  std::vector<CsgObjMaterial> materials;
  std::int32_t materialCount = 0;
  std::deque<std::unique_ptr<CsgObjGroup>> groups;
  std::int32_t vertexCount = 0, texCoordCount = 0, normalCount = 0;
  std::vector<float> vertices, normals, texCoords;
  std::uint8_t texturesPending = 0;
  bool hasMaterialLibrary = false;
  std::string materialLibraryName;
  std::string namePrefix;
  std::string mtlSourcePath;
  std::string objSourcePath;
  std::uint8_t modified = 0;
  std::string buildText;
  std::string generatorName = "Vexholm";
  std::uint8_t countOnly = 0;
  // Ends with a separator; put in front of the library and texture names.
  std::string folder;
  std::string loadPath;

private:
  std::string saveFailure;
  std::string m_loadFailure;
  bool WriteHeader(std::FILE* file) const;
  bool HasTexture(const CsgObjGroup& group) const;
  const CsgObjMaterial* MaterialOf(const CsgObjGroup& group) const;
  // The name a written "usemtl" line gives the group.
  std::string UsemtlNameOf(const CsgObjGroup& group) const;
  // The default group, made (with no material) when there is none.
  CsgObjGroup* FindOrAddDefaultGroup();
  int skippedFaces = 0;
};

// True when a name read from a model file names a file inside the model's
// folder: not empty, not absolute, no drive, no ".." component.
bool IsSafeRelativeModelName(const std::string& name);

}  // namespace scenegraph
}  // namespace zp
