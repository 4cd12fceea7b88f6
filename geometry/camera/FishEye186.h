// The tabulated profile of the 186-degree fish-eye lens: normalised image
// radius as a function of the incidence angle (radians), over [0, 93 deg].
#pragma once

namespace zp {
inline namespace geometry {

// Half field of view of the lens, 93 degrees, where radius equals angle.
inline constexpr double kFishEye186HalfFov = 1.623156204;

// Catmull-Rom interpolation of n samples spread evenly over [lo, hi], with
// linear extension beyond the ends; derivative written when not null.
double InterpolateCatmullRom(const double* samples, int n, double lo, double hi, double x, double* derivative);

double FishEye186AngleToRadius(double theta, double* derivative = nullptr);
// False when the radius lies beyond the profile or Newton did not reach
// 1e-14; theta then holds the best angle found.
bool FishEye186RadiusToAngle(double rho, double* theta);
// Up to 10 Newton steps from the guess in *theta towards R186(theta) = rho.
bool FishEye186RefineAngle(double rho, double* theta);

}  // namespace geometry
}  // namespace zp
