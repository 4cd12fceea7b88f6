/*
 * Converts between incidence angle and normalised image radius for a tabulated lens profile. The
 * forward direction interpolates the radius table with a cubic. The reverse direction interpolates
 * a second table, built on first use by bisecting the forward function, and then runs Newton steps
 * on that same forward function, so that the two directions agree to about 1e-14 in radius.
 */
#include "geometry/camera/FishEye186.h"

#include <cmath>

namespace zp {
inline namespace geometry {

namespace {

constexpr int kSamples = 94;

// Normalised radius at theta_i = i * 93 deg / 93.
constexpr double kRadius[kSamples] = {
    0.0,         0.021869327, 0.043735295, 0.065594545, 0.08744374,  0.109279499, 0.13109853,  0.152897475, 0.174673063,
    0.19642198,  0.218140935, 0.239826636, 0.261476171, 0.283085846, 0.304652749, 0.326173746, 0.347645701, 0.36906548,
    0.390430171, 0.411736638, 0.432981972, 0.454163036, 0.475277368, 0.496321609, 0.51729307,  0.53818929,  0.559007133,
    0.579744135, 0.60039761,  0.62096487,  0.641443228, 0.661830445, 0.682123609, 0.702320705, 0.722418823, 0.742415946,
    0.762309163, 0.782096683, 0.801775819, 0.821344556, 0.840800205, 0.860140528, 0.87936351,  0.898466462, 0.917447371,
    0.936303548, 0.955033201, 0.973633421, 0.992101968, 1.010436601, 1.028634411, 1.046693157, 1.064609929, 1.082382263,
    1.100007024, 1.117481525, 1.134802408, 1.151966984, 1.168971447, 1.185812661, 1.202486821, 1.218990118, 1.235318523,
    1.251468004, 1.267433859, 1.283211609, 1.298796327, 1.314183088, 1.329366068, 1.344340117, 1.359099189, 1.373637238,
    1.387947769, 1.402024289, 1.415860079, 1.42944775,  1.44278036,  1.455850294, 1.468650388, 1.481172578, 1.493409253,
    1.505352797, 1.516995373, 1.528329592, 1.539347391, 1.550041605, 1.560405291, 1.570431509, 1.580113315, 1.589444664,
    1.596653562, 1.607033371, 1.61528043,  1.623156204};

// Angle at radius_i = i * 93 deg / 93: the inverse of the profile, sampled
// once by bisection; it only seeds the Newton refinement.
struct InverseTable {
  double angle[kSamples];
  // Bisection relies on the profile rising with angle and on radius equalling angle at both ends,
  // which keeps rho inside the bracket. Sixty halvings shrink 1.62 to about 1e-18, below double
  // precision.
  InverseTable() {
    for (int i = 0; i < kSamples; ++i) {
      const double rho = i * kFishEye186HalfFov / (kSamples - 1);
      double lo = 0.0, hi = kFishEye186HalfFov;
      for (int k = 0; k < 60; ++k) {
        const double mid = 0.5 * (lo + hi);
        (FishEye186AngleToRadius(mid) < rho ? lo : hi) = mid;
      }
      angle[i] = 0.5 * (lo + hi);
    }
  }
};

// Indices outside the table continue the slope of the end segment, so the cubic becomes a straight
// line out there: j = -1 yields s[0] - (s[1] - s[0]). Needs n >= 2.
double sampleAt(const double* s, int n, int j) {
  if (j < 0) return s[0] + j * (s[1] - s[0]);
  if (j > n - 1) return s[n - 1] + (j - (n - 1)) * (s[n - 1] - s[n - 2]);
  return s[j];
}

}  // namespace

double InterpolateCatmullRom(const double* samples, int n, double lo, double hi, double x, double* derivative) {
  if (n == 0) return 0.0;
  if (n == 1) return samples[0];
  const double t = (n - 1) / (hi - lo);
  const double m = t * (x - lo);
  int i = static_cast<int>(m);
  // The cast truncates towards zero, so a negative m needs one less: m = -0.3 gives i = -1 and f =
  // 0.7.
  if (m < 0) i -= 1;
  const double f = m - i;
  // For the lens table, 1.5 degrees gives m = 1.5, i = 1, f = 0.5, and samples 0 to 3 blend to
  // about 0.032803.
  const double sm = sampleAt(samples, n, i - 1), s0 = sampleAt(samples, n, i), s1 = sampleAt(samples, n, i + 1),
               s2 = sampleAt(samples, n, i + 2);
  const double c0 = s0, c1 = (s1 - sm) / 2.0, c2 = sm - 2.5 * s0 + 2.0 * s1 - 0.5 * s2,
               c3 = -0.5 * sm + 1.5 * s0 - 1.5 * s1 + 0.5 * s2;
  // The polynomial's slope is per sample step; t makes it per unit of x, which the Newton step
  // divides by.
  if (derivative) *derivative = (c1 + f * (2.0 * c2 + 3.0 * f * c3)) * t;
  return c0 + f * (c1 + f * (c2 + f * c3));
}

double FishEye186AngleToRadius(double theta, double* derivative) {
  return InterpolateCatmullRom(kRadius, kSamples, 0.0, kFishEye186HalfFov, theta, derivative);
}

bool FishEye186RefineAngle(double rho, double* theta) {
  for (int step = 0; step < 10; ++step) {
    double slope = 0.0;
    const double r = FishEye186AngleToRadius(*theta, &slope);
    // A radius past the table can still converge on the linear extension; the result is then
    // false, with theta holding the extrapolated angle.
    if (std::fabs(rho - r) < 1e-14) return rho <= kFishEye186HalfFov;
    *theta += (rho - r) / slope;
  }
  // The loop tests before it steps, so the tenth step is checked here.
  return std::fabs(rho - FishEye186AngleToRadius(*theta)) < 1e-14 && rho <= kFishEye186HalfFov;
}

bool FishEye186RadiusToAngle(double rho, double* theta) {
  static const InverseTable inverse;
  *theta = InterpolateCatmullRom(inverse.angle, kSamples, 0.0, kFishEye186HalfFov, rho, nullptr);
  return FishEye186RefineAngle(rho, theta);
}

}  // namespace geometry
}  // namespace zp
