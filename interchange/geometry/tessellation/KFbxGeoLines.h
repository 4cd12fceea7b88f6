#pragma once
// Lines, rays, planes and planar frames, and the intersection queries of the
// tessellation code. Operand order of the twin queries: the point (or the
// line being moved) comes first, the reference object second; 2D segment
// queries take the first segment's ends, then the second's.
#include "interchange/geometry/tessellation/KFbxGeoValues.h"

namespace KFbxTess {

struct KFbxGeoRay3;

struct KFbxGeoLine3 {
  KFbxGeoVec3 origin;
  KFbxGeoDir3 direction;
  KFbxGeoLine3() = default;
  KFbxGeoLine3(const KFbxGeoVec3& o, const KFbxGeoDir3& d) : origin(o), direction(d) {}
  static KFbxGeoLine3 FromPointVector(const KFbxGeoVec3& o, const KFbxGeoVec3& v) { return {o, KFbxGeoDir3(v)}; }
  static KFbxGeoLine3 FromPoints(const KFbxGeoVec3& a, const KFbxGeoVec3& b) { return {a, KFbxGeoDir3(b - a)}; }
  static KFbxGeoLine3 FromRay(const KFbxGeoRay3& r);
  KFbxGeoVec3 PointAt(double t) const { return origin + direction * t; }
  KFbxGeoLine3 Reversed() const { return {origin, -direction}; }
  bool operator==(const KFbxGeoLine3& o) const { return origin == o.origin && direction == o.direction; }
  bool operator!=(const KFbxGeoLine3& o) const { return !(*this == o); }
  // Translated by v (the origin only).
  KFbxGeoLine3 operator+(const KFbxGeoVec3& v) const { return {origin + v, direction}; }
  KFbxGeoLine3 operator-(const KFbxGeoVec3& v) const { return {origin - v, direction}; }
};

struct KFbxGeoPlane {
  KFbxGeoVec3 origin;
  KFbxGeoDir3 normal;
  KFbxGeoPlane() = default;
  KFbxGeoPlane(const KFbxGeoVec3& o, const KFbxGeoDir3& n) : origin(o), normal(n) {}
  double Constant() const { return -Dot(origin, normal); }
  double SignedDistance(const KFbxGeoVec3& p) const { return Dot(p - origin, normal); }
  double Distance(const KFbxGeoVec3& p) const { return std::fabs(SignedDistance(p)); }
  bool IsAbove(const KFbxGeoVec3& p, double t) const { return SignedDistance(p) >= -t; }
  KFbxGeoPlane Flipped() const { return {origin, -normal}; }
};

struct KFbxGeoRay3 {
  KFbxGeoVec3 origin, vector;
  KFbxGeoRay3() = default;
  KFbxGeoRay3(const KFbxGeoVec3& o, const KFbxGeoVec3& v) : origin(o), vector(v) {}
  static KFbxGeoRay3 FromPoints(const KFbxGeoVec3& a, const KFbxGeoVec3& b) { return {a, b - a}; }
  static KFbxGeoRay3 FromPoints(const KFbxGeoVec3& a, const KFbxGeoVec3& b, const KFbxGeoVec3& c) {
    return {a, Cross(b - a, c - a)};
  }
  // From a point and the cross product u × v.
  static KFbxGeoRay3 FromPointCross(const KFbxGeoVec3& o, const KFbxGeoVec3& u, const KFbxGeoVec3& v) {
    return {o, Cross(u, v)};
  }
  KFbxGeoVec3 PointAt(double t) const { return origin + vector * t; }
  bool operator==(const KFbxGeoRay3& o) const { return origin == o.origin && vector == o.vector; }
  bool operator!=(const KFbxGeoRay3& o) const { return !(*this == o); }
  KFbxGeoRay3 operator+(const KFbxGeoVec3& v) const { return {origin + v, vector}; }
  KFbxGeoRay3 operator-(const KFbxGeoVec3& v) const { return {origin - v, vector}; }
};

struct KFbxGeoRay2 {
  KFbxGeoVec2 origin, vector;
  KFbxGeoRay2() = default;
  KFbxGeoRay2(const KFbxGeoVec2& o, const KFbxGeoVec2& v) : origin(o), vector(v) {}
  static KFbxGeoRay2 FromPoints(const KFbxGeoVec2& a, const KFbxGeoVec2& b) { return {a, b - a}; }
  KFbxGeoVec2 PointAt(double t) const { return origin + vector * t; }
  bool operator==(const KFbxGeoRay2& o) const { return origin == o.origin && vector == o.vector; }
  bool operator!=(const KFbxGeoRay2& o) const { return !(*this == o); }
};

struct KFbxGeoFrame {
  KFbxGeoVec3 origin;
  KFbxGeoDir3 normal;
  KFbxGeoVec3 U, V;
  void Init(const KFbxGeoVec3& o, const KFbxGeoDir3& n, const KFbxGeoVec3& u, const KFbxGeoVec3& v, bool equalLengths);
  void Orthogonalize(bool equalLengths);
  // From an origin and two axes: normal = direction of U × V.
  void InitFromAxes(const KFbxGeoVec3& o, const KFbxGeoVec3& u, const KFbxGeoVec3& v, bool equalLengths);
  void InitFromPoints(const KFbxGeoVec3& p0, const KFbxGeoVec3& p1, const KFbxGeoVec3& p2);
  KFbxGeoVec3 PointAt(double u, double v) const { return origin + U * u + V * v; }
  KFbxGeoFrame Reversed() const {
    KFbxGeoFrame f = *this;
    f.normal = -normal;
    f.U = -U;
    return f;
  }
  KFbxGeoFrame operator+(const KFbxGeoVec3& v) const {
    KFbxGeoFrame f = *this;
    f.origin = origin + v;
    return f;
  }
  KFbxGeoFrame operator-(const KFbxGeoVec3& v) const { return *this + -v; }
  bool operator==(const KFbxGeoFrame& o) const {
    return origin == o.origin && normal == o.normal && U == o.U && V == o.V;
  }
  bool operator!=(const KFbxGeoFrame& o) const { return !(*this == o); }
  // Normals parallel within AngleCos; origin, U and V within Epsilon.
  bool NearEqual(const KFbxGeoFrame& o) const;
};

KFbxGeoVec3 ProjectVectorOnDirection(const KFbxGeoVec3& v, const KFbxGeoDir3& d);
KFbxGeoVec3 RejectVectorFromDirection(const KFbxGeoVec3& v, const KFbxGeoDir3& d);
double LineParameter(const KFbxGeoVec3& p, const KFbxGeoLine3& line);
double RayParameter(const KFbxGeoVec3& p, const KFbxGeoRay3& ray);
double RayParameter2(const KFbxGeoVec2& p, const KFbxGeoRay2& ray);
KFbxGeoVec3 ClosestPointOnLine(const KFbxGeoVec3& p, const KFbxGeoLine3& line, double* t = nullptr);
KFbxGeoVec3 ClosestPointOnRay(const KFbxGeoVec3& p, const KFbxGeoRay3& ray, double* t = nullptr);
KFbxGeoVec2 ClosestPointOnRay(const KFbxGeoVec2& p, const KFbxGeoRay2& ray, double* t = nullptr);
// The same with the parameter limited to [a, b] first.
KFbxGeoVec3 ClosestPointOnRay(const KFbxGeoVec3& p, const KFbxGeoRay3& ray, double a, double b, double* t = nullptr);
KFbxGeoVec2 ClosestPointOnRay(const KFbxGeoVec2& p, const KFbxGeoRay2& ray, double a, double b, double* t = nullptr);
KFbxGeoVec3 ProjectPointOnPlane(const KFbxGeoVec3& p, const KFbxGeoPlane& plane);
double DistanceToLine(const KFbxGeoVec3& p, const KFbxGeoLine3& line);
bool ProjectLineOnPlane(const KFbxGeoLine3& line, const KFbxGeoPlane& plane, KFbxGeoLine3* out);
KFbxGeoVec2 FrameCoordinates(const KFbxGeoVec3& p, const KFbxGeoFrame& frame);
// The point of the frame's plane at p's frame coordinates (written to uv
// when given): origin + u U + v V.
KFbxGeoVec3 ClosestPointInFrame(const KFbxGeoVec3& p, const KFbxGeoFrame& frame, KFbxGeoVec2* uv = nullptr);
bool LinesCoincide(const KFbxGeoLine3& a, const KFbxGeoLine3& b);
bool PlanesCoincide(const KFbxGeoPlane& a, const KFbxGeoPlane& b);

KFbxGeoVec3 RotateAboutAxis(const KFbxGeoVec3& v, const KFbxGeoDir3& axis, double angle);
KFbxGeoDir3 SlerpDirection(const KFbxGeoDir3& a, const KFbxGeoDir3& b, double x);
// Length (1 - x)|v| + x|w| along the slerp of the two directions.
KFbxGeoVec3 InterpolateVector(const KFbxGeoVec3& v, const KFbxGeoVec3& w, double x);
// Separating-axis test in single precision of a triangle against the box of
// the given centre and half size (both axes, then each edge's normal).
bool TriangleOverlapsBox2f(const float centre[2], const float halfSize[2], const float p0[2], const float p1[2],
                           const float p2[2]);

KFbxGeoVec3 IntersectLineWithPlane(const KFbxGeoLine3& line, const KFbxGeoPlane& plane, double tolerance, bool* ok);
KFbxGeoLine3 IntersectPlanes(const KFbxGeoPlane& a, const KFbxGeoPlane& b, bool* ok);
KFbxGeoVec3 IntersectThreePlanes(const KFbxGeoPlane& a, const KFbxGeoPlane& b, const KFbxGeoPlane& c, bool* ok);
KFbxGeoVec3 ClosestPointBetweenLines(const KFbxGeoLine3& a, const KFbxGeoLine3& b, double tolerance, bool* ok);
KFbxGeoInterval ClipRayToBox(const KFbxGeoRay3& ray, const KFbxGeoBox3& box);
bool IntersectLines2(const KFbxGeoRay2& a, const KFbxGeoRay2& b, double* s, double* t, bool* bothInside);
int OutCode(const KFbxGeoBox2& box, const KFbxGeoVec2& p);
// 0 outside on one side, 1 inside, 2 crosses once, 3 spans along one axis, 4 undecided.
int ClassifySegment(const KFbxGeoBox2& box, const KFbxGeoVec2& p, const KFbxGeoVec2& q);
bool IntersectSegments2(const KFbxGeoVec2& p0, const KFbxGeoVec2& p1, const KFbxGeoVec2& q0, const KFbxGeoVec2& q1,
                        double tolerance, double* s, KFbxGeoVec2* point, bool* pointFound);
bool IntersectRaySegment2(const KFbxGeoVec2& origin, const KFbxGeoVec2& direction, const KFbxGeoVec2& a,
                          const KFbxGeoVec2& b, double* t, double* u, bool* decided);
bool IsDegenerateTriangle(const KFbxGeoVec3& p0, const KFbxGeoVec3& p1, const KFbxGeoVec3& p2, double t);
int SolveQuadratic(double a, double b, double c, double roots[2]);
int IntersectLineCylinder(const KFbxGeoRay3& ray, const KFbxGeoLine3& axis, double radius, double params[2]);
// Slab test; a ray parallel to an axis is rejected when its origin lies
// outside the box on that axis.
bool RayOverlapsBox2(const KFbxGeoVec2& origin, const KFbxGeoVec2& direction, const KFbxGeoBox2& box, double tmin,
                     double tmax);

}  // namespace KFbxTess
