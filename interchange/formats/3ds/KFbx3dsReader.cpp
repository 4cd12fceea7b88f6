#include "interchange/formats/3ds/KFbx3dsReader.h"

#include "interchange/formats/3ds/toolkit/ChunkData3ds.h"
#include "interchange/formats/3ds/toolkit/ChunkIds3ds.h"
#include "interchange/formats/3ds/toolkit/ChunkNode3ds.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/animation/KFbxMaterialConverter.h"
#include "interchange/animation/filters/KFCurveFilterKeyReducer.h"
#include "interchange/animation/filters/KFCurveFilterUnroll.h"
#include "interchange/base/animation/KFbxTakeEntry.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/math/KFbxMat44.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxColor.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxLight.h"
#include "interchange/scene/nodes/KFbxMarker.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/document/KFbxSceneCameraSettings.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

namespace {

const char* const kReaderOptionBase3ds = "Import|AdvOptGrp|FileFormat|Torvek_Ed|";

void SetVector3ds(KFbxProperty& property, double x, double y, double z) {
  const double v[3] = {x, y, z};
  property.SetValue(v, eKFbxVector);
}
void SetNumber3ds(KFbxProperty& property, double value) { property.SetValue(&value, eKFbxNumber); }
void SetBool3ds(KFbxProperty& property, bool value) { property.SetValue(&value, eKFbxBool); }
void SetInteger3ds(KFbxProperty& property, int value) { property.SetValue(&value, eKFbxInteger); }

// Frame f at 30 frames per second.
KTime FrameTime3ds(int64_t frame) {
  KTime time;
  time.SetTime(0, 0, 0, int(frame), 0, KTime::Frames30);
  return time;
}

KFbxAnimCurve* ChannelCurve3ds(KFbxProperty& property, KFbxAnimLayer* layer, const char* channel) {
  if (!property.IsValid() || !layer) return nullptr;
  const KString name = property.GetName();
  const KString node = KFbxAnimCurveNode::GetNodeNameForProperty(name.Text());
  return property.GetAnimCurve(layer, node.Text(), channel ? channel : name.Text(), true);
}

// The node name, "name.instance" when there is an instance name.
std::string NodeName3ds(const char* name, const char* instance) {
  std::string text = name ? name : "";
  if (instance && *instance) text += std::string(".") + instance;
  return text;
}

KFbxVector4 RotationToEuler3ds(const KFbxVector4& quaternion) {
  KFbxAffineMat44 m;
  m.SetQuaternion(quaternion);
  return m.GetRotation();
}

KFbxVector4 MultiplyQuaternion3ds(const KFbxVector4& a, const KFbxVector4& b) {
  // a x b for quaternions (x, y, z, w).
  return KFbxVector4(
      a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1], a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
      a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3], a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]);
}

// Every record of a kind, by index, into items (each with a record field).
template <typename Item, typename Record> void FetchRecords3ds(ChunkDatabase3ds* db, std::vector<Item>& items,
                                                               uint32_t (*count)(ChunkDatabase3ds*),
                                                               void (*get)(ChunkDatabase3ds*, uint32_t, Record**)) {
  items.assign(count(db), Item());
  for (size_t i = 0; i < items.size() && !ErrorPending3ds(); ++i)
    get(db, uint32_t(i), &items[i].record);
}

// The whole name of material entry index, as its MAT_NAME chunk holds it
// up to its end (the record's field keeps 16 characters; names longer than
// that, as other writers make them, would otherwise run together).
std::string MaterialEntryName3ds(ChunkDatabase3ds* db, uint32_t index, const MaterialRecord3ds& record) {
  ChunkNode3ds* entry = MaterialAtIndex3ds(db, index);
  ChunkNode3ds* name = nullptr;
  if (entry) FindInSiblings3ds(entry->child, Chunk3ds::MAT_NAME, &name);
  auto* text = name ? static_cast<StringRecord3ds*>(LoadChunkData3ds(name)) : nullptr;
  return text && text->text ? std::string(text->text) : std::string(record.name);
}

// The whole names of the material groups of a mesh's object chunk, in the
// order the record took them: the groups of the last face array that
// loads. A group the record has and the chunks do not keeps the record's
// name.
std::vector<std::string> MaterialGroupNames3ds(ChunkNode3ds* object, const MeshRecord3ds& record) {
  std::vector<std::string> names;
  ChunkNode3ds* tri = nullptr;
  if (object) FindInSiblings3ds(object->child, Chunk3ds::N_TRI_OBJECT, &tri);
  for (ChunkNode3ds* c = tri ? tri->child : nullptr; c; c = c->next) {
    if (c->id != Chunk3ds::FACE_ARRAY || !LoadChunkData3ds(c)) continue;
    names.clear();
    for (ChunkNode3ds* g = c->child; g && names.size() < record.groupCount; g = g->next) {
      if (g->id != Chunk3ds::MSH_MAT_GROUP) continue;
      auto* group = static_cast<MaterialGroupRecord3ds*>(LoadChunkData3ds(g));
      names.emplace_back(group && group->name ? group->name : "");
    }
  }
  for (size_t g = 0; g < names.size() && record.groups; ++g)
    if (names[g].empty()) names[g] = record.groups[g].name;
  return names;
}

// Drops the items whose record could not be read (a chunk the count found
// but whose name or data is missing): nothing after the fetch makes a node,
// light, camera or material of an item without its record.
template <typename Item> void DropUnread3ds(std::vector<Item>& items) {
  std::erase_if(items, [](const Item& item) { return item.record == nullptr; });
}

}  // namespace

KFbx3dsReader::KFbx3dsReader(KFbxKitManager* manager, int readerId) : KFbxReader(manager, readerId) {}

KFbx3dsReader::~KFbx3dsReader() {
  ReleaseDatabase();
  CloseFile();
}

bool KFbx3dsReader::OpenFileByName(const char* fileName) {
  CloseFile();
  // A folder opens as a stream of no bytes: only regular files are read.
  std::error_code error;
  if (!fileName || !std::filesystem::is_regular_file(fileName, error)) {
    GetStatus().SetLastError(eFileNotOpened);
    return false;
  }
  mFileName = fileName;
  ClearErrors3ds();
  mFile = OpenChunkFile3ds(fileName, "rb");
  if (!mFile) {
    ClearErrors3ds();
    GetStatus().SetLastError(eFileNotOpened);
    return false;
  }
  return true;
}

bool KFbx3dsReader::CloseFile() {
  if (mFile) CloseChunkFile3ds(mFile);
  mFile = nullptr;
  return true;
}

KFbxVector4 KFbx3dsReader::KeyQuaternion(const Rotation3ds& key) {
  KFbxVector4 axis(key.x, key.z, -key.y, 0);
  const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  if (length > 0)
    for (int i = 0; i < 3; ++i)
      axis[i] /= length;
  const double half = -double(key.angle) / 2.0;
  KFbxVector4 q(axis[0] * std::sin(half), axis[1] * std::sin(half), axis[2] * std::sin(half), std::cos(half));
  const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (norm > 0)
    for (int i = 0; i < 4; ++i)
      q[i] /= norm;
  return q;
}

bool KFbx3dsReader::ReadDocument(KFbxDocument* document) {
  mScene = SceneToRead(document, mFile != nullptr);
  if (!mScene) return false;
  KFbxIOSettings* settings = GetIOSettings();
  auto option = [&](const char* name) {
    return settings ? settings->GetBoolOption((std::string(kReaderOptionBase3ds) + name).c_str(), true) : true;
  };
  mOptions.texture = option("Texture");
  mOptions.material = option("Material");
  mOptions.animation = option("Animation");
  mOptions.mesh = option("Mesh");
  mOptions.light = option("Light");
  mOptions.camera = option("Camera");
  mOptions.filter = option("Filter");
  mOptions.ambientLight = option("AmbientLight");
  mOptions.smoothGroup = option("Smoothgroup");
  mOptions.referenceNode = option("ReferenceNode");
  mOptions.rescaling = option("Rescaling");
  mScale = mOptions.rescaling ? 2.54 : 1.0;

  ClearErrors3ds();
  // The toolkit's first error, where the file stood when it was found.
  std::error_code sizeError;
  const uintmax_t fileSize = std::filesystem::file_size(mFileName, sizeError);
  auto failed = [&] {
    if (!ErrorPending3ds()) return false;
    const ErrorEntry3ds* first = ErrorList3ds();
    const int32_t code = first ? first->code : 0;
    const uint32_t at = CurrentFilePosition3ds();
    std::string reason;
    if (code == ERR_READING_FILE && !sizeError && at >= fileSize)
      reason = "the file ends inside a chunk, after its " + std::to_string(fileSize) + " bytes";
    else if (code == ERR_READING_FILE)
      reason = "a chunk's data ends too soon, at byte " + std::to_string(at);
    else if (code == ERR_INVALID_CHUNK)
      reason = "a chunk's length or count does not fit the file, at byte " + std::to_string(at);
    else if (code == ERR_NO_MEM)
      reason = "not enough memory";
    else
      reason = std::string(first && first->text ? first->text : "unknown error") + ", at byte " + std::to_string(at);
    GetStatus().SetLastErrorWithText(eFileCorrupted, ("File is corrupted: " + reason).c_str());
    return true;
  };
  NewDatabaseRecord3ds(&mDatabase);
  if (failed()) return false;
  LoadDatabase3ds(mFile, mDatabase);
  if (failed()) return false;
  if (DatabaseKind3ds(mDatabase) == kNoDatabase3ds) {
    GetStatus().SetLastErrorWithText(
        eFileCorrupted, "File is corrupted: it does not begin with a scene, project or material library chunk");
    return false;
  }
  NewMeshSettings3ds(&mSettings);
  GetMeshSettings3ds(mDatabase, &mSettings);
  if (failed()) return false;
  if (mSettings->masterScale > 0) mScale *= mSettings->masterScale;

  FetchRecords3ds(mDatabase, mMeshes, CountMeshes3ds, GetMeshByIndex3ds);
  if (failed()) return false;
  mOmnis.clear();
  mSpots.clear();
  if (mOptions.light) {
    FetchRecords3ds(mDatabase, mOmnis, CountOmniLights3ds, GetOmniLightByIndex3ds);
    FetchRecords3ds(mDatabase, mSpots, CountSpotLights3ds, GetSpotLightByIndex3ds);
    DropUnread3ds(mOmnis);
    DropUnread3ds(mSpots);
  }
  mCameras.clear();
  if (mOptions.camera) {
    FetchRecords3ds(mDatabase, mCameras, CountCameras3ds, GetCameraByIndex3ds);
    DropUnread3ds(mCameras);
  }
  FetchRecords3ds(mDatabase, mMaterials, CountMaterials3ds, GetMaterialByIndex3ds);
  for (size_t i = 0; i < mMaterials.size() && !ErrorPending3ds(); ++i)
    if (mMaterials[i].record) mMaterials[i].name = MaterialEntryName3ds(mDatabase, uint32_t(i), *mMaterials[i].record);
  DropUnread3ds(mMaterials);
  if (failed()) return false;

  // Keyframer nodes; a file without them gets one empty motion per item.
  FetchRecords3ds(mDatabase, mObjectNodes, CountObjectMotions3ds, GetObjectMotionByIndex3ds);
  const bool synthesized = mObjectNodes.empty();
  if (synthesized)
    for (MeshItem& mesh : mMeshes) {
      NodeItem<ObjectMotion3ds> item;
      NewObjectMotion3ds(&item.record, 0, 0, 0, 0, 0);
      if (item.record && mesh.record) std::memcpy(item.record->name, mesh.record->name, sizeof(item.record->name));
      mObjectNodes.push_back(item);
    }
  // Object nodes are matched to their chunks by position first.
  MatchObjectChunks(synthesized);
  DropUnread3ds(mObjectNodes);
  mOmniNodes.clear();
  mSpotNodes.clear();
  if (mOptions.light) {
    FetchRecords3ds(mDatabase, mOmniNodes, CountOmniMotions3ds, GetOmniMotionByIndex3ds);
    if (mOmniNodes.empty())
      for (LightItem& light : mOmnis) {
        NodeItem<OmniMotion3ds> item;
        NewOmniMotion3ds(&item.record, 0, 0);
        if (item.record && light.record) std::memcpy(item.record->name, light.record->name, sizeof(light.record->name));
        mOmniNodes.push_back(item);
      }
    DropUnread3ds(mOmniNodes);
    FetchRecords3ds(mDatabase, mSpotNodes, CountSpotMotions3ds, GetSpotMotionByIndex3ds);
    if (mSpotNodes.empty())
      for (LightItem& light : mSpots) {
        NodeItem<SpotMotion3ds> item;
        NewSpotMotion3ds(&item.record, 0, 0, 0, 0, 0, 0);
        if (item.record && light.record) std::memcpy(item.record->name, light.record->name, sizeof(light.record->name));
        mSpotNodes.push_back(item);
      }
    DropUnread3ds(mSpotNodes);
  }
  mCameraNodes.clear();
  if (mOptions.camera) {
    FetchRecords3ds(mDatabase, mCameraNodes, CountCameraMotions3ds, GetCameraMotionByIndex3ds);
    if (mCameraNodes.empty())
      for (CameraItem& camera : mCameras) {
        NodeItem<CameraMotion3ds> item;
        NewCameraMotion3ds(&item.record, 0, 0, 0, 0);
        if (item.record && camera.record)
          std::memcpy(item.record->name, camera.record->name, sizeof(camera.record->name));
        mCameraNodes.push_back(item);
      }
    DropUnread3ds(mCameraNodes);
  }
  if (failed()) return false;

  const bool built = BuildScene(mScene);
  ReleaseDatabase();
  if (built) {
    // Layer textures become textures of the materials' channels.
    KFbxMaterialConverter converter(mScene->GetManager());
    converter.AssignTexturesToMaterials(mScene);
  }
  if (!built && GetStatus().GetLastErrorID() == 0) GetStatus().SetLastError(eFileCorrupted);
  return built;
}

void KFbx3dsReader::ReleaseDatabase() {
  for (MeshItem& item : mMeshes)
    FreeMeshRecord3ds(&item.record);
  for (auto* list : {&mOmnis, &mSpots})
    for (LightItem& item : *list)
      if (item.record) FreeLightRecord3ds(&item.record);
  for (CameraItem& item : mCameras)
    FreeCameraRecord3ds(&item.record);
  for (MaterialItem& item : mMaterials)
    FreeMaterialRecord3ds(&item.record);
  for (auto& item : mObjectNodes)
    FreeObjectMotion3ds(&item.record);
  for (auto& item : mOmniNodes)
    FreeOmniMotion3ds(&item.record);
  for (auto& item : mSpotNodes)
    FreeSpotMotion3ds(&item.record);
  for (auto& item : mCameraNodes)
    FreeCameraMotion3ds(&item.record);
  if (mSettings) FreeMeshSettings3ds(&mSettings);
  if (mDatabase) FreeDatabaseRecord3ds(&mDatabase);
  mMaterialIndex.clear();
  mTexturesByName.clear();
  ClearErrors3ds();
}

bool KFbx3dsReader::BuildScene(KFbxScene* scene) {
  if (KFbxGlobalSettings* global = scene->GetGlobalSettings()) {
    if (mOptions.ambientLight && mSettings)
      global->SetAmbientColor(
          KFbxColor(mSettings->ambientLight.r, mSettings->ambientLight.g, mSettings->ambientLight.b));
    else
      global->SetAmbientColor(KFbxColor(0, 0, 0));
  }
  Background3ds* background = nullptr;
  NewBackground3ds(&background);
  GetBackground3ds(mDatabase, &background);
  if (background) {
    if (KFbxSceneCameraSettings* cameras = scene->GetCameraSettings()) {
      KFbxCamera* producers[] = {cameras->GetCameraProducerPerspective(), cameras->GetCameraProducerTop(),
                                 cameras->GetCameraProducerBottom(),      cameras->GetCameraProducerFront(),
                                 cameras->GetCameraProducerBack(),        cameras->GetCameraProducerRight(),
                                 cameras->GetCameraProducerLeft()};
      for (KFbxCamera* producer : producers)
        if (producer)
          SetVector3ds(producer->BackgroundColor, background->solid.r, background->solid.g, background->solid.b);
    }
    for (CameraItem& item : mCameras)
      if (item.camera)
        SetVector3ds(item.camera->BackgroundColor, background->solid.r, background->solid.g, background->solid.b);
    FreeBackground3ds(&background);
  }
  ClearErrors3ds();
  if (mOptions.material && !ReadMaterials(scene)) return false;
  if (!CreateAttributes(scene) || !CreateNodes(scene)) return false;
  mRoot = scene->GetRootNode();
  if (!mRoot) return false;
  if (mOptions.referenceNode) {
    KFbxNode* reference = KFbxNode::Create(scene, "Fbx_Root");
    if (!reference) return false;
    mRoot->AddChild(reference);
    SetVector3ds(reference->LclScaling, mScale, mScale, mScale);
    mRoot = reference;
  }
  if (!ParentNodes(scene)) return false;
  mStack = nullptr;
  mLayer = nullptr;
  if (mOptions.animation) {
    mStack = KFbxAnimStack::Create(scene, "Take 001");
    mLayer = mStack ? KFbxAnimLayer::Create(scene, "Base Layer") : nullptr;
    if (mLayer)
      mStack->AddMember(mLayer);
    else
      mOptions.animation = false;
  }
  mFirstFrame = std::numeric_limits<int64_t>::max();
  mLastFrame = std::numeric_limits<int64_t>::min();
  if (!ReadTracks()) return false;
  if (mStack) {
    // The span of every key made (the root node's interval would need the
    // animation library's interval hook, which nothing installs here).
    KTime start = FrameTime3ds(mFirstFrame), stop = FrameTime3ds(mLastFrame);
    if (mFirstFrame > mLastFrame) {
      start = FrameTime3ds(0);
      stop = FrameTime3ds(150);
    }
    const KString name("Take 001");
    scene->ActiveAnimStackName.SetValue(&name, eKFbxString);
    KFbxTakeEntry entry;
    entry.mName = name;
    entry.mLocalTime.Set(start, stop);
    entry.mReferenceTime.Set(start, stop);
    KFbxSetTakeInfo(scene, entry);
  }
  return true;
}

KFbxFileTexture* KFbx3dsReader::MakeTexture(KFbxScene* scene, const TextureMap3ds& map, const std::string& suffix) {
  std::string name = map.name;
  if (mTexturesByName.count(name)) name += suffix;
  KFbxFileTexture* texture = KFbxFileTexture::Create(scene, name.c_str());
  if (!texture) {
    GetWarningTextObject() += (std::string("Unable to load texture file: ") + map.name + " .\n").c_str();
    return nullptr;
  }
  mTexturesByName.emplace(name, texture);
  const KString folder = KFbxGetDirectory(mFileName.c_str());
  const std::string joined = (folder.GetLen() ? std::string(folder.Text()) + "/" : std::string()) + map.name;
  texture->SetFileName(KFbxCleanPath(joined.c_str()).Text());
  SetNumber3ds(texture->Alpha, map.strength);
  SetInteger3ds(texture->CurrentTextureBlendMode, 0);
  const double su = map.uScale, sv = map.vScale, ou = map.uOffset, ov = map.vOffset, r = map.rotation;
  if (r == 0.0) {
    texture->SetTranslation(-(((1 - 1 / su) * 0.5) + ou) * su, -(((1 - 1 / sv) * 0.5) - ov) * sv);
  } else {
    KFbxAffineMat44 rotation;
    rotation.SetRotation(KFbxVector4(0, 0, -r));
    const KFbxVector4 p = rotation.MultiplyVector(KFbxVector4(-(ou + 0.5) * su, -(0.5 - ov) * sv, 0));
    texture->SetTranslation(p[0] + 0.5, p[1] + 0.5);
    texture->SetRotation(0, 0, -r);
  }
  texture->SetScale(su, sv);
  const int wrap = map.tiling == 1 ? 0 : 1;
  texture->SetWrapMode(wrap, wrap);
  return texture;
}

bool KFbx3dsReader::ReadMaterials(KFbxScene* scene) {
  mMaterialIndex.clear();
  for (size_t i = 0; i < mMaterials.size(); ++i) {
    MaterialItem& item = mMaterials[i];
    const MaterialRecord3ds& r = *item.record;
    KFbxSurfacePhong* phong = KFbxSurfacePhong::Create(scene, item.name.c_str());
    if (!phong) return false;
    item.material = phong;
    mMaterialIndex.emplace(item.name, i);
    if (mOptions.texture && r.texture.name[0]) {
      item.textures.first = MakeTexture(scene, r.texture, "-" + std::to_string(i));
      if (r.texture2.name[0]) item.textures.second = MakeTexture(scene, r.texture2, "-" + std::to_string(i) + ".2");
    }
    SetVector3ds(phong->AmbientColor, r.ambient.r, r.ambient.g, r.ambient.b);
    SetNumber3ds(phong->AmbientFactor, 1.0);
    SetVector3ds(phong->DiffuseColor, r.diffuse.r, r.diffuse.g, r.diffuse.b);
    SetNumber3ds(phong->DiffuseFactor, 1.0);
    SetVector3ds(phong->SpecularColor, r.specular.r, r.specular.g, r.specular.b);
    SetNumber3ds(phong->SpecularFactor, r.shinStrength / 0.75);
    SetNumber3ds(phong->ShininessExponent, std::pow(2.0, 10.0 * std::min(1.0, 2.0 * r.shininess)));
    if (r.selfIllumPercent != 0.0f) {
      SetVector3ds(phong->EmissiveColor, r.diffuse.r, r.diffuse.g, r.diffuse.b);
      SetNumber3ds(phong->EmissiveFactor, r.selfIllumPercent);
    }
    SetNumber3ds(phong->TransparencyFactor, r.transparency);
    SetVector3ds(phong->TransparentColor, 1, 1, 1);
    if (KFbxFileTexture* first = item.textures.first) {
      SetBool3ds(first->UseMaterial, r.texture.strength < 1.0f);
    }
  }
  return true;
}

KFbxSurfaceMaterial* KFbx3dsReader::FindMaterial(const char* name) const {
  auto found = mMaterialIndex.find(name ? name : "");
  return found == mMaterialIndex.end() ? nullptr : mMaterials[found->second].material;
}

bool KFbx3dsReader::CreateAttributes(KFbxScene* scene) {
  for (MeshItem& item : mMeshes) {
    item.mesh = KFbxMesh::Create(scene, "");
    if (!item.mesh) return false;
    if (mOptions.mesh && item.record && item.record->faceCount &&
        !ConvertMesh(*item.record, item.groupNames, item.mesh, item.materials))
      return false;
    // Only the name is read from here on: the arrays go before the next mesh
    // is built, so that the records and the meshes do not peak together.
    if (item.record) {
      FreeMeshArrays3ds(item.record, 0x7F);
      item.record->vertexCount = item.record->vertexFlagCount = item.record->texVertexCount = 0;
      item.record->faceCount = item.record->groupCount = 0;
      item.record->procDataSize = 0;
    }
  }
  for (LightItem& item : mOmnis) {
    item.light = KFbxLight::Create(scene, "");
    if (!item.light) return false;
    SetInteger3ds(item.light->LightType, eKFbxLightPoint);
  }
  for (LightItem& item : mSpots) {
    item.light = KFbxLight::Create(scene, "");
    item.target = KFbxMarker::Create(scene, "");
    if (!item.light || !item.target) return false;
    SetInteger3ds(item.light->LightType, eKFbxLightSpot);
    if (item.record->spot && item.record->spot->useProjector && item.record->spot->projector) {
      const KString file(item.record->spot->projector);
      item.light->FileName.SetValue(&file, eKFbxString);
    }
  }
  Background3ds* background = nullptr;
  NewBackground3ds(&background);
  GetBackground3ds(mDatabase, &background);
  for (CameraItem& item : mCameras) {
    item.camera = KFbxCamera::Create(scene, "");
    item.target = KFbxMarker::Create(scene, "");
    if (!item.camera || !item.target) {
      FreeBackground3ds(&background);
      return false;
    }
    const CameraRecord3ds& r = *item.record;
    item.camera->SetNearPlane(r.nearRange * mScale);
    item.camera->SetFarPlane(r.farRange * mScale * 10.0);
    if (r.fov != 0.0f) SetNumber3ds(item.camera->FocalLength, 2400.0 / r.fov);
    item.camera->SetApertureMode(1);
    if (background)
      SetVector3ds(item.camera->BackgroundColor, background->solid.r, background->solid.g, background->solid.b);
  }
  FreeBackground3ds(&background);
  ClearErrors3ds();
  return true;
}

void KFbx3dsReader::MatchObjectChunks(bool synthesized) {
  for (size_t i = 0; i < mMeshes.size(); ++i) {
    ChunkNode3ds* object = FindObjectOfKind3ds(mDatabase, Chunk3ds::N_TRI_OBJECT, uint32_t(i));
    auto* name = object ? static_cast<StringRecord3ds*>(LoadChunkData3ds(object)) : nullptr;
    mMeshes[i].chunkName = name && name->text ? name->text : (mMeshes[i].record ? mMeshes[i].record->name : "");
    if (mMeshes[i].record) mMeshes[i].groupNames = MaterialGroupNames3ds(object, *mMeshes[i].record);
  }
  if (synthesized) {
    for (size_t i = 0; i < mObjectNodes.size(); ++i) {
      mObjectNodes[i].mesh = int(i);
      mObjectNodes[i].chunkName = mMeshes[i].chunkName;
    }
    return;
  }
  std::unordered_map<std::string, std::vector<int>> meshesByName;
  for (size_t i = 0; i < mMeshes.size(); ++i)
    meshesByName[mMeshes[i].chunkName].push_back(int(i));
  std::unordered_map<std::string, size_t> taken;
  for (size_t i = 0; i < mObjectNodes.size(); ++i) {
    NodeItem<ObjectMotion3ds>& item = mObjectNodes[i];
    if (!item.record) continue;
    ChunkNode3ds* node = FindNodeOfKindAt3ds(mDatabase, uint32_t(i), Chunk3ds::OBJECT_NODE_TAG);
    ChunkNode3ds *header = nullptr, *instance = nullptr;
    if (node) FindInSubtree3ds(node, Chunk3ds::NODE_HDR, &header);
    if (node) FindInSubtree3ds(node, Chunk3ds::INSTANCE_NAME, &instance);
    auto* named = header ? static_cast<NodeHeaderRecord3ds*>(LoadChunkData3ds(header)) : nullptr;
    auto* instanceText = instance ? static_cast<StringRecord3ds*>(LoadChunkData3ds(instance)) : nullptr;
    const std::string object = named && named->name ? named->name : item.record->name;
    item.chunkName =
        NodeName3ds(object.c_str(), instanceText && instanceText->text ? instanceText->text : item.record->instance);
    const char* parent = header ? ParentNameOf3ds(header) : nullptr;
    item.chunkParent = parent ? parent : item.record->parent;
    auto found = meshesByName.find(object);
    if (found == meshesByName.end()) continue;
    const size_t k = taken[object]++;
    item.mesh = found->second[k < found->second.size() ? k : 0];
  }
}

KFbxNode* KFbx3dsReader::CreateNamedNode(KFbxScene* scene, const std::string& wholeName) {
  std::string name = wholeName;
  if (name.size() > kNodeNameLimit) {
    name.resize(kNodeNameLimit);
    GetWarningTextObject() += ("Name of " + std::to_string(wholeName.size()) + " characters cut to its first " +
                               std::to_string(kNodeNameLimit) + ": \"" + name + "\"\n")
                                  .c_str();
  }
  // Named as its motion gives it: two motions of one name make two nodes of
  // that name (the kit's writers keep both).
  return KFbxNode::Create(scene, name.c_str());
}

bool KFbx3dsReader::CreateNodes(KFbxScene* scene) {
  mNodesByName.clear();
  auto remember = [this](KFbxNode* node, const std::string& name) { mNodesByName.emplace(name, node); };
  const double pivotScale = mOptions.referenceNode ? 1.0 : mScale;
  for (auto& item : mObjectNodes) {
    const ObjectMotion3ds& r = *item.record;
    const std::string name = item.chunkName.empty() ? NodeName3ds(r.name, r.instance) : item.chunkName;
    item.node = CreateNamedNode(scene, name);
    if (!item.node) return false;
    remember(item.node, name);
    if (!mOptions.mesh || item.mesh < 0 || size_t(item.mesh) >= mMeshes.size() || !mMeshes[size_t(item.mesh)].mesh)
      continue;
    MeshItem& mesh = mMeshes[size_t(item.mesh)];
    if (!mesh.pivoted) {
      const KFbxVector4 pivot(r.pivot.x * pivotScale, r.pivot.z * pivotScale, -r.pivot.y * pivotScale);
      KFbxVector4* points = mesh.mesh->GetControlPoints();
      for (int p = 0; points && p < mesh.mesh->GetControlPointsCount(); ++p)
        for (int a = 0; a < 3; ++a)
          points[p][a] -= pivot[a];
      mesh.pivoted = true;
    }
    item.node->SetNodeAttribute(mesh.mesh);
    for (KFbxSurfaceMaterial* material : mesh.materials)
      item.node->AddMaterial(material);
    mesh.materials.clear();
    if (mesh.mesh->GetTextureCount(0) > 0) item.node->SetShadingMode(4);
  }
  auto findLight = [](std::vector<LightItem>& lights, const char* name) -> int {
    for (size_t i = 0; i < lights.size(); ++i)
      if (lights[i].record && std::strcmp(lights[i].record->name, name) == 0) return int(i);
    return -1;
  };
  for (auto& item : mOmniNodes) {
    item.node = CreateNamedNode(scene, item.record->name);
    if (!item.node) return false;
    remember(item.node, item.record->name);
    item.source = findLight(mOmnis, item.record->name);
    if (item.source >= 0) item.node->SetNodeAttribute(mOmnis[size_t(item.source)].light);
  }
  for (auto& item : mSpotNodes) {
    const std::string name = item.record->name;
    item.node = CreateNamedNode(scene, name);
    item.target = CreateNamedNode(scene, name + ".Target");
    if (!item.node || !item.target) return false;
    remember(item.node, name);
    remember(item.target, name + ".Target");
    item.source = findLight(mSpots, item.record->name);
    if (item.source >= 0) {
      item.node->SetNodeAttribute(mSpots[size_t(item.source)].light);
      item.target->SetNodeAttribute(mSpots[size_t(item.source)].target);
    }
  }
  for (auto& item : mCameraNodes) {
    const std::string name = item.record->name;
    item.node = CreateNamedNode(scene, name);
    item.target = CreateNamedNode(scene, name + ".Target");
    if (!item.node || !item.target) return false;
    remember(item.node, name);
    remember(item.target, name + ".Target");
    for (size_t i = 0; i < mCameras.size(); ++i)
      if (mCameras[i].record && std::strcmp(mCameras[i].record->name, item.record->name) == 0) {
        item.source = int(i);
        item.node->SetNodeAttribute(mCameras[i].camera);
        item.target->SetNodeAttribute(mCameras[i].target);
        break;
      }
  }
  return true;
}

bool KFbx3dsReader::ParentNodes(KFbxScene*) {
  // Under the parent of that name, else under the root; false when even the
  // root refuses the node.
  auto attach = [this](KFbxNode* node, const char* parentName) -> KFbxNode* {
    if (parentName && *parentName) {
      auto found = mNodesByName.find(parentName);
      if (found != mNodesByName.end() && found->second != node && found->second->AddChild(node)) return found->second;
    }
    return mRoot->AddChild(node) ? mRoot : nullptr;
  };
  for (auto& item : mObjectNodes)
    if (!attach(item.node, item.chunkName.empty() ? item.record->parent : item.chunkParent.c_str())) return false;
  for (auto& item : mOmniNodes)
    attach(item.node, item.record->parent);
  auto targeted = [&](KFbxNode* node, KFbxNode* target, const char* parent, const char* targetParent) {
    KFbxNode* parentNode = attach(node, parent);
    KFbxNode* under = nullptr;
    if (targetParent && *targetParent) {
      auto found = mNodesByName.find(targetParent);
      if (found != mNodesByName.end() && found->second != target) under = found->second;
    } else {
      under = parentNode;
    }
    if (!under || !under->AddChild(target)) mRoot->AddChild(target);
    node->SetLookAtTarget(target);
  };
  for (auto& item : mSpotNodes) {
    targeted(item.node, item.target, item.record->parent, item.record->targetParent);
    item.node->SetPostTargetRotation(KFbxVector4(0, 0, 90));
  }
  for (auto& item : mCameraNodes)
    targeted(item.node, item.target, item.record->parent, item.record->targetParent);
  return true;
}

template <typename Value> std::vector<uint32_t> KFbx3dsReader::KeptKeys(const Track3ds<Value>& track) {
  std::vector<uint32_t> kept;
  int64_t last = std::numeric_limits<int32_t>::min();
  for (uint32_t i = 0; track.keys && i < track.keyCount; ++i) {
    const int64_t frame = int32_t(track.keys[i].frame);
    if (frame <= last) continue;
    last = frame;
    kept.push_back(i);
  }
  return kept;
}

namespace {

void SetTcbKey3ds(KFbxAnimCurve* curve, const KeyHeader3ds& key, double value, int64_t& first, int64_t& last) {
  if (!curve) return;
  first = std::min<int64_t>(first, int32_t(key.frame));
  last = std::max<int64_t>(last, int32_t(key.frame));
  const KTime time = FrameTime3ds(int32_t(key.frame));
  const int index = curve->KeyAdd(time);
  if (index < 0) return;
  curve->KeySetTCB(index, time, float(value), (key.flags & 1) ? key.tension : 0.0f,
                   (key.flags & 2) ? key.continuity : 0.0f, (key.flags & 4) ? key.bias : 0.0f);
}

}  // namespace

void KFbx3dsReader::FinishCurves(KFbxAnimCurve** curves, int count, bool unroll) {
  KFCurve* legacy[3] = {};
  int present = 0;
  for (int i = 0; i < count; ++i) {
    if (!curves[i]) return;
    curves[i]->EndKeyChanges();
    legacy[present++] = curves[i]->GetKFCurve();
  }
  for (int i = 0; i < present; ++i)
    if (!legacy[i]) return;
  if (unroll && present == 3) {
    KFCurveFilterUnroll filter;
    filter.SetQualityThreshold(0.25);
    filter.SetQualityCheck(true);
    filter.Apply(legacy, 3);
  }
  if (mOptions.filter) {
    KFCurveFilterKeyReducer reducer;
    reducer.SetPrecision(1.0);
    reducer.Apply(legacy, present);
  }
}

void KFbx3dsReader::CurveTrack(KFbxProperty& property, const KeyHeader3ds* keys, const std::vector<uint32_t>& kept,
                               int channels, bool unroll, const std::function<KFbxVector4(uint32_t)>& value) {
  if (!mOptions.animation || kept.empty()) return;
  static const char* const kAxes[3] = {"X", "Y", "Z"};
  KFbxAnimCurve* curves[3] = {};
  for (int a = 0; a < channels; ++a) {
    curves[a] = ChannelCurve3ds(property, mLayer, channels == 1 ? nullptr : kAxes[a]);
    if (curves[a]) {
      curves[a]->ReserveKeys(int(kept.size()));
      curves[a]->BeginKeyChanges();
    }
  }
  for (uint32_t i : kept) {
    const KFbxVector4 v = value(i);
    for (int a = 0; a < channels; ++a)
      SetTcbKey3ds(curves[a], keys[i], v[a], mFirstFrame, mLastFrame);
  }
  FinishCurves(curves, channels, unroll);
}

void KFbx3dsReader::PositionTrack(KFbxProperty& property, const Track3ds<Point3ds>& track) {
  const double s = mOptions.referenceNode ? 1.0 : mScale;
  auto convert = [s](const Point3ds& p) { return KFbxVector4(p.x * s, p.z * s, -p.y * s); };
  const KFbxVector4 first = track.values && track.keyCount ? convert(track.values[0]) : KFbxVector4();
  SetVector3ds(property, first[0], first[1], first[2]);
  if (track.values)
    CurveTrack(property, track.keys, KeptKeys(track), 3, false, [&](uint32_t i) { return convert(track.values[i]); });
}

void KFbx3dsReader::ScaleTrack(KFbxNode* node, const Track3ds<Point3ds>& track) {
  auto convert = [](const Point3ds& p) { return KFbxVector4(p.x, p.z, p.y); };
  const KFbxVector4 first = track.values && track.keyCount ? convert(track.values[0]) : KFbxVector4(1, 1, 1);
  SetVector3ds(node->LclScaling, first[0], first[1], first[2]);
  if (track.values)
    CurveTrack(node->LclScaling, track.keys, KeptKeys(track), 3, false,
               [&](uint32_t i) { return convert(track.values[i]); });
}

void KFbx3dsReader::RotationTrack(KFbxNode* node, const Track3ds<Rotation3ds>& track) {
  const Rotation3ds fallback{0, 0, 0, 1};  // angle 0 about the kit's y axis
  const KFbxVector4 first =
      RotationToEuler3ds(KeyQuaternion(track.values && track.keyCount ? track.values[0] : fallback));
  SetVector3ds(node->LclRotation, first[0], first[1], first[2]);
  if (!track.values) return;
  // Keys are relative to the previous key: the curves get the accumulated
  // rotation of the kept keys.
  KFbxVector4 accumulated(0, 0, 0, 1);
  CurveTrack(node->LclRotation, track.keys, KeptKeys(track), 3, true, [&](uint32_t i) {
    accumulated = MultiplyQuaternion3ds(KeyQuaternion(track.values[i]), accumulated);
    return RotationToEuler3ds(accumulated);
  });
}

void KFbx3dsReader::ColorTrack(KFbxProperty& property, const Track3ds<ColorF3ds>& track) {
  const ColorF3ds first = track.values && track.keyCount ? track.values[0] : ColorF3ds{1, 1, 1};
  SetVector3ds(property, first.r, first.g, first.b);
  if (track.values)
    CurveTrack(property, track.keys, KeptKeys(track), 3, false,
               [&](uint32_t i) { return KFbxVector4(track.values[i].r, track.values[i].g, track.values[i].b); });
}

void KFbx3dsReader::ValueTrack(KFbxProperty& property, const Track3ds<float>& track, double fallback) {
  SetNumber3ds(property, track.values && track.keyCount ? double(track.values[0]) : fallback);
  if (track.values)
    CurveTrack(property, track.keys, KeptKeys(track), 1, false,
               [&](uint32_t i) { return KFbxVector4(track.values[i], 0, 0); });
}

bool KFbx3dsReader::ReadTracks() {
  for (auto& item : mObjectNodes) {
    PositionTrack(item.node->LclTranslation, item.record->position);
    RotationTrack(item.node, item.record->rotation);
    ScaleTrack(item.node, item.record->scale);
  }
  for (auto& item : mOmniNodes) {
    PositionTrack(item.node->LclTranslation, item.record->position);
    if (item.source < 0) continue;
    KFbxLight* light = mOmnis[size_t(item.source)].light;
    ColorTrack(light->Color, item.record->color);
    SetNumber3ds(light->Intensity, 100.0 * mOmnis[size_t(item.source)].record->multiplier);
  }
  for (auto& item : mSpotNodes) {
    PositionTrack(item.node->LclTranslation, item.record->position);
    PositionTrack(item.target->LclTranslation, item.record->target);
    if (item.source < 0) continue;
    KFbxLight* light = mSpots[size_t(item.source)].light;
    ColorTrack(light->Color, item.record->color);
    ValueTrack(light->ConeAngle, item.record->hotspot, 45.0);
    SetNumber3ds(light->Intensity, 100.0 * mSpots[size_t(item.source)].record->multiplier);
  }
  for (auto& item : mCameraNodes) {
    PositionTrack(item.node->LclTranslation, item.record->position);
    PositionTrack(item.target->LclTranslation, item.record->target);
    if (item.source < 0) continue;
    KFbxCamera* camera = mCameras[size_t(item.source)].camera;
    ValueTrack(camera->FieldOfView, item.record->fov, 45.0);
    ValueTrack(camera->Roll, item.record->roll, 0.0);
  }
  return true;
}

namespace {

KFbxReader* KFbxCreate3dsReader(KFbxKitManager* manager, KFbxImporter*, int, int index) {
  return KFbxNew<KFbx3dsReader>(manager, index);
}

}  // namespace

void KFbx3dsReaderInitialize() { KFbxSetBuiltInReaderCreate(eKFbxBuiltIn3dsReader, &KFbxCreate3dsReader); }
