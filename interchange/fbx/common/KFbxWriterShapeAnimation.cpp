// Blend-shape animation moved onto the base geometry for the write and put
// back afterwards.

#include "interchange/fbx/common/KFbxWriterShapeAnimation.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/geometry/KFbxGeometry.h"
#include "interchange/geometry/KFbxLayerCurveCopyHook.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/scene/document/KFbxScene.h"

namespace {

// The curve node and its curves, deleted.
void FbxShapeAnimDeleteCurveNode(KFbxAnimCurveNode* node) {
  if (!node) return;
  // The curves are gathered first because they are reached through the node, which is deleted
  // before them.
  std::vector<KFbxAnimCurve*> curves;
  for (unsigned c = 0; c < node->GetChannelsCount(); ++c)
    for (int k = 0; k < node->GetCurveCount(int(c)); ++k)
      if (KFbxAnimCurve* curve = node->GetCurve(int(c), k)) curves.push_back(curve);
  node->Delete();
  for (KFbxAnimCurve* curve : curves)
    curve->Delete();
}

KFbxAnimCurve* FbxShapeAnimFirstCurve(KFbxAnimCurveNode* node) {
  return node && node->GetChannelsCount() > 0 ? node->GetCurve(0) : nullptr;
}

}  // namespace

// Copies each blend-shape channel's percent and curves to a geometry property named after the
// channel's first target shape, and records every change so that Restore can undo it. The scene
// stays altered until Restore runs.
void KFbxWriterShapeAnimation::Move(KFbxScene* scene) {
  // Undoing an earlier move first keeps its written values from being recorded as the originals.
  Restore();
  if (!scene) return;
  // Every layer of every stack: each take keeps the channel's curve it holds.
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
  const KFbxClassHandle layerClass = KFbxAnimLayer::ClassId();
  std::vector<KFbxAnimLayer*> layers;
  for (int s = 0; s < scene->GetSrcObjectCount(&stackClass); ++s)
    if (KFbxObject* stack = scene->GetSrcObject(&stackClass, s))
      for (int l = 0; l < stack->GetSrcObjectCount(&layerClass); ++l)
        if (auto* layer = static_cast<KFbxAnimLayer*>(stack->GetSrcObject(&layerClass, l))) layers.push_back(layer);
  // Without animation the value still moves: the file would lose it otherwise.
  const KFbxClassHandle geometryClass = KFbxGeometry::ClassId();
  for (int g = 0; g < scene->GetSrcObjectCount(&geometryClass); ++g) {
    auto* geometry = static_cast<KFbxGeometry*>(scene->GetSrcObject(&geometryClass, g));
    for (int b = 0; geometry && b < geometry->GetDeformerCount(2); ++b) {
      auto* blendShape = static_cast<KFbxBlendShape*>(geometry->GetDeformer(b, 2));
      for (int c = 0; blendShape && c < blendShape->GetChannelCount(); ++c) {
        KFbxBlendShapeChannel* channel = blendShape->GetChannel(c);
        KFbxShape* shape = channel ? channel->GetTargetShape(0) : nullptr;
        if (!shape) continue;
        Moved moved;
        moved.geometry = geometry;
        moved.propertyName = shape->GetName();
        KFbxProperty target = geometry->FindPropertyByName(moved.propertyName.Text());
        if (!target.IsValid()) {
          geometry->CreateShapeProperty(moved.propertyName.Text());
          target = geometry->FindPropertyByName(moved.propertyName.Text());
          if (!target.IsValid()) continue;
          moved.created = true;
        } else if (!target.GetValue(&moved.oldValue, eKFbxNumber)) {
          continue;  // a property of another kind holds the name; it is left alone
        }
        const double percent = channel->DeformPercent.GetDouble();
        target.SetValue(&percent, eKFbxNumber);
        // Recorded even when no layer has animation, since the value has already changed.
        mMoved.push_back(moved);
        for (KFbxAnimLayer* layer : layers) {
          KFbxAnimCurveNode* source = channel->DeformPercent.GetCurveNode(layer);
          // A layer whose node has no first curve copies nothing, but its node is still hidden
          // below.
          if (FbxShapeAnimFirstCurve(source)) {
            MovedCurve curve;
            curve.geometry = geometry;
            curve.propertyName = moved.propertyName;
            curve.layer = layer;
            // The state before the copy decides the undo. No node: the new node is deleted later.
            // A node without a curve: only the new curve is deleted. A node with keys: they are
            // put back from the backup.
            KFbxAnimCurveNode* existing = target.GetCurveNode(layer);
            KFbxAnimCurve* keys = FbxShapeAnimFirstCurve(existing);
            if (keys) {
              curve.backup = KFbxAnimCurve::Create(scene->GetManager(), "");
              if (curve.backup) curve.backup->CopyFrom(*keys, true);
            }
            KFbxCopyLayerCurve(layer, channel->DeformPercent, target);
            if (!existing)
              curve.madeNode = target.GetCurveNode(layer);
            else if (!keys)
              curve.madeCurve = FbxShapeAnimFirstCurve(existing);
            mCurves.push_back(curve);
          }
          // The channel's animation stays in the scene but out of the file.
          if (source) {
            std::vector<KFbxObject*> objects{source};
            for (unsigned k = 0; k < source->GetChannelsCount(); ++k)
              for (int i = 0; i < source->GetCurveCount(int(k)); ++i)
                if (KFbxAnimCurve* keys = source->GetCurve(int(k), i)) objects.push_back(keys);
            for (KFbxObject* object : objects) {
              // The flag's former value is kept, so an object that was already flagged stays
              // flagged after Restore.
              mHidden.push_back({object, object->GetFlag(1)});
              object->SetFlag(1, true);
            }
          }
        }
      }
    }
  }
}

void KFbxWriterShapeAnimation::Restore() {
  // Curves are undone before properties, because restoring a backup looks the property up by name
  // and a created one is destroyed further down.
  for (auto it = mCurves.rbegin(); it != mCurves.rend(); ++it) {
    KFbxProperty property = it->geometry->FindPropertyByName(it->propertyName.Text());
    if (it->madeNode) {
      FbxShapeAnimDeleteCurveNode(it->madeNode);
    } else if (it->madeCurve) {
      it->madeCurve->Delete();
    } else if (it->backup) {
      auto* layer = static_cast<KFbxAnimLayer*>(it->layer);
      if (KFbxAnimCurve* keys = property.IsValid() ? FbxShapeAnimFirstCurve(property.GetCurveNode(layer)) : nullptr)
        keys->CopyFrom(*it->backup, true);
      it->backup->Delete();
    }
  }
  // Last change first matters when two shapes of one geometry share a name. With a property at 10
  // and channels at 30 and 50, the records hold 10 and 30; going backwards sets 30, then 10.
  for (auto it = mMoved.rbegin(); it != mMoved.rend(); ++it) {
    KFbxProperty property = it->geometry->FindPropertyByName(it->propertyName.Text());
    // The property is looked up afresh, and one that is no longer there is skipped.
    if (!property.IsValid()) continue;
    if (it->created)
      property.Destroy();
    else
      property.SetValue(&it->oldValue, eKFbxNumber);
  }
  for (auto it = mHidden.rbegin(); it != mHidden.rend(); ++it)
    it->object->SetFlag(1, it->flag);
  // With the lists empty, another Restore does nothing, so Move can call it every time.
  mCurves.clear();
  mMoved.clear();
  mHidden.clear();
}
