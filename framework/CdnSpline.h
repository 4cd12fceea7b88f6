// Key-framed curves over a time axis (double), evaluated by piecewise cubic
// Hermite interpolation. Each key holds a value, its incoming and outgoing
// tangents (rates of change per unit of time) with a fixed flag each, and the
// tension, continuity and bias of the automatic tangent rule. With automatic
// tangents on, writing a key recomputes the free tangents around it.
//
// The delta policy supplies the arithmetic of a value type T with tangent
// type D:
//   D Diff(const T& a, const T& b)       the change from a to b
//   T Apply(const T& a, const D& d)      a changed by d
//   T Zero()                             the value of an empty curve
// Tangents are scaled and summed with D's own * (by a double) and +.
// CdnSplineLinearDelta serves plain values (int, float, double, vectors); the
// rotation policy lives with the quaternion type.
#pragma once

#include <cfloat>
#include <iterator>
#include <map>
#include <vector>

template <class T> struct CdnSplineLinearDelta {
  static T Diff(const T& a, const T& b) { return static_cast<T>(b - a); }
  static T Apply(const T& a, const T& d) { return static_cast<T>(a + d); }
  static T Zero() { return T{}; }
};

template <class T, class D> struct CdnSplineKey {
  double tension = 0.0;
  double continuity = 0.0;
  double bias = 0.0;
  T value{};
  int inFixed = 0;  // non-zero: the owner set the tangent; never recomputed
  int outFixed = 0;
  D inTangent{};
  D outTangent{};
};

template <class T, class D, class Delta> class CdnSpline {
public:
  using Key = CdnSplineKey<T, D>;
  // What the time queries answer when there is no such key.
  static constexpr double kNoKey = DBL_MAX;

  virtual ~CdnSpline() = default;
  // Time of the last key strictly before t.
  virtual double GetPreviousKeyTime(double t) const {
    auto it = m_keys.lower_bound(t);
    return it == m_keys.begin() ? kNoKey : std::prev(it)->first;
  }
  // Time of the first key strictly after t.
  virtual double GetNextKeyTime(double t) const {
    auto it = m_keys.upper_bound(t);
    return it == m_keys.end() ? kNoKey : it->first;
  }
  virtual double GetFirstKeyTime() const { return m_keys.empty() ? kNoKey : m_keys.begin()->first; }
  virtual double GetLastKeyTime() const { return m_keys.empty() ? kNoKey : m_keys.rbegin()->first; }
  // The same four queries under their short names.
  double PrevKeyTime(double t) const { return GetPreviousKeyTime(t); }
  double NextKeyTime(double t) const { return GetNextKeyTime(t); }
  double FirstKeyTime() const { return GetFirstKeyTime(); }
  double LastKeyTime() const { return GetLastKeyTime(); }

  // The key at exactly time, copied out; false when there is none.
  bool GetKey(double time, Key& key) const {
    auto it = m_keys.find(time);
    if (it == m_keys.end()) return false;
    key = it->second;
    return true;
  }
  // Stores or replaces the key at time; with automatic tangents the
  // tangents that depend on it are recomputed.
  void SetKey(double time, const Key& key) {
    m_keys[time] = key;
    if (autoTangents) UpdateTangents(time);
  }
  // A key with zero controls, both flags clear and zero tangents.
  void SetKey(double time, const T& value) {
    Key key;
    key.value = value;
    SetKey(time, key);
  }
  void Clear() { m_keys.clear(); }
  bool IsEmpty() const { return m_keys.empty(); }
  const std::map<double, Key>& Keys() const { return m_keys; }

  // The key's value at exactly t; between two keys the cubic Hermite segment
  // of their values and tangents; beyond an end key that key's value moved
  // along its outer tangent; the zero value without keys.
  T Evaluate(double t) const {
    if (m_keys.empty()) return Delta::Zero();
    auto next = m_keys.lower_bound(t);
    if (next != m_keys.end() && next->first == t) return next->second.value;
    if (next == m_keys.begin()) return Delta::Apply(next->second.value, next->second.inTangent * (t - next->first));
    auto prev = std::prev(next);
    if (next == m_keys.end()) return Delta::Apply(prev->second.value, prev->second.outTangent * (t - prev->first));
    const double t0 = prev->first, t1 = next->first;
    const Key &k0 = prev->second, &k1 = next->second;
    const double s = (t - t0) / (t1 - t0);
    const double h = s * s * (3 - 2 * s);
    const D m = k1.inTangent * ((t - t1) * s * s) + k0.outTangent * ((t - t0) * (s - 1) * (s - 1));
    return Delta::Apply(Delta::Apply(k0.value, Delta::Diff(k0.value, k1.value) * h), m);
  }

  // The key's value at exactly t; between two keys the linear blend of their
  // values; beyond the ends the end key's value; the zero value without keys.
  T EvaluateLinear(double t) const {
    if (m_keys.empty()) return Delta::Zero();
    auto next = m_keys.lower_bound(t);
    if (next == m_keys.end()) return std::prev(next)->second.value;
    if (next->first == t || next == m_keys.begin()) return next->second.value;
    auto prev = std::prev(next);
    const double f = (t - prev->first) / (next->first - prev->first);
    return Delta::Apply(prev->second.value, Delta::Diff(prev->second.value, next->second.value) * f);
  }

  // Recomputes the free tangents that depend on the key at t: the window of
  // up to two keys on each side of t and the key at t.
  void UpdateTangents(double t) {
    std::vector<double> times;
    const double p1 = PrevKeyTime(t);
    const double p2 = p1 == kNoKey ? kNoKey : PrevKeyTime(p1);
    const double n1 = NextKeyTime(t);
    const double n2 = n1 == kNoKey ? kNoKey : NextKeyTime(n1);
    for (double v : {p2, p1})
      if (v != kNoKey) times.push_back(v);
    if (m_keys.count(t)) times.push_back(t);
    for (double v : {n1, n2})
      if (v != kNoKey) times.push_back(v);
    if (times.empty()) return;
    if (times.size() == 1) {
      Key& k = m_keys[times[0]];
      if (!k.inFixed) k.inTangent = D{};
      if (!k.outFixed) k.outTangent = D{};
      return;
    }
    if (times.size() == 2) {
      Key& a = m_keys[times[0]];
      Key& b = m_keys[times[1]];
      if (a.outFixed) {
        if (!b.inFixed) ComputeEndTangent(times[1], b, times[0], a);
      } else if (!b.inFixed) {
        ComputeLinearTangents(times[0], a, times[1], b);
      } else {
        ComputeEndTangent(times[0], a, times[1], b);
      }
      if (!a.inFixed) a.inTangent = D{};
      if (!b.outFixed) b.outTangent = D{};
      return;
    }
    ComputeInteriorTangents(times);
    const std::size_t n = times.size();
    if (times.front() == FirstKeyTime()) {
      Key& first = m_keys[times[0]];
      ComputeEndTangent(times[0], first, times[1], m_keys[times[1]]);
      if (!first.inFixed) first.inTangent = D{};
    }
    if (times.back() == LastKeyTime()) {
      Key& last = m_keys[times[n - 1]];
      ComputeEndTangent(times[n - 1], last, times[n - 2], m_keys[times[n - 2]]);
      if (!last.outFixed) last.outTangent = D{};
    }
  }

  // Writing a key turns the tangent update on for that key's time.
  bool autoTangents = true;

protected:
  static D Slope(const Key& a, double ta, const Key& b, double tb) {
    return Delta::Diff(a.value, b.value) * (1.0 / (tb - ta));
  }
  // The same slope as both a's outgoing and b's incoming tangent.
  void ComputeLinearTangents(double ta, Key& a, double tb, Key& b) {
    const D slope = Slope(a, ta, b, tb);
    a.outTangent = slope;
    b.inTangent = slope;
  }
  // The natural end condition (zero second derivative) at the end key of the
  // segment it forms with the other key, from the other key's tangent.
  void ComputeEndTangent(double tEnd, Key& end, double tOther, const Key& other) {
    if (tEnd > tOther) {
      if (!end.inFixed) end.inTangent = Slope(other, tOther, end, tEnd) * 1.5 + other.outTangent * -0.5;
    } else {
      if (!end.outFixed) end.outTangent = Slope(end, tEnd, other, tOther) * 1.5 + other.inTangent * -0.5;
    }
  }
  // Tension, continuity and bias tangents of every key of the window with a
  // neighbour on both sides, each side's slope weighted by the length of the
  // opposite interval.
  void ComputeInteriorTangents(const std::vector<double>& times) {
    for (std::size_t i = 1; i + 1 < times.size(); ++i) {
      const double tp = times[i - 1], tk = times[i], tn = times[i + 1];
      Key& k = m_keys[tk];
      const D back = Slope(m_keys[tp], tp, k, tk);
      const D fwd = Slope(k, tk, m_keys[tn], tn);
      const double dn = tn - tk, dp = tk - tp;
      const double c = k.continuity, b = k.bias;
      const double K = (1 - k.tension) / (tn - tp);
      if (!k.inFixed) k.inTangent = back * (K * (1 + b) * (1 + c) * dn) + fwd * (K * (1 - b) * (1 - c) * dp);
      if (!k.outFixed) k.outTangent = back * (K * (1 + b) * (1 - c) * dn) + fwd * (K * (1 - b) * (1 + c) * dp);
    }
  }

private:
  std::map<double, Key> m_keys;
};

template <class T> class CdnSplineLinear : public CdnSpline<T, T, CdnSplineLinearDelta<T>> {};
