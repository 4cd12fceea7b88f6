/*
 * Keeps owned objects under a byte budget by deleting the least recently added or re-added
 * unlocked ones. Two maps link ids and objects, m_recency holds the eviction order and
 * m_lockCounts the protected ids; all change under one mutex. That mutex is recursive because
 * public methods call each other while holding it. Adding an object or setting the percentage ends
 * in Evict, which skips locked ids.
 */
#include "framework/CdnCacheManager.h"

#include "framework/CdnSystemInfo.h"

#include <algorithm>
#include <limits>

namespace {
constexpr std::uint64_t kMemoryCap = 2147483648ull;  // 2 GiB
}

std::uint32_t CdnCacheManager::ComputeBudget(std::int32_t percentage, std::uint64_t physicalBytes) {
  // The percentage is taken as unsigned, like the stored budget; the product
  // is clamped to the budget's 32-bit range instead of wrapping.
  const double pct = static_cast<double>(static_cast<std::uint32_t>(percentage));
  const double total = static_cast<double>(std::min(physicalBytes, kMemoryCap));
  // 40 percent of an 8 GiB machine is 40 percent of the 2 GiB cap: 858993459 bytes after
  // truncation.
  const double budget = pct / 100.0 * total;
  // Converting a double beyond the integer's range is undefined in C++, so this test must precede
  // the cast. 200 percent of the full cap already reaches it.
  if (budget >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(budget);
}

CdnCacheManager::CdnCacheManager(std::int32_t percentage) { SetMemoryPercentage(percentage); }

CdnCacheManager::~CdnCacheManager() {
  std::lock_guard guard(m_mutex);
  // Locks are ignored here: every object is deleted, so none may be in use any more.
  for (auto& [id, object] : m_objectsById)
    delete object;
  m_objectsById.clear();
  m_idsByObject.clear();
  m_lockCounts.clear();
  m_recency.clear();
}

int CdnCacheManager::Add(CdnCachedObject* object) {
  if (!object) return -1;
  std::lock_guard guard(m_mutex);
  if (auto it = m_idsByObject.find(object); it != m_idsByObject.end()) {
    const int id = it->second;
    // Re-adding only renews the place in the eviction order; size and budget are not looked at
    // again.
    m_recency.remove(id);
    m_recency.push_back(id);
    return id;
  }
  const int id = m_nextId++;
  const double size = object->GetSize();
  m_countedSize += size;
  m_objectsById[id] = object;
  m_idsByObject[object] = id;
  m_recency.push_back(id);
  // The lock is held throughout, so no other thread can evict the new object
  // between its arrival and its protection.
  LockId(id);
  // An object larger than the whole budget drives out every other unlocked one and stays, though a
  // later Evict may take it.
  Evict();
  UnlockId(id);
  m_largestSize = std::max(m_largestSize, size);
  return id;
}

// The caller holds the mutex, has checked that the id is unlocked and takes it out of m_recency
// itself. The size must be read before the delete.
void CdnCacheManager::EraseUnlocked(int id, CdnCachedObject* object) {
  m_countedSize -= object->GetSize();
  m_objectsById.erase(id);
  m_idsByObject.erase(object);
  delete object;
}

bool CdnCacheManager::Remove(int id) {
  std::lock_guard guard(m_mutex);
  auto it = m_objectsById.find(id);
  if (it == m_objectsById.end()) return false;
  if (IsLockedNoGuard(id)) return true;
  m_recency.remove(id);
  EraseUnlocked(id, it->second);
  return true;
}

bool CdnCacheManager::Lock(const CdnCachedObject* object) {
  if (!object) return false;
  std::lock_guard guard(m_mutex);
  auto it = m_idsByObject.find(object);
  return it != m_idsByObject.end() && LockId(it->second);
}

bool CdnCacheManager::Unlock(const CdnCachedObject* object) {
  if (!object) return false;
  std::lock_guard guard(m_mutex);
  auto it = m_idsByObject.find(object);
  return it != m_idsByObject.end() && UnlockId(it->second);
}

// Locking does not renew the place in m_recency; only Add does.
bool CdnCacheManager::LockId(int id) {
  std::lock_guard guard(m_mutex);
  if (!m_objectsById.count(id)) return false;
  ++m_lockCounts[id];
  return true;
}

bool CdnCacheManager::UnlockId(int id) {
  std::lock_guard guard(m_mutex);
  if (!m_objectsById.count(id)) return false;
  auto it = m_lockCounts.find(id);
  // The entry must vanish at zero, because IsLockedNoGuard tests only whether one exists.
  if (it != m_lockCounts.end() && --it->second <= 0) m_lockCounts.erase(it);
  return true;
}

bool CdnCacheManager::SetMemoryPercentage(std::int32_t percentage) {
  return SetMemoryPercentage(percentage, CdnPhysicalMemoryBytes());
}

bool CdnCacheManager::SetMemoryPercentage(std::int32_t percentage, std::uint64_t physicalBytes) {
  std::lock_guard guard(m_mutex);
  m_percentage = percentage;
  m_budget = ComputeBudget(percentage, physicalBytes);
  Evict();
  return true;
}

void CdnCacheManager::Evict() {
  std::lock_guard guard(m_mutex);
  // Eviction starts above the budget but stops only strictly below it. With budget 100 and sizes
  // 10, 40, 60 the count of 110 falls to 100, which is not enough, so the 40 goes too.
  if (m_countedSize <= m_budget) return;
  for (auto it = m_recency.begin(); it != m_recency.end();) {
    const int id = *it;
    if (IsLockedNoGuard(id)) {
      ++it;
      continue;
    }
    EraseUnlocked(id, m_objectsById.at(id));
    it = m_recency.erase(it);
    if (m_budget > m_countedSize) break;
  }
}

void CdnCacheManager::MakeRoom(double bytes) {
  std::lock_guard guard(m_mutex);
  if (bytes == -1) bytes = m_largestSize;
  // Inflates the count so that Evict clears the space, then takes the amount off again; the held
  // lock hides this from other threads. With budget 100, count 90 and 30 wanted, eviction works
  // from 120.
  m_countedSize += bytes;
  Evict();
  m_countedSize = std::max(0.0, m_countedSize - bytes);
}

bool CdnCacheManager::Flush() {
  std::lock_guard guard(m_mutex);
  for (auto it = m_recency.begin(); it != m_recency.end();) {
    if (IsLockedNoGuard(*it)) {
      ++it;
      continue;
    }
    EraseUnlocked(*it, m_objectsById.at(*it));
    // erase returns the next position, which keeps the walk valid; removing by value would
    // invalidate the iterator.
    it = m_recency.erase(it);
  }
  return true;
}

std::uint32_t CdnCacheManager::GetBudget() const {
  std::lock_guard guard(m_mutex);
  return m_budget;
}

double CdnCacheManager::GetCountedSize() const {
  std::lock_guard guard(m_mutex);
  return m_countedSize;
}

int CdnCacheManager::GetObjectCount() const {
  std::lock_guard guard(m_mutex);
  return static_cast<int>(m_objectsById.size());
}

CdnCacheManager& GetCacheManager() {
  // Built on first use rather than before main, so that it exists whatever
  // the order of static initialisation; it lives until exit.
  static CdnCacheManager cache(40);
  return cache;
}
