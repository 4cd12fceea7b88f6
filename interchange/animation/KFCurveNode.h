#pragma once
// KFCurveNode: the legacy animation channel tree. A node stands for one
// animatable value: a scalar channel holds one KFCurve, a compound value is a
// node whose children are its component channels ("X", "Y", "Z"). A node owns
// its children (unless the shared-children flag 0x08 is set), its curve, its
// callback record, one reference to its name record and its next layer; it
// holds one reference to its time warp. Parent, template, connected node and
// layer owner links are not owning. Not thread-safe.
//
// KFCurveNode.cpp holds the tree itself: construction, children, names,
// lookups, flags, curves, edit locks, change callbacks and cloning; the layer
// chain and time warps, evaluation, subtree key operations, file fields and
// candidates have a source file each (KFCurveNodeLayers.cpp, ...Evaluation,
// ...Keys, ...Fields, ...Candidates).

#include "interchange/animation/KFCurve.h"
#include "interchange/base/animation/KFCurveValueType.h"
#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/strings/KString.h"

#include <cstdint>

class KFbxFieldFile;
struct KFCurveNodeState;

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

  // ---- layer chain (KFCurveNodeLayers.cpp). The node is layer 0; each next
  // layer is a clone of its tree with larger id. Operations taking a layer id
  // use 0 while layers are disabled (flag 0x40 clear).
  int GetLayerType() const { return mLayerType; }
  // Plain assignment, no child added or removed.
  void SetLayerType(int type) { mLayerType = type; }
  // Type 4 on three children adds a "W" child with a curve (owner, when given,
  // its layer owner); type 2 on four children deletes the fourth.
  void SetLayerType(int type, KFCurveNode* owner);
  int GetLayerId() const { return mLayerId; }
  void SetLayerId(int id) { mLayerId = id; }
  KFCurveNode* GetNextLayer() const { return mNextLayer; }
  KFCurveNode* GetLayer() const { return mNextLayer; }
  // The node when linked, null when it was the next layer already.
  KFCurveNode* SetLayer(KFCurveNode* node, bool destroyOld);
  KFCurveNode* GetLayerOwner() const { return mLayerOwner; }
  void SetLayerOwner(KFCurveNode* owner) { mLayerOwner = owner ? owner : this; }
  KFCurveNode* FindLayer(int layerId) const;
  KFCurveNode* FindLayerEnabled(int layerId) const { return FindLayer(GetEffectiveLayerId(layerId)); }
  KFCurveNode* FindLayerInsertPoint(int layerId) const;
  KFCurveNode* FindOrCreateLayer(int layerId, bool create);
  // Null while layers are disabled.
  KFCurveNode* CreateLayer(int layerId, bool destroyOld);
  void EnsureLayer(int layerId);
  // Never the base; null when destroyed or not found.
  KFCurveNode* RemoveLayer(int layerId, bool destroy);
  // The neutral value of the layer type: one per child (one for a leaf with a
  // curve), four for type 4; nothing for types above 4. Answers the count.
  int GetNeutralValue(double* out) const;
  // True when this node holds base's channels in base's layout: neither has
  // children, or both have children of the same names in the same order, each
  // with a curve where base's has one and none where base's has none.
  bool HasChannelLayoutOf(const KFCurveNode& base) const;
  bool Invalidate(int layerId = 0, bool includeLaterLayers = true);
  void CopyFrom(KFCurveNode& source, bool stealCurves);
  void CopyLayersFrom(KFCurveNode& source, bool stealCurves);
  void CopyWithLayers(KFCurveNode& source, bool stealCurves);
  KFCurveNode* CopyIntoLayer(int layerId, KFCurveNode& source);
  KFCurveNode* GetTimeWarp() const { return mTimeWarp; }
  // Holds one reference to the warp; releases the old one (event 8).
  KFCurveNode* SetTimeWarp(KFCurveNode* warp);
  int GetRotationOrder() const { return mRotationOrder; }
  // This node and every later layer.
  void SetRotationOrder(int order);
  int GetQuaternionInterpolation() const { return mQuaternionInterpolation; }
  // This node and every later layer; invalidates; event 16 on the layer owner.
  void SetQuaternionInterpolation(int mode);

  // ---- evaluation (KFCurveNodeEvaluation.cpp). Values: the own curve's first,
  // then each child's layout; a quaternion base node (type 4, layer 0) writes
  // three Euler angles. Answers the position past the values written (rotation
  // nodes move past their three values). hint may be null. Later layers
  // compose into the values, a layer's channels meeting this node's by name
  // as in the layer merge: a channel a layer lacks (or holds without a curve)
  // counts as the identity of the layer's type, one only the layer has is
  // left out.
  double* Evaluate(double* out, KTime time, int* hint = nullptr, bool useCache = false) {
    return EvaluateOver(out, time, hint, useCache, false);
  }
  double* EvaluateWithCache(double* out, KTime time, int* hint = nullptr) { return Evaluate(out, time, hint, true); }
  // Plain curve values, depth first: no time warp, layers or rotation handling.
  double* EvaluateCurves(double* out, KTime time, int* hint = nullptr);
  // One layer alone (no time warp, no combination).
  double* EvaluateLayer(double* out, KTime time, int layerId, int* hint = nullptr);
  double* EvaluateLayerCached(double* out, KTime time, int layerId, int* hint = nullptr);
  // Three values for a rotation node (quaternion interpolation per mode).
  void EvaluateRotation(double* out, KTime time, int* hint = nullptr, bool useCache = false);
  // The four absolute control quaternions of the rotation segment around
  // time; false (nothing written) outside the keys or in mode 0.
  bool GetSegmentBezierQuaternions(KTime time, double p[4], double q[4], double r[4], double s[4]);
  // Values the node writes (its layout), at least 1.
  int GetValueCount() const;

  // ---- operations on every curve of the subtree (KFCurveNodeKeys.cpp). A
  // channel mask holds one byte per child (byte 0 the own curve); null: all.
  int KeyGetCount(bool includeLayers = false) const;
  int KeyGetCountOfChild(int childIndex) const;
  void GetKeyStats(int* curveCount, int* keyCount, int* smallest, int* largest) const;
  KTime GetFirstKeyTime(const uint8_t* mask = nullptr, bool includeLayers = false) const;
  KTime GetLastKeyTime(const uint8_t* mask = nullptr, bool includeLayers = false) const;
  bool GetAnimationInterval(KTime& start, KTime& stop) const;
  void GetAnimationSpan(KTime& start, KTime& stop) const;
  KTime KeyFindPrevious(KTime time, const uint8_t* mask = nullptr) const;
  KTime KeyFindNext(KTime time, const uint8_t* mask = nullptr, bool includeLayers = false) const;
  // 2 when every enabled curve has a key at time with a value in [low, high]
  // (also with none enabled), 1 when some do, 0 otherwise.
  int CountKeysAt(KTime time, int* hint = nullptr, const uint8_t* mask = nullptr, double tolerance = 0.0,
                  double low = -1e300, double high = 1e300) const;
  bool RemoveKeysAt(KTime time, const uint8_t* mask = nullptr, double tolerance = 0.0);
  void RemoveKeysBetween(KTime start, KTime stop);
  const double* SetKeysAt(KTime time, const double* values);
  const double* AddKeysAt(KTime time, const double* values, bool unroll);
  double* GetDefaultValues(double* out) const;
  const double* SetDefaultValues(const double* values);
  bool SetPreExtrapolationType(int type, bool respectLock = false);
  bool SetPreExtrapolationCount(int count, bool respectLock = false);
  bool SetPostExtrapolationType(int type, bool respectLock = false);
  bool SetPostExtrapolationCount(int count, bool respectLock = false);
  const float* GetColor() const { return mCurve ? mCurve->GetColor() : nullptr; }
  void SetColor(const float* rgb) {
    if (mCurve) mCurve->SetColor(rgb);
  }
  bool HasUniformFlatAutoKeys(KTime period) const;
  int GetCurveChangeCount() const;
  int GetCurveChangeCountLow() const;
  void Replace(KFCurveNode& source, KTime start, KTime stop, bool exact, bool keepEdges, KTime offset = KTime(0));
  KFCurveNode* CopyRange(KTime start, KTime stop);
  KFCurveNode* CopyRangeWithLayers(KTime start, KTime stop);
  // 360-degree turns (per axis) that bring reference nearest target; true
  // when the flipped equivalent of reference was used (offsets then + 180).
  bool GetEulerTurnOffsets(double offsets[3], const double reference[3], const double target[3]) const;

  // ---- file fields (KFCurveNodeFields.cpp), under the caller's open block
  bool FbxStore(KFbxFieldFile& file, bool defaultsOnly, bool shortTransformNames, bool omitUserName,
                const char* fieldName, bool writeColor, int keyVersion);
  bool WriteFields(KFbxFieldFile& file, bool defaultsOnly, bool shortTransformNames, bool omitUserName,
                   const char* fieldName, bool writeColor, int keyVersion) {
    return FbxStore(file, defaultsOnly, shortTransformNames, omitUserName, fieldName, writeColor, keyVersion);
  }
  // On a node whose field was just selected.
  bool ReadFields(KFbxFieldFile& file, bool defaultsOnly, bool createMissing, bool readColor);
  // The node read (the caller's when parent is null), null without "Channel".
  static KFCurveNode* ReadChannel(KFbxFieldFile& file, KFCurveNode* parent, bool defaultsOnly, bool createMissing,
                                  bool readColor);
  static KFCurveNode* ReadChannelTree(KFbxFieldFile& file, bool defaultsOnly, bool readColor) {
    return ReadChannel(file, nullptr, defaultsOnly, true, readColor);
  }
  static KFCurveNode* ReadLayerChannel(KFbxFieldFile& file, KFCurveNode* node, bool defaultsOnly);
  bool ReadChannelInto(KFbxFieldFile& file, bool defaultsOnly, bool createMissing, bool readColor);
  bool ReadLayerFields(KFbxFieldFile& file, bool defaultsOnly);
  bool ReadUserName(KFbxFieldFile& file);

  // ---- candidates (KFCurveNodeCandidates.cpp). For quaternion nodes (type
  // 4) mCandidateTotalValue holds the quaternion; Euler angles are used only
  // at the interface.
  const double* SetCandidateTotal(KTime time, const double* values, int layerId = 0);
  const double* SetCandidateSpecific(KTime time, const double* values, int layerId = 0);
  void DistributeCandidate(int layerId);
  double* GetCandidate(double* out, KTime* time, int layerId);
  bool SetCandidate(int* hint, int layerId, const uint8_t* mask, bool setNeutral, uint32_t interpolation,
                    uint32_t tangentMode, int variant, bool rebuild, KTime time = KTIME_INFINITE,
                    double tolerance = 0.0);
  bool KeyFromCandidates(int* hint, int layerId, const uint8_t* mask, uint32_t interpolation, uint32_t tangentMode,
                         int variant, bool rebuild, KTime time = KTIME_INFINITE, double tolerance = 0.0);
  // What layer layerId must hold so that all layers combine to total.
  void ComputeLayerValue(double* out, const double* total, KTime time, int layerId, int* hint = nullptr);
  double* GetCandidates(double* out, KTime* time) const;
  bool IsTotalCandidateSet() const { return mTotalCandidateMethod == 2; }
  void GetCandidateTotal(double* out, KTime* time) const;
  double* CopyCandidateTotal(double* out) const;
  static int GetCandidateTotalCapacity() { return 4; }
  void SaveState(KFCurveNodeState* state);
  void RestoreState(const KFCurveNodeState* state, bool first = true);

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
  void NotifyOwner(int event) { mLayerOwner->NotifyChange(event); }
  KFCurveNode* CopyRangeAlone(KTime start, KTime stop);
  double* EvaluateLayerWith(double* out, KTime time, int layerId, int* hint, bool cached);
  // Evaluate; laterLayersAlike: every later layer is known to write this
  // node's layout (LaterLayersAlike), so they compose by position.
  double* EvaluateOver(double* out, KTime time, int* hint, bool useCache, bool laterLayersAlike);
  // True when each later layer has this node's channel layout and an own
  // curve where this node has one.
  bool LaterLayersAlike() const;
  // Composes the later layers one by one, each by its type, into this node's
  // values (out; its channels at channels, as a quaternion in quaternion for
  // a quaternion base), a layer's channels meeting this node's by name.
  void ComposeLayersByName(double* out, double* channels, double* quaternion, KTime time, bool useCache);
  void ApplyNeutralDefaults(const KFCurveNode& source);
  void AttachTimeWarpField(KFbxFieldFile& file);
  void CorrectLayerTypeAfterRead(KFbxFieldFile& file);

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

// Candidate state of one node with its children and later layers; owns its
// sub-states and layer state (free with KFCurveNodeFreeState).
struct KFCurveNodeState {
  int32_t mSpecificCandidateMethod = 1;
  int32_t mTotalCandidateMethod = 1;
  double mCandidateTotalValue[4] = {0, 0, 0, 0};
  KTime mCandidateTotalTime = KTIME_INFINITE;
  double mCandidateSpecificValue = 0.0;
  double mFCurveValue = 0.0;
  KTime mCandidateSpecificTime = KTIME_INFINITE;
  KFCurveNodeState* mSubStates[4] = {nullptr, nullptr, nullptr, nullptr};
  KFCurveNodeState* mLayerState = nullptr;
  int32_t mLayerId = 0;
};
void KFCurveNodeFreeState(KFCurveNodeState* state);
