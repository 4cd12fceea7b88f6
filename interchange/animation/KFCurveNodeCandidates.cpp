// KFCurveNode: candidates (values set without keying them), their
// distribution over layers, keying and the saved candidate state.

#include "interchange/animation/KFCurveNode.h"
#include "interchange/base/math/KFbxRotation.h"
#include "interchange/base/memory/KFbxMemory.h"

#include <cstring>
#include <vector>

namespace {

// Quaternions here hold the scalar part last, so identity is {0, 0, 0, 1}. The conversion takes no
// rotation order, whereas type 2 nodes go through mRotationOrder.
void CandidateEulerToQuaternion(double q[4], const double angles[3]) {
  KFbxDouble44 m;
  KFbxMatrixSetIdentity(m);
  KFbxEulerToMatrix(m, angles[0], angles[1], angles[2]);
  KFbxMatrixToQuaternion(q, m);
}

void CandidateQuaternionToEuler(double angles[3], const double q[4]) {
  KFbxDouble44 m;
  KFbxMatrixSetIdentity(m);
  KFbxQuaternionToMatrix(m, q);
  KFbxMatrixToEuler(angles, m);
}

// The conjugate undoes a rotation only for a unit quaternion; ComputeLayerValue relies on that to
// strip layers from a total.
void CandidateConjugate(double out[4], const double q[4]) {
  out[0] = -q[0];
  out[1] = -q[1];
  out[2] = -q[2];
  out[3] = q[3];
}

// The time a node with a time warp stores candidates at.
KTime CandidateWarpTime(KFCurveNode* warp, KTime time) {
  // The warp's value is read as seconds: a warp evaluating to 2.5 moves the candidate to 2.5 s.
  // The local hint leaves the caller's key hint alone.
  if (!warp) return time;
  double seconds = 0.0;
  int hint = 0;
  warp->Evaluate(&seconds, time, &hint, false);
  KTime warped;
  warped.SetSeconds(seconds);
  return warped;
}

}  // namespace

// Records a combined value for all layers without keying it, and works on the base layer only: a
// later layer returns values unadvanced. The input is the own curve's value first, then one run
// per child, or three Euler angles for type 4. The result points past what was consumed, which
// lets the recursion walk one flat array.
const double* KFCurveNode::SetCandidateTotal(KTime time, const double* values, int layerId) {
  if (mLayerId != 0) return values;
  layerId = GetEffectiveLayerId(layerId);
  time = CandidateWarpTime(mTimeWarp, time);
  const int children = mChildren.GetCount();
  const bool quaternion = mLayerType == 4;
  const int own = mCurve ? 1 : 0;

  // The total as the layers combine it: a quaternion for type 4.
  std::vector<double> total(size_t(own + (children > 4 ? children : 4)), 0.0);
  if (own) total[0] = values[0];
  if (quaternion)
    CandidateEulerToQuaternion(&total[size_t(own)], values + own);
  else
    for (int i = 0; i < children; ++i)
      total[size_t(own + i)] = values[own + i];

  // Components without a key in any layer take the value as their default.
  const bool ownMasked = !mParent && mCurve && [&] {
    // Asked only of a node without a parent; a child's curve is covered by its parent's
    // childMasked test. One key in any layer's own curve is enough to leave the defaults alone.
    for (const KFCurveNode* layer = this; layer; layer = layer->mNextLayer)
      if (layer->mCurve && layer->mCurve->GetKeyCount() > 0) return false;
    return true;
  }();
  std::vector<bool> childMasked(size_t(children), false);
  bool anyMasked = ownMasked;
  for (int i = 0; i < children; ++i) {
    childMasked[size_t(i)] = KeyGetCountOfChild(i) == 0;
    anyMasked = anyMasked || childMasked[size_t(i)];
  }
  // A default belongs to one layer, so the total must first be reduced to what layerId has to
  // hold. With an additive base of 10 and a total of 30, a later layer's default becomes 20.
  if (anyMasked) {
    std::vector<double> layerValues(total.size() + 4, 0.0);
    ComputeLayerValue(layerValues.data(), total.data(), time, layerId);
    KFCurveNode* target = layerId == mLayerId ? this : FindLayer(layerId);
    if (!target) {
      // The layer may not exist yet; it is made here so that the default has a curve to go to.
      EnsureLayer(layerId);
      target = FindLayer(layerId);
    }
    if (target) {
      if (ownMasked && target->mCurve) {
        target->mCurve->SetValue(float(layerValues[0]));
        // The cache may still hold a value evaluated from the old default.
        target->mCurve->ResetEvaluationCache();
      }
      for (int i = 0; i < children && i < target->mChildren.GetCount(); ++i) {
        KFCurve* curve = target->mChildren[i]->mCurve;
        if (!childMasked[size_t(i)] || !curve) continue;
        curve->SetValue(float(layerValues[size_t(own + i)]));
        curve->ResetEvaluationCache();
      }
    }
  }

  // Method 2 on both marks a total still to be split over the layers. SetCandidateSpecific sets
  // both to 1; DistributeCandidate leaves 3 and 2, so the total stays readable but is not split
  // again.
  mSpecificCandidateMethod = mTotalCandidateMethod = 2;
  mCandidateTotalTime = time;
  if (own) mCandidateTotalValue[0] = *values++;
  if (quaternion) {
    for (int i = 0; i < 4 && own + i < 4; ++i)
      mCandidateTotalValue[own + i] = total[size_t(own + i)];
    // Each child receives one quaternion component, not an angle. The caller's array held three
    // Euler angles, hence the advance by 3 although four components are stored.
    for (int i = 0; i < children && i < 4; ++i)
      mChildren[i]->SetCandidateTotal(time, &total[size_t(own + i)], 0);
    return values + 3;
  }
  for (int i = 0; i < children; ++i) {
    // The node keeps at most four values, counting its own curve's; further children hold theirs
    // only in their own candidate fields.
    if (own + i < 4) mCandidateTotalValue[own + i] = *values;
    values = mChildren[i]->SetCandidateTotal(time, values, 0);
  }
  return values;
}

// Stores the value of one layer, walking the chain to that layer and creating it when absent. The
// candidate lives in each curve's evaluation cache as a time and value pair, where GetCandidates
// reads it back.
const double* KFCurveNode::SetCandidateSpecific(KTime time, const double* values, int layerId) {
  layerId = GetEffectiveLayerId(layerId);
  time = CandidateWarpTime(mTimeWarp, time);
  mSpecificCandidateMethod = mTotalCandidateMethod = 1;
  if (layerId == mLayerId) {
    if (mCurve) {
      // Without keys the curve is only its default, so the default takes the value too.
      if (mCurve->GetKeyCount() == 0) mCurve->SetValue(float(*values));
      mCurve->SetEvaluationCache(time, float(*values));
      ++values;
    }
    for (int i = 0; i < mChildren.GetCount(); ++i)
      values = mChildren[i]->SetCandidateSpecific(time, values, layerId);
    return values;
  }
  // Layer ids rise along the chain. With layers 0, 2 and 5 and id 3 requested, the walk goes to 2,
  // stops because 5 is larger, and inserts the new layer between them.
  if (mNextLayer && mNextLayer->mLayerId <= layerId) return mNextLayer->SetCandidateSpecific(time, values, layerId);
  KFCurveNode* next = mNextLayer;
  // The old next layer may be destroyed only if there is none; otherwise it is kept and linked
  // behind the new layer below.
  KFCurveNode* layer = CreateLayer(layerId, next == nullptr);
  if (!layer) return values;
  if (next) layer->mNextLayer = next;
  NotifyOwner(KFCURVENODE_EVENT_LAYERS);
  return layer->SetCandidateSpecific(time, values, layerId);
}

// Turns a pending total into the specific candidate of one layer. It does nothing on later layers
// or unless both methods are 2, so a second call has no effect.
void KFCurveNode::DistributeCandidate(int layerId) {
  if (mLayerId != 0 || mSpecificCandidateMethod != 2 || mTotalCandidateMethod != 2) return;
  double layerValues[8] = {0};
  // The extra slot is for a quaternion base, which counts three Euler values but is computed as
  // four components.
  if (GetValueCount() + 1 > 8) return;
  ComputeLayerValue(layerValues, mCandidateTotalValue, mCandidateTotalTime, layerId);
  SetCandidateSpecific(mCandidateTotalTime, layerValues, layerId);
  // Must follow SetCandidateSpecific, which has just set both methods to 1.
  mSpecificCandidateMethod = 3;
  mTotalCandidateMethod = 2;
}

// Reads in the order SetCandidateSpecific writes: own curve, then children depth first. time ends
// up as the cached time of the last curve visited.
double* KFCurveNode::GetCandidates(double* out, KTime* time) const {
  if (mCurve) {
    *out++ = mCurve->GetCachedValue();
    if (time) *time = mCurve->GetCachedTime();
  }
  for (int i = 0; i < mChildren.GetCount(); ++i)
    out = mChildren[i]->GetCandidates(out, time);
  return out;
}

// Answers out itself, not the position past the values. Null means the layer does not exist: out
// then holds the neutral value and time is untouched.
double* KFCurveNode::GetCandidate(double* out, KTime* time, int layerId) {
  for (KFCurveNode* node = this; node;) {
    const int id = node->GetEffectiveLayerId(layerId);
    if (node->mSpecificCandidateMethod == 2) {
      if (node->mLayerId == id) {
        node->DistributeCandidate(id);
      } else if (!node->mNextLayer) {
        // The chain ends before the requested layer, so its value is computed from the pending
        // total without creating the layer.
        node->ComputeLayerValue(out, node->mCandidateTotalValue, node->mCandidateTotalTime, id);
        if (time) *time = node->mCandidateTotalTime;
        return out;
      }
    }
    if (node->mLayerId == id) {
      node->GetCandidates(out, time);
      return out;
    }
    if (!node->mNextLayer || node->mNextLayer->mLayerId > id) {
      node->GetNeutralValue(out);
      return nullptr;
    }
    node = node->mNextLayer;
  }
  return nullptr;
}

// Copies all four slots whatever the node's value count, so out needs room for four. Type 4 gives
// the raw quaternion here, Euler angles in CopyCandidateTotal.
void KFCurveNode::GetCandidateTotal(double* out, KTime* time) const {
  std::memcpy(out, mCandidateTotalValue, sizeof mCandidateTotalValue);
  if (time) *time = mCandidateTotalTime;
}

double* KFCurveNode::CopyCandidateTotal(double* out) const {
  if (mTotalCandidateMethod != 2) return out;
  const int own = mCurve ? 1 : 0;
  if (own) *out++ = mCandidateTotalValue[0];
  if (mLayerType == 4) {
    CandidateQuaternionToEuler(out, mCandidateTotalValue + own);
    return out + 3;
  }
  for (int i = 0; i < mChildren.GetCount() && own + i < 4; ++i)
    *out++ = mCandidateTotalValue[own + i];
  return out;
}

// Inverts the layer combination: takes the total and removes every layer except layerId. Type 4
// expects a quaternion in total and writes four components, not angles. An absent layerId is
// allowed; then all existing layers are removed.
void KFCurveNode::ComputeLayerValue(double* out, const double* total, KTime time, int layerId, int*) {
  layerId = GetEffectiveLayerId(layerId);
  const int count = GetValueCount() + (mLayerType == 4 && mLayerId == 0 ? 1 : 0);
  std::vector<double> layer(size_t(count + 4), 0.0);
  const KFbxRotationOrder order(mRotationOrder);
  switch (mLayerType) {
    case 0:
    case 1:
    case 3: {
      const bool product = mLayerType == 3;
      for (int i = 0; i < count; ++i)
        out[i] = total[i];
      for (KFCurveNode* node = this; node; node = node->mNextLayer) {
        // The requested layer is the unknown, so its present value must not count. Additive
        // example: total 30, base 10, layer 1 at 5 gives 15 for layer 2. Scaling divides instead:
        // total 12 over a base of 3 gives 4.
        if (node->mLayerId == layerId) continue;
        EvaluateLayer(layer.data(), time, node->mLayerId);
        for (int i = 0; i < count; ++i)
          out[i] = product ? out[i] / layer[size_t(i)] : out[i] - layer[size_t(i)];
      }
      break;
    }
    case 2: {
      KFbxDouble44 m, above, below, g;
      KFbxMatrixSetIdentity(m);
      KFbxMatrixSetIdentity(above);
      KFbxMatrixSetIdentity(below);
      KFbxMatrixSetIdentity(g);
      order.EulerToMatrix(m, total);
      for (KFCurveNode* node = this; node; node = node->mNextLayer) {
        if (node->mLayerId == layerId) continue;
        EvaluateLayer(layer.data(), time, node->mLayerId);
        KFbxDouble44 s;
        KFbxMatrixSetIdentity(s);
        order.EulerToMatrix(s, layer.data());
        if (node->mLayerId > layerId)
          KFbxMatrixMultiply3x3(above, above, s);
        else
          KFbxMatrixMultiply3x3(below, below, s);
      }
      // The total is below * wanted * above, so wanted is inverse(below) * total * inverse(above).
      // The transpose of a rotation matrix is its inverse; rotations do not commute, so the two
      // sides cannot be swapped.
      KFbxMatrixTranspose(above, above);
      KFbxMatrixTranspose(below, below);
      KFbxMatrixMultiply3x3(g, m, above);
      KFbxMatrixMultiply3x3(g, below, g);
      order.MatrixToEuler(out, g);
      break;
    }
    case 4: {
      double q[4] = {total[0], total[1], total[2], total[3]};
      double current[4] = {0, 0, 0, 1};
      // q and -q are the same rotation; the sign is chosen to agree with the layer's present
      // quaternion. A total of (0, 0, 0, -1) against (0, 0, 0, 1) has dot product -1 and is
      // negated. A missing layer compares against identity.
      if (KFCurveNode* target = FindLayer(layerId)) target->EvaluateCurves(current, time);
      if (q[0] * current[0] + q[1] * current[1] + q[2] * current[2] + q[3] * current[3] < 0.0)
        for (double& v : q)
          v = -v;
      // The layers combine as q0 q1 ... qn (the evaluation folds from the
      // last layer back); both products keep that order.
      double below[4] = {0, 0, 0, 1}, above[4] = {0, 0, 0, 1};
      for (KFCurveNode* node = this; node; node = node->mNextLayer) {
        if (node->mLayerId == layerId) continue;
        // Starting from identity leaves components without a curve neutral.
        double value[4] = {0, 0, 0, 1};
        node->EvaluateCurves(value, time);
        KFbxQuaternionMultiply(node->mLayerId > layerId ? above : below, node->mLayerId > layerId ? above : below,
                               value);
      }
      double conjugate[4];
      CandidateConjugate(conjugate, below);
      KFbxQuaternionMultiply(q, conjugate, q);
      CandidateConjugate(conjugate, above);
      KFbxQuaternionMultiply(out, q, conjugate);
      break;
    }
    default:
      for (int i = 0; i < count; ++i)
        out[i] = total[i];
      break;
  }
}

// Keys the curves of one layer. It never creates a layer: if layerId is absent nothing is keyed,
// and the answer is still true.
bool KFCurveNode::KeyFromCandidates(int* hint, int layerId, const uint8_t* mask, uint32_t interpolation,
                                    uint32_t tangentMode, int variant, bool rebuild, KTime time, double tolerance) {
  layerId = GetEffectiveLayerId(layerId);
  if (layerId == mLayerId) {
    int index = 0;
    if (mCurve && (!mask || mask[0] != 0))
      mCurve->PlaceKey(hint ? hint : &index, interpolation, tangentMode, variant, rebuild, time, tolerance);
    // Passing mask + i makes the child's byte 0 its own gate, so byte 0 here governs both this
    // node's curve and its first child. A mask of {0, 1, 0} on three leaf channels keys only the
    // second.
    for (int i = 0; i < mChildren.GetCount(); ++i)
      if (!mask || mask[i] != 0)
        mChildren[i]->KeyFromCandidates(hint, layerId, mask ? mask + i : nullptr, interpolation, tangentMode, variant,
                                        rebuild, time, tolerance);
  } else if (mNextLayer && mNextLayer->mLayerId <= layerId) {
    mNextLayer->KeyFromCandidates(hint, layerId, mask, interpolation, tangentMode, variant, rebuild, time, tolerance);
  }
  return true;
}

// Finds the total at a time, works out what the layer must hold for it, stores that as the
// specific candidate, then keys it. With setNeutral the layer's neutral value is keyed instead.
bool KFCurveNode::SetCandidate(int* hint, int layerId, const uint8_t* mask, bool setNeutral, uint32_t interpolation,
                               uint32_t tangentMode, int variant, bool rebuild, KTime time, double tolerance) {
  const int count = GetValueCount() + 4;
  std::vector<double> values(size_t(count), 0.0), layerValue(size_t(count), 0.0), current(size_t(count), 0.0);
  const bool quaternion = mLayerType == 4 && mLayerId == 0;
  const int own = mCurve ? 1 : 0;
  KTime candidateTime = KTIME_INFINITE;
  // The total to distribute: a quaternion for type 4.
  auto evaluateTotal = [&](KTime at) {
    Evaluate(values.data(), at, hint, true);
    if (quaternion) {
      double angles[3] = {values[size_t(own)], values[size_t(own + 1)], values[size_t(own + 2)]};
      CandidateEulerToQuaternion(&values[size_t(own)], angles);
    }
  };
  if (mTotalCandidateMethod == 2) {
    if (mSpecificCandidateMethod == 1)
      GetCandidates(values.data(), nullptr);
    else
      for (int i = 0; i < 4; ++i)
        values[size_t(i)] = mCandidateTotalValue[i];
    candidateTime = mCandidateTotalTime;
  } else if (time != KTIME_INFINITE) {
    evaluateTotal(time);
  }
  // The caller's time wins over the candidate's. With neither there is nothing to key, which still
  // answers true.
  if (time == KTIME_INFINITE) time = candidateTime;
  if (time == KTIME_INFINITE) return true;
  if (candidateTime == KTIME_INFINITE && mTotalCandidateMethod != 2) evaluateTotal(time);
  time = CandidateWarpTime(mLayerOwner->mTimeWarp, time);

  const int id = GetEffectiveLayerId(layerId);
  KFCurveNode* layer = FindLayer(id);
  const bool rotation = mLayerType == 2;
  const bool specific = mSpecificCandidateMethod == 2 || mSpecificCandidateMethod == 3;
  if (layer) EvaluateLayerCached(current.data(), time, id, hint);
  if (setNeutral) {
    GetNeutralValue(layerValue.data());
    // Euler angles have many equivalents; the layer's current angles serve as the reference for
    // choosing one. The temporary copy keeps the input intact while the result is written into
    // layerValue.
    if (rotation && specific && layer)
      KFbxRotationOrder(mRotationOrder)
          .ClosestEuler(layerValue.data(), std::vector<double>(layerValue).data(), current.data());
  } else {
    ComputeLayerValue(layerValue.data(), values.data(), time, id, hint);
    if (rotation && layer) {
      if (specific)
        KFbxRotationOrder(mRotationOrder)
            .ClosestEuler(layerValue.data(), std::vector<double>(layerValue).data(), current.data());
      else
        layerValue = current;
    } else if (!rotation && mSpecificCandidateMethod == 1 && layer && !quaternion) {
      // Method 1 means the candidate was set on a layer directly, so the layer's cached value is
      // keyed as it stands rather than one derived from the total.
      layerValue = current;
    }
  }
  // Must precede keying: it creates a missing layer, which KeyFromCandidates would skip, and fills
  // the caches with the candidate. It also sets both methods to 1, ending the pending total.
  SetCandidateSpecific(time, layerValue.data(), id);
  KeyFromCandidates(hint, id, mask, interpolation, tangentMode, variant, rebuild, time, tolerance);
  // A key in one layer changes the combined result, so invalidation starts at the layer owner and
  // covers the later layers.
  mLayerOwner->Invalidate(0, true);
  return true;
}

// The state may be reused, since its old sub-states are freed first; it must therefore be
// initialised before the first call. The node's curves are read, not changed.
void KFCurveNode::SaveState(KFCurveNodeState* state) {
  if (!state) return;
  for (KFCurveNodeState*& sub : state->mSubStates) {
    KFCurveNodeFreeState(sub);
    sub = nullptr;
  }
  KFCurveNodeFreeState(state->mLayerState);
  state->mLayerState = nullptr;
  state->mLayerId = mLayerId;
  state->mSpecificCandidateMethod = mSpecificCandidateMethod;
  state->mTotalCandidateMethod = mTotalCandidateMethod;
  std::memcpy(state->mCandidateTotalValue, mCandidateTotalValue, sizeof mCandidateTotalValue);
  state->mCandidateTotalTime = mCandidateTotalTime;
  if (mCurve) {
    state->mCandidateSpecificValue = mCurve->GetCachedValue();
    state->mCandidateSpecificTime = mCurve->GetCachedTime();
    state->mFCurveValue = mCurve->GetValue();
  }
  // Only the first four children are saved. A failed allocation leaves a null slot, which
  // RestoreState passes over.
  for (int i = 0; i < mChildren.GetCount() && i < 4; ++i) {
    state->mSubStates[i] = KFbxNew<KFCurveNodeState>();
    if (state->mSubStates[i]) mChildren[i]->SaveState(state->mSubStates[i]);
  }
  if (mNextLayer) {
    state->mLayerState = KFbxNew<KFCurveNodeState>();
    if (state->mLayerState) mNextLayer->SaveState(state->mLayerState);
  }
}

// Puts candidates, defaults and caches back; keys are not part of the state. Only the outermost
// call on a base node removes layers, as the recursion passes first as false. Layers removed since
// the save are not recreated.
void KFCurveNode::RestoreState(const KFCurveNodeState* state, bool first) {
  if (!state) return;
  if (first && mLayerId == 0) {
    // Layers made after the state was saved go.
    KFCurveNode* node = this;
    const KFCurveNodeState* saved = state->mLayerState;
    while (node->mNextLayer) {
      KFCurveNode* layer = node->mNextLayer;
      // Both chains are walked in rising id order. With 1 and 3 saved and 1, 2 and 3 present, 1
      // matches, 2 is destroyed because the saved side already stands at 3, and 3 matches.
      while (saved && saved->mLayerId < layer->mLayerId)
        saved = saved->mLayerState;
      if (saved && saved->mLayerId == layer->mLayerId) {
        node = layer;
        saved = saved->mLayerState;
        continue;
      }
      node->mNextLayer = layer->mNextLayer;
      // A node owns its next layer, so the link is cut before Destroy; otherwise the rest of the
      // chain would go with it.
      layer->mNextLayer = nullptr;
      Destroy(layer);
      NotifyOwner(KFCURVENODE_EVENT_LAYERS);
    }
  }
  mSpecificCandidateMethod = state->mSpecificCandidateMethod;
  mTotalCandidateMethod = state->mTotalCandidateMethod;
  std::memcpy(mCandidateTotalValue, state->mCandidateTotalValue, sizeof mCandidateTotalValue);
  mCandidateTotalTime = state->mCandidateTotalTime;
  if (mCurve) {
    mCurve->SetValue(float(state->mFCurveValue));
    mCurve->SetEvaluationCache(state->mCandidateSpecificTime, float(state->mCandidateSpecificValue));
  }
  for (int i = 0; i < mChildren.GetCount() && i < 4; ++i)
    if (state->mSubStates[i]) mChildren[i]->RestoreState(state->mSubStates[i], false);
  if (mNextLayer && state->mLayerState) mNextLayer->RestoreState(state->mLayerState, false);
}

// Frees the whole tree including state itself, so state must come from KFbxNew. Null is accepted,
// which lets callers pass empty slots; the caller's pointer is not cleared.
void KFCurveNodeFreeState(KFCurveNodeState* state) {
  if (!state) return;
  for (KFCurveNodeState* sub : state->mSubStates)
    KFCurveNodeFreeState(sub);
  KFCurveNodeFreeState(state->mLayerState);
  KFbxDelete(state);
}
