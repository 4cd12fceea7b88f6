#pragma once
// KFbxCryptStream: the enciphering layer of a password-protected binary FBX
// file. Every byte from the start offset S to the end of the file is stored
// Twofish-enciphered in 16-byte blocks of their own (electronic codebook):
// block i holds the file bytes S + 16 i to S + 16 i + 15; the last block is
// filled up with zero bytes. Positions are file offsets, as on the inner
// stream; positions before S are never used through this layer.
//
// One deciphered block is cached; in writing mode it is written back when
// another block is cached and at Close. Sequential transfers in one direction
// go through the inner stream without seeking; a write that covers a whole
// block does not read it first. Formatted writes (Printf) go through Write.

#include "interchange/base/files/KFbxChainedStream.h"
#include "interchange/io/KFbxTwofish.h"

#include <cstdint>

class KFbxCryptStream : public KFbxChainedStream {
public:
  enum ECryptMode { eNone = 0, eDecipher = 1, eEncipher = 2 };

  // key: the 16 key bytes; inner: the stream beneath, whose position then is
  // the layer's position; ownsInner: the layer destroys it with itself
  // (KFbxDelete: make it with KFbxNew).
  KFbxCryptStream(const uint8_t key[16], int64_t start, KFbxChainedStream* inner, int mode, bool ownsInner = true);

  // Opens a file by name through the inner stream (writing when the mode
  // text has no 'r'); the position starts at S.
  bool Open(const char* name, const char* mode, int bufferSizeKB = 0) override;
  // Writing mode: the cached block goes back first; then the inner closes.
  bool Close() override;
  size_t Read(void* buffer, size_t size) override;
  // Reads one byte at a time up to a line feed (kept) or size - 1 bytes.
  char* ReadString(char* buffer, int size) override;
  size_t Write(const void* buffer, size_t size) override;
  int Seek(int origin, int64_t offset) override;
  int64_t Tell() override;
  // Moves the inner stream; true when it reports no error.
  bool SetPosition(int64_t position) override;

  int64_t GetStart() const { return mStart; }
  // Index of the last block present, -1 when none.
  int64_t GetLastBlock() const { return mLastBlock; }

private:
  void CountBlocks();
  void LoadBlock(int64_t index);
  size_t FlushBlock(int64_t index);

  KFbxChainedStream* mInner;
  int64_t mStart;
  int mCryptMode;
  int mLastOperation = 0;  // 0 none, 1 read, 2 write
  int64_t mPosition;
  int64_t mCachedBlock = -1;
  int64_t mLastTransferred = -1;
  int64_t mLastBlock = -1;
  uint8_t mPlain[16] = {};
  uint8_t mCipher[16] = {};
  KFbxTwofishCipherInstance mCipherInstance;
  KFbxTwofishKeyInstance mKeyInstance;
};
