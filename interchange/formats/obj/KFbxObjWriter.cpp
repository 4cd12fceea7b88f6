/*
 * Writes a scene as an OBJ text file and, when a mesh has a material or a diffuse texture, an MTL
 * file beside it with the images it names. WriteDocument readies the scene, learns from
 * PreparePass whether materials occur, and then WriteNode walks the tree while WriteMesh writes
 * each mesh. Material blocks are written on demand: the first use of a (material, texture) pair
 * makes MaterialName choose its name, write its block and fetch its image. The running numbers of
 * points, texture coordinates and normals carry over from mesh to mesh, because OBJ faces count
 * from the start of the file. OpenOutput must have succeeded first, since the MTL name and the
 * texture folder come from the path it stores.
 */
#include "interchange/formats/obj/KFbxObjWriter.h"

#include "interchange/animation/KFbxMaterialConverter.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/time/KTime.h"
#include "interchange/formats/obj/KFbxDeformationBake.h"
#include "interchange/formats/obj/KFbxTextFiles.h"
#include "interchange/formats/obj/KFbxWriterPolygons.h"
#include "interchange/formats/obj/KFbxWriterSceneKeeper.h"
#include "interchange/formats/obj/KFbxWriterSurfaceMeshes.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxSceneRenamer.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <unordered_map>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder of the output file as it is written: "." for a bare file name,
// "/" for a file in the root.
std::string ObjOutputFolder(const std::string& path) {
  const std::string folder = KFbxGetDirectory(path.c_str()).Text();
  if (!folder.empty()) return folder;
  return !path.empty() && (path[0] == '/' || path[0] == '\\') ? "/" : ".";
}

const char* const kObjTriangulateOption = "Export|AdvOptGrp|FileFormat|Obj|Triangulate";
const char* const kObjDeformationOption = "Export|AdvOptGrp|FileFormat|Obj|Deformation";

// The direct-array index a layer element gives a control point, polygon
// vertex or polygon; -1 when the element maps otherwise or names nothing.
int ObjElementIndex(KFbxLayerElement* element, int controlPoint, int polygonVertex, int polygon) {
  if (!element || !element->HasArrays()) return -1;
  int k = -1;
  switch (element->GetMappingMode()) {
    case KFbxLayerElement::eByControlPoint: k = controlPoint; break;
    case KFbxLayerElement::eByPolygonVertex: k = polygonVertex; break;
    case KFbxLayerElement::eByPolygon: k = polygon; break;
    case KFbxLayerElement::eAllSame: k = 0; break;
    default: return -1;
  }
  if (k < 0) return -1;
  // An indexed element keeps, at k, the position to use in the direct array: with the indices {2,
  // 0}, polygon 1 of a by-polygon element ends at direct entry 0. The entry is checked against the
  // direct array below, as it may be negative or too large.
  if (element->GetReferenceMode() != KFbxLayerElement::eDirect) {
    KFbxLayerElementArray& indices = element->GetIndexArray();
    if (k >= indices.GetCount()) return -1;
    k = indices.GetIntAt(k);
  }
  return k >= 0 && k < element->GetDirectArray().GetCount() ? k : -1;
}

// The index-array entry i of an indexed element; -1 outside it or for a
// direct element.
int ObjIndexEntry(KFbxLayerElement* element, int i) {
  if (!element || !element->HasArrays() || element->GetReferenceMode() == KFbxLayerElement::eDirect) return -1;
  KFbxLayerElementArray& indices = element->GetIndexArray();
  return i >= 0 && i < indices.GetCount() ? indices.GetIntAt(i) : -1;
}

// Null, or an object that is not a texture, counts as not swapped, so a caller can pass the result
// of a lookup straight in.
bool ObjUVSwap(KFbxObject* texture) {
  if (!texture || !texture->Is(KFbxTexture::ClassId())) return false;
  return static_cast<KFbxTexture*>(texture)->UVSwap.GetBool();
}

// A null name gives an empty string. Only the first blank is replaced: "dark red" becomes
// "dark_red".
std::string ObjReplaceFirstBlank(const char* name) {
  std::string text = name ? name : "";
  const size_t blank = text.find(' ');
  if (blank != std::string::npos) text[blank] = '_';
  return text;
}

// A colour property times its factor (1 without factor); false without colour.
bool ObjColour(KFbxObject* material, const char* colourName, const char* factorName, double rgb[3]) {
  KFbxProperty colour = material->FindProperty(colourName);
  if (!colour.IsValid() || !colour.GetValue(rgb, eKFbxVector)) return false;
  // Stays 1 when the material lacks the factor property. A colour of (0.8, 0.4, 0.2) with the
  // factor 0.5 gives (0.4, 0.2, 0.1).
  double factor = 1.0;
  KFbxProperty factorProperty = material->FindProperty(factorName);
  if (factorProperty.IsValid()) factorProperty.GetValue(&factor, eKFbxNumber);
  for (int c = 0; c < 3; ++c)
    rgb[c] *= factor;
  return true;
}

// Numbers for distinct values (by their bits), counted on from a first
// number: a value seen before keeps its number.
template <size_t N> class ObjSharedValues {
public:
  explicit ObjSharedValues(int64_t first) : mNext(first) {}
  // When added comes back true, the caller must write the value's line at once, so that the lines
  // in the file stand in the order of their numbers. Counting from 5, the values A, B, A get 5, 6,
  // 5, and Next() is then 7.
  int64_t Number(const std::array<double, N>& value, bool& added) {
    // Comparing bits instead of doubles keeps 0.0 and -0.0 apart, and lets a NaN find itself
    // again, which a compare with == would never do.
    Key key;
    for (size_t i = 0; i < N; ++i)
      key[i] = std::bit_cast<uint64_t>(value[i]);
    const auto [it, inserted] = mNumbers.try_emplace(key, mNext);
    added = inserted;
    if (inserted) ++mNext;
    return it->second;
  }
  // The first number not given out; the mesh that follows starts its own table there.
  int64_t Next() const { return mNext; }

private:
  using Key = std::array<uint64_t, N>;
  struct Hash {
    // Doubles such as 0.5 or 2 have their set bits near the top, and a multiplication carries bits
    // upward only. The shift by 31 brings the high bits back down, so that the low bits of the
    // hash differ too.
    size_t operator()(const Key& key) const {
      uint64_t h = 0x9E3779B97F4A7C15ull;
      for (uint64_t part : key)
        h = (h ^ part) * 0xBF58476D1CE4E5B9ull, h ^= h >> 31;
      return size_t(h);
    }
  };
  std::unordered_map<Key, int64_t, Hash> mNumbers;
  int64_t mNext;
};

// Compares from the present position of each descriptor, so the caller must have both at the
// start. A read error on either side counts as a difference.
bool ObjSameContent(int a, int b) {
  char bufferA[65536], bufferB[65536];
  for (;;) {
    const ssize_t n = ::read(a, bufferA, sizeof(bufferA));
    if (n < 0) return false;
    ssize_t got = 0;
    // A read may return fewer bytes than asked for, so b is read until it has matched the count
    // from a. If b ends before that, the files differ.
    while (got < n) {
      const ssize_t m = ::read(b, bufferB + got, size_t(n - got));
      if (m <= 0) return false;
      got += m;
    }
    // The end of a is reached with everything equal so far; the files are the same only if b has
    // no byte left either.
    if (n == 0) return ::read(b, bufferB, 1) == 0;
    if (std::memcmp(bufferA, bufferB, size_t(n)) != 0) return false;
  }
}

// Copies an open regular file to a new temporary file in folder and links it
// under name; 1 on success, 0 when the name is taken, -1 on another failure.
int ObjCopyExclusive(int source, const std::string& folder, const std::string& name) {
  std::string temporary;
  const int target = KFbxCreateExclusiveFile(folder + "/.texcopy", temporary);
  if (target < 0) return -1;
  // Earlier comparisons with files in the folder have moved the read position, so the copy starts
  // again from the first byte.
  bool ok = ::lseek(source, 0, SEEK_SET) == 0;
  char buffer[65536];
  while (ok) {
    const ssize_t n = ::read(source, buffer, sizeof(buffer));
    if (n < 0) ok = false;
    if (n <= 0) break;
    // A write may take only part of the buffer; the loop goes on from where it stopped until all n
    // bytes are out.
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t m = ::write(target, buffer + done, size_t(n - done));
      if (m <= 0) ok = false;
      done += m;
    }
  }
  // Some file systems report a failed write only at close, so its result decides too whether the
  // copy is good.
  if (::close(target) != 0) ok = false;
  int result = -1;
  if (ok) {
    // link() never replaces nor follows an existing name.
    const std::string destination = folder + "/" + name;
    // The link gives the finished file its final name in one step, so nobody sees a half-written
    // image there. The temporary name is removed afterwards whatever the outcome.
    if (::link(temporary.c_str(), destination.c_str()) == 0)
      result = 1;
    else if (errno == EEXIST)
      result = 0;
  }
  ::unlink(temporary.c_str());
  return result;
}

}  // namespace

KFbxObjWriter::KFbxObjWriter(KFbxKitManager* manager, KFbxExporter* exporter, int writerId)
    : KFbxWriter(manager, writerId) {
  if (exporter) SetIOSettings(exporter->GetIOSettings());
}

// WriteDocument deletes the default material and sets the pointer to null after its walk, so one
// is left to delete here only when that point was not reached.
KFbxObjWriter::~KFbxObjWriter() {
  CloseOutput();
  if (mDefaultMaterial) mDefaultMaterial->Delete();
}

// "Car.OBJ" gives "car.mtl", and a name without ".obj", such as "scene.txt", gives
// "scene.txt.mtl". The "mtllib" line, the path of the MTL file and the names that texture copies
// avoid all come from here, and so they agree.
std::string KFbxObjWriter::MtlFileName(const std::string& objPath) {
  std::string name = KFbxGetFileName(objPath.c_str(), true).Text();
  // The cast matters because tolower is undefined for negative values, which a plain char beyond
  // ASCII can have.
  for (char& c : name)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  const size_t obj = name.find(".obj");
  if (obj == std::string::npos)
    name += ".mtl";
  else
    name.replace(obj, 4, ".mtl");
  return name;
}

// Drops whatever output was open before. The path is stored only once the file is open; a null or
// empty name, or a failed open, leaves it empty and sets the error.
bool KFbxObjWriter::OpenOutput(const char* fileName) {
  CloseOutput();
  if (fileName && *fileName) {
    KFbxCreateFolders(fileName);
    if (mObj.Open(fileName)) {
      mObjPath = fileName;
      return true;
    }
    GetError().SetLastErrorWithText(eFileNotOpened, mObj.GetFailure().c_str());
    return false;
  }
  GetError().SetLastError(eFileNotOpened);
  return false;
}

// Abandons both outputs rather than committing them: the files get their final names in
// WriteDocument alone. The path is forgotten as well, so a new OpenOutput is needed before the
// next write.
bool KFbxObjWriter::CloseOutput() {
  mObj.Abandon();
  mMtl.Abandon();
  mObjPath.clear();
  return true;
}

// Must run before PreparePass and WriteMesh, which look for diffuse textures in layer 0 and would
// miss those still connected to materials. A document that is not a scene is left alone and still
// gives true.
bool KFbxObjWriter::PrepareScene(KFbxDocument* document) {
  // Names become valid and unique per class (the scene renamer's mode 3);
  // textures of the materials move to the layers, where they are read from
  // (layer 0's diffuse texture element).
  if (document && document->Is(KFbxScene::ClassId())) {
    KFbxScene* scene = static_cast<KFbxScene*>(document);
    KFbxSceneRenamer(scene).RenameFor(3);
    KFbxMaterialConverter converter(scene->GetManager());
    converter.AssignTexturesToLayers(scene);
  }
  return true;
}

// hasMaterials is only ever set to true, so a single mesh anywhere in the tree is enough. It has
// to be known before the first group is written, because the "mtllib" line comes ahead of the
// groups.
void KFbxObjWriter::PreparePass(KFbxNode* node, bool& hasMaterials, KFbxWriterSurfaceMeshes& meshes) {
  KFbxNodeAttribute* attribute = node->GetNodeAttribute();
  const int type = attribute ? attribute->GetAttributeType() : -1;
  // NURBS, NURBS surfaces and patches are written as triangle meshes.
  if ((type == eKFbxNurb || type == eKFbxNurbsSurface || type == eKFbxPatch) && meshes.ConvertToTriangles(node))
    attribute = node->GetNodeAttribute();
  // The type is read again because a surface converted just above now carries a mesh and has to be
  // counted like the others.
  if (attribute && attribute->GetAttributeType() == eKFbxMesh) {
    KFbxMesh* mesh = static_cast<KFbxMesh*>(attribute);
    if (mesh->GetMaterialCount(node) > 0 || mesh->GetTextureCount(0, KFbxLayerElement::eDiffuseTextures) > 0)
      hasMaterials = true;
  }
  for (int i = 0; i < node->GetChildCount(); ++i)
    PreparePass(node->GetChild(i), hasMaterials, meshes);
}

bool KFbxObjWriter::WriteDocument(KFbxDocument* document) {
  KFbxScene* scene = KFbxSceneToWrite(*this, document, mObj.IsOpen());
  if (!scene) return false;
  // The caller's scene as it was once the file is written: names, textures
  // moved to the layers, the surfaces' meshes, the evaluator.
  KFbxWriterSceneKeeper keeper(scene, scene->GetRootNode());
  // Both calls have to come before PrepareScene, which renames the objects and moves the textures;
  // afterwards the state to go back to would be gone.
  keeper.KeepNames();
  keeper.KeepShading();
  KFbxWriterSurfaceMeshes meshes(GetManager());
  PrepareScene(scene);
  KFbxIOSettings* settings = GetIOSettings();
  // Without settings, polygons are triangulated and deformations are baked.
  mTriangulate = settings ? settings->GetBoolOption(kObjTriangulateOption, true) : true;
  mDeformation = settings ? settings->GetBoolOption(kObjDeformationOption, true) : true;
  KFbxNode* root = scene->GetRootNode();
  if (!root) return false;
  mHasMaterials = false;
  PreparePass(root, mHasMaterials, meshes);

  mObj.Text("# \n# Wavefront OBJ file\n# Created with Morvent FBX\n# \n");
  // Nothing may carry over from an earlier write: a pair still listed would be taken as written,
  // and its "newmtl" block would be absent from the new MTL file. The image names likewise belong
  // to the folder of one output.
  mEntries.clear();
  mMaterialNames.Clear();
  mTextureNames.clear();
  // Holds the names of the scene's materials in the form they are written, so that MaterialName
  // can keep a numbered name away from a material it has not reached yet.
  mHeldMaterialNames.clear();
  const KFbxClassHandle materialClass = KFbxSurfaceMaterial::ClassId();
  for (int i = 0; i < scene->GetSrcObjectCount(&materialClass); ++i)
    mHeldMaterialNames.insert(ObjReplaceFirstBlank(scene->GetSrcObject(&materialClass, i)->GetName()));
  // An MTL file that cannot be created does not fail the write: the OBJ file keeps its "mtllib"
  // and "usemtl" lines, and a message is added after the walk.
  bool mtlOk = true;
  if (mHasMaterials) {
    const std::string folder = ObjOutputFolder(mObjPath);
    const std::string mtlName = MtlFileName(mObjPath);
    const std::string mtlPath = KFbxGetFullPath(folder.c_str(), mtlName.c_str()).Text();
    if (mMtl.Open(mtlPath))
      mMtl.Text("# \n# Wavefront material file\n# Created with Morvent FBX\n# \n");
    else
      mtlOk = false;
    mObj.Text("mtllib ").Text(mtlName).Text("\n\n");
    // Meshes without a material of their own use this one when the file has materials. It is
    // needed only for the walk and is deleted right after it.
    mDefaultMaterial = KFbxSurfaceMaterial::Create(GetManager(), mMaterialNames.Unique("default").Text());
  }
  WriteNode(root);
  if (mDefaultMaterial) {
    mDefaultMaterial->Delete();
    mDefaultMaterial = nullptr;
  }
  // The entries hold plain pointers, among them those to the default material just deleted, so
  // they must not outlive the walk.
  mEntries.clear();
  if (!mtlOk) {
    GetMessageTextRef() += "Unable to create the material file beside \"";
    GetMessageTextRef() += mObjPath.c_str();
    GetMessageTextRef() += "\".\n";
  }
  // Both files are whole on the disk before either is placed.
  bool ok = mObj.Finish() && (!mMtl.IsOpen() || mMtl.Finish());
  bool mtlPlaced = false;
  // A material file already at the name is kept under a name of our own
  // until the OBJ file is placed too, so that a failure can put it back.
  const std::string mtlPath =
      KFbxGetFullPath(ObjOutputFolder(mObjPath).c_str(), MtlFileName(mObjPath).c_str()).Text();
  std::string mtlKept;
  bool mtlExisted = false;
  if (ok && mMtl.IsOpen()) {
    struct stat existing;
    // lstat looks at the name itself, so a symbolic link there is seen as a link. Only a regular
    // file is kept aside.
    mtlExisted = ::lstat(mtlPath.c_str(), &existing) == 0;
    if (mtlExisted && S_ISREG(existing.st_mode)) {
      // The old file gets a second name by a hard link, so it never leaves its place meanwhile.
      // For "car.mtl" in process 812 the first try is "car.mtl.812.0.kept"; a taken name leads to
      // the next number, and another error ends the search.
      for (int n = 0; n < 100 && mtlKept.empty(); ++n) {
        const std::string aside = mtlPath + "." + std::to_string(::getpid()) + "." + std::to_string(n) + ".kept";
        if (::link(mtlPath.c_str(), aside.c_str()) == 0) mtlKept = aside;
        else if (errno != EEXIST) break;
      }
      // Without the kept name the MTL file is not committed at all, because a later failure could
      // no longer bring the old one back.
      ok = !mtlKept.empty();
      if (!ok) GetMessageTextRef() += "Unable to keep the material file already beside the OBJ file.\n";
    }
    // The MTL file goes first, so that by the time the OBJ file appears, the library it names is
    // in place.
    ok = ok && (mtlPlaced = mMtl.Commit());
  }
  ok = ok && mObj.Commit();
  if (!ok) {
    // The text is put together before the calls below, which may change errno. A failure recorded
    // by the OBJ file goes before one of the MTL file, and the system's error serves when neither
    // has any.
    const std::string failure = !mObj.GetFailure().empty() ? mObj.GetFailure()
                                : !mMtl.GetFailure().empty() ? mMtl.GetFailure()
                                                             : mtlPath + ": " + std::strerror(errno ? errno : EIO);
    mObj.Abandon();
    mMtl.Abandon();
    // The MTL file was complete only if the OBJ file is: the one that was
    // there before comes back, or the new one goes.
    // (A link that stood there is left; a file that cannot be put back
    // stays under the kept name.)
    if (!mtlPlaced) {
      // The new MTL file was not placed, so the old one counts as still standing under its own
      // name, and only the extra link goes.
      if (!mtlKept.empty()) ::unlink(mtlKept.c_str());
    } else if (!mtlKept.empty()) {
      ::rename(mtlKept.c_str(), mtlPath.c_str());
    } else if (!mtlExisted) {
      ::unlink(mtlPath.c_str());
    }
    GetError().SetLastErrorWithText(eFileCorrupted, failure.c_str());
    return false;
  }
  // Both files are in place, so the old material file is no longer needed.
  if (!mtlKept.empty()) ::unlink(mtlKept.c_str());
  FinishScene(scene);
  return true;
}

// A node comes before its children, so the groups stand in the file in tree order. A node whose
// attribute is not a mesh writes nothing itself, but its children are still visited.
void KFbxObjWriter::WriteNode(KFbxNode* node) {
  KFbxNodeAttribute* attribute = node->GetNodeAttribute();
  if (attribute && attribute->GetAttributeType() == eKFbxMesh) WriteMesh(node, static_cast<KFbxMesh*>(attribute));
  for (int i = 0; i < node->GetChildCount(); ++i)
    WriteNode(node->GetChild(i));
}

// Writes the group line, the points, the texture coordinates and the normals before the faces,
// since the faces refer to those lines by number. The numbers are collected per corner and per
// normal slot on the way, and the face loop only looks them up.
void KFbxObjWriter::WriteMesh(KFbxNode* node, KFbxMesh* mesh) {
  const int n = mesh->GetControlPointsCount();
  const int polygonCount = mesh->GetPolygonCount();
  const int polygonVertexCount = mesh->GetPolygonVertexCount();
  KFbxLayer* layer = mesh->GetLayer(0);
  KFbxLayerElement* materialElement = layer ? layer->GetMaterials() : nullptr;
  KFbxLayerElement* textureElement = layer ? layer->GetTextures(KFbxLayerElement::eDiffuseTextures) : nullptr;
  KFbxLayerElement* uvElement = layer ? layer->GetUVs(KFbxLayerElement::eDiffuseTextures) : nullptr;
  KFbxLayerElement* normalElement = layer ? layer->GetNormals() : nullptr;
  // An element without arrays is treated as absent, so the code below can use the arrays of the
  // ones that remain without asking again.
  if (uvElement && !uvElement->HasArrays()) uvElement = nullptr;
  if (normalElement && !normalElement->HasArrays()) normalElement = nullptr;
  const int m = mesh->GetMaterialCount(node);
  const int t = mesh->GetTextureCount(0, KFbxLayerElement::eDiffuseTextures);
  // Materials without a material element apply to the whole mesh.
  const int materialMapping = materialElement ? materialElement->GetMappingMode() : int(KFbxLayerElement::eAllSame);
  const int textureMapping = textureElement ? textureElement->GetMappingMode() : 0;

  const KFbxAffineMat44 global = node->EvaluateGlobalTransform();
  // The transposed inverse keeps normals perpendicular to their surface under uneven scaling. With
  // a scale of (2, 1, 1), the normal (1, 1, 0) turns into (0.5, 1, 0) before it is brought to unit
  // length.
  const KFbxAffineMat44 normalTransform = global.Inverse().Transpose();

  mObj.Text("g ").Text(node->GetName()).Text("\n");

  // Points and, per control point, normals (the bake works on those).
  std::vector<KFbxVector4> points(static_cast<size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i)
    points[size_t(i)] = mesh->GetControlPoints()[i];
  const int normalMapping = normalElement ? normalElement->GetMappingMode() : 0;
  // One slot for each thing the normals are mapped by: a cube of 8 points and 6 quads has 8, 24, 6
  // or 1 slots. Any other mapping leaves 0, and the mesh is written without normals.
  int normalSlots = 0;
  switch (normalMapping) {
    case KFbxLayerElement::eByControlPoint: normalSlots = n; break;
    case KFbxLayerElement::eByPolygonVertex: normalSlots = polygonVertexCount; break;
    case KFbxLayerElement::eByPolygon: normalSlots = polygonCount; break;
    case KFbxLayerElement::eAllSame: normalSlots = 1; break;
    default: break;
  }
  std::vector<KFbxVector4> normals;
  std::vector<char> normalValid;
  if (normalSlots > 0) {
    normals.resize(size_t(normalSlots));
    normalValid.assign(size_t(normalSlots), 0);
    KFbxLayerElementArray& direct = normalElement->GetDirectArray();
    for (int s = 0; s < normalSlots; ++s) {
      // The slot number is passed as point, polygon vertex and polygon alike; the element's
      // mapping mode picks the one that counts.
      const int k = ObjElementIndex(normalElement, s, s, s);
      // A slot that names no normal stays invalid, and the polygons that use it are written
      // without normals.
      if (k < 0) continue;
      normals[size_t(s)] = direct.GetVector4Copy(k);
      normalValid[size_t(s)] = 1;
    }
  }
  if (mDeformation) {
    // Normals are handed to the bake only when there is one for each control point, matching the
    // points. It runs ahead of the global transform, which is applied to its results when they are
    // written.
    const bool perPoint = normalMapping == KFbxLayerElement::eByControlPoint;
    KFbxBakeMeshDeformation(node, mesh, global, points, perPoint ? &normals : nullptr, GetMessageTextRef());
  }

  // Control point c of this mesh is line vertexBase + c among the file's points: with a base of 9,
  // point 2 appears in the faces as 11.
  const int64_t vertexBase = mNextVertex;
  for (const KFbxVector4& point : points) {
    const KFbxVector4 p = global.MultiplyVector(point);
    mObj.Text("v ").Fixed(p[0]).Text(" ").Fixed(p[1]).Text(" ").Fixed(p[2]).Text("\n");
  }
  mNextVertex += n;

  // Texture coordinates: the number of each polygon vertex (-1: none). Each
  // distinct pair is written once, however many corners share it.
  std::vector<int64_t> cornerUV(size_t(polygonVertexCount), -1);
  if (uvElement) {
    KFbxLayerElementArray& uvs = uvElement->GetDirectArray();
    // Numbering goes on from the previous mesh, but pairs are shared only within this one.
    ObjSharedValues<2> shared(mNextTexCoord);
    auto numberOf = [&](KFbxVector2 uv, bool swap) {
      // The swap comes before the lookup, so a number stands for the pair as written: (0.2, 0.7)
      // unswapped and (0.7, 0.2) swapped share one line.
      if (swap) std::swap(uv[0], uv[1]);
      bool added = false;
      const int64_t number = shared.Number({uv[0], uv[1]}, added);
      if (added) mObj.Text("vt ").Fixed(uv[0]).Text(" ").Fixed(uv[1]).Text("\n");
      return number;
    };
    const bool perPolygon = t > 0 && textureMapping == KFbxLayerElement::eByPolygon;
    // With textures mapped in some other way no corner gets a number, and the mesh's faces carry
    // no texture coordinates.
    if (perPolygon || t == 0 || textureMapping == KFbxLayerElement::eAllSame) {
      // Swapped by the polygon's texture, or by the last texture for all.
      const bool swapAll =
          !perPolygon && t > 0 && ObjUVSwap(mesh->GetTexture(t - 1, 0, KFbxLayerElement::eDiffuseTextures));
      // pv counts the corners of all polygons in order, including those with fewer than three,
      // which the face loop skips. This keeps it in step with PolygonStart, by which the faces
      // look the numbers up.
      for (int p = 0, pv = 0; p < polygonCount; ++p) {
        const bool swap =
            perPolygon
                ? ObjUVSwap(mesh->GetTexture(ObjIndexEntry(textureElement, p), 0, KFbxLayerElement::eDiffuseTextures))
                : swapAll;
        for (int k = 0; k < mesh->PolygonSize(p); ++k, ++pv) {
          const int uv = ObjElementIndex(uvElement, mesh->PolygonVertexAt(p, k), pv, p);
          if (uv >= 0) cornerUV[size_t(pv)] = numberOf(uvs.GetVector2Copy(uv), swap);
        }
      }
    }
    mNextTexCoord = shared.Next();
  }

  // Normals: the number of each valid slot, each distinct normal written once.
  std::vector<int64_t> normalNumber(size_t(normalSlots), -1);
  {
    ObjSharedValues<3> shared(mNextNormal);
    for (int s = 0; s < normalSlots; ++s) {
      if (!normalValid[size_t(s)]) continue;
      // Transforming and scaling to unit length come before the lookup, so that normals which end
      // up equal share a line: under an identity transform (0, 0, 1) and (0, 0, 2) get one number.
      KFbxVector4 v = normalTransform.MultiplyVector(normals[size_t(s)]);
      const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      // A normal of length zero is written as it is, since dividing by its length would give NaN.
      if (length > 0)
        for (int c = 0; c < 3; ++c)
          v[c] /= length;
      bool added = false;
      normalNumber[size_t(s)] = shared.Number({v[0], v[1], v[2]}, added);
      if (added) mObj.Text("vn ").Fixed(v[0]).Text(" ").Fixed(v[1]).Text(" ").Fixed(v[2]).Text("\n");
    }
    mNextNormal = shared.Next();
  }

  // Materials.
  const bool oneMaterial = !((m > 0 && materialMapping != KFbxLayerElement::eAllSame) ||
                             (t > 0 && textureMapping != KFbxLayerElement::eAllSame));
  // Neither materials nor textures change from polygon to polygon, so one "usemtl" ahead of the
  // faces is enough. When there are several of either, the last one is taken.
  if (oneMaterial) {
    if (m > 0 || t > 0) {
      KFbxObject* material = m > 0 ? mesh->GetMaterial(m - 1, node) : mDefaultMaterial;
      KFbxObject* texture = t > 0 ? mesh->GetTexture(t - 1, 0, KFbxLayerElement::eDiffuseTextures) : nullptr;
      if (material) mObj.Text("usemtl ").Text(MaterialName(material, texture, m == 0)).Text("\n");
    } else if (mHasMaterials && mDefaultMaterial) {
      // In an OBJ file a "usemtl" stays in force until the next one. A mesh without a material
      // therefore names the default, or it would take on the material of the mesh before it.
      mObj.Text("usemtl ").Text(MaterialName(mDefaultMaterial, nullptr, true)).Text("\n");
    }
  }

  // Faces.
  KFbxObject* previousMaterial = nullptr;
  // Together with the previous material this limits "usemtl" lines to the places where the pair
  // changes: polygons using A, A, B, A give three lines.
  KFbxObject* previousTexture = nullptr;
  std::vector<KFbxVector4> corners;
  std::vector<int> triangles;
  std::vector<int> order;
  for (int p = 0; p < polygonCount; ++p) {
    const int size = mesh->PolygonSize(p);
    const int start = mesh->PolygonStart(p);
    // Points and lines are no faces here. Their coordinates may already be in the file, which does
    // no harm, as the numbers of the other corners do not depend on this loop.
    if (size < 3) continue;
    if (!oneMaterial) {
      KFbxObject* material = nullptr;
      if (m > 0) {
        int index = -1;
        if (materialMapping == KFbxLayerElement::eAllSame)
          index = m - 1;
        else if (materialMapping == KFbxLayerElement::eByPolygon)
          index = ObjIndexEntry(materialElement, p);
        else if (materialMapping == KFbxLayerElement::eByControlPoint)
          index = mesh->PolygonVertexAt(p, 0);
        if (index >= 0 && index < m) material = mesh->GetMaterial(index, node);
      } else {
        material = mDefaultMaterial;
      }
      KFbxObject* texture = nullptr;
      if (t > 0 && textureMapping == KFbxLayerElement::eAllSame)
        texture = mesh->GetTexture(t - 1, 0, KFbxLayerElement::eDiffuseTextures);
      else if (t > 0 && textureMapping == KFbxLayerElement::eByPolygon)
        texture = mesh->GetTexture(ObjIndexEntry(textureElement, p), 0, KFbxLayerElement::eDiffuseTextures);
      if ((material != previousMaterial || texture != previousTexture) && material)
        mObj.Text("usemtl ").Text(MaterialName(material, texture, material == mDefaultMaterial)).Text("\n");
      previousMaterial = material;
      previousTexture = texture;
    }
    // Texture numbers and normals of the whole polygon, or none.
    bool withUV = uvElement != nullptr, withNormal = normalSlots > 0;
    // The number of corner k's normal in the file, or -1 when it has none. The slot is chosen by
    // the same mapping that sized the slots above.
    auto normalOf = [&](int k) -> int64_t {
      const int slot = normalMapping == KFbxLayerElement::eByControlPoint    ? mesh->PolygonVertexAt(p, k)
                       : normalMapping == KFbxLayerElement::eByPolygonVertex ? start + k
                       : normalMapping == KFbxLayerElement::eByPolygon       ? p
                                                                             : 0;
      return slot >= 0 && slot < normalSlots ? normalNumber[size_t(slot)] : -1;
    };
    // The corners of an OBJ face must all have the same form, so a single corner without a number
    // drops that part for the whole polygon.
    for (int k = 0; k < size; ++k) {
      if (start + k >= int(cornerUV.size()) || cornerUV[size_t(start + k)] < 0) withUV = false;
      if (withNormal && normalOf(k) < 0) withNormal = false;
    }
    order.clear();
    if (mTriangulate && size > 3) {
      corners.resize(size_t(size));
      for (int k = 0; k < size; ++k) {
        const int cp = mesh->PolygonVertexAt(p, k);
        corners[size_t(k)] = cp >= 0 && cp < n ? points[size_t(cp)] : KFbxVector4();
      }
      KFbxTriangulatePolygon(corners, triangles);
      // The result is used as positions within the polygon, not as control points, so the texture
      // and normal numbers of each corner can still be found from it.
      order = triangles;
    } else {
      for (int k = 0; k < size; ++k)
        order.push_back(k);
    }
    const int faceSize = mTriangulate && size > 3 ? 3 : size;
    // Each step writes one face: six entries from a triangulated quad give two lines of three
    // corners, while a pentagon left whole gives one line of five.
    for (size_t f = 0; f < order.size(); f += size_t(faceSize)) {
      mObj.Text("f");
      for (int c = 0; c < faceSize; ++c) {
        const int k = order[f + size_t(c)];
        mObj.Text(" ").Int(mesh->PolygonVertexAt(p, k) + vertexBase);
        // With point 7, texture coordinate 3 and normal 5 a corner reads "7/3/5"; without the
        // normal "7/3", without the texture coordinate "7//5", and with neither just "7".
        if (withUV || withNormal) {
          mObj.Text("/");
          if (withUV) mObj.Int(cornerUV[size_t(start + k)]);
          if (withNormal) mObj.Text("/").Int(normalOf(k));
        }
      }
      mObj.Text("\n");
    }
  }
}

// The pair is the key because an MTL block holds its texture along with its colours: one material
// used with two textures needs two blocks and two names. The returned reference points into
// mEntries, and the callers write it out at once.
const std::string& KFbxObjWriter::MaterialName(KFbxObject* material, KFbxObject* texture, bool isDefault) {
  for (const MaterialEntry& entry : mEntries)
    if (entry.material == material && entry.texture == texture) return entry.name;
  MaterialEntry entry;
  entry.material = material;
  entry.texture = texture;
  const std::string source = isDefault ? std::string(material->GetName()) : ObjReplaceFirstBlank(material->GetName());
  entry.name = mMaterialNames.Unique(source.c_str()).Text();
  // A numbered name passes over a name another material holds or was given.
  auto given = [this](const std::string& name) {
    return std::any_of(mEntries.begin(), mEntries.end(), [&](const MaterialEntry& e) { return e.name == name; });
  };
  // A name that came back unchanged is accepted without this check. Otherwise each further call to
  // Unique offers another candidate, until one is free.
  while (entry.name != source && (mHeldMaterialNames.count(entry.name) || given(entry.name)))
    entry.name = mMaterialNames.Unique(source.c_str()).Text();
  mEntries.push_back(entry);
  // Without an MTL file the names are still given out, so the "usemtl" lines of the OBJ file are
  // the same.
  if (mMtl.IsOpen()) WriteMtlMaterial(mEntries.back());
  return mEntries.back().name;
}

void KFbxObjWriter::WriteMtlMaterial(const MaterialEntry& entry) {
  mMtl.Text("\nnewmtl ").Text(entry.name).Text("\n");
  if (entry.texture && entry.texture->Is(KFbxFileTexture::ClassId())) {
    KFbxFileTexture* texture = static_cast<KFbxFileTexture*>(entry.texture);
    if (texture->TextureTypeUse.GetInt() == 0) {
      const std::string name = TextureFileName(texture->GetFileName());
      if (!name.empty()) mMtl.Text("map_Kd ").Text(name).Text("\n");
    }
  }
  KFbxObject* material = entry.material;
  // A colour the material lacks leaves its line out rather than writing a made-up value.
  auto colourLine = [&](const char* keyword, const char* colour, const char* factor) {
    double rgb[3];
    if (!ObjColour(material, colour, factor, rgb)) return;
    mMtl.Text(keyword).Text(" ").Fixed(rgb[0]).Text(" ").Fixed(rgb[1]).Text(" ").Fixed(rgb[2]).Text("\n");
  };
  auto transparencyLine = [&]() {
    double opacity = 1.0;
    if (!KFbxMaterialOpacity(material, opacity)) return;
    // The opacity, as "d": every reader takes it so ("Tr" is read either way).
    mMtl.Text("d ").Fixed(opacity).Text("\n");
  };
  // A Phong material is also a Lambert one, so it passes both tests; the branch below takes both
  // classes and adds the specular lines for Phong.
  const bool phong = material->Is(KFbxSurfacePhong::ClassId());
  const bool lambert = material->Is(KFbxSurfaceLambert::ClassId());
  if (lambert) {
    colourLine("Ka", "AmbientColor", "AmbientFactor");
    colourLine("Kd", "DiffuseColor", "DiffuseFactor");
    if (phong) {
      colourLine("Ks", "SpecularColor", "SpecularFactor");
      mMtl.Text("illum 2\n");
      mMtl.Text("Ns ").Fixed(static_cast<KFbxSurfacePhong*>(material)->ShininessExponent.GetDouble()).Text("\n");
    } else {
      mMtl.Text("illum 1\n");
    }
    transparencyLine();
    return;
  }
  // Materials of neither class are read by property name alone. They are written with "illum 2",
  // and each property they lack simply leaves out its line.
  colourLine("Ka", "AmbientColor", "AmbientFactor");
  colourLine("Kd", "DiffuseColor", "DiffuseFactor");
  colourLine("Ks", "SpecularColor", "SpecularFactor");
  mMtl.Text("illum 2\n");
  KFbxProperty shininess = material->FindProperty("ShininessExponent");
  double exponent = 0;
  if (shininess.IsValid() && shininess.GetValue(&exponent, eKFbxNumber))
    mMtl.Text("Ns ").Fixed(exponent * 100).Text("\n");
  transparencyLine();
}

// Returns the bare file name for "map_Kd", relative to the folder of the OBJ file, and sees to it
// that the image is there if it can. An image that cannot be found or copied adds a message but
// still gets a name. An empty source gives an empty name, and the caller then writes no line.
std::string KFbxObjWriter::TextureFileName(const std::string& source) {
  if (source.empty()) return std::string();
  const std::string absolute = KFbxGetAbsolutePath(source.c_str()).Text();
  auto known = mTextureNames.find(absolute);
  if (known != mTextureNames.end()) return known->second;
  // The answer is stored under the absolute path, so a second material with the same image neither
  // copies it nor warns again. It starts as the plain file name, which remains the answer when the
  // image is not found or every candidate is taken.
  std::string& result = mTextureNames[absolute];
  const std::string name = KFbxGetFileName(absolute.c_str(), true).Text();
  result = name;
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path folderPath = fs::absolute(fs::path(ObjOutputFolder(mObjPath)), error);
  const std::string folder = folderPath.lexically_normal().string();
  auto locate = [&] {
    GetMessageTextRef() += "Unable to locate texture file \"";
    GetMessageTextRef() += source.c_str();
    GetMessageTextRef() += "\".\n";
  };
  const int input = ::open(absolute.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  // The check is made on the open descriptor, so the file examined here is the very one that is
  // compared and copied below.
  if (input < 0 || ::fstat(input, &status) != 0 || !S_ISREG(status.st_mode)) {
    if (input >= 0) ::close(input);
    locate();
    return result;
  }
  // A file already in the OBJ's folder is named, not copied.
  const fs::path sourceFolder = fs::path(absolute).parent_path().lexically_normal();
  // This compares the folders themselves and not their spelling, so a path through a symbolic link
  // is recognised too. On an error it gives false, and the image is copied.
  if (fs::equivalent(sourceFolder, folderPath, error)) {
    ::close(input);
    return result;
  }
  const std::string stem = KFbxGetFileName(absolute.c_str(), false).Text();
  const std::string extension = name.substr(stem.size());
  const std::string objName = KFbxGetFileName(mObjPath.c_str(), true).Text();
  const std::string mtlName = MtlFileName(mObjPath);
  bool done = false;
  // Tries "wood.png", then "wood1.png", "wood2.png" and so on, until a name is free or already
  // holds the same image.
  for (int attempt = 0; attempt < 10000 && !done; ++attempt) {
    const std::string candidate = attempt == 0 ? name : stem + std::to_string(attempt) + extension;
    // The OBJ and MTL files may not have their final names yet, so a look at the folder would not
    // show that these two are taken.
    if (candidate == objName || candidate == mtlName) continue;
    const std::string destination = folder + "/" + candidate;
    struct stat existing {};
    if (::lstat(destination.c_str(), &existing) == 0) {
      // The same image copied before (an earlier export) is used again.
      if (!S_ISREG(existing.st_mode)) continue;
      const int other = ::open(destination.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
      // The input is rewound for each comparison, because the one before has read some or all of
      // it.
      const bool same = other >= 0 && ::lseek(input, 0, SEEK_SET) == 0 && ObjSameContent(input, other);
      if (other >= 0) ::close(other);
      if (same) {
        result = candidate;
        done = true;
      }
      continue;
    }
    const int copied = ObjCopyExclusive(input, folder, candidate);
    // The name was taken between the look at the folder and the link, so the next candidate is
    // tried.
    if (copied == 0) continue;
    // A failed copy is not tried under further names: the candidate is still given to the
    // material, and the loop ends.
    if (copied < 0) {
      GetMessageTextRef() += "Error writing texture file \"";
      GetMessageTextRef() += destination.c_str();
      GetMessageTextRef() += "\".\n";
    }
    result = candidate;
    done = true;
  }
  ::close(input);
  return result;
}

namespace {

// The unnamed number is not used; index becomes the writer's id, and the exporter supplies the
// settings.
KFbxWriter* KFbxCreateObjWriter(KFbxKitManager* manager, KFbxExporter* exporter, int, int index) {
  return KFbxNew<KFbxObjWriter>(manager, exporter, index);
}

}  // namespace

// Enters the function above as the creator of the built-in OBJ writer; it has to run before an OBJ
// writer is asked for through that entry.
void KFbxObjWriterInitialize() { KFbxSetBuiltInWriterCreate(eKFbxBuiltInObjWriter, &KFbxCreateObjWriter); }
