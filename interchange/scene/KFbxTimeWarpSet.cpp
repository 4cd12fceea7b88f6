/*
 * Keeps curve pointers in one array sorted by id: Add inserts in place, and Find relies on that
 * order for its binary search.
 */
#include "interchange/scene/KFbxTimeWarpSet.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <cstring>

bool KFbxTimeWarpSet::Add(int32_t id, KFbxObject* curve)
{
    if (mCount == mCapacity) {
        const int32_t capacity = mCapacity + kBlock;
        void* block = KFbxReallocate(mEntries, size_t(capacity) * sizeof(Entry));
        if (!block)
            return false;
        mEntries = static_cast<Entry*>(block);
        mCapacity = capacity;
    }
    // Walks back past larger ids only: adding 5 to 3, 5, 8 stops at index 2, after the present 5.
    int at = mCount;
    while (at > 0 && mEntries[at - 1].id > id)
        --at;
    std::memmove(mEntries + at + 1, mEntries + at, size_t(mCount - at) * sizeof(Entry));
    mEntries[at] = Entry{id, curve};
    ++mCount;
    return true;
}

KFbxObject* KFbxTimeWarpSet::Find(int32_t id) const
{
    // Finds the first entry whose id isn't below the wanted one, so among equal ids the earliest
    // added wins.
    int low = 0, high = mCount;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (mEntries[middle].id < id)
            low = middle + 1;
        else
            high = middle;
    }
    return low < mCount && mEntries[low].id == id ? mEntries[low].curve : nullptr;
}

KFbxObject* KFbxTimeWarpSet::GetAt(int index, int32_t* id) const
{
    if (index < 0 || index >= mCount)
        return nullptr;
    if (id)
        *id = mEntries[index].id;
    return mEntries[index].curve;
}

void KFbxTimeWarpSet::Clear()
{
    KFbxFree(mEntries);
    mEntries = nullptr;
    mCount = mCapacity = 0;
}
