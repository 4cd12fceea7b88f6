/*
 * Forwards curve copies through a function pointer set at run time, so this code does not call the
 * animation library directly.
 */
#include "interchange/geometry/KFbxLayerCurveCopyHook.h"

#include "interchange/base/system/KFbxMissingHooks.h"

namespace {
KFbxLayerCurveCopyHook gKlcLayerCurveCopy = nullptr;
}  // namespace

// Replaces any earlier hook; null uninstalls it.
void KFbxSetLayerCurveCopyHook(KFbxLayerCurveCopyHook hook) { gKlcLayerCurveCopy = hook; }

bool KFbxCopyLayerCurve(KFbxObject* layer, KFbxProperty& from, KFbxProperty& to) {
  if (!layer) return false;
  if (!gKlcLayerCurveCopy) {
    KFbxReportMissingHook("the layer curve copy (KFbxSetLayerCurveCopyHook)", "the animation library");
    return false;
  }
  return gKlcLayerCurveCopy(layer, from, to);
}
