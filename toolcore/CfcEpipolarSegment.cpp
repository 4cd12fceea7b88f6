/*
 * Cuts the line through two world points with the four side planes of a camera's view pyramid,
 * projects the cuts into the photo and picks the two middle ones as the ends of the segment. The
 * overload taking another camera only turns its centre and pixel into world points.
 */
#include "toolcore/CfcEpipolarSegment.h"

#include "scenegraph/cameras/CsgCamera.h"

#include <cmath>

namespace zp {
inline namespace toolcore {

namespace {

using EpipolarVec = CdnVect3<double>;

// The plane through three points: normal (p2 - p0) x (p1 - p0).
void EpipolarPlaneThrough(const EpipolarVec& p0, const EpipolarVec& p1, const EpipolarVec& p2, double plane[4]) {
  // The order of the corners only sets the sign of the normal, which cancels in EpipolarIntersect.
  const EpipolarVec n = (p2 - p0).Cross(p1 - p0);
  plane[0] = n.x, plane[1] = n.y, plane[2] = n.z, plane[3] = -n.Dot(p0);
}

bool EpipolarIntersect(const double plane[4], const EpipolarVec& origin, const EpipolarVec& direction,
                       EpipolarVec& out) {
  const double d = plane[0] * direction.x + plane[1] * direction.y + plane[2] * direction.z;
  // For a line nearly parallel to the plane `out` stays untouched, so the caller must preset it.
  if (std::fabs(d) <= 1e-10) return false;
  // t is not limited: a negative value gives a cut on the far side of the origin.
  const double t = -(plane[0] * origin.x + plane[1] * origin.y + plane[2] * origin.z + plane[3]) / d;
  out = origin + direction * t;
  return true;
}

}  // namespace

void ComputeVisibleEpipolarSegment(const CsgCamera& camera, double width, double height, const CsgCamera& other,
                                   const CdnVect2<double>& otherPixel, CdnVect2<double> ends[2]) {
  ComputeVisibleEpipolarSegment(camera, width, height, other.PointToWorld({0, 0, 0}),
                                other.ImagePointToWorld(otherPixel), ends);
}

void ComputeVisibleEpipolarSegment(const CsgCamera& camera, double width, double height, const CdnVect3<double>& g,
                                   const CdnVect3<double>& m, CdnVect2<double> ends[2]) {
  const EpipolarVec q = camera.PointToWorld({0, 0, 0});
  const EpipolarVec d = camera.DirectionToWorld({0, 0, -1});
  const EpipolarVec k[4] = {camera.ImagePointToWorld({0, 0}), camera.ImagePointToWorld({0, height}),
                            camera.ImagePointToWorld({width, height}), camera.ImagePointToWorld({width, 0})};
  const EpipolarVec dir = m - g;
  CdnVect2<double> p[4];
  for (int i = 0; i < 4; ++i) {
    double plane[4];
    EpipolarPlaneThrough(q, k[i], k[(i + 1) % 4], plane);
    EpipolarVec hit = g;
    EpipolarIntersect(plane, g, dir, hit);
    // The mirrored point lies on the same line through the centre: with q at the origin and d =
    // (0, 0, -1), a cut at (1, 2, 4) becomes (-1, -2, -4).
    if ((hit - q).Dot(d) < 0) hit = q - (hit - q);
    p[i] = camera.WorldToImagePoint(hit);
  }
  ends[0] = camera.WorldToImagePoint(g);
  ends[1] = camera.WorldToImagePoint(m);
  static const int pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  for (const auto& pair : pairs) {
    int others[2], n = 0;
    for (int i = 0; i < 4; ++i)
      if (i != pair[0] && i != pair[1]) others[n++] = i;
    const auto inner = [&](const CdnVect2<double>& a) {
      const CdnVect2<double> u = p[others[0]] - a, v = p[others[1]] - a;
      // The product is negative when the other two cuts lie on opposite sides of a. With cuts 0 to
      // 3 at 0, 3, 7 and 10 along a line, pair (1, 2) is the first to pass: -3 * 7 and -7 * 3 are
      // both negative. Coinciding cuts give zero and fail.
      return u.x * v.x + u.y * v.y < 0;
    };
    if (inner(p[pair[0]]) && inner(p[pair[1]])) {
      ends[0] = p[pair[0]];
      ends[1] = p[pair[1]];
      return;
    }
  }
}

}  // namespace toolcore
}  // namespace zp
