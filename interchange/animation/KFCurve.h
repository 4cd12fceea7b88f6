#pragma once
// KFCurve: the kit's function curve, one scalar channel stored as a
// time-ordered list of keys in the segmented storage of KFCurveKeyStorage.
// Consecutive keys with equal attributes share one reference-counted record
// (copy on write); every change is reported as an event, gathered while a
// modification bracket is open. The process-wide curve pools must be
// initialised (a kit manager does so) while any curve holds keys.
//
// Index arguments are not checked unless stated: callers keep 0 <= i < count.
// Not thread-safe: even evaluation writes the search hint and the cache.

#include "interchange/base/animation/KFCurveKey.h"
#include "interchange/animation/KFCurveKeyStorage.h"
#include "interchange/base/memory/KPtrArray.h"

#include <cstdint>

class KFCurve;
class KFbxFieldFile;
using KFCurveCallback = void (*)(KFCurve* curve, KFCurveEvent* event, void* userData);

class KFCurve {
public:
  // Curve flag bits.
  enum : uint32_t {
    kCallbacksEnabled = 0x1,
    kAttributeSharing = 0x2,
    kStorageFrozen = 0x4,
    kStoragePinned = 0x8,
  };

  // Holds a modification bracket for the life of a scope.
  class ModifyScope {
  public:
    explicit ModifyScope(KFCurve& curve) : mCurve(curve) { mCurve.KeyModifyBegin(); }
    ~ModifyScope() { mCurve.KeyModifyEnd(); }
    ModifyScope(const ModifyScope&) = delete;
    ModifyScope& operator=(const ModifyScope&) = delete;

  private:
    KFCurve& mCurve;
  };

  KFCurve();
  virtual ~KFCurve();
  KFCurve(const KFCurve&) = delete;
  KFCurve& operator=(const KFCurve&) = delete;

  // Null when memory runs out; free with KFCurveDestroy.
  static KFCurve* New();
  static KFCurve* Create() { return New(); }

  // Copies default value, colour, tag, cache and extrapolation; with
  // withKeys also the keys (their records are shared between the curves).
  void CopyFrom(const KFCurve& source, bool withKeys = true);
  // Full copy over the whole time line, else a copy without keys.
  KFCurve* Duplicate(KTime start = KTIME_MINUS_INFINITE, KTime stop = KTIME_INFINITE) const;

  // ---- plain accessors
  int GetKeyCount() const { return mStorage.GetKeyCount(); }
  KTime GetKeyTime(int i) const { return KTime(KeyAddress(i).time); }
  float GetKeyValue(int i) const { return KeyAddress(i).value; }
  uint32_t GetKeyFlags(int i) const;
  uint32_t GetKeyInterpolation(int i) const { return GetKeyFlags(i) & KFCURVE_INTERPOLATION_ALL; }
  // Tangent mode bits (0xF00, with includeGeneric 0x7F00).
  uint32_t GetKeyTangentMode(int i, bool includeGeneric = false) const;
  uint32_t GetKeyConstantMode(int i) const { return GetKeyFlags(i) & KFCURVE_CONSTANT_ALL; }
  uint32_t GetKeyWeightedMode(int i) const { return GetKeyFlags(i) & KFCURVE_WEIGHTED_ALL; }
  uint32_t GetKeyVelocityMode(int i) const { return GetKeyFlags(i) & KFCURVE_VELOCITY_ALL; }
  float GetKeyData(int i, int n) const;
  // An empty record (time 0, no flags) for an index outside the keys.
  KFCurveKey GetKey(int i) const;
  void SetKeyValue(int i, float value);
  void SetKeyTime(int i, KTime time);
  void OffsetKeyTime(int i, KTime delta);
  float GetValue() const { return mDefaultValue; }
  float GetDefaultValue() const { return mDefaultValue; }
  void SetValue(float value);
  const float* GetColor() const { return mColor; }
  void SetColor(const float* rgb);
  int GetTag() const { return mTag; }
  void SetTag(int tag) { mTag = tag; }
  int GetChangeCount() const { return mChangeCount; }
  int GetValueChangeCount() const { return mChangeCount & 0xFFFF; }
  int GetSelectedKeyCount() const;
  void SetAttributeSharing(bool on);
  void SetSharingThreshold(int n) { mSharingThreshold = n < 2 ? 2 : n; }
  void SetStorageFrozen(bool on);
  void SetStoragePinned(bool on);
  bool IsStorageFixed() const { return (mFlags & (kStorageFrozen | kStoragePinned)) != 0; }
  uint32_t GetFlags() const { return mFlags; }

  // ---- extrapolation (mode 1 constant, 2 repetition, 3 mirror, 4 keep slope;
  // count read as unsigned, 0 none, -1 unlimited); setters send 0x8010 index -1
  void SetPreExtrapolation(int mode);
  int GetPreExtrapolation() const { return mPreExtrapolation; }
  void SetPreExtrapolationCount(int count);
  int GetPreExtrapolationCount() const { return mPreExtrapolationCount; }
  void SetPostExtrapolation(int mode);
  int GetPostExtrapolation() const { return mPostExtrapolation; }
  void SetPostExtrapolationCount(int count);
  int GetPostExtrapolationCount() const { return mPostExtrapolationCount; }

  // ---- attribute writes (copy on write; event 0x8010 when something changed)
  void SetKeyAttribute(int i, const KFCurveKeyAttr& attr);
  void SetKeyTangentMode(int i, uint32_t mode, bool keepTimeDependence = false);
  void SetKeyInterpolation(int i, uint32_t interpolation);
  void SetKeyConstantMode(int i, uint32_t mode);
  void SetKeyWeightedBits(int i, uint32_t bits, uint32_t mask = KFCURVE_WEIGHTED_ALL);
  void SetKeyVelocityBits(int i, uint32_t bits, uint32_t mask = KFCURVE_VELOCITY_ALL);
  // n = 0, 1 data words; 2, 3 weights (clamped); 4, 5 velocities.
  void SetKeyDataValue(int i, int n, float value);
  void SetKeyDataFloat(int i, int n, float value);
  // Tangent display bits (0x100000 left, 0x200000 right); event 0x100 when they
  // change. A key without record is left alone.
  void SetKeyTangentVisibility(int i, uint32_t bits);
  void SetKeyShowBits(int i, uint32_t bits) { SetKeyTangentVisibility(i, bits); }
  // Time, value and a record built from the key's current flags.
  void SetKey(int i, KTime time, float value, uint32_t interpolation = KFCURVE_INTERPOLATION_CUBIC,
              uint32_t tangentMode = KFCURVE_TANGEANT_AUTO, float data0 = 0.0f, float data1 = 0.0f,
              uint32_t weightedBits = KFCURVE_WEIGHTED_NONE, float rightWeight = KFCURVE_DEFAULT_WEIGHT,
              float nextLeftWeight = KFCURVE_DEFAULT_WEIGHT, float rightVelocity = 0.0f, float nextLeftVelocity = 0.0f);
  void SetKeyTCB(int i, KTime time, float value, float tension = 0.0f, float continuity = 0.0f, float bias = 0.0f);

  // ---- raw slot access (no check)
  KFCurveKeySlot& KeyAddress(int i) { return mStorage.Slot(i); }
  const KFCurveKeySlot& KeyAddress(int i) const { return mStorage.Slot(i); }
  // The key's record when not shared, else a private copy.
  KFCurveKeyAttr* GetKeyAttrForWrite(int i);
  KFCurveKeyAttr* MakeKeyAttrUnique(int i);
  // Scales the stored user slopes of a cubic key's segment: its right slope when
  // the key is user or break (0x400, 0xC00), the next key's left slope when
  // either key is; automatic keys (0x100, 0x900) keep theirs, other modes
  // (TCB) are left alone. Event 0x8010 when something changed.
  void KeyMultTangent(int i, float factor);
  // Value times factor, event 0x2010.
  void KeyMultValue(int i, float factor);

  // ---- key list
  // Fractional key index: an integer where a key sits, -1 without keys, -0.5
  // before the first key, count - 0.5 after the last. hint null: the curve's own.
  double FindKey(KTime time, int* hint = nullptr);
  // FindKey with the caller's search hint; leaves the curve untouched.
  double FindKeyFrom(KTime time, int& hint) const;
  int AddKey(KTime time, const KFCurveKey& key, int* hint = nullptr);
  int AddKeyFrom(KTime time, const KFCurve& source, int sourceIndex, int* hint = nullptr);
  // Cubic automatic key with the curve's value at time.
  int AddKeyAt(KTime time, int* hint = nullptr);
  // -1 when time is before the last key's time.
  int AppendKey(KTime time, float value);
  int AppendKeyFrom(KTime time, const KFCurve& source, int sourceIndex);
  // False when the time would break the key order.
  bool ReplaceKey(int i, const KFCurveKey& key);
  bool ReplaceKeyFrom(int i, const KFCurve& source, int sourceIndex);
  // ReplaceKey(GetKeyCount(), key), except that a key whose attributes equal
  // the last key's record shares that record instead of taking one of its own.
  // Only for keys that the end of the open bracket merges (MergesAtBracketEnd
  // with the count the bracket ends with, no other bracket open, nothing
  // changed in between): the merge would share them the same way.
  bool AppendKeyForMerge(const KFCurveKey& key);
  bool RemoveKey(int i);
  bool RemoveKeys(int first, int last);
  bool RemoveKeysInSpan(KTime start, KTime stop, bool inclusive);
  void ClearKeys();
  void SetAllValues(bool selectedOnly, float value);
  void ScaleValues(bool selectedOnly, float factor);
  void ScaleValuesAndSlopes(bool selectedOnly, float factor);
  void ScaleSlopes(bool selectedOnly, float factor);
  void SelectAllKeys();
  void UnselectAllKeys();
  void HideAllTangents();

  // ---- storage
  bool IsStorageConsistent() const { return mStorage.IsStorageConsistent(); }
  void ReserveKeys(int n, bool clear = false);
  void AllocateKeyBlocks(int n, bool clear = false);
  void Compact();
  void SetKeyBlocks(const void* const* blocks, int n);
  void MergeKeyAttributes(int first, int last);
  const KFCurveKeyStorage& GetStorage() const { return mStorage; }

  // ---- events
  void NotifyChange(int flags, int keyIndex);
  void KeyModifyBegin();
  void KeyModifyEnd();
  int GetModifyDepth() const { return mModifyDepth; }
  // Whether the end of a bracket that added keys or changed attributes merges
  // attributes when the curve then holds count keys.
  bool MergesAtBracketEnd(int count) const;
  // Answers the previous state; enabling flushes pending events.
  bool EnableCallbacks(bool on);
  void AddCallback(KFCurveCallback callback, void* userData);
  void RemoveCallback(KFCurveCallback callback, void* userData);
  void ClearPendingEvents() { mPendingEvent.Clear(); }
  const KFCurveEvent& GetPendingEvent() const { return mPendingEvent; }

  // ---- tangents
  float GetKeyRightSlope(int i) const;
  float GetKeyLeftSlope(int i) const;
  float GetKeyRightAuto(int i, bool applyClamp = false) const;
  float GetKeyLeftAuto(int i, bool applyClamp = false) const;
  float GetKeyRightHandleValue(int i) const;
  float GetKeyLeftHandleValue(int i) const;
  KFCurveTangentInfo GetKeyRightTangent(int i) const;
  KFCurveTangentInfo GetKeyLeftTangent(int i) const;
  void SetKeyRightSlope(int i, float slope);
  void SetKeyLeftSlope(int i, float slope);
  void SetKeyRightAuto(int i, float value);
  void SetKeyLeftAuto(int i, float value);
  void OffsetKeyRightSlope(int i, float delta);
  void OffsetKeyLeftSlope(int i, float delta);
  void SetKeyRightHandleValue(int i, float value);
  void SetKeyLeftHandleValue(int i, float value);
  void ScaleKeySlopes(int i, float factor);
  void SetKeyRightTangent(int i, const KFCurveTangentInfo& info, bool forceSlope = false);
  void SetKeyLeftTangent(int i, const KFCurveTangentInfo& info, bool forceSlope = false);
  bool IsKeyRightWeighted(int i) const;
  bool IsKeyLeftWeighted(int i) const;
  float GetKeyRightWeight(int i) const;
  float GetKeyLeftWeight(int i) const;
  void SetKeyRightWeighted(int i, bool on);
  void SetKeyLeftWeighted(int i, bool on);
  void SetKeyRightWeight(int i, float weight, bool keepHandle = false);
  void SetKeyLeftWeight(int i, float weight, bool keepHandle = false);
  bool HasKeyRightVelocity(int i) const;
  bool HasKeyLeftVelocity(int i) const;
  float GetKeyRightVelocity(int i) const;
  float GetKeyLeftVelocity(int i) const;
  void SetKeyRightVelocityMode(int i, bool on);
  void SetKeyLeftVelocityMode(int i, bool on);
  void SetKeyRightVelocity(int i, float velocity);
  void SetKeyLeftVelocity(int i, float velocity);
  void GetKeyClampState(int i, bool* left, bool* right) const;
  int IsKeyNeutralAuto(int i) const;
  bool HasNeutralAutoKeys() const;

  // ---- evaluation
  float Evaluate(KTime time, int* hint = nullptr);
  float EvaluateCached(KTime time, int* hint = nullptr);
  float EvaluateAtIndex(double index) const;
  double FindKeyExtrapolated(KTime time, int* hint = nullptr);
  float EvaluateLeftSlope(KTime time, int* hint = nullptr);
  float EvaluateRightSlope(KTime time, int* hint = nullptr);
  int GetExtrapolatedKeyCount() const;
  int MapExtrapolatedIndex(int n, int* region) const;
  // Clears the candidate: largest time, value 0.
  void ResetEvaluationCache() {
    mCachedTime = KTIME_INFINITE;
    mCachedValue = 0.0f;
  }
  void SetEvaluationCache(KTime time, float value) {
    mCachedTime = time;
    mCachedValue = value;
  }
  bool HasEvaluationCache() const { return mCachedTime != KTIME_INFINITE; }
  float GetCachedValue() const { return mCachedValue; }
  KTime GetCachedTime() const { return mCachedTime; }
  int GetSamplingInfo(KTime* first, KTime* interval) const;
  KTime GetKeyIntervalStats(KTime* shortest, KTime* longest) const;
  int CountSegmentExtrema(int i, KTime* first, KTime* second) const;
  int GetSegmentExtremaValues(int i, float* firstValue, float* secondValue);
  int GetSegmentExtrema(int i, KTime* first, float* firstValue, KTime* second, float* secondValue);

  // ---- editing
  // Key at time without changing the curve's shape; its index.
  int InsertKey(KTime time, int* hint = nullptr);
  bool PlaceKey(int* index, uint32_t interpolation, uint32_t tangentMode, int variant, bool rebuild,
                KTime time = KTIME_INFINITE, double tolerance = 0.0);
  int MoveKey(int i, KTime newTime);
  bool OffsetKeys(bool selectedOnly, KTime delta, float valueDelta);
  void SetAllInterpolation(bool selectedOnly, uint32_t interpolation);
  void SetAllTangentMode(bool selectedOnly, uint32_t mode);
  // Replaces the span [start, stop] of this curve (shifted by offset) by the
  // source's keys in it; open ends are the infinite times. Answers the number
  // of keys added (0 when both curves are empty).
  int ReplaceSpan(const KFCurve& source, KTime start, KTime stop, bool exact, bool keepEdges, KTime offset = KTime(0));
  // As ReplaceSpan; added values become value + spanOffset (or spanOffset -
  // value with reflect), keys after the span value + afterOffset (or
  // afterOffset - value with reflectAfter).
  int ReplaceSpanOffset(const KFCurve& source, KTime start, KTime stop, float spanOffset, float afterOffset,
                        bool reflect, bool reflectAfter, bool exact, bool keepEdges, KTime offset = KTime(0));
  // As ReplaceSpan; added values scaled by a ramp from startScale to stopScale.
  int ReplaceSpanScaled(const KFCurve& source, KTime start, KTime stop, float startScale, float stopScale, bool exact,
                        bool keepEdges, KTime offset = KTime(0));
  int AppendCurve(const KFCurve& source, KTime at, const KFCurveTangentInfo& firstLeft);
  int AppendCurveAt(const KFCurve& source, KTime at, float slope, bool weighted, float weight);
  void FindKeysInValueRange(KPtrArray<int>& out, int first, int last, double low, double high) const;

  KTime GetMinimumKeySpacing() const { return mMinimumSpacing; }

  // ---- file fields, under the caller's open field (KFCurveFieldIO.cpp)
  // Key versions below 4007 write one "Key" value list (4004-4006 select its
  // variants), 4007 and above parallel arrays ("KeyAttrDataFloat" as float
  // bits in ASCII 4008 files). Answers true; the file keeps its own errors.
  bool Store(KFbxFieldFile& file, bool defaultOnly = false, bool withColor = false, int keyVersion = 4008);
  void StoreKeyArrays(KFbxFieldFile& file, int keyVersion);
  // The FBX writers' names of the two.
  bool FbxStore(KFbxFieldFile& file, bool defaultOnly = false, bool withColor = false, int keyVersion = 4008) {
    return Store(file, defaultOnly, withColor, keyVersion);
  }
  void FbxStoreKeyArrays(KFbxFieldFile& file, int keyVersion) { StoreKeyArrays(file, keyVersion); }
  // False without a "Default" field, or for array-form keys that do not hold
  // together (counts, runs, time order): the curve is then left without keys.
  // Leaves callbacks enabled and no pending event.
  bool Retrieve(KFbxFieldFile& file, bool defaultOnly = false, bool withColor = false);
  bool RetrieveKeyArrays(KFbxFieldFile& file, int keyVersion);
  void RetrieveExtrapolation(KFbxFieldFile& file);

private:
  // Moves key slots and sets the storage's count for one-pass compactions.
  friend class KFCurveKeyGap;

  void RetrieveKeyList(KFbxFieldFile& file, int keyVersion);
  void ConvertOldTangents();
  KFCurveKeyAttr* KeyAttr(int i) const { return KeyAddress(i).attr; }
  void SetExtrapolationField(int& field, int value);
  // Shared body of the span replacements: transform(value, source time, span
  // start, span stop) gives each added key's value; with reflect the added user
  // keys' slopes change sign. The span's end in this curve's time goes to
  // spanStop.
  template <typename Transform> int ReplaceSpanWith(const KFCurve& source, KTime start, KTime stop, bool exact,
                                                    bool keepEdges, KTime offset, bool reflect, Transform transform,
                                                    KTime* spanStop);
  void NegateUserSlopes(int i);
  void SplitWeights(int k, float w1, float w2);
  // Calls visit(i) for every key, or every selected key.
  template <typename Visit> void ForKeys(bool selectedOnly, Visit visit);
  void ShareAttr(int i, KFCurveKeyAttr* record);
  void InsertSlot(int p);
  void RemoveSlots(int first, int last);
  float SlopeBetween(int a, int b) const;
  float AutoRightSlope(int i, float a) const;
  float AutoLeftSlope(int i, float a) const;
  float TCBLeftSlope(int i, const KFCurveKeyAttr& tcb) const;
  float TCBRightSlope(int i) const;
  bool IsSideClamped(int i, bool right) const;
  void SetSideWeight(int key, bool right, float weight, bool keepHandle);
  float CubicValue(int c, int n, double u) const;
  float CubicSlope(int c, int n, double u) const;
  float SlopeAtTime(KTime time, int* hint, bool right);
  void UpdateKeyFlags(int i, uint32_t bits, uint32_t mask, int event);
  void ModifyAttrWord(int i, int n, uint32_t word);
  KFCurveKeyAttr* BracketMergePartner(int i, const KFCurveKeyAttr& attr) const;

  float mColor[3] = {1.0f, 1.0f, 1.0f};
  float mDefaultValue = 0.0f;
  int mChangeCount = 0;
  uint32_t mFlags = kCallbacksEnabled | kAttributeSharing;
  int mSharingThreshold = 16;
  int mModifyDepth = 0;
  // The key that AddKey appended last inside the open bracket, or -1.
  int mAppendedInBracket = -1;
  KFCurveKeyStorage mStorage;
  int mPreExtrapolation = KFCURVE_EXTRAPOLATION_CONST;
  int mPreExtrapolationCount = 0;
  int mPostExtrapolation = KFCURVE_EXTRAPOLATION_CONST;
  int mPostExtrapolationCount = 0;
  int mTag = 0;
  int mLastFoundIndex = 0;
  KTime mCachedTime = KTIME_INFINITE;
  float mCachedValue = 0.0f;
  KFCurveEvent mPendingEvent;
  KPtrArray<KFCurveCallback> mCallbacks;
  KPtrArray<void*> mCallbackData;
  KTime mMinimumSpacing;
};

// Null without a "Default" field; otherwise curve (a new one when null),
// cleared and read from the file. A new curve is destroyed when reading fails.
KFCurve* KFCurveRetrieveInto(KFbxFieldFile& file, KFCurve* curve, bool defaultOnly = false, bool withColor = false);
KFCurve* KFCurveRetrieveNew(KFbxFieldFile& file, bool defaultOnly = false, bool withColor = false);

// Runs the destructor and frees the memory through the kit's free hook.
void KFCurveDestroy(KFCurve* curve);

KTime KTimeMin(KTime a, KTime b);
KTime KTimeMax(KTime a, KTime b);
void KFbxSetBits(int* word, int mask, bool on);
bool KFbxHasAllBits(int word, int mask);
