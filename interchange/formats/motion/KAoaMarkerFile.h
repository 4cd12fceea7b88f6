#pragma once
// KAoaMarkerFile: the plain MCD and AOA marker text files: any lines, then a
// header "frames = <n> markers = <m> Hz = <rate>", then per frame one line
// "x y z" per marker, in centimetres. No names (markers read back as Marker1
// .. MarkerN) and no occlusion flags (an exact 0 0 0 may stand for one).

#include "interchange/formats/motion/KMotionMarkerFile.h"
#include "interchange/formats/motion/KMotionTextFile.h"

class KAoaMarkerFile : public KMotionTextFile, public KMotionMarkerFile {
public:
  KAoaMarkerFile();

  bool Open(const char* path, const char* mode) override { return KMotionTextFile::Open(path, mode); }
  bool Close() override { return KMotionTextFile::Close(); }
  void Abandon() override { KMotionTextFile::Abandon(); }
  const std::string& GetFailure() const override { return KMotionTextFile::GetFailure(); }
  std::string GetReadFailure() const override { return DescribeReadFailure(); }
  bool ReadHeader(int& markerCount, KTime& start, int& frameCount, double& frameRate, double& unitScale) override;
  bool ReadMarkerNames(KString* names, bool actorPrefix) override;
  bool ReadFrame(KFbxVector4Array& frame, int markerCount, KTime& time, int& frameNumber, const KTime& period,
                 bool exactZeroAsOccluded) override;
  bool ReadEnd() override { return true; }
  bool WriteHeader(int markerCount, const KTime& start, int frameCount, double frameRate, double pointScale) override;
  bool WriteMarkerNames(KString**, int) override { return true; }
  bool WriteFrame(KFbxVector4* vectors, int count, const KTime& time, int frameNumber) override;
  bool WriteEnd() override { return true; }

private:
  int mMarkerCount = 0;
  int mFramesRead = 0;  // whole frames since the header
};
