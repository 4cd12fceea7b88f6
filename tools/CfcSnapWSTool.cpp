/*
 * Dragging one of seven handles onto a locator writes that locator's id into a CsgWorldSpace, and
 * the handles are then laid out as the frame those ids describe. A press picks the handle, a drag
 * snaps and moves it, and the release binds or unbinds its ids. If the ids then differ from the
 * last accepted ones and form a valid frame, the scene is told and the handles are rebuilt. The
 * first and second axis roles are pointers into the handles, given in the order of placing.
 * Activate must run first, as it supplies the world space that the mouse methods test for.
 */
#include "tools/CfcSnapWSTool.h"

#include "database/elements/CdnDatabase.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "tools/CfcToolController.h"
#include "editor/CfcViewSplitter.h"
#include "framework/qt/CdnApplication.h"
#include "kernel/application/CfckKernel.h"
#include "kernel/scenegraph/CsgKernel.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgWorldSpace.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/nodes/CsgScene.h"
#include "tools/CfcReferenceDistanceTool.h"
#include "tools/CfcWorkingPlaneTool.h"

#include <GL/gl.h>

#include <cmath>

namespace zp {
inline namespace tools {

namespace {

CfcEditorKernel* WsEditorKernel(const CfcEditorContext& editor) { return editor.Kernel(); }

CdnDatabase* WsDatabase() {
  CsgScene* scene = CfcSnapEvent::GetScene();
  return scene ? scene->GetDatabase() : nullptr;
}

// The position of a locator node's database locator, as the reference
// distance tool reads it; (0, 0, 0) when there is none.
CdnVect3<double> WsLocatorPosition(const CfcEditorContext& editor, std::int32_t id) {
  return CsgWorldSpace::GetLocatorPosition(editor.Database(), id);
}

// Kinds other than 1 and 2 fall through to Z, so callers must pass the kind of an axis handle and
// not the origin's 0.
CdnVect3<double> WsUnit(int kind) {
  return kind == 1 ? CdnVect3<double>(1, 0, 0) : kind == 2 ? CdnVect3<double>(0, 1, 0) : CdnVect3<double>(0, 0, 1);
}

// World length covered by a number of pixels at a point, used to size the manipulator by the
// screen. Without a view or draw context it returns 1.0, so callers still get a non-zero length.
double WsPixels(const CdnVect3<double>& at, int pixels) {
  Cfc3DView* view = GetActive3DView();
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  return ctx ? ctx->PixelSizeToWorld(at, pixels) : 1.0;
}

void WsRefreshItems(const CfcEditorContext& editor) {
  if (CfcEditorKernel* kernel = WsEditorKernel(editor)) {
    kernel->Server().RefreshCommand(CsgKernel::kWorldSpaceTransformedItem, 31);
    kernel->Server().RefreshCommand(CsgKernel::kWorldSpaceValidItem, 31);
  }
}

}  // namespace

CfcSnapWSTool::CfcSnapWSTool() {
  m_toolTypeId = 15;
  m_snap.SetSnapKinds(CfcSnapEvent::kLocators);
  SetFlag4(true);
  SetFlag2(true);
  const Vec start[7] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.25, 0, 0}, {0, 0.25, 0}, {0, 0, 0.25}};
  for (int i = 0; i < 7; ++i)
    m_owned[i] = std::make_unique<Vec>(start[i]);
  // Must follow the loop: ResetHandles points m_handles at the owned vectors and then reads the
  // first one.
  ResetHandles();
}

CfcSnapWSTool::~CfcSnapWSTool() = default;

// Restores pointers and roles but not coordinates: the handles keep their positions, and both axis
// starts take the current origin. It also clears m_worldSpace, so Activate calls it before looking
// one up.
void CfcSnapWSTool::ResetHandles() {
  for (int i = 0; i < 7; ++i)
    m_handles[i] = m_owned[i].get();
  m_firstEnd = m_secondEnd = m_firstStart = m_secondStart = nullptr;
  m_firstAxisStart = m_secondAxisStart = *m_handles[0];
  m_dragged = m_hovered = nullptr;
  m_worldSpace = nullptr;
  m_locatorSnapped = false;
}

// Handles are told apart by address and not by position, so two handles on the same point stay
// distinct. Null or a foreign pointer gives -1.
int CfcSnapWSTool::IndexOf(const Vec* handle) const {
  for (int i = 0; i < 7; ++i)
    if (m_handles[i] == handle) return i;
  return -1;
}

// Index 5, the Y start handle, gives 5 - 3 = 2, the same kind as the Y end at index 2. An unknown
// pointer gives 0 like the origin.
int CfcSnapWSTool::KindOf(const Vec* handle) const {
  const int i = IndexOf(handle);
  return i <= 0 ? 0 : i <= 3 ? i : i - 3;
}

bool CfcSnapWSTool::IsEndHandle(const Vec* h) const {
  const int i = IndexOf(h);
  return i >= 1 && i <= 3;
}

bool CfcSnapWSTool::IsStartHandle(const Vec* h) const { return IndexOf(h) >= 4; }

bool CfcSnapWSTool::GetSnappedPoint(Vec& out) {
  out = Vec(0, 0, 0);
  return true;
}

// Expects a pointer already passed through FlipY. Handles are tested in index order and the first
// one closer than the tolerance wins, even if a later one is nearer, so the origin goes before the
// ends and the ends before the starts. A miss leaves m_hovered null.
bool CfcSnapWSTool::PickHandle(const CdnVect2<int>& pointer, CsgDrawContext* ctx) {
  m_hovered = nullptr;
  if (!ctx) return false;
  const int tolerance = ctx->GetSnappingTolerance();
  for (Vec* h : m_handles) {
    const double p[4] = {h->x, h->y, h->z, 1.0};
    const CdnVect2<double> q = ctx->WorldToViewport(p);
    const double dx = q.x - pointer.x, dy = q.y - pointer.y;
    if (std::sqrt(dx * dx + dy * dy) < tolerance) {
      m_hovered = h;
      return true;
    }
  }
  return false;
}

// All slots at -1 stand for no world space. SyncHandles reads the slots by number, so the order
// here and there must agree.
CfcSnapWSTool::Definition CfcSnapWSTool::ReadDefinition() const {
  Definition d;
  d.fill(-1);
  if (!m_worldSpace) return d;
  const CsgWorldSpace& ws = *m_worldSpace;
  d[0] = ws.GetOrigin();
  d[1] = ws.GetFirst().tip;
  d[2] = ws.GetFirst().base;
  d[3] = ws.GetFirst().third;
  d[4] = ws.GetSecond().tip;
  d[5] = ws.GetSecond().base;
  d[6] = ws.GetSecond().third;
  d[7] = ws.GetFirstAxisCode();
  d[8] = ws.GetSecondAxisCode();
  return d;
}

// m_loaded is what SyncHandles builds the handles from; m_saved is what UpdateIfChanged compares
// with.
void CfcSnapWSTool::LoadDefinition() { m_loaded = ReadDefinition(); }
void CfcSnapWSTool::SaveDefinition() { m_saved = ReadDefinition(); }

// An incomplete or invalid definition returns before the snapshots are taken. m_saved then keeps
// the last accepted ids, and the difference is still seen once a later bind completes the frame.
bool CfcSnapWSTool::UpdateIfChanged() {
  if (!m_worldSpace) return false;
  if (ReadDefinition() == m_saved || !m_worldSpace->IsValid(WsDatabase(), nullptr)) return false;
  if (CfcEditorKernel* kernel = WsEditorKernel(m_editor)) kernel->Scene().OnWorldSpaceChanged(m_worldSpace);
  WsRefreshItems(m_editor);
  // Read again after the scene has been notified and before SyncHandles, which works from
  // m_loaded.
  LoadDefinition();
  SaveDefinition();
  SyncHandles();
  return true;
}

// A missing kernel, a missing world space and an invalid one all end in the same message and leave
// the tool active.
void CfcSnapWSTool::OnValidate() {
  CfcEditorKernel* kernel = WsEditorKernel(m_editor);
  if (!kernel || !m_worldSpace || !m_worldSpace->IsValid(WsDatabase(), nullptr)) {
    if (CfcApp* window = m_editor.HasWindow() ? m_editor.Window() : nullptr)
      window->ShowStripMessage(
          QStringLiteral("The world coordinate system is not complete: place its origin and two axes first."),
          QString(), true);
    return;
  }
  kernel->Scene().OnValidateWorldSpace();
  if (auto* controller = dynamic_cast<CfcToolController*>(GetController())) controller->SelectDefaultEditTool();
}

// The world space is sought in three places in turn: the scene graph's current one, the database,
// then a new empty one. Without an active 3D view or a kernel it returns before the base class is
// activated.
void CfcSnapWSTool::Activate() {
  Cfc3DView* view = GetActive3DView();
  CfcEditorKernel* kernel = WsEditorKernel(m_editor);
  if (!view || !kernel) return;
  CfcTool::Activate();
  ResetHandles();
  CsgKernel& sg = kernel->Kernel().SceneGraph();
  m_worldSpace = dynamic_cast<CsgWorldSpace*>(sg.GetCurrentWorldSpace());
  CdnDatabase* db = WsDatabase();
  if (!m_worldSpace && db) {
    // A valid world space first; else the one holding the reference pair
    // (a scale defined without a frame), so that frame and scale stay one.
    CsgWorldSpace* paired = nullptr;
    for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
      if (auto* ws = dynamic_cast<CsgWorldSpace*>(it.Current())) {
        if (ws->IsValid(db, nullptr)) {
          m_worldSpace = ws;
          break;
        }
        std::int32_t a = -1, b = -1;
        // The first such world space is remembered, but the search goes on because a valid one
        // further along takes precedence.
        if (!paired && ws->GetScaleLocators(a, b)) paired = ws;
      }
    if (!m_worldSpace) m_worldSpace = paired;
    if (m_worldSpace) sg.SetCurrentWorldSpace(m_worldSpace);
  }
  if (!m_worldSpace) {
    m_worldSpace = new CsgWorldSpace;
    sg.SetCurrentWorldSpace(m_worldSpace);
    // Read before AddObject, so that a project with unsaved changes keeps its mark and just a
    // clean one is reset.
    const bool marked = db && db->IsModified();
    sg.AddObject(m_worldSpace, false, false);
    // An empty working space changes nothing of the project (none is saved
    // until it is defined): entering the tool leaves the project unmarked.
    if (db && !marked) db->NotifyChanged(false);
  }
  // Taking the definition found at entry as the saved one means that activation alone is no
  // change, and binding the same ids again reports none.
  m_loaded.fill(-1);
  SaveDefinition();
  // The other handles follow at the next Draw: no role is set yet, so LayoutHandles places them
  // around this origin.
  if (CsgCamera* camera = view->GetCamera()) *m_handles[0] = camera->GetTargetPoint();
}

// Drops the pointer without deleting the node, which belongs to the scene graph's objects. The
// mouse methods and Draw test the pointer and skip the handles until Activate sets it again.
void CfcSnapWSTool::Deactivate() {
  CfcTool::Deactivate();
  m_worldSpace = nullptr;
}

void CfcSnapWSTool::OnMouseMove(CdnToolEvent& event) {
  CfcTool::OnMouseMove(event);
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!m_worldSpace || !view || !view->GetDrawContext()) return;
  PickHandle(view->GetDrawContext()->FlipY(CdnVect2<int>(event.x, event.y)), view->GetDrawContext());
  view->Refresh();
}

void CfcSnapWSTool::OnButtonDown(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!m_worldSpace || !view || !view->GetDrawContext()) return;
  CsgDrawContext* ctx = view->GetDrawContext();
  // A press away from the handles stores null, and with that the drag and the bind or unbind at
  // release have no effect.
  m_dragged = PickHandle(ctx->FlipY(CdnVect2<int>(event.x, event.y)), ctx) ? m_hovered : nullptr;
}

void CfcSnapWSTool::OnMouseDrag(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!m_dragged || !m_worldSpace || !view || !view->GetDrawContext()) return;
  CsgDrawContext* ctx = view->GetDrawContext();
  // Cleared on each move, so that the release reflects the last pointer position and not a locator
  // passed on the way.
  m_locatorSnapped = false;
  m_hoveredLocator = -1;
  m_snap.ResetForView(ctx);
  m_snap.SetWorkingPlaneFacingView(ctx, *m_handles[0]);
  m_snap.SetSnapKinds(CfcSnapEvent::kLocators);
  const CdnVect2<int> pointer = ctx->FlipY(CdnVect2<int>(event.x, event.y));
  if (m_snap.Snap(pointer, ctx)) {
    auto* locator = dynamic_cast<CsgLocator*>(m_snap.GetTargetNode());
    // A computed locator counts only while the view draws such locators. If it is refused,
    // m_snappedPosition keeps its former value and a release there unbinds the handle.
    if (locator && (!locator->IsComputedLocator() || ctx->GetDrawAutoLocators())) {
      m_locatorSnapped = true;
      m_snappedPosition = m_snap.GetTarget().point;
      m_hoveredLocator = locator->GetId();
      view->SetCursorId(12);
    }
  } else {
    m_snappedPosition = m_snap.GetSnappedPosition();
    view->SetCursorId(-1);
  }
  MoveDraggedHandle();
  RefreshViews();
}

// The first end handle dragged takes the first axis role and the next different one the second; a
// third is refused, since two axes already fix the remaining one. A refused move returns before
// the assignment, so the handle stays where it stood.
void CfcSnapWSTool::MoveDraggedHandle() {
  Vec* h = m_dragged;
  if (!h) return;
  CdnDatabase* db = WsDatabase();
  if (h == m_handles[0]) {
    // A new origin drops all four roles, so the axes have to be placed again.
    m_firstEnd = m_secondEnd = m_firstStart = m_secondStart = nullptr;
    m_firstAxisStart = m_secondAxisStart = *h;
    *h = m_snappedPosition;
  } else if (IsEndHandle(h)) {
    if (m_firstEnd && m_firstEnd != h) {
      if (m_secondEnd && m_secondEnd != h) return;
      // The candidate position is tested before it is taken: a second axis that would give an
      // invalid frame changes neither the handle nor its role.
      if (!m_worldSpace->IsValid(db, &m_snappedPosition)) return;
      *h = m_snappedPosition;
      m_secondEnd = h;
    } else {
      // The squared length must exceed 1e-10, a distance of 1e-5, because a tip lying on its own
      // axis start has no direction. At 3e-6 the square is 9e-12, and the first role is cleared.
      Vec direction;
      if (!m_worldSpace->GetAxisDirection(db, m_worldSpace->GetFirst(), &m_snappedPosition, &direction) ||
          direction.Dot(direction) <= 1e-10) {
        m_firstEnd = nullptr;
        return;
      }
      *h = m_snappedPosition;
      m_firstEnd = h;
    }
  } else if (IsStartHandle(h)) {
    if (m_firstStart && m_firstStart != h) {
      if (m_secondStart && m_secondStart != h) return;
      *h = m_snappedPosition;
      m_secondAxisStart = m_snappedPosition;
      m_secondEnd = nullptr;
      m_secondStart = h;
    } else {
      *h = m_snappedPosition;
      m_firstAxisStart = m_snappedPosition;
      // Moving the first start drops both ends and the second start, so LayoutHandles treats the
      // axes as unplaced again.
      m_firstEnd = m_secondEnd = m_secondStart = nullptr;
      m_firstStart = h;
    }
  }
}

void CfcSnapWSTool::OnButtonUp(CdnToolEvent& event) {
  if (!m_worldSpace) return;
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (view && m_locatorSnapped) {
    // Binding comes first because UpdateIfChanged compares the ids it writes.
    BindDraggedHandle();
    UpdateIfChanged();
  } else {
    // A click on a handle without a drag also arrives here, since m_locatorSnapped is false until
    // a drag meets a locator, and so it unbinds the handle.
    UnbindDraggedHandle();
  }
  m_locatorSnapped = false;
  m_snap.ClearSnapState();
  WsRefreshItems(m_editor);
  if (view) view->Refresh();
}

// MoveDraggedHandle has usually given the handle its role by now, so the tests accept the handle
// itself as well as an empty role. The setters take all three ids of an axis, so the ids that do
// not change are read first and written back.
void CfcSnapWSTool::BindDraggedHandle() {
  Vec* h = m_dragged;
  if (!h || !m_worldSpace) return;
  CsgWorldSpace& ws = *m_worldSpace;
  CdnDatabase* db = WsDatabase();
  const std::int32_t locator = m_hoveredLocator;
  if (h == m_handles[0]) {
    ws.SetFirstAxis(-1, -1, -1);
    ws.SetSecondAxis(-1, -1, -1);
    ws.SetOrigin(locator);
  } else if (IsEndHandle(h)) {
    const int k = KindOf(h);
    if (m_firstEnd && m_firstEnd != h) {
      if (m_secondEnd && m_secondEnd != h) return;
      // Checked at the locator's position: a handle whose move was refused
      // still stands where it was.
      if (!ws.IsValid(db, &m_snappedPosition)) return;
      const CsgWorldSpace::Axis second = ws.GetSecond();
      ws.SetSecondAxis(locator, second.base, second.third);
      // With X placed first and Y second, k is 2 and the codes become 1 and 2; the first code is
      // passed through unchanged.
      ws.SetAxisCodes(ws.GetFirstAxisCode(), k);
    } else {
      const Vec tip = m_snappedPosition;
      Vec direction;
      if (ws.GetAxisDirection(db, ws.GetFirst(), &tip, &direction) && direction.Dot(direction) > 1e-10) {
        const CsgWorldSpace::Axis first = ws.GetFirst();
        ws.SetFirstAxis(locator, first.base, first.third);
        ws.SetAxisCodes(k, ws.GetSecondAxisCode());
        m_firstEnd = h;
        // The second axis depends on the first one's direction, so binding the first end clears it
        // and it must be placed again.
        m_secondEnd = nullptr;
        ws.SetSecondAxis(-1, -1, -1);
      }
    }
  } else if (IsStartHandle(h)) {
    // The locator becomes the base of the first axis unless another start handle holds that role;
    // then it goes to the second. If both roles belong to other handles, nothing is written.
    if (!m_firstStart || m_firstStart == h) {
      const CsgWorldSpace::Axis first = ws.GetFirst();
      ws.SetFirstAxis(first.tip, locator, first.third);
      m_firstStart = h;
    } else if (!m_secondStart || m_secondStart == h) {
      const CsgWorldSpace::Axis second = ws.GetSecond();
      ws.SetSecondAxis(second.tip, locator, second.third);
    }
  }
}

// The role of the handle selects the branch. An end or start without a role, such as that of the
// third axis, matches none of them and nothing changes.
void CfcSnapWSTool::UnbindDraggedHandle() {
  Vec* h = m_dragged;
  if (!h || !m_worldSpace) return;
  CsgWorldSpace& ws = *m_worldSpace;
  // Copied before any setter runs, since the ids that are not released are written back from these
  // copies.
  const CsgWorldSpace::Axis first = ws.GetFirst(), second = ws.GetSecond();
  if (h == m_handles[0]) {
    ws.SetFirstAxis(-1, -1, -1);
    ws.SetSecondAxis(-1, -1, -1);
    ws.SetOrigin(-1);
    *h = Vec(0, 0, 0);
  } else if (h == m_firstEnd) {
    ws.SetFirstAxis(-1, first.base, first.third);
    m_firstStart = m_firstEnd = nullptr;
    // Losing the first end takes the second axis with it, while losing the second leaves the first
    // intact.
    ws.SetSecondAxis(-1, -1, -1);
  } else if (h == m_secondEnd) {
    ws.SetSecondAxis(-1, second.base, second.third);
    m_secondEnd = m_secondStart = nullptr;
  } else if (h == m_firstStart) {
    ws.SetFirstAxis(first.tip, -1, first.third);
    m_firstStart = m_firstEnd = nullptr;
  } else if (h == m_secondStart) {
    ws.SetSecondAxis(second.tip, -1, second.third);
    m_secondEnd = m_secondStart = nullptr;
  }
}

// Rebuilds positions and roles from m_loaded, so LoadDefinition must come first. If an axis
// carries a third id, for which there is no handle, the handles are left as they were.
void CfcSnapWSTool::SyncHandles() {
  if (m_loaded[3] != -1 || m_loaded[6] != -1 || !GetActive3DView()) return;
  Vec& origin = *m_handles[0];
  if (m_loaded[0] != -1) origin = WsLocatorPosition(m_editor, m_loaded[0]);
  const double f = WsPixels(origin, 70);
  m_firstAxisStart = m_secondAxisStart = origin;
  // An axis without a start locator of its own is measured from the origin.
  const Vec s1 = m_loaded[2] != -1 ? WsLocatorPosition(m_editor, m_loaded[2]) : origin;
  const Vec s2 = m_loaded[5] != -1 ? WsLocatorPosition(m_editor, m_loaded[5]) : origin;
  Vec a = WpNormalised(WsLocatorPosition(m_editor, m_loaded[1]) - s1);
  Vec b = WpNormalised(WsLocatorPosition(m_editor, m_loaded[4]) - s2);
  // c.Cross(a) is the part of b perpendicular to a. With a = (1, 0, 0) and b = (0.6, 0.8, 0), c is
  // (0, 0, 0.8) and the product (0, 0.8, 0), then scaled by f. LayoutHandles later brings the
  // length to f.
  const Vec c = a.Cross(b);
  b = c.Cross(a) * f;
  a = a * f;
  const int k1 = m_loaded[7], k2 = m_loaded[8];
  // A code outside 1 to 3 gives a null handle, hence the tests before the dereferences below.
  m_firstEnd = EndHandleOfKind(k1);
  m_secondEnd = EndHandleOfKind(k2);
  m_firstStart = m_secondStart = nullptr;
  if (m_loaded[2] != -1 && StartHandleOfKind(k1)) {
    m_firstAxisStart = s1;
    m_firstStart = StartHandleOfKind(k1);
    *m_firstStart = s1;
  }
  if (m_firstEnd) *m_firstEnd = m_firstAxisStart + a;
  if (m_loaded[5] != -1 && StartHandleOfKind(k2)) {
    m_secondAxisStart = s2;
    m_secondStart = StartHandleOfKind(k2);
    *m_secondStart = s2;
  }
  if (m_secondEnd) *m_secondEnd = m_secondAxisStart + b;
  LayoutHandles();
}

// The roles decide the case: no axis gives arms along the world axes, one gives a provisional
// frame around it, and two fix the whole frame. Draw calls this for each frame, so it overwrites
// positions given elsewhere to handles without a role.
void CfcSnapWSTool::LayoutHandles() {
  if (!GetActive3DView()) return;
  const Vec o = *m_handles[0];
  const double f = WsPixels(o, 70);
  if (!m_firstEnd) {
    *m_handles[1] = o + Vec(f, 0, 0);
    *m_handles[2] = o + Vec(0, f, 0);
    *m_handles[3] = o + Vec(0, 0, f);
  } else if (!m_secondEnd) {
    const Vec F = WpNormalised(*m_firstEnd - m_firstAxisStart);
    // Any perpendicular will do while one axis is known. F crossed with Z vanishes when they are
    // parallel, so below a sine of 0.1, about 6 degrees, Y is used instead. For F = (1, 0, 0): w =
    // (0, -1, 0), u2 = (0, 0, -1), u3 = (0, 1, 0).
    Vec w = F.Cross({0, 0, 1});
    if (w.Length() < 0.1) w = F.Cross({0, 1, 0});
    const Vec u2 = WpNormalised(F.Cross(w));
    const Vec u3 = WpNormalised(F.Cross(u2));
    *m_firstEnd = m_firstAxisStart + F * f;
    // The other two kinds follow in cyclic order, which keeps the frame right-handed: k = 3 gives
    // 3 % 3 + 1 = 1 and 4 % 3 + 1 = 2.
    const int k = KindOf(m_firstEnd);
    *EndHandleOfKind(k % 3 + 1) = o + u2 * f;
    *EndHandleOfKind((k + 1) % 3 + 1) = o + u3 * f;
  } else {
    const Vec d1 = WpNormalised(*m_firstEnd - m_firstAxisStart);
    const Vec d2 = WpNormalised(*m_secondEnd - m_secondAxisStart);
    // This is d2 without its part along d1, so the second axis is drawn square to the first even
    // where its locator is not.
    const Vec u2 = WpNormalised(d1.Cross(d2.Cross(d1)));
    const Vec u3 = WpNormalised(d1.Cross(u2));
    *m_secondEnd = m_secondAxisStart + u2 * f;
    const int k1 = KindOf(m_firstEnd), k2 = KindOf(m_secondEnd);
    // The three kinds add up to 6, so X and Z leave 6 - 1 - 3 = 2, which is Y. X then Z is not
    // cyclic, so Y takes the negated product and the frame stays right-handed.
    const int third = 6 - k1 - k2;
    if (Vec* h = EndHandleOfKind(third)) {
      const bool direct = (k1 == 1 && k2 == 2) || (k1 == 2 && k2 == 3) || (k1 == 3 && k2 == 1);
      *h = direct ? o + u3 * f : o - u3 * f;
    }
  }
  if (!m_secondStart || m_firstStart) {
    // Copied out because the loop below writes all three start handles, including those that hold
    // a role.
    const Vec keepFirst = m_firstStart ? *m_firstStart : Vec();
    const Vec keepSecond = m_secondStart ? *m_secondStart : Vec();
    for (int k = 1; k <= 3; ++k) {
      const Vec d = WpNormalised(*EndHandleOfKind(k) - o);
      *StartHandleOfKind(k) = o + d * (f / 3);
    }
    if (m_firstStart) {
      *m_firstStart = keepFirst;
      // A placed start without a placed end carries its end along. The distance 2f/3 is that of a
      // free arm, which runs from f/3 to f: about 47 of the 70 pixels.
      if (!m_firstEnd) {
        const int k = KindOf(m_firstStart);
        const Vec d = WpNormalised(*EndHandleOfKind(k) - o);
        *EndHandleOfKind(k) = keepFirst + d * (2 * f / 3);
      }
    }
    if (m_firstStart && m_secondStart) {
      *m_secondStart = keepSecond;
      if (!m_secondEnd) {
        const int k = KindOf(m_secondStart);
        const Vec d = WpNormalised(*EndHandleOfKind(k) - o);
        *EndHandleOfKind(k) = keepSecond + d * (2 * f / 3);
      }
    }
  }
  OrientWorldSpace();
}

// Starts from fresh parameters so that nothing of the former frame carries over. LayoutHandles has
// by now made the second direction perpendicular to the first. params refers to the world space's
// own transform, so the result takes effect at once.
void CfcSnapWSTool::OrientWorldSpace() {
  if (!m_firstEnd || !m_secondEnd || !m_worldSpace) return;
  CsgTransformParams& params = m_worldSpace->GetTransform();
  params = CsgTransformParams();
  TurnNodeAxisOnto(*m_worldSpace, WsUnit(KindOf(m_firstEnd)), *m_firstEnd - m_firstAxisStart);
  TurnNodeAxisOnto(*m_worldSpace, WsUnit(KindOf(m_secondEnd)), *m_secondEnd - m_secondAxisStart);
  params.SetTranslation(*m_handles[0]);
}

void CfcSnapWSTool::Draw(CdnView* view) {
  auto* toolView = dynamic_cast<Cfc3DView*>(view);
  if (!m_worldSpace || !toolView || !toolView->GetDrawContext()) return;
  CsgDrawContext* ctx = toolView->GetDrawContext();
  m_snap.DrawFeedback(ctx, 60);
  if (CsgCamera* camera = toolView->GetCamera()) camera->LoadGLMatrices();
  glPushAttrib(GL_LINE_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT | GL_POINT_BIT | GL_CURRENT_BIT |
               GL_POLYGON_STIPPLE_BIT | GL_ENABLE_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glLineWidth(ctx->GetLineWidth());
  glPointSize(4.0f);
  CdnColor toolColour{};
  CsgDrawContext::GetToolColor(toolColour);
  glColor3ub(toolColour.red, toolColour.green, toolColour.blue);
  glEnable(GL_LINE_STIPPLE);
  // Done at draw time because the arm length depends on the current zoom. It also updates the
  // world space's transform, so drawing changes state.
  LayoutHandles();
  CsgScene* scene = CfcSnapEvent::GetScene();
  CsgMaterial* material = scene ? scene->GetManipulatorMaterial() : nullptr;
  DrawManipulator(ctx, material);
  // The locator under a dragged handle, drawn again in its own colour.
  if (m_hoveredLocator > 0)
    if (CdnDatabase* db = WsDatabase())
      if (auto* locator = dynamic_cast<CsgLocator*>(db->GetEntity(m_hoveredLocator))) {
        Vec p;
        if (locator->GetLocalPoint(p)) {
          p = p + locator->GetTransform().GetTranslation();
          const CdnColor& c = locator->GetColor();
          // DrawManipulator leaves the depth test on, and the marker has to show through the
          // scene.
          glDisable(GL_DEPTH_TEST);
          glPointSize(8.0f);
          glColor3ub(c.red, c.green, c.blue);
          glBegin(GL_POINTS);
          glVertex3d(p.x, p.y, p.z);
          glEnd();
        }
      }
  // Popped before the return below, so the attribute stack stays balanced without a manipulator
  // material.
  glPopAttrib();
  const auto* manipulator = dynamic_cast<const CsgManipulatorMaterial*>(material);
  if (!manipulator) return;
  // Labels at the end handles, in the axis colours; the view's text colour
  // goes back to its default (white) afterwards.
  static const char* const kNames[3] = {"X", "Y", "Z"};
  const CdnColor axis[3] = {manipulator->GetXAxisColor(), manipulator->GetYAxisColor(), manipulator->GetZAxisColor()};
  glPushAttrib(GL_CURRENT_BIT);
  for (int k = 1; k <= 3; ++k) {
    const Vec* h = EndHandleOfKind(k);
    CdnString label(kNames[k - 1]);
    // The suffix gives the order of placing: Y first and X second read Y(1), X(2) and plain Z.
    if (h == m_firstEnd) label = CdnString((std::string(kNames[k - 1]) + "(1)").c_str());
    if (h == m_secondEnd) label = CdnString((std::string(kNames[k - 1]) + "(2)").c_str());
    // The bytes go blue first here, unlike the arguments of glColor3ub.
    const std::uint8_t bgr[3] = {axis[k - 1].blue, axis[k - 1].green, axis[k - 1].red};
    toolView->SetDrawColourBytes(bgr);
    toolView->DrawTextAt3D(h->x, h->y, h->z, label, 0, 0);
  }
  const std::uint8_t white[3] = {255, 255, 255};
  toolView->SetDrawColourBytes(white);
  glPopAttrib();
}

void CfcSnapWSTool::DrawManipulator(CsgDrawContext* ctx, CsgMaterial* material) {
  auto* manipulator = dynamic_cast<CsgManipulatorMaterial*>(material);
  if (!manipulator) return;
  manipulator->Apply(ctx);  // its stipple patterns
  glPointSize(8.0f);
  // Without the depth test this pass draws all parts, hidden or not; the second pass then draws
  // solid over the visible ones.
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_LINE_STIPPLE);
  glEnable(GL_POLYGON_STIPPLE);
  glLineWidth(manipulator->GetHiddenLineWidth());
  DrawHandles(manipulator);
  glDisable(GL_LINE_STIPPLE);
  glDisable(GL_POLYGON_STIPPLE);
  glLineWidth(manipulator->GetLineWidth());
  glEnable(GL_DEPTH_TEST);
  DrawHandles(manipulator);
}

void CfcSnapWSTool::DrawHandles(const CsgManipulatorMaterial* material) {
  const CdnColor axis[3] = {material->GetXAxisColor(), material->GetYAxisColor(), material->GetZAxisColor()};
  const CdnColor centre = material->GetMultiAxisColor(), highlight = material->GetActiveHandleColor();
  glBegin(GL_LINES);
  for (int k = 1; k <= 3; ++k) {
    glColor3ub(axis[k - 1].red, axis[k - 1].green, axis[k - 1].blue);
    const Vec* s = StartHandleOfKind(k);
    const Vec* e = EndHandleOfKind(k);
    glVertex3d(s->x, s->y, s->z);
    glVertex3d(e->x, e->y, e->z);
  }
  glEnd();
  glBegin(GL_POINTS);
  if (const Vec* h = m_hovered) {
    glColor3ub(highlight.red, highlight.green, highlight.blue);
    glVertex3d(h->x, h->y, h->z);
  }
  for (int i = 0; i < 7; ++i) {
    const Vec* h = m_handles[i];
    // Already drawn in the highlight colour, which its axis colour must not cover.
    if (h == m_hovered) continue;
    // The origin is handled apart because its kind is 0, and KindOf(h) - 1 would index before the
    // array.
    const CdnColor& c = i == 0 ? centre : axis[KindOf(h) - 1];
    glColor3ub(c.red, c.green, c.blue);
    glVertex3d(h->x, h->y, h->z);
  }
  glEnd();
}

}  // namespace tools
}  // namespace zp
