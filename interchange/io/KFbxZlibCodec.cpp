/*
 * Compresses and inflates byte arrays with zlib, passing each filled piece of output to a byte
 * sink. Compression runs as BeginCompress, Compress as often as needed, then FinishCompress, which
 * also ends the stream; CompressArray does all three, and Decompress handles a whole input alone.
 * The state made on first use holds the level and the active streams, and a stream handed in is
 * compared with the active one before it is touched. A negative result carries the number of bytes
 * handled before the failure.
 */
#include "interchange/io/KFbxZlibCodec.h"

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/files/KFbxChainedStream.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {
constexpr size_t kOutputSize = 65536;
constexpr size_t kGatherSize = 4096;
// The most that one deflate or inflate call is handed.
constexpr size_t kMostPerCall = size_t(1) << 30;

// zlib takes its working memory from the kit's allocator through this pair, so whatever one hands
// out the other must free.
voidpf KitAlloc(voidpf, uInt items, uInt size) { return KFbxAllocateZeroed(items, size); }

void KitFree(voidpf, voidpf block) { KFbxFree(block); }
}  // namespace

// NewStream makes this from a raw zeroed block and KFbxFree releases it, so no constructor or
// destructor runs. Members must stay plain data.
struct KFbxZlibStream {
  z_stream z;
  unsigned char output[kOutputSize];
};

struct KFbxZlibCodecState {
  KFbxZlibStream* deflating = nullptr;
  KFbxZlibStream* inflating = nullptr;
  // GetLevel answers the same 3 while no state exists; the two numbers must agree.
  int level = 3;
};

// Without a stream the answer 0 is less than the length asked for, so the codec treats it as a
// refused write.
size_t KFbxStreamSink::Write(const void* data, size_t length) { return mStream ? mStream->Write(data, length) : 0; }

KFbxZlibCodec::~KFbxZlibCodec() {
  if (!mState) return;
  // Both End calls accept null, but they read and clear the pointers in mState, so they must run
  // before it is deleted.
  EndCompress(mState->deflating);
  EndDecompress(mState->inflating);
  KFbxDelete(mState);
}

bool KFbxZlibCodec::MakeState() {
  if (!mState) mState = KFbxNew<KFbxZlibCodecState>();
  return mState != nullptr;
}

void KFbxZlibCodec::SetLevel(int level) {
  if (level < 0 || level > 9 || !MakeState()) return;
  // deflateInit reads the level in BeginCompress, so a stream already running keeps its old one.
  mState->level = level;
}

int KFbxZlibCodec::GetLevel() const { return mState ? mState->level : 3; }

static KFbxZlibStream* NewStream() {
  void* block = KFbxAllocateZeroed(1, sizeof(KFbxZlibStream));
  if (!block) return nullptr;
  KFbxZlibStream* stream = static_cast<KFbxZlibStream*>(block);
  // The allocator fields must be set before deflateInit or inflateInit, which already allocate
  // through them.
  stream->z.zalloc = KitAlloc;
  stream->z.zfree = KitFree;
  stream->z.opaque = nullptr;
  return stream;
}

KFbxZlibStream* KFbxZlibCodec::BeginCompress() {
  if (!MakeState() || mState->deflating) return nullptr;
  KFbxZlibStream* stream = NewStream();
  if (!stream) return nullptr;
  if (deflateInit(&stream->z, mState->level) != Z_OK) {
    KFbxFree(stream);
    return nullptr;
  }
  // The stream is registered only after zlib accepted it, so a failed start leaves the codec free
  // for another try.
  mState->deflating = stream;
  return stream;
}

// One deflate step: bytes handed to the sink, or minus them on failure.
static int64_t DeflateStep(KFbxZlibStream* stream, KFbxByteSink& sink, const void* data, size_t count, bool finish) {
  int64_t handed = 0;
  const unsigned char* in = static_cast<const unsigned char*>(data);
  size_t remaining = count;
  // avail_in is 32-bit: larger blocks go in slices of at most 1 GiB.
  stream->z.avail_in = 0;
  for (;;) {
    if (stream->z.avail_in == 0 && remaining > 0) {
      uInt slice = uInt(std::min(remaining, kMostPerCall));
      stream->z.next_in = const_cast<Bytef*>(in);
      stream->z.avail_in = slice;
      in += slice;
      remaining -= slice;
    }
    // Z_FINISH may be given only with the last slice of input, because zlib accepts no further
    // input after it.
    bool last = finish && remaining == 0;
    stream->z.next_out = stream->output;
    stream->z.avail_out = uInt(kOutputSize);
    int result = deflate(&stream->z, last ? Z_FINISH : Z_NO_FLUSH);
    if (result == Z_STREAM_ERROR) return -handed;
    size_t produced = kOutputSize - stream->z.avail_out;
    // Z_BUF_ERROR: deflate could make no progress (nothing in, nothing out).
    if (result == Z_BUF_ERROR && produced == 0 && stream->z.avail_in == 0 && remaining == 0) break;
    if (produced > 0) {
      size_t taken = sink.Write(stream->output, produced);
      // Bytes that the sink did take are counted before the comparison, so a failed step still
      // reports them.
      handed += int64_t(taken);
      if (taken != produced) return -handed;
    }
    // A full output buffer may mean that zlib holds more, so the loop goes round again. A step
    // yielding 150000 bytes writes 65536, 65536 and 18928; the last leaves room and ends it.
    bool more = stream->z.avail_out == 0 || stream->z.avail_in > 0 || remaining > 0;
    if (last && result == Z_STREAM_END) break;
    if (!more) break;
  }
  return handed;
}

int64_t KFbxZlibCodec::Compress(KFbxZlibStream* stream, KFbxByteSink& sink, const void* data, int64_t rows,
                                int valuesPerRow, int64_t stride, int valueSize) {
  if (!mState || !data || rows <= 0 || !stream || stream != mState->deflating || valuesPerRow < 1 || valueSize < 1)
    return 0;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  const size_t rowSize = size_t(valuesPerRow) * size_t(valueSize);
  // Rows without gaps form one run: 1000 rows of three 8-byte values with stride 0 or 24 go in as
  // 24000 bytes.
  if (stride == 0 || size_t(stride) == rowSize) return DeflateStep(stream, sink, bytes, size_t(rows) * rowSize, false);
  int64_t sum = 0;
  auto add = [&sum](int64_t step) {
    if (step < 0) {
      // A failed step turns the total into minus everything handed out: 100 bytes before and a
      // step of -40 give -140.
      sum = step - sum;
      return false;
    }
    sum += step;
    return true;
  };
  if (rowSize > 1023) {
    for (int64_t k = 0; k < rows; ++k)
      if (!add(DeflateStep(stream, sink, bytes + k * stride, rowSize, false))) return sum;
    return sum;
  }
  // Short rows are gathered so that zlib is not called once per row.
  unsigned char gather[kGatherSize];
  // Rows here have at most 1023 bytes, so at least four fit and the loop advances. Rows of 12
  // bytes go 341 at a time, 4092 bytes a piece; 1000 of them make pieces of 341, 341 and 318 rows.
  const int64_t perPiece = int64_t(kGatherSize / rowSize);
  for (int64_t k = 0; k < rows;) {
    int64_t take = std::min(perPiece, rows - k);
    for (int64_t r = 0; r < take; ++r)
      std::memcpy(gather + r * rowSize, bytes + (k + r) * stride, rowSize);
    if (!add(DeflateStep(stream, sink, gather, size_t(take) * rowSize, false))) return sum;
    k += take;
  }
  return sum;
}

int64_t KFbxZlibCodec::FinishCompress(KFbxZlibStream* stream, KFbxByteSink& sink) {
  if (!mState || !stream || stream != mState->deflating) return 0;
  int64_t result = DeflateStep(stream, sink, nullptr, 0, true);
  // The stream is freed whether or not finishing worked, so the caller's pointer is dead after
  // this call.
  EndCompress(stream);
  return result;
}

void KFbxZlibCodec::EndCompress(KFbxZlibStream* stream) {
  if (!mState || !stream || stream != mState->deflating) return;
  // deflateEnd needs the z_stream inside the block, so it comes before the free; clearing the
  // pointer lets BeginCompress start again.
  deflateEnd(&stream->z);
  KFbxFree(stream);
  mState->deflating = nullptr;
}

int64_t KFbxZlibCodec::CompressArray(KFbxByteSink& sink, const void* data, int64_t rows, int valuesPerRow,
                                     int64_t stride, int valueSize) {
  if (!data || rows < 1) return 0;
  KFbxZlibStream* stream = BeginCompress();
  if (!stream) return 0;
  int64_t result = Compress(stream, sink, data, rows, valuesPerRow, stride, valueSize);
  // The first successful step already puts out the zlib header, so a result below 1 means failure
  // here, and the stream must be ended by hand.
  if (result < 1) {
    EndCompress(stream);
    return result;
  }
  int64_t finish = FinishCompress(stream, sink);
  // With 2 bytes from Compress, a finish of 40 gives 42 and a finish of -5 gives -7.
  return finish > 0 ? result + finish : finish - result;
}

KFbxZlibStream* KFbxZlibCodec::BeginDecompress() {
  if (!MakeState() || mState->inflating) return nullptr;
  KFbxZlibStream* stream = NewStream();
  if (!stream) return nullptr;
  if (inflateInit(&stream->z) != Z_OK) {
    KFbxFree(stream);
    return nullptr;
  }
  mState->inflating = stream;
  return stream;
}

int64_t KFbxZlibCodec::Decompress(KFbxByteSink& sink, const void* data, int64_t n) {
  if (!data || n < 1) return 0;
  // Decompress needs the inflate slot for itself and answers 0 while a stream from BeginDecompress
  // is still active.
  KFbxZlibStream* stream = BeginDecompress();
  if (!stream) return 0;
  const Bytef* in = static_cast<const Bytef*>(data);
  int64_t left = n;
  stream->z.avail_in = 0;
  int result = Z_OK;
  bool failed = false;
  do {
    // avail_in is 32-bit: the input goes in slices of at most 1 GiB.
    if (stream->z.avail_in == 0 && left > 0) {
      uInt slice = uInt(std::min<int64_t>(left, int64_t(kMostPerCall)));
      stream->z.next_in = const_cast<Bytef*>(in);
      stream->z.avail_in = slice;
      in += slice;
      left -= slice;
    }
    stream->z.next_out = stream->output;
    stream->z.avail_out = uInt(kOutputSize);
    result = inflate(&stream->z, Z_NO_FLUSH);
    if (result == Z_NEED_DICT || result == Z_DATA_ERROR || result == Z_MEM_ERROR || result == Z_STREAM_ERROR) {
      failed = true;
      break;
    }
    size_t produced = kOutputSize - stream->z.avail_out;
    if (produced > 0 && sink.Write(stream->output, produced) != produced) {
      failed = true;
      break;
    }
    // Z_BUF_ERROR with room for output: no progress, the input is used up.
    if (result == Z_BUF_ERROR && stream->z.avail_out != 0 && stream->z.avail_in == 0 && left == 0) break;
  } while ((stream->z.avail_out == 0 || stream->z.avail_in > 0 || left > 0) && result != Z_STREAM_END);
  int64_t remaining = int64_t(stream->z.avail_in) + left;
  // Of 100 bytes, a stream that ends with 10 left over answers 90, damage found with 30 unread
  // answers -70, and a truncated stream that used up everything answers -100.
  int64_t answer = (failed || result != Z_STREAM_END) ? remaining - n : n - remaining;
  // A failure before any input was consumed would come out as 0, so it is made negative.
  if (answer == 0 && (failed || result != Z_STREAM_END)) answer = -1;
  EndDecompress(stream);
  return answer;
}

void KFbxZlibCodec::EndDecompress(KFbxZlibStream* stream) {
  if (!mState || !stream || stream != mState->inflating) return;
  inflateEnd(&stream->z);
  KFbxFree(stream);
  mState->inflating = nullptr;
}
