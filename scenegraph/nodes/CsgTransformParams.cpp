/*
 * Builds a node's local matrix from separate components and changes single components without
 * moving the result. Setters mark the cached matrix dirty, and GetMatrix rebuilds it on the next
 * read. The pivot setters absorb the shift caused by a new pivot in a compensation translation.
 * The rotation pivot is stored as its image under the scale part, so code that changes the scale
 * part first reads the pivot and then sets it again. Incremental rotation goes through quaternions
 * and back to the Euler angles nearest to the expected ones.
 */
#include "scenegraph/nodes/CsgTransformParams.h"

#include <cmath>

namespace zp {
inline namespace scenegraph {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
// Smaller than kPi by 1e-10, so an angle of pi up to rounding is shifted down by half a turn and
// not up.
constexpr double kNearPi = 3.141592653489793;

using Vec = CsgTransformParams::Vec;
using Tr = CdnMatrix44;

// Column-vector 3x3 of Rot(angles).
void ColumnRotation(const Vec& a, double r[3][3]) {
  const CdnMatrix44 m = CdnMatrix44::Rotation(a);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r[i][j] = m.m[j][i];
}

// Unit quaternion (x, y, z, w) of a rotation matrix, trace method.
void QuaternionOf(const double r[3][3], double q[4]) {
  const double trace = r[0][0] + r[1][1] + r[2][2];
  // A positive trace means w is not small, so dividing by it is accurate. The identity has trace
  // 3, s = 0.25 and w = 1. The other branches divide by the largest of x, y and z for the same
  // reason.
  if (trace > 0) {
    const double s = 0.5 / std::sqrt(trace + 1.0);
    q[3] = 0.25 / s;
    q[0] = (r[2][1] - r[1][2]) * s;
    q[1] = (r[0][2] - r[2][0]) * s;
    q[2] = (r[1][0] - r[0][1]) * s;
  } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
    // Here s is four times x. Half a turn about x has the diagonal (1, -1, -1), giving s = 4, x =
    // 1 and w = 0.
    const double s = 2.0 * std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]);
    q[3] = (r[2][1] - r[1][2]) / s;
    q[0] = 0.25 * s;
    q[1] = (r[0][1] + r[1][0]) / s;
    q[2] = (r[0][2] + r[2][0]) / s;
  } else if (r[1][1] > r[2][2]) {
    const double s = 2.0 * std::sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]);
    q[3] = (r[0][2] - r[2][0]) / s;
    q[0] = (r[0][1] + r[1][0]) / s;
    q[1] = 0.25 * s;
    q[2] = (r[1][2] + r[2][1]) / s;
  } else {
    const double s = 2.0 * std::sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]);
    q[3] = (r[1][0] - r[0][1]) / s;
    q[0] = (r[0][2] + r[2][0]) / s;
    q[1] = (r[1][2] + r[2][1]) / s;
    q[2] = 0.25 * s;
  }
}

void MatrixOf(const double q[4], double r[3][3]) {
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  r[0][0] = 1 - 2 * (y * y + z * z);
  r[0][1] = 2 * (x * y - z * w);
  r[0][2] = 2 * (x * z + y * w);
  r[1][0] = 2 * (x * y + z * w);
  r[1][1] = 1 - 2 * (x * x + z * z);
  r[1][2] = 2 * (y * z - x * w);
  r[2][0] = 2 * (x * z - y * w);
  r[2][1] = 2 * (y * z + x * w);
  r[2][2] = 1 - 2 * (x * x + y * y);
}

// a (x) b, Hamilton, stored (x, y, z, w).
void Hamilton(const double a[4], const double b[4], double out[4]) {
  // As a rotation of column vectors, the product applies b first and then a.
  out[0] = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
  out[1] = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
  out[2] = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
  out[3] = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
}

// Adds whole turns to a until it lies within half a turn of e. For a = -3.1 and e = 3.1 the floor
// gives 1 and the result is about 3.183.
double NearestTurn(double a, double e) { return a + kTwoPi * std::floor((e - a + kPi) * 0.15915494309189535); }

}  // namespace

// A point is moved by minus the pivot, scaled, moved back and then compensated. With pivot 1,
// scale 3 and no compensation, 2 becomes 1, 3 and finally 4.
CdnMatrix44 CsgTransformParams::ScalePart() const {
  return Tr::Translation(scalePivotTerm) * Tr::Scaling(scale) * Tr::Translation(-scalePivotTerm) *
         Tr::Translation(scaleCompensation);
}

CdnMatrix44 CsgTransformParams::GetMatrix() const {
  if (dirty) {
    matrix = ScalePart() * Tr::Translation(rotationPivotTerm) * Tr::Rotation(rotationAxis) * Tr::Rotation(rotation) *
             Tr::Translation(-rotationPivotTerm) * Tr::Translation(rotationCompensation) * Tr::Translation(translation);
    dirty = 0;
  }
  return matrix;
}

// Undoes the negation and the scale part held in the stored term. It inverts the scale part, so
// the scale components must not be zero.
Vec CsgTransformParams::GetRotationPivot() const { return ScalePart().Inverse().TransformPoint(-rotationPivotTerm); }

void CsgTransformParams::SetRotationPivotKeepingPosition(const Vec& p) {
  const Vec q = -ScalePart().TransformPoint(p);
  const CdnMatrix44 rot = Tr::Rotation(rotationAxis) * Tr::Rotation(rotation);
  const CdnMatrix44 oldPart = Tr::Translation(rotationPivotTerm) * rot * Tr::Translation(-rotationPivotTerm) *
                              Tr::Translation(rotationCompensation);
  const CdnMatrix44 newPart = Tr::Translation(q) * rot * Tr::Translation(-q);
  // Old and new part have the same linear part, so their quotient is a pure translation. Used as
  // the compensation, it makes the new product equal to the old one. The old part must be built
  // before the term is overwritten.
  rotationCompensation = (newPart.Inverse() * oldPart).GetTranslation<Vec>();
  rotationPivotTerm = q;
  dirty = 1;
}

void CsgTransformParams::SetScalePivotKeepingPosition(const Vec& p) {
  // Read before the scale pivot changes, because the result depends on the current scale part.
  const Vec r0 = GetRotationPivot();
  const CdnMatrix44 oldPart = ScalePart();
  const CdnMatrix44 newPart = Tr::Translation(-p) * Tr::Scaling(scale) * Tr::Translation(p);
  // With scale 2, moving the pivot from 0 to 1 turns 2x into 2x - 1, so the compensation becomes
  // 1.
  scaleCompensation = (newPart.Inverse() * oldPart).GetTranslation<Vec>();
  scalePivotTerm = -p;
  dirty = 1;
  SetRotationPivotKeepingPosition(r0);
}

void CsgTransformParams::SetScale(const Vec& v) {
  // Has to be read under the old scale. For a pivot at 2 with the scale going from 1 to 3 about
  // the origin, the stored term goes from -2 to -6.
  const Vec pivot = GetRotationPivot();
  scale = v;
  dirty = 1;
  SetRotationPivotKeepingPosition(pivot);
}

void CsgTransformParams::MultiplyScale(const Vec& v) { SetScale({scale.x * v.x, scale.y * v.y, scale.z * v.z}); }

void CsgTransformParams::SetScaleCompensation(const Vec& v) {
  const Vec pivot = GetRotationPivot();
  scaleCompensation = v;
  dirty = 1;
  SetRotationPivotKeepingPosition(pivot);
}

void CsgTransformParams::Reset() {
  translation = rotation = rotationAxis = rotationPivotTerm = scalePivotTerm = rotationCompensation =
      scaleCompensation = Vec(0, 0, 0);
  scale = Vec(1, 1, 1);
  dirty = 1;
}

void CsgTransformParams::SetRotationContinuous(const Vec& increment) {
  double ri[3][3], rc[3][3], qi[4], qc[4], qn[4], m[3][3];
  ColumnRotation(increment, ri);
  ColumnRotation(rotation, rc);
  QuaternionOf(ri, qi);
  QuaternionOf(rc, qc);
  Hamilton(qi, qc, qn);
  MatrixOf(qn, m);

  // The absolute cosine of the y angle. Near zero, x and z turn about the same axis and cannot be
  // told apart, so z is set to 0 and x takes the whole turn.
  const double c = std::sqrt(m[1][0] * m[1][0] + m[0][0] * m[0][0]);
  Vec primary, alternative;
  bool hasAlternative = false;
  if (c > 1e-10) {
    primary = Vec(std::atan2(m[2][1], m[2][2]), std::atan2(-m[2][0], c), std::atan2(m[1][0], m[0][0]));
    // The second Euler triple of the same rotation: (0.1, 0.2, 0.3) equals about (3.242, 2.942,
    // 3.442).
    alternative =
        Vec(primary.x <= kNearPi ? primary.x + kPi : primary.x - kPi, (primary.y >= -kNearPi ? kPi : -kPi) - primary.y,
            primary.z <= kNearPi ? primary.z + kPi : primary.z - kPi);
    hasAlternative = true;
  } else {
    primary = Vec(std::atan2(-m[1][2], m[1][1]), std::atan2(-m[2][0], c), 0.0);
  }
  // The expected angles. If x should reach 3.2, atan2 returns about -3.083 and NearestTurn brings
  // it back to 3.2. The triple with the smaller summed distance wins, and a tie keeps the primary
  // one.
  const Vec e = rotation + increment;
  double sumPrimary = 0, sumAlternative = 0;
  for (int i = 0; i < 3; ++i) {
    primary[i] = NearestTurn(primary[i], e[i]);
    sumPrimary += std::fabs(primary[i] - e[i]);
    if (hasAlternative) {
      alternative[i] = NearestTurn(alternative[i], e[i]);
      sumAlternative += std::fabs(alternative[i] - e[i]);
    }
  }
  rotation = hasAlternative && sumPrimary > sumAlternative ? alternative : primary;
  dirty = 1;
}

// Compares components exactly, so rotations a whole turn apart count as different although their
// matrices agree.
bool CsgTransformParams::operator==(const CsgTransformParams& o) const {
  return translation == o.translation && rotation == o.rotation && scale == o.scale &&
         rotationPivotTerm == o.rotationPivotTerm && rotationAxis == o.rotationAxis &&
         scalePivotTerm == o.scalePivotTerm && rotationCompensation == o.rotationCompensation &&
         scaleCompensation == o.scaleCompensation;
}

}  // namespace scenegraph
}  // namespace zp
