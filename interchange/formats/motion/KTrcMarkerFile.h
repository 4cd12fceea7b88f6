#pragma once
// KTrcMarkerFile: tab-separated TRC marker files (three header lines, a
// marker name line, a coordinate label line, one line per frame: frame
// number, time, then x, y, z per marker; an empty field is a missing
// coordinate). Reading accepts m, cm and mm; writing is always in mm.

#include "interchange/formats/motion/KMotionMarkerFile.h"
#include "interchange/formats/motion/KMotionTextFile.h"

class KTrcMarkerFile : public KMotionTextFile, public KMotionMarkerFile {
public:
  KTrcMarkerFile();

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
  bool WriteMarkerNames(KString** names, int count) override;
  bool WriteFrame(KFbxVector4* vectors, int count, const KTime& time, int frameNumber) override;
  bool WriteEnd() override { return true; }

private:
  // The next token, continuing on the following lines when this one runs out.
  bool ReadSpanningToken(char* buffer, int n);
  int mMarkerCount = 0;
  int mFrameCount = 0;
  int mFramesRead = 0;  // frame lines asked for since the header
};
