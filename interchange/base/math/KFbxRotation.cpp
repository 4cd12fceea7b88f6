#include "interchange/base/math/KFbxRotation.h"

#include "interchange/base/math/KFbxEulerContinuity.h"

#include <cmath>
#include <cstring>

namespace {
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

// Elemental rotation about one axis in the row-vector layout.
void AxisRotation(KFbxDouble44 m, int axis, double degrees) {
  KFbxMatrixSetIdentity(m);
  double c = std::cos(degrees * kDegToRad);
  double s = std::sin(degrees * kDegToRad);
  int a = (axis + 1) % 3;
  int b = (axis + 2) % 3;
  m[a][a] = c;
  m[a][b] = s;
  m[b][a] = -s;
  m[b][b] = c;
}

// Axes of each even order code, first applied first.
constexpr int kOrderAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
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
  if (m[0][2] >= 0.999999) {
    angles[0] = std::atan2(-m[2][1], -m[2][0]) * kRadToDeg;
    angles[1] = -90.0;
    angles[2] = 0.0;
  } else if (m[0][2] <= -0.999999) {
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
  const double sign = KFbxDeterminant3x3(matrix) < 0.0 ? -1.0 : 1.0;
  for (int r = 0; r < 3; ++r) {
    double length = std::sqrt(copy[r][0] * copy[r][0] + copy[r][1] * copy[r][1] + copy[r][2] * copy[r][2]);
    double divisor = sign * length;
    if (divisor != 0.0)
      for (int c = 0; c < 3; ++c)
        copy[r][c] /= divisor;
  }
  KFbxMatrixToEuler(angles, copy);
}

void KFbxQuaternionToMatrix(KFbxDouble44 m, const double q[4]) {
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  const double norm = x * x + y * y + z * z + w * w;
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
  if (trace > 0.0) {
    double w = std::sqrt(1.0 + trace) * 0.5;
    double f = 0.25 / w;
    q[0] = (m[1][2] - m[2][1]) * f;
    q[1] = (m[2][0] - m[0][2]) * f;
    q[2] = (m[0][1] - m[1][0]) * f;
    q[3] = w;
  } else if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2]) {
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
  for (int i = 0; i < 3; ++i)
    result[i] = p[0] * m[0][i] + p[1] * m[1][i] + p[2] * m[2][i] + m[3][i];
  out[0] = result[0];
  out[1] = result[1];
  out[2] = result[2];
}

void KFbxMatrixCopy(KFbxDouble44 target, const KFbxDouble44 source) {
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

void KFbxRotationOrder::EulerToMatrix(KFbxDouble44 matrix, const double angles[3]) const {
  int code = mCode & ~1;
  if (code > 12 || code < 0) code = 0;
  if (code == 0) {
    KFbxEulerToMatrix(matrix, angles[0], angles[1], angles[2]);
    return;
  }
  if (code == 12) {
    double length = std::sqrt(angles[0] * angles[0] + angles[1] * angles[1] + angles[2] * angles[2]);
    double q[4] = {0.0, 0.0, 0.0, 1.0};
    if (length > 0.0) {
      double half = 0.5 * length * kDegToRad;
      double s = std::sin(half) / length;
      q[0] = angles[0] * s;
      q[1] = angles[1] * s;
      q[2] = angles[2] * s;
      q[3] = std::cos(half);
    }
    KFbxQuaternionToMatrix(matrix, q);
    return;
  }
  const int* axes = kOrderAxes[code / 2];
  double first[4][4], second[4][4], third[4][4], product[4][4];
  AxisRotation(first, axes[0], angles[axes[0]]);
  AxisRotation(second, axes[1], angles[axes[1]]);
  AxisRotation(third, axes[2], angles[axes[2]]);
  // Row vectors: p x first x second x third applies the first axis first.
  KFbxMatrixMultiply3x3(product, first, second);
  KFbxMatrixMultiply3x3(product, product, third);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      matrix[r][c] = product[r][c];
}

void KFbxRotationOrder::MatrixToEuler(double angles[3], const KFbxDouble44 matrix) const {
  int code = mCode & ~1;
  if (code > 12 || code < 0) code = 0;
  if (code == 0) {
    KFbxMatrixToEuler(angles, matrix);
    return;
  }
  if (code == 12) {
    double q[4];
    KFbxMatrixToQuaternion(q, matrix);
    if (q[3] < 0.0)
      for (double& v : q)
        v = -v;
    double sinHalf = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    double angle = 2.0 * std::atan2(sinHalf, q[3]) * kRadToDeg;
    for (int i = 0; i < 3; ++i)
      angles[i] = sinHalf > 0.0 ? q[i] / sinHalf * angle : 0.0;
    return;
  }
  // Tait-Bryan extraction on the column-vector form C = M^T, C = Rk Rj Ri.
  const int* axes = kOrderAxes[code / 2];
  const int i = axes[0], j = axes[1], k = axes[2];
  const bool odd = j != (i + 1) % 3;
  auto C = [&](int r, int c) { return matrix[c][r]; };
  double a, b, g;
  const double cy = std::sqrt(C(i, i) * C(i, i) + C(j, i) * C(j, i));
  if (cy > 16 * 1.1920929e-07) {
    a = std::atan2(C(k, j), C(k, k));
    b = std::atan2(-C(k, i), cy);
    g = std::atan2(C(j, i), C(i, i));
  } else {
    a = std::atan2(-C(j, k), C(j, j));
    b = std::atan2(-C(k, i), cy);
    g = 0.0;
  }
  if (odd) {
    a = -a;
    b = -b;
    g = -g;
  }
  angles[i] = a * kRadToDeg;
  angles[j] = b * kRadToDeg;
  angles[k] = g * kRadToDeg;
}

bool KFbxRotationOrder::ClosestEuler(double out[3], const double angles[3], const double reference[3]) const {
  return KFbxEulerClosestForOrder(mCode, out, angles, reference);
}
