/*
 * Shared behaviour of the 3D editing tools: key handling, snap locks, the snapping menu, centring
 * on a point, quick zoom and the status text. Key presses arrive in OnKeyDown, which changes the
 * snap state or moves a camera. Draw then paints the snap feedback and also applies the snapping
 * menu's choice, so drawing can change the locks too. Activate and Deactivate bracket a tool's use
 * and put the snap state and label wording back to a known start. The centring stopwatch and the
 * per-view zoom flags live in function statics, so they outlast a switch from one tool to another.
 */
#include "tools/CfcTool.h"

#include "database/elements/CdnDatabase.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcScene.h"
#include "editor/CfcViewSplitter.h"
#include "preferences/CdnPreferences.h"
#include "preferences/CdnShortcutManager.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgCubicCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/meshes/CsgRuler.h"
#include "scenegraph/nodes/CsgScene.h"
#include "tools/CfcCameraNavigation.h"
#include "tools/CfcToolController.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>

#include <cstdio>
#include <map>

namespace zp {
inline namespace tools {

namespace {

constexpr std::int32_t kQuickZoomShortcut = 70;
constexpr std::int32_t kCameraPathShortcut = 27;

// Shared by every tool: the stopwatch of the key c and the quick-zoom state
// of each view.
QElapsedTimer& ToolCenterStopwatch() {
  // Invalid until the first start, which CenterOnPoint reads as "no earlier press".
  static QElapsedTimer stopwatch;
  return stopwatch;
}

// Keyed by the widget's address, which is only compared and never dereferenced. An entry stays
// until ResetQuickZoom erases it.
std::map<const QWidget*, bool>& ToolZoomedViews() {
  static std::map<const QWidget*, bool> zoomed;
  return zoomed;
}

CdnDatabase* ToolDatabase() {
  CsgScene* scene = CfcSnapEvent::GetScene();
  return scene ? scene->GetDatabase() : nullptr;
}

// Turns a free view's camera to look at the point, keeping its up side.
void ToolAimFreeView(Cfc3DView* view, const CdnVect3<double>& point) {
  // Views on a photo are left alone, so callers may pass either kind of view.
  CsgCamera* camera = view->GetCamera();
  if (!camera || view->IsOnShot()) return;
  const CdnVect3<double> up = camera->DirectionToWorld({0, 1, 0});
  CsgFreeCamEditor(camera).LookAt(point, up);
}

// The point on the viewing ray through the pointer of a view on a photo.
bool ToolShotRayPoint(const CfcEditorContext& editor, CdnToolEvent& event, CdnVect3<double>& out) {
  CfcScene* scene = editor.HasWindow() ? editor.Scene() : nullptr;
  return scene && scene->GetShotRayPoint(event, out);
}

// Moves the pointer to a viewport point (rows from the bottom) of the view
// when it lies strictly inside.
void ToolMovePointer(Cfc3DView* view, const CdnVect2<double>& at) {
  const int w = view->GetViewportWidth(), h = view->GetViewportHeight();
  // Written as a negated test so that NaN coordinates are refused as well. The (-1, -1) that
  // ToolProject returns without a draw context also fails here, and the pointer stays where it is.
  if (!(at.x > 0 && at.x < w && at.y > 0 && at.y < h)) return;
  // Qt counts rows from the top: in a view 600 high, a point at row 150 from the bottom goes to
  // widget row 450.
  QCursor::setPos(view->mapToGlobal(QPoint(int(at.x), int(h - at.y))));
}

CdnVect2<double> ToolProject(Cfc3DView* view, const CdnVect3<double>& p) {
  CsgDrawContext* ctx = view->GetDrawContext();
  const double h[4] = {p.x, p.y, p.z, 1.0};
  return ctx ? ctx->WorldToViewport(h) : CdnVect2<double>(-1, -1);
}

}  // namespace

CfcTool::CfcTool() {
  const std::int32_t keys[] = {Qt::Key_Tab,    Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return,
                               Qt::Key_Escape, Qt::Key_Space,     Qt::Key_Shift};
  // The seven keys take ids 0 to 6 in array order and the left button takes 7, so inserting a key
  // shifts the ids after it.
  std::int32_t id = 0;
  for (std::int32_t key : keys)
    AddEventDescription(id++, CdnEventDescription::ForKey(key, 0, false));
  AddEventDescription(id, CdnEventDescription::ForButtons(kToolLeftButton, 0));
}

CfcTool::~CfcTool() = default;

bool CfcTool::MatchesShortcut(CdnToolEvent& event, std::int32_t id) const {
  CdnShortcutManager* shortcuts = m_editor.Shortcuts();
  return shortcuts && shortcuts->Match(event, id);
}

// Events with Alt are refused outright. Escape is taken only while a lock exists to be released;
// otherwise it is left for others to handle.
bool CfcTool::AcceptsEvent(CdnToolEvent& event) {
  if (event.flags & kToolAlt) return false;
  if (event.key == Qt::Key_Escape && !m_snap.IsLocked()) return false;
  return CdnTool::AcceptsEvent(event);
}

int CfcTool::GetCursorId(CdnToolEvent&) { return -1; }

void CfcTool::OnButtonUp(CdnToolEvent&) {
  if (m_snappingMenu.IsActive()) m_snappingMenu.Close();
}

void CfcTool::OnMouseMove(CdnToolEvent& event) {
  if (m_snappingMenu.IsActive()) m_snappingMenu.OnMouseMove(event);
}

// The two configurable shortcuts are tested before the fixed keys, so a shortcut assigned to C or
// Tab wins over the built-in meaning. Without an active 3D view they are skipped and the key falls
// through to the fixed ones.
void CfcTool::OnKeyDown(CdnToolEvent& event) {
  Cfc3DView* active = GetActive3DView();
  const bool ctrl = event.flags & kToolCtrl;
  if (active && MatchesShortcut(event, kQuickZoomShortcut)) {
    QuickZoom(event);
  } else if (active && MatchesShortcut(event, kCameraPathShortcut)) {
    if (CsgDrawContext* ctx = active->GetDrawContext()) ctx->SetDrawCameraPath(!ctx->GetDrawCameraPath());
    active->Refresh();
  } else if (event.key == Qt::Key_C) {
    CenterOnPoint(event);
  } else if (event.key == Qt::Key_Return || event.key == Qt::Key_Enter) {
    OnValidate();
  } else if (event.key == Qt::Key_Escape) {
    if (m_snappingMenu.IsActive())
      m_snappingMenu.Close();
    else if (m_snap.IsLocked())
      m_snap.ClearLocks();
  } else if (event.key == Qt::Key_Tab && ctrl) {
    if (m_snap.IsLocked() || m_snap.HasAxes()) m_snap.LockPerpendicular(true, m_snap.GetSnappedPosition());
  } else if (event.key == Qt::Key_Tab) {
    m_snap.CycleAxisLock(m_snap.GetSnappedPosition());
  }
  // Separate from the chain above, so it also runs after a key handled there. Shift pressed alone
  // locks perpendicular or onto the target, depending on whether the target changed since the last
  // lock; another key with Shift held locks onto the target afresh.
  const bool shiftHeld = event.flags & kToolShift;
  if (event.key == Qt::Key_Shift && !ctrl && !(event.flags & kToolAlt)) {
    if (!m_snap.IsTargetChangedSinceLock()) {
      m_snap.LockPerpendicular(true, m_snap.GetSnappedPosition());
    } else {
      m_snap.ClearLocks();
      m_snap.LockOnTargetAt(true, m_snap.GetSnappedPosition());
    }
  } else if (shiftHeld) {
    m_snap.ClearLocks();
    m_snap.LockOnTarget(true);
  }
}

void CfcTool::Activate() {
  // The ordinary label words; the measuring and polyline tools set their own.
  CfcSnapEvent::SetLabelWording(0);
  m_snap.ClearSnapState();
  Reset();
}

void CfcTool::Deactivate() {
  CfcSnapEvent::SetLabelWording(0);
  m_snap.Reset();
  m_snappingMenu.Close();
  // Qt keeps override cursors on a stack; this pops one level, and only when there is one.
  if (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
}

void CfcTool::Draw(CdnView* view) {
  if (auto* view3d = dynamic_cast<Cfc3DView*>(view))
    if (CsgDrawContext* ctx = view3d->GetDrawContext()) DrawSnapping(ctx);
}

void CfcTool::RefreshEditorViews() const {
  if (CfcViewSplitter* splitter = EditorSplitter()) splitter->RefreshViews();
}

void CfcTool::ResetAndRefresh() {
  Reset();
  if (CfcViewSplitter* splitter = EditorSplitter()) splitter->ScheduleRepaint();
}

bool CfcTool::Restart() {
  Deactivate();
  Activate();
  return false;
}

void CfcTool::OnValidate() {}

// The position is written in either case; the result tells whether a lock or a snap target stands
// behind it. Callers with a better fallback must replace the point on false.
bool CfcTool::GetSnappedPoint(Vec& out) {
  out = m_snap.GetSnappedPosition();
  return m_snap.IsLocked() || m_snap.GetTarget().kind != 0;
}

// Looks only at the first selected entity and answers in world coordinates: a locator's point, a
// ruler's first point or a line's first point. On false, out is left untouched.
bool CfcTool::GetSelectionAnchor(Vec& out) {
  CdnDatabase* db = ToolDatabase();
  if (!db) return false;
  CdnDequeIterator<std::int32_t> selection = db->GetCurrentSelection();
  selection.First();
  if (selection.IsDone()) return false;
  CdnEntity* entity = db->GetEntity(selection.Current());
  if (auto* locator = dynamic_cast<CsgLocator*>(entity)) {
    Vec local;
    if (!locator->GetLocalPoint(local)) return false;
    out = locator->PointToWorld(local);
    return true;
  }
  if (auto* ruler = dynamic_cast<CsgRuler*>(entity)) {
    out = ruler->PointToWorld(ruler->GetFirstPoint());
    return true;
  }
  if (auto* line = dynamic_cast<CsgLine*>(entity)) {
    const std::vector<Vec> points = line->GetPointPositions();
    if (points.empty()) return false;
    out = line->PointToWorld(points.front());
    return true;
  }
  return false;
}

CfcTool::Vec CfcTool::GetReferencePoint() {
  const std::vector<Vec>& anchors = m_snap.GetAnchors();
  return anchors.empty() ? m_referenceSnap.GetSnappedPosition() : anchors.front();
}

void CfcTool::OnUpdateTool() {}
void CfcTool::OnUpdateToolValue(int) {}

// With Ctrl down, snapping is switched off by clearing the kinds, the distance steps and the
// candidate axes; without it, the settings for this tool's type are applied again.
void CfcTool::OnShiftKey(CdnToolEvent& event) {
  if (event.flags & kToolCtrl) {
    m_snap.SetSnapKinds(0);
    m_snap.SetDistanceSnapping(false, 1.0);
    m_snap.ClearCandidateAxes();
  } else {
    m_snap.ApplyToolSnapProperties(m_toolTypeId);
  }
}

void CfcTool::Reset() {}

void CfcTool::SetSnapRange(int x, int y) {
  m_pendingSnapX = x;
  m_pendingSnapY = y;
}

void CfcTool::CenterOnPoint(CdnToolEvent& event) {
  Cfc3DView* active = GetActive3DView();
  if (!active) return;
  Vec point(0, 0, 0);
  // The point falls back from the snap to the photo's viewing ray and then to the origin. The
  // explicit reset is needed because a failed GetSnappedPoint has already written to it.
  if (!GetSnappedPoint(point) && !ToolShotRayPoint(m_editor, event, point)) point = {0, 0, 0};
  QElapsedTimer& stopwatch = ToolCenterStopwatch();
  const qint64 since = stopwatch.isValid() ? stopwatch.elapsed() : -1;
  // A second press within 500 ms, the same millisecond included.
  if (since >= 0 && since < 500) {
    // Restarting keeps the series going: with presses at 0, 300 and 700 ms, the first turns the
    // active view and the other two turn the remaining views, as 400 ms is still under the limit.
    stopwatch.restart();
    std::vector<QWidget*> views;
    if (CfcViewSplitter* splitter = EditorSplitter()) splitter->CollectViews(views);
    for (QWidget* widget : views) {
      auto* other = dynamic_cast<Cfc3DView*>(widget);
      if (!other || other == active) continue;
      LookAtPointInView(other, point);
      other->Refresh();
    }
    return;
  }
  stopwatch.start();
  LookAtPointInView(active, point);
  ToolMovePointer(active, ToolProject(active, point));
  active->Refresh();
}

void CfcTool::ClearSnapMenu() {}

void CfcTool::DrawSnapping(CsgDrawContext* ctx) {
  // The caller's culling state is saved here and put back at the end, so the early part must not
  // return without restoring it.
  const bool culling = ctx->GetBackFaceCulling();
  ctx->SetBackFaceCulling(false);
  if (m_snappingMenu.IsActive()) {
    const int item = m_snappingMenu.DrawAndChoose(ctx);
    const Vec q = GetReferencePoint();
    static const Vec kAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Ordered z, y, x, unlike the axes above: item 7 locks on the plane facing z, item 9 on the
    // one facing x, whereas item 4 locks along x.
    static const Vec kNormals[3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    switch (item) {
      case -1: m_snap.ClearLocks(); break;
      case 1:
        m_snap.ClearLocks();
        m_snap.LockOnTargetAt(true, m_referenceSnap.GetSnappedPosition());
        break;
      case 2:
        m_snap.ClearLocks();
        m_snap.LockOnTargetAt(true, q);
        break;
      case 3:
        if (m_snap.IsLocked() || m_snap.HasAxes()) m_snap.LockPerpendicular(true, m_snap.GetSnappedPosition());
        break;
      case 4:
      case 5:
      case 6:
        m_snap.ClearLocks();
        m_snap.SetPointList(m_snap.GetSnappedPosition());
        m_snap.LockOnLine(q, kAxes[item - 4]);
        break;
      case 7:
      case 8:
      case 9:
        m_snap.ClearLocks();
        m_snap.SetPointList(q);
        m_snap.LockOnPlane(q, kNormals[item - 7]);
        break;
      default: break;
    }
  }
  m_snap.DrawFeedback(ctx, 60);
  ctx->SetBackFaceCulling(culling);
}

void CfcTool::QuickZoom(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!view) return;
  Vec point;
  const bool snapped = GetSnappedPointForwarder(point);
  CdnPreferences* preferences = EditorPreferences();
  const double factor = preferences ? preferences->GetQuickZoomFactor() : 6;
  // The lookup creates a false entry for a new view. The reference is used again at the end, so
  // nothing in between may erase this view's entry; inserting others is harmless in a std::map.
  bool& zoomed = ToolZoomedViews()[view];
  CsgCamera* camera = view->GetCamera();
  if (!camera) return;
  const bool zoomOut = zoomed;
  if (view->IsOnShot()) {
    if (!snapped) ToolShotRayPoint(m_editor, event, point);
    if (dynamic_cast<CsgCubicCamera*>(camera)) view->LookAtPoint(point.x, point.y, point.z);
    // A photo gets an absolute zoom, 12 with the default factor of 6 and 1 on the way back. A free
    // view instead scales its current focal length: 50 becomes 300, then 300 / 6 gives 50 again if
    // the factor is unchanged.
    const double zoom = zoomOut ? 1.0 : 2 * factor;
    view->EditVisibleWindow([&](CsgShotCamEditor& editor) { editor.ZoomAbout(point, zoom); });
  } else {
    CsgFreeCamEditor editor(camera);
    const double focal = editor.GetFocalLength(32);
    editor.SetFocalWindow(zoomOut ? focal / factor : focal * factor, 32);
    ToolAimFreeView(view, point);
  }
  // Flipped only after the camera has been changed, so the early return without a camera leaves
  // the flag as it was.
  zoomed = !zoomOut;
  CdnVect2<double> at = ToolProject(view, point);
  if (zoomOut) at.y = view->GetViewportHeight() - at.y;
  ToolMovePointer(view, at);
  view->Refresh();
}

bool CfcTool::IsQuickZoomed(const QWidget* view) {
  const auto& zoomed = ToolZoomedViews();
  // Uses find rather than the index operator so that asking adds no entry; an unknown view counts
  // as not zoomed.
  const auto it = zoomed.find(view);
  return it != zoomed.end() && it->second;
}

int CfcTool::CancelOperation() {
  Deactivate();
  return -1;
}

// Needed when a view goes away or its camera is reset by other means: a later view at the same
// address would otherwise inherit the flag and zoom out first. Erasing an absent view does
// nothing.
void CfcTool::ResetQuickZoom(const QWidget* view) { ToolZoomedViews().erase(view); }

CdnString CfcTool::GetStatusText() const {
  const Vec p = m_snap.GetSnappedPosition();
  char numbers[128];
  std::snprintf(numbers, sizeof numbers, "%6.g \t %6.g \t %6.g", p.x, p.y, p.z);
  std::string text = std::string(" [Pos : ") + numbers + "] ";
  if (m_snap.IsLocked())
    text += std::string("- [Locked ") + (m_snap.IsLockedOnPlane() ? "On Plane] " : "On Line] ");
  else if (m_snap.HasAxes())
    text += "- [Axis Activated] ";
  const int kind = m_snap.GetTarget().kind;
  if (kind != 0) {
    text += "- [Element : ";
    // Only the exact values 1, 2, 4 and 8 have a word; another non-zero kind, such as 3, reads
    // "space".
    text += kind == 1 ? "vertex" : kind == 2 ? "edge" : kind == 4 ? "face" : kind == 8 ? "locator" : "space";
    text += "] ";
  }
  return CdnString(text);
}

// Null when the tool has no owner or the owner is another kind of controller, so callers must
// check.
CfcToolController* CfcTool::GetController() const { return dynamic_cast<CfcToolController*>(GetOwner()); }

}  // namespace tools
}  // namespace zp
