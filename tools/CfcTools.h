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
#include "tools/core/CfcCameraTool.h"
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

// Editing tools.
class CfcEmptyTool : public CfcTool {};

// Override tools. The thumbnail strip's tool lives in a file of its own.
#include "tools/CfcThumbnailTool.h"

class CfcPhotoNavTool : public CfcTool {
public:
  bool AcceptsEvent(CdnToolEvent&) override { return false; }
  // The navigator is switched on.
  bool IsShown() const { return m_shown; }

private:
  bool m_shown = false;
};

class CfcOrbitTool : public CfcCameraTool {
public:
  void SetConstraintMode(bool on) { m_constraintMode = on; }
  bool GetConstraintMode() const { return m_constraintMode; }

private:
  bool m_constraintMode = false;
};

class CfcFreeOrbitTool : public CfcCameraTool {};
class CfcPanTool : public CfcCameraTool {};
class CfcDollyTool : public CfcCameraTool {};
class CfcRollTool : public CfcCameraTool {};
class Cfc2DpanTool : public CfcCameraTool {
public:
  // Shifts a shot view's window by (nx, ny) halves of its size, so that the
  // photo follows the pointer (the two-dimensional pan's own handlers are
  // not built yet).
  static void PanPhoto(CdnView* view, double nx, double ny);
};

class CfcZoomTool : public CfcCameraTool {
public:
  // Widens (positive) or narrows the view camera's projection window by a
  // quarter of `amount` on each side, `amount` clamped to
  // -0.31034482758620685 .. 0.45; a shot view keeps within its photo's zoom
  // limits.
  static void ZoomProjectionWindow(double amount, CdnView* view);
};
