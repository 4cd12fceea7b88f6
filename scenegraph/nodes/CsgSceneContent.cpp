#include "scenegraph/nodes/CsgSceneContent.h"

#include "database/elements/CdnMaterial.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgMaterialMgr.h"
#include "scenegraph/drawing/CsgTexture.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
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
  if (dynamic_cast<const CsgCompactMesh*>(node)) return NodeCompactMesh;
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
bool CsgSceneContent::GetCompactMesh(const CdnEntity* node, CdnCompactMeshDesc& out) const {
  const auto* mesh = dynamic_cast<const CsgCompactMesh*>(node);
  if (!mesh) return false;
  out.xreferenceId = mesh->GetXrefId();
  out.quality = mesh->GetQuality();
  out.baseName = mesh->GetBValue();
  return true;
}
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

namespace {
CsgFileTexture* AsFileTexture(CsgTexture* t) { return dynamic_cast<CsgFileTexture*>(t); }
const CsgFileTexture* AsFileTexture(const CsgTexture* t) { return dynamic_cast<const CsgFileTexture*>(t); }
}  // namespace

CdnSceneContent_Itf::MaterialKind CsgSceneContent::GetMaterialKind(const CdnMaterial* material) const {
  if (dynamic_cast<const CsgTexturableColorMaterial*>(material)) return MaterialTexturableColor;
  if (dynamic_cast<const CsgDefaultMaterial*>(material)) return MaterialDefault;
  return MaterialOther;
}

bool CsgSceneContent::GetColorMaterial(const CdnMaterial* material, CdnColorMaterialDesc& out) const {
  const auto* m = dynamic_cast<const CsgTexturableColorMaterial*>(material);
  if (!m) return false;
  const CdnTexturableColor& c = m->GetTexturableColor();
  out.transparency = m->GetTransparency();
  out.hasTexture = c.HasTexture();
  out.texture = c.GetTexture();
  out.red = c.GetColor().red;
  out.green = c.GetColor().green;
  out.blue = c.GetColor().blue;
  return true;
}

CdnSceneContent_Itf::TextureKind CsgSceneContent::GetTextureKind(const CsgTexture* texture) const {
  if (dynamic_cast<const CsgFileTextureExtracted*>(texture)) return TextureFileExtracted;
  if (AsFileTexture(texture)) return TextureFile;
  return texture ? TextureOther : TextureNone;
}

const CdnImage* CsgSceneContent::GetTextureImage(CsgTexture* texture) const {
  CsgFileTexture* t = AsFileTexture(texture);
  return t ? t->GetImage() : nullptr;
}

bool CsgSceneContent::IsTextureExported(const CsgTexture* texture) const {
  const CsgFileTexture* t = AsFileTexture(texture);
  return t && t->IsExported();
}

void CsgSceneContent::SetTextureExported(CsgTexture* texture, bool exported) const {
  if (CsgFileTexture* t = AsFileTexture(texture)) t->SetExported(exported);
}

CdnString CsgSceneContent::GetTextureFileName(const CsgTexture* texture) const {
  const CsgFileTexture* t = AsFileTexture(texture);
  return t ? t->GetFileName() : CdnString();
}

void CsgSceneContent::SetTextureFileName(CsgTexture* texture, const CdnString& path) const {
  if (CsgFileTexture* t = AsFileTexture(texture)) t->SetFileName(path);
}

void CsgSceneContent::InvalidateTexture(CsgTexture* texture) const {
  if (CsgFileTexture* t = AsFileTexture(texture)) {
    t->ReleaseAll();
    t->SetReloadNeeded(true);
  }
}

std::vector<CdnShot*> CsgSceneContent::GetTextureSourceShots(const CsgTexture* texture) const {
  const auto* t = dynamic_cast<const CsgFileTextureExtracted*>(texture);
  if (!t) return {};
  return t->GetShots().Values();
}

CdnEntity* CsgSceneContent::CreateGroup() { return new CsgGroup; }

CdnEntity* CsgSceneContent::CreateCompactMesh(const CdnCompactMeshDesc& desc) {
  auto* mesh = new CsgCompactMesh;
  mesh->SetXrefId(desc.xreferenceId);
  mesh->SetQuality(desc.quality);
  mesh->SetBValue(desc.baseName);
  return mesh;
}

CdnEntity* CsgSceneContent::CreateFreeCamera(double fieldOfView) {
  auto* camera = new CsgCamera;
  camera->SetFieldOfView(fieldOfView);
  return camera;
}

bool CsgSceneContent::SetTransform(CdnEntity* node, const CdnSceneTransform& value) {
  auto* n = dynamic_cast<CsgTransformed*>(node);
  if (!n) return false;
  SetSceneTransform(n->GetTransform(), value);
  return true;
}

bool CsgSceneContent::AddChild(CdnEntity* parent, CdnEntity* child) {
  auto* group = dynamic_cast<CsgGroup*>(parent);
  auto* node = dynamic_cast<CsgTransformed*>(child);
  return group && node && group->AddChild(node) >= 0;
}

CdnEntity* CsgSceneContent::GetGroupNode(CsgGroup* group) { return group; }

int CsgSceneContent::GetFaceCount(const CdnEntity*) { return 0; }

bool CsgSceneContent::SetFacesOwner(CdnEntity*, const std::vector<std::int32_t>&, std::int32_t) { return false; }

std::int32_t CsgSceneContent::CreateMappingGroup(CsgMaterialMgr* manager, CdnEntity* mesh, CdnMaterial* material) {
  if (!manager || !mesh) return -1;
  return manager->CreateMappingGroup(mesh, material, CdnString());
}

CdnMaterial* CsgSceneContent::CreateColorMaterial(const CdnColorMaterialDesc& desc) {
  auto* material = new CsgTexturableColorMaterial;
  material->SetTransparency(desc.transparency);
  material->SetColor((std::int32_t(desc.red) << 16) | (std::int32_t(desc.green) << 8) | std::int32_t(desc.blue));
  material->SetFlag(FlagSaved, true);
  return material;
}

CsgTexture* CsgSceneContent::CreateFileTexture() { return new CsgFileTexture; }

CsgTexture* CsgSceneContent::CreateExtractedTexture(const std::vector<CdnShot*>& shots) {
  auto* texture = new CsgFileTextureExtracted;
  CdnCollection<CdnShot*> list;
  for (CdnShot* shot : shots)
    list.Append(shot);
  texture->SetShots(list);
  return texture;
}

CdnEntity* CsgSceneContent::GetTextureNode(CsgTexture* texture) { return texture; }

bool CsgSceneContent::SetMaterialTexture(CdnMaterial* material, CsgTexture* texture) {
  auto* m = dynamic_cast<CsgTexturableColorMaterial*>(material);
  if (!m) return false;
  m->SetTexture(texture);
  return true;
}

void CsgSceneContent::DetachMaterial(CdnDatabase*, CdnMaterial*) {}

bool CsgSceneContent::IsSceneMaterial(const CdnMaterial* material) const {
  return dynamic_cast<const CsgMaterial*>(material) != nullptr;
}
