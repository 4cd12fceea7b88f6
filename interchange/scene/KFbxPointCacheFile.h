#pragma once
// KFbxPointCacheFile: a ".pc2" point cache. Layout, little-endian: the 12
// bytes "POINTCACHE2" and a zero, version (int32, 1), point count (int32 > 0),
// start frame (float32), sample rate (float32 > 0, frames between samples),
// sample count (int32 > 0); then sample i at 32 + i x points x 12: one
// (x, y, z) float32 triple per point. Samples are read at any index and
// written in order.

#include <cstdint>
#include <cstdio>

class KFbxPointCacheFile {
public:
  KFbxPointCacheFile() = default;
  virtual ~KFbxPointCacheFile();
  KFbxPointCacheFile(const KFbxPointCacheFile&) = delete;
  KFbxPointCacheFile& operator=(const KFbxPointCacheFile&) = delete;

  // Write: "wb". Read: "rb" and a valid header (the file stays open after a
  // failed header until ClosePath).
  bool OpenPath(const char* path, bool write);
  void ClosePath();
  bool IsOpen() const { return mFile != nullptr; }
  static int HeaderBytes() { return 32; }

  // False without file or past the samples; a point count other than the
  // file's is replaced by the file's and fails.
  bool ReadSample(int index, float* buffer, int& pointCount);
  // False for negative counts, a rate <= 0 or no file; the next sample is 0.
  bool WriteHeader(int pointCount, int sampleCount, float startFrame, float sampleRate);
  // Only the next sample in order, below the sample count.
  bool WriteSample(int index, const float* buffer);

  int GetVersion() const { return mVersion; }
  int GetPointCount() const { return mPointCount; }
  float GetStartFrame() const { return mStartFrame; }
  float GetSampleRate() const { return mSampleRate; }
  int GetSampleCount() const { return mSampleCount; }

private:
  bool ReadHeader();

  FILE* mFile = nullptr;
  int32_t mVersion = 0;
  int32_t mPointCount = 0;
  float mStartFrame = 0.0f;
  float mSampleRate = 0.0f;
  int32_t mSampleCount = 0;
  int32_t mNextSample = 0;
};
