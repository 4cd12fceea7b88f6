#include "interchange/animation/filters/KFCurveFilterResample.h"
#include "interchange/animation/filters/KFCurveFilterRules.h"

namespace {

const char* const kResampleErrors[] = {"Bad Period", "Bad Interval"};

}  // namespace

KTime KFCurveFilterOneFrame() {
  KTime frame;
  frame.SetTime(0, 0, 0, 1);
  return frame;
}

KFCurveFilterResample::KFCurveFilterResample() : KFCurveFilter("FCurve Resample", kResampleErrors, 2) { Reset(); }

void KFCurveFilterResample::Reset() {
  KFCurveFilter::Reset();
  mKeysOnFrame = false;
  mPeriod = KFCurveFilterOneFrame();
  mKeepTangents = false;
}

bool KFCurveFilterResample::Apply(KFCurve& curve) {
  return kfcurve_filter_rules::ResampleKeys(curve, GetStartTime(), GetStopTime(), mPeriod, mKeysOnFrame, mKeepTangents,
                                            GetStatus());
}
