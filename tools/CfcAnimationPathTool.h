// CfcAnimationPathTool: the camera animation path in the 3D view. It shows
// the path and one dot per key frame, picks a key frame by its dot, creates,
// updates and deletes key frames from the view camera and plays the path in
// the active 3D view on timer 1000 (interval 1000 / frame rate ms; at a key
// frame with a photo the timer holds 1200 ms). It is the key-frame timeline
// of the thumbnails strip. GUI thread only.
#pragma once

#include "editor/IfcKeyFrameTimeline.h"
#include "framework/CdnTimersOwner.h"
#include "tools/CfcCreatePointsTool.h"

#include <cstdint>

namespace zp {
inline namespace database {
class CdnKeyFrame;
}  // namespace database
inline namespace kernels {
class CdnAnimationKernel;
}  // namespace kernels
inline namespace scenegraph {
class CsgCamera;
}  // namespace scenegraph
inline namespace editor {
class Cfc3DView;
}  // namespace editor
inline namespace tools {

class CfcAnimationPathTool : public CfcCreatePointsTool, public CdnTimersOwner, public IfcKeyFrameTimeline {
public:
  static constexpr std::int32_t kPlaybackTimer = 1000;
  static constexpr std::int32_t kToolType = 22;

  CfcAnimationPathTool();
  ~CfcAnimationPathTool() override;

  bool AcceptsEvent(CdnToolEvent& event) override;
  void OnButtonDown(CdnToolEvent& event) override;
  void OnButtonUp(CdnToolEvent& event) override;
  void OnMouseDrag(CdnToolEvent&) override {}
  void OnKeyDown(CdnToolEvent& event) override;
  void Activate() override;
  void Deactivate() override;
  void Draw(CdnView* view) override;
  bool Restart() override { return true; }
  void OnTimer(std::int32_t id) override;

  // The photo of the key frame nearest to the playback time, faded in and
  // out around it (only while playing).
  void DrawExtra(CdnView* view);

  // IfcKeyFrameTimeline.
  bool IsPlaying() const override { return playing; }
  std::vector<Key> GetKeys() const override;

  bool CreateKeyFrame();
  bool UpdateSelectedKeyFrame();
  bool DeleteKeyFrame(bool hovered);
  bool DeleteAllKeyFrames();
  void TogglePlay(bool fromSelected);
  // Stops a running playback; true when one ran.
  bool StopPlayback();
  // Appends a key frame one gap after the last (time 0 for the first) from
  // the camera, or from the active view's camera without one.
  bool AppendKeyFrame(CsgCamera* camera = nullptr);
  // Inserts a key frame from the camera one gap after the given time,
  // moving every later key frame one gap later.
  bool InsertKeyFrameAfter(double time, CsgCamera* camera);
  void ReloadPoints();
  double GetAnimationDuration() const;
  double GetKeyFrameGap() const;
  void SetHoverIndex(int index);
  // The path camera at t (ms) on the camera node: position, rotation and
  // focal length (film width 32). Shown in a 3D view (the active view's
  // camera by default), the focal length is of the view's part above its
  // thumbnail strip.
  void ApplyPathCamera(CsgCamera* camera, double t, Cfc3DView* shownIn = nullptr) const;
  void ShowPlaybackFrame();

  double GetPlaybackFraction() const { return playbackFraction; }
  bool IsNearKeyFrame() const { return nearKeyFrame; }
  int GetKeyPauseMs() const { return keyPauseMs; }

  // The animation kernel the tool edits (null: the editor's).
  static void SetAnimationKernel(CdnAnimationKernel* kernel);
  static CdnAnimationKernel* GetAnimationKernel(const CfcEditorContext& editor);
  CdnAnimationKernel* GetAnimationKernel() const { return GetAnimationKernel(m_editor); }

protected:
  virtual void OnPlaybackStarted() {}
  virtual void OnPlaybackStopped() {}

private:
  // A key frame from the camera (null: the active view's) at the time.
  CdnKeyFrame* KeyFrameFromCamera(CsgCamera* camera, double time) const;
  void StopPlaybackTimer();

  bool playing = false;
  bool nearKeyFrame = false;
  std::int32_t keyPauseMs = 1200;
  Vec pressPoint{0, 0, 0};
  double playbackFraction = 0;
  bool pausing = false;
};

}  // namespace tools
}  // namespace zp
