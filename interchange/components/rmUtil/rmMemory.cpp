/*
 * Passes allocations and releases on to one shared set of four hooks, the C library's until
 * rmSetAllocationHooks replaces the set as a whole.
 */
#include "interchange/components/rmUtil/rmMemory.h"

#include <cstdlib>
#include <cstring>

namespace {

void rmMemoryCFree(void* block) { std::free(block); }

// Constant-initialised, so that it serves before any start-up code runs.
rmAllocationHooks gRmHooks{&std::malloc, &std::calloc, &std::realloc, &rmMemoryCFree};

}  // namespace

bool rmSetAllocationHooks(const rmAllocationHooks* hooks) {
  // One missing hook refuses the whole set, since a block from one heap must not reach another's
  // release.
  const bool complete = hooks && hooks->allocate && hooks->allocateZeroed && hooks->reallocate && hooks->release;
  gRmHooks = complete ? *hooks : rmAllocationHooks{&std::malloc, &std::calloc, &std::realloc, &rmMemoryCFree};
  return complete;
}

rmAllocationHooks rmGetAllocationHooks() { return gRmHooks; }

void* rmAllocate(size_t size) { return gRmHooks.allocate(size); }

void* rmAllocateZeroed(size_t count, size_t size) {
  // Tested by division because count * size itself could wrap; size 0 is excepted since it cannot
  // divide.
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  return gRmHooks.allocateZeroed(count, size);
}

void* rmReallocate(void* block, size_t size) { return gRmHooks.reallocate(block, size); }

void rmFree(void* block) {
  if (block) gRmHooks.release(block);
}

char* rmDuplicateString(const char* text) {
  if (!text) return nullptr;
  const size_t length = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(rmAllocate(length));
  if (copy) std::memcpy(copy, text, length);
  return copy;
}
