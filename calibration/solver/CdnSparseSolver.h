// Solver of the damped normal equations (N + mu I) delta = g of a bundle
// problem. N is given by its upper triangle (one-based CSR, diagonal first
// in every row, the same pattern at every call on one solver object), or
// the block solver takes the Jacobian J (N = J^T J) and never forms N.
#pragma once

#include "calibration/solver/CdnCsrMatrix.h"
#include "calibration/solver/CdnDVector.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zp {
inline namespace calibration {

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
  virtual void SetNormalMatrix(CdnCsrMatrix* normal);
  void SetRightHandSide(CdnDVector* rhs);
  // Kept for the caller; not read by the solver.
  void SetScaling(const CdnDVector& scaling) { m_scaling = scaling; }
  void SetDamping(double mu) { m_damping = mu; }
  CdnDVector GetSolution() const { return m_solution; }

protected:
  CdnCsrMatrix* m_normal = nullptr;
  CdnDVector* m_rhs = nullptr;
  CdnDVector m_solution;
  double m_damping = 0.0;
  CdnDVector m_scaling;
};

// Schur-complement solver: the point blocks are inverted in closed form and
// eliminated, the reduced camera system is factorised by a sparse Cholesky
// solver, the points follow by back-substitution. The elimination works on
// the blocks of N in place, or on J's rows point by point (no coupling
// matrices are formed), on OpenMP threads, each entry of the result summed
// by one thread in a fixed order: the solution does not depend on the
// thread count.
class CdnSparseSolver_SBA : public CdnSparseSolver {
public:
  explicit CdnSparseSolver_SBA(const CdnSBAStructure& structure);
  ~CdnSparseSolver_SBA() override;
  int Solve() override;
  // Clears a Jacobian set before: the next Solve reads N.
  void SetNormalMatrix(CdnCsrMatrix* normal) override;

  // Whether the reduced system can be formed from the Jacobian (one-based
  // CSR, sorted rows) in place of N: the problem has a camera and a
  // structure part, every point block has at most 8 parameters and no row
  // touches two points.
  // A segmented J (CdnCsrMatrix::SegmentColumns) must be split at
  // JacobianSplitColumn: the first column of the second part.
  static bool CanEliminateFromJacobian(const CdnCsrMatrix& jacobian, const CdnSBAStructure& structure);
  static int JacobianSplitColumn(const CdnSBAStructure& structure);
  // Solve then forms the reduced system from J's blocks, never from N: the
  // camera-camera entries are summed per point over its rows, the point
  // blocks J_p^T J_p are inverted per point. J stays owned by the caller,
  // keeps its pattern for the solver's life and must live until Solve
  // returns. Answers false (nothing set) where CanEliminateFromJacobian does.
  // `sameValues`: J holds the values of the previous Solve (a rejected step);
  // the camera-camera products are then taken from that solve.
  bool SetJacobian(const CdnCsrMatrix* jacobian, bool sameValues = false);
  // Memory of the caller's that is idle through the next Solves (size
  // doubles, any contents, overwritten; null: none) until set again. A
  // one-thread solve from J keeps sums of one pass there for a later one
  // instead of reading J's rows again; nothing is allocated for them.
  void SetIdleMemory(double* memory, std::int64_t size) {
    m_idleMemory = memory;
    m_idleSize = memory ? size : 0;
  }

  // Inverse of a symmetric s x s block (row-major, in place). Singular or
  // nearly singular blocks (|det| < 1e-20) get their pseudo-inverse, never
  // themselves; answers false for those.
  static bool InvertSymmetricBlock(double* block, int s);

  // Time spent in the phases of the last Solve (seconds), for the benchmark.
  struct Timing {
    double schur = 0.0;
    double factorisation = 0.0;
    double backSubstitution = 0.0;
  };
  const Timing& LastTiming() const { return m_timing; }
  // The upper triangle of the last reduced camera system.
  const CdnCsrMatrix& LastReducedSystem() const { return m_reducedUpper; }

private:
  // Block layout of the elimination, built from N's pattern at the first
  // Schur solve and kept for the run. Point j couples to the sorted camera
  // columns pointColumns[columnStart[j] .. columnStart[j + 1]) (local to
  // the camera part); couplingPos holds, row by row of its block, the
  // position in N of each coupling entry (-1: not stored). The reduced
  // system (m_reducedUpper) keeps its pattern for the run.
  struct SchurPlan {
    std::vector<std::int32_t> blockSize, blockOffset, inverseOffset;
    std::vector<std::int64_t> columnStart, couplingStart;
    std::vector<std::int32_t> pointColumns;
    std::vector<std::int32_t> couplingPos;  // N has fewer than 2^31 entries
    // Per structure row (a point's row t): the N position of its first
    // coupling entry when its k positions follow one another (N's row holds
    // exactly the point's camera columns), else -1. Reading W from there
    // walks N in order instead of gathering through couplingPos.
    std::vector<std::int32_t> couplingRun;
    // Rows of the reduced system in blocks (each camera's columns, then
    // each extra alone): for every block the points that see it, in
    // ascending order, with the range of the block's columns among theirs
    // (plans made from J regroup these entries by chunk, below, and drop
    // blockEntryStart).
    std::vector<std::int32_t> rowBlockStart;
    std::vector<std::int64_t> blockEntryStart;
    std::vector<std::int32_t> blockPoint, blockFirst, blockLast;
    std::vector<std::int64_t> cameraBlockSource;  // N position of each camera-block entry
    std::vector<std::int32_t> cameraBlockTarget;  // its position in the reduced system
    std::vector<std::int32_t> reducedDiagonal;
    // Plans made from J: the rows of every point (ascending), and for every
    // row block the rows on no point that have entries in it.
    bool fromJacobian = false;
    std::vector<std::int64_t> pointRowStart;
    std::vector<std::int32_t> pointRows;
    std::vector<std::int64_t> freeRowStart;
    std::vector<std::int32_t> freeRows;
    // Per entry of blockPoint: the span [begin, end) of the point's rows
    // (offsets from pointRowStart) that have entries in the row block.
    std::vector<std::int32_t> blockRowBegin, blockRowEnd;
    // Per entry of blockPoint: the first of those rows (its row of J), so
    // that the solve can fetch an entry's data ahead of its use.
    std::vector<std::int32_t> blockFirstRow;
    // Plans made from J: the row blocks in chunks of consecutive blocks of
    // about equal work (more chunks for more threads at planning time; each
    // entry of S is formed within one chunk, so the chunks change no sum),
    // each chunk's entries in (point, block) order so that a chunk reads
    // every point once, ascending; for each block its points stay in
    // ascending order. blockOf: the row block of each camera column.
    std::vector<std::int32_t> chunkBlockStart;
    std::vector<std::int64_t> chunkEntryStart;
    std::vector<std::int32_t> chunkOrder;  // the largest chunks first
    std::vector<std::int32_t> blockOf;
    // Per point, what the reduced-system loop reads of it, side by side.
    struct PointRecord {
      std::int64_t columnStart = 0, couplingStart = 0, rowStart = 0;
      std::int32_t columnCount = 0, blockOffset = 0, blockSize = 0;
    };
    std::vector<PointRecord> pointRecords;
    // Per row of J: the zero-based position where its camera entries end
    // and its structure entries begin (cameras first), or the reverse.
    std::vector<std::int32_t> rowSplit;
  };
  class CouplingRows;
  int schurSolve();
  int camerasOnlySolve();
  int structureOnlySolve();
  void buildSchurPlan();
  void buildJacobianPlan();
  static void buildSchurChunks(SchurPlan& plan, const CdnCsrMatrix& reduced);
  void initPointBlocks(SchurPlan& plan) const;
  // Row blocks, the points of each and the reduced pattern, from the
  // per-point columns; `cameraRowColumns(a, add)` adds the columns >= a
  // that camera row a holds apart from the points.
  template <class CameraRowColumns> void buildReducedLayout(SchurPlan& plan, CameraRowColumns&& cameraRowColumns);
  int jacobianSchurSolve();
  void buildStructurePattern();
  void invertStructureBlocks();
  void buildCameraBlock();
  // Factorises and solves the reduced system; the camera part of the
  // solution (from cameraStart) gets `out`, all of it zero on failure.
  int solveReduced(const CdnDVector& rhs, CdnDVector& out, int cameraStart);

  CdnSBAStructure m_structure;
  const CdnCsrMatrix* m_jacobian = nullptr;
  std::unique_ptr<CdnCsrMatrix> m_cameraBlock;
  std::unique_ptr<CdnCsrMatrix> m_structureInverse;
  // Plans made from J: every point's V_j^-1 (at the plan's inverseOffset).
  std::vector<double> m_pointInverses;
  std::int32_t m_cameraCount = 0;
  std::int32_t m_structureCount = 0;
  std::int32_t m_extraCount = 0;
  bool m_patternBuilt = false;
  std::unique_ptr<SchurPlan> m_plan;
  double* m_idleMemory = nullptr;
  std::int64_t m_idleSize = 0;
  std::unique_ptr<SparseCholesky> m_cholesky;
  // V^-1 W^T of every point, laid out like the plan's coupling positions
  // (left unset at planning: every solve writes all of it on its threads).
  // Plans made from N only; with J each solve forms it where it is used.
  std::unique_ptr<double[]> m_scaledCoupling;
  // sum_i J_ci^T J_ci over J's rows, in the reduced system's pattern
  // (undamped); valid while J keeps its values.
  std::vector<double> m_cameraProducts;
  bool m_cameraProductsValid = false;
  CdnCsrMatrix m_reducedUpper;
  Timing m_timing;
};

}  // namespace calibration
}  // namespace zp
