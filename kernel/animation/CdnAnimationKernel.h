// CdnAnimationKernel: the camera path of the movie animation and the movie
// output settings. The path mirrors the project's key frames (database kind
// 12) as splines over a key parameter k = 0, 1, 2 ... (one per key in time
// order) plus a time-warp spline from key time (ms) to k. Key-frame edits go
// straight to the database (none is undoable) and rebuild the path. The
// movie settings are the data items 24000003-24000032. GUI thread only.
//
// Key-frame fields as the path reads them: fieldOfView is the focal length
// (mm), tension the view value, tag the shot id.
#pragma once

#include "database/elements/CdnCollection.h"
#include "framework/CdnSpline.h"
#include "geometry/CdnVect.h"
#include "geometry/CdnSplineQuaternionDelta.h"
#include "kernel/base/CdnSubKernel.h"

#include <cstdint>
#include <vector>

namespace zp {
inline namespace database {
class CdnKeyFrame;
}  // namespace database
inline namespace kernels {

class CdnAnimationKernel : public CdnSubKernel {
public:
  static constexpr std::int32_t kFirstItem = 24000002, kLastItem = 24000033;
  static constexpr std::int32_t kFormatsItem = 24000003, kFormatItem = 24000004, kOptionsItem = 24000007;
  static constexpr std::int32_t kWidthItem = 24000008, kHeightItem = 24000009, kFrameRateItem = 24000010;
  static constexpr std::int32_t kFormatCheckItem = 24000011, kAspectItem = 24000014, kKeepAspectItem = 24000015;
  static constexpr std::int32_t kPathItem = 24000016, kMovPathItem = 24000017, kQualityItem = 24000019;
  static constexpr std::int32_t kPresetListItem = 24000020, kPresetItem = 24000021;
  // Refreshed with the format and the options; no behaviour of its own.
  static constexpr std::int32_t kFormatFollowerItem = 24000018;
  static constexpr std::int32_t kAviFormat = 24000022;
  // Presets (values of kPresetItem): "Custom..." changes nothing; the five
  // after it are accepted but not listed.
  static constexpr std::int32_t kCustomPreset = 24000023;
  static constexpr std::int32_t kPreset720x540At30 = 24000024, kPreset720x576At25 = 24000025;
  static constexpr std::int32_t kPreset1920x1080At25 = 24000026, kPreset320x240At25 = 24000027;
  static constexpr std::int32_t kPreset640x480At25 = 24000028;
  static constexpr std::int32_t kHd1080Preset = 24000029, kHd720Preset = 24000030, kLargePreset = 24000031;
  static constexpr std::int32_t kMobileVideoPreset = 24000032;

  CdnAnimationKernel();
  ~CdnAnimationKernel() override;

  void RegisterIds() override;
  // ApplyData and QueryData of the movie items (ids outside the block are ignored).
  void ExecuteCommand(CdnDataControl& record) override;
  void UpdateCommand(CdnDataControl& record) override;

  void ResetMovieSettings();

  // The camera at t (ms) through the time warp.
  CdnVect3<double> GetPositionAt(double t) const;
  CdnVect4<double> GetOrientationAt(double t) const;
  double GetFocalLengthAt(double t) const;
  double GetViewValueAt(double t) const;
  // Key parameter of the time-warp key at exactly t; -1 when none.
  int GetKeyIndexAt(double t) const;
  // 0 below 1; DBL_MAX beyond the last key.
  double GetKeyTime(int i) const;
  int GetKeyFrameCount() const { return m_keyParameters.Count(); }
  // The time warp: key parameter at t (linear between keys).
  double GetKeyParameterAt(double t) const { return m_timeWarp.EvaluateLinear(t); }

  CdnKeyFrame* FindKeyFrameAt(double t) const;
  CdnKeyFrame* FindNearestKeyFrame(double t) const;
  int FindNearestKeyFrameIndex(double t) const;
  CdnKeyFrame* GetKeyFrame(int i) const;

  // The database takes the key frame.
  bool AddKeyFrame(CdnKeyFrame* keyFrame);
  // Shifts the keys from the new key's time on by the preferred gap first.
  bool InsertKeyFrame(CdnKeyFrame* keyFrame);
  // Copies everything but the time.
  bool UpdateKeyFrame(CdnKeyFrame* target, const CdnKeyFrame* source);
  bool DeleteAllKeyFrames();
  // The following keys close the gap; false when no key frame has time t.
  bool DeleteKeyFrameAt(double t);
  // Key frames are ordered by whole milliseconds (equal ones collapse).
  bool MoveKeyFrame(double oldTime, double newTime);
  bool SpaceKeyFramesEvenly(double step);
  // Every key frame at t or later gets time - delta; no rebuild.
  bool ShiftKeyFrames(double t, double delta);
  // position = s M (position - T); orientation turned by M (row-major); no rebuild.
  bool TransformKeyFrames(const CdnVect3<double>& translation, const double rotation[9], double scale);
  // Mirrors the database's key frames; true when there is at least one.
  bool RebuildPath();
  void ClearPath();

  std::int32_t preset = kHd720Preset;
  std::int32_t format = kAviFormat;
  std::int32_t width = 1280;
  std::int32_t height = 720;
  double frameRate = 30.0;
  std::int32_t quality = 75;
  CdnString outputPath;
  CdnString defaultFileName;
  double aspectRatio = 16.0 / 9.0;
  bool keepAspect = true;

private:
  CdnDatabase* Db() const { return GetDatabase(); }
  std::vector<CdnKeyFrame*> KeyFramesByWholeMs() const;
  void RefreshItems(std::initializer_list<std::int32_t> ids);

  CdnSplineLinear<CdnVect3<double>> m_position;
  CdnSplineLinear<double> m_focal;
  CdnSpline<CdnQuaternion, CdnVect3<double>, CdnSplineQuaternionDelta> m_orientation;
  CdnCollection<double> m_keyParameters;
  CdnSplineLinear<double> m_viewValue;
  CdnSplineLinear<std::int32_t> m_shot;
  CdnSplineLinear<double> m_timeWarp;
};

}  // namespace kernels
}  // namespace zp
