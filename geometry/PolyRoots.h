// Closed-form roots of real polynomials of degree 2, 3 and 4, with their
// multiplicities. Each solver falls back to the next lower degree when its
// leading coefficient is exactly zero. The solvers live in namespace mth so
// that other root finders of the same names can exist beside them.
#pragma once

#include <cstddef>

namespace zp {
inline namespace geometry {

namespace mth {

// Result of a solver, owned by the caller (free with PolyRootsFree).
struct PolyRoots {
  int count;            // number of entries
  double (*roots)[2];   // count pairs (real part, imaginary part)
  int* multiplicities;  // count multiplicities
};

// With realOnly set, complex roots are left out.
PolyRoots* SolveQuadratic(double a, double b, double c, bool realOnly);
PolyRoots* SolveCubic(double a, double b, double c, double d, bool realOnly);
PolyRoots* SolveQuartic(double a, double b, double c, double d, double e, bool realOnly);

PolyRoots* PolyRootsAlloc(int n);
void PolyRootsFree(PolyRoots* roots);
void PolyRootsPrint(const PolyRoots* roots);
// malloc that reports a failure on stderr and returns null.
void* PolyMalloc(std::size_t size);

}  // namespace mth

}  // namespace geometry
}  // namespace zp
