#pragma once
// Tangent arithmetic shared by the function curve and its filters: the secant
// slopes around a key, the mapping between an automatic key's parameter and its
// slopes, progressive clamping, the TCB switch and the weighted Bezier time
// solver. Degenerate spans (two keys at one time) give slope 0.

#include "interchange/base/time/KTime.h"

class KFCurve;

// left = secant into key i, right = secant out of it; at the first key left =
// right, at the last key right = left; both 0 with fewer than two keys.
void KFCurveSecantSlopes(const KFCurve& curve, int i, float* left, float* right);
// Slope of an automatic key i from its parameter a (-100 left secant, +100 right
// secant on the right side and the reverse on the left; beyond +-500 a
// quadratic term is added). 0 without keys.
float KFCurveAutoToLeftSlope(const KFCurve& curve, int i, float a);
float KFCurveAutoToRightSlope(const KFCurve& curve, int i, float a);
// Inverses of the two mappings. 0 without keys.
float KFCurveLeftSlopeToAuto(const KFCurve& curve, int i, float slope);
float KFCurveRightSlopeToAuto(const KFCurve& curve, int i, float slope);
void KFCurveSlopesToAuto(const KFCurve& curve, int i, float leftSlope, float rightSlope, float* leftAuto,
                         float* rightAuto);
// Slope of a progressively clamped automatic key (both sides).
float KFCurveClampProgressiveSlope(const KFCurve& curve, int i);

// Process-wide switch: when on, a TCB key's left slope equals its right slope.
void KFCurveSetTCBLeftEqualsRight(bool on);
bool KFCurveGetTCBLeftEqualsRight();

// X(s) - target for the time Bezier with abscissae 0, w1, 1 - w2, 1.
float KFCurveWeightedBezierTime(float s, float w1, float w2, float target);
// Root s in [x0, x1] of KFCurveWeightedBezierTime by the secant method (at most
// 15 steps, stopping below a 1e-6 step).
float KFCurveSolveSecant(float x0, float x1, float target, float w1, float w2);

// Seconds between two times; the divisor of every slope formula.
double KFCurveSeconds(KTime from, KTime to);
// (v1 - v0) / seconds, 0 for an empty span.
float KFCurveSlope(float v0, float v1, double seconds);
