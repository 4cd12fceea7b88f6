/*
 * Gives typed, line, word and formatted access to a file through a stdio FILE held in a small heap
 * record. Opening fills the record; later operations fetch the FILE through GetRuntimeFile or test
 * the open flag, and return early when nothing is open. Reads and writes go through Turn, which
 * tracks the direction they share, while the typed readers and formatted writers are built on the
 * virtual Read and Write. Free functions supply line reading and text formatting, and forward the
 * creation of other file variants to two installed function pointers.
 */
#include "interchange/base/files/KFbxStdioFile.h"

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/system/KFbxMissingHooks.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>

// Allocated as zero-filled memory with no constructor run, so all-zero must remain the valid
// closed state: no FILE, not open, direction 0.
struct KFbxStdioFileRecord {
  FILE* file;
  bool open;
  // The runtime needs a positioning call between reading and writing.
  int lastDirection;  // 0 none, 1 read, 2 write
};

namespace {
// Seeking by 0 from the current position satisfies the C rule for update streams without moving. A
// write followed by a read finds lastDirection 2 against 1 and seeks; two reads in a row do not.
void Turn(KFbxStdioFileRecord* record, int direction) {
  if (record->lastDirection != 0 && record->lastDirection != direction) fseeko(record->file, 0, SEEK_CUR);
  record->lastDirection = direction;
}
}  // namespace

namespace {

// Works on a byte copy so no pointer of the wrong type touches the value: 0x01020304 becomes
// 0x04030201. A one-byte type passes through unchanged because the loop runs zero times.
template <typename T> T Reversed(T value) {
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  for (size_t i = 0; i < sizeof(T) / 2; ++i)
    std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}

// The open kind a mode text stands for.
int KindOfMode(const char* mode) {
  // The plus sign may stand anywhere, so "r+b" and "rb+" give the same kind. For 'a' it makes no
  // difference.
  bool plus = std::strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'r': return plus ? KFbxStdioFile::eReadWrite : KFbxStdioFile::eRead;
    case 'w': return plus ? KFbxStdioFile::eReadWrite : KFbxStdioFile::eWrite;
    case 'a': return KFbxStdioFile::eAppend;
    default: return KFbxStdioFile::eRead;
  }
}

// Both pointers stay null until KFbxSetFileFactories runs, so installation has to come before the
// first request for either variant.
KFbxBufferedFileFactory gBufferedFactory = nullptr;
KFbxMemoryFileFactory gMemoryFactory = nullptr;

}  // namespace

KFbxStdioFile::KFbxStdioFile() {
  // The allocation can yield null, which is why the other methods test mRecord before using it.
  mRecord = static_cast<KFbxStdioFileRecord*>(KFbxAllocateZeroed(1, sizeof(KFbxStdioFileRecord)));
}

KFbxStdioFile::~KFbxStdioFile() {
  // Closes the FILE directly because a virtual call here would no longer reach a derived class.
  // The result is dropped; a caller who must know whether pending output was written calls Close
  // first.
  if (mRecord && mRecord->file) std::fclose(mRecord->file);
  KFbxFree(mRecord);
}

FILE* KFbxStdioFile::GetRuntimeFile() const { return mRecord && mRecord->open ? mRecord->file : nullptr; }

bool KFbxStdioFile::Open(const char* name, const char* mode) {
  mName = name;
  if (!mRecord || !name || !mode || !*mode) return false;
  if (mRecord->file) {
    std::fclose(mRecord->file);
    mRecord->file = nullptr;
    mRecord->open = false;
  }
  // The runtime knows no 't': text and binary are the same here.
  char stdioMode[16] = {};
  // Stopping at 15 characters leaves the last byte of the zeroed array as the terminator. "w+t" is
  // copied as "w+".
  size_t n = 0;
  for (const char* c = mode; *c && n + 1 < sizeof(stdioMode); ++c)
    if (*c != 't') stdioMode[n++] = *c;
  // UTF-8 names go to the system as bytes.
  mRecord->lastDirection = 0;
  mRecord->file = std::fopen(name, stdioMode);
  mRecord->open = mRecord->file != nullptr;
  // Set only on success, so a failed open leaves the previously reported kind in place.
  if (mRecord->open) mOpenKind = KindOfMode(stdioMode);
  return mRecord->open;
}

bool KFbxStdioFile::OpenKind(const char* name, int kind, bool text) {
  static const char* const kModes[4] = {"r", "w", "w+", "a"};
  // Guards the table index below. Kind 2 maps to "w+", which empties an existing file; updating
  // one in place needs Open with "r+", although that also reports kind 2.
  if (kind < 0 || kind > 3) {
    mName = name;
    return false;
  }
  char mode[8];
  std::snprintf(mode, sizeof(mode), "%s%c", kModes[kind], text ? 't' : 'b');
  return Open(name, mode);
}

bool KFbxStdioFile::Close() {
  if (!mRecord || !mRecord->file) return true;
  // fclose ends the FILE's life even when it reports failure, so the flag and pointer are cleared
  // on both outcomes and a second Close returns true without touching it.
  mRecord->open = false;
  bool ok = std::fclose(mRecord->file) == 0;
  mRecord->file = nullptr;
  return ok;
}

size_t KFbxStdioFile::Read(void* buffer, size_t size) {
  FILE* file = GetRuntimeFile();
  if (!file || !buffer || size == 0) return 0;
  Turn(mRecord, 1);
  return std::fread(buffer, 1, size, file);
}

// In word mode, leading blanks are consumed and the character that ends the word is pushed back.
// With size 4, "abcdef" yields "abc" and the next call yields "def". Size 1 has no room for a
// character and yields null.
char* KFbxStdioFile::ReadString(char* buffer, int size, bool word) {
  FILE* file = GetRuntimeFile();
  if (!file || !buffer || size < 1) return nullptr;
  Turn(mRecord, 1);
  if (!word) return KFbxReadLine(buffer, size, file);
  int c = std::fgetc(file);
  while (c != EOF && std::isspace(c))
    c = std::fgetc(file);
  int n = 0;
  while (c != EOF && !std::isspace(c) && n < size - 1) {
    buffer[n++] = char(c);
    c = std::fgetc(file);
  }
  if (c != EOF) std::ungetc(c, file);
  buffer[n] = '\0';
  return n > 0 ? buffer : nullptr;
}

namespace {
// A short read stores and returns 0, the same as a stored 0, so callers tell them apart with AtEnd
// or Error. On a little-endian machine the bytes 00 00 01 00 read as 65536, or 256 with swap.
template <typename T> T ReadValue(KFbxStdioFile& file, T& value, bool swap) {
  value = 0;
  if (file.Read(&value, sizeof(T)) != sizeof(T)) {
    value = 0;
    return 0;
  }
  if (swap) value = Reversed(value);
  return value;
}
}  // namespace

int32_t KFbxStdioFile::ReadInt32(int32_t& value, bool swap) { return ReadValue(*this, value, swap); }
uint32_t KFbxStdioFile::ReadUInt32(uint32_t& value, bool swap) { return ReadValue(*this, value, swap); }
int16_t KFbxStdioFile::ReadInt16(int16_t& value, bool swap) { return ReadValue(*this, value, swap); }
uint16_t KFbxStdioFile::ReadUInt16(uint16_t& value, bool swap) { return ReadValue(*this, value, swap); }
char KFbxStdioFile::ReadChar(char& value) { return ReadValue(*this, value, false); }
unsigned char KFbxStdioFile::ReadUChar(unsigned char& value) { return ReadValue(*this, value, false); }

size_t KFbxStdioFile::Write(const void* buffer, size_t size) {
  FILE* file = GetRuntimeFile();
  if (!file || !buffer || size == 0) return 0;
  Turn(mRecord, 2);
  return std::fwrite(buffer, 1, size, file);
}

int KFbxStdioFile::Seek(int origin, int64_t offset) {
  FILE* file = GetRuntimeFile();
  if (!file) return 0;
  int whence = origin == eCurrent ? SEEK_CUR : origin == eEnd ? SEEK_END : SEEK_SET;
  // The positioning call itself allows either direction next, so Turn need not seek again.
  mRecord->lastDirection = 0;
  return fseeko(file, off_t(offset), whence) == 0 ? 0 : -1;
}

int64_t KFbxStdioFile::Tell() {
  FILE* file = GetRuntimeFile();
  return file ? int64_t(ftello(file)) : 0;
}

bool KFbxStdioFile::SetPosition(int64_t position) {
  FILE* file = GetRuntimeFile();
  if (!file || position < 0) return false;
  mRecord->lastDirection = 0;
  return fseeko(file, off_t(position), SEEK_SET) == 0;
}

bool KFbxStdioFile::IsOpen() const { return mRecord && mRecord->open; }

int KFbxStdioFile::Error() const {
  FILE* file = GetRuntimeFile();
  return file ? std::ferror(file) : 0;
}

void KFbxStdioFile::ClearError() {
  if (FILE* file = GetRuntimeFile()) std::clearerr(file);
}

bool KFbxStdioFile::AtEnd() const {
  FILE* file = GetRuntimeFile();
  return file && std::feof(file) != 0;
}

int KFbxStdioFile::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int written = VPrintf(format, args);
  va_end(args);
  return written;
}

// Formats first and then calls the virtual Write, so a variant that overrides Write receives the
// text too. The result counts bytes actually written.
int KFbxStdioFile::VPrintf(const char* format, va_list args) {
  if (!IsOpen() || !format) return 0;
  size_t length = 0;
  char* text = KFbxFormatText(format, args, &length);
  if (!text) return 0;
  size_t written = Write(text, length);
  KFbxFree(text);
  return int(written);
}

int KFbxStdioFile::Truncate(int64_t size) {
  FILE* file = GetRuntimeFile();
  // ftruncate acts on the descriptor beneath the stdio buffer. Without the flush, bytes still
  // pending could be written afterwards and lengthen the file again.
  if (!file || size < 0 || std::fflush(file) != 0) return -1;
  return ftruncate(fileno(file), off_t(size)) == 0 ? 0 : -1;
}

void* KFbxStdioFile::GetMemoryBuffer(size_t* size) {
  if (size) *size = 0;
  return nullptr;
}

char* KFbxReadLine(char* buffer, int capacity, FILE* file) {
  if (!buffer || !file || capacity < 1) return nullptr;
  int n = 0;
  bool atEnd = false;
  // Taking the stream lock once for the whole line is what permits the cheaper getc_unlocked
  // calls; every way out of the loop must reach funlockfile.
  flockfile(file);
  while (n < capacity - 1) {
    int c = getc_unlocked(file);
    if (c == EOF) {
      atEnd = true;
      break;
    }
    buffer[n++] = char(c);
    if (c == '\n') break;
    if (c == '\r') {
      // A carriage return needs one character of lookahead. With capacity 4, "ab\r\n" fills the
      // buffer at the carriage return, so the line feed is pushed back and begins the next call's
      // line.
      int next = getc_unlocked(file);
      if (next == '\n' && n < capacity - 1)
        buffer[n++] = '\n';
      else if (next != EOF)
        std::ungetc(next, file);
      break;
    }
  }
  funlockfile(file);
  buffer[n] = '\0';
  // A last line without a line end is still returned; null comes on the following call.
  if (atEnd && n == 0) return nullptr;
  return buffer;
}

char* KFbxFormatText(const char* format, va_list args, size_t* length) {
  if (length) *length = 0;
  if (!format) return nullptr;
  size_t capacity = 16384;
  for (;;) {
    char* text = static_cast<char*>(KFbxAllocate(capacity));
    if (!text) return nullptr;
    va_list copy;
    // vsnprintf consumes its argument list, so each round works on a fresh copy.
    va_copy(copy, args);
    int needed = std::vsnprintf(text, capacity, format, copy);
    va_end(copy);
    if (needed < 0) {
      KFbxFree(text);
      return nullptr;
    }
    // The count excludes the NUL, so 16383 fits the first block and 16384 does not. A need of
    // 20000 leads to a second round with 20001 bytes.
    if (size_t(needed) < capacity) {
      if (length) *length = size_t(needed);
      return text;
    }
    KFbxFree(text);
    capacity = size_t(needed) + 1;
  }
}

int KFbxRemoveFile(const char* name) { return name && *name && std::remove(name) == 0 ? 0 : -1; }

int KFbxRenameFileUtf8(const char* oldName, const char* newName) {
  if (!oldName || !newName) return -1;
  return std::rename(oldName, newName);
}

bool KFbxHasFileFactories() { return gBufferedFactory && gMemoryFactory; }

void KFbxSetFileFactories(KFbxBufferedFileFactory buffered, KFbxMemoryFileFactory memory) {
  gBufferedFactory = buffered;
  gMemoryFactory = memory;
}

KFbxStdioFile* KFbxNewBufferedFile(int bufferSizeKB) {
  if (!gBufferedFactory) {
    KFbxReportMissingHook(kKFbxFileFactoriesHook, kKFbxFileFactoriesInstaller);
    return nullptr;
  }
  return gBufferedFactory(bufferSizeKB);
}

KFbxStdioFile* KFbxNewMemoryFile(void* data, size_t capacity, bool growable) {
  if (!gMemoryFactory) {
    KFbxReportMissingHook(kKFbxFileFactoriesHook, kKFbxFileFactoriesInstaller);
    return nullptr;
  }
  return gMemoryFactory(data, capacity, growable);
}
