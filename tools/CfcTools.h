// The tools the tool controller creates. Each is a tool of its own type in
// its place of the class tree. The editing tools take the tool base's events
// (the snap-lock keys and the left button); their own behaviour grows in
// place. The override tools that are not built yet take no event.
#pragma once

#include "tools/CfcPolylineTool.h"
#include "tools/CfcTool.h"
// The ruler and reference distance tools live in files of their own.
#include "tools/CfcReferenceDistanceTool.h"
#include "tools/CfcRulerTool.h"
#include "tools/CfcAnimationPathTool.h"
#include "tools/CfcCreatePointsTool.h"
#include "toolcore/CfcCameraTool.h"
// The snap orbit tool lives in a file of its own.
#include "tools/CfcSnapOrbitTool.h"
// The world space and placement tools live in files of their own.
#include "tools/CfcObjectPlacementTool.h"
#include "tools/CfcSnapWSTool.h"

// The select, marker, line and stroke tools and the rectangle zoom live in
// files of their own.
#include "tools/CfcCreateLineTool.h"
#include "tools/CfcMarkerTool.h"
#include "tools/CfcSelectTool.h"
#include "tools/CfcStrokeTool.h"
#include "tools/CfcThumbnailTool.h"
#include "tools/CfcPhotoNavTool.h"

namespace zp {
inline namespace tools {

// Editing tools.
class CfcEmptyTool : public CfcTool {};

// Override tools: the thumbnail strip's tool and the photo navigator live in
// files of their own (included above).

// Orbits about the pivot on a drag (turntable, or trackball with the
// "FreeOrbit" preference); the wheel dollies, an Alt-click flies to a photo.
class CfcOrbitTool : public CfcCameraTool {
public:
  bool AcceptsEvent(CdnToolEvent& event) override;
  void OnButtonDown(CdnToolEvent& event) override;
  void OnMouseDrag(CdnToolEvent& event) override;
  void OnButtonUp(CdnToolEvent& event) override;

  void SetConstraintMode(bool on) { m_constraintMode = on; }
  bool GetConstraintMode() const { return m_constraintMode; }

private:
  bool m_constraintMode = false;
};

// Orbits as the orbit tool does; its release ends the orbit only.
class CfcFreeOrbitTool : public CfcCameraTool {
public:
  // Only ever the modal tool.
  bool AcceptsEvent(CdnToolEvent&) override { return false; }
  void OnButtonDown(CdnToolEvent& event) override;
  void OnMouseDrag(CdnToolEvent& event) override;
  void OnButtonUp(CdnToolEvent& event) override;
};

// Pans with the base handlers.
class CfcPanTool : public CfcCameraTool {
public:
  bool AcceptsEvent(CdnToolEvent& event) override;
};

// A vertical drag dollies along the line of sight as the wheel does (ten
// pixels up are one wheel notch forward), leaving a photo view first; the
// release flies nowhere.
class CfcDollyTool : public CfcCameraTool {
public:
  bool AcceptsEvent(CdnToolEvent& event) override;
  void OnMouseDrag(CdnToolEvent& event) override;
  void OnButtonUp(CdnToolEvent& event) override;
};

// Turns the view camera about its line of sight by the angle the pointer
// sweeps about the view centre (a photo view is left first); the release
// refreshes the camera's angle and distance fields. No press, double click
// or wheel.
class CfcRollTool : public CfcCameraTool {
public:
  bool AcceptsEvent(CdnToolEvent& event) override;
  int GetCursorId(CdnToolEvent&) override { return 9; }
  void OnButtonDown(CdnToolEvent&) override {}
  void OnButtonUp(CdnToolEvent& event) override;
  void OnButtonDblClk(CdnToolEvent&) override {}
  void OnMouseDrag(CdnToolEvent& event) override;
  void OnWheel(CdnToolEvent&) override {}

  // One roll step from the previous to the current pointer position about
  // the centre of the event's 3D view: nothing within 10 pixels of it, at
  // most 0.78 radians per step.
  static void RollStep(CdnToolEvent& event);
};

class Cfc2DpanTool : public CfcCameraTool {
public:
  bool AcceptsEvent(CdnToolEvent& event) override;
  // Shifts a shot view's window by (nx, ny) halves of its size, so that the
  // photo follows the pointer. The tool's drag is the base drag.
  static void PanPhoto(CdnView* view, double nx, double ny);
};

// A vertical drag or the wheel resizes the projection window; the wheel
// zooms a shot view's photo about the pointer.
class CfcZoomTool : public CfcCameraTool {
public:
  bool AcceptsEvent(CdnToolEvent& event) override;
  void OnMouseDrag(CdnToolEvent& event) override;
  void OnWheel(CdnToolEvent& event) override;

  // Widens (positive) or narrows the view camera's projection window by a
  // quarter of `amount` on each side, `amount` clamped to
  // -0.31034482758620685 .. 0.45; a shot view keeps within its photo's zoom
  // limits.
  static void ZoomProjectionWindow(double amount, CdnView* view);
};

}  // namespace tools
}  // namespace zp
