#pragma once
// Private state and block readers of KFbx6Reader, shared by its source files
// (KFbx6Reader*.cpp).

#include "interchange/base/animation/KFCurveAnimationDefaults.h"
#include "interchange/base/animation/KFbxTakeEntry.h"
#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/objects/KFbxClassHandle.h"
#include "interchange/base/strings/KString.h"
#include "interchange/fbx/common/KFbxReaderCore.h"
#include "interchange/base/objects/KFbxProperty.h"
#include "interchange/fbx/common/KFbxReaderServices.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/scene/conversion/KFbxAxisConvention.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class KFbx6Reader;
class KFbxCameraStereo;
class KFbxMarker;
struct KFbx7ReaderImpl;
class KFbxDocument;
class KFbxDocumentInfo;
class KFbxError;
class KFbxFieldFile;
class KFbxGlobalSettings;
class KFbxGeometry;
class KFbxImporter;
class KFbxAnimCurve;
class KFbxAnimCurveNode;
class KFbxAnimLayer;
class KFbxAnimStack;
class KFbxTimeWarpSet;
class KFCurveNode;
class KFbxProperty;
class KFbxIOSettings;
class KFbxKitManager;
class KFbxLayerContainer;
class KFbxMesh;
class KFbxNode;
class KFbxObject;
class KFbxProgress;
class KFbxScene;
class KFbxCharacter;
class KFbxBindingTable;
class KFbxThumbnail;
struct KFbxClassRecord;

struct KFbx6ReaderImpl : KFbxReaderCore {
  KFbx6ReaderImpl(KFbxKitManager* manager, KFbxImporter* importer, KFbx6Reader* reader, KFbxError* error);
  ~KFbx6ReaderImpl();

  KFbx6Reader* reader;
  // Where lines of non-fatal problems go: the reader's warning text, or the
  // legacy reader's for its twin (null: nowhere).
  KString* warningText;
  bool objectsPass = false;

  // Name-keyed maps of one read: full name ("Model::Scene") -> object, and
  // the nodes read from "Model" objects in reading order.
  std::map<std::string, KFbxObject*> objectMap;
  std::vector<std::pair<std::string, KFbxNode*>> nodeDictionary;
  // Nodes read from "Model" blocks of version below 232.

  KFbxAxisConvention axis;
  KFbxUnitScale unit;
  int timeMode = 0;
  std::unique_ptr<KFbxCountingObjectTally> statistics;
  KFbxDocumentInfo* sceneInfo = nullptr;  // owned

  // ---- Options and errors (KFbx6Reader.cpp) --------------------------------
  bool BoolOption(const char* name, bool defaultValue) const;
  int IntOption(const char* name, int defaultValue) const;
  KString StringOption(const char* name, const char* defaultValue) const;
  void SetBoolOption(const char* name, bool value);
  void SetIntOption(const char* name, int value);
  void SetStringOption(const char* name, const char* value);

  // ---- Options, summary, statistics (KFbx6Reader.cpp) ----------------------
  bool ReadSummary();
  // Appends the counted options as a "Summary" section to the binary file
  // at path (through its own handle); false, the file untouched, when it
  // cannot take one.
  bool AppendSummary(const KString& path);
  // The summary's "SceneInfo" and "Thumbnail" blocks into out.
  static void WriteSceneInfo(KFbxFieldFile& out, KFbxDocumentInfo* info);
  static void WriteThumbnail(KFbxFieldFile& out, KFbxThumbnail* thumbnail);
  void CountContents();
  void ReadTakeList();
  KFbxDocumentInfo* ReadSceneInfo();
  KFbxDocumentInfo* ReadDocumentInfo(const KString& type);
  KFbxThumbnail* ReadThumbnail();
  void ReadStatistics();
  void ReadGlobalSettingsPreview();

  // ---- Property blocks and templates (KFbx6ReaderProperties.cpp) -----------
  bool ReadPropertyBlock(KFbxObject* object, bool attributeRecords);
  bool ReadObjectProperties(KFbxObject* object, bool attributeRecords = true);
  bool ReadBlob(KFbxExtractTarget& target, int64_t size);
  void ReadObjectFlags(KFbxObject* object);
  bool ReadDefinitions(std::vector<KString>& types);

  // ---- Document sections (KFbx6ReaderSections.cpp) -------------------------
  KString ReadDocumentName();
  void ReadReferences(KFbxDocument* document, KFbxReferenceList& references);
  void ReadCameraSwitcherBlock(KFbxScene* scene);
  void ReadVersion5(KFbxScene* scene);
  bool ReadGlobalSettingsObject(KFbxGlobalSettings* settings);
  bool ReadConnections(KFbxDocument* document);
  KFbxObject* FindMapped(const KString& fullName) const;

  // ---- Objects (KFbx6ReaderObjects.cpp) ------------------------------------
  bool ReadObjects(KFbxDocument* document, const std::vector<KString>& types, KFbxReferenceList& references);
  void ReadObject(KFbxDocument* document, const KString& type, KString subType, const KString& name,
                  const KString& fullName, KFbxObject* source, const KFbxReferenceList& references);
  // The object a reference names: an external record's resolved object, an
  // internal one's object as mapped; null without such a record.
  KFbxObject* FindReference(const KFbxReferenceList& references, const KString& referenceName) const;
  // The core's creation, property names indexed while templates apply.
  KFbxObject* CreateTypedObject(KFbxObject* source, const KFbxClassHandle& classId, const char* name,
                                const char* runtimeClass) {
    return KFbxReaderCore::CreateTypedObject(source, classId, name, runtimeClass, true);
  }
  KFbxObject* CreateObjectOfClass(KFbxObject* source, const KFbxClassHandle& classId, const char* name) {
    return KFbxReaderCore::CreateObjectOfClass(source, classId, name, true);
  }
  void MapObject(const KString& fullName, KFbxObject* object);
  void Forget(KFbxObject* object);
  bool ReadThumbnailObject(KFbxThumbnail* thumbnail);

  // ---- Scene fix-ups (KFbx6Reader.cpp) -------------------------------------
  void FixScene(KFbxScene* scene);
  void ConnectBlendShapeDeformPercent(KFbxScene* scene);

  // ---- Models, attributes, geometry, materials (KFbx6ReaderModels.cpp) -----
  bool ReadModel(KFbxNode* node, const KString& subType, const KFbxReferenceList& references);
  KFbxObject* CreateNodeAttribute(const KString& subType, const char* name, KFbxObject* source);
  void ReadAttributeFields(KFbxObject* attribute, const KString& subType);
  bool ReadMesh(KFbxMesh* mesh);
  bool ReadLayerElements(KFbxLayerContainer* geometry);
  // NURB, NURBS surface and curve, patch, trimmed surface, boundary and
  // subdivision content (KFbxReaderSurfaces.cpp); false for other objects.
  bool ReadSurfaceObject6(KFbxObject* object);
  bool ReadMaterial(KFbxObject* material);
  bool ReadTexture(KFbxObject* texture);
  bool ReadVideo(KFbxObject* video);
  void FixTextureFileNames(KFbxDocument* document);
  // ---- Takes (KFbx6ReaderTakes.cpp) ----------------------------------------
  bool ReadTakes(KFbxDocument* document);
  bool ReadTake(KFbxDocument* document, KFbxTakeEntry& entry);
  // Offset kind 1 shifts by offset; any other moves the nodes' animation to
  // start at offset. The stack's local span moves with it.
  bool ApplyTakeOffset(KFbxDocument* document, KFbxAnimStack* stack, int kind, KTime offset);
  // One take's content on the current file: layer names, time warps,
  // thumbnail and the animated objects' channels.
  void ReadTakeObjects(KFbxScene* scene, KFbxAnimStack* stack, KFbxTakeEntry& entry);
  void ReadTakeLayerNames(KFbxTakeEntry& entry);
  // "TimeWarps": each warp becomes a curve of the scene's set for the take
  // and a legacy node of warpTable, installed as the current set until
  // EndTimeWarps (which also lets the nodes go).
  void ReadTimeWarps(KFbxScene* scene, const KString& takeName);
  void AddTimeWarp(KFbxScene* scene, KFbxTimeWarpSet* set, int number, KFCurveNode* node);
  void EndTimeWarps();
  KFbxAnimCurve* TimeWarpCurve(const KFCurveNode* warp) const;
  // A take block's object: "Camera Switcher" is the scene switcher's node.
  KFbxObject* FindTakeObject(const char* type, const KString& fullName) const;
  void ReadChannels(KFbxObject* object, KFbxAnimStack* stack, int level);
  // The stack's layer of that position; missing ones are created "LayerN".
  KFbxAnimLayer* TakeLayer(KFbxAnimStack* stack, int number);
  // A channel block into the property's curve nodes: the base in layer 0,
  // each later legacy layer in the stack's layer of its number; with
  // mergeLayers the layers and time warp are baked into the base instead.
  void ReadPropertyAnimation(KFbxProperty& property, KFbxAnimStack* stack);
  void TransferCurves(KFCurveNode* legacy, int channels, KFbxAnimCurveNode* node);
  bool MergeCurveNode(KFCurveNode* view, KFbxAnimCurveNode* node);
  // The layer merge of one property's channels (a warning for each channel
  // of a later layer without a match in the base).
  void MergePropertyLayers(KFbxProperty& property, KFCurveNode* view, KFbxAnimCurveNode* node);
  // The end of a channel block's read: the legacy view dropped, the time
  // warp connected, the channel values set and curves without keys removed.
  void FinishPropertyAnimation(KFbxAnimCurveNode* node, KFCurveNode* view, KFCurveNode* warp);
  // With deferMerges (the legacy reader's takes), a property to be merged is
  // read and left pending until RunPendingMerges merges and finishes it.
  struct PendingMerge {
    KFbxProperty property;
    KFCurveNode* view;
    KFbxAnimCurveNode* node;
  };
  bool deferMerges = false;
  std::vector<PendingMerge> pendingMerges;
  void RunPendingMerges();
  KFCurveTimeWarpSet warpTable;
  std::vector<std::pair<KFCurveNode*, KFbxAnimCurve*>> warpNodes;
  KFCurveTimeWarpSet* previousWarps = nullptr;
  bool warpsInstalled = false;
  bool mergeLayers = false;

  // The attribute, layer-entry and media readers shared with the FBX 7
  // reader, working on this reader's file.
  KFbx7ReaderImpl& LegacyFields();
  // This version's attribute readers over the shared ones: the null's and
  // marker's fields, the stereo camera's "Version" and, in binary files, its
  // embedded pre-computation file. Each answers true.
  bool ReadNull(KFbxObject* null);
  bool ReadMarker(KFbxMarker* marker);
  bool ReadCameraStereo(KFbxCameraStereo* camera);
  bool ReadCameraStereoPrecompFile(KFbxCameraStereo* camera);
  // Objects read as their property block alone; its result.
  bool ReadImplementation(KFbxObject* object) { return ReadObjectProperties(object); }
  bool ReadExposureControl(KFbxObject* object) { return ReadObjectProperties(object); }
  bool ReadBindingOperator(KFbxObject* object) { return ReadObjectProperties(object); }
  bool ReadCollection(KFbxObject* object) { return ReadObjectProperties(object); }
  // The same, answering true whatever the block.
  bool ReadVertexCacheDeformer(KFbxObject* object) {
    ReadObjectProperties(object);
    return true;
  }
  bool ReadSelectionSet(KFbxObject* object) {
    ReadObjectProperties(object);
    return true;
  }
  // Destroys every template object of the definitions.
  void ClearTemplates() { DestroyTemplates(); }

  // ---- Rigging objects (KFbx6ReaderDeformers.cpp) ---------------------------
  // Skins, clusters, selection nodes, binding tables after their properties.
  void ReadRiggingContent6(KFbxObject* object);
  // A binding table's embedded "File" blocks.
  void ReadBindingTableFiles6(KFbxBindingTable* table);
  // A geometry block's legacy "Link" and "Shape" fields.
  void ReadGeometryRigging(KFbxGeometry* geometry);
  // "BindPose" and "RestPose" objects of a scene; other sub-types are ignored.
  void ReadPoseObject(KFbxDocument* document, const KString& subType, const KString& name);
  // After the connections: index checks and absolute shapes.
  void FinishRigging6();
  // A parent constraint's "Version" 101 offsets.
  void ReadConstraintOffsets6(KFbxObject* constraint);
  // Characters and character poses (KFbx6ReaderCharacters.cpp): the link
  // blocks after the property block; a character pose created in the scene
  // and removed again when its "PoseScene" cannot be read.
  void ReadCharacter6(KFbxCharacter* character);
  void ReadCharacterPoseObject6(KFbxDocument* document, const KString& name);
  std::unique_ptr<KFbx7ReaderImpl> legacy;
  // The vectors of the camera whose fields were read last.
  double producerPosition[3] = {};
  double producerUp[3] = {};
  double producerInterest[3] = {};
};
