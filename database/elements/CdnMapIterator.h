// Iterators over the database: CdnMapIterator walks the elements of one kind
// (a cached map, or a plain id-to-element map that an element keeps of its
// own), CdnDequeIterator a list of ids (a selection).
//
// Usage: construct (or First), then while !IsDone(): Current(), Next().
// CurrentId and Current may be called only while IsDone is false. Over a
// cached map the iterator keeps the map's remembered entry on its current
// entry, so a look-up of the current element during a walk costs no search.
#pragma once

#include "database/elements/CdnCachedMap.h"

#include <cstdint>
#include <deque>
#include <map>

namespace zp {
inline namespace database {

template <class T> class CdnMapIterator;

template <class T> class CdnMapIterator<T*> {
public:
  using Cached = CdnCachedMap<T*>;
  using Plain = std::map<std::int32_t, T*>;

  CdnMapIterator() = default;
  explicit CdnMapIterator(Cached* map) : cached(map) { First(); }
  explicit CdnMapIterator(Plain* map) : plain(map) { First(); }
  virtual ~CdnMapIterator() = default;

  void First() {
    if (cached) {
      position = cached->Begin();
      RememberCurrent();
    } else if (plain) {
      position = plain->begin();
    }
  }
  void Next() {
    if (IsDone()) return;
    ++position;
    RememberCurrent();
  }
  // From the first entry the iterator becomes done.
  void Previous() {
    if (IsDone()) return;
    if (position == BeginPos()) {
      position = EndPos();
      return;
    }
    --position;
    RememberCurrent();
  }
  // False, and done, when the id is absent.
  bool Seek(std::int32_t id) {
    if (cached)
      position = cached->Lookup(id);
    else if (plain)
      position = plain->find(id);
    else
      return false;
    RememberCurrent();
    return !IsDone();
  }
  bool IsDone() const { return (!cached && !plain) || position == EndPos(); }
  std::int32_t CurrentId() const { return position->first; }
  T* Current() const { return position->second; }
  int Count() const { return cached ? cached->Count() : plain ? static_cast<int>(plain->size()) : 0; }

private:
  typename Plain::iterator BeginPos() const { return cached ? cached->Begin() : plain->begin(); }
  typename Plain::iterator EndPos() const { return cached ? cached->End() : plain->end(); }
  void RememberCurrent() {
    if (cached && position != cached->End()) cached->Remember(position);
  }

  Cached* cached = nullptr;
  Plain* plain = nullptr;
  typename Plain::iterator position{};
};

template <class T> class CdnDequeIterator {
public:
  explicit CdnDequeIterator(const std::deque<T>* ids) : queue(ids) {}
  virtual ~CdnDequeIterator() = default;

  void First() { index = 0; }
  void Next() { ++index; }
  bool IsDone() const { return !queue || index >= queue->size(); }
  T Current() const { return (*queue)[index]; }
  int Count() const { return queue ? static_cast<int>(queue->size()) : 0; }
  // Scans from the first id; on a miss the position is unchanged.
  bool Seek(const T& id) {
    if (!queue) return false;
    for (std::size_t i = 0; i < queue->size(); ++i)
      if ((*queue)[i] == id) {
        index = i;
        return true;
      }
    return false;
  }

private:
  const std::deque<T>* queue = nullptr;
  std::size_t index = 0;
};

}  // namespace database
}  // namespace zp
