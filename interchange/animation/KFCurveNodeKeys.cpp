// KFCurveNode: key, span and replace operations over every curve of a subtree.

#include "interchange/animation/KFCurveNode.h"
#include "interchange/base/math/KFbxRotation.h"
#include "interchange/base/memory/KFbxMemory.h"

#include <cmath>
#include <vector>

namespace {

// Child i is visited with the mask advanced by i; a zero byte skips it.
bool ChannelEnabled(const uint8_t* mask, int index) { return !mask || mask[index] != 0; }
// The offset adds up level by level, so mask bytes are shared between levels: child 2 receives
// mask + 2, its own curve is tested against mask[2] and its child 1 against mask[3]. A null mask
// stays null, which keeps the whole subtree enabled.
const uint8_t* ChannelMask(const uint8_t* mask, int index) { return mask ? mask + index : nullptr; }

// Rounded half away from zero.
int RoundIndexAway(double f) { return int(f < 0.0 ? std::ceil(f - 0.5) : std::floor(f + 0.5)); }

// Whether key position f of a curve qualifies at tolerance; the key's index.
bool QualifyKeyIndex(double f, double tolerance, int* index) {
  // Zero asks for an exact hit, which the strict comparison at the end could never grant.
  if (tolerance == 0.0) {
    *index = int(f);
    return f == std::floor(f);
  }
  *index = RoundIndexAway(f);
  // With a tolerance of 0.01, position 2.995 rounds to 3 and qualifies, being 0.005 away. The
  // index is written even when the answer is false, and it is not checked against the key count,
  // so callers must do that.
  return std::fabs(f - *index) < tolerance;
}

}  // namespace

// Children and later layers are both counted with includeLayers off. The flag therefore covers the
// layer chain of the node it is called on, and chains hanging from its children are left out.
int KFCurveNode::KeyGetCount(bool includeLayers) const {
  int count = mCurve ? mCurve->GetKeyCount() : 0;
  for (int i = 0; i < mChildren.GetCount(); ++i)
    count += mChildren[i]->KeyGetCount(false);
  if (includeLayers)
    for (const KFCurveNode* layer = mNextLayer; layer; layer = layer->mNextLayer)
      count += layer->KeyGetCount(false);
  return count;
}

// Looks up the same child index in this node and in each later layer. A layer that has no child
// there adds nothing.
int KFCurveNode::KeyGetCountOfChild(int childIndex) const {
  int count = 0;
  for (const KFCurveNode* layer = this; layer; layer = layer->mNextLayer)
    if (const KFCurveNode* child = layer->GetChildAt(childIndex)) count += child->KeyGetCount(false);
  return count;
}

// Accumulates into the caller's variables instead of setting them, so they must be initialised
// first: counts to 0, smallest to a high value, largest to a low one. Any pointer may be null. A
// curve without keys still counts as a curve and pulls smallest down to 0. Later layers are not
// visited.
void KFCurveNode::GetKeyStats(int* curveCount, int* keyCount, int* smallest, int* largest) const {
  if (mCurve) {
    const int keys = mCurve->GetKeyCount();
    if (curveCount) ++*curveCount;
    if (keyCount) *keyCount += keys;
    if (smallest && keys < *smallest) *smallest = keys;
    if (largest && keys > *largest) *largest = keys;
  }
  for (int i = 0; i < mChildren.GetCount(); ++i)
    mChildren[i]->GetKeyStats(curveCount, keyCount, smallest, largest);
}

namespace {

// Visits the enabled curves in tree order; with layers, a node's later
// layers right after its own curve.
template <typename Visit>
void VisitEnabledCurves(const KFCurveNode& node, const uint8_t* mask, bool includeLayers, Visit& visit) {
  // Byte 0 of the mask governs the node's own curve and also its child 0.
  if (node.GetKFCurve() && ChannelEnabled(mask, 0)) visit(*node.GetKFCurve());
  // Each layer is entered with includeLayers off because this loop already walks the chain;
  // otherwise every layer would walk the rest of it again and its curves would be visited
  // repeatedly.
  if (includeLayers)
    for (const KFCurveNode* layer = node.GetNextLayer(); layer; layer = layer->GetNextLayer())
      VisitEnabledCurves(*layer, mask, false, visit);
  // Children keep the caller's flag, so their own layer chains are visited as well.
  for (int i = 0; i < node.GetChildCount(); ++i)
    if (ChannelEnabled(mask, i)) VisitEnabledCurves(*node.GetChildAt(i), ChannelMask(mask, i), includeLayers, visit);
}

}  // namespace

// Compares key 0 of each curve, which relies on keys being stored in time order. Curves without
// keys take no part.
KTime KFCurveNode::GetFirstKeyTime(const uint8_t* mask, bool includeLayers) const {
  bool any = false;
  KTime best = KTIME_MINUS_INFINITE;
  auto visit = [&](KFCurve& curve) {
    if (curve.GetKeyCount() == 0) return;
    if (!any || curve.GetKeyTime(0) < best) best = curve.GetKeyTime(0);
    any = true;
  };
  VisitEnabledCurves(*this, mask, includeLayers, visit);
  // With no key at all the result is one unit above kMinusInfinite, so a caller has to test for
  // that value.
  return any ? best : KTime(KTime::kMinusInfinite + 1);
}

// Mirror of GetFirstKeyTime using the last key of each curve. Without keys it gives
// KTIME_INFINITE, so an empty subtree reports a wide open range here, unlike GetAnimationSpan.
KTime KFCurveNode::GetLastKeyTime(const uint8_t* mask, bool includeLayers) const {
  bool any = false;
  KTime best = KTIME_INFINITE;
  auto visit = [&](KFCurve& curve) {
    const int n = curve.GetKeyCount();
    if (n == 0) return;
    if (!any || curve.GetKeyTime(n - 1) > best) best = curve.GetKeyTime(n - 1);
    any = true;
  };
  VisitEnabledCurves(*this, mask, includeLayers, visit);
  return any ? best : KTIME_INFINITE;
}

// Widens the caller's interval and never narrows it: with 0 to 4 s passed in and keys from 2 to 5
// s, the result is 0 to 5 s. All layers are searched. When no key exists, both arguments stay
// untouched and the result is false.
bool KFCurveNode::GetAnimationInterval(KTime& start, KTime& stop) const {
  bool any = false;
  KTime first, last;
  auto visit = [&](KFCurve& curve) {
    const int n = curve.GetKeyCount();
    if (n == 0) return;
    if (!any || curve.GetKeyTime(0) < first) first = curve.GetKeyTime(0);
    if (!any || curve.GetKeyTime(n - 1) > last) last = curve.GetKeyTime(n - 1);
    any = true;
  };
  VisitEnabledCurves(*this, nullptr, true, visit);
  if (!any) return false;
  if (first < start) start = first;
  if (last > stop) stop = last;
  return true;
}

// Starts from an inverted interval so that the first key found replaces both ends. Without keys it
// stays inverted, start after stop, which is how a caller can recognise an empty span.
void KFCurveNode::GetAnimationSpan(KTime& start, KTime& stop) const {
  start = KTIME_INFINITE;
  stop = KTime(KTime::kMinusInfinite + 1);
  GetAnimationInterval(start, stop);
}

namespace {

// The latest key time strictly before time (next: the earliest strictly
// after) over the enabled curves; time itself when there is none.
KTime FindAdjacentKeyTime(const KFCurveNode& node, KTime time, const uint8_t* mask, bool includeLayers, bool next) {
  bool any = false;
  KTime best;
  auto visit = [&](KFCurve& curve) {
    const int n = curve.GetKeyCount();
    if (n == 0) return;
    int hint = 0;
    const double f = curve.FindKeyFrom(time, hint);
    // The nudge steps off a key the time lies on: at position 3 the next key is 4 and the previous
    // one 2, while at 3.4 they are 4 and 3.
    const int k = int(next ? std::ceil(f + 1e-6) : std::floor(f - 1e-6));
    if (k < 0 || k >= n) return;
    const KTime at = curve.GetKeyTime(k);
    // The position is a floating-point estimate, so the key's real time decides. Without this test
    // a key at time itself could be returned.
    if (next ? !(at > time) : !(at < time)) return;
    if (!any || (next ? at < best : at > best)) best = at;
    any = true;
  };
  VisitEnabledCurves(node, mask, includeLayers, visit);
  return any ? best : time;
}

}  // namespace

// Searches this layer only, while KeyFindNext lets the caller include later layers. A result equal
// to time means that no earlier key exists.
KTime KFCurveNode::KeyFindPrevious(KTime time, const uint8_t* mask) const {
  return FindAdjacentKeyTime(*this, time, mask, false, false);
}

KTime KFCurveNode::KeyFindNext(KTime time, const uint8_t* mask, bool includeLayers) const {
  return FindAdjacentKeyTime(*this, time, mask, includeLayers, true);
}

// Returns 2 when every enabled curve has a qualifying key whose value lies in [low, high], 1 when
// some do and 0 when none does. A curve without keys is considered but cannot match. If no curve
// is enabled, 0 matches of 0 also give 2.
int KFCurveNode::CountKeysAt(KTime time, int* hint, const uint8_t* mask, double tolerance, double low,
                             double high) const {
  int considered = 0, matches = 0;
  auto visit = [&](KFCurve& curve) {
    ++considered;
    // The hint is handed from curve to curve, each search starting from what the last one left,
    // and the final value goes back to the caller.
    int local = hint ? *hint : 0;
    const double f = curve.FindKeyFrom(time, local);
    if (hint) *hint = local;
    int index = 0;
    if (!QualifyKeyIndex(f, tolerance, &index)) return;
    // Both position and index are tested because rounding can leave the range: with 3 keys,
    // position 2.995 is below 3 but rounds to index 3.
    if (f < 0.0 || f >= curve.GetKeyCount() || index < 0 || index >= curve.GetKeyCount()) return;
    const double value = curve.GetKeyValue(index);
    if (value >= low && value <= high) ++matches;
  };
  VisitEnabledCurves(*this, mask, false, visit);
  return matches == considered ? 2 : matches > 0 ? 1 : 0;
}

// Removes at most one key per enabled curve, on this layer only.
bool KFCurveNode::RemoveKeysAt(KTime time, const uint8_t* mask, double tolerance) {
  bool removed = false;
  auto visit = [&](KFCurve& curve) {
    int hint = 0;
    const double f = curve.FindKeyFrom(time, hint);
    int index = 0;
    if (!QualifyKeyIndex(f, tolerance, &index) || index < 0 || index >= curve.GetKeyCount()) return;
    // The compound assignment evaluates its right side each time, so removal goes on in later
    // curves after the first success. A short-circuiting form would stop there.
    removed |= curve.RemoveKey(index);
  };
  VisitEnabledCurves(*this, mask, false, visit);
  // Invalidates once, after the whole traversal and only if something changed. The owner is
  // reached through the parent when there is one.
  if (removed) (mParent ? mParent->mLayerOwner : mLayerOwner)->Invalidate(0, true);
  return removed;
}

void KFCurveNode::RemoveKeysBetween(KTime start, KTime stop) {
  auto visit = [&](KFCurve& curve) { curve.RemoveKeysInSpan(start, stop, false); };
  VisitEnabledCurves(*this, nullptr, false, visit);
}

// Takes one value per curve in tree order, so the array must hold as many values as the subtree
// has curves. The returned pointer is just past the last value used, which lets calls on sibling
// nodes be chained.
const double* KFCurveNode::SetKeysAt(KTime time, const double* values) {
  auto visit = [&](KFCurve& curve) {
    KFCurveKey key;
    key.Set(time, float(*values++), KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO, 0.0f, 0.0f,
            KFCURVE_WEIGHTED_NONE, 0.33333334f, 0.33333334f, 0.0f, 0.0f);
    curve.AddKey(time, key);
  };
  VisitEnabledCurves(*this, nullptr, false, visit);
  return values;
}

// Append-only counterpart of SetKeysAt with the same pointer protocol. A time at or before a
// curve's last key adds no key to that curve.
const double* KFCurveNode::AddKeysAt(KTime time, const double* values, bool unroll) {
  if (mCurve) {
    const int n = mCurve->GetKeyCount();
    if (n == 0 || mCurve->GetKeyTime(n - 1) < time) mCurve->AppendKey(time, float(*values));
    // The value is consumed even when no key was added; otherwise every later curve would receive
    // its neighbour's value.
    ++values;
  }
  double unrolled[3];
  // Unrolling needs three children under a node without its own curve. The angles are replaced by
  // the equivalent set closest to the pose at the previous key, so that the curves do not jump by
  // a turn.
  if (unroll && !mCurve && mChildren.GetCount() == 3) {
    double reference[3] = {0, 0, 0};
    EvaluateCurves(reference, KeyFindPrevious(time));
    KFbxRotationOrder(mRotationOrder).ClosestEuler(unrolled, values, reference);
    // The children read from the local array, so the pointers they return are of no use to the
    // caller. The result is computed from the original array instead.
    const double* after = values + 3;
    for (int i = 0; i < 3; ++i)
      mChildren[i]->AddKeysAt(time, &unrolled[i], false);
    return after;
  }
  for (int i = 0; i < mChildren.GetCount(); ++i)
    values = mChildren[i]->AddKeysAt(time, values, false);
  return values;
}

// Writes one value per curve in the order SetDefaultValues reads them, so a buffer filled here can
// be passed back there unchanged.
double* KFCurveNode::GetDefaultValues(double* out) const {
  auto visit = [&](KFCurve& curve) { *out++ = curve.GetValue(); };
  VisitEnabledCurves(*this, nullptr, false, visit);
  return out;
}

const double* KFCurveNode::SetDefaultValues(const double* values) {
  auto visit = [&](KFCurve& curve) { curve.SetValue(float(*values++)); };
  VisitEnabledCurves(*this, nullptr, false, visit);
  return values;
}

namespace {

// An extrapolation setter of the node's own curve: refused without a curve or
// while a respected edit lock is held; notifies 0x8010 on key -1.
bool SetNodeExtrapolation(KFCurveNode& node, void (KFCurve::*set)(int), int value, bool respectLock) {
  KFCurve* curve = node.GetKFCurve();
  if (!curve || (respectLock && node.IsEditLocked())) return false;
  (curve->*set)(value);
  curve->NotifyChange(0x8010, -1);
  return true;
}

}  // namespace

// This and the next three setters differ only in the KFCurve member they pass. They act on the
// node's own curve, not on its children.
bool KFCurveNode::SetPreExtrapolationType(int type, bool respectLock) {
  return SetNodeExtrapolation(*this, &KFCurve::SetPreExtrapolation, type, respectLock);
}

bool KFCurveNode::SetPreExtrapolationCount(int count, bool respectLock) {
  return SetNodeExtrapolation(*this, &KFCurve::SetPreExtrapolationCount, count, respectLock);
}

bool KFCurveNode::SetPostExtrapolationType(int type, bool respectLock) {
  return SetNodeExtrapolation(*this, &KFCurve::SetPostExtrapolation, type, respectLock);
}

bool KFCurveNode::SetPostExtrapolationCount(int count, bool respectLock) {
  return SetNodeExtrapolation(*this, &KFCurve::SetPostExtrapolationCount, count, respectLock);
}

// One qualifying curve anywhere in the subtree is enough. The average interval can match the
// smallest only when the spacing is even: 10, 10, 10 averages 10, but 10, 10, 40 averages 20 and
// fails. At least two keys are needed for an interval to exist.
bool KFCurveNode::HasUniformFlatAutoKeys(KTime period) const {
  if (mCurve && mCurve->GetKeyCount() > 1) {
    KTime smallest, largest;
    const KTime average = mCurve->GetKeyIntervalStats(&smallest, &largest);
    if (average == smallest && !(smallest > period) && mCurve->HasNeutralAutoKeys()) return true;
  }
  for (int i = 0; i < mChildren.GetCount(); ++i)
    if (mChildren[i]->HasUniformFlatAutoKeys(period)) return true;
  return false;
}

// Leaves later layers out, whereas GetCurveChangeCountLow includes them and sums a different
// counter, so the two results are not comparable.
int KFCurveNode::GetCurveChangeCount() const {
  int count = mCurve ? mCurve->GetChangeCount() : 0;
  for (int i = 0; i < mChildren.GetCount(); ++i)
    count += mChildren[i]->GetCurveChangeCount();
  return count;
}

int KFCurveNode::GetCurveChangeCountLow() const {
  int count = 0;
  auto visit = [&](KFCurve& curve) { count += curve.GetValueChangeCount(); };
  VisitEnabledCurves(*this, nullptr, true, visit);
  return count;
}

// Finds offsets that bring reference next to target without changing the rotation. When false is
// returned, add them to the angles; when true, the middle angle becomes offsets[1] minus the
// angle, and the other two are still added to.
bool KFCurveNode::GetEulerTurnOffsets(double offsets[3], const double reference[3], const double target[3]) const {
  double base[3] = {reference[0], reference[1], reference[2]};
  bool flipped = false;
  // Orders 12 and 13 skip the flip test, so they get whole turns only.
  if ((mRotationOrder & ~1) != 12) {
    double closest[3];
    flipped = KFbxRotationOrder(mRotationOrder).ClosestEuler(closest, reference, target);
    if (flipped) {
      // The second Euler triple for the same rotation: outer angles turned by 180, middle one
      // mirrored. A middle angle of 30 becomes 150.
      base[0] = reference[0] + 180.0;
      base[1] = 180.0 - reference[1];
      base[2] = reference[2] + 180.0;
    }
  }
  for (int a = 0; a < 3; ++a) {
    const double d = (target[a] - base[a]) / 360.0;
    // Rounds to the nearest whole turn, with an exact half going toward zero. From 10 to 350 the
    // quotient is 0.944, which becomes one turn or 360; a difference of 180 stays at 0.
    double whole = std::trunc(d);
    const double fraction = d - whole;
    if (fraction > 0.5000000000000002) whole += 1.0;
    if (fraction < -0.5000000000000002) whole -= 1.0;
    offsets[a] = 360.0 * whole + (flipped ? 180.0 : 0.0);
  }
  return flipped;
}

// Start and stop are times in source; the same span in this node lies offset later. Layer type 2
// is treated as a set of Euler angles, type 4 as one four-component vector, and anything else
// curve by curve.
void KFCurveNode::Replace(KFCurveNode& source, KTime start, KTime stop, bool exact, bool keepEdges, KTime offset) {
  const int children = mChildren.GetCount();
  if (mLayerType == 2 && children >= 3 && source.mChildren.GetCount() >= 3) {
    KFCurve* mine[3];
    KFCurve* theirs[3];
    for (int c = 0; c < 3; ++c) {
      mine[c] = mChildren[c]->mCurve;
      theirs[c] = source.mChildren[c]->mCurve;
      // The three angles are replaced together or not at all.
      if (!mine[c] || !theirs[c]) return;
    }
    const KTime ts = start + offset, te = stop + offset;
    double m = -1.0;
    for (KFCurve* curve : mine) {
      int hint = 0;
      const double f = curve->FindKeyFrom(ts, hint);
      if (f > m) m = f;
    }
    // All poses are read before the first curve is replaced, since replacing changes what this
    // node evaluates to.
    double hereStart[3], hereStop[3], sourceStart[3], sourceStop[3];
    EvaluateCurves(hereStart, ts);
    EvaluateCurves(hereStop, te);
    source.EvaluateCurves(sourceStart, start);
    source.EvaluateCurves(sourceStop, stop);
    double s[3] = {0, 0, 0}, e[3];
    bool fs = false;
    // The start is corrected only if some curve has its first key before the span; otherwise there
    // is nothing earlier to connect to and s stays zero.
    if (m > 0.0) {
      fs = GetEulerTurnOffsets(s, sourceStart, hereStart);
      // The source's end pose receives the start correction too, so that the end offsets are
      // measured from where the inserted keys will really finish.
      sourceStop[0] += s[0];
      sourceStop[1] = fs ? s[1] - sourceStop[1] : sourceStop[1] + s[1];
      sourceStop[2] += s[2];
    }
    const bool fe = GetEulerTurnOffsets(e, hereStop, sourceStop);
    mine[0]->ReplaceSpanOffset(*theirs[0], start, stop, float(s[0]), float(e[0]), false, false, exact, keepEdges,
                               offset);
    // Only the middle angle is passed the flip flags, because it alone is mirrored.
    mine[1]->ReplaceSpanOffset(*theirs[1], start, stop, float(s[1]), float(e[1]), fs, fe, exact, keepEdges, offset);
    mine[2]->ReplaceSpanOffset(*theirs[2], start, stop, float(s[2]), float(e[2]), false, false, exact, keepEdges,
                               offset);
    return;
  }
  if (mLayerType == 4 && children == source.mChildren.GetCount() && children >= 4) {
    double first[4] = {0, 0, 0, 0}, second[4] = {0, 0, 0, 0};
    EvaluateCurves(first, start + offset);
    EvaluateCurves(second, stop + offset);
    // Lengths of this node's vector at both ends of the span, taken before the loop rewrites the
    // curves they come from. A vector (0, 0, 0.6, 0.8) has length 1.
    const double firstLength =
        std::sqrt(first[0] * first[0] + first[1] * first[1] + first[2] * first[2] + first[3] * first[3]);
    const double secondLength =
        std::sqrt(second[0] * second[0] + second[1] * second[1] + second[2] * second[2] + second[3] * second[3]);
    for (int c = 0; c < 4; ++c) {
      KFCurve* mine = mChildren[c]->mCurve;
      KFCurve* theirs = source.mChildren[c]->mCurve;
      if (mine && theirs)
        mine->ReplaceSpanScaled(*theirs, start, stop, float(firstLength), float(secondLength), exact, keepEdges,
                                offset);
    }
    return;
  }
  // Children are paired by index, and only when the counts agree. Each pair picks its own case
  // again, so a type 2 child below a plain node still gets the Euler treatment.
  if (mCurve && source.mCurve) mCurve->ReplaceSpan(*source.mCurve, start, stop, exact, keepEdges, offset);
  if (children == source.mChildren.GetCount())
    for (int i = 0; i < children; ++i)
      mChildren[i]->Replace(*source.mChildren[i], start, stop, exact, keepEdges, offset);
}

// Copies the node without its own later layers, though each child is copied with its layers.
// Returns null on failure and leaves no partial copy behind.
KFCurveNode* KFCurveNode::CopyRangeAlone(KTime start, KTime stop) {
  KFCurveNode* copy = KFbxNew<KFCurveNode>(GetName(), GetTypeName(), GetDataType(), mLayerType, mLayerId);
  if (!copy) return nullptr;
  // A node without a name record counts as a failed construction.
  if (!copy->mNameRecord) {
    KFbxDelete(copy);
    return nullptr;
  }
  copy->mCandidateTotalTime = mCandidateTotalTime;
  copy->mSpecificCandidateMethod = mSpecificCandidateMethod;
  copy->mTotalCandidateMethod = mTotalCandidateMethod;
  for (int i = 0; i < 4; ++i)
    copy->mCandidateTotalValue[i] = mCandidateTotalValue[i];
  if (mCurve) copy->SetKFCurve(mCurve->Duplicate(start, stop));
  for (int i = 0; i < mChildren.GetCount(); ++i) {
    KFCurveNode* child = mChildren[i]->CopyRangeWithLayers(start, stop);
    if (!child) {
      // Children added so far belong to the copy, so destroying it discards them as well.
      Destroy(copy);
      return nullptr;
    }
    copy->AddChild(child);
  }
  copy->mLayerType = mLayerType;
  copy->mLayerId = mLayerId;
  return copy;
}

KFCurveNode* KFCurveNode::CopyRange(KTime start, KTime stop) { return CopyRangeAlone(start, stop); }

KFCurveNode* KFCurveNode::CopyRangeWithLayers(KTime start, KTime stop) {
  KFCurveNode* copy = CopyRangeAlone(start, stop);
  if (copy && mNextLayer) {
    // If the layer cannot be created, its flags are skipped and the copy is still returned.
    if (KFCurveNode* layer = copy->CreateLayer(mNextLayer->mLayerId, true)) layer->mFlags = mNextLayer->mFlags;
    copy->CopyLayersFrom(*this, false);
  }
  return copy;
}
