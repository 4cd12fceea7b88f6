// Small vector value types over a component type (used with double), with
// the ordinary component-wise arithmetic, dot and cross products and norms.
#pragma once

#include <cmath>
#include <ostream>

namespace zp {
inline namespace geometry {

template <typename T> struct CdnVect2 {
  T x{}, y{};
  CdnVect2() = default;
  CdnVect2(T x_, T y_) : x(x_), y(y_) {}
  T& operator[](int i) { return i == 0 ? x : y; }
  const T& operator[](int i) const { return i == 0 ? x : y; }
  CdnVect2 operator+(const CdnVect2& o) const { return {x + o.x, y + o.y}; }
  CdnVect2 operator-(const CdnVect2& o) const { return {x - o.x, y - o.y}; }
  CdnVect2 operator-() const { return {-x, -y}; }
  CdnVect2 operator*(T s) const { return {x * s, y * s}; }
  CdnVect2 operator/(T s) const { return {x / s, y / s}; }
  CdnVect2& operator+=(const CdnVect2& o) { return *this = *this + o; }
  CdnVect2& operator-=(const CdnVect2& o) { return *this = *this - o; }
  CdnVect2& operator*=(T s) { return *this = *this * s; }
  bool operator==(const CdnVect2& o) const { return x == o.x && y == o.y; }
  T Dot(const CdnVect2& o) const { return x * o.x + y * o.y; }
  T Length() const { return std::sqrt(Dot(*this)); }
};

template <typename T> struct CdnVect3 {
  T x{}, y{}, z{};
  CdnVect3() = default;
  CdnVect3(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}
  T& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
  const T& operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
  CdnVect3 operator+(const CdnVect3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  CdnVect3 operator-(const CdnVect3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  CdnVect3 operator-() const { return {-x, -y, -z}; }
  CdnVect3 operator*(T s) const { return {x * s, y * s, z * s}; }
  CdnVect3 operator/(T s) const { return {x / s, y / s, z / s}; }
  CdnVect3& operator+=(const CdnVect3& o) { return *this = *this + o; }
  CdnVect3& operator-=(const CdnVect3& o) { return *this = *this - o; }
  CdnVect3& operator*=(T s) { return *this = *this * s; }
  bool operator==(const CdnVect3& o) const { return x == o.x && y == o.y && z == o.z; }
  T Dot(const CdnVect3& o) const { return x * o.x + y * o.y + z * o.z; }
  CdnVect3 Cross(const CdnVect3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  T Length() const { return std::sqrt(Dot(*this)); }
};

template <typename T> struct CdnVect4 {
  T x{}, y{}, z{}, w{};
  CdnVect4() = default;
  CdnVect4(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}
  CdnVect4 operator+(const CdnVect4& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
  CdnVect4 operator-(const CdnVect4& o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
  CdnVect4 operator*(T s) const { return {x * s, y * s, z * s, w * s}; }
  bool operator==(const CdnVect4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
  T Dot(const CdnVect4& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
  T Length() const { return std::sqrt(Dot(*this)); }
};

template <typename T> CdnVect2<T> operator*(T s, const CdnVect2<T>& v) { return v * s; }
template <typename T> CdnVect3<T> operator*(T s, const CdnVect3<T>& v) { return v * s; }

// Text form: components separated by one blank, in the stream's formatting.
template <typename T> std::ostream& operator<<(std::ostream& out, const CdnVect2<T>& v) {
  return out << v.x << ' ' << v.y;
}
template <typename T> std::ostream& operator<<(std::ostream& out, const CdnVect3<T>& v) {
  return out << v.x << ' ' << v.y << ' ' << v.z;
}

using CdnPoint2D = CdnVect2<double>;
using CdnPoint3D = CdnVect3<double>;

// Index (0-2) of the component of largest magnitude; ties go to the later index.
inline int LargestAbsComponent(const CdnVect3<double>& v) {
  int best = 0;
  for (int i = 1; i < 3; ++i)
    if (std::fabs(v[i]) >= std::fabs(v[best])) best = i;
  return best;
}

}  // namespace geometry
}  // namespace zp
