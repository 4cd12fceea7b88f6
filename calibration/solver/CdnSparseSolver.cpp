#include "calibration/solver/CdnSparseSolver.h"

#include "calibration/solver/SparseCholesky.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Cyclic Jacobi eigen-decomposition of a symmetric s x s matrix (row-major,
// destroyed): eigenvalues into w, eigenvectors as the columns of v.
void jacobiEigen(double *a, int s, double *w, double *v) {
  for (int i = 0; i < s; ++i)
    for (int j = 0; j < s; ++j)
      v[i * s + j] = i == j ? 1.0 : 0.0;
  for (int sweep = 0; sweep < 50; ++sweep) {
    double off = 0.0;
    for (int p = 0; p < s; ++p)
      for (int q = p + 1; q < s; ++q)
        off += a[p * s + q] * a[p * s + q];
    if (off == 0.0)
      break;
    for (int p = 0; p < s; ++p)
      for (int q = p + 1; q < s; ++q) {
        const double apq = a[p * s + q];
        if (apq == 0.0)
          continue;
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
void pseudoInverse(double *block, int s) {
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
        if (std::fabs(w[k]) > threshold && largest > 0.0)
          sum += v[i * s + k] * v[j * s + k] / w[k];
      block[i * s + j] = sum;
    }
}

} // namespace

void CdnSparseSolver::SetNormalMatrix(CdnCsrMatrix *normal) {
  m_normal = normal;
  if (normal && m_scaling.Size() != normal->Rows())
    m_scaling = CdnDVector(normal->Rows(), 1.0);
}

void CdnSparseSolver::SetRightHandSide(CdnDVector *rhs) {
  m_rhs = rhs;
  if (rhs && m_solution.Size() != rhs->Size())
    m_solution = CdnDVector(rhs->Size(), 0.0);
}

CdnSparseSolver_SBA::CdnSparseSolver_SBA(const CdnSBAStructure &structure)
    : m_structure(structure), m_couplingProduct(std::make_unique<CdnCsrMatrix>()),
      m_cholesky(std::make_unique<SparseCholesky>()) {
  for (std::int32_t s : structure.cameraBlockSizes)
    m_cameraCount += s;
  for (std::int32_t s : structure.structureBlockSizes)
    m_structureCount += s;
  m_extraCount = structure.extraCount;
}

CdnSparseSolver_SBA::~CdnSparseSolver_SBA() = default;

bool CdnSparseSolver_SBA::InvertSymmetricBlock(double *b, int s) {
  if (s <= 0)
    return true;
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

int CdnSparseSolver_SBA::Solve() {
  m_timing = Timing();
  if (!m_normal || !m_rhs)
    return 1;
  // Shared intrinsics without camera blocks still form a camera part.
  const int cameraPart = m_cameraCount + m_extraCount;
  if (cameraPart != 0 && m_structureCount != 0)
    return schurSolve();
  if (cameraPart != 0)
    return camerasOnlySolve();
  if (m_structureCount != 0)
    return structureOnlySolve();
  return 0;
}

void CdnSparseSolver_SBA::buildStructurePattern() {
  int nonzeros = 0;
  for (std::int32_t s : m_structure.structureBlockSizes)
    nonzeros += s * s;
  m_structureInverse = std::make_unique<CdnCsrMatrix>();
  m_structureInverse->Allocate(m_structureCount, nonzeros);
  m_structureInverse->SetColumnCount(m_structureCount);
  std::int32_t *rp = m_structureInverse->RowPointers();
  std::int32_t *cols = m_structureInverse->Columns();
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
  const std::int32_t *rp = m_normal->RowPointers();
  const std::int32_t *cols = m_normal->Columns();
  const double *vals = m_normal->Values();
  double *inverse = m_structureInverse->Values();
  int offset = 0, pos = 0;
  double block[64];
  for (std::int32_t s : m_structure.structureBlockSizes) {
    const int p = offset + structureStart;
    if (s > 8) { // not a point block; leave it out of the step
      std::fill(inverse + pos, inverse + pos + s * s, 0.0);
      pos += s * s;
      offset += s;
      continue;
    }
    std::fill(block, block + s * s, 0.0);
    for (int r = 0; r < s; ++r)
      for (int q = rp[p + r] - 1; q < rp[p + r + 1] - 1; ++q) {
        const int c = cols[q] - 1 - p;
        if (c >= s)
          break;
        if (c < r)
          continue;
        block[r * s + c] = vals[q];
        block[c * s + r] = vals[q];
      }
    for (int r = 0; r < s; ++r)
      block[r * s + r] += m_damping;
    double kept[64];
    std::copy(block, block + s * s, kept);
    if (!InvertSymmetricBlock(block, s) && m_structure.verbose) {
      std::cout << "Failed to invert structure block" << std::endl;
      for (int r = 0; r < s; ++r) {
        for (int c = 0; c < s; ++c)
          std::cout << (c ? "\t" : "") << kept[r * s + c];
        std::cout << "\n" << std::flush;
      }
    }
    std::copy(block, block + s * s, inverse + pos);
    pos += s * s;
    offset += s;
  }
}

void CdnSparseSolver_SBA::buildCouplingProducts() {
  const bool camerasFirst = m_structure.camerasFirst != 0;
  const int nc = m_cameraCount + m_extraCount, ns = m_structureCount;
  const int firstRows = camerasFirst ? nc : ns; // rows of the stored block
  const int secondStart = firstRows;              // its first column
  const std::int32_t *rp = m_normal->RowPointers();
  const std::int32_t *cols = m_normal->Columns();
  const double *vals = m_normal->Values();
  if (!m_patternBuilt || !m_rowRanges) {
    m_rowRanges = std::make_unique<RowRanges>();
    m_rowRanges->starts.resize(firstRows);
    m_rowRanges->ends.resize(firstRows);
    int nonzeros = 0;
    for (int r = 0; r < firstRows; ++r) {
      int q = rp[r] - 1;
      const int end = rp[r + 1] - 1;
      while (q < end && cols[q] - 1 < secondStart)
        ++q;
      m_rowRanges->starts[r] = q;
      m_rowRanges->ends[r] = end;
      nonzeros += end - q;
    }
    CdnCsrMatrix block;
    block.Allocate(firstRows, nonzeros);
    block.SetColumnCount(camerasFirst ? ns : nc);
    int pos = 0;
    block.RowPointers()[0] = 1;
    for (int r = 0; r < firstRows; ++r) {
      for (int q = m_rowRanges->starts[r]; q < m_rowRanges->ends[r]; ++q) {
        block.Columns()[pos] = cols[q] - secondStart;
        block.Values()[pos] = vals[q];
        ++pos;
      }
      block.RowPointers()[r + 1] = pos + 1;
    }
    m_coupling = std::make_unique<CdnCsrMatrix>(camerasFirst ? block : block.Transpose());
  } else if (camerasFirst) {
    double *w = m_coupling->Values();
    int pos = 0;
    for (int r = 0; r < firstRows; ++r)
      for (int q = m_rowRanges->starts[r]; q < m_rowRanges->ends[r]; ++q)
        w[pos++] = vals[q];
  } else {
    // W is the transpose of the stored block: scatter in the order in which
    // Transpose laid it out.
    std::vector<int> next(m_coupling->RowPointers(), m_coupling->RowPointers() + nc);
    double *w = m_coupling->Values();
    for (int r = 0; r < firstRows; ++r)
      for (int q = m_rowRanges->starts[r]; q < m_rowRanges->ends[r]; ++q)
        w[next[cols[q] - 1 - ns]++ - 1] = vals[q];
  }
  if (!m_patternBuilt || !m_structureInverse)
    buildStructurePattern();
  invertStructureBlocks();
  if (m_transposeSource.empty() && m_coupling->NonZeros() > 0) {
    // Transposing the entry positions gives the scatter of every refresh.
    CdnCsrMatrix positions(m_coupling->Values(), m_coupling->Columns(), m_coupling->RowPointers(),
                           m_coupling->NonZeros(), m_coupling->Rows(), m_coupling->Cols(), true);
    for (int i = 0; i < positions.NonZeros(); ++i)
      positions.Values()[i] = i;
    m_couplingTransposed = positions.Transpose();
    m_transposeSource.resize(m_couplingTransposed.NonZeros());
    for (int i = 0; i < m_couplingTransposed.NonZeros(); ++i)
      m_transposeSource[i] = static_cast<std::int32_t>(m_couplingTransposed.Values()[i]);
    m_couplingScaled = CdnCsrMatrix::Multiply(*m_structureInverse, m_couplingTransposed);
    *m_couplingProduct = CdnCsrMatrix::Multiply(*m_coupling, m_couplingScaled);
  }
  const double *w = m_coupling->Values();
  double *wt = m_couplingTransposed.Values();
  for (size_t i = 0; i < m_transposeSource.size(); ++i)
    wt[i] = w[m_transposeSource[i]];
  CsrMultiplyNumeric(m_structureInverse->View(), m_couplingTransposed.View(), m_couplingScaled.RowPointers(),
                     m_couplingScaled.Columns(), m_couplingScaled.Values());
  CsrMultiplyNumeric(m_coupling->View(), m_couplingScaled.View(), m_couplingProduct->RowPointers(),
                     m_couplingProduct->Columns(), m_couplingProduct->Values());
}

void CdnSparseSolver_SBA::buildCameraBlock() {
  const int nc = m_cameraCount + m_extraCount;
  const int start = m_structure.camerasFirst || m_structureCount == 0 ? 0 : m_structureCount;
  const std::int32_t *rp = m_normal->RowPointers();
  const std::int32_t *cols = m_normal->Columns();
  const double *vals = m_normal->Values();
  std::vector<int> lower(nc, 0), upper(nc, 0);
  for (int r = 0; r < nc; ++r)
    for (int q = rp[start + r] - 1; q < rp[start + r + 1] - 1; ++q) {
      const int c = cols[q] - 1 - start;
      if (c < r || c >= nc)
        continue;
      ++upper[r];
      if (c != r)
        ++lower[c];
    }
  int nonzeros = 0;
  for (int r = 0; r < nc; ++r)
    nonzeros += lower[r] + upper[r];
  m_cameraBlock = std::make_unique<CdnCsrMatrix>();
  m_cameraBlock->Allocate(nc, nonzeros);
  m_cameraBlock->SetColumnCount(nc);
  std::int32_t *brp = m_cameraBlock->RowPointers();
  brp[0] = 1;
  for (int r = 0; r < nc; ++r)
    brp[r + 1] = brp[r] + lower[r] + upper[r];
  std::vector<int> lowerFill(nc), upperFill(nc);
  for (int r = 0; r < nc; ++r) {
    lowerFill[r] = brp[r] - 1;
    upperFill[r] = brp[r] - 1 + lower[r];
  }
  std::int32_t *bc = m_cameraBlock->Columns();
  double *bv = m_cameraBlock->Values();
  for (int r = 0; r < nc; ++r)
    for (int q = rp[start + r] - 1; q < rp[start + r + 1] - 1; ++q) {
      const int c = cols[q] - 1 - start;
      if (c < r || c >= nc)
        continue;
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

int CdnSparseSolver_SBA::solveReduced(const CdnDVector &rhs, CdnDVector &out) {
  const auto start = std::chrono::steady_clock::now();
  const int status = m_cholesky->Solve(m_reducedUpper, rhs.Data(), out.Data());
  m_timing.factorisation = secondsSince(start);
  return status;
}

int CdnSparseSolver_SBA::schurSolve() {
  const auto start = std::chrono::steady_clock::now();
  const bool camerasFirst = m_structure.camerasFirst != 0;
  const int nc = m_cameraCount + m_extraCount, ns = m_structureCount;
  const int cameraStart = camerasFirst ? 0 : ns, structureStart = camerasFirst ? nc : 0;
  CdnDVector gc(nc), gs(ns);
  std::copy(m_rhs->Data() + cameraStart, m_rhs->Data() + cameraStart + nc, gc.Data());
  std::copy(m_rhs->Data() + structureStart, m_rhs->Data() + structureStart + ns, gs.Data());
  buildCouplingProducts();
  buildCameraBlock();
  m_patternBuilt = true;
  const CdnDVector b = CdnCsrMatrix::MultiplyVector(*m_structureInverse, gs);
  gc -= CdnCsrMatrix::MultiplyVector(*m_coupling, b);
  CdnCsrMatrix::Subtract(*m_cameraBlock, *m_couplingProduct);
  m_reducedUpper = m_cameraBlock->UpperTriangle();
  m_timing.schur = secondsSince(start);

  CdnDVector deltaC(nc, 0.0);
  if (solveReduced(gc, deltaC) != 0) {
    m_solution.Fill(0.0);
    return 1;
  }
  const auto back = std::chrono::steady_clock::now();
  CdnDVector r = gs - CdnCsrMatrix::MultiplyTransposedVector(*m_coupling, deltaC);
  const CdnDVector deltaS = CdnCsrMatrix::MultiplyVector(*m_structureInverse, r);
  std::copy(deltaC.Data(), deltaC.Data() + nc, m_solution.Data() + cameraStart);
  std::copy(deltaS.Data(), deltaS.Data() + ns, m_solution.Data() + structureStart);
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
  if (solveReduced(gc, deltaC) != 0) {
    m_solution.Fill(0.0);
    return 1;
  }
  std::copy(deltaC.Data(), deltaC.Data() + nc, m_solution.Data());
  return 0;
}

int CdnSparseSolver_SBA::structureOnlySolve() {
  const int ns = m_structureCount;
  CdnDVector gs(ns);
  std::copy(m_rhs->Data(), m_rhs->Data() + ns, gs.Data());
  if (!m_patternBuilt || !m_structureInverse)
    buildStructurePattern();
  invertStructureBlocks();
  m_patternBuilt = true;
  const CdnDVector delta = CdnCsrMatrix::MultiplyVector(*m_structureInverse, gs);
  std::copy(delta.Data(), delta.Data() + ns, m_solution.Data());
  return 0;
}
