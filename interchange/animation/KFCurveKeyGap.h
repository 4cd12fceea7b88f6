#pragma once
// A gap in a curve's key storage for compactions that walk from the last key
// down to the first, removing keys on the way. The keys below the gap keep
// their indices and are a whole curve to the curve's own key functions;
// removing keys there moves only the keys between them and the gap. The keys
// above the gap wait out of reach: each moves once when the gap passes it and
// once when the gap closes, where removing keys from the whole curve would
// move every later key per removal.
//
// While keys wait above the gap the curve holds empty slots: only keys below
// the gap may be read or changed, and the curve's key count is not the number
// of its keys. Close (or the destructor) before the bracket the compaction
// runs in ends.

#include "interchange/animation/KFCurve.h"

class KFCurveKeyGap {
public:
  // An empty gap after the curve's last key.
  explicit KFCurveKeyGap(KFCurve& curve);
  ~KFCurveKeyGap() { Close(); }
  KFCurveKeyGap(const KFCurveKeyGap&) = delete;
  KFCurveKeyGap& operator=(const KFCurveKeyGap&) = delete;

  // Keys below and above the gap.
  int GetKeyCount() const { return mCount; }
  // Moves the gap down until at most `count` keys are below it.
  void LowerTo(int count);
  // KFCurve::RemoveKeys(first, last) for keys below the gap, not all of the
  // curve's: the same tangent repair of the key after them and the same
  // events. That key and the one after it must be below the gap, unless that
  // key is the curve's last.
  void RemoveKeys(int first, int last);
  // Moves the waiting keys back after the keys below the gap. They come back as
  // keys taken out and appended again: each with a record of its own, or with
  // the record of the key before when the two are equal and the end of the
  // only open bracket merges records (KFCurve::AppendKeyForMerge); events as
  // for their removal and addition.
  void Close();

private:
  KFCurveKeySlot& Slot(int i) { return mCurve.KeyAddress(i); }
  // The storage counts the waiting keys and the gap while keys wait, else only
  // the keys below the gap.
  void SetStorageCount();

  KFCurve& mCurve;
  int mSlots;  // the key count when the gap opened
  int mBelow;  // keys below the gap
  int mCount;  // keys below and above
  // Range of the indices keys had when the gap passed them (events).
  int mPassedFirst = -1;
  int mPassedLast = -1;
};
