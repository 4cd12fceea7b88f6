// UpdateCameraDepths after a content change on a generated project: 500
// calibrated photos on a circle around 20,000 located points, each photo
// marking 200 of them. The floor is the scene-bounds pass alone, which the
// update runs first.
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnMarker.h"
#include "database/elements/CdnProject.h"
#include "database/elements/CdnShot.h"
#include "editor/CfcScene.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/drawing/CsgDrawContext.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace zp;

namespace {

// With 500 photos of 200 marks over 20,000 points, each point ends up marked in exactly five
// photos.
constexpr int kCameras = 500, kLocators = 20000, kMarksPerPhoto = 200;

// The scene holds a pointer to the project, so the project is declared first: members are
// destroyed in reverse order and the scene goes before it.
struct BenchScene {
  CdnProject project;
  std::unique_ptr<CfcScene> scene;
  CsgCamera* first = nullptr;

  BenchScene() {
    scene = std::make_unique<CfcScene>(&project);
    CdnDatabase* db = project.GetCurrentDatabase();
    std::vector<std::int32_t> locators;
    for (int i = 0; i < kLocators; ++i) {
      auto* locator = new CdnLocator;
      const CdnVect3<double> p(std::sin(i * 0.37) * 5, std::cos(i * 0.11) * 5, (i % 97) * 0.05);
      locator->SetPosition(p);
      // The returned id is kept because both the locator's node and the photos' markers refer to
      // the point by it.
      locators.push_back(db->AddLocator(locator, false));
      auto* node = new CsgLocator(db);
      node->SetLocatorId(locators.back());
      node->GetTransform().SetTranslation(p);
      db->AddEntity(node, false);
    }
    for (int c = 0; c < kCameras; ++c) {
      const double a = 2 * 3.14159265358979 * c / kCameras;
      // The circle's radius of 20 leaves the cameras well outside the points, whose x and y stay
      // within 5 of the origin.
      const CdnVect3<double> centre(20 * std::cos(a), 20 * std::sin(a), 2);
      auto* shot = new CdnShot;
      const std::int32_t id = db->AddShot(shot, false);
      CdnCamParam record;
      record.valid = true;
      record.position = centre;
      shot->GetCamera().SetFrameParam(0, record);
      for (int k = 0; k < kMarksPerPhoto; ++k)
        db->AddMarker(CdnMarker(), 4, 0, id, locators[(c * 40 + k) % kLocators]);
      auto* camera = new CsgCamera;
      camera->BindImage(CdnString(), -0.5, 0.5, -0.375, 0.375, 800, 600, id);
      camera->SetCalibrated(true);
      camera->GetTransform().SetTranslation(centre);
      db->AddEntity(camera, false);
      if (!first) first = camera;
    }
    scene->CreateMaterials();
    scene->BindMaterials(nullptr);
  }
};

BenchScene& Scene() {
  // Built on the first call, ahead of the timed loops, and shared by both benchmarks.
  static BenchScene scene;
  return scene;
}

void BM_UpdateCameraDepthsAfterAChange(benchmark::State& state) {
  BenchScene& s = Scene();
  CsgCamera view;
  view.GetTransform().SetTranslation({0, 0, 30});
  CsgDrawContext ctx(&view);
  ctx.SetSceneCamera(s.first);
  ctx.SetViewLocked(true);
  for (auto _ : state) {
    // Both flags are raised again in every iteration, so each one times an update that follows a
    // change.
    s.scene->SetContentChanged();
    s.scene->SetBoundsChanged(true);
    s.scene->UpdateCameraDepths(&ctx);
    benchmark::DoNotOptimize(view.GetFar());
  }
}
BENCHMARK(BM_UpdateCameraDepthsAfterAChange)->Unit(benchmark::kMillisecond);

void BM_SceneBoundsFloor(benchmark::State& state) {
  BenchScene& s = Scene();
  CdnBox3D box;
  for (auto _ : state) {
    // Repeated per pass, as in the update benchmark, to keep the two times comparable.
    s.scene->SetContentChanged();
    s.scene->GetSceneBox(box, true, true);
    benchmark::DoNotOptimize(box.size[0]);
  }
}
BENCHMARK(BM_SceneBoundsFloor)->Unit(benchmark::kMillisecond);

}  // namespace
