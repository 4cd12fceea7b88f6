#pragma once
// KFbxWeightedIndexMap: weighted links between the elements of a source set
// (side 0) and a destination set (side 1), readable from either side. Every
// link is kept twice, in the source element's list and in the destination
// element's list, with the same weight; lists keep the order of addition.
// Element indexes come from files: anything outside a side is refused (false,
// null, 0 or -1) and nothing is stored.

#include <cstdint>

class KFbxWeightedIndexMap {
public:
  enum ESide { eSource = 0, eDestination = 1 };

  // One link as seen from an element: the element on the other side and the weight.
  struct KFbxWeightedLink {
    int32_t mIndex;
    double mWeight;
  };

  KFbxWeightedIndexMap(int sourceCount = 0, int destinationCount = 0);
  ~KFbxWeightedIndexMap();
  KFbxWeightedIndexMap(const KFbxWeightedIndexMap&) = delete;
  KFbxWeightedIndexMap& operator=(const KFbxWeightedIndexMap&) = delete;

  // Drops every list, then that many empty lists on each side (negative: none).
  void Init(int sourceCount, int destinationCount);
  bool AddLink(int sourceIndex, int destinationIndex, double weight);

  int GetCount(int side) const;
  int GetLinkCount(int side, int element) const;
  // The names the geometry converter and the writers use: elements of a side,
  // and relations of one element (0 outside the side, as above).
  int CountElements(int side) const { return GetCount(side); }
  int CountRelations(int side, int element) const { return GetLinkCount(side, element); }
  // Null outside the side, the element's links or on a failed side.
  const KFbxWeightedLink* GetLink(int side, int element, int k) const;
  // Position of the first link to `other` in the element's list, -1 when none.
  int FindLink(int side, int element, int other) const;
  double GetWeightSum(int side, int element, bool absolute) const;
  // Each link weight over its element's sum (absolute: over the absolute sum,
  // the quotient made absolute); 0 for a zero sum. The mirrored link gets
  // the same weight.
  void Normalize(int side, bool absolute);

private:
  struct LinkList {
    int32_t count = 0;
    int32_t capacity = 0;
    KFbxWeightedLink* links = nullptr;
  };
  void Clear();
  LinkList* List(int side, int element) const;
  static bool Append(LinkList& list, int index, double weight);

  LinkList* mSides[2] = {nullptr, nullptr};
  int32_t mCounts[2] = {0, 0};
};

// The names other parts of the kit use for the same correspondence table.
using KFbxIndexWeightTable = KFbxWeightedIndexMap;
using KFbxWeightedRelationTable = KFbxWeightedIndexMap;
