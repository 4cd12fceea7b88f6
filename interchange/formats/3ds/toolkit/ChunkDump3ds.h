#pragma once
// Inspection and allocation services of the 3DS toolkit: the indented chunk
// dump, the tracing hooks of the data-record operations, and allocator entry
// points that forward to the kit's allocation hooks.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "interchange/formats/3ds/toolkit/ChunkData3ds.h"
#include "interchange/formats/3ds/toolkit/ChunkIds3ds.h"

inline constexpr int kDeepestDumpLevel3ds = 14;

// The prefix of a dump level: "|  " per level; levels past 14 (and below 0)
// print the deepest (no) prefix.
const char* DumpIndent3ds(int level);
void DumpChunkHead3ds(FILE* stream, const ChunkNode3ds* node, int level);
void DumpKeyHead3ds(FILE* stream, const KeyHeader3ds& key, int level);

// Called with the chunk name by the record operations; they do nothing.
void TraceEnter3ds(const char* name);
void TraceLeave3ds();

// The tags are ignored.
void* ToolkitMalloc3ds(int tag1, int tag2, size_t size);
void* ToolkitCalloc3ds(int tag1, int tag2, size_t count, size_t size);
void* ToolkitRealloc3ds(int tag1, int tag2, void* block, size_t size);
void ToolkitFree3ds(void* block);
