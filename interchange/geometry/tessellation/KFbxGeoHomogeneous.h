#pragma once
// Homogeneous-vector operations on the kit's four-component vectors (any
// type indexed v[0..3], such as KFbxVector4): they read only x, y, z, and
// results made here get w = 1.0; in-place operations leave w alone.
#include <cmath>

namespace KFbxTess {

template <class V4> double HomDot(const V4& a, const V4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
template <class V4> double HomLength(const V4& a) { return std::sqrt(HomDot(a, a)); }
template <class V4> bool HomEqual(const V4& a, const V4& b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }
template <class V4> bool HomNotEqual(const V4& a, const V4& b) { return !HomEqual(a, b); }
template <class V4> double* HomComponent(V4& a, int i) { return &a[i]; }
template <class V4> double HomValue(const V4& a, int i) { return a[i]; }

template <class V4> V4& HomAddAssign(V4& a, const V4& b) {
  for (int i = 0; i < 3; ++i)
    a[i] += b[i];
  return a;
}
template <class V4> V4& HomSubtractAssign(V4& a, const V4& b) {
  for (int i = 0; i < 3; ++i)
    a[i] -= b[i];
  return a;
}
template <class V4> V4& HomScaleAssign(V4& a, double s) {
  for (int i = 0; i < 3; ++i)
    a[i] *= s;
  return a;
}
template <class V4> V4& HomDivideAssign(V4& a, double s) {
  for (int i = 0; i < 3; ++i)
    a[i] /= s;
  return a;
}
// From the components as they were before the call.
template <class V4> V4& HomCrossAssign(V4& a, const V4& b) {
  const double x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
  a[0] = x;
  a[1] = y;
  a[2] = z;
  return a;
}

template <class V4> V4 HomMake(double x, double y, double z) {
  V4 r;
  r[0] = x;
  r[1] = y;
  r[2] = z;
  r[3] = 1.0;
  return r;
}
template <class V4> V4 HomAdd(const V4& a, const V4& b) { return HomMake<V4>(a[0] + b[0], a[1] + b[1], a[2] + b[2]); }
template <class V4> V4 HomSubtract(const V4& a, const V4& b) {
  return HomMake<V4>(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}
template <class V4> V4 HomScale(const V4& a, double s) { return HomMake<V4>(a[0] * s, a[1] * s, a[2] * s); }
template <class V4> V4 HomDivide(const V4& a, double s) { return HomMake<V4>(a[0] / s, a[1] / s, a[2] / s); }
template <class V4> V4 HomCross(const V4& a, const V4& b) {
  V4 r = HomMake<V4>(a[0], a[1], a[2]);
  return HomCrossAssign(r, b);
}
// A zero-length vector is copied unchanged (w = 1.0).
template <class V4> V4 HomNormalized(const V4& a) {
  const double length = HomLength(a);
  return length == 0 ? HomMake<V4>(a[0], a[1], a[2]) : HomDivide(a, length);
}
template <class V4> V4& HomNormalize(V4& a) {
  const double length = HomLength(a);
  return length == 0 ? a : HomDivideAssign(a, length);
}

}  // namespace KFbxTess
