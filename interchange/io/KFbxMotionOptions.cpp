#include "interchange/io/KFbxMotionOptions.h"

#include "interchange/base/objects/KFbxObject.h"
#include "interchange/io/KFbxIOSettings.h"

#include <cmath>

const char* KFbxMotionOptions::FrameRateOption() const {
  return mExport ? "Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate"
                 : "Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate";
}

const char* KFbxMotionOptions::OwnershipOption() const {
  return mExport ? "Export|AdvOptGrp|FileFormat|Motion_Base|MotionASFSceneOwned"
                 : "Import|AdvOptGrp|FileFormat|Motion_Base|MotionASFSceneOwned";
}

void KFbxMotionOptions::Init(bool exportSide) {
  mExport = exportSide;
  mTimeMode = KTime::GetGlobalTimeMode();
  if (mSettings) mSettings->SetDoubleOption(FrameRateOption(), KTime::GetFrameRate(mTimeMode));
  if (mASFScene && (!mSettings || mSettings->GetBoolOption(OwnershipOption(), true))) {
    mASFScene->Delete();
    mASFScene = nullptr;
  }
}

void KFbxMotionOptions::SetTimeMode(int timeMode, double frameRate) {
  if (timeMode != 0) {
    mTimeMode = timeMode;
    frameRate = KTime::GetFrameRate(timeMode);
  } else if (frameRate != 0.0) {
    mTimeMode = 0;
    for (int mode = 1; mode <= KTime::Custom && mTimeMode == 0; ++mode)
      if (std::fabs(KTime::GetFrameRate(mode) - frameRate) <= 0.001) mTimeMode = mode;
  } else {
    mTimeMode = KTime::GetGlobalTimeMode();
    frameRate = KTime::GetFrameRate(mTimeMode);
  }
  if (mSettings) mSettings->SetDoubleOption(FrameRateOption(), frameRate);
}

void KFbxMotionOptions::GetFramePeriod(KTime& period) const {
  double rate = mTimeMode != 0 ? KTime::GetFrameRate(mTimeMode)
                               : (mSettings ? mSettings->GetDoubleOption(FrameRateOption(), 0.0) : 0.0);
  period.SetSeconds(rate > 0.0 ? 1.0 / rate : 0.0);
}

void KFbxMotionOptions::SetASFScene(KFbxObject* scene, bool owned) {
  mASFScene = scene;
  if (mSettings) mSettings->SetBoolOption(OwnershipOption(), owned);
}
