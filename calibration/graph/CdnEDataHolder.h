// Value mix-ins of graph nodes: a value holder that can flatten its value
// into the minimiser's parameter array, an in-place value modifier, the
// editable/locked flags of a parameter and an integer label.
#pragma once

#include "calibration/graph/CdnENode.h"
#include "geometry/CdnMatrix.h"
#include "geometry/CdnVect.h"

#include <cstdint>
#include <ostream>

namespace zp {
inline namespace calibration {

// 3x3 rotation, row by row; identity by default.
using CdnEMatrixRot3 = CdnMatrix33;

// Weight matrix of one observation: n x n (n = 2 or 3), row-major. The
// residual weight nodes multiply a residual by it.
class CdnECovariance {
public:
  CdnECovariance() = default;
  // n is clamped to [0, 3]; `values` holds n x n doubles (identity when null).
  CdnECovariance(int n, const double* values);
  virtual int GetSize() const { return m_size; }
  virtual ~CdnECovariance() = default;
  double At(int i, int j) const { return m_values[3 * i + j]; }
  void Set(int i, int j, double value) { m_values[3 * i + j] = value; }

private:
  int m_size = 0;
  double m_values[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
};

// How each value type is laid into a flat array of doubles and printed.
template <typename T> struct CdnEValueTraits;

template <> struct CdnEValueTraits<double> {
  static constexpr const char* holderName = "CdnEDataHolder<>";
  static double Zero() { return 0.0; }
  static int Dimension(const double&) { return 1; }
  static void Write(const double& v, double* a) { a[0] = v; }
  static bool Read(double& v, const double* a) {
    v = a[0];
    return true;
  }
  static void Print(std::wostream& out, const double& v) { out << v; }
};

template <> struct CdnEValueTraits<CdnVect2<double>> {
  static constexpr const char* holderName = "CdnEDataHolder<>";
  static CdnVect2<double> Zero() { return {0.0, 0.0}; }
  static int Dimension(const CdnVect2<double>&) { return 2; }
  static void Write(const CdnVect2<double>& v, double* a) {
    a[0] = v.x;
    a[1] = v.y;
  }
  static bool Read(CdnVect2<double>& v, const double* a) {
    v = {a[0], a[1]};
    return true;
  }
  static void Print(std::wostream& out, const CdnVect2<double>& v) { out << v.x << L" " << v.y; }
};

template <> struct CdnEValueTraits<CdnVect3<double>> {
  static constexpr const char* holderName = "CdnEDataHolder<CdnPoint3D>";
  static CdnVect3<double> Zero() { return {0.0, 0.0, 0.0}; }
  static int Dimension(const CdnVect3<double>&) { return 3; }
  static void Write(const CdnVect3<double>& v, double* a) {
    a[0] = v.x;
    a[1] = v.y;
    a[2] = v.z;
  }
  static bool Read(CdnVect3<double>& v, const double* a) {
    v = {a[0], a[1], a[2]};
    return true;
  }
  static void Print(std::wostream& out, const CdnVect3<double>& v) { out << v.x << L" " << v.y << L" " << v.z; }
};

// Carried in arrays as its rotation vector (unit axis times angle).
template <> struct CdnEValueTraits<CdnEMatrixRot3> {
  static constexpr const char* holderName = "CdnEDataHolder<>";
  static CdnEMatrixRot3 Zero() { return {}; }
  static int Dimension(const CdnEMatrixRot3&) { return 3; }
  static void Write(const CdnEMatrixRot3& v, double* a);
  static bool Read(CdnEMatrixRot3& v, const double* a);
  static void Print(std::wostream& out, const CdnEMatrixRot3& v);
};

// Not a parameter: occupies n x n places but is neither written nor read.
template <> struct CdnEValueTraits<CdnECovariance*> {
  static constexpr const char* holderName = "CdnEDataHolder<>";
  static CdnECovariance* Zero() { return nullptr; }
  static int Dimension(CdnECovariance* const& v) { return v ? v->GetSize() * v->GetSize() : 0; }
  static void Write(CdnECovariance* const&, double*) {}
  static bool Read(CdnECovariance*&, const double*) { return false; }
  static void Print(std::wostream& out, CdnECovariance* const& v) { out << static_cast<const void*>(v); }
};

inline bool CdnEValuesEqual(const double& a, const double& b) { return a == b; }
inline bool CdnEValuesEqual(const CdnVect2<double>& a, const CdnVect2<double>& b) { return a.x == b.x && a.y == b.y; }
inline bool CdnEValuesEqual(const CdnVect3<double>& a, const CdnVect3<double>& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

class CdnEDataArrayInterface : public CdnSelfPrintable {
public:
  virtual int GetDimension() const = 0;
  // Writes the value's parameters at array[index] onward.
  virtual void WriteToArray(double* array, int index) const = 0;
  // Reads the parameters at array[index] onward and sets the value.
  virtual void ReadFromArray(const double* array, int index) = 0;
};

template <typename T> class CdnEDataHolder : public CdnEDataArrayInterface {
public:
  const char* GetClassName() const override { return CdnEValueTraits<T>::holderName; }
  void PrintSelf(std::wostream& out, int indent) const override {
    CdnPrintBlanks(out, indent);
    out << L"Value: ";
    CdnEValueTraits<T>::Print(out, m_value);
    CdnEndLine(out);
  }
  int GetDimension() const override { return CdnEValueTraits<T>::Dimension(m_value); }
  void WriteToArray(double* array, int index) const override { CdnEValueTraits<T>::Write(m_value, array + index); }
  void ReadFromArray(const double* array, int index) override {
    T value = m_value;
    if (CdnEValueTraits<T>::Read(value, array + index)) SetValue(value);
  }
  virtual const T* GetValue() const { return &m_value; }
  virtual void SetValue(const T& value) { m_value = value; }

protected:
  T m_value = CdnEValueTraits<T>::Zero();
};

template <typename T> class CdnEDataModifier : public CdnSelfPrintable {
public:
  const char* GetClassName() const override { return "CdnEDataModifier<>"; }
  void PrintSelf(std::wostream&, int) const override {}
  // Writes the modified input to output (they may be the same object);
  // answers whether anything was changed.
  virtual bool Modify(const T& input, T& output) = 0;
};

// Editable and locked bits of the node the mix-in belongs to.
class CdnEEditable : public CdnSelfPrintable {
public:
  void PrintSelf(std::wostream& out, int indent) const override;
  virtual bool IsLocked() const { return (EditableFlags() & CdnENode::kLocked) != 0; }
  virtual bool IsEditable() const { return (EditableFlags() & CdnENode::kEditable) != 0; }
  virtual void SetLocked(bool locked);
  virtual void SetEditable(bool editable);

protected:
  virtual std::uint32_t& EditableFlags() = 0;
  std::uint32_t EditableFlags() const { return const_cast<CdnEEditable*>(this)->EditableFlags(); }
};

class CdnELabeled : public CdnSelfPrintable {
public:
  explicit CdnELabeled(std::int32_t label = -1) : m_label(label) {}
  void PrintSelf(std::wostream& out, int indent) const override;
  std::int32_t GetLabel() const { return m_label; }
  void SetLabel(std::int32_t label) { m_label = label; }

protected:
  std::int32_t m_label;
};

}  // namespace calibration
}  // namespace zp
