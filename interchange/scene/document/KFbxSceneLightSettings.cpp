/*
 * Sets, copies and limits the scene's ambient, fog and shadow options. The setters here clamp
 * instead of failing, so the fog keeps 0 <= start <= end; only a bad shadow plane index records an
 * error in mError.
 */
#include "interchange/scene/document/KFbxSceneLightSettings.h"

namespace {
const char* const kErrors[] = {"Index out of range."};
}  // namespace

KFbxSceneLightSettings::KFbxSceneLightSettings() : mError(kErrors, KFbxSceneLightSettings::eErrorCount) {
  RestoreDefaultSettings();
}

void KFbxSceneLightSettings::RestoreDefaultSettings() {
  mAmbientColor.Set(0.4, 0.4, 0.4, 0.0);
  mFogEnable = false;
  mFogColor.Set(1.0, 1.0, 1.0, 0.0);
  mFogMode = 0;
  mFogStart = 0.3;
  mFogEnd = 1000.0;
  mFogDensity = 0.002;
  mShadowEnable = false;
  mShadowIntensity = 0.0;
  mShadowPlanes.clear();
}

// The last error is not copied. Fog start and end are written directly, without the setters,
// because the source object already keeps them in order.
void KFbxSceneLightSettings::Assign(const KFbxSceneLightSettings& other) {
  if (&other == this) return;
  mAmbientColor.Assign(other.mAmbientColor);
  mFogColor.Assign(other.mFogColor);
  mFogEnable = other.mFogEnable;
  mFogMode = other.mFogMode;
  mFogStart = other.mFogStart;
  mFogEnd = other.mFogEnd;
  mFogDensity = other.mFogDensity;
  mShadowEnable = other.mShadowEnable;
  mShadowIntensity = other.mShadowIntensity;
  mShadowPlanes = other.mShadowPlanes;
}

// The limit is the current end, so a range that moves up needs SetFogEnd first: with the default
// end of 1000, SetFogStart(2000) stores 1000.
void KFbxSceneLightSettings::SetFogStart(double start) {
  mFogStart = start > mFogEnd ? mFogEnd : start < 0.0 ? 0.0 : start;
}

void KFbxSceneLightSettings::SetFogEnd(double end) { mFogEnd = end > mFogStart ? end : mFogStart; }

void KFbxSceneLightSettings::SetShadowIntensity(double intensity) {
  mShadowIntensity = intensity < 0.0 ? 0.0 : intensity > 300.0 ? 300.0 : intensity;
}

KFbxShadowPlane* KFbxSceneLightSettings::GetShadowPlane(int index) {
  if (index < 0 || index >= GetShadowPlaneCount()) {
    mError.SetLastError(eIndexOutOfRange);
    return nullptr;
  }
  return &mShadowPlanes[size_t(index)];
}
