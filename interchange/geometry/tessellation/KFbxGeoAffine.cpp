/*
 * Builds, combines, inverts and applies affine transforms held as three axis vectors and a
 * translation. X, Y and Z are the images of the unit axes, and Multiply(a, b) applies b first and
 * a second. The in-place rotations and the reflection put their step in front of the existing
 * transform, so it acts in the transform's own coordinates. Lines and frames can take a second
 * matrix for directions and normals, normally from NormalMatrix, which builds on Invert.
 */
#include "interchange/geometry/tessellation/KFbxGeoAffine.h"

#include <utility>

namespace KFbxTess {

namespace {
// One absolute limit serves both the determinant and the elimination pivots. These scale
// differently: a uniform scale of 0.01 has pivots of 0.01 but a determinant of 0.000001, so the
// two kinds of test need not agree on small transforms.
constexpr double kAfEps = KFbxGeoTolerance::Epsilon;
// The linear part applied to the new transform's axes, translation composed.
KFbxGeoAffine AfCompose(const KFbxGeoAffine& self, const KFbxGeoAffine& applied) {
  return KFbxGeoAffine::Multiply(self, applied);
}
}  // namespace

KFbxGeoAffine KFbxGeoAffine::Identity() { return UniformScale(1); }
KFbxGeoAffine KFbxGeoAffine::Zero() { return UniformScale(0); }

KFbxGeoAffine KFbxGeoAffine::UniformScale(double s) {
  KFbxGeoAffine m;
  m.X = {s, 0, 0};
  m.Y = {0, s, 0};
  m.Z = {0, 0, s};
  m.T = {0, 0, 0};
  return m;
}

KFbxGeoAffine KFbxGeoAffine::FromFloats(const float v[12]) {
  KFbxGeoAffine m;
  KFbxGeoVec3* axes[4] = {&m.X, &m.Y, &m.Z, &m.T};
  for (int i = 0; i < 4; ++i)
    *axes[i] = {v[3 * i], v[3 * i + 1], v[3 * i + 2]};
  return m;
}

// The fourth column is dropped and row 3 becomes the translation, so the input must be laid out
// for row vectors with 0, 0, 0, 1 in that column.
KFbxGeoAffine KFbxGeoAffine::FromRows(const double rows[4][4]) {
  KFbxGeoAffine m;
  KFbxGeoVec3* axes[4] = {&m.X, &m.Y, &m.Z, &m.T};
  for (int i = 0; i < 4; ++i)
    *axes[i] = {rows[i][0], rows[i][1], rows[i][2]};
  return m;
}

KFbxGeoAffine KFbxGeoAffine::OuterProduct(const KFbxGeoVec3& u, const KFbxGeoVec3& v) {
  // Starting from Zero clears the translation too, which matters because Rotate and ReflectInPlane
  // add and subtract this result as a whole.
  KFbxGeoAffine m = Zero();
  m.X = v * u.x;
  m.Y = v * u.y;
  m.Z = v * u.z;
  return m;
}

// Each axis vector is the unit axis crossed with a, in that order: for a = (0, 0, 1), X becomes
// (0, -1, 0).
KFbxGeoAffine KFbxGeoAffine::CrossMatrix(const KFbxGeoVec3& a) {
  KFbxGeoAffine m = Zero();
  m.X = {0, -a.z, a.y};
  m.Y = {a.z, 0, -a.x};
  m.Z = {-a.y, a.x, 0};
  return m;
}

bool KFbxGeoAffine::NearEqual(const KFbxGeoAffine& a, const KFbxGeoAffine& b, double t) {
  return KFbxTess::NearEqual(a.X, b.X, t) && KFbxTess::NearEqual(a.Y, b.Y, t) && KFbxTess::NearEqual(a.Z, b.Z, t) &&
         KFbxTess::NearEqual(a.T, b.T, t);
}

KFbxGeoAffine KFbxGeoAffine::Multiply(const KFbxGeoAffine& a, const KFbxGeoAffine& b) {
  KFbxGeoAffine m;
  m.X = a.TransformVector(b.X);
  m.Y = a.TransformVector(b.Y);
  m.Z = a.TransformVector(b.Z);
  // The translation of b is a point to a, so it also picks up a's translation. With a moving by
  // (1, 0, 0) and b scaling by 2 the result moves by 1; the other way round it moves by 2.
  m.T = a.TransformPoint(b.T);
  return m;
}

KFbxGeoAffine KFbxGeoAffine::operator+(const KFbxGeoAffine& o) const {
  KFbxGeoAffine m;
  m.X = X + o.X;
  m.Y = Y + o.Y;
  m.Z = Z + o.Z;
  m.T = T + o.T;
  return m;
}

KFbxGeoAffine KFbxGeoAffine::operator-(const KFbxGeoAffine& o) const {
  KFbxGeoAffine m;
  m.X = X - o.X;
  m.Y = Y - o.Y;
  m.Z = Z - o.Z;
  m.T = T - o.T;
  return m;
}

// The translation is scaled as well, so the transformed point as a whole is multiplied by s.
KFbxGeoAffine KFbxGeoAffine::operator*(double s) const {
  KFbxGeoAffine m;
  m.X = X * s;
  m.Y = Y * s;
  m.Z = Z * s;
  m.T = T * s;
  return m;
}

void KFbxGeoAffine::RotateX(double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  // Both new axes need both old ones, so they are worked out before either is stored. From the
  // identity, a quarter turn takes Y to (0, 0, 1). RotateY and RotateZ follow the same pattern.
  const KFbxGeoVec3 y = Y * c + Z * s, z = Y * -s + Z * c;
  Y = y;
  Z = z;
}

void KFbxGeoAffine::RotateY(double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  const KFbxGeoVec3 x = X * c - Z * s, z = X * s + Z * c;
  X = x;
  Z = z;
}

void KFbxGeoAffine::RotateZ(double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  const KFbxGeoVec3 x = X * c + Y * s, y = X * -s + Y * c;
  X = x;
  Y = y;
}

void KFbxGeoAffine::TransposeLinear() {
  std::swap(X.y, Y.x);
  std::swap(X.z, Z.x);
  std::swap(Y.z, Z.y);
  // The translation is cleared because the transposed matrix is meant for normals, which have no
  // position.
  T = {0, 0, 0};
}

// The signed volume spanned by the three axes, negative when the transform mirrors.
double KFbxGeoAffine::Determinant() const { return Dot(X, Cross(Y, Z)); }
bool KFbxGeoAffine::IsInvertible() const { return std::fabs(Determinant()) >= kAfEps; }

KFbxGeoVec4 KFbxGeoAffine::TransformHomogeneous(const KFbxGeoVec4& p) const {
  // The translation is weighted by w, so w = 0 transforms a direction and w = 1 a point.
  const KFbxGeoVec3 r = TransformVector({p.x, p.y, p.z}) + T * p.w;
  return {r.x, r.y, r.z, p.w};
}

KFbxGeoLine3 KFbxGeoAffine::TransformLine(const KFbxGeoLine3& line) const { return TransformLine(line, *this); }

KFbxGeoLine3 KFbxGeoAffine::TransformLine(const KFbxGeoLine3& line, const KFbxGeoAffine& n) const {
  KFbxGeoLine3 out = line;
  out.origin = TransformPoint(line.origin);
  // The direction goes through n and is not normalised afterwards: if n scales by 2, a unit
  // direction comes out with length 2.
  const KFbxGeoVec3 d = n.TransformVector(line.direction.Vec());
  out.direction.x = d.x;
  out.direction.y = d.y;
  out.direction.z = d.z;
  return out;
}

KFbxGeoFrame KFbxGeoAffine::TransformFrame(const KFbxGeoFrame& frame, const KFbxGeoAffine& n) const {
  KFbxGeoFrame out = frame;
  out.origin = TransformPoint(frame.origin);
  const KFbxGeoVec3 nv = n.TransformVector(frame.normal.Vec());
  out.normal.x = nv.x;
  out.normal.y = nv.y;
  out.normal.z = nv.z;
  out.U = TransformVector(frame.U);
  out.V = TransformVector(frame.V);
  // Shear and uneven scaling break the right angles between U, V and the normal, so the frame is
  // squared up after all three are set.
  out.Orthogonalize(false);
  return out;
}

KFbxGeoBox3 KFbxGeoAffine::TransformBox(const KFbxGeoBox3& box) const {
  // An unset box has no real corners to transform and goes back as it is.
  if (box.IsUnset()) return box;
  KFbxGeoBox3 out(TransformPoint(box.Min()));
  // The bits of i pick the maximum for x, y and z, so i = 5 is xmax, ymin, zmax. All eight corners
  // are needed because a rotation can bring any of them to the outside; corner 0 has already
  // started the box.
  for (int i = 1; i < 8; ++i)
    out.Extend(TransformPoint({i & 1 ? box.xmax : box.xmin, i & 2 ? box.ymax : box.ymin, i & 4 ? box.zmax : box.zmin}));
  return out;
}

KFbxGeoLine3 KFbxGeoAffine::TransformLineWithNormalMatrix(const KFbxGeoLine3& line) const {
  // The flag is not used. When the transform has no inverse, NormalMatrix returns an unchanged
  // copy of it, and the direction is then mapped by the transform itself.
  bool ok;
  return TransformLine(line, NormalMatrix(&ok));
}

KFbxGeoFrame KFbxGeoAffine::TransformFrameWithNormalMatrix(const KFbxGeoFrame& frame) const {
  bool ok;
  return TransformFrame(frame, NormalMatrix(&ok));
}

void KFbxGeoAffine::Rotate(double angle, const KFbxGeoVec3& axis) {
  const double c = std::cos(angle), s = std::sin(angle);
  // Rodrigues' formula: cos·I + (1 - cos)·axis·axisᵀ plus the sine part added below. The axis must
  // have unit length, or the result is no rotation.
  KFbxGeoAffine r = UniformScale(c) + OuterProduct(axis, axis) * (1 - c);
  // sin·(axis × p): the images of the unit axes.
  r.X = r.X + Cross(axis, KFbxGeoVec3(1, 0, 0)) * s;
  r.Y = r.Y + Cross(axis, KFbxGeoVec3(0, 1, 0)) * s;
  r.Z = r.Z + Cross(axis, KFbxGeoVec3(0, 0, 1)) * s;
  *this = AfCompose(*this, r);
}

void KFbxGeoAffine::RotateAboutLine(double angle, const KFbxGeoRay3& ray) {
  KFbxGeoAffine r = Identity();
  r.Rotate(angle, ray.vector);
  // Chosen so that the ray's origin stays where it is. A half turn about z through (1, 0, 0) sends
  // that point to (-1, 0, 0), so T is (2, 0, 0) and brings it back.
  r.T = ray.origin - r.TransformVector(ray.origin);
  *this = AfCompose(*this, r);
}

void KFbxGeoAffine::RotateDirectionTo(const KFbxGeoDir3& a, const KFbxGeoDir3& b) {
  const KFbxGeoDir3 axis(Cross(a, b));
  const double angle = Angle(a, b);
  // Parallel directions have a zero cross product and so no axis. If they point the same way
  // nothing is done; if opposite, a half turn about any perpendicular will do.
  if (axis.valid) {
    Rotate(angle, axis.Vec());
  } else if (angle > kGeoHalfPi) {
    Rotate(DegToRad(180), KFbxGeoDir3(Perpendicular(a.Vec())).Vec());
  }
}

void KFbxGeoAffine::ReflectInPlane(const KFbxGeoRay3& ray) {
  // I - 2·n·nᵀ flips the part along the plane's normal, which must have unit length. For the plane
  // z = 5 the translation is 5 - (-5) = 10, so z = 7 goes to 3.
  KFbxGeoAffine r = Identity() - OuterProduct(ray.vector, ray.vector) * 2;
  r.T = ray.origin - r.TransformVector(ray.origin);
  *this = AfCompose(*this, r);
}

// Gauss-Jordan elimination with row pivoting, carried out on local copies. On failure the
// transform is left untouched, which NormalMatrix relies on.
bool KFbxGeoAffine::Invert() {
  double m[3][3] = {{X.x, X.y, X.z}, {Y.x, Y.y, Y.z}, {Z.x, Z.y, Z.z}};
  double inv[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int k = 0; k < 3; ++k) {
    int pivot = k;
    for (int r = k + 1; r < 3; ++r)
      if (std::fabs(m[r][k]) > std::fabs(m[pivot][k])) pivot = r;
    if (std::fabs(m[pivot][k]) < kAfEps) return false;
    std::swap(m[pivot], m[k]);
    std::swap(inv[pivot], inv[k]);
    const double p = m[k][k];
    for (int c = 0; c < 3; ++c) {
      m[k][c] /= p;
      inv[k][c] /= p;
    }
    // Clears the column above the pivot as well as below it, so no back substitution is needed.
    for (int r = 0; r < 3; ++r) {
      if (r == k) continue;
      const double f = m[r][k];
      for (int c = 0; c < 3; ++c) {
        m[r][c] -= f * m[k][c];
        inv[r][c] -= f * inv[k][c];
      }
    }
  }
  X = {inv[0][0], inv[0][1], inv[0][2]};
  Y = {inv[1][0], inv[1][1], inv[1][2]};
  Z = {inv[2][0], inv[2][1], inv[2][2]};
  // Must follow the new axes, because TransformVector now applies the inverse: undoing p → L·p + T
  // takes L⁻¹·p - L⁻¹·T.
  T = -TransformVector(T);
  return true;
}

// Same contract as Invert, untouched on failure, but the test is on the determinant and not on the
// pivots.
bool KFbxGeoAffine::InvertCofactor() {
  const double det = Determinant();
  if (std::fabs(det) < kAfEps) return false;
  // Rows of the stored layout; the inverse of a matrix whose rows are X, Y, Z
  // has columns (Y × Z, Z × X, X × Y) / det.
  const KFbxGeoVec3 c0 = Cross(Y, Z) / det, c1 = Cross(Z, X) / det, c2 = Cross(X, Y) / det;
  X = {c0.x, c1.x, c2.x};
  Y = {c0.y, c1.y, c2.y};
  Z = {c0.z, c1.z, c2.z};
  T = -TransformVector(T);
  return true;
}

// The inverse transpose keeps normals perpendicular to their surface under uneven scaling: a
// stretch by 2 along x gives a factor of 0.5 for a normal's x. The caller must check ok, as a
// singular transform comes back unchanged.
KFbxGeoAffine KFbxGeoAffine::NormalMatrix(bool* ok) const {
  KFbxGeoAffine out = *this;
  *ok = out.Invert();
  if (*ok) out.TransposeLinear();
  return out;
}

KFbxGeoAffine KFbxGeoAffine::NormalMatrixOriented(bool* ok) const {
  KFbxGeoAffine out = NormalMatrix(ok);
  // A mirroring transform reverses the cross product of two tangents, and the sign change makes
  // the normal follow it. Mirrored in x, the tangents x and y give a normal of -z, whereas the
  // inverse transpose alone would leave +z.
  if (*ok && Determinant() < 0) out = out * -1.0;
  return out;
}

}  // namespace KFbxTess
