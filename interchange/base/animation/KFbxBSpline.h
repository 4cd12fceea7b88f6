#pragma once
// B-spline evaluation: the knot span search, the basis functions (Cox-de Boor)
// and the point of a NURBS curve. Forms: 0 open, 1 closed, 2 periodic; a basis
// function past the last control point refers to control point c - 1 (open),
// 0 (closed) or j - c (periodic); any other form counts as open.
//
// The stored x, y and z enter the sums as they are (not multiplied by w) and
// are divided by the weight sum; a zero weight sum leaves the sums undivided
// with w = -1, which marks "no point". Knots and control points are read only
// within the lengths given: a knot vector shorter than n + p + 1 values, fewer
// control points than one, a negative degree or n < p give no point.

#include "interchange/base/math/KFbxVector.h"

// The span i (p <= i <= n) with knots[i] <= u < knots[i + 1]; u = knots[n + 1]
// gives n. -1 when p < 0, n < p or the knot vector holds fewer than n + 2 values.
int KFbxFindKnotSpan(int n, int p, double u, const double* knots, int knotCount);

// N[0..p] at u in span i (knots[i - p] .. knots[i + p] must exist). For the
// forms open (0) and closed (1), the end of the last span (i = n, u at or past
// knots[n + 1]) gives N[p] = 1 and the others 0, so such a curve ends on the
// control point of its last basis function (the last point when open, the
// first when closed) even when its end knot is not clamped; a periodic curve
// keeps the recursion's blend. Inside the span the recursion stands (forcing
// N[p] to 1 there would pull every point of the last span towards it).
void KFbxBasisFunctions(int n, int form, int p, int span, double u, const double* knots, double* N);

// The curve point at u: (X / W, Y / W, Z / W, 1), or (X, Y, Z, -1) when W is 0;
// (0, 0, 0, -1) when the input is unusable (see above).
KFbxVector4 KFbxNurbsCurvePoint(int n, int controlPointCount, int form, int p, double u, const double* knots,
                                int knotCount, const KFbxVector4* controlPoints);
