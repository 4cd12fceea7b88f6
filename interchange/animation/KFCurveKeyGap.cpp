/*
 * Walks a curve's keys from last to first while keeping a hole in the slots between the keys still
 * being worked on and those already passed. LowerTo carries keys up across the hole, RemoveKeys
 * widens it, and Close shifts the upper keys back and renews their attribute records. mSlots never
 * changes, so the hole is always mSlots - mCount slots wide and a waiting key k sits at slot k +
 * gap.
 */
#include "interchange/animation/KFCurveKeyGap.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kKeyGapRemoved = KFCURVEEVENT_KEYREMOVE | KFCURVEEVENT_KEY;
constexpr int kKeyGapAdded = KFCURVEEVENT_KEYADD | KFCURVEEVENT_KEY;

}  // namespace

KFCurveKeyGap::KFCurveKeyGap(KFCurve& curve)
    : mCurve(curve), mSlots(curve.GetKeyCount()), mBelow(mSlots), mCount(mSlots) {}

void KFCurveKeyGap::SetStorageCount() { mCurve.mStorage.SetKeyCount(mBelow == mCount ? mCount : mSlots); }

void KFCurveKeyGap::LowerTo(int count) {
  count = std::max(count, 0);
  if (mBelow <= count) return;
  // Only the first lowering sets the upper index, since later calls pass smaller ones.
  if (mPassedLast < 0) mPassedLast = mBelow - 1;
  mPassedFirst = count;
  // Key k goes to k + gap; from the top down, no key is overwritten before it moved.
  const int gap = mSlots - mCount;
  // With 10 slots, 8 keys left and 5 of them below, LowerTo(3) moves key 4 to slot 6 and key 3 to
  // slot 5.
  if (gap > 0) {
    for (int k = mBelow - 1; k >= count; --k) {
      Slot(k + gap) = Slot(k);
      Slot(k) = KFCurveKeySlot{0, nullptr, 0.0f};
    }
  }
  mBelow = count;
  SetStorageCount();
}

void KFCurveKeyGap::RemoveKeys(int first, int last) {
  if (first < 0 || last >= mBelow || first > last) return;
  KFCurve::ModifyScope scope(mCurve);
  mCurve.ResetEvaluationCache();
  const int n = last - first + 1;
  const bool repair = last + 1 < mCount;
  KFCurveTangentInfo left;
  // Read while the key still has its old left neighbour; after the shift the same key is at index
  // first.
  if (repair) left = mCurve.GetKeyLeftTangent(last + 1);
  for (int k = first; k <= last; ++k)
    KFCurveReleaseKeyAttr(Slot(k).attr);
  for (int k = first; k + n < mBelow; ++k)
    Slot(k) = Slot(k + n);
  // Cleared without a release: these records have moved to lower slots or were released above.
  for (int k = mBelow - n; k < mBelow; ++k)
    Slot(k) = KFCurveKeySlot{0, nullptr, 0.0f};
  mBelow -= n;
  mCount -= n;
  SetStorageCount();
  if (repair) mCurve.SetKeyLeftTangent(first, left, true);
  mCurve.NotifyChange(kKeyGapRemoved, first);
  if (last != first) mCurve.NotifyChange(kKeyGapRemoved, last);
}

void KFCurveKeyGap::Close() {
  if (mBelow == mCount) return;
  const int back = mBelow;
  const int gap = mSlots - mCount;
  if (gap > 0) {
    for (int k = back; k < mCount; ++k)
      Slot(k) = Slot(k + gap);
    for (int k = mCount; k < mSlots; ++k)
      Slot(k) = KFCurveKeySlot{0, nullptr, 0.0f};
  }
  mBelow = mCount;
  SetStorageCount();

  // Appending a key gives it a record of its own, taken from the pool, unless
  // the merge shares the one of the key before.
  const bool merged = mCurve.GetModifyDepth() == 1 && mCurve.MergesAtBracketEnd(mCount);
  KFCurveKeyAttr* const defaultAttr = KFCurveKeyAttrPool::GetDefault();
  for (int k = back; k < mCount; ++k) {
    KFCurveKeySlot& slot = Slot(k);
    KFCurveKeyAttr* const previous = k > 0 ? Slot(k - 1).attr : nullptr;
    if (merged && previous) {
      if (slot.attr == previous) continue;
      KFCurveKeyAttr none{};
      if (previous->IsEqual(slot.attr ? *slot.attr : none)) {
        mCurve.ShareAttr(k, previous);
        continue;
      }
    }
    // A record held by this key alone stays; a shared or default one is replaced by a private
    // copy.
    if (slot.attr && slot.attr != defaultAttr && slot.attr->references < 2) continue;
    KFCurveKeyAttr* const fresh = KFCurveKeyAttrPool::Take();
    if (!fresh) continue;  // out of records: the key keeps the one it has
    if (slot.attr) {
      fresh->flags = slot.attr->flags;
      std::memcpy(fresh->data, slot.attr->data, sizeof fresh->data);
    }
    fresh->references = 1;
    KFCurveReleaseKeyAttr(slot.attr);
    slot.attr = fresh;
  }
  mCurve.ResetEvaluationCache();
  mCurve.NotifyChange(kKeyGapRemoved, mPassedLast);
  mCurve.NotifyChange(kKeyGapRemoved, mPassedFirst);
  mCurve.NotifyChange(kKeyGapAdded, back);
  mCurve.NotifyChange(kKeyGapAdded, mCount - 1);
}
