#pragma once
// Private state and section readers of KFbx7Reader, shared by its source
// files (KFbx7Reader*.cpp).

#include "interchange/base/animation/KFbxTakeEntry.h"
#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/objects/KFbxClassHandle.h"
#include "interchange/base/strings/KString.h"
#include "interchange/fbx/common/KFbxReaderCore.h"
#include "interchange/fbx/common/KFbxReaderServices.h"
#include "interchange/io/KFbxFileHeaderRecord.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class KFbxAnimCurve;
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
class KFbxCameraSwitcher;
class KFbxCharacter;
class KFbxCharacterLinkData;
class KFbxCharacterPose;
class KFbxMesh;
class KFbxSkeleton;
class KFbxIOSettings;
class KFbxKitManager;
class KFbxNode;
class KFbxObject;
class KFbxProgress;
class KFbxScene;
class KFbxThumbnail;
class KFbxCache;
class KFbxContainer;
class KFbxFileTexture;
class KFbxLayeredTexture;
struct KFbxClassRecord;

struct KFbx7ReaderImpl;
class KFbxBoundary;
class KFbxGeometryBase;
class KFbxLine;
class KFbxNurb;
class KFbxNurbsCurve;
class KFbxNurbsSurface;
class KFbxPatch;
class KFbxSubdiv;
class KFbxTrimNurbsSurface;

// The open field's values as a list: a typed array or plain values.
std::vector<int32_t> KFbxReadIntList(KFbxFieldFile& in);
std::vector<double> KFbxReadDoubleList(KFbxFieldFile& in);
// The open field's next text as a patch type: "Bezier" 0, "BezierQuadric" 1,
// "Cardinal" 2, "BSpline" 3 (any case), anything else 4.
int KFbxParsePatchType(KFbxFieldFile& in);
// Every trimmed surface of the scene rebuilds its trim regions from its
// boundaries (after the connections of a read).
void KFbxRebuildTrimRegions(KFbxScene* scene);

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

struct KFbx7ReaderImpl : KFbxReaderCore {
  KFbx7ReaderImpl(KFbxKitManager* manager, KFbxImporter* importer, KFbx7Reader* reader, KFbxError* error);
  ~KFbx7ReaderImpl();

  KFbx7Reader* reader;
  std::vector<KFbxNode*> objectTable;  // nodes of the object section, in reading order
  std::map<int64_t, KFbxObject*> idToObject;
  std::map<KFbxObject*, int64_t> objectToId;
  KFbxDocumentInfo* sceneInfo = nullptr;       // owned until handed to a document
  KFbxGlobalSettings* tempSettings = nullptr;  // "TempGlobalSettings", owned
  std::unique_ptr<KFbxCountingObjectTally> definitionCounts;
  KFbxDocumentInfo* headerInfoCopy = nullptr;  // owned
  bool quietProgress = true;
  bool cancelled = false;
  KString mediaFolder;  // set by the importer; else derived from the file name

  // ---- Options and errors --------------------------------------------------
  bool BoolOption(const char* path, bool defaultValue) const;
  int IntOption(const char* path, int defaultValue) const;
  KString StringOption(const char* path, const char* defaultValue) const;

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
  // The class of a type and sub-type without a create operation of its own
  // (ResolveObjectClass); the template of the object's class applied.
  KFbxClassHandle FindClassForType(const char* typeName, const char* subTypeName) {
    return ResolveObjectClass("", typeName, subTypeName);
  }
  bool ApplyPropertyTemplate(KFbxObject* object) { return ApplyTemplate(object, true); }
  // Objects read as a version field (ignored) and their property block:
  // the block's result, or true where the object's reader answers true
  // whatever the block.
  bool ReadSimpleContent(KFbxObject* object, const char* versionField, int version);
  bool ReadImplementation(KFbxObject* object) { return ReadSimpleContent(object, "Version", 100); }
  bool ReadExposureControl(KFbxObject* object) { return ReadSimpleContent(object, "Version", 100); }
  bool ReadCollection(KFbxObject* object) { return ReadSimpleContent(object, "Version", 100); }
  bool ReadDocumentObject(KFbxObject* object) { return ReadSimpleContent(object, "Version", 100); }
  bool ReadVertexCacheDeformer(KFbxObject* object);
  bool ReadBlendShape(KFbxObject* object);
  bool ReadGenericNode(KFbxObject* object);
  bool ReadGlobalSettingsObject(KFbxObject* object);
  // "Collection" 100, the block, then "NbSelectionNodes" (ignored).
  bool ReadSelectionSet(KFbxObject* object);
  // The block, then the curve's keys when the block read.
  void ReadAnimationCurve(KFbxAnimCurve* curve);
  bool ReadPropertyBlock(KFbxObject* object);
  bool ReadBlob(KFbxExtractTarget& target, int64_t size);
  void ReadGlobalSettingsAtOpen();

  // ---- Objects (KFbx7ReaderObjects.cpp) ------------------------------------
  static void OrderObjectTypes(std::vector<KString>& types);
  bool ReadObjectsSection(KFbxDocument* document, std::vector<KString>& types, KFbxReferenceList& references);
  bool ReadObject(KFbxDocument* document, const KString& typeName, const KString& subType, const char* objectName,
                  int64_t id, KFbxObject* instanceSource, KFbxReferenceList& references);
  // The core's creation, templates applied without a property name index.
  KFbxObject* CreateTypedObject(KFbxObject* source, const KFbxClassHandle& target, const char* objectName,
                                const char* preferredClass) {
    return KFbxReaderCore::CreateTypedObject(source, target, objectName, preferredClass, false);
  }
  KFbxObject* CreateObjectOfClass(const char* objectName, KFbxObject* source, const KFbxClassHandle& classId) {
    return KFbxReaderCore::CreateObjectOfClass(source, classId, objectName, false);
  }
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
  // "CameraId" and "CameraIndexName" (names without their class prefix).
  void ReadSwitcherFields(KFbxCameraSwitcher* switcher);
  void ReadLegacyVersion5(KFbxScene* scene);
  // Its parts, in that order: ambient colour, fog and shadows; the time
  // settings; the renderer settings. Nothing without global settings.
  void ReadLegacySceneSettings(KFbxScene* scene);
  void ReadLegacyTimeSettings(KFbxScene* scene);
  void ReadLegacyRendererSettings(KFbxScene* scene);
  // "Model::" before a default camera's or the switcher's name is dropped.
  static KString NormalizeCameraName(const KString& name);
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
  // Switcher index values (curve node value and keys) from positions in the
  // switcher's name list to positions among the scene's cameras.
  void RemapSwitcherIndices(KFbxScene* scene);
  void PostProcessScene(KFbxScene* scene);

  // ---- Models and node attributes (KFbx7ReaderModels.cpp) -----------------
  // The model's fields and its property block.
  bool ReadModel(KFbxNode* node);
  // Steps of the model head (KFbxReadModelHead); true.
  bool ReadModelShading(KFbxNode* node);
  bool ReadModelCulling(KFbxNode* node);
  bool ReadModelTargetRotations(KFbxNode* node);
  // The attribute of the sub-type made and read (its legacy fields, a
  // switcher's fields, the property block, a stereo camera's embedded file);
  // null when it cannot be made.
  KFbxObject* ReadNodeAttribute(const KString& subType, const char* objectName, KFbxObject* source);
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
  bool ReadMeshEdges(KFbxMesh* mesh);
  // All element lists of the current block, then the "Layer" fields.
  bool ReadLayers(KFbxLayerContainer* geometry);
  // Every field of that element type (channels: texture or UV elements), in
  // file order.
  void ReadElementList(KFbxLayerContainer* geometry, int type, bool uv, std::vector<KFbxLayerElement*>& list);
  // "LayerElementUserData" fields: the columns' names and types, then their
  // values and the index array.
  // "LayerElementUserData" blocks; with plainValues the data fields hold
  // plain value lists (FBX 6) rather than typed arrays.
  void ReadUserDataElements(KFbxLayerContainer* geometry, std::vector<KFbxLayerElement*>& list,
                            bool plainValues = false);
  void AssignLayerEntry(KFbxLayerContainer* geometry, KFbxLayer* layer, const char* typeName, int typedIndex,
                        const std::vector<KFbxLayerElement*>* lists, const std::vector<KFbxLayerElement*>* uvLists);
  // The open field's next value as a typed array into the element array;
  // the count read.
  int ReadIntArrayInto(KFbxLayerElementArray& array);
  int ReadBoolArrayInto(KFbxLayerElementArray& array);
  int ReadFloatArrayInto(KFbxLayerElementArray& array);
  int ReadDoubleArrayInto(KFbxLayerElementArray& array);

  // ---- NURBS, patches, lines, trimmed surfaces (KFbxReaderSurfaces.cpp) ----
  // Rules of the file generation: FBX 7 NURBs read "Closed" as periodic up
  // to "NurbVersion" 100; FBX 6 NURBs accept surplus knots.
  enum ESurfaceRules { eSurfaceRules7, eSurfaceRules6, eSurfaceRulesLegacy };
  // The calling reader's layer reading and its "Link" and "Shape" reading.
  struct SurfaceHooks {
    std::function<void(KFbxGeometryBase*)> layers;
    std::function<void(KFbxGeometry*)> rigging;
  };
  // False after a data error, recorded on the field file with its code and
  // text; reading goes on with the next field.
  bool ReadNurb(KFbxNurb* nurb, int rules, const SurfaceHooks& hooks);
  bool ReadNurbsSurface(KFbxNurbsSurface* surface, const SurfaceHooks& hooks);
  bool ReadNurbsCurve(KFbxNurbsCurve* curve);
  bool ReadLine(KFbxLine* line);
  bool ReadPatch(KFbxPatch* patch, const SurfaceHooks& hooks);
  // True only when "FlipNormals" was present.
  bool ReadTrimNurbsSurface(KFbxTrimNurbsSurface* surface, const SurfaceHooks& hooks);
  bool ReadBoundary(KFbxBoundary* boundary);
  bool ReadSubdiv(KFbxSubdiv* subdiv);
  // By the object's class (lines in 7.x, subdivisions outside 7.x); false
  // for other objects.
  bool ReadSurfaceContent(KFbxObject* object, int rules, const SurfaceHooks& hooks);
  // The content above with this reader's layers, links and shapes.
  bool ReadSurfaceObject(KFbxObject* object);
  // A warning line on the reader (none without a reader).
  void SurfaceWarning(KFbxObject* object, const char* what);

  // ---- Materials, textures and media (KFbx7ReaderMaterials.cpp) ------------
  // A material of the class the shading model names (sub-type, else the
  // "ShadingModel" field), or a clone of the instance source; null when the
  // source does not clone into a material. Reads its fields and properties.
  KFbxObject* ReadMaterial(const char* objectName, const KString& subType, KFbxObject* instanceSource);
  // Colours of materials before version 102 moved to the current properties.
  static void ConvertLegacyMaterial(KFbxObject* material);
  // "TextureName", "FileName", "RelativeFilename", "Media" / the UV
  // translation and scaling, alpha source and cropping (shared with the
  // FBX 6 reader, which reads its property block between the two).
  static void ReadTextureNames(KFbxFieldFile& in, KFbxFileTexture* texture);
  static void ReadTextureMapping(KFbxFieldFile& in, KFbxFileTexture* texture);
  // The content after the property block of textures, thumbnails,
  // containers and caches, by class (other objects: nothing, true).
  bool ReadMediaContent(KFbxObject* object);
  bool ReadTexture(KFbxFileTexture* texture);
  bool ReadLayeredTexture(KFbxLayeredTexture* texture);
  // Files before 7.2: each layer's alpha from its texture's "Texture alpha".
  void FixLayeredTextureAlpha(KFbxScene* scene);
  // "Format" and "Size" when present (shared with the FBX 6 reader).
  static void ReadThumbnailFormat(KFbxFieldFile& in, KFbxThumbnail* thumbnail);
  // True when the thumbnail has a size.
  bool ReadThumbnailContent(KFbxThumbnail* thumbnail);
  // Embedded template files extracted below the media folder's "templates";
  // false when the last extraction failed (true without content).
  bool ReadContainer(KFbxContainer* container);
  bool ExtractContainerTemplate(const KString& templateName, KString& path);
  // A cache file missing at its absolute name is looked for by its relative
  // name beside the file being read.
  bool ReadCache(KFbxCache* cache);

  // ---- Characters and character poses (KFbx7ReaderCharacters.cpp) ----------
  // After the property block: "LOCK_XFORM", "LOCK_PICK" (and, characterize,
  // the FBX 6 "CHARACTERIZE") into their properties, the single links and
  // the link groups. Link nodes come with the connections.
  void ReadCharacter(KFbxCharacter* character, bool characterize);
  // Named "LINK" fields (the first has a name) or positional ones.
  void ReadCharacterGroup(KFbxCharacter* character, int group);
  void ReadCharacterLink(KFbxCharacter* character, int linkId);
  void ReadCharacterLinkRotationSpace(KFbxCharacterLinkData& link);
  // A character pose created in the scene and read; destroyed again when its
  // scene cannot be read, else registered (not attached).
  void ReadCharacterPoseObject(KFbxDocument* document, const char* objectName, int64_t id);
  // False without "PoseScene" or when the nested scene cannot be read.
  bool ReadCharacterPose(KFbxCharacterPose* pose);
  // The same on any reader's open file (the FBX 6 reader's too).
  static bool ReadCharacterPoseBlock(KFbxFieldFile& in, KFbxKitManager* kitManager, KFbxIOSettings* options,
                                     KFbxCharacterPose* pose);

  // ---- Rigging content (KFbx7ReaderDeformers.cpp) ---------------------------
  // Lists are typed arrays or plain values (6.1 files, legacy fields).
  // withProperties: the property block is read here (the FBX 6 reader);
  // the dispatcher of this reader reads it itself.
  bool ReadDeformerSkin(KFbxSkin* skin, bool withProperties);
  bool ReadCluster(KFbxCluster* cluster, bool withProperties);
  bool ReadBlendShapeChannel(KFbxBlendShapeChannel* channel);
  // "Indexes", "Vertices", "Normals" of shape geometry or a legacy "Shape".
  bool ReadShapeContent(KFbxShape* shape);
  // A "Shape" object's content (the legacy "Shape" field's block reads alike).
  bool ReadShapeGeometry(KFbxShape* shape) { return ReadShapeContent(shape); }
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
  // A shape read as the offsets of some of its geometry's points made whole:
  // the geometry's points and normals with the offsets added (false when it
  // has no geometry or no points).
  static bool ExpandShape(KFbxShape* shape);
  // A property named like the channel's shape (on the geometry, else on its
  // node) gives the channel its "DeformPercent" and, in the first layer of
  // the scene's first stack, its curve.
  static void TakeShapeWeight(KFbxScene* scene, KFbxGeometry* base, KFbxShape* shape, KFbxBlendShapeChannel* channel);
  std::map<KFbxBlendShapeChannel*, std::vector<double>> fullWeights;
};
