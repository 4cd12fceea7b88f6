// Radial distortion polynomials of the camera models and their inverses:
//   P3(r)   = r + k1 r^3
//   P35(r)  = r + k1 r^3 + k2 r^5
//   P234(r) = r + k2 r^2 + k1 r^3 + k3 r^4
// `k` points to the three coefficients (k1, k2, k3).
#pragma once

namespace zp {
inline namespace geometry {

double SignedCubeRoot(double x);
double RadialP3(const double* k, double r);
double RadialP35(const double* k, double r);
double RadialP234(const double* k, double r);
double RadialP3Inverse(const double* k, double rd);
double RadialP35Inverse(const double* k, double rd);
double RadialP234Inverse(const double* k, double rd);
void RadialP3Apply2D(const double* k, double x, double y, double* outX, double* outY);
void RadialP3Inverse2D(const double* k, double x, double y, double* outX, double* outY);
void RadialP234Inverse2D(const double* k, double x, double y, double* outX, double* outY);
// Among the non-negative roots (NaNs skipped), the one nearest to reference.
bool NearestNonNegativeRoot(const double* roots, int count, double reference, double* result);

}  // namespace geometry
}  // namespace zp
