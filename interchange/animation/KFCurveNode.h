#pragma once
// KFCurveNode: the legacy animation channel tree. A node stands for one
// animatable value: a scalar channel holds one KFCurve, a compound value is a
// node whose children are its component channels ("X", "Y", "Z"). A node owns
// its children (unless the shared-children flag 0x08 is set), its curve, its
// callback record, one reference to its name record and its next layer; it
// holds one reference to its time warp. Parent, template, connected node and
// layer owner links are not owning. Not thread-safe.
//
// This file holds the tree itself: construction, children, names, lookups,
// flags, curves, edit locks, change callbacks and cloning. The layer chain is
// stored here and released with the node; its operations, evaluation, file
// fields and candidates build on these members.

#include "interchange/animation/KFCurve.h"
#include "interchange/base/animation/KFCurveValueType.h"
#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/strings/KString.h"

#include <cstdint>

class KFCurveNode;
struct KFCurveNodeCallbackRecord;
using KFCurveNodeCallback = void (*)(KFCurveNode* node, KFCurveNodeCallbackRecord* record, void* userData);

// Name, type name and data type, shared by a node, the nodes built from it as
// a template and the layers read with it.
struct KFCurveNodeNameRecord {
  KString name;
  KString typeName;
  const KFCurveValueType* dataType = nullptr;
  int32_t references = 1;
};

// Change callbacks of a node with their pending event record.
struct KFCurveNodeCallbackRecord {
  int32_t pendingFlags = 0;
  int8_t unused = 0;
  int32_t pendingCount = 0;
  int32_t third = 0;
  KPtrArray<KFCurveNodeCallback> callbacks;
  KPtrArray<void*> userData;
  int8_t enabled = 1;
};

// Change events of KFCurveNode::NotifyChange.
enum : int {
  KFCURVENODE_EVENT_FLAG02 = 1,
  KFCURVENODE_EVENT_DESTROY = 2,
  KFCURVENODE_EVENT_CURVE = 4,
  KFCURVENODE_EVENT_TIMEWARP = 8,
  KFCURVENODE_EVENT_LAYERS = 16,
};

class KFCurveNode {
public:
  enum : uint32_t {
    kFlag01 = 0x01,
    kFlag02 = 0x02,
    kSharedChildren = 0x08,
    kFlag10 = 0x10,
    kFlag20 = 0x20,
    kLayersEnabled = 0x40,
    kCacheAlwaysValid = 0x80,
  };

  KFCurveNode(const char* name, const char* typeName, const KFCurveValueType* dataType, int layerType, int layerId);
  explicit KFCurveNode(KFCurveNode* templateNode);
  virtual ~KFCurveNode();
  KFCurveNode(const KFCurveNode&) = delete;
  KFCurveNode& operator=(const KFCurveNode&) = delete;

  // Null when memory runs out. The "TimeWarp" type gives an empty type name,
  // any other the name.
  static KFCurveNode* Create(const char* name, const KFCurveValueType* dataType, int layerType = 0, int layerId = 0);
  static KFCurveNode* CreateByTypeName(const char* name, const char* typeName, const char* dataTypeName,
                                       int layerType = 0, int layerId = 0);
  // Layer type 2 for rotations, 3 for scalings, else 1; one child per
  // component beyond the first ("X", "Y", "Z", then " ").
  static KFCurveNode* CreateWithComponents(const KFCurveValueType* dataType, const char* name);
  static KFCurveNode* CreateFromTemplate(KFCurveNode* templateNode);
  static void Destroy(KFCurveNode* node);

  // ---- children
  virtual void Clear();
  virtual int AddChild(KFCurveNode* child);
  // Outside [0, count) nothing changes.
  virtual void RemoveChildAt(int index);
  virtual void DeleteChildAt(int index);
  virtual int GetChildCount() const { return mChildren.GetCount(); }
  virtual KFCurveNode* GetChildAt(int index) const;
  virtual bool IsChild(const KFCurveNode* node, bool recursive = false) const;
  virtual KFCurveNode* FindChildByType(const KFCurveValueType* dataType) const;
  virtual int FindChildIndex(const KFCurveNode* node) const;
  virtual int FindChildIndexByName(const char* name) const;
  virtual void SetParent(KFCurveNode* parent) { mParent = parent; }
  virtual KFCurveNode* GetParent() const { return mParent; }
  virtual int AddChildSorted(KFCurveNode* child);
  void DeleteChild(KFCurveNode* child);

  // ---- names and links
  const char* GetName() const { return mNameRecord->name.Text(); }
  const char* GetTypeName() const { return mNameRecord->typeName.Text(); }
  void SetTypeName(const char* typeName) { mNameRecord->typeName = KString(typeName ? typeName : ""); }
  const KFCurveValueType* GetDataType() const { return mNameRecord->dataType; }
  const char* GetDataTypeName() const;
  KFCurveNode* GetTemplate() const { return mTemplate; }
  // Null changes nothing.
  void SetTemplate(KFCurveNode* templateNode);
  void SetConnected(KFCurveNode* node, bool recursive = false);
  KFCurveNode* GetConnected() const { return mConnected; }
  KFCurveNode* GetConnectedRoot();

  // ---- lookups
  // "T", "R" and "S" also match the local transform types.
  KFCurveNode* FindRecursive(const char* name) const;
  KFCurveNode* FindRecursiveByType(const KFCurveValueType* dataType) const;
  bool GetTransformCurves(KFCurve* t[3], KFCurve* r[3], KFCurve* s[3]) const;
  KFCurveNode* FindOrCreateChild(const char* name, bool giveCurve);

  // ---- flags
  uint32_t GetFlags() const { return mFlags; }
  void SetSharedChildren(bool on) { SetBit(kSharedChildren, on); }
  bool IsSharedChildren() const { return mFlags & kSharedChildren; }
  void SetLayersEnabled(bool on);
  bool IsLayersEnabled() const { return mFlags & kLayersEnabled; }
  int GetEffectiveLayerId(int layerId) const { return IsLayersEnabled() ? layerId : 0; }
  void SetFlag01(bool on) { SetBit(kFlag01, on); }
  bool IsFlag01() const { return mFlags & kFlag01; }
  void SetFlag10(bool on) { SetBit(kFlag10, on); }
  bool IsFlag10() const { return mFlags & kFlag10; }
  void SetFlag20(bool on) { SetBit(kFlag20, on); }
  bool IsFlag20() const { return mFlags & kFlag20; }
  void SetFlag02(bool on, bool recursive = true, bool withLayers = true, int childIndex = -1);
  bool IsFlag02() const { return mFlags & kFlag02; }
  bool IsFlag02WithCurve() const { return IsFlag02() && mCurve; }

  // ---- curves
  KFCurve* GetKFCurve() const { return mCurve; }
  // The previous curve when kept; null when curve is the current one or the
  // old one was deleted.
  KFCurve* SetKFCurve(KFCurve* curve, bool deleteOld = false);
  void ReplaceKFCurve(KFCurve* curve);
  void CreateMissingCurves();
  bool HasCurvesEverywhere() const;

  // ---- edit lock (this node, its later layers and their descendants)
  void LockEdits() { AddEditLock(1); }
  void UnlockEdits() { AddEditLock(-1); }
  bool IsEditLocked() const { return mEditLockCount != 0; }

  // ---- change callbacks
  void AddCallback(KFCurveNodeCallback callback, void* userData);
  void RemoveCallback(KFCurveNodeCallback callback, void* userData);
  bool SetCallbacksEnabled(bool on);
  bool AreCallbacksEnabled() const { return !mCallbackRecord || mCallbackRecord->enabled; }
  void NotifyChange(int event);
  void ResetChangeRecord();
  int GetChangeCount() const { return mChangeCount; }
  const KFCurveNodeCallbackRecord* GetCallbackRecord() const { return mCallbackRecord; }

  // ---- copies (layer chains, time warps and callbacks are not cloned)
  KFCurveNode* Clone(bool templateForm, bool copyCurves = true, bool newCurves = false, int layerId = -1);
  KFCurveNode* CloneCurves(bool templateForm) { return Clone(templateForm, true, false, -1); }

  // ---- reference count (holders of the node as a time warp); Release
  // destroys the node when the count falls to 0 or below.
  void AddReference() { ++mReferenceCount; }
  int Release();
  int GetReferenceCount() const { return mReferenceCount; }

  // ---- layer members (their operations build on these)
  int GetLayerType() const { return mLayerType; }
  void SetLayerType(int type) { mLayerType = type; }
  int GetLayerId() const { return mLayerId; }
  KFCurveNode* GetNextLayer() const { return mNextLayer; }
  KFCurveNode* GetLayerOwner() const { return mLayerOwner; }
  void SetLayerOwner(KFCurveNode* owner) { mLayerOwner = owner ? owner : this; }
  KFCurveNode* GetTimeWarp() const { return mTimeWarp; }
  int GetRotationOrder() const { return mRotationOrder; }
  void SetRotationOrder(int order) { mRotationOrder = order; }
  int GetQuaternionInterpolation() const { return mQuaternionInterpolation; }
  // Event 16 on the layer owner.
  void SetQuaternionInterpolation(int mode);

  int32_t mSpecificCandidateMethod = 1;
  int32_t mTotalCandidateMethod = 1;
  double mCandidateTotalValue[4] = {0, 0, 0, 0};
  KTime mCandidateTotalTime = KTIME_INFINITE;

protected:
  KFCurveNode* mNextLayer = nullptr;
  KFCurveNode* mTimeWarp = nullptr;

private:
  void SetBit(uint32_t bit, bool on) { mFlags = on ? (mFlags | bit) : (mFlags & ~bit); }
  void ClearOwnState();
  void ReleaseNameRecord();
  void AddEditLock(int delta);
  void CallCallbacks(bool lastFirst);

  int16_t mQuaternionInterpolation = 0;
  KFCurveNodeNameRecord* mNameRecord = nullptr;
  uint32_t mFlags = kFlag20 | kLayersEnabled;
  int32_t mReferenceCount = 0;
  KPtrArray<KFCurveNode*> mChildren;
  KFCurve* mCurve = nullptr;
  KFCurveNode* mLayerOwner = nullptr;
  KFCurveNode* mTemplate = nullptr;
  KFCurveNode* mConnected = nullptr;
  KFCurveNode* mParent = nullptr;
  int32_t mLayerType = 0;
  int32_t mLayerId = 0;
  int32_t mChangeCount = 0;
  int32_t mRotationOrder = 0;
  KFCurveNodeCallbackRecord* mCallbackRecord = nullptr;
  int32_t mEditLockCount = 0;
};
