/*
 * Keeps an animation curve as time-ordered key slots, each pointing to a reference-counted
 * attribute record that several keys, even of different curves, may share. Attribute edits first
 * obtain a record with no other holder, so the other holders keep their settings. Edits generally
 * end by resetting the evaluation cache and calling NotifyChange. Between KeyModifyBegin and
 * KeyModifyEnd those events gather in one pending event; the outermost end may merge equal
 * records, then delivers it. Insertion and span removal rely on FindKey, whose fractional index is
 * only meaningful while the keys stay in time order.
 */
#include "interchange/animation/KFCurve.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

constexpr int kEventKey = KFCURVEEVENT_KEY;
constexpr int kEventAdd = KFCURVEEVENT_KEYADD | KFCURVEEVENT_KEY;
constexpr int kEventRemove = KFCURVEEVENT_KEYREMOVE | KFCURVEEVENT_KEY;
constexpr int kEventValue = KFCURVEEVENT_EDITVALUE | KFCURVEEVENT_KEY;
constexpr int kEventTime = KFCURVEEVENT_EDITTIME | KFCURVEEVENT_KEY;
// The EDITOTHER bit matters beyond the callbacks: KeyModifyEnd merges attribute records only when
// the pending event carries it or KEYADD.
constexpr int kEventAttr = KFCURVEEVENT_EDITOTHER | KFCURVEEVENT_KEY;
constexpr int kEventWhole = KFCURVEEVENT_EDITVALUE | KFCURVEEVENT_EDITTIME | KFCURVEEVENT_EDITOTHER | kEventKey;

// Leaves the reference count of the target alone, since that counts the target's own holders and
// not those of the source.
void CopyWords(KFCurveKeyAttr& to, const KFCurveKeyAttr& from) {
  to.flags = from.flags;
  std::memcpy(to.data, from.data, sizeof to.data);
}

bool IsWholeTimeLine(KTime start, KTime stop) {
  return start.Get() <= KTime::kMinusInfinite + 1 && stop == KTIME_INFINITE;
}

}  // namespace

// ---------------------------------------------------------------- lifetime

KFCurve::KFCurve() { mMinimumSpacing.SetSeconds(1e-5); }

// Callbacks are switched on before the last event, so that listeners hear of the destruction even
// if they were disabled, and while the members of the curve still exist.
KFCurve::~KFCurve() {
  ClearKeys();
  EnableCallbacks(true);
  NotifyChange(KFCURVEEVENT_DESTROY, -1);
}

KFCurve* KFCurve::New() { return KFbxNew<KFCurve>(); }

void KFCurveDestroy(KFCurve* curve) { KFbxDelete(curve); }

void KFCurve::CopyFrom(const KFCurve& source, bool withKeys) {
  ModifyScope scope(*this);
  // A copy onto itself must not clear the keys it is about to read.
  if (&source != this) ClearKeys();
  mDefaultValue = source.mDefaultValue;
  int sourceCount = source.GetKeyCount();
  if (!(withKeys && sourceCount > 0)) NotifyChange(KFCURVEEVENT_CANDIDATE, -1);
  if (withKeys && &source != this && sourceCount > 0) {
    if (!IsStorageFixed()) mStorage.AllocateKeyBlocks(sourceCount, false);
    int room = (mStorage.GetLastAllocatedBlock() + 1) * KFCURVE_KEYS_PER_BLOCK;
    // A source of more keys than a fixed storage holds is cut to its first n keys.
    int n = sourceCount < room ? sourceCount : room;  // a fixed storage keeps its capacity
    NotifyChange(kEventRemove, 0);
    NotifyChange(kEventRemove, n - 1);
    for (int i = 0; i < n; ++i) {
      KFCurveKeySlot& slot = KeyAddress(i);
      slot = source.KeyAddress(i);
      // The slot assignment copied the record pointer, so the record now has one more holder.
      // Without this count, releasing the key in one curve would pull the record from under the
      // other.
      if (slot.attr) ++slot.attr->references;
    }
    mStorage.SetKeyCount(n);
    NotifyChange(kEventAdd, 0);
    NotifyChange(kEventAdd, n - 1);
  }
  std::memcpy(mColor, source.mColor, sizeof mColor);
  mTag = source.mTag;
  mCachedTime = source.mCachedTime;
  mCachedValue = source.mCachedValue;
  mPreExtrapolation = source.mPreExtrapolation;
  mPreExtrapolationCount = source.mPreExtrapolationCount;
  mPostExtrapolation = source.mPostExtrapolation;
  mPostExtrapolationCount = source.mPostExtrapolationCount;
  NotifyChange(kEventAttr, -1);
}

KFCurve* KFCurve::Duplicate(KTime start, KTime stop) const {
  KFCurve* copy = New();
  if (!copy) return nullptr;
  if (IsWholeTimeLine(start, stop)) {
    copy->CopyFrom(*this, true);
  } else {
    copy->mDefaultValue = mDefaultValue;
    copy->mTag = mTag;
    copy->mCachedTime = mCachedTime;
    copy->mCachedValue = mCachedValue;
    copy->mChangeCount = mChangeCount;
  }
  return copy;
}

// ---------------------------------------------------------------- accessors

uint32_t KFCurve::GetKeyFlags(int i) const {
  const KFCurveKeyAttr* attr = KeyAttr(i);
  return attr ? attr->flags : 0;
}

uint32_t KFCurve::GetKeyTangentMode(int i, bool includeGeneric) const {
  // Without includeGeneric only the tangent type bits are returned, which is the form to compare
  // with a single mode constant.
  return GetKeyFlags(i) & (includeGeneric ? KFCURVE_TANGEANT_ALL : KFCURVE_TANGEANT_TYPE_MASK);
}

float KFCurve::GetKeyData(int i, int n) const {
  const KFCurveKeyAttr* attr = KeyAttr(i);
  return attr && n >= 0 && n < 4 ? KFCurveWordToFloat(attr->data[n]) : 0.0f;
}

KFCurveKey KFCurve::GetKey(int i) const {
  KFCurveKey key;
  if (i < 0 || i >= GetKeyCount()) return key;
  const KFCurveKeySlot& slot = KeyAddress(i);
  key.mTime = KTime(slot.time);
  key.mValue = slot.value;
  if (slot.attr) {
    key.mFlags = slot.attr->flags;
    std::memcpy(key.mData, slot.attr->data, sizeof key.mData);
  }
  return key;
}

void KFCurve::SetKeyValue(int i, float value) {
  // The index is not checked here, so the caller must pass an existing key. The cache is reset
  // before the event, so a callback that evaluates the curve does not get a result cached from the
  // old value.
  KeyAddress(i).value = value;
  ResetEvaluationCache();
  NotifyChange(kEventValue, i);
}

void KFCurve::SetKeyTime(int i, KTime time) {
  // The key is not moved in the list. The new time has to stay between those of its neighbours, as
  // the binary search in FindKeyFrom depends on the order.
  KeyAddress(i).time = time.Get();
  ResetEvaluationCache();
  NotifyChange(kEventTime, i);
}

void KFCurve::OffsetKeyTime(int i, KTime delta) {
  KFCurveKeySlot& slot = KeyAddress(i);
  slot.time = (KTime(slot.time) + delta).Get();
  ResetEvaluationCache();
  NotifyChange(kEventTime, i);
}

void KFCurve::SetValue(float value) {
  mDefaultValue = value;
  ResetEvaluationCache();
  // Index -1 marks a change that belongs to the curve as a whole and not to one key.
  NotifyChange(KFCURVEEVENT_CANDIDATE, -1);
}

void KFCurve::SetColor(const float* rgb) {
  if (rgb) std::memcpy(mColor, rgb, sizeof mColor);
}

int KFCurve::GetSelectedKeyCount() const {
  int selected = 0;
  for (int i = 0; i < GetKeyCount(); ++i)
    if (GetKeyFlags(i) & KFCURVE_SELECT_POINT) ++selected;
  return selected;
}

void KFCurve::SetAttributeSharing(bool on) {
  mFlags = on ? (mFlags | kAttributeSharing) : (mFlags & ~kAttributeSharing);
}

void KFCurve::SetStorageFrozen(bool on) {
  mFlags = on ? (mFlags | kStorageFrozen) : (mFlags & ~kStorageFrozen);
  // The storage holds its own copy of the fixed state, so it is derived again after each flag
  // change; otherwise the two would disagree.
  mStorage.SetFixed(IsStorageFixed());
}

void KFCurve::SetStoragePinned(bool on) {
  mFlags = on ? (mFlags | kStoragePinned) : (mFlags & ~kStoragePinned);
  mStorage.SetFixed(IsStorageFixed());
}

void KFCurve::SetExtrapolationField(int& field, int value) {
  field = value;
  ResetEvaluationCache();
  NotifyChange(kEventAttr, -1);
}

void KFCurve::SetPreExtrapolation(int mode) { SetExtrapolationField(mPreExtrapolation, mode); }
void KFCurve::SetPreExtrapolationCount(int count) { SetExtrapolationField(mPreExtrapolationCount, count); }
void KFCurve::SetPostExtrapolation(int mode) { SetExtrapolationField(mPostExtrapolation, mode); }
void KFCurve::SetPostExtrapolationCount(int count) { SetExtrapolationField(mPostExtrapolationCount, count); }

KTime KTimeMin(KTime a, KTime b) { return a < b ? a : b; }
KTime KTimeMax(KTime a, KTime b) { return a > b ? a : b; }

void KFbxSetBits(int* word, int mask, bool on) {
  if (word) *word = on ? (*word | mask) : (*word & ~mask);
}

bool KFbxHasAllBits(int word, int mask) { return (word & mask) == mask; }

// ---------------------------------------------------------------- attributes

KFCurveKeyAttr* KFCurve::MakeKeyAttrUnique(int i) {
  KFCurveKeySlot& slot = KeyAddress(i);
  // Copy on write: a record with one holder can be edited in place. With three holders, the key
  // gets a copy with count 1 and the old record drops to 2.
  if (slot.attr && slot.attr->references < 2) return slot.attr;
  KFCurveKeyAttr* fresh = KFCurveKeyAttrPool::Take();
  if (!fresh) return nullptr;
  if (slot.attr) {
    CopyWords(*fresh, *slot.attr);
    // The count was at least 2 here, so it cannot reach zero and the record need not go back to
    // the pool.
    --slot.attr->references;
  }
  fresh->references = 1;
  slot.attr = fresh;
  return fresh;
}

KFCurveKeyAttr* KFCurve::GetKeyAttrForWrite(int i) {
  KFCurveKeyAttr* attr = KeyAttr(i);
  if (attr && attr->references < 2) return attr;
  // The result is null when the pool has no record to give; the callers then return and leave the
  // key as it was.
  return MakeKeyAttrUnique(i);
}

void KFCurve::ShareAttr(int i, KFCurveKeyAttr* record) {
  KFCurveKeySlot& slot = KeyAddress(i);
  if (slot.attr == record) return;
  if (record) ++record->references;
  // The new record is counted before the old one is released, and the early return above keeps a
  // key that already holds the record from changing any count.
  KFCurveReleaseKeyAttr(slot.attr);
  slot.attr = record;
}

void KFCurve::UpdateKeyFlags(int i, uint32_t bits, uint32_t mask, int event) {
  uint32_t flags = GetKeyFlags(i);
  // Bits outside the mask survive: flags 1100 with mask 0110 and bits 0010 give 1010 in binary.
  uint32_t wanted = (flags & ~mask) | (bits & mask);
  // A key without a record reads as flags 0, so equal flags are not enough to stop here: the key
  // must still be given a record.
  if (wanted == flags && KeyAttr(i)) return;
  KFCurveKeyAttr* attr = GetKeyAttrForWrite(i);
  if (!attr) return;
  attr->flags = wanted;
  ResetEvaluationCache();
  NotifyChange(event, i);
}

void KFCurve::ModifyAttrWord(int i, int n, uint32_t word) {
  const KFCurveKeyAttr* current = KeyAttr(i);
  // Compares raw words, not floats, so 0.0 and -0.0 count as different. SetKeyDataValue compares
  // decoded floats instead.
  if (current && current->data[n] == word) return;
  KFCurveKeyAttr* attr = GetKeyAttrForWrite(i);
  if (!attr) return;
  attr->data[n] = word;
  ResetEvaluationCache();
  NotifyChange(kEventAttr, i);
}

void KFCurve::SetKeyAttribute(int i, const KFCurveKeyAttr& attr) {
  if (i < 0) return;
  int count = GetKeyCount();
  if (i >= count) {
    // An index at or past the end extends the list. The key count is raised only at the end of the
    // method, once the new keys have their records.
    mStorage.AllocateKeyBlocks(i + 1, false);
    if (i >= (mStorage.GetLastAllocatedBlock() + 1) * KFCURVE_KEYS_PER_BLOCK)
      return;  // no room: the storage could not grow
  }
  KFCurveKeySlot& slot = KeyAddress(i);
  // Returns without any event when nothing changes. ReplaceKey depends on this: it compares
  // mChangeCount to learn whether an event was sent.
  if (slot.attr && slot.attr->IsEqual(attr) && slot.attr->flags == attr.flags) return;
  if (!slot.attr || slot.attr->references >= 2) {
    // A partner is offered only for a key that is already counted as the last one, so this early
    // return cannot skip the append steps below.
    if (KFCurveKeyAttr* partner = BracketMergePartner(i, attr)) {
      ShareAttr(i, partner);
      ResetEvaluationCache();
      NotifyChange(kEventWhole, i);
      return;
    }
    KFCurveKeyAttr* fresh = KFCurveKeyAttrPool::Take();
    if (!fresh) return;
    // The old record is released only after a new one was obtained, so a failed Take leaves the
    // key with its previous attributes.
    KFCurveReleaseKeyAttr(slot.attr);
    slot.attr = fresh;
  }
  CopyWords(*slot.attr, attr);
  slot.attr->references = 1;
  ResetEvaluationCache();
  if (i >= count) {
    // Keys skipped over by the new index get the default record, so none is left without one. With
    // 3 keys and i = 5, keys 3 and 4 get it, the count becomes 6 and the events name 3 and 5.
    KFCurveKeyAttr* defaultAttr = KFCurveKeyAttrPool::GetDefault();
    for (int k = count; k < i; ++k)
      ShareAttr(k, defaultAttr);
    mStorage.SetKeyCount(i + 1);
    NotifyChange(kEventAdd, count);
    NotifyChange(kEventAdd, i);
  } else {
    NotifyChange(kEventWhole, i);
  }
}

// The record that the merge at the end of the open bracket would give key i
// once it holds attr: its predecessor's when equal, else the default record
// when equal. Only for the key AddKey has just appended, which the add event
// puts in the merged range; sharing it now spares a record taken per key and
// given back by the merge, with the same sharing and reference counts after.
KFCurveKeyAttr* KFCurve::BracketMergePartner(int i, const KFCurveKeyAttr& attr) const {
  const int count = GetKeyCount();
  // All conditions must hold for the early sharing to match what the merge would do: the key is
  // the last one, AddKey appended it in this bracket, and the bracket's end is due to merge.
  if (i <= 0 || i != mAppendedInBracket || i != count - 1 || mModifyDepth <= 0 || !MergesAtBracketEnd(count))
    return nullptr;
  KFCurveKeyAttr* previous = KeyAddress(i - 1).attr;
  if (previous && previous->IsEqual(attr)) return previous;
  KFCurveKeyAttr* defaultAttr = KFCurveKeyAttrPool::GetDefault();
  if (defaultAttr && defaultAttr->IsEqual(attr)) return defaultAttr;
  return nullptr;
}

void KFCurve::SetKeyTangentMode(int i, uint32_t mode, bool keepTimeDependence) {
  uint32_t flags = GetKeyFlags(i);
  uint32_t wanted = (flags & ~KFCURVE_TANGEANT_ALL) | (mode & KFCURVE_TANGEANT_ALL);
  // The time-independent bit is added only for a cubic key with an automatic tangent, and only if
  // the caller did not ask to keep the time dependence.
  if (!keepTimeDependence && (wanted & KFCURVE_INTERPOLATION_ALL) == KFCURVE_INTERPOLATION_CUBIC &&
      (wanted & KFCURVE_TANGEANT_AUTO))
    wanted |= KFCURVE_GENERIC_TIME_INDEPENDENT;
  // The mask covers the whole word because wanted already carries over the flags that must not
  // change.
  UpdateKeyFlags(i, wanted, 0xFFFFFFFFu, kEventAttr);
}

void KFCurve::SetKeyInterpolation(int i, uint32_t interpolation) {
  interpolation &= KFCURVE_INTERPOLATION_ALL;
  if (KeyAttr(i) && GetKeyInterpolation(i) == interpolation) return;
  KFCurveKeyAttr* attr = GetKeyAttrForWrite(i);
  if (!attr) return;
  KFCurveKeyAttrWords::SetInterpolation(attr->flags, attr->data, interpolation);
  ResetEvaluationCache();
  NotifyChange(kEventAttr, i);
}

void KFCurve::SetKeyConstantMode(int i, uint32_t mode) {
  if (GetKeyInterpolation(i) == KFCURVE_INTERPOLATION_CONSTANT)
    UpdateKeyFlags(i, mode, KFCURVE_CONSTANT_ALL, kEventAttr);
}

void KFCurve::SetKeyWeightedBits(int i, uint32_t bits, uint32_t mask) {
  UpdateKeyFlags(i, bits, mask & KFCURVE_WEIGHTED_ALL, kEventAttr);
}

void KFCurve::SetKeyVelocityBits(int i, uint32_t bits, uint32_t mask) {
  UpdateKeyFlags(i, bits, mask & KFCURVE_VELOCITY_ALL, kEventAttr);
}

void KFCurve::SetKeyDataValue(int i, int n, float value) {
  if (n < 0 || n > 5) return;
  const KFCurveKeyAttr* current = KeyAttr(i);
  uint32_t probe[4] = {0, 0, 0, 0};
  if (current) std::memcpy(probe, current->data, sizeof probe);
  // Six values are packed into four words, so the new value is encoded into a scratch copy first.
  // Comparing the values after decoding means that a difference lost in the encoding takes no
  // record and sends no event.
  KFCurveKeyAttrWords::SetDataValue(probe, n, value);
  if (current) {
    float before = KFCurveKeyAttrWords::GetDataValue(current->data, n);
    float after = KFCurveKeyAttrWords::GetDataValue(probe, n);
    if (before == after) return;
  }
  KFCurveKeyAttr* attr = GetKeyAttrForWrite(i);
  if (!attr) return;
  std::memcpy(attr->data, probe, sizeof probe);
  ResetEvaluationCache();
  NotifyChange(kEventAttr, i);
}

void KFCurve::SetKeyDataFloat(int i, int n, float value) {
  if (n >= 0 && n < 4) ModifyAttrWord(i, n, KFCurveFloatToWord(value));
}

void KFCurve::SetKeyTangentVisibility(int i, uint32_t bits) {
  if (i < 0 || i >= GetKeyCount() || !KeyAttr(i)) return;
  uint32_t flags = GetKeyFlags(i);
  if ((flags & KFCURVE_TANGEANT_SHOW_BOTH) == (bits & KFCURVE_TANGEANT_SHOW_BOTH)) return;
  KFCurveKeyAttr* attr = GetKeyAttrForWrite(i);
  if (!attr) return;
  attr->flags = (flags & ~KFCURVE_TANGEANT_SHOW_BOTH) | (bits & KFCURVE_TANGEANT_SHOW_BOTH);
  // Showing or hiding tangents does not alter the curve's shape: the evaluation cache is kept and
  // the change is reported as a selection event.
  NotifyChange(KFCURVEEVENT_SELECTION, i);
}

void KFCurve::SetKey(int i, KTime time, float value, uint32_t interpolation, uint32_t tangentMode, float data0,
                     float data1, uint32_t weightedBits, float rightWeight, float nextLeftWeight, float rightVelocity,
                     float nextLeftVelocity) {
  if (i < 0 || i > GetKeyCount()) return;  // only existing keys, or the one after the last
  KFCurveKeyAttr attr{};
  // Starting from the present record hands its flags and data words to Set as the base; a key
  // being appended starts from zeros.
  if (i < GetKeyCount() && KeyAttr(i)) attr = *KeyAttr(i);
  KFCurveKeyAttrWords::Set(attr.flags, attr.data, interpolation, tangentMode, data0, data1, weightedBits, rightWeight,
                           nextLeftWeight, rightVelocity, nextLeftVelocity);
  SetKeyAttribute(i, attr);
  // SetKeyAttribute may fail to append for lack of room, and then slot i is not part of the list
  // and must not be written.
  if (i < GetKeyCount()) {
    KeyAddress(i).time = time.Get();
    KeyAddress(i).value = value;
  }
  ResetEvaluationCache();
}

void KFCurve::SetKeyTCB(int i, KTime time, float value, float tension, float continuity, float bias) {
  if (i < 0 || i > GetKeyCount()) return;
  // From an empty attribute, so that no earlier weight or velocity setting of
  // the key survives: the TCB key starts with the cubic defaults.
  KFCurveKeyAttr attr{};
  KFCurveKeyAttrWords::SetTCB(attr.flags, attr.data, tension, continuity, bias);
  SetKeyAttribute(i, attr);
  if (i < GetKeyCount()) {
    KeyAddress(i).time = time.Get();
    KeyAddress(i).value = value;
  }
  ResetEvaluationCache();
}

void KFCurve::KeyMultTangent(int i, float factor) {
  if (factor == 1.0f || i < 0 || i >= GetKeyCount()) return;
  const KFCurveKeyAttr* record = KeyAttr(i);
  if (!record || (record->flags & KFCURVE_INTERPOLATION_ALL) != KFCURVE_INTERPOLATION_CUBIC) return;
  auto storesUserSlopes = [](uint32_t mode) { return mode == KFCURVE_TANGEANT_USER || mode == KFCURVE_TANGEANT_BREAK; };
  uint32_t mode = record->flags & KFCURVE_TANGEANT_TYPE_MASK;
  KFCurveKeyAttr* own = nullptr;
  // A user or break key has both of its words scaled. An automatic key has only data[1] scaled,
  // and only if the next key stores user slopes. Other tangent modes are left alone.
  if (storesUserSlopes(mode)) {
    own = GetKeyAttrForWrite(i);
    if (!own) return;
    own->data[0] = KFCurveFloatToWord(KFCurveWordToFloat(own->data[0]) * factor);
  } else if (mode != KFCURVE_TANGEANT_AUTO && mode != KFCURVE_TANGEANT_AUTO_BREAK) {
    return;
  }
  bool nextUser =
      i + 1 < GetKeyCount() && KeyAttr(i + 1) && storesUserSlopes(KeyAttr(i + 1)->flags & KFCURVE_TANGEANT_TYPE_MASK);
  if (!own && !nextUser) return;
  if (!own) own = GetKeyAttrForWrite(i);
  if (!own) return;
  own->data[1] = KFCurveFloatToWord(KFCurveWordToFloat(own->data[1]) * factor);
  ResetEvaluationCache();
  NotifyChange(kEventAttr, i);
}

void KFCurve::KeyMultValue(int i, float factor) {
  KeyAddress(i).value *= factor;
  ResetEvaluationCache();
  NotifyChange(kEventValue, i);
}

// ---------------------------------------------------------------- key list

double KFCurve::FindKey(KTime time, int* hint) { return FindKeyFrom(time, hint ? *hint : mLastFoundIndex); }

// From the hint the search steps 1, 2, 4, ... keys towards the time, then
// halves the last step: the keys a step-by-step walk from the hint would stop
// at, for keys in time order, in O(log distance) reads.
double KFCurve::FindKeyFrom(KTime time, int& hint) const {
  // A whole number means a key at exactly that time; a fraction gives the place between two keys.
  // With keys at 0, 10 and 20, time 15 gives 1.5, whose ceiling 2 is the insertion index. Before
  // the first key the result is -0.5, after the last it is count - 0.5, so the ceiling still gives
  // 0 or count. An empty list gives -1.
  int count = GetKeyCount();
  if (count == 0) return -1.0;
  int* where = &hint;
  int n = *where;
  // The hint can lie outside the list: this method stores count in it for a time after the last
  // key, and keys may have been removed since.
  if (n < 0) n = 0;
  if (n > count - 1) n = count - 1;
  int64_t t = time.Get();
  if (t < KeyAddress(n).time) {
    // The first key after t at or below n: keys lo (or none, -1) is not after t,
    // key hi is.
    int hi = n, lo = -1;
    // From key 10 the probes are 9, 7 and 3. For a time between keys 4 and 5 the probe at 3 ends
    // the loop with lo = 3 and hi = 7, and the halving below narrows that to 4 and 5.
    for (int step = 1; hi - step >= 0; step *= 2) {
      if (KeyAddress(hi - step).time <= t) {
        lo = hi - step;
        break;
      }
      hi -= step;
    }
    while (hi - lo > 1) {
      int mid = lo + (hi - lo) / 2;
      (KeyAddress(mid).time > t ? hi : lo) = mid;
    }
    n = hi;
    if (n == 0) {
      *where = 0;
      return -0.5;
    }
    int m = n - 1;
    *where = m;
    KTime tm(KeyAddress(m).time), tn(KeyAddress(n).time);
    // A time equal to key m needs no case of its own: the quotient is 0 and the result is the
    // whole number m. The divisor is positive, since key n is later than the time and key m is
    // not.
    return m + (time - tm).GetSeconds() / (tn - tm).GetSeconds();
  }
  if (t == KeyAddress(n).time) {
    *where = n;
    return n;
  }
  // The last key before t at or above n: key lo is before t, key hi (or none,
  // count) is not.
  int lo = n, hi = count;
  for (int step = 1; lo + step < count; step *= 2) {
    // The test includes equality, so a key at exactly this time ends up as n + 1. The quotient at
    // the end is then 1 and the sum is again a whole number.
    if (KeyAddress(lo + step).time >= t) {
      hi = lo + step;
      break;
    }
    lo += step;
  }
  while (hi - lo > 1) {
    int mid = lo + (hi - lo) / 2;
    (KeyAddress(mid).time < t ? lo : hi) = mid;
  }
  n = lo;
  if (n == count - 1) {
    *where = count;
    return count - 0.5;
  }
  *where = n + 1;
  KTime tn(KeyAddress(n).time), tnext(KeyAddress(n + 1).time);
  return n + (time - tn).GetSeconds() / (tnext - tn).GetSeconds();
}

void KFCurve::InsertSlot(int p) {
  int count = GetKeyCount();
  // Runs from the end down so that no slot is overwritten before it has been moved. The records
  // move along with their slots, so no count changes.
  for (int j = count; j > p; --j)
    KeyAddress(j) = KeyAddress(j - 1);
  // The record of this slot now belongs to slot p + 1. If the pointer stayed, giving the new key
  // its attributes would release a record still in use.
  KeyAddress(p) = KFCurveKeySlot{0, nullptr, 0.0f};
  mStorage.SetKeyCount(count + 1);
}

void KFCurve::RemoveSlots(int first, int last) {
  int count = GetKeyCount();
  int removed = last - first + 1;
  // The counts are settled before the slots move. Removing keys 1 and 2 of 5 releases their
  // records, moves slots 3 and 4 down to 1 and 2, blanks slots 3 and 4 and sets the count to 3.
  for (int j = first; j <= last; ++j) {
    KFCurveReleaseKeyAttr(KeyAddress(j).attr);
    KeyAddress(j).attr = nullptr;
  }
  for (int j = first; j + removed < count; ++j)
    KeyAddress(j) = KeyAddress(j + removed);
  // The tail still holds copies of moved record pointers. They are blanked without a release,
  // because the moved slots own those references.
  for (int j = count - removed; j < count; ++j)
    KeyAddress(j) = KFCurveKeySlot{0, nullptr, 0.0f};
  mStorage.SetKeyCount(count - removed);
}

namespace {

// Room for one more key; single insertions grow even a fixed storage.
bool MakeRoom(KFCurveKeyStorage& storage, int n) {
  storage.AllocateKeyBlocks(n, false);
  return n <= (storage.GetLastAllocatedBlock() + 1) * KFCURVE_KEYS_PER_BLOCK;
}

}  // namespace

int KFCurve::AddKey(KTime time, const KFCurveKey& key, int* hint) {
  if (!MakeRoom(mStorage, GetKeyCount() + 1)) return -1;
  ResetEvaluationCache();
  int p = GetKeyCount();
  // A key after the last one is appended without a search.
  if (p > 0 && time.Get() <= KeyAddress(p - 1).time) {
    double f = FindKey(time, hint);
    // The search found a key at this very time: it is replaced, so that no two keys added this way
    // share a time.
    if (f == std::floor(f)) {
      KFCurveKey replacement = key;
      replacement.mTime = time;
      ReplaceKey(int(f), replacement);
      return int(f);
    }
    p = int(std::ceil(f));
  }
  InsertSlot(p);
  // Must be set before SetKeyAttribute below, which reads it through BracketMergePartner. An
  // insertion before the end, or one outside a bracket, resets it to -1.
  mAppendedInBracket = mModifyDepth > 0 && p == GetKeyCount() - 1 ? p : -1;
  KeyAddress(p).time = time.Get();
  KeyAddress(p).value = key.mValue;
  KFCurveKeyAttr attr{};
  attr.flags = key.mFlags;
  std::memcpy(attr.data, key.mData, sizeof attr.data);
  SetKeyAttribute(p, attr);
  if (!KeyAttr(p)) ShareAttr(p, KFCurveKeyAttrPool::GetDefault());  // out of records: keep the key valid
  if (hint)
    *hint = p;
  else
    mLastFoundIndex = p;
  NotifyChange(kEventAdd, p);
  return p;
}

int KFCurve::AddKeyFrom(KTime time, const KFCurve& source, int sourceIndex, int* hint) {
  // Taken by value before any slot moves: source may be this same curve, and InsertSlot would then
  // shift the key at sourceIndex.
  KFCurveKeySlot from = source.KeyAddress(sourceIndex);
  if (!MakeRoom(mStorage, GetKeyCount() + 1)) return -1;
  ResetEvaluationCache();
  int p = GetKeyCount();
  if (p > 0 && time.Get() <= KeyAddress(p - 1).time) {
    double f = FindKey(time, hint);
    if (f == std::floor(f)) {
      p = int(f);
      KeyAddress(p).time = time.Get();
      KeyAddress(p).value = from.value;
      ShareAttr(p, from.attr);
      return p;
    }
    p = int(std::ceil(f));
  }
  InsertSlot(p);
  KeyAddress(p).time = time.Get();
  KeyAddress(p).value = from.value;
  // The record is shared with the source curve, not copied. A later attribute edit on either side
  // takes its own copy first.
  ShareAttr(p, from.attr ? from.attr : KFCurveKeyAttrPool::GetDefault());
  if (hint)
    *hint = p;
  else
    mLastFoundIndex = p;
  NotifyChange(kEventWhole, p);
  NotifyChange(kEventAdd, p);
  return p;
}

int KFCurve::AddKeyAt(KTime time, int* hint) {
  KFCurveKey key;
  // The value is evaluated before the key goes in, so the new key lies on the curve as it was. A
  // key already at that time is replaced by AddKey.
  key.Set(time, Evaluate(time, hint));
  return AddKey(time, key, hint);
}

int KFCurve::AppendKey(KTime time, float value) {
  int count = GetKeyCount();
  // Only an earlier time is refused; one equal to the last key's is accepted, unlike in FitsAt.
  if (count > 0 && time.Get() < KeyAddress(count - 1).time) return -1;
  KFCurveKeyAttr* defaultAttr = KFCurveKeyAttrPool::GetDefault();
  if (!defaultAttr || !MakeRoom(mStorage, count + 1)) return -1;
  // The slot is written beyond the counted keys with a null record, so ShareAttr has nothing to
  // release, and it is counted only once complete.
  KeyAddress(count) = KFCurveKeySlot{time.Get(), nullptr, value};
  ShareAttr(count, defaultAttr);
  mStorage.SetKeyCount(count + 1);
  // This path raises the change counter itself, as it does not go through NotifyChange.
  ++mChangeCount;
  ResetEvaluationCache();
  return count;
}

int KFCurve::AppendKeyFrom(KTime time, const KFCurve& source, int sourceIndex) {
  int count = GetKeyCount();
  if (count > 0 && time.Get() < KeyAddress(count - 1).time) return -1;
  KFCurveKeySlot from = source.KeyAddress(sourceIndex);
  // Resolved before the storage grows, so a missing default record refuses the append with the
  // curve unchanged.
  KFCurveKeyAttr* attr = from.attr ? from.attr : KFCurveKeyAttrPool::GetDefault();
  if (!attr || !MakeRoom(mStorage, count + 1)) return -1;
  KeyAddress(count) = KFCurveKeySlot{time.Get(), nullptr, from.value};
  ShareAttr(count, attr);
  mStorage.SetKeyCount(count + 1);
  ResetEvaluationCache();
  NotifyChange(kEventAdd, count);
  return count;
}

namespace {

// Whether time fits at index i between its neighbours (i may be count: append).
bool FitsAt(const KFCurve& curve, int i, KTime time) {
  int count = curve.GetKeyCount();
  if (i < 0 || i > count) return false;
  // The time must be strictly between the neighbours. With keys at 0, 10 and 20, index 1 takes
  // times above 0 and below 20, and index 3 takes those above 20.
  if (i > 0 && !(curve.GetKeyTime(i - 1) < time)) return false;
  if (i < count - 1 && !(curve.GetKeyTime(i + 1) > time)) return false;
  return true;
}

}  // namespace

bool KFCurve::ReplaceKey(int i, const KFCurveKey& key) {
  ResetEvaluationCache();
  if (!FitsAt(*this, i, key.mTime)) return false;
  bool existing = i < GetKeyCount();
  // SetKeyAttribute sends no event if the attributes already match. Comparing the counter
  // afterwards shows whether the time and value still have to be reported, and avoids a second
  // event when they do not.
  int changes = mChangeCount;
  KFCurveKeyAttr attr{};
  attr.flags = key.mFlags;
  std::memcpy(attr.data, key.mData, sizeof attr.data);
  SetKeyAttribute(i, attr);
  if (i >= GetKeyCount()) return false;  // the storage could not grow
  KeyAddress(i).time = key.mTime.Get();
  KeyAddress(i).value = key.mValue;
  if (existing && changes == mChangeCount)
    NotifyChange(kEventWhole, i);  // same attributes, yet time or value may have changed
  return true;
}

bool KFCurve::AppendKeyForMerge(const KFCurveKey& key) {
  int count = GetKeyCount();
  KFCurveKeyAttr attr{};
  attr.flags = key.mFlags;
  std::memcpy(attr.data, key.mData, sizeof attr.data);
  KFCurveKeyAttr* last = count > 0 ? KeyAttr(count - 1) : nullptr;
  // Only a key whose attributes equal the last key's is handled below, by sharing that record
  // instead of taking one from the pool.
  if (!last || !last->IsEqual(attr)) return ReplaceKey(count, key);
  // Same checks, storage growth and events as ReplaceKey appending a key.
  ResetEvaluationCache();
  if (!FitsAt(*this, count, key.mTime) || !MakeRoom(mStorage, count + 1)) return false;
  KeyAddress(count) = KFCurveKeySlot{key.mTime.Get(), nullptr, key.mValue};
  ShareAttr(count, last);
  mStorage.SetKeyCount(count + 1);
  // Two events on purpose: SetKeyAttribute reports an append by its first and last new index,
  // which coincide for a single key. mChangeCount so rises by 2 on both paths.
  NotifyChange(kEventAdd, count);
  NotifyChange(kEventAdd, count);
  return true;
}

bool KFCurve::ReplaceKeyFrom(int i, const KFCurve& source, int sourceIndex) {
  ResetEvaluationCache();
  KFCurveKeySlot from = source.KeyAddress(sourceIndex);
  // The key keeps its source time, and that time must fit between the neighbours here.
  if (!FitsAt(*this, i, KTime(from.time))) return false;
  int count = GetKeyCount();
  if (i == count && !MakeRoom(mStorage, count + 1)) return false;
  KeyAddress(i).time = from.time;
  KeyAddress(i).value = from.value;
  ShareAttr(i, from.attr ? from.attr : KFCurveKeyAttrPool::GetDefault());
  if (i == count) {
    mStorage.SetKeyCount(count + 1);
    NotifyChange(kEventAdd, i);
    NotifyChange(kEventAdd, i);
  } else {
    NotifyChange(kEventWhole, i);
  }
  return true;
}

bool KFCurve::RemoveKey(int i) {
  int count = GetKeyCount();
  if (i < 0 || i >= count) return false;
  ModifyScope scope(*this);
  ResetEvaluationCache();
  if (count == 1) {
    // The last remaining key leaves its value behind as the default value of the now empty curve.
    mDefaultValue = KeyAddress(0).value;
    NotifyChange(KFCURVEEVENT_CANDIDATE, -1);
  }
  bool restore = i < count - 1;
  KFCurveTangentInfo left;
  // The removal would change the left tangent of the following key, so it is read first and
  // written back afterwards. Removing key 2 of 5 reads it from key 3 and restores it at index 2,
  // where that key has moved.
  if (restore) left = GetKeyLeftTangent(i + 1);
  RemoveSlots(i, i);
  if (restore) SetKeyLeftTangent(i, left, true);
  NotifyChange(kEventRemove, i);
  return true;
}

bool KFCurve::RemoveKeys(int first, int last) {
  int count = GetKeyCount();
  if (count == 0) return false;
  if (first < 0) first = 0;
  if (last > count - 1) last = count - 1;
  // A range that is empty after clamping counts as success with nothing to remove, while a curve
  // without keys returned false above.
  if (first > last) return true;
  if (first == last) return RemoveKey(first);
  ModifyScope scope(*this);
  ResetEvaluationCache();
  if (first == 0 && last == count - 1) {
    // Of all the removed keys the first one supplies the new default value.
    mDefaultValue = KeyAddress(0).value;
    NotifyChange(KFCURVEEVENT_CANDIDATE, -1);
    ClearKeys();
    return true;
  }
  bool restore = last + 1 < count;
  KFCurveTangentInfo left;
  if (restore) left = GetKeyLeftTangent(last + 1);
  RemoveSlots(first, last);
  if (restore) SetKeyLeftTangent(first, left, true);
  NotifyChange(kEventRemove, first);
  NotifyChange(kEventRemove, last);
  return true;
}

bool KFCurve::RemoveKeysInSpan(KTime start, KTime stop, bool inclusive) {
  int count = GetKeyCount();
  if (count == 0 || stop < start) return false;
  // Rounding inwards picks the keys inside the span. With keys at 0, 10, 20 and 30, the span 5 to
  // 20 gives 0.5 and 2, hence keys 1 and 2; the exclusive form also drops key 2, which lies on the
  // stop time.
  int first = int(std::ceil(FindKey(start)));
  int last = int(std::floor(FindKey(stop)));
  if (first < 0) first = 0;
  if (last > count - 1) last = count - 1;
  if (!inclusive) {
    if (first < count && GetKeyTime(first) == start) ++first;
    if (last >= 0 && GetKeyTime(last) == stop) --last;
  }
  // Also catches a span before the first key, where last is -1, and one after the last key, where
  // first equals count.
  if (first > last) return false;
  return RemoveKeys(first, last);
}

void KFCurve::ClearKeys() {
  ModifyScope scope(*this);
  ResetEvaluationCache();
  // Read before the storage is cleared, since the closing event needs the old count.
  int count = GetKeyCount();
  mStorage.ClearKeys();
  NotifyChange(kEventRemove, 0);
  NotifyChange(kEventRemove, count);
}

template <typename Visit> void KFCurve::ForKeys(bool selectedOnly, Visit visit) {
  for (int i = 0; i < GetKeyCount(); ++i)
    if (!selectedOnly || (GetKeyFlags(i) & KFCURVE_SELECT_POINT)) visit(i);
}

void KFCurve::SetAllValues(bool selectedOnly, float value) {
  ModifyScope scope(*this);
  ResetEvaluationCache();
  // Without keys the default value is all there is to set; with keys it stays as it was.
  // ScaleValues, by contrast, scales the default value whether or not there are keys.
  if (GetKeyCount() == 0 && !selectedOnly) SetValue(value);
  ForKeys(selectedOnly, [&](int i) { SetKeyValue(i, value); });
}

void KFCurve::ScaleValues(bool selectedOnly, float factor) {
  ModifyScope scope(*this);
  ResetEvaluationCache();
  if (!selectedOnly) SetValue(mDefaultValue * factor);
  ForKeys(selectedOnly, [&](int i) { KeyMultValue(i, factor); });
}

void KFCurve::ScaleValuesAndSlopes(bool selectedOnly, float factor) {
  ModifyScope scope(*this);
  ScaleValues(selectedOnly, factor);
  // Calls KeyMultTangent directly instead of ScaleSlopes, which would scale the default value a
  // second time.
  ForKeys(selectedOnly, [&](int i) { KeyMultTangent(i, factor); });
}

void KFCurve::ScaleSlopes(bool selectedOnly, float factor) {
  ModifyScope scope(*this);
  ResetEvaluationCache();
  if (!selectedOnly) SetValue(mDefaultValue * factor);
  ForKeys(selectedOnly, [&](int i) { KeyMultTangent(i, factor); });
}

namespace {

// Rewrites flag bits of the chosen keys while keeping their records shared: each
// distinct record gets one rewritten copy, so records shared with other curves
// (or the process-wide default record) stay untouched.
template <typename Choose> bool RewriteFlags(KFCurve& curve, uint32_t bits, uint32_t mask, Choose choose) {
  std::unordered_map<KFCurveKeyAttr*, KFCurveKeyAttr*> rewritten;
  bool changed = false;
  for (int i = 0; i < curve.GetKeyCount(); ++i) {
    KFCurveKeySlot& slot = curve.KeyAddress(i);
    if (!slot.attr || !choose(slot.attr->flags)) continue;
    uint32_t wanted = (slot.attr->flags & ~mask) | (bits & mask);
    if (wanted == slot.attr->flags) continue;
    // One entry per distinct old record. If three chosen keys share a record with 7 holders, they
    // end up sharing one copy with count 3 and the old record keeps 4.
    KFCurveKeyAttr*& copy = rewritten[slot.attr];
    if (!copy) {
      copy = KFCurveKeyAttrPool::Take();
      if (!copy) continue;
      *copy = *slot.attr;
      copy->flags = wanted;
      // The copy took over the old count, so it is reset here; each key that adopts it adds itself
      // below.
      copy->references = 0;
    }
    ++copy->references;
    KFCurveReleaseKeyAttr(slot.attr);
    slot.attr = copy;
    changed = true;
  }
  return changed;
}

}  // namespace

void KFCurve::SelectAllKeys() {
  if (RewriteFlags(*this, KFCURVE_SELECT_POINT, KFCURVE_SELECT_ALL, [](uint32_t) { return true; }))
    NotifyChange(KFCURVEEVENT_SELECTION, 0);
}

void KFCurve::UnselectAllKeys() {
  ModifyScope scope(*this);
  // The events go out before the flags are rewritten, because afterwards the selection bit that
  // picks the keys is gone.
  for (int i = 0; i < GetKeyCount(); ++i)
    if (GetKeyFlags(i) & KFCURVE_SELECT_POINT) NotifyChange(KFCURVEEVENT_SELECTION, i);
  RewriteFlags(*this, 0, KFCURVE_SELECT_ALL, [](uint32_t flags) { return (flags & KFCURVE_SELECT_POINT) != 0; });
}

void KFCurve::HideAllTangents() {
  if (RewriteFlags(*this, 0, KFCURVE_TANGEANT_SHOW_BOTH, [](uint32_t) { return true; }))
    NotifyChange(KFCURVEEVENT_SELECTION, 0);
}

// ---------------------------------------------------------------- storage

void KFCurve::ReserveKeys(int n, bool clear) {
  // The check for a fixed storage is made here only; AllocateKeyBlocks passes the request on
  // without it.
  if (!IsStorageFixed()) AllocateKeyBlocks(n, clear);
}

void KFCurve::AllocateKeyBlocks(int n, bool clear) {
  mStorage.AllocateKeyBlocks(n, clear);
  ResetEvaluationCache();
}

void KFCurve::Compact() {
  mStorage.Compact();
  ResetEvaluationCache();
}

void KFCurve::SetKeyBlocks(const void* const* blocks, int n) {
  mStorage.SetKeyBlocks(blocks, n);
  ResetEvaluationCache();
}

void KFCurve::MergeKeyAttributes(int first, int last) { mStorage.MergeKeyAttributes(first, last); }

// ---------------------------------------------------------------- events

void KFCurve::NotifyChange(int flags, int keyIndex) {
  mPendingEvent.Add(flags, keyIndex);
  // Selection changes are counted in steps of 0x10000 and other changes in steps of 1: three edits
  // and one selection from zero give 0x10003.
  mChangeCount += (flags & KFCURVEEVENT_SELECTION) ? 0x10000 : 1;
  // With callbacks off the event is kept, not dropped: later changes add to it until
  // EnableCallbacks delivers the sum.
  if (!(mFlags & kCallbacksEnabled)) return;
  for (int c = 0; c < mCallbacks.GetCount(); ++c)
    mCallbacks[c](this, &mPendingEvent, mCallbackData[c]);
  mPendingEvent.Clear();
}

void KFCurve::KeyModifyBegin() {
  // Only the outermost begin forgets the appended key; a nested bracket continues the one around
  // it.
  if (mModifyDepth == 0) mAppendedInBracket = -1;
  ++mModifyDepth;
  mFlags &= ~kCallbacksEnabled;
}

void KFCurve::KeyModifyEnd() {
  if (mModifyDepth <= 0) return;  // an end without a begin
  if (--mModifyDepth > 0) return;
  mAppendedInBracket = -1;
  if (mPendingEvent.mEventCount > 0 && MergesAtBracketEnd(GetKeyCount()) &&
      (mPendingEvent.mEventType & (KFCURVEEVENT_EDITOTHER | KFCURVEEVENT_KEYADD)))
    MergeKeyAttributes(mPendingEvent.mKeyIndexStart - 1, mPendingEvent.mKeyIndexStop);
  ResetEvaluationCache();
  EnableCallbacks(true);
}

bool KFCurve::MergesAtBracketEnd(int count) const {
  return !IsStorageFixed() && (mFlags & kAttributeSharing) && count > mSharingThreshold;
}

bool KFCurve::EnableCallbacks(bool on) {
  bool previous = (mFlags & kCallbacksEnabled) != 0;
  // Asking for the present state changes and delivers nothing. The returned state lets a caller
  // restore it later.
  if (on == previous) return previous;
  if (on) {
    if (mPendingEvent.mEventCount > 0) {
      for (int c = 0; c < mCallbacks.GetCount(); ++c)
        mCallbacks[c](this, &mPendingEvent, mCallbackData[c]);
      mPendingEvent.Clear();
    }
    mFlags |= kCallbacksEnabled;
  } else {
    mFlags &= ~kCallbacksEnabled;
  }
  return previous;
}

void KFCurve::AddCallback(KFCurveCallback callback, void* userData) {
  // The two arrays run in parallel: entry c of one belongs to entry c of the other, so additions
  // and removals must always touch both.
  mCallbacks.Add(callback);
  mCallbackData.Add(userData);
}

void KFCurve::RemoveCallback(KFCurveCallback callback, void* userData) {
  // Searches from the end, so of several equal registrations the latest goes, and one call removes
  // one.
  for (int c = mCallbacks.GetCount() - 1; c >= 0; --c) {
    if (mCallbacks[c] == callback && mCallbackData[c] == userData) {
      mCallbacks.RemoveAt(c);
      mCallbackData.RemoveAt(c);
      return;
    }
  }
}
