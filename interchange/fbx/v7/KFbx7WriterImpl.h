#pragma once
// The data object of KFbx7Writer and the section and object writers of one
// FBX 7 write (private to the writer's sources).

#include "interchange/base/objects/KFbxClassHandle.h"
#include "interchange/base/strings/KString.h"
#include "interchange/fbx/v7/KFbx7Writer.h"
#include "interchange/fbx/common/KFbxDefinitionTable.h"
#include "interchange/fbx/common/KFbxWriterShapeAnimation.h"
#include "interchange/io/KFbxExternalsCollapse.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class KFbxDocumentInfo;
class KFbxGeometryBase;
class KFbxIOSettings;
class KFbxMesh;
class KFbxThumbnail;
class KFbxVector4;
class KFbxAffineMat44;
class KFbxContainer;
class KFbxMatchCriterion;
class KFbxPluginModule;
class KFbxLayerContainer;
class KFbxLayerElement;
class KFbxLayerElementArray;
class KFbxLine;
class KFbxNode;
class KFbxVideo;
class KFbxBindingTableBase;
class KFbxCluster;
class KFbxGeometry;
class KFbxGeometryWeightedMap;
class KFbxPose;
class KFbxSelectionNode;
class KFbxSelectionSet;
class KFbxShape;
class KFbxSkin;
class KFbxCharacter;
class KFbxCharacterLinkData;
class KFbxCharacterPose;
class KFbxControlSetPlug;

struct KFbx7WriterImpl : KFbxWriterCore {
  // An object with its instance depth (steps through instance sources).
  struct DepthEntry {
    KFbxObject* object;
    int32_t depth;
  };
  using DepthList = std::vector<DepthEntry>;
  using ObjectWriter = void (KFbx7WriterImpl::*)(KFbxObject* object);

  KFbx7WriterImpl(KFbx7Writer* owner, KFbxKitManager* kitManager, KFbxExporter* kitExporter);
  ~KFbx7WriterImpl();

  // ---- Options, ids, progress ---------------------------------------------
  // 0 for the written scene's root node; others numbered in first-use order.
  int64_t GetObjectId(const KFbxObject* object);
  // Writer error from a field-file failure: 0 and 11 -> eFileCorrupted,
  // 4 -> eFileNotCreated, others eUnidentifiedError; the field file's text.
  void SetErrorFromFile();
  void SetError(int code);

  // ---- Property records, definitions, generic objects ----------------------
  void WriteProperty(const KFbxProperty& property);
  void WritePropertyValue(const KFbxProperty& property, int code);
  void WriteProperties(KFbxObject* object);
  void WriteObjectFlags(KFbxObject* object);
  void CollectDefinitions(KFbxDocument* document);
  void MarkDefinitionKinds();
  void WriteDefinitionsSection(KFbxDocument* document);
  void WritePropertyTemplate(const KFbxClassHandle& classId);
  void WriteGenericObjects(KFbxDocument* document);
  void WriteGenericObject(KFbxObject* object);

  // ---- Headers, documents, references, connections -------------------------
  void WriteSectionComment(const char* title);
  // The section comment, then the section's field and block.
  void BeginSection(const char* title, const char* field);
  // Ends the block and field; false with eOutOfDiskSpace when the field file
  // holds an error.
  bool EndSection();
  // False, with eOutOfDiskSpace, when the file holds an error.
  bool CheckFile();
  bool WriteObjectHeader(KFbxObject* object, const char* typeName, const char* subType);
  bool WriteHeader(KFbxDocument* document);
  void CollectDocuments(KFbxDocument* document, std::vector<KFbxDocument*>& documents);
  bool WriteDocumentsSection(KFbxDocument* document);
  void WriteDocument(KFbxDocument* document, bool withInfo);
  bool WriteReferencesSection(KFbxDocument* document);
  const KString* FindReferenceName(const KFbxObject* object) const;
  bool WriteConnectionsSection(KFbxDocument* document);
  void WriteObjectConnections(KFbxDocument* document, KFbxObject* object);
  void WriteConnection(const char* kind, const KString& comment, const std::vector<std::pair<bool, KString>>& values,
                       const std::vector<int64_t>& ids);

  // ---- Scene info, thumbnails, global settings ------------------------------
  void WriteSceneInfo(KFbxDocumentInfo* info);
  void WriteThumbnailBlock(KFbxThumbnail* thumbnail);
  void WriteThumbnailObject(KFbxObject* object);
  void WriteGlobalSettings(KFbxScene* sceneToWrite);

  // ---- Objects section --------------------------------------------------------
  bool WriteObjectsSection(KFbxDocument* document);
  // Adds the document's sources of the class (and, recursively, its
  // sub-documents') in ascending instance depth; generic: only objects the
  // definition table marks for generic writing.
  void CollectObjectsOfClass(KFbxDocument* document, const KFbxClassHandle& classId, DepthList& list,
                             const KFbxObject* excluded, bool generic);
  bool WriteObjectsOfClass(KFbxDocument* document, const KFbxClassHandle& classId, ObjectWriter objectWriter);
  void WritePluginParameters();
  bool WriteModels(KFbxDocument* document);
  void WriteModel(KFbxObject* object);
  void WriteModelBody(KFbxNode* node);
  void WriteShading(KFbxNode* node);
  void WriteCulling(KFbxNode* node);
  void WriteSceneReference(KFbxObject* object);
  // Objects of exactly the class KFbxCollection, as "Collection".
  void WriteCollection(KFbxObject* object);
  void WriteNodeAttributeObject(KFbxObject* object);
  void WriteNodeAttributeBody(KFbxNodeAttribute* attribute);

  // ---- Node attribute bodies ------------------------------------------------
  // The attribute's first node. Asked through criteria, so that no filtered
  // view is cached on each attribute (it would stay with the scene).
  KFbxNode* FirstNodeOf(KFbxNodeAttribute* attribute);
  void WriteTypeFlags(const KFbxObject* owner);
  // The type flags of the attribute's first node; false without a node.
  bool WriteNodeTypeFlags(KFbxNodeAttribute* attribute);
  void WriteNull(KFbxNodeAttribute* attribute);
  void WriteMarker(KFbxNodeAttribute* attribute);
  void WriteSkeleton(KFbxNodeAttribute* attribute);
  bool WriteCamera(KFbxNodeAttribute* attribute);
  bool WriteCameraStereo(KFbxNodeAttribute* attribute);
  void WriteCameraSwitcher(KFbxNodeAttribute* attribute);
  void WriteLight(KFbxNodeAttribute* attribute);

  // ---- Mesh body -----------------------------------------------------------------
  void WriteMesh(KFbxMesh* mesh);
  void WriteSubdivisionSettings(KFbxMesh* mesh);
  void WriteVertices(KFbxMesh* mesh);
  void WritePolygonVertexIndex(KFbxMesh* mesh);
  void WriteEdges(KFbxMesh* mesh);
  void WriteGeometryLayers(KFbxGeometryBase* geometry);
  void WritePointArray(const char* name, int count, const KFbxVector4* points, const KFbxAffineMat44& pivot,
                       bool withWeights);

  // ---- Layer elements and "Layer" records (element -> index written) -------
  void BeginLayerElement(const char* blockName, KFbxLayerElement* element, int index, int version);
  void EndLayerElement();
  // Each element of the type that holds arrays, with its index among the
  // geometry's layers of that type.
  static void ForEachLayerElementOfType(KFbxLayerContainer* geometry, int type,
                                        const std::function<void(int index, KFbxLayerElement* element)>& visit);
  void WriteLayerElementVectors(KFbxLayerContainer* geometry, int type, const char* blockName, const char* valuesName,
                                const char* indexName);
  void WriteLayerElementsOfType(KFbxLayerContainer* geometry, int type);
  // The elements of one type each: normals, binormals and tangents with their
  // own field names, the others through WriteLayerElementsOfType.
  void WriteLayerElementNormal(KFbxLayerContainer* geometry);
  void WriteLayerElementBinormal(KFbxLayerContainer* geometry);
  void WriteLayerElementTangent(KFbxLayerContainer* geometry);
  void WriteLayerElementMaterial(KFbxLayerContainer* geometry);
  void WriteLayerElementPolygonGroup(KFbxLayerContainer* geometry);
  void WriteLayerElementColor(KFbxLayerContainer* geometry);
  void WriteLayerElementSmoothing(KFbxLayerContainer* geometry);
  void WriteLayerElementVisibility(KFbxLayerContainer* geometry);
  void WriteLayerElementEdgeCrease(KFbxLayerContainer* geometry);
  void WriteLayerElementVertexCrease(KFbxLayerContainer* geometry);
  void WriteLayerElementHole(KFbxLayerContainer* geometry);
  void WriteLayerElementUV(KFbxLayerContainer* geometry, int channel);
  // The UVs of every channel.
  void WriteAllLayerElementUVs(KFbxLayerContainer* geometry);
  // The array writers of the layer elements: a Field writes the whole field
  // (nothing for an empty array), Values one array value into the open field.
  void WriteIntArrayField(const char* name, KFbxLayerElementArray& array);
  void WriteIntArrayValues(KFbxLayerElementArray& array);
  void WriteBoolArrayField(const char* name, KFbxLayerElementArray& array);
  void WriteBoolArrayValues(KFbxLayerElementArray& array);
  void WriteFloatArrayValues(KFbxLayerElementArray& array);
  void WriteDoubleArrayField(const char* name, KFbxLayerElementArray& array, int valuesPerRow = 1);
  void WriteDoubleArrayValues(KFbxLayerElementArray& array, int valuesPerRow = 1);
  // A field of count doubles; nothing when count is below 1.
  void WriteRawDoubleArrayField(const char* name, int count, const double* values);
  // The values of a user data column of type bool, int, float or double;
  // -1 for another type, no column or a locked array.
  static int GetUserDataArrayCount(KFbxLayerElementArray* column);
  // plain: the 6.1 form (plain values, "UserData" and "UserDataIndex" always written).
  void WriteLayerElementUserData(KFbxLayerContainer* geometry, bool plain = false);
  // False without a node for the geometry (nothing written).
  bool WriteLayerElementTexture(KFbxLayerContainer* geometry, int channel);
  // The texture's position among the node's textures, -1 when not connected.
  int GetTextureIndexOnNode(KFbxNode* node, KFbxObject* texture);
  // The writers of a layer section's parts: the elements of one type, the
  // UVs or the textures of one channel, the user data.
  struct LayerSectionParts {
    std::function<void(int type)> elements;
    std::function<void(int channel)> uvs;
    std::function<void()> userData;
    std::function<void(int channel)> textures;
  };
  // A geometry's layer elements in the order both generations write them
  // (for a mesh normals, binormals, tangents, polygon groups, colours, the
  // UVs of every channel, smoothing, user data, visibility, edge and vertex
  // creases and holes; then materials and the textures of every channel),
  // then its "Layer" records.
  void WriteLayerSection(KFbxLayerContainer* geometry, const LayerSectionParts& parts, bool listUnwritten);
  // listUnwritten: an element no writer wrote is listed too, with index 0;
  // otherwise it is left out of its layer's record.
  void WriteLayers(KFbxLayerContainer* geometry, bool listUnwritten = true);
  void WriteLayerEntry(const char* typeName, KFbxLayerElement* element, bool listUnwritten);
  void WriteLine(KFbxLine* line);
  // NURB, NURBS surface and curve, patch, trimmed surface and boundary bodies
  // (KFbxWriterSurfaces.cpp); false for other attributes.
  bool WriteSurfaceBody(KFbxNodeAttribute* attribute);

  // ---- Materials, textures, videos, takes --------------------------------------
  void WriteMaterial(KFbxObject* object);
  void WriteCompositeTextures(KFbxDocument* from);
  void WriteTexture(KFbxObject* object);
  void WriteLayeredTexture(KFbxObject* object);
  void WriteProceduralTexture(KFbxObject* object);
  void WriteVideos(KFbxDocument* document);
  // embed: a "Content" field with the file's bytes (false, and a notice,
  // when neither name is an existing file).
  bool WriteVideoBody(KFbxVideo* video, const KString& absolute, bool embed);
  // The field with the bytes of absolute, else of relative in the output's
  // folder; false (no field; a user notice) when neither exists.
  bool EmbedFileField(const char* field, const KString& absolute, const KString& relative);
  // A container's template file, then the files of its template's list, one
  // "Content" field each; false when a file could not be embedded.
  bool WriteContainerContent(KFbxContainer* container);
  // "Container": "Version" 100, property block, the files with EMBEDDED.
  void WriteContainerObject(KFbxObject* object);
  // One "Container" object; false when its header failed.
  bool WriteContainer(KFbxContainer* container);
  void WriteTakesSection(KFbxDocument* document);

  // ---- Deformers, poses, shapes, weighted maps, bindings, selections
  //      (KFbx7WriterDeformers.cpp). plain: the 6.1 form (plain value lists,
  //      node names); the 6.1 writer calls the bodies through its `shared`
  //      object, which has no writer, so bodies never write property blocks.
  void WriteIntList(const char* name, int count, const int32_t* values, bool plain);
  void WriteDoubleList(const char* name, int count, const double* values, bool plain);
  // Header, block, "Version" and the property block.
  void BeginVersionedObject(KFbxObject* object, const char* typeName, const char* subType, int version);
  void EndObject();
  void WriteSkin(KFbxObject* object);
  // "Link_DeformAcuracy"; blendFields (7.2): "SkinningType", "Indexes", "BlendWeights".
  void WriteSkinBody(KFbxSkin* skin, bool blendFields);
  void WriteCluster(KFbxObject* object);
  void WriteClusterBody(KFbxCluster* cluster, bool plain);
  // Vertex-cache deformers and blend shapes: "Version" and properties only.
  void WritePropertiesOnlyDeformer(KFbxObject* object);
  void WriteVertexCacheDeformer(KFbxObject* object) { WritePropertiesOnlyDeformer(object); }
  void WriteBlendShape(KFbxObject* object) { WritePropertiesOnlyDeformer(object); }
  void WriteBlendShapeChannel(KFbxObject* object);
  void WritePoseObject(KFbxObject* object);
  // False (the field ended, no block) when the header is refused.
  bool WritePose(KFbxPose* pose);
  // "Type", "Version", the properties (through the caller), the pose nodes.
  void WritePoseBody(KFbxPose* pose, bool plain, const std::function<void(KFbxPose*)>& properties);
  // Indices of the points whose x, y or z differ, deltas on; else the single
  // index 0 with deltas off (counts differ or nothing moved).
  static void CollectChangedPoints(int baseCount, const KFbxVector4* base, int shapeCount, const KFbxVector4* shape,
                                   std::vector<int32_t>& changed, bool& deltas);
  // False (nothing written) without a base geometry. inlineForm: a "Shape"
  // field named after the shape; else the 7.2 object's body.
  bool WriteShapeBody(KFbxShape* shape, KFbxGeometry* base, bool inlineForm, bool plain);
  void WriteShapeNormals(KFbxShape* shape, KFbxMesh* base, const std::vector<int32_t>& changed, bool plain);
  // The first target of every channel of every blend shape, inline.
  void WriteInlineShapes(KFbxGeometry* geometry, bool plain);
  void WriteShapeObject(KFbxShape* shape);
  void WriteGeometryWeightedMaps(KFbxDocument* document);
  void WriteGeometryWeightedMapBody(KFbxGeometryWeightedMap* map);
  void WriteGenericNode(KFbxObject* object);
  void WriteCache(KFbxObject* object);
  void WriteImplementation(KFbxObject* object);
  void WriteBindingTable(KFbxObject* object);
  void WriteBindingOperator(KFbxObject* object);
  void WriteBindingEntries(KFbxBindingTableBase* table);
  void WriteSelectionNodes(KFbxDocument* document);
  void WriteSelectionNodeBody(KFbxSelectionNode* node);
  void WriteSelectionSets(KFbxDocument* document);
  void WriteSelectionSetMembers(KFbxSelectionSet* set);
  // Steps of the scene's "Objects" section: generic nodes and poses; the five
  // deformer classes; caches (withCaches), implementations, binding tables and
  // operators; selection nodes and sets.
  void WriteRiggingObjects(KFbxDocument* document);
  void WriteDeformerObjects(KFbxDocument* document);
  void WriteBindingObjects(KFbxDocument* document, bool withCaches);
  void WriteSelectionObjects(KFbxDocument* document);

  // ---- Constraints (KFbx7WriterConstraints.cpp) ------------------------------
  // Every constraint source of the scene the options allow, in connection order.
  void WriteConstraints(KFbxScene* written);
  // One "Constraint" object (a character with its links).
  void WriteConstraint(KFbxObject* constraint, KFbxScene* written);
  // Characters by the Character option, the other kinds by the Constraint option.
  static bool IsWrittenConstraint(KFbxObject* object, bool constraints, bool characters);
  // "Type" and "MultiLayer".
  void WriteConstraintHead(KFbxObject* constraint);
  // 6.1 parent constraints with a first parent: "Version" 101 and "Offset".
  void WriteParentOffsets6(KFbxObject* constraint);

  // ---- Characters, control-set plugs, character poses (KFbx7WriterCharacters.cpp)
  // "CHARACTERIZE", "LOCK_XFORM", "LOCK_PICK" (7.x: 1, 0, 0; fromProperties,
  // 6.1: the character's properties), the single links and the link groups.
  void WriteCharacterBody(KFbxCharacter* character, KFbxScene* written, bool fromProperties);
  void WriteCharacterLinkGroup(KFbxCharacter* character, int group, KFbxScene* written);
  void WriteCharacterLink(KFbxCharacter* character, int linkId, KFbxScene* written);
  void WriteRotationSpace(const KFbxCharacterLinkData& link);
  // "Type" and "MultiLayer" (the property block is the caller's).
  void WriteControlSetPlugBody(KFbxControlSetPlug* plug);
  // The "PoseScene" field with the pose's scene as nested legacy content.
  void WriteCharacterPoseScene(KFbxCharacterPose* pose, KFbxIOSettings* settings);
  // With the Character option: character poses, then control-set plugs.
  void WriteCharacterObjects(KFbxScene* written);
  // Every control-set plug of the scene.
  void WriteControlSetPlugs(KFbxScene* written);

  // ---- Animation objects (KFbx7WriterAnimation.cpp) --------------------------
  // Stacks, layers, curve nodes, curves (each class only after the previous
  // one succeeded); true with the Animation option off.
  bool WriteAnimationObjects(KFbxDocument* document);
  void WriteAnimationStack(KFbxObject* object);
  // Layers and curve nodes: header and property block.
  void WriteAnimationPropertiesOnly(KFbxObject* object);
  void WriteAnimationLayer(KFbxObject* object) { WriteAnimationPropertiesOnly(object); }
  void WriteAnimationCurveNode(KFbxObject* object) { WriteAnimationPropertiesOnly(object); }
  // Nothing for a curve without keys.
  void WriteAnimationCurve(KFbxObject* object);

  // ---- Fields of the data object ---------------------------------------------
  KFbx7Writer* writer;
  std::vector<std::pair<const KFbxObject*, KString>> references;
  // COLLAPSE EXTERNALS: the "Externals" document of the current write.
  KFbxExternalsCollapse externals;
  // The collapse of a write and its undoing, and the mirror of a foreign
  // document in the "Externals" document (KFbxExternalsCollapse).
  bool CollapseExternals(KFbxDocument* document) { return externals.Collapse(document); }
  void RestoreExternals() { externals.Restore(); }
  KFbxDocument* GetExternalMirror(KFbxDocument* foreign) { return externals.GetMirror(foreign); }
  KFbxDefinitionTable definitions;
  // 7.1 files: blend-shape animation on the geometry for the write.
  KFbxWriterShapeAnimation shapeAnimation;
  // 7.1 files: the objects whose flag 1 the write set (not those that had it).
  std::vector<KFbxObject*> hiddenForWrite;
  KFbxScene* scene = nullptr;
  KFbxDocument* document = nullptr;
  KFbxMatchCriterion* anyObject = nullptr;  // all-accepting criteria, owned
  std::unordered_map<const KFbxObject*, int64_t> ids;
  int64_t nextId = 1;
  // Objects the file holds: those with an object header, the documents and
  // the scenes' root nodes; connection records name only these.
  std::unordered_set<const KFbxObject*> inFile;
  std::unordered_map<const KFbxLayerElement*, int> elementIndices;
};
