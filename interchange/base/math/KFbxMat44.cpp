/*
 * Builds, combines and takes apart the general and the affine 4x4 matrix. Setters turn Euler
 * angles or a quaternion into a scratch rotation and hand it to ComposeTRS, which both classes
 * share. The affine getters go the other way, reading scaling from row lengths and angles through
 * the no-scale conversion. Replacing one part of an affine transform reads all its parts back and
 * composes the matrix anew. The general class works on all sixteen elements, while much of the
 * affine arithmetic leaves the fourth column out and so depends on what it already holds.
 */
#include "interchange/base/math/KFbxMat44.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {
// Absolute tolerance per element, shared by both operator== versions; it does not grow with the
// size of the values.
constexpr double kEqualTolerance = 1e-6;

// Multiplying row r by s[r] scales along the object's own axes before the rotation acts: s = (2,
// 1, 1) doubles row 0 alone. Writes all sixteen elements, so m may be uninitialised; the w of t
// and s is ignored.
void ComposeTRS(KFbxDouble44 m, const KFbxVector4& t, const KFbxDouble44 rotation, const KFbxVector4& s) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c)
      m[r][c] = rotation[r][c] * s[r];
    m[r][3] = 0.0;
  }
  m[3][0] = t[0];
  m[3][1] = t[1];
  m[3][2] = t[2];
  m[3][3] = 1.0;
}

// Callers pass an uninitialised array, so the identity goes in first and the conversion then sets
// the rotation over it.
void EulerRotation(KFbxDouble44 rotation, const KFbxVector4& angles) {
  KFbxMatrixSetIdentity(rotation);
  KFbxEulerToMatrix(rotation, angles[0], angles[1], angles[2]);
}

void QuaternionRotation(KFbxDouble44 rotation, const KFbxVector4& q) {
  KFbxMatrixSetIdentity(rotation);
  KFbxQuaternionToMatrix(rotation, q.mData);
}

// A mirrored matrix gets all three factors negated, since the row lengths alone cannot tell which
// axis was flipped. Rows (2,0,0), (0,3,0), (0,0,-4) have determinant -24 and give (-2, -3, -4). A
// zero determinant counts as positive.
KFbxVector4 SignedScaling(const KFbxDouble44 m) {
  double sign = KFbxDeterminant3x3(m) < 0.0 ? -1.0 : 1.0;
  KFbxVector4 s;
  for (int r = 0; r < 3; ++r)
    s[r] = sign * std::sqrt(m[r][0] * m[r][0] + m[r][1] * m[r][1] + m[r][2] * m[r][2]);
  return s;
}
}  // namespace

// ---- KFbxMat44 ----

KFbxMat44::KFbxMat44() { SetIdentity(); }

KFbxMat44::KFbxMat44(const KFbxVector4& translation, const KFbxVector4& rotation, const KFbxVector4& scaling) {
  SetTRS(translation, rotation, scaling);
}

KFbxMat44::KFbxMat44(const KFbxAffineMat44& other) { std::memcpy(mData, other.mData, sizeof(mData)); }

// A named factory, because the constructor taking three vectors already reads its second one as
// Euler angles.
KFbxMat44 KFbxMat44::FromTQS(const KFbxVector4& translation, const KFbxVector4& quaternion,
                             const KFbxVector4& scaling) {
  KFbxMat44 m;
  m.SetTQS(translation, quaternion, scaling);
  return m;
}

void KFbxMat44::SetIdentity() { KFbxMatrixSetIdentity(mData); }

void KFbxMat44::SetTRS(const KFbxVector4& translation, const KFbxVector4& rotation, const KFbxVector4& scaling) {
  double r[4][4];
  EulerRotation(r, rotation);
  ComposeTRS(mData, translation, r, scaling);
}

void KFbxMat44::SetTQS(const KFbxVector4& translation, const KFbxVector4& quaternion, const KFbxVector4& scaling) {
  double r[4][4];
  QuaternionRotation(r, quaternion);
  ComposeTRS(mData, translation, r, scaling);
}

// The index is not checked here or in the other row and column accessors; it must be 0 to 3.
KFbxVector4 KFbxMat44::GetRow(int index) const {
  return KFbxVector4(mData[index][0], mData[index][1], mData[index][2], mData[index][3]);
}

KFbxVector4 KFbxMat44::GetColumn(int index) const {
  return KFbxVector4(mData[0][index], mData[1][index], mData[2][index], mData[3][index]);
}

void KFbxMat44::SetRow(int index, const KFbxVector4& row) {
  for (int c = 0; c < 4; ++c)
    mData[index][c] = row[c];
}

void KFbxMat44::SetColumn(int index, const KFbxVector4& column) {
  for (int r = 0; r < 4; ++r)
    mData[r][index] = column[r];
}

// Element [3][3] is negated too, so the negative of an affine matrix has -1 there; Decompose has
// to put the 1 back after using this.
KFbxMat44 KFbxMat44::operator-() const {
  KFbxMat44 m;
  for (int i = 0; i < 16; ++i)
    m.Data()[i] = -Data()[i];
  return m;
}

KFbxMat44 KFbxMat44::operator+(const KFbxMat44& other) const {
  KFbxMat44 m(*this);
  return m += other;
}

KFbxMat44 KFbxMat44::operator-(const KFbxMat44& other) const {
  KFbxMat44 m(*this);
  return m -= other;
}

KFbxMat44& KFbxMat44::operator+=(const KFbxMat44& other) {
  for (int i = 0; i < 16; ++i)
    Data()[i] += other.Data()[i];
  return *this;
}

KFbxMat44& KFbxMat44::operator-=(const KFbxMat44& other) {
  for (int i = 0; i < 16; ++i)
    Data()[i] -= other.Data()[i];
  return *this;
}

KFbxMat44 KFbxMat44::operator*(const KFbxMat44& other) const {
  KFbxMat44 m;
  MultiplyFull(m, *this, other);
  return m;
}

// Writes into its own left operand, which MultiplyFull allows.
KFbxMat44& KFbxMat44::operator*=(const KFbxMat44& other) {
  MultiplyFull(*this, *this, other);
  return *this;
}

// A difference of exactly 1e-6 still counts as equal. Equality does not carry over a chain: 0
// equals 0.8e-6 and that equals 1.6e-6, yet 0 and 1.6e-6 differ.
bool KFbxMat44::operator==(const KFbxMat44& other) const {
  for (int i = 0; i < 16; ++i)
    if (std::fabs(Data()[i] - other.Data()[i]) > kEqualTolerance) return false;
  return true;
}

// Row operations turn work into the identity while the same operations turn inverse from the
// identity into the result. The matrix itself is not changed. A caller cannot tell the identity
// returned for a singular matrix from a real inverse.
KFbxMat44 KFbxMat44::Inverse() const {
  double work[4][4];
  double inverse[4][4];
  std::memcpy(work, mData, sizeof(work));
  KFbxMatrixSetIdentity(inverse);
  // Gauss-Jordan with partial pivoting, the unit vectors carried along.
  for (int column = 0; column < 4; ++column) {
    int pivot = column;
    for (int r = column + 1; r < 4; ++r)
      if (std::fabs(work[r][column]) > std::fabs(work[pivot][column])) pivot = r;
    // The pivot is the largest magnitude left in the column, so a zero here means that no
    // remaining row can supply one. The test is exact: a tiny pivot is still used.
    if (work[pivot][column] == 0.0) return KFbxMat44();
    if (pivot != column) {
      // Both arrays must swap the same rows, or the inverse would no longer belong to the rows
      // being reduced.
      std::swap(work[pivot], work[column]);
      std::swap(inverse[pivot], inverse[column]);
    }
    // Copied out because the loop overwrites this very element. With a pivot of 4, the diagonal
    // becomes 1 and later columns would otherwise be divided by 1.
    const double divisor = work[column][column];
    for (int c = 0; c < 4; ++c) {
      work[column][c] /= divisor;
      inverse[column][c] /= divisor;
    }
    for (int r = 0; r < 4; ++r) {
      if (r == column) continue;
      // Also a copy, since the subtraction brings work[r][column] to zero while later columns
      // still need the factor.
      const double factor = work[r][column];
      if (factor == 0.0) continue;
      for (int c = 0; c < 4; ++c) {
        work[r][c] -= factor * work[column][c];
        inverse[r][c] -= factor * inverse[column][c];
      }
    }
  }
  KFbxMat44 m;
  std::memcpy(m.mData, inverse, sizeof(inverse));
  return m;
}

KFbxMat44 KFbxMat44::Transpose() const {
  KFbxMat44 m;
  KFbxMatrixTranspose(m.mData, mData);
  return m;
}

// p[3] is not read; the point is taken as having w = 1. With an x sum of 6 and a w of 2 the
// resulting x is 3.
KFbxVector4 KFbxMat44::MultiplyPoint(const KFbxVector4& p) const {
  KFbxVector4 result;
  for (int i = 0; i < 3; ++i)
    result[i] = p[0] * mData[0][i] + p[1] * mData[1][i] + p[2] * mData[2][i] + mData[3][i];
  const double w = p[0] * mData[0][3] + p[1] * mData[1][3] + p[2] * mData[2][3] + mData[3][3];
  const double inverseW = 1.0 / w;
  for (int i = 0; i < 3; ++i)
    result[i] *= inverseW;
  result[3] = 1.0;
  return result;
}

// Each row loses its part along the rows before it, and what is left gives the scaling. Rows
// (2,0,0), (3,4,0), (0,0,5) give scaling (2, 4, 5), and the 3 that row 1 had along row 0 becomes
// an xy shear of 3 / 4.
void KFbxMat44::Decompose(KFbxVector4& translation, KFbxVector4& rotation, KFbxVector4& shearing, KFbxVector4& scaling,
                          double& sign) const {
  translation = KFbxVector4(mData[3][0], mData[3][1], mData[3][2], 1.0);
  KFbxVector4 r0 = GetRow(0), r1 = GetRow(1), r2 = GetRow(2);
  // A row of zero length is left as it is, which avoids dividing by zero.
  auto normalise = [](KFbxVector4& v, double length) {
    if (length != 0.0) v.Normalize();
  };

  scaling[0] = r0.Length();
  normalise(r0, scaling[0]);

  // r0 must already be unit length here, or this would not be the length of r1's part along it.
  const double a = r1.DotProduct(r0);
  r1.SubtractAssign(r0.MultiplyScalar(a));
  scaling[1] = r1.Length();
  normalise(r1, scaling[1]);
  // Shear is stored relative to the scaling of the row it was taken from, so multiplying by that
  // scaling gives the removed amount back.
  shearing[0] = scaling[1] != 0.0 ? a / scaling[1] : 0.0;

  // Both parts are measured before either is subtracted; as r0 and r1 are perpendicular, taking
  // one off does not alter the other.
  const double b = r2.DotProduct(r0);
  const double c = r2.DotProduct(r1);
  r2.SubtractAssign(r0.MultiplyScalar(b));
  r2.SubtractAssign(r1.MultiplyScalar(c));
  scaling[2] = r2.Length();
  normalise(r2, scaling[2]);
  shearing[1] = scaling[2] != 0.0 ? b / scaling[2] : 0.0;
  shearing[2] = scaling[2] != 0.0 ? c / scaling[2] : 0.0;

  KFbxMat44 orthonormal;
  orthonormal.SetRow(0, r0);
  orthonormal.SetRow(1, r1);
  orthonormal.SetRow(2, r2);
  orthonormal.SetRow(3, KFbxVector4(0.0, 0.0, 0.0, 1.0));
  const double determinant = KFbxDeterminant3x3(orthonormal.mData);
  if (determinant > 0.0) {
    sign = 1.0;
  } else if (determinant < 0.0) {
    sign = -1.0;
    // Negating three rows flips the sign of the determinant, which gives the quaternion conversion
    // a proper rotation. The scaling stays positive and sign carries the mirroring.
    orthonormal = -orthonormal;
    // The negation above also turned the corner element into -1.
    orthonormal.mData[3][3] = 1.0;
  }
  KFbxMatrixToQuaternion(rotation.mData, orthonormal.mData);
}

void KFbxMat44::InitZero() { std::memset(mData, 0, sizeof(mData)); }

void KFbxMat44::SetRows(const KFbxVector4& row) {
  for (int r = 0; r < 4; ++r)
    SetRow(r, row);
}

// Follows the rule of KFbxVector4::Equal row by row, not the tolerance that operator== uses.
bool KFbxMat44::Equal(const KFbxMat44& a, const KFbxMat44& b) {
  for (int r = 0; r < 4; ++r)
    if (!KFbxVector4::Equal(a.GetRow(r), b.GetRow(r))) return false;
  return true;
}

// The local copy lets target and source be the same matrix; transposing directly would overwrite
// [0][1] before it was read for [1][0].
void KFbxMat44::TransposeRotation(KFbxMat44& target, const KFbxMat44& source) {
  double t[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      t[c][r] = source.mData[r][c];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      target.mData[r][c] = t[r][c];
}

// Collected locally first, so target may be the same vector as v.
void KFbxMat44::MultiplyRotation(KFbxVector4& target, const KFbxMat44& m, const KFbxVector4& v) {
  double result[3];
  for (int i = 0; i < 3; ++i)
    result[i] = v[0] * m.mData[0][i] + v[1] * m.mData[1][i] + v[2] * m.mData[2][i];
  target = KFbxVector4(result[0], result[1], result[2], 0.0);
}

void KFbxMat44::ScaleRows(KFbxMat44& target, const KFbxMat44& source, const KFbxVector4& scale) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      target.mData[r][c] = scale[r] * source.mData[r][c];
}

void KFbxMat44::SetTranslation(KFbxMat44& target, const KFbxVector4& t) {
  target.SetIdentity();
  target.mData[3][0] = t[0];
  target.mData[3][1] = t[1];
  target.mData[3][2] = t[2];
}

// The triple product is the 3x3 determinant. The identity gives 1, and flattened axes give 0,
// which counts as right-handed.
bool KFbxMat44::IsRightHanded(const KFbxMat44& m) {
  const auto& d = m.mData;
  const double cross[3] = {d[0][1] * d[1][2] - d[0][2] * d[1][1], d[0][2] * d[1][0] - d[0][0] * d[1][2],
                           d[0][0] * d[1][1] - d[0][1] * d[1][0]};
  return cross[0] * d[2][0] + cross[1] * d[2][1] + cross[2] * d[2][2] >= 0.0;
}

// ---- KFbxAffineMat44 ----

KFbxAffineMat44::KFbxAffineMat44() { SetIdentity(); }

KFbxAffineMat44::KFbxAffineMat44(const KFbxVector4& translation, const KFbxVector4& rotation,
                                 const KFbxVector4& scaling) {
  SetTRS(translation, rotation, scaling);
}

// Takes over the fourth column as well, so a projective source keeps its projective terms here.
KFbxAffineMat44::KFbxAffineMat44(const KFbxMat44& other) { std::memcpy(mData, other.mData, sizeof(mData)); }

void KFbxAffineMat44::SetIdentity() { KFbxMatrixSetIdentity(mData); }

void KFbxAffineMat44::SetTRS(const KFbxVector4& translation, const KFbxVector4& rotation, const KFbxVector4& scaling) {
  double r[4][4];
  EulerRotation(r, rotation);
  ComposeTRS(mData, translation, r, scaling);
}

void KFbxAffineMat44::SetTQS(const KFbxVector4& translation, const KFbxVector4& quaternion,
                             const KFbxVector4& scaling) {
  double r[4][4];
  QuaternionRotation(r, quaternion);
  ComposeTRS(mData, translation, r, scaling);
}

KFbxVector4 KFbxAffineMat44::GetRow(int index) const {
  return KFbxVector4(mData[index][0], mData[index][1], mData[index][2], mData[index][3]);
}

KFbxVector4 KFbxAffineMat44::GetColumn(int index) const {
  return KFbxVector4(mData[0][index], mData[1][index], mData[2][index], mData[3][index]);
}

KFbxAffineMat44 KFbxAffineMat44::operator-() const {
  KFbxAffineMat44 m;
  for (int i = 0; i < 16; ++i)
    m.Data()[i] = -Data()[i];
  return m;
}

// operator*= keeps the left operand's fourth column, so the copy has it set to that of a plain
// affine matrix afterwards.
KFbxAffineMat44 KFbxAffineMat44::operator*(const KFbxAffineMat44& other) const {
  KFbxAffineMat44 m(*this);
  m *= other;
  m.mData[0][3] = m.mData[1][3] = m.mData[2][3] = 0.0;
  m.mData[3][3] = 1.0;
  return m;
}

// The new translation is other's origin carried through this transform. With row 0 = (0,1,0) and
// translation (5,0,0), an other translated by (1,0,0) gives (5,1,0).
KFbxAffineMat44& KFbxAffineMat44::operator*=(const KFbxAffineMat44& other) {
  double t[3];
  for (int i = 0; i < 3; ++i)
    t[i] = other.mData[3][0] * mData[0][i] + other.mData[3][1] * mData[1][i] + other.mData[3][2] * mData[2][i] +
           mData[3][i];
  // Overwrites the 3x3 that the translation sums read, so t has to be finished by now.
  KFbxMatrixMultiply3x3(mData, other.mData, mData);
  for (int i = 0; i < 3; ++i)
    mData[3][i] = t[i];
  return *this;
}

// Starts from the identity, so the translation is dropped. The in-place version below leaves the
// translation as it was, and the two are therefore not interchangeable.
KFbxAffineMat44 KFbxAffineMat44::operator*(double factor) const {
  KFbxAffineMat44 m;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      m.mData[r][c] = mData[r][c] * factor;
  return m;
}

KFbxAffineMat44& KFbxAffineMat44::operator*=(double factor) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      mData[r][c] *= factor;
  return *this;
}

KFbxAffineMat44 KFbxAffineMat44::operator/(double divisor) const { return *this * (1.0 / divisor); }

// Like operator*= it keeps the translation, which operator/ drops.
KFbxAffineMat44& KFbxAffineMat44::operator/=(double divisor) { return *this *= (1.0 / divisor); }

bool KFbxAffineMat44::operator==(const KFbxAffineMat44& other) const {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c)
      if (std::fabs(mData[r][c] - other.mData[r][c]) > kEqualTolerance) return false;
  return true;
}

// Uses cofactors over the determinant. The limit is absolute, so small scales reach it: a uniform
// scaling of 0.0004 has determinant 6.4e-11 and gives the identity, while 0.0005 has 1.25e-10 and
// is inverted.
KFbxAffineMat44 KFbxAffineMat44::Inverse() const {
  const double det = KFbxDeterminant3x3(mData);
  if (det >= -1e-10 && det <= 1e-10) return KFbxAffineMat44();
  const auto& m = mData;
  KFbxAffineMat44 inverse;
  auto& i = inverse.mData;
  i[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
  i[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  i[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  i[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
  i[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  i[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
  i[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
  i[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
  i[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
  // Needs the finished 3x3 inverse, as the new translation is the old one negated and carried
  // through it. A scaling of 2 with x translation 6 gives -(6 * 0.5) = -3.
  for (int c = 0; c < 3; ++c)
    i[3][c] = -(m[3][0] * i[0][c] + m[3][1] * i[1][c] + m[3][2] * i[2][c]);
  i[0][3] = i[1][3] = i[2][3] = 0.0;
  i[3][3] = 1.0;
  return inverse;
}

KFbxAffineMat44 KFbxAffineMat44::Transpose() const {
  KFbxAffineMat44 m;
  KFbxMatrixTranspose(m.mData, mData);
  return m;
}

// Treats p as a point, so the translation is added although w comes back as 0; MultiplyNormal is
// the one for directions.
KFbxVector4 KFbxAffineMat44::MultiplyVector(const KFbxVector4& p) const {
  KFbxVector4 result;
  KFbxMatrixTransformPoint(result.Buffer(), mData, p.Buffer());
  result[3] = 0.0;
  return result;
}

// Uses the linear part as it stands, not its inverse transpose, and does not renormalise, so
// scaling changes the length of the result.
KFbxVector4 KFbxAffineMat44::MultiplyNormal(const KFbxVector4& n) const {
  KFbxVector4 result;
  for (int i = 0; i < 3; ++i)
    result[i] = n[0] * mData[0][i] + n[1] * mData[1][i] + n[2] * mData[2][i];
  result[3] = 0.0;
  return result;
}

// w is 0 here, whereas KFbxMat44::Decompose returns its translation with w = 1.
KFbxVector4 KFbxAffineMat44::GetTranslation() const { return KFbxVector4(mData[3][0], mData[3][1], mData[3][2], 0.0); }

KFbxVector4 KFbxAffineMat44::GetRotation() const {
  KFbxVector4 angles;
  KFbxMatrixToEulerNoScale(angles.mData, mData);
  angles[3] = 0.0;
  return angles;
}

KFbxVector4 KFbxAffineMat44::GetScaling() const { return SignedScaling(mData); }

// Goes through the Euler angles and a fresh matrix so that scaling is gone before the quaternion
// is read.
KFbxVector4 KFbxAffineMat44::GetQuaternion() const {
  KFbxVector4 angles = GetRotation();
  double rotation[4][4];
  EulerRotation(rotation, angles);
  KFbxVector4 q;
  KFbxMatrixToQuaternion(q.mData, rotation);
  return q;
}

// A null pointer means that the current part is kept; a quaternion takes precedence over Euler
// angles. Everything kept is read into locals before ComposeTRS overwrites mData.
void KFbxAffineMat44::Rebuild(const KFbxVector4* translation, const KFbxVector4* rotation,
                              const KFbxVector4* quaternion, const KFbxVector4* scaling) {
  const KFbxVector4 s = GetScaling();
  // Rows times -S: with the no-scale conversion's sign rule this reads the
  // rotation whether the determinant is positive or negative.
  double work[4][4];
  std::memcpy(work, mData, sizeof(work));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      work[r][c] *= -s[r];
  KFbxVector4 angles;
  KFbxMatrixToEulerNoScale(angles.mData, work);

  // ComposeTRS resets the fourth column, so the present one is saved here and put back at the end.
  const double fourth[4] = {mData[0][3], mData[1][3], mData[2][3], mData[3][3]};
  const KFbxVector4 t = translation ? *translation : GetTranslation();
  const KFbxVector4 newScaling = scaling ? *scaling : s;
  double rotationMatrix[4][4];
  if (quaternion)
    QuaternionRotation(rotationMatrix, *quaternion);
  else
    EulerRotation(rotationMatrix, rotation ? *rotation : angles);
  ComposeTRS(mData, t, rotationMatrix, newScaling);
  for (int r = 0; r < 4; ++r)
    mData[r][3] = fourth[r];
}

void KFbxAffineMat44::SetTranslation(const KFbxVector4& translation) {
  Rebuild(&translation, nullptr, nullptr, nullptr);
}

void KFbxAffineMat44::SetRotation(const KFbxVector4& rotation) { Rebuild(nullptr, &rotation, nullptr, nullptr); }

void KFbxAffineMat44::SetQuaternion(const KFbxVector4& quaternion) { Rebuild(nullptr, nullptr, &quaternion, nullptr); }

void KFbxAffineMat44::SetScaling(const KFbxVector4& scaling) { Rebuild(nullptr, nullptr, nullptr, &scaling); }

// The angles are converted to a matrix, read back and converted again, so the elements stored come
// from the angles KFbxMatrixToEuler returns and not directly from the caller's.
void KFbxAffineMat44::SetRotationOnly(const KFbxVector4& rotation) {
  double m[4][4];
  EulerRotation(m, rotation);
  double angles[3];
  KFbxMatrixToEuler(angles, m);
  KFbxEulerToMatrix(m, angles[0], angles[1], angles[2]);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      mData[r][c] = m[r][c];
}

KFbxVector4 KFbxAffineMat44::ComposeRotation(const KFbxVector4& rotation) const {
  KFbxAffineMat44 r;
  EulerRotation(r.mData, rotation);
  KFbxAffineMat44 product = *this * r;
  return product.GetRotation();
}

// Reads its own quaternion straight from the stored 3x3, scaling included, unlike GetQuaternion.
KFbxVector4 KFbxAffineMat44::MultiplyQuaternion(const KFbxVector4& q) const {
  KFbxVector4 own;
  KFbxMatrixToQuaternion(own.mData, mData);
  KFbxVector4 result;
  KFbxQuaternionMultiply(result.mData, own.mData, q.mData);
  return result;
}

// Works on a copy. One negative factor mirrors the matrix, so all three results turn negative: the
// identity with v = (2, -3, 4) gives (-2, -3, -4).
KFbxVector4 KFbxAffineMat44::TransformScaling(const KFbxVector4& v) const {
  double m[4][4];
  std::memcpy(m, mData, sizeof(m));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      m[r][c] *= v[r];
  return SignedScaling(m);
}

// Doubling the public order skips the odd codes: order 4 becomes code 8, ZXY. Negative orders fall
// back to code 0 just as those above 6 do.
void KFbxEulerOrderToMatrix(KFbxAffineMat44& matrix, const KFbxVector4& angles, int order) {
  matrix.SetIdentity();
  KFbxRotationOrder(order >= 0 && order <= 6 ? 2 * order : 0).EulerToMatrix(matrix.Double44(), angles.mData);
}

void KFbxMatrixToEulerOrder(KFbxVector4& angles, const KFbxAffineMat44& matrix, int order) {
  double rotation[4][4];
  // Rebuilding from the angles gives a matrix free of scaling, which can then be read in the
  // requested order.
  EulerRotation(rotation, matrix.GetRotation());
  angles.SetZero();
  KFbxRotationOrder(order >= 0 && order <= 6 ? 2 * order : 0).MatrixToEuler(angles.mData, rotation);
}
