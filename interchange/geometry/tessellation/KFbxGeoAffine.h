#pragma once
// 3D affine transform: linear part given by the images X, Y, Z of the unit
// axes, plus a translation T. A point p maps to p.x·X + p.y·Y + p.z·Z + T.
// Every composing operation applies the new transform first (this after new).
#include "interchange/geometry/tessellation/KFbxGeoLines.h"

namespace KFbxTess {

class KFbxGeoAffine {
public:
  KFbxGeoVec3 X, Y, Z, T;

  static KFbxGeoAffine Identity();
  static KFbxGeoAffine Zero();
  static KFbxGeoAffine UniformScale(double s);
  static KFbxGeoAffine FromFloats(const float v[12]);
  static KFbxGeoAffine FromRows(const double rows[4][4]);  // first three of each row
  static KFbxGeoAffine OuterProduct(const KFbxGeoVec3& u, const KFbxGeoVec3& v);
  static KFbxGeoAffine CrossMatrix(const KFbxGeoVec3& a);

  void GetAxes(KFbxGeoVec3* t, KFbxGeoVec3* x, KFbxGeoVec3* y, KFbxGeoVec3* z) const {
    *t = T;
    *x = X;
    *y = Y;
    *z = Z;
  }
  void SetAxes(const KFbxGeoVec3& t, const KFbxGeoVec3& x, const KFbxGeoVec3& y, const KFbxGeoVec3& z) {
    T = t;
    X = x;
    Y = y;
    Z = z;
  }
  const KFbxGeoVec3& GetTranslation() const { return T; }
  bool operator==(const KFbxGeoAffine& o) const { return X == o.X && Y == o.Y && Z == o.Z && T == o.T; }
  bool operator!=(const KFbxGeoAffine& o) const { return !(*this == o); }
  static bool NearEqual(const KFbxGeoAffine& a, const KFbxGeoAffine& b, double t);

  // a after b.
  static KFbxGeoAffine Multiply(const KFbxGeoAffine& a, const KFbxGeoAffine& b);
  void PreMultiply(const KFbxGeoAffine& m) { *this = Multiply(m, *this); }
  void PostMultiply(const KFbxGeoAffine& m) { *this = Multiply(*this, m); }
  KFbxGeoAffine operator+(const KFbxGeoAffine& o) const;
  KFbxGeoAffine operator-(const KFbxGeoAffine& o) const;
  KFbxGeoAffine operator*(double s) const;
  // The same on all twelve numbers, in place.
  KFbxGeoAffine& Add(const KFbxGeoAffine& o) { return *this = *this + o; }
  KFbxGeoAffine& Subtract(const KFbxGeoAffine& o) { return *this = *this - o; }
  KFbxGeoAffine& Scale(double s) { return *this = *this * s; }
  // From any 4x4 matrix indexed m[row][column] (the kit's KFbxMat44): the
  // first three components of each row.
  template <class Matrix> static KFbxGeoAffine FromMatrix(const Matrix& m) {
    double rows[4][4];
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        rows[r][c] = m[r][c];
    return FromRows(rows);
  }
  void ScaleLinear(double s) {
    X = X * s;
    Y = Y * s;
    Z = Z * s;
  }
  void ScaleAxes(double a, double b, double c) {
    X = X * a;
    Y = Y * b;
    Z = Z * c;
  }
  void Translate(const KFbxGeoVec3& v) { T = T + TransformVector(v); }
  void RotateX(double angle);
  void RotateY(double angle);
  void RotateZ(double angle);
  void TransposeLinear();
  double Determinant() const;
  bool IsInvertible() const;

  KFbxGeoVec3 TransformPoint(const KFbxGeoVec3& p) const { return X * p.x + Y * p.y + Z * p.z + T; }
  KFbxGeoVec3 TransformVector(const KFbxGeoVec3& v) const { return X * v.x + Y * v.y + Z * v.z; }
  KFbxGeoVec4 TransformHomogeneous(const KFbxGeoVec4& p) const;
  KFbxGeoLine3 TransformLine(const KFbxGeoLine3& line) const;
  KFbxGeoLine3 TransformLine(const KFbxGeoLine3& line, const KFbxGeoAffine& n) const;
  KFbxGeoRay3 TransformRay(const KFbxGeoRay3& ray) const {
    return {TransformPoint(ray.origin), TransformVector(ray.vector)};
  }
  KFbxGeoFrame TransformFrame(const KFbxGeoFrame& frame, const KFbxGeoAffine& n) const;
  KFbxGeoBox3 TransformBox(const KFbxGeoBox3& box) const;
  KFbxGeoLine3 TransformLineWithNormalMatrix(const KFbxGeoLine3& line) const;
  KFbxGeoFrame TransformFrameWithNormalMatrix(const KFbxGeoFrame& frame) const;

  void Rotate(double angle, const KFbxGeoVec3& axis);
  void RotateAboutLine(double angle, const KFbxGeoRay3& ray);
  void RotateDirectionTo(const KFbxGeoDir3& a, const KFbxGeoDir3& b);
  void ReflectInPlane(const KFbxGeoRay3& ray);

  // False (transform unchanged) when a pivot falls below Epsilon.
  bool Invert();
  bool InvertCofactor();
  KFbxGeoAffine Inverted() const {
    KFbxGeoAffine c = *this;
    c.Invert();
    return c;
  }
  KFbxGeoAffine NormalMatrix(bool* ok) const;
  KFbxGeoAffine NormalMatrixOriented(bool* ok) const;
};

}  // namespace KFbxTess
