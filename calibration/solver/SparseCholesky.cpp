#include "calibration/solver/SparseCholesky.h"

#include <cholmod.h>

#ifdef _OPENMP
#include <omp.h>
#endif

#include <algorithm>
#include <cmath>
#include <vector>

namespace zp {
inline namespace calibration {

struct SparseCholesky::Impl {
  cholmod_common common;
  cholmod_factor* factor = nullptr;
  // Zero-based copies of the analysed pattern: the upper triangle in CSR is
  // the lower triangle in compressed-column form.
  std::vector<int> columnPointers;
  std::vector<int> rowIndices;
  int order = -1;

  Impl() {
    cholmod_start(&common);
    common.print = 0;
    common.error_handler = nullptr;
  }
  ~Impl() {
    if (factor) cholmod_free_factor(&factor, &common);
    cholmod_finish(&common);
  }

  bool samePattern(const CdnCsrMatrix& upper) const {
    if (!factor || upper.Rows() != order || static_cast<int>(rowIndices.size()) != upper.NonZeros()) return false;
    for (int r = 0; r <= order; ++r)
      if (columnPointers[r] != upper.RowPointers()[r] - 1) return false;
    for (int i = 0; i < upper.NonZeros(); ++i)
      if (rowIndices[i] != upper.Columns()[i] - 1) return false;
    return true;
  }

  cholmod_sparse view(const CdnCsrMatrix& upper) {
    cholmod_sparse a{};
    a.nrow = a.ncol = static_cast<size_t>(order);
    a.nzmax = rowIndices.size();
    a.p = columnPointers.data();
    a.i = rowIndices.data();
    a.x = upper.Values();
    a.stype = -1;  // lower triangle stored
    a.itype = CHOLMOD_INT;
    a.xtype = CHOLMOD_REAL;
    a.dtype = CHOLMOD_DOUBLE;
    a.sorted = 1;
    a.packed = 1;
    return a;
  }

  // Analyses when needed, then factorises; false when S is not positive
  // definite or CHOLMOD fails.
  bool factorise(const CdnCsrMatrix& upper) {
    if (!samePattern(upper)) {
      if (factor) cholmod_free_factor(&factor, &common);
      order = upper.Rows();
      columnPointers.resize(order + 1);
      rowIndices.resize(upper.NonZeros());
      for (int r = 0; r <= order; ++r)
        columnPointers[r] = upper.RowPointers()[r] - 1;
      for (int i = 0; i < upper.NonZeros(); ++i)
        rowIndices[i] = upper.Columns()[i] - 1;
      cholmod_sparse a = view(upper);
      factor = cholmod_analyze(&a, &common);
      if (!factor) {
        order = -1;
        return false;
      }
    }
    cholmod_sparse a = view(upper);
    if (!cholmod_factorize(&a, factor, &common)) return false;
    return common.status == CHOLMOD_OK && factor->minor >= static_cast<size_t>(order);
  }
};

namespace {
// CHOLMOD runs OpenMP teams of its own, whose idle workers spin for a
// while after each region (the run time's default wait) on processors
// other programs could use; the factorisation is a small part of a solve.
// While this guard lives, CHOLMOD's regions run on the calling thread (its
// parallel loops there give the same values) and no team is started.
class CholmodSerialGuard {
public:
  CholmodSerialGuard() {
#ifdef _OPENMP
    m_saved = omp_get_max_active_levels();
    omp_set_max_active_levels(0);
#endif
  }
  ~CholmodSerialGuard() {
#ifdef _OPENMP
    omp_set_max_active_levels(m_saved);
#endif
  }
  CholmodSerialGuard(const CholmodSerialGuard&) = delete;
  CholmodSerialGuard& operator=(const CholmodSerialGuard&) = delete;

private:
  int m_saved = 0;
};

// y = S x for S given by its upper triangle.
void symmetricProduct(const CdnCsrMatrix& upper, const double* x, double* y) {
  const int n = upper.Rows();
  std::fill(y, y + n, 0.0);
  const int* rp = upper.RowPointers();
  const int* cols = upper.Columns();
  const double* v = upper.Values();
  for (int r = 0; r < n; ++r)
    for (int p = rp[r] - 1; p < rp[r + 1] - 1; ++p) {
      const int c = cols[p] - 1;
      y[r] += v[p] * x[c];
      if (c != r) y[c] += v[p] * x[r];
    }
}
}  // namespace

SparseCholesky::SparseCholesky() : m_impl(std::make_unique<Impl>()) {}
SparseCholesky::~SparseCholesky() = default;

void SparseCholesky::Reset() {
  if (m_impl->factor) cholmod_free_factor(&m_impl->factor, &m_impl->common);
  m_impl->order = -1;
}

int SparseCholesky::FactorOnly(const CdnCsrMatrix& upper) {
  CholmodSerialGuard serial;
  return m_impl->factorise(upper) ? 0 : 1;
}

int SparseCholesky::Solve(const CdnCsrMatrix& upper, const double* b, double* x) {
  const int n = upper.Rows();
  std::fill(x, x + n, 0.0);
  if (n == 0) return 0;
  CholmodSerialGuard serial;
  if (!m_impl->factorise(upper)) return 1;
  cholmod_common* c = &m_impl->common;
  cholmod_dense* rhs = cholmod_allocate_dense(n, 1, n, CHOLMOD_REAL, c);
  if (!rhs) return 1;
  double* rv = static_cast<double*>(rhs->x);
  std::copy(b, b + n, rv);
  cholmod_dense* sol = cholmod_solve(CHOLMOD_A, m_impl->factor, rhs, c);
  bool ok = sol != nullptr;
  if (ok) {
    std::copy(static_cast<double*>(sol->x), static_cast<double*>(sol->x) + n, x);
    cholmod_free_dense(&sol, c);
    // Iterative refinement, at most two steps, kept only while it helps.
    std::vector<double> sx(n);
    double previous = INFINITY;
    for (int step = 0; step < 2 && ok; ++step) {
      symmetricProduct(upper, x, sx.data());
      double norm = 0.0;
      for (int i = 0; i < n; ++i) {
        rv[i] = b[i] - sx[i];
        norm += rv[i] * rv[i];
      }
      if (!(norm < previous) || norm == 0.0) break;
      previous = norm;
      cholmod_dense* dx = cholmod_solve(CHOLMOD_A, m_impl->factor, rhs, c);
      if (!dx) {
        ok = false;
        break;
      }
      const double* d = static_cast<double*>(dx->x);
      for (int i = 0; i < n; ++i)
        x[i] += d[i];
      cholmod_free_dense(&dx, c);
    }
  }
  cholmod_free_dense(&rhs, c);
  for (int i = 0; ok && i < n; ++i)
    if (!std::isfinite(x[i])) ok = false;
  if (!ok) {
    std::fill(x, x + n, 0.0);
    return 1;
  }
  return 0;
}

}  // namespace calibration
}  // namespace zp
