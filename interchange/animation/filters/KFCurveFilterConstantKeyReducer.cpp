#include "interchange/animation/filters/KFCurveFilterConstantKeyReducer.h"
#include "interchange/animation/KFCurveNode.h"
#include "interchange/animation/filters/KFCurveFilterRules.h"
#include "interchange/base/animation/KFCurveAnimationDefaults.h"

#include <cstring>

namespace {

const char* const kConstantReducerErrors[] = {"No key", "Left unchanged"};

bool NameIs(const char* name, const char* a, const char* b) {
  return name && (std::strcmp(name, a) == 0 || std::strcmp(name, b) == 0);
}

// -1: a key that fails the mask; 0: no key; 1: keys, all passing.
int ScanInterpolation(const KFCurveNode* node, uint32_t mask, bool follow) {
  int state = 0;
  for (; node; node = follow ? node->GetNextLayer() : nullptr) {
    if (const KFCurve* curve = node->GetKFCurve()) {
      for (int i = 0; i < curve->GetKeyCount(); ++i) {
        if (!(curve->GetKeyInterpolation(i) & mask)) return -1;
        state = 1;
      }
    }
    for (int c = 0; c < node->GetChildCount(); ++c) {
      const int child = ScanInterpolation(node->GetChildAt(c), mask, follow);
      if (child < 0) return -1;
      if (child > 0) state = 1;
    }
  }
  return state;
}

}  // namespace

double KFCurveChannelPrecision(const char* name, const char* parentName, double translation, double rotation,
                               double scaling, double other) {
  if (NameIs(name, "R", "Lcl Rotation") || NameIs(parentName, "R", "Lcl Rotation")) return rotation;
  if (NameIs(name, "S", "Lcl Scaling") || NameIs(parentName, "S", "Lcl Scaling")) return scaling;
  if (NameIs(name, "T", "Lcl Translation") || NameIs(parentName, "T", "Lcl Translation")) return translation;
  return other;
}

bool KFbxCurveNodeHasOnlyInterpolation(const KFCurveNode* node, uint32_t mask, bool follow) {
  return ScanInterpolation(node, mask, follow) > 0;
}

KFCurveFilterConstantKeyReducer::KFCurveFilterConstantKeyReducer()
    : KFCurveFilter("Constant Key Reducer", kConstantReducerErrors, 2) {
  Reset();
}

void KFCurveFilterConstantKeyReducer::Reset() {
  KFCurveFilter::Reset();
  mTolerance = mValueTolerance = 0.009;
  mTranslationPrecision = 0.00009;
  mRotationPrecision = 0.009;
  mScalingPrecision = 0.004;
  mOtherPrecision = 0.009;
  mKeepFirstAndLastKeys = mKeepOneKey = false;
  mRequireAutoTangents = true;
}

bool KFCurveFilterConstantKeyReducer::Apply(KFCurve& curve) {
  if (curve.GetKeyCount() == 0) {
    GetStatus().SetLastErrorWithText(0, "ConstantKeyReducer, No key to be filtered.");
    return false;
  }
  const kfcurve_filter_rules::ConstantKeyOptions options{mValueTolerance,      mKeepFirstAndLastKeys,
                                                         mKeepOneKey,          mRequireAutoTangents,
                                                         /*doubleBand=*/false, /*keepValueOnClear=*/true};
  kfcurve_filter_rules::ReduceConstantKeys(curve, GetStartKeyIndex(curve), GetStopKeyIndex(curve), options);
  return true;
}

bool KFCurveFilterConstantKeyReducer::Apply(KFCurveNode& node, bool recursive) {
  if (node.GetQuaternionInterpolation() != 0) return false;
  if (KFbxCurveNodeHasOnlyInterpolation(&node, KFCURVE_INTERPOLATION_CONSTANT, false)) return false;
  const KFCurveNode* parent = node.GetParent();
  const double precision =
      KFCurveChannelPrecision(node.GetName(), parent ? parent->GetName() : "", mTranslationPrecision,
                              mRotationPrecision, mScalingPrecision, mOtherPrecision);
  const double tolerance = mTolerance, valueTolerance = mValueTolerance;
  mTolerance = mValueTolerance = precision;
  const bool result = ApplyToNode(node, recursive);
  mTolerance = tolerance;
  mValueTolerance = valueTolerance;
  return result;
}

void KFCurveApplyConstantKeyReducer(KFCurveNode* node, KTime start, KTime stop) {
  if (!node) return;
  KFCurveFilterConstantKeyReducer reducer;
  reducer.SetStartTime(start);
  reducer.SetStopTime(stop);
  reducer.SetKeepOneKey(KFCurveGetKeepOneKey());
  reducer.SetTranslationPrecision(KFCurveGetTranslationPrecision());
  reducer.SetRotationPrecision(KFCurveGetRotationPrecision());
  reducer.SetScalingPrecision(KFCurveGetScalingPrecision());
  reducer.SetOtherPrecision(KFCurveGetOtherPrecision());
  reducer.Apply(*node, true);
}
