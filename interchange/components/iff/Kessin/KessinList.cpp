/*
 * Keeps the file library's lists as chains that own their nodes, and builds memory blocks on top
 * of them. Each insertion first goes through kessinListUnlink, so a node moves between lists
 * instead of being in two. The node destructor unlinks too, which lets any node be deleted
 * directly while its list stays consistent. Block functions put new or resized blocks at the head,
 * so the most recently touched ones are met first by a search from there.
 */
#include "interchange/components/iff/Kessin/KessinList.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "interchange/components/iff/IffEngine.h"

KessinListNode::~KessinListNode() { kessinListUnlink(this); }

KessinList::~KessinList() { kessinListFreeAll(this); }

KessinList* kessinListNew() {
  try {
    return new KessinList;
  } catch (const std::bad_alloc&) {
    iffSetError(33);
    return nullptr;
  }
}

// Does nothing for a node that is in no list, so the destructor can call it whether or not the
// node was unlinked before. The node is not freed: after this call the list no longer owns it.
void kessinListUnlink(KessinListNode* node) {
  if (!node || !node->list) return;
  // A missing neighbour means the node is an end of the list, so head or tail is updated in its
  // place; taking out a lone node leaves both null.
  KessinList* list = node->list;
  (node->previous ? node->previous->next : list->head) = node->next;
  (node->next ? node->next->previous : list->tail) = node->previous;
  node->next = node->previous = nullptr;
  node->list = nullptr;
}

void kessinListAddHead(KessinList* list, KessinListNode* node) {
  if (!list || !node || list->head == node) return;
  kessinListUnlink(node);
  node->next = list->head;
  (list->head ? list->head->previous : list->tail) = node;
  list->head = node;
  node->list = list;
}

void kessinListAddTail(KessinList* list, KessinListNode* node) {
  if (!list || !node || (list->tail == node && node->list == list)) return;
  kessinListUnlink(node);
  node->previous = list->tail;
  (list->tail ? list->tail->next : list->head) = node;
  list->tail = node;
  node->list = list;
}

void kessinListInsertAfter(KessinListNode* after, KessinListNode* node) {
  if (!after || !after->list || !node || node == after) return;
  kessinListUnlink(node);
  // Read the neighbours only after the unlink: when node already followed after, after->next has
  // just changed.
  KessinList* list = after->list;
  node->previous = after;
  node->next = after->next;
  (after->next ? after->next->previous : list->tail) = node;
  after->next = node;
  node->list = list;
}

void kessinListRemove(KessinListNode* node) { delete node; }

// Each delete runs the node's destructor, which advances head, so the loop ends with head and tail
// null. Blocks release their bytes through the virtual destructor.
void kessinListFreeAll(KessinList* list) {
  while (list && list->head)
    delete list->head;
}

// Keeps the order of the moved nodes: joining c, d to a, b gives a, b, c, d. The source list ends
// up empty but is not freed.
void kessinListJoin(KessinList* to, KessinList* from) {
  if (!to || !from || to == from) return;
  while (from->head)
    kessinListAddTail(to, from->head);
}

KessinListNode* kessinListFirst(const KessinList* list) { return list ? list->head : nullptr; }
KessinListNode* kessinListLast(const KessinList* list) { return list ? list->tail : nullptr; }

KessinListNode* kessinListFind(const KessinList* list, const KessinListTest& test) {
  for (KessinListNode* node = kessinListFirst(list); node; node = node->next)
    if (test(*node)) return node;
  return nullptr;
}

KessinListNode* kessinListFindFromTail(const KessinList* list, const KessinListTest& test) {
  for (KessinListNode* node = kessinListLast(list); node; node = node->previous)
    if (test(*node)) return node;
  return nullptr;
}

// Picks the same node as kessinListFindFromTail for a plain test, but runs the test on every node,
// which matters when the test has side effects.
KessinListNode* kessinListFindLast(const KessinList* list, const KessinListTest& test) {
  KessinListNode* found = nullptr;
  for (KessinListNode* node = kessinListFirst(list); node; node = node->next)
    if (test(*node)) found = node;
  return found;
}

KessinListNode* kessinListFindKey(const KessinList* list, int32_t key) {
  return kessinListFind(list, [key](const KessinListNode& node) { return node.key == key; });
}

namespace {

// The bytes of a new block are zero whichever allocation asked for it.
KessinBlock* kessinNewBlock(KessinList* list, size_t size, const char* name) {
  try {
    auto* block = new KessinBlock;
    block->bytes.resize(size);
    // The key is the capacity held at INT32_MAX: a block of 3221225472 bytes gets key 2147483647,
    // so use Capacity() for the real size.
    block->key = static_cast<int32_t>(std::min<size_t>(size, INT32_MAX));
    if (name) block->name = name;
    if (list) kessinListAddHead(list, block);
    return block;
  } catch (const std::bad_alloc&) {
    iffSetError(33);
    return nullptr;
  }
}

}  // namespace

KessinBlock* kessinBlockAlloc(KessinList* list, size_t size) { return kessinNewBlock(list, size, nullptr); }
KessinBlock* kessinBlockAllocZeroed(KessinList* list, size_t size) { return kessinNewBlock(list, size, nullptr); }
KessinBlock* kessinBlockAllocNamed(KessinList* list, size_t size, const char* name) {
  return kessinNewBlock(list, size, name);
}

void kessinBlockFree(KessinBlock* block) { delete block; }

bool kessinBlockResize(KessinBlock* block, size_t size) {
  if (!block) return false;
  try {
    block->bytes.resize(size);
  } catch (const std::bad_alloc&) {
    iffSetError(33);
    return false;
  }
  // Reached only when the resize succeeded, so key and capacity stay in step.
  block->key = static_cast<int32_t>(std::min<size_t>(size, INT32_MAX));
  if (block->list) kessinListAddHead(block->list, block);
  return true;
}

// With a block of 100 bytes, a request for 50 returns it unchanged and one for 200 replaces it,
// making the old pointer invalid. The replacement takes over the name.
KessinBlock* kessinBlockEnsure(KessinBlock* block, size_t size, bool keep) {
  if (block && block->Capacity() >= size) return block;
  KessinBlock* fresh = kessinNewBlock(nullptr, size, block ? block->name.c_str() : nullptr);
  if (!fresh) return nullptr;
  if (block) {
    if (keep) std::copy(block->bytes.begin(), block->bytes.end(), fresh->bytes.begin());
    // The new block is linked beside the old one before that is deleted, since its place in the
    // list is known only through the old node.
    if (block->list) kessinListInsertAfter(block, fresh);
    delete block;
  }
  return fresh;
}

// A null list detaches the block, and the caller then has to free it.
void kessinBlockMove(KessinBlock* block, KessinList* list) {
  if (!block) return;
  if (list)
    kessinListAddHead(list, block);
  else
    kessinListUnlink(block);
}
