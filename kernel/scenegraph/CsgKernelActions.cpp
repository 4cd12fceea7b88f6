/*
 * Undoable edits that move entities and materials into and out of the database. Each action finds
 * the kernel through its context, and its Execute, Undo and Redo change the database directly or
 * through the kernel's InsertObject and RemoveObject. Ownership moves with the data: what is in
 * the database belongs to it, and what has been taken out or not yet added is held by the action,
 * whose destructor frees it. An ownership flag records the side, so it must change together with
 * the insertion or removal. Undo relies on the ids and pointers that Execute stored.
 */
#include "kernel/scenegraph/CsgKernelActions.h"

#include "database/elements/CdnDatabase.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "kernel/scenegraph/CsgKernel.h"
#include "kernel/scenegraph/CsgKernelScene_Itf.h"
#include "scenegraph/nodes/CsgNotifiers.h"
#include "scenegraph/nodes/CsgTransformed.h"

#include <set>

namespace zp {
inline namespace scenegraph_kernel {

CsgKernelAction::~CsgKernelAction() = default;

// Null when no context is set or when the context is not a CsgKernel. The getters below pass that
// null on, so callers test the result before using it.
CsgKernel* CsgKernelAction::GetKernel() const { return dynamic_cast<CsgKernel*>(m_context); }

CdnDatabase* CsgKernelAction::GetDatabase() const {
  CsgKernel* kernel = GetKernel();
  return kernel ? kernel->GetDatabase() : nullptr;
}

CsgKernelScene_Itf* CsgKernelAction::GetScene() const {
  CsgKernel* kernel = GetKernel();
  return kernel ? kernel->GetScene() : nullptr;
}

CsgMaterialMgr* CsgKernelAction::GetMaterialMgr() const {
  CsgKernel* kernel = GetKernel();
  return kernel ? kernel->GetMaterialMgr() : nullptr;
}

void CsgKernelAction::PublishUpdate() {
  CsgUpdateEntityNotifier notifier;
  Publish(&notifier);
}

void CsgKernelAction::PublishSelectionChanged() {
  CsgSelectionChangedNotifier notifier;
  Publish(&notifier);
}

void CsgKernelAction::RefreshItem(std::int32_t itemId) {
  if (CsgKernel* kernel = GetKernel()) kernel->RefreshItem(itemId);
}

namespace {

// Depth first: each child's subtree, in child order, before the group.
void CollectTreeForDeletion(CdnEntity* node, std::vector<CdnEntity*>& out) {
  if (auto* group = dynamic_cast<CsgGroup*>(node))
    for (int i = 0; i < group->GetChildCount(); ++i)
      CollectTreeForDeletion(group->GetChild(i), out);
  out.push_back(node);
}

}  // namespace

// Frees a node with its whole subtree. The nodes are gathered before the first delete because the
// walk reads child lists, which must not be touched once their group is gone. For a group G with
// children A and B the order is A, B, G. The set makes sure a node reached twice is deleted once.
void CsgDeleteNodeTree(CdnEntity* node) {
  if (!node) return;
  std::vector<CdnEntity*> nodes;
  CollectTreeForDeletion(node, nodes);
  std::set<CdnEntity*> done;
  for (CdnEntity* n : nodes)
    if (done.insert(n).second) delete n;
}

// Runs after the derived destructor, so a derived class that has already freed the entity must
// clear m_ownsEntity first.
CsgObjectAction::~CsgObjectAction() {
  if (m_ownsEntity) CsgDeleteNodeTree(m_entity);
}

// ---------------------------------------------------------------- add object

CsgAddObjectAction::CsgAddObjectAction(CdnEntity* entity, bool selectAfter, bool recursive)
    : m_selectAfter(selectAfter), m_recursive(recursive) {
  m_entity = entity;
  m_ownsEntity = entity != nullptr;
}

CdnString CsgAddObjectAction::GetName() const { return CdnString(u"Add Object"); }

void CsgAddObjectAction::Execute() {
  CsgKernel* kernel = GetKernel();
  if (!kernel || !m_entity) return;
  // The id -1 asks for a new id. It is kept in m_entityId so that Redo can put the entity back
  // under the same one.
  m_entityId = kernel->InsertObject(m_entity, m_selectAfter, m_recursive, -1);
  // An entity the database refused stays ours.
  m_ownsEntity = m_entityId == -1;
  PublishUpdate();
}

void CsgAddObjectAction::Undo() {
  CsgKernel* kernel = GetKernel();
  // Still owning the entity means it never entered the database, so there is nothing to take out.
  if (!kernel || m_ownsEntity) return;
  kernel->RemoveObject(m_entityId, m_recursive);
  m_ownsEntity = true;
  PublishUpdate();
}

void CsgAddObjectAction::Redo() {
  CsgKernel* kernel = GetKernel();
  if (!kernel || !m_entity || m_entityId == -1) return;
  // Reusing the first id matters because other actions, such as CsgDeleteObjectAction, store an id
  // and look the entity up again when they run.
  kernel->InsertObject(m_entity, m_selectAfter, m_recursive, m_entityId);
  m_ownsEntity = false;
  PublishUpdate();
}

// ------------------------------------------------------------- delete object

CsgDeleteObjectAction::CsgDeleteObjectAction(std::int32_t entityId) { m_entityId = entityId; }

CdnString CsgDeleteObjectAction::GetName() const { return CdnString(u"Remove Object"); }

void CsgDeleteObjectAction::Execute() {
  CsgKernel* kernel = GetKernel();
  CdnDatabase* db = GetDatabase();
  if (!kernel || !db) return;
  CdnEntity* entity = db->GetEntity(m_entityId);
  if (!entity) return;
  m_entity = entity;
  std::vector<CdnEntity*> tree;
  CollectTreeForDeletion(entity, tree);
  tree.pop_back();  // the entity itself
  m_below.clear();
  m_foreignBelow = false;
  for (CdnEntity* node : tree) {
    // Sorts the nodes below into those the database holds under their own id and those it does
    // not. Example: group G holds A and B, and B was already removed by an earlier action. Then
    // m_below is {A} and m_foreignBelow is true, so this action restores or frees G and A but
    // leaves B alone.
    if (db->GetEntity(node->GetId()) == node)
      m_below.push_back(node);
    else
      m_foreignBelow = true;
  }
  // The parent is remembered before the link is cut, since Undo needs it to hang the node back in
  // place. A root or parentless node skips this and is restored without a parent.
  if (auto* node = dynamic_cast<CsgTransformed*>(entity); node && node->GetParent() && !node->IsRoot()) {
    m_formerParent = node->GetParent();
    m_formerParent->RemoveChild(node);
    m_detached = true;
  }
  kernel->RemoveObject(m_entityId, true);
  m_ownsEntity = true;
  PublishUpdate();
}

void CsgDeleteObjectAction::Undo() {
  CsgKernel* kernel = GetKernel();
  if (!kernel || !m_entity || !m_ownsEntity) return;
  if (m_detached)
    if (auto* node = dynamic_cast<CsgTransformed*>(m_entity)) node->SetParent(m_formerParent);
  // With no foreign nodes one recursive insert restores the subtree. Otherwise the nodes go in one
  // at a time, because a recursive insert would also descend to the foreign ones. Nothing is
  // selected in either case.
  if (!m_foreignBelow) {
    kernel->InsertObject(m_entity, false, true, m_entityId);
  } else {
    // Nodes below that an earlier action holds go back with that action.
    kernel->InsertObject(m_entity, false, false, m_entityId);
    for (CdnEntity* node : m_below)
      kernel->InsertObject(node, false, false, node->GetId());
  }
  m_ownsEntity = false;
  PublishUpdate();
}

CsgDeleteObjectAction::~CsgDeleteObjectAction() {
  if (!m_ownsEntity || !m_foreignBelow) return;  // the base frees the whole tree
  // Frees just the nodes this action removed; walking the tree here would also delete nodes
  // another action still holds.
  for (CdnEntity* node : m_below)
    delete node;
  delete m_entity;
  // Stops the base destructor from deleting the tree a second time.
  m_ownsEntity = false;
}

// ----------------------------------------------------------- delete entities

CsgDeleteEntitiesAction::CsgDeleteEntitiesAction(const std::vector<CdnEntity*>& entities) {
  std::vector<CsgTransformed*> leaves;
  for (CdnEntity* entity : entities) {
    // A group's leaves are listed ahead of the group itself, so {G(A, B), C} becomes A, B, G, C.
    if (auto* group = dynamic_cast<CsgGroup*>(entity); group && group->GetChildCount() > 0) {
      leaves.clear();
      group->CollectLeaves(leaves);
      m_entities.insert(m_entities.end(), leaves.begin(), leaves.end());
    }
    m_entities.push_back(entity);
  }
}

CsgDeleteEntitiesAction::~CsgDeleteEntitiesAction() {
  // After an undo the database owns the nodes again. While removed, they are deleted one by one
  // without walking subtrees, because leaves have their own entries in m_run and would otherwise
  // be freed twice.
  if (!m_removed) return;
  for (CdnEntity* node : m_run)
    delete node;
}

CdnString CsgDeleteEntitiesAction::GetName() const { return CdnString(u"Delete objects"); }

void CsgDeleteEntitiesAction::Execute() {
  CdnDatabase* db = GetDatabase();
  if (!db) return;
  // Each run starts from the list as built, so that a redo removes what the
  // first run removed. A node that is not in the database (listed twice, or
  // held by an earlier action, like a group that deletion emptied and left
  // among its parent's children) is not this action's to remove or restore.
  m_run.clear();
  m_formerParents.clear();
  CsgRemoveEntityNotifier removed;
  for (CdnEntity* node : m_entities) {
    const std::int32_t id = node->GetId();
    if (db->GetEntity(id) != node) continue;
    // Groups are unlinked from their parent here; a leaf keeps its parent link, so Undo has no
    // parent to restore for it.
    if (auto* group = dynamic_cast<CsgGroup*>(node); group && group->GetParent()) {
      CsgGroup* parent = group->GetParent();
      parent->RemoveChild(group);
      m_formerParents[id] = parent->GetId();
    }
    db->RemoveEntity(id, true);
    m_run.push_back(node);
    removed.GetIds().insert(id);
  }
  // Also removes parents left without children. If G1 and G2 were the children of P, the first
  // entry removes P and the second no longer finds it, so P enters m_run once. Storing parent ids
  // instead of pointers makes this lookup possible.
  for (const auto& [nodeId, parentId] : m_formerParents) {
    (void)nodeId;
    auto* parent = dynamic_cast<CsgGroup*>(db->GetEntity(parentId));
    if (parent && parent->GetChildCount() == 0) {
      m_run.push_back(parent);
      db->RemoveEntity(parentId, true);
      removed.GetIds().insert(parentId);
    }
  }
  m_removed = true;
  Publish(&removed);
}

void CsgDeleteEntitiesAction::Undo() {
  CdnDatabase* db = GetDatabase();
  if (!db) return;
  CsgKernelScene_Itf* scene = GetScene();
  CsgAddEntityNotifier added;
  for (CdnEntity* node : m_run) {
    const std::int32_t id = node->GetId();
    db->AddEntityWithId(node, id, true);
    added.GetIds().insert(id);
    // Restored nodes come back selected, whatever their state was before the deletion.
    if (scene) scene->SelectEntity(node, true);
  }
  // Needs a second pass: emptied parents stand at the end of m_run, so a parent may not yet be in
  // the database when its child is added.
  if (!m_formerParents.empty())
    for (CdnEntity* node : m_run) {
      auto it = m_formerParents.find(node->GetId());
      if (it == m_formerParents.end()) continue;
      auto* parent = dynamic_cast<CsgGroup*>(db->GetEntity(it->second));
      if (auto* transformed = dynamic_cast<CsgTransformed*>(node)) transformed->SetParent(parent);
    }
  m_removed = false;
  Publish(&added);
  PublishSelectionChanged();
}

// -------------------------------------------------------------- add material

CsgAddMaterialAction::CsgAddMaterialAction(CsgMaterial* material) : m_material(material), m_owns(material != nullptr) {}

CsgAddMaterialAction::~CsgAddMaterialAction() {
  if (m_owns) delete m_material;
}

CdnString CsgAddMaterialAction::GetName() const { return CdnString(u"Add Object"); }

void CsgAddMaterialAction::Execute() {
  CdnDatabase* db = GetDatabase();
  if (!db || !m_material) return;
  m_materialId = db->AddMaterial(m_material, true);
  // An id of -1 means the database did not take the material, so the action keeps it and the
  // destructor frees it.
  m_owns = m_materialId == -1;
}

void CsgAddMaterialAction::Undo() {
  CdnDatabase* db = GetDatabase();
  if (!db || m_owns) return;
  // Ownership returns only if the removal succeeded; otherwise the database still holds the
  // material and deleting it here would leave a dangling pointer.
  if (db->RemoveMaterial(m_materialId, true)) m_owns = true;
}

void CsgAddMaterialAction::Redo() {
  CdnDatabase* db = GetDatabase();
  // Requires an earlier Execute that obtained an id and an Undo that took the material back. If
  // the id cannot be used again, the action stays the owner.
  if (!db || !m_owns || m_materialId == -1) return;
  if (db->AddMaterialWithId(m_material, m_materialId, true)) m_owns = false;
}

// ----------------------------------------------------------- delete material

CsgDeleteMaterialAction::CsgDeleteMaterialAction(std::int32_t materialId) : m_materialId(materialId) {}

CsgDeleteMaterialAction::~CsgDeleteMaterialAction() {
  if (m_owns) delete m_material;
}

CdnString CsgDeleteMaterialAction::GetName() const { return CdnString(u"Remove Object"); }

void CsgDeleteMaterialAction::Execute() {
  CdnDatabase* db = GetDatabase();
  if (!db) return;
  CdnMaterial* material = db->GetMaterial(m_materialId);
  if (!material) return;
  m_material = material;
  db->RemoveMaterial(m_materialId, true);
  m_owns = true;
  PublishUpdate();
}

void CsgDeleteMaterialAction::Undo() {
  CdnDatabase* db = GetDatabase();
  // Without ownership there is nothing to restore, either because Execute found no material or
  // because an earlier undo already gave it back.
  if (!db || !m_material || !m_owns) return;
  if (db->AddMaterialWithId(m_material, m_materialId, true)) m_owns = false;
  PublishUpdate();
}

}  // namespace scenegraph_kernel
}  // namespace zp
