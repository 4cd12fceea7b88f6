// Closed-form roots of real quadratics, cubics and quartics, evaluated in
// plain double arithmetic. A slot whose formula meets the square root or the
// real cube root (power 1/3) of a negative number holds NaN; callers skip such
// slots. Some polynomials with real roots give NaN in every slot (every cubic
// with three and every quartic with four real roots).
//
// Kept in their own namespace: mth::SolveQuadratic and friends take a bool
// where these take an output array, and a literal 0 would be ambiguous.
#pragma once

namespace zp {
inline namespace geometry {

namespace closedform {

// a x^2 + b x + c; returns 0, 1 or 2 roots written to out[2].
int SolveQuadratic(double a, double b, double c, double* out);
// a x^3 + ...; returns 3 (only out[0] can be real), or the quadratic's count
// when a is 0.
int SolveCubic(double a, double b, double c, double d, double* out);
// a x^4 + ...; returns 4, or the cubic's count when a is 0.
int SolveQuartic(double a, double b, double c, double d, double e, double* out);

}  // namespace closedform

// The names under which the camera and distortion code call them.
inline int SolveCubicClosedForm(double a, double b, double c, double d, double* out) {
  return closedform::SolveCubic(a, b, c, d, out);
}
inline int SolveQuarticClosedForm(double a, double b, double c, double d, double e, double* out) {
  return closedform::SolveQuartic(a, b, c, d, e, out);
}

}  // namespace geometry
}  // namespace zp
