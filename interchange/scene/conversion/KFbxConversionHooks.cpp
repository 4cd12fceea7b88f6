#include "interchange/scene/conversion/KFbxConversionHooks.h"

#include "interchange/base/system/KFbxMissingHooks.h"

#include <mutex>

namespace {

// Process-wide by design: the libraries above this one install their
// implementations here once, when they are linked (before main), and every
// scene of the process reaches them through this seam.
std::mutex gConversionHooksLock;
KFbxConversionCurveHooks gConversionCurveHooks;
bool gConversionCurveHooksSet = false;
KFbxConversionClusterHook gConversionClusterHook = nullptr;

}  // namespace

void KFbxSetConversionCurveHooks(const KFbxConversionCurveHooks* hooks) {
  std::lock_guard<std::mutex> lock(gConversionHooksLock);
  gConversionCurveHooksSet = hooks != nullptr;
  gConversionCurveHooks = hooks ? *hooks : KFbxConversionCurveHooks();
}

const KFbxConversionCurveHooks* KFbxGetConversionCurveHooks() {
  {
    std::lock_guard<std::mutex> lock(gConversionHooksLock);
    if (gConversionCurveHooksSet) return &gConversionCurveHooks;
  }
  KFbxReportMissingHook("the conversions' curve access (KFbxSetConversionCurveHooks)", "the animation library");
  return nullptr;
}

void KFbxSetConversionClusterHook(KFbxConversionClusterHook hook) {
  std::lock_guard<std::mutex> lock(gConversionHooksLock);
  gConversionClusterHook = hook;
}

void KFbxTransformClusters(KFbxNode* node, const KFbxAffineMat44& after) {
  KFbxConversionClusterHook hook;
  {
    std::lock_guard<std::mutex> lock(gConversionHooksLock);
    hook = gConversionClusterHook;
  }
  if (hook)
    hook(node, after);
  else
    KFbxReportMissingHook("the conversions' skin clusters (KFbxSetConversionClusterHook)", "the geometry library");
}
