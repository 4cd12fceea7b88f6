/*
 * Converts cameras between the flat result record and the projection model, ties the driver to its
 * interface and runs a calibration on the data set's tables. The holder creates the interface and
 * the driver, and Prepare and Run thin the automatic points through it before the driver works.
 * ComputeResiduals derives image errors from the stored results, so it belongs after a run.
 * Triangulate stands apart: it works only from the cameras and observations passed in.
 */
#include "calibration/driver/CdnCalibDataSet.h"

#include "calibration/driver/CdnCalibDriver.h"
#include "calibration/driver/CdnqvapiCalibDriverItf_Impl.h"
#include "calibration/engine/CdnRayIntersection.h"
#include "framework/CdnNumbers.h"
#include "geometry/camera/CdnCameraType.h"
#include "geometry/camera/ReprojectionResidual.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zp {
inline namespace calibration {

// ------------------------------------------------------------- conversions

void CameraRecordToCamParam(const CdnCalibCameraResult& record, CdnCamParam& camera) {
  // Init runs first so that the record's values replace its defaults. Width and height are doubles
  // in the record and lose their fraction here: 1920.9 becomes 1920.
  camera.Init(record.type, static_cast<int>(record.width), static_cast<int>(record.height));
  camera.principalX = record.principal[0];
  camera.principalY = record.principal[1];
  camera.type = record.type;
  camera.position = {record.centre[0], record.centre[1], record.centre[2]};
  camera.rotation = CdnMatrix33::FromArray(record.rotation);
  for (int i = 0; i < 3; ++i)
    camera.k[i] = record.distortion[i];
  if (IsRectilinearType(record.type)) {
    camera.focal = record.focal;
    camera.aspect = record.aspect;
  }
  // The record keeps a fish-eye's solved focal and radius: reading them back
  // keeps the calibration of fish-eye images.
  if (IsFishEyeType(record.type)) {
    camera.focal = record.focal;
    camera.fishEyeRadius = record.fishEyeRadius;
  }
}

void CamParamToCameraRecord(const CdnCamParam& camera, CdnCalibCameraResult& record) {
  record.type = camera.type;
  camera.rotation.ToArray(record.rotation);
  for (int i = 0; i < 3; ++i) {
    record.centre[i] = camera.position[i];
    record.distortion[i] = camera.k[i];
  }
  record.principal[0] = camera.principalX;
  record.principal[1] = camera.principalY;
  record.focal = camera.focal;
  record.aspect = camera.aspect;
  record.width = camera.width;
  record.height = camera.height;
  if (IsFishEyeType(camera.type)) record.fishEyeRadius = camera.fishEyeRadius;
}

void MakeCameraRecord(CdnCalibCameraResult& record, std::int32_t type, int width, int height) {
  CdnCamParam camera;
  camera.Init(type, width, height);
  CamParamToCameraRecord(camera, record);
}

void ProjectWithCameraRecord(const CdnCalibCameraResult& record, const CdnVect3<double>& direction,
                             CdnVect2<double>& out) {
  CdnCamParam camera;
  CameraRecordToCamParam(record, camera);
  const double d[3] = {direction.x, direction.y, direction.z};
  double pixel[2] = {0.0, 0.0};
  camera.Project(d, pixel);
  out = {pixel[0], pixel[1]};
}

// ------------------------------------------------------------------ holder

CdnCalibDriverHolder::CdnCalibDriverHolder(CdnCalibDataSet* dataSet) : dataSet(dataSet) {
  // The driver stores the interface pointer it is given, so the interface must exist first; the
  // destructor deletes in the opposite order for the same reason.
  itf = new CdnqvapiCalibDriverItf_Impl(this);
  driver = new CdnCalibDriver(itf);
  seedSelection = [this](std::set<std::int32_t>& images, std::int32_t& a, std::int32_t& b) {
    return driver->SelectSeedPairAndKeyFrames(images, a, b);
  };
}

CdnCalibDriverHolder::~CdnCalibDriverHolder() {
  delete driver;
  delete itf;
}

bool CdnCalibDriverHolder::IntersectRays(const std::map<std::int32_t, CdnCalibCameraResult>& cameras,
                                         const std::map<std::int32_t, CdnVect2<double>>& observations,
                                         CdnVect3<double>& position, double minimumDegrees) const {
  std::vector<CdnVect3<double>> origins, directions;
  auto camera = cameras.begin();
  auto observation = observations.begin();
  // The maps are walked in step and paired by position, not by key: keys {1, 4} and {1, 5} would
  // pair camera 4 with observation 5. The shorter map ends the loop.
  for (; camera != cameras.end() && observation != observations.end(); ++camera, ++observation) {
    CdnCamParam param;
    CameraRecordToCamParam(camera->second, param);
    const double pixel[2] = {observation->second.x, observation->second.y};
    CdnVect3<double> ray = param.Unproject(pixel);
    const double length = ray.Length();
    // A zero ray stays zero rather than becoming NaN, and the angle test below skips it.
    if (length > 0.0) ray = ray / length;
    origins.push_back(param.position);
    directions.push_back(param.rotation * ray);
  }
  // Nearly parallel rays fix depth poorly, so one pair must exceed the angle. With 2 degrees the
  // threshold is 0.0349 rad: (0, 0, 1) and (0.05, 0, 1), about 0.05 rad apart, pass. A single ray
  // forms no pair and fails.
  if (std::fabs(minimumDegrees) > 1e-10) {
    const double threshold = minimumDegrees * kCdnPi / 180.0;
    bool wide = false;
    for (size_t i = 0; i < directions.size() && !wide; ++i)
      for (size_t j = i + 1; j < directions.size() && !wide; ++j) {
        const double li = directions[i].Length(), lj = directions[j].Length();
        // Rounding can push the cosine of parallel rays just past 1, where acos gives NaN; the
        // clamp keeps it in range.
        if (li > 0.0 && lj > 0.0)
          wide = std::acos(std::clamp(directions[i].Dot(directions[j]) / (li * lj), -1.0, 1.0)) > threshold;
      }
    if (!wide) return false;
  }
  const bool fixed[3] = {false, false, false};
  const double values[3] = {0.0, 0.0, 0.0};
  CdnVect3<double> out;
  const bool ok = IntersectRaysWithFixedAxes(origins, directions, fixed, values, out);
  position = ok ? out : CdnVect3<double>{0.0, 0.0, 0.0};
  return ok;
}

// ---------------------------------------------------------------- data set

CdnCalibDataSet::CdnCalibDataSet() : holder(std::make_unique<CdnCalibDriverHolder>(this)) {}

// The holder keeps a raw pointer to this object, so it goes while the tables still exist.
CdnCalibDataSet::~CdnCalibDataSet() { holder.reset(); }

void CdnCalibDataSet::SetSingleStepMode(bool on) {
  CdnCalibDriver* driver = holder->driver;
  driver->batchMode = !on;
  driver->singleStep = on;
  driver->useImageRange = !on;
}

bool CdnCalibDataSet::Prepare() { return holder->PrepareWithAutomaticPoints(true); }

// The priors and the thinned point flags must be in place before Calibrate starts, since the
// driver reads its problem through the interface. Unlike Prepare, nothing here switches the
// automatic points back on afterwards.
int CdnCalibDataSet::Run(CdnCalibDriverItfCallback callback) {
  holder->itf->SetProgressCallback(callback);
  CdnCameraConstraintTable priors;
  holder->BuildCameraPriors(priors);
  holder->SelectAutomaticPoints(false);
  return holder->driver->Calibrate(priors);
}

void CdnCalibDataSet::ComputeResiduals() {
  residuals.clear();
  std::map<std::int32_t, CdnCamParam> results;
  holder->itf->GetCameraResults(results);
  for (const auto& point : pointResults) {
    auto entry = points.find(point.first);
    if (entry == points.end()) continue;
    for (const auto& obs : entry->second.observations) {
      auto camera = results.find(obs.first);
      if (camera == results.end()) continue;
      const double pixel[2] = {obs.second.x, obs.second.y};
      // Entries are created only here, after both lookups succeeded, so a point seen by no solved
      // camera gets no row. A residual of (3, 4) is stored as 5.
      residuals[point.first][obs.first] = ReprojectionResidual(camera->second, pixel, point.second).Length();
    }
  }
}

bool CdnCalibDataSet::Triangulate(const std::map<std::int32_t, CdnCalibCameraResult>& cameras,
                                  const std::map<std::int32_t, CdnVect2<double>>& observations,
                                  CdnVect3<double>& position, double minimumDegrees) const {
  return holder->IntersectRays(cameras, observations, position, minimumDegrees);
}

}  // namespace calibration
}  // namespace zp
