#pragma once
// AMC motion of an ASF skeleton: header keywords, then per frame a frame
// number line and one line per bone with the values of its dofs. Reading keys
// the skeleton's bone curves; writing takes the values from the nodes the
// skeleton is bound to.

#include "interchange/base/math/KFbxRotation.h"
#include "interchange/base/time/KTime.h"
#include "interchange/formats/motion/KMotionTextFile.h"

class KAsfSkeleton;
struct KAsfBone;
class KFbxIOSettings;
class KFbxScene;

class KAmcFile : public KMotionTextFile {
public:
  explicit KAmcFile(bool messagesEnabled = false);

  void SetSettings(KFbxIOSettings* settings) { mSettings = settings; }
  // Options pass: frame count, rate and range into the import settings.
  bool Scan();
  int GetScannedFrameCount() const { return mFrameCount; }
  bool HasRate() const { return mHasRate; }
  double GetRate() const { return mRate; }
  bool HasRange() const { return mHasRange; }
  int GetFirstFrame() const { return mFirst; }
  int GetLastFrame() const { return mLast; }

  // Keys every bone's curves (created in scene); the curves are finished
  // (too short ones destroyed) whether the read succeeds or not. Without
  // settings the start is 0, the period 1/30 s and there is no frame limit.
  bool Read(KFbxScene* scene, KAsfSkeleton* skeleton, bool t, bool r);

  void WriteHeader(bool rateFlag, double rate, bool rangeFlag, int first, int last);
  // The frame number line and one line per bone with dofs, from the values
  // of the nodes the skeleton is bound to (KAsfSkeleton::TakeRootCurves);
  // parent: the global transform above the start node, or null.
  void WriteFrame(KAsfSkeleton* skeleton, KTime time, int frameNumber, const KFbxDouble44* parent);

private:
  // false: a ":FORMAT" value refused (or missing); the cursor after the keyword.
  bool CheckFormat();
  bool ReadFrame(KAsfSkeleton* skeleton, KTime time, bool t, bool r);
  bool AtFrameLine() const;
  void WriteBoneLine(KAsfSkeleton* skeleton, KAsfBone* bone, KTime time, const KFbxDouble44* parent);

  KFbxIOSettings* mSettings = nullptr;
  int mFrameCount = 0;
  bool mHasRate = false;
  double mRate = 0.0;
  bool mHasRange = false;
  int mFirst = 0;
  int mLast = 0;
};
