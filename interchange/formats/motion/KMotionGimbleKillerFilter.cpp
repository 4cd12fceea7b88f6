/*
 * Rewrites three Euler rotation curves so that neighbouring keys stay close in angle, adding keys
 * where one step would turn too far. The node form checks the node, collects its curves and notes
 * its rotation order, then hands over to the curve form, which does the work. mNode and mNodeKind
 * carry the node between the two forms and decide how results are written: through a working copy
 * of the node, or straight into the curves. Keys of the three curves must line up by index, which
 * the key sync step sees to unless it is switched off.
 */
#include "interchange/formats/motion/KMotionGimbleKillerFilter.h"

#include "interchange/animation/KFCurveNode.h"
#include "interchange/animation/filters/KFCurveFilterKeySync.h"
#include "interchange/base/math/KFbxRotation.h"
#include "interchange/formats/motion/KAsfFile.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The position in this table is the error code passed to SetLastErrorWithText.
const char* const kGimbleErrors[4] = {"No key", "Left unchanged", "Not 3 curve", "Not rotation node"};
const char* const kGimbleNotAnimated = "Gimble Killer. Not all channels are animated";
const char* const kGimbleNotRotation = "Gimble Killer. Not a Rotation node!";
const char* const kGimbleNotEnough = "Gimble Killer. Not enough animation curves.";
// Compared with a sum of squares, not a length: the limit is a distance of about 8.66, and a step
// of 5 on each of three axes (25 + 25 + 25) just reaches it.
const double kGimbleMaxDistance = 75.0;
// In seconds. Gaps shorter than this are not divided further, which bounds the number of inserted
// keys.
const double kGimbleMinGap = 0.0008333333333333334;

// One key time with the angles of all three curves.
struct GimbleKey {
  KTime time;
  double angles[3];
};

// The squared distance, without a root, to match kGimbleMaxDistance.
double GimbleDistance(const double a[3], const double b[3]) {
  double d = 0.0;
  for (int c = 0; c < 3; ++c)
    d += (a[c] - b[c]) * (a[c] - b[c]);
  return d;
}

}  // namespace

KMotionGimbleKillerFilter::KMotionGimbleKillerFilter() : KFCurveFilter("Gimble Killer", kGimbleErrors, 4) { Reset(); }

// Leaves mRotationOrder alone, so an order set earlier survives a reset.
void KMotionGimbleKillerFilter::Reset() {
  KFCurveFilter::Reset();
  mKeySync = true;
  mNodeKind = 0;
}

// Curves are packed without gaps, so a channel without a curve shows up as a count that is too
// low. mNodeKind is set only when the checks pass.
bool KMotionGimbleKillerFilter::CheckNode(KFCurveNode& node, KFCurve* curves[4], int& count) {
  count = 0;
  bool animated = false;
  // Keeps the writes inside the caller's array of four.
  const int children = std::min(node.GetChildCount(), 4);
  for (int i = 0; i < children; ++i) {
    KFCurve* curve = node.GetChildAt(i) ? node.GetChildAt(i)->GetKFCurve() : nullptr;
    if (curve) {
      curves[count++] = curve;
      animated = animated || curve->GetKeyCount() > 0;
    }
  }
  if (!animated) {
    GetStatus().SetLastErrorWithText(0, kGimbleNotAnimated);
    return false;
  }
  const int kind = node.GetLayerType();
  if (kind != 2 && kind != 4) {
    GetStatus().SetLastErrorWithText(3, kGimbleNotRotation);
    return false;
  }
  // Kind 2 needs three curves and kind 4 needs four.
  if (count != (kind == 2 ? 3 : 4) || node.GetChildCount() < count) {
    GetStatus().SetLastErrorWithText(2, kGimbleNotEnough);
    return false;
  }
  mNodeKind = kind;
  return true;
}

bool KMotionGimbleKillerFilter::NeedApply(KFCurveNode& node, bool) {
  KFCurve* curves[4];
  int count = 0;
  return CheckNode(node, curves, count);
}

bool KMotionGimbleKillerFilter::Apply(KFCurveNode& node, bool) {
  KFCurve* curves[4];
  int count = 0;
  if (!CheckNode(node, curves, count)) return false;
  mRotationOrder = node.GetRotationOrder();
  // Set only for the nested call, which then writes through ReplaceInNode. Cleared afterwards so
  // that a later call with bare curves does not write to this node.
  mNode = &node;
  const bool done = Apply(curves, count);
  mNode = nullptr;
  return done;
}

// Edits a copy of the span and puts it back in one replacement. The node's own curves stay
// unchanged meanwhile, so the fourth channel can still be evaluated from them.
void KMotionGimbleKillerFilter::ReplaceInNode(const std::vector<KTime>& times, const std::vector<double>& angles,
                                              KFCurve** curves, int count, KTime start, KTime stop) {
  KFCurveNode* working = mNode->CopyRange(start, stop);
  if (!working || working->GetChildCount() < count) {
    if (working) KFCurveNode::Destroy(working);
    return;
  }
  for (int c = 0; c < count; ++c) {
    KFCurve* curve = working->GetChildAt(c)->GetKFCurve();
    if (!curve) continue;
    KFCurve::ModifyScope scope(*curve);
    curve->RemoveKeys(0, curve->GetKeyCount() - 1);
    for (size_t k = 0; k < times.size(); ++k) {
      // A fourth channel keeps its own values at the new key times.
      const double value = c < 3 ? angles[k * 3 + size_t(c)] : curves[c]->Evaluate(times[k]);
      const int index = curve->AddKeyAt(times[k]);
      if (index >= 0)
        curve->SetKey(index, times[k], float(value), KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO, 0.0f, 0.0f,
                      KFCURVE_WEIGHTED_NONE, 0.3333333f, 0.3333333f);
    }
  }
  mNode->Replace(*working, start, stop, true, false);
  KFCurveNode::Destroy(working);
}

bool KMotionGimbleKillerFilter::Apply(KFCurve** curves, int count) {
  // Four curves are accepted only after a node check found kind 4; bare curves normally come as
  // three.
  if (!curves || !(count == 3 || (count == 4 && mNodeKind == 4))) {
    GetStatus().SetLastErrorWithText(2, kGimbleNotEnough);
    return false;
  }
  for (int c = 0; c < 3; ++c)
    if (!curves[c]) {
      GetStatus().SetLastErrorWithText(2, kGimbleNotEnough);
      return false;
    }
  if (curves[0]->GetKeyCount() == 0) {
    GetStatus().SetLastErrorWithText(0, kGimbleNotAnimated);
    return false;
  }
  // The loop below reads times from the first curve alone and pairs keys by index. With syncing
  // off only the key counts are compared, so the caller must have keyed the curves at equal times.
  if (mKeySync) {
    KFCurveFilterKeySync sync;
    sync.SetStartTime(GetStartTime());
    sync.SetStopTime(GetStopTime());
    if (sync.NeedApply(curves, 3)) sync.Apply(curves, 3);
  }
  const int keyCount = curves[0]->GetKeyCount();
  for (int c = 1; c < 3; ++c)
    if (curves[c]->GetKeyCount() != keyCount) {
      GetStatus().SetLastErrorWithText(2, kGimbleNotEnough);
      return false;
    }
  // The span is widened to whole keys: a start at position 3.4 begins at key 3, a stop at position
  // 7.2 ends at key 8.
  int first = 0, last = keyCount - 1;
  if (GetStartTime() > curves[0]->GetKeyTime(0))
    first = std::max(0, int(std::floor(curves[0]->FindKey(GetStartTime()))));
  if (GetStopTime() < curves[0]->GetKeyTime(last))
    last = std::min(keyCount - 1, int(std::ceil(curves[0]->FindKey(GetStopTime()))));
  // A single key has no neighbour to be brought near to; the curves stay unchanged and this counts
  // as success.
  if (first >= last) return true;

  const KFbxRotationOrder order(mRotationOrder);
  std::vector<GimbleKey> out;
  // The first key keeps its angles and is the reference for the next one.
  GimbleKey previous{curves[0]->GetKeyTime(first), {}};
  for (int c = 0; c < 3; ++c)
    previous.angles[c] = curves[c]->GetKeyValue(first);
  out.push_back(previous);
  for (int k = first + 1; k <= last; ++k) {
    double A[3];
    for (int c = 0; c < 3; ++c)
      A[c] = curves[c]->GetKeyValue(k);
    const KTime currentTime = curves[0]->GetKeyTime(k);
    const double tc = currentTime.GetSeconds();
    KFbxDouble44 M;
    KFbxMatrixSetIdentity(M);
    order.EulerToMatrix(M, A);
    // Each pass brings A near the previous key and stops if the step is small enough. Otherwise it
    // inserts one key on the way and tries again from there. If one angle goes from 170 to -175
    // and becomes 185, the difference of 15 gives 225, above 75, so a key is inserted.
    while (true) {
      if (mRotationOrder != 12) {
        double nearest[3];
        order.ClosestEuler(nearest, A, previous.angles);
        std::copy(nearest, nearest + 3, A);
      }
      const double tp = previous.time.GetSeconds();
      if (GimbleDistance(A, previous.angles) < kGimbleMaxDistance || tc - tp < kGimbleMinGap) break;
      KFbxDouble44 Mp, R;
      KFbxMatrixSetIdentity(Mp);
      order.EulerToMatrix(Mp, previous.angles);
      // R = Mp^T . M: the rotation taking Mp to M.
      KFbxDouble44 MpT;
      KFbxMatrixTranspose(MpT, Mp);
      KMotionMultiply3x3(R, MpT, M);
      double q[4];
      KFbxMatrixToQuaternion(q, R);
      // L is the fraction of the remaining turn to take, halved until the candidate is near
      // enough. A turn of 40 about one axis tries roughly 20 and 10 (squares 400 and 100) and
      // settles near 5.
      double L = 0.5;
      GimbleKey candidate{};
      while (true) {
        const double dt = L * (tc - tp);
        // The key's time uses the same fraction: from 1.00 s to 1.04 s with L at 0.25 it lands at
        // 1.01 s.
        candidate.time.SetSeconds(tp + dt);
        // Blends from the identity (0, 0, 0, 1) at L = 0 to the full turn q at L = 1.
        const double ql[4] = {L * q[0], L * q[1], L * q[2], 1.0 - L + L * q[3]};
        KFbxDouble44 step, C;
        KFbxMatrixSetIdentity(step);
        KFbxQuaternionToMatrix(step, ql);
        KMotionMultiply3x3(C, Mp, step);
        double E[3];
        order.MatrixToEuler(E, C);
        order.ClosestEuler(candidate.angles, E, previous.angles);
        if (GimbleDistance(candidate.angles, previous.angles) < kGimbleMaxDistance || dt < kGimbleMinGap) break;
        L *= 0.5;
      }
      out.push_back(candidate);
      previous = candidate;
    }
    // The original key keeps its time but takes the nearest angles, and becomes the reference for
    // the next key.
    GimbleKey current{currentTime, {A[0], A[1], A[2]}};
    out.push_back(current);
    previous = current;
  }
  if (mNode && (mNodeKind == 2 || mNodeKind == 4)) {
    std::vector<KTime> times;
    std::vector<double> angles;
    for (const GimbleKey& key : out) {
      times.push_back(key.time);
      angles.insert(angles.end(), key.angles, key.angles + 3);
    }
    ReplaceInNode(times, angles, curves, count, curves[0]->GetKeyTime(first), curves[0]->GetKeyTime(last));
    return true;
  }
  for (int c = 0; c < 3; ++c) {
    KFCurve* curve = curves[c];
    KFCurve::ModifyScope scope(*curve);
    // Keys outside first to last are untouched. Those inside are rebuilt as cubic keys with
    // automatic tangents, so their former interpolation is not kept.
    curve->RemoveKeys(first, last);
    for (const GimbleKey& key : out) {
      const int index = curve->AddKeyAt(key.time);
      if (index >= 0)
        curve->SetKey(index, key.time, float(key.angles[c]), KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO, 0.0f,
                      0.0f, KFCURVE_WEIGHTED_NONE, 0.3333333f, 0.3333333f);
    }
  }
  return true;
}
