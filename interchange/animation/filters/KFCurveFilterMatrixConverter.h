#pragma once
// "FCurve Matrix Converter" of the KFCurve family: re-expresses the nine
// translation, rotation and scaling curves of a transform authored under a
// source context (KFbxMatrixSlotSet) as curves under a destination context,
// sampling at a fixed period; then optionally unrolls and resamples the
// rotation and removes constant keys.

#include "interchange/animation/KFCurveFilter.h"
#include "interchange/animation/filters/KFbxMatrixSlotSet.h"

class KFCurveFilterMatrixConverter : public KFCurveFilter {
public:
  KFCurveFilterMatrixConverter();

  // Refused (status 2).
  bool Apply(KFCurve& curve) override;
  // Exactly nine curves (T x, y, z, R x, y, z, S x, y, z), else status 3.
  bool Apply(KFCurve** curves, int count) override;
  // A node with "T", "R" and "S" descendants of X, Y, Z curves.
  bool Apply(KFCurveNode& node, bool recursive = true) override;
  using KFCurveFilter::NeedApply;
  void Reset() override;

  void GetSourceMatrix(int slot, KFbxAffineMat44& out) const { mSource.Get(slot, out); }
  void SetSourceMatrix(int slot, const KFbxAffineMat44& m) { mSource.Set(slot, m); }
  void GetDestinationMatrix(int slot, KFbxAffineMat44& out) const { mDestination.Get(slot, out); }
  void SetDestinationMatrix(int slot, const KFbxAffineMat44& m) { mDestination.Set(slot, m); }
  KTime GetPeriod() const { return mPeriod; }
  void SetPeriod(KTime period) { mPeriod = period; }
  bool GetKeysOnFrame() const { return mKeysOnFrame; }
  void SetKeysOnFrame(bool on) { mKeysOnFrame = on; }
  bool GetResampleRotation() const { return mResampleRotation; }
  void SetResampleRotation(bool on) { mResampleRotation = on; }
  bool GetReduceConstantKeys() const { return mReduceConstantKeys; }
  void SetReduceConstantKeys(bool on) { mReduceConstantKeys = on; }
  bool GetLastKeyAtStop() const { return mLastKeyAtStop; }
  void SetLastKeyAtStop(bool on) { mLastKeyAtStop = on; }
  bool GetWriteTranslation() const { return mWriteTranslation; }
  void SetWriteTranslation(bool on) { mWriteTranslation = on; }
  bool GetForceConversion() const { return mForceConversion; }
  void SetForceConversion(bool on) { mForceConversion = on; }
  void SetSourceRotationOrder(int order) { mSourceOrder = order; }
  void SetDestinationRotationOrder(int order) { mDestinationOrder = order; }

  // The nine curves resampled under the destination context (their default
  // values too). False, with status 1 and nothing changed, for keyed curves
  // and a period not above 0.
  bool ConvertTransformCurves(KFCurve* curves[9]);

private:
  KFbxMatrixSlotSet mSource;
  KFbxMatrixSlotSet mDestination;
  KTime mPeriod{0};
  bool mKeysOnFrame = true;
  bool mResampleRotation = true;
  bool mReduceConstantKeys = true;
  bool mLastKeyAtStop = true;
  bool mWriteTranslation = true;
  bool mForceConversion = false;
  int mSourceOrder = 0;
  int mDestinationOrder = 0;
};
