#include "interchange/base/memory/KFbxMemory.h"

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

size_t RuntimeBlockSize(void* block) { return block ? malloc_usable_size(block) : 0; }

KFbxAllocateHook gAllocate = &std::malloc;
KFbxAllocateZeroedHook gAllocateZeroed = &std::calloc;
KFbxReallocateHook gReallocate = &std::realloc;
KFbxFreeHook gFree = &std::free;
KFbxBlockSizeHook gBlockSize = &RuntimeBlockSize;

KFbxAllocateDebugHook gAllocateDebug = nullptr;
KFbxAllocateZeroedDebugHook gAllocateZeroedDebug = nullptr;
KFbxReallocateDebugHook gReallocateDebug = nullptr;
KFbxFreeDebugHook gFreeDebug = nullptr;
KFbxBlockSizeDebugHook gBlockSizeDebug = nullptr;

bool IsPowerOfTwo(size_t value) { return value != 0 && (value & (value - 1)) == 0; }

constexpr size_t kRawWord = sizeof(void*);

// Room for the raw block: size + alignment + one word, or 0 when that overflows.
size_t AlignedRawSize(size_t size, size_t alignment) {
  if (size > SIZE_MAX - alignment - kRawWord) return 0;
  return size + alignment + kRawWord;
}

void* AlignedAddress(void* raw, size_t alignment) {
  uintptr_t base = reinterpret_cast<uintptr_t>(raw) + kRawWord;
  uintptr_t aligned = (base + alignment - 1) & ~(uintptr_t(alignment) - 1);
  return reinterpret_cast<void*>(aligned);
}

void* PlaceAligned(void* raw, size_t alignment) {
  void* address = AlignedAddress(raw, alignment);
  std::memcpy(static_cast<char*>(address) - kRawWord, &raw, kRawWord);
  return address;
}

void* RawOf(void* block) {
  void* raw = nullptr;
  std::memcpy(&raw, static_cast<char*>(block) - kRawWord, kRawWord);
  return raw;
}

template <typename Alloc> void* AllocateAlignedWith(size_t size, size_t alignment, Alloc alloc) {
  if (!IsPowerOfTwo(alignment)) return nullptr;
  size_t rawSize = AlignedRawSize(size, alignment);
  if (rawSize == 0) return nullptr;
  void* raw = alloc(rawSize);
  return raw ? PlaceAligned(raw, alignment) : nullptr;
}

template <typename Alloc, typename Realloc, typename Free>
void* ReallocateAlignedWith(void* block, size_t size, size_t alignment, Alloc alloc, Realloc realloc, Free free) {
  if (size == 0) {
    if (block) free(RawOf(block));
    return nullptr;
  }
  if (!block) return AllocateAlignedWith(size, alignment, alloc);
  if (!IsPowerOfTwo(alignment)) return nullptr;
  size_t rawSize = AlignedRawSize(size, alignment);
  if (rawSize == 0) return nullptr;
  void* oldRaw = RawOf(block);
  size_t oldOffset = static_cast<char*>(block) - static_cast<char*>(oldRaw);
  void* raw = realloc(oldRaw, rawSize);
  if (!raw) return nullptr;
  // The data is moved before the raw address is stored: the word before the new
  // address may lie inside the old data.
  void* address = AlignedAddress(raw, alignment);
  size_t newOffset = static_cast<char*>(address) - static_cast<char*>(raw);
  if (newOffset != oldOffset) std::memmove(address, static_cast<char*>(raw) + oldOffset, size);
  std::memcpy(static_cast<char*>(address) - kRawWord, &raw, kRawWord);
  return address;
}

}  // namespace

void* KFbxAllocate(size_t size) { return gAllocate(size); }

void* KFbxAllocateZeroed(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  return gAllocateZeroed(count, size);
}

void* KFbxReallocate(void* block, size_t size) { return gReallocate(block, size); }

void KFbxFree(void* block) {
  if (block) gFree(block);
}

size_t KFbxGetBlockSize(void* block) { return gBlockSize(block); }

void* KFbxAllocateDebug(size_t size, int blockType, const char* file, int line) {
  return gAllocateDebug ? gAllocateDebug(size, blockType, file, line) : gAllocate(size);
}

void* KFbxAllocateZeroedDebug(size_t count, size_t size, int blockType, const char* file, int line) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  return gAllocateZeroedDebug ? gAllocateZeroedDebug(count, size, blockType, file, line) : gAllocateZeroed(count, size);
}

void* KFbxReallocateDebug(void* block, size_t size, int blockType, const char* file, int line) {
  return gReallocateDebug ? gReallocateDebug(block, size, blockType, file, line) : gReallocate(block, size);
}

void KFbxFreeDebug(void* block, int blockType) {
  if (!block) return;
  if (gFreeDebug)
    gFreeDebug(block, blockType);
  else
    gFree(block);
}

size_t KFbxGetBlockSizeDebug(void* block, int blockType) {
  return gBlockSizeDebug ? gBlockSizeDebug(block, blockType) : gBlockSize(block);
}

void KFbxSetAllocateHook(KFbxAllocateHook hook) { gAllocate = hook; }
void KFbxSetAllocateZeroedHook(KFbxAllocateZeroedHook hook) { gAllocateZeroed = hook; }
void KFbxSetReallocateHook(KFbxReallocateHook hook) { gReallocate = hook; }
void KFbxSetFreeHook(KFbxFreeHook hook) { gFree = hook; }
void KFbxSetBlockSizeHook(KFbxBlockSizeHook hook) { gBlockSize = hook; }
void KFbxSetAllocateDebugHook(KFbxAllocateDebugHook hook) { gAllocateDebug = hook; }
void KFbxSetAllocateZeroedDebugHook(KFbxAllocateZeroedDebugHook hook) { gAllocateZeroedDebug = hook; }
void KFbxSetReallocateDebugHook(KFbxReallocateDebugHook hook) { gReallocateDebug = hook; }
void KFbxSetFreeDebugHook(KFbxFreeDebugHook hook) { gFreeDebug = hook; }
void KFbxSetBlockSizeDebugHook(KFbxBlockSizeDebugHook hook) { gBlockSizeDebug = hook; }

bool KFbxSetMemoryHooks(const KFbxMemoryHooks* release, const KFbxMemoryDebugHooks* debug) {
  bool installed = false;
  if (release && release->allocate && release->allocateZeroed && release->reallocate && release->free &&
      release->blockSize) {
    KFbxSetAllocateHook(release->allocate);
    KFbxSetAllocateZeroedHook(release->allocateZeroed);
    KFbxSetReallocateHook(release->reallocate);
    KFbxSetFreeHook(release->free);
    KFbxSetBlockSizeHook(release->blockSize);
    installed = true;
  }
  if (debug && debug->allocate && debug->allocateZeroed && debug->reallocate && debug->free && debug->blockSize) {
    KFbxSetAllocateDebugHook(debug->allocate);
    KFbxSetAllocateZeroedDebugHook(debug->allocateZeroed);
    KFbxSetReallocateDebugHook(debug->reallocate);
    KFbxSetFreeDebugHook(debug->free);
    KFbxSetBlockSizeDebugHook(debug->blockSize);
    installed = true;
  }
  return installed;
}

bool KFbxSetMemoryHandlers(const KFbxMemoryHandlers* handlers) {
  if (!handlers) return false;
  const KFbxMemoryHooks& release = handlers->release;
  const bool standard =
      release.allocate && release.allocateZeroed && release.reallocate && release.free && release.blockSize;
  KFbxSetMemoryHooks(&release, &handlers->debug);
  return standard;
}

void KFbxResetMemoryHooks() {
  gAllocate = &std::malloc;
  gAllocateZeroed = &std::calloc;
  gReallocate = &std::realloc;
  gFree = &std::free;
  gBlockSize = &RuntimeBlockSize;
  gAllocateDebug = nullptr;
  gAllocateZeroedDebug = nullptr;
  gReallocateDebug = nullptr;
  gFreeDebug = nullptr;
  gBlockSizeDebug = nullptr;
}

char* KFbxDuplicateText(const char* text) {
  if (!text) return nullptr;
  size_t length = std::strlen(text);
  char* copy = static_cast<char*>(KFbxAllocate(length + 1));
  if (copy) std::memcpy(copy, text, length + 1);
  return copy;
}

char* KFbxDuplicateTextDebug(const char* text, int blockType, const char* file, int line) {
  if (!text) return nullptr;
  size_t length = std::strlen(text);
  char* copy = static_cast<char*>(KFbxAllocateDebug(length + 1, blockType, file, line));
  if (copy) std::memcpy(copy, text, length + 1);
  return copy;
}

namespace {
size_t WideLength(const char16_t* text) {
  size_t length = 0;
  while (text[length])
    ++length;
  return length;
}
}  // namespace

char16_t* KFbxDuplicateWideText(const char16_t* text) {
  if (!text) return nullptr;
  size_t length = WideLength(text);
  auto* copy = static_cast<char16_t*>(KFbxAllocate(2 * length + 2));
  if (copy) std::memcpy(copy, text, 2 * length + 2);
  return copy;
}

char16_t* KFbxDuplicateWideTextDebug(const char16_t* text, int blockType, const char* file, int line) {
  if (!text) return nullptr;
  size_t length = WideLength(text);
  auto* copy = static_cast<char16_t*>(KFbxAllocateDebug(2 * length + 2, blockType, file, line));
  if (copy) std::memcpy(copy, text, 2 * length + 2);
  return copy;
}

void* KFbxAllocateAligned(size_t size, size_t alignment) {
  return AllocateAlignedWith(size, alignment, [](size_t n) { return KFbxAllocate(n); });
}

void* KFbxReallocateAligned(void* block, size_t size, size_t alignment) {
  return ReallocateAlignedWith(
      block, size, alignment, [](size_t n) { return KFbxAllocate(n); },
      [](void* b, size_t n) { return KFbxReallocate(b, n); }, [](void* b) { KFbxFree(b); });
}

void KFbxFreeAligned(void* block) {
  if (block) KFbxFree(RawOf(block));
}

void* KFbxAllocateAlignedDebug(size_t size, size_t alignment, int blockType, const char* file, int line) {
  return AllocateAlignedWith(size, alignment, [&](size_t n) { return KFbxAllocateDebug(n, blockType, file, line); });
}

void* KFbxReallocateAlignedDebug(void* block, size_t size, size_t alignment, int blockType, const char* file,
                                 int line) {
  return ReallocateAlignedWith(
      block, size, alignment, [&](size_t n) { return KFbxAllocateDebug(n, blockType, file, line); },
      [&](void* b, size_t n) { return KFbxReallocateDebug(b, n, blockType, file, line); },
      [&](void* b) { KFbxFreeDebug(b, blockType); });
}

void KFbxFreeAlignedDebug(void* block, int blockType) {
  if (block) KFbxFreeDebug(RawOf(block), blockType);
}
