/*
 * Turns clicks, drags and keys in a 3D view into changes of the object selection and of the
 * compact mesh's face selection. A press stores the start point, a drag may mark the gesture as a
 * rectangle, and the release runs either the rectangle or the point selection, both limited by the
 * draw context's filter bits. Hovering keeps one highlighted node, which a click takes without
 * picking again, which is drawn as an overlay, and which can supply the anchor point. The last
 * method belongs to a separate rectangle tracker that moves the camera to the dragged area and
 * leaves the selection alone.
 */
#include "tools/CfcSelectTool.h"

#include "database/elements/CdnDatabase.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcViewSplitter.h"
#include "kernel/application/CfckKernel.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/meshes/CsgLine.h"
#include "scenegraph/meshes/CsgRuler.h"
#include "tools/CfcToolController.h"
#include "tools/IfcMarkerMatchDeletion.h"

#include <QtCore/Qt>

#include <algorithm>
#include <cmath>

namespace zp {
inline namespace tools {

namespace select_tool {

// Selection filter bits of the draw context.
constexpr int kFaces = 0x08, kLocators = 0x20, kCameras = 0x200, kLines = 0x400, kRulers = 0x800;
// Scene pick kinds: every shown locator; cameras; lines and rulers.
constexpr int kLocatorPick = 9, kCameraPick = 2, kElementPick = 0;

// The scene's computed (compact) mesh, or null.
CsgCompactMesh* CompactMesh(CdnDatabase* db) {
  // Takes the first compact mesh in iteration order; a null database counts as having no mesh, so
  // callers need no check of their own.
  if (!db) return nullptr;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* mesh = dynamic_cast<CsgCompactMesh*>(it.Current())) return mesh;
  return nullptr;
}

// The shown distance ruler whose label is under viewport point at, or null.
CsgDistanceRuler* RulerLabelAt(CdnDatabase* db, const CdnVect2<int>& at, CsgDrawContext* ctx) {
  // While user lines are not drawn no label can be hit, so a click does not select a ruler the
  // user cannot see.
  if (!db || !ctx->GetDrawUserLines()) return nullptr;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* ruler = dynamic_cast<CsgDistanceRuler*>(it.Current()))
      if (ruler->IsShownInHierarchy() && ruler->IsLabelAt(at, ctx)) return ruler;
  return nullptr;
}

// The rectangle from (x0, y0) to (x1, y1), normalised.
CsgPickRect PickRect(int x0, int y0, int x1, int y1) {
  // A drag from (50, 80) to (20, 30) gives left 20, right 50, top 30 and bottom 80, so top is the
  // smaller y. A click passes the same point twice and gets a rectangle of zero size.
  CsgPickRect rect;
  rect.left = std::min(x0, x1);
  rect.right = std::max(x0, x1);
  rect.top = std::min(y0, y1);
  rect.bottom = std::max(y0, y1);
  return rect;
}

void SelectMeshFaces(CfcScene* scene, CsgDrawContext* ctx, const CsgPickRect& rect, CdnToolEvent& event) {
  // The mesh gets the raw Shift and Ctrl states and resolves them itself; the precedence rule of
  // CfcApplyEntitySelection does not reach the faces.
  CsgCompactMesh* mesh = scene ? CompactMesh(scene->GetDatabase()) : nullptr;
  if (!mesh || !ctx->GetDraw3dObjects()) return;
  mesh->SelectInRect(ctx, rect, event.flags & kToolShift, event.flags & kToolCtrl);
}

// The scene of the editor whose controller owns the tracker.
CfcScene* RectTrackerScene(const CdnTool* tracker) {
  // The cast covers both a tracker without an owner and one owned by something other than a tool
  // controller; either way the result is null.
  auto* controller = dynamic_cast<CfcToolController*>(tracker->GetOwner());
  return controller ? controller->Editor().Scene() : nullptr;
}

}  // namespace select_tool

// Ends in exactly one of three operations: remove, add, or replace when neither modifier is held.
// The whole change sits in one action group, so a new early return must not come between its begin
// and its end.
void CfcApplyEntitySelection(const CfcEditorContext& editor, const std::vector<CdnEntity*>& entities, bool shift,
                             bool ctrl, CfcSelectionPrecedence precedence) {
  CfcEditorKernel* kernel = editor.Kernel();
  if (!kernel) return;
  CsgKernel& graph = kernel->Kernel().SceneGraph();
  // Matters only when both modifiers are held: CtrlFirst gives remove = true and add = false, the
  // other precedence gives remove = false and add = true.
  const bool remove = ctrl && (precedence == CfcSelectionPrecedence::CtrlFirst || !shift);
  const bool add = shift && !remove;
  kernel->App().BeginActionGroup(CdnString(""));
  if (remove)
    graph.DeselectObjects(entities);
  else if (add)
    graph.SelectObjects(entities);
  else
    graph.NewObjectsSelection(entities);
  kernel->App().EndActionGroup();
}

CfcSelectTool::CfcSelectTool() {
  eraseByXor = false;
  SetBit(3, true);
  SetSnapRange(8, 17);
}

CfcSelectTool::~CfcSelectTool() = default;

bool CfcSelectTool::AcceptsEvent(CdnToolEvent& event) {
  if (!dynamic_cast<Cfc3DView*>(event.view)) return false;
  // Tested before the modifiers, so Escape is accepted whatever else is held down.
  if (event.key == Qt::Key_Escape) return true;
  // Shift and Ctrl are part of the selection gestures.
  if ((event.flags & kToolLeftButton) && !(event.flags & (kToolAlt | kToolMeta))) return true;
  // Left-button events with Alt or Meta, and events without the left button, are left to the base
  // class to decide.
  return CfcTool::AcceptsEvent(event);
}

void CfcSelectTool::OnButtonDown(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!view || !view->GetDrawContext()) return;
  // Stored flipped, in the same coordinates as the release point, because the two together form
  // the selection rectangle.
  const CdnVect2<int> at = view->GetDrawContext()->FlipY(CdnVect2<int>(event.x, event.y));
  m_pressX = at.x;
  m_pressY = at.y;
  m_moved = false;
}

void CfcSelectTool::OnMouseDrag(CdnToolEvent& event) {
  if (auto* view = dynamic_cast<Cfc3DView*>(event.view); view && view->GetDrawContext()) {
    const CdnVect2<int> at = view->GetDrawContext()->FlipY(CdnVect2<int>(event.x, event.y));
    // Once set, the flag stays until the next press, so dragging back to the start still ends as a
    // rectangle.
    if (at.x != m_pressX && at.y != m_pressY) m_moved = true;
  }
  Track(event);
}

void CfcSelectTool::OnMouseMove(CdnToolEvent& event) {
  m_snap.Reset();
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  CfcScene* scene = m_editor.Scene();
  if (!ctx || !scene) return;
  const CdnVect2<int> at = ctx->FlipY(CdnVect2<int>(event.x, event.y));
  // The previous node is kept for the comparison at the end, so the views are refreshed only when
  // the highlight changes and not on every mouse move.
  CsgTransformed* old = m_highlighted;
  m_highlighted = nullptr;
  const int filter = ctx->GetSelectionFilter();
  view->makeCurrent();
  // A locator wins over a line here: lines are tried only when no locator was found. A picked node
  // that is not a locator does not become the highlight.
  if (filter & select_tool::kLocators) {
    CsgTransformed* node = nullptr;
    int kind = select_tool::kLocatorPick;
    if (scene->Pick(at, ctx, &node, nullptr, &kind, nullptr, nullptr, nullptr) && dynamic_cast<CsgLocator*>(node))
      m_highlighted = node;
  }
  if (!m_highlighted && (filter & select_tool::kLines)) {
    int kind = select_tool::kElementPick;
    std::int32_t id = -1;
    if (scene->PickLines(at, ctx, &kind, &id))
      if (CdnDatabase* db = scene->GetDatabase()) m_highlighted = dynamic_cast<CsgLine*>(db->GetEntity(id));
  }
  if (m_highlighted != old) RefreshEditorViews();
}

void CfcSelectTool::SelectInRectangle(Cfc3DView* view, CdnToolEvent& event) {
  CsgDrawContext* ctx = view->GetDrawContext();
  CfcScene* scene = m_editor.Scene();
  if (!scene) return;
  const CdnVect2<int> at = ctx->FlipY(CdnVect2<int>(event.x, event.y));
  const CsgPickRect rect = select_tool::PickRect(m_pressX, m_pressY, at.x, at.y);
  const int filter = ctx->GetSelectionFilter();
  view->makeCurrent();
  std::vector<CsgTransformed*> locators, cameras, lines, rulers;
  std::vector<std::int32_t> subIds;
  // The picks take the kind by address, so it is assigned again when the next pick needs another
  // value.
  int kind = select_tool::kLocatorPick;
  if (filter & select_tool::kLocators) scene->PickInRect(rect, ctx, locators, &kind, subIds, nullptr, nullptr);
  kind = select_tool::kCameraPick;
  if (filter & select_tool::kCameras) scene->PickCamerasInRect(rect, ctx, cameras, &kind, subIds, nullptr, nullptr);
  kind = select_tool::kElementPick;
  if (filter & select_tool::kLines) scene->PickLinesInRect(rect, ctx, lines, &kind, subIds, nullptr, nullptr);
  if (filter & select_tool::kRulers) scene->PickRulersInRect(rect, ctx, rulers, &kind, subIds, nullptr, nullptr);
  // Faces are selected whether or not the rectangle also caught objects, unlike a click, where a
  // hit element shields the mesh.
  if (filter & select_tool::kFaces) select_tool::SelectMeshFaces(m_editor.Scene(), ctx, rect, event);
  // Merges the four lists and keeps the first occurrence of a node, so one returned by two picks
  // is handed on once.
  std::vector<CdnEntity*> found;
  for (const auto* list : {&locators, &cameras, &lines, &rulers})
    for (CsgTransformed* node : *list)
      if (std::find(found.begin(), found.end(), node) == found.end()) found.push_back(node);
  const bool shift = event.flags & kToolShift, ctrl = event.flags & kToolCtrl;
  // A highlight left over from before the drag would otherwise be taken by the next click without
  // a pick.
  m_highlighted = nullptr;
  // An empty rectangle clears the object selection only without modifiers; with Shift or Ctrl
  // held, missing everything keeps what was selected.
  if (!found.empty()) {
    CfcApplyEntitySelection(m_editor, found, shift, ctrl, CfcSelectionPrecedence::CtrlFirst);
    RefreshEditorViews();
  } else if (!shift && !ctrl) {
    if (CfcEditorKernel* kernel = m_editor.Kernel()) kernel->Kernel().SceneGraph().ResetObjectsSelection();
  }
}

void CfcSelectTool::SelectAtPoint(Cfc3DView* view, CdnToolEvent& event) {
  CsgDrawContext* ctx = view->GetDrawContext();
  CfcScene* scene = m_editor.Scene();
  CdnDatabase* db = scene ? scene->GetDatabase() : nullptr;
  CfcEditorKernel* kernel = m_editor.Kernel();
  if (!db || !kernel) return;
  const bool shift = event.flags & kToolShift, ctrl = event.flags & kToolCtrl;
  CsgKernel& graph = kernel->Kernel().SceneGraph();
  // The highlight short-cuts all picking below, so cameras, rulers and faces under the pointer are
  // not considered while a node is highlighted.
  if (m_highlighted) {
    // A click on the highlight: Shift before Ctrl, unlike the other cases.
    if (shift)
      graph.SelectObject(m_highlighted);
    else if (ctrl)
      graph.DeselectObject(m_highlighted);
    else {
      // The object selection and the mesh's faces are held separately, so a plain click has to
      // clear the faces explicitly. With Shift or Ctrl they stay.
      ClearMeshFaceSelection();
      graph.SelectOnly(m_highlighted);
    }
    RefreshEditorViews();
    return;
  }
  const CdnVect2<int> at = ctx->FlipY(CdnVect2<int>(event.x, event.y));
  const int filter = ctx->GetSelectionFilter();
  view->makeCurrent();
  std::int32_t id = -1;
  bool camera = false, any = false;
  if (filter & select_tool::kLocators) {
    CsgTransformed* node = nullptr;
    int kind = select_tool::kLocatorPick;
    if (scene->Pick(at, ctx, &node, nullptr, &kind, nullptr, nullptr, nullptr) && node) {
      id = node->GetId();
      any = true;
    }
  }
  // The camera flag records which pick supplied the id, so that the entity is later checked
  // against the matching type. Line and ruler hits must therefore set it back to false.
  int kind = select_tool::kCameraPick;
  if ((filter & select_tool::kCameras) && scene->PickCameras(at, ctx, &kind, &id)) any = camera = true;
  kind = select_tool::kElementPick;
  if ((filter & select_tool::kLines) && scene->PickLines(at, ctx, &kind, &id)) any = true, camera = false;
  // The label is tested only when the ruler pick itself misses.
  if ((filter & select_tool::kRulers) && scene->PickRulers(at, ctx, &kind, &id)) {
    any = true, camera = false;
  } else if (filter & select_tool::kRulers) {
    if (CsgDistanceRuler* ruler = select_tool::RulerLabelAt(db, at, ctx))
      id = ruler->GetId(), any = true, camera = false;
  }
  // The id is looked up only after a hit, since it is -1 otherwise. An entity that is null or of
  // an unexpected type is not known, and the click is then handled as one on the mesh or on empty
  // space.
  CdnEntity* entity = any ? db->GetEntity(id) : nullptr;
  const bool known = entity && (camera ? dynamic_cast<CsgCamera*>(entity) != nullptr
                                       : dynamic_cast<CsgLocator*>(entity) || dynamic_cast<CsgLine*>(entity) ||
                                             dynamic_cast<CsgRuler*>(entity));
  // A click on an element (a measure's label drawn over the mesh) is on it,
  // not on the faces behind it.
  if ((filter & select_tool::kFaces) && !known)
    select_tool::SelectMeshFaces(m_editor.Scene(), ctx, select_tool::PickRect(at.x, at.y, at.x, at.y), event);
  if (known) {
    // The mesh was not asked to select on this path, so its old faces would survive a plain click
    // on an element.
    if (!shift && !ctrl) ClearMeshFaceSelection();
    CfcApplyEntitySelection(m_editor, {entity}, shift, ctrl, CfcSelectionPrecedence::CtrlFirst);
  } else if (!shift && !ctrl) {
    graph.ResetObjectsSelection();
    m_highlighted = nullptr;
  }
  RefreshEditorViews();
}

void CfcSelectTool::ClearMeshFaceSelection() {
  if (CfcScene* scene = m_editor.Scene())
    if (CsgCompactMesh* mesh = select_tool::CompactMesh(scene->GetDatabase())) mesh->ClearSelection();
}

// The selection is applied before the base class and the tracker finish the gesture. Their two
// calls run on every release, also when the view is not a 3D view.
void CfcSelectTool::OnButtonUp(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (view && view->GetDrawContext()) {
    if (m_moved)
      SelectInRectangle(view, event);
    else
      SelectAtPoint(view, event);
  }
  CfcTool::OnButtonUp(event);
  IdnToolRectTracker::Reset(event);
}

void CfcSelectTool::OnKeyDown(CdnToolEvent& event) {
  // Backspace ends here even when there is no deletion object, so the base class does not see the
  // key.
  if (event.key == Qt::Key_Backspace) {
    if (IfcMarkerMatchDeletion* deletion = IfcMarkerMatchDeletion::Get()) deletion->DeletePointMatches();
    return;
  }
  // Escape clears objects, highlight and faces, and then still goes on to the base class.
  if (event.key == Qt::Key_Escape) {
    if (CfcEditorKernel* kernel = m_editor.Kernel()) kernel->Kernel().SceneGraph().ResetObjectsSelection();
    m_highlighted = nullptr;
    ClearMeshFaceSelection();
    RefreshEditorViews();
  }
  CfcTool::OnKeyDown(event);
}

void CfcSelectTool::Activate() {
  if (CfcToolController* controller = GetController()) controller->m_escapeSelectsSelectTool = true;
  CfcTool::Activate();
}

void CfcSelectTool::Deactivate() {
  // The highlight is a plain pointer to a scene node; dropping it keeps an inactive tool from
  // holding on to a node that may go away.
  m_highlighted = nullptr;
  CfcTool::Deactivate();
}

void CfcSelectTool::Draw(CdnView* view) {
  CfcTool::Draw(view);
  IdnToolRectTracker::Draw(view);
  auto* view3d = dynamic_cast<Cfc3DView*>(view);
  CsgDrawContext* ctx = view3d ? view3d->GetDrawContext() : nullptr;
  // Drawn last, after the base tool and the selection rectangle.
  if (ctx && m_highlighted) m_highlighted->DrawOverlay(ctx);
}

bool CfcSelectTool::GetSelectionAnchor(Vec& out) {
  // An anchor from the base class takes precedence; the highlighted node's translation is only the
  // fallback.
  if (CfcTool::GetSelectionAnchor(out)) return true;
  if (!m_highlighted) return false;
  out = m_highlighted->GetTransform().GetTranslation();
  return true;
}

bool CfcSelectTool::GetSnappedPoint(Vec& out) {
  if (GetSelectionAnchor(out)) return true;
  Cfc3DView* view = GetActive3DView();
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  if (!ctx) return false;
  m_snap.Reset();
  SetSnapRange(8, 17);
  // No event is passed in, so the current cursor position is read and converted from global to
  // view coordinates, then flipped as the event positions are.
  const QPoint cursor = view->mapFromGlobal(QCursor::pos());
  if (!m_snap.Snap(ctx->FlipY(CdnVect2<int>(cursor.x(), cursor.y())), ctx, nullptr, nullptr, 0)) return false;
  // The position has to be copied out before the reset that follows, which leaves no snap state
  // behind for the next call.
  out = m_snap.GetSnappedPosition();
  m_snap.Reset();
  return true;
}

void CfcToolRectTracker::OnButtonUp(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  // Works on a normalised copy; the tracker's own rectangle stays as it is for the base class call
  // at the end.
  CdnRect rect = current;
  rect.Normalize();
  const double diagonal = std::hypot(double(rect.Width()), double(rect.Height()));
  // Smaller rectangles count as an accidental drag and leave the camera alone: 4 by 4 pixels has a
  // diagonal of about 5.7 and is ignored, 5 by 4 has about 6.4 and is used.
  if (ctx && diagonal >= 6) {
    CsgCamera* camera = view->GetCamera();
    // Only a camera with a shot id of 0 or more has its visible window edited. Every other case
    // frames the picked nodes instead.
    if (view->IsOnShot() && camera && camera->GetShotId() >= 0) {
      const CdnVect2<double> a = ctx->WindowToCameraPlane(rect.left, rect.bottom);
      const CdnVect2<double> b = ctx->WindowToCameraPlane(rect.right, rect.top);
      // Fitted and centred in the view's part above the thumbnail strip.
      view->EditVisibleWindow([&a, &b](CsgShotCamEditor& editor) {
        editor.SetWindow(std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y));
      });
    } else if (CfcScene* scene = select_tool::RectTrackerScene(this)) {
      // Flipping swaps which corner has the smaller y, so PickRect has to put the corners in order
      // again.
      const CdnVect2<int> p = ctx->FlipY(CdnVect2<int>(rect.left, rect.top));
      const CdnVect2<int> q = ctx->FlipY(CdnVect2<int>(rect.right, rect.bottom));
      std::vector<CsgTransformed*> nodes;
      std::vector<std::int32_t> subIds;
      int kind = 0;
      view->makeCurrent();
      scene->PickInRect(select_tool::PickRect(p.x, p.y, q.x, q.y), ctx, nodes, &kind, subIds, nullptr, nullptr);
      // Collects the nodes' bounding boxes in world space, each transformed by its node's world
      // matrix so that they can be joined into one box.
      CdnBox3D box;
      for (CsgTransformed* node : nodes)
        box.Extend(node->GetBoundingBox(true).Transformed(node->GetWorldMatrix()));
      // With nothing picked the box was never extended, so the camera is left where it is.
      if (!nodes.empty() && camera) CsgFreeCamEditor(camera).FrameBox(box);
    }
  }
  CdnToolRectTracker::OnButtonUp(event);
  if (view) view->Refresh();
}

}  // namespace tools
}  // namespace zp
