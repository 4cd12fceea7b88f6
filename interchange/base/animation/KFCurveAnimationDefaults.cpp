/*
 * Holds one process-wide record of animation settings and answers plain getters and setters from
 * it. Setters store what they are given, with no range check and no lock, so a change reaches the
 * next getter call at once. The record also borrows a pointer to the current time warp set, a
 * small table of id and node pairs. The free lookup functions go through that pointer and treat a
 * missing set like a failed lookup.
 */
#include "interchange/base/animation/KFCurveAnimationDefaults.h"

namespace {

// The initial values are all constants, so the global below is ready before dynamic initializers
// elsewhere run; a member needing a run-time value would end that guarantee.
struct AnimationDefaults {
  int rotationFilterMode = 2;
  double unrollTolerance = 0.25;
  bool unrollPathTest = false;
  bool reduceConstantKeys = true;
  bool keepOneKey = true;
  double translationPrecision = 5e-13;
  double rotationPrecision = 0.0005;
  double scalingPrecision = 5e-13;
  double otherPrecision = 5e-13;
  int64_t layerMergePeriod = 1539538600;  // 46,186,158,000 ticks a second / 30
  KFCurveTimeWarpSet* timeWarps = nullptr;
};

AnimationDefaults gAnimationDefaults;

}  // namespace

int KFCurveGetRotationFilterMode() { return gAnimationDefaults.rotationFilterMode; }
void KFCurveSetRotationFilterMode(int mode) { gAnimationDefaults.rotationFilterMode = mode; }
double KFCurveGetUnrollFilterTolerance() { return gAnimationDefaults.unrollTolerance; }
void KFCurveSetUnrollFilterTolerance(double tolerance) { gAnimationDefaults.unrollTolerance = tolerance; }
bool KFCurveGetUnrollFilterPathTest() { return gAnimationDefaults.unrollPathTest; }
void KFCurveSetUnrollFilterPathTest(bool on) { gAnimationDefaults.unrollPathTest = on; }
bool KFCurveGetReduceConstantKeys() { return gAnimationDefaults.reduceConstantKeys; }
void KFCurveSetReduceConstantKeys(bool on) { gAnimationDefaults.reduceConstantKeys = on; }
bool KFCurveGetKeepOneKey() { return gAnimationDefaults.keepOneKey; }
void KFCurveSetKeepOneKey(bool on) { gAnimationDefaults.keepOneKey = on; }
double KFCurveGetTranslationPrecision() { return gAnimationDefaults.translationPrecision; }
void KFCurveSetTranslationPrecision(double precision) { gAnimationDefaults.translationPrecision = precision; }
double KFCurveGetRotationPrecision() { return gAnimationDefaults.rotationPrecision; }
void KFCurveSetRotationPrecision(double precision) { gAnimationDefaults.rotationPrecision = precision; }
double KFCurveGetScalingPrecision() { return gAnimationDefaults.scalingPrecision; }
void KFCurveSetScalingPrecision(double precision) { gAnimationDefaults.scalingPrecision = precision; }
double KFCurveGetOtherPrecision() { return gAnimationDefaults.otherPrecision; }
void KFCurveSetOtherPrecision(double precision) { gAnimationDefaults.otherPrecision = precision; }
// The period is kept as a raw tick count, so it is wrapped here and unwrapped with Get() in the
// setter.
KTime KFCurveGetLayerMergePeriod() { return KTime(gAnimationDefaults.layerMergePeriod); }
void KFCurveSetLayerMergePeriod(KTime period) { gAnimationDefaults.layerMergePeriod = period.Get(); }

// Keeps ids unique, which lets Find stop at its first match. A replaced entry keeps its position.
void KFCurveTimeWarpSet::Add(int id, KFCurveNode* node) {
  for (auto& entry : mEntries)
    if (entry.first == id) {
      entry.second = node;
      return;
    }
  mEntries.emplace_back(id, node);
}

KFCurveNode* KFCurveTimeWarpSet::Find(int id) const {
  for (const auto& entry : mEntries)
    if (entry.first == id) return entry.second;
  return nullptr;
}

// Nodes need not be unique: after Add(7, n) and Add(3, n) this yields 7, the earlier entry. On
// failure *id is left as it was, and id may be null when only membership matters.
bool KFCurveTimeWarpSet::FindId(const KFCurveNode* node, int* id) const {
  for (const auto& entry : mEntries)
    if (entry.second == node) {
      if (id) *id = entry.first;
      return true;
    }
  return false;
}

// Only the pointer is stored, so the set has to outlive its use here; pass null before destroying
// it.
void KFCurveSetTimeWarpSet(KFCurveTimeWarpSet* set) { gAnimationDefaults.timeWarps = set; }
KFCurveTimeWarpSet* KFCurveGetTimeWarpSet() { return gAnimationDefaults.timeWarps; }

KFCurveNode* KFCurveFindTimeWarp(int id) {
  return gAnimationDefaults.timeWarps ? gAnimationDefaults.timeWarps->Find(id) : nullptr;
}

bool KFCurveGetTimeWarpId(const KFCurveNode* node, int* id) {
  // The null test matters because Add accepts a null node, which FindId would otherwise match.
  return node && gAnimationDefaults.timeWarps && gAnimationDefaults.timeWarps->FindId(node, id);
}
