// CsgMaterialMgr: the scene's access to the mapping groups of the project
// database. Keeps no copy: every operation reads the database at the call;
// walks visit the groups in id order. The database owns the groups it holds.
#pragma once

#include "database/elements/CdnCollection.h"
#include "framework/CdnString.h"
#include "scenegraph/drawing/CdnBitVector.h"
#include "scenegraph/drawing/CsgMappingGroup.h"

#include <cstdint>
#include <vector>

namespace zp {
inline namespace database {
class CdnDatabase;
class CdnEntity;
class CdnMaterial;
}  // namespace database
inline namespace scenegraph {

class CdnFace;

class CsgMaterialMgr {
public:
  explicit CsgMaterialMgr(CdnDatabase* database) : database(database) {}
  virtual ~CsgMaterialMgr();

  CdnDatabase* GetDatabase() const { return database; }

  // Null when the database has no group with the id (or it is not ours).
  CsgMappingGroup* GetMappingGroup(std::int32_t id) const;
  // -1 for -1 or an id that names no group.
  std::int32_t GetMaterialOfMappingGroup(std::int32_t id) const;
  // Named name, or the mesh's name + "_MG" when name is empty; added with a
  // change notification. Returns the new id.
  std::int32_t CreateMappingGroup(CdnEntity* mesh, CdnMaterial* material, const CdnString& name);
  std::int32_t CreateMappingGroupForFaces(CdnEntity* mesh, CdnMaterial* material, const std::vector<CdnFace*>& faces,
                                          const CdnString& name);
  void RenameMappingGroup(std::int32_t id, const CdnString& name);
  // Takes ownership; a new id.
  std::int32_t AddMappingGroup(CsgMappingGroup* group);
  // Under the given id; false (nothing changed, ownership stays with the
  // caller) when the id is in use.
  bool RestoreMappingGroup(CsgMappingGroup* group, std::int32_t id);
  // Removes and destroys; false when there was none.
  bool DeleteMappingGroup(std::int32_t id);
  // The first full match; else the last group of the mesh; else null.
  CsgMappingGroup* FindMappingGroup(std::int32_t materialId, std::int32_t meshId) const;
  bool IsFaceOfMaterial(const CdnMaterial* material, const CdnFace* face) const;
  void ClearMappingGroupSelection();
  // Resized (cleared) to the group count when the sizes differ; bit i is the
  // i-th group's selected flag.
  void GetMappingGroupSelection(CdnBitVector& bits) const;
  bool HasSelectedMappingGroup() const;
  int CollectMappingGroupIdsOfMaterial(const CdnMaterial* material, std::vector<std::int32_t>& ids) const;
  CdnCollection<CsgMappingGroup*> GetMappingGroups() const;
  CdnCollection<CsgMappingGroup*> GetSelectedMappingGroups() const;
  CdnCollection<CsgMappingGroup*> GetMappingGroupsOfMesh(std::int32_t meshId) const;
  void CollectMappingGroupsOfMesh(std::int32_t meshId, std::vector<CsgMappingGroup*>& out) const;
  CdnCollection<CsgMappingGroup*> GetMappingGroupsOfMaterial(std::int32_t materialId) const;

private:
  template <class F> void ForEach(F&& f) const;
  CdnDatabase* database;
};

}  // namespace scenegraph
}  // namespace zp
