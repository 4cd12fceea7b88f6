#pragma once
// rmCacheFileAccessor: one geometry cache on disk, a description file beside
// IFF data files (one file of time blocks, or one file per sample time). It
// owns the channels, rebuilds them from the description, writes time blocks,
// saves the description, answers time and file questions over all channels,
// finds the times of irregular channels by scanning the data files, hands
// out exact and interpolated samples and can read ahead on a worker thread.
//
// Reference counted: the creator holds one reference and drops it with
// release(); a running worker holds another.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interchange/components/rmCache/rmCacheChannel.h"
#include "interchange/components/rmCache/rmCacheDescription.h"
#include "interchange/components/rmCache/rmCacheFileIffIO.h"
#include "interchange/components/rmUtil/rmMutex.h"
#include "interchange/components/rmUtil/rmThread.h"

class rmCacheFileAccessor {
public:
  rmCacheFileAccessor();
  rmCacheFileAccessor(const rmCacheFileAccessor&) = delete;
  rmCacheFileAccessor& operator=(const rmCacheFileAccessor&) = delete;

  void addRef();
  // Drops one reference; the last one destroys the accessor.
  void release();

  // ---- setup ----
  // A non-empty folder gets its trailing "/" when it lacks one.
  void setFolder(const std::string& folder);
  void setBaseName(const std::string& name) { mBaseName = name; }
  const std::string& folder() const { return mFolder; }
  const std::string& baseName() const { return mBaseName; }
  // Takes the object; one attached before is closed and deleted.
  void setIo(std::unique_ptr<rmCacheFileIffIO> io);
  rmCacheFileIffIO* io() const { return mIo.get(); }
  // Layout 2 only: replaces the io and resolves every channel's times; other
  // layouts refuse (false) and leave the object with the caller.
  bool attachIo(std::unique_ptr<rmCacheFileIffIO>& io);
  int layout() const { return mLayout; }
  void setLayout(int layout) { mLayout = layout; }
  int timePerFrame() const { return mTimePerFrame; }
  void setTimePerFrame(int t) { mTimePerFrame = t; }
  bool buffered() const { return mBuffered; }
  void setBuffered(bool on) { mBuffered = on; }

  // ---- file names ----
  std::string frameFileName(int32_t t) const;
  std::string dataFileName() const { return mFolder + mBaseName + ".mc"; }
  std::string descriptionFileName() const { return mFolder + mBaseName + ".xml"; }
  int dataFileCount();
  bool dataFileNameAt(int n, std::string& name);
  // Times of the frame files in the folder that lie within the time range,
  // in listing order.
  bool listFrameTimes(std::vector<int32_t>& times) const;

  // ---- description ----
  bool loadDescription(const std::string& baseName, const std::string& folder);
  // False also when the document could not be written.
  bool saveDescription();

  // ---- channels ----
  bool addChannel(const std::string& name, const std::string& interpretation, int kind, int& index);
  bool addChannelCopy(const rmCacheChannel& source, int& index);
  bool copyChannelsTo(rmCacheFileAccessor& other);
  bool channelIndexOf(const std::string& name, int& index) const;
  int channelCount() const { return static_cast<int>(mChannels.size()); }
  rmCacheChannel* channel(int index) const;
  bool channelName(int index, std::string& out) const;
  bool channelInterpretation(int index, std::string& out) const;
  bool channelKind(int index, int& kind) const;
  bool isRegular(int index) const;
  bool channelRate(int index, int32_t& rate) const;
  bool channelStart(int index, int32_t& t) const;
  bool channelEnd(int index, int32_t& t) const;
  bool interpolation(int index, int& mode) const;
  bool setInterpolation(int index, int mode);
  bool setChannelSampling(int index, int type);
  bool isArrayKind(int index) const;
  // malloc'ed room for n elements of the channel's kind; null for others.
  void* allocateSampleBuffer(int index, int32_t n) const;
  void addExtra(const std::string& text) { mExtras.push_back(text); }
  int extraCount() const { return static_cast<int>(mExtras.size()); }
  bool extra(int i, std::string& out) const;

  // ---- times over all channels ----
  bool timeRange(int32_t& start, int32_t& end) const;
  bool nextTimeAfter(int32_t t, int32_t& out);
  bool previousTimeBefore(int32_t t, int32_t& out);
  int channelSampleCount(int index);
  bool channelSampleTime(int index, int i, int32_t& out);
  bool channelNextTime(int index, int32_t t, int32_t& out);
  bool resolveSampleTimes(int index);
  bool resolveAllSampleTimes();

  // ---- writing ----
  bool beginTimeBlock(int32_t t);
  bool writeChannelData(int index, int32_t t, const void* data, int32_t count);
  void endTimeBlock();

  // ---- reading ----
  // n: capacity of the buffer in elements; count: n after a successful read,
  // else the stored element count when the sample is there with another one.
  bool readSample(int index, int32_t t, int32_t n, void* buffer, int32_t& count);
  bool readInterpolated(int index, int32_t t, int32_t n, void* buffer, int32_t& count);
  bool readAt(int index, int32_t t, int32_t n, void* buffer, int32_t& count);
  bool arrayLengthAt(int index, int32_t t, int32_t& count);
  bool lockedArrayLengthAt(int index, int32_t t, int32_t& count);
  bool hasDataAt(int index, int32_t t);
  static bool copyChannelSample(rmCacheFileAccessor& source, int i, rmCacheFileAccessor& destination, int j, int32_t t,
                                bool useEarlierLength);
  static bool copyChannelSampleByName(rmCacheFileAccessor& source, const std::string& sourceName,
                                      rmCacheFileAccessor& destination, const std::string& destinationName, int32_t t,
                                      bool useEarlierLength);

  // ---- read-ahead ----
  bool startMultiThreadRead(bool verbose);
  // Clears the active flag and wakes the worker; does not wait.
  bool stopMultiThreadRead();
  // Waits until a stopped worker has ended (true when one was waited for).
  bool waitForWorkerEnd();
  bool isMultiThreadReadActive() const;
  void setBufferCapacity(int n);
  void shrinkBufferCapacity();
  int bufferCapacity() const { return mBufferCapacity.load(); }
  void requestTime(int32_t t);
  bool takeRequestedTime(int32_t& t);
  // t, up to capacity - 2 following sample times, then the time before t.
  std::vector<int32_t> readWindow(int32_t t);
  // How long a buffered read waits for a frame the worker cannot load.
  void setReadWaitLimit(int milliseconds) { mWaitLimitMs = milliseconds; }

  // Every load the worker tried and failed so far (for waits and tests).
  int workerFailures() const { return mWorkerFailures.load(); }

protected:
  virtual ~rmCacheFileAccessor();

private:
  bool readFromOpenFile(rmCacheFileIffIO& io, const rmCacheChannel& channel, int32_t t, int32_t n, void* buffer,
                        int32_t& count);
  bool readInterpolatedOnce(int index, int32_t t, int32_t n, void* buffer, int32_t& count, bool retry);
  bool waitForFrame(rmCacheChannel& channel, int32_t t);
  bool loadFrame(int32_t t, const std::vector<int32_t>& window, rmCacheFileIffIO* reader);
  bool nextTimeToLoad(int32_t& t);
  bool resolveTimes(int index, const std::vector<int32_t>* listed);
  static void workerBody(void* accessor);
  void workerLoop();

  std::unique_ptr<rmCacheFileIffIO> mIo;
  std::unique_ptr<rmCacheFileIffIO> mWorkerIo;
  int mLayout = 0;
  std::string mFolder;
  std::string mBaseName;
  int mTimePerFrame = kRmCacheDefaultTimePerFrame;
  bool mBuffered = false;
  std::vector<std::string> mExtras;
  std::vector<std::unique_ptr<rmCacheChannel>> mChannels;
  std::atomic<int> mRefCount{1};
  std::atomic<bool> mWorkerActive{false};
  std::unique_ptr<rmSemaphore> mWakeSignal;
  std::unique_ptr<rmSemaphore> mLoadedSignal;
  std::atomic<int> mBufferCapacity{3};
  int32_t mRequestedTime = 0;
  bool mRequestPending = false;
  std::unique_ptr<rmMutex> mStateLock;
  std::unique_ptr<rmMutex> mRequestLock;
  std::unique_ptr<rmMutex> mAccessLock;
  bool mVerbose = false;
  std::unique_ptr<rmThread> mWorker;
  std::atomic<int> mWorkerFailures{0};
  int mWaitLimitMs = 5000;
};
