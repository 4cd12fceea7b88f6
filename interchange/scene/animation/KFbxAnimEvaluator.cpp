/*
 * Computes node transforms and property values at a given time by blending the curves of the
 * current stack's layers over the static property values. The base evaluator owns the cached
 * records and decides which are stale; the classic evaluator fills a stale record, for nodes first
 * the local values, then the global matrix, then the local matrix derived from it. Parents are
 * brought up to date before their children, because a child reads its parent's global matrix from
 * the cache. Curves are reached only through the installed hooks, and without them the static
 * values are used. The cached state is held for one time at once, so asking for another time moves
 * all of it.
 */
#include "interchange/scene/animation/KFbxAnimEvaluator.h"

#include "interchange/base/math/KFbxRotation.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/base/system/KFbxMissingHooks.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/geometry/KFbxRotationFunctions.h"
#include "interchange/scene/document/KFbxScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Process-wide by design: the libraries above this one install their
// implementations here once, when they are linked (before main), and every
// scene of the process reaches them through this seam.
KFbxAnimEvalHooks gAnimEvalHooks{};
// Tells an installed table from the empty one that gAnimEvalHooks starts with.
bool gAnimEvalHooksSet = false;

// Callers take null as no animation and carry on with static values, so a missing library is
// reported here but does not stop the evaluation.
const KFbxAnimEvalHooks* EvalHooks() {
  if (gAnimEvalHooksSet) return &gAnimEvalHooks;
  KFbxReportMissingHook("the evaluator's curve access (KFbxSetAnimEvalHooks)", "the animation library");
  return nullptr;
}

// Infinite time asks for the static values: the evaluation functions skip the layers for it.
bool IsInfiniteTime(KTime time) { return time.Get() == KTime::kInfinite; }

double EvalReadDouble(const KFbxObject* object, const char* name, double fallback) {
  const KFbxProperty property = object->FindProperty(name);
  // Seeding the value with the fallback covers a property that does not exist.
  double value = fallback;
  if (property.IsValid()) property.GetValue(&value, eKFbxNumber);
  return value;
}

int EvalReadInt(const KFbxObject* object, const char* name, int fallback) {
  const KFbxProperty property = object->FindProperty(name);
  int32_t value = fallback;
  if (property.IsValid()) property.GetValue(&value, eKFbxInteger);
  return value;
}

bool EvalReadBool(const KFbxProperty& property) {
  bool value = false;
  if (property.IsValid()) property.GetValue(&value, eKFbxBool);
  return value;
}

// The fallback fills all three components, so scaling can default to 1 while translation and
// rotation default to 0.
KFbxVector4 EvalReadVector(const KFbxProperty& property, double fallback) {
  double xyz[3] = {fallback, fallback, fallback};
  if (property.IsValid()) property.GetValue(xyz, eKFbxVector);
  return KFbxVector4(xyz[0], xyz[1], xyz[2], 0.0);
}

// Channel count of a property's value: 1, 2, 3, 4, 16, or 0 when it cannot be evaluated.
int EvalChannelCount(const KFbxProperty& property) {
  switch (property.GetTypeCode()) {
    case eKFbxBool:
    case eKFbxInteger:
    case eKFbxFloat:
    case eKFbxNumber:
    case eKFbxEnum: return 1;
    case eKFbxVector2: return 2;
    case eKFbxVector: return 3;
    case eKFbxVector4: return 4;
    case eKFbxMatrix: return 16;
    default: return 0;
  }
}

// The curve node animating the property in the layer; null when none.
KFbxAnimCurveNode* EvalCurveNode(const KFbxProperty& property, KFbxObject* layerObject,
                                 const KFbxAnimEvalHooks* hooks) {
  if (!hooks || !layerObject) return nullptr;
  KFbxAnimLayer* layer = hooks->asLayer(layerObject);
  if (!layer) return nullptr;
  KFbxProperty handle = property;
  return handle.GetCurveNode(layer, false);
}

// Layers are the layer-class sources connected to the stack's root property. Their connection
// order is the blending order, with index 0 as the base layer.
KFbxObject* StackLayer(KFbxObject* stack, int index) {
  const KFbxClassHandle layerClass = KFbxKernelClassId(eKFbxClass_KFbxAnimLayer);
  return stack->RootProperty().GetSourceObject(&layerClass, index);
}

int StackLayerCount(KFbxObject* stack) {
  const KFbxClassHandle layerClass = KFbxKernelClassId(eKFbxClass_KFbxAnimLayer);
  return stack->RootProperty().CountSourceObjects(&layerClass);
}

// A layer without the property counts as not muted.
bool LayerMuted(KFbxObject* layer) { return EvalReadBool(layer->FindProperty("Mute")); }

void Normalize3(double v[3]) { KFbxNormalize3(v, v); }

void Cross3(double out[3], const double a[3], const double b[3]) {
  // Computed into a temporary first, so out may be the same array as a or b.
  const double r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  std::memcpy(out, r, sizeof r);
}

double Dot3(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The translation added by the pivots and offsets (flags: 1 rotation offset,
// 2 rotation pivot, 4 scaling offset, 8 scaling pivot).
KFbxVector4 EvalPivotTerm(const KFbxNodeTransformCache& cache, const double rotation[4][4], const double scaling[3]) {
  const KFbxPivotCache& pivots = cache.pivots;
  const uint32_t flags = pivots.GetFlags();
  double t[3] = {0.0, 0.0, 0.0};
  // Scaling about a pivot shifts the origin by (1 - s) * pivot. With scale 2 and pivot 5 the shift
  // is -5: the point at 5 scales to 10 and lands on 5 again, so the pivot stays fixed.
  if (flags & KFbxPivotCache::eScalingPivot)
    for (int c = 0; c < 3; ++c)
      t[c] = (1.0 - scaling[c]) * pivots.GetScalingPivot()[c];
  if (flags & KFbxPivotCache::eScalingOffset)
    for (int c = 0; c < 3; ++c)
      t[c] += pivots.GetScalingOffset()[c];
  const bool rotationPivot = (flags & KFbxPivotCache::eRotationPivot) != 0;
  // The scaling terms lie inside the rotation, so they are rotated even when there is no rotation
  // pivot. The rotation pivot is subtracted before the rotation and added back after it, which
  // leaves that point unmoved.
  if (rotationPivot || (flags & (KFbxPivotCache::eScalingOffset | KFbxPivotCache::eScalingPivot))) {
    double p[3];
    for (int c = 0; c < 3; ++c)
      p[c] = t[c] - (rotationPivot ? pivots.GetRotationPivot()[c] : 0.0);
    for (int c = 0; c < 3; ++c)
      t[c] = p[0] * rotation[0][c] + p[1] * rotation[1][c] + p[2] * rotation[2][c] +
             (rotationPivot ? pivots.GetRotationPivot()[c] : 0.0);
  }
  // Added last and outside the rotation, so this offset is not turned by it.
  if (flags & KFbxPivotCache::eRotationOffset)
    for (int c = 0; c < 3; ++c)
      t[c] += pivots.GetRotationOffset()[c];
  return KFbxVector4(t[0], t[1], t[2], 0.0);
}

// The node's local rotation matrix: with pre- and post-rotation and its
// order when its rotation is active for more than the limits.
void EvalRotationMatrix(double out[4][4], KFbxNode* node, const KFbxVector4& rotation) {
  KFbxMatrixSetIdentity(out);
  const KFbxNodeTransformCache& cache = node->GetTransformCache();
  if (node->GetRotationActive() && !cache.rotationSpaceForLimitOnly)
    cache.rotations.ComposeRotation(out, rotation.mData);
  else
    KFbxEulerToMatrix(out, rotation[0], rotation[1], rotation[2]);
}

// The angles of a rotation matrix read back the way EvalRotationMatrix built it.
void EvalRotationAngles(double out[3], KFbxNode* node, const double matrix[4][4]) {
  const KFbxNodeTransformCache& cache = node->GetTransformCache();
  if (node->GetRotationActive() && !cache.rotationSpaceForLimitOnly)
    cache.rotations.ExtractRotation(out, matrix);
  else
    KFbxMatrixToEuler(out, matrix);
}

// Matrices here act on row vectors: the axes are rows 0 to 2 and the translation is row 3, while
// the last column keeps its identity values.
void SetAffine(KFbxAffineMat44& out, const double linear[4][4], const double translation[3]) {
  out.SetIdentity();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      out.SetElement(r, c, linear[r][c]);
  for (int c = 0; c < 3; ++c)
    out.SetElement(3, c, translation[c]);
}

}  // namespace

// The table is copied, so the caller's structure need not outlive the call. Null removes the
// hooks, and evaluation falls back to static values.
void KFbxSetAnimEvalHooks(const KFbxAnimEvalHooks* hooks) {
  gAnimEvalHooksSet = hooks != nullptr;
  gAnimEvalHooks = hooks ? *hooks : KFbxAnimEvalHooks{};
}

// ---- KFbxAnimEvaluator ----

KFbxClassHandle KFbxAnimEvaluator::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxAnimEvaluator); }

KFbxAnimEvaluator* KFbxAnimEvaluator::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxAnimEvaluator>(ClassId(), manager, name);
}

void KFbxAnimEvaluator::Destroy(bool recursive, bool dependents) {
  // The scene has to drop its reference while this object is still whole, so this comes before the
  // cache is cleared and the base class destroys the object.
  if (KFbxObject* scene = GetScene(); scene && scene->Is(KFbxScene::ClassId()))
    static_cast<KFbxScene*>(scene)->ForgetEvaluator(this);
  mState.Reset();
  mStack = nullptr;
  KFbxObject::Destroy(recursive, dependents);
}

void KFbxAnimEvaluator::SetCurrentStack(KFbxObject* stack) {
  if (stack == mStack) return;
  // Cached records were blended from the layers of the previous stack and mean nothing for the new
  // one. Setting the same stack again returns early and keeps the cache.
  if (mStack) mState.Reset();
  mStack = stack;
}

// Without an explicit choice, the first stack connected to the scene is taken and remembered for
// later calls. The result is null when there is no scene or it has no stack.
KFbxObject* KFbxAnimEvaluator::GetCurrentStack() {
  if (mStack) return mStack;
  if (KFbxObject* scene = GetScene()) {
    const KFbxClassHandle stackClass = KFbxKernelClassId(eKFbxClass_KFbxAnimStack);
    mStack = scene->RootProperty().GetSourceObject(&stackClass, 0);
  }
  return mStack;
}

// With a span from 10 to 50, time 5 gives 10, time 60 gives 50 and time 30 is unchanged. Without a
// stack the result is time 0, whatever was passed.
KTime KFbxAnimEvaluator::ClampToStackSpan(KTime time) {
  KFbxObject* stack = GetCurrentStack();
  if (!stack) return KTime(0);
  // Read by name: the stack class lives in the animation library above this one.
  const KTime start = stack->FindProperty("LocalStart").Get<KTime>(eKFbxTime);
  const KTime stop = stack->FindProperty("LocalStop").Get<KTime>(eKFbxTime);
  if (time < start) return start;
  if (time > stop) return stop;
  return time;
}

void KFbxAnimEvaluator::ForgetProperty(const KFbxProperty& property) {
  // The key is the property's store and id, not the handle, so any handle to the same property
  // reaches the same record.
  mState.InvalidateProperty(KFbxEvalPropertyKey{property.GetRef().store, property.GetRef().id});
}

// Only looks the parent's record up and never evaluates it, ignoring the needs flag. It therefore
// relies on NodeRecordAt having brought the parent up to date earlier in its walk. Null means that
// the node is the top of its hierarchy.
KFbxNodeEvalState* KFbxAnimEvaluator::ParentState(KFbxNode* node, KFbxNodeEvalState* state) {
  KFbxNode* parent = node->GetParent();
  if (!parent) return nullptr;
  int index = state->parentIndex;
  bool needs = false;
  KFbxNodeEvalState* parentState = mState.GetNodeState(parent, index, needs);
  // Remembering the slot lets the next lookup of the same parent start from it.
  state->parentIndex = index;
  return parentState;
}

KFbxAnimEvalState& KFbxAnimEvaluator::StateAtTime(KTime time) {
  // The time is set only when it differs, so repeated queries at one time keep using the existing
  // records.
  if (time != mState.GetTime()) mState.SetTime(time);
  return mState;
}

// Returns the node's record after bringing it and all its ancestors up to date, or null for a null
// node. The index is in and out: the caller may pass a remembered slot, or -1 for none, and
// receives the slot used.
KFbxNodeEvalState* KFbxAnimEvaluator::NodeRecordAt(KFbxNode* node, int& index, KTime time, int pivotSet,
                                                   bool applyTargets, bool force) {
  if (!node) return nullptr;
  StateAtTime(time);
  KFbxObject* stack = GetCurrentStack();
  // The chain from the node up to the top of its hierarchy, walked down so
  // that every parent is current before its child.
  std::vector<KFbxNode*> chain;
  for (KFbxNode* at = node; at; at = at->GetParent())
    chain.push_back(at);
  KFbxNodeEvalState* above = nullptr;
  int aboveIndex = -1;
  bool aboveEvaluated = false;
  KFbxNodeEvalState* state = nullptr;
  // Counts down from the top ancestor to the node itself at i == 0. Only that last step uses the
  // caller's index and force flag; ancestors are looked up without a hint and recomputed only when
  // stale.
  for (size_t i = chain.size(); i-- > 0;) {
    int at = i == 0 ? index : -1;
    bool needs = false;
    state = mState.GetNodeState(chain[i], at, needs);
    // A record is also stale when its parent was recomputed, either just now in this walk or
    // earlier through another node. The second case shows in the stamps: if a child stored parent
    // stamp 7 and a query for its sibling raised the parent to 9, then 7 != 9 and the child is
    // computed again.
    const bool stale = needs || (i == 0 && force) || aboveEvaluated || (above && state->parentStamp != above->stamp);
    if (stale) {
      // Marked current before the computation, so that a look-at target
      // below this node cannot bring it back here.
      mState.ClearNodeBit(at);
      // Stamps come from one counter for the whole evaluator, so each recomputation gives the
      // record a value that its children have not yet stored.
      state->stamp = ++mStamp;
      state->parentStamp = above ? above->stamp : 0;
      // Must be set before EvaluateNode, which finds the parent's record through this slot.
      state->parentIndex = aboveIndex;
      state->transformData = &chain[i]->GetTransformCache();
      EvaluateNode(state, chain[i], time, stack, pivotSet, applyTargets);
      ++mNodeEvaluations;
    }
    aboveEvaluated = stale;
    above = state;
    aboveIndex = at;
    if (i == 0) index = at;
  }
  return state;
}

// The reference points into the cached record and its contents change when the node is evaluated
// again, for instance at another time. Copy the matrix to keep it across queries. A null node
// yields a shared constant instead.
const KFbxAffineMat44& KFbxAnimEvaluator::GetNodeGlobalTransform(KFbxNode* node, int& index, KTime time, int pivotSet,
                                                                 bool applyTargets, bool force) {
  static const KFbxAffineMat44 kIdentity;
  KFbxNodeEvalState* state = NodeRecordAt(node, index, time, pivotSet, applyTargets, force);
  return state ? state->globalTransform : kIdentity;
}

const KFbxAffineMat44& KFbxAnimEvaluator::GetNodeGlobalTransform(KFbxNode* node, KTime time, int pivotSet,
                                                                 bool applyTargets, bool force) {
  // No remembered slot: the record is looked up from the node alone. The other overloads without
  // an index do the same.
  int index = -1;
  return GetNodeGlobalTransform(node, index, time, pivotSet, applyTargets, force);
}

// This matrix is relative to the parent and is derived from the global one, so it includes the
// effect of a look-at target and of the inherit type.
const KFbxAffineMat44& KFbxAnimEvaluator::GetNodeLocalTransform(KFbxNode* node, int& index, KTime time, int pivotSet,
                                                                bool applyTargets, bool force) {
  static const KFbxAffineMat44 kIdentity;
  KFbxNodeEvalState* state = NodeRecordAt(node, index, time, pivotSet, applyTargets, force);
  return state ? state->localTransform : kIdentity;
}

const KFbxAffineMat44& KFbxAnimEvaluator::GetNodeLocalTransform(KFbxNode* node, KTime time, int pivotSet,
                                                                bool applyTargets, bool force) {
  int index = -1;
  return GetNodeLocalTransform(node, index, time, pivotSet, applyTargets, force);
}

// Gives the translation after layers and limits but without the pivots and offsets, which enter
// only the matrices.
const KFbxVector4& KFbxAnimEvaluator::GetNodeLocalTranslation(KFbxNode* node, int& index, KTime time, int pivotSet,
                                                              bool applyTargets, bool force) {
  static const KFbxVector4 kZero;
  KFbxNodeEvalState* state = NodeRecordAt(node, index, time, pivotSet, applyTargets, force);
  return state ? state->localTranslation : kZero;
}

const KFbxVector4& KFbxAnimEvaluator::GetNodeLocalTranslation(KFbxNode* node, KTime time, int pivotSet,
                                                              bool applyTargets, bool force) {
  int index = -1;
  return GetNodeLocalTranslation(node, index, time, pivotSet, applyTargets, force);
}

// Gives the angles after layers and limits. A look-at target changes only the matrices, so these
// angles do not show the aimed orientation.
const KFbxVector4& KFbxAnimEvaluator::GetNodeLocalRotation(KFbxNode* node, int& index, KTime time, int pivotSet,
                                                           bool applyTargets, bool force) {
  static const KFbxVector4 kZero;
  KFbxNodeEvalState* state = NodeRecordAt(node, index, time, pivotSet, applyTargets, force);
  return state ? state->localRotation : kZero;
}

const KFbxVector4& KFbxAnimEvaluator::GetNodeLocalRotation(KFbxNode* node, KTime time, int pivotSet, bool applyTargets,
                                                           bool force) {
  int index = -1;
  return GetNodeLocalRotation(node, index, time, pivotSet, applyTargets, force);
}

const KFbxVector4& KFbxAnimEvaluator::GetNodeLocalScaling(KFbxNode* node, int& index, KTime time, int pivotSet,
                                                          bool applyTargets, bool force) {
  static const KFbxVector4 kZero;
  KFbxNodeEvalState* state = NodeRecordAt(node, index, time, pivotSet, applyTargets, force);
  return state ? state->localScaling : kZero;
}

const KFbxVector4& KFbxAnimEvaluator::GetNodeLocalScaling(KFbxNode* node, KTime time, int pivotSet, bool applyTargets,
                                                          bool force) {
  int index = -1;
  return GetNodeLocalScaling(node, index, time, pivotSet, applyTargets, force);
}

const KFbxPropertyEvalState* KFbxAnimEvaluator::PropertyRecordAt(const KFbxProperty& property, int& index, KTime time,
                                                                 bool force) {
  const int count = EvalChannelCount(property);
  // A property that is invalid or whose type has no numeric channels, such as a string, has no
  // record, so callers must expect null.
  if (!property.IsValid() || count == 0) return nullptr;
  StateAtTime(time);
  bool needs = false;
  KFbxPropertyEvalState* state =
      mState.GetPropertyState(KFbxEvalPropertyKey{property.GetRef().store, property.GetRef().id}, index, needs, count);
  if (needs || force) {
    EvaluateProperty(state, property, time, GetCurrentStack());
    // Cleared only after the values are written, unlike the node records, which are marked before
    // their computation.
    mState.ClearPropertyBit(index);
  }
  return state;
}

const KFbxPropertyEvalState* KFbxAnimEvaluator::PropertyRecordAt(const KFbxProperty& property, KTime time, bool force) {
  int index = -1;
  return PropertyRecordAt(property, index, time, force);
}

// ---- KFbxAnimEvalClassic ----

KFbxClassHandle KFbxAnimEvalClassic::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxAnimEvalClassic); }

KFbxAnimEvalClassic* KFbxAnimEvalClassic::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxAnimEvalClassic>(ClassId(), manager, name);
}

KFbxAnimEvalClassic* KFbxAnimEvalClassic::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxAnimEvalClassic>(ClassId(), container, name);
}

// Fills the whole record in a fixed order: local values, inherit type, global matrix, local
// matrix. Each step reads what the previous one stored.
void KFbxAnimEvalClassic::EvaluateNode(KFbxNodeEvalState* state, KFbxNode* node, KTime time, KFbxObject* stack,
                                       int pivotSet, bool applyTargets) {
  // Pivot set 1 is loaded into the node's transform cache for the length of this call, and set 0
  // is put back at the end. An early return between the two would leave the wrong pivots in the
  // cache for later readers.
  if (pivotSet == 1) node->UpdateCacheFromPivotSet(1);
  EvaluateLocalTRS(state, node, time, stack);
  int32_t inherit = 0;
  if (node->InheritType.IsValid()) node->InheritType.GetValue(&inherit, eKFbxEnum);
  // EvaluateGlobal takes the inherit type from the cache, so it has to be stored before that call.
  // An invalid property counts as type 0.
  node->GetTransformCache().inheritType = inherit;
  EvaluateGlobal(state, node, time, pivotSet, applyTargets);
  if (KFbxNodeEvalState* parent = ParentState(node, state))
    state->localTransform = parent->globalTransform.Inverse() * state->globalTransform;
  else
    state->localTransform = state->globalTransform;
  if (pivotSet == 1) node->UpdateCacheFromPivotSet(0);
}

void KFbxAnimEvalClassic::EvaluateLocalTRS(KFbxNodeEvalState* state, KFbxNode* node, KTime time, KFbxObject* stack) {
  // The static values are the starting point. They survive wherever no layer has a curve node for
  // the property.
  KFbxVector4 t = EvalReadVector(node->LclTranslation, 0.0);
  KFbxVector4 r = EvalReadVector(node->LclRotation, 0.0);
  KFbxVector4 s = EvalReadVector(node->LclScaling, 1.0);
  const KFbxAnimEvalHooks* hooks = (stack && !IsInfiniteTime(time)) ? EvalHooks() : nullptr;
  if (hooks) {
    const int code = node->GetTransformCache().rotations.rotationOrder.GetCode();
    const int layers = StackLayerCount(stack);
    for (int i = 0; i < layers; ++i) {
      KFbxObject* layer = StackLayer(stack, i);
      // A skipped layer still uses up its index. If layer 0 is muted, the later layers blend onto
      // the static values.
      if (!layer || LayerMuted(layer)) continue;
      // The base layer replaces the static values outright; its own weight and blend mode are not
      // read here.
      if (i == 0) {
        KFbxVector4* targets[3] = {&t, &r, &s};
        const KFbxProperty* properties[3] = {&node->LclTranslation, &node->LclRotation, &node->LclScaling};
        for (int k = 0; k < 3; ++k) {
          KFbxAnimCurveNode* curveNode = EvalCurveNode(*properties[k], layer, hooks);
          const int channels = curveNode ? hooks->channelCount(curveNode) : 0;
          if (channels <= 0) continue;
          mLayerValues.resize(size_t(channels));
          hooks->evaluate(curveNode, time, mLayerValues.data());
          // A curve node may have fewer channels than the vector: with one channel only X is
          // replaced and Y and Z keep their static values. Channels beyond the third are ignored.
          for (int c = 0; c < std::min(channels, 3); ++c)
            (*targets[k])[c] = mLayerValues[size_t(c)];
        }
        continue;
      }
      // Each property has its own rule because translations add, scales normally multiply and
      // rotations normally combine as quaternions, for which the rotation order is needed.
      BlendLayer(t.mData, 3, node->LclTranslation, layer, time, eValueRule, false, code);
      BlendLayer(r.mData, 3, node->LclRotation, layer, time, eRotationRule, false, code);
      BlendLayer(s.mData, 3, node->LclScaling, layer, time, eScalingRule, false, code);
    }
  }
  KFbxNodeLimits& limits = node->GetLimits();
  // Limits come after all layers, so they bound the blended result. The copy hands over the
  // unlimited values separately from the vector that is being changed.
  if (EvalReadBool(node->TranslationActive)) limits.GetTranslationLimits().Apply(t, KFbxVector4(t));
  if (EvalReadBool(node->RotationActive)) {
    const KFbxNodeTransformCache& cache = node->GetTransformCache();
    if (node->GetRotationSpaceForLimitOnly(0)) {
      // Clamped in the rotation space, read back in plain XYZ angles.
      const bool active = node->GetRotationActive();
      // Two questions are kept apart: active says whether the limits work in the node's rotation
      // space, full says whether the angles in r are already expressed in it. The first and last
      // conversions follow full, the two around the clamping follow active, so r returns in the
      // convention it came in.
      const bool full = active && !cache.rotationSpaceForLimitOnly;
      double m[4][4], angles[3];
      KFbxMatrixSetIdentity(m);
      if (full)
        cache.rotations.ComposeRotation(m, r.mData);
      else
        KFbxEulerToMatrix(m, r[0], r[1], r[2]);
      if (active)
        cache.rotations.ExtractRotation(angles, m);
      else
        KFbxMatrixToEuler(angles, m);
      KFbxVector4 clamped(angles[0], angles[1], angles[2], 0.0);
      limits.GetRotationLimits().Apply(clamped, KFbxVector4(clamped));
      KFbxMatrixSetIdentity(m);
      if (active)
        cache.rotations.ComposeRotation(m, clamped.mData);
      else
        KFbxEulerToMatrix(m, clamped[0], clamped[1], clamped[2]);
      if (full)
        cache.rotations.ExtractRotation(angles, m);
      else
        KFbxMatrixToEuler(angles, m);
      r = KFbxVector4(angles[0], angles[1], angles[2], r[3]);
    } else {
      limits.GetRotationLimits().Apply(r, KFbxVector4(r));
    }
  }
  if (EvalReadBool(node->ScalingActive)) limits.GetScalingLimits().Apply(s, KFbxVector4(s));
  // The fourth component is forced to 0, whatever the limits left there.
  state->localTranslation = KFbxVector4(t[0], t[1], t[2], 0.0);
  state->localRotation = KFbxVector4(r[0], r[1], r[2], 0.0);
  state->localScaling = KFbxVector4(s[0], s[1], s[2], 0.0);
}

// Builds the global matrix as scaling times rotation, plus a translation. The two factors ss and q
// are kept apart until the end, because the inherit type changes only the scaling part and a
// look-at target only the rotation part.
void KFbxAnimEvalClassic::EvaluateGlobal(KFbxNodeEvalState* state, KFbxNode* node, KTime time, int pivotSet,
                                         bool applyTargets) {
  double rotation[4][4];
  EvalRotationMatrix(rotation, node, state->localRotation);
  const double scaling[3] = {state->localScaling[0], state->localScaling[1], state->localScaling[2]};
  const KFbxNodeTransformCache& cache = node->GetTransformCache();
  const KFbxVector4 pivot = EvalPivotTerm(cache, rotation, scaling);
  double q[4][4], ss[4][4], translation[3];
  KFbxMatrixSetIdentity(q);
  KFbxMatrixSetIdentity(ss);
  for (int c = 0; c < 3; ++c)
    ss[c][c] = scaling[c];
  // The pivot term depends on the final rotation and scaling, so it is added to the translation
  // only here.
  const KFbxVector4 local(state->localTranslation[0] + pivot[0], state->localTranslation[1] + pivot[1],
                          state->localTranslation[2] + pivot[2], 0.0);
  if (KFbxNodeEvalState* parent = ParentState(node, state)) {
    const KFbxAffineMat44& pg = parent->globalTransform;
    const KFbxVector4 parentAngles = pg.GetRotation();
    double pr[4][4], prT[4][4], m[4][4];
    KFbxMatrixSetIdentity(pr);
    KFbxEulerToMatrix(pr, parentAngles[0], parentAngles[1], parentAngles[2]);
    KFbxMatrixMultiply3x3(q, rotation, pr);
    KFbxMatrixTranspose(prT, pr);
    // The parent's linear part is its scaling times its rotation. Multiplying by the transposed
    // rotation cancels the latter, so m holds just the parent's scaling and shear.
    KFbxMatrixMultiply3x3(m, pg.Double44(), prT);
    // The types differ in where the parent's scaling m acts. Take a parent scaled by 2 along X and
    // a child turned 90 degrees about Z. By default m acts before the child's rotation, so the
    // child's own X axis doubles. In type 1 it acts after it, so that axis, now along the parent's
    // Y, keeps its length. In type 2 m is left out.
    switch (cache.inheritType) {
      case 1: {
        double rT[4][4];
        KFbxMatrixTranspose(rT, rotation);
        // Wrapping m between the rotation and its transpose makes the transpose cancel against q
        // later. The product becomes scaling * rotation * parent, the plain matrix product.
        KFbxMatrixMultiply3x3(ss, ss, rotation);
        KFbxMatrixMultiply3x3(ss, ss, m);
        KFbxMatrixMultiply3x3(ss, ss, rT);
        break;
      }
      case 2: break;
      default: KFbxMatrixMultiply3x3(ss, ss, m); break;
    }
    // The position goes through the parent's full matrix for every inherit type. Even in type 2
    // the parent's scaling still moves the child, though it does not resize it.
    const KFbxVector4 moved = pg.MultiplyVector(local);
    for (int c = 0; c < 3; ++c)
      translation[c] = moved[c];
  } else {
    KFbxMatrixCopy(q, rotation);
    for (int c = 0; c < 3; ++c)
      translation[c] = local[c];
  }
  KFbxNode* target = applyTargets ? node->GetLookAtTarget() : nullptr;
  if (target) {
    // Targets are evaluated with look-at switched off, so two nodes aimed at each other do not
    // chase one another without end.
    const KFbxAffineMat44& targetGlobal = GetNodeGlobalTransform(target, time, pivotSet, false);
    // The up direction is the global Y axis unless an up node is set, in which case it points from
    // this node to that one.
    double d[3], u[3] = {0.0, 1.0, 0.0}, s[3], up[3];
    for (int c = 0; c < 3; ++c)
      d[c] = targetGlobal.Get(3, c) - translation[c];
    Normalize3(d);
    if (KFbxNode* upNode = node->GetUpVectorTarget()) {
      const KFbxAffineMat44& upGlobal = GetNodeGlobalTransform(upNode, time, pivotSet, false);
      for (int c = 0; c < 3; ++c)
        u[c] = upGlobal.Get(3, c) - translation[c];
      Normalize3(u);
    }
    // With the aim d along X and u along Y, s becomes Z and up becomes Y again. When u is not
    // perpendicular to d, the second cross product replaces it by a direction that is.
    Cross3(s, d, u);
    if (Dot3(s, d) < -0.00001)
      for (double& v : s)
        v = -v;
    Cross3(up, s, d);
    if (Dot3(up, s) < -0.00001)
      for (double& v : up)
        v = -v;
    Normalize3(up);
    Normalize3(s);
    double b[4][4], rt[4][4];
    KFbxMatrixSetIdentity(b);
    // The rows are the node's axes in global space: X points at the target, Y follows the up
    // direction and Z is the side.
    for (int c = 0; c < 3; ++c) {
      b[0][c] = d[c];
      b[1][c] = up[c];
      b[2][c] = s[c];
    }
    const KFbxVector4 post = node->GetPostTargetRotation();
    KFbxMatrixSetIdentity(rt);
    KFbxEulerToMatrix(rt, post[0], post[1], post[2]);
    // Replaces q completely, so neither the node's own rotation nor its parent's remains in it.
    // The post-target rotation is the left factor and so turns the node about its own axes before
    // it is aimed. Translation and ss stay as computed.
    KFbxMatrixMultiply3x3(q, rt, b);
  }
  double linear[4][4];
  KFbxMatrixSetIdentity(linear);
  // With row vectors the left factor acts first: scale, then rotate.
  KFbxMatrixMultiply3x3(linear, ss, q);
  SetAffine(state->globalTransform, linear, translation);
}

// Blends one layer's curve values into v, which holds the result of the layers below. A layer
// without a curve node for the property leaves v as it is. Here n is the size of v and c the
// channel count of the curve node; the smaller of the two is blended.
void KFbxAnimEvalClassic::BlendLayer(double* v, int n, const KFbxProperty& property, KFbxObject* layerObject,
                                     KTime time, ERule rule, bool first, int rotationCode) {
  const KFbxAnimEvalHooks* hooks = EvalHooks();
  KFbxAnimCurveNode* curveNode = EvalCurveNode(property, layerObject, hooks);
  if (!curveNode) return;
  const int c = hooks->channelCount(curveNode);
  if (c <= 0) return;
  // For the first layer the static value is cleared, so that an additive layer yields the curve
  // value and not the sum of both. This happens only after a curve node was found, otherwise the
  // static value would be lost.
  if (first)
    for (int i = 0; i < n; ++i)
      v[i] = 0.0;
  mLayerValues.resize(size_t(c));
  hooks->evaluate(curveNode, time, mLayerValues.data());
  const double* q = mLayerValues.data();
  KFbxAnimLayer* layer = hooks->asLayer(layerObject);
  int mode = EvalReadInt(layerObject, "BlendMode", 0);
  // A bypassed property type is not mixed with the layers below; mode 1 overwrites them.
  if (hooks->bypasses(layer, property.GetTypeCode())) mode = 1;
  double weight = EvalReadDouble(layerObject, "Weight", 100.0);
  const KFbxProperty weightProperty = layerObject->FindProperty("Weight");
  // A curve on the weight takes precedence over its static value.
  if (KFbxAnimCurveNode* weightNode = EvalCurveNode(weightProperty, layerObject, hooks)) {
    const int weightChannels = hooks->channelCount(weightNode);
    if (weightChannels > 0) {
      // Needs its own buffer: q still points into mLayerValues, and evaluating the weight there
      // would overwrite the layer's values.
      std::vector<double> values(static_cast<size_t>(weightChannels));
      hooks->evaluate(weightNode, time, values.data());
      weight = values[0];
    }
  }
  // Weights are percentages, so 50 becomes 0.5.
  const double w = weight / 100.0;
  const int count = std::min(n, c);
  auto valueRule = [&](int i) {
    // With v = 10, q = 4 and w = 0.5, mode 0 adds to 12, mode 1 overrides with 2 and mode 2 mixes
    // to 7. Other modes leave v unchanged.
    switch (mode) {
      case 0: v[i] = v[i] + w * q[i]; break;
      case 1: v[i] = w * q[i]; break;
      case 2: v[i] = w * q[i] + (1.0 - w) * v[i]; break;
      default: break;
    }
  };
  if (rule == eValueRule) {
    for (int i = 0; i < count; ++i)
      valueRule(i);
    return;
  }
  if (rule == eScalingRule) {
    const int accumulation = EvalReadInt(layerObject, "ScaleAccumulationMode", 0);
    for (int i = 0; i < count; ++i) {
      // Multiplying scales puts the weight in the exponent, so weight 0 gives the neutral factor
      // 1. With v = 2, q = 4 and w = 0.5, mode 0 gives 2 * 2 = 4, mode 1 gives 2 and mode 2 gives
      // about 2.83. Absolute values are taken because a negative base with a fractional exponent
      // has no real result, so the signs are dropped.
      if (accumulation == 0) {
        if (mode == 0)
          v[i] = std::fabs(v[i]) * std::pow(std::fabs(q[i]), w);
        else if (mode == 1)
          v[i] = std::pow(std::fabs(q[i]), w);
        else if (mode == 2)
          v[i] = std::pow(std::fabs(q[i]), w) * std::pow(std::fabs(v[i]), 1.0 - w);
      } else if (accumulation == 1) {
        // Here scales combine like plain values: the same numbers give 4, 2 and 3.
        if (mode == 0)
          v[i] = v[i] + w * q[i];
        else if (mode == 1)
          v[i] = w * q[i];
        else if (mode == 2)
          v[i] = v[i] * (1.0 - w) + w * q[i];
      }
    }
    return;
  }
  const int accumulation = EvalReadInt(layerObject, "RotationAccumulationMode", 0);
  // Blends the angles channel by channel, without regard to how the three axes interact.
  if (accumulation == 1) {
    for (int i = 0; i < count; ++i)
      valueRule(i);
    return;
  }
  // A quaternion needs all three angles, so a curve node with fewer channels contributes nothing
  // in this mode.
  if (accumulation != 0 || n < 3 || c < 3) return;
  // By layer: quaternions of the node's own rotation order.
  double ma[4][4], mq[4][4], qa[4], qq[4], result[4] = {0.0, 0.0, 0.0, 1.0};
  KFbxMatrixSetIdentity(ma);
  KFbxMatrixSetIdentity(mq);
  KFbxOrderCodeToMatrix(ma, v, rotationCode);
  KFbxOrderCodeToMatrix(mq, q, rotationCode);
  KFbxMatrixToQuaternion(qa, ma);
  KFbxMatrixToQuaternion(qq, mq);
  switch (mode) {
    case 0:
      // The power scales the layer's angle before it is combined: a 90 degree rotation at weight
      // 50 adds 45 degrees.
      KFbxQuaternionPower(qq, w);
      KFbxQuaternionMultiply(result, qa, qq);
      break;
    case 1:
      KFbxQuaternionPower(qq, w);
      std::memcpy(result, qq, sizeof result);
      break;
    // Moves from the result so far towards the layer's rotation: w = 0 keeps the former and w = 1
    // reaches the latter.
    case 2: KFbxQuaternionSlerp(result, qa, qq, w); break;
    default: break;
  }
  double m[4][4];
  KFbxMatrixSetIdentity(m);
  KFbxQuaternionToMatrix(m, result);
  // The angles are read back from a matrix, so they describe the same orientation but not whole
  // turns: 370 degrees would come back as 10.
  KFbxMatrixToOrderCode(v, m, rotationCode);
}

void KFbxAnimEvalClassic::EvaluateProperty(KFbxPropertyEvalState* state, const KFbxProperty& property, KTime time,
                                           KFbxObject* stack) {
  const int n = state->channelCount;
  if (n <= 0) return;
  // Sized by the channel count that PropertyRecordAt derived from the property's type. That count
  // also selects the type to read below, so the two mappings must agree.
  mPropertyValues.assign(size_t(n), 0.0);
  switch (n) {
    case 1: property.GetValue(mPropertyValues.data(), eKFbxNumber); break;
    case 2: property.GetValue(mPropertyValues.data(), eKFbxVector2); break;
    case 3: property.GetValue(mPropertyValues.data(), eKFbxVector); break;
    case 4: property.GetValue(mPropertyValues.data(), eKFbxVector4); break;
    case 16: property.GetValue(mPropertyValues.data(), eKFbxMatrix); break;
    default: return;
  }
  const KFbxAnimEvalHooks* hooks = (stack && !IsInfiniteTime(time)) ? EvalHooks() : nullptr;
  if (hooks) {
    // Only the first layer that is present and not muted may clear the static value; the following
    // ones blend onto what it left.
    bool first = true;
    const int layers = StackLayerCount(stack);
    for (int i = 0; i < layers; ++i) {
      KFbxObject* layer = StackLayer(stack, i);
      if (!layer || LayerMuted(layer)) continue;
      // Generic properties use the plain value rule even with three channels, so the rotation
      // order passed here is not used.
      BlendLayer(mPropertyValues.data(), n, property, layer, time, eValueRule, first, 0);
      first = false;
    }
  }
  for (int i = 0; i < n; ++i)
    state->values[i] = mPropertyValues[size_t(i)];
}

// Finds the local values that would place the node at the given global matrix. The outputs stay
// untouched when the node is null.
void KFbxAnimEvalClassic::ComputeLocalFromGlobal(KFbxVector4& translation, KFbxVector4& rotation, KFbxVector4& scaling,
                                                 KFbxNode* node, const KFbxAffineMat44& global, KTime time,
                                                 int pivotSet, bool applyTargets, bool force) {
  int index = -1;
  // Evaluated for its side effect: the walk brings the parent's record up to date, and the next
  // step inverts the global matrix from it.
  KFbxNodeEvalState* state = NodeRecordAt(node, index, time, pivotSet, applyTargets, force);
  if (!state) return;
  KFbxAffineMat44 local = global;
  if (KFbxNodeEvalState* parent = ParentState(node, state)) local = parent->globalTransform.Inverse() * global;
  KFbxLocalTRSFromMatrix(node, local, translation, rotation, scaling);
}

// Builds the local matrix straight from given values, without curves, limits or look-at, using the
// rotation order and pivots now in the node's transform cache.
KFbxAffineMat44 KFbxLocalMatrixFromTRS(KFbxNode* node, const KFbxVector4& translation, const KFbxVector4& rotation,
                                       const KFbxVector4& scaling) {
  double r[4][4], linear[4][4], t[3];
  EvalRotationMatrix(r, node, rotation);
  const double s[3] = {scaling[0], scaling[1], scaling[2]};
  const KFbxVector4 pivot = EvalPivotTerm(node->GetTransformCache(), r, s);
  KFbxMatrixSetIdentity(linear);
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 3; ++c)
      linear[row][c] = s[row] * r[row][c];
  for (int c = 0; c < 3; ++c)
    t[c] = translation[c] + pivot[c];
  KFbxAffineMat44 local;
  SetAffine(local, linear, t);
  return local;
}

// Undoes KFbxLocalMatrixFromTRS for the same node.
void KFbxLocalTRSFromMatrix(KFbxNode* node, const KFbxAffineMat44& local, KFbxVector4& translation,
                            KFbxVector4& rotation, KFbxVector4& scaling) {
  // The matrix is first reduced to plain XYZ angles and rebuilt, which gives a rotation without
  // scaling. From this the angles are read again in the node's own rotation space.
  const KFbxVector4 xyz = local.GetRotation();
  double rm[4][4], angles[3];
  KFbxMatrixSetIdentity(rm);
  KFbxEulerToMatrix(rm, xyz[0], xyz[1], xyz[2]);
  EvalRotationAngles(angles, node, rm);
  rotation = KFbxVector4(angles[0], angles[1], angles[2], 0.0);
  scaling = local.GetScaling();
  const double s[3] = {scaling[0], scaling[1], scaling[2]};
  // The pivot term needs rotation and scaling, so the translation comes last. If the forward build
  // turned translation 3 and pivot term -5 into -2, then -2 - (-5) gives 3 again.
  const KFbxVector4 pivot = EvalPivotTerm(node->GetTransformCache(), rm, s);
  const KFbxVector4 t = local.GetTranslation();
  translation = KFbxVector4(t[0] - pivot[0], t[1] - pivot[1], t[2] - pivot[2], 0.0);
}
