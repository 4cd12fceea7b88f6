#pragma once
// KFbxGeometryCacheHandle: the kit's view of one geometry cache. It owns an
// accessor (one reference) and offers open, create, channel questions, reads,
// time-block writes, the description, the file list and read-ahead control.
// Strings are UTF-8; the ones handed back are malloc'ed copies the caller
// frees with free().
//
// ImportPointCacheFile turns a PC2 file into a geometry cache of one
// "Points" channel; ExportPointCacheFile writes one vector channel of a
// geometry cache as a PC2 file.

#include <cstdint>

class rmCacheFileAccessor;

class KFbxGeometryCacheHandle {
public:
  KFbxGeometryCacheHandle();
  // Stops a running read-ahead worker and waits for it before releasing.
  virtual ~KFbxGeometryCacheHandle();
  KFbxGeometryCacheHandle(const KFbxGeometryCacheHandle&) = delete;
  KFbxGeometryCacheHandle& operator=(const KFbxGeometryCacheHandle&) = delete;

  // A second open or create replaces the IFF object attached before.
  bool OpenExisting(const char* baseName, const char* folder);
  bool CreateNew(const char* folder, const char* baseName, int perFrame, int timePerFrame);

  bool AddNewChannel(const char* name, const char* interpretation, int kind, int& index);
  int ChannelTotal() const;
  bool FindChannelIndex(const char* name, int& index) const;
  bool ChannelNameAt(int index, char*& name) const;
  bool ChannelKindAt(int index, int& kind) const;
  bool ChannelInterpretationAt(int index, char*& interpretation) const;
  bool IsChannelRegular(int index) const;
  bool ChannelRateAt(int index, int& rate) const;
  bool ChannelStartAt(int index, int& t) const;
  bool ChannelEndAt(int index, int& t) const;
  int ChannelSampleTotal(int index);
  bool ChannelSampleTimeAt(int index, int sample, int& t);
  bool ChannelNextTime(int index, int t, int& next);
  bool NextTimeAnyChannel(int t, int& next);
  int TicksPerFrame() const;
  bool IsNotOneFile() const;

  // count: the buffer's capacity in elements in, the stored count out.
  bool ReadChannel(int index, int t, void* buffer, int& count);
  bool ArrayLength(int index, int t, int& count);
  bool BeginBlock(int t);
  bool WriteChannel(int index, int t, const void* data, int count);
  void EndBlock();
  bool SaveDescriptionFile();
  bool EnableBuffering(bool on);
  int FileCount();
  bool FileNameAt(int number, char*& name);
  char* FolderCopy() const;
  char* BaseNameCopy() const;
  bool AttachNewWriter();
  static bool CopySample(KFbxGeometryCacheHandle& source, int sourceIndex, KFbxGeometryCacheHandle& destination,
                         int destinationIndex, int t);
  bool StartReadAhead(bool verbose);
  bool StopReadAhead();
  bool IsReadAheadActive() const;
  void SetReadAheadFrames(int count);

  rmCacheFileAccessor& accessor() const { return *mAccessor; }

private:
  rmCacheFileAccessor* mAccessor;
};

bool ImportPointCacheFile(const char* pointCachePath, const char* folder, const char* baseName, int perFrame,
                          int timePerFrame);
// An Int32Array or other non-vector channel fails before the PC2 file is
// created; a failure after that removes the partly written file.
bool ExportPointCacheFile(const char* pointCachePath, const char* folder, const char* baseName, int channelIndex,
                          int defaultRate);
