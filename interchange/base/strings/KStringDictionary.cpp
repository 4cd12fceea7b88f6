/*
 * Keeps the entry array ordered by CompareKeys so that Add and Find can use binary search.
 * Changing the case sensitivity only sets mNeedsSort; the next call that depends on the order runs
 * Sort first. An index therefore stays meaningful only until an Add, a removal or a change of case
 * sensitivity.
 */
#include "interchange/base/strings/KStringDictionary.h"

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/strings/KString.h"

#include <algorithm>
#include <climits>
#include <cstring>

KStringDictionary::KStringDictionary(int blockSize) : mBlockSize(blockSize > 0 ? blockSize : 1) {}

KStringDictionary::~KStringDictionary() { Clear(); }

int KStringDictionary::CompareKeys(const char* a, const char* b) const {
  if (mCaseSensitive) return std::strcmp(a, b);  // compares as unsigned bytes
  return KFbxCompareIgnoreCase(a, b);
}

void KStringDictionary::SetCaseSensitive(bool caseSensitive) {
  if (caseSensitive != mCaseSensitive) {
    mCaseSensitive = caseSensitive;
    mNeedsSort = true;
  }
}

void KStringDictionary::Clear() {
  for (int i = 0; i < mCount; ++i)
    KFbxFree(mEntries[i].key);
  KFbxFree(mEntries);
  mEntries = nullptr;
  mCount = 0;
  mBlocks = 0;
  mNeedsSort = false;
}

bool KStringDictionary::Add(const char* key, void* value) {
  if (!key) return false;
  // With mBlocks at 0 the test reads 0 == 0, so the first Add allocates; with blocks of 20 the
  // 21st Add grows the array again.
  if (mCount == mBlocks * mBlockSize && !KFbxGrowByBlock(mEntries, mBlockSize, mBlocks)) return false;
  // Copied before any entry moves, so a failed copy leaves the count and the entries as they were.
  char* copy = KFbxDuplicateText(key);
  if (!copy) return false;
  int low = 0;
  if (mCount > 0) {
    Sort();
    int high = mCount;
    while (low < high) {
      int middle = low + (high - low) / 2;
      // Lower bound: the search ends at the first key that is not less than the new one. Adding
      // "b" to a, b, c ends with low = 1, ahead of the existing b.
      if (CompareKeys(mEntries[middle].key, key) < 0)
        low = middle + 1;
      else
        high = middle;
    }
  }
  std::memmove(mEntries + low + 1, mEntries + low, sizeof(Entry) * size_t(mCount - low));
  mEntries[low] = Entry{copy, value};
  ++mCount;
  return true;
}

void* KStringDictionary::Find(const char* key, int* index) {
  if (index) *index = -1;
  if (!key || mCount == 0) return nullptr;
  Sort();
  int low = 0;
  int high = mCount - 1;
  while (low <= high) {
    int middle = low + (high - low) / 2;
    int order = CompareKeys(key, mEntries[middle].key);
    if (order == 0) {
      if (index) *index = middle;
      return mEntries[middle].value;
    }
    if (order < 0)
      high = middle - 1;
    else
      low = middle + 1;
  }
  return nullptr;
}

void* KStringDictionary::GetAt(int index, const char** key) {
  if (index < 0 || index >= mCount) return nullptr;
  Sort();
  if (key) *key = mEntries[index].key;
  return mEntries[index].value;
}

void** KStringDictionary::GetValueSlot(int index) {
  Sort();
  return &mEntries[index].value;
}

void KStringDictionary::RemoveAt(int index) {
  Sort();
  KFbxFree(mEntries[index].key);
  std::memmove(mEntries + index, mEntries + index + 1, sizeof(Entry) * size_t(mCount - index - 1));
  --mCount;
}

bool KStringDictionary::Remove(const char* key) {
  int index = -1;
  Find(key, &index);
  if (index < 0) return false;
  RemoveAt(index);
  return true;
}

void KStringDictionary::Sort() {
  if (!mNeedsSort) return;
  // Stable, so keys that become equal once case is ignored keep their previous relative order.
  std::stable_sort(mEntries, mEntries + mCount,
                   [this](const Entry& a, const Entry& b) { return CompareKeys(a.key, b.key) < 0; });
  mNeedsSort = false;
}
