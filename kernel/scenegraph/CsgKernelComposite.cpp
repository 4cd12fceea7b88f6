// The kernel's operations that gather their arguments from the scene or the
// database, submit several actions as one undo step, or build new content
// before submitting it.
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnEntity.h"
#include "database/elements/CdnShot.h"
#include "imaging/model/CdnImageT.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgMaterialMgr.h"
#include "scenegraph/halfedge/CdnTopoMesh.h"
#include "kernel/scenegraph/CsgKernel.h"
#include "kernel/scenegraph/CsgKernelScene_Itf.h"
#include "kernel/scenegraph/CsgMappingActions.h"
#include "kernel/scenegraph/CsgSelectionActions.h"
#include "scenegraph/nodes/CsgNotifiers.h"
#include "scenegraph/nodes/CsgTransformed.h"

namespace zp {
// Turns selection, deletion and duplication requests into undoable actions, and answers two
// read-only questions: which shots lie near a given one, and where a material's texture snapshot
// belongs. The selection to be replaced is read from the scene or the material manager while the
// action's arguments are put together. Operations made of several actions wrap them between
// BeginActionGroup and EndActionGroup, and these groups nest, since DuplicateObjects calls
// DuplicateMaterialCopy, which opens its own. New elements are handed over through AddObject and
// AddMaterial, after which they are only referred to and must not be freed here.
inline namespace scenegraph_kernel {

namespace {

// Without a scene the list is empty, so the actions built from it still receive a valid previous
// selection.
std::vector<CdnEntity*> SelectedNodesOf(CsgKernelScene_Itf* scene) {
  std::vector<CdnEntity*> nodes;
  if (scene) scene->CollectSelectedEntities(nodes);
  return nodes;
}

// A copy of the image in RGBA bytes, RGBA reals or colour bytes.
CdnImage* CopyTextureImage(const CdnImage& source) {
  // The pixel kind alone chooses the static_cast, so it must match the real class of the image. A
  // new kind needs its own case, or it is copied as a colour image.
  switch (source.GetPixelKind()) {
    case PixelRGBA: return new CdnImageRGBA(static_cast<const CdnImageRGBA&>(source));
    case PixelRGBA32: return new CdnImageRGBA32(static_cast<const CdnImageRGBA32&>(source));
    default: return new CdnImageColor(source);
  }
}

// The material name as one file-name component: separators become '_', and
// names that would step out of the folder get a leading '_'.
CdnString SnapshotFileComponent(const CdnString& name) {
  std::u16string text = name.Text();
  for (char16_t& c : text)
    if (c == u'/' || c == u'\\' || c == 0) c = u'_';
  // This runs after the replacement, so "../x" is already ".._x" and needs no prefix. ".." becomes
  // "_.." and an empty name becomes "_".
  if (text.empty() || text == u"." || text == u"..") text.insert(text.begin(), u'_');
  return CdnString(text);
}

}  // namespace

void CsgKernel::ResetObjectsSelection() {
  // No action group is opened here; a caller that wants both resets in one undo step has to open
  // it.
  DoAction(new CsgResetTransformedSelectionAction(SelectedNodesOf(m_scene)));
  ResetMappingGroupSelection();
}

void CsgKernel::NewObjectsSelection(const std::vector<CdnEntity*>& entities) {
  DoAction(new CsgNewTransformedSelectionAction(SelectedNodesOf(m_scene), entities));
}

void CsgKernel::SelectOnly(CdnEntity* node) {
  // The group lets one Undo bring back the materials, the mapping groups and the nodes that were
  // selected before.
  BeginActionGroup(CdnString(u"NewTransformedSelection"));
  DoAction(
      new CsgResetMaterialSelectionAction(m_scene ? m_scene->GetSelectedMaterials() : std::vector<CdnElementNamed*>()));
  DoAction(new CsgResetMappingGroupSelectionAction(m_scene ? m_scene->GetSelectedMappingGroups()
                                                           : std::vector<CdnElementNamed*>()));
  DoAction(new CsgNewTransformedSelectionAction(SelectedNodesOf(m_scene), node));
  EndActionGroup();
}

void CsgKernel::SelectAllOfMode() {
  BeginActionGroup(CdnString());
  const int mode = m_scene ? m_scene->GetSelectionMode() : 0;
  std::vector<CdnEntity*> nodes;
  if (mode == 16)
    nodes = CollectMeshes();
  else if (mode == 32)
    nodes = CollectLocators();
  // Other modes, or a scene with nothing of the wanted sort, leave the current selection as it is
  // instead of clearing it.
  if (!nodes.empty()) NewObjectsSelection(nodes);
  EndActionGroup();
}

void CsgKernel::ResetMappingGroupSelection() {
  CsgMaterialMgr* manager = GetMaterialMgr();
  if (!manager) return;
  CdnBitVector previous, cleared;
  // The order matters: the old state must be read before the clear, and the cleared state after
  // it. The manager is already cleared when the pair is submitted.
  manager->GetMappingGroupSelection(previous);
  manager->ClearMappingGroupSelection();
  manager->GetMappingGroupSelection(cleared);
  NewMappingGroupSelection(previous, cleared);
}

void CsgKernel::NewFacesSelection(const std::vector<CdnEntity*>& meshes, const std::vector<std::int32_t>& indices) {
  // The previous side covers the selected meshes only, while the reset operations below go over
  // the meshes from CollectMeshes. The edge and vertex versions work the same way.
  DoAction(new CsgNewFacesSelectionAction(m_scene, CollectSelectedMeshes(), meshes, indices));
}

void CsgKernel::NewEdgesSelection(const std::vector<CdnEntity*>& meshes, const std::vector<std::int32_t>& indices) {
  DoAction(new CsgNewEdgesSelectionAction(m_scene, CollectSelectedMeshes(), meshes, indices));
}

void CsgKernel::NewVerticesSelection(const std::vector<CdnEntity*>& meshes, const std::vector<std::int32_t>& indices) {
  DoAction(new CsgNewVerticesSelectionAction(m_scene, CollectSelectedMeshes(), meshes, indices));
}

void CsgKernel::ResetFacesSelection() { DoAction(new CsgResetFacesSelectionAction(m_scene, CollectMeshes())); }

void CsgKernel::ResetEdgesSelection() { DoAction(new CsgResetEdgesSelectionAction(m_scene, CollectMeshes())); }

void CsgKernel::ResetVerticesSelection() { DoAction(new CsgResetVerticesSelectionAction(m_scene, CollectMeshes())); }

void CsgKernel::DeleteEntities(const std::vector<CdnEntity*>& entities) {
  BeginActionGroup(CdnString(u" "));
  std::vector<CdnEntity*> copy(entities.begin(), entities.end());
  // The action expands groups into their leaves itself, so callers may pass groups. An empty list
  // submits nothing, but the group is still opened and closed.
  if (!copy.empty()) DoAction(new CsgDeleteEntitiesAction(copy));
  EndActionGroup();
}

void CsgKernel::DuplicateMaterial(CdnMaterial* material) { DuplicateMaterialCopy(material); }

// Returns null only for a null material. A material that is not a CsgTexturableColorMaterial
// yields a copy that carries just the name.
CsgMaterial* CsgKernel::DuplicateMaterialCopy(CdnMaterial* material) {
  if (!material) return nullptr;
  BeginActionGroup(CdnString(u"Duplicate Material"));
  auto* copy = new CsgTexturableColorMaterial;
  copy->SetName(material->GetName());
  if (auto* source = dynamic_cast<CsgTexturableColorMaterial*>(material)) {
    const CdnTexturableColor& colour = source->GetTexturableColor();
    // A texture that is not a CsgFileTexture counts as none here, so such a material is copied by
    // its colour.
    auto* texture = colour.HasTexture() ? dynamic_cast<CsgFileTexture*>(colour.GetTexture()) : nullptr;
    if (texture) {
      CsgFileTexture* newTexture = nullptr;
      // The derived class is tested first; treated as a plain file texture, the copy would lose
      // its list of shots.
      if (auto* extracted = dynamic_cast<CsgFileTextureExtracted*>(texture)) {
        auto* newExtracted = new CsgFileTextureExtracted;
        newExtracted->SetShots(extracted->GetShots());
        newTexture = newExtracted;
      } else {
        newTexture = new CsgFileTexture;
      }
      // The copy owns an image of its own.
      if (texture->HasImage()) newTexture->SetImage(CopyTextureImage(*texture->GetImage()));
      newTexture->SetScales(texture->GetFirstScale(), texture->GetSecondScale());
      // The texture is submitted before the material refers to it, and the material itself follows
      // last.
      AddObject(newTexture, false, false);
      copy->SetTexture(newTexture);
    } else {
      const CdnColor c = colour.GetColor();
      // Blue sits in the low byte: red 0x12, green 0x34 and blue 0x56 give 0x123456.
      copy->SetColor(std::int32_t(c.blue) | std::int32_t(c.green) << 8 | std::int32_t(c.red) << 16);
    }
  }
  AddMaterial(copy);
  EndActionGroup();
  return copy;
}

void CsgKernel::DuplicateObjects(const std::vector<CdnEntity*>& entities, const CdnVect3<double>& offset) {
  BeginActionGroup(CdnString(u"Duplicate"));
  CsgMaterialMgr* manager = GetMaterialMgr();
  CdnDatabase* db = GetDatabase();
  std::vector<CdnEntity*> clones;
  for (CdnEntity* entity : entities) {
    // Entities without a topological mesh are skipped, and without a scene nothing is duplicated.
    if (!m_scene || !m_scene->GetTopoMesh(entity)) continue;
    CdnEntity* clone = entity->Clone();
    if (!clone) continue;
    // The clone is moved before it is added, so it enters the scene already in place.
    if (auto* node = dynamic_cast<CsgTransformed*>(clone)) node->GetTransform().Translate(offset);
    AddObject(clone, true, false);
    clones.push_back(clone);
    if (!manager || !db) continue;
    std::vector<CsgMappingGroup*> groups;
    manager->CollectMappingGroupsOfMesh(entity->GetId(), groups);
    // Value copies: the groups created below join the same list.
    std::vector<CsgMappingGroup> sources;
    for (CsgMappingGroup* group : groups)
      sources.push_back(*group);
    for (const CsgMappingGroup& group : sources) {
      CsgMaterial* material = nullptr;
      // An id of -1 means no material. Each group gets its own copy, so two groups sharing a
      // material end up with two.
      if (group.GetMaterialId() != -1) material = DuplicateMaterialCopy(db->GetMaterial(group.GetMaterialId()));
      std::vector<CdnFace*> faces;
      // The faces are looked up on the clone by the id of the source group, so this relies on the
      // cloned faces still carrying that owner id.
      if (CdnTopoMesh* topo = m_scene->GetTopoMesh(clone)) topo->GetFacesOfOwner(group.GetId(), faces);
      // Through the create action, so that one Undo takes the whole
      // duplicate back; its parameters are passed crossed, as it stores them.
      DoAction(new CsgCreateMappingGroupAction(m_scene, clone, material, faces, group.GetUVRatio(), group.GetVScale(),
                                               group.GetName()));
    }
  }
  {
    CsgChangeMappingGroupNotifier changed;
    Publish(&changed);
  }
  SelectObjects(clones);
  EndActionGroup();
}

void CsgKernel::CollectNeighbourShots(std::set<std::int32_t>& ids, std::int32_t shotId, int span) {
  CdnDatabase* db = GetDatabase();
  if (!db) return;
  // Span 3 follows the iterator, so gaps in the ids do not matter: with shots 4, 7 and 9, shot 7
  // gives 4, 7 and 9. An unknown id adds nothing.
  if (span == 3) {
    auto it = db->GetShotIterator();
    if (!it.Seek(shotId)) return;
    ids.insert(shotId);
    it.Next();
    if (!it.IsDone()) ids.insert(it.CurrentId());
    auto back = db->GetShotIterator();
    back.Seek(shotId);
    // A fresh iterator stands on the first shot; the comparison keeps Previous from stepping in
    // front of it.
    if (back.CurrentId() != db->GetShotIterator().CurrentId()) {
      back.Previous();
      if (!back.IsDone()) ids.insert(back.CurrentId());
    }
    return;
  }
  // Other spans count in ids, so a gap is not bridged: span 5 around 10 tries 8 to 12. Here even
  // the centre shot needs a valid camera.
  const int reach = span == 5 ? 2 : 3;
  for (int offset = -reach; offset <= reach; ++offset) {
    CdnShot* shot = db->GetShot(shotId + offset);
    if (shot && shot->GetCamera().IsValid()) ids.insert(shotId + offset);
  }
}

CdnString CsgKernel::GetTextureSnapshotPath(const CdnMaterial* material) {
  const CdnPreferences* preferences = GetPreferences();
  std::u16string folder = preferences ? preferences->GetWorkingDir().Text() : std::u16string();
  CdnString extension(u".png");
  if (auto* textured = dynamic_cast<const CsgTexturableColorMaterial*>(material)) {
    const CdnTexturableColor& colour = textured->GetTexturableColor();
    if (auto* texture = dynamic_cast<CsgFileTexture*>(colour.GetTexture());
        texture && texture->HasImage() && texture->GetImage()->GetPixelKind() == PixelRGBA32)
      extension = CdnString(u".exr");
  }
  // Trailing separators are dropped so that exactly one is added: "D:/job//" and "wall/1" give
  // "D:/job/wall_1.png". FillWidgetItemState compares texture file names with this result, so the
  // format must stay stable.
  while (!folder.empty() && (folder.back() == u'/' || folder.back() == u'\\'))
    folder.pop_back();
  CdnString path(folder);
  // Without a working folder the file stays relative rather than at the root.
  if (!folder.empty()) path += u'/';
  path += SnapshotFileComponent(material ? material->GetName() : CdnString());
  path += extension;
  return path;
}

}  // namespace scenegraph_kernel
}  // namespace zp
