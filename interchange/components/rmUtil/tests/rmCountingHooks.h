#pragma once
// Allocation hooks over the C library that count what passes through them,
// installed for the life of the object (the previous hooks come back after).

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "interchange/components/rmUtil/rmMemory.h"

struct rmCountingHooks {
  static inline std::atomic<int64_t> taken{0};     // blocks handed out
  static inline std::atomic<int64_t> returned{0};  // blocks given back
  static inline std::atomic<int64_t> largest{0};   // largest size asked for
  static inline std::atomic<bool> refuse{false};   // answer null to every request

  rmCountingHooks() {
    taken = returned = largest = 0;
    refuse = false;
    const rmAllocationHooks counting{&allocate, &allocateZeroed, &reallocate, &release};
    rmSetAllocationHooks(&counting);
  }
  ~rmCountingHooks() { rmSetAllocationHooks(&mPrevious); }
  rmCountingHooks(const rmCountingHooks&) = delete;
  rmCountingHooks& operator=(const rmCountingHooks&) = delete;

  static int64_t outstanding() { return taken - returned; }

private:
  static void note(size_t size) {
    int64_t seen = largest;
    while (int64_t(size) > seen && !largest.compare_exchange_weak(seen, int64_t(size))) {}
  }
  static void* allocate(size_t size) {
    if (refuse) return nullptr;
    note(size);
    ++taken;
    return std::malloc(size);
  }
  static void* allocateZeroed(size_t count, size_t size) {
    if (refuse) return nullptr;
    note(count * size);
    ++taken;
    return std::calloc(count, size);
  }
  static void* reallocate(void* block, size_t size) {
    if (refuse) return nullptr;
    note(size);
    if (!block) ++taken;
    return std::realloc(block, size);
  }
  static void release(void* block) {
    ++returned;
    std::free(block);
  }

  rmAllocationHooks mPrevious = rmGetAllocationHooks();
};
