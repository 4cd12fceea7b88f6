#pragma once
// KFbxMotionOptions: the frame rate and ASF scene of the motion-file readers
// (the tree's import record) and writers (its export record). The frame rate
// is the option "<Import or Export>|AdvOptGrp|FileFormat|Motion_Base|
// MotionFrameRate"; whether the record owns its ASF scene is the option
// "...|Motion_Base|MotionASFSceneOwned".

#include "interchange/base/time/KTime.h"

class KFbxIOSettings;
class KFbxObject;

class KFbxMotionOptions {
public:
  KFbxMotionOptions(KFbxIOSettings* settings, bool exportSide) : mSettings(settings), mExport(exportSide) {}
  KFbxMotionOptions(const KFbxMotionOptions&) = delete;
  KFbxMotionOptions& operator=(const KFbxMotionOptions&) = delete;

  // Stores the side; time mode := the kit's current one, the frame-rate
  // option := its rate; an owned ASF scene (a missing ownership option
  // counts as owned) is destroyed and forgotten.
  void Init(bool exportSide);
  // A mode other than 0: stored, the option := its rate. Mode 0 with a rate:
  // the first mode 1-14 within 0.001 of it (0 when none), the option := the
  // rate. Both 0: the kit's current mode and rate.
  void SetTimeMode(int timeMode, double frameRate);
  int GetTimeMode() const { return mTimeMode; }
  // One frame of the stored mode; without one, 1 / the frame-rate option
  // seconds (0 when that is not positive).
  void GetFramePeriod(KTime& period) const;
  // Holds the scene and sets the ownership option.
  void SetASFScene(KFbxObject* scene, bool owned);
  KFbxObject* GetASFScene() const { return mASFScene; }
  bool IsExport() const { return mExport; }

private:
  const char* FrameRateOption() const;
  const char* OwnershipOption() const;

  int mTimeMode = 0;
  KFbxObject* mASFScene = nullptr;
  KFbxIOSettings* mSettings;
  bool mExport;
};
