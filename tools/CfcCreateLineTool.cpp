/*
 * Lets the user draw a two-point line, or pick an existing one and move its ends, on photos or in
 * the scene. A press selects or adds a point in m_points, a drag moves it to the snap target or to
 * a marker in the photo, and the release ends the edit. Markers in two or more photos are
 * triangulated into the point's position, and points with a marker elsewhere are then laid onto a
 * common plane. The result reaches the scene through CommitLine, called on a click away, on
 * validation and on deactivation. m_editIndex, m_highlightIndex, m_editedLine and the snap state
 * m_snap tie these steps together.
 */
#include "tools/CfcCreateLineTool.h"

#include "calibration/solver/Triangulation.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "kernel/application/CfckKernel.h"
#include "kernel/tools/CfckToolProperties.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "tools/CfcCameraNavigation.h"
#include "tools/CfcCreatePointsTool.h"
#include "tools/CfcMarkerGlyph.h"

#include <QtCore/Qt>
#include <QtWidgets/QInputDialog>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zp {
inline namespace tools {

namespace {

using LineVec = CdnVect3<double>;
using LineVec2 = CdnVect2<double>;

constexpr std::int32_t kCreateLineToolType = 1;
constexpr std::int32_t kMarkerToolTypeForLines = 13;

CfcEditorKernel* LineKernel(const CfcEditorContext& editor) { return editor.Kernel(); }

CdnDatabase* LineDatabase(const CfcEditorContext& editor) {
  CfcEditorKernel* kernel = LineKernel(editor);
  return kernel ? kernel->Database() : nullptr;
}

CfckToolProperties* LineProperties(const CfcEditorContext& editor, std::int32_t type) {
  CfcEditorKernel* kernel = LineKernel(editor);
  return kernel ? kernel->App().GetToolProperties(type) : nullptr;
}

// The snapping switch and the corner preview switch of the tool's record.
bool LineSnappingOn(const CfcEditorContext& editor) {
  // Without a property record snapping counts as on, while the corner preview below counts as off.
  CfckToolProperties* p = LineProperties(editor, kCreateLineToolType);
  return !p || p->GetLineOption1();
}
bool LineCornerPreviewOn(const CfcEditorContext& editor) {
  CfckToolProperties* p = LineProperties(editor, kCreateLineToolType);
  return p && p->GetLineOption2();
}

// A view returned from here is on a shot and has a draw context, which LineImagePoint uses without
// a check.
Cfc3DView* LineLockedView(CdnView* view) {
  auto* view3d = dynamic_cast<Cfc3DView*>(view);
  return view3d && view3d->IsOnShot() && view3d->GetDrawContext() ? view3d : nullptr;
}

std::int32_t LineViewShotId(Cfc3DView* view) {
  CsgCamera* camera = view ? view->GetShotCamera() : nullptr;
  return camera ? camera->GetShotId() : -1;
}

LineVec2 LineImagePoint(Cfc3DView* view, int x, int y) {
  // The half pixel aims at the middle of the pixel rather than its corner.
  return view->GetDrawContext()->WindowToImagePoint(x + 0.5, y + 0.5);
}

// The shot's photo as 8-bit RGB, or null.
const CdnImageT<CdnColor>* LinePhoto(CdnShot* shot) {
  return shot ? dynamic_cast<const CdnImageT<CdnColor>*>(shot->GetImage(-1)) : nullptr;
}

// Succeeds when the shot exists, its camera is valid and its parameters can be read; on false the
// contents of out must not be used.
bool LineCamera(CdnDatabase* db, std::int32_t shotId, CdnCamParam& out) {
  CdnShot* shot = db ? db->GetShot(shotId) : nullptr;
  return shot && shot->GetCamera().IsValid() && shot->GetCamera().GetCamParam(out, kFirstElementId);
}

// The corner mark, in window pixels (offset 0.375).
void LineDrawCornerMark(CsgDrawContext* ctx, const CdnVect2<double>& pixel) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  DrawCrossMark(ctx, pixel, 0.375);
  glPopAttrib();
}

void LineVertex(const LineVec& p) { glVertex3d(p.x, p.y, p.z); }

}  // namespace

CfcCreateLineTool::CfcCreateLineTool() {
  m_toolTypeId = kCreateLineToolType;
  CsgDrawContext::GetToolColor(m_toolColour);
}

CfcCreateLineTool::~CfcCreateLineTool() = default;

CdnShot* CfcCreateLineTool::ViewShot(Cfc3DView* view) const {
  CdnDatabase* db = LineDatabase(m_editor);
  const std::int32_t id = LineViewShotId(view);
  return db && id != -1 ? db->GetShot(id) : nullptr;
}

// A held snap ties the point to a lock or to axes. While it lasts, markers do not triangulate the
// point, and a release drops its markers.
bool CfcCreateLineTool::SnapHeld() const { return m_snap.IsLocked() || m_snap.HasAxes(); }

int CfcCreateLineTool::ProposeWindowSize(int width, int height) {
  // Grows with the square root of the photo's area: 4000 by 3000 gives 2 * 3.9 = 7.8, cut to 7. A
  // photo of 1024 by 768 gives 2 and is raised to the minimum of 3.
  const int n = int(2 * std::sqrt(double(width) * height / 786432.0));
  return n < 3 ? 3 : n;
}

bool CfcCreateLineTool::AcceptsEvent(CdnToolEvent& event) {
  // Key events go by the base class, with Escape added. Pointer events need the left button
  // without Alt, which the camera handlers use for their click, and a view that is on a shot.
  if (event.key != 0) return CfcTool::AcceptsEvent(event) || event.key == Qt::Key_Escape;
  return (event.flags & kToolLeftButton) && !(event.flags & kToolAlt) && LineLockedView(event.view);
}

// ---------------------------------------------------------------------------
// Point list.

void CfcCreateLineTool::AddPoint(const Element& element) {
  m_points.push_back(element);
  // Hands on the index of the point before the new one: -1 for the first point, 0 for the second.
  // InsertPoint passes the new point's own index.
  OnPointAdded(int(m_points.size()) - 2);
  m_snap.ClearLocks();
}

void CfcCreateLineTool::InsertPoint(const Element& element, int index) {
  // An index past the end appends: 9 in a list of two becomes 2.
  index = std::clamp(index, 0, int(m_points.size()));
  m_points.insert(m_points.begin() + index, element);
  OnPointAdded(index);
  m_snap.ClearLocks();
}

void CfcCreateLineTool::SetPoint(int index, const Element& element) {
  if (index < 0 || index >= int(m_points.size())) return;
  // The extra value belongs to the place in the list, so it is carried over when the element there
  // is replaced.
  const std::int32_t flag = m_points[index].extra;
  m_points[index] = element;
  m_points[index].extra = flag;
  OnPointMoved(index);
  // Locks last through repeated moves of one point, as in a drag, and are dropped when another
  // point is moved, since they were meant for the former.
  if (index != m_lastMovedIndex) m_snap.ClearLocks();
  m_lastMovedIndex = index;
}

void CfcCreateLineTool::SetPointPosition(int index, const Vec& position) {
  if (index < 0 || index >= int(m_points.size())) return;
  m_points[index].point = position;
  OnPointMoved(index);
  // Unlike SetPoint, this keeps the point's kind and markers and passes the points on to the
  // edited line at once, so the line in the scene follows the drag.
  if (m_editedLine) m_editedLine->SetElements(m_points);
  if (index != m_lastMovedIndex) m_snap.ClearLocks();
  m_lastMovedIndex = index;
}

void CfcCreateLineTool::RemovePoint(int index) {
  if (index < 0 || index >= int(m_points.size()) || !CanRemovePoint(index)) return;
  m_points.erase(m_points.begin() + index);
  m_triangulated.erase(index);
}

// Gives the highlighted point, else the one being edited, else the mean of the points; false when
// there are none. The camera handlers ask the selected tool for this point and orbit or pan about
// it.
bool CfcCreateLineTool::GetSnappedPoint(Vec& out) {
  if (m_highlightIndex >= 0 && m_highlightIndex < int(m_points.size())) {
    out = m_points[m_highlightIndex].point;
    return true;
  }
  if (m_editIndex >= 0 && m_editIndex < int(m_points.size())) {
    out = m_points[m_editIndex].point;
    return true;
  }
  if (m_points.empty()) return false;
  Vec sum(0, 0, 0);
  for (const Element& e : m_points)
    sum = sum + e.point;
  out = sum * (1.0 / double(m_points.size()));
  return true;
}

// The plane goes through the first point, so that a second point set without a target lies at a
// matching depth. Before there is a point it goes through the scene's centre, or the origin
// without a scene.
void CfcCreateLineTool::SetPlaneReference(Cfc3DView* view) {
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  if (!ctx) return;
  Vec reference(0, 0, 0);
  if (!m_points.empty())
    reference = m_points.front().point;
  else if (CfcScene* scene = m_editor.Scene())
    reference = scene->GetSceneCenter();
  m_snap.SetWorkingPlaneFacingView(ctx, reference);
}

void CfcCreateLineTool::ApplyProperties() {
  Cfc3DView* view = GetActive3DView();
  if (!view) return;
  m_snap.ApplyToolSnapProperties(kCreateLineToolType);
  view->Refresh();
}

CsgLine* CfcCreateLineTool::PickLine(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  if (!ctx) return nullptr;
  // A separate snap event restricted to edges, so that looking for a line leaves the tool's own
  // snap state as it is.
  CfcSnapEvent pick;
  pick.SetSnapKinds(CfcSnapEvent::kEdges);
  view->makeCurrent();
  if (!pick.Snap(ctx->FlipY(CdnVect2<int>(event.x, event.y)), ctx, nullptr, nullptr,
                 m_editedLine ? m_editedLine->GetId() : 0))
    return nullptr;
  auto* line = dynamic_cast<CsgLine*>(pick.GetTargetNode());
  // A line object with several edges is refused, because the tool works on lines with two ends.
  return line && line->GetEdges().size() == 1 ? line : nullptr;
}

// Writes the points into the edited line and lets go of it, or makes a new line when there are
// exactly two points. m_points is left as it is, so callers that start anew call Clear afterwards.
// Nothing happens with fewer than two points.
void CfcCreateLineTool::CommitLine() {
  if (m_points.size() < 2) return;
  if (m_editedLine) {
    m_editedLine->SetElements(m_points);
    m_editedLine = nullptr;
    return;
  }
  CfcEditorKernel* kernel = LineKernel(m_editor);
  if (m_points.size() != 2 || !kernel) return;
  auto* line = new CsgLine;
  for (const Element& e : m_points)
    line->AddElement(e);
  // The scene graph takes the new line over; it is not deleted here.
  kernel->Kernel().SceneGraph().AddObject(line, false, false);
}

// Leaves m_editedLine alone. Callers that want to be rid of the line reset it themselves or call
// CommitLine first.
void CfcCreateLineTool::Clear() {
  m_points.clear();
  m_triangulated.clear();
  m_editIndex = 0;
}

int CfcCreateLineTool::CancelOperation() {
  Clear();
  if (Cfc3DView* view = GetActive3DView()) view->Refresh();
  return -1;
}

void CfcCreateLineTool::EditLine(CsgLine* line) {
  m_editedLine = line;
  m_points.clear();
  m_triangulated.clear();
  if (line) {
    const std::vector<Element>& elements = line->GetElements();
    // A line without stored elements gives free points instead: at most its first two positions,
    // converted from the line's coordinates to world coordinates.
    if (elements.size() < 2) {
      const std::vector<Vec> ends = line->GetPointPositions();
      for (std::size_t i = 0; i < ends.size() && i < 2; ++i)
        m_points.emplace_back(line->PointToWorld(ends[i]));
    } else {
      m_points = elements;
      // Both ends count as already triangulated. With two entries ReprojectOthers finds no plane
      // to use, so moving one end does not shift the other.
      m_triangulated = {{0, m_points[0].point}, {1, m_points[1].point}};
    }
  }
  // An index equal to the number of points means that no point is being edited, and a press in the
  // open then appends.
  m_editIndex = int(m_points.size());
}

void CfcCreateLineTool::ClearMarkers() {
  m_triangulated.clear();
  // Clears the highlighted point's markers, or those of every point when none is highlighted. The
  // triangulated positions are forgotten in both cases.
  for (int i = 0; i < int(m_points.size()); ++i)
    if (m_highlightIndex < 0 || i == m_highlightIndex) m_points[i].observations.clear();
  m_snap.ClearLocks();
}

// ---------------------------------------------------------------------------
// Activation.

void CfcCreateLineTool::Activate() {
  CfcTool::Activate();
  m_snap.SetSnapKinds(LineSnappingOn(m_editor) ? 15 : CfcSnapEvent::kEdges);
  m_snap.ClearSnapState();
  m_highlightIndex = m_lastMovedIndex = -1;
  m_editIndex = 0;
  m_hoveredLine = m_editedLine = nullptr;
  m_dragging = m_cornerFound = false;
  m_windowSize = m_cornerDetector.GetWindowSize();
  m_cornerAlgorithm = m_cornerDetector.GetAlgorithm();
  if (CdnShot* shot = ViewShot(GetActive3DView())) {
    const int w = shot->GetWidth(), h = shot->GetHeight();
    m_windowSize = ProposeWindowSize(w, h);
    std::printf("m_nForstnerWinSize: %d w: %d h: %d\n", m_windowSize, w, h);
  }
}

// A finished line is kept when the user changes tools. The commit has to come before Clear, which
// empties the list it reads; a single point is discarded.
void CfcCreateLineTool::Deactivate() {
  CommitLine();
  Clear();
  m_editedLine = nullptr;
  CfcTool::Deactivate();
}

// ---------------------------------------------------------------------------
// Snapping.

void CfcCreateLineTool::UpdateSnap(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  if (!ctx) return;
  // Snapping counts rows from the bottom as OpenGL does, the event from the top.
  const CdnVect2<int> at = ctx->FlipY(CdnVect2<int>(event.x, event.y));
  // Ctrl suspends snapping for this event, just as the switch turns it off for good. Edges can
  // still be caught for the first point; once there are points no kind is left.
  if ((event.flags & kToolCtrl) || !LineSnappingOn(m_editor)) {
    m_snap.SetSnapKinds(m_points.empty() ? CfcSnapEvent::kEdges : 0);
  } else {
    if (m_snap.GetTarget().kind == 0) m_snap.ResetTarget();
    m_snap.SetSnapKinds(m_dragging || !m_points.empty() ? 11 : CfcSnapEvent::kEdges);
  }
  SetPlaneReference(view);
  view->makeCurrent();
  const bool snapped = m_snap.Snap(at, ctx, nullptr, nullptr, m_editedLine ? m_editedLine->GetId() : 0);
  const int kind = m_snap.GetTarget().kind;
  // Stays set after the pointer has moved on, until Escape clears it.
  if (snapped && (kind == 1 || kind == 8)) m_fixedSnap = true;
}

void CfcCreateLineTool::HoverOrSnap(CdnToolEvent& event) {
  m_highlightIndex = -1;
  const int p = CfcCreatePointsTool::FindPointIn(m_points, dynamic_cast<Cfc3DView*>(event.view), event.x, event.y);
  // The tool's own points take precedence over the scene. The point being dragged is passed over,
  // since it lies under the pointer and would otherwise keep blocking the snap.
  if (p >= 0 && !(m_dragging && p == m_editIndex)) {
    m_highlightIndex = p;
    return;
  }
  UpdateSnap(event);
}

void CfcCreateLineTool::CornerPreview(CdnToolEvent& event) {
  Cfc3DView* view = LineLockedView(event.view);
  CdnShot* shot = ViewShot(view);
  if (!shot || !shot->GetCamera().IsValid()) return;
  const CdnImageT<CdnColor>* photo = LinePhoto(shot);
  if (!photo) return;
  const LineVec2 pixel = LineImagePoint(view, event.x, event.y);
  const double at[2] = {pixel.x, pixel.y};
  double out[2];
  // The refined position is valid only while m_cornerFound is true; MovePointToPointer and Draw
  // both check the flag before they use it.
  m_cornerFound = m_cornerDetector.Refine(*photo, at, out);
  if (m_cornerFound) m_cornerPosition = {out[0], out[1]};
}

// ---------------------------------------------------------------------------
// Pointer events.

void CfcCreateLineTool::OnMouseMove(CdnToolEvent& event) {
  Cfc3DView* view = LineLockedView(event.view);
  if (!view) return;
  if (m_snappingMenu.IsActive()) {
    // The menu's choice is made about the tool's point, else the snap.
    Vec reference = m_snap.GetSnappedPosition();
    if (m_highlightIndex >= 0 || !m_points.empty()) GetSnappedPoint(reference);
    m_snap.SetPointList(reference);
    CfcTool::OnMouseMove(event);
    return;
  }
  m_dragging = false;
  m_hoveredLine = nullptr;
  // Precedence under the pointer: one of the tool's points, then a line in the scene, and only
  // when there is no line the general snap.
  m_highlightIndex = CfcCreatePointsTool::FindPointIn(m_points, view, event.x, event.y);
  if (m_highlightIndex < 0) {
    m_hoveredLine = PickLine(event);
    if (m_hoveredLine)
      if (CsgScene* scene = CfcSnapEvent::GetScene()) scene->SetActiveNode(m_hoveredLine);
  }
  if (!m_hoveredLine) HoverOrSnap(event);
  view->Refresh();
  m_cornerFound = false;
  // No corner is sought with Ctrl, nor while the snap is held without a target, where the point
  // must follow the lock and not the image.
  if (LineCornerPreviewOn(m_editor) && !(event.flags & kToolCtrl) && (!SnapHeld() || m_snap.GetTarget().kind != 0))
    CornerPreview(event);
  CfcTool::OnMouseMove(event);
}

void CfcCreateLineTool::OnButtonDown(CdnToolEvent& event) {
  if (m_snappingMenu.IsActive()) return;
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!view || !view->GetDrawContext()) return;
  // Without Ctrl a press first takes one of the tool's points, then a line in the scene to edit.
  // Ctrl skips both, so a point can be set right beside existing ones.
  if (!(event.flags & kToolCtrl)) {
    m_editIndex = CfcCreatePointsTool::FindPointIn(m_points, view, event.x, event.y);
    if (m_editIndex == -1) {
      if (CsgLine* picked = PickLine(event)) {
        // The line in hand is written back before another one replaces it; a press on the same
        // line just loads it again.
        if (picked != m_editedLine) CommitLine();
        EditLine(picked);
        view->Refresh();
        return;
      }
    }
  } else {
    m_editIndex = -1;
  }
  // With two or more points this press only closes the line and places nothing; the next press
  // sets the first point of a new one. With fewer the new point goes to the end of the list.
  if (m_editIndex == -1) {
    if (m_points.size() >= 2) {
      // A click away from a finished line makes it and starts anew.
      CommitLine();
      Clear();
      view->Refresh();
      return;
    }
    m_editIndex = int(m_points.size());
  }
  // On a photo the press also leaves a marker: an existing point gains an observation in this
  // shot, and a new one starts at the snapped position with its first. Off a shot the new point
  // takes over the snap target as a whole.
  if (view->IsOnShot()) {
    const LineVec2 pixel = LineImagePoint(view, event.x, event.y);
    const std::int32_t shotId = LineViewShotId(view);
    if (m_editIndex < int(m_points.size())) {
      m_points[m_editIndex].AddObservation(LineDatabase(m_editor), shotId, pixel);
    } else {
      Element element(m_snap.GetSnappedPosition());
      element.AddObservation(LineDatabase(m_editor), shotId, pixel);
      AddPoint(element);
    }
  } else if (m_editIndex >= int(m_points.size())) {
    AddPoint(m_snap.GetTarget());
  }
  view->Refresh();
}

void CfcCreateLineTool::OnMouseDrag(CdnToolEvent& event) {
  m_dragging = true;
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (view && m_editIndex >= 0 && m_editIndex < int(m_points.size())) {
    // The move uses the corner found by the previous event; the search for the current position
    // comes afterwards. A drag thus follows the corner mark that the user saw last.
    UpdateSnap(event);
    MovePointToPointer(event);
  }
  if (view) view->Refresh();
  m_cornerFound = false;
  if (LineCornerPreviewOn(m_editor) && !(event.flags & kToolCtrl) && (!SnapHeld() || m_snap.GetTarget().kind != 0))
    CornerPreview(event);
}

void CfcCreateLineTool::MovePointToPointer(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  if (!ctx || m_editIndex < 0 || m_editIndex >= int(m_points.size())) return;
  const std::int32_t shotId = LineViewShotId(view);
  // Nothing was snapped to, so the marker in the photo leads: its pixel is recorded and the
  // position follows, first from this view alone and then by triangulation. With a target it is
  // the other way round, and the marker is computed from the position.
  if (view->IsOnShot() && m_snap.GetTarget().kind == 0) {
    const LineVec2 pixel = m_cornerFound ? m_cornerPosition : LineImagePoint(view, event.x, event.y);
    m_points[m_editIndex].observations[shotId] = pixel;
    CsgCamera* camera = view->GetCamera();
    const Vec position = m_cornerFound && camera ? camera->ImagePointToWorld(pixel) : m_snap.GetSnappedPosition();
    SetPointPosition(m_editIndex, position);
    // Triangulation would pull the point off the lock or axis that holds it, so it waits until the
    // snap is free.
    if (!SnapHeld()) {
      Retriangulate();
      ReprojectOthers();
    }
    return;
  }
  Element current = m_snap.GetTarget();
  current.point = m_snap.GetSnappedPosition();
  // Markers in other photos are kept, and the one in this photo is put where the new position
  // projects.
  current.observations = m_points[m_editIndex].observations;
  if (view->IsOnShot())
    if (CsgCamera* camera = view->GetCamera()) current.observations[shotId] = camera->WorldToImagePoint(current.point);
  // A drag changes the position alone. A click without a drag passes the whole target on, so the
  // point also takes on its kind.
  if (m_dragging)
    SetPointPosition(m_editIndex, current.point);
  else
    SetPoint(m_editIndex, current);
}

// Computes the edited point from its markers. The first two give a position, and with three or
// more the cameras that can be read are solved together. If the joint solution fails, the one from
// two photos stands.
void CfcCreateLineTool::Retriangulate() {
  const int e = m_editIndex;
  if (e < 0 || e >= int(m_points.size())) return;
  Element& point = m_points[e];
  if (point.observations.size() < 2) return;
  CdnDatabase* db = LineDatabase(m_editor);
  auto it = point.observations.begin();
  const auto first = *it++;
  const auto second = *it;
  Vec p(0, 0, 0);
  // Has to be set first, because the call below names the photos by id only.
  point.database = db;
  if (!point.TriangulateFromShots(first.first, second.first, first.second, second.second, &p)) return;
  if (point.observations.size() >= 3) {
    std::vector<CdnCamParam> cameras;
    std::map<int, LineVec2> keyed;
    for (const auto& [shotId, pixel] : point.observations) {
      CdnCamParam camera;
      if (!LineCamera(db, shotId, camera)) continue;
      // The key is the camera's place in the vector, not the shot id, and the two must stay in
      // step when a shot is skipped. With shots 4, 7 and 9 and no camera for 7, the keys 0 and 1
      // belong to 4 and 9.
      keyed[int(cameras.size())] = pixel;
      cameras.push_back(camera);
    }
    Vec q;
    if (cameras.size() >= 2 && TriangulateFromCameras(cameras, keyed, q)) p = q;
  }
  SetPointPosition(e, p);
  m_triangulated[e] = p;
}

// Moves the other points to where the ray of their first marker meets a plane. Three triangulated
// points define that plane; a single one gives the plane through it facing the active view's
// camera. With any other count the points stay where they are.
void CfcCreateLineTool::ReprojectOthers() {
  if (m_triangulated.empty()) return;
  double n[3], d;
  if (m_triangulated.size() == 3) {
    auto it = m_triangulated.begin();
    const Vec p0 = (it++)->second, p1 = (it++)->second, p2 = it->second;
    const Vec normal = (p0 - p1).Cross(p2 - p1);
    n[0] = normal.x, n[1] = normal.y, n[2] = normal.z;
    // The plane is n * x + d = 0. For (0, 0, 2), (1, 0, 2) and (1, 1, 2) the normal is (0, 0, -1)
    // and d is 2.
    d = -normal.Dot(p0);
  } else if (m_triangulated.size() == 1) {
    Cfc3DView* view = GetActive3DView();
    CsgCamera* camera = view ? view->GetCamera() : nullptr;
    if (!camera) return;
    const Vec normal = camera->DirectionToWorld({0, 0, -1});
    const Vec p0 = m_triangulated.begin()->second;
    n[0] = normal.x, n[1] = normal.y, n[2] = normal.z;
    d = -normal.Dot(p0);
  } else {
    return;
  }
  CdnDatabase* db = LineDatabase(m_editor);
  const Vec normal(n[0], n[1], n[2]);
  for (int i = 0; i < int(m_points.size()); ++i) {
    if (i == m_editIndex || m_points[i].observations.empty()) continue;
    const auto& [shotId, pixel] = *m_points[i].observations.begin();
    CdnCamParam camera;
    if (!LineCamera(db, shotId, camera)) continue;
    Vec dir;
    const double px[2] = {pixel.x, pixel.y};
    // The ray is written through the address of x, so x, y and z must lie next to each other in
    // the vector.
    camera.GetPixelRay(&dir.x, px);
    const double l = normal.Dot(dir);
    // A ray along the plane never meets it and its point is left alone. Three triangulated points
    // on one line give a zero normal and end here as well.
    if (std::fabs(l) < 1e-12) continue;
    // For a camera at the origin looking along (0, 0, -1) and the plane z = -5 with the same
    // normal, d is -5 and l is 1, so t is 5 and the point lands at (0, 0, -5).
    const double t = -(d + normal.Dot(camera.position)) / l;
    m_points[i].point = camera.position + dir * t;
  }
}

void CfcCreateLineTool::OnButtonUp(CdnToolEvent& event) {
  if (m_snappingMenu.IsActive()) {
    CfcTool::OnButtonUp(event);
    return;
  }
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!m_dragging) {
    // A click on a line in the scene while none is being edited loads it in place of the points
    // set so far.
    if (!m_editedLine)
      if (CsgLine* line = PickLine(event)) {
        m_hoveredLine = nullptr;
        EditLine(line);
        if (view) view->Refresh();
        return;
      }
    if (!m_points.empty()) MovePointToPointer(event);
  }
  // The position now comes from the target or the lock. Markers left behind would let a later
  // triangulation move the point away again.
  if ((m_snap.GetTarget().kind != 0 || SnapHeld()) && m_editIndex >= 0 && m_editIndex < int(m_points.size()))
    m_points[m_editIndex].observations.clear();
  m_dragging = false;
  m_editIndex = int(m_points.size());
  if (view) view->Refresh();
}

// ---------------------------------------------------------------------------
// Validation and keys.

bool CfcCreateLineTool::MatchLineInPhotos(const CdnVect2<double>& a, const CdnVect2<double>& b, std::int32_t shotId,
                                          Vec ends[2]) {
  CfcEditorKernel* kernel = LineKernel(m_editor);
  CdnDatabase* db = LineDatabase(m_editor);
  CdnCamParam reference;
  if (!kernel || !LineCamera(db, shotId, reference)) return false;
  std::set<std::int32_t> neighbours;
  kernel->Kernel().SceneGraph().CollectNeighbourShots(neighbours, shotId, 5);
  // The reference photo takes part itself, so one neighbour with a photo and a camera is enough to
  // reach the two needed below.
  neighbours.insert(shotId);
  std::map<std::int32_t, CdnCamParam> recorded;
  for (const std::int32_t id : neighbours) {
    CdnCamParam camera;
    if (LinePhoto(db->GetShot(id)) && LineCamera(db, id, camera)) recorded[id] = camera;
  }
  if (recorded.size() < 2) return false;
  // No marker has been written up to this point, so a failed match leaves the tool's points as
  // they were.
  if (!kernel->Kernel().Locator().ReconstructLine(shotId & 0xFFFFFF, a, b, 10, ends, 10, nullptr)) return false;
  for (const auto& [id, camera] : recorded) {
    // The reference photo keeps the two pixels the user set; in the other photos they are replaced
    // by the projections of the reconstructed ends.
    LineVec2 pixels[2] = {a, b};
    if (id != shotId)
      for (int k = 0; k < 2; ++k) {
        // The projection takes the point relative to the camera's position, so that position is
        // subtracted first.
        const Vec relative = ends[k] - camera.position;
        camera.ProjectRelativePoint(&relative.x, &pixels[k].x);
      }
    // With the corner shift on, the pixels move to the nearby corner the detector finds, those of
    // the reference photo included. Where it finds none, the pixel stays.
    if (m_cornerShift)
      if (const CdnImageT<CdnColor>* photo = LinePhoto(db->GetShot(id)))
        for (LineVec2& pixel : pixels) {
          const double at[2] = {pixel.x, pixel.y};
          double out[2];
          if (!m_cornerDetector.Refine(*photo, at, out)) continue;
          pixel = {out[0], out[1]};
          std::printf("# shifted %g %g\n", out[0], out[1]);
        }
    // Relies on two points being present, which OnValidate ensures before it calls.
    m_points[0].observations[id] = pixels[0];
    m_points[1].observations[id] = pixels[1];
  }
  return true;
}

// Points that make no line (three or more, not an edited line) stay for
// the user to correct.
void CfcCreateLineTool::CommitAndClear() {
  // Has to be read before CommitLine, which resets m_editedLine.
  const bool commits = m_editedLine || m_points.size() == 2;
  CommitLine();
  if (commits) Clear();
}

// With line matching on, a line marked in one photo is first sought in the neighbouring ones. A
// match fills in the ends and stays open for a look; its points then have markers in several
// photos, so a second validation goes on to commit. Without a match, or with matching off, the
// line is committed right away.
void CfcCreateLineTool::OnValidate() {
  if (m_points.size() < 2) return;
  // The switch is read from another tool's record, type 13, and not from the line tool's own.
  CfckToolProperties* marker = LineProperties(m_editor, kMarkerToolTypeForLines);
  if (marker && marker->IsLineMatchingOn()) {
    BeginWaitCursor();
    bool single = false;
    for (const Element& e : m_points)
      single = single || e.observations.size() == 1;
    if (m_dragging) {
      // Every way out after BeginWaitCursor has to end the wait cursor, this early one included.
      EndWaitCursor();
      return;
    }
    bool matched = false;
    if (single && !m_points[0].observations.empty() && !m_points[1].observations.empty()) {
      const auto& [shotId, a] = *m_points[0].observations.begin();
      // Both ends must be marked in the same photo; the first point's first photo decides which
      // one is tried.
      const auto it = m_points[1].observations.find(shotId);
      Vec ends[2];
      if (it != m_points[1].observations.end() && MatchLineInPhotos(a, it->second, shotId, ends)) {
        SetPointPosition(0, ends[0]);
        SetPointPosition(1, ends[1]);
        matched = true;
      }
    }
    EndWaitCursor();
    if (!matched) CommitAndClear();
  } else {
    CommitAndClear();
  }
  if (Cfc3DView* view = GetActive3DView()) view->Refresh();
}

void CfcCreateLineTool::OnKeyDown(CdnToolEvent& event) {
  Cfc3DView* active = GetActive3DView();
  // base says whether the key also goes to CfcTool, refresh whether the view that was active at
  // the start is redrawn at the end.
  bool base = true, refresh = false;
  switch (event.key) {
    case Qt::Key_Delete:
      // A line that is already in the scene is deleted there by its id, and the pointer is dropped
      // as the object goes. Otherwise only the points in hand are discarded, and the key goes no
      // further.
      if (m_editedLine && m_editedLine->GetId() >= 0) {
        if (CfcEditorKernel* kernel = LineKernel(m_editor))
          kernel->Kernel().SceneGraph().DeleteObject(m_editedLine->GetId());
        Clear();
        m_editedLine = nullptr;
      } else {
        Clear();
        base = false;
      }
      refresh = true;
      break;
    case Qt::Key_Escape:
      // Each press undoes one stage: first the locks and axes, then the remembered fixed snap, and
      // last the points.
      if (SnapHeld()) {
        m_snap.ClearLocks();
        m_snap.ClearCandidateAxes();
        base = false;
      } else if (m_fixedSnap) {
        m_fixedSnap = false;
      } else if (!m_points.empty()) {
        Clear();
        base = false;
      }
      break;
    case Qt::Key_Home: refresh = true; break;
    case Qt::Key_R:
      ClearMarkers();
      if (active) m_snap.ResetForView(active->GetDrawContext());
      refresh = true;
      break;
    case Qt::Key_O:
      m_snap.SetAxesOnObjects(!m_snap.GetAxesOnObjects());
      refresh = true;
      break;
    case Qt::Key_Backspace:
      if (m_highlightIndex >= 0) {
        RemovePoint(m_highlightIndex);
        m_highlightIndex = -1;
      } else if (!m_points.empty()) {
        // m_editIndex is usually one past the end, so the last point goes: with two points min(2,
        // 1) removes index 1.
        RemovePoint(std::min(m_editIndex, int(m_points.size()) - 1));
      }
      m_editIndex = int(m_points.size());
      refresh = true;
      break;
    case Qt::Key_N:
      if (!m_points.empty()) {
        // Steps through the points and wraps round: with two of them, from no highlight at -1 to
        // 0, then 1, then 0 again.
        m_highlightIndex = (m_highlightIndex + 1) % int(m_points.size());
        if (Cfc3DView* active = GetActive3DView()) {
          CenterViewOnPoint(active, m_points[std::size_t(m_highlightIndex)].point);
          active->Refresh();
        }
      }
      break;
    // Taken here without any effect, so that the base class does not act on it.
    case Qt::Key_V: base = false; break;
    case Qt::Key_F3: {
      bool ok = false;
      const int value = QInputDialog::getInt(nullptr, QStringLiteral("Corner Detection"),
                                             QStringLiteral("Enter Window Size:"), m_windowSize, 0, 100, 1, &ok);
      // Cancelling the dialog leaves both the tool's size and the detector's as they were.
      if (ok) {
        m_windowSize = value;
        m_cornerDetector.SetWindowSize(value);
        std::printf("m_nForstnerWinSize %d\n", value);
      }
      break;
    }
    case Qt::Key_F4:
      // Read in MatchLineInPhotos, so it takes effect with the next match.
      m_cornerShift = !m_cornerShift;
      std::printf("m_bForstnerShift %d\n", m_cornerShift ? 1 : 0);
      break;
    case Qt::Key_F5:
      m_cornerAlgorithm = (m_cornerAlgorithm + 1) % 3;
      m_cornerDetector.SetAlgorithm(m_cornerAlgorithm);
      std::printf("m_bForstnerAlgo %d\n", m_cornerAlgorithm);
      break;
    default: break;
  }
  if (base) CfcTool::OnKeyDown(event);
  if (refresh && active) active->Refresh();
}

// ---------------------------------------------------------------------------
// Drawing.

void CfcCreateLineTool::Draw(CdnView* view) {
  auto* view3d = dynamic_cast<Cfc3DView*>(view);
  CsgDrawContext* ctx = view3d ? view3d->GetDrawContext() : nullptr;
  if (!ctx) return;
  if (m_dragging && !m_points.empty()) m_snap.DrawFeedback(ctx, 60);
  CfcTool::Draw(view);
  if (m_cornerFound) LineDrawCornerMark(ctx, m_cornerPosition);
  if (m_points.empty()) return;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  glLineWidth(ctx->GetLineWidth() / 2);
  glPointSize(3);
  const std::int32_t shotId = view3d->IsOnShot() ? LineViewShotId(view3d) : -1;
  // The lines get the full tool colour once a point has a marker in the photo shown, and a pale
  // one otherwise. In a free view the id is -1, which stands for no photo.
  bool seen = false;
  for (const Element& e : m_points)
    seen = seen || e.observations.count(shotId);
  if (seen)
    glColor3ub(m_toolColour.red, m_toolColour.green, m_toolColour.blue);
  else
    glColor3ub(255, 200, 200);
  // Points are taken in pairs, so an odd last one is drawn as a dot without a segment.
  for (std::size_t i = 0; i + 1 < m_points.size(); i += 2) {
    // The dashed part runs half a length beyond each end: for ends at 0 and 4 it goes from -2 to
    // 6, and the solid part then covers 0 to 4.
    const Vec a = m_points[i].point, b = m_points[i + 1].point, half = (b - a) * 0.5;
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, 0xC3C3);
    glBegin(GL_LINES);
    LineVertex(a - half);
    LineVertex(b + half);
    glEnd();
    glDisable(GL_LINE_STIPPLE);
    glBegin(GL_LINES);
    LineVertex(a);
    LineVertex(b);
    glEnd();
  }
  glPointSize(4);
  glColor3ub(m_pointColour.red, m_pointColour.green, m_pointColour.blue);
  glBegin(GL_POINTS);
  for (const Element& e : m_points)
    LineVertex(e.point);
  glEnd();
  if (view3d->IsOnShot()) DrawPhotoOverlay(view3d);
  glPointSize(6);
  if (m_dragging && m_editIndex >= 0 && m_editIndex < int(m_points.size())) {
    glColor3ub(255, 0, 255);
    glBegin(GL_POINTS);
    LineVertex(m_points[m_editIndex].point);
    glEnd();
  }
  if (m_highlightIndex >= 0 && m_highlightIndex < int(m_points.size())) {
    glColor3ub(125, 125, 255);
    glBegin(GL_POINTS);
    LineVertex(m_points[m_highlightIndex].point);
    glEnd();
  }
  glPopAttrib();
}

void CfcCreateLineTool::DrawPhotoOverlay(Cfc3DView* view) {
  CsgDrawContext* ctx = view->GetDrawContext();
  CfcEditorKernel* kernel = LineKernel(m_editor);
  CdnDatabase* db = LineDatabase(m_editor);
  if (!ctx || !kernel || !db) return;
  const std::int32_t shotId = LineViewShotId(view);
  const CdnPreferences* preferences = EditorPreferences();
  const CdnColour guiding = preferences ? preferences->GetGuidingLinesColor() : CdnPreferences::Rgb(255, 128, 0);
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  // From here to PopWindowProjection coordinates are window pixels. The guiding rays are world
  // lines and therefore have to be drawn after the pop.
  PushWindowProjection(ctx);
  const auto glyph = [](const CdnVect2<double>& at, double scale) {
    glPushMatrix();
    glTranslated(at.x, at.y, 0);
    glScaled(scale, scale, 1);
    DrawMarkerGlyph(true);
    glPopMatrix();
  };
  for (const Element& e : m_points) {
    if (e.kind == 0) {
      // A free point: green once two photos see it.
      if (e.observations.empty()) continue;
      if (e.observations.size() >= 2)
        glColor3ub(0, 255, 0);
      else
        glColor3ub(guiding.red, guiding.green, guiding.blue);
      const auto it = e.observations.find(shotId);
      if (it != e.observations.end()) glyph(ctx->ImagePointToViewport(it->second), 16);
    } else {
      glColor3ub(guiding.red, guiding.green, guiding.blue);
      const double h[4] = {e.point.x, e.point.y, e.point.z, 1};
      // A point that sits on a target has its place from the scene, so its glyph is smaller and
      // drawn where the point projects, with or without a marker in this photo.
      glyph(ctx->WorldToViewport(h), 6);
    }
  }
  PopWindowProjection();
  // The edited point's guiding rays: from each other photo's camera through
  // its marker, across the scene.
  if (m_editIndex >= 0 && m_editIndex < int(m_points.size())) {
    CdnBox3D box;
    kernel->Scene().GetSceneBox(box, true, true);
    // Twice the scene's diagonal, so that the rays run across it; a scene smaller than 1, or an
    // empty one, still gets rays of length 2.
    const double reach = 2 * std::max(box.GetSize().Length(), 1.0);
    glColor3ub(guiding.red, guiding.green, guiding.blue);
    glBegin(GL_LINES);
    for (const auto& [otherId, pixel] : m_points[std::size_t(m_editIndex)].observations) {
      // Seen from its own camera the ray would shrink to a single spot, so this photo's marker is
      // left out.
      if (otherId == shotId) continue;
      CsgCamera* node = kernel->Kernel().Calibration().FindShotCameraNode(db->GetShot(otherId));
      if (!node) continue;
      const Vec centre = node->PointToWorld({0, 0, 0});
      const Vec through = node->ImagePointToWorld(pixel) - centre;
      const double length = through.Length();
      if (length <= 0) continue;
      LineVertex(centre);
      // Stretches the direction to the full reach: a length of 0.5 with a reach of 10 is
      // multiplied by 20.
      LineVertex(centre + through * (reach / length));
    }
    glEnd();
  }
  glPopAttrib();
}

// Draws the markers and the line over a picture of the photo that fills the rectangle at (x0, y0)
// with size (sx, sy). The cross arms are multiples of ux and uy, so they do not depend on the
// photo's size.
void CfcCreateLineTool::DrawOnPhoto(double x0, double y0, double sx, double sy, double ux, double uy, CdnShot* shot) {
  if (m_dragging || !shot || shot->GetWidth() <= 0 || shot->GetHeight() <= 0) return;
  const double w = shot->GetWidth(), h = shot->GetHeight();
  const auto cross = [&](double x, double y, double half, float width) {
    glLineWidth(width);
    glBegin(GL_LINES);
    glVertex2d(x - half * ux, y - half * uy), glVertex2d(x + half * ux, y + half * uy);
    glVertex2d(x - half * ux, y + half * uy), glVertex2d(x + half * ux, y - half * uy);
    glEnd();
  };
  bool any = false;
  for (const Element& e : m_points) {
    const auto it = e.observations.find(shot->GetId());
    if (it == e.observations.end()) continue;
    any = true;
    // Pixels are scaled to the rectangle and rows turned upside down. In a photo of 4000 by 3000
    // shown at 200 by 150 from the origin, the pixel (1000, 750) lands at (50, 112.5).
    const double x = x0 + sx * it->second.x / w, y = y0 + sy * (h - it->second.y) / h;
    // The black cross is longer and wider and goes first, which leaves a dark rim round the green
    // one.
    glColor3ub(0, 0, 0);
    cross(x, y, 5, 2);
    glColor3ub(0, 255, 0);
    cross(x, y, 4, 1);
  }
  CdnCamParam camera;
  // The line is drawn only where at least one point has a marker. It has no colour or width of its
  // own and uses the green and the width left by the last cross.
  if (!any || !shot->GetCamera().GetCamParam(camera, kFirstElementId)) return;
  glBegin(GL_LINES);
  for (std::size_t i = 0; i + 1 < m_points.size(); i += 2) {
    double a[2], b[2];
    const double pa[3] = {m_points[i].point.x, m_points[i].point.y, m_points[i].point.z};
    const double pb[3] = {m_points[i + 1].point.x, m_points[i + 1].point.y, m_points[i + 1].point.z};
    // Both ends must project into this photo; otherwise the whole segment is left out.
    if (!camera.ProjectWorldPoint(pa, a) || !camera.ProjectWorldPoint(pb, b)) continue;
    glVertex2d(x0 + sx * a[0] / w, y0 + sy * (h - a[1]) / h);
    glVertex2d(x0 + sx * b[0] / w, y0 + sy * (h - b[1]) / h);
  }
  glEnd();
}

}  // namespace tools
}  // namespace zp
