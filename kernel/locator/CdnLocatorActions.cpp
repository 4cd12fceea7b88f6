/*
 * Implements the undoable edits that the locator kernel submits through DoAction: constraints,
 * locators and markers go into the database, change there, or come out again. An action finds its
 * kernel through GetKernel and does nothing to the database when that yields null. Objects taken
 * out are kept by pointer together with their ids, so that a later step can put the same object
 * back under the same id. A flag, owns or outOfDatabase, records which side holds the objects; it
 * guards against running a step twice and tells the destructor what to free. The marker actions
 * also publish a notification carrying node ids, not marker ids.
 */
#include "kernel/locator/CdnLocatorActions.h"

#include "database/elements/CdnConstraint.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "kernel/locator/CdnLocatorKernel.h"
#include "kernel/scenegraph/CsgKernel.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/nodes/CsgNotifiers.h"

namespace zp {
inline namespace kernels {

namespace {

constexpr std::int32_t kLocActionMarkerCategory = 4;

// Gives null for a null kernel or a kernel without a database, so the deletion constructor can
// test one pointer before it reads any markers.
CdnMarkerDatabase* LocActionMarkersOf(CdnLocatorKernel* kernel) {
  CdnDatabase* db = kernel ? kernel->GetDatabase() : nullptr;
  return db ? &db->GetMarkerDatabase() : nullptr;
}

}  // namespace

CdnLocatorKernelAction::~CdnLocatorKernelAction() = default;

// The cast gives null when the context is absent or is some other kind of object, which is why
// callers test the result before using it.
CdnLocatorKernel* CdnLocatorKernelAction::GetKernel() const { return dynamic_cast<CdnLocatorKernel*>(GetContext()); }

CdnGeometricConstraintAction::~CdnGeometricConstraintAction() {
  // The pointer stays set after the constraint has gone into the database, so the flag and not the
  // pointer must decide whether to delete.
  if (owns) delete constraint;
}

// Works from the id alone, because a delete action knows no pointer until the kernel hands back
// the removed constraint here. Ownership flips only when something was really returned; otherwise
// the action stays as it was.
void CdnGeometricConstraintAction::TakeOut() {
  CdnLocatorKernel* kernel = GetKernel();
  if (kernel && !owns)
    if (CdnGeometricConstraint* removed = kernel->RemoveGeometricConstraint(constraintId)) {
      constraint = removed;
      owns = true;
    }
  RefreshSelectionItem();
}

// If the preceding TakeOut found no constraint, owns is still false, so undoing that deletion
// inserts nothing and only refreshes the item.
void CdnGeometricConstraintAction::PutBack() {
  CdnLocatorKernel* kernel = GetKernel();
  if (kernel && owns) {
    kernel->InsertGeometricConstraint(constraint, constraintId);
    owns = false;
  }
  RefreshSelectionItem();
}

void CdnGeometricConstraintAction::RefreshSelectionItem() const {
  if (CdnLocatorKernel* kernel = GetKernel())
    kernel->Refresh(CsgKernel::kSelectionInfoItem, CdnSubKernel::kRefreshEverything);
}

CdnAddGeometricConstraintAction::CdnAddGeometricConstraintAction(CdnGeometricConstraint* c) {
  constraint = c;
  // A null constraint leaves the action owning nothing, and Execute then skips the insertion.
  owns = c != nullptr;
}

void CdnAddGeometricConstraintAction::Execute() {
  CdnLocatorKernel* kernel = GetKernel();
  if (kernel && constraint) {
    // Passing -1 asks for a new id. It is kept because TakeOut and PutBack need it, and because
    // AddGeometricConstraint reads it once DoAction has returned.
    constraintId = kernel->InsertGeometricConstraint(constraint, -1);
    owns = false;
  }
  RefreshSelectionItem();
}

void CdnAddGeometricConstraintAction::Undo() { TakeOut(); }

// Must not call Execute, which would pass -1 again and bring the constraint back under a new id.
void CdnAddGeometricConstraintAction::Redo() { PutBack(); }

CdnDeleteGeometricConstraintAction::CdnDeleteGeometricConstraintAction(std::int32_t id) { constraintId = id; }

void CdnDeleteGeometricConstraintAction::Execute() { TakeOut(); }

void CdnDeleteGeometricConstraintAction::Undo() { PutBack(); }

// Execute can simply run again here, since TakeOut needs only the id and that never changes in a
// delete action.
void CdnDeleteGeometricConstraintAction::Redo() { Execute(); }

CsgLocatorAction::~CsgLocatorAction() = default;

CdnLocatorKernel* CsgLocatorAction::GetKernel() const { return dynamic_cast<CdnLocatorKernel*>(GetContext()); }

// ---------------------------------------------------------------------------

CmdbAddLocatorAction::CmdbAddLocatorAction(const CdnMarker& marker, std::int32_t shot, bool user)
    : firstMarker(marker), shotId(shot), userKind(user) {}

CmdbAddLocatorAction::~CmdbAddLocatorAction() {
  // After Execute or Redo the database holds both objects, so deleting them here would leave it
  // with dangling pointers. Before the first Execute both pointers are still null.
  if (!outOfDatabase) return;
  delete node;
  delete locator;
}

CdnString CmdbAddLocatorAction::GetName() const { return CdnString("Add Locator"); }

void CmdbAddLocatorAction::Execute() {
  CdnLocatorKernel* kernel = GetKernel();
  CdnDatabase* db = kernel ? kernel->GetDatabase() : nullptr;
  if (!db) return;
  locator = new CdnLocator;
  // The kernel's ExecuteCommand writes the same two values for kUserLocatorItem.
  locator->type = userKind ? 3 : 2;
  locator->SetName(CdnString("Locator"));
  node = new CsgLocator(db);
  node->SetName(CdnString("Locator_sg"));
  // The locator goes in first, because both the node and the marker have to carry the id that this
  // call returns.
  const std::int32_t locatorId = db->AddLocator(locator, true);
  node->SetLocatorId(locatorId);
  db->AddMarker(firstMarker, kLocActionMarkerCategory, 0, shotId, locatorId);
  db->GetMarkerDatabase().Sort();
  nodeId = kernel->InsertNode(node, false, false, -1);
  replacedSelection.clear();
  // The selection is saved before the new node replaces it, so that Undo can select the earlier
  // entities again.
  kernel->CollectSelectedEntities(replacedSelection);
  kernel->ReplaceSelection(replacedSelection, {node});
}

void CmdbAddLocatorAction::Undo() {
  CdnLocatorKernel* kernel = GetKernel();
  CdnDatabase* db = kernel ? kernel->GetDatabase() : nullptr;
  if (!db || !node || outOfDatabase) return;
  const std::int32_t locatorId = node->GetLocatorId();
  db->RemoveLocator(locatorId, true);
  db->RemoveEntity(nodeId, true);
  outOfDatabase = true;
  CsgRemoveEntityNotifier removed;
  removed.GetIds().insert(nodeId);
  Publish(&removed);
  db->GetMarkerDatabase().Remove(kLocActionMarkerCategory, 0, shotId, locatorId);
  db->GetMarkerDatabase().Sort();
  // Nothing is listed for deselection, since the node has already dropped out of the selection by
  // leaving the database.
  kernel->ReplaceSelection({}, replacedSelection);
}

// Puts the stored objects back under their old ids instead of running Execute, which would create
// new ones. Later actions, such as an added marker, remember the node by nodeId and would miss a
// node with a different id.
void CmdbAddLocatorAction::Redo() {
  CdnLocatorKernel* kernel = GetKernel();
  CdnDatabase* db = kernel ? kernel->GetDatabase() : nullptr;
  if (!db || !node || !outOfDatabase) return;
  const std::int32_t locatorId = node->GetLocatorId();
  db->AddLocatorWithId(locator, locatorId, true);
  db->AddEntityWithId(node, nodeId, true);
  outOfDatabase = false;
  CsgAddEntityNotifier added;
  added.GetIds().insert(nodeId);
  Publish(&added);
  db->AddMarker(firstMarker, kLocActionMarkerCategory, 0, shotId, locatorId);
  db->GetMarkerDatabase().Sort();
  kernel->ReplaceSelection(replacedSelection, {node});
}

// ---------------------------------------------------------------------------

CmdbAddMarkerAction::CmdbAddMarkerAction(const CdnMarker& m, std::int32_t shot, std::int32_t node)
    : marker(m), shotId(shot), nodeId(node) {}

CdnString CmdbAddMarkerAction::GetName() const { return CdnString("Add Marker"); }

void CmdbAddMarkerAction::Execute() {
  CdnLocatorKernel* kernel = GetKernel();
  // The node is looked up by id on every run and no pointer is kept, so the action always works on
  // whatever node the database holds under that id.
  CsgLocator* node = kernel ? kernel->FindNode(nodeId) : nullptr;
  if (!node || !node->GetLocator()) return;
  CdnDatabase* db = kernel->GetDatabase();
  db->AddMarker(marker, kLocActionMarkerCategory, 0, shotId, node->GetLocatorId());
  db->GetMarkerDatabase().Sort();
  CsgAddEntityNotifier added;
  added.GetIds().insert(nodeId);
  Publish(&added);
}

void CmdbAddMarkerAction::Undo() {
  CdnLocatorKernel* kernel = GetKernel();
  CsgLocator* node = kernel ? kernel->FindNode(nodeId) : nullptr;
  if (!node || !node->GetLocator()) return;
  CdnMarkerDatabase& markers = kernel->GetDatabase()->GetMarkerDatabase();
  markers.Remove(kLocActionMarkerCategory, 0, shotId, node->GetLocatorId());
  markers.Sort();
  CsgRemoveEntityNotifier removed;
  removed.GetIds().insert(nodeId);
  Publish(&removed);
}

// Execute records nothing for Undo, so running it a second time gives the same result.
void CmdbAddMarkerAction::Redo() { Execute(); }

// ---------------------------------------------------------------------------

CmdbMoveMarkerAction::CmdbMoveMarkerAction(const CdnMarker& m, std::int32_t shot, std::int32_t node)
    : nodeId(node), shotId(shot), newMarker(m) {}

CdnString CmdbMoveMarkerAction::GetName() const { return CdnString("Move Marker"); }

void CmdbMoveMarkerAction::Execute() {
  // The former position comes back from the kernel and is all that Undo needs. Redo writes
  // newMarker without capturing oldMarker again.
  if (CdnLocatorKernel* kernel = GetKernel()) oldMarker = kernel->SetMarkerPosition(newMarker, shotId, nodeId);
}

void CmdbMoveMarkerAction::Undo() {
  if (CdnLocatorKernel* kernel = GetKernel()) kernel->SetMarkerPosition(oldMarker, shotId, nodeId);
}

void CmdbMoveMarkerAction::Redo() {
  if (CdnLocatorKernel* kernel = GetKernel()) kernel->SetMarkerPosition(newMarker, shotId, nodeId);
}

// ---------------------------------------------------------------------------

CmdbDeleteMarkersAction::CmdbDeleteMarkersAction(CdnLocatorKernel* kernel, const std::vector<CsgLocator*>& nodes,
                                                 std::int32_t shot)
    : shotId(shot) {
  // Every shot is counted, but only markers of the requested shot are saved. With markers in shots
  // 3, 5 and 7 and shotId 5, one marker is saved, count is 3 and the locator stays. With shotId -1
  // all three are saved and the whole locator goes.
  CdnMarkerDatabase* markers = LocActionMarkersOf(kernel);
  for (CsgLocator* node : nodes) {
    CdnDeleteMarkerRecord record;
    record.node = node;
    if (node && node->GetLocator() && markers) {
      record.locator = node->GetLocator();
      int count = 0;
      CdnMarkerIterator it;
      markers->IterateShots(it, kLocActionMarkerCategory, 0, 0, node->GetLocatorId());
      for (; it.IsValid(); it.Next()) {
        ++count;
        const std::int32_t markerShot = it.Key(DimShot);
        if (shotId == -1 || markerShot == shotId) record.markers[markerShot] = it.Current();
      }
      record.wholeLocator = shotId == -1 || count == 1;
    }
    // A null node still gets a record; Execute and Undo pass over it.
    records.push_back(record);
  }
}

CmdbDeleteMarkersAction::~CmdbDeleteMarkersAction() {
  if (!outOfDatabase) return;
  for (const CdnDeleteMarkerRecord& r : records)
    if (r.wholeLocator) {
      delete r.node;
      delete r.locator;
    }
}

CdnString CmdbDeleteMarkersAction::GetName() const { return CdnString("Delete Marker"); }

void CmdbDeleteMarkersAction::Execute() {
  CdnLocatorKernel* kernel = GetKernel();
  CdnDatabase* db = kernel ? kernel->GetDatabase() : nullptr;
  if (!db || outOfDatabase) return;
  CsgRemoveEntityNotifier removed;
  wasSelected.clear();
  for (const CdnDeleteMarkerRecord& r : records) {
    if (!r.node) continue;
    const std::int32_t locatorId = r.locator ? r.node->GetLocatorId() : -1;
    if (r.wholeLocator) {
      // Leaving the database takes the node out of the selection.
      if (r.node->IsSelected()) wasSelected.push_back(r.node);
      // The node's id is read again below and once more in Undo, so the node must still carry it
      // after leaving the database.
      db->RemoveEntity(r.node->GetId(), true);
      db->RemoveLocator(locatorId, true);
    }
    for (const auto& [shot, marker] : r.markers)
      db->GetMarkerDatabase().Remove(kLocActionMarkerCategory, 0, shot, locatorId);
    removed.GetIds().insert(r.node->GetId());
    db->GetMarkerDatabase().Sort();
  }
  outOfDatabase = true;
  Publish(&removed);
}

void CmdbDeleteMarkersAction::Undo() {
  CdnLocatorKernel* kernel = GetKernel();
  CdnDatabase* db = kernel ? kernel->GetDatabase() : nullptr;
  if (!db || !outOfDatabase) return;
  CsgAddEntityNotifier added;
  for (const CdnDeleteMarkerRecord& r : records) {
    if (!r.node) continue;
    const std::int32_t locatorId = r.locator ? r.node->GetLocatorId() : -1;
    if (r.wholeLocator) {
      // Uses the ids still held by the node, so the entity, its locator and the saved markers
      // return under the keys they had before.
      db->AddEntityWithId(r.node, r.node->GetId(), true);
      db->AddLocatorWithId(r.locator, locatorId, true);
    }
    for (const auto& [shot, marker] : r.markers)
      db->AddMarker(marker, kLocActionMarkerCategory, 0, shot, locatorId);
    db->GetMarkerDatabase().Sort();
    added.GetIds().insert(r.node->GetId());
  }
  outOfDatabase = false;
  Publish(&added);
  if (!wasSelected.empty()) kernel->ReplaceSelection({}, wasSelected);
}

}  // namespace kernels
}  // namespace zp
