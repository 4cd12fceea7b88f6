#pragma once
// KFbxMemoryFile: a KFbxStdioFile on a caller's memory block. The block is
// not owned: a growable block is reallocated through the kit's allocator when
// a write needs more room, and GetMemoryBuffer hands back where it is now.
// Positions and sizes are 64-bit.

#include "interchange/base/files/KFbxStdioFile.h"

class KFbxMemoryFile : public KFbxStdioFile {
public:
  KFbxMemoryFile();
  ~KFbxMemoryFile() override;

  // False when data is null and either the capacity is not 0 or the block
  // may not grow. The content is the whole block; the position is 0.
  bool OpenMemory(void* data, size_t capacity, bool growable);
  bool IsOpen() const override;
  // Position 0; the block stays with the caller.
  bool Close() override;
  size_t Read(void* buffer, size_t size) override;
  // A line (ending at a line feed, kept) or, with the word flag, a word.
  char* ReadString(char* buffer, int size, bool word = false) override;
  int32_t ReadInt32(int32_t& value, bool swap = false) override;
  uint32_t ReadUInt32(uint32_t& value, bool swap = false) override;
  int16_t ReadInt16(int16_t& value, bool swap = false) override;
  uint16_t ReadUInt16(uint16_t& value, bool swap = false) override;
  char ReadChar(char& value) override;
  unsigned char ReadUChar(unsigned char& value) override;
  // A fixed block takes what fits; a growable one grows. Bytes between the
  // content's end and the position are zero-filled.
  size_t Write(const void* buffer, size_t size) override;
  // From the end the offset counts back (size - offset); any origin other
  // than the three goes to 0. The new position is clamped to the content;
  // returns 0 when open, else -1.
  int Seek(int origin, int64_t offset) override;
  int64_t Tell() override;
  // Moves only within the content.
  bool SetPosition(int64_t position) override;
  int Error() const override { return 0; }
  void ClearError() override {}
  bool AtEnd() const override;
  int VPrintf(const char* format, va_list args) override;
  // Sets the content's length (a longer one zero-filled, within the block or
  // by growing it); the position is kept.
  int Truncate(int64_t size) override;
  void* GetMemoryBuffer(size_t* size) override;

  // At most max - 1 bytes up to and including a line feed, then NUL; null
  // when nothing is open, the buffer is null or the content is read.
  char* ReadLine(char* buffer, int max);
  bool Rename(const char*, const char*) { return false; }
  bool Remove(const char*) { return false; }

private:
  template <typename T> T ReadValue(T& value, bool swap);
  bool Reserve(size_t needed);

  unsigned char* mData = nullptr;
  size_t mCapacity = 0;
  size_t mSize = 0;
  size_t mPosition = 0;
  bool mGrowable = false;
};
