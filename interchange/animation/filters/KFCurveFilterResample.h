#pragma once
// KFCurveFilterResample ("FCurve Resample"): replaces the keys of a curve
// within the span by keys at a fixed period that keep the curve's values.

#include "interchange/animation/KFCurveFilter.h"

class KFCurveFilterResample : public KFCurveFilter {
public:
  KFCurveFilterResample();

  // False with status 0 ("Bad Period") for a period not above 0, status 1
  // ("Bad Interval") for an open span end on a curve without keys or a stop
  // not after the (snapped) start; the curve is then unchanged.
  bool Apply(KFCurve& curve) override;
  bool Apply(KFCurve** curves, int count) override { return ApplyToCurves(curves, count); }
  bool Apply(KFCurveNode& node, bool recursive = true) override { return ApplyToNode(node, recursive); }
  using KFCurveFilter::NeedApply;
  void Reset() override;

  virtual void SetKeysOnFrame(bool on) { mKeysOnFrame = on; }
  virtual bool GetKeysOnFrame() const { return mKeysOnFrame; }
  virtual KTime GetPeriod() const { return mPeriod; }
  virtual void SetPeriod(const KTime& period) { mPeriod = period; }
  bool GetKeepTangents() const { return mKeepTangents; }
  void SetKeepTangents(bool on) { mKeepTangents = on; }

private:
  bool mKeysOnFrame = false;
  KTime mPeriod;
  bool mKeepTangents = false;
};

// One frame of the default time mode.
KTime KFCurveFilterOneFrame();
