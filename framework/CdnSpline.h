// Key-framed splines over a time axis (double). Each key holds a value, its
// in and out tangents (slopes per unit of time) with a lock flag each, and the
// tension, continuity and bias of the tangent rule. With automatic tangents on
// (the default) adding a key recomputes the unlocked tangents around it.
//
// The delta policy supplies the arithmetic of a value type:
//   Tan  Diff(const T& a, const T& b)                 change from a to b
//   Tan  Combine(double a, const Tan& x, double b, const Tan& y)
//                                                     a x + b y, in Tan (an int
//                                                     tangent truncates here)
//   T    Linear(const T& from, const Tan& change, double f)  from + f change
//   T    Hermite(p0, m0, p1, m1, s, dt)                cubic Hermite at s in [0, 1]
//                                                     over a segment of length dt
//   T    Zero()                                       value without keys
// CdnSplineLinearDelta serves plain values (int, float, double, vectors with
// + and scalar *); the quaternion policy lives with the geometry that uses it.
#pragma once

#include <cfloat>
#include <iterator>
#include <map>
#include <vector>

template <class T> struct CdnSplineLinearDelta {
  static T Diff(const T& a, const T& b) { return static_cast<T>(b - a); }
  static T Combine(double a, const T& x, double b, const T& y) { return static_cast<T>(x * a + y * b); }
  static T Linear(const T& from, const T& change, double f) { return static_cast<T>(from + change * f); }
  static T Hermite(const T& p0, const T& m0, const T& p1, const T& m1, double s, double dt) {
    const double s2 = s * s, s3 = s2 * s;
    const double h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    return static_cast<T>(p0 * h00 + m0 * (h10 * dt) + p1 * h01 + m1 * (h11 * dt));
  }
  static T Zero() { return T{}; }
};

template <class T, class Tan> struct CdnSplineKey {
  double tension = 0.0;
  double continuity = 0.0;
  double bias = 0.0;
  T value{};
  int inLocked = 0;  // non-zero: the tangent is fixed, never recomputed
  int outLocked = 0;
  Tan inTangent{};
  Tan outTangent{};
};

template <class T, class Tan, class Delta> class CdnSpline {
public:
  using Key = CdnSplineKey<T, Tan>;

  virtual ~CdnSpline() = default;
  // Time of the last key strictly before t; DBL_MAX when there is none.
  virtual double GetPreviousKeyTime(double t) const {
    auto it = m_keys.lower_bound(t);
    return it == m_keys.begin() ? DBL_MAX : std::prev(it)->first;
  }
  // Time of the first key strictly after t; DBL_MAX when there is none.
  virtual double GetNextKeyTime(double t) const {
    auto it = m_keys.upper_bound(t);
    return it == m_keys.end() ? DBL_MAX : it->first;
  }
  virtual double GetFirstKeyTime() const { return m_keys.empty() ? DBL_MAX : m_keys.begin()->first; }
  virtual double GetLastKeyTime() const { return m_keys.empty() ? DBL_MAX : m_keys.rbegin()->first; }

  // Adds or replaces the key at time with zero tension, continuity and bias,
  // no locks and zero tangents; with automatic tangents the tangents around
  // it are recomputed.
  void SetKey(double time, const T& value) {
    Key key;
    key.value = value;
    SetKey(time, key);
  }
  void SetKey(double time, const Key& key) {
    m_keys[time] = key;
    if (m_autoTangents) UpdateTangents(true, time);
  }
  void Clear() { m_keys.clear(); }
  bool IsEmpty() const { return m_keys.empty(); }
  const std::map<double, Key>& Keys() const { return m_keys; }
  Key* FindKey(double time) {
    auto it = m_keys.find(time);
    return it == m_keys.end() ? nullptr : &it->second;
  }
  bool GetAutoTangents() const { return m_autoTangents; }
  void SetAutoTangents(bool on) { m_autoTangents = on; }

  // The key's value at exactly t; between two keys the linear blend of their
  // values; with a key on one side only that key's value; without keys zero.
  T EvaluateLinear(double t) const {
    return Around(t, [t](const auto& prev, const auto& next) {
      const double f = (t - prev.first) / (next.first - prev.first);
      return Delta::Linear(prev.second.value, Delta::Diff(prev.second.value, next.second.value), f);
    });
  }

  // The key's value at exactly t; between two keys the cubic Hermite of their
  // values and tangents; with a key on one side only that key's value;
  // without keys zero.
  T Evaluate(double t) const {
    return Around(t, [t](const auto& prev, const auto& next) {
      const double dt = next.first - prev.first;
      return Delta::Hermite(prev.second.value, prev.second.outTangent, next.second.value, next.second.inTangent,
                            (t - prev.first) / dt, dt);
    });
  }

  // Recomputes the unlocked tangents of the keys around t (up to two on each
  // side, and the key at t when keyAtT says there is one).
  void UpdateTangents(bool keyAtT, double t) {
    std::vector<double> times;
    const double p1 = GetPreviousKeyTime(t);
    const double p2 = p1 == DBL_MAX ? DBL_MAX : GetPreviousKeyTime(p1);
    const double n1 = GetNextKeyTime(t);
    const double n2 = n1 == DBL_MAX ? DBL_MAX : GetNextKeyTime(n1);
    for (double v : {p2, p1})
      if (v != DBL_MAX) times.push_back(v);
    if (keyAtT && m_keys.count(t)) times.push_back(t);
    for (double v : {n1, n2})
      if (v != DBL_MAX) times.push_back(v);
    const Tan zero{};
    if (times.empty()) return;
    if (times.size() == 1) {
      Key& k = m_keys[times[0]];
      if (!k.inLocked) k.inTangent = zero;
      if (!k.outLocked) k.outTangent = zero;
      return;
    }
    if (times.size() == 2) {
      Key& k0 = m_keys[times[0]];
      Key& k1 = m_keys[times[1]];
      if (!k0.outLocked && !k1.inLocked) {
        const Tan s = Slope(k0, k1, times[1] - times[0], 1.0);
        k0.outTangent = s;
        k1.inTangent = s;
      } else if (!k0.outLocked) {
        k0.outTangent = EndTangent(k0, k1, times[1] - times[0], k1.inTangent);
      } else if (!k1.inLocked) {
        k1.inTangent = EndTangent(k0, k1, times[1] - times[0], k0.outTangent);
      }
      if (!k0.inLocked) k0.inTangent = zero;
      if (!k1.outLocked) k1.outTangent = zero;
      return;
    }
    for (std::size_t i = 1; i + 1 < times.size(); ++i) {
      const double tp = times[i - 1], tk = times[i], tn = times[i + 1];
      Key& kp = m_keys[tp];
      Key& k = m_keys[tk];
      Key& kn = m_keys[tn];
      const Tan s1 = Slope(kp, k, tk - tp, 1.0);
      const Tan s2 = Slope(k, kn, tn - tk, 1.0);
      const double a = k.tension, c = k.continuity, d = k.bias;
      const double f = (1 - a) / (tn - tp);
      if (!k.inLocked)
        k.inTangent = Delta::Combine(f * (1 + c) * (1 + d) * (tn - tk), s1, f * (1 - c) * (1 - d) * (tk - tp), s2);
      if (!k.outLocked)
        k.outTangent = Delta::Combine(f * (1 + d) * (1 - c) * (tn - tk), s1, f * (1 - d) * (1 + c) * (tk - tp), s2);
    }
    if (times.front() == GetFirstKeyTime()) {
      Key& k0 = m_keys[times[0]];
      Key& k1 = m_keys[times[1]];
      if (!k0.outLocked) k0.outTangent = EndTangent(k0, k1, times[1] - times[0], k1.inTangent);
      if (!k0.inLocked) k0.inTangent = zero;
    }
    if (times.back() == GetLastKeyTime()) {
      const std::size_t n = times.size();
      Key& kp = m_keys[times[n - 2]];
      Key& kl = m_keys[times[n - 1]];
      if (!kl.inLocked) kl.inTangent = EndTangent(kp, kl, times[n - 1] - times[n - 2], kp.outTangent);
      if (!kl.outLocked) kl.outTangent = zero;
    }
  }

private:
  // The key's value at exactly t, the one key's value on one side only, zero
  // without keys; between two keys what between(previous, next) answers.
  template <class Between> T Around(double t, Between between) const {
    if (m_keys.empty()) return Delta::Zero();
    auto next = m_keys.lower_bound(t);
    if (next != m_keys.end() && next->first == t) return next->second.value;
    if (next == m_keys.begin()) return next->second.value;
    auto prev = std::prev(next);
    if (next == m_keys.end()) return prev->second.value;
    return between(*prev, *next);
  }
  // (b - a) / dt times the factor, in the tangent type.
  static Tan Slope(const Key& a, const Key& b, double dt, double factor) {
    const Tan d = Delta::Diff(a.value, b.value);
    return Delta::Combine(factor / dt, d, 0.0, d);
  }
  // 1.5 times the segment's slope less half the other end's tangent.
  static Tan EndTangent(const Key& a, const Key& b, double dt, const Tan& other) {
    return Delta::Combine(1.0, Slope(a, b, dt, 1.5), -0.5, other);
  }

  bool m_autoTangents = true;
  std::map<double, Key> m_keys;
};

template <class T> class CdnSplineLinear : public CdnSpline<T, T, CdnSplineLinearDelta<T>> {};
