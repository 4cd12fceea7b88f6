/*
 * Puts one block of memory between callers and KFbxStdioFile, holding either read-ahead or output
 * not yet written, never both at once. mFilePos tracks where the underlying file stands:
 * read-ahead covers the mBufferFill bytes before it, pending output the bytes from it onwards. The
 * position callers see is worked out from that and mBufferPos, so a method that moves the file
 * itself must first flush or drop the buffer and then bring mFilePos up to date. Open allocates
 * the block; Close or the destructor writes what is pending and frees it.
 */
#include "interchange/geometry/KFbxBufferedFile.h"

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/system/KFbxByteOrder.h"
#include "interchange/geometry/KFbxMemoryFile.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

KFbxStdioFile* NewBufferedFile(int bufferSizeKB) {
  KFbxBufferedFile* file = KFbxNew<KFbxBufferedFile>();
  // A size of 0 keeps the class default. The size has to be set before Open, which reads it when
  // it allocates.
  if (file && bufferSizeKB != 0) file->SetBufferSizeKB(bufferSizeKB);
  return file;
}

KFbxStdioFile* NewMemoryFile(void* data, size_t capacity, bool growable) {
  KFbxMemoryFile* file = KFbxNew<KFbxMemoryFile>();
  if (file) file->OpenMemory(data, capacity, growable);
  return file;
}

// The comma operator runs the installation while statics are initialized and leaves true as the
// value. Naming the constant in the destructor counts as a use of it.
const bool kInstalled = (KFbxInstallFileFactories(), true);

}  // namespace

void KFbxInstallFileFactories() { KFbxSetFileFactories(&NewBufferedFile, &NewMemoryFile); }

KFbxBufferedFile::~KFbxBufferedFile() {
  (void)kInstalled;
  Flush();
  KFbxFree(mBuffer);
}

bool KFbxBufferedFile::Open(const char* name, const char* mode) {
  // Output pending from an earlier file has to be written before its buffer is freed and another
  // file is opened.
  Flush();
  KFbxFree(mBuffer);
  mBuffer = nullptr;
  mReadValid = mDirty = false;
  mBufferPos = mBufferFill = mFilePos = 0;
  mMode = mode && std::strchr(mode, 'r') ? 0 : 1;
  if (!KFbxStdioFile::Open(name, mode)) return false;
  SetOpenKind(mMode);
  // Sizes up to 32,768 are used as given: 32 KB stays 32,768 bytes, while 33 KB (33,792) becomes
  // 33,554,432.
  int32_t size = mBufferSize <= 0 ? kDefaultBufferSize : mBufferSize > 32768 ? 33554432 : mBufferSize;
  mBuffer = static_cast<unsigned char*>(KFbxAllocateZeroed(1, size_t(size)));
  if (!mBuffer) {
    KFbxStdioFile::Close();
    return false;
  }
  mAllocated = size;
  // An append file writes at its end.
  if (std::strchr(mode, 'a')) {
    KFbxStdioFile::Seek(eEnd, 0);
    mFilePos = KFbxStdioFile::Tell();
  }
  return true;
}

bool KFbxBufferedFile::Flush() {
  if (!mDirty) return true;
  // The position may lie inside the pending bytes. With mFilePos 100, 50 bytes pending and
  // mBufferPos 20, the write ends at 150 and the file is then moved back to 120.
  const int64_t logical = mFilePos + mBufferPos;
  size_t written = KFbxStdioFile::Write(mBuffer, size_t(mBufferFill));
  bool ok = written == size_t(mBufferFill);
  mFilePos += mBufferFill;
  // The file stands at the logical position afterwards.
  if (!ok || logical != mFilePos) {
    KFbxStdioFile::SetPosition(logical);
    mFilePos = logical;
  }
  mBufferPos = mBufferFill = 0;
  mDirty = false;
  return ok;
}

void KFbxBufferedFile::DropReadAhead() {
  if (!mReadValid) return;
  // With 8,192 bytes read from the start and 100 consumed, this gives 8192 - 8192 + 100 = 100.
  // Without the move, a write would land behind the read-ahead.
  mFilePos = mFilePos - mBufferFill + mBufferPos;
  mReadValid = false;
  mBufferPos = mBufferFill = 0;
  KFbxStdioFile::SetPosition(mFilePos);
}

bool KFbxBufferedFile::Close() {
  if (!mBuffer) return KFbxStdioFile::Close();
  bool flushed = Flush();
  KFbxFree(mBuffer);
  mBuffer = nullptr;
  mReadValid = false;
  mBufferPos = mBufferFill = mFilePos = 0;
  bool closed = KFbxStdioFile::Close();
  return flushed && closed;
}

size_t KFbxBufferedFile::Read(void* buffer, size_t size) {
  // The common case first: the bytes are in the buffer.
  if (mReadValid && buffer && int64_t(size) <= mBufferFill - mBufferPos) {
    std::memcpy(buffer, mBuffer + mBufferPos, size);
    mBufferPos += int64_t(size);
    return size;
  }
  if (!mBuffer || !buffer || size == 0) return 0;
  if (mDirty && !Flush()) return 0;
  unsigned char* out = static_cast<unsigned char*>(buffer);
  size_t copied = 0;
  while (copied < size) {
    if (mReadValid && mBufferPos < mBufferFill) {
      size_t take = size_t(std::min<int64_t>(mBufferFill - mBufferPos, int64_t(size - copied)));
      std::memcpy(out + copied, mBuffer + mBufferPos, take);
      mBufferPos += take;
      copied += take;
      continue;
    }
    size_t remainder = size - copied;
    if (mReadValid) {
      // The buffer is used up: the file stands at its end.
      mReadValid = false;
      mBufferPos = mBufferFill = 0;
    }
    // A small remainder refills the whole buffer; a larger one goes straight to the caller's
    // memory. With 100 bytes buffered and a buffer of 8,192, a read of 10,000 copies 100 and reads
    // 9,900 directly.
    if (remainder < size_t(mAllocated)) {
      size_t got = KFbxStdioFile::Read(mBuffer, size_t(mAllocated));
      mFilePos += int64_t(got);
      mBufferFill = int64_t(got);
      mBufferPos = 0;
      mReadValid = got > 0;
      // A short refill does not end the loop; only a read that yields nothing does.
      if (got == 0) break;
    } else {
      size_t got = KFbxStdioFile::Read(out + copied, remainder);
      mFilePos += int64_t(got);
      copied += got;
      break;
    }
  }
  return copied;
}

char* KFbxBufferedFile::ReadString(char* buffer, int size, bool word) {
  if (!mBuffer) return nullptr;
  // The base class reads from the file itself, so the file must first stand at the logical
  // position. Tell then picks up how far the string moved it.
  Flush();
  DropReadAhead();
  char* result = KFbxStdioFile::ReadString(buffer, size, word);
  mFilePos = KFbxStdioFile::Tell();
  return result;
}

template <typename T> T KFbxBufferedFile::ReadValue(T& value, bool swap) {
  value = 0;
  // A short read stores and returns 0, and bytes are swapped only after a full read.
  if (Read(&value, sizeof(T)) != sizeof(T)) return value = 0;
  if (swap) KFbxReverseBytes(&value, sizeof(T));
  return value;
}

int32_t KFbxBufferedFile::ReadInt32(int32_t& value, bool swap) { return ReadValue(value, swap); }
uint32_t KFbxBufferedFile::ReadUInt32(uint32_t& value, bool swap) { return ReadValue(value, swap); }
int16_t KFbxBufferedFile::ReadInt16(int16_t& value, bool swap) { return ReadValue(value, swap); }
uint16_t KFbxBufferedFile::ReadUInt16(uint16_t& value, bool swap) { return ReadValue(value, swap); }
char KFbxBufferedFile::ReadChar(char& value) { return ReadValue(value, false); }
unsigned char KFbxBufferedFile::ReadUChar(unsigned char& value) { return ReadValue(value, false); }

size_t KFbxBufferedFile::Write(const void* buffer, size_t size) {
  // The common case first: the bytes fit behind the buffered ones.
  if (!mReadValid && mBuffer && buffer && int64_t(size) < mAllocated - mBufferPos) {
    std::memcpy(mBuffer + mBufferPos, buffer, size);
    mBufferPos += int64_t(size);
    // The position may have been moved back into pending output, so the fill grows only when the
    // write passes its old end.
    if (mBufferPos > mBufferFill) mBufferFill = mBufferPos;
    mDirty = mBufferFill > 0;
    return size;
  }
  if (!mBuffer || !buffer || size == 0) return 0;
  DropReadAhead();
  const unsigned char* in = static_cast<const unsigned char*>(buffer);
  const int64_t capacity = mAllocated;
  size_t done = 0;
  if (int64_t(size) < capacity || mBufferFill > 0) {
    // Tops up the buffer first. With a capacity of 8,192 and mBufferPos 8,000, a write of 500
    // stores 192 bytes, flushes, and puts the other 308 at the start of the buffer.
    size_t take = size_t(std::min<int64_t>(int64_t(size), capacity - mBufferPos));
    std::memcpy(mBuffer + mBufferPos, in, take);
    mBufferPos += int64_t(take);
    mBufferFill = std::max(mBufferFill, mBufferPos);
    mDirty = mBufferFill > 0;
    done = take;
    if (done == size) return size;
  }
  if (mBufferPos == capacity && !Flush()) return done;
  size_t remainder = size - done;
  if (mDirty) {
    // The buffer still holds output behind a moved position.
    if (!Flush()) return done;
  }
  if (int64_t(remainder) < capacity) {
    std::memcpy(mBuffer, in + done, remainder);
    mBufferPos = mBufferFill = int64_t(remainder);
    mDirty = true;
    return size;
  }
  // The buffer is empty here and the rest would fill it at least once, so it goes to the file
  // without being copied.
  size_t written = KFbxStdioFile::Write(in + done, remainder);
  mFilePos += int64_t(written);
  return done + written;
}

int64_t KFbxBufferedFile::Tell() {
  if (!mBuffer) return KFbxStdioFile::Tell();
  // Read-ahead lies before mFilePos, hence the subtraction; pending output starts at mFilePos, so
  // there mBufferPos is simply added.
  if (mReadValid) return mFilePos - mBufferFill + mBufferPos;
  if (mDirty) return mFilePos + mBufferPos;
  return mFilePos;
}

bool KFbxBufferedFile::SetPosition(int64_t position) {
  if (!mBuffer || position < 0) return false;
  // The end of the pending bytes is included, since writing on from there just extends them. Moves
  // within the buffer leave the file untouched.
  if (mDirty && position >= mFilePos && position <= mFilePos + mBufferFill) {
    mBufferPos = position - mFilePos;
    return true;
  }
  if (mReadValid && position >= mFilePos - mBufferFill && position < mFilePos) {
    mBufferPos = position - (mFilePos - mBufferFill);
    return true;
  }
  bool flushed = Flush();
  mReadValid = false;
  mBufferPos = mBufferFill = 0;
  bool moved = KFbxStdioFile::SetPosition(position);
  // After a failed move the real position is asked for, so that mFilePos still matches the file.
  mFilePos = moved ? position : KFbxStdioFile::Tell();
  return flushed && moved;
}

int KFbxBufferedFile::Seek(int origin, int64_t offset) {
  if (!mBuffer) return KFbxStdioFile::Seek(origin, offset);
  switch (origin) {
    case eBegin: return SetPosition(offset) ? 0 : -1;
    case eCurrent: return SetPosition(Tell() + offset) ? 0 : -1;
    case eEnd: {
      // Pending output can lengthen the file, so it must be written before the end is looked up.
      bool flushed = Flush();
      mReadValid = false;
      mBufferPos = mBufferFill = 0;
      int result = KFbxStdioFile::Seek(eEnd, offset);
      mFilePos = KFbxStdioFile::Tell();
      return flushed && result == 0 ? 0 : -1;
    }
    default: return origin - 2;
  }
}

bool KFbxBufferedFile::AtEnd() const {
  // The file can already be at its end while buffered bytes are still unread, so both conditions
  // must hold.
  if (mReadValid) return mBufferPos == mBufferFill && KFbxStdioFile::AtEnd();
  return KFbxStdioFile::AtEnd();
}

int KFbxBufferedFile::VPrintf(const char* format, va_list args) {
  if (!mBuffer || !format) return 0;
  size_t length = 0;
  char* text = KFbxFormatText(format, args, &length);
  if (!text) return 0;
  size_t written = Write(text, length);
  KFbxFree(text);
  return int(written);
}

int KFbxBufferedFile::Truncate(int64_t size) {
  if (!mBuffer) return KFbxStdioFile::Truncate(size);
  // Taken before the read-ahead is dropped, because Tell needs the buffer fields. The position is
  // restored after the cut, and pending output is written first so that the cut applies to it too.
  const int64_t position = Tell();
  bool flushed = Flush();
  mReadValid = false;
  mBufferPos = mBufferFill = 0;
  int result = KFbxStdioFile::Truncate(size);
  KFbxStdioFile::SetPosition(position);
  mFilePos = position;
  return flushed ? result : -1;
}
