// CsgSceneContent: the scene graph's answers to what saving and loading the
// database ask of its 3D content (CdnSceneContent_Itf). It knows transformed
// nodes, groups, free cameras, compact meshes, textured-colour materials,
// file and extracted textures and the material manager's mapping groups.
// It also knows mesh nodes (written and read through CsgMesh, with their
// faces' mapping groups), locator nodes, the world space and rulers
// (distance and angle). Lines have no class here yet: saving answers for
// them as for nodes of no known kind, and their loading hook keeps the
// interface's default, which reports the missing hook.
//
// The program installs one instance on each database it opens
// (CdnDatabase::SetSceneContent); the instance holds no state.
#pragma once

#include "database/io/CdnSceneContent.h"

namespace zp {
inline namespace scenegraph {

class CsgTransformParams;

class CsgSceneContent : public CdnSceneContent_Itf {
public:
  NodeKind GetNodeKind(const CdnEntity* node) const override;
  bool IsGroup(const CdnEntity* node) const override;
  bool IsVisible(const CdnEntity* node) const override;
  bool IsTopLevel(const CdnEntity* node) const override;
  int GetChildCount(const CdnEntity* group) const override;
  CdnEntity* GetChild(const CdnEntity* group, int index) const override;
  bool GetTransform(const CdnEntity* node, CdnSceneTransform& out) const override;
  std::vector<CdnVect3<double>> GetPoints(const CdnEntity* node) const override;
  std::int32_t GetCameraShotId(const CdnEntity* camera) const override;
  double GetCameraFieldOfView(const CdnEntity* camera) const override;
  std::int32_t GetShownLocatorId(const CdnEntity* locatorNode) const override;
  bool GetWorldSpace(const CdnEntity* node, CdnWorldSpaceDesc& out) const override;
  bool GetCompactMesh(const CdnEntity* node, CdnCompactMeshDesc& out) const override;
  bool WriteMesh(const CdnEntity* mesh, CdnmlMesh* element, CsgMaterialMgr* manager, std::int32_t defaultMaterialId,
                 bool normals, bool materials) const override;
  std::vector<std::int32_t> GetFacesOfGroup(const CdnEntity* mesh, const CdnMappingGroup* group) const override;
  std::vector<CdnMappingGroup*> GetMappingGroups(CsgMaterialMgr* manager) const override;
  std::vector<CdnMappingGroup*> GetMappingGroupsOfMesh(CsgMaterialMgr* manager, std::int32_t meshId) const override;
  MaterialKind GetMaterialKind(const CdnMaterial* material) const override;
  bool GetColorMaterial(const CdnMaterial* material, CdnColorMaterialDesc& out) const override;
  TextureKind GetTextureKind(const CsgTexture* texture) const override;
  const CdnImage* GetTextureImage(CsgTexture* texture) const override;
  bool IsTextureExported(const CsgTexture* texture) const override;
  void SetTextureExported(CsgTexture* texture, bool exported) const override;
  CdnString GetTextureFileName(const CsgTexture* texture) const override;
  void SetTextureFileName(CsgTexture* texture, const CdnString& path) const override;
  void InvalidateTexture(CsgTexture* texture) const override;
  std::vector<CdnShot*> GetTextureSourceShots(const CsgTexture* texture) const override;

  // Loading.
  CdnEntity* CreateGroup() override;
  // Two points: a distance ruler; three: an angle ruler (apex, arm ends).
  CdnEntity* CreateRuler(const std::vector<CdnVect3<double>>& points) override;
  CdnEntity* CreateLine(const std::vector<CdnVect3<double>>& points) override;
  CdnEntity* CreateCompactMesh(const CdnCompactMeshDesc& desc) override;
  CdnEntity* CreateFreeCamera(double fieldOfView) override;
  // Bound to the shot as the editor binds the camera of a new photo.
  CdnEntity* CreateShotCamera(CdnShot& shot) override;
  bool SetTransform(CdnEntity* node, const CdnSceneTransform& value) override;
  bool AddChild(CdnEntity* parent, CdnEntity* child) override;
  CdnEntity* GetGroupNode(CsgGroup* group) override;
  int GetFaceCount(const CdnEntity* mesh) override;
  bool SetFacesOwner(CdnEntity* mesh, const std::vector<std::int32_t>& faceNumbers,
                     std::int32_t mappingGroupId) override;
  CdnEntity* CreateLocatorNode(CdnDatabase* database, std::int32_t locatorId, const CdnEntity* parent) override;
  CdnEntity* CreateWorldSpace(const CdnWorldSpaceDesc& desc) override;
  bool SetWorldSpace(CdnEntity* node, const CdnWorldSpaceDesc& desc) override;
  bool IsWorldSpaceValid(CdnDatabase* database, const CdnEntity* node) override;
  std::int32_t CreateMappingGroup(CsgMaterialMgr* manager, CdnEntity* mesh, CdnMaterial* material) override;
  CdnMaterial* CreateColorMaterial(const CdnColorMaterialDesc& desc) override;
  CsgTexture* CreateFileTexture() override;
  CsgTexture* CreateExtractedTexture(const std::vector<CdnShot*>& shots) override;
  CdnEntity* GetTextureNode(CsgTexture* texture) override;
  bool SetMaterialTexture(CdnMaterial* material, CsgTexture* texture) override;
  // The faces of every mesh whose mapping group uses the material lose that
  // group (owner -1).
  void DetachMaterial(CdnDatabase* database, CdnMaterial* material) override;
  // True for every CsgMaterial.
  bool IsSceneMaterial(const CdnMaterial* material) const override;
};

// The stored components of a transform record, as the scene document keeps
// them (pivots as points of the node's frame).
CdnSceneTransform GetSceneTransform(const CsgTransformParams& params);
// Restores stored components in the scene reader's order: scale pivot, scale
// compensation, scale, rotation axis, rotation pivot, rotation compensation,
// rotation, translation. Each compensation is set after its pivot, which
// undoes the compensation that the keeping-position pivot setter computed.
void SetSceneTransform(CsgTransformParams& params, const CdnSceneTransform& value);

}  // namespace scenegraph
}  // namespace zp
