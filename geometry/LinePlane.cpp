/*
 * Intersects lines with planes and finds nearest points on lines; the line-to-line case is reduced
 * to building a plane and intersecting it.
 */
#include "geometry/LinePlane.h"

#include <cmath>

namespace zp {
inline namespace geometry {

namespace {
double Dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
}  // namespace

bool IntersectLinePlane(const double* plane, const double* line, double* point) {
  const double g = Dot3(plane, line + 3);
  // The limit is absolute, so it scales with the lengths of normal and direction; point stays
  // unwritten on failure. Plane z = 5 and a line from (1, 2, 0) along (0, 0, 2) give t = 2.5 and
  // (1, 2, 5).
  if (std::fabs(g) < 1e-10) return false;
  const double t = -(plane[3] + Dot3(plane, line)) / g;
  for (int i = 0; i < 3; ++i)
    point[i] = line[i] + t * line[3 + i];
  return true;
}

double* PlaneFromPointAndVectors(double* plane, const double* p0, const double* u, const double* v) {
  plane[0] = u[1] * v[2] - u[2] * v[1];
  plane[1] = u[2] * v[0] - u[0] * v[2];
  plane[2] = u[0] * v[1] - u[1] * v[0];
  // Reads the normal just written, so plane must not overlap the inputs.
  plane[3] = -Dot3(plane, p0);
  return plane;
}

bool ClosestPointOnLine(const double* lineA, const double* lineB, double* point) {
  const double* da = lineA + 3;
  const double* db = lineB + 3;
  const double perpendicular[3] = {da[1] * db[2] - da[2] * db[1], da[2] * db[0] - da[0] * db[2],
                                   da[0] * db[1] - da[1] * db[0]};
  double plane[4];
  PlaneFromPointAndVectors(plane, lineB, db, perpendicular);
  // The tested product equals |dA x dB|^2, which vanishes for parallel lines.
  if (IntersectLinePlane(plane, lineA, point)) return true;
  point[0] = point[1] = point[2] = 0.0;
  return false;
}

bool ProjectPointOnLine(const double* line, const double* point, double* foot) {
  const double* d = line + 3;
  const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  const double t =
      dd > 0 ? ((point[0] - line[0]) * d[0] + (point[1] - line[1]) * d[1] + (point[2] - line[2]) * d[2]) / dd : 0.0;
  for (int i = 0; i < 3; ++i)
    foot[i] = line[i] + t * d[i];
  return dd > 0;
}

}  // namespace geometry
}  // namespace zp
