// The object cache and the task manager under load: eight worker tasks and
// the calling thread add, lock, read, unlock, remove and flush objects of a
// cache whose budget holds only a few of them. Shared by the plain test run
// and the ThreadSanitizer build.
#pragma once

#include "framework/CdnCacheManager.h"
#include "framework/CdnTaskManager.h"
#include "framework/CdnThreadCreator.h"

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <vector>

namespace runtime_load {

// Tallies shared by the workers, the calling thread and the cached objects, hence atomic. Objects
// keep a reference, so in Run this is declared before the cache and outlives what the cache still
// holds when it is destroyed.
struct Counters {
  std::atomic<int> deletedWhileHeld{0};
  std::atomic<int> corruptReads{0};
  std::atomic<int> live{0};
  std::atomic<int> locks{0};
};

// A cached object that detects its own misuse: the destructor notices a holder that is still
// counted, and Check notices a payload that no longer matches the seed.
class LoadObject : public CdnCachedObject {
public:
  // The size reported to the cache, not the real one, so that a budget of 3000 bytes is used up by
  // three objects.
  static constexpr std::int32_t kSize = 1000;
  LoadObject(Counters& counters, int seed) : m_counters(counters) {
    m_payload.fill(seed);
    m_seed = seed;
    ++m_counters.live;
  }
  ~LoadObject() override {
    if (holders.load() != 0) ++m_counters.deletedWhileHeld;
    --m_counters.live;
  }
  std::int32_t GetSize() const override { return kSize; }
  // Only called while the caller holds a cache lock on the object.
  void Check() const {
    // Counts mismatching elements, not calls: one overwritten object can add up to 16.
    for (int v : m_payload)
      if (v != m_seed) ++m_counters.corruptReads;
  }
  // Raised after a successful LockId and lowered before UnlockId, so a nonzero value in the
  // destructor means the object went while locked.
  std::atomic<int> holders{0};

private:
  Counters& m_counters;
  std::array<int, 16> m_payload{};
  int m_seed = 0;
};

// Ids published for other threads to lock; the pointer is valid only while
// the id is locked in the cache.
class SharedIds {
public:
  void Publish(int id, LoadObject* object) {
    std::lock_guard guard(m_mutex);
    m_objects[id] = object;
  }
  // Entries are not erased when the cache drops an object, so the pointer handed out may be stale;
  // it is not dereferenced here. On an empty map id and object stay as they were, and the early
  // return also keeps size() - 1 from wrapping.
  bool Pick(std::mt19937& rng, int& id, LoadObject*& object) {
    std::lock_guard guard(m_mutex);
    if (m_objects.empty()) return false;
    auto it = m_objects.begin();
    std::advance(it, std::uniform_int_distribution<std::size_t>(0, m_objects.size() - 1)(rng));
    id = it->first;
    object = it->second;
    return true;
  }

private:
  std::mutex m_mutex;
  std::map<int, LoadObject*> m_objects;
};

// One round of cache use from any thread.
inline void UseCache(CdnCacheManager& cache, SharedIds& shared, Counters& counters, std::mt19937& rng, int seed) {
  auto* object = new LoadObject(counters, seed);
  const int id = cache.Add(object);
  // Another thread may evict the new object between Add and this lock, so object is touched only
  // if the lock succeeds.
  if (cache.LockId(id)) {
    ++object->holders;
    ++counters.locks;
    shared.Publish(id, object);
    object->Check();
    // Must come before UnlockId: once unlocked, the object may be deleted by another thread.
    --object->holders;
    cache.UnlockId(id);
  }
  int otherId = -1;
  LoadObject* other = nullptr;
  // The lock decides whether the picked pointer may be used; if it fails, other is left alone.
  if (shared.Pick(rng, otherId, other) && cache.LockId(otherId)) {
    ++other->holders;
    ++counters.locks;
    other->Check();
    cache.MakeRoom(-1);  // eviction while this thread holds an object
    other->Check();
    --other->holders;
    cache.UnlockId(otherId);
  }
  // Out of ten equally likely draws, one removes, one flushes and eight do nothing. Other threads
  // may hold locks meanwhile, which is what deletedWhileHeld watches. otherId is still -1 if Pick
  // found nothing.
  switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
    case 0: cache.Remove(otherId); break;
    case 1: cache.Flush(); break;
    default: break;
  }
}

class CacheTask : public IdnTaskIdentifier {
public:
  CacheTask(CdnCacheManager& cache, SharedIds& shared, Counters& counters, int index, int rounds)
      : m_cache(cache), m_shared(shared), m_counters(counters), m_index(index), m_rounds(rounds) {}
  bool Execute() override {
    std::mt19937 rng(static_cast<unsigned>(m_index));
    for (int i = 0; i < m_rounds; ++i)
      UseCache(m_cache, m_shared, m_counters, rng, m_index * 100000 + i);
    return true;
  }
  void OnFinished(int code) override { finishedWith.store(code); }
  std::atomic<int> finishedWith{0};

private:
  CdnCacheManager& m_cache;
  SharedIds& m_shared;
  Counters& m_counters;
  int m_index;
  int m_rounds;
};

class CountingCompletion : public IdnTaskCompletion {
public:
  explicit CountingCompletion(std::atomic<int>& calls) : m_calls(calls) {}
  void OnTasksDone() override { ++m_calls; }

private:
  // Refers to a counter in Run, so the total can be read without touching this object again.
  std::atomic<int>& m_calls;
};

struct Result {
  int started = 0;
  int finishedTasks = 0;
  int tasksReportingSuccess = 0;
  int completionCalls = 0;
  int deletedWhileHeld = 0;
  int corruptReads = 0;
  int locks = 0;
  int liveAfterFlush = 0;
  int cachedAfterFlush = 0;
  double countedAfterFlush = 0;
  int liveAfterDestroy = 0;
  bool doneAfterWait = false;
};

inline Result Run(int workers, int rounds) {
  Result result;
  Counters counters;
  std::atomic<int> completionCalls{0};
  {
    CdnCacheManager cache(0);
    // 1 % of 300000 bytes: room for three objects.
    cache.SetMemoryPercentage(1, 300000);
    SharedIds shared;
    CdnThreadCreator service;
    std::vector<std::unique_ptr<CacheTask>> tasks;
    {
      // The inner scope destroys the manager before the tasks, to which it was given raw pointers.
      CdnTaskManager manager(&service);
      for (int i = 0; i < workers; ++i) {
        tasks.push_back(std::make_unique<CacheTask>(cache, shared, counters, i + 1, rounds));
        manager.AddTask(tasks.back().get());
      }
      result.started = manager.Start(new CountingCompletion(completionCalls), workers, true);
      std::mt19937 rng(0);
      for (int i = 0; i < rounds; ++i)
        UseCache(cache, shared, counters, rng, i);
      manager.WaitUntilDone();
      result.doneAfterWait = manager.IsDone();
      result.finishedTasks = static_cast<int>(manager.GetFinishedTasks().size());
    }
    for (auto& task : tasks)
      if (task->finishedWith.load() == 2) ++result.tasksReportingSuccess;
    // Workers are done and hold no locks now, so whatever stays alive or counted after this flush
    // is a leak or an accounting error.
    cache.Flush();
    result.liveAfterFlush = counters.live.load();
    result.cachedAfterFlush = cache.GetObjectCount();
    result.countedAfterFlush = cache.GetCountedSize();
  }
  result.completionCalls = completionCalls.load();
  result.deletedWhileHeld = counters.deletedWhileHeld.load();
  result.corruptReads = counters.corruptReads.load();
  result.locks = counters.locks.load();
  // Read after the scope has destroyed the cache, unlike liveAfterFlush, which is taken while it
  // still exists.
  result.liveAfterDestroy = counters.live.load();
  return result;
}

}  // namespace runtime_load

// Expectations shared by both builds.
#define EXPECT_RUNTIME_LOAD_CLEAN(r, workers)        \
  do {                                               \
    EXPECT_EQ((r).started, (workers));               \
    EXPECT_TRUE((r).doneAfterWait);                  \
    EXPECT_EQ((r).finishedTasks, (workers));         \
    EXPECT_EQ((r).tasksReportingSuccess, (workers)); \
    EXPECT_EQ((r).completionCalls, 1);               \
    EXPECT_EQ((r).deletedWhileHeld, 0);              \
    EXPECT_EQ((r).corruptReads, 0);                  \
    EXPECT_GT((r).locks, 0);                         \
    EXPECT_EQ((r).liveAfterFlush, 0);                \
    EXPECT_EQ((r).cachedAfterFlush, 0);              \
    EXPECT_EQ((r).countedAfterFlush, 0.0);           \
    EXPECT_EQ((r).liveAfterDestroy, 0);              \
  } while (0)
