#pragma once
// Red-black tree whose key and value types are described at run time by a
// traits table. Removed nodes park on a per-map free list and are reused by
// later insertions, so a map filled and cleared repeatedly stops allocating.
#include <cstdint>

namespace KFbxTess {

class KFbxTreeMap;

struct KFbxTreeMapNode {
  KFbxTreeMapNode* left;
  KFbxTreeMapNode* right;
  KFbxTreeMapNode* parent;
  int32_t colour;  // 1 red, 0 black
};

struct KFbxTreeMapTraits {
  int32_t nodeSize;
  int32_t keyOffset;
  int32_t valueOffset;
  bool (*less)(const void* a, const void* b);
  void (*keyCopy)(void* dst, const void* src);
  void (*valueCopy)(void* dst, const void* src);
  void (*valueDefault)(void* dst);
  void (*keyDestroy)(void* key);
  void (*valueDestroy)(void* value);
  void (*clearSubtree)(KFbxTreeMap* map, KFbxTreeMapNode* node);
  KFbxTreeMapNode* (*lowerBound)(const KFbxTreeMap* map, const void* key);
  KFbxTreeMapNode* (*upperBound)(const KFbxTreeMap* map, const void* key);
  // Descends from the root; writes the last node visited (the header when
  // empty) and returns whether the last step went left.
  bool (*insertPosition)(const KFbxTreeMap* map, const void* key, KFbxTreeMapNode** parent);
};

// Maps keyed by object address (unsigned compare).
extern const KFbxTreeMapTraits kTreeMapPointerToPointer;
extern const KFbxTreeMapTraits kTreeMapPointerToInt32;
extern const KFbxTreeMapTraits kTreeMapPointerToBool;
extern const KFbxTreeMapTraits kTreeMapInt64ToInt64;

// Generic entries built on the less function, for traits tables of other key types.
void TreeMapClearSubtree(KFbxTreeMap* map, KFbxTreeMapNode* node);
KFbxTreeMapNode* TreeMapLowerBound(const KFbxTreeMap* map, const void* key);
KFbxTreeMapNode* TreeMapUpperBound(const KFbxTreeMap* map, const void* key);
bool TreeMapInsertPosition(const KFbxTreeMap* map, const void* key, KFbxTreeMapNode** parent);

class KFbxTreeMap {
public:
  explicit KFbxTreeMap(const KFbxTreeMapTraits* traits);
  KFbxTreeMap(const KFbxTreeMap& other);
  KFbxTreeMap& operator=(const KFbxTreeMap& other) {
    Assign(other);
    return *this;
  }
  ~KFbxTreeMap();

  void Assign(const KFbxTreeMap& source);
  KFbxTreeMapNode* Find(const void* key) const;
  KFbxTreeMapNode* LowerBound(const void* key) const { return traits->lowerBound(this, key); }
  KFbxTreeMapNode* UpperBound(const void* key) const { return traits->upperBound(this, key); }
  void EqualRange(const void* key, KFbxTreeMapNode** first, KFbxTreeMapNode** last) const;
  int Count(const void* key) const;
  void* At(const void* key);
  KFbxTreeMapNode* InsertUnique(const void* key, const void* value = nullptr, bool* inserted = nullptr);
  KFbxTreeMapNode* InsertUnique(KFbxTreeMapNode* hint, const void* key, const void* value = nullptr);
  KFbxTreeMapNode* InsertEqual(const void* key, const void* value = nullptr);
  KFbxTreeMapNode* InsertEqual(KFbxTreeMapNode* hint, const void* key, const void* value);
  void Erase(KFbxTreeMapNode* node);
  void Erase(KFbxTreeMapNode* first, KFbxTreeMapNode* last);
  int EraseKey(const void* key);
  void Clear();
  void ClearNodes();
  void ReleaseFreeNodes();
  KFbxTreeMapNode* Next(KFbxTreeMapNode* node) const;
  KFbxTreeMapNode* Previous(KFbxTreeMapNode* node) const;

  KFbxTreeMapNode* End() const { return const_cast<KFbxTreeMapNode*>(&header); }
  KFbxTreeMapNode* Begin() const { return header.left; }
  KFbxTreeMapNode* Root() const { return header.parent; }
  int Size() const { return count; }
  bool Empty() const { return count == 0; }
  const KFbxTreeMapTraits* Traits() const { return traits; }
  void* Key(KFbxTreeMapNode* n) const { return reinterpret_cast<char*>(n) + traits->keyOffset; }
  void* Value(KFbxTreeMapNode* n) const { return reinterpret_cast<char*>(n) + traits->valueOffset; }
  int FreeNodeCount() const;

  // Adds a node to the free list (used by the clear-subtree entry).
  void ParkNode(KFbxTreeMapNode* node) {
    node->right = freeNodes;
    freeNodes = node;
  }

private:
  KFbxTreeMapNode* NewNode(const void* key, const void* value);
  KFbxTreeMapNode* Link(bool goLeft, KFbxTreeMapNode* parent, const void* key, const void* value);
  void ResetHeader();

  KFbxTreeMapNode header;  // left = leftmost, right = rightmost, parent = root, colour red
  int32_t count = 0;
  const KFbxTreeMapTraits* traits;
  KFbxTreeMapNode* freeNodes = nullptr;
};

}  // namespace KFbxTess
