// zp-demo: shows the libraries working together until the client exists.
//
//   zp-demo <scene.dnml>
//
// 1. Reads the scene document, writes it, reads what was written and writes
//    it again: both writings must be the same bytes.
// 2. Calibrates a synthetic scene (six cameras on an arc around 40 points,
//    two of them moved and turned away from the truth) with the mini bundle
//    and prints the reprojection error before and after, and how far the
//    moved cameras ended from their true places.
// Exit status 0 when both parts succeed, 1 when one fails (a document that
// cannot be read stops the demo), 2 on bad usage.
#include "calibration/engine/CdnShotParamMask.h"
#include "calibration/tests/EngineSceneKit.h"
#include "documents/scene/CdnmlDocument.h"
#include "documents/scene/CdnmlParser.h"
#include "documents/xml/CxmlFormatter.h"
#include "framework/CdnString.h"
#include "geometry/camera/CdnCameraType.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

using namespace zp;

namespace {

std::string WriteBytes(const CxmlDocument& document) {
  std::ostringstream out(std::ios::binary);
  {
    CxmlFormatter formatter(out, CxmlEncoding::Utf16);
    formatter.WriteDocument(document);
  }
  return out.str();
}

int CountElements(const CxmlElement* element) {
  if (!element) return 0;
  int count = 1;
  for (std::size_t i = 0; i < element->GetChildCount(); ++i)
    count += CountElements(element->GetChild(i));
  return count;
}

bool DocumentRoundTrip(const char* path) {
  CdnmlDocument document;
  CdnmlParser parser;
  if (!parser.ParseFile(CdnString::FromUtf8(path), &document)) {
    std::fprintf(stderr, "zp-demo: cannot read %s: %s\n", path, parser.GetErrorText().ToUtf8().c_str());
    return false;
  }
  const std::string first = WriteBytes(document);
  CdnmlDocument again;
  CdnmlParser secondParser;
  if (!secondParser.ParseMemory(first.data(), first.size(), &again)) {
    std::fprintf(stderr, "zp-demo: the written document does not read back: %s\n",
                 secondParser.GetErrorText().ToUtf8().c_str());
    return false;
  }
  const std::string second = WriteBytes(again);
  std::printf("Document round trip\n");
  std::printf("  file                 %s\n", path);
  std::printf("  elements             %d\n", CountElements(document.GetRoot()));
  std::printf("  written (UTF-16)     %zu bytes\n", first.size());
  std::printf("  written again        %zu bytes, %s\n", second.size(), second == first ? "identical" : "DIFFERENT");
  return second == first;
}

double Distance(const CdnVect3<double>& a, const CdnVect3<double>& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

bool SyntheticCalibration() {
  using namespace calibtest;
  SceneOptions options;
  options.seed = 11;
  options.cameras = 6;
  options.points = 40;
  options.arcDegrees = 70.0;
  options.type = kCameraTypeRectilinearP3Inverse;
  options.pixelNoise = 0.3;
  Perturbation perturbation;
  perturbation.degrees = 5.0;
  perturbation.centre = 0.5;
  perturbation.shots = {2, 4};
  EngineScene scene;
  MakeEngineScene(options, perturbation, scene);

  const std::set<int> moving = perturbation.shots;
  CdnCalibMiniBundle bundle(scene.devices, scene.records, scene.observations, scene.points, 0);
  bundle.SetShots(scene.devices, scene.records, true, true);
  double before = -1, after = -1;
  if (bundle.MeanReprojectionError(moving, scene.pointIds, 1, before) != kCalibDone) return false;
  const int answer = bundle.Adjust(kShotParamPose | kShotParamFocal, moving, scene.shotIds, scene.pointIds, scene.pointIds);
  CdnCalibMiniBundle::CameraRecords cameras = scene.records;
  bundle.GetCameras(cameras);
  if (bundle.MeanReprojectionError(moving, scene.pointIds, 1, after) != kCalibDone) return false;

  std::printf("\nCalibration of a synthetic scene\n");
  std::printf("  cameras              %d (%zu moved away from the truth)\n", options.cameras, moving.size());
  std::size_t observations = 0;
  for (const auto& camera : scene.observations)
    observations += camera.second.size();
  std::printf("  points               %d, %zu observations, pixel noise %.1f px\n", options.points, observations,
              options.pixelNoise);
  std::printf("  mean error before    %.3f px\n", before);
  std::printf("  mean error after     %.3f px\n", after);
  for (int id : moving) {
    const double start = Distance(scene.records.at(id).position, scene.truth.cameras[id].position);
    const double end = Distance(cameras.at(id).position, scene.truth.cameras[id].position);
    std::printf("  camera %d             %.3f m from its true place before, %.4f m after\n", id, start, end);
  }
  const bool ok = answer == kCalibDone && after < before && after < 1.0;
  std::printf("  result               %s\n", ok ? "converged" : "FAILED");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <scene.dnml>\n", argc > 0 ? argv[0] : "zp-demo");
    return 2;
  }
  if (!DocumentRoundTrip(argv[1])) return 1;
  return SyntheticCalibration() ? 0 : 1;
}
