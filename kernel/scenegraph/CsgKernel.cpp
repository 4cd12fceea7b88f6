/*
 * Gives the scene graph two ways to be changed. Edits such as AddObject or SetDoubleProperty build
 * an action object and hand it to DoAction, while the Store methods, InsertObject and RemoveObject
 * write to the property or the database at once. The direct property writes meet in AfterStore,
 * which informs the entity, refreshes the item and marks the database as changed. Insertion and
 * removal publish notifiers with the affected ids instead. Two pieces of state are shared:
 * m_scene, which may be null and is tested where its absence matters, and the pair of working and
 * committed options. Unit conversion and entity collecting complete the class.
 */
#include "kernel/scenegraph/CsgKernel.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnEntity.h"
#include "database/elements/CdnShot.h"
#include "framework/CdnDataControl.h"
#include "imaging/model/CdnImageT.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgMaterialMgr.h"
#include "scenegraph/halfedge/CdnTopoMesh.h"
#include "kernel/scenegraph/CsgKernelActions.h"
#include "kernel/scenegraph/CsgKernelScene_Itf.h"
#include "kernel/scenegraph/CsgMappingActions.h"
#include "kernel/scenegraph/CsgPropertyActions.h"
#include "kernel/scenegraph/CsgSelectionActions.h"
#include "scenegraph/nodes/CsgNotifiers.h"
#include "scenegraph/nodes/CsgTransformed.h"

#include <cmath>
#include <cstdio>
#include <functional>

namespace zp {
// Inline, so callers write zp::CsgKernel without naming this inner namespace.
inline namespace scenegraph_kernel {

// The body reads m_textureSizeIndex, which the initializer list does not set, so its value has to
// come from the class declaration. An index of 5, for example, gives 2^9 = 512 for both width and
// height.
CsgKernel::CsgKernel() : m_textureName(u"Texture"), m_snapshotFileName(u"snapshot.jpg") {
  // 2^(index + 4) in floating point, truncated.
  m_textureWidth = m_textureHeight = static_cast<int>(std::pow(2.0, m_textureSizeIndex + 4));
}

CsgKernel::~CsgKernel() = default;

// The bounds are computed from kFirstItem, kCommitSetItem and kLastItem, so moving one of these
// moves the registered ranges too. The last four arguments lie just outside kFirstItem to
// kLastItem; new items must not take those ids.
void CsgKernel::RegisterIds() {
  RegisterItemRanges(kFirstItem, kCommitSetItem + 2, kFirstItem - 1, kLastItem + 1, kLastItem + 2, kLastItem + 3);
}

// No item is greyed out by the state of the scene: whichever record comes in is enabled and marked
// as answered.
void CsgKernel::UpdateConditional(CdnDataControl& record) {
  record.SetEnabled(true);
  record.SetUnanswered(false);
}

// Counterpart of BeginItem: here the working options become the committed ones. Other item ids
// leave both sets alone.
void CsgKernel::CommitItem(std::int32_t itemId) {
  if (itemId == kCommitSetItem || itemId == kRevertSetItem) m_committedOptions = m_workingOptions;
}

// Copies in the opposite direction to CommitItem, so a set is entered, or reverted, with the last
// committed options and uncommitted edits in the working copy are dropped.
void CsgKernel::BeginItem(std::int32_t itemId) {
  if (itemId == kCommitSetItem || itemId == kRevertSetItem) m_workingOptions = m_committedOptions;
}

void CsgKernel::RefreshItem(std::int32_t itemId) { Refresh(itemId, kRefreshEverything); }

// Null as long as no scene is set, so callers have to test the result.
CsgMaterialMgr* CsgKernel::GetMaterialMgr() const { return m_scene ? m_scene->GetMaterialMgr() : nullptr; }

// ------------------------------------------------------ single-action edits

std::int32_t CsgKernel::AddMaterial(CsgMaterial* material) {
  // The action is created with new and never deleted here; DoAction receives the raw pointer.
  auto* action = new CsgAddMaterialAction(material);
  // Asked before DoAction, because the action is read afterwards only if there is an owning
  // kernel. Without one the result is -1 and the action is not touched again.
  const bool runs = GetOwningKernel() != nullptr;
  DoAction(action);
  return runs ? action->GetMaterialId() : -1;
}

void CsgKernel::DeleteMaterial(std::int32_t materialId) { DoAction(new CsgDeleteMaterialAction(materialId)); }

// Returns an id by the same rule as AddMaterial: the action's entity id if there is an owning
// kernel, otherwise -1.
std::int32_t CsgKernel::AddObject(CdnEntity* entity, bool selectAfter, bool recursive) {
  auto* action = new CsgAddObjectAction(entity, selectAfter, recursive);
  const bool runs = GetOwningKernel() != nullptr;
  DoAction(action);
  return runs ? action->GetEntityId() : -1;
}

void CsgKernel::DeleteObject(std::int32_t entityId) { DoAction(new CsgDeleteObjectAction(entityId)); }

void CsgKernel::CheckMappingGroups(std::int32_t meshId) { DoAction(new CsgCheckMapGrpExistanceAction(meshId)); }

void CsgKernel::NewMappingGroupSelection(const CdnBitVector& before, const CdnBitVector& after) {
  DoAction(new CsgNewMappingGroupSelectionAction(before, after));
}

void CsgKernel::SelectObject(CdnEntity* node) { DoAction(new CsgEditTransformedSelectionAction(node, true)); }

void CsgKernel::DeselectObject(CdnEntity* node) { DoAction(new CsgEditTransformedSelectionAction(node, false)); }

void CsgKernel::SelectObjects(const std::vector<CdnEntity*>& entities) {
  DoAction(new CsgEditTransformedSelectionAction(entities, true));
}

void CsgKernel::DeselectObjects(const std::vector<CdnEntity*>& entities) {
  DoAction(new CsgEditTransformedSelectionAction(entities, false));
}

// A null node, or one that is not a CsgTransformed, is ignored and no action is created.
void CsgKernel::GlobalTransform(CdnEntity* node, const CsgTransformParams& params) {
  if (auto* transformed = dynamic_cast<CsgTransformed*>(node))
    DoAction(new CsgGlobalTransformAction(transformed, params));
}

void CsgKernel::ValidateWorldSpace() { DoAction(new CsgValidateWorldSpaceAction(this)); }

void CsgKernel::CreateMappingGroup(CdnEntity* mesh, CsgMaterial* material, const std::vector<CdnFace*>& faces,
                                   float firstParameter, float secondParameter) {
  DoAction(new CsgCreateMappingGroupAction(m_scene, mesh, material, faces, firstParameter, secondParameter));
}

void CsgKernel::ChangeMappingGroup(const CsgMappingGroup& oldData, const CsgMappingGroup& newData,
                                   std::int32_t groupId) {
  DoAction(new CsgChangeMappingGroupAction(oldData, newData, groupId));
}

void CsgKernel::RenameMappingGroup(CsgMappingGroup* group, const CdnString& name) {
  DoAction(new CsgChangeMappingGroupNameAction(group, name));
}

void CsgKernel::TransformUV(CdnEntity* mesh, const CsgUVOldValues& oldValues) {
  DoAction(new CsgTransformUVAction(m_scene, mesh, oldValues));
}

void CsgKernel::MergeUV(CdnEntity* mesh, const std::vector<CdnFace*>& faces) {
  DoAction(new CsgMergeUVAction(m_scene, mesh, faces));
}

void CsgKernel::SplitUV(CdnEntity* mesh, const std::vector<CdnFace*>& faces) {
  DoAction(new CsgSplitUVAction(m_scene, mesh, faces));
}

void CsgKernel::InvertNormals(const std::vector<CdnEntity*>& meshes) {
  // The selection mode is read now, when the action is built, so the action gets the choice that
  // held at the time of the call. Without a scene the flag is false.
  const bool selectedRegions = m_scene && m_scene->GetSelectionMode() == 8;
  DoAction(new CsgInvertNormalsAction(meshes, selectedRegions));
}

// Present values are read from the property before the action is built; a
// missing property is a caller error and builds nothing.
template <class Action, class Value>
void CsgKernel::SetPropertyThroughAction(CdnEntity* entity, std::int32_t itemId, const Value& value) {
  // The cast demands the exact value type: SetDoubleProperty on an item that holds an integer
  // property finds null and does nothing, with no conversion. A null entity ends the same way.
  auto* property = dynamic_cast<CdnValueProperty<Value>*>(entity ? entity->GetPropertyByCommand(itemId) : nullptr);
  if (!property) return;
  // The new value comes before the present one; swapping them would still compile, since both have
  // the same type.
  DoAction(new Action(entity, itemId, value, property->GetValue()));
}

// Same steps as SetPropertyThroughAction, but the property is looked up by name among those the
// entity owns, and the name takes the place of the item id in the action.
template <class Action, class Value>
void CsgKernel::SetNamedPropertyThroughAction(CdnEntity* entity, const CdnString& name, const Value& value) {
  auto* property = dynamic_cast<CdnValueProperty<Value>*>(entity ? entity->FindOwnedProperty(name) : nullptr);
  if (!property) return;
  DoAction(new Action(entity, name, value, property->GetValue()));
}

void CsgKernel::SetDoubleProperty(CdnEntity* entity, std::int32_t itemId, double value) {
  SetPropertyThroughAction<CsgSetDoublePropertyAction>(entity, itemId, value);
}
void CsgKernel::SetIntProperty(CdnEntity* entity, std::int32_t itemId, std::int32_t value) {
  SetPropertyThroughAction<CsgSetIntPropertyAction>(entity, itemId, value);
}
void CsgKernel::SetBoolProperty(CdnEntity* entity, std::int32_t itemId, bool value) {
  SetPropertyThroughAction<CsgSetBoolPropertyAction>(entity, itemId, value);
}
void CsgKernel::SetStringProperty(CdnEntity* entity, std::int32_t itemId, const CdnString& value) {
  SetPropertyThroughAction<CsgSetStringPropertyAction>(entity, itemId, value);
}
void CsgKernel::SetTransformProperty(CdnEntity* entity, std::int32_t itemId, const CsgTransformParams& params) {
  // The cast only checks that the transform property exists. Unlike the value setters, this one
  // does not pass the present parameters to the action.
  if (!dynamic_cast<CsgTransformProperty*>(entity ? entity->GetPropertyByCommand(itemId) : nullptr)) return;
  DoAction(new CsgSetTransformPropertyAction(entity, itemId, params));
}
void CsgKernel::SetNamedDoubleProperty(CdnEntity* entity, const CdnString& name, double value) {
  SetNamedPropertyThroughAction<CsgSetDoublePropertyAction>(entity, name, value);
}
void CsgKernel::SetNamedIntProperty(CdnEntity* entity, const CdnString& name, std::int32_t value) {
  SetNamedPropertyThroughAction<CsgSetIntPropertyAction>(entity, name, value);
}
void CsgKernel::SetNamedBoolProperty(CdnEntity* entity, const CdnString& name, bool value) {
  SetNamedPropertyThroughAction<CsgSetBoolPropertyAction>(entity, name, value);
}
void CsgKernel::SetNamedStringProperty(CdnEntity* entity, const CdnString& name, const CdnString& value) {
  SetNamedPropertyThroughAction<CsgSetStringPropertyAction>(entity, name, value);
}

// ------------------------------------------------------------ direct stores

void CsgKernel::AfterStore(CdnEntity* entity, std::int32_t itemId) {
  // The entity must not be null; the store methods guarantee this, since they get here only after
  // finding a property on it. Transformed nodes are invalidated, other entities get the general
  // property callback.
  if (auto* node = dynamic_cast<CsgTransformed*>(entity))
    node->Invalidate(itemId);
  else
    entity->OnPropertyChanged(itemId);
  // Comes after the entity has been told, so whatever the refresh reads from it already reflects
  // the new value.
  RefreshItem(itemId);
  if (CdnDatabase* db = GetDatabase()) db->NotifyChanged(true);
}

// Writes without building an action. A null entity, an unknown item or a property of another type
// leaves everything unchanged, and AfterStore is then skipped, so the database is not marked as
// changed.
template <class Property, class Value>
void CsgKernel::StoreBuiltIn(CdnEntity* entity, std::int32_t itemId, const Value& value) {
  auto* property = dynamic_cast<Property*>(entity ? entity->GetPropertyByCommand(itemId) : nullptr);
  if (!property) return;
  property->SetValue(value);
  AfterStore(entity, itemId);
}

template <class Property, class Value>
void CsgKernel::StoreNamed(CdnEntity* entity, const CdnString& name, const Value& value) {
  auto* property = dynamic_cast<Property*>(entity ? entity->FindOwnedProperty(name) : nullptr);
  if (!property) return;
  property->SetValue(value);
  // A named property is stored without an item id of its own, so all of them report this shared
  // one. The id alone does not tell which name was changed.
  AfterStore(entity, kNamedPropertyItem);
}

void CsgKernel::StoreDoubleProperty(CdnEntity* entity, std::int32_t itemId, double value) {
  StoreBuiltIn<CdnValueProperty<double>>(entity, itemId, value);
}
void CsgKernel::StoreIntProperty(CdnEntity* entity, std::int32_t itemId, std::int32_t value) {
  StoreBuiltIn<CdnValueProperty<std::int32_t>>(entity, itemId, value);
}
void CsgKernel::StoreBoolProperty(CdnEntity* entity, std::int32_t itemId, bool value) {
  StoreBuiltIn<CdnValueProperty<bool>>(entity, itemId, value);
}
void CsgKernel::StoreStringProperty(CdnEntity* entity, std::int32_t itemId, const CdnString& value) {
  StoreBuiltIn<CdnValueProperty<CdnString>>(entity, itemId, value);
}
void CsgKernel::StoreTransformProperty(CdnEntity* entity, std::int32_t itemId, const CsgTransformParams& params) {
  // Written out instead of using StoreBuiltIn because the transform property exposes its params as
  // a field and is not set through SetValue here.
  auto* property = dynamic_cast<CsgTransformProperty*>(entity ? entity->GetPropertyByCommand(itemId) : nullptr);
  if (!property) return;
  property->params = params;
  AfterStore(entity, itemId);
}
void CsgKernel::StoreNamedStringProperty(CdnEntity* entity, const CdnString& name, const CdnString& value) {
  StoreNamed<CdnValueProperty<CdnString>>(entity, name, value);
}
void CsgKernel::StoreNamedBoolProperty(CdnEntity* entity, const CdnString& name, bool value) {
  StoreNamed<CdnValueProperty<bool>>(entity, name, value);
}
void CsgKernel::StoreNamedIntProperty(CdnEntity* entity, const CdnString& name, std::int32_t value) {
  StoreNamed<CdnValueProperty<std::int32_t>>(entity, name, value);
}
void CsgKernel::StoreNamedDoubleProperty(CdnEntity* entity, const CdnString& name, double value) {
  StoreNamed<CdnValueProperty<double>>(entity, name, value);
}

// On false, out is left untouched, so a default placed there by the caller survives. The two
// string readers below keep the same rule.
bool CsgKernel::GetTransformProperty(CdnEntity* entity, std::int32_t itemId, CsgTransformParams& out) {
  auto* property = dynamic_cast<CsgTransformProperty*>(entity ? entity->GetPropertyByCommand(itemId) : nullptr);
  if (!property) return false;
  out = property->params;
  return true;
}

bool CsgKernel::GetStringProperty(CdnEntity* entity, std::int32_t itemId, CdnString& out) {
  auto* property = dynamic_cast<CdnValueProperty<CdnString>*>(entity ? entity->GetPropertyByCommand(itemId) : nullptr);
  if (!property) return false;
  out = property->GetValue();
  return true;
}

bool CsgKernel::GetNamedStringProperty(CdnEntity* entity, const CdnString& name, CdnString& out) {
  auto* property = dynamic_cast<CdnValueProperty<CdnString>*>(entity ? entity->FindOwnedProperty(name) : nullptr);
  if (!property) return false;
  out = property->GetValue();
  return true;
}

// ------------------------------------------------------ insertion, removal

bool CsgKernel::InsertOne(CdnEntity* entity, std::int32_t id, std::set<std::int32_t>& inserted) {
  CdnDatabase* db = GetDatabase();
  if (!db || !entity) return false;
  // A node that never had an entity id is numbered anew.
  if (id != -1 && ElementKindOf(id) != KindEntity) id = -1;
  // With -1 the database picks the id, and the id it gives is the one recorded.
  if (id == -1) {
    const std::int32_t given = db->AddEntity(entity, true);
    if (given == -1) return false;
    inserted.insert(given);
    return true;
  }
  // A requested id is honoured only if it is free; an entity already holding it is never replaced.
  // This lets a removed entity return under its former id.
  if (db->GetEntity(id) || !db->AddEntityWithId(entity, id, true)) return false;
  inserted.insert(id);
  return true;
}

namespace {

// Walks depth first and handles each child before its own children. The callback returns nothing,
// so a child that could not be inserted does not stop its descendants from being tried.
void InsertChildrenOf(CdnEntity* entity, const std::function<void(CdnEntity*)>& insert) {
  auto* group = dynamic_cast<CsgGroup*>(entity);
  if (!group) return;
  for (int i = 0; i < group->GetChildCount(); ++i) {
    CsgTransformed* child = group->GetChild(i);
    insert(child);
    InsertChildrenOf(child, insert);
  }
}

}  // namespace

std::int32_t CsgKernel::InsertObject(CdnEntity* entity, bool selectAfter, bool recursive, std::int32_t id) {
  if (!entity) return -1;
  CsgAddEntityNotifier added;
  InsertOne(entity, id, added.GetIds());
  // The id argument belongs to the top entity alone; each descendant asks for the id it already
  // carries.
  if (recursive) InsertChildrenOf(entity, [&](CdnEntity* child) { InsertOne(child, child->GetId(), added.GetIds()); });
  // One notifier covers the whole subtree and goes out after the last insertion, so receivers find
  // all listed ids in the database. Nothing is published if nothing was inserted.
  if (!added.GetIds().empty()) Publish(&added);
  if (selectAfter && m_scene) {
    // The current selection is collected and cleared first, which leaves the new entity as the
    // only one selected.
    std::vector<CdnEntity*> selected;
    m_scene->CollectSelectedEntities(selected);
    m_scene->DeselectEntities(selected, false);
    m_scene->SelectEntity(entity, true);
  }
  return entity->GetId();
}

// Returns the detached entity, or null if the id is unknown. The object is still used after
// RemoveEntity, for its children and as the result, so that call must take it out of the database
// without destroying it.
CdnEntity* CsgKernel::RemoveObject(std::int32_t id, bool recursive) {
  CdnDatabase* db = GetDatabase();
  CdnEntity* entity = db ? db->GetEntity(id) : nullptr;
  if (!entity) return nullptr;
  {
    // Published while the entity can still be looked up by id; the second notifier follows once it
    // is gone. Receivers that need the entity's data have to use this first one.
    CsgBeforeRemoveEntityNotifier before;
    before.GetIds().insert(id);
    Publish(&before);
  }
  db->RemoveEntity(id, true);
  {
    CsgRemoveEntityNotifier removed;
    removed.GetIds().insert(id);
    Publish(&removed);
  }
  // Children go after their parent, each with its own pair of notifiers. The loop relies on the
  // group keeping its child list while the children leave the database.
  if (recursive)
    if (auto* group = dynamic_cast<CsgGroup*>(entity))
      for (int i = 0; i < group->GetChildCount(); ++i)
        RemoveObject(group->GetChild(i)->GetId(), true);
  return entity;
}

void CsgKernel::ReexpressInWorldSpace(CsgKernelScene_Itf* scene, CdnEntity* worldSpace,
                                      const CsgTransformParams& params, double scaleRatio, bool undo) {
  if (!scene) {
    std::fprintf(stderr, "CsgKernel::ReexpressInWorldSpace: no scene is set; the world space is not applied\n");
    return;
  }
  // The scene is called even when worldSpace is null; only the refresh of the panel items is
  // skipped then.
  scene->ReexpressInWorldSpace(worldSpace, params, scaleRatio, undo);
  if (!worldSpace) return;
  // The world-space panel's distances and validation state.
  for (std::int32_t item : {kReferenceDistanceItem, kWorldSpaceTransformedItem, kWorldSpaceValidItem,
                            kDistanceChangedItem, kScaleChangedItem})
    RefreshItem(item);
}

// ------------------------------------------------------------------- units

double CsgKernel::ToDisplayFactor(int unit) {
  // Factors from metres to the display unit. Code 2 and unknown codes fall to the default and stay
  // in metres. For 2.5 metres, code 0 gives 2500 and code 4 gives 98.42525.
  switch (unit) {
    case 0: return 1000.0;
    case 1: return 100.0;
    case 3: return 0.001;
    case 4: return 39.3701;
    case 5: return 3.28084;
    case 6: return 0.0006213727366498068;
    default: return 1.0;
  }
}

double CsgKernel::FromDisplayFactor(int unit) {
  // Each factor is the reciprocal of the one in ToDisplayFactor, for example 1 / 39.3701 for code
  // 4, so a value converted there and back keeps its size up to rounding. Change both tables
  // together.
  switch (unit) {
    case 0: return 0.001;
    case 1: return 0.01;
    case 3: return 1000.0;
    case 4: return 0.025399986284007407;
    case 5: return 0.3047999902464003;
    case 6: return 1609.34;
    default: return 1.0;
  }
}

double CsgKernel::ToDisplayUnits(double metres) const {
  const CdnPreferences* preferences = GetPreferences();
  // Without preferences code 2 applies, and the value passes through unchanged.
  return metres * ToDisplayFactor(preferences ? preferences->GetDistMeasurementUnits() : 2);
}

double CsgKernel::FromDisplayUnits(double value) const {
  const CdnPreferences* preferences = GetPreferences();
  return value * FromDisplayFactor(preferences ? preferences->GetDistMeasurementUnits() : 2);
}

// --------------------------------------------------------------- collecting

template <class Keep> std::vector<CdnEntity*> CsgKernel::CollectEntities(Keep&& keep) {
  std::vector<CdnEntity*> out;
  CdnDatabase* db = GetDatabase();
  // Returns an empty list without a scene, which is why the predicates below can use m_scene
  // without testing it.
  if (!db || !m_scene) return out;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    if (keep(it.Current())) out.push_back(it.Current());
  return out;
}

std::vector<CdnEntity*> CsgKernel::CollectMeshes() {
  return CollectEntities([this](CdnEntity* e) { return m_scene->GetTopoMesh(e) != nullptr; });
}

std::vector<CdnEntity*> CsgKernel::CollectLocators() {
  return CollectEntities([this](CdnEntity* e) { return m_scene->IsLocatorNode(e); });
}

// Filters the result of CollectMeshes, so it too is empty without a database or scene and keeps
// the database's iteration order.
std::vector<CdnEntity*> CsgKernel::CollectSelectedMeshes() {
  std::vector<CdnEntity*> out;
  for (CdnEntity* mesh : CollectMeshes())
    if (mesh->IsSelected()) out.push_back(mesh);
  return out;
}

}  // namespace scenegraph_kernel
}  // namespace zp
