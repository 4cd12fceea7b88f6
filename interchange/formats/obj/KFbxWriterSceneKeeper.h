#pragma once
// KFbxWriterSceneKeeper: what a writer changes in the caller's scene to
// sample it for a file, put back when the keeper goes. Kept at construction:
// the transform state of a node and its descendants (values, pivot sets,
// limits), their translation, rotation and scaling curve nodes in the first
// layer of every animation stack, the scene's animation stacks, layers and
// evaluator; with KeepNames, the names of every object of the scene; with
// KeepShading, every geometry's layers and their elements (pointers and
// contents), every node's materials, the textures on the materials' channels
// and the textures' UseMaterial flags. Curves, curve nodes, stacks, layers
// and an evaluator made meanwhile are removed, with KeepShading also the
// materials, textures and layer elements made meanwhile.
// Header only: the writers of several format libraries use it.

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/animation/KFbxMaterialConverter.h"
#include "interchange/geometry/KFbxLayerContainer.h"
#include "interchange/scene/animation/KFbxAnimEvaluator.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"
#include "interchange/scene/nodes/KFbxNode.h"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

class KFbxWriterSceneKeeper {
public:
  KFbxWriterSceneKeeper(KFbxScene* scene, KFbxNode* start);
  ~KFbxWriterSceneKeeper();
  KFbxWriterSceneKeeper(const KFbxWriterSceneKeeper&) = delete;
  KFbxWriterSceneKeeper& operator=(const KFbxWriterSceneKeeper&) = delete;

  void KeepNames();
  void KeepShading();
  // Sets the geometric terms of the kept nodes with geometry to identity
  // (put back later), so that a pivot bake moves no control point.
  void ClearGeometricTerms();

private:
  struct KeptNode {
    KFbxNode* node;
    KFbxNode* kept;
  };
  // A property's curve node in a layer: whether it existed, its channel
  // values and interpolation, and a copy of each channel's curve.
  struct KeptCurves {
    KFbxProperty* property;
    KFbxAnimLayer* layer;
    bool existed = false;
    double values[3] = {0.0, 0.0, 0.0};
    unsigned short mode = 0;
    KFbxAnimCurve* curves[3] = {nullptr, nullptr, nullptr};
    KFbxAnimCurve* copies[3] = {nullptr, nullptr, nullptr};
  };
  struct KeptName {
    KFbxObject* object;
    std::string name;
  };
  // Slots of one layer: types 1-30 (ElementAt(type)), then the UV elements
  // of channels 14-30 (ElementAt(type, true)).
  static constexpr int kSlots = KFbxLayerElement::eTypeCount + KFbxLayerElement::kLastChannel + 1;
  using LayerSlots = std::array<KFbxLayerElement*, kSlots>;
  struct KeptElement {
    KFbxLayerElement* element;
    KFbxLayerElement* copy;
    int blendMode;
    double alpha;
  };
  struct KeptLayers {
    KFbxLayerContainer* geometry;
    std::vector<LayerSlots> layers;
    std::vector<KeptElement> elements;
  };
  struct KeptObjects {
    KFbxObject* object;  // a node, or a material
    int channel;         // -1: the node's sources
    std::vector<KFbxObject*> sources;
  };

  static std::vector<KFbxObject*> AnimationObjects(KFbxScene* scene);
  void KeepCurves(KFbxKitManager* manager, KFbxProperty& property, KFbxAnimLayer* layer);
  void RestoreCurves();
  void RemoveMadeObjects();
  static int SlotType(int slot, bool& isUV) {
    isUV = slot >= KFbxLayerElement::eTypeCount;
    return isUV ? slot - KFbxLayerElement::eTypeCount : slot;
  }
  static std::vector<KFbxObject*> Sources(KFbxObject* object, int channel);
  std::vector<KFbxObject*> SceneObjects() const;
  void RestoreShading();
  static void RestoreNodeShading(KFbxObject* node, std::vector<KFbxObject*> kept, const std::vector<KFbxObject*>& left);
  void RestoreLayers(KeptLayers& kept);

  KFbxScene* mScene;
  KFbxObject* mStack = nullptr;
  std::vector<KeptNode> mNodes;
  std::vector<KeptCurves> mCurves;
  std::vector<KFbxObject*> mAnimationObjects;
  std::vector<KeptName> mNames;
  bool mKeepShading = false;
  std::vector<KFbxObject*> mObjects;       // sorted
  KFbxLayerContainer* mScratch = nullptr;  // owns the element copies
  std::vector<KeptLayers> mLayers;
  std::vector<KeptObjects> mSources;
  std::vector<std::pair<KFbxObject*, bool>> mUseMaterial;
};

// The scene's animation stacks, their layers and the scene's evaluators.
inline std::vector<KFbxObject*> KFbxWriterSceneKeeper::AnimationObjects(KFbxScene* scene) {
  std::vector<KFbxObject*> objects;
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId(), layerClass = KFbxAnimLayer::ClassId();
  const KFbxClassHandle evaluatorClass = KFbxAnimEvaluator::ClassId();
  for (const KFbxClassHandle* handle : {&stackClass, &layerClass, &evaluatorClass})
    for (int i = 0; i < scene->GetSrcObjectCount(handle); ++i)
      if (KFbxObject* object = scene->GetSrcObject(handle, i)) objects.push_back(object);
  return objects;
}

inline KFbxWriterSceneKeeper::KFbxWriterSceneKeeper(KFbxScene* scene, KFbxNode* start) : mScene(scene) {
  if (!scene) return;
  mAnimationObjects = AnimationObjects(scene);
  KFbxKitManager* manager = scene->GetManager();
  std::vector<KFbxNode*> pending;
  if (start) pending.push_back(start);
  while (!pending.empty()) {
    KFbxNode* node = pending.back();
    pending.pop_back();
    KFbxNode* kept = KFbxNode::Create(manager, "");
    if (!kept) continue;
    kept->CopyTransformState(*node);
    mNodes.push_back({node, kept});
    for (int i = node->GetChildCount() - 1; i >= 0; --i)
      if (KFbxNode* child = node->GetChild(i)) pending.push_back(child);
  }
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
  const KFbxClassHandle layerClass = KFbxAnimLayer::ClassId();
  for (int i = 0; i < scene->GetSrcObjectCount(&stackClass); ++i) {
    KFbxObject* stack = scene->GetSrcObject(&stackClass, i);
    auto* layer = stack ? static_cast<KFbxAnimLayer*>(stack->RootProperty().GetSourceObject(&layerClass, 0)) : nullptr;
    for (size_t n = 0; layer && n < mNodes.size(); ++n)
      for (KFbxProperty* property :
           {&mNodes[n].node->LclTranslation, &mNodes[n].node->LclRotation, &mNodes[n].node->LclScaling})
        KeepCurves(manager, *property, layer);
  }
  if (KFbxAnimEvaluator* evaluator = scene->GetCachedEvaluator()) mStack = evaluator->GetCurrentStack();
}

inline void KFbxWriterSceneKeeper::KeepNames() {
  if (!mScene) return;
  mNames.clear();
  for (int i = 0; i < mScene->GetSrcObjectCount(); ++i)
    if (KFbxObject* object = mScene->GetSrcObject(nullptr, i)) mNames.push_back({object, object->GetName()});
}

inline void KFbxWriterSceneKeeper::ClearGeometricTerms() {
  const KFbxVector4 zero(0.0, 0.0, 0.0), one(1.0, 1.0, 1.0);
  for (const KeptNode& kept : mNodes)
    if (kept.node->GetGeometry())
      for (int set = 0; set < 2; ++set) {
        kept.node->SetGeometricTranslation(set, zero);
        kept.node->SetGeometricRotation(set, zero);
        kept.node->SetGeometricScaling(set, one);
      }
}

inline KFbxWriterSceneKeeper::~KFbxWriterSceneKeeper() {
  for (KeptNode& kept : mNodes) {
    kept.node->CopyTransformState(*kept.kept);
    kept.kept->Delete();
  }
  RestoreCurves();
  if (mKeepShading) RestoreShading();
  // Only objects still in the scene: the write may have replaced some (a
  // patch by its triangles).
  if (!mNames.empty() && mScene) {
    std::set<KFbxObject*> present;
    for (int i = 0; i < mScene->GetSrcObjectCount(); ++i)
      present.insert(mScene->GetSrcObject(nullptr, i));
    for (const KeptName& kept : mNames)
      if (present.count(kept.object) && kept.name != kept.object->GetName()) kept.object->SetName(kept.name.c_str());
  }
  RemoveMadeObjects();
}

inline void KFbxWriterSceneKeeper::KeepCurves(KFbxKitManager* manager, KFbxProperty& property, KFbxAnimLayer* layer) {
  KeptCurves kept;
  kept.property = &property;
  kept.layer = layer;
  if (KFbxAnimCurveNode* node = property.GetCurveNode(layer, false)) {
    kept.existed = true;
    kept.mode = node->GetQuaternionInterpolation();
    for (int c = 0; c < 3 && c < int(node->GetChannelsCount()); ++c) {
      kept.values[c] = node->GetChannelValue(c, 0.0);
      kept.curves[c] = node->GetCurve(c, 0);
      if (!kept.curves[c]) continue;
      kept.copies[c] = KFbxAnimCurve::Create(manager, "");
      if (kept.copies[c]) kept.copies[c]->CopyFrom(*kept.curves[c]);
    }
  }
  mCurves.push_back(kept);
}

inline void KFbxWriterSceneKeeper::RestoreCurves() {
  for (KeptCurves& kept : mCurves) {
    KFbxAnimCurveNode* node = kept.property->GetCurveNode(kept.layer, false);
    if (!node) continue;
    for (int c = 0; c < 3; ++c) {
      KFbxAnimCurve* curve = int(node->GetChannelsCount()) > c ? node->GetCurve(c, 0) : nullptr;
      if (curve && curve != kept.curves[c]) {
        // Made meanwhile.
        node->DisconnectFromChannel(curve, c);
        curve->Delete();
      }
      if (kept.curves[c] && curve != kept.curves[c]) node->ConnectToChannel(kept.curves[c], c, true);
      if (kept.copies[c]) {
        kept.curves[c]->CopyFrom(*kept.copies[c]);
        kept.copies[c]->Delete();
      }
    }
    if (!kept.existed) {
      node->Delete();
      continue;
    }
    for (int c = 0; c < 3 && c < int(node->GetChannelsCount()); ++c)
      node->SetChannelValue(c, kept.values[c]);
    node->SetQuaternionInterpolation(kept.mode);
  }
}

inline void KFbxWriterSceneKeeper::RemoveMadeObjects() {
  if (!mScene) return;
  // Layers before their stacks, the evaluator last.
  std::vector<KFbxObject*> made;
  for (KFbxObject* object : AnimationObjects(mScene))
    if (std::find(mAnimationObjects.begin(), mAnimationObjects.end(), object) == mAnimationObjects.end())
      made.push_back(object);
  const KFbxClassHandle layerClass = KFbxAnimLayer::ClassId(), evaluatorClass = KFbxAnimEvaluator::ClassId();
  std::stable_partition(made.begin(), made.end(), [&](KFbxObject* object) { return object->Is(layerClass); });
  KFbxAnimEvaluator* evaluator = mScene->GetCachedEvaluator();
  for (KFbxObject* object : made)
    if (!object->Is(evaluatorClass)) object->Delete();
  if (evaluator) {
    evaluator->ClearState();
    const bool madeHere = std::find(made.begin(), made.end(), evaluator) != made.end();
    if (madeHere) {
      evaluator->Delete();
    } else if (mStack) {
      evaluator->SetCurrentStack(mStack);
    }
  }
}

inline std::vector<KFbxObject*> KFbxWriterSceneKeeper::SceneObjects() const {
  std::vector<KFbxObject*> objects;
  for (int i = 0; i < mScene->GetSrcObjectCount(); ++i)
    if (KFbxObject* object = mScene->GetSrcObject(nullptr, i)) objects.push_back(object);
  std::sort(objects.begin(), objects.end());
  return objects;
}

// A node's sources in order (channel -1) or the textures on a material's channel.
inline std::vector<KFbxObject*> KFbxWriterSceneKeeper::Sources(KFbxObject* object, int channel) {
  std::vector<KFbxObject*> sources;
  if (channel < 0) {
    for (int i = 0; i < object->GetSrcObjectCount(); ++i)
      sources.push_back(object->GetSrcObject(nullptr, i));
    return sources;
  }
  const KFbxProperty property = object->FindPropertyByName(KFbxMaterialConverter::ChannelProperty(channel), true);
  const KFbxClassHandle textureClass = KFbxTexture::ClassId();
  for (int k = 0; property.IsValid() && k < property.CountSourceObjects(&textureClass); ++k)
    sources.push_back(property.GetSourceObject(&textureClass, k));
  return sources;
}

inline void KFbxWriterSceneKeeper::KeepShading() {
  if (!mScene || mKeepShading) return;
  mKeepShading = true;
  mObjects = SceneObjects();
  KFbxKitManager* manager = mScene->GetManager();
  mScratch = KFbxLayerContainer::Create(manager, "");
  if (mScratch) mScratch->CreateLayer();
  KFbxLayer* scratchLayer = mScratch ? mScratch->GetLayer(0) : nullptr;
  const KFbxClassHandle materialClass = KFbxSurfaceMaterial::ClassId(), nodeClass = KFbxNode::ClassId();
  const KFbxClassHandle fileClass = KFbxFileTexture::ClassId();
  for (KFbxObject* object : mObjects) {
    if (object->Is(nodeClass)) mSources.push_back({object, -1, Sources(object, -1)});
    if (object->Is(materialClass))
      for (int c = 0; c < KFbxMaterialConverter::kChannels; ++c)
        mSources.push_back({object, c, Sources(object, c)});
    if (object->Is(fileClass))
      mUseMaterial.emplace_back(object, static_cast<KFbxFileTexture*>(object)->UseMaterial.GetBool());
    auto* geometry = dynamic_cast<KFbxLayerContainer*>(object);
    if (!geometry) continue;
    KeptLayers kept{geometry, {}, {}};
    for (int l = 0; l < geometry->GetLayerCount(); ++l) {
      LayerSlots row{};
      KFbxLayer* layer = geometry->GetLayer(l);
      for (int slot = 1; layer && slot < kSlots; ++slot) {
        bool isUV = false;
        const int type = SlotType(slot, isUV);
        if (isUV && !KFbxLayer::IsChannel(type)) continue;
        KFbxLayerElement* element = layer->ElementAt(type, isUV);
        row[size_t(slot)] = element;
        if (!element || std::any_of(kept.elements.begin(), kept.elements.end(),
                                    [&](const KeptElement& e) { return e.element == element; }))
          continue;
        // The material element's direct array is the node's materials (kept
        // with the node); the user data element is kept as it is.
        KFbxLayerElement* copy = scratchLayer && type != KFbxLayerElement::eUserData && element->HasArrays()
                                     ? scratchLayer->MakeElement(type, isUV)
                                     : nullptr;
        if (copy && copy->HasArrays()) {
          if (type != KFbxLayerElement::eMaterial) copy->GetDirectArray().Assign(element->GetDirectArray());
          copy->GetIndexArray().Assign(element->GetIndexArray());
          copy->SetMappingMode(element->GetMappingMode());
          copy->SetReferenceMode(element->GetReferenceMode());
        } else {
          copy = nullptr;
        }
        auto* texture = KFbxLayer::IsChannel(type) && !isUV ? static_cast<KFbxLayerElementTexture*>(element) : nullptr;
        kept.elements.push_back(
            {element, copy, texture ? texture->GetBlendMode() : 0, texture ? texture->GetAlpha() : 1.0});
      }
      kept.layers.push_back(row);
    }
    mLayers.push_back(std::move(kept));
  }
}

inline void KFbxWriterSceneKeeper::RestoreLayers(KeptLayers& kept) {
  KFbxLayerContainer* geometry = kept.geometry;
  std::vector<KFbxLayerElement*> present;
  for (int l = 0; l < geometry->GetLayerCount(); ++l)
    for (int slot = 1; geometry->GetLayer(l) && slot < kSlots; ++slot) {
      bool isUV = false;
      const int type = SlotType(slot, isUV);
      if (isUV && !KFbxLayer::IsChannel(type)) continue;
      if (KFbxLayerElement* element = geometry->GetLayer(l)->ElementAt(type, isUV))
        if (std::find(present.begin(), present.end(), element) == present.end()) present.push_back(element);
    }
  if (geometry->GetLayerCount() != int(kept.layers.size())) {
    geometry->RemoveAllLayers();
    for (size_t l = 0; l < kept.layers.size(); ++l)
      geometry->CreateLayer();
  }
  for (size_t l = 0; l < kept.layers.size(); ++l)
    for (int slot = 1; geometry->GetLayer(int(l)) && slot < kSlots; ++slot) {
      bool isUV = false;
      const int type = SlotType(slot, isUV);
      if (!isUV || KFbxLayer::IsChannel(type))
        geometry->GetLayer(int(l))->PutElement(kept.layers[l][size_t(slot)], type, isUV);
    }
  for (KFbxLayerElement* element : present)
    if (std::none_of(kept.elements.begin(), kept.elements.end(),
                     [&](const KeptElement& e) { return e.element == element; }))
      element->Destroy();
  for (const KeptElement& e : kept.elements) {
    if (e.copy) {
      bool isMaterial = false;
      for (const LayerSlots& row : kept.layers)
        isMaterial = isMaterial || row[KFbxLayerElement::eMaterial] == e.element;
      if (!isMaterial) e.element->GetDirectArray().Assign(e.copy->GetDirectArray());
      e.element->GetIndexArray().Assign(e.copy->GetIndexArray());
      e.element->SetMappingMode(e.copy->GetMappingMode());
      e.element->SetReferenceMode(e.copy->GetReferenceMode());
    }
    if (auto* texture = dynamic_cast<KFbxLayerElementTexture*>(e.element)) {
      texture->SetBlendMode(e.blendMode);
      texture->SetAlpha(e.alpha);
    }
  }
}

// The node's materials and textures connected again as they were kept, in
// their places among its other sources (rebuilding a material element's
// array connects the node's materials again, last).
inline void KFbxWriterSceneKeeper::RestoreNodeShading(KFbxObject* node, std::vector<KFbxObject*> kept,
                                                      const std::vector<KFbxObject*>& left) {
  // Sources the write deleted (a patch replaced by its triangles) are passed over.
  kept.erase(std::remove_if(kept.begin(), kept.end(),
                            [&](KFbxObject* object) { return !std::binary_search(left.begin(), left.end(), object); }),
             kept.end());
  const KFbxClassHandle materialClass = KFbxSurfaceMaterial::ClassId(), textureClass = KFbxTexture::ClassId();
  auto shading = [&](KFbxObject* object) { return object->Is(materialClass) || object->Is(textureClass); };
  const std::vector<KFbxObject*> now = Sources(node, -1);
  if (now == kept) return;
  size_t first = 0;
  while (first < now.size() && first < kept.size() && now[first] == kept[first])
    ++first;
  // Only the kept shading sources from the first difference on are connected
  // again, when nothing else follows them; else every shading source.
  if (!std::all_of(kept.begin() + long(first), kept.end(), shading)) first = 0;
  for (size_t i = first; i < now.size(); ++i)
    if (shading(now[i])) node->DisconnectSrcObject(now[i]);
  for (size_t i = first; i < kept.size(); ++i)
    if (shading(kept[i]) && !node->RootProperty().IsConnectedToObject(kept[i])) node->ConnectSrcObject(kept[i]);
}

inline void KFbxWriterSceneKeeper::RestoreShading() {
  const std::vector<KFbxObject*> now = SceneObjects();
  auto kept = [this](KFbxObject* object) { return std::binary_search(mObjects.begin(), mObjects.end(), object); };
  for (KeptLayers& layers : mLayers)
    if (std::binary_search(now.begin(), now.end(), static_cast<KFbxObject*>(layers.geometry))) RestoreLayers(layers);
  // Materials and textures made for the write go; their connections with them.
  const KFbxClassHandle materialClass = KFbxSurfaceMaterial::ClassId(), textureClass = KFbxTexture::ClassId();
  for (KFbxObject* object : now)
    if (!kept(object) && (object->Is(materialClass) || object->Is(textureClass))) object->Delete();
  const std::vector<KFbxObject*> left = SceneObjects();
  for (const KeptObjects& sources : mSources) {
    if (!std::binary_search(left.begin(), left.end(), sources.object) ||
        Sources(sources.object, sources.channel) == sources.sources)
      continue;
    if (sources.channel < 0) {
      RestoreNodeShading(sources.object, sources.sources, left);
      continue;
    }
    KFbxProperty property =
        sources.object->FindPropertyByName(KFbxMaterialConverter::ChannelProperty(sources.channel), true);
    property.DisconnectAllSrcObject(&textureClass);
    for (KFbxObject* texture : sources.sources)
      if (std::binary_search(left.begin(), left.end(), texture)) property.ConnectSourceObject(texture);
  }
  for (const auto& [texture, useMaterial] : mUseMaterial)
    if (std::binary_search(left.begin(), left.end(), texture))
      static_cast<KFbxFileTexture*>(texture)->UseMaterial.SetValue(&useMaterial, eKFbxBool);
  if (mScratch) mScratch->Delete();
  mScratch = nullptr;
}
