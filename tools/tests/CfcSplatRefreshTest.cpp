// The scene side of unstitching a photo (xvfb-run): the splats textured by
// the photo's camera node go while splats are drawn; with splats hidden the
// drawer is left alone.
#include "ToolsBoxScene.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnMarker.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgSplatDraw.h"

#include <chrono>
#include <memory>
#include <set>
#include <thread>

using namespace zp;

namespace {

using SV = CdnVect3<double>;

class SplatRefreshScene : public ToolsBoxScene {
protected:
  // Points on the cube's front face, marked in both photos where they
  // project; splats extracted from them.
  CsgSplatDraw* MakeSplats() {
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        const SV p(-0.4 + 0.25 * i, -0.4 + 0.25 * j, 0.5);
        auto* locator = new CdnLocator;
        locator->hasPosition = true;
        locator->position = p;
        const std::int32_t locatorId = db->AddLocator(locator, false);
        auto* node = new CsgLocator(db);
        node->SetLocatorId(locatorId);
        node->GetTransform().SetTranslation(p);
        db->AddEntity(node, false);
        for (int k = 0; k < 2; ++k) {
          const CdnVect2<double> pixel = BoxScenePixel(records[k], p);
          db->GetMarkerDatabase().Add(CdnMarker(pixel.x, pixel.y, 0, 1), 4, 0, shots[k]->GetId(), locatorId);
        }
      }
    auto drawer = std::make_unique<CsgSplatDraw>(db);
    CsgSplatDraw* splats = drawer.get();
    splats->StartExtraction(true);
    // Polls of 5 ms for up to two minutes: only a hang ends the wait.
    for (int i = 0; i < 24000 && !splats->IsDone(); ++i) {
      splats->Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    window->GetKernel()->Scene().SetSplatDrawer(std::move(drawer));
    return splats;
  }
  static std::multiset<std::int32_t> CameraIds(const CsgSplatDraw& splats) {
    std::multiset<std::int32_t> ids;
    for (const CsgSplat& s : splats.GetSplats())
      ids.insert(s.cameraId);
    return ids;
  }
};

TEST_F(SplatRefreshScene, AnUnstitchedCamerasSplatsGoOnlyWhileSplatsAreDrawn) {
  CsgSplatDraw* splats = MakeSplats();
  ASSERT_TRUE(splats->IsDone());
  const std::multiset<std::int32_t> before = CameraIds(*splats);
  ASSERT_EQ(before.size(), 16u);
  // The camera that textures the first splat; the other camera's splats stay.
  const std::int32_t gone = *before.begin();
  CfcScene& scene = window->GetKernel()->Scene();

  view->GetDrawContext()->SetDrawSplats(false);
  scene.RefreshSplatsOfCamera(gone);
  EXPECT_EQ(CameraIds(*splats), before) << "splats hidden: nothing changes";

  view->GetDrawContext()->SetDrawSplats(true);
  scene.RefreshSplatsOfCamera(gone);
  const std::multiset<std::int32_t> after = CameraIds(*splats);
  EXPECT_EQ(after.count(gone), 0u);
  EXPECT_EQ(after.size(), before.size() - before.count(gone));
}

}  // namespace
