// CdnCachedMap: an id-ordered map that remembers the entry of its last
// successful look-up, so that looking an id up again (a getter called twice,
// a walk that looks its current element up) costs no search. It also keeps
// the serial counter of its element kind.
//
// The map does not own what its pointer values point to.
#pragma once

#include "database/elements/CdnElement.h"

#include <cstdint>
#include <map>

namespace zp {
inline namespace database {

template <class T> class CdnCachedMap {
public:
  using Entries = std::map<std::int32_t, T>;

  CdnCachedMap() : remembered(entries.end()) {}
  CdnCachedMap(const CdnCachedMap& other) : entries(other.entries), remembered(entries.end()), counter(other.counter) {}
  CdnCachedMap& operator=(const CdnCachedMap& other) {
    if (this != &other) {
      entries = other.entries;
      remembered = entries.end();
      counter = other.counter;
    }
    return *this;
  }
  virtual ~CdnCachedMap() = default;

  // True when the id is present; the entry becomes the remembered one. The
  // id kFirstElementId (-1) means the smallest id. A miss leaves the
  // remembered entry as it was.
  bool Find(std::int32_t id) {
    if (entries.empty()) return false;
    if (id == kFirstElementId) id = entries.begin()->first;
    if (remembered != entries.end() && remembered->first == id) return true;
    ++searches;
    auto it = entries.find(id);
    if (it == entries.end()) return false;
    remembered = it;
    return true;
  }
  // Stores the value, replacing the value of an existing entry (which is not
  // deleted); the entry becomes the remembered one. Always true.
  bool Insert(std::int32_t id, const T& value) {
    auto [it, inserted] = entries.insert_or_assign(id, value);
    remembered = it;
    return true;
  }
  void Erase(std::int32_t id) {
    auto it = entries.find(id);
    if (it == entries.end()) return;
    if (it == remembered) remembered = entries.end();
    entries.erase(it);
  }
  void Clear() {
    entries.clear();
    remembered = entries.end();
  }
  // The value of the remembered entry: call only right after a successful Find.
  T& Remembered() { return remembered->second; }
  bool HasRemembered() const { return remembered != entries.end(); }
  std::int32_t RememberedId() const { return remembered->first; }

  int Count() const { return static_cast<int>(entries.size()); }
  bool IsEmpty() const { return entries.empty(); }
  std::int32_t GetCounter() const { return counter; }
  void SetCounter(std::int32_t value) { counter = value; }
  // Searches made by Find since construction (the remembered entry saves them).
  long GetSearchCount() const { return searches; }

  // For iterators: positions and remembering a position.
  typename Entries::iterator Begin() { return entries.begin(); }
  typename Entries::iterator End() { return entries.end(); }
  void Remember(typename Entries::iterator it) { remembered = it; }
  typename Entries::iterator Lookup(std::int32_t id) { return entries.find(id); }

private:
  Entries entries;
  typename Entries::iterator remembered;
  std::int32_t counter = 0;
  long searches = 0;
};

// Why an element could not be numbered.
enum class CdnIdResult {
  Ok,
  Taken,     // the given id is held by another element
  Exhausted  // the kind's 24-bit serials are used up since the last reset
};

// Numbers the element with the kind's next serial and inserts it. Fails with
// Exhausted, changing nothing, once serial 0xFFFFFF has been issued: a
// wrapped serial could replace a live element.
template <class E> CdnIdResult AddWithNewId(CdnCachedMap<E*>& map, std::int32_t kind, E* element) {
  const std::int32_t counter = map.GetCounter();
  if (counter < 0 || counter >= kElementSerialMask) return CdnIdResult::Exhausted;
  const std::int32_t id = MakeElementId(kind, counter + 1);
  // Serials issued after a reset may meet elements that survived it.
  if (map.Find(id)) return CdnIdResult::Taken;
  map.SetCounter(counter + 1);
  element->SetId(id);
  map.Insert(id, element);
  return CdnIdResult::Ok;
}

// Inserts the element under an id it already carries from a document or an
// undone removal; later serials of the kind continue past it. The top byte
// is stored as given.
template <class E> CdnIdResult AddWithGivenId(CdnCachedMap<E*>& map, std::int32_t id, E* element) {
  if (map.Find(id)) return CdnIdResult::Taken;
  if (ElementSerialOf(id) > map.GetCounter()) map.SetCounter(ElementSerialOf(id));
  element->SetId(id);
  map.Insert(id, element);
  return CdnIdResult::Ok;
}

}  // namespace database
}  // namespace zp
