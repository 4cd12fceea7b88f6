/*
 * Builds a camera orientation from three scalar leaves, as a fixed reference matrix times a matrix
 * made from the parameters, and gives its derivatives by those parameters. Setting a rotation
 * works backwards: it picks the reference, solves for the parameters, writes them through
 * SetAngles and recomputes the value. The derivatives are worked out on request and kept until the
 * node is invalidated. A separate modifier limits the XYZ Euler angles of a matrix to bounds.
 */
#include "calibration/graph/CdnENodeRotation.h"
#include "calibration/graph/CdnENodeFactory.h"

#include "geometry/CdnQuaternion.h"
#include "geometry/camera/RotationParams.h"

#include <algorithm>
#include <cmath>

namespace zp {
inline namespace calibration {

namespace {

// Derivatives of the rotation of a vector v near 0, where the closed form
// divides by |v|: R = I + [v]x + [v]x^2 / 2 + O(|v|^3), so
// dR/dv_k = [e_k]x + ([e_k]x [v]x + [v]x [e_k]x) / 2.
void smallRotationVectorDerivatives(const double* v, double* d) {
  const auto cross = [](const double* a, double* m) {
    const double c[9] = {0, -a[2], a[1], a[2], 0, -a[0], -a[1], a[0], 0};
    std::copy(c, c + 9, m);
  };
  double vx[9];
  cross(v, vx);
  for (int k = 0; k < 3; ++k) {
    double e[3] = {0, 0, 0}, ex[9];
    e[k] = 1.0;
    cross(e, ex);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        // Half of this sum is the second-order term, which vanishes at v = 0. There only [e_k]x
        // remains: for k = 2 that gives d[5] = -1 (row 0, column 1) and d[11] = 1 (row 1, column
        // 0).
        double second = 0.0;
        for (int c = 0; c < 3; ++c)
          second += ex[3 * i + c] * vx[3 * c + j] + vx[3 * i + c] * ex[3 * c + j];
        d[(3 * i + j) * 3 + k] = ex[3 * i + j] + 0.5 * second;
      }
  }
}

}  // namespace

CdnENodeGeneral3Rotation::CdnENodeGeneral3Rotation(int order, bool relative)
    : CdnENodeCompositeVector(3), m_order(order), m_relative(relative) {
  for (int i = 0; i < 3; ++i)
    SetChild(i, CdnCreateScalarLeaf(true));
}

void CdnENodeGeneral3Rotation::PrintSelf(std::wostream& out, int indent) const {
  CdnEDataHolder<CdnEMatrixRot3>::PrintSelf(out, indent);
  CdnENodeCompositeVector::PrintSelf(out, indent);
}

CdnENode* CdnENodeGeneral3Rotation::Clone() const {
  auto* copy = new CdnENodeGeneral3Rotation(m_order, m_relative);
  for (int i = 0; i < 3; ++i) {
    CdnENode* child = GetChild(i);
    copy->SetChild(i, child ? child->Clone() : nullptr);
  }
  return copy;
}

// An empty slot, or a child that does not hold a double, reads as 0.
void CdnENodeGeneral3Rotation::readParams(double* p) const {
  for (int i = 0; i < 3; ++i) {
    auto* leaf = dynamic_cast<CdnEDataHolder<double>*>(GetChild(i));
    p[i] = leaf ? *leaf->GetValue() : 0.0;
  }
}

void CdnENodeGeneral3Rotation::Update() {
  CdnENodeCompositeVector::Update();
  double p[3], m[9];
  readParams(p);
  CdnEMatrixRot3().ToArray(m);
  RotationFromParams(static_cast<std::uint32_t>(m_order), p, m);
  CdnEMatrixRot3 r = m_reference * CdnEMatrixRot3::FromArray(m);
  // Rounding residue, such as the 6e-17 a cosine gives at a right angle, becomes an exact zero.
  // This touches the value only, not the derivatives.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (std::fabs(r(i, j)) < 1e-10) r(i, j) = 0.0;
  m_value = r;
}

void CdnENodeGeneral3Rotation::SetAngles(double a, double b, double c) {
  const double values[3] = {a, b, c};
  for (int i = 0; i < 3; ++i)
    if (auto* leaf = GetAngleLeaf(i)) leaf->SetValue(values[i]);
  // Brings the matrix in line with the new parameters before returning, so callers can read the
  // value at once.
  Update();
}

void CdnENodeGeneral3Rotation::SetRotation(const CdnEMatrixRot3& rotation) {
  if (m_relative) {
    if (m_order >= 1 && m_order <= 6) {
      m_reference = rotation;
      InvalidateUp();  // the reference takes part in the value
      // Zero Euler angles make M the identity, so the reference alone carries the rotation and
      // later parameters measure the departure from it.
      SetAngles(0.0, 0.0, 0.0);
    } else if (m_order == 0) {
      const double ones[3] = {1.0, 1.0, 1.0};
      double r0[9];
      RotationVectorToQuaternion(CdnVect3<double>(ones[0], ones[1], ones[2])).GetMatrix().ToArray(r0);
      m_reference = CdnEMatrixRot3::FromArray(r0);
      // Solves reference * M(v) = rotation for v; the transpose of a rotation is its inverse. A
      // rotation equal to the reference gives v = 0.
      const CdnVect3<double> v = CdnQuaternion::FromMatrix(m_reference.Transposed() * rotation).GetRotationVector();
      InvalidateUp();
      SetAngles(v.x, v.y, v.z);
    }
    return;
  }
  double r[9], p[3] = {0.0, 0.0, 0.0};
  rotation.ToArray(r);
  ParamsFromRotation(static_cast<std::uint32_t>(m_order), r, p);
  // Absolute parameters carry the whole rotation, so a reference left by an earlier relative
  // setting must not be multiplied in again.
  m_reference = CdnEMatrixRot3();
  InvalidateUp();
  SetAngles(p[0], p[1], p[2]);
}

void CdnENodeGeneral3Rotation::SetRotation(const CdnEMatrixRot3& rotation, int order, bool relative) {
  // Order and mode come first because the call below reads both to choose the reference and the
  // parameters.
  m_order = order;
  m_relative = relative;
  SetRotation(rotation);
}

void CdnENodeGeneral3Rotation::Invalidate() {
  m_derivativesKept = false;
  CdnENodeCompositeVector::Invalidate();
}

void CdnENodeGeneral3Rotation::GetRotationDerivatives(double* out) {
  if (m_derivativesKept && IsValid()) {
    std::copy(m_derivatives, m_derivatives + 27, out);
    return;
  }
  Update();
  double p[3], d[27];
  readParams(p);
  std::fill(d, d + 27, 0.0);
  // The limit is on the squared length, so the series serves vectors shorter than 1e-8: (1e-9, 0,
  // 0) gives 1e-18 and takes it.
  if (m_order == 0 && p[0] * p[0] + p[1] * p[1] + p[2] * p[2] < 1e-16)
    smallRotationVectorDerivatives(p, d);
  else
    RotationDerivativesFromParams(static_cast<std::uint32_t>(m_order), p, d);
  // The reference does not depend on the parameters, so dR = R0 dM for each of them. Row 1, column
  // 2, parameter 0 lands at index (1 * 3 + 2) * 3 + 0 = 15.
  for (int r = 0; r < 3; ++r)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) {
        double sum = 0.0;
        for (int c = 0; c < 3; ++c)
          sum += m_reference(r, c) * d[(c * 3 + j) * 3 + k];
        m_derivatives[(r * 3 + j) * 3 + k] = sum;
      }
  m_derivativesKept = true;
  std::copy(m_derivatives, m_derivatives + 27, out);
}

bool CdnEDataModifierTransfo3d::Modify(const CdnEMatrixRot3& input, CdnEMatrixRot3& output) {
  if (!clamp[0] && !clamp[1] && !clamp[2]) {
    output = input;
    return false;
  }
  double r[9], a[3];
  input.ToArray(r);
  EulerXYZFromRotation(r, &a[0], &a[1], &a[2]);
  // When lower is not below upper the angle is pinned to upper. With bounds -0.1 and 0.1 an angle
  // of 0.3 becomes 0.1; with both bounds at 0.2 every angle becomes 0.2.
  for (int i = 0; i < 3; ++i)
    if (clamp[i]) a[i] = lower[i] < upper[i] ? std::min(std::max(a[i], lower[i]), upper[i]) : upper[i];
  RotationFromEulerXYZ(r, &a[0], &a[1], &a[2]);
  output = CdnEMatrixRot3::FromArray(r);
  return true;
}

bool CdnEDataModifierTransfo3d::Modify(const CdnVect3<double>& input, CdnVect3<double>& output) {
  output = input;
  return false;
}

void CdnEDataModifierTransfo3d::SetBounds(int axis, bool enabled, double lo, double hi) {
  if (axis < 0 || axis > 2) return;
  clamp[axis] = enabled;
  lower[axis] = lo;
  upper[axis] = hi;
}

}  // namespace calibration
}  // namespace zp
