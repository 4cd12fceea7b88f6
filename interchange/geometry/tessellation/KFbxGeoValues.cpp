/*
 * Carries out the normalising, averaging, angle and box arithmetic behind the value types. Vectors
 * become unit directions in KFbxGeoDir3::Set, and the angle tests then consult the valid flag
 * instead of checking lengths again. Boxes do much of their work axis by axis: they hand out
 * intervals, apply the interval rule and join the results. An unset interval or box stands for no
 * limit, so Extend and Union leave it unset while an intersection returns the other operand. No
 * state is kept between calls.
 */
#include "interchange/geometry/tessellation/KFbxGeoValues.h"

#include <algorithm>

namespace KFbxTess {

// The squared length is tested against 1e-24, a length of 1e-12, before the root is taken. A
// shorter vector, or one with a NaN component, fails the test and ends as zero with valid false.
// (0, 3, 4) gives s = 25, r = 0.2 and the direction (0, 0.6, 0.8).
void KFbxGeoDir3::Set(double ax, double ay, double az) {
  const double s = ax * ax + ay * ay + az * az;
  if (s > KFbxGeoTolerance::EpsilonSquared) {
    const double r = 1.0 / std::sqrt(s);
    x = ax * r;
    y = ay * r;
    z = az * r;
    valid = true;
  } else {
    Clear();
  }
}

bool KFbxGeoVec3::Normalize() {
  const KFbxGeoDir3 d(*this);
  *this = d.Vec();
  return d.valid;
}

// Unlike the 3D version, a vector that is too short keeps its components when false is returned.
bool KFbxGeoVec2::Normalize() {
  const double l = Length();
  if (l < KFbxGeoTolerance::Epsilon) return false;
  const double r = 1.0 / l;
  x *= r;
  y *= r;
  return true;
}

// p[0] is read before the loop, so n must be at least 1. The weights are used as given and not
// divided by their sum.
KFbxGeoVec3 WeightedSum(int n, const double* w, const KFbxGeoVec3* p) {
  KFbxGeoVec3 s = p[0] * w[0];
  for (int i = 1; i < n; ++i)
    s = s + p[i] * w[i];
  return s;
}

KFbxGeoVec2 WeightedSum(int n, const double* w, const KFbxGeoVec2* p) {
  KFbxGeoVec2 s = p[0] * w[0];
  for (int i = 1; i < n; ++i)
    s = s + p[i] * w[i];
  return s;
}

// The sum has to begin with the first term: a default KFbxGeoVec4 has w = 1, which would be added
// to the result.
KFbxGeoVec4 WeightedSum(int n, const double* w, const KFbxGeoVec4* p) {
  KFbxGeoVec4 s = p[0] * w[0];
  for (int i = 1; i < n; ++i)
    s = s + p[i] * w[i];
  return s;
}

// Averages w along with x, y and z and does not project, so points of larger weight pull the
// projected result towards them.
KFbxGeoVec4 Centroid(int n, const KFbxGeoVec4* p) {
  KFbxGeoVec4 s = p[0];
  for (int i = 1; i < n; ++i)
    s = s + p[i];
  return s * (1.0 / n);
}

KFbxGeoVec3 Centroid(int n, const KFbxGeoVec3* p) {
  KFbxGeoVec3 s = p[0];
  for (int i = 1; i < n; ++i)
    s = s + p[i];
  return s * (1.0 / n);
}

KFbxGeoVec2 Centroid(int n, const KFbxGeoVec2* p) {
  KFbxGeoVec2 s = p[0];
  for (int i = 1; i < n; ++i)
    s = s + p[i];
  return s * (1.0 / n);
}

// The sum runs in float; 1 / n is formed in double and rounded to float once.
KFbxGeoVec3f Centroid(int n, const KFbxGeoVec3f* p) {
  KFbxGeoVec3f s = p[0];
  for (int i = 1; i < n; ++i) {
    s.x += p[i].x;
    s.y += p[i].y;
    s.z += p[i].z;
  }
  const float r = float(1.0 / n);
  return {s.x * r, s.y * r, s.z * r};
}

// Tells how far along w the foot of v lies, in units of w's own length and without clamping to 0
// .. 1. For v = (3, 4, 0) and w = (2, 0, 0) the result is 6 / 4 = 1.5.
double ProjectionParameter(const KFbxGeoVec3& v, const KFbxGeoVec3& w) {
  const double l2 = w.SquaredLength();
  return std::sqrt(l2) < KFbxGeoTolerance::Epsilon ? 0.0 : Dot(v, w) / l2;
}

double ProjectionParameter(const KFbxGeoVec2& v, const KFbxGeoVec2& w) {
  const double l2 = w.SquaredLength();
  return std::sqrt(l2) < KFbxGeoTolerance::Epsilon ? 0.0 : Dot(v, w) / l2;
}

KFbxGeoVec3 Perpendicular(const KFbxGeoVec3& v) {
  // The helper (z, x, y) is parallel to v when the three components are equal, and the cross
  // product would then vanish. With components of one sign, z is negated to rule that out: (1, 1,
  // 1) uses (-1, 1, 1) and yields (0, 2, -2).
  const double zz = (v.x * v.y > 0 && v.y * v.z > 0) ? -v.z : v.z;
  return Cross(KFbxGeoVec3(zz, v.x, v.y), v);
}

// Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN; the
// clamp prevents that. An invalid direction is zero, so its angle comes out as a right angle.
double Angle(const KFbxGeoDir3& a, const KFbxGeoDir3& b) { return std::acos(std::clamp(Dot(a, b), -1.0, 1.0)); }

// Writes *angle on both paths, so the pointer must not be null. The result tells a measured right
// angle from the substitute.
bool AngleChecked(const KFbxGeoDir3& a, const KFbxGeoDir3& b, double* angle) {
  if (a.valid && b.valid) {
    *angle = Angle(a, b);
    return true;
  }
  *angle = kGeoHalfPi;
  return false;
}

// Measures d from e1 towards e2. The two axes should have equal lengths, as their ratio enters
// atan2. With d = (0, -1, 0) and the x and y axes the angle is -pi/2, or 3*pi/2 when positive is
// set. An invalid d gives 0, the same as a direction along e1.
double PolarAngle(const KFbxGeoDir3& d, const KFbxGeoVec3& e1, const KFbxGeoVec3& e2, bool positive) {
  if (!d.valid) return 0;
  double a = std::atan2(Dot(e2, d), Dot(e1, d));
  if (positive && a < 0) a += kGeoTwoPi;
  return a;
}

// t is a lower limit on |cos|, near 1 for a strict test. The absolute value lets opposite
// directions count as parallel.
bool AreParallel(const KFbxGeoDir3& a, const KFbxGeoDir3& b, double t) {
  return a.valid && b.valid && std::fabs(Dot(a, b)) >= t;
}

// Here t is an upper limit on |cos|, near 0 for a strict test.
bool ArePerpendicular(const KFbxGeoDir3& a, const KFbxGeoDir3& b, double t) {
  return a.valid && b.valid && std::fabs(Dot(a, b)) <= t;
}

// Compares axis by axis with a strict less-than, so t = 0 rejects even identical points.
bool NearEqual(const KFbxGeoVec3& a, const KFbxGeoVec3& b, double t) {
  return std::fabs(a.x - b.x) < t && std::fabs(a.y - b.y) < t && std::fabs(a.z - b.z) < t;
}

bool NearEqual(const KFbxGeoVec2& a, const KFbxGeoVec2& b, double t) {
  return std::fabs(a.x - b.x) < t && std::fabs(a.y - b.y) < t;
}

// An unset interval already covers everything and stays unset. To gather values, start with Set on
// the first one and extend from there.
void KFbxGeoInterval::Extend(double x) {
  if (IsUnset()) return;
  min = std::min(min, x);
  max = std::max(max, x);
}

KFbxGeoInterval KFbxGeoInterval::Union(const KFbxGeoInterval& o) const {
  if (IsUnset() || o.IsUnset()) return {};
  return {std::min(min, o.min), std::max(max, o.max)};
}

bool KFbxGeoInterval::Contains(double x, double t) const { return IsUnset() || (min - t <= x && x <= max + t); }

bool KFbxGeoInterval::Contains(const KFbxGeoInterval& o, double t) const {
  if (IsUnset()) return true;
  // Without this test the placeholder ends 1 .. 0 would pass as lying inside 0 .. 1.
  if (o.IsUnset()) return false;
  return o.min >= min - t && o.max <= max + t;
}

// Touching ends do not count at t = 0: 0 .. 1 and 1 .. 2 do not overlap, but with t = 0.1 they do.
bool KFbxGeoInterval::Overlaps(const KFbxGeoInterval& o, double t) const {
  if (IsUnset() || o.IsUnset()) return true;
  return !(o.max <= min - t || o.min >= max + t);
}

double KFbxGeoInterval::DistanceFrom(double x) const {
  if (IsUnset() || (x >= min && x <= max)) return 0;
  return x < min ? min - x : x - max;
}

double KFbxGeoInterval::Gap(const KFbxGeoInterval& o) const {
  if (IsUnset() || o.IsUnset()) return 0;
  if (o.min > max) return o.min - max;
  if (min > o.max) return min - o.max;
  return 0;
}

KFbxGeoInterval IntersectWithTolerance(const KFbxGeoInterval& a, const KFbxGeoInterval& b, double t) {
  if (a.IsUnset()) return b;
  if (b.IsUnset()) return a;
  const double lo = std::max(a.min, b.min);
  const double hi = std::min(a.max, b.max);
  if (lo <= hi) return {lo, hi};
  if (lo - hi < t) return {hi, lo};
  return {0, 0};
}

void KFbxGeoBox2::Extend(const KFbxGeoVec2& p) {
  if (IsUnset()) return;
  xmin = std::min(xmin, p.x);
  ymin = std::min(ymin, p.y);
  xmax = std::max(xmax, p.x);
  ymax = std::max(ymax, p.y);
}

KFbxGeoBox2 KFbxGeoBox2::Union(const KFbxGeoBox2& o) const {
  if (IsUnset() || o.IsUnset()) return {};
  return {std::min(xmin, o.xmin), std::min(ymin, o.ymin), std::max(xmax, o.xmax), std::max(ymax, o.ymax)};
}

KFbxGeoBox2 KFbxGeoBox2::Intersect(const KFbxGeoBox2& o) const {
  if (IsUnset()) return o;
  if (o.IsUnset()) return *this;
  return {std::max(xmin, o.xmin), std::max(ymin, o.ymin), std::min(xmax, o.xmax), std::min(ymax, o.ymax)};
}

// The axes are cut separately, so the tolerance rule can apply in x while y has an ordinary
// overlap.
KFbxGeoBox2 KFbxGeoBox2::Intersect(const KFbxGeoBox2& o, double t) const {
  if (IsUnset()) return o;
  if (o.IsUnset()) return *this;
  const KFbxGeoInterval ix = IntersectWithTolerance(X(), o.X(), t);
  const KFbxGeoInterval iy = IntersectWithTolerance(Y(), o.Y(), t);
  return {ix.min, iy.min, ix.max, iy.max};
}

bool KFbxGeoBox2::Contains(const KFbxGeoVec2& p, double t) const {
  return IsUnset() || (xmin - t <= p.x && p.x <= xmax + t && ymin - t <= p.y && p.y <= ymax + t);
}

bool KFbxGeoBox2::Contains(const KFbxGeoBox2& o, double t) const {
  if (IsUnset()) return true;
  if (o.IsUnset()) return false;
  return o.xmin >= xmin - t && o.xmax <= xmax + t && o.ymin >= ymin - t && o.ymax <= ymax + t;
}

bool KFbxGeoBox2::Overlaps(const KFbxGeoBox2& o, double t) const {
  return X().Overlaps(o.X(), t) && Y().Overlaps(o.Y(), t);
}

// Combines the per-axis distances: the point (4, 5) and the box 0 .. 1 in both axes give 3, 4 and
// so 5. A point inside gives 0.
double KFbxGeoBox2::DistanceFrom(const KFbxGeoVec2& p) const {
  const double dx = X().DistanceFrom(p.x), dy = Y().DistanceFrom(p.y);
  return std::sqrt(dx * dx + dy * dy);
}

void KFbxGeoBox3::Extend(const KFbxGeoVec3& p) {
  if (IsUnset()) return;
  xmin = std::min(xmin, p.x);
  ymin = std::min(ymin, p.y);
  zmin = std::min(zmin, p.z);
  xmax = std::max(xmax, p.x);
  ymax = std::max(ymax, p.y);
  zmax = std::max(zmax, p.z);
}

bool KFbxGeoBox3::Contains(const KFbxGeoVec3& p, double t) const {
  return IsUnset() || (xmin - t <= p.x && p.x <= xmax + t && ymin - t <= p.y && p.y <= ymax + t && zmin - t <= p.z &&
                       p.z <= zmax + t);
}

double KFbxGeoBox2::DistanceFrom(const KFbxGeoBox2& o) const {
  const double gx = X().Gap(o.X()), gy = Y().Gap(o.Y());
  return std::sqrt(gx * gx + gy * gy);
}

bool KFbxGeoBox2::NearEqual(const KFbxGeoBox2& o, double t) const {
  // The namespace must be spelled out, since the member of the same name hides the free function.
  return KFbxTess::NearEqual(Min(), o.Min(), t) && KFbxTess::NearEqual(Max(), o.Max(), t);
}

namespace {

// Takes the ends as they are, so an unset x interval makes an unset box.
KFbxGeoBox3 BoxOfIntervals(const KFbxGeoInterval& x, const KFbxGeoInterval& y, const KFbxGeoInterval& z) {
  return {x.min, y.min, z.min, x.max, y.max, z.max};
}

}  // namespace

KFbxGeoBox3 KFbxGeoBox3::Union(const KFbxGeoBox3& o) const {
  if (IsUnset() || o.IsUnset()) return {};
  return BoxOfIntervals(X().Union(o.X()), Y().Union(o.Y()), Z().Union(o.Z()));
}

KFbxGeoBox3 KFbxGeoBox3::Intersect(const KFbxGeoBox3& o) const {
  if (IsUnset()) return o;
  if (o.IsUnset()) return *this;
  return {std::max(xmin, o.xmin), std::max(ymin, o.ymin), std::max(zmin, o.zmin),
          std::min(xmax, o.xmax), std::min(ymax, o.ymax), std::min(zmax, o.zmax)};
}

KFbxGeoBox3 KFbxGeoBox3::Intersect(const KFbxGeoBox3& o, double t) const {
  if (IsUnset()) return o;
  if (o.IsUnset()) return *this;
  return BoxOfIntervals(IntersectWithTolerance(X(), o.X(), t), IntersectWithTolerance(Y(), o.Y(), t),
                        IntersectWithTolerance(Z(), o.Z(), t));
}

// Relies on the interval rules for unset operands, which holds as long as the three axes are set
// or unset together.
bool KFbxGeoBox3::Contains(const KFbxGeoBox3& o, double t) const {
  return X().Contains(o.X(), t) && Y().Contains(o.Y(), t) && Z().Contains(o.Z(), t);
}

bool KFbxGeoBox3::Overlaps(const KFbxGeoBox3& o, double t) const {
  return X().Overlaps(o.X(), t) && Y().Overlaps(o.Y(), t) && Z().Overlaps(o.Z(), t);
}

double KFbxGeoBox3::DistanceFrom(const KFbxGeoVec3& p) const {
  const double dx = X().DistanceFrom(p.x), dy = Y().DistanceFrom(p.y), dz = Z().DistanceFrom(p.z);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double KFbxGeoBox3::DistanceFrom(const KFbxGeoBox3& o) const {
  const double gx = X().Gap(o.X()), gy = Y().Gap(o.Y()), gz = Z().Gap(o.Z());
  return std::sqrt(gx * gx + gy * gy + gz * gz);
}

bool KFbxGeoBox3::NearEqual(const KFbxGeoBox3& o, double t) const {
  return KFbxTess::NearEqual(Min(), o.Min(), t) && KFbxTess::NearEqual(Max(), o.Max(), t);
}

float SquaredDistance(const KFbxGeoVec2f& a, const KFbxGeoVec2f& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

float SquaredDistance(const KFbxGeoVec3f& a, const KFbxGeoVec3f& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// KFbxGeoVec2f has no operator+, so the sum is formed component by component. As in the double
// versions, n must be at least 1.
KFbxGeoVec2f WeightedSum(int n, const float* w, const KFbxGeoVec2f* p) {
  KFbxGeoVec2f sum = p[0] * w[0];
  for (int i = 1; i < n; ++i)
    sum = {sum.x + p[i].x * w[i], sum.y + p[i].y * w[i]};
  return sum;
}

KFbxGeoVec3f WeightedSum(int n, const float* w, const KFbxGeoVec3f* p) {
  KFbxGeoVec3f sum = p[0] * w[0];
  for (int i = 1; i < n; ++i)
    sum = {sum.x + p[i].x * w[i], sum.y + p[i].y * w[i], sum.z + p[i].z * w[i]};
  return sum;
}

// n must not be 0, because the sum is scaled by 1 / n.
KFbxGeoVec2f Centroid(int n, const KFbxGeoVec2f* p) {
  KFbxGeoVec2f sum;
  for (int i = 0; i < n; ++i)
    sum = {sum.x + p[i].x, sum.y + p[i].y};
  return sum * float(1.0 / n);
}

}  // namespace KFbxTess
