/*
 * Finds roots by closed formulas and returns them as a heap record of (real, imaginary) pairs with
 * multiplicities. Each solver gathers its roots in a stack buffer and allocates the record at the
 * end, so an early exit has little to release. The quartic removes its cubic term, then either
 * solves a quadratic in y^2 or uses a resolvent root to split into two quadratics. A null result
 * means failed allocation; a record with count 0 means that no root qualified.
 */
#include "geometry/PolyRoots.h"

#include "framework/CdnReport.h"

#include <cerrno>
#include <cmath>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zp {
inline namespace geometry {

namespace mth {

namespace {

const double kThird = 0.3333333333333333;
const double kSqrt3 = 1.7320508075688772;

// Odd extension of the power, since std::pow of a negative base with a fractional exponent is NaN.
double cubeRoot(double x) { return x >= 0.0 ? std::pow(x, kThird) : -std::pow(-x, kThird); }

// Entries collected before the record is allocated (at most four).
struct Entries {
  double re[8], im[8];
  int mult[8];
  int count = 0;
  void add(double r, double i, int m) {
    re[count] = r;
    im[count] = i;
    mult[count] = m;
    ++count;
  }
  // The shift moves real parts alone, which undoes the substitution x = y - u for complex roots
  // too.
  void append(const PolyRoots* roots, double shift) {
    for (int k = 0; k < roots->count; ++k)
      add(roots->roots[k][0] + shift, roots->roots[k][1], roots->multiplicities[k]);
  }
  PolyRoots* make() const {
    PolyRoots* r = PolyRootsAlloc(count);
    if (!r) return nullptr;
    for (int k = 0; k < count; ++k) {
      r->roots[k][0] = re[k];
      r->roots[k][1] = im[k];
      r->multiplicities[k] = mult[k];
    }
    return r;
  }
};

}  // namespace

void* PolyMalloc(std::size_t size) {
  void* p = std::malloc(size);
  if (!p) {
    // errno is saved first because the calls that follow may change it.
    const int err = errno;
    const char* label = err == EINVAL ? "Invalid" : err == ENOMEM ? "Core" : "Unknown";
    CdnReport("%s: %s\n", label, std::strerror(err));
  }
  return p;
}

// n = 0 yields a valid record with null arrays. The arrays are uninitialised, and a partial
// failure releases everything before returning null.
PolyRoots* PolyRootsAlloc(int n) {
  PolyRoots* r = static_cast<PolyRoots*>(PolyMalloc(sizeof(PolyRoots)));
  if (!r) return nullptr;
  r->count = n;
  r->roots = nullptr;
  r->multiplicities = nullptr;
  if (n > 0) {
    r->roots = static_cast<double(*)[2]>(PolyMalloc(static_cast<std::size_t>(n) * sizeof(double[2])));
    r->multiplicities = static_cast<int*>(PolyMalloc(static_cast<std::size_t>(n) * sizeof(int)));
    if (!r->roots || !r->multiplicities) {
      std::free(r->roots);
      std::free(r->multiplicities);
      std::free(r);
      return nullptr;
    }
  }
  return r;
}

void PolyRootsFree(PolyRoots* roots) {
  if (!roots) return;
  // count decides whether the arrays are released, so it must keep the value set at allocation.
  if (roots->count != 0) {
    std::free(roots->roots);
    std::free(roots->multiplicities);
  }
  std::free(roots);
}

void PolyRootsPrint(const PolyRoots* roots) {
  for (int k = 0; k < roots->count; ++k)
    std::printf("x = %f + i* %f multiplicite = %d\n", roots->roots[k][0], roots->roots[k][1], roots->multiplicities[k]);
}

PolyRoots* SolveQuadratic(double a, double b, double c, bool realOnly) {
  Entries out;
  if (a == 0.0) {
    out.add(-c / b, 0.0, 1);
    return out.make();
  }
  // h is the mean of the two roots and disc is h^2 - c/a, a quarter of the usual normalised
  // discriminant. For x^2 - 3x + 2, h = 1.5 and disc = 0.25, giving 2 and then 2h - 2 = 1.
  const double h = -b / (2.0 * a), k = c / (2.0 * a);
  const double disc = h * h - 2.0 * k;
  if (disc > 0.0) {
    const double r1 = h + std::sqrt(disc);
    out.add(r1, 0.0, 1);
    out.add(2.0 * h - r1, 0.0, 1);
  } else if (disc == 0.0) {
    out.add(h, 0.0, 2);
  } else if (!realOnly) {
    out.add(h, std::sqrt(-disc), 1);
    out.add(h, -std::sqrt(-disc), 1);
  }
  return out.make();
}

PolyRoots* SolveCubic(double a, double b, double c, double d, bool realOnly) {
  if (a == 0.0) return SolveQuadratic(b, c, d, realOnly);
  Entries out;
  const double b1 = b / a, b2 = c / a, b3 = d / a;
  // Cardano's method: s shifts away the square term, and the sign of q^3 + r^2 separates one real
  // root (positive), three distinct real roots (negative) and repeated roots (zero).
  const double s = b1 / 3.0;
  const double q = (3.0 * b2 - b1 * b1) / 9.0;
  const double r = (9.0 * b1 * b2 - 27.0 * b3 - 2.0 * b1 * b1 * b1) / 54.0;
  const double disc = q * q * q + r * r;
  if (disc > 0.0) {
    const double S = cubeRoot(r + std::sqrt(disc)), T = cubeRoot(r - std::sqrt(disc));
    out.add(S + T - s, 0.0, 1);
    if (!realOnly) {
      out.add(-(S + T) / 2.0 - s, -(S - T) * kSqrt3 / 2.0, 1);
      out.add(-(S + T) / 2.0 - s, (S - T) * kSqrt3 / 2.0, 1);
    }
  } else if (disc < 0.0) {
    // Trigonometric case, which avoids complex cube roots; rho equals sqrt(-q). For x^3 - 6x^2 +
    // 11x - 6, s = -2, r = 0 and theta = pi/2, so cs = sn = 0.5 and the roots come out as 3, 2, 1.
    const double rho = cubeRoot(std::hypot(r, std::sqrt(-disc)));
    const double theta = std::atan2(std::sqrt(-disc), r);
    const double cs = rho * std::cos(theta / 3.0), sn = kSqrt3 * rho * std::sin(theta / 3.0);
    out.add(2.0 * cs - s, 0.0, 1);
    out.add(sn - s - cs, 0.0, 1);
    out.add(-cs - s - sn, 0.0, 1);
  } else if (r == 0.0) {
    out.add(-b1 / 3.0, 0.0, 3);
  } else {
    // x^3 - 3x + 2 has r = -1, so u = -1: simple root -2 and double root 1.
    const double u = cubeRoot(r);
    out.add(2.0 * u - s, 0.0, 1);
    out.add(-u - s, 0.0, 2);
  }
  return out.make();
}

PolyRoots* SolveQuartic(double a, double b, double c, double d, double e, bool realOnly) {
  if (a == 0.0) return SolveCubic(b, c, d, e, realOnly);
  Entries out;
  // Substituting x = y - u gives y^4 + p y^2 + q y + r, so each root found below is shifted by -u.
  const double u = b / (4.0 * a);
  const double ca = c / a, da = d / a, ea = e / a;
  const double p = ca - 6.0 * u * u;
  const double q = 8.0 * u * u * u - 2.0 * u * ca + da;
  const double r = u * u * ca - u * da - 3.0 * u * u * u * u + ea;

  if (q == 0.0) {
    // Biquadratic: y^2 = z.
    if (!realOnly && p == 0.0 && r == 0.0) {
      out.add(-u, 0.0, 4);
      return out.make();
    }
    // Passing realOnly on loses nothing, as a complex z has no real square root. x^4 - 5x^2 + 4
    // gives z = 4 and 1, hence -2, 2, -1, 1.
    PolyRoots* z = SolveQuadratic(1.0, p, r, realOnly);
    if (!z) return nullptr;
    for (int k = 0; k < z->count; ++k) {
      const double zr = z->roots[k][0], zi = z->roots[k][1];
      const int m = z->multiplicities[k];
      if (realOnly) {
        if (zr > 0.0) {
          out.add(-std::sqrt(zr) - u, 0.0, m);
          out.add(std::sqrt(zr) - u, 0.0, m);
        } else if (zr == 0.0) {
          out.add(-u, 0.0, 2 * m);
        }
      } else {
        // Complex square root of z. The else branch is the negative real axis, where sr would be a
        // zero divisor: z = -4 gives 0 and 2, so y = +-2i.
        const double h = std::hypot(zr, zi);
        double sr, si;
        if ((h + zr) / 2.0 > 0.0) {
          sr = std::sqrt((h + zr) / 2.0);
          si = zi / (2.0 * sr);
        } else {
          sr = 0.0;
          si = std::sqrt(-zr);
        }
        out.add(sr - u, si, m);
        out.add(-sr - u, -si, m);
      }
    }
    PolyRootsFree(z);
    return out.make();
  }

  // One real root l of the resolvent z^3 - 2p z^2 + (p^2 - 4r) z + q^2.
  const double b1 = -2.0 * p, b2 = p * p - 4.0 * r, b3 = q * q;
  const double qq = (3.0 * b2 - b1 * b1) / 9.0;
  const double rr = (9.0 * b1 * b2 - 27.0 * b3 - 2.0 * b1 * b1 * b1) / 54.0;
  const double disc = qq * qq * qq + rr * rr;
  double l;
  if (disc > 0.0) {
    l = cubeRoot(rr + std::sqrt(disc)) + cubeRoot(rr - std::sqrt(disc)) - b1 / 3.0;
  } else if (disc < 0.0) {
    const double rho = cubeRoot(std::hypot(rr, std::sqrt(-disc)));
    const double theta = std::atan2(std::sqrt(-disc), rr);
    // This is the largest of three real resolvent roots. Their product is -q^2, below zero, so a
    // negative l means that all three are negative and the quartic has four real roots.
    l = 2.0 * rho * std::cos(theta / 3.0) - b1 / 3.0;
  } else {
    l = 2.0 * cubeRoot(rr) - b1 / 3.0;
  }
  // q is nonzero here, so 0 is not a root of the resolvent and the division by l is defined.
  const double g = q / (2.0 * l);
  const double h = (p - l) / 2.0;

  if (g * g + h != 0.0) {
    if (l < 0.0) {
      // The factors are y^2 +- k y + (h +- g k). For roots 1, 2, 3, -6: p = -25, q = 60, l = -9, k
      // = 3, g = -10/3, h = -8, which gives y^2 + 3y - 18 and y^2 - 3y + 2.
      const double k = std::sqrt(-l);
      for (const double sign : {1.0, -1.0}) {
        PolyRoots* part = SolveQuadratic(1.0, sign * k, h + sign * g * k, realOnly);
        if (!part) return nullptr;
        out.append(part, -u);
        PolyRootsFree(part);
      }
    } else if (!realOnly) {
      const double k = std::sqrt(l);
      // With l > 0 the factors have complex coefficients; m + i v is the discriminant of one of
      // them and o + i ll its square root. The other factor supplies the conjugates.
      const double m = -l - 4.0 * h;
      const double v = 4.0 * k * g;
      const double x = (std::hypot(m, v) + m) / 2.0;
      double o, ll;
      if (x > 0.0) {
        o = std::sqrt(x);
        ll = v / (2.0 * o);
      } else {
        ll = std::sqrt(-m);
        o = 0.0;
      }
      out.add(o / 2.0 - u, (k + ll) / 2.0, 1);
      out.add(o / 2.0 - u, -(k + ll) / 2.0, 1);
      out.add(-o / 2.0 - u, (k - ll) / 2.0, 1);
      out.add(-o / 2.0 - u, -(k - ll) / 2.0, 1);
    }
    // Real-only with l >= 0: all four roots are complex, no entries (also in
    // the exact-zero case G^2 - 3l + 4H = 0).
    return out.make();
  }

  // G^2 + H = 0: -G is a repeated root.
  if (l >= 0.0) {
    // Both factors vanish at y = -g. Their remaining roots are g +- i sqrt(l) here, or g +- k when
    // l is negative.
    out.add(-g - u, 0.0, 2);
    if (!realOnly) {
      out.add(g - u, -std::sqrt(l), 1);
      out.add(g - u, std::sqrt(l), 1);
    }
  } else {
    const double k = std::sqrt(-l);
    // One of the remaining roots g + k or g - k coincides with -g, which raises the multiplicity
    // to 3.
    if (2.0 * g + k == 0.0) {
      out.add(-g - u, 0.0, 3);
      out.add(g - k - u, 0.0, 1);
    } else if (2.0 * g - k == 0.0) {
      out.add(-g - u, 0.0, 3);
      out.add(g + k - u, 0.0, 1);
    } else {
      out.add(-g - u, 0.0, 2);
      out.add(g + k - u, 0.0, 1);
      out.add(g - k - u, 0.0, 1);
    }
  }
  return out.make();
}

}  // namespace mth

}  // namespace geometry
}  // namespace zp
