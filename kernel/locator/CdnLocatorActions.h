// The undoable actions of the locator sub-kernel: geometric constraints in
// and out of the database, and locators and markers in the marker database.
// Each reaches the kernel through its context (the kernel's action-handler
// base) and works on the kernel's current database. Markers live under the
// indices (4, 0, shot id, locator id); the marker database is sorted after
// every insertion or removal.
//
// Ownership: an action owns every element it holds out of the database (an
// undone addition, a done deletion) and frees it when the manager discards
// the action; while the element is in the database, the database owns it.
#pragma once

#include "database/elements/CdnMarker.h"
#include "framework/CdnAction.h"
#include "framework/CdnNotifier.h"

#include <cstdint>
#include <map>
#include <vector>

namespace zp {
inline namespace database {
class CdnEntity;
class CdnGeometricConstraint;
class CdnLocator;
}  // namespace database
inline namespace scenegraph {
class CsgLocator;
}  // namespace scenegraph
inline namespace kernels {

class CdnLocatorKernel;

class CdnLocatorKernelAction : public CdnAction {
public:
  ~CdnLocatorKernelAction() override;

protected:
  CdnLocatorKernel* GetKernel() const;
};

// Holds one constraint, owned exactly while it is out of the database.
class CdnGeometricConstraintAction : public CdnLocatorKernelAction {
public:
  ~CdnGeometricConstraintAction() override;
  std::int32_t GetConstraintId() const { return constraintId; }
  bool OwnsConstraint() const { return owns; }

protected:
  // Takes the constraint out of the database (the action owns it) or puts
  // it back under its id (the database owns it); each ends with a refresh of
  // the scene kernel's selection item.
  void TakeOut();
  void PutBack();
  void RefreshSelectionItem() const;

  std::int32_t constraintId = -1;
  CdnGeometricConstraint* constraint = nullptr;
  bool owns = false;
};

class CdnAddGeometricConstraintAction : public CdnGeometricConstraintAction {
public:
  // Takes ownership of the constraint.
  explicit CdnAddGeometricConstraintAction(CdnGeometricConstraint* constraint);
  void Execute() override;
  void Undo() override;
  void Redo() override;
};

class CdnDeleteGeometricConstraintAction : public CdnGeometricConstraintAction {
public:
  explicit CdnDeleteGeometricConstraintAction(std::int32_t id);
  void Execute() override;
  void Undo() override;
  void Redo() override;
};

// Base of the marker-database actions; publishes the scene notifications.
class CsgLocatorAction : public CdnAction, public CdnPublisher {
public:
  ~CsgLocatorAction() override;

protected:
  CdnLocatorKernel* GetKernel() const;
};

class CmdbAddLocatorAction : public CsgLocatorAction {
public:
  CmdbAddLocatorAction(const CdnMarker& firstMarker, std::int32_t shotId, bool userKind);
  ~CmdbAddLocatorAction() override;
  CdnString GetName() const override;
  void Execute() override;
  void Undo() override;
  void Redo() override;
  std::int32_t GetNodeId() const { return nodeId; }

private:
  CdnMarker firstMarker;
  std::int32_t shotId;
  bool userKind;
  std::int32_t nodeId = -1;
  CdnLocator* locator = nullptr;
  CsgLocator* node = nullptr;
  std::vector<CdnEntity*> replacedSelection;
  bool outOfDatabase = false;  // undone: the locator and node are ours
};

class CmdbAddMarkerAction : public CsgLocatorAction {
public:
  CmdbAddMarkerAction(const CdnMarker& marker, std::int32_t shotId, std::int32_t nodeId);
  CdnString GetName() const override;
  void Execute() override;
  void Undo() override;
  void Redo() override;

private:
  CdnMarker marker;
  std::int32_t shotId;
  std::int32_t nodeId;
};

class CmdbMoveMarkerAction : public CsgLocatorAction {
public:
  CmdbMoveMarkerAction(const CdnMarker& newMarker, std::int32_t shotId, std::int32_t nodeId);
  CdnString GetName() const override;
  void Execute() override;
  void Undo() override;
  void Redo() override;

private:
  std::int32_t nodeId;
  std::int32_t shotId;
  CdnMarker oldMarker;
  CdnMarker newMarker;
};

// One node of a deletion and what it takes with it.
struct CdnDeleteMarkerRecord {
  CsgLocator* node = nullptr;
  CdnLocator* locator = nullptr;
  bool wholeLocator = false;
  std::map<std::int32_t, CdnMarker> markers;  // shot id -> saved marker
};

class CmdbDeleteMarkersAction : public CsgLocatorAction {
public:
  // The records are taken now, before the action is submitted. shotId -1:
  // the markers of every shot.
  CmdbDeleteMarkersAction(CdnLocatorKernel* kernel, const std::vector<CsgLocator*>& nodes, std::int32_t shotId);
  ~CmdbDeleteMarkersAction() override;
  CdnString GetName() const override;
  void Execute() override;
  void Undo() override;

private:
  std::vector<CdnDeleteMarkerRecord> records;
  std::int32_t shotId;
  bool outOfDatabase = false;           // done: the whole locators and nodes are ours
  std::vector<CdnEntity*> wasSelected;  // removed nodes that undo selects again
};

}  // namespace kernels
}  // namespace zp
