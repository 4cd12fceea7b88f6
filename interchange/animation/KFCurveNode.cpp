/*
 * Builds and maintains trees of animation nodes that can hold curves and are also linked by
 * template, connection, layer and time warp. Names and types live in a counted record that a node
 * shares with its template, so both see the same one. Unless the children are shared, a node is
 * their parent and deletes them when it is cleared. Changes pass through NotifyChange, which
 * collects them in the callback record and delivers them at once or when callbacks are enabled
 * again. The factories that allocate a name record return null when that allocation fails.
 */
#include "interchange/animation/KFCurveNode.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <cstring>

namespace {

bool CurveNodeIsType(const KFCurveValueType* type, const char* name) {
  // Without the check on type, a node that has no type would match any lookup that yields null.
  return type && type == KFCurveValueTypeRegistry::Find(name);
}

// The short names T, R and S also accept a node by its data type, whatever the node is called.
bool CurveNodeNameMatches(const KFCurveNode& node, const char* name) {
  if (std::strcmp(node.GetName(), name) == 0) return true;
  const KFCurveValueType* type = node.GetDataType();
  return (std::strcmp(name, "T") == 0 && CurveNodeIsType(type, "Lcl Translation")) ||
         (std::strcmp(name, "R") == 0 && CurveNodeIsType(type, "Lcl Rotation")) ||
         (std::strcmp(name, "S") == 0 && CurveNodeIsType(type, "Lcl Scaling"));
}

}  // namespace

// ---------------------------------------------------------------- lifetime

KFCurveNode::KFCurveNode(const char* name, const char* typeName, const KFCurveValueType* dataType, int layerType,
                         int layerId)
    : mNameRecord(KFbxNew<KFCurveNodeNameRecord>()), mLayerOwner(this) {
  // A constructor cannot report the failed allocation; it leaves mNameRecord null, and the
  // creating functions test for that and delete the node.
  if (mNameRecord) {
    mNameRecord->name = KString(name ? name : "");
    mNameRecord->typeName = KString(typeName ? typeName : "");
    mNameRecord->dataType = dataType;
  }
  SetLayerType(layerType);
  mLayerId = layerId;
}

// Takes a further reference on the template's name record instead of copying it. Children, curve,
// layer id and edit lock count are not taken over. The template must not be null, which
// CreateFromTemplate checks.
KFCurveNode::KFCurveNode(KFCurveNode* templateNode) : mLayerOwner(this), mTemplate(templateNode) {
  mNameRecord = templateNode->mNameRecord;
  ++mNameRecord->references;
  SetLayerType(templateNode->mLayerType);
  mRotationOrder = templateNode->mRotationOrder;
  mQuaternionInterpolation = templateNode->mQuaternionInterpolation;
  mCandidateTotalTime = templateNode->mCandidateTotalTime;
  mSpecificCandidateMethod = templateNode->mSpecificCandidateMethod;
  mTotalCandidateMethod = templateNode->mTotalCandidateMethod;
  std::memcpy(mCandidateTotalValue, templateNode->mCandidateTotalValue, sizeof mCandidateTotalValue);
}

KFCurveNode::~KFCurveNode() {
  // Sent first, while the children and the curve still exist for the callbacks to look at. The
  // callback record goes next, so the teardown below raises no further events on this node.
  NotifyChange(KFCURVENODE_EVENT_DESTROY);
  if (mCallbackRecord) KFbxDelete(mCallbackRecord);
  mCallbackRecord = nullptr;
  ClearOwnState();
  if (mParent) {
    int index = mParent->mChildren.Find(this);
    if (index >= 0) mParent->mChildren.RemoveAt(index);
  }
  ReleaseNameRecord();
  mChildren.Clear();
}

KFCurveNode* KFCurveNode::Create(const char* name, const KFCurveValueType* dataType, int layerType, int layerId) {
  // A time warp node gets an empty type name; for other nodes the type name repeats the name.
  const bool timeWarp = CurveNodeIsType(dataType, "TimeWarp");
  KFCurveNode* node = KFbxNew<KFCurveNode>(name, timeWarp ? "" : name, dataType, layerType, layerId);
  if (node && !node->mNameRecord) {
    KFbxDelete(node);
    return nullptr;
  }
  return node;
}

KFCurveNode* KFCurveNode::CreateByTypeName(const char* name, const char* typeName, const char* dataTypeName,
                                           int layerType, int layerId) {
  const KFCurveValueType* type = dataTypeName ? KFCurveValueTypeRegistry::Find(dataTypeName) : nullptr;
  KFCurveNode* node = KFbxNew<KFCurveNode>(name, typeName, type, layerType, layerId);
  if (node && !node->mNameRecord) {
    KFbxDelete(node);
    return nullptr;
  }
  return node;
}

KFCurveNode* KFCurveNode::CreateWithComponents(const KFCurveValueType* dataType, const char* name) {
  // Layer type 2 is used for the rotation types, 3 for the scaling types and 1 for everything
  // else, including no type.
  int layerType = 1;
  for (const char* rotation : {"Rotation", "Lcl Rotation", "Matrix Rotation"})
    if (CurveNodeIsType(dataType, rotation)) layerType = 2;
  for (const char* scaling : {"Scaling", "Lcl Scaling", "Matrix Scaling", "Scaling UV"})
    if (CurveNodeIsType(dataType, scaling)) layerType = 3;
  KFCurveNode* node = Create(name, dataType, layerType, 0);
  if (!node) return nullptr;
  const int components = dataType ? dataType->GetComponentCount() : 0;
  // A type with one component gets no children, the node itself standing for the value. Three
  // components give X, Y and Z, and any further child is named with a single space.
  if (components > 1) {
    static const char* const kNames[3] = {"X", "Y", "Z"};
    for (int c = 0; c < components; ++c) {
      KFCurveNode* child = Create(c < 3 ? kNames[c] : " ", nullptr, 0, 0);
      if (!child) {
        Destroy(node);
        return nullptr;
      }
      node->AddChild(child);
    }
  }
  return node;
}

KFCurveNode* KFCurveNode::CreateFromTemplate(KFCurveNode* templateNode) {
  return templateNode ? KFbxNew<KFCurveNode>(templateNode) : nullptr;
}

void KFCurveNode::Destroy(KFCurveNode* node) {
  if (node) KFbxDelete(node);
}

int KFCurveNode::Release() {
  // The count is kept in a local because the object may be gone by the time it is returned.
  const int left = --mReferenceCount;
  if (left <= 0) Destroy(this);
  return left;
}

void KFCurveNode::ReleaseNameRecord() {
  if (mNameRecord && --mNameRecord->references <= 0) KFbxDelete(mNameRecord);
  mNameRecord = nullptr;
}

void KFCurveNode::ClearOwnState() {
  // Runs from the last child down so that a removal does not shift the indices still to be
  // visited. Shared children are only unlinked, the others destroyed.
  for (int i = mChildren.GetCount() - 1; i >= 0; --i) {
    if (IsSharedChildren())
      KFCurveNode::RemoveChildAt(i);
    else
      KFCurveNode::DeleteChildAt(i);
  }
  mChildren.Clear();
  if (mCurve) KFCurveDestroy(mCurve);
  mCurve = nullptr;
  if (mNextLayer) {
    KFCurveNode* next = mNextLayer;
    mNextLayer = nullptr;
    if (--next->mReferenceCount <= 0)
      Destroy(next);
    else
      mNextLayer = next;
  }
  mLayerOwner = this;
  if (mTimeWarp) {
    KFCurveNode* warp = mTimeWarp;
    mTimeWarp = nullptr;
    if (--warp->mReferenceCount <= 0)
      Destroy(warp);
    else
      mTimeWarp = warp;
  }
}

void KFCurveNode::Clear() { ClearOwnState(); }

// ---------------------------------------------------------------- children

int KFCurveNode::AddChild(KFCurveNode* child) {
  if (!child) return -1;
  // A shared child keeps the parent it has, since it can stand in several lists while having only
  // one parent link.
  if (!IsSharedChildren()) child->SetParent(this);
  return mChildren.Add(child);
}

void KFCurveNode::RemoveChildAt(int index) {
  if (index < 0 || index >= mChildren.GetCount()) return;
  if (!IsSharedChildren()) mChildren[index]->SetParent(nullptr);
  mChildren.RemoveAt(index);
}

void KFCurveNode::DeleteChildAt(int index) {
  if (index < 0 || index >= mChildren.GetCount()) return;
  KFCurveNode* child = mChildren[index];
  // Unlinking first clears the child's parent, so its destructor does not search this list again.
  RemoveChildAt(index);
  Destroy(child);
}

void KFCurveNode::DeleteChild(KFCurveNode* child) {
  if (!child) return;
  if (!IsSharedChildren()) child->SetParent(nullptr);
  mChildren.RemoveItem(child);
  Destroy(child);
}

KFCurveNode* KFCurveNode::GetChildAt(int index) const {
  // An index out of range gives null, which lets FindOrCreateChild pass on the -1 of a failed name
  // search.
  return index >= 0 && index < mChildren.GetCount() ? mChildren[index] : nullptr;
}

bool KFCurveNode::IsChild(const KFCurveNode* node, bool recursive) const {
  for (int i = 0; i < mChildren.GetCount(); ++i)
    if (mChildren[i] == node || (recursive && mChildren[i]->IsChild(node, true))) return true;
  return false;
}

KFCurveNode* KFCurveNode::FindChildByType(const KFCurveValueType* dataType) const {
  for (int i = 0; i < mChildren.GetCount(); ++i)
    if (mChildren[i]->GetDataType() == dataType) return mChildren[i];
  return nullptr;
}

int KFCurveNode::FindChildIndex(const KFCurveNode* node) const {
  for (int i = 0; i < mChildren.GetCount(); ++i)
    if (mChildren[i] == node) return i;
  return -1;
}

int KFCurveNode::FindChildIndexByName(const char* name) const {
  for (int i = 0; name && i < mChildren.GetCount(); ++i)
    if (std::strcmp(mChildren[i]->GetName(), name) == 0) return i;
  return -1;
}

int KFCurveNode::AddChildSorted(KFCurveNode* child) {
  if (!child) return -1;
  // Inserts before the first child whose name is not smaller, so the list must already be in
  // order. An equal name goes ahead of those present: adding C to A, C gives it index 1.
  for (int i = 0; i < mChildren.GetCount(); ++i)
    if (!(std::strcmp(mChildren[i]->GetName(), child->GetName()) < 0)) return mChildren.InsertAt(i, child);
  return mChildren.Add(child);
}

// ---------------------------------------------------------------- names and links

const char* KFCurveNode::GetDataTypeName() const { return GetDataType() ? GetDataType()->GetName() : ""; }

void KFCurveNode::SetTemplate(KFCurveNode* templateNode) {
  if (!templateNode) return;
  // The template holds its own reference to its record, so the record survives the release even if
  // this node was already sharing it.
  if (templateNode != mTemplate) {
    // The record held before goes, whether the node's own or an earlier
    // template's (keeping the latter would leak its reference).
    ReleaseNameRecord();
    mTemplate = templateNode;
    mNameRecord = templateNode->mNameRecord;
    ++mNameRecord->references;
  }
  // Runs even when the template is unchanged, so children added since the last call are bound as
  // well. Children are paired by index, and those beyond the shorter list are left alone.
  for (int i = 0; i < mChildren.GetCount() && i < templateNode->mChildren.GetCount(); ++i)
    mChildren[i]->SetTemplate(templateNode->mChildren[i]);
}

void KFCurveNode::SetConnected(KFCurveNode* node, bool recursive) {
  // Connecting a node to itself means no connection. A null node clears only this link, even with
  // recursive set.
  mConnected = node == this ? nullptr : node;
  if (!recursive || !node) return;
  for (int i = 0; i < mChildren.GetCount() && i < node->mChildren.GetCount(); ++i)
    mChildren[i]->SetConnected(node->mChildren[i], true);
}

// Follows the connections to the last node and returns this node if it has none. The step limit is
// for cycles that do not contain the start: in A to B to C to B the walk never gets back to A, and
// only the guard of 1048576 steps ends it.
KFCurveNode* KFCurveNode::GetConnectedRoot() {
  KFCurveNode* node = this;
  // A cycle of connections ends where it started.
  for (int guard = 0; node->mConnected && guard < 1 << 20; ++guard) {
    node = node->mConnected;
    if (node == this) break;
  }
  return node;
}

// ---------------------------------------------------------------- lookups

KFCurveNode* KFCurveNode::FindRecursive(const char* name) const {
  if (!name) return nullptr;
  // Depth first: a child's whole subtree is searched before its next sibling, and the starting
  // node itself is never tested.
  for (int i = 0; i < mChildren.GetCount(); ++i) {
    KFCurveNode* child = mChildren[i];
    if (CurveNodeNameMatches(*child, name)) return child;
    if (KFCurveNode* found = child->FindRecursive(name)) return found;
  }
  return nullptr;
}

KFCurveNode* KFCurveNode::FindRecursiveByType(const KFCurveValueType* dataType) const {
  for (int i = 0; i < mChildren.GetCount(); ++i) {
    KFCurveNode* child = mChildren[i];
    if (child->GetDataType() == dataType) return child;
    if (KFCurveNode* found = child->FindRecursiveByType(dataType)) return found;
  }
  return nullptr;
}

// Only curves that are found are written, so the caller has to preset the arrays to recognise the
// missing ones. A null array also makes the result false, but the remaining targets are still
// filled.
bool KFCurveNode::GetTransformCurves(KFCurve* t[3], KFCurve* r[3], KFCurve* s[3]) const {
  struct Target {
    const char* name;
    const char* type;
    KFCurve** out;
  } targets[3] = {{"T", "Lcl Translation", t}, {"R", "Lcl Rotation", r}, {"S", "Lcl Scaling", s}};
  bool complete = true;
  for (const Target& target : targets) {
    KFCurveNode* node = FindRecursive(target.name);
    if (!node) node = FindRecursiveByType(KFCurveValueTypeRegistry::Find(target.type));
    if (!node) {
      complete = false;
      continue;
    }
    const char* const axes[3] = {"X", "Y", "Z"};
    for (int a = 0; a < 3; ++a) {
      KFCurveNode* axis = node->FindRecursive(axes[a]);
      KFCurve* curve = axis ? axis->GetKFCurve() : nullptr;
      if (curve && target.out)
        target.out[a] = curve;
      else
        complete = false;
    }
  }
  return complete;
}

KFCurveNode* KFCurveNode::FindOrCreateChild(const char* name, bool giveCurve) {
  // Looks at direct children only. A child that already has a curve keeps it, so repeated calls
  // with the same name return the same node and curve.
  KFCurveNode* child = GetChildAt(FindChildIndexByName(name));
  if (!child) {
    child = KFbxNew<KFCurveNode>(name, name, nullptr, 0, 0);
    if (!child) return nullptr;
    AddChild(child);
  }
  if (giveCurve && !child->GetKFCurve()) child->SetKFCurve(KFCurve::New());
  return child;
}

// ---------------------------------------------------------------- flags

void KFCurveNode::SetLayersEnabled(bool on) {
  SetBit(kLayersEnabled, on);
  for (int i = 0; i < mChildren.GetCount(); ++i)
    mChildren[i]->SetLayersEnabled(on);
}

// An index of -1 addresses this node, and recursive then includes its children. Any other index
// addresses that child alone and leaves this node's own bit as it was. With withLayers the same
// index is applied in each following layer. The event is raised on this node in either case.
void KFCurveNode::SetFlag02(bool on, bool recursive, bool withLayers, int childIndex) {
  if (withLayers && mNextLayer) mNextLayer->SetFlag02(on, recursive, true, childIndex);
  if (childIndex == -1) {
    SetBit(kFlag02, on);
    if (recursive)
      for (int i = 0; i < mChildren.GetCount(); ++i)
        mChildren[i]->SetFlag02(on, recursive, withLayers, -1);
  } else if (KFCurveNode* child = GetChildAt(childIndex)) {
    child->SetFlag02(on, recursive, withLayers, -1);
  }
  NotifyChange(KFCURVENODE_EVENT_FLAG02);
}

// ---------------------------------------------------------------- curves

KFCurve* KFCurveNode::SetKFCurve(KFCurve* curve, bool deleteOld) {
  // Setting the curve already held does nothing and raises no event. Otherwise the old curve is
  // returned and becomes the caller's to destroy, unless deleteOld is set, which destroys it here
  // and returns null.
  if (curve == mCurve) return nullptr;
  KFCurve* old = mCurve;
  mCurve = curve;
  if (deleteOld && old) {
    KFCurveDestroy(old);
    old = nullptr;
  }
  NotifyChange(KFCURVENODE_EVENT_CURVE);
  return old;
}

void KFCurveNode::ReplaceKFCurve(KFCurve* curve) { SetKFCurve(curve, true); }

void KFCurveNode::CreateMissingCurves() {
  // Curves are created on leaves only; a node with children just passes the call down.
  // HasCurvesEverywhere uses the same rule, so a parent without a curve does not make it false.
  if (mChildren.GetCount() > 0) {
    for (int i = 0; i < mChildren.GetCount(); ++i)
      mChildren[i]->CreateMissingCurves();
  } else if (!mCurve) {
    SetKFCurve(KFCurve::New());
  }
}

bool KFCurveNode::HasCurvesEverywhere() const {
  if (mChildren.GetCount() == 0) return mCurve != nullptr;
  for (int i = 0; i < mChildren.GetCount(); ++i)
    if (!mChildren[i]->HasCurvesEverywhere()) return false;
  return true;
}

void KFCurveNode::AddEditLock(int delta) {
  // Covers the following layers and their children too. A negative delta undoes an earlier lock,
  // provided the tree and its layers have not changed in between.
  for (KFCurveNode* layer = this; layer; layer = layer->mNextLayer) {
    layer->mEditLockCount += delta;
    for (int i = 0; i < layer->mChildren.GetCount(); ++i)
      layer->mChildren[i]->AddEditLock(delta);
  }
}

// ---------------------------------------------------------------- callbacks

void KFCurveNode::AddCallback(KFCurveNodeCallback callback, void* userData) {
  if (!mCallbackRecord) {
    mCallbackRecord = KFbxNew<KFCurveNodeCallbackRecord>();
    if (!mCallbackRecord) return;
  }
  // The two arrays run in parallel: entry i of one belongs to entry i of the other, so additions
  // and removals must touch both.
  mCallbackRecord->callbacks.Add(callback);
  mCallbackRecord->userData.Add(userData);
}

void KFCurveNode::RemoveCallback(KFCurveNodeCallback callback, void* userData) {
  if (!mCallbackRecord) return;
  KFCurveNodeCallbackRecord& record = *mCallbackRecord;
  // Removes one registration per call, the latest that matches both the function and its user
  // data.
  for (int i = record.callbacks.GetCount() - 1; i >= 0; --i) {
    if (record.callbacks[i] == callback && record.userData[i] == userData) {
      record.callbacks.RemoveAt(i);
      record.userData.RemoveAt(i);
      return;
    }
  }
  if (record.callbacks.GetCount() == 0) {
    KFbxDelete(mCallbackRecord);
    mCallbackRecord = nullptr;
  }
}

void KFCurveNode::CallCallbacks(bool lastFirst) {
  KFCurveNodeCallbackRecord& record = *mCallbackRecord;
  // The count is fixed before the first call, so callbacks added meanwhile wait for the next
  // event. The index is tested again each time because a callback may shorten the list. With 3
  // entries and lastFirst the order is 2, 1, 0.
  const int count = record.callbacks.GetCount();
  for (int n = 0; n < count; ++n) {
    const int i = lastFirst ? count - 1 - n : n;
    if (i < record.callbacks.GetCount()) record.callbacks[i](this, &record, record.userData[i]);
  }
  ResetChangeRecord();
}

bool KFCurveNode::SetCallbacksEnabled(bool on) {
  if (!mCallbackRecord || bool(mCallbackRecord->enabled) == on) return true;
  // Collected changes are delivered in order of registration before the flag is set, so a change
  // made inside a callback is only recorded and does not start a nested round of calls.
  if (on && mCallbackRecord->pendingCount > 0) CallCallbacks(false);
  mCallbackRecord->enabled = on ? 1 : 0;
  return true;
}

void KFCurveNode::NotifyChange(int event) {
  if (!mCallbackRecord) return;
  // While callbacks are disabled the events are merged: a curve change and a flag change leave
  // both bits set and a count of 2, and are delivered as one call per callback. Without a callback
  // record even mChangeCount stays as it is.
  mCallbackRecord->pendingFlags |= event;
  ++mCallbackRecord->pendingCount;
  ++mChangeCount;
  if (mCallbackRecord->enabled) CallCallbacks(true);
}

void KFCurveNode::ResetChangeRecord() {
  if (!mCallbackRecord) return;
  mCallbackRecord->pendingFlags = 0;
  mCallbackRecord->pendingCount = 0;
  mCallbackRecord->third = 0;
}

// ---------------------------------------------------------------- copies

KFCurveNode* KFCurveNode::Clone(bool templateForm, bool copyCurves, bool newCurves, int layerId) {
  KFCurveNode* clone = nullptr;
  if (templateForm) {
    clone = CreateFromTemplate(this);
  } else {
    // Resolved before the recursion, so in this form the children are cloned with this node's
    // layer id, not their own.
    if (layerId == -1) layerId = mLayerId;
    clone = KFbxNew<KFCurveNode>(GetName(), GetTypeName(), GetDataType(), mLayerType, layerId);
    if (clone && !clone->mNameRecord) {
      KFbxDelete(clone);
      clone = nullptr;
    }
    if (clone) {
      clone->mEditLockCount = mEditLockCount;
      clone->mQuaternionInterpolation = mQuaternionInterpolation;
      clone->SetRotationOrder(mRotationOrder);
      if (IsFlag02()) clone->SetBit(kFlag02, true);
      // For layer id 0 the clone remains its own layer owner, as the constructor set it.
      if (layerId != 0) clone->mLayerOwner = mLayerOwner;
    }
  }
  if (!clone) return nullptr;
  // copyCurves duplicates the keys, while newCurves alone gives an empty curve where the source
  // has one. If no curve can be allocated, the clone is still returned without it.
  if (mCurve && (copyCurves || newCurves)) {
    KFCurve* curve = KFCurve::New();
    if (curve && copyCurves) curve->CopyFrom(*mCurve, true);
    if (curve) clone->SetKFCurve(curve);
  }
  for (int i = 0; i < mChildren.GetCount(); ++i) {
    KFCurveNode* child = mChildren[i]->Clone(templateForm, copyCurves, newCurves, layerId);
    // One child that cannot be cloned abandons the whole copy, so the caller gets a full tree or
    // null.
    if (!child) {
      Destroy(clone);
      return nullptr;
    }
    clone->AddChild(child);
  }
  return clone;
}
