#pragma once
// KFbxSceneLightSettings: the scene-wide lighting options that are not scene
// objects: ambient colour, fog, and shadows with their shadow planes. Each
// scene owns one.

#include "interchange/base/math/KFbxVector.h"
#include "interchange/base/objects/KFbxError.h"
#include "interchange/scene/nodes/KFbxColor.h"

#include <vector>

struct KFbxShadowPlane {
  bool mEnable = true;
  KFbxVector4 mOrigin{0.0, 0.0, 0.0, 0.0};
  KFbxVector4 mNormal{0.0, 1.0, 0.0, 0.0};
};

class KFbxSceneLightSettings {
public:
  enum EError { eIndexOutOfRange = 0, eErrorCount };

  KFbxSceneLightSettings();
  KFbxSceneLightSettings(const KFbxSceneLightSettings&) = delete;
  KFbxSceneLightSettings& operator=(const KFbxSceneLightSettings&) = delete;

  // Ambient (0.4, 0.4, 0.4, 0), fog off, white (alpha 0), mode 0, 0.3 to
  // 1000, density 0.002, shadows off at intensity 0, no planes.
  void RestoreDefaultSettings();
  // Colours clamped, the other values as they stand, the planes in order.
  void Assign(const KFbxSceneLightSettings& other);

  void SetAmbientColor(const KFbxColor& color) { mAmbientColor.Assign(color); }
  KFbxColor GetAmbientColor() const { return mAmbientColor; }

  void SetFogEnable(bool enable) { mFogEnable = enable; }
  bool GetFogEnable() const { return mFogEnable; }
  void SetFogColor(const KFbxColor& color) { mFogColor.Assign(color); }
  KFbxColor GetFogColor() const { return mFogColor; }
  void SetFogMode(int mode) { mFogMode = mode; }
  int GetFogMode() const { return mFogMode; }
  void SetFogDensity(double density) { mFogDensity = density; }
  double GetFogDensity() const { return mFogDensity; }
  // Kept within [0, fog end].
  void SetFogStart(double start);
  double GetFogStart() const { return mFogStart; }
  // Kept at or above the fog start.
  void SetFogEnd(double end);
  double GetFogEnd() const { return mFogEnd; }

  void SetShadowEnable(bool enable) { mShadowEnable = enable; }
  bool GetShadowEnable() const { return mShadowEnable; }
  // Kept within [0, 300].
  void SetShadowIntensity(double intensity);
  double GetShadowIntensity() const { return mShadowIntensity; }
  void AddShadowPlane(const KFbxShadowPlane& plane) { mShadowPlanes.push_back(plane); }
  int GetShadowPlaneCount() const { return int(mShadowPlanes.size()); }
  // Null with "Index out of range." outside the list; valid until the list changes.
  KFbxShadowPlane* GetShadowPlane(int index);
  void RemoveAllShadowPlanes() { mShadowPlanes.clear(); }

  KFbxError& GetError() { return mError; }
  int GetLastErrorID() const { return mError.GetLastErrorID(); }
  const char* GetLastErrorString() const { return mError.GetLastErrorText(); }

private:
  KFbxColor mAmbientColor;
  bool mFogEnable = false;
  KFbxColor mFogColor;
  int mFogMode = 0;
  double mFogStart = 0.3;
  double mFogEnd = 1000.0;
  double mFogDensity = 0.002;
  bool mShadowEnable = false;
  double mShadowIntensity = 0.0;
  std::vector<KFbxShadowPlane> mShadowPlanes;
  KFbxError mError;
};
