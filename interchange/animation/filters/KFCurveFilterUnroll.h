#pragma once
// "Unroll Filter" of the KFCurve family: rewrites the keys of an Euler
// rotation node (layer type 2, children X, Y, Z) so that every key holds the
// equivalent Euler triple nearest the previous key's.

#include "interchange/animation/KFCurveFilter.h"

class KFCurveFilterUnroll : public KFCurveFilter {
public:
  KFCurveFilterUnroll();

  // Refused (status 2): the filter works on rotation nodes only.
  bool Apply(KFCurve& curve) override;
  // Three curves through a temporary rotation node with this filter's order.
  bool Apply(KFCurve** curves, int count) override;
  bool Apply(KFCurveNode& node, bool recursive = true) override;
  // The span, the process-wide threshold and check, order 0.
  void Reset() override;

  double GetQualityThreshold() const { return mQualityThreshold; }
  void SetQualityThreshold(double threshold) { mQualityThreshold = threshold; }
  bool GetQualityCheck() const { return mQualityCheck; }
  void SetQualityCheck(bool on) { mQualityCheck = on; }
  int GetRotationOrder() const { return mRotationOrder; }
  void SetRotationOrder(int order) { mRotationOrder = order; }
  // Set by a caller that keyed the three curves at the same times (an importer
  // keying every channel of every frame): the in-place rewrite then compares
  // only the key counts and end times instead of every key's time. Off by
  // default and after Reset.
  bool GetKeysAligned() const { return mKeysAligned; }
  void SetKeysAligned(bool on) { mKeysAligned = on; }

  // Squared angle (degrees) between the XYZ rotations of a and b over their
  // squared distance; 100 for (nearly) equal triples.
  static double UnrollAngleRatio(const double a[3], const double b[3]);

private:
  bool Unroll(KFCurveNode& node);
  // With `merge`, a curve whose flag is set shares each key's record with the
  // previous key's as a bracket end does, in the same pass.
  void UnrollKeyValues(KFCurve* const* curves, int first, int last, const bool* merge = nullptr) const;
  bool UnrollWholeCurvesInPlace(KFCurve* const* curves, KTime start, KTime stop);

  double mQualityThreshold = 0.25;
  bool mQualityCheck = false;
  int mRotationOrder = 0;
  bool mKeysAligned = false;
};

// "Gimble Killer": inserts keys between consecutive rotation keys whose angles
// are far apart (squared distance 75 or more), each on the rotation path from
// the previous key to the next, as Euler angles close to the previous ones.
class KFCurveFilterGimbleKiller : public KFCurveFilter {
public:
  KFCurveFilterGimbleKiller();

  // Refused (status 2, "Not 3 curve").
  bool Apply(KFCurve& curve) override;
  // Three curves through a temporary rotation node (order 0).
  bool Apply(KFCurve** curves, int count) override;
  bool Apply(KFCurveNode& node, bool recursive = true) override;
  void Reset() override;

  bool GetSyncBeforeKill() const { return mSyncBeforeKill; }
  void SetSyncBeforeKill(bool on) { mSyncBeforeKill = on; }

private:
  bool mSyncBeforeKill = true;
};
