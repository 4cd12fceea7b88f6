#pragma once
// KSegmentedBitSet: a sparse set of non-negative bit indices kept as a sorted
// list of segments of consecutive 32-bit words (bit b: word b >> 5, mask
// 1 << (b & 31)). A new word within 9 words of a segment is merged into it,
// so clustered indices stay in few segments. Copies share the segment table
// and its segments (reference counts) until one of them writes. Blocks come
// from the kit's memory hooks; bits outside every segment are 0.

#include "interchange/base/strings/KString.h"

#include <cstddef>
#include <cstdint>

// The overlap of two word ranges (first, count): true when they are equal
// (the overlap is then the range itself); otherwise false, with the overlap
// starting at the larger first and counting up to the smaller end (zero or
// negative when they are disjoint).
bool KFbxIntersectRanges(const int32_t a[2], const int32_t b[2], int32_t out[2]);

class KSegmentedBitSet {
public:
  enum ECombine { eAnd = 0, eAndNot = 1, eOr = 2, eXor = 3 };
  // Callback of ForEachBit: false stops the walk.
  using BitCallback = bool (*)(int bit, bool state, void* context);

  KSegmentedBitSet() = default;
  // Shares the other set's table.
  KSegmentedBitSet(const KSegmentedBitSet& other);
  KSegmentedBitSet& operator=(const KSegmentedBitSet& other);
  ~KSegmentedBitSet() { Release(); }

  bool Test(int bit) const;
  void Set(int bit);
  // The lowest set bit, -1 for an empty set.
  int First() const;
  // result: the lowest bit >= start whose state is value (0: clear, other:
  // set), -1 when none (a clear bit is never found past the last segment);
  // end (optional) limits the walk. True when the walk ended without a find.
  bool FindNext(int& result, int start, uint8_t value, const int* end = nullptr) const;
  // Gives up this set's table (the set becomes empty).
  void Release();

  int CountBits() const;
  void Combine(int op, const KSegmentedBitSet& other);
  // Every bit from start to the end of the last segment (or end); filter
  // null reports all, else only bits of that state.
  void ForEachBit(BitCallback callback, void* context, const int* start = nullptr, const int* end = nullptr,
                  const uint8_t* filter = nullptr) const;
  void Dump(KString& text) const;

  int SegmentCount() const;

private:
  struct Segment {
    int32_t firstWord;
    int32_t wordCount;
    int32_t refCount;
    uint32_t words[1];
  };
  struct Table {
    int32_t reserved;
    int32_t slotCount;
    int32_t refCount;
    Segment* slots[1];
  };

  static size_t SegmentBytes(int32_t words);
  static size_t TableBytes(int32_t slots);
  static Segment* NewSegment(int32_t first, int32_t count);
  static void ReleaseSegment(Segment* segment);
  static void ReleaseTable(Table* table);
  int Occupied() const;
  void UnshareTable();
  void UnshareSegment(int slot);
  void SetWord(int slot, int index, uint32_t value);
  // The word's value, 0 outside every segment.
  uint32_t WordAt(int32_t word) const;
  int FindOrCreateSegment(int32_t first, int32_t count);
  int InsertSegment(int32_t first, int32_t count);
  // Grows the target to cover the range (copying into a new block when needed).
  bool GrowSegment(int slot, int32_t first, int32_t count);
  void RemoveSlot(int slot);

  Table* mTable = nullptr;
  mutable int32_t mBitCount = 0;
};

// Per-bit callback of Dump: appends "1" or "0"; always continues.
bool KSegmentedBitSetDumpBit(int bit, bool state, void* text);
