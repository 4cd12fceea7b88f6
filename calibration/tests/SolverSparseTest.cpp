// The block solver against a dense Cholesky solve (LAPACK dposv) of the same
// damped system, on random bundle-shaped problems: 20 camera blocks of 9,
// 3 shared extras and 500 points (some with only 1 or 2 free coordinates),
// in both parameter orders. Also the shared vector and sparse matrix.
#include "calibration/solver/CdnCsrMatrix.h"
#include "calibration/solver/CdnDVector.h"
#include "calibration/solver/CdnSparseSolver.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

using namespace zp;

extern "C" void dposv_(const char* uplo, const int* n, const int* nrhs, double* a, const int* lda, double* b,
                       const int* ldb, int* info, size_t uploLength);

namespace {

struct BundleSystem {
  CdnSBAStructure structure;
  int n = 0;
  // Jacobian rows as (column, value) lists, parameters in cameras-first order.
  std::vector<std::vector<std::pair<int, double>>> rows;
};

// Appends the two rows of camera c's observation of the point whose block
// starts at column offset (size s): entries in the camera's block, the
// extras (after all cameras' blocks) and the point's block.
void addObservationRows(BundleSystem& b, int c, int cameras, int cameraSize, int extras, int offset, int s,
                        std::mt19937& rng, std::uniform_real_distribution<double>& value) {
  for (int r = 0; r < 2; ++r) {
    std::vector<std::pair<int, double>> row;
    for (int k = 0; k < cameraSize; ++k)
      row.emplace_back(c * cameraSize + k, value(rng));
    for (int k = 0; k < extras; ++k)
      row.emplace_back(cameras * cameraSize + k, 0.3 * value(rng));
    for (int k = 0; k < s; ++k)
      row.emplace_back(offset + k, value(rng));
    b.rows.push_back(row);
  }
}

// Each point is seen by 2-5 cameras; every observation gives two rows with
// entries in the camera's block, the extras and the point's block.
BundleSystem makeBundle(unsigned seed, int cameras = 20, int cameraSize = 9, int extras = 3, int points = 500) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  BundleSystem b;
  b.structure.cameraBlockSizes.assign(cameras, cameraSize);
  b.structure.extraCount = extras;
  for (int p = 0; p < points; ++p)
    b.structure.structureBlockSizes.push_back(p % 97 == 5 ? 2 : p % 101 == 7 ? 1 : 3);
  const int nc = cameras * cameraSize + extras;
  int offset = nc;
  for (int p = 0; p < points; ++p) {
    const int s = b.structure.structureBlockSizes[p];
    const int seen = cameras > 0 ? 2 + static_cast<int>(rng() % 4) : 0;
    std::vector<int> cams;
    if (cameras == 0)
      for (int r = 0; r < 3; ++r) {
        std::vector<std::pair<int, double>> row;
        for (int k = 0; k < s; ++k)
          row.emplace_back(offset + k, value(rng));
        b.rows.push_back(row);
      }
    while (static_cast<int>(cams.size()) < seen) {
      const int c = static_cast<int>(rng() % cameras);
      if (std::find(cams.begin(), cams.end(), c) == cams.end()) cams.push_back(c);
    }
    std::sort(cams.begin(), cams.end());
    for (int c : cams)
      addObservationRows(b, c, cameras, cameraSize, extras, offset, s, rng, value);
    offset += s;
  }
  b.n = offset;
  return b;
}

// Column permutation: cameras-first index -> index in the chosen order
// (`ns`: the structure part's size when known, else -1).
int mapColumn(const BundleSystem& b, int c, bool camerasFirst, int ns = -1) {
  if (camerasFirst) return c;
  if (ns < 0) {
    ns = 0;
    for (int s : b.structure.structureBlockSizes)
      ns += s;
  }
  const int nc = b.n - ns;
  return c < nc ? c + ns : c - nc;
}

CdnCsrMatrix jacobianOf(const BundleSystem& b, bool camerasFirst, double scale = 1.0) {
  int nonzeros = 0;
  for (const auto& row : b.rows)
    nonzeros += static_cast<int>(row.size());
  CdnCsrMatrix j;
  j.Allocate(static_cast<int>(b.rows.size()), nonzeros);
  j.SetColumnCount(b.n);
  int pos = 0;
  j.RowPointers()[0] = 1;
  int ns = 0;
  for (int s : b.structure.structureBlockSizes)
    ns += s;
  for (size_t r = 0; r < b.rows.size(); ++r) {
    std::vector<std::pair<int, double>> row = b.rows[r];
    for (auto& e : row)
      e.first = mapColumn(b, e.first, camerasFirst, ns);
    std::sort(row.begin(), row.end());
    for (const auto& e : row) {
      j.Columns()[pos] = e.first + 1;
      j.Values()[pos] = e.second * scale;
      ++pos;
    }
    j.RowPointers()[r + 1] = pos + 1;
  }
  return j;
}

CdnCsrMatrix normalOf(const CdnCsrMatrix& j) { return CdnCsrMatrix::Multiply(j.Transpose(), j).UpperTriangle(); }

// Dense (N + mu I) x = g by dposv; empty when not positive definite.
std::vector<double> denseSolve(const CdnCsrMatrix& upper, const CdnDVector& g, double mu) {
  const int n = upper.Rows();
  std::vector<double> a(static_cast<size_t>(n) * n, 0.0), x(g.Data(), g.Data() + n);
  for (int r = 0; r < n; ++r)
    for (int p = upper.RowPointers()[r] - 1; p < upper.RowPointers()[r + 1] - 1; ++p) {
      const int c = upper.Columns()[p] - 1;
      a[static_cast<size_t>(r) * n + c] = a[static_cast<size_t>(c) * n + r] = upper.Values()[p];
    }
  for (int i = 0; i < n; ++i)
    a[static_cast<size_t>(i) * n + i] += mu;
  int info = 0, one = 1;
  dposv_("U", &n, &one, a.data(), &n, x.data(), &n, &info, 1);
  return info == 0 ? x : std::vector<double>();
}

CdnDVector randomVector(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  CdnDVector v(n);
  for (int i = 0; i < n; ++i)
    v[i] = value(rng);
  return v;
}

double relativeError(const CdnDVector& x, const std::vector<double>& reference) {
  double diff = 0.0, scale = 0.0;
  for (size_t i = 0; i < reference.size(); ++i) {
    diff = std::max(diff, std::fabs(x[static_cast<int>(i)] - reference[i]));
    scale = std::max(scale, std::fabs(reference[i]));
  }
  return diff / scale;
}

int solve(CdnSparseSolver& solver, CdnCsrMatrix& normal, CdnDVector& g, double mu) {
  solver.SetNormalMatrix(&normal);
  solver.SetRightHandSide(&g);
  solver.SetScaling(CdnDVector(normal.Rows(), 1.0));
  solver.SetDamping(mu);
  return solver.Solve();
}

struct OrderCase {
  const char* name;
  bool camerasFirst;
  double mu;
  bool cameraRows = false;  // add rows on no point
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

class SolverOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SolverOrderTest, MatchesDenseCholesky) {
  const OrderCase& c = GetParam();
  BundleSystem b = makeBundle(11);
  b.structure.camerasFirst = c.camerasFirst ? 1 : 0;
  CdnCsrMatrix normal = normalOf(jacobianOf(b, c.camerasFirst));
  CdnDVector g = randomVector(b.n, 5);
  CdnSparseSolver_SBA solver(b.structure);
  ASSERT_EQ(solve(solver, normal, g, c.mu), 0);
  const std::vector<double> reference = denseSolve(normal, g, c.mu);
  ASSERT_FALSE(reference.empty());
  EXPECT_LT(relativeError(solver.GetSolution(), reference), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, SolverOrderTest,
                         ::testing::Values(OrderCase{"CamerasFirst", true, 1e-2},
                                           OrderCase{"StructureFirst", false, 1e-2},
                                           OrderCase{"CamerasFirstLightDamping", true, 1e-6},
                                           OrderCase{"StructureFirstLightDamping", false, 1e-6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SolverSparseTest, BothOrdersGiveTheSameSolution) {
  BundleSystem b = makeBundle(3);
  CdnDVector solutions[2];
  for (int order = 0; order < 2; ++order) {
    b.structure.camerasFirst = order == 0;
    CdnCsrMatrix normal = normalOf(jacobianOf(b, order == 0));
    CdnDVector gCamerasFirst = randomVector(b.n, 9), g(b.n);
    for (int i = 0; i < b.n; ++i)
      g[mapColumn(b, i, order == 0)] = gCamerasFirst[i];
    CdnSparseSolver_SBA solver(b.structure);
    ASSERT_EQ(solve(solver, normal, g, 0.1), 0);
    solutions[order] = CdnDVector(b.n);
    for (int i = 0; i < b.n; ++i)
      solutions[order][i] = solver.GetSolution()[mapColumn(b, i, order == 0)];
  }
  for (int i = 0; i < b.n; ++i)
    EXPECT_NEAR(solutions[0][i], solutions[1][i], 1e-9 * (1.0 + std::fabs(solutions[0][i])));
}

TEST(SolverSparseTest, ReusedSolverEqualsFreshOne) {
  for (bool camerasFirst : {true, false}) {
    BundleSystem b = makeBundle(21);
    b.structure.camerasFirst = camerasFirst;
    CdnCsrMatrix j = jacobianOf(b, camerasFirst);
    CdnCsrMatrix normal = normalOf(j);
    CdnDVector g = randomVector(b.n, 1);
    CdnSparseSolver_SBA reused(b.structure);
    ASSERT_EQ(solve(reused, normal, g, 0.5), 0);
    // New values on the same pattern, refreshed in place, and a new damping.
    CdnCsrMatrix j2 = jacobianOf(b, camerasFirst, 1.7);
    CdnCsrMatrix::UpdateNormalValues(normal, j2);
    CdnDVector g2 = randomVector(b.n, 2);
    ASSERT_EQ(solve(reused, normal, g2, 0.03), 0);
    CdnSparseSolver_SBA fresh(b.structure);
    ASSERT_EQ(solve(fresh, normal, g2, 0.03), 0);
    for (int i = 0; i < b.n; ++i)
      ASSERT_DOUBLE_EQ(reused.GetSolution()[i], fresh.GetSolution()[i]) << i;
    EXPECT_LT(relativeError(reused.GetSolution(), denseSolve(normal, g2, 0.03)), 1e-9);
  }
}

// The factorisation runs its library's parallel loops on the calling
// thread for its duration only: the caller's setting is back afterwards,
// after a failed factorisation too.
TEST(SolverSparseTest, SolveKeepsTheCallersParallelLevels) {
  const int saved = omp_get_max_active_levels();
  omp_set_max_active_levels(3);
  BundleSystem b = makeBundle(4);
  CdnCsrMatrix normal = normalOf(jacobianOf(b, true));
  CdnDVector g = randomVector(b.n, 3);
  CdnSparseSolver_SBA solver(b.structure);
  EXPECT_EQ(solve(solver, normal, g, 1e-3), 0);
  EXPECT_EQ(omp_get_max_active_levels(), 3);
  normal.Values()[normal.RowPointers()[10] - 1] = -1e3;
  EXPECT_EQ(solve(solver, normal, g, 1e-3), 1);
  EXPECT_EQ(omp_get_max_active_levels(), 3);
  omp_set_max_active_levels(saved);
}

TEST(SolverSparseTest, IndefiniteReducedSystemGivesOneAndZeros) {
  BundleSystem b = makeBundle(4);
  CdnCsrMatrix normal = normalOf(jacobianOf(b, true));
  // A large negative camera diagonal entry makes the system indefinite.
  normal.Values()[normal.RowPointers()[10] - 1] = -1e3;
  CdnDVector g = randomVector(b.n, 3);
  CdnSparseSolver_SBA solver(b.structure);
  EXPECT_EQ(solve(solver, normal, g, 1e-3), 1);
  const CdnDVector x = solver.GetSolution();
  for (int i = 0; i < b.n; ++i)
    ASSERT_EQ(x[i], 0.0);
}

TEST(SolverSparseTest, CamerasOnlyAndStructureOnlyPaths) {
  struct Case {
    int cameras, extras, points;
  } cases[] = {{6, 2, 0}, {0, 0, 40}};
  for (const Case& c : cases) {
    BundleSystem b = makeBundle(8, c.cameras, 9, c.extras, c.points);
    if (c.cameras == 0) b.structure.cameraBlockSizes.clear();
    // Without points the camera rows alone form the Jacobian.
    if (c.points == 0) {
      std::mt19937 rng(2);
      for (int r = 0; r < 200; ++r) {
        std::vector<std::pair<int, double>> row;
        for (int k = 0; k < b.n; ++k)
          if (rng() % 3 == 0 || k == r % b.n) row.emplace_back(k, (rng() % 1000) / 500.0 - 1.0);
        b.rows.push_back(row);
      }
    }
    CdnCsrMatrix normal = normalOf(jacobianOf(b, true));
    CdnDVector g = randomVector(b.n, 4);
    CdnSparseSolver_SBA solver(b.structure);
    ASSERT_EQ(solve(solver, normal, g, 0.2), 0);
    EXPECT_LT(relativeError(solver.GetSolution(), denseSolve(normal, g, 0.2)), 1e-9);
  }
}

TEST(SolverSparseTest, SingularPointBlockUsesItsPseudoInverse) {
  // Rank one: a point seen along a single direction.
  const double v[3] = {1.0, 2.0, -1.0};
  double block[9], inverse[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      block[3 * i + j] = inverse[3 * i + j] = v[i] * v[j];
  EXPECT_FALSE(CdnSparseSolver_SBA::InvertSymmetricBlock(inverse, 3));
  // Moore-Penrose: A A+ A = A and A+ A A+ = A+, and A+ differs from A.
  auto mul = [](const double* a, const double* b, double* out) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        out[3 * i + j] = 0.0;
        for (int k = 0; k < 3; ++k)
          out[3 * i + j] += a[3 * i + k] * b[3 * k + j];
      }
  };
  double t1[9], t2[9];
  mul(block, inverse, t1);
  mul(t1, block, t2);
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(t2[i], block[i], 1e-12);
    EXPECT_NEAR(inverse[i], block[i] / 36.0, 1e-14);
  }
  // The solver prints the failed block when asked to.
  CdnSBAStructure s;
  s.structureBlockSizes = {3};
  s.verbose = 1;
  const double diag[3] = {1.0, 1.0, 1.0};
  double values[6] = {v[0] * v[0], v[0] * v[1], v[0] * v[2], v[1] * v[1], v[1] * v[2], v[2] * v[2]};
  std::int32_t columns[6] = {1, 2, 3, 2, 3, 3}, rows[4] = {1, 4, 6, 7};
  CdnCsrMatrix normal(values, columns, rows, 6, 3, 3, true);
  CdnDVector g(3);
  for (int i = 0; i < 3; ++i)
    g[i] = v[i] * diag[i];
  CdnSparseSolver_SBA solver(s);
  testing::internal::CaptureStdout();
  EXPECT_EQ(solve(solver, normal, g, 0.0), 0);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "Failed to invert structure block\n1\t2\t-1\n2\t4\t-2\n-1\t-2\t1\n");
  // g lies in the block's range: the step solves the system exactly.
  const CdnDVector x = solver.GetSolution();
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(v[i] * (v[0] * x[0] + v[1] * x[1] + v[2] * x[2]), g[i], 1e-12);
}

TEST(SolverSparseTest, SharedVectorAndMatrixStorage) {
  CdnDVector a(3, 2.0);
  {
    CdnDVector b = a;
    EXPECT_EQ(a.ShareCount(), 2);
    b[0] = 5.0;
    EXPECT_EQ(a[0], 5.0);
  }
  EXPECT_EQ(a.ShareCount(), 1);
  const CdnDVector c = a.DeepCopy();
  a[1] = 7.0;
  EXPECT_EQ(c[1], 2.0);
  EXPECT_EQ(CdnDVector().Max(), -1.7976931348623157e308);
  EXPECT_EQ(CdnDVector().MaxAbs(), -1.7976931348623157e308);
  EXPECT_EQ(MachineEpsilon(), std::ldexp(1.0, -54));
  EXPECT_DOUBLE_EQ((a - c).Dot(a + c), 78.0 - 33.0);  // a = (5, 7, 2), c = (5, 2, 2)

  // 3 x 4 with an empty middle row.
  double values[4] = {1, 2, 3, 4};
  std::int32_t columns[4] = {1, 3, 2, 4}, rows[4] = {1, 3, 3, 5};
  CdnCsrMatrix m(values, columns, rows, 4, 3, 4, true);
  CdnCsrMatrix upper = CdnCsrMatrix(m).UpperTriangle();
  EXPECT_EQ(upper.RowPointers()[1], upper.RowPointers()[2]);
  const CdnCsrMatrix back = m.Transpose().Transpose();
  ASSERT_EQ(back.NonZeros(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(back.Columns()[i], columns[i]);
    EXPECT_EQ(back.Values()[i], values[i]);
  }
  for (int r = 0; r < 4; ++r)
    EXPECT_EQ(back.RowPointers()[r], rows[r]);
  CdnCsrMatrix copy;
  copy = m;
  EXPECT_EQ(m.ShareCount(), 2);
}

TEST(SolverSparseTest, NormalUpdateMatchesProduct) {
  BundleSystem b = makeBundle(6, 5, 6, 2, 60);
  CdnCsrMatrix j = jacobianOf(b, true);
  CdnCsrMatrix normal = normalOf(j);
  CdnCsrMatrix j2 = jacobianOf(b, true, -0.5);
  CdnCsrMatrix expected = normalOf(j2);
  CdnCsrMatrix::UpdateNormalValues(normal, j2);
  ASSERT_EQ(normal.NonZeros(), expected.NonZeros());
  for (int i = 0; i < normal.NonZeros(); ++i)
    EXPECT_NEAR(normal.Values()[i], expected.Values()[i], 1e-12);
}

// The pattern built straight from J is the product's, values included;
// updates on one thread and on several give the same sums.
TEST(SolverSparseTest, NormalPatternMatchesProductAndThreadCounts) {
  for (bool camerasFirst : {true, false}) {
    BundleSystem b = makeBundle(8, 7, 6, 3, 120);
    CdnCsrMatrix j = jacobianOf(b, camerasFirst);
    CdnCsrMatrix expected = normalOf(j);
    CdnCsrMatrix built = CdnCsrMatrix::NormalPattern(j);
    ASSERT_EQ(built.NonZeros(), expected.NonZeros());
    ASSERT_EQ(built.Rows(), expected.Rows());
    for (int r = 0; r <= built.Rows(); ++r)
      ASSERT_EQ(built.RowPointers()[r], expected.RowPointers()[r]);
    for (int i = 0; i < built.NonZeros(); ++i) {
      ASSERT_EQ(built.Columns()[i], expected.Columns()[i]);
      EXPECT_NEAR(built.Values()[i], expected.Values()[i], 1e-12);
    }
    const int saved = omp_get_max_threads();
    std::vector<std::vector<double>> runs;
    for (int threads : {1, 3, 8}) {
      omp_set_num_threads(threads);
      CdnCsrMatrix::UpdateNormalValues(built, j);
      runs.emplace_back(built.Values(), built.Values() + built.NonZeros());
    }
    omp_set_num_threads(saved);
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0], runs[2]);
  }
}

// The solutions solveOnce writes with 1, 2 and 8 OpenMP threads (a failed
// solve leaves its entry empty); the thread count is restored afterwards.
std::vector<std::vector<double>> solutionsAtThreadCounts(const std::function<void(std::vector<double>&)>& solveOnce) {
  const int saved = omp_get_max_threads();
  std::vector<std::vector<double>> solutions;
  for (int threads : {1, 2, 8}) {
    omp_set_num_threads(threads);
    solutions.emplace_back();
    solveOnce(solutions.back());
  }
  omp_set_num_threads(saved);
  return solutions;
}

// The Schur complement and back-substitution run over cameras and points
// on several threads: the solution does not depend on their number.
TEST(SolverSparseTest, SolutionDoesNotDependOnThreadCount) {
  for (bool camerasFirst : {true, false}) {
    BundleSystem b = makeBundle(9);
    b.structure.camerasFirst = camerasFirst ? 1 : 0;
    CdnCsrMatrix normal = normalOf(jacobianOf(b, camerasFirst));
    CdnDVector g = randomVector(b.n, 10);
    const auto solutions = solutionsAtThreadCounts([&](std::vector<double>& out) {
      CdnSparseSolver_SBA solver(b.structure);
      ASSERT_EQ(solve(solver, normal, g, 0.01), 0);
      ASSERT_EQ(solve(solver, normal, g, 0.5), 0);  // a second solve reuses the layout
      const CdnDVector x = solver.GetSolution();
      out.assign(x.Data(), x.Data() + x.Size());
    });
    for (size_t k = 1; k < solutions.size(); ++k)
      for (size_t i = 0; i < solutions[0].size(); ++i)
        ASSERT_NEAR(solutions[k][i], solutions[0][i], 1e-12 * std::max(1.0, std::fabs(solutions[0][i])))
            << "threads run " << k << ", entry " << i;
  }
}

// Rows on no point (a constraint between two cameras and the extras).
void addCameraRows(BundleSystem& b, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  const int cameras = static_cast<int>(b.structure.cameraBlockSizes.size());
  const int size = b.structure.cameraBlockSizes[0];
  for (int r = 0; r < 6; ++r) {
    // Two distinct cameras (2r + 1 is odd, the camera counts used even).
    const int c1 = r % cameras, c2 = (c1 + 2 * r + 1) % cameras;
    std::vector<std::pair<int, double>> row;
    for (int c : {std::min(c1, c2), std::max(c1, c2)})
      for (int k = 0; k < size; ++k)
        row.emplace_back(c * size + k, value(rng));
    for (int k = 0; k < b.structure.extraCount; ++k)
      row.emplace_back(cameras * size + k, value(rng));
    b.rows.push_back(row);
  }
}

int solveFromJacobian(CdnSparseSolver_SBA& solver, const CdnCsrMatrix& j, CdnDVector& g, double mu) {
  if (!solver.SetJacobian(&j)) return -1;
  solver.SetRightHandSide(&g);
  solver.SetDamping(mu);
  return solver.Solve();
}

class SolverJacobianTest : public ::testing::TestWithParam<OrderCase> {};

// A bundle in the case's parameter order, with rows on no point if asked.
BundleSystem caseBundle(const OrderCase& c, unsigned seed, unsigned rowSeed) {
  BundleSystem b = makeBundle(seed);
  b.structure.camerasFirst = c.camerasFirst ? 1 : 0;
  if (c.cameraRows) addCameraRows(b, rowSeed);
  return b;
}

// Eliminating from J gives N's solution (dense reference and the N path);
// a reused solver follows new values and damping, and switches between N
// and J on one object.
TEST_P(SolverJacobianTest, MatchesNormalMatrixSolve) {
  const OrderCase& c = GetParam();
  BundleSystem b = caseBundle(c, 13, 4);
  CdnCsrMatrix j = jacobianOf(b, c.camerasFirst);
  ASSERT_TRUE(CdnSparseSolver_SBA::CanEliminateFromJacobian(j, b.structure));
  CdnDVector g = randomVector(b.n, 6);
  CdnSparseSolver_SBA solver(b.structure);
  ASSERT_EQ(solveFromJacobian(solver, j, g, c.mu), 0);
  CdnCsrMatrix normal = normalOf(j);
  EXPECT_LT(relativeError(solver.GetSolution(), denseSolve(normal, g, c.mu)), 1e-9);

  CdnCsrMatrix j2 = jacobianOf(b, c.camerasFirst, 1.3);
  CdnCsrMatrix normal2 = normalOf(j2);
  CdnDVector g2 = randomVector(b.n, 7);
  ASSERT_EQ(solveFromJacobian(solver, j2, g2, 3.0 * c.mu), 0);
  const CdnDVector fromJacobian = solver.GetSolution().DeepCopy();
  EXPECT_LT(relativeError(fromJacobian, denseSolve(normal2, g2, 3.0 * c.mu)), 1e-9);
  ASSERT_EQ(solve(solver, normal2, g2, 3.0 * c.mu), 0);
  const CdnDVector fromNormal = solver.GetSolution();
  EXPECT_LT(relativeError(fromNormal, std::vector<double>(fromJacobian.Data(), fromJacobian.Data() + b.n)), 1e-10);
  ASSERT_EQ(solveFromJacobian(solver, j2, g2, 3.0 * c.mu), 0);
  for (int i = 0; i < b.n; ++i)
    ASSERT_EQ(solver.GetSolution()[i], fromJacobian[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(BothOrders, SolverJacobianTest,
                         ::testing::Values(OrderCase{"CamerasFirst", true, 1e-2},
                                           OrderCase{"StructureFirst", false, 1e-2},
                                           OrderCase{"CamerasFirstCameraRows", true, 1e-6, true},
                                           OrderCase{"StructureFirstCameraRows", false, 1e-6, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SolverSparseTest, JacobianSolutionDoesNotDependOnThreadCount) {
  for (bool camerasFirst : {true, false}) {
    BundleSystem b = makeBundle(9);
    b.structure.camerasFirst = camerasFirst ? 1 : 0;
    addCameraRows(b, 5);
    CdnCsrMatrix j = jacobianOf(b, camerasFirst);
    CdnDVector g = randomVector(b.n, 10);
    const auto solutions = solutionsAtThreadCounts([&](std::vector<double>& out) {
      CdnSparseSolver_SBA solver(b.structure);
      ASSERT_EQ(solveFromJacobian(solver, j, g, 0.01), 0);
      ASSERT_EQ(solveFromJacobian(solver, j, g, 0.5), 0);
      const CdnDVector x = solver.GetSolution();
      out.assign(x.Data(), x.Data() + x.Size());
    });
    EXPECT_EQ(solutions[1], solutions[0]);
    EXPECT_EQ(solutions[2], solutions[0]);
  }
}

// Keeps the solver's last reduced system (in `reduced`) and solution.
void keepReducedAndSolution(const CdnSparseSolver_SBA& solver, std::vector<std::vector<double>>& reduced,
                            std::vector<double>& solution) {
  const CdnCsrMatrix& s = solver.LastReducedSystem();
  reduced.emplace_back(s.Values(), s.Values() + s.NonZeros());
  const CdnDVector x = solver.GetSolution();
  solution.assign(x.Data(), x.Data() + x.Size());
}

// The first run's solution matches the dense one; every other run gives
// the first run's bits, reduced system and solution.
void expectAlikeRuns(const std::vector<std::vector<double>>& solutions, const std::vector<std::vector<double>>& reduced,
                     const std::vector<double>& dense, const char* label) {
  CdnDVector first(static_cast<int>(solutions[0].size()));
  std::copy(solutions[0].begin(), solutions[0].end(), first.Data());
  EXPECT_LT(relativeError(first, dense), 1e-9) << label;
  for (size_t k = 1; k < solutions.size(); ++k) {
    EXPECT_EQ(solutions[k], solutions[0]) << label << ", threads run " << k;
    EXPECT_EQ(reduced[k], reduced[0]) << label << ", threads run " << k;
  }
}

// Rows that miss some of their camera's parameters break a point's camera
// columns into several runs inside one row block; points of 1 to 3
// coordinates. The reduced system, formed in chunks of row blocks whose
// number follows the thread count, and the solution are the same bits at
// every thread count and match the dense solve.
TEST(SolverSparseTest, RaggedJacobianIsSolvedAlikeAtEveryThreadCount) {
  for (bool camerasFirst : {true, false}) {
    BundleSystem b = makeBundle(31, 12, 7, 2, 400);
    b.structure.camerasFirst = camerasFirst ? 1 : 0;
    addCameraRows(b, 12);
    std::mt19937 rng(32);
    const int cameraColumns = 12 * 7;
    for (auto& row : b.rows) {
      std::vector<std::pair<int, double>> kept;
      for (const auto& entry : row)
        if (entry.first >= cameraColumns || rng() % 5 != 0) kept.push_back(entry);
      row = kept;
    }
    CdnCsrMatrix j = jacobianOf(b, camerasFirst);
    ASSERT_TRUE(CdnSparseSolver_SBA::CanEliminateFromJacobian(j, b.structure));
    CdnDVector g = randomVector(b.n, 33);
    std::vector<std::vector<double>> reduced;
    const auto solutions = solutionsAtThreadCounts([&](std::vector<double>& out) {
      CdnSparseSolver_SBA solver(b.structure);
      ASSERT_EQ(solveFromJacobian(solver, j, g, 0.02), 0);
      ASSERT_TRUE(solver.SetJacobian(&j, true));  // a rejected step: the products are kept
      solver.SetDamping(0.08);
      ASSERT_EQ(solver.Solve(), 0);
      keepReducedAndSolution(solver, reduced, out);
    });
    expectAlikeRuns(solutions, reduced, denseSolve(normalOf(j), g, 0.08), "");
  }
}

// Points seen by two or three neighbouring cameras of a chain: the reduced
// system's early camera rows reach only the next cameras (rows summed
// through a map of their columns), while the last cameras' and the extras'
// rows hold every column past their diagonal (rows that need no map); a
// chunk holds rows of both kinds on one thread; a few points are
// seen by no camera (no entry in any chunk). From J, at every
// thread count and on a rejected step alike, the reduced system and the
// solution are the same bits, equal to N's reduced system and to the dense
// solve.
TEST(SolverSparseTest, ChainedCamerasMixFullAndPartialReducedRows) {
  for (bool camerasFirst : {true, false}) {
    BundleSystem b;
    const int cameras = 16, cameraSize = 6, extras = 2, points = 300;
    b.structure.cameraBlockSizes.assign(cameras, cameraSize);
    b.structure.extraCount = extras;
    std::mt19937 rng(41);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    int offset = cameras * cameraSize + extras;
    for (int p = 0; p < points; ++p) {
      const int s = p % 53 == 3 ? 2 : 3;
      b.structure.structureBlockSizes.push_back(s);
      const int first = p % (cameras - 2), seen = p % 61 == 17 ? 0 : 2 + p % 2;
      // A point seen by no camera has rows on its own coordinates only.
      for (int r = 0; seen == 0 && r < 3; ++r) {
        std::vector<std::pair<int, double>> row;
        for (int k = 0; k < s; ++k)
          row.emplace_back(offset + k, value(rng) + (k == r ? 2.0 : 0.0));
        b.rows.push_back(row);
      }
      for (int c = first; c < first + seen; ++c)
        addObservationRows(b, c, cameras, cameraSize, extras, offset, s, rng, value);
      offset += s;
    }
    b.n = offset;
    b.structure.camerasFirst = camerasFirst ? 1 : 0;
    CdnCsrMatrix j = jacobianOf(b, camerasFirst);
    ASSERT_TRUE(CdnSparseSolver_SBA::CanEliminateFromJacobian(j, b.structure));
    CdnDVector g = randomVector(b.n, 42);
    std::vector<std::vector<double>> reduced;
    const auto solutions = solutionsAtThreadCounts([&](std::vector<double>& out) {
      CdnSparseSolver_SBA solver(b.structure);
      ASSERT_EQ(solveFromJacobian(solver, j, g, 0.3), 0);
      ASSERT_TRUE(solver.SetJacobian(&j, true));
      solver.SetDamping(0.05);
      ASSERT_EQ(solver.Solve(), 0);
      keepReducedAndSolution(solver, reduced, out);
    });
    const std::string label = camerasFirst ? "cameras first" : "structure first";
    expectAlikeRuns(solutions, reduced, denseSolve(normalOf(j), g, 0.05), label.c_str());

    CdnSparseSolver_SBA solver(b.structure);
    ASSERT_EQ(solveFromJacobian(solver, j, g, 0.05), 0);
    const CdnCsrMatrix& s = solver.LastReducedSystem();
    const int nc = s.Rows();
    int full = 0, partial = 0;
    for (int a = 0; a < nc; ++a)
      (s.RowPointers()[a + 1] - s.RowPointers()[a] == nc - a ? full : partial) += 1;
    EXPECT_GT(full, cameraSize + extras) << label;
    EXPECT_GT(partial, cameras * cameraSize / 2) << label;
    const std::vector<double> fromJacobian(s.Values(), s.Values() + s.NonZeros());
    CdnCsrMatrix normal = normalOf(j);
    ASSERT_EQ(solve(solver, normal, g, 0.05), 0);
    const CdnCsrMatrix& fromNormal = solver.LastReducedSystem();
    ASSERT_EQ(fromNormal.NonZeros(), static_cast<int>(fromJacobian.size())) << label;
    for (int q = 0; q < fromNormal.NonZeros(); ++q)
      EXPECT_NEAR(fromNormal.Values()[q], fromJacobian[q], 1e-10 * (1.0 + std::fabs(fromJacobian[q]))) << label << q;
  }
}

// More camera rows than one thread's chunk of the reduced system holds
// (points seen by two or three neighbouring cameras of a chain and all by
// the extras): one thread forms the system in several chunks, the last (the
// extras' rows) taking the W_j columns that earlier chunks kept in the
// caller's idle memory, as far as it goes. With no idle memory, too little
// for every point, or plenty (its contents never read: NaN), on J's first
// solve and on a rejected step, the reduced system and the solution are the
// bits of the solve at eight threads, which keeps nothing.
TEST(SolverSparseTest, IdleMemoryKeepsTheSolveAlike) {
  for (bool camerasFirst : {true, false}) {
    BundleSystem b;
    const int cameras = 300, cameraSize = 6, extras = 3, points = 1500;
    b.structure.cameraBlockSizes.assign(cameras, cameraSize);
    b.structure.extraCount = extras;
    std::mt19937 rng(51);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    int offset = cameras * cameraSize + extras;
    for (int p = 0; p < points; ++p) {
      const int s = p % 97 == 5 ? 2 : 3;
      b.structure.structureBlockSizes.push_back(s);
      const int first = p % (cameras - 2), seen = 2 + p % 2;
      for (int c = first; c < first + seen; ++c)
        addObservationRows(b, c, cameras, cameraSize, extras, offset, s, rng, value);
      offset += s;
    }
    b.n = offset;
    b.structure.camerasFirst = camerasFirst ? 1 : 0;
    CdnCsrMatrix j = jacobianOf(b, camerasFirst);
    ASSERT_TRUE(CdnSparseSolver_SBA::CanEliminateFromJacobian(j, b.structure));
    CdnDVector g = randomVector(b.n, 52);
    const int saved = omp_get_max_threads();
    // The reduced systems and solutions of a first solve and a rejected step.
    auto run = [&](int threads, std::int64_t idleSize) {
      omp_set_num_threads(threads);
      std::vector<double> idle(idleSize, std::numeric_limits<double>::quiet_NaN());
      std::vector<std::vector<double>> reduced, solutions(2);
      CdnSparseSolver_SBA solver(b.structure);
      solver.SetIdleMemory(idle.empty() ? nullptr : idle.data(), idleSize);
      EXPECT_EQ(solveFromJacobian(solver, j, g, 0.3), 0);
      keepReducedAndSolution(solver, reduced, solutions[0]);
      EXPECT_TRUE(solver.SetJacobian(&j, true));
      solver.SetDamping(0.05);
      EXPECT_EQ(solver.Solve(), 0);
      keepReducedAndSolution(solver, reduced, solutions[1]);
      return std::make_pair(reduced, solutions);
    };
    const auto apart = run(8, 0);
    const std::string label = camerasFirst ? "cameras first" : "structure first";
    for (const std::int64_t idleSize : {std::int64_t{0}, std::int64_t{500}, std::int64_t{100} * points}) {
      const auto alone = run(1, idleSize);
      EXPECT_EQ(alone.first, apart.first) << label << ", idle " << idleSize;
      EXPECT_EQ(alone.second, apart.second) << label << ", idle " << idleSize;
    }
    omp_set_num_threads(saved);
  }
}

// A camera block seen by every point (intrinsics held by the first camera
// and shared by all) carries most of the elimination's work: on several
// threads its rows are cut into several row blocks, on one they are not.
// The reduced system and the solution are the same bits either way, from J
// and from N alike, and match the dense solve.
TEST(SolverSparseTest, WidelySharedCameraBlockIsSolvedAlikeAtEveryThreadCount) {
  for (bool camerasFirst : {true, false}) {
    BundleSystem b = makeBundle(41, 10, 6, 0, 300);
    b.structure.camerasFirst = camerasFirst ? 1 : 0;
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    const int shared = b.structure.cameraBlockSizes[0];
    for (auto& row : b.rows) {
      std::vector<std::pair<int, double>> kept;
      for (const auto& entry : row)
        if (entry.first >= shared) kept.push_back(entry);
      for (int k = 0; k < shared; ++k)
        kept.emplace_back(k, value(rng));
      std::sort(kept.begin(), kept.end());
      row = kept;
    }
    CdnCsrMatrix j = jacobianOf(b, camerasFirst);
    ASSERT_TRUE(CdnSparseSolver_SBA::CanEliminateFromJacobian(j, b.structure));
    CdnCsrMatrix normal = normalOf(j);
    CdnDVector g = randomVector(b.n, 43);
    for (bool fromJacobian : {true, false}) {
      std::vector<std::vector<double>> reduced;
      const auto solutions = solutionsAtThreadCounts([&](std::vector<double>& out) {
        CdnSparseSolver_SBA solver(b.structure);
        ASSERT_EQ(fromJacobian ? solveFromJacobian(solver, j, g, 0.05) : solve(solver, normal, g, 0.05), 0);
        keepReducedAndSolution(solver, reduced, out);
      });
      expectAlikeRuns(solutions, reduced, denseSolve(normal, g, 0.05), fromJacobian ? "from J" : "from N");
    }
  }
}

// After a rejected step J keeps its values: the solver reuses the
// camera-camera products of the last solve and gives what a fresh solver
// gives at the new damping; J changed in place is read again.
TEST_P(SolverJacobianTest, SameJacobianReusesCameraProducts) {
  const OrderCase& c = GetParam();
  BundleSystem b = caseBundle(c, 21, 8);
  CdnCsrMatrix j = jacobianOf(b, c.camerasFirst);
  CdnDVector g = randomVector(b.n, 11);
  auto freshSolution = [&](double mu) {
    CdnSparseSolver_SBA fresh(b.structure);
    EXPECT_EQ(solveFromJacobian(fresh, j, g, mu), 0);
    return fresh.GetSolution().DeepCopy();
  };
  CdnSparseSolver_SBA solver(b.structure);
  ASSERT_EQ(solveFromJacobian(solver, j, g, c.mu), 0);
  for (double mu : {4.0 * c.mu, 64.0 * c.mu}) {
    ASSERT_TRUE(solver.SetJacobian(&j, true));
    solver.SetDamping(mu);
    ASSERT_EQ(solver.Solve(), 0);
    const CdnDVector expected = freshSolution(mu);
    for (int i = 0; i < b.n; ++i)
      ASSERT_EQ(solver.GetSolution()[i], expected[i]) << "mu " << mu << ", entry " << i;
  }
  for (int q = 0; q < j.NonZeros(); ++q)
    j.Values()[q] *= 1.0 + 0.25 * std::sin(q);
  ASSERT_EQ(solveFromJacobian(solver, j, g, c.mu), 0);
  const CdnDVector expected = freshSolution(c.mu);
  for (int i = 0; i < b.n; ++i)
    ASSERT_EQ(solver.GetSolution()[i], expected[i]) << "changed J, entry " << i;
}

// J fits the elimination only with both parts and one point per row.
TEST(SolverSparseTest, JacobianEliminationNeedsOnePointPerRow) {
  BundleSystem b = makeBundle(2, 6, 6, 1, 30);
  EXPECT_TRUE(CdnSparseSolver_SBA::CanEliminateFromJacobian(jacobianOf(b, true), b.structure));
  BundleSystem twoPoints = b;
  const int first = 6 * 6 + 1;
  twoPoints.rows.push_back({{first, 1.0}, {first + 3, 1.0}});
  CdnCsrMatrix j = jacobianOf(twoPoints, true);
  EXPECT_FALSE(CdnSparseSolver_SBA::CanEliminateFromJacobian(j, twoPoints.structure));
  CdnSparseSolver_SBA solver(twoPoints.structure);
  EXPECT_FALSE(solver.SetJacobian(&j));
  BundleSystem noPoints = makeBundle(2, 6, 6, 1, 0);
  noPoints.rows.push_back({{0, 1.0}, {7, 2.0}});
  EXPECT_FALSE(CdnSparseSolver_SBA::CanEliminateFromJacobian(jacobianOf(noPoints, true), noPoints.structure));
}

TEST(SolverSparseTest, SpectralRadiusFromJacobianMatchesNormalMatrix) {
  for (bool camerasFirst : {true, false}) {
    BundleSystem b = makeBundle(17, 6, 6, 2, 80);
    addCameraRows(b, 3);
    const CdnCsrMatrix j = jacobianOf(b, camerasFirst);
    const double expected = CdnCsrMatrix::SpectralRadius(normalOf(j), 10);
    EXPECT_NEAR(CdnCsrMatrix::NormalUpperSpectralRadius(j, 10), expected, 1e-12 * expected);
    // The sum of squares bounds the estimate (the damping floor skips the
    // estimate above it).
    EXPECT_LE(expected, CdnCsrMatrix::SquaredNorm(j));
  }
}

// The bound is reached by a single column (the estimate is then the one
// diagonal entry, the sum of squares).
TEST(SolverSparseTest, SquaredNormOfOneColumnIsTheEstimate) {
  BundleSystem b = makeBundle(3, 1, 1, 0, 0);
  for (int i = 0; i < 50; ++i)
    b.rows.push_back({{0, 0.5 + 0.01 * i}});
  const CdnCsrMatrix j = jacobianOf(b, true);
  const double sum = CdnCsrMatrix::SquaredNorm(j);
  EXPECT_NEAR(CdnCsrMatrix::NormalUpperSpectralRadius(j, 10), sum, 1e-13 * sum);
}

// Long Jacobians are taken in row chunks on several threads: the estimate
// is the same for every thread count and still that of J^T J.
TEST(SolverSparseTest, SpectralRadiusOfLongJacobianDoesNotDependOnThreadCount) {
  BundleSystem b = makeBundle(23, 5, 6, 2, 20000);
  const CdnCsrMatrix j = jacobianOf(b, true);
  ASSERT_GT(j.Rows(), 2 * 65536);
  const double expected = CdnCsrMatrix::SpectralRadius(normalOf(j), 10);
  const int saved = omp_get_max_threads();
  std::vector<double> radii, sums;
  for (int threads : {1, 3, 8}) {
    omp_set_num_threads(threads);
    radii.push_back(CdnCsrMatrix::NormalUpperSpectralRadius(j, 10));
    sums.push_back(CdnCsrMatrix::SquaredNorm(j));
  }
  omp_set_num_threads(saved);
  EXPECT_NEAR(radii[0], expected, 1e-12 * expected);
  EXPECT_EQ(radii[1], radii[0]);
  EXPECT_EQ(radii[2], radii[0]);
  // More than one chunk of entries: the same sum at every thread count.
  ASSERT_GT(j.NonZeros(), 1 << 20);
  EXPECT_EQ(sums[1], sums[0]);
  EXPECT_EQ(sums[2], sums[0]);
  EXPECT_LE(radii[0], sums[0]);
}

// J^T e of a long Jacobian is summed in row chunks on several threads: the
// same at every thread count, and the row-order product to rounding.
// The gradient with J's sum of squares taken in the same pass (the damping
// floor's bound): the gradient's bits are those of the plain product, the
// sum is the same at every thread count and is J's sum of squares (exactly
// so within one chunk of entries).
void expectGradientWithSquaredNorm(const CdnCsrMatrix& j, const CdnDVector& e, const char* label) {
  const double expected = CdnCsrMatrix::SquaredNorm(j);
  const int saved = omp_get_max_threads();
  std::vector<double> squares;
  for (int threads : {1, 3, 8}) {
    omp_set_num_threads(threads);
    const CdnDVector plain = CdnCsrMatrix::MultiplyTransposedVector(j, e);
    double sum = -1.0;
    const CdnDVector fused = CdnCsrMatrix::MultiplyTransposedVector(j, e, &sum);
    for (int c = 0; c < j.Cols(); ++c)
      ASSERT_EQ(fused[c], plain[c]) << label << ", column " << c;
    squares.push_back(sum);
  }
  omp_set_num_threads(saved);
  EXPECT_EQ(squares[1], squares[0]) << label;
  EXPECT_EQ(squares[2], squares[0]) << label;
  if (j.NonZeros() <= 65536)
    EXPECT_EQ(squares[0], expected) << label;
  else
    EXPECT_NEAR(squares[0], expected, 1e-12 * expected) << label;
}

// J^T (y - f) formed without the difference vector has the bits of the
// product with the stored difference (y given, and y empty: 0 - f), with
// the same sum of squares, at every thread count.
void expectGradientOfDifference(const CdnCsrMatrix& j, const char* label) {
  CdnDVector y(j.Rows()), f(j.Rows()), difference(j.Rows()), negated(j.Rows());
  for (int r = 0; r < j.Rows(); ++r) {
    y[r] = 3.0 + std::cos(0.13 * r);
    f[r] = 2.9 + 0.1 * std::sin(0.71 * r);
    difference[r] = y[r] - f[r];
    negated[r] = 0.0 - f[r];
  }
  const int saved = omp_get_max_threads();
  for (int threads : {1, 3}) {
    omp_set_num_threads(threads);
    double stored = -1.0, formed = -2.0;
    const CdnDVector expected = CdnCsrMatrix::MultiplyTransposedVector(j, difference, &stored);
    const CdnDVector got = CdnCsrMatrix::MultiplyTransposedDifference(j, y, f, &formed);
    const CdnDVector expectedEmpty = CdnCsrMatrix::MultiplyTransposedVector(j, negated);
    const CdnDVector gotEmpty = CdnCsrMatrix::MultiplyTransposedDifference(j, CdnDVector(), f);
    EXPECT_EQ(formed, stored) << label;
    for (int c = 0; c < j.Cols(); ++c) {
      ASSERT_EQ(got[c], expected[c]) << label << ", column " << c;
      ASSERT_EQ(gotEmpty[c], expectedEmpty[c]) << label << ", y empty, column " << c;
    }
  }
  omp_set_num_threads(saved);
}

TEST(SolverSparseTest, GradientOfLongJacobianDoesNotDependOnThreadCount) {
  BundleSystem b = makeBundle(23, 5, 6, 2, 20000);
  const CdnCsrMatrix j = jacobianOf(b, true);
  ASSERT_GT(j.Rows(), 2 * 65536);
  CdnDVector e(j.Rows());
  for (int r = 0; r < j.Rows(); ++r)
    e[r] = std::sin(0.37 * r) + 0.01 * (r % 7);
  CdnDVector serial(j.Cols(), 0.0);
  CsrMultiplyTransposedVector(j.View(), e.Data(), serial.Data());
  std::vector<double> magnitude(j.Cols(), 0.0);  // sum of |terms|: the rounding scale
  for (int r = 0; r < j.Rows(); ++r)
    for (int q = j.RowPointers()[r] - 1; q < j.RowPointers()[r + 1] - 1; ++q)
      magnitude[j.Columns()[q] - 1] += std::fabs(j.Values()[q] * e[r]);
  const int saved = omp_get_max_threads();
  std::vector<CdnDVector> gradients;
  for (int threads : {1, 3, 8}) {
    omp_set_num_threads(threads);
    gradients.push_back(CdnCsrMatrix::MultiplyTransposedVector(j, e));
  }
  omp_set_num_threads(saved);
  for (int c = 0; c < j.Cols(); ++c) {
    ASSERT_EQ(gradients[1][c], gradients[0][c]) << "column " << c;
    ASSERT_EQ(gradients[2][c], gradients[0][c]) << "column " << c;
    ASSERT_NEAR(gradients[0][c], serial[c], 1e-12 * magnitude[c]) << "column " << c;
  }
  expectGradientWithSquaredNorm(j, e, "long J");
  expectGradientOfDifference(j, "long J");
}

// Short J: one pass, no chunks; the sum of squares is SquaredNorm's.
TEST(SolverSparseTest, GradientWithSquaredNormOfShortJacobian) {
  BundleSystem b = makeBundle(29, 5, 6, 2, 300);
  const CdnCsrMatrix j = jacobianOf(b, true);
  CdnDVector e(j.Rows());
  for (int r = 0; r < j.Rows(); ++r)
    e[r] = std::cos(0.29 * r) - 0.02 * (r % 5);
  ASSERT_LT(j.NonZeros(), 65536);
  expectGradientWithSquaredNorm(j, e, "short J");
  expectGradientOfDifference(j, "short J");
}

// A J whose rows keep their columns in shared segments reads as the plain
// one: every entry's column, the row comparisons, the gradient with its sum
// of squares, the spectral estimate and the solves from J (new values, the
// same values again) have the plain J's bits; the columns array shrinks.
// Short and long (row-chunked) Jacobians, both parameter orders, rows on no
// point.
TEST(SolverSparseTest, SegmentedJacobianReadsAsThePlainOne) {
  struct Case {
    const char* name;
    bool camerasFirst, cameraRows;
    int points;
  };
  for (const Case& c :
       {Case{"cameras first", true, true, 500}, Case{"structure first", false, true, 500},
        Case{"long, cameras first", true, false, 20000}, Case{"long, structure first", false, true, 20000}}) {
    BundleSystem b = c.points == 500 ? makeBundle(31) : makeBundle(23, 5, 6, 2, c.points);
    b.structure.camerasFirst = c.camerasFirst ? 1 : 0;
    if (c.cameraRows) addCameraRows(b, 8);
    const CdnCsrMatrix plain = jacobianOf(b, c.camerasFirst);
    CdnCsrMatrix segmented = jacobianOf(b, c.camerasFirst);
    // Split anywhere else than where the solver splits: it refuses J.
    CdnCsrMatrix misplaced = jacobianOf(b, c.camerasFirst);
    const int splitColumn = CdnSparseSolver_SBA::JacobianSplitColumn(b.structure);
    ASSERT_TRUE(misplaced.SegmentColumns(splitColumn + 1)) << c.name;
    EXPECT_FALSE(CdnSparseSolver_SBA::CanEliminateFromJacobian(misplaced, b.structure)) << c.name;
    ASSERT_TRUE(segmented.SegmentColumns(splitColumn)) << c.name;
    ASSERT_TRUE(segmented.Segmented());
    EXPECT_FALSE(segmented.SegmentColumns(splitColumn)) << c.name;  // once
    EXPECT_TRUE(CdnSparseSolver_SBA::CanEliminateFromJacobian(segmented, b.structure)) << c.name;
    const int* rp = plain.RowPointers();
    for (int r = 0; r < plain.Rows(); ++r) {
      for (int q = rp[r] - 1; q < rp[r + 1] - 1; ++q)
        ASSERT_EQ(segmented.ColumnAt(r, q), plain.Columns()[q]) << c.name << ", row " << r << ", entry " << q;
      if (r + 1 < plain.Rows()) {
        ASSERT_EQ(segmented.SameRowColumns(r, r + 1), plain.SameRowColumns(r, r + 1)) << c.name << ", row " << r;
      }
    }
    // An observation's two rows, and a camera's rows, read one list.
    EXPECT_EQ(plain.StoredColumns(), plain.NonZeros());
    EXPECT_LT(3 * segmented.StoredColumns(), plain.NonZeros()) << c.name;

    CdnDVector e(plain.Rows());
    for (int r = 0; r < plain.Rows(); ++r)
      e[r] = std::sin(0.41 * r) + 0.01 * (r % 3);
    // (Long ones are summed in row chunks, a round of them per thread.)
    const int saved = omp_get_max_threads();
    for (int threads : {1, 3, 8}) {
      omp_set_num_threads(threads);
      double plainSquares = -1.0, segmentedSquares = -2.0;
      const CdnDVector g = CdnCsrMatrix::MultiplyTransposedVector(plain, e, &plainSquares);
      const CdnDVector gs = CdnCsrMatrix::MultiplyTransposedVector(segmented, e, &segmentedSquares);
      const CdnDVector gNoSquares = CdnCsrMatrix::MultiplyTransposedVector(segmented, e);
      for (int col = 0; col < plain.Cols(); ++col) {
        ASSERT_EQ(gs[col], g[col]) << c.name << ", " << threads << " threads, column " << col;
        ASSERT_EQ(gNoSquares[col], g[col]) << c.name << ", " << threads << " threads, column " << col;
      }
      EXPECT_EQ(segmentedSquares, plainSquares) << c.name;
      EXPECT_EQ(CdnCsrMatrix::NormalUpperSpectralRadius(segmented, 10),
                CdnCsrMatrix::NormalUpperSpectralRadius(plain, 10))
          << c.name << ", " << threads << " threads";
    }
    omp_set_num_threads(saved);
    expectGradientOfDifference(segmented, c.name);

    CdnDVector rhs = randomVector(b.n, 12);
    CdnSparseSolver_SBA fromPlain(b.structure), fromSegmented(b.structure);
    for (double mu : {1e-2, 0.4}) {
      ASSERT_EQ(solveFromJacobian(fromPlain, plain, rhs, mu), 0) << c.name;
      ASSERT_EQ(solveFromJacobian(fromSegmented, segmented, rhs, mu), 0) << c.name;
      for (int i = 0; i < b.n; ++i)
        ASSERT_EQ(fromSegmented.GetSolution()[i], fromPlain.GetSolution()[i]) << c.name << ", mu " << mu << ", " << i;
    }
    // Same values again (a rejected step): the kept camera products.
    ASSERT_TRUE(fromPlain.SetJacobian(&plain, true));
    ASSERT_TRUE(fromSegmented.SetJacobian(&segmented, true));
    ASSERT_EQ(fromPlain.Solve(), 0);
    ASSERT_EQ(fromSegmented.Solve(), 0);
    for (int i = 0; i < b.n; ++i)
      ASSERT_EQ(fromSegmented.GetSolution()[i], fromPlain.GetSolution()[i]) << c.name << ", kept products, " << i;
  }
}

}  // namespace
