// CsgKernelScene_Itf: what the scene-graph kernel and its actions ask of the
// scene they work on. CsgSceneKernelLink implements it over the scene
// graph's CsgScene and its node classes; the editor sets that link on the
// kernel beside its application scene. Tests also implement it with a small
// scene of their own.
//
// Selection routines: with notify set they publish the scene's selection
// notifications (a CdnSelectionChangeNotifier around the change, then a
// CsgSelectionChangedNotifier); without it they change the selected flags and
// the database selection silently. An empty list changes nothing and
// publishes nothing. Nodes, materials and mapping groups stay owned by the
// database; no call here takes ownership.
//
// Node kinds: the kernel knows meshes only through their half-edge mesh and
// locator and world-space nodes only through these questions, so that it
// depends on no node class above the scene-graph's base.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace zp {
inline namespace database {
class CdnElementNamed;
class CdnEntity;
}  // namespace database
inline namespace scenegraph {
class CdnTopoMesh;
class CsgMaterialMgr;
class CsgScene;
class CsgTransformParams;
}  // namespace scenegraph
inline namespace scenegraph_kernel {

class CsgKernelScene_Itf {
public:
  virtual ~CsgKernelScene_Itf();

  // The scene graph's scene behind this link (views, display options,
  // selection queries of the command and widget items); null when the
  // kernel works on a scene of another kind.
  virtual CsgScene* GetGraphScene() { return nullptr; }
  // The material manager of the scene's database; null when there is none.
  virtual CsgMaterialMgr* GetMaterialMgr() = 0;
  // 2 vertices, 4 edges, 8 faces, 16 objects, 32 locators, 64 pivot editing,
  // 128 materials.
  virtual int GetSelectionMode() const = 0;

  // The nodes whose selected flag is set, in the database's id order.
  virtual void CollectSelectedEntities(std::vector<CdnEntity*>& out) = 0;
  virtual void SelectEntity(CdnEntity* node, bool notify) = 0;
  virtual void SelectEntities(const std::vector<CdnEntity*>& nodes, bool notify) = 0;
  virtual void DeselectEntities(const std::vector<CdnEntity*>& nodes, bool notify) = 0;
  // Materials (kind 13) or mapping groups (kind 14): one routine selects both.
  virtual void SelectMaterials(const std::vector<CdnElementNamed*>& elements, bool notify) = 0;
  virtual void DeselectMaterials(const std::vector<CdnElementNamed*>& materials, bool notify) = 0;
  virtual void DeselectMappingGroups(const std::vector<CdnElementNamed*>& groups, bool notify) = 0;
  // The database's selected materials and mapping groups.
  virtual std::vector<CdnElementNamed*> GetSelectedMaterials() = 0;
  virtual std::vector<CdnElementNamed*> GetSelectedMappingGroups() = 0;

  // The half-edge mesh of a mesh node; null when the node is not a mesh.
  virtual CdnTopoMesh* GetTopoMesh(CdnEntity* node) = 0;
  // The mesh's drawers, normals and boxes are rebuilt at the next use.
  virtual void InvalidateMeshCaches(CdnEntity* mesh) = 0;
  // Reverses every face (selectedRegions false) or the regions of the
  // selected faces; the caller invalidates the caches. The default works on
  // the half-edge mesh alone.
  virtual void InvertNormals(CdnEntity* mesh, bool selectedRegions);
  // Selects or deselects one face and the texture coordinates of its
  // corners; clears every face, edge and vertex selection of a mesh. The
  // defaults work on the half-edge mesh alone; a mesh node keeps its
  // selected-face drawing in step.
  virtual void SelectMeshFace(CdnEntity* mesh, std::int32_t index, bool on);
  virtual void ClearMeshSelection(CdnEntity* mesh);
  virtual bool IsLocatorNode(const CdnEntity* node) const = 0;

  // A world-space node's frame: its transform parameters and the ratio of
  // its reference distance to its validated distance. False (outputs
  // untouched) when the node is not a world space.
  virtual bool GetWorldSpaceFrame(CdnEntity* worldSpace, CsgTransformParams& params, double& scaleRatio) = 0;
  // Re-expresses the scene in the world space, or takes that back (undo).
  virtual void ReexpressInWorldSpace(CdnEntity* worldSpace, const CsgTransformParams& params, double scaleRatio,
                                     bool undo) = 0;
};

}  // namespace scenegraph_kernel
}  // namespace zp
