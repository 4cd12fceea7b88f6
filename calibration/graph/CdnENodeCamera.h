// One photograph's camera in the graph. Slots: 0 centre (3-vector),
// 1 rotation (CdnENodeGeneral3Rotation), 2 principal point (2-vector),
// 3 pixel aspect, 4 focal length, 5 distortion (3-vector), 6 transform
// modifier. The node holds the position and rotation after the modifier and
// fills camera records for the residuals. The base class works in the units
// of its children (pixel scale 1); shots convert to pixels.
#pragma once

#include "calibration/graph/CdnEDataHolder.h"
#include "calibration/graph/CdnENodeLeaf.h"
#include "calibration/graph/CdnENodeRotation.h"
#include "geometry/camera/CdnCamParam.h"

#include <cstdint>

namespace zp {
inline namespace calibration {

class CdnENodeCamera : public CdnENodeCompositeVector,
                       public CdnELabeled,
                       public CdnEDataHolder<CdnVect3<double>>,
                       public CdnEDataHolder<CdnEMatrixRot3> {
public:
  enum Slot {
    kCentre = 0,
    kRotation = 1,
    kPrincipalPoint = 2,
    kAspect = 3,
    kFocal = 4,
    kDistortion = 5,
    kModifier = 6
  };

  // Default children: centre (0, 0, 0) and a placeholder rotation leaf,
  // principal point (0.5, 0.5), aspect 1, focal 1, a placeholder distortion
  // leaf and a new transform modifier. The creator installs a rotation node
  // in slot 1 and a 3-vector in slot 5 before the first update.
  CdnENodeCamera(std::int32_t type, bool transposed, std::int32_t label);

  const char* GetClassName() const override { return "CdnENodeCamera"; }
  void PrintSelf(std::wostream& out, int indent) const override;
  CdnENode* Clone() const override;
  void Update() override;

  virtual void GetPosition(CdnVect3<double>& out) const { out = CdnEDataHolder<CdnVect3<double>>::m_value; }
  // World-to-camera rotation: the held rotation, or its transpose when the
  // transposed flag is set.
  virtual void GetRotation(CdnEMatrixRot3& out) const;
  virtual bool IsRotationTransposed() const { return m_transposed; }
  virtual void GetPrincipalPoint(CdnVect2<double>& out) const;
  virtual double GetPixelAspect() const;
  virtual double GetFocal() const;
  virtual void GetDistortion(CdnVect3<double>& out) const;
  virtual void GetPixelScale(CdnVect2<double>& out) const { out = {1.0, 1.0}; }
  virtual double GetPixelScaleRatio() const { return 1.0; }
  virtual double GetPixelScaleX() const { return 1.0; }

  // Writes type, pose and intrinsics into `record` (valid flag, image size
  // and fish-eye radius untouched); false, record untouched, when the node
  // is not initialised.
  bool GetCamParam(CdnCamParam& record) const;
  // While kept, GetCamParam answers the record taken when keeping began,
  // without reading the children: a bundle evaluation reads one camera
  // from many residuals on several threads, and nothing changes the camera
  // in between. The caller ends keeping before the camera changes.
  void KeepCamParam(bool keep);
  void SetCameraRotation(const CdnEMatrixRot3& rotation, int order, bool relative);
  void CopyChildrenFrom(const CdnENodeCamera& other);

  std::int32_t GetType() const { return m_type; }
  CdnENodeGeneral3Rotation* GetRotationNode() const {
    return dynamic_cast<CdnENodeGeneral3Rotation*>(GetChild(kRotation));
  }
  CdnENodeTransfo3dDefault* GetModifierNode() const {
    return dynamic_cast<CdnENodeTransfo3dDefault*>(GetChild(kModifier));
  }

protected:
  // Unconverted values of the intrinsic slots.
  CdnVect2<double> ownPrincipalPoint() const;
  double ownPixelAspect() const;
  double ownFocal() const;

  std::int32_t m_type;
  bool m_transposed;

private:
  bool fillCamParam(CdnCamParam& record) const;
  bool m_keepRecord = false;
  bool m_keptInit = false;
  CdnCamParam m_kept;
};

}  // namespace calibration
}  // namespace zp
