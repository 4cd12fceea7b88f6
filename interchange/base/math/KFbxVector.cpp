/*
 * Does arithmetic, comparison and clean-up on vectors of two, three and four doubles held in plain
 * arrays. In KFbxVector4 the geometric operations (dot and cross product, length, distance,
 * normalising) compute from x, y and z alone, while the families generated by the two macros treat
 * all four components alike. Length goes through SquareLength to DotProduct, and Normalize goes
 * through KFbxNormalize3, which holds the rule for zero length.
 */
#include "interchange/base/math/KFbxVector.h"

#include "interchange/base/math/KFbxRotation.h"
#include "interchange/base/memory/KFbxMemory.h"

#include <cfloat>
#include <cmath>

bool KFbxVector2::Equal(const KFbxVector2& a, const KFbxVector2& b) {
  return a.mData[0] == b.mData[0] && a.mData[1] == b.mData[1];
}

double KFbxVector2::Length() const { return std::sqrt(SquareLength()); }

void KFbxVector2::ZeroInvalidComponents() {
  // NaN needs its own test because every ordered comparison with it is false; the two DBL_MAX
  // comparisons catch the infinities.
  for (double& v : mData)
    if (std::isnan(v) || v > DBL_MAX || v < -DBL_MAX) v = 0.0;
}

bool KFbxVector3::Equal(const KFbxVector3& a, const KFbxVector3& b) {
  return a.mData[0] == b.mData[0] && a.mData[1] == b.mData[1] && a.mData[2] == b.mData[2];
}

int KFbxVector3::Compare(const KFbxVector3& a, const KFbxVector3& b, double tolerance) {
  // Bytes are compared, not numbers: 0.0 and -0.0 differ here, and the sign of the result gives no
  // numeric order.
  if (tolerance == 0.0) return std::memcmp(a.mData, b.mData, sizeof(a.mData));
  for (int i = 0; i < 3; ++i)
    if (std::fabs(a.mData[i] - b.mData[i]) > tolerance) return 1;
  return 0;
}

void KFbxVector4::Set(double x, double y, double z, double w) {
  mData[0] = x;
  mData[1] = y;
  mData[2] = z;
  mData[3] = w;
}

KFbxVector4& KFbxVector4::Assign(const KFbxVector4& other) {
  std::memcpy(mData, other.mData, sizeof(mData));
  return *this;
}

KFbxVector4* KFbxVector4::NewCopy() const { return KFbxNew<KFbxVector4>(*this); }

KFbxVector4& KFbxVector4::AssignXYZ(const double xyz[3]) {
  Set(xyz[0], xyz[1], xyz[2], 1.0);
  return *this;
}

int KFbxVector4::SetAt(int i, double value) {
  mData[i] = value;
  return i;
}

// op## joins the operator to the equals sign, so + becomes +=. The const form runs the in-place
// form on a temporary copy, leaving the operand unchanged. w takes part: AddScalar(2) on (1, 2, 3,
// 0) gives (3, 4, 5, 2).
#define DN_VECTOR4_SCALAR(Name, op)                      \
  KFbxVector4& KFbxVector4::Name##Assign(double value) { \
    for (double& component : mData)                      \
      component op## = value;                            \
    return *this;                                        \
  }                                                      \
  KFbxVector4 KFbxVector4::Name(double value) const { return KFbxVector4(*this).Name##Assign(value); }

#define DN_VECTOR4_COMPONENTWISE(Name, op)                           \
  KFbxVector4& KFbxVector4::Name##Assign(const KFbxVector4& other) { \
    for (int i = 0; i < 4; ++i)                                      \
      mData[i] op## = other.mData[i];                                \
    return *this;                                                    \
  }                                                                  \
  KFbxVector4 KFbxVector4::Name(const KFbxVector4& other) const { return KFbxVector4(*this).Name##Assign(other); }

DN_VECTOR4_SCALAR(AddScalar, +)
DN_VECTOR4_SCALAR(SubtractScalar, -)
DN_VECTOR4_SCALAR(MultiplyScalar, *)
DN_VECTOR4_SCALAR(DivideScalar, /)
DN_VECTOR4_COMPONENTWISE(Add, +)
DN_VECTOR4_COMPONENTWISE(Subtract, -)
DN_VECTOR4_COMPONENTWISE(Multiply, *)
DN_VECTOR4_COMPONENTWISE(Divide, /)

#undef DN_VECTOR4_SCALAR
#undef DN_VECTOR4_COMPONENTWISE

KFbxVector4 KFbxVector4::Negate() const { return KFbxVector4(-mData[0], -mData[1], -mData[2], -mData[3]); }

// w is left out, so (3, 4, 0, 1) has SquareLength 25 and Length 5.
double KFbxVector4::DotProduct(const KFbxVector4& other) const {
  return mData[0] * other.mData[0] + mData[1] * other.mData[1] + mData[2] * other.mData[2];
}

KFbxVector4 KFbxVector4::CrossProduct(const KFbxVector4& other) const {
  const double* a = mData;
  const double* b = other.mData;
  return KFbxVector4(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 1.0);
}

double KFbxVector4::Length() const { return std::sqrt(SquareLength()); }

double KFbxVector4::SquareLength() const { return DotProduct(*this); }

double KFbxVector4::Distance(const KFbxVector4& other) const {
  return KFbxVector4(mData[0] - other.mData[0], mData[1] - other.mData[1], mData[2] - other.mData[2]).Length();
}

void KFbxVector4::Normalize() { KFbxNormalize3(mData, mData); }

// The negated <= makes a NaN difference count as unequal; a plain > test would let it pass as
// equal.
bool KFbxVector4::Equal(const KFbxVector4& other) const {
  for (int i = 0; i < 3; ++i)
    if (!(std::fabs(mData[i] - other.mData[i]) <= 1e-6)) return false;
  return true;
}

void KFbxVector4::FixIncorrectValue() {
  for (int i = 0; i < 3; ++i)
    if (std::isnan(mData[i]) || mData[i] > DBL_MAX || mData[i] < -DBL_MAX) mData[i] = 0.0;
}

// The quaternion goes through a rotation matrix to Euler angles. It is taken by value, so a vector
// may be converted from its own contents.
void KFbxVector4::SetFromQuaternion(KFbxVector4 quaternion) {
  double matrix[4][4];
  KFbxMatrixSetIdentity(matrix);
  KFbxQuaternionToMatrix(matrix, quaternion.mData);
  KFbxMatrixToEuler(mData, matrix);
}

bool KFbxVector4::Equal(const KFbxVector4& a, const KFbxVector4& b) {
  for (int i = 0; i < 4; ++i)
    if (a.mData[i] != b.mData[i]) return false;
  return true;
}

// out may be the same array as vector, as in Normalize: the length is computed before the first
// write, and each output reads only its own component.
void KFbxNormalize3(double out[3], const double vector[3]) {
  double length = std::sqrt(vector[0] * vector[0] + vector[1] * vector[1] + vector[2] * vector[2]);
  if (length == 0.0) {
    out[0] = out[1] = out[2] = 0.0;
    return;
  }
  out[0] = vector[0] / length;
  out[1] = vector[1] / length;
  out[2] = vector[2] / length;
}
