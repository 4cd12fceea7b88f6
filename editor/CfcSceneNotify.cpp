// CfcScene: how the scene follows the model through notifications and
// applies the scene-graph preferences to its materials.
#include "editor/CfcScene.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/IfcDocumentCommands.h"
#include "editor/IfcEditorTools.h"
#include "editor/CfcThumbnailsView.h"
#include "editor/CfcViewSplitter.h"
#include "framework/qt/CdnQglPort.h"
#include "kernel/animation/CdnAnimationKernel.h"
#include "kernel/application/CfckKernel.h"
#include "kernel/main/CdnKernelNotifiers.h"
#include "kernel/matcher/CdnAutoMatcher.h"
#include "kernel/scenegraph/CsgKernel.h"
#include "preferences/CdnPreferenceItemIds.h"
#include "preferences/CdnPreferences.h"
#include "preferences/CdnPreferencesNotifiers.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgWorldSpace.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgSplatDraw.h"
#include "scenegraph/drawing/CsgTexture.h"
#include "scenegraph/meshes/CsgLine.h"
#include "scenegraph/nodes/CsgNotifiers.h"
#include "toolcore/CfcCameraTool.h"

#include <QtCore/QTimer>

namespace zp {
// Keeps the editor scene in step with the document and the user's preferences. Notifications
// arrive in OnNotify, which passes them to the base class and then updates materials, textures,
// splats, key frames and views as the kind of change demands. Results are mostly left as shared
// state: m_contentChanged and m_gridCached record that bounds and grid are out of date, and
// RefreshAllViews asks for new pictures. Preference changes go code by code through
// ApplySceneGraphPreference, which ApplyPreferences also uses to set everything up in a fixed
// order. Much of the work needs an active 3D view, whose GL context must be current before
// textures are released.
inline namespace editor {

namespace {

// A preference colour as the materials take it (blue in the low byte).
std::int32_t NotifyPackedColour(const CdnColour& c) {
  // Red 255, green 128 and blue 0 give 0 | 0x8000 | 0xFF0000 = 0xFF8000. Each channel has to lie
  // in 0 to 255, as a larger value would spill into the bits of the next one.
  return std::int32_t(c.blue) | (std::int32_t(c.green) << 8) | (std::int32_t(c.red) << 16);
}

// A preference colour as the draw context keeps it.
CdnColor NotifyBgr(const CdnColour& c) { return CdnColor{c.blue, c.green, c.red}; }

}  // namespace

// Database, scene-graph and preference events are subscribed by type and sub id. The rename event
// is subscribed by its type alone, and OnNotify tests it the same way.
void CfcScene::SubscribeNotifications() {
  Subscribe(kDatabaseNotification, DatabaseBeforeEmpty);
  Subscribe(kDatabaseNotification, DatabaseLoaded);
  Subscribe(kDatabaseNotification, DatabaseEmptied);
  Subscribe(CsgNotifier::kType, CsgBeforeRemoveEntityNotifier::kSubId);
  Subscribe(CsgNotifier::kType, CsgRemoveEntityNotifier::kSubId);
  Subscribe(CsgNotifier::kType, CsgUpdateLocatorNotifier::kSubId);
  Subscribe(kPreferencesNotifierType, CdnSgPrefsChangeNotifier::kSubId);
  Subscribe(kPreferencesNotifierType, Cdn2DPrefsChangeNotifier::kSubId);
  Subscribe(kPreferencesNotifierType, Cdn3DPrefsChangeNotifier::kSubId);
  Subscribe(CsgNotifier::kType, CsgCalibrationNotifier::kSubId);
  Subscribe(CsgNotifier::kType, CsgWorldSpaceChangedNotifier::kSubId);
  Subscribe(CdnElementRenamedNotifier::kType);
}

// Null without a kernel, without a current world space, or when the current one is of another
// class. A non-null result therefore also proves that m_kernel is set, which OnNotify relies on
// when it clears the current space.
CsgWorldSpace* CfcScene::GetCurrentWorldSpace() const {
  return m_kernel ? dynamic_cast<CsgWorldSpace*>(m_kernel->SceneGraph().GetCurrentWorldSpace()) : nullptr;
}

void CfcScene::RefreshAllViews() {
  // Counts the refreshes asked for through this method. RedrawCurrentView does not pass here and
  // leaves the count alone.
  ++m_viewRefreshes;
  RefreshViews();
}

// The tests are separate ifs, not a chain, so one notification can run several blocks and their
// order matters. Work that must precede the base class stands above the call to
// CsgScene::OnNotify; the rest follows it.
void CfcScene::OnNotify(CdnNotifier* notifier) {
  if (!notifier) return;
  const std::int32_t type = notifier->GetType(), sub = notifier->GetSubId();
  // Emptying deletes the document's materials and keeps the scene's own:
  // the scene graph's pointers go back to the scene's own.
  if (type == kDatabaseNotification && sub == DatabaseBeforeEmpty) {
    // Has to happen before ReleaseContent, further down in this same call, deletes document
    // materials; otherwise these pointers could be left on deleted objects.
    defaultMaterial = locatorMaterial = cameraMaterial = manipulatorMaterial = nullptr;
    UseOwnMaterials();
  }
  // Old pointers are dropped before the base class sees the event, while CreateMaterials runs only
  // after it.
  if (type == kDatabaseNotification && (sub == DatabaseLoaded || sub == DatabaseEmptied)) ForgetStaleMaterials();
  CsgScene::OnNotify(notifier);
  // Can be null, so the blocks that use the database test it first.
  CdnDatabase* db = GetDatabase();
  // Added, removed and changed nodes move what the bounds cover.
  if (type == CsgNotifier::kType && (sub == CsgAddEntityNotifier::kSubId || sub == CsgRemoveEntityNotifier::kSubId ||
                                     sub == CsgUpdateEntityNotifier::kSubId))
    m_contentChanged = true;

  if (type == CsgNotifier::kType &&
      (sub == CsgCalibrationNotifier::kSubId || sub == CsgWorldSpaceChangedNotifier::kSubId)) {
    m_contentChanged = true;
    m_gridCached = false;
    // A calibration places the automatic points anew too: their side file is
    // written again, not copied with the places they had.
    if (db) db->SetLocatorsChanged(true);
    // Only a notifier that carries an origin, rotation and scale passes this cast. For others the
    // key frames stay where they are.
    if (auto* change = dynamic_cast<CsgWorldSpaceChangedNotifier*>(notifier)) {
      if (m_kernel) {
        // The key frames move with the scene; the path between them follows.
        CdnAnimationKernel& animation = m_kernel->Animation();
        // The key frames are moved first because RebuildPath works from their new positions.
        animation.TransformKeyFrames({change->origin[0], change->origin[1], change->origin[2]}, change->rotation,
                                     change->scale);
        animation.RebuildPath();
        // The strip's pictures of them are drawn anew once the change is done;
        // a view locked on its photo stays so (the drawing leaves the lock).
        if (Cfc3DView* view = GetActive3DView(); view && animation.GetKeyFrameCount() > 0)
          QTimer::singleShot(0, view, [view] {
            // A zero timer runs this once control is back in the event loop, after the present
            // notification has been dealt with. The view is also the timer's context object, so Qt
            // drops the call if the view is destroyed before then and the captured pointer is not
            // used.
            CfcThumbnailsView* strip = view->GetThumbnailsView();
            if (!strip) return;
            const bool locked = view->IsOnShot();
            strip->RenderAllKeyframeThumbnails();
            if (locked && !view->IsOnShot()) view->EnterShot();
          });
      }
    }
  }
  // Runs while the entities and materials are still in the database, since ReleaseContent finds
  // them by iterating over it.
  if (type == kDatabaseNotification && sub == DatabaseBeforeEmpty) ReleaseContent();
  if (type == kDatabaseNotification && sub == DatabaseEmptied) {
    // The drawer is destroyed with the document its splats belong to. m_compactMesh is merely
    // cleared here, not deleted.
    m_splatDrawer.reset();
    m_compactMesh = nullptr;
  }
  if (type == kDatabaseNotification && (sub == DatabaseLoaded || sub == DatabaseEmptied)) {
    m_contentChanged = true;
    // On loading, this comes before BuildSceneContent, so the materials are in place when the
    // content is built.
    CreateMaterials();
  }
  if (type == kDatabaseNotification && sub == DatabaseLoaded) {
    BuildSceneContent();
    // Point tracking and matching search the photos that share the most
    // user points with the photo they start from.
    if (db) BuildShotNeighbourTables(db, GetDatabaseShotKeys(db));
  }
  // Handled before the removal because the ids must still lead to live entities: both the texture
  // release and the search for automatic points look them up in the database.
  if (type == CsgNotifier::kType && sub == CsgBeforeRemoveEntityNotifier::kSubId && db) {
    if (auto* ids = dynamic_cast<CsgIdsNotifier*>(notifier)) {
      ReleaseNodeTextures(ids->GetIds());
      // Any automatic point among them: its side file is written anew.
      for (std::int32_t id : ids->GetIds())
        if (auto* locator = dynamic_cast<CsgLocator*>(db->GetEntity(id)); locator && locator->IsAutoMatched()) {
          db->SetLocatorsChanged(true);
          // One automatic point is enough to set the flag, so the search ends at the first.
          break;
        }
      // If the current world space is itself being removed, the scene graph must let go of it now
      // or it would keep a pointer to a removed node.
      if (CsgWorldSpace* space = GetCurrentWorldSpace(); space && ids->GetIds().count(space->GetId()))
        m_kernel->SceneGraph().SetCurrentWorldSpace(nullptr);
    }
    m_contentChanged = true;
  }
  if (type == CsgNotifier::kType && sub == CsgRemoveEntityNotifier::kSubId) {
    m_contentChanged = true;
    // Splats are kept by their locator node's id.
    if (m_splatDrawer && m_splatDrawer->IsDone() && db) {
      // The nodes need not be looked up here, as the id alone names a splat. Ids of nodes that are
      // not locators are passed on as well.
      if (auto* ids = dynamic_cast<CsgIdsNotifier*>(notifier))
        for (std::int32_t id : ids->GetIds())
          m_splatDrawer->RemoveSplat(id);
      RefreshAllViews();
    }
  }
  // Handles a batch of changed locators. Ids that do not lead to a locator are skipped, and the
  // views are refreshed once after the loop instead of once per point.
  if (type == CsgNotifier::kType && sub == CsgUpdateLocatorNotifier::kSubId && db) {
    if (auto* ids = dynamic_cast<CsgIdsNotifier*>(notifier)) {
      for (std::int32_t id : ids->GetIds()) {
        auto* locator = dynamic_cast<CsgLocator*>(db->GetEntity(id));
        if (!locator) continue;
        // A moved automatic point: its side file is written anew.
        if (locator->IsAutoMatched()) db->SetLocatorsChanged(true);
        if (m_splatDrawer && m_splatDrawer->IsDone()) m_splatDrawer->UpdateSplat(id);
        CsgWorldSpace* space = GetCurrentWorldSpace();
        // A world space that is defined by a locator no longer holds once that locator has moved,
        // so it is cleared.
        if (space && space->UsesLocator(id)) space->Clear();
      }
      m_contentChanged = true;
      RefreshAllViews();
    }
  }
  if (type == kPreferencesNotifierType && sub == CdnSgPrefsChangeNotifier::kSubId) {
    if (auto* prefs = dynamic_cast<CdnSgPrefsChangeNotifier*>(notifier)) OnSceneGraphPrefsChanged(prefs->GetCodes());
    // Only the active view's context is marked for rebuilding, while the refresh that follows goes
    // to all views.
    if (Cfc3DView* view = GetActive3DView()) view->GetDrawContext()->MarkNeedsRebuild();
    RefreshAllViews();
  }
  if (type == kPreferencesNotifierType &&
      (sub == Cdn2DPrefsChangeNotifier::kSubId || sub == Cdn3DPrefsChangeNotifier::kSubId)) {
    // The notifier is not asked which colour changed; the whole shared set is applied again.
    ApplySharedColours();
    DeleteSkyList();
    RefreshAllViews();
  }
  if (type == CdnElementRenamedNotifier::kType && db) {
    // Only the renaming of a shot causes a refresh; other elements are ignored.
    if (auto* renamed = dynamic_cast<CdnElementRenamedNotifier*>(notifier))
      if (db->GetShot(renamed->elementId)) RefreshAllViews();
  }
}

// The context belongs to the active view and is null when there is none, so callers must test it.
CsgDrawContext* CfcScene::GetCurrentDrawContext() {
  Cfc3DView* view = GetActive3DView();
  return view ? view->GetDrawContext() : nullptr;
}

void CfcScene::RedrawCurrentView() {
  // QWidget::update only schedules a paint, and Qt merges several requests made before the next
  // one. Calling this repeatedly is therefore cheap.
  if (Cfc3DView* view = GetActive3DView()) view->update();
}

void CfcScene::RedrawViews() { RefreshAllViews(); }

// Copies display settings from the active view to the other 3D views in the splitter. An option
// that is not listed here keeps each view's own value, so a new option meant to be shared needs
// its own line.
void CfcScene::CopyDisplayOptionsToAllViews() {
  Cfc3DView* active = GetActive3DView();
  CfcViewSplitter* splitter = EditorSplitter();
  if (!active || !splitter) return;
  const CsgDrawContext* from = active->GetDrawContext();
  std::vector<QWidget*> views;
  splitter->CollectViews(views);
  for (QWidget* widget : views) {
    auto* view = dynamic_cast<Cfc3DView*>(widget);
    // Skips widgets that are not 3D views, and the source view itself.
    if (!view || view == active) continue;
    CsgDrawContext* to = view->GetDrawContext();
    to->SetDrawingMode(from->GetDrawingMode(), true);
    to->SetDrawTextures(from->GetDrawTextures());
    to->SetUseAlpha(from->GetUseAlpha());
    to->SetAlphaLevel(from->GetAlphaLevel());
    to->SetAntiAliasing(from->GetAntiAliasing());
    to->SetDraw3dObjects(from->GetDraw3dObjects());
    to->SetBackFaceCulling(from->GetBackFaceCulling());
    to->SetDrawNormals(from->GetDrawNormals());
    to->SetDrawMeshPoints(from->GetDrawMeshPoints());
    to->SetDrawSmartEdges(from->GetDrawSmartEdges());
    to->SetDrawLocators(from->GetDrawLocators());
    to->SetDrawLocatorLabels(from->GetDrawLocatorLabels());
    to->SetDrawBackgroundImage(from->GetDrawBackgroundImage());
    to->SetDrawCameras(from->GetDrawCameras());
    to->SetDrawGuidingLines(from->GetDrawGuidingLines());
  }
}

// Returns true even when there is no finished drawer and nothing was updated, so the result does
// not tell whether a selection changed.
bool CfcScene::UpdateSplatSelection(int flag) {
  if (m_splatDrawer && m_splatDrawer->IsDone()) m_splatDrawer->UpdateSelection(flag);
  return true;
}

// Only removes the camera's splats, and only if the active view draws splats. The next
// UpdateSplats that gets as far as drawing calls StartExtraction again.
void CfcScene::RefreshSplatsOfCamera(std::int32_t cameraId) {
  CsgDrawContext* ctx = GetCurrentDrawContext();
  if (m_splatDrawer && ctx && ctx->GetDrawSplats()) m_splatDrawer->RemoveSplatsOfCamera(cameraId);
}

void CfcScene::UpdateSplats(CsgDrawContext* ctx) {
  if (!m_splatDrawer || !ctx) return;
  CsgCamera* camera = ctx->GetCamera();
  // A view locked on a shot whose camera is not calibrated gets no splat work at all, not even the
  // poll.
  if (camera && camera->IsOnShot() && !camera->IsCalibrated()) return;
  m_splatDrawer->Poll();
  // Sorting depends on its own option and comes before the test for drawing, so with pre-sorting
  // on the order is kept up even while splats are hidden.
  if (ctx->GetSplatPreSort()) {
    m_splatDrawer->RequestResort(false);
    m_splatDrawer->SortFor(ctx);
  }
  if (!ctx->GetDrawSplats()) return;
  // Called on every pass that draws, so it has to tolerate being called when extraction has
  // already been started.
  m_splatDrawer->StartExtraction(false);
  m_splatDrawer->Draw(ctx);
}

// The base class is told first, even if no view or strip exists. A null node or one that is not a
// camera fails the cast and clears the highlight.
void CfcScene::SetActiveNode(CsgTransformed* node) {
  CsgScene::SetActiveNode(node);
  Cfc3DView* view = GetActive3DView();
  CfcThumbnailsView* strip = view ? view->GetThumbnailsView() : nullptr;
  if (!strip) return;
  if (auto* camera = dynamic_cast<CsgCamera*>(node))
    strip->SetHighlightedShot(camera->GetShotId());
  else
    strip->ClearHighlightedShot();
}

void CfcScene::OnValidateWorldSpace() {
  IfcEditorTools* tools = m_editorTools;
  if (!tools || !tools->ActiveToolDefinesWorldSpace() || !m_kernel) return;
  m_kernel->SceneGraph().ValidateWorldSpace();
  m_gridCached = false;
  m_contentChanged = true;
  // Both conditions are asked again because validation may have left no current world space or
  // changed the active tool. The grid and bounds flags above are set in either case.
  if (!GetCurrentWorldSpace() || !tools->ActiveToolDefinesWorldSpace()) return;
  tools->FinishWorldSpaceTool();
  RefreshAllViews();
  for (std::int32_t item :
       {CsgKernel::kWorldSpaceTransformedItem, CsgKernel::kWorldSpaceValidItem, CsgKernel::kDistanceChangedItem,
        CsgKernel::kScaleChangedItem, CsgKernel::kReferenceDistanceItem})
    m_kernel->Server().Refresh(item, 31);
}

void CfcScene::ReloadSelectedTextures() {
  if (IfcDocumentCommands* commands = IfcDocumentCommands::Get()) commands->ReloadSelectedTextures();
}

// Frees the camera textures and the texturable colour materials of the document. Without an active
// view or a database it does nothing.
void CfcScene::ReleaseContent() {
  Cfc3DView* view = GetActive3DView();
  CdnDatabase* db = GetDatabase();
  if (!view || !db) return;
  // GL deletes names in whichever context is current, so the view's context must be made current
  // before any texture is released.
  view->makeCurrent();
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* camera = dynamic_cast<CsgCamera*>(it.Current())) camera->ReleaseTexture(view->GetDrawContext());
  // The ids are gathered first and the materials removed in a second loop, since removing them
  // while iterating would change the collection under the iterator.
  std::vector<std::int32_t> ids;
  for (auto it = db->GetMaterialIterator(); !it.IsDone(); it.Next())
    if (dynamic_cast<CsgTexturableColorMaterial*>(it.Current())) ids.push_back(it.Current()->GetId());
  for (std::int32_t id : ids)
    delete db->RemoveMaterial(id, true);
}

// Frees GL textures while the nodes still exist. An unknown id gives a null entity, which fails
// both casts and is skipped, as is any node that is neither a file texture nor a camera.
void CfcScene::ReleaseNodeTextures(const std::set<std::int32_t>& ids) {
  Cfc3DView* view = GetActive3DView();
  CdnDatabase* db = GetDatabase();
  if (!view || !db) return;
  view->makeCurrent();
  for (std::int32_t id : ids) {
    CdnEntity* entity = db->GetEntity(id);
    if (auto* texture = dynamic_cast<CsgFileTexture*>(entity))
      texture->ReleaseGLTextureForView(view->GetDrawContext());
    else if (auto* camera = dynamic_cast<CsgCamera*>(entity))
      camera->ReleaseTexture(view->GetDrawContext());
  }
}

void CfcScene::OnSceneGraphPrefsChanged(const std::set<std::int32_t>& codes) {
  // A std::set is walked in ascending order, so if 42 and 38 change together, line and point sizes
  // (38) are applied before mesh thickness (42), as ApplyPreferences also does.
  for (std::int32_t code : codes)
    ApplySceneGraphPreference(code, true);
}

// Applies one preference, chosen by its code. Targets are the scene's materials, the active view's
// context, or static settings shared by all views. markTextures is true for a change made by the
// user and false at start-up.
void CfcScene::ApplySceneGraphPreference(std::int32_t code, bool markTextures) {
  CdnPreferences* p = EditorPreferences();
  if (!p) return;
  // Each cast gives null when the material is unset or of another class, and the cases below then
  // skip it.
  auto* manipulator = dynamic_cast<CsgManipulatorMaterial*>(manipulatorMaterial);
  auto* locator = dynamic_cast<CsgLocatorMaterial*>(locatorMaterial);
  auto* camera = dynamic_cast<CsgCameraMaterial*>(cameraMaterial);
  Cfc3DView* view = GetActive3DView();
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  switch (code) {
    case 0:
      if (manipulator) manipulator->SetActiveHandleColor(NotifyPackedColour(p->GetActiveHandleColor()));
      break;
    case 1:
      if (camera) camera->SetColor(NotifyPackedColour(p->GetCameraColor()));
      break;
    case 2:
      if (locator) locator->SetColor(NotifyPackedColour(p->GetLocatorColor()));
      break;
    case 3:
      if (locator) locator->SetMarkerColor(NotifyPackedColour(p->GetMarkerColor()));
      break;
    case 4:
      if (m_guidingLinesMaterial) m_guidingLinesMaterial->SetColor(NotifyPackedColour(p->GetGuidingLinesColor()));
      break;
    case 5:
      if (m_toolMaterial) m_toolMaterial->SetColor(NotifyPackedColour(p->GetToolColor()));
      // The same colour goes out in two forms: packed in an integer for the material and as a
      // CdnColor for the context.
      CsgDrawContext::SetToolColor(NotifyBgr(p->GetToolColor()));
      break;
    case 6:
      if (manipulator) manipulator->SetXAxisColor(NotifyPackedColour(p->GetXAxisColor()));
      break;
    case 7:
      if (manipulator) manipulator->SetYAxisColor(NotifyPackedColour(p->GetYAxisColor()));
      break;
    case 8:
      if (manipulator) manipulator->SetZAxisColor(NotifyPackedColour(p->GetZAxisColor()));
      break;
    case 10:
      if (manipulator) manipulator->SetMultiAxisColor(NotifyPackedColour(p->GetMultiAxisColor()));
      break;
    case 9: CsgDrawContext::SetWireframeColor(NotifyBgr(p->GetWireframeColor())); break;
    case 12: CsgDrawContext::SetRulerColor(NotifyBgr(p->GetRulerColor())); break;
    case 18: CsgCamera::SetUpAxis(p->GetUpAxis()); break;
    case 20:
      // The tolerance is held twice, in the active view's context and as a static value for
      // locators, and both must be set to agree.
      if (ctx) ctx->SetSnappingTolerance(p->GetSnappingTolerance());
      CsgLocator::SetSnappingTolerancePreference(p->GetSnappingTolerance());
      break;
    case 25: CfcCameraTool::s_lockAtNearestCamera = p->GetLockAtNearestCam(); break;
    case 26: CfcCameraTool::s_invertZoomWheel = p->GetInvertZoomWheel(); break;
    case 32:
      // Size 0 selects thin lines; any other value selects the thicker ones.
      if (manipulator) manipulator->SetThinLines(p->GetManipLineSize() == 0);
      break;
    // The preference is an exponent counted from 256: 0 gives 1 << 8 = 256 and 2 gives 1 << 10 =
    // 1024. It must not be below -8, where the shift count would turn negative.
    case 33: CsgDrawContext::SetImagePlaneSize(1 << (p->GetImagePlaneSize() + 8)); break;
    case 34:
      if (m_splatDrawer) m_splatDrawer->SetDrawByCamera(p->GetSplatDrawMode() != 0);
      break;
    case 35:
      // Clamped to 0.01 .. 1 by the context.
      CsgDrawContext::SetTextureScale(p->GetTextureProxySize() / 100.0);
      if (markTextures) MarkFileTexturesStale();
      break;
    case 36:
      if (ctx) ctx->SetAntiAliasing(p->GetAntiAliasing());
      break;
    case 38:
      if (ctx) {
        // One code covers both sizes, so a change to either applies the two together.
        ctx->SetLineWidth(float(p->GetGLLineSize()));
        ctx->SetPointSize(float(p->GetGLPointSize()));
      }
      break;
    case 39:
      if (CdnTexturePool* store = GetTextureStore()) store->SetBudget(p->GetTextureCacheSize());
      // The photo behind a calibrated shot view is read again at its next draw.
      if (view && ctx && ctx->GetCamera() && ctx->GetCamera()->IsCalibrated() && view->GetShotCamera())
        view->GetShotCamera()->SetReloadImage(true);
      break;
    case 40:
      CdnQglPort::SetCompression(p->GetTextureCompression());
      // Every texture is uploaded again with the new compression setting;
      // the port asks GL about each name, so a context must be current.
      if (CdnTexturePool* store = GetTextureStore()) {
        if (view) view->makeCurrent();
        store->ReleaseAll();
      }
      break;
    case 41:
      if (ctx) ctx->SetDraftMeshDisplay(p->GetDraftMeshDisplay());
      break;
    case 42:
      if (ctx) ctx->SetMeshThickness(float(p->GetMeshThickness()));
      break;
    case 47:
      // The new unit is set before the items are refreshed, so that they are shown in it.
      CsgDrawContext::SetDistanceUnits(p->GetDistMeasurementUnits());
      // The reference distance and the unit's name are shown in the unit.
      if (m_kernel)
        for (std::int32_t item : {CsgKernel::kReferenceDistanceItem, kPrefDistanceUnitNameItem})
          m_kernel->Server().Refresh(item, 31);
      break;
    case 48: CsgDrawContext::SetAngleUnits(p->GetAngleMeasurementUnits()); break;
    case 49: CsgDrawContext::SetMeasurementDecimals(p->GetMeasurementNbDecimals()); break;
    // Codes without a case are ignored, so callers may pass on whatever codes a notifier holds.
    default: break;
  }
}

void CfcScene::ApplyPreferences() {
  // Without an active view nothing is applied, not even the static settings, so this must be
  // called once a view exists.
  if (!GetActive3DView()) return;
  // Line and point sizes (38) come before the mesh thickness, which is
  // applied twice as in the preference dialog's order; the proxy factor
  // marks no texture at start-up.
  for (std::int32_t code : {1, 2, 3, 4, 5, 6, 7, 8, 10, 0, 18, 9, 32, 38, 42, 33, 35, 47, 48, 49, 20, 36, 41, 42, 12})
    ApplySceneGraphPreference(code, false);
  ApplySharedColours();
  CdnPreferences* p = EditorPreferences();
  ApplySceneGraphPreference(39, false);
  // Nothing is uploaded yet: the flag alone.
  if (p) CdnQglPort::SetCompression(p->GetTextureCompression());
  for (std::int32_t code : {25, 26})
    ApplySceneGraphPreference(code, false);
  // Code 36 above reached only the active view's context, so anti-aliasing is set here on every 3D
  // view in the splitter.
  if (CfcViewSplitter* splitter = EditorSplitter()) {
    std::vector<QWidget*> views;
    splitter->CollectViews(views);
    for (QWidget* widget : views)
      if (auto* view = dynamic_cast<Cfc3DView*>(widget); view && p)
        view->GetDrawContext()->SetAntiAliasing(p->GetAntiAliasing());
  }
}

// The setters are static, so one call serves all views. The locator colour is used twice, for the
// points of lines and as the locators' default; the locator material is not touched here but
// through code 2.
void CfcScene::ApplySharedColours() {
  CdnPreferences* p = EditorPreferences();
  if (!p) return;
  CsgDrawContext::SetDefaultColor(NotifyBgr(p->GetObjectDefaultColor()));
  CsgDrawContext::SetSelectedColor(NotifyBgr(p->GetObjectSelectedColor()));
  CsgDrawContext::SetRulerColor(NotifyBgr(p->GetRulerColor()));
  CsgDrawContext::SetToolColor(NotifyBgr(p->GetToolColor()));
  CsgLine::SetLineColor(NotifyBgr(p->GetLineColor()));
  CsgLine::SetPointColor(NotifyBgr(p->GetLocatorColor()));
  CsgLocator::SetDefaultColor(NotifyBgr(p->GetLocatorColor()));
}

}  // namespace editor
}  // namespace zp
