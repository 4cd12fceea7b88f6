// Key splines over a time axis (double): keys in time order; queries for the
// key times around a given time. The float instance with linear deltas is the
// one the render record holds; other instances answer the same queries.
#pragma once

#include <cfloat>
#include <map>

template <class T> struct CdnSplineLinearDelta {};

template <class T, class Delta> class CdnSpline {
public:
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

  void SetKey(double time, const T& value) { m_keys[time] = value; }
  void Clear() { m_keys.clear(); }
  const std::map<double, T>& Keys() const { return m_keys; }

private:
  std::map<double, T> m_keys;
};

template <class T> class CdnSplineLinear : public CdnSpline<T, CdnSplineLinearDelta<T>> {};
