/*
 * A reference-counted dense vector on top of CBLAS. Copies and assignments point at one array and
 * share one counter, and the last owner to let go frees both. Operations that return a new vector
 * write to fresh storage, while Fill, -= and / change the array that the sharers see. Binary
 * operations take their length from the left operand and need the right one to hold at least as
 * many values.
 */
#include "calibration/solver/CdnDVector.h"

#include <cblas.h>

#include <cfloat>
#include <cmath>
#include <cstring>

namespace zp {
inline namespace calibration {

CdnDVector::CdnDVector(int n) {
  if (n <= 0) return;
  m_size = n;
  m_values = new double[n];
  m_count = new std::int32_t(1);
}

CdnDVector::CdnDVector(int n, double value) : CdnDVector(n) { Fill(value); }

CdnDVector::CdnDVector(const CdnDVector& other)
    : m_size(other.m_size), m_values(other.m_values), m_count(other.m_count) {
  if (m_count) ++*m_count;
}

CdnDVector& CdnDVector::operator=(const CdnDVector& other) {
  if (this == &other) return *this;
  // The count goes up before release(), so when both vectors already share one array it cannot
  // reach zero and free the storage about to be adopted.
  if (other.m_count) ++*other.m_count;
  release();
  m_size = other.m_size;
  m_values = other.m_values;
  m_count = other.m_count;
  return *this;
}

CdnDVector::~CdnDVector() { release(); }

void CdnDVector::release() {
  if (m_count && --*m_count == 0) {
    delete[] m_values;
    delete m_count;
  }
  m_values = nullptr;
  m_count = nullptr;
  m_size = 0;
}

void CdnDVector::Fill(double value) {
  for (int i = 0; i < m_size; ++i)
    m_values[i] = value;
}

CdnDVector CdnDVector::DeepCopy() const {
  CdnDVector copy(m_size);
  if (m_size > 0) cblas_dcopy(m_size, m_values, 1, copy.m_values, 1);
  return copy;
}

CdnDVector CdnDVector::operator+(const CdnDVector& b) const {
  CdnDVector r = DeepCopy();
  if (m_size > 0) cblas_daxpy(m_size, 1.0, b.m_values, 1, r.m_values, 1);
  return r;
}

CdnDVector CdnDVector::operator-(const CdnDVector& b) const {
  CdnDVector r = DeepCopy();
  r -= b;
  return r;
}

CdnDVector& CdnDVector::operator-=(const CdnDVector& b) {
  if (m_size > 0) cblas_daxpy(m_size, -1.0, b.m_values, 1, m_values, 1);
  return *this;
}

CdnDVector CdnDVector::operator*(double s) const {
  CdnDVector r = DeepCopy();
  if (m_size > 0) cblas_dscal(m_size, s, r.m_values, 1);
  return r;
}

CdnDVector& CdnDVector::operator/(double s) {
  // Multiplies by the reciprocal, so a result may differ in the last bit from a true division.
  if (m_size > 0) cblas_dscal(m_size, 1.0 / s, m_values, 1);
  return *this;
}

CdnDVector CdnDVector::operator+(double s) const {
  CdnDVector r(m_size);
  for (int i = 0; i < m_size; ++i)
    r.m_values[i] = m_values[i] + s;
  return r;
}

CdnDVector CdnDVector::Power(double p) const {
  CdnDVector r(m_size);
  for (int i = 0; i < m_size; ++i)
    r.m_values[i] = std::pow(m_values[i], p);
  return r;
}

double CdnDVector::Dot(const CdnDVector& b) const {
  return m_size > 0 ? cblas_ddot(m_size, m_values, 1, b.m_values, 1) : 0.0;
}

double CdnDVector::Norm() const { return m_size > 0 ? cblas_dnrm2(m_size, m_values, 1) : 0.0; }

double CdnDVector::Max() const {
  double best = -DBL_MAX;
  for (int i = 0; i < m_size; ++i)
    if (m_values[i] > best) best = m_values[i];
  return best;
}

double CdnDVector::MaxAbs() const {
  double best = -DBL_MAX;
  // A NaN fails the comparison and is passed over.
  for (int i = 0; i < m_size; ++i)
    if (std::fabs(m_values[i]) > best) best = std::fabs(m_values[i]);
  return best;
}

double MachineEpsilon() {
  // volatile keeps the comparison in double precision.
  volatile double e = 1.0;
  volatile double one = 1.0;
  // At e = 2^-53 the difference 1 - e is still a double of its own, so the loop goes on; at 2^-54
  // it lies halfway and rounds to even, back to 1.
  for (;;) {
    e = e * 0.5;
    volatile double d = one - e;
    if (d == one) return e;
  }
}

}  // namespace calibration
}  // namespace zp
