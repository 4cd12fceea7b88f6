#pragma once
// KFbxVector4Array: the growable array of KFbxVector4 behind control points and
// similar lists. One block from the kit's allocation hooks holds a capacity word
// (groups of four items) followed by the items. Single insertions double the
// capacity, bulk additions size it exactly. A failed allocation leaves the array
// unchanged. An index outside the items is refused (false or -1), never used.

#include "interchange/base/math/KFbxVector.h"

#include <cstdint>

class KFbxVector4Array {
public:
  KFbxVector4Array() = default;
  KFbxVector4Array(const KFbxVector4Array& other) { Assign(other); }
  KFbxVector4Array& operator=(const KFbxVector4Array& other) {
    Assign(other);
    return *this;
  }
  ~KFbxVector4Array() { Clear(); }

  int GetCount() const { return mCount; }
  // Capacity in groups of four items (0 without block).
  int32_t GetCapacityGroups() const;
  // Copies the item into `item`; false outside [0, count).
  bool GetAt(int index, KFbxVector4& item) const;
  // Overwrites the item; false outside [0, count).
  bool SetAt(int index, double x, double y, double z, double w);
  KFbxVector4* GetArray() { return mBlock ? Items() : nullptr; }

  // Index clipped to the count from above; answers the index used, -1 for a
  // negative index or when the block cannot grow.
  int InsertAt(int index, const KFbxVector4& vector);
  int Add(double x, double y, double z, double w) { return InsertAt(mCount, KFbxVector4(x, y, z, w)); }
  // Appends n zero items; answers the new count, 0 for n <= 0 or a failed growth.
  int AddZeroed(int n);
  // Moves the following items down (the block keeps its size) and copies the
  // removed item into `removed` when given; false outside [0, count).
  bool RemoveAt(int index, KFbxVector4* removed = nullptr);
  // First index after start whose x, y, z lie within 1e-6 of the vector, -1 when none.
  int Find(int start, const KFbxVector4& vector) const;
  int Find(double x, double y, double z, double w) const { return Find(-1, KFbxVector4(x, y, z, w)); }
  // Frees the block, then appends every item of other (nothing for itself).
  void Assign(const KFbxVector4Array& other);
  void Clear();

private:
  // The capacity word sits in an 8-byte header so that the items stay aligned.
  static constexpr size_t kHeader = sizeof(double);
  KFbxVector4* Items() const { return reinterpret_cast<KFbxVector4*>(mBlock + kHeader); }
  bool Grow(int32_t groups);

  int32_t mCount = 0;
  uint8_t* mBlock = nullptr;
};
