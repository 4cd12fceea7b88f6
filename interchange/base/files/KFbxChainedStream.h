#pragma once
// KFbxChainedStream: the stream under the FBX file container. Each operation
// goes either to a delegate stream of the same interface or to a file
// implementation that the stream owns (made by its opens) or borrows
// (attached). The IO framework knows it as KFbxFileStream.
//
// KFbxCrcStream protects a written file with a CRC-32 trailer: closing a
// written stream appends the complement of the checksum, most significant
// byte first, and a stream read back verifies when the checksum of the whole
// file, trailer included, is the residue 0xC704DD7B.

#include "interchange/base/files/KFbxStdioFile.h"

class KFbxChainedStream {
public:
  // Stream modes.
  enum EMode { eClosed = 0, eReading = 1, eWriting = 2 };

  explicit KFbxChainedStream(void* callerValue = nullptr, KFbxChainedStream* delegate = nullptr,
                             bool ownsDelegate = false);
  virtual ~KFbxChainedStream();
  KFbxChainedStream(const KFbxChainedStream&) = delete;
  KFbxChainedStream& operator=(const KFbxChainedStream&) = delete;

  // Reads (and with growable set, writes and grows) a caller's block.
  virtual bool OpenMemory(void* buffer, size_t size, bool growable);
  // Borrows the implementation; the mode follows its open kind.
  virtual bool Attach(KFbxStdioFile* implementation);
  // A buffer size (units of 1,024 bytes) other than 0 opens a buffered file.
  virtual bool Open(const char* name, const char* mode, int bufferSizeKB = 0);
  virtual bool OpenKind(const char* name, int kind, bool text, int bufferSizeKB = 0);
  // Closes and answers whether everything written reached the file.
  virtual bool Close();
  virtual size_t Read(void* buffer, size_t size);
  // One line with its line end, at most size - 1 bytes; null at the end.
  virtual char* ReadString(char* buffer, int size);
  virtual size_t Write(const void* buffer, size_t size);
  virtual int Seek(int origin, int64_t offset);
  // The position; -1 when nothing is open.
  virtual int64_t Tell();
  virtual bool SetPosition(int64_t position);
  virtual bool IsOpen() const;
  virtual const char* GetFileName() const;
  // Non-zero once a read or write failed.
  virtual int Error() const;
  virtual void ClearError();
  virtual bool AtEnd() const;
  virtual int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  virtual int Truncate(int64_t size);
  virtual void* GetMemoryBuffer(size_t* size);

  size_t WriteText(const char* text);
  int GetMode() const { return mDelegate ? mDelegate->GetMode() : mMode; }
  void* GetCallerValue() const { return mCallerValue; }
  KFbxStdioFile* GetImplementation() const { return mImplementation; }

protected:
  void SetMode(int mode) { mMode = mode; }

private:
  void ReplaceImplementation(KFbxStdioFile* implementation, bool owned);

  void* mCallerValue;
  KFbxChainedStream* mDelegate;
  bool mOwnsDelegate;
  int mMode = eClosed;
  KFbxStdioFile* mImplementation = nullptr;
  bool mOwnsImplementation = false;
};

using KFbxFileStream = KFbxChainedStream;

class KFbxCrcStream : public KFbxChainedStream {
public:
  static constexpr uint32_t kResidue = 0xC704DD7Bu;

  explicit KFbxCrcStream(void* callerValue = nullptr, KFbxChainedStream* delegate = nullptr, bool ownsDelegate = false);

  // The CRC register over the whole content; the position is kept.
  uint32_t Checksum();
  // Writing: appends the trailer at the current position, then closes.
  bool Close() override;
  // Reading: true when the whole file, trailer included, checks out.
  bool Verify();

  // The register after bytes are shifted in (start with 0xFFFFFFFF).
  static uint32_t Update(uint32_t crc, const void* bytes, size_t size);
  // The lookup table of the CRC-32 of polynomial 0x04C11DB7, not reflected:
  // entry k is k in the top byte run through eight shift-and-divide steps.
  static void BuildTable(uint32_t table[256]);

private:
  uint32_t mTable[256];
};

// The same CRC-32 chained stream under its other name.
using KFbxChecksumStream = KFbxCrcStream;
