#include "interchange/animation/KFCurveFilter.h"
#include "interchange/animation/KFCurveNode.h"
#include "interchange/animation/filters/KFCurveFilterUnroll.h"
#include "interchange/base/animation/KFCurveAnimationDefaults.h"

#include <cstdint>
#include <limits>

KFCurveFilter::KFCurveFilter(const char* name, const char* const* errorTexts, int errorCount)
    : mName(name ? name : ""), mStatus(errorTexts, errorCount) {}

bool KFCurveFilter::NeedApply(KFCurve&) { return true; }

bool KFCurveFilter::NeedApply(KFCurve** curves, int count) {
  for (int i = 0; curves && i < count; ++i)
    if (curves[i]) NeedApply(*curves[i]);
  return true;
}

void KFCurveFilter::Reset() {
  mStart = KTime(std::numeric_limits<int64_t>::min() + 1);
  mStop = KTime(std::numeric_limits<int64_t>::max());
}

int KFCurveFilter::GetFirstKeyIndex(KFCurve& curve) const {
  if (curve.GetKeyCount() == 0) return -1;
  KTime first = curve.GetKeyTime(0);
  KTime at = mStart > first ? mStart : first;
  double position = curve.FindKey(at);
  return position < 1.0 ? 0 : int(position);
}

int KFCurveFilter::GetStopKeyIndex(KFCurve& curve) const {
  const int count = curve.GetKeyCount();
  if (count == 0) return -1;
  KTime last = curve.GetKeyTime(count - 1);
  KTime at = mStop < last ? mStop : last;
  double position = curve.FindKey(at);
  int index = position < 0.0 ? 0 : int(position);
  return index > count - 1 ? count - 1 : index;
}

bool KFCurveFilter::ApplyToCurves(KFCurve** curves, int count) {
  for (int i = 0; curves && i < count; ++i)
    if (curves[i]) Apply(*curves[i]);
  return true;
}

bool KFCurveFilter::NeedApply(KFCurveNode& node, bool recursive) {
  if (recursive)
    for (int i = 0; i < node.GetChildCount(); ++i)
      NeedApply(*node.GetChildAt(i), true);
  if (KFCurve* curve = node.GetKFCurve()) NeedApply(&curve, 1);
  return true;
}

bool KFCurveFilter::ApplyToNode(KFCurveNode& node, bool recursive) {
  if (recursive)
    for (int i = 0; i < node.GetChildCount(); ++i)
      Apply(*node.GetChildAt(i), true);
  if (KFCurve* curve = node.GetKFCurve()) Apply(*curve);
  return true;
}

void KFCurveApplyRotationFilter(KFCurveNode* node, KTime start, KTime stop) {
  const int mode = KFCurveGetRotationFilterMode();
  if (!node || (mode != 1 && mode != 2)) return;
  KFCurveFilterGimbleKiller killer;
  KFCurveFilterUnroll unroll;
  KFCurveFilter& filter = mode == 1 ? static_cast<KFCurveFilter&>(killer) : unroll;
  filter.SetStartTime(start);
  filter.SetStopTime(stop);
  filter.Apply(*node, true);
}
