#pragma once
// The chunk node tree: one ChunkNode3ds per chunk of a 3DS file. A node read
// from a file remembers where its bytes are and decodes its data record on
// first request (LoadChunkData3ds); a node made in memory carries its record
// from the start. A node owns its data record, its first child and its next
// sibling. Every operation follows the toolkit's error convention
// (Toolkit3ds.h). Walks over long sibling chains and deep trees run without
// recursion.

#include <cstdint>

struct ChunkNode3ds {
  int32_t id;           // 0 (NULL_CHUNK) marks an emptied node
  uint32_t length;      // whole chunk in bytes as last read or written; 0 when made in memory
  uint32_t position;    // offset of the chunk's header in the read file
  void* data;           // owned data record; null: not decoded yet, or none
  ChunkNode3ds* next;   // owned next sibling
  ChunkNode3ds* child;  // owned first sub-chunk
  uint8_t readSlot;     // file-table slot of the file holding the bytes; 255 none
  uint8_t writeSlot;    // file-table slot of the file written to; 255 none
};

// An index of names to nodes of a tree (nodes not owned, names owned).
struct NamedChunkEntry3ds {
  char* name;
  ChunkNode3ds* node;
};
struct NamedChunkList3ds {
  uint32_t count;
  NamedChunkEntry3ds* entries;
};

// A growable list of owned strings; entries below capacity, null = empty.
struct StringList3ds {
  uint32_t count;
  uint32_t capacity;
  char** entries;
};

// Strings.
// Characters before the terminator; strings of up to maximum + 1 characters
// pass, a longer one is ERR_STRING_TOO_LONG (result 0).
uint32_t BoundedStringLength3ds(const char* text, uint32_t maximum);
// A copy in a block of the kit's allocation hooks; null (ERR_NO_MEM) when
// memory is short, null without error for a null text.
char* DuplicateString3ds(const char* text);

// Nodes.
void NewChunkNode3ds(ChunkNode3ds** out);
void NewChunkNodeWithId3ds(ChunkNode3ds** out, uint32_t id);
void AppendChildNode3ds(ChunkNode3ds* parent, ChunkNode3ds* child);
void InsertChildByRank3ds(ChunkNode3ds* parent, ChunkNode3ds* child);
ChunkNode3ds* AddChildWithId3ds(uint32_t id, ChunkNode3ds* parent);
void FindInSubtree3ds(ChunkNode3ds* node, uint32_t id, ChunkNode3ds** out);
void FindInSiblings3ds(ChunkNode3ds* node, uint32_t id, ChunkNode3ds** out);
void FreshChild3ds(ChunkNode3ds* parent, uint32_t id, ChunkNode3ds** out);
void ResetChunkNode3ds(ChunkNode3ds* node);
// Frees the node, its descendants and its following siblings; *node = null.
void DeleteChunkChain3ds(ChunkNode3ds*& node);
void DeleteChunkChainBackward3ds(ChunkNode3ds*& node);
// A copy of the node and its descendants (not its siblings). Records of nodes
// read from a file move to the copy; records of nodes without a file are
// deep-copied.
void CopyChunkTree3ds(ChunkNode3ds* node, ChunkNode3ds** out);
// Loads every record of the subtree and forgets the files behind it.
void DetachChunkTree3ds(ChunkNode3ds* node);
// Frees the record when it can be decoded again from an open read file.
void ReleaseChunkData3ds(ChunkNode3ds* node);
// 16-bit little-endian word sum of the chunk's bytes in its read file.
uint32_t ChunkWordSum3ds(ChunkNode3ds* node);

// Lists.
void NewNamedChunkList3ds(NamedChunkList3ds** list, uint32_t count);
void FreeNamedChunkList3ds(NamedChunkList3ds** list);
void NewStringList3ds(StringList3ds** list, uint32_t count);
void FreeStringList3ds(StringList3ds** list);
void AppendToStringList3ds(StringList3ds** list, const char* text);
