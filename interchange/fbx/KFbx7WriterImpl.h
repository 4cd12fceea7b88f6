#pragma once
// The data object of KFbx7Writer and the section and object writers of one
// FBX 7 write (private to the writer's sources).

#include "interchange/base/objects/KFbxClassHandle.h"
#include "interchange/base/strings/KString.h"
#include "interchange/fbx/KFbx7Writer.h"
#include "interchange/fbx/KFbxDefinitionTable.h"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

class KFbxDocumentInfo;
class KFbxGeometryBase;
class KFbxIOSettings;
class KFbxMesh;
class KFbxThumbnail;
class KFbxVector4;
class KFbxAffineMat44;
class KFbxCriteria;
class KFbxPluginItem;
class KFbxLayerContainer;
class KFbxLayerElement;
class KFbxLine;
class KFbxNode;
class KFbxVideo;

struct KFbx7WriterImpl {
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
  KFbxIOSettings* Settings() const { return writer->GetIOSettings(); }
  // The manager's loaded plug-ins (none without a manager).
  static std::vector<KFbxPluginItem*> LoadedPlugins(KFbxKitManager* kitManager);
  bool BoolOption(const char* name, bool defaultValue) const;
  int IntOption(const char* name, int defaultValue) const;
  KString StringOption(const char* name, const char* defaultValue) const;
  // 0 for the written scene's root node; others numbered in first-use order.
  int64_t GetObjectId(const KFbxObject* object);
  void Step(const char* name);
  // Writer error from a field-file failure: 0 and 11 -> eFileCorrupted,
  // 4 -> eFileNotCreated, others eUnidentifiedError; the field file's text.
  void SetErrorFromFile();
  bool FileHasError() const;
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
  void WriteLayerElementVectors(KFbxLayerContainer* geometry, int type, const char* blockName, const char* valuesName,
                                const char* indexName);
  void WriteLayerElementsOfType(KFbxLayerContainer* geometry, int type);
  void WriteLayerElementUV(KFbxLayerContainer* geometry, int channel);
  void WriteLayerElementUserData(KFbxLayerContainer* geometry);
  // False without a node for the geometry (nothing written).
  bool WriteLayerElementTexture(KFbxLayerContainer* geometry, int channel);
  // The texture's position among the node's textures, -1 when not connected.
  int GetTextureIndexOnNode(KFbxNode* node, KFbxObject* texture);
  void WriteLayers(KFbxLayerContainer* geometry);
  void WriteLayerEntry(const char* typeName, KFbxLayerElement* element);
  void WriteLine(KFbxLine* line);

  // ---- Materials, textures, videos, takes --------------------------------------
  void WriteMaterial(KFbxObject* object);
  void WriteTextureObject(KFbxObject* object);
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
  void WriteTakesSection(KFbxDocument* document);

  // ---- Fields of the data object ---------------------------------------------
  KFbxFieldFile* file = nullptr;
  bool ownsFile = false;
  KString outputPath;  // full path of the writer's own output
  KFbxKitManager* manager;
  KFbxExporter* exporter;
  KFbx7Writer* writer;
  std::vector<std::pair<const KFbxObject*, KString>> references;
  int32_t fileFormat = KFbx7Writer::eBINARY;
  KFbxDocument* externals = nullptr;
  KFbxDefinitionTable definitions;
  KFbxScene* scene = nullptr;
  KFbxDocument* document = nullptr;
  KFbxProgress* progress = nullptr;
  bool inDefinitions = true;
  bool cancelled = false;
  KFbxCriteria* anyObject = nullptr;  // all-accepting criteria, owned
  std::unordered_map<const KFbxObject*, int64_t> ids;
  int64_t nextId = 1;
  std::unordered_map<const KFbxLayerElement*, int> elementIndices;
};
