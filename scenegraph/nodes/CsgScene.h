// CsgScene: the drawable and pickable view of the project's current
// database. It owns no node: it walks the database's entities (kind 4),
// materials (13) and mapping groups (14), binds entities to the materials
// that draw them, draws a view in a fixed sequence of passes, picks nodes
// under a point or in a rectangle, keeps the selection and the selection
// mode, and rebuilds its bindings after structural notifications.
//
// The application scene derives from it and fills the hooks (views,
// world-space commands, the special materials, background and pre/post
// drawing). Drawing is in CsgSceneGL.cpp; notifications, picking and the
// selection in CsgScene.cpp. GUI thread only.
#pragma once

#include "framework/CdnNotifier.h"
#include "scenegraph/drawing/CsgMaterialMgr.h"
#include "scenegraph/nodes/CsgTransformed.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class CdnTexturePool;

namespace zp {
inline namespace database {
class CdnDatabase;
class CdnEntity;
class CdnMaterial;
class CdnMappingGroup;
class CdnProject;
}  // namespace database
inline namespace scenegraph {

class CdnFace;
class CdnSelectionChangeNotifier;
class CsgCamera;
class CsgDrawContext;
class CsgMaterial;
class CsgMesh;
class CsgTexturableColorMaterial;

class CsgScene : public CdnSubscriber, public CsgMaterialMgr {
public:
  using Vec = CdnVect3<double>;

  // Over the project's current database (which must not change while the
  // scene lives: the application makes one database per project).
  explicit CsgScene(CdnProject* project);
  ~CsgScene() override;

  void OnNotify(CdnNotifier* notifier) override;
  virtual bool PickInRect(const CsgPickRect& rect, CsgDrawContext* ctx, std::vector<CsgTransformed*>& nodesOut,
                          int* pickKind, std::vector<std::int32_t>& subIdsOut, const CsgTransformed* exclude1,
                          const CsgTransformed* exclude2);
  virtual bool Pick(const CdnVect2<int>& point, CsgDrawContext* ctx, CsgTransformed** nodeOut, Vec* hitPointOut,
                    int* pickKind, std::int32_t* subIdOut, const CsgTransformed* exclude1,
                    const CsgTransformed* exclude2);
  virtual bool PickExcluding(const CdnVect2<int>& point, CsgDrawContext* ctx, CsgTransformed** nodeOut,
                             Vec* hitPointOut, int* pickKind, std::int32_t* subIdOut,
                             const std::set<const CsgTransformed*>& excluded);
  virtual void SetActiveNode(CsgTransformed* node) { activeNode = node; }
  // Filled by the application scene.
  virtual CsgDrawContext* GetCurrentDrawContext() { return nullptr; }
  virtual void RedrawCurrentView() {}
  virtual void RedrawViews() {}
  virtual void CopyDisplayOptionsToAllViews() {}
  virtual void OnValidateWorldSpace() {}
  virtual void OnCancelWorldSpace() {}
  virtual void OnCommandHook() {}
  virtual void ReloadSelectedTextures() {}
  virtual void DrawBackground(CsgDrawContext*) {}
  virtual void DrawCameraImages(CsgDrawContext* ctx);
  virtual void DrawLocators(CsgDrawContext* ctx, CsgMaterial* locatorMaterial);
  virtual CsgMaterial* GetSelectionMaterial() { return nullptr; }
  virtual CsgMaterial* GetManipulatorMaterial() { return nullptr; }
  virtual CsgMaterial* GetOverlayMaterial() { return nullptr; }
  virtual void PreDraw(CsgDrawContext*) {}
  // Per-view splat upkeep while the scene graph draws.
  virtual void UpdateSplats(CsgDrawContext*) {}
  virtual void PostDraw(CsgDrawContext*) {}

  CdnDatabase* GetDatabase() const;
  // The current database's selection into the notifier: before the change
  // (after false) or after it; nothing without a database.
  void TakeSelectionSnapshot(CdnSelectionChangeNotifier& notifier, bool after) const;
  int GetSelectionMode() const { return selectionMode; }
  // The scene's texture store (never null; 256 MiB until the application
  // scene sets the budget from its preferences and gives it a port).
  CdnTexturePool* GetTextureStore() const { return textureStore.get(); }
  CsgTransformed* GetActiveNode() const { return activeNode; }
  CsgTransformed* GetHoverNode() const { return hoverNode; }
  void GetCameras(std::vector<CsgCamera*>& out) const;
  CsgCamera* FindCameraOfShot(std::int32_t shotId) const;
  bool IsSceneChanged() const { return sceneChanged; }
  void SetSceneChanged(bool v) { sceneChanged = v; }
  bool IsSelectionChanged() const { return selectionChanged; }
  void SetSelectionChanged(bool v) { selectionChanged = v; }
  int GetCurrentChoice() const { return currentChoice; }
  void SetCurrentChoice(int v) { currentChoice = v; }
  void SetUseStencil(bool v) { useStencil = v; }
  void SetIdPassDrawsHidden(bool v) { idPassDrawsHidden = v; }
  CsgMaterial* GetDefaultMaterial() const { return defaultMaterial; }
  CsgMaterial* GetLocatorMaterial() const { return locatorMaterial; }
  CsgMaterial* GetCameraMaterial() const { return cameraMaterial; }
  int GetEntityCountAtBind() const { return entityCountAtBind; }

  // ---- Drawing (GL).
  void Draw(CsgDrawContext* ctx);
  void ApplyRenderState(CsgDrawContext* ctx);
  void BindMaterials(CsgDrawContext* ctx);
  void InvalidateAll();

  // ---- Picking of one class: every node of the class is asked, the last
  // hit's id is kept. Lines and rulers only while DrawUserLines is set,
  // cameras (of the camera material) only while DrawCameras is set.
  bool PickLines(const CdnVect2<int>& point, CsgDrawContext* ctx, int* pickKind, std::int32_t* idOut);
  bool PickRulers(const CdnVect2<int>& point, CsgDrawContext* ctx, int* pickKind, std::int32_t* idOut);
  bool PickCameras(const CdnVect2<int>& point, CsgDrawContext* ctx, int* pickKind, std::int32_t* idOut);
  bool PickLinesInRect(const CsgPickRect& rect, CsgDrawContext* ctx, std::vector<CsgTransformed*>& nodesOut,
                       int* pickKind, std::vector<std::int32_t>& subIdsOut, const CsgTransformed* exclude1,
                       const CsgTransformed* exclude2);
  bool PickRulersInRect(const CsgPickRect& rect, CsgDrawContext* ctx, std::vector<CsgTransformed*>& nodesOut,
                        int* pickKind, std::vector<std::int32_t>& subIdsOut, const CsgTransformed* exclude1,
                        const CsgTransformed* exclude2);
  bool PickCamerasInRect(const CsgPickRect& rect, CsgDrawContext* ctx, std::vector<CsgTransformed*>& nodesOut,
                         int* pickKind, std::vector<std::int32_t>& subIdsOut, const CsgTransformed* exclude1,
                         const CsgTransformed* exclude2);

  // ---- Selection.
  void SelectEntities(const std::vector<CdnEntity*>& entities, bool publish);
  void DeselectEntities(const std::vector<CdnEntity*>& entities, bool publish);
  void SelectEntity(CdnEntity* entity, bool publish) { SelectEntities({entity}, publish); }
  void DeselectEntity(CdnEntity* entity, bool publish) { DeselectEntities({entity}, publish); }
  void SelectMaterials(const std::vector<CdnMaterial*>& materials, bool publish);
  void DeselectMaterials(const std::vector<CdnMaterial*>& materials, bool publish);
  void DeselectMappingGroups(const std::vector<CdnMappingGroup*>& groups, bool publish);
  void SelectAll();
  void ClearSelection();
  void SetSelectionMode(int mode);

  // ---- Selection queries.
  void GetSelectedMaterials(std::vector<CdnMaterial*>& out) const;
  void GetSelectedMappingGroups(std::vector<CdnMappingGroup*>& out) const;
  void GetSelectedMeshes(std::vector<CsgMesh*>& out) const;
  void CollectSelectedEntities(std::vector<CdnEntity*>& out) const;
  CsgTexturableColorMaterial* GetSelectedTexturableColorMaterial() const;
  int CollectFacesOfMappingGroup(std::int32_t groupId, std::vector<CdnFace*>& out) const;
  void CollectFacesOfMaterialOnMesh(CsgMesh* mesh, const CdnMaterial* material, std::vector<CdnFace*>& out) const;
  void CollectFacesOfMaterial(const CdnMaterial* material, std::vector<CdnFace*>& out) const;
  void CollectMeshesWithMaterial(const CdnMaterial* material, std::vector<CsgMesh*>& out) const;
  void GetMappingGroupsToEdit(std::vector<CdnMappingGroup*>& out) const;
  std::int32_t GetFirstMappingGroupToEdit() const;

protected:
  static bool AppendRectHits(CsgTransformed* node, const CsgPickRect& rect, CsgDrawContext* ctx, int* pickKind,
                             std::vector<CsgTransformed*>& nodesOut, std::vector<std::int32_t>& subIdsOut);
  // The material of a face owner: the default one for -1 and 0.
  CsgMaterial* MaterialOfOwner(std::int32_t owner) const;
  void SelectionPass(CsgDrawContext* ctx);
  // The visible manipulators with GetManipulatorMaterial (none without it).
  void ManipulatorPass(CsgDrawContext* ctx);
  template <class Node>
  bool PickClass(const CdnVect2<int>& point, CsgDrawContext* ctx, int* pickKind, std::int32_t* idOut);
  template <class Node> bool PickClassInRect(const CsgPickRect& rect, CsgDrawContext* ctx,
                                             std::vector<CsgTransformed*>& nodesOut, int* pickKind,
                                             std::vector<std::int32_t>& subIdsOut, const CsgTransformed* exclude1,
                                             const CsgTransformed* exclude2);
  void DrawByMaterial(CsgDrawContext* ctx);
  void IdPass(CsgDrawContext* ctx);

  bool useStencil = true;
  CsgTransformed* activeNode = nullptr;
  CsgTransformed* hoverNode = nullptr;
  CdnProject* project;
  int selectionMode = 16;
  std::unique_ptr<CdnTexturePool> textureStore;
  CsgMaterial* defaultMaterial = nullptr;
  CsgMaterial* locatorMaterial = nullptr;
  CsgMaterial* cameraMaterial = nullptr;
  CsgMaterial* manipulatorMaterial = nullptr;
  int entityCountAtBind = 0;
  bool needsRefresh = false;
  bool idPassDrawsHidden = true;
  int currentChoice = -1;
  bool sceneChanged = false;
  bool selectionChanged = false;
};

}  // namespace scenegraph
}  // namespace zp
