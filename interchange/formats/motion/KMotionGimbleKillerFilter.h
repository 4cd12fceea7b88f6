#pragma once
// KMotionGimbleKillerFilter: over the three Euler rotation curves of a node,
// makes each key's angles the equivalent triple nearest the previous key's,
// and where two keys still differ by a large rotation inserts keys on the
// shortest rotation path between them.

#include "interchange/animation/KFCurveFilter.h"

#include <vector>

class KFCurveNode;

class KMotionGimbleKillerFilter : public KFCurveFilter {
public:
  KMotionGimbleKillerFilter();

  bool NeedApply(KFCurve&) override { return false; }
  bool NeedApply(KFCurve**, int count) override { return count == 3; }
  // Node checks: animated, a rotation node, a curve on each channel.
  bool NeedApply(KFCurveNode& node, bool recursive = true) override;
  bool Apply(KFCurve&) override { return false; }
  bool Apply(KFCurve** curves, int count) override;
  // The node checks, then its rotation order and its curves in channel order.
  bool Apply(KFCurveNode& node, bool recursive = true) override;
  // The kit's name of the node form of Apply.
  bool ApplyToNode(KFCurveNode& node) { return Apply(node); }
  void Reset() override;

  bool IsKeySyncEnabled() const { return mKeySync; }
  void SetKeySyncEnabled(bool on) { mKeySync = on; }
  int GetRotationOrder() const { return mRotationOrder; }
  void SetRotationOrder(int order) { mRotationOrder = order; }

private:
  bool CheckNode(KFCurveNode& node, KFCurve* curves[4], int& count);
  // Replaces the node's keys between start and stop by the working keys
  // through the node's own replacement (joining turns at the span's ends
  // for Euler angles, lengths for four channels).
  void ReplaceInNode(const std::vector<KTime>& times, const std::vector<double>& angles, KFCurve** curves, int count,
                     KTime start, KTime stop);

  int mRotationOrder = 0;
  bool mKeySync = true;
  int mNodeKind = 0;
  KFCurveNode* mNode = nullptr;  // during Apply on a node
};
