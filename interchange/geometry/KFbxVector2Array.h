#pragma once
// KFbxVector2Array: the growable array of two-double vectors that the
// geometry writers fill. One block from the kit's allocation hooks holds the
// capacity (int32, in groups of four elements) ahead of the elements; Grow
// sizes it to whole groups. A failed allocation leaves the array as it was.

#include "interchange/base/math/KFbxVector.h"

#include <cstdint>

class KFbxVector2Array {
public:
  KFbxVector2Array() = default;
  KFbxVector2Array(const KFbxVector2Array&) = delete;
  KFbxVector2Array& operator=(const KFbxVector2Array&) = delete;
  ~KFbxVector2Array() { Clear(); }

  int GetCount() const { return mCount; }
  int GetCapacityGroups() const;
  // The caller keeps the index below the count.
  void SetAt(int index, double x, double y);
  void GetAt(KFbxVector2& out, int index) const;
  // Appends n zero elements (nothing for n <= 0); false when the block cannot grow.
  bool Grow(int n);
  KFbxVector2* GetArray() const;
  void Clear();

private:
  // The capacity word sits in an 8-byte header so that the elements stay aligned.
  static constexpr size_t kHeader = 8;
  int32_t mCount = 0;
  uint8_t* mBlock = nullptr;
};
