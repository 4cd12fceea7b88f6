/*
 * Reads and writes PC2 point caches through one stdio stream. Header fields are put together byte
 * by byte, so they do not depend on the host's byte order, while sample blocks move whole and are
 * swapped on big-endian hosts. OpenPath for reading runs ReadHeader, whose counts then bound
 * ReadSample and give its offsets. Writing goes in a fixed order: OpenPath, WriteHeader,
 * WriteSample for 0, 1, 2 and so on, then ClosePath, whose result tells whether the last buffered
 * bytes got out.
 */
#include "interchange/components/rmCache/KFbxPointCacheFile.h"

#include <sys/stat.h>

#include <bit>
#include <cstring>

namespace {

constexpr char kPc2Signature[12] = {'P', 'O', 'I', 'N', 'T', 'C', 'A', 'C', 'H', 'E', '2', '\0'};
constexpr int64_t kPc2HeaderBytes = 32;

bool pc2ReadRaw(std::FILE* f, uint8_t (&b)[4]) { return std::fread(b, 1, 4, f) == 4; }

bool pc2ReadInt(std::FILE* f, int32_t& v) {
  uint8_t b[4];
  if (!pc2ReadRaw(f, b)) return false;
  // The low byte comes first: 01 01 00 00 gives 257. The bytes are widened to unsigned before the
  // shift, as a byte of 0x80 or more shifted by 24 would not fit a signed int.
  v = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
  return true;
}

bool pc2ReadFloat(std::FILE* f, float& v) {
  int32_t i;
  if (!pc2ReadInt(f, i)) return false;
  // Copies the bit pattern; a cast would convert the number instead.
  std::memcpy(&v, &i, 4);
  return true;
}

bool pc2WriteInt(std::FILE* f, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  const uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
  return std::fwrite(b, 1, 4, f) == 4;
}

bool pc2WriteFloat(std::FILE* f, float v) {
  int32_t i;
  std::memcpy(&i, &v, 4);
  return pc2WriteInt(f, i);
}

// Sample floats are little-endian in the file.
constexpr bool kPc2HostLittle = std::endian::native == std::endian::little;

}  // namespace

KFbxPointCacheFile::~KFbxPointCacheFile() { ClosePath(); }

bool KFbxPointCacheFile::ClosePath() {
  // Having no file counts as success, so closing twice does no harm. The pointer is cleared even
  // when fclose fails, because the stream may not be used after that call.
  const bool closed = !mFile || std::fclose(mFile) == 0;
  mFile = nullptr;
  return closed;
}

bool KFbxPointCacheFile::OpenPath(const char* path, bool write) {
  ClosePath();
  if (!path) return false;
  mFile = std::fopen(path, write ? "wb" : "rb");
  if (!mFile) return false;
  return write ? true : ReadHeader();
}

bool KFbxPointCacheFile::ReadHeader() {
  char sig[12] = {};
  // The twelfth byte of the signature is a zero, so strcmp stops there at the latest, even when
  // the file's twelve bytes hold no zero.
  if (std::fread(sig, 1, 12, mFile) != 12 || std::strcmp(sig, kPc2Signature) != 0) return false;
  int32_t v = 0;
  if (!pc2ReadInt(mFile, v)) return false;
  mVersion = v;
  if (v != 1) return false;
  if (!pc2ReadInt(mFile, v)) return false;
  mPointCount = v;
  if (v <= 0) return false;
  if (!pc2ReadFloat(mFile, mStartFrame)) return false;
  if (!pc2ReadFloat(mFile, mSampleRate)) return false;
  // Written as a negated test so that a NaN rate is refused too.
  if (!(mSampleRate > 0.0f)) return false;
  if (!pc2ReadInt(mFile, v)) return false;
  mSampleCount = v;
  if (v <= 0) return false;
  // The declared samples must all be in the file before anyone sizes a
  // buffer from these counts (64-bit: 2^31 points x 12 x 2^31 samples would
  // overflow, so compare per sample).
  struct stat st {};
  if (fstat(fileno(mFile), &st) != 0) return false;
  // With 100 points a sample takes 1200 bytes, so a file of 3632 bytes has room for 3600 / 1200 =
  // 3 samples and a declared 4 is refused. Surplus bytes at the end are accepted. The divisor
  // cannot be 0, since the point count was checked above.
  const int64_t room = static_cast<int64_t>(st.st_size) - kPc2HeaderBytes;
  const int64_t perSample = int64_t(mPointCount) * 12;
  return room >= 0 && room / perSample >= mSampleCount;
}

bool KFbxPointCacheFile::ReadSample(int i, float* buffer, int& pointCount) {
  if (!mFile || i < 0 || i >= mSampleCount) return false;
  if (pointCount != mPointCount) {
    pointCount = mPointCount;
    return false;
  }
  if (!buffer) return false;
  const int64_t bytes = int64_t(mPointCount) * 12;
  // Every sample has the same size, so its place is computed: with 100 points, sample 2 starts at
  // 32 + 2 x 1200 = 2432.
  if (fseeko(mFile, static_cast<off_t>(kPc2HeaderBytes + int64_t(i) * bytes), SEEK_SET) != 0) return false;
  if (std::fread(buffer, 1, static_cast<size_t>(bytes), mFile) != static_cast<size_t>(bytes)) return false;
  if constexpr (!kPc2HostLittle) {
    auto* u = reinterpret_cast<uint32_t*>(buffer);
    for (int64_t k = 0; k < int64_t(mPointCount) * 3; ++k)
      u[k] = __builtin_bswap32(u[k]);
  }
  return true;
}

bool KFbxPointCacheFile::WriteHeader(int pointCount, int sampleCount, float startFrame, float sampleRate) {
  if (pointCount < 0 || sampleCount < 0 || !(sampleRate > 0.0f) || !mFile) return false;
  mVersion = 1;
  mPointCount = pointCount;
  mSampleCount = sampleCount;
  mStartFrame = startFrame;
  mSampleRate = sampleRate;
  if (std::fwrite(kPc2Signature, 1, 12, mFile) != 12) return false;
  if (!pc2WriteInt(mFile, 1) || !pc2WriteInt(mFile, pointCount) || !pc2WriteFloat(mFile, startFrame) ||
      !pc2WriteFloat(mFile, sampleRate) || !pc2WriteInt(mFile, sampleCount))
    return false;
  mNextSample = 0;
  return true;
}

bool KFbxPointCacheFile::WriteSample(int j, const float* buffer) {
  // Nothing seeks here, so a sample lands wherever the stream stands; the check on mNextSample
  // keeps that position and the index in step.
  if (!mFile || j != mNextSample || j >= mSampleCount || !buffer) return false;
  const size_t count = size_t(mPointCount) * 3;
  size_t written;
  if constexpr (kPc2HostLittle) {
    written = std::fwrite(buffer, 4, count, mFile);
  } else {
    written = 0;
    for (size_t k = 0; k < count; ++k) {
      uint32_t u;
      std::memcpy(&u, buffer + k, 4);
      u = __builtin_bswap32(u);
      written += std::fwrite(&u, 4, 1, mFile);
    }
  }
  if (written != count) return false;
  // Moves on only after a complete block, so a short write does not make the next index
  // acceptable.
  ++mNextSample;
  return true;
}
