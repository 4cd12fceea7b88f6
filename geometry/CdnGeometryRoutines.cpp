/*
 * Projects points onto lines and planes given as plain arrays of doubles, and refuses directions
 * or normals too short to divide by.
 */
#include "geometry/CdnGeometryRoutines.h"

#include <cmath>
#include <cstdarg>

namespace zp {
inline namespace geometry {

namespace {
// Compared with a squared length for lines, so directions up to 1e-5 long are refused, but with
// the length itself for planes.
constexpr double kTolerance = 1e-10;
}

void* ApplyToEach(CdnPointerFunction f, ...) {
  va_list args;
  va_start(args, f);
  // The list must end with a null pointer, as nothing else stops the loop.
  for (void* p = va_arg(args, void*); p; p = va_arg(args, void*))
    f(p);
  va_end(args);
  return nullptr;
}

bool ClosestPointOnLine(const double* line, const double* point, bool segment, double* closest, double* distance) {
  const double ox = line[0], oy = line[1], oz = line[2];
  const double dx = line[3], dy = line[4], dz = line[5];
  const double L = dx * dx + dy * dy + dz * dz;
  if (std::fabs(L) <= kTolerance) return false;
  // For origin 0, direction (2, 0, 0) and point (3, 4, 0), t = 6 / 4 = 1.5: the closest point is
  // (3, 0, 0). A segment clamps t to 1, giving (2, 0, 0).
  double t = (dx * (point[0] - ox) + dy * (point[1] - oy) + dz * (point[2] - oz)) / L;
  if (segment) t = t < 0 ? 0 : t > 1 ? 1 : t;
  closest[0] = ox + t * dx;
  closest[1] = oy + t * dy;
  closest[2] = oz + t * dz;
  // Reads point after closest is written, so the two must not overlap.
  const double ex = point[0] - closest[0], ey = point[1] - closest[1], ez = point[2] - closest[2];
  *distance = std::sqrt(ex * ex + ey * ey + ez * ez);
  return true;
}

bool PointLineDistance(const double* point, const double* line, double* distance, double* closest) {
  return ClosestPointOnLine(line, point, false, closest, distance);
}

bool PointPlaneDistance(const double* point, const double* plane, double* distance) {
  const double n = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
  if (std::fabs(n) <= kTolerance) return false;
  *distance = std::fabs(plane[0] * point[0] + plane[1] * point[1] + plane[2] * point[2] + plane[3]) / n;
  return true;
}

}  // namespace geometry
}  // namespace zp
