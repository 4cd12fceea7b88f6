// The calibration driver's view of its input: one small interface per kind
// of item. Implementations answer from their own storage; none of these
// operations fails.
#pragma once

#include "database/elements/CdnCameraInfo_Itf.h"
#include "geometry/CdnVect.h"

#include <cstdint>
#include <set>
#include <vector>

namespace zp {
inline namespace calibration {

class CdnCoordType {};

// An image source: its size in pixels and how pixels map to the normalised
// image units of the engine.
class CdnScanDevice_Itf {
public:
  virtual ~CdnScanDevice_Itf() = default;
  virtual CdnVect2<double> GetScale() const = 0;
  virtual CdnVect2<double> GetOffset() const = 0;
  virtual std::int32_t GetWidth() const = 0;
  virtual std::int32_t GetHeight() const = 0;

  // Pixel coordinate to normalised coordinate: x / (w / scale.x) + offset.x.
  double PixelToDeviceX(double x) const { return x / (static_cast<double>(GetWidth()) / GetScale().x) + GetOffset().x; }
  double PixelToDeviceY(double y) const {
    return y / (static_cast<double>(GetHeight()) / GetScale().y) + GetOffset().y;
  }
};

// A camera description: CdnCameraInfo_Itf (database/elements/CdnCameraInfo_Itf.h),
// which the project's camera device implements too.

class CdnCameraConstraint_Itf : public CdnCI, public CdnKS {
public:
  virtual ~CdnCameraConstraint_Itf() = default;
  virtual std::int32_t GetKind() const = 0;
  // false when no value is given (state 2).
  virtual bool GetValue2(double& a, double& b) const = 0;
  virtual bool GetValue(double& a) const = 0;
  virtual std::int32_t GetState() const = 0;
  virtual void GetImages(std::set<std::int32_t>& images) const = 0;
  virtual std::int32_t GetReference() const = 0;
  virtual bool IsEnabled() const = 0;
};

class CdnPtRelation_Itf : public CdnKS {
public:
  virtual ~CdnPtRelation_Itf() = default;
  virtual std::int32_t GetKind() const = 0;
  virtual void GetPoints(std::vector<std::int32_t>& points) const = 0;
  virtual void SetPoints(const std::vector<std::int32_t>& points) = 0;
  virtual bool IsEnabled() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual double GetValue() const = 0;
  // 0 may fix coordinates, 1 only in non-strict use, 2 does not.
  virtual std::int32_t GetStatus() const = 0;
  virtual double GetWeight() const = 0;
  virtual void SetWeight(double weight) = 0;
};

class CdnCoordAxis_Itf : public CdnCoordType {
public:
  virtual ~CdnCoordAxis_Itf() = default;
  // 0 origin to point1, 1 point1 to point2, 2 normal of the plane of three points.
  virtual std::int32_t GetDefinition() const = 0;
  // 0 x, 1 y, other z.
  virtual std::int32_t GetAxis() const = 0;
  // Appends the three point ids, -1 for an absent one.
  virtual void GetPoints(std::vector<std::int32_t>& points) const = 0;
  virtual void SetDefinition(std::int32_t) {}
  virtual void SetAxis(std::int32_t) {}
  virtual void SetPoint(std::int32_t) {}
  virtual bool IsUsable(std::int32_t) const = 0;
};

class CdnCoordSystem_Itf {
public:
  virtual ~CdnCoordSystem_Itf() = default;
  virtual CdnCoordAxis_Itf* GetFirstAxis() const = 0;
  virtual CdnCoordAxis_Itf* GetSecondAxis() const = 0;
  virtual std::int32_t GetOrigin() const = 0;
  virtual void GetDistancePoints(std::int32_t& first, std::int32_t& second) const = 0;
  virtual double GetDistance() const = 0;
  virtual void SetOrigin(std::int32_t) {}
  virtual void SetDistance(double) {}
  virtual void SetScale(double) {}
  virtual bool IsLocked() const = 0;
};

}  // namespace calibration
}  // namespace zp
