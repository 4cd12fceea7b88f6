// Shape-keeping editing operations of the function curve.
#include "interchange/animation/KFCurve.h"
#include "interchange/animation/KFCurveFlags.h"
#include "interchange/animation/KFCurveTangentMath.h"

#include <cmath>

namespace {

using kfcurve_flags::IsAuto;
using kfcurve_flags::IsBroken;
using kfcurve_flags::IsCubic;
using kfcurve_flags::IsTCB;
using kfcurve_flags::IsUser;

// Variants are compared for equality, not tested as bits, so a call passes exactly one of them.
// Smooth keeps the curve's slope, tension and continuity make a flat corner, shape also preserves
// the segment's weights.
constexpr int kVariantSmooth = 0;
constexpr int kVariantTension = 0x100000;
constexpr int kVariantContinuity = 0x200000;
constexpr int kVariantShape = 0x400000;

bool IsCorner(int variant) { return variant == kVariantTension || variant == kVariantContinuity; }

// The record a placed key starts from.
KFCurveKey BuildKey(KTime time, float value, uint32_t interpolation, uint32_t mode, int variant) {
  KFCurveKey key;
  interpolation &= KFCURVE_INTERPOLATION_ALL;
  // A TCB key stores three parameters instead of slopes, so the variant turns into them: tension
  // gives (1, 0, 0), continuity (0, -1, 0), the others (0, 0, 0).
  if (interpolation == KFCURVE_INTERPOLATION_CUBIC && IsTCB(mode)) {
    float tension = variant == kVariantTension ? 1.0f : 0.0f;
    float continuity = variant == kVariantContinuity ? -1.0f : 0.0f;
    key.SetTCB(time, value, tension, continuity, 0.0f);
    return key;
  }
  float data0 = 0.0f;
  if (interpolation == KFCURVE_INTERPOLATION_CUBIC && IsAuto(mode) && IsCorner(variant)) {
    mode |= KFCURVE_GENERIC_BREAK;
    data0 = 100.0f;
  }
  key.Set(time, value, interpolation, mode, data0, 0.0f);
  return key;
}

}  // namespace

// The new key takes the curve's evaluated value, and interpolation and tangent mode from the key
// to its left, or from key 0 when the time lies before it. An occupied time returns that key's
// index with nothing changed, hint included. An empty curve or a time past the last key goes to
// AddKeyAt.
int KFCurve::InsertKey(KTime time, int* hint) {
  int count = GetKeyCount();
  if (count == 0 || time > GetKeyTime(count - 1)) return AddKeyAt(time, hint);
  int r = int(std::ceil(FindKey(time)));
  if (r > count - 1) r = count - 1;
  if (r < 0) r = 0;
  if (GetKeyTime(r) == time) return r;
  int from = r > 0 ? r - 1 : 0;
  uint32_t interpolation = GetKeyInterpolation(from);
  uint32_t mode = GetKeyTangentMode(from);
  // PlaceKey below gets KTIME_INFINITE, meaning it works from the cached time and value, so this
  // evaluation has to come first.
  EvaluateCached(time);
  int placed = r;
  PlaceKey(&placed, interpolation, mode, kVariantSmooth, true, KTIME_INFINITE, 0.0);
  if (hint) *hint = placed;
  return r;
}

// Puts a key at the cached time with the cached value, by adding one or reworking the key found
// within tolerance. It samples the neighbours' tangents, changes the keys, then writes the
// tangents back. A key's left side is stored in the record of the key before it, so an insertion
// also disturbs the next key's left side.
bool KFCurve::PlaceKey(int* index, uint32_t interpolation, uint32_t tangentMode, int variant, bool rebuild, KTime time,
                       double tolerance) {
  if (time != KTIME_INFINITE) mCachedTime = time;
  if (!HasEvaluationCache()) return false;
  KTime at = mCachedTime;
  float value = mCachedValue;
  ModifyScope scope(*this);
  int count = GetKeyCount();
  if (count == 0) {
    int added = AddKey(at, BuildKey(at, value, interpolation, tangentMode, variant));
    SetEvaluationCache(at, value);
    if (index) *index = added;
    return added >= 0;
  }
  // Tolerance is in key index units. With 0.05, f = 2.01 gives floor(2.06) = 2 and ceil(1.96) = 2,
  // so key 2 is reused; f = 2.5 gives 2 and 3, so a new key goes between them.
  double f = FindKey(at);
  int p = int(std::floor(f + tolerance));
  int q = int(std::ceil(f - tolerance));
  bool existing = p == q;
  if (existing && variant == kVariantShape) return false;
  int previous = existing ? p - 1 : p;
  int next = existing ? p + 1 : q;
  bool hasPrevious = previous >= 0 && previous < count;
  bool hasNext = next >= 0 && next < count;
  KFCurveTangentInfo previousLeft, previousRight, nextLeft, nextRight;
  // Taken before AddKey, because the new key cuts the segment and changes what these calls would
  // return.
  if (hasPrevious) {
    previousLeft = GetKeyLeftTangent(previous);
    previousRight = GetKeyRightTangent(previous);
  }
  if (hasNext) {
    nextLeft = GetKeyLeftTangent(next);
    nextRight = GetKeyRightTangent(next);
  }

  int k;
  KFCurveTangentInfo left, right;
  if (!existing) {
    // Both sides get the slope the curve has here now; it has to be measured on the uncut segment.
    float slope = EvaluateLeftSlope(at);
    left.mDerivative = right.mDerivative = slope;
    k = AddKey(at, BuildKey(at, value, interpolation, tangentMode, variant));
    if (k < 0) return false;
    left.mAuto = GetKeyLeftAuto(k);
    right.mAuto = GetKeyRightAuto(k);
  } else {
    k = p;
    left = GetKeyLeftTangent(k);
    right = GetKeyRightTangent(k);
    if (rebuild) {
      KFCurveKey key = BuildKey(at, value, interpolation, tangentMode, variant);
      if (IsTCB(key.mFlags))
        SetKeyTCB(k, at, value, key.GetDataFloat(0), key.GetDataFloat(1), 0.0f);
      else
        SetKey(k, at, value, key.GetInterpolation(), key.GetTangentMode(true), key.GetDataFloat(0));
    } else {
      // The time goes straight into the slot. With a tolerance of zero or more, p == q puts it
      // strictly between the neighbouring keys, so the key order holds.
      KeyAddress(k).time = at.Get();
      SetKeyValue(k, value);
    }
  }
  if (IsCorner(variant)) {
    left.mDerivative = right.mDerivative = 0.0f;
    left.mAuto = right.mAuto = 100.0f;
    uint32_t flags = GetKeyFlags(k);
    if (IsCubic(flags) && IsAuto(flags)) SetKeyTangentMode(k, (flags & KFCURVE_TANGEANT_ALL) | KFCURVE_GENERIC_BREAK);
  }
  SetKeyLeftTangent(k, left);
  SetKeyRightTangent(k, right);
  // The new key's record now holds the next key's left side, so the tangent saved before the
  // insertion is put back.
  if (!existing && k + 1 < GetKeyCount()) SetKeyLeftTangent(k + 1, nextLeft);

  // A key past either end: the former end key's free side follows its other side.
  if (!existing && k == GetKeyCount() - 1 && k >= 1) {
    // It takes the left tangent as a slope for user keys and for automatic keys with a nonzero
    // auto value. An unbroken key then gets its left side written again, so both sides end on one
    // slope.
    int last = k - 1;
    uint32_t flags = GetKeyFlags(last);
    bool asSlope = IsUser(flags) || (IsAuto(flags) && previousLeft.mAuto != 0.0f);
    SetKeyRightTangent(last, previousLeft, asSlope);
    if (IsAuto(flags) && IsBroken(flags))
      SetKeyRightAuto(last, 100.0f);
    else if (asSlope && !IsBroken(flags))
      SetKeyLeftTangent(last, previousLeft, true);
  } else if (!existing && k == 0 && GetKeyCount() > 1) {
    uint32_t flags = GetKeyFlags(1);
    bool asSlope = IsUser(flags) || (IsAuto(flags) && nextRight.mAuto != 0.0f);
    SetKeyLeftTangent(1, nextRight, asSlope);
    if (asSlope && !IsBroken(flags)) SetKeyRightTangent(1, nextRight, true);
  }

  if (variant == kVariantShape && !existing && hasPrevious && hasNext && k >= 1 && k + 1 < GetKeyCount()) {
    uint32_t pf = GetKeyFlags(k - 1), nf = GetKeyFlags(k + 1);
    bool cubicPair = IsCubic(pf) && !IsTCB(pf) && IsCubic(nf) && !IsTCB(nf);
    if (cubicPair && (previousRight.mWeighted || nextLeft.mWeighted))
      SplitWeights(k, previousRight.mWeight, nextLeft.mWeight);
  }
  if (variant == kVariantShape && !existing) {
    // Automatic keys keep the slopes they had before the split.
    if (k >= 1 && IsCubic(GetKeyFlags(k - 1)) && IsAuto(GetKeyFlags(k - 1)) && hasPrevious)
      SetKeyRightSlope(k - 1, previousRight.mDerivative);
    if (k + 1 < GetKeyCount() && IsCubic(GetKeyFlags(k + 1)) && IsAuto(GetKeyFlags(k + 1)))
      SetKeyLeftSlope(k + 1, nextLeft.mDerivative);
    if (IsCubic(GetKeyFlags(k)) && IsAuto(GetKeyFlags(k))) {
      SetKeyRightSlope(k, right.mDerivative);
      SetKeyLeftSlope(k, left.mDerivative);
    }
  }
  SetEvaluationCache(at, value);
  if (index) *index = k;
  return true;
}

// With both weights 1/3 and the key in the middle, s = 0.5, x01 = 1/6, x012 = 1/3 and x = 0.5. The
// first half gets (1/6)/0.5 = 1/3 and (0.5 - 1/3)/0.5 = 1/3, and the second half the same, so
// default weights stay default.
void KFCurve::SplitWeights(int k, float w1, float w2) {
  // Split the old segment's time Bezier (0, w1, 1 - w2, 1) at the new key's
  // parameter; the two halves' inner control points give the four weights.
  double span = KFCurveSeconds(GetKeyTime(k - 1), GetKeyTime(k + 1));
  if (!(span > 0.0)) return;
  float u = float(KFCurveSeconds(GetKeyTime(k - 1), GetKeyTime(k)) / span);
  float s = KFCurveSolveSecant(0.0f, 1.0f, u, w1, w2);
  float x01 = s * w1;
  float x12 = w1 + s * (1.0f - w2 - w1);
  float x23 = (1.0f - w2) + s * w2;
  float x012 = x01 + s * (x12 - x01);
  float x123 = x12 + s * (x23 - x12);
  float x = x012 + s * (x123 - x012);
  // x and 1 - x are divisors below; at either end, or for NaN, the weights stay as they are.
  if (!(x > 0.0f && x < 1.0f)) return;
  SetKeyRightWeight(k - 1, x01 / x);
  SetKeyLeftWeight(k, (x - x012) / x);
  SetKeyRightWeight(k, (x123 - x) / (1.0f - x));
  SetKeyLeftWeight(k + 1, (1.0f - x23) / (1.0f - x));
}

// Returns the key's index after the move, or -1 for a bad index or a failed insertion. While the
// new time keeps the minimum spacing to the neighbour on that side, just the time changes.
// Otherwise the key is removed and added again, which can renumber it and the keys it passes.
int KFCurve::MoveKey(int i, KTime newTime) {
  int count = GetKeyCount();
  if (i < 0 || i >= count) return -1;
  KTime old = GetKeyTime(i);
  bool leaves = (newTime <= old && i > 0 && (newTime - GetKeyTime(i - 1)) < mMinimumSpacing) ||
                (newTime > old && i < count - 1 && (GetKeyTime(i + 1) - newTime) < mMinimumSpacing);
  if (!leaves) {
    SetKeyTime(i, newTime);
    return i;
  }
  ModifyScope scope(*this);
  // Step off occupied times.
  for (;;) {
    // A whole index means a key already holds this time, so the time steps on; the moving key's
    // own present time counts as free.
    double f = FindKey(newTime);
    if (f != std::floor(f) || int(f) == i) break;
    newTime += mMinimumSpacing;
  }
  // Copied before RemoveKey, which shifts indices. The key's left side sits in the previous key's
  // record, and the future follower's left side will pass to the new key's record, so both are
  // saved apart from the key itself.
  KFCurveKey key = GetKey(i);
  KFCurveTangentInfo ownLeft = GetKeyLeftTangent(i);
  int follower = int(std::ceil(FindKey(newTime)));
  bool hasFollower = follower >= 0 && follower < count && follower != i;
  KFCurveTangentInfo followerLeft;
  if (hasFollower) followerLeft = GetKeyLeftTangent(follower);
  RemoveKey(i);
  int j = AddKey(newTime, key);
  if (j >= 0) {
    SetKeyLeftTangent(j, ownLeft, true);
    if (hasFollower && j + 1 < GetKeyCount()) SetKeyLeftTangent(j + 1, followerLeft, true);
  }
  ResetEvaluationCache();
  return j;
}

// Keys are visited from the end they move towards, so each goes into room already cleared: with
// keys at 10 and 20 and a delta of 15, 20 becomes 35 before 10 becomes 25. Without keys the value
// offset goes to the default value, unless selectedOnly is set.
bool KFCurve::OffsetKeys(bool selectedOnly, KTime delta, float valueDelta) {
  ModifyScope scope(*this);
  ResetEvaluationCache();
  int count = GetKeyCount();
  if (count == 0) {
    if (!selectedOnly) SetValue(mDefaultValue + valueDelta);
    return true;
  }
  bool down = delta > KTime(0);
  if (!selectedOnly) {
    for (int n = 0; n < count; ++n) {
      int k = down ? count - 1 - n : n;
      OffsetKeyTime(k, delta);
      SetKeyValue(k, GetKeyValue(k) + valueDelta);
    }
    return true;
  }
  int processed = 0;
  for (int k = down ? count - 1 : 0; down ? k >= 0 : k < GetKeyCount(); k += down ? -1 : 1) {
    if (!(GetKeyFlags(k) & KFCURVE_SELECT_POINT)) continue;
    ++processed;
    KTime target = GetKeyTime(k) + delta;
    // Just the neighbour in the direction of travel can be in the way. If it is too near, MoveKey
    // reinserts the key; for a positive delta the lower indices, still to be visited, do not
    // shift.
    bool inPlace = down ? (k == GetKeyCount() - 1 || GetKeyTime(k + 1) - target >= mMinimumSpacing)
                        : (k == 0 || target - GetKeyTime(k - 1) >= mMinimumSpacing);
    if (inPlace) {
      SetKeyTime(k, target);
      SetKeyValue(k, GetKeyValue(k) + valueDelta);
    } else {
      int j = MoveKey(k, target);
      if (j >= 0) SetKeyValue(j, GetKeyValue(j) + valueDelta);
    }
  }
  return true;
}

namespace {

// Shared walk of SetAllInterpolation and SetAllTangentMode.
template <typename Apply>
void ChangeAll(KFCurve& curve, bool selectedOnly, uint32_t mask, uint32_t wanted, Apply apply) {
  KFCurve::ModifyScope scope(curve);
  // Going from last to first, key i + 1 has had its turn before the slopes of the segment they
  // share are read and written.
  for (int i = curve.GetKeyCount() - 1; i >= 0; --i) {
    uint32_t flags = curve.GetKeyFlags(i);
    if (selectedOnly && !(flags & KFCURVE_SELECT_POINT)) continue;
    if ((flags & mask) == wanted) continue;
    bool hasNext = i < curve.GetKeyCount() - 1;
    // The slopes at both ends of the segment after key i are read now and written back after the
    // change, because the data words that hold them are cleared.
    float right = hasNext ? curve.GetKeyRightSlope(i) : 0.0f;
    float nextLeft = hasNext ? curve.GetKeyLeftSlope(i + 1) : 0.0f;
    // Records can be shared by several keys, so the change goes into one obtained for writing;
    // without one the key is skipped.
    KFCurveKeyAttr* attr = curve.GetKeyAttrForWrite(i);
    if (!attr) continue;
    attr->data[0] = attr->data[1] = 0;
    apply(*attr);
    attr->flags &= ~KFCURVE_TANGEANT_SHOW_BOTH;
    curve.ResetEvaluationCache();
    curve.NotifyChange(KFCURVEEVENT_EDITOTHER | KFCURVEEVENT_KEY, i);
    if (hasNext) {
      curve.SetKeyTangentVisibility(i + 1, 0);
      curve.SetKeyRightSlope(i, right);
      curve.SetKeyLeftSlope(i + 1, nextLeft);
    }
  }
}

}  // namespace

void KFCurve::SetAllInterpolation(bool selectedOnly, uint32_t interpolation) {
  interpolation &= KFCURVE_INTERPOLATION_ALL;
  ChangeAll(*this, selectedOnly, KFCURVE_INTERPOLATION_ALL, interpolation, [&](KFCurveKeyAttr& attr) {
    KFCurveKeyAttrWords::SetInterpolation(attr.flags, attr.data, interpolation);
    if (interpolation == KFCURVE_INTERPOLATION_CUBIC && IsAuto(attr.flags))
      attr.flags |= KFCURVE_GENERIC_TIME_INDEPENDENT;
  });
}

// Only the type bits decide whether a key is changed, so a key already of that type keeps its
// other tangent bits. Cubic keys receive the full mode, the others just its type bits.
void KFCurve::SetAllTangentMode(bool selectedOnly, uint32_t mode) {
  uint32_t wanted = mode & KFCURVE_TANGEANT_TYPE_MASK;
  ChangeAll(*this, selectedOnly, KFCURVE_TANGEANT_TYPE_MASK, wanted, [&](KFCurveKeyAttr& attr) {
    bool wasCubic = IsCubic(attr.flags);
    if (wasCubic) {
      // Cubic defaults: weights 1/3, no weights or velocities.
      KFCurveKeyAttrWords::Set(attr.flags, attr.data, KFCURVE_INTERPOLATION_CUBIC, mode, 0.0f, 0.0f,
                               KFCURVE_WEIGHTED_NONE, KFCURVE_DEFAULT_WEIGHT, KFCURVE_DEFAULT_WEIGHT, 0.0f, 0.0f);
      attr.flags &= ~KFCURVE_VELOCITY_ALL;
    } else {
      attr.flags = (attr.flags & ~KFCURVE_TANGEANT_TYPE_MASK) | wanted;
    }
  });
}

namespace {

bool IsOpenStart(KTime t) { return t.Get() <= KTime::kMinusInfinite + 1; }
bool IsOpenStop(KTime t) { return t == KTIME_INFINITE; }
bool TakesSpanSlope(uint32_t flags) { return IsCubic(flags) && (IsUser(flags) || IsAuto(flags)); }
bool NearZero(float v) { return std::fabs(v) <= 1e-7f; }

}  // namespace

// Both slopes are read before either is written, so a setter that also moves the other side cannot
// spoil the second value.
void KFCurve::NegateUserSlopes(int i) {
  uint32_t flags = GetKeyFlags(i);
  if (!IsCubic(flags) || !IsUser(flags)) return;
  float left = GetKeyLeftSlope(i);
  float right = GetKeyRightSlope(i);
  SetKeyLeftSlope(i, -left);
  SetKeyRightSlope(i, -right);
}

// Works in a fixed order: settle the span, sample this curve at its edges, remove the old keys,
// add the transformed copies, restore the edge slopes. start and stop are in source time, and
// adding offset gives this curve's time. Returns the number of keys placed; spanStop receives the
// span's end in this curve's time.
template <typename Transform> int KFCurve::ReplaceSpanWith(const KFCurve& source, KTime start, KTime stop, bool exact,
                                                           bool keepEdges, KTime offset, bool reflect,
                                                           Transform transform, KTime* spanStop) {
  int sourceCount = source.GetKeyCount();
  if (sourceCount == 0 && GetKeyCount() == 0) return 0;
  ModifyScope scope(*this);
  ResetEvaluationCache();
  bool openStart = IsOpenStart(start);
  bool openStop = IsOpenStop(stop);
  int first = sourceCount, lastInside = -1;
  if (sourceCount > 0) {
    if (openStart) start = source.GetKeyTime(0);
    if (openStop) stop = source.GetKeyTime(sourceCount - 1);
    int hint = 0;
    // With source keys at 0, 10 and 20 and a span of 5 to 15, the rounding picks key 1 as first
    // and last. Unless exact is set, the span then shrinks to 10 to 10, so old keys beside it
    // survive.
    first = int(std::ceil(source.FindKeyFrom(start, hint)));
    lastInside = int(std::floor(source.FindKeyFrom(stop, hint)));
    if (first < 0) first = 0;
    if (lastInside > sourceCount - 1) lastInside = sourceCount - 1;
    if (!exact) {
      if (first < sourceCount) start = source.GetKeyTime(first);
      if (lastInside >= 0) stop = source.GetKeyTime(lastInside);
    }
  }
  // The span in this curve's time; open ends stay open.
  KTime from = (openStart && sourceCount == 0) ? KTIME_MINUS_INFINITE : start + offset;
  KTime to = (openStop && sourceCount == 0) ? KTIME_INFINITE : stop + offset;
  if (spanStop) *spanStop = to;
  // Sampled before the removal below, as the span's edges are rebuilt from these values.
  float incoming = EvaluateLeftSlope(from);
  float outgoing = EvaluateRightSlope(to);
  float outsideBefore = Evaluate(from - KTime(1));
  float outsideAfter = Evaluate(to + KTime(1));
  int d = GetKeyCount() > 0 ? int(std::ceil(FindKey(from))) : 0;
  if (GetKeyCount() > 0) {
    // Rounding inwards limits the removal to keys on or inside the two ends; a span lying between
    // two keys removes nothing.
    int removeFirst = int(std::ceil(FindKey(from)));
    int removeLast = int(std::floor(FindKey(to)));
    if (removeFirst < 0) removeFirst = 0;
    if (removeFirst <= removeLast) RemoveKeys(removeFirst, removeLast);
  }

  int added = 0;
  if (sourceCount > 0 && first < sourceCount) {
    int firstAdded = -1, lastAdded = -1;
    for (int n = first; n < sourceCount && source.GetKeyTime(n) <= stop; ++n) {
      int k = AddKeyFrom(source.GetKeyTime(n) + offset, source, n);
      if (k < 0) continue;
      float value = transform(source.GetKeyValue(n), source.GetKeyTime(n), start, stop);
      if (value != GetKeyValue(k)) SetKeyValue(k, value);
      if (firstAdded < 0) firstAdded = k;
      lastAdded = k;
      ++added;
    }
    // Done after the copies are in, since a key's left slope is stored with the key before it.
    if (reflect && firstAdded >= 0)
      for (int k = firstAdded; k <= lastAdded; ++k)
        NegateUserSlopes(k);
    int count = GetKeyCount();
    if (!openStart && d < count && GetKeyTime(d) <= to) {
      // d was taken before the removal. If the key there lies before the span, the span's first
      // key is the next one.
      int target = (GetKeyTime(d) < from && d + 1 < count) ? d + 1 : d;
      if (TakesSpanSlope(GetKeyFlags(target))) SetKeyLeftSlope(target, incoming);
    }
    if (!openStop && lastAdded >= 0 && TakesSpanSlope(GetKeyFlags(lastAdded))) SetKeyRightSlope(lastAdded, outgoing);
  } else if (sourceCount == 0 && keepEdges) {
    // A flat plateau at the source's default value between the kept edges.
    struct Place {
      bool closed;
      KTime time;
      float value;
    } places[] = {{!openStart, from - KTime(1), outsideBefore},
                  {!openStart, from, source.GetValue()},
                  {!openStop, to, source.GetValue()},
                  {!openStop, to + KTime(1), outsideAfter}};
    // Each closed end gets two keys one tick apart: the outer pins the curve's old value, the
    // inner bounds the plateau. Without keepEdges an empty source just clears the span.
    for (const Place& place : places) {
      if (!place.closed) continue;
      // PlaceKey takes its value from the evaluation cache, so each place is loaded there first.
      SetEvaluationCache(place.time, place.value);
      int index = -1;
      if (!PlaceKey(&index, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER, kVariantSmooth, true)) continue;
      SetKeyLeftSlope(index, 0.0f);
      SetKeyRightSlope(index, 0.0f);
      ++added;
    }
  }
  ResetEvaluationCache();
  return added;
}

int KFCurve::ReplaceSpan(const KFCurve& source, KTime start, KTime stop, bool exact, bool keepEdges, KTime offset) {
  return ReplaceSpanWith(
      source, start, stop, exact, keepEdges, offset, false, [](float value, KTime, KTime, KTime) { return value; },
      nullptr);
}

// Copies the span with an offset and can also shift the keys after it. With spanOffset 10 a value
// of 3 becomes 13, or 7 when reflected. A spanOffset within 1e-7 of zero leaves values alone and
// switches reflection off too.
int KFCurve::ReplaceSpanOffset(const KFCurve& source, KTime start, KTime stop, float spanOffset, float afterOffset,
                               bool reflect, bool reflectAfter, bool exact, bool keepEdges, KTime offset) {
  ModifyScope scope(*this);
  bool shift = !NearZero(spanOffset);
  KTime spanStop = KTIME_INFINITE;
  int added = ReplaceSpanWith(
      source, start, stop, exact, keepEdges, offset, shift && reflect,
      [&](float value, KTime, KTime, KTime) {
        if (!shift) return value;
        return reflect ? spanOffset - value : value + spanOffset;
      },
      &spanStop);
  if (!NearZero(afterOffset)) {
    for (int k = 0; k < GetKeyCount(); ++k) {
      // A key exactly at spanStop belongs to the span and must not be shifted a second time.
      if (!(GetKeyTime(k) > spanStop)) continue;
      float value = GetKeyValue(k);
      SetKeyValue(k, reflectAfter ? afterOffset - value : value + afterOffset);
      if (reflectAfter) NegateUserSlopes(k);
    }
  }
  return added;
}

int KFCurve::ReplaceSpanScaled(const KFCurve& source, KTime start, KTime stop, float startScale, float stopScale,
                               bool exact, bool keepEdges, KTime offset) {
  return ReplaceSpanWith(
      source, start, stop, exact, keepEdges, offset, false,
      [&](float value, KTime at, KTime spanStart, KTime spanEnd) {
        // The factor runs linearly over the span: from 1 to 3, a key halfway is multiplied by 2. A
        // span of no length uses startScale.
        double length = (spanEnd - spanStart).GetSeconds();
        double u = length > 0.0 ? (at - spanStart).GetSeconds() / length : 0.0;
        return float(value * ((1.0 - u) * startScale + u * stopScale));
      },
      nullptr);
}

// The source's first key lands on at; the result is the number of keys that went in. Keys lying
// wholly past the current end are appended, otherwise they are merged one by one. Appending a
// curve to itself does nothing, as the loops would read keys they add.
int KFCurve::AppendCurve(const KFCurve& source, KTime at, const KFCurveTangentInfo& firstLeft) {
  int sourceCount = source.GetKeyCount();
  if (sourceCount == 0 || &source == this) return 0;
  ModifyScope scope(*this);
  KTime shift = at - source.GetKeyTime(0);
  int count = GetKeyCount();
  int appended = 0;
  if (count == 0 || GetKeyTime(count - 1) < source.GetKeyTime(0) + shift) {
    if (!IsStorageFixed()) mStorage.AllocateKeyBlocks(count + sourceCount, false);
    for (int n = 0; n < sourceCount; ++n)
      if (AppendKeyFrom(source.GetKeyTime(n) + shift, source, n) >= 0) ++appended;
    if (appended > 0) SetKeyLeftTangent(count, firstLeft);
  } else {
    for (int n = 0; n < sourceCount; ++n) {
      int before = GetKeyCount();
      int t = AddKeyFrom(source.GetKeyTime(n) + shift, source, n, &mLastFoundIndex);
      if (t < 0) continue;
      ++appended;
      bool inserted = GetKeyCount() > before;
      if (inserted && t > 0 && t + 1 < GetKeyCount()) {
        // The new key splits a segment: it takes over the next-left side.
        KFCurveKeyAttr* prev = KeyAttr(t - 1);
        KFCurveKeyAttr* own = GetKeyAttrForWrite(t);
        if (prev && own) {
          // data[1] and the upper 16 weight bits describe the next key's left side; the lower bits
          // stay, being the new key's own right weight. This copy has to precede SetKeyLeftTangent
          // below, which writes over them in the previous record.
          own->data[1] = prev->data[1];
          own->data[KFCURVEKEY_WEIGHTS] =
              (own->data[KFCURVEKEY_WEIGHTS] & 0x0000FFFFu) | (prev->data[KFCURVEKEY_WEIGHTS] & 0xFFFF0000u);
          own->flags = (own->flags & ~KFCURVE_WEIGHTED_NEXT_LEFT) | (prev->flags & KFCURVE_WEIGHTED_NEXT_LEFT);
        }
      }
      SetKeyLeftTangent(t, n == 0 ? firstLeft : source.GetKeyLeftTangent(n));
    }
  }
  ResetEvaluationCache();
  mCachedValue = 0.0f;
  return appended;
}

int KFCurve::AppendCurveAt(const KFCurve& source, KTime at, float slope, bool weighted, float weight) {
  KFCurveTangentInfo left;
  left.mDerivative = slope;
  left.mWeight = weight;
  left.mWeighted = weighted;
  return AppendCurve(source, at, left);
}

// Appends matching indices to out without clearing it. The index range is clamped to the curve,
// and both value limits are inclusive.
void KFCurve::FindKeysInValueRange(KPtrArray<int>& out, int first, int last, double low, double high) const {
  if (first < 0) first = 0;
  if (last > GetKeyCount() - 1) last = GetKeyCount() - 1;
  for (int i = first; i <= last; ++i) {
    double v = GetKeyValue(i);
    if (v >= low && v <= high) out.Add(i);
  }
}
