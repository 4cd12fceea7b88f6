/*
 * Implements a red-black tree whose nodes carry the key and value bytes behind the node record,
 * with sizes, offsets, comparison and copying supplied by a traits table. The header acts as a
 * sentinel: its parent is the root, its left and right are the smallest and largest nodes, and its
 * address is End(). Inserting finds a parent through the table, then Link attaches a red node and
 * recolours; Erase unlinks, rebalances and parks the node. Parked nodes are chained through their
 * right pointer, and NewNode takes from that chain before it calls malloc.
 */
#include "interchange/geometry/tessellation/KFbxTreeMap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace KFbxTess {

namespace {
constexpr int32_t kTmRed = 1;
constexpr int32_t kTmBlack = 0;
// Keys start right behind the node record. Where that record takes 32 bytes, a pointer-to-bool
// node has its key at 32, its value at 40 and a size of 41.
constexpr int32_t kTmKeyOffset = int32_t(sizeof(KFbxTreeMapNode));

// Both arguments are addresses of keys, not the keys themselves, so a caller passes the address of
// its pointer variable.
bool TmPointerLess(const void* a, const void* b) {
  uintptr_t x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return x < y;
}
bool TmInt64Less(const void* a, const void* b) {
  int64_t x, y;
  std::memcpy(&x, a, 8);
  std::memcpy(&y, b, 8);
  return x < y;
}
void TmCopy8(void* d, const void* s) {
  if (d) std::memcpy(d, s, 8);
}
void TmCopy4(void* d, const void* s) {
  if (d) std::memcpy(d, s, 4);
}
void TmCopy1(void* d, const void* s) {
  if (d) std::memcpy(d, s, 1);
}
void TmZero8(void* d) { std::memset(d, 0, 8); }
void TmZero4(void* d) { std::memset(d, 0, 4); }
void TmZero1(void* d) { std::memset(d, 0, 1); }
void TmNoDestroy(void*) {}

KFbxTreeMapNode* TmMinimum(KFbxTreeMapNode* x) {
  while (x->left)
    x = x->left;
  return x;
}
KFbxTreeMapNode* TmMaximum(KFbxTreeMapNode* x) {
  while (x->right)
    x = x->right;
  return x;
}

// Requires x->right. The left subtree of y holds the keys between x and y, so it can become x's
// right subtree without changing the order. root refers to header.parent, so a rotation at the top
// updates the header too.
void TmRotateLeft(KFbxTreeMapNode* x, KFbxTreeMapNode*& root) {
  KFbxTreeMapNode* y = x->right;
  x->right = y->left;
  if (y->left) y->left->parent = x;
  y->parent = x->parent;
  if (x == root)
    root = y;
  else if (x == x->parent->left)
    x->parent->left = y;
  else
    x->parent->right = y;
  y->left = x;
  x->parent = y;
}

void TmRotateRight(KFbxTreeMapNode* x, KFbxTreeMapNode*& root) {
  KFbxTreeMapNode* y = x->left;
  x->left = y->right;
  if (y->right) y->right->parent = x;
  y->parent = x->parent;
  if (x == root)
    root = y;
  else if (x == x->parent->right)
    x->parent->right = y;
  else
    x->parent->left = y;
  y->right = x;
  x->parent = y;
}

// A new red node keeps the black heights equal but may sit under a red parent. A red uncle lets
// recolouring move that conflict two levels up; otherwise one or two rotations end it. A red
// parent is not the root, which is black, so the grandparent exists.
void TmInsertFixup(KFbxTreeMapNode* x, KFbxTreeMapNode*& root) {
  while (x != root && x->parent->colour == kTmRed) {
    KFbxTreeMapNode* xpp = x->parent->parent;
    if (x->parent == xpp->left) {
      KFbxTreeMapNode* y = xpp->right;
      if (y && y->colour == kTmRed) {
        x->parent->colour = kTmBlack;
        y->colour = kTmBlack;
        xpp->colour = kTmRed;
        x = xpp;
      } else {
        // An inner child is first rotated to the outside. With grandparent 30, its left child 10
        // and a new 20, 20 moves above 10, and the rotation at 30 then makes 20 the parent of
        // both.
        if (x == x->parent->right) {
          x = x->parent;
          TmRotateLeft(x, root);
        }
        x->parent->colour = kTmBlack;
        xpp->colour = kTmRed;
        TmRotateRight(xpp, root);
      }
    } else {
      KFbxTreeMapNode* y = xpp->left;
      if (y && y->colour == kTmRed) {
        x->parent->colour = kTmBlack;
        y->colour = kTmBlack;
        xpp->colour = kTmRed;
        x = xpp;
      } else {
        if (x == x->parent->left) {
          x = x->parent;
          TmRotateRight(x, root);
        }
        x->parent->colour = kTmBlack;
        xpp->colour = kTmRed;
        TmRotateLeft(xpp, root);
      }
    }
  }
  // Recolouring can turn the root red; painting it black adds one black node to every path alike.
  root->colour = kTmBlack;
}

bool TmIsBlack(const KFbxTreeMapNode* n) { return !n || n->colour == kTmBlack; }

// Unlinks z and rebalances; returns the node that left the tree (z itself).
KFbxTreeMapNode* TmRebalanceForErase(KFbxTreeMapNode* z, KFbxTreeMapNode& header) {
  KFbxTreeMapNode*& root = header.parent;
  KFbxTreeMapNode*& leftmost = header.left;
  KFbxTreeMapNode*& rightmost = header.right;
  KFbxTreeMapNode* y = z;
  KFbxTreeMapNode* x = nullptr;
  // x, the node that moves up into the gap, may be null, so its parent is tracked separately.
  KFbxTreeMapNode* xParent = nullptr;
  if (!y->left)
    x = y->right;
  else if (!y->right)
    x = y->left;
  else {
    // With two children, the in-order successor takes z's place. It has no left child, so only its
    // right child has to move up.
    y = TmMinimum(y->right);
    x = y->right;
  }
  if (y != z) {
    z->left->parent = y;
    y->left = z->left;
    if (y != z->right) {
      xParent = y->parent;
      if (x) x->parent = y->parent;
      y->parent->left = x;
      y->right = z->right;
      z->right->parent = y;
    } else {
      xParent = y;
    }
    if (root == z)
      root = y;
    else if (z->parent->left == z)
      z->parent->left = y;
    else
      z->parent->right = y;
    y->parent = z->parent;
    // The successor takes z's colour and z takes the successor's. The colour test below therefore
    // sees the colour that really disappeared from the tree, further down.
    std::swap(y->colour, z->colour);
    y = z;
  } else {
    xParent = y->parent;
    if (x) x->parent = y->parent;
    if (root == z)
      root = x;
    else if (z->parent->left == z)
      z->parent->left = x;
    else
      z->parent->right = x;
    // A leftmost z has no left child, so x is its right subtree here. When the last node goes,
    // z->parent is the header, and both ends point back to it as in an empty map.
    if (leftmost == z) leftmost = z->right ? TmMinimum(x) : z->parent;
    if (rightmost == z) rightmost = z->left ? TmMaximum(x) : z->parent;
  }
  // Losing a red node leaves black heights intact. Losing a black one leaves the paths through x
  // one short, and the loop either passes that deficit upwards or ends it with rotations.
  if (y->colour != kTmRed) {
    while (x != root && TmIsBlack(x)) {
      if (x == xParent->left) {
        KFbxTreeMapNode* w = xParent->right;
        // A red sibling is rotated above xParent, which gives x a black sibling; the cases below
        // rely on that.
        if (w->colour == kTmRed) {
          w->colour = kTmBlack;
          xParent->colour = kTmRed;
          TmRotateLeft(xParent, root);
          w = xParent->right;
        }
        // Turning w red makes its side one short as well, so the deficit now belongs to xParent.
        if (TmIsBlack(w->left) && TmIsBlack(w->right)) {
          w->colour = kTmRed;
          x = xParent;
          xParent = xParent->parent;
        } else {
          // The closing rotation needs a red child on the far side of w, so a red near child is
          // rotated into that place first.
          if (TmIsBlack(w->right)) {
            w->left->colour = kTmBlack;
            w->colour = kTmRed;
            TmRotateRight(w, root);
            w = xParent->right;
          }
          w->colour = xParent->colour;
          xParent->colour = kTmBlack;
          if (w->right) w->right->colour = kTmBlack;
          TmRotateLeft(xParent, root);
          break;
        }
      } else {
        KFbxTreeMapNode* w = xParent->left;
        if (w->colour == kTmRed) {
          w->colour = kTmBlack;
          xParent->colour = kTmRed;
          TmRotateRight(xParent, root);
          w = xParent->left;
        }
        if (TmIsBlack(w->right) && TmIsBlack(w->left)) {
          w->colour = kTmRed;
          x = xParent;
          xParent = xParent->parent;
        } else {
          if (TmIsBlack(w->left)) {
            w->right->colour = kTmBlack;
            w->colour = kTmRed;
            TmRotateLeft(w, root);
            w = xParent->left;
          }
          w->colour = xParent->colour;
          xParent->colour = kTmBlack;
          if (w->left) w->left->colour = kTmBlack;
          TmRotateRight(xParent, root);
          break;
        }
      }
    }
    // A red x supplies the missing black when repainted.
    if (x) x->colour = kTmBlack;
  }
  return y;
}
}  // namespace

// Recurses to the right and loops to the left, so recursion is no deeper than the tree. The right
// subtree must be finished before ParkNode, which overwrites node->right with the free-list link.
void TreeMapClearSubtree(KFbxTreeMap* map, KFbxTreeMapNode* node) {
  while (node) {
    TreeMapClearSubtree(map, node->right);
    KFbxTreeMapNode* left = node->left;
    map->ParkNode(node);
    node = left;
  }
}

// Keeps the last node that was not less than key while descending. For keys 10, 20, 20, 30 and key
// 20 this is the first 20, while the upper bound is 30; without a match both give End().
KFbxTreeMapNode* TreeMapLowerBound(const KFbxTreeMap* map, const void* key) {
  auto less = map->Traits()->less;
  KFbxTreeMapNode* y = map->End();
  for (KFbxTreeMapNode* x = map->Root(); x;) {
    if (!less(map->Key(x), key)) {
      y = x;
      x = x->left;
    } else {
      x = x->right;
    }
  }
  return y;
}

KFbxTreeMapNode* TreeMapUpperBound(const KFbxTreeMap* map, const void* key) {
  auto less = map->Traits()->less;
  KFbxTreeMapNode* y = map->End();
  for (KFbxTreeMapNode* x = map->Root(); x;) {
    if (less(key, map->Key(x))) {
      y = x;
      x = x->left;
    } else {
      x = x->right;
    }
  }
  return y;
}

// Equal keys descend to the right. An empty map yields the header and true, which InsertUnique
// recognises because header.left is then the header itself.
bool TreeMapInsertPosition(const KFbxTreeMap* map, const void* key, KFbxTreeMapNode** parent) {
  auto less = map->Traits()->less;
  KFbxTreeMapNode* y = map->End();
  bool left = true;
  for (KFbxTreeMapNode* x = map->Root(); x;) {
    y = x;
    left = less(key, map->Key(x));
    x = left ? x->left : x->right;
  }
  *parent = y;
  return left;
}

const KFbxTreeMapTraits kTreeMapPointerToPointer = {kTmKeyOffset + 16,
                                                    kTmKeyOffset,
                                                    kTmKeyOffset + 8,
                                                    TmPointerLess,
                                                    TmCopy8,
                                                    TmCopy8,
                                                    TmZero8,
                                                    nullptr,
                                                    nullptr,
                                                    TreeMapClearSubtree,
                                                    TreeMapLowerBound,
                                                    TreeMapUpperBound,
                                                    TreeMapInsertPosition};
const KFbxTreeMapTraits kTreeMapPointerToInt32 = {
    kTmKeyOffset + 12, kTmKeyOffset,      kTmKeyOffset + 8,     TmPointerLess, TmCopy8,
    TmCopy4,           TmZero4,           TmNoDestroy,          nullptr,       TreeMapClearSubtree,
    TreeMapLowerBound, TreeMapUpperBound, TreeMapInsertPosition};
const KFbxTreeMapTraits kTreeMapPointerToBool = {
    kTmKeyOffset + 9,  kTmKeyOffset,      kTmKeyOffset + 8,     TmPointerLess, TmCopy8,
    TmCopy1,           TmZero1,           TmNoDestroy,          nullptr,       TreeMapClearSubtree,
    TreeMapLowerBound, TreeMapUpperBound, TreeMapInsertPosition};
const KFbxTreeMapTraits kTreeMapInt64ToInt64 = {kTmKeyOffset + 16,
                                                kTmKeyOffset,
                                                kTmKeyOffset + 8,
                                                TmInt64Less,
                                                TmCopy8,
                                                TmCopy8,
                                                TmZero8,
                                                nullptr,
                                                nullptr,
                                                TreeMapClearSubtree,
                                                TreeMapLowerBound,
                                                TreeMapUpperBound,
                                                TreeMapInsertPosition};

KFbxTreeMap::KFbxTreeMap(const KFbxTreeMapTraits* traits) : traits(traits) { ResetHeader(); }

KFbxTreeMap::KFbxTreeMap(const KFbxTreeMap& other) : traits(other.traits) {
  // Assign starts with Clear, which reads header.parent, so the header must be valid first.
  ResetHeader();
  Assign(other);
}

// Clearing only moves the nodes to the free list; releasing that list afterwards frees them.
KFbxTreeMap::~KFbxTreeMap() {
  ClearNodes();
  ReleaseFreeNodes();
}

void KFbxTreeMap::ResetHeader() {
  // Pointing both ends at the header makes Begin() equal End() in an empty map.
  header.left = header.right = &header;
  header.parent = nullptr;
  header.colour = kTmRed;
  count = 0;
}

// The source is walked in ascending order, so the End() hint attaches each larger key at the right
// end without a descent. The traits of this map stay in force, so both maps need the same key and
// value layout.
void KFbxTreeMap::Assign(const KFbxTreeMap& source) {
  if (&source == this) return;
  Clear();
  for (KFbxTreeMapNode* n = source.Begin(); n != source.End(); n = source.Next(n))
    InsertUnique(End(), source.Key(n), source.Value(n));
}

KFbxTreeMapNode* KFbxTreeMap::Find(const void* key) const {
  KFbxTreeMapNode* n = LowerBound(key);
  // The lower bound is not less than key; if key is not less than it either, the two are equal.
  if (n == End() || traits->less(key, Key(n))) return End();
  return n;
}

void KFbxTreeMap::EqualRange(const void* key, KFbxTreeMapNode** first, KFbxTreeMapNode** last) const {
  *first = LowerBound(key);
  *last = UpperBound(key);
}

int KFbxTreeMap::Count(const void* key) const {
  int n = 0;
  for (KFbxTreeMapNode *a = LowerBound(key), *b = UpperBound(key); a != b; a = Next(a))
    ++n;
  return n;
}

// Inserts a default value when the key is absent, so a lookup through here can grow the map. Find
// leaves it unchanged.
void* KFbxTreeMap::At(const void* key) { return Value(InsertUnique(key)); }

KFbxTreeMapNode* KFbxTreeMap::NewNode(const void* key, const void* value) {
  KFbxTreeMapNode* n = freeNodes;
  if (n) {
    // A parked node always fits, since the traits, and so the node size, stay fixed for the map's
    // lifetime.
    freeNodes = n->right;
  } else {
    n = static_cast<KFbxTreeMapNode*>(std::malloc(size_t(traits->nodeSize)));
    if (!n) throw std::bad_alloc();
  }
  traits->keyCopy(Key(n), key);
  if (value)
    traits->valueCopy(Value(n), value);
  else
    traits->valueDefault(Value(n));
  return n;
}

KFbxTreeMapNode* KFbxTreeMap::Link(bool goLeft, KFbxTreeMapNode* parent, const void* key, const void* value) {
  // The node is obtained before any pointer changes, so a bad_alloc leaves the tree as it was.
  KFbxTreeMapNode* x = NewNode(key, value);
  x->parent = parent;
  x->left = x->right = nullptr;
  x->colour = kTmRed;
  // A first node hangs to the left of the header, so this branch also sets header.left for it.
  if (parent == &header || goLeft || traits->less(key, Key(parent))) {
    parent->left = x;
    if (parent == &header) {
      header.parent = x;
      header.right = x;
    } else if (parent == header.left) {
      header.left = x;
    }
  } else {
    parent->right = x;
    if (parent == header.right) header.right = x;
  }
  TmInsertFixup(x, header.parent);
  ++count;
  return x;
}

// An existing key keeps its value, and its node is returned. With 20 at the root over 10 and 30,
// inserting 25 stops left of 30; the predecessor 20 is smaller, so 25 is linked. Inserting 20
// stops at the same place, but the predecessor is not smaller, so it is returned.
KFbxTreeMapNode* KFbxTreeMap::InsertUnique(const void* key, const void* value, bool* inserted) {
  KFbxTreeMapNode* parent;
  const bool left = traits->insertPosition(this, key, &parent);
  KFbxTreeMapNode* j = parent;
  if (left) {
    if (j == header.left) {
      if (inserted) *inserted = true;
      return Link(true, parent, key, value);
    }
    j = Previous(j);
  }
  if (traits->less(Key(j), key)) {
    if (inserted) *inserted = true;
    return Link(left, parent, key, value);
  }
  if (inserted) *inserted = false;
  return j;
}

// The hint is the node expected to follow key. A wrong hint costs only the extra comparisons, as
// the full descent then decides.
KFbxTreeMapNode* KFbxTreeMap::InsertUnique(KFbxTreeMapNode* hint, const void* key, const void* value) {
  auto less = traits->less;
  if (count > 0) {
    if (hint == header.left && hint != &header) {
      if (less(key, Key(hint))) return Link(true, hint, key, value);
    } else if (hint == &header) {
      if (less(Key(header.right), key)) return Link(false, header.right, key, value);
    } else {
      KFbxTreeMapNode* before = Previous(hint);
      if (less(Key(before), key) && less(key, Key(hint))) {
        // Of two neighbours in order, either the first has no right child or the second has no
        // left child, so one of these places is free.
        if (!before->right) return Link(false, before, key, value);
        return Link(true, hint, key, value);
      }
    }
  }
  return InsertUnique(key, value);
}

// Equal keys go to the right, so a new entry lands after those already present.
KFbxTreeMapNode* KFbxTreeMap::InsertEqual(const void* key, const void* value) {
  KFbxTreeMapNode* y = &header;
  for (KFbxTreeMapNode* x = header.parent; x;) {
    y = x;
    x = traits->less(key, Key(x)) ? x->left : x->right;
  }
  return Link(y == &header || traits->less(key, Key(y)), y, key, value);
}

KFbxTreeMapNode* KFbxTreeMap::InsertEqual(KFbxTreeMapNode*, const void* key, const void* value) {
  return InsertEqual(key, value);
}

void KFbxTreeMap::Erase(KFbxTreeMapNode* node) {
  KFbxTreeMapNode* y = TmRebalanceForErase(node, header);
  if (traits->keyDestroy) traits->keyDestroy(Key(y));
  if (traits->valueDestroy) traits->valueDestroy(Value(y));
  ParkNode(y);
  --count;
}

void KFbxTreeMap::Erase(KFbxTreeMapNode* first, KFbxTreeMapNode* last) {
  if (first == header.left && last == &header) {
    Clear();
    return;
  }
  while (first != last) {
    // The successor is taken first because Erase reuses the node's right pointer for the free
    // list.
    KFbxTreeMapNode* next = Next(first);
    Erase(first);
    first = next;
  }
}

// One descent: the equal keys follow the lower bound in order.
int KFbxTreeMap::EraseKey(const void* key) {
  const int before = count;
  KFbxTreeMapNode* n = LowerBound(key);
  while (n != &header && !traits->less(key, Key(n))) {
    KFbxTreeMapNode* next = Next(n);
    Erase(n);
    n = next;
  }
  return before - count;
}

void KFbxTreeMap::Clear() {
  ClearNodes();
  ResetHeader();
}

// Leaves header and count untouched, so the map is unusable until ResetHeader runs, as Clear does.
void KFbxTreeMap::ClearNodes() {
  if (header.parent) traits->clearSubtree(this, header.parent);
}

void KFbxTreeMap::ReleaseFreeNodes() {
  while (freeNodes) {
    KFbxTreeMapNode* n = freeNodes;
    freeNodes = n->right;
    std::free(n);
  }
}

int KFbxTreeMap::FreeNodeCount() const {
  int n = 0;
  for (KFbxTreeMapNode* f = freeNodes; f; f = f->right)
    ++n;
  return n;
}

KFbxTreeMapNode* KFbxTreeMap::Next(KFbxTreeMapNode* x) const {
  if (x->right) return TmMinimum(x->right);
  KFbxTreeMapNode* y = x->parent;
  while (x == y->right) {
    x = y;
    y = y->parent;
  }
  // If the root is also the largest node, the climb passes through the header and back to the
  // root; x is then the header, the correct End().
  return x->right != y ? y : x;
}

// From End() this gives the largest node. The leftmost node must not be passed, as it has no
// predecessor; the insert functions test for it beforehand.
KFbxTreeMapNode* KFbxTreeMap::Previous(KFbxTreeMapNode* x) const {
  if (x == &header) return header.right;
  if (x->left) return TmMaximum(x->left);
  KFbxTreeMapNode* y = x->parent;
  while (x == y->left) {
    x = y;
    y = y->parent;
  }
  return y;
}

}  // namespace KFbxTess
