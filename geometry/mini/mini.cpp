/*
 * Prints the state of a least-squares fit and supplies random numbers built on std::rand.
 * miniSetSeedMode just stores the mode; it takes effect when miniInitRandom runs. Both random
 * functions then draw from the same process-wide sequence, so their call order affects the values.
 */
#include "geometry/mini/CdnDenseProducts.h"
#include "geometry/mini/mini.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace zp {
inline namespace geometry {

namespace {
// Process-wide like the std::rand generator they seed.
int seedMode = 1;
bool pidSeedDone = false;

// The generator's integers in 0..32767, whatever RAND_MAX is here.
int draw() { return std::rand() % 32768; }
}  // namespace

void miniPrintSolution(int m, int n, const double* x, const double* fvec, const double* fjac) {
  const double sumsq = DotProductN(fvec, fvec, m);
  if (!fjac) {
    std::printf("Solution: ");
    for (int j = 0; j < n; ++j)
      std::printf("%g ", x[j]);
    std::printf("\n Sumsq: %g\n", sumsq);
    return;
  }
  double* gradient = static_cast<double*>(std::malloc(static_cast<size_t>(n) * sizeof(double)));
  if (!gradient) return;
  // The leading dimension is m, so fjac must be column-major without padding.
  SumSquaresGradient(m, n, fvec, fjac, m, gradient);
  std::printf("*Solution: ");
  for (int j = 0; j < n; ++j)
    std::printf("%12.5e ", x[j]);
  std::printf("\n Gradient: ");
  for (int j = 0; j < n; ++j)
    std::printf("%12.5e ", gradient[j]);
  std::printf("\n Sumsq: %g\n", sumsq);
  std::free(gradient);
}

void miniSetSeedMode(int mode) { seedMode = mode; }

void miniInitRandom() {
  // Mode 1 restarts the same sequence on every call.
  if (seedMode == 1) {
    std::srand(42);
  } else if (!pidSeedDone) {
    std::srand(static_cast<unsigned>(getpid()));
    pidSeedDone = true;
  }
}

double miniGaussianRandom(double mean, double standardDeviation) {
  double sum = 0.0;
  for (int i = 0; i < 48; ++i)
    sum += draw() / 32767.0;
  // A sum of 48 uniform values has mean 24 and variance 48 / 12 = 4, so halving the centred sum
  // gives unit deviation.
  return mean + standardDeviation * 0.5 * (sum - 24.0);
}

double miniUniformRandom(double a, double b) { return a + (draw() / 32767.0) * (b - a); }

}  // namespace geometry
}  // namespace zp
