#pragma once
// C3D marker files: a 512-byte header block, a parameter section of groups
// and parameters, and 3D point samples frame after frame, written by one of
// three processor kinds (1 Intel, 2 DEC, 3 MIPS). KC3dFile holds the file and
// its number conversions; KC3dMarkerFile turns its points into marker frames.
// The file is read whole into memory; every count and block number is checked
// against its size before it is used. Written files (always DEC) are built in
// memory and stored by WriteEnd, whose failure leaves no file.

#include "framework/CdnReplacedFile.h"
#include "interchange/formats/motion/KMotionMarkerFile.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class KFbxIOSettings;

// One parameter of the parameter section: name, group id and value (for
// characters and bytes the raw bytes, for words and floats the host values).
struct KC3dParameter {
  std::string name;
  bool locked = false;
  int id = 0;                   // negative: a group
  int type = 0;                 // file element type: -1 character, 1 byte, 2 word, 4 float; 0 without a value
  std::vector<int> dimensions;  // first dimension first
  std::vector<uint8_t> bytes;   // characters and bytes
  std::vector<double> numbers;  // words and floats
  bool HasValue() const { return type != 0; }
};

class KC3dFile {
public:
  // Bytes of a float stored by kind from, rewritten for kind to.
  static void ConvertFloat(uint8_t bytes[4], int from, int to);
  // The DEC bytes of value.
  static void EncodeFloatDec(float value, uint8_t out[4]);

  // The whole file; false when it cannot be read.
  bool Load(const char* path);
  void Unload();
  bool IsLoaded() const { return mLoaded; }
  size_t GetSize() const { return mData.size(); }
  // Why reading stopped: "the file is empty (0 bytes)", the first fault kept
  // since the load ("<reason>, at byte N", offsets from 0), or the byte where
  // reading stopped.
  std::string DescribeReadFailure() const;

protected:
  bool Seek(size_t position);
  bool ReadByte(uint8_t& value);
  bool ReadWord(uint16_t& value);
  bool ReadFloat(float& value);
  bool Skip(size_t count);
  // Keeps reason with byte offset at as the read fault unless one is kept
  // already; false.
  bool Fault(const std::string& reason, size_t at);
  bool ReadHeaderBlock();
  // The next record of the parameter section; false at its end.
  bool NextParameter(KC3dParameter& parameter);

  void PutByte(int value) { mOut.push_back(uint8_t(value)); }
  void PutWord(int value);
  void PutFloatDec(float value);
  void PutFill(int value, size_t count) { mOut.insert(mOut.end(), count, uint8_t(value)); }
  void PatchWord(size_t position, int value);
  // One parameter record of group 1: type -1 (text, dims), 2 (words) or 4
  // (floats); a single element has no dimensions.
  void PutParameter(const char* name, int type, const std::vector<int>& dimensions, const std::string& text,
                    const std::vector<double>& numbers);

  std::vector<uint8_t> mData;
  std::vector<uint8_t> mOut;
  std::string mOutPath;
  size_t mPosition = 0;
  bool mLoaded = false;
  int mKind = 1;

  // Header fields.
  int mParameterBlock = 0;  // 1-based
  int mPoints = 0;
  int mAnalog = 0;
  int mFirstFrame = 0;
  int mLastFrame = 0;
  int mMaxGap = 0;
  float mScale = 0.0f;
  int mDataBlock = 0;  // 1-based
  int mAnalogSamples = 0;
  float mRate = 0.0f;
  std::vector<float> mEventTimes;
  std::vector<uint8_t> mEventFlags;
  std::vector<std::string> mEventLabels;

  int mPointGroup = 1;
  bool mKeepPrefixes = false;
  double mUnitFactor = 0.1;
  int mAxisMap[3] = {1, 3, 2};

  // Kept after the fields the frame loop reads.
  size_t mLoadedSize = 0;  // of the last load, kept when the bytes are released
  std::string mReadFault;
};

class KC3dMarkerFile : public KC3dFile, public KMotionMarkerFile {
public:
  ~KC3dMarkerFile() override;
  void SetSettings(KFbxIOSettings* settings) { mSettings = settings; }

  // "r" modes load the file (its bytes are released by ReadEnd and loaded
  // again by a later ReadHeader); "w" modes start a new one: the header and names
  // are kept until the first frames are written out, the frames go to the
  // file in pieces (a replaced file: framework/CdnReplacedFile.h), placed
  // over the target by WriteEnd; an export that does not reach it leaves the
  // target as it was and no file of its own.
  bool Open(const char* path, const char* mode) override;
  bool Close() override;
  void Abandon() override { Close(); }
  const std::string& GetFailure() const override { return mFailure; }
  std::string GetReadFailure() const override { return DescribeReadFailure(); }
  bool ReadHeader(int& markerCount, KTime& start, int& frameCount, double& frameRate, double& unitScale) override;
  bool ReadMarkerNames(KString* names, bool actorPrefix) override;
  bool ReadFrame(KFbxVector4Array& frame, int markerCount, KTime& time, int& frameNumber, const KTime& period,
                 bool exactZeroAsOccluded) override;
  bool ReadEnd() override;
  bool WriteHeader(int markerCount, const KTime& start, int frameCount, double frameRate, double pointScale) override;
  bool WriteMarkerNames(KString** names, int count) override;
  bool WriteFrame(KFbxVector4* vectors, int count, const KTime& time, int frameNumber) override;
  bool WriteEnd() override;

  // Adds the first "TIMECODES" value (hours, minutes, seconds, frames) to the
  // import "MotionStart" option.
  void ApplyTimecode();

private:
  // Header words 0 and 16: the parameter and data block numbers.
  void PatchHeader();
  // Appends the kept bytes to the file (opened, and the header patched, at
  // the first call); false when a write fails.
  bool FlushOut();
  // Ends an export that failed or was abandoned: the written file is removed.
  void AbandonOut();
  // The read file's bytes, loaded again when ReadEnd released them.
  bool EnsureLoaded();
  // The fault of frame data that end inside the frame begun at frameStart; false.
  bool FaultInFrame(size_t frameStart);

  KFbxIOSettings* mSettings = nullptr;
  std::string mReadPath;  // the file opened for reading
  bool mWriting = false;
  size_t mDataStartParameter = 0;  // position of the DATA_START value
  std::unique_ptr<CdnReplacedFile> mOutFile;
  std::string mFailure;
  size_t mFlushed = 0;  // bytes already in the file
  int mFramesRead = 0;  // since the header
};
