#pragma once
// "Unroll Filter": rewrites the keys of three Euler rotation curves so that
// every key holds, among the equivalent Euler triples of its rotation, the one
// nearest the previous key.

#include "interchange/animation/filters/KFbxAnimCurveFilter.h"

// The process-wide unroll defaults (the animation defaults' Unroll Filter
// tolerance, 0.25, and path test, off), read by both unroll filters' Reset.
double KFbxUnrollDefaultQualityThreshold();
void KFbxSetUnrollDefaultQualityThreshold(double threshold);
bool KFbxUnrollDefaultQualityTest();
void KFbxSetUnrollDefaultQualityTest(bool on);

class KFbxAnimFilterUnroll : public KFbxAnimCurveFilter {
public:
  KFbxAnimFilterUnroll();

  bool NeedApply(KFbxAnimCurve& curve) override;
  bool NeedApply(KFbxAnimCurve** curves, int count) override;
  bool NeedApply(KFbxAnimCurveNode& node) override;
  bool NeedApply(KFbxObject* object, KFbxAnimStack* stack) override;
  bool NeedApply(KFbxAnimStack* stack) override;
  bool Apply(KFbxAnimCurve& curve) override;
  bool Apply(KFbxAnimCurve** curves, int count) override;
  bool Apply(KFbxAnimCurveNode& node) override;
  bool Apply(KFbxObject* object, KFbxAnimStack* stack) override;
  bool Apply(KFbxAnimStack* stack) override;
  void Reset() override;

  double GetQualityThreshold() const { return mQualityThreshold; }
  void SetQualityThreshold(double threshold) { mQualityThreshold = threshold; }
  bool GetQualityTest() const { return mQualityTest; }
  void SetQualityTest(bool on) { mQualityTest = on; }
  bool GetCleanTangents() const { return mCleanTangents; }
  void SetCleanTangents(bool on) { mCleanTangents = on; }
  void SetRotationOrder(int code) { mRotationOrder = code; }
  int GetRotationOrder() const { return mRotationOrder; }
  // Layer type of the last curve node examined (2: Euler rotation).
  int GetNodeKind() const { return mNodeKind; }
  void SetNodeKind(int kind) { mNodeKind = kind; }

private:
  // The node checks; fills curves with the first curve of each channel.
  bool CheckNode(KFbxAnimCurveNode& node, KFbxAnimCurve* curves[3], bool takeOrder);

  double mQualityThreshold = 0.25;
  bool mQualityTest = false;
  bool mCleanTangents = false;
  int mRotationOrder = 0;
  int mNodeKind = 0;
};
