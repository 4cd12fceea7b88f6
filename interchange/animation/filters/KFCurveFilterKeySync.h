#pragma once
// KFCurveFilterKeySync ("FCurve Key Synchronizer"): gives several curves keys
// at the same times within the span without changing their shapes.

#include "interchange/animation/KFCurveFilter.h"

class KFCurveFilterKeySync : public KFCurveFilter {
public:
  // A node apply or check handles at most this many children.
  static constexpr int kMaxCurves = 19;

  KFCurveFilterKeySync();

  // A single curve has nothing to synchronise: false, status index 1.
  bool NeedApply(KFCurve& curve) override;
  // True (status 2 or 3) when the key counts or key times differ.
  bool NeedApply(KFCurve** curves, int count) override;
  // The array check on the curves of the node's direct children (children
  // without a curve are skipped); false with status 4 above kMaxCurves
  // children. recursive is ignored.
  bool NeedApply(KFCurveNode& node, bool recursive = true) override;
  bool Apply(KFCurve& curve) override;
  // False (status 1) below 2 curves; null entries are skipped.
  bool Apply(KFCurve** curves, int count) override;
  // As the node check, then the array apply.
  bool Apply(KFCurveNode& node, bool recursive = true) override;

private:
  // The curves of the node's direct children; false (status 4) when the node
  // has too many children.
  bool GatherChildCurves(KFCurveNode& node, KFCurve** curves, int* count);
};
