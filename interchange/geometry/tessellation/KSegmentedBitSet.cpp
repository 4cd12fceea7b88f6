/*
 * Stores bits in reference-counted segments listed in a reference-counted table, with occupied
 * slots packed at the front in order of firstWord and null slots behind them. Set and Combine
 * obtain segments through FindOrCreateSegment, which grows, merges or inserts, and change words
 * through SetWord. Before a write, the table is unshared first and then the segment concerned, so
 * sets that still share the old blocks keep their bits. mBitCount caches the number of set bits;
 * -1 makes CountBits count again.
 */
#include "interchange/geometry/tessellation/KSegmentedBitSet.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

// The struct already declares one word, so the size is taken from the offset of words: 3 words
// need 12 + 12 = 24 bytes. Zero words still get room for one.
size_t KSegmentedBitSet::SegmentBytes(int32_t words) {
  return offsetof(Segment, words) + sizeof(uint32_t) * size_t(words > 0 ? words : 1);
}

size_t KSegmentedBitSet::TableBytes(int32_t slots) {
  return offsetof(Table, slots) + sizeof(Segment*) * size_t(slots > 0 ? slots : 1);
}

namespace {

// word must not be 0, or the loop would never end; 8 gives 3.
int KsbLowestBit(uint32_t word) {
  int bit = 0;
  while (!(word & 1u)) {
    word >>= 1;
    ++bit;
  }
  return bit;
}

}  // namespace

bool KFbxIntersectRanges(const int32_t a[2], const int32_t b[2], int32_t out[2]) {
  if (a[0] == b[0] && a[1] == b[1]) {
    out[0] = a[0];
    out[1] = a[1];
    return true;
  }
  const int32_t start = std::max(a[0], b[0]);
  // Ends are inclusive here: (0, 10) and (8, 5) end at 9 and 12, giving the overlap (8, 2). Ranges
  // that merely touch, such as (0, 3) and (3, 2), give a count of 0.
  const int32_t end = std::min(a[0] + a[1] - 1, b[0] + b[1] - 1);
  out[0] = start;
  out[1] = end - start + 1;
  return false;
}

KSegmentedBitSet::KSegmentedBitSet(const KSegmentedBitSet& other) : mTable(other.mTable), mBitCount(other.mBitCount) {
  if (mTable) ++mTable->refCount;
}

KSegmentedBitSet& KSegmentedBitSet::operator=(const KSegmentedBitSet& other) {
  // Sets with the same table hold the same bits, so there is nothing to exchange and the reference
  // count must stay as it is.
  if (&other == this || other.mTable == mTable) return *this;
  Release();
  mTable = other.mTable;
  mBitCount = other.mBitCount;
  if (mTable) ++mTable->refCount;
  return *this;
}

KSegmentedBitSet::Segment* KSegmentedBitSet::NewSegment(int32_t first, int32_t count) {
  auto* segment = static_cast<Segment*>(KFbxAllocateZeroed(1, SegmentBytes(count)));
  if (!segment) return nullptr;
  segment->firstWord = first;
  segment->wordCount = count;
  segment->refCount = 1;
  return segment;
}

void KSegmentedBitSet::ReleaseSegment(Segment* segment) {
  if (segment && --segment->refCount <= 0) KFbxFree(segment);
}

// Drops one table reference. The last owner also drops one reference on each segment, which
// survives if another table still lists it.
void KSegmentedBitSet::ReleaseTable(Table* table) {
  if (!table || --table->refCount > 0) return;
  for (int s = 0; s < table->slotCount; ++s)
    ReleaseSegment(table->slots[s]);
  KFbxFree(table);
}

void KSegmentedBitSet::Release() {
  ReleaseTable(mTable);
  mTable = nullptr;
  mBitCount = 0;
}

// Counts up to the first null slot, which is why insertion and removal must keep the occupied
// slots contiguous.
int KSegmentedBitSet::Occupied() const {
  if (!mTable) return 0;
  int count = 0;
  while (count < mTable->slotCount && mTable->slots[count])
    ++count;
  return count;
}

int KSegmentedBitSet::SegmentCount() const { return Occupied(); }

void KSegmentedBitSet::UnshareTable() {
  if (!mTable || mTable->refCount <= 1) return;
  auto* copy = static_cast<Table*>(KFbxAllocate(TableBytes(mTable->slotCount)));
  if (!copy) return;
  std::memcpy(copy, mTable, TableBytes(mTable->slotCount));
  copy->refCount = 1;
  for (int s = 0; s < copy->slotCount; ++s)
    if (copy->slots[s]) ++copy->slots[s]->refCount;
  ReleaseTable(mTable);
  mTable = copy;
}

void KSegmentedBitSet::UnshareSegment(int slot) {
  // Must come first: it raises the segments' reference counts, which the test below relies on, and
  // it keeps the replaced slot pointer from showing up in other sets.
  UnshareTable();
  Segment* shared = mTable->slots[slot];
  if (shared->refCount < 2) return;
  Segment* copy = NewSegment(shared->firstWord, shared->wordCount);
  if (!copy) return;
  std::memcpy(copy->words, shared->words, 4 * size_t(shared->wordCount));
  ReleaseSegment(shared);
  mTable->slots[slot] = copy;
}

// index counts from the segment's firstWord. The cached bit count is not touched here, so callers
// reset mBitCount themselves.
void KSegmentedBitSet::SetWord(int slot, int index, uint32_t value) {
  UnshareSegment(slot);
  mTable->slots[slot]->words[index] = value;
}

uint32_t KSegmentedBitSet::WordAt(int32_t word) const {
  for (int s = 0; s < Occupied(); ++s) {
    const Segment* segment = mTable->slots[s];
    if (word >= segment->firstWord && word < segment->firstWord + segment->wordCount)
      return segment->words[word - segment->firstWord];
  }
  return 0;
}

bool KSegmentedBitSet::Test(int bit) const { return bit >= 0 && (WordAt(bit >> 5) & (1u << (bit & 31))) != 0; }

void KSegmentedBitSet::Set(int bit) {
  if (bit < 0) return;
  const int slot = FindOrCreateSegment(bit >> 5, 1);
  if (slot < 0) return;
  mBitCount = -1;
  const Segment* segment = mTable->slots[slot];
  const int index = (bit >> 5) - segment->firstWord;
  const uint32_t mask = 1u << (bit & 31);
  // A bit that is already set causes no write, so a shared segment stays shared. Bit 70 lies in
  // word 2 under mask 1 << 6.
  if (!(segment->words[index] & mask)) SetWord(slot, index, segment->words[index] | mask);
}

int KSegmentedBitSet::First() const {
  for (int s = 0; s < Occupied(); ++s) {
    const Segment* segment = mTable->slots[s];
    // Slots are sorted, so the first non-zero word holds the lowest bit: bit 6 of word 2 gives 6 +
    // 64 = 70.
    for (int w = 0; w < segment->wordCount; ++w)
      if (segment->words[w]) return KsbLowestBit(segment->words[w]) + 32 * (segment->firstWord + w);
  }
  return -1;
}

bool KSegmentedBitSet::GrowSegment(int slot, int32_t first, int32_t count) {
  Segment* segment = mTable->slots[slot];
  const int32_t newFirst = std::min(first, segment->firstWord);
  const int32_t newEnd = std::max(first + count, segment->firstWord + segment->wordCount);
  if (newFirst == segment->firstWord && newEnd == segment->firstWord + segment->wordCount) return true;
  UnshareTable();
  segment = mTable->slots[slot];
  Segment* grown = NewSegment(newFirst, newEnd - newFirst);
  if (!grown) return false;
  // Old words keep their absolute position: growing words 10 to 12 to cover word 5 places them at
  // offset 5, and the words between are zero from NewSegment. The copy precedes the release, which
  // may free the old block.
  std::memcpy(grown->words + (segment->firstWord - newFirst), segment->words, 4 * size_t(segment->wordCount));
  ReleaseSegment(segment);
  mTable->slots[slot] = grown;
  return true;
}

void KSegmentedBitSet::RemoveSlot(int slot) {
  UnshareTable();
  ReleaseSegment(mTable->slots[slot]);
  for (int s = slot; s + 1 < mTable->slotCount; ++s)
    mTable->slots[s] = mTable->slots[s + 1];
  mTable->slots[mTable->slotCount - 1] = nullptr;
}

// Returns the slot of a segment covering the range, or -1 when an allocation fails. The first
// segment near the range becomes the target and grows; later ones near the grown target are
// absorbed. With one-word segments at 0 and 15, adding word 8 grows the first to words 0 to 8,
// then takes in the second, leaving words 0 to 15.
int KSegmentedBitSet::FindOrCreateSegment(int32_t first, int32_t count) {
  int target = -1;
  auto window = [](int32_t f, int32_t c, int32_t out[2]) {
    out[0] = std::max(0, f - 9);
    out[1] = std::max(3, c + 18);
  };
  int32_t merge[2];
  window(first, count, merge);
  for (int s = 0; s < Occupied();) {
    Segment* segment = mTable->slots[s];
    if (target < 0 && first >= segment->firstWord && first + count <= segment->firstWord + segment->wordCount) return s;
    const int32_t range[2] = {segment->firstWord, segment->wordCount};
    int32_t overlap[2];
    if (!KFbxIntersectRanges(merge, range, overlap) && overlap[1] <= 0) {
      ++s;
      continue;
    }
    if (target < 0) {
      if (!GrowSegment(s, first, count)) return -1;
      target = s++;
    } else {
      // The later segment's words go into the target, then its slot goes.
      const Segment* from = segment;
      if (!GrowSegment(target, from->firstWord, from->wordCount)) return -1;
      from = mTable->slots[s];
      const Segment* into = mTable->slots[target];
      for (int w = 0; w < from->wordCount; ++w) {
        const int index = from->firstWord + w - into->firstWord;
        const uint32_t value = into->words[index] | from->words[w];
        if (value != into->words[index]) {
          SetWord(target, index, value);
          // SetWord may have replaced a shared segment with a copy, so the pointer is fetched
          // again.
          into = mTable->slots[target];
        }
      }
      // s is not advanced, because the next segment has just moved into this slot.
      RemoveSlot(s);
    }
    const Segment* grown = mTable->slots[target];
    // The target has grown, so its window is wider and may now reach a segment that was too far
    // from the original range.
    window(grown->firstWord, grown->wordCount, merge);
  }
  return target >= 0 ? target : InsertSegment(first, count);
}

int KSegmentedBitSet::InsertSegment(int32_t first, int32_t count) {
  if (!mTable) {
    mTable = static_cast<Table*>(KFbxAllocateZeroed(1, TableBytes(0)));
    if (!mTable) return -1;
    mTable->refCount = 1;
  }
  // The table may be reallocated and its slots shifted below, so it has to belong to this set
  // alone.
  UnshareTable();
  const int occupied = Occupied();
  int i = 0;
  while (i < occupied && mTable->slots[i]->firstWord < first)
    ++i;
  if (mTable->slotCount == 0 || occupied == mTable->slotCount) {
    // Slot capacity runs 1, 2, 4, 8. The new slots are nulled before slotCount covers them, so
    // Occupied still stops at the right place.
    const int32_t slots = mTable->slotCount == 0 ? 1 : mTable->slotCount * 2;
    auto* grown = static_cast<Table*>(KFbxReallocate(mTable, TableBytes(slots)));
    if (!grown) return -1;
    for (int s = grown->slotCount; s < slots; ++s)
      grown->slots[s] = nullptr;
    grown->slotCount = slots;
    mTable = grown;
  }
  // Allocated before any slot is shifted, so a failure leaves the order of segments unchanged.
  Segment* segment = NewSegment(first, count);
  if (!segment) return -1;
  for (int s = occupied; s > i; --s)
    mTable->slots[s] = mTable->slots[s - 1];
  mTable->slots[i] = segment;
  return i;
}

bool KSegmentedBitSet::FindNext(int& result, int start, uint8_t value, const int* end) const {
  result = -1;
  if (start < 0) start = 0;
  for (int s = 0; s < Occupied(); ++s) {
    const Segment* segment = mTable->slots[s];
    const int firstBit = 32 * segment->firstWord;
    const int lastBit = 32 * (segment->firstWord + segment->wordCount) - 1;
    if (lastBit < start) continue;
    // start lies in a gap in front of this segment, where bits are 0, so it is itself the first
    // clear bit. With segments at words 0 and 20 and word 0 full, a search from 0 moves start to
    // 32 and stops here with 32.
    if (value == 0 && start < firstBit) {
      result = start;
      return false;
    }
    for (int bit = std::max(start, firstBit); bit <= lastBit; ++bit) {
      if (end && bit >= *end) return true;
      const bool state = (segment->words[(bit >> 5) - segment->firstWord] & (1u << (bit & 31))) != 0;
      if (state == (value != 0)) {
        result = bit;
        return false;
      }
    }
    start = lastBit + 1;
    if (end && start >= *end) return true;
  }
  return true;
}

int KSegmentedBitSet::CountBits() const {
  if (mBitCount >= 0) return mBitCount;
  int count = 0;
  for (int s = 0; s < Occupied(); ++s) {
    const Segment* segment = mTable->slots[s];
    for (int w = 0; w < segment->wordCount; ++w)
      count += __builtin_popcount(segment->words[w]);
  }
  mBitCount = count;
  return count;
}

void KSegmentedBitSet::Combine(int op, const KSegmentedBitSet& other) {
  // Combining a set with itself or with a set on the same table needs no word loop: and/or change
  // nothing, and-not/xor leave no bits.
  if (&other == this || (mTable && other.mTable == mTable)) {
    if (op == eAndNot || op == eXor) Release();
    return;
  }
  mBitCount = -1;
  // Or and xor can produce bits where this set has no segment, so coverage is created first; the
  // other two can only clear bits. A failure returns before any word is combined.
  if (op == eOr || op == eXor)
    for (int s = 0; s < other.Occupied(); ++s)
      if (FindOrCreateSegment(other.mTable->slots[s]->firstWord, other.mTable->slots[s]->wordCount) < 0) return;
  for (int s = 0; s < Occupied(); ++s) {
    for (int w = 0; w < mTable->slots[s]->wordCount; ++w) {
      const Segment* segment = mTable->slots[s];
      const uint32_t mine = segment->words[w];
      const uint32_t theirs = other.WordAt(segment->firstWord + w);
      uint32_t value = mine;
      switch (op) {
        case eAnd: value = mine & theirs; break;
        case eAndNot: value = mine & ~theirs; break;
        case eOr: value = mine | theirs; break;
        case eXor: value = mine ^ theirs; break;
        default: break;
      }
      // Only changed words are written, so untouched segments stay shared. For 12 and 10 the
      // results are 8 (and), 4 (and-not), 14 (or) and 6 (xor).
      if (value != mine) SetWord(s, w, value);
    }
  }
}

void KSegmentedBitSet::ForEachBit(BitCallback callback, void* context, const int* start, const int* end,
                                  const uint8_t* filter) const {
  const int occupied = Occupied();
  if (!callback || occupied == 0) return;
  const Segment* last = mTable->slots[occupied - 1];
  int stop = 32 * (last->firstWord + last->wordCount);
  if (end) stop = std::min(stop, *end);
  // Visits bits in the gaps too, with state false. A set holding just bit 70 has one segment, word
  // 2, so the walk covers bits 0 to 95.
  for (int bit = start ? std::max(*start, 0) : 0; bit < stop; ++bit) {
    const bool state = Test(bit);
    if (filter && state != (*filter != 0)) continue;
    if (!callback(bit, state, context)) return;
  }
}

bool KSegmentedBitSetDumpBit(int, bool state, void* text) {
  *static_cast<KString*>(text) += state ? "1" : "0";
  return true;
}

void KSegmentedBitSet::Dump(KString& text) const {
  const int slots = mTable ? mTable->slotCount : 0;
  int memory = 12 + 4 * slots + 8;
  for (int s = 0; s < Occupied(); ++s)
    memory += 12 + 4 * mTable->slots[s]->wordCount;
  char head[160];
  std::snprintf(head, sizeof(head), "this:%p, SegmentsCount:%d, BitsCount:%d, MemUsage:%d bytes",
                static_cast<const void*>(this), slots, CountBits(), memory);
  text += head;
  text += " {\n";
  ForEachBit(&KSegmentedBitSetDumpBit, &text);
  text += "\n}";
}
