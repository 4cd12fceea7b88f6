// Quaternion value class and the rotation, frame and chain functions.

#include "interchange/base/math/KFbxQuat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kQuatDegToRad = 0.017453292519943295;
// Half the factor above, because a quaternion holds the sine and cosine of half the turn.
constexpr double kQuatHalfDegToRad = 0.008726646259971648;

double quatMathRowLength(const KFbxAffineMat44& m, int row) {
  const double x = m.Get(row, 0), y = m.Get(row, 1), z = m.Get(row, 2);
  return std::sqrt(x * x + y * y + z * z);
}

KFbxVector4 quatMathCross(const KFbxVector4& a, const KFbxVector4& b) {
  return KFbxVector4(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0.0);
}

// Leaves w out, so whatever a caller's vector carries there cannot affect lengths or angles.
double quatMathDot(const KFbxVector4& a, const KFbxVector4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void quatMathSetRow(KFbxAffineMat44& m, int row, const KFbxVector4& v) {
  for (int c = 0; c < 3; ++c)
    m.SetElement(row, c, v[c]);
}

KFbxVector4 quatMathRow(const KFbxAffineMat44& m, int row) {
  return KFbxVector4(m.Get(row, 0), m.Get(row, 1), m.Get(row, 2), 0.0);
}

// Unlike SetIdentity this leaves the translation and the fourth column alone.
void quatMathSet3x3Identity(KFbxAffineMat44& m) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      m.SetElement(r, c, r == c ? 1.0 : 0.0);
}

}  // namespace

void KFbxQuat::Set(double x, double y, double z, double w) {
  mData[0] = x;
  mData[1] = y;
  mData[2] = z;
  mData[3] = w;
}

// Adds to all four components, w included.
KFbxQuat& KFbxQuat::operator+=(double s) {
  for (double& v : mData)
    v += s;
  return *this;
}
KFbxQuat& KFbxQuat::operator-=(double s) {
  for (double& v : mData)
    v -= s;
  return *this;
}
KFbxQuat& KFbxQuat::operator*=(double s) {
  for (double& v : mData)
    v *= s;
  return *this;
}
KFbxQuat& KFbxQuat::operator/=(double s) {
  for (double& v : mData)
    v /= s;
  return *this;
}
KFbxQuat& KFbxQuat::operator+=(const KFbxQuat& q) {
  for (int i = 0; i < 4; ++i)
    mData[i] += q.mData[i];
  return *this;
}
KFbxQuat& KFbxQuat::operator-=(const KFbxQuat& q) {
  for (int i = 0; i < 4; ++i)
    mData[i] -= q.mData[i];
  return *this;
}
// Multiplies component by component and does not compose rotations, so a *= b differs from a = a *
// b; operator* is the quaternion product.
KFbxQuat& KFbxQuat::operator*=(const KFbxQuat& q) {
  for (int i = 0; i < 4; ++i)
    mData[i] *= q.mData[i];
  return *this;
}
KFbxQuat& KFbxQuat::operator/=(const KFbxQuat& q) {
  for (int i = 0; i < 4; ++i)
    mData[i] /= q.mData[i];
  return *this;
}
KFbxQuat KFbxQuat::operator+(double s) const { return KFbxQuat(*this) += s; }
KFbxQuat KFbxQuat::operator-(double s) const { return KFbxQuat(*this) -= s; }
KFbxQuat KFbxQuat::operator*(double s) const { return KFbxQuat(*this) *= s; }
KFbxQuat KFbxQuat::operator/(double s) const { return KFbxQuat(*this) /= s; }
KFbxQuat KFbxQuat::operator-() const { return KFbxQuat(-mData[0], -mData[1], -mData[2], -mData[3]); }
KFbxQuat KFbxQuat::operator+(const KFbxQuat& q) const { return KFbxQuat(*this) += q; }
KFbxQuat KFbxQuat::operator-(const KFbxQuat& q) const { return KFbxQuat(*this) -= q; }
KFbxQuat KFbxQuat::ComponentProduct(const KFbxQuat& q) const { return KFbxQuat(*this) *= q; }
KFbxQuat KFbxQuat::ComponentQuotient(const KFbxQuat& q) const { return KFbxQuat(*this) /= q; }

KFbxQuat KFbxQuat::operator*(const KFbxQuat& q) const {
  KFbxQuat result;
  KFbxQuaternionMultiply(result.mData, mData, q.mData);
  return result;
}

double KFbxQuat::Dot(const KFbxQuat& q) const { return KFbxQuatDot(mData, q.mData); }
double KFbxQuat::Length() const { return std::sqrt(Dot(*this)); }

// The length must not be zero. It is computed before the division starts changing the components.
void KFbxQuat::Normalize() { *this /= Length(); }

void KFbxQuat::Conjugate() {
  mData[0] = -mData[0];
  mData[1] = -mData[1];
  mData[2] = -mData[2];
}

// The conjugate over the squared length: (0, 0, 0, 2) has n = 4 and gives w = 0.5. A unit
// quaternion needs no division, and a zero one yields zero instead of dividing by zero.
void KFbxQuat::Inverse() {
  const double n = Dot(*this);
  if (n == 0.0) {
    Set(0.0, 0.0, 0.0, 0.0);
  } else if (n == 1.0) {
    Conjugate();
  } else {
    Set(-mData[0] / n, -mData[1] / n, -mData[2] / n, mData[3] / n);
  }
}

// With a tolerance the answer is 0 or 1 and gives no order. Without one it follows the bytes, not
// the numeric values, so 0.0 and -0.0 compare as different.
int KFbxQuat::Compare(const KFbxQuat& q, double tolerance) const {
  if (tolerance != 0.0) {
    for (int i = 0; i < 4; ++i)
      if (std::fabs(mData[i] - q.mData[i]) > tolerance) return 1;
    return 0;
  }
  const int order = std::memcmp(mData, q.mData, sizeof mData);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

void KFbxQuat::SetFromEuler(double x, double y, double z) {
  const double a = x * kQuatHalfDegToRad, b = y * kQuatHalfDegToRad, c = z * kQuatHalfDegToRad;
  const double sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sc = std::sin(c),
               cc = std::cos(c);
  Set(sa * cb * cc, ca * sb + sa * sc, ca * sc - sa * sb, ca * cb * cc);
  Normalize();
}

// Splits the rotation into a twist about X (component 0) and two swing angles, all in radians,
// working on a normalised copy. A turn of 90 degrees about X has X = W, so tau is pi/4 and the
// result is (pi/2, 0, 0).
KFbxVector4 KFbxQuat::GetSwingTwist() const {
  KFbxQuat n(*this);
  n.Normalize();
  const double X = n[0], Y = n[1], Z = n[2], W = n[3];
  // a and b are the x and y of the turned X axis and c is its z negated; the swing depends on this
  // axis alone.
  const double a = 1.0 - 2.0 * (Y * Y + Z * Z);
  const double b = 2.0 * (X * Y + Z * W);
  const double c = 2.0 * (W * Y - X * Z);
  const double L = std::sqrt((1.0 + a) * (1.0 + a) + b * b + c * c);
  const double bn = b / L, cn = c / L;
  const double P = bn * bn * cn * cn;
  double m = 1.0;
  // m squared is the smaller root of P * u * u - u + 1 = 0. It tends to 1 as P goes to 0, where
  // the formula would become 0 / 0, so small P keeps m = 1. The max stops rounding from giving a
  // negative square root.
  if (P > 1e-6) m = std::sqrt((1.0 - std::sqrt(std::max(0.0, 1.0 - 4.0 * P))) / (2.0 * P));
  // X / W grows without bound as W nears zero; its arctangent is then taken as pi/2, a half turn
  // of twist.
  const double tau = std::fabs(W) <= 1e-6 ? 1.5707963267948966 : std::atan(X / W);
  return KFbxVector4(2.0 * tau, 2.0 * std::asin(m * cn), 2.0 * std::asin(m * bn), 0.0);
}

void KFbxQuat::SetFromVectors(const KFbxVector4& a, const KFbxVector4& b) { *this = KFbxQuatBetweenVectors(a, b); }

// Column 3 of rows 0 to 2 in out is not written and keeps its old values.
void KFbxAffineCopy(KFbxAffineMat44& out, const KFbxAffineMat44& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c)
      out.SetElement(r, c, m.Get(r, c));
  out.SetElement(3, 3, m.Get(3, 3));
}

// Finds the transform that, applied before a, gives b. The rows of a must be perpendicular and
// non-zero, since its inverse is taken as the transpose over squared row lengths: a row (2,0,0)
// becomes a column (0.5,0,0).
void KFbxRelativeTransform(KFbxAffineMat44& out, const KFbxAffineMat44& a, const KFbxAffineMat44& b) {
  double inverse[3][3];
  for (int i = 0; i < 3; ++i) {
    const double len = quatMathRowLength(a, i);
    const double scale = 1.0 / (len * len);
    for (int j = 0; j < 3; ++j)
      inverse[j][i] = a.Get(i, j) * scale;
  }
  // Collected locally so that out may be a or b.
  double rows[4][3];
  for (int r = 0; r < 4; ++r) {
    double source[3];
    for (int k = 0; k < 3; ++k)
      source[k] = r < 3 ? b.Get(r, k) : b.Get(3, k) - a.Get(3, k);
    for (int c = 0; c < 3; ++c)
      rows[r][c] = source[0] * inverse[0][c] + source[1] * inverse[1][c] + source[2] * inverse[2][c];
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c)
      out.SetElement(r, c, rows[r][c]);
}

double KFbxQuatDot(const double a[4], const double b[4]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

void KFbxQuatScale(double out[4], const double q[4], double factor) {
  for (int i = 0; i < 4; ++i)
    out[i] = q[i] * factor;
}

void KFbxQuatAdd(double out[4], const double a[4], const double b[4]) {
  for (int i = 0; i < 4; ++i)
    out[i] = a[i] + b[i];
}

void KFbxComposeTRS(KFbxAffineMat44& out, const KFbxVector4& t, const KFbxAffineMat44& r, const KFbxVector4& s) {
  for (int i = 0; i < 3; ++i) {
    for (int c = 0; c < 3; ++c)
      out.SetElement(i, c, r.Get(i, c) * s[i]);
    out.SetElement(i, 3, 0.0);
  }
  for (int c = 0; c < 3; ++c)
    out.SetElement(3, c, t[c]);
  out.SetElement(3, 3, 1.0);
}

// Lengths are negated together for a mirrored matrix when sign is set, which leaves r a proper
// rotation: rows X, Y, -Z give s = (-1,-1,-1) and r with rows -X, -Y, Z. Without sign, s is
// positive and r keeps the mirroring. Each linear row must have a non-zero length; row 3 and
// column 3 of r are not written.
static void quatMathDecompose(KFbxVector4& t, KFbxAffineMat44& r, KFbxVector4& s, const KFbxAffineMat44& m, bool sign) {
  const double factor = sign && KFbxIsMirrored(m) ? -1.0 : 1.0;
  double lengths[3];
  for (int i = 0; i < 3; ++i)
    lengths[i] = factor * quatMathRowLength(m, i);
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 3; ++c)
      r.SetElement(i, c, m.Get(i, c) / lengths[i]);
  s.Set(lengths[0], lengths[1], lengths[2], 0.0);
  t.Set(m.Get(3, 0), m.Get(3, 1), m.Get(3, 2), 1.0);
}

void KFbxDecomposeTRS(KFbxVector4& t, KFbxAffineMat44& r, KFbxVector4& s, const KFbxAffineMat44& m) {
  quatMathDecompose(t, r, s, m, false);
}

void KFbxDecomposeTRSSigned(KFbxVector4& t, KFbxAffineMat44& r, KFbxVector4& s, const KFbxAffineMat44& m) {
  quatMathDecompose(t, r, s, m, true);
}

bool KFbxIsMirrored(const KFbxAffineMat44& m) { return KFbxDeterminant3x3(m.Double44()) < 0.0; }

void KFbxNormalizeRows(KFbxAffineMat44& out, const KFbxAffineMat44& m) {
  for (int i = 0; i < 3; ++i) {
    KFbxVector4 row = quatMathRow(m, i);
    row.Normalize();
    quatMathSetRow(out, i, row);
  }
}

// Gives m the row directions of r while keeping its own scaling. This holds when the rows of r are
// unit length, otherwise their lengths multiply in.
void KFbxApplyRowLengths(KFbxAffineMat44& m, const KFbxAffineMat44& r) {
  for (int i = 0; i < 3; ++i) {
    const double len = quatMathRowLength(m, i);
    for (int c = 0; c < 3; ++c)
      m.SetElement(i, c, r.Get(i, c) * len);
  }
}

// The general vector-to-vector form with (1,0,0) as the start, so v must be unit length. The
// result is not normalised.
KFbxQuat KFbxQuatFromXAxis(const KFbxVector4& v) { return KFbxQuat(0.0, -v[2], v[1], v[0] + 1.0); }

// Cross product and 1 + cosine form the half-angle quaternion up to a positive factor. X to Y
// gives (0,0,1,1), a turn of 90 degrees with length sqrt(2). Opposite vectors give all zeros, as
// they leave the axis open.
KFbxQuat KFbxQuatBetweenUnitVectors(const float a[3], const float b[3]) {
  const double ax = a[0], ay = a[1], az = a[2], bx = b[0], by = b[1], bz = b[2];
  return KFbxQuat(ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx, ax * bx + ay * by + az * bz + 1.0);
}

// The product of the lengths replaces the 1 of the unit version, so any lengths work: (2,0,0) to
// (0,3,0) gives (0,0,6,6). Callers needing a unit quaternion must normalise.
KFbxQuat KFbxQuatBetweenVectors(const KFbxVector4& a, const KFbxVector4& b) {
  const KFbxVector4 axis = quatMathCross(a, b);
  const double w = std::sqrt(quatMathDot(a, a)) * std::sqrt(quatMathDot(b, b)) + quatMathDot(a, b);
  return KFbxQuat(axis[0], axis[1], axis[2], w);
}

KFbxQuat KFbxQuatBetweenVectors(const float a[3], const float b[3]) {
  return KFbxQuatBetweenVectors(KFbxVector4(a[0], a[1], a[2]), KFbxVector4(b[0], b[1], b[2]));
}

// The rotation swings edge p0-p1 onto the direction of edge p0-p2.
KFbxQuat KFbxQuatFromTriangle(const KFbxVector4& p0, const KFbxVector4& p1, const KFbxVector4& p2) {
  return KFbxQuatBetweenVectors(p1.Subtract(p0), p2.Subtract(p0));
}

// The dot product is the sine of the half angle, so both vectors should be unit length; beyond 1
// the square root has no real value. A dot of 0.5 gives a half angle of 30 degrees, a turn of 60
// about a.
KFbxQuat KFbxQuatFromProjection(const KFbxVector4& a, const KFbxVector4& b) {
  const double d = quatMathDot(a, b);
  return KFbxQuat(d * a[0], d * a[1], d * a[2], std::sqrt(1.0 - d * d));
}

// The angle is in radians and the axis must be unit length for a unit result.
KFbxQuat KFbxQuatFromAxisAngle(const KFbxVector4& axis, double angle) {
  const double s = std::sin(angle / 2.0);
  return KFbxQuat(s * axis[0], s * axis[1], s * axis[2], std::cos(angle / 2.0));
}

// Compares squared half-angle cosines, which holds for limits from 0 to 180 degrees and for q of
// any length. With a limit of 90, (1,0,0,0) becomes about (0.707,0,0,0.707). A clamped q comes out
// unit length, while one within the limit keeps its length.
void KFbxQuatClampAngle(KFbxQuat& q, double maxDegrees) {
  const double c = std::cos(maxDegrees * kQuatHalfDegToRad);
  const double norm = q.Dot(q);
  const double w = q[3];
  if (norm == 0.0 || c * c <= w * w / norm) return;
  const double vectorNorm = norm - w * w;
  // vectorNorm cannot be zero here: the test above passed w * w / norm below c * c, which is at
  // most 1.
  const double factor = std::sqrt((1.0 - c * c) / vectorNorm);
  for (int i = 0; i < 3; ++i)
    q[i] *= factor;
  // Keeping the sign of w leaves the axis and the sense of the turn as they were.
  q[3] = w < 0.0 ? -c : c;
}

// Row 0 keeps its direction and row 1 only fixes the plane. Row 2 is not read but rebuilt as their
// cross product, so a mirrored frame comes out right-handed.
void KFbxOrthonormalizeFrame(KFbxAffineMat44& frame) {
  KFbxVector4 axis0 = quatMathRow(frame, 0);
  axis0.Normalize();
  KFbxVector4 axis2 = quatMathCross(axis0, quatMathRow(frame, 1));
  axis2.Normalize();
  // The cross product of two perpendicular unit vectors is unit length already.
  const KFbxVector4 axis1 = quatMathCross(axis2, axis0);
  quatMathSetRow(frame, 0, axis0);
  quatMathSetRow(frame, 1, axis1);
  quatMathSetRow(frame, 2, axis2);
}

// The origin goes to the centroid, row 0 along the first edge and row 2 along the normal. area is
// the length of the cross product, twice the triangle's area, and ratio is the sine of the angle
// at p0. Points (0,0,0), (3,0,0), (0,4,0) give 12 and 1.
void KFbxFrameFromPoints(KFbxAffineMat44& frame, double& area, double& ratio, const KFbxVector4& p0,
                         const KFbxVector4& p1, const KFbxVector4& p2) {
  frame.SetIdentity();
  for (int c = 0; c < 3; ++c)
    frame.SetElement(3, c, (p0[c] + p1[c] + p2[c]) / 3.0);
  const KFbxVector4 edge1 = p1.Subtract(p0), edge2 = p2.Subtract(p0);
  KFbxVector4 normal = quatMathCross(edge1, edge2);
  area = std::sqrt(quatMathDot(normal, normal));
  // Caught before the divisions, since coinciding or collinear points have no normal. The frame
  // then keeps identity axes at the centroid.
  if (area == 0.0) {
    ratio = 0.0;
    return;
  }
  ratio = area / (std::sqrt(quatMathDot(edge1, edge1)) * std::sqrt(quatMathDot(edge2, edge2)));
  normal.Normalize();
  KFbxVector4 axis0 = edge1.Subtract(normal.MultiplyScalar(quatMathDot(edge1, normal)));
  axis0.Normalize();
  quatMathSetRow(frame, 0, axis0);
  quatMathSetRow(frame, 1, quatMathCross(normal, axis0));
  quatMathSetRow(frame, 2, normal);
}

// Row 0 follows dir, row 1 is perpendicular to dir and up, and row 2 points away from up: dir X
// with up Y gives rows X, Z, -Y. Returns the length of dir in every case; a zero dir, or an up
// parallel to it, sets the 3x3 to the identity. Translation is kept.
double KFbxAimFrame(KFbxAffineMat44& m, const KFbxVector4& dir, const KFbxVector4& up) {
  const double length = std::sqrt(quatMathDot(dir, dir));
  KFbxVector4 row0 = dir;
  row0[3] = 0.0;
  row0.Normalize();
  KFbxVector4 row1 = quatMathCross(row0, up);
  const double crossLength = std::sqrt(quatMathDot(row1, row1));
  if (length == 0.0 || crossLength == 0.0) {
    quatMathSet3x3Identity(m);
    return length;
  }
  row1.Normalize();
  quatMathSetRow(m, 0, row0);
  quatMathSetRow(m, 1, row1);
  quatMathSetRow(m, 2, quatMathCross(row0, row1));
  return length;
}

void KFbxAimRotation(KFbxAffineMat44& m, const KFbxVector4& dir, double rollDegrees) {
  KFbxVector4 row0 = dir;
  row0[3] = 0.0;
  row0.Normalize();
  // Perpendicular to row0 and lying in the XY plane; it vanishes when dir runs along Z, where Y
  // serves instead.
  KFbxVector4 row1(-row0[1], row0[0], 0.0, 0.0);
  if (quatMathDot(row1, row1) == 0.0)
    row1.Set(0.0, 1.0, 0.0, 0.0);
  else
    row1.Normalize();
  KFbxVector4 row2 = quatMathCross(row0, row1);
  if (rollDegrees != 0.0) {
    const double s = std::sin(rollDegrees * kQuatDegToRad), c = std::cos(rollDegrees * kQuatDegToRad);
    // Both turned rows are computed before either is replaced, as each needs the old pair. A roll
    // of 90 degrees takes row1 to row2 and row2 to -row1.
    const KFbxVector4 turned1 = row1.MultiplyScalar(c).Add(row2.MultiplyScalar(s));
    const KFbxVector4 turned2 = row2.MultiplyScalar(c).Subtract(row1.MultiplyScalar(s));
    row1 = turned1;
    row2 = turned2;
  }
  quatMathSetRow(m, 0, row0);
  quatMathSetRow(m, 1, row1);
  quatMathSetRow(m, 2, row2);
}

// Law of cosines for the angle, in radians, between segments a and b whose ends lie d apart: 3, 4
// and 5 give pi/2. A d beyond a + b gives the straight pi, and one too short to reach gives 0.
// Both segments must be non-zero.
double KFbxTwoSegmentAngle(double d, double a, double b) {
  const double reach = std::min(d, a + b);
  const double cosine = (a * a + b * b - reach * reach) / (2.0 * a * b);
  return std::acos(std::clamp(cosine, -1.0, 1.0));
}

// Turns about origin so that point lands at the given y, keeping its distance and horizontal
// heading. From origin 0, point (5,0,0) with height 3 goes to (4,3,0).
void KFbxHeightRotation(KFbxAffineMat44& m, const KFbxVector4& origin, const KFbxVector4& point, double height) {
  m.SetIdentity();
  const KFbxVector4 v = point.Subtract(origin);
  const double radius = std::sqrt(quatMathDot(v, v));
  if (radius == 0.0) return;
  KFbxVector4 horizontal(v[0], 0.0, v[2], 0.0);
  // A point straight above or below has no heading, so X is chosen.
  if (quatMathDot(horizontal, horizontal) == 0.0)
    horizontal.Set(1.0, 0.0, 0.0, 0.0);
  else
    horizontal.Normalize();
  // A height out of reach is limited to the top or bottom of the sphere around origin.
  const double y = std::clamp(height - origin[1], -radius, radius);
  const double across = std::sqrt(std::max(0.0, radius * radius - y * y));
  const KFbxVector4 target(horizontal[0] * across, y, horizontal[2] * across, 0.0);
  const KFbxQuat q = KFbxQuatBetweenVectors(v, target);
  KFbxQuaternionToMatrix(m.Double44(), q.Buffer());
  // Keep the origin fixed: t = origin - origin . R.
  for (int c = 0; c < 3; ++c) {
    const double image = origin[0] * m.Get(0, c) + origin[1] * m.Get(1, c) + origin[2] * m.Get(2, c);
    m.SetElement(3, c, origin[c] - image);
  }
}

// The ends are returned exactly for t outside 0 to 1, so there is no extrapolation; w of out is
// untouched.
void KFbxLerpVector3(KFbxVector4& out, const KFbxVector4& a, const KFbxVector4& b, double t) {
  for (int c = 0; c < 3; ++c)
    out[c] = t <= 0.0 ? a[c] : t >= 1.0 ? b[c] : (1.0 - t) * a[c] + t * b[c];
}

// At or beyond the ends the source 3x3 is copied as it is, with any scaling. In between,
// quaternions are blended linearly, so the turning speed is not quite even.
void KFbxInterpolateRotation(KFbxAffineMat44& out, const KFbxAffineMat44& ma, const KFbxAffineMat44& mb, double t) {
  if (t <= 0.0 || t >= 1.0) {
    const KFbxAffineMat44& source = t <= 0.0 ? ma : mb;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        out.SetElement(r, c, source.Get(r, c));
    return;
  }
  double qa[4], qb[4];
  KFbxMatrixToQuaternion(qa, ma.Double44());
  KFbxMatrixToQuaternion(qb, mb.Double44());
  // q and -q are the same rotation; flipping one takes the shorter way round. Without this,
  // (0,0,0,1) and (0,0,0,-1) would cancel to zero at t = 0.5.
  if (KFbxQuatDot(qa, qb) < 0.0) KFbxQuatScale(qa, qa, -1.0);
  double blend[4];
  for (int i = 0; i < 4; ++i)
    blend[i] = (1.0 - t) * qa[i] + t * qb[i];
  KFbxQuaternionToMatrix(out.Double44(), blend);
}

// Scales columns, that is along the outer axes, then measures the effect along the rows of m. With
// rows (0,1,0), (-1,0,0), (0,0,1), s = (2,3,1) gives (3,2,1). Results are lengths, so signs are
// lost.
void KFbxScalingInFrame(KFbxVector4& out, const KFbxAffineMat44& m, const KFbxVector4& s) {
  KFbxAffineMat44 scaled(m);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      scaled.SetElement(r, c, m.Get(r, c) * s[c]);
  KFbxAffineMat44 relative;
  KFbxRelativeTransform(relative, m, scaled);
  out.Set(quatMathRowLength(relative, 0), quatMathRowLength(relative, 1), quatMathRowLength(relative, 2), 0.0);
}

// Bends the chain towards the target by turning, from the last joint but one back to the first,
// everything beyond a joint about that joint. Joint 0 stays in place. All iterations run, with no
// early stop on arrival. reach must not be zero.
void KFbxChainSolve(KFbxVector4* joints, int count, double reach, const double target[3], int iterations) {
  if (iterations < 1 || count < 2) return;
  const KFbxVector4 goal(target[0], target[1], target[2], 0.0);
  for (int iteration = 0; iteration < iterations; ++iteration) {
    for (int g = count - 2; g >= 0; --g) {
      const KFbxVector4 base(joints[g][0], joints[g][1], joints[g][2], 0.0);
      // Read afresh for each joint, because the turn before it has moved the chain's end.
      const KFbxVector4 e =
          KFbxVector4(joints[count - 1][0], joints[count - 1][1], joints[count - 1][2]).Subtract(base);
      const KFbxVector4 t = goal.Subtract(base);
      KFbxQuat q = KFbxQuatBetweenVectors(e, t);
      const double eLength = std::sqrt(quatMathDot(e, e));
      // Equals (eLength / reach) squared, with zero length kept away from the logarithm. Scaling
      // the vector part damps the turn: at half the reach the weight is 0.25, and a 90 degree turn
      // shrinks to about 28. Joints near the end therefore move less.
      const double weight = eLength == 0.0 ? 0.0 : std::exp(2.0 * std::log(eLength)) / (reach * reach);
      for (int i = 0; i < 3; ++i)
        q[i] *= weight;
      double rotation[4][4];
      KFbxMatrixSetIdentity(rotation);
      KFbxQuaternionToMatrix(rotation, q.Buffer());
      for (int j = g + 1; j < count; ++j) {
        // Taken in full before the joint is overwritten, since each new coordinate needs all three
        // old ones.
        double offset[3];
        for (int c = 0; c < 3; ++c)
          offset[c] = joints[j][c] - base[c];
        for (int c = 0; c < 3; ++c)
          joints[j][c] = base[c] + offset[0] * rotation[0][c] + offset[1] * rotation[1][c] + offset[2] * rotation[2][c];
      }
    }
  }
}
