/*
 * Turns a request on a node, an object or a whole stack into calls on single curves. The composite
 * forms collect curve pointers into an array and hand it to the virtual array form, whose base
 * version calls the single-curve form on each non-null entry. Derived filters can therefore
 * override either level and still be reached from above. The span set on the filter is not applied
 * here; derived filters read it directly or through the key index helpers, which convert it to
 * positions on a given curve.
 */
#include "interchange/animation/filters/KFbxAnimCurveFilter.h"
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/filters/KFCurveFilterRules.h"

#include <cmath>
#include <vector>

// The span starts as 0 to 0, because a constructor cannot reach a derived Reset. Derived
// constructors call Reset themselves to open it.
KFbxAnimCurveFilter::KFbxAnimCurveFilter(const char* name, const char* const* errorTexts, int errorCount)
    : mName(name ? name : ""), mStatus(errorTexts, errorCount) {}

void KFbxAnimCurveFilter::Reset() {
  mStart = KTime(kfcurve_filter_rules::kSpanStart);
  mStop = KTime(kfcurve_filter_rules::kSpanStop);
}

bool KFbxAnimCurveFilter::NeedApply(KFbxAnimCurve&) { return true; }

bool KFbxAnimCurveFilter::NeedApply(KFbxAnimCurve** curves, int count) {
  for (int i = 0; curves && i < count; ++i)
    if (curves[i]) NeedApply(*curves[i]);
  return true;
}

// A curve that fails does not stop the ones after it; at most it leaves its error in the status.
bool KFbxAnimCurveFilter::Apply(KFbxAnimCurve** curves, int count) {
  for (int i = 0; curves && i < count; ++i)
    if (curves[i]) Apply(*curves[i]);
  return true;
}

namespace {

// The curves of a node's channels, null entries included.
std::vector<KFbxAnimCurve*> NodeCurves(KFbxAnimCurveNode& node) {
  std::vector<KFbxAnimCurve*> curves;
  for (unsigned i = 0; i < node.GetChannelsCount(); ++i)
    for (int j = 0; j < node.GetCurveCount(int(i)); ++j)
      curves.push_back(node.GetCurve(int(i), j));
  return curves;
}

}  // namespace

bool KFbxAnimCurveFilter::NeedApply(KFbxAnimCurveNode& node) {
  if (!node.IsAnimated(false)) return false;
  std::vector<KFbxAnimCurve*> curves = NodeCurves(node);
  return NeedApply(curves.data(), int(curves.size()));
}

bool KFbxAnimCurveFilter::Apply(KFbxAnimCurveNode& node) {
  if (!node.IsAnimated(false)) return false;
  std::vector<KFbxAnimCurve*> curves = NodeCurves(node);
  return Apply(curves.data(), int(curves.size()));
}

bool KFbxAnimCurveFilter::GatherAndRun(bool apply, KFbxObject* object, KFbxAnimStack* stack, bool ofStack) {
  // ofStack tells a deliberate absence of an object from a missing argument. Both refusals leave
  // the status untouched.
  if (!stack || (!ofStack && !object)) return false;
  KPtrArray<KFbxAnimCurve*> gathered;
  if (ofStack)
    KFbxAnimCurveNode::GetCurvesOfStack(stack, gathered);
  else
    KFbxAnimCurveNode::GetCurvesOfObject(object, stack, gathered);
  std::vector<KFbxAnimCurve*> curves;
  for (int i = 0; i < gathered.GetCount(); ++i)
    curves.push_back(gathered[i]);
  // The virtual array form does the work, so a filter that overrides it, such as the key
  // synchronizer, sees the curves of an object or stack as one set.
  return apply ? Apply(curves.data(), int(curves.size())) : NeedApply(curves.data(), int(curves.size()));
}

bool KFbxAnimCurveFilter::NeedApply(KFbxObject* object, KFbxAnimStack* stack) {
  return GatherAndRun(false, object, stack, false);
}
bool KFbxAnimCurveFilter::Apply(KFbxObject* object, KFbxAnimStack* stack) {
  return GatherAndRun(true, object, stack, false);
}
bool KFbxAnimCurveFilter::NeedApply(KFbxAnimStack* stack) { return GatherAndRun(false, nullptr, stack, true); }
bool KFbxAnimCurveFilter::Apply(KFbxAnimStack* stack) { return GatherAndRun(true, nullptr, stack, true); }

namespace {

// Key position of the later of (span start, first key) or the earlier of
// (span stop, last key); false without keys.
bool SpanKeyPosition(KFbxAnimCurve& curve, KTime spanEnd, bool atStart, double* position) {
  const int count = curve.GetKeyCount();
  if (count == 0) return false;
  KTime t;
  if (atStart) {
    const KTime first = curve.GetKeyTime(0);
    t = spanEnd > first ? spanEnd : first;
  } else {
    const KTime last = curve.GetKeyTime(count - 1);
    t = spanEnd < last ? spanEnd : last;
  }
  int hint = 0;
  *position = curve.FindKey(t, &hint);
  return true;
}

// FindKey may place a time outside the keys, for instance when the span starts after the last one.
// With 5 keys, 7.2 becomes 4 and -1 becomes 0, so the result is a valid index whenever the curve
// has keys.
int ClampKeyIndex(double index, int count) {
  if (index < 0.0) return 0;
  return index > count - 1 ? count - 1 : int(index);
}

}  // namespace

int KFbxAnimCurveFilter::GetStartKey(KFbxAnimCurve& curve) const {
  double position = 0.0;
  if (!SpanKeyPosition(curve, mStart, true, &position)) return -1;
  return ClampKeyIndex(std::floor(position), curve.GetKeyCount());
}

int KFbxAnimCurveFilter::GetStopKey(KFbxAnimCurve& curve) const {
  double position = 0.0;
  if (!SpanKeyPosition(curve, mStop, false, &position)) return -1;
  // For a stop between keys 1 and 2 this gives 2, while GetStopKeyIndex truncates to 1. The two
  // start variants agree, since floor and truncation differ only below zero, where both clamp to
  // 0.
  return ClampKeyIndex(std::ceil(position), curve.GetKeyCount());
}

int KFbxAnimCurveFilter::GetStartKeyIndex(KFbxAnimCurve& curve) const {
  double position = 0.0;
  if (!SpanKeyPosition(curve, mStart, true, &position)) return -1;
  return ClampKeyIndex(std::trunc(position), curve.GetKeyCount());
}

int KFbxAnimCurveFilter::GetStopKeyIndex(KFbxAnimCurve& curve) const {
  double position = 0.0;
  if (!SpanKeyPosition(curve, mStop, false, &position)) return -1;
  return ClampKeyIndex(std::trunc(position), curve.GetKeyCount());
}

// out needs room for count entries. On a null array the function returns before writing outCount,
// so callers set it to 0 beforehand.
void KFbxAnimCurveFilter::GetKFCurves(KFbxAnimCurve** curves, int count, KFCurve** out, int* outCount) {
  if (!curves || !out) return;
  int n = 0;
  for (int i = 0; i < count; ++i)
    if (curves[i])
      if (KFCurve* curve = curves[i]->GetKFCurve()) out[n++] = curve;
  if (outCount) *outCount = n;
}
