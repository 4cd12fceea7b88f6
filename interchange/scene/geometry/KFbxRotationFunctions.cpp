/*
 * Supplies the matrix and quaternion steps behind node rotations. The Euler conversions hand over
 * to the kit's own routines, while quaternion power and slerp are worked out here. ComposeRotation
 * wraps an Euler rotation in the pre- and post-rotation, and ExtractRotation takes them off before
 * reading the angles back. Both test the same flags, so a change to one needs its mirror in the
 * other.
 */
#include "interchange/scene/geometry/KFbxRotationFunctions.h"

#include "interchange/scene/nodes/KFbxPivotSet.h"

#include <cmath>

namespace {

constexpr double kRotDegToRad = 0.017453292519943295;
constexpr double kRotRadToDeg = 57.29577951308232;

}  // namespace

void KFbxMatrixIdentity(KFbxDouble44 matrix) { KFbxMatrixSetIdentity(matrix); }

void KFbxMatrixFromEuler(KFbxDouble44 matrix, const KFbxVector4& euler) {
  KFbxMatrixSetIdentity(matrix);
  KFbxEulerToMatrix(matrix, euler[0], euler[1], euler[2]);
}

void KFbxMatrixFromEuler(KFbxAffineMat44& matrix, const KFbxVector4& euler) {
  KFbxMatrixFromEuler(matrix.Double44(), euler);
}

void KFbxOrderCodeToMatrix(KFbxDouble44 matrix, const double angles[3], int code) {
  KFbxRotationOrder(code).EulerToMatrix(matrix, angles);
}

void KFbxMatrixToOrderCode(double angles[3], const KFbxDouble44 matrix, int code) {
  KFbxRotationOrder(code).MatrixToEuler(angles, matrix);
}

void KFbxEulerVectorToMatrix(KFbxDouble44 matrix, const KFbxVector4& angles, int code) {
  KFbxEulerCodeToMatrix(matrix, angles[0], angles[1], angles[2], code);
}

// Goes through a matrix, so whole turns in the angles are lost.
void KFbxEulerCodeToQuaternion(double q[4], const double angles[3], int code) {
  double m[4][4];
  KFbxMatrixSetIdentity(m);
  KFbxEulerCodeToMatrix(m, angles[0], angles[1], angles[2], code);
  KFbxMatrixToQuaternion(q, m);
}

void KFbxQuaternionPower(double q[4], double t) {
  // A unit quaternion's w may exceed 1 by rounding: acos would give NaN.
  const double w = q[3] > 1.0 ? 1.0 : q[3] < -1.0 ? -1.0 : q[3];
  const double a = std::acos(w);
  // Near zero angle sin(a) would divide by zero, and q is left as it is. Otherwise a is half the
  // rotation angle: for 90 degrees about z, (0, 0, 0.707, 0.707) with t = 0.5 has s = 0.541 and
  // becomes (0, 0, 0.383, 0.924), which is 45 degrees.
  if (std::fabs(a) <= 1e-10) return;
  const double s = std::sin(a * t) / std::sin(a);
  q[0] *= s;
  q[1] *= s;
  q[2] *= s;
  q[3] = std::cos(a * t);
}

void KFbxQuaternionSlerp(double out[4], const double a[4], const double b[4], double t) {
  const double d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  if (d + 1.0 > 1e-6) {
    double k0 = 1.0 - t, k1 = t;
    const double absD = std::fabs(d) > 1.0 ? 1.0 : std::fabs(d);
    // When the two nearly coincide s approaches 0, so the linear weights stay in use.
    if (1.0 - absD > 1e-6) {
      const double theta = std::acos(absD);
      const double s = std::sin(theta);
      k0 = std::sin((1.0 - t) * theta) / s;
      k1 = std::sin(t * theta) / s;
    }
    // b and -b are the same rotation, and the flip takes the shorter arc. At t = 1 the result is
    // then -b: (0, 0, 0.6, -0.8) seen from the identity ends as (0, 0, -0.6, 0.8).
    if (d < 0.0) k1 = -k1;
    double result[4];
    for (int c = 0; c < 4; ++c)
      result[c] = k0 * a[c] + k1 * b[c];
    for (int c = 0; c < 4; ++c)
      out[c] = result[c];
    return;
  }
  // Here a is the identity and b its negative, the same rotation, so b is written whatever t is.
  if (std::fabs(b[3] + a[3]) <= 1e-10 && std::fabs(a[3] - 1.0) <= 1e-10 && std::fabs(a[0]) <= 1e-10 &&
      std::fabs(a[1]) <= 1e-10 && std::fabs(a[2]) <= 1e-10) {
    for (int c = 0; c < 4; ++c)
      out[c] = b[c];
    return;
  }
  // Opposite quaternions: through the perpendicular (-y, x, -w, z) of a; w
  // follows the rule of the other components so the result keeps a's length.
  const double k0 = std::sin((0.5 - t) * M_PI), k1 = std::sin(t * M_PI);
  // The weights run from (1, 0) at t = 0 through (0, 1) at t = 0.5 to (-1, 0) at t = 1, which is
  // -a and so b. Components mix, so writing straight to out would spoil a when they are the same
  // array.
  const double result[4] = {k0 * a[0] - k1 * a[1], k0 * a[1] + k1 * a[0], k0 * a[2] - k1 * a[3], k0 * a[3] + k1 * a[2]};
  for (int c = 0; c < 4; ++c)
    out[c] = result[c];
}

void KFbxMatrixMultiplyTransposed3x3(KFbxDouble44 out, const KFbxDouble44 a, const KFbxDouble44 b) {
  // A local product lets out be an input: later entries still read rows that out would have
  // overwritten.
  double product[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      product[r][c] = b[r][0] * a[c][0] + b[r][1] * a[c][1] + b[r][2] * a[c][2];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      out[r][c] = product[r][c];
}

void KFbxMatrixFromRotationAndTranslation(KFbxDouble44 out, const KFbxDouble44 rotation,
                                          const KFbxVector4& translation) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      out[r][c] = rotation[r][c];
  for (int c = 0; c < 3; ++c)
    out[3][c] = translation[c];
}

// Builds post^T . R . pre, where the transpose serves as the inverse of a pure rotation. Only the
// 3x3 part of out is written.
void KFbxRotationMatrixPair::ComposeRotation(KFbxDouble44 out, const double angles[3]) const {
  double m[4][4];
  KFbxMatrixSetIdentity(m);
  KFbxOrderCodeToMatrix(m, angles, rotationOrder.GetCode());
  if (flags & ePreRotation) KFbxMatrixMultiply3x3(m, m, preRotation);
  if (flags & ePostRotation) {
    double postTransposed[4][4];
    KFbxMatrixTranspose(postTransposed, postRotation);
    KFbxMatrixMultiply3x3(m, postTransposed, m);
  }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      out[r][c] = m[r][c];
}

// Inverts ComposeRotation: pre^T on the right and post on the left leave R alone, which is then
// read with the same rotation order.
void KFbxRotationMatrixPair::ExtractRotation(double angles[3], const KFbxDouble44 matrix) const {
  double m[4][4];
  KFbxMatrixCopy(m, matrix);
  if (flags & ePreRotation) KFbxMatrixMultiplyTransposed3x3(m, preRotation, m);
  if (flags & ePostRotation) KFbxMatrixMultiply3x3(m, postRotation, m);
  KFbxMatrixToOrderCode(angles, m, rotationOrder.GetCode());
}
