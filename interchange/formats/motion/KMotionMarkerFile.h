#pragma once
// KMotionMarkerFile: what a marker motion format (TRC, C3D, MCD, AOA)
// implements for the marker reader and writer bases. A frame is one vector
// per marker: x, y, z and an occlusion value (0 seen, 1 occluded). A frame
// may hold more vectors than the header's marker count (extra unnamed
// markers) or fewer (missing markers count as occluded).

#include "interchange/base/strings/KString.h"
#include "interchange/base/time/KTime.h"
#include "interchange/scene/geometry/KFbxVector4Array.h"

#include <string>

class KMotionMarkerFile {
public:
  virtual ~KMotionMarkerFile() = default;
  virtual bool Open(const char* path, const char* mode) = 0;
  // Ends the file; a written file is placed over its target by Close or by
  // WriteEnd (false then, with the reason in GetFailure).
  virtual bool Close() = 0;
  // Ends a written file without placing it: the target stays as it was.
  virtual void Abandon() = 0;
  // "<target>: <reason>" of the last failed open or write; empty while none.
  virtual const std::string& GetFailure() const = 0;
  // Why the last read failed, naming the line or byte where it stopped
  // ("the file is empty" for an empty file), for the reader's error text.
  virtual std::string GetReadFailure() const = 0;
  // unitScale converts file units to centimetres. false: unreadable header.
  virtual bool ReadHeader(int& markerCount, KTime& start, int& frameCount, double& frameRate, double& unitScale) = 0;
  // names holds markerCount strings to fill.
  virtual bool ReadMarkerNames(KString* names, bool actorPrefix) = 0;
  // false when no frame could be read.
  virtual bool ReadFrame(KFbxVector4Array& frame, int markerCount, KTime& time, int& frameNumber, const KTime& period,
                         bool exactZeroAsOccluded) = 0;
  virtual bool ReadEnd() = 0;
  // pointScale -1 asks for floating-point storage where the format has it.
  virtual bool WriteHeader(int markerCount, const KTime& start, int frameCount, double frameRate,
                           double pointScale) = 0;
  virtual bool WriteMarkerNames(KString** names, int count) = 0;
  // Positions in centimetres; the vectors may be changed in place.
  virtual bool WriteFrame(KFbxVector4* vectors, int count, const KTime& time, int frameNumber) = 0;
  virtual bool WriteEnd() = 0;
};
