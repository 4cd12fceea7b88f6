#pragma once
// KFbxWriterSceneKeeper: what a writer changes in the caller's scene to
// sample it for a file, put back when the keeper goes. Kept at construction:
// the transform state of a node and its descendants (values, pivot sets,
// limits), their translation, rotation and scaling curve nodes in the first
// layer of every animation stack, the scene's animation stacks, layers and
// evaluator; with KeepNames, the names of every object of the scene. Curves,
// curve nodes, stacks, layers and an evaluator made meanwhile are removed.
// Header only: the writers of several format libraries use it.

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/scene/animation/KFbxAnimEvaluator.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/nodes/KFbxNode.h"

#include <algorithm>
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

  static std::vector<KFbxObject*> AnimationObjects(KFbxScene* scene);
  void KeepCurves(KFbxKitManager* manager, KFbxProperty& property, KFbxAnimLayer* layer);
  void RestoreCurves();
  void RemoveMadeObjects();

  KFbxScene* mScene;
  KFbxObject* mStack = nullptr;
  std::vector<KeptNode> mNodes;
  std::vector<KeptCurves> mCurves;
  std::vector<KFbxObject*> mAnimationObjects;
  std::vector<KeptName> mNames;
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
