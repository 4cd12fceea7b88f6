/*
 * Creates, finds, filters and deletes the mapping groups that tie a material id to a mesh id, and
 * resets or reports their selection flags. Queries over many groups walk the database through
 * ForEach with a small lambda, and most of the filtered lists go through Collect, which takes the
 * full list first. Faces refer to a group by holding its id as their owner, and IsFaceOfMaterial
 * follows that link to get from a face to a material. A missing material and an unknown group both
 * read as -1.
 */
#include "scenegraph/drawing/CsgMaterialMgr.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnEntity.h"
#include "scenegraph/halfedge/CdnTopoRecords.h"

namespace zp {
inline namespace scenegraph {

// The third argument is accepted but ignored.
CsgMappingGroup::CsgMappingGroup(std::int32_t materialId, std::int32_t meshId, std::int32_t) {
  SetMaterialId(materialId);
  SetMeshId(meshId);
}

CsgMappingGroup::~CsgMappingGroup() = default;

CsgMaterialMgr::~CsgMaterialMgr() = default;

// Calls f on every group in id order; f returns false to stop.
template <class F> void CsgMaterialMgr::ForEach(F&& f) const {
  // Groups that are not CsgMappingGroup are skipped, so counts and bit positions taken from this
  // walk cover only our own class.
  for (auto it = database->GetMappingGroupIterator(); !it.IsDone(); it.Next())
    if (auto* group = dynamic_cast<CsgMappingGroup*>(it.Current()))
      if (!f(group)) return;
}

CsgMappingGroup* CsgMaterialMgr::GetMappingGroup(std::int32_t id) const {
  return dynamic_cast<CsgMappingGroup*>(database->GetMappingGroup(id));
}

std::int32_t CsgMaterialMgr::GetMaterialOfMappingGroup(std::int32_t id) const {
  if (id == -1) return -1;
  const CsgMappingGroup* group = GetMappingGroup(id);
  return group ? group->GetMaterialId() : -1;
}

std::int32_t CsgMaterialMgr::CreateMappingGroup(CdnEntity* mesh, CdnMaterial* material, const CdnString& name) {
  // A null material is allowed and stored as -1, but mesh is dereferenced and must not be null.
  auto* group = new CsgMappingGroup(material ? material->GetId() : -1, mesh->GetId());
  group->SetName(name.IsEmpty() ? mesh->GetName() + CdnString("_MG") : name);
  return database->AddMappingGroup(group, true);
}

std::int32_t CsgMaterialMgr::CreateMappingGroupForFaces(CdnEntity* mesh, CdnMaterial* material,
                                                        const std::vector<CdnFace*>& faces, const CdnString& name) {
  // The group must be added first, because only the database hands out the id the faces store. Its
  // change notification therefore goes out before any face has its new owner.
  const std::int32_t id = CreateMappingGroup(mesh, material, name);
  for (CdnFace* face : faces)
    face->SetOwner(id);
  return id;
}

void CsgMaterialMgr::RenameMappingGroup(std::int32_t id, const CdnString& name) {
  if (CsgMappingGroup* group = GetMappingGroup(id)) group->SetName(name);
}

std::int32_t CsgMaterialMgr::AddMappingGroup(CsgMappingGroup* group) { return database->AddMappingGroup(group, true); }

bool CsgMaterialMgr::RestoreMappingGroup(CsgMappingGroup* group, std::int32_t id) {
  // This asks the database directly, not through the casting GetMappingGroup, so an id held by a
  // group of another class also counts as in use.
  if (database->GetMappingGroup(id)) return false;
  return database->AddMappingGroupWithId(group, id, true);
}

bool CsgMaterialMgr::DeleteMappingGroup(std::int32_t id) {
  // Removal hands the group back to us, so it has to be deleted here; any pointer taken from an
  // earlier query is dead afterwards.
  CdnMappingGroup* group = database->RemoveMappingGroup(id, true);
  delete group;
  return group != nullptr;
}

CsgMappingGroup* CsgMaterialMgr::FindMappingGroup(std::int32_t materialId, std::int32_t meshId) const {
  CsgMappingGroup *full = nullptr, *lastOfMesh = nullptr;
  ForEach([&](CsgMappingGroup* g) {
    if (g->GetMeshId() != meshId) return true;
    if (g->GetMaterialId() == materialId) {
      full = g;
      return false;
    }
    // Overwritten at each partial match, so the fallback is the group of this mesh with the
    // highest id.
    lastOfMesh = g;
    return true;
  });
  return full ? full : lastOfMesh;
}

bool CsgMaterialMgr::IsFaceOfMaterial(const CdnMaterial* material, const CdnFace* face) const {
  bool found = false;
  ForEach([&](CsgMappingGroup* g) {
    if (g->GetMaterialId() == material->GetId() && face->IsOwnedBy(g->GetId())) found = true;
    return true;
  });
  return found;
}

void CsgMaterialMgr::ClearMappingGroupSelection() {
  // The database's own selection and the flag on each group are both reset; the queries below read
  // only the flags.
  database->ClearSelection(KindMappingGroup);
  ForEach([](CsgMappingGroup* g) {
    g->SetSelected(false);
    return true;
  });
}

void CsgMaterialMgr::GetMappingGroupSelection(CdnBitVector& bits) const {
  int count = 0;
  ForEach([&](CsgMappingGroup*) {
    ++count;
    return true;
  });
  // When the size already fits, old bits can stay, since the second walk writes every position.
  if (bits.GetSize() != count) bits.Resize(count);
  int i = 0;
  ForEach([&](CsgMappingGroup* g) {
    bits.Set(i++, g->IsSelected());
    return true;
  });
}

bool CsgMaterialMgr::HasSelectedMappingGroup() const {
  bool any = false;
  ForEach([&](CsgMappingGroup* g) {
    // Returning !any ends the walk at the first selected group, which leaves any true.
    any = g->IsSelected();
    return !any;
  });
  return any;
}

// Appends to ids without clearing it; the result counts only the ids added by this call.
int CsgMaterialMgr::CollectMappingGroupIdsOfMaterial(const CdnMaterial* material,
                                                     std::vector<std::int32_t>& ids) const {
  int n = 0;
  ForEach([&](CsgMappingGroup* g) {
    if (g->GetMaterialId() == material->GetId()) {
      ids.push_back(g->GetId());
      ++n;
    }
    return true;
  });
  return n;
}

namespace {
// Filters a full list from the public GetMappingGroups, because ForEach is private to the class.
// Id order is kept.
template <class P> CdnCollection<CsgMappingGroup*> Collect(const CsgMaterialMgr& mgr, P&& keep) {
  CdnCollection<CsgMappingGroup*> out;
  const CdnCollection<CsgMappingGroup*> all = mgr.GetMappingGroups();
  for (CsgMappingGroup* g : all.Values())
    if (keep(g)) out.Append(g);
  return out;
}
}  // namespace

CdnCollection<CsgMappingGroup*> CsgMaterialMgr::GetMappingGroups() const {
  CdnCollection<CsgMappingGroup*> out;
  ForEach([&](CsgMappingGroup* g) {
    out.Append(g);
    return true;
  });
  return out;
}

CdnCollection<CsgMappingGroup*> CsgMaterialMgr::GetSelectedMappingGroups() const {
  return Collect(*this, [](CsgMappingGroup* g) { return g->IsSelected(); });
}

CdnCollection<CsgMappingGroup*> CsgMaterialMgr::GetMappingGroupsOfMesh(std::int32_t meshId) const {
  return Collect(*this, [meshId](CsgMappingGroup* g) { return g->GetMeshId() == meshId; });
}

void CsgMaterialMgr::CollectMappingGroupsOfMesh(std::int32_t meshId, std::vector<CsgMappingGroup*>& out) const {
  ForEach([&](CsgMappingGroup* g) {
    if (g->GetMeshId() == meshId) out.push_back(g);
    return true;
  });
}

CdnCollection<CsgMappingGroup*> CsgMaterialMgr::GetMappingGroupsOfMaterial(std::int32_t materialId) const {
  return Collect(*this, [materialId](CsgMappingGroup* g) { return g->GetMaterialId() == materialId; });
}

}  // namespace scenegraph
}  // namespace zp
