/*
 * Lets the user place and move 3D points with the mouse and draws them as dots over the scene.
 * Mouse moves pick the point under the pointer and make it the edited one; a press on empty space
 * snaps and appends a new point, while a press on a hovered point leaves it to the drag that
 * follows. Drags and the release write the snapped position into points[editIndex]. An editIndex
 * equal to points.size() stands for the next, not yet placed point. The snapper keeps its state
 * between events, so the handlers share one plane, one anchor set and one last result.
 */
#include "tools/CfcCreatePointsTool.h"

#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcThumbnailsView.h"
#include "editor/CfcToolView.h"
#include "kernel/tools/CfckToolProperties.h"
#include "scenegraph/drawing/CsgDrawContext.h"

#include <GL/gl.h>

#include <cmath>

namespace zp {
inline namespace tools {

namespace {

void HighlightStripKey(int index) {
  if (Cfc3DView* active = GetActive3DView())
    if (CfcThumbnailsView* strip = active->GetThumbnailsView()) strip->HighlightKeyFrame(index);
}

// The size is set before glBegin because OpenGL rejects glPointSize between glBegin and glEnd.
// Size and colour stay changed afterwards; Draw's attribute push and pop undoes that.
void PointsDot(float size, int r, int g, int b, const CdnVect3<double>& p) {
  glPointSize(size);
  glColor3ub(GLubyte(r), GLubyte(g), GLubyte(b));
  glBegin(GL_POINTS);
  glVertex3d(p.x, p.y, p.z);
  glEnd();
}

}  // namespace

CfcCreatePointsTool::CfcCreatePointsTool() = default;
CfcCreatePointsTool::~CfcCreatePointsTool() = default;

void CfcCreatePointsTool::Activate() {
  CfcTool::Activate();
  m_snap.SetSnapKinds(CfcSnapEvent::kVertices | CfcSnapEvent::kEdges | CfcSnapEvent::kFaces | CfcSnapEvent::kLocators);
  m_snap.ClearSnapState();
  m_snap.ClearCandidateAxes();
  hoverIndex = -1;
  editIndex = 0;
  selectedIndex = -1;
}

// Only the points are dropped here; the hover, edit and selection indices keep their values until
// Activate resets them.
void CfcCreatePointsTool::Deactivate() {
  points.clear();
  CfcTool::Deactivate();
}

void CfcCreatePointsTool::AddPoint(const CsgIntersectionElement& element) {
  // Only the position is taken over from the element; its other data does not reach the stored
  // point.
  points.emplace_back(element.point);
  editIndex = std::uint32_t(points.size() - 1);
}

// With one to three points the plane goes through the first one, from the fourth on through the
// last. Without points it goes through currentPoint.
CfcTool::Vec CfcCreatePointsTool::GetPlaneReference() const {
  if (points.empty()) return currentPoint;
  if (points.size() <= 3) return points.front().point;
  return points.back().point;
}

void CfcCreatePointsTool::SetPlaneReference(Cfc3DView* view) {
  if (view) m_snap.SetWorkingPlaneFacingView(view->GetDrawContext(), GetPlaneReference());
}

// Returns the first point in list order that lies closer than the snapping tolerance, not the
// nearest: with a tolerance of 10, point 0 at 8 pixels wins over point 1 at 2 pixels. Gives -1
// when nothing is in reach or there is no draw context.
int CfcCreatePointsTool::FindPointIn(const std::vector<CsgIntersectionElement>& points, Cfc3DView* view, int x, int y) {
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  if (!ctx) return -1;
  const CdnVect2<int> at = ctx->FlipY(CdnVect2<int>{x, y});
  const double radius = ctx->GetSnappingTolerance();
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double world[4] = {points[i].point.x, points[i].point.y, points[i].point.z, 1};
    const CdnVect2<int> pixel = ctx->WorldToViewportPixel(world);
    if (std::hypot(double(pixel.x - at.x), double(pixel.y - at.y)) < radius) return int(i);
  }
  return -1;
}

void CfcCreatePointsTool::UpdateHover(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.GetView());
  if (!view) return;
  m_snap.ResetForView(view->GetDrawContext());
  const int found = FindPointAt(view, event.x, event.y);
  m_snap.ResetForView(view->GetDrawContext());
  hoverIndex = -1;
  // A dragged point lies under the pointer all the time, so it must not count as hovered by
  // itself.
  if (found >= 0 && !(dragging && std::uint32_t(found) == editIndex)) {
    hoverIndex = found;
    currentPoint = points[std::size_t(found)].point;
  }
}

void CfcCreatePointsTool::AddAnchor(int index, bool replace) {
  if (index < 0 || std::size_t(index) >= points.size()) return;
  const CsgIntersectionElement& p = points[std::size_t(index)];
  // A point with exactly one observation gives no anchor; points with none or with several do.
  if (p.observations.size() == 1) return;
  if (replace)
    m_snap.SetPointList(p.point);
  else
    m_snap.AddAnchorPoint(p.point);
}

void CfcCreatePointsTool::UpdateSnap(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.GetView());
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  if (!ctx) return;
  const CdnVect2<int> window = ctx->FlipY(CdnVect2<int>{event.x, event.y});
  if (event.flags & kToolCtrl) {
    // Feature snapping off for this step: only the snapping plane.
    m_snap.SetSnapKinds(0);
    m_snap.ClearCandidateAxes();
  } else {
    if (m_snap.GetTarget().kind == 0) m_snap.ResetPlane(ctx);
    m_snap.ApplyToolProperties(m_toolTypeId);
    m_snap.SetAnchorPoint(currentPoint);
    if (!points.empty()) {
      const std::uint32_t n = std::uint32_t(points.size());
      const std::uint32_t e = editIndex;
      // Anchors come from the edited point's neighbours and the list's ends, never from the edited
      // point. With 5 points and editIndex 2 they are 0, 1, 3 and 4; for a new point after 4
      // others (editIndex 4) only point 3.
      if (e > 0 && e < n) {
        AddAnchor(0, false);
        if (e > 1) AddAnchor(int(e - 1), false);
        if (e < n - 1 && n > 3) AddAnchor(int(e + 1), false);
      }
      if (n != e + 1) AddAnchor(int(n - 1), false);
    }
    // The axis lines run through this step's anchors only.
    if (CfckToolProperties* record = CfcSnapEvent::GetToolProperties(m_toolTypeId); record && record->GetSnapAxes()) {
      m_snap.ClearCandidateAxes();
      m_snap.SetAxisConstraints(nullptr);
    }
    SetPlaneReference(view);
  }
  if (m_snap.Snap(window, ctx)) {
    const std::int32_t kind = m_snap.GetTarget().kind;
    // Only a vertex or locator hit moves currentPoint, which is the anchor of the next step; edge,
    // face and plane results leave it.
    if (kind == CfcSnapEvent::kVertices || kind == CfcSnapEvent::kLocators) currentPoint = m_snap.GetSnappedPosition();
  }
  // The kinds were emptied for this step only, so they are put back whether or not the snap
  // succeeded.
  if (event.flags & kToolCtrl)
    m_snap.SetSnapKinds(CfcSnapEvent::kVertices | CfcSnapEvent::kEdges | CfcSnapEvent::kFaces |
                        CfcSnapEvent::kLocators);
}

void CfcCreatePointsTool::OnMouseMove(CdnToolEvent& event) {
  dragging = false;
  HighlightStripKey(-1);
  if (auto* view = dynamic_cast<Cfc3DView*>(event.GetView())) {
    UpdateHover(event);
    if (hoverIndex >= 0) {
      editIndex = std::uint32_t(hoverIndex);
      HighlightStripKey(hoverIndex);
    }
    view->Refresh();
  }
  CfcTool::OnMouseMove(event);
}

void CfcCreatePointsTool::OnButtonDown(CdnToolEvent& event) {
  if (hoverIndex >= 0) return;
  auto* view = dynamic_cast<Cfc3DView*>(event.GetView());
  // editIndex must point past the end before UpdateSnap, so that the last existing point serves as
  // an anchor for the new one.
  if (!view) return;
  // The position under the pointer (the snapping plane when nothing else).
  editIndex = std::uint32_t(points.size());
  UpdateSnap(event);
  const bool first = points.empty();
  CsgIntersectionElement element(m_snap.GetSnappedPosition());
  AddPoint(element);
  if (first) currentPoint = element.point;
}

void CfcCreatePointsTool::OnMouseDrag(CdnToolEvent& event) {
  dragging = true;
  auto* view = dynamic_cast<Cfc3DView*>(event.GetView());
  if (!view || !IsEditing()) return;
  UpdateSnap(event);
  if (IsEditing()) points[editIndex].point = m_snap.GetSnappedPosition();
  view->Refresh();
}

void CfcCreatePointsTool::OnButtonUp(CdnToolEvent& event) {
  dragging = false;
  if (IsEditing()) {
    points[editIndex].point = m_snap.GetSnappedPosition();
    m_snap.SetPointList(points[editIndex].point);
  }
  // Ends the edit by selecting the slot after the last point.
  editIndex = std::uint32_t(points.size());
  CfcTool::OnButtonUp(event);
}

void CfcCreatePointsTool::Draw(CdnView* view) {
  auto* toolView = dynamic_cast<CfcToolView*>(view);
  if (!toolView) return;
  auto* view3d = dynamic_cast<Cfc3DView*>(view);
  CsgDrawContext* ctx = view3d ? view3d->GetDrawContext() : nullptr;
  CfcTool::Draw(view);
  if (!ctx || !ctx->GetDrawAnimationPath() || points.empty()) return;
  glPushAttrib(GL_ENABLE_BIT | GL_POINT_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
  glDisable(GL_LIGHTING);
  glEnable(GL_POINT_SMOOTH);
  glEnable(GL_LINE_SMOOTH);
  // Without the depth test, points behind geometry stay visible and later dots paint over earlier
  // ones, which the layering below relies on.
  glDisable(GL_DEPTH_TEST);
  glLineWidth(ctx->GetLineWidth() / 2);
  glPointSize(12);
  if (hoverIndex >= 0 && std::size_t(hoverIndex) < points.size())
    PointsDot(16, 255, 255, 255, points[std::size_t(hoverIndex)].point);
  // Each point is a 12 pixel blue dot over a 16 pixel one that shows as its rim: white when
  // hovered, cyan when selected, dark blue otherwise. Hovering wins over selection.
  for (std::size_t i = 0; i < points.size(); ++i) {
    const bool hovered = int(i) == hoverIndex;
    if (!hovered) PointsDot(16, 2, 2, 50, points[i].point);
    if (int(i) == selectedIndex && !hovered) PointsDot(16, 0, 203, 203, points[i].point);
    PointsDot(12, 2, 2, 244, points[i].point);
  }
  glPopAttrib();
}

}  // namespace tools
}  // namespace zp
