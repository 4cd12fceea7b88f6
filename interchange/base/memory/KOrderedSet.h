#pragma once
// KOrderedSet: ordered set of record pointers kept as a red-black tree. Keys are
// computed from the values by the owner's comparison and are unique. Nodes of the
// owner-given size come from the kit's allocation hook; the set never owns the
// records its values point to. Not locked: one thread at a time.

#include <cstddef>
#include <utility>

class KOrderedSet {
public:
  // Negative, 0 or positive as the key of a orders before, equal to or after b's.
  using Compare = int (*)(const void* a, const void* b);

  enum EColour { eRed = 0, eBlack = 1 };

  struct Node {
    void* value;
    Node* parent;
    Node* left;
    Node* right;
    unsigned colour;  // in the two lowest bits: 0 red, 1 black
    bool IsBlack() const { return (colour & 3) == eBlack; }
  };

  // nodeSize below sizeof(Node) is raised to it.
  KOrderedSet(Compare compare, size_t nodeSize = sizeof(Node));
  ~KOrderedSet();
  KOrderedSet(const KOrderedSet&) = delete;
  KOrderedSet& operator=(const KOrderedSet&) = delete;

  // The node of value's key and whether it was inserted (false: an equal key
  // exists and nothing changed). {null, false} when a node cannot be allocated.
  std::pair<Node*, bool> Insert(void* value);
  Node* Find(const void* probe) const;
  // False when no node has the probe's key.
  bool Erase(const void* probe);
  Node* First() const;
  static Node* Next(const Node* node);
  Node* Last() const;
  static Node* Previous(const Node* node);
  void Clear();

  int GetCount() const { return mCount; }
  const Node* GetRoot() const { return mRoot; }

private:
  void RotateLeft(Node* x);
  void RotateRight(Node* x);
  void InsertFixup(Node* z);
  void EraseFixup(Node* x, Node* xParent);
  void Transplant(Node* u, Node* v);
  void FreeSubtree(Node* node);

  Node* mRoot = nullptr;
  int mCount = 0;
  size_t mNodeSize;
  Compare mCompare;
};
