// Point, line and plane helpers of the robust models. Lines are an origin and
// a direction (six doubles), planes (a, b, c, d) with a x + b y + c z + d = 0.
#pragma once

// The nearest point of a line and the distance of a point to a plane are
// ClosestPointOnLine and PointPlaneDistance of CdnGeometryRoutines.h.
#include "geometry/CdnGeometryRoutines.h"

namespace zp {
inline namespace geometry {

// False when |(a, b, c) . direction| < 1e-10.
bool IntersectLinePlane(const double* plane, const double* line, double* point);
// The point of lineA nearest to lineB: lineA meets the plane that holds
// lineB and the common perpendicular (normal dB x (dA x dB)). False, with
// (0, 0, 0) written, when lineA is parallel to that plane.
bool ClosestPointOnLine(const double* lineA, const double* lineB, double* point);
// The foot of the perpendicular from point onto line (its direction taken
// at unit length). False, with the line's origin written, for a line of no
// direction.
bool ProjectPointOnLine(const double* line, const double* point, double* foot);
// Normal u x v, d = -n . p0; writes and returns plane.
double* PlaneFromPointAndVectors(double* plane, const double* p0, const double* u, const double* v);

}  // namespace geometry
}  // namespace zp
