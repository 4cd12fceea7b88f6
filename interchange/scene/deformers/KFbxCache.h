#pragma once
// KFbxCache: the scene object standing for one vertex cache on disk, a point
// cache (format 1, ".pc2") or a geometry cache (format 2, ".xml" description
// with data files). Its names and format are properties ("CacheFileName",
// relative to the FBX file, "CacheAbsoluteFileName", "CacheFileType"); the
// object reads and writes the cache files and converts between the formats.
//
// Paths: "/" separates, a leading "/" makes a name absolute, "\" read from
// files becomes "/". Times: KTime ticks outside, cache ticks (6000 a second)
// in the files; conversions use 128-bit products and cannot overflow.
// Every failure answers false (or -1, 0) and records an error code below.

#include "interchange/base/objects/KFbxError.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/time/KTime.h"

class KFbxPointCacheFile;
class KFbxGeometryCacheHandle;

// KTime ticks to cache ticks (truncated toward zero, clamped to 32 bits) and back.
int KFbxKTimeToCacheTicks(KTime time);
KTime KFbxCacheTicksToKTime(int ticks);

class KFbxCache : public KFbxObject {
public:
  enum EFileFormat { eUnknownFileFormat = 0, ePC2 = 1, eMC = 2 };
  enum EOpenMode { eRead = 0, eWrite = 1 };
  enum EFileForm { eOneFile = 0, eOneFilePerFrame = 1 };
  enum EDataType {
    eUnknownData = 0,
    eDouble = 1,
    eDoubleArray = 2,
    eDoubleVectorArray = 3,
    eInt32Array = 4,
    eFloatArray = 5,
    eFloatVectorArray = 6
  };
  enum EError {
    eUnsupportedArchitecture = 0,
    eInvalidAbsolutePath,
    eInvalidSamplingRate,
    eInvalidCacheFormat,
    eUnsupportedFileVersion,
    eConversionFromPC2Failed,
    eConversionFromMCFailed,
    eCacheFileNotFound,
    eCacheFileNotOpened,
    eCacheFileNotCreated,
    eInvalidOpenFlag,
    eErrorWritingSample,
    eErrorReadingSample,
    eErrorDataTypeNotSupported,
    eInvalidChannelIndex,
    eErrorChannelSamplingIrregular,
    eErrorChannelInterpretation,
    eErrorChannelSamplingRate,
    eInvalidFileIndex,
    eErrorDataFileName,
    eErrorChannelStartTime,
    eErrorChannelPointCount,
    eErrorTimeOutOfRange,
    eBeginWriteAtNotCalled,
    eErrorCount
  };

  static KFbxClassHandle ClassId();
  static KFbxCache* Create(KFbxKitManager* manager, const char* name);
  static KFbxCache* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  KFbxCache(KFbxKitManager* manager, const char* name);
  ~KFbxCache() override;

  // Closes and frees the file objects, then the object's clean-up.
  void Destroy(bool recursive, bool dependents) override;
  // "CacheFileName", "CacheAbsoluteFileName" (KString), "CacheFileType" (Enum).
  bool ConstructProperties(bool firstOfClass) override;
  // The object's construction; without a source also format 0.
  bool Construct(const KFbxObject* from) override;

  void SetCacheFileName(const char* relative, const char* absolute);
  void GetCacheFileName(KString& relative, KString& absolute) const;
  void SetCacheFileFormat(int format);
  int GetCacheFileFormat() const;

  KFbxError& GetError() { return mError; }
  int GetLastErrorID() const { return mError.GetLastErrorID(); }
  const char* GetLastErrorString() const { return mError.GetLastErrorText(); }

  // Sampling rate in samples a second; file form 1 (one data file per frame)
  // for geometry caches only.
  bool OpenFile(int mode, int fileForm, double samplingRate, const char* channelName, const char* interpretation,
                unsigned int sampleCount, unsigned int pointCount, double startFrame, int dataType);
  bool OpenFileForRead();
  bool OpenFileForWriteGeometryCache(int fileForm, double samplingRate, const char* channelName, int dataType,
                                     const char* interpretation = nullptr);
  bool OpenFileForWritePointCache(double startFrame, double samplingRate, unsigned int sampleCount,
                                  unsigned int pointCount);
  bool IsOpen() const;
  bool CloseFile();

  // Point caches.
  unsigned int GetPointCacheSampleCount();
  unsigned int GetPointCacheValueCount();
  double GetPointCacheStartFrame();
  bool ReadPointCacheSample(unsigned int sample, double* buffer, unsigned int pointCount);
  bool WritePointCacheSample(unsigned int sample, const double* buffer);

  // Channels (a point cache has one, unnamed).
  int GetChannelCount();
  bool GetChannelName(int index, KString& name);
  bool GetChannelDataType(int index, int& type);
  int GetChannelIndex(const char* name);
  bool AddChannel(const char* name, int dataType, const char* interpretation, int& index);
  bool GetChannelInterpretation(int index, KString& interpretation);
  bool GetChannelSamplingType(int index, int& type);
  bool GetChannelSamplingRate(int index, KTime& rate);
  bool GetChannelSampleCount(int index, unsigned int& count);
  unsigned int GetChannelSampleCount(int index);
  bool GetAnimationRange(int channel, KTime& start, KTime& stop);
  bool GetChannelPointCount(int channel, KTime time, unsigned int& count);
  bool GetNextTimeWithData(KTime time, KTime& next, int channel = -1);
  bool GetChannelSampleTime(int channel, unsigned int sample, KTime& time);
  int GetDataFileCount();
  bool GetDataFileName(int index, KString& relative, KString& absolute);
  bool GetGeometryCacheFileForm(int& form);
  double GetSamplingFrameRate();
  KTime GetTimePerSample();
  void SetChannelFetchMode(bool on);

  // Geometry cache samples: value count elements of the channel's type
  // (points for the vector types).
  bool Read(int channel, KTime time, int* buffer, unsigned int count);
  bool Read(int channel, KTime time, double* buffer, unsigned int count);
  bool Read(int channel, KTime time, float* buffer, unsigned int count);
  bool BeginWriteAt(KTime time);
  bool Write(int channel, KTime time, const int* buffer, unsigned int count);
  bool Write(int channel, KTime time, const double* buffer, unsigned int count);
  bool Write(int channel, KTime time, const float* buffer, unsigned int count);
  bool EndWriteAt();

  bool ConvertPointCacheToGeometryCache(int fileForm, double samplingRate);
  bool ConvertGeometryCacheToPointCache(double samplingRate, int channel);

  KFbxProperty CacheFileName, CacheAbsoluteFileName, CacheFileType;

private:
  struct FileState;
  // The file of the format's extension (Algorithms): the absolute name, its
  // folder (with "/") and base name; false with error 7.
  bool LocateFile(int format, bool testAbsoluteName, KString& absolute, KString& folder, KString& base);
  // Format 2 with its file open for reading or writing; else an error code.
  bool CheckGeometry(bool forWriting = false);
  // Format 1 with its file open in that mode; else an error code.
  bool CheckPointCache(int mode);
  bool ValidChannel(int index);
  bool Transfer(int channel, KTime time, void* buffer, unsigned int count, int bufferType, bool write);

  FileState* mState = nullptr;
  KFbxError mError;
};
