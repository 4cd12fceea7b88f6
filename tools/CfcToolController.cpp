/*
 * Routes the views' events to the thumbnail tool, the photo navigator tool or the tool the base
 * controller holds as active. The handlers share a shape: early exits for those two tools and for
 * a photo that blocks the active tool, then, on presses, releases and keys, a reset of that tool's
 * transient state, then the framework's own dispatch. Mouse moves pick what lies under the pointer
 * and leave it as the scene's active node, which later releases and drags clear. The constructor
 * creates the tools with the editor's context and subscribes to the notifications that OnNotify
 * turns into calls on the active tool.
 */
#include "tools/CfcToolController.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnDatabaseNotifiers.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcThumbnailsView.h"
#include "editor/CfcViewSplitter.h"
#include "kernel/app/CfckFacetorKernel.h"
#include "kernel/calibration/CdnCalibrationKernel.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/nodes/CsgNotifiers.h"
#include "tools/CfcCameraNavigation.h"
#include "tools/CfcShotViewNavigation.h"
#include "tools/CfcTools.h"
#include "toolcore/CfcViewTransition.h"

#include <QtCore/Qt>

namespace zp {
inline namespace tools {

namespace {

// Null in, null out: dynamic_cast passes a null tool through, so callers test just the result.
template <class T> T* ControllerAs(CdnTool* tool) { return dynamic_cast<T*>(tool); }

// A notifier of another class gives 0, the value for which OnNotify calls OnUpdateTool instead of
// OnUpdateToolValue.
std::int32_t UpdateToolValueOf(CdnNotifier* notifier) {
  auto* update = dynamic_cast<CfckUpdateToolNotifier*>(notifier);
  return update ? update->value : 0;
}

// The removal's first entity is there and is not a locator.
bool FirstRemovedIsNotLocator(CdnNotifier* notifier, CfcScene* scene) {
  // The entity's class is read from the database, so the entity must still be stored there when
  // the notification arrives; one already gone gives false. The first id decides alone: a locator
  // followed by a line also gives false.
  auto* removal = dynamic_cast<CsgRemoveEntityNotifier*>(notifier);
  CdnDatabase* db = scene ? scene->GetDatabase() : nullptr;
  if (!removal || removal->GetIds().empty() || !db) return false;
  CdnEntity* entity = db->GetEntity(*removal->GetIds().begin());
  return entity && !dynamic_cast<CsgLocator*>(entity);
}

// Does nothing for a null tool or one that is not a CfcTool, so the handlers call it without
// testing m_activeTool.
void ControllerResetTool(CdnTool* tool) {
  if (auto* editing = dynamic_cast<CfcTool*>(tool)) editing->Reset();
}

}  // namespace

// Each call of the factory builds a new controller, which belongs to the caller through the
// unique_ptr.
void InstallEditorTools() {
  IfcEditorTools::SetFactory(
      [](const CfcEditorContext& editor) { return std::unique_ptr<IfcEditorTools>(new CfcToolController(editor)); });
}

CfcToolController::CfcToolController(const CfcEditorContext& editor) : m_editor(editor) {
  // The navigation tools reach the kernel and the shortcut table through CfcCameraNavigation
  // rather than through a context of their own, so it is installed before the first tool exists.
  // The destructor releases it with the same context.
  CfcCameraNavigation::Install(editor);
  Subscribe(CsgNotifier::kType, CsgSelectionModeChangedNotifier::kSubId);
  Subscribe(CsgNotifier::kType, CsgSelectionChangedNotifier::kSubId);
  Subscribe(kDatabaseNotification, DatabaseEmptied);
  Subscribe(CsgNotifier::kType, CsgUpdateEntityNotifier::kSubId);
  Subscribe(CsgNotifier::kType, CsgRemoveEntityNotifier::kSubId);
  Subscribe(CfckUpdateToolNotifier::kType, CfckUpdateToolNotifier::kSubId);
  Subscribe(CdnCalibrationNotifier::kType, 2);
  Subscribe(CdnCalibrationNotifier::kType, 3);
  Subscribe(CdnCalibrationNotifier::kType, 1);

  AddEditTool(new CfcSelectTool);
  AddEditTool(new CfcMarkerTool);
  m_animationPathTool = new CfcAnimationPathTool;
  AddEditTool(m_animationPathTool);
  AddEditTool(new CfcSnapWSTool);
  AddEditTool(new CfcReferenceDistanceTool);
  AddEditTool(new CfcCreateLineTool);
  // The polyline tool and the stroke tool take the context in their constructors; SetEditor,
  // called by AddEditTool, comes only after construction.
  AddEditTool(new CfcCreatePolylineTool(m_editor));
  AddEditTool(new CfcCreatePointsTool);
  AddEditTool(new CfcStrokeTool(m_editor));
  AddEditTool(new CfcCubicObjectPlacementTool);
  AddEditTool(new CfcRulerTool);
  AddEditTool(new CfcEmptyTool);
  m_deleteNavigationTools = true;
  m_deletePriorityTools = false;
  m_thumbnailTool = new CfcThumbnailTool;
  AddEditNavigationTool(m_thumbnailTool);
  m_photoNavTool = new CfcPhotoNavTool;
  AddEditNavigationTool(m_photoNavTool);
  AddEditNavigationTool(new CfcOrbitTool);
  AddEditNavigationTool(new CfcFreeOrbitTool);
  AddEditNavigationTool(new CfcPanTool);
  AddEditNavigationTool(new CfcDollyTool);
  AddEditNavigationTool(new CfcRollTool);
  AddEditNavigationTool(new CfcSnapOrbitTool);
  AddEditNavigationTool(new Cfc2DpanTool);
  AddEditNavigationTool(new CfcZoomTool);
  AddEditNavigationTool(new CfcToolRectTracker);
}

CfcToolController::~CfcToolController() { CfcCameraNavigation::Release(m_editor); }

// SetEditor comes before AddTool, so an editing tool is registered with its context already in
// place.
void CfcToolController::AddEditTool(CdnTool* tool) {
  if (auto* editing = dynamic_cast<CfcTool*>(tool)) editing->SetEditor(m_editor);
  AddTool(tool);
}

void CfcToolController::AddEditNavigationTool(CdnTool* tool) {
  if (auto* editing = dynamic_cast<CfcTool*>(tool)) editing->SetEditor(m_editor);
  AddNavigationTool(tool);
}

bool CfcToolController::InConstraintMode() const {
  CfcEditorKernel* kernel = m_editor.Kernel();
  return kernel && kernel->App().GetStep() == 2;
}

void CfcToolController::ClearHoverHighlight() {
  if (CfcScene* scene = Scene()) {
    scene->SetActiveNode(nullptr);
    scene->ClearHover();
  }
}

// An active orbit tool answers alone, and with false outside the constraint mode whatever it would
// accept itself. With another active tool, or none, one willing selectable tool is enough.
bool CfcToolController::AcceptsEvent(CdnToolEvent& event) {
  if (auto* orbit = ControllerAs<CfcOrbitTool>(m_activeTool)) return InConstraintMode() && orbit->AcceptsEvent(event);
  for (const auto& [name, tool] : m_selectableTools)
    if (tool->AcceptsEvent(event)) return true;
  return false;
}

// The tests go from the view to the tool: a free view, a solved photo and a navigation tool pass
// before the flag counts. A locked view without a shot camera is treated like an unsolved photo. A
// tool that keeps m_needsCalibratedView at its default of true is then blocked.
bool CfcToolController::IsViewBlockedForTool(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!view || !view->IsOnShot()) return false;
  CsgCamera* shot = view->GetShotCamera();
  if (shot && shot->IsCalibrated()) return false;
  auto* tool = dynamic_cast<CfcTool*>(m_activeTool);
  if (!tool || IsNavigationTool(tool)) return false;
  return tool->m_needsCalibratedView;
}

bool CfcToolController::ThumbnailToolWantsEvent(CdnToolEvent& event) {
  if (!m_thumbnailTool) return false;
  // UpdateHover stands first so that the short circuit of || cannot skip it: the strip's hover is
  // updated during a drag too. It has also run when the answer is false for want of an active 3D
  // view.
  const bool wants = m_thumbnailTool->UpdateHover(event) || m_thumbnailTool->IsDragging();
  return wants && GetActive3DView() != nullptr;
}

void CfcToolController::OnButtonDown(CdnToolEvent& event) {
  if (m_state == kExclusive && ThumbnailToolWantsEvent(event)) {
    m_thumbnailTool->OnButtonDown(event);
    return;
  }
  // Asked before the flight is interrupted, so a press that the photo navigator takes leaves a
  // running flight alone.
  if (m_photoNavTool && m_photoNavTool->AcceptsEvent(event)) {
    m_photoNavTool->OnButtonDown(event);
    return;
  }
  CfcViewTransition& flight = CfcViewTransition::Get();
  // The interrupted flight does not swallow the press. SetOnShot(false) frees the view first, so
  // the guard below finds no photo lock and the same press goes on to the active tool.
  if (auto* view = dynamic_cast<Cfc3DView*>(event.view); view && flight.IsRunning()) {
    view->StopTimer(99);
    view->SetOnShot(false);
    flight.Stop();
  }
  if (IsViewBlockedForTool(event)) return;
  if (!GetActiveView()) return;
  ControllerResetTool(m_activeTool);
  CdnToolController::OnButtonDown(event);
}

void CfcToolController::OnButtonUp(CdnToolEvent& event) {
  if (m_state == kExclusive && ThumbnailToolWantsEvent(event)) {
    m_thumbnailTool->OnButtonUp(event);
    return;
  }
  if (IsViewBlockedForTool(event)) return;
  ClearHoverHighlight();
  ControllerResetTool(m_activeTool);
  // The orbit tool learns the current mode just before the base class delivers the release, so a
  // step changed during the gesture is taken into account.
  if (auto* orbit = ControllerAs<CfcOrbitTool>(m_activeTool)) orbit->SetConstraintMode(InConstraintMode());
  CdnToolController::OnButtonUp(event);
}

void CfcToolController::OnButtonDblClk(CdnToolEvent& event) {
  if (m_state == kExclusive && ThumbnailToolWantsEvent(event)) {
    m_thumbnailTool->OnButtonDblClk(event);
    return;
  }
  CdnToolController::OnButtonDblClk(event);
}

void CfcToolController::OnMouseMove(CdnToolEvent& event) {
  // During a flight the view moves by itself, so hover picking is skipped and the photo navigator
  // alone may take the move.
  if (CfcViewTransition::Get().IsRunning()) {
    if (m_photoNavTool && m_photoNavTool->AcceptsEvent(event)) m_photoNavTool->OnMouseMove(event);
    return;
  }
  if (m_selectedTool && m_selectedTool == m_animationPathTool && m_animationPathTool->IsPlaying()) return;
  // Asked in any dispatch state, unlike presses and releases, which ask the strip only in the
  // modal state.
  if (ThumbnailToolWantsEvent(event)) {
    m_thumbnailTool->OnMouseMove(event);
    return;
  }
  // Reached only when the strip did not claim the move, so a highlight left on it is dropped.
  if (m_thumbnailTool) m_thumbnailTool->ClearStripHover();
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!view || IsViewBlockedForTool(event)) return;

  bool changed = false;
  CfcScene* scene = Scene();
  if (scene && view->GetDrawContext()) {
    // Read before ClearHoverHighlight sets the node to null; otherwise a highlight that vanishes
    // would not cause a repaint.
    changed = scene->GetActiveNode() != nullptr;
    ClearHoverHighlight();
    CsgDrawContext* context = view->GetDrawContext();
    view->makeCurrent();  // GL_SELECT picking needs the view's context
    const CdnVect2<int> at = context->FlipY(CdnVect2<int>{event.x, event.y});
    CdnPreferences* preferences = m_editor.Preferences();
    const bool modifierForCamera = preferences && preferences->GetModifierForCameraView();
    bool hit = false;
    // Ctrl turns camera picking off. With the modifier preference on, Alt is needed as well: a
    // plain move then goes straight to the node pick below, while with the preference off it tries
    // the cameras first.
    if (!(event.flags & kToolCtrl) && (!modifierForCamera || (event.flags & kToolAlt))) {
      int kind = 2;
      std::int32_t id = -1;
      if (scene->PickCameras(at, context, &kind, &id)) {
        CdnDatabase* db = scene->GetDatabase();
        // An id that is not a camera in the database leaves hit false, so the node pick still gets
        // its turn.
        if (auto* camera = db ? dynamic_cast<CsgCamera*>(db->GetEntity(id)) : nullptr) {
          scene->SetActiveNode(camera);
          changed = hit = true;
        }
      }
    }
    // Cameras win over other nodes. The photo navigator receives the move only when neither pick
    // found something.
    if (!hit) {
      CsgTransformed* node = nullptr;
      int kind = 2;
      if (scene->Pick(at, context, &node, nullptr, &kind, nullptr, nullptr, nullptr) && node) {
        scene->SetActiveNode(node);
        scene->ClearHover();
        changed = true;
      } else if (m_photoNavTool) {
        m_photoNavTool->OnMouseMove(event);
      }
    }
  }
  CdnToolController::OnMouseMove(event);
  // One repaint covers a highlight that appeared, moved or vanished; a move over empty space from
  // empty space asks for none.
  if (changed) RefreshViews();
}

void CfcToolController::OnMouseDrag(CdnToolEvent& event) {
  if (m_state == kExclusive) {
    if (ThumbnailToolWantsEvent(event)) {
      m_thumbnailTool->OnMouseDrag(event);
      return;
    }
    // In the modal state, a middle drag without Ctrl, Shift or Alt goes to the active camera tool
    // and ends here. The return also applies when the active tool is not a camera tool, so such a
    // drag does not reach the base class.
    if ((event.flags & kToolMiddleButton) && !(event.flags & (kToolCtrl | kToolShift | kToolAlt))) {
      if (auto* camera = ControllerAs<CfcCameraTool>(m_activeTool)) camera->OnMouseDrag(event);
      return;
    }
  }
  if (IsViewBlockedForTool(event)) return;
  ClearHoverHighlight();
  CdnToolController::OnMouseDrag(event);
}

void CfcToolController::OnWheel(CdnToolEvent& event) {
  if (ThumbnailToolWantsEvent(event)) {
    m_thumbnailTool->OnWheel(event);
    return;
  }
  CdnToolController::OnWheel(event);
}

void CfcToolController::OnKeyDown(CdnToolEvent& event) {
  ControllerResetTool(m_activeTool);
  if (event.key == Qt::Key_I && (event.flags & kToolCtrl) && (event.flags & kToolShift)) {
    if (Cfc3DView* view = GetActive3DView()) {
      view->m_showPaintTime = !view->m_showPaintTime;
      view->repaint();
    }
  }
  // Tab is taken only while no key is remembered, so a repeated Tab press does not enter again.
  // The marker tool just gets its views redrawn; for other tools the state must be kKeyDown before
  // the key is delivered.
  if (m_rememberedKey == 0 && event.key == Qt::Key_Tab) {
    FindPriorityTool(event);
    FindOverrideTool(event);
    m_eventView = event.view;
    m_rememberedKey = event.key;
    if (!m_activeTool) return;
    if (ControllerAs<CfcMarkerTool>(m_activeTool)) {
      RefreshViews();
      return;
    }
    m_state = kKeyDown;
    m_activeTool->OnKeyDown(event);
    return;
  }
  // One press does one thing: the active tool may use Escape itself, and only if it declines does
  // the press end the modal state or, outside it, select the default editing tool. Leaving a modal
  // tool thus keeps the selected tool, and a second Escape can return to the default.
  if (event.key == Qt::Key_Escape) {
    if (m_activeTool && m_activeTool->AcceptsEvent(event)) {
      m_activeTool->OnKeyDown(event);
      CdnApplication::RestartIdleTimer();
      return;
    }
    if (m_state == kExclusive) {
      EndExclusiveTool();
    } else {
      ClearForcedTool();
      SelectDefaultEditTool();
    }
    RefreshViews();
    CdnApplication::RestartIdleTimer();
    return;
  }
  // These keys look up the priority and override tools at the event first, so the base class
  // dispatches with fresh ones.
  if (m_rememberedKey == 0 && (event.key == Qt::Key_Backspace || event.key == Qt::Key_Return)) {
    FindPriorityTool(event);
    FindOverrideTool(event);
  }
  CdnToolController::OnKeyDown(event);
}

void CfcToolController::OnKeyRepeat(CdnToolEvent& event) {
  if (event.flags & kToolCtrl) return;
  if (event.key == Qt::Key_Up || event.key == Qt::Key_Down || event.key == Qt::Key_Right || event.key == Qt::Key_Left)
    NavigateWithArrowKey(event);
}

// The zp:: qualification picks the free function; an unqualified call would find this method and
// recurse without end.
void CfcToolController::NavigateWithArrowKey(CdnToolEvent& event) { zp::NavigateWithArrowKey(event); }

// Same precedence as for the events: playback shows no cursor of its own (-1), then come the
// strip, the photo navigator and the active tool.
int CfcToolController::GetCursorId(CdnToolEvent& event) {
  if (m_selectedTool && m_selectedTool == m_animationPathTool && m_animationPathTool->IsPlaying()) return -1;
  if (m_thumbnailTool && m_thumbnailTool->AcceptsEvent(event)) return m_thumbnailTool->GetCursorId(event);
  if (m_photoNavTool && m_photoNavTool->AcceptsEvent(event)) return m_photoNavTool->GetCursorId(event);
  return m_activeTool ? m_activeTool->GetCursorId(event) : -1;
}

CdnTool* CfcToolController::GetDrawnTool(CdnView* view) {
  // The guard reads just the view of the event, so a probe at 0, 0 without flags is enough. A
  // blocked tool is then not drawn either.
  CdnToolEvent probe(view, 0, 0, 0);
  if (IsViewBlockedForTool(probe)) return nullptr;
  return CdnToolController::GetDrawnTool(view);
}

CdnTool* CfcToolController::GetSecondDrawnTool(CdnView* view) {
  CdnToolEvent probe(view, 0, 0, 0);
  if (IsViewBlockedForTool(probe)) return nullptr;
  return CdnToolController::GetSecondDrawnTool(view);
}

void CfcToolController::FindPriorityTool(CdnToolEvent& event) {
  ClearForcedTool();
  PickForcedTool(event);
}

void CfcToolController::ClearForcedTool() { ClearPriorityTool(); }

void CfcToolController::PickForcedTool(CdnToolEvent& event) {
  // Without a held mouse button there is no pick, so a FindPriorityTool call made for a plain key
  // press only clears the forced tool.
  if (!(event.flags & kToolButtons)) return;
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  CfcScene* scene = Scene();
  if (!view || !scene || !view->GetDrawContext()) return;
  const CdnVect2<int> at = view->GetDrawContext()->FlipY(CdnVect2<int>{event.x, event.y});
  ClearHoverHighlight();
  ClearForcedTool();
  view->makeCurrent();
  // The scene graph's nodes carry no manipulator tool: a hit forces none.
  CsgTransformed* node = nullptr;
  int kind = 1;
  scene->Pick(at, view->GetDrawContext(), &node, nullptr, &kind, nullptr, nullptr, nullptr);
}

// The modal state ends first, so the choice does not happen underneath a modal tool. The reset at
// the end applies to the tool that is active after the selection, not to the one left.
void CfcToolController::SelectToolByType(const std::type_info& type) {
  if (m_state == kExclusive) EndExclusiveTool();
  // The strip's key-frame band hides (once the strip exists) unless the
  // animation path tool is chosen.
  SelectTool(type);
  CfcViewSplitter* splitter = m_editor.Splitter();
  if (auto* main = splitter ? dynamic_cast<Cfc3DView*>(splitter->GetMainView()) : nullptr)
    if (main->GetDrawContext()) main->GetDrawContext()->SetDrawThumbnails(true);
  if (type != typeid(CfcAnimationPathTool))
    if (Cfc3DView* active = GetActive3DView())
      if (CfcThumbnailsView* strip = active->GetThumbnailsView()) strip->HideKeyframeBand();
  ControllerResetTool(m_activeTool);
}

void CfcToolController::SelectDefaultEditTool() {
  if (m_escapeSelectsSelectTool)
    SelectToolByType(typeid(CfcSelectTool));
  else
    SelectToolByType(typeid(CfcStrokeTool));
}

bool CfcToolController::SetModalToolByType(const std::type_info& type) {
  // OnMouseMove and GetCursorId give up while the selected animation path tool plays, so playback
  // must stop before a modal tool can take over.
  if (m_animationPathTool && m_animationPathTool->IsPlaying()) m_animationPathTool->StopPlayback();
  return BeginExclusiveTool(type);
}

void CfcToolController::AdaptNavigationTool() {
  if (dynamic_cast<CfcDollyTool*>(m_activeTool))
    SetModalToolByType(typeid(CfcZoomTool));
  else if (dynamic_cast<CfcPanTool*>(m_activeTool))
    SetModalToolByType(typeid(Cfc2DpanTool));
}

bool CfcToolController::OnMenuPress(CdnToolEvent& event) {
  if (!m_thumbnailTool) return false;
  // The move comes first, so the strip has followed the pointer to the place of the press before
  // UpdateHover answers whether it lies there.
  m_thumbnailTool->OnMouseMove(event);
  return m_thumbnailTool->UpdateHover(event);
}

bool CfcToolController::StopAnimationPreview() { return m_animationPathTool && m_animationPathTool->StopPlayback(); }

CdnTool* CfcToolController::GetPhotoNavToolToDraw() {
  return m_photoNavTool && m_photoNavTool->IsShown() ? m_photoNavTool : nullptr;
}

void CfcToolController::RefreshPhotoNavigator(bool afterFlight) {
  if (!m_photoNavTool || !m_photoNavTool->IsShown()) return;
  // The tool's refreshAfterFlight flag restrains only calls made after a flight; with afterFlight
  // false, a navigator that is shown is refreshed regardless.
  if (!afterFlight || m_photoNavTool->refreshAfterFlight) m_photoNavTool->ResetAndRefresh();
}

void CfcToolController::SelectStartTools(bool rectangleSelectionDefault) {
  SelectToolByType(typeid(CfcSelectTool));
  if (!rectangleSelectionDefault) SelectToolByType(typeid(CfcStrokeTool));
}

void CfcToolController::OnNotify(CdnNotifier* notifier) {
  if (!notifier) return;
  const std::int32_t type = notifier->GetType(), sub = notifier->GetSubId();
  auto* active = dynamic_cast<CfcTool*>(m_activeTool);
  if (type == kDatabaseNotification && sub == DatabaseEmptied) {
    if (active) active->Deactivate();
  } else if (type == CfckUpdateToolNotifier::kType && sub == CfckUpdateToolNotifier::kSubId) {
    if (active) {
      const std::int32_t value = UpdateToolValueOf(notifier);
      if (value != 0)
        active->OnUpdateToolValue(value);
      else
        active->OnUpdateTool();
    }
    RefreshViews();
  } else if (type == CsgNotifier::kType && sub == CsgRemoveEntityNotifier::kSubId) {
    if (!active) return;
    // Rulers and polylines restart after a removal whatever was removed; the marker tool restarts
    // only when the first removed entity is not a locator. Deactivating and activating again makes
    // the tool drop its snap state, which may refer to the removed entity.
    bool again = ControllerAs<CfcRulerTool>(active) || ControllerAs<CfcCreatePolylineTool>(active);
    if (!again && ControllerAs<CfcMarkerTool>(active)) again = FirstRemovedIsNotLocator(notifier, Scene());
    if (again) {
      active->Deactivate();
      active->Activate();
      if (auto* ruler = ControllerAs<CfcRulerTool>(active)) ruler->RefreshMeasureDisplay();
    }
  } else if (type == CsgNotifier::kType && sub == CsgSelectionChangedNotifier::kSubId) {
    if (active) active->ResetAndRefresh();
  }
}

}  // namespace tools
}  // namespace zp
