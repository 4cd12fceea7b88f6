// Pivot baking: folding pivots into offsets and re-expressing a node's
// translation, rotation and scaling for another pivot set. Each node's local
// transform (its terms composed without the parent) is kept: the static
// values are solved for the target set directly; animated transforms are
// sampled once a frame over their key span through the scene's evaluator
// and written back as linear keys of the stack's first layer. A pivot set
// takes part in a conversion only while its state is enabled.

#include "interchange/base/math/KFbxEulerContinuity.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/base/system/KFbxMissingHooks.h"
#include "interchange/scene/animation/KFbxAnimEvaluator.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeBaking.h"
#include "interchange/scene/nodes/KFbxNodePrivate.h"
#include "interchange/scene/deformers/KFbxPose.h"
#include "interchange/scene/document/KFbxScene.h"

#include <cmath>
#include <vector>

namespace {

// Process-wide by design: the libraries above this one install their
// implementations here once, when they are linked (before main), and every
// scene of the process reaches them through this seam.
KFbxNodeKeysHook gNodeKeysHook = nullptr;
KFbxNodeKeysReduceHook gNodeKeysReduceHook = nullptr;
KFbxNodeRotationModeHook gNodeRotationModeHook = nullptr;
KFbxNodeRotationUnrollHook gNodeRotationUnrollHook = nullptr;
KFbxNodeKeysShiftHook gNodeKeysShiftHook = nullptr;
KFbxPivotGeometryHooks gPivotGeometryHooks{};

bool BakeNonZero(const KFbxVector4& v) { return v[0] != 0.0 || v[1] != 0.0 || v[2] != 0.0; }

KFbxVector4 BakeRead(const KFbxProperty& property, double fallback) {
  double xyz[3] = {fallback, fallback, fallback};
  if (property.IsValid()) property.GetValue(xyz, eKFbxVector);
  return KFbxVector4(xyz[0], xyz[1], xyz[2], 0.0);
}

void BakeWrite(KFbxProperty& property, const KFbxVector4& v) {
  const double xyz[3] = {v[0], v[1], v[2]};
  property.SetValue(xyz, eKFbxVector);
}

KFbxObject* BakeFindStack(KFbxObject* scene, const char* name) {
  if (!scene) return nullptr;
  const KFbxClassHandle stackClass = KFbxKernelClassId(eKFbxClass_KFbxAnimStack);
  const int count = scene->GetSrcObjectCount(&stackClass);
  for (int i = 0; i < count; ++i) {
    KFbxObject* stack = scene->GetSrcObject(&stackClass, i);
    if (stack && (!name || !*name || KString(stack->GetName()) == KString(name))) return stack;
  }
  return nullptr;
}

// True when the two sets compose a local transform alike: the same
// limit-only flag, rotation order, and offsets, pivots and pre- and
// post-rotations within 1e-6 of each other (geometric terms are the
// geometry's). A set counts only while enabled: a disabled one gives the
// default terms; a limit-only one no rotation order and no pre- or
// post-rotation.
// With offset given, the rotation offsets may differ: offset receives a's
// minus b's, which a translation takes up alone.
bool BakeSameTransformTerms(const KFbxNode* node, int a, int b, KFbxVector4* offset = nullptr) {
  const KFbxPivotSet& setA = node->GetConversionPivotSet(a);
  const KFbxPivotSet& setB = node->GetConversionPivotSet(b);
  if (setA.rotationSpaceForLimitOnly != setB.rotationSpaceForLimitOnly) return false;
  const bool limitOnly = setA.rotationSpaceForLimitOnly != 0;
  if (!limitOnly && setA.rotationOrder != setB.rotationOrder) return false;
  if (offset) {
    const KFbxVector4& u = setA.GetVector(KFbxPivotSet::eRotationOffset);
    const KFbxVector4& v = setB.GetVector(KFbxPivotSet::eRotationOffset);
    *offset = KFbxVector4(u[0] - v[0], u[1] - v[1], u[2] - v[2], 0.0);
  }
  for (int slot : {KFbxPivotSet::eRotationOffset, KFbxPivotSet::eRotationPivot, KFbxPivotSet::ePreRotation,
                   KFbxPivotSet::ePostRotation, KFbxPivotSet::eScalingOffset, KFbxPivotSet::eScalingPivot}) {
    if (offset && slot == KFbxPivotSet::eRotationOffset) continue;
    if (limitOnly && (slot == KFbxPivotSet::ePreRotation || slot == KFbxPivotSet::ePostRotation)) continue;
    const KFbxVector4 &u = setA.GetVector(slot), &v = setB.GetVector(slot);
    for (int c = 0; c < 3; ++c)
      if (std::fabs(u[c] - v[c]) > 1e-6) return false;
  }
  return true;
}

// The local transform in the source set's terms, solved for the target
// set's (each as the conversion counts it).
void BakeSolve(KFbxNode* node, int source, int target, KFbxVector4& t, KFbxVector4& r, KFbxVector4& s) {
  node->UpdateCacheFromConversionPivotSet(source);
  const KFbxAffineMat44 local = KFbxLocalMatrixFromTRS(node, t, r, s);
  node->UpdateCacheFromConversionPivotSet(target);
  KFbxLocalTRSFromMatrix(node, local, t, r, s);
  node->UpdateCacheFromPivotSet(0);
}

// Folding moved the node's frame by m: its clusters follow, and when its
// geometry is skinned, so does its entry in every bind pose of its scene.
void BakeFoldClustersAndPoses(KFbxNode* node, const KFbxAffineMat44& m) {
  if (!gPivotGeometryHooks.foldClusters) {
    KFbxReportMissingHook("the pivot folding's cluster step (KFbxSetPivotGeometryHooks)", "the geometry library");
    return;
  }
  if (!gPivotGeometryHooks.foldClusters(node, m)) return;
  KFbxObject* scene = node->GetScene();
  if (!scene || !scene->Is(KFbxScene::ClassId())) return;
  std::vector<KFbxPose*> poses;
  std::vector<int> indices;
  KFbxPose::FindBindPosesWithNode(static_cast<KFbxScene*>(scene), node, poses, indices);
  const KFbxMat44 shift(m);
  for (KFbxPose* pose : poses) {
    const int index = pose->Find(node);
    if (index < 0) continue;
    const KFbxMat44 moved = pose->GetMatrix(index) * shift;
    const bool local = pose->IsLocalMatrix(index);
    pose->Remove(index);
    pose->Add(node, moved, local, true);
  }
}

// The geometric transform of a pivot set (identity while the set is off).
KFbxAffineMat44 BakeGeometricMatrix(const KFbxNode* node, int set) {
  const KFbxPivotSet& terms = node->GetConversionPivotSet(set);
  return KFbxAffineMat44(terms.GetVector(KFbxPivotSet::eGeometricTranslation),
                         terms.GetVector(KFbxPivotSet::eGeometricRotation),
                         terms.GetVector(KFbxPivotSet::eGeometricScaling));
}

// The geometry keeps its place under the target set's geometric transform.
void BakeMoveGeometry(KFbxNode* node, int source, int target) {
  KFbxNodeAttribute* geometry = node->GetGeometry();
  if (!geometry) return;
  const KFbxAffineMat44 change = BakeGeometricMatrix(node, target).Inverse() * BakeGeometricMatrix(node, source);
  if (KFbxAffineMat44::Compare(change, KFbxAffineMat44(), 1e-6) == 0) return;
  if (!gPivotGeometryHooks.moveGeometry) {
    KFbxReportMissingHook("the pivot baking's geometry step (KFbxSetPivotGeometryHooks)", "the geometry library");
    return;
  }
  gPivotGeometryHooks.moveGeometry(geometry, change);
}

}  // namespace

void KFbxSetNodeKeysHook(KFbxNodeKeysHook hook) { gNodeKeysHook = hook; }

void KFbxSetNodeKeysReduceHook(KFbxNodeKeysReduceHook hook) { gNodeKeysReduceHook = hook; }

void KFbxSetNodeRotationModeHook(KFbxNodeRotationModeHook hook) { gNodeRotationModeHook = hook; }
void KFbxSetNodeRotationUnrollHook(KFbxNodeRotationUnrollHook hook) { gNodeRotationUnrollHook = hook; }

void KFbxSetNodeKeysShiftHook(KFbxNodeKeysShiftHook hook) { gNodeKeysShiftHook = hook; }

void KFbxSetPivotGeometryHooks(const KFbxPivotGeometryHooks* hooks) {
  gPivotGeometryHooks = hooks ? *hooks : KFbxPivotGeometryHooks{};
}

void KFbxNode::ResetGeometryPivot() {
  KFbxNodeAttribute* geometry = GetGeometry();
  if (!geometry) return;
  if (!gPivotGeometryHooks.resetPivot) {
    KFbxReportMissingHook("the pivot reset's geometry step (KFbxSetPivotGeometryHooks)", "the geometry library");
    return;
  }
  gPivotGeometryHooks.resetPivot(geometry);
}

void KFbxNode::HandQuaternionModeToStacks(int mode) {
  KFbxObject* scene = GetScene();
  if (!scene || !scene->Is(KFbxScene::ClassId())) return;
  if (!gNodeRotationModeHook) {
    KFbxReportMissingHook("the pivot baking's rotation mode (KFbxSetNodeRotationModeHook)", "the animation library");
    return;
  }
  const KFbxClassHandle stackClass = KFbxKernelClassId(eKFbxClass_KFbxAnimStack);
  const KFbxClassHandle layerClass = KFbxKernelClassId(eKFbxClass_KFbxAnimLayer);
  for (int i = 0; i < scene->GetSrcObjectCount(&stackClass); ++i)
    if (KFbxObject* stack = scene->GetSrcObject(&stackClass, i))
      if (KFbxObject* layer = stack->RootProperty().GetSourceObject(&layerClass, 0))
        gNodeRotationModeHook(LclRotation, layer, mode);
}

void KFbxNode::FoldPivotsIntoOffsets(const KFbxVector4& offset) {
  struct Pending {
    KFbxNode* node;
    KFbxVector4 offset;
  };
  std::vector<Pending> pending{{this, offset}};
  while (!pending.empty()) {
    Pending at = pending.back();
    pending.pop_back();
    KFbxNode* node = at.node;
    KFbxVector4 childOffset;
    if (node->GetParent()) {
      const KFbxVector4 rp = node->GetPivotVector(0, KFbxPivotSet::eRotationPivot);
      const KFbxVector4 so = node->GetPivotVector(0, KFbxPivotSet::eScalingOffset);
      const KFbxVector4 u(rp[0] - so[0], rp[1] - so[1], rp[2] - so[2]);
      if (BakeNonZero(at.offset) || BakeNonZero(rp) || BakeNonZero(so)) {
        const KFbxVector4 ro = node->GetPivotVector(0, KFbxPivotSet::eRotationOffset);
        node->SetRotationOffset(
            0, KFbxVector4(ro[0] + rp[0] + at.offset[0], ro[1] + rp[1] + at.offset[1], ro[2] + rp[2] + at.offset[2]));
        node->SetRotationPivot(0, KFbxVector4());
        const KFbxVector4 sp = node->GetPivotVector(0, KFbxPivotSet::eScalingPivot);
        node->SetScalingPivot(0, KFbxVector4(sp[0] - u[0], sp[1] - u[1], sp[2] - u[2]));
        node->SetScalingOffset(0, KFbxVector4());
        const KFbxVector4 gt = node->GetPivotVector(0, KFbxPivotSet::eGeometricTranslation);
        node->SetGeometricTranslation(0, KFbxVector4(gt[0] - u[0], gt[1] - u[1], gt[2] - u[2]));
        childOffset = KFbxVector4(-u[0], -u[1], -u[2]);
        if (BakeNonZero(u)) BakeFoldClustersAndPoses(node, KFbxAffineMat44(u, KFbxVector4(), KFbxVector4(1, 1, 1)));
      }
    }
    for (int i = node->GetChildCount() - 1; i >= 0; --i)
      if (KFbxNode* child = node->GetChild(i)) pending.push_back(Pending{child, childOffset});
  }
}

void KFbxNode::BakePivotsIntoAnimation(double frameRate, void* option, bool pivotsAreOffsets, bool resetLimits) {
  if (!pivotsAreOffsets) FoldPivotsIntoOffsets(KFbxVector4());
  ResetPivotSet(1);
  SetPivotStateRecursive(this, 0, 0);
  KFbxObject* scene = GetScene();
  const KFbxClassHandle stackClass = KFbxKernelClassId(eKFbxClass_KFbxAnimStack);
  const int stacks = scene ? scene->GetSrcObjectCount(&stackClass) : 0;
  // The curves of every stack (sampled over the unchanged static values),
  // then the static values.
  for (int i = 0; i < stacks; ++i)
    if (KFbxObject* stack = scene->GetSrcObject(&stackClass, i))
      ConvertPivotAnimationRecursive(stack->GetName(), true, frameRate, option);
  ConvertPivotAnimationRecursive(nullptr, true, frameRate, option);
  ResetPivotSet(0);
  if (resetLimits) ResetLimitsRecursive(this);
}

void KFbxNode::ConvertPivotAnimationRecursive(const char* stackName, bool toDestination, double frameRate,
                                              void* option) {
  ConvertPivotAnimation(stackName, toDestination, frameRate, option);
  KFbxWalkDescendants(this, [&](KFbxNode* child) {
    child->ConvertPivotAnimation(stackName, toDestination, frameRate, option);
    return true;
  });
}

void KFbxNode::ConvertPivotAnimation(const char* stackName, bool toDestination, double frameRate, void* option) {
  const int source = toDestination ? 0 : 1, target = toDestination ? 1 : 0;
  KFbxObject* scene = GetScene();
  KFbxObject* stack = stackName ? BakeFindStack(scene, stackName) : nullptr;
  if (!stack) {
    // The geometry, once per bake (this pass runs once, after every stack).
    BakeMoveGeometry(this, source, target);
    // The static values: when the sets differ at most in their rotation
    // offsets, only the translation moves, by the difference.
    KFbxVector4 t = BakeRead(LclTranslation, 0.0), r = BakeRead(LclRotation, 0.0), s = BakeRead(LclScaling, 1.0);
    KFbxVector4 offset;
    if (BakeSameTransformTerms(this, source, target, &offset)) {
      if (BakeNonZero(offset))
        BakeWrite(LclTranslation, KFbxVector4(t[0] + offset[0], t[1] + offset[1], t[2] + offset[2], 0.0));
      return;
    }
    BakeSolve(this, source, target, t, r, s);
    BakeWrite(LclTranslation, t);
    BakeWrite(LclRotation, r);
    BakeWrite(LclScaling, s);
    return;
  }
  if (!scene || !scene->Is(KFbxScene::ClassId()) || !(frameRate > 0.0)) return;
  const KFbxClassHandle layerClass = KFbxKernelClassId(eKFbxClass_KFbxAnimLayer);
  KFbxObject* layer = stack->RootProperty().GetSourceObject(&layerClass, 0);
  if (!layer) return;
  // Sets that give the same local transform (up to their rotation offsets)
  // and interpolate alike leave the curves as they are: the translation keys
  // move by the offsets' difference, and a common quaternion mode reaches the
  // rotation curve node, whose curves are then unrolled.
  const int mode = GetQuaternionInterpolation(source);
  KFbxVector4 offset;
  if (mode == GetQuaternionInterpolation(target) && BakeSameTransformTerms(this, source, target, &offset)) {
    if (BakeNonZero(offset)) {
      if (gNodeKeysShiftHook) {
        const double by[3] = {offset[0], offset[1], offset[2]};
        gNodeKeysShiftHook(LclTranslation, layer, by);
      } else {
        KFbxReportMissingHook("the pivot baking's key shift (KFbxSetNodeKeysShiftHook)", "the animation library");
      }
    }
    if (mode == 0) return;
    if (gNodeRotationModeHook)
      gNodeRotationModeHook(LclRotation, layer, mode);
    else
      KFbxReportMissingHook("the pivot baking's rotation mode (KFbxSetNodeRotationModeHook)", "the animation library");
    if (gNodeRotationUnrollHook)
      gNodeRotationUnrollHook(LclRotation, layer);
    else
      KFbxReportMissingHook("the pivot baking's rotation unroll (KFbxSetNodeRotationUnrollHook)",
                            "the animation library");
    return;
  }
  KTimeInterval span(KTime(KTime::kInfinite), KTime(KTime::kMinusInfinite + 1));
  bool animated = false;
  for (const KFbxProperty* property : {&LclTranslation, &LclRotation, &LclScaling})
    if (KFbxPropertyAnimationInterval(*property, layer, span)) animated = true;
  if (!animated) return;
  if (!gNodeKeysHook) {
    KFbxReportMissingHook("the pivot baking's key writer (KFbxSetNodeKeysHook)", "the animation library");
    return;
  }
  // Sample every frame of the span (and its end) before any key changes.
  KFbxAnimEvaluator* evaluator = static_cast<KFbxScene*>(scene)->GetEvaluator();
  evaluator->SetCurrentStack(stack);
  KTime period;
  period.SetSeconds(1.0 / frameRate);
  std::vector<KTime> times;
  for (KTime at = span.GetStart(); at < span.GetStop(); at = at + period)
    times.push_back(at);
  times.push_back(span.GetStop());
  std::vector<double> values[9];
  double previous[3] = {0.0, 0.0, 0.0};
  int index = -1;
  for (size_t k = 0; k < times.size(); ++k) {
    KFbxNodeEvalState* state = evaluator->NodeRecordAt(this, index, times[k], 0, false, true);
    KFbxVector4 t = state->localTranslation, r = state->localRotation, s = state->localScaling;
    BakeSolve(this, source, target, t, r, s);
    double angles[3] = {r[0], r[1], r[2]};
    // A limit-only rotation space composes as plain XYZ.
    const KFbxPivotSet& targetTerms = GetConversionPivotSet(target);
    const int orderCode = targetTerms.rotationSpaceForLimitOnly ? 0 : targetTerms.rotationOrder;
    if (k > 0) {
      double closest[3];
      KFbxEulerClosestForOrder(2 * orderCode, closest, angles, previous);
      for (int c = 0; c < 3; ++c)
        angles[c] = closest[c];
    }
    for (int c = 0; c < 3; ++c) {
      previous[c] = angles[c];
      values[c].push_back(t[c]);
      values[3 + c].push_back(angles[c]);
      values[6 + c].push_back(s[c]);
    }
  }
  KFbxProperty* properties[3] = {&LclTranslation, &LclRotation, &LclScaling};
  for (int p = 0; p < 3; ++p)
    for (int c = 0; c < 3; ++c)
      gNodeKeysHook(*properties[p], layer, c, times, values[3 * p + c]);
  // The rotation curves interpolate as the source set asks (they are already
  // unrolled: each sample is the closest equivalent of the previous one).
  const int quaternionMode = GetQuaternionInterpolation(source);
  if (gNodeRotationModeHook)
    gNodeRotationModeHook(LclRotation, layer, quaternionMode);
  else if (quaternionMode != 0)
    KFbxReportMissingHook("the pivot baking's rotation mode (KFbxSetNodeRotationModeHook)", "the animation library");
  // The constant-key option: any non-null argument asks for the reduction.
  if (option) {
    if (!gNodeKeysReduceHook)
      KFbxReportMissingHook("the pivot baking's constant-key reducer (KFbxSetNodeKeysReduceHook)",
                            "the animation library");
    for (int p = 0; gNodeKeysReduceHook && p < 3; ++p)
      gNodeKeysReduceHook(*properties[p], layer);
  }
  evaluator->ClearState();
}
