#pragma once
// "FCurve Matrix Converter" on animation curve nodes: rewrites the nine
// translation, rotation and scaling curves of a node so that it keeps the same
// motion when its transform set-up changes from the source context to the
// destination context (KFbxMatrixSlotSet), then optionally unrolls and
// resamples the rotation and removes constant keys; curves left keyless are
// removed from their channels.

#include "interchange/animation/filters/KFbxAnimCurveFilter.h"
#include "interchange/animation/filters/KFbxMatrixSlotSet.h"

class KFbxAnimFilterMatrixConverter : public KFbxAnimCurveFilter {
public:
  KFbxAnimFilterMatrixConverter();

  bool NeedApply(KFbxAnimCurve& curve) override;
  using KFbxAnimCurveFilter::NeedApply;
  bool NeedApply(KFbxObject* object, KFbxAnimStack* stack) override;
  bool NeedApply(KFbxAnimStack* stack) override;
  bool Apply(KFbxAnimCurve& curve) override;
  // Exactly nine curves (T x, y, z, R x, y, z, S x, y, z), else status 3;
  // converted with the defaults T (0, 0, 0), R (0, 0, 0), S (1, 1, 1).
  bool Apply(KFbxAnimCurve** curves, int count) override;
  using KFbxAnimCurveFilter::Apply;
  bool Apply(KFbxObject* object, KFbxAnimStack* stack) override;
  bool Apply(KFbxAnimStack* stack) override;
  // Switches on, slot flags identity, span; period, orders and force stay.
  void Reset() override;
  // The translation, rotation and scaling nodes all non-null.
  virtual bool NeedApply(KFbxAnimCurveNode* nodes[3]);
  virtual bool Apply(KFbxAnimCurveNode* nodes[3]);
  // Nine curves; defaults (T, R, S triples) converted in place.
  bool Apply(KFbxAnimCurve* curves[9], double defaults[9]);

  void GetSourceMatrix(KFbxMatrixSlot slot, KFbxAffineMat44& out) const { mSource.Get(slot, out); }
  void SetSourceMatrix(KFbxMatrixSlot slot, const KFbxAffineMat44& m) { mSource.Set(slot, m); }
  void GetDestinationMatrix(KFbxMatrixSlot slot, KFbxAffineMat44& out) const { mDestination.Get(slot, out); }
  void SetDestinationMatrix(KFbxMatrixSlot slot, const KFbxAffineMat44& m) { mDestination.Set(slot, m); }
  KTime GetPeriod() const { return mPeriod; }
  void SetPeriod(KTime period) { mPeriod = period; }
  bool GetAlignToPeriod() const { return mAlignToPeriod; }
  void SetAlignToPeriod(bool on) { mAlignToPeriod = on; }
  bool GetUnrollRotation() const { return mUnrollRotation; }
  void SetUnrollRotation(bool on) { mUnrollRotation = on; }
  bool GetReduceKeys() const { return mReduceKeys; }
  void SetReduceKeys(bool on) { mReduceKeys = on; }
  bool GetKeyAtStopTime() const { return mKeyAtStopTime; }
  void SetKeyAtStopTime(bool on) { mKeyAtStopTime = on; }
  bool GetWriteTranslation() const { return mWriteTranslation; }
  void SetWriteTranslation(bool on) { mWriteTranslation = on; }
  bool GetForce() const { return mForce; }
  void SetForce(bool on) { mForce = on; }
  void SetSourceRotationOrder(int code) { mSourceOrder = code; }
  void SetDestinationRotationOrder(int code) { mDestinationOrder = code; }

private:
  bool Convert(KFbxAnimCurve* curves[9], double defaults[9]);

  KFbxMatrixSlotSet mSource;
  KFbxMatrixSlotSet mDestination;
  KTime mPeriod{0};
  bool mAlignToPeriod = true;
  bool mUnrollRotation = true;
  bool mReduceKeys = true;
  int mSourceOrder = 0;
  int mDestinationOrder = 0;
  bool mKeyAtStopTime = true;
  bool mWriteTranslation = true;
  bool mForce = false;
  KFbxAnimCurveNode* mSamplingNode = nullptr;
};
