#pragma once
// KFbxTimeWarpSet: the time-warp curves of one take, by integer id, with a
// count of the scene tables that refer to the set (scenes share sets when one
// is copied into another). Curves are not owned.

#include <cstdint>

class KFbxObject;

class KFbxTimeWarpSet {
public:
    KFbxTimeWarpSet() = default;
    KFbxTimeWarpSet(const KFbxTimeWarpSet&) = delete;
    KFbxTimeWarpSet& operator=(const KFbxTimeWarpSet&) = delete;
    ~KFbxTimeWarpSet() { Clear(); }

    // Keeps the ids sorted (an equal id goes after the present ones); false
    // when memory runs out.
    bool Add(int32_t id, KFbxObject* curve);
    // The curve of an id, null when absent.
    KFbxObject* Find(int32_t id) const;
    int GetCount() const { return mCount; }
    // Null outside [0, count); the id is written when asked for.
    KFbxObject* GetAt(int index, int32_t* id = nullptr) const;
    void Clear();

    int32_t refCount = 0;

private:
    struct Entry {
        int32_t id;
        KFbxObject* curve;
    };
    static constexpr int kBlock = 20; // entries added at each growth

    Entry* mEntries = nullptr; // kit-allocated
    int32_t mCount = 0;
    int32_t mCapacity = 0;
};
