// Euler continuity functions.

#include "interchange/base/math/KFbxEulerContinuity.h"

#include "interchange/base/math/KFbxQuat.h"

#include <algorithm>
#include <cmath>

namespace {

// Row n holds the axes of order code 2 * n, so code 4 uses {1, 2, 0}. continuityCodeOfAxes relies
// on this layout for the way back.
constexpr int kContinuityAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};

// Odd codes fold onto the even one below, so 5 becomes 4 and 13 becomes 12. Values still out of
// range become 0. Code 12 has no row in the axis table, so callers must handle it before indexing.
int continuityNormalizedCode(int code) {
  code &= ~1;
  return code < 0 || code > 12 ? 0 : code;
}

int continuityCodeOfAxes(const int axes[3]) {
  for (int i = 0; i < 6; ++i)
    if (kContinuityAxes[i][0] == axes[0] && kContinuityAxes[i][1] == axes[1] && kContinuityAxes[i][2] == axes[2])
      return 2 * i;
  return -1;
}

bool continuitySameRotation(int code, const double a[3], const double b[3]) {
  // Axes that match no table row give code -1, and then any candidate is accepted untested.
  if (code < 0) return true;
  const KFbxRotationOrder order(code);
  KFbxDouble44 ma, mb;
  KFbxMatrixSetIdentity(ma);
  KFbxMatrixSetIdentity(mb);
  order.EulerToMatrix(ma, a);
  order.EulerToMatrix(mb, b);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (std::fabs(ma[r][c] - mb[r][c]) > 1e-9) return false;
  return true;
}

// Whole turns in quotient, moved one further when its fraction exceeds limit.
double continuityTurns(double quotient, double limit) {
  // With limit 0.5, a quotient of 0.6 gives 1, -1.7 gives -2, and exactly 0.5 stays 0.
  double turns = std::trunc(quotient);
  const double fraction = quotient - turns;
  if (fraction > limit)
    turns += 1.0;
  else if (fraction < -limit)
    turns -= 1.0;
  return turns;
}

}  // namespace

// Brings value to within half a turn of reference: 350 with reference 10 becomes -10. A difference
// of exactly 180 leaves it unchanged.
double KFbxEulerKeepContinuous(double value, double reference) {
  return value + 360.0 * continuityTurns((reference - value) / 360.0, 0.5);
}

// Adding 180 to the outer angles and taking 180 minus the middle one gives the same rotation, so
// the nearer of the two triples is used. With axes {0, 1, 2} and previous all zero, (170, 100,
// 170) becomes (-10, 80, -10). out may be the same array as in, but not as previous, which is read
// again after out is written.
bool KFbxEulerClosestSolution(double out[3], const double in[3], const double previous[3], const int axes[3]) {
  const int i = axes[0], j = axes[1], k = axes[2];
  double direct[3], flipped[3];
  direct[i] = KFbxEulerKeepContinuous(in[i], previous[i]);
  direct[j] = KFbxEulerKeepContinuous(in[j], previous[j]);
  direct[k] = KFbxEulerKeepContinuous(in[k], previous[k]);
  flipped[i] = KFbxEulerKeepContinuous(in[i] + 180.0, previous[i]);
  flipped[j] = KFbxEulerKeepContinuous(180.0 - in[j], previous[j]);
  flipped[k] = KFbxEulerKeepContinuous(in[k] + 180.0, previous[k]);
  double directDistance = 0.0, flippedDistance = 0.0;
  for (int a = 0; a < 3; ++a) {
    directDistance += (direct[a] - previous[a]) * (direct[a] - previous[a]);
    flippedDistance += (flipped[a] - previous[a]) * (flipped[a] - previous[a]);
  }
  // Written as a negation, so a tie selects the flipped triple.
  const bool flip = !(flippedDistance > directDistance);
  for (int a = 0; a < 3; ++a)
    out[a] = flip ? flipped[a] : direct[a];

  // Gimbal lock: only the sum or the difference of the outer angles matters;
  // share the deviation so both stay near the previous triple. Which of the two
  // is invariant depends on the order's handedness, so the shift is kept only
  // when it leaves the rotation unchanged.
  double middle = std::fmod(out[j], 360.0);
  // The second fmod moves negative remainders into the positive turn, so -90 is recognised as 270.
  middle = std::fmod(middle + 360.0, 360.0);
  const bool at90 = std::fabs(middle - 90.0) <= 1e-6, at270 = std::fabs(middle - 270.0) <= 1e-6;
  if (at90 || at270) {
    const int code = continuityCodeOfAxes(axes);
    const double di = previous[i] - out[i], dk = previous[k] - out[k];
    // sum moves both outer angles by the same amount and so keeps their difference; difference
    // moves them in opposite directions and keeps their sum. With outer angles 10 and 20 and
    // previous 20 and 40, sum gives 25 and 35, difference 5 and 25.
    double sum[3] = {out[0], out[1], out[2]}, difference[3] = {out[0], out[1], out[2]};
    sum[i] += (dk + di) / 2.0;
    sum[k] += (dk + di) / 2.0;
    difference[i] += (di - dk) / 2.0;
    difference[k] -= (di - dk) / 2.0;
    const double* preferred = at90 ? sum : difference;
    const double* other = at90 ? difference : sum;
    const double* chosen = continuitySameRotation(code, preferred, out) ? preferred : other;
    // Tested again because the other candidate may change the rotation too; out then stays as it
    // was.
    if (continuitySameRotation(code, chosen, out))
      for (int a = 0; a < 3; ++a)
        out[a] = chosen[a];
  }
  return flip;
}

bool KFbxEulerClosestForOrder(int code, double out[3], const double in[3], const double previous[3]) {
  code = continuityNormalizedCode(code);
  // This code has no axis row, so the angles are copied unchanged and no flip is reported.
  if (code == 12) {
    for (int a = 0; a < 3; ++a)
      out[a] = in[a];
    return false;
  }
  return KFbxEulerClosestSolution(out, in, previous, kContinuityAxes[code / 2]);
}

bool KFbxEulerMakeClosest(int code, double out[3], const double in[3], const double previous[3]) {
  return KFbxEulerClosestForOrder(code, out, in, previous);
}

bool KFbxEulerOffset(int code, double offsets[3], const double a[3], const double b[3]) {
  code = continuityNormalizedCode(code);
  bool flipped = false;
  if (code != 12) {
    // Only the flip decision is used; the angles in scratch are discarded.
    double scratch[3];
    flipped = KFbxEulerClosestSolution(scratch, a, b, kContinuityAxes[code / 2]);
  }
  const double reference[3] = {flipped ? a[0] + 180.0 : a[0], flipped ? 180.0 - a[1] : a[1],
                               flipped ? a[2] + 180.0 : a[2]};
  for (int axis = 0; axis < 3; ++axis) {
    // The limit lies just above one half, so a difference of half a turn that rounding pushes up
    // slightly does not add a turn.
    const double turns = continuityTurns((b[axis] - reference[axis]) / 360.0, 0.5000000000000002);
    offsets[axis] = 360.0 * turns + (flipped ? 180.0 : 0.0);
  }
  return flipped;
}

double KFbxUnrollQuality(const double a[3], const double b[3]) {
  double d = 0.0;
  for (int axis = 0; axis < 3; ++axis)
    d += (a[axis] - b[axis]) * (a[axis] - b[axis]);
  // Compares the squared distance, and keeps nearly equal inputs away from the division by d
  // below.
  if (d <= 2.220446049250313e-16) return 100.0;
  KFbxAffineMat44 frameA, frameB;
  KFbxAimRotation(frameA, KFbxVector4(a[0], a[1], a[2]), 0.0);
  KFbxAimRotation(frameB, KFbxVector4(b[0], b[1], b[2]), 0.0);
  KFbxAffineMat44 product;
  KFbxMatrixMultiply3x3(product.Double44(), frameA.Double44(), frameB.Double44());
  double q[4];
  KFbxMatrixToQuaternion(q, product.Double44());
  // Rounding can push q[3] slightly beyond 1, where acos would return NaN. The angle is in
  // degrees: q[3] = 0.5 gives 120.
  const double theta = 2.0 * std::acos(std::clamp(q[3], -1.0, 1.0)) * 57.29577951308232;
  return theta * theta / d;
}
