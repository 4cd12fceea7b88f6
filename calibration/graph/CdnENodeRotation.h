// A camera orientation from three parameter leaves, and the camera's
// transform modifier that clamps Euler angles to bounds.
#pragma once

#include "calibration/graph/CdnEDataHolder.h"
#include "calibration/graph/CdnENodeLeaf.h"

namespace zp {
inline namespace calibration {

// R = R0 M(p0, p1, p2): M from the parameter order (0 rotation vector, 1-6
// Euler orders, see geometry/camera/RotationParams.h); R0 a fixed reference that
// keeps relative parameters small around the current estimate.
class CdnENodeGeneral3Rotation : public CdnENodeCompositeVector, public CdnEDataHolder<CdnEMatrixRot3> {
public:
  CdnENodeGeneral3Rotation(int order, bool relative);
  const char* GetClassName() const override { return "CdnENodeGeneral3Rotation"; }
  void PrintSelf(std::wostream& out, int indent) const override;
  CdnENode* Clone() const override;
  // Recomputes the matrix even when valid (a camera may have written a
  // clamped matrix back into it).
  void Update() override;

  void SetAngles(double a, double b, double c);
  void SetRotation(const CdnEMatrixRot3& rotation);
  void SetRotation(const CdnEMatrixRot3& rotation, int order, bool relative);
  // out[(r * 3 + j) * 3 + k] = dR[r][j] / dp_k at the current parameters.
  // Kept until the node is invalidated: once computed, later calls only
  // read, so residuals sharing the camera may ask for them concurrently.
  void GetRotationDerivatives(double* out);
  void Invalidate() override;

  int GetOrder() const { return m_order; }
  bool IsRelative() const { return m_relative; }
  const CdnEMatrixRot3& GetReference() const { return m_reference; }
  CdnENodeLeaf<double>* GetAngleLeaf(int i) const { return dynamic_cast<CdnENodeLeaf<double>*>(GetChild(i)); }

private:
  void readParams(double* p) const;
  int m_order;
  CdnEMatrixRot3 m_reference;
  bool m_relative;
  double m_derivatives[27] = {};
  bool m_derivativesKept = false;
};

class CdnEDataModifierTransfo3d : public CdnEDataModifier<CdnEMatrixRot3>, public CdnEDataModifier<CdnVect3<double>> {
public:
  const char* GetClassName() const override { return "CdnEDataModifierTransfo3d"; }
  void PrintSelf(std::wostream&, int) const override {}
  // Clamps the XYZ Euler angles of the clamped axes; true whenever an axis
  // is clamped.
  bool Modify(const CdnEMatrixRot3& input, CdnEMatrixRot3& output) override;
  // Copies.
  bool Modify(const CdnVect3<double>& input, CdnVect3<double>& output) override;
  // axis 0 x, 1 y, 2 z.
  void SetBounds(int axis, bool enabled, double lower, double upper);

  bool clamp[3] = {false, false, false};
  double lower[3] = {0.0, 0.0, 0.0};
  double upper[3] = {0.0, 0.0, 0.0};
};

// One per camera, owned by it; bounds are not cloned.
class CdnENodeTransfo3dDefault : public CdnENode, public CdnEDataModifierTransfo3d {
public:
  const char* GetClassName() const override { return "CdnENodeTransfo3dDefault"; }
  void PrintSelf(std::wostream&, int) const override {}
  bool IsInit() const override { return true; }
  CdnENode* Clone() const override { return new CdnENodeTransfo3dDefault; }
};

}  // namespace calibration
}  // namespace zp
