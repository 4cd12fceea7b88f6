#pragma once
// KFbxMaterialConverter: moves a scene's textures between the layer model
// (texture layer elements per geometry layer and channel, blended across
// layers) and the material model (textures connected to the channel
// properties of the node's materials, the material element naming them).
// Channels 0 to 16 are layer element types 14 to 30 and the material
// properties "DiffuseColor" ... "VectorDisplacementColor" (ChannelProperty).
//
// The two tables (combination -> material, layered textures seen) live as
// long as the converter, so identical combinations in different nodes share
// one material. Objects it creates belong to the manager and the scene.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class KFbxKitManager;
class KFbxLayer;
class KFbxLayerContainer;
class KFbxLayerElementTexture;
class KFbxLayerElementUV;
class KFbxLayeredTexture;
class KFbxNode;
class KFbxObject;
class KFbxScene;

// What one polygon slot of one layer shows.
struct KFbxMaterialCombination {
  static constexpr int kChannels = 17;
  static constexpr int32_t kNoBlendMode = 5;

  KFbxMaterialCombination();
  bool operator==(const KFbxMaterialCombination& other) const;

  KFbxObject* material = nullptr;
  int32_t materialIndex = 0;
  KFbxObject* textures[kChannels] = {};
  int32_t blendModes[kChannels];
};

class KFbxMaterialConverter {
public:
  static constexpr int kChannels = KFbxMaterialCombination::kChannels;
  // The material property of channel 0 to 16 (null outside).
  static const char* ChannelProperty(int channel);

  KFbxMaterialConverter(KFbxKitManager* manager, KFbxObject* defaultMaterial = nullptr);
  ~KFbxMaterialConverter();
  KFbxMaterialConverter(const KFbxMaterialConverter&) = delete;
  KFbxMaterialConverter& operator=(const KFbxMaterialConverter&) = delete;

  // Material model to layer model for every node with a geometry (a textured
  // node whose geometry has no material element first gets one, material 0
  // for all of it); then the materials lose their texture connections and
  // the material elements' direct arrays are rebuilt. True when every node
  // converted.
  bool AssignTexturesToLayers(KFbxScene* scene);
  // Layer model to material model for every node with a geometry (after the
  // material elements are normalised). True when every node converted.
  bool AssignTexturesToMaterials(KFbxScene* scene);

  bool NodeTexturesToLayers(KFbxNode* node);
  bool NodeLayersToMaterials(KFbxNode* node);
  // Material element only on layer 0, "IndexToDirect", "ByPolygon" (mesh,
  // an index per polygon) or "AllSame"; indices naming the node's materials
  // or -1; texture elements "ByPolygon" or "AllSame" with indices into their
  // direct arrays or -1. Short "ByPolygon" texture index arrays are extended
  // with -1 (even when a later check fails).
  bool CheckLayerElements(KFbxNode* node, KFbxLayerContainer* geometry);

  // Material of slot s in the layer; index -1 gives the default material
  // ("DefaultMaterial", created once). Null without material element. With
  // nodeMaterials (the node's materials in order) the node is not asked.
  KFbxObject* GetSlotMaterial(int slot, KFbxLayer* layer, KFbxNode* node,
                              const std::vector<KFbxObject*>* nodeMaterials = nullptr);
  int GetSlotMaterialIndex(int slot, KFbxLayer* layer, bool flag = false) const;
  void GetSlotTextures(int slot, KFbxLayer* layer, KFbxMaterialCombination& combination) const;
  // The first layer from `firstLayer` on whose UV element of the channel (if
  // any) carries the texture's UV set and whose texture element is absent or
  // free at the slot with that blend mode; a new layer when none.
  KFbxLayer* FindLayerForTexture(KFbxObject* texture, int channelType, int blendMode, KFbxLayerContainer* geometry,
                                 int slot, int firstLayer);
  // The same for a texture whose UV set name is known.
  static KFbxLayer* FindLayerForUVSet(const std::string& uvSet, int channelType, int blendMode,
                                      KFbxLayerContainer* geometry, int slot, int firstLayer);
  static void InitTextureElement(KFbxLayerElementTexture* element, int slotCount, int blendMode);
  static void ExpandToByPolygon(KFbxLayerContainer* geometry);
  static bool HasTextureElements(KFbxLayerContainer* geometry);
  static bool HasByPolygonElements(KFbxLayerContainer* geometry);
  static void NameUVSets(KFbxLayerContainer* geometry);
  static void FlattenLayeredTexture(std::vector<std::pair<KFbxObject*, int>>& textures, KFbxLayeredTexture* layered);
  static void ConnectChannelTexture(KFbxObject* material, KFbxObject* texture, int channel);
  static int FindUVSetByName(const std::vector<std::pair<KFbxLayerElementUV*, bool>>& uvSets, KFbxObject* texture);
  static int ToLayeredTextureBlendMode(int mode) { return mode >= 0 && mode <= 29 ? mode : 5; }
  static int ToLayerTextureBlendMode(int mode) { return mode >= 0 && mode <= 29 ? mode : 5; }

  KFbxObject* GetDefaultMaterial() const { return mDefaultMaterial; }

  // Towards materials, keep the materials read with the scene: a node with
  // materials but no material element uses its first material (no "Mat"
  // material is made), and the first combination of a material without
  // channel textures takes the textures onto that material itself (its
  // animation and connections stay); only later, different combinations of
  // it are clones. Combinations sharing a material index but showing other
  // textures get further material indices, so per-polygon textures stay.
  // Off by default.
  void SetKeepSourceMaterials(bool keep) { mKeepSourceMaterials = keep; }

private:
  struct Tables;
  // -1 failed, 0 done with the node (no texture elements), 1 converted.
  int ConvertAttributeToMaterials(KFbxNode* node, KFbxLayerContainer* geometry);
  // Kept-materials mode: the material may take textures itself.
  bool AdoptsMaterial(KFbxObject* material) const;

  KFbxKitManager* mManager;
  KFbxObject* mDefaultMaterial;
  std::unique_ptr<Tables> mTables;
  bool mKeepSourceMaterials = false;
};
