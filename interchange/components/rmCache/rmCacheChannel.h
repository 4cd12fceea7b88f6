#pragma once
// One channel of a geometry cache: a named stream of samples of one data
// kind, the description of when samples exist (regular: start, start + rate,
// ... up to end; irregular: an explicit sorted time list) and a buffer of
// sample frames that the reading thread and the read-ahead worker share
// under the channel's own mutex. The sampling fields are not locked: they
// are set while a cache is opened or written and only read while a worker
// runs.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interchange/components/rmUtil/rmMutex.h"

// A buffered sample.
class rmCacheFrame {
public:
  explicit rmCacheFrame(int32_t time) : mTime(time) {}
  virtual ~rmCacheFrame() = default;
  virtual const void* data() const = 0;
  virtual double value() const = 0;
  virtual int32_t count() const = 0;
  int32_t time() const { return mTime; }

private:
  int32_t mTime;
};

// An array sample; it never frees its elements (the channel does).
class rmCacheArrayFrame : public rmCacheFrame {
public:
  rmCacheArrayFrame(int32_t time, const void* data, int32_t count) : rmCacheFrame(time), mData(data), mCount(count) {}
  const void* data() const override { return mData; }
  double value() const override { return 0.0; }
  int32_t count() const override { return mCount; }

private:
  const void* mData;
  int32_t mCount;
};

class rmCacheChannel {
public:
  rmCacheChannel(std::string name, std::string interpretation, int kind);
  rmCacheChannel(const rmCacheChannel&) = delete;
  rmCacheChannel& operator=(const rmCacheChannel&) = delete;
  virtual ~rmCacheChannel();

  // Bytes of one element of a kind (2 to 6), 0 for the others.
  static int elementSize(int kind);

  // Sampling questions (no lock).
  bool hasSampleAt(int32_t t) const;
  bool previousSampleTime(int32_t t, int32_t& out) const;
  bool nextSampleTime(int32_t t, int32_t& out) const;
  bool isEmpty() const;
  int sampleCount() const;
  bool sampleTimeAt(int i, int32_t& out) const;
  void addSampleTime(int32_t t);
  void setSamplingType(int v);
  void copyTimesFrom(const rmCacheChannel& other);

  bool isNamed(const std::string& n) const { return mName == n; }
  std::string name() const { return mName; }
  std::string interpretation() const { return mInterpretation; }
  int kind() const { return mKind; }
  int interpolation() const { return mInterpolation; }
  void setInterpolation(int mode) { mInterpolation = mode; }
  int samplingType() const { return mIrregular; }
  int rate() const { return mRate; }
  void setRate(int32_t r) { mRate = r; }
  int32_t start() const { return mStart; }
  int32_t end() const { return mEnd; }
  void setRange(int32_t start, int32_t end) {
    mStart = start;
    mEnd = end;
  }
  const std::vector<int32_t>& times() const { return mTimes; }

  // Frame buffer (each takes the frame lock).
  bool findFrame(int32_t t, int& index, bool takeLock);
  bool frameData(int32_t t, const void*& data, int32_t& count);
  // Copies the frame of time t when its count is n and the kind is 2 to 6.
  bool copyFrame(void* destination, int32_t n, int32_t t);
  int frameCount();
  // copy: the channel keeps its own copy (kinds 2 to 6) and frees it with
  // the frame; otherwise the caller's pointer is kept as it is. addTime also
  // adds t to the sampling.
  bool addArrayFrame(const void* data, int32_t count, bool copy, int32_t t, bool addTime);
  // Deletes the earliest frame whose time is not in `keep`.
  void evictOneFrameOutside(const std::vector<int32_t>& keep);
  void clearFrames();
  bool ownsFrameData() const { return mOwnsFrameData; }

private:
  struct Slot {
    std::unique_ptr<rmCacheFrame> frame;
    std::unique_ptr<uint8_t[]> owned;  // the copy made for this frame, if any
  };
  void insertTimeIrregular(int32_t t);
  int findFrameLocked(int32_t t) const;

  std::string mName;
  std::string mInterpretation;
  bool mOwnsFrameData = false;
  int mKind;
  int mInterpolation;
  int mIrregular = 0;
  int32_t mRate = 0;
  int32_t mStart = 0;
  int32_t mEnd = -1;
  rmMutex mFrameLock;
  std::vector<Slot> mFrames;
  std::vector<int32_t> mTimes;
};
