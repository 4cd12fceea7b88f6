// KFCurveNode: the layer chain, layer types and time warps.

#include "interchange/animation/KFCurveNode.h"

#include <cstring>

// Replaces everything after this node, not just one layer: whatever followed is unlinked, and
// destroyed only when destroyOld is set. Null comes back when node is already the next layer, so
// null can also mean that nothing had to change.
KFCurveNode* KFCurveNode::SetLayer(KFCurveNode* node, bool destroyOld) {
  if (node == mNextLayer) return nullptr;
  if (destroyOld && mNextLayer) Destroy(mNextLayer);
  mNextLayer = node;
  NotifyOwner(KFCURVENODE_EVENT_LAYERS);
  return node;
}

// Relies on layer ids increasing along the chain, which lets the search stop at the first larger
// id. Code that links layers by hand must keep that order or existing layers will not be found.
KFCurveNode* KFCurveNode::FindLayer(int layerId) const {
  for (const KFCurveNode* node = this; node; node = node->mNextLayer) {
    if (node->mLayerId == layerId) return const_cast<KFCurveNode*>(node);
    if (node->mLayerId > layerId) return nullptr;
  }
  return nullptr;
}

// Gives the last node whose successor does not have a smaller id. With ids 0, 2, 5, both 3 and 5
// yield node 2, so the result precedes an existing layer of that id as well as a gap.
KFCurveNode* KFCurveNode::FindLayerInsertPoint(int layerId) const {
  if (layerId == 0) return nullptr;
  const KFCurveNode* node = this;
  while (node->mNextLayer && node->mNextLayer->mLayerId < layerId)
    node = node->mNextLayer;
  return const_cast<KFCurveNode*>(node);
}

KFCurveNode* KFCurveNode::FindOrCreateLayer(int layerId, bool create) {
  layerId = GetEffectiveLayerId(layerId);
  KFCurveNode* layer = FindLayer(layerId);
  if (!layer && create) {
    EnsureLayer(layerId);
    // EnsureLayer reports no result and creates nothing while layers are disabled, so a second
    // lookup is needed and may still give null.
    layer = FindLayer(layerId);
  }
  return layer;
}

// The caller provides the room in out: type 4 writes four values whatever the channel count, other
// types one per child, or one for a lone curve. A type outside 0 to 4 returns 0 and leaves out
// untouched.
int KFCurveNode::GetNeutralValue(double* out) const {
  if (mLayerType == 4) {
    out[0] = out[1] = out[2] = 0.0;
    out[3] = 1.0;
    return 4;
  }
  if (mLayerType < 0 || mLayerType > 4) return 0;
  const int count = mChildren.GetCount() > 0 ? mChildren.GetCount() : (mCurve ? 1 : 0);
  for (int i = 0; i < count; ++i)
    out[i] = mLayerType == 3 ? 1.0 : 0.0;
  return count;
}

void KFCurveNode::ApplyNeutralDefaults(const KFCurveNode& source) {
  double neutral[64] = {0};
  if (source.mChildren.GetCount() <= 64) source.GetNeutralValue(neutral);
  if (mCurve) {
    mCurve->SetValue(float(neutral[0]));
    if (source.mCurve) mCurve->SetColor(source.mCurve->GetColor());
  }
  for (int i = 0; i < mChildren.GetCount() && i < 64; ++i) {
    KFCurve* curve = mChildren[i]->mCurve;
    KFCurveNode* from = source.GetChildAt(i);
    if (!curve) continue;
    curve->SetValue(float(neutral[i]));
    if (from && from->mCurve) curve->SetColor(from->mCurve->GetColor());
  }
}

// The new layer becomes the direct successor and does not keep the old one. With destroyOld false
// the caller must save the old successor first and link it behind the result, or the rest of the
// chain is lost. Both null returns happen before the chain is touched.
KFCurveNode* KFCurveNode::CreateLayer(int layerId, bool destroyOld) {
  if (!IsLayersEnabled()) return nullptr;
  KFCurveNode* layer = Clone(false, false, true, layerId);
  if (!layer) return nullptr;
  layer->mLayerOwner = mLayerOwner;
  layer->mFlags = (layer->mFlags & ~kLayersEnabled) | (mFlags & kLayersEnabled);
  // Guards against a clone that is already linked as the successor, which the next line would
  // otherwise destroy.
  if (layer != mNextLayer) {
    if (destroyOld && mNextLayer) Destroy(mNextLayer);
    mNextLayer = layer;
    NotifyOwner(KFCURVENODE_EVENT_LAYERS);
  }
  layer->ApplyNeutralDefaults(*this);
  return layer;
}

// Keeps ids ascending while inserting. For ids 0, 2, 5 and a request for 3, the walk stops at 2,
// and the new layer goes between 2 and 5. An id already present falls through both branches
// unchanged.
void KFCurveNode::EnsureLayer(int layerId) {
  if (!IsLayersEnabled() || layerId == mLayerId) return;
  if (!mNextLayer) {
    if (layerId != 0) {
      CreateLayer(layerId, true);
      NotifyOwner(KFCURVENODE_EVENT_LAYERS);
    }
    return;
  }
  KFCurveNode* at = this;
  while (at->mNextLayer && at->mNextLayer->mLayerId < layerId)
    at = at->mNextLayer;
  KFCurveNode* next = at->mNextLayer;
  if (!next) {
    at->CreateLayer(layerId, true);
    NotifyOwner(KFCURVENODE_EVENT_LAYERS);
  } else if (next->mLayerId > layerId) {
    if (KFCurveNode* layer = at->CreateLayer(layerId, false)) layer->mNextLayer = next;
    NotifyOwner(KFCURVENODE_EVENT_LAYERS);
  }
}

// Null is returned both when the layer is not found and when it was destroyed; only an undestroyed
// layer comes back, detached and with this node as its layer owner.
KFCurveNode* KFCurveNode::RemoveLayer(int layerId, bool destroy) {
  if (layerId == 0) return nullptr;
  for (KFCurveNode* before = this; before->mNextLayer; before = before->mNextLayer) {
    KFCurveNode* layer = before->mNextLayer;
    if (layer->mLayerId > layerId) break;
    if (layer->mLayerId != layerId) continue;
    before->mNextLayer = layer->mNextLayer;
    // Cuts the removed layer off from the later ones, which now belong to the chain through its
    // predecessor.
    layer->mNextLayer = nullptr;
    NotifyOwner(KFCURVENODE_EVENT_LAYERS);
    if (destroy) {
      Destroy(layer);
      return nullptr;
    }
    layer->mLayerOwner = this;
    return layer;
  }
  return nullptr;
}

// Adjusts channels for two changes only: three children going to type 4 gain a W child, and four
// children going from type 4 to type 2 lose the last. Any other mismatch changes just the type.
// Later layers keep theirs.
void KFCurveNode::SetLayerType(int type, KFCurveNode* owner) {
  if (type == mLayerType) return;
  const int count = mChildren.GetCount();
  const int expected = type == 2 ? 3 : type == 4 ? 4 : count;
  if (expected != count) {
    if (count == 3 && type == 4) {
      KFCurveNode* w = Create("W", KFCurveValueTypeRegistry::Find("Number"), 0, mLayerId);
      if (w) {
        AddChild(w);
        w->SetKFCurve(KFCurve::New());
        if (owner) w->mLayerOwner = owner;
      }
    } else if (count == 4 && mLayerType == 4 && type == 2) {
      DeleteChildAt(3);
    }
  }
  mLayerType = type;
}

void KFCurveNode::SetRotationOrder(int order) {
  for (KFCurveNode* node = this; node; node = node->mNextLayer)
    node->mRotationOrder = order;
}

void KFCurveNode::SetQuaternionInterpolation(int mode) {
  for (KFCurveNode* node = this; node; node = node->mNextLayer)
    node->mQuaternionInterpolation = int16_t(mode);
  Invalidate(0, true);
  NotifyOwner(KFCURVENODE_EVENT_LAYERS);
}

bool KFCurveNode::Invalidate(int layerId, bool includeLaterLayers) {
  layerId = GetEffectiveLayerId(layerId);
  if (layerId == mLayerId) {
    if (mCurve) mCurve->ResetEvaluationCache();
    mCandidateTotalTime = KTIME_INFINITE;
    mSpecificCandidateMethod = mTotalCandidateMethod = 1;
    for (int i = 0; i < mChildren.GetCount(); ++i)
      mChildren[i]->Invalidate(layerId, includeLaterLayers);
    // Later layers are collected first and handled from last to first; passing false stops each
    // from walking the remaining chain again.
    if (includeLaterLayers) {
      KPtrArray<KFCurveNode*> later;
      for (KFCurveNode* layer = mNextLayer; layer; layer = layer->mNextLayer)
        later.Add(layer);
      for (int i = later.GetCount() - 1; i >= 0; --i)
        later[i]->Invalidate(later[i]->mLayerId, false);
    }
  } else if (mNextLayer && mNextLayer->mLayerId <= layerId) {
    mNextLayer->Invalidate(layerId, includeLaterLayers);
  }
  return true;
}

// Copies this node and its children, but not the node's own later layers. A source without a curve
// leaves the present curve in place, and children pair by index, with surplus ones on either side
// left alone.
void KFCurveNode::CopyFrom(KFCurveNode& source, bool stealCurves) {
  if (&source == this) return;
  mCandidateTotalTime = source.mCandidateTotalTime;
  mSpecificCandidateMethod = source.mSpecificCandidateMethod;
  mTotalCandidateMethod = source.mTotalCandidateMethod;
  std::memcpy(mCandidateTotalValue, source.mCandidateTotalValue, sizeof mCandidateTotalValue);
  if (source.mCurve) {
    if (stealCurves) {
      KFCurve* curve = source.mCurve;
      source.mCurve = nullptr;
      SetKFCurve(curve, true);
      source.NotifyChange(KFCURVENODE_EVENT_CURVE);
    } else if (mCurve) {
      mCurve->CopyFrom(*source.mCurve, true);
    } else if (KFCurve* copy = source.mCurve->Duplicate()) {
      SetKFCurve(copy);
    }
  }
  // Must precede the child loop: changing from three channels to type 4 adds the W child, which
  // the loop then fills from the source's fourth.
  SetLayerType(source.mLayerType, nullptr);
  for (int i = 0; i < mChildren.GetCount() && i < source.mChildren.GetCount(); ++i) {
    mChildren[i]->CopyFrom(*source.mChildren[i], stealCurves);
    mChildren[i]->CopyLayersFrom(*source.mChildren[i], stealCurves);
  }
}

// Walks both ascending chains in step until the ids agree. With 0, 1, 4 here and 0, 2 in source,
// layer 1 is destroyed, 2 is inserted before 4, the next pass copies into 2, and the tail step
// destroys 4. New layers are filled only on that following pass, so from does not advance on
// creation.
void KFCurveNode::CopyLayersFrom(KFCurveNode& source, bool stealCurves) {
  KFCurveNode* current = this;
  KFCurveNode* from = source.mNextLayer;
  while (from) {
    KFCurveNode* counterpart = current->mNextLayer;
    if (!counterpart) {
      if (!current->CreateLayer(from->mLayerId, true)) return;
      current->NotifyOwner(KFCURVENODE_EVENT_LAYERS);
    } else if (from->mLayerId < counterpart->mLayerId) {
      KFCurveNode* layer = current->CreateLayer(from->mLayerId, false);
      if (!layer) return;
      layer->mNextLayer = counterpart;
      layer->NotifyOwner(KFCURVENODE_EVENT_LAYERS);
      current->NotifyOwner(KFCURVENODE_EVENT_LAYERS);
    } else if (from->mLayerId > counterpart->mLayerId) {
      current->mNextLayer = counterpart->mNextLayer;
      counterpart->mNextLayer = nullptr;
      Destroy(counterpart);
      current->NotifyOwner(KFCURVENODE_EVENT_LAYERS);
    } else {
      counterpart->CopyFrom(*from, stealCurves);
      current = counterpart;
      from = from->mNextLayer;
    }
  }
  if (current->mNextLayer) {
    Destroy(current->mNextLayer);
    current->mNextLayer = nullptr;
    current->NotifyOwner(KFCURVENODE_EVENT_LAYERS);
  }
}

void KFCurveNode::CopyWithLayers(KFCurveNode& source, bool stealCurves) {
  CopyFrom(source, stealCurves);
  CopyLayersFrom(source, stealCurves);
}

KFCurveNode* KFCurveNode::CopyIntoLayer(int layerId, KFCurveNode& source) {
  EnsureLayer(layerId);
  KFCurveNode* layer = FindLayerEnabled(layerId);
  if (layer) layer->CopyFrom(source, false);
  return layer;
}

KFCurveNode* KFCurveNode::SetTimeWarp(KFCurveNode* warp) {
  // Without this return, releasing the same warp before adding a reference could drop its last
  // one.
  if (warp == mTimeWarp) return mTimeWarp;
  if (mTimeWarp) mTimeWarp->Release();
  mTimeWarp = warp;
  if (warp) warp->AddReference();
  NotifyChange(KFCURVENODE_EVENT_TIMEWARP);
  return warp;
}
