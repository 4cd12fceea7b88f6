/*
 * Reads and writes marker positions as tab-separated text through the line scanners of
 * KMotionTextFile. Reading has to go ReadHeader, ReadMarkerNames, then ReadFrame per frame: each
 * step goes on from the line the last one left, and the name loop runs on the count ReadHeader
 * kept. Writing follows the same order. A point's fourth component carries visibility, 0 for
 * present and 1 for missing. The write methods return true whatever Print gives; a failed write
 * shows when Close returns false.
 */
#include "interchange/formats/motion/KTrcMarkerFile.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

// The blank is left out, so a marker name such as "L HIP" arrives as one token.
const char* const kTrcSeparators = "\t\r\n";

bool TrcIsSpace(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

KTrcMarkerFile::KTrcMarkerFile() : KMotionTextFile("TRC", kTrcSeparators, "", true, false) {}

// The outputs are set only after the last check, so a failed read leaves them as they were. For
// type 3, start is not touched at all.
bool KTrcMarkerFile::ReadHeader(int& markerCount, KTime& start, int& frameCount, double& frameRate, double& unitScale) {
  char token[256];
  const auto expect = [&](const char* word) { return ReadToken(token, 255) && strcasecmp(token, word) == 0; };
  if (!Rewind()) return false;
  int type = 0;
  if (!expect("PathFileType")) return Fault("PathFileType expected");
  if (!ReadInt(type) || (type != 3 && type != 4)) return Fault("the PathFileType is not 3 or 4");
  if (!expect("(X/Y/Z)")) return Fault("(X/Y/Z) expected after the PathFileType");
  if (!ReadToken(token, 255) || !NextLine()) return Fault("the header is cut short");
  for (const char* key : {"DataRate", "CameraRate", "NumFrames", "NumMarkers", "Units"})
    if (!expect(key)) return Fault("%s expected in the header's names", key);
  if (type == 4)
    for (const char* key : {"OrigDataRate", "OrigDataStartFrame", "OrigNumFrames"})
      if (!expect(key)) return Fault("%s expected in the header's names", key);
  if (!NextLine()) return Fault("the header's values are missing");
  double rate = 0.0, cameraRate = 0.0;
  int frames = 0, markers = 0;
  // This form of the test refuses NaN too; rate is a divisor below.
  if (!ReadDouble(rate, 1.0) || !(rate > 0.0)) return Fault("the DataRate is not a positive number");
  if (!ReadDouble(cameraRate, 1.0)) return Fault("the CameraRate is not a number");
  if (!ReadInt(frames) || frames < 0) return Fault("NumFrames is not a count");
  if (!ReadInt(markers) || markers < 0) return Fault("NumMarkers is not a count");
  // Each name takes at least a character and a tab: a count the file cannot
  // hold is refused before the caller sizes its name array by it.
  if (markers > GetFileSize() / 2)
    return Fault("NumMarkers %d is more than the file's %ld bytes can name", markers, GetFileSize());
  if (!ReadToken(token, 255)) return Fault("the Units are missing");
  double scale = 0.0;
  // scale takes file units to centimetres: 250 mm times 0.1 is 25. ReadFrame does not apply it and
  // delivers the coordinates as written.
  if (strcasecmp(token, "m") == 0)
    scale = 100.0;
  else if (strcasecmp(token, "cm") == 0)
    scale = 1.0;
  else if (strcasecmp(token, "mm") == 0)
    scale = 0.1;
  else
    return Fault("the Units are not m, cm or mm");
  if (type == 4) {
    double origRate = 0.0;
    int startFrame = 0, origFrames = 0;
    if (!ReadDouble(origRate, 1.0) || !ReadInt(startFrame) || !ReadInt(origFrames))
      return Fault("OrigDataRate, OrigDataStartFrame or OrigNumFrames is not a number");
    // Frames count from 1: start frame 61 at a DataRate of 60 gives 1 second.
    start.SetSeconds((double(startFrame) - 1.0) / rate);
  }
  markerCount = markers;
  frameCount = frames;
  frameRate = rate;
  unitScale = scale;
  mMarkerCount = markers;
  mFrameCount = frames;
  mFramesRead = 0;
  return true;
}

bool KTrcMarkerFile::ReadSpanningToken(char* buffer, int n) {
  while (!ReadToken(buffer, n))
    if (!NextLine()) return false;
  return true;
}

bool KTrcMarkerFile::ReadMarkerNames(KString* names, bool) {
  char token[1024];
  if (!NextLine()) return Fault("the marker name line is missing");
  if (!ReadToken(token, 1023) || strcasecmp(token, "Frame#") != 0) return Fault("Frame# expected");
  if (!ReadToken(token, 1023) || strcasecmp(token, "Time") != 0) return Fault("Time expected after Frame#");
  for (int i = 0; i < mMarkerCount; ++i) {
    if (!ReadSpanningToken(token, 1023))
      return Fault("the name of marker %d of the %d the header counts is missing", i + 1, mMarkerCount);
    for (char* c = token; *c; ++c)
      if (*c == ' ') *c = '_';
    // The position replaces the whole name, so several unnamed markers stay distinct: the seventh
    // becomes "*Unnamed_7".
    if (strstr(token, "Unnamed")) snprintf(token, sizeof token, "*Unnamed_%d", i + 1);
    names[i] = token;
  }
  if (!NextLine()) return Fault("the coordinate label line is missing");
  static const char kAxes[3] = {'x', 'y', 'z'};
  for (long k = 0; k < 3L * mMarkerCount; ++k) {
    if (!ReadSpanningToken(token, 1023)) return Fault("the coordinate labels of marker %ld are missing", k / 3 + 1);
    // k runs across the markers: k = 4 is the y of marker 2. Only the label's first letter is
    // compared, not its number.
    if (tolower(static_cast<unsigned char>(token[0])) != kAxes[k % 3])
      return Fault("coordinate label %ld is not %c%ld", k + 1, char(toupper(kAxes[k % 3])), k / 3 + 1);
  }
  return true;
}

bool KTrcMarkerFile::ReadFrame(KFbxVector4Array& frame, int, KTime& time, int& frameNumber, const KTime&, bool) {
  ++mFramesRead;
  if (!NextLine()) return Fault("frame %d of the %d the header counts is missing", mFramesRead, mFrameCount);
  // Every field ends at exactly one white-space character: an empty field
  // between two tabs is a missing coordinate.
  const char* separators = SetSeparators("");
  bool ok = false;
  int number = 0;
  double seconds = 0.0;
  char c = 0;
  if (ReadInt(number) && GetChar(c) && TrcIsSpace(c) && ReadDouble(seconds, 1.0) && GetChar(c) && TrcIsSpace(c)) {
    ok = true;
    // Each round takes one marker and an incomplete triple ends the loop, so frame gains as many
    // points as the line has whole triples, whatever the header counted. With a tab, 2.0, a tab
    // and 3.0 left, x is empty: the point is 0, 2, 3 with v[3] = 1, so one empty field marks the
    // whole marker missing.
    for (;;) {
      double v[4] = {0, 0, 0, 0};
      bool complete = true;
      for (int k = 0; k < 3 && complete; ++k) {
        // The peek has to come before ReadDouble, whose scan skips leading white space and would
        // take the next field's number for an empty one.
        if (!PeekChar(c)) {
          complete = false;
        } else if (TrcIsSpace(c)) {
          v[3] = 1.0;
        } else if (!ReadDouble(v[k], 1.0)) {
          complete = false;
        }
        if (complete && k < 2 && !(GetChar(c) && TrcIsSpace(c))) complete = false;
      }
      if (!complete) break;
      frame.Add(v[0], v[1], v[2], v[3]);
      if (!(GetChar(c) && TrcIsSpace(c))) break;
    }
  }
  // Put back before the returns below, since later line and token reading depends on the set.
  SetSeparators(separators);
  if (!ok) return Fault("frame %d does not begin with a frame number and a time", mFramesRead);
  frameNumber = number;
  time.SetSeconds(seconds);
  return true;
}

bool KTrcMarkerFile::WriteHeader(int markerCount, const KTime& start, int frameCount, double frameRate, double) {
  // Reverses ReadHeader's start, rounding halves up: 1 second at 60 gives 61, and a product just
  // under 61 is not cut to 60.
  const double x = start.GetSeconds() * frameRate + 1.0;
  const double whole = std::floor(x);
  const int startFrame = int(x - whole >= 0.5 ? whole + 1.0 : whole);
  Print(0, "PathFileType\t4\t(X/Y/Z)\tMorvent\t\n");
  Print(0, "DataRate\tCameraRate\tNumFrames\tNumMarkers\tUnits\tOrigDataRate\tOrigDataStartFrame\tOrigNumFrames\t\n");
  Print(0, "%.2f\t%.2f\t%d\t%d\tmm\t%.2f\t%d\t%d\t\n", frameRate, frameRate, frameCount, markerCount, frameRate,
        startFrame, frameCount);
  return true;
}

bool KTrcMarkerFile::WriteMarkerNames(KString** names, int count) {
  Print(0, "Frame#\tTime\t");
  for (int i = 0; i < count; ++i)
    Print(0, "%s\t\t\t", names[i]->Buffer());
  // The two tabs pass over the Frame# and Time columns.
  Print(0, "\n\t\t");
  for (int i = 1; i <= count; ++i)
    Print(0, "X%d\tY%d\tZ%d\t", i, i, i);
  Print(0, "\n\n");
  return true;
}

bool KTrcMarkerFile::WriteFrame(KFbxVector4* vectors, int count, const KTime& time, int frameNumber) {
  Print(0, "%d\t%.3f", frameNumber, time.GetSeconds());
  for (int i = 0; i < count; ++i) {
    KFbxVector4& v = vectors[i];
    // Times 10 matches the mm the header declares. It is done in the caller's own vectors, which
    // stay scaled afterwards.
    if (v[3] <= 0.5) {
      for (int k = 0; k < 3; ++k)
        v[k] *= 10.0;
      Print(0, "\t%.5f\t%.5f\t%.5f", v[0], v[1], v[2]);
    } else {
      Print(0, "\t\t\t");
    }
  }
  // The blank is the white space at which ReadFrame ends the last z field, even an empty one.
  Print(0, " \n");
  return true;
}
