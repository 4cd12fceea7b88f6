/*
 * Reads an OBJ file and its MTL library into flat arrays and material groups, and writes them back
 * as files. Loading goes over the OBJ twice: the first pass counts elements, creates groups and
 * loads the materials, the second fills arrays of exactly the counted size. The group pointers and
 * counts built in the first pass are the cursors and limits of the second, so both must treat
 * lines alike. Saving copies the source file when nothing changed, and otherwise writes a new file
 * that replaces its destination on commit. Texture, library and material names in written files
 * come from shared naming helpers, so that references between the files agree.
 */
#include "scenegraph/meshes/CsgObjModel.h"

#include "framework/CdnCacheManager.h"
#include "framework/CdnFileCopy.h"
#include "framework/CdnPath.h"
#include "framework/CdnReplacedFile.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/files/writers/CdnJPGSaver.h"
#include "imaging/model/CdnImageT.h"
#include "scenegraph/meshes/CsgModelFileText.h"
#include "scenegraph/nodes/CdnMatrix44.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string_view>

namespace zp {
inline namespace scenegraph {

namespace {

// Flushes after each line so that progress shows at once during a long load or save.
void ObjSay(const std::string& line) { std::cout << line << "\n" << std::flush; }

CdnString ObjCdnPath(const std::string& path) { return CdnFromFsPath(path); }

// Vertex of a written line: the transform times the column (x, y, z, 1).
void ObjTransformed(const CdnMatrix44* transform, const float* v, double out[3]) {
  // The fourth component of 1 lets the translation part of the matrix act on the point. Without a
  // transform the three floats are just widened to double.
  double c[4] = {v[0], v[1], v[2], 1.0};
  if (transform) transform->TransformColumn(c);
  out[0] = c[0];
  out[1] = c[1];
  out[2] = c[2];
}

// Title and extension of a path, without its folder.
std::string ObjFileNameOf(const std::string& path) {
  // Both separators count, whichever comes last: "a/b\c.png" gives "c.png". A path without a
  // separator is returned whole.
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the trailing separator so that a file name can be appended directly: "out/m.obj" gives
// "out/". A bare file name gives an empty string.
std::string ObjFolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool ObjCopyFile(const std::string& from, const std::string& to) {
  return CopyFileContents(ObjCdnPath(from), ObjCdnPath(to));
}

// Groups are written in three passes: the default group (faces only, no
// "usemtl", so that they read back as the faces before the first "usemtl"),
// the textured groups, the others.
bool ObjGroupInPass(const CsgObjGroup& group, bool textured, int pass) {
  // The default group is settled first, whatever textured says, so each group belongs to exactly
  // one of the passes 0, 1 and 2.
  if (group.IsDefault()) return pass == 0;
  return pass == (textured ? 1 : 2);
}

// A file written in full or not at all: written beside its destination and
// renamed over it only when every write, the flush and the close succeeded;
// otherwise the destination is as it was.
bool ObjFinishFile(CdnReplacedFile& out, std::string& failure) {
  if (out.Commit()) return true;
  failure = out.GetFailure();
  return false;
}

// Opens out for path; false, with the reason in failure, when it cannot.
bool ObjCreateFile(CdnReplacedFile& out, const std::string& path, std::string& failure) {
  // Cleared first, so that a reason left by an earlier save does not outlive a successful one.
  failure.clear();
  if (out.CreateAtPath(path)) return true;
  failure = out.GetFailure();
  return false;
}

}  // namespace

bool IsSafeRelativeModelName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  std::size_t start = 0;
  // Walks the components between separators. With no separator left, end becomes the length and
  // start moves one past it, which ends the loop. Components are compared whole: "a/../b" is
  // refused at its second component, while "a..b" passes.
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

// ---- CsgObjMaterial

CsgObjMaterial::CsgObjMaterial() = default;

// An image handed out through TakeImage is left alone here; it belongs to the taker.
CsgObjMaterial::~CsgObjMaterial() {
  if (ownsImage) delete textureImage;
}

// The default member values are set before the assignment runs, so it finds ownsImage false and
// deletes nothing.
CsgObjMaterial::CsgObjMaterial(CsgObjMaterial&& o) noexcept { *this = std::move(o); }

// Frees the image owned so far, then takes over the other's image together with its ownership
// flag.
CsgObjMaterial& CsgObjMaterial::operator=(CsgObjMaterial&& o) noexcept {
  if (this == &o) return *this;
  if (ownsImage) delete textureImage;
  hasName = o.hasName;
  name = std::move(o.name);
  std::memcpy(diffuse, o.diffuse, sizeof diffuse);
  std::memcpy(ambient, o.ambient, sizeof ambient);
  std::memcpy(specular, o.specular, sizeof specular);
  std::memcpy(emission, o.emission, sizeof emission);
  shininess = o.shininess;
  texturePath = std::move(o.texturePath);
  textureImage = o.textureImage;
  ownsImage = o.ownsImage;
  loadedTextureSize = o.loadedTextureSize;
  // The source has to let go of the image, or both destructors would delete it.
  o.textureImage = nullptr;
  o.ownsImage = false;
  return *this;
}

// The pointer stays in textureImage after the call, so it must not be used once the new owner has
// deleted the image. Until loadTex brings in another image, a second call returns the same
// pointer.
CdnImage* CsgObjMaterial::TakeImage() {
  ownsImage = false;
  return textureImage;
}

bool CsgObjMaterial::loadTex(int maxSize) {
  if (texturePath.empty()) return false;
  ObjSay("loading " + texturePath);
  CpdnLoaderList loaders;
  // Readers that cannot tell the size from the header (PNG) still decode;
  // room is made only for a known size.
  int bytes = 0;
  if (loaders.GetByteSize(ObjCdnPath(texturePath), bytes) && bytes > 0) GetCacheManager().MakeRoom(bytes);
  CdnImage* image = loaders.Load(ObjCdnPath(texturePath));
  // Any pixel kind other than PixelColor is treated like a missing image. The previous
  // textureImage is still untouched here, so a failed load keeps it.
  if (!image || image->GetPixelKind() != PixelColor) {
    if (image) ObjSay("loadTex: not an 8-bit RGB image, kind " + std::to_string(image->GetPixelKind()));
    delete image;
    ObjSay("loadTex: image not found " + texturePath);
    return false;
  }
  // The old image goes only now that its replacement has been decoded, and only if this material
  // still owns it.
  if (ownsImage) delete textureImage;
  textureImage = image;
  ownsImage = true;
  // Brings the longer side to exactly maxSize and scales the other in proportion: 1024 x 512 with
  // maxSize 256 gives 256 x 512*256/1024 = 128. An image smaller than maxSize is enlarged the same
  // way. The lower bound of 1 keeps a very thin image from losing a whole dimension to integer
  // division.
  if (maxSize != 0) {
    const std::uint32_t w = image->GetWidth(), h = image->GetHeight(), m = maxSize;
    std::uint32_t nw, nh;
    if (w > h) {
      nw = m;
      nh = std::max<std::uint32_t>(1, h * m / w);
    } else {
      nw = std::max<std::uint32_t>(1, w * m / h);
      nh = m;
    }
    if (nw != w || nh != h) {
      ObjSay("loadTex: image rescale to " + std::to_string(nw) + " " + std::to_string(nh));
      CdnImage* scaled = image->Resample(0, 0, w, h, int(nw), int(nh), 0, nullptr);
      delete image;
      textureImage = scaled;
    }
    loadedTextureSize = maxSize;
  }
  return true;
}

// Works from the file at texturePath, not from textureImage, so the texture need not be loaded and
// an earlier rescale by loadTex does not affect the result.
bool CsgObjMaterial::saveTex(const std::string& path, int size) {
  ObjSay("saving " + texturePath);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::path(texturePath), ec)) {
    ObjSay("saveTex: image not found " + texturePath);
    return false;
  }
  // A plain copy keeps the file's bytes and format. Any other size goes through decoding and comes
  // out as JPEG, whatever extension path has.
  if (size == 0) {
    if (ObjCopyFile(texturePath, path)) return true;
    ObjSay("saveTex : error while copying texture");
    return false;
  }
  CpdnLoaderList loaders;
  std::unique_ptr<CdnImage> image(loaders.Load(ObjCdnPath(texturePath)));
  if (!image || image->GetPixelKind() != PixelColor) return false;
  // Computed in 64 bits, so that side times size cannot overflow. For 1000 x 400 and size 256, nw
  // is 256 and nh is 400*256/1000 = 102; for 4000 x 2 and size 512 the division gives 0 and the
  // height becomes 1.
  const std::int64_t w = image->GetWidth(), h = image->GetHeight();
  // A strip thinner than the ratio keeps one pixel across.
  const std::int64_t nw = w >= h ? size : std::max<std::int64_t>(1, w * size / h);
  const std::int64_t nh = w >= h ? std::max<std::int64_t>(1, h * size / w) : size;
  std::unique_ptr<CdnImage> scaled(image->Resample(0, 0, double(w), double(h), int(nw), int(nh), 0, nullptr));
  // Frees the full-size pixels before the encoder starts.
  image.reset();
  CdnJPGSaver saver;
  saver.SetQuality(85);
  return scaled && saver.Save(scaled.get(), ObjCdnPath(path));
}

// ---- CsgObjModel

CsgObjModel::CsgObjModel() = default;
CsgObjModel::~CsgObjModel() = default;

// Groups are held through unique_ptr, so the returned pointer stays valid while more groups are
// added. The loader relies on this for its current group. A name that comes up again later in the
// file continues the same group.
CsgObjGroup* CsgObjModel::FindOrAddGroup(const std::string& name) {
  for (auto& g : groups)
    if (g->name == name) return g.get();
  auto group = std::make_unique<CsgObjGroup>();
  group->name = name;
  groups.push_front(std::move(group));
  return groups.front().get();
}

CsgObjGroup* CsgObjModel::FindOrAddDefaultGroup() {
  for (auto& g : groups)
    if (g->IsDefault()) return g.get();
  CsgObjGroup* group = FindOrAddGroup(std::string());
  // A new group starts with material index 0, which would be the first material; the default group
  // must have none.
  group->materialIndex = CsgObjGroup::kNoMaterial;
  return group;
}

// Also usable after a count-only load, because the first pass has already put the counts into the
// groups.
int CsgObjModel::GetTotalTriangleCount() const {
  int total = 0;
  for (const auto& g : groups)
    total += g->triangleCount;
  return total;
}

bool CsgObjModel::loadObj(const std::string& path, bool countOnlyRequested) {
  // Set before the file is opened, so it names the requested file even when the load fails.
  objSourcePath = path;
  m_loadFailure.clear();
  std::int64_t lineNumber = 0;
  // The first fault found, with the line it is on.
  const auto fault = [&](const char* what) {
    if (m_loadFailure.empty()) m_loadFailure = path + ": line " + std::to_string(lineNumber) + ": " + what;
    return true;
  };
  CsgModelLineReader reader;
  if (!reader.Open(path)) {
    m_loadFailure = path + ": the file cannot be read";
    return false;
  }
  // sscanf follows the thread's locale. Under one with a decimal comma, "0.5" would be read as 0
  // and the rest left over.
  CsgCLocaleScope cLocale;
  ObjSay("Loading " + path);
  ObjSay("Plz wait ");
  skippedFaces = 0;
  // The first pass counts into the groups; a read that fails there gives the
  // groups back the counts that match their arrays.
  std::vector<std::pair<CsgObjGroup*, std::int32_t>> heldCounts;
  // The counts restart at zero because the first pass adds to them. Groups from an earlier load
  // stay in the list, so their old counts are remembered for a failed pass.
  for (auto& g : groups) {
    heldCounts.emplace_back(g.get(), g->triangleCount);
    g->triangleCount = 0;
  }
  // Everything is zeroed first, because a group created during the failed pass has no held count
  // and its triangle array is empty.
  const auto restoreCounts = [&] {
    for (auto& g : groups)
      g->triangleCount = 0;
    for (const auto& [group, count] : heldCounts)
      group->triangleCount = count;
  };

  // First pass: counts, groups, material library.
  std::int64_t lines = 0, nv = 0, nn = 0, nt = 0;
  CsgObjGroup* current = nullptr;
  bool failed = false;
  std::vector<CsgObjFaceCorner> corners;
  while (!failed && reader.Next()) {
    lineNumber = ++lines;
    const char* line = reader.Line();
    switch (line[0]) {
      case 'f':
        if (!ParseObjFace(line, corners)) {
          failed = fault("a face that cannot be read");
        } else {
          if (!current) current = FindOrAddDefaultGroup();
          // A face of n corners becomes n - 2 triangles: a quad adds 2, a pentagon 3. The second
          // pass must split faces the same way to fit the arrays sized from this count.
          current->triangleCount += int(corners.size()) - 2;
        }
        break;
      case 'm': {
        std::string name;
        if (!ParseObjKeywordWord(line, "mtllib", name)) {
          failed = fault("a material library line that cannot be read");
          break;
        }
        // Recorded even when the name is then ignored or the library cannot be loaded, as the
        // savers use this flag to decide about the "mtllib" line. The result of loadMat does not
        // affect the result of this load.
        hasMaterialLibrary = true;
        materialLibraryName = name;
        if (IsSafeRelativeModelName(name))
          loadMat(folder + name);
        else
          ObjSay("loadObj: material library outside the model's folder ignored: " + name);
        break;
      }
      case 'u': {
        std::string name;
        if (!ParseObjKeywordWord(line, "usemtl", name)) {
          failed = fault("a material line that cannot be read");
          break;
        }
        // From here on faces go to this group, until the next "usemtl" line.
        current = FindOrAddGroup(name);
        break;
      }
      case 'v':
        if (line[1] == ' ' || line[1] == '\t')
          ++nv;
        else if (line[1] == 'n')
          ++nn;
        else if (line[1] == 't')
          ++nt;
        break;
      default: break;
    }
  }
  reader.Close();
  if (failed) {
    restoreCounts();
    return false;
  }
  // Checked before any array is sized, and before the 64-bit counts are narrowed to the 32-bit
  // members.
  if (nv > kObjMaxElements || nn > kObjMaxElements || nt > kObjMaxElements) {
    ObjSay("loadObj: too many vertices");
    m_loadFailure = path + ": too many vertices";
    restoreCounts();
    return false;
  }
  // Only the counts are stored; the vertex and triangle arrays are not resized to match them. The
  // OBJ writers therefore refuse to run while countOnly is set.
  if (countOnlyRequested) {
    vertexCount = std::int32_t(nv);
    normalCount = std::int32_t(nn);
    texCoordCount = std::int32_t(nt);
    countOnly = 1;
    return true;
  }
  countOnly = 0;

  vertices.assign(std::size_t(nv) * 3, 0.0f);
  normals.assign(std::size_t(nn) * 3, 0.0f);
  texCoords.assign(std::size_t(nt) * 2, 0.0f);
  // The member counts restart at zero and serve as write positions in the second pass, while nv,
  // nn and nt keep the array sizes. The same goes for each group's triangleCount below.
  vertexCount = normalCount = texCoordCount = 0;
  std::int64_t total = 0;
  for (auto& g : groups) {
    total += g->triangleCount;
    g->triangles.assign(std::size_t(g->triangleCount) * 3, 0);
    g->triangleCount = 0;
    g->selection.clear();
    if (g->IsDefault()) continue;
    // Materials are matched by name here, after the whole first pass, so the "mtllib" line may
    // stand anywhere in the file. With duplicate material names the first one wins.
    for (int i = 0; i < materialCount; ++i)
      if (materials[i].hasName && materials[i].name == g->name) {
        g->materialIndex = i;
        break;
      }
  }
  ObjSay("nTriangles: " + std::to_string(total));
  ObjSay("nLinesTotal: " + std::to_string(lines));

  // Second pass: the values.
  if (!reader.Open(path)) {
    m_loadFailure = path + ": the file cannot be read";
    return false;
  }
  // The grouping starts afresh, so that faces before the first "usemtl" reach the default group
  // again as they did when counted.
  current = nullptr;
  lineNumber = 0;
  while (!failed && reader.Next()) {
    ++lineNumber;
    const char* line = reader.Line();
    switch (line[0]) {
      case 'f': {
        if (!ParseObjFace(line, corners)) {
          failed = fault("a face that cannot be read");
          break;
        }
        if (!current) current = FindOrAddDefaultGroup();
        bool inRange = true;
        // The limit is the number of vertices in the whole file, not those read so far, so a face
        // may name a vertex defined further down.
        for (const CsgObjFaceCorner& c : corners)
          inRange = inRange && c.vertex >= 1 && c.vertex <= nv;
        // The first pass sized the group for this face; a file changed in
        // between cannot overrun it.
        const std::size_t need = (std::size_t(current->triangleCount) + corners.size() - 2) * 3;
        // The whole face is dropped if one corner is out of range. A missing vertex is reported in
        // the load failure text, but failed stays false: the load goes on and can still return
        // true.
        if (!inRange || need > current->triangles.size()) {
          if (!inRange) fault("a face names a vertex that does not exist");
          ++skippedFaces;
          break;
        }
        // Fans the face around its first corner and turns 1-based indices into 0-based ones.
        // Corners 7 8 9 10 give the triangles 6 7 8 and 6 8 9.
        for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
          std::int32_t* t = &current->triangles[std::size_t(current->triangleCount) * 3];
          t[0] = std::int32_t(corners[0].vertex - 1);
          t[1] = std::int32_t(corners[k].vertex - 1);
          t[2] = std::int32_t(corners[k + 1].vertex - 1);
          ++current->triangleCount;
        }
        break;
      }
      case 'u': {
        std::string name;
        if (!ParseObjKeywordWord(line, "usemtl", name))
          failed = fault("a material line that cannot be read");
        else
          current = FindOrAddGroup(name);
        break;
      }
      case 'v': {
        if (line[1] == ' ' || line[1] == '\t') {
          // Null once the counted vertices are all filled, so a file that grew between the passes
          // cannot write past the array. The line is still parsed, so a malformed one still fails.
          float* v = vertexCount < nv ? &vertices[std::size_t(vertexCount) * 3] : nullptr;
          float x, y, z;
          // "%f" skips leading white space, so tabs and repeated spaces are accepted. Values after
          // the third are ignored.
          if (std::sscanf(line, "v%f%f%f", &x, &y, &z) != 3)
            failed = fault("a vertex that cannot be read");
          else if (v) {
            v[0] = x, v[1] = y, v[2] = z;
            ++vertexCount;
          }
        } else if (line[1] == 'n') {
          float x, y, z;
          if (std::sscanf(line, "vn%f%f%f", &x, &y, &z) != 3)
            failed = fault("a normal that cannot be read");
          else if (normalCount < nn) {
            float* n = &normals[std::size_t(normalCount) * 3];
            n[0] = x, n[1] = y, n[2] = z;
            ++normalCount;
          }
        } else if (line[1] == 't') {
          float u, v;
          if (std::sscanf(line, "vt%f%f", &u, &v) != 2)
            failed = fault("a texture coordinate that cannot be read");
          else if (texCoordCount < nt) {
            float* t = &texCoords[std::size_t(texCoordCount) * 2];
            t[0] = u, t[1] = v;
            ++texCoordCount;
          }
        }
        break;
      }
      default: break;
    }
  }
  reader.Close();
  // Faces were checked against the full count nv, but reading stopped early. If 100 vertices were
  // counted and 60 read, triangles with an index of 60 or more are dropped.
  if (failed) {
    // A face read before the line that failed may name a vertex that comes
    // after it and was never read: it is left out.
    for (auto& g : groups) {
      std::int32_t kept = 0;
      for (std::int32_t t = 0; t < g->triangleCount; ++t) {
        const std::int32_t* c = &g->triangles[std::size_t(t) * 3];
        if (c[0] >= vertexCount || c[1] >= vertexCount || c[2] >= vertexCount) continue;
        // Kept triangles slide down over the dropped ones. kept never passes t, so nothing unread
        // is overwritten, and the order is preserved.
        std::copy(c, c + 3, &g->triangles[std::size_t(kept++) * 3]);
      }
      g->triangleCount = kept;
    }
  }
  if (skippedFaces) ObjSay("loadObj: faces skipped (bad index): " + std::to_string(skippedFaces));
  // Vertex i, normal i and texture coordinate i belong together: an array of
  // another length is cut or padded so that the arrays drawn together match.
  if (texCoordCount != 0 && texCoordCount != vertexCount) {
    ObjSay("loadObj: texture coordinates fitted to the vertex count");
    texCoords.resize(std::size_t(vertexCount) * 2, 0.0f);
    texCoordCount = vertexCount;
  }
  if (normalCount != 0 && normalCount != vertexCount) {
    ObjSay("loadObj: normals fitted to the vertex count");
    normals.resize(std::size_t(vertexCount) * 3, 0.0f);
    normalCount = vertexCount;
  }
  // On a failure in the second pass the geometry read up to the bad line stays in the model; a
  // caller that wants none of it uses ClearGeometry.
  return !failed;
}

// Destroys the groups, so pointers obtained from FindOrAddGroup are invalid afterwards.
void CsgObjModel::ClearGeometry() {
  groups.clear();
  vertices.clear();
  normals.clear();
  texCoords.clear();
  vertexCount = texCoordCount = normalCount = 0;
}

// Reads the file twice: lines starting with 'n' are counted to size the material array, then the
// values are filled in. If the file cannot be opened at first, the previous materials stay. After
// a malformed line, those read so far are kept and the result is false.
bool CsgObjModel::loadMat(const std::string& path) {
  mtlSourcePath = path;
  CsgModelLineReader reader;
  if (!reader.Open(path)) return false;
  CsgCLocaleScope cLocale;
  int count = 0;
  while (reader.Next())
    if (reader.Line()[0] == 'n') ++count;
  reader.Close();
  materials.clear();
  materials.resize(std::size_t(count));
  // Counts up again as materials are met, so after an early stop it covers just those that were
  // started.
  materialCount = 0;
  if (!reader.Open(path)) return false;
  const std::string materialFolder = folder;
  CsgObjMaterial* current = nullptr;
  bool failed = false;
  while (!failed && reader.Next()) {
    const char* line = reader.Line();
    if (line[0] == 'n') {
      std::string keyword, name;
      if (!ParseModelTwoWords(line, keyword, name) || materialCount >= count) {
        failed = true;
        break;
      }
      // The pointer stays valid because the array is not resized during this pass. The test above
      // keeps materialCount within the counted size.
      current = &materials[std::size_t(materialCount++)];
      current->hasName = true;
      current->name = name;
      continue;
    }
    if (!current) continue;  // attributes before the first newmtl
    switch (line[0]) {
      case 'K': {
        float* target = line[1] == 'a'   ? current->ambient
                        : line[1] == 'd' ? current->diffuse
                        : line[1] == 's' ? current->specular
                                         : nullptr;
        // Other lines starting with 'K' are skipped without being parsed.
        if (!target) break;
        float r, g, b;
        if (std::sscanf(line + 2, "%f%f%f", &r, &g, &b) != 3)
          failed = true;
        else
          target[0] = r, target[1] = g, target[2] = b;
        break;
      }
      case 'N': {
        float s;
        // A line of one character ends at index 1, so line + 2 would lie beyond its terminator; it
        // is rejected first.
        if (line[1] == '\0' || std::sscanf(line + 2, "%f", &s) != 1)
          failed = true;
        else
          current->shininess = s;
        break;
      }
      case 'm': {
        std::string keyword, name;
        if (!ParseModelTwoWords(line, keyword, name)) {
          failed = true;
          break;
        }
        if (!IsSafeRelativeModelName(name)) {
          ObjSay("loadMat: texture outside the model's folder ignored: " + name);
          break;
        }
        // A later map line of the same material replaces the path. The image itself is not read
        // here; texturesPending marks that there is something to load.
        current->texturePath = materialFolder + name;
        texturesPending = 1;
        break;
      }
      default: break;
    }
  }
  reader.Close();
  return !failed;
}

const CsgObjMaterial* CsgObjModel::MaterialOf(const CsgObjGroup& group) const {
  // Covers kNoMaterial as well as index 0 in a model without materials. The returned pointer is
  // valid until loadMat rebuilds the array.
  if (group.materialIndex < 0 || group.materialIndex >= materialCount) return nullptr;
  return &materials[std::size_t(group.materialIndex)];
}

// A group without a material keeps its own name: an empty "usemtl" line
// would not read back.
std::string CsgObjModel::UsemtlNameOf(const CsgObjGroup& group) const {
  const CsgObjMaterial* m = MaterialOf(group);
  return m ? m->name : group.name;
}

bool CsgObjModel::HasTexture(const CsgObjGroup& group) const {
  const CsgObjMaterial* m = MaterialOf(group);
  return m && !m->texturePath.empty();
}

// Write errors are not checked here; they come to light when the caller commits the file.
bool CsgObjModel::WriteHeader(std::FILE* file) const {
  if (buildText.empty())
    std::fprintf(file, "# OBJ File Generated by %s \n", generatorName.c_str());
  else
    std::fprintf(file, "# OBJ File Generated by %s (Build %s)\n", generatorName.c_str(), buildText.c_str());
  std::fprintf(file, "#########################################################\n");
  if (hasMaterialLibrary) std::fprintf(file, "mtllib %s\n", WrittenLibraryName().c_str());
  return true;
}

bool CsgObjModel::saveObj(const std::string& path, const CdnMatrix44* transform) {
  if (countOnly) return false;
  // Copying keeps the source as it is, including lines the writer below does not produce, such as
  // normals. A transform rules it out, because the vertices have to be rewritten.
  if (!modified && !objSourcePath.empty() && !transform) {
    if (ObjCopyFile(objSourcePath, path)) return true;
    ObjSay("saveObj : error while copying obj");
    return false;
  }
  CdnReplacedFile out;
  if (!ObjCreateFile(out, path, saveFailure)) return false;
  std::FILE* file = out.Get();
  CsgCLocaleScope cLocale;
  ObjSay("Saving " + path);
  ObjSay("Plz wait ");
  WriteHeader(file);
  // All vertices go out in array order, so model index i is number i + 1 in the file, which is
  // what the face lines use.
  for (int i = 0; i < vertexCount; ++i) {
    double v[3];
    ObjTransformed(transform, &vertices[std::size_t(i) * 3], v);
    std::fprintf(file, "v %.10f %.10f %.10f\n", v[0], v[1], v[2]);
  }
  for (int i = 0; i < texCoordCount; ++i)
    std::fprintf(file, "vt %.10f %.10f 0.0\n", texCoords[std::size_t(i) * 2], texCoords[std::size_t(i) * 2 + 1]);
  for (int pass = 0; pass < 3; ++pass) {
    for (const auto& g : groups) {
      if (!ObjGroupInPass(*g, HasTexture(*g), pass)) continue;
      if (pass != 0) {
        std::fprintf(file, "g %s\n", g->name.c_str());
        std::fprintf(file, "usemtl %s\n", UsemtlNameOf(*g).c_str());
      }
      for (int t = 0; t < g->triangleCount; ++t) {
        const std::int32_t* c = &g->triangles[std::size_t(t) * 3];
        // Vertex i and texture coordinate i belong together, so one number serves for both: index
        // 4 is written as 5/5.
        if (pass == 1)
          std::fprintf(file, "f %d/%d %d/%d %d/%d\n", c[0] + 1, c[0] + 1, c[1] + 1, c[1] + 1, c[2] + 1, c[2] + 1);
        else
          std::fprintf(file, "f %d %d %d\n", c[0] + 1, c[1] + 1, c[2] + 1);
      }
    }
  }
  // objSourcePath changes only after a successful commit, so later unmodified saves do not copy
  // from a file that was never written.
  if (!ObjFinishFile(out, saveFailure)) return false;
  objSourcePath = path;
  return true;
}

// Merges positions but keeps texture coordinates per model vertex, so texture seams survive. Each
// triangle therefore carries two index sets: merged for positions, model for texture coordinates.
// Vertices that no triangle uses are not written.
bool CsgObjModel::saveObjMerged(const std::string& path, const CdnMatrix44* transform, bool writeGroups) {
  if (countOnly) return false;
  // Key on the exact position (bit patterns of the three floats).
  using Key = std::array<std::uint32_t, 3>;
  std::map<Key, std::int32_t> indexOf;
  std::vector<std::int32_t> positionOf;  // new index -> model vertex
  struct MergedTriangle {
    std::int32_t merged[3], model[3];
  };
  std::vector<std::vector<MergedTriangle>> perGroup;
  for (const auto& g : groups) {
    perGroup.emplace_back();
    for (int t = 0; t < g->triangleCount; ++t) {
      MergedTriangle m{};
      for (int k = 0; k < 3; ++k) {
        const std::int32_t vi = g->triangles[std::size_t(t) * 3 + k];
        Key key;
        // Comparing bits gives the map a strict order for any float, NaN included. It also keeps
        // 0.0 and -0.0 apart.
        std::memcpy(key.data(), &vertices[std::size_t(vi) * 3], sizeof key);
        // The next free number is used only if the key is new. If model vertices 3 and 8 share a
        // position and 3 comes first, both get the number of 3, and positionOf keeps 3.
        auto [it, added] = indexOf.emplace(key, std::int32_t(positionOf.size()));
        if (added) positionOf.push_back(vi);
        m.merged[k] = it->second;
        m.model[k] = vi;
      }
      perGroup.back().push_back(m);
    }
  }
  CdnReplacedFile out;
  if (!ObjCreateFile(out, path, saveFailure)) return false;
  std::FILE* file = out.Get();
  CsgCLocaleScope cLocale;
  ObjSay("Saving " + path);
  ObjSay("Plz wait ");
  WriteHeader(file);
  for (std::int32_t vi : positionOf) {
    double v[3];
    ObjTransformed(transform, &vertices[std::size_t(vi) * 3], v);
    std::fprintf(file, "v %.10f %.10f %.10f\n", v[0], v[1], v[2]);
  }
  for (int i = 0; i < texCoordCount; ++i)
    std::fprintf(file, "vt %.10f %.10f 0\n", texCoords[std::size_t(i) * 2], texCoords[std::size_t(i) * 2 + 1]);
  for (int pass = 0; pass < 3; ++pass) {
    std::size_t gi = 0;
    for (const auto& g : groups) {
      // perGroup was filled in the order of groups, so gi must advance even for a group this pass
      // skips; hence the increment before the test.
      const std::vector<MergedTriangle>& tris = perGroup[gi++];
      if (!ObjGroupInPass(*g, HasTexture(*g), pass)) continue;
      if (pass != 0) {
        const std::string materialName = UsemtlNameOf(*g);
        std::fprintf(file, "usemtl %s\n", materialName.c_str());
        if (writeGroups) std::fprintf(file, "g %s\n", materialName.c_str());
      }
      for (const MergedTriangle& t : tris) {
        if (pass == 1)
          std::fprintf(file, "f %d/%d %d/%d %d/%d\n", t.merged[0] + 1, t.model[0] + 1, t.merged[1] + 1, t.model[1] + 1,
                       t.merged[2] + 1, t.model[2] + 1);
        else
          std::fprintf(file, "f %d %d %d\n", t.merged[0] + 1, t.merged[1] + 1, t.merged[2] + 1);
      }
    }
  }
  return ObjFinishFile(out, saveFailure);
}

bool CsgObjModel::saveMat(const std::string& path, bool saveTextures, bool writeMtl, int textureSize) {
  const std::string targetFolder = ObjFolderOf(path);
  // The same list names the textures in the written MTL and the image files saved below, so the
  // two agree.
  const std::vector<std::string> textureNames = WrittenTextureNames();
  bool ok = true;
  if (writeMtl) {
    std::error_code ec;
    // The source is checked for existence first: if it has disappeared, the MTL is written from
    // memory instead.
    if (!modified && !mtlSourcePath.empty() && std::filesystem::is_regular_file(mtlSourcePath, ec)) {
      if (!ObjCopyFile(mtlSourcePath, path)) {
        ObjSay("saveMat: error while copying material");
        ok = false;
      }
    } else {
      ObjSay("save mat: " + path);
      CdnReplacedFile out;
      if (!ObjCreateFile(out, path, saveFailure)) return false;
      std::FILE* file = out.Get();
      CsgCLocaleScope cLocale;
      for (int i = 0; i < materialCount; ++i) {
        const CsgObjMaterial& m = materials[std::size_t(i)];
        std::fprintf(file, "newmtl %s\n", m.name.c_str());
        std::fprintf(file, "Ka %f %f %f\n", m.ambient[0], m.ambient[1], m.ambient[2]);
        std::fprintf(file, "Kd %f %f %f\n", m.diffuse[0], m.diffuse[1], m.diffuse[2]);
        std::fprintf(file, "Ks %f %f %f\n", m.specular[0], m.specular[1], m.specular[2]);
        std::fprintf(file, "d 1\n");
        std::fprintf(file, "Ns %f\n", m.shininess);
        std::fprintf(file, "illum 1\n");
        if (!m.texturePath.empty()) std::fprintf(file, "map_Kd %s\n", textureNames[std::size_t(i)].c_str());
      }
      if (!ObjFinishFile(out, saveFailure)) return false;
      mtlSourcePath = path;
    }
  }
  // A failed MTL copy does not stop the textures from being saved, but it still shows in the
  // result. A failed write of a new MTL has already returned.
  if (!saveTextures) return ok;
  for (int i = 0; i < materialCount; ++i) {
    CsgObjMaterial& m = materials[std::size_t(i)];
    if (m.texturePath.empty()) continue;
    // The target name has no folder of its own: it stays in the target folder.
    if (!m.saveTex(targetFolder + textureNames[std::size_t(i)], textureSize)) ok = false;
  }
  return ok;
}

// Two rounds: first each texture claims its plain prefixed name, then the ones that lost get a
// number. With an empty prefix, "a/wood.jpg" and "b/wood.jpg" become "wood.jpg" and "wood_2.jpg".
// The names depend only on the material order and paths, so repeated calls give the same list.
std::vector<std::string> CsgObjModel::WrittenTextureNames() const {
  std::vector<std::string> names(std::size_t(std::max(materialCount, 0)));
  std::map<std::string, std::string> sourceOf;  // written name -> texture path
  const auto take = [&](const std::string& name, const std::string& source) {
    // emplace leaves an existing entry as it is. A name is granted if it is new or already stands
    // for the same source, so materials sharing a texture share one written file.
    const auto [it, added] = sourceOf.emplace(name, source);
    return added || it->second == source;
  };
  // Names as they come first, so that a texture keeps its own name when it can.
  for (int i = 0; i < materialCount; ++i) {
    const std::string& source = materials[std::size_t(i)].texturePath;
    if (source.empty()) continue;
    const std::string name = PrefixedName(ObjFileNameOf(source));
    if (take(name, source)) names[std::size_t(i)] = name;
  }
  for (int i = 0; i < materialCount; ++i) {
    const std::string& source = materials[std::size_t(i)].texturePath;
    if (source.empty() || !names[std::size_t(i)].empty()) continue;
    // Another file took the name: "title_N.ext" with the first free N.
    const std::string name = PrefixedName(ObjFileNameOf(source));
    const std::size_t dot = name.find_last_of('.');
    const std::string title = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    std::string unique;
    // unique is empty on the first check, so a candidate with n = 2 is built before take is asked.
    // The loop ends at the first name granted.
    for (int n = 2; unique.empty() || !take(unique, source); ++n)
      unique = title + "_" + std::to_string(n) + extension;
    names[std::size_t(i)] = unique;
  }
  return names;
}

std::string CsgObjModel::PrefixedName(const std::string& name) const {
  // An empty prefix matches every name, so names then stay unchanged.
  return name.compare(0, namePrefix.size(), namePrefix) == 0 ? name : namePrefix + name;
}

std::string CsgObjModel::WrittenLibraryName() const { return PrefixedName(ObjFileNameOf(materialLibraryName)); }

bool CsgObjModel::saveObjAndMat(const std::string& path, const CdnMatrix44* transform) {
  if (countOnly) return false;
  // A copied OBJ names the library as its source did; a written one names
  // it beside itself.
  const bool copiesObj = !modified && !objSourcePath.empty() && !transform;
  const std::string library = copiesObj ? materialLibraryName : WrittenLibraryName();
  const bool objOk = saveObj(path, transform);
  bool matOk = true;
  // The materials are saved even if the OBJ failed, and the result combines both. The size
  // argument 0 makes saveTex copy the texture files unscaled.
  if (hasMaterialLibrary)
    matOk = saveMat(CdnFsPath(JoinPath(ObjCdnPath(ObjFolderOf(path)), ObjCdnPath(library))), true, true, 0);
  modified = 0;
  return objOk && matOk;
}

}  // namespace scenegraph
}  // namespace zp
