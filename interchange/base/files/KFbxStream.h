#pragma once
// KFbxStream: a handle that owns one KFbxStdioFile and forwards every
// operation to it. Opening with a buffer size (in units of 1,024 bytes) uses a
// buffered file, opening on memory a memory file (both from the geometry
// library); a file the stream owned before is destroyed first. The operations
// are virtual so that a caller can hand the kit a stream of its own.

#include "interchange/base/files/KFbxStdioFile.h"

class KFbxStream {
public:
  KFbxStream();
  virtual ~KFbxStream();
  KFbxStream(const KFbxStream&) = delete;
  KFbxStream& operator=(const KFbxStream&) = delete;

  virtual bool Open(const char* name, const char* mode, int bufferSizeKB = 0);
  virtual bool OpenKind(const char* name, int kind, bool text, int bufferSizeKB = 0);
  // Reads and writes a caller's block; a growable one may be reallocated
  // through the kit's allocator (GetMemoryBuffer hands back where it is).
  virtual bool OpenMemory(void* data, size_t size, bool growable);
  virtual bool Close();
  virtual bool IsOpen() const;
  virtual size_t Read(void* buffer, size_t size);
  virtual char* ReadString(char* buffer, int size, bool word = false);
  virtual int32_t ReadInt32(int32_t& value, bool swap = false);
  virtual uint32_t ReadUInt32(uint32_t& value, bool swap = false);
  virtual int16_t ReadInt16(int16_t& value, bool swap = false);
  virtual uint16_t ReadUInt16(uint16_t& value, bool swap = false);
  virtual char ReadChar(char& value);
  virtual unsigned char ReadUChar(unsigned char& value);
  virtual size_t Write(const void* buffer, size_t size);
  virtual int Seek(int origin, int64_t offset);
  virtual int64_t Tell();
  virtual bool SetPosition(int64_t position);
  // The name of the file, "" when the stream is not backed by a named file.
  virtual const char* GetFileName() const;
  virtual int GetOpenKind() const;
  virtual int Error() const;
  virtual void ClearError();
  virtual bool AtEnd() const;
  // Writes the formatted text whole; a '%' in it is not interpreted again.
  virtual int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  virtual int Truncate(int64_t size);
  virtual void* GetMemoryBuffer(size_t* size);

  KFbxStdioFile* GetFile() const { return mFile; }

private:
  void Replace(KFbxStdioFile* file);
  KFbxStdioFile* mFile = nullptr;
};
