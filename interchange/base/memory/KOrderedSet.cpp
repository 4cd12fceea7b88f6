#include "interchange/base/memory/KOrderedSet.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <cstring>

namespace {
using Node = KOrderedSet::Node;

bool IsRed(const Node* node) { return node && !node->IsBlack(); }
void SetColour(Node* node, unsigned colour) { node->colour = (node->colour & ~3u) | colour; }
}  // namespace

KOrderedSet::KOrderedSet(Compare compare, size_t nodeSize)
    : mNodeSize(nodeSize < sizeof(Node) ? sizeof(Node) : nodeSize), mCompare(compare) {}

KOrderedSet::~KOrderedSet() { Clear(); }

void KOrderedSet::RotateLeft(Node* x) {
  Node* y = x->right;
  x->right = y->left;
  if (y->left) y->left->parent = x;
  y->parent = x->parent;
  if (!x->parent)
    mRoot = y;
  else if (x == x->parent->left)
    x->parent->left = y;
  else
    x->parent->right = y;
  y->left = x;
  x->parent = y;
}

void KOrderedSet::RotateRight(Node* x) {
  Node* y = x->left;
  x->left = y->right;
  if (y->right) y->right->parent = x;
  y->parent = x->parent;
  if (!x->parent)
    mRoot = y;
  else if (x == x->parent->right)
    x->parent->right = y;
  else
    x->parent->left = y;
  y->right = x;
  x->parent = y;
}

std::pair<Node*, bool> KOrderedSet::Insert(void* value) {
  Node* parent = nullptr;
  Node* node = mRoot;
  int side = 0;
  while (node) {
    side = mCompare(value, node->value);
    if (side == 0) return {node, false};
    parent = node;
    node = side < 0 ? node->left : node->right;
  }
  auto* fresh = static_cast<Node*>(KFbxAllocate(mNodeSize));
  if (!fresh) return {nullptr, false};
  std::memset(static_cast<void*>(fresh), 0, mNodeSize);
  fresh->value = value;
  fresh->parent = parent;
  fresh->colour = eRed;
  ++mCount;
  if (!parent)
    mRoot = fresh;
  else if (side < 0)
    parent->left = fresh;
  else
    parent->right = fresh;
  InsertFixup(fresh);
  return {fresh, true};
}

void KOrderedSet::InsertFixup(Node* z) {
  while (IsRed(z->parent)) {
    Node* parent = z->parent;
    Node* grand = parent->parent;
    if (parent == grand->left) {
      Node* uncle = grand->right;
      if (IsRed(uncle)) {
        SetColour(parent, eBlack);
        SetColour(uncle, eBlack);
        SetColour(grand, eRed);
        z = grand;
      } else {
        if (z == parent->right) {
          z = parent;
          RotateLeft(z);
          parent = z->parent;
        }
        SetColour(parent, eBlack);
        SetColour(grand, eRed);
        RotateRight(grand);
      }
    } else {
      Node* uncle = grand->left;
      if (IsRed(uncle)) {
        SetColour(parent, eBlack);
        SetColour(uncle, eBlack);
        SetColour(grand, eRed);
        z = grand;
      } else {
        if (z == parent->left) {
          z = parent;
          RotateRight(z);
          parent = z->parent;
        }
        SetColour(parent, eBlack);
        SetColour(grand, eRed);
        RotateLeft(grand);
      }
    }
  }
  SetColour(mRoot, eBlack);
}

Node* KOrderedSet::Find(const void* probe) const {
  Node* node = mRoot;
  while (node) {
    int side = mCompare(probe, node->value);
    if (side == 0) return node;
    node = side < 0 ? node->left : node->right;
  }
  return nullptr;
}

void KOrderedSet::Transplant(Node* u, Node* v) {
  if (!u->parent)
    mRoot = v;
  else if (u == u->parent->left)
    u->parent->left = v;
  else
    u->parent->right = v;
  if (v) v->parent = u->parent;
}

bool KOrderedSet::Erase(const void* probe) {
  Node* z = Find(probe);
  if (!z) return false;
  Node* x = nullptr;
  Node* xParent = nullptr;
  bool removedBlack = z->IsBlack();
  if (!z->left) {
    x = z->right;
    xParent = z->parent;
    Transplant(z, z->right);
  } else if (!z->right) {
    x = z->left;
    xParent = z->parent;
    Transplant(z, z->left);
  } else {
    // The smallest node of the right subtree takes over z's links and colour.
    Node* y = z->right;
    while (y->left)
      y = y->left;
    removedBlack = y->IsBlack();
    x = y->right;
    if (y->parent == z) {
      xParent = y;
    } else {
      xParent = y->parent;
      Transplant(y, y->right);
      y->right = z->right;
      y->right->parent = y;
    }
    Transplant(z, y);
    y->left = z->left;
    y->left->parent = y;
    SetColour(y, z->colour & 3);
  }
  if (removedBlack) EraseFixup(x, xParent);
  KFbxFree(z);
  --mCount;
  return true;
}

void KOrderedSet::EraseFixup(Node* x, Node* parent) {
  while (x != mRoot && !IsRed(x)) {
    if (x == parent->left) {
      Node* w = parent->right;
      if (IsRed(w)) {
        SetColour(w, eBlack);
        SetColour(parent, eRed);
        RotateLeft(parent);
        w = parent->right;
      }
      if (!IsRed(w->left) && !IsRed(w->right)) {
        SetColour(w, eRed);
        x = parent;
        parent = x->parent;
      } else {
        if (!IsRed(w->right)) {
          SetColour(w->left, eBlack);
          SetColour(w, eRed);
          RotateRight(w);
          w = parent->right;
        }
        SetColour(w, parent->colour & 3);
        SetColour(parent, eBlack);
        if (w->right) SetColour(w->right, eBlack);
        RotateLeft(parent);
        x = mRoot;
        parent = nullptr;
      }
    } else {
      Node* w = parent->left;
      if (IsRed(w)) {
        SetColour(w, eBlack);
        SetColour(parent, eRed);
        RotateRight(parent);
        w = parent->left;
      }
      if (!IsRed(w->right) && !IsRed(w->left)) {
        SetColour(w, eRed);
        x = parent;
        parent = x->parent;
      } else {
        if (!IsRed(w->left)) {
          SetColour(w->right, eBlack);
          SetColour(w, eRed);
          RotateLeft(w);
          w = parent->left;
        }
        SetColour(w, parent->colour & 3);
        SetColour(parent, eBlack);
        if (w->left) SetColour(w->left, eBlack);
        RotateRight(parent);
        x = mRoot;
        parent = nullptr;
      }
    }
  }
  if (x) SetColour(x, eBlack);
}

Node* KOrderedSet::First() const {
  Node* node = mRoot;
  while (node && node->left)
    node = node->left;
  return node;
}

Node* KOrderedSet::Last() const {
  Node* node = mRoot;
  while (node && node->right)
    node = node->right;
  return node;
}

Node* KOrderedSet::Previous(const Node* node) {
  if (!node) return nullptr;
  if (node->left) {
    Node* previous = node->left;
    while (previous->right)
      previous = previous->right;
    return previous;
  }
  const Node* child = node;
  Node* parent = node->parent;
  while (parent && child == parent->left) {
    child = parent;
    parent = parent->parent;
  }
  return parent;
}

Node* KOrderedSet::Next(const Node* node) {
  if (!node) return nullptr;
  if (node->right) {
    Node* next = node->right;
    while (next->left)
      next = next->left;
    return next;
  }
  const Node* child = node;
  Node* parent = node->parent;
  while (parent && child == parent->right) {
    child = parent;
    parent = parent->parent;
  }
  return parent;
}

void KOrderedSet::FreeSubtree(Node* node) {
  // Iterative post-order walk: deep trees must not exhaust the stack.
  while (node) {
    if (node->left) {
      node = node->left;
    } else if (node->right) {
      node = node->right;
    } else {
      Node* parent = node->parent;
      if (parent) {
        if (parent->left == node)
          parent->left = nullptr;
        else
          parent->right = nullptr;
      }
      KFbxFree(node);
      node = parent;
    }
  }
}

void KOrderedSet::Clear() {
  FreeSubtree(mRoot);
  mRoot = nullptr;
  mCount = 0;
}
