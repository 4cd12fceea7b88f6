#pragma once
// Process-wide allocation hooks of the interchange kit. Every kit heap block is
// obtained and released through these entries so that an embedding program can
// route the kit's memory to its own heap. A block must be released through the
// hook family that allocated it; changing the hooks while kit blocks are alive is
// outside the contract. The hooks and their setters take no lock.

#include <climits>
#include <cstdint>
#include <cstddef>
#include <new>
#include <utility>

using KFbxAllocateHook = void* (*)(size_t size);
using KFbxAllocateZeroedHook = void* (*)(size_t count, size_t size);
using KFbxReallocateHook = void* (*)(void* block, size_t size);
using KFbxFreeHook = void (*)(void* block);
using KFbxBlockSizeHook = size_t (*)(void* block);

// Debug hooks receive the release arguments followed by the caller's bookkeeping
// arguments (block type, file, line), which the kit passes through unchanged.
using KFbxAllocateDebugHook = void* (*)(size_t size, int blockType, const char* file, int line);
using KFbxAllocateZeroedDebugHook = void* (*)(size_t count, size_t size, int blockType, const char* file, int line);
using KFbxReallocateDebugHook = void* (*)(void* block, size_t size, int blockType, const char* file, int line);
using KFbxFreeDebugHook = void (*)(void* block, int blockType);
using KFbxBlockSizeDebugHook = size_t (*)(void* block, int blockType);

// Release entries: each calls the current hook. A failed allocation answers null.
void* KFbxAllocate(size_t size);
// count x size that does not fit a size_t answers null without reaching the hook.
void* KFbxAllocateZeroed(size_t count, size_t size);
void* KFbxReallocate(void* block, size_t size);
// A null block is ignored without calling the hook.
void KFbxFree(void* block);
// Usable size of a block; may exceed the size that was asked for.
size_t KFbxGetBlockSize(void* block);

// Debug entries: the debug hook of the role when set, else the release hook with
// the extra arguments dropped.
void* KFbxAllocateDebug(size_t size, int blockType, const char* file, int line);
void* KFbxAllocateZeroedDebug(size_t count, size_t size, int blockType, const char* file, int line);
void* KFbxReallocateDebug(void* block, size_t size, int blockType, const char* file, int line);
void KFbxFreeDebug(void* block, int blockType);
size_t KFbxGetBlockSizeDebug(void* block, int blockType);

// Setters store one hook each without checking it (a null release hook is outside
// the contract; a null debug hook means "use the release hook").
void KFbxSetAllocateHook(KFbxAllocateHook hook);
void KFbxSetAllocateZeroedHook(KFbxAllocateZeroedHook hook);
void KFbxSetReallocateHook(KFbxReallocateHook hook);
void KFbxSetFreeHook(KFbxFreeHook hook);
void KFbxSetBlockSizeHook(KFbxBlockSizeHook hook);
void KFbxSetAllocateDebugHook(KFbxAllocateDebugHook hook);
void KFbxSetAllocateZeroedDebugHook(KFbxAllocateZeroedDebugHook hook);
void KFbxSetReallocateDebugHook(KFbxReallocateDebugHook hook);
void KFbxSetFreeDebugHook(KFbxFreeDebugHook hook);
void KFbxSetBlockSizeDebugHook(KFbxBlockSizeDebugHook hook);

// The five release hooks, or the five debug hooks, as one set.
struct KFbxMemoryHooks {
  KFbxAllocateHook allocate = nullptr;
  KFbxAllocateZeroedHook allocateZeroed = nullptr;
  KFbxReallocateHook reallocate = nullptr;
  KFbxFreeHook free = nullptr;
  KFbxBlockSizeHook blockSize = nullptr;
};
struct KFbxMemoryDebugHooks {
  KFbxAllocateDebugHook allocate = nullptr;
  KFbxAllocateZeroedDebugHook allocateZeroed = nullptr;
  KFbxReallocateDebugHook reallocate = nullptr;
  KFbxFreeDebugHook free = nullptr;
  KFbxBlockSizeDebugHook blockSize = nullptr;
};

// Public installer: the release hooks are installed only when all five are given,
// the debug hooks only when all five of those are given (either may be null).
// Answers whether anything was installed.
bool KFbxSetMemoryHooks(const KFbxMemoryHooks* release, const KFbxMemoryDebugHooks* debug);
// The host's handler record: a leading word, then the five standard and the
// five debug handlers. False for null; true exactly when the five standard
// handlers were given (and installed); the debug ones are installed when all
// five are given.
struct KFbxMemoryHandlers {
  uint32_t reserved = 0;
  KFbxMemoryHooks release;
  KFbxMemoryDebugHooks debug;
};
bool KFbxSetMemoryHandlers(const KFbxMemoryHandlers* handlers);
// Restores the runtime's malloc family and clears the debug hooks.
void KFbxResetMemoryHooks();

// Text duplication: a copy in a block of the kit's allocate hook (wide texts are
// UTF-16, 2 x length + 2 bytes). Null for a null text or a failed allocation.
char* KFbxDuplicateText(const char* text);
char* KFbxDuplicateTextDebug(const char* text, int blockType, const char* file, int line);
char16_t* KFbxDuplicateWideText(const char16_t* text);
char16_t* KFbxDuplicateWideTextDebug(const char16_t* text, int blockType, const char* file, int line);

// Aligned blocks: a raw block of size + alignment + sizeof(void*) bytes; the
// answered address is the lowest multiple of the alignment at least
// sizeof(void*) bytes into it, and the word just before it holds the raw block's
// address. The alignment must be a power of two (otherwise null is answered).
void* KFbxAllocateAligned(size_t size, size_t alignment);
// size 0 frees the block and answers null; a null block allocates; on failure
// answers null and the old block stays valid.
void* KFbxReallocateAligned(void* block, size_t size, size_t alignment);
// A null block is ignored.
void KFbxFreeAligned(void* block);
void* KFbxAllocateAlignedDebug(size_t size, size_t alignment, int blockType, const char* file, int line);
void* KFbxReallocateAlignedDebug(void* block, size_t size, size_t alignment, int blockType, const char* file, int line);
void KFbxFreeAlignedDebug(void* block, int blockType);

// Grows an array of trivially copyable items that holds blocks x blockSize of
// them by one block through the reallocation hook. False, with the array and
// the count untouched, when the new size does not fit an int or memory runs out.
template <typename T> bool KFbxGrowByBlock(T*& items, int blockSize, int& blocks) {
  if (blockSize <= 0 || blocks >= INT_MAX / blockSize - 1) return false;
  void* grown = KFbxReallocate(items, sizeof(T) * size_t(blockSize) * size_t(blocks + 1));
  if (!grown) return false;
  items = static_cast<T*>(grown);
  ++blocks;
  return true;
}

// Owned kit objects are released in two steps: destructor, then the free hook.
template <typename T> void KFbxDelete(T* object) {
  if (object) {
    object->~T();
    KFbxFree(object);
  }
}

// Counterpart of KFbxDelete: memory from the allocate hook, then the constructor.
// Null when the allocation fails.
template <typename T, typename... Args> T* KFbxNew(Args&&... args) {
  void* memory = KFbxAllocate(sizeof(T));
  return memory ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}
