/*
 * Turns a synthetic scene into a calibration data set and averages the residuals a run leaves in
 * it. The scene options drive both the generated truth and the data set's camera, sequences and
 * markers, so image and point ids agree between the two and results can be compared by id.
 */
#include "calibration/tests/CalibrationRunKit.h"

using namespace zp;

namespace calibtest {

SceneOptions RunSceneOptions(unsigned seed, int cameras, double noise, int points) {
  SceneOptions options;
  options.seed = seed;
  options.cameras = cameras;
  options.points = points;
  options.arcDegrees = 80.0;
  options.pixelNoise = noise;
  options.type = 0x31;
  return options;
}

std::unique_ptr<CdnCalibDataSet> MakeRunDataSet(const SceneOptions& options, SyntheticScene& truth) {
  truth = MakeSyntheticScene(options);
  auto data = std::make_unique<CdnCalibDataSet>();
  CdnCalibCameraEntry& camera = data->cameras[0];
  camera.model = options.type;
  camera.filmBack = 36.0;
  camera.SetImageWidth(options.width);
  camera.SetImageHeight(options.height);
  // Converts the focal from pixels to film-back units: 1000 pixels at width 800 become 1000 * 36 /
  // 800 = 45.
  camera.blocks[CdnCalibCameraEntry::kFocal].Set(1, 0, options.focal * 36.0 / options.width);
  camera.blocks[CdnCalibCameraEntry::kPrincipalPoint].Set(0, 0, 0.5, 0.5);
  camera.SetAspectFactor(1.0, 0, 0);
  for (int k = 0; k < options.cameras; ++k) {
    // Sequence ids start at 100 while image ids start at 0, so the two differ for each shot.
    CdnCalibSequenceEntry& sequence = data->sequences[100 + k];
    sequence.firstImage = k;
    sequence.count = 1;
    sequence.camera = 0;
    sequence.width = options.width;
    sequence.height = options.height;
    data->activeSequences.insert(100 + k);
    data->calibratedImages.insert(k);
    data->selectedImages.insert(k);
  }
  // Points without an observation get no entry.
  for (const Observation& obs : truth.observations)
    data->points[obs.point].observations[obs.camera] = obs.pixel;
  data->firstImageLimit = 1;
  data->lastImageLimit = options.cameras;
  data->SetSingleStepMode(true);
  return data;
}

double MeanDataSetResidual(const CdnCalibDataSet& data) {
  double sum = 0.0;
  int n = 0;
  // Each residual weighs the same, so a point seen in more images counts more: residuals {1, 1}
  // and {4} give 2, not 2.5.
  for (const auto& point : data.residuals)
    for (const auto& r : point.second)
      sum += r.second, ++n;
  return n ? sum / n : -1.0;
}

}  // namespace calibtest
