#include "scenegraph/nodes/CsgSceneContent.h"

#include "database/elements/CdnMaterial.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgMaterialMgr.h"
#include "scenegraph/nodes/CsgTransformed.h"

namespace {
const CsgTransformed* AsNode(const CdnEntity* e) { return dynamic_cast<const CsgTransformed*>(e); }
const CsgGroup* AsGroup(const CdnEntity* e) { return dynamic_cast<const CsgGroup*>(e); }
}  // namespace

CdnSceneTransform GetSceneTransform(const CsgTransformParams& p) {
  CdnSceneTransform t;
  t.translation = p.GetTranslation();
  t.rotation = p.GetRotation();
  t.scaling = p.GetScale();
  t.scalingPivot = p.GetScalePivot();
  t.scalingCompensation = p.GetScaleCompensation();
  t.rotationPivot = p.GetRotationPivot();
  t.rotationCompensation = p.GetRotationCompensation();
  t.rotationAxis = p.GetRotationAxis();
  return t;
}

void SetSceneTransform(CsgTransformParams& p, const CdnSceneTransform& t) {
  p.SetScalePivotKeepingPosition(t.scalingPivot);
  p.SetScaleCompensation(t.scalingCompensation);
  p.SetScale(t.scaling);
  p.SetRotationAxis(t.rotationAxis);
  p.SetRotationPivotKeepingPosition(t.rotationPivot);
  p.SetRotationCompensation(t.rotationCompensation);
  p.SetRotation(t.rotation);
  p.SetTranslation(t.translation);
}

CdnSceneContent_Itf::NodeKind CsgSceneContent::GetNodeKind(const CdnEntity* node) const {
  if (dynamic_cast<const CsgCamera*>(node)) return NodeCamera;
  if (AsGroup(node)) return NodeGroup;
  return AsNode(node) ? NodeTransformed : NodeUnknown;
}

bool CsgSceneContent::IsGroup(const CdnEntity* node) const { return AsGroup(node) != nullptr; }

bool CsgSceneContent::IsVisible(const CdnEntity* node) const {
  const CsgTransformed* n = AsNode(node);
  return n && n->IsShown();
}

bool CsgSceneContent::IsTopLevel(const CdnEntity* node) const {
  const CsgTransformed* n = AsNode(node);
  return n && n->IsRoot();
}

int CsgSceneContent::GetChildCount(const CdnEntity* group) const {
  const CsgGroup* g = AsGroup(group);
  return g ? g->GetChildCount() : 0;
}

CdnEntity* CsgSceneContent::GetChild(const CdnEntity* group, int index) const {
  const CsgGroup* g = AsGroup(group);
  return g ? g->GetChild(index) : nullptr;
}

bool CsgSceneContent::GetTransform(const CdnEntity* node, CdnSceneTransform& out) const {
  const CsgTransformed* n = AsNode(node);
  if (!n) return false;
  out = GetSceneTransform(n->GetTransform());
  return true;
}

std::vector<CdnVect3<double>> CsgSceneContent::GetPoints(const CdnEntity*) const { return {}; }

std::int32_t CsgSceneContent::GetCameraShotId(const CdnEntity* camera) const {
  const auto* c = dynamic_cast<const CsgCamera*>(camera);
  return c ? c->GetShotId() : -1;
}

double CsgSceneContent::GetCameraFieldOfView(const CdnEntity* camera) const {
  const auto* c = dynamic_cast<const CsgCamera*>(camera);
  return c ? c->GetFieldOfView() : 0.0;
}

std::int32_t CsgSceneContent::GetShownLocatorId(const CdnEntity*) const { return -1; }
bool CsgSceneContent::GetWorldSpace(const CdnEntity*, CdnWorldSpaceDesc&) const { return false; }
bool CsgSceneContent::GetCompactMesh(const CdnEntity*, CdnCompactMeshDesc&) const { return false; }
bool CsgSceneContent::WriteMesh(const CdnEntity*, CdnmlMesh*, CsgMaterialMgr*, std::int32_t, bool, bool) const {
  return false;
}
std::vector<std::int32_t> CsgSceneContent::GetFacesOfGroup(const CdnEntity*, const CdnMappingGroup*) const {
  return {};
}

std::vector<CdnMappingGroup*> CsgSceneContent::GetMappingGroups(CsgMaterialMgr* manager) const {
  std::vector<CdnMappingGroup*> out;
  if (!manager) return out;
  const CdnCollection<CsgMappingGroup*> groups = manager->GetMappingGroups();
  for (CsgMappingGroup* g : groups.Values())
    out.push_back(g);
  return out;
}

std::vector<CdnMappingGroup*> CsgSceneContent::GetMappingGroupsOfMesh(CsgMaterialMgr* manager,
                                                                      std::int32_t meshId) const {
  std::vector<CdnMappingGroup*> out;
  if (!manager) return out;
  const CdnCollection<CsgMappingGroup*> groups = manager->GetMappingGroupsOfMesh(meshId);
  for (CsgMappingGroup* g : groups.Values())
    out.push_back(g);
  return out;
}

CdnSceneContent_Itf::MaterialKind CsgSceneContent::GetMaterialKind(const CdnMaterial*) const { return MaterialOther; }
bool CsgSceneContent::GetColorMaterial(const CdnMaterial*, CdnColorMaterialDesc&) const { return false; }
CdnSceneContent_Itf::TextureKind CsgSceneContent::GetTextureKind(const CsgTexture*) const { return TextureNone; }
const CdnImage* CsgSceneContent::GetTextureImage(CsgTexture*) const { return nullptr; }
bool CsgSceneContent::IsTextureExported(const CsgTexture*) const { return false; }
void CsgSceneContent::SetTextureExported(CsgTexture*, bool) const {}
CdnString CsgSceneContent::GetTextureFileName(const CsgTexture*) const { return {}; }
void CsgSceneContent::SetTextureFileName(CsgTexture*, const CdnString&) const {}
void CsgSceneContent::InvalidateTexture(CsgTexture*) const {}
std::vector<CdnShot*> CsgSceneContent::GetTextureSourceShots(const CsgTexture*) const { return {}; }
