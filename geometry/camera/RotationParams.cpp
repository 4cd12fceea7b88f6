/*
 * Converts between three rotation parameters and a 3x3 row-order matrix, and differentiates the
 * nine entries by the three parameters. Order 0 means a rotation vector; 1 to 6 mean Euler angles
 * in radians, applied in the axis sequence that kAxes lists. The last three functions dispatch on
 * this number, and the same number must be used in both directions to get a rotation back. The
 * Euler matrices and their derivatives share one path, a product of three elementary factors.
 */
#include "geometry/camera/RotationParams.h"

#include "geometry/camera/RotationVector.h"

#include <cmath>

namespace zp {
inline namespace geometry {

namespace {

// Elementary rotation about axis (0 x, 1 y, 2 z) from its sine and cosine;
// with `derivative` its derivative with respect to the angle.
void elementary(int axis, double s, double c, bool derivative, double* m) {
  const double one = derivative ? 0.0 : 1.0;
  // Differentiation turns cosine into -sine and sine into cosine, while the constant 1 on the axis
  // becomes 0.
  const double cc = derivative ? -s : c, ss = derivative ? c : s;
  for (int i = 0; i < 9; ++i)
    m[i] = 0.0;
  switch (axis) {
    case 0:
      m[0] = one;
      m[4] = cc;
      m[5] = -ss;
      m[7] = ss;
      m[8] = cc;
      break;
    case 1:
      m[0] = cc;
      m[2] = ss;
      m[4] = one;
      m[6] = -ss;
      m[8] = cc;
      break;
    default:
      m[0] = cc;
      m[1] = -ss;
      m[3] = ss;
      m[4] = cc;
      m[8] = one;
      break;
  }
}

void multiply(const double* a, const double* b, double* out) {
  // The product is built in a local array so that out may also be a factor, as in euler's second
  // call.
  double r[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
  for (int i = 0; i < 9; ++i)
    out[i] = r[i];
}

// Application order of the axes for orders 1-6 (first applied first).
const int kAxes[7][3] = {{0, 0, 0}, {0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

// R = E(last) E(middle) E(first); with `differentiate` >= 0 the factor about
// that axis is replaced by its derivative.
void euler(int order, const double* p, int differentiate, double* r) {
  const int* axes = kAxes[order];
  double m[3][9];
  for (int k = 0; k < 3; ++k) {
    // Angles are indexed by axis, not by place in the sequence, so p[0] belongs to x in every
    // order. Order 2 has axes {0, 2, 1}, which makes R = E(y) E(z) E(x).
    const double angle = p[axes[k]];
    elementary(axes[k], std::sin(angle), std::cos(angle), axes[k] == differentiate, m[k]);
  }
  multiply(m[2], m[1], r);
  multiply(r, m[0], r);
}

// Each angle occurs in one factor only, so swapping that factor for its derivative differentiates
// the whole product. d is a 9 x 3 array in row order: d[5] is the derivative of r[1] by p2.
void eulerDerivatives(int order, double p0, double p1, double p2, double* d) {
  const double p[3] = {p0, p1, p2};
  for (int k = 0; k < 3; ++k) {
    double r[9];
    euler(order, p, k, r);
    for (int e = 0; e < 9; ++e)
      d[3 * e + k] = r[e];
  }
}

// m(i, j) of a row-order matrix.
double at(const double* r, int i, int j) { return r[3 * i + j]; }

}  // namespace

void RotationFromEulerXYZ(double* r, const double* p0, const double* p1, const double* p2) {
  const double p[3] = {*p0, *p1, *p2};
  euler(1, p, -1, r);
}
void RotationFromEulerXZY(double* r, const double* p0, const double* p1, const double* p2) {
  const double p[3] = {*p0, *p1, *p2};
  euler(2, p, -1, r);
}
void RotationFromEulerYXZ(double* r, const double* p0, const double* p1, const double* p2) {
  const double p[3] = {*p0, *p1, *p2};
  euler(3, p, -1, r);
}
void RotationFromEulerYZX(double* r, const double* p0, const double* p1, const double* p2) {
  const double p[3] = {*p0, *p1, *p2};
  euler(4, p, -1, r);
}
void RotationFromEulerZXY(double* r, const double* p0, const double* p1, const double* p2) {
  const double p[3] = {*p0, *p1, *p2};
  euler(5, p, -1, r);
}
void RotationFromEulerZYX(double* r, const double* p0, const double* p1, const double* p2) {
  const double p[3] = {*p0, *p1, *p2};
  euler(6, p, -1, r);
}
void EulerZYXRotation(double* r, const double* p0, const double* p1, const double* p2) {
  RotationFromEulerZYX(r, p0, p1, p2);
}

// In R = E(z) E(y) E(x) entry (2,0) is -sin y, and c is |cos y|. Since c is not negative, y comes
// back between -90 and 90 degrees: y = 120 with x = z = 0 returns as y = 60 with half turns about
// x and z. The five functions after it follow the same scheme with their own middle axis.
void EulerXYZFromRotation(const double* r, double* p0, double* p1, double* p2) {
  const double c = std::hypot(at(r, 0, 0), at(r, 1, 0));
  // With cos y near zero, x and z turn about the same line and only their combination can be
  // recovered. The other branch sets z to 0 and lets x take it all: x = 30, y = 90, z = 10 degrees
  // returns x = 20.
  if (c > 1e-10) {
    *p0 = std::atan2(at(r, 2, 1), at(r, 2, 2));
    *p1 = std::atan2(-at(r, 2, 0), c);
    *p2 = std::atan2(at(r, 1, 0), at(r, 0, 0));
  } else {
    *p0 = std::atan2(-at(r, 1, 2), at(r, 1, 1));
    *p1 = std::atan2(-at(r, 2, 0), c);
    *p2 = 0.0;
  }
}

void EulerXZYFromRotation(const double* r, double* p0, double* p1, double* p2) {
  // Here c is |cos z|; when it vanishes, x is set to 0 and y takes the combined turn.
  const double c = std::hypot(at(r, 1, 1), at(r, 1, 2));
  if (c > 1e-10) {
    *p0 = std::atan2(-at(r, 1, 2), at(r, 1, 1));
    *p1 = std::atan2(-at(r, 2, 0), at(r, 0, 0));
    *p2 = std::atan2(at(r, 1, 0), c);
  } else {
    *p0 = 0.0;
    *p1 = std::atan2(at(r, 0, 2), at(r, 2, 2));
    *p2 = std::atan2(at(r, 1, 0), c);
  }
}

void EulerYXZFromRotation(const double* r, double* p0, double* p1, double* p2) {
  // Here c is |cos x|; when it vanishes, y is set to 0 and z takes the combined turn.
  const double c = std::hypot(at(r, 1, 1), at(r, 0, 1));
  if (c > 1e-10) {
    *p0 = std::atan2(at(r, 2, 1), c);
    *p1 = std::atan2(-at(r, 2, 0), at(r, 2, 2));
    *p2 = std::atan2(-at(r, 0, 1), at(r, 1, 1));
  } else {
    *p0 = std::atan2(at(r, 2, 1), c);
    *p1 = 0.0;
    *p2 = std::atan2(at(r, 1, 0), at(r, 0, 0));
  }
}

void EulerYZXFromRotation(const double* r, double* p0, double* p1, double* p2) {
  // Here c is |cos z|, and x is the angle given up when it vanishes.
  const double c = std::hypot(at(r, 2, 1), at(r, 1, 1));
  if (c > 1e-10) {
    *p0 = std::atan2(at(r, 2, 1), at(r, 1, 1));
    *p1 = std::atan2(at(r, 0, 2), at(r, 0, 0));
    *p2 = std::atan2(-at(r, 0, 1), c);
  } else {
    *p0 = 0.0;
    *p1 = std::atan2(-at(r, 2, 0), at(r, 2, 2));
    *p2 = std::atan2(-at(r, 0, 1), c);
  }
}

void EulerZXYFromRotation(const double* r, double* p0, double* p1, double* p2) {
  // Here c is |cos x|, and y is the angle given up when it vanishes.
  const double c = std::hypot(at(r, 1, 1), at(r, 1, 0));
  if (c > 1e-10) {
    *p0 = std::atan2(-at(r, 1, 2), c);
    *p1 = std::atan2(at(r, 0, 2), at(r, 2, 2));
    *p2 = std::atan2(at(r, 1, 0), at(r, 1, 1));
  } else {
    *p0 = std::atan2(-at(r, 1, 2), c);
    *p1 = 0.0;
    *p2 = -std::atan2(at(r, 0, 1), at(r, 0, 0));
  }
}

void EulerZYXFromRotation(const double* r, double* p0, double* p1, double* p2) {
  // Here c is |cos y| as for XYZ, but z is applied first and x last.
  const double c = std::hypot(at(r, 0, 1), at(r, 0, 0));
  if (c > 1e-10) {
    *p0 = std::atan2(-at(r, 1, 2), at(r, 2, 2));
    *p1 = std::atan2(at(r, 0, 2), c);
    *p2 = std::atan2(-at(r, 0, 1), at(r, 0, 0));
  } else {
    *p0 = std::atan2(at(r, 2, 1), at(r, 1, 1));
    *p1 = std::atan2(at(r, 0, 2), c);
    *p2 = 0.0;
  }
}

// Yields the XYZ angles of r with reversed signs. Away from cos y = 0, RotationFromEulerZYX turns
// them into the transpose of r.
void InverseEulerXYZFromRotation(const double* r, double* p0, double* p1, double* p2) {
  *p0 = std::atan2(-at(r, 2, 1), at(r, 2, 2));
  *p1 = std::atan2(at(r, 2, 0), std::sqrt(at(r, 1, 0) * at(r, 1, 0) + at(r, 0, 0) * at(r, 0, 0)));
  *p2 = std::atan2(-at(r, 1, 0), at(r, 0, 0));
}

// The counterpart for ZYX: away from cos y = 0, RotationFromEulerXYZ turns these angles into the
// transpose of r.
void InverseEulerZYXFromRotation(const double* r, double* p0, double* p1, double* p2) {
  *p0 = std::atan2(at(r, 1, 2), at(r, 2, 2));
  *p1 = std::atan2(-at(r, 0, 2), std::sqrt(at(r, 0, 0) * at(r, 0, 0) + at(r, 0, 1) * at(r, 0, 1)));
  *p2 = std::atan2(at(r, 0, 1), at(r, 0, 0));
}

void RotationDerivativesRotationVector(double p0, double p1, double p2, double* d) {
  // R = cos t I + (sin t / t) [v]x + ((1 - cos t) / t^2) v v^T, t = |v|.
  const double v[3] = {p0, p1, p2};
  const double t2 = p0 * p0 + p1 * p1 + p2 * p2;
  const double t = std::sqrt(t2), invT = 1.0 / t, invT2 = 1.0 / t2;
  const double s = std::sin(t), c = std::cos(t);
  const double a = s * invT, b = (1.0 - c) * invT2;
  // Derivatives of cos t, a and b with respect to t, divided by t (so that
  // multiplying by v_k gives the derivative with respect to v_k).
  const double dCos = -s * invT;
  // The quotient rule on sin t / t gives (t cos t - sin t) / t^2, and the extra division by t
  // makes it t^3. For dB the same steps on (1 - cos t) / t^2 end at t^4.
  const double dA = (c * t - s) * invT2 * invT;
  const double dB = (s * t - 2.0 * (1.0 - c)) * invT2 * invT2;
  const double cross[9] = {0, -v[2], v[1], v[2], 0, -v[0], -v[1], v[0], 0};
  for (int k = 0; k < 3; ++k) {
    double ek[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};  // [e_k]x
    if (k == 0) {
      ek[5] = -1;
      ek[7] = 1;
    } else if (k == 1) {
      ek[2] = 1;
      ek[6] = -1;
    } else {
      ek[1] = -1;
      ek[3] = 1;
    }
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        const int e = 3 * i + j;
        const double outer = v[i] * v[j];
        // Product rule for v_i v_j. With v = (1,2,3) and k = 0, entry (0,0) gives 1 + 1 = 2, entry
        // (0,1) gives 2 and entry (1,2) gives 0.
        const double dOuter = (i == k ? v[j] : 0.0) + (j == k ? v[i] : 0.0);
        d[3 * e + k] = (i == j ? dCos * v[k] : 0.0) + dA * v[k] * cross[e] + a * ek[e] + dB * v[k] * outer + b * dOuter;
      }
  }
}

void RotationDerivativesEulerXYZ(double p0, double p1, double p2, double* d) { eulerDerivatives(1, p0, p1, p2, d); }
void RotationDerivativesEulerXZY(double p0, double p1, double p2, double* d) { eulerDerivatives(2, p0, p1, p2, d); }
void RotationDerivativesEulerYXZ(double p0, double p1, double p2, double* d) { eulerDerivatives(3, p0, p1, p2, d); }
void RotationDerivativesEulerYZX(double p0, double p1, double p2, double* d) { eulerDerivatives(4, p0, p1, p2, d); }
void RotationDerivativesEulerZXY(double p0, double p1, double p2, double* d) { eulerDerivatives(5, p0, p1, p2, d); }
void RotationDerivativesEulerZYX(double p0, double p1, double p2, double* d) { eulerDerivatives(6, p0, p1, p2, d); }

// An order above 6 writes nothing, so r keeps its former content; the two functions below treat
// their outputs likewise.
void RotationFromParams(std::uint32_t order, const double* params, double* r) {
  if (order == 0)
    RotationVectorToMatrix(r, params);
  else if (order <= 6)
    euler(static_cast<int>(order), params, -1, r);
}

void ParamsFromRotation(std::uint32_t order, const double* r, double* p) {
  switch (order) {
    case 0: MatrixToRotationVector(p, r); break;
    case 1: EulerXYZFromRotation(r, p, p + 1, p + 2); break;
    case 2: EulerXZYFromRotation(r, p, p + 1, p + 2); break;
    case 3: EulerYXZFromRotation(r, p, p + 1, p + 2); break;
    case 4: EulerYZXFromRotation(r, p, p + 1, p + 2); break;
    case 5: EulerZXYFromRotation(r, p, p + 1, p + 2); break;
    case 6: EulerZYXFromRotation(r, p, p + 1, p + 2); break;
    default: break;
  }
}

void RotationDerivativesFromParams(std::uint32_t order, const double* p, double* d) {
  if (order == 0)
    RotationDerivativesRotationVector(p[0], p[1], p[2], d);
  else if (order <= 6)
    eulerDerivatives(static_cast<int>(order), p[0], p[1], p[2], d);
}

}  // namespace geometry
}  // namespace zp
