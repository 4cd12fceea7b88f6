// CsgSceneKernelLink: the scene-graph kernel's view (CsgKernelScene_Itf) of
// the scene graph's own scene, meshes, locators and world spaces. The
// editor's application scene sets one on the kernel; the link owns nothing.
//
// Mapping groups are selected here (the scene deselects them but has no
// routine that selects them): flag, database selection and, when asked, the
// scene's two selection notifications.
#pragma once

#include "framework/CdnNotifier.h"
#include "kernel/scenegraph/CsgKernelScene_Itf.h"

namespace zp {
inline namespace scenegraph {
class CsgScene;
}  // namespace scenegraph
inline namespace scenegraph_kernel {

class CsgSceneKernelLink : public CsgKernelScene_Itf, public CdnPublisher {
public:
  explicit CsgSceneKernelLink(CsgScene* scene) : m_scene(scene) {}

  CsgScene* GetGraphScene() override { return m_scene; }
  CsgMaterialMgr* GetMaterialMgr() override;
  int GetSelectionMode() const override;
  void CollectSelectedEntities(std::vector<CdnEntity*>& out) override;
  void SelectEntity(CdnEntity* node, bool notify) override;
  void SelectEntities(const std::vector<CdnEntity*>& nodes, bool notify) override;
  void DeselectEntities(const std::vector<CdnEntity*>& nodes, bool notify) override;
  void SelectMaterials(const std::vector<CdnElementNamed*>& elements, bool notify) override;
  void DeselectMaterials(const std::vector<CdnElementNamed*>& materials, bool notify) override;
  void DeselectMappingGroups(const std::vector<CdnElementNamed*>& groups, bool notify) override;
  std::vector<CdnElementNamed*> GetSelectedMaterials() override;
  std::vector<CdnElementNamed*> GetSelectedMappingGroups() override;
  CdnTopoMesh* GetTopoMesh(CdnEntity* node) override;
  void InvalidateMeshCaches(CdnEntity* mesh) override;
  void InvertNormals(CdnEntity* mesh, bool selectedRegions) override;
  void SelectMeshFace(CdnEntity* mesh, std::int32_t index, bool on) override;
  void ClearMeshSelection(CdnEntity* mesh) override;
  bool IsLocatorNode(const CdnEntity* node) const override;
  bool GetWorldSpaceFrame(CdnEntity* worldSpace, CsgTransformParams& params, double& scaleRatio) override;
  void ReexpressInWorldSpace(CdnEntity* worldSpace, const CsgTransformParams& params, double scaleRatio,
                             bool undo) override;

private:
  CsgScene* m_scene;
};

}  // namespace scenegraph_kernel
}  // namespace zp
