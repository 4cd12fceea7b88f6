#pragma once
// KFCurveFilterScale ("Filter Scale") multiplies key values and the default
// value by a factor; KFCurveFilterTSS ("TimeShiftAndScaleFilter") moves every
// key in time by a shift and then scales its time.

#include "interchange/animation/KFCurveFilter.h"

class KFCurveFilterScale : public KFCurveFilter {
public:
  KFCurveFilterScale();

  // False (status 1) for a factor of 0 or 1. Keys of the span are scaled; a
  // negative factor also turns the slopes of automatic and user cubic keys.
  bool Apply(KFCurve& curve) override;
  bool Apply(KFCurve** curves, int count) override { return ApplyToCurves(curves, count); }
  bool Apply(KFCurveNode& node, bool recursive = true) override { return ApplyToNode(node, recursive); }
  using KFCurveFilter::NeedApply;
  void Reset() override;

  double GetFactor() const { return mFactor; }
  void SetFactor(double factor) { mFactor = factor; }

private:
  double mFactor = 0.0;
};

class KFCurveFilterTSS : public KFCurveFilter {
public:
  // Keeps the span at 0 and 0: the filter moves every key.
  KFCurveFilterTSS();

  // False (status 1) when neither shift nor scale changes anything, false
  // (status 0) without keys; true once the keys are moved.
  bool Apply(KFCurve& curve) override;
  bool Apply(KFCurve** curves, int count) override { return ApplyToCurves(curves, count); }
  bool Apply(KFCurveNode& node, bool recursive = true) override { return ApplyToNode(node, recursive); }
  using KFCurveFilter::NeedApply;

  virtual const KTime& GetShift() const { return mShift; }
  virtual void SetShift(const KTime& shift) { mShift = shift; }
  virtual double GetScale() const { return mScale; }
  virtual void SetScale(double scale) { mScale = scale; }

private:
  KTime mShift{0};
  double mScale = 1.0;
};
