#pragma once
// The filters on animation curves: key reducer, constant key reducer, scale,
// time shift and scale, key synchronizer, resample and scale compensation.
// Each follows the rule of its legacy twin (KFCurveFilter family) on the
// KFCurve under the animation curve; the differences are stated per class.
// Temporary curves are animation curves made in the filtered curve's scene.

#include "interchange/animation/filters/KFbxAnimCurveFilter.h"

class KFbxIOSettings;

// "Bezier Fit/Key Reducer": the legacy reducer's fit with the deviation test
// in single precision. False as the legacy twin, and also when a temporary
// curve cannot be made (a curve outside a scene).
class KFbxAnimCurveFilterKeyReducer : public KFbxAnimCurveFilter {
public:
  KFbxAnimCurveFilterKeyReducer();
  bool Apply(KFbxAnimCurve& curve) override;
  // False below 1 curve; with KeySync and 2 curves or more, the key
  // synchronizer's result.
  bool Apply(KFbxAnimCurve** curves, int count) override;
  using KFbxAnimCurveFilter::Apply;
  void Reset() override;

  double GetPrecision() const { return mPrecision; }
  void SetPrecision(double precision) { mPrecision = precision; }
  bool GetKeySync() const { return mKeySync; }
  void SetKeySync(bool on) { mKeySync = on; }

private:
  double mPrecision = 1.0;
  bool mKeySync = false;
};

// "Constant Key Reducer": the legacy rule with the band in double precision;
// clearing every key leaves no default value behind.
class KFbxAnimCurveFilterConstantKeyReducer : public KFbxAnimCurveFilter {
public:
  KFbxAnimCurveFilterConstantKeyReducer();
  // False (status 0) only for a curve without keys.
  bool Apply(KFbxAnimCurve& curve) override;
  // False for a node that is not animated, has quaternion interpolation or
  // only constant keys; else every curve with the precision of its name.
  bool Apply(KFbxAnimCurveNode& node) override;
  using KFbxAnimCurveFilter::Apply;
  void Reset() override;

  // The four precisions from the "Export" (exporting) or "Import" options
  // "...|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|
  // CurveFilterCstKeyRed{T,R,S,O}Prec" (an absent option or null settings give
  // the defaults); importing also sets keep-one-key.
  void ReadOptions(bool exporting, const KFbxIOSettings* settings);

  double GetTolerance() const { return mTolerance; }
  void SetTolerance(double tolerance) { mTolerance = tolerance; }
  double GetValueTolerance() const { return mValueTolerance; }
  void SetValueTolerance(double tolerance) { mValueTolerance = tolerance; }
  bool GetKeepFirstAndLastKeys() const { return mKeepFirstAndLastKeys; }
  void SetKeepFirstAndLastKeys(bool on) { mKeepFirstAndLastKeys = on; }
  bool GetKeepOneKey() const { return mKeepOneKey; }
  void SetKeepOneKey(bool on) { mKeepOneKey = on; }
  void SetRequireAutoTangents(bool on) { mRequireAutoTangents = on; }
  double GetTranslationPrecision() const { return mTranslationPrecision; }
  void SetTranslationPrecision(double precision) { mTranslationPrecision = precision; }
  double GetRotationPrecision() const { return mRotationPrecision; }
  void SetRotationPrecision(double precision) { mRotationPrecision = precision; }
  double GetScalingPrecision() const { return mScalingPrecision; }
  void SetScalingPrecision(double precision) { mScalingPrecision = precision; }
  double GetOtherPrecision() const { return mOtherPrecision; }
  void SetOtherPrecision(double precision) { mOtherPrecision = precision; }

private:
  double mTolerance = 0.0;
  double mValueTolerance = 0.0;
  double mTranslationPrecision = 0.0;
  double mRotationPrecision = 0.0;
  double mScalingPrecision = 0.0;
  double mOtherPrecision = 0.0;
  bool mKeepFirstAndLastKeys = false;
  bool mKeepOneKey = false;
  bool mRequireAutoTangents = true;
};

// "Filter Scale": as the legacy twin without a default value; a curve
// without keys answers true.
class KFbxAnimCurveFilterScale : public KFbxAnimCurveFilter {
public:
  KFbxAnimCurveFilterScale();
  bool Apply(KFbxAnimCurve& curve) override;
  // Every channel value times the factor (in float), then each channel's
  // first curve; the AND of the curve results.
  bool Apply(KFbxAnimCurveNode& node) override;
  using KFbxAnimCurveFilter::Apply;
  void Reset() override;
  double GetFactor() const { return mFactor; }
  void SetFactor(double factor) { mFactor = factor; }

private:
  double mFactor = 1.0;
};

// "TimeShiftAndScaleFilter": as the legacy twin; Reset keeps the span.
class KFbxAnimCurveFilterTSS : public KFbxAnimCurveFilter {
public:
  KFbxAnimCurveFilterTSS();
  bool Apply(KFbxAnimCurve& curve) override;
  using KFbxAnimCurveFilter::Apply;
  void Reset() override;
  KTime GetShift() const { return mShift; }
  void SetShift(const KTime& shift) { mShift = shift; }
  double GetScale() const { return mScale; }
  void SetScale(double scale) { mScale = scale; }

private:
  KTime mShift{0};
  double mScale = 1.0;
};

// "FCurve Key Synchronizer": as the legacy twin, without a curve limit. A
// single curve needs nothing (false) and applies as done (true), silently.
class KFbxAnimCurveFilterKeySync : public KFbxAnimCurveFilter {
public:
  KFbxAnimCurveFilterKeySync();
  bool NeedApply(KFbxAnimCurve& curve) override;
  bool NeedApply(KFbxAnimCurve** curves, int count) override;
  using KFbxAnimCurveFilter::NeedApply;
  bool Apply(KFbxAnimCurve& curve) override;
  // False (status 1) below 2 curves, false silently when a working copy
  // cannot be made (a curve outside a scene).
  bool Apply(KFbxAnimCurve** curves, int count) override;
  using KFbxAnimCurveFilter::Apply;
};

// "FCurve Resample": the legacy rule on the curve's KFCurve.
class KFbxAnimCurveFilterResample : public KFbxAnimCurveFilter {
public:
  KFbxAnimCurveFilterResample();
  bool Apply(KFbxAnimCurve& curve) override;
  using KFbxAnimCurveFilter::Apply;
  void Reset() override;
  bool GetKeysOnFrame() const { return mKeysOnFrame; }
  void SetKeysOnFrame(bool on) { mKeysOnFrame = on; }
  KTime GetPeriod() const { return mPeriod; }
  void SetPeriod(const KTime& period) { mPeriod = period; }
  bool GetKeepTangents() const { return mKeepTangents; }
  void SetKeepTangents(bool on) { mKeepTangents = on; }

private:
  bool mKeysOnFrame = false;
  KTime mPeriod;
  bool mKeepTangents = false;
};

// "ScaleCompensate": divides a scaling curve by its parent's scaling curve.
class KFbxAnimCurveFilterScaleCompensate : public KFbxAnimCurveFilter {
public:
  KFbxAnimCurveFilterScaleCompensate();
  // Always false (status 0): the filter needs two curves.
  bool Apply(KFbxAnimCurve& curve) override;
  using KFbxAnimCurveFilter::Apply;
  // curves = {compensated Q, parent P}. Q is resampled (tangents kept) at the
  // option "Import|IncludeGrp|Animation|SamplingPanel|CurveFilterSamplingRate"
  // (30 per second when absent) over the union of both key ranges, and each
  // of its keys divided by P there (P clamped away from 0 by 1e-6; a P of 1
  // within 1e-6 leaves the key). False: count not 2, or P missing or not an
  // animation curve (status 0); Q missing or not an animation curve, Q
  // outside a scene, or a sampling rate not above 0 (silently).
  virtual bool Apply(KFbxAnimCurve** curves, int count, const KFbxIOSettings* settings);
};

using KFbxAnimFilterKeyReducer = KFbxAnimCurveFilterKeyReducer;
using KFbxAnimFilterConstantKeyReducer = KFbxAnimCurveFilterConstantKeyReducer;
using KFbxAnimFilterScale = KFbxAnimCurveFilterScale;
using KFbxAnimFilterTSS = KFbxAnimCurveFilterTSS;
using KFbxAnimFilterKeySync = KFbxAnimCurveFilterKeySync;
using KFbxAnimFilterResample = KFbxAnimCurveFilterResample;
using KFbxAnimFilterScaleCompensate = KFbxAnimCurveFilterScaleCompensate;
