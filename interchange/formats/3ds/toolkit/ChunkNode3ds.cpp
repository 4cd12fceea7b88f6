/*
 * Builds, searches, copies and frees trees of chunks linked by child and next pointers, and
 * manages the name and string lists used beside them. Failures are reported through
 * ReportError3ds, and several functions test ErrorPending3ds between steps, so an error that is
 * still pending also stops them. A node with a file slot can have its record decoded again from
 * the file, while a node without one holds the only copy; copying and releasing both depend on
 * that difference. Tree walks use an explicit stack or relink nodes instead of recursing.
 */
#include "interchange/formats/3ds/toolkit/ChunkNode3ds.h"

#include <cstring>

#include "interchange/base/files/KFbxStream.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/formats/3ds/toolkit/ChunkData3ds.h"
#include "interchange/formats/3ds/toolkit/ChunkDump3ds.h"
#include "interchange/formats/3ds/toolkit/ChunkIds3ds.h"
#include "interchange/formats/3ds/toolkit/Toolkit3ds.h"

namespace {

// A stack of pairs in kit memory for the tree walks (depth-first over the
// child links; sibling chains are followed in loops, so the stack holds one
// entry per level).
struct NodeWalkStack3ds {
  struct Entry {
    ChunkNode3ds* node;
    ChunkNode3ds* other;
  };
  Entry* entries = nullptr;
  size_t count = 0;
  size_t capacity = 0;

  NodeWalkStack3ds() = default;
  NodeWalkStack3ds(const NodeWalkStack3ds&) = delete;
  NodeWalkStack3ds& operator=(const NodeWalkStack3ds&) = delete;
  ~NodeWalkStack3ds() { KFbxFree(entries); }

  // False (ERR_NO_MEM) when memory is short.
  bool Push(ChunkNode3ds* node, ChunkNode3ds* other) {
    if (count == capacity) {
      size_t grown = capacity ? capacity * 2 : 32;
      // The new block is kept apart from entries until it is known to be good, so a failed growth
      // leaves the old array for the destructor to free.
      void* block = KFbxReallocate(entries, grown * sizeof(Entry));
      if (!block) {
        ReportError3ds(ERR_NO_MEM);
        return false;
      }
      entries = static_cast<Entry*>(block);
      capacity = grown;
    }
    entries[count++] = {node, other};
    return true;
  }
  bool Empty() const { return count == 0; }
  // The caller must test Empty first; popping at count 0 would wrap the unsigned count.
  Entry Pop() { return entries[--count]; }
};

void InitChunkNode3ds(ChunkNode3ds* node) {
  std::memset(node, 0, sizeof(*node));
  // With no slot the node counts as memory-only, so CopySingleNode3ds clones its record instead of
  // moving it.
  node->readSlot = kNoFileSlot3ds;
  node->writeSlot = kNoFileSlot3ds;
}

// Frees one node and its record; links are not followed.
void FreeSingleNode3ds(ChunkNode3ds* node) {
  DropChunkData3ds(node);
  KFbxFree(node);
}

}  // namespace

// Strings.

uint32_t BoundedStringLength3ds(const char* text, uint32_t maximum) {
  if (!text) {
    ReportError3ds(ERR_INVALID_ARG);
    return 0;
  }
  // The scan stops after maximum + 2 bytes, enough to tell that the text is too long without
  // reading further. With maximum 10, a length of 11 is still returned and 12 is reported. The 0
  // returned on failure looks like an empty string, so callers tell them apart by the pending
  // error.
  size_t length = strnlen(text, size_t(maximum) + 2);
  if (length > size_t(maximum) + 1) {
    ReportError3ds(ERR_STRING_TOO_LONG);
    return 0;
  }
  return uint32_t(length);
}

char* DuplicateString3ds(const char* text) {
  if (!text) return nullptr;
  size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(KFbxAllocate(size));
  if (!copy) {
    ReportError3ds(ERR_NO_MEM);
    return nullptr;
  }
  std::memcpy(copy, text, size);
  return copy;
}

// Nodes.

void NewChunkNode3ds(ChunkNode3ds** out) {
  if (!out) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  auto* node = static_cast<ChunkNode3ds*>(KFbxAllocate(sizeof(ChunkNode3ds)));
  if (!node) {
    *out = nullptr;
    ReportError3ds(ERR_NO_MEM);
    return;
  }
  InitChunkNode3ds(node);
  *out = node;
}

void NewChunkNodeWithId3ds(ChunkNode3ds** out, uint32_t id) {
  TraceEnter3ds(ChunkIdName3ds(id));
  NewChunkNode3ds(out);
  if (out && *out) (*out)->id = int32_t(id);
}

void AppendChildNode3ds(ChunkNode3ds* parent, ChunkNode3ds* child) {
  if (!parent || !child) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  // The next link of child is left as it is, so a whole sibling chain can be appended in one call.
  ChunkNode3ds** link = &parent->child;
  while (*link)
    link = &(*link)->next;
  *link = child;
}

void InsertChildByRank3ds(ChunkNode3ds* parent, ChunkNode3ds* child) {
  if (!parent || !child) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  int rank = ChunkOrderRank3ds(uint32_t(child->id));
  ChunkNode3ds** link = &parent->child;
  // Children stand in descending rank, and a new one goes behind those of equal rank, so insertion
  // order is kept among equals. Inserting rank 3 into 5, 3, 1 gives 5, 3, 3, 1 with the new node
  // third. The next link of child is overwritten, so it must be a single node.
  while (*link && ChunkOrderRank3ds(uint32_t((*link)->id)) >= rank)
    link = &(*link)->next;
  child->next = *link;
  *link = child;
}

ChunkNode3ds* AddChildWithId3ds(uint32_t id, ChunkNode3ds* parent) {
  ChunkNode3ds* node = nullptr;
  NewChunkNodeWithId3ds(&node, id);
  if (ErrorPending3ds()) {
    if (node) FreeSingleNode3ds(node);
    return nullptr;
  }
  InsertChildByRank3ds(parent, node);
  if (ErrorPending3ds()) {
    // A null parent is caught only by the insertion, when the node already exists but is linked
    // nowhere, so it is freed here.
    FreeSingleNode3ds(node);
    return nullptr;
  }
  return node;
}

// The search covers node and everything below it, but not the siblings of node. The first match in
// pre-order wins, and *out stays null when nothing matches or the stack cannot grow.
void FindInSubtree3ds(ChunkNode3ds* node, uint32_t id, ChunkNode3ds** out) {
  if (!out) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  *out = nullptr;
  if (!node) return;
  if (uint32_t(node->id) == id) {
    *out = node;
    return;
  }
  // Pre-order over the children: the stack keeps the sibling to resume with.
  NodeWalkStack3ds stack;
  ChunkNode3ds* at = node->child;
  for (;;) {
    while (at) {
      if (uint32_t(at->id) == id) {
        *out = at;
        return;
      }
      if (at->child) {
        if (at->next && !stack.Push(at->next, nullptr)) return;
        at = at->child;
      } else {
        at = at->next;
      }
    }
    if (stack.Empty()) return;
    at = stack.Pop().node;
  }
}

void FindInSiblings3ds(ChunkNode3ds* node, uint32_t id, ChunkNode3ds** out) {
  if (!out) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  while (node && uint32_t(node->id) != id)
    node = node->next;
  *out = node;
}

void FreshChild3ds(ChunkNode3ds* parent, uint32_t id, ChunkNode3ds** out) {
  if (!parent || !out) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  ChunkNode3ds* found = nullptr;
  FindInSiblings3ds(parent->child, id, &found);
  if (found) {
    // An existing child is emptied in place and keeps its position among its siblings. The reset
    // also zeroes the id, which is why it is set again afterwards.
    ResetChunkNode3ds(found);
    found->id = int32_t(id);
    *out = found;
    return;
  }
  *out = AddChildWithId3ds(id, parent);
}

void ResetChunkNode3ds(ChunkNode3ds* node) {
  if (!node) return;
  // The child link is passed by reference and comes back null. The next link is left alone, so the
  // emptied node stays in its parent's chain.
  DeleteChunkChain3ds(node->child);
  DropChunkData3ds(node);
  node->id = 0;
  node->length = 0;
  node->position = 0;
  node->readSlot = kNoFileSlot3ds;
  node->writeSlot = kNoFileSlot3ds;
}

// Frees node, its later siblings and all their descendants. The caller's link is cleared, but an
// earlier sibling that still points to node is not, so unlink first to delete a single node.
void DeleteChunkChain3ds(ChunkNode3ds*& node) {
  // Rotations turn the child links into next links, so every node is freed
  // in one pass without a stack.
  ChunkNode3ds* at = node;
  while (at) {
    if (ChunkNode3ds* child = at->child) {
      // The first child is moved in front of its parent. For A with children B and C, B then
      // points to A and A keeps C; B is freed, C is moved and freed the same way, and A goes last,
      // followed by its own next sibling.
      at->child = child->next;
      child->next = at;
      at = child;
    } else {
      ChunkNode3ds* next = at->next;
      FreeSingleNode3ds(at);
      at = next;
    }
  }
  node = nullptr;
}

void DeleteChunkChainBackward3ds(ChunkNode3ds*& node) {
  // Reverse the sibling chain, then free from its former last node.
  ChunkNode3ds* reversed = nullptr;
  while (node) {
    ChunkNode3ds* next = node->next;
    node->next = reversed;
    reversed = node;
    node = next;
  }
  while (reversed) {
    ChunkNode3ds* next = reversed->next;
    // Cutting the link limits the call to this one subtree. A chain A, B, C is thus freed as C, B,
    // A.
    reversed->next = nullptr;
    DeleteChunkChain3ds(reversed);
    reversed = next;
  }
}

namespace {
// A copy of one node's fields and record, without links.
ChunkNode3ds* CopySingleNode3ds(ChunkNode3ds* source) {
  ChunkNode3ds* copy = nullptr;
  NewChunkNode3ds(&copy);
  if (!copy) return nullptr;
  copy->id = source->id;
  copy->length = source->length;
  copy->position = source->position;
  copy->readSlot = source->readSlot;
  copy->writeSlot = source->writeSlot;
  if (source->data) {
    // A memory-only record is cloned because the source cannot get it back. A file-backed one is
    // moved: the source pointer is cleared so that the record has one owner, and the source can
    // decode it again from its slot and position.
    if (source->readSlot == kNoFileSlot3ds) {
      CloneChunkData3ds(source, copy);
    } else {
      copy->data = source->data;
      source->data = nullptr;
    }
  }
  return copy;
}
}  // namespace

// Copies node and its descendants, not its siblings. After a failure *out may hold a partial tree
// that the caller still owns, so the pending error has to be checked as well as the pointer.
void CopyChunkTree3ds(ChunkNode3ds* node, ChunkNode3ds** out) {
  if (!out) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  *out = nullptr;
  if (!node) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  *out = CopySingleNode3ds(node);
  if (!*out || ErrorPending3ds()) return;
  // Each stack entry: a source sibling chain still to copy and the copy
  // parent its copies go under.
  NodeWalkStack3ds stack;
  if (node->child && !stack.Push(node->child, *out)) return;
  while (!stack.Empty()) {
    NodeWalkStack3ds::Entry entry = stack.Pop();
    ChunkNode3ds** link = &entry.other->child;
    while (*link)
      link = &(*link)->next;
    for (ChunkNode3ds* source = entry.node; source; source = source->next) {
      ChunkNode3ds* copy = CopySingleNode3ds(source);
      if (!copy) return;
      *link = copy;
      link = &copy->next;
      // The copy is linked before this test, so it can be reached and freed from *out even when
      // cloning its record failed.
      if (ErrorPending3ds()) return;
      if (source->child && !stack.Push(source->child, copy)) return;
    }
  }
}

void DetachChunkTree3ds(ChunkNode3ds* node) {
  if (!node) return;
  NodeWalkStack3ds stack;
  ChunkNode3ds* at = node;
  bool top = true;
  for (;;) {
    while (at) {
      // The record must be loaded while the node still has its slot, since clearing the slot cuts
      // it off from the file. On an error the walk stops, with the nodes visited so far already
      // detached.
      LoadChunkData3ds(at);
      if (ErrorPending3ds()) return;
      at->readSlot = kNoFileSlot3ds;
      at->writeSlot = kNoFileSlot3ds;
      // The siblings of the starting node are outside the tree to detach, so its next link is
      // ignored.
      ChunkNode3ds* next = top ? nullptr : at->next;
      top = false;
      if (at->child) {
        if (next && !stack.Push(next, nullptr)) return;
        at = at->child;
      } else {
        at = next;
      }
    }
    if (stack.Empty()) return;
    at = stack.Pop().node;
  }
}

void ReleaseChunkData3ds(ChunkNode3ds* node) {
  // Only a record whose file is still open is dropped, because it can be read again; a detached
  // node would lose its data.
  if (node && IsFileSlotOpen3ds(node->readSlot)) DropChunkData3ds(node);
}

uint32_t ChunkWordSum3ds(ChunkNode3ds* node) {
  if (!node || !IsFileSlotOpen3ds(node->readSlot)) return 0;
  SelectFileSlot3ds(node->readSlot);
  SeekCurrentFile3ds(node->position);
  uint32_t sum = 0;
  uint8_t buffer[4096];
  uint32_t left = node->length;
  // The low byte is carried across buffer refills, and a last unpaired byte is added alone. Bytes
  // 01 02 03 give 0x0201 + 0x03 = 0x0204. The sum wraps at 32 bits.
  bool odd = false;
  uint8_t low = 0;
  while (left && !ErrorPending3ds()) {
    uint32_t step = left < sizeof(buffer) ? left : uint32_t(sizeof(buffer));
    GetBytes3ds(step, buffer);
    for (uint32_t i = 0; i < step; ++i) {
      if (!odd) {
        low = buffer[i];
      } else {
        sum += uint32_t(low) | uint32_t(buffer[i]) << 8;
      }
      odd = !odd;
    }
    left -= step;
  }
  if (odd) sum += low;
  return sum;
}

// Lists.

namespace {
// A zeroed list header in *list when it holds none; false (error reported)
// for a null reference or when memory is short.
template <typename List> bool EnsureListHeader3ds(List** list) {
  if (!list) {
    ReportError3ds(ERR_INVALID_ARG);
    return false;
  }
  if (!*list) {
    *list = static_cast<List*>(KFbxAllocateZeroed(1, sizeof(List)));
    if (!*list) {
      ReportError3ds(ERR_NO_MEM);
      return false;
    }
  }
  return true;
}
}  // namespace

void NewNamedChunkList3ds(NamedChunkList3ds** list, uint32_t count) {
  if (!EnsureListHeader3ds(list)) return;
  (*list)->count = count;
  (*list)->entries = nullptr;
  if (count) {
    (*list)->entries = static_cast<NamedChunkEntry3ds*>(KFbxAllocateZeroed(count, sizeof(NamedChunkEntry3ds)));
    if (!(*list)->entries) {
      (*list)->count = 0;
      ReportError3ds(ERR_NO_MEM);
    }
  }
}

void FreeNamedChunkList3ds(NamedChunkList3ds** list) {
  if (!list || !*list) return;
  // The list owns its name strings, so they go before the entry array that points to them.
  for (uint32_t i = 0; (*list)->entries && i < (*list)->count; ++i)
    KFbxFree((*list)->entries[i].name);
  KFbxFree((*list)->entries);
  KFbxFree(*list);
  *list = nullptr;
}

void NewStringList3ds(StringList3ds** list, uint32_t count) {
  if (!EnsureListHeader3ds(list)) return;
  // A count of 0 still gets room for five strings. A count of 3 gives three null entries that
  // already count as used, so the first append lands at index 3 after growing the array to 8.
  uint32_t capacity = count ? count : 5;
  auto** entries = static_cast<char**>(KFbxAllocateZeroed(capacity, sizeof(char*)));
  if (!entries) {
    (*list)->count = (*list)->capacity = 0;
    (*list)->entries = nullptr;
    ReportError3ds(ERR_NO_MEM);
    return;
  }
  (*list)->count = count;
  (*list)->capacity = capacity;
  (*list)->entries = entries;
}

void FreeStringList3ds(StringList3ds** list) {
  if (!list) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!*list) return;
  // The loop runs to capacity, not count, which works because the arrays are allocated zeroed and
  // unused entries are null.
  for (uint32_t i = 0; (*list)->entries && i < (*list)->capacity; ++i)
    KFbxFree((*list)->entries[i]);
  KFbxFree((*list)->entries);
  KFbxFree(*list);
  *list = nullptr;
}

void AppendToStringList3ds(StringList3ds** list, const char* text) {
  if (!list || !*list) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  StringList3ds* strings = *list;
  if (strings->count >= strings->capacity) {
    uint32_t capacity = strings->capacity + 5;
    auto** entries = static_cast<char**>(KFbxAllocateZeroed(capacity, sizeof(char*)));
    if (!entries) {
      ReportError3ds(ERR_NO_MEM);
      return;
    }
    // Only the pointers move to the larger array; the strings keep their owner, so the old array
    // is freed without them.
    if (strings->entries) std::memcpy(entries, strings->entries, strings->count * sizeof(char*));
    KFbxFree(strings->entries);
    strings->entries = entries;
    strings->capacity = capacity;
  }
  char* copy = DuplicateString3ds(text);
  // A null text is stored as a null entry, whereas a failed copy leaves count unchanged.
  if (text && !copy) return;
  strings->entries[strings->count++] = copy;
}
