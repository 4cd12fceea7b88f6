// CdnCollection: an ordered growable collection of values with a built-in
// cursor. Stands in for the framework's collection until it provides one.
#pragma once

#include <cstddef>
#include <vector>

namespace zp {
inline namespace database {

template <class T> class CdnCollection {
public:
  virtual ~CdnCollection() = default;

  void Append(const T& value) { values.push_back(value); }
  int Count() const { return static_cast<int>(values.size()); }
  // Null for an index outside 0..Count()-1.
  const T* At(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < values.size() ? &values[index] : nullptr;
  }
  void Clear() {
    values.clear();
    cursor = 0;
  }

  void First() { cursor = 0; }
  void Next() { ++cursor; }
  bool IsDone() const { return cursor >= values.size(); }
  const T& Current() const { return values[cursor]; }

  const std::vector<T>& Values() const { return values; }

private:
  std::vector<T> values;
  std::size_t cursor = 0;
};

}  // namespace database
}  // namespace zp
