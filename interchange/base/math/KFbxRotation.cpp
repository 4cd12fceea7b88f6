/*
 * Converts rotations between Euler degrees, row-vector 4x4 matrices and (x, y, z, w) quaternions,
 * with the matrix as the common form. The free functions hold the arithmetic and no state;
 * KFbxRotationOrder holds just a code and picks among them: 0 takes the plain XYZ pair, 12 a swing
 * and twist pair, other codes the axis-table pair. Writers of a rotation fill the upper 3x3 alone,
 * so a caller needing a full transform must set row 3 and column 3 first. Reading angles back can
 * give a different triple for the same rotation, notably where the middle angle lines up two axes.
 */
#include "interchange/base/math/KFbxRotation.h"

#include "interchange/base/math/KFbxEulerContinuity.h"

#include <cmath>
#include <cstring>

namespace {
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

// Axis triples of the Euler codes, first applied first.
const int kEulerCodeAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};

// Halving drops the repeated-axis bit, so codes 6 and 7 share the triple (1, 0, 2). A code outside
// 0-11, negative ones included, gets (0, 1, 2) instead of indexing past the table.
const int* EulerCodeAxes(int code) { return kEulerCodeAxes[(code >= 0 && code < 12) ? code / 2 : 0]; }
}  // namespace

void KFbxMatrixSetIdentity(KFbxDouble44 matrix) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      matrix[r][c] = r == c ? 1.0 : 0.0;
}

void KFbxEulerToMatrix(KFbxDouble44 m, double x, double y, double z) {
  x *= kDegToRad;
  y *= kDegToRad;
  z *= kDegToRad;
  const double cX = std::cos(x), sX = std::sin(x);
  const double cY = std::cos(y), sY = std::sin(y);
  const double cZ = std::cos(z), sZ = std::sin(z);
  m[0][0] = cZ * cY;
  m[0][1] = sZ * cY;
  m[0][2] = -sY;
  m[1][0] = sY * sX * cZ - sZ * cX;
  m[1][1] = sZ * sY * sX + cX * cZ;
  m[1][2] = sX * cY;
  m[2][0] = cZ * sY * cX + sZ * sX;
  m[2][1] = sZ * sY * cX - sX * cZ;
  m[2][2] = cX * cY;
}

void KFbxMakeRotationMatrix(KFbxDouble44 matrix, const double angles[3]) {
  KFbxMatrixSetIdentity(matrix);
  KFbxEulerToMatrix(matrix, angles[0], angles[1], angles[2]);
}

void KFbxMatrixToEuler(double angles[3], const KFbxDouble44 m) {
  // Entry [0][2] is -sin(Y), so this is Y close to -90, where X and Z turn about the same line and
  // only X + Z can be recovered. X takes the whole sum and Z becomes 0: (10, -90, 20) reads back
  // as (30, -90, 0). The limit is reached about 0.08 degrees from the pole, and Y is then snapped
  // to exactly -90.
  if (m[0][2] >= 0.999999) {
    angles[0] = std::atan2(-m[2][1], -m[2][0]) * kRadToDeg;
    angles[1] = -90.0;
    angles[2] = 0.0;
  } else if (m[0][2] <= -0.999999) {
    // At Y = +90 the difference X - Z is what remains: (50, 90, 20) reads back as (30, 90, 0).
    angles[0] = std::atan2(m[1][0], m[1][1]) * kRadToDeg;
    angles[1] = 90.0;
    angles[2] = 0.0;
  } else {
    angles[0] = std::atan2(m[1][2], m[2][2]) * kRadToDeg;
    angles[1] = -std::asin(m[0][2]) * kRadToDeg;
    angles[2] = std::atan2(m[0][1], m[0][0]) * kRadToDeg;
  }
}

double KFbxDeterminant3x3(const KFbxDouble44 m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

void KFbxMatrixToEulerNoScale(double angles[3], const KFbxDouble44 matrix) {
  double copy[4][4];
  KFbxMatrixCopy(copy, matrix);
  // Dividing all three rows by negative lengths turns a mirrored matrix into a proper rotation.
  // For diag(-2, 3, 4) the determinant is -24 and the rows become diag(1, -1, -1), a half turn
  // about X.
  const double sign = KFbxDeterminant3x3(matrix) < 0.0 ? -1.0 : 1.0;
  for (int r = 0; r < 3; ++r) {
    double length = std::sqrt(copy[r][0] * copy[r][0] + copy[r][1] * copy[r][1] + copy[r][2] * copy[r][2]);
    double divisor = sign * length;
    // A zero-length row stays zero rather than turning into NaN.
    if (divisor != 0.0)
      for (int c = 0; c < 3; ++c)
        copy[r][c] /= divisor;
  }
  KFbxMatrixToEuler(angles, copy);
}

void KFbxQuaternionToMatrix(KFbxDouble44 m, const double q[4]) {
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  const double norm = x * x + y * y + z * z + w * w;
  // Dividing by the squared length lets q have any non-zero length. With s = 0 the zero quaternion
  // yields the identity.
  const double s = norm == 0.0 ? 0.0 : 2.0 / norm;
  m[0][0] = 1.0 - s * (y * y + z * z);
  m[0][1] = s * (x * y + z * w);
  m[0][2] = s * (x * z - y * w);
  m[1][0] = s * (x * y - z * w);
  m[1][1] = 1.0 - s * (x * x + z * z);
  m[1][2] = s * (y * z + x * w);
  m[2][0] = s * (x * z + y * w);
  m[2][1] = s * (y * z - x * w);
  m[2][2] = 1.0 - s * (x * x + y * y);
}

void KFbxMatrixToQuaternion(double q[4], const KFbxDouble44 m) {
  const double trace = m[0][0] + m[1][1] + m[2][2];
  // For a rotation the trace is 4w² - 1, so a positive one means w is above 0.5 and the division
  // by w is well conditioned. Otherwise the largest of x, y and z is computed first and serves as
  // divisor; diag(1, -1, -1) has trace -1 and gives (1, 0, 0, 0).
  if (trace > 0.0) {
    double w = std::sqrt(1.0 + trace) * 0.5;
    double f = 0.25 / w;
    q[0] = (m[1][2] - m[2][1]) * f;
    q[1] = (m[2][0] - m[0][2]) * f;
    q[2] = (m[0][1] - m[1][0]) * f;
    q[3] = w;
  } else if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2]) {
    // Rounding can push the sum slightly below zero, and fmax keeps the square root from returning
    // NaN.
    double x = std::sqrt(std::fmax(0.0, 1.0 + m[0][0] - m[1][1] - m[2][2])) * 0.5;
    double f = x != 0.0 ? 0.25 / x : 0.0;
    q[0] = x;
    q[1] = (m[0][1] + m[1][0]) * f;
    q[2] = (m[0][2] + m[2][0]) * f;
    q[3] = (m[1][2] - m[2][1]) * f;
  } else if (m[1][1] >= m[2][2]) {
    double y = std::sqrt(std::fmax(0.0, 1.0 + m[1][1] - m[0][0] - m[2][2])) * 0.5;
    double f = y != 0.0 ? 0.25 / y : 0.0;
    q[0] = (m[0][1] + m[1][0]) * f;
    q[1] = y;
    q[2] = (m[1][2] + m[2][1]) * f;
    q[3] = (m[2][0] - m[0][2]) * f;
  } else {
    double z = std::sqrt(std::fmax(0.0, 1.0 + m[2][2] - m[0][0] - m[1][1])) * 0.5;
    double f = z != 0.0 ? 0.25 / z : 0.0;
    q[0] = (m[0][2] + m[2][0]) * f;
    q[1] = (m[1][2] + m[2][1]) * f;
    q[2] = z;
    q[3] = (m[0][1] - m[1][0]) * f;
  }
}

void KFbxQuaternionMultiply(double result[4], const double a[4], const double b[4]) {
  // All four components are computed before the first write, which is what allows result to be a
  // or b. As a rotation, b acts first and a second.
  const double x = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
  const double y = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
  const double z = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
  const double w = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
  result[0] = x;
  result[1] = y;
  result[2] = z;
  result[3] = w;
}

void KFbxEulerToQuaternion(double q[4], const double angles[3]) {
  double m[4][4];
  // Going through the matrix loses whole turns and fixes the sign by the branch taken in
  // KFbxMatrixToQuaternion: (360, 0, 0) gives w = 1, not -1.
  KFbxMakeRotationMatrix(m, angles);
  KFbxMatrixToQuaternion(q, m);
}

void KFbxMatrixProduct(KFbxDouble44 result, const KFbxDouble44 a, const KFbxDouble44 b) {
  double product[4][4];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      product[r][c] = b[r][0] * a[0][c] + b[r][1] * a[1][c] + b[r][2] * a[2][c] + b[r][3] * a[3][c];
  KFbxMatrixCopy(result, product);
}

void KFbxMatrixTranspose(KFbxDouble44 result, const KFbxDouble44 source) {
  double transposed[4][4];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      transposed[c][r] = source[r][c];
  KFbxMatrixCopy(result, transposed);
}

void KFbxMatrixTransformPoint(double out[3], const KFbxDouble44 m, const double p[3]) {
  double result[3];
  // Column 3 is ignored and there is no division by w, so the matrix is taken as affine.
  for (int i = 0; i < 3; ++i)
    result[i] = p[0] * m[0][i] + p[1] * m[1][i] + p[2] * m[2][i] + m[3][i];
  out[0] = result[0];
  out[1] = result[1];
  out[2] = result[2];
}

void KFbxMatrixCopy(KFbxDouble44 target, const KFbxDouble44 source) {
  // Array parameters are pointers here, so the test compares addresses, and the size has to be
  // spelled out because sizeof(target) would be that of a pointer.
  if (target != source) std::memmove(target, source, sizeof(double) * 16);
}

void KFbxMatrixMultiply3x3(KFbxDouble44 result, const KFbxDouble44 a, const KFbxDouble44 b) {
  double product[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      product[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      result[r][c] = product[r][c];
}

void KFbxEulerCodeToMatrix(KFbxDouble44 m, double a1, double a2, double a3, int code) {
  const int* axes = EulerCodeAxes(code);
  const int i = axes[0], j = axes[1], k = axes[2];
  // Bit 1 is set exactly when code / 2 is odd, and those triples, such as (0, 2, 1) for code 2,
  // are the odd permutations. Negating the angles lets one set of formulas serve both parities;
  // KFbxMatrixToEulerCode must negate in the same way.
  const double sign = (code & 2) ? -1.0 : 1.0;
  const double ti = sign * a1 * kDegToRad, tj = sign * a2 * kDegToRad, th = sign * a3 * kDegToRad;
  const double ci = std::cos(ti), si = std::sin(ti), cj = std::cos(tj), sj = std::sin(tj);
  const double ch = std::cos(th), sh = std::sin(th);
  const double cc = ci * ch, cs = ci * sh, sc = si * ch, ss = si * sh;
  // In the repeated-axis form the first and third angles both turn about axis i, with the second
  // about j between them. The other branch uses three distinct axes and for code 0 equals
  // KFbxEulerToMatrix.
  if (code & 1) {
    m[i][i] = cj;
    m[j][i] = sj * si;
    m[k][i] = sj * ci;
    m[i][j] = sj * sh;
    m[j][j] = -cj * ss + cc;
    m[k][j] = -cj * cs - sc;
    m[i][k] = -sj * ch;
    m[j][k] = cj * sc + cs;
    m[k][k] = cj * cc - ss;
  } else {
    m[i][i] = cj * ch;
    m[j][i] = sj * sc - cs;
    m[k][i] = sj * cc + ss;
    m[i][j] = cj * sh;
    m[j][j] = sj * ss + cc;
    m[k][j] = sj * cs - sc;
    m[i][k] = -sj;
    m[j][k] = cj * si;
    m[k][k] = cj * ci;
  }
}

void KFbxMatrixToEulerCode(double angles[3], const KFbxDouble44 m, int code) {
  const int* axes = EulerCodeAxes(code);
  const int i = axes[0], j = axes[1], k = axes[2];
  double a1, a2, a3;
  if (code & 1) {
    const double sy = std::sqrt(m[j][i] * m[j][i] + m[k][i] * m[k][i]);
    // sy is the sine of the second angle, taken non-negative, so that angle comes out in 0 to 180
    // before the parity sign. Near zero the outer two turns share an axis; the first then takes
    // their combined angle and the third is set to 0.
    if (sy > 1.6e-9) {
      a1 = std::atan2(m[j][i], m[k][i]);
      a2 = std::atan2(sy, m[i][i]);
      a3 = std::atan2(m[i][j], -m[i][k]);
    } else {
      a1 = std::atan2(-m[k][j], m[j][j]);
      a2 = std::atan2(sy, m[i][i]);
      a3 = 0.0;
    }
  } else {
    const double cy = std::sqrt(m[i][i] * m[i][i] + m[i][j] * m[i][j]);
    // cy is the cosine of the second angle, which therefore lies within -90 to 90. Below the limit
    // the first angle absorbs the third, as in KFbxMatrixToEuler, but the second is still measured
    // rather than snapped.
    if (cy > 1.6e-9) {
      a1 = std::atan2(m[j][k], m[k][k]);
      a2 = std::atan2(-m[i][k], cy);
      a3 = std::atan2(m[i][j], m[i][i]);
    } else {
      a1 = std::atan2(-m[k][j], m[j][j]);
      a2 = std::atan2(-m[i][k], cy);
      a3 = 0.0;
    }
  }
  const double sign = (code & 2) ? -kRadToDeg : kRadToDeg;
  angles[0] = a1 * sign;
  angles[1] = a2 * sign;
  angles[2] = a3 * sign;
}

void KFbxQuaternionNormalize(double out[4], const double q[4]) {
  const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  const double inverse = length > 0.0 ? 1.0 / length : 0.0;
  for (int c = 0; c < 4; ++c)
    out[c] = q[c] * inverse;
}

void KFbxQuaternionRotateYAxis(double out[3], const double q[4]) {
  // This is row 1 of KFbxQuaternionToMatrix without its length correction, so q must be a unit
  // quaternion.
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  out[0] = 2.0 * (x * y - z * w);
  out[1] = 2.0 * (0.5 - x * x - z * z);
  out[2] = 2.0 * (z * y + w * x);
}

void KFbxRotationOrder::EulerToMatrix(KFbxDouble44 matrix, const double angles[3]) const {
  const int code = mCode;
  if (code == 0) {
    KFbxEulerToMatrix(matrix, angles[0], angles[1], angles[2]);
  } else if (code == 12) {
    constexpr double kHalf = 0.008726646259971648;
    const double cx = std::cos(angles[0] * kHalf), sx = std::sin(angles[0] * kHalf);
    const double cy = std::cos(angles[1] * kHalf), sy = std::sin(angles[1] * kHalf);
    const double cz = std::cos(angles[2] * kHalf), sz = std::sin(angles[2] * kHalf);
    // This is the product (0, sy, sz, cy·cz) . (sx, 0, 0, cx): a twist about X, then a swing of
    // the X axis. Its squared length is 1 + sy²·sz², for instance 1.25 with Y = Z = 90, so it
    // relies on KFbxQuaternionToMatrix dividing by the norm.
    const double q[4] = {cy * sx * cz, sy * cx + sz * sx, sz * cx - sx * sy, cz * cy * cx};
    KFbxQuaternionToMatrix(matrix, q);
  } else {
    const int* axes = EulerCodeAxes(code);
    KFbxEulerCodeToMatrix(matrix, angles[axes[0]], angles[axes[1]], angles[axes[2]], code);
  }
}

void KFbxRotationOrder::MatrixToEuler(double angles[3], const KFbxDouble44 m) const {
  const int code = mCode;
  if (code == 0) {
    KFbxMatrixToEuler(angles, m);
  } else if (code == 12) {
    // With the X axis reversed, q1 below would shrink to almost nothing and give no usable swing
    // direction.
    if (m[0][0] <= -0.9999999999) {
      angles[0] = angles[1] = angles[2] = 180.0;
      return;
    }
    // Unnormalised shortest rotation taking the X axis onto row 0, which is the swing part alone.
    double q1[4] = {0.0, -m[0][2], m[0][1], m[0][0] + 1.0};
    KFbxQuaternionNormalize(q1, q1);
    const double a = q1[1], b = q1[2];
    const double c = a * a * b * b;
    // Normalising shrank sy and sz by the swing's length, and d restores it. For Y = Z = 90, a² =
    // b² = 0.4, so c = 0.16 and d² = (1 - 0.6) · 0.5 / 0.16 = 1.25; a · d is then 0.7071, whose
    // arcsine doubled is 90. A tiny c would approach 0 / 0, and there the length is practically 1.
    const double d = c > 1e-10 ? std::sqrt((1.0 - std::sqrt(1.0 - 4.0 * c)) * 0.5 / c) : 1.0;
    auto clampedAsin = [](double v) { return std::asin(v > 1.0 ? 1.0 : v < -1.0 ? -1.0 : v); };
    angles[2] = clampedAsin(b * d) * 114.59155902616465;
    angles[1] = clampedAsin(a * d) * 114.59155902616465;
    double qm[4], q2[4];
    KFbxMatrixToQuaternion(qm, m);
    const double conj[4] = {-q1[0], -q1[1], -q1[2], q1[3]};
    // Removing the swing from the left leaves the twist about X, and the angle by which it turns
    // the Y axis towards Z is the X angle.
    KFbxQuaternionMultiply(q2, conj, qm);
    KFbxQuaternionNormalize(q2, q2);
    double v[3];
    KFbxQuaternionRotateYAxis(v, q2);
    angles[0] = std::atan2(v[2], v[1]) * kRadToDeg;
  } else {
    const int* axes = EulerCodeAxes(code);
    double a[3];
    KFbxMatrixToEulerCode(a, m, code);
    // Results arrive in the code's axis order and go back to x, y, z slots: for code 2, a[1] is
    // the Z angle and lands in angles[2].
    angles[axes[0]] = a[0];
    angles[axes[1]] = a[1];
    angles[axes[2]] = a[2];
  }
}

bool KFbxRotationOrder::ClosestEuler(double out[3], const double angles[3], const double reference[3]) const {
  return KFbxEulerClosestForOrder(mCode, out, angles, reference);
}
