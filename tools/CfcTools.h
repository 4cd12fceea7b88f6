// The tools the tool controller creates. Each is a tool of its own type in
// its place of the class tree. The editing tools take the tool base's events
// (the snap-lock keys and the left button); their own behaviour grows in
// place. The override tools that are not built yet take no event.
#pragma once

#include "catalog/generated/CatalogIds.h"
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

#include <memory>

namespace zp {
inline namespace tools {

// Editing tools.

// The editing tool that does nothing; its status line is the start hint
// "Start by loading at least two photographs ..." unless another was set.
class CfcEmptyTool : public CfcTool {
public:
  static constexpr int kStartHintMessage = kMsgStartHint;
  int GetMessageId() override { return m_helpTextId == -1 ? kStartHintMessage : m_helpTextId; }
  // -1 gives back the start hint.
  void SetHelpTextId(int id) { m_helpTextId = id; }

private:
  int m_helpTextId = -1;
};

// Override tools: the thumbnail strip's tool and the photo navigator live in
// files of their own (included above).

// Orbits about the pivot on a drag (turntable, or trackball with the
// "FreeOrbit" preference); the wheel dollies, an Alt-click flies to a photo.
// Draws the pivot.
class CfcOrbitTool : public CfcCameraTool {
public:
  bool AcceptsEvent(CdnToolEvent& event) override;
  // 1 with the plain middle button (it pans), else 8.
  int GetCursorId(CdnToolEvent& event) override;
  void OnButtonDown(CdnToolEvent& event) override;
  void OnMouseDrag(CdnToolEvent& event) override;
  void OnButtonUp(CdnToolEvent& event) override;
  void Draw(CdnView* view) override;

  void SetConstraintMode(bool on) { m_constraintMode = on; }
  bool GetConstraintMode() const { return m_constraintMode; }

private:
  bool m_constraintMode = false;
};

// The modal orbit of a ring centred on the view: inside the ring a drag
// orbits about the pivot, outside it rolls about the view's centre (nothing
// on a photo). The ring and, inside it, the pivot are drawn.
class CfcFreeOrbitTool : public CfcCameraTool {
public:
  // Only ever the modal tool.
  bool AcceptsEvent(CdnToolEvent&) override { return false; }
  int GetCursorId(CdnToolEvent& event) override;
  void OnButtonDown(CdnToolEvent& event) override;
  void OnMouseMove(CdnToolEvent& event) override;
  void OnMouseDrag(CdnToolEvent& event) override;
  void OnButtonUp(CdnToolEvent& event) override;
  void Draw(CdnView* view) override;

  // A quarter of the view's smaller side, in window pixels.
  void UpdateRadius(CdnView* view);
  double GetRadius() const { return m_radius; }
  bool IsOutsideRing() const { return m_outsideRing; }

private:
  double m_radius = 1.0;
  bool m_outsideRing = false;
};

// Pans with the base handlers; the release refreshes the camera's angle and
// distance fields.
class CfcPanTool : public CfcCameraTool {
public:
  bool AcceptsEvent(CdnToolEvent& event) override;
  int GetCursorId(CdnToolEvent&) override { return 1; }
  void OnButtonUp(CdnToolEvent& event) override;
};

// A vertical drag moves the camera along its line of sight, relative to the
// camera at the press: the square root of the travelled share of the view
// height times the target distance (1.5 times the pivot's distance), up
// forward, down back. The plain middle button pans; the wheel dollies.
class CfcDollyTool : public CfcCameraTool {
public:
  CfcDollyTool();
  ~CfcDollyTool() override;
  bool AcceptsEvent(CdnToolEvent& event) override;
  // 1 with the plain middle button, else 5.
  int GetCursorId(CdnToolEvent& event) override;
  void OnButtonDown(CdnToolEvent& event) override;
  void OnMouseDrag(CdnToolEvent& event) override;
  void OnButtonUp(CdnToolEvent& event) override;

private:
  // The camera editor of the gesture, holding the camera as it was at the
  // press; null between gestures.
  std::unique_ptr<CsgFreeCamEditor> m_editor;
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
  int GetCursorId(CdnToolEvent&) override { return 1; }
  // Shifts a shot view's window by (nx, ny) halves of its size, so that the
  // photo follows the pointer; a panorama, or a view while a stitch is
  // selected, turns by the angles of that shift instead. The tool's drag is
  // the base drag.
  static void PanPhoto(CdnView* view, double nx, double ny);
};

// Sets a camera node from a camera parameter record for a photo of width x
// height pixels: the record's position and rotation, the projection window
// of its focal and principal point at near 0.001 and far 5000, and the
// record as both of the node's camera records.
void SetCameraFromCamParam(const CdnCamParam& record, CsgCamera& camera, int width, int height);

// The photo-view pan by the name its callers go by.
inline void PanPhotoView(CdnView* view, double dx, double dy) { Cfc2DpanTool::PanPhoto(view, dx, dy); }

// A vertical drag or the wheel resizes the projection window (both refresh
// the field of view); the wheel zooms a shot view's photo about the
// pointer; the plain middle button pans the photo of a shot view.
class CfcZoomTool : public CfcCameraTool {
public:
  bool AcceptsEvent(CdnToolEvent& event) override;
  // 1 with the plain middle button, else 20.
  int GetCursorId(CdnToolEvent& event) override;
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
