/*
 * Translates between the scene graph's node, material and texture classes and the plain
 * descriptions that saving and loading work with. Queries downcast the generic pointer with
 * dynamic_cast and, when the object is null or of another class, answer a neutral value such as
 * false, -1 or an empty list. Creators hand back a raw new object that is not yet attached to a
 * parent; the caller places it with AddChild. The reading and the writing side mirror each other
 * in point order, axis slots and face numbers that start at 1, so a change to one side needs the
 * same change on the other.
 */
#include "scenegraph/nodes/CsgSceneContent.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnMaterial.h"
#include "database/elements/CdnShot.h"
#include "framework/CdnPath.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgWorldSpace.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgMaterialMgr.h"
#include "scenegraph/drawing/CsgTexture.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/meshes/CsgLine.h"
#include "scenegraph/meshes/CsgRuler.h"
#include "scenegraph/nodes/CsgTransformed.h"

#include <algorithm>

namespace zp {
inline namespace scenegraph {

namespace {
// dynamic_cast of a null pointer gives null, so the callers of these two helpers need a single
// test for both null and a wrong class.
const CsgTransformed* AsNode(const CdnEntity* e) { return dynamic_cast<const CsgTransformed*>(e); }
const CsgGroup* AsGroup(const CdnEntity* e) { return dynamic_cast<const CsgGroup*>(e); }
}  // namespace

// Pairs with SetSceneTransform field for field: a component added to one and not the other is lost
// between saving and loading.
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

// All eight components are written, so the node keeps nothing of its earlier placement, whatever
// the pivot setters compute from it on the way.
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

// The first matching class wins, so a class that derives from another one tested here has to be
// tested before it; a new kind must be inserted with that in mind.
CdnSceneContent_Itf::NodeKind CsgSceneContent::GetNodeKind(const CdnEntity* node) const {
  if (dynamic_cast<const CsgCamera*>(node)) return NodeCamera;
  if (dynamic_cast<const CsgCompactMesh*>(node)) return NodeCompactMesh;
  // A ruler whose kind is neither 1 nor 2 still reports as a ruler, and does not fall through to
  // the tests below.
  if (const auto* ruler = dynamic_cast<const CsgRuler*>(node)) {
    switch (ruler->GetRulerKind()) {
      case 1: return NodeDistanceRuler;
      case 2: return NodeAngleRuler;
      default: return NodeOtherRuler;
    }
  }
  if (dynamic_cast<const CsgMesh*>(node)) return NodeMesh;
  if (dynamic_cast<const CsgLine*>(node)) return NodeLine;
  if (dynamic_cast<const CsgLocator*>(node)) return NodeLocator;
  if (dynamic_cast<const CsgWorldSpace*>(node)) return NodeWorldSpace;
  // The general classes come last: a group that matched nothing above is a plain group, another
  // transformed node is NodeTransformed, and null or a foreign entity ends as NodeUnknown.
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

// The index goes to the group as given; this function adds no range check of its own.
CdnEntity* CsgSceneContent::GetChild(const CdnEntity* group, int index) const {
  const CsgGroup* g = AsGroup(group);
  return g ? g->GetChild(index) : nullptr;
}

// On false, out is left as the caller passed it.
bool CsgSceneContent::GetTransform(const CdnEntity* node, CdnSceneTransform& out) const {
  const CsgTransformed* n = AsNode(node);
  if (!n) return false;
  out = GetSceneTransform(n->GetTransform());
  return true;
}

// An angle ruler is stored as its apex and its two arm ends (the apex copy
// is rebuilt from the apex).
std::vector<CdnVect3<double>> CsgSceneContent::GetPoints(const CdnEntity* node) const {
  // The number and order of the points are what CreateRuler rebuilds from: two make a distance
  // ruler, three an angle ruler with the apex first.
  if (const auto* distance = dynamic_cast<const CsgDistanceRuler*>(node))
    return {distance->GetFirstPoint(), distance->GetSecondPoint()};
  if (const auto* angle = dynamic_cast<const CsgAngleRuler*>(node))
    return {angle->GetFirstPoint(), angle->GetFirstArmEnd(), angle->GetSecondArmEnd()};
  if (const auto* line = dynamic_cast<const CsgLine*>(node)) return line->GetPointPositions();
  return {};
}

// A saved line keeps its points only: each comes back as a free point.
CdnEntity* CsgSceneContent::CreateLine(const std::vector<CdnVect3<double>>& points) {
  // No point count is refused, unlike in CreateRuler: an empty list gives a line with no elements.
  auto* line = new CsgLine;
  std::vector<CsgIntersectionElement> elements;
  elements.reserve(points.size());
  for (const CdnVect3<double>& p : points)
    elements.emplace_back(p);
  line->SetElements(elements);
  return line;
}

// The point count alone chooses the class. Another count, such as 1 or 4, gives null, which the
// caller has to handle.
CdnEntity* CsgSceneContent::CreateRuler(const std::vector<CdnVect3<double>>& p) {
  if (p.size() == 2) return new CsgDistanceRuler(p[0].x, p[0].y, p[0].z, p[1].x, p[1].y, p[1].z);
  if (p.size() == 3) return new CsgAngleRuler(p[0].x, p[0].y, p[0].z, p[1].x, p[1].y, p[1].z, p[2].x, p[2].y, p[2].z);
  return nullptr;
}

std::int32_t CsgSceneContent::GetCameraShotId(const CdnEntity* camera) const {
  const auto* c = dynamic_cast<const CsgCamera*>(camera);
  return c ? c->GetShotId() : -1;
}

double CsgSceneContent::GetCameraFieldOfView(const CdnEntity* camera) const {
  const auto* c = dynamic_cast<const CsgCamera*>(camera);
  return c ? c->GetFieldOfView() : 0.0;
}

std::int32_t CsgSceneContent::GetShownLocatorId(const CdnEntity* locatorNode) const {
  const auto* node = dynamic_cast<const CsgLocator*>(locatorNode);
  return node ? node->GetLocatorId() : -1;
}

// The document's reference distance is the validated one: the distance
// between the scale locators at the last validation, which is also what
// reading measures between their stored positions.
bool CsgSceneContent::GetWorldSpace(const CdnEntity* node, CdnWorldSpaceDesc& out) const {
  const auto* space = dynamic_cast<const CsgWorldSpace*>(node);
  if (!space) return false;
  // Starts from a fresh description, so values left in out by an earlier call cannot survive in
  // fields not set below.
  out = CdnWorldSpaceDesc();
  out.origin = space->GetOrigin();
  out.firstAxisCode = space->GetFirstAxisCode();
  out.secondAxisCode = space->GetSecondAxisCode();
  const CsgWorldSpace::Axis& a = space->GetFirst();
  const CsgWorldSpace::Axis& b = space->GetSecond();
  // The slots are tip, base, third, the order in which SetWorldSpace passes them back to
  // SetFirstAxis and SetSecondAxis.
  const std::int32_t first[3] = {a.tip, a.base, a.third}, second[3] = {b.tip, b.base, b.third};
  for (int i = 0; i < 3; ++i) {
    out.firstAxis[i] = first[i];
    out.secondAxis[i] = second[i];
  }
  // The origin and both tips are required; base and third are not. With origin 5 and tips 7 and -1
  // the flag is false, yet the ids above are still copied.
  out.hasAxes = out.origin != -1 && a.tip != -1 && b.tip != -1;
  // Preset to -1, the id for no locator, so the ids written below are defined even if the call
  // leaves them alone.
  std::int32_t l1 = -1, l2 = -1;
  out.hasReferenceDistance = space->GetScaleLocators(l1, l2);
  out.referenceEntities[0] = l1;
  out.referenceEntities[1] = l2;
  // Filled even when hasReferenceDistance is false, so readers must look at the flag before they
  // use the number.
  out.referenceDistance = space->GetValidatedDistance();
  return true;
}
bool CsgSceneContent::GetCompactMesh(const CdnEntity* node, CdnCompactMeshDesc& out) const {
  const auto* mesh = dynamic_cast<const CsgCompactMesh*>(node);
  if (!mesh) return false;
  out.xreferenceId = mesh->GetXrefId();
  out.quality = mesh->GetQuality();
  // The description's baseName carries the mesh's BValue; CreateCompactMesh puts it back with
  // SetBValue.
  out.baseName = mesh->GetBValue();
  return true;
}
bool CsgSceneContent::WriteMesh(const CdnEntity* mesh, CdnmlMesh* element, CsgMaterialMgr*, std::int32_t, bool normals,
                                bool) const {
  // The interface hands over a const mesh while SaveToElement is called on a mutable one, hence
  // the const_cast. Of the options, the normals flag alone reaches the mesh.
  auto* node = const_cast<CsgMesh*>(dynamic_cast<const CsgMesh*>(mesh));
  return node && node->SaveToElement(element, normals);
}

// Face numbers start at 1: with face owners 7, 3, 7 and group id 7 the result is 1, 3.
// SetFacesOwner subtracts the 1 again. Every call scans all faces of the mesh.
std::vector<std::int32_t> CsgSceneContent::GetFacesOfGroup(const CdnEntity* mesh, const CdnMappingGroup* group) const {
  std::vector<std::int32_t> out;
  const auto* node = dynamic_cast<const CsgMesh*>(mesh);
  if (!node || !group) return out;
  const std::vector<CdnFace*>& faces = node->GetFaces();
  for (std::size_t i = 0; i < faces.size(); ++i)
    if (faces[i]->owner == group->GetId()) out.push_back(std::int32_t(i + 1));
  return out;
}

std::vector<CdnMappingGroup*> CsgSceneContent::GetMappingGroups(CsgMaterialMgr* manager) const {
  std::vector<CdnMappingGroup*> out;
  if (!manager) return out;
  // The collection is held in a local so that it outlives the loop over Values(). The pointers are
  // copied one by one because a list of CsgMappingGroup pointers does not convert to one of
  // CdnMappingGroup pointers; the groups themselves are not copied.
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
// Two overloads, so that the const queries and the setters share one test without casting
// constness away.
CsgFileTexture* AsFileTexture(CsgTexture* t) { return dynamic_cast<CsgFileTexture*>(t); }
const CsgFileTexture* AsFileTexture(const CsgTexture* t) { return dynamic_cast<const CsgFileTexture*>(t); }
}  // namespace

// Null ends in MaterialOther; GetTextureKind, by contrast, has TextureNone for it.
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
  // Tested before the plain file texture: an extracted texture that is also a CsgFileTexture would
  // otherwise be reported as TextureFile and its source shots overlooked.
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

// Const because it changes the texture and not this object, which has no state. A texture that is
// not a file texture is silently left alone.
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
    // The reload flag is raised after the release, so nothing done while releasing can clear it
    // again.
    t->ReleaseAll();
    t->SetReloadNeeded(true);
  }
}

// A plain file texture has no source shots and gives an empty list, as null does.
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

CdnEntity* CsgSceneContent::CreateShotCamera(CdnShot& shot) {
  // Accepts a plain or plane shot with fewer than two frames; a shot with 2 frames gives null. The
  // test comes before the allocation, so a refusal leaves nothing to free.
  if ((shot.GetKind() != ShotPlain && shot.GetKind() != ShotPlane) || shot.GetFrameCount() >= 2) return nullptr;
  auto* camera = new CsgCamera;
  // Both sizes must be positive: 640 by 0 takes the other branch, which leaves the shot's placed
  // flag as it is.
  if (shot.GetWidth() > 0 && shot.GetHeight() > 0) {
    CsgShotCamEditor(camera).BindShot(shot);
    shot.SetPlaced(true);
  } else {
    // A photo of unknown size: posed as its shot, still the camera of it.
    camera->SetName(GetFileTitle(shot.GetImageFile()));
    // The pose is set before the image window is read, so the window reflects whatever the pose
    // changed in the camera.
    CsgFreeCamEditor(camera).SetPose(shot.GetCamera());
    double l, r, b, t;
    camera->GetImageWindow(l, r, b, t);
    // The window just read goes back in unchanged, together with the shot's id, which ties the
    // camera to its shot.
    camera->BindImage(shot.GetImageFile(), l, r, b, t, 0, 0, shot.GetId());
  }
  return camera;
}

bool CsgSceneContent::SetTransform(CdnEntity* node, const CdnSceneTransform& value) {
  auto* n = dynamic_cast<CsgTransformed*>(node);
  if (!n) return false;
  SetSceneTransform(n->GetTransform(), value);
  return true;
}

// The group answers with a negative value when it does not take the node. False therefore covers a
// wrong class on either side as well as a refusal by the group.
bool CsgSceneContent::AddChild(CdnEntity* parent, CdnEntity* child) {
  auto* group = dynamic_cast<CsgGroup*>(parent);
  auto* node = dynamic_cast<CsgTransformed*>(child);
  return group && node && group->AddChild(node) >= 0;
}

// The conversion to CdnEntity needs the full definition of CsgGroup; callers can do with a forward
// declaration.
CdnEntity* CsgSceneContent::GetGroupNode(CsgGroup* group) { return group; }

int CsgSceneContent::GetFaceCount(const CdnEntity* mesh) {
  const auto* node = dynamic_cast<const CsgMesh*>(mesh);
  return node ? node->GetFaceCount() : 0;
}

bool CsgSceneContent::SetFacesOwner(CdnEntity* mesh, const std::vector<std::int32_t>& faceNumbers,
                                    std::int32_t mappingGroupId) {
  auto* node = dynamic_cast<CsgMesh*>(mesh);
  if (!node) return false;
  // Numbers start at 1, so 1 and 3 reach faces 0 and 2. A number for which GetFace gives null is
  // skipped, and the result is still true.
  for (std::int32_t number : faceNumbers)
    if (CdnFace* face = node->GetFace(number - 1)) face->SetOwner(mappingGroupId);
  // Once after the loop and not per face; the caches must not outlive the owners they were built
  // from.
  node->InvalidateCaches();
  return true;
}

CdnEntity* CsgSceneContent::CreateLocatorNode(CdnDatabase* database, std::int32_t locatorId, const CdnEntity* parent) {
  auto* node = new CsgLocator(database);
  // The id must be set before GetLocator, which has nothing else to find the locator by.
  node->SetLocatorId(locatorId);
  const CdnLocator* locator = node->GetLocator();
  // An id without a locator is not an error: the node is placed at the world origin.
  CdnVect3<double> p = locator ? locator->position : CdnVect3<double>(0, 0, 0);
  // The locator's position is a world point, while the node's translation counts in its parent's
  // frame. Under a parent that is only moved by (10, 0, 0), a locator at (12, 0, 0) gives the
  // translation (2, 0, 0). The node is not attached here, so the parent passed must be the one it
  // is later added to.
  if (const auto* group = dynamic_cast<const CsgTransformed*>(parent)) p = group->PointFromWorld(p);
  node->GetTransform().SetTranslation(p);
  return node;
}

CdnEntity* CsgSceneContent::CreateWorldSpace(const CdnWorldSpaceDesc& desc) {
  auto* space = new CsgWorldSpace;
  // The result can be ignored: the cast inside cannot fail on an object just made as a
  // CsgWorldSpace.
  SetWorldSpace(space, desc);
  return space;
}

bool CsgSceneContent::SetWorldSpace(CdnEntity* node, const CdnWorldSpaceDesc& desc) {
  auto* space = dynamic_cast<CsgWorldSpace*>(node);
  if (!space) return false;
  space->SetOrigin(desc.origin);
  space->SetFirstAxis(desc.firstAxis[0], desc.firstAxis[1], desc.firstAxis[2]);
  space->SetSecondAxis(desc.secondAxis[0], desc.secondAxis[1], desc.secondAxis[2]);
  // Code 0 is what a document gives for a missing axis.
  space->SetAxisCodes(desc.firstAxisCode > 0 ? desc.firstAxisCode : -1,
                      desc.secondAxisCode > 0 ? desc.secondAxisCode : -1);
  // One stored distance fills both the reference and the validated value, and GetWorldSpace reads
  // the validated one back, so the number survives loading and saving.
  if (desc.hasReferenceDistance) {
    space->SetScaleLocators(desc.referenceEntities[0], desc.referenceEntities[1]);
    space->SetReferenceDistance(desc.referenceDistance);
    space->SetValidatedDistance(desc.referenceDistance);
  } else {
    // Clears locators that a reused node may still hold; its two distances stay as they were.
    space->SetScaleLocators(-1, -1);
  }
  return true;
}

bool CsgSceneContent::IsWorldSpaceValid(CdnDatabase* database, const CdnEntity* node) {
  const auto* space = dynamic_cast<const CsgWorldSpace*>(node);
  return space && space->IsValid(database, nullptr);
}

// Returns the new group's id, or -1, the same value that marks a face without a group. The
// material is not tested here and goes to the manager as given, null included.
std::int32_t CsgSceneContent::CreateMappingGroup(CsgMaterialMgr* manager, CdnEntity* mesh, CdnMaterial* material) {
  if (!manager || !mesh) return -1;
  return manager->CreateMappingGroup(mesh, material, CdnString());
}

// The colour is packed as 0xRRGGBB: red 255, green 128, blue 0 become 0xFF8000. Components must
// lie in 0 to 255, or they spill into their neighbours. A texture in the description is not
// applied here; SetMaterialTexture attaches it.
CdnMaterial* CsgSceneContent::CreateColorMaterial(const CdnColorMaterialDesc& desc) {
  auto* material = new CsgTexturableColorMaterial;
  material->SetTransparency(desc.transparency);
  // A textured material saved without a colour keeps white, which leaves the
  // texture's own colours (the texture modulates the colour).
  if (desc.hasColor)
    material->SetColor((std::int32_t(desc.red) << 16) | (std::int32_t(desc.green) << 8) | std::int32_t(desc.blue));
  material->SetFlag(FlagSaved, true);
  return material;
}

CsgTexture* CsgSceneContent::CreateFileTexture() { return new CsgFileTexture; }

// Copies the shot pointers into the collection type that SetShots takes; the shots stay shared
// with the caller. GetTextureSourceShots reads this list back.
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

void CsgSceneContent::DetachMaterial(CdnDatabase* database, CdnMaterial* material) {
  CsgMaterialMgr* manager = database ? database->GetSceneLink() : nullptr;
  if (!manager || !material) return;
  std::vector<std::int32_t> groups;
  manager->CollectMappingGroupIdsOfMaterial(material, groups);
  // Without a group that uses the material no face can refer to it, which spares the walk over the
  // whole database.
  if (groups.empty()) return;
  for (auto it = database->GetEntityIterator(); !it.IsDone(); it.Next()) {
    auto* mesh = dynamic_cast<CsgMesh*>(it.Current());
    if (!mesh) continue;
    // Tracked per mesh, so that meshes without an affected face keep their caches.
    bool changed = false;
    for (CdnFace* face : mesh->GetFaces())
      if (std::find(groups.begin(), groups.end(), face->owner) != groups.end()) {
        // With groups 4 and 9 collected, face owners 4, 2, 9 become -1, 2, -1. The mapping groups
        // themselves are not removed here.
        face->SetOwner(-1);
        changed = true;
      }
    if (changed) mesh->InvalidateCaches();
  }
}

bool CsgSceneContent::IsSceneMaterial(const CdnMaterial* material) const {
  return dynamic_cast<const CsgMaterial*>(material) != nullptr;
}

}  // namespace scenegraph
}  // namespace zp
