#pragma once
// The file library's lists: doubly linked nodes with a 32-bit key and a name,
// and memory blocks that are such nodes (their key is their capacity). A node
// is in at most one list; nodes and blocks live on the allocation hooks.
// Failed block allocations set code 33 (iffGetError).

#include <cstddef>
#include <cstdint>
#include <functional>

#include "interchange/components/rmUtil/rmMemory.h"

struct KessinList;

struct KessinListNode : rmHookAllocated {
  KessinListNode() = default;
  KessinListNode(const KessinListNode&) = delete;
  KessinListNode& operator=(const KessinListNode&) = delete;
  // Unlinks the node from its list.
  virtual ~KessinListNode();

  KessinListNode* next = nullptr;
  KessinListNode* previous = nullptr;
  KessinList* list = nullptr;  // the list holding the node, null when none
  int32_t key = 0;
  rmHookString name;
};

struct KessinList : rmHookAllocated {
  KessinList() = default;
  KessinList(const KessinList&) = delete;
  KessinList& operator=(const KessinList&) = delete;
  // Frees every node.
  ~KessinList();

  KessinListNode* head = nullptr;
  KessinListNode* tail = nullptr;
};

using KessinListTest = std::function<bool(const KessinListNode&)>;

// A new empty list; null when memory runs out.
KessinList* kessinListNew();
// Puts the node first (taking it out of the list it is in; nothing changes
// when it is first already), last, or after another node of a list.
void kessinListAddHead(KessinList* list, KessinListNode* node);
void kessinListAddTail(KessinList* list, KessinListNode* node);
void kessinListInsertAfter(KessinListNode* after, KessinListNode* node);
void kessinListUnlink(KessinListNode* node);
// Unlinks and frees.
void kessinListRemove(KessinListNode* node);
void kessinListFreeAll(KessinList* list);
// Moves every node of from to the end of to.
void kessinListJoin(KessinList* to, KessinList* from);
KessinListNode* kessinListFirst(const KessinList* list);
KessinListNode* kessinListLast(const KessinList* list);
// The first node from the head, the first from the tail, the last from the
// head that passes the test; null when none does.
KessinListNode* kessinListFind(const KessinList* list, const KessinListTest& test);
KessinListNode* kessinListFindFromTail(const KessinList* list, const KessinListTest& test);
KessinListNode* kessinListFindLast(const KessinList* list, const KessinListTest& test);
KessinListNode* kessinListFindKey(const KessinList* list, int32_t key);

struct KessinBlock : KessinListNode {
  uint8_t* Data() { return bytes.data(); }
  size_t Capacity() const { return bytes.size(); }
  rmHookBytes bytes;
};

// A block of size bytes, first in the list when one is given; zeroed, and
// with a name, on request. Null (code 33) when memory runs out.
KessinBlock* kessinBlockAlloc(KessinList* list, size_t size);
KessinBlock* kessinBlockAllocZeroed(KessinList* list, size_t size);
KessinBlock* kessinBlockAllocNamed(KessinList* list, size_t size, const char* name);
void kessinBlockFree(KessinBlock* block);
// A new size keeping the content (as much as fits), the block moved to the
// front of its list; false (code 33) when memory runs out.
bool kessinBlockResize(KessinBlock* block, size_t size);
// At least size bytes: the block itself when large enough, else a new block
// in its place (the old one freed, its content not copied, or copied when
// keep is set). Null (code 33) when memory runs out; the old block then stays.
KessinBlock* kessinBlockEnsure(KessinBlock* block, size_t size, bool keep = false);
void kessinBlockMove(KessinBlock* block, KessinList* list);
