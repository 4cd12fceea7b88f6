// CsgKernelAction, the base of every scene-graph undoable action, and the
// actions that add and remove scene nodes and materials.
//
// Every action runs in the main kernel's undo manager, which stamps the
// submitting sub-kernel into it as its context; the action casts that to
// CsgKernel and reaches the database, the scene and the widget refresh
// through it. Execute is the action's Do; Prepare stays the base no-op and
// Finish keeps the action, so each run lands on the undo stack.
//
// Ownership: an action owns the elements it holds out of the database (an
// undone addition, a done removal) and frees them, out of the database, when
// the manager discards it; nodes are freed with their subtree, children
// before their group, each once. GUI thread only.
#pragma once

#include "framework/CdnAction.h"
#include "framework/CdnNotifier.h"
#include "framework/CdnString.h"

#include <cstdint>
#include <map>
#include <vector>

namespace zp {
inline namespace database {
class CdnDatabase;
class CdnEntity;
class CdnMaterial;
}  // namespace database
inline namespace scenegraph {
class CsgGroup;
class CsgMaterial;
class CsgMaterialMgr;
}  // namespace scenegraph
inline namespace scenegraph_kernel {

class CsgKernel;
class CsgKernelScene_Itf;

class CsgKernelAction : public CdnAction, public CdnPublisher {
public:
  ~CsgKernelAction() override;

protected:
  // The kernel of the context; null when the action runs without one.
  CsgKernel* GetKernel() const;
  CdnDatabase* GetDatabase() const;
  CsgKernelScene_Itf* GetScene() const;
  CsgMaterialMgr* GetMaterialMgr() const;
  // An empty CsgUpdateEntityNotifier.
  void PublishUpdate();
  void PublishSelectionChanged();
  void RefreshItem(std::int32_t itemId);
};

// Frees a node and every node below it: children (each with its subtree
// first) before their group, each node once.
void CsgDeleteNodeTree(CdnEntity* node);

class CsgObjectAction : public CsgKernelAction {
public:
  // Frees the entity's tree while the action owns it.
  ~CsgObjectAction() override;
  std::int32_t GetEntityId() const { return m_entityId; }
  CdnEntity* GetEntity() const { return m_entity; }
  bool OwnsEntity() const { return m_ownsEntity; }

protected:
  std::int32_t m_entityId = -1;
  CdnEntity* m_entity = nullptr;
  bool m_ownsEntity = false;
};

class CsgAddObjectAction : public CsgObjectAction {
public:
  // Takes ownership of the entity.
  CsgAddObjectAction(CdnEntity* entity, bool selectAfter, bool recursive);
  CdnString GetName() const override;
  void Execute() override;
  void Undo() override;
  void Redo() override;

private:
  bool m_selectAfter;
  bool m_recursive;
};

class CsgDeleteObjectAction : public CsgObjectAction {
public:
  explicit CsgDeleteObjectAction(std::int32_t entityId);
  // Frees, while it holds them, the entity and the nodes below it that Do
  // took out of the database.
  ~CsgDeleteObjectAction() override;
  CdnString GetName() const override;
  void Execute() override;
  void Undo() override;

private:
  CsgGroup* m_formerParent = nullptr;
  bool m_detached = false;
  // The nodes below the entity that Do took out of the database, children
  // before their group; and whether some node below was already out of it
  // (held by an earlier action), which undo must then leave out.
  std::vector<CdnEntity*> m_below;
  bool m_foreignBelow = false;
};

class CsgDeleteEntitiesAction : public CsgKernelAction {
public:
  // Each group with children is preceded by its leaves; a node given twice
  // (a group and a node below it) is listed twice.
  explicit CsgDeleteEntitiesAction(const std::vector<CdnEntity*>& entities);
  // Frees the removed nodes while they are out of the database.
  ~CsgDeleteEntitiesAction() override;
  CdnString GetName() const override;
  void Execute() override;
  void Undo() override;

  const std::vector<CdnEntity*>& GetEntities() const { return m_entities; }

private:
  std::vector<CdnEntity*> m_entities;
  // The nodes that the last run took out of the database, each once: the
  // listed ones that were in it, then the parents that run emptied.
  std::vector<CdnEntity*> m_run;
  std::map<std::int32_t, std::int32_t> m_formerParents;
  // True while the listed nodes are out of the database (after Do).
  bool m_removed = false;
};

class CsgAddMaterialAction : public CsgKernelAction {
public:
  // Takes ownership of the material.
  explicit CsgAddMaterialAction(CsgMaterial* material);
  ~CsgAddMaterialAction() override;
  CdnString GetName() const override;
  void Execute() override;
  void Undo() override;
  void Redo() override;
  std::int32_t GetMaterialId() const { return m_materialId; }

private:
  std::int32_t m_materialId = -1;
  CsgMaterial* m_material;
  bool m_owns = true;
};

class CsgDeleteMaterialAction : public CsgKernelAction {
public:
  explicit CsgDeleteMaterialAction(std::int32_t materialId);
  ~CsgDeleteMaterialAction() override;
  CdnString GetName() const override;
  void Execute() override;
  void Undo() override;

private:
  std::int32_t m_materialId;
  CdnMaterial* m_material = nullptr;
  bool m_owns = false;
};

}  // namespace scenegraph_kernel
}  // namespace zp
