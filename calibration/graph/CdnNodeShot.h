// A camera node bound to its image: intrinsics live in the graph in
// normalised image units (the image spans the unit range) and are reported
// in pixels of the image, so every consumer of camera values works in
// pixels. Without a device the node reports its own (unconverted) values.
#pragma once

#include "calibration/driver/CdnCalibItf.h"
#include "calibration/graph/CdnENodeCamera.h"
#include "geometry/matrix/mthMatrix.h"

#include <map>
#include <string>
#include <vector>

namespace zp {
inline namespace calibration {

class CdnNodeShot : public CdnENodeCamera {
public:
  CdnNodeShot(std::int32_t type, bool transposed, std::int32_t label);

  const char* GetClassName() const override { return "CdnNodeShot"; }
  void PrintSelf(std::wostream& out, int indent) const override;
  CdnENode* Clone() const override;
  void GetPrincipalPoint(CdnVect2<double>& out) const override;
  double GetPixelAspect() const override;
  double GetFocal() const override;
  void GetPixelScale(CdnVect2<double>& out) const override;
  double GetPixelScaleRatio() const override;
  double GetPixelScaleX() const override;
  // The camera's own pixel aspect, unconverted.
  virtual double GetNormalizedPixelAspect() const { return ownPixelAspect(); }

  // The camera record in pixels of the device's image.
  CdnCamParam MakeCamParam() const;

  // Not owned; must outlive the node's use.
  void SetDevice(const CdnScanDevice_Itf* device) { m_device = device; }
  const CdnScanDevice_Itf* GetDevice() const { return m_device; }

protected:
  const CdnScanDevice_Itf* m_device = nullptr;
};

// A shot of a panoramic image; its intrinsic leaves are locked.
class CdnNodePanoramicShot : public CdnNodeShot {
public:
  CdnNodePanoramicShot(std::int32_t type, bool transposed, std::int32_t label);
  const char* GetClassName() const override { return "CdnNodePanoramicShot"; }
  CdnENode* Clone() const override;
};

// Sets slot `index` of `composite` to list[index]; false for a null
// composite or list, or an index outside the list.
bool SetChildFromList(CdnENodeCompositeVector* composite, const std::vector<CdnENode*>* list, int index);
// Shares the rotation node of shot `otherId` when `shots` holds a shot there,
// otherwise installs a new rotation (order, relative) named `name`.
bool AttachShotRotation(CdnNodeShot* shot, const std::map<int, CdnENode*>& shots, int otherId, const std::string& name,
                        int order, bool relative);
// Coordinate leaf `index` of a point node, or null.
CdnENodeLeaf<double>* GetPointCoordinateLeaf(CdnENode* point, int index);
struct CdnShotComponents {
  CdnENodeGeneral3Rotation* rotation = nullptr;
  CdnENode_s3* centre = nullptr;
  CdnENode_s2* principalPoint = nullptr;
  CdnENodeLeaf<double>* aspect = nullptr;
  CdnENodeLeaf<double>* focal = nullptr;
  CdnENode_s3* distortion = nullptr;
};
// True when the node is a shot whose six parameter children have the kinds
// the engine installs.
bool GetShotComponents(CdnENode* node, CdnShotComponents& out);
// diag(s, s, s, 1); the caller frees it with mthMatFree.
mthMat MakeScaleMatrix(double s);

}  // namespace calibration
}  // namespace zp
