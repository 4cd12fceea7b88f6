#pragma once
// Counting allocation hooks for the kit's tests: installed for the life of one
// object, they count the blocks alive so that a test can show its kit memory
// balances to zero.

#include "interchange/base/memory/KFbxMemory.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>

class KitCountingHooks {
public:
  KitCountingHooks() {
    Live() = 0;
    Total() = 0;
    FailAfter() = -1;
    KFbxMemoryHooks hooks{&Allocate, &AllocateZeroed, &Reallocate, &Free, &BlockSize};
    KFbxSetMemoryHooks(&hooks, nullptr);
  }
  ~KitCountingHooks() { KFbxResetMemoryHooks(); }
  KitCountingHooks(const KitCountingHooks&) = delete;
  KitCountingHooks& operator=(const KitCountingHooks&) = delete;

  // Blocks allocated and not yet freed.
  static long LiveBlocks() { return Live().load(); }
  static long TotalAllocations() { return Total().load(); }
  // After n more successful allocations, every allocation fails (-1: never).
  static void FailAfter(long n) { FailAfter() = n; }

private:
  static std::atomic<long>& Live() {
    static std::atomic<long> live{0};
    return live;
  }
  static std::atomic<long>& Total() {
    static std::atomic<long> total{0};
    return total;
  }
  static std::atomic<long>& FailAfter() {
    static std::atomic<long> failAfter{-1};
    return failAfter;
  }
  static bool Refuse() {
    long left = FailAfter().load();
    if (left < 0) return false;
    if (left == 0) return true;
    FailAfter() = left - 1;
    return false;
  }
  static void* Allocate(size_t size) {
    if (Refuse()) return nullptr;
    void* block = std::malloc(size ? size : 1);
    if (block) {
      ++Live();
      ++Total();
    }
    return block;
  }
  static void* AllocateZeroed(size_t count, size_t size) {
    if (Refuse()) return nullptr;
    void* block = std::calloc(count ? count : 1, size ? size : 1);
    if (block) {
      ++Live();
      ++Total();
    }
    return block;
  }
  static void* Reallocate(void* block, size_t size) {
    if (!block) return Allocate(size);
    if (size == 0) {
      Free(block);
      return nullptr;
    }
    if (Refuse()) return nullptr;
    return std::realloc(block, size);
  }
  static void Free(void* block) {
    if (block) {
      --Live();
      std::free(block);
    }
  }
  static size_t BlockSize(void* block) { return block ? malloc_usable_size(block) : 0; }
};
