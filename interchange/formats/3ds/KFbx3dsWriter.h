#pragma once
// KFbx3dsWriter: the kit's writer of 3DS scene files. It builds a fresh
// toolkit database from a KFbxScene in one walk of the node tree: meshes
// (triangulated, one material group per material, first and second texture
// used, each combination a material record under its material's name, a
// further combination of the same material numbered; only UV-mapped standard
// textures are written; a textured mesh without material gets the Lambert
// "Default"),
// omni and spot lights, cameras (the file's field of view is horizontal: an
// animated "FieldOfView" is converted in a copy; without a target the roll
// gets a computed angle), a
// keyframer node per written node with one key per frame (frames 0 .. the
// node's last key, 30 per second; rotations relative to the previous frame),
// and "$$$DUMMY" nodes for nodes that are none of these. The keys come from
// the first layer of the stack the scene names as active (else its first
// stack); the keyframer length is that stack's last key (100 frames when it
// has none), also when the Animation option writes one key per track. Scene
// axes are Y-up and the file's Z-up: (x, y, z) is written (x, -z, y), scales
// (x, z, y).
//
// Names are cut to the format's limits and made unique (Box, Box1, Box2;
// "scene::Name" loses its namespace). NURBS, NURBS surfaces and patches are
// written as triangle meshes without maps. The caller's scene is left as it
// was: its names, layers, materials and surfaces are put back after the
// write (KFbxWriterSceneKeeper, KFbxWriterSurfaceMeshes). Texture files are
// copied next to the output under 8.3-style names; names that collide get
// distinct copies. A copy reads regular files only and creates its target
// exclusively, without following links, leaving no partial file.
//
// Per-mesh UVs: one per vertex (the last polygon vertex wins unless the mesh
// is unwelded); a mesh with one UV for all gets planar UVs over its x and y.
// Two maps per polygon are held as the reader makes them: the first in
// layer 1, the second in layer 0.
//
// A mesh over 65,535 vertices or triangles is written as several objects
// ("name", "name_1", ...), each under the format's 16-bit counts.
//
// Options ("Export|AdvOptGrp|FileFormat|Torvek_Ed|" + name, true when absent):
// Texture, Material, Animation, Mesh, Light, Camera, AmbientLight,
// ReferenceNode, Rescaling, TexuvbyPoly (unweld meshes whose UVs are given
// per polygon vertex).

#include "framework/CdnReplacedFile.h"
#include "interchange/base/math/KFbxVector.h"
#include "interchange/formats/3ds/toolkit/CameraLight3ds.h"
#include "interchange/formats/3ds/toolkit/KeyframerRecord3ds.h"
#include "interchange/formats/3ds/toolkit/MaterialRecord3ds.h"
#include "interchange/formats/3ds/toolkit/MeshRecord3ds.h"
#include "interchange/formats/3ds/toolkit/SceneSettings3ds.h"
#include "interchange/base/objects/KFbxIO.h"

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

class KFbxAnimCurve;
class KFbxAnimLayer;
class KFbxAnimStack;
class KFbxExporter;
class KFbxFileTexture;
class KFbxMesh;
class KFbxNode;
class KFbxProperty;
class KFbxScene;
class KFbxWriterSurfaceMeshes;

// The writer's rename rule: a limit of characters, unique names.
class KFbx3dsRenamer {
public:
  // The name without a "ns::" prefix, cut to limit (to limit - 3 when the
  // cut name is taken), then numbered when taken; true when numbered. A
  // shortened or numbered name passes over the names given to Reserve.
  bool Rename(std::string& name, size_t limit);
  // A name another object holds (its form Rename would keep): no other
  // object's renamed name takes it.
  void Reserve(std::string name, size_t limit);
  void Clear() {
    mNames.clear();
    mCounters.clear();
    mReserved.clear();
  }

private:
  // Names given out; the last number given to each base; reserved names.
  std::set<std::string> mNames;
  std::map<std::string, int> mCounters;
  std::set<std::string> mReserved;
};

// The 8.3 form of a file name: unchanged below 13 characters (true), else
// the part before the first "." cut to 8 and the rest from the "." kept.
bool KFbx3dsShortenFileName(std::string& name);

class KFbx3dsWriter : public KFbxWriter {
public:
  KFbx3dsWriter(KFbxKitManager* manager, int formatId);
  ~KFbx3dsWriter() override;

  // Creates the temporary file beside the target (a replaced file:
  // framework/CdnReplacedFile.h) that the toolkit writes; false with
  // eFileNotCreated, the target's name and the reason as text.
  bool OpenOutput(const char* fileName) override;
  // Removes the temporary file of a document never completed.
  bool CloseOutput() override;
  bool IsOutputOpen() override { return mFile != nullptr; }
  void TakeOptions() override {}
  bool WriteDocument(KFbxDocument* document) override;
  // Renames the scene's objects (the scene renamer's mode 3) and moves the
  // materials' textures to the layers; true.
  bool PrepareScene(KFbxDocument* document) override;
  bool FinishScene(KFbxDocument*) override { return false; }

private:
  struct Options {
    bool texture = true, material = true, animation = true, mesh = true, light = true, camera = true,
         ambientLight = true, referenceNode = false, rescaling = true, texUVByPolygon = false;
  };

  bool PrepareWrite();
  void ExportNode(KFbxNode* node, KFbxWriterSurfaceMeshes& meshes);
  // The names of the objects written (several for a mesh over 16-bit counts).
  std::vector<std::string> ExportMesh(KFbxNode* node, KFbxMesh* mesh);
  // The material record of a group: the node's material and the mesh's
  // diffuse textures at the two indices (-1: none); the record's name.
  std::string ExportMaterial(KFbxNode* node, KFbxMesh* mesh, int material, int firstTexture, int secondTexture);
  // A textured mesh on a node without materials gets the Lambert "Default"
  // (0.588 grey), all its polygons using it.
  void AddDefaultMaterial(KFbxNode* node, KFbxMesh* mesh);
  std::string MapFileName(KFbxFileTexture* texture, const std::string& materialName);
  void ExportLight(KFbxNode* node);
  // The light's kind decides: both names lead to ExportLight.
  void ExportOmniLight(KFbxNode* node) { ExportLight(node); }
  void ExportSpotLight(KFbxNode* node) { ExportLight(node); }
  void ExportCamera(KFbxNode* node);
  // Saves the database of WriteDocument into the replaced file, frees it and
  // places the file over the target; mFinished false (eFileCorrupted with
  // the reason) on a failure. Nothing without a database.
  void FinishWrite() override;
  void BuildObjectMotion(KFbxNode* node, bool dummy, const std::string& object);
  std::string ParentName(KFbxNode* node, bool objectRule) const;
  // 1 + the last key frame of the node's curves; 1 without animation unless
  // evenStill.
  int KeyCount(KFbxNode* node, bool evenStill = false) const;
  // The value of a channel at a frame: its curve in the layer, else the
  // property's static value.
  // channel -1: a one-channel property.
  double Channel(KFbxProperty& property, int channel, int frame) const;
  // The property's curve of that channel in the layer when it has keys.
  KFbxAnimCurve* Curve(KFbxProperty& property, int channel) const;
  // A camera without target looks at a point 10 units along its x axis; its
  // roll then gets the angle computed from its z axis.
  KFbxVector4 CameraTarget(KFbxNode* node, int frame) const;
  double ComputedRoll(KFbxNode* node, int frame) const;
  KFbxVector4 Vector(KFbxProperty& property, int frame) const;

  Options mOptions;
  std::string mFileName;
  ChunkFile3ds* mFile = nullptr;
  CdnReplacedFile mOut;  // placed over the target by a complete WriteDocument
  ChunkDatabase3ds* mDatabase = nullptr;
  bool mFinished = false;  // the last FinishWrite placed the file
  double mScale = 1.0;
  KFbxScene* mScene = nullptr;
  KFbxAnimStack* mStack = nullptr;
  KFbxAnimLayer* mLayer = nullptr;
  int mLastFrame = 0;
  // Texture file path -> map name written; map names in use.
  std::map<std::string, std::string> mTextureNames;
  std::map<std::string, std::string> mMapOwners;
  // The names of nodes and materials; the material records written, by
  // name and by what they hold (the kit material, null for the writer's
  // "Default", and the two textures).
  KFbx3dsRenamer mNames;
  using MaterialKey3ds = std::tuple<const void*, const void*, const void*>;
  std::map<std::string, MaterialKey3ds> mMaterialRecords;
  std::map<MaterialKey3ds, std::string> mMaterialRecordNames;
  std::set<const void*> mDefaultMaterials;
};

// Installs the writer as the maker of the registry's 3DS writer entry.
void KFbx3dsWriterInitialize();
