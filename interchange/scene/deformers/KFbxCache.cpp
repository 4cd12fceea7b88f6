#include "interchange/scene/deformers/KFbxCache.h"

#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/components/rmCache/KFbxGeometryCacheHandle.h"
#include "interchange/components/rmCache/KFbxPointCacheFile.h"
#include "interchange/components/rmCache/rmCacheFileAccessor.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

#include <cfloat>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kCacheErrorTexts[KFbxCache::eErrorCount] = {"Point cache data is not supported on this architecture",
                                                              "Invalid absolute path",
                                                              "Invalid sampling rate",
                                                              "Invalid/unspecified cache format",
                                                              "Unsupported file version",
                                                              "Conversion from PC2 to EC failed",
                                                              "Conversion from EC to PC2 failed",
                                                              "Cache file not found",
                                                              "Cache file not opened",
                                                              "Cache file could not be created",
                                                              "Invalid open flag",
                                                              "Error writing sample data",
                                                              "Error reading sample data",
                                                              "Error cache datatype not supported",
                                                              "Invalid channel index",
                                                              "Sampling type for this channel is irregular",
                                                              "Error retrieving channel interpretation data",
                                                              "Error retrieving channel sampling rate",
                                                              "Invalid file index",
                                                              "Error retrieving data file name",
                                                              "Error retrieving channel start time",
                                                              "Error retrieving channel point count",
                                                              "Specified time is out of range",
                                                              "BeginWriteAt not called"};

constexpr int64_t kKTimePerSecond = 46186158000LL;
constexpr int kCacheTicksPerSecond = 6000;

KString CacheSlashes(const KString& text) {
  std::string result = text.Text();
  for (char& c : result)
    if (c == '\\') c = '/';
  return KString(result.c_str());
}

// The folder of a name with its "/" (empty for a bare name).
KString CacheFolderOf(const KString& absolute) {
  KString folder = KFbxGetDirectory(absolute.Text());
  if (folder.IsEmpty() && absolute.GetLen() > 0 && absolute.GetChar(0) == '/') return KString("/");
  if (!folder.IsEmpty()) folder += "/";
  return folder;
}

// The whole number of cache ticks a sample takes at a rate in samples a second.
int CacheTicksPerSample(double samplingRate) { return int(kCacheTicksPerSecond / samplingRate); }

}  // namespace

int KFbxKTimeToCacheTicks(KTime time) {
  const __int128 ticks = static_cast<__int128>(time.Get()) * kCacheTicksPerSecond / kKTimePerSecond;
  if (ticks > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (ticks < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return int(ticks);
}

KTime KFbxCacheTicksToKTime(int ticks) {
  return KTime(int64_t(static_cast<__int128>(ticks) * kKTimePerSecond / kCacheTicksPerSecond));
}

struct KFbxCache::FileState {
  int openMode = 0;
  std::vector<float> floats;
  bool writeBegun = false;
  std::unique_ptr<KFbxGeometryCacheHandle> geometry;
  std::unique_ptr<KFbxPointCacheFile> points;
};

KFbxClassHandle KFbxCache::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxCache); }

KFbxCache* KFbxCache::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxCache>(ClassId(), manager, name);
}

KFbxCache* KFbxCache::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxCache>(ClassId(), container, name);
}

KFbxCache::KFbxCache(KFbxKitManager* manager, const char* name)
    : KFbxObject(manager, name), mState(new FileState), mError(kCacheErrorTexts, eErrorCount) {}

KFbxCache::~KFbxCache() { delete mState; }

void KFbxCache::Destroy(bool recursive, bool dependents) {
  delete mState;
  mState = nullptr;
  KFbxObject::Destroy(recursive, dependents);
}

bool KFbxCache::ConstructProperties(bool firstOfClass) {
  KFbxObject::ConstructProperties(firstOfClass);
  const KFbxDataType text = KFbxGetBuiltInDataType(eDTKString);
  KFbxInitProperty(CacheFileName, this, "CacheFileName", text, eKFbxString, nullptr, firstOfClass, 0);
  KFbxInitProperty(CacheAbsoluteFileName, this, "CacheAbsoluteFileName", text, eKFbxString, nullptr, firstOfClass, 0);
  KFbxInitProperty(CacheFileType, this, "CacheFileType", KFbxGetBuiltInDataType(eDTEnum), eKFbxEnum, nullptr,
                   firstOfClass, 0);
  return true;
}

bool KFbxCache::Construct(const KFbxObject* from) {
  const bool result = KFbxObject::Construct(from);
  if (!from) SetCacheFileFormat(eUnknownFileFormat);
  return result;
}

void KFbxCache::SetCacheFileName(const char* relative, const char* absolute) {
  const KString rel(relative ? relative : ""), abs(absolute ? absolute : "");
  CacheFileName.SetValue(&rel, eKFbxString);
  CacheAbsoluteFileName.SetValue(&abs, eKFbxString);
}

void KFbxCache::GetCacheFileName(KString& relative, KString& absolute) const {
  relative = CacheFileName.GetString();
  absolute = CacheAbsoluteFileName.GetString();
}

void KFbxCache::SetCacheFileFormat(int format) {
  const int32_t value = format;
  CacheFileType.SetValue(&value, eKFbxEnum);
}

int KFbxCache::GetCacheFileFormat() const { return KFbxPropertyEnum::Get(CacheFileType); }

bool KFbxCache::LocateFile(int format, bool testAbsoluteName, KString& absolute, KString& folder, KString& base) {
  const KString relative = CacheSlashes(CacheFileName.GetString());
  absolute = CacheSlashes(CacheAbsoluteFileName.GetString());
  const char* extension = format == ePC2 ? ".pc2" : ".xml";
  auto expected = [&](const KString& name) {
    folder = CacheFolderOf(name);
    base = KFbxGetFileName(name.Text(), false);
    KString result = folder;
    result += base;
    result += extension;
    return result;
  };
  KString tested = expected(absolute);
  if (testAbsoluteName) tested = absolute;
  if (KFbxFileExists(tested.Text())) return true;
  absolute = CacheSlashes(KFbxGetAbsolutePath(relative.Text()));
  const KString second = expected(absolute);
  if (KFbxFileExists(second.Text())) return true;
  KString text = kCacheErrorTexts[eCacheFileNotFound];
  text += " ";
  text += tested;
  text += ", ";
  text += second;
  mError.SetLastErrorWithText(eCacheFileNotFound, text.Text());
  return false;
}

bool KFbxCache::OpenFile(int mode, int fileForm, double samplingRate, const char* channelName,
                         const char* interpretation, unsigned int sampleCount, unsigned int pointCount,
                         double startFrame, int dataType) {
  if (!mState) return false;
  const int format = GetCacheFileFormat();
  if ((format == eMC && mState->geometry) || (format == ePC2 && mState->points)) return mode == mState->openMode;
  if (format == eUnknownFileFormat) {
    mError.SetLastError(eInvalidCacheFormat);
    return false;
  }
  if (samplingRate < DBL_EPSILON) {
    mError.SetLastError(eInvalidSamplingRate);
    return false;
  }
  if (format != ePC2 && format != eMC) return false;
  KString absolute, folder, base;
  if (mode == eRead) {
    if (!LocateFile(format, false, absolute, folder, base)) return false;
  } else {
    absolute = CacheSlashes(CacheAbsoluteFileName.GetString());
    folder = CacheFolderOf(absolute);
    base = KFbxGetFileName(absolute.Text(), false);
  }
  auto notCreated = [&](const KString& name) {
    KString text = folder;
    text += name;
    text += " ";
    text += kCacheErrorTexts[eCacheFileNotCreated];
    mError.SetLastErrorWithText(eCacheFileNotCreated, text.Text());
  };
  if (format == ePC2) {
    auto file = std::make_unique<KFbxPointCacheFile>();
    if (mode == eWrite) {
      if (pointCount > 0x7fffffffu || sampleCount > 0x7fffffffu || !file->OpenPath(absolute.Text(), true) ||
          !file->WriteHeader(int(pointCount), int(sampleCount), float(startFrame), 1.0f)) {
        notCreated(KFbxGetFileName(absolute.Text()));
        return false;
      }
    } else if (!file->OpenPath(absolute.Text(), false)) {
      if (file->Version() != 0 && file->Version() != 1) mError.SetLastError(eUnsupportedFileVersion);
      return false;
    }
    mState->points = std::move(file);
    mState->openMode = mode;
    if (pointCount != 0 && pointCount <= 0x7fffffffu / 3) mState->floats.assign(size_t(pointCount) * 3, 0.0f);
    return true;
  }
  auto cache = std::make_unique<KFbxGeometryCacheHandle>();
  if (mode == eWrite) {
    mState->geometry = std::move(cache);
    int index = 0;
    if (!mState->geometry->CreateNew(folder.Text(), base.Text(), fileForm == eOneFilePerFrame ? 1 : 0,
                                     CacheTicksPerSample(samplingRate)) ||
        !AddChannel(channelName ? channelName : base.Text(), dataType, interpretation ? interpretation : "Points",
                    index)) {
      mState->geometry.reset();
      notCreated(base);
      return false;
    }
    mState->openMode = eWrite;
    return true;
  }
  if (!cache->OpenExisting(base.Text(), folder.Text())) return false;
  mState->geometry = std::move(cache);
  SetChannelFetchMode(true);
  mState->openMode = eRead;
  return true;
}

bool KFbxCache::OpenFileForRead() { return OpenFile(eRead, eOneFile, 1.0, nullptr, nullptr, 0, 0, 0.0, 3); }

bool KFbxCache::OpenFileForWriteGeometryCache(int fileForm, double samplingRate, const char* channelName, int dataType,
                                              const char* interpretation) {
  return OpenFile(eWrite, fileForm, samplingRate, channelName, interpretation, 0, 0, 0.0, dataType);
}

bool KFbxCache::OpenFileForWritePointCache(double startFrame, double samplingRate, unsigned int sampleCount,
                                           unsigned int pointCount) {
  return OpenFile(eWrite, eOneFile, samplingRate, nullptr, nullptr, sampleCount, pointCount, startFrame, 3);
}

bool KFbxCache::IsOpen() const {
  if (!mState) return false;
  const int format = GetCacheFileFormat();
  return (format == eMC && mState->geometry) || (format == ePC2 && mState->points);
}

bool KFbxCache::CloseFile() {
  if (!mState) return true;
  const int format = GetCacheFileFormat();
  if (format == ePC2 && mState->points) {
    mState->points->ClosePath();
    mState->points.reset();
  } else if (format == eMC && mState->geometry) {
    mState->writeBegun = false;
    if (mState->openMode == eWrite) mState->geometry->SaveDescriptionFile();
    mState->geometry.reset();
  }
  return true;
}

// ---- Point caches ----

bool KFbxCache::CheckPointCache(int mode) {
  if (GetCacheFileFormat() != ePC2) {
    mError.SetLastError(eInvalidCacheFormat);
    return false;
  }
  if (!mState || !mState->points) {
    mError.SetLastError(eCacheFileNotOpened);
    return false;
  }
  if (mState->openMode != mode) {
    mError.SetLastError(eInvalidOpenFlag);
    return false;
  }
  return true;
}

unsigned int KFbxCache::GetPointCacheSampleCount() {
  return CheckPointCache(eRead) ? unsigned(mState->points->SampleCount()) : 0;
}

unsigned int KFbxCache::GetPointCacheValueCount() {
  return CheckPointCache(eRead) ? unsigned(mState->points->PointCount()) * 3 : 0;
}

double KFbxCache::GetPointCacheStartFrame() { return CheckPointCache(eRead) ? mState->points->StartFrame() : 0.0; }

bool KFbxCache::ReadPointCacheSample(unsigned int sample, double* buffer, unsigned int pointCount) {
  if (!CheckPointCache(eRead)) return false;
  if (!buffer || sample > 0x7fffffffu || pointCount > 0x7fffffffu / 3) {
    mError.SetLastError(eErrorReadingSample);
    return false;
  }
  if (mState->floats.size() < size_t(pointCount) * 3) mState->floats.resize(size_t(pointCount) * 3);
  int count = int(pointCount);
  if (!mState->points->ReadSample(int(sample), mState->floats.data(), count)) {
    mError.SetLastError(eErrorReadingSample);
    return false;
  }
  for (size_t v = 0; v < size_t(pointCount) * 3; ++v)
    buffer[v] = mState->floats[v];
  return true;
}

bool KFbxCache::WritePointCacheSample(unsigned int sample, const double* buffer) {
  if (!CheckPointCache(eWrite)) return false;
  const size_t values = size_t(mState->points->PointCount()) * 3;
  if (!buffer || sample > 0x7fffffffu) {
    mError.SetLastError(eErrorWritingSample);
    return false;
  }
  if (mState->floats.size() < values) mState->floats.resize(values);
  for (size_t v = 0; v < values; ++v)
    mState->floats[v] = float(buffer[v]);
  if (!mState->points->WriteSample(int(sample), mState->floats.data())) {
    mError.SetLastError(eErrorWritingSample);
    return false;
  }
  return true;
}

// ---- Geometry cache queries ----

bool KFbxCache::CheckGeometry(bool forWriting) {
  if (GetCacheFileFormat() != eMC) {
    mError.SetLastError(eInvalidCacheFormat);
    return false;
  }
  if (!mState || !mState->geometry) {
    mError.SetLastError(eCacheFileNotOpened);
    return false;
  }
  if (forWriting && mState->openMode != eWrite) {
    mError.SetLastError(eInvalidOpenFlag);
    return false;
  }
  return true;
}

bool KFbxCache::ValidChannel(int index) {
  if (!CheckGeometry()) return false;
  if (index < 0 || index >= mState->geometry->ChannelTotal()) {
    mError.SetLastError(eInvalidChannelIndex);
    return false;
  }
  return true;
}

int KFbxCache::GetChannelCount() {
  const int format = GetCacheFileFormat();
  if (format == ePC2 || format == eMC) {
    if (format == ePC2 && mState && mState->points) return 1;
    if (format == eMC && mState && mState->geometry) return mState->geometry->ChannelTotal();
    mError.SetLastError(eCacheFileNotOpened);
  }
  return -1;
}

bool KFbxCache::GetChannelName(int index, KString& name) {
  if (index < 0) return false;
  if (GetCacheFileFormat() == ePC2 && mState && mState->points) {
    name = "";
    return true;
  }
  if (!ValidChannel(index)) return false;
  name = mState->geometry->accessor().channel(index)->name().c_str();
  return true;
}

bool KFbxCache::GetChannelDataType(int index, int& type) {
  if (index < 0) return false;
  if (!ValidChannel(index)) return false;
  type = mState->geometry->accessor().channel(index)->kind();
  return true;
}

int KFbxCache::GetChannelIndex(const char* name) {
  const int format = GetCacheFileFormat();
  const bool open = mState && ((format == ePC2 && mState->points) || (format == eMC && mState->geometry));
  if (!open) {
    mError.SetLastError(eCacheFileNotOpened);
    return -1;
  }
  if (!name || !*name || format == ePC2) return 0;
  int index = -1;
  return mState->geometry->FindChannelIndex(name, index) ? index : -1;
}

bool KFbxCache::AddChannel(const char* name, int dataType, const char* interpretation, int& index) {
  if (!name || !interpretation || !mState || !mState->geometry) return false;
  return mState->geometry->AddNewChannel(name, interpretation, dataType, index);
}

bool KFbxCache::GetChannelInterpretation(int index, KString& interpretation) {
  if (!ValidChannel(index)) return false;
  interpretation = mState->geometry->accessor().channel(index)->interpretation().c_str();
  return true;
}

bool KFbxCache::GetChannelSamplingType(int index, int& type) {
  if (!ValidChannel(index)) return false;
  type = mState->geometry->accessor().channel(index)->samplingType();
  return true;
}

bool KFbxCache::GetChannelSamplingRate(int index, KTime& rate) {
  if (!ValidChannel(index)) return false;
  if (!mState->geometry->IsChannelRegular(index)) {
    mError.SetLastError(eErrorChannelSamplingIrregular);
    return false;
  }
  int ticks = 0;
  if (!mState->geometry->ChannelRateAt(index, ticks)) {
    mError.SetLastError(eErrorChannelSamplingRate);
    return false;
  }
  rate = KFbxCacheTicksToKTime(ticks);
  return true;
}

bool KFbxCache::GetChannelSampleCount(int index, unsigned int& count) {
  if (!ValidChannel(index)) return false;
  count = unsigned(mState->geometry->ChannelSampleTotal(index));
  return true;
}

unsigned int KFbxCache::GetChannelSampleCount(int index) {
  if (GetCacheFileFormat() != eMC || !mState || !mState->geometry || index < 0 ||
      index >= mState->geometry->ChannelTotal())
    return 0;
  return unsigned(mState->geometry->ChannelSampleTotal(index));
}

bool KFbxCache::GetAnimationRange(int channel, KTime& start, KTime& stop) {
  if (channel < 0 || !ValidChannel(channel)) return false;
  mState->geometry->ChannelSampleTotal(channel);  // irregular times resolved first
  const rmCacheChannel* info = mState->geometry->accessor().channel(channel);
  start = KFbxCacheTicksToKTime(info->start());
  stop = KFbxCacheTicksToKTime(info->end());
  return true;
}

bool KFbxCache::GetChannelPointCount(int channel, KTime time, unsigned int& count) {
  if (!ValidChannel(channel)) return false;
  KTime start, stop;
  if (!GetAnimationRange(channel, start, stop)) return false;
  if (time < start || time > stop) {
    mError.SetLastError(eErrorTimeOutOfRange);
    return false;
  }
  int elements = 0;
  if (!mState->geometry->ArrayLength(channel, KFbxKTimeToCacheTicks(time), elements)) {
    mError.SetLastError(eErrorChannelPointCount);
    return false;
  }
  count = unsigned(elements);
  return true;
}

bool KFbxCache::GetNextTimeWithData(KTime time, KTime& next, int channel) {
  if (!CheckGeometry()) return false;
  int ticks = 0;
  const int from = KFbxKTimeToCacheTicks(time);
  const bool found = channel == -1 ? mState->geometry->NextTimeAnyChannel(from, ticks)
                                   : mState->geometry->ChannelNextTime(channel, from, ticks);
  if (found) next = KFbxCacheTicksToKTime(ticks);
  return found;
}

bool KFbxCache::GetChannelSampleTime(int channel, unsigned int sample, KTime& time) {
  if (!ValidChannel(channel) || sample > 0x7fffffffu) return false;
  int ticks = 0;
  if (!mState->geometry->ChannelSampleTimeAt(channel, int(sample), ticks)) return false;
  time = KFbxCacheTicksToKTime(ticks);
  return true;
}

int KFbxCache::GetDataFileCount() {
  if (GetCacheFileFormat() != eMC || !mState || !mState->geometry) return 0;
  return mState->geometry->FileCount();
}

bool KFbxCache::GetDataFileName(int index, KString& relative, KString& absolute) {
  if (!CheckGeometry()) return false;
  if (index < 0 || index >= mState->geometry->FileCount()) {
    mError.SetLastError(eInvalidFileIndex);
    return false;
  }
  char* name = nullptr;
  if (!mState->geometry->FileNameAt(index + 1, name)) {
    mError.SetLastError(eErrorDataFileName);
    return false;
  }
  absolute = CacheSlashes(KString(name));
  std::free(name);
  relative = CacheFolderOf(CacheSlashes(CacheFileName.GetString()));
  relative += KFbxGetFileName(absolute.Text());
  return true;
}

bool KFbxCache::GetGeometryCacheFileForm(int& form) {
  if (!CheckGeometry()) return false;
  form = mState->geometry->IsNotOneFile() ? eOneFilePerFrame : eOneFile;
  return true;
}

double KFbxCache::GetSamplingFrameRate() {
  const int format = GetCacheFileFormat();
  if (format == ePC2) return CheckPointCache(eRead) ? mState->points->SampleRate() : 0.0;
  if (format == eMC) {
    if (!mState || !mState->geometry) {
      mError.SetLastError(eCacheFileNotOpened);
      return 0.0;
    }
    const int perSample = mState->geometry->TicksPerFrame();
    return perSample == 0 ? 0.0 : double(kCacheTicksPerSecond) / perSample;
  }
  mError.SetLastError(eInvalidCacheFormat);
  return 0.0;
}

KTime KFbxCache::GetTimePerSample() {
  const double rate = GetSamplingFrameRate();
  if (rate == 0.0) return KTime(0);
  return KTime(int64_t(double(kKTimePerSecond) / rate));
}

void KFbxCache::SetChannelFetchMode(bool on) {
  if (mState && mState->geometry) mState->geometry->EnableBuffering(on);
}

// ---- Geometry cache samples ----

namespace {
enum ECacheBuffer { eCacheInts = 0, eCacheDoubles = 1, eCacheFloats = 2 };
}  // namespace

bool KFbxCache::Transfer(int channel, KTime time, void* buffer, unsigned int count, int bufferType, bool write) {
  if (!CheckGeometry(write) || !ValidChannel(channel)) return false;
  if (count > 0x7fffffffu / 3) return false;
  const int type = mState->geometry->accessor().channel(channel)->kind();
  const int ticks = KFbxKTimeToCacheTicks(time);
  const size_t scalars = size_t(count) * (type == eDoubleVectorArray || type == eFloatVectorArray ? 3 : 1);
  const bool doubleType = type == eDoubleArray || type == eDoubleVectorArray;
  const bool floatType = type == eFloatArray || type == eFloatVectorArray;
  bool direct = false, viaFloats = false, viaDoubles = false;
  if (bufferType == eCacheInts) {
    direct = type == eInt32Array;
  } else if (bufferType == eCacheDoubles) {
    direct = doubleType;
    viaFloats = floatType;
  } else {
    direct = floatType;
    viaDoubles = doubleType;
  }
  if (!direct && !viaFloats && !viaDoubles) {
    mError.SetLastError(eErrorDataTypeNotSupported);
    return false;
  }
  std::vector<float> floats(viaFloats ? scalars : 0);
  std::vector<double> doubles(viaDoubles ? scalars : 0);
  void* data = direct ? buffer : viaFloats ? static_cast<void*>(floats.data()) : static_cast<void*>(doubles.data());
  if (!write) {
    int elements = int(count);
    if (!mState->geometry->ReadChannel(channel, ticks, data, elements)) return false;
    for (size_t v = 0; v < scalars && viaFloats; ++v)
      static_cast<double*>(buffer)[v] = floats[v];
    for (size_t v = 0; v < scalars && viaDoubles; ++v)
      static_cast<float*>(buffer)[v] = float(doubles[v]);
    return true;
  }
  if (!buffer) return false;
  for (size_t v = 0; v < scalars && viaFloats; ++v)
    floats[v] = float(static_cast<const double*>(buffer)[v]);
  for (size_t v = 0; v < scalars && viaDoubles; ++v)
    doubles[v] = static_cast<const float*>(buffer)[v];
  if (!mState->writeBegun) {
    if (mState->geometry->ChannelTotal() > 1) {
      mError.SetLastError(eBeginWriteAtNotCalled);
      return false;
    }
    mState->geometry->BeginBlock(ticks);
    const bool ok = mState->geometry->WriteChannel(channel, ticks, data, int(count));
    mState->geometry->EndBlock();
    return ok;
  }
  return mState->geometry->WriteChannel(channel, ticks, data, int(count));
}

bool KFbxCache::Read(int channel, KTime time, int* buffer, unsigned int count) {
  return Transfer(channel, time, buffer, count, eCacheInts, false);
}
bool KFbxCache::Read(int channel, KTime time, double* buffer, unsigned int count) {
  return Transfer(channel, time, buffer, count, eCacheDoubles, false);
}
bool KFbxCache::Read(int channel, KTime time, float* buffer, unsigned int count) {
  return Transfer(channel, time, buffer, count, eCacheFloats, false);
}
bool KFbxCache::Write(int channel, KTime time, const int* buffer, unsigned int count) {
  return buffer && Transfer(channel, time, const_cast<int*>(buffer), count, eCacheInts, true);
}
bool KFbxCache::Write(int channel, KTime time, const double* buffer, unsigned int count) {
  return buffer && Transfer(channel, time, const_cast<double*>(buffer), count, eCacheDoubles, true);
}
bool KFbxCache::Write(int channel, KTime time, const float* buffer, unsigned int count) {
  return buffer && Transfer(channel, time, const_cast<float*>(buffer), count, eCacheFloats, true);
}

bool KFbxCache::BeginWriteAt(KTime time) {
  if (!CheckGeometry(true)) return false;
  mState->writeBegun = true;
  return mState->geometry->BeginBlock(KFbxKTimeToCacheTicks(time));
}

bool KFbxCache::EndWriteAt() {
  if (!CheckGeometry(true)) return false;
  mState->geometry->EndBlock();
  mState->writeBegun = false;
  return true;
}

// ---- Conversions ----

bool KFbxCache::ConvertPointCacheToGeometryCache(int fileForm, double samplingRate) {
  if (samplingRate < DBL_EPSILON) {
    mError.SetLastError(eInvalidSamplingRate);
    return false;
  }
  if (GetCacheFileFormat() != ePC2) return false;
  KString absolute, folder, base;
  if (!LocateFile(ePC2, true, absolute, folder, base)) return false;
  if (!ImportPointCacheFile(absolute.Text(), folder.Text(), base.Text(), fileForm == eOneFilePerFrame ? 1 : 0,
                            CacheTicksPerSample(samplingRate))) {
    mError.SetLastError(eConversionFromPC2Failed);
    return false;
  }
  return true;
}

bool KFbxCache::ConvertGeometryCacheToPointCache(double samplingRate, int channel) {
  if (samplingRate < DBL_EPSILON) {
    mError.SetLastError(eInvalidSamplingRate);
    return false;
  }
  if (GetCacheFileFormat() != eMC) return false;
  KString absolute, folder, base;
  if (!LocateFile(eMC, true, absolute, folder, base)) return false;
  // The point cache beside the description: the name's last three characters become "pc2".
  if (absolute.GetLen() < 3) {
    mError.SetLastError(eInvalidAbsolutePath);
    return false;
  }
  KString path;
  path.AssignN(absolute.Text(), absolute.GetLen() - 3);
  path += "pc2";
  if (!ExportPointCacheFile(path.Text(), folder.Text(), base.Text(), channel, CacheTicksPerSample(samplingRate))) {
    mError.SetLastError(eConversionFromMCFailed);
    return false;
  }
  return true;
}
