/*
 * Stores pairs in an array ordered by key, which both bisections rely on. Add finds the slot,
 * shifts the tail up and, for a pair placed last, marks the array for the sort that Find, SetValue
 * and GetAt run before reading. Removal closes the gap and keeps the order, so it needs no sort.
 */
#include "interchange/base/strings/KIntDictionary.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <algorithm>
#include <cstring>

// At least 1, since a block of 0 would give no room for a pair.
KIntDictionary::KIntDictionary(int blockSize) : mBlockSize(blockSize > 0 ? blockSize : 1) {}

KIntDictionary::~KIntDictionary() { Clear(); }

KIntDictionary::KIntDictionary(const KIntDictionary& other) : mBlockSize(other.mBlockSize) { CopyFrom(other); }

KIntDictionary& KIntDictionary::operator=(const KIntDictionary& other) {
  if (this != &other) {
    Clear();
    mBlockSize = other.mBlockSize;
    CopyFrom(other);
  }
  return *this;
}

// Stops at the first pair that cannot be added; a smaller GetCount than the source's shows it.
void KIntDictionary::CopyFrom(const KIntDictionary& other) {
  // Insertion by bisection leaves the copy sorted even when the source is not.
  for (int i = 0; i < other.mCount; ++i)
    if (!Add(other.mEntries[i].key, other.mEntries[i].value)) return;
}

void KIntDictionary::Clear() {
  KFbxFree(mEntries);
  mEntries = nullptr;
  mCount = 0;
  mBlocks = 0;
  mNeedsSort = false;
}

// With keys 10, 20, 30, key 25 gives 2. Key 20 gives 1: the match sets low to 1 and high to 0,
// which ends the loop, and the new pair lands before the equal one.
int KIntDictionary::InsertPosition(uint32_t key) const {
  int low = 0;
  int high = mCount - 1;
  while (high >= low) {
    const int middle = low + (high - low) / 2;
    if (mEntries[middle].key < key) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (mEntries[middle].key == key) low = middle;
    }
  }
  return low;
}

int KIntDictionary::Search(uint32_t key) const {
  int low = 0;
  int high = mCount - 1;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    if (mEntries[middle].key == key) return middle;
    if (mEntries[middle].key < key)
      low = middle + 1;
    else
      high = middle - 1;
  }
  return -1;
}

bool KIntDictionary::Add(uint32_t key, void* value) {
  // Full at counts 0, 20, 40 for blocks of 20. Growing comes before any shift, so failure leaves
  // the pairs alone.
  if (mCount == mBlocks * mBlockSize && !KFbxGrowByBlock(mEntries, mBlockSize, mBlocks)) return false;
  const int at = InsertPosition(key);
  if (at == mCount) {
    mNeedsSort = true;
  } else {
    std::memmove(mEntries + at + 1, mEntries + at, sizeof(Entry) * size_t(mCount - at));
  }
  mEntries[at] = Entry{key, value};
  ++mCount;
  return true;
}

// A null answer is ambiguous when null values are stored; the index tells the cases apart.
void* KIntDictionary::Find(uint32_t key, int* index) {
  Sort();
  const int at = Search(key);
  if (index) *index = at;
  return at < 0 ? nullptr : mEntries[at].value;
}

// The pointer goes stale once pairs are added, removed or sorted. Changing the key through it
// would break the order.
KIntDictionary::Entry* KIntDictionary::FindEntry(uint32_t key) {
  const int at = Search(key);
  return at < 0 ? nullptr : &mEntries[at];
}

bool KIntDictionary::SetValue(uint32_t key, void* value) {
  Sort();
  const int at = Search(key);
  if (at < 0) return false;
  mEntries[at].value = value;
  return true;
}

void* KIntDictionary::GetAt(int index, uint32_t* key) {
  if (index < 0 || index >= mCount) return nullptr;
  Sort();
  if (key) *key = mEntries[index].key;
  return mEntries[index].value;
}

bool KIntDictionary::RemoveAt(int index) {
  if (index < 0 || index >= mCount) return false;
  std::memmove(mEntries + index, mEntries + index + 1, sizeof(Entry) * size_t(mCount - index - 1));
  --mCount;
  return true;
}

bool KIntDictionary::Remove(uint32_t key) {
  // By position, so that a pair whose value is null can be removed too.
  int index = -1;
  Find(key, &index);
  return RemoveAt(index);
}

bool KIntDictionary::RemoveValue(void* value) {
  bool removed = false;
  for (int i = 0; i < mCount;) {
    // After a removal the next pair sits at i, so i stays put.
    if (mEntries[i].value == value) {
      RemoveAt(i);
      removed = true;
    } else {
      ++i;
    }
  }
  return removed;
}

bool KIntDictionary::Invert() {
  // Checks every value before the first swap, so a refusal leaves no half-inverted table.
  for (int i = 0; i < mCount; ++i)
    if (reinterpret_cast<uintptr_t>(mEntries[i].value) > UINT32_MAX) return false;
  for (int i = 0; i < mCount; ++i) {
    const uint32_t key = uint32_t(reinterpret_cast<uintptr_t>(mEntries[i].value));
    mEntries[i].value = reinterpret_cast<void*>(uintptr_t(mEntries[i].key));
    mEntries[i].key = key;
  }
  mNeedsSort = true;
  return Sort();
}

bool KIntDictionary::Sort() {
  if (mNeedsSort) {
    // std::sort is not stable: pairs with equal keys may trade places, and so indexes.
    std::sort(mEntries, mEntries + mCount, [](const Entry& a, const Entry& b) { return a.key < b.key; });
    mNeedsSort = false;
  }
  return true;
}
