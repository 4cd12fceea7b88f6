/*
 * Serves the file interface from a block of memory, with mPosition as the one cursor shared by
 * reads and writes. mSize is the length of the content and mCapacity the room in the block; reads
 * stop at the first, writes at the second unless Reserve can enlarge the block. Growing may move
 * the block, so a caller must fetch the address again through GetMemoryBuffer after writing.
 */
#include "interchange/geometry/KFbxMemoryFile.h"

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/system/KFbxByteOrder.h"

#include <algorithm>
#include <cctype>
#include <cstring>

KFbxMemoryFile::KFbxMemoryFile() {
  SetFileName("");
  SetOpenKind(eReadWrite);
}

KFbxMemoryFile::~KFbxMemoryFile() { mPosition = 0; }

bool KFbxMemoryFile::OpenMemory(void* data, size_t capacity, bool growable) {
  if (!data && (capacity != 0 || !growable)) return false;
  mData = static_cast<unsigned char*>(data);
  mCapacity = capacity;
  // The whole block counts as content from the start, so a first write overwrites it from byte 0.
  // To begin with an empty file, call Truncate(0).
  mSize = capacity;
  mGrowable = growable;
  mPosition = 0;
  return true;
}

// A growable file may be open without any block yet; the first write allocates it. A new object is
// not open, because mGrowable starts as false.
bool KFbxMemoryFile::IsOpen() const { return mData || (mCapacity == 0 && mGrowable); }

// Only rewinds. The block and its length stay known, so GetMemoryBuffer can still return them
// afterwards.
bool KFbxMemoryFile::Close() {
  mPosition = 0;
  return true;
}

size_t KFbxMemoryFile::Read(void* buffer, size_t size) {
  if (!buffer || !IsOpen() || mPosition >= mSize) return 0;
  size_t take = std::min(size, mSize - mPosition);
  std::memcpy(buffer, mData + mPosition, take);
  mPosition += take;
  return take;
}

char* KFbxMemoryFile::ReadLine(char* buffer, int max) {
  if (!buffer || max < 1 || !IsOpen() || mPosition >= mSize) return nullptr;
  int n = 0;
  // One byte is kept for the NUL. With max 3, the line "ab" plus its line feed comes back as "ab",
  // and the line feed alone on the next call.
  while (n < max - 1 && mPosition < mSize) {
    char c = char(mData[mPosition++]);
    buffer[n++] = c;
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  return buffer;
}

char* KFbxMemoryFile::ReadString(char* buffer, int size, bool word) {
  if (!word) return ReadLine(buffer, size);
  if (!buffer || size < 1 || !IsOpen()) return nullptr;
  // Leading white space is consumed even if no word follows and the answer is null. The white
  // space after a word stays unread, and a word longer than size - 1 bytes continues on the next
  // call.
  while (mPosition < mSize && std::isspace(mData[mPosition]))
    ++mPosition;
  int n = 0;
  while (n < size - 1 && mPosition < mSize && !std::isspace(mData[mPosition]))
    buffer[n++] = char(mData[mPosition++]);
  buffer[n] = '\0';
  return n > 0 ? buffer : nullptr;
}

template <typename T> T KFbxMemoryFile::ReadValue(T& value, bool swap) {
  value = 0;
  // A value that is not wholly there gives 0 and leaves the position where it was, so a 0 alone
  // does not tell a short read from a stored zero.
  if (!IsOpen() || mPosition >= mSize || mSize - mPosition < sizeof(T)) return 0;
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, mData + mPosition, sizeof(T));
  mPosition += sizeof(T);
  if (swap) KFbxReverseBytes(bytes, sizeof(T));
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}

int32_t KFbxMemoryFile::ReadInt32(int32_t& value, bool swap) { return ReadValue(value, swap); }
uint32_t KFbxMemoryFile::ReadUInt32(uint32_t& value, bool swap) { return ReadValue(value, swap); }
int16_t KFbxMemoryFile::ReadInt16(int16_t& value, bool swap) { return ReadValue(value, swap); }
uint16_t KFbxMemoryFile::ReadUInt16(uint16_t& value, bool swap) { return ReadValue(value, swap); }
char KFbxMemoryFile::ReadChar(char& value) { return ReadValue(value, false); }
unsigned char KFbxMemoryFile::ReadUChar(unsigned char& value) { return ReadValue(value, false); }

bool KFbxMemoryFile::Reserve(size_t needed) {
  if (needed <= mCapacity) return true;
  if (!mGrowable) return false;
  // At least doubles the block: capacity 100 with 101 needed gives 200. A larger request gets one
  // byte to spare, so 250 needed gives 251.
  size_t grown = mCapacity + std::max(mCapacity, needed - mCapacity + 1);
  void* block = KFbxReallocate(mData, grown);
  if (!block) return false;
  mData = static_cast<unsigned char*>(block);
  mCapacity = grown;
  return true;
}

size_t KFbxMemoryFile::Write(const void* buffer, size_t size) {
  if (!buffer || !IsOpen() || size == 0) return 0;
  // With a fixed block of 10 bytes and position 8, writing 5 bytes finds room for 2; Reserve
  // refuses and the size is cut to 2.
  if (size > mCapacity - std::min(mPosition, mCapacity) && !Reserve(mPosition + size)) {
    if (mPosition >= mCapacity) return 0;
    size = mCapacity - mPosition;
  }
  // The position can lie past the content after Truncate has shortened it. Clearing the gap keeps
  // old bytes from becoming content again.
  if (mPosition > mSize) std::memset(mData + mSize, 0, mPosition - mSize);
  std::memcpy(mData + mPosition, buffer, size);
  mPosition += size;
  mSize = std::max(mSize, mPosition);
  return size;
}

int KFbxMemoryFile::Seek(int origin, int64_t offset) {
  if (!IsOpen()) return -1;
  // An offset from the end counts back from it (Seek (2, 3) on 10 bytes is 7),
  // unlike the stdio file's; an unknown origin goes to the start.
  int64_t target = origin == eBegin     ? offset
                   : origin == eCurrent ? int64_t(mPosition) + offset
                   : origin == eEnd     ? int64_t(mSize) - offset
                                        : 0;
  mPosition = size_t(std::clamp<int64_t>(target, 0, int64_t(mSize)));
  return 0;
}

int64_t KFbxMemoryFile::Tell() { return mData ? int64_t(mPosition) : 0; }

bool KFbxMemoryFile::SetPosition(int64_t position) {
  // The end itself is a valid position, for appending. Unlike Seek, which clamps, a target outside
  // the content is refused and the position stays.
  if (!IsOpen() || position < 0 || uint64_t(position) > mSize) return false;
  mPosition = size_t(position);
  return true;
}

bool KFbxMemoryFile::AtEnd() const { return !mData || mPosition >= mSize; }

int KFbxMemoryFile::VPrintf(const char* format, va_list args) {
  if (!mData && !IsOpen()) return 0;
  size_t length = 0;
  char* text = KFbxFormatText(format, args, &length);
  if (!text) return 0;
  size_t written = Write(text, length);
  KFbxFree(text);
  return int(written);
}

// Shortening keeps both the block and the position. A position now past the end reads nothing, and
// the next write there fills the gap with zeros.
int KFbxMemoryFile::Truncate(int64_t size) {
  if (!IsOpen() || size < 0) return -1;
  size_t length = size_t(size);
  if (length > mSize) {
    if (!Reserve(length)) return -1;
    std::memset(mData + mSize, 0, length - mSize);
  }
  mSize = length;
  return 0;
}

void* KFbxMemoryFile::GetMemoryBuffer(size_t* size) {
  if (size) *size = mSize;
  return mData;
}
