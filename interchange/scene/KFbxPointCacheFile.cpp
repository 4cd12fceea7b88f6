/*
 * Reads and writes ".pc2" files through the one stdio handle in mFile. For reading, OpenPath loads
 * and checks the header, and ReadSample then seeks to any sample by its index. For writing,
 * OpenPath only creates the file: WriteHeader must come next, because WriteSample takes its sizes
 * and its position from the fields set there. Each number passes through the word helpers below,
 * so the host's byte order doesn't matter.
 */
#include "interchange/scene/KFbxPointCacheFile.h"

#include <cstring>
#include <vector>

namespace {

// Eleven characters and the zero fill exactly the 12 bytes that are compared on reading and copied
// on writing.
const char kPc2Signature[12] = {'P', 'O', 'I', 'N', 'T', 'C', 'A', 'C', 'H', 'E', '2', '\0'};

// Lowest byte first: 258 (0x0102) is stored as 02 01 00 00.
void Pc2PutWord(uint8_t* out, uint32_t value) {
  for (int b = 0; b < 4; ++b)
    out[b] = uint8_t(value >> (8 * b));
}

uint32_t Pc2GetWord(const uint8_t* in) {
  return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

// Copying the bytes keeps the bit pattern without a pointer cast that would break the aliasing
// rules; 1.0f gives 0x3F800000.
uint32_t Pc2FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

float Pc2BitsFloat(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

}  // namespace

KFbxPointCacheFile::~KFbxPointCacheFile() { ClosePath(); }

void KFbxPointCacheFile::ClosePath() {
  if (mFile) std::fclose(mFile);
  mFile = nullptr;
}

bool KFbxPointCacheFile::OpenPath(const char* path, bool write) {
  ClosePath();
  if (!path) return false;
  mFile = std::fopen(path, write ? "wb" : "rb");
  if (!mFile) return false;
  return write || ReadHeader();
}

bool KFbxPointCacheFile::ReadHeader() {
  char signature[12] = {};
  if (std::fread(signature, 1, 12, mFile) != 12 || std::memcmp(signature, kPc2Signature, 12) != 0) return false;
  uint8_t word[4];
  if (std::fread(word, 1, 4, mFile) != 4) return false;
  mVersion = int32_t(Pc2GetWord(word));
  if (mVersion != 1) return false;
  if (std::fread(word, 1, 4, mFile) != 4) return false;
  mPointCount = int32_t(Pc2GetWord(word));
  if (mPointCount <= 0) return false;
  if (std::fread(word, 1, 4, mFile) != 4) return false;
  mStartFrame = Pc2BitsFloat(Pc2GetWord(word));
  if (std::fread(word, 1, 4, mFile) != 4) return false;
  mSampleRate = Pc2BitsFloat(Pc2GetWord(word));
  // Written as a negated test so that a NaN rate is refused too.
  if (!(mSampleRate > 0.0f)) return false;
  if (std::fread(word, 1, 4, mFile) != 4) return false;
  mSampleCount = int32_t(Pc2GetWord(word));
  return mSampleCount > 0;
}

bool KFbxPointCacheFile::ReadSample(int index, float* buffer, int& pointCount) {
  if (!mFile || index < 0 || index >= mSampleCount || !buffer) return false;
  // No data is read on a mismatch; the caller can size its buffer by the returned count and call
  // again.
  if (pointCount != mPointCount) {
    pointCount = mPointCount;
    return false;
  }
  // 64-bit offsets: a header's counts cannot make the position wrap.
  const int64_t sampleBytes = int64_t(mPointCount) * 12;
  // With 100 points a sample takes 1200 bytes, so sample 2 starts at 32 + 2 x 1200 = 2432.
  if (fseeko(mFile, off_t(32 + int64_t(index) * sampleBytes), SEEK_SET) != 0) return false;
  // Straight into the caller's buffer, then each word from little-endian.
  if (std::fread(buffer, 1, size_t(sampleBytes), mFile) != size_t(sampleBytes)) return false;
  auto* words = reinterpret_cast<uint8_t*>(buffer);
  // Converting in place works because the four bytes of a word are read before the float is stored
  // over them.
  for (int64_t v = 0; v < int64_t(mPointCount) * 3; ++v)
    buffer[v] = Pc2BitsFloat(Pc2GetWord(&words[size_t(v) * 4]));
  return true;
}

bool KFbxPointCacheFile::WriteHeader(int pointCount, int sampleCount, float startFrame, float sampleRate) {
  if (pointCount < 0 || sampleCount < 0 || !(sampleRate > 0.0f) || !mFile) return false;
  mVersion = 1;
  mPointCount = pointCount;
  mSampleCount = sampleCount;
  mStartFrame = startFrame;
  mSampleRate = sampleRate;
  uint8_t header[32];
  std::memcpy(header, kPc2Signature, 12);
  Pc2PutWord(header + 12, 1);
  Pc2PutWord(header + 16, uint32_t(pointCount));
  Pc2PutWord(header + 20, Pc2FloatBits(startFrame));
  Pc2PutWord(header + 24, Pc2FloatBits(sampleRate));
  Pc2PutWord(header + 28, uint32_t(sampleCount));
  if (std::fwrite(header, 1, 32, mFile) != 32) return false;
  mNextSample = 0;
  return true;
}

// Nothing seeks here, so the order check is what puts sample i at the offset ReadSample computes.
bool KFbxPointCacheFile::WriteSample(int index, const float* buffer) {
  if (!mFile || !buffer || index != mNextSample || index >= mSampleCount) return false;
  std::vector<uint8_t> bytes(size_t(mPointCount) * 12);
  for (size_t v = 0; v < size_t(mPointCount) * 3; ++v)
    Pc2PutWord(&bytes[v * 4], Pc2FloatBits(buffer[v]));
  if (std::fwrite(bytes.data(), 1, bytes.size(), mFile) != bytes.size()) return false;
  ++mNextSample;
  return true;
}
