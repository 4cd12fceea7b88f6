/*
 * Measures distances and angles with rulers that are either temporary and owned by the tool, or
 * taken up from the scene and edited in place. Moves and drags snap the cursor through the shared
 * m_snap, write the result into the ruler's points and publish the measure to the tool properties;
 * Draw then paints the ruler from the same points. m_creating and m_editingSceneRuler choose the
 * mode, and the second also decides who owns the ruler. m_pointIndex counts the placed ends while
 * creating, and otherwise names the grabbed point, with -1 for none. ClearRulers resets this
 * state, so modes are set after it, not before.
 */
#include "tools/CfcRulerTool.h"

#include "database/elements/CdnDatabase.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcToolView.h"
#include "editor/CfcViewSplitter.h"
#include "framework/qt/CdnApplication.h"
#include "framework/qt/CoglPort.h"
#include "kernel/tools/CfckToolProperties.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/meshes/CsgRuler.h"

#include <QtCore/Qt>

#include <GL/gl.h>

#include <cmath>

namespace zp {
inline namespace tools {

namespace {

constexpr std::int32_t kRulerToolType = 12;

using RulerVec = CdnVect3<double>;

CfcEditorKernel* RulerKernel(const CfcEditorContext& editor) { return editor.Kernel(); }

CdnDatabase* RulerDatabase(const CfcEditorContext& editor) {
  CfcEditorKernel* kernel = RulerKernel(editor);
  return kernel ? kernel->Database() : nullptr;
}

// The view's draw context when it is a 3D view whose camera is calibrated or
// free; null otherwise.
CsgDrawContext* RulerWorkingContext(CdnView* view, bool requireCamera) {
  auto* view3d = dynamic_cast<Cfc3DView*>(view);
  CsgDrawContext* ctx = view3d ? view3d->GetDrawContext() : nullptr;
  if (!ctx) return nullptr;
  // OnMouseMove asks for the camera test before it moves a preview end; picking, dragging and
  // drawing do without it.
  if (requireCamera) {
    CsgCamera* camera = view3d->GetCamera();
    if (!camera || !camera->IsCalibratedOrFree()) return nullptr;
  }
  return ctx;
}

CdnVect2<int> RulerWindowPoint(CsgDrawContext* ctx, const CdnToolEvent& event) {
  return ctx->FlipY(CdnVect2<int>(event.x, event.y));
}

// Axis snapping counts as off when there is no kernel or the tool has no properties yet.
bool RulerAxisSnapping(const CfcEditorContext& editor) {
  CfcEditorKernel* kernel = RulerKernel(editor);
  CfckToolProperties* properties = kernel ? kernel->App().GetToolProperties(kRulerToolType) : nullptr;
  return properties && properties->GetSnapAxes();
}

void RulerSetColour(const CdnColour& c, double alpha = 1.0) {
  // Preferences hold channels from 0 to 255 and GL takes 0 to 1, so 127 becomes about 0.498.
  glColor4d(c.red / 255.0, c.green / 255.0, c.blue / 255.0, alpha);
}

CdnColour RulerToolColour(const CdnPreferences* preferences) {
  return preferences ? preferences->GetToolColor() : CdnPreferences::Rgb(0, 0, 127);
}

// The view direction in world coordinates.
RulerVec RulerViewDirection(CsgDrawContext* ctx) {
  CsgCamera* camera = ctx->GetCamera();
  return camera ? camera->DirectionToWorld({0, 0, -1}) : RulerVec(0, 0, -1);
}

// A line from a to b with filled arrow heads at both ends (12 pixels long,
// 3 pixels half width, sized in world lengths at each end).
void RulerDimensionLine(CsgDrawContext* ctx, const RulerVec& a, const RulerVec& b) {
  glBegin(GL_LINES);
  glVertex3d(a.x, a.y, a.z);
  glVertex3d(b.x, b.y, b.z);
  glEnd();
  const RulerVec d = b - a;
  const double length = d.Length();
  // With both ends in one place there is no direction to point the heads along, and the division
  // below would be by zero.
  if (length <= 0) return;
  const RulerVec u = d * (1.0 / length);
  // Perpendicular to both the line and the view direction, so the flat heads turn their full width
  // to the viewer.
  RulerVec side = u.Cross(RulerViewDirection(ctx));
  // A line running along the view direction gives no cross product, so the x axis is tried, then
  // the y axis for a line along x. For u = (1, 0, 0) seen end on, the last try gives (0, 0, 1).
  if (side.Length() <= 1e-10) side = u.Cross({1, 0, 0});
  if (side.Length() <= 1e-10) side = u.Cross({0, 1, 0});
  side = side * (1.0 / side.Length());
  const auto head = [&](const RulerVec& tip, const RulerVec& inward) {
    // Sized at each tip separately, so that in perspective the near and the far head look equally
    // large on screen.
    const double l = ctx->PixelSizeToWorld(tip, 12), w = ctx->PixelSizeToWorld(tip, 3);
    const RulerVec base = tip + inward * l;
    glBegin(GL_TRIANGLES);
    glVertex3d(tip.x, tip.y, tip.z);
    glVertex3d(base.x + side.x * w, base.y + side.y * w, base.z + side.z * w);
    glVertex3d(base.x - side.x * w, base.y - side.y * w, base.z - side.z * w);
    glEnd();
  };
  head(a, u);
  head(b, u * -1.0);
}

// The label anchor moved by 10 pixels along the unit vector of d x v.
RulerVec RulerLabelAnchor(CsgDrawContext* ctx, const RulerVec& at, const RulerVec& d) {
  const RulerVec n = d.Cross(RulerViewDirection(ctx));
  const double l = n.Length();
  // A line seen end on has no sideways direction on screen, and the label then stays at its point.
  if (l <= 1e-10) return at;
  // n is not of unit length, so dividing by l does the normalising: with l = 4 and 10 pixels worth
  // 0.2, the factor 0.05 gives a shift of length 0.2.
  return at + n * (ctx->PixelSizeToWorld(at, 10) / l);
}

// The label's backdrop, then its text in black.
void RulerLabel(CdnView* view, CsgDrawContext* ctx, const RulerVec& at, const CdnString& text) {
  auto* toolView = dynamic_cast<CfcToolView*>(view);
  if (!toolView) return;
  // Keeps state changed by the label box away from the rest of the drawing. The text colour is set
  // after the pop, which would otherwise undo it.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
  ctx->DrawLabelBox(at, at, text);
  glPopAttrib();
  glColor4d(0, 0, 0, 1);
  // The view's text renderer, through the port its draw context holds.
  CoglPort* port = ctx->GetPort() ? ctx->GetPort() : toolView;
  port->DrawTextAt3D(at.x, at.y, at.z, text, 0, 0);
}

void RulerPoint(const RulerVec& p, bool highlighted, float size) {
  // Set before glBegin, since GL accepts no change of point size between glBegin and glEnd.
  glPointSize(size);
  if (highlighted)
    glColor4d(0.8, 0.8, 0.8, 0.8);
  else
    glColor4d(0.8, 0.4, 0.4, 0.7);
  glBegin(GL_POINTS);
  glVertex3d(p.x, p.y, p.z);
  glEnd();
}

}  // namespace

// Opens the file's own line drawing to derived tools, so that CfcReferenceDistanceTool shows the
// same arrows as the ruler.
void CfcRulerTool::DrawDimensionLine(CsgDrawContext* ctx, const Vec& a, const Vec& b) { RulerDimensionLine(ctx, a, b); }

// d is the direction of the measured line and at a point on it; the label is moved sideways from
// there so that it does not cover the line.
void CfcRulerTool::DrawMeasureLabel(CdnView* view, CsgDrawContext* ctx, const Vec& at, const Vec& d,
                                    const CdnString& text) {
  RulerLabel(view, ctx, RulerLabelAnchor(ctx, at, d), text);
}

void CfcRulerTool::SetToolColour(double alpha) const { RulerSetColour(RulerToolColour(EditorPreferences()), alpha); }

CfcRulerTool::CfcRulerTool() {
  SetBit(2, true);
  SetBit(4, true);
  m_snap.SetLabel(true);
  m_toolTypeId = kRulerToolType;
}

CfcRulerTool::~CfcRulerTool() { ClearRulers(); }

CdnString CfcRulerTool::FormatDistance(CsgDrawContext*, double metres) {
  return CsgRuler::FormatMeasure(CsgRuler::ToDisplayUnits(metres));
}

CdnString CfcRulerTool::FormatAngle(CsgDrawContext*, double radians) {
  return CsgRuler::FormatMeasure(CsgRuler::AngleToDisplayUnits(radians));
}

// The tool deletes only rulers it made itself; one taken up from the scene is just let go. The
// editing flag must therefore be read before the last line clears it.
void CfcRulerTool::ClearRulers() {
  if (!m_editingSceneRuler) {
    delete m_distanceRuler;
    delete m_angleRuler;
  }
  m_distanceRuler = nullptr;
  m_angleRuler = nullptr;
  m_pointIndex = 0;
  m_followCursor = m_editingSceneRuler = m_creating = m_endOffSurface = false;
}

// The kind travels with the value: 1 marks a distance, 2 an angle, and 0 with a zero value blanks
// the display.
void CfcRulerTool::SetMeasure(double value, int kind) {
  CfcEditorKernel* kernel = RulerKernel(m_editor);
  if (!kernel) return;
  if (CfckToolProperties* properties = kernel->App().GetToolProperties(kRulerToolType))
    properties->SetMeasure(value, kind);
  RefreshToolProperties();
}

void CfcRulerTool::RefreshToolProperties() {
  if (CfcEditorKernel* kernel = RulerKernel(m_editor)) kernel->App().RefreshToolItems(kRulerToolType);
}

// Overwrites m_distanceRuler without freeing it, so ClearRulers has to run first, as both callers
// see to.
bool CfcRulerTool::StartTemporaryRuler() {
  Cfc3DView* active = GetActive3DView();
  CsgDrawContext* ctx = active ? active->GetDrawContext() : nullptr;
  if (!ctx) return false;
  // A starting length of 40 pixels at the origin, replaced by the first mouse move that places the
  // preview.
  const double s = ctx->PixelSizeToWorld({0, 0, 0}, 40);
  m_distanceRuler = new CsgDistanceRuler(0, 0, 0, s, 0, 0);
  return true;
}

void CfcRulerTool::SetRulerKind(int kind) {
  // Stored before the view test, so the choice is kept even without an active 3D view, and Return
  // can start a ruler of that kind later.
  m_rulerKind = kind;
  if (!GetActive3DView()) return;
  if (kind == 1) {
    // ClearRulers also resets m_creating, which is why the mode is set only after the new ruler
    // exists.
    ClearRulers();
    StartTemporaryRuler();
    m_creating = true;
    m_editingSceneRuler = false;
  } else if (kind == 0) {
    m_creating = false;
    m_editingSceneRuler = true;
  }
  RefreshToolProperties();
}

void CfcRulerTool::Activate() {
  m_workingView = nullptr;
  // Only a tool with no ruler in hand starts afresh; otherwise the ruler and its mode carry on.
  if (!m_distanceRuler && !m_angleRuler) {
    m_pointIndex = 0;
    m_followCursor = false;
    m_editingSceneRuler = false;
    m_creating = true;
  }
  RefreshToolProperties();
  CfcTool::Activate();
  CfcSnapEvent::SetLabelWording(1);
  m_snap.Reset();
  m_snap.ClearLocks();
}

void CfcRulerTool::Deactivate() {
  CfcTool::Deactivate();
  ClearRulers();
  // The measure shown belongs to a ruler that has just been released, so it is blanked.
  if (GetActive3DView()) SetMeasure(0, 0);
  RefreshToolProperties();
  if (CdnDatabase* db = RulerDatabase(m_editor)) db->ClearSelection(4);
}

// Sets only one of the two ruler pointers, so callers clear the old ones first. Afterwards the
// scene owns the ruler, which m_editingSceneRuler tells ClearRulers, and no point is grabbed until
// a press or a hover with Ctrl finds one.
void CfcRulerTool::TakeUpRuler(CsgRuler* ruler) {
  if (auto* distance = dynamic_cast<CsgDistanceRuler*>(ruler)) {
    m_distanceRuler = distance;
    SetMeasure(distance->GetDistance(), 1);
  } else if (auto* angle = dynamic_cast<CsgAngleRuler*>(ruler)) {
    m_angleRuler = angle;
    SetMeasure(angle->GetAngle(), 2);
  }
  RefreshToolProperties();
  m_creating = false;
  m_followCursor = false;
  m_pointIndex = -1;
  m_editingSceneRuler = true;
}

// Takes up the first selected ruler that is shown and still marked as selected. The measure is
// blanked only for an empty selection; any entry in it sets the flag, even one that is passed
// over.
void CfcRulerTool::ResetAndRefresh() {
  ClearRulers();
  CdnDatabase* db = RulerDatabase(m_editor);
  bool any = false;
  if (db) {
    for (CdnDequeIterator<std::int32_t> it = db->GetSelection(4); !it.IsDone(); it.Next()) {
      any = true;
      auto* ruler = dynamic_cast<CsgRuler*>(db->GetEntity(it.Current()));
      if (!ruler || !ruler->IsShownInHierarchy() || !ruler->IsSelected()) continue;
      TakeUpRuler(ruler);
      break;
    }
  }
  if (!any) SetMeasure(0, 0);
  Reset();
}

void CfcRulerTool::OnUpdateTool() {
  RefreshViews();
  Reset();
}

// OnMouseDrag calls this as well. A distance ruler then chooses its own snap kinds, while an angle
// ruler keeps the locators set here.
void CfcRulerTool::OnShiftKey(CdnToolEvent&) { m_snap.SetSnapKinds(CfcSnapEvent::kLocators); }

bool CfcRulerTool::PickRulerPoint(CdnToolEvent& event) {
  CsgRuler* ruler = m_distanceRuler ? static_cast<CsgRuler*>(m_distanceRuler) : m_angleRuler;
  CsgDrawContext* ctx = RulerWorkingContext(event.view, false);
  if (!ruler || !ctx) return false;
  int pickKind = 6;
  std::int32_t subId = -1;
  RulerVec hit;
  if (!ruler->Pick(RulerWindowPoint(ctx, event), ctx, &hit, &pickKind, &subId) || subId < 0) {
    m_pointIndex = -1;
    return false;
  }
  // An angle ruler has three points to drag, 0 to 2, so a hit on any higher part counts as the end
  // of the second arm: 3 becomes 2.
  m_pointIndex = (m_angleRuler && subId > 2) ? 2 : subId;
  return true;
}

// Snaps against one ruler at a time and returns the first that is hit, not the nearest. The hit
// stays in m_snap, where the hover feedback and the target test in OnButtonDown use it.
CsgRuler* CfcRulerTool::PickSceneRuler(CdnToolEvent& event) {
  CdnDatabase* db = RulerDatabase(m_editor);
  CsgDrawContext* ctx = RulerWorkingContext(event.view, false);
  if (!db || !ctx) return nullptr;
  const CdnVect2<int> window = RulerWindowPoint(ctx, event);
  for (CdnMapIterator<CdnEntity*> it = db->GetEntityIterator(); !it.IsDone(); it.Next()) {
    auto* ruler = dynamic_cast<CsgRuler*>(it.Current());
    if (!ruler) continue;
    m_snap.SetSnapKinds(CfcSnapEvent::kVertices | CfcSnapEvent::kEdges);
    m_snap.SetSnapCompactMesh(false);
    if (m_snap.Snap(window, ctx, nullptr, ruler)) return ruler;
  }
  return nullptr;
}

void CfcRulerTool::OnMouseMove(CdnToolEvent& event) {
  CfcTool::OnMouseMove(event);
  CsgDrawContext* ctx = RulerWorkingContext(event.view, false);
  if (!ctx) return;
  m_snap.Reset();
  const bool ctrl = event.flags & kToolCtrl;
  // With nothing being created, a move only highlights rulers. Ctrl passes this point, so the
  // branch for grabbing points further down is reached with Ctrl held.
  if (!ctrl && (m_editingSceneRuler || !m_creating)) {
    PickSceneRuler(event);
    RefreshViews();
    return;
  }
  // A ruler begun in one view is continued there; moves over another view redraw but do not shift
  // its free end.
  if (m_workingView && m_workingView != event.view) {
    RefreshViews();
    return;
  }
  if (!RulerWorkingContext(event.view, true)) return;
  m_snap.ApplyToolSnapProperties(kRulerToolType);
  m_snap.SetWorkingPlaneFacingView(ctx, {0, 0, 0});
  const CdnVect2<int> window = RulerWindowPoint(ctx, event);
  if (m_creating && m_distanceRuler) {
    // Once the first end is placed, the snap lines start from it, given in world coordinates
    // because the ruler stores its points in its own.
    if (m_pointIndex >= 1) {
      m_snap.SetPointList(m_distanceRuler->PointToWorld(m_distanceRuler->GetFirstPoint()));
      if (RulerAxisSnapping(m_editor)) m_snap.SetAxesFrame(m_snap.GetTargetNode());
    }
    // The ends go on the computed model as well.
    m_snap.SetSnapCompactMesh(true);
    m_snap.Snap(window, ctx);
    // Off every surface (no target, lock or axis line) a press places no
    // second end without Ctrl: the band there measures nothing.
    m_endOffSurface =
        m_pointIndex >= 1 && !ctrl && !m_snap.HasAxes() && !m_snap.IsLocked() && m_snap.GetTarget().kind == 0;
    const RulerVec p = m_snap.GetSnappedPosition();
    if (m_pointIndex == 0) {
      // Until the first press the whole ruler follows the cursor, its second end one unit along x
      // so that the length is not zero: a cursor at (2, 3, 0) gives ends (2, 3, 0) and (3, 3, 0).
      m_distanceRuler->SetPoints(m_distanceRuler->PointFromWorld(p),
                                 m_distanceRuler->PointFromWorld(p + RulerVec(1, 0, 0)));
    } else {
      m_distanceRuler->SetPoints(m_distanceRuler->GetFirstPoint(), m_distanceRuler->PointFromWorld(p));
    }
    if (m_endOffSurface)
      SetMeasure(0, 0);
    else
      SetMeasure(m_distanceRuler->GetDistance(), 1);
  } else if (!m_creating) {
    m_snap.SetSnapKinds(CfcSnapEvent::kVertices | CfcSnapEvent::kEdges);
    m_snap.SetSnapCompactMesh(false);
    m_snap.Snap(window, ctx);
    PickRulerPoint(event);
  }
  // Kept for OnMouseDrag, which lays its working plane through this point.
  m_point2 = m_snap.GetSnappedPosition();
  RefreshViews();
}

QString CfcRulerTool::EmptySpaceNotice() {
  return QStringLiteral("No surface here: the end was not placed. Ctrl places it in empty space.");
}

void CfcRulerTool::ShowNotice(const QString& text) {
  // Recorded even when there is no window to show it.
  m_lastNotice = text;
  if (CfcApp* window = m_editor.HasWindow() ? m_editor.Window() : nullptr)
    window->ShowStripMessage(text, QString(), true);
}

void CfcRulerTool::OnButtonDown(CdnToolEvent& event) {
  CsgDrawContext* ctx = RulerWorkingContext(event.view, false);
  if (!ctx) {
    Reset();
    return;
  }
  const bool ctrl = event.flags & kToolCtrl;
  if (m_editingSceneRuler) {
    // A press on a point of the ruler in hand grabs it for dragging; only a miss looks for another
    // ruler to select.
    if (!PickRulerPoint(event)) {
      CsgRuler* ruler = PickSceneRuler(event);
      CfcEditorKernel* kernel = RulerKernel(m_editor);
      if (ruler && ruler == m_snap.GetTargetNode() && kernel) {
        std::vector<CdnEntity*> shown;
        CdnDatabase* db = RulerDatabase(m_editor);
        for (CdnMapIterator<CdnEntity*> it = db->GetEntityIterator(); !it.IsDone(); it.Next())
          if (auto* node = dynamic_cast<CsgTransformed*>(it.Current()); node && node->IsShownInHierarchy())
            shown.push_back(node);
        // Shown entities are deselected before the ruler is selected, leaving it the only shown
        // one selected.
        kernel->Scene().DeselectEntities(shown, false);
        kernel->Scene().SelectEntity(ruler, true);
        RefreshToolProperties();
      }
    }
    Reset();
    return;
  }
  // An end over empty space would land on the working plane, away from every
  // surface: without a snap (target, lock or axis line) it takes Ctrl.
  const bool onSnap = m_snap.HasAxes() || m_snap.IsLocked() || m_snap.GetTarget().kind != 0;
  const bool placesEnd = m_creating && m_distanceRuler && m_pointIndex >= 0;
  // Without a snap or Ctrl, a press is still accepted for a grabbed point above 0, but not for
  // placing an end. With one end placed, a press over empty space therefore leaves the count at 1.
  const bool accepted = onSnap || ctrl || (m_pointIndex > 0 && !placesEnd);
  if (!accepted && placesEnd) ShowNotice(EmptySpaceNotice());
  if (accepted) {
    m_workingView = event.view;
    if (m_creating) {
      // Counts placed ends: the first press makes it 1 and fixes the anchor, the second makes it 2
      // and finishes the ruler.
      ++m_pointIndex;
      if (m_distanceRuler && m_pointIndex == 2) {
        m_pointIndex = -1;
        m_creating = false;
        if (!m_editingSceneRuler) {
          // The scene receives its own copy and the temporary ruler is freed. Creating is then off
          // until Return begins the next one.
          auto* copy = new CsgDistanceRuler(*m_distanceRuler);
          delete m_distanceRuler;
          m_distanceRuler = nullptr;
          if (CfcEditorKernel* kernel = RulerKernel(m_editor))
            kernel->Kernel().SceneGraph().AddObject(copy, false, false);
          else
            delete copy;
        }
      } else if (m_pointIndex == 1) {
        const RulerVec p = m_snap.GetSnappedPosition();
        m_snap.SetPointList(p);
        m_snap.SetDistanceAnchor(p);
      }
    } else if (m_pointIndex == -1) {
      m_snap.SetSnapKinds(CfcSnapEvent::kVertices | CfcSnapEvent::kEdges);
      m_snap.SetSnapCompactMesh(false);
      CsgRuler* current = m_distanceRuler ? static_cast<CsgRuler*>(m_distanceRuler) : m_angleRuler;
      m_snap.Snap(RulerWindowPoint(ctx, event), ctx, nullptr, nullptr, current ? current->GetId() : 0);
      if (auto* ruler = dynamic_cast<CsgRuler*>(m_snap.GetTargetNode())) {
        // Must come before TakeUpRuler, since it frees a temporary ruler and would otherwise also
        // reset the state just set.
        ClearRulers();
        TakeUpRuler(ruler);
        if (CfcEditorKernel* kernel = RulerKernel(m_editor)) kernel->Main().SelectOnly(ruler->GetId());
      }
    }
    RefreshViews();
  }
  Reset();
}

void CfcRulerTool::OnMouseDrag(CdnToolEvent& event) {
  CsgDrawContext* ctx = RulerWorkingContext(event.view, false);
  // Only a grabbed point can be dragged; while a ruler is being created, moves place the end
  // instead.
  if (!ctx || m_creating || m_pointIndex == -1) return;
  OnShiftKey(event);
  // Laying the plane through the last snapped position keeps the point at its depth where the
  // cursor meets no surface.
  m_snap.SetWorkingPlaneFacingView(ctx, m_point2);
  const CdnVect2<int> window = RulerWindowPoint(ctx, event);
  if (m_distanceRuler) {
    if (!m_snap.IsLocked()) {
      // The end that stays put is the origin of the snap lines: dragging point 0 uses the second
      // end, dragging point 1 the first.
      const RulerVec fixed = m_pointIndex == 0 ? m_distanceRuler->GetSecondPoint() : m_distanceRuler->GetFirstPoint();
      m_snap.SetPointList(m_distanceRuler->PointToWorld(fixed));
      if (RulerAxisSnapping(m_editor) && m_alignToObjectAxes) m_snap.SetAxesFrame(m_snap.GetTargetNode());
    }
    m_snap.SetSnapKinds(CfcSnapEvent::kVertices | CfcSnapEvent::kEdges);
    m_snap.SetSnapCompactMesh(true);
    m_snap.Snap(window, ctx, nullptr, nullptr, m_distanceRuler->GetId());
    if (!(event.flags & kToolCtrl) && !m_snap.HasAxes() && !m_snap.IsLocked() && m_snap.GetTarget().kind == 0) {
      // Over empty space the end stays where it last met a surface.
      ShowNotice(EmptySpaceNotice());
      RefreshViews();
      return;
    }
    m_point2 = m_snap.GetSnappedPosition();
    const RulerVec local = m_distanceRuler->PointFromWorld(m_point2);
    if (m_pointIndex == 0)
      m_distanceRuler->SetPoints(local, m_distanceRuler->GetSecondPoint());
    else
      m_distanceRuler->SetPoints(m_distanceRuler->GetFirstPoint(), local);
    SetMeasure(m_distanceRuler->GetDistance(), 1);
  } else if (m_angleRuler) {
    // An arm end is lined up with the apex. The apex itself has two neighbours, so both arm ends
    // serve as anchors.
    if (m_pointIndex != 0) {
      m_snap.SetPointList(m_angleRuler->PointToWorld(m_angleRuler->GetFirstPoint()));
    } else {
      m_snap.SetPointList(m_angleRuler->PointToWorld(m_angleRuler->GetFirstArmEnd()));
      m_snap.AddAnchorPoint(m_angleRuler->PointToWorld(m_angleRuler->GetSecondArmEnd()));
    }
    if (RulerAxisSnapping(m_editor)) m_snap.SetAxesFrame(m_snap.GetTargetNode());
    m_snap.SetSnapCompactMesh(true);
    m_snap.Snap(window, ctx, nullptr, nullptr, m_angleRuler->GetId());
    m_point2 = m_snap.GetSnappedPosition();
    const RulerVec local = m_angleRuler->PointFromWorld(m_point2);
    if (m_pointIndex == 0)
      m_angleRuler->SetApex(local);
    else if (m_pointIndex == 1)
      m_angleRuler->SetFirstArmEnd(local);
    else
      m_angleRuler->SetSecondArmEnd(local);
    SetMeasure(m_angleRuler->GetAngle(), 2);
  }
  RefreshViews();
}

void CfcRulerTool::OnButtonUp(CdnToolEvent& event) {
  CfcTool::OnButtonUp(event);
  m_followCursor = false;
  Reset();
  // After the first of two ends the index is 1, and the locks and anchors must last for the
  // second. They go once the ruler is finished or let go, or after the second arm of an angle was
  // dragged.
  if (m_pointIndex > 1 || m_pointIndex == -1) {
    m_snap.Reset();
    m_snap.ClearLocks();
  }
}

void CfcRulerTool::OnKeyDown(CdnToolEvent& event) {
  CfcTool::OnKeyDown(event);
  if (!dynamic_cast<Cfc3DView*>(event.view)) return;
  switch (event.key) {
    case Qt::Key_Delete:
      // The temporary ruler is the tool's own: it is freed, not leaked.
      if (!m_editingSceneRuler) delete m_distanceRuler;
      m_distanceRuler = nullptr;
      RefreshViews();
      break;
    case Qt::Key_S: m_alignToObjectAxes = !m_alignToObjectAxes; break;
    case Qt::Key_Backspace:
      if (!m_creating) break;
      // A distance ruler goes back to placing its first end, whichever end was next; an angle
      // steps back one point and stops at 0.
      if (m_distanceRuler)
        m_pointIndex = 0;
      else if (m_angleRuler)
        m_pointIndex = std::max(0, m_pointIndex - 1);
      Reset();
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Clearing comes first because it frees the old temporary ruler and switches creating off,
      // which the lines below turn on again.
      ClearRulers();
      if (!GetActive3DView()) return;
      if (m_rulerKind == 1) StartTemporaryRuler();
      m_creating = true;
      if (CdnDatabase* db = RulerDatabase(m_editor)) db->ClearSelection(4);
      Reset();
      CdnApplication::RestartIdleTimer();
      RefreshViews();
      break;
    default: break;
  }
}

void CfcRulerTool::Draw(CdnView* view) {
  CfcTool::Draw(view);
  CsgDrawContext* ctx = RulerWorkingContext(view, false);
  if (!ctx) return;
  m_snap.DrawFeedback(ctx, 60);
  // Both draw methods start from this colour; each saves and restores it, so the first does not
  // change the second.
  RulerSetColour(RulerToolColour(EditorPreferences()));
  glLineWidth(static_cast<float>(ctx->GetLineWidth() * 0.5));
  if (m_distanceRuler && m_distanceRuler->IsShownInHierarchy()) DrawDistanceRuler(view, ctx);
  if (m_angleRuler && m_angleRuler->IsShownInHierarchy()) DrawAngleRuler(view, ctx);
}

void CfcRulerTool::DrawDistanceRuler(CdnView* view, CsgDrawContext* ctx) {
  glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT | GL_CURRENT_BIT | GL_POINT_BIT);
  glEnable(GL_DEPTH_TEST);
  const RulerVec a = m_distanceRuler->PointToWorld(m_distanceRuler->GetFirstPoint());
  const RulerVec b = m_distanceRuler->PointToWorld(m_distanceRuler->GetSecondPoint());
  const RulerVec v = RulerViewDirection(ctx);
  RulerVec n = (b - a).Cross(v);
  const auto tiny = [](const RulerVec& w) {
    return std::fabs(w.x) <= 1e-10 && std::fabs(w.y) <= 1e-10 && std::fabs(w.z) <= 1e-10;
  };
  // When the ruler points along the view, another sideways direction is chosen from the x axis,
  // then the y axis.
  if (tiny(n)) n = (b - a).Cross({1, 0, 0});
  if (tiny(n)) n = (b - a).Cross({0, 1, 0});
  const double d = ctx->PixelSizeToWorld(a, 12);
  // For a ruler of zero length n stays zero, and the dimension line falls on the ruler itself.
  if (n.Length() > 0) n = n * (1.0 / n.Length());
  RulerDimensionLine(ctx, a + n * d, b + n * d);
  glBegin(GL_LINES);
  // The dimension line lies 12 pixels beside the measured points, and the side lines run 18 pixels
  // out, past the arrows. Both offsets use the size at the first end, which keeps the lines
  // parallel.
  const RulerVec a1 = a + n * (1.5 * d), b1 = b + n * (1.5 * d);
  glVertex3d(a1.x, a1.y, a1.z);
  glVertex3d(a.x, a.y, a.z);
  glVertex3d(b.x, b.y, b.z);
  glVertex3d(b1.x, b1.y, b1.z);
  glEnd();
  const float size = static_cast<float>(2.0 * ctx->GetPointSize());
  RulerPoint(a, m_pointIndex == 0, size);
  RulerPoint(b, m_pointIndex == 1, size);
  // No label while the first end still follows the cursor, as the length is then just the
  // placeholder, nor while the second end is over empty space.
  if (!(m_creating && (m_pointIndex == 0 || m_endOffSurface)))
    RulerLabel(view, ctx, RulerLabelAnchor(ctx, (a + b) * 0.5, b - a),
               FormatDistance(ctx, m_distanceRuler->GetDistance()));
  glPopAttrib();
}

void CfcRulerTool::DrawAngleRuler(CdnView* view, CsgDrawContext* ctx) {
  glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT | GL_CURRENT_BIT | GL_POINT_BIT | GL_COLOR_BUFFER_BIT);
  const RulerVec vtx = m_angleRuler->PointToWorld(m_angleRuler->GetFirstPoint());
  const RulerVec e1 = m_angleRuler->PointToWorld(m_angleRuler->GetFirstArmEnd());
  const RulerVec e2 = m_angleRuler->PointToWorld(m_angleRuler->GetSecondArmEnd());
  glBegin(GL_LINES);
  glVertex3d(vtx.x, vtx.y, vtx.z);
  glVertex3d(e1.x, e1.y, e1.z);
  glVertex3d(vtx.x, vtx.y, vtx.z);
  glVertex3d(e2.x, e2.y, e2.z);
  glEnd();
  const float size = static_cast<float>(2.0 * ctx->GetPointSize());
  RulerPoint(vtx, m_pointIndex == 0, size);
  RulerPoint(e1, m_pointIndex == 1, size);
  RulerPoint(e2, m_pointIndex == 2, size);
  RulerVec a = (e1 - vtx) * 0.5, b = (e2 - vtx) * 0.5;
  // The sector reaches half of the shorter arm, so it never runs past an arm's end: arms of 4 and
  // 6 give a radius of 2.
  const double r = std::min(a.Length(), b.Length());
  // An arm of zero length has no direction to normalise, so neither sector nor label is drawn.
  if (r > 0) {
    a = a * (1.0 / a.Length());
    b = b * (1.0 / b.Length());
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    RulerSetColour(RulerToolColour(EditorPreferences()), 40 / 255.0);
    glBegin(GL_POLYGON);
    glVertex3d(vtx.x, vtx.y, vtx.z);
    for (int k = 0; k <= 50; ++k) {
      const double t = k * 0.02;
      // The squares of the two weights add up to 1, so the fan sweeps from the first arm at k = 0
      // to the second at k = 50, with about 0.707 of each at k = 25. The last step is set to 0
      // directly, because rounding could put a negative number under the root.
      const double s2 = k == 50 ? 0.0 : std::sqrt(1 - t);
      const RulerVec p = vtx + (b * std::sqrt(t) + a * s2) * r;
      glVertex3d(p.x, p.y, p.z);
    }
    glVertex3d(vtx.x, vtx.y, vtx.z);
    glEnd();
    // Since 0.6 and 0.8 also have squares adding up to 1, the label sits at half the radius for
    // arms at a right angle, a little nearer the first arm.
    const RulerVec anchor = RulerLabelAnchor(ctx, vtx + (b * 0.6 + a * 0.8) * (r / 2), e1 - vtx);
    RulerLabel(view, ctx, anchor, FormatAngle(ctx, m_angleRuler->GetAngle()));
  }
  glPopAttrib();
}

}  // namespace tools
}  // namespace zp
