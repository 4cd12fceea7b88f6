#pragma once
// Private state and block readers of KFbxLegacyReader, shared by its source
// files (KFbxLegacyReader*.cpp). The option helpers, summary, take list,
// scene info, "Version5" settings and take channels are those of the FBX 6
// reader's implementation (the "twin"), run on this reader's field file.

#include "interchange/base/strings/KString.h"
#include "interchange/fbx/common/KFbxReaderCore.h"
#include "interchange/fbx/legacy/KFbxLegacyReader.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct KFbx6ReaderImpl;
class KFbxAnimLayer;
class KFbxCamera;
class KFbxCharacter;
class KFbxControlSet;
class KFbxCameraSwitcher;
class KFbxDocumentInfo;
class KFbxError;
class KFbxFieldFile;
class KFbxFileTexture;
class KFbxIOSettings;
class KFbxImporter;
class KFbxKitManager;
class KFbxLayer;
class KFbxLayerContainer;
class KFbxLight;
class KFbxMesh;
class KFbxNode;
class KFbxObject;
class KFbxPose;
class KFbxScene;
class KFbxTakeEntry;
class KFbxAnimStack;

class KFbxLayerElement;
class KFbxLayerElementTexture;

int KFbxLegacyParseMappingMode(const char* text);
int KFbxLegacyParseReferenceMode(const char* text);
int KFbxLegacyParseBlendMode(const char* text);

struct KFbxLegacyReaderImpl : KFbxReaderCore {
  KFbxLegacyReaderImpl(KFbxKitManager* manager, KFbxImporter* importer, KFbxLegacyReader* reader, KFbxError* error);
  ~KFbxLegacyReaderImpl();

  // file (of the core) is the file read: ownFile, or one swapped in for a call.
  KFbxFieldFile* ownFile = nullptr;
  KFbxLegacyReader* reader;
  KFbxLegacyReader::ELayout layout = KFbxLegacyReader::eModelLayout;
  KFbxScene* scene = nullptr;
  std::unique_ptr<KFbx6ReaderImpl> twin;

  // Maps of one read.
  std::vector<std::pair<std::string, KFbxNode*>> nodeDictionary;
  std::vector<std::pair<KFbxNode*, std::string>> lookAtTargets;
  std::vector<std::pair<KFbxNode*, std::string>> upVectorTargets;
  std::vector<std::pair<std::string, KFbxCamera*>> backgrounds;
  std::map<std::string, KFbxObject*> objectMap;
  // The current model's textures, indexed by "TextureId".
  std::vector<KFbxFileTexture*> modelTextures;

  bool IsModelLayout() const { return layout == KFbxLegacyReader::eModelLayout; }
  // Swaps file in (and into the twin); answers the file it replaced.
  KFbxFieldFile* UseFile(KFbxFieldFile* given);
  bool BoolOption(const char* name, bool defaultValue) const;
  void DetectLayout(bool openSection);

  // ---- Options (KFbxLegacyReader.cpp) ---------------------------------------
  void CountContents();

  // ---- Read sequence (KFbxLegacyReader.cpp) ---------------------------------
  bool ReadScene(KFbxScene* target);

  // ---- Models and hierarchy (KFbxLegacyReaderModels.cpp) --------------------
  bool ReadModels();
  bool ReadModel(KFbxNode* node);
  // The default values of the model block's "Channel" tree.
  void ReadDefaultCurves(KFbxNode* node, int level);
  void ReadLimits(KFbxNode* node);
  void ReadPivots(KFbxNode* node);
  bool ReadProperties(KFbxObject* object);
  bool BuildHierarchy();
  void ReadNodeAttribute(KFbxNode* node);
  void ReadUserProperties(KFbxNode* node);
  // An unnamed attribute takes its model's name, an unnamed cluster its link's.
  void NameFromModel(KFbxNode* node);
  void ReadCamera(KFbxCamera* camera);

  // ---- Geometry, materials, textures (KFbxLegacyReaderGeometry.cpp) ---------
  bool ReadMesh(KFbxMesh* mesh);
  // "Vertices" as the control points; "PolygonVertexIndex" as the polygons,
  // with (model layout) the "PolygonGroup" values kept when there is one per
  // polygon and none was dropped.
  void ReadMeshVertices(KFbxMesh* mesh);
  std::vector<int32_t> ReadMeshPolygons(KFbxMesh* mesh);
  // The legacy name tables (KFbxLegacyParse*).
  static int ParseMappingMode(const char* text) { return KFbxLegacyParseMappingMode(text); }
  static int ParseReferenceMode(const char* text) { return KFbxLegacyParseReferenceMode(text); }
  static int ParseBlendMode(const char* text) { return KFbxLegacyParseBlendMode(text); }
  void ReadMeshNormals(KFbxMesh* mesh);
  void ReadPolygonGroups(KFbxMesh* mesh);
  bool ReadVertexColors(KFbxMesh* mesh);
  void ReadMaterialAssignation(KFbxMesh* mesh);
  void ReadUVMapping(KFbxMesh* mesh);
  void CompleteTextureElements(KFbxMesh* mesh);
  bool ReadLayers(KFbxLayerContainer* geometry);
  // The content of one "LayerElement..." block into its new element (its
  // name and modes read): material and polygon group indices, normals,
  // colours and UVs with their index arrays when index to direct, a
  // texture's blend mode, alpha and ids (the texture destroyed, null, when
  // it has no ids).
  void ReadLayerElementMaterial(KFbxLayerElement* element);
  void ReadLayerElementPolygonGroup(KFbxLayerElement* element);
  void ReadLayerElementNormal(KFbxLayerElement* element);
  void ReadLayerElementVertexColor(KFbxLayerElement* element);
  void ReadLayerElementUV(KFbxLayerElement* element);
  KFbxLayerElement* ReadLayerElementTexture(KFbxLayerElementTexture* texture);
  void ReadMaterials(KFbxLayerContainer* geometry);
  void ReadMaterial(KFbxObject* material);
  void ReadTextures();
  void ReadTexture(KFbxFileTexture* texture);
  void ReadMaterialIds(KFbxMesh* mesh);
  void ReadTextureIds(KFbxMesh* mesh);
  void ReadTextureUVs(KFbxMesh* mesh);
  void ReadTextureUVIndices(KFbxMesh* mesh);
  bool ReadGeometryLayers(KFbxLayerContainer* geometry);
  bool ReadLayerTextureInfo(KFbxLayerContainer* geometry, int layerIndex, int textureOffset, int& textureCount);
  void MergeDuplicateTextures();
  void MergeDuplicateMaterials();
  void ConnectCameraBackgrounds();
  void ReadMedia();
  // The "GoboManager" block: each "LightGobo" gives the named light the
  // gobo's file and draw flags.
  void ReadGoboManager();
  // A "Nurb" or "Patch" attribute of the node (KFbxLegacyReaderSurfaces.cpp);
  // false for other types.
  bool ReadSurfaceAttribute(KFbxNode* node, const KString& type);
  // Model layout, once the hierarchy stands: the clusters of the first skin
  // of node's geometry and of its descendants' link to the nodes their link
  // and associate-model names give (found from root).
  void LinkClusters(KFbxNode* root, KFbxNode* node);

  // ---- Objects, connections, settings, poses, takes
  //      (KFbxLegacyReaderObjects.cpp) ------------------------------------------
  void ReadDefinitions(std::vector<KString>& types);
  bool ReadObjects(const std::vector<KString>& types);
  void ReadObject(const KString& type, const KString& subType, const KString& name, const KString& fullName);
  // A new object of the scene (nothing when it could not be made): read and
  // added by readAndAdd, then mapped under its full name.
  template <class T, class ReadAndAdd> void ReadSceneObject(T* object, const std::string& key, ReadAndAdd readAndAdd) {
    if (!object) return;
    readAndAdd(object);
    objectMap[key] = object;
  }
  void ReadConnections();
  void ReadSettings();
  void ReadSwitcherBlock();
  void ReadSwitcherFields(KFbxCameraSwitcher* switcher);
  void RemoveProducerNodes();
  void ReadSceneGenericPersistence();
  void ReadPoses(bool bindAndRestOnly);
  void ReadPoseNodes(KFbxPose* pose);
  bool ReadTakes();
  bool ReadTake(KFbxTakeEntry& entry);

  // ---- Characters, control sets, constraints, character poses
  //      (KFbxLegacyReaderCharacters.cpp) ----------------------------------------
  // A model-layout "MODEL" text (prefix stripped) in the node dictionary.
  KFbxNode* FindNamedNode(const KString& model) const;
  // Model layout: every "CHARACTER" block, then control-set plugs and inputs.
  void ReadCharacters();
  void ReadCharacter(KFbxCharacter* character, int& inputType, int& inputIndex);
  // A group block of named or positional "LINK" fields; readLink(link id)
  // reads each link block entered.
  void ReadLinkGroup(const char* field, int group, const std::function<void(int)>& readLink);
  void ReadCharacterLink(KFbxCharacter* character, int linkId);
  void ReadFilterSet(KFbxCharacter* character);
  void ReadControlSet(KFbxControlSet& controlSet);
  // Object layout: a character or a constraint of kinds 1 to 6; false when
  // nothing was kept (unknown sub-type, Constraint option off).
  bool ReadConstraintObject(const KString& subType, const KString& name, const KString& fullName);
  // Object layout: a control-set plug created in the scene.
  void ReadControlSetPlugEntry(const KString& name, const KString& fullName);
  // Parent constraints of "Version" 101: the first source's "Offset".
  void ReadParentOffsets(KFbxObject* constraint);
  // A character pose with the scene of its "PoseScene" block; removed again
  // when that cannot be read.
  void ReadCharacterPoseEntry(const KString& name);
  // The take's time warps, thumbnail and objects' channels (on the twin's
  // file: the main or the take file); false without the take's stack.
  bool ReadTakeContent(KFbxTakeEntry& entry);
  // The object a take's field of type ("Model", "Texture", ...) names: the
  // text as mapped, with or without its class prefix, else an object of the
  // scene of that kind and name (any object for "Constraint"); a "Model"
  // field names nodes only.
  KFbxObject* FindTakeObject(const char* type, const KString& text) const;
  void ReadObjectCurves(KFbxObject* object, KFbxAnimStack* stack);
  // With "Merge_Layer_and_Timewarp": the object's channels just read with
  // later layers or a time warp are merged into its base curves.
  void MergeLayerAndTimeWarp(KFbxObject* object);
  // The property's curve node of the current field into the stack.
  void ApplyCurveNodeToProperty(KFbxProperty& property, KFbxAnimStack* stack);
  // The entry's offset (kind 1 as is, else from the take's first key) moves
  // every curve of the take's stack and the local spans.
  void ComputeTakeSpan(KFbxTakeEntry& entry);
};

// The text after the first "::" (the whole text when there is none).
KString KFbxLegacyStripPrefix(const KString& text);
// Legacy name tables: mapping (no edge mapping), reference, blend mode (five names).
int KFbxLegacyParseMappingMode(const char* text);
int KFbxLegacyParseReferenceMode(const char* text);
int KFbxLegacyParseBlendMode(const char* text);
