#pragma once
// KFbxStdioFile: the kit's file over the runtime's buffered FILE, with UTF-8
// names, typed reads with optional byte swapping, line and word reading and
// formatted writing. The buffered and memory variants (geometry library)
// derive from it and are made through the factory hooks below, which that
// library installs.
//
// Positions, sizes and offsets are 64-bit throughout, so files past 4 GB keep
// their bytes. Formatted writes of any length are written whole.

#include "interchange/base/strings/KString.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct KFbxStdioFileRecord;

class KFbxStdioFile {
public:
  // Mode kinds of OpenKind: "r", "w", "w+", "a", then 't' or 'b'.
  enum EOpenKind { eRead = 0, eWrite = 1, eReadWrite = 2, eAppend = 3 };
  // Seek origins.
  enum ESeekOrigin { eBegin = 0, eCurrent = 1, eEnd = 2 };

  KFbxStdioFile();
  virtual ~KFbxStdioFile();
  KFbxStdioFile(const KFbxStdioFile&) = delete;
  KFbxStdioFile& operator=(const KFbxStdioFile&) = delete;

  // Opens the UTF-8 name with the mode text ("rb", "w+t", ...); the name is
  // stored even when the open fails. A file already open is closed first.
  virtual bool Open(const char* name, const char* mode);
  // Builds the mode text from the kind and the text flag and calls Open;
  // false for a kind above 3.
  virtual bool OpenKind(const char* name, int kind, bool text);
  // True when nothing was open or the runtime's close succeeded (pending
  // output reached the file).
  virtual bool Close();
  virtual size_t Read(void* buffer, size_t size);
  // Without the word flag a line (KFbxReadLine); with it one blank-delimited
  // word of at most size - 1 bytes. The buffer, or null when nothing was read.
  virtual char* ReadString(char* buffer, int size, bool word = false);
  virtual int32_t ReadInt32(int32_t& value, bool swap = false);
  virtual uint32_t ReadUInt32(uint32_t& value, bool swap = false);
  virtual int16_t ReadInt16(int16_t& value, bool swap = false);
  virtual uint16_t ReadUInt16(uint16_t& value, bool swap = false);
  virtual char ReadChar(char& value);
  virtual unsigned char ReadUChar(unsigned char& value);
  virtual size_t Write(const void* buffer, size_t size);
  // Origin 1: from the current position; 2: from the end; anything else:
  // from the start. 0 on success.
  virtual int Seek(int origin, int64_t offset);
  // The position; -1 when it cannot be read, 0 when not open.
  virtual int64_t Tell();
  virtual bool SetPosition(int64_t position);
  virtual bool IsOpen() const;
  virtual const KString& GetFileName() const { return mName; }
  // The kind the file reports: the kind of its last open (0 read, 1 write,
  // 2 read and write, 3 append); a memory file reports 2.
  virtual int GetOpenKind() const { return mOpenKind; }
  // The runtime's error indicator (non-zero once a read or write failed).
  virtual int Error() const;
  virtual void ClearError();
  virtual bool AtEnd() const;
  // Formats and writes the text whole; bytes written (0 when not open).
  virtual int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  virtual int VPrintf(const char* format, va_list args);
  // Sets the file's length; 0 on success, -1 when not open or refused.
  virtual int Truncate(int64_t size);
  // Null with size 0: only a memory file hands out its block.
  virtual void* GetMemoryBuffer(size_t* size);

  // The runtime file, or null (for the variants that read and write it).
  FILE* GetRuntimeFile() const;

protected:
  void SetOpenKind(int kind) { mOpenKind = kind; }
  void SetFileName(const char* name) { mName = name; }

private:
  KFbxStdioFileRecord* mRecord = nullptr;
  int mOpenKind = 0;
  KString mName;
};

// Reads at most capacity - 1 bytes of one line (ending at a line feed, a
// carriage return, or a carriage return and line feed, the line end kept) and
// ends the text with NUL. The buffer, or null when the end of file comes
// before any byte or the capacity is below 1.
char* KFbxReadLine(char* buffer, int capacity, FILE* file);

// Formats into a growing buffer from the kit's allocator: the text (free it
// with KFbxFree) and its length, or null when formatting fails.
char* KFbxFormatText(const char* format, va_list args, size_t* length);

// Removes the UTF-8 named file: 0 on success, -1 otherwise.
int KFbxRemoveFile(const char* name);
// Renames a UTF-8 named file: 0 on success, non-zero otherwise.
int KFbxRenameFileUtf8(const char* oldName, const char* newName);

// The buffered and memory files live in the geometry library, above this one;
// its initialisation installs their factories. Each answers a new file made
// with the kit's allocator (destroy with KFbxDelete): a buffered file whose
// buffer size is set (in units of 1,024 bytes), or a memory file opened on the
// block (IsOpen tells whether that succeeded). A stream asked for one while
// nothing is installed reports it once (KFbxReportMissingHook) and fails the
// open.
using KFbxBufferedFileFactory = KFbxStdioFile* (*)(int bufferSizeKB);
using KFbxMemoryFileFactory = KFbxStdioFile* (*)(void* data, size_t capacity, bool growable);
void KFbxSetFileFactories(KFbxBufferedFileFactory buffered, KFbxMemoryFileFactory memory);
bool KFbxHasFileFactories();
KFbxStdioFile* KFbxNewBufferedFile(int bufferSizeKB);
KFbxStdioFile* KFbxNewMemoryFile(void* data, size_t capacity, bool growable);
