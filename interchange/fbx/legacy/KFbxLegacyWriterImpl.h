#pragma once
// The data object of KFbxLegacyWriter and the block writers of one legacy
// content write (private to the writer's sources).

#include "interchange/base/strings/KString.h"
#include "interchange/fbx/legacy/KFbxLegacyWriter.h"

#include <array>
#include <unordered_map>
#include <vector>

class KFbxAnimLayer;
class KFbxGeometry;
class KFbxIOSettings;
class KFbxMesh;
class KFbxNode;
class KFbxNodeAttribute;
class KFbxNurb;
class KFbxObject;
class KFbxProperty;
class KFbxScene;
class KFbxShape;
class KFbxCluster;
class KFbxCamera;
class KFbxCharacter;
class KFbxControlSet;

struct KFbxLegacyWriterImpl : KFbxWriterCore {
  KFbxLegacyWriterImpl(KFbxLegacyWriter* owner, KFbxKitManager* kitManager, KFbxExporter* kitExporter);
  ~KFbxLegacyWriterImpl();

  // ---- Options and errors ----------------------------------------------------------

  // ---- Write sequence and summary (KFbxLegacyWriter.cpp) --------------------------
  void WritePassword();
  bool WriteSummarySection(KFbxScene* written, int mediaCount);

  // ---- Media, switcher, gobos, settings, takes, poses (KFbxLegacyWriterSections.cpp)
  void WriteMediaSection(KFbxScene* written, bool embed, int& mediaCount);
  void WriteVideoClip(const KString& path, bool embed);
  void WriteCameraSwitcherSection(KFbxScene* written);
  void WriteGoboManager(KFbxScene* written);
  void WriteAmbientRenderSettings(KFbxScene* written);
  void WriteFogOptions(KFbxScene* written);
  void WriteShadowPlanes(KFbxScene* written);
  void WriteRendererSettings(KFbxScene* written);
  bool WriteTakesSection(KFbxScene* written);
  void WriteObjectTakeChannels(KFbxObject* object, KFbxAnimLayer* layer, const char* field, bool shininess);
  void WriteModelTreeTakeChannels(KFbxNode* node, KFbxAnimLayer* layer);
  void WriteSceneGenericPersistence(KFbxScene* written);
  void WritePoses(KFbxScene* written);

  // ---- Characters and character poses (KFbxLegacyWriterCharacters.cpp) -----------
  // One "CHARACTER" block per character of the scene.
  void WriteCharacters(KFbxScene* written);
  void WriteCharacter(KFbxCharacter* character, KFbxScene* written);
  // writeAll: unbound positions of version 4000 too, with default offsets.
  void WriteCharacterLinkGroup(KFbxCharacter* character, int group, KFbxScene* written, bool writeAll);
  // repeat: the nine offsets twice (an unbound link gives the default ones).
  void WriteCharacterLink(KFbxCharacter* character, int linkId, KFbxScene* written, bool repeat);
  void WriteFilterSet(KFbxCharacter* character);
  void WriteControlSet(const KFbxControlSet& controlSet, KFbxScene* written, bool writeAll);
  void WriteControlSetLink(const KFbxControlSet& controlSet, int linkId, KFbxScene* written);
  // The "Constraints" block listing the characters (nothing without one).
  void WriteCharacterConstraints(KFbxScene* written);
  // "Pose" blocks of type "CharacterPose" with their "PoseScene".
  void WriteCharacterPoses(KFbxScene* written);

  // ---- Model blocks and attribute bodies (KFbxLegacyWriterModels.cpp) -------------
  void WriteModelTree(KFbxNode* node);
  // "Version" to the "Limits" block.
  void WriteModelHead(KFbxNode* node);
  void WriteModelProperties(KFbxNode* node);
  // Outside the model layout: the node's and its attribute's properties that
  // are not animatable, in a "Properties" block.
  void WriteLayoutProperties(KFbxNode* node);
  void WriteLayoutProperty(const KFbxProperty& property);
  // Channel key version: 4004 in the model layout, 4005 (the 6.x key form) outside.
  int KeyVersion() const;
  void WriteVisibilityAndShading(KFbxNode* node);
  void WriteLimits(KFbxNode* node);
  void WriteLookAt(KFbxNode* node);
  void WriteAnimatedProperties(KFbxNode* node);
  void WriteNodeAttribute(KFbxNode* node);
  void WriteModelDefaultChannels(KFbxNode* node);
  void WriteNullBody(KFbxNodeAttribute* null);
  void WriteMarkerBody(KFbxNode* node);
  void WriteSkeletonBody(KFbxNodeAttribute* skeleton);
  void WriteCameraSwitcherBody(KFbxNodeAttribute* switcher);
  void WriteLightBody(KFbxNodeAttribute* light);
  void WriteCameraBody(KFbxCamera* camera, bool withoutType);

  // ---- Geometry, materials, textures, links (KFbxLegacyWriterGeometry.cpp) --------
  void CollectAnimatedFlags(KFbxScene* written);
  void ClearAnimatedFlags();
  // placed: the geometry whose node gives the materials (a written copy has none).
  void WriteGeometryBlocks(KFbxGeometry* geometry, KFbxGeometry* placed = nullptr);
  void WriteMeshBody(KFbxMesh* mesh);
  // A NURB asking for swapped directions is written through a swapped copy.
  void WriteNurbBody(KFbxNodeAttribute* nurb);
  void WriteNurbFields(KFbxNurb* nurb, KFbxNurb* original);
  void WritePatchBody(KFbxNodeAttribute* patch);
  void WriteGeometryLayers(KFbxGeometry* geometry);
  bool WriteLayerTextureInfo(KFbxGeometry* geometry, int layerOrdinal);
  void WriteShape(KFbxShape* shape, const char* name, KFbxGeometry* geometry);
  void WriteMaterial(KFbxObject* material);
  void WriteTexture(KFbxObject* texture);
  bool WriteLink(KFbxCluster* cluster);
  // Around the whole content: the blend-shape targets of the node's tree
  // carry their legacy names (per take) from begin to end; the end puts
  // every own name back.
  void LegacyShapeNames(KFbxNode* node, bool begin);
  void EndLegacyShapeNames(KFbxNode* root);

  // ---- Fields ------------------------------------------------------------------------
  KFbxLegacyWriter* writer;
  KFbxScene* scene = nullptr;
  // Animated flags of the write: textures (translation, rotation, scaling,
  // alpha) and materials (ambient, diffuse, specular, emissive, opacity,
  // shininess, reflectivity).
  std::unordered_map<const KFbxObject*, std::array<bool, 4>> textureAnimated;
  std::unordered_map<const KFbxObject*, std::array<bool, 7>> materialAnimated;
  // The targets' own names while they carry their legacy ones.
  std::vector<std::pair<KFbxObject*, KString>> shapeOwnNames;
};

// Tests of the model block shared by the writer's sources.
// The property's first curve node has a curve on some channel.
bool KFbxLegacyWriterHasCurve(KFbxObject* object, const char* name);
// The property is animatable and its curve node's channel (any channel when
// channel is null) holds a curve with keys.
bool KFbxLegacyWriterHasKeys(KFbxObject* object, const char* name, const char* channel);
// Property values by name: 0 (or zeros) when the property is missing.
double KFbxLegacyWriterDouble(const KFbxObject* object, const char* name);
int KFbxLegacyWriterInt(const KFbxObject* object, const char* name);
void KFbxLegacyWriterDouble3(const KFbxObject* object, const char* name, double out[3]);
