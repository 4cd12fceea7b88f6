/*
 * Carries out the edits, queries and panel items for locators, their markers and geometric
 * constraints. A public edit opens an action group, submits an action and then brings the 3D
 * position up to date, either by progressive recalibration or by triangulating the one locator.
 * The actions call back into the service methods here, which change the database, publish
 * notifications and adjust the selection. UpdateCommand fills a panel item from the current
 * selection and ExecuteCommand writes an edited value back; they share currentShot, the panel
 * values and the default coordinates. The scene and calibration kernels are optional, and their
 * pointers are tested before use.
 */
#include "kernel/locator/CdnLocatorKernel.h"

#include "kernel/calibration/CdnCalibrationKernel.h"
#include "kernel/calibration/CdnCalibrator.h"
#include "database/elements/CdnConstraint.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnShot.h"
#include "kernel/locator/CdnLocatorActions.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "kernel/scenegraph/CsgKernel.h"
#include "kernel/scenegraph/CsgKernelScene_Itf.h"
#include "scenegraph/nodes/CsgNotifiers.h"
#include "scenegraph/nodes/CsgTransformParams.h"

#include <algorithm>

namespace zp {
inline namespace kernels {

namespace {

constexpr std::int32_t kLocKernelMarkerCategory = 4;
constexpr std::int32_t kLocKernelTransformItem = CdnEntity::kFirstPropertyCommand;  // property 0, the transform
constexpr std::int32_t kLocKernelSelectEntities = KindEntity;
constexpr std::int32_t kLocKernelSelectShots = KindShot;
constexpr std::int32_t kLocKernelSelectConstraints = 8;

// Copies the selected ids into a vector, so that callers can test the size and index it freely.
// Without a database the result is empty, the same as having nothing selected.
std::vector<std::int32_t> LocKernelSelectionOf(CdnDatabase* db, std::int32_t kind) {
  std::vector<std::int32_t> ids;
  if (!db) return ids;
  for (auto it = db->GetSelection(kind); !it.IsDone(); it.Next())
    ids.push_back(it.Current());
  return ids;
}

// Walks through the constraints one by one, so the cost grows with their number. Null means there
// is no database or no constraint with that id.
CdnGeometricConstraint* LocKernelFindConstraint(CdnDatabase* db, std::int32_t id) {
  if (!db) return nullptr;
  for (auto it = db->GetGeometricConstraintIterator(); !it.IsDone(); it.Next())
    if (it.CurrentId() == id) return it.Current();
  return nullptr;
}

// x, y, z shown for a point constraint, and whether each is editable.
void LocKernelPointConstraintValues(const CdnPointConstraint& c, double* v, bool* enabled) {
  // All outputs are cleared first, so a case below sets only what differs from zero and not
  // editable.
  v[0] = v[1] = v[2] = 0.0;
  enabled[0] = enabled[1] = enabled[2] = false;
  switch (c.GetType()) {
    case CdnPointConstraint::Angle: v[0] = c.GetAngle(); break;
    case CdnPointConstraint::AxisPlane:
      // The axis counts from 1 while the array counts from 0: axis 2 gives 0, 1, 0. An axis
      // outside 1 to 3 leaves all three at zero rather than writing past the array.
      if (c.GetAxis() >= 1 && c.GetAxis() <= 3) v[c.GetAxis() - 1] = 1.0;
      break;
    case CdnPointConstraint::Point:
      v[0] = c.GetPoint().x;
      v[1] = c.GetPoint().y;
      v[2] = c.GetPoint().z;
      enabled[0] = enabled[1] = enabled[2] = true;
      break;
    case CdnPointConstraint::Distance:
      // A distance is a single number and takes the first slot, so only the first coordinate item
      // becomes editable and visible.
      v[0] = c.GetDistance();
      enabled[0] = true;
      break;
    default: break;
  }
}

}  // namespace

CdnLocatorKernelNotifier::~CdnLocatorKernelNotifier() = default;
CdnGeometricConstraintNotifier::~CdnGeometricConstraintNotifier() = default;
CdnPointConstraintNotifier::~CdnPointConstraintNotifier() = default;

CdnLocatorKernel::CdnLocatorKernel() = default;
CdnLocatorKernel::~CdnLocatorKernel() = default;

// UpdateCommand and ExecuteCommand treat both bounds as exclusive, so an item needs an id strictly
// between them to be handled.
void CdnLocatorKernel::RegisterIds() { RegisterItemRanges(0, 0, kItemsLow, kItemsHigh, 0, 0); }

// ---------------------------------------------------------------------------
// Edits.

bool CdnLocatorKernel::IsProgressive(CsgLocator* node) {
  // Progressive handling needs both the preference and an auto locator. Any other node, a null one
  // included, takes the triangulation path in the edits below.
  const CdnPreferences* preferences = GetPreferences();
  return preferences && preferences->GetProgressiveCalibration() && node && node->IsAutoLocator();
}

// Without a calibration kernel this does nothing; a progressive edit then still stores its marker
// but computes no position.
void CdnLocatorKernel::Recalibrate() {
  if (calibrationKernel) calibrationKernel->CalibrateProgressive();
}

void CdnLocatorKernel::RefreshMarkerItems() {
  Refresh(kMarkerPositionItem, kRefreshEverything);
  Refresh(kMarkerResidualItem, kRefreshEverything);
}

// Also returns null when the id belongs to an entity that is not a CsgLocator, so any selected
// entity id may be passed in.
CsgLocator* CdnLocatorKernel::FindNode(std::int32_t nodeId) {
  CdnDatabase* db = GetDatabase();
  return db ? dynamic_cast<CsgLocator*>(db->GetEntity(nodeId)) : nullptr;
}

// Stores the point in the locator and copies it into the node's transform, since the two are kept
// separately and must agree. The notification goes out last, when listeners can already read the
// new values from both.
void CdnLocatorKernel::UpdateLocator(CsgLocator* node, const CdnVect3<double>& point) {
  CdnLocator* locator = node ? node->GetLocator() : nullptr;
  if (!locator) return;
  locator->position = point;
  locator->hasPosition = true;
  if (sceneKernel) {
    CsgTransformParams params;
    params.SetTranslation(point);
    sceneKernel->SetTransformProperty(node, kLocKernelTransformItem, params);
  }
  CsgUpdateLocatorNotifier updated;
  updated.GetIds().insert(node->GetId());
  Publish(&updated);
}

// The point is meant for use only when the result is true, and the callers here test the result
// before they store it.
bool CdnLocatorKernel::Triangulate(CsgLocator* node, CdnVect3<double>& point) {
  CdnDatabase* db = GetDatabase();
  if (!db || !node || !node->GetLocator()) return false;
  CdnCalibrator calibrator(calibrationKernel);
  return calibrator.TriangulateLocator(point, node->GetLocatorId(), *db);
}

std::int32_t CdnLocatorKernel::AddGeometricConstraint(CdnGeometricConstraint* constraint) {
  BeginActionGroup(CdnString(""));
  auto* action = new CdnAddGeometricConstraintAction(constraint);
  DoAction(action);
  // The id exists only once DoAction has run the action. It is -1 if the constraint could not be
  // inserted.
  const std::int32_t id = action->GetConstraintId();
  EndActionGroup();
  return id;
}

void CdnLocatorKernel::DeleteGeometricConstraint(std::int32_t id, bool recalibrate) {
  BeginActionGroup(CdnString(""));
  DoAction(new CdnDeleteGeometricConstraintAction(id));
  const CdnPreferences* preferences = GetPreferences();
  // Runs before the group is closed, so the recalibration falls inside the same group as the
  // deletion.
  if (recalibrate && preferences && preferences->GetProgressiveCalibration()) Recalibrate();
  EndActionGroup();
}

std::int32_t CdnLocatorKernel::AddLocator(const CdnMarker& firstMarker, std::int32_t shotId, bool userKind) {
  auto* action = new CmdbAddLocatorAction(firstMarker, shotId, userKind);
  DoAction(action);
  // Read after DoAction because Execute assigns the node id; it is still -1 when there was no
  // database to add to.
  return action->GetNodeId();
}

std::int32_t CdnLocatorKernel::AddLocatorAtPoint(double x, double y, std::int32_t shotId,
                                                 const CdnVect3<double>& point) {
  BeginActionGroup(CdnString(" "));
  CdnMarker marker;
  marker.x = x;
  marker.y = y;
  marker.z = 0.0;
  marker.is3D = false;
  marker.re = 0.0;
  const std::int32_t nodeId = AddLocator(marker, shotId, false);
  // The node is looked up again by id, as AddLocator returns no pointer. If the addition failed,
  // the lookup gives no usable node and the point is dropped.
  if (CsgLocator* node = FindNode(nodeId); node && node->GetLocator()) UpdateLocator(node, point);
  EndActionGroup();
  return nodeId;
}

void CdnLocatorKernel::SetLocatorPosition(const CdnVect2<double>& imagePoint, std::int32_t shotId, std::int32_t nodeId,
                                          const CdnVect3<double>& point) {
  (void)imagePoint;
  BeginActionGroup(CdnString(""));
  CsgLocator* node = FindNode(nodeId);
  CdnDatabase* db = GetDatabase();
  // For a progressive node the given point is not used, because the recalibration determines
  // positions itself. Otherwise the point is stored only if the shot exists and its camera is
  // valid.
  if (IsProgressive(node)) {
    Recalibrate();
  } else if (CdnShot* shot = db ? db->GetShot(shotId) : nullptr;
             shot && shot->GetCamera().IsValid() && node && node->GetLocator()) {
    UpdateLocator(node, point);
  }
  EndActionGroup();
  RefreshMarkerItems();
}

void CdnLocatorKernel::AddMarker(const CdnMarker& marker, std::int32_t shotId, std::int32_t nodeId) {
  CsgLocator* node = FindNode(nodeId);
  // This branch does not look the shot up. The ordinary path below does, and adds no marker at all
  // when the shot is unknown.
  if (IsProgressive(node)) {
    BeginActionGroup(CdnString("Add Marker"));
    DoAction(new CmdbAddMarkerAction(marker, shotId, nodeId));
    Recalibrate();
    EndActionGroup();
    return;
  }
  CdnDatabase* db = GetDatabase();
  CdnShot* shot = db ? db->GetShot(shotId) : nullptr;
  if (!shot) return;
  BeginActionGroup(CdnString(" "));
  DoAction(new CmdbAddMarkerAction(marker, shotId, nodeId));
  CdnVect3<double> point;
  // The marker has to be in the database before this line, so that the triangulation includes it.
  // If the camera is not valid or the triangulation fails, the marker stays and the locator keeps
  // its earlier position.
  if (shot->GetCamera().IsValid() && node && node->GetLocator() && Triangulate(node, point)) UpdateLocator(node, point);
  EndActionGroup();
}

void CdnLocatorKernel::MoveMarker(const CdnMarker& marker, std::int32_t shotId, std::int32_t nodeId) {
  BeginActionGroup(CdnString(""));
  // Moves the marker first, so that the recalibration or triangulation below starts from the new
  // image position.
  DoAction(new CmdbMoveMarkerAction(marker, shotId, nodeId));
  CsgLocator* node = FindNode(nodeId);
  CdnDatabase* db = GetDatabase();
  if (IsProgressive(node)) {
    Recalibrate();
  } else if (CdnShot* shot = db ? db->GetShot(shotId) : nullptr;
             shot && shot->GetCamera().IsValid() && node && node->GetLocator()) {
    CdnVect3<double> point;
    if (Triangulate(node, point)) UpdateLocator(node, point);
  }
  EndActionGroup();
  RefreshMarkerItems();
}

void CdnLocatorKernel::DeleteMarkers(const std::vector<CsgLocator*>& nodes, std::int32_t shotId) {
  BeginActionGroup(CdnString(""));
  // Splits the nodes by the origin of their locator, and each non-empty list becomes its own
  // action within the one group. A null node, or one without a locator, lands in the ordinary
  // list.
  std::vector<CsgLocator*> ordinary, stitched;
  for (CsgLocator* node : nodes) {
    const CdnLocator* locator = node ? node->GetLocator() : nullptr;
    (locator && locator->origin == CdnLocator::UserMade ? stitched : ordinary).push_back(node);
  }
  // Both lists, undoably, whatever the shot: the ordinary locators of a
  // whole-locator deletion go through the same action as the others. The
  // views still hear before the nodes go.
  if (shotId == -1 && !nodes.empty()) {
    CsgBeforeRemoveEntityNotifier before;
    for (CsgLocator* node : nodes)
      if (node) before.GetIds().insert(node->GetId());
    Publish(&before);
  }
  if (!ordinary.empty()) DoAction(new CmdbDeleteMarkersAction(this, ordinary, shotId));
  if (!stitched.empty()) DoAction(new CmdbDeleteMarkersAction(this, stitched, shotId));
  EndActionGroup();
}

void CdnLocatorKernel::DeleteLocators(const std::vector<CsgLocator*>& nodes) {
  if (nodes.empty()) return;
  BeginActionGroup(CdnString("Delete Markers"));
  // Passing -1 selects the markers of every shot, which makes each deletion take the whole locator
  // along.
  DeleteMarkers(nodes, -1);
  EndActionGroup();
}

bool CdnLocatorKernel::TriangulateLocators(const std::vector<CsgLocator*>& nodes) {
  // One notifier gathers all changed nodes, so listeners hear once for the batch and not once per
  // node as they would through UpdateLocator. Nodes that cannot be triangulated are skipped and
  // keep their position.
  CsgUpdateLocatorNotifier updated;
  for (CsgLocator* node : nodes) {
    CdnLocator* locator = node ? node->GetLocator() : nullptr;
    CdnVect3<double> point;
    if (!locator || !Triangulate(node, point)) continue;
    locator->position = point;
    locator->hasPosition = true;
    if (sceneKernel) {
      CsgTransformParams params;
      params.SetTranslation(point);
      sceneKernel->SetTransformProperty(node, kLocKernelTransformItem, params);
    }
    updated.GetIds().insert(node->GetId());
  }
  Publish(&updated);
  return true;
}

// Averages the residuals of the markers that auto locators have in this shot; locators without a
// marker there do not count. Residuals of 0.5 and 1.5 give 2.0 / 2 = 1.0, and a shot with no such
// marker gives 0.0 instead of dividing by zero. A null database argument means the kernel's
// current one.
double CdnLocatorKernel::GetShotMeanResidual(std::int32_t shotId, CdnDatabase* database) {
  CdnDatabase* db = database ? database : GetDatabase();
  if (!db) return 0.0;
  double sum = 0.0;
  int count = 0;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next()) {
    auto* node = dynamic_cast<CsgLocator*>(it.Current());
    if (!node || !node->GetLocator() || !node->IsAutoLocator()) continue;
    if (const CdnMarker* marker =
            db->GetMarkerDatabase().Get(kLocKernelMarkerCategory, 0, shotId, node->GetLocatorId())) {
      sum += marker->re;
      ++count;
    }
  }
  return count ? sum / count : 0.0;
}

CdnString CdnLocatorKernel::GetConstraintKindName(const CdnPointConstraint& c) {
  switch (c.GetType()) {
    case CdnPointConstraint::Angle: return CdnString("Right Angle");
    // The axis counts from 1, so axis 1 is X; a value outside 1 to 3 falls through to UNDEF.
    case CdnPointConstraint::AxisPlane:
      switch (c.GetAxis()) {
        case 1: return CdnString("Share X");
        case 2: return CdnString("Share Y");
        case 3: return CdnString("Share Z");
        default: return CdnString("UNDEF");
      }
    case CdnPointConstraint::Point: return CdnString("Survey (X,Y,Z)");
    case CdnPointConstraint::Distance: return CdnString("Distance");
    default: return CdnString("UNDEF");
  }
}

// ---------------------------------------------------------------------------
// Services of the actions.

std::int32_t CdnLocatorKernel::InsertGeometricConstraint(CdnGeometricConstraint* constraint, std::int32_t id) {
  CdnDatabase* db = GetDatabase();
  if (!db || !constraint) return -1;
  // An id of -1 lets the database choose one, as for a first insertion. An explicit id comes from
  // undo or redo and must be free; if the database refuses it, the result is -1 and no
  // notification is sent.
  if (id == -1)
    id = db->AddGeometricConstraint(constraint, true);
  else if (!db->AddGeometricConstraintWithId(constraint, id, true))
    return -1;
  CdnAddPointConstraintNotifier added;
  added.GetIds().insert(id);
  Publish(&added);
  return id;
}

CdnGeometricConstraint* CdnLocatorKernel::RemoveGeometricConstraint(std::int32_t id) {
  CdnDatabase* db = GetDatabase();
  // The constraint is handed back and not deleted, since TakeOut keeps it for a later PutBack.
  CdnGeometricConstraint* removed = db ? db->RemoveGeometricConstraint(id, true) : nullptr;
  CdnRemovePointConstraintNotifier notifier;
  notifier.GetIds().insert(id);
  Publish(&notifier);
  return removed;
}

std::int32_t CdnLocatorKernel::InsertNode(CsgLocator* node, bool select, bool recursive, std::int32_t id) {
  // With a scene kernel the insertion is left to it entirely. The code below is the fallback,
  // which adds the node directly, publishes the addition itself and ignores select and recursive.
  if (sceneKernel) return sceneKernel->InsertObject(node, select, recursive, id);
  CdnDatabase* db = GetDatabase();
  if (!db || !node) return -1;
  // AddEntity returns a new id, whereas for a given id the comma expression performs the insertion
  // and then yields that same id.
  const std::int32_t nodeId = id == -1 ? db->AddEntity(node, true) : (db->AddEntityWithId(node, id, true), id);
  CsgAddEntityNotifier added;
  added.GetIds().insert(nodeId);
  Publish(&added);
  return nodeId;
}

void CdnLocatorKernel::CollectSelectedEntities(std::vector<CdnEntity*>& out) {
  // Without a scene the vector is left untouched, so the caller has to clear it beforehand, as
  // CmdbAddLocatorAction does.
  if (sceneKernel && sceneKernel->GetScene()) sceneKernel->GetScene()->CollectSelectedEntities(out);
}

void CdnLocatorKernel::ReplaceSelection(const std::vector<CdnEntity*>& deselect,
                                        const std::vector<CdnEntity*>& select) {
  CsgKernelScene_Itf* scene = sceneKernel ? sceneKernel->GetScene() : nullptr;
  if (!scene) return;
  // Deselection comes first, so an entity named in both lists ends up selected. An empty list
  // skips its call, which lets callers pass one to leave that half alone.
  if (!deselect.empty()) scene->DeselectEntities(deselect, true);
  if (!select.empty()) scene->SelectEntities(select, true);
}

CdnMarker* CdnLocatorKernel::FindMarker(std::int32_t shotId, std::int32_t nodeId) {
  CsgLocator* node = FindNode(nodeId);
  CdnDatabase* db = GetDatabase();
  if (!node || !db) return nullptr;
  // Markers are keyed by locator id, so the node id has to be translated first. The pointer leads
  // to the stored marker itself, and SetMarkerPosition changes the database through it.
  return db->GetMarkerDatabase().Get(kLocKernelMarkerCategory, 0, shotId, node->GetLocatorId());
}

CdnMarker CdnLocatorKernel::SetMarkerPosition(const CdnMarker& marker, std::int32_t shotId, std::int32_t nodeId) {
  // Only the coordinates are exchanged; the stored marker keeps its own is3D and re. Moving a
  // marker from (10, 20, 0) to (12, 20, 0) returns (10, 20, 0), which Undo passes back in to
  // restore it. If no marker is stored, nothing changes and a default marker is returned. The key
  // stays the same, so no sorting is needed.
  CdnMarker old;
  CdnMarker* stored = FindMarker(shotId, nodeId);
  if (!stored) return old;
  old.x = stored->x;
  old.y = stored->y;
  old.z = stored->z;
  old.is3D = true;
  old.re = 0.0;
  stored->x = marker.x;
  stored->y = marker.y;
  stored->z = marker.z;
  RefreshMarkerItems();
  return old;
}

// ---------------------------------------------------------------------------
// Point matching.

bool CdnLocatorKernel::MatchPointInShots(std::int32_t shotKey, const CdnVect2<double>& point,
                                         std::map<std::int32_t, CdnVect2<double>>& matches, CdnVect3<double>& point3D) {
  // A matcher is built for each call on the current database, here and in the three methods below,
  // so none of its state carries over from one call to the next.
  return CdnAutoMatcher(GetDatabase()).MatchPointInShots(shotKey, point, matches, point3D);
}

void CdnLocatorKernel::TrackPointInShots(CdnVect3<double>& point,
                                         std::map<std::int32_t, CdnVect2<double>>& observations) {
  CdnAutoMatcher(GetDatabase()).TrackPointInShots(point, observations);
}

bool CdnLocatorKernel::ReconstructPolyline(std::int32_t shotKey, const std::vector<CdnVect2<double>>& imagePoints,
                                           std::vector<CdnVect3<double>>& points3D,
                                           const std::vector<std::int32_t>& keys,
                                           const std::vector<std::int32_t>& known, int targetSamples,
                                           std::vector<MatcherSampleRecord>* samples) {
  return CdnAutoMatcher(GetDatabase())
      .ReconstructPolyline(shotKey, imagePoints, points3D, keys, known, targetSamples, samples);
}

bool CdnLocatorKernel::ReconstructLine(std::int32_t shotKey, const CdnVect2<double>& a, const CdnVect2<double>& b,
                                       int reserved, CdnVect3<double>* ends, int sampleCount,
                                       std::vector<MatcherSampleRecord>* candidates) {
  return CdnAutoMatcher(GetDatabase()).ReconstructLine(shotKey, a, b, reserved, ends, sampleCount, candidates);
}

// ---------------------------------------------------------------------------
// Data items.

void CdnLocatorKernel::UpdateCommand(CdnDataControl& record) {
  const std::int32_t id = record.GetCommandId();
  // Ids outside the range are left untouched, with no change even to their visibility.
  if (id <= kItemsLow || id >= kItemsHigh) return;
  CdnDatabase* db = GetDatabase();
  const std::vector<std::int32_t> entities = LocKernelSelectionOf(db, kLocKernelSelectEntities);
  // This is the default visibility, hidden as soon as two entities are selected. The cases below
  // override it where an item has its own rule, so it must be set before the switch.
  record.SetVisible(entities.size() < 2);
  CsgLocator* node = entities.size() == 1 ? FindNode(entities[0]) : nullptr;
  // Holds the marker of the single selected node in currentShot, and is null if that shot has
  // none. A non-null node also implies a database, which the cases below rely on.
  CdnMarker* marker = node ? FindMarker(currentShot, node->GetId()) : nullptr;
  const std::vector<std::int32_t> constraintIds = LocKernelSelectionOf(db, kLocKernelSelectConstraints);
  // The first selected constraint stands for the whole selection. The two casts then tell which
  // kind it is, and both give null when nothing is selected.
  CdnGeometricConstraint* constraint = constraintIds.empty() ? nullptr : LocKernelFindConstraint(db, constraintIds[0]);
  auto* point = dynamic_cast<CdnPointConstraint*>(constraint);
  auto* camera = dynamic_cast<CdnCameraConstraint*>(constraint);

  switch (id) {
    case kMarkerPositionItem:
      if (!node || !marker) break;
      record.SetVisible(true);
      record.SetReadOnly(true);
      // Parameter 0 asks for x and 1 for y. Anything else asks for z, which is hidden for a marker
      // that is not 3D.
      if (record.GetParameter() == 0)
        record.SetDoubleValue(marker->x);
      else if (record.GetParameter() == 1)
        record.SetDoubleValue(marker->y);
      else if (marker->is3D)
        record.SetDoubleValue(marker->z);
      else
        record.SetVisible(false);
      break;
    case kLocatorResidualItem:
      if (node) {
        record.SetVisible(true);
        if (node->GetLocator()) {
          record.SetEnabled(true);
          record.SetDoubleValue(
              db->GetMarkerDatabase().AverageReOfLocator(kLocKernelMarkerCategory, 0, node->GetLocatorId()));
          record.SetReadOnly(true);
        } else {
          record.SetEnabled(false);
        }
      } else if (entities.size() >= 2) {
        // For several entities the item appears only if their means agree. Means of 0.5 and 0.5
        // show 0.5, while 0.5 and 0.7 hide the item. An entity without a locator is passed over in
        // the comparison.
        auto meanOf = [&](std::int32_t entityId, bool& has) {
          CsgLocator* n = FindNode(entityId);
          has = n && n->GetLocator();
          return has ? db->GetMarkerDatabase().AverageReOfLocator(kLocKernelMarkerCategory, 0, n->GetLocatorId()) : 0.0;
        };
        bool has = false;
        const double reference = meanOf(entities[0], has);
        bool same = true;
        for (const std::int32_t e : entities) {
          const double mean = meanOf(e, has);
          if (has && mean != reference) same = false;
        }
        record.SetVisible(same);
        if (same) {
          record.SetDoubleValue(reference);
          record.SetReadOnly(true);
        }
      }
      break;
    case kMarkerResidualItem:
      if (!node) break;
      if (marker) record.SetDoubleValue(marker->re);
      record.SetReadOnly(true);
      break;
    case kCurrentShotItem:
      if (node) record.SetChoice(currentShot);
      break;
    case kShotListItem:
      if (node && node->GetLocator()) {
        CdnMarkerIterator it;
        db->GetMarkerDatabase().IterateShots(it, kLocKernelMarkerCategory, 0, 0, node->GetLocatorId());
        bool first = true;
        for (; it.IsValid(); it.Next()) {
          const std::int32_t shotId = it.Key(DimShot);
          // Filling the list also moves currentShot to the first shot that has a marker of this
          // locator, so the marker items that read currentShot then refer to that shot.
          if (first) currentShot = shotId;
          first = false;
          CdnShot* shot = db->GetShot(shotId);
          // A shot id that no longer resolves keeps its entry, with an empty name.
          record.SetNamedString(shotId, shot ? shot->GetName() : CdnString());
        }
      }
      break;
    case kUserLocatorItem:
      if (node) record.SetChecked(node->IsAutoLocator());
      break;
    case kPanelFlagItem:
      record.SetChecked(panelFlag);
      record.SetVisible(true);
      break;
    case kPanelChoiceItem:
      record.SetChoice(panelChoice);
      record.SetVisible(true);
      break;
    case kAxisNamesItem:
      // The list counts from 0 to 2, whereas GetAxis counts the same three axes from 1 to 3.
      record.SetNamedString(0, CdnString("Share X"));
      record.SetNamedString(1, CdnString("Share Y"));
      record.SetNamedString(2, CdnString("Share Z"));
      record.SetVisible(true);
      break;
    case kPanelValueItem:
      record.SetDoubleValue(panelValue);
      record.SetVisible(true);
      break;
    case kConstraintNameItem:
      if (constraint) record.SetText(constraint->GetName());
      break;
    case kConstraintKindItem: {
      if (!point) break;
      // The kind is shown only when all selected point constraints share the type of the first
      // one. Two distances show Distance, while a distance and an angle hide the item. Constraints
      // that are not point constraints are ignored here.
      bool mixed = false;
      for (const std::int32_t c : constraintIds)
        if (auto* p = dynamic_cast<CdnPointConstraint*>(LocKernelFindConstraint(db, c));
            p && p->GetType() != point->GetType())
          mixed = true;
      record.SetVisible(!mixed);
      if (!mixed) {
        record.SetText(GetConstraintKindName(*point));
        record.SetEnabled(true);
      }
      break;
    }
    case kConstraintShotItem:
      if (!camera) break;
      if (CdnShot* shot = db->GetShot(camera->GetCameraId()))
        record.SetText(shot->GetName());
      else
        record.SetText(CdnString("NOT A VALID SHOT"));
      record.SetReadOnly(true);
      break;
    case kConstraintXItem:
    case kConstraintXItem + 1:
    case kConstraintXItem + 2: {
      // The three items have consecutive ids, so the offset is the coordinate: kConstraintXItem +
      // 1 gives 1, which is y.
      const int k = id - kConstraintXItem;
      if (point) {
        double v[3];
        bool enabled[3];
        LocKernelPointConstraintValues(*point, v, enabled);
        record.SetDoubleValue(v[k]);
        record.SetEnabled(enabled[k]);
        // A value that cannot be edited is hidden too, so an angle shows no coordinate items and a
        // distance shows only the first.
        record.SetVisible(enabled[k]);
      } else if (camera) {
        const CdnVect3<double>& p = camera->GetPosition();
        record.SetDoubleValue(k == 0 ? p.x : k == 1 ? p.y : p.z);
      } else if (!constraint) {
        // With no constraint selected the items show the kernel's default coordinates, which
        // ExecuteCommand changes through the same three ids.
        record.SetDoubleValue(k == 0 ? defaultX : k == 1 ? defaultY : defaultZ);
        record.SetEnabled(true);
        record.SetVisible(true);
      }
      break;
    }
    case kUncertaintyXItem:
    case kUncertaintyXItem + 1:
    case kUncertaintyXItem + 2:
      if (camera) {
        const CdnVect3<double>& u = camera->GetUVector();
        const int k = id - kUncertaintyXItem;
        record.SetDoubleValue(k == 0 ? u.x : k == 1 ? u.y : u.z);
      }
      break;
    case kConstraintChoiceItem:
      if (point) {
        record.SetEnabled(true);
        record.SetChoice(0);
      }
      break;
    case kConstraintLocatorsItem:
      if (!point) break;
      // The locators are listed only for a single selected constraint. A node that cannot be found
      // still uses up an index, so later entries keep their place in the constraint's own order.
      if (constraintIds.size() == 1) {
        record.SetVisible(true);
        std::int32_t index = 0;
        for (const std::int32_t n : point->GetLocators()) {
          CsgLocator* locatorNode = FindNode(n);
          record.SetNamedString(index++, locatorNode ? locatorNode->GetLabel() : CdnString());
        }
      } else {
        record.SetVisible(false);
      }
      break;
    case kShotResidualItem:
      if (db && db->IsVirtualTourDocument()) {
        record.SetVisible(false);
        break;
      }
      // Uses the first selected shot, and leaves the value alone when no shot is selected.
      if (const std::vector<std::int32_t> shots = LocKernelSelectionOf(db, kLocKernelSelectShots); !shots.empty())
        record.SetDoubleValue(GetShotMeanResidual(shots[0], db));
      break;
    default: break;
  }
}

void CdnLocatorKernel::ExecuteCommand(CdnDataControl& record) {
  const std::int32_t id = record.GetCommandId();
  if (id <= kItemsLow || id >= kItemsHigh) return;
  CdnDatabase* db = GetDatabase();
  const std::vector<std::int32_t> entities = LocKernelSelectionOf(db, kLocKernelSelectEntities);
  // Resolves the selection by the same rules as UpdateCommand, so an edit reaches the object whose
  // value was displayed.
  CsgLocator* node = entities.size() == 1 ? FindNode(entities[0]) : nullptr;
  const std::vector<std::int32_t> constraintIds = LocKernelSelectionOf(db, kLocKernelSelectConstraints);
  CdnGeometricConstraint* constraint = constraintIds.empty() ? nullptr : LocKernelFindConstraint(db, constraintIds[0]);
  auto* point = dynamic_cast<CdnPointConstraint*>(constraint);
  auto* camera = dynamic_cast<CdnCameraConstraint*>(constraint);
  const double value = record.GetDoubleValue();

  // A Distance constraint takes the value of any of the six coordinate items.
  if (point && point->GetType() == CdnPointConstraint::Distance && id >= kConstraintXItem &&
      id <= kUncertaintyXItem + 2) {
    // A distance is kept above zero: entering 0 or -2 stores 1e-10. The refresh then makes the
    // first coordinate item show the stored number in place of the one typed.
    if (value <= 0.0) {
      point->SetDistance(1e-10);
      Refresh(kConstraintXItem, kRefreshEverything);
    } else {
      point->SetDistance(value);
    }
    // Returns before the switch, so a distance entered in these items cannot also end up in the
    // default coordinates.
    return;
  }
  switch (id) {
    case kCurrentShotItem:
      if (!node) break;
      currentShot = record.GetIntValue();
      // The position and residual items read the marker of currentShot, so they are out of date
      // once it changes.
      RefreshMarkerItems();
      break;
    case kUserLocatorItem:
      if (node && node->GetLocator()) node->GetLocator()->type = record.IsChecked() ? 3 : 2;
      break;
    case kPanelFlagItem: panelFlag = record.IsChecked(); break;
    case kPanelChoiceItem: panelChoice = record.GetIntValue(); break;
    case kPanelValueItem: panelValue = value; break;
    case kConstraintNameItem:
      // The text is applied to every selected constraint, not just the first, but is ignored while
      // exactly one entity is selected.
      if (entities.size() != 1)
        for (const std::int32_t c : constraintIds)
          NameElement(c, record.GetText());
      break;
    case kConstraintXItem:
    case kConstraintXItem + 1:
    case kConstraintXItem + 2: {
      const int k = id - kConstraintXItem;
      if (camera) {
        // Changes one coordinate of a copy and stores all three through the setter, so the other
        // two survive. With (1, 2, 3), offset 1 and value 5, the result is (1, 5, 3).
        CdnVect3<double> p = camera->GetPosition();
        (k == 0 ? p.x : k == 1 ? p.y : p.z) = value;
        camera->SetPosition(p.x, p.y, p.z);
      } else if (point && point->GetType() == CdnPointConstraint::Point) {
        CdnVect3<double> p = point->GetPoint();
        (k == 0 ? p.x : k == 1 ? p.y : p.z) = value;
        point->SetPoint(p.x, p.y, p.z);
      } else {
        (k == 0 ? defaultX : k == 1 ? defaultY : defaultZ) = value;
      }
      break;
    }
    case kUncertaintyXItem:
    case kUncertaintyXItem + 1:
    case kUncertaintyXItem + 2:
      if (camera) {
        // Edits a copy in the same way as the position above; without a selected camera constraint
        // the value is dropped.
        CdnVect3<double> u = camera->GetUVector();
        const int k = id - kUncertaintyXItem;
        (k == 0 ? u.x : k == 1 ? u.y : u.z) = value;
        camera->SetUVector(u.x, u.y, u.z);
      }
      break;
    default: break;
  }
}

}  // namespace kernels
}  // namespace zp
