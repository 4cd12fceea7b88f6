/*
 * Undoable edits of mapping groups, texture coordinates and face orientation. Group actions keep
 * copies of a group's data with its id and name, and reach the group through the material manager
 * by id. Texture-coordinate actions address corners by face and vertex position, since the records
 * themselves may be replaced between undo and redo; this needs the mesh to have the same face and
 * vertex order each time an action is applied. After changing a mesh they invalidate its caches
 * and publish a notifier.
 */
#include "kernel/scenegraph/CsgMappingActions.h"

#include "database/contours/CdnNameElementAction.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnEntity.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgMaterialMgr.h"
#include "scenegraph/halfedge/CdnTopoMesh.h"
#include "scenegraph/halfedge/CdnTopoMeshEditor.h"
#include "kernel/scenegraph/CsgKernelScene_Itf.h"
#include "scenegraph/nodes/CsgNotifiers.h"

#include <set>
#include <unordered_map>

namespace zp {
inline namespace scenegraph_kernel {

// The id and name are not copied, so an action that has to bring a group back stores these two
// separately.
void CsgCopyMappingData(const CdnMappingGroup& from, CdnMappingGroup& to) {
  to.SetSelected(from.IsSelected());
  to.SetMode(from.GetMode());
  to.SetMeshId(from.GetMeshId());
  to.SetMaterialId(from.GetMaterialId());
  to.SetVScale(from.GetVScale());
  to.SetUVRatio(from.GetUVRatio());
}

// Marks what depends on the group as out of date: the faces of its material and the caches of its
// mesh. An id of -1 means that the group has none. The mesh part also needs a scene, and an entity
// without a half-edge mesh is left out.
void CsgInvalidateMappingGroupUsers(const CdnMappingGroup& group, CdnDatabase* database, CsgKernelScene_Itf* scene) {
  if (!database) return;
  if (group.GetMaterialId() != -1)
    if (auto* material = dynamic_cast<CsgMaterial*>(database->GetMaterial(group.GetMaterialId())))
      material->SetFacesChanged(true);
  if (group.GetMeshId() != -1 && scene)
    if (CdnEntity* mesh = database->GetEntity(group.GetMeshId()); mesh && scene->GetTopoMesh(mesh))
      scene->InvalidateMeshCaches(mesh);
}

namespace {

CdnTopoMesh* MappingTopoMesh(CsgKernelScene_Itf* scene, CdnEntity* mesh) {
  return scene && mesh ? scene->GetTopoMesh(mesh) : nullptr;
}

// The half-edge of the corner key, or null.
CdnHalfEdge* CornerHalfEdge(CdnTopoMesh* topo, const CsgCornerKey& key) {
  // The key is a face position followed by a vertex position. Both must resolve before the face is
  // asked for its half-edge at that vertex.
  CdnFace* face = topo->GetFace(key.first);
  CdnVertex* vertex = topo->GetVertex(key.second);
  return face && vertex ? face->GetHalfEdgeAt(vertex) : nullptr;
}

// Positions of the mesh's faces and vertices, looked up once per pass (the
// mesh's own index search is linear, which made large meshes quadratic).
class CsgMeshPositions {
public:
  // The maps are a snapshot of the two lists. An instance must not outlive a change to the mesh's
  // faces or vertices, or its positions no longer match.
  explicit CsgMeshPositions(const CdnTopoMesh* topo) {
    for (std::size_t i = 0; i < topo->faces.size(); ++i)
      m_faces.emplace(topo->faces[i], static_cast<std::int32_t>(i));
    for (std::size_t i = 0; i < topo->vertices.size(); ++i)
      m_vertices.emplace(topo->vertices[i], static_cast<std::int32_t>(i));
  }
  // Gives -1 for a face that is not in the mesh, null included.
  std::int32_t Face(const CdnFace* face) const {
    auto it = m_faces.find(face);
    return it == m_faces.end() ? -1 : it->second;
  }
  CsgCornerKey Corner(const CdnHalfEdge* h) const {
    auto it = m_vertices.find(h->vertex);
    return {Face(h->face), it == m_vertices.end() ? -1 : it->second};
  }

private:
  std::unordered_map<const CdnFace*, std::int32_t> m_faces;
  std::unordered_map<const CdnVertex*, std::int32_t> m_vertices;
};

}  // namespace

// ------------------------------------------------------- clean-up of groups

void CsgCheckMapGrpExistanceAction::Execute() {
  // A group is in use when at least one face of the mesh has the group's id as its owner. Groups
  // in use stay; the others are recorded and deleted.
  CsgMaterialMgr* manager = GetMaterialMgr();
  CdnDatabase* db = GetDatabase();
  if (!manager || !db) return;
  std::vector<CsgMappingGroup*> groups;
  manager->CollectMappingGroupsOfMesh(m_meshId, groups);
  CdnTopoMesh* topo = MappingTopoMesh(GetScene(), db->GetEntity(m_meshId));
  for (CsgMappingGroup* group : groups) {
    if (group->GetMeshId() != m_meshId) continue;
    bool used = false;
    // When the mesh entity is gone or has no half-edge mesh there is no face to look at, so used
    // stays false and its groups are removed.
    if (topo)
      for (const CdnFace* face : topo->faces)
        if (face->GetOwner() == group->GetId()) {
          used = true;
          break;
        }
    if (used) continue;
    // Data, name and id are saved before the delete, after which the group pointer must not be
    // used. The three lists run in parallel: entry i of each belongs to the same group.
    CsgMappingGroup copy;
    CsgCopyMappingData(*group, copy);
    m_groups.push_back(copy);
    m_names.push_back(group->GetName());
    m_ids.push_back(group->GetId());
    manager->DeleteMappingGroup(group->GetId());
  }
  PublishUpdate();
}

void CsgCheckMapGrpExistanceAction::Undo() {
  CsgMaterialMgr* manager = GetMaterialMgr();
  if (!manager) return;
  for (std::size_t i = 0; i < m_groups.size(); ++i) {
    auto* group = new CsgMappingGroup;
    CsgCopyMappingData(m_groups[i], *group);
    // Named before it goes in, so that the database registers that name.
    group->SetName(m_names[i]);
    // The old id is tried first, because faces and other actions may refer to it. If it cannot be
    // restored, the id newly given replaces it in m_ids, so that Redo deletes the right group.
    if (!manager->RestoreMappingGroup(group, m_ids[i])) m_ids[i] = manager->AddMappingGroup(group);
    CsgInvalidateMappingGroupUsers(*group, GetDatabase(), GetScene());
  }
  PublishUpdate();
}

// Deletes the recorded ids without searching again, so redo removes exactly the groups that Undo
// brought back.
void CsgCheckMapGrpExistanceAction::Redo() {
  if (CsgMaterialMgr* manager = GetMaterialMgr())
    for (std::int32_t id : m_ids)
      manager->DeleteMappingGroup(id);
  PublishUpdate();
}

// ------------------------------------------------------------ create group

CsgCreateMappingGroupAction::CsgCreateMappingGroupAction(CsgKernelScene_Itf* scene, CdnEntity* mesh,
                                                         CsgMaterial* material, const std::vector<CdnFace*>& faces,
                                                         float firstParameter, float secondParameter,
                                                         const CdnString& name)
    : m_requestedName(name),
      m_mesh(mesh),
      m_material(material),
      m_firstParameter(firstParameter),
      m_secondParameter(secondParameter) {
  // Owners are recorded here, before Execute overwrites them. Faces are kept by position, and a
  // face that does not belong to the mesh is left out, so it is never given the new group either.
  if (CdnTopoMesh* topo = MappingTopoMesh(scene, mesh)) {
    const CsgMeshPositions positions(topo);
    for (const CdnFace* face : faces) {
      const int index = positions.Face(face);
      if (index >= 0) m_previousOwners.emplace(index, face->GetOwner());
    }
  }
}

// Gives one owner to all the recorded faces. The saved owners stay untouched in m_previousOwners
// for Undo.
void CsgCreateMappingGroupAction::SetOwners(std::int32_t owner) {
  CdnTopoMesh* topo = MappingTopoMesh(GetScene(), m_mesh);
  if (!topo) return;
  for (const auto& [index, previous] : m_previousOwners) {
    (void)previous;
    if (CdnFace* face = topo->GetFace(index)) face->SetOwner(owner);
  }
}

void CsgCreateMappingGroupAction::Execute() {
  CsgMaterialMgr* manager = GetMaterialMgr();
  if (!manager) return;
  // The manager may settle on a name other than the requested one, which is why the name is read
  // back into m_groupName below.
  m_groupId = manager->CreateMappingGroup(m_mesh, m_material, m_requestedName);
  CsgMappingGroup* group = manager->GetMappingGroup(m_groupId);
  if (!group) return;
  if (m_material) group->SetMode(2);
  // The first argument goes to the second parameter and the second to the
  // first, as the projections pass them.
  group->SetUVRatio(m_firstParameter);
  group->SetVScale(m_secondParameter);
  // Taken once the mode and both parameters are set, since Redo rebuilds the group from this copy
  // alone.
  CsgCopyMappingData(*group, m_snapshot);
  m_groupName = group->GetName();
  SetOwners(m_groupId);
  PublishUpdate();
}

// The faces get their own earlier owners back before the group is deleted, so no recorded face is
// left naming a deleted group. Two faces that came from groups 5 and 7 return to 5 and 7.
void CsgCreateMappingGroupAction::Undo() {
  if (CdnTopoMesh* topo = MappingTopoMesh(GetScene(), m_mesh))
    for (const auto& [index, previous] : m_previousOwners)
      if (CdnFace* face = topo->GetFace(index)) face->SetOwner(previous);
  CsgMaterialMgr* manager = GetMaterialMgr();
  if (manager && manager->GetMappingGroup(m_groupId)) {
    manager->DeleteMappingGroup(m_groupId);
    PublishUpdate();
  }
}

void CsgCreateMappingGroupAction::Redo() {
  CsgMaterialMgr* manager = GetMaterialMgr();
  if (!manager) return;
  // Rebuilds the group from the snapshot instead of calling CreateMappingGroup again, which keeps
  // its name and, where possible, its id. The owners are set last because m_groupId may have
  // changed on the line before.
  auto* group = new CsgMappingGroup;
  CsgCopyMappingData(m_snapshot, *group);
  group->SetName(m_groupName);
  if (!manager->RestoreMappingGroup(group, m_groupId)) m_groupId = manager->AddMappingGroup(group);
  SetOwners(m_groupId);
  PublishUpdate();
}

// ------------------------------------------------------------ change group

CsgChangeMappingGroupAction::CsgChangeMappingGroupAction(const CsgMappingGroup& oldData, const CsgMappingGroup& newData,
                                                         std::int32_t groupId)
    : m_groupId(groupId) {
  // Both states are copied, so the caller's objects may change or go away after construction.
  CsgCopyMappingData(oldData, m_old);
  CsgCopyMappingData(newData, m_new);
}

// Looks the group up by id on every call, because undoing another action may have replaced the
// object. If the group does not exist, nothing is changed or published.
void CsgChangeMappingGroupAction::Apply(const CsgMappingGroup& data) {
  CsgMaterialMgr* manager = GetMaterialMgr();
  CsgMappingGroup* group = manager ? manager->GetMappingGroup(m_groupId) : nullptr;
  if (!group) return;
  CsgCopyMappingData(data, *group);
  PublishUpdate();
  CsgInvalidateMappingGroupUsers(*group, GetDatabase(), GetScene());
}

void CsgChangeMappingGroupAction::Execute() { Apply(m_new); }

void CsgChangeMappingGroupAction::Undo() { Apply(m_old); }

// ------------------------------------------------------------ rename group

CsgChangeMappingGroupNameAction::CsgChangeMappingGroupNameAction(CsgMappingGroup* group, const CdnString& name)
    : m_groupId(group ? group->GetId() : -1), m_newName(name), m_oldName(group ? group->GetName() : CdnString()) {}

void CsgChangeMappingGroupNameAction::Execute() {
  CsgKernel* kernel = GetKernel();
  CdnDatabase* db = GetDatabase();
  if (!kernel || !db) return;
  CdnElementNamed* element = db->GetNamedElement(m_groupId);
  if (element) {
    // Read again at execution, since the name may have changed after the action was constructed.
    m_oldName = element->GetName();
    // The main kernel renames (unique naming, item refresh, renamed
    // notifier); without one the database renames alone.
    if (auto* naming = dynamic_cast<CdnElementNaming*>(kernel->GetOwningKernel()))
      naming->RenameElement(m_groupId, m_newName);
    else
      db->RenameElement(m_groupId, m_newName);
    // Unique naming may have altered the requested name. Keeping the name really given lets Redo
    // set that one directly.
    m_newName = element->GetName();
  }
  CsgChangeMappingGroupNotifier changed;
  Publish(&changed);
}

void CsgChangeMappingGroupNameAction::SetNameDirectly(const CdnString& name) {
  // Through the database, which releases the name it replaces and registers
  // this one, so that later unique names stay right; no renamed notifier.
  CsgMaterialMgr* manager = GetMaterialMgr();
  if (manager && manager->GetMappingGroup(m_groupId)) manager->GetDatabase()->RenameElement(m_groupId, name);
  CsgChangeMappingGroupNotifier changed;
  Publish(&changed);
}

void CsgChangeMappingGroupNameAction::Undo() { SetNameDirectly(m_oldName); }

void CsgChangeMappingGroupNameAction::Redo() { SetNameDirectly(m_newName); }

// ------------------------------------------------------- transform of UVs

CsgTransformUVAction::CsgTransformUVAction(CsgKernelScene_Itf* scene, CdnEntity* mesh, const CsgUVOldValues& oldValues)
    : m_mesh(mesh) {
  CdnTopoMesh* topo = MappingTopoMesh(scene, mesh);
  if (!topo) return;
  // A new stamp value marks the records already visited in this pass. A record shared by several
  // corners is therefore stored once, under the first corner that reaches it.
  const std::int32_t s = ++topo->stamp;
  const CsgMeshPositions positions(topo);
  std::vector<CdnHalfEdge*> corners;
  for (CdnFace* face : topo->faces) {
    corners.clear();
    face->CollectHalfEdges(corners);
    for (CdnHalfEdge* h : corners) {
      CdnUV* uv = h->GetUV();
      if (!uv || uv->stamp == s) continue;
      uv->stamp = s;
      auto old = oldValues.find(uv);
      // Only records for which the caller supplied an old value take part.
      if (old == oldValues.end()) continue;
      const CsgCornerKey key = positions.Corner(h);
      // The old value is paired with the present selected flag, so the before and after records
      // differ in value but not in selection. The mesh already holds the transformed values at
      // this point, which is why the after record is a plain copy.
      CdnUV before(old->second);
      before.selected = uv->selected;
      m_before[key] = before;
      m_after[key] = *uv;
    }
  }
}

void CsgTransformUVAction::Apply(const std::map<CsgCornerKey, CdnUV>& records) {
  CsgKernelScene_Itf* scene = GetScene();
  CdnTopoMesh* topo = MappingTopoMesh(scene, m_mesh);
  if (!topo) return;
  for (const auto& [key, record] : records) {
    CdnHalfEdge* h = CornerHalfEdge(topo, key);
    if (!h || !h->GetUV()) continue;
    // Writes into the existing record instead of replacing it, so corners that share it go on
    // sharing it.
    h->GetUV()->SetValue(record.value);
    h->GetUV()->SetSelected(record.selected);
  }
  // Every corner that shares a changed record sees the new value.
  for (CdnFace* face : topo->faces)
    face->RebuildCornerUVs();
  scene->InvalidateMeshCaches(m_mesh);
  CsgUVSelectionChangedNotifier changed;
  Publish(&changed);
}

void CsgTransformUVAction::Undo() { Apply(m_before); }

void CsgTransformUVAction::Redo() { Apply(m_after); }

// ------------------------------------------------------- merge and split UVs

CsgUVSharingAction::CsgUVSharingAction(CsgKernelScene_Itf* scene, CdnEntity* mesh, const std::vector<CdnFace*>& faces)
    : m_mesh(mesh), m_faces(faces) {
  // Numbers each distinct record from 1 and notes which number every corner uses, so sharing is
  // stored without pointers. Two triangles of a quad that share two records give six corners but
  // four values: 1, 2 and 3 for the first triangle, and 4 for the second one's own corner.
  CdnTopoMesh* topo = MappingTopoMesh(scene, mesh);
  if (!topo) return;
  std::map<const CdnUV*, std::int32_t> numbers;
  std::int32_t next = 1;
  const CsgMeshPositions positions(topo);
  std::vector<CdnHalfEdge*> corners;
  for (CdnFace* face : faces) {
    corners.clear();
    face->CollectHalfEdges(corners);
    for (CdnHalfEdge* h : corners) {
      CdnUV* uv = h->GetUV();
      if (!uv) continue;
      // emplace leaves an existing entry alone, so a record met again keeps its first number and
      // next moves on only for a new one.
      auto [it, added] = numbers.emplace(uv, next);
      if (added) ++next;
      m_beforeValues[it->second] = *uv;
      m_beforeCorners[positions.Corner(h)] = it->second;
      // Corners of other faces that share the record are recorded too, so
      // that undo gives them the one record again.
      for (CdnHalfEdge* other : h->vertex->halfEdges)
        if (other != h && other->face && other->GetUV() == uv) m_beforeCorners[positions.Corner(other)] = it->second;
    }
  }
}

// Lets the subclass edit the mesh, then numbers the records again over the same corners as before.
// Both states thus cover one set of corners and Restore can switch between them. The after maps
// are cleared first, so a repeated call does not mix two results.
void CsgUVSharingAction::Execute() {
  CsgKernelScene_Itf* scene = GetScene();
  CdnTopoMesh* topo = MappingTopoMesh(scene, m_mesh);
  if (!topo) return;
  Edit(topo);
  std::map<const CdnUV*, std::int32_t> numbers;
  std::int32_t next = 1;
  m_afterCorners.clear();
  m_afterValues.clear();
  for (const auto& [key, number] : m_beforeCorners) {
    (void)number;
    CdnHalfEdge* h = CornerHalfEdge(topo, key);
    if (!h || !h->GetUV()) continue;
    auto [it, added] = numbers.emplace(h->GetUV(), next);
    if (added) ++next;
    m_afterValues[it->second] = *h->GetUV();
    m_afterCorners[key] = it->second;
  }
  scene->InvalidateMeshCaches(m_mesh);
  CtxUVChangedNotifier changed;
  Publish(&changed);
}

void CsgUVSharingAction::Restore(const std::map<CsgCornerKey, std::int32_t>& corners,
                                 const std::map<std::int32_t, CdnUV>& values) {
  CsgKernelScene_Itf* scene = GetScene();
  CdnTopoMesh* topo = MappingTopoMesh(scene, m_mesh);
  if (!topo) return;
  // One new record is made per number, and corners with the same number receive the same pointer,
  // which brings the sharing back. New records are built from the stored values because the
  // earlier ones may have been freed.
  std::map<std::int32_t, CdnUV*> made;
  std::set<CdnFace*> touched;
  for (const auto& [key, number] : corners) {
    CdnHalfEdge* h = CornerHalfEdge(topo, key);
    auto value = values.find(number);
    if (!h || value == values.end()) continue;
    // A reference into the map: the first use of a number finds null and fills the entry, and
    // later corners reuse it.
    CdnUV*& record = made[number];
    if (!record) {
      record = new CdnUV(value->second);
      // The mesh owns its records.
      topo->uvs.push_back(record);
    }
    h->SetUV(record);
    touched.insert(h->face);
  }
  // Done after all corners have their records, once per face however many of its corners changed.
  for (CdnFace* face : touched)
    face->RebuildCornerUVs();
  // Frees the records no corner uses any more.
  topo->RebuildUVList();
  scene->InvalidateMeshCaches(m_mesh);
  CtxUVChangedNotifier changed;
  Publish(&changed);
}

void CsgUVSharingAction::Undo() { Restore(m_beforeCorners, m_beforeValues); }

void CsgUVSharingAction::Redo() { Restore(m_afterCorners, m_afterValues); }

// Merging and splitting differ only in this step; the base class records and restores the corners
// for both.
void CsgMergeUVAction::Edit(CdnTopoMesh* topo) {
  CdnTopoMeshEditor editor(topo);
  editor.MergeUVs(m_faces);
}

void CsgSplitUVAction::Edit(CdnTopoMesh* topo) {
  CdnTopoMeshEditor editor(topo);
  editor.SplitUVs(m_faces);
}

// ----------------------------------------------------------- invert normals

CdnString CsgInvertNormalsAction::GetName() const { return CdnString(u"Invert faces normal"); }

void CsgInvertNormalsAction::Execute() {
  CsgKernelScene_Itf* scene = GetScene();
  if (!scene) return;
  // InvertNormals leaves the caches to its caller, so each mesh is invalidated right after it is
  // flipped.
  for (CdnEntity* mesh : m_meshes) {
    scene->InvertNormals(mesh, m_selectedRegions);
    scene->InvalidateMeshCaches(mesh);
  }
  RefreshItem(CsgKernel::kSelectionInfoItem);
}

}  // namespace scenegraph_kernel
}  // namespace zp
