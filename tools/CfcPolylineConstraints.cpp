// Axis and plane constraints of the polyline tool: which constraint applies
// through which reference vertex, the Tab cycle orders, the notices, the
// anchor points of axis snapping and the preparation of every snap.
#include "tools/CfcPolylineTool.h"

#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"

#include <array>

namespace zp {
// Turns constraint requests into locks on m_snap and prepares that snapper again on each cursor
// update. ApplyConstraint picks a reference vertex, places the lock through it and posts a notice;
// UpdateSnapping keeps an existing lock, rebuilds the axis anchors, sets the working plane and
// only then snaps. The two meet in m_snap's locks and in m_axisSnapping, while the Tab position
// lives in m_cycleIndex and m_rememberedAxis.
inline namespace tools {

namespace {

// A function-local static, so the sink belongs to the process rather than to one tool, and is
// empty until SetNoticeSink fills it.
CfcCreatePolylineTool::NoticeSink& PolylineNoticeSink() {
  static CfcCreatePolylineTool::NoticeSink sink;
  return sink;
}

struct PolylineConstraintKind {
  const char* name;
  CdnVect3<double> vector;  // axis direction or plane normal
};

// The index is the constraint kind ApplyConstraint takes, and kPolylineCycles stores the same
// indices, so reordering the rows changes both.
const std::array<PolylineConstraintKind, 7> kPolylineKinds = {{{"X-Axis", {1, 0, 0}},
                                                               {"Y-Axis", {0, 1, 0}},
                                                               {"Z-Axis", {0, 0, 1}},
                                                               {"XY-Plane", {0, 0, 1}},
                                                               {"XZ-Plane", {0, 1, 0}},
                                                               {"YZ-Plane", {1, 0, 0}},
                                                               {"None", {0, 0, 0}}}};

// Cycle orders after a remembered X, Y or Z axis: the axis, the two planes
// holding it, the other two axes, the remaining plane, none.
constexpr int kPolylineCycles[3][7] = {{0, 3, 4, 1, 2, 5, 6}, {1, 3, 5, 2, 0, 4, 6}, {2, 4, 5, 0, 1, 3, 6}};

}  // namespace

void CfcCreatePolylineTool::SetNoticeSink(NoticeSink sink) { PolylineNoticeSink() = std::move(sink); }

void CfcCreatePolylineTool::ShowNotice(const QString& text, const QString& detail) {
  m_lastNotice = text;
  m_lastNoticeDetail = detail;
  if (PolylineNoticeSink()) PolylineNoticeSink()(text, detail);
  // The editor window's transient notice, on the active view's strip.
  if (CfcApp* window = m_editor.HasWindow() ? m_editor.Window() : nullptr)
    window->ShowStripMessage(text, detail, false);
}

// Wraps the position first, so -1 becomes 6. With remembered axis 1, positions 0, 1, 2 give
// Y-Axis, XY-Plane, YZ-Plane; with no remembered axis, position 0 gives kind 1 and position 6
// gives kind 0.
int CfcCreatePolylineTool::NextConstraintInCycle(int position) const {
  position = ((position % 7) + 7) % 7;
  if (m_rememberedAxis >= 0 && m_rememberedAxis <= 2) return kPolylineCycles[m_rememberedAxis][position];
  return (position + 1) % 7;
}

// Kinds 0 to 2 lock an axis, 3 to 5 a plane, 6 clears the locks, 7 takes the next Tab step, 8
// toggles a lock on the current target and 9 toggles axis snapping.
void CfcCreatePolylineTool::ApplyConstraint(int kind, bool fromMenu) {
  // The Tab step calls back with fromMenu false; otherwise this block would reset the index at
  // each step and the cycle would not get past its start.
  if (fromMenu && kind >= 0 && kind <= 6) {
    m_rememberedAxis = kind <= 2 ? kind : -1;
    m_cycleIndex = 0;
  }
  Vec reference;
  const int count = int(m_points.size());
  if (count == 0) {
    // Without vertices the reference must come from a snapped target or a line lock. This return
    // precedes the choice by kind, so it applies to every kind.
    if (m_snap.GetTarget().kind == 0 && !m_snap.IsLockedOnLine()) return;
    reference = m_snap.GetSnappedPosition();
  } else if (m_rubberBand && count >= 2) {
    // The last vertex of a rubber band follows the cursor, so the one before it is the reference:
    // with 3 points, index 1.
    reference = m_points[count - 2].point;
  } else if (!m_rubberBand && count >= 2 && m_hoverIndex >= 0 && m_hoverIndex < count) {
    reference = m_points[m_hoverIndex].point;
  } else {
    reference = m_points[count - 1].point;
  }

  const QString constrain = QStringLiteral("Constrain to: ");
  if (kind >= 0 && kind <= 5) {
    m_snap.ClearLocks();
    m_snap.SetPointList(reference);
    if (kind <= 2)
      m_snap.LockOnLine(reference, kPolylineKinds[kind].vector);
    else
      m_snap.LockOnPlane(reference, kPolylineKinds[kind].vector);
    ShowNotice(constrain, QLatin1String(kPolylineKinds[kind].name));
  } else if (kind == 6) {
    m_snap.ClearLocks();
    m_snap.SetPointList(reference);
    ShowNotice(constrain, QStringLiteral("None"));
  } else if (kind == 7) {
    // The step is applied before the index advances: remembered axis 0 and index 1 give kind 3,
    // XY-Plane, and leave index 2.
    const int next = NextConstraintInCycle(m_cycleIndex);
    ApplyConstraint(next, false);
    m_cycleIndex = (m_cycleIndex + 1) % 7;
  } else if (kind == 8) {
    if (m_snap.IsLocked()) {
      m_snap.ClearLocks();
      m_cycleIndex = 0;
      ShowNotice(constrain, QStringLiteral("None"));
      return;
    }
    m_cycleIndex = 0;
    m_snap.LockOnTargetAt(true, reference);
    // Locking on the target may produce no line, and front() below needs one.
    if (!m_snap.IsLockedOnLine()) return;
    const Vec d = m_snap.GetLineLocks().front().direction;
    QString name = QStringLiteral("Line");
    // A line matching none of the three axis vectors keeps the name "Line" and cycles in the X
    // order.
    m_rememberedAxis = 0;
    for (int axis = 0; axis < 3; ++axis)
      if (d == kPolylineKinds[axis].vector) {
        name = QLatin1String(kPolylineKinds[axis].name);
        m_rememberedAxis = axis;
      }
    ShowNotice(constrain, name);
  } else if (kind == 9) {
    ToggleAxisSnapping();
  }
}

void CfcCreatePolylineTool::ToggleAxisSnapping() {
  m_axisSnapping = !m_axisSnapping;
  ShowNotice(QStringLiteral("Snap to Axis Constraints: "),
             m_axisSnapping ? QStringLiteral("On") : QStringLiteral("Off"));
}

void CfcCreatePolylineTool::AddSnapPoint(int index, bool replace) {
  if (index < 0 || index >= int(m_points.size())) return;
  const Element& e = m_points[index];
  // A single unsolved observation only places the vertex somewhere along a viewing ray, so its
  // position is no use as an anchor.
  if (e.observations.size() == 1 && e.state != kSolvedMode) return;
  if (replace)
    m_snap.SetPointList(e.point);
  else
    m_snap.AddAnchorPoint(e.point);
}

void CfcCreatePolylineTool::UpdateSnapping(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  if (!ctx) return;
  if ((event.flags & kToolCtrl) || !m_snapToModel) {
    // Before the first vertex the snap kinds stay as they were, even with Ctrl held.
    if (!m_points.empty()) m_snap.SetSnapKinds(0);
    m_snap.SetDistanceSnapping(false, 1.0);
    m_snap.ClearAnchorsAndAxes();
    m_snap.ClearCandidateAxes();
  } else {
    // A lock has to survive mouse moves, so the snapper is reset only while nothing is locked.
    if (!m_snap.IsLocked()) {
      m_snap.ResetForView(ctx);
      m_snap.ClearLocks();
    }
    m_snap.ClearAnchorsAndAxes();
    m_snap.ClearCandidateAxes();
    m_snap.SetSnapKinds(CfcSnapEvent::kVertices | CfcSnapEvent::kEdges | CfcSnapEvent::kLocators);
    if (m_axisSnapping && (m_rubberBand || m_dragging)) {
      const int count = int(m_points.size());
      if (m_rubberBand) {
        if (count > 0) {
          AddSnapPoint(0, true);
          m_snap.AddAnchorPoint(m_lastSnappedVertex);
        } else {
          m_snap.SetPointList(m_lastSnappedVertex);
        }
        // At index 1 the previous vertex is vertex 0, which was already added above.
        if (m_currentIndex > 1) AddSnapPoint(m_currentIndex - 1, false);
      } else {
        // A dragged vertex is anchored to its neighbours as if the polyline were closed: of 4
        // vertices, dragging 0 adds 1 and 3, dragging 3 adds 2 and 0.
        const int i = m_currentIndex;
        if (i > 0) AddSnapPoint(i - 1, false);
        if (i + 1 < count) AddSnapPoint(i + 1, false);
        if (i == 0 && count >= 2) AddSnapPoint(count - 1, false);
        if (count >= 2 && i == count - 1) AddSnapPoint(0, false);
      }
      // The candidate axis lines run through every anchor point.
      m_snap.SetAxesFrame(nullptr);
    }
  }
  UpdateWorkingPlane(view);

  const bool snapped = SnapAtCursor(event);
  const std::int32_t kind = m_snap.GetTarget().kind;
  // Kept for later calls, where it becomes an anchor of the rubber band.
  if (snapped && (kind == 1 || kind == 8)) m_lastSnappedVertex = m_snap.GetSnappedPosition();
  // With nothing snapped or locked, a cursor near vertex 0 is drawn onto it. Index 0 is excluded
  // so that the first vertex does not snap to itself.
  if (!snapped && !m_points.empty() && m_currentIndex != 0 && !m_snap.IsLocked() &&
      NearestPointIndex(ctx, event.x, event.y) == 0) {
    m_snap.SetSnappedPosition(m_points[0].point);
    m_snap.Target().point = m_points[0].point;
  }

  m_behindCamera = false;
  if (CsgCamera* camera = view->GetCamera()) {
    const Vec eye = camera->PointToWorld({0, 0, 0});
    const Vec axis = camera->DirectionToWorld({0, 0, -1});
    // The camera looks along its own -Z, so a negative product lies behind the eye. Clearing
    // m_cursorInImage makes Draw leave out the rubber-band segment and TryLocatePoint refuse a
    // one-photo location.
    if ((m_snap.GetSnappedPosition() - eye).Dot(axis) < 0) {
      m_cursorInImage = false;
      m_behindCamera = true;
    }
  }
}

void CfcCreatePolylineTool::UpdateWorkingPlane(Cfc3DView* view) {
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  if (!ctx || !view->GetCamera() || CountFixedPoints() == 0) return;
  const int count = int(m_points.size());
  const int index = m_rubberBand && count >= 2 ? count - 2 : count - 1;
  Vec reference = view->GetCamera()->PointToWorld({0, 0, 0});
  // The plane passes through the chosen vertex only if that vertex is fixed; otherwise the camera
  // centre stays the reference.
  if (index >= 0 && IsPointFixed(index)) reference = m_points[index].point;
  m_snap.SetWorkingPlaneFacingView(ctx, reference);
}

}  // namespace tools
}  // namespace zp
