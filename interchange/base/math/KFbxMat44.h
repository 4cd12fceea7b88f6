#pragma once
// The kit's 4x4 double matrices, stored as four rows in the row-vector layout
// (rows 0 to 2: images of the X, Y and Z axes with their scaling; row 3: the
// translation; a point p maps to p x M). KFbxMat44 is a general (projective)
// matrix; KFbxAffineMat44 a transform of translation, rotation and scaling.
// a * b applies b first, then a. The default value is the identity.

#include "interchange/base/math/KFbxRotation.h"
#include "interchange/base/math/KFbxVector.h"

class KFbxAffineMat44;

class KFbxMat44 {
public:
  KFbxMat44();
  KFbxMat44(const KFbxVector4& translation, const KFbxVector4& rotation, const KFbxVector4& scaling);
  KFbxMat44(const KFbxAffineMat44& other);
  static KFbxMat44 FromTQS(const KFbxVector4& translation, const KFbxVector4& quaternion, const KFbxVector4& scaling);

  void SetIdentity();
  void SetTRS(const KFbxVector4& translation, const KFbxVector4& rotation, const KFbxVector4& scaling);
  void SetTQS(const KFbxVector4& translation, const KFbxVector4& quaternion, const KFbxVector4& scaling);

  double Get(int row, int column) const { return mData[row][column]; }
  void Set(int row, int column, double value) { mData[row][column] = value; }
  KFbxVector4 GetRow(int index) const;
  KFbxVector4 GetColumn(int index) const;
  void SetRow(int index, const KFbxVector4& row);
  void SetColumn(int index, const KFbxVector4& column);
  double* Data() { return &mData[0][0]; }
  const double* Data() const { return &mData[0][0]; }
  KFbxDouble44& Double44() { return mData; }
  const KFbxDouble44& Double44() const { return mData; }

  KFbxMat44 operator-() const;
  KFbxMat44 operator+(const KFbxMat44& other) const;
  KFbxMat44 operator-(const KFbxMat44& other) const;
  KFbxMat44& operator+=(const KFbxMat44& other);
  KFbxMat44& operator-=(const KFbxMat44& other);
  // other . this: applies other first.
  KFbxMat44 operator*(const KFbxMat44& other) const;
  KFbxMat44& operator*=(const KFbxMat44& other);
  // All 16 elements within 1e-6.
  bool operator==(const KFbxMat44& other) const;
  bool operator!=(const KFbxMat44& other) const { return !(*this == other); }

  // Gaussian elimination with partial pivoting; the identity when a pivot is 0.
  KFbxMat44 Inverse() const;
  KFbxMat44 Transpose() const;
  // Projective image of p (w of the result 1; no guard against w' = 0).
  KFbxVector4 MultiplyPoint(const KFbxVector4& p) const;
  // Gram-Schmidt on the rows: translation (w 1), rotation quaternion, shearing
  // (xy, xz, yz in components 0 to 2), positive scaling and the handedness sign
  // (+1 or -1; not written for a singular matrix).
  void Decompose(KFbxVector4& translation, KFbxVector4& rotation, KFbxVector4& shearing, KFbxVector4& scaling,
                 double& sign) const;

  // Object-layer operations.
  void InitZero();
  void SetRows(const KFbxVector4& row);
  void CopyFrom(const KFbxMat44& other) { *this = other; }
  static bool Equal(const KFbxMat44& a, const KFbxMat44& b);
  // Upper-left 3x3 of target = transpose of source's; the rest of target unchanged.
  static void TransposeRotation(KFbxMat44& target, const KFbxMat44& source);
  // target = v x R for the upper-left 3x3 R (translation ignored; w of target 0).
  static void MultiplyRotation(KFbxVector4& target, const KFbxMat44& matrix, const KFbxVector4& vector);
  // target[i][j] = scale[i] x source[i][j] for i, j in 0..2.
  static void ScaleRows(KFbxMat44& target, const KFbxMat44& source, const KFbxVector4& scale);
  // Identity with row 3 = (t.x, t.y, t.z, 1).
  static void SetTranslation(KFbxMat44& target, const KFbxVector4& translation);
  // (row0 x row1) . row2 of the 3x3 is at least 0.
  static bool IsRightHanded(const KFbxMat44& matrix);
  // out = b then a (out[i][j] = sum of b[i][k] a[k][j]); out may be a or b.
  static void MultiplyFull(KFbxMat44& out, const KFbxMat44& a, const KFbxMat44& b) {
    KFbxMatrixProduct(out.mData, a.mData, b.mData);
  }
  // out.xyz = p.x row 0 + p.y row 1 + p.z row 2 + row 3 of m (column 3 and w
  // ignored); out.w unchanged.
  static void TransformPointAffine(KFbxVector4& out, const KFbxMat44& m, const KFbxVector4& p) {
    KFbxMatrixTransformPoint(out.Buffer(), m.mData, p.Buffer());
  }

private:
  friend class KFbxAffineMat44;
  double mData[4][4];
};

class KFbxAffineMat44 {
public:
  KFbxAffineMat44();
  KFbxAffineMat44(const KFbxVector4& translation, const KFbxVector4& rotation, const KFbxVector4& scaling);
  explicit KFbxAffineMat44(const KFbxMat44& other);
  KFbxAffineMat44(const KFbxAffineMat44& other) = default;
  KFbxAffineMat44& operator=(const KFbxAffineMat44& other) = default;

  void SetIdentity();
  void CopyFrom(const KFbxAffineMat44& other) { *this = other; }
  void SetTRS(const KFbxVector4& translation, const KFbxVector4& rotation, const KFbxVector4& scaling);
  void SetTQS(const KFbxVector4& translation, const KFbxVector4& quaternion, const KFbxVector4& scaling);

  double Get(int row, int column) const { return mData[row][column]; }
  KFbxVector4 GetRow(int index) const;
  KFbxVector4 GetColumn(int index) const;
  // Writable element access for the kit's own readers.
  void SetElement(int row, int column, double value) { mData[row][column] = value; }

  // The kit's affine matrix operations (KFbxAffineOperations.cpp). They read
  // rows 0 to 2 columns 0 to 2 and row 3 columns 0 to 2 only, and leave
  // column 3 of rows 0 to 2 and [3][3] of a result unwritten.
  // Tolerance not 0: 1 when one of those twelve elements differs by more
  // than it, else 0; tolerance 0: a byte-wise three-way comparison of the
  // first 15 doubles (-1, 0, 1).
  static int Compare(const KFbxAffineMat44& a, const KFbxAffineMat44& b, double tolerance);
  // Inverse of a matrix whose three linear rows are mutually orthogonal;
  // result may be source.
  static void InverseOrthogonal(KFbxAffineMat44& result, const KFbxAffineMat44& source);
  // result = b x a (row vectors: b first, then a); result may be a or b.
  static void Multiply(KFbxAffineMat44& result, const KFbxAffineMat44& a, const KFbxAffineMat44& b);
  // Rows 0 to 2 columns 0 to 2 and all of row 3.
  static void CopyAffine(KFbxAffineMat44& result, const KFbxAffineMat44& source);
  double* Data() { return &mData[0][0]; }
  const double* Data() const { return &mData[0][0]; }
  KFbxDouble44& Double44() { return mData; }
  const KFbxDouble44& Double44() const { return mData; }

  KFbxAffineMat44 operator-() const;
  // Affine product other . this (applies other first); fourth column (0, 0, 0, 1).
  KFbxAffineMat44 operator*(const KFbxAffineMat44& other) const;
  // Keeps this matrix's fourth column.
  KFbxAffineMat44& operator*=(const KFbxAffineMat44& other);
  // 3x3 part only; the new matrix has no translation.
  KFbxAffineMat44 operator*(double factor) const;
  KFbxAffineMat44& operator*=(double factor);
  KFbxAffineMat44 operator/(double divisor) const;
  KFbxAffineMat44& operator/=(double divisor);
  // 3x3 part and translation within 1e-6.
  bool operator==(const KFbxAffineMat44& other) const;
  bool operator!=(const KFbxAffineMat44& other) const { return !(*this == other); }

  // The identity when |det| <= 1e-10.
  KFbxAffineMat44 Inverse() const;
  KFbxAffineMat44 Transpose() const;
  // First three components of x row0 + y row1 + z row2 + row3; w 0.
  KFbxVector4 MultiplyVector(const KFbxVector4& p) const;
  // The direction turned by the linear part only: x row0 + y row1 + z row2; w 0.
  KFbxVector4 MultiplyNormal(const KFbxVector4& n) const;

  KFbxVector4 GetTranslation() const;
  // Euler angles (degrees) of the no-scale conversion; w 0.
  KFbxVector4 GetRotation() const;
  // Row lengths, all negated when the determinant is negative; w 0.
  KFbxVector4 GetScaling() const;
  KFbxVector4 GetQuaternion() const;
  // Rebuild the transform with one part replaced (shear is not kept).
  void SetTranslation(const KFbxVector4& translation);
  void SetRotation(const KFbxVector4& rotation);
  void SetQuaternion(const KFbxVector4& quaternion);
  void SetScaling(const KFbxVector4& scaling);
  // 3x3 becomes the pure rotation of the angles; nothing else changes.
  void SetRotationOnly(const KFbxVector4& rotation);
  // Euler angles of this * R(rotation) (R applied first).
  KFbxVector4 ComposeRotation(const KFbxVector4& rotation) const;
  // Quaternion of this 3x3 times q.
  KFbxVector4 MultiplyQuaternion(const KFbxVector4& q) const;
  // Signed scaling of this matrix with row i multiplied by v[i].
  KFbxVector4 TransformScaling(const KFbxVector4& v) const;

private:
  friend class KFbxMat44;
  void Rebuild(const KFbxVector4* translation, const KFbxVector4* rotation, const KFbxVector4* quaternion,
               const KFbxVector4* scaling);
  double mData[4][4];
};

// Public rotation orders 0 to 6 ("Euler XYZ", "Euler XZY", "Euler YZX",
// "Euler YXZ", "Euler ZXY", "Euler ZYX", "Spheric XYZ") through KFbxRotationOrder
// with code 2 x order (above 6: code 0). The matrix built is the identity with its
// 3x3 set; reading angles first removes scaling.
void KFbxEulerOrderToMatrix(KFbxAffineMat44& matrix, const KFbxVector4& angles, int order);
void KFbxMatrixToEulerOrder(KFbxVector4& angles, const KFbxAffineMat44& matrix, int order);
