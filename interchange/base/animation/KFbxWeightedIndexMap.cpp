/*
 * Stores weighted links between two sets of elements as one growable list per element on each
 * side. AddLink writes every link into both lists or into neither, and Normalize rescales one side
 * and carries the new weights over to the other. The other methods go through List, which turns a
 * bad side or element into null, or check the side themselves.
 */
#include "interchange/base/animation/KFbxWeightedIndexMap.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <cmath>
#include <new>

KFbxWeightedIndexMap::KFbxWeightedIndexMap(int sourceCount, int destinationCount) {
  Init(sourceCount, destinationCount);
}

KFbxWeightedIndexMap::~KFbxWeightedIndexMap() { Clear(); }

void KFbxWeightedIndexMap::Clear() {
  for (int side = 0; side < 2; ++side) {
    for (int e = mCounts[side] - 1; e >= 0; --e)
      KFbxFree(mSides[side][e].links);
    KFbxFree(mSides[side]);
    mSides[side] = nullptr;
    mCounts[side] = 0;
  }
}

void KFbxWeightedIndexMap::Init(int sourceCount, int destinationCount) {
  Clear();
  const int counts[2] = {sourceCount, destinationCount};
  for (int side = 0; side < 2; ++side) {
    if (counts[side] <= 0) continue;
    auto* lists = static_cast<LinkList*>(KFbxAllocate(sizeof(LinkList) * size_t(counts[side])));
    // A side whose allocation fails keeps a count of 0, so List refuses all its elements.
    if (!lists) continue;
    for (int e = 0; e < counts[side]; ++e)
      new (&lists[e]) LinkList();
    mSides[side] = lists;
    mCounts[side] = counts[side];
  }
}

KFbxWeightedIndexMap::LinkList* KFbxWeightedIndexMap::List(int side, int element) const {
  if (side < 0 || side > 1 || element < 0 || element >= mCounts[side]) return nullptr;
  return &mSides[side][element];
}

bool KFbxWeightedIndexMap::Append(LinkList& list, int index, double weight) {
  if (list.count == list.capacity) {
    // Capacity grows 4, 8, 16 and so on. The list's fields change only after the new block has
    // been obtained, so a failed append leaves the count and capacity as they were.
    const int32_t capacity = list.capacity ? list.capacity * 2 : 4;
    void* block = KFbxReallocate(list.links, sizeof(KFbxWeightedLink) * size_t(capacity));
    if (!block) return false;
    list.links = static_cast<KFbxWeightedLink*>(block);
    list.capacity = capacity;
  }
  list.links[list.count++] = KFbxWeightedLink{index, weight};
  return true;
}

bool KFbxWeightedIndexMap::AddLink(int sourceIndex, int destinationIndex, double weight) {
  LinkList* source = List(eSource, sourceIndex);
  LinkList* destination = List(eDestination, destinationIndex);
  if (!source || !destination) return false;
  if (!Append(*source, destinationIndex, weight)) return false;
  if (!Append(*destination, sourceIndex, weight)) {
    // Dropping the count takes back the link just appended to the source, so no link exists on one
    // side alone.
    --source->count;
    return false;
  }
  return true;
}

int KFbxWeightedIndexMap::GetCount(int side) const { return side == 0 || side == 1 ? mCounts[side] : 0; }

int KFbxWeightedIndexMap::GetLinkCount(int side, int element) const {
  const LinkList* list = List(side, element);
  return list ? list->count : 0;
}

const KFbxWeightedIndexMap::KFbxWeightedLink* KFbxWeightedIndexMap::GetLink(int side, int element, int k) const {
  const LinkList* list = List(side, element);
  if (!list || k < 0 || k >= list->count) return nullptr;
  return &list->links[k];
}

int KFbxWeightedIndexMap::FindLink(int side, int element, int other) const {
  const LinkList* list = List(side, element);
  if (!list) return -1;
  for (int k = 0; k < list->count; ++k)
    if (list->links[k].mIndex == other) return k;
  return -1;
}

double KFbxWeightedIndexMap::GetWeightSum(int side, int element, bool absolute) const {
  const LinkList* list = List(side, element);
  double sum = 0.0;
  if (!list) return sum;
  for (int k = 0; k < list->count; ++k)
    sum += absolute ? std::fabs(list->links[k].mWeight) : list->links[k].mWeight;
  return sum;
}

void KFbxWeightedIndexMap::Normalize(int side, bool absolute) {
  if (side != 0 && side != 1) return;
  const int otherSide = 1 - side;
  for (int e = 0; e < mCounts[side]; ++e) {
    LinkList& list = mSides[side][e];
    // The sum is taken before any weight in this list changes. Weights -1 and 3 give -0.5 and 1.5
    // with the signed sum 2, but 0.25 and 0.75 with the absolute sum 4. Because the mirrors are
    // rewritten too, normalizing one side changes the sums of the other.
    const double sum = GetWeightSum(side, e, absolute);
    for (int k = 0; k < list.count; ++k) {
      KFbxWeightedLink& link = list.links[k];
      double weight = sum != 0.0 ? link.mWeight / sum : 0.0;
      if (absolute) weight = std::fabs(weight);
      link.mWeight = weight;
      // The mirror of the n-th link to this element is the n-th link back,
      // both lists having been filled in the same order.
      int occurrence = 0;
      // Repeated links between the same two elements are told apart by rank: the second link to
      // element 5 has occurrence 1, so the search below passes over one link back to e and updates
      // the next.
      for (int q = 0; q < k; ++q)
        if (list.links[q].mIndex == link.mIndex) ++occurrence;
      LinkList* mirror = List(otherSide, link.mIndex);
      if (!mirror) continue;
      for (int q = 0; q < mirror->count; ++q) {
        if (mirror->links[q].mIndex != e) continue;
        if (occurrence-- == 0) {
          mirror->links[q].mWeight = weight;
          break;
        }
      }
    }
  }
}
