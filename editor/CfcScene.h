// CfcScene: the editor's application scene: the scene graph's scene over the
// project's database, specialised for the editor. It builds the content of
// a loaded project (locator nodes, shot cameras), follows the model through
// notifications, applies the display preferences to its materials, draws
// what surrounds the scene graph (sky, grid, axes, logo, message), chooses
// the image depths and clipping planes, and answers the views' and tools'
// queries (presence, bounds, locator points, picks). One instance, owned by
// the editor's kernel holder. GUI thread only.
#pragma once

#include "editor/CfcEditorContext.h"
#include "scenegraph/nodes/CsgScene.h"

#include <QtCore/QString>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

class CdnToolEvent;

namespace zp {
inline namespace database {
class CdnEntity;
class CdnShot;
}  // namespace database
inline namespace kernels {
class CfckKernel;
}  // namespace kernels
inline namespace scenegraph {
class CsgCameraMaterial;
class CsgCompactMesh;
class CsgDefaultMaterial;
class CsgFaceNormalsMaterial;
class CsgGroup;
class CsgGuidingLinesMaterial;
class CsgLocatorMaterial;
class CsgManipulatorMaterial;
class CsgSelectionMaterial;
class CsgToolMaterial;
class CsgWireframeMaterial;
class CsgSplatDraw;
class CsgWorldSpace;
class CsgCamera;
class CsgLocator;
}  // namespace scenegraph
inline namespace editor {

class IfcEditorTools;
class CfcPhotoNavMaterial;

class CfcScene : public CsgScene {
public:
  // Where the markers of the client's own photos sit in the marker database
  // (category and sub index).
  static constexpr std::int32_t kClientMarkerCategory = 4;
  static constexpr std::int32_t kClientMarkerSub = 0;

  explicit CfcScene(CdnProject* project);
  ~CfcScene() override;

  // The application kernel whose world space, key frames and documents the
  // scene follows (not owned; null in a bare scene).
  void SetKernel(CfckKernel* kernel) { m_kernel = kernel; }
  CfckKernel* GetKernel() const { return m_kernel; }
  // New shot cameras go under this group when set (not owned).
  void SetRootGroup(CsgGroup* group) { m_rootGroup = group; }
  // During an object import: the group gathering what the import creates;
  // a camera made for a photo that has none also goes into it (not owned).
  void SetImportGroup(CsgGroup* group) { m_importGroup = group; }
  CsgGroup* GetImportGroup() const { return m_importGroup; }

  // ---- Content (CfcSceneContent.cpp). Run on the database-loaded
  // notification: locator nodes (one add-entity notification), the node ids
  // of constraints and world spaces, the current world space, one camera
  // per single-frame photo that has none.
  void BuildSceneContent();
  // Measures the mapping groups whose texture resolution is still negative;
  // then the stitch display mode follows the stitch selection.
  void UpdateMappingGroupResolutions();
  // Hands every shot's first-frame record (a default one when it has none)
  // to the scene-graph kernel's shot-camera synchronisation.
  void SynchronizeShotCameras();
  void BuildLocatorNodes();
  void BindWorldSpace();
  // A world space defined anew: it becomes the current one and is validated
  // through the scene-graph kernel's undoable step.
  void OnWorldSpaceChanged(CsgWorldSpace* worldSpace);
  void BuildShotCameras(bool publish);
  // Turns a panoramic shot into a cubical shot (an existing cubical shot is
  // used as it is) with its pose, validity, cubic camera node and markers;
  // inside the caller's undo group. The cubical shot's id, negative when it
  // cannot be made.
  std::int32_t ConvertPanoramicShot(CdnShot& shot);
  // Puts `to` in every stitch that holds `from`, in its place: its links and
  // its group.
  void MoveStitchMembership(CdnShot& from, CdnShot& to);
  // The first compact mesh of the database (cached); null while a splat
  // drawer exists.
  CsgCompactMesh* GetCompactMesh();
  CsgSplatDraw* GetSplatDrawer() const { return m_splatDrawer.get(); }
  void SetSplatDrawer(std::unique_ptr<CsgSplatDraw> drawer);
  // The node showing a database locator (and its entity id); null / -1.
  CsgLocator* FindLocatorNode(std::int32_t locatorId) const;
  std::int32_t LocatorIdToEntityId(std::int32_t locatorId) const;

  // The window's tools, whose state the drawing and the world space follow
  // (set by the window that owns the scene; null: no tool).
  void SetEditorTools(IfcEditorTools* tools) { m_editorTools = tools; }
  // The window that owns the scene, whose preferences and views the scene
  // follows; while a window is given, building the content shows the wait
  // cursor.
  void SetEditorContext(const CfcEditorContext& editor) { m_editor = editor; }

  // ---- Views (CfcSceneNotify.cpp): the active 3D view's draw context (null
  // without a view), its repaint, every view's repaint, the active view's
  // display options copied to the other 3D views, and the active node,
  // whose camera the strip highlights.
  CsgDrawContext* GetCurrentDrawContext() override;
  void RedrawCurrentView() override;
  void RedrawViews() override;
  void CopyDisplayOptionsToAllViews() override;
  void SetActiveNode(CsgTransformed* node) override;
  // While the world-space or reference-distance tool is active: validates
  // the world space (undoable), then ends the tool and refreshes the views
  // and the world-space command items.
  void OnValidateWorldSpace() override;
  void ReloadSelectedTextures() override;

  // ---- Notifications and preferences (CfcSceneNotify.cpp).
  void ReleaseContent();
  void ReleaseNodeTextures(const std::set<std::int32_t>& ids);
  // Applies the scene-graph preferences of the change codes.
  void OnSceneGraphPrefsChanged(const std::set<std::int32_t>& codes);
  // Every display preference at once (nothing without an active 3D view).
  void ApplyPreferences();
  // The kernel's current world space, or null.
  CsgWorldSpace* GetCurrentWorldSpace() const;
  // How often the scene asked the views to repaint.
  int GetViewRefreshCount() const { return m_viewRefreshes; }
  bool IsGridCached() const { return m_gridCached; }
  void SetGridCached(bool v) { m_gridCached = v; }

  // ---- Materials (CfcScene.cpp). The scene owns its ten materials; each
  // sits in the current database's material map with its option bits
  // cleared (emptying the database keeps it, saving leaves it out).
  // CreateMaterials makes them once (true) and does nothing later (false);
  // DeleteMaterials takes them out of the database and deletes them (the
  // window calls it when it closes; the destructor when it did not).
  bool CreateMaterials();
  void DeleteMaterials();
  CsgMaterial* GetSelectionMaterial() override;
  CsgMaterial* GetManipulatorMaterial() override;
  // The face normals and element centres are drawn with the face-normals
  // material.
  CsgMaterial* GetOverlayMaterial() override { return GetFaceNormalsMaterial(); }
  CsgMaterial* GetFaceNormalsMaterial() const;
  CsgMaterial* GetWireframeMaterial() const;
  CsgMaterial* GetToolMaterial() const;
  CsgMaterial* GetGuidingLinesMaterial() const;
  CfcPhotoNavMaterial* GetPhotoNavMaterial() const { return m_photoNavMaterial; }
  // Every file texture reloads its image at its next draw.
  void MarkFileTexturesStale();
  // Forwards the flag to an active (finished) splat drawer's selection
  // update; always true.
  bool UpdateSplatSelection(int flag);
  // A camera node left the calibration: while splats are drawn, the splats
  // textured by it go (a finished drawer only).
  void RefreshSplatsOfCamera(std::int32_t cameraId);
  // While the scene graph draws: the splat drawer's upkeep, unless the view
  // looks through a photo whose camera is not calibrated.
  void UpdateSplats(CsgDrawContext* ctx) override;

  bool IsStitchDisplayMode() const { return m_stitchDisplayMode; }
  void SetStitchDisplayMode(bool on) { m_stitchDisplayMode = on; }
  // The fading message of the 3D views: its text and level (0 hides it).
  const QString& GetMessage() const { return m_message; }
  int GetMessageFade() const { return m_messageFade; }
  void SetMessage(const QString& text, int fade);
  void SetMessageFade(int fade) { m_messageFade = fade; }
  // Forgets the node under the pointer.
  void ClearHover() { hoverNode = nullptr; }

  void OnNotify(CdnNotifier* notifier) override;

  // ---- Drawing (CfcSceneDraw.cpp). Depths and clipping, the sky, the grid,
  // the scene graph, then the triad, the world axes, the camera path and the
  // logo (none of the overlays in drawing mode 4 or render target 3).
  void Draw(CsgDrawContext* ctx);
  // The fading message over the active view; called after Draw.
  void DrawSceneMessage(CsgDrawContext* ctx);
  // The message anchor in window pixels from the bottom left; unanchored
  // messages are centred near the top.
  void SetMessageAnchor(double x, double y, bool anchored);
  // Alpha of the message at a counter: counter / 100 up to 1, fading from
  // 1 at 230 to 0 at 255.
  static double MessageAlpha(int counter);
  // More than 40,000 locators are thinned to every fifth while navigating.
  static bool ThinsLocators(std::size_t count, bool navigating);
  // The locators of the locator material's list: automatic ones as points
  // in their own colour, user-made and touched ones as markers, selected
  // ones highlighted, labels, and the active locator on top.
  void DrawLocators(CsgDrawContext* ctx, CsgMaterial* material) override;
  // Photos of the cameras (CfcSceneImages.cpp): the stitch images in the
  // stitch display, else the shot cameras' images with the flight's
  // cross-fade, the faint images of every camera, the view's own photo and
  // the active camera's photo faded by how squarely it faces the pivot.
  void DrawCameraImages(CsgDrawContext* ctx) override;
  // Alpha (0..255) of the active camera's photo: 200 x the cosine between
  // its viewing direction and the direction from the view to the pivot,
  // clamped at 0.
  static int ActiveImageAlpha(const Vec& cameraDirection, const Vec& viewPosition, const Vec& pivot);
  // Locators drawn by the last locator pass (all of the list when not thinned).
  std::size_t GetLastLocatorsDrawn() const { return m_lastLocatorsDrawn; }
  bool HasSkyList() const { return m_skyList != -1 && !m_skyStale; }

  // ---- Presence of content (CfcSceneQueries.cpp).
  bool HasMesh() const;
  bool HasVisibleMesh() const;
  bool HasLocator() const;
  bool HasVisibleLocator() const;
  bool HasVisibleLine() const;
  bool HasVisibleRuler() const;
  bool HasCamera() const;
  bool HasVisibleCamera() const;

  // ---- Bounds. A box made from one point has size (1, 1, 1); the first
  // point of a bounds operation starts its box that way.
  static CdnBox3D PointBox(const Vec& p);
  // The box of the coordinates between the 8 % and 92 % ranks per axis
  // (n >= 2 points); the outer 8 % on each side are ignored.
  static CdnBox3D RobustBox(std::vector<double> xs, std::vector<double> ys, std::vector<double> zs);
  // Meshes, locators and cameras; cached while the content is unchanged.
  bool GetSceneBox(CdnBox3D& box, bool withLocators, bool withCameras);
  // The centre of that box with locators and cameras; (0, 0, 0) for an empty scene.
  Vec GetSceneCenter();
  // The per-axis median of the locator positions ((0, 0, 0) without any).
  Vec GetReferencePoint();
  bool GetRobustLocatorBox(CdnBox3D& box) const;
  // The locators' centroid and the cameras' positions merged into box.
  bool GetContentBox(CdnBox3D& box) const;
  bool IsContentChanged() const { return m_contentChanged; }
  void SetContentChanged() { m_contentChanged = true; }
  bool IsBoundsChanged() const { return m_boundsChanged; }
  void SetBoundsChanged(bool v) { m_boundsChanged = v; }
  // The selected entities: a mesh's selected vertices (its box when none),
  // a locator's position, a line's vertices, a camera's position. Cached
  // while the selection is unchanged.
  bool GetSelectionBox(CdnBox3D& box);
  // The faces of the current mapping group (else the selected faces) of the
  // first selected mesh; shares the selection cache.
  bool GetSelectedFacesBox(CdnBox3D& box);
  // The same rules as the selection box, over the given nodes.
  bool GetNodesBox(const std::vector<CdnEntity*>& nodes, CdnBox3D& box) const;

  // ---- Points. The locator's world point, else its marker in the camera's
  // photo (a 2D marker at distance 1 along its ray); false without either.
  bool GetLocatorPoint(const CsgCamera* camera, const CsgLocator* locator, Vec& out) const;
  // The point seen at the event's window position from the photo the
  // event's 3D view sits on; false off a photo.
  bool GetShotRayPoint(const CdnToolEvent& event, Vec& out) const;

  // ---- Image depths and clipping (CfcSceneDepths.cpp). The best common
  // point of two photos is the per-axis median (upper for an even count) of
  // the 3D positions of the locators marked in both; it needs the active
  // view on its photo.
  bool GetBestCommonPoint(std::int32_t shotA, std::int32_t shotB, Vec& out) const;
  // The median itself, without the view condition.
  bool CommonPointOfShots(std::int32_t shotA, std::int32_t shotB, Vec& out) const;
  // The depth of the common point with the active view's photo along the
  // shot camera's axis.
  bool GetCommonPointDepth(std::int32_t shotId, double& depth) const;
  // Distance from the photo's optical centre to the mean of its markers'
  // 3D positions; 1 (and false) without any.
  bool GetShotImageDepth(std::int32_t shotId, double& depth) const;
  // The sum of the shots' depths over the number of all shots.
  bool GetDefaultImageDepth(double& depth) const;
  void UpdateDrawing(CsgDrawContext* ctx);
  // Near and far planes of the context's camera from the scene's extent,
  // and the image depths of the camera nodes.
  void UpdateCameraDepths(CsgDrawContext* ctx);
  void UpdateStitchClipping(CsgDrawContext* ctx);
  // A photo's depth through a shot: kept strictly between 1 and far / 2,
  // else far / 2.
  static double ClampedImageDepth(double depth, double farPlane);
  // The image depth a camera was given from its markers (its current one
  // when it has none yet).
  double GetStoredImageDepth(const CsgCamera* camera) const;
  // The default image depth a camera was given from its markers; 1.0
  // before the scene gave it one.
  double GetCameraDefaultDepth(const CsgCamera* camera) const;
  // Set for a stitch display, cleared while orbiting through a photo.
  bool IsDepthOverride() const { return m_depthOverride; }
  // The image depth of every photo in a free view (2000 at start).
  static double GetGlobalImageDepth() { return s_defaultImageDepth; }
  static void SetGlobalImageDepth(double depth) { s_defaultImageDepth = depth; }

  // ---- Picking: the locator kinds pick the locator whose hit projects
  // nearest to the window point; kind 2 picks nothing.
  bool Pick(const CdnVect2<int>& point, CsgDrawContext* ctx, CsgTransformed** nodeOut, Vec* hitPointOut, int* pickKind,
            std::int32_t* subIdOut, const CsgTransformed* exclude1, const CsgTransformed* exclude2) override;
  bool PickInRect(const CsgPickRect& rect, CsgDrawContext* ctx, std::vector<CsgTransformed*>& nodesOut, int* pickKind,
                  std::vector<std::int32_t>& subIdsOut, const CsgTransformed* exclude1,
                  const CsgTransformed* exclude2) override;

private:
  IfcEditorTools* m_editorTools = nullptr;
  CfcEditorContext m_editor;
  // The preferences and the view splitter of the editor context, null
  // without them (a scene made apart from an editor window).
  CdnPreferences* EditorPreferences() const { return m_editor.HasPreferences() ? m_editor.Preferences() : nullptr; }
  CfcViewSplitter* EditorSplitter() const { return m_editor.HasWindow() ? m_editor.Splitter() : nullptr; }
  void SubscribeNotifications();
  void RefreshAllViews();
  void ApplySharedColours();
  // One scene-graph preference by its change code; the texture proxy size
  // marks the file textures stale only with markTextures.
  void ApplySceneGraphPreference(std::int32_t code, bool markTextures);
  // Drops the sky's display list so that it is rebuilt with new colours.
  void DeleteSkyList() { m_skyStale = true; }
  void DrawSkyDome(CsgDrawContext* ctx);
  void DrawWorkingPlaneGrid(CsgDrawContext* ctx);
  void DrawConstraints(CsgDrawContext* ctx);
  void DrawToolStatusText(CsgDrawContext* ctx);
  void DrawAxisTriad(CsgDrawContext* ctx);
  void DrawWorldAxes(CsgDrawContext* ctx);
  void DrawCameraPath(CsgDrawContext* ctx);
  void DrawLogo(CsgDrawContext* ctx);
  void DrawShotCameraImages(CsgDrawContext* ctx);
  void DrawStitchImages(CsgDrawContext* ctx);
  // The user-made locators as markers and the touched automatic ones as red
  // points, with alpha; b is the base point size in pixels.
  void DrawLocatorMarkers(CsgDrawContext* ctx, double alpha, const std::vector<CsgLocator*>& user,
                          const std::vector<CsgLocator*>& touched, double b);
  // A navigation tool is the current tool, or a flight runs.
  bool IsNavigating() const;
  // The active 3D view sits on its photo (its draw context out).
  bool IsViewOnShot(CsgDrawContext** ctxOut) const;
  // An orbit or free-orbit tool is the current tool.
  bool IsOrbiting() const;
  // Whether a locator passes the display filter of a locator pick kind.
  static bool LocatorPickable(const CsgLocator* node, const CsgDrawContext* ctx, int kind);
  // Drops the kept material pointers the database no longer holds.
  void ForgetStaleMaterials();
  // The scene graph's default, locator, camera and manipulator pointers
  // name the scene's own materials.
  void UseOwnMaterials();

  bool m_stitchDisplayMode = false;
  QString m_message;
  int m_messageFade = 0;
  bool m_contentChanged = true;
  bool m_boundsChanged = false;
  CdnBox3D m_sceneBox;
  Vec m_referencePoint{0, 0, 0};
  CdnBox3D m_selectionBox;
  bool m_depthOverride = false;
  // Entity id of a camera node -> its image depth from its markers.
  std::map<std::int32_t, double> m_storedDepths;

  // Owned (see CreateMaterials); null until made.
  CfcPhotoNavMaterial* m_photoNavMaterial = nullptr;
  CsgDefaultMaterial* m_defaultMaterial = nullptr;
  CsgSelectionMaterial* m_selectionMaterial = nullptr;
  CsgWireframeMaterial* m_wireframeMaterial = nullptr;
  CsgManipulatorMaterial* m_manipulatorMaterial = nullptr;
  CsgLocatorMaterial* m_locatorMaterial = nullptr;
  CsgCameraMaterial* m_cameraMaterial = nullptr;
  CsgToolMaterial* m_toolMaterial = nullptr;
  CsgGuidingLinesMaterial* m_guidingLinesMaterial = nullptr;
  CsgFaceNormalsMaterial* m_faceNormalsMaterial = nullptr;

  CfckKernel* m_kernel = nullptr;
  CsgGroup* m_rootGroup = nullptr;
  CsgGroup* m_importGroup = nullptr;
  CsgCompactMesh* m_compactMesh = nullptr;
  std::unique_ptr<CsgSplatDraw> m_splatDrawer;
  bool m_gridCached = false;
  int m_viewRefreshes = 0;
  int m_skyList = -1;
  bool m_skyStale = false;
  double m_gridExtent = 1.0;
  // The working plane's frame: its z axis the plane's normal (0, 0, 1), at
  // the origin.
  CdnMatrix44 m_planeFrame;
  int m_logoTexture = -1;
  int m_logoWidth = 0, m_logoHeight = 0;
  double m_messageX = 0.2, m_messageY = 0.2;
  bool m_messageAnchored = false;
  std::size_t m_lastLocatorsDrawn = 0;

  static double s_defaultImageDepth;
};

}  // namespace editor
}  // namespace zp
