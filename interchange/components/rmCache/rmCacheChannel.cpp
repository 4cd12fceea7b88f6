/*
 * Keeps one channel's sample times and the frames of it held in memory. Times take one of two
 * forms, chosen by mIrregular: a start, end and step, or a sorted list without duplicates.
 * addSampleTime stays with the first form for as long as the times fit an even step and then
 * changes to the list; the time queries handle both. Frames are a separate collection sorted by
 * time and guarded by mFrameLock, which the time queries do not take.
 */
#include "interchange/components/rmCache/rmCacheChannel.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace {

// Unlocks in the destructor, so the early returns in the frame methods cannot leave the mutex
// held.
class rmChannelGuard {
public:
  explicit rmChannelGuard(rmMutex& m) : mMutex(m) { mMutex.lock(); }
  ~rmChannelGuard() { mMutex.unlock(); }
  rmChannelGuard(const rmChannelGuard&) = delete;
  rmChannelGuard& operator=(const rmChannelGuard&) = delete;

private:
  rmMutex& mMutex;
};

}  // namespace

rmCacheChannel::rmCacheChannel(std::string name, std::string interpretation, int kind)
    : mName(std::move(name)), mInterpretation(std::move(interpretation)), mKind(kind) {
  // Linear interpolation for the float kinds, previous sample for the rest.
  mInterpolation = (kind == 1 || kind == 2 || kind == 3 || kind == 5 || kind == 6) ? 3 : 1;
}

rmCacheChannel::~rmCacheChannel() { clearFrames(); }

// Bytes per element for the kind, or 0 for one without a size here. copyFrame refuses such a kind,
// and addArrayFrame keeps the caller's pointer for it even when asked to copy.
int rmCacheChannel::elementSize(int kind) {
  switch (kind) {
    case 2: return 8;
    case 3: return 24;
    case 4: return 4;
    case 5: return 4;
    case 6: return 12;
    default: return 0;
  }
}

bool rmCacheChannel::hasSampleAt(int32_t t) const {
  if (mIrregular) return std::binary_search(mTimes.begin(), mTimes.end(), t);
  // A single sample has rate 0, so it is compared directly before the step test, which would
  // otherwise divide by 0.
  if (mStart == mEnd && mEnd == t) return true;
  return mRate != 0 && mStart <= t && t <= mEnd && (int64_t(t) - mStart) % mRate == 0;
}

bool rmCacheChannel::previousSampleTime(int32_t t, int32_t& out) const {
  if (mStart >= t) return false;
  if (mEnd < t) {
    out = mEnd;
    return true;
  }
  if (mIrregular) {
    auto it = std::lower_bound(mTimes.begin(), mTimes.end(), t);
    if (it == mTimes.begin()) return false;
    out = *(it - 1);
    return true;
  }
  if (mRate <= 0) return false;
  // Subtracting 1 makes the result strictly earlier than t. With start 0 and rate 250, t = 500
  // gives 499 / 250 = 1 and so 250, while t = 501 gives 500.
  const int64_t k = (int64_t(t) - mStart - 1) / mRate;
  out = static_cast<int32_t>(mStart + k * mRate);
  return true;
}

bool rmCacheChannel::nextSampleTime(int32_t t, int32_t& out) const {
  if (t < mStart) {
    out = mStart;
    return true;
  }
  if (t >= mEnd) return false;
  if (mIrregular) {
    auto it = std::upper_bound(mTimes.begin(), mTimes.end(), t);
    if (it == mTimes.end()) return false;
    out = *it;
    return true;
  }
  if (mRate <= 0) return false;
  // The division rounds down and the + 1 steps past t, so with start 0 and rate 250 both t = 250
  // and t = 300 give 500.
  out = static_cast<int32_t>(mStart + int64_t(mRate) * ((int64_t(t) - mStart) / mRate + 1));
  return true;
}

bool rmCacheChannel::isEmpty() const { return mIrregular ? mTimes.empty() : mEnd < mStart; }

int rmCacheChannel::sampleCount() const {
  if (mIrregular) return static_cast<int>(mTimes.size());
  if (mEnd < mStart) return 0;
  if (mEnd == mStart) return 1;
  return mRate > 0 ? static_cast<int>((int64_t(mEnd) - mStart) / mRate + 1) : 0;
}

bool rmCacheChannel::sampleTimeAt(int i, int32_t& out) const {
  if (!mIrregular && mEnd > mStart && mRate < 1) return false;
  const int n = sampleCount();
  if (i < 0 || i >= n) return false;
  if (mIrregular)
    out = mTimes[static_cast<size_t>(i)];
  else if (n == 1)
    out = mStart;
  else
    out = static_cast<int32_t>(mStart + int64_t(i) * mRate);
  return true;
}

void rmCacheChannel::insertTimeIrregular(int32_t t) {
  if (mTimes.empty()) {
    mStart = mEnd = t;
  } else {
    mStart = std::min(mStart, t);
    mEnd = std::max(mEnd, t);
  }
  // The list must stay sorted for the binary searches in the queries; a time already in it is not
  // added again.
  auto it = std::lower_bound(mTimes.begin(), mTimes.end(), t);
  if (it == mTimes.end() || *it != t) mTimes.insert(it, t);
}

// Goes from empty to one sample to a step set by the second sample. After that a time fits if it
// lies exactly one step beyond either end or is already a sample. With 0, 250 and 500 stored, 750
// extends the range, while 600 turns the channel into the list 0, 250, 500, 600.
void rmCacheChannel::addSampleTime(int32_t t) {
  if (mIrregular) {
    insertTimeIrregular(t);
    return;
  }
  if (mEnd < mStart) {
    mRate = 0;
    mStart = mEnd = t;
    return;
  }
  if (mEnd == mStart) {
    if (t > mEnd) {
      mEnd = t;
      mRate = t - mStart;
    } else if (t < mStart) {
      mStart = t;
      mRate = mEnd - t;
    }
    return;
  }
  if (t < mStart && int64_t(mStart) - t == mRate) {
    mStart = t;
    return;
  }
  if (t > mEnd && int64_t(t) - mEnd == mRate) {
    mEnd = t;
    return;
  }
  if (mStart <= t && t <= mEnd && mRate != 0 && (int64_t(t) - mStart) % mRate == 0) return;
  // Going irregular: the regular samples become the list, then t joins it.
  const int32_t first = mStart, last = mEnd, rate = mRate;
  mIrregular = 1;
  // The old range was copied to locals because the first insert into the emptied list resets
  // mStart and mEnd to that one time; a loop over the members would stop there.
  mTimes.clear();
  if (rate > 0)
    for (int64_t s = first; s <= last; s += rate)
      insertTimeIrregular(static_cast<int32_t>(s));
  insertTimeIrregular(t);
}

// Changes the flag without converting the times: going to 0 drops the list, and going to another
// value does not fill it from the regular range.
void rmCacheChannel::setSamplingType(int v) {
  mIrregular = v;
  if (v == 0) mTimes.clear();
}

void rmCacheChannel::copyTimesFrom(const rmCacheChannel& other) {
  if (mIrregular && other.mIrregular) mTimes = other.mTimes;
}

// The caller must hold mFrameLock, and the index is good only until the lock is released, as an
// insert or erase shifts the slots.
int rmCacheChannel::findFrameLocked(int32_t t) const {
  for (size_t i = 0; i < mFrames.size(); ++i)
    if (mFrames[i].frame->time() == t) return static_cast<int>(i);
  return -1;
}

// takeLock is false for a caller that already holds the lock.
bool rmCacheChannel::findFrame(int32_t t, int& index, bool takeLock) {
  if (takeLock) mFrameLock.lock();
  index = findFrameLocked(t);
  if (takeLock) mFrameLock.unlock();
  return index >= 0;
}

// The lock ends with this call, so the pointer is good only until the frame is replaced, evicted
// or cleared. copyFrame copies under the lock instead.
bool rmCacheChannel::frameData(int32_t t, const void*& data, int32_t& count) {
  rmChannelGuard g(mFrameLock);
  const int i = findFrameLocked(t);
  if (i < 0) return false;
  data = mFrames[size_t(i)].frame->data();
  count = mFrames[size_t(i)].frame->count();
  return true;
}

bool rmCacheChannel::copyFrame(void* destination, int32_t n, int32_t t) {
  rmChannelGuard g(mFrameLock);
  const int i = findFrameLocked(t);
  const int size = elementSize(mKind);
  // The count must match exactly; a larger destination is refused as well as a smaller one.
  if (i < 0 || size == 0 || mFrames[size_t(i)].frame->count() != n) return false;
  if (n > 0) std::memcpy(destination, mFrames[size_t(i)].frame->data(), size_t(n) * size_t(size));
  return true;
}

int rmCacheChannel::frameCount() {
  rmChannelGuard g(mFrameLock);
  return static_cast<int>(mFrames.size());
}

bool rmCacheChannel::addArrayFrame(const void* data, int32_t count, bool copy, int32_t t, bool addTime) {
  rmChannelGuard g(mFrameLock);
  Slot slot;
  const void* pointer = data;
  const int size = elementSize(mKind);
  if (copy && size > 0) {
    // Computed in 64 bits and limited to the int32 range: 200 million elements of 12 bytes would
    // be 2.4 billion bytes and are refused.
    const int64_t bytes = int64_t(std::max(count, 0)) * size;
    if (count < 0 || bytes > INT32_MAX) return false;
    // At least one byte is allocated, so an empty frame still has a pointer that is not null.
    slot.owned.reset(new (std::nothrow) uint8_t[size_t(std::max<int64_t>(bytes, 1))]);
    if (!slot.owned) return false;
    if (bytes > 0) std::memcpy(slot.owned.get(), data, size_t(bytes));
    pointer = slot.owned.get();
  }
  // The frame points into slot.owned. Moving the slot later moves the ownership but not the
  // buffer, so the pointer stays good.
  slot.frame = std::make_unique<rmCacheArrayFrame>(t, pointer, count);
  auto it = mFrames.begin();
  while (it != mFrames.end() && it->frame->time() < t)
    ++it;
  // A frame at the same time is replaced, which frees its owned copy, so no two slots share a
  // time.
  if (it != mFrames.end() && it->frame->time() == t)
    *it = std::move(slot);
  else
    mFrames.insert(it, std::move(slot));
  if (addTime) addSampleTime(t);
  mOwnsFrameData = copy;
  return true;
}

// Frames are sorted, so this drops the earliest one whose time is not in keep, and nothing when
// keep covers them all. It returns right after the erase, which invalidates the iterator.
void rmCacheChannel::evictOneFrameOutside(const std::vector<int32_t>& keep) {
  rmChannelGuard g(mFrameLock);
  for (auto it = mFrames.begin(); it != mFrames.end(); ++it) {
    if (std::find(keep.begin(), keep.end(), it->frame->time()) == keep.end()) {
      mFrames.erase(it);
      return;
    }
  }
}

void rmCacheChannel::clearFrames() {
  rmChannelGuard g(mFrameLock);
  mFrames.clear();
}
