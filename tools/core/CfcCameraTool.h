// CfcCameraTool: base of the camera navigation tools (orbit, pan, dolly,
// roll, zoom, two-dimensional pan, snap orbit). The pivot the navigation
// turns around is shared by every tool and every view: the 3D view resets
// its distance when it lands on a photo. GUI thread only.
#pragma once

#include "framework/CdnTool.h"
#include "geometry/CdnVect.h"

class CfcCameraTool : public CdnTool {
public:
  CfcCameraTool();
  ~CfcCameraTool() override;

  // The point the navigation turns around, in world coordinates, and its
  // distance from the view camera.
  static CdnVect3<double> s_pivot;
  static double s_pivotDistance;
  // Navigation settings of every view, from the preferences
  // "LockAtNearestCam" and "InvertZoomWheel" (the application scene sets them).
  static bool s_lockAtNearestCamera;
  static bool s_invertZoomWheel;
};
