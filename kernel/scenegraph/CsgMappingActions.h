// Undoable edits of mapping groups (create, change, rename, clean up) and of
// mesh texture coordinates and face orientation.
//
// Mapping groups are reached through the scene's material manager; a group
// removed by an action is deleted, and the action keeps value copies from
// which it builds a new group when it restores it (under the old id when it
// is free, else under a new one that the action then remembers).
//
// Face corners are recorded as (face index, vertex index) keys, which stay
// valid while the mesh is edited only in undo order; a key that names no
// corner with a texture coordinate is skipped. Texture-coordinate records
// that an undo or redo replaces stay with the mesh, which frees the ones no
// corner uses any more.
#pragma once

#include "geometry/CdnVect.h"
#include "scenegraph/drawing/CsgMappingGroup.h"
#include "kernel/scenegraph/CsgKernel.h"
#include "kernel/scenegraph/CsgKernelActions.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace zp {
inline namespace database {
class CdnDatabase;
}  // namespace database
inline namespace scenegraph {
class CdnFace;
class CdnTopoMesh;
}  // namespace scenegraph
inline namespace scenegraph_kernel {

// Copies the mapping data (selected flag, state code, mesh id, material id,
// both parameters) of one group into another; name and id stay.
void CsgCopyMappingData(const CdnMappingGroup& from, CdnMappingGroup& to);
// The group's material (FacesChanged) and mesh (caches) are rebuilt at the
// next drawing; ids that name nothing of the right class are skipped.
void CsgInvalidateMappingGroupUsers(const CdnMappingGroup& group, CdnDatabase* database, CsgKernelScene_Itf* scene);

class CsgCheckMapGrpExistanceAction : public CsgKernelAction {
public:
  explicit CsgCheckMapGrpExistanceAction(std::int32_t meshId) : m_meshId(meshId) {}
  void Execute() override;
  void Undo() override;
  void Redo() override;

private:
  std::int32_t m_meshId;
  std::vector<CsgMappingGroup> m_groups;
  std::vector<CdnString> m_names;
  std::vector<std::int32_t> m_ids;
};

class CsgCreateMappingGroupAction : public CsgKernelAction {
public:
  // Records each face's owner; the mesh's half-edge mesh comes from the scene.
  // The group is named name, or the mesh's name + "_MG" when it is empty.
  CsgCreateMappingGroupAction(CsgKernelScene_Itf* scene, CdnEntity* mesh, CsgMaterial* material,
                              const std::vector<CdnFace*>& faces, float firstParameter, float secondParameter,
                              const CdnString& name = CdnString());
  void Execute() override;
  void Undo() override;
  void Redo() override;
  std::int32_t GetGroupId() const { return m_groupId; }

private:
  void SetOwners(std::int32_t owner);
  std::map<std::int32_t, std::int32_t> m_previousOwners;
  CsgMappingGroup m_snapshot;
  std::int32_t m_groupId = -1;
  CdnString m_groupName;
  CdnString m_requestedName;
  CdnEntity* m_mesh;
  CsgMaterial* m_material;
  float m_firstParameter;
  float m_secondParameter;
};

class CsgChangeMappingGroupAction : public CsgKernelAction {
public:
  CsgChangeMappingGroupAction(const CsgMappingGroup& oldData, const CsgMappingGroup& newData, std::int32_t groupId);
  void Execute() override;
  void Undo() override;

private:
  void Apply(const CsgMappingGroup& data);
  CsgMappingGroup m_old;
  CsgMappingGroup m_new;
  std::int32_t m_groupId;
};

class CsgChangeMappingGroupNameAction : public CsgKernelAction {
public:
  CsgChangeMappingGroupNameAction(CsgMappingGroup* group, const CdnString& name);
  void Execute() override;
  void Undo() override;
  void Redo() override;

private:
  void SetNameDirectly(const CdnString& name);
  std::int32_t m_groupId;
  CdnString m_newName;
  CdnString m_oldName;
};

// (face index, vertex index) of a face corner.
using CsgCornerKey = std::pair<std::int32_t, std::int32_t>;

class CsgTransformUVAction : public CsgKernelAction {
public:
  // Records the corners whose record is in oldValues: before (old value, the
  // selected byte now) and after (the record now). Nothing to do when run.
  CsgTransformUVAction(CsgKernelScene_Itf* scene, CdnEntity* mesh, const CsgUVOldValues& oldValues);
  void Undo() override;
  void Redo() override;

private:
  void Apply(const std::map<CsgCornerKey, CdnUV>& records);
  CdnEntity* m_mesh;
  std::map<CsgCornerKey, CdnUV> m_before;
  std::map<CsgCornerKey, CdnUV> m_after;
};

// Merge and split share the layout, the undo and the redo.
class CsgUVSharingAction : public CsgKernelAction {
public:
  void Execute() override;
  void Undo() override;
  void Redo() override;

protected:
  CsgUVSharingAction(CsgKernelScene_Itf* scene, CdnEntity* mesh, const std::vector<CdnFace*>& faces);
  // Merges or splits the faces' records.
  virtual void Edit(CdnTopoMesh* topo) = 0;

  std::map<CsgCornerKey, std::int32_t> m_beforeCorners;
  std::map<CsgCornerKey, std::int32_t> m_afterCorners;
  std::map<std::int32_t, CdnUV> m_beforeValues;
  std::map<std::int32_t, CdnUV> m_afterValues;
  CdnEntity* m_mesh;
  std::vector<CdnFace*> m_faces;

private:
  void Restore(const std::map<CsgCornerKey, std::int32_t>& corners, const std::map<std::int32_t, CdnUV>& values);
};

class CsgMergeUVAction : public CsgUVSharingAction {
public:
  CsgMergeUVAction(CsgKernelScene_Itf* scene, CdnEntity* mesh, const std::vector<CdnFace*>& faces)
      : CsgUVSharingAction(scene, mesh, faces) {}

protected:
  void Edit(CdnTopoMesh* topo) override;
};

class CsgSplitUVAction : public CsgUVSharingAction {
public:
  CsgSplitUVAction(CsgKernelScene_Itf* scene, CdnEntity* mesh, const std::vector<CdnFace*>& faces)
      : CsgUVSharingAction(scene, mesh, faces) {}

protected:
  void Edit(CdnTopoMesh* topo) override;
};

class CsgInvertNormalsAction : public CsgKernelAction {
public:
  CsgInvertNormalsAction(const std::vector<CdnEntity*>& meshes, bool selectedRegions)
      : m_meshes(meshes), m_selectedRegions(selectedRegions) {}
  CdnString GetName() const override;
  // Flipping twice restores the orientation: Undo and Redo run Do again.
  void Execute() override;
  void Undo() override { Execute(); }
  void Redo() override { Execute(); }

private:
  std::vector<CdnEntity*> m_meshes;
  bool m_selectedRegions;
};

}  // namespace scenegraph_kernel
}  // namespace zp
