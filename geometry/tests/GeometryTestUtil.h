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
  zp::mthMat m = zp::MTH_MAT_NIL;
  OwnedMat() = default;
  explicit OwnedMat(zp::mthMat mat) : m(mat) {}
  OwnedMat(const OwnedMat&) = delete;
  OwnedMat& operator=(const OwnedMat&) = delete;
  ~OwnedMat() { zp::mthMatFree(&m); }
  operator zp::mthMat() const { return m; }
};

struct OwnedVect {
  zp::mthVect v = zp::MTH_VECT_NIL;
  OwnedVect() = default;
  explicit OwnedVect(zp::mthVect vec) : v(vec) {}
  OwnedVect(const OwnedVect&) = delete;
  OwnedVect& operator=(const OwnedVect&) = delete;
  ~OwnedVect() { zp::mthVectorFree(&v); }
  operator zp::mthVect() const { return v; }
};

// New record holding the logical matrix `a` in the storage order `transposed`.
inline zp::mthMat toMth(const MatX& a, int transposed) {
  zp::mthMat m;
  if (!transposed) {
    zp::mthMatAlloc(&m, static_cast<int>(a.rows()), static_cast<int>(a.cols()), 0);
    for (int i = 0; i < a.rows(); ++i)
      for (int j = 0; j < a.cols(); ++j)
        m.values[i * a.cols() + j] = a(i, j);
  } else {
    zp::mthMatAlloc(&m, static_cast<int>(a.cols()), static_cast<int>(a.rows()), 0);
    m.transposed = 1;
    for (int i = 0; i < a.rows(); ++i)
      for (int j = 0; j < a.cols(); ++j)
        m.values[i + j * a.rows()] = a(i, j);
  }
  return m;
}

inline MatX toEigen(const zp::mthMat& m) {
  MatX a(zp::mthMatNRows(m), zp::mthMatNCols(m));
  for (int i = 0; i < a.rows(); ++i)
    for (int j = 0; j < a.cols(); ++j)
      a(i, j) = zp::mthMatAt(m, i, j);
  return a;
}

inline Eigen::VectorXd toEigen(const zp::mthVect& v) {
  return Eigen::Map<const Eigen::VectorXd>(v.values, v.dimension);
}

inline zp::mthVect toMth(const Eigen::VectorXd& v) {
  return zp::mthVectFromArray(v.data(), static_cast<int>(v.size()));
}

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
