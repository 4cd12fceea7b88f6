/*
 * Converts a key's left or right slope to and from the numbers that describe it (a bias, or
 * tension, continuity and bias) and finds the Bezier parameter for a given time on a weighted
 * segment. The work starts from the secant slopes of the spans beside a key. The left and right
 * forms hand these to one blend and one inverse, with the near and far slopes exchanged. The
 * solver iterates on the residual that KFCurveWeightedBezierTime returns. The one piece of shared
 * state is a global TCB flag, which is stored and returned here but not acted on.
 */
#include "interchange/animation/KFCurveTangentMath.h"

#include "interchange/animation/KFCurve.h"

#include <algorithm>
#include <cmath>

namespace {

bool gTCBLeftEqualsRight = false;

constexpr float kSlopeEpsilon = 0.00001f;
constexpr float kAutoLimit = 500.0f;

// Blend of the slope followed at bias +100 (near) and at -100 (far); beyond
// +-500 a quadratic term steepens it, added for b > 500 when grows and
// subtracted otherwise (the reverse below -500).
float BiasBlend(float b, float near, float far, bool grows) {
  // With near 4 and far 2, bias 0 gives the mean 3 and bias 50 gives (1.5 * 4 + 0.5 * 2) / 2 =
  // 3.5. At bias 750 x is 0.5, so 250 is added when grows is set.
  float slope = ((100.0f + b) / 100.0f * near + (100.0f - b) / 100.0f * far) / 2.0f;
  float h = grows ? 1000.0f : -1000.0f;
  if (b > kAutoLimit) {
    float x = (b - kAutoLimit) / kAutoLimit;
    slope += x * x * h;
  } else if (b < -kAutoLimit) {
    float x = (b + kAutoLimit) / -kAutoLimit;
    slope -= x * x * h;
  }
  return slope;
}

float BiasBlendExact(float b, float near, float far, bool grows) {
  // Returning the slope itself avoids the rounding of the blend at the two biases that mean
  // "follow this side".
  if (std::fabs(b - 100.0f) < kSlopeEpsilon) return near;
  if (std::fabs(b + 100.0f) < kSlopeEpsilon) return far;
  return BiasBlend(b, near, far, grows);
}

// Inverse of BiasBlend for the slope near followed at +100 and far at -100;
// nearBelow selects the branch layout of a side whose near slope is the lower.
float BiasFromSlope(float target, float near, float far, bool nearBelow) {
  if (std::fabs(target) < kSlopeEpsilon) target = 0.0f;
  bool grows = !nearBelow;
  // f and g are the slopes at +500 and -500. A target between them comes from the linear part, one
  // outside from a quadratic part.
  float f = BiasBlend(kAutoLimit, near, far, grows);
  float g = BiasBlend(-kAutoLimit, near, far, grows);
  if (std::fabs(f) < kSlopeEpsilon) f = 0.0f;
  if (std::fabs(g) < kSlopeEpsilon) g = 0.0f;
  bool above = nearBelow ? target < f : target > f;
  bool below = nearBelow ? target > g : target < g;
  if (!above && !below) {
    // Equal slopes make the linear part flat, and the division below would be by zero.
    if (std::fabs(near - far) < kSlopeEpsilon) return 0.0f;
    return (200.0f * target - 100.0f * near - 100.0f * far) / (near - far);
  }
  double h = above ? (nearBelow ? -1000.0 : 1000.0) : (nearBelow ? 1000.0 : -1000.0);
  // The linear blend plus h ((b -+ 500) / 500)^2 minus target, sorted by powers of b. With both
  // slopes 0, nearBelow set and target -250: h = -1000, qa = -0.004, qb = 4, qc = -750, so the
  // roots are 250 and 750, and 750 is the one beyond 500.
  double qa = h / 250000.0;
  double qb = (double(near) - double(far)) / 200.0 + (above ? -2.0 : 2.0) * h / 500.0;
  double qc = h + (double(near) + double(far)) / 2.0 - double(target);
  double disc = qb * qb - 4.0 * qa * qc;
  // No bias reaches the target; the vertex comes closest.
  if (disc < 0.0) return float(-qb / (2.0 * qa));
  double r1 = (-qb + std::sqrt(disc)) / (2.0 * qa);
  double r2 = (-qb - std::sqrt(disc)) / (2.0 * qa);
  // The sign of qa decides which of r1 and r2 is larger, so the outer root is picked by size.
  return float(above ? std::max(r1, r2) : std::min(r1, r2));
}

}  // namespace

double KFCurveSeconds(KTime from, KTime to) { return (to - from).GetSeconds(); }

float KFCurveSlope(float v0, float v1, double seconds) {
  // Keys at one time (AppendKey and SetKeyTime allow them) have no slope.
  if (seconds == 0.0 || !std::isfinite(seconds)) return 0.0f;
  return float((double(v1) - double(v0)) / seconds);
}

namespace {

// Slope from key a to key b.
float SlopeBetweenKeys(const KFCurve& curve, int a, int b) {
  return KFCurveSlope(curve.GetKeyValue(a), curve.GetKeyValue(b),
                      KFCurveSeconds(curve.GetKeyTime(a), curve.GetKeyTime(b)));
}

}  // namespace

void KFCurveKeySlopes(const KFCurve& curve, int i, float* left, float* right) {
  int count = curve.GetKeyCount();
  float l = 0.0f;
  float r = 0.0f;
  if (count >= 2 && i >= 0 && i < count) {
    if (i > 0) l = SlopeBetweenKeys(curve, i - 1, i);
    if (i < count - 1) r = SlopeBetweenKeys(curve, i, i + 1);
    // With at least two keys the first and last differ, so each end key copies a slope already
    // computed above.
    if (i == 0) l = r;
    if (i == count - 1) r = l;
  }
  if (left) *left = l;
  if (right) *right = r;
}

float KFCurveBiasBlend(float bias, float before, float after) { return BiasBlend(bias, before, after, before > after); }

float KFCurveLeftDerivativeFromBias(float bias, float before, float after) {
  return BiasBlendExact(bias, before, after, before > after);
}

float KFCurveRightDerivativeFromBias(float bias, float before, float after) {
  // Equal slopes count as growing here but not on the left side. The two inverses split ties the
  // same way, so a bias beyond 500 survives the round trip.
  return BiasBlendExact(bias, after, before, after > before || std::fabs(before - after) < kSlopeEpsilon);
}

float KFCurveBiasFromLeftDerivative(float derivative, float before, float after) {
  return BiasFromSlope(derivative, before, after, before <= after);
}

float KFCurveBiasFromRightDerivative(float derivative, float before, float after) {
  return BiasFromSlope(derivative, after, before, before > after);
}

float KFCurveLeftDerivativeFromBias(const KFCurve& curve, int i, float bias) {
  if (curve.GetKeyCount() == 0) return 0.0f;
  float l, r;
  KFCurveKeySlopes(curve, i, &l, &r);
  return KFCurveLeftDerivativeFromBias(bias, l, r);
}

float KFCurveRightDerivativeFromBias(const KFCurve& curve, int i, float bias) {
  if (curve.GetKeyCount() == 0) return 0.0f;
  float l, r;
  KFCurveKeySlopes(curve, i, &l, &r);
  return KFCurveRightDerivativeFromBias(bias, l, r);
}

// At an end key both secants are equal, so a derivative that differs from them maps to a bias
// beyond +-500.
float KFCurveBiasFromLeftDerivative(const KFCurve& curve, int i, float derivative) {
  if (curve.GetKeyCount() == 0) return 0.0f;
  float l, r;
  KFCurveKeySlopes(curve, i, &l, &r);
  return KFCurveBiasFromLeftDerivative(derivative, l, r);
}

float KFCurveBiasFromRightDerivative(const KFCurve& curve, int i, float derivative) {
  if (curve.GetKeyCount() == 0) return 0.0f;
  float l, r;
  KFCurveKeySlopes(curve, i, &l, &r);
  return KFCurveBiasFromRightDerivative(derivative, l, r);
}

void KFCurveBiasFromDerivatives(const KFCurve& curve, int i, float leftDerivative, float rightDerivative,
                                float* leftBias, float* rightBias) {
  if (leftBias) *leftBias = KFCurveBiasFromLeftDerivative(curve, i, leftDerivative);
  if (rightBias) *rightBias = KFCurveBiasFromRightDerivative(curve, i, rightDerivative);
}

void KFCurveDerivativesToTCB(float leftDerivative, float rightDerivative, float* tension, float* continuity,
                             float* bias, const KFCurve& curve, int i) {
  int count = curve.GetKeyCount();
  if (!tension || !continuity || !bias || i < 0 || i >= count) return;
  float g = 0.0f, e = 0.0f;
  if (i > 0) g = SlopeBetweenKeys(curve, i - 1, i);
  if (i < count - 1) e = SlopeBetweenKeys(curve, i, i + 1);
  float dl = leftDerivative, dr = rightDerivative;
  if (i == 0) {
    // An end key's TCB slope has no division by 2, so halving fits it to the two-sided formula
    // solved below. First key with e = 4, dr = 4 and tension 0: dr becomes 2, bias 0.5, continuity
    // -1, and (1 + 1) * (1 - 0.5) * 4 gives 4 again.
    dl = 0.0f;
    dr *= 0.5f;
  }
  if (i == count - 1) {
    dr = 0.0f;
    dl *= 0.5f;
  }
  // The general solution below divides by g - e, so nearly equal secants must leave before it.
  if (std::fabs(e - g) < 1e-10f) {
    if (std::fabs(dr - dl) < 1e-10f) {
      *tension = *continuity = *bias = 0.0f;
      return;
    }
    *continuity = (dr + dl) / (dr - dl);
    *bias = 1.0f;
    float k = (e + g) * (1.0f - *continuity);
    *tension = (k - dl) / k;
    return;
  }
  // Two derivatives cannot fix three unknowns, so the caller's tension is kept and the others
  // solved from it. A tension near 1 would make 1 - tension vanish as a divisor.
  if (std::fabs(*tension - 1.0f) < 0.01f) *tension = 0.0f;
  *bias = ((dr + dl) / (1.0f - *tension) - (e + g)) / (g - e);
  float c = 2.0f * dr / (1.0f - *tension) - e - g - (g - e) * *bias;
  if (std::fabs(c) > 1e-10f) c /= (g - e + (e + g) * *bias);
  *continuity = c;
}

float KFCurveClampedAutoDerivative(float before, float after, float across) {
  float a = 3.0f * before;
  float b = 3.0f * after;
  if ((a < 0.0f) != (b < 0.0f)) return 0.0f;
  if ((across < 0.0f) != (b < 0.0f)) return 0.0f;
  return b >= 0.0f ? std::min({a, b, across}) : std::max({a, b, across});
}

float KFCurveClampedAutoDerivative(const KFCurve& curve, int i) {
  int count = curve.GetKeyCount();
  if (count == 0 || i <= 0 || i >= count - 1) return 0.0f;
  return KFCurveClampedAutoDerivative(SlopeBetweenKeys(curve, i - 1, i), SlopeBetweenKeys(curve, i, i + 1),
                                      SlopeBetweenKeys(curve, i - 1, i + 1));
}

void KFCurveSetTCBLeftEqualsRight(bool on) { gTCBLeftEqualsRight = on; }
bool KFCurveGetTCBLeftEqualsRight() { return gTCBLeftEqualsRight; }

float KFCurveWeightedBezierTime(float s, float w1, float w2, float target) {
  // Weights of 1/3 space the abscissae evenly, which makes X(s) equal to s.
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
    // Equal residuals would divide by zero, and a zero residual is already the root. With weights
    // 1/3 and target 0.25 the first step lands on 0.25.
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
