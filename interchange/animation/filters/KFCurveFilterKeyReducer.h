#pragma once
// KFCurveFilterKeyReducer ("Bezier Fit/Key Reducer"): replaces the keys of a
// curve within the span by the fewest cubic keys whose curve stays within
// Precision of every source key; kept keys keep their source values and
// slopes. With KeySync, the curves of one array or node apply end with keys at
// the same times.

#include "interchange/animation/KFCurveFilter.h"

class KFCurveFilterKeyReducer : public KFCurveFilter {
public:
  KFCurveFilterKeyReducer();

  // False (status index 1) below 2 keys or for a span without positive
  // length once clamped to the keys; the curve is then unchanged.
  bool Apply(KFCurve& curve) override;
  // Every curve, then (KeySync, 2 curves or more) a key synchronizer over the
  // span; true.
  bool Apply(KFCurve** curves, int count) override;
  // The node tree, then (KeySync, 2 children or more) the synchronisation of
  // the node's direct children; true.
  bool Apply(KFCurveNode& node, bool recursive = true) override;
  using KFCurveFilter::NeedApply;
  void Reset() override;

  double GetPrecision() const { return mPrecision; }
  void SetPrecision(double precision) { mPrecision = precision; }
  bool GetKeySync() const { return mKeySync; }
  void SetKeySync(bool on) { mKeySync = on; }

private:
  double mPrecision = 1.0;
  bool mKeySync = false;
};
