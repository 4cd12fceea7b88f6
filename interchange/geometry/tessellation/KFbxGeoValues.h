/*
 * Supplies the small copyable values, in double and float, on which the tessellation arithmetic
 * runs. Plain vectors carry no guarantee about their length; turning one into a KFbxGeoDir3
 * normalises it and records the outcome, and Dot and Cross accept both kinds. Boxes store bare
 * corner coordinates and build an interval per axis on request, so the interval rules carry over
 * to them. Equality operators compare stored numbers exactly, while NearEqual takes a tolerance.
 * Short functions are inline here, and the longer ones are defined in the source file.
 */
#pragma once
// Value types of the tessellation geometry: vectors, unit directions that
// remember whether normalisation succeeded, intervals and boxes (an unset one,
// min > max, stands for the unbounded one), and the fixed tolerances.
#include <cmath>

namespace KFbxTess {

// Epsilon is for lengths and EpsilonSquared for squared lengths. The two must change together, or
// 2D and 3D normalisation would disagree about which vectors are too short.
struct KFbxGeoTolerance {
  static constexpr double Epsilon = 1e-12;
  static constexpr double EpsilonSquared = 1e-24;
  static constexpr double AngleSinSquared = 3.046174197867056e-14;  // sin(1e-5 degree)^2
  // Has the form AreParallel expects for t: a lower limit on the absolute cosine.
  static constexpr double AngleCos = 0.9999999999999848;            // cos(1e-5 degree)
};

constexpr double kGeoHalfPi = 1.5707963267948966;
constexpr double kGeoTwoPi = 6.283185307179586;

// Needed because KFbxGeoVec2::ToVec3 names this type before it is defined.
struct KFbxGeoVec3;

struct KFbxGeoVec2 {
  double x = 0, y = 0;
  KFbxGeoVec2() = default;
  KFbxGeoVec2(double x, double y) : x(x), y(y) {}
  KFbxGeoVec2 operator+(const KFbxGeoVec2& o) const { return {x + o.x, y + o.y}; }
  KFbxGeoVec2 operator-(const KFbxGeoVec2& o) const { return {x - o.x, y - o.y}; }
  KFbxGeoVec2 operator*(double s) const { return {x * s, y * s}; }
  // Multiplies by the reciprocal, so the last bit may differ from a true division. d must not be
  // 0, or the components become infinite or NaN.
  KFbxGeoVec2 operator/(double d) const {
    const double r = 1.0 / d;
    return {x * r, y * r};
  }
  bool operator==(const KFbxGeoVec2& o) const { return x == o.x && y == o.y; }
  bool operator!=(const KFbxGeoVec2& o) const { return !(*this == o); }
  double Length() const { return std::sqrt(x * x + y * y); }
  double SquaredLength() const { return x * x + y * y; }
  // Returns false and leaves the vector as it was when its length is below Epsilon.
  bool Normalize();
  // A quarter turn counter-clockwise with the length kept: (1, 0) becomes (0, 1).
  KFbxGeoVec2 Perp() const { return {-y, x}; }
  // The point in the plane z = 0.
  inline KFbxGeoVec3 ToVec3() const;
};

// Single-precision pair with no addition operator; the float functions further down add component
// by component.
struct KFbxGeoVec2f {
  float x = 0, y = 0;
  KFbxGeoVec2f() = default;
  KFbxGeoVec2f(float x, float y) : x(x), y(y) {}
  KFbxGeoVec2f operator-(const KFbxGeoVec2f& o) const { return {x - o.x, y - o.y}; }
  KFbxGeoVec2f operator*(float s) const { return {x * s, y * s}; }
};

struct KFbxGeoVec3 {
  double x = 0, y = 0, z = 0;
  KFbxGeoVec3() = default;
  KFbxGeoVec3(double x, double y, double z) : x(x), y(y), z(z) {}
  KFbxGeoVec3 operator+(const KFbxGeoVec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  KFbxGeoVec3 operator-(const KFbxGeoVec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  KFbxGeoVec3 operator-() const { return {-x, -y, -z}; }
  KFbxGeoVec3 operator*(double s) const { return {x * s, y * s, z * s}; }
  KFbxGeoVec3 operator/(double d) const {
    const double r = 1.0 / d;
    return {x * r, y * r, z * r};
  }
  bool operator==(const KFbxGeoVec3& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const KFbxGeoVec3& o) const { return !(*this == o); }
  void Negate() {
    x = -x;
    y = -y;
    z = -z;
  }
  double Length() const { return std::sqrt(x * x + y * y + z * z); }
  double SquaredLength() const { return x * x + y * y + z * z; }
  // Unit length through a direction; too short a vector becomes zero and false is returned.
  bool Normalize();
};

struct KFbxGeoVec3f {
  float x = 0, y = 0, z = 0;
  KFbxGeoVec3f() = default;
  KFbxGeoVec3f(float x, float y, float z) : x(x), y(y), z(z) {}
  KFbxGeoVec3f operator*(float s) const { return {x * s, y * s, z * s}; }
  // Widening float to double is exact, so no precision is lost here.
  KFbxGeoVec3 ToVec3() const { return {x, y, z}; }
};

// Stands outside the class because KFbxGeoVec3 has to be complete before it can be returned.
inline KFbxGeoVec3 KFbxGeoVec2::ToVec3() const { return {x, y, 0.0}; }

// A homogeneous point: the arithmetic below takes all four components alike.
struct KFbxGeoVec4 {
  // The default is the origin with weight 1, not a zero sum. Code that accumulates points must
  // start from a first term instead.
  double x = 0, y = 0, z = 0, w = 1;
  KFbxGeoVec4() = default;
  KFbxGeoVec4(double x, double y, double z, double w) : x(x), y(y), z(z), w(w) {}
  KFbxGeoVec4 operator+(const KFbxGeoVec4& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
  KFbxGeoVec4 operator*(double s) const { return {x * s, y * s, z * s, w * s}; }
  bool operator==(const KFbxGeoVec4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
  // Divides out the weight: (2, 4, 6, 2) becomes (1, 2, 3). w must not be 0.
  KFbxGeoVec3 ToVec3() const { return {x / w, y / w, z / w}; }
};

// Holds either a unit vector with valid true or zeros with valid false. The fields are public, so
// code that writes them directly must keep that pairing; Set and Clear do so by themselves.
struct KFbxGeoDir3 {
  double x = 0, y = 0, z = 0;
  bool valid = false;
  KFbxGeoDir3() = default;
  // Being explicit, it keeps a plain vector from being normalised unnoticed when it is passed
  // where a direction is expected.
  explicit KFbxGeoDir3(const KFbxGeoVec3& v) { Set(v.x, v.y, v.z); }
  KFbxGeoDir3(double x, double y, double z) { Set(x, y, z); }
  void Set(double x, double y, double z);
  void Clear() {
    x = y = z = 0;
    valid = false;
  }
  // Copies valid along with the components; reversing changes neither the length nor the validity.
  KFbxGeoDir3 operator-() const {
    KFbxGeoDir3 d = *this;
    d.x = -x;
    d.y = -y;
    d.z = -z;
    return d;
  }
  KFbxGeoVec3 operator*(double s) const { return {x * s, y * s, z * s}; }
  KFbxGeoVec3 Vec() const { return {x, y, z}; }
  // valid need not be compared: an invalid direction is all zeros, which a unit vector cannot be.
  bool operator==(const KFbxGeoDir3& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const KFbxGeoDir3& o) const { return !(*this == o); }
};

inline double Dot(const KFbxGeoVec3& a, const KFbxGeoVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// For two valid directions this is the cosine of the angle between them. An invalid one gives 0,
// which looks the same as perpendicular, so callers that care must check valid.
inline double Dot(const KFbxGeoDir3& a, const KFbxGeoDir3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// With a valid b this is the signed length of a along b.
inline double Dot(const KFbxGeoVec3& a, const KFbxGeoDir3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double Dot(const KFbxGeoVec2& a, const KFbxGeoVec2& b) { return a.x * b.x + a.y * b.y; }
// The signed area of the parallelogram spanned by a and b, positive when b lies counter-clockwise
// from a: (1, 0) and (0, 1) give 1.
inline double Cross2(const KFbxGeoVec2& a, const KFbxGeoVec2& b) { return a.x * b.y - a.y * b.x; }
inline KFbxGeoVec3 Cross(const KFbxGeoVec3& a, const KFbxGeoVec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The result is a plain vector because its length is the sine of the angle, not 1; nearly parallel
// directions give nearly zero.
inline KFbxGeoVec3 Cross(const KFbxGeoDir3& a, const KFbxGeoDir3& b) { return Cross(a.Vec(), b.Vec()); }
inline KFbxGeoVec3 Cross(const KFbxGeoDir3& a, const KFbxGeoVec3& b) { return Cross(a.Vec(), b); }
inline KFbxGeoVec3 Cross(const KFbxGeoVec3& a, const KFbxGeoDir3& b) { return Cross(a, b.Vec()); }
inline double Distance(const KFbxGeoVec3& a, const KFbxGeoVec3& b) { return (a - b).Length(); }
inline double Distance(const KFbxGeoVec2& a, const KFbxGeoVec2& b) { return (a - b).Length(); }
inline double SquaredDistance(const KFbxGeoVec2& a, const KFbxGeoVec2& b) { return (a - b).SquaredLength(); }
inline KFbxGeoVec3 Midpoint(const KFbxGeoVec3& a, const KFbxGeoVec3& b) { return (a + b) * 0.5; }
inline KFbxGeoVec2 Midpoint(const KFbxGeoVec2& a, const KFbxGeoVec2& b) { return (a + b) * 0.5; }
// The weights need not add up to 1. With al = 0.25 and be = 0.75, x values of 0 and 4 give 3.
inline KFbxGeoVec3 WeightedPair(double al, const KFbxGeoVec3& a, double be, const KFbxGeoVec3& b) {
  return a * al + b * be;
}
inline KFbxGeoVec2 WeightedPair(double al, const KFbxGeoVec2& a, double be, const KFbxGeoVec2& b) {
  return a * al + b * be;
}
// The halfway point is taken before projection, so weights matter: x = 0 with w = 1 and x = 6 with
// w = 3 give (3, w = 2), which projects to 1.5, although the projected ends 0 and 2 have their
// middle at 1.
inline KFbxGeoVec4 Midpoint(const KFbxGeoVec4& a, const KFbxGeoVec4& b) { return (a + b) * 0.5; }
inline KFbxGeoVec4 WeightedPair(double al, const KFbxGeoVec4& a, double be, const KFbxGeoVec4& b) {
  return a * al + b * be;
}
// Single precision: every step in float.
inline KFbxGeoVec3f Cross(const KFbxGeoVec3f& a, const KFbxGeoVec3f& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline KFbxGeoVec2f Midpoint(const KFbxGeoVec2f& a, const KFbxGeoVec2f& b) {
  return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
}
inline KFbxGeoVec3f Midpoint(const KFbxGeoVec3f& a, const KFbxGeoVec3f& b) {
  return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
}
inline KFbxGeoVec2f WeightedPair(float al, const KFbxGeoVec2f& a, float be, const KFbxGeoVec2f& b) {
  return {a.x * al + b.x * be, a.y * al + b.y * be};
}
inline KFbxGeoVec3f WeightedPair(float al, const KFbxGeoVec3f& a, float be, const KFbxGeoVec3f& b) {
  return {a.x * al + b.x * be, a.y * al + b.y * be, a.z * al + b.z * be};
}
float SquaredDistance(const KFbxGeoVec2f& a, const KFbxGeoVec2f& b);
float SquaredDistance(const KFbxGeoVec3f& a, const KFbxGeoVec3f& b);
// Selects the float overload of std::sqrt, so the result is not passed through double.
inline float Distance(const KFbxGeoVec2f& a, const KFbxGeoVec2f& b) { return std::sqrt(SquaredDistance(a, b)); }
inline float Distance(const KFbxGeoVec3f& a, const KFbxGeoVec3f& b) { return std::sqrt(SquaredDistance(a, b)); }
inline double SquaredDistance(const KFbxGeoVec3& a, const KFbxGeoVec3& b) { return (a - b).SquaredLength(); }
KFbxGeoVec2f WeightedSum(int n, const float* w, const KFbxGeoVec2f* p);
KFbxGeoVec3f WeightedSum(int n, const float* w, const KFbxGeoVec3f* p);
KFbxGeoVec2f Centroid(int n, const KFbxGeoVec2f* p);
KFbxGeoVec3 WeightedSum(int n, const double* w, const KFbxGeoVec3* p);
KFbxGeoVec2 WeightedSum(int n, const double* w, const KFbxGeoVec2* p);
KFbxGeoVec3 Centroid(int n, const KFbxGeoVec3* p);
KFbxGeoVec2 Centroid(int n, const KFbxGeoVec2* p);
KFbxGeoVec3f Centroid(int n, const KFbxGeoVec3f* p);
KFbxGeoVec4 WeightedSum(int n, const double* w, const KFbxGeoVec4* p);
KFbxGeoVec4 Centroid(int n, const KFbxGeoVec4* p);
// (v·w) / |w|², 0 when |w| < Epsilon.
double ProjectionParameter(const KFbxGeoVec3& v, const KFbxGeoVec3& w);
double ProjectionParameter(const KFbxGeoVec2& v, const KFbxGeoVec2& w);
// A vector at right angles to v (not normalised).
KFbxGeoVec3 Perpendicular(const KFbxGeoVec3& v);

inline double DegToRad(double a) { return a * 0.017453292519943295; }
inline double RadToDeg(double a) { return a * 57.29577951308232; }
// std::fmax and std::fmin pass over a NaN when the other argument is a number: Max3(NaN, 1, 2) is
// 2. The four-argument forms inherit this.
inline double Max3(double a, double b, double c) { return std::fmax(a, std::fmax(b, c)); }
inline double Min3(double a, double b, double c) { return std::fmin(a, std::fmin(b, c)); }
inline double Max4(double a, double b, double c, double d) { return std::fmax(Max3(a, b, c), d); }
inline double Min4(double a, double b, double c, double d) { return std::fmin(Min3(a, b, c), d); }
double Angle(const KFbxGeoDir3& a, const KFbxGeoDir3& b);
// Returns false and stores a right angle when either direction is invalid.
bool AngleChecked(const KFbxGeoDir3& a, const KFbxGeoDir3& b, double* angle);
// The result runs from -pi to pi, or from 0 to 2*pi when positive is true.
double PolarAngle(const KFbxGeoDir3& d, const KFbxGeoVec3& e1, const KFbxGeoVec3& e2, bool positive);
bool AreParallel(const KFbxGeoDir3& a, const KFbxGeoDir3& b, double t);
bool ArePerpendicular(const KFbxGeoDir3& a, const KFbxGeoDir3& b, double t);
bool NearEqual(const KFbxGeoVec3& a, const KFbxGeoVec3& b, double t);
bool NearEqual(const KFbxGeoVec2& a, const KFbxGeoVec2& b, double t);

// A closed range whose ends may coincide. Having min > max is the sole mark of the unset state, so
// no separate flag has to be kept in step.
struct KFbxGeoInterval {
  double min = 1, max = 0;
  KFbxGeoInterval() = default;
  KFbxGeoInterval(double a, double b) : min(a), max(b) {}
  bool IsUnset() const { return min > max; }
  void SetUnset() {
    min = 1;
    max = 0;
  }
  // Makes a set interval of length 0, the starting point for a series of Extend calls.
  void Set(double x) { min = max = x; }
  // Has meaning for a set interval; the default ends would give 0.5.
  double Centre() const { return (min + max) / 2; }
  // The -1 separates an unset interval from a single point, whose length is 0.
  double Length() const { return IsUnset() ? -1 : max - min; }
  void Extend(double x);
  KFbxGeoInterval Union(const KFbxGeoInterval& o) const;
  bool Contains(double x, double t = 0) const;
  bool Contains(const KFbxGeoInterval& o, double t = 0) const;
  bool Overlaps(const KFbxGeoInterval& o, double t = 0) const;
  double DistanceFrom(double x) const;
  double Gap(const KFbxGeoInterval& o) const;
  // Compares the raw ends, so two unset intervals with different ends are not equal.
  bool operator==(const KFbxGeoInterval& o) const { return min == o.min && max == o.max; }
};
// An unset operand yields the other one, and a gap narrower than t still counts as contact.
KFbxGeoInterval IntersectWithTolerance(const KFbxGeoInterval& a, const KFbxGeoInterval& b, double t);

struct KFbxGeoBox2 {
  double xmin = 1, ymin = 1, xmax = 0, ymax = 0;
  KFbxGeoBox2() = default;
  // Takes the corners unsorted; x0 > x1 yields a box that counts as unset.
  KFbxGeoBox2(double x0, double y0, double x1, double y1) : xmin(x0), ymin(y0), xmax(x1), ymax(y1) {}
  explicit KFbxGeoBox2(const KFbxGeoVec2& p) : xmin(p.x), ymin(p.y), xmax(p.x), ymax(p.y) {}
  // Sorts the corners by growing a one-point box, which is already set and so can be extended. (3,
  // 1) and (1, 2) give 1 .. 3 in x and 1 .. 2 in y.
  KFbxGeoBox2(const KFbxGeoVec2& p, const KFbxGeoVec2& q) : KFbxGeoBox2(p) { Extend(q); }
  // Looks at x alone, so both axes must be set or unset together, as the defaults and SetUnset
  // leave them.
  bool IsUnset() const { return xmin > xmax; }
  void SetUnset() { *this = KFbxGeoBox2(); }
  KFbxGeoInterval X() const { return {xmin, xmax}; }
  KFbxGeoInterval Y() const { return {ymin, ymax}; }
  KFbxGeoVec2 Min() const { return {xmin, ymin}; }
  KFbxGeoVec2 Max() const { return {xmax, ymax}; }
  // Does not test for an unset box; check IsUnset first where one can occur.
  KFbxGeoVec2 Centre() const { return {(xmin + xmax) / 2, (ymin + ymax) / 2}; }
  KFbxGeoVec2 Size() const { return IsUnset() ? KFbxGeoVec2(-1, -1) : KFbxGeoVec2(xmax - xmin, ymax - ymin); }
  // The test is needed because the default corners would multiply to (-1) * (-1) = 1, a plausible
  // area.
  double Area() const { return IsUnset() ? -1 : (xmax - xmin) * (ymax - ymin); }
  void Extend(const KFbxGeoVec2& p);
  // The union with an unset box is unset, as nothing can enlarge an unbounded one.
  KFbxGeoBox2 Union(const KFbxGeoBox2& o) const;
  KFbxGeoBox2 Intersect(const KFbxGeoBox2& o) const;
  KFbxGeoBox2 Intersect(const KFbxGeoBox2& o, double t) const;
  bool Contains(const KFbxGeoVec2& p, double t = 0) const;
  // An unset box contains everything, but a set box does not contain an unset one.
  bool Contains(const KFbxGeoBox2& o, double t = 0) const;
  bool Overlaps(const KFbxGeoBox2& o, double t = 0) const;
  double DistanceFrom(const KFbxGeoVec2& p) const;
  // The square root of the sum of the squared per-axis gaps.
  double DistanceFrom(const KFbxGeoBox2& o) const;
  // Both corners within t.
  bool NearEqual(const KFbxGeoBox2& o, double t) const;
  bool operator==(const KFbxGeoBox2& o) const {
    return xmin == o.xmin && ymin == o.ymin && xmax == o.xmax && ymax == o.ymax;
  }
  bool operator!=(const KFbxGeoBox2& o) const { return !(*this == o); }
};

// As in two dimensions, the corners are stored unsorted and an unset box is recognised from x, so
// the three axes must change state together.
struct KFbxGeoBox3 {
  double xmin = 1, ymin = 1, zmin = 1, xmax = 0, ymax = 0, zmax = 0;
  KFbxGeoBox3() = default;
  KFbxGeoBox3(double x0, double y0, double z0, double x1, double y1, double z1)
      : xmin(x0), ymin(y0), zmin(z0), xmax(x1), ymax(y1), zmax(z1) {}
  // Gives a set box of zero size, ready for Extend; a default box would ignore the points.
  explicit KFbxGeoBox3(const KFbxGeoVec3& p) : xmin(p.x), ymin(p.y), zmin(p.z), xmax(p.x), ymax(p.y), zmax(p.z) {}
  bool IsUnset() const { return xmin > xmax; }
  void SetUnset() { *this = KFbxGeoBox3(); }
  KFbxGeoInterval X() const { return {xmin, xmax}; }
  KFbxGeoInterval Y() const { return {ymin, ymax}; }
  KFbxGeoInterval Z() const { return {zmin, zmax}; }
  KFbxGeoVec3 Min() const { return {xmin, ymin, zmin}; }
  KFbxGeoVec3 Max() const { return {xmax, ymax, zmax}; }
  KFbxGeoVec3 Centre() const { return {(xmin + xmax) / 2, (ymin + ymax) / 2, (zmin + zmax) / 2}; }
  KFbxGeoVec3 Size() const {
    return IsUnset() ? KFbxGeoVec3(-1, -1, -1) : KFbxGeoVec3(xmax - xmin, ymax - ymin, zmax - zmin);
  }
  // -1 marks an unset box, while a flat but set one has volume 0.
  double Volume() const { return IsUnset() ? -1 : (xmax - xmin) * (ymax - ymin) * (zmax - zmin); }
  void Extend(const KFbxGeoVec3& p);
  // The unset rules and per-axis operations of KFbxGeoBox2.
  KFbxGeoBox3 Union(const KFbxGeoBox3& o) const;
  KFbxGeoBox3 Intersect(const KFbxGeoBox3& o) const;
  KFbxGeoBox3 Intersect(const KFbxGeoBox3& o, double t) const;
  bool Contains(const KFbxGeoVec3& p, double t = 0) const;
  bool Contains(const KFbxGeoBox3& o, double t = 0) const;
  bool Overlaps(const KFbxGeoBox3& o, double t = 0) const;
  double DistanceFrom(const KFbxGeoVec3& p) const;
  double DistanceFrom(const KFbxGeoBox3& o) const;
  bool NearEqual(const KFbxGeoBox3& o, double t) const;
  // Exact comparison of the six numbers, with no special case for unset boxes.
  bool operator==(const KFbxGeoBox3& o) const {
    return xmin == o.xmin && ymin == o.ymin && zmin == o.zmin && xmax == o.xmax && ymax == o.ymax && zmax == o.zmax;
  }
  bool operator!=(const KFbxGeoBox3& o) const { return !(*this == o); }
};

}  // namespace KFbxTess
