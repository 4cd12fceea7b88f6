#pragma once
// Reading and writing one geometry cache data file: an IFF file of the
// 4-byte family with a FOR4 CACH header group (VRSN, STIM, ETIM) and one
// FOR4 MYCH group per sampled time holding, per channel, a CHNM name, a SIZE
// count and one data chunk (DBLA, FBCA, INTA, DVCA or FVCA). Every number is
// big-endian; texts are UTF-8 with their terminating zero.
//
// Data-file names are opened as plain paths only.

#include <cstdint>
#include <string>

#include "interchange/components/iff/rmIffFile.h"

// Operations of a cache data file, in the order the accessor uses them.
class rmCacheFileIOBase {
public:
  enum Mode : int { kRead = 0, kWrite = 1, kAppend = 2 };
  explicit rmCacheFileIOBase(int mode) : mMode(mode) {}
  virtual ~rmCacheFileIOBase() = default;

  virtual bool open(const std::string& name) = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  virtual bool readHeader() = 0;
  virtual bool writeHeader(const std::string& version, int32_t start, int32_t end) = 0;
  virtual int beginChannelGroup() = 0;
  virtual int endChannelGroup() = 0;
  virtual bool findNextChannelGroup() = 0;
  virtual int leaveChannelGroup() = 0;
  virtual bool writeTime(int32_t time) = 0;
  virtual bool readTime(int32_t& time) = 0;
  virtual bool seekToTime(int32_t time, int32_t& found) = 0;
  virtual int32_t readSize() = 0;
  virtual bool writeDoubleArray(const double* v, int32_t count) = 0;
  virtual bool readDoubleArray(double* v, int32_t count) = 0;
  virtual bool writeFloatArray(const float* v, int32_t count) = 0;
  virtual bool readIntArray(int32_t* v, int32_t count) = 0;
  virtual bool writeIntArray(const int32_t* v, int32_t count) = 0;
  virtual bool readFloatArray(float* v, int32_t count) = 0;
  virtual bool writeDoubleVectorArray(const double* xyz, int32_t count) = 0;
  virtual bool readDoubleVectorArray(double* xyz, int32_t count) = 0;
  virtual bool writeFloatVectorArray(const float* xyz, int32_t count) = 0;
  virtual bool readFloatVectorArray(float* xyz, int32_t count) = 0;
  virtual bool writeChannelName(const std::string& name) = 0;
  virtual bool findChannel(const std::string& name) = 0;
  virtual bool readChannelName(std::string& name) = 0;
  virtual bool reopen() = 0;

  int mode() const { return mMode; }
  int32_t startTime() const { return mStartTime; }
  int32_t endTime() const { return mEndTime; }
  const std::string& version() const { return mVersion; }

protected:
  int32_t mStartTime = 0;
  int32_t mEndTime = 0;
  std::string mVersion;
  int mMode;
};

class rmCacheFileIffIO : public rmCacheFileIOBase {
public:
  explicit rmCacheFileIffIO(int mode) : rmCacheFileIOBase(mode) {}
  ~rmCacheFileIffIO() override;

  // Read mode also reads the header. Append mode is not available (the file
  // library opens files for reading or writing only): false.
  bool open(const std::string& name) override;
  void close() override;
  bool isOpen() const override;
  bool readHeader() override;
  bool writeHeader(const std::string& version, int32_t start, int32_t end) override;
  int beginChannelGroup() override;
  int endChannelGroup() override;
  bool findNextChannelGroup() override;
  int leaveChannelGroup() override;
  bool writeTime(int32_t time) override;
  bool readTime(int32_t& time) override;
  // Enters the MYCH group of `time`, reopening the file once when the time
  // lies before the current group.
  bool seekToTime(int32_t time, int32_t& found) override;
  int32_t readSize() override;
  bool writeDoubleArray(const double* v, int32_t count) override;
  bool readDoubleArray(double* v, int32_t count) override;
  bool writeFloatArray(const float* v, int32_t count) override;
  bool readIntArray(int32_t* v, int32_t count) override;
  bool writeIntArray(const int32_t* v, int32_t count) override;
  bool readFloatArray(float* v, int32_t count) override;
  bool writeDoubleVectorArray(const double* xyz, int32_t count) override;
  bool readDoubleVectorArray(double* xyz, int32_t count) override;
  bool writeFloatVectorArray(const float* xyz, int32_t count) override;
  bool readFloatVectorArray(float* xyz, int32_t count) override;
  bool writeChannelName(const std::string& name) override;
  bool findChannel(const std::string& name) override;
  bool readChannelName(std::string& name) override;
  bool reopen() override;

  bool readTextChunk(rmIffTag tag, std::string& text);
  bool readIntChunk(rmIffTag tag, int32_t& value);
  int writeIntChunk(rmIffTag tag, int32_t value);
  int writeTextChunk(rmIffTag tag, const std::string& text);
  bool readFlag(rmIffTag tag, bool& value);
  int writeFlag(rmIffTag tag, bool value);
  bool findNextGroupOfType(rmIffTag type);
  bool enterNextGroup();

  rmIffFile& iff() { return mIff; }
  const std::string& fileName() const { return mFileName; }

private:
  // Writes SIZE and a data chunk of `count` elements of `width` bytes
  // (each `word` bytes wide, stored big-endian).
  bool writeArray(rmIffTag tag, const void* data, int32_t count, int width, int word);
  bool readArray(rmIffTag tag, void* data, int32_t count, int width, int word);

  rmIffFile mIff;
  std::string mFileName;
};
