#pragma once
// KFbxColladaReader: the kit's reader of COLLADA 1.4 documents (".dae"). The
// file is parsed with libxml2 into an element tree at OpenFile (without
// network access, DTD loading or entity substitution), its "asset" and
// animation clips are read then; ReadDocument builds the visual scene the
// document's "scene" instantiates into a KFbxScene: node tree and
// transforms, meshes and lines with their layer elements, Lambert and Phong
// materials with file textures, CgFX shader materials, cameras, lights, skins
// (clusters and bind poses) and morphs (blend shapes), and the animations of
// the values it reads (one stack per animation clip, "Take 001" for the
// rest). A visual scene with a unit of its own is converted to the
// document's unit.
//
// Library elements are found by id in a registry filled at the start of each
// read; effects, materials, images, cameras, lights, geometries and
// controllers are made once per id and shared, library nodes are made afresh
// for each "instance_node". Messages ("ERROR: ..." and "Warning: ...") never
// stop a read; each distinct one is kept once (GetMessages), appended as a
// line to the reader's warning text and added as a detail of the manager's
// notice log entry for file reading and writing problems (when it has a log).
//
// KFbxColladaReaderInitialize installs the reader as the creator of the
// registry's COLLADA reader entry; a program calls it at start-up.

#include "interchange/base/math/KFbxMat44.h"
#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/strings/KString.h"
#include "interchange/formats/collada/KColladaParamScope.h"
#include "interchange/io/KFbxReader.h"

#include <libxml/tree.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

class KFbxAnimLayer;
class KFbxCamera;
class KFbxDisplayLayer;
class KFbxDocumentInfo;
class KFbxFileTexture;
class KFbxGeometry;
class KFbxGlobalSettings;
class KFbxLight;
class KFbxMesh;
class KFbxNode;
class KFbxObject;
class KFbxProperty;
class KFbxScene;
class KFbxStream;
class KFbxSurfaceMaterial;
class KFbxTakeEntry;

class KFbxColladaReader : public KFbxReader {
public:
  // A library element of the registry and the kit object made from it.
  struct ElementEntry {
    xmlNode* element = nullptr;
    KFbxObject* object = nullptr;
  };
  // The library tag, the tag of the elements it holds and the object maker.
  struct Library {
    const char* libraryTag;
    const char* elementTag;
    KFbxObject* (KFbxColladaReader::*make)(xmlNode* element);
  };
  enum ELibrary {
    eEffects,
    eMaterials,
    eImages,
    eGeometries,
    eControllers,
    eLights,
    eCameras,
    eNodes,
    eAnimations,
    eLibraryCount
  };
  struct Clip {
    KString id;
    std::set<KString> animations;
    KFbxAnimLayer* layer = nullptr;
  };
  using SymbolList = std::vector<KString>;

  KFbxColladaReader(KFbxKitManager* manager, int readerId);
  ~KFbxColladaReader() override;

  bool OpenFileByName(const char* fileName) override;
  bool CloseFile() override;
  bool IsFileOpen() override;
  bool ReadOptions(bool) override { return true; }
  bool ReadDocument(KFbxDocument* document) override;
  // False without an "asset" in the document; else its axes and unit.
  bool GetAxisAndUnit(KFbxAxisConvention& axisSystem, KFbxUnitScale& unit) override;
  KFbxDocumentInfo* GetDocumentInfo() override { return mAssetInfo; }
  KPtrArray<KFbxTakeEntry*>* GetTakeEntries() override { return &mTakeList; }
  // The take list under the reader's other name for it.
  KPtrArray<KFbxTakeEntry*>* GetTakeList() { return GetTakeEntries(); }

  // Messages of the last open and read, each distinct text once, in order.
  const std::vector<KString>& GetMessages() const { return mMessages; }
  void LogError(const KString& text);
  void LogWarning(const KString& text);

  // The kit object of a library element by id, made on first use.
  KFbxObject* LookUp(ELibrary library, const KString& id);
  // Factor from the element's own unit to the document's (1 without one).
  double GetUnitFactor(const xmlNode* element) const;
  // The document unit: the "asset" unit, else 1 m.
  const KFbxUnitScale& GetDocumentUnit() const { return mDocumentUnit; }

  // Parts of the read, public for their tests.
  bool ReadScene(xmlNode* root);
  bool ReadVisualScene(xmlNode* visualScene, KFbxScene* scene);
  KFbxNode* ReadNode(xmlNode* element);
  // parentTurn: what the turn this reader gave the parent (a camera's or
  // light's aim) does in the node's frame, inverted; a node written as one
  // "matrix" takes it first so that it stays where the document places it.
  bool ReadNodeTransform(xmlNode* element, KFbxNode* node, const KFbxAffineMat44* parentTurn = nullptr);
  static int ReadRotate(const xmlNode* element, KFbxVector4& vector);
  static void ApplyRotationOrder(KFbxNode* node, const std::vector<int>& axisOrder);
  bool BindMaterials(KFbxNode* node, const xmlNode* instance, SymbolList& symbols);
  KFbxGeometry* GetGeometry(const KString& id, SymbolList& symbols);
  KFbxGeometry* ReadMesh(xmlNode* mesh, SymbolList& symbols);
  bool ReadVertices(const xmlNode* vertices, KFbxGeometry* geometry);
  bool ReadPolygons(xmlNode* mesh, KFbxMesh* kitMesh, const SymbolList& symbols);
  KFbxGeometry* GetController(const KString& id, SymbolList& symbols);
  KFbxGeometry* ReadMorph(xmlNode* morph, SymbolList& symbols);
  bool BindSkin(xmlNode* skin);
  KFbxObject* ReadMaterial(xmlNode* element);
  KFbxObject* ReadEffect(xmlNode* element);
  void ReadTransparency(const xmlNode* shading, KFbxSurfaceMaterial* material);
  void ReadChannel(const xmlNode* channel, KFbxProperty& property);
  KFbxFileTexture* ReadTexture(const xmlNode* texture);
  KFbxObject* ReadImage(xmlNode* element);
  KFbxObject* ReadCamera(xmlNode* element);
  KFbxObject* ReadLight(xmlNode* element);
  KFbxObject* ReadLibraryNode(xmlNode* element);
  // factor multiplies the key values (the unit factor of the animation too).
  bool BindPropertyAnimation(KFbxProperty& property, const KString& target, const char* channel, double factor = 1.0);
  // Matrix keys into the node's transform curves, each after first (when given).
  bool BindMatrixAnimation(KFbxNode* node, const KString& target, const KFbxAffineMat44* first = nullptr);
  KFbxAnimLayer* GetAnimationLayer(const KString& animationId);

private:
  void Reset();
  void ReadAsset(const xmlNode* asset);
  bool ReadDocumentFlow(KFbxScene* scene, xmlNode* root);
  // Deletes the morph targets (mMorphTargets) that are no geometry of a node.
  void DropMorphTargets();
  void CheckVersion(const KString& version);
  void BuildIndexes(xmlNode* root);
  void RegisterLibraries(xmlNode* root);
  KFbxDisplayLayer* GetDisplayLayer(const KString& name);
  void ReadNodeExtra(const xmlNode* technique, KFbxNode* node, const KString& nodeId);
  void ReadVisualSceneExtra(const xmlNode* technique, const KString& sceneId);
  KFbxGeometry* ReadLines(xmlNode* mesh, bool strips);
  KFbxSurfaceMaterial* ReadShaderEffect(const xmlNode* technique);
  // A dynamic property ref of the material holding the value element's value.
  void ReadShaderParameter(KFbxObject* material, const KString& ref, const xmlNode* value);
  KString GetDocumentDirectory() const;
  // The folder a relative file reference of the element resolves in: the
  // document's own, moved by the "xml:base" attributes around the element;
  // false when the document has no file name or a base names no folder.
  bool GetBaseFolder(const xmlNode* element, KString& folder) const;

  KFbxStream* mStream = nullptr;
  KString mFileName;
  xmlDoc* mDocument = nullptr;
  KFbxAnimLayer* mDefaultLayer = nullptr;
  KFbxScene* mScene = nullptr;
  KFbxGlobalSettings* mAssetSettings = nullptr;
  KFbxDocumentInfo* mAssetInfo = nullptr;
  KPtrArray<KFbxTakeEntry*> mTakeList;
  xmlNode* mRoot = nullptr;
  std::map<KString, ElementEntry> mRegistry;
  std::map<KString, std::vector<xmlNode*>> mChannelIndex;
  std::map<KString, xmlNode*> mSourceIndex;
  std::vector<Clip> mClips;
  std::map<KString, xmlNode*> mSkinList;
  // The geometries read as morph targets: their points went into shapes;
  // those no node shows leave the scene once it is read.
  std::vector<KFbxGeometry*> mMorphTargets;
  std::map<KString, KFbxNode*> mNodeIds;
  std::map<KString, KFbxNode*> mNodeSids;
  // The look-at targets' ids, by node in the order read (set in that order,
  // not in one of addresses, which differs from run to run).
  std::vector<std::pair<KFbxNode*, KString>> mNodeTargets;
  KColladaParamScope mParamScope;

  KFbxUnitScale mDocumentUnit;
  std::vector<KString> mMessages;
  std::set<KString> mMessageSet;
  // The node elements whose transform was baked into translation, rotation
  // and scaling, and the first one's id: one warning per document.
  std::set<const xmlNode*> mBakedNodes;
  KString mFirstBakedNode;
  // Elements being read: a library node or controller that reaches itself is cut.
  std::set<const xmlNode*> mInProgress;
  int mNodeDepth = 0;
  // The parentTurn of the node ReadNode reads next (mHasParentTurn).
  bool mHasParentTurn = false;
  KFbxAffineMat44 mParentTurn;
};

void KFbxColladaReaderInitialize();
