#pragma once
// KFbxBufferedFile: a KFbxStdioFile that keeps one block of the file in its
// own buffer, so that the many small reads and writes of the readers and
// writers do not each reach the runtime's file layer. Reads and writes may be
// mixed freely: pending output is written before a read, and read-ahead is
// dropped before a write. Positions are 64-bit.

#include "interchange/base/files/KFbxStdioFile.h"

class KFbxBufferedFile : public KFbxStdioFile {
public:
  static constexpr int kDefaultBufferSize = 8192;

  KFbxBufferedFile() = default;
  ~KFbxBufferedFile() override;

  // Mode 0 for a mode text holding 'r', else 1. The buffer (its size set by
  // SetBufferSizeKB; 0 gives 8,192 bytes, above 32,768 bytes 32 MiB) comes
  // zero-filled from the kit's allocator.
  bool Open(const char* name, const char* mode) override;
  // Writes what the buffer holds, frees it and closes the file; false when
  // the pending bytes or the close failed.
  bool Close() override;
  size_t Read(void* buffer, size_t size) override;
  char* ReadString(char* buffer, int size, bool word = false) override;
  int32_t ReadInt32(int32_t& value, bool swap = false) override;
  uint32_t ReadUInt32(uint32_t& value, bool swap = false) override;
  int16_t ReadInt16(int16_t& value, bool swap = false) override;
  uint16_t ReadUInt16(uint16_t& value, bool swap = false) override;
  char ReadChar(char& value) override;
  unsigned char ReadUChar(unsigned char& value) override;
  size_t Write(const void* buffer, size_t size) override;
  int Seek(int origin, int64_t offset) override;
  int64_t Tell() override;
  bool SetPosition(int64_t position) override;
  bool AtEnd() const override;
  int VPrintf(const char* format, va_list args) override;
  int Truncate(int64_t size) override;

  // Taken at the next Open.
  void SetBufferSizeKB(int kb) { mBufferSize = kb * 1024; }
  int GetBufferSizeKB() const { return mBufferSize / 1024; }
  // The size of the buffer allocated by the last Open (0 when none).
  int GetAllocatedBufferSize() const { return mBuffer ? mAllocated : 0; }
  // 0 reading, 1 writing (the mode text of the last Open).
  int GetMode() const { return mMode; }

private:
  template <typename T> T ReadValue(T& value, bool swap);
  // Writes pending output (the file then stands after it); false on failure.
  bool Flush();
  // Drops read-ahead and moves the file to the logical position.
  void DropReadAhead();

  int32_t mBufferSize = kDefaultBufferSize;
  unsigned char* mBuffer = nullptr;
  bool mReadValid = false;
  int64_t mBufferPos = 0;
  int64_t mBufferFill = 0;
  int64_t mFilePos = 0;
  // Not in the buffer's fields above: the buffer holds output not yet written.
  bool mDirty = false;
  int32_t mAllocated = 0;
  int mMode = 0;
};

// Installs the factories of the buffered and memory files into the base
// library's streams (done before main as well when this library is linked).
void KFbxInstallFileFactories();
