/*
 * Gives byte-wise access to a stream whose content from a start offset on is enciphered in 16-byte
 * blocks. Reads and writes work on one plain cached block, and the inner stream is touched when
 * another block is needed. The logical position is therefore kept apart from the inner stream's,
 * which moves in whole blocks. In writing mode a changed block reaches the inner stream only when
 * it is replaced or at Close, so Close must run for the last one to be stored.
 */
#include "interchange/io/KFbxCryptStream.h"

#include <algorithm>
#include <cstring>

KFbxCryptStream::KFbxCryptStream(const uint8_t key[16], int64_t start, KFbxChainedStream* inner, int mode,
                                 bool ownsInner)
    : KFbxChainedStream(nullptr, inner, ownsInner), mInner(inner), mStart(start), mCryptMode(mode), mPosition(start) {
  // With mode eNone nothing is counted here; Open does it later, with the key set below.
  if (mode != eNone && mInner && mInner->IsOpen()) {
    mPosition = mInner->Tell();
    CountBlocks();
  }
  KFbxTwofish::InitCipher(mCipherInstance);
  KFbxTwofish::SetKey(mKeyInstance, key);
}

void KFbxCryptStream::CountBlocks() {
  const int64_t back = mInner->Tell();
  mInner->Seek(2, 0);
  // The end offset gives the last index by rounding down: 32 bytes after the start give 31 / 16 =
  // 1, and 33 bytes give 32 / 16 = 2.
  const int64_t end = mInner->Tell();
  // An enciphered part without a byte has no block (not block 0).
  mLastBlock = end <= mStart ? -1 : (end - mStart - 1) / 16;
  mInner->SetPosition(back);
}

bool KFbxCryptStream::Open(const char* name, const char* mode, int bufferSizeKB) {
  if (!mInner || !mInner->Open(name, mode, bufferSizeKB)) return false;
  mCryptMode = mode && std::strchr(mode, 'r') ? eDecipher : eEncipher;
  mPosition = mStart;
  // A block cached from an earlier file must not be served for the new one.
  mCachedBlock = mLastTransferred = -1;
  mLastOperation = 0;
  CountBlocks();
  mInner->SetPosition(mStart);
  return true;
}

void KFbxCryptStream::LoadBlock(int64_t index) {
  // A block beyond the last one present starts as zeros, so the unwritten rest of a new block is
  // stored as zero filling.
  if (index > mLastBlock) {
    std::memset(mPlain, 0, sizeof mPlain);
    return;
  }
  if (!(mLastTransferred == index - 1 && mLastOperation == 1)) mInner->SetPosition(mStart + 16 * index);
  const size_t got = mInner->Read(mCipher, 16);
  // A short last block reads as its zero filling would.
  if (got < 16) std::memset(mCipher + got, 0, 16 - got);
  mLastTransferred = index;
  mLastOperation = 1;
  KFbxTwofish::DecryptBlock(mCipherInstance, mKeyInstance, mCipher, mPlain);
}

size_t KFbxCryptStream::FlushBlock(int64_t index) {
  KFbxTwofish::EncryptBlock(mCipherInstance, mKeyInstance, mPlain, mCipher);
  // Block 5 follows block 4 without a seek when both are written. After a load the inner stream
  // stands behind the block just read, so writing that block back has to return to its start.
  if (!(mLastTransferred == index - 1 && mLastOperation == 2)) mInner->SetPosition(mStart + 16 * index);
  const size_t written = mInner->Write(mCipher, 16);
  if (written < 16) return written;
  mLastTransferred = index;
  mLastOperation = 2;
  mLastBlock = std::max(mLastBlock, index);
  return 16;
}

size_t KFbxCryptStream::Read(void* buffer, size_t size) {
  if (!buffer || size == 0 || !mInner) return 0;
  auto* to = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    if (mPosition < mStart) break;
    const int64_t block = (mPosition - mStart) / 16;
    const size_t offset = size_t((mPosition - mStart) % 16);
    // A block still cached (not yet written back) is present too.
    if (block > mLastBlock && block != mCachedBlock) break;
    // Each pass stays inside one block: with start 100 and position 130, block 1 is entered at
    // offset 14 and 2 bytes are taken; a request for 20 goes on with 16 and then 2. The end is
    // known only in whole blocks, so the zero filling of the last block is read as data.
    const size_t take = std::min(size - done, 16 - offset);
    if (block != mCachedBlock) {
      if (mCryptMode == eEncipher && mCachedBlock >= 0) FlushBlock(mCachedBlock);
      LoadBlock(block);
      mCachedBlock = block;
    }
    std::memcpy(to + done, mPlain + offset, take);
    done += take;
    mPosition += int64_t(take);
  }
  return done;
}

char* KFbxCryptStream::ReadString(char* buffer, int size) {
  if (!buffer || size < 1) return nullptr;
  int count = 0;
  while (count < size - 1) {
    char c = 0;
    // When the data ends before a line feed the result is null, even if bytes were gathered; the
    // buffer then holds them, terminated.
    if (Read(&c, 1) != 1) {
      buffer[count] = '\0';
      return nullptr;
    }
    buffer[count++] = c;
    if (c == '\n') break;
  }
  buffer[count] = '\0';
  return buffer;
}

size_t KFbxCryptStream::Write(const void* buffer, size_t size) {
  if (!buffer || size == 0 || !mInner || mPosition < mStart) return 0;
  const auto* from = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    const int64_t block = (mPosition - mStart) / 16;
    const size_t offset = size_t((mPosition - mStart) % 16);
    const size_t take = std::min(size - done, 16 - offset);
    if (block != mCachedBlock) {
      // The old block must go out first, because loading overwrites the plain bytes it is
      // enciphered from.
      if (mCachedBlock >= 0) FlushBlock(mCachedBlock);
      // Bytes of a partly covered block keep their value.
      if (offset != 0 || take < 16) LoadBlock(block);
      mCachedBlock = block;
    }
    std::memcpy(mPlain + offset, from + done, take);
    done += take;
    mPosition += int64_t(take);
  }
  return size;
}

int KFbxCryptStream::Seek(int origin, int64_t offset) {
  if (!mInner || !IsOpen()) return -1;
  int64_t base = 0;
  if (origin == 1) {
    base = mPosition;
  } else if (origin == 2) {
    // The cached block may lie beyond what the inner stream holds yet.
    const int64_t back = mInner->Tell();
    mInner->Seek(2, 0);
    // With start 100, cached block 2 and an inner end of 132, the end is 100 + 48 = 148.
    base = std::max(mInner->Tell(), mCachedBlock >= 0 ? mStart + 16 * (mCachedBlock + 1) : int64_t(0));
    mInner->SetPosition(back);
  }
  return SetPosition(base + offset) ? 0 : -1;
}

int64_t KFbxCryptStream::Tell() {
  if (!mInner || !IsOpen()) return 0;
  if (mInner->Tell() == -1) return -1;
  return mPosition;
}

bool KFbxCryptStream::SetPosition(int64_t position) {
  if (!mInner || !IsOpen()) return false;
  const bool moved = mInner->SetPosition(position);
  mLastTransferred = -1;
  // The cached block stays as it is; the next Read or Write compares block indices and replaces it
  // only if the new position lies elsewhere.
  if (moved && mInner->Error() == 0) mPosition = position;
  return moved;
}

bool KFbxCryptStream::Close() {
  bool flushed = true;
  // The write must precede the base class's Close, while the inner stream is still open. Dropping
  // the cached index afterwards keeps a second Close from writing the block again.
  if (mCryptMode == eEncipher && mCachedBlock >= 0 && mInner && mInner->IsOpen())
    flushed = FlushBlock(mCachedBlock) == 16;
  mCachedBlock = -1;
  const bool closed = KFbxChainedStream::Close();
  return closed && flushed;
}
