#include "interchange/formats/obj/KFbxObjReader.h"

#include "interchange/formats/obj/KFbxTextFiles.h"

#include "interchange/animation/KFbxMaterialConverter.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxPatch.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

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
// Dropped faces each get a warning up to this many; one more counts the rest.
constexpr int kObjDroppedFacesTold = 20;
// Surface degrees beyond this are not read (orders stay small integers).
constexpr long long kObjMaxDegree = 64;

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
    mLine = mPhysicalLines + 1;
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

  // The number (from 1) of the physical line the last logical line began on.
  size_t Line() const { return mLine; }

private:
  bool Physical(std::string& line) {
    if (mPos >= mText.size()) return false;
    ++mPhysicalLines;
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
  size_t mPhysicalLines = 0, mLine = 0;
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

// A "surf" statement with the free-form settings in force: curve type
// ("cstype": 1 bmatrix, 2 bezier, 3 bspline, 4 cardinal, 5 taylor), degrees
// ("deg"), control vertices (0-based) and the knots of its "parm" lines.
struct KFbxObjReader::Surface {
  int type = 0;
  bool rational = false;
  int degreeU = 0, degreeV = 0;
  std::vector<int> controls;
  std::vector<double> knotsU, knotsV;
};

namespace {

struct ObjReadState {
  // Free-form settings: "cstype" (1 bmatrix, 2 bezier, 3 bspline, 4
  // cardinal, 5 taylor) and "deg".
  int curveType = 0;
  bool rational = false;
  bool curveTypeSet = false;
  int degreeU = 0, degreeV = 0;
  std::vector<KFbxVector4> vertices;
  std::vector<KFbxVector2> texCoords;
  std::vector<KFbxVector4> normals;
  std::map<std::string, KFbxObjReader::Group, ObjCaseLess> groups;
  std::map<std::string, std::pair<KFbxSurfaceMaterial*, KFbxFileTexture*>, ObjCaseLess> materials;
};

// Parses the tokens of an "f" statement; a reason to drop the face, or empty.
std::string ObjParseFace(const std::string& rest, const ObjReadState& state, KFbxObjReader::Face& face) {
  const std::vector<std::string> tokens = ObjWords(rest);
  if (tokens.size() < 3) return "fewer than three vertices";
  const int vertexCount = int(state.vertices.size());
  const int texCount = int(state.texCoords.size());
  const int normalCount = int(state.normals.size());
  for (const std::string& token : tokens) {
    const char* p = token.data();
    const char* end = p + token.size();
    long long v = 0, vt = 0, vn = 0;
    if (!ObjScanInt(p, end, v) || v == 0) return "bad vertex \"" + token + "\"";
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
  return face.vertices.size() >= 3 ? std::string() : std::string("fewer than three vertices read before it");
}

// The control vertices of a "surf" statement: the four parameter bounds,
// then vertex tokens up to the first that does not parse; vertices outside
// those read so far are left out.
std::vector<int> ObjSurfaceControls(const std::string& rest, const ObjReadState& state) {
  const std::vector<std::string> tokens = ObjWords(rest);
  std::vector<int> controls;
  for (size_t i = 4; i < tokens.size(); ++i) {
    const char* p = tokens[i].data();
    long long v = 0;
    if (!ObjScanInt(p, p + tokens[i].size(), v) || (p < tokens[i].data() + tokens[i].size() && *p != '/')) break;
    const int vertex = KFbxObjReader::ResolveIndex(v, int(state.vertices.size()));
    if (vertex >= 0) controls.push_back(vertex);
  }
  return controls;
}

// Text of a UTF-16 file (by its byte-order mark, or by a zero byte beside
// the first character when it has none) as UTF-8; the text unchanged
// otherwise. A UTF-8 byte-order mark is dropped. Unpaired surrogates
// become U+FFFD.
void ObjDecodeText(std::string& text) {
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text.erase(0, 3);
    return;
  }
  if (text.size() < 2) return;
  const unsigned char a = static_cast<unsigned char>(text[0]), b = static_cast<unsigned char>(text[1]);
  bool big;
  size_t start = 2;
  if (a == 0xFE && b == 0xFF)
    big = true;
  else if (a == 0xFF && b == 0xFE)
    big = false;
  else if ((a == 0) != (b == 0) && (a | b) < 0x80) {
    big = a == 0;
    start = 0;
  } else {
    return;
  }
  auto unit = [&](size_t at) {
    const auto hi = static_cast<unsigned char>(text[at]), lo = static_cast<unsigned char>(text[at + 1]);
    return big ? uint32_t(hi << 8 | lo) : uint32_t(lo << 8 | hi);
  };
  std::string out;
  out.reserve(text.size() / 2);
  for (size_t at = start; at + 1 < text.size(); at += 2) {
    uint32_t c = unit(at);
    if (c >= 0xD800 && c < 0xDC00 && at + 3 < text.size() && unit(at + 2) >= 0xDC00 && unit(at + 2) < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
      at += 2;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | c >> 6);
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | c >> 12);
      out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | c >> 18);
      out += char(0x80 | (c >> 12 & 0x3F));
      out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  text.swap(out);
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
  ObjDecodeText(mText);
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
  int droppedFaces = 0;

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
      const std::string dropped = ObjParseFace(rest, state, face);
      if (!dropped.empty()) {
        if (++droppedFaces <= kObjDroppedFacesTold)
          Warn("Face dropped at line " + std::to_string(lines.Line()) + " (\"" + line + "\"): " + dropped + "\n");
        continue;
      }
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
    } else if (keyword == "cstype") {
      std::vector<std::string> words = ObjWords(rest);
      state.rational = !words.empty() && words[0] == "rat";
      if (state.rational) words.erase(words.begin());
      static const char* const kTypes[] = {"bmatrix", "bezier", "bspline", "cardinal", "taylor"};
      for (int t = 0; t < 5 && !words.empty(); ++t)
        if (words[0] == kTypes[t]) state.curveType = t + 1;
      state.curveTypeSet = true;
    } else if (keyword == "deg") {
      const char* p = rest.data();
      long long u = 0, v = 0;
      if (ObjScanInt(p, p + rest.size(), u)) state.degreeU = int(std::clamp<long long>(u, 0, kObjMaxDegree));
      if (ObjScanInt(p, p + rest.size(), v)) state.degreeV = int(std::clamp<long long>(v, 0, kObjMaxDegree));
    } else if (keyword == "bmat" || keyword == "step") {
      // Basis matrices and steps serve curve types the kit does not build.
    } else if (keyword == "curv" || keyword == "curv2") {
      while (lines.Next(line)) {
        ObjLineCursor::Split(line, keyword, rest);
        if (keyword == "end") break;
      }
    } else if (keyword == "surf") {
      if (!state.curveTypeSet) {
        GetStatus().SetLastErrorWithText(
            eFileCorrupted, ("\"surf\" before any \"cstype\" at line " + std::to_string(lines.Line())).c_str());
        return false;
      }
      const size_t at = lines.Line();
      Surface surface;
      surface.type = state.curveType;
      surface.rational = state.rational;
      surface.degreeU = state.degreeU;
      surface.degreeV = state.degreeV;
      surface.controls = ObjSurfaceControls(rest, state);
      while (lines.Next(line)) {
        ObjLineCursor::Split(line, keyword, rest);
        if (keyword == "end") break;
        if (keyword != "parm") continue;
        const std::string direction = ObjFirstWord(rest);
        std::vector<double>* knots = direction == "u" ? &surface.knotsU : direction == "v" ? &surface.knotsV : nullptr;
        const char* p = rest.data() + direction.size();
        double knot = 0;
        while (knots && ObjScanDouble(p, rest.data() + rest.size(), knot))
          knots->push_back(knot);
      }
      const std::string refused = BuildSurface(scene, surface, state.vertices, groupName, material, texture);
      if (!refused.empty()) Warn("Surface dropped at line " + std::to_string(at) + ": " + refused + "\n");
    } else {
      Warn("Object not supported : " + keyword + "\n");
    }
  }
  if (droppedFaces > kObjDroppedFacesTold)
    Warn(std::to_string(droppedFaces - kObjDroppedFacesTold) + " more faces dropped\n");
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

std::string KFbxObjReader::BuildSurface(KFbxScene* scene, const Surface& surface,
                                        const std::vector<KFbxVector4>& vertices, const std::string& groupName,
                                        KFbxSurfaceMaterial* material, KFbxFileTexture* texture) {
  if (surface.type != 3) return "only B-spline surfaces are read";
  const int orderU = surface.degreeU + 1, orderV = surface.degreeV + 1;
  const long long countU = static_cast<long long>(surface.knotsU.size()) - orderU;
  const long long countV = static_cast<long long>(surface.knotsV.size()) - orderV;
  if (countU < orderU || countV < orderV) return "too few knots for the degrees";
  if (static_cast<long long>(surface.controls.size()) != countU * countV)
    return std::to_string(surface.controls.size()) + " control vertices where the knots need " +
           std::to_string(countU * countV);
  for (int direction = 0; direction < 2; ++direction) {
    const std::vector<double>& knots = direction ? surface.knotsV : surface.knotsU;
    for (size_t i = 1; i < knots.size(); ++i)
      if (!(knots[i] >= knots[i - 1])) return "knots that decrease";
  }
  KFbxNode* node = KFbxNode::Create(scene, mNames.Unique(groupName.c_str()).Text());
  KFbxNurb* nurb = node ? KFbxNurb::Create(scene, "") : nullptr;
  if (!nurb) {
    if (node) node->Delete(true, false);
    return "out of memory";
  }
  nurb->SetOrder(orderU, orderV);
  nurb->InitControlPoints(int(countU), KFbxNurb::eOpen, int(countV), KFbxNurb::eOpen);
  nurb->SetStep(3, 3);
  std::copy(surface.knotsU.begin(), surface.knotsU.end(), nurb->GetUKnotVector());
  std::copy(surface.knotsV.begin(), surface.knotsV.end(), nurb->GetVKnotVector());
  // Vertex k of the statement (u fastest) is control point v + u * countV;
  // a non-rational surface has weight 1 whatever its vertices' w.
  for (size_t k = 0; k < surface.controls.size(); ++k) {
    KFbxVector4 point = vertices[size_t(surface.controls[k])];
    if (!surface.rational) point[3] = 1.0;
    nurb->SetControlPointAt(point, int(k / size_t(countU) + (k % size_t(countU)) * size_t(countV)));
  }
  node->SetNodeAttribute(nurb);
  if (material) node->AddMaterial(material);
  if (texture) {
    const bool swap = true;
    texture->UVSwap.SetValue(&swap, eKFbxBool);
    nurb->AddTexture(texture);
  }
  scene->GetRootNode()->AddChild(node);
  return std::string();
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
