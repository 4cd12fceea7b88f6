/*
 * Turns a synthetic scene into engine input and measures results. Camera records and points are
 * copies of the truth, displaced by random amounts, while the truth itself stays in the scene for
 * comparison. A mini bundle can then be built from the scene, and the RMS helper computes the
 * pixel error from an engine's cameras and points without using its residual nodes.
 */
#include "calibration/tests/EngineSceneKit.h"

#include "geometry/camera/ReprojectionResidual.h"
#include "geometry/camera/RotationParams.h"

#include <algorithm>
#include <cmath>
#include <random>

using namespace zp;

namespace calibtest {

namespace {

// Three independent normal values have no preferred direction, so after scaling to length 1 the
// result is spread evenly over the sphere.
CdnVect3<double> randomDirection(std::mt19937& rng) {
  std::normal_distribution<double> n(0.0, 1.0);
  CdnVect3<double> v{n(rng), n(rng), n(rng)};
  const double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return v / len;
}

}  // namespace

void MakeEngineScene(const SceneOptions& options, const Perturbation& perturbation, EngineScene& scene) {
  scene.truth = MakeSyntheticScene(options);
  // Perturbations come from their own seed, so the same scene can be disturbed in different ways
  // and each way can be repeated.
  std::mt19937 rng(perturbation.seed);
  for (int c = 0; c < static_cast<int>(scene.truth.cameras.size()); ++c) {
    CdnCamParam record = scene.truth.cameras[c];
    record.type = 0x31;
    record.k[0] = record.k[1] = record.k[2] = 0.0;
    // An empty set of shots means all of them. A shot left out draws no random numbers, so the
    // choice of shots also changes the values drawn later.
    if (perturbation.shots.empty() || perturbation.shots.count(c)) {
      record.position += randomDirection(rng) * perturbation.centre;
      // A rotation vector whose length is the angle in radians: 90 degrees give a vector of length
      // 1.571.
      const CdnVect3<double> axis = randomDirection(rng) * (perturbation.degrees * M_PI / 180.0);
      const double p[3] = {axis.x, axis.y, axis.z};
      double r[9];
      RotationFromParams(0, p, r);
      record.rotation = CdnMatrix33::FromArray(r) * record.rotation;
      record.focal *= perturbation.focalFactor;
    }
    scene.records[c] = record;
    scene.shotIds.insert(c);
    // The key is the address of a member of the scene, so the scene must neither move nor go away
    // while this map is in use.
    scene.devices[&scene.device].insert(c);
  }
  // Points that no camera sees do not enter the scene, so pointIds can be smaller than the truth.
  for (const Observation& o : scene.truth.observations) {
    scene.observations[o.camera][o.point] = o.pixel;
    scene.pointIds.insert(o.point);
  }
  for (int p : scene.pointIds)
    scene.points[p] = scene.truth.points[p] + randomDirection(rng) * perturbation.point;
}

std::unique_ptr<CdnCalibMiniBundle> MakeMiniBundle(EngineScene& scene) {
  auto bundle = std::make_unique<CdnCalibMiniBundle>(scene.devices, scene.records, scene.observations, scene.points, 0);
  bundle->SetShots(scene.devices, scene.records, true, true);
  return bundle;
}

double MaxAbsDifference(const CdnMatrix33& a, const CdnMatrix33& b) {
  double e = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      e = std::max(e, std::fabs(a(i, j) - b(i, j)));
  return e;
}

double ResidualRms(CdnCalibEngine& engine) {
  std::map<int, CdnCamParam> cameras;
  std::map<int, CdnVect3<double>> points;
  engine.GetCameras(cameras);
  engine.GetPoints(points);
  double sum = 0.0;
  int count = 0;
  for (const auto& shot : engine.GetObservations()->Forward())
    for (const auto& obs : shot.second) {
      auto camera = cameras.find(shot.first);
      auto point = points.find(obs.first);
      // An observation without a camera or a point in the engine is left out, so the result covers
      // the part solved so far.
      if (camera == cameras.end() || point == points.end()) continue;
      const double pixel[2] = {obs.second.x, obs.second.y};
      const CdnVect3<double> r = ReprojectionResidual(camera->second, pixel, point->second);
      sum += r.x * r.x + r.y * r.y;
      // Two values per observation: a single residual of (3, 4) gives sqrt(25 / 2), about 3.54,
      // not 5.
      count += 2;
    }
  // -1 tells that nothing could be measured, which an RMS of 0 would hide.
  return count ? std::sqrt(sum / count) : -1.0;
}

}  // namespace calibtest
