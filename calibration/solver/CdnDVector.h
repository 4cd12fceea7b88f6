// Dense vector of doubles whose storage is shared between copies (copy and
// assignment share; DeepCopy duplicates). The share counter is a plain
// integer: copies of one vector must stay on one thread.
#pragma once

#include <cstdint>

namespace zp {
inline namespace calibration {

class CdnDVector {
public:
  CdnDVector() = default;
  // n uninitialised values (empty for n <= 0).
  explicit CdnDVector(int n);
  // n values set to `value`.
  CdnDVector(int n, double value);
  CdnDVector(const CdnDVector& other);
  CdnDVector& operator=(const CdnDVector& other);
  ~CdnDVector();

  int Size() const { return m_size; }
  double& operator[](int i) { return m_values[i]; }
  double operator[](int i) const { return m_values[i]; }
  double* Data() { return m_values; }
  const double* Data() const { return m_values; }
  // Number of vectors sharing this storage (0 for an empty vector).
  int ShareCount() const { return m_count ? *m_count : 0; }

  void Fill(double value);
  CdnDVector DeepCopy() const;

  CdnDVector operator+(const CdnDVector& b) const;
  CdnDVector operator-(const CdnDVector& b) const;
  CdnDVector& operator-=(const CdnDVector& b);
  CdnDVector operator*(double s) const;
  // In place, as the shared storage is meant to change.
  CdnDVector& operator/(double s);
  CdnDVector operator+(double s) const;
  CdnDVector Power(double p) const;
  double Dot(const CdnDVector& b) const;
  double Norm() const;
  // -1.7976931348623157e308 for an empty vector.
  double Max() const;
  double MaxAbs() const;

private:
  void release();
  std::int32_t m_size = 0;
  double* m_values = nullptr;
  std::int32_t* m_count = nullptr;
};

inline CdnDVector operator*(double s, const CdnDVector& a) { return a * s; }

// First e = 2^-k, halving from 1, for which 1 - e == 1 (2^-54 in double).
double MachineEpsilon();

}  // namespace calibration
}  // namespace zp
