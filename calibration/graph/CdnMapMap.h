// A value under two integer keys, walkable in both directions: all second
// keys of a first key (forward) and all first keys of a second key
// (backward). In the engine's observation stores the keys are (shot id,
// point id). Pointed-to values are not owned.
#pragma once

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

namespace zp {
inline namespace calibration {

// Finds `key` in `map` for callers that mostly ask for keys in ascending
// order: the entry at `cursor` (the one found last; map.end() at first) and
// the one after it are tried before a search. Answers map.end() when absent.
template <typename Map> typename Map::const_iterator CdnFindAscending(const Map& map, const typename Map::key_type& key,
                                                                      typename Map::const_iterator& cursor) {
  if (cursor != map.end()) {
    if (cursor->first == key) return cursor;
    if (auto next = std::next(cursor); next != map.end() && next->first == key) return cursor = next;
  }
  return cursor = map.find(key);
}

template <typename V, typename K = int> class CdnMapMap {
public:
  using Inner = std::map<K, V>;
  using Outer = std::map<K, Inner>;

  void Insert(K key1, K key2, const V& value) {
    m_forward[key1][key2] = value;
    m_backward[key2][key1] = value;
  }
  // Copies the value under (key1, key2) to out; false (nothing created)
  // when the pair is absent.
  bool Get(K key1, K key2, V& out) const {
    auto outer = m_forward.find(key1);
    if (outer == m_forward.end()) return false;
    auto inner = outer->second.find(key2);
    if (inner == outer->second.end()) return false;
    out = inner->second;
    return true;
  }
  // Removes every pair with this second key; emptied inner maps of the
  // forward direction stay.
  bool RemoveSecondKey(K key2) {
    auto found = m_backward.find(key2);
    if (found == m_backward.end()) return true;
    for (const auto& entry : found->second) {
      auto outer = m_forward.find(entry.first);
      if (outer != m_forward.end()) outer->second.erase(key2);
    }
    m_backward.erase(found);
    return true;
  }
  void Clear() {
    m_forward.clear();
    m_backward.clear();
  }
  // Clear, then Insert of every pair of `forward` (first key, second key,
  // value), built in key order: each direction's maps are filled from
  // their ends, and each inner map of the backward direction in one go
  // instead of a node at a time among all the others (its nodes then lie
  // side by side, quicker to walk).
  void Assign(const Outer& forward) {
    Clear();
    std::vector<std::pair<K, std::pair<K, const V*>>> pairs;  // (key2, (key1, value))
    for (const auto& [key1, inner] : forward) {
      if (inner.empty()) continue;
      m_forward.emplace_hint(m_forward.end(), key1, inner);
      for (const auto& [key2, value] : inner)
        pairs.push_back({key2, {key1, &value}});
    }
    // Ascending second keys; for each, its first keys stay ascending.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t at = 0; at < pairs.size();) {
      Inner& inner = m_backward.emplace_hint(m_backward.end(), pairs[at].first, Inner())->second;
      const K key2 = pairs[at].first;
      for (; at < pairs.size() && !(key2 < pairs[at].first); ++at)
        inner.emplace_hint(inner.end(), pairs[at].second.first, *pairs[at].second.second);
    }
  }
  const Outer& Forward() const { return m_forward; }
  const Outer& Backward() const { return m_backward; }

private:
  Outer m_forward;
  Outer m_backward;
};

}  // namespace calibration
}  // namespace zp
