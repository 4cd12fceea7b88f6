// CdnMultiDimArray<T>: a sparse array over N integer dimensions. Records are
// stored by value, each under N keys; the array finds one record by its
// keys and walks all records that share N-1 keys along the remaining
// dimension, in key order, without building an index per query.
//
// Layout: for each dimension d the entries are kept sorted by the tuple
// (k[d+1], ..., k[d+N-1], k[d]) (indices mod N), so the entries that agree on
// every key but d's lie together, ascending in d's key. keys[d][j] is the
// d-key of the entry at position j of d's order and links[d][j] that entry's
// position in the order of d+1, so an entry's positions in every order follow
// from one of them (Follow). Dimension 0's order is the storage order.
//
// Append is O(1) and leaves the orders unsorted; Sort (or the first Find)
// restores them. Set, Add and Remove keep them valid. Positions and
// iterators are valid only until the next change.
//
// Capacity doubles (growing at least by the growth step) so that bulk
// appends cost amortised O(1); after removals it shrinks in whole steps
// once the array is less than half full.
#pragma once

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace zp {
inline namespace database {

template <class T> class CdnMultiDimArrayIterator;

template <class T> class CdnMultiDimArray {
public:
  // Largest capacity; positions are signed 32-bit.
  static constexpr std::int32_t kMaxCapacity = 0x3FFFFFFF;

  CdnMultiDimArray(int dimensions, std::int32_t initialCapacity, std::int32_t growthStep)
      : n(dimensions), growth(std::max<std::int32_t>(growthStep, 1)), keys(dimensions), links(dimensions) {
    Reallocate(std::max<std::int32_t>(initialCapacity, 1));
  }
  CdnMultiDimArray(const CdnMultiDimArray&) = default;
  CdnMultiDimArray& operator=(const CdnMultiDimArray&) = default;
  virtual ~CdnMultiDimArray() = default;

  // Removes the entry with exactly these keys; false when there is none.
  virtual bool Remove(const std::int32_t* k) {
    auto [p0, found] = Find(0, k);
    if (!found) return false;
    std::vector<std::int32_t> r(n);
    r[0] = p0;
    Follow(0, r.data());
    RemoveAt(r.data());
    Shrink();
    return true;
  }
  // Removes every entry with the given keys in all dimensions but d, from
  // the given d-key on; the number removed.
  virtual int RemoveAlong(int d, const std::int32_t* k) { return RemoveWhile(d, k, false, 0); }
  // As RemoveAlong, up to and including the d-key last.
  virtual int RemoveRange(int d, const std::int32_t* k, std::int32_t last) { return RemoveWhile(d, k, true, last); }
  virtual void Clear() {
    size = 0;
    sorted = true;
    Shrink();
  }
  // Replaces the record of the entry with these keys or inserts a new entry.
  // False only when the arrays cannot grow.
  virtual bool Set(const T& record, const std::int32_t* k) {
    auto [p0, found] = Find(0, k);
    if (found) {
      entries[p0] = record;
      return true;
    }
    return InsertNew(record, k, p0);
  }
  // Inserts a new entry; false (nothing changed) when one with these keys
  // exists or the arrays cannot grow.
  virtual bool Add(const T& record, const std::int32_t* k) {
    auto [p0, found] = Find(0, k);
    if (found) return false;
    return InsertNew(record, k, p0);
  }
  // Puts the entry at the end of every order without sorting; false when the
  // arrays cannot grow. The caller keeps the keys unique.
  virtual bool Append(const T& record, const std::int32_t* k) {
    if (size == capacity && !Grow()) return false;
    sorted = false;
    for (int d = 0; d < n; ++d) {
      keys[d][size] = k[d];
      links[d][size] = size;
    }
    entries[size] = record;
    ++size;
    return true;
  }

  // Lower-bound position of the key tuple in d's order, and whether the entry
  // there has exactly these keys. Sorts first when needed.
  std::pair<std::int32_t, bool> Find(int d, const std::int32_t* k) {
    if (!sorted) Sort();
    std::int32_t lo = 0, hi = size;
    while (lo < hi) {
      const std::int32_t mid = lo + (hi - lo) / 2;
      if (Compare(d, mid, k) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    return {lo, lo < size && Compare(d, lo, k) == 0};
  }
  bool HasEntry(const std::int32_t* k) { return Find(0, k).second; }
  // positions[d] given: fills the positions of the same entry in the other
  // orders (a position equal to the size is carried unchanged).
  void Follow(int d, std::int32_t* positions) const {
    std::int32_t p = positions[d];
    for (int i = 0; i < n - 1; ++i) {
      const int e = (d + i) % n;
      if (p < size) p = links[e][p];
      positions[(e + 1) % n] = p;
    }
  }
  // Re-establishes every order (stable in each); false, with the sorted flag
  // clear and the entries untouched, when memory runs out.
  bool Sort();

  // The record at a position of dimension 0's order.
  const T& RecordAt(std::int32_t p0) const { return entries[p0]; }
  T& RecordAt(std::int32_t p0) { return entries[p0]; }
  std::int32_t KeyAt(int d, std::int32_t position) const { return keys[d][position]; }
  std::int32_t GetSize() const { return size; }
  std::int32_t GetCapacity() const { return capacity; }
  std::int32_t GetGrowthStep() const { return growth; }
  int GetDimensionCount() const { return n; }
  bool IsSorted() const { return sorted; }

private:
  friend class CdnMultiDimArrayIterator<T>;

  // Sign of (entry at position p of d's order) - wanted, in d's order.
  int Compare(int d, std::int32_t p, const std::int32_t* k) const {
    const std::int32_t own = keys[d][p];
    int e = d;
    for (int i = 1; i < n; ++i) {
      p = links[e][p];
      e = (e + 1) % n;
      const std::int32_t key = keys[e][p];
      if (key != k[e]) return key < k[e] ? -1 : 1;
    }
    return own == k[d] ? 0 : own < k[d] ? -1 : 1;
  }
  bool MatchesExcept(int d, const std::int32_t* positions, const std::int32_t* k) const {
    for (int e = 0; e < n; ++e)
      if (e != d && keys[e][positions[e]] != k[e]) return false;
    return true;
  }
  int RemoveWhile(int d, const std::int32_t* k, bool bounded, std::int32_t last) {
    std::vector<std::int32_t> r(n);
    r[d] = Find(d, k).first;
    int count = 0;
    while (r[d] < size) {
      Follow(d, r.data());
      if (!MatchesExcept(d, r.data(), k) || (bounded && keys[d][r[d]] > last)) break;
      RemoveAt(r.data());
      ++count;
    }
    if (count) Shrink();
    return count;
  }
  bool InsertNew(const T& record, const std::int32_t* k, std::int32_t p0) {
    if (size == capacity && !Grow()) return false;
    std::vector<std::int32_t> r(n);
    r[0] = p0;
    for (int d = 1; d < n; ++d)
      r[d] = Find(d, k).first;
    InsertAt(r.data());
    for (int d = 0; d < n; ++d)
      keys[d][r[d]] = k[d];
    entries[r[0]] = record;
    return true;
  }
  // Opens position r[d] in every order (size < capacity).
  void InsertAt(const std::int32_t* r) {
    for (int d = 0; d < n; ++d) {
      const int next = (d + 1) % n;
      auto& kd = keys[d];
      auto& ld = links[d];
      std::copy_backward(kd.begin() + r[d], kd.begin() + size, kd.begin() + size + 1);
      for (std::int32_t j = 0; j < size; ++j)
        if (ld[j] >= r[next]) ++ld[j];
      std::copy_backward(ld.begin() + r[d], ld.begin() + size, ld.begin() + size + 1);
      ld[r[d]] = r[next];
      if (d == 0) std::move_backward(entries.begin() + r[0], entries.begin() + size, entries.begin() + size + 1);
    }
    ++size;
  }
  void RemoveAt(const std::int32_t* r) {
    --size;
    for (int d = 0; d < n; ++d) {
      const int next = (d + 1) % n;
      auto& kd = keys[d];
      auto& ld = links[d];
      std::copy(kd.begin() + r[d] + 1, kd.begin() + size + 1, kd.begin() + r[d]);
      kd[size] = 0;
      std::copy(ld.begin() + r[d] + 1, ld.begin() + size + 1, ld.begin() + r[d]);
      ld[size] = 0;
      for (std::int32_t j = 0; j < size; ++j)
        if (ld[j] > r[next]) --ld[j];
      if (d == 0) {
        std::move(entries.begin() + r[0] + 1, entries.begin() + size + 1, entries.begin() + r[0]);
        entries[size] = T();
      }
    }
  }
  bool Grow() {
    if (capacity >= kMaxCapacity) return false;
    const std::int64_t wanted = static_cast<std::int64_t>(capacity) + std::max<std::int64_t>(growth, capacity);
    return Reallocate(static_cast<std::int32_t>(std::min<std::int64_t>(wanted, kMaxCapacity)));
  }
  void Shrink() {
    if (static_cast<std::int64_t>(size) * 2 >= capacity) return;
    const std::int32_t b = std::max<std::int32_t>(size, 1);
    const std::int32_t spare = capacity - b;
    const std::int32_t steps = (spare - spare % growth) / growth;
    if (steps > 0) Reallocate(capacity - growth * steps);
  }
  bool Reallocate(std::int32_t newCapacity) {
    try {
      std::vector<T> e(entries.begin(), entries.begin() + std::min(size, newCapacity));
      e.resize(newCapacity);
      std::vector<std::vector<std::int32_t>> k(n), l(n);
      for (int d = 0; d < n; ++d) {
        k[d].assign(newCapacity, 0);
        l[d].assign(newCapacity, 0);
        std::copy(keys[d].begin(), keys[d].begin() + size, k[d].begin());
        std::copy(links[d].begin(), links[d].begin() + size, l[d].begin());
      }
      entries.swap(e);
      keys.swap(k);
      links.swap(l);
      capacity = newCapacity;
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    } catch (const std::length_error&) {
      return false;
    }
  }

  bool sorted = true;
  int n;
  std::int32_t growth;
  std::vector<T> entries;
  std::vector<std::vector<std::int32_t>> keys;
  std::vector<std::vector<std::int32_t>> links;
  std::int32_t capacity = 0;
  std::int32_t size = 0;
};

// Stable least-significant-digit radix sort of one order: 16-bit digits,
// passes whose digit is the same for every entry skipped. All scratch space
// is taken before the arrays are touched, so a failed allocation leaves them
// as they were.
template <class T> bool CdnMultiDimArray<T>::Sort() {
  try {
    const std::int32_t s = size;
    // Per entry (named by its dimension-0 position): its keys and positions.
    std::vector<std::vector<std::int32_t>> key(n, std::vector<std::int32_t>(s));
    std::vector<std::vector<std::int32_t>> pos(n, std::vector<std::int32_t>(s));
    std::vector<std::int32_t> r(n);
    for (std::int32_t e = 0; e < s; ++e) {
      r[0] = e;
      Follow(0, r.data());
      for (int d = 0; d < n; ++d) {
        pos[d][e] = r[d];
        key[d][e] = keys[d][r[d]];
      }
    }
    std::vector<std::vector<std::int32_t>> newPos(n, std::vector<std::int32_t>(s));
    std::vector<std::int32_t> order(s), scratch(s);
    std::vector<std::int32_t> count(65536 + 1);
    for (int d = 0; d < n; ++d) {
      for (std::int32_t e = 0; e < s; ++e)
        order[pos[d][e]] = e;  // the current order of d, kept for equal tuples
      // Least significant key first: d's own, then d+N-1 down to d+1.
      for (int i = 0; i < n; ++i) {
        const auto& kk = key[(d + n - i) % n];
        for (int half = 0; half < 2; ++half) {
          const int shift = half * 16;
          auto digit = [&](std::int32_t e) {
            return ((static_cast<std::uint32_t>(kk[e]) ^ 0x80000000u) >> shift) & 0xFFFFu;
          };
          std::fill(count.begin(), count.end(), 0);
          for (std::int32_t j = 0; j < s; ++j)
            ++count[digit(order[j]) + 1];
          if (s == 0 || count[digit(order[0]) + 1] == s) continue;
          for (int b = 0; b < 65536; ++b)
            count[b + 1] += count[b];
          for (std::int32_t j = 0; j < s; ++j)
            scratch[count[digit(order[j])]++] = order[j];
          order.swap(scratch);
        }
      }
      for (std::int32_t j = 0; j < s; ++j)
        newPos[d][order[j]] = j;
    }
    // Everything is allocated: from here on nothing throws. Keys and links
    // go straight to their new positions; records move once, along the
    // cycles of the permutation of dimension 0 (entry e is at position e).
    for (std::int32_t e = 0; e < s; ++e)
      for (int d = 0; d < n; ++d) {
        const std::int32_t p = newPos[d][e];
        keys[d][p] = key[d][e];
        links[d][p] = newPos[(d + 1) % n][e];
      }
    auto& done = scratch;
    std::fill(done.begin(), done.end(), 0);
    for (std::int32_t start = 0; start < s; ++start) {
      if (done[start] || newPos[0][start] == start) continue;
      T carried = std::move(entries[start]);
      std::int32_t from = start;
      while (!done[from]) {
        done[from] = 1;
        const std::int32_t to = newPos[0][from];
        std::swap(carried, entries[to]);
        from = to;
      }
    }
    sorted = true;
    return true;
  } catch (const std::bad_alloc&) {
    sorted = false;
    return false;
  }
}

// A walk along one dimension with the other keys fixed:
//   for (it = ...; it.IsValid(); it.Next()) use it.Current();
template <class T> class CdnMultiDimArrayIterator {
public:
  CdnMultiDimArrayIterator() = default;
  CdnMultiDimArrayIterator(CdnMultiDimArray<T>* array, int freeDimension, std::int32_t start, const std::int32_t* k)
      : array(array), fixed(k, k + array->n), positions(array->n), dimension(freeDimension) {
    if (start < 0 || start >= array->size) return;
    positions[dimension] = start;
    SyncIndices();
    valid = true;
  }
  virtual ~CdnMultiDimArrayIterator() = default;

  bool IsValid() const {
    if (!valid) return false;
    for (int e = 0; e < array->n; ++e)
      if (e != dimension && array->keys[e][positions[e]] != fixed[e]) return false;
    return true;
  }
  void Next() {
    if (!valid) return;
    if (++positions[dimension] >= array->size) {
      valid = false;
      return;
    }
    SyncIndices();
  }
  const T& Current() const { return *current; }
  T& Current() { return *current; }
  // The key of the current entry in a dimension.
  std::int32_t Key(int d) const { return array->keys[d][positions[d]]; }

private:
  void SyncIndices() {
    array->Follow(dimension, positions.data());
    current = &array->entries[positions[0]];
  }

  CdnMultiDimArray<T>* array = nullptr;
  T* current = nullptr;
  std::vector<std::int32_t> fixed;
  std::vector<std::int32_t> positions;
  int dimension = 0;
  bool valid = false;
};

}  // namespace database
}  // namespace zp
