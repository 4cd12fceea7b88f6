// The 3D view's epipolar guide lines and marker symbols, in the editor
// window (xvfb-run) looking through shot A of three solved photos, with the
// polyline tool selected: one segment per other solved photo, equal to an
// independent clipping of the epipolar line, none for two locators or none;
// the symbols read back from the frame.
#include "ToolsBoxScene.h"
#include "ToolsEditorWindow.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnMarker.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "geometry/camera/CdnCamParam.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgCubicCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "tools/CfcToolController.h"
#include "tools/CfcTools.h"
#include "toolcore/CfcViewTransition.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace zp;

namespace {

using GV = CdnVect3<double>;

// The box scene's camera record looking at the origin.
CdnCamParam GuideCameraRecord(const GV& eye) { return BoxSceneCamera(eye, GV(0, 0, 0)); }

// The line through a and b clipped to the photo [0, w] x [0, h].
std::vector<CdnVect2<double>> ClipToPhoto(const CdnVect2<double>& a, const CdnVect2<double>& b, double w, double h) {
  // Holds border crossings in the order left, right, top, bottom, not in order along the line. A
  // line that misses the photo gives none, and one through a corner gives that corner twice, so
  // callers check for exactly two before indexing.
  std::vector<CdnVect2<double>> out;
  const CdnVect2<double> d = b - a;
  // The parameter t is not limited to 0..1, so the whole line counts and not just the stretch from
  // a to b. The 1e-9 slack keeps a crossing whose coordinate rounding has pushed just past a
  // border.
  const auto keep = [&](double t) {
    const CdnVect2<double> p(a.x + t * d.x, a.y + t * d.y);
    if (p.x >= -1e-9 && p.x <= w + 1e-9 && p.y >= -1e-9 && p.y <= h + 1e-9) out.push_back(p);
  };
  // With a = (100, 100), b = (200, 150) and a 640 x 480 photo, x = 0 gives t = -1 and (0, 50), x =
  // 640 gives t = 5.4 and (640, 370); y = 0 and y = 480 land at x = -100 and x = 860 and are
  // dropped. The tests for zero avoid dividing by it when the line is parallel to a border.
  if (d.x != 0) keep((0 - a.x) / d.x), keep((w - a.x) / d.x);
  if (d.y != 0) keep((0 - a.y) / d.y), keep((h - a.y) / d.y);
  return out;
}

// Three calibrated cameras aimed at the origin share two locators, each with a marker in all three
// photos. Every test starts inside shot 0 with the polyline tool selected and nothing selected by
// the fixture itself.
class GuideScene : public ToolsEditorWindow {
protected:
  void SetUp() override {
    ToolsEditorWindow::SetUp();
    // A skip raised in the base SetUp only returns from that function, so this one has to stop by
    // itself before it uses the database or the view.
    if (IsSkipped()) return;
    const GV eyes[3] = {{0.9, 0.7, 4}, {-2.5, 1.1, 3.5}, {3.0, -1.0, 2.5}};
    for (int i = 0; i < 3; ++i) {
      auto* shot = new CdnShot;
      shot->SetImageSize(640, 480);
      shot->SetImageFile(CdnString("/photos/box.jpg"), 0);
      shot->SetImageSize(640, 480);
      shot->SetImagePresent(true);
      db->AddShot(shot, false);
      shot->GetCamera().SetFrameParam(0, GuideCameraRecord(eyes[i]));
      auto* camera = new CsgCamera;
      CsgShotCamEditor(camera).BindShot(*shot);
      camera->SetCalibrated(true);
      db->AddEntity(camera, false);
      cameras[i] = camera;
    }
    for (int k = 0; k < 2; ++k) {
      CsgLocator* node = AddLocatorAt(points[k]);
      // Markers refer to a locator by this id, whereas the selection calls in the tests take
      // GetId().
      const std::int32_t id = node->GetLocatorId();
      locators[k] = node;
      for (int i = 0; i < 3; ++i) {
        // In photos 1 and 2 the marker sits exactly on the locator's projection, so the ray
        // through it passes through the locator. Only photo A's marker is displaced, and the
        // expected lines use the undisplaced projection.
        CdnVect2<double> pixel = cameras[i]->WorldToImagePoint(points[k]);
        if (i == 0) pixel = pixel + markerOffset;  // away from the locator's own drawing
        CdnMarker marker;
        marker.SetPosition2D(pixel.x, pixel.y);
        db->AddMarker(marker, 4, 0, cameras[i]->GetShotId(), id);
      }
    }
    window->GetKernel()->Scene().SetContentChanged();
    view->BindShotCamera(cameras[0]);
    view->EnterShot();
    controller->SelectToolByType(typeid(CfcCreatePolylineTool));
  }
  // Tests that read guide segments call this first and may ignore the image: the segments are
  // compared after a repaint with the current selection.
  QImage Paint() {
    view->Refresh();
    return view->grabFramebuffer();
  }

  CsgCamera* cameras[3] = {};
  CsgLocator* locators[2] = {};
  const GV points[2] = {{0.2, 0.3, 0.4}, {-0.3, -0.2, 0.1}};
  const CdnVect2<double> markerOffset{60, 30};
};

TEST_F(GuideScene, OneSegmentPerOtherSolvedPhotoAlongItsEpipolarLine) {
  window->GetKernel()->Main().SelectOnly(locators[0]->GetId());
  Paint();
  const std::vector<Cfc3DView::GuideSegment> segments = view->CopyGuideSegments();
  ASSERT_EQ(segments.size(), 2u) << "calibrated shots - 1";
  // Independently: the epipolar line in photo A runs through the images of
  // the other camera's centre and of the locator (no distortion here).
  for (int i = 1; i < 3; ++i) {
    // The origin of camera space is the camera's centre, here taken to world coordinates.
    const GV g = cameras[i]->PointToWorld({0, 0, 0});
    const std::vector<CdnVect2<double>> expected =
        ClipToPhoto(cameras[0]->WorldToImagePoint(g), cameras[0]->WorldToImagePoint(points[0]), 640, 480);
    ASSERT_EQ(expected.size(), 2u) << "the line crosses the photo";
    // Segments are expected in the order in which the shots were added, with the view's own photo
    // left out: camera 1 is segment 0, camera 2 is segment 1.
    const Cfc3DView::GuideSegment& s = segments[i - 1];
    const CdnVect2<double> p(s.x1, s.y1), q(s.x2, s.y2);
    // The larger of the two end distances is taken so that both ends must fit. Trying both
    // pairings keeps the check independent of the direction in which the segment runs.
    const double direct = std::max((p - expected[0]).Length(), (q - expected[1]).Length());
    const double swapped = std::max((p - expected[1]).Length(), (q - expected[0]).Length());
    EXPECT_LT(std::min(direct, swapped), 1e-6) << "camera " << i;
  }
  window->GetKernel()->Main().AddToSelection(locators[1]->GetId());
  Paint();
  EXPECT_TRUE(view->CopyGuideSegments().empty()) << "two locators selected";
  window->GetKernel()->Main().ClearSelection(4, true);
  Paint();
  EXPECT_TRUE(view->CopyGuideSegments().empty()) << "none selected";
}

// A solved panorama other than the view's photo gets its segment too: the
// ray from its centre through its 3D marker, seen in photo A.
TEST_F(GuideScene, ASolvedPanoramaGetsItsSegmentAlongItsMarkersRay) {
  auto* shot = new CdnShot;
  shot->SetKind(ShotSpherical);
  shot->SetImageFile(CdnString("/photos/panorama.jpg"), 0);
  shot->SetImageSize(2048, 1024);
  shot->SetImagePresent(true);
  db->AddShot(shot, false);
  shot->GetCamera().SetFrameParam(0, GuideCameraRecord({0.4, -2.8, 1.6}));
  auto* panorama = new CsgCubicCamera;
  CsgShotCamEditor(panorama).BindShot(*shot);
  panorama->SetCalibrated(true);
  db->AddEntity(panorama, false);
  const GV local = panorama->PointFromWorld(points[0]);
  CdnMarker marker;
  // The 3D marker is the locator in camera coordinates with y and z negated: a local point (1, 2,
  // -3) is stored as (1, -2, 3).
  marker.SetPosition3D(local.x, -local.y, -local.z);
  db->AddMarker(marker, 4, 0, shot->GetId(), locators[0]->GetLocatorId());
  window->GetKernel()->Scene().SetContentChanged();

  window->GetKernel()->Main().SelectOnly(locators[0]->GetId());
  Paint();
  const std::vector<Cfc3DView::GuideSegment> segments = view->CopyGuideSegments();
  ASSERT_EQ(segments.size(), 3u) << "two photos and the panorama";
  const GV g = panorama->PointToWorld({0, 0, 0});
  const std::vector<CdnVect2<double>> expected =
      ClipToPhoto(cameras[0]->WorldToImagePoint(g), cameras[0]->WorldToImagePoint(points[0]), 640, 480);
  ASSERT_EQ(expected.size(), 2u) << "the line crosses the photo";
  // The panorama was added after the fixture's photos, so its segment comes last.
  const Cfc3DView::GuideSegment& s = segments[2];
  const CdnVect2<double> p(s.x1, s.y1), q(s.x2, s.y2);
  const double direct = std::max((p - expected[0]).Length(), (q - expected[1]).Length());
  const double swapped = std::max((p - expected[1]).Length(), (q - expected[0]).Length());
  EXPECT_LT(std::min(direct, swapped), 1e-6);
}

TEST_F(GuideScene, SymbolsBlendTheMarkerColourAndTheActiveNodeIsLarger) {
  CsgDrawContext* ctx = view->GetDrawContext();
  ctx->SetDrawLocators(false);
  const QImage plain = Paint();
  ctx->SetDrawLocators(true);
  const QImage marked = Paint();
  const CdnVect2<double> at = ctx->ImagePointToViewport(cameras[0]->WorldToImagePoint(points[0]) + markerOffset);
  const double ratio = plain.width() / double(ctx->GetViewportWidth());
  // Viewport y grows upwards and image rows grow downwards, hence the flip, which must precede the
  // scaling. With height 600, at.y = 450 and a ratio of 2, the row is (600 - 450) * 2 = 300.
  const QPoint pixel(int(at.x * ratio), int((ctx->GetViewportHeight() - at.y) * ratio));
  ASSERT_TRUE(plain.rect().adjusted(14, 14, -14, -14).contains(pixel));
  const CdnColour marker = window->GetEditorContext().Preferences()->GetMarkerColor();
  const QColor under = plain.pixelColor(pixel), over = marked.pixelColor(pixel);
  // The symbol covers with opacity 80/255, about 0.31: a marker channel of 255 over 100 gives
  // about 149. The tolerance of 2.5 absorbs rounding to whole colour levels.
  const double a = 80 / 255.0;
  EXPECT_NEAR(over.red(), a * marker.red + (1 - a) * under.red(), 2.5);
  EXPECT_NEAR(over.green(), a * marker.green + (1 - a) * under.green(), 2.5);
  EXPECT_NEAR(over.blue(), a * marker.blue + (1 - a) * under.blue(), 2.5);

  // Counts the pixels that differ from the frame without locators in a 29 x 29 square around the
  // marker, which the rect check above keeps inside the image.
  const auto changed = [&](const QImage& image) {
    int n = 0;
    for (int dy = -14; dy <= 14; ++dy)
      for (int dx = -14; dx <= 14; ++dx)
        n += image.pixel(pixel + QPoint(dx, dy)) != plain.pixel(pixel + QPoint(dx, dy));
    return n;
  };
  const int normal = changed(marked);
  window->GetKernel()->Scene().SetActiveNode(locators[0]);
  const int active = changed(Paint());
  // Rules out a symbol that is not drawn at all, which would let the size comparison pass against
  // zero.
  EXPECT_GT(normal, 0);
  EXPECT_GT(active, normal) << "16 instead of 14";
}

}  // namespace
