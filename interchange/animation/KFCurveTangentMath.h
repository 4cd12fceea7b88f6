#pragma once
// Tangent arithmetic shared by the function curve and its filters: the secant
// slopes around a key, the mapping between an automatic key's parameter and its
// slopes, progressive clamping, the TCB switch and the weighted Bezier time
// solver. Degenerate spans (two keys at one time) give slope 0.

#include "interchange/base/time/KTime.h"

class KFCurve;

// Slopes before and after key i (value difference over seconds): at the first
// key before = after, at the last key after = before; both 0 with fewer than
// two keys.
void KFCurveKeySlopes(const KFCurve& curve, int i, float* before, float* after);

// Bias blend of the slopes before (L) and after (R) a key:
// ((100 + b) / 100 L + (100 - b) / 100 R) / 2, steepened by a quadratic term
// of +-1000 ((|b| - 500) / 500)^2 beyond +-500 (its sign follows L > R).
float KFCurveBiasBlend(float bias, float before, float after);
// Left derivative: the blend, exactly L at bias 100 and R at -100. Right
// derivative: the blend with L and R exchanged (R at bias 100).
float KFCurveLeftDerivativeFromBias(float bias, float before, float after);
float KFCurveRightDerivativeFromBias(float bias, float before, float after);
// Inverses: the bias giving the derivative (the smaller root below -500, the
// larger above 500; 0 within when L and R are equal).
float KFCurveBiasFromLeftDerivative(float derivative, float before, float after);
float KFCurveBiasFromRightDerivative(float derivative, float before, float after);
// Key forms over KFCurveKeySlopes; 0 without keys.
float KFCurveLeftDerivativeFromBias(const KFCurve& curve, int i, float bias);
float KFCurveRightDerivativeFromBias(const KFCurve& curve, int i, float bias);
float KFCurveBiasFromLeftDerivative(const KFCurve& curve, int i, float derivative);
float KFCurveBiasFromRightDerivative(const KFCurve& curve, int i, float derivative);
void KFCurveBiasFromDerivatives(const KFCurve& curve, int i, float leftDerivative, float rightDerivative,
                                float* leftBias, float* rightBias);
// Clamped automatic derivative from the slopes before and after a key and the
// slope across it: 0 when 3 before and 3 after (or across and 3 after) differ
// in sign, else the smallest of the three when 3 after >= 0, the largest
// otherwise. The key form gives 0 at the first and last key.
float KFCurveClampedAutoDerivative(float before, float after, float across);
float KFCurveClampedAutoDerivative(const KFCurve& curve, int i);
// Tension, continuity and bias of key i reproducing the two derivatives (see
// the TCB slope rule). tension is read and written: within 0.01 of 1 it becomes 0.
void KFCurveDerivativesToTCB(float leftDerivative, float rightDerivative, float* tension, float* continuity,
                             float* bias, const KFCurve& curve, int i);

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
