// Camera objects with their own lens models: a pinhole camera with a
// pluggable radial distortion policy and a three-coefficient fish-eye camera.
// Each holds a pose, the 3x4 row-major world-to-camera matrix [A | t]
// (camera point = A world point + t). Fields are public: the database code
// fills them after construction.
#pragma once

#include "framework/CdnNumbers.h"
#include "geometry/CdnMatrix.h"
#include "geometry/CdnVect.h"
#include "geometry/camera/CdnCamParam.h"

namespace zp {
inline namespace geometry {

class CdnCentralCameraInterface {
public:
  virtual ~CdnCentralCameraInterface() = default;
  virtual CdnVect3<double> GetCentre() const = 0;
  virtual CdnVect3<double> PixelToWorldRay(const CdnVect2<double>& pixel) const = 0;
  // No visibility test.
  virtual CdnVect2<double> WorldDirectionToPixel(const CdnVect3<double>& direction) const = 0;
};

class CdnPlanarCameraInterface : public CdnCentralCameraInterface {
public:
  CdnVect3<double> GetCentre() const override;
  CdnVect3<double> PixelToWorldRay(const CdnVect2<double>& pixel) const override;
  CdnVect2<double> WorldDirectionToPixel(const CdnVect3<double>& direction) const override;
  // 3x4 inverse of the pose.
  virtual void GetCameraToWorld(double* out) const = 0;
  virtual CdnVect3<double> PixelToCameraRay(const CdnVect2<double>& pixel) const = 0;
  // No visibility test.
  virtual CdnVect2<double> CameraPointToPixel(const CdnVect3<double>& point) const = 0;
  virtual void GetProjectionMatrix(double* out) const = 0;
  // Default: x >= 0 and y >= 0.
  virtual bool IsPixelInImage(const CdnVect2<double>& pixel) const;
  // Default: false for z <= 0, else the pixel and IsPixelInImage.
  virtual bool CameraPointToVisiblePixel(const CdnVect3<double>& point, CdnVect2<double>* pixel) const;
  virtual bool WorldDirectionToVisiblePixel(const CdnVect3<double>& direction, CdnVect2<double>* pixel) const;
  virtual CdnMatrix33 GetCameraToWorldRotation() const;
  virtual CdnMatrix33 GetWorldToCameraRotation() const;
  virtual void GetPose(double* out) const = 0;
};

class CdnLinearCameraInterface : public CdnPlanarCameraInterface {
public:
  // 2x3 affine map from normalised (x, y, 1) to pixels.
  virtual void GetIntrinsicMatrix(double* out) const = 0;
};

// Distortion policy: Distort is used when projecting, Undistort when
// unprojecting; both copy the point by default.
template <class T> class CdnDistoInterface {
public:
  virtual ~CdnDistoInterface() = default;
  virtual CdnVect2<double> GetDistortionCentre() const { return {0.0, 0.0}; }
  virtual void Distort(double x, double y, double* ox, double* oy) const {
    *ox = x;
    *oy = y;
  }
  virtual void Undistort(double x, double y, double* ox, double* oy) const {
    *ox = x;
    *oy = y;
  }
  CdnVect2<double> ApplyDistort(const CdnVect2<double>& p) const {
    const CdnVect2<double> c = GetDistortionCentre();
    CdnVect2<double> q;
    Distort(p.x - c.x, p.y - c.y, &q.x, &q.y);
    return c + q;
  }
  CdnVect2<double> ApplyUndistort(const CdnVect2<double>& p) const {
    const CdnVect2<double> c = GetDistortionCentre();
    CdnVect2<double> q;
    Undistort(p.x - c.x, p.y - c.y, &q.x, &q.y);
    return c + q;
  }
};

// One coefficient: ideal = distorted (1 + k r^2).
class CdnDisto_3_Direct : public CdnDistoInterface<double> {
public:
  double k = 0.0;
  void Distort(double x, double y, double* ox, double* oy) const override;
  void Undistort(double x, double y, double* ox, double* oy) const override;
};

// Three coefficients (k1, k2, k3): ideal = distorted (1 + k2 r + k1 r^2 + k3 r^3).
class CdnDisto_234_Direct : public CdnDistoInterface<CdnVect3<double>> {
public:
  CdnVect3<double> k{0.0, 0.0, 0.0};
  void Distort(double x, double y, double* ox, double* oy) const override;
  void Undistort(double x, double y, double* ox, double* oy) const override;
};

template <class D, class T> class CdnDistoCamera : public CdnLinearCameraInterface, public D {
public:
  double pose[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  double intrinsic[6] = {1, 0, 0, 0, 1, 0};

  CdnDistoCamera() = default;
  // Pose [A | -A c] from the centre and the world-to-camera rotation A.
  CdnDistoCamera(const CdnVect3<double>& centre, const CdnMatrix33& a, double focal, double aspect, double principalX,
                 double principalY, const T& coefficients);

  void GetCameraToWorld(double* out) const override;
  CdnVect3<double> PixelToCameraRay(const CdnVect2<double>& pixel) const override;
  // z is not tested.
  CdnVect2<double> CameraPointToPixel(const CdnVect3<double>& point) const override;
  // (intrinsic with the row (0, 0, 1)) x pose.
  void GetProjectionMatrix(double* out) const override;
  void GetPose(double* out) const override;
  void GetIntrinsicMatrix(double* out) const override;
};

using CdnDistoCamera3 = CdnDistoCamera<CdnDisto_3_Direct, double>;
using CdnDistoCamera234 = CdnDistoCamera<CdnDisto_234_Direct, CdnVect3<double>>;

// Fish-eye camera: angular mapping (s = 0) takes the half field F/2 through
// P234 to the circle radius R; s != 0 selects the sine mapping (s = 1/2
// equisolid angle, s = 1 orthographic). Mark the visibility cache stale after
// changing F or the coefficients.
class CdnFishEye3Camera : public CdnPlanarCameraInterface {
public:
  double pose[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  double cx = 0.0, cy = 0.0;
  double radius = 200.0;
  double fov = kCdnPi / 180.0;
  double k[3] = {0.0, 0.0, 0.0};
  mutable double cosLimit = 0.0;
  mutable bool limitStale = true;
  double sineFactor = 0.0;

  void GetCameraToWorld(double* out) const override;
  CdnVect3<double> PixelToCameraRay(const CdnVect2<double>& pixel) const override;
  CdnVect2<double> CameraPointToPixel(const CdnVect3<double>& point) const override;
  // The pose itself: the fish-eye has no linear intrinsics.
  void GetProjectionMatrix(double* out) const override;
  bool IsPixelInImage(const CdnVect2<double>& pixel) const override;
  // The point is expected at unit length.
  bool CameraPointToVisiblePixel(const CdnVect3<double>& point, CdnVect2<double>* pixel) const override;
  void GetPose(double* out) const override;
};

// The fish-eye camera of a photo's camera record: the image centre at the
// record's principal point, the circle radius its fish-eye radius (half the
// image diagonal when it has none), the field of view that radius spans at
// the record's focal (equidistant mapping, F = 2 R / focal), its three
// coefficients and its pose (world to camera: the transpose of the record's
// rotation). The angular mapping (s = 0).
CdnFishEye3Camera MakeFishEyeCamera(const CdnCamParam& record);

}  // namespace geometry
}  // namespace zp
