/*
 * Combines two layer values under a composition mode, computes the inverse of a value, and turns a
 * pair of directions into Euler angles. Additive and multiplicative modes work channel by channel
 * over count; rotations go through matrices and always use three channels, quaternions four. The
 * caller has to size its arrays to suit the mode, since count is not consulted for the last two.
 */
#include "interchange/base/animation/KFCurveLayerCompose.h"

#include "interchange/base/math/KFbxRotation.h"

#include <cmath>

void KFCurveComposeValues(int mode, double* out, const double* a, const double* b, int count, int rotationOrder) {
  switch (mode) {
    case KFCURVE_COMPOSE_ADDITIVE:
    case KFCURVE_COMPOSE_ADDITIVE_OVERRIDE:
      for (int i = 0; i < count; ++i)
        out[i] = a[i] + b[i];
      break;
    case KFCURVE_COMPOSE_MULTIPLY:
      for (int i = 0; i < count; ++i)
        out[i] = a[i] * b[i];
      break;
    case KFCURVE_COMPOSE_ROTATION: {
      const KFbxRotationOrder order(rotationOrder);
      KFbxDouble44 ma, mb, product;
      KFbxMatrixSetIdentity(ma);
      KFbxMatrixSetIdentity(mb);
      // Both inputs are converted before out is written, which is what lets out alias either of
      // them.
      order.EulerToMatrix(ma, a);
      order.EulerToMatrix(mb, b);
      KFbxMatrixSetIdentity(product);
      KFbxMatrixMultiply3x3(product, ma, mb);
      order.MatrixToEuler(out, product);
      break;
    }
    case KFCURVE_COMPOSE_QUATERNION: KFbxQuaternionMultiply(out, a, b); break;
    default: break;
  }
}

void KFCurveInverseValue(int mode, double* out, const double* a, int count, int rotationOrder) {
  switch (mode) {
    case KFCURVE_COMPOSE_ADDITIVE:
    case KFCURVE_COMPOSE_ADDITIVE_OVERRIDE:
      for (int i = 0; i < count; ++i)
        out[i] = -a[i];
      break;
    case KFCURVE_COMPOSE_MULTIPLY:
      for (int i = 0; i < count; ++i)
        out[i] = 1.0 / a[i];
      break;
    case KFCURVE_COMPOSE_ROTATION: {
      const KFbxRotationOrder order(rotationOrder);
      KFbxDouble44 m;
      KFbxMatrixSetIdentity(m);
      order.EulerToMatrix(m, a);
      // The transpose of a rotation matrix is its inverse. Negating the three angles would not do,
      // because undoing X then Y then Z means turning back about Z first.
      KFbxMatrixTranspose(m, m);
      order.MatrixToEuler(out, m);
      break;
    }
    // The conjugate is the inverse only for a quaternion of unit length; nothing is normalized
    // here.
    case KFCURVE_COMPOSE_QUATERNION:
      out[0] = -a[0];
      out[1] = -a[1];
      out[2] = -a[2];
      out[3] = a[3];
      break;
    default: break;
  }
}

void KFbxDirectionToEuler(double angles[3], const double origin[3], const double a[3], const double b[3]) {
  double u[3], v[3];
  double lu = 0.0, lv = 0.0;
  for (int i = 0; i < 3; ++i) {
    u[i] = a[i] - origin[i];
    v[i] = b[i] - origin[i];
    lu += u[i] * u[i];
    lv += v[i] * v[i];
  }
  angles[0] = angles[1] = angles[2] = 0.0;
  lu = std::sqrt(lu);
  lv = std::sqrt(lv);
  if (lu == 0.0 || lv == 0.0) return;
  for (int i = 0; i < 3; ++i) {
    u[i] /= lu;
    v[i] /= lv;
  }
  double cosine = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
  // The limit is on the cosine, so directions less than about 2.6 degrees apart count as parallel.
  // With the opposite case below it also keeps sine above 0.04, so the division by it is sound.
  if (cosine > 1.0 - 0.001) return;
  if (cosine < -1.0 + 0.001) {
    angles[0] = 180.0;
    return;
  }
  double axis[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  double sine = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  for (double& component : axis)
    component /= sine;
  // Rodrigues' rotation, stored transposed for the kit's row vectors (p' = p M).
  KFbxDouble44 m;
  KFbxMatrixSetIdentity(m);
  // Cross-product matrix of the axis. For u = X and v = Y the axis is Z, cosine 0 and sine 1; the
  // first row of m becomes (0, 1, 0), so the row vector X times m gives Y.
  const double k[3][3] = {{0, -axis[2], axis[1]}, {axis[2], 0, -axis[0]}, {-axis[1], axis[0], 0}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      m[c][r] = (r == c ? cosine : 0.0) + sine * k[r][c] + (1.0 - cosine) * axis[r] * axis[c];
  KFbxMatrixToEuler(angles, m);
}
