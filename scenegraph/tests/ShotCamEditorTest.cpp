// The shot camera editor: binding to a shot, the field of view, and the
// constrained window edits; the free camera editor's focal length.
#include "database/elements/CdnCamera.h"
#include "database/elements/CdnShot.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zp;

namespace shot_cam_editor_test {

struct Window {
  double l, r, b, t;
};

Window Projection(const CsgCamera& c) {
  double l, r, b, t, n, f;
  c.GetProjectionWindow(l, r, b, t, n, f);
  return {l, r, b, t};
}

// A camera whose photograph spans (-4, 4) x (-3, 3) on the near plane
// (image plane distance = near, so no scaling between them).
struct ShotCamera {
  CsgCamera camera;
  ShotCamera(double aspect) {
    camera.SetNearFar(1, 100);
    camera.SetImagePlaneDistance(1);
    camera.SetImageWindow(-4, 4, -3, 3);
    camera.SetAspectRatio(aspect);
  }
};

TEST(ShotCamEditor, SetWindowConstrainsToThePhotograph) {
  struct Case {
    const char* what;
    double aspect;
    Window in, out;
  } cases[] = {
      // View narrower than the photograph (aspect 1 < 4/3).
      {"inside stays", 1, {-1, 1, -1, 1}, {-1, 1, -1, 1}},
      {"past the left edge shifts back", 1, {-5, -3, -1, 1}, {-4, -2, -1, 1}},
      {"past the right edge shifts back", 1, {3, 5, 0, 2}, {2, 4, 0, 2}},
      {"wider than the photograph: its width, centred height", 1, {-6, 6, -1, 1}, {-4, 4, -4, 4}},
      {"below the bottom moves up", 1, {-1, 1, -3.5, -1.5}, {-1, 1, -3, -1}},
      // View wider than the photograph (aspect 2 > 4/3): height kept, no clamp.
      {"wide view keeps the height", 2, {-10, -8, -1, 1}, {-11, -7, -1, 1}},
  };
  for (const Case& c : cases) {
    ShotCamera s(c.aspect);
    CsgShotCamEditor(&s.camera).SetWindow(c.in.l, c.in.r, c.in.b, c.in.t);
    const Window w = Projection(s.camera);
    EXPECT_NEAR(w.l, c.out.l, 1e-12) << c.what;
    EXPECT_NEAR(w.r, c.out.r, 1e-12) << c.what;
    EXPECT_NEAR(w.b, c.out.b, 1e-12) << c.what;
    EXPECT_NEAR(w.t, c.out.t, 1e-12) << c.what;
  }
}

TEST(ShotCamEditor, FitFocalCentreAndFrame) {
  ShotCamera s(4.0 / 3.0);
  CsgShotCamEditor editor(&s.camera);
  editor.FitImage();
  Window w = Projection(s.camera);
  EXPECT_NEAR(w.l, -4, 1e-12);
  EXPECT_NEAR(w.t, 3, 1e-12);
  // Focal window: h = near * film / (2 focal), and back.
  editor.SetFocalWindow(16, 32);
  w = Projection(s.camera);
  EXPECT_NEAR(w.t, 1, 1e-12);
  EXPECT_NEAR(w.r, 4.0 / 3.0, 1e-12);
  EXPECT_NEAR(editor.GetFocalLength(32), 16, 1e-12);
  EXPECT_NEAR(CsgFreeCamEditor(&s.camera).GetFocalLength(24), 12, 1e-12);
  CsgFreeCamEditor(&s.camera).SetFocalWindow(24, 24);
  EXPECT_NEAR(Projection(s.camera).t, 0.5, 1e-12);
  // CentreOn keeps the size.
  editor.CentreOn({1, 2});
  w = Projection(s.camera);
  EXPECT_NEAR((w.l + w.r) / 2, 1, 1e-12);
  EXPECT_NEAR((w.b + w.t) / 2, 2, 1e-12);
  EXPECT_NEAR(w.t - w.b, 1, 1e-12);
  // A point-sized box: half width 0.0001 around its projection (the height
  // follows the aspect ratio).
  CdnBox3D box;
  box.Set({0.5, 0.25, -2}, 0, 0, 0);
  editor.FrameBox(box);
  w = Projection(s.camera);
  EXPECT_NEAR(w.r - w.l, 0.0002, 1e-12);
  EXPECT_NEAR((w.l + w.r) / 2, 0.25, 1e-12);
  EXPECT_NEAR((w.b + w.t) / 2, 0.125, 1e-12);
}

// A new shape of the view keeps what it shows of the photograph, however
// often the shape changes: the whole photograph while it was whole (its
// width in a view narrower than it, its height in a wider one), and a zoom
// with its centre.
TEST(ShotCamEditor, ShapeChangesKeepWhatTheViewShows) {
  ShotCamera s(4.0 / 3.0);
  CsgShotCamEditor editor(&s.camera);
  editor.FitImage();
  struct Step {
    double aspect;
    Window out;
  };
  const auto run = [&](const char* what, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      editor.SetAspectRatio(step.aspect);
      const Window w = Projection(s.camera);
      EXPECT_NEAR(w.l, step.out.l, 1e-12) << what << " at " << step.aspect;
      EXPECT_NEAR(w.r, step.out.r, 1e-12) << what << " at " << step.aspect;
      EXPECT_NEAR(w.b, step.out.b, 1e-12) << what << " at " << step.aspect;
      EXPECT_NEAR(w.t, step.out.t, 1e-12) << what << " at " << step.aspect;
    }
  };
  run("whole", {{0.5, {-4, 4, -8, 8}},
                {2, {-6, 6, -3, 3}},
                {0.5, {-4, 4, -8, 8}},
                {1, {-4, 4, -4, 4}},
                {2, {-6, 6, -3, 3}},
                {4.0 / 3.0, {-4, 4, -3, 3}}});
  // Twice the whole photograph's scale, about (1, 0).
  editor.SetAspectRatio(2);
  editor.SetWindow(-2, 4, -1.5, 1.5);
  run("zoomed", {{0.5, {-1, 3, -4, 4}}, {2, {-2, 4, -1.5, 1.5}}, {1, {-1, 3, -2, 2}}, {2, {-2, 4, -1.5, 1.5}}});
}

TEST(ShotCamEditor, ZoomProposals) {
  ShotCamera s(4.0 / 3.0);
  CsgShotCamEditor editor(&s.camera);
  editor.FitImage();
  // Zooming out past factor 2 times the photograph is refused, in is fine.
  EXPECT_FALSE(editor.Zoom(-9, 9, -6.75, 6.75, 2));
  EXPECT_TRUE(editor.Zoom(-2, 2, -1.5, 1.5, 2));
  // The view's aspect more than the factor away from the photograph's.
  s.camera.SetAspectRatio(4);
  EXPECT_FALSE(editor.Zoom(-1, 1, -1, 1, 2));
  s.camera.SetAspectRatio(4.0 / 3.0);
  editor.FitImage();
  EXPECT_FALSE(editor.ZoomLimited(-20, 20, -15, 15, 3, 10));
  EXPECT_FALSE(editor.ZoomLimited(-0.1, 0.1, -0.075, 0.075, 3, 10));
  EXPECT_TRUE(editor.ZoomLimited(-1, 1, -0.75, 0.75, 3, 10));
}

TEST(ShotCamEditor, FieldOfViewAndBinding) {
  CdnShot shot;
  shot.SetName(CdnString(u"/photos/site/IMG_0042.jpg"));
  CsgCamera camera;
  camera.SetImageWindow(-1, 1, -1, 1);
  CsgShotCamEditor editor(&camera);
  // Unknown size: 45 degrees, window unchanged.
  shot.SetImageSize(0, 0);
  EXPECT_EQ(editor.GetShotFieldOfView(shot), 45);
  shot.SetImageSize(-1, -1);
  EXPECT_EQ(editor.GetShotFieldOfView(shot), 45);
  double l, r, b, t;
  camera.GetImageWindow(l, r, b, t);
  EXPECT_EQ(t, 1);
  // 1000 x 500 pixels, focal 500, pixel aspect 1: 2 atan(0.5).
  shot.SetImageSize(1000, 500);
  CdnCamParam p;
  p.focal = 500;
  p.aspect = 1;
  p.valid = true;
  p.position = {1, 2, 3};
  shot.GetCamera().SetFrameParam(kFirstElementId, p);
  EXPECT_NEAR(editor.GetShotFieldOfView(shot), 2 * std::atan(0.5) * 57.29577951308232, 1e-12);
  camera.GetImageWindow(l, r, b, t);
  EXPECT_NEAR(t, camera.GetImagePlaneDistance() * 0.5, 1e-9);
  EXPECT_NEAR(r, 2 * t, 1e-9);
  editor.SetFromShot(shot);
  EXPECT_EQ(camera.GetName(), CdnString(u"IMG_0042"));
  EXPECT_TRUE(camera.IsCalibrated());
  EXPECT_NEAR(camera.GetTransform().GetTranslation().z, 3, 1e-12);
  EXPECT_EQ(editor.GetShotId(), -1);
  EXPECT_FALSE(editor.IsOnShot());
  EXPECT_EQ(GetShotOfCamera(&camera, nullptr), nullptr);
}

}  // namespace shot_cam_editor_test
