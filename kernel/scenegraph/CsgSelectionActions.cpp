/*
 * Runs and reverses selection changes as undoable actions. The reset actions clear a stored list
 * of elements and put it back on Undo; the new-selection actions for objects and components derive
 * from a reset, run its Execute before selecting their own targets, and call its Undo to bring the
 * old selection back. The scene is fetched through GetScene() at each run, and a null scene leaves
 * the flags unchanged. Elements are held as raw pointers, so they must outlive the action. Virtual
 * GetName() is part of the control flow: it tells the shared reset code whether to notify.
 */
#include "kernel/scenegraph/CsgSelectionActions.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnEntity.h"
#include "scenegraph/drawing/CsgMaterialMgr.h"
#include "scenegraph/halfedge/CdnTopoMesh.h"
#include "kernel/scenegraph/CsgKernel.h"
#include "kernel/scenegraph/CsgKernelScene_Itf.h"
#include "scenegraph/nodes/CsgNotifiers.h"

namespace zp {
inline namespace scenegraph_kernel {

namespace {

// Both the display name of three resets and the key their notify test compares with, so the two
// uses cannot drift apart.
const char16_t kResetObjectsText[] = u"Reset objects selection";

}  // namespace

// ------------------------------------------------------------ object resets

CdnString CsgResetTransformedSelectionAction::GetName() const { return CdnString(kResetObjectsText); }

// GetName() is virtual: a plain reset gives kResetObjectsText and true, while
// CsgNewTransformedSelectionAction gives "New objects selection" and false.
bool CsgResetTransformedSelectionAction::IsNotifying() const { return GetName() == CdnString(kResetObjectsText); }

void CsgResetTransformedSelectionAction::Execute() {
  m_notify = IsNotifying();
  if (CsgKernelScene_Itf* scene = GetScene()) scene->DeselectEntities(m_nodes, m_notify);
}

// Selects every listed node, whatever its flag was before Execute, so the list should hold only
// nodes that were selected.
void CsgResetTransformedSelectionAction::Undo() {
  m_notify = IsNotifying();
  if (CsgKernelScene_Itf* scene = GetScene()) scene->SelectEntities(m_nodes, m_notify);
}

CdnString CsgResetMaterialSelectionAction::GetName() const { return CdnString(kResetObjectsText); }

void CsgResetMaterialSelectionAction::Execute() {
  m_notify = GetName() == CdnString(kResetObjectsText);
  if (CsgKernelScene_Itf* scene = GetScene()) scene->DeselectMaterials(m_materials, m_notify);
}

void CsgResetMaterialSelectionAction::Undo() {
  m_notify = GetName() == CdnString(kResetObjectsText);
  if (CsgKernelScene_Itf* scene = GetScene()) scene->SelectMaterials(m_materials, m_notify);
}

CdnString CsgResetMappingGroupSelectionAction::GetName() const { return CdnString(kResetObjectsText); }

void CsgResetMappingGroupSelectionAction::Execute() {
  m_notify = GetName() == CdnString(kResetObjectsText);
  if (CsgKernelScene_Itf* scene = GetScene()) scene->DeselectMappingGroups(m_groups, m_notify);
}

void CsgResetMappingGroupSelectionAction::Undo() {
  m_notify = GetName() == CdnString(kResetObjectsText);
  // The groups travel as CdnElementNamed pointers through SelectMaterials; the scene link declares
  // no separate call that selects mapping groups.
  if (CsgKernelScene_Itf* scene = GetScene()) scene->SelectMaterials(m_groups, m_notify);
}

// ----------------------------------------------------- new object selection

CsgNewTransformedSelectionAction::CsgNewTransformedSelectionAction(const std::vector<CdnEntity*>& previous,
                                                                   const std::vector<CdnEntity*>& nodes)
    : CsgResetTransformedSelectionAction(previous), m_newNodes(nodes), m_wasSelected(nodes.size(), 0) {}

CsgNewTransformedSelectionAction::CsgNewTransformedSelectionAction(const std::vector<CdnEntity*>& previous,
                                                                   CdnEntity* node)
    : CsgNewTransformedSelectionAction(previous, std::vector<CdnEntity*>{node}) {}

CdnString CsgNewTransformedSelectionAction::GetName() const { return CdnString(u"New objects selection"); }

void CsgNewTransformedSelectionAction::Execute() {
  // The reset runs before the flags are read. With previous {A} and new {A, B}, A therefore
  // records 0 although it was selected before; the base Undo gives it back.
  CsgResetTransformedSelectionAction::Execute();
  for (std::size_t i = 0; i < m_newNodes.size(); ++i)
    m_wasSelected[i] = m_newNodes[i]->IsSelected() ? 1 : 0;
  if (CsgKernelScene_Itf* scene = GetScene()) scene->SelectEntities(m_newNodes, true);
}

void CsgNewTransformedSelectionAction::Undo() {
  CsgKernelScene_Itf* scene = GetScene();
  if (!scene) return;
  std::vector<CdnEntity*> again, drop;
  for (std::size_t i = 0; i < m_newNodes.size(); ++i)
    (m_wasSelected[i] ? again : drop).push_back(m_newNodes[i]);
  // Both calls are silent and must precede the base Undo. For previous {A} and new {A, B}, both
  // nodes are dropped and the base then selects A; in the reverse order A would end up deselected.
  scene->SelectEntities(again, false);
  scene->DeselectEntities(drop, false);
  CsgResetTransformedSelectionAction::Undo();
  PublishSelectionChanged();
}

// ---------------------------------------------------- edit object selection

CsgEditTransformedSelectionAction::CsgEditTransformedSelectionAction(const std::vector<CdnEntity*>& nodes, bool select)
    : m_select(select) {
  // Dropping nodes already in the wanted state makes Undo exact: if A is selected and B is not,
  // select = true keeps only B, so undoing leaves A alone. Null entries go too, which lets Apply
  // dereference every kept node.
  for (CdnEntity* node : nodes)
    if (node && node->IsSelected() != select) m_nodes.push_back(node);
}

CsgEditTransformedSelectionAction::CsgEditTransformedSelectionAction(CdnEntity* node, bool select)
    : CsgEditTransformedSelectionAction(std::vector<CdnEntity*>{node}, select) {}

CdnString CsgEditTransformedSelectionAction::GetName() const { return CdnString(u"Edit objects selection"); }

// Execute passes the wanted state and Undo its opposite. The publishing below runs even when the
// scene is null or no node was kept.
void CsgEditTransformedSelectionAction::Apply(bool select) {
  if (CsgKernelScene_Itf* scene = GetScene()) {
    if (select)
      scene->SelectEntities(m_nodes, true);
    else
      scene->DeselectEntities(m_nodes, true);
  }
  PublishSelectionChanged();
  CsgUpdateEntityNotifier update;
  for (CdnEntity* node : m_nodes)
    update.GetIds().insert(node->GetId());
  Publish(&update);
  RefreshItem(CsgKernel::kSelectionInfoItem);
}

void CsgEditTransformedSelectionAction::Execute() { Apply(m_select); }

void CsgEditTransformedSelectionAction::Undo() { Apply(!m_select); }

// --------------------------------------------------- mapping-group selection

void CsgNewMappingGroupSelectionAction::Apply(const CdnBitVector& bits) {
  CsgMaterialMgr* manager = GetMaterialMgr();
  CdnDatabase* db = GetDatabase();
  if (manager && db) {
    const CdnCollection<CsgMappingGroup*> groups = manager->GetMappingGroups();
    // Writes every group's state, not just the differences. Bits are matched by list position, so
    // the manager's groups must stand in the same order at each run.
    for (int j = 0; j < groups.Count(); ++j) {
      CsgMappingGroup* group = *groups.At(j);
      // Positions past the vector's end read as false, so an empty vector deselects every group.
      const bool on = bits.Get(j);
      // The group's flag and the database's selection are separate records and must change
      // together.
      group->SetSelected(on);
      if (on)
        db->AddToSelection(group->GetId());
      else
        db->RemoveFromSelection(group->GetId());
    }
  }
  PublishSelectionChanged();
}

void CsgNewMappingGroupSelectionAction::Execute() { Apply(m_after); }

void CsgNewMappingGroupSelectionAction::Undo() { Apply(m_before); }

// --------------------------------------------------------- component resets

CsgResetComponentSelectionAction::CsgResetComponentSelectionAction(CsgComponentKind kind, CsgKernelScene_Itf* scene,
                                                                   const std::vector<CdnEntity*>& meshes)
    : m_kind(kind), m_meshes(meshes), m_saved(meshes.size()) {
  for (CdnEntity* mesh : meshes)
    if (mesh && mesh->IsSelected()) m_selectedMeshes.push_back(mesh);
  // m_saved has one list per entry of m_meshes; a mesh without topology leaves its list empty, so
  // Undo can pair the two by position. Selected faces 0 and 3 are saved as {0, 3}.
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    CdnTopoMesh* topo = scene ? scene->GetTopoMesh(meshes[m]) : nullptr;
    if (!topo) continue;
    switch (kind) {
      case CsgComponentKind::Faces:
        for (std::size_t i = 0; i < topo->faces.size(); ++i)
          if (topo->faces[i]->selected) m_saved[m].push_back(static_cast<std::int32_t>(i));
        break;
      case CsgComponentKind::Edges:
        for (std::size_t i = 0; i < topo->edges.size(); ++i)
          if (topo->edges[i]->selected) m_saved[m].push_back(static_cast<std::int32_t>(i));
        break;
      case CsgComponentKind::Vertices:
        for (std::size_t i = 0; i < topo->vertices.size(); ++i)
          if (topo->vertices[i]->selected) m_saved[m].push_back(static_cast<std::int32_t>(i));
        break;
    }
  }
}

// Takes the scene as an argument because the derived constructor passes on the one it was given. A
// missing scene, mesh, topology or component counts as not selected.
bool CsgResetComponentSelectionAction::IsComponentSelected(CsgKernelScene_Itf* scene, CdnEntity* mesh,
                                                           std::int32_t index) const {
  CdnTopoMesh* topo = scene && mesh ? scene->GetTopoMesh(mesh) : nullptr;
  if (!topo) return false;
  switch (m_kind) {
    case CsgComponentKind::Faces: {
      const CdnFace* face = topo->GetFace(index);
      return face && face->selected;
    }
    case CsgComponentKind::Edges: {
      const CdnEdge* edge = topo->GetEdge(index);
      return edge && edge->selected;
    }
    case CsgComponentKind::Vertices: {
      const CdnVertex* vertex = topo->GetVertex(index);
      return vertex && vertex->selected;
    }
  }
  return false;
}

// The texts must match GetName() of the faces and edges resets exactly; a difference would silence
// those resets.
bool CsgResetComponentSelectionAction::ComputeNotify() const {
  switch (m_kind) {
    case CsgComponentKind::Faces: return GetName() == CdnString(u"Reset faces selection");
    case CsgComponentKind::Edges: return GetName() == CdnString(u"Reset edges selection");
    case CsgComponentKind::Vertices: break;
  }
  return true;
}

// Faces go through the scene, edges through the mesh's SelectEdge, and a vertex has its flag
// written directly.
void CsgResetComponentSelectionAction::SelectComponent(CdnEntity* mesh, std::int32_t index, bool on) {
  CsgKernelScene_Itf* scene = GetScene();
  CdnTopoMesh* topo = scene ? scene->GetTopoMesh(mesh) : nullptr;
  if (!topo) return;
  const std::uint8_t flag = on ? 1 : 0;
  switch (m_kind) {
    case CsgComponentKind::Faces: scene->SelectMeshFace(mesh, index, on); break;
    case CsgComponentKind::Edges: topo->SelectEdge(index, flag); break;
    case CsgComponentKind::Vertices:
      if (CdnVertex* vertex = topo->GetVertex(index)) vertex->selected = flag;
      break;
  }
}

void CsgResetComponentSelectionAction::Execute() {
  m_notify = ComputeNotify();
  CsgKernelScene_Itf* scene = GetScene();
  if (!scene) return;
  for (CdnEntity* mesh : m_meshes)
    scene->ClearMeshSelection(mesh);
  scene->DeselectEntities(m_meshes, m_notify);
  if (m_kind == CsgComponentKind::Vertices) RefreshItem(CsgKernel::kSelectionInfoItem);
}

// Restores components first, then the meshes that were selected as objects. Faces and edges
// publish only under m_notify, which leaves the publishing to a derived action's own Undo.
void CsgResetComponentSelectionAction::Undo() {
  m_notify = ComputeNotify();
  CsgKernelScene_Itf* scene = GetScene();
  if (!scene) return;
  for (std::size_t m = 0; m < m_meshes.size(); ++m)
    for (std::int32_t index : m_saved[m])
      SelectComponent(m_meshes[m], index, true);
  scene->SelectEntities(m_selectedMeshes, m_notify);
  if (m_kind == CsgComponentKind::Vertices) {
    PublishUpdate();
    RefreshItem(CsgKernel::kSelectionInfoItem);
  } else if (m_notify) {
    PublishUpdate();
  }
}

// Execute makes no PublishUpdate call, so a repeated run adds it here.
void CsgResetComponentSelectionAction::Redo() {
  if (m_kind == CsgComponentKind::Vertices) {
    Execute();
    PublishUpdate();
    return;
  }
  m_notify = ComputeNotify();
  Execute();
  if (m_notify) PublishUpdate();
}

// ------------------------------------------------------ component selection

CsgNewComponentSelectionAction::CsgNewComponentSelectionAction(CsgComponentKind kind, CsgKernelScene_Itf* scene,
                                                               const std::vector<CdnEntity*>& meshesToClear,
                                                               const std::vector<CdnEntity*>& targetMeshes,
                                                               const std::vector<std::int32_t>& targetIndices)
    : CsgResetComponentSelectionAction(kind, scene, meshesToClear),
      m_targetMeshes(targetMeshes),
      m_targetIndices(targetIndices) {
  // Extra indices are cut and missing ones become -1, which names no component: three meshes with
  // {5, 7} get {5, 7, -1}. The loops can then index both lists by i.
  m_targetIndices.resize(m_targetMeshes.size(), -1);
  // Both flag lists are read at construction, before Execute clears anything, so they describe the
  // state Undo returns to and a redo does not overwrite them.
  for (CdnEntity* mesh : m_targetMeshes)
    m_wasSelected.push_back(mesh && mesh->IsSelected() ? 1 : 0);
  for (std::size_t i = 0; i < m_targetMeshes.size(); ++i)
    m_targetWasOn.push_back(IsComponentSelected(scene, m_targetMeshes[i], m_targetIndices[i]) ? 1 : 0);
}

void CsgNewComponentSelectionAction::Execute() {
  CsgResetComponentSelectionAction::Execute();
  CsgKernelScene_Itf* scene = GetScene();
  if (!scene) return;
  for (std::size_t i = 0; i < m_targetMeshes.size(); ++i)
    SelectComponent(m_targetMeshes[i], m_targetIndices[i], true);
  // Gathered after the reset, so a target mesh that the reset has just deselected is selected
  // again.
  std::vector<CdnEntity*> unselected;
  for (CdnEntity* mesh : m_targetMeshes)
    if (!mesh->IsSelected()) unselected.push_back(mesh);
  scene->SelectEntities(unselected, true);
  PublishSelectionChanged();
  if (m_kind == CsgComponentKind::Faces) {
    CsgUVSelectionChangedNotifier uvs;
    Publish(&uvs);
  }
  RefreshItem(CsgKernel::kSelectionInfoItem);
}

void CsgNewComponentSelectionAction::Undo() {
  CsgKernelScene_Itf* scene = GetScene();
  if (!scene) return;
  // One target restores the old selection first, several restore it last. If face 2 was on and
  // face 5 is the single target, Execute leaves 5 on, the restore brings 2 back, and the loop
  // turns 5 off.
  const bool single = m_targetMeshes.size() == 1;
  if (single) CsgResetComponentSelectionAction::Undo();
  std::vector<CdnEntity*> collected;
  for (std::size_t i = 0; i < m_targetMeshes.size(); ++i) {
    // A target that was already selected when the action was built stays so
    // (with one target the restore has just given it back).
    if (!m_targetWasOn[i]) SelectComponent(m_targetMeshes[i], m_targetIndices[i], false);
    // Only meshes unselected at construction are collected, so none of them is in m_selectedMeshes
    // and the base Undo does not select them again.
    if (!m_wasSelected[i] && m_targetMeshes[i]->IsSelected()) collected.push_back(m_targetMeshes[i]);
  }
  scene->DeselectEntities(collected, true);
  if (!single) CsgResetComponentSelectionAction::Undo();
  PublishSelectionChanged();
  PublishUpdate();
  if (m_kind == CsgComponentKind::Faces) {
    CsgUVSelectionChangedNotifier uvs;
    Publish(&uvs);
  }
  RefreshItem(CsgKernel::kSelectionInfoItem);
}

void CsgNewComponentSelectionAction::Redo() {
  Execute();
  PublishUpdate();
}

// More than labels: ComputeNotify compares the first two, and the New names must differ from them
// to keep the reset part quiet.
CdnString CsgResetFacesSelectionAction::GetName() const { return CdnString(u"Reset faces selection"); }
CdnString CsgResetEdgesSelectionAction::GetName() const { return CdnString(u"Reset edges selection"); }
CdnString CsgResetVerticesSelectionAction::GetName() const { return CdnString(u"Reset vertices selection"); }
CdnString CsgNewFacesSelectionAction::GetName() const { return CdnString(u"New faces selection"); }
CdnString CsgNewEdgesSelectionAction::GetName() const { return CdnString(u"New edges selection"); }
CdnString CsgNewVerticesSelectionAction::GetName() const { return CdnString(u"New vertices selection"); }

}  // namespace scenegraph_kernel
}  // namespace zp
