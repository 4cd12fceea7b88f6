/*
 * Takes a snapshot of old and computed calibration values, then writes one side or the other on
 * demand. The constructor fills three maps keyed by element id, and Execute and Undo both go
 * through Apply, which differs only in the side it picks. Nodes and markers are looked up again at
 * each use, so the maps hold no pointers that could go stale. The database pointer is not owned
 * and must outlive the action.
 */
#include "kernel/calibration/CdnCalibrateAction.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnEntity.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnMarker.h"
#include "database/elements/CdnMarkerDatabase.h"
#include "database/elements/CdnShot.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/nodes/CsgNotifiers.h"
#include "scenegraph/nodes/CsgTransformParams.h"

namespace zp {
inline namespace calibration_kernel {

namespace {

constexpr std::int32_t kActionMarkerCategory = 4, kActionMarkerSub = 0;

// Null both when the id is gone and when the entity is of another kind, so callers need a single
// test.
CsgLocator* actionLocatorNode(CdnDatabase* database, std::int32_t entityId) {
  return dynamic_cast<CsgLocator*>(database->GetEntity(entityId));
}

// A camera node is found by the shot it shows, not by its own id. This scans the entities and
// returns the first match, once per camera on each apply.
CsgCamera* actionCameraNode(CdnDatabase* database, std::int32_t shotId) {
  for (auto it = database->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* camera = dynamic_cast<CsgCamera*>(it.Current()); camera && camera->GetShotId() == shotId) return camera;
  return nullptr;
}

}  // namespace

CdnCalibrateAction::CdnCalibrateAction(CdnCalibrationKernel* kernel, const CdnCalibPositions& positions,
                                       const CdnCalibCameras& computed, const CdnCalibResiduals& computedResiduals,
                                       CdnDatabase* database)
    : database(database), kernel(kernel) {
  for (const auto& position : positions) {
    CsgLocator* node = actionLocatorNode(database, position.first);
    CdnLocator* locator = node ? node->GetLocator() : nullptr;
    if (!locator) continue;
    LocatorEntry& entry = locators[position.first];
    entry.oldPosition = locator->position;
    entry.oldLocated = locator->hasPosition;
    entry.newPosition = position.second;
  }
  // Walks the shots rather than the computed cameras, so a participating shot that the run could
  // not solve gets an entry too and is marked invalid.
  for (auto it = database->GetShotIterator(); !it.IsDone(); it.Next()) {
    CdnShot* shot = it.Current();
    if (!shot || !CdnShotTakesPartInCalibration(*shot)) continue;
    CdnCamera& camera = shot->GetCamera();
    CameraEntry& entry = cameras[shot->GetId()];
    // The old record and flag must be read before SetValid below changes the live camera;
    // otherwise undo would restore an invalid camera.
    camera.GetCamParam(entry.oldRecord, -1);
    entry.oldValid = camera.IsValid();
    auto found = computed.find(shot->GetId());
    if (found != computed.end()) {
      entry.newRecord = found->second;
      // The image size belongs to the shot, so the computed record takes over the old width and
      // height.
      entry.newRecord.width = entry.oldRecord.width;
      entry.newRecord.height = entry.oldRecord.height;
      entry.newValid = true;
    } else {
      // Takes effect during construction, before Execute. The new record keeps the old values
      // apart from the position, which goes to the origin.
      camera.SetValid(false, -1);
      entry.newRecord = entry.oldRecord;
      entry.newRecord.position = {0.0, 0.0, 0.0};
      entry.newValid = false;
    }
  }
  for (const auto& point : computedResiduals) {
    CsgLocator* node = actionLocatorNode(database, point.first);
    if (!node || node->GetLocatorId() == -1) continue;
    for (const auto& r : point.second) {
      ResidualEntry& entry = residuals[point.first][r.first];
      // Residuals are keyed by entity id, markers by locator id, hence the detour through the
      // node. Without a marker the old residual is taken as 0.0.
      const CdnMarker* marker =
          database->GetMarkerDatabase().Get(kActionMarkerCategory, kActionMarkerSub, r.first, node->GetLocatorId());
      entry.oldResidual = marker ? marker->re : 0.0;
      entry.newResidual = r.second;
    }
  }
}

CdnCalibrateAction::~CdnCalibrateAction() = default;

CdnString CdnCalibrateAction::GetName() const { return CdnString(u"Calibrate"); }

void CdnCalibrateAction::ApplyLocators(bool useNew) {
  for (const auto& entry : locators) {
    CsgLocator* node = actionLocatorNode(database, entry.first);
    CdnLocator* locator = node ? node->GetLocator() : nullptr;
    if (!locator) continue;
    const CdnVect3<double>& position = useNew ? entry.second.newPosition : entry.second.oldPosition;
    // The transform is replaced by a default one before the translation is set, so nothing else of
    // the former transform remains, on undo as well.
    node->GetTransform() = CsgTransformParams();
    node->GetTransform().SetTranslation(position);
    locator->position = position;
    // A locator that had no position before gets true on Execute and false again on Undo; one that
    // was already located stays true both ways.
    locator->hasPosition = useNew || entry.second.oldLocated;
  }
}

void CdnCalibrateAction::ApplyCameras(bool useNew) {
  for (const auto& entry : cameras) {
    CdnShot* shot = database->GetShot(entry.first);
    if (!shot) continue;
    CdnCamera& camera = shot->GetCamera();
    camera.SetCamParam(useNew ? entry.second.newRecord : entry.second.oldRecord, -1);
    camera.SetValid(useNew ? entry.second.newValid : entry.second.oldValid, -1);
    // Comes after both writes to the shot's camera, since the scene node is set from the shot.
    if (CsgCamera* node = actionCameraNode(database, entry.first)) CsgShotCamEditor(node).SetFromShot(*shot);
  }
}

void CdnCalibrateAction::ApplyResiduals(bool useNew) {
  for (const auto& point : residuals) {
    CsgLocator* node = actionLocatorNode(database, point.first);
    if (!node || node->GetLocatorId() == -1) continue;
    for (const auto& r : point.second)
      if (CdnMarker* marker =
              database->GetMarkerDatabase().Get(kActionMarkerCategory, kActionMarkerSub, r.first, node->GetLocatorId()))
        marker->re = useNew ? r.second.newResidual : r.second.oldResidual;
  }
}

void CdnCalibrateAction::Apply(bool useNew) {
  ApplyLocators(useNew);
  ApplyCameras(useNew);
  ApplyResiduals(useNew);
  // Published after all three groups are written, so subscribers find locators, cameras and
  // residuals from the same side. The notifier lives on the stack and must not be kept.
  CsgCalibrationNotifier notifier;
  Publish(&notifier);
}

void CdnCalibrateAction::Execute() { Apply(true); }

void CdnCalibrateAction::Undo() { Apply(false); }

}  // namespace calibration_kernel
}  // namespace zp
