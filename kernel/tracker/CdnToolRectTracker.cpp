/*
 * Turns drag events into a rectangle in view pixels and draws it as a stippled outline. Tracking
 * stores the corners and, given a view, its bounds, then requests a redraw; Draw works from those
 * stored fields. Button release clears the rectangles before the last redraw.
 */
#include "kernel/tracker/CdnToolRectTracker.h"

#include "framework/qt/CdnView.h"

#include <GL/gl.h>

namespace zp {
inline namespace kernels {

IdnToolRectTracker::~IdnToolRectTracker() = default;

bool IdnToolRectTracker::AcceptsEvent(CdnToolEvent& event) {
  const std::uint32_t f = event.flags;
  return (f & kToolLeftButton) && (f & kToolShift) && (f & kToolAlt) && !(f & kToolCtrl) && !(f & kToolMeta);
}

int IdnToolRectTracker::GetCursorId(CdnToolEvent&) { return -1; }

void IdnToolRectTracker::StartTracking(CdnToolEvent& event) { Track(event); }

void IdnToolRectTracker::Reset(CdnToolEvent&) {
  current.Set(0, 0, 0, 0);
  previous = current;
}

void IdnToolRectTracker::Track(CdnToolEvent& event) {
  // Corners are not sorted: a press at (50, 40) dragged to (20, 10) gives left 50 and right 20,
  // which a line loop draws equally well.
  current.Set(event.pressX, event.pressY, event.x, event.y);
  if (!event.view) return;
  CdnWinRect rect;
  event.view->GetViewRect(rect);
  viewport.Set(rect.left, rect.top, rect.right, rect.bottom);
  event.view->Redraw();
}

void IdnToolRectTracker::Notify6(int) {}

namespace {
void DrawTrackerLoop(const CdnRect& r) {
  glBegin(GL_LINE_LOOP);
  glVertex2i(r.left, r.top);
  glVertex2i(r.left, r.bottom);
  glVertex2i(r.right, r.bottom);
  glVertex2i(r.right, r.top);
  glEnd();
}
}  // namespace

void IdnToolRectTracker::Draw(CdnView*) {
  if (viewport.left == viewport.right && viewport.top == viewport.bottom) return;
  glPushAttrib(GL_CURRENT_BIT | GL_LINE_BIT | GL_POLYGON_BIT | GL_LIGHTING_BIT | GL_TRANSFORM_BIT | GL_ENABLE_BIT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // Bottom is passed before top so that y grows downwards, as in the stored pixels.
  glOrtho(viewport.left, viewport.right, viewport.bottom, viewport.top, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // Moves integer vertices off pixel boundaries, where rounding could light a neighbouring pixel.
  glTranslated(0.375, 0.375, 0.0);
  if (eraseByXor) {
    glEnable(GL_COLOR_LOGIC_OP);
    glLogicOp(GL_XOR);
  }
  glColor3ub(255, 255, 255);
  glDisable(GL_LIGHTING);
  glLineWidth(1.0f);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glEnable(GL_LINE_STIPPLE);
  glLineStipple(1, 0x5555);
  if (eraseByXor) {
    // XOR with the same colour twice restores a pixel, so previous must still hold the loop drawn
    // last.
    DrawTrackerLoop(previous);
    previous = current;
  }
  DrawTrackerLoop(current);
  // Each matrix stack needs its own pop; glPopAttrib then restores the caller's matrix mode.
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}

CdnToolRectTracker::CdnToolRectTracker() { SetFlag3(false); }

CdnToolRectTracker::~CdnToolRectTracker() = default;

void CdnToolRectTracker::OnButtonUp(CdnToolEvent& event) {
  Reset(event);
  if (eraseByXor) {
    SetFlag3(true);
    if (event.view) event.view->Redraw();
    SetFlag3(false);
  } else if (event.view) {
    event.view->Redraw();
  }
}

}  // namespace kernels
}  // namespace zp
