// Undoable selection changes: scene nodes, materials and mapping groups, and
// the faces, edges and vertices of meshes. The kernel hands each action the
// elements and, where needed, the previous selection; the actions change
// flags through the scene's selection routines and the meshes' records.
//
// The reset actions publish only when they run as themselves: their notify
// flag is recomputed at each run as "the display name is the reset class's
// own text", so the same code running as the base part of a new-selection
// action is silent. The vertex reset always publishes.
//
// Component indices are positions in the meshes' lists; they stay valid as
// long as the meshes are edited only through the undo order. An index that
// names nothing is skipped.
#pragma once

#include "scenegraph/drawing/CdnBitVector.h"
#include "kernel/scenegraph/CsgKernelActions.h"

#include <cstdint>
#include <vector>

namespace zp {
inline namespace database {
class CdnElementNamed;
class CdnEntity;
}  // namespace database
inline namespace scenegraph_kernel {

class CsgResetTransformedSelectionAction : public CsgKernelAction {
public:
  explicit CsgResetTransformedSelectionAction(const std::vector<CdnEntity*>& nodes) : m_nodes(nodes) {}
  CdnString GetName() const override;
  void Execute() override;
  void Undo() override;

protected:
  bool IsNotifying() const;
  std::vector<CdnEntity*> m_nodes;
  bool m_notify = true;
};

class CsgResetMaterialSelectionAction : public CsgKernelAction {
public:
  explicit CsgResetMaterialSelectionAction(const std::vector<CdnElementNamed*>& materials) : m_materials(materials) {}
  CdnString GetName() const override;
  void Execute() override;
  void Undo() override;

private:
  std::vector<CdnElementNamed*> m_materials;
  bool m_notify = true;
};

class CsgResetMappingGroupSelectionAction : public CsgKernelAction {
public:
  explicit CsgResetMappingGroupSelectionAction(const std::vector<CdnElementNamed*>& groups) : m_groups(groups) {}
  CdnString GetName() const override;
  void Execute() override;
  void Undo() override;

private:
  std::vector<CdnElementNamed*> m_groups;
  bool m_notify = true;
};

class CsgNewTransformedSelectionAction : public CsgResetTransformedSelectionAction {
public:
  CsgNewTransformedSelectionAction(const std::vector<CdnEntity*>& previous, const std::vector<CdnEntity*>& nodes);
  CsgNewTransformedSelectionAction(const std::vector<CdnEntity*>& previous, CdnEntity* node);
  CdnString GetName() const override;
  void Execute() override;
  void Undo() override;

private:
  std::vector<CdnEntity*> m_newNodes;
  std::vector<std::uint8_t> m_wasSelected;
};

class CsgEditTransformedSelectionAction : public CsgKernelAction {
public:
  // Keeps the nodes whose selected flag differs from select, in order.
  CsgEditTransformedSelectionAction(const std::vector<CdnEntity*>& nodes, bool select);
  CsgEditTransformedSelectionAction(CdnEntity* node, bool select);
  CdnString GetName() const override;
  void Execute() override;
  void Undo() override;
  const std::vector<CdnEntity*>& GetNodes() const { return m_nodes; }

private:
  void Apply(bool select);
  std::vector<CdnEntity*> m_nodes;
  bool m_select;
};

class CsgNewMappingGroupSelectionAction : public CsgKernelAction {
public:
  // Bit i stands for the i-th group of the material manager's list.
  CsgNewMappingGroupSelectionAction(const CdnBitVector& before, const CdnBitVector& after)
      : m_before(before), m_after(after) {}
  void Execute() override;
  void Undo() override;

private:
  void Apply(const CdnBitVector& bits);
  CdnBitVector m_before;
  CdnBitVector m_after;
};

// Faces, edges and vertices share one body, told apart by the kind.
enum class CsgComponentKind { Faces, Edges, Vertices };

class CsgResetComponentSelectionAction : public CsgKernelAction {
public:
  // Saves, per mesh, the indices of the components selected now (the scene
  // gives the meshes' records; the action keeps no link to it).
  CsgResetComponentSelectionAction(CsgComponentKind kind, CsgKernelScene_Itf* scene,
                                   const std::vector<CdnEntity*>& meshes);
  void Execute() override;
  void Undo() override;
  void Redo() override;

protected:
  // Faces and edges: the display name is the reset text; vertices: always.
  bool ComputeNotify() const;
  void SelectComponent(CdnEntity* mesh, std::int32_t index, bool on);
  bool IsComponentSelected(CsgKernelScene_Itf* scene, CdnEntity* mesh, std::int32_t index) const;
  CsgComponentKind m_kind;
  std::vector<CdnEntity*> m_meshes;
  std::vector<std::vector<std::int32_t>> m_saved;
  // The meshes selected as objects when the action was built: undo selects
  // those again, not every mesh it cleared.
  std::vector<CdnEntity*> m_selectedMeshes;
  bool m_notify = true;
};

class CsgNewComponentSelectionAction : public CsgResetComponentSelectionAction {
public:
  // Entry i names component targetIndices[i] of targetMeshes[i].
  CsgNewComponentSelectionAction(CsgComponentKind kind, CsgKernelScene_Itf* scene,
                                 const std::vector<CdnEntity*>& meshesToClear,
                                 const std::vector<CdnEntity*>& targetMeshes,
                                 const std::vector<std::int32_t>& targetIndices);
  void Execute() override;
  void Undo() override;
  void Redo() override;

private:
  std::vector<CdnEntity*> m_targetMeshes;
  std::vector<std::int32_t> m_targetIndices;
  std::vector<std::uint8_t> m_wasSelected;
  // Per entry: the target component's own selected flag when built.
  std::vector<std::uint8_t> m_targetWasOn;
};

#define CSG_COMPONENT_SELECTION_ACTION(Name, Base, Kind)                \
  class Name : public Base {                                            \
  public:                                                               \
    template <class... A> explicit Name(A&&... a) : Base(Kind, a...) {} \
    CdnString GetName() const override;                                 \
  };
CSG_COMPONENT_SELECTION_ACTION(CsgResetFacesSelectionAction, CsgResetComponentSelectionAction, CsgComponentKind::Faces)
CSG_COMPONENT_SELECTION_ACTION(CsgResetEdgesSelectionAction, CsgResetComponentSelectionAction, CsgComponentKind::Edges)
CSG_COMPONENT_SELECTION_ACTION(CsgResetVerticesSelectionAction, CsgResetComponentSelectionAction,
                               CsgComponentKind::Vertices)
CSG_COMPONENT_SELECTION_ACTION(CsgNewFacesSelectionAction, CsgNewComponentSelectionAction, CsgComponentKind::Faces)
CSG_COMPONENT_SELECTION_ACTION(CsgNewEdgesSelectionAction, CsgNewComponentSelectionAction, CsgComponentKind::Edges)
CSG_COMPONENT_SELECTION_ACTION(CsgNewVerticesSelectionAction, CsgNewComponentSelectionAction,
                               CsgComponentKind::Vertices)
#undef CSG_COMPONENT_SELECTION_ACTION

}  // namespace scenegraph_kernel
}  // namespace zp
