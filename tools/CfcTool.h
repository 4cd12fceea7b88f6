// CfcTool: the base of the editor's editing tools (selection, markers,
// lines, points, polylines, strokes, rulers, reference distance, placement,
// animation path, world coordinate system, thumbnail strip, photo
// navigator). It adds to the framework's tool what the tool controller
// calls on every editing tool; the snapping, the gizmo and the key grammar
// of the tools grow here. GUI thread only.
#pragma once

#include "framework/CdnTool.h"

class CfcToolController;

class CfcTool : public CdnTool {
public:
  CfcTool();
  ~CfcTool() override;

  // Forgets the interaction's transient state (called before every press,
  // release and key of the tool).
  virtual void Reset();
  // The model changed under the tool (notification 8000000, 1).
  virtual void OnUpdateTool();
  virtual void OnUpdateToolValue(int value);
  // Reset, then repaint the views.
  virtual void ResetAndRefresh();

  CfcToolController* GetController() const;

  // In a photo whose camera is not solved, only tools without this flag
  // (the marker tool) receive events.
  bool m_needsCalibratedView = true;
};
