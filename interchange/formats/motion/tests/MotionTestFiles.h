#pragma once
// Temporary text files for the motion tests.

#include "interchange/base/animation/KFCurveAnimationDefaults.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

// Three joints (a six-channel root, two three-channel joints) and an End
// Site, followed by "MOTION" and a header of 4 frames at 0.0333333 s.
inline const char* const kMotionBvhHierarchy =
    "HIERARCHY\n"
    "ROOT Hips\n"
    "{\n"
    "  OFFSET 0 0 0\n"
    "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
    "  JOINT Spine\n"
    "  {\n"
    "    OFFSET 0 10 0\n"
    "    CHANNELS 3 Zrotation Xrotation Yrotation\n"
    "    JOINT Head\n"
    "    {\n"
    "      OFFSET 0 5 1\n"
    "      CHANNELS 3 Zrotation Xrotation Yrotation\n"
    "      End Site\n"
    "      {\n"
    "        OFFSET 0 3 0\n"
    "      }\n"
    "    }\n"
    "  }\n"
    "}\n"
    "MOTION\n"
    "Frames: 4\n"
    "Frame Time: 0.0333333\n";

// Three joints and an End Site, four frames at 0.0333333 s.
inline const std::string kMotionBvhSample = std::string(kMotionBvhHierarchy) +
                                            "1 2 3 0 0 0 0 0 0 0 0 0\n"
                                            "1 2 4 90 0 0 10 0 0 0 0 0\n"
                                            "1 2 5 179 0 0 20 0 0 0 0 0\n"
                                            "1 2 6 -179 0 0 30 0 0 0 0 0\n";

// A two-segment HTR text in the given units, scale and rotation units.
inline std::string HtrText(const std::string& units, const std::string& scale, const std::string& rotation,
                           int numFrames = 2, const std::string& hierarchy = "Hips GLOBAL\nChest Hips\n") {
  std::string text =
      "# comment\n[Header]\nFileType htr\nDataType HTRS\nFileVersion 1\n"
      "NumSegments 2 NumFrames " +
      std::to_string(numFrames) +
      "\nDataFrameRate 30\n"
      "EulerRotationOrder XYZ\nCalibrationUnits " +
      units + "\nRotationUnits " + rotation + "\nGlobalAxisofGravity Y\nBoneLengthAxis Y\nScaleFactor " + scale +
      "\n"
      "[SegmentNames&Hierarchy]\n" +
      hierarchy + "[BasePosition]\nHips 10 20 30 0 0 0 4\nChest 0 8 0 0.5 0 0 6\n";
  for (const char* segment : {"[Chest]", "[Hips]"}) {
    text += std::string(segment) + "\n";
    for (int f = 1; f <= numFrames; ++f)
      text += std::to_string(f) + " 2 4 6 0.25 0 0 1\n";
  }
  return text + "[EndOfFile]\n";
}

// Type 4 in MM at 100 fps starting at 1 s: a name with a blank, an "Unnamed"
// marker, a gap in the first marker and a last frame one marker short.
inline const char* const kMotionTrcSample =
    "PathFileType\t4\t(X/Y/Z)\tsample.trc\n"
    "DataRate\tCameraRate\tNumFrames\tNumMarkers\tUnits\tOrigDataRate\tOrigDataStartFrame\tOrigNumFrames\n"
    "100.00\t100.00\t3\t3\tMM\t100.00\t101\t3\n"
    "Frame#\tTime\tLeft Hip\t\t\tRFWT\t\t\tUnnamed5\t\t\t\n"
    "\t\tX1\tY1\tZ1\tX2\tY2\tZ2\tX3\tY3\tZ3\n"
    "\n"
    "1\t0.000\t10.0\t20.0\t30.0\t1\t2\t3\t4\t5\t6\n"
    "2\t0.010\t\t\t\t1\t2\t3\t4\t5\t6\n"
    "3\t0.020\t11.0\t21.0\t31.0\t1\t2\t3\n";

// Type 4 in MM: a name with a blank, an unnamed marker, a gap in LHIP at frame 2.
inline const char* const kMarkerTrc =
    "PathFileType\t4\t(X/Y/Z)\tsample.trc\n"
    "DataRate\tCameraRate\tNumFrames\tNumMarkers\tUnits\tOrigDataRate\tOrigDataStartFrame\tOrigNumFrames\n"
    "30.00\t30.00\t3\t3\tMM\t30.00\t1\t3\n"
    "Frame#\tTime\tLHIP\t\t\tLeft Hip\t\t\tUnnamed\t\t\t\n"
    "\t\tX1\tY1\tZ1\tX2\tY2\tZ2\tX3\tY3\tZ3\n"
    "\n"
    "1\t0.000\t10.0\t20.0\t30.0\t1\t2\t3\t4\t5\t6\n"
    "2\t0.033\t\t\t\t1\t2\t3\t4\t5\t6\n"
    "3\t0.067\t11.0\t21.0\t31.0\t1\t2\t3\t4\t5\t6\n";

class MotionTempFile {
public:
  explicit MotionTempFile(const std::string& text, const char* suffix = ".txt") {
    char pattern[] = "/tmp/motion_testXXXXXX";
    const int fd = mkstemp(pattern);
    if (fd >= 0) close(fd);
    mBase = pattern;
    mPath = mBase + suffix;
    std::rename(pattern, mPath.c_str());
    std::ofstream(mPath, std::ios::binary) << text;
  }
  MotionTempFile(const MotionTempFile&) = delete;
  MotionTempFile& operator=(const MotionTempFile&) = delete;
  ~MotionTempFile() { std::remove(mPath.c_str()); }
  const char* Path() const { return mPath.c_str(); }
  std::string Read() const {
    std::ifstream in(mPath, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

private:
  std::string mBase, mPath;
};

// The readers' rotation filter mode and constant-key reduction for one scope.
class MotionCurveFilterScope {
public:
  MotionCurveFilterScope(int rotationFilter, bool reduceConstantKeys)
      : mRotation(KFCurveGetRotationFilterMode()), mReduce(KFCurveGetReduceConstantKeys()) {
    KFCurveSetRotationFilterMode(rotationFilter);
    KFCurveSetReduceConstantKeys(reduceConstantKeys);
  }
  MotionCurveFilterScope(const MotionCurveFilterScope&) = delete;
  MotionCurveFilterScope& operator=(const MotionCurveFilterScope&) = delete;
  ~MotionCurveFilterScope() {
    KFCurveSetRotationFilterMode(mRotation);
    KFCurveSetReduceConstantKeys(mReduce);
  }

private:
  int mRotation;
  bool mReduce;
};
