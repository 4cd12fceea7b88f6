/*
 * Scales a curve's values or retimes its keys by checking the settings here and leaving the key
 * loops to kfcurve_filter_rules, with refusals going to the filter's status.
 */
#include "interchange/animation/filters/KFCurveFilterScale.h"
#include "interchange/animation/filters/KFCurveFilterRules.h"

namespace {

const char* const kScaleFilterErrors[] = {"No key", "Left unchanged"};

}  // namespace

KFCurveFilterScale::KFCurveFilterScale() : KFCurveFilter("Filter Scale", kScaleFilterErrors, 2) { Reset(); }

void KFCurveFilterScale::Reset() {
  KFCurveFilter::Reset();
  // Apply refuses a factor of 0, so a new or reset filter changes nothing until SetFactor is
  // called.
  mFactor = 0.0;
}

bool KFCurveFilterScale::Apply(KFCurve& curve) {
  if (mFactor == 0.0 || mFactor == 1.0) {
    GetStatus().SetLastErrorWithText(1, "FilterScale, No key were changed by filter.");
    return false;
  }
  // Scaled ahead of the key test, so a curve without keys still succeeds.
  curve.SetValue(float(curve.GetValue() * mFactor));
  if (curve.GetKeyCount() == 0) return true;
  kfcurve_filter_rules::ScaleKeys(curve, GetStartKeyIndex(curve), GetStopKeyIndex(curve), mFactor);
  return true;
}

KFCurveFilterTSS::KFCurveFilterTSS() : KFCurveFilter("TimeShiftAndScaleFilter", kScaleFilterErrors, 2) {}

bool KFCurveFilterTSS::Apply(KFCurve& curve) {
  return kfcurve_filter_rules::ShiftAndScaleKeys(curve, mShift, mScale, GetStatus());
}
