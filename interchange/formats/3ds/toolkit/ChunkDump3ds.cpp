/*
 * Formats chunk and key headers as indented text on a stdio stream, with DumpIndent3ds supplying
 * the line prefix to both dump functions. The trace hooks are empty, and the allocation entry
 * points hand their sizes straight to the KFbx allocator, so blocks from them belong to that one
 * heap.
 */
#include "interchange/formats/3ds/toolkit/ChunkDump3ds.h"

#include <cstring>

#include "interchange/base/memory/KFbxMemory.h"

namespace {
constexpr char kDumpIndent3ds[] = "|  |  |  |  |  |  |  |  |  |  |  |  |  |  ";
static_assert(sizeof(kDumpIndent3ds) - 1 == 3 * kDeepestDumpLevel3ds);
}  // namespace

const char* DumpIndent3ds(int level) {
  // The result points into the literal, so the level is clamped first: a negative one would land
  // past the end. Level 2 gives offset 42 - 6 = 36, which leaves the last two bars.
  if (level < 0) level = 0;
  if (level > kDeepestDumpLevel3ds) level = kDeepestDumpLevel3ds;
  return kDumpIndent3ds + (sizeof(kDumpIndent3ds) - 1) - 3 * size_t(level);
}

void DumpChunkHead3ds(FILE* stream, const ChunkNode3ds* node, int level) {
  if (!stream || !node) return;
  const char* indent = DumpIndent3ds(level);
  std::fprintf(stream, "\n%sChunk %s (%04xH) \n%sLength is %d (%08xH) \n", indent, ChunkIdName3ds(uint32_t(node->id)),
               unsigned(node->id), indent, int(node->length), unsigned(node->length));
}

void DumpKeyHead3ds(FILE* stream, const KeyHeader3ds& key, int level) {
  if (!stream) return;
  std::fprintf(stream, "%sFrame %u", DumpIndent3ds(level), unsigned(key.frame));
  // One flag bit guards each optional value, so flags 0x05 print tension and bias only.
  if (key.flags & 0x01) std::fprintf(stream, ", Tens %.2f", double(key.tension));
  if (key.flags & 0x02) std::fprintf(stream, ", Cont %.2f", double(key.continuity));
  if (key.flags & 0x04) std::fprintf(stream, ", Bias %.2f", double(key.bias));
  if (key.flags & 0x08) std::fprintf(stream, ", Ease to %.2f", double(key.easeTo));
  if (key.flags & 0x10) std::fprintf(stream, ", Ease from %.2f", double(key.easeFrom));
  std::fprintf(stream, "\n");
}

void TraceEnter3ds(const char*) {}
void TraceLeave3ds() {}

void* ToolkitMalloc3ds(int, int, size_t size) { return KFbxAllocate(size); }
void* ToolkitCalloc3ds(int, int, size_t count, size_t size) { return KFbxAllocateZeroed(count, size); }
void* ToolkitRealloc3ds(int, int, void* block, size_t size) { return KFbxReallocate(block, size); }
void ToolkitFree3ds(void* block) { KFbxFree(block); }
