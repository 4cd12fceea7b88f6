/*
 * Passes the calls of KFbxGeometryCacheHandle on to one rmCacheFileAccessor and builds the two PC2
 * conversions on top of it. OpenExisting or CreateNew comes first, since they attach the IFF
 * object and set the layout, folder and names that later calls work from. Writing then goes by
 * time: begin a block, write channel data, end the block, and save the description last. Import
 * runs that sequence over the PC2 samples; export reads one vector channel at even steps and
 * writes it as PC2, through a temporary file where a rename can replace the target.
 */
#include "interchange/components/rmCache/KFbxGeometryCacheHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "interchange/components/rmCache/KFbxPointCacheFile.h"
#include "interchange/components/rmCache/rmCacheFileAccessor.h"
#include "interchange/components/rmUtil/rmPath.h"
#include "interchange/components/rmUtil/rmFileBeside.h"

namespace {

// Uses malloc because the caller releases the text with free(). The extra byte carries the
// terminator, so an empty string still gives a one-byte allocation; null means that memory ran
// out.
char* rmHandleCopy(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Building a std::string from a null pointer is undefined, so a null argument becomes an empty
// text here.
std::string rmHandleText(const char* text) { return text ? text : ""; }

}  // namespace

KFbxGeometryCacheHandle::KFbxGeometryCacheHandle() : mAccessor(new rmCacheFileAccessor) {}

// The order matters: the read-ahead worker must have ended before the reference is given up, or it
// could go on using an accessor that is gone. The accessor is reference counted, so it is
// released, not deleted.
KFbxGeometryCacheHandle::~KFbxGeometryCacheHandle() {
  mAccessor->stopMultiThreadRead();
  mAccessor->waitForWorkerEnd();
  mAccessor->release();
  mAccessor = nullptr;
}

// Takes the base name first and the folder second, the reverse of CreateNew; both are const char*,
// so swapped arguments still compile. With one data file that file is opened here. With one file
// per frame success means only that the description was loaded. Other layouts are refused.
bool KFbxGeometryCacheHandle::OpenExisting(const char* baseName, const char* folder) {
  mAccessor->setIo(std::make_unique<rmCacheFileIffIO>(rmCacheFileIffIO::kRead));
  if (!mAccessor->loadDescription(rmHandleText(baseName), rmHandleText(folder))) return false;
  if (mAccessor->layout() == kRmCacheOneFile) return mAccessor->io()->open(mAccessor->dataFileName());
  return mAccessor->layout() == kRmCacheOneFilePerFrame;
}

// perFrame is 0 for one data file or 1 for a file per frame. The folder and base name are already
// stored when another value is refused. For 1 no data file is opened here; for 0 the file is
// created and gets its header at once.
bool KFbxGeometryCacheHandle::CreateNew(const char* folder, const char* baseName, int perFrame, int timePerFrame) {
  mAccessor->setFolder(rmHandleText(folder));
  mAccessor->setBaseName(rmHandleText(baseName));
  if (perFrame != 0 && perFrame != 1) return false;
  // dataFileName() below takes no arguments, so the folder, base name and layout have to be in the
  // accessor before it is called.
  mAccessor->setLayout(perFrame == 0 ? kRmCacheOneFile : kRmCacheOneFilePerFrame);
  mAccessor->setTimePerFrame(timePerFrame);
  mAccessor->setIo(std::make_unique<rmCacheFileIffIO>(rmCacheFileIffIO::kWrite));
  if (perFrame == 1) return true;
  // The header says 0 to 1 whatever is written: readers go by the
  // description and the block times.
  if (!mAccessor->io()->open(mAccessor->dataFileName())) return false;
  mAccessor->io()->writeHeader("0.1", 0, 1);
  return true;
}

bool KFbxGeometryCacheHandle::AddNewChannel(const char* name, const char* interpretation, int kind, int& index) {
  return mAccessor->addChannel(rmHandleText(name), rmHandleText(interpretation), kind, index);
}
int KFbxGeometryCacheHandle::ChannelTotal() const { return mAccessor->channelCount(); }
bool KFbxGeometryCacheHandle::FindChannelIndex(const char* name, int& index) const {
  return mAccessor->channelIndexOf(rmHandleText(name), index);
}
// name is left alone when the index is refused, and is null when the copy could not be allocated;
// both give false. FileNameAt and ChannelInterpretationAt follow the same pattern.
bool KFbxGeometryCacheHandle::ChannelNameAt(int index, char*& name) const {
  std::string text;
  if (!mAccessor->channelName(index, text)) return false;
  name = rmHandleCopy(text);
  return name != nullptr;
}
bool KFbxGeometryCacheHandle::ChannelKindAt(int index, int& kind) const { return mAccessor->channelKind(index, kind); }
bool KFbxGeometryCacheHandle::ChannelInterpretationAt(int index, char*& interpretation) const {
  std::string text;
  if (!mAccessor->channelInterpretation(index, text)) return false;
  interpretation = rmHandleCopy(text);
  return interpretation != nullptr;
}
bool KFbxGeometryCacheHandle::IsChannelRegular(int index) const { return mAccessor->isRegular(index); }
bool KFbxGeometryCacheHandle::ChannelRateAt(int index, int& rate) const { return mAccessor->channelRate(index, rate); }
bool KFbxGeometryCacheHandle::ChannelStartAt(int index, int& t) const { return mAccessor->channelStart(index, t); }
bool KFbxGeometryCacheHandle::ChannelEndAt(int index, int& t) const { return mAccessor->channelEnd(index, t); }
int KFbxGeometryCacheHandle::ChannelSampleTotal(int index) { return mAccessor->channelSampleCount(index); }
bool KFbxGeometryCacheHandle::ChannelSampleTimeAt(int index, int sample, int& t) {
  return mAccessor->channelSampleTime(index, sample, t);
}
bool KFbxGeometryCacheHandle::ChannelNextTime(int index, int t, int& next) {
  return mAccessor->channelNextTime(index, t, next);
}
bool KFbxGeometryCacheHandle::NextTimeAnyChannel(int t, int& next) { return mAccessor->nextTimeAfter(t, next); }
int KFbxGeometryCacheHandle::TicksPerFrame() const { return mAccessor->timePerFrame(); }
// Tests for "not one file", so a layout that is neither of the two known ones also gives true.
bool KFbxGeometryCacheHandle::IsNotOneFile() const { return mAccessor->layout() != kRmCacheOneFile; }

// count is both input and output, so the capacity is kept in a local of its own before readAt
// writes the stored count through the reference.
bool KFbxGeometryCacheHandle::ReadChannel(int index, int t, void* buffer, int& count) {
  const int32_t capacity = count;
  return mAccessor->readAt(index, t, capacity, buffer, count);
}
bool KFbxGeometryCacheHandle::ArrayLength(int index, int t, int& count) {
  return mAccessor->arrayLengthAt(index, t, count);
}
bool KFbxGeometryCacheHandle::BeginBlock(int t) { return mAccessor->beginTimeBlock(t); }
bool KFbxGeometryCacheHandle::WriteChannel(int index, int t, const void* data, int count) {
  return mAccessor->writeChannelData(index, t, data, count);
}
void KFbxGeometryCacheHandle::EndBlock() { mAccessor->endTimeBlock(); }
bool KFbxGeometryCacheHandle::SaveDescriptionFile() { return mAccessor->saveDescription(); }
// The result tells whether the sample times could be resolved, not whether buffering was switched.
// The setting has been passed on even when this returns false, and the times are resolved for on
// == false as well.
bool KFbxGeometryCacheHandle::EnableBuffering(bool on) {
  mAccessor->setBuffered(on);
  return mAccessor->resolveAllSampleTimes();
}
int KFbxGeometryCacheHandle::FileCount() { return mAccessor->dataFileCount(); }
bool KFbxGeometryCacheHandle::FileNameAt(int number, char*& name) {
  std::string text;
  if (!mAccessor->dataFileNameAt(number, text)) return false;
  name = rmHandleCopy(text);
  return name != nullptr;
}
char* KFbxGeometryCacheHandle::FolderCopy() const { return rmHandleCopy(mAccessor->folder()); }
char* KFbxGeometryCacheHandle::BaseNameCopy() const { return rmHandleCopy(mAccessor->baseName()); }
// The pointer is handed over as a named variable, so whatever attachIo leaves in it is destroyed
// on return.
bool KFbxGeometryCacheHandle::AttachNewWriter() {
  auto writer = std::make_unique<rmCacheFileIffIO>(rmCacheFileIffIO::kWrite);
  return mAccessor->attachIo(writer);
}
bool KFbxGeometryCacheHandle::CopySample(KFbxGeometryCacheHandle& source, int sourceIndex,
                                         KFbxGeometryCacheHandle& destination, int destinationIndex, int t) {
  return rmCacheFileAccessor::copyChannelSample(*source.mAccessor, sourceIndex, *destination.mAccessor,
                                                destinationIndex, t, false);
}
bool KFbxGeometryCacheHandle::StartReadAhead(bool verbose) { return mAccessor->startMultiThreadRead(verbose); }
bool KFbxGeometryCacheHandle::StopReadAhead() { return mAccessor->stopMultiThreadRead(); }
bool KFbxGeometryCacheHandle::IsReadAheadActive() const { return mAccessor->isMultiThreadReadActive(); }
void KFbxGeometryCacheHandle::SetReadAheadFrames(int count) { mAccessor->setBufferCapacity(count); }

// ---- PC2 conversions ----

bool ImportPointCacheFile(const char* pointCachePath, const char* folder, const char* baseName, int perFrame,
                          int timePerFrame) {
  // Stricter than CreateNew, which would turn a null folder or base name into an empty text.
  if (!pointCachePath || !folder || !baseName) return false;
  KFbxPointCacheFile pc2;
  // Opening for reading checks the header, so from here on the point count, sample count and rate
  // are above 0 and the file is long enough for the samples it declares.
  if (!pc2.OpenPath(pointCachePath, false)) return false;
  KFbxGeometryCacheHandle cache;
  if (!cache.CreateNew(folder, baseName, perFrame, timePerFrame)) return false;
  const std::string channelName = rmPathTextPart(pointCachePath, rmPathPart::BaseName);
  int channel = 0;
  if (!cache.AddNewChannel(channelName.c_str(), "Points", kRmCacheDoubleVectorArray, channel)) return false;
  rmCacheFileAccessor& accessor = cache.accessor();
  const int points = pc2.PointCount();
  // The cast comes before the multiplication: a billion points times 3 would not fit in an int.
  std::vector<float> floats(size_t(points) * 3);
  std::vector<double> doubles(floats.size());
  for (int i = 0; i < pc2.SampleCount(); ++i) {
    // Converts a sample number to a frame and then to ticks, dropping any fraction. With rate
    // 0.25, start frame 0 and 250 ticks per frame, sample 1 gives 62.5 and is stored at 62.
    const int32_t t = static_cast<int32_t>((float(i) * pc2.SampleRate() + pc2.StartFrame()) * float(timePerFrame));
    int count = points;
    if (!pc2.ReadSample(i, floats.data(), count)) {
      // Earlier samples are already in the cache, so the description is saved for them although
      // the import reports failure.
      accessor.saveDescription();
      return false;
    }
    // PC2 stores floats while the channel was added as doubles; widening loses nothing.
    std::copy(floats.begin(), floats.end(), doubles.begin());
    accessor.beginTimeBlock(t);
    accessor.writeChannelData(channel, t, doubles.data(), points);
    accessor.endTimeBlock();
  }
  return accessor.saveDescription();
}

namespace {

// Needs an index the caller has checked, because c is used without a null test;
// ExportPointCacheFile does that through ChannelKindAt. pc2 must be open for writing with no
// header written yet.
bool rmHandleExportSamples(KFbxPointCacheFile& pc2, rmCacheFileAccessor& cache, int index, int defaultRate) {
  const rmCacheChannel* c = cache.channel(index);
  const bool regular = c->samplingType() == kRmCacheRegular;
  // A regular channel keeps its own step; an irregular one is read at even steps of defaultRate
  // from its start. The step must end up above 0, because WriteHeader refuses a rate of 0 or
  // below.
  int32_t rate = regular ? c->rate() : defaultRate;
  const int32_t start = c->start(), end = c->end();
  // A channel of one sample has no rate of its own.
  if (rate <= 0 && start == end) rate = defaultRate > 0 ? defaultRate : 1;
  int count = 0;
  if (regular) {
    count = c->sampleCount();
  } else {
    if (end < start || rate <= 0) return false;
    // Counts both ends: start 0, end 1000 and rate 250 give 5 samples, and end 1100 also gives 5,
    // the last one at 1000. The difference is taken in 64 bits because two int32 times can lie
    // further apart than an int32 holds.
    count = int((int64_t(end) - start) / rate + 1);
  }
  int32_t points = 0;
  // PC2 has a single point count for the whole file, so the length of the sample at the start time
  // fixes it for the export.
  if (count <= 0 || !cache.arrayLengthAt(index, start, points) || points <= 0) return false;
  const float perFrame = float(cache.timePerFrame());
  // Turns ticks back into frames: with 250 ticks per frame, start 500 becomes frame 2 and a rate
  // of 125 becomes 0.5.
  if (!pc2.WriteHeader(points, count, float(start) / perFrame, float(rate) / perFrame)) return false;
  std::vector<double> doubles(size_t(points) * 3);
  std::vector<float> floats(size_t(points) * 3);
  const bool isDouble = c->kind() == kRmCacheDoubleVectorArray;
  int j = 0;
  // t is 64-bit so that adding the rate near the top of the int32 range cannot overflow. j rises
  // by one a round because WriteSample accepts nothing but the next index.
  for (int64_t t = start; t <= end && j < count; t += rate, ++j) {
    int32_t read = 0;
    // readAt fills the buffer in the channel's own type, so a double channel needs the double
    // buffer and is narrowed to float afterwards.
    void* buffer = isDouble ? static_cast<void*>(doubles.data()) : static_cast<void*>(floats.data());
    if (!cache.readAt(index, int32_t(t), points, buffer, read)) return false;
    if (isDouble) std::copy(doubles.begin(), doubles.end(), floats.begin());
    if (!pc2.WriteSample(j, floats.data())) return false;
  }
  return true;
}

}  // namespace

bool ExportPointCacheFile(const char* pointCachePath, const char* folder, const char* baseName, int channelIndex,
                          int defaultRate) {
  if (!pointCachePath || !folder || !baseName) return false;
  KFbxGeometryCacheHandle cache;
  if (!cache.OpenExisting(baseName, folder)) return false;
  int kind = 0;
  if (!cache.ChannelKindAt(channelIndex, kind) ||
      (kind != kRmCacheDoubleVectorArray && kind != kRmCacheFloatVectorArray))
    return false;
  // Written beside the file and renamed over it once whole: a failed export
  // keeps the file that was at the name and leaves nothing beside it.
  const bool beside = rmFileReplaceableByRename(pointCachePath);
  // Where a rename cannot replace the target, the export writes straight to the given name, and a
  // failure then leaves what was written there. An empty name means that the temporary file could
  // not be created.
  const std::string output = beside ? rmFileCreateBeside(pointCachePath) : std::string(pointCachePath);
  if (output.empty()) return false;
  KFbxPointCacheFile pc2;
  bool ok =
      pc2.OpenPath(output.c_str(), true) && rmHandleExportSamples(pc2, cache.accessor(), channelIndex, defaultRate);
  // ClosePath stands on the left so that it runs after a failed export too. A failed close makes
  // the export fail, since buffered data may not have reached the disk. The file is also closed
  // before it is removed or renamed.
  ok = pc2.ClosePath() && ok;
  if (!beside) return ok;
  if (!ok) {
    std::remove(output.c_str());
    return false;
  }
  return rmFilePlaceOver(output, pointCachePath);
}
