#pragma once
// Geometry caches: an XML description (folder + base name + ".xml", see
// rmCacheDescription) next to IFF data files (rmCacheFileIffIO): one file
// holding a time block per sample time (layout 1, base name + ".mc"), or one
// file per sample time (layout 2, base name + "Frame<f>[Tick<t>].mc"). Times
// are cache ticks, 6000 a second.
//
// rmCacheChannel keeps one channel's sampling (regular: start, end, rate;
// irregular: the list of times). KFbxGeometryCacheFile is the cache itself as
// the kit's cache object uses it: open or create, describe and read channels,
// write time blocks, save the description, list the files. Samples are read
// from the files at each call (no frame buffer or read-ahead worker); times
// between samples are interpolated by the channel's mode.

#include "interchange/scene/KFbxCacheIffIO.h"

#include <memory>
#include <string>
#include <vector>

class rmCacheChannel {
public:
  rmCacheChannel(std::string name, std::string interpretation, int kind)
      : mName(std::move(name)),
        mInterpretation(std::move(interpretation)),
        mKind(kind),
        mInterpolation(kind == 1 || kind == 2 || kind == 3 || kind == 5 || kind == 6 ? 3 : 1) {}

  const std::string& name() const { return mName; }
  const std::string& interpretation() const { return mInterpretation; }
  int kind() const { return mKind; }
  bool isRegular() const { return mIrregular == 0; }
  int samplingType() const { return mIrregular; }
  // 0 none, 1 previous sample, 2 next sample, 3 linear, 4 cubic.
  int interpolation() const { return mInterpolation; }
  void setInterpolation(int mode) { mInterpolation = mode; }
  int rate() const { return mRate; }
  int start() const { return mStart; }
  int end() const { return mEnd; }
  bool timesResolved() const { return isRegular() || !mTimes.empty(); }

  bool hasSampleAt(int t) const;
  bool previousSampleTime(int t, int& out) const;
  bool nextSampleTime(int t, int& out) const;
  bool isEmpty() const { return mIrregular ? mTimes.empty() : mEnd < mStart; }
  int sampleCount() const;
  bool sampleTimeAt(int index, int& out) const;
  // Keeps the sampling regular while the times allow it.
  void addSampleTime(int t);
  // 0 also empties the time list.
  void setSamplingType(int type);
  void setRange(int rate, int start, int end) {
    mRate = rate;
    mStart = start;
    mEnd = end;
  }

private:
  void insertTime(int t);

  std::string mName, mInterpretation;
  int mKind;
  int mInterpolation;
  int mIrregular = 0;
  int mRate = 0, mStart = 0, mEnd = -1;
  std::vector<int> mTimes;
};

class KFbxGeometryCacheFile {
public:
  KFbxGeometryCacheFile() = default;
  virtual ~KFbxGeometryCacheFile() = default;
  KFbxGeometryCacheFile(const KFbxGeometryCacheFile&) = delete;
  KFbxGeometryCacheFile& operator=(const KFbxGeometryCacheFile&) = delete;

  // Loads the description of folder + baseName + ".xml"; a one-file cache
  // also opens its data file.
  bool OpenExisting(const std::string& baseName, const std::string& folder);
  // Layout 1 (perFrame 0, data file created with its header) or 2 (perFrame 1);
  // other flags fail.
  bool CreateNew(const std::string& folder, const std::string& baseName, int perFrame, int ticksPerFrame);

  // False for a name already present (index: the channel count).
  bool AddChannel(const std::string& name, const std::string& interpretation, int kind, int& index);
  int ChannelCount() const { return int(mChannels.size()); }
  bool ChannelIndex(const std::string& name, int& index) const;
  const rmCacheChannel* Channel(int index) const;
  rmCacheChannel* mutableChannel(int index) { return const_cast<rmCacheChannel*>(Channel(index)); }
  bool IsOneFilePerFrame() const { return mLayout != 1; }
  int Layout() const { return mLayout; }
  int TicksPerFrame() const { return mTicksPerFrame; }
  bool ChannelRate(int index, int& rate) const;
  int ChannelSampleCount(int index);
  bool ChannelSampleTime(int index, int sample, int& time);
  bool ChannelNextTime(int index, int time, int& next);
  bool NextTimeAnyChannel(int time, int& next);
  bool TimeRange(int& start, int& end) const;

  // The element count of the channel's array at t (or the sample before).
  bool ArrayLength(int index, int time, int& count);
  // The exact sample at t into buffer of `count` elements; a different stored
  // count is reported through count and fails.
  bool ReadSample(int index, int time, void* buffer, int& count);
  // ReadSample, else a sample made by the channel's interpolation mode.
  bool ReadChannel(int index, int time, void* buffer, int& count);
  // By mode: 1 the sample before, 2 the sample after, 3 linear, 4 Catmull-Rom;
  // times outside the channel take its first or last sample.
  bool ReadInterpolated(int index, int time, void* buffer, int& count, bool retry = true);

  bool BeginBlock(int time);
  bool WriteChannel(int index, int time, const void* data, int count);
  void EndBlock();
  bool SaveDescriptionFile();
  bool EnableBuffering(bool on);

  // 1 + the data files (description first).
  int FileCount();
  bool FileNameAt(int number, std::string& name);
  std::string FrameFileName(int time) const;
  std::string DataFileName() const { return mFolder + mBaseName + ".mc"; }
  std::string DescriptionFileName() const { return mFolder + mBaseName + ".xml"; }

private:
  bool ResolveTimes(int index);
  bool ResolveAllTimes();
  bool ListFrameTimes(std::vector<int>& times) const;
  bool ReadFromOpenFile(const rmCacheChannel& channel, int time, void* buffer, int& count);

  std::unique_ptr<rmCacheFileIffIO> mIo;
  int mLayout = 0;
  std::string mFolder, mBaseName;
  int mTicksPerFrame = 250;
  bool mBuffered = false;
  std::vector<std::string> mExtras;
  std::vector<std::unique_ptr<rmCacheChannel>> mChannels;
};

// A ".pc2" file into a geometry cache of one "Points" channel of kind 3 named
// after the file; sample i at (i x rate + start frame) x ticksPerFrame.
bool KFbxConvertPointCacheToGeometryCache(const char* pointCachePath, const char* folder, const char* baseName,
                                          bool perFrame, int ticksPerFrame);
// One channel (kind 3 or 6) of a geometry cache into a ".pc2" file, a sample
// every rate ticks (the channel's own when regular, else defaultRate). A
// failed conversion leaves no ".pc2" file behind.
bool KFbxConvertGeometryCacheToPointCache(const char* pointCachePath, const char* folder, const char* baseName,
                                          int channelIndex, int defaultRate);
