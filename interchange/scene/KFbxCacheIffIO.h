#pragma once
// rmCacheFileIffIO: one data file of a geometry cache, an IFF file of the
// 4-byte family on a seekable file, every number big-endian, every chunk
// padded to 4 bytes:
//   FOR4 <size> CACH: VRSN (version text and zero), STIM, ETIM (int32)
//   FOR4 <size> MYCH, one per sample time: [TIME (int32)], then per channel
//     CHNM (name and zero), SIZE (element count), and one data chunk:
//     DBLA doubles, FBCA floats, INTA int32, DVCA double triples, FVCA float triples.
// Chunk sizes read from a file are checked against the room left in their
// group and in the file before anything is allocated.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class rmCacheFileIffIO {
public:
  enum EMode { eRead = 0, eWrite = 1, eAppend = 2 };

  explicit rmCacheFileIffIO(int mode) : mMode(mode) {}
  virtual ~rmCacheFileIffIO() { close(); }
  rmCacheFileIffIO(const rmCacheFileIffIO&) = delete;
  rmCacheFileIffIO& operator=(const rmCacheFileIffIO&) = delete;

  // Read mode also reads the header. False for an empty name or no file.
  bool open(const std::string& name);
  void close();
  bool isOpen() const { return mFile != nullptr; }
  bool reopen();
  bool readHeader();
  bool writeHeader(const std::string& version, int32_t start, int32_t end);
  int beginChannelGroup();
  int endChannelGroup();
  bool findNextChannelGroup();
  int leaveChannelGroup();
  bool writeTime(int32_t time);
  bool readTime(int32_t& time);
  // Enters the MYCH group of that time (reopening the file once when needed).
  bool seekToTime(int32_t time, int32_t& found);
  // The count of a SIZE chunk, 0 otherwise (the chunk is consumed either way).
  int32_t readSize();
  bool writeChannelName(const std::string& name);
  // Positions after that channel's CHNM chunk within the current group.
  bool findChannel(const std::string& name);
  bool readChannelName(std::string& name);

  // Kind codes 2-6; the reader wants exactly count elements.
  bool writeArray(int kind, const void* elements, int32_t count);
  bool readArray(int kind, void* destination, int32_t count);
  // Bytes of one element of a kind (8, 24, 4, 4, 12 for 2-6), 0 for others.
  static int elementBytes(int kind);

  int32_t startTime() const { return mStart; }
  int32_t endTime() const { return mEnd; }
  const std::string& version() const { return mVersion; }

private:
  struct Level {
    int64_t sizeField;  // writing: offset of the group's size field
    int64_t end;        // reading: offset where the group's content ends
  };
  // Next chunk header of the current level: 1 read, 0 end of level, -1 error.
  int readChunkHeader(uint32_t& tag, uint32_t& size);
  bool skipChunk(uint32_t size);
  bool readChunkData(uint32_t tag, uint32_t& size, std::vector<uint8_t>& data);
  bool writeChunk(uint32_t tag, const void* data, uint32_t size);
  bool beginGroup(uint32_t type);
  bool endGroup();
  bool enterGroup(uint32_t& type);
  bool leaveGroup();
  bool readIntChunk(uint32_t tag, int32_t& value);
  bool readTextChunk(uint32_t tag, std::string& text);
  int64_t tell() const;

  int mMode;
  FILE* mFile = nullptr;
  std::string mName;
  std::vector<Level> mLevels;
  int64_t mFileSize = 0;
  int32_t mStart = 0, mEnd = 0;
  std::string mVersion;
};
