// Solver of the damped normal equations (N + mu I) delta = g of a bundle
// problem. N is given by its upper triangle (one-based CSR, diagonal first
// in every row, the same pattern at every call on one solver object).
#pragma once

#include "calibration/solver/CdnCsrMatrix.h"
#include "calibration/solver/CdnDVector.h"

#include <cstdint>
#include <memory>
#include <vector>

class SparseCholesky;

// Block structure of a bundle problem's parameter vector: the camera part
// (camera blocks, then extras shared by several cameras) and the structure
// part (one block per point, normally 3; fewer when coordinates are locked).
struct CdnSBAStructure {
  std::vector<std::int32_t> cameraBlockSizes;
  std::vector<std::int32_t> structureBlockSizes;
  std::int32_t extraCount = 0;
  // Non-zero: camera part first in the parameter vector.
  std::int32_t camerasFirst = 1;
  // Non-zero: report blocks that cannot be inverted on stdout.
  unsigned char verbose = 0;
};

class CdnSparseSolver {
public:
  virtual ~CdnSparseSolver() = default;
  // 0 on success (the solution then satisfies the damped system), 1 on
  // failure (the solution is then all zero).
  virtual int Solve() = 0;

  // The matrix and right-hand side stay owned by the caller and must live
  // until Solve returns.
  void SetNormalMatrix(CdnCsrMatrix *normal);
  void SetRightHandSide(CdnDVector *rhs);
  // Kept for the caller; not read by the solver.
  void SetScaling(const CdnDVector &scaling) { m_scaling = scaling; }
  void SetDamping(double mu) { m_damping = mu; }
  CdnDVector GetSolution() const { return m_solution; }

protected:
  CdnCsrMatrix *m_normal = nullptr;
  CdnDVector *m_rhs = nullptr;
  CdnDVector m_solution;
  double m_damping = 0.0;
  CdnDVector m_scaling;
};

// Schur-complement solver: the point blocks are inverted in closed form and
// eliminated, the reduced camera system is factorised by a sparse Cholesky
// solver, the points follow by back-substitution.
class CdnSparseSolver_SBA : public CdnSparseSolver {
public:
  explicit CdnSparseSolver_SBA(const CdnSBAStructure &structure);
  ~CdnSparseSolver_SBA() override;
  int Solve() override;

  // Inverse of a symmetric s x s block (row-major, in place). Singular or
  // nearly singular blocks (|det| < 1e-20) get their pseudo-inverse, never
  // themselves; answers false for those.
  static bool InvertSymmetricBlock(double *block, int s);

  // Time spent in the phases of the last Solve (seconds), for the benchmark.
  struct Timing {
    double schur = 0.0;
    double factorisation = 0.0;
    double backSubstitution = 0.0;
  };
  const Timing &LastTiming() const { return m_timing; }
  // The upper triangle of the last reduced camera system.
  const CdnCsrMatrix &LastReducedSystem() const { return m_reducedUpper; }

private:
  struct RowRanges {
    std::vector<std::int32_t> starts;
    std::vector<std::int32_t> ends;
  };
  int schurSolve();
  int camerasOnlySolve();
  int structureOnlySolve();
  void buildCouplingProducts();
  void buildStructurePattern();
  void invertStructureBlocks();
  void buildCameraBlock();
  int solveReduced(const CdnDVector &rhs, CdnDVector &out);

  CdnSBAStructure m_structure;
  std::unique_ptr<CdnCsrMatrix> m_cameraBlock;
  std::unique_ptr<CdnCsrMatrix> m_structureInverse;
  std::unique_ptr<CdnCsrMatrix> m_couplingProduct;
  std::unique_ptr<CdnCsrMatrix> m_coupling; // W: camera rows x structure columns
  std::int32_t m_cameraCount = 0;
  std::int32_t m_structureCount = 0;
  std::int32_t m_extraCount = 0;
  bool m_patternBuilt = false;
  std::unique_ptr<RowRanges> m_rowRanges;
  std::unique_ptr<SparseCholesky> m_cholesky;
  // W^T, V^-1 W^T and W V^-1 W^T keep their patterns for the run: later
  // solves recompute their values only. transposeSource[i] is the position
  // in W of entry i of W^T.
  CdnCsrMatrix m_couplingTransposed, m_couplingScaled;
  std::vector<std::int32_t> m_transposeSource;
  CdnCsrMatrix m_reducedUpper;
  Timing m_timing;
};
