/*
 * Turns the shots, camera devices, locator markers and constraints of a database into a
 * calibration data set, runs it, and hands the solved cameras, points and residuals back keyed by
 * database ids. Run numbers the participating shots from 0; observations, camera priors and
 * results all use that number, and two maps lead from shot id to number and back. Points are keyed
 * by scene locator node, so constraints naming database locators are translated first. The data
 * set is a member, so it outlives a single Run. TriangulateLocator is a separate path that
 * computes one position from cameras the shots already have.
 */
#include "kernel/calibration/CdnCalibrator.h"

#include "calibration/driver/CdnqvapiCalibDriverItf_Impl.h"
#include "calibration/engine/CdnShotParamMask.h"
#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnConstraint.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnEntity.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnMarker.h"
#include "database/elements/CdnMarkerDatabase.h"
#include "database/elements/CdnShot.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgWorldSpace.h"

#include <cmath>
#include <iostream>
#include <vector>

namespace zp {
inline namespace calibration_kernel {

namespace {

// Run and TriangulateLocator both look markers up under this pair, so they work on the same set of
// markers.
constexpr std::int32_t kCalibMarkerCategory = 4, kCalibMarkerSub = 0;

// Mode of a device parameter as a (state, variant) pair.
void calibModePair(std::int32_t mode, std::int32_t& state, std::int32_t& variant) {
  // Mode 1 is the only one giving variant 1; for the field of view it is also the mode in which
  // Run scales the focal length by focalFactor.
  if (mode == 0)
    state = 0, variant = 0;
  else if (mode == 1)
    state = 1, variant = 1;
  else
    state = 1, variant = 0;
}

// The position of a shot in this vector becomes its image number in Run, so the order must not
// change between filling the sequences and adding the observations.
std::vector<CdnShot*> calibUsedShots(CdnDatabase& database) {
  std::vector<CdnShot*> used;
  for (auto it = database.GetShotIterator(); !it.IsDone(); it.Next())
    if (CdnShot* shot = it.Current(); shot && CdnShotTakesPartInCalibration(*shot)) used.push_back(shot);
  return used;
}

// A non-planar shot's marker direction seen through a default camera of the
// image's size centred on the image.
CdnCalibCameraResult calibDirectionRecord(CdnShot& shot) {
  // Only the image size of the shot goes in, so a 4000 x 2000 image gets the principal point
  // (2000, 1000). The pose is left unset; TriangulateLocator fills in centre and rotation itself.
  CdnCalibCameraResult record;
  MakeCameraRecord(record, kCameraTypeSpherical, shot.GetWidth(), -1);
  record.principal[0] = shot.GetWidth() / 2.0;
  record.principal[1] = shot.GetHeight() / 2.0;
  return record;
}

}  // namespace

// The flag alone decides: image size, number of markers and validity of the camera are not looked
// at here.
bool CdnShotTakesPartInCalibration(CdnShot& shot) { return shot.GetTfFlag(); }

// Decides how a marker is read: for a planar shot as an image point, for any other as a direction
// x, y, z that must first be projected to an image position.
bool CdnShotIsPlanar(CdnShot& shot) { return IsRectilinearType(shot.GetCamera().GetType()); }

// Progress callback for the data set's Run. It prints a block only when the stage differs from the
// last one printed, so reports 1, 1, 2 give two blocks. The remembered stage is static: it starts
// at 0, which keeps an initial stage 0 silent, and it carries over from one run to the next,
// whichever calibrator started it. Every path returns true.
bool CalibrationProgressPrinter(CdnCalibProgressReport* report) {
  static std::int32_t remembered = 0;
  static CdnCalibProgressReport last;
  if (!report) return true;
  last = *report;
  if (report->stage == remembered) return true;
  auto line = [](const char* text) { std::cout << text << std::endl; };
  line("");
  line("**************************************");
  // A stage not listed here still prints the two starred lines and is remembered.
  switch (report->stage) {
    case 0: line("3D Points Computed !"), line("End of processing"); break;
    case 1: line("Initializing Reference Frames ..."); break;
    case 2: line("Reference Frames Initialized !"), line("Now Initializing Key Frames"); break;
    case 3: line("Key Frames Initialized !"), line("Now Computing cameras ..."); break;
    case 4: line("Cameras Computed !"), line("Now Computing 3D Points ..."); break;
    default: break;
  }
  line("**************************************");
  line("");
  remembered = report->stage;
  return true;
}

CdnCalibrator::CdnCalibrator(CdnCalibrationKernel* kernel) : m_kernel(kernel) {}

CdnCalibrator::~CdnCalibrator() = default;

// Overwrites only the fields below; anything else in the camera keeps its value, which is why Run
// passes a fresh CdnCamParam for each result.
void CdnCalibrator::CameraFromResult(const CdnCalibCameraResult& record, CdnCamParam& camera) {
  camera.type = record.type;
  camera.position = {record.centre[0], record.centre[1], record.centre[2]};
  camera.rotation = CdnMatrix33::FromArray(record.rotation);
  camera.principalX = record.principal[0];
  camera.principalY = record.principal[1];
  camera.focal = record.focal;
  camera.aspect = record.aspect;
  for (int i = 0; i < 3; ++i)
    camera.k[i] = record.distortion[i];
  camera.width = record.width;
  camera.height = record.height;
}

// Goes the opposite way to CameraFromResult, with a CdnCamParam as the intermediate form.
void CdnCalibrator::CameraRecordOfShot(CdnCamera& camera, CdnCalibCameraResult& record) {
  CdnCamParam first;
  camera.GetCamParam(first, -1);
  CamParamToCameraRecord(first, record);
}

// Fills the data set in dependency order: devices, shots, points, world space, constraints; then
// solves and copies out. Each output pointer may be null, and that output is then skipped. Output
// maps are not cleared, so entries already there survive unless a result has the same key.
void CdnCalibrator::Run(CdnCalibPositions* positions, CdnCalibCameras* cameras, CdnCalibResiduals* residuals,
                        CdnDatabase& database, double focalFactor, bool useConstraints) {
  CdnCalibDataSet& data = m_dataSet;
  std::vector<std::pair<std::int32_t, std::int32_t>> sizes;
  for (auto it = database.GetShotIterator(); !it.IsDone(); it.Next())
    sizes.emplace_back(it.Current()->GetWidth(), it.Current()->GetHeight());
  data.SetSingleStepMode(true);

  for (auto it = database.GetCameraDeviceIterator(); !it.IsDone(); it.Next()) {
    CdnCameraDevice& device = *it.Current();
    // An entry left by an earlier Run on this object is kept, and the values below are written
    // over it.
    data.cameras.try_emplace(device.GetId());
    CdnCalibCameraEntry& entry = data.cameras.at(device.GetId());
    entry.model = device.GetModel();
    const double filmW = device.GetFilmBackWidth(), filmH = device.GetFilmBackHeight();
    entry.filmBack = filmW;
    const std::int32_t w = device.GetImageWidth(), h = device.GetImageHeight();
    entry.SetImageWidth(w);
    entry.SetImageHeight(h);
    std::int32_t state = 0, variant = 0;
    // Half the film width over the tangent of half the angle, with degrees converted to radians.
    // The result is in the unit of the film width: 36 wide at 90 degrees gives 18 / tan(45) = 18.
    double focal = (filmW / 2.0) / std::tan(device.GetFieldOfView() * 0.017453292519943295 / 2.0);
    // Lets a caller start from another focal length: with a factor of 1.5, the 18 above becomes
    // 27. Other modes keep the device's value.
    if (device.GetFieldOfViewStatus() == 1) focal *= focalFactor;
    calibModePair(device.GetFieldOfViewStatus(), state, variant);
    entry.blocks[CdnCalibCameraEntry::kFocal].Set(state, variant, focal);
    double px = 0.0, py = 0.0;
    device.GetPrincipalPoint(px, py);
    calibModePair(device.GetPrincipalPointStatus(), state, variant);
    entry.blocks[CdnCalibCameraEntry::kPrincipalPoint].Set(state, variant, px, py);
    // Pixel shape from film and image proportions: film 36 x 24 with an image of 1500 x 1000 gives
    // 1.5 * 0.667 = 1, square pixels. A zero film height or image width would divide by zero, so 1
    // is used.
    const double aspect = filmH == 0.0 || w == 0 ? 1.0 : (filmW / filmH) * (static_cast<double>(h) / w);
    entry.SetAspectFactor(aspect, 0, 0);
    double k[3] = {0.0, 0.0, 0.0};
    device.GetDistortion(k);
    calibModePair(device.GetDistortionStatus(), state, variant);
    entry.blocks[CdnCalibCameraEntry::kDistortion].Set(state, variant, std::vector<double>{k[0], k[1], k[2]});
  }

  const std::vector<CdnShot*> used = calibUsedShots(database);
  std::map<std::int32_t, std::int32_t> imageOfShot;
  data.activeSequences.clear();
  for (size_t k = 0; k < used.size(); ++k) {
    CdnShot& shot = *used[k];
    data.sequences.try_emplace(shot.GetId());
    CdnCalibSequenceEntry& sequence = data.sequences.at(shot.GetId());
    // Each shot is a sequence of exactly one image, so sequence and image number correspond one to
    // one.
    sequence.firstImage = static_cast<std::int32_t>(k);
    sequence.count = 1;
    sequence.camera = shot.GetCamera().GetCameraDeviceId();
    sequence.width = shot.GetWidth();
    sequence.height = shot.GetHeight();
    data.activeSequences.insert(shot.GetId());
    imageOfShot[shot.GetId()] = static_cast<std::int32_t>(k);
  }

  CdnMarkerDatabase& markers = database.GetMarkerDatabase();
  // Points are keyed by locator node; constraints name database locators.
  std::map<std::int32_t, std::int32_t> nodeOfLocator;
  for (auto it = database.GetEntityIterator(); !it.IsDone(); it.Next()) {
    auto* node = dynamic_cast<CsgLocator*>(it.Current());
    if (!node || node->GetLocatorId() == -1) continue;
    // Done before the type test below, so constraints can also be translated for locators that add
    // no points. If several nodes share a locator, the first one met is kept.
    nodeOfLocator.try_emplace(node->GetLocatorId(), node->GetId());
    CdnLocator* locator = node->GetLocator();
    if (!locator || locator->type == 0) continue;
    const bool user = locator->type == 1 || locator->type == 3;
    for (size_t k = 0; k < used.size(); ++k) {
      CdnShot& shot = *used[k];
      CdnMarker* marker = markers.Get(kCalibMarkerCategory, kCalibMarkerSub, shot.GetId(), locator->GetId());
      // The point entry is created further down, so a locator without a marker in any used shot
      // adds no point here.
      if (!marker) continue;
      CdnVect2<double> observation;
      if (CdnShotIsPlanar(shot)) {
        marker->GetImagePoint(observation.x, observation.y);
      } else {
        ProjectWithCameraRecord(calibDirectionRecord(shot), {marker->x, marker->y, marker->z}, observation);
      }
      CdnCalibPointEntry& point = data.points[node->GetId()];
      point.observations[static_cast<std::int32_t>(k)] = observation;
      // Types 1 and 3 count as user locators and are active; the remaining types are added with
      // their observations but inactive.
      point.active = user ? 1 : 0;
      point.marker = 1;
      point.automatic = 0;
    }
  }

  data.firstImageLimit = 1;
  data.lastImageLimit = static_cast<std::int32_t>(used.size());
  for (std::int32_t k = 0; k < static_cast<std::int32_t>(used.size()); ++k) {
    data.calibratedImages.insert(k);
    data.selectedImages.insert(k);
  }
  data.Prepare();

  // Drops the system of an earlier pass, so none remains when there is no valid world space now.
  data.coordSystem.reset();
  if (m_worldSpace && m_worldSpace->IsValid(&database, nullptr)) {
    auto system = std::make_unique<CdnCalibCoordSystemEntry>();
    system->origin = m_worldSpace->GetOrigin();
    std::int32_t a = -1, b = -1;
    // A scale needs two different, existing locators; otherwise the distance fields keep their
    // defaults.
    if (m_worldSpace->GetScaleLocators(a, b) && a != -1 && b != -1 && a != b) {
      system->distancePoint1 = a;
      system->distancePoint2 = b;
      system->distance = m_worldSpace->GetReferenceDistance();
    }
    auto fillAxis = [](CdnCalibAxisEntry& axis, const CsgWorldSpace::Axis& ids, std::int32_t code) {
      // Axis codes start at 1, axis indices at 0; a code other than 1 or 2 means the third axis.
      axis.axis = code == 1 ? 0 : code == 2 ? 1 : 2;
      axis.point1 = ids.tip;
      // With a base the axis runs from base to tip: base 5, tip 9 and no third locator give point1
      // 5, point2 9 and definition 1. A tip alone gives definition 0, and a third locator gives 2.
      if (ids.base != -1) {
        axis.point1 = ids.base;
        axis.point2 = ids.tip;
      }
      if (ids.third != -1) axis.point3 = ids.third;
      axis.definition = ids.third != -1 ? 2 : ids.base != -1 ? 1 : 0;
    };
    fillAxis(system->firstAxis, m_worldSpace->GetFirst(), m_worldSpace->GetFirstAxisCode());
    fillAxis(system->secondAxis, m_worldSpace->GetSecond(), m_worldSpace->GetSecondAxisCode());
    data.coordSystem = std::move(system);
  }

  // Cleared even when constraints are off, so an unconstrained pass does not inherit those of a
  // constrained one.
  data.relations.clear();
  data.constraints.clear();
  data.cameraPriors.clear();
  if (useConstraints) {
    std::set<std::int32_t> constrainedImages;
    bool cameraConstraintSeen = false;
    std::int32_t relationKey = 0, priorKey = 0;
    auto newRelation = [&](std::int32_t kind, const std::vector<std::int32_t>& points) -> CdnCalibRelationEntry& {
      CdnCalibRelationEntry& relation = data.relations[relationKey++];
      relation.kind = kind;
      relation.points = points;
      relation.enabled = true;
      return relation;
    };
    for (auto it = database.GetGeometricConstraintIterator(); !it.IsDone(); it.Next()) {
      CdnGeometricConstraint* constraint = it.Current();
      if (auto* camera = dynamic_cast<CdnCameraConstraint*>(constraint)) {
        auto image = imageOfShot.find(camera->GetCameraId());
        // A constraint on a shot that takes no part is ignored, and it does not count as a camera
        // constraint seen.
        if (image == imageOfShot.end()) continue;
        cameraConstraintSeen = true;
        constrainedImages.insert(image->second);
        const CdnVect3<double>& position = camera->GetPosition();
        // The constraint's U vector serves as a tolerance per axis. Position 2 with tolerance 0.5
        // gives mode 3 and the range 1.5 to 2.5; tolerance 0 gives mode 1 and just the value.
        const CdnVect3<double>& tolerance = camera->GetUVector();
        const std::int32_t bits[3] = {kShotParamCentreX, kShotParamCentreY, kShotParamCentreZ};
        for (int axis = 0; axis < 3; ++axis) {
          CdnCalibCameraPriorEntry& prior = data.cameraPriors[priorKey++];
          const double t = tolerance[axis];
          prior.image = image->second;
          prior.mode = t != 0.0 ? 3 : 1;
          prior.bit = bits[axis];
          prior.value = position[axis];
          if (t != 0.0) {
            prior.low = prior.value - t;
            prior.high = prior.value + t;
          }
        }
      } else if (auto* point = dynamic_cast<CdnPointConstraint*>(constraint)) {
        std::vector<std::int32_t> ids = point->GetLocators();
        for (std::int32_t& id : ids)
          if (auto node = nodeOfLocator.find(id); node != nodeOfLocator.end()) id = node->second;
        // The driver's relation kinds: 0-2 a shared coordinate on x, y, z,
        // 5 a right angle, 7 a distance.
        switch (point->GetType()) {
          case CdnPointConstraint::Angle: {
            CdnCalibRelationEntry& relation = newRelation(5, ids);
            relation.value = point->GetAngle();
            relation.status = 1;
            break;
          }
          case CdnPointConstraint::AxisPlane: {
            const std::int32_t axis = point->GetAxis();
            CdnCalibRelationEntry& relation = newRelation(axis == 1 ? 0 : axis == 2 ? 1 : 2, ids);
            relation.value = point->GetAxisValue();
            relation.status = 2;
            break;
          }
          case CdnPointConstraint::Point: {
            const CdnVect3<double>& p = point->GetPoint();
            // A fixed point becomes three relations on the same locators: (1, 2, 3) gives kinds 0,
            // 1, 2 with the values 1, 2, 3.
            for (int axis = 0; axis < 3; ++axis) {
              CdnCalibRelationEntry& relation = newRelation(axis, ids);
              relation.value = p[axis];
              relation.status = 0;
            }
            break;
          }
          case CdnPointConstraint::Distance: {
            CdnCalibRelationEntry& relation = newRelation(7, ids);
            relation.value = point->GetDistance();
            break;
          }
          default: break;
        }
      }
    }
    // All constrained images share one entry. The world space system built above is discarded, so
    // camera position constraints take precedence over it.
    if (cameraConstraintSeen) {
      data.constraints.try_emplace(0);
      CdnCalibConstraintEntry& entry = data.constraints.at(0);
      entry.kind = 11;
      entry.images = constrainedImages;
      entry.enabled = true;
      data.coordSystem.reset();
    }
  }

  // Without any output the data set is only filled, not solved, and m_lastRunCode keeps its
  // previous value.
  if (!positions && !cameras && !residuals) return;
  m_lastRunCode = data.Run(CalibrationProgressPrinter);

  // Results come back by image number; callers expect shot ids, so the map is inverted. An image
  // number without a shot is skipped.
  std::map<std::int32_t, std::int32_t> shotOfImage;
  for (const auto& entry : imageOfShot)
    shotOfImage[entry.second] = entry.first;
  if (cameras)
    for (const auto& result : data.cameraResults) {
      auto shot = shotOfImage.find(result.first);
      if (shot == shotOfImage.end()) continue;
      CdnCamParam camera;
      CameraFromResult(result.second, camera);
      (*cameras)[shot->second] = camera;
    }
  if (positions)
    for (const auto& point : data.pointResults)
      (*positions)[point.first] = point.second;
  if (residuals) {
    // Needs the solved cameras and points, so it follows the run, and it is done only when
    // residuals are wanted. They are stored by locator node id, then by shot id.
    data.ComputeResiduals();
    for (const auto& point : data.residuals)
      for (const auto& r : point.second) {
        auto shot = shotOfImage.find(r.first);
        if (shot != shotOfImage.end()) (*residuals)[point.first][shot->second] = r.second;
      }
  }
}

// Takes a database locator id, not a node id. Unlike Run, it does not ask whether a shot takes
// part in the calibration: a marker counts if its shot exists and has a valid camera.
bool CdnCalibrator::TriangulateLocator(CdnVect3<double>& position, std::int32_t locatorId, CdnDatabase& database) {
  std::map<std::int32_t, CdnCalibCameraResult> records;
  std::map<std::int32_t, CdnVect2<double>> observations;
  CdnMarkerIterator it;
  database.GetMarkerDatabase().IterateShots(it, kCalibMarkerCategory, kCalibMarkerSub, 0, locatorId);
  std::int32_t number = 0;
  // The number also advances past skipped markers, so keys may have gaps, such as 0 and 2. That
  // does no harm, as both maps are filled with the same key.
  for (; it.IsValid(); it.Next(), ++number) {
    CdnShot* shot = database.GetShot(it.Key(2));
    if (!shot) continue;
    CdnCamera& camera = shot->GetCamera();
    if (!camera.IsValid()) continue;
    const CdnMarker& marker = it.Current();
    CdnCalibCameraResult record;
    CdnVect2<double> observation;
    if (CdnShotIsPlanar(*shot)) {
      CameraRecordOfShot(camera, record);
      marker.GetImagePoint(observation.x, observation.y);
    } else {
      record = calibDirectionRecord(*shot);
      const CdnVect3<double> centre = camera.GetCentre();
      for (int i = 0; i < 3; ++i)
        record.centre[i] = centre[i];
      camera.GetRotation().ToArray(record.rotation);
      ProjectWithCameraRecord(record, {marker.x, marker.y, marker.z}, observation);
    }
    records[number] = record;
    observations[number] = observation;
  }
  // One view fixes only a ray, so a position needs at least two usable ones.
  if (records.size() < 2) return false;
  return m_dataSet.Triangulate(records, observations, position, 0.0);
}

}  // namespace calibration_kernel
}  // namespace zp
