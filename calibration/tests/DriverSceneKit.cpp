/*
 * Builds a synthetic scene, copies its image size and observations into a calibration data set,
 * then loads the driver that belongs to that set. The order matters: the data set is filled first,
 * since the driver's observation store is filled from what the interface reads back out of it, and
 * the point nodes come last, once store and shots exist.
 */
#include "calibration/tests/DriverSceneKit.h"

using namespace zp;

namespace calibtest {

void MakeDriverScene(const SceneOptions& options, const Perturbation& perturbation, const std::set<int>& placed,
                     const std::set<int>& automatic, DriverScene& scene, std::int32_t model) {
  MakeEngineScene(options, perturbation, scene.engine);
  scene.data = std::make_unique<CdnCalibDataSet>();
  CdnCalibDataSet& data = *scene.data;
  CdnCalibSequenceEntry& sequence = data.sequences[0];
  sequence.firstImage = 0;
  sequence.count = static_cast<std::int32_t>(scene.engine.shotIds.size());
  sequence.camera = 0;
  sequence.width = options.width;
  sequence.height = options.height;
  data.activeSequences = {0};
  data.cameras[0].model = model;
  for (const auto& shot : scene.engine.observations)
    for (const auto& obs : shot.second)
      data.points[obs.first].observations[shot.first] = obs.second;
  for (int id : automatic)
    data.points[id].automatic = 1;

  scene.itf = data.holder->itf;
  scene.driver = data.holder->driver;
  CdnCalibDriver& driver = *scene.driver;
  std::map<std::int32_t, std::map<std::int32_t, CdnVect2<double>>> observed;
  scene.itf->GetObservations(observed, 0, false, -1, -1);
  driver.SetObservationStore(std::make_unique<CdnObservationStore>());
  for (const auto& shot : observed)
    for (const auto& obs : shot.second)
      driver.GetObservations()->Insert(shot.first, obs.first, obs.second);
  // A shot that is not in placed is still added, but gets no camera record, so tests can tell
  // known shots from placed ones.
  for (int id : scene.engine.shotIds) {
    CdnScanDevice_Itf* device = scene.itf->GetScanDevice(id);
    driver.AddShot(model, id, device, -1, -1, -1, -1, -1, -1);
    if (placed.count(id)) driver.InitShotFromCamParam(id, *device, scene.engine.records[id], true);
  }
  // Needs the observation store set above, because the point nodes are made from the observations
  // it holds.
  driver.SyncPointsWithObservations();
}

}  // namespace calibtest
