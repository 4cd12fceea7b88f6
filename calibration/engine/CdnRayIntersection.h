// Least-squares intersection of viewing rays with optional known
// coordinates.
#pragma once

#include "geometry/CdnVect.h"

#include <vector>

namespace zp {
inline namespace calibration {

// The point minimising the sum of squared distances to the rays (each ray
// weighted by 2 / |d|^2), with the axes whose `fixed` flag is set held at
// `values`. The free coordinates come from the normal equations reduced to
// those axes, so partly known points are located too. All axes fixed: true
// with the values. Otherwise false with fewer than two rays or a singular
// reduced system.
bool IntersectRaysWithFixedAxes(const std::vector<CdnVect3<double>>& origins,
                                const std::vector<CdnVect3<double>>& directions, const bool fixed[3],
                                const double values[3], CdnVect3<double>& out);

}  // namespace calibration
}  // namespace zp
