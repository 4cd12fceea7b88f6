#include "interchange/animation/KFCurveTangentMath.h"

#include "interchange/animation/KFCurve.h"

#include <cmath>

namespace {

bool gTCBLeftEqualsRight = false;

constexpr float kSlopeEpsilon = 0.00001f;
constexpr float kAutoLimit = 500.0f;

// Quadratic term added beyond the automatic parameter's linear range.
float ExtraTerm(float a) {
  float x = (std::fabs(a) - kAutoLimit) / kAutoLimit;
  return x * x * 1000.0f;
}

// Forward mapping shared by both sides: near is the secant the side follows at
// a = +100, far the one it follows at a = -100; grows tells whether the
// quadratic term is added (rather than subtracted) for a > 500.
float AutoToSlope(float a, float near, float far, bool grows) {
  float slope = ((100.0f - a) * far + (100.0f + a) * near) / 200.0f;
  if (a > kAutoLimit)
    slope += grows ? ExtraTerm(a) : -ExtraTerm(a);
  else if (a < -kAutoLimit)
    slope += grows ? -ExtraTerm(a) : ExtraTerm(a);
  return slope;
}

// Inverse of AutoToSlope.
float SlopeToAuto(float slope, float near, float far, bool grows) {
  if (std::fabs(slope) < kSlopeEpsilon) slope = 0.0f;
  if (std::fabs(near - far) < kSlopeEpsilon) return 0.0f;
  float low = AutoToSlope(-kAutoLimit, near, far, grows);
  float high = AutoToSlope(kAutoLimit, near, far, grows);
  double k = (double(near) - double(far)) / 200.0;
  if ((slope >= low && slope <= high) || (slope <= low && slope >= high))
    return float((200.0 * slope - 100.0 * near - 100.0 * far) / (near - far));
  // Quadratic branch: slope = edge + k x + sigma x^2 / 250 with x measured
  // from the nearer end of the linear range.
  bool above = std::fabs(slope - high) < std::fabs(slope - low);
  double edge = above ? high : low;
  double sigma = above ? (grows ? 1.0 : -1.0) : (grows ? -1.0 : 1.0);
  double qa = sigma / 250.0;
  double qc = edge - slope;
  double disc = k * k - 4.0 * qa * qc;
  double wantLow = above ? 0.0 : -kAutoLimit;
  double wantHigh = above ? kAutoLimit : 0.0;
  double x;
  if (disc < 0.0) {
    x = -k / (2.0 * qa);
  } else {
    double r1 = (-k + std::sqrt(disc)) / (2.0 * qa);
    double r2 = (-k - std::sqrt(disc)) / (2.0 * qa);
    auto distance = [&](double r) { return r < wantLow ? wantLow - r : (r > wantHigh ? r - wantHigh : 0.0); };
    x = distance(r1) <= distance(r2) ? r1 : r2;
  }
  if (x < wantLow) x = wantLow;
  if (x > wantHigh) x = wantHigh;
  return float((above ? kAutoLimit : -kAutoLimit) + x);
}

}  // namespace

double KFCurveSeconds(KTime from, KTime to) { return (to - from).GetSeconds(); }

float KFCurveSlope(float v0, float v1, double seconds) {
  // Keys at one time (AppendKey and SetKeyTime allow them) have no slope.
  if (seconds == 0.0 || !std::isfinite(seconds)) return 0.0f;
  return float((double(v1) - double(v0)) / seconds);
}

void KFCurveSecantSlopes(const KFCurve& curve, int i, float* left, float* right) {
  int count = curve.GetKeyCount();
  float l = 0.0f;
  float r = 0.0f;
  if (count >= 2 && i >= 0 && i < count) {
    if (i > 0)
      l = KFCurveSlope(curve.GetKeyValue(i - 1), curve.GetKeyValue(i),
                       KFCurveSeconds(curve.GetKeyTime(i - 1), curve.GetKeyTime(i)));
    if (i < count - 1)
      r = KFCurveSlope(curve.GetKeyValue(i), curve.GetKeyValue(i + 1),
                       KFCurveSeconds(curve.GetKeyTime(i), curve.GetKeyTime(i + 1)));
    if (i == 0) l = r;
    if (i == count - 1) r = l;
  }
  if (left) *left = l;
  if (right) *right = r;
}

namespace {

// The two secants one side of key i blends, and the sign of its quadratic term.
struct SideSecants {
  float near;  // followed at a = +100
  float far;   // followed at a = -100
  bool grows;
};

SideSecants Side(const KFCurve& curve, int i, bool right) {
  float l, r;
  KFCurveSecantSlopes(curve, i, &l, &r);
  if (right) return {r, l, r > l || std::fabs(l - r) < kSlopeEpsilon};
  return {l, r, l > r};
}

}  // namespace

float KFCurveAutoToLeftSlope(const KFCurve& curve, int i, float a) {
  if (curve.GetKeyCount() == 0) return 0.0f;
  SideSecants side = Side(curve, i, false);
  if (std::fabs(a - 100.0f) < kSlopeEpsilon) return side.near;
  if (std::fabs(a + 100.0f) < kSlopeEpsilon) return side.far;
  return AutoToSlope(a, side.near, side.far, side.grows);
}

float KFCurveAutoToRightSlope(const KFCurve& curve, int i, float a) {
  if (curve.GetKeyCount() == 0) return 0.0f;
  SideSecants side = Side(curve, i, true);
  return AutoToSlope(a, side.near, side.far, side.grows);
}

float KFCurveLeftSlopeToAuto(const KFCurve& curve, int i, float slope) {
  if (curve.GetKeyCount() == 0) return 0.0f;
  SideSecants side = Side(curve, i, false);
  return SlopeToAuto(slope, side.near, side.far, side.grows);
}

float KFCurveRightSlopeToAuto(const KFCurve& curve, int i, float slope) {
  if (curve.GetKeyCount() == 0) return 0.0f;
  SideSecants side = Side(curve, i, true);
  return SlopeToAuto(slope, side.near, side.far, side.grows);
}

void KFCurveSlopesToAuto(const KFCurve& curve, int i, float leftSlope, float rightSlope, float* leftAuto,
                         float* rightAuto) {
  if (leftAuto) *leftAuto = KFCurveLeftSlopeToAuto(curve, i, leftSlope);
  if (rightAuto) *rightAuto = KFCurveRightSlopeToAuto(curve, i, rightSlope);
}

float KFCurveClampProgressiveSlope(const KFCurve& curve, int i) {
  int count = curve.GetKeyCount();
  if (count == 0 || i <= 0 || i >= count - 1) return 0.0f;
  float vp = curve.GetKeyValue(i - 1), v = curve.GetKeyValue(i), vn = curve.GetKeyValue(i + 1);
  KTime tp = curve.GetKeyTime(i - 1), t = curve.GetKeyTime(i), tn = curve.GetKeyTime(i + 1);
  float s = KFCurveSlope(vp, vn, KFCurveSeconds(tp, tn));
  float a = 3.0f * KFCurveSlope(vp, v, KFCurveSeconds(tp, t));
  float b = 3.0f * KFCurveSlope(v, vn, KFCurveSeconds(t, tn));
  if ((a > 0.0f && b < 0.0f) || (a < 0.0f && b > 0.0f)) return 0.0f;
  float sign = a != 0.0f ? a : b;
  if ((sign > 0.0f && s < 0.0f) || (sign < 0.0f && s > 0.0f)) return 0.0f;
  float best = s;
  if (std::fabs(a) < std::fabs(best)) best = a;
  if (std::fabs(b) < std::fabs(best)) best = b;
  return best;
}

void KFCurveSetTCBLeftEqualsRight(bool on) { gTCBLeftEqualsRight = on; }
bool KFCurveGetTCBLeftEqualsRight() { return gTCBLeftEqualsRight; }

float KFCurveWeightedBezierTime(float s, float w1, float w2, float target) {
  float p0 = 0.0f, p1 = w1, p2 = 1.0f - w2, p3 = 1.0f;
  float a = p0 + (p1 - p0) * s, b = p1 + (p2 - p1) * s, c = p2 + (p3 - p2) * s;
  float d = a + (b - a) * s, e = b + (c - b) * s;
  return d + (e - d) * s - target;
}

float KFCurveSolveSecant(float x0, float x1, float target, float w1, float w2) {
  float g0 = KFCurveWeightedBezierTime(x0, w1, w2, target);
  float g1 = KFCurveWeightedBezierTime(x1, w1, w2, target);
  // Start from the end with the smaller residual.
  float x = x0, gx = g0, previous = x1, gPrevious = g1;
  if (std::fabs(g1) < std::fabs(g0)) {
    x = x1;
    gx = g1;
    previous = x0;
    gPrevious = g0;
  }
  for (int step = 0; step < 15; ++step) {
    if (gx == gPrevious || gx == 0.0f) break;
    float move = gx * (previous - x) / (gx - gPrevious);
    if (!std::isfinite(move)) break;
    previous = x;
    gPrevious = gx;
    x += move;
    gx = KFCurveWeightedBezierTime(x, w1, w2, target);
    if (std::fabs(move) < 1e-6f) break;
  }
  return x;
}
