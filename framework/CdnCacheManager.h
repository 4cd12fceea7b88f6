// The process-wide object cache: objects that may be thrown away and rebuilt
// later (decoded images above all) are handed to it; it counts their sizes
// against a budget taken from the machine's physical memory and deletes the
// least recently used unlocked objects when the count goes over it.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <mutex>

// Everything the cache holds. The cache owns a cached object and deletes it
// through this interface.
class CdnCachedObject {
public:
  virtual ~CdnCachedObject() = default;
  // Size in bytes. Must not change while the object is cached: the cache asks
  // again when it subtracts the object.
  virtual std::int32_t GetSize() const = 0;
};

// Thread-safe: every operation takes one re-entrant lock.
//
// Safe use from several threads: keep the id that Add returns and lock by id
// (LockId): ids are never reused, so a successful LockId proves the object is
// still alive, and it stays alive until the matching UnlockId. A pointer may
// be deleted by another thread's eviction as soon as it is unlocked.
class CdnCacheManager {
public:
  // Budget in bytes for a percentage of a machine with the given physical
  // memory; memory above 2 GiB counts as 2 GiB.
  static std::uint32_t ComputeBudget(std::int32_t percentage, std::uint64_t physicalBytes);

  explicit CdnCacheManager(std::int32_t percentage = 40);
  virtual ~CdnCacheManager();
  CdnCacheManager(const CdnCacheManager&) = delete;
  CdnCacheManager& operator=(const CdnCacheManager&) = delete;

  // Takes ownership and returns the object's id; -1 for null. An object
  // already cached keeps its id, is counted once and becomes most recent.
  // The new object is never evicted by its own arrival.
  int Add(CdnCachedObject* object);
  // Deletes an unlocked object; a locked one stays (true). False for an
  // unknown id.
  bool Remove(int id);
  // Lock counts nest; a locked object is never evicted, removed or flushed.
  bool Lock(const CdnCachedObject* object);
  bool Unlock(const CdnCachedObject* object);
  bool LockId(int id);
  bool UnlockId(int id);
  // Sets the budget from the system's physical memory, then evicts.
  bool SetMemoryPercentage(std::int32_t percentage);
  // As SetMemoryPercentage, with a given physical memory size.
  bool SetMemoryPercentage(std::int32_t percentage, std::uint64_t physicalBytes);
  // Evicts least recently used unlocked objects until under budget.
  void Evict();
  // Evicts as if bytes more were counted (-1: the largest size seen so far).
  void MakeRoom(double bytes);
  // Deletes every unlocked object.
  bool Flush();

  std::uint32_t GetBudget() const;
  double GetCountedSize() const;
  int GetObjectCount() const;

private:
  void EraseUnlocked(int id, CdnCachedObject* object);
  bool IsLockedNoGuard(int id) const { return m_lockCounts.count(id) != 0; }

  std::int32_t m_percentage = 0;
  std::uint32_t m_budget = 0;
  double m_countedSize = 0.0;
  int m_nextId = 0;
  std::list<int> m_recency;  // least recently used at the front
  std::map<int, int> m_lockCounts;
  std::map<int, CdnCachedObject*> m_objectsById;
  std::map<const CdnCachedObject*, int> m_idsByObject;
  mutable std::recursive_mutex m_mutex;
  double m_largestSize = 0.0;
};

// The one cache of the process (40 % of physical memory at start-up).
CdnCacheManager& GetCacheManager();
