#pragma once
// KFbx3dsReader: the kit's reader of 3DS scene files. The whole file is
// loaded into the toolkit's chunk database; the mesh settings, meshes, lights,
// cameras, materials and keyframer nodes are copied out as toolkit records
// and turned into kit objects of a KFbxScene: one node per keyframer node
// (one per mesh, light or camera when the file has no keyframer data), Phong
// materials with file textures, and the keyframer tracks as TCB curves of a
// take "Take 001" (layer "Base Layer"). The file is Z-up: (x, y, z) becomes
// (x, z, -y); scale vectors (x, z, y). A material with a second texture map
// gives its meshes a second layer: layer 0 then holds the second map and
// layer 1 the first, blended additively, with layer 0's UVs.
//
// Options ("Import|AdvOptGrp|FileFormat|Torvek_Ed|" + name, true when absent):
// Texture, Material, Animation, Mesh, Light, Camera, Filter, AmbientLight,
// Smoothgroup, ReferenceNode, Rescaling.
//
// Object nodes find their mesh by the whole names of the file's chunks, the
// k-th node of a name taking the k-th object of that name (later instances
// share the first one); a node whose name an earlier node took gets a number
// (Box, Box1, Box2). A mesh shared by several nodes loses the first node's
// pivot only. Names of any length are read and matched whole; a node keeps
// the first kNodeNameLimit characters of a longer one, with a warning.
//
// Outside input is checked: a face naming a vertex outside the vertex array
// is dropped; keys whose frame does not grow are left out of the curve (which
// holds the kept keys only); a failed open reports eFileNotOpened.

#include "interchange/formats/3ds/toolkit/CameraLight3ds.h"
#include "interchange/formats/3ds/toolkit/KeyframerRecord3ds.h"
#include "interchange/formats/3ds/toolkit/MaterialRecord3ds.h"
#include "interchange/formats/3ds/toolkit/MeshRecord3ds.h"
#include "interchange/formats/3ds/toolkit/SceneSettings3ds.h"
#include "interchange/base/math/KFbxVector.h"
#include "interchange/io/KFbxReader.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class KFbxAnimLayer;
class KFbxAnimStack;
class KFbxCamera;
class KFbxFileTexture;
class KFbxLight;
class KFbxMarker;
class KFbxMesh;
class KFbxNode;
class KFbxProperty;
class KFbxScene;
class KFbxSurfaceMaterial;
class KFbxSurfacePhong;

class KFbx3dsReader : public KFbxReader {
public:
  // The characters of a name a node keeps.
  static constexpr size_t kNodeNameLimit = 63;

  KFbx3dsReader(KFbxKitManager* manager, int readerId);
  ~KFbx3dsReader() override;

  bool OpenFileByName(const char* fileName) override;
  bool CloseFile() override;
  bool IsFileOpen() override { return mFile != nullptr; }
  bool ReadOptions(bool) override { return true; }
  bool ReadDocument(KFbxDocument* document) override;

  struct Options {
    bool texture = true, material = true, animation = true, mesh = true, light = true, camera = true, filter = true,
         ambientLight = true, smoothGroup = true, referenceNode = true, rescaling = true;
  };
  const Options& GetOptions() const { return mOptions; }
  double GetScaleFactor() const { return mScale; }

  // The 3DS rotation key (angle about an axis, file axes) as a kit
  // quaternion (x, y, z, w).
  static KFbxVector4 KeyQuaternion(const Rotation3ds& key);

private:
  using TexturePair = std::pair<KFbxFileTexture*, KFbxFileTexture*>;

  bool BuildScene(KFbxScene* scene);
  bool CreateAttributes(KFbxScene* scene);
  bool ReadMaterials(KFbxScene* scene);
  // groupNames: the whole names of the record's material groups, in its order.
  bool ConvertMesh(const MeshRecord3ds& record, const std::vector<std::string>& groupNames, KFbxMesh* mesh,
                   std::vector<KFbxSurfaceMaterial*>& materials);
  bool CreateNodes(KFbxScene* scene);
  // Object node i's mesh and whole names, from the chunks behind the records.
  void MatchObjectChunks(bool synthesized);
  // A node named name (cut to kNodeNameLimit characters, with a warning),
  // whether or not an earlier node of this read has that name.
  KFbxNode* CreateNamedNode(KFbxScene* scene, const std::string& wholeName);
  bool ParentNodes(KFbxScene* scene);
  bool ReadTracks();
  void ReleaseDatabase();
  KFbxSurfaceMaterial* FindMaterial(const char* name) const;
  KFbxFileTexture* MakeTexture(KFbxScene* scene, const TextureMap3ds& map, const std::string& takenSuffix);
  void PositionTrack(KFbxProperty& property, const Track3ds<Point3ds>& track);
  void RotationTrack(KFbxNode* node, const Track3ds<Rotation3ds>& track);
  void ScaleTrack(KFbxNode* node, const Track3ds<Point3ds>& track);
  void ColorTrack(KFbxProperty& property, const Track3ds<ColorF3ds>& track);
  void ValueTrack(KFbxProperty& property, const Track3ds<float>& track, double fallback);
  // Keys of increasing frames, in order: the indexes a curve keeps.
  template <typename Value> static std::vector<uint32_t> KeptKeys(const Track3ds<Value>& track);
  void FinishCurves(class KFbxAnimCurve** curves, int count, bool unroll);
  // Curves of 1 or 3 channels of the property from the kept keys' values.
  void CurveTrack(KFbxProperty& property, const KeyHeader3ds* keys, const std::vector<uint32_t>& kept, int channels,
                  bool unroll, const std::function<KFbxVector4(uint32_t)>& value);

  Options mOptions;
  std::string mFileName;
  ChunkFile3ds* mFile = nullptr;
  ChunkDatabase3ds* mDatabase = nullptr;
  MeshSettings3ds* mSettings = nullptr;
  double mScale = 1.0;
  KFbxScene* mScene = nullptr;
  KFbxNode* mRoot = nullptr;
  KFbxAnimStack* mStack = nullptr;
  KFbxAnimLayer* mLayer = nullptr;
  int64_t mFirstFrame = 0, mLastFrame = 0;  // of the keys made

  struct MeshItem {
    MeshRecord3ds* record = nullptr;
    KFbxMesh* mesh = nullptr;
    std::vector<KFbxSurfaceMaterial*> materials;
    std::string chunkName;                // the object chunk's whole name (the record keeps 10 characters)
    std::vector<std::string> groupNames;  // its material groups' whole names (the record keeps 16 characters)
    bool pivoted = false;                 // a node's pivot was taken off its points
  };
  struct LightItem {
    LightRecord3ds* record = nullptr;
    KFbxLight* light = nullptr;
    KFbxMarker* target = nullptr;
  };
  struct CameraItem {
    CameraRecord3ds* record = nullptr;
    KFbxCamera* camera = nullptr;
    KFbxMarker* target = nullptr;
  };
  template <typename Motion> struct NodeItem {
    Motion* record = nullptr;
    KFbxNode* node = nullptr;
    KFbxNode* target = nullptr;
    int source = -1;  // the light or camera that gave the node its attribute
    int mesh = -1;    // object nodes: the mesh record of the node's object chunk
    // The node chunk's whole names ("name.instance"), empty when the node was
    // made for an object without keyframer data.
    std::string chunkName, chunkParent;
  };
  struct MaterialItem {
    MaterialRecord3ds* record = nullptr;
    std::string name;  // the entry's whole name (the record keeps 16 characters)
    KFbxSurfacePhong* material = nullptr;
    TexturePair textures{nullptr, nullptr};
  };
  std::vector<MeshItem> mMeshes;
  std::vector<LightItem> mOmnis, mSpots;
  std::vector<CameraItem> mCameras;
  std::vector<MaterialItem> mMaterials;
  std::vector<NodeItem<ObjectMotion3ds>> mObjectNodes;
  std::vector<NodeItem<OmniMotion3ds>> mOmniNodes;
  std::vector<NodeItem<SpotMotion3ds>> mSpotNodes;
  std::vector<NodeItem<CameraMotion3ds>> mCameraNodes;
  // Lookups by name (the first of a name wins).
  std::unordered_map<std::string, size_t> mMaterialIndex;
  std::unordered_map<std::string, KFbxNode*> mNodesByName;  // by the file's names
  std::unordered_map<std::string, KFbxFileTexture*> mTexturesByName;
};

// Installs the reader as the creator of the registry's 3DS reader entry.
void KFbx3dsReaderInitialize();
