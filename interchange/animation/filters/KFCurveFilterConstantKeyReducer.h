#pragma once
// KFCurveFilterConstantKeyReducer ("Constant Key Reducer"): removes keys that
// do not change a curve: runs of keys whose values, and those of their
// neighbours up to two keys away, lie within ValueTolerance of the run's first
// key and whose cubic tangents are flat. On a node tree the tolerance follows
// the kind of channel (translation, rotation, scaling, other).

#include "interchange/animation/KFCurveFilter.h"

class KFCurveFilterConstantKeyReducer : public KFCurveFilter {
public:
  KFCurveFilterConstantKeyReducer();

  // False (status 0) for a curve without keys.
  bool Apply(KFCurve& curve) override;
  bool Apply(KFCurve** curves, int count) override { return ApplyToCurves(curves, count); }
  // False for a node with quaternion interpolation or whose keys are all
  // constant; else the base node walk with the precision of the node's (or
  // else its parent's) name: "R"/"Lcl Rotation", "S"/"Lcl Scaling",
  // "T"/"Lcl Translation", other.
  bool Apply(KFCurveNode& node, bool recursive = true) override;
  using KFCurveFilter::NeedApply;
  void Reset() override;

  double GetTolerance() const { return mTolerance; }
  void SetTolerance(double tolerance) { mTolerance = tolerance; }
  double GetValueTolerance() const { return mValueTolerance; }
  void SetValueTolerance(double tolerance) { mValueTolerance = tolerance; }
  double GetTranslationPrecision() const { return mTranslationPrecision; }
  void SetTranslationPrecision(double precision) { mTranslationPrecision = precision; }
  double GetRotationPrecision() const { return mRotationPrecision; }
  void SetRotationPrecision(double precision) { mRotationPrecision = precision; }
  double GetScalingPrecision() const { return mScalingPrecision; }
  void SetScalingPrecision(double precision) { mScalingPrecision = precision; }
  double GetOtherPrecision() const { return mOtherPrecision; }
  void SetOtherPrecision(double precision) { mOtherPrecision = precision; }
  bool GetKeepFirstAndLastKeys() const { return mKeepFirstAndLastKeys; }
  void SetKeepFirstAndLastKeys(bool on) { mKeepFirstAndLastKeys = on; }
  bool GetKeepOneKey() const { return mKeepOneKey; }
  void SetKeepOneKey(bool on) { mKeepOneKey = on; }
  void SetRequireAutoTangents(bool on) { mRequireAutoTangents = on; }

private:
  double mTolerance = 0.009;
  double mValueTolerance = 0.009;
  double mTranslationPrecision = 0.00009;
  double mRotationPrecision = 0.009;
  double mScalingPrecision = 0.004;
  double mOtherPrecision = 0.009;
  bool mKeepFirstAndLastKeys = false;
  bool mKeepOneKey = false;
  bool mRequireAutoTangents = true;
};

// The precision of a channel by node name: rotation when the name, or else
// the parent's name (may be null), is "R" or "Lcl Rotation"; then scaling
// ("S", "Lcl Scaling"), translation ("T", "Lcl Translation"); else other.
double KFCurveChannelPrecision(const char* name, const char* parentName, double translation, double rotation,
                               double scaling, double other);

// True when the node's curve and its children's curves (recursively; with
// follow also its next layers) hold at least one key and every key's
// interpolation bits share a bit with mask.
bool KFbxCurveNodeHasOnlyInterpolation(const KFCurveNode* node, uint32_t mask, bool follow);

// Reduces the constant keys of a node tree over [start, stop] with the
// process-wide defaults (KFCurveAnimationDefaults.h): keep-one-key and the
// four precisions. Nothing for a null node.
void KFCurveApplyConstantKeyReducer(KFCurveNode* node, KTime start, KTime stop);
