// CdnKeyFrame (element kind 12): one key of the camera animation path.
#pragma once

#include "database/elements/CdnElement.h"
#include "geometry/CdnVect.h"

#include <cstdint>

namespace zp {
inline namespace database {

class CdnKeyFrame : public CdnElementNamed {
public:
  // Orientation as a quaternion (x, y, z, w); field of view in degrees.
  CdnKeyFrame(double time, const CdnVect3<double>& position, double fieldOfView, const CdnVect4<double>& orientation,
              double tension = 1.0, std::int32_t tag = -1)
      : position(position),
        fieldOfView(fieldOfView),
        orientation(orientation),
        time(time),
        tension(tension),
        tag(tag) {}
  ~CdnKeyFrame() override;

  CdnVect3<double> position;
  double fieldOfView;
  CdnVect4<double> orientation;
  double time;
  double tension;
  std::int32_t tag;
};

}  // namespace database
}  // namespace zp
