// Key-frame splines over the shot id, for interpolating shot parameters
// along an image sequence. Stands in for the camera-animation splines of the
// interactive tools until those evaluate: keys are added with zero tangents
// and the linear mode derives each segment's tangents from its two keys, so
// values run linearly (rotations at constant angular speed) between keys
// and continue along the end segments beyond them.
#pragma once

#include "geometry/CdnQuaternion.h"
#include "geometry/CdnVect.h"

#include <iterator>
#include <map>

namespace cdnspline {

template <class T> T Blend(const T& a, const T& b, double l) { return a + (b - a) * l; }
inline CdnQuaternion Blend(const CdnQuaternion& a, const CdnQuaternion& b, double l) {
  const CdnQuaternion step = CdnQuaternion(-a.x, -a.y, -a.z, a.w) * b;
  return a * RotationVectorToQuaternion(step.GetRotationVector() * l);
}

}  // namespace cdnspline

template <class T> class CdnShotParamSpline {
public:
  // Mode 1: linear tangents (the only mode the interpolation uses).
  explicit CdnShotParamSpline(int mode = 1) : m_mode(mode) {}

  void AddKey(double t, const T& value) { m_keys[t] = value; }
  bool Empty() const { return m_keys.empty(); }
  int GetMode() const { return m_mode; }

  // The key's value at a key; T() (zero, or the identity rotation) when
  // there is no key; the single value when there is one.
  T Evaluate(double t) const {
    if (m_keys.empty()) return T();
    auto exact = m_keys.find(t);
    if (exact != m_keys.end()) return exact->second;
    if (m_keys.size() == 1) return m_keys.begin()->second;
    auto b = m_keys.upper_bound(t);
    if (b == m_keys.begin())
      ++b;
    else if (b == m_keys.end())
      --b;
    const auto a = std::prev(b);
    return cdnspline::Blend(a->second, b->second, (t - a->first) / (b->first - a->first));
  }

private:
  int m_mode;
  std::map<double, T> m_keys;
};
