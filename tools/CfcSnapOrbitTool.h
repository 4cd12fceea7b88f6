// CfcSnapOrbitTool: steps a shot view from photo to photo in project order
// (wheel, click, Ctrl with Left/Right) skipping photos that do not show the
// selection anchor, and keeps the pointer over the edited point; the plain
// arrow keys go to the neighbouring photo. In a free view it orbits about
// the camera's target point and its wheel scales the photos' drawing depth.
#pragma once

#include "scenegraph/nodes/CsgTransformParams.h"
#include "toolcore/CfcCameraTool.h"

namespace zp {
inline namespace scenegraph {
class CsgCamera;
}  // namespace scenegraph
inline namespace tools {

class CfcSnapOrbitTool : public CfcCameraTool {
public:
  // Ctrl- or Alt-wheel events of a shot view.
  bool AcceptsEvent(CdnToolEvent& event) override;
  int GetCursorId(CdnToolEvent& event) override;
  void OnButtonDown(CdnToolEvent& event) override;
  void OnButtonUp(CdnToolEvent& event) override;
  void OnMouseDrag(CdnToolEvent& event) override;
  void OnWheel(CdnToolEvent& event) override;
  void OnKeyDown(CdnToolEvent& event) override;
  void OnKeyRepeat(CdnToolEvent& event) override;

  void SaveStartPose(CdnToolEvent& event);
  // One step to the next (stepForward) or previous usable photo.
  void StepToNextShot(CdnToolEvent& event);
  // Command entry points: a step from the active shot view.
  void StepNext();
  void StepPrevious();
  // The nearest calibrated photo lying in a direction (0 right, 1 left,
  // 2 forward, 3 backward) of the view's camera.
  void StepToShotInDirection(CdnToolEvent& event, int direction, bool keepPointer);
  void StepInDirection(CdnToolEvent& event, int direction, int keepPointer) {
    StepToShotInDirection(event, direction, keepPointer != 0);
  }
  // Centres the camera's window on the first selected entity; false when
  // nothing usable is selected.
  bool CenterOnSelection(CsgCamera& camera);

  CsgTransformParams startTransform;
  bool stepForward = true;
  bool stepping = false;

private:
  void StepFromActiveView(bool forward);
};

}  // namespace tools
}  // namespace zp
