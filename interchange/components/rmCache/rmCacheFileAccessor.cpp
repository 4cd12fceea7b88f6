/*
 * Holds the channels of a geometry cache and ties them to its files: a description plus either one
 * data file or one file per sample time. Reading starts with loadDescription(), which creates
 * channels with range and rate; irregular channels get their time lists later, when a time query
 * makes the resolve methods scan the data files for the channel's name. Writing goes, for each
 * time, through beginTimeBlock(), writeChannelData() per channel and endTimeBlock(), with
 * saveDescription() recording the resulting ranges. In the one-file layout that scan runs on the
 * same mIo as the block writes, so time queries and open blocks must not be mixed.
 */
#include "interchange/components/rmCache/rmCacheFileAccessor.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "interchange/components/iff/Kessin/KessinFile.h"
#include "interchange/components/rmUtil/rmFileTransport.h"
#include "interchange/components/rmUtil/rmPath.h"

namespace {

// The array write of a channel's kind (2 to 6).
bool rmAccessorWriteArray(rmCacheFileIffIO& io, int kind, const void* data, int32_t count) {
  // The kind alone picks the cast, so data must really hold elements of that type; nothing here
  // can check it.
  switch (kind) {
    case kRmCacheDoubleArray: return io.writeDoubleArray(static_cast<const double*>(data), count);
    case kRmCacheFloatArray: return io.writeFloatArray(static_cast<const float*>(data), count);
    case kRmCacheInt32Array: return io.writeIntArray(static_cast<const int32_t*>(data), count);
    case kRmCacheDoubleVectorArray: return io.writeDoubleVectorArray(static_cast<const double*>(data), count);
    case kRmCacheFloatVectorArray: return io.writeFloatVectorArray(static_cast<const float*>(data), count);
    default: return false;
  }
}

}  // namespace

rmCacheFileAccessor::rmCacheFileAccessor() = default;

rmCacheFileAccessor::~rmCacheFileAccessor() {
  mChannels.clear();
  if (mIo && mIo->isOpen()) mIo->close();
  mIo.reset();
  // A worker thread object destroyed from its own thread detaches itself.
  mWorker.reset();
  // Destructors are noexcept by default, so an exception leaving this one would end the program;
  // one that reaches the handler is printed instead.
  try {
    mWakeSignal.reset();
    mLoadedSignal.reset();
    mStateLock.reset();
    mRequestLock.reset();
    mAccessLock.reset();
  } catch (...) {
    std::printf("Error:  rmCacheFileAccessor Mutex or semaphore destruct failed\n");
  }
}

void rmCacheFileAccessor::addRef() {
  // Without a state lock the count is changed unguarded.
  if (mStateLock) mStateLock->lock();
  ++mRefCount;
  if (mStateLock) mStateLock->unlock();
}

void rmCacheFileAccessor::release() {
  if (mStateLock) mStateLock->lock();
  // The result is copied while the lock is held, since another thread may change the count right
  // after. The lock is let go before the delete because the destructor destroys it. The object
  // must come from new, and a caller must not touch it after giving up its reference.
  const int left = --mRefCount;
  if (mStateLock) mStateLock->unlock();
  if (left == 0) delete this;
}

void rmCacheFileAccessor::setFolder(const std::string& folder) {
  mFolder = folder;
  // File names are made by plain joining, so a non-empty folder needs its slash. An empty one
  // stays empty and means the current directory.
  if (!mFolder.empty() && mFolder.back() != '/') mFolder += '/';
}

void rmCacheFileAccessor::setIo(std::unique_ptr<rmCacheFileIffIO> io) {
  // The old file is closed before its object is replaced. A null io is accepted and leaves the
  // accessor without one.
  if (mIo && mIo->isOpen()) mIo->close();
  mIo = std::move(io);
}

bool rmCacheFileAccessor::attachIo(std::unique_ptr<rmCacheFileIffIO>& io) {
  // On this refusal io has not been moved from and still belongs to the caller.
  if (mLayout != kRmCacheOneFilePerFrame) return false;
  setIo(std::move(io));
  // Comes after setIo() because resolveTimes() refuses this layout while mIo is null.
  resolveAllSampleTimes();
  return true;
}

// ---- file names ----

std::string rmCacheFileAccessor::frameFileName(int32_t t) const {
  // A time per frame of 0 is taken as 1 to avoid a division by zero. With 250, time 1500 gives
  // "Frame6" and time 1625 gives "Frame6Tick125". listFrameTimes() parses these names back, so the
  // two must change together.
  const int perFrame = mTimePerFrame != 0 ? mTimePerFrame : 1;
  char text[64];
  std::snprintf(text, sizeof text, "Frame%d", int(t / perFrame));
  std::string name = mFolder + mBaseName + text;
  if (t % perFrame > 0) {
    std::snprintf(text, sizeof text, "Tick%d", int(t % perFrame));
    name += text;
  }
  return name + ".mc";
}

int rmCacheFileAccessor::dataFileCount() {
  if (mLayout == kRmCacheOneFile) return 2;
  if (mLayout != kRmCacheOneFilePerFrame) return 0;
  resolveAllSampleTimes();
  // timeRange() also succeeds for channels without samples, so at least one sample is required
  // first.
  const bool any = std::any_of(mChannels.begin(), mChannels.end(), [](const auto& c) { return !c->isEmpty(); });
  int32_t t = 0, end = 0;
  if (!any || !timeRange(t, end)) return 0;
  // Starts with the description and the file of the first time; each later distinct time adds one.
  // Times 0, 250 and 500 give 4.
  int count = 2;
  for (int32_t next = 0; nextTimeAfter(t, next); t = next)
    ++count;
  return count;
}

bool rmCacheFileAccessor::dataFileNameAt(int n, std::string& name) {
  if (mLayout != kRmCacheOneFile && mLayout != kRmCacheOneFilePerFrame) return false;
  if (n == 0) {
    name = descriptionFileName();
    return true;
  }
  if (mLayout == kRmCacheOneFile) {
    if (n != 1) return false;
    name = dataFileName();
    return true;
  }
  if (n < 1) return false;
  resolveAllSampleTimes();
  const bool any = std::any_of(mChannels.begin(), mChannels.end(), [](const auto& c) { return !c->isEmpty(); });
  int32_t t = 0, end = 0;
  if (!any || !timeRange(t, end)) return false;
  // Walks from the first time: n = 1 takes no step, n = 3 takes two. Passing t twice works because
  // the first parameter is a copy.
  for (int step = 1; step < n; ++step)
    if (!nextTimeAfter(t, t)) return false;
  name = frameFileName(t);
  return true;
}

bool rmCacheFileAccessor::listFrameTimes(std::vector<int32_t>& times) const {
  times.clear();
  auto handle = rmFileSystem::instance().handle(rmWideString(mFolder.empty() ? "." : mFolder.c_str(), 1));
  std::vector<rmWideString> entries;
  if (!handle || !handle->list(entries, false).ok()) return false;
  // Without channels timeRange() leaves these at 0, so only time 0 would pass the test below.
  int32_t low = 0, high = 0;
  timeRange(low, high);
  const std::string prefix = mBaseName + "Frame";
  for (const rmWideString& entry : entries) {
    const std::string name = entry.utf8();
    if (name == "." || name == "..") continue;
    const std::string stem = rmPathTextPart(name.c_str(), rmPathPart::BaseName);
    if (stem.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = stem.substr(prefix.size());
    // Without "Tick" the position is npos: substr then takes the whole rest as the frame number
    // and the tick part counts as 0.
    const size_t tick = rest.find("Tick");
    const std::string frameText = rest.substr(0, tick);
    const std::string tickText = tick == std::string::npos ? "0" : rest.substr(tick + 4);
    // Computed in 64 bits so that a huge number in a file name is compared without wrapping; the
    // cast follows the range test. With 250 per frame, "6" and "125" give 6 * 250 + 125 = 1625.
    const int64_t t = int64_t(std::atol(frameText.c_str())) * mTimePerFrame + std::atol(tickText.c_str());
    if (t >= low && t <= high) times.push_back(static_cast<int32_t>(t));
  }
  return true;
}

// ---- description ----

bool rmCacheFileAccessor::loadDescription(const std::string& baseName, const std::string& folder) {
  setFolder(folder);
  mBaseName = baseName;
  rmCacheDescription description(descriptionFileName());
  // On failure the new folder and base name stay set, while layout, extras and channels are as
  // before.
  if (!description.load()) return false;
  mLayout = description.layout();
  mTimePerFrame = description.timePerFrame();
  for (int i = 0; i < description.extraCount(); ++i)
    mExtras.push_back(description.extra(i).value_or(""));
  for (int i = 0; i < description.channelCount(); ++i) {
    std::string name, interpretation;
    int kind = 0, index = 0;
    description.channelName(i, name);
    description.channelInterpretation(i, interpretation);
    description.channelKind(i, kind);
    // A repeated name is skipped, and the first channel keeps its settings.
    if (!addChannel(name, interpretation, kind, index)) continue;
    rmCacheChannel& c = *mChannels[size_t(index)];
    c.setSamplingType(description.channelSamplingType(i));
    c.setRate(description.channelSamplingRate(i));
    c.setRange(description.channelStartTime(i), description.channelEndTime(i));
  }
  return true;
}

bool rmCacheFileAccessor::saveDescription() {
  // The one data file stays open for more blocks: what it holds so far is on
  // disk before the description points readers at it.
  if (mLayout == kRmCacheOneFile && mIo && mIo->mode() != rmCacheFileIffIO::kRead && mIo->isOpen() &&
      kessinFlush(mIo->iff().file()) != 0)
    return false;
  rmCacheDescription description(descriptionFileName());
  description.setLayout(mLayout);
  int32_t start = 0, end = 0;
  // With no channels both values stay 0 and the range is written as 0 to 0.
  timeRange(start, end);
  description.setTimeRange(start, end);
  description.setTimePerFrame(mTimePerFrame);
  // A fixed version, whatever a loaded description said; loadDescription() does not keep it.
  description.setVersion("2.0");
  for (const std::string& e : mExtras)
    description.addExtra(e);
  for (const auto& c : mChannels)
    description.addChannelInfo(c->name(), c->kind(), c->interpretation(), c->samplingType(), c->rate(), c->start(),
                               c->end());
  return description.save();
}

// ---- channels ----

bool rmCacheFileAccessor::addChannel(const std::string& name, const std::string& interpretation, int kind, int& index) {
  // Set before the duplicate check, so it names the new channel only when the call returns true.
  // Names stay unique, which the lookup by name relies on.
  index = channelCount();
  int existing = 0;
  if (channelIndexOf(name, existing)) return false;
  mChannels.push_back(std::make_unique<rmCacheChannel>(name, interpretation, kind));
  return true;
}

bool rmCacheFileAccessor::addChannelCopy(const rmCacheChannel& source, int& index) {
  if (!addChannel(source.name(), source.interpretation(), source.kind(), index)) return false;
  rmCacheChannel& c = *mChannels[size_t(index)];
  c.setRange(source.start(), source.end());
  c.setRate(source.rate());
  c.setSamplingType(source.samplingType());
  c.copyTimesFrom(source);
  return true;
}

bool rmCacheFileAccessor::copyChannelsTo(rmCacheFileAccessor& other) {
  for (int i = 0; i < channelCount(); ++i) {
    // Irregular times must be known before the copy; otherwise the other accessor would get an
    // empty list and search its own files.
    resolveSampleTimes(i);
    int index = 0;
    // Stops at the first name the other side already has: channels copied before it stay there and
    // the extras are not copied.
    if (!other.addChannelCopy(*mChannels[size_t(i)], index)) return false;
  }
  other.mExtras.insert(other.mExtras.end(), mExtras.begin(), mExtras.end());
  return true;
}

bool rmCacheFileAccessor::channelIndexOf(const std::string& name, int& index) const {
  for (size_t i = 0; i < mChannels.size(); ++i)
    if (mChannels[i]->isNamed(name)) {
      index = static_cast<int>(i);
      return true;
    }
  return false;
}

// Owned by mChannels. The vector holds pointers, so the result stays valid when more channels are
// added.
rmCacheChannel* rmCacheFileAccessor::channel(int index) const {
  return index >= 0 && index < channelCount() ? mChannels[size_t(index)].get() : nullptr;
}

bool rmCacheFileAccessor::channelName(int index, std::string& out) const {
  const rmCacheChannel* c = channel(index);
  if (c) out = c->name();
  return c != nullptr;
}

bool rmCacheFileAccessor::channelInterpretation(int index, std::string& out) const {
  const rmCacheChannel* c = channel(index);
  if (c) out = c->interpretation();
  return c != nullptr;
}

bool rmCacheFileAccessor::channelKind(int index, int& kind) const {
  const rmCacheChannel* c = channel(index);
  if (c) kind = c->kind();
  return c != nullptr;
}

// Also false for a bad index, so false does not prove that the channel is irregular.
bool rmCacheFileAccessor::isRegular(int index) const {
  const rmCacheChannel* c = channel(index);
  return c && c->samplingType() == kRmCacheRegular;
}

bool rmCacheFileAccessor::channelRate(int index, int32_t& rate) const {
  // Cleared even on failure, unlike the neighbouring getters, which leave their output alone.
  rate = 0;
  if (!isRegular(index)) return false;
  rate = channel(index)->rate();
  return true;
}

bool rmCacheFileAccessor::channelStart(int index, int32_t& t) const {
  const rmCacheChannel* c = channel(index);
  if (c) t = c->start();
  return c != nullptr;
}

bool rmCacheFileAccessor::channelEnd(int index, int32_t& t) const {
  const rmCacheChannel* c = channel(index);
  if (c) t = c->end();
  return c != nullptr;
}

bool rmCacheFileAccessor::interpolation(int index, int& mode) const {
  const rmCacheChannel* c = channel(index);
  if (c) mode = c->interpolation();
  return c != nullptr;
}

bool rmCacheFileAccessor::setInterpolation(int index, int mode) {
  rmCacheChannel* c = channel(index);
  if (c) c->setInterpolation(mode);
  return c != nullptr;
}

bool rmCacheFileAccessor::setChannelSampling(int index, int type) {
  rmCacheChannel* c = channel(index);
  if (!c) return false;
  c->setSamplingType(type);
  // An irregular channel needs an explicit time list, so the files are scanned at once. The new
  // type stays set even if the scan fails.
  if (type == kRmCacheIrregular) return resolveSampleTimes(index);
  return true;
}

bool rmCacheFileAccessor::isArrayKind(int index) const {
  const rmCacheChannel* c = channel(index);
  return c && c->kind() >= kRmCacheDoubleArray && c->kind() <= kRmCacheFloatVectorArray;
}

void* rmCacheFileAccessor::allocateSampleBuffer(int index, int32_t n) const {
  const rmCacheChannel* c = channel(index);
  const int size = c ? rmCacheChannel::elementSize(c->kind()) : 0;
  // The product is taken in 64 bits and capped at INT32_MAX: with 8-byte elements 268435455 fits
  // and 268435456 is refused.
  if (size == 0 || n < 0 || int64_t(n) * size > INT32_MAX) return nullptr;
  // A count of 0 still asks for one byte, as malloc(0) may return null and would look like a
  // failure. The caller releases the buffer with free().
  return std::malloc(size_t(std::max<int64_t>(int64_t(n) * size, 1)));
}

bool rmCacheFileAccessor::extra(int i, std::string& out) const {
  if (i < 0 || i >= extraCount()) return false;
  out = mExtras[size_t(i)];
  return true;
}

// ---- times ----

bool rmCacheFileAccessor::timeRange(int32_t& start, int32_t& end) const {
  if (mChannels.empty()) return false;
  // Starts inverted so that the first channel sets both ends: ranges 0 to 1000 and 250 to 2000
  // give 0 to 2000. With no channels the outputs are untouched, which callers use by presetting
  // them.
  start = INT32_MAX;
  end = INT32_MIN;
  for (const auto& c : mChannels) {
    start = std::min(start, c->start());
    end = std::max(end, c->end());
  }
  return true;
}

bool rmCacheFileAccessor::nextTimeAfter(int32_t t, int32_t& out) {
  resolveAllSampleTimes();
  bool found = false;
  for (const auto& c : mChannels) {
    int32_t candidate = 0;
    // The earliest candidate wins: if the channels offer 500 and 375 after 250, the result is 375.
    // out is read only once found is true, so it needs no starting value.
    if (c->nextSampleTime(t, candidate) && (!found || candidate < out)) {
      out = candidate;
      found = true;
    }
  }
  return found;
}

bool rmCacheFileAccessor::previousTimeBefore(int32_t t, int32_t& out) {
  resolveAllSampleTimes();
  bool found = false;
  for (const auto& c : mChannels) {
    int32_t candidate = 0;
    // The mirror of nextTimeAfter(): the latest of the earlier times wins.
    if (c->previousSampleTime(t, candidate) && (!found || candidate > out)) {
      out = candidate;
      found = true;
    }
  }
  return found;
}

int rmCacheFileAccessor::channelSampleCount(int index) {
  if (!channel(index)) return 0;
  // An irregular channel fresh from a description has no times yet and would count as 0 without
  // this.
  resolveSampleTimes(index);
  return channel(index)->sampleCount();
}

bool rmCacheFileAccessor::channelSampleTime(int index, int i, int32_t& out) {
  if (!channel(index)) return false;
  resolveSampleTimes(index);
  return channel(index)->sampleTimeAt(i, out);
}

bool rmCacheFileAccessor::channelNextTime(int index, int32_t t, int32_t& out) {
  if (!channel(index)) return false;
  resolveSampleTimes(index);
  return channel(index)->nextSampleTime(t, out);
}

bool rmCacheFileAccessor::resolveTimes(int index, const std::vector<int32_t>* listed) {
  rmCacheChannel& c = *mChannels[size_t(index)];
  // Regular channels compute their times, and a filled list is not read again. A list still empty
  // after a scan is scanned again at the next query.
  if (c.samplingType() != kRmCacheIrregular || !c.times().empty()) return true;
  if (mLayout == kRmCacheOneFilePerFrame) {
    if (!mIo) return false;
    std::vector<int32_t> own;
    // A null list means that the caller has no folder listing to share, so one is made here.
    if (!listed) {
      if (!listFrameTimes(own)) return false;
      listed = &own;
    }
    // A separate reader, so a frame file open in mIo keeps its place.
    rmCacheFileIffIO reader(rmCacheFileIffIO::kRead);
    for (int32_t t : *listed) {
      // A listed file that does not open is passed over, and the channel simply gets no sample at
      // that time.
      if (!reader.open(frameFileName(t))) continue;
      if (reader.findNextChannelGroup() && reader.findChannel(c.name())) c.addSampleTime(t);
      reader.close();
    }
    return true;
  }
  if (mLayout != kRmCacheOneFile) return true;
  // This scan moves mIo itself, so whatever position it had before is gone afterwards.
  if (!mIo || !mIo->isOpen() || !mIo->reopen()) return false;
  while (mIo->findNextChannelGroup()) {
    int32_t t = 0;
    // The time comes first in each group, as beginTimeBlock() writes it, so it is read before the
    // search for the channel.
    if (!mIo->readTime(t)) break;
    if (mIo->findChannel(c.name())) c.addSampleTime(t);
    mIo->leaveChannelGroup();
  }
  return true;
}

bool rmCacheFileAccessor::resolveSampleTimes(int index) {
  if (!channel(index)) return false;
  return resolveTimes(index, nullptr);
}

bool rmCacheFileAccessor::resolveAllSampleTimes() {
  // The folder is listed at most once and shared: three unresolved channels cost one listing,
  // though each still opens the files.
  bool listedOnce = false;
  std::vector<int32_t> listed;
  for (int i = 0; i < channelCount(); ++i) {
    const rmCacheChannel& c = *mChannels[size_t(i)];
    // The same test as in resolveTimes(), made here to avoid a folder listing when no channel
    // needs one.
    if (c.samplingType() != kRmCacheIrregular || !c.times().empty()) continue;
    if (mLayout == kRmCacheOneFilePerFrame && !listedOnce) {
      if (!listFrameTimes(listed)) return false;
      listedOnce = true;
    }
    if (!resolveTimes(i, listedOnce ? &listed : nullptr)) return false;
  }
  return true;
}

// ---- writing ----

bool rmCacheFileAccessor::beginTimeBlock(int32_t t) {
  if (!mIo) return false;
  // A per-frame file covers a single time, so its header gets t as both start and end. In the
  // one-file layout mIo must already be open.
  if (mLayout == kRmCacheOneFilePerFrame && mIo->open(frameFileName(t))) mIo->writeHeader("0.1", t, t);
  if (!mIo->isOpen()) return false;
  mIo->beginChannelGroup();
  // Many times share the one file, so each group carries its own; a per-frame file is placed in
  // time by its name.
  if (mLayout == kRmCacheOneFile) mIo->writeTime(t);
  return true;
}

bool rmCacheFileAccessor::writeChannelData(int index, int32_t t, const void* data, int32_t count) {
  rmCacheChannel* c = channel(index);
  if (!c) return false;
  // Recorded before the file checks, so t stays in the channel's sampling even when the call then
  // returns false.
  c->addSampleTime(t);
  // With layout 0 there is no data file, and only the sampling is updated.
  if (mLayout == 0) return true;
  if (!mIo || !mIo->isOpen()) return false;
  // The name goes ahead of its array; it is what findChannel() is later asked for when times are
  // resolved.
  mIo->writeChannelName(c->name());
  if (c->kind() < kRmCacheDoubleArray || c->kind() > kRmCacheFloatVectorArray) return false;
  rmAccessorWriteArray(*mIo, c->kind(), data, count);
  return true;
}

void rmCacheFileAccessor::endTimeBlock() {
  if (!mIo || !mIo->isOpen()) return;
  mIo->endChannelGroup();
  // The one data file stays open for the next block, which is why saveDescription() has to flush
  // it.
  if (mLayout == kRmCacheOneFilePerFrame) mIo->close();
}
