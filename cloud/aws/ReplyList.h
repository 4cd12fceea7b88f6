#pragma once
// A list inside a reply record with its read cursor.

#include <cstddef>
#include <vector>

namespace zp {
inline namespace storage {

namespace aws {

// The cursor is on no entry until open; next copies the entry under it and moves on,
// and keeps returning false past the last entry until open is called again.
template <class T> struct ReplyList {
  std::vector<T> entries;
  std::size_t cursor = kNone;

  void open() { cursor = 0; }
  void close() { cursor = entries.size(); }
  bool hasNext() const { return cursor < entries.size(); }
  bool next(T& out) {
    if (cursor >= entries.size()) return false;
    out = entries[cursor++];
    return true;
  }

  // The entries themselves, for readers that index them.
  std::size_t size() const { return entries.size(); }
  bool empty() const { return entries.empty(); }
  const T& operator[](std::size_t i) const { return entries[i]; }
  const T& at(std::size_t i) const { return entries.at(i); }
  T& back() { return entries.back(); }
  auto begin() const { return entries.begin(); }
  auto end() const { return entries.end(); }

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
};

}  // namespace aws

}  // namespace storage
}  // namespace zp
