/*
 * Turns mouse and key events over a photo into an editable list of vertices, m_points, and that
 * list into a scene line. A press chooses what to work on, the release places or moves a vertex,
 * and moves and drags in between preview it. While m_rubberBand is set, the last entry is a
 * floating vertex that follows the pointer, so it is popped before CommitLine reads the list.
 * m_currentIndex names the vertex the next event edits. The handlers share the target and position
 * held in m_snap, so a snap has to run before they are read.
 */
#include "tools/CfcPolylineTool.h"

#include "tools/CfcCameraNavigation.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcMagnifier.h"
#include "editor/CfcScene.h"
#include "preferences/CdnPreferences.h"
#include "preferences/CdnShortcutManager.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "kernel/scenegraph/CsgKernel.h"
#include "scenegraph/meshes/CsgLine.h"
#include "scenegraph/nodes/CsgScene.h"

#include <QtCore/Qt>
#include <QtGui/QCursor>

#include <cmath>

namespace zp {
inline namespace tools {

namespace {

// Cursor ids of the view's cursor table.
constexpr int kPolylineCursorBlank = 25;
constexpr int kPolylineCursorVertex = 23;
constexpr int kPolylineCursorPlace = 24;
// Shortcut of "Snap to Axis Constraints" (the table's "Cursor Axis", key a).
constexpr std::int32_t kPolylineAxisSnappingShortcut = 26;

CfcEditorKernel* PolylineKernel(const CfcEditorContext& editor) { return editor.Kernel(); }

}  // namespace

CfcCreatePolylineTool::CfcCreatePolylineTool(const CfcEditorContext& editor) {
  // The context comes first because ReadToolColour below takes the colour from the preferences it
  // leads to.
  SetEditor(editor);
  m_toolTypeId = 1;
  SetBit(2, true);
  SetBit(4, true);
  m_snap.SetLabel(true);
  m_snap.SetAlternativeLocatorPick(true);
  ReadToolColour();
  ResetState();
}

// m_magnifier is a QPointer, which does not own its widget, so destroying the tool would not close
// it by itself.
CfcCreatePolylineTool::~CfcCreatePolylineTool() { HideMagnifier(); }

// ---------------------------------------------------------------------------
// Views and photos.

Cfc3DView* CfcCreatePolylineTool::ShotView(CdnToolEvent& event) {
  // A null view and a view of another type both give null here, so the handlers need a single
  // test.
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  return view && view->IsOnShot() ? view : nullptr;
}

bool CfcCreatePolylineTool::IsCameraOnShot(Cfc3DView* view) {
  return view && view->GetCamera() && view->GetCamera()->IsOnShot();
}

CdnDatabase* CfcCreatePolylineTool::Database() {
  CsgScene* scene = CfcSnapEvent::GetScene();
  return scene ? scene->GetDatabase() : nullptr;
}

std::int32_t CfcCreatePolylineTool::ViewShotId(Cfc3DView* view) {
  CsgCamera* camera = view ? view->GetShotCamera() : nullptr;
  return camera ? camera->GetShotId() : -1;
}

CdnShot* CfcCreatePolylineTool::ViewShot(Cfc3DView* view) {
  CdnDatabase* db = Database();
  const std::int32_t id = ViewShotId(view);
  // The id -1 stands for "no shot" and is filtered out here, so it never reaches GetShot.
  return db && id != -1 ? db->GetShot(id) : nullptr;
}

CdnVect2<double> CfcCreatePolylineTool::CursorImagePoint(Cfc3DView* view, int x, int y) {
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  // The half pixel addresses the pixel's centre: window pixel (10, 20) is converted as (10.5,
  // 20.5). Without a draw context the result is (0, 0).
  return ctx ? ctx->WindowToImagePoint(x + 0.5, y + 0.5) : CdnVect2<double>(0, 0);
}

void CfcCreatePolylineTool::UpdateCursorInImage(Cfc3DView* view, int x, int y) {
  m_cursorImagePoint = CursorImagePoint(view, x, y);
  // Without a shot there are no bounds to test, so the flag then stays true.
  m_cursorInImage = true;
  if (CdnShot* shot = ViewShot(view)) {
    const CdnVect2<double>& p = m_cursorImagePoint;
    // The bounds are half open: in a photo 4000 wide, x = 3999.9 is inside and x = 4000 is
    // outside.
    if (p.x < 0 || p.y < 0 || p.x >= shot->GetWidth() || p.y >= shot->GetHeight()) m_cursorInImage = false;
  }
}

void CfcCreatePolylineTool::Refresh(CdnToolEvent& event) {
  if (auto* view = dynamic_cast<Cfc3DView*>(event.view)) view->Refresh();
}

bool CfcCreatePolylineTool::SnapAtCursor(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  if (!ctx) return false;
  // Events and the draw context count y from opposite edges; NearestPointIndex flips its input for
  // the same reason.
  const CdnVect2<int> window = ctx->FlipY(CdnVect2<int>(event.x, event.y));
  // Passing the current line's id keeps a vertex from catching on the line it belongs to; 0 is
  // passed when no line is being edited.
  return m_snap.Snap(window, ctx, nullptr, nullptr, m_currentLine ? m_currentLine->GetId() : 0);
}

bool CfcCreatePolylineTool::SnapAtMagnifier(Cfc3DView* view) {
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  if (!ctx) return false;
  // This is already a viewport pixel, so unlike the pointer position it is not flipped.
  const CdnVect2<int> at = ctx->ImagePointToViewportPixel(MagnifierPoint());
  // The kinds are saved and put back around the call, so that the next ordinary snap still finds
  // what it was set to find.
  const std::int32_t kinds = m_snap.GetSnapKinds();
  m_snap.SetSnapKinds(0);
  const bool snapped = m_snap.Snap(at, ctx, nullptr, nullptr, m_currentLine ? m_currentLine->GetId() : 0);
  m_snap.SetSnapKinds(kinds);
  return snapped;
}

// True when neither a target, a lock nor an axis determines the position. OnButtonUp then lets the
// photo observation define the vertex instead of the snap.
bool CfcCreatePolylineTool::IsNothingSnapped() const {
  return m_snap.GetTarget().kind == 0 && !m_snap.IsLocked() && !m_snap.HasAxes();
}

// ---------------------------------------------------------------------------
// Point list.

void CfcCreatePolylineTool::AppendPoint(const Element& element) {
  m_points.push_back(element);
  // The hook runs after the insertion, so an override sees the new vertex at the index it is
  // given.
  OnPointAdded(int(m_points.size()) - 1);
  // A lock other than a plane lock lasts for one vertex. A plane lock stays, so that a run of
  // vertices can be placed on the same plane.
  if (!m_snap.IsLockedOnPlane()) m_snap.ClearLocks();
}

void CfcCreatePolylineTool::InsertPoint(int index, const Element& element) {
  // Out-of-range indices insert at the nearer end: with 3 points, -2 becomes 0 and 9 becomes 3.
  index = std::clamp(index, 0, int(m_points.size()));
  m_points.insert(m_points.begin() + index, element);
  OnPointAdded(index);
  if (!m_snap.IsLockedOnPlane()) m_snap.ClearLocks();
}

void CfcCreatePolylineTool::ReplacePoint(int index, const Element& element) {
  if (index < 0 || index >= int(m_points.size())) return;
  // The extra value belongs to the slot and not to the incoming element, so it is carried over the
  // assignment.
  const std::int32_t mark = m_points[index].extra;
  m_points[index] = element;
  m_points[index].extra = mark;
  OnPointChanged(index);
  if (index != m_lastSetIndex && !m_snap.IsLockedOnPlane()) m_snap.ClearLocks();
  m_lastSetIndex = index;
}

void CfcCreatePolylineTool::SetPointPosition(int index, const Vec& position) {
  if (index < 0 || index >= int(m_points.size())) return;
  m_points[index].point = position;
  OnPointChanged(index);
  // The whole list is handed over on each call, which is how a scene line follows its vertex
  // during a drag.
  if (m_currentLine) m_currentLine->SetElements(m_points);
  // Repeated writes to the same vertex, as in a drag, keep the lock; the first write to a
  // different vertex drops it unless it is a plane lock. m_lastSetIndex starts at -1, so the first
  // write after ResetState counts as a different vertex.
  if (index != m_lastSetIndex && !m_snap.IsLockedOnPlane()) m_snap.ClearLocks();
  m_lastSetIndex = index;
}

void CfcCreatePolylineTool::RemovePointAt(int index) {
  // CanRemovePoint is asked before the range test, so an override may be handed an index outside
  // the list. The erase leaves m_currentIndex and m_hoverIndex as they were.
  if (!CanRemovePoint(index) || index < 0 || index >= int(m_points.size())) return;
  m_points.erase(m_points.begin() + index);
}

void CfcCreatePolylineTool::ClearPoints() {
  m_points.clear();
  // OnButtonUp starts a new polyline only with an empty list and index 0, so the two are reset
  // together.
  m_currentIndex = 0;
}

// Returns the first vertex in list order within the tolerance, not the closest one: with a radius
// of 10, vertex 0 at distance 8 wins over vertex 3 at distance 2. Distances are measured in
// viewport pixels after projection, so depth plays no part. The result is -1 when no vertex is
// near or there is no context.
int CfcCreatePolylineTool::NearestPointIndex(CsgDrawContext* ctx, int x, int y) const {
  if (!ctx) return -1;
  const double radius = ctx->GetSnappingTolerance();
  const CdnVect2<double> at = ctx->FlipY(CdnVect2<double>(x, y));
  for (int i = 0; i < int(m_points.size()); ++i) {
    const Vec& p = m_points[i].point;
    const double h[4] = {p.x, p.y, p.z, 1.0};
    const CdnVect2<double> v = ctx->WorldToViewport(h);
    if (std::hypot(v.x - at.x, v.y - at.y) < radius) return i;
  }
  return -1;
}

// The snap kinds and the target stay as this call leaves them. OnButtonDown and OnMouseMove rely
// on that and read the target's kind right after it.
CsgLine* CfcCreatePolylineTool::PickLine(CdnToolEvent& event) {
  m_snap.SetSnapKinds(CfcSnapEvent::kVertices | CfcSnapEvent::kEdges | CfcSnapEvent::kFaces);
  if (!SnapAtCursor(event)) return nullptr;
  return dynamic_cast<CsgLine*>(m_snap.GetTargetNode());
}

bool CfcCreatePolylineTool::SnapToLocatorAtCursor(CdnToolEvent& event, Cfc3DView* view) {
  CsgDrawContext* ctx = view->GetDrawContext();
  CfcScene* scene = m_editor.HasWindow() ? m_editor.Scene() : nullptr;
  if (!ctx || !scene) return false;
  CsgTransformed* node = nullptr;
  int kind = kLocatorPickFilter;
  view->makeCurrent();
  if (!scene->Pick(ctx->FlipY(CdnVect2<int>(event.x, event.y)), ctx, &node, nullptr, &kind, nullptr, nullptr, nullptr))
    return false;
  auto* locator = dynamic_cast<CsgLocator*>(node);
  if (!locator) return false;
  // A locator that has a local point is placed by taking that point to world space; otherwise the
  // translation of its transform is used.
  CdnVect3<double> local;
  const CdnVect3<double> world =
      locator->GetLocalPoint(local) ? locator->PointToWorld(local) : locator->GetTransform().GetTranslation();
  // The target is filled by hand so that later code sees an ordinary snap. The snapped position is
  // set as well, because OnButtonUp takes the vertex position from there and not from
  // target.point.
  CsgIntersectionElement& target = m_snap.Target();
  target.kind = CfcSnapEvent::kLocators;
  target.entityId = locator->GetId();
  target.point = world;
  m_snap.SetSnappedPosition(world);
  return true;
}

// Updates the line being edited, or adds a new one to the scene when there is none. Updating
// clears m_currentLine, so callers that go on editing assign the result back to it. The point list
// is kept, and the locks are cleared even when fewer than two points give null.
CsgLine* CfcCreatePolylineTool::CommitLine() {
  CsgLine* result = nullptr;
  if (m_points.size() >= 2) {
    if (m_currentLine) {
      m_currentLine->SetElements(m_points);
      result = m_currentLine;
      m_currentLine = nullptr;
    } else if (CfcEditorKernel* kernel = PolylineKernel(m_editor)) {
      auto* line = new CsgLine;
      for (const Element& e : m_points)
        line->AddElement(e);
      kernel->Kernel().SceneGraph().AddObject(line, true, false);
      result = line;
    }
  }
  m_snap.ClearLocks();
  return result;
}

void CfcCreatePolylineTool::LoadLine(CsgLine* line) {
  m_currentLine = line;
  m_points.clear();
  if (line && line->GetElements().size() > 1) m_points = line->GetElements();
  // One past the last vertex means that none is being edited. With 4 points the index is 4, so the
  // release that follows the loading click moves nothing.
  m_currentIndex = int(m_points.size());
  // The line alone: the entity selection goes without a notice, then one
  // selection change says the line is selected.
  if (line)
    if (CfcEditorKernel* kernel = PolylineKernel(m_editor)) {
      kernel->Main().ClearSelection(KindEntity, false);
      kernel->Main().SelectElement(line->GetId());
    }
}

// Resets the snap, hover, drag and line state but not m_points; Deactivate empties the list
// through ClearPoints.
void CfcCreatePolylineTool::ResetState() {
  m_snap.Reset();
  m_snap.ClearLocks();
  m_snap.ClearAnchorsAndAxes();
  m_cycleIndex = 0;
  m_behindCamera = m_multiViewFallback = m_dragging = m_rubberBand = false;
  m_hoverIndex = m_lastSetIndex = -1;
  m_currentIndex = 0;
  m_hoveredLine = m_currentLine = nullptr;
  m_snapToModel = true;
}

bool CfcCreatePolylineTool::GetSnappedPoint(Vec& out) {
  // The sources are tried from the most to the least specific: the snap, the last placed vertex
  // while drawing, the hovered vertex, then the selection anchor.
  if (m_snap.IsLocked() || m_snap.GetTarget().kind != 0) {
    out = m_snap.GetSnappedPosition();
    return true;
  }
  if (m_rubberBand && m_points.size() >= 2) {
    // The last entry is the floating vertex, so the last placed one is second from the end: index
    // 2 in a list of 4.
    out = m_points[m_points.size() - 2].point;
    return true;
  }
  if (m_hoverIndex >= 0 && m_hoverIndex < int(m_points.size())) {
    out = m_points[m_hoverIndex].point;
    return true;
  }
  return GetSelectionAnchor(out);
}

bool CfcCreatePolylineTool::GetSelectionAnchor(Vec& out) {
  if (m_points.empty()) return false;
  if (m_rubberBand && m_points.size() > 1) {
    out = m_points[m_points.size() - 2].point;
    return true;
  }
  // Outside drawing the anchor is the mean of the vertices: (0, 0, 0), (2, 0, 0) and (4, 3, 0)
  // give (2, 1, 0). The list is known not to be empty here, so the division is defined.
  Vec sum(0, 0, 0);
  for (const Element& e : m_points)
    sum = sum + e.point;
  out = sum * (1.0 / double(m_points.size()));
  return true;
}

void CfcCreatePolylineTool::OnUpdateTool() {
  if (Cfc3DView* view = GetActive3DView()) {
    m_snap.ApplyToolSnapProperties(m_toolTypeId);
    view->Refresh();
  }
}

// ---------------------------------------------------------------------------
// Events.

bool CfcCreatePolylineTool::AcceptsEvent(CdnToolEvent& event) {
  if (auto* view = dynamic_cast<Cfc3DView*>(event.view))
    if (!view->IsOnShot()) return false;
  if ((event.flags & kToolLeftButton) && !(event.flags & kToolAlt)) return true;
  if (event.key == Qt::Key_Delete) return true;
  // Escape is claimed here only while there are vertices to finish; otherwise the base class
  // decides.
  if (event.key == Qt::Key_Escape && !m_points.empty()) return true;
  return CfcTool::AcceptsEvent(event);
}

int CfcCreatePolylineTool::GetCursorId(CdnToolEvent& event) {
  if (m_magnifier) return kPolylineCursorBlank;
  Cfc3DView* view = ShotView(event);
  if (!view || !IsCameraOnShot(view) || !m_cursorInImage || m_behindCamera) return -1;
  // Both hover fields come from the last OnMouseMove. The vertex is tested first, so it wins over
  // the line it lies on.
  if (m_hoverIndex >= 0) return kPolylineCursorVertex;
  if (m_hoveredLine) return -1;
  return kPolylineCursorPlace;
}

void CfcCreatePolylineTool::Activate() {
  CfcTool::Activate();
  CfcSnapEvent::SetLabelWording(2);
  m_cursorInImage = true;
  m_snap.SetSnapKinds(m_snapToModel ? CfcSnapEvent::kVertices | CfcSnapEvent::kLocators : 0);
  ResetState();
  if (CdnPreferences* preferences = EditorPreferences()) m_magnifierEnabled = preferences->GetMagnifierEnable();
}

void CfcCreatePolylineTool::Deactivate() {
  // The list is emptied without CommitLine, so a polyline still being drawn is dropped; OnValidate
  // is the path that keeps it.
  if (m_rubberBand) {
    if (!m_points.empty()) m_points.pop_back();
    m_rubberBand = false;
  }
  if (CfcEditorKernel* kernel = PolylineKernel(m_editor)) kernel->Main().ClearSelection(4, false);
  ClearPoints();
  CfcTool::Deactivate();
}

void CfcCreatePolylineTool::OnButtonDown(CdnToolEvent& event) {
  Cfc3DView* view = ShotView(event);
  if (!view || !IsCameraOnShot(view)) return;
  // While drawing, the press changes nothing, because the release places the vertex.
  if (m_rubberBand) {
    Refresh(event);
    return;
  }
  // With Ctrl held, no vertex or line is picked and m_currentIndex keeps its value.
  if (!(event.flags & kToolCtrl)) {
    m_currentIndex = NearestPointIndex(view->GetDrawContext(), event.x, event.y);
    if (!m_currentLine || m_currentIndex < 0) {
      CsgLine* line = PickLine(event);
      // A target of kind 1 does not load its line. With no vertex of this polyline near, the press
      // then falls through to the reset below and a new polyline starts there.
      if (line && m_snap.GetTarget().kind != 1) {
        // CommitLine writes the line being edited back before LoadLine overwrites m_points.
        if (line != m_currentLine) CommitLine();
        LoadLine(line);
        Refresh(event);
        return;
      }
      // The result is not needed: a locator that was hit stays in m_snap, and OnButtonUp skips its
      // own snap when it finds one there.
      if (!line) SnapToLocatorAtCursor(event, view);
    }
  }
  // The press hit no vertex and loaded no line, so the old line is let go. An empty list, no
  // current line and index 0 are what OnButtonUp takes as the start of a polyline.
  if (m_currentIndex < 0) {
    if (m_currentLine)
      if (CfcEditorKernel* kernel = PolylineKernel(m_editor))
        kernel->Main().RemoveFromSelection(m_currentLine->GetId());
    m_points.clear();
    m_currentLine = nullptr;
    m_currentIndex = 0;
  }
  if (m_currentIndex == -1) m_currentIndex = int(m_points.size());
  Refresh(event);
}

void CfcCreatePolylineTool::OnButtonUp(CdnToolEvent& event) {
  Cfc3DView* view = ShotView(event);
  if (!view || !IsCameraOnShot(view)) return;
  CfcTool::OnButtonUp(event);
  m_multiViewFallback = false;
  m_dragging = false;
  UpdateCursorInImage(view, event.x, event.y);
  // With the magnifier open, its point is where the pointer works.
  if (m_magnifier) m_cursorImagePoint = MagnifierPoint();
  const std::int32_t shotId = ViewShotId(view);
  CdnDatabase* db = Database();
  const CdnVect2<double> image = m_cursorImagePoint;

  // Start of a polyline: the first vertex carries the observation; a
  // locator the press picked stays the target.
  if (m_cursorInImage && !m_currentLine && m_currentIndex == 0 && m_points.empty()) {
    m_rubberBand = true;
    if (m_magnifier)
      SnapAtMagnifier(view);
    else if (m_snap.GetTarget().kind != CfcSnapEvent::kLocators)
      SnapAtCursor(event);
    // Snapped or not, the first vertex records where it was seen in this photo. The position is
    // taken from the snap again after AddObservation, so the snapped position is the one that
    // stays.
    Element first = m_snap.GetTarget();
    first.point = m_snap.GetSnappedPosition();
    if (first.kind == 0)
      first.AddObservation(db, shotId, image), first.point = m_snap.GetSnappedPosition();
    else
      first.observations[shotId] = image;
    AppendPoint(first);
    // The index now equals the list size, so the code below skips placing and only appends the
    // floating vertex: one point with index 1 becomes two points with index 1.
    m_currentIndex = 1;
  }

  if (m_rubberBand) {
    if (m_currentIndex < 0 || m_currentIndex >= int(m_points.size())) {
      // The floating vertex is appended below.
    } else {
      // Releasing over vertex 0 closes the shape. If that vertex was solved from photos, the
      // current one becomes a copy of it, observations included, with kind 0 so that it does not
      // count as snapped.
      const bool overStart = NearestPointIndex(view->GetDrawContext(), event.x, event.y) == 0 && m_currentIndex != 0;
      if (overStart && m_points[0].state == kSolvedMode) {
        Element copy = m_points[0];
        copy.kind = 0;
        ReplacePoint(m_currentIndex, copy);
      } else if (m_magnifier || IsNothingSnapped()) {
        // The magnifier's point (or the pointer's) is the observation.
        m_points[m_currentIndex].observations[shotId] = image;
        m_points[m_currentIndex].database = db;
        // The photos are tried first; the plane is used only when they give no position.
        if (!TryLocatePoint(m_currentIndex)) SolvePointOnPlane(event, m_currentIndex);
      } else {
        Element snapped = m_snap.GetTarget();
        // The position comes from the target and not from photos, so observations that came along
        // with the copied target are dropped.
        snapped.ClearObservations();
        snapped.point = m_snap.GetSnappedPosition();
        if (m_snap.IsLocked() || m_snap.HasAxes()) snapped.kind = kConstrainedKind;
        ReplacePoint(m_currentIndex, snapped);
      }
    }
    // The vertex just placed was the floating one, so a new one is appended to follow the pointer.
    // With 3 entries and index 2, this release fixes vertex 2, adds vertex 3 and makes it current.
    if (!m_points.empty() && m_currentIndex == int(m_points.size()) - 1) {
      Element floating(m_snap.GetSnappedPosition());
      floating.AddObservation(db, shotId, image);
      floating.point = m_snap.GetSnappedPosition();
      AppendPoint(floating);
      m_currentIndex = int(m_points.size()) - 1;
    } else if (m_currentIndex == int(m_points.size())) {
      Element floating(m_snap.GetSnappedPosition());
      floating.AddObservation(db, shotId, image);
      floating.point = m_snap.GetSnappedPosition();
      AppendPoint(floating);
      m_currentIndex = int(m_points.size()) - 1;
    }
  } else if (m_currentIndex >= 0 && m_currentIndex < int(m_points.size())) {
    bool constrained = m_snap.GetTarget().kind != 0 || m_snap.IsLocked() || m_snap.HasAxes();
    const int last = int(m_points.size()) - 1;
    // Dragging one end onto the other closes the line; with 5 vertices the partner of 0 is 4 and
    // the reverse. NearestPointIndex reports the lowest index, so with vertex 0 dragged over the
    // last one it can return 0 itself. Comparing the snapped position with the other end covers
    // that case.
    if (!m_magnifier && m_points.size() > 3 && (m_currentIndex == 0 || m_currentIndex == last)) {
      const int other = m_currentIndex == 0 ? last : 0;
      if (NearestPointIndex(view->GetDrawContext(), event.x, event.y) == other ||
          m_snap.GetSnappedPosition() == m_points[other].point)
        constrained = true;
    }
    if (constrained) {
      // The observations go before SetPointPosition, because that call hands the elements to the
      // scene line.
      m_points[m_currentIndex].ClearObservations();
      SetPointPosition(m_currentIndex, m_snap.GetSnappedPosition());
      m_snap.ClearLocks();
      m_snap.ClearAnchorsAndAxes();
      HideMagnifier();
      return;
    }
    Element& vertex = m_points[m_currentIndex];
    // A point that disagrees with the vertex's other photos replaces their observations; one that
    // agrees is added. A vertex seen in photos 3 and 5 and moved in photo 7 ends with 7 alone or
    // with all three.
    if (FirstEpipolarOutlier(view, m_currentIndex, image) >= 0)
      vertex.SetSingleObservation(db, shotId, image);
    else
      vertex.observations[shotId] = image, vertex.database = db;
    if (!TryLocatePoint(m_currentIndex)) SolvePointOnPlane(event, m_currentIndex);
  }
  // The pointer goes to where the magnifier pointed.
  if (m_magnifier && view->GetDrawContext()) {
    // The photo point goes to a viewport pixel, then to window y, then to screen coordinates for
    // the cursor. This has to happen before HideMagnifier, while the magnifier still shows that
    // the pointer needs moving.
    const CdnVect2<int> at = view->GetDrawContext()->FlipY(view->GetDrawContext()->ImagePointToViewportPixel(image));
    QCursor::setPos(view->mapToGlobal(QPoint(at.x, at.y)));
  }
  HideMagnifier();
  Refresh(event);
}

void CfcCreatePolylineTool::OnButtonDblClk(CdnToolEvent& event) {
  if (m_rubberBand) {
    // The release of the first click has already placed the final vertex and appended a floating
    // one, which goes here. With 3 placed vertices the index stays 3 and the size drops to 3, so a
    // release after the double click edits nothing.
    if (!m_points.empty()) m_points.pop_back();
    m_rubberBand = false;
    m_currentLine = CommitLine();
  }
  Refresh(event);
}

void CfcCreatePolylineTool::OnValidate() {
  if (m_rubberBand) {
    if (!m_points.empty()) m_points.pop_back();
    m_rubberBand = false;
    m_currentLine = CommitLine();
  }
  // Solving waits until the floating vertex is gone, so that it takes no part.
  if (m_autoSolve) SolvePhotoPoints();
  if (Cfc3DView* view = GetActive3DView()) view->Refresh();
}

void CfcCreatePolylineTool::OnMouseMove(CdnToolEvent& event) {
  Cfc3DView* view = ShotView(event);
  if (!view) return;
  m_hoverIndex = -1;
  UpdateCursorInImage(view, event.x, event.y);
  m_hoveredLine = nullptr;
  if (!m_rubberBand) {
    m_snap.ResetForView(view->GetDrawContext());
    m_hoverIndex = NearestPointIndex(view->GetDrawContext(), event.x, event.y);
    if (m_hoverIndex < 0) {
      m_hoveredLine = PickLine(event);
      // The press does not load a line for a target of kind 1 either, so hover and click agree.
      if (m_snap.GetTarget().kind == 1) m_hoveredLine = nullptr;
    }
  } else if (IsCameraOnShot(view) && m_currentIndex >= 0 && m_currentIndex < int(m_points.size())) {
    UpdateSnapping(event);
    TrackCurrentPoint(event);
  }
  // Over empty ground PickLine has left its own snap kinds and target behind, so the snap is reset
  // and prepared again to preview where a first vertex would go.
  if (!m_hoveredLine && m_hoverIndex < 0 && !m_rubberBand) {
    m_snap.ResetForView(view->GetDrawContext());
    UpdateSnapping(event);
  }
  Refresh(event);
  CfcTool::OnMouseMove(event);
}

void CfcCreatePolylineTool::OnMouseDrag(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!view || !view->GetCamera()) return;
  // TrackCurrentPoint reads this flag: a drag adds to the vertex's observations, while a plain
  // move replaces them.
  m_dragging = true;
  m_multiViewFallback = false;
  const CdnPreferences* preferences = EditorPreferences();
  // The magnifier is for free placement, so a lock, axes or axis snapping turn it off. This is
  // worked out again on each drag event, as a lock can change in the middle of a drag.
  m_magnifierEnabled =
      preferences && preferences->GetMagnifierEnable() && !m_snap.IsLocked() && !m_snap.HasAxes() && !m_axisSnapping;
  if (m_behindCamera || !view->IsOnShot()) return;
  UpdateCursorInImage(view, event.x, event.y);
  // Outside the photo the drag pauses, unless the magnifier is open and supplies the point itself.
  if (!m_cursorInImage && !m_magnifier) {
    if (!m_rubberBand) HideMagnifier();
    return;
  }
  const bool valid = m_currentIndex >= 0 && m_currentIndex < int(m_points.size());
  // Before the first vertex the magnifier places the vertex the release
  // starts the polyline with.
  const bool starting = !m_rubberBand && !m_currentLine && m_currentIndex == 0 && m_points.empty();
  if (m_magnifierEnabled && (valid || starting) && IsCameraOnShot(view)) {
    // The state before opening is passed on as the move argument. The event that opens the
    // magnifier at the pointer therefore does not also move it.
    const bool opened = m_magnifier;
    if (!opened) OpenMagnifier(event);
    FollowMagnifier(event, opened);
    Refresh(event);
    return;
  }
  if (!m_rubberBand && valid && m_currentLine) {
    UpdateSnapping(event);
    SetPointPosition(m_currentIndex, m_snap.GetSnappedPosition());
    Refresh(event);
    return;
  }
  UpdateSnapping(event);
  if (valid && !(m_rubberBand && m_points.empty())) TrackCurrentPoint(event);
  Refresh(event);
}

void CfcCreatePolylineTool::TrackCurrentPoint(CdnToolEvent& event) {
  Cfc3DView* view = ShotView(event);
  if (!view || m_currentIndex < 0 || m_currentIndex >= int(m_points.size())) return;
  Element& vertex = m_points[m_currentIndex];
  // A floating vertex already solved from photos keeps its position instead of following the
  // pointer.
  if (m_rubberBand && m_currentIndex == int(m_points.size()) - 1 && vertex.state == kSolvedMode) return;
  const std::int32_t shotId = ViewShotId(view);
  if (IsCameraOnShot(view) && m_snap.GetTarget().kind == 0) {
    const CdnVect2<double> image = CursorImagePoint(view, event.x, event.y);
    if (m_dragging)
      vertex.observations[shotId] = image, vertex.database = Database();
    else
      vertex.SetSingleObservation(Database(), shotId, image);
    SetPointPosition(m_currentIndex, m_snap.GetSnappedPosition());
    return;
  }
  const Vec p = m_snap.GetSnappedPosition();
  SetPointPosition(m_currentIndex, p);
  if (m_snap.GetTarget().kind != 0 || m_snap.IsLocked() || m_snap.HasAxes()) {
    m_snap.Target().point = p;
    if (CsgCamera* camera = view->GetCamera()) {
      // A snapped position is projected back into the photo, so the stored observation matches the
      // vertex and not the raw pointer. It is rounded to whole pixels: (812.4, 300.6) is stored as
      // (812, 301).
      const CdnVect2<double> image = camera->WorldToImagePoint(p);
      m_points[m_currentIndex].observations[shotId] = {std::round(image.x), std::round(image.y)};
    }
  }
}

void CfcCreatePolylineTool::OnKeyDown(CdnToolEvent& event) {
  const int key = event.key;
  if (key == Qt::Key_Escape) {
    // Escape works in stages: it releases a lock first, the next press finishes the polyline, and
    // with no vertices left it goes to the base class.
    if (m_snap.IsLocked()) {
      m_snap.ClearLocks();
      m_cycleIndex = 0;
      m_rememberedAxis = -1;
      ShowNotice(QStringLiteral("Constrain to: "), QStringLiteral("None"));
      return;
    }
    if (!m_points.empty()) {
      // This commits the drawing before the list is cleared, so Escape keeps a polyline of two or
      // more placed vertices.
      OnValidate();
      if (m_currentLine)
        if (CfcEditorKernel* kernel = PolylineKernel(m_editor))
          kernel->Main().RemoveFromSelection(m_currentLine->GetId());
      ClearPoints();
      // With the list already empty this clears no observations, only the locks, the cycle
      // position and the remembered axis.
      OnResetCommand();
      m_rubberBand = false;
      m_currentLine = nullptr;
      return;
    }
    CfcTool::OnKeyDown(event);
    return;
  }
  if (key == Qt::Key_Tab) {
    if (event.flags & kToolCtrl)
      m_cycleIndex = (m_cycleIndex + 6) % 7;
    else
      m_cycleIndex = (m_cycleIndex + 1) % 7;
    ApplyConstraint(NextConstraintInCycle(m_cycleIndex), false);
    UpdateSnapping(event);
    // The floating vertex moves onto the new constraint at once, without waiting for a mouse move.
    if (m_rubberBand && m_currentIndex >= 0 && m_currentIndex < int(m_points.size()))
      SetPointPosition(m_currentIndex, m_snap.GetSnappedPosition());
    return;
  }
  if (key == Qt::Key_Shift) {
    ApplyConstraint(8, false);
    UpdateSnapping(event);
    return;
  }
  if (key == Qt::Key_Delete) {
    if (m_currentLine) {
      if (m_currentLine->GetId() >= 0)
        if (CfcEditorKernel* kernel = PolylineKernel(m_editor))
          kernel->Kernel().SceneGraph().DeleteObject(m_currentLine->GetId());
      m_points.clear();
      m_currentLine = nullptr;
      Refresh(event);
      CfcTool::OnKeyDown(event);
    } else {
      m_points.clear();
      m_currentIndex = 0;
    }
    return;
  }
  if (key == Qt::Key_R) {
    OnResetCommand();
    if (auto* view = dynamic_cast<Cfc3DView*>(event.view)) m_snap.ResetForView(view->GetDrawContext());
    CfcTool::OnKeyDown(event);
    Refresh(event);
    return;
  }
  if (key == Qt::Key_O) {
    m_snap.SetAxesOnObjects(!m_axesOnObjectsToggle);
    m_axesOnObjectsToggle = !m_axesOnObjectsToggle;
    CfcTool::OnKeyDown(event);
    Refresh(event);
    return;
  }
  if (key == Qt::Key_Backspace) {
    if (m_rubberBand && m_points.size() > 1) {
      // The last placed vertex goes and the floating one stays: of 4 entries index 2 is erased,
      // and the floating vertex moves from 3 to 2, which becomes the current index.
      m_points.erase(m_points.end() - 2);
      m_currentIndex = int(m_points.size()) - 1;
      Refresh(event);
    }
    CfcTool::OnKeyDown(event);
    return;
  }
  if (key == Qt::Key_N) {
    if (m_points.empty()) return;
    // Steps through the vertices and wraps: with 3 points, -1 becomes 0 and 2 becomes 0. The
    // vertex counts as hovered until the next mouse move, so R then resets this one alone.
    m_hoverIndex = (m_hoverIndex + 1) % int(m_points.size());
    if (Cfc3DView* active = GetActive3DView()) {
      LookAtPointInView(active, m_points[std::size_t(m_hoverIndex)].point);
      active->Refresh();
    }
    CfcTool::OnKeyDown(event);
    return;
  }
  if (key == Qt::Key_V) return;
  // This is tested after the fixed keys, so a shortcut set to one of those keys does not get here.
  if (MatchesShortcut(event, kPolylineAxisSnappingShortcut)) {
    m_snap.Reset();
    ToggleAxisSnapping();
    Refresh(event);
    return;
  }
  if (key == Qt::Key_K && (event.flags & kToolCtrl) && (event.flags & kToolShift)) {
    m_snapToModel = !m_snapToModel;
    CfcTool::OnKeyDown(event);
    return;
  }
  CfcTool::OnKeyDown(event);
}

void CfcCreatePolylineTool::OnResetCommand() {
  if (m_hoverIndex >= 0 && m_hoverIndex < int(m_points.size()))
    m_points[m_hoverIndex].ClearObservations();
  else
    for (Element& e : m_points)
      e.ClearObservations();
  m_snap.ClearLocks();
  m_cycleIndex = 0;
  m_rememberedAxis = -1;
}

}  // namespace tools
}  // namespace zp
