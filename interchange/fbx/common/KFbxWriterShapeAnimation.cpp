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

void KFbxWriterShapeAnimation::Move(KFbxScene* scene) {
  Restore();
  if (!scene) return;
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
  const KFbxClassHandle layerClass = KFbxAnimLayer::ClassId();
  KFbxObject* stack = scene->GetSrcObjectCount(&stackClass) > 0 ? scene->GetSrcObject(&stackClass, 0) : nullptr;
  auto* layer = static_cast<KFbxAnimLayer*>(
      stack && stack->GetSrcObjectCount(&layerClass) > 0 ? stack->GetSrcObject(&layerClass, 0) : nullptr);
  // Without animation the value still moves: the file would lose it otherwise.
  mLayer = layer;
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
        KFbxAnimCurveNode* source = layer ? channel->DeformPercent.GetCurveNode(layer) : nullptr;
        if (FbxShapeAnimFirstCurve(source)) {
          KFbxAnimCurveNode* existing = target.GetCurveNode(layer);
          KFbxAnimCurve* keys = FbxShapeAnimFirstCurve(existing);
          if (keys) {
            moved.backup = KFbxAnimCurve::Create(scene->GetManager(), "");
            if (moved.backup) moved.backup->CopyFrom(*keys, true);
          }
          KFbxCopyLayerCurve(layer, channel->DeformPercent, target);
          if (!existing)
            moved.madeNode = target.GetCurveNode(layer);
          else if (!keys)
            moved.madeCurve = FbxShapeAnimFirstCurve(existing);
        }
        mMoved.push_back(moved);
        // The channel's animation stays in the scene but out of the file.
        if (source) {
          std::vector<KFbxObject*> objects{source};
          for (unsigned k = 0; k < source->GetChannelsCount(); ++k)
            for (int i = 0; i < source->GetCurveCount(int(k)); ++i)
              if (KFbxAnimCurve* curve = source->GetCurve(int(k), i)) objects.push_back(curve);
          for (KFbxObject* object : objects) {
            mHidden.push_back({object, object->GetFlag(1)});
            object->SetFlag(1, true);
          }
        }
      }
    }
  }
}

void KFbxWriterShapeAnimation::Restore() {
  auto* layer = static_cast<KFbxAnimLayer*>(mLayer);
  for (auto it = mMoved.rbegin(); it != mMoved.rend(); ++it) {
    KFbxProperty property = it->geometry->FindPropertyByName(it->propertyName.Text());
    if (it->madeNode) {
      FbxShapeAnimDeleteCurveNode(it->madeNode);
    } else if (it->madeCurve) {
      it->madeCurve->Delete();
    } else if (it->backup) {
      if (KFbxAnimCurve* keys = property.IsValid() ? FbxShapeAnimFirstCurve(property.GetCurveNode(layer)) : nullptr)
        keys->CopyFrom(*it->backup, true);
      it->backup->Delete();
    }
    if (!property.IsValid()) continue;
    if (it->created)
      property.Destroy();
    else
      property.SetValue(&it->oldValue, eKFbxNumber);
  }
  for (auto it = mHidden.rbegin(); it != mHidden.rend(); ++it)
    it->object->SetFlag(1, it->flag);
  mMoved.clear();
  mHidden.clear();
  mLayer = nullptr;
}
