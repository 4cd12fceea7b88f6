/*
 * Reads and writes marker positions as plain text, one line of three numbers per marker.
 * ReadHeader must run first: it finds the header line, checks its counts against the file size,
 * and sets the marker count ReadMarkerNames uses and the frame counter for ReadFrame's messages.
 * ReadFrame then moves the caller's time and frame number on after each whole frame.
 */
#include "interchange/formats/motion/KAoaMarkerFile.h"

#include "interchange/base/strings/KString.h"

#include <cstdio>
#include <strings.h>

KAoaMarkerFile::KAoaMarkerFile() : KMotionTextFile("AOA", " \t\r\n", "", true, false) {}

// The header is recognised by "frames" as the first token of a line, in any case; when a later
// part of that line does not fit, the read fails and no further line is tried.
bool KAoaMarkerFile::ReadHeader(int& markerCount, KTime& start, int& frameCount, double& frameRate, double& unitScale) {
  mMarkerCount = 0;
  char token[256];
  if (!Rewind()) return false;
  // Free text may precede the header line.
  while (!(ReadToken(token, 255) && strcasecmp(token, "frames") == 0))
    if (!NextLine()) return Fault("the file holds no \"frames = <n> markers = <m> Hz = <rate>\" line");
  const auto expect = [&](const char* word) { return ReadToken(token, 255) && strcasecmp(token, word) == 0; };
  int frames = 0, markers = 0;
  double rate = 0.0;
  if (!expect("=") || !ReadInt(frames) || frames < 0) return Fault("\"frames =\" is not followed by a count");
  if (!expect("markers") || !expect("=") || !ReadInt(markers) || markers < 0)
    return Fault("\"markers = <count>\" expected after the frame count");
  // Written as a negated comparison so that a NaN rate is refused as well.
  if (!expect("Hz") || !expect("=") || !ReadDouble(rate, 1.0) || !(rate > 0.0))
    return Fault("\"Hz = <rate>\" expected after the marker count");
  // A marker line takes at least six bytes ("0 0 0\n"): counts the file cannot
  // hold are refused before the caller sizes anything by them. Frames without
  // markers take no line at all, so their count is bounded by the size too.
  const long size = GetFileSize();
  // The product is formed in double because two int counts can overflow. 100 frames of 50 markers
  // are 5000 lines, so a file under 30000 bytes is refused.
  if (markers > size || frames > size || (frames > 0 && double(markers) * double(frames) > double(size) / 6.0))
    return Fault("%d frames of %d markers are more than the file's %ld bytes hold", frames, markers, size);
  start = KTime();
  frameCount = frames;
  frameRate = rate;
  unitScale = 1.0;
  markerCount = markers;
  mMarkerCount = markers;
  mFramesRead = 0;
  return true;
}

// The caller's array must have room for the header's marker count.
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
  // The frame is appended behind what the array already holds, so markers are stored from this
  // index on.
  const int first = frame.GetCount();
  for (int i = 0; i < markerCount; ++i)
    frame.Add(0.0, 0.0, 0.0, 0.0);
  for (int i = 0; i < markerCount; ++i) {
    double v[3] = {0, 0, 0};
    if (!NextLine()) return Fault("frame %d is cut short: marker %d is missing", mFramesRead + 1, i + 1);
    if (!ReadVector(v, 1.0)) return Fault("frame %d: marker %d is not three numbers", mFramesRead + 1, i + 1);
    // The fourth component carries the occlusion flag: 1 for an exact 0 0 0 when the caller asks
    // for it, else 0.
    const double occluded = exactZeroAsOccluded && v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0 ? 1.0 : 0.0;
    frame.SetAt(first + i, v[0], v[1], v[2], occluded);
  }
  ++mFramesRead;
  ++frameNumber;
  time = time + period;
  return true;
}

bool KAoaMarkerFile::WriteHeader(int markerCount, const KTime&, int frameCount, double frameRate, double) {
  return Print(0, "frames = %d markers = %d Hz = %g\n", frameCount, markerCount, frameRate) >= 0;
}

// The fourth component is not written, so an occlusion flag is lost in this format.
bool KAoaMarkerFile::WriteFrame(KFbxVector4* vectors, int count, const KTime&, int) {
  for (int i = 0; i < count; ++i)
    if (Print(0, "%g %g %g\n", vectors[i][0], vectors[i][1], vectors[i][2]) < 0) return false;
  return true;
}
