// CdnMarker: one observation of a locator in one shot (a 2D image position,
// or a 3D point), stored by value in the marker database.
#pragma once

#include "database/elements/CdnElement.h"
#include "geometry/CdnVect.h"

#include <cstdint>

namespace zp {
inline namespace database {

class CdnMarker_Itf : public CdnVect3<double> {
public:
  virtual ~CdnMarker_Itf();
  virtual bool IsKindMOrA() const = 0;
  virtual bool IsOtherKind() const = 0;
  virtual void SetPosition3D(double px, double py, double pz) = 0;
  virtual void SetPosition2D(double px, double py) = 0;

  std::int32_t extra = 0;  // copied with the marker, read by nothing here
};

class CdnMarker : public CdnElement, public CdnMarker_Itf {
public:
  // Kinds and their document letters.
  enum Kind { KindP = 0, KindM = 1, KindA = 5, KindS = 6 };

  CdnMarker() = default;
  // A 3D marker.
  CdnMarker(double px, double py, double pz, double confidence);
  CdnMarker(const CdnVect3<double>& point, double confidence);
  CdnMarker(const CdnMarker&) = default;
  CdnMarker& operator=(const CdnMarker&) = default;
  ~CdnMarker() override;

  bool IsKindMOrA() const override { return kind == KindM || kind == KindA; }
  bool IsOtherKind() const override { return !IsKindMOrA(); }
  void SetPosition3D(double px, double py, double pz) override;
  void SetPosition2D(double px, double py) override;
  void GetImagePoint(double& px, double& py) const {
    px = x;
    py = y;
  }
  void GetPosition(double& px, double& py, double& pz) const {
    px = x;
    py = y;
    pz = z;
  }
  bool operator==(const CdnMarker& o) const;

  double sc = 1.0;
  std::int32_t ls = 0;
  double cs = 0;
  double re = 0;
  bool is3D = false;
  std::int32_t kind = KindM;
  std::int32_t extra2 = 0;  // copied with the marker, read by nothing here
};

}  // namespace database
}  // namespace zp
