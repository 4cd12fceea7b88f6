#pragma once
// The data object of KFbx6Writer and the section and object writers of one
// FBX 6.1 write (private to the writer's sources).

#include "interchange/base/strings/KString.h"
#include "interchange/fbx/v6/KFbx6DocumentFlattening.h"
#include "interchange/fbx/v6/KFbx6ScenePreparation.h"
#include "interchange/fbx/v6/KFbx6Writer.h"
#include "interchange/fbx/v7/KFbx7WriterImpl.h"
#include "interchange/fbx/common/KFbxDefinitionTable.h"
#include "interchange/fbx/common/KFbxWriterShapeAnimation.h"

#include <cstdint>
#include <functional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class KFbxAnimLayer;
class KFbxBindingTable;
class KFbxAnimStack;
class KFbxDocumentInfo;
class KFbxGeometryBase;
class KFbxIOSettings;
class KFbxLayerContainer;
class KFbxLayerElement;
class KFbxLayerElementArray;
class KFbxMesh;
class KFbxNode;
class KFbxNodeAttribute;
class KFbxScene;
class KFbxThumbnail;
class KFbxVideo;
class KFbxSurfaceMaterial;
class KFCurveNode;
class KFbxAnimCurveNode;
class KFCurveTimeWarpSet;

struct KFbx6WriterImpl : KFbxWriterCore {
  KFbx6WriterImpl(KFbx6Writer* owner, KFbxKitManager* kitManager, KFbxExporter* kitExporter);
  ~KFbx6WriterImpl();

  // ---- Options, progress, errors -------------------------------------------
  void SetError(int code);
  // True (nothing written) while the file holds no error; else writer
  // error eOutOfDiskSpace and false.
  bool CheckFile();
  // EMBEDDED on and a binary file.
  bool Embedding() const;

  // ---- Property records and blocks ------------------------------------------
  void WriteProperty(const KFbxProperty& property, bool forAttribute);
  void WriteProperties(KFbxObject* object);
  void WriteSceneInfo(KFbxDocumentInfo* info);
  void WriteThumbnailBlock(KFbxThumbnail* thumbnail);
  // "Format", "Size", "ImageEncoding" and "ImageData" (one int per byte).
  void WriteThumbnailImage(KFbxThumbnail* thumbnail);
  // The thumbnail's block after its field's name: version, image and
  // properties; ends the block and the field.
  // The block after the header; withImage false leaves the image fields out
  // (a thumbnail object repeating its instance source).
  void WriteThumbnailContent(KFbxThumbnail* thumbnail, bool withImage = true);

  // ---- Sections ---------------------------------------------------------------
  void WriteSectionComment(const char* title);
  void BeginSection(const char* title, const char* field);
  bool EndSection();
  bool WriteObjectHeader(KFbxObject* object, const char* typeName, const char* subType);
  const KString* FindReferenceName(const KFbxObject* object) const;
  bool WriteDescriptionSection(KFbxDocument* document);
  bool WriteReferencesSection(KFbxDocument* document);
  void CollectDefinitions(KFbxDocument* document);
  void WriteDefinitionsSection(KFbxDocument* document);
  void WritePropertyTemplate(const KFbxClassHandle& classId, bool forAttribute);
  bool WriteObjectsSection(KFbxDocument* document);
  void WriteGenericObjects(KFbxDocument* document);
  bool WriteConnectionsSection(KFbxDocument* document);
  void WriteObjectConnections(KFbxDocument* document, KFbxObject* object);
  void WriteGlobalSettings(KFbxScene* written);
  bool WriteVersion5Section(KFbxScene* written);
  void WriteSummarySection(KFbxScene* written);

  // ---- Models and node attributes ---------------------------------------------
  // Sources of the class in the document, in ascending instance depth.
  std::vector<KFbxObject*> ObjectsByDepth(KFbxDocument* document, const KFbxClassHandle& classId) const;
  // 0 without an instance source, else 1 + the source's depth.
  static int GetInstanceDepth(const KFbxObject* object);
  void WriteModel(KFbxNode* node);
  void WriteNodeAttribute(KFbxNodeAttribute* attribute);
  bool WriteCameraStereo(KFbxNodeAttribute* attribute);
  // A node attribute written inside its node's model block: not standalone
  // geometry (meshes, NURBs and patches are not), and not beside a
  // subdivision surface that its first node shows.
  static bool IsInlineAttribute(const KFbxObject* attribute);

  // ---- Geometry -----------------------------------------------------------------
  void WriteMesh(KFbxMesh* mesh);
  void WriteGeometryLayers(KFbxGeometryBase* geometry);
  // NURB, patch, curve, trimmed surface, boundary, NURBS surface and
  // subdivision bodies (KFbxWriterSurfaces.cpp); false for other attributes.
  bool WriteSurfaceBody6(KFbxNodeAttribute* attribute);
  // One field of the array's items as plain values ('d' doubles, valuesPerRow
  // of each item; 'i' ints; 'b' booleans), written even when empty.
  void WriteLayerArray(const char* name, KFbxLayerElementArray& array, char kind, int valuesPerRow = 1);
  void WriteLayerElements(KFbxLayerContainer* geometry, int type);
  void WriteLayerElementUV(KFbxLayerContainer* geometry, int channel);
  void WriteLayerElementTexture(KFbxLayerContainer* geometry, int channel);
  KFbxNode* ModelNodeOf(KFbxLayerContainer* geometry);

  // ---- Materials, textures, videos ------------------------------------------------
  // The document's materials and textures by instance depth, flagged ones left out.
  void WriteMaterials(KFbxDocument* document);
  void WriteMaterial(KFbxObject* object);
  void WriteMaterialBody(KFbxSurfaceMaterial* material);
  void WriteTextures(KFbxDocument* document);
  void WriteTexture(KFbxObject* object);
  void WriteLayeredTexture(KFbxObject* object);
  // Every video by instance depth (flagged ones too).
  void WriteVideos(KFbxDocument* document);
  void WriteVideo(KFbxVideo* video);
  // The fields of one video; false when embedding was asked and the file
  // does not exist or cannot be embedded.
  bool WriteVideoBody(KFbxVideo* video, const KString& absolute, bool embed);
  // The properties an older 6.x version does not know, hidden (apply) or
  // shown again (KFbx6ScenePreparation).
  void HideNewerProperties(KFbxScene* scene, bool apply, int versionCode) {
    preparation.HideNewerProperties(scene, apply, versionCode);
  }

  // ---- Takes -------------------------------------------------------------------------
  bool WriteTakesSection(KFbxDocument* document);
  void WriteTimeWarps(KFbxScene* written, KFbxAnimStack* stack);
  void WriteObjectChannels(KFbxObject* object, KFbxAnimLayer* layer);
  // True when a channel curve of the curve node has at least one key.
  static bool CurveNodeHasKeys(KFbxAnimCurveNode* curveNode);
  bool HasAnimation(KFbxObject* object, KFbxAnimLayer* layer) const;
  // A channel whose first curve is a registered time warp is linked to it.
  void AttachTimeWarp(KFbxAnimCurveNode* curveNode, KFCurveNode* view);
  void WriteChannelTree(KFbxObject* owner, const KFbxProperty& property, KFbxAnimLayer* layer);
  void WriteAnimatedObjects(KFbxScene* written, KFbxAnimLayer* layer, const KFbxClassHandle& classId,
                            const char* field);

  // ---- Rigging and organisation objects (KFbx6WriterDeformers.cpp) -----------
  // Header, block, "Version" (when above 0) and the property block.
  void BeginVersioned6(KFbxObject* object, const char* typeName, const char* subType, int version);
  void EndObject6();
  // The document's own sources of the class in connection order.
  void WriteSourcesOfClass(KFbxDocument* document, const KFbxClassHandle& classId, bool skipFlagged,
                           const std::function<void(KFbxObject*)>& write);
  void WriteGeometryWeightedMaps(KFbxDocument* document);
  void WriteGenericNodes(KFbxScene* written);
  void WritePoses(KFbxScene* written);
  void WriteSelections(KFbxDocument* document);
  // Skins, then clusters, then vertex-cache deformers.
  void WriteDeformers(KFbxScene* written);
  // Caches (withCaches, unflagged ones), implementations, binding tables, operators.
  // "Container" objects, their files embedded in binary files with EMBEDDED.
  void WriteContainers(KFbxDocument* from);
  // Objects of exactly the class KFbxCollection, as "Collection" (documents that are no scene).
  void WriteCollections(KFbxDocument* from);
  // Binary files with EMBEDDED: a second "Version" and one "File" block per
  // description file reference; false when a file could not be embedded.
  bool WriteBindingTableFiles(KFbxBindingTable* table);
  // The property's hierarchical name is listed in Embedded_Skipped_Properties.
  bool IsSkippedForEmbedding(const KFbxProperty& property) const;
  void WriteBindings(KFbxDocument* document, bool withCaches);
  // The unflagged "Cache" objects; the "Implementation" objects by instance depth.
  void WriteCaches(KFbxDocument* document);
  void WriteImplementations(KFbxDocument* document);
  // The constraints the options allow, characters with their link blocks.
  void WriteConstraints(KFbxScene* written);
  void WriteConstraint(KFbxObject* constraint, KFbxScene* written);
  // With the Character option: character poses, then control-set plugs
  // (KFbx6WriterCharacters.cpp).
  void WriteCharacterObjects6(KFbxScene* written);
  void WriteControlSetPlugs(KFbxScene* written);

  // ---- Fields of the data object ------------------------------------------------------
  KFbx6Writer* writer;
  KFbx6DocumentFlattening flattening;
  KFbx6ScenePreparation preparation;
  // Blend-shape animation on the geometry for the write.
  KFbxWriterShapeAnimation shapeAnimation;
  std::vector<std::pair<const KFbxObject*, KString>> references;
  // Objects the file holds (those with an object header); connection
  // records name only these, the written document and the scene's root.
  std::unordered_set<const KFbxObject*> inFile;
  bool templates = false;
  bool allPropertyTypes = false;
  KFbxScene* scene = nullptr;
  KFbxDocument* document = nullptr;
  KFbxDefinitionTable definitions;
  // The node whose model block is being written (attribute fields inline).
  KFbxNode* modelNode = nullptr;
  // Attribute classes whose templates followed the node template.
  bool attributeTemplatesWritten = false;
  // Time warps of the take being written, by id (owned nodes).
  KFCurveTimeWarpSet* timeWarps = nullptr;
  std::vector<KFCurveNode*> timeWarpNodes;
  // The bodies the 6.1 file shares with FBX 7 (null, marker, skeleton,
  // camera, switcher, light, subdivision settings, property values, object
  // flags, layer element headers with their index table): the FBX 7
  // writer's data object, writing into this file.
  KFbx7WriterImpl shared;
};
