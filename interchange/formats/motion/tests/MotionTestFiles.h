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
