/*
 * Evaluates explicit root formulas for degrees 4, 3 and 2 in a single pass, with no iteration or
 * refinement. A leading coefficient of exactly 0 hands the remaining coefficients and the same
 * output array to the next lower degree. The quadratic tests its discriminant first and writes
 * real roots alone, while the cubic and quartic return a fixed slot count and let NaN mark the
 * slots that have no value.
 */
#include "geometry/ClosedFormRoots.h"

#include <cmath>

namespace zp {
inline namespace geometry {

namespace closedform {

namespace {
// Power 1/3 as the formulas use it: NaN for a negative argument.
double CubeRoot(double x) { return std::pow(x, 0.3333333333333333); }
}  // namespace

// Divides by 2a, so a must be nonzero. x^2 - 3x + 2 gives disc = 1 and writes 1, then 2; a
// negative disc leaves out untouched.
int SolveQuadratic(double a, double b, double c, double* out) {
  const double disc = b * b - 4.0 * a * c;
  if (disc < 0.0) return 0;
  if (disc == 0.0) {
    out[0] = -b / (2.0 * a);
    return 1;
  }
  const double s = std::sqrt(disc);
  out[0] = (-b - s) / (2.0 * a);
  out[1] = (-b + s) / (2.0 * a);
  return 2;
}

int SolveCubic(double a, double b, double c, double d, double* out) {
  if (a == 0.0) return SolveQuadratic(b, c, d, out);
  // The radicand is the negated discriminant of the cubic: below zero for three distinct real
  // roots, and the NaN then runs through v into out[0]. For x^3 - 8, u = sqrt(1728), v = 12 and
  // out[0] = 12 / 6 = 2.
  const double u = std::sqrt(4.0 * a * c * c * c - b * b * c * c - 18.0 * a * b * c * d + 27.0 * a * a * d * d +
                             4.0 * b * b * b * d);
  const double v = CubeRoot(12.0 * std::sqrt(3.0) * a * u + 36.0 * a * b * c - 108.0 * a * a * d - 8.0 * b * b * b);
  const double e = 3.0 * a * c - b * b;
  out[0] = v / (6.0 * a) - 2.0 * e / (3.0 * a * v) - b / (3.0 * a);
  out[1] = std::nan("");
  out[2] = std::nan("");
  return 3;
}

int SolveQuartic(double a, double b, double c, double d, double e, double* out) {
  if (a == 0.0) return SolveCubic(b, c, d, e, out);
  const double a2 = a * a, a3 = a2 * a, b2 = b * b, b3 = b2 * b, b4 = b2 * b2;
  const double c2 = c * c, c3 = c2 * c, c4 = c2 * c2, d2 = d * d, d3 = d2 * d, d4 = d2 * d2;
  const double e2 = e * e, e3 = e2 * e;
  const double t = 12 * e * b2 * c3 + 12 * a * d2 * c3 - 48 * a * e * c4 + 384 * a2 * e2 * c2 - 3 * b2 * d2 * c2 +
                   240 * a * b * c2 * d * e - 768 * a3 * e3 + 18 * a * b2 * d2 * e + 576 * a2 * b * d * e2 -
                   54 * a * b * c * d3 - 54 * b3 * c * d * e + 81 * a2 * d4 + 81 * b4 * e2 + 12 * b3 * d3 -
                   432 * a2 * c * d2 * e - 432 * a * b2 * c * e2;
  const double l =
      CubeRoot(12 * std::sqrt(t) + 108 * a * d2 - 288 * a * c * e - 36 * b * c * d + 108 * b2 * e + 8 * c3);
  const double m =
      std::sqrt((3 * b2 * l - 8 * a * c * l + 2 * a * l * l - 24 * a * b * d + 96 * a2 * e + 8 * a * c2) / l);
  const double s = std::sqrt(3.0);
  const double p1 = 48 * a * c * l * m - 18 * b2 * l * m + 6 * a * l * l * m - 72 * a * b * d * m + 288 * a2 * e * m +
                    24 * a * c2 * m + 144 * s * a2 * d * l + 18 * s * b3 * l - 72 * s * a * b * c * l;
  // A NaN in l or m reaches all four slots, but r enters just out[0] and out[1], and sq just
  // out[2] and out[3], so one pair can be real while the other is NaN.
  const double r = std::sqrt(-p1 / (l * m));
  const double p2 = 3 * b2 * l * m - 8 * a * c * l * m - a * l * l * m + 12 * a * b * d * m - 48 * a2 * e * m -
                    4 * a * c2 * m + 24 * s * a2 * d * l + 3 * s * b3 * l - 12 * s * a * b * c * l;
  const double sq = std::sqrt(p2 / (l * m));
  const double mm = s * m / (12 * a), q = b / (4 * a), rr = r / (12 * a), v = std::sqrt(6.0) * sq / (12 * a);
  out[0] = mm - q + rr;
  out[1] = mm - q - rr;
  out[2] = v - (mm + q);
  out[3] = -q - mm - v;
  return 4;
}

}  // namespace closedform

}  // namespace geometry
}  // namespace zp
