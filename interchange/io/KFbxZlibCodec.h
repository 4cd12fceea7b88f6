#pragma once
// KFbxZlibCodec: the zlib wrapper that compresses and inflates the typed arrays
// of FBX files, with the byte sinks it writes into. At most one deflate and one
// inflate stream are active at a time; each works through a 65536-byte output
// buffer, so nothing full-size is copied. Byte counts are 64-bit: arrays may
// exceed 2 GiB.

#include <cstddef>
#include <cstdint>

class KFbxChainedStream;
using KFbxFileStream = KFbxChainedStream;

// Write target of the codec: answers the number of bytes taken (fewer than
// length means failure).
class KFbxByteSink {
public:
  virtual ~KFbxByteSink() = default;
  virtual size_t Write(const void* data, size_t length) = 0;
};

// Hands every Write to a borrowed file stream (neither opened nor closed here).
class KFbxStreamSink : public KFbxByteSink {
public:
  explicit KFbxStreamSink(KFbxFileStream* stream) : mStream(stream) {}
  size_t Write(const void* data, size_t length) override;

private:
  KFbxFileStream* mStream;
};

struct KFbxZlibCodecState;
struct KFbxZlibStream;

class KFbxZlibCodec {
public:
  KFbxZlibCodec() = default;
  ~KFbxZlibCodec();
  KFbxZlibCodec(const KFbxZlibCodec&) = delete;
  KFbxZlibCodec& operator=(const KFbxZlibCodec&) = delete;

  // Stores 0 to 9; any other value is ignored. The level starts at 3.
  void SetLevel(int level);
  int GetLevel() const;

  // The new deflate stream; null when one is active or zlib refuses.
  KFbxZlibStream* BeginCompress();
  // Feeds rows of values per row x value size bytes, row k at data + k x
  // stride (stride 0: contiguous). Answers the compressed bytes handed to the
  // sink, 0 when there is nothing to do (no state, null data, no rows, not
  // the active stream), negative on failure (minus the bytes handed out).
  int64_t Compress(KFbxZlibStream* stream, KFbxByteSink& sink, const void* data, int64_t rows, int valuesPerRow,
                   int64_t stride, int valueSize);
  // Finishes and ends the stream; bytes handed out, negative on failure.
  int64_t FinishCompress(KFbxZlibStream* stream, KFbxByteSink& sink);
  void EndCompress(KFbxZlibStream* stream);
  // Begin, compress and finish in one call: total bytes handed to the sink,
  // or a value below 1 on failure (its absolute value the bytes handed out).
  int64_t CompressArray(KFbxByteSink& sink, const void* data, int64_t rows, int valuesPerRow, int64_t stride,
                        int valueSize);
  static bool IsWorthCompressing(int64_t a, int64_t b, int64_t c) { return a * b * c > 1023; }

  KFbxZlibStream* BeginDecompress();
  // Inflates one complete zlib stream of n bytes into the sink: the
  // compressed bytes consumed, or a value below 1 when the data is damaged,
  // truncated or the sink refuses.
  int64_t Decompress(KFbxByteSink& sink, const void* data, int64_t n);
  void EndDecompress(KFbxZlibStream* stream);

private:
  bool MakeState();
  KFbxZlibCodecState* mState = nullptr;
};
