#pragma once
// Private state and section readers of KFbx7Reader, shared by its source
// files (KFbx7Reader*.cpp).

#include "interchange/base/animation/KFbxTakeEntry.h"
#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/objects/KFbxClassHandle.h"
#include "interchange/base/strings/KString.h"
#include "interchange/fbx/KFbxReaderServices.h"
#include "interchange/io/KFbxFileHeaderRecord.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class KFbx7Reader;
class KFbxDocument;
class KFbxDocumentInfo;
class KFbxError;
class KFbxFieldFile;
class KFbxGlobalSettings;
class KFbxImporter;
class KFbxLayer;
class KFbxLayerContainer;
class KFbxLayerElement;
class KFbxLayerElementArray;
class KFbxMarker;
class KFbxVideo;
class KFbxBindingTableBase;
class KFbxBlendShapeChannel;
class KFbxCluster;
class KFbxGeometry;
class KFbxGeometryWeightedMap;
class KFbxPose;
class KFbxSelectionNode;
class KFbxShape;
class KFbxSkin;
class KFbxCameraStereo;
class KFbxMesh;
class KFbxSkeleton;
class KFbxIOSettings;
class KFbxKitManager;
class KFbxNode;
class KFbxObject;
class KFbxProgress;
class KFbxScene;
class KFbxThumbnail;
struct KFbxClassRecord;

struct KFbx7ReaderImpl;

// The header record with which the reader opens a file: the standard fields,
// then the header extension's "SceneInfo" (a missing or unreadable one never
// fails the open).
struct KFbx7HeaderRecord : KFbxFileHeaderRecord {
  explicit KFbx7HeaderRecord(KFbx7ReaderImpl* data) : impl(data) {}
  ~KFbx7HeaderRecord() override;
  void Reset() override;
  bool ReadExtraData(KFbxFieldFile* file) override;
  void DestroySceneInfo();

  KFbxDocumentInfo* sceneInfo = nullptr;  // owned
  KFbx7ReaderImpl* impl;                  // not owned
};

struct KFbx7ReaderImpl {
  KFbx7ReaderImpl(KFbxKitManager* manager, KFbxImporter* importer, KFbx7Reader* reader, KFbxError* error);
  ~KFbx7ReaderImpl();
  KFbx7ReaderImpl(const KFbx7ReaderImpl&) = delete;
  KFbx7ReaderImpl& operator=(const KFbx7ReaderImpl&) = delete;

  KFbxFieldFile* file = nullptr;  // owned; null while closed
  KFbxKitManager* manager;
  KFbxImporter* importer;
  KFbx7Reader* reader;
  KFbxError* error;
  std::vector<KFbxNode*> objectTable;  // nodes of the object section, in reading order
  std::map<int64_t, KFbxObject*> idToObject;
  std::map<KFbxObject*, int64_t> objectToId;
  KFbxDocumentInfo* sceneInfo = nullptr;  // owned until handed to a document
  bool readGlobalSettingsAtOpen = false;
  KFbxGlobalSettings* tempSettings = nullptr;  // "TempGlobalSettings", owned
  bool readCountsAtOpen = true;
  std::unique_ptr<KFbxCountingObjectTally> definitionCounts;
  std::map<KFbxClassRecord*, KFbxObject*> templates;  // owned objects
  KFbxScene* targetScene = nullptr;
  KPtrArray<KFbxTakeEntry*> takes;             // owned
  KFbxDocumentInfo* headerInfoCopy = nullptr;  // owned
  KFbxIOSettings* settings = nullptr;
  KFbxProgress* progress = nullptr;
  bool quietProgress = true;
  bool cancelled = false;
  KString fileName;     // the open file's full path
  KString mediaFolder;  // set by the importer; else derived from the file name

  // ---- Options and errors --------------------------------------------------
  bool BoolOption(const char* path, bool defaultValue) const;
  int IntOption(const char* path, int defaultValue) const;
  KString StringOption(const char* path, const char* defaultValue) const;
  void SetError(int code);
  void SetError(int code, const char* text);
  // The field file's code (0 to 4 as is, else eUnidentifiedError) and text.
  void SetErrorFromFile();

  // Selects the next field of that name and enters its block; a field whose
  // block cannot be entered is left again. False when not entered.
  bool EnterFieldBlock(const char* name);
  // Leaves the block and the field entered by EnterFieldBlock.
  void LeaveFieldBlock();

  // ---- Ids and classes (KFbx7ReaderObjects.cpp) ----------------------------
  KFbxClassHandle ResolveObjectClass(const char* className, const char* typeName, const char* subTypeName);
  void RegisterObject(int64_t id, KFbxObject* object);
  bool RegisterObjectInContainer(int64_t id, KFbxObject* object, KFbxObject* container);
  KFbxObject* FindObject(int64_t id) const;
  void ForgetObject(KFbxObject* object);
  void ClearIds();

  // ---- Definitions and properties (KFbx7ReaderProperties.cpp) --------------
  void ReadDefinitionCounts();
  bool ReadDefinitions(std::vector<KString>& types);
  bool ReadObjectProperties(KFbxObject* object);
  bool ReadPropertyBlock(KFbxObject* object);
  bool ReadBlob(KFbxExtractTarget& target, int64_t size);
  bool ApplyPropertyTemplate(KFbxObject* object);
  void DestroyTemplates();
  void ReadGlobalSettingsAtOpen();

  // ---- Objects (KFbx7ReaderObjects.cpp) ------------------------------------
  static void OrderObjectTypes(std::vector<KString>& types);
  bool ReadObjectsSection(KFbxDocument* document, std::vector<KString>& types, KFbxReferenceList& references);
  bool ReadObject(KFbxDocument* document, const KString& typeName, const KString& subType, const char* objectName,
                  int64_t id, KFbxObject* instanceSource, KFbxReferenceList& references);
  KFbxObject* CreateTypedObject(KFbxObject* source, const KFbxClassHandle& target, const char* objectName,
                                const char* preferredClass);
  KFbxObject* CreateObjectOfClass(const char* objectName, KFbxObject* source, const KFbxClassHandle& classId);
  void RegisterAndAttach(int64_t id, KFbxObject* object, KFbxDocument* document);

  // ---- Sections (KFbx7ReaderSections.cpp) ----------------------------------
  bool ReadConnections(KFbxDocument* document);
  bool ReadDocumentsSection(KFbxDocument* document);
  KFbxDocument* CreateSubDocument(const char* className, const char* name, bool hasRootNode);
  KFbxDocumentInfo* ReadSceneInfo();
  KFbxThumbnail* ReadThumbnail();
  bool ReadReferencesSection(KFbxDocument* document, KFbxReferenceList& references);
  void ReadDocumentPath(KString& rootName, KString& path, KString& lastName);
  void ReadSwitcher();
  void ReadLegacyVersion5(KFbxScene* scene);
  void AdoptDefaultCameras(KFbxScene* scene);
  void StripDocumentPrefixes(KFbxDocument* document, int depth = 0);
  void ReadTakes();
  bool ApplyTakes(KFbxDocument* document);
  bool ReadEmbeddedFiles(KFbxDocument* document);
  // The fields of a video after its property block; embedded "Content" is
  // extracted into the media folder and the video points at the copy.
  bool ReadVideo(KFbxVideo* video);
  // A stereo camera's embedded precomputation file, extracted into the media
  // folder; the camera's two names then point at the copy.
  bool ReadStereoPrecompFile(KFbxCameraStereo* camera);
  void ReadConsumers(const KString& fileName);
  KString MediaFolder(bool create);
  // A take's "FileName" resolved in the folder of the file being read: empty
  // for absolute names, names with "..", and anything but a regular file.
  KString ResolveTakeFile(const char* name) const;
  void PostProcessScene(KFbxScene* scene);

  // ---- Models and node attributes (KFbx7ReaderModels.cpp) -----------------
  // The model's fields and its property block.
  bool ReadModel(KFbxNode* node);
  // The kind and the legacy fields of a created attribute, by sub-type.
  void ReadAttributeLegacyFields(KFbxObject* attribute, const KString& subType);
  bool ReadNullContent(KFbxObject* attribute);
  bool ReadLightContent(KFbxObject* light);
  bool ReadCameraContent(KFbxObject* camera);
  bool ReadMarkerContent(KFbxMarker* marker);
  bool ReadSkeletonContent(KFbxSkeleton* skeleton, const KString& subType);

  // ---- Geometry (KFbx7ReaderGeometry.cpp) ----------------------------------
  int droppedPolygons = 0;  // polygons naming a control point outside their mesh
  bool ReadMesh(KFbxMesh* mesh);
  bool ReadMeshSmoothness(KFbxMesh* mesh);
  bool ReadMeshVertices(KFbxMesh* mesh);
  bool ReadPolygonVertexIndex(KFbxMesh* mesh);
  // All element lists of the current block, then the "Layer" fields.
  bool ReadLayers(KFbxLayerContainer* geometry);
  // Every field of that element type (channels: texture or UV elements), in
  // file order.
  void ReadElementList(KFbxLayerContainer* geometry, int type, bool uv, std::vector<KFbxLayerElement*>& list);
  void AssignLayerEntry(KFbxLayerContainer* geometry, KFbxLayer* layer, const char* typeName, int typedIndex,
                        const std::vector<KFbxLayerElement*>* lists, const std::vector<KFbxLayerElement*>* uvLists);
  // The open field's next value as a typed array into the element array;
  // the count read.
  int ReadIntArrayInto(KFbxLayerElementArray& array);
  int ReadBoolArrayInto(KFbxLayerElementArray& array);
  int ReadFloatArrayInto(KFbxLayerElementArray& array);
  int ReadDoubleArrayInto(KFbxLayerElementArray& array);

  // ---- Rigging content (KFbx7ReaderDeformers.cpp) ---------------------------
  // Lists are typed arrays or plain values (6.1 files, legacy fields).
  // withProperties: the property block is read here (the FBX 6 reader);
  // the dispatcher of this reader reads it itself.
  bool ReadDeformerSkin(KFbxSkin* skin, bool withProperties);
  bool ReadCluster(KFbxCluster* cluster, bool withProperties);
  bool ReadBlendShapeChannel(KFbxBlendShapeChannel* channel);
  // "Indexes", "Vertices", "Normals" of shape geometry or a legacy "Shape".
  bool ReadShapeContent(KFbxShape* shape);
  // The legacy "Link" and "Shape" fields of a geometry block.
  bool ReadGeometryLinks(KFbxGeometry* geometry);
  bool ReadLinkCluster(KFbxCluster* cluster);
  bool ReadGeometryShapes(KFbxGeometry* geometry);
  // A node read so far by name (a "Model::" prefix is dropped).
  KFbxNode* FindNodeNamed(const KString& name) const;
  // "NbPoseNodes" entries, at most as many as "PoseNode" fields; readNode
  // reads the entry's "Node" field and answers the object (null: skipped).
  bool ReadPose(KFbxPose* pose, bool bindPose, const std::function<KFbxObject*()>& readNode);
  bool ReadPoseById(KFbxPose* pose, bool bindPose);
  bool ReadSelectionNode(KFbxSelectionNode* node);
  bool ReadBindingTable(KFbxBindingTableBase* table);
  // A parent constraint of "Version" 101: one "Offset" field per ".Offset R"
  // property in property order (rotation, then translation when the
  // ".Offset T" twin exists); other constraints read nothing.
  bool ReadConstraintOffsets(KFbxObject* constraint);
  // "SourceCount", "DestinationCount" and the "IndexMapping" fields.
  bool ReadGeometryWeightedMap(KFbxGeometryWeightedMap* map);
  // The content after the property block of the classes above, by class.
  bool ReadRiggingContent(KFbxObject* object, const KString& subType);
  // After the connections: full weights given to the attached targets,
  // indices checked against the deformed geometry, shape offsets made
  // absolute (when shapes are read).
  void FinishRigging(KFbxScene* scene);
  void ApplyFullWeights();
  static void CheckDeformerIndices(KFbxScene* scene);
  static void ConvertShapes(KFbxScene* scene);
  std::map<KFbxBlendShapeChannel*, std::vector<double>> fullWeights;
};
