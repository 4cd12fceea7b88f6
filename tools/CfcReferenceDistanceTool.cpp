/*
 * Turns two picked locators into the reference length of the scene's current world space. Mouse
 * moves and drags only leave a target in m_snap; OnButtonUp reads that target, fills m_endIds, and
 * passes a new pair through StorePair and then AskReferenceDistance. The ends live both here and
 * in the world space, so Activate loads them from there, and a cancelled question writes the
 * earlier pair and lengths back. OnValidate then hands the stored pair to the scene. Methods look
 * the world space up again through CurrentWorldSpace before using it, because the current one can
 * change between events.
 */
#include "tools/CfcReferenceDistanceTool.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcViewSplitter.h"
#include "editor/CkvMsDNSA.h"
#include "kernel/scenegraph/CsgKernel.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgWorldSpace.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "tools/CfcToolController.h"

#include <QtCore/QCoreApplication>
#include <QtCore/Qt>
#include <QtWidgets/QInputDialog>

#include <GL/gl.h>

#include <cmath>

namespace zp {
inline namespace tools {

namespace {

constexpr std::int32_t kReferenceDistanceToolType = 16;

CfcEditorKernel* RefDistKernel(const CfcEditorContext& editor) { return editor.Kernel(); }

CdnDatabase* RefDistDatabase(const CfcEditorContext& editor) {
  CfcEditorKernel* kernel = RefDistKernel(editor);
  return kernel ? kernel->Database() : nullptr;
}

CsgLocator* RefDistLocatorNode(const CfcEditorContext& editor, std::int32_t id) {
  CdnDatabase* db = RefDistDatabase(editor);
  // An empty end is stored as -1, so the sign test turns it away before the database is asked. The
  // cast also rejects ids that belong to another kind of entity.
  auto* node = db && id >= 0 ? dynamic_cast<CsgLocator*>(db->GetEntity(id)) : nullptr;
  return node && node->GetLocator() ? node : nullptr;
}

// A locator node whose point has a 3D position to measure from (a point
// placed in one photo only has none).
bool RefDistIsLocatorNode(const CfcEditorContext& editor, std::int32_t id) {
  CsgLocator* node = RefDistLocatorNode(editor, id);
  return node && node->GetLocator()->hasPosition;
}

// The 3D view of the event when its camera is calibrated or free.
Cfc3DView* RefDistWorkingView(CdnView* view) {
  auto* view3d = dynamic_cast<Cfc3DView*>(view);
  CsgCamera* camera = view3d ? view3d->GetCamera() : nullptr;
  return camera && camera->IsCalibratedOrFree() && view3d->GetDrawContext() ? view3d : nullptr;
}

// A changed world space moves what the scene's bounds and grid cover.
void RefDistWorldSpaceChanged(const CfcEditorContext& editor) {
  CfcEditorKernel* kernel = RefDistKernel(editor);
  if (!kernel) return;
  kernel->Scene().SetContentChanged();
  kernel->Scene().SetGridCached(false);
}

// Names the unit code from the preferences, by position in the table: 2 gives "m", while -1 or 7
// gives an empty name rather than an index out of range.
const char* RefDistUnitName(int unit) {
  static const char* const names[] = {"mm", "cm", "m", "km", "inches", "feet", "miles"};
  return unit >= 0 && unit <= 6 ? names[unit] : "";
}

}  // namespace

// The ruler's constructor has already run and set its own tool type, which is replaced here.
// Snapping is narrowed to locators because only they can serve as ends.
CfcReferenceDistanceTool::CfcReferenceDistanceTool() {
  m_toolTypeId = kReferenceDistanceToolType;
  m_snap.SetSnapKinds(CfcSnapEvent::kLocators);
  SetBit(4, true);
  SetBit(2, true);
}

// Gives null without a kernel, and also when the current item is not a CsgWorldSpace, so callers
// test the result before each use.
CsgWorldSpace* CfcReferenceDistanceTool::CurrentWorldSpace() const {
  CfcEditorKernel* kernel = RefDistKernel(m_editor);
  return kernel ? dynamic_cast<CsgWorldSpace*>(kernel->Kernel().SceneGraph().GetCurrentWorldSpace()) : nullptr;
}

void CfcReferenceDistanceTool::RefreshWorldSpaceItems(std::initializer_list<std::int32_t> ids) {
  CfcEditorKernel* kernel = RefDistKernel(m_editor);
  if (!kernel) return;
  for (std::int32_t id : ids)
    kernel->Kernel().SceneGraph().RefreshItem(id);
}

CfcTool::Vec CfcReferenceDistanceTool::GetLocatorPosition(std::int32_t entityId) const {
  return CsgWorldSpace::GetLocatorPosition(RefDistDatabase(m_editor), entityId);
}

void CfcReferenceDistanceTool::Activate() {
  // Calls the tool base directly, passing over CfcRulerTool::Activate, so none of the ruler's
  // creating or editing state is set up here.
  CfcTool::Activate();
  CfcSnapEvent::SetLabelWording(1);
  CfcEditorKernel* kernel = RefDistKernel(m_editor);
  m_worldSpace = CurrentWorldSpace();
  if (!m_worldSpace && kernel) {
    CdnDatabase* db = kernel->Database();
    // A valid world space first; else one that holds only a reference
    // pair (as this tool makes them), so that such a space back in the scene
    // (an undone removal redone) is taken again instead of a second one made.
    CsgWorldSpace* paired = nullptr;
    for (CdnMapIterator<CdnEntity*> it = db->GetEntityIterator(); !it.IsDone(); it.Next())
      if (auto* ws = dynamic_cast<CsgWorldSpace*>(it.Current())) {
        if (ws->IsValid(db, nullptr)) {
          m_worldSpace = ws;
          break;
        }
        std::int32_t a = -1, b = -1;
        // Keeps the first space with a pair and lets the search go on, since a valid space further
        // along still wins over it.
        if (!paired && ws->GetScaleLocators(a, b)) paired = ws;
      }
    if (!m_worldSpace) m_worldSpace = paired;
    if (!m_worldSpace) {
      m_worldSpace = new CsgWorldSpace;
      kernel->Kernel().SceneGraph().SetCurrentWorldSpace(m_worldSpace);
      // Read before AddObject, so that a project which already had unsaved changes keeps its mark;
      // only a project that was unmarked is set back.
      const bool marked = db->IsModified();
      kernel->Kernel().SceneGraph().AddObject(m_worldSpace, false, false);
      // An empty working space changes nothing of the project (none is
      // saved until a pair is stored): entering the tool leaves it unmarked.
      if (!marked) db->NotifyChanged(false);
    }
    // A space found in the database has to be made current too, because the other methods reach it
    // through CurrentWorldSpace and not through the pointer found here.
    kernel->Kernel().SceneGraph().SetCurrentWorldSpace(m_worldSpace);
  }
  RefreshWorldSpaceItems({CsgKernel::kReferenceDistanceItem});
  // These defaults come before the load because LoadFromWorldSpace returns early when there is no
  // world space, and then they are what stays.
  m_distance = 1.0;
  m_pickCount = 0;
  m_editEnd = m_hoverEnd = -1;
  LoadFromWorldSpace();
}

void CfcReferenceDistanceTool::Deactivate() { CfcTool::Deactivate(); }

// Rebuilds the tool's ends from the world space and measures the length afresh from the locator
// positions. A world space without a pair is a normal starting state: both ends stay empty, the
// length is 1.0 and the answer is true.
bool CfcReferenceDistanceTool::LoadFromWorldSpace() {
  m_endIds = {-1, -1};
  m_worldSpace = CurrentWorldSpace();
  if (!m_worldSpace) return false;
  std::int32_t a = -1, b = -1;
  if (!m_worldSpace->GetScaleLocators(a, b)) {
    m_distance = 1.0;
    m_pickCount = 0;
    return true;
  }
  m_endIds = {a, b};
  const bool both = RefDistIsLocatorNode(m_editor, a) && RefDistIsLocatorNode(m_editor, b);
  if (both) {
    m_distance = (GetLocatorPosition(a) - GetLocatorPosition(b)).Length();
    m_pickCount = 2;
  } else {
    // An end may have been deleted or lost its position since the pair was stored. The world space
    // then drops the pair, as no length can be measured from it.
    m_worldSpace->SetScaleLocators(-1, -1);
    m_pickCount = 0;
    m_distance = 1.0;
  }
  // Both lengths receive the same number, so no length entered earlier remains pending: a pair 2.5
  // apart gives 2.5 and 2.5, a dropped pair 1.0 and 1.0.
  m_worldSpace->SetValidatedDistance(m_distance);
  m_worldSpace->SetReferenceDistance(m_distance);
  return both;
}

// Checks both ends before it writes anything to the world space. Without a world space it answers
// true with nothing stored, and AskReferenceDistance then shows the notice.
bool CfcReferenceDistanceTool::StorePair() {
  m_worldSpace = CurrentWorldSpace();
  if (!m_worldSpace) return true;
  if (!RefDistIsLocatorNode(m_editor, m_endIds[0]) || !RefDistIsLocatorNode(m_editor, m_endIds[1])) {
    m_distance = 1.0;
    return false;
  }
  const double d = (GetLocatorPosition(m_endIds[0]) - GetLocatorPosition(m_endIds[1])).Length();
  // Written as a negated "greater than" so that a length that is not a number fails as well as two
  // locators in the same place. m_distance is set only after this test.
  if (!(d > 1e-10)) return false;
  m_distance = d;
  m_worldSpace->SetScaleLocators(m_endIds[0], m_endIds[1]);
  m_worldSpace->SetValidatedDistance(m_distance);
  return true;
}

bool CfcReferenceDistanceTool::AskReferenceDistance() {
  m_worldSpace = CurrentWorldSpace();
  CfcEditorKernel* kernel = RefDistKernel(m_editor);
  if (!m_worldSpace || !kernel || m_endIds[0] < 0 || m_endIds[1] < 0) {
    ShowNotice(NoDistanceNotice());
    return false;
  }
  CdnPreferences* preferences = EditorPreferences();
  // Without preferences the unit is 2, which RefDistUnitName shows as "m".
  const int unit = preferences ? preferences->GetDistMeasurementUnits() : 2;
  CsgKernel& sg = kernel->Kernel().SceneGraph();
  // The box opens with the current length converted to the user's unit. It takes 0.01 to 1000 with
  // two decimals, so a proposal outside that range appears as the nearest limit.
  const double proposal = sg.ToDisplayUnits(m_distance);
  bool ok = false;
  const double value =
      QInputDialog::getDouble(m_editor.DialogParent(), QStringLiteral("Reference Distance"),
                              QStringLiteral("Enter Distance ") + QString::fromLatin1(RefDistUnitName(unit)), proposal,
                              0.01, 1000, 2, &ok, Qt::Popup);
  if (!ok) return false;
  m_distance = sg.FromDisplayUnits(value);
  // The box runs its own event loop, during which the scene can change, so the world space is
  // looked up again before the length is written to it.
  m_worldSpace = CurrentWorldSpace();
  if (!m_worldSpace) return false;
  // Only the reference length is written. The validated length keeps the measured value from
  // StorePair, so the world space holds both the model's length and the wanted one.
  m_worldSpace->SetReferenceDistance(m_distance);
  RefDistWorldSpaceChanged(m_editor);
  // The scene follows the world space through its widgets.
  RefreshWorldSpaceItems(
      {CsgKernel::kReferenceDistanceItem, CsgKernel::kScaleChangedItem, CsgKernel::kDistanceChangedItem});
  RefreshViews();
  return true;
}

// Answers true straight away when no pair is stored, as nothing would be replaced and no question
// is needed.
bool CfcReferenceDistanceTool::ConfirmRedefine() {
  m_worldSpace = CurrentWorldSpace();
  std::int32_t a = -1, b = -1;
  if (!m_worldSpace || !m_worldSpace->GetScaleLocators(a, b)) return true;
  const auto tr = [](const char* text) { return QCoreApplication::translate("FCUI", text); };
  CkvMsDNSA box(m_editor.DialogParent(), tr("Redefine Scale"),
                tr("This Tave Lore already has a reference distance defined. Creating a new reference distance will "
                   "redefine the scale for the entire Tave Lore. Are you sure you want to proceed?"),
                tr("OK"), tr("Cancel"), 3);
  if (box.Exec(QStringLiteral("ResetRefDistance")) == 1) {
    // The pair is dropped in the world space and in the tool together; otherwise the tool would go
    // on showing ends that the world space no longer has.
    m_worldSpace->SetScaleLocators(-1, -1);
    CancelOperation();
    return true;
  }
  if (auto* controller = dynamic_cast<CfcToolController*>(GetController())) controller->SelectDefaultEditTool();
  return false;
}

// Clears only the tool's own state. Callers that also want the stored pair gone must clear it in
// the world space themselves.
int CfcReferenceDistanceTool::CancelOperation() {
  m_endIds = {-1, -1};
  m_pickCount = 0;
  m_editEnd = m_hoverEnd = -1;
  return -1;
}

void CfcReferenceDistanceTool::ResetReferenceDistance() {
  CancelOperation();
  m_distance = 1.0;
  m_worldSpace = CurrentWorldSpace();
  if (m_worldSpace) {
    // The scale the scene already took stays; a length entered for the
    // cleared ends is not applied by a later validation.
    m_worldSpace->SetScaleLocators(-1, -1);
    // Makes the two lengths agree again: with 2.0 validated and 5.0 entered, the reference goes
    // back to 2.0.
    m_worldSpace->SetReferenceDistance(m_worldSpace->GetValidatedDistance());
    RefreshWorldSpaceItems(
        {CsgKernel::kReferenceDistanceItem, CsgKernel::kScaleChangedItem, CsgKernel::kDistanceChangedItem});
  }
  RefreshViews();
}

// Leaves out untouched when it answers false. Ends at (0, 0, 0) and (4, 0, 0) give (2, 0, 0).
bool CfcReferenceDistanceTool::GetSnappedPoint(Vec& out) {
  if (!CurrentWorldSpace()) return false;
  if (m_endIds[0] >= 0 && m_endIds[1] >= 0) {
    out = (GetLocatorPosition(m_endIds[0]) + GetLocatorPosition(m_endIds[1])) * 0.5;
    return true;
  }
  if (m_endIds[0] >= 0) {
    out = GetLocatorPosition(m_endIds[0]);
    return true;
  }
  return false;
}

bool CfcReferenceDistanceTool::HitTestEnds(const CdnVect2<int>& at, CdnView* view) {
  // Cleared first, so that a miss or an early return also removes the highlight left by an earlier
  // move.
  m_hoverEnd = -1;
  auto* view3d = dynamic_cast<Cfc3DView*>(view);
  CsgDrawContext* ctx = view3d ? view3d->GetDrawContext() : nullptr;
  if (!ctx || !CurrentWorldSpace() || m_endIds[0] < 0 || m_endIds[1] < 0) return false;
  for (int k = 0; k < 2; ++k) {
    const Vec p = GetLocatorPosition(m_endIds[k]);
    const double h[4] = {p.x, p.y, p.z, 1.0};
    const CdnVect2<int> pixel = ctx->WorldToViewportPixel(h);
    const double d = std::hypot(double(pixel.x - at.x), double(pixel.y - at.y));
    // The loop does not stop at the first hit, so when both ends lie within the tolerance the
    // second one is taken.
    if (ctx->GetSnappingTolerance() > d) m_hoverEnd = k;
  }
  return m_hoverEnd >= 0;
}

void CfcReferenceDistanceTool::OnMouseMove(CdnToolEvent& event) {
  auto* view3d = dynamic_cast<Cfc3DView*>(event.view);
  if (!view3d || !view3d->GetDrawContext()) return;
  CsgDrawContext* ctx = view3d->GetDrawContext();
  const CdnVect2<int> window = ctx->FlipY(CdnVect2<int>(event.x, event.y));
  // With an end still missing, the move looks for a locator to pick; with both set, it only looks
  // for an end that could be dragged.
  if (m_endIds[0] < 0 || m_endIds[1] < 0) {
    // Comes before the camera test so that a view without a usable camera does not keep the target
    // of an earlier view for the next release.
    m_snap.ResetForView(ctx);
    if (!RefDistWorkingView(event.view)) return;
    m_snap.Snap(window, ctx);
    m_cursorPoint = m_snap.GetSnappedPosition();
  } else {
    HitTestEnds(window, event.view);
  }
  RefreshViews();
}

// A press only takes hold of an existing end. Picking a new one waits for the release, which uses
// the target that the last move left in m_snap.
void CfcReferenceDistanceTool::OnButtonDown(CdnToolEvent& event) {
  m_followCursor = false;
  Cfc3DView* view = RefDistWorkingView(event.view);
  if (!view || m_endIds[0] < 0 || m_endIds[1] < 0) return;
  CsgDrawContext* ctx = view->GetDrawContext();
  if (HitTestEnds(ctx->FlipY(CdnVect2<int>(event.x, event.y)), event.view)) m_editEnd = m_hoverEnd;
}

void CfcReferenceDistanceTool::OnMouseDrag(CdnToolEvent& event) {
  m_followCursor = true;
  auto* view3d = dynamic_cast<Cfc3DView*>(event.view);
  if (!view3d || !view3d->GetDrawContext() || m_editEnd < 0) return;
  CsgDrawContext* ctx = view3d->GetDrawContext();
  m_snap.ResetForView(ctx);
  if (!RefDistWorkingView(event.view)) return;
  m_snap.Snap(ctx->FlipY(CdnVect2<int>(event.x, event.y)), ctx);
  if (m_snap.GetTarget().kind != 0) {
    CdnDatabase* db = RefDistDatabase(m_editor);
    auto* node = db ? dynamic_cast<CsgLocator*>(db->GetEntity(m_snap.GetTarget().entityId)) : nullptr;
    // Automatic locators that the view does not draw are refused, so an end cannot jump to a point
    // the user does not see.
    if (node && node->IsAutoLocator() && !ctx->GetDrawAutoLocators()) return;
    // Nor is a point without a position an end to drag to.
    if (node && node->GetLocator() && !node->GetLocator()->hasPosition) return;
  }
  m_cursorPoint = m_snap.GetSnappedPosition();
  // While an end is dragged, Draw reads m_pickCount as the index of the moving end: 0 lets the
  // first follow the cursor, 1 the second.
  m_pickCount = m_editEnd;
  RefreshViews();
}

void CfcReferenceDistanceTool::OnButtonUp(CdnToolEvent& event) {
  m_worldSpace = CurrentWorldSpace();
  if (!m_worldSpace) return;
  m_followCursor = false;
  if (dynamic_cast<Cfc3DView*>(event.view)) {
    const std::int32_t snapped = m_snap.GetTarget().kind == CfcSnapEvent::kLocators ? m_snap.GetTarget().entityId : -1;
    if (RefDistLocatorNode(m_editor, snapped) && !RefDistIsLocatorNode(m_editor, snapped)) {
      // A point without a position is no end: the ends stay as they were
      // (an end dragged onto it goes back).
      if (m_editEnd == 0 || m_editEnd == 1) {
        m_pickCount = 2;
        m_editEnd = -1;
      }
      ShowNotice(OnePhotoPointNotice());
    } else if (m_snap.GetTarget().kind == CfcSnapEvent::kLocators) {
      const std::int32_t id = m_snap.GetTarget().entityId;
      if (m_editEnd == 0 || m_editEnd == 1) {
        m_endIds[m_editEnd] = id;
        m_pickCount = m_editEnd + 1;
        m_editEnd = -1;
      } else if (m_pickCount == 0 || m_pickCount == 1) {
        m_endIds[m_pickCount] = id;
        // A second click on the first locator is no pair. The slot is emptied and the count stays
        // at 1, so the tool still waits for another point.
        if (m_pickCount == 1 && m_endIds[1] == m_endIds[0]) {
          m_endIds[1] = -1;
          return;
        }
        ++m_pickCount;
      }
      std::int32_t a = -1, b = -1;
      m_worldSpace->GetScaleLocators(a, b);
      // Asks only when the pair differs from the stored one, so an end dropped back on its own
      // locator raises no question.
      if (m_endIds[0] >= 0 && m_endIds[1] >= 0 && !(m_endIds[0] == a && m_endIds[1] == b)) {
        // Saved before StorePair, which overwrites the validated length; the cancel branch needs
        // both old values.
        const double measured = m_worldSpace->GetValidatedDistance();
        const double reference = m_worldSpace->GetReferenceDistance();
        if (!StorePair()) {
          CancelOperation();
        } else if (!AskReferenceDistance()) {
          // A cancelled box leaves the scale as it was: the pair before the
          // release with its lengths, shown again (or nothing to validate),
          // never a new pair beside a length given for another one.
          CancelOperation();
          m_worldSpace->SetScaleLocators(a, b);
          m_worldSpace->SetValidatedDistance(measured);
          m_worldSpace->SetReferenceDistance(reference);
          if (a >= 0 && b >= 0 && a != b) {
            m_endIds = {a, b};
            m_pickCount = 2;
            m_distance = (GetLocatorPosition(a) - GetLocatorPosition(b)).Length();
          } else {
            m_distance = 1.0;
          }
        }
      }
    } else {
      // A release off every locator takes the ends from the stored pair again, so an end dragged
      // into empty space goes back.
      std::int32_t a = -1, b = -1;
      m_worldSpace->GetScaleLocators(a, b);
      m_endIds = {a, b};
      if (auto* view3d = dynamic_cast<Cfc3DView*>(event.view); view3d && view3d->GetDrawContext()) {
        const CdnVect2<int> window = view3d->GetDrawContext()->FlipY(CdnVect2<int>(event.x, event.y));
        if (OnePhotoPointAt(window, event.view)) ShowNotice(OnePhotoPointNotice());
      }
    }
  }
  m_followCursor = false;
  // The target is used up by this release; left in place, a further release without a move between
  // them could take it again.
  m_snap.Reset();
  RefreshWorldSpaceItems(
      {CsgKernel::kDistanceChangedItem, CsgKernel::kScaleChangedItem, CsgKernel::kReferenceDistanceItem});
  RefreshViews();
  Reset();
}

void CfcReferenceDistanceTool::OnKeyDown(CdnToolEvent& event) {
  CfcTool::OnKeyDown(event);
  if (!dynamic_cast<Cfc3DView*>(event.view)) return;
  if (event.key == Qt::Key_Backspace) {
    // Steps back one pick: from 2 the second end is emptied and the first kept, from 1 the first
    // is emptied. At 0 the count would become -1, and the branch below sets it to 0 again before
    // it serves as an index. The pair stored in the world space is not touched.
    --m_pickCount;
    if (m_pickCount < 0) {
      m_editEnd = -1;
      m_pickCount = 0;
      m_endIds = {-1, -1};
    }
    m_endIds[m_pickCount] = -1;
    Reset();
    RefreshViews();
  }
}

QString CfcReferenceDistanceTool::NoDistanceNotice() {
  return QStringLiteral("No reference distance yet: click two points to define it.");
}

QString CfcReferenceDistanceTool::OnePhotoPointNotice() {
  return QStringLiteral("This point is in one photo only. Place point in another image.");
}

bool CfcReferenceDistanceTool::OnePhotoPointAt(const CdnVect2<int>& window, CdnView* view) const {
  auto* view3d = dynamic_cast<Cfc3DView*>(view);
  CsgDrawContext* ctx = view3d ? view3d->GetDrawContext() : nullptr;
  CsgCamera* camera = view3d ? view3d->GetCamera() : nullptr;
  CdnDatabase* db = RefDistDatabase(m_editor);
  if (!ctx || !camera || !db) return false;
  const auto near = [&](const Vec& p) {
    const double h[4] = {p.x, p.y, p.z, 1.0};
    const CdnVect2<int> pixel = ctx->WorldToViewportPixel(h);
    return ctx->GetSnappingTolerance() > std::hypot(double(pixel.x - window.x), double(pixel.y - window.y));
  };
  for (CdnMapIterator<CdnEntity*> it = db->GetEntityIterator(); !it.IsDone(); it.Next()) {
    auto* point = dynamic_cast<CsgLocator*>(it.Current());
    Vec local, marker;
    // A point that yields a local position is left out, because snapping can offer it as an end.
    // Hidden points are left out too.
    if (!point || !point->IsShown() || !point->GetLocator() || point->GetLocalPoint(local)) continue;
    // Its mark in the view's photo, or the disc the scene draws at its node
    // in every view (in another photo, or with the view off the photos).
    if ((point->GetMarkerPoint(marker, camera) && near(point->PointToWorld(marker))) ||
        near(point->PointToWorld({0, 0, 0})))
      return true;
  }
  return false;
}

void CfcReferenceDistanceTool::OnValidate() {
  CsgWorldSpace* ws = CurrentWorldSpace();
  CfcEditorKernel* kernel = RefDistKernel(m_editor);
  std::int32_t a = -1, b = -1;
  // Validation needs a stored pair, not just ends held by the tool, so it is the world space that
  // is asked.
  if (!ws || !kernel || !ws->GetScaleLocators(a, b)) {
    ShowNotice(NoDistanceNotice());
    return;
  }
  kernel->Scene().OnValidateWorldSpace();
  if (auto* controller = dynamic_cast<CfcToolController*>(GetController())) controller->SelectDefaultEditTool();
  RefreshViews();
}

void CfcReferenceDistanceTool::Draw(CdnView* view) {
  auto* view3d = dynamic_cast<Cfc3DView*>(view);
  CsgDrawContext* ctx = view3d ? view3d->GetDrawContext() : nullptr;
  if (!ctx || !CurrentWorldSpace()) return;
  m_snap.DrawFeedback(ctx, 60);
  glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT | GL_POINT_BIT | GL_LINE_BIT);
  // The line is drawn over the model, so ends behind a surface remain visible. The closing
  // glPopAttrib turns the test back on if it was on.
  glDisable(GL_DEPTH_TEST);
  SetToolColour(1.0);
  glLineWidth(static_cast<float>(ctx->GetLineWidth() * 0.5));
  Vec a = m_cursorPoint, b = m_cursorPoint;
  const bool first = m_endIds[0] >= 0, second = m_endIds[1] >= 0;
  if (first && second) {
    a = GetLocatorPosition(m_endIds[0]);
    b = GetLocatorPosition(m_endIds[1]);
  } else if (first) {
    a = GetLocatorPosition(m_endIds[0]);
  } else if (second) {
    b = GetLocatorPosition(m_endIds[1]);
  } else {
    // Before the first pick, a short sample line hangs at the cursor, sized in pixels to look the
    // same at every zoom. With w = 0.1 its length is about 0.173.
    const double w = ctx->PixelSizeToWorld(a, 20);
    b = a + Vec(w, w, w);
  }
  if (m_followCursor) {
    if (m_pickCount == 0) a = m_cursorPoint;
    if (m_pickCount == 1) b = m_cursorPoint;
  }
  if (m_hoverEnd == 0 || m_hoverEnd == 1) {
    const Vec p = GetLocatorPosition(m_endIds[m_hoverEnd]);
    glPointSize(6);
    glColor4d(1, 1, 1, 1);
    glBegin(GL_POINTS);
    glVertex3d(p.x, p.y, p.z);
    glEnd();
    // The white of the hovered point would otherwise carry over to the dimension line.
    SetToolColour(1.0);
  }
  DrawDimensionLine(ctx, a, b);
  // Measured from what is drawn, so a dragged end updates the label at once. This also replaces
  // the value AskReferenceDistance left in m_distance; the entered length is kept by the world
  // space.
  m_distance = (b - a).Length();
  DrawMeasureLabel(view, ctx, (a + b) * 0.5, b - a, FormatDistance(ctx, m_distance));
  glPopAttrib();
}

}  // namespace tools
}  // namespace zp
