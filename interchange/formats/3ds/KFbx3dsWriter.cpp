/*
 * Writes a KFbxScene to a 3DS file by filling the toolkit's chunk database and saving it in one
 * go. OpenOutput must come first: it opens a temporary file, WriteDocument then prepares the scene
 * and walks its nodes, and FinishWrite saves the database and puts the finished file in place.
 * Motion is sampled from the curves of one animation layer at 30 frames per second, with one file
 * key per frame. PrepareWrite resets the tables of names, materials and textures that the export
 * methods share. The scene itself is changed during the write (names, default materials, converted
 * surfaces), with helper objects in WriteDocument keeping its earlier state.
 */
#include "interchange/formats/3ds/KFbx3dsWriter.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/animation/KFbxMaterialConverter.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/math/KFbxMat44.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/obj/KFbxWriterSceneKeeper.h"
#include "interchange/formats/obj/KFbxWriterSurfaceMeshes.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxSceneRenamer.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxColor.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxLight.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <tuple>

namespace {

// PrepareWrite appends the option's name to this path, so the mesh option is looked up as
// "Export|AdvOptGrp|FileFormat|Torvek_Ed|Mesh".
const char* const kWriterOptionBase3ds = "Export|AdvOptGrp|FileFormat|Torvek_Ed|";

// A kit point (x, y, z) as the file's (x, -z, y); a scale (x, y, z) as (x, z, y).
Point3ds ToFilePoint(const KFbxVector4& v) { return {float(v[0]), float(-v[2]), float(v[1])}; }
// A scale has no direction, so its axes swap without a sign: (1, 2, 3) becomes (1, 3, 2), while as
// a point it becomes (1, -3, 2).
KFbxVector4 ToFileScale(const KFbxVector4& v) { return KFbxVector4(v[0], v[2], v[1]); }

// Frame 45 is 1.5 seconds. KeyCount measures the curves at the same rate, so the two must change
// together or tracks end too early or too late.
KTime WriterFrame3ds(int frame) {
  KTime time;
  time.SetTime(0, 0, 0, frame, 0, KTime::Frames30);
  return time;
}

// Keeps at most N - 1 characters and fills the rest with zeros, so the field is terminated and
// carries no old bytes into the file. An 11-byte field given 14 characters keeps 10.
template <size_t N> void CopyField3ds(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// A null node or one without an attribute is not geometry. ParentName relies on this to choose
// between an object's plain name and the dummy form.
bool IsGeometry3ds(KFbxNode* node) {
  KFbxNodeAttribute* a = node ? node->GetNodeAttribute() : nullptr;
  const int type = a ? a->GetAttributeType() : 0;
  return type == eKFbxMesh || type == 5 || type == 6 || type == eKFbxNurbsSurface || type == eKFbxLight ||
         type == eKFbxCamera;
}

// The corners of the strip triangulation: (0, 1, 2), (2, 3, 0), then
// alternately from the front and the back of the corner list.
std::vector<int> StripTriangles3ds(int n) {
  std::vector<int> out;
  // Fewer than three corners give an empty list, so such a polygon yields no face. Otherwise the
  // list holds three corner positions for each of the n - 2 triangles.
  if (n < 3) return out;
  out.insert(out.end(), {0, 1, 2});
  if (n == 3) return out;
  out.insert(out.end(), {2, 3, 0});
  int front = 3, back = n - 1, anchor = 0;
  bool fromFront = false;
  // A hexagon starts here with front 3, back 5 and anchor 0. It adds (0, 3, 5), makes 5 the
  // anchor, then adds (3, 4, 5) and stops with four triangles in all.
  while (front < back) {
    if (!fromFront) {
      out.insert(out.end(), {anchor, front, back});
      anchor = back;
      --back;
    } else {
      out.insert(out.end(), {front, front + 1, anchor});
      ++front;
    }
    fromFront = !fromFront;
  }
  return out;
}

// Copies source to target without following links, reading regular files
// only; the target appears whole or not at all. An existing target is kept.
bool CopyFileSafely3ds(const std::string& source, const std::string& target) {
  struct stat info {};
  // lstat looks at the name itself, so even a link that points nowhere counts as an existing
  // target. The source is then not opened at all.
  if (::lstat(target.c_str(), &info) == 0) return true;
  // O_NOFOLLOW makes the open fail when the source's last path component is a symbolic link.
  const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  // The check is made on the opened descriptor, not on the path, so the file that is tested is the
  // file that is read.
  if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(in);
    return false;
  }
  // The temporary file lies beside the target because link() works only within one file system.
  // mkostemp replaces the six X characters to make a name not yet in use.
  std::string temporary = target + ".partXXXXXX";
  const int out = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (out < 0) {
    ::close(in);
    return false;
  }
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got == 0) break;
    // A write that takes fewer bytes than were read counts as a failure just like an error, so a
    // partly written copy is not given the target's name.
    if (got < 0 || ::write(out, buffer, size_t(got)) != got) {
      ok = false;
      break;
    }
  }
  ::close(in);
  // The close comes before the link because it can still report a failed write. It also stands
  // first in the expression so that the descriptor is closed when copying has already failed.
  ok = ::close(out) == 0 && ok;
  // link() never replaces: a target made meanwhile stays as it is.
  ok = ok && (::link(temporary.c_str(), target.c_str()) == 0 || errno == EEXIST);
  ::unlink(temporary.c_str());
  return ok;
}

}  // namespace

// Notes a name in the cut form Rename would start from, without giving it out. A prefix up to the
// first "::" is removed, so "Model::Box" is held as "Box". All names must be reserved before the
// first Rename, or a numbered name could take one that a later object holds.
void KFbx3dsRenamer::Reserve(std::string name, size_t limit) {
  const size_t colons = name.find("::");
  if (colons != std::string::npos) name.erase(0, colons + 2);
  if (name.size() > limit) name.resize(limit);
  mReserved.insert(name);
}

// Changes the name in place and returns true only when a number was added; a name that was merely
// cut returns false.
bool KFbx3dsRenamer::Rename(std::string& name, size_t limit) {
  const size_t colons = name.find("::");
  if (colons != std::string::npos) name.erase(0, colons + 2);
  bool shortened = false;
  if (name.size() > limit) {
    name.resize(limit);
    // With limit 10, "LongObjectName" is cut to "LongObject". If that is taken, it shrinks to
    // "LongObj", which leaves room for a number and is numbered only when it is in use or reserved
    // itself.
    if (mNames.count(name) && limit > 3) {
      name.resize(limit - 3);
      shortened = true;
    }
  }
  // The object's own name is taken only when given out; a shortened or
  // numbered one also when another object holds it.
  bool numbered = false;
  if (mNames.count(name) || (shortened && mReserved.count(name))) {
    const std::string base = name;
    // The counter belongs to the base name and carries on from call to call. For objects Box, Box
    // and Box1, the second Box skips the reserved Box1 and becomes Box2, and the third object
    // keeps its own name.
    int& counter = mCounters[base];
    do
      name = base + std::to_string(++counter);
    while (mNames.count(name) || mReserved.count(name));
    numbered = true;
  }
  mNames.insert(name);
  return numbered;
}

// Returns true when the name has at most 12 characters and is left alone, false when it was
// changed. Only the part before the first dot is cut, to 8 characters: "brickwall.tga" has 13
// characters and becomes "brickwal.tga".
bool KFbx3dsShortenFileName(std::string& name) {
  if (name.size() < 13) return true;
  const size_t dot = name.find('.');
  const std::string rest = dot == std::string::npos ? std::string() : name.substr(dot);
  std::string head = name.substr(0, dot == std::string::npos ? name.size() : dot);
  if (head.size() > 8) head.resize(8);
  name = head + rest;
  return false;
}

KFbx3dsWriter::KFbx3dsWriter(KFbxKitManager* manager, int formatId) : KFbxWriter(manager, formatId) {}

KFbx3dsWriter::~KFbx3dsWriter() {
  // A database is still held here only when a write stopped before FinishWrite, for example when
  // PrepareWrite failed.
  if (mDatabase) FreeDatabaseRecord3ds(&mDatabase);
  // A document never completed is not placed.
  CloseOutput();
}

bool KFbx3dsWriter::OpenOutput(const char* fileName) {
  CloseOutput();
  // Errors left pending by earlier toolkit calls are dropped, so that they are not taken for
  // trouble with this file.
  ClearErrors3ds();
  if (!fileName || !*fileName) {
    GetError().SetLastError(eFileNotCreated);
    return false;
  }
  // The toolkit writes the temporary file by name; the target is untouched
  // until the document is complete.
  if (mOut.CreateAtPath(fileName) && mOut.ReleaseStream()) {
    // Cleared so that a value found after the call comes from this open. The toolkit may fail
    // without setting errno, and EIO then serves as the reason.
    errno = 0;
    mFile = OpenChunkFile3ds(mOut.GetWritePath().c_str(), "wb");
    if (!mFile) mOut.Fail(errno ? errno : EIO);
  }
  ClearErrors3ds();
  if (!mFile) {
    GetError().SetLastErrorWithText(eFileNotCreated, mOut.GetFailure().c_str());
    mOut.Abandon();
    return false;
  }
  mFileName = fileName;
  return true;
}

// Gives up a document that is still open. FinishWrite sets mFile to null after its own close, so
// the chunk file is not closed twice when this runs after a finished write.
bool KFbx3dsWriter::CloseOutput() {
  if (mFile) CloseChunkFile3ds(mFile);
  mFile = nullptr;
  mOut.Abandon();
  return true;
}

// Returns the property's curve in the chosen layer, or null when there is no layer, no curve or no
// key, so callers may evaluate any curve they get. Channels 0 to 2 are X, Y and Z; a negative
// channel means a single-valued property, whose channel is named after the property itself.
KFbxAnimCurve* KFbx3dsWriter::Curve(KFbxProperty& property, int channel) const {
  static const char* const kChannels[3] = {"X", "Y", "Z"};
  if (!mLayer) return nullptr;
  const KString name = property.GetName();
  const KString node = KFbxAnimCurveNode::GetNodeNameForProperty(name.Text());
  KFbxAnimCurve* curve =
      property.GetAnimCurve(mLayer, node.Text(), channel < 0 ? name.Text() : kChannels[channel], false);
  return curve && curve->GetKeyCount() > 0 ? curve : nullptr;
}

// Uses the curve's value at the frame when animation is exported and the channel has keys,
// otherwise the property's fixed value. Each channel decides for itself, so a node animated only
// in X keeps its fixed Y and Z in all frames.
double KFbx3dsWriter::Channel(KFbxProperty& property, int channel, int frame) const {
  if (mOptions.animation)
    if (KFbxAnimCurve* curve = Curve(property, channel)) return curve->Evaluate(WriterFrame3ds(frame));
  if (channel < 0) {
    double v = 0;
    property.GetValue(&v, eKFbxNumber);
    return v;
  }
  double v[3] = {0, 0, 0};
  property.GetValue(v, eKFbxVector);
  return v[channel];
}

KFbxVector4 KFbx3dsWriter::Vector(KFbxProperty& property, int frame) const {
  return KFbxVector4(Channel(property, 0, frame), Channel(property, 1, frame), Channel(property, 2, frame));
}

// Gives the number of file keys, one per frame from 0 to the last curve key: a last key at frame
// 24 gives 25. Without a layer the answer is 1, and without the animation option it is also 1
// unless evenStill is set, which the scene length and the target tracks use.
int KFbx3dsWriter::KeyCount(KFbxNode* node, bool evenStill) const {
  if ((!mOptions.animation && !evenStill) || !mLayer) return 1;
  // The last key of the node's transform curves and of its light's or
  // camera's animated properties in the layer (the span starts at 0).
  std::vector<KFbxProperty*> properties{&node->LclTranslation, &node->LclRotation, &node->LclScaling};
  KFbxNodeAttribute* attribute = node->GetNodeAttribute();
  std::vector<KFbxProperty*> values;
  if (attribute && attribute->GetAttributeType() == eKFbxLight) {
    properties.push_back(&static_cast<KFbxLight*>(attribute)->Color);
    values.push_back(&static_cast<KFbxLight*>(attribute)->ConeAngle);
  }
  if (attribute && attribute->GetAttributeType() == eKFbxCamera) {
    values.push_back(&static_cast<KFbxCamera*>(attribute)->FieldOfView);
    values.push_back(&static_cast<KFbxCamera*>(attribute)->Roll);
  }
  // Starting at 0 makes keys at negative times count for nothing and gives a node without curves a
  // single key.
  int64_t last = 0;
  auto widen = [&](KFbxAnimCurve* curve) {
    for (int k = 0; curve && k < curve->GetKeyCount(); ++k)
      last = std::max(last, curve->GetKeyTime(k).GetFrameCount(true, KTime::Frames30));
  };
  for (KFbxProperty* property : properties)
    for (int channel = 0; channel < 3; ++channel)
      widen(Curve(*property, channel));
  for (KFbxProperty* property : values)
    widen(Curve(*property, -1));
  // Keys after frame 100000 are cut off, which bounds the tracks at 100001 keys and keeps the
  // conversion to int in range.
  return 1 + int(std::min<int64_t>(last, 100000));
}

// Must agree with the names BuildObjectMotion writes: a geometry parent is named directly, any
// other as "$$$DUMMY." and its name, since dummies carry their own name as the instance. A parent
// Arm without geometry gives "$$$DUMMY.Arm". objectRule gives the scene's root its own form, which
// becomes empty when no reference node is written.
std::string KFbx3dsWriter::ParentName(KFbxNode* node, bool objectRule) const {
  KFbxNode* parent = node->GetParent();
  if (!parent) return "";
  std::string name = parent->GetName();
  std::string text;
  if (objectRule && name.compare(0, 7, "Fbx_Roo") == 0)
    text = mOptions.referenceNode ? "$$$DUMMY.RootNod" : "";
  else
    text = IsGeometry3ds(parent) ? name : "$$$DUMMY." + name;
  if (text.size() > 20) text.resize(20);
  return text;
}

// A null document or one that is not a scene is left alone and counts as success.
bool KFbx3dsWriter::PrepareScene(KFbxDocument* document) {
  if (!document || !document->Is(KFbxScene::ClassId())) return true;
  KFbxScene* scene = static_cast<KFbxScene*>(document);
  // Names become valid and unique per class (the scene renamer's mode 3);
  // the writer reads textures from the layers.
  KFbxSceneRenamer(scene).RenameFor(3);
  KFbxMaterialConverter converter(scene->GetManager());
  converter.AssignTexturesToLayers(scene);
  return true;
}

// Needs a successful OpenOutput before each call, because FinishWrite closes the file and clears
// mFile. The result is mFinished, which FinishWrite sets only after the output has been committed.
bool KFbx3dsWriter::WriteDocument(KFbxDocument* document) {
  if (!document) {
    GetError().SetLastError(eInvalidDocumentHandle);
    return false;
  }
  if (!document->Is(KFbxScene::ClassId())) {
    GetError().SetLastError(eDocumentNotSupported);
    return false;
  }
  if (!mFile) {
    GetError().SetLastError(eFileNotCreated);
    return false;
  }
  mScene = static_cast<KFbxScene*>(document);
  // The caller's scene as it was once the file is written: names, textures
  // moved to the layers, default materials, the surfaces' meshes.
  KFbxWriterSceneKeeper keeper(mScene, mScene->GetRootNode());
  // Names and shading have to be recorded before PrepareScene, which renames objects and moves
  // textures, and before PrepareWrite, which cuts the names further.
  keeper.KeepNames();
  keeper.KeepShading();
  KFbxWriterSurfaceMeshes meshes(GetManager());
  PrepareScene(mScene);
  // The stack the scene names as active, else its first.
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
  const KString active = mScene->ActiveAnimStackName.GetString();
  mStack = active.IsEmpty() ? nullptr
                            : static_cast<KFbxAnimStack*>(mScene->FindSourceObjectByName(&stackClass, active.Text()));
  if (!mStack) mStack = static_cast<KFbxAnimStack*>(mScene->GetSrcObject(&stackClass, 0));
  // Without a stack there is no layer. Curve then finds nothing and KeyCount returns 1, so the
  // scene is written as a still one.
  mLayer = mStack ? static_cast<KFbxAnimLayer*>(mStack->GetMember(KFbxAnimLayer::ClassId(), 0)) : nullptr;
  if (!PrepareWrite()) return false;
  // Has to run before the mesh settings are filled, because meeting the root node sets mScale,
  // which masterScale takes below.
  ExportNode(mScene->GetRootNode(), meshes);

  MeshSettings3ds* settings = nullptr;
  NewMeshSettings3ds(&settings);
  if (settings) {
    settings->ambientLight = {0, 0, 0};
    if (mOptions.ambientLight)
      if (KFbxGlobalSettings* global = mScene->GetGlobalSettings()) {
        const KFbxColor c = global->GetAmbientColor();
        settings->ambientLight = {float(c.mRed), float(c.mGreen), float(c.mBlue)};
      }
    settings->masterScale = mOptions.rescaling ? float(mScale) : 1.0f;
    settings->rayBias = 3.0f;
    settings->shadowMapSize = 500;
    settings->shadowFilter = 3.0f;
    StoreMeshSettings3ds(mDatabase, settings);
    FreeMeshSettings3ds(&settings);
  }
  KeyframerSettings3ds* keyframer = nullptr;
  NewKeyframerSettings3ds(&keyframer);
  if (keyframer) {
    keyframer->length = mLastFrame;
    StoreKeyframerSettings3ds(mDatabase, keyframer);
    FreeKeyframerSettings3ds(&keyframer);
  }
  FinishWrite();
  return mFinished;
}

// Without a database nothing is saved and the write counts as unfinished.
void KFbx3dsWriter::FinishWrite() {
  mFinished = false;
  if (!mDatabase) return;
  errno = 0;
  // The error state is tested only after both the save and the close, so a failure in either one
  // prevents the commit.
  SaveDatabase3ds(mFile, mDatabase);
  FreeDatabaseRecord3ds(&mDatabase);
  // Only this writer's file: a reader's open file stays valid.
  CloseChunkFile3ds(mFile);
  mFile = nullptr;
  // The toolkit keeps no system reason: the one its failed write or close left.
  bool ok = !ErrorPending3ds();
  if (!ok) mOut.Fail(errno ? errno : EIO);
  ClearErrors3ds();
  ok = ok && mOut.Commit();
  if (!ok) {
    // The reason is copied before Abandon ends the output, so that it can still be reported.
    const std::string failure = mOut.GetFailure();
    mOut.Abandon();
    GetError().SetLastErrorWithText(eFileCorrupted, failure.c_str());
  }
  mFinished = ok;
}

// Sets up everything the export methods share, in a fixed order: options, a new database, unique
// names, then the frame range. The scene's nodes and materials are renamed here, so any name read
// later is already the one written to the file.
bool KFbx3dsWriter::PrepareWrite() {
  KFbxIOSettings* settings = GetIOSettings();
  auto option = [&](const char* name, bool fallback) {
    // Without IO settings every option takes its fallback, which is true for all of them.
    return settings ? settings->GetBoolOption((std::string(kWriterOptionBase3ds) + name).c_str(), fallback) : fallback;
  };
  mOptions.texture = option("Texture", true);
  mOptions.material = option("Material", true);
  mOptions.animation = option("Animation", true);
  mOptions.mesh = option("Mesh", true);
  mOptions.light = option("Light", true);
  mOptions.camera = option("Camera", true);
  mOptions.ambientLight = option("AmbientLight", true);
  mOptions.referenceNode = option("ReferenceNode", true);
  mOptions.rescaling = option("Rescaling", true);
  mOptions.texUVByPolygon = option("TexuvbyPoly", true);
  // This is only the starting value; ExportNode replaces it when it meets the root node.
  mScale = mOptions.rescaling ? 0.3937007874015748 : 1.0;
  // Cleared first so that the test below speaks only for the two calls that create the database.
  ClearErrors3ds();
  NewDatabaseRecord3ds(&mDatabase);
  NewDatabase3ds(mDatabase, kSceneDatabase3ds);
  if (ErrorPending3ds()) {
    ClearErrors3ds();
    GetError().SetLastError(eFileCorrupted);
    return false;
  }
  // Node names to 10 characters, then material names to 15, unique among
  // both: one renamer serves the two. A name an object holds is not given
  // to another one.
  mNames.Clear();
  std::vector<KFbxNode*> walk{mScene->GetRootNode()};
  // The list grows while it is walked, so it is indexed afresh on each round; iterators would
  // become invalid when the vector moves. Parents come before their children.
  for (size_t i = 0; i < walk.size(); ++i) {
    mNames.Reserve(walk[i]->GetName(), 10);
    for (int c = 0; c < walk[i]->GetChildCount(); ++c)
      walk.push_back(walk[i]->GetChild(c));
  }
  const KFbxClassHandle materialClass = KFbxSurfaceMaterial::ClassId();
  for (int i = 0; i < mScene->GetSrcObjectCount(&materialClass); ++i)
    mNames.Reserve(mScene->GetSrcObject(&materialClass, i)->GetName(), 15);
  // Renaming starts only after all nodes and materials have reserved their names. Parent
  // references stay right because ParentName reads the changed names during the export.
  for (KFbxNode* node : walk) {
    std::string name = node->GetName();
    mNames.Rename(name, 10);
    node->SetName(name.c_str());
  }
  // Nodes choose first, so a material Box beside a node Box becomes Box1 when that name is free.
  for (int i = 0; i < mScene->GetSrcObjectCount(&materialClass); ++i) {
    KFbxObject* material = mScene->GetSrcObject(&materialClass, i);
    std::string name = material->GetName();
    mNames.Rename(name, 15);
    material->SetName(name.c_str());
  }
  // Entries from an earlier write would name records that the new database does not hold.
  mMaterialRecords.clear();
  mMaterialRecordNames.clear();
  mDefaultMaterials.clear();
  // The keyframer length: the last key of any node, else 100 frames; the
  // animation option leaves it as it is.
  mLastFrame = 0;
  for (KFbxNode* node : walk)
    mLastFrame = std::max(mLastFrame, KeyCount(node, true) - 1);
  if (mLastFrame == 0) mLastFrame = 100;
  mTextureNames.clear();
  mMapOwners.clear();
  return true;
}

// Writes the node itself and then its children, so a parent's records are stored before those of
// its children. A switched-off option skips the node's own records but not its children.
void KFbx3dsWriter::ExportNode(KFbxNode* node, KFbxWriterSurfaceMeshes& meshes) {
  if (!node) return;
  KFbxNodeAttribute* attribute = node->GetNodeAttribute();
  const int type = attribute ? attribute->GetAttributeType() : 0;
  const std::string name = node->GetName();
  if (type == eKFbxMesh || type == 5 || type == 6 || type == eKFbxNurbsSurface) {
    if (mOptions.mesh) {
      // A NURBS, NURBS surface or patch is written as a triangle mesh,
      // without texture maps.
      const bool texture = mOptions.texture;
      if (type != eKFbxMesh) {
        // The attribute is fetched again because the conversion gives the node a new one. If the
        // conversion fails, the type test below finds no mesh and nothing is written for this
        // node.
        if (meshes.ConvertToTriangles(node)) attribute = node->GetNodeAttribute();
        mOptions.texture = false;
      }
      if (attribute && attribute->GetAttributeType() == eKFbxMesh) {
        std::vector<std::string> objects = ExportMesh(node, static_cast<KFbxMesh*>(attribute));
        // A mesh split into several objects gets one motion per object. A mesh that produced none
        // still gets a motion under the node's name, so its children have a parent to refer to.
        if (objects.empty()) objects.push_back(name);
        for (const std::string& object : objects)
          BuildObjectMotion(node, false, object);
      }
      // Restored before the children are visited, since the switch-off is meant for this one
      // converted surface.
      mOptions.texture = texture;
    }
  } else if (type == eKFbxLight) {
    if (mOptions.light) ExportLight(node);
  } else if (type == eKFbxCamera) {
    if (mOptions.camera) ExportCamera(node);
  } else {
    if (name.compare(0, 7, "Fbx_Roo") == 0) {
      double s[3] = {1, 1, 1};
      node->LclScaling.GetValue(s, eKFbxVector);
      // The root gets no object here and only supplies the scale, from its x component alone: a
      // root scale of 2 gives about 0.7874.
      mScale = s[0] * 0.3937007874015748;
    } else if (node->GetParent() || mOptions.referenceNode) {
      bool target = false;
      // Searches the whole scene for a node that looks at this one and stops at the first. Such a
      // node is not written as a dummy, because spot lights and cameras write their target's
      // position themselves.
      for (std::vector<KFbxNode*> walk{mScene->GetRootNode()}; !walk.empty() && !target;) {
        KFbxNode* at = walk.back();
        walk.pop_back();
        target = at->GetLookAtTarget() == node;
        for (int c = 0; c < at->GetChildCount(); ++c)
          walk.push_back(at->GetChild(c));
      }
      if (!target) BuildObjectMotion(node, true, name);
    }
  }
  for (int c = 0; c < node->GetChildCount(); ++c)
    ExportNode(node->GetChild(c), meshes);
}

// Stores one position, rotation and scale key per frame. Dummies all share the name "$$$DUMMY" and
// are told apart by the instance field, the pair that ParentName joins with a dot.
void KFbx3dsWriter::BuildObjectMotion(KFbxNode* node, bool dummy, const std::string& object) {
  const int n = KeyCount(node);
  ObjectMotion3ds* m = nullptr;
  NewObjectMotion3ds(&m, uint32_t(n), uint32_t(n), uint32_t(n), 0, 0);
  if (!m) return;
  CopyField3ds(m->name, dummy ? std::string("$$$DUMMY") : object);
  CopyField3ds(m->parent, ParentName(node, true));
  if (dummy) {
    CopyField3ds(m->instance, node->GetName());
    m->boundMin = {-0.5f, -0.5f, -0.5f};
    m->boundMax = {0.5f, 0.5f, 0.5f};
  }
  // Starts as the identity, so the key of frame 0 holds the node's whole rotation and each later
  // key only the change since the frame before.
  KFbxAffineMat44 previous;
  for (int f = 0; f < n; ++f) {
    for (auto* track : {&m->position.keys[f], &m->rotation.keys[f], &m->scale.keys[f]})
      *track = KeyHeader3ds{uint32_t(f), 7, 0, 0, 0, 0, 0};
    m->position.values[f] = ToFilePoint(Vector(node->LclTranslation, f));
    KFbxAffineMat44 rotation;
    rotation.SetRotation(Vector(node->LclRotation, f));
    // Rotation keys are relative to the previous frame.
    KFbxAffineMat44 inverse;
    KFbxAffineMat44::InverseOrthogonal(inverse, previous);
    // Taking off the previous rotation leaves the step: a node turned 30 and then 50 degrees about
    // one axis gets keys of 30 and 20 degrees, stored in radians.
    const KFbxAffineMat44 delta = inverse * rotation;
    previous = rotation;
    const KFbxVector4 q = delta.GetQuaternion();
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    // Without a turn the quaternion's vector part has length 0; the axis is then left at zero
    // instead of being divided by it.
    KFbxVector4 axis = length > 0 ? KFbxVector4(q[0] / length, q[1] / length, q[2] / length) : KFbxVector4();
    // The fourth component is the cosine of half the angle. Rounding can push it slightly past 1,
    // where acos would return NaN, hence the clamp.
    double angle = -2.0 * std::acos(std::clamp(q[3], -1.0, 1.0));
    Rotation3ds value{float(angle), float(axis[0]), float(-axis[2]), float(axis[1])};
    // A step without a turn would leave an axis of zero length, so it is written as angle 0 about
    // (-1, 0, 0).
    if (std::fabs(value.angle) < 1e-5 && std::fabs(value.x) < 1e-5 && std::fabs(value.y) < 1e-5 &&
        std::fabs(value.z) < 1e-5)
      value = {0, -1, 0, 0};
    m->rotation.values[f] = value;
    const KFbxVector4 s = ToFileScale(Vector(node->LclScaling, f));
    // Only a scale that is zero on all three axes is replaced by 1; a node flattened along one
    // axis keeps its zero.
    const bool zero = std::fabs(s[0]) < 1e-5 && std::fabs(s[1]) < 1e-5 && std::fabs(s[2]) < 1e-5;
    m->scale.values[f] = zero ? Point3ds{1, 1, 1} : Point3ds{float(s[0]), float(s[1]), float(s[2])};
  }
  StoreObjectMotion3ds(mDatabase, m);
  FreeObjectMotion3ds(&m);
}

// Returns the name to store in the material and copies the texture beside the output file on the
// way. Results are kept by path, so a texture used by several materials is copied and reported
// once.
std::string KFbx3dsWriter::MapFileName(KFbxFileTexture* texture, const std::string& materialName) {
  const std::string path = texture->GetFileName();
  auto known = mTextureNames.find(path);
  if (known != mTextureNames.end()) return known->second;
  // A path of at most 11 characters is stored as it stands; a longer one is reduced to its file
  // name.
  std::string name = path.size() <= 11 ? path : std::string(KFbxGetFileName(path.c_str()).Text());
  std::string base = KFbxGetFileName(path.c_str()).Text();
  std::string shortened = base;
  if (!KFbx3dsShortenFileName(shortened) && path.size() > 11) {
    GetMessageTextRef() +=
        ("Texture filename: \"" + base + "\" is too long.\nTexture filename changed to: \"" + shortened +
         "\" in material \"" + materialName + "\" by \"" + path + "\" in order to function properly.\n\n")
            .c_str();
    name = shortened;
  }
  // Distinct sources get distinct copies and map names.
  for (int n = 1; mMapOwners.count(shortened) && mMapOwners[shortened] != path; ++n) {
    const size_t dot = shortened.find('.');
    const std::string ext = dot == std::string::npos ? "" : shortened.substr(dot);
    std::string head = KFbxGetFileName(path.c_str(), false).Text();
    const std::string tag = "~" + std::to_string(n);
    head.resize(std::min(head.size(), 8 - tag.size()));
    shortened = head + tag + ext;
    name = shortened;
  }
  mMapOwners[shortened] = path;
  if (name.size() > 12) name.resize(12);
  // Beside the output file, also when its path is a bare file name.
  std::string folder = KFbxGetDirectory(mFileName.c_str()).Text();
  // For "out.3ds" the folder becomes "." and the copy goes to "./wood.tga". When the path starts
  // with a slash the empty text stays, so that the copy goes to "/wood.tga" in the root folder.
  if (folder.empty()) folder = !mFileName.empty() && (mFileName[0] == '/' || mFileName[0] == '\\') ? "" : ".";
  const std::string target = folder + "/" + shortened;
  // A failed copy does not stop the export: it is reported in the message text and the material
  // still refers to the map by name. The check inside only chooses between the two messages.
  if (!CopyFileSafely3ds(path, target)) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
      GetMessageTextRef() += ("Unable to locate texture file \"" + path + "\".\n").c_str();
    else
      GetMessageTextRef() += ("Error writing texture file \"" + target + "\".\n").c_str();
  }
  mTextureNames[path] = name;
  return name;
}

namespace {

// Textures the format can show: UV mapping, standard use, a file name.
KFbxFileTexture* UsableTexture3ds(KFbxObject* object) {
  if (!object || !object->Is(KFbxFileTexture::ClassId())) return nullptr;
  auto* texture = static_cast<KFbxFileTexture*>(object);
  if (texture->GetMappingType() != KFbxTexture::eUV || texture->GetTextureUse() != KFbxTexture::eStandard)
    return nullptr;
  return texture;
}

// Reads the fixed value only; animation curves on these properties are not sampled.
KFbxVector4 WriterVector3ds(KFbxProperty& p) {
  double v[3] = {0, 0, 0};
  p.GetValue(v, eKFbxVector);
  return KFbxVector4(v[0], v[1], v[2]);
}

// The map's placement from the texture's translation, rotation about z and
// scale (UV space, the file measuring offsets from the centre).
void PlaceMap3ds(KFbxTexture* texture, TextureMap3ds& map) {
  int wrap = 0;
  texture->WrapModeU.GetValue(&wrap, eKFbxEnum);
  map.tiling = wrap == 0 ? 1 : 2;
  const KFbxVector4 scale = WriterVector3ds(texture->Scaling), translation = WriterVector3ds(texture->Translation);
  // A scale of 0 is taken as 1, since both branches below divide by it.
  const double su = scale[0] != 0 ? scale[0] : 1, sv = scale[1] != 0 ? scale[1] : 1;
  const double r = WriterVector3ds(texture->Rotation)[2];
  map.uScale = float(su);
  map.vScale = float(sv);
  if (r == 0) {
    // Scaling works about the centre of the map, so scale 2 without translation gives a u offset
    // of -0.25 and, with the opposite sign, a v offset of 0.25.
    map.uOffset = float(-(translation[0] / su) - (1 - 1 / su) * 0.5);
    map.vOffset = float((translation[1] / sv) + (1 - 1 / sv) * 0.5);
    map.rotation = 0;
    return;
  }
  KFbxAffineMat44 rotation;
  rotation.SetRotation(KFbxVector4(0, 0, -r));
  // The translation is measured from the centre, scaled and turned, and the centre is taken off
  // again below. As the angle nears 0 this meets the branch above: scale 2 without translation
  // gives p = (0.25, 0.25) and again the offsets -0.25 and 0.25.
  const KFbxVector4 p =
      rotation.MultiplyVector(KFbxVector4(-(translation[0] - 0.5) / su, -(translation[1] - 0.5) / sv, 0));
  map.uOffset = float(p[0] - 0.5);
  map.vOffset = float(-(p[1] - 0.5));
  map.rotation = float(-r);
}

}  // namespace

// Returns the name of the record to put into the mesh's material group, writing the record on
// first need. Texture indices of -1 mean no map. The result is empty when the toolkit cannot make
// a record.
std::string KFbx3dsWriter::ExportMaterial(KFbxNode* node, KFbxMesh* mesh, int materialIndex, int firstIndex,
                                          int secondIndex) {
  // An unusable second texture is dropped; an unusable first one gives way
  // to the second, which then fills both maps.
  KFbxFileTexture* first = firstIndex >= 0 ? UsableTexture3ds(mesh->GetTexture(firstIndex)) : nullptr;
  KFbxFileTexture* second = secondIndex >= 0 ? UsableTexture3ds(mesh->GetTexture(secondIndex)) : nullptr;
  if (!first && second) first = second;
  if (first && !*first->GetFileName()) first = nullptr;
  if (second && !*second->GetFileName()) second = nullptr;
  // The file's second map is filled only beside a first one, so without a first texture the second
  // is dropped as well.
  if (!first) second = nullptr;
  auto* material = static_cast<KFbxSurfaceMaterial*>(node->GetMaterial(materialIndex));
  // One record per material and maps: met again (another mesh, another part
  // of a split mesh), the record written serves. A record takes its
  // material's name (cut to 14 characters without a map); a further
  // combination of the same material takes a numbered one.
  const MaterialKey3ds key{mDefaultMaterials.count(material) ? nullptr : material, first, second};
  if (const auto known = mMaterialRecordNames.find(key); known != mMaterialRecordNames.end()) return known->second;
  std::string name = material ? material->GetName() : "Default";
  if (name.size() > (first ? 15u : 14u)) name.resize(first ? 15 : 14);
  // A loop is needed because mNames may not know the name yet: "Default" comes back unchanged the
  // first time and turns into "Default1" on the next round. A scene material Brick used with a
  // second set of maps becomes Brick1 if that is free.
  while (mMaterialRecords.count(name))
    mNames.Rename(name, 15);
  mMaterialRecords[name] = key;
  mMaterialRecordNames[key] = name;
  MaterialRecord3ds* r = nullptr;
  NewMaterialRecord3ds(&r);
  if (!r) return "";
  auto number = [](KFbxProperty& p) {
    double v = 1;
    p.GetValue(&v, eKFbxNumber);
    return v;
  };
  if (material && material->Is(KFbxSurfaceLambert::ClassId())) {
    auto* lambert = static_cast<KFbxSurfaceLambert*>(material);
    const KFbxVector4 a = WriterVector3ds(lambert->AmbientColor), d = WriterVector3ds(lambert->DiffuseColor);
    const double af = number(lambert->AmbientFactor), df = number(lambert->DiffuseFactor);
    r->ambient = {float(a[0] * af), float(a[1] * af), float(a[2] * af)};
    r->diffuse = {float(d[0] * df), float(d[1] * df), float(d[2] * df)};
    const KFbxVector4 e = WriterVector3ds(lambert->EmissiveColor);
    // The file holds one number here, so the colour's mean is used: (0.2, 0.4, 0.6) with factor
    // 0.5 gives 0.2.
    r->selfIllumPercent = float((e[0] + e[1] + e[2]) / 3 * number(lambert->EmissiveFactor));
    double opacity = 1.0;
    KFbxMaterialOpacity(lambert, opacity);
    r->transparency = float(1.0 - opacity);
    if (material->Is(KFbxSurfacePhong::ClassId())) {
      auto* phong = static_cast<KFbxSurfacePhong*>(material);
      const KFbxVector4 sp = WriterVector3ds(phong->SpecularColor);
      r->specular = {float(sp[0]), float(sp[1]), float(sp[2])};
      r->shinStrength = float(number(phong->SpecularFactor) * 0.75);
      const double exponent = number(phong->ShininessExponent);
      // The exponent is stored on a logarithmic scale from 0 to 1: 32 gives 0.5, 1024 and above
      // give 1. The test for a positive exponent keeps log2 away from zero.
      r->shininess = float(std::clamp(exponent > 0 ? std::log2(exponent) / 10 : 0.0, 0.0, 1.0));
    }
  } else if (material) {
    // Another kind of material: the same properties by name, those present.
    auto colour = [&](const char* name, KFbxVector4& value) {
      KFbxProperty p = material->FindProperty(name);
      double v[3] = {0, 0, 0};
      if (!p.IsValid() || !p.GetValue(v, eKFbxVector)) return false;
      value = KFbxVector4(v[0], v[1], v[2]);
      return true;
    };
    auto factor = [&](const char* name, double& value) {
      KFbxProperty p = material->FindProperty(name);
      return p.IsValid() && p.GetValue(&value, eKFbxNumber);
    };
    KFbxVector4 c;
    double f = 1;
    if (colour("AmbientColor", c)) {
      // f still holds the factor read before when this property is absent, hence the reset to 1.
      if (!factor("AmbientFactor", f)) f = 1;
      r->ambient = {float(c[0] * f), float(c[1] * f), float(c[2] * f)};
    }
    if (colour("DiffuseColor", c)) {
      if (!factor("DiffuseFactor", f)) f = 1;
      r->diffuse = {float(c[0] * f), float(c[1] * f), float(c[2] * f)};
    }
    if (colour("SpecularColor", c)) r->specular = {float(c[0]), float(c[1]), float(c[2])};
    if (factor("SpecularFactor", f)) r->shinStrength = float(f * 0.75);
    if (factor("ShininessExponent", f)) r->shininess = float(std::clamp(f > 0 ? std::log2(f) / 10 : 0.0, 0.0, 1.0));
    // Mean colour times factor, else whichever of the two is present.
    auto pair = [&](const char* colourName, const char* factorName, float& out) {
      const bool hasColour = colour(colourName, c);
      double scale = 1;
      const bool hasFactor = factor(factorName, scale);
      // A mean colour of 0.5 with factor 0.5 gives 0.25, and a factor of 0.3 alone gives 0.3. With
      // neither present the record keeps the value it was made with.
      if (hasColour || hasFactor) out = float((hasColour ? (c[0] + c[1] + c[2]) / 3 : 1.0) * (hasFactor ? scale : 1.0));
    };
    pair("TransparentColor", "TransparencyFactor", r->transparency);
    pair("EmissiveColor", "EmissiveFactor", r->selfIllumPercent);
  }
  r->shading = 3;
  r->twoSided = 1;
  if (first) {
    CopyField3ds(r->texture.name, MapFileName(first, name));
    r->texture.strength = 1.0f;
    PlaceMap3ds(first, r->texture);
    if (second) {
      CopyField3ds(r->texture2.name, MapFileName(second, name));
      double alpha = 1;
      int blend = 0;
      second->Alpha.GetValue(&alpha, eKFbxNumber);
      second->CurrentTextureBlendMode.GetValue(&blend, eKFbxEnum);
      // An additive second map is written at half its alpha, so 0.8 becomes a strength of 0.4;
      // other blend modes pass alpha on unchanged.
      r->texture2.strength = float(blend == KFbxTexture::eAdditive ? alpha / 2 : alpha);
      PlaceMap3ds(second, r->texture2);
    }
  }
  CopyField3ds(r->name, name);
  StoreMaterial3ds(mDatabase, r);
  FreeMaterialRecord3ds(&r);
  return name;
}

// The file ties maps to materials, so a textured mesh whose node has no material gets a grey one.
// ExportMesh calls this only when the mesh has a layer 0.
void KFbx3dsWriter::AddDefaultMaterial(KFbxNode* node, KFbxMesh* mesh) {
  KFbxSurfaceLambert* lambert = KFbxSurfaceLambert::Create(mScene, "Default");
  if (!lambert) return;
  mDefaultMaterials.insert(lambert);
  const double grey[3] = {0.588, 0.588, 0.588};
  lambert->AmbientColor.SetValue(grey, eKFbxVector);
  lambert->DiffuseColor.SetValue(grey, eKFbxVector);
  node->AddMaterial(lambert);
  KFbxLayer* layer = mesh->GetLayer(0);
  KFbxLayerElementMaterial* materials = layer->GetMaterials();
  if (!materials) {
    materials = KFbxLayerElementMaterial::Create(mesh, "");
    layer->SetMaterials(materials);
  }
  // The node had no material before, so the new one has index 0; a single all-same entry of 0
  // points every polygon to it.
  materials->SetMappingMode(KFbxLayerElement::eAllSame);
  materials->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
  materials->GetIndexArray().Clear();
  const int zero = 0;
  materials->GetIndexArray().Add(&zero, 10);
}

// Returns the names of the objects written, one per part, and nothing for a mesh without polygons
// or points. ExportNode makes a motion for each name. The polygons are first cut into triangles,
// these are divided into parts that fit the format, and each part becomes one record with its own
// vertices, smoothing masks and material groups.
std::vector<std::string> KFbx3dsWriter::ExportMesh(KFbxNode* node, KFbxMesh* mesh) {
  const int polygons = mesh->GetPolygonCount(), sourcePoints = mesh->GetControlPointsCount();
  if (polygons == 0 || sourcePoints == 0) return {};
  KFbxLayer* layer = mesh->GetLayerCount() > 0 ? mesh->GetLayer(0) : nullptr;
  KFbxLayerElementUV* uvs = layer ? layer->GetUVs() : nullptr;
  const bool textured = mOptions.texture && mesh->GetTextureCount(0) > 0;
  // Unwelded: every polygon vertex becomes a vertex of its own, so UVs given
  // per polygon vertex survive the file's one UV per vertex. Vertex ids are
  // then polygon-vertex indices.
  const bool unweld =
      textured && mOptions.texUVByPolygon && uvs && uvs->GetMappingMode() == KFbxLayerElement::eByPolygonVertex;
  const int points = unweld ? mesh->GetPolygonVertexCount() : sourcePoints;
  auto vertexOf = [&](int p, int corner) {
    const int v = mesh->PolygonVertexAt(p, corner);
    // The id is the polygon's start plus the corner: corner 2 of a polygon that starts at 4 is
    // vertex 6, even if another polygon uses the same control point.
    return unweld && v >= 0 && v < sourcePoints ? mesh->PolygonStart(p) + corner : v;
  };
  const KFbxVector4* sourceControlPoints = mesh->GetControlPoints();
  // An all-same UV element gets planar UVs over the control points' x and y
  // extent (min x, min y, max x, max y).
  const bool planar = textured && uvs && uvs->GetMappingMode() == KFbxLayerElement::eAllSame;
  double extent[4] = {0, 0, 0, 0};
  for (int v = 0; planar && v < sourcePoints; ++v) {
    const KFbxVector4& p = sourceControlPoints[v];
    extent[0] = v == 0 ? p[0] : std::min(extent[0], p[0]);
    extent[1] = v == 0 ? p[1] : std::min(extent[1], p[1]);
    extent[2] = v == 0 ? p[0] : std::max(extent[2], p[0]);
    extent[3] = v == 0 ? p[1] : std::max(extent[3], p[1]);
  }
  static const KFbxVector4 kOrigin3ds;
  // Leads a vertex id back to its control point. Unwelded ids also cover corners of polygons that
  // are dropped below, and those with an index out of range get the origin.
  auto pointOf = [&](int v) -> const KFbxVector4& {
    const int source = unweld ? mesh->PolygonVertexData()[v] : v;
    return source >= 0 && source < sourcePoints ? sourceControlPoints[source] : kOrigin3ds;
  };
  // Triangles of every polygon whose corners name control points.
  struct Triangle {
    int p, corners[3];
  };
  std::vector<Triangle> triangles;
  for (int p = 0; p < polygons; ++p) {
    const int size = mesh->PolygonSize(p);
    // One bad corner drops the whole polygon, so the code below can use corner ids as array
    // indices without testing them again.
    bool valid = size >= 3;
    for (int k = 0; valid && k < size; ++k) {
      const int v = mesh->PolygonVertexAt(p, k);
      valid = v >= 0 && v < sourcePoints;
    }
    if (!valid) continue;
    const std::vector<int> strip = StripTriangles3ds(size);
    for (size_t t = 0; t + 2 < strip.size(); t += 3)
      triangles.push_back({p, {strip[t], strip[t + 1], strip[t + 2]}});
  }
  // The format's counts are 16-bit: a larger mesh is written as several
  // objects of at most 65,535 vertices and faces, the first keeping the
  // node's name.
  struct Part {
    std::vector<size_t> triangles;
    std::vector<int> vertices;
  };
  std::vector<Part> parts(1);
  // When everything fits, all vertices are written in their own order, including those no triangle
  // uses, so file indices equal vertex ids.
  if (points <= 0xFFFF && triangles.size() <= 0xFFFF) {
    for (size_t f = 0; f < triangles.size(); ++f)
      parts[0].triangles.push_back(f);
    for (int v = 0; v < points; ++v)
      parts[0].vertices.push_back(v);
  } else {
    // Holds each vertex's place in the part being filled, or -1 when the part does not have it
    // yet.
    std::vector<int> used(size_t(points), -1);
    for (size_t f = 0; f < triangles.size(); ++f) {
      int corner[3];
      for (int k = 0; k < 3; ++k)
        corner[k] = vertexOf(triangles[f].p, triangles[f].corners[k]);
      size_t fresh = 0;
      // Counts the vertices this triangle would add, each once even when corners repeat: corners
      // 5, 5, 9, all new, count as 2.
      for (int k = 0; k < 3; ++k)
        fresh += used[size_t(corner[k])] < 0 && (k == 0 || corner[k] != corner[0]) && (k < 2 || corner[2] != corner[1]);
      // A triangle goes whole into one part, so vertices on the border between two parts are
      // written in both. A mesh of 100,000 triangles with few vertices gives parts of 65,535 and
      // 34,465 faces.
      if (parts.back().triangles.size() + 1 > 0xFFFF || parts.back().vertices.size() + fresh > 0xFFFF) {
        // Only the finished part's vertices are reset, which spares clearing the whole array for
        // every part.
        for (int v : parts.back().vertices)
          used[size_t(v)] = -1;
        parts.emplace_back();
      }
      for (int k = 0; k < 3; ++k)
        if (used[size_t(corner[k])] < 0) {
          used[size_t(corner[k])] = int(parts.back().vertices.size());
          parts.back().vertices.push_back(corner[k]);
        }
      parts.back().triangles.push_back(f);
    }
  }
  std::vector<std::string> written;
  std::vector<int> local(size_t(points), -1);
  for (size_t partIndex = 0; partIndex < parts.size(); ++partIndex) {
    const Part& part = parts[partIndex];
    std::string name = node->GetName();
    if (partIndex > 0) {
      const std::string suffix = "_" + std::to_string(partIndex);
      // The head is cut so that the name with its suffix stays within 10 characters: part 1 of
      // "LongObject" is "LongObje_1".
      name = name.substr(0, 10 - std::min<size_t>(10, suffix.size())) + suffix;
    }
    // Turns vertex ids into indices within this part, so entries of the part before must not
    // remain.
    std::fill(local.begin(), local.end(), -1);
    for (size_t j = 0; j < part.vertices.size(); ++j)
      local[size_t(part.vertices[j])] = int(j);
    MeshRecord3ds* r = nullptr;
    NewMeshRecord3ds(&r, uint16_t(part.vertices.size()), uint16_t(part.triangles.size()),
                     kMeshVertices3ds | kMeshFaces3ds | kMeshSmoothing3ds | kMeshTexVertices3ds);
    if (!r) return written;
    CopyField3ds(r->name, name);
    const KFbxVector4 t = Vector(node->LclTranslation, 0), rot = Vector(node->LclRotation, 0),
                      s = Vector(node->LclScaling, 0);
    // The node's transform at frame 0 is applied to the vertices and also stored as the local
    // axes, which lets a reader take it off the points again.
    const KFbxAffineMat44 transform(t, rot, s);
    // Local axes: the node's transform in the file's axes.
    static const double kP[3][3] = {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
    // Changes the axes on both sides of the matrix. A pure scale of (1, 2, 3) comes out as (1, 3,
    // 2) on the diagonal, in agreement with ToFileScale.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double sum = 0;
        for (int a = 0; a < 3; ++a)
          for (int b = 0; b < 3; ++b)
            sum += kP[a][i] * transform.Get(a, b) * kP[b][j];
        r->localAxes[i * 3 + j] = float(sum);
      }
    const Point3ds origin = ToFilePoint(t);
    r->localAxes[9] = origin.x;
    r->localAxes[10] = origin.y;
    r->localAxes[11] = origin.z;
    for (size_t j = 0; j < part.vertices.size(); ++j)
      r->vertices[j] = ToFilePoint(transform.MultiplyVector(pointOf(part.vertices[j])));
    // Although this stands in the loop over parts, the material is added at most once, since the
    // node has one from then on.
    if (textured && layer && node->GetMaterialCount() == 0) AddDefaultMaterial(node, mesh);
    // Faces, smoothing masks and material combinations.
    KFbxLayerElementMaterial* materials = layer ? layer->GetMaterials() : nullptr;
    KFbxLayerElementTexture* textures = layer ? layer->GetTextures(KFbxLayerElement::eDiffuseTextures) : nullptr;
    // An absent element, an empty index array or a polygon beyond its end reads as 0; an all-same
    // element answers every polygon with its first entry.
    auto entryOf = [](KFbxLayerElement* element, int p) {
      if (!element || element->GetIndexArray().GetCount() == 0) return 0;
      const int at = element->GetMappingMode() == KFbxLayerElement::eAllSame ? 0 : p;
      return at < element->GetIndexArray().GetCount() ? element->GetIndexArray().GetIntAt(at) : 0;
    };
    // A material index of -1 is the first material; a texture index of -1
    // is no texture (a polygon of an untextured material).
    auto indexOf = [&](KFbxLayerElement* element, int p) { return std::max(0, entryOf(element, p)); };
    auto textureOf = [&](KFbxLayerElement* element, int p) { return std::max(-1, entryOf(element, p)); };
    const bool withMaterials = mOptions.material && node->GetMaterialCount() > 0;
    // The second map's indices come from layer 1's diffuse texture element.
    KFbxLayer* layer1 = mesh->GetLayerCount() > 1 ? mesh->GetLayer(1) : nullptr;
    KFbxLayerElementTexture* textures1 =
        layer1 && mesh->GetTextureCount(0) > 1 ? layer1->GetTextures(KFbxLayerElement::eDiffuseTextures) : nullptr;
    // Triangles with equal material and maps form one group. The map keeps the groups in order of
    // material and then maps, and a part's limit of 65,535 faces keeps each face number within 16
    // bits.
    std::map<std::tuple<int, int, int>, std::vector<uint16_t>> groups;
    // The flat faces take 4, 16, ..., 2^30, the further ones 0.
    uint32_t flatMask = 1;
    for (size_t f = 0; f < part.triangles.size(); ++f) {
      const Triangle& tri = triangles[part.triangles[f]];
      int corner[3];
      for (int k = 0; k < 3; ++k)
        corner[k] = vertexOf(tri.p, tri.corners[k]);
      r->faces[f] = {uint16_t(local[size_t(corner[0])]), uint16_t(local[size_t(corner[1])]),
                     uint16_t(local[size_t(corner[2])]), 7};
      // UVs per vertex (welded: the last polygon vertex written wins).
      bool swap = false;
      // A texture may exchange u and v. This is looked up per polygon, and only for unwelded
      // meshes, where a vertex belongs to a single polygon.
      if (unweld && textures)
        if (auto* texture = static_cast<KFbxTexture*>(mesh->GetTexture(textureOf(textures, tri.p)))) {
          bool value = false;
          texture->UVSwap.GetValue(&value, eKFbxBool);
          swap = value;
        }
      for (int k = 0; uvs && textured && k < 3; ++k) {
        KFbxVector2 uv;
        if (planar) {
          // One UV for the whole mesh: a planar projection on x and y of the
          // control points, the coordinates the extent was taken from.
          const KFbxVector4& p = pointOf(corner[k]);
          // An x of 1 in an extent from 0 to 4 gives u = 0.25. An extent without width gives 0,
          // which avoids a division by zero.
          r->texVertices[local[size_t(corner[k])]] = {
              float(extent[2] > extent[0] ? (p[0] - extent[0]) / (extent[2] - extent[0]) : 0.0),
              float(extent[3] > extent[1] ? (p[1] - extent[1]) / (extent[3] - extent[1]) : 0.0)};
        } else if (mesh->GetPolygonVertexValue2(uvs, tri.p, tri.corners[k], uv))
          r->texVertices[local[size_t(corner[k])]] =
              swap ? TexVert3ds{float(uv[1]), float(uv[0])} : TexVert3ds{float(uv[0]), float(uv[1])};
      }
      // Flat faces (vertex normals equal to the face normal) get a group of
      // their own, smooth ones group 1.
      uint32_t mask = 1;
      if (layer && layer->GetNormals()) {
        // The normal is computed from the untransformed control points, because the mesh's own
        // normals are compared with it in that space.
        const KFbxVector4 &a = pointOf(corner[0]), &b = pointOf(corner[1]), &c = pointOf(corner[2]);
        const KFbxVector4 u(c[0] - b[0], c[1] - b[1], c[2] - b[2]), w(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
        KFbxVector4 n(u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]);
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A triangle without area is never flat, and the loop that divides by its length is then
        // skipped.
        bool flat = length > 0;
        for (int k = 0; flat && k < 3; ++k) {
          KFbxVector4 normal;
          flat = mesh->GetPolygonVertexNormal(tri.p, tri.corners[k], normal);
          for (int i = 0; flat && i < 3; ++i)
            flat = std::fabs(normal[i] - n[i] / length) <= 1e-6;
        }
        if (flat) {
          // Steps of 4 keep clear of bit 0, the group of the smooth faces. The fifteenth flat face
          // of a part gets 2^30; after that the mask becomes 0 and stays there.
          flatMask = flatMask < (1u << 30) ? flatMask * 4 : 0;
          mask = flatMask;
        }
      }
      r->smoothing[f] = mask;
      if (withMaterials) {
        const int count = mesh->GetTextureCount(0);
        // Per polygon, a mesh with two maps holds the first in layer 1 and
        // the second in layer 0 (as the reader makes them).
        const bool perPolygon = textures && textures->GetMappingMode() != KFbxLayerElement::eAllSame;
        KFbxLayerElementTexture* firstElement = perPolygon && textures1 ? textures1 : textures;
        KFbxLayerElementTexture* secondElement = perPolygon && textures1 ? textures : textures1;
        int first = textured && firstElement ? textureOf(firstElement, tri.p) : -1;
        int second = textured && textures && secondElement ? textureOf(secondElement, tri.p) : -1;
        if (second >= count) second = -1;
        // A valid second map moves up when there is no first one, so a first of -1 and a second of
        // 2 end as 2 and none.
        if (first < 0 || first >= count) {
          first = second;
          second = -1;
        }
        // "none" sorts after every texture.
        groups[{indexOf(materials, tri.p), first < 0 ? INT_MAX : first, second < 0 ? INT_MAX : second}].push_back(
            uint16_t(f));
      }
    }
    if (!groups.empty()) {
      // The count must be set before the resize, which is given no number of groups and has only
      // the record to go by.
      r->groupCount = uint16_t(groups.size());
      ResizeMeshArrays3ds(r, kMeshGroups3ds);
      uint16_t g = 0;
      for (const auto& [key, faces] : groups) {
        const auto [materialIndex, first, second] = key;
        // Turns the sorting value for "none" back into -1. Material records are thus stored while
        // the mesh is still being filled.
        const std::string material =
            ExportMaterial(node, mesh, materialIndex, first == INT_MAX ? -1 : first, second == INT_MAX ? -1 : second);
        NewGroupFaceList3ds(r, g, uint16_t(faces.size()));
        r->groups[g].faceCount = uint16_t(faces.size());
        CopyField3ds(r->groups[g].name, material);
        std::copy(faces.begin(), faces.end(), r->groups[g].faces);
        ++g;
      }
    }
    r->fast = 1;
    StoreMesh3ds(mDatabase, r);
    FreeMeshRecord3ds(&r);
    written.push_back(name);
  }
  return written;
}

// Writes the light's record and then its motion. Only point and spot lights have a place in the
// file; other types are left out without a message.
void KFbx3dsWriter::ExportLight(KFbxNode* node) {
  auto* light = static_cast<KFbxLight*>(node->GetNodeAttribute());
  int type = 0;
  light->LightType.GetValue(&type, eKFbxEnum);
  if (type != eKFbxLightPoint && type != eKFbxLightSpot) return;
  LightRecord3ds* r = nullptr;
  if (type == eKFbxLightPoint)
    NewOmniLight3ds(&r);
  else
    NewSpotLight3ds(&r);
  if (!r) return;
  CopyField3ds(r->name, node->GetName());
  r->position = ToFilePoint(Vector(node->LclTranslation, 0));
  double color[3] = {1, 1, 1}, intensity = 100, cone = 45;
  light->Color.GetValue(color, eKFbxVector);
  light->Intensity.GetValue(&intensity, eKFbxNumber);
  light->ConeAngle.GetValue(&cone, eKFbxNumber);
  r->color = {float(color[0]), float(color[1]), float(color[2])};
  // An intensity of 100 is the file's multiplier 1, and 50 gives 0.5.
  r->multiplier = float(intensity / 100);
  if (r->spot) {
    r->spot->hotspot = float(cone);
    if (KFbxNode* target = node->GetLookAtTarget()) r->spot->target = ToFilePoint(Vector(target->LclTranslation, 0));
  }
  StoreLight3ds(mDatabase, r);
  FreeLightRecord3ds(&r);
  const int n = KeyCount(node);
  if (type == eKFbxLightPoint) {
    OmniMotion3ds* m = nullptr;
    NewOmniMotion3ds(&m, uint32_t(n), uint32_t(n));
    if (!m) return;
    CopyField3ds(m->name, node->GetName());
    CopyField3ds(m->parent, ParentName(node, false));
    for (int f = 0; f < n; ++f) {
      m->position.keys[f] = m->color.keys[f] = KeyHeader3ds{uint32_t(f), 7, 0, 0, 0, 0, 0};
      m->position.values[f] = ToFilePoint(Vector(node->LclTranslation, f));
      const KFbxVector4 c = Vector(light->Color, f);
      m->color.values[f] = {float(c[0]), float(c[1]), float(c[2])};
    }
    StoreOmniMotion3ds(mDatabase, m);
    FreeOmniMotion3ds(&m);
    return;
  }
  KFbxNode* target = node->GetLookAtTarget();
  // The target's track covers the keys of both nodes, also without animation.
  const int targetCount = target ? std::max(KeyCount(node, true), KeyCount(target, true)) : n;
  SpotMotion3ds* m = nullptr;
  // Roll gets a single key of 0; the other tracks run over the light's keys, and the target's over
  // its own count.
  NewSpotMotion3ds(&m, uint32_t(n), uint32_t(n), uint32_t(n), uint32_t(n), 1, uint32_t(targetCount));
  if (!m) return;
  CopyField3ds(m->name, node->GetName());
  CopyField3ds(m->parent, ParentName(node, false));
  // Without a target node the point is computed from the light's own translation, so it belongs
  // under the light's parent.
  CopyField3ds(m->targetParent, target ? ParentName(target, false) : ParentName(node, false));
  for (int f = 0; f < n; ++f) {
    for (auto* key : {&m->position.keys[f], &m->color.keys[f], &m->hotspot.keys[f], &m->falloff.keys[f]})
      *key = KeyHeader3ds{uint32_t(f), 7, 0, 0, 0, 0, 0};
    m->position.values[f] = ToFilePoint(Vector(node->LclTranslation, f));
    const KFbxVector4 c = Vector(light->Color, f);
    m->color.values[f] = {float(c[0]), float(c[1]), float(c[2])};
    // Hotspot and falloff follow the cone angle's curve.
    m->hotspot.values[f] = m->falloff.values[f] = float(Channel(light->ConeAngle, -1, f));
  }
  m->roll.keys[0] = KeyHeader3ds{0, 7, 0, 0, 0, 0, 0};
  m->roll.values[0] = 0;
  for (int f = 0; f < targetCount; ++f) {
    m->target.keys[f] = KeyHeader3ds{uint32_t(f), 7, 0, 0, 0, 0, 0};
    KFbxVector4 point;
    if (target) {
      point = Vector(target->LclTranslation, f);
    } else {
      // A point 10 units along the light's -y axis.
      KFbxAffineMat44 rotation;
      rotation.SetRotation(Vector(node->LclRotation, f));
      // An unturned light at (1, 2, 3) therefore aims at (1, -8, 3).
      point = rotation.MultiplyVector(KFbxVector4(0, -10, 0));
      const KFbxVector4 p = Vector(node->LclTranslation, f);
      for (int i = 0; i < 3; ++i)
        point[i] += p[i];
    }
    m->target.values[f] = ToFilePoint(point);
  }
  StoreSpotMotion3ds(mDatabase, m);
  FreeSpotMotion3ds(&m);
}

// Stands in for a target node: a point 10 units along the camera's x axis from its position, so an
// unturned camera at the origin looks at (10, 0, 0).
KFbxVector4 KFbx3dsWriter::CameraTarget(KFbxNode* node, int frame) const {
  KFbxAffineMat44 rotation;
  rotation.SetRotation(Vector(node->LclRotation, frame));
  KFbxVector4 point = rotation.MultiplyVector(KFbxVector4(10, 0, 0));
  const KFbxVector4 p = Vector(node->LclTranslation, frame);
  for (int i = 0; i < 3; ++i)
    point[i] += p[i];
  return point;
}

double KFbx3dsWriter::ComputedRoll(KFbxNode* node, int frame) const {
  // The angle between the camera's z axis and the kit's up axis, its sign
  // from the side of the target point the axis lies on.
  KFbxAffineMat44 rotation;
  rotation.SetRotation(Vector(node->LclRotation, frame));
  const KFbxVector4 z = rotation.MultiplyVector(KFbxVector4(0, 0, 1));
  const KFbxVector4 t = CameraTarget(node, frame), p = Vector(node->LclTranslation, frame);
  // A level z axis gives a roll of about 0 and one pointing straight up gives 90. The clamp keeps
  // rounding errors out of acos.
  double roll = 90.0 - std::acos(std::clamp(z[1], -1.0, 1.0)) * 180.0 / 3.1416;
  const KFbxVector4 h(-t[2], 0, t[0]);  // t x (0, 1, 0)
  double minus = 0, plus = 0;
  for (int i = 0; i < 3; ++i) {
    const double u = z[i] + p[i];
    minus += (-h[i] - u) * (-h[i] - u);
    plus += (h[i] - u) * (h[i] - u);
  }
  // The nearer of the two side points decides the sign; equal distances count as the minus side.
  return std::sqrt(minus) <= std::sqrt(plus) ? -roll : roll;
}

// Writes the camera's record, its background colour and its motion. Without a target node both the
// aim point and the roll are worked out from the node's rotation.
void KFbx3dsWriter::ExportCamera(KFbxNode* node) {
  auto* camera = static_cast<KFbxCamera*>(node->GetNodeAttribute());
  CameraRecord3ds* r = nullptr;
  NewCameraRecord3ds(&r);
  if (!r) return;
  CopyField3ds(r->name, node->GetName());
  r->position = ToFilePoint(Vector(node->LclTranslation, 0));
  KFbxNode* target = node->GetLookAtTarget();
  if (target) r->target = ToFilePoint(Vector(target->LclTranslation, 0));
  // The file's field of view is horizontal.
  auto horizontal = [camera](double vertical) {
    const double width = camera->FilmWidth.GetDouble(), height = camera->FilmHeight.GetDouble();
    // A film height of 0 is treated as a square film. With an aspect of 2 and no squeeze, a
    // vertical angle of 53.13 degrees has a half-angle tangent of 0.5, which becomes 1 and gives
    // 90 degrees.
    const double aspect = height != 0 ? width / height : 1.0;
    return 2.0 *
           std::atan(std::tan(vertical * 0.017453292519943295 * 0.5) * aspect * camera->FilmSqueezeRatio.GetDouble()) *
           57.29577951308232;
  };
  // An animated field of view is converted in a copy of its curve.
  KFbxAnimCurve* const sceneFovCurve = Curve(camera->FieldOfView, -1);
  // The scene's own curve must keep its vertical angles, so the keys are converted in a copy that
  // is deleted on every way out of the method.
  std::unique_ptr<KFbxAnimCurve, void (*)(KFbxAnimCurve*)> fovCopy(
      sceneFovCurve ? KFbxAnimCurve::Create(GetManager(), "") : nullptr, [](KFbxAnimCurve* curve) {
        if (curve) curve->Delete();
      });
  KFbxAnimCurve* const fovCurve = fovCopy.get();
  if (fovCurve) {
    fovCurve->CopyFrom(*sceneFovCurve);
    fovCurve->BeginKeyChanges();
    for (int k = 0; k < fovCurve->GetKeyCount(); ++k)
      fovCurve->SetKeyValue(k, float(horizontal(fovCurve->GetKeyValue(k))));
    fovCurve->EndKeyChanges();
  }
  double fov = camera->FieldOfView.GetDouble();
  // Brings the fixed field of view to a horizontal angle according to the aperture mode; modes not
  // listed use FieldOfView as it stands.
  switch (camera->GetApertureMode()) {
    case eKFbxApertureHorizAndVert: fov = camera->FieldOfViewX.GetDouble(); break;
    case eKFbxApertureFocalLength: fov = camera->ComputeFieldOfView(camera->FocalLength.GetDouble()); break;
    case eKFbxApertureVertical: fov = horizontal(fov); break;
    default: break;
  }
  // An animated angle replaces the fixed one, so that the camera record agrees with the first key
  // of its motion.
  if (fovCurve && mOptions.animation) fov = fovCurve->Evaluate(WriterFrame3ds(0));
  r->fov = float(fov);
  StoreCamera3ds(mDatabase, r);
  FreeCameraRecord3ds(&r);
  Background3ds* background = nullptr;
  NewBackground3ds(&background);
  if (background) {
    const KFbxVector4 c = [&] {
      double v[3] = {0, 0, 0};
      camera->BackgroundColor.GetValue(v, eKFbxVector);
      return KFbxVector4(v[0], v[1], v[2]);
    }();
    background->solid = {float(c[0]), float(c[1]), float(c[2])};
    StoreBackground3ds(mDatabase, background);
    FreeBackground3ds(&background);
  }
  const int n = KeyCount(node);
  // The target's track covers the keys of both nodes, also without animation.
  const int targetCount = target ? std::max(KeyCount(node, true), KeyCount(target, true)) : n;
  CameraMotion3ds* m = nullptr;
  NewCameraMotion3ds(&m, uint32_t(n), uint32_t(n), uint32_t(n), uint32_t(targetCount));
  if (!m) return;
  CopyField3ds(m->name, node->GetName());
  CopyField3ds(m->parent, ParentName(node, false));
  CopyField3ds(m->targetParent, target ? ParentName(target, false) : ParentName(node, false));
  for (int f = 0; f < n; ++f) {
    for (auto* key : {&m->position.keys[f], &m->fov.keys[f], &m->roll.keys[f]})
      *key = KeyHeader3ds{uint32_t(f), 7, 0, 0, 0, 0, 0};
    m->position.values[f] = ToFilePoint(Vector(node->LclTranslation, f));
    m->fov.values[f] = float(fovCurve && mOptions.animation ? fovCurve->Evaluate(WriterFrame3ds(f)) : fov);
    // The file keeps a camera's direction as a position and a target and has no rotation track for
    // it. Without a target node, the tilt contained in the rotation is therefore added to the Roll
    // property.
    double roll = Channel(camera->Roll, -1, f);
    if (!target) roll += ComputedRoll(node, f);
    m->roll.values[f] = float(roll);
  }
  // Runs over targetCount frames, which may be more than the camera's own keys when the target
  // node moves for longer.
  for (int f = 0; f < targetCount; ++f) {
    m->target.keys[f] = KeyHeader3ds{uint32_t(f), 7, 0, 0, 0, 0, 0};
    m->target.values[f] = ToFilePoint(target ? Vector(target->LclTranslation, f) : CameraTarget(node, f));
  }
  StoreCameraMotion3ds(mDatabase, m);
  FreeCameraMotion3ds(&m);
}

namespace {

// The registry calls this to make a writer; the third argument is not used.
KFbxWriter* KFbxMake3dsWriter(KFbxKitManager* manager, int index, int) {
  return KFbxNew<KFbx3dsWriter>(manager, index);
}

// A program that links the writer exports to ".3ds" files through the registry.
const bool k3dsWriterInstalled = (KFbx3dsWriterInitialize(), true);

}  // namespace

// Runs while the program's static objects are set up, through k3dsWriterInstalled, and can also be
// called directly; a repeated call passes the same maker again.
void KFbx3dsWriterInitialize() { KFbxSetExtraFormatMakers(eKFbxExtra3dsWriter, nullptr, &KFbxMake3dsWriter); }
