// The unroll filter on KFCurve rotation nodes.

#include "interchange/animation/filters/KFCurveFilterUnroll.h"

#include "interchange/animation/KFCurve.h"
#include "interchange/animation/KFCurveFlags.h"
#include "interchange/animation/KFCurveNode.h"
#include "interchange/animation/filters/KFCurveFilterKeySync.h"
#include "interchange/animation/filters/KFbxAnimFilterUnroll.h"
#include "interchange/base/animation/KFCurveValueType.h"
#include "interchange/base/math/KFbxEulerContinuity.h"
#include "interchange/base/math/KFbxRotation.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const kLegacyUnrollErrors[] = {"No key", "Left unchanged", "Need rotation curvenode", "Unexepected"};
const char* const kLegacyUnrollRefusal = "Unroll Filter, Works only on rotation CurveNodes.";
const char* const kGimbleKillerErrors[] = {"No key", "Left unchanged", "Not 3 curve", "Not rotation node"};
constexpr double kGimbleMinStep = 0.0008333333333333334;
// Compared with a sum of squared differences, so it is no plain angle: differences of 5, 5 and 5
// give exactly 75 and are already too far, while 5, 5 and 4 give 66 and pass.
constexpr double kGimbleMaxDistance = 75.0;

// Runs filter on a temporary rotation node "R" (layer type 2) whose children
// X, Y, Z borrow the three curves.
bool ApplyThroughRotationNode(KFCurveFilter& filter, KFCurve** curves, int order) {
  KFCurveNode* node = KFCurveNode::Create("R", nullptr);
  node->SetTypeName("R");
  // Both node overloads of Apply refuse any other layer type.
  node->SetLayerType(2);
  const char* const names[3] = {"X", "Y", "Z"};
  const KFCurveValueType* number = KFCurveValueTypeRegistry::Find("Number");
  for (int i = 0; i < 3; ++i) {
    KFCurveNode* child = KFCurveNode::Create(names[i], number);
    child->SetTypeName(names[i]);
    child->SetKFCurve(curves[i]);
    node->AddChild(child);
  }
  // The unroll filter reads its order back from the node, so the caller's order has to be stored
  // there before Apply.
  node->SetRotationOrder(order);
  const bool result = filter.Apply(*node, true);
  // The curves belong to the caller, so they are detached before the node is destroyed.
  for (int i = 0; i < 3; ++i)
    node->GetChildAt(i)->SetKFCurve(nullptr);
  KFCurveNode::Destroy(node);
  return result;
}

double GimbleDistance(const double a[3], const double b[3]) {
  double d = 0.0;
  for (int i = 0; i < 3; ++i)
    d += (a[i] - b[i]) * (a[i] - b[i]);
  return d;
}

// Adds one key to each of the three outputs, cubic with automatic tangents. With timeSources the
// time is copied from key sourceKey, so an original key keeps its exact tick; without them it is
// converted from seconds, which is all an inserted key has. Calls must come in rising time,
// because keys are appended.
void GimbleAppend(KFCurve* outputs[3], double seconds, const double values[3], const KFCurve* const* timeSources,
                  int sourceKey) {
  for (int a = 0; a < 3; ++a) {
    KTime time;
    if (timeSources)
      time = timeSources[a]->GetKeyTime(sourceKey);
    else
      time.SetSeconds(seconds);
    const int index = outputs[a]->AppendKey(time, float(values[a]));
    outputs[a]->SetKey(index, time, float(values[a]), KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO);
  }
}

// Whether a key at a replaced span's edge takes the span's slope.
bool UnrollTakesSpanSlope(uint32_t flags) {
  using namespace kfcurve_flags;
  return IsCubic(flags) && (IsUser(flags) || IsAuto(flags));
}

}  // namespace

KFCurveFilterUnroll::KFCurveFilterUnroll() : KFCurveFilter("Unroll Filter", kLegacyUnrollErrors, 4) { Reset(); }

void KFCurveFilterUnroll::Reset() {
  KFCurveFilter::Reset();
  mQualityThreshold = KFbxUnrollDefaultQualityThreshold();
  mQualityCheck = KFbxUnrollDefaultQualityTest();
  mRotationOrder = 0;
  // While this is false, the in-place path runs the full key synchronization check before it
  // trusts the key indexes.
  mKeysAligned = false;
}

bool KFCurveFilterUnroll::Apply(KFCurve&) {
  GetStatus().SetLastErrorWithText(2, kLegacyUnrollRefusal);
  return false;
}

bool KFCurveFilterUnroll::Apply(KFCurve** curves, int count) {
  if (count != 3 || !curves) {
    GetStatus().SetLastErrorWithText(2, kLegacyUnrollRefusal);
    return false;
  }
  // The node overload stores the node's order in mRotationOrder, which here is the same value
  // passed in.
  return ApplyThroughRotationNode(*this, curves, mRotationOrder);
}

bool KFCurveFilterUnroll::Apply(KFCurveNode& node, bool) {
  bool curvesPresent = true;
  for (const char* name : {"X", "Y", "Z"}) {
    KFCurveNode* axis = node.FindRecursive(name);
    // Only an axis that exists without a curve is refused here. A missing axis gets through and is
    // left to the child checks in Unroll.
    if (axis && !axis->GetKFCurve()) curvesPresent = false;
  }
  if (node.GetLayerType() != 2 || !curvesPresent) {
    GetStatus().SetLastErrorWithText(2, kLegacyUnrollRefusal);
    return false;
  }
  mRotationOrder = node.GetRotationOrder();
  return Unroll(node);
}

// Tries the in-place rewrite first. If that declines, it unrolls a synchronized copy and puts the
// span back with Replace, so the node's own curves stay untouched until the values are ready.
bool KFCurveFilterUnroll::Unroll(KFCurveNode& node) {
  if (node.GetChildCount() != 3 || node.GetLayerType() != 2) {
    GetStatus().SetLastErrorWithText(2, kLegacyUnrollRefusal);
    return false;
  }
  KFCurve* axes[3];
  for (int a = 0; a < 3; ++a) {
    axes[a] = node.GetChildAt(a)->GetKFCurve();
    if (!axes[a]) {
      GetStatus().SetLastErrorWithText(2, kLegacyUnrollRefusal);
      return false;
    }
  }
  if (node.KeyGetCount() == 0) {
    GetStatus().SetLastErrorWithText(0, "Unroll Filter, No key to be filtered.");
    return false;
  }
  // Seeded the wrong way round so that the first curve with keys sets both ends. The result is the
  // union of the key ranges, then cut to the filter's span.
  KTime start = KTIME_INFINITE, stop = KTIME_MINUS_INFINITE;
  for (KFCurve* curve : axes) {
    const int n = curve->GetKeyCount();
    if (n == 0) continue;
    start = std::min(start, curve->GetKeyTime(0));
    stop = std::max(stop, curve->GetKeyTime(n - 1));
  }
  start = std::max(start, GetStartTime());
  stop = std::min(stop, GetStopTime());

  if (UnrollWholeCurvesInPlace(axes, start, stop)) return true;

  KFCurveNode* copy = node.CloneCurves(false);
  KFCurve* work[3];
  for (int a = 0; a < 3; ++a)
    work[a] = copy->GetChildAt(a)->GetKFCurve();
  {
    // The unroll reads one index on all three curves, so index k must mean the same time on each.
    // The sync adds its keys to the copy only.
    KFCurveFilterKeySync sync;
    sync.SetStartTime(GetStartTime());
    sync.SetStopTime(GetStopTime());
    if (sync.NeedApply(work, 3)) sync.Apply(work, 3);
  }
  int hint = 0;
  // The conversion to int drops the fraction, so a time between keys 4 and 5 gives 4. The
  // positions come from the X curve and serve all three.
  const int first = int(work[0]->FindKeyFrom(start, hint));
  const int last = int(work[0]->FindKeyFrom(stop, hint));
  if (first == -1) {
    KFCurveNode::Destroy(copy);
    GetStatus().SetLastErrorWithText(0, "Unroll Filter, No key to be filtered.");
    return false;
  }
  if (last < first) {
    node.Replace(*copy, start, stop, false, true);
    KFCurveNode::Destroy(copy);
    return true;
  }
  UnrollKeyValues(work, first, last);
  // With a single key in the span nothing is put back, and the call still reports success.
  if (first != last) node.Replace(*copy, start, stop, false, true);
  KFCurveNode::Destroy(copy);
  return true;
}

// Keys first..last of the three curves, each triple made the Euler triple
// nearest the previous kept one.
void KFCurveFilterUnroll::UnrollKeyValues(KFCurve* const* curves, int first, int last, const bool* merge) const {
  // A span's synchronization may leave the curves with different key counts:
  // only the keys all three hold are read.
  const int count = std::min({curves[0]->GetKeyCount(), curves[1]->GetKeyCount(), curves[2]->GetKeyCount()});
  // The reference for the first key: a zero triple when the walk starts at key 0, otherwise the
  // value of key first itself, which then stays where it is.
  double previous[3] = {0.0, 0.0, 0.0};
  if (first > 0 && first < count)
    for (int a = 0; a < 3; ++a)
      previous[a] = curves[a]->GetKeyValue(first);
  // Clears the lowest bit, so 12 and 13 both compare equal to 12. Triples of those orders are
  // copied through unchanged.
  const int order = mRotationOrder & ~1;
  for (int k = first; k <= last && k < count; ++k) {
    double current[3], next[3];
    for (int a = 0; a < 3; ++a)
      current[a] = curves[a]->GetKeyValue(k);
    if (order == 12)
      std::copy(current, current + 3, next);
    else
      KFbxEulerMakeClosest(mRotationOrder, next, current, previous);
    for (int a = 0; a < 3; ++a) {
      curves[a]->SetKeyValue(k, float(next[a]));
      // Works on the key behind the walk, whose value is already final.
      if (merge && merge[a] && k > 0) curves[a]->MergeKeyAttributes(k - 1, k - 1);
    }
    // A key below the threshold is still rewritten but does not become the reference, so the next
    // key is measured against the last accepted triple. Without the quality check every key
    // becomes the reference.
    if (!mQualityCheck || UnrollAngleRatio(previous, next) >= mQualityThreshold) std::copy(next, next + 3, previous);
  }
}

// Curves keyed at the same times whose keys all lie in the span: the values
// are rewritten where they stand. The result is the one of replacing the whole
// span by an unrolled copy: the default value becomes the first key's, the
// first key takes the curve's slope entering the span and the last the slope
// leaving it, and equal records are shared again as a bracket end does.
bool KFCurveFilterUnroll::UnrollWholeCurvesInPlace(KFCurve* const* curves, KTime start, KTime stop) {
  // A curve passed twice would have its values rewritten twice in the same pass. Every refusal in
  // this method comes before the first change, so the caller can fall back to the copy.
  if (curves[0] == curves[1] || curves[0] == curves[2] || curves[1] == curves[2]) return false;
  const int count = curves[0]->GetKeyCount();
  if (count < 2 || start.Get() <= KTime::kMinusInfinite + 1 || stop == KTIME_INFINITE) return false;
  for (int a = 0; a < 3; ++a)
    if (curves[a]->GetModifyDepth() != 0) return false;
  // With the flag set, only the key counts and the first and last times are compared; the times
  // between rest on the word of whoever set it.
  if (mKeysAligned) {
    for (int a = 1; a < 3; ++a)
      if (curves[a]->GetKeyCount() != count || curves[a]->GetKeyTime(0) != curves[0]->GetKeyTime(0) ||
          curves[a]->GetKeyTime(count - 1) != curves[0]->GetKeyTime(count - 1))
        return false;
  } else {
    KFCurveFilterKeySync sync;
    if (sync.NeedApply(const_cast<KFCurve**>(curves), 3)) return false;
  }
  // The span must begin and end exactly on the outer keys, otherwise only part of the curve would
  // be due for rewriting.
  if (curves[0]->GetKeyTime(0) != start || curves[0]->GetKeyTime(count - 1) != stop) return false;
  float incoming[3], outgoing[3], firstValue[3];
  bool merge[3];
  for (int a = 0; a < 3; ++a) {
    // Slopes and first value are read before the value pass, since new key values would change
    // what the curve evaluates to. The default value set below is therefore key 0's value from
    // before the unroll.
    incoming[a] = curves[a]->EvaluateLeftSlope(start);
    outgoing[a] = curves[a]->EvaluateRightSlope(stop);
    firstValue[a] = curves[a]->GetKeyValue(0);
    merge[a] = curves[a]->MergesAtBracketEnd(count);
    curves[a]->KeyModifyBegin();
  }
  // Values never touch the records, and the end slopes below lie outside the
  // curve (no record is written): the bracket-end sharing is done in the
  // value pass while the keys are in the cache.
  UnrollKeyValues(curves, 0, count - 1, merge);
  for (int a = 0; a < 3; ++a) {
    KFCurve& curve = *curves[a];
    curve.SetValue(firstValue[a]);
    if (UnrollTakesSpanSlope(curve.GetKeyFlags(0))) curve.SetKeyLeftSlope(0, incoming[a]);
    if (UnrollTakesSpanSlope(curve.GetKeyFlags(count - 1))) curve.SetKeyRightSlope(count - 1, outgoing[a]);
    curve.KeyModifyEnd();
  }
  return true;
}

// Squared angle of the rotation between two triples, in degrees, over their squared Euler
// distance. A turn of 10 degrees about one axis gives 100 / 100 = 1. Triples far apart that
// describe nearly the same rotation give a ratio near 0, which marks a jump in the angles without
// a matching motion.
double KFCurveFilterUnroll::UnrollAngleRatio(const double a[3], const double b[3]) {
  double d2 = 0.0;
  for (int i = 0; i < 3; ++i)
    d2 += (a[i] - b[i]) * (a[i] - b[i]);
  // Equal triples would divide by zero; 100 stands for a good match.
  if (d2 <= 2.220446e-16) return 100.0;
  KFbxDouble44 ma, mb, maT, m;
  KFbxMatrixSetIdentity(ma);
  KFbxMatrixSetIdentity(mb);
  KFbxEulerToMatrix(ma, a[0], a[1], a[2]);
  KFbxEulerToMatrix(mb, b[0], b[1], b[2]);
  KFbxMatrixTranspose(maT, ma);
  KFbxMatrixSetIdentity(m);
  KFbxMatrixMultiply3x3(m, mb, maT);
  double q[4];
  KFbxMatrixToQuaternion(q, m);
  // Rounding can push the scalar part slightly past 1, where acos gives NaN, hence the clamp.
  const double angle = 2.0 * std::acos(std::clamp(q[3], -1.0, 1.0)) * 57.29577951308232;
  return angle * angle / d2;
}

KFCurveFilterGimbleKiller::KFCurveFilterGimbleKiller() : KFCurveFilter("Gimble Killer", kGimbleKillerErrors, 4) {
  Reset();
}

void KFCurveFilterGimbleKiller::Reset() {
  KFCurveFilter::Reset();
  mSyncBeforeKill = true;
}

bool KFCurveFilterGimbleKiller::Apply(KFCurve&) {
  GetStatus().SetLastError(2);
  return false;
}

bool KFCurveFilterGimbleKiller::Apply(KFCurve** curves, int count) {
  if (count != 3 || !curves) {
    GetStatus().SetLastErrorWithText(2, "Need 3 KFCurve to apply a gimble killer filter.");
    return false;
  }
  return ApplyThroughRotationNode(*this, curves, 0);
}

// Walks the keys from the span's start and inserts extra ones wherever two neighbouring triples
// lie too far apart. The new keys follow the relative rotation between the two orientations
// instead of each angle on its own. The result is built in separate curves and replaces the span
// at the end.
bool KFCurveFilterGimbleKiller::Apply(KFCurveNode& node, bool) {
  if (node.GetChildCount() != 3) {
    GetStatus().SetLastErrorWithText(2, "Gimble Killer. ioCurveNode does not have 3 childs.");
    return false;
  }
  if (node.GetLayerType() != 2) {
    GetStatus().SetLastErrorWithText(3, "Gimble Killer. Not a Rotation node!");
    return false;
  }
  KFCurve* source[3];
  const char* const names[3] = {"X", "Y", "Z"};
  for (int a = 0; a < 3; ++a) {
    KFCurveNode* axis = node.FindRecursive(names[a]);
    source[a] = axis ? axis->GetKFCurve() : nullptr;
    if (!source[a]) {
      GetStatus().SetLastErrorWithText(2, "Gimble Killer. ioCurveNode does not have 3 childs.");
      return false;
    }
  }
  const int order = node.GetRotationOrder();
  if (source[0]->GetKeyCount() == 0) {
    GetStatus().SetLastError(0);
    return false;
  }
  if (mSyncBeforeKill) {
    KFCurveFilterKeySync sync;
    // This sync works on the node's own curves, not on a copy, so keys it adds stay there even if
    // a later check refuses.
    if (sync.NeedApply(source, 3)) {
      sync.SetStartTime(GetStartTime());
      sync.SetStopTime(GetStopTime());
      sync.Apply(source, 3);
    }
  }
  // The keys are read at the same indexes on the three curves.
  if (source[1]->GetKeyCount() != source[0]->GetKeyCount() || source[2]->GetKeyCount() != source[0]->GetKeyCount()) {
    GetStatus().SetLastErrorWithText(2, "Gimble Killer. The 3 curves do not have the same key count.");
    return false;
  }
  // Keeps the index usable when the lookup gives a negative one.
  const int h = std::max(0, GetStartKeyIndex(*source[0]));
  const int keyCount = source[0]->GetKeyCount();
  KFCurve* outputs[3];
  for (int a = 0; a < 3; ++a) {
    outputs[a] = KFCurve::New();
    outputs[a]->CopyFrom(*source[a], false);
    outputs[a]->ReserveKeys(keyCount);
    outputs[a]->KeyModifyBegin();
    // The first key is copied whole from the source, and its triple becomes the starting reference
    // p at time pt. The walk below appends everything after it.
    outputs[a]->AppendKeyFrom(source[a]->GetKeyTime(h), *source[a], h);
  }
  const KFbxRotationOrder rotation(order);
  const bool spheric = (order & ~1) == 12;
  double p[3];
  for (int a = 0; a < 3; ++a)
    p[a] = source[a]->GetKeyValue(h);
  double pt = source[0]->GetKeyTime(h).GetSeconds();
  for (int k = h + 1; k < keyCount; ++k) {
    double c[3];
    for (int a = 0; a < 3; ++a)
      c[a] = source[a]->GetKeyValue(k);
    const double T = source[0]->GetKeyTime(k).GetSeconds();
    KFbxDouble44 mc;
    KFbxMatrixSetIdentity(mc);
    rotation.EulerToMatrix(mc, c);
    // Each round either accepts c or inserts one key and moves p and pt up to it, so the remaining
    // gap shrinks until c is near enough or the time left is under the minimum step.
    for (;;) {
      if (!spheric) {
        const double in[3] = {c[0], c[1], c[2]};
        // Repeated in every round because p has moved, and another equivalent triple of the same
        // rotation may now be the nearest.
        KFbxEulerMakeClosest(order, c, in, p);
      }
      if (GimbleDistance(c, p) < kGimbleMaxDistance || T - pt < kGimbleMinStep) break;
      KFbxDouble44 mp, mpT, relative;
      KFbxMatrixSetIdentity(mp);
      rotation.EulerToMatrix(mp, p);
      KFbxMatrixTranspose(mpT, mp);
      KFbxMatrixSetIdentity(relative);
      // The rotation that leads from p to c: multiplied onto mp it gives mc again.
      KFbxMatrixMultiply3x3(relative, mc, mpT);
      double Q[4];
      KFbxMatrixToQuaternion(Q, relative);
      // Starts halfway to the key and halves the fraction until the triple is close to p or the
      // time step is too small. With 0.04 s to go, the steps are 0.02, 0.01, 0.005, 0.0025,
      // 0.00125 and 0.000625 s, and the last one ends the search at f = 1/64 at the latest.
      double f = 0.5, tm = pt, e[3] = {p[0], p[1], p[2]};
      for (;;) {
        tm = pt * (1.0 - f) + T * f;
        // Linear blend between the identity (0, 0, 0, 1) and Q: f = 0 would stay at p and f = 1
        // would reach c. For Q = (1, 0, 0, 0) and f = 0.5 it is (0.5, 0, 0, 0.5).
        const double q[4] = {f * Q[0], f * Q[1], f * Q[2], 1.0 - f + f * Q[3]};
        KFbxDouble44 mq, m;
        KFbxMatrixSetIdentity(mq);
        KFbxQuaternionToMatrix(mq, q);
        KFbxMatrixSetIdentity(m);
        KFbxMatrixMultiply3x3(m, mq, mp);
        rotation.MatrixToEuler(e, m);
        if (!spheric) {
          const double raw[3] = {e[0], e[1], e[2]};
          KFbxEulerMakeClosest(order, e, raw, p);
        }
        if (GimbleDistance(e, p) < kGimbleMaxDistance || tm - pt < kGimbleMinStep) break;
        f *= 0.5;
      }
      GimbleAppend(outputs, tm, e, nullptr, 0);
      std::copy(e, e + 3, p);
      pt = tm;
    }
    // The source key follows its inserted keys, with its own times but the nearest equivalent
    // triple as its value.
    GimbleAppend(outputs, T, c, source, k);
    std::copy(c, c + 3, p);
    pt = T;
  }
  KFCurveNode* copy = node.Clone(false, false);
  for (int a = 0; a < 3; ++a) {
    // The brackets opened before the walk are closed before Replace reads the curves.
    outputs[a]->KeyModifyEnd();
    copy->GetChildAt(a)->SetKFCurve(outputs[a], true);
  }
  // The walk ran to the last key whatever the stop time; the filter's span limits what reaches the
  // node.
  node.Replace(*copy, GetStartTime(), GetStopTime(), false, true);
  KFCurveNode::Destroy(copy);
  return true;
}
