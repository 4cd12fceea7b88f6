#include "calibration/solver/CdnSparseSolver.h"

#include "calibration/solver/ParallelLoop.h"
#include "calibration/solver/SparseCholesky.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <type_traits>
#include <vector>

namespace zp {
inline namespace calibration {

namespace {

// Block entries ahead whose data the reduced-system loop fetches early.
constexpr std::int64_t kSchurFetchAhead = 4;
// Chunks of row blocks the reduced system is formed in (from J): a point
// whose cameras fall in several chunks has its V^-1 W^T formed in each, so
// there are as few as the threads allow (six per thread share the work
// evenly), and as many as keep a chunk's column maps (for each row of S
// that lacks some column past its diagonal, the position in S of each
// column from the diagonal on; the other rows need none) within a budget
// of memory. The chunks do not change any sum.
constexpr int kSchurChunksPerThread = 6;
constexpr double kSchurChunkMapBytes = 4.0 * 1024 * 1024;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Cyclic Jacobi eigen-decomposition of a symmetric s x s matrix (row-major,
// destroyed): eigenvalues into w, eigenvectors as the columns of v.
void jacobiEigen(double* a, int s, double* w, double* v) {
  for (int i = 0; i < s; ++i)
    for (int j = 0; j < s; ++j)
      v[i * s + j] = i == j ? 1.0 : 0.0;
  for (int sweep = 0; sweep < 50; ++sweep) {
    double off = 0.0;
    for (int p = 0; p < s; ++p)
      for (int q = p + 1; q < s; ++q)
        off += a[p * s + q] * a[p * s + q];
    if (off == 0.0) break;
    for (int p = 0; p < s; ++p)
      for (int q = p + 1; q < s; ++q) {
        const double apq = a[p * s + q];
        if (apq == 0.0) continue;
        const double theta = (a[q * s + q] - a[p * s + p]) / (2.0 * apq);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), sn = t * c;
        for (int k = 0; k < s; ++k) {
          const double akp = a[k * s + p], akq = a[k * s + q];
          a[k * s + p] = c * akp - sn * akq;
          a[k * s + q] = sn * akp + c * akq;
        }
        for (int k = 0; k < s; ++k) {
          const double apk = a[p * s + k], aqk = a[q * s + k];
          a[p * s + k] = c * apk - sn * aqk;
          a[q * s + k] = sn * apk + c * aqk;
        }
        for (int k = 0; k < s; ++k) {
          const double vkp = v[k * s + p], vkq = v[k * s + q];
          v[k * s + p] = c * vkp - sn * vkq;
          v[k * s + q] = sn * vkp + c * vkq;
        }
      }
  }
  for (int i = 0; i < s; ++i)
    w[i] = a[i * s + i];
}

// Pseudo-inverse of a symmetric block: eigenvalues below a relative
// threshold count as zero.
void pseudoInverse(double* block, int s) {
  double a[64], w[8], v[64];
  std::copy(block, block + s * s, a);
  jacobiEigen(a, s, w, v);
  double largest = 0.0;
  for (int i = 0; i < s; ++i)
    largest = std::max(largest, std::fabs(w[i]));
  const double threshold = largest * s * 2.220446049250313e-16;
  for (int i = 0; i < s; ++i)
    for (int j = 0; j < s; ++j) {
      double sum = 0.0;
      for (int k = 0; k < s; ++k)
        if (std::fabs(w[k]) > threshold && largest > 0.0) sum += v[i * s + k] * v[j * s + k] / w[k];
      block[i * s + j] = sum;
    }
}

void sbaReportSingularBlock(const double* block, int s) {
  std::cout << "Failed to invert structure block" << std::endl;
  for (int r = 0; r < s; ++r) {
    for (int c = 0; c < s; ++c)
      std::cout << (c ? "\t" : "") << block[r * s + c];
    std::cout << "\n" << std::flush;
  }
}

// Row a of an upper-triangle CSR matrix (one-based, sorted) holds every
// column from a to the last.
// The columns of one segment of a row of J: entry q's is cols[q + shift]
// (shift 0 for a plain J).
struct ShiftedColumns {
  const std::int32_t* cols;
  std::int32_t shift;
  std::int32_t operator[](std::int64_t q) const { return cols[q + shift]; }
  // The first position in [lo, hi) whose column is not below `column`.
  int LowerBound(int lo, int hi, std::int32_t column) const {
    return static_cast<int>(std::lower_bound(cols + lo + shift, cols + hi + shift, column) - cols) - shift;
  }
};

bool sbaFullTailRow(const CdnCsrMatrix& upper, int a) {
  const std::int32_t* rp = upper.RowPointers();
  return rp[a + 1] - rp[a] == upper.Rows() - a;
}

// The end of the run of consecutive columns that starts at a point's
// column v (a camera's parameters come in such runs).
std::int64_t sbaColumnRunEnd(const std::int32_t* columns, std::int64_t v, std::int64_t k) {
  std::int64_t end = v + 1;
  while (end < k && columns[end] == columns[v] + (end - v))
    ++end;
  return end;
}

// Where a row of the reduced system gets its sums: column c's entry is
// base[map[c]], map giving the position of each of the row's columns in S
// (or, for a row holding every column past its diagonal, the column itself,
// base then being the row's start less its diagonal). The entries of a run
// of consecutive columns lie side by side.
struct SbaRowTarget {
  double* base;
  const std::int32_t* map;
  double* At(std::int32_t column) const { return base + map[column]; }
};
inline double* sbaEntry(double* row, std::int32_t column) { return row + column; }
inline double* sbaEntry(const SbaRowTarget& row, std::int32_t column) { return row.At(column); }

// target[x] += w[0] a[x] + w[1] b[x] + w[2] c[x] for x < length.
void sbaAddRun3(double* target, const double* w, const double* a, const double* b, const double* c,
                std::int64_t length) {
  const double w0 = w[0], w1 = w[1], w2 = w[2];
  // Element-wise: vector lanes give the same sums as the plain loop.
#pragma omp simd
  for (std::int64_t x = 0; x < length; ++x)
    target[x] += w0 * a[x] + w1 * b[x] + w2 * c[x];
}

// row[columns[v]] += sum_t w[t] Y[t][v] for v >= u, Y being a point's
// s x k block V^-1 W^T.
template <class Row> void sbaAddCouplingRow(const Row& row, const double* w, const double* yj,
                                            const std::int32_t* columns, std::int64_t u, std::int64_t k, int s) {
  if (s == 3) {
    // Each run of consecutive columns is one contiguous update. Same sums,
    // in the same order, as the general loop below.
    for (std::int64_t v = u, end = 0; v < k; v = end) {
      end = sbaColumnRunEnd(columns, v, k);
      sbaAddRun3(sbaEntry(row, columns[v]), w, yj + v, yj + k + v, yj + 2 * k + v, end - v);
    }
    return;
  }
  for (std::int64_t v = u; v < k; ++v) {
    double dot = 0.0;
    for (int t = 0; t < s; ++t)
      dot += w[t] * yj[t * k + v];
    *sbaEntry(row, columns[v]) += dot;
  }
}

// For a point's columns u in [first, last) (one row block): targets[u -
// first][columns[v]] += sum_t W[u][t] Y[t][v] for v >= u, W[u] being
// wRows[u - first]. Every target entry gets the same sum as from
// sbaAddCouplingRow; the columns past the block are taken run by run
// for all the block's rows at once.
void sbaAddCouplingRows(const SbaRowTarget* targets, const double* const* wRows, const double* yj,
                        const std::int32_t* columns, std::int64_t first, std::int64_t last, std::int64_t k, int s) {
  if (s != 3) {
    for (std::int64_t u = first; u < last; ++u)
      sbaAddCouplingRow(targets[u - first], wRows[u - first], yj, columns, u, k, s);
    return;
  }
  const double *y0 = yj, *y1 = yj + k, *y2 = yj + 2 * k;
  // The block's own columns (sorted): one run of consecutive columns (a
  // camera's) gives each row's entries from its diagonal on side by side.
  const bool blockRun = columns[last - 1] - columns[first] == last - 1 - first;
  for (std::int64_t u = first; u < last; ++u) {
    const SbaRowTarget& row = targets[u - first];
    const double* w = wRows[u - first];
    if (blockRun) {
      sbaAddRun3(row.At(columns[u]), w, y0 + u, y1 + u, y2 + u, last - u);
      continue;
    }
    for (std::int64_t v = u; v < last; ++v)
      *row.At(columns[v]) += w[0] * y0[v] + w[1] * y1[v] + w[2] * y2[v];
  }
  const int rows = static_cast<int>(last - first);
  for (std::int64_t v = last, end = 0; v < k; v = end) {
    end = sbaColumnRunEnd(columns, v, k);
    const std::int64_t length = end - v;
    const double *a = y0 + v, *b = y1 + v, *c = y2 + v;
    int r = 0;
    // Two rows at a time share the loads of Y; each entry gets the sum
    // sbaAddRun3 gives it.
    for (; r + 1 < rows; r += 2) {
      double* t0 = targets[r].At(columns[v]);
      double* t1 = targets[r + 1].At(columns[v]);
      const double a0 = wRows[r][0], b0 = wRows[r][1], c0 = wRows[r][2];
      const double a1 = wRows[r + 1][0], b1 = wRows[r + 1][1], c1 = wRows[r + 1][2];
#pragma omp simd
      for (std::int64_t x = 0; x < length; ++x) {
        t0[x] += a0 * a[x] + b0 * b[x] + c0 * c[x];
        t1[x] += a1 * a[x] + b1 * b[x] + c1 * c[x];
      }
    }
    if (r < rows) sbaAddRun3(targets[r].At(columns[v]), wRows[r], a, b, c, length);
  }
}

// A counting sort of the items the points give, point by point: `emit(j,
// sink)` calls sink(key, args...) for each item of point j. Each key's items
// come out in point order, as from one pass over the points, which are
// taken in runs, one per thread. keyStart (keys + 1 entries) gets each
// key's first position; `allocate(total)` comes before `store(at, args...)`
// places the items.
template <class Emit, class Allocate, class Store>
void sbaScatterByKey(int points, int keys, std::vector<std::int64_t>& keyStart, Emit&& emit, Allocate&& allocate,
                     Store&& store) {
  const int runs = std::max(1, std::min(LoopThreads(), points));
  auto runFirst = [&](int r) { return static_cast<int>(static_cast<std::int64_t>(points) * r / runs); };
  // Per run: the count of each key, then the position of its next item.
  std::vector<std::int64_t> next(static_cast<size_t>(runs) * keys, 0);
  ParallelFor(
      0, runs, 1,
      [&](int r) {
        std::int64_t* count = next.data() + static_cast<size_t>(r) * keys;
        for (int j = runFirst(r); j < runFirst(r + 1); ++j)
          emit(j, [&](int key, auto&&...) { ++count[key]; });
      },
      runs);
  keyStart.assign(keys + 1, 0);
  std::int64_t total = 0;
  for (int key = 0; key < keys; ++key) {
    keyStart[key] = total;
    for (int r = 0; r < runs; ++r) {
      std::int64_t& slot = next[static_cast<size_t>(r) * keys + key];
      const std::int64_t count = slot;
      slot = total;
      total += count;
    }
  }
  keyStart[keys] = total;
  allocate(total);
  ParallelFor(
      0, runs, 1,
      [&](int r) {
        std::int64_t* at = next.data() + static_cast<size_t>(r) * keys;
        for (int j = runFirst(r); j < runFirst(r + 1); ++j)
          emit(j, [&](int key, auto&&... args) { store(at[key]++, args...); });
      },
      runs);
}

}  // namespace

void CdnSparseSolver::SetNormalMatrix(CdnCsrMatrix* normal) {
  m_normal = normal;
  if (normal && m_scaling.Size() != normal->Rows()) m_scaling = CdnDVector(normal->Rows(), 1.0);
}

void CdnSparseSolver::SetRightHandSide(CdnDVector* rhs) {
  m_rhs = rhs;
  if (rhs && m_solution.Size() != rhs->Size()) m_solution = CdnDVector(rhs->Size(), 0.0);
}

CdnSparseSolver_SBA::CdnSparseSolver_SBA(const CdnSBAStructure& structure)
    : m_structure(structure), m_cholesky(std::make_unique<SparseCholesky>()) {
  for (std::int32_t s : structure.cameraBlockSizes)
    m_cameraCount += s;
  for (std::int32_t s : structure.structureBlockSizes)
    m_structureCount += s;
  m_extraCount = structure.extraCount;
}

CdnSparseSolver_SBA::~CdnSparseSolver_SBA() = default;

bool CdnSparseSolver_SBA::InvertSymmetricBlock(double* b, int s) {
  if (s <= 0) return true;
  if (s == 1) {
    if (std::fabs(b[0]) < 1e-20) {
      b[0] = 0.0;
      return false;
    }
    b[0] = 1.0 / b[0];
    return true;
  }
  if (s == 2) {
    const double det = b[0] * b[3] - b[1] * b[2];
    if (std::fabs(det) < 1e-20) {
      pseudoInverse(b, 2);
      return false;
    }
    const double a = b[0];
    b[0] = b[3] / det;
    b[3] = a / det;
    b[1] = -b[1] / det;
    b[2] = -b[2] / det;
    return true;
  }
  if (s == 3) {
    const double a = b[0], bb = b[1], c = b[2], d = b[3], e = b[4], f = b[5], g = b[6], h = b[7], i = b[8];
    const double det = a * (e * i - f * h) - bb * (d * i - f * g) + c * (d * h - e * g);
    if (std::fabs(det) < 1e-20) {
      pseudoInverse(b, 3);
      return false;
    }
    b[0] = (e * i - f * h) / det;
    b[1] = (c * h - bb * i) / det;
    b[2] = (bb * f - c * e) / det;
    b[3] = (f * g - d * i) / det;
    b[4] = (a * i - c * g) / det;
    b[5] = (c * d - a * f) / det;
    b[6] = (d * h - e * g) / det;
    b[7] = (bb * g - a * h) / det;
    b[8] = (a * e - bb * d) / det;
    return true;
  }
  if (s > 8) {
    std::fill(b, b + s * s, 0.0);
    return false;
  }
  pseudoInverse(b, s);
  return true;
}

void CdnSparseSolver_SBA::SetNormalMatrix(CdnCsrMatrix* normal) {
  CdnSparseSolver::SetNormalMatrix(normal);
  m_jacobian = nullptr;
  m_cameraProductsValid = false;
}

int CdnSparseSolver_SBA::JacobianSplitColumn(const CdnSBAStructure& structure) {
  int nc = structure.extraCount, ns = 0;
  for (std::int32_t s : structure.cameraBlockSizes)
    nc += s;
  for (std::int32_t s : structure.structureBlockSizes)
    ns += s;
  return (structure.camerasFirst ? nc : ns) + 1;
}

bool CdnSparseSolver_SBA::CanEliminateFromJacobian(const CdnCsrMatrix& jacobian, const CdnSBAStructure& structure) {
  int nc = structure.extraCount, ns = 0;
  for (std::int32_t s : structure.cameraBlockSizes)
    nc += s;
  for (std::int32_t s : structure.structureBlockSizes) {
    if (s > 8) return false;
    ns += s;
  }
  if (nc == 0 || ns == 0 || jacobian.Cols() != nc + ns) return false;
  if (jacobian.Segmented() && jacobian.SplitColumn() != JacobianSplitColumn(structure)) return false;
  const int structureStart = structure.camerasFirst ? nc : 0;
  std::vector<std::int32_t> pointOf(ns);
  for (int j = 0, t = 0; j < static_cast<int>(structure.structureBlockSizes.size()); ++j)
    for (int r = 0; r < structure.structureBlockSizes[j]; ++r)
      pointOf[t++] = j;
  const std::int32_t* rp = jacobian.RowPointers();
  // Rows apart on several threads.
  const int rows = jacobian.Rows();
  std::atomic<bool> onePoint{true};
  ParallelFor(
      0, rows, 8192,
      [&](int i) {
        int point = -1;
        // Sorted rows: the structure's entries lie at the row's start or end
        // (where its columns do); the scan stops past them.
        for (int q = rp[i] - 1; q < rp[i + 1] - 1; ++q) {
          const int t = jacobian.ColumnAt(i, q) - 1 - structureStart;
          if (t >= ns) break;
          if (t < 0) continue;
          if (point >= 0 && pointOf[t] != point) onePoint.store(false, std::memory_order_relaxed);
          point = pointOf[t];
        }
      },
      rows > 65536 ? LoopThreads() : 1);
  return onePoint.load(std::memory_order_relaxed);
}

bool CdnSparseSolver_SBA::SetJacobian(const CdnCsrMatrix* jacobian, bool sameValues) {
  if (!jacobian) return false;
  if (!m_plan || !m_plan->fromJacobian) {
    if (!CanEliminateFromJacobian(*jacobian, m_structure)) return false;
    m_jacobian = jacobian;
    buildJacobianPlan();
    sameValues = false;
  }
  if (!sameValues || m_jacobian != jacobian) m_cameraProductsValid = false;
  m_jacobian = jacobian;
  m_normal = nullptr;
  return true;
}

int CdnSparseSolver_SBA::Solve() {
  m_timing = Timing();
  if (m_jacobian && m_rhs) return jacobianSchurSolve();
  if (!m_normal || !m_rhs) return 1;
  // Shared intrinsics without camera blocks still form a camera part.
  const int cameraPart = m_cameraCount + m_extraCount;
  if (cameraPart != 0 && m_structureCount != 0) return schurSolve();
  if (cameraPart != 0) return camerasOnlySolve();
  if (m_structureCount != 0) return structureOnlySolve();
  return 0;
}

void CdnSparseSolver_SBA::buildStructurePattern() {
  int nonzeros = 0;
  for (std::int32_t s : m_structure.structureBlockSizes)
    nonzeros += s * s;
  m_structureInverse = std::make_unique<CdnCsrMatrix>();
  m_structureInverse->Allocate(m_structureCount, nonzeros);
  m_structureInverse->SetColumnCount(m_structureCount);
  std::int32_t* rp = m_structureInverse->RowPointers();
  std::int32_t* cols = m_structureInverse->Columns();
  int offset = 0, pos = 0;
  rp[0] = 1;
  for (std::int32_t s : m_structure.structureBlockSizes) {
    for (int r = 0; r < s; ++r) {
      for (int c = 0; c < s; ++c)
        cols[pos++] = offset + c + 1;
      rp[offset + r + 1] = pos + 1;
    }
    offset += s;
  }
}

void CdnSparseSolver_SBA::invertStructureBlocks() {
  const int structureStart = m_structure.camerasFirst ? m_cameraCount + m_extraCount : 0;
  const std::int32_t* rp = m_normal->RowPointers();
  const std::int32_t* cols = m_normal->Columns();
  const double* vals = m_normal->Values();
  double* inverse = m_structureInverse->Values();
  const auto& sizes = m_structure.structureBlockSizes;
  const int count = static_cast<int>(sizes.size());
  std::vector<std::int64_t> offsets(count + 1, 0), positions(count + 1, 0);
  for (int j = 0; j < count; ++j) {
    offsets[j + 1] = offsets[j] + sizes[j];
    positions[j + 1] = positions[j] + static_cast<std::int64_t>(sizes[j]) * sizes[j];
  }
  // The damped block of point j, read from the stored upper triangle.
  auto dampedBlock = [&](int j, double* block) {
    const int s = sizes[j];
    const int p = static_cast<int>(offsets[j]) + structureStart;
    std::fill(block, block + s * s, 0.0);
    for (int r = 0; r < s; ++r)
      for (int q = rp[p + r] - 1; q < rp[p + r + 1] - 1; ++q) {
        const int c = cols[q] - 1 - p;
        if (c >= s) break;
        if (c < r) continue;
        block[r * s + c] = vals[q];
        block[c * s + r] = vals[q];
      }
    for (int r = 0; r < s; ++r)
      block[r * s + r] += m_damping;
  };
  std::vector<unsigned char> failed(count, 0);
  ParallelFor(0, count, 256, [&](int j) {
    const int s = sizes[j];
    double* out = inverse + positions[j];
    if (s > 8) {  // not a point block; leave it out of the step
      std::fill(out, out + s * s, 0.0);
      return;
    }
    double block[64];
    dampedBlock(j, block);
    if (!InvertSymmetricBlock(block, s)) failed[j] = 1;
    std::copy(block, block + s * s, out);
  });
  if (!m_structure.verbose) return;
  for (int j = 0; j < count; ++j) {
    if (!failed[j]) continue;
    const int s = sizes[j];
    double kept[64];
    dampedBlock(j, kept);
    sbaReportSingularBlock(kept, s);
  }
}

template <class CameraRowColumns>
void CdnSparseSolver_SBA::buildReducedLayout(SchurPlan& plan, CameraRowColumns&& cameraRowColumns) {
  const int nc = m_cameraCount + m_extraCount;
  const int points = static_cast<int>(plan.blockSize.size());
  // Points of every camera column, and the index of the column among the
  // point's.
  std::vector<std::int64_t> cameraRowStart;
  std::vector<std::int32_t> cameraRowPoint, cameraRowIndex;
  sbaScatterByKey(
      points, nc, cameraRowStart,
      [&](int j, auto&& sink) {
        for (std::int64_t u = plan.columnStart[j]; u < plan.columnStart[j + 1]; ++u)
          sink(plan.pointColumns[u], j, static_cast<std::int32_t>(u - plan.columnStart[j]));
      },
      [&](std::int64_t total) {
        cameraRowPoint.resize(total);
        cameraRowIndex.resize(total);
      },
      [&](std::int64_t at, int j, std::int32_t index) {
        cameraRowPoint[at] = j;
        cameraRowIndex[at] = index;
      });
  // Row blocks: each camera's block, and each extra alone. A camera block
  // with more of the elimination's work than a thread's share (intrinsics
  // shared by every camera) would make one chunk too large to spread: it
  // is cut into runs of rows of about equal work, one per thread at most
  // (none on one thread). Every cut adds a pass over the points' rows, but
  // fewer pieces leave the threads waiting on the longest: with a handful
  // of rows each row goes alone. Each entry of S is still summed over the
  // same points in the same order.
  const int threads = LoopThreads();
  // Work of each camera row: its coupling row (the point's columns from it
  // on) and its share of the rows' products, over the points that see it.
  // (Whole numbers: exact in any order.)
  std::vector<double> rowWork(threads > 1 ? nc : 0, 0.0);
  double totalWork = 0.0;
  if (threads > 1) {
    ParallelFor(0, nc, 16, [&](int a) {
      for (std::int64_t e = cameraRowStart[a]; e < cameraRowStart[a + 1]; ++e) {
        const int j = cameraRowPoint[e];
        rowWork[a] += static_cast<double>(plan.columnStart[j + 1] - plan.columnStart[j] - cameraRowIndex[e]) + 4.0;
      }
    });
    for (int a = 0; a < nc; ++a)
      totalWork += rowWork[a];
  }
  plan.rowBlockStart.push_back(0);
  for (std::int32_t size : m_structure.cameraBlockSizes) {
    if (size <= 0) continue;
    const int a0 = plan.rowBlockStart.back();
    double blockWork = 0.0;
    for (int a = a0; a < a0 + size && threads > 1; ++a)
      blockWork += rowWork[a];
    const int pieces = threads > 1 && blockWork * threads > totalWork ? std::min(size, threads) : 1;
    double done = 0.0;
    for (int a = a0, cut = 1; a + 1 < a0 + size && cut < pieces; ++a) {
      done += rowWork[a];
      if (done >= blockWork * cut / pieces) {
        plan.rowBlockStart.push_back(a + 1);
        ++cut;
      }
    }
    plan.rowBlockStart.push_back(a0 + size);
  }
  // Extras are seen by most points: one row each spreads their work.
  while (plan.rowBlockStart.back() < nc)
    plan.rowBlockStart.push_back(plan.rowBlockStart.back() + 1);
  const int blocks = static_cast<int>(plan.rowBlockStart.size()) - 1;
  std::vector<std::int32_t>& blockOf = plan.blockOf;
  blockOf.assign(nc, 0);
  for (int b = 0; b < blocks; ++b)
    for (int a = plan.rowBlockStart[b]; a < plan.rowBlockStart[b + 1]; ++a)
      blockOf[a] = b;
  // Each point's runs of columns in one row block.
  sbaScatterByKey(
      points, blocks, plan.blockEntryStart,
      [&](int j, auto&& sink) {
        const std::int64_t first = plan.columnStart[j], k = plan.columnStart[j + 1] - first;
        std::int64_t u = 0;
        while (u < k) {
          const int b = blockOf[plan.pointColumns[first + u]];
          std::int64_t v = u + 1;
          while (v < k && blockOf[plan.pointColumns[first + v]] == b)
            ++v;
          sink(b, j, u, v);
          u = v;
        }
      },
      [&](std::int64_t total) {
        plan.blockPoint.resize(total);
        plan.blockFirst.resize(total);
        plan.blockLast.resize(total);
      },
      [&](std::int64_t at, int j, std::int64_t u, std::int64_t v) {
        plan.blockPoint[at] = j;
        plan.blockFirst[at] = static_cast<std::int32_t>(u);
        plan.blockLast[at] = static_cast<std::int32_t>(v);
      });
  // Pattern of the reduced system: row a holds a, the camera block's
  // columns of row a and the columns after a of every point seeing a.
  // Consecutive rows seen by the same points (a camera's, the shared
  // intrinsics') form a group: the union of those points' columns from the
  // group's first row on is gathered once, and each row of the group takes
  // its columns from the row on. The groups are found independently, on
  // several threads.
  std::vector<std::vector<std::int32_t>> rowColumnsOf(nc);
  {
    std::vector<int> groupStart;
    for (int a = 0; a < nc; ++a) {
      const bool samePoints =
          a > 0 && cameraRowStart[a + 1] - cameraRowStart[a] == cameraRowStart[a] - cameraRowStart[a - 1] &&
          std::equal(cameraRowPoint.begin() + cameraRowStart[a], cameraRowPoint.begin() + cameraRowStart[a + 1],
                     cameraRowPoint.begin() + cameraRowStart[a - 1]);
      if (!samePoints) groupStart.push_back(a);
    }
    groupStart.push_back(nc);
    const int threads = LoopThreads();
    std::vector<std::vector<std::int32_t>> marks(threads);
    std::vector<std::vector<std::int32_t>> pointParts(threads);
    // One group at a time: groups seen by every point (shared intrinsics)
    // lie side by side and would fall to one thread.
    ParallelFor(
        0, static_cast<int>(groupStart.size()) - 1, 1,
        [&](int g, int slot) {
          std::vector<std::int32_t>& mark = marks[slot];
          if (mark.empty()) mark.assign(nc, -1);
          const int a0 = groupStart[g];
          // The points' columns from a0 on (marked as row nc + a0, no row).
          std::vector<std::int32_t>& part = pointParts[slot];
          part.clear();
          for (std::int64_t e = cameraRowStart[a0]; e < cameraRowStart[a0 + 1]; ++e) {
            const int j = cameraRowPoint[e];
            for (std::int64_t u = plan.columnStart[j] + cameraRowIndex[e]; u < plan.columnStart[j + 1]; ++u) {
              const std::int32_t b = plan.pointColumns[u];
              if (mark[b] != nc + a0) {
                mark[b] = nc + a0;
                part.push_back(b);
              }
            }
          }
          std::sort(part.begin(), part.end());
          for (int a = a0; a < groupStart[g + 1]; ++a) {
            std::vector<std::int32_t>& rowColumns = rowColumnsOf[a];
            auto add = [&](int b) {
              if (mark[b] != a) {
                mark[b] = a;
                rowColumns.push_back(b);
              }
            };
            add(a);
            cameraRowColumns(a, add);
            for (auto c = std::lower_bound(part.begin(), part.end(), a); c != part.end(); ++c)
              add(*c);
            std::sort(rowColumns.begin(), rowColumns.end());
          }
        },
        threads);
  }
  std::vector<std::int32_t> reducedRows(nc + 1, 0);
  for (int a = 0; a < nc; ++a)
    reducedRows[a + 1] = reducedRows[a] + static_cast<std::int32_t>(rowColumnsOf[a].size());
  m_reducedUpper = CdnCsrMatrix();
  m_reducedUpper.Allocate(nc, reducedRows[nc]);
  m_reducedUpper.SetColumnCount(nc);
  for (int a = 0; a <= nc; ++a)
    m_reducedUpper.RowPointers()[a] = reducedRows[a] + 1;
  for (int a = 0; a < nc; ++a) {
    std::int32_t* out = m_reducedUpper.Columns() + reducedRows[a];
    for (std::int32_t c : rowColumnsOf[a])
      *out++ = c + 1;
    std::vector<std::int32_t>().swap(rowColumnsOf[a]);
  }
  plan.reducedDiagonal.resize(nc);
  for (int a = 0; a < nc; ++a)
    plan.reducedDiagonal[a] = reducedRows[a];  // the diagonal comes first
}

void CdnSparseSolver_SBA::initPointBlocks(SchurPlan& plan) const {
  const auto& sizes = m_structure.structureBlockSizes;
  const int points = static_cast<int>(sizes.size());
  plan.blockSize.assign(sizes.begin(), sizes.end());
  plan.blockOffset.assign(points + 1, 0);
  plan.inverseOffset.assign(points + 1, 0);
  for (int j = 0; j < points; ++j) {
    plan.blockOffset[j + 1] = plan.blockOffset[j] + sizes[j];
    plan.inverseOffset[j + 1] = plan.inverseOffset[j] + sizes[j] * sizes[j];
  }
}

// The elimination's layout from N's pattern (once per run): each point's
// coupling columns and their positions in N, the points of every camera
// column, and the pattern of the reduced camera system (the camera block
// of N joined with every pair of columns seen by a common point).
void CdnSparseSolver_SBA::buildSchurPlan() {
  const bool camerasFirst = m_structure.camerasFirst != 0;
  const int nc = m_cameraCount + m_extraCount, ns = m_structureCount;
  const int cameraStart = camerasFirst ? 0 : ns, structureStart = camerasFirst ? nc : 0;
  const std::int32_t* rp = m_normal->RowPointers();
  const std::int32_t* cols = m_normal->Columns();
  auto plan = std::make_unique<SchurPlan>();
  const auto& sizes = m_structure.structureBlockSizes;
  const int points = static_cast<int>(sizes.size());
  initPointBlocks(*plan);
  // Structure index -> (point, row within its block).
  std::vector<std::int32_t> pointOf(ns), rowOf(ns);
  for (int j = 0; j < points; ++j)
    for (int r = 0; r < sizes[j]; ++r) {
      pointOf[plan->blockOffset[j] + r] = j;
      rowOf[plan->blockOffset[j] + r] = r;
    }
  // Coupling entries (point, row, camera column, N position), gathered per
  // point in a counting pass and a filling pass.
  struct Entry {
    std::int32_t row, column;
    std::int64_t position;
  };
  std::vector<std::int64_t> entryStart(points + 1, 0);
  auto forEachCoupling = [&](auto&& visit) {
    const int n = nc + ns;
    for (int r = 0; r < n; ++r) {
      const bool rowIsCamera = (r >= cameraStart && r < cameraStart + nc);
      for (int q = rp[r] - 1; q < rp[r + 1] - 1; ++q) {
        const int c = cols[q] - 1;
        const bool columnIsCamera = (c >= cameraStart && c < cameraStart + nc);
        if (rowIsCamera == columnIsCamera) continue;
        const int t = (rowIsCamera ? c : r) - structureStart;
        const int a = (rowIsCamera ? r : c) - cameraStart;
        if (sizes[pointOf[t]] <= 8)  // larger blocks are left out of the step
          visit(t, a, static_cast<std::int64_t>(q));
      }
    }
  };
  forEachCoupling([&](int t, int, std::int64_t) { ++entryStart[pointOf[t] + 1]; });
  for (int j = 0; j < points; ++j)
    entryStart[j + 1] += entryStart[j];
  std::vector<Entry> entries(entryStart[points]);
  {
    std::vector<std::int64_t> fill(entryStart.begin(), entryStart.end() - 1);
    forEachCoupling([&](int t, int a, std::int64_t q) { entries[fill[pointOf[t]]++] = {rowOf[t], a, q}; });
  }
  // Per point: the sorted union of its camera columns and the positions.
  plan->columnStart.assign(points + 1, 0);
  plan->couplingStart.assign(points + 1, 0);
  std::vector<std::int32_t> columns;
  for (int j = 0; j < points; ++j) {
    columns.clear();
    for (std::int64_t e = entryStart[j]; e < entryStart[j + 1]; ++e)
      columns.push_back(entries[e].column);
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    plan->pointColumns.insert(plan->pointColumns.end(), columns.begin(), columns.end());
    plan->columnStart[j + 1] = plan->columnStart[j] + static_cast<std::int64_t>(columns.size());
    plan->couplingStart[j + 1] = plan->couplingStart[j] + static_cast<std::int64_t>(columns.size()) * sizes[j];
  }
  plan->couplingPos.assign(plan->couplingStart[points], -1);
  for (int j = 0; j < points; ++j) {
    const std::int32_t* first = plan->pointColumns.data() + plan->columnStart[j];
    const std::int32_t* last = plan->pointColumns.data() + plan->columnStart[j + 1];
    const std::int64_t k = last - first;
    for (std::int64_t e = entryStart[j]; e < entryStart[j + 1]; ++e) {
      const std::int64_t u = std::lower_bound(first, last, entries[e].column) - first;
      plan->couplingPos[plan->couplingStart[j] + entries[e].row * k + u] =
          static_cast<std::int32_t>(entries[e].position);
    }
  }
  std::vector<Entry>().swap(entries);
  plan->couplingRun.assign(ns, -1);
  for (int j = 0; j < points; ++j) {
    const std::int64_t k = plan->columnStart[j + 1] - plan->columnStart[j];
    const std::int32_t* pos = plan->couplingPos.data() + plan->couplingStart[j];
    for (int t = 0; t < sizes[j]; ++t) {
      const std::int32_t* row = pos + t * k;
      bool consecutive = k > 0 && row[0] >= 0;
      for (std::int64_t u = 1; consecutive && u < k; ++u)
        consecutive = row[u] == row[0] + u;
      if (consecutive) plan->couplingRun[plan->blockOffset[j] + t] = row[0];
    }
  }
  buildReducedLayout(*plan, [&](int a, auto&& add) {
    const int r = cameraStart + a;
    for (int q = rp[r] - 1; q < rp[r + 1] - 1; ++q) {
      const int c = cols[q] - 1 - cameraStart;
      if (c >= a && c < nc) add(c);
    }
  });
  const std::int32_t* reducedRows = m_reducedUpper.RowPointers();
  const std::int32_t* reducedColumns = m_reducedUpper.Columns();
  // Where the camera block's stored entries go (the reduced pattern is
  // one-based).
  for (int a = 0; a < nc; ++a) {
    const int r = cameraStart + a;
    const std::int32_t* rowFirst = reducedColumns + reducedRows[a] - 1;
    const std::int32_t* rowLast = reducedColumns + reducedRows[a + 1] - 1;
    for (int q = rp[r] - 1; q < rp[r + 1] - 1; ++q) {
      const int c = cols[q] - 1 - cameraStart;
      if (c < a || c >= nc) continue;
      plan->cameraBlockSource.push_back(q);
      plan->cameraBlockTarget.push_back(
          static_cast<std::int32_t>(std::lower_bound(rowFirst, rowLast, c + 1) - reducedColumns));
    }
  }
  m_scaledCoupling.reset(new double[static_cast<size_t>(std::max<std::int64_t>(plan->couplingStart[points], 1))]);
  m_plan = std::move(plan);
}

void CdnSparseSolver_SBA::buildCameraBlock() {
  const int nc = m_cameraCount + m_extraCount;
  const int start = m_structure.camerasFirst || m_structureCount == 0 ? 0 : m_structureCount;
  const std::int32_t* rp = m_normal->RowPointers();
  const std::int32_t* cols = m_normal->Columns();
  const double* vals = m_normal->Values();
  std::vector<int> lower(nc, 0), upper(nc, 0);
  for (int r = 0; r < nc; ++r)
    for (int q = rp[start + r] - 1; q < rp[start + r + 1] - 1; ++q) {
      const int c = cols[q] - 1 - start;
      if (c < r || c >= nc) continue;
      ++upper[r];
      if (c != r) ++lower[c];
    }
  int nonzeros = 0;
  for (int r = 0; r < nc; ++r)
    nonzeros += lower[r] + upper[r];
  m_cameraBlock = std::make_unique<CdnCsrMatrix>();
  m_cameraBlock->Allocate(nc, nonzeros);
  m_cameraBlock->SetColumnCount(nc);
  std::int32_t* brp = m_cameraBlock->RowPointers();
  brp[0] = 1;
  for (int r = 0; r < nc; ++r)
    brp[r + 1] = brp[r] + lower[r] + upper[r];
  std::vector<int> lowerFill(nc), upperFill(nc);
  for (int r = 0; r < nc; ++r) {
    lowerFill[r] = brp[r] - 1;
    upperFill[r] = brp[r] - 1 + lower[r];
  }
  std::int32_t* bc = m_cameraBlock->Columns();
  double* bv = m_cameraBlock->Values();
  for (int r = 0; r < nc; ++r)
    for (int q = rp[start + r] - 1; q < rp[start + r + 1] - 1; ++q) {
      const int c = cols[q] - 1 - start;
      if (c < r || c >= nc) continue;
      const int u = upperFill[r]++;
      bc[u] = c + 1;
      bv[u] = c == r ? vals[q] + m_damping : vals[q];
      if (c != r) {
        const int l = lowerFill[c]++;
        bc[l] = r + 1;
        bv[l] = vals[q];
      }
    }
}

int CdnSparseSolver_SBA::solveReduced(const CdnDVector& rhs, CdnDVector& out, int cameraStart) {
  const auto start = std::chrono::steady_clock::now();
  const int status = m_cholesky->Solve(m_reducedUpper, rhs.Data(), out.Data());
  m_timing.factorisation = secondsSince(start);
  if (status != 0) {
    m_solution.Fill(0.0);
    return status;
  }
  std::copy(out.Data(), out.Data() + out.Size(), m_solution.Data() + cameraStart);
  return 0;
}

// The N positions of point j's coupling entries W_j (row t, column u):
// straight from the row's run when it has one, else from the table.
class CdnSparseSolver_SBA::CouplingRows {
public:
  CouplingRows(const SchurPlan& plan, int j, std::int64_t k)
      : m_run(plan.couplingRun.data() + plan.blockOffset[j]),
        m_positions(plan.couplingPos.data() + plan.couplingStart[j]),
        m_k(k) {}
  std::int64_t position(int t, std::int64_t u) const { return m_run[t] >= 0 ? m_run[t] + u : m_positions[t * m_k + u]; }

private:
  const std::int32_t* m_run;
  const std::int32_t* m_positions;
  std::int64_t m_k;
};

// S = N_cc + mu I - sum_j W_j V_j^-1 W_j^T. Every row of S, every entry
// of the reduced right-hand side and every point of the back-substitution
// is computed by one thread in a fixed order, so the result does not depend
// on the thread count.
int CdnSparseSolver_SBA::schurSolve() {
  const auto start = std::chrono::steady_clock::now();
  const bool camerasFirst = m_structure.camerasFirst != 0;
  const int nc = m_cameraCount + m_extraCount, ns = m_structureCount;
  const int cameraStart = camerasFirst ? 0 : ns, structureStart = camerasFirst ? nc : 0;
  if (!m_patternBuilt || !m_plan || m_plan->fromJacobian) buildSchurPlan();
  if (!m_patternBuilt || !m_structureInverse) buildStructurePattern();
  m_patternBuilt = true;
  invertStructureBlocks();
  const SchurPlan& plan = *m_plan;
  const int points = static_cast<int>(plan.blockSize.size());
  const double* nv = m_normal->Values();
  const double* inverse = m_structureInverse->Values();
  const double* g = m_rhs->Data();
  const double* gs = g + structureStart;
  double* y = m_scaledCoupling.get();
  // Y_j = V_j^-1 W_j^T, and b = V^-1 g_s.
  std::vector<double> b(ns, 0.0);
  ParallelFor(0, points, 256, [&](int j) {
    const int s = plan.blockSize[j];
    const std::int64_t k = plan.columnStart[j + 1] - plan.columnStart[j];
    const double* vi = inverse + plan.inverseOffset[j];
    const CouplingRows w(plan, j, k);
    double* yj = y + plan.couplingStart[j];
    for (int r = 0; r < s; ++r) {
      for (std::int64_t u = 0; u < k; ++u) {
        double sum = 0.0;
        for (int t = 0; t < s; ++t) {
          const std::int64_t q = w.position(t, u);
          if (q >= 0) sum += vi[r * s + t] * nv[q];
        }
        yj[r * k + u] = sum;
      }
      double sum = 0.0;
      for (int t = 0; t < s; ++t)
        sum += vi[r * s + t] * gs[plan.blockOffset[j] + t];
      b[plan.blockOffset[j] + r] = sum;
    }
  });
  // The reduced system and right-hand side, row by row.
  double* sv = m_reducedUpper.Values();
  const std::int32_t* srp = m_reducedUpper.RowPointers();
  const std::int32_t* scols = m_reducedUpper.Columns();
  std::fill(sv, sv + m_reducedUpper.NonZeros(), 0.0);
  for (size_t i = 0; i < plan.cameraBlockSource.size(); ++i)
    sv[plan.cameraBlockTarget[i]] = nv[plan.cameraBlockSource[i]];
  for (int a = 0; a < nc; ++a)
    sv[plan.reducedDiagonal[a]] += m_damping;
  CdnDVector gc(nc);
  const int blocks = static_cast<int>(plan.rowBlockStart.size()) - 1;
  {
    // Dense rows of one block per thread; every entry written lies in the
    // reduced pattern and is cleared again when the row is gathered.
    struct Scratch {
      std::vector<double> scratch, rhs;
    };
    const int threads = LoopThreads();
    std::vector<Scratch> scratches(threads);
    ParallelFor(
        0, blocks, 1,
        [&](int order, int slot) {
          std::vector<double>& scratch = scratches[slot].scratch;
          std::vector<double>& rhs = scratches[slot].rhs;
          const int blk = blocks - 1 - order;  // the extras, the largest, first
          const int a0 = plan.rowBlockStart[blk], rows = plan.rowBlockStart[blk + 1] - a0;
          if (scratch.size() < static_cast<size_t>(rows) * nc) scratch.assign(static_cast<size_t>(rows) * nc, 0.0);
          rhs.assign(rows, 0.0);
          for (std::int64_t e = plan.blockEntryStart[blk]; e < plan.blockEntryStart[blk + 1]; ++e) {
            const int j = plan.blockPoint[e];
            const int s = plan.blockSize[j];
            const std::int64_t k = plan.columnStart[j + 1] - plan.columnStart[j];
            const CouplingRows coupling(plan, j, k);
            const double* yj = y + plan.couplingStart[j];
            const double* bj = b.data() + plan.blockOffset[j];
            const std::int32_t* columns = plan.pointColumns.data() + plan.columnStart[j];
            for (std::int64_t u = plan.blockFirst[e]; u < plan.blockLast[e]; ++u) {
              const int r = columns[u] - a0;
              double w[8];
              double sum = 0.0;
              for (int t = 0; t < s; ++t) {
                const std::int64_t q = coupling.position(t, u);
                w[t] = q >= 0 ? nv[q] : 0.0;
                sum += w[t] * bj[t];
              }
              rhs[r] += sum;
              double* row = scratch.data() + static_cast<size_t>(r) * nc;
              sbaAddCouplingRow(row, w, yj, columns, u, k, s);
            }
          }
          for (int r = 0; r < rows; ++r) {
            const int a = a0 + r;
            gc[a] = g[cameraStart + a] - rhs[r];
            double* row = scratch.data() + static_cast<size_t>(r) * nc;
            for (int q = srp[a] - 1; q < srp[a + 1] - 1; ++q) {
              sv[q] -= row[scols[q] - 1];
              row[scols[q] - 1] = 0.0;
            }
          }
        },
        threads);
  }
  m_timing.schur = secondsSince(start);

  CdnDVector deltaC(nc, 0.0);
  if (solveReduced(gc, deltaC, cameraStart) != 0) return 1;
  const auto back = std::chrono::steady_clock::now();
  double* solution = m_solution.Data();
  const double* dc = deltaC.Data();
  ParallelFor(0, points, 256, [&](int j) {
    const int s = plan.blockSize[j];
    const std::int64_t k = plan.columnStart[j + 1] - plan.columnStart[j];
    const CouplingRows coupling(plan, j, k);
    const std::int32_t* columns = plan.pointColumns.data() + plan.columnStart[j];
    const double* vi = inverse + plan.inverseOffset[j];
    if (s > 8) {
      std::fill(solution + structureStart + plan.blockOffset[j], solution + structureStart + plan.blockOffset[j] + s,
                0.0);
      return;
    }
    double r[8];
    for (int t = 0; t < s; ++t) {
      double sum = gs[plan.blockOffset[j] + t];
      for (std::int64_t u = 0; u < k; ++u) {
        const std::int64_t q = coupling.position(t, u);
        if (q >= 0) sum -= nv[q] * dc[columns[u]];
      }
      r[t] = sum;
    }
    for (int t = 0; t < s; ++t) {
      double sum = 0.0;
      for (int v = 0; v < s; ++v)
        sum += vi[t * s + v] * r[v];
      solution[structureStart + plan.blockOffset[j] + t] = sum;
    }
  });
  m_timing.backSubstitution = secondsSince(back);
  return 0;
}

int CdnSparseSolver_SBA::camerasOnlySolve() {
  const int nc = m_cameraCount + m_extraCount;
  CdnDVector gc(nc);
  std::copy(m_rhs->Data(), m_rhs->Data() + nc, gc.Data());
  buildCameraBlock();
  m_patternBuilt = true;
  m_reducedUpper = m_cameraBlock->UpperTriangle();
  CdnDVector deltaC(nc, 0.0);
  return solveReduced(gc, deltaC, 0) != 0 ? 1 : 0;
}

int CdnSparseSolver_SBA::structureOnlySolve() {
  const int ns = m_structureCount;
  CdnDVector gs(ns);
  std::copy(m_rhs->Data(), m_rhs->Data() + ns, gs.Data());
  if (!m_patternBuilt || !m_structureInverse) buildStructurePattern();
  invertStructureBlocks();
  m_patternBuilt = true;
  const CdnDVector delta = CdnCsrMatrix::MultiplyVector(*m_structureInverse, gs);
  std::copy(delta.Data(), delta.Data() + ns, m_solution.Data());
  return 0;
}

// The elimination's layout from J's pattern (once per run): the rows and
// camera columns of every point and the rows on no point; then the row
// blocks and the reduced pattern as for N.
void CdnSparseSolver_SBA::buildJacobianPlan() {
  const CdnCsrMatrix& jac = *m_jacobian;
  const bool camerasFirst = m_structure.camerasFirst != 0;
  const int nc = m_cameraCount + m_extraCount, ns = m_structureCount;
  const int cameraStart = camerasFirst ? 0 : ns, structureStart = camerasFirst ? nc : 0;
  const int m = jac.Rows();
  const std::int32_t* rp = jac.RowPointers();
  const std::int32_t* cols = jac.Columns();
  auto plan = std::make_unique<SchurPlan>();
  // A segmented J keeps the split where the plan puts it: its own serves.
  const int splitColumn = (camerasFirst ? nc : ns) + 1;  // one-based
  const bool ownSplit = jac.Segmented() && jac.SplitColumn() == splitColumn;
  plan->fromJacobian = true;
  initPointBlocks(*plan);
  const int points = static_cast<int>(plan->blockSize.size());
  std::vector<std::int32_t> pointOf(ns);
  for (int j = 0; j < points; ++j)
    for (int r = plan->blockOffset[j]; r < plan->blockOffset[j + 1]; ++r)
      pointOf[r] = j;
  std::vector<std::int32_t> rowPoint(m, -1);
  plan->pointRowStart.assign(points + 1, 0);
  if (!ownSplit) plan->rowSplit.resize(m);
  ParallelFor(0, m, 4096, [&](int i) {
    if (!ownSplit) {
      int at = rp[i] - 1;
      while (at < rp[i + 1] - 1 && jac.ColumnAt(i, at) < splitColumn)
        ++at;
      plan->rowSplit[i] = at;
    }
    for (int q = rp[i] - 1; q < rp[i + 1] - 1; ++q) {
      const int t = jac.ColumnAt(i, q) - 1 - structureStart;
      if (t >= 0 && t < ns) {
        rowPoint[i] = pointOf[t];
        break;
      }
    }
  });
  for (int i = 0; i < m; ++i)
    if (rowPoint[i] >= 0) ++plan->pointRowStart[rowPoint[i] + 1];
  for (int j = 0; j < points; ++j)
    plan->pointRowStart[j + 1] += plan->pointRowStart[j];
  plan->pointRows.resize(plan->pointRowStart[points]);
  {
    std::vector<std::int64_t> fill(plan->pointRowStart.begin(), plan->pointRowStart.end() - 1);
    for (int i = 0; i < m; ++i)
      if (rowPoint[i] >= 0) plan->pointRows[fill[rowPoint[i]]++] = i;
  }
  // Per point: the sorted union of its rows' camera columns, on several
  // threads: counted in a first pass, written in place in a second.
  plan->columnStart.assign(points + 1, 0);
  plan->couplingStart.assign(points + 1, 0);
  auto pointColumnsOf = [&](int j, std::vector<std::int32_t>& columns) {
    columns.clear();
    for (std::int64_t e = plan->pointRowStart[j]; e < plan->pointRowStart[j + 1]; ++e) {
      const int i = plan->pointRows[e];
      // A row on the columns of the one before (an observation's second)
      // adds none.
      if (e > plan->pointRowStart[j] && jac.SameRowColumns(plan->pointRows[e - 1], i)) continue;
      for (int q = rp[i] - 1; q < rp[i + 1] - 1; ++q) {
        const int a = jac.ColumnAt(i, q) - 1 - cameraStart;
        if (a >= 0 && a < nc) columns.push_back(a);
      }
    }
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
  };
  std::vector<std::vector<std::int32_t>> columnsOf(LoopThreads());
  ParallelFor(
      0, points, 1024,
      [&](int j, int slot) {
        pointColumnsOf(j, columnsOf[slot]);
        plan->columnStart[j + 1] = static_cast<std::int64_t>(columnsOf[slot].size());
      },
      static_cast<int>(columnsOf.size()));
  for (int j = 0; j < points; ++j) {
    const std::int64_t count = plan->columnStart[j + 1];
    plan->columnStart[j + 1] = plan->columnStart[j] + count;
    plan->couplingStart[j + 1] = plan->couplingStart[j] + count * plan->blockSize[j];
  }
  plan->pointColumns.resize(plan->columnStart[points]);
  ParallelFor(
      0, points, 1024,
      [&](int j, int slot) {
        std::vector<std::int32_t>& columns = columnsOf[slot];
        pointColumnsOf(j, columns);
        std::copy(columns.begin(), columns.end(), plan->pointColumns.begin() + plan->columnStart[j]);
      },
      static_cast<int>(columnsOf.size()));
  // The rows on no point, by camera column.
  std::vector<std::int64_t> freeColumnStart(nc + 1, 0);
  auto forEachFreeEntry = [&](auto&& visit) {
    for (int i = 0; i < m; ++i) {
      if (rowPoint[i] >= 0) continue;
      for (int q = rp[i] - 1; q < rp[i + 1] - 1; ++q) {
        const int a = jac.ColumnAt(i, q) - 1 - cameraStart;
        if (a >= 0 && a < nc) visit(i, a);
      }
    }
  };
  forEachFreeEntry([&](int, int a) { ++freeColumnStart[a + 1]; });
  for (int a = 0; a < nc; ++a)
    freeColumnStart[a + 1] += freeColumnStart[a];
  std::vector<std::int32_t> freeColumnRow(freeColumnStart[nc]);
  {
    std::vector<std::int64_t> fill(freeColumnStart.begin(), freeColumnStart.end() - 1);
    forEachFreeEntry([&](int i, int a) { freeColumnRow[fill[a]++] = i; });
  }
  // The planning's scratch goes before the layouts below are made.
  std::vector<std::int32_t>().swap(rowPoint);
  std::vector<std::int32_t>().swap(pointOf);
  std::vector<std::vector<std::int32_t>>().swap(columnsOf);
  buildReducedLayout(*plan, [&](int a, auto&& add) {
    for (std::int64_t e = freeColumnStart[a]; e < freeColumnStart[a + 1]; ++e) {
      const int i = freeColumnRow[e];
      for (int q = rp[i] - 1; q < rp[i + 1] - 1; ++q) {
        const int c = jac.ColumnAt(i, q) - 1 - cameraStart;
        if (c >= a && c < nc) add(c);
      }
    }
  });
  const int blocks = static_cast<int>(plan->rowBlockStart.size()) - 1;
  plan->freeRowStart.assign(blocks + 1, 0);
  std::vector<std::int32_t> blockRows;
  for (int blk = 0; blk < blocks; ++blk) {
    blockRows.assign(freeColumnRow.begin() + freeColumnStart[plan->rowBlockStart[blk]],
                     freeColumnRow.begin() + freeColumnStart[plan->rowBlockStart[blk + 1]]);
    std::sort(blockRows.begin(), blockRows.end());
    blockRows.erase(std::unique(blockRows.begin(), blockRows.end()), blockRows.end());
    plan->freeRows.insert(plan->freeRows.end(), blockRows.begin(), blockRows.end());
    plan->freeRowStart[blk + 1] = static_cast<std::int64_t>(plan->freeRows.size());
  }
  std::vector<std::int32_t>().swap(freeColumnRow);
  plan->blockRowBegin.assign(plan->blockPoint.size(), 0);
  plan->blockRowEnd.assign(plan->blockPoint.size(), 0);
  plan->blockFirstRow.assign(plan->blockPoint.size(), 0);
  const std::int32_t* rowSplit = ownSplit ? jac.Splits() : plan->rowSplit.data();
  const std::int32_t* cameraShifts = camerasFirst ? jac.HeadShifts() : jac.TailShifts();
  ParallelFor(0, blocks, 1, [&](int blk) {
    const int first = cameraStart + plan->rowBlockStart[blk] + 1, end = cameraStart + plan->rowBlockStart[blk + 1] + 1;
    for (std::int64_t e = plan->blockEntryStart[blk]; e < plan->blockEntryStart[blk + 1]; ++e) {
      const int j = plan->blockPoint[e];
      const std::int64_t rowStart = plan->pointRowStart[j];
      for (std::int64_t f = rowStart; f < plan->pointRowStart[j + 1]; ++f) {
        const int i = plan->pointRows[f];
        // The block's columns lie among the row's camera entries.
        const int clo = camerasFirst ? rp[i] - 1 : rowSplit[i], chi = camerasFirst ? rowSplit[i] : rp[i + 1] - 1;
        const int shift = cameraShifts && ownSplit ? cameraShifts[i] : 0;
        const std::int32_t* hit = std::lower_bound(cols + clo + shift, cols + chi + shift, first);
        if (hit == cols + chi + shift || *hit >= end) continue;
        if (plan->blockRowEnd[e] == 0) {
          plan->blockRowBegin[e] = static_cast<std::int32_t>(f - rowStart);
          plan->blockFirstRow[e] = i;
        }
        plan->blockRowEnd[e] = static_cast<std::int32_t>(f - rowStart + 1);
      }
    }
  });
  buildSchurChunks(*plan, m_reducedUpper);
  plan->pointRecords.resize(points);
  for (int j = 0; j < points; ++j) {
    SchurPlan::PointRecord& record = plan->pointRecords[j];
    record.columnStart = plan->columnStart[j];
    record.couplingStart = plan->couplingStart[j];
    record.rowStart = plan->pointRowStart[j];
    record.columnCount = static_cast<std::int32_t>(plan->columnStart[j + 1] - plan->columnStart[j]);
    record.blockOffset = plan->blockOffset[j];
    record.blockSize = plan->blockSize[j];
  }
  // The points' V^-1 W^T are formed where they are used, not kept.
  m_scaledCoupling.reset();
  m_cameraProducts.assign(m_reducedUpper.NonZeros(), 0.0);
  m_cameraProductsValid = false;
  // The points' V_j^-1 side by side: no pattern is kept for them.
  m_pointInverses.resize(static_cast<size_t>(plan->inverseOffset[points]));
  m_plan = std::move(plan);
}

// Consecutive row blocks grouped into chunks of about equal estimated work
// (a block above that stands alone), and the block entries reordered chunk
// by chunk by (point, block): a chunk then reads each of its points' rows of
// J and V^-1 W^T once, in memory order, for all its blocks. Every entry of S
// still gathers its points in ascending order.
void CdnSparseSolver_SBA::buildSchurChunks(SchurPlan& plan, const CdnCsrMatrix& reduced) {
  const int blocks = static_cast<int>(plan.rowBlockStart.size()) - 1;
  const std::int64_t entries = plan.blockEntryStart[blocks];
  // The blocks and the entries below on several threads, each sum in the
  // order of a single pass.
  std::vector<double> blockWork(blocks, 0.0);
  ParallelFor(0, blocks, 1, [&](int blk) {
    for (std::int64_t e = plan.blockEntryStart[blk]; e < plan.blockEntryStart[blk + 1]; ++e) {
      const int j = plan.blockPoint[e];
      const double k = static_cast<double>(plan.columnStart[j + 1] - plan.columnStart[j]);
      blockWork[blk] += (plan.blockLast[e] - plan.blockFirst[e]) * (k - plan.blockFirst[e] + 4.0) +
                        4.0 * (plan.blockRowEnd[e] - plan.blockRowBegin[e]);
    }
  });
  double total = 0.0;
  for (int blk = 0; blk < blocks; ++blk)
    total += blockWork[blk];
  const int threads = LoopThreads();
  // The row blocks cover the reduced system's rows, one per camera column.
  // Rows that hold every column from their diagonal on need no map of
  // their columns; the others one from their diagonal to the last column.
  const int first = plan.rowBlockStart[0], end = plan.rowBlockStart[blocks];
  double mapEntries = 0.0;
  for (int a = first; a < end; ++a)
    if (!sbaFullTailRow(reduced, a)) mapEntries += static_cast<double>(end - a);
  const double mapBytes = mapEntries * sizeof(std::int32_t);
  const int chunksForMemory = static_cast<int>(std::min(1e6, std::ceil(mapBytes / kSchurChunkMapBytes)));
  const double target = total / std::max({1, chunksForMemory, threads > 1 ? kSchurChunksPerThread * threads : 1});
  std::vector<double> chunkWork;
  plan.chunkBlockStart.assign(1, 0);
  double work = 0.0;
  for (int blk = 0; blk < blocks; ++blk) {
    if (blk > plan.chunkBlockStart.back() && work + blockWork[blk] > target) {
      plan.chunkBlockStart.push_back(blk);
      chunkWork.push_back(work);
      work = 0.0;
    }
    work += blockWork[blk];
  }
  plan.chunkBlockStart.push_back(blocks);
  chunkWork.push_back(work);
  const int chunks = static_cast<int>(chunkWork.size());
  plan.chunkOrder.resize(chunks);
  for (int c = 0; c < chunks; ++c)
    plan.chunkOrder[c] = c;
  std::stable_sort(plan.chunkOrder.begin(), plan.chunkOrder.end(),
                   [&](int a, int b) { return chunkWork[a] > chunkWork[b]; });
  // Within a chunk: by point, then by block (each block's list is sorted).
  // (Every entry holds a camera entry of J, which has fewer than 2^31.)
  std::vector<std::int32_t> order(entries);
  plan.chunkEntryStart.assign(chunks + 1, 0);
  ParallelFor(0, chunks, 1, [&](int c) {
    const std::int64_t first = plan.blockEntryStart[plan.chunkBlockStart[c]];
    const std::int64_t last = plan.blockEntryStart[plan.chunkBlockStart[c + 1]];
    for (std::int64_t e = first; e < last; ++e)
      order[e] = static_cast<std::int32_t>(e);
    std::stable_sort(order.begin() + first, order.begin() + last,
                     [&](std::int32_t a, std::int32_t b) { return plan.blockPoint[a] < plan.blockPoint[b]; });
    plan.chunkEntryStart[c + 1] = last;
  });
  auto permute = [&](auto& values) {
    std::remove_reference_t<decltype(values)> sorted(values.size());
    ParallelFor(0, entries, 16384, [&](std::int64_t e) { sorted[e] = values[order[e]]; });
    values.swap(sorted);
  };
  permute(plan.blockPoint);
  permute(plan.blockFirst);
  permute(plan.blockLast);
  permute(plan.blockRowBegin);
  permute(plan.blockRowEnd);
  permute(plan.blockFirstRow);
  // The entries no longer lie block by block.
  plan.blockEntryStart.clear();
}

// S = sum_i J_ci^T J_ci + mu I - sum_j W_j V_j^-1 W_j^T, where point j's
// V_j = J_p^T J_p + mu I and W_j = J_c^T J_p are summed over its rows of J.
// As in schurSolve every sum is taken by one thread in a fixed order.
// Y_j = V_j^-1 W_j^T (3 k values for a point on k camera columns, nearly
// J's own size over all points) is not kept: each chunk of the reduced
// system forms it for each of its points, as does the back-substitution,
// from the same sums in the same order.
int CdnSparseSolver_SBA::jacobianSchurSolve() {
  const auto start = std::chrono::steady_clock::now();
  const bool camerasFirst = m_structure.camerasFirst != 0;
  const int nc = m_cameraCount + m_extraCount, ns = m_structureCount;
  const int cameraStart = camerasFirst ? 0 : ns, structureStart = camerasFirst ? nc : 0;
  const SchurPlan& plan = *m_plan;
  const int points = static_cast<int>(plan.blockSize.size());
  const std::int32_t* rp = m_jacobian->RowPointers();
  const std::int32_t* cols = m_jacobian->Columns();
  const double* jv = m_jacobian->Values();
  double* inverse = m_pointInverses.data();
  const double* g = m_rhs->Data();
  const double* gs = g + structureStart;
  // Positions of row i's camera entries and of its structure entries (all
  // on one point); a segmented J gives their columns as cols[q + shift],
  // one shift for each (0 for a plain one).
  const CdnCsrMatrix& jac = *m_jacobian;
  const std::int32_t* split = jac.Segmented() ? jac.Splits() : plan.rowSplit.data();
  const std::int32_t* cameraShifts = camerasFirst ? jac.HeadShifts() : jac.TailShifts();
  const std::int32_t* structureShifts = camerasFirst ? jac.TailShifts() : jac.HeadShifts();
  auto cameraShift = [&](int i) { return cameraShifts ? cameraShifts[i] : 0; };
  auto structureShift = [&](int i) { return structureShifts ? structureShifts[i] : 0; };
  auto cameraColumns = [&](int i) { return ShiftedColumns{cols, cameraShift(i)}; };
  auto cameraRange = [&](int i) {
    return camerasFirst ? std::pair<int, int>(rp[i] - 1, split[i]) : std::pair<int, int>(split[i], rp[i + 1] - 1);
  };
  auto structureRange = [&](int i) {
    return camerasFirst ? std::pair<int, int>(split[i], rp[i + 1] - 1) : std::pair<int, int>(rp[i] - 1, split[i]);
  };
  // Row i's entries on point j's coordinates.
  // (s entries from column `first`, zero-based.)
  auto pointEntriesAt = [&](int i, int s, int first, double* jp) {
    const auto [lo, hi] = structureRange(i);
    const ShiftedColumns sc{cols, structureShift(i)};
    // A row holding the whole block in order (the usual point) is copied.
    if (hi - lo == s && sc[lo] - 1 == first && sc[hi - 1] - 1 == first + s - 1) {
      // (A loop: a library copy call costs more than these few entries.)
      for (int t = 0; t < s; ++t)
        jp[t] = jv[lo + t];
      return;
    }
    std::fill(jp, jp + s, 0.0);
    for (int q = lo; q < hi; ++q)
      jp[sc[q] - 1 - first] = jv[q];
  };
  auto pointEntries = [&](int i, int j, double* jp) {
    pointEntriesAt(i, plan.blockSize[j], structureStart + plan.blockOffset[j], jp);
  };
  // Fetches point j's rows of J ahead of their use (a point's rows lie
  // apart in J, out of the processor's own prediction). Reads only.
  // (fetchRowPointers first, some points ahead: the row starts it reads.)
  auto fetchRowPointers = [&](int j) {
    for (std::int64_t f = plan.pointRowStart[j]; f < plan.pointRowStart[j + 1]; ++f) {
      __builtin_prefetch(rp + plan.pointRows[f]);
      __builtin_prefetch(split + plan.pointRows[f]);
    }
  };
  auto fetchPointRows = [&](int j) {
    for (std::int64_t f = plan.pointRowStart[j]; f < plan.pointRowStart[j + 1]; ++f) {
      const int i = plan.pointRows[f];
      const std::int32_t q = rp[i] - 1, end = rp[i + 1] - 1;
      for (std::int32_t at = q; at < end; at += 8)
        __builtin_prefetch(jv + at);
      __builtin_prefetch(jv + end - 1);
      if (cameraShifts) {
        // Segmented: each segment's short list.
        const auto [clo, chi] = cameraRange(i);
        const auto [slo, shi] = structureRange(i);
        if (clo < chi) __builtin_prefetch(cols + clo + cameraShift(i));
        if (slo < shi) __builtin_prefetch(cols + slo + structureShift(i));
        continue;
      }
      for (std::int32_t at = q; at < end; at += 16)
        __builtin_prefetch(cols + at);
      __builtin_prefetch(cols + end - 1);
    }
  };
  // The damped V_j and, with w, W_j (k x s, row u for the point's column u).
  // b_j = V_j^-1 g_j (s values into bj), formed where it is read.
  auto pointRhs = [&](int j, double* bj) {
    const int s = plan.blockSize[j];
    const double* vi = inverse + plan.inverseOffset[j];
    for (int r = 0; r < s; ++r) {
      double sum = 0.0;
      for (int t = 0; t < s; ++t)
        sum += vi[r * s + t] * gs[plan.blockOffset[j] + t];
      bj[r] = sum;
    }
  };
  // (`fixed`: the block size as a compile-time constant, 0 when given by
  // the plan; the same sums either way.)
  auto pointSumsOf = [&](auto fixed, int j, double* block, double* w) {
    constexpr int kFixed = decltype(fixed)::value;
    const int s = kFixed ? kFixed : plan.blockSize[j];
    const std::int32_t* columns = plan.pointColumns.data() + plan.columnStart[j];
    std::fill(block, block + s * s, 0.0);
    for (std::int64_t e = plan.pointRowStart[j]; e < plan.pointRowStart[j + 1]; ++e) {
      const int i = plan.pointRows[e];
      double jp[8];
      pointEntries(i, j, jp);
      for (int r = 0; r < s; ++r)
        for (int c = 0; c < s; ++c)
          block[r * s + c] += jp[r] * jp[c];
      if (!w) continue;
      std::int64_t u = 0;
      const auto [clo, chi] = cameraRange(i);
      const ShiftedColumns cc = cameraColumns(i);
      for (int q = clo; q < chi; ++q) {
        const int a = cc[q] - 1 - cameraStart;
        while (columns[u] < a)
          ++u;
        for (int t = 0; t < s; ++t)
          w[u * s + t] += jv[q] * jp[t];
      }
    }
    for (int r = 0; r < s; ++r)
      block[r * s + r] += m_damping;
  };
  auto pointSums = [&](int j, double* block, double* w) {
    if (plan.blockSize[j] == 3)
      pointSumsOf(std::integral_constant<int, 3>(), j, block, w);
    else
      pointSumsOf(std::integral_constant<int, 0>(), j, block, w);
  };
  // Rows u >= from of W_j (the point's columns from its from-th on), summed
  // over its rows of J as pointSumsOf sums them all (s fixed as there),
  // held by coordinate: W_j[u][t] in w[t * k + u]. `indexOf` (a camera
  // column each, any contents) gets the u of each of those columns.
  auto couplingFrom = [&](auto fixed, int j, std::int64_t from, double* w, std::int32_t* indexOf) {
    constexpr int kFixed = decltype(fixed)::value;
    const int s = kFixed ? kFixed : plan.blockSize[j];
    const std::int64_t k = plan.columnStart[j + 1] - plan.columnStart[j];
    const std::int32_t* columns = plan.pointColumns.data() + plan.columnStart[j];
    for (int t = 0; t < s; ++t)
      std::fill(w + t * k + from, w + t * k + k, 0.0);
    if (from >= k) return;
    for (std::int64_t u = from; u < k; ++u)
      indexOf[columns[u]] = static_cast<std::int32_t>(u);
    const std::int32_t first = cameraStart + columns[from] + 1;  // one-based
    for (std::int64_t e = plan.pointRowStart[j]; e < plan.pointRowStart[j + 1]; ++e) {
      const int i = plan.pointRows[e];
      const auto [clo, chi] = cameraRange(i);
      const ShiftedColumns cc = cameraColumns(i);
      int q = clo;
      if (q < chi && cc[q] < first) q = cc.LowerBound(clo, chi, first);
      if (q == chi) continue;
      double jp[8];
      pointEntriesAt(i, s, structureStart + plan.blockOffset[j], jp);
      std::int64_t u = from;
      if constexpr (kFixed == 3) {
        // The observation's other row (the next one, with the same columns)
        // is taken along: each w entry gets this row's term and then that
        // row's, as one row after the other would add them.
        int next = 0;
        double jp2[3];
        if (e + 1 < plan.pointRowStart[j + 1] && plan.pointRows[e + 1] == i + 1) {
          const int length = rp[i + 1] - rp[i];
          if (rp[i + 2] - rp[i + 1] == length && split[i + 1] - split[i] == length && jac.SameRowColumns(i, i + 1)) {
            next = length;
            pointEntriesAt(i + 1, 3, structureStart + plan.blockOffset[j], jp2);
          }
        }
        // Runs of consecutive columns, in the row and among the point's
        // columns alike, are one contiguous update each.
        double* w0 = w;
        double* w1 = w + k;
        double* w2 = w + 2 * k;
        while (q < chi) {
          const int a = cc[q] - 1 - cameraStart;
          u = indexOf[a];
          // (The point's columns, sorted, hold all the row's: a run of the
          // row's columns lies side by side among them.)
          int length = 1;
          while (q + length < chi && cc[q + length] == cc[q] + length)
            ++length;
          const double* v = jv + q;
          if (next > 0) {
            const double* v2 = v + next;
#pragma omp simd
            for (int x = 0; x < length; ++x) {
              w0[u + x] = (w0[u + x] + v[x] * jp[0]) + v2[x] * jp2[0];
              w1[u + x] = (w1[u + x] + v[x] * jp[1]) + v2[x] * jp2[1];
              w2[u + x] = (w2[u + x] + v[x] * jp[2]) + v2[x] * jp2[2];
            }
          } else {
#pragma omp simd
            for (int x = 0; x < length; ++x) {
              w0[u + x] += v[x] * jp[0];
              w1[u + x] += v[x] * jp[1];
              w2[u + x] += v[x] * jp[2];
            }
          }
          q += length;
          u += length - 1;
        }
        if (next > 0) ++e;
        continue;
      }
      for (; q < chi; ++q) {
        u = indexOf[cc[q] - 1 - cameraStart];
        const double value = jv[q];
        if constexpr (kFixed == 3) {
          w[u] += value * jp[0];
          w[k + u] += value * jp[1];
          w[2 * k + u] += value * jp[2];
        } else {
          for (int t = 0; t < s; ++t)
            w[t * k + u] += value * jp[t];
        }
      }
    }
  };
  // Columns u >= from of Y_j (row stride k) into the caller's scratch;
  // with `summed`, w already holds W_j's columns u >= from.
  auto scaledCouplingOf = [&](auto fixed, int j, std::int64_t from, double* w, double* y, bool summed,
                              std::int32_t* indexOf) {
    constexpr int kFixed = decltype(fixed)::value;
    const int s = kFixed ? kFixed : plan.blockSize[j];
    const std::int64_t k = plan.columnStart[j + 1] - plan.columnStart[j];
    if (!summed) couplingFrom(fixed, j, from, w, indexOf);
    const double* vi = inverse + plan.inverseOffset[j];
    if constexpr (kFixed == 3) {
      // The general loop's sums, in its order, column by column.
      const double *w0 = w, *w1 = w + k, *w2 = w + 2 * k;
      for (int r = 0; r < 3; ++r) {
        const double a = vi[3 * r], b = vi[3 * r + 1], c = vi[3 * r + 2];
        double* yr = y + r * k;
#pragma omp simd
        for (std::int64_t u = from; u < k; ++u)
          yr[u] = 0.0 + a * w0[u] + b * w1[u] + c * w2[u];
      }
      return;
    }
    for (int r = 0; r < s; ++r)
      for (std::int64_t u = from; u < k; ++u) {
        double sum = 0.0;
        for (int t = 0; t < s; ++t)
          sum += vi[r * s + t] * w[t * k + u];
        y[r * k + u] = sum;
      }
  };
  // The same for any point; answers Y_j. `kept`: W_j's columns u >= from
  // as summed before, by coordinate (row stride k - from), or null.
  // (`index`: the caller's scratch for couplingFrom.)
  auto scaledCoupling = [&](int j, std::int64_t from, std::vector<double>& w, std::vector<double>& yj,
                            std::vector<std::int32_t>& index, const double* kept = nullptr) {
    const int s = plan.blockSize[j];
    const std::int64_t k = plan.columnStart[j + 1] - plan.columnStart[j];
    const size_t size = static_cast<size_t>(k) * s;
    if (w.size() < size) w.resize(size);
    if (yj.size() < size) yj.resize(size);
    if (index.size() < static_cast<size_t>(nc)) index.resize(nc);
    if (kept)
      for (int t = 0; t < s; ++t)
        std::copy(kept + t * (k - from), kept + (t + 1) * (k - from), w.data() + t * k + from);
    if (s == 3)
      scaledCouplingOf(std::integral_constant<int, 3>(), j, from, w.data(), yj.data(), kept != nullptr, index.data());
    else
      scaledCouplingOf(std::integral_constant<int, 0>(), j, from, w.data(), yj.data(), kept != nullptr, index.data());
    return static_cast<const double*>(yj.data());
  };
  // V_j^-1.
  std::vector<unsigned char> failed(points, 0);
  ParallelFor(0, points, 256, [&](int j) {
    const int s = plan.blockSize[j];
    double block[64];
    if (j + 1 < points) fetchPointRows(j + 1);
    if (j + 2 < points) fetchRowPointers(j + 2);
    pointSums(j, block, nullptr);
    if (!InvertSymmetricBlock(block, s)) failed[j] = 1;
    std::copy(block, block + s * s, inverse + plan.inverseOffset[j]);
  });
  if (m_structure.verbose)
    for (int j = 0; j < points; ++j)
      if (failed[j]) {
        double kept[64];
        pointSums(j, kept, nullptr);
        sbaReportSingularBlock(kept, plan.blockSize[j]);
      }
  // The reduced system and right-hand side, chunk by chunk of row blocks: S
  // is the camera-camera products (kept while J keeps its values), then the
  // sum of the points' couplings, then the damping.
  double* sv = m_reducedUpper.Values();
  const std::int32_t* srp = m_reducedUpper.RowPointers();
  const std::int32_t* scols = m_reducedUpper.Columns();
  double* products = m_cameraProducts.data();
  const bool newProducts = !m_cameraProductsValid;
  CdnDVector gc(nc);
  const int chunks = static_cast<int>(plan.chunkOrder.size());
  {
    // The couplings and the camera-camera products are summed in S's own
    // values and in the products' (same pattern), each entry from zero over
    // the chunk's points in order; w holds -W_j's rows of the chunk.
    struct Scratch {
      std::vector<double> rhs, w;
      // The chunk's column maps: for each row lacking some column past its
      // diagonal, the position in S of each of its columns.
      std::vector<std::int32_t> positions;
      // Per row of the chunk: where its sums and its products go.
      std::vector<SbaRowTarget> sumRows, productRowsOf;
      std::vector<SbaRowTarget> targets;
      std::vector<const double*> wRows;
      // Y_j of the point in hand (a chunk's entries come point by point).
      std::vector<double> pointW, pointY;
      std::vector<std::int32_t> columnIndex;
    };
    const int threads = LoopThreads();
    std::vector<Scratch> scratches(threads);
    // Rows holding every column from their diagonal on: column c at the
    // row's start plus c - a.
    std::vector<std::int32_t> identity(nc);
    for (int c = 0; c < nc; ++c)
      identity[c] = c;
    // At one thread the chunks run one after another, the one of the last
    // row blocks (the shared intrinsics' rows) last. W_j's columns in that
    // chunk of a point an earlier chunk read are kept from there in the
    // caller's idle memory (as many points as it holds, ascending), so that
    // the point's rows of J are not read again for them; the same sums.
    std::vector<int> runOrder(plan.chunkOrder.begin(), plan.chunkOrder.end());
    int lastChunk = -1;
    std::vector<std::int32_t> keptFrom;  // per point; -1: nothing kept
    std::vector<std::int64_t> keptAt;
    double* keptW = m_idleMemory;
    std::vector<unsigned char> kept;
    if (threads == 1 && chunks > 1 && keptW) {
      lastChunk = chunks - 1;
      std::stable_partition(runOrder.begin(), runOrder.end(), [&](int c) { return c != lastChunk; });
      std::vector<unsigned char> earlier(points, 0);
      for (std::int64_t e = 0; e < plan.chunkEntryStart[lastChunk]; ++e)
        earlier[plan.blockPoint[e]] = 1;
      keptFrom.assign(points, -1);
      for (std::int64_t e = plan.chunkEntryStart[lastChunk]; e < plan.chunkEntryStart[lastChunk + 1]; ++e) {
        const int j = plan.blockPoint[e];
        if (earlier[j] && (keptFrom[j] < 0 || plan.blockFirst[e] < keptFrom[j])) keptFrom[j] = plan.blockFirst[e];
      }
      keptAt.assign(points + 1, 0);
      for (int j = 0; j < points; ++j) {
        const std::int64_t size =
            keptFrom[j] < 0 ? 0 : (plan.columnStart[j + 1] - plan.columnStart[j] - keptFrom[j]) * plan.blockSize[j];
        if (keptAt[j] + size > m_idleSize) keptFrom[j] = -1;
        keptAt[j + 1] = keptAt[j] + (keptFrom[j] < 0 ? 0 : size);
      }
      kept.assign(points, 0);
    }
    ParallelFor(
        0, chunks, 1,
        [&](int order, int slot) {
          Scratch& mine = scratches[slot];
          std::vector<double>&rhs = mine.rhs, &w = mine.w;
          std::vector<SbaRowTarget>& targets = mine.targets;
          std::vector<const double*>& wRows = mine.wRows;
          std::vector<double>&pointW = mine.pointW, &pointY = mine.pointY;
          const int chunk = runOrder[order];
          int yPoint = -1;
          const int firstBlock = plan.chunkBlockStart[chunk], endBlock = plan.chunkBlockStart[chunk + 1];
          const int a0 = plan.rowBlockStart[firstBlock], rows = plan.rowBlockStart[endBlock] - a0;
          // Row a's map takes nc - a entries, read from its diagonal on; the
          // first starts past nc entries, so that it is reached from within the
          // store (only a row's own columns are read from its map).
          size_t mapSize = static_cast<size_t>(nc);
          for (int a = a0; a < a0 + rows; ++a)
            if (!sbaFullTailRow(m_reducedUpper, a)) mapSize += static_cast<size_t>(nc - a);
          if (mine.positions.size() < mapSize) mine.positions.resize(mapSize);
          mine.sumRows.resize(rows);
          mine.productRowsOf.resize(rows);
          for (int r = 0, mapAt = nc; r < rows; ++r) {
            const int a = a0 + r;
            // Summed in place from zero.
            const std::int32_t at = srp[a] - 1, rowEnd = srp[a + 1] - 1;  // at >= a: each row holds its diagonal
            std::fill(sv + at, sv + rowEnd, 0.0);
            if (newProducts) std::fill(products + at, products + rowEnd, 0.0);
            if (sbaFullTailRow(m_reducedUpper, a)) {
              mine.sumRows[r] = {sv + (at - a), identity.data()};
              mine.productRowsOf[r] = {products + (at - a), identity.data()};
            } else {
              std::int32_t* map = mine.positions.data() + (mapAt - a);
              mapAt += nc - a;
              for (std::int32_t q = at; q < rowEnd; ++q)
                map[scols[q] - 1] = q;
              mine.sumRows[r] = {sv, map};
              mine.productRowsOf[r] = {products, map};
            }
          }
          rhs.assign(rows, 0.0);
          w.assign(static_cast<size_t>(rows) * 8, 0.0);
          // Row i's camera entries [lo, hi) on the camera columns [firstColumn,
          // endColumn) (zero-based) and the end of its camera entries;
          // blockRange: those in row block blk.
          auto rangeOf = [&](int i, int firstColumn, int endColumn) {
            const auto [clo, chi] = cameraRange(i);
            const ShiftedColumns cc = cameraColumns(i);
            const std::int32_t first = cameraStart + firstColumn + 1;  // one-based
            const std::int32_t end = cameraStart + endColumn + 1;
            if (clo == chi || cc[clo] >= end || cc[chi - 1] < first) return std::array<int, 3>{clo, clo, chi};
            int lo = clo;
            if (cc[lo] < first) lo = cc.LowerBound(clo, chi, first);
            int hi = lo;
            while (hi < chi && cc[hi] < end)
              ++hi;
            return std::array<int, 3>{lo, hi, chi};
          };
          auto blockRange = [&](int i, int blk) {
            return rangeOf(i, plan.rowBlockStart[blk], plan.rowBlockStart[blk + 1]);
          };
          // J_c^T J_c of row i's entries [lo, hi) in the chunk's rows; with
          // `next` > 0 also those of the row whose entries lie `next` further
          // on with the same columns, each target entry getting row i's term
          // and then the other's, as two calls in row order would add them.
          // The entries come in runs of consecutive columns, each run one
          // contiguous update.
          // (cc: the row's camera columns.)
          auto addProducts = [&](int lo, int hi, int cameraEnd, int next, ShiftedColumns cc) {
            int runEnd[64];
            const bool runs = cameraEnd - lo <= 64;
            if (runs)
              for (int q = cameraEnd - 1; q >= lo; --q)
                runEnd[q - lo] = q + 1 < cameraEnd && cc[q + 1] == cc[q] + 1 ? runEnd[q + 1 - lo] : q + 1;
            for (int q = lo; q < hi; ++q) {
              const SbaRowTarget& row = mine.productRowsOf[cc[q] - 1 - cameraStart - a0];
              const double value = jv[q];
              if (!runs) {
                for (int q2 = q; q2 < cameraEnd; ++q2)
                  *row.At(cc[q2] - 1 - cameraStart) += value * jv[q2];
                if (next > 0)
                  for (int q2 = q; q2 < cameraEnd; ++q2)
                    *row.At(cc[q2] - 1 - cameraStart) += jv[q + next] * jv[q2 + next];
                continue;
              }
              const double second = next > 0 ? jv[q + next] : 0.0;
              for (int q2 = q, end = 0; q2 < cameraEnd; q2 = end) {
                end = runEnd[q2 - lo];
                double* target = row.At(cc[q2] - 1 - cameraStart);
                const double* a = jv + q2;
                const int length = end - q2;
                if (next > 0) {
                  const double* b = a + next;
#pragma omp simd
                  for (int x = 0; x < length; ++x)
                    target[x] = (target[x] + value * a[x]) + second * b[x];
                } else {
#pragma omp simd
                  for (int x = 0; x < length; ++x)
                    target[x] += value * a[x];
                }
              }
            }
          };
          // Row i2's entries lie `next` after row i's with the same columns
          // (the two residual rows of one observation).
          auto pairedRows = [&](int i, int i2) {
            if (i2 != i + 1) return 0;
            const int length = rp[i + 1] - rp[i];
            if (rp[i2 + 1] - rp[i2] != length || split[i2] - split[i] != length) return 0;
            if (!jac.SameRowColumns(i, i2)) return 0;
            return length;
          };
          const std::int64_t entryEnd = plan.chunkEntryStart[chunk + 1];
          std::int64_t nextPointEntry = 0;
          double bj[8];  // V_j^-1 g_j of the point in hand
          for (std::int64_t e = plan.chunkEntryStart[chunk]; e < entryEnd; ++e) {
            // Points lie apart in J and in the plan: their data is fetched some
            // entries ahead, in two stages (the second reads what the first
            // fetched). Reads only.
            if (e + 2 * kSchurFetchAhead < entryEnd) {
              const std::int64_t ahead = e + 2 * kSchurFetchAhead;
              const SchurPlan::PointRecord* p2 = &plan.pointRecords[plan.blockPoint[ahead]];
              const int i2 = plan.blockFirstRow[ahead];
              __builtin_prefetch(p2);
              __builtin_prefetch(reinterpret_cast<const char*>(p2) + sizeof(*p2) - 1);
              __builtin_prefetch(&rp[i2]);
              __builtin_prefetch(&split[i2]);
            }
            if (e + kSchurFetchAhead < entryEnd) {
              const std::int64_t ahead = e + kSchurFetchAhead;
              // (J's rows come with the point, below.)
              const SchurPlan::PointRecord& p1 = plan.pointRecords[plan.blockPoint[ahead]];
              __builtin_prefetch(plan.pointColumns.data() + p1.columnStart + plan.blockFirst[ahead]);
              __builtin_prefetch(plan.pointRows.data() + p1.rowStart + plan.blockRowBegin[ahead]);
              __builtin_prefetch(gs + p1.blockOffset);
            }
            const SchurPlan::PointRecord& point = plan.pointRecords[plan.blockPoint[e]];
            const int s = point.blockSize;
            const std::int64_t k = point.columnCount;
            // A point's entries in a chunk come by ascending block: the first
            // reaches back furthest among its columns.
            if (plan.blockPoint[e] != yPoint) {
              yPoint = plan.blockPoint[e];
              pointRhs(yPoint, bj);
              // The chunk's next two points (its entries come point by point).
              auto pointAfter = [&](std::int64_t from) {
                const int j = plan.blockPoint[from];
                while (from < entryEnd && plan.blockPoint[from] == j)
                  ++from;
                return from;
              };
              if (nextPointEntry <= e) nextPointEntry = pointAfter(e);
              if (nextPointEntry < entryEnd) {
                fetchPointRows(plan.blockPoint[nextPointEntry]);
                const std::int64_t second = pointAfter(nextPointEntry);
                if (second < entryEnd) fetchRowPointers(plan.blockPoint[second]);
              }
              const std::int64_t from = plan.blockFirst[e];
              const bool keeps = lastChunk >= 0 && keptFrom[yPoint] >= 0;
              const bool reads = keeps && chunk == lastChunk && kept[yPoint] && from == keptFrom[yPoint];
              scaledCoupling(yPoint, from, pointW, pointY, mine.columnIndex, reads ? keptW + keptAt[yPoint] : nullptr);
              if (keeps && chunk != lastChunk && !kept[yPoint] && from <= keptFrom[yPoint]) {
                const std::int64_t k0 = keptFrom[yPoint], width = point.columnCount - k0;
                double* to = keptW + keptAt[yPoint];
                for (int t = 0; t < point.blockSize; ++t)
                  std::copy(pointW.data() + t * point.columnCount + k0, pointW.data() + (t + 1) * point.columnCount,
                            to + t * width);
                kept[yPoint] = 1;
              }
              if (newProducts) {
                // The products of the point's rows in all the chunk's rows at
                // once: each entry still gets the point's rows' terms in row
                // order, after those of the points before.
                const std::int64_t rowEnd = plan.pointRowStart[yPoint + 1];
                for (std::int64_t f = point.rowStart; f < rowEnd; ++f) {
                  const int i = plan.pointRows[f];
                  const auto [lo, hi, cameraEnd] = rangeOf(i, a0, a0 + rows);
                  const int next = f + 1 < rowEnd ? pairedRows(i, plan.pointRows[f + 1]) : 0;
                  if (lo < hi) addProducts(lo, hi, cameraEnd, next, cameraColumns(i));
                  if (next > 0) ++f;
                }
              }
            }
            const double* yj = pointY.data();
            const std::int32_t* columns = plan.pointColumns.data() + point.columnStart;
            const std::int64_t uFirst = plan.blockFirst[e], uLast = plan.blockLast[e];
            // -W_j's rows in the block, from the W_j that Y_j came from: 0 - x
            // has the bits of subtracting x's terms one by one from 0.
            const double* wj = pointW.data();
            for (std::int64_t u = uFirst; u < uLast; ++u) {
              double* wr = w.data() + (columns[u] - a0) * 8;
              for (int t = 0; t < s; ++t)
                wr[t] = 0.0 - wj[t * k + u];
            }
            targets.resize(uLast - uFirst);
            wRows.resize(uLast - uFirst);
            for (std::int64_t u = uFirst; u < uLast; ++u) {
              const int r = columns[u] - a0;
              const double* wr = w.data() + r * 8;
              double sum = 0.0;
              for (int t = 0; t < s; ++t)
                sum += wr[t] * bj[t];
              rhs[r] += sum;
              targets[u - uFirst] = mine.sumRows[r];
              wRows[u - uFirst] = wr;
            }
            sbaAddCouplingRows(targets.data(), wRows.data(), yj, columns, uFirst, uLast, k, s);
          }
          if (newProducts) {
            for (int blk = firstBlock; blk < endBlock; ++blk)
              for (std::int64_t f = plan.freeRowStart[blk]; f < plan.freeRowStart[blk + 1]; ++f) {
                const auto [lo, hi, cameraEnd] = blockRange(plan.freeRows[f], blk);
                addProducts(lo, hi, cameraEnd, 0, cameraColumns(plan.freeRows[f]));
              }
          }
          for (int r = 0; r < rows; ++r) {
            const int a = a0 + r;
            gc[a] = g[cameraStart + a] + rhs[r];
            for (int q = srp[a] - 1; q < srp[a + 1] - 1; ++q)
              sv[q] = products[q] + sv[q];
            sv[plan.reducedDiagonal[a]] += m_damping;
          }
        },
        threads);
  }
  m_cameraProductsValid = true;
  m_timing.schur = secondsSince(start);

  CdnDVector deltaC(nc, 0.0);
  if (solveReduced(gc, deltaC, cameraStart) != 0) return 1;
  const auto back = std::chrono::steady_clock::now();
  double* solution = m_solution.Data();
  const double* dc = deltaC.Data();
  // delta_p = V^-1 (g_s - W^T delta_c) = b - Y delta_c.
  {
    struct Scratch {
      std::vector<double> pointW, pointY;
      std::vector<std::int32_t> columnIndex;
    };
    const int threads = LoopThreads();
    std::vector<Scratch> scratches(threads);
    ParallelFor(
        0, points, 256,
        [&](int j, int slot) {
          const int s = plan.blockSize[j];
          const std::int64_t k = plan.columnStart[j + 1] - plan.columnStart[j];
          const std::int32_t* columns = plan.pointColumns.data() + plan.columnStart[j];
          if (j + 1 < points) fetchPointRows(j + 1);
          if (j + 2 < points) fetchRowPointers(j + 2);
          Scratch& mine = scratches[slot];
          const double* yj = scaledCoupling(j, 0, mine.pointW, mine.pointY, mine.columnIndex);
          double bj[8];
          pointRhs(j, bj);
          for (int t = 0; t < s; ++t) {
            double sum = bj[t];
            for (std::int64_t u = 0; u < k; ++u)
              sum -= yj[t * k + u] * dc[columns[u]];
            solution[structureStart + plan.blockOffset[j] + t] = sum;
          }
        },
        threads);
  }
  m_timing.backSubstitution = secondsSince(back);
  return 0;
}

}  // namespace calibration
}  // namespace zp
