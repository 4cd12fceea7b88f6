#include "interchange/animation/filters/KFCurveFilterKeySync.h"
#include "interchange/animation/KFCurveNode.h"
#include "interchange/animation/filters/KFCurveFilterRules.h"

#include <vector>

namespace {

const char* const kKeySyncErrors[] = {"No key", "Left unchanged", "Multiple key count", "Unsynched keys",
                                      "Too many curves"};
constexpr const char* kKeySyncUnchanged = "KeySyncFilter, No key were changed by filter.";

// The non-null entries.
std::vector<KFCurve*> PresentCurves(KFCurve** curves, int count) {
  std::vector<KFCurve*> present;
  for (int i = 0; curves && i < count; ++i)
    if (curves[i]) present.push_back(curves[i]);
  return present;
}

}  // namespace

KFCurveFilterKeySync::KFCurveFilterKeySync() : KFCurveFilter("FCurve Key Synchronizer", kKeySyncErrors, 5) { Reset(); }

bool KFCurveFilterKeySync::NeedApply(KFCurve&) {
  GetStatus().SetLastErrorWithText(1, kKeySyncUnchanged);
  return false;
}

bool KFCurveFilterKeySync::Apply(KFCurve&) {
  GetStatus().SetLastErrorWithText(1, kKeySyncUnchanged);
  return false;
}

bool KFCurveFilterKeySync::NeedApply(KFCurve** curves, int count) {
  const std::vector<KFCurve*> present = PresentCurves(curves, count);
  return kfcurve_filter_rules::NeedKeySync(present.data(), int(present.size()), GetStatus());
}

bool KFCurveFilterKeySync::Apply(KFCurve** curves, int count) {
  const std::vector<KFCurve*> present = PresentCurves(curves, count);
  const int n = int(present.size());
  if (n < 2) {
    GetStatus().SetLastErrorWithText(1, kKeySyncUnchanged);
    return false;
  }
  std::vector<KFCurve*> copies(size_t(n), nullptr);
  bool made = true;
  for (int i = 0; i < n && made; ++i)
    made = (copies[size_t(i)] = present[size_t(i)]->Duplicate()) != nullptr;
  if (made) kfcurve_filter_rules::SyncKeys(present.data(), copies.data(), n, GetStartTime(), GetStopTime());
  for (KFCurve* copy : copies)
    KFCurveDestroy(copy);
  return made;
}

bool KFCurveFilterKeySync::GatherChildCurves(KFCurveNode& node, KFCurve** curves, int* count) {
  *count = 0;
  if (node.GetChildCount() > kMaxCurves) {
    GetStatus().SetLastErrorWithText(4, "KeySyncFilter, Curve count is too mush. No support above 20 curves..");
    return false;
  }
  for (int i = 0; i < node.GetChildCount(); ++i)
    if (KFCurve* curve = node.GetChildAt(i)->GetKFCurve()) curves[(*count)++] = curve;
  return true;
}

bool KFCurveFilterKeySync::NeedApply(KFCurveNode& node, bool) {
  KFCurve* curves[kMaxCurves];
  int count = 0;
  return GatherChildCurves(node, curves, &count) && NeedApply(curves, count);
}

bool KFCurveFilterKeySync::Apply(KFCurveNode& node, bool) {
  KFCurve* curves[kMaxCurves];
  int count = 0;
  return GatherChildCurves(node, curves, &count) && Apply(curves, count);
}
