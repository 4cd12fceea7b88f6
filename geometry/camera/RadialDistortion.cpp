#include "geometry/camera/RadialDistortion.h"

#include "geometry/ClosedFormRoots.h"
#include "geometry/PolyRoots.h"

#include <cmath>

namespace zp {
inline namespace geometry {

double SignedCubeRoot(double x) { return x < 0 ? -std::cbrt(-x) : std::cbrt(x); }

double RadialP3(const double* k, double r) { return r + k[0] * r * r * r; }

double RadialP35(const double* k, double r) {
  const double r2 = r * r;
  return r + k[0] * r2 * r + k[1] * r2 * r2 * r;
}

double RadialP234(const double* k, double r) {
  const double r2 = r * r;
  return r + k[1] * r2 + k[0] * r2 * r + k[2] * r2 * r2;
}

static double cardanoP3Root(double k1, double rd) {
  // Cardano for k1 r^3 + r - rd = 0.
  const double c = 1.0 / k1, d = rd * c / 2.0;
  const double delta = (c / 3.0) * (c / 3.0) * (c / 3.0) + d * d;
  if (delta >= 0.0) return SignedCubeRoot(d + std::sqrt(delta)) + SignedCubeRoot(d - std::sqrt(delta));
  const double e = std::sqrt(-delta), m = std::cbrt(std::hypot(d, e)), phi = std::atan2(e, d);
  return std::sqrt(3.0) * m * std::sin(phi / 3.0) - m * std::cos(phi / 3.0);
}

// The Cardano root polished by Newton steps that lower the residual: for a
// small abs(k1) the two cube roots nearly cancel (and (1/k1)^3 overflows to a
// NaN below about 1e-103), for a large one the terms underflow.
static double p3Root(double k1, double rd) {
  double r = cardanoP3Root(k1, rd);
  if (!std::isfinite(r)) r = rd;
  double f = k1 * r * r * r + r - rd;
  for (int i = 0; i < 60 && f != 0.0; ++i) {
    const double next = r - f / (1.0 + 3.0 * k1 * r * r);
    const double nextF = k1 * next * next * next + next - rd;
    if (!(std::fabs(nextF) < std::fabs(f))) break;
    r = next;
    f = nextF;
  }
  return r;
}

double RadialP3Inverse(const double* k, double rd) {
  if (rd == 0.0 || k[0] == 0.0) return rd;
  const double r = p3Root(k[0], rd);
  return r * rd < 0.0 ? rd : r;
}

double RadialP35Inverse(const double* k, double rd) {
  if (rd == 0.0 || (k[0] == 0.0 && k[1] == 0.0)) return rd;
  if (k[1] == 0.0) return RadialP3Inverse(k, rd);
  double r = RadialP3Inverse(k, rd);
  double residual = std::fabs(RadialP35(k, r) - rd);
  constexpr int kNewtonSteps = 20;
  for (int step = 0; step < kNewtonSteps; ++step) {
    const double r2 = r * r;
    const double next = r + (rd - RadialP35(k, r)) / (1.0 + 3.0 * k[0] * r2 + 5.0 * k[1] * r2 * r2);
    if (step == kNewtonSteps - 1) return next;  // the last step is taken unchecked
    const double nextResidual = std::fabs(RadialP35(k, next) - rd);
    if (!(nextResidual < residual))  // no progress: keep the better one
      return r;
    r = next;
    residual = nextResidual;
    if (residual <= 1e-15) break;
  }
  return r;
}

bool NearestNonNegativeRoot(const double* roots, int count, double reference, double* result) {
  double best = 1e15;
  bool found = false;
  for (int i = 0; i < count; ++i) {
    const double r = roots[i];
    if (std::isnan(r) || r < 0.0) continue;
    const double d = (r - reference) * (r - reference);
    if (d < best) {
      best = d;
      *result = r;
      found = true;
    }
  }
  return found;
}

namespace {
// Newton steps on k3 r^4 + k1 r^3 + k2 r^2 + r - rd: the closed-form
// formulas lose many digits when the leading coefficient is small.
double PolishP234Root(const double* k, double rd, double r) {
  for (int i = 0; i < 8; ++i) {
    const double f = RadialP234(k, r) - rd;
    const double df = 1.0 + 2.0 * k[1] * r + 3.0 * k[0] * r * r + 4.0 * k[2] * r * r * r;
    if (df == 0.0 || !std::isfinite(f)) break;
    const double next = r - f / df;
    if (next == r) break;
    r = next;
  }
  return r;
}

// Newton's method from rd itself, while the residual falls.
double NewtonP234Root(const double* k, double rd) {
  double r = rd, f = RadialP234(k, r) - rd;
  for (int i = 0; i < 60 && f != 0.0; ++i) {
    const double df = 1.0 + 2.0 * k[1] * r + 3.0 * k[0] * r * r + 4.0 * k[2] * r * r * r;
    const double next = r - f / df;
    const double nextF = RadialP234(k, next) - rd;
    if (!(std::fabs(nextF) < std::fabs(f))) break;
    r = next;
    f = nextF;
  }
  return r;
}

// Whether r solves P234(r) = rd to rounding of its terms.
bool IsP234Root(const double* k, double rd, double r) {
  const double r2 = r * r;
  const double size =
      std::fabs(r) + std::fabs(k[1] * r2) + std::fabs(k[0] * r2 * r) + std::fabs(k[2] * r2 * r2) + std::fabs(rd);
  return std::isfinite(size) && std::fabs(RadialP234(k, r) - rd) <= 1e-13 * size;
}
}  // namespace

double RadialP234Inverse(const double* k, double rd) {
  if (k[0] == 0.0 && k[1] == 0.0 && k[2] == 0.0) return rd;
  double values[10];
  int count = SolveQuarticClosedForm(k[2], k[0], k[1], 1.0, -rd, values);
  bool found = false;
  for (int i = 0; i < count; ++i)
    if (!std::isnan(values[i])) {
      values[i] = PolishP234Root(k, rd, values[i]);
      found = found || values[i] >= 0.0;
    }
  if (!found) {
    // The closed form yields NaN in every slot for some polynomials with real
    // roots (all quartics with four of them); take the real roots in full then.
    count = 0;
    if (mth::PolyRoots* roots = mth::SolveQuartic(k[2], k[0], k[1], 1.0, -rd, true)) {
      for (int i = 0; i < roots->count && count < 8; ++i)
        values[count++] = PolishP234Root(k, rd, roots->roots[i][0]);
      mth::PolyRootsFree(roots);
    }
  }
  // With small coefficients the closed forms lose the root near rd to
  // cancellation (the others lie near the reciprocals of the coefficients);
  // the root Newton's method reaches from rd itself joins the candidates.
  const double fromRd = NewtonP234Root(k, rd);
  if (IsP234Root(k, rd, fromRd)) values[count++] = fromRd;
  double result = rd;
  if (!NearestNonNegativeRoot(values, count, rd, &result)) return rd;
  return result;
}

void RadialP3Apply2D(const double* k, double x, double y, double* outX, double* outY) {
  if ((x == 0.0 && y == 0.0) || k[0] == 0.0) {
    *outX = x;
    *outY = y;
    return;
  }
  const double g = 1.0 + k[0] * (x * x + y * y);
  *outX = x * g;
  *outY = y * g;
}

void RadialP3Inverse2D(const double* k, double x, double y, double* outX, double* outY) {
  if ((x == 0.0 && y == 0.0) || k[0] == 0.0) {
    *outX = x;
    *outY = y;
    return;
  }
  const double rd = std::hypot(x, y);
  double g = p3Root(k[0], rd) / rd;
  if (g < 0.0) g = 1.0;
  *outX = x * g;
  *outY = y * g;
}

void RadialP234Inverse2D(const double* k, double x, double y, double* outX, double* outY) {
  if (k[1] == 0.0 && k[2] == 0.0) {
    RadialP3Inverse2D(k, x, y, outX, outY);
    return;
  }
  const double rho = std::hypot(x, y);
  if (rho == 0.0) {
    *outX = x;
    *outY = y;
    return;
  }
  const double g = RadialP234Inverse(k, rho) / rho;
  *outX = x * g;
  *outY = y * g;
}

}  // namespace geometry
}  // namespace zp
