// Rubber-band rectangle of a drag in an OpenGL view. IdnToolRectTracker keeps
// and draws the rectangle in view pixels (y downwards); its owner reads the
// rectangle fields directly. CdnToolRectTracker is the small tool that
// combines it with CdnTool. The tracker selects nothing. GUI thread only.
#pragma once

#include "framework/CdnTool.h"
#include "geometry/CdnRect.h"

namespace zp {
inline namespace kernels {

class IdnToolRectTracker {
public:
  virtual ~IdnToolRectTracker();
  // Left button with Shift and Alt, without Ctrl and Meta.
  virtual bool AcceptsEvent(CdnToolEvent& event);
  virtual int GetCursorId(CdnToolEvent& event);  // -1
  virtual void StartTracking(CdnToolEvent& event);
  // Both rectangles become (0, 0, 0, 0).
  virtual void Reset(CdnToolEvent& event);
  // Current rectangle from the press point to the pointer (corners kept as
  // dragged), the viewport from the event's view, and a repaint request.
  virtual void Track(CdnToolEvent& event);
  virtual void Notify6(int argument);
  // Draws the current rectangle; in XOR mode the previous one is drawn first,
  // which erases it. Nothing before the first drag (empty viewport).
  virtual void Draw(CdnView* view);

  bool eraseByXor = true;
  CdnRect current{0, 0, 0, 0};
  CdnRect previous{0, 0, 0, 0};
  CdnRect viewport{0, 0, 0, 0};
};

class CdnToolRectTracker : public IdnToolRectTracker, public CdnTool {
public:
  CdnToolRectTracker();
  ~CdnToolRectTracker() override;

  bool AcceptsEvent(CdnToolEvent& event) override { return IdnToolRectTracker::AcceptsEvent(event); }
  int GetCursorId(CdnToolEvent& event) override { return IdnToolRectTracker::GetCursorId(event); }
  void OnButtonDown(CdnToolEvent& event) override { StartTracking(event); }
  // Resets the rectangles and asks for a final repaint (tool flag 3 set
  // around it in XOR mode).
  void OnButtonUp(CdnToolEvent& event) override;
  void OnMouseDrag(CdnToolEvent& event) override { Track(event); }
  void Notify28(int argument) override { Notify6(argument); }
  void Draw(CdnView* view) override { IdnToolRectTracker::Draw(view); }
};

}  // namespace kernels
}  // namespace zp
