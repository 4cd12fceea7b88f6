/*
 * Builds a box interactively from successive clicks in a 3D view and adds it to the scene. Mouse
 * moves snap the pointer under a constraint chosen by m_step and pass the snapped point to
 * CreatePrimitive, which refits the one preview box; button releases store that point and advance
 * m_step. The steps run from -1 (idle) through 0 (first corner) to the edge, the side and the
 * height, and the release that reaches m_maxPoints calls Finish. The general tool owns the
 * preview, the snapping and the keys, while the cubic tool supplies the geometry. Once the scene
 * has the box, m_preview must be cleared, because the tool deletes whatever that pointer still
 * holds.
 */
#include "tools/CfcObjectPlacementTool.h"

#include "database/elements/CdnDatabase.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcViewSplitter.h"
#include "framework/qt/CdnGLSymbols.h"
#include "kernel/app/CfckFacetorKernel.h"
#include "kernel/application/CfckKernel.h"
#include "kernel/tools/CfckToolProperties.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgWorldSpace.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/halfedge/CdnTopoRecords.h"
#include "scenegraph/meshes/CsgPrimitives.h"

#include <QtCore/Qt>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace zp {
inline namespace tools {

namespace {

CfcEditorKernel* OpEditorKernel(const CfcEditorContext& editor) { return editor.Kernel(); }

// Negative when an odd number of axes is mirrored: (2, -3, 4) gives -24, while (2, -3, -4) gives
// 24, because two mirrorings amount to a rotation. Unmirror relies on this sign.
double OpScaleProduct(const Csg3DPrimitive& p) {
  const CdnVect3<double> s = p.GetTransform().GetScale();
  return s.x * s.y * s.z;
}

// Moves both pivots of the node's transform to p (the node stays in place)
// and answers the previous pivots.
std::pair<CdnVect3<double>, CdnVect3<double>> OpSetPivots(CsgTransformed& node, const CdnVect3<double>& p) {
  CsgTransformParams& t = node.GetTransform();
  const auto previous = std::make_pair(t.GetRotationPivot(), t.GetScalePivot());
  t.SetRotationPivotKeepingPosition(p);
  t.SetScalePivotKeepingPosition(p);
  return previous;
}

// Takes the pair answered by OpSetPivots for the same node. The setters keep the position, so the
// fit made in between stays and only the reference points for later turns and scales go back.
void OpRestorePivots(CsgTransformed& node, const std::pair<CdnVect3<double>, CdnVect3<double>>& pivots) {
  CsgTransformParams& t = node.GetTransform();
  t.SetRotationPivotKeepingPosition(pivots.first);
  t.SetScalePivotKeepingPosition(pivots.second);
}

// A code outside 0 to 5 falls back to +Z; code 4, for instance, gives (0, -1, 0).
CdnVect3<double> OpUpAxis() {
  static const CdnVect3<double> ups[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  const int code = CsgCamera::GetUpAxis();
  return code >= 0 && code < 6 ? ups[code] : CdnVect3<double>(0, 0, 1);
}

// Draws with the current colour and leaves the matrix stack as it found it. Without a camera the
// circle lies in the XY plane of the current matrix.
void OpDrawCircle(const CdnVect3<double>& at, const CsgCamera* camera, double rx, double ry) {
  glPushMatrix();
  glTranslated(at.x, at.y, at.z);
  if (camera) {
    // Facing the camera: its rotation after the translation.
    CdnMatrix44 m = camera->GetWorldMatrix();
    // The fourth row holds the camera's translation. Left in, it would move the circle away from
    // the point set by glTranslated.
    m.m[3][0] = m.m[3][1] = m.m[3][2] = 0;
    glMultMatrixd(m.Data());
  }
  glScaled(rx, ry, 1.0);
  DrawUnitCircle(false);
  glPopMatrix();
}

}  // namespace

// ---- CfcObjectPlacementTool

CfcObjectPlacementTool::CfcObjectPlacementTool() {
  m_toolTypeId = 4;
  SetFlag4(true);
  SetFlag2(true);
  m_snap.SetCursorAxes(true);
  m_snap.SetLabel(true);
  m_snap.SetCross(true);
  m_subdivisions = 1;
  ResetPlacement();
}

CfcObjectPlacementTool::~CfcObjectPlacementTool() { delete m_preview; }

// Only forgets the preview without deleting it, so a live one must be released beforehand, as
// Deactivate does. Step -1 means that no placement is running: Draw shows nothing and OnButtonUp
// stores no point until StartPlacement sets step 0.
void CfcObjectPlacementTool::ResetPlacement() {
  m_preview = nullptr;
  m_snappedMesh = nullptr;
  m_pointerX = m_pointerY = 0;
  m_step = -1;
  m_accepting = true;
  m_snap.ClearReferenceFlag();
  m_snap.ClearCandidates();
  m_snap.ClearAnchorsAndAxes();
}

// While this holds, pointer events go to the working-plane base class and no corner is placed. The
// handlers ask again on each event, so a change in the record takes effect at once.
bool CfcObjectPlacementTool::EditingCustomPlane() const {
  CfckToolProperties* record = GetRecord();
  return record && record->GetPlaneKind() == 4 && record->GetUserPlaneFlag();
}

// Escape is claimed once a point is placed, so that OnKeyDown gets it and can take the placement
// back to step 0.
bool CfcObjectPlacementTool::AcceptsEvent(CdnToolEvent& event) {
  if (event.key == Qt::Key_Escape && m_step > 0) return true;
  return CfcWorkingPlaneTool::AcceptsEvent(event);
}

int CfcObjectPlacementTool::GetCursorId(CdnToolEvent&) { return m_accepting ? -1 : 3; }

// Before the first point the answer depends on a snap. Afterwards it is always true, with the last
// placed point standing in when nothing is snapped, so out is then a usable position.
bool CfcObjectPlacementTool::GetSnappedPoint(Vec& out) {
  out = m_snap.GetSnappedPosition();
  const bool has = m_snap.HasSnap();
  if (m_step <= 0) return has;
  if (!has) out = m_placedPoints[m_step - 1].point;
  return true;
}

void CfcObjectPlacementTool::ApplyWorkingPlane() {
  CfcWorkingPlaneTool::ApplyWorkingPlane();
  if (CfckToolProperties* record = GetRecord(); record && m_preview)
    m_preview->SetXSubdivisions(record->GetSubdivisionCount());
  RefreshViews();
}

void CfcObjectPlacementTool::Activate() {
  ResetPlacement();
  CfcWorkingPlaneTool::Activate();
}

void CfcObjectPlacementTool::Deactivate() {
  delete m_preview;
  m_preview = nullptr;
  CfcWorkingPlaneTool::Deactivate();
  CfcTool::Deactivate();
}

// Expects a derived class to have made the preview first, because the pivot offset is measured
// from its bounding box. A box of size 1 gives (0.5, 0.5, -0.5); the negated offset, (-0.5, -0.5,
// 0.5), is the local corner that the first click pins down.
void CfcObjectPlacementTool::StartPlacement(int) {
  m_snap.ClearSnapState();
  m_step = 0;
  if (m_preview) {
    const CdnBox3D box = m_preview->GetBoundingBox(false);
    // The corner of the unit box: half its extent on each axis.
    const Vec m = box.GetSize();
    m_pivotOffset = Vec(m.x / 2, m.x / 2, -m.z / 2);
    m_currentPoint = m_pivotOffset;
  }
}

Csg3DPrimitive* CfcObjectPlacementTool::CreatePrimitive(Csg3DPrimitive*, const Vec&, bool, Cfc3DView*) {
  return nullptr;
}

CfcObjectPlacementTool::Vec CfcObjectPlacementTool::GetPointPosition(int) { return {0, 0, 0}; }

void CfcObjectPlacementTool::OnPreviewFitted(const CsgTransformParams&, const Vec&) {}

// Turns a negative scale product positive by flipping local z once more: (2, 3, -4) becomes (2, 3,
// 4). The scale pivot is at the local origin during the flip, so a box centred there keeps its
// place; the old pivot then returns.
void CfcObjectPlacementTool::Unmirror() {
  if (!m_preview || OpScaleProduct(*m_preview) >= 0) return;
  CsgTransformParams& t = m_preview->GetTransform();
  const Vec pivot = t.GetScalePivot();
  t.SetScalePivotKeepingPosition({0, 0, 0});
  t.MultiplyScale({1, 1, -1});
  OnPreviewFitted(t, m_pivotOffset);
  t.SetScalePivotKeepingPosition(pivot);
}

void CfcObjectPlacementTool::OnMouseMove(CdnToolEvent& event) {
  Cfc3DView* view = As3DView(event);
  if (!view || !view->GetDrawContext()) return;
  CsgDrawContext* ctx = view->GetDrawContext();
  if (m_snappingMenu.IsActive()) {
    // The menu's choice is made about the snapped position until a point is
    // placed, then about the last placed point.
    m_snap.SetPointList(m_step < 1 ? m_snap.GetSnappedPosition()
                                   : m_placedPoints[std::size_t(std::min(m_step, 4)) - 1].point);
    CfcTool::OnMouseMove(event);
    return;
  }
  if (EditingCustomPlane()) {
    CfcWorkingPlaneTool::OnMouseMove(event);
    return;
  }
  if (m_preview) {
    CdnVect2<int> pointer = ctx->FlipY(CdnVect2<int>(event.x, event.y));
    // A pending snap position replaces the pointer for one move and is then cleared; (0, 0) means
    // none is pending. It is used as it is, without FlipY, so it must already be in the flipped
    // coordinates.
    if (m_pendingSnapX != 0 || m_pendingSnapY != 0) {
      pointer = CdnVect2<int>(m_pendingSnapX, m_pendingSnapY);
      m_pendingSnapX = m_pendingSnapY = 0;
    }
    m_pointerX = pointer.x;
    m_pointerY = pointer.y;
    // The snapper is set up afresh on each move, and the constraint of the current step comes
    // after that. Setting the constraint before Reset would risk losing it.
    m_snap.Reset();
    m_snap.ApplyToolSnapProperties(m_toolTypeId);
    OnShiftKey(event);
    RefreshWorkingPlane();
    if (m_step == 0) {
      if (!m_snap.GetAnchors().empty() || m_lastSnapped.Length() > 0)
        m_snap.SetWorkingPlaneFacingView(ctx, m_lastSnapped);
    } else if (m_step == 1) {
      m_snap.SetWorkingPlaneFacingView(ctx, m_placedPoints[0].point);
    } else if (m_step == 2) {
      const Vec p0 = m_placedPoints[0].point, p1 = m_placedPoints[1].point;
      // The plane stands at right angles to the first edge and passes through its end, so a point
      // snapped in it makes a square corner with that edge.
      m_snap.SetWorkingPlane(WpNormalised(p1 - p0), p1);
    } else if (m_step == 3) {
      // The top: along the base's normal through the width's end.
      const Vec p0 = m_placedPoints[0].point, p1 = m_placedPoints[1].point, p2 = m_placedPoints[2].point;
      m_snap.ClearCandidateAxes();
      m_snap.SetGuideLine(p2, WpNormalised(WpNormalised(p1 - p0).Cross(WpNormalised(p2 - p1))), CdnString("Height"));
    }
    // Snapping refers to the last placed point. Before there is one, it refers to the last vertex
    // or locator that was snapped to, which m_locked keeps across moves.
    const Vec anchor = m_step < 1 ? m_locked : m_placedPoints[m_step - 1].point;
    m_snap.SetReferencePoint(anchor);
    m_snap.SetAnchorPoint(anchor);
    const bool snapped = m_snap.Snap(pointer, ctx);
    m_lastSnapped = m_snap.GetSnappedPosition();
    m_snappedKind = snapped ? m_snap.GetTarget().kind : 0;
    if (snapped && (m_snappedKind == CfcSnapEvent::kVertices || m_snappedKind == CfcSnapEvent::kLocators))
      m_locked = m_snap.GetTarget().point;
    m_currentPoint = m_lastSnapped;
    m_onReference = m_snappedKind == CfcSnapEvent::kVertices || m_snappedKind == CfcSnapEvent::kLocators;
    // After the first corner each position is acceptable; the first corner itself needs a snap
    // result or Ctrl. OnButtonUp tests this flag before it stores a point.
    m_accepting = m_step > 0 || m_snap.HasSnapResult() || (event.flags & kToolCtrl);
    m_snappedMesh = snapped ? dynamic_cast<CsgMesh*>(m_snap.GetTargetNode()) : nullptr;
    if (m_step == 0) {
      // The direction for the box's local y, settled anew on each move of step 0: the up axis by
      // default, the normal of a snapped face if there is one, else the normal of the chosen
      // working plane. FitPreview turns the box onto it.
      m_baseNormal = OpUpAxis();
      CfckToolProperties* record = GetRecord();
      CfckToolProperties* planeRecord = GetWorkingPlaneRecord();
      if (m_snappedKind == CfcSnapEvent::kFaces && m_snappedMesh) {
        // The scaled normal: on a mesh stretched unevenly the face's own
        // normal would not turn into the world normal.
        if (const int face = m_snap.GetTarget().subIndex; m_snappedMesh->GetFace(face)) {
          m_faceNormal = m_snappedMesh->GetFaceNormal(face);
          m_baseNormal = WpNormalised(m_snappedMesh->DirectionToWorld(m_faceNormal));
        }
      } else if (record && record->GetPlaneKind() != 0 && !record->GetUserPlaneFlag() && planeRecord &&
                 planeRecord->GetUserPlane()) {
        const CfckPlaneRecord* p = planeRecord->GetUserPlane();
        m_baseNormal = WpNormalised(Vec(p->a, p->b, p->c));
        if (m_snappedKind != 1 && m_snappedKind != 2 && m_snappedKind != 8) m_faceNormal = Vec(0, 0, 0);
      }
      // At step 0 the box is made anew for each move, so nothing of an earlier fit carries over.
      // The pointer is cleared before the call so that it never refers to the deleted box.
      delete m_preview;
      m_preview = nullptr;
      m_preview = CreatePrimitive(nullptr, m_currentPoint, true, view);
    } else if (m_step >= 1 && m_step <= 3) {
      // The result must be stored: after a change of subdivisions CreatePrimitive deletes the box
      // it was given and answers another.
      m_preview = CreatePrimitive(m_preview, m_currentPoint, true, view);
    }
    RefreshViews();
  }
  CfcTool::OnMouseMove(event);
}

void CfcObjectPlacementTool::OnButtonDown(CdnToolEvent& event) {
  m_snap.SetAnchorPoint(m_currentPoint);
  if (EditingCustomPlane()) CfcWorkingPlaneTool::OnButtonDown(event);
}

void CfcObjectPlacementTool::OnMouseDrag(CdnToolEvent& event) {
  if (EditingCustomPlane()) CfcWorkingPlaneTool::OnMouseDrag(event);
}

void CfcObjectPlacementTool::OnButtonUp(CdnToolEvent& event) {
  if (!As3DView(event)) return;
  if (m_snappingMenu.IsActive()) {
    CfcTool::OnButtonUp(event);
    return;
  }
  if (EditingCustomPlane()) {
    CfcWorkingPlaneTool::OnButtonUp(event);
    return;
  }
  // The first corner counts only if the last move left the tool accepting and there is a snap
  // result; later corners need only the former. Ctrl overrides both.
  m_accepting = (m_accepting && (m_step > 0 || m_snap.HasSnapResult())) || (event.flags & kToolCtrl);
  if (m_step >= 0 && m_accepting) {
    // m_step counts the placed points, so the newest is at m_step - 1. A point within 1e-10 of the
    // one before is taken back, because the edge between them would have no direction for the next
    // fit. The first point has no predecessor and is not tested.
    ++m_step;
    m_placedPoints[m_step - 1] = CsgIntersectionElement(m_currentPoint);
    if (m_step > 1 && (m_placedPoints[m_step - 1].point - m_placedPoints[m_step - 2].point).Length() <= 1e-10) {
      --m_step;
      m_accepting = false;
      return;
    }
    // A line lock serves one point; a plane lock stays.
    if (!m_snap.HasWorkingPlane()) m_snap.ClearCandidates();
    if (m_step >= m_maxPoints) {
      // For the cube this happens at step 4, which has no fitting branch in CreatePrimitive, so
      // the box goes into the scene as the last fit left it. AddBoxToScene then sets m_step to -1,
      // and the test further down no longer applies.
      Finish(event);
      RefreshViews();
    }
  }
  if (m_step >= m_maxPoints) {
    m_snap.ClearSnapState();
    m_snap.ClearCandidates();
  }
}

void CfcObjectPlacementTool::OnButtonDblClk(CdnToolEvent& event) {
  if (!As3DView(event)) return;
  if (!m_accepting) {
    m_accepting = true;
    return;
  }
  if (EditingCustomPlane()) return;
  if (m_preview) {
    // Ends the box early, one step back, so that CreatePrimitive fits it again at the step of the
    // last placed point. With two points placed, step 2 becomes 1 and the box is added with only
    // its first edge aimed.
    m_step = std::max(m_step - 1, 0);
    Finish(event);
  }
}

void CfcObjectPlacementTool::OnKeyDown(CdnToolEvent& event) {
  Cfc3DView* view = As3DView(event);
  if (!view) return;
  CfckToolProperties* record = GetRecord();
  bool consumed = true;
  const int key = event.key;
  if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
    if (record) {
      const int m = record->GetPlaneKind();
      // Both keys wrap around the five kinds 0 to 4: Page Up leads from 0 to 4 and from 3 to 2,
      // Page Down from 4 to 0.
      const int next = key == Qt::Key_PageUp ? (m == 0 ? 4 : ((m - 1) % 5 + 5) % 5) : (m + 1) % 5;
      record->SetPlaneKind(next);
      if (CfcEditorKernel* kernel = OpEditorKernel(m_editor)) kernel->App().RefreshToolItems(m_toolTypeId);
    }
  } else if (key == Qt::Key_Plus || (key == Qt::Key_Equal && (event.flags & kToolShift))) {
    // The count stays between 1 and 100. CreatePrimitive sees that it differs from the preview's
    // and rebuilds the box with the same transform.
    m_subdivisions = std::min(m_subdivisions + 1, 100);
    m_preview = CreatePrimitive(m_preview, m_currentPoint, true, view);
    RefreshViews();
  } else if (key == Qt::Key_Minus) {
    m_subdivisions = std::max(m_subdivisions - 1, 1);
    m_preview = CreatePrimitive(m_preview, m_currentPoint, true, view);
    RefreshViews();
  } else if (key == Qt::Key_Home || key == Qt::Key_Escape) {
    // The first press only releases a lock; without a lock the placement starts over at the first
    // corner. The preview is kept, and the next move replaces it.
    if (m_snap.IsLocked())
      m_snap.ClearLocks();
    else
      m_step = 0;
  } else if (EditingCustomPlane()) {
    CfcWorkingPlaneTool::OnKeyDown(event);
    return;
  } else {
    consumed = false;
  }
  if (!consumed && m_preview && m_step >= 0) {
    if (key == Qt::Key_Return && m_accepting) {
      consumed = true;
      Unmirror();
      // The call is made as a preview, so it answers the box without adding it through
      // AddBoxToScene; the scene gets it here instead. m_preview is cleared only after that
      // handover, so without a kernel the tool still owns the box.
      if (Csg3DPrimitive* primitive = CreatePrimitive(m_preview, m_currentPoint, true, view)) {
        if (CfcEditorKernel* kernel = OpEditorKernel(m_editor)) {
          CfckKernel& k = kernel->Kernel();
          k.Application().BeginActionGroup(CdnString("Object Creation"));
          k.SceneGraph().AddObject(primitive, true, false);
          k.Mapping().ApplyProjection(primitive);
          k.Application().EndActionGroup();
          m_preview = nullptr;
        }
      }
      m_step = -1;
      m_snap.ClearSnapState();
      m_snap.SetAnchorPoint({0, 0, 0});
      m_snap.ClearReferenceFlag();
    } else if (key == Qt::Key_Backspace) {
      consumed = true;
      if (!m_snap.HasWorkingPlane()) m_snap.ClearCandidates();
      // Takes back one point. From step 2 to 1 the snapping refers to the first corner again; from
      // 1 to 0 no corner is left, so reference and candidates are cleared too.
      if (m_step > 0) {
        --m_step;
        if (m_step > 0) {
          const Vec& last = m_placedPoints[m_step - 1].point;
          m_snap.SetAnchorPoint(last);
          m_snap.SetReferencePoint(last);
        } else {
          m_snap.SetAnchorPoint({0, 0, 0});
          m_snap.ClearReferenceFlag();
          m_snap.ClearCandidates();
        }
      }
    }
  }
  if (!consumed && key == Qt::Key_Tab && !(event.flags & kToolCtrl) && m_step > 0) {
    consumed = true;
    const Vec s = m_snap.GetSnappedPosition();
    const Vec p = m_placedPoints[m_step - 1].point;
    CsgDrawContext* ctx = view->GetDrawContext();
    // A snapped point within tolerance of the last corner counts as that corner, so the lock takes
    // its stored coordinates and not the slightly different snapped ones.
    const bool near = ctx && IsWithinSnapTolerance(p, s, ctx);
    m_snap.LockOnPoint(near ? p : s);
  }
  // Shift locks through the last placed point once there is one.
  if (!consumed && key == Qt::Key_Shift && !(event.flags & (kToolCtrl | kToolAlt))) {
    consumed = true;
    const Vec q = m_step < 1 ? m_snap.GetSnappedPosition() : m_placedPoints[m_step - 1].point;
    if (m_snap.IsNewLock()) {
      m_snap.ClearCandidates();
      m_snap.LockConstraint(true, q);
    } else {
      m_snap.LockPlane(true, q);
    }
  }
  if (!consumed) CfcTool::OnKeyDown(event);
  RefreshViews();
}

// CreatePrimitive with previewOnly false hands the box to the scene. The pointer must be dropped
// straight afterwards, or the destructor or the next step 0 would delete a box that the scene
// uses.
void CfcObjectPlacementTool::Finish(CdnToolEvent& event) {
  Cfc3DView* view = As3DView(event);
  if (!view) view = GetActive3DView();
  if (!view) return;
  CreatePrimitive(m_preview, m_currentPoint, false, view);
  m_preview = nullptr;
  // A lock of the last step does not reach the next box.
  m_snap.ClearSnapState();
  m_snap.SetAnchorPoint({0, 0, 0});
  m_snap.ClearReferenceFlag();
  m_accepting = true;
  RefreshViews();
}

void CfcObjectPlacementTool::Draw(CdnView* view) {
  auto* toolView = dynamic_cast<Cfc3DView*>(view);
  if (m_step == -1 || !m_preview || !toolView || !toolView->GetDrawContext()) return;
  CfcWorkingPlaneTool::Draw(view);
  CsgDrawContext* ctx = toolView->GetDrawContext();
  CdnPreferences* preferences = EditorPreferences();
  const CdnColour h = preferences ? preferences->GetActiveHandleColor() : CdnPreferences::Rgb(255, 255, 0);
  const CdnColour t = preferences ? preferences->GetToolColor() : CdnPreferences::Rgb(0, 0, 127);
  glPushAttrib(GL_LINE_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT | GL_ENABLE_BIT);
  glDisable(GL_LIGHTING);
  glLineWidth(ctx->GetLineWidth());
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMultMatrixd(m_preview->GetWorldMatrix().Data());
  glColor3ub(t.red, t.green, t.blue);
  // Every edge stippled through whatever lies in front, then the edges
  // facing the eye solid where they are seen.
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_LINE_STIPPLE);
  // The pattern repeats as four pixels on and four off, which gives even dashes.
  glLineStipple(1, 0xC3C3);
  m_preview->DrawEdgesSmart(ctx, false, nullptr, false);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_LINE_STIPPLE);
  m_preview->DrawEdgesSmart(ctx, true, nullptr, false);
  glPopMatrix();
  glLineWidth(ctx->GetLineWidth() / 2);
  CsgCamera* camera = toolView->GetCamera();
  // Placed corners are drawn halfway to white, so (255, 255, 0) becomes (255, 255, 127), and the
  // corner being placed gets the full colour. The radius is 5 pixels at any distance, or 7.5 for
  // the current corner on a vertex or locator.
  for (int i = 0; i < m_step; ++i) {
    const Vec p = GetPointPosition(i);
    const double r = ctx->PixelSizeToWorld(p, 5);
    glColor3ub((h.red + 255) / 2, (h.green + 255) / 2, (h.blue + 255) / 2);
    OpDrawCircle(p, camera, r, r);
  }
  const Vec current = GetPointPosition(m_step);
  const double r = ctx->PixelSizeToWorld(current, 5) * (m_onReference ? 1.5 : 1.0);
  glColor3ub(h.red, h.green, h.blue);
  OpDrawCircle(current, camera, r, r);
  glPopAttrib();
}

// ---- CfcPlanarBaseObjectPlacement

CfcPlanarBaseObjectPlacement::CfcPlanarBaseObjectPlacement() { m_subdivisions = 1; }

// ---- CfcCubicObjectPlacementTool

CfcCubicObjectPlacementTool::CfcCubicObjectPlacementTool() {
  // Four clicks: first corner, end of the first edge, end of the side, and height.
  m_maxPoints = 4;
  ResetPlacement();
}

void CfcCubicObjectPlacementTool::StartPlacement(int mode) {
  // The cube must exist before the base method runs, because that measures it for the pivot
  // offset.
  delete m_preview;
  m_preview = new CsgCube(1.0f, m_subdivisions, m_subdivisions, m_subdivisions);
  if (CfckToolProperties* record = GetRecord()) record->SetSubdivisionCount(m_preview->GetXSubdivisions());
  if (CfcEditorKernel* kernel = OpEditorKernel(m_editor)) kernel->App().RefreshToolItems(m_toolTypeId);
  CfcObjectPlacementTool::StartPlacement(mode);
}

// Each corner is found from the one before by a unit step along a local edge of the preview: +x,
// then -z, then +y. The steps pass through the preview's transform, so the drawn circles follow
// its turn and scale and may differ from the clicked points. Without a preview, corners 1 to 3
// coincide with corner 0.
CfcObjectPlacementTool::Vec CfcCubicObjectPlacementTool::GetPointPosition(int index) {
  auto moved = [this](const Vec& p, const Vec& local) {
    if (!m_preview) return p;
    return m_preview->PointToWorld(m_preview->PointFromWorld(p) + local);
  };
  switch (index) {
    case 0: return m_step > 0 ? m_placedPoints[0].point : m_currentPoint;
    case 1: return moved(GetPointPosition(0), {1, 0, 0});
    case 2: return moved(GetPointPosition(1), {0, 0, -1});
    case 3: return moved(GetPointPosition(2), {0, 1, 0});
    default: return m_currentPoint;
  }
}

// Fits the preview for steps 0 to 2 with both pivots at its first corner, so that turns and scales
// leave this corner where it was clicked. The height of step 3 is handled in CreatePrimitive.
void CfcCubicObjectPlacementTool::FitPreview(Csg3DPrimitive* preview, const Vec& point) {
  if (!preview) return;
  // In a world space scaled below 1 the vectors are lengthened without changing direction. At
  // scale 0.01, d is 100, and the squared cross product tested against 1e-10 grows by 100 to the
  // fourth power, so short edges still pass.
  double d = 1.0;
  if (CfcEditorKernel* kernel = OpEditorKernel(m_editor))
    if (auto* ws = dynamic_cast<CsgWorldSpace*>(kernel->Kernel().SceneGraph().GetCurrentWorldSpace()))
      if (ws->GetScale() < 1 && ws->GetScale() > 0) d = 1.0 / ws->GetScale();
  CfckToolProperties* record = GetRecord();
  const bool freeScale = record && record->GetFaceOption1();
  const bool uniformScale = record && record->GetFaceOption3();
  const auto pivots = OpSetPivots(*preview, -m_pivotOffset);
  CsgTransformParams& t = preview->GetTransform();
  if (m_step == 0) {
    m_widthNegative = m_sideFlip = m_appliedSideFlip = false;
    const bool noFace = m_faceNormal.Length() == 0 || !m_snappedMesh;
    if (!(noFace && m_baseNormal.Length() == 0)) TurnNodeAxisOnto(*preview, {0, 1, 0}, m_baseNormal);
  } else if (m_step == 1) {
    const Vec v = point - m_placedPoints[0].point;
    TurnNodeAxisOnto(*preview, {1, 0, 0}, v * d);
    // With unit edges the scale is the edge length: an edge of 4 gives (4, 4, 4). Step 2 then
    // replaces only z and step 3 only y. A zero length is skipped because it would flatten the
    // box.
    if ((freeScale || uniformScale) && v.Length() > 0) t.SetScale({v.Length(), v.Length(), v.Length()});
  } else if (m_step == 2) {
    const Vec p0 = m_placedPoints[0].point, p1 = m_placedPoints[1].point;
    const Vec u = p1 - p0;
    const Vec y = WpNormalised(preview->DirectionToWorld({0, 1, 0}));
    // Points along the box's local -z. With y = (0, 1, 0) and u = (1, 0, 0), w is (0, 0, -1), so a
    // pointer 3 units that way gives width 3 and one on the other side gives -3.
    const Vec w = WpNormalised(y.Cross(u));
    const double width = (m_snap.GetSnappedPosition() - p1).Dot(w);
    const Vec b = u.Cross(point - p1);
    const Vec scaleBefore = t.GetScale();
    const Vec bd = b * d, yd = y * d;
    // Turns the box only when its y axis is not already parallel or opposite to the normal of the
    // two edges. An opposite normal is left to the negative width or the side flip below.
    if (bd.Cross(yd).Dot(bd.Cross(yd)) > 1e-10) TurnNodeAxisOnto(*preview, {0, 1, 0}, b);
    if (freeScale) {
      if (width != 0) t.SetScale({scaleBefore.x, scaleBefore.y, width});
      m_widthNegative = width < 0;
    } else {
      m_sideFlip = y.Dot(b) < 0;
      // Mirrors only when the side changes. The fit runs on each move, so flipping whenever
      // m_sideFlip is set would turn the box back and forth.
      if (m_sideFlip != m_appliedSideFlip) {
        m_appliedSideFlip = m_sideFlip;
        t.MultiplyScale({1, 1, -1});
      }
    }
  }
  OnPreviewFitted(t, m_pivotOffset);
  OpRestorePivots(*preview, pivots);
}

Csg3DPrimitive* CfcCubicObjectPlacementTool::CreatePrimitive(Csg3DPrimitive* preview, const Vec& point,
                                                             bool previewOnly, Cfc3DView* view) {
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  CfckToolProperties* record = GetRecord();
  if (preview && preview->GetXSubdivisions() != m_subdivisions) {
    // A new subdivision count: the box is rebuilt with the same transform.
    auto* rebuilt = new CsgCube(1.0f, m_subdivisions, m_subdivisions, m_subdivisions);
    rebuilt->GetTransform() = preview->GetTransform();
    // The member is switched over before the old box is deleted, so it does not point to freed
    // memory.
    if (preview == m_preview) m_preview = rebuilt;
    delete preview;
    preview = rebuilt;
  }
  m_preview = preview;
  if (m_step == 0) {
    const double s = ctx ? ctx->PixelSizeToWorld(point, 50) : 1.0;
    if (!m_preview) m_preview = new CsgCube(1.0f, m_subdivisions, m_subdivisions, m_subdivisions);
    m_preview->GetTransform() = CsgTransformParams();
    // Adding the offset puts the first corner, not the centre, on the point: for (3, 0, 2) and
    // offset (0.5, 0.5, -0.5) the translation is (3.5, 0.5, 1.5), and local corner (-0.5, -0.5,
    // 0.5) lands on (3, 0, 2). A pointer of (0, 0) counts as not yet moved, and the point is used
    // directly.
    m_preview->GetTransform().SetTranslation(m_pointerX != 0 || m_pointerY != 0 ? point + m_pivotOffset : point);
    FitPreview(m_preview, point);
    const auto pivots = OpSetPivots(*m_preview, -m_pivotOffset);
    // The starting size is 100 pixels per edge at the point's depth, whatever the zoom. The
    // scaling runs about the first corner, so that stays on the point.
    if (!(record && record->GetFaceOption2())) m_preview->GetTransform().SetScale({2 * s, 2 * s, 2 * s});
    OnPreviewFitted(m_preview->GetTransform(), m_pivotOffset);
    OpRestorePivots(*m_preview, pivots);
  } else if (m_step == 1 || m_step == 2) {
    FitPreview(m_preview, point);
  } else if (m_step == 3 && m_preview) {
    const Vec p0 = m_placedPoints[0].point, p1 = m_placedPoints[1].point, p2 = m_placedPoints[2].point;
    const Vec n = WpNormalised((p1 - p0).Cross(p2 - p1));
    Vec q = m_snap.GetSnappedPosition();
    const CfcPlane3D base = CfcPlane3D::Through(p2, n);
    const Vec foot = base.Project(q);
    // A snapped point within 1e-5 of the base plane carries no height. The pointer is then snapped
    // to the upright line through the third corner, and the height is read there.
    if ((foot - q).Dot(foot - q) < 1e-10 && ctx) {
      m_snap.Reset();
      CfcColoredLine3D line;
      line.origin = p2;
      line.direction = n;
      if (m_snap.SnapToLine(line, CdnVect2<int>(m_pointerX, m_pointerY), ctx)) q = m_snap.GetSnappedPosition();
    }
    const double h = (q - p2).Dot(n);
    CsgTransformParams& t = m_preview->GetTransform();
    const Vec pivot = t.GetScalePivot();
    t.SetScalePivotKeepingPosition(-m_pivotOffset);
    if (record && record->GetFaceOption1()) {
      const Vec sc = t.GetScale();
      // With a negative width, n is opposite to the box's local y: edges (1, 0, 0) and (0, 0, 3)
      // give n = (0, -1, 0). Negating h keeps the box growing towards the pointer. A zero height
      // leaves the scale unchanged.
      if (h != 0) t.SetScale({sc.x, m_widthNegative ? -h : h, sc.z});
      OnPreviewFitted(t, m_pivotOffset);
      t.SetScalePivotKeepingPosition(pivot);
    } else if ((q - p2).Dot(WpNormalised(m_preview->DirectionToWorld({0, 1, 0}))) < 0) {
      t.MultiplyScale({1, -1, 1});
      OnPreviewFitted(t, m_pivotOffset);
    } else {
      t.SetScalePivotKeepingPosition(pivot);
    }
  }
  if (m_preview && m_step >= 0 && !previewOnly) AddBoxToScene();
  return m_preview;
}

// Mirroring and face direction are settled before the box joins the scene, so the projection is
// applied to its final form. m_preview still points to the box afterwards, and the caller has to
// drop it.
void CfcCubicObjectPlacementTool::AddBoxToScene() {
  Unmirror();
  OrientFacesTowardsCamera(m_preview, GetActive3DView());
  if (CfcEditorKernel* kernel = OpEditorKernel(m_editor)) {
    CfckKernel& k = kernel->Kernel();
    k.Application().BeginActionGroup(CdnString("Cube Creation"));
    k.SceneGraph().AddObject(m_preview, false, false);
    k.SceneGraph().SelectOnly(m_preview);
    k.Mapping().ApplyProjection(m_preview);
    k.Application().EndActionGroup();
  }
  m_step = -1;
  m_accepting = true;
}

// Inverts the normals only when all faces lie the same way relative to the camera. From outside a
// box, a near face may give -2 and a far one 3, whose product is negative, so nothing changes.
// From inside, outward normals all give positive values and are turned inwards. A single face that
// already looks at the camera is kept.
void CfcCubicObjectPlacementTool::OrientFacesTowardsCamera(Csg3DPrimitive* primitive, Cfc3DView* view) {
  CsgCamera* camera = view ? view->GetCamera() : nullptr;
  if (!primitive || !camera) return;
  const Vec e = camera->PointToWorld({0, 0, 0});
  double first = 0;
  bool any = false;
  for (const CdnFace* face : primitive->GetFaces()) {
    const Vec normal = WpNormalised(primitive->DirectionToWorld(face->GetNormal()));
    const double x = normal.Dot(primitive->PointToWorld(face->GetCenter()) - e);
    if (!any) {
      first = x;
      any = true;
      if (primitive->GetFaceCount() == 1 && x < 0) return;
      continue;
    }
    if (x * first < 0) return;
  }
  if (any) primitive->InvertNormals(false);
}

}  // namespace tools
}  // namespace zp
