// Helpers shared by the geometry tests: conversions between mth records and
// Eigen matrices, random shapes, and an owning wrapper for mth records.
#pragma once

#include "geometry/matrix/mthMatrix.h"

#include <Eigen/Dense>

#include <random>

namespace geomtest {

using MatX = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// An mth matrix owned by the test; freed on destruction.
struct OwnedMat {
  mthMat m = MTH_MAT_NIL;
  OwnedMat() = default;
  explicit OwnedMat(mthMat mat) : m(mat) {}
  OwnedMat(const OwnedMat&) = delete;
  OwnedMat& operator=(const OwnedMat&) = delete;
  ~OwnedMat() { mthMatFree(&m); }
  operator mthMat() const { return m; }
};

struct OwnedVect {
  mthVect v = MTH_VECT_NIL;
  OwnedVect() = default;
  explicit OwnedVect(mthVect vec) : v(vec) {}
  OwnedVect(const OwnedVect&) = delete;
  OwnedVect& operator=(const OwnedVect&) = delete;
  ~OwnedVect() { mthVectorFree(&v); }
  operator mthVect() const { return v; }
};

// New record holding the logical matrix `a` in the storage order `transposed`.
inline mthMat toMth(const MatX& a, int transposed) {
  mthMat m;
  if (!transposed) {
    mthMatAlloc(&m, static_cast<int>(a.rows()), static_cast<int>(a.cols()), 0);
    for (int i = 0; i < a.rows(); ++i)
      for (int j = 0; j < a.cols(); ++j)
        m.values[i * a.cols() + j] = a(i, j);
  } else {
    mthMatAlloc(&m, static_cast<int>(a.cols()), static_cast<int>(a.rows()), 0);
    m.transposed = 1;
    for (int i = 0; i < a.rows(); ++i)
      for (int j = 0; j < a.cols(); ++j)
        m.values[i + j * a.rows()] = a(i, j);
  }
  return m;
}

inline MatX toEigen(const mthMat& m) {
  MatX a(mthMatNRows(m), mthMatNCols(m));
  for (int i = 0; i < a.rows(); ++i)
    for (int j = 0; j < a.cols(); ++j)
      a(i, j) = mthMatAt(m, i, j);
  return a;
}

inline Eigen::VectorXd toEigen(const mthVect& v) { return Eigen::Map<const Eigen::VectorXd>(v.values, v.dimension); }

inline mthVect toMth(const Eigen::VectorXd& v) { return mthVectFromArray(v.data(), static_cast<int>(v.size())); }

inline MatX randomMatrix(std::mt19937& rng, int rows, int cols) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  MatX a(rows, cols);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j)
      a(i, j) = u(rng);
  return a;
}

inline int randomSize(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

}  // namespace geomtest
