#pragma once
// rmMemory: the allocation hooks of the system layer. The file library and
// the chunk engine take their handle records, names, buffers, level records
// and lists through these entries, so that a program embedding the kit
// routes them to the kit's own allocation hooks (the kit installs its
// entries at start-up) or to any heap of its own. Without an installation
// the C library's malloc family serves.
//
// Contract: a block goes back through the hooks that gave it, so hooks are
// installed before the first block is taken and not changed while blocks
// are alive. Installation takes no lock.

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

struct rmAllocationHooks {
  void* (*allocate)(size_t size) = nullptr;
  void* (*allocateZeroed)(size_t count, size_t size) = nullptr;
  void* (*reallocate)(void* block, size_t size) = nullptr;
  void (*release)(void* block) = nullptr;
};

// Installs the four hooks when all are given; null (or an incomplete set)
// restores the C library's. Answers whether the given set was installed.
bool rmSetAllocationHooks(const rmAllocationHooks* hooks);
rmAllocationHooks rmGetAllocationHooks();

// Null when memory is exhausted (count x size that overflows included).
void* rmAllocate(size_t size);
void* rmAllocateZeroed(size_t count, size_t size);
void* rmReallocate(void* block, size_t size);
// A null block is ignored.
void rmFree(void* block);
// A copy of the text (null for null or when memory is exhausted).
char* rmDuplicateString(const char* text);

// Standard containers on the hooks; exhaustion throws std::bad_alloc as the
// containers require.
template <typename T> struct rmHookAllocator {
  using value_type = T;
  rmHookAllocator() noexcept = default;
  template <typename U> rmHookAllocator(const rmHookAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void* block = rmAllocate(n == 0 ? 1 : n * sizeof(T));
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, size_t) noexcept { rmFree(block); }
  template <typename U> bool operator==(const rmHookAllocator<U>&) const noexcept { return true; }
};

using rmHookBytes = std::vector<uint8_t, rmHookAllocator<uint8_t>>;
using rmHookString = std::basic_string<char, std::char_traits<char>, rmHookAllocator<char>>;

// Records created with new and released with delete through the hooks.
struct rmHookAllocated {
  static void* operator new(size_t size) {
    void* block = rmAllocate(size);
    if (!block) throw std::bad_alloc();
    return block;
  }
  static void operator delete(void* block) noexcept { rmFree(block); }
};
