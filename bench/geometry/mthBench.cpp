// Small mth operations (ns per call) next to Eigen's fixed-size types, and
// mthSolveAxEqualsZero on m x 9 systems next to a direct dgesvd of A.
// Run with OPENBLAS_NUM_THREADS=1 for single-thread figures.
#include "geometry/matrix/mthArithmetic.h"
#include "geometry/matrix/mthSolvers.h"

#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <cstdlib>
#include <random>
#include <vector>

using namespace zp;

// LAPACK's Fortran routine takes its arguments by address; the two trailing sizes are the lengths
// of the two job strings, passed as 1 and 1 below.
extern "C" void dgesvd_(const char*, const char*, const int*, const int*, double*, const int*, double*, double*,
                        const int*, double*, const int*, double*, const int*, int*, std::size_t, std::size_t);

namespace {

// A fixed seed gives the same numbers on each run, so an mth benchmark and its Eigen peer, which
// pass the same seeds, work on equal input.
std::vector<double> randomValues(size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(count);
  for (double& x : v)
    x = u(rng);
  return v;
}

void BM_mthMatMult3x3(benchmark::State& state) {
  auto a = randomValues(9, 1), b = randomValues(9, 2);
  mthMat ma, mb, p = mthMatAllocZero(3, 3);
  // ma and mb refer to the storage of a and b, which must outlive them; only p owns memory, so
  // only p is freed at the end.
  mthMatFromCArrayNoCopy(&ma, a.data(), 3, 3);
  mthMatFromCArrayNoCopy(&mb, b.data(), 3, 3);
  for (auto _ : state) {
    mthMatMultRef(ma, mb, &p);
    benchmark::DoNotOptimize(p.values);
  }
  mthMatFree(&p);
}
BENCHMARK(BM_mthMatMult3x3);

void BM_EigenMatMult3x3(benchmark::State& state) {
  auto a = randomValues(9, 1), b = randomValues(9, 2);
  // Eigen fills its matrices column by column from the same nine numbers. Only the time is
  // compared, not the resulting entries.
  Eigen::Matrix3d ea = Eigen::Map<Eigen::Matrix3d>(a.data()), eb = Eigen::Map<Eigen::Matrix3d>(b.data()), p;
  for (auto _ : state) {
    // Hides ea from the optimizer on each pass; without this the inlined product of fixed operands
    // could be computed once, outside the loop.
    benchmark::DoNotOptimize(ea);
    // noalias writes straight into p without a temporary, which is allowed because p is neither
    // operand.
    p.noalias() = ea * eb;
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_EigenMatMult3x3);

void BM_mthMatVectMult3(benchmark::State& state) {
  auto a = randomValues(9, 3), x = randomValues(3, 4);
  mthMat ma;
  mthMatFromCArrayNoCopy(&ma, a.data(), 3, 3);
  mthVect v = mthVectFromArrayNoCopy(x.data(), 3), r = mthVectorAllocZero(3);
  for (auto _ : state) {
    mthMatVectMultRef(ma, v, &r);
    benchmark::DoNotOptimize(r.values);
  }
  mthVectorFree(&r);
}
BENCHMARK(BM_mthMatVectMult3);

void BM_EigenMatVectMult3(benchmark::State& state) {
  auto a = randomValues(9, 3), x = randomValues(3, 4);
  Eigen::Matrix3d ea = Eigen::Map<Eigen::Matrix3d>(a.data());
  Eigen::Vector3d ex = Eigen::Map<Eigen::Vector3d>(x.data()), r;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ea);
    r.noalias() = ea * ex;
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_EigenMatVectMult3);

void BM_mthMatInverse3x3(benchmark::State& state) {
  auto a = randomValues(9, 5);
  // Raises entries 0, 4 and 8, the diagonal. Each is then at least 2, while the other two entries
  // of its row add up to at most 2 in size, so the matrix is diagonally dominant and does not come
  // out singular by chance.
  for (int i = 0; i < 3; ++i)
    a[4 * i] += 3.0;
  mthMat ma, r = mthMatAllocZero(3, 3);
  mthMatFromCArrayNoCopy(&ma, a.data(), 3, 3);
  for (auto _ : state) {
    mthMatInverseRef(ma, &r);
    benchmark::DoNotOptimize(r.values);
  }
  mthMatFree(&r);
}
BENCHMARK(BM_mthMatInverse3x3);

void BM_EigenMatInverse3x3(benchmark::State& state) {
  auto a = randomValues(9, 5);
  // The same shift as in BM_mthMatInverse3x3, so that both invert the same numbers.
  for (int i = 0; i < 3; ++i)
    a[4 * i] += 3.0;
  Eigen::Matrix3d ea = Eigen::Map<Eigen::Matrix3d>(a.data()), r;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ea);
    r = ea.inverse();
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_EigenMatInverse3x3);

void BM_mthMatDeterminant3x3(benchmark::State& state) {
  auto a = randomValues(9, 6);
  mthMat ma;
  mthMatFromCArrayNoCopy(&ma, a.data(), 3, 3);
  for (auto _ : state)
    benchmark::DoNotOptimize(mthMatDeterminant(ma));
}
BENCHMARK(BM_mthMatDeterminant3x3);

void BM_EigenDeterminant3x3(benchmark::State& state) {
  auto a = randomValues(9, 6);
  Eigen::Matrix3d ea = Eigen::Map<Eigen::Matrix3d>(a.data());
  for (auto _ : state) {
    benchmark::DoNotOptimize(ea);
    benchmark::DoNotOptimize(ea.determinant());
  }
}
BENCHMARK(BM_EigenDeterminant3x3);

void BM_mthSVD3x3(benchmark::State& state) {
  auto a = randomValues(9, 7);
  mthMat ma;
  mthMatFromCArrayNoCopy(&ma, a.data(), 3, 3);
  mthMat u = mthMatAllocZero(3, 3), v = mthMatAllocZero(3, 3);
  mthVect s = mthVectorAllocZero(3);
  for (auto _ : state) {
    // mthSVD gets u and v by address, so their flag and sizes are put back before each call and
    // each pass starts from the same 3 x 3 headers. The buffers are reused and freed once after
    // the loop.
    u.transposed = v.transposed = 0;
    u.rows = u.cols = v.rows = v.cols = 3;
    mthSVD(MTH_SVD_ALL, MTH_SVD_ALL, ma, &s, &u, &v);
    benchmark::DoNotOptimize(s.values);
  }
  mthMatFree(&u);
  mthMatFree(&v);
  mthVectorFree(&s);
}
BENCHMARK(BM_mthSVD3x3);

void BM_EigenJacobiSVD3x3(benchmark::State& state) {
  auto a = randomValues(9, 7);
  Eigen::Matrix3d ea = Eigen::Map<Eigen::Matrix3d>(a.data());
  for (auto _ : state) {
    // The constructor does the whole decomposition, so it belongs inside the loop. Both full
    // factors are requested, to match the two MTH_SVD_ALL arguments of the peer.
    Eigen::JacobiSVD<Eigen::Matrix3d> svd(ea, Eigen::ComputeFullU | Eigen::ComputeFullV);
    benchmark::DoNotOptimize(svd.singularValues());
  }
}
BENCHMARK(BM_EigenJacobiSVD3x3);

void BM_mthSolveAxEqualsZero(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0));
  // At the largest size this is 9 million doubles, 72 MB, filled before the timing starts.
  auto a = randomValues(static_cast<size_t>(m) * 9, 8);
  mthMat ma;
  mthMatFromCArrayNoCopy(&ma, a.data(), m, 9);
  double x[9];
  // xv wraps the stack array x, so there is nothing to free.
  mthVect xv = mthVectFromArrayNoCopy(x, 9);
  for (auto _ : state)
    benchmark::DoNotOptimize(mthSolveAxEqualsZero(ma, &xv, 0));
  // Counts matrix rows as items, so the rate can be compared across sizes and with
  // BM_dgesvdNullVector, which counts the same way.
  state.SetItemsProcessed(state.iterations() * m);
}
BENCHMARK(BM_mthSolveAxEqualsZero)->RangeMultiplier(10)->Range(10, 1000000)->Unit(benchmark::kMicrosecond);

// Peer: the smallest right singular vector of A straight from dgesvd (the
// copy that dgesvd destroys is part of the cost, as in any caller).
void BM_dgesvdNullVector(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0));
  auto a = randomValues(static_cast<size_t>(m) * 9, 8);
  std::vector<double> copy(a.size());
  // Row-major m x 9 is column-major 9 x m: its left vectors are A's right ones.
  const int rows = 9, cols = m, k = std::min(rows, cols), one = 1;
  // u holds the full 9 x 9 set of left vectors. The right vectors are not requested ("N"), so
  // dummy with a leading dimension of 1 is enough for them.
  double s[9], u[81], dummy = 0.0, query = 0.0;
  int info = 0, lwork = -1;
  // With lwork at -1 this call only writes the best workspace size into query; the matrix is not
  // decomposed, so copy may still hold zeros.
  dgesvd_("A", "N", &rows, &cols, copy.data(), &rows, s, u, &rows, &dummy, &one, &query, &lwork, &info, 1, 1);
  lwork = static_cast<int>(query);
  std::vector<double> work(static_cast<size_t>(lwork));
  for (auto _ : state) {
    // The previous call overwrote copy, so it is restored first. Both vectors have the same size,
    // so the assignment allocates nothing.
    copy = a;
    dgesvd_("A", "N", &rows, &cols, copy.data(), &rows, s, u, &rows, &dummy, &one, work.data(), &lwork, &info, 1, 1);
    // Singular values come in descending order, so the last column of u is the wanted vector. With
    // m at least 10, k is 9 and the index is 72 + 8 = 80, the last entry of that column.
    benchmark::DoNotOptimize(u[8 * 9 + k - 1]);
  }
  state.SetItemsProcessed(state.iterations() * m);
}
BENCHMARK(BM_dgesvdNullVector)->RangeMultiplier(10)->Range(10, 1000000)->Unit(benchmark::kMicrosecond);

}  // namespace
