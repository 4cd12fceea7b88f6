// Typed arrays of the FBX field file: binary (raw or zlib-compressed) and
// ASCII forms.

#include "interchange/io/KFbxFieldFile.h"

#include "interchange/io/KFbxFieldFileImpl.h"
#include "interchange/io/KFbxFieldNumberText.h"
#include "interchange/io/KFbxZlibCodec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes a typed array as one value of the field being written. Public writers, one per element
// type, pass a type code and element width to a shared template, which checks the arguments before
// it puts out a byte. An ASCII file then gets the element count and a braced block of text, while
// a binary file gets a type code, a header and the payload, raw or compressed. Both paths work on
// the shared file state and raise its value count, so a field has to be open first.
constexpr int kAsciiLineLimit = 2048;

void AppendElement(std::string& out, int8_t v) { KFbxAppendInteger(out, v); }
void AppendElement(std::string& out, uint8_t v) { KFbxAppendUnsigned(out, v); }
void AppendElement(std::string& out, bool v) {
  // The byte the caller holds, whatever it is.
  unsigned char byte;
  std::memcpy(&byte, &v, 1);
  KFbxAppendInteger(out, byte);
}
void AppendElement(std::string& out, int16_t v) { KFbxAppendInteger(out, v); }
void AppendElement(std::string& out, uint16_t v) { KFbxAppendUnsigned(out, v); }
void AppendElement(std::string& out, int32_t v) { KFbxAppendInteger(out, v); }
void AppendElement(std::string& out, uint32_t v) { KFbxAppendUnsigned(out, v); }
void AppendElement(std::string& out, int64_t v) { KFbxAppendInteger(out, v); }
void AppendElement(std::string& out, uint64_t v) { KFbxAppendUnsigned(out, v); }
void AppendElement(std::string& out, float v) { KFbxAppendGeneral(out, double(v), 7); }
void AppendElement(std::string& out, double v) { KFbxAppendGeneral(out, v, 15); }

}  // namespace

// The stride is the distance in bytes from one row's start to the next, with 0 meaning packed
// rows. A refused argument records an error and returns false with nothing written, and later the
// result is whatever CanWrite reports once the output is done.
template <typename T>
bool KFbxFieldFile::WriteArray(char code, int width, int rows, const T* data, int valuesPerRow, int stride) {
  if (!CanWrite()) return false;
  KFbxFieldFileImpl& impl = *mImpl;
  if (impl.valueCount == 0) {
    RecordError(eInvalidData, "Write field error : Field not opened");
    return false;
  }
  if (rows < 0) {
    RecordError(eInvalidData, "Write Array Count : negative count");
    return false;
  }
  if (rows > 0 && !data) {
    RecordError(eInvalidData, "Write Field Error : NULL pointer received");
    return false;
  }
  if (!impl.arraysAllowed) {
    RecordError(eInvalidData, "Write field error : Arrays are not supported in FBX files versions prior to 7.0");
    return false;
  }
  if (valuesPerRow < 1) {
    RecordError(eInvalidData, "Write Array Error : Size must be at least one.");
    return false;
  }
  // Counted in 64 bits: a wrapped 32-bit product would pass the limit.
  const uint64_t count = uint64_t(rows) * uint64_t(valuesPerRow);
  // For example, 65536 rows of 65536 values make 2^32, which 32 bits would hold as 0; here it
  // exceeds the limit of 2^30 and is refused.
  if (count > kFbxMaxArrayEntries || stride < 0) {
    RecordError(eInvalidData, "Write Array Error : Attempt to write too many entries in the array.");
    return false;
  }
  const size_t rowBytes = size_t(valuesPerRow) * size_t(width);
  // Three doubles per row give 24 row bytes; a stride of 32 then skips 8 bytes after each row.
  const size_t step = stride == 0 ? rowBytes : size_t(stride);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);

  if (!impl.binary) {
    std::string text;
    // An open field already counts 1, so the first value gets no comma and later ones do.
    if (impl.valueCount > 1) text += ',';
    text += '*';
    KFbxAppendUnsigned(text, count);
    text += " {\n";
    // From here k estimates the current line's length, leaving out the tabs; it only decides where
    // lines break.
    int64_t k = impl.column + int64_t(text.size());
    PutBytes(text.data(), text.size());
    PutTabs(impl.blockDepth + 1);
    PutText("a: ");
    k += 3;
    if (k > kAsciiLineLimit) {
      PutText("\n");
      k = 0;
    }
    // Rows are gathered into pieces of about 64 KB for the stream.
    constexpr size_t kPiece = 65536;
    std::string line;
    line.reserve(kPiece + 4096);
    for (int r = 0; r < rows; ++r) {
      const size_t rowStart = line.size();
      const unsigned char* row = bytes + size_t(r) * step;
      for (int v = 0; v < valuesPerRow; ++v) {
        if (v > 0) line += ',';
        T value;
        // Copied rather than dereferenced, because a caller's stride may leave the element
        // misaligned for T.
        std::memcpy(&value, row + size_t(v) * size_t(width), sizeof(T));
        AppendElement(line, value);
      }
      if (r + 1 < rows) line += ',';
      k += int64_t(line.size() - rowStart);
      // Tested only between rows and after the comma, so a number is never split, but one wide row
      // can run past the limit.
      if (k > kAsciiLineLimit) {
        line += '\n';
        k = 0;
      }
      if (line.size() >= kPiece) {
        PutBytes(line.data(), line.size());
        line.clear();
      }
    }
    if (!line.empty()) PutBytes(line.data(), line.size());
    // With k at 0 the last row has just ended its line, and a second newline would leave a blank
    // one.
    if (k > 0) PutText("\n");
    PutTabs(impl.blockDepth);
    PutText("} ");
    impl.column = 2;
    impl.valueCount++;
    CheckOutput();
    return CanWrite();
  }

  const uint64_t rawLength = count * uint64_t(width);
  const bool compress = IsCompressingArrays() && rawLength >= uint64_t(std::max(impl.compressMinSize, 0)) &&
                        KFbxZlibCodec::IsWorthCompressing(rows, valuesPerRow, width);
  // The stored length is 32-bit: a raw array beyond it cannot be recorded.
  if (!compress && rawLength > UINT32_MAX) {
    // For example, 536870912 doubles take 4294967296 bytes, one more than 32 bits hold. Compressed
    // arrays pass, since their stored length is known only after writing and is checked then.
    RecordError(eInvalidData, "Write Array Error : Attempt to write too many entries in the array.");
    return false;
  }
  KFbxFileStream* stream = impl.stream;
  PutBytes(&code, 1);
  // Taken after the type code, so that rewriting the header leaves the code byte alone.
  const int64_t headerPosition = stream->Tell();
  auto putHeader = [&](uint64_t stored) {
    PutU32(uint32_t(count));
    const unsigned char encoding[4] = {(unsigned char)(compress ? 1 : 0), 0, 0, 0};
    PutBytes(encoding, 4);
    PutU32(uint32_t(stored));
  };
  // Provisional: the raw length holds the place until the real stored length is known.
  putHeader(rawLength);

  uint64_t written = 0;
  // Single bytes have no order to swap; wider elements are reversed only when the file's byte
  // order differs from the machine's.
  const bool reverse = width > 1 && impl.bigEndian != (std::endian::native == std::endian::big);
  if (!reverse) {
    if (!compress) {
      if (step == rowBytes) {
        // Packed rows are contiguous and go out in one call; otherwise rows are written singly to
        // keep the gaps out of the file.
        written = stream->Write(bytes, size_t(rawLength));
      } else {
        for (int r = 0; r < rows; ++r)
          written += stream->Write(bytes + size_t(r) * step, rowBytes);
      }
    } else {
      KFbxZlibCodec codec;
      codec.SetLevel(impl.compressLevel);
      KFbxStreamSink sink(stream);
      int64_t result =
          codec.CompressArray(sink, bytes, rows, valuesPerRow, step == rowBytes ? 0 : int64_t(step), width);
      if (result <= 0) RecordError(eNoSpaceLeftOnDevice, "Error writing compressed array data");
      // A negative result still carries the number of bytes put out, so the header can match what
      // is in the stream.
      written = uint64_t(result < 0 ? -result : result);
    }
  } else {
    // Elements byte-reversed one by one; compressed in batches.
    std::vector<unsigned char> batch;
    KFbxZlibCodec codec;
    codec.SetLevel(impl.compressLevel);
    KFbxStreamSink sink(stream);
    KFbxZlibStream* deflating = nullptr;
    if (compress) {
      deflating = codec.BeginCompress();
      if (!deflating) RecordError(eNoSpaceLeftOnDevice, "Unable to initialize array compressor");
      batch.reserve(1024 * size_t(width));
    }
    bool failed = compress && !deflating;
    unsigned char element[8];
    for (int r = 0; r < rows && !failed; ++r) {
      const unsigned char* row = bytes + size_t(r) * step;
      for (int v = 0; v < valuesPerRow; ++v) {
        std::memcpy(element, row + size_t(v) * size_t(width), size_t(width));
        // The int32 value 1, held as 01 00 00 00 on a little-endian machine, becomes 00 00 00 01.
        std::reverse(element, element + width);
        if (compress)
          batch.insert(batch.end(), element, element + width);
        else
          written += stream->Write(element, size_t(width));
      }
      // Checked at row ends only: rows of 3 values are flushed after 342 rows, at 1026 elements.
      // The last row flushes whatever remains.
      if (compress && (batch.size() >= 1024 * size_t(width) || r + 1 == rows)) {
        int64_t result = codec.Compress(deflating, sink, batch.data(), 1, int(batch.size() / size_t(width)), 0, width);
        batch.clear();
        if (result < 0) {
          RecordError(eNoSpaceLeftOnDevice, "Error writing compressed array data");
          written += uint64_t(-result);
          failed = true;
        } else {
          written += uint64_t(result);
        }
      }
    }
    if (deflating) {
      // Runs even after a failed batch, to end what BeginCompress started; its bytes count towards
      // the stored length, and an earlier error is not recorded twice.
      int64_t result = codec.FinishCompress(deflating, sink);
      if (result < 0 || failed) {
        if (!failed) RecordError(eNoSpaceLeftOnDevice, "Error writing compressed array data");
        written += uint64_t(result < 0 ? -result : result);
      } else {
        written += uint64_t(result);
      }
    }
  }
  if (written > UINT32_MAX) RecordError(eNoSpaceLeftOnDevice, "Error writing compressed array data");
  // The header has a fixed 12 bytes, so it can be overwritten in place; the position must then
  // return to the end, or later output would overwrite the payload.
  if (written != rawLength) {
    const int64_t end = stream->Tell();
    stream->SetPosition(headerPosition);
    putHeader(written);
    stream->SetPosition(end);
  }
  KFbxFieldNesting& entry = impl.nesting[impl.nestingLevel];
  entry.count += 1;
  // One byte of code, 12 of header, then the payload: ten raw doubles add 1 + 12 + 80 = 93.
  entry.length += uint32_t(1 + 12 + written);
  impl.valueCount++;
  CheckOutput();
  return CanWrite();
}

#define KFBX_ARRAY_WRITER(Name, Type, Code)                                             \
  bool KFbxFieldFile::Name(int rows, const Type* data, int valuesPerRow, int stride) {  \
    return WriteArray<Type>(Code, int(sizeof(Type)), rows, data, valuesPerRow, stride); \
  }

// Signed and unsigned types of one width share a code, so a binary file does not record the
// signedness.
KFBX_ARRAY_WRITER(WriteByteArray, int8_t, 'c')
KFBX_ARRAY_WRITER(WriteUByteArray, uint8_t, 'c')
KFBX_ARRAY_WRITER(WriteBoolArray, bool, 'b')
KFBX_ARRAY_WRITER(WriteShortArray, int16_t, 'h')
KFBX_ARRAY_WRITER(WriteUShortArray, uint16_t, 'h')
KFBX_ARRAY_WRITER(WriteIntArray, int32_t, 'i')
KFBX_ARRAY_WRITER(WriteUIntArray, uint32_t, 'i')
KFBX_ARRAY_WRITER(WriteFloatArray, float, 'f')
KFBX_ARRAY_WRITER(WriteInt64Array, int64_t, 'l')
KFBX_ARRAY_WRITER(WriteUInt64Array, uint64_t, 'l')
KFBX_ARRAY_WRITER(WriteDoubleArray, double, 'd')
#undef KFBX_ARRAY_WRITER
