#include "interchange/geometry/convert/KFbxSortedMaps.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <new>

namespace {

bool KsmRed(const KSortedMapLinks* node) { return node && (node->colour & 3u) == 0; }
void KsmPaint(KSortedMapLinks* node, bool black) { node->colour = (node->colour & ~3u) | (black ? 1u : 0u); }

// Frees a subtree (children first) through the kit's hooks.
template <typename N> void KsmFreeTree(KSortedMapLinks* node) {
  if (!node) return;
  KsmFreeTree<N>(node->left);
  KsmFreeTree<N>(node->right);
  static_cast<N*>(node)->~N();
  KFbxFree(node);
}

template <typename N> N* KsmNewNode() {
  void* memory = KFbxAllocate(sizeof(N));
  return memory ? new (memory) N() : nullptr;
}

// Links a new red node below parent on the given side and rebalances.
void KsmLink(KSortedMapLinks*& root, KSortedMapLinks* parent, bool left, KSortedMapLinks* node) {
  node->parent = parent;
  if (!parent)
    root = node;
  else if (left)
    parent->left = node;
  else
    parent->right = node;
  KSortedMapInsertFixup(root, node);
}

// The walk both maps share: compare(node) < 0 when the key comes before the
// node's key, > 0 after, 0 equal. Inserts a node made by make() when asked and
// the key is missing.
template <typename N, typename Compare, typename Make>
N* KsmFindOrInsert(KSortedMapLinks*& root, int32_t& count, Compare compare, Make make, bool insert, bool& inserted) {
  inserted = false;
  KSortedMapLinks* parent = nullptr;
  bool left = false;
  for (KSortedMapLinks* at = root; at;) {
    const int order = compare(static_cast<N*>(at));
    if (order == 0) return static_cast<N*>(at);
    parent = at;
    left = order < 0;
    at = left ? at->left : at->right;
  }
  if (!insert) return nullptr;
  N* node = KsmNewNode<N>();
  if (!node) return nullptr;
  make(node);
  KsmLink(root, parent, left, node);
  ++count;
  inserted = true;
  return node;
}

}  // namespace

void KSortedMapRotateLeft(KSortedMapLinks*& root, KSortedMapLinks* p) {
  KSortedMapLinks* r = p->right;
  p->right = r->left;
  if (r->left) r->left->parent = p;
  r->parent = p->parent;
  if (!p->parent)
    root = r;
  else if (p == p->parent->left)
    p->parent->left = r;
  else
    p->parent->right = r;
  r->left = p;
  p->parent = r;
}

void KSortedMapRotateRight(KSortedMapLinks*& root, KSortedMapLinks* p) {
  KSortedMapLinks* r = p->left;
  p->left = r->right;
  if (r->right) r->right->parent = p;
  r->parent = p->parent;
  if (!p->parent)
    root = r;
  else if (p == p->parent->right)
    p->parent->right = r;
  else
    p->parent->left = r;
  r->right = p;
  p->parent = r;
}

void KSortedMapInsertFixup(KSortedMapLinks*& root, KSortedMapLinks* node) {
  KsmPaint(node, false);
  while (node != root && KsmRed(node->parent)) {
    KSortedMapLinks* parent = node->parent;
    KSortedMapLinks* grand = parent->parent;
    const bool parentLeft = parent == grand->left;
    KSortedMapLinks* uncle = parentLeft ? grand->right : grand->left;
    if (KsmRed(uncle)) {
      KsmPaint(parent, true);
      KsmPaint(uncle, true);
      KsmPaint(grand, false);
      node = grand;
      continue;
    }
    if (parentLeft && node == parent->right) {
      KSortedMapRotateLeft(root, parent);
      node = parent;
      parent = node->parent;
    } else if (!parentLeft && node == parent->left) {
      KSortedMapRotateRight(root, parent);
      node = parent;
      parent = node->parent;
    }
    KsmPaint(parent, true);
    KsmPaint(grand, false);
    if (parentLeft)
      KSortedMapRotateRight(root, grand);
    else
      KSortedMapRotateLeft(root, grand);
    break;
  }
  KsmPaint(root, true);
}

// ---- KSortedPairMap ----

KSortedPairMap::Node* KSortedPairMap::Insert(int32_t first, int32_t second, int32_t value, bool& inserted) {
  return KsmFindOrInsert<Node>(
      mRoot, mCount, [&](const Node* n) { return Order(first, second, n); },
      [&](Node* n) {
        n->first = first;
        n->second = second;
        n->value = value;
      },
      true, inserted);
}

KSortedPairMap::Node* KSortedPairMap::Find(int32_t first, int32_t second) const {
  bool unused = false;
  KSortedMapLinks* root = mRoot;
  int32_t count = mCount;
  return KsmFindOrInsert<Node>(
      root, count, [&](const Node* n) { return Order(first, second, n); }, [](Node*) {}, false, unused);
}

int KSortedPairMap::Order(int32_t first, int32_t second, const Node* node) {
  return Before(first, second, node->first, node->second)   ? -1
         : Before(node->first, node->second, first, second) ? 1
                                                            : 0;
}

void KSortedPairMap::Destroy() {
  KsmFreeTree<Node>(mRoot);
  mRoot = nullptr;
  mCount = 0;
}

KSortedPairMap::Node* KSortedPairMap::Minimum() const {
  KSortedMapLinks* at = mRoot;
  while (at && at->left)
    at = at->left;
  return static_cast<Node*>(at);
}

KSortedPairMap::Node* KSortedPairMap::Next(Node* node) {
  KSortedMapLinks* at = node;
  if (at->right) {
    at = at->right;
    while (at->left)
      at = at->left;
    return static_cast<Node*>(at);
  }
  while (at->parent && at == at->parent->right)
    at = at->parent;
  return static_cast<Node*>(at->parent);
}

// ---- KSortedIntMap ----

KSortedIntMap::Node* KSortedIntMap::Insert(int32_t key, int32_t value, bool& inserted) {
  return KsmFindOrInsert<Node>(
      mRoot, mCount, [&](const Node* n) { return key < n->key   ? -1
                                                 : key > n->key ? 1
                                                                : 0; },
      [&](Node* n) {
        n->key = key;
        n->value = value;
      },
      true, inserted);
}

KSortedIntMap::Node* KSortedIntMap::Find(int32_t key) const {
  bool unused = false;
  KSortedMapLinks* root = mRoot;
  int32_t count = mCount;
  return KsmFindOrInsert<Node>(
      root, count, [&](const Node* n) { return key < n->key   ? -1
                                               : key > n->key ? 1
                                                              : 0; }, [](Node*) {}, false,
      unused);
}

void KSortedIntMap::Destroy() {
  KsmFreeTree<Node>(mRoot);
  mRoot = nullptr;
  mCount = 0;
}
