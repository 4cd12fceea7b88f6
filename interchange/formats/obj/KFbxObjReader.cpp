#include "interchange/formats/obj/KFbxObjReader.h"

#include "interchange/formats/obj/KFbxTextFiles.h"

#include "interchange/animation/KFbxMaterialConverter.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/KFbxNode.h"
#include "interchange/scene/KFbxScene.h"
#include "interchange/scene/KFbxSurfaceMaterial.h"
#include "interchange/scene/KFbxTexture.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <strings.h>

namespace {

const char* const kObjReferenceNodeOption = "Import|AdvOptGrp|FileFormat|Obj|ReferenceNode";

bool ObjIsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string ObjTrim(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && ObjIsBlank(text[begin]))
    ++begin;
  while (end > begin && ObjIsBlank(text[end - 1]))
    --end;
  return text.substr(begin, end - begin);
}

// Logical lines of a text: any of LF, CR LF and CR ends a line; a line whose
// trimmed text ends in a backslash runs on into the next.
class ObjLineCursor {
public:
  explicit ObjLineCursor(const std::string& text) : mText(text) {}

  bool Next(std::string& line) {
    if (!Physical(line)) return false;
    line = ObjTrim(line);
    while (!line.empty() && line.back() == '\\') {
      line.back() = ' ';
      std::string more;
      if (!Physical(more)) break;
      line += more;
      while (!line.empty() && ObjIsBlank(line.back()))
        line.pop_back();
    }
    return true;
  }

  // Splits a logical line into its keyword and the trimmed rest.
  static void Split(const std::string& line, std::string& keyword, std::string& rest) {
    size_t end = 0;
    while (end < line.size() && !ObjIsBlank(line[end]))
      ++end;
    keyword = line.substr(0, end);
    rest = ObjTrim(line.substr(end));
  }

private:
  bool Physical(std::string& line) {
    if (mPos >= mText.size()) return false;
    size_t end = mPos;
    while (end < mText.size() && mText[end] != '\n' && mText[end] != '\r')
      ++end;
    line.assign(mText, mPos, end - mPos);
    if (end < mText.size() && mText[end] == '\r' && end + 1 < mText.size() && mText[end + 1] == '\n') ++end;
    mPos = end + 1;
    return true;
  }

  const std::string& mText;
  size_t mPos = 0;
};

// Reads the next number as "%lf" or "%d" would, in the C format (leading
// blanks, an optional "+"); false when none.
template <class T> bool ObjScanNumber(const char*& p, const char* end, T& value) {
  while (p < end && (ObjIsBlank(*p) || *p == '\n' || *p == '\r'))
    ++p;
  const char* start = p;
  if (start < end && *start == '+') ++start;
  const auto [next, error] = std::from_chars(start, end, value);
  if (error != std::errc() || next == start) return false;
  p = next;
  return true;
}

bool ObjScanDouble(const char*& p, const char* end, double& value) { return ObjScanNumber(p, end, value); }
bool ObjScanInt(const char*& p, const char* end, long long& value) { return ObjScanNumber(p, end, value); }

int ObjScanDoubles(const std::string& rest, double* values, int most) {
  const char* p = rest.data();
  const char* end = p + rest.size();
  int n = 0;
  while (n < most && ObjScanDouble(p, end, values[n]))
    ++n;
  return n;
}

std::string ObjFirstWord(const std::string& rest) {
  size_t end = 0;
  while (end < rest.size() && !ObjIsBlank(rest[end]))
    ++end;
  return rest.substr(0, end);
}

std::vector<std::string> ObjWords(const std::string& rest) {
  std::vector<std::string> words;
  std::istringstream in(rest);
  for (std::string word; in >> word;)
    words.push_back(word);
  return words;
}

struct ObjCaseLess {
  bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

double ObjSecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ObjSetColor(KFbxProperty& property, const double* rgb) { property.SetValue(rgb, eKFbxVector); }
void ObjSetNumber(KFbxProperty& property, double value) { property.SetValue(&value, eKFbxNumber); }

}  // namespace

struct KFbxObjReader::Face {
  std::vector<int> vertices, texCoords, normals;
  bool hasNormals = true;
  bool hasTexCoords = true;
  KFbxSurfaceMaterial* material = nullptr;
  KFbxFileTexture* texture = nullptr;
  int smoothing = 0;
};

struct KFbxObjReader::Group {
  std::string name;  // as first written
  std::map<int, std::vector<Face>> bySmoothing;
  bool allNormals = true;
  bool allTexCoords = true;
  bool allTextured = true;
  bool someTextured = false;
  int faceCount = 0;
};

struct KFbxObjReader::Library {
  std::string path;
  std::string text;
};

namespace {

struct ObjReadState {
  std::vector<KFbxVector4> vertices;
  std::vector<KFbxVector2> texCoords;
  std::vector<KFbxVector4> normals;
  std::map<std::string, KFbxObjReader::Group, ObjCaseLess> groups;
  std::map<std::string, std::pair<KFbxSurfaceMaterial*, KFbxFileTexture*>, ObjCaseLess> materials;
};

// Parses the tokens of an "f" statement; false drops the face.
bool ObjParseFace(const std::string& rest, const ObjReadState& state, KFbxObjReader::Face& face) {
  const std::vector<std::string> tokens = ObjWords(rest);
  if (tokens.size() < 3) return false;
  const int vertexCount = int(state.vertices.size());
  const int texCount = int(state.texCoords.size());
  const int normalCount = int(state.normals.size());
  for (const std::string& token : tokens) {
    const char* p = token.data();
    const char* end = p + token.size();
    long long v = 0, vt = 0, vn = 0;
    if (!ObjScanInt(p, end, v) || v == 0) return false;
    if (p < end && *p == '/') {
      ++p;
      if (p < end && *p != '/') ObjScanInt(p, end, vt);
      if (p < end && *p == '/') {
        ++p;
        ObjScanInt(p, end, vn);
      }
    }
    const int vertex = KFbxObjReader::ResolveIndex(v, vertexCount);
    if (vertex < 0) continue;
    const int texCoord = KFbxObjReader::ResolveIndex(vt, texCount);
    const int normal = KFbxObjReader::ResolveIndex(vn, normalCount);
    if (normal < 0) face.hasNormals = false;
    if (texCoord < 0) face.hasTexCoords = false;
    face.vertices.push_back(vertex);
    face.texCoords.push_back(texCoord);
    face.normals.push_back(normal);
  }
  return face.vertices.size() >= 3;
}

}  // namespace

KFbxObjReader::KFbxObjReader(KFbxKitManager* manager, int readerId) : KFbxReader(manager, readerId) {}

KFbxObjReader::~KFbxObjReader() { CloseFile(); }

int KFbxObjReader::ResolveIndex(long long n, int count) {
  if (n < 0 && count >= -n) return int(count + n);
  if (n >= 1 && n <= count) return int(n - 1);
  return -1;
}

bool KFbxObjReader::OpenFileByName(const char* fileName) {
  CloseFile();
  if (!fileName || !KFbxReadRegularFile(fileName, mText)) {
    GetStatus().SetLastError(eFileNotOpened);
    return false;
  }
  mPath = fileName;
  mOpen = true;
  return true;
}

bool KFbxObjReader::CloseFile() {
  mOpen = false;
  mPath.clear();
  mText.clear();
  mText.shrink_to_fit();
  return true;
}

void KFbxObjReader::Warn(const std::string& text) { GetWarningTextObject() += text.c_str(); }

bool KFbxObjReader::ReadDocument(KFbxDocument* document) {
  KFbxScene* scene = SceneToRead(document);
  if (!scene) return false;
  KFbxIOSettings* settings = GetIOSettings();
  mReferenceNode = settings ? settings->GetBoolOption(kObjReferenceNodeOption, true) : true;
  mMaterialsEnabled = false;
  mTextured = false;
  mNames.Clear();
  mPhases = PhaseSeconds();
  const bool read = ReadStatements(scene);
  mLibraries.clear();
  if (read) {
    // Layer textures become textures of the materials' diffuse channels.
    KFbxMaterialConverter converter(scene->GetManager());
    converter.AssignTexturesToMaterials(scene);
  }
  return read;
}

bool KFbxObjReader::ReadStatements(KFbxScene* scene) {
  ObjReadState state;
  std::string groupName = "default";
  KFbxSurfaceMaterial* material = nullptr;
  KFbxFileTexture* texture = nullptr;
  int smoothing = 0;

  const auto started = std::chrono::steady_clock::now();
  ObjLineCursor lines(mText);
  std::string line, keyword, rest;
  while (lines.Next(line)) {
    if (line.empty()) continue;
    ObjLineCursor::Split(line, keyword, rest);
    if (keyword[0] == '#') continue;
    if (keyword == "mtllib") {
      mMaterialsEnabled = true;
      const auto loading = std::chrono::steady_clock::now();
      const bool loaded = LoadMaterialLibraries(rest);
      mPhases.materials += ObjSecondsSince(loading);
      if (!loaded) {
        Warn("Unable to load material library\n");
        mMaterialsEnabled = false;
      }
    } else if (keyword == "usemtl") {
      const std::string name = ObjFirstWord(rest);
      if (name.empty()) continue;
      auto known = state.materials.find(name);
      if (known != state.materials.end()) {
        material = known->second.first;
        texture = known->second.second;
        continue;
      }
      KFbxSurfaceMaterial* found = nullptr;
      KFbxFileTexture* foundTexture = nullptr;
      const auto loading = std::chrono::steady_clock::now();
      const bool loaded = LoadMaterial(scene, name, found, foundTexture);
      mPhases.materials += ObjSecondsSince(loading);
      if (!loaded) {
        Warn("Unable to read material \"" + name + "\" in .mtl file\n");
        mMaterialsEnabled = false;
      } else if (foundTexture) {
        mTextured = true;
      }
      state.materials[name] = {found, foundTexture};
      material = found;
      texture = foundTexture;
    } else if (keyword == "g") {
      groupName = rest.empty() ? std::string("default") : rest;
      const size_t blank = groupName.find(' ');
      if (blank != std::string::npos) groupName[blank] = '_';
    } else if (keyword == "s") {
      const char* p = rest.data();
      long long value = 0;
      if (ObjScanInt(p, p + rest.size(), value))
        smoothing = int(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
      else if (ObjFirstWord(rest) == "off")
        smoothing = 0;
    } else if (keyword == "mg" || keyword == "o") {
      // Merging groups and object names carry nothing the kit keeps.
    } else if (keyword == "v") {
      double xyzw[4] = {0, 0, 0, 1};
      if (ObjScanDoubles(rest, xyzw, 4) < 3) return false;
      state.vertices.emplace_back(xyzw[0], xyzw[1], xyzw[2], xyzw[3]);
    } else if (keyword == "vn") {
      double xyz[3];
      if (ObjScanDoubles(rest, xyz, 3) < 3) return false;
      state.normals.emplace_back(xyz[0], xyz[1], xyz[2], 1.0);
    } else if (keyword == "vt") {
      double uvw[3] = {0, 0, 0};
      if (ObjScanDoubles(rest, uvw, 3) < 1) return false;
      state.texCoords.emplace_back(uvw[0], uvw[1]);
    } else if (keyword == "vp") {
      double uvw[3];
      if (ObjScanDoubles(rest, uvw, 3) < 1) return false;
    } else if (keyword == "f") {
      Face face;
      if (!ObjParseFace(rest, state, face)) continue;
      face.material = material;
      face.texture = texture;
      face.smoothing = smoothing;
      auto [it, added] = state.groups.try_emplace(groupName);
      Group& group = it->second;
      if (added) group.name = groupName;
      group.allNormals = group.allNormals && face.hasNormals;
      group.allTexCoords = group.allTexCoords && face.hasTexCoords;
      group.allTextured = group.allTextured && face.texture;
      group.someTextured = group.someTextured || face.texture;
      ++group.faceCount;
      group.bySmoothing[smoothing].push_back(std::move(face));
    } else if (keyword == "cstype" || keyword == "deg" || keyword == "bmat" || keyword == "step") {
      // Free-form settings only serve surfaces, which are not read yet.
    } else if (keyword == "curv" || keyword == "curv2") {
      while (lines.Next(line)) {
        ObjLineCursor::Split(line, keyword, rest);
        if (keyword == "end") break;
      }
    } else {
      // "surf" included: rational surfaces need the kit's NURBS objects.
      Warn("Object not supported : " + keyword + "\n");
      if (keyword == "surf")
        while (lines.Next(line)) {
          ObjLineCursor::Split(line, keyword, rest);
          if (keyword == "end") break;
        }
    }
  }
  mLibraries.clear();
  // Hand the groups to the node builder.
  mGroups.clear();
  mGroups.reserve(state.groups.size());
  for (auto& entry : state.groups)
    mGroups.push_back(std::move(entry.second));
  mVertices = std::move(state.vertices);
  mTexCoords = std::move(state.texCoords);
  mNormals = std::move(state.normals);
  mPhases.statements = ObjSecondsSince(started) - mPhases.materials;
  const auto building = std::chrono::steady_clock::now();
  const bool built = BuildNodes(scene);
  mPhases.meshes = ObjSecondsSince(building);
  mGroups.clear();
  mVertices.clear();
  mTexCoords.clear();
  mNormals.clear();
  return built;
}

bool KFbxObjReader::LoadMaterialLibraries(const std::string& rest) {
  const std::vector<std::string> names = ObjWords(rest);
  if (names.empty()) return false;
  const KString folder = KFbxGetDirectory(mPath.c_str());
  bool all = true;
  for (const std::string& name : names) {
    auto library = std::make_unique<Library>();
    // The OBJ's folder first, so the result does not depend on the working folder.
    const std::string beside = KFbxGetFullPath(folder.Text(), name.c_str()).Text();
    if (KFbxReadRegularFile(beside, library->text))
      library->path = beside;
    else if (KFbxReadRegularFile(name, library->text))
      library->path = name;
    else {
      all = false;
      continue;
    }
    mLibraries.push_back(std::move(library));
  }
  return all;
}

bool KFbxObjReader::LoadMaterial(KFbxScene* scene, const std::string& name, KFbxSurfaceMaterial*& material,
                                 KFbxFileTexture*& texture) {
  material = nullptr;
  texture = nullptr;
  for (const auto& library : mLibraries) {
    ObjLineCursor lines(library->text);
    std::string line, keyword, rest;
    bool found = false;
    while (lines.Next(line)) {
      ObjLineCursor::Split(line, keyword, rest);
      if (keyword == "newmtl" && ObjFirstWord(rest) == name) {
        found = true;
        break;
      }
    }
    if (!found) continue;

    double ka[3], kd[3], ks[3], ns = 0, transparency = 0;
    bool hasKa = false, hasKd = false, hasKs = false, hasNs = false, hasTransparency = false;
    long long illum = 2;
    std::string map;
    while (lines.Next(line)) {
      if (line.empty()) continue;
      ObjLineCursor::Split(line, keyword, rest);
      if (keyword == "newmtl") break;
      const char* p = rest.data();
      const char* end = p + rest.size();
      if (keyword == "Ka")
        hasKa = ObjScanDoubles(rest, ka, 3) == 3 || hasKa;
      else if (keyword == "Kd")
        hasKd = ObjScanDoubles(rest, kd, 3) == 3 || hasKd;
      else if (keyword == "Ks")
        hasKs = ObjScanDoubles(rest, ks, 3) == 3 || hasKs;
      else if (keyword == "illum")
        ObjScanInt(p, end, illum);
      else if (keyword == "Ns")
        hasNs = ObjScanDouble(p, end, ns) || hasNs;
      else if (keyword == "Tr" || keyword == "d")
        hasTransparency = ObjScanDouble(p, end, transparency) || hasTransparency;
      else if (keyword == "map_Kd")
        map = rest;
    }

    KFbxSurfaceLambert* lambert = nullptr;
    KFbxSurfacePhong* phong = nullptr;
    if (illum < 2)
      lambert = KFbxSurfaceLambert::Create(scene, name.c_str());
    else
      lambert = phong = KFbxSurfacePhong::Create(scene, name.c_str());
    if (!lambert) return false;
    if (hasKa) {
      ObjSetColor(lambert->AmbientColor, ka);
      ObjSetNumber(lambert->AmbientFactor, 1.0);
    }
    if (hasKd) {
      ObjSetColor(lambert->DiffuseColor, kd);
      ObjSetNumber(lambert->DiffuseFactor, 1.0);
    }
    if (phong && hasKs) {
      ObjSetColor(phong->SpecularColor, ks);
      ObjSetNumber(phong->SpecularFactor, 1.0);
    }
    if (phong && hasNs) ObjSetNumber(phong->ShininessExponent, ns);
    if (hasTransparency) {
      const double white[3] = {1, 1, 1};
      ObjSetColor(lambert->TransparentColor, white);
      ObjSetNumber(lambert->TransparencyFactor, 1.0 - transparency);
    }
    material = lambert;
    if (!map.empty()) {
      texture = KFbxFileTexture::Create(scene, name.c_str());
      if (texture) {
        // Resolved against the library's folder; relative to the OBJ's folder,
        // where the translator writes its output.
        const KString libraryFolder = KFbxGetDirectory(KFbxGetAbsolutePath(library->path.c_str()).Text());
        const KString full = KFbxGetFullPath(libraryFolder.Text(), map.c_str());
        texture->SetFileName(full.Text());
        texture->SetRelativeFileName(
            KFbxGetRelativePath(KFbxGetAbsolutePath(mPath.c_str()).Text(), full.Text()).Text());
      }
    }
    return true;
  }
  return false;
}

bool KFbxObjReader::BuildNodes(KFbxScene* scene) {
  KFbxNode* parent = scene->GetRootNode();
  if (!parent) return false;
  if (mReferenceNode) {
    const KString title = KFbxGetFileName(mPath.c_str(), false);
    KString name = title;
    name += "_root";
    KFbxNode* reference = KFbxNode::Create(scene, name.Text());
    if (!reference) return false;
    parent->AddChild(reference);
    parent = reference;
  }
  for (Group& group : mGroups) {
    KFbxNode* node = KFbxNode::Create(scene, mNames.Unique(group.name.c_str()).Text());
    if (!node) return false;
    if (!BuildMesh(scene, group, node)) {
      node->Delete(true, false);
      return false;
    }
    if (mTextured) node->SetShadingMode(5);
    parent->AddChild(node);
  }
  return true;
}

bool KFbxObjReader::BuildMesh(KFbxScene* scene, Group& group, KFbxNode* node) {
  KFbxMesh* mesh = KFbxMesh::Create(scene, "");
  if (!mesh) return false;
  node->SetNodeAttribute(mesh);

  int lowest = INT32_MAX, highest = -1;
  for (const auto& [number, faces] : group.bySmoothing)
    for (const Face& face : faces)
      for (int vertex : face.vertices) {
        lowest = std::min(lowest, vertex);
        highest = std::max(highest, vertex);
      }
  if (highest < 0) return true;
  mesh->InitControlPoints(highest - lowest + 1);
  for (int i = lowest; i <= highest; ++i)
    mesh->SetControlPointAt(mVertices[size_t(i)], i - lowest);
  if (mesh->GetLayerCount() == 0 && mesh->CreateLayer() < 0) return false;
  KFbxLayer* layer = mesh->GetLayer(0);

  bool withMaterials = false;
  if (mMaterialsEnabled)
    for (const auto& [number, faces] : group.bySmoothing)
      for (const Face& face : faces)
        withMaterials = withMaterials || face.material;
  // A new element of layer 0 in the given modes (null: the build fails).
  auto element = [](auto* made, int mapping, int reference) {
    if (made) {
      made->SetMappingMode(mapping);
      made->SetReferenceMode(reference);
    }
    return made;
  };
  KFbxLayerElementMaterial* materials = nullptr;
  if (withMaterials) {
    materials = element(KFbxLayerElementMaterial::Create(mesh, ""), KFbxLayerElement::eByPolygon,
                        KFbxLayerElement::eIndexToDirect);
    if (!materials) return false;
    layer->SetMaterials(materials);
  }
  KFbxLayerElementUV* uvs = nullptr;
  if (!mTexCoords.empty()) {
    uvs = element(KFbxLayerElementUV::Create(mesh, ""), KFbxLayerElement::eByPolygonVertex,
                  KFbxLayerElement::eIndexToDirect);
    if (!uvs) return false;
    uvs->Clear();
    layer->SetUVs(uvs, KFbxLayerElement::eDiffuseTextures);
  }
  KFbxLayerElementTexture* textures = nullptr;
  if (group.someTextured && mMaterialsEnabled) {
    textures = element(KFbxLayerElementTexture::Create(mesh, ""), KFbxLayerElement::eByPolygon,
                       KFbxLayerElement::eIndexToDirect);
    if (!textures) return false;
    layer->SetTextures(KFbxLayerElement::eDiffuseTextures, textures);
    if (!group.allTextured) {
      KFbxTexture* empty = KFbxTexture::Create(scene, "_empty_");
      if (empty) {
        empty->SetDefaultAlpha(0.0);
        mesh->AddTexture(empty);
      }
    }
  }
  KFbxLayerElementSmoothing* smoothing = nullptr;
  if (group.bySmoothing.size() > 1 || group.bySmoothing.begin()->first != 0) {
    smoothing =
        element(KFbxLayerElementSmoothing::Create(mesh, ""), KFbxLayerElement::eByPolygon, KFbxLayerElement::eDirect);
    if (!smoothing) return false;
    layer->SetSmoothing(smoothing);
  }
  KFbxLayerElementNormal* normals = nullptr;
  if (group.allNormals) {
    normals = element(KFbxLayerElementNormal::Create(mesh, ""), KFbxLayerElement::eByPolygonVertex,
                      KFbxLayerElement::eDirect);
    if (!normals) return false;
    layer->SetNormals(normals);
  }

  std::map<KFbxSurfaceMaterial*, int> materialIndex;
  int highestMaterial = 0;
  int polygonVertex = 0;
  for (const auto& [number, faces] : group.bySmoothing) {
    for (const Face& face : faces) {
      int material = -1, texture = -1;
      if (materials) {
        material = 0;
        if (face.material) {
          auto [it, added] = materialIndex.try_emplace(face.material, int(materialIndex.size()));
          if (added) node->AddMaterial(face.material);
          material = it->second;
          highestMaterial = std::max(highestMaterial, material);
        }
      }
      if (textures) texture = face.texture ? std::max(0, mesh->AddTexture(face.texture)) : 0;
      mesh->BeginPolygon(material, texture);
      for (size_t k = 0; k < face.vertices.size(); ++k) {
        if (normals) normals->GetDirectArray().Add(&mNormals[size_t(face.normals[k])], 15);
        int uvIndex = -1;
        if (uvs) {
          const KFbxVector2 uv = face.texCoords[k] >= 0 ? mTexCoords[size_t(face.texCoords[k])] : KFbxVector2(0, 0);
          uvs->GetDirectArray().Add(&uv, 13);
          uvIndex = polygonVertex;
        }
        mesh->AddPolygon(face.vertices[k] - lowest, uvIndex);
        ++polygonVertex;
      }
      mesh->FinishPolygon();
      if (smoothing) {
        const int32_t value = face.smoothing;
        smoothing->GetDirectArray().Add(&value, 10);
      }
    }
  }
  if (materials && highestMaterial == 0) {
    // One material: all polygons share it.
    materials->SetMappingMode(KFbxLayerElement::eAllSame);
    materials->GetIndexArray().SetCount(1);
    const int32_t zero = 0;
    materials->GetIndexArray().SetAt(0, &zero, 10);
  }
  return true;
}

namespace {

KFbxReader* KFbxCreateObjReader(KFbxKitManager* manager, KFbxImporter*, int, int index) {
  return KFbxNew<KFbxObjReader>(manager, index);
}

}  // namespace

void KFbxObjReaderInitialize() { KFbxSetBuiltInReaderCreate(eKFbxBuiltInObjReader, &KFbxCreateObjReader); }
