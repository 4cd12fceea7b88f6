#pragma once
// The geometry converter's two ordered maps with integer keys, red-black
// trees whose nodes come from the kit's memory hooks. KSortedPairMap orders
// (first, second) pairs by first ascending, then second descending;
// KSortedIntMap orders single keys ascending. Keys are unique. A node that
// cannot be allocated is not inserted (null node, false).

#include <cstdint>

struct KSortedMapLinks {
  KSortedMapLinks* parent = nullptr;
  KSortedMapLinks* left = nullptr;
  KSortedMapLinks* right = nullptr;
  uint32_t colour = 0;  // lowest two bits: 0 red, 1 black
};

// The red-black fix-up after linking a new red node, shared by both maps.
void KSortedMapInsertFixup(KSortedMapLinks*& root, KSortedMapLinks* node);
// Rotations about a node (its child takes its place under its parent).
void KSortedMapRotateLeft(KSortedMapLinks*& root, KSortedMapLinks* node);
void KSortedMapRotateRight(KSortedMapLinks*& root, KSortedMapLinks* node);

class KSortedPairMap {
public:
  struct Node : KSortedMapLinks {
    int32_t first, second, value;
  };
  KSortedPairMap() = default;
  KSortedPairMap(const KSortedPairMap&) = delete;
  KSortedPairMap& operator=(const KSortedPairMap&) = delete;
  ~KSortedPairMap() { Destroy(); }

  // The existing node and false, or the new node and true.
  Node* Insert(int32_t first, int32_t second, int32_t value, bool& inserted);
  Node* Find(int32_t first, int32_t second) const;
  void Destroy();
  int Count() const { return mCount; }
  // In key order (null after the last).
  Node* Minimum() const;
  static Node* Next(Node* node);

private:
  static bool Before(int32_t af, int32_t as, int32_t bf, int32_t bs) { return af < bf || (af == bf && as > bs); }
  static int Order(int32_t first, int32_t second, const Node* node);
  KSortedMapLinks* mRoot = nullptr;
  int32_t mCount = 0;
};

class KSortedIntMap {
public:
  struct Node : KSortedMapLinks {
    int32_t key, value;
  };
  KSortedIntMap() = default;
  KSortedIntMap(const KSortedIntMap&) = delete;
  KSortedIntMap& operator=(const KSortedIntMap&) = delete;
  ~KSortedIntMap() { Destroy(); }

  Node* Insert(int32_t key, int32_t value, bool& inserted);
  // The caller's walk from the root: left for a smaller key, right for a larger one.
  Node* Root() const { return static_cast<Node*>(mRoot); }
  Node* Find(int32_t key) const;
  void Destroy();
  int Count() const { return mCount; }

private:
  KSortedMapLinks* mRoot = nullptr;
  int32_t mCount = 0;
};
