#include "interchange/formats/motion/KAoaMarkerFile.h"

#include "interchange/base/strings/KString.h"

#include <cstdio>
#include <strings.h>

KAoaMarkerFile::KAoaMarkerFile() : KMotionTextFile("AOA", " \t\r\n", "", true, false) {}

bool KAoaMarkerFile::ReadHeader(int& markerCount, KTime& start, int& frameCount, double& frameRate, double& unitScale) {
  mMarkerCount = 0;
  char token[256];
  if (!Rewind()) return false;
  // Free text may precede the header line.
  while (!(ReadToken(token, 255) && strcasecmp(token, "frames") == 0))
    if (!NextLine()) return false;
  const auto expect = [&](const char* word) { return ReadToken(token, 255) && strcasecmp(token, word) == 0; };
  int frames = 0, markers = 0;
  double rate = 0.0;
  if (!expect("=") || !ReadInt(frames) || frames < 0) return false;
  if (!expect("markers") || !expect("=") || !ReadInt(markers) || markers < 0) return false;
  if (!expect("Hz") || !expect("=") || !ReadDouble(rate, 1.0) || !(rate > 0.0)) return false;
  // A marker line takes at least six bytes ("0 0 0\n"): counts the file cannot
  // hold are refused before the caller sizes anything by them. Frames without
  // markers take no line at all, so their count is bounded by the size too.
  const long size = GetFileSize();
  if (markers > size || frames > size) return false;
  if (frames > 0 && double(markers) * double(frames) > double(size) / 6.0) return false;
  start = KTime();
  frameCount = frames;
  frameRate = rate;
  unitScale = 1.0;
  markerCount = markers;
  mMarkerCount = markers;
  return true;
}

bool KAoaMarkerFile::ReadMarkerNames(KString* names, bool) {
  char name[32];
  for (int i = 0; i < mMarkerCount; ++i) {
    std::snprintf(name, sizeof name, "Marker%d", i + 1);
    names[i] = name;
  }
  return true;
}

bool KAoaMarkerFile::ReadFrame(KFbxVector4Array& frame, int markerCount, KTime& time, int& frameNumber,
                               const KTime& period, bool exactZeroAsOccluded) {
  const int first = frame.GetCount();
  for (int i = 0; i < markerCount; ++i)
    frame.Add(0.0, 0.0, 0.0, 0.0);
  for (int i = 0; i < markerCount; ++i) {
    double v[3] = {0, 0, 0};
    if (!NextLine() || !ReadVector(v, 1.0)) return false;
    const double occluded = exactZeroAsOccluded && v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0 ? 1.0 : 0.0;
    frame.SetAt(first + i, v[0], v[1], v[2], occluded);
  }
  ++frameNumber;
  time = time + period;
  return true;
}

bool KAoaMarkerFile::WriteHeader(int markerCount, const KTime&, int frameCount, double frameRate, double) {
  return Print(0, "frames = %d markers = %d Hz = %g\n", frameCount, markerCount, frameRate) >= 0;
}

bool KAoaMarkerFile::WriteFrame(KFbxVector4* vectors, int count, const KTime&, int) {
  for (int i = 0; i < count; ++i)
    if (Print(0, "%g %g %g\n", vectors[i][0], vectors[i][1], vectors[i][2]) < 0) return false;
  return true;
}
