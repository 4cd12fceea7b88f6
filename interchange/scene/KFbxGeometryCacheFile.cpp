#include "interchange/scene/KFbxGeometryCacheFile.h"

#include "interchange/scene/KFbxCacheDescription.h"
#include "interchange/scene/KFbxPointCacheFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

// ---- rmCacheChannel ----

bool rmCacheChannel::hasSampleAt(int t) const {
  if (mIrregular) return std::binary_search(mTimes.begin(), mTimes.end(), t);
  if (mStart == mEnd && t == mStart) return true;
  return mRate != 0 && mStart <= t && t <= mEnd && (int64_t(t) - mStart) % mRate == 0;
}

bool rmCacheChannel::previousSampleTime(int t, int& out) const {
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
  out = int(mStart + (int64_t(t) - mStart - 1) / mRate * mRate);
  return true;
}

bool rmCacheChannel::nextSampleTime(int t, int& out) const {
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
  out = int(mStart + int64_t(mRate) * ((int64_t(t) - mStart) / mRate + 1));
  return true;
}

int rmCacheChannel::sampleCount() const {
  if (mIrregular) return int(mTimes.size());
  if (mEnd < mStart) return 0;
  if (mEnd == mStart) return 1;
  return mRate > 0 ? int((int64_t(mEnd) - mStart) / mRate + 1) : 0;
}

bool rmCacheChannel::sampleTimeAt(int index, int& out) const {
  if (!mIrregular && mEnd > mStart && mRate < 1) return false;
  if (index < 0 || index >= sampleCount()) return false;
  if (mIrregular)
    out = mTimes[size_t(index)];
  else
    out = int(mStart + int64_t(index) * mRate);
  return true;
}

void rmCacheChannel::insertTime(int t) {
  if (mTimes.empty()) {
    mStart = mEnd = t;
  } else {
    mStart = std::min(mStart, t);
    mEnd = std::max(mEnd, t);
  }
  auto it = std::lower_bound(mTimes.begin(), mTimes.end(), t);
  if (it == mTimes.end() || *it != t) mTimes.insert(it, t);
}

void rmCacheChannel::addSampleTime(int t) {
  if (mIrregular) {
    insertTime(t);
    return;
  }
  if (mEnd < mStart) {
    mRate = 0;
    mStart = mEnd = t;
    return;
  }
  if (mEnd == mStart) {
    if (t > mStart) {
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
  if (t >= mStart && t <= mEnd && mRate > 0 && (int64_t(t) - mStart) % mRate == 0) return;
  // Not describable regularly: list every regular time, then t.
  const int start = mStart, end = mEnd, rate = mRate;
  mIrregular = 1;
  mTimes.clear();
  for (int64_t s = start; rate > 0 && s <= end; s += rate)
    insertTime(int(s));
  insertTime(t);
}

void rmCacheChannel::setSamplingType(int type) {
  mIrregular = type;
  if (type == 0) mTimes.clear();
}

// ---- KFbxGeometryCacheFile ----

namespace {

// A folder as the cache keeps it: "/" separators, ending with one (empty stays empty).
std::string CacheFolder(const std::string& folder) {
  std::string result = folder;
  std::replace(result.begin(), result.end(), '\\', '/');
  if (!result.empty() && result.back() != '/') result += '/';
  return result;
}

}  // namespace

std::string KFbxGeometryCacheFile::FrameFileName(int time) const {
  const int perFrame = mTicksPerFrame > 0 ? mTicksPerFrame : 1;
  std::string name = mFolder + mBaseName + "Frame" + std::to_string(time / perFrame);
  if (time % perFrame > 0) name += "Tick" + std::to_string(time % perFrame);
  return name + ".mc";
}

bool KFbxGeometryCacheFile::OpenExisting(const std::string& baseName, const std::string& folder) {
  mFolder = CacheFolder(folder);
  mBaseName = baseName;
  rmCacheDescription description(DescriptionFileName());
  if (!description.load()) return false;
  mLayout = description.layout;
  mTicksPerFrame = description.timePerFrame;
  mExtras.insert(mExtras.end(), description.extras.begin(), description.extras.end());
  for (const rmCacheChannelInfo& info : description.channels) {
    int index = 0;
    if (!AddChannel(info.name, info.interpretation, info.kind, index)) continue;
    rmCacheChannel& channel = *mChannels[size_t(index)];
    channel.setSamplingType(info.samplingType);
    channel.setRange(info.samplingRate, info.startTime, info.endTime);
  }
  mIo = std::make_unique<rmCacheFileIffIO>(rmCacheFileIffIO::eRead);
  if (mLayout == 1) return mIo->open(DataFileName());
  return mLayout == 2;
}

bool KFbxGeometryCacheFile::CreateNew(const std::string& folder, const std::string& baseName, int perFrame,
                                      int ticksPerFrame) {
  if (perFrame != 0 && perFrame != 1) return false;
  mFolder = CacheFolder(folder);
  mBaseName = baseName;
  mLayout = perFrame == 0 ? 1 : 2;
  mTicksPerFrame = ticksPerFrame;
  mIo = std::make_unique<rmCacheFileIffIO>(rmCacheFileIffIO::eWrite);
  if (mLayout == 2) return true;
  // A one-file cache's header says 0 to 1 whatever is written; readers go by
  // the description and the block times.
  return mIo->open(DataFileName()) && mIo->writeHeader("0.1", 0, 1);
}

bool KFbxGeometryCacheFile::AddChannel(const std::string& name, const std::string& interpretation, int kind,
                                       int& index) {
  index = ChannelCount();
  int existing = 0;
  if (ChannelIndex(name, existing)) return false;
  mChannels.push_back(std::make_unique<rmCacheChannel>(name, interpretation, kind));
  return true;
}

bool KFbxGeometryCacheFile::ChannelIndex(const std::string& name, int& index) const {
  for (size_t i = 0; i < mChannels.size(); ++i)
    if (mChannels[i]->name() == name) {
      index = int(i);
      return true;
    }
  return false;
}

const rmCacheChannel* KFbxGeometryCacheFile::Channel(int index) const {
  return index >= 0 && index < ChannelCount() ? mChannels[size_t(index)].get() : nullptr;
}

bool KFbxGeometryCacheFile::ChannelRate(int index, int& rate) const {
  rate = 0;
  const rmCacheChannel* channel = Channel(index);
  if (!channel || !channel->isRegular()) return false;
  rate = channel->rate();
  return true;
}

int KFbxGeometryCacheFile::ChannelSampleCount(int index) {
  if (!Channel(index)) return 0;
  ResolveTimes(index);
  return mChannels[size_t(index)]->sampleCount();
}

bool KFbxGeometryCacheFile::ChannelSampleTime(int index, int sample, int& time) {
  if (!Channel(index)) return false;
  ResolveTimes(index);
  return mChannels[size_t(index)]->sampleTimeAt(sample, time);
}

bool KFbxGeometryCacheFile::ChannelNextTime(int index, int time, int& next) {
  if (!Channel(index)) return false;
  ResolveTimes(index);
  return mChannels[size_t(index)]->nextSampleTime(time, next);
}

bool KFbxGeometryCacheFile::NextTimeAnyChannel(int time, int& next) {
  ResolveAllTimes();
  bool found = false;
  for (const auto& channel : mChannels) {
    int candidate = 0;
    if (channel->nextSampleTime(time, candidate) && (!found || candidate < next)) {
      next = candidate;
      found = true;
    }
  }
  return found;
}

bool KFbxGeometryCacheFile::TimeRange(int& start, int& end) const {
  if (mChannels.empty()) return false;
  start = std::numeric_limits<int>::max();
  end = std::numeric_limits<int>::min();
  for (const auto& channel : mChannels) {
    start = std::min(start, channel->start());
    end = std::max(end, channel->end());
  }
  return true;
}

bool KFbxGeometryCacheFile::ListFrameTimes(std::vector<int>& times) const {
  times.clear();
  std::error_code error;
  std::filesystem::directory_iterator it(mFolder.empty() ? "." : mFolder, error);
  if (error) return false;
  int low = 0, high = 0;
  TimeRange(low, high);
  const std::string prefix = mBaseName + "Frame";
  for (const auto& entry : it) {
    const std::string stem = entry.path().stem().string();
    if (stem.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = stem.substr(prefix.size());
    const size_t tick = rest.find("Tick");
    const std::string frameText = rest.substr(0, tick);
    const std::string tickText = tick == std::string::npos ? "0" : rest.substr(tick + 4);
    const int64_t t = int64_t(std::atol(frameText.c_str())) * mTicksPerFrame + std::atol(tickText.c_str());
    if (t >= low && t <= high) times.push_back(int(t));
  }
  return true;
}

bool KFbxGeometryCacheFile::ResolveTimes(int index) {
  rmCacheChannel& channel = *mChannels[size_t(index)];
  if (channel.timesResolved()) return true;
  if (mLayout == 2) {
    if (!mIo) return false;
    std::vector<int> times;
    if (!ListFrameTimes(times)) return false;
    rmCacheFileIffIO reader(rmCacheFileIffIO::eRead);
    for (int t : times) {
      if (!reader.open(FrameFileName(t))) continue;
      if (reader.findNextChannelGroup() && reader.findChannel(channel.name())) channel.addSampleTime(t);
      reader.close();
    }
    return true;
  }
  if (mLayout != 1 || !mIo || !mIo->isOpen() || !mIo->reopen()) return mLayout != 1;
  while (mIo->findNextChannelGroup()) {
    int32_t t = 0;
    if (!mIo->readTime(t)) break;
    if (mIo->findChannel(channel.name())) channel.addSampleTime(t);
    mIo->leaveChannelGroup();
  }
  return true;
}

bool KFbxGeometryCacheFile::ResolveAllTimes() {
  for (int i = 0; i < ChannelCount(); ++i)
    if (!ResolveTimes(i)) return false;
  return true;
}

bool KFbxGeometryCacheFile::ReadFromOpenFile(const rmCacheChannel& channel, int time, void* buffer, int& count) {
  const int capacity = count;
  count = 0;
  if (!mIo || !mIo->isOpen()) return false;
  int32_t found = 0;
  if (mLayout == 2 ? !mIo->findNextChannelGroup() : !mIo->seekToTime(time, found)) return false;
  bool ok = mIo->findChannel(channel.name());
  if (ok) {
    count = mIo->readSize();
    ok = count == capacity && buffer && mIo->readArray(channel.kind(), buffer, count);
  }
  mIo->leaveChannelGroup();
  return ok;
}

bool KFbxGeometryCacheFile::ReadSample(int index, int time, void* buffer, int& count) {
  const rmCacheChannel* channel = Channel(index);
  if (!channel || time < channel->start() || time > channel->end()) {
    count = 0;
    return false;
  }
  if (mLayout == 1) return ReadFromOpenFile(*channel, time, buffer, count);
  if (mLayout != 2 || !mIo) return false;
  if (!mIo->open(FrameFileName(time))) {
    count = 0;
    return false;
  }
  const bool ok = ReadFromOpenFile(*channel, time, buffer, count);
  mIo->close();
  return ok;
}

bool KFbxGeometryCacheFile::ReadChannel(int index, int time, void* buffer, int& count) {
  const int capacity = count;
  if (ReadSample(index, time, buffer, count)) return true;
  const int reported = count;
  // The sample is there with another count: the caller learns the count.
  if (reported != 0 && reported != capacity) return false;
  count = capacity;
  if (ReadInterpolated(index, time, buffer, count, true)) return true;
  count = reported;
  return false;
}

namespace {

// One scalar of a sample of a kind as a double, and back (ints truncated toward zero).
double CacheScalarAt(const std::vector<uint8_t>& sample, int kind, size_t i) {
  if (kind == 2 || kind == 3) return reinterpret_cast<const double*>(sample.data())[i];
  if (kind == 4) return reinterpret_cast<const int32_t*>(sample.data())[i];
  return reinterpret_cast<const float*>(sample.data())[i];
}

void CacheStoreScalar(void* buffer, int kind, size_t i, double value) {
  if (kind == 2 || kind == 3)
    static_cast<double*>(buffer)[i] = value;
  else if (kind == 4)
    static_cast<int32_t*>(buffer)[i] = int32_t(value);
  else
    static_cast<float*>(buffer)[i] = float(value);
}

}  // namespace

bool KFbxGeometryCacheFile::ReadInterpolated(int index, int time, void* buffer, int& count, bool retry) {
  const rmCacheChannel* channel = Channel(index);
  if (!channel || channel->interpolation() == 0) return false;
  ResolveTimes(index);
  if (channel->isEmpty()) return false;
  if (time <= channel->start()) return ReadSample(index, channel->start(), buffer, count);
  if (time >= channel->end()) return ReadSample(index, channel->end(), buffer, count);
  int p = 0, q = 0;
  if (!channel->previousSampleTime(time, p) || !channel->nextSampleTime(time, q)) return false;
  const int mode = channel->interpolation();
  if (mode == 1) return ReadSample(index, p, buffer, count);
  if (mode == 2) return ReadSample(index, q, buffer, count);
  if ((mode != 3 && mode != 4) || count <= 0 || !buffer) return false;
  const int kind = channel->kind();
  const size_t bytes = size_t(count) * size_t(rmCacheFileIffIO::elementBytes(kind));
  if (bytes == 0) return false;
  const size_t scalars = size_t(count) * (kind == 3 || kind == 6 ? 3 : 1);
  std::vector<uint8_t> at[4] = {std::vector<uint8_t>(bytes), std::vector<uint8_t>(bytes), std::vector<uint8_t>(bytes),
                                std::vector<uint8_t>(bytes)};
  int n1 = count, n2 = count;
  if (!ReadSample(index, p, at[1].data(), n1) || !ReadSample(index, q, at[2].data(), n2)) {
    // The description claims a sample that no data file holds: rescan the real times once.
    if (!channel->isRegular() || !retry) return false;
    mChannels[size_t(index)]->setSamplingType(1);
    return ReadInterpolated(index, time, buffer, count, false);
  }
  const double f = double(time - p) / double(q - p);
  if (mode == 3) {
    for (size_t i = 0; i < scalars; ++i)
      CacheStoreScalar(buffer, kind, i, (1 - f) * CacheScalarAt(at[1], kind, i) + f * CacheScalarAt(at[2], kind, i));
    return true;
  }
  // Catmull-Rom through the samples around p and q; the ends stand in for missing neighbours.
  int outer = 0, n0 = count, n3 = count;
  at[0] = at[1];
  at[3] = at[2];
  if (channel->previousSampleTime(p, outer) && !ReadSample(index, outer, at[0].data(), n0)) at[0] = at[1];
  if (channel->nextSampleTime(q, outer) && !ReadSample(index, outer, at[3].data(), n3)) at[3] = at[2];
  const bool single = kind != 2 && kind != 3;
  for (size_t i = 0; i < scalars; ++i) {
    const double v0 = CacheScalarAt(at[0], kind, i), v1 = CacheScalarAt(at[1], kind, i);
    const double v2 = CacheScalarAt(at[2], kind, i), v3 = CacheScalarAt(at[3], kind, i);
    if (single) {
      const float g = float(f), a = float(v0), b = float(v1), c = float(v2), d = float(v3);
      CacheStoreScalar(
          buffer, kind, i,
          0.5f * (2 * b + (c - a) * g + (2 * a - 5 * b + 4 * c - d) * g * g + (3 * b - a - 3 * c + d) * g * g * g));
    } else {
      CacheStoreScalar(buffer, kind, i,
                       0.5 * (2 * v1 + (v2 - v0) * f + (2 * v0 - 5 * v1 + 4 * v2 - v3) * f * f +
                              (3 * v1 - v0 - 3 * v2 + v3) * f * f * f));
    }
  }
  return true;
}

bool KFbxGeometryCacheFile::ArrayLength(int index, int time, int& count) {
  if (!Channel(index)) return false;
  ResolveTimes(index);
  const rmCacheChannel& channel = *mChannels[size_t(index)];
  int at = time;
  if (!channel.hasSampleAt(time) && !channel.previousSampleTime(time, at)) at = channel.start();
  if (!mIo) return false;
  bool ok = false;
  int32_t found = 0;
  if (mLayout == 1) {
    ok = mIo->isOpen() && mIo->seekToTime(at, found);
  } else if (mLayout == 2) {
    ok = mIo->open(FrameFileName(at)) && mIo->findNextChannelGroup();
  }
  if (ok) ok = mIo->findChannel(channel.name());
  if (ok) count = mIo->readSize();
  if (mLayout == 2)
    mIo->close();
  else
    mIo->leaveChannelGroup();
  return ok;
}

bool KFbxGeometryCacheFile::BeginBlock(int time) {
  if (!mIo) return false;
  if (mLayout == 2 && mIo->open(FrameFileName(time))) mIo->writeHeader("0.1", time, time);
  if (!mIo->isOpen()) return false;
  mIo->beginChannelGroup();
  if (mLayout == 1) mIo->writeTime(time);
  return true;
}

bool KFbxGeometryCacheFile::WriteChannel(int index, int time, const void* data, int count) {
  if (!Channel(index)) return false;
  rmCacheChannel& channel = *mChannels[size_t(index)];
  channel.addSampleTime(time);
  if (mLayout == 0) return true;
  if (!mIo || !mIo->isOpen()) return false;
  if (channel.kind() < 2 || channel.kind() > 6) return false;
  mIo->writeChannelName(channel.name());
  return mIo->writeArray(channel.kind(), data, count);
}

void KFbxGeometryCacheFile::EndBlock() {
  if (!mIo || !mIo->isOpen()) return;
  mIo->endChannelGroup();
  if (mLayout == 2) mIo->close();
}

bool KFbxGeometryCacheFile::SaveDescriptionFile() {
  rmCacheDescription description(DescriptionFileName());
  description.layout = mLayout;
  int start = 0, end = 0;
  TimeRange(start, end);
  description.setTimeRange(start, end);
  description.timePerFrame = mTicksPerFrame;
  description.version = "2.0";
  description.extras = mExtras;
  for (const auto& channel : mChannels)
    description.channels.push_back(rmCacheChannelInfo{channel->name(), channel->kind(), channel->interpretation(),
                                                      channel->samplingType(), channel->rate(), channel->start(),
                                                      channel->end()});
  return description.save();
}

bool KFbxGeometryCacheFile::EnableBuffering(bool on) {
  mBuffered = on;
  return ResolveAllTimes();
}

int KFbxGeometryCacheFile::FileCount() {
  if (mLayout == 1) return 2;
  if (mLayout != 2) return 0;
  ResolveAllTimes();
  int start = 0, end = 0;
  bool any = false;
  for (const auto& channel : mChannels)
    if (!channel->isEmpty()) any = true;
  if (!any || !TimeRange(start, end)) return 0;
  int count = 2;
  for (int t = start, next = 0; NextTimeAnyChannel(t, next); t = next)
    ++count;
  return count;
}

bool KFbxGeometryCacheFile::FileNameAt(int number, std::string& name) {
  if (mLayout != 1 && mLayout != 2) return false;
  if (number == 0) {
    name = DescriptionFileName();
    return true;
  }
  if (mLayout == 1) {
    if (number != 1) return false;
    name = DataFileName();
    return true;
  }
  if (number < 1) return false;
  ResolveAllTimes();
  int t = 0, end = 0;
  bool any = false;
  for (const auto& channel : mChannels)
    if (!channel->isEmpty()) any = true;
  if (!any || !TimeRange(t, end)) return false;
  for (int step = 1; step < number; ++step)
    if (!NextTimeAnyChannel(t, t)) return false;
  name = FrameFileName(t);
  return true;
}

// ---- Conversions ----

bool KFbxConvertPointCacheToGeometryCache(const char* pointCachePath, const char* folder, const char* baseName,
                                          bool perFrame, int ticksPerFrame) {
  KFbxPointCacheFile pc2;
  if (!pointCachePath || !folder || !baseName || !pc2.OpenPath(pointCachePath, false)) return false;
  KFbxGeometryCacheFile cache;
  if (!cache.CreateNew(folder, baseName, perFrame ? 1 : 0, ticksPerFrame)) return false;
  const std::string channelName = std::filesystem::path(pointCachePath).stem().string();
  int channel = 0;
  if (!cache.AddChannel(channelName, "Points", 3, channel)) return false;
  const int points = pc2.GetPointCount();
  std::vector<float> floats(size_t(points) * 3);
  std::vector<double> doubles(floats.size());
  for (int i = 0; i < pc2.GetSampleCount(); ++i) {
    const float frame = float(i) * pc2.GetSampleRate() + pc2.GetStartFrame();
    const int t = int(frame * float(ticksPerFrame));
    int count = points;
    if (!pc2.ReadSample(i, floats.data(), count)) {
      cache.SaveDescriptionFile();
      return false;
    }
    std::copy(floats.begin(), floats.end(), doubles.begin());
    cache.BeginBlock(t);
    cache.WriteChannel(channel, t, doubles.data(), points);
    cache.EndBlock();
  }
  return cache.SaveDescriptionFile();
}

namespace {

bool ExportPointCacheSamples(KFbxPointCacheFile& pc2, KFbxGeometryCacheFile& cache, int channelIndex, int defaultRate) {
  const rmCacheChannel* channel = cache.Channel(channelIndex);
  if (!channel || (channel->kind() != 3 && channel->kind() != 6)) return false;
  int rate = channel->isRegular() ? channel->rate() : defaultRate;
  const int start = channel->start(), end = channel->end();
  if (end < start) return false;
  if (rate <= 0) {
    // One sample only (a channel of one time has no rate of its own).
    if (start != end) return false;
    rate = defaultRate > 0 ? defaultRate : 1;
  }
  const int count = channel->isRegular() ? channel->sampleCount() : int((int64_t(end) - start) / rate + 1);
  int points = 0;
  if (count <= 0 || !cache.ArrayLength(channelIndex, start, points) || points <= 0) return false;
  const float perFrame = float(cache.TicksPerFrame());
  if (!pc2.WriteHeader(points, count, float(start) / perFrame, float(rate) / perFrame)) return false;
  std::vector<double> doubles(size_t(points) * 3);
  std::vector<float> floats(size_t(points) * 3);
  int j = 0;
  for (int64_t t = start; t <= end && j < count; t += rate, ++j) {
    int read = points;
    void* buffer = channel->kind() == 3 ? static_cast<void*>(doubles.data()) : static_cast<void*>(floats.data());
    if (!cache.ReadChannel(channelIndex, int(t), buffer, read)) return false;
    if (channel->kind() == 3) std::copy(doubles.begin(), doubles.end(), floats.begin());
    if (!pc2.WriteSample(j, floats.data())) return false;
  }
  return true;
}

}  // namespace

bool KFbxConvertGeometryCacheToPointCache(const char* pointCachePath, const char* folder, const char* baseName,
                                          int channelIndex, int defaultRate) {
  if (!pointCachePath || !folder || !baseName) return false;
  KFbxGeometryCacheFile cache;
  if (!cache.OpenExisting(baseName, folder)) return false;
  KFbxPointCacheFile pc2;
  if (!pc2.OpenPath(pointCachePath, true)) return false;
  const bool ok = ExportPointCacheSamples(pc2, cache, channelIndex, defaultRate);
  pc2.ClosePath();
  if (!ok) std::remove(pointCachePath);
  return ok;
}
