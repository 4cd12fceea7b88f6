#pragma once
// Quaternions (x, y, z, w) and the small rotation, frame and chain functions
// on the kit's affine matrices and vectors. Angles are in degrees unless a
// function says radians; matrices use the row-vector layout of KFbxMat44.h.

#include "interchange/base/math/KFbxMat44.h"

class KFbxQuat {
public:
  KFbxQuat() : mData{0.0, 0.0, 0.0, 0.0} {}
  KFbxQuat(double x, double y, double z, double w) : mData{x, y, z, w} {}
  KFbxQuat(const KFbxQuat& other) = default;
  KFbxQuat& operator=(const KFbxQuat& other) = default;

  void Set(double x, double y, double z, double w);
  double& operator[](int i) { return mData[i]; }
  double operator[](int i) const { return mData[i]; }
  double GetAt(int i) const { return mData[i]; }
  void SetAt(int i, double value) { mData[i] = value; }
  double* Buffer() { return mData; }
  const double* Buffer() const { return mData; }

  KFbxQuat& operator+=(double s);
  KFbxQuat& operator-=(double s);
  KFbxQuat& operator*=(double s);
  KFbxQuat& operator/=(double s);
  // Component-wise.
  KFbxQuat& operator+=(const KFbxQuat& q);
  KFbxQuat& operator-=(const KFbxQuat& q);
  KFbxQuat& operator*=(const KFbxQuat& q);
  KFbxQuat& operator/=(const KFbxQuat& q);
  KFbxQuat operator+(double s) const;
  KFbxQuat operator-(double s) const;
  KFbxQuat operator*(double s) const;
  KFbxQuat operator/(double s) const;
  KFbxQuat operator-() const;
  KFbxQuat operator+(const KFbxQuat& q) const;
  KFbxQuat operator-(const KFbxQuat& q) const;
  KFbxQuat ComponentProduct(const KFbxQuat& q) const;
  KFbxQuat ComponentQuotient(const KFbxQuat& q) const;
  // Quaternion (Hamilton) product this . q.
  KFbxQuat operator*(const KFbxQuat& q) const;

  double Dot(const KFbxQuat& q) const;
  double Length() const;
  // Divides by the length (no guard for the zero quaternion).
  void Normalize();
  void Conjugate();
  // Zero stays zero; a unit quaternion is conjugated; otherwise conjugate / |q|^2.
  void Inverse();
  // tolerance != 0: 1 when a component differs by more than it, else 0;
  // tolerance 0: byte-wise three-way comparison of the 32-byte images.
  int Compare(const KFbxQuat& q, double tolerance) const;
  bool operator==(const KFbxQuat& q) const { return Compare(q, 1e-6) == 0; }
  bool operator!=(const KFbxQuat& q) const { return Compare(q, 1e-6) != 0; }

  // The kit's shortened half-angle products, normalised.
  void SetFromEuler(double x, double y, double z);
  // (twist about X, swing about Y, swing about Z, 0), radians.
  KFbxVector4 GetSwingTwist() const;
  // The rotation taking direction a onto direction b (unnormalised).
  void SetFromVectors(const KFbxVector4& a, const KFbxVector4& b);

private:
  double mData[4];
};

// Copies rows 0-2 columns 0-2, row 3 columns 0-2 and [3][3].
void KFbxAffineCopy(KFbxAffineMat44& out, const KFbxAffineMat44& m);
// out = b . inverse(a) (b applied first) for a with mutually orthogonal rows 0-2;
// out may be a or b.
void KFbxRelativeTransform(KFbxAffineMat44& out, const KFbxAffineMat44& a, const KFbxAffineMat44& b);

double KFbxQuatDot(const double a[4], const double b[4]);
void KFbxQuatScale(double out[4], const double q[4], double factor);
void KFbxQuatAdd(double out[4], const double a[4], const double b[4]);

// Rows 0-2 = R's rows scaled by S's components, row 3 = T (w 1).
void KFbxComposeTRS(KFbxAffineMat44& out, const KFbxVector4& t, const KFbxAffineMat44& r, const KFbxVector4& s);
// S = row lengths, R = rows / lengths, T = row 3.
void KFbxDecomposeTRS(KFbxVector4& t, KFbxAffineMat44& r, KFbxVector4& s, const KFbxAffineMat44& m);
// As KFbxDecomposeTRS with all three scale factors negated for a mirrored matrix.
void KFbxDecomposeTRSSigned(KFbxVector4& t, KFbxAffineMat44& r, KFbxVector4& s, const KFbxAffineMat44& m);
bool KFbxIsMirrored(const KFbxAffineMat44& m);
void KFbxNormalizeRows(KFbxAffineMat44& out, const KFbxAffineMat44& m);
// Row i of m becomes row i of r times the length m's row i had.
void KFbxApplyRowLengths(KFbxAffineMat44& m, const KFbxAffineMat44& r);

// Unnormalised rotation taking the X axis onto the unit vector v.
KFbxQuat KFbxQuatFromXAxis(const KFbxVector4& v);
KFbxQuat KFbxQuatBetweenUnitVectors(const float a[3], const float b[3]);
KFbxQuat KFbxQuatBetweenVectors(const KFbxVector4& a, const KFbxVector4& b);
KFbxQuat KFbxQuatBetweenVectors(const float a[3], const float b[3]);
KFbxQuat KFbxQuatFromTriangle(const KFbxVector4& p0, const KFbxVector4& p1, const KFbxVector4& p2);
KFbxQuat KFbxQuatFromProjection(const KFbxVector4& a, const KFbxVector4& b);
// angle in radians.
KFbxQuat KFbxQuatFromAxisAngle(const KFbxVector4& axis, double angle);
// Shortens a rotation beyond maxDegrees to maxDegrees about the same axis.
void KFbxQuatClampAngle(KFbxQuat& q, double maxDegrees);

// Frames: rows 0-2 the axes, row 3 the origin.
void KFbxOrthonormalizeFrame(KFbxAffineMat44& frame);
// Origin = centroid, axis 2 = triangle normal, axis 0 along p1 - p0; a
// degenerate triangle gives area 0, ratio 0 and the identity axes.
void KFbxFrameFromPoints(KFbxAffineMat44& frame, double& area, double& ratio, const KFbxVector4& p0,
                         const KFbxVector4& p1, const KFbxVector4& p2);
// Returns |dir|; identity when dir or dir x up has zero length.
double KFbxAimFrame(KFbxAffineMat44& m, const KFbxVector4& dir, const KFbxVector4& up);
// 3x3 only (the rest of m untouched).
void KFbxAimRotation(KFbxAffineMat44& m, const KFbxVector4& dir, double rollDegrees);
// Radians between segments of lengths a and b whose free ends are d apart.
double KFbxTwoSegmentAngle(double d, double a, double b);
// Rotation about origin (a full transform) raising or lowering point to y = height.
void KFbxHeightRotation(KFbxAffineMat44& m, const KFbxVector4& origin, const KFbxVector4& point, double height);
void KFbxLerpVector3(KFbxVector4& out, const KFbxVector4& a, const KFbxVector4& b, double t);
// 3x3 only.
void KFbxInterpolateRotation(KFbxAffineMat44& out, const KFbxAffineMat44& ma, const KFbxAffineMat44& mb, double t);
// Row lengths of m . diag(s) . inverse(m).
void KFbxScalingInFrame(KFbxVector4& out, const KFbxAffineMat44& m, const KFbxVector4& s);
// Cyclic-coordinate chain solve of count joints toward target.
void KFbxChainSolve(KFbxVector4* joints, int count, double reach, const double target[3], int iterations);
