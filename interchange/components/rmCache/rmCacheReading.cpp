// rmCacheFileAccessor: exact and interpolated reads, array lengths, sample
// copies between caches, the per-channel frame buffers and the read-ahead
// worker that keeps them filled around the time last asked for.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "interchange/components/iff/IffEngine.h"
#include "interchange/components/rmCache/rmCacheFileAccessor.h"

namespace {

bool rmReadingArray(rmCacheFileIffIO& io, int kind, void* buffer, int32_t count) {
  switch (kind) {
    case kRmCacheDoubleArray: return io.readDoubleArray(static_cast<double*>(buffer), count);
    case kRmCacheFloatArray: return io.readFloatArray(static_cast<float*>(buffer), count);
    case kRmCacheInt32Array: return io.readIntArray(static_cast<int32_t*>(buffer), count);
    case kRmCacheDoubleVectorArray: return io.readDoubleVectorArray(static_cast<double*>(buffer), count);
    case kRmCacheFloatVectorArray: return io.readFloatVectorArray(static_cast<float*>(buffer), count);
    default: return false;
  }
}

// Room for n elements of a kind; null for other kinds or sizes past 2 GB.
std::unique_ptr<uint8_t[]> rmReadingTemporary(int kind, int32_t n) {
  const int size = rmCacheChannel::elementSize(kind);
  const int64_t bytes = int64_t(n) * size;
  if (size == 0 || n < 0 || bytes > INT32_MAX) return nullptr;
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size_t(std::max<int64_t>(bytes, 1))]);
}

// The data chunk after a SIZE chunk holds exactly `count` elements of the
// kind: checked before anything of that size is allocated.
bool rmReadingChunkHolds(rmCacheFileIffIO& io, int kind, int32_t count) {
  const int element = rmCacheChannel::elementSize(kind);
  int32_t tag = 0, size = 0;
  return count >= 0 && element > 0 && iffReadChunkHeader(io.iff().file(), &tag, &size) == 0 && size >= 0 &&
         int64_t(size) == int64_t(count) * element;
}

// One scalar of a sample as a double, and back (integers truncated toward zero).
double rmReadingScalar(const uint8_t* sample, int kind, size_t i) {
  if (kind == kRmCacheDoubleArray || kind == kRmCacheDoubleVectorArray) {
    double v;
    std::memcpy(&v, sample + i * sizeof v, sizeof v);
    return v;
  }
  if (kind == kRmCacheInt32Array) {
    int32_t v;
    std::memcpy(&v, sample + i * sizeof v, sizeof v);
    return v;
  }
  float v;
  std::memcpy(&v, sample + i * sizeof v, sizeof v);
  return v;
}

void rmReadingStore(void* buffer, int kind, size_t i, double value) {
  if (kind == kRmCacheDoubleArray || kind == kRmCacheDoubleVectorArray)
    static_cast<double*>(buffer)[i] = value;
  else if (kind == kRmCacheInt32Array)
    static_cast<int32_t*>(buffer)[i] = static_cast<int32_t>(value);
  else
    static_cast<float*>(buffer)[i] = static_cast<float>(value);
}

// Holds a lock only when it exists and the flag asks for it.
class rmReadingGuard {
public:
  rmReadingGuard(rmMutex* mutex, bool wanted) : mMutex(wanted ? mutex : nullptr) {
    if (mMutex) mMutex->lock();
  }
  ~rmReadingGuard() {
    if (mMutex) mMutex->unlock();
  }
  rmReadingGuard(const rmReadingGuard&) = delete;
  rmReadingGuard& operator=(const rmReadingGuard&) = delete;

private:
  rmMutex* mMutex;
};

}  // namespace

// ---- exact reads ----

bool rmCacheFileAccessor::readFromOpenFile(rmCacheFileIffIO& io, const rmCacheChannel& c, int32_t t, int32_t n,
                                           void* buffer, int32_t& count) {
  if (!io.isOpen()) return false;
  int32_t found = 0;
  if (mLayout == kRmCacheOneFilePerFrame ? !io.findNextChannelGroup() : !io.seekToTime(t, found)) return false;
  bool ok = io.findChannel(c.name());
  if (ok) {
    count = io.readSize();
    // Another count fails: the caller learns the stored count.
    ok = count == n && buffer && rmReadingArray(io, c.kind(), buffer, count);
  }
  io.leaveChannelGroup();
  return ok;
}

bool rmCacheFileAccessor::readSample(int index, int32_t t, int32_t n, void* buffer, int32_t& count) {
  count = 0;
  rmCacheChannel* c = channel(index);
  if (!c || t < c->start() || t > c->end()) return false;
  const bool worker = isMultiThreadReadActive();
  if (mBuffered || worker) {
    if (!c->hasSampleAt(t)) return false;
    const bool copied = c->copyFrame(buffer, n, t);
    requestTime(t);
    // A successful read reports the count it delivered on every path.
    if (copied) {
      count = n;
      return true;
    }
    if (worker) {
      if (!waitForFrame(*c, t)) return false;
    } else {
      int32_t requested = t;
      takeRequestedTime(requested);
      loadFrame(t, readWindow(requested), mIo.get());
    }
    if (!c->copyFrame(buffer, n, t)) return false;
    count = n;
    return true;
  }
  if (mLayout == kRmCacheOneFile) return mIo && readFromOpenFile(*mIo, *c, t, n, buffer, count);
  if (mLayout != kRmCacheOneFilePerFrame || !mIo || !mIo->open(frameFileName(t))) return false;
  const bool ok = readFromOpenFile(*mIo, *c, t, n, buffer, count);
  mIo->close();
  return ok;
}

bool rmCacheFileAccessor::waitForFrame(rmCacheChannel& c, int32_t t) {
  // Bounded: a frame the worker cannot load (a data file missing or damaged
  // although the sampling lists the time) fails the read after the limit or
  // after three failed loads seen while waiting.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(mWaitLimitMs);
  const int failuresBefore = mWorkerFailures.load();
  int index = 0;
  while (!c.findFrame(t, index, true)) {
    if (mLoadedSignal->tryWait()) continue;
    if (std::chrono::steady_clock::now() >= deadline || mWorkerFailures.load() - failuresBefore >= 3 ||
        !isMultiThreadReadActive())
      return c.findFrame(t, index, true);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// ---- interpolation ----

bool rmCacheFileAccessor::readInterpolated(int index, int32_t t, int32_t n, void* buffer, int32_t& count) {
  return readInterpolatedOnce(index, t, n, buffer, count, true);
}

bool rmCacheFileAccessor::readInterpolatedOnce(int index, int32_t t, int32_t n, void* buffer, int32_t& count,
                                               bool retry) {
  rmCacheChannel* c = channel(index);
  if (!c || c->interpolation() == 0) return false;
  resolveSampleTimes(index);
  if (c->isEmpty()) return false;
  if (t <= c->start()) return readSample(index, c->start(), n, buffer, count);
  if (t >= c->end()) return readSample(index, c->end(), n, buffer, count);
  int32_t p = 0, q = 0;
  if (!c->previousSampleTime(t, p) || !c->nextSampleTime(t, q)) return false;
  const int mode = c->interpolation();
  if (mode == 1) return readSample(index, p, n, buffer, count);
  if (mode == 2) return readSample(index, q, n, buffer, count);
  if ((mode != 3 && mode != 4) || n == 0 || !buffer) return false;
  const int kind = c->kind();
  std::unique_ptr<uint8_t[]> at1 = rmReadingTemporary(kind, n), at2 = rmReadingTemporary(kind, n);
  if (!at1 || !at2) return false;
  int32_t got = 0;
  if (!readSample(index, p, n, at1.get(), got) || !readSample(index, q, n, at2.get(), got)) {
    // The description claims a sample that no data file holds: the channel's
    // real times are scanned from the files and the read is tried once more.
    if (c->samplingType() != kRmCacheRegular || !retry) return false;
    {
      rmReadingGuard lock(mAccessLock.get(), isMultiThreadReadActive());
      c->setSamplingType(kRmCacheIrregular);
      resolveSampleTimes(index);
    }
    return readInterpolatedOnce(index, t, n, buffer, count, false);
  }
  const double f = double(t - p) / double(q - p);
  const size_t scalars = size_t(n) * (kind == kRmCacheDoubleVectorArray || kind == kRmCacheFloatVectorArray ? 3 : 1);
  if (mode == 3) {
    for (size_t i = 0; i < scalars; ++i) {
      const double a = rmReadingScalar(at1.get(), kind, i), b = rmReadingScalar(at2.get(), kind, i);
      if (kind == kRmCacheFloatArray || kind == kRmCacheFloatVectorArray) {
        const float g = float(f);
        rmReadingStore(buffer, kind, i, (1.0f - g) * float(a) + g * float(b));
      } else {
        rmReadingStore(buffer, kind, i, (1 - f) * a + f * b);
      }
    }
    count = n;
    return true;
  }
  // Catmull-Rom: the samples around p and q; the ends stand in for missing outer samples.
  std::unique_ptr<uint8_t[]> at0, at3;
  int32_t outer = 0;
  if (c->previousSampleTime(p, outer)) {
    at0 = rmReadingTemporary(kind, n);
    if (at0 && !readSample(index, outer, n, at0.get(), got)) at0.reset();
  }
  if (c->nextSampleTime(q, outer)) {
    at3 = rmReadingTemporary(kind, n);
    if (at3 && !readSample(index, outer, n, at3.get(), got)) at3.reset();
  }
  const uint8_t* s0 = at0 ? at0.get() : at1.get();
  const uint8_t* s3 = at3 ? at3.get() : at2.get();
  const bool single = kind != kRmCacheDoubleArray && kind != kRmCacheDoubleVectorArray;
  for (size_t i = 0; i < scalars; ++i) {
    const double v0 = rmReadingScalar(s0, kind, i), v1 = rmReadingScalar(at1.get(), kind, i);
    const double v2 = rmReadingScalar(at2.get(), kind, i), v3 = rmReadingScalar(s3, kind, i);
    if (single) {
      const float g = float(f), a = float(v0), b = float(v1), cc = float(v2), d = float(v3);
      rmReadingStore(
          buffer, kind, i,
          0.5f * (2 * b + (cc - a) * g + (2 * a - 5 * b + 4 * cc - d) * g * g + (3 * b - a - 3 * cc + d) * g * g * g));
    } else {
      rmReadingStore(buffer, kind, i,
                     0.5 * (2 * v1 + (v2 - v0) * f + (2 * v0 - 5 * v1 + 4 * v2 - v3) * f * f +
                            (3 * v1 - v0 - 3 * v2 + v3) * f * f * f));
    }
  }
  count = n;
  return true;
}

bool rmCacheFileAccessor::readAt(int index, int32_t t, int32_t n, void* buffer, int32_t& count) {
  if (readSample(index, t, n, buffer, count)) return true;
  const int32_t reported = count;
  // The sample is there with another count: the caller learns the count.
  if (reported != 0 && reported != n) return false;
  if (readInterpolated(index, t, n, buffer, count)) return true;
  count = reported;
  return false;
}

// ---- lengths, presence, copies ----

bool rmCacheFileAccessor::arrayLengthAt(int index, int32_t t, int32_t& count) {
  rmCacheChannel* c = channel(index);
  if (!c) return false;
  resolveSampleTimes(index);
  int32_t at = t;
  if (!c->hasSampleAt(t) && !c->previousSampleTime(t, at)) at = c->start();
  if (!mIo) return false;
  bool ok = false;
  int32_t found = 0;
  if (mLayout == kRmCacheOneFile)
    ok = mIo->isOpen() && mIo->seekToTime(at, found);
  else if (mLayout == kRmCacheOneFilePerFrame)
    ok = mIo->open(frameFileName(at)) && mIo->findNextChannelGroup();
  else
    return false;
  if (ok) ok = mIo->findChannel(c->name());
  if (ok) {
    count = mIo->readSize();
    // A count its data chunk does not hold is refused (callers allocate by it).
    ok = rmReadingChunkHolds(*mIo, c->kind(), count);
  }
  if (mLayout == kRmCacheOneFilePerFrame)
    mIo->close();
  else if (mIo->isOpen())
    mIo->leaveChannelGroup();
  return ok;
}

bool rmCacheFileAccessor::lockedArrayLengthAt(int index, int32_t t, int32_t& count) {
  rmReadingGuard lock(mAccessLock.get(), isMultiThreadReadActive());
  return arrayLengthAt(index, t, count);
}

bool rmCacheFileAccessor::hasDataAt(int index, int32_t t) {
  rmCacheChannel* c = channel(index);
  if (!c || !mIo) return false;
  int32_t found = 0;
  if (mLayout == kRmCacheOneFile) {
    if (!mIo->isOpen() || !mIo->seekToTime(t, found)) return false;
    const bool ok = mIo->findChannel(c->name());
    mIo->leaveChannelGroup();
    return ok;
  }
  if (mLayout != kRmCacheOneFilePerFrame || !mIo->open(frameFileName(t))) return false;
  const bool ok = mIo->findNextChannelGroup() && mIo->findChannel(c->name());
  mIo->close();
  return ok;
}

bool rmCacheFileAccessor::copyChannelSample(rmCacheFileAccessor& source, int i, rmCacheFileAccessor& destination, int j,
                                            int32_t t, bool useEarlierLength) {
  const rmCacheChannel* from = source.channel(i);
  const rmCacheChannel* to = destination.channel(j);
  if (!from || !to) return false;
  int32_t length = 0;
  if (useEarlierLength && !source.hasDataAt(i, t)) {
    int32_t earlier = 0;
    if (!source.previousTimeBefore(t, earlier)) return false;
    if (source.isArrayKind(i) && !source.arrayLengthAt(i, earlier, length)) return false;
  } else {
    if (!source.hasDataAt(i, t)) return false;
    if (source.isArrayKind(i) && !source.arrayLengthAt(i, t, length)) return false;
  }
  if (from->kind() != to->kind() || !source.isArrayKind(i)) return false;
  std::unique_ptr<uint8_t[]> buffer = rmReadingTemporary(from->kind(), length);
  if (!buffer) return false;
  int32_t count = 0;
  if (!source.readAt(i, t, length, buffer.get(), count)) return false;
  return count != 0 && count == length && destination.writeChannelData(j, t, buffer.get(), count);
}

bool rmCacheFileAccessor::copyChannelSampleByName(rmCacheFileAccessor& source, const std::string& sourceName,
                                                  rmCacheFileAccessor& destination, const std::string& destinationName,
                                                  int32_t t, bool useEarlierLength) {
  int i = 0, j = 0;
  if (!source.channelIndexOf(sourceName, i) || !destination.channelIndexOf(destinationName, j)) return false;
  return copyChannelSample(source, i, destination, j, t, useEarlierLength);
}

// ---- frame buffers ----

std::vector<int32_t> rmCacheFileAccessor::readWindow(int32_t t) {
  std::vector<int32_t> window;
  const int capacity = mBufferCapacity.load();
  if (capacity < 3) return window;
  window.push_back(t);
  int32_t at = t;
  for (int k = 0; k < capacity - 2; ++k) {
    int32_t next = 0;
    if (!nextTimeAfter(at, next)) break;
    window.push_back(next);
    at = next;
  }
  int32_t before = 0;
  if (previousTimeBefore(t, before)) window.push_back(before);
  return window;
}

bool rmCacheFileAccessor::loadFrame(int32_t t, const std::vector<int32_t>& window, rmCacheFileIffIO* reader) {
  const int capacity = mBufferCapacity.load();
  for (const auto& c : mChannels)
    if (c->frameCount() > capacity) c->evictOneFrameOutside(window);
  if (mLayout == kRmCacheOneFilePerFrame && (!reader || !reader->open(frameFileName(t)))) return false;
  if (!reader || !reader->isOpen()) return false;
  int32_t found = 0;
  if (mLayout == kRmCacheOneFilePerFrame ? !reader->findNextChannelGroup() : !reader->seekToTime(t, found)) {
    if (mLayout == kRmCacheOneFilePerFrame) reader->close();
    return false;
  }
  bool ok = true;
  std::string name;
  while (ok && reader->readChannelName(name)) {
    const int32_t count = reader->readSize();
    int index = 0;
    if (!channelIndexOf(name, index)) {
      // Not a channel of this cache: its array chunk is passed over.
      int32_t tag = 0, size = 0;
      KessinFile* f = reader->iff().file();
      ok = iffReadChunkHeader(f, &tag, &size) == 0 && iffEndReadChunk(f) == 0;
      continue;
    }
    rmCacheChannel& c = *mChannels[size_t(index)];
    if (!rmReadingChunkHolds(*reader, c.kind(), count)) {
      ok = false;
      break;
    }
    std::unique_ptr<uint8_t[]> temporary = rmReadingTemporary(c.kind(), count);
    ok = temporary && rmReadingArray(*reader, c.kind(), temporary.get(), count) &&
         c.addArrayFrame(temporary.get(), count, true, t, false);
  }
  reader->leaveChannelGroup();
  if (mLayout == kRmCacheOneFilePerFrame) reader->close();
  return ok;
}

// ---- read-ahead ----

bool rmCacheFileAccessor::isMultiThreadReadActive() const {
  if (!mStateLock) return mWorkerActive.load();
  mStateLock->lock();
  const bool active = mWorkerActive.load();
  mStateLock->unlock();
  return active;
}

void rmCacheFileAccessor::setBufferCapacity(int n) {
  if (n < 3) return;
  rmReadingGuard lock(mAccessLock.get(), true);
  mBufferCapacity = n;
}

void rmCacheFileAccessor::shrinkBufferCapacity() {
  const int capacity = mBufferCapacity.load();
  setBufferCapacity(capacity - std::max(1, int(capacity * 0.1)));
}

void rmCacheFileAccessor::requestTime(int32_t t) {
  {
    rmReadingGuard lock(mRequestLock.get(), true);
    mRequestPending = true;
    mRequestedTime = t;
  }
  if (mWakeSignal) mWakeSignal->signal();
}

bool rmCacheFileAccessor::takeRequestedTime(int32_t& t) {
  rmReadingGuard lock(mRequestLock.get(), true);
  t = mRequestedTime;
  return mRequestPending;
}

bool rmCacheFileAccessor::nextTimeToLoad(int32_t& t) {
  int32_t requested = 0;
  if (!takeRequestedTime(requested)) return false;
  const std::vector<int32_t> window = readWindow(requested);
  for (size_t k = 0; k < window.size(); ++k) {
    const int32_t candidate = window[k];
    for (const auto& c : mChannels) {
      int frame = 0;
      if (c->hasSampleAt(candidate) && !c->findFrame(candidate, frame, true)) {
        if (mVerbose) std::printf("cacheBuffer %d%% full\n", int(double(k) / double(window.size()) * 100.0));
        t = candidate;
        return true;
      }
    }
  }
  return false;
}

void rmCacheFileAccessor::workerBody(void* accessor) { static_cast<rmCacheFileAccessor*>(accessor)->workerLoop(); }

void rmCacheFileAccessor::workerLoop() {
  mWorkerIo = std::make_unique<rmCacheFileIffIO>(rmCacheFileIffIO::kRead);
  if (mLayout == kRmCacheOneFile) mWorkerIo->open(dataFileName());
  int backoffMs = 0;
  while (isMultiThreadReadActive()) {
    mAccessLock->lock();
    int32_t t = 0;
    if (!nextTimeToLoad(t)) {
      mAccessLock->unlock();
      mWakeSignal->wait();
      continue;
    }
    int32_t requested = t;
    takeRequestedTime(requested);
    if (loadFrame(t, readWindow(requested), mWorkerIo.get())) {
      mLoadedSignal->signal();
      mAccessLock->unlock();
      backoffMs = 0;
    } else {
      mAccessLock->unlock();
      shrinkBufferCapacity();
      ++mWorkerFailures;
      mLoadedSignal->signal();  // a waiting reader looks again and counts the failure
      // Back off between retries of a frame that does not load.
      backoffMs = std::min(backoffMs == 0 ? 1 : backoffMs * 2, 64);
      std::this_thread::sleep_for(std::chrono::milliseconds(backoffMs));
    }
  }
  if (mWorkerIo->isOpen()) mWorkerIo->close();
  mWorkerIo.reset();
  release();
}

bool rmCacheFileAccessor::startMultiThreadRead(bool verbose) {
  if (isMultiThreadReadActive()) return false;
  // A worker stopped before must have ended before the next one starts.
  waitForWorkerEnd();
  mVerbose = verbose;
  resolveAllSampleTimes();
  try {
    if (!mStateLock) mStateLock = std::make_unique<rmMutex>();
    if (!mWakeSignal) mWakeSignal = std::make_unique<rmSemaphore>(0);
    if (!mLoadedSignal) mLoadedSignal = std::make_unique<rmSemaphore>(0);
    if (!mRequestLock) mRequestLock = std::make_unique<rmMutex>();
    if (!mAccessLock) mAccessLock = std::make_unique<rmMutex>();
  } catch (...) {
    std::printf("Error: semaphore creation failed in rmCacheFileAccessor::startMultiThreadRead()\n");
    return false;
  }
  mWorkerActive = true;
  addRef();
  mWorker = std::make_unique<rmThread>(&rmCacheFileAccessor::workerBody, this);
  if (!mWorker->start().ok()) {
    mWorkerActive = false;
    mWorker.reset();
    release();
    return false;
  }
  return true;
}

bool rmCacheFileAccessor::stopMultiThreadRead() {
  if (!mStateLock) return false;
  mStateLock->lock();
  const bool active = mWorkerActive.load();
  mWorkerActive = false;
  mStateLock->unlock();
  if (!active) return false;
  mWakeSignal->signal();
  return true;
}

bool rmCacheFileAccessor::waitForWorkerEnd() {
  if (!mWorker || !mWorker->running()) return false;
  mWorker->wait();
  mWorker.reset();
  return true;
}
