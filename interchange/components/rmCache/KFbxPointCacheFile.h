#pragma once
// PC2 point cache file: a 32-byte little-endian header ("POINTCACHE2\0",
// version 1, point count, start frame, sample rate, sample count) followed by
// one block of point count x (x, y, z) float32 per sample, no per-sample
// header. Samples are addressed by offset, so readers seek straight to any
// sample; writers write them in order.

#include <cstdint>
#include <cstdio>

class KFbxPointCacheFile {
public:
  KFbxPointCacheFile() = default;
  KFbxPointCacheFile(const KFbxPointCacheFile&) = delete;
  KFbxPointCacheFile& operator=(const KFbxPointCacheFile&) = delete;
  virtual ~KFbxPointCacheFile();

  // Write: opens with "wb"; true when the file opened. Read: opens with "rb"
  // and reads the header; true only when it is valid and the file holds every
  // sample it declares. The file stays open after a refused header.
  bool OpenPath(const char* path, bool write);
  static int HeaderBytes() { return 32; }
  // Reads sample i into `buffer` (pointCount x 3 floats). When the caller's
  // point count differs from the file's it is replaced by the file's and the
  // result is false, so the caller can allocate and retry.
  bool ReadSample(int i, float* buffer, int& pointCount);
  // Refuses negative counts, a rate of 0 or below, and no open file.
  bool WriteHeader(int pointCount, int sampleCount, float startFrame, float sampleRate);
  // Writes sample j (pointCount x 3 floats); j must be the next index and
  // below the sample count.
  bool WriteSample(int j, const float* buffer);
  // False when what was written could not all be flushed.
  bool ClosePath();

  int Version() const { return mVersion; }
  int PointCount() const { return mPointCount; }
  float StartFrame() const { return mStartFrame; }
  float SampleRate() const { return mSampleRate; }
  int SampleCount() const { return mSampleCount; }

private:
  bool ReadHeader();

  std::FILE* mFile = nullptr;
  int mVersion = 0;
  int mPointCount = 0;
  float mStartFrame = 0.0f;
  float mSampleRate = 0.0f;
  int mSampleCount = 0;
  int mNextSample = 0;
};
