/*
 * Computes projections, closest points and intersections for lines, rays, planes, frames,
 * segments, boxes and triangles. Line parameters are distances along a unit direction, while ray
 * parameters count multiples of the ray's own vector, so callers must not mix them. The plane
 * queries build on one another: three planes reduce to two planes plus a line, and two planes or
 * two skew lines reduce to one line against a helper plane. Failure is reported through a bool or
 * a count, often with a fallback point that is not an answer. The functions share no mutable state
 * and write results only through their outputs.
 */
#include "interchange/geometry/tessellation/KFbxGeoLines.h"

#include "interchange/geometry/tessellation/KFbxGeoAffine.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace KFbxTess {

namespace {
// Compared with distances, determinants and ray parameters alike, so changing it moves the
// parallel tests as well as the coincidence tests.
constexpr double kLnEps = KFbxGeoTolerance::Epsilon;
}

KFbxGeoLine3 KFbxGeoLine3::FromRay(const KFbxGeoRay3& r) { return {r.origin, KFbxGeoDir3(r.vector)}; }

void KFbxGeoFrame::Init(const KFbxGeoVec3& o, const KFbxGeoDir3& n, const KFbxGeoVec3& u, const KFbxGeoVec3& v,
                        bool equalLengths) {
  origin = o;
  normal = n;
  U = u;
  V = v;
  Orthogonalize(equalLengths);
}

// Keeps normal and U and replaces V by its part along normal × U, so V stays on the side of U it
// was on. With normal (0,0,1), U (2,0,0) and V (1,3,0), V becomes (0,3,0), or (0,2,0) with
// equalLengths.
void KFbxGeoFrame::Orthogonalize(bool equalLengths) {
  const KFbxGeoDir3 w(Cross(normal, U));
  V = w * Dot(V, w);
  // Divides by the new length of V, so V must not be parallel to U on entry.
  if (equalLengths) V = V * (U.Length() / V.Length());
}

void KFbxGeoFrame::InitFromAxes(const KFbxGeoVec3& o, const KFbxGeoVec3& u, const KFbxGeoVec3& v, bool equalLengths) {
  Init(o, KFbxGeoDir3(Cross(u, v)), u, v, equalLengths);
}

// p1 fixes the direction and length of U; p2 only picks the plane and the side for V, which takes
// U's length. Points (0,0,0), (4,0,0), (1,2,0) give U (4,0,0) and V (0,4,0).
void KFbxGeoFrame::InitFromPoints(const KFbxGeoVec3& p0, const KFbxGeoVec3& p1, const KFbxGeoVec3& p2) {
  InitFromAxes(p0, p1 - p0, p2 - p0, true);
}

KFbxGeoVec3 ProjectVectorOnDirection(const KFbxGeoVec3& v, const KFbxGeoDir3& d) { return d * Dot(v, d); }
KFbxGeoVec3 RejectVectorFromDirection(const KFbxGeoVec3& v, const KFbxGeoDir3& d) { return v - d * Dot(v, d); }
// Relies on the direction having unit length; there is no division by its square.
double LineParameter(const KFbxGeoVec3& p, const KFbxGeoLine3& line) { return Dot(p - line.origin, line.direction); }
double RayParameter(const KFbxGeoVec3& p, const KFbxGeoRay3& ray) {
  return ProjectionParameter(p - ray.origin, ray.vector);
}
double RayParameter2(const KFbxGeoVec2& p, const KFbxGeoRay2& ray) {
  return ProjectionParameter(p - ray.origin, ray.vector);
}

KFbxGeoVec3 ClosestPointOnLine(const KFbxGeoVec3& p, const KFbxGeoLine3& line, double* t) {
  const double s = LineParameter(p, line);
  if (t) *t = s;
  return line.PointAt(s);
}

KFbxGeoVec3 ClosestPointOnRay(const KFbxGeoVec3& p, const KFbxGeoRay3& ray, double* t) {
  const double s = RayParameter(p, ray);
  if (t) *t = s;
  return ray.PointAt(s);
}

KFbxGeoVec2 ClosestPointOnRay(const KFbxGeoVec2& p, const KFbxGeoRay2& ray, double* t) {
  const double s = RayParameter2(p, ray);
  if (t) *t = s;
  return ray.PointAt(s);
}

// The limits must satisfy a <= b, as std::clamp requires; t receives the limited parameter, not
// the raw one.
KFbxGeoVec3 ClosestPointOnRay(const KFbxGeoVec3& p, const KFbxGeoRay3& ray, double a, double b, double* t) {
  const double s = std::clamp(RayParameter(p, ray), a, b);
  if (t) *t = s;
  return ray.PointAt(s);
}

KFbxGeoVec2 ClosestPointOnRay(const KFbxGeoVec2& p, const KFbxGeoRay2& ray, double a, double b, double* t) {
  const double s = std::clamp(RayParameter2(p, ray), a, b);
  if (t) *t = s;
  return ray.PointAt(s);
}

bool KFbxGeoFrame::NearEqual(const KFbxGeoFrame& o) const {
  const double e = KFbxGeoTolerance::Epsilon;
  // The namespace prefix is needed because the member NearEqual hides the free functions of that
  // name.
  return AreParallel(normal, o.normal, KFbxGeoTolerance::AngleCos) && KFbxTess::NearEqual(origin, o.origin, e) &&
         KFbxTess::NearEqual(U, o.U, e) && KFbxTess::NearEqual(V, o.V, e);
}

KFbxGeoVec3 ProjectPointOnPlane(const KFbxGeoVec3& p, const KFbxGeoPlane& plane) {
  return p - plane.normal * Dot(p - plane.origin, plane.normal);
}

double DistanceToLine(const KFbxGeoVec3& p, const KFbxGeoLine3& line) {
  return RejectVectorFromDirection(p - line.origin, line.direction).Length();
}

// Returns false when the line is perpendicular to the plane, since nothing of its direction is
// left after removing the normal part. The origin in out is written even then.
bool ProjectLineOnPlane(const KFbxGeoLine3& line, const KFbxGeoPlane& plane, KFbxGeoLine3* out) {
  out->origin = ProjectPointOnPlane(line.origin, plane);
  out->direction = KFbxGeoDir3(RejectVectorFromDirection(line.direction.Vec(), plane.normal));
  return out->direction.valid;
}

// Measures along U and V independently, which gives true frame coordinates only while U and V are
// perpendicular, as Orthogonalize leaves them.
KFbxGeoVec2 FrameCoordinates(const KFbxGeoVec3& p, const KFbxGeoFrame& frame) {
  const KFbxGeoVec3 d = p - frame.origin;
  return {ProjectionParameter(d, frame.U), ProjectionParameter(d, frame.V)};
}

bool LinesCoincide(const KFbxGeoLine3& a, const KFbxGeoLine3& b) {
  return AreParallel(a.direction, b.direction, KFbxGeoTolerance::AngleCos) && DistanceToLine(a.origin, b) < kLnEps;
}

bool PlanesCoincide(const KFbxGeoPlane& a, const KFbxGeoPlane& b) {
  return AreParallel(a.normal, b.normal, KFbxGeoTolerance::AngleCos) && b.Distance(a.origin) < kLnEps;
}

// Splits v into p along the axis, which stays put, and q across it, which turns. A quarter turn of
// (1,0,2) about +Z keeps (0,0,2) and turns (1,0,0) into (0,1,0), giving (0,1,2). An invalid axis
// leaves v as it is.
KFbxGeoVec3 RotateAboutAxis(const KFbxGeoVec3& v, const KFbxGeoDir3& axis, double angle) {
  if (!axis.valid) return v;
  const KFbxGeoVec3 p = axis * Dot(v, axis);
  const KFbxGeoVec3 q = v - p;
  return p + q * std::cos(angle) + Cross(axis, q) * std::sin(angle);
}

KFbxGeoDir3 SlerpDirection(const KFbxGeoDir3& a, const KFbxGeoDir3& b, double x) {
  if (!a.valid || !b.valid) return a;
  const KFbxGeoDir3 axis(Cross(a, b));
  const double angle = Angle(a, b);
  if (axis.valid) return KFbxGeoDir3(RotateAboutAxis(a.Vec(), axis, angle * x));
  // The cross product vanishes for both equal and opposite directions; a large angle tells that
  // they are opposite. No unique turning plane exists then, so a perpendicular of a serves as the
  // axis.
  if (angle > kGeoHalfPi) return KFbxGeoDir3(RotateAboutAxis(a.Vec(), KFbxGeoDir3(Perpendicular(a.Vec())), angle * x));
  return a;
}

// Divides the negated signed distance of the line's origin by the rate at which the line
// approaches the plane. For the plane z = 5 and a line from z = 1 along +Z, t = -(-5 + 1) / 1 = 4.
// A nearly parallel line sets ok to false and returns its own origin, even if it lies in the
// plane.
KFbxGeoVec3 IntersectLineWithPlane(const KFbxGeoLine3& line, const KFbxGeoPlane& plane, double tolerance, bool* ok) {
  const double e = Dot(plane.normal, line.direction);
  if (std::fabs(e) < tolerance) {
    *ok = false;
    return line.origin;
  }
  const double t = -(plane.Constant() + Dot(line.origin, plane.normal)) / e;
  *ok = true;
  return line.PointAt(t);
}

KFbxGeoLine3 IntersectPlanes(const KFbxGeoPlane& a, const KFbxGeoPlane& b, bool* ok) {
  const KFbxGeoDir3 dir(Cross(a.normal, b.normal));
  if (!dir.valid) {
    *ok = false;
    return {a.origin, a.normal};
  }
  // This helper line runs inside b, straight towards a, so the point where it meets a lies on both
  // planes.
  const KFbxGeoLine3 aux(b.origin, KFbxGeoDir3(RejectVectorFromDirection(a.normal.Vec(), b.normal)));
  const KFbxGeoVec3 hit = IntersectLineWithPlane(aux, a, KFbxGeoTolerance::EpsilonSquared, ok);
  return {hit, dir};
}

KFbxGeoVec3 IntersectThreePlanes(const KFbxGeoPlane& a, const KFbxGeoPlane& b, const KFbxGeoPlane& c, bool* ok) {
  const KFbxGeoLine3 line = IntersectPlanes(a, b, ok);
  // Without a common line of a and b the point returned is only a fallback, so it must not be cut
  // with c.
  if (!*ok) return line.origin;
  return IntersectLineWithPlane(line, c, KFbxGeoTolerance::AngleSinSquared, ok);
}

// The point returned lies on b, not midway between the lines: it is where b crosses the plane that
// contains a and the common perpendicular n. For unit directions, n's squared length is the
// squared sine of their angle, so tolerance is a limit on that.
KFbxGeoVec3 ClosestPointBetweenLines(const KFbxGeoLine3& a, const KFbxGeoLine3& b, double tolerance, bool* ok) {
  const KFbxGeoVec3 n = Cross(a.direction, b.direction);
  if (n.SquaredLength() < tolerance) {
    *ok = false;
    return a.origin;
  }
  const KFbxGeoPlane plane(a.origin, KFbxGeoDir3(Cross(n, a.direction.Vec())));
  return IntersectLineWithPlane(b, plane, tolerance, ok);
}

// Collects the ray parameters where the ray's whole line crosses the box's face planes within the
// box, so negative parameters count too. Fewer than two accepted hits give a default interval.
KFbxGeoInterval ClipRayToBox(const KFbxGeoRay3& ray, const KFbxGeoBox3& box) {
  const KFbxGeoLine3 line = KFbxGeoLine3::FromRay(ray);
  const KFbxGeoPlane planes[6] = {{box.Min(), KFbxGeoDir3(0, 0, 1)}, {box.Max(), KFbxGeoDir3(0, 0, 1)},
                                  {box.Min(), KFbxGeoDir3(1, 0, 0)}, {box.Max(), KFbxGeoDir3(1, 0, 0)},
                                  {box.Min(), KFbxGeoDir3(0, 1, 0)}, {box.Max(), KFbxGeoDir3(0, 1, 0)}};
  KFbxGeoInterval result;
  int hits = 0;
  for (const KFbxGeoPlane& plane : planes) {
    bool ok = false;
    const KFbxGeoVec3 p = IntersectLineWithPlane(line, plane, KFbxGeoTolerance::AngleSinSquared, &ok);
    if (!ok || !box.Contains(p, kLnEps)) continue;
    // The line was normalized, so the parameter is measured again against the ray's own vector.
    const double t = RayParameter(p, ray);
    if (hits++ == 0)
      result.Set(t);
    else
      result.Extend(t);
  }
  return hits < 2 ? KFbxGeoInterval() : result;
}

// Solves a.origin + s·a.vector = b.origin + t·b.vector by cross products. With a from (0,0) along
// (2,0) and b from (1,-1) along (0,2), det is 4 and s = t = 0.5. The return value only says that
// the lines cross; bothInside tells whether both parameters are within 0 to 1.
bool IntersectLines2(const KFbxGeoRay2& a, const KFbxGeoRay2& b, double* s, double* t, bool* bothInside) {
  const double det = a.vector.x * b.vector.y - b.vector.x * a.vector.y;
  if (std::fabs(det) < kLnEps) {
    *s = *t = 0;
    *bothInside = false;
    return false;
  }
  const KFbxGeoVec2 w = a.origin - b.origin;
  *s = (b.vector.x * w.y - b.vector.y * w.x) / det;
  *t = (a.vector.x * w.y - a.vector.y * w.x) / det;
  *bothInside = *s >= 0 && *s <= 1 && *t >= 0 && *t <= 1;
  return true;
}

// Bits: 1 below xmin, 2 above xmax, 4 below ymin, 8 above ymax. Points on the border get 0, and a
// corner region combines two bits, such as 5.
int OutCode(const KFbxGeoBox2& box, const KFbxGeoVec2& p) {
  int code = p.x < box.xmin ? 1 : (p.x > box.xmax ? 2 : 0);
  code |= p.y < box.ymin ? 4 : (p.y > box.ymax ? 8 : 0);
  return code;
}

int ClassifySegment(const KFbxGeoBox2& box, const KFbxGeoVec2& p, const KFbxGeoVec2& q) {
  const int a = OutCode(box, p), b = OutCode(box, q);
  // A shared bit puts both ends beyond the same side, so the segment cannot reach the box.
  if (a & b) return 0;
  if (a == 0 && b == 0) return 1;
  if (a == 0 || b == 0) return 2;
  if ((a | b) == 3 && a != b && (a == 1 || a == 2)) return 3;
  if ((a | b) == 12 && a != b && (a == 4 || a == 8)) return 3;
  // Ends to the left (1) and above (8), for example, may cut the corner or miss it; the codes
  // alone cannot tell.
  return 4;
}

bool IntersectSegments2(const KFbxGeoVec2& p0, const KFbxGeoVec2& p1, const KFbxGeoVec2& q0, const KFbxGeoVec2& q1,
                        double tolerance, double* s, KFbxGeoVec2* point, bool* pointFound) {
  *s = -1;
  *pointFound = false;
  const KFbxGeoRay3 ra({p0.x, p0.y, 0}, {p1.x - p0.x, p1.y - p0.y, 0});
  const KFbxGeoRay3 rb({q0.x, q0.y, 0}, {q1.x - q0.x, q1.y - q0.y, 0});
  const KFbxGeoLine3 la = KFbxGeoLine3::FromRay(ra), lb = KFbxGeoLine3::FromRay(rb);
  if (!la.direction.valid || !lb.direction.valid) return false;
  const KFbxGeoVec3 q0v(q0.x, q0.y, 0), q1v(q1.x, q1.y, 0);
  double tq0 = 0, tq1 = 0;
  const KFbxGeoVec3 c0 = ClosestPointOnRay(q0v, ra, &tq0);
  const KFbxGeoVec3 c1 = ClosestPointOnRay(q1v, ra, &tq1);
  const double tol2 = tolerance * tolerance;
  // Both ends of q lie close to p's line, so the segments are treated as collinear and compared by
  // their parameters on p. If p runs from x = 0 to 10 and q from 4 to 15, these are 0.4 and 1.5;
  // the overlap is 0.4 to 1, s is 0.4 and no point is reported.
  if ((c0 - q0v).SquaredLength() < tol2 && (c1 - q1v).SquaredLength() < tol2) {
    const double lo = std::min(tq0, tq1), hi = std::max(tq0, tq1);
    // Collinear segments that merely meet end to end do not count as overlapping here.
    if (hi <= 0 || lo >= 1) return false;
    const double a = std::max(lo, 0.0), b = std::min(hi, 1.0);
    const KFbxGeoVec3 pa = ra.PointAt(a), pb = ra.PointAt(b);
    if (b - a < 0.001 && NearEqual(pa, pb, tolerance)) {
      *pointFound = true;
      *point = {pa.x, pa.y};
    }
    *s = a;
    return true;
  }
  bool ok = false;
  // From here pointFound only means that the carrying lines cross; it stays true, with s at -1,
  // when the crossing misses the segments.
  const KFbxGeoVec3 x = ClosestPointBetweenLines(la, lb, KFbxGeoTolerance::AngleSinSquared, &ok);
  if (!ok) return false;
  *pointFound = true;
  *point = {x.x, x.y};
  const double sa = RayParameter(x, ra), ub = RayParameter(x, rb);
  const KFbxGeoVec3 p0v(p0.x, p0.y, 0), p1v(p1.x, p1.y, 0);
  // A crossing just past an end still counts if it is within tolerance of that end, so the s
  // handed back can lie slightly outside 0 to 1.
  auto counts = [&](double t, const KFbxGeoVec3& e0, const KFbxGeoVec3& e1) {
    if (t >= 0 && t <= 1) return true;
    return t < 0 ? NearEqual(x, e0, tolerance) : NearEqual(x, e1, tolerance);
  };
  if (counts(sa, p0v, p1v) && counts(ub, q0v, q1v)) {
    *s = sa;
    return true;
  }
  return false;
}

// Solves origin + t·direction = a + u·(b - a). When decided is false, t and u are both 0 and carry
// no hit: the return value is then false for degenerate input and true for a collinear segment
// that is not settled below.
bool IntersectRaySegment2(const KFbxGeoVec2& origin, const KFbxGeoVec2& direction, const KFbxGeoVec2& a,
                          const KFbxGeoVec2& b, double* t, double* u, bool* decided) {
  *decided = false;
  *t = *u = 0;
  if (direction.Length() < kLnEps || NearEqual(a, b, kLnEps)) return false;
  const KFbxGeoVec2 e = b - a, w = origin - a;
  const double m = e.y * direction.x - e.x * direction.y;
  const double o = e.x * w.y - e.y * w.x;
  if (std::fabs(m) >= kLnEps) {
    *t = o / m;
    *u = (direction.x * w.y - direction.y * w.x) / m;
    *decided = true;
    return *t >= 0 && *u >= 0 && *u <= 1;
  }
  // Parallel, but the origin is off the segment's line, so they can never meet.
  if (std::fabs(o) >= kLnEps) {
    *decided = true;
    return false;
  }
  const KFbxGeoRay2 ray(origin, direction);
  const double ta = RayParameter2(a, ray), tb = RayParameter2(b, ray);
  // On one line with the segment behind the origin, the ray touches just the end at its start: a
  // here (u = 0), b in the next test (u = 1). These must come before the test that rejects
  // segments lying behind.
  if (std::fabs(ta) < kLnEps && tb < 0) {
    *decided = true;
    return true;
  }
  if (std::fabs(tb) < kLnEps && ta < 0) {
    *decided = true;
    *u = 1;
    return true;
  }
  if (ta < 0 && tb < 0) {
    *decided = true;
    return false;
  }
  return true;
}

bool IsDegenerateTriangle(const KFbxGeoVec3& p0, const KFbxGeoVec3& p1, const KFbxGeoVec3& p2, double t) {
  if (NearEqual(p0, p1, t) || NearEqual(p1, p2, t) || NearEqual(p2, p0, t)) return true;
  const KFbxGeoVec3 pts[3] = {p0, p1, p2};
  int k = 0;  // side k runs from pts[k] to pts[k+1]
  double best = -1;
  for (int i = 0; i < 3; ++i) {
    const double l = (pts[(i + 1) % 3] - pts[i]).SquaredLength();
    if (l > best) {
      best = l;
      k = i;
    }
  }
  const KFbxGeoVec3 &a = pts[k], &b = pts[(k + 1) % 3], &c = pts[(k + 2) % 3];
  // Measuring from the longest side makes the height the smallest one of the triangle.
  const KFbxGeoVec3 w = c - (a + b) * 0.5, e = b - a;
  const double L = best, ew = Dot(e, w);
  // L·|w|² - ew² is the squared cross product of e and w, so this asks whether the height is at
  // most t times the longest side, without a root or a division. With side 10 and t = 0.01, a
  // height of 0.1 is still degenerate. Above, t served as a distance instead.
  return (t * L) * (t * L) + ew * ew >= L * w.SquaredLength();
}

// Returns the number of roots written, in ascending order when there are two; a double root counts
// as two equal ones. A negligible a makes the equation linear, with one root at most.
int SolveQuadratic(double a, double b, double c, double roots[2]) {
  constexpr double eps = KFbxGeoTolerance::Epsilon;
  if (std::fabs(a) < eps) {
    if (std::fabs(b) < eps) return 0;
    roots[0] = -c / b;
    return 1;
  }
  const double f = b / (2 * a);
  const double h = a * f * f;
  // A negligible b is handled apart because g below divides by h.
  if (std::fabs(h) < eps) {
    if (std::fabs(c) < eps) {
      roots[0] = roots[1] = 0;
      return 2;
    }
    if (-c / a < 0) return 0;
    const double r = std::sqrt(-c / a);
    roots[0] = -r;
    roots[1] = r;
    return 2;
  }
  const double g = c / h;
  if (1 - g < 0) return 0;
  const double l = std::sqrt(1 - g);
  // Takes the root with no cancellation first and gets the other from the product of the roots, c
  // / a = f²·g. For x² - 5x + 6, f = -2.5, g = 0.96 and l = 0.2, giving 3 and then 2, which are
  // swapped.
  roots[0] = (-1 - l) * f;
  roots[1] = f * g / (-1 - l);
  if (roots[1] < roots[0]) std::swap(roots[0], roots[1]);
  return 2;
}

int IntersectLineCylinder(const KFbxGeoRay3& ray, const KFbxGeoLine3& axis, double radius, double params[2]) {
  // M(x) = R·(x − axis origin), R taking the axis direction to +Z.
  KFbxGeoAffine m = KFbxGeoAffine::Identity();
  // Rotation goes in before translation because each added operation acts ahead of those already
  // present; the axis origin is thus moved to zero first.
  m.RotateDirectionTo(axis.direction, KFbxGeoDir3(0, 0, 1));
  m.Translate(-axis.origin);
  // An affine map keeps ray parameters, so the roots found here hold for the original ray. With
  // radius 1 about Z, origin (-3,0,0) and vector (2,0,0), they are 1 and 2.
  const KFbxGeoRay3 r = m.TransformRay(ray);
  const double a = r.vector.x * r.vector.x + r.vector.y * r.vector.y;
  const double b = 2 * (r.origin.x * r.vector.x + r.origin.y * r.vector.y);
  const double c = r.origin.x * r.origin.x + r.origin.y * r.origin.y - radius * radius;
  double roots[2];
  // A ray parallel to the axis leaves no quadratic term and counts as no hit, and params stays
  // untouched.
  if (SolveQuadratic(a, b, c, roots) != 2) return 0;
  params[0] = roots[0];
  params[1] = roots[1];
  return std::fabs(roots[1] - roots[0]) < KFbxGeoTolerance::Epsilon ? 1 : 2;
}

bool RayOverlapsBox2(const KFbxGeoVec2& origin, const KFbxGeoVec2& direction, const KFbxGeoBox2& box, double tmin,
                     double tmax) {
  // An unset box sets no limit, so nothing is rejected.
  if (box.IsUnset()) return true;
  constexpr double eps = KFbxGeoTolerance::Epsilon;
  double enter = -HUGE_VAL, leave = HUGE_VAL;
  auto slab = [&](double o, double d, double lo, double hi) {
    double t0 = (lo - o) / d, t1 = (hi - o) / d;
    // A negative direction meets the high side first, hence the swap.
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
  };
  const bool useX = std::fabs(direction.x) >= eps;
  if (useX)
    slab(origin.x, direction.x, box.xmin, box.xmax);
  else if (origin.x < box.xmin || origin.x > box.xmax)
    return false;
  if (std::fabs(direction.y) >= eps || !useX)
    slab(origin.y, direction.y, box.ymin, box.ymax);
  else if (origin.y < box.ymin || origin.y > box.ymax)
    return false;
  if (enter > leave) return false;
  // Both comparisons are strict: a ray that only reaches the box at tmax, or leaves it at tmin,
  // does not count.
  return enter < tmax && leave > tmin;
}

KFbxGeoVec3 ClosestPointInFrame(const KFbxGeoVec3& p, const KFbxGeoFrame& frame, KFbxGeoVec2* uv) {
  const KFbxGeoVec2 c = FrameCoordinates(p, frame);
  if (uv) *uv = c;
  return frame.origin + frame.U * c.x + frame.V * c.y;
}

// Blending length and direction separately keeps the vector from shrinking midway through a turn:
// lengths 2 and 4 at x = 0.25 give 2.5 whatever the angle.
KFbxGeoVec3 InterpolateVector(const KFbxGeoVec3& v, const KFbxGeoVec3& w, double x) {
  const double length = (1 - x) * v.Length() + x * w.Length();
  const KFbxGeoDir3 d = SlerpDirection(KFbxGeoDir3(v), KFbxGeoDir3(w), x);
  return KFbxGeoVec3(d.x, d.y, d.z) * length;
}

bool TriangleOverlapsBox2f(const float centre[2], const float halfSize[2], const float p0[2], const float p1[2],
                           const float p2[2]) {
  // Relative to the centre the box spans -halfSize to +halfSize, so one radius per axis describes
  // it.
  const float x[3] = {p0[0] - centre[0], p1[0] - centre[0], p2[0] - centre[0]};
  const float y[3] = {p0[1] - centre[1], p1[1] - centre[1], p2[1] - centre[1]};
  const auto outside = [](float r, float a, float b, float c) {
    const float lo = std::min({a, b, c}), hi = std::max({a, b, c});
    return r < lo || -r > hi;
  };
  if (outside(halfSize[0], x[0], x[1], x[2]) || outside(halfSize[1], y[0], y[1], y[2])) return false;
  // Each edge from point e[0] to e[1], measured at points e[2] and e[3].
  const int edges[3][4] = {{0, 1, 1, 2}, {1, 2, 0, 1}, {2, 0, 1, 2}};
  for (const auto& e : edges) {
    // (b, -a) is the edge's normal and r the box's half extent along it. Both ends of an edge
    // project to the same value, so one end and the opposite corner suffice. For half size (1,1)
    // and points (3,0), (0,3), (3,3), the first edge gives r = 6 against 9 and 18, so they are
    // apart. Mere touching counts as overlap.
    const float a = x[e[1]] - x[e[0]], b = y[e[1]] - y[e[0]];
    const float r = std::fabs(a) * halfSize[1] + std::fabs(b) * halfSize[0];
    const float s1 = b * x[e[2]] - a * y[e[2]], s2 = b * x[e[3]] - a * y[e[3]];
    if (r < std::min(s1, s2) || -r > std::max(s1, s2)) return false;
  }
  return true;
}

}  // namespace KFbxTess
