// The scene camera: defaults, window and field-of-view rules, the distorted
// image mapping, and the view projection checked against GLU's maths.
#include "catalog/generated/CatalogIds.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnMarker.h"
#include "framework/CdnMessageServer.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

using namespace zp;

namespace camera_test {

using Vec = CdnVect3<double>;
// Radians per degree: multiplying by it turns degrees into radians, and dividing radians by it
// goes back, so 2 * atan(0.75) / kDeg is about 73.74 degrees.
constexpr double kDeg = 0.017453292519943295;

double Length(const Vec& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// A camera placed off the origin and turned, looking at a 640 x 480 view.
void Place(CsgCamera& camera) {
  // The ratio is that of the fixture's 640 x 480 viewport, so the projection matrix and the
  // viewport describe the same view. The operands are doubles because integer division would give
  // 1.
  camera.SetAspectRatio(640.0 / 480.0);
  camera.SetFieldOfView(50);
  camera.GetTransform().SetTranslation({3, -2, 10});
  camera.GetTransform().SetRotation({0.2, -0.3, 0.4});
}

TEST(SceneCamera, NewCameraDefaults) {
  CsgCamera c;
  EXPECT_EQ(c.GetFieldOfView(), 46.9732);
  EXPECT_EQ(c.GetNear(), 0.01);
  EXPECT_EQ(c.GetFar(), 5000.0);
  double l, r, b, t, n, f;
  c.GetProjectionWindow(l, r, b, t, n, f);
  // Half of 46.9732 is 23.4866, so the top edge is near * 0.75 * tan(half angle), about 0.00326.
  // The equal left, right, bottom and top sizes below show that a new camera's window is square.
  const double top = 0.01 * 0.75 * std::tan(23.4866 * kDeg);
  EXPECT_NEAR(t, top, 1e-15);
  EXPECT_EQ(b, -t);
  EXPECT_EQ(l, -t);
  EXPECT_EQ(r, t);
  EXPECT_TRUE(c.IsCalibratedOrFree());
  EXPECT_EQ(c.GetShotId(), -1);
  EXPECT_EQ(c.GetId(), -1);
  EXPECT_EQ(c.GetName(), CdnString("Camera"));
  EXPECT_EQ(c.GetImagePlaneDistance(), 2500.0);
  EXPECT_EQ(c.GetLocalTargetDistance(), 10.0);
  EXPECT_EQ(c.GetLensRecord().type, 49);
  EXPECT_EQ(c.GetIdealRecord().type, 49);
}

TEST(SceneCamera, NewCameraTakesItsNameFromTheCatalog) {
  CdnMessageServer& table = CdnMessageServer::Instance();
  CdnString before;
  // The message table is shared by the whole process. The old text is kept and put back right
  // after the camera is built, since other tests, such as NewCameraDefaults, expect the name
  // "Camera".
  const bool had = table.Lookup(kMsgCameraName, before);
  table.SetMessage(kMsgCameraName, CdnString("Vue"));
  const CsgCamera named;
  table.SetMessage(kMsgCameraName, had ? before : CdnString("Camera"));
  // The table has its old text again by now, so "Vue" can only come from a name stored when the
  // camera was constructed.
  EXPECT_EQ(named.GetName(), CdnString("Vue"));
}

TEST(SceneCamera, FieldOfViewAndWindowRules) {
  CsgCamera c;
  // At 90 degrees the half angle is 45 and its tangent is 1, which leaves top = 0.75 * near, or
  // 0.0075 with the default near of 0.01.
  c.SetFieldOfView(90);
  double l, r, b, t, n, f;
  c.GetProjectionWindow(l, r, b, t, n, f);
  EXPECT_NEAR(t, 0.75 * n, 1e-15);
  EXPECT_EQ(c.GetFieldOfView(), 90.0);
  // Setting the window derives the angle from top / near without the 0.75 factor. Feeding an
  // unchanged window back therefore turns 90 degrees into 2 * atan(0.75), about 73.74.
  c.SetProjectionWindow(l, r, b, t, n, f);
  EXPECT_NEAR(c.GetFieldOfView(), 2 * std::atan(0.75) / kDeg, 1e-9);
  const double before = c.GetFieldOfView();
  // Moving the near plane has to scale the window with it: near goes from 0.01 to 0.5, a factor of
  // 50, so top goes from 0.0075 to 0.375. Their ratio, and with it the angle, stays the same.
  c.SetNearFar(0.5, 100);
  c.GetProjectionWindow(l, r, b, t, n, f);
  c.SetProjectionWindow(l, r, b, t, n, f);
  EXPECT_NEAR(c.GetFieldOfView(), before, 1e-9);
  c.SetImageWindow(-10, 10, -7.5, 7.5);
  // The default distance is 2500, so 5000 doubles the image window: 10 becomes 20 and 7.5 becomes
  // 15.
  c.SetImagePlaneDistance(5000);
  c.GetImageWindow(l, r, b, t);
  EXPECT_EQ(r, 20.0);  // angular size kept
  EXPECT_EQ(t, 15.0);
}

TEST(SceneCamera, DegenerateProjectionsDoNotFail) {
  CsgCamera c;
  // A depth of zero cannot be divided by. The expected result matches a divisor of 1 instead: 2 *
  // -2500 = -5000 and 3 * -2500 = -7500.
  const Vec p = c.ProjectOnImagePlane({2, 3, 0});
  EXPECT_EQ(p, Vec(-5000, -7500, 0));
  // An ordinary point for comparison: near / depth is 0.01 / 2 = 0.005, which scales x and y and
  // puts z at -0.01.
  EXPECT_EQ(c.ProjectOnNearPlane({1, 1, -2}), Vec(0.005, 0.005, -0.01));
  double w[4] = {1, 0, 0, 1};  // in the camera's plane: w = 0, divided by 1
  c.WorldToNdc(w);
  EXPECT_TRUE(std::isfinite(w[0]));
  EXPECT_EQ(w[3], 1.0);

  // A zero distance (a shot whose markers average to its centre) leaves the
  // windows as they were, so the next distance still scales them.
  c.SetImagePlaneDistance(100);
  c.SetImageWindow(-8, 8, -6, 6);
  for (const double bad : {0.0, -5.0, std::nan("")})
    c.SetImagePlaneDistance(bad);
  // The last accepted distance is still 100, so this doubles the window: 8 becomes 16 and -6
  // becomes -12. Had a zero or NaN been stored, this scaling would have no usable base.
  c.SetImagePlaneDistance(200);
  double l, r, b, t;
  c.GetImageWindow(l, r, b, t);
  EXPECT_DOUBLE_EQ(r, 16);
  EXPECT_DOUBLE_EQ(b, -12);
  EXPECT_EQ(c.GetImagePlaneDistance(), 200);
  double n, f, top;
  c.GetProjectionWindow(l, r, b, top, n, f);
  // The same rule for the near plane: zero leaves the window alone, and the next call scales it by
  // 0.02 / 0.01 = 2, which is why the top saved above is doubled.
  c.SetNearFar(0, 10);
  c.SetNearFar(0.02, 10);
  c.GetProjectionWindow(l, r, b, t, n, f);
  EXPECT_DOUBLE_EQ(t, top * 2);
  EXPECT_EQ(n, 0.02);
  EXPECT_EQ(f, 10);
}

TEST(SceneCamera, CopyKeepsDataButNotTheGridOrFlags) {
  CsgCamera a;
  Place(a);
  a.SetCalibrated(true);
  a.SetReloadImage(true);
  // The source has its reload flag on, so the false read from b shows that construction does not
  // carry it over, while calibration, texture and field of view do come across.
  CsgCamera b(a);
  EXPECT_FALSE(b.HasDistortionGrid());
  EXPECT_FALSE(b.GetReloadImage());
  EXPECT_EQ(b.GetTexture(), a.GetTexture());
  EXPECT_TRUE(b.IsCalibrated());
  EXPECT_EQ(b.GetFieldOfView(), a.GetFieldOfView());
  EXPECT_EQ(b.GetWorldMatrix().GetTranslation<Vec>(), a.GetWorldMatrix().GetTranslation<Vec>());
  CsgCamera c;
  c.SetReloadImage(true);
  c = a;
  EXPECT_TRUE(c.GetReloadImage());  // assignment leaves the target's flags
  EXPECT_EQ(c.GetTransform(), a.GetTransform());
}

TEST(SceneCamera, FindCameraOfShotVisitsEntitiesInOrder) {
  CdnDatabase db(false);
  CsgGroup group;
  CsgCamera free1, bound;
  db.AddEntity(&group, false);
  db.AddEntity(&free1, false);
  db.AddEntity(&bound, false);
  bound.SetCalibrated(false);
  // Both cameras still have the default shot id -1, so the order of adding decides: free1 precedes
  // bound. The group comes first but is passed over because it is not a camera.
  EXPECT_EQ(FindCameraOfShot(-1, db), &free1);
  EXPECT_EQ(FindCameraOfShot(MakeElementId(1, 5), db), nullptr);
  // The entities are locals declared after db and are destroyed before it. Taking them out here
  // keeps db from holding pointers to objects that are gone.
  for (CdnEntity* e :
       {static_cast<CdnEntity*>(&group), static_cast<CdnEntity*>(&free1), static_cast<CdnEntity*>(&bound)})
    db.RemoveEntity(e->GetId(), false);
}

// A shot camera with radial distortion: image pixels go to world points on
// the image plane and back.
TEST(SceneCamera, DistortedImagePointsRoundTrip) {
  CsgCamera c;
  Place(c);
  CdnCamParam lens;
  lens.type = CsgCamera::kDefaultRecordType;
  lens.width = 1200;
  lens.height = 800;
  lens.focal = 1000;
  // The principal point is deliberately off the image centre (600, 400), so the test covers the
  // shift as well as the radial terms. The ideal record has its principal point at the centre and
  // no distortion.
  lens.principalX = 590;
  lens.principalY = 410;
  lens.k[0] = 0.04;
  lens.k[1] = -0.01;
  c.SetCamParams(lens);
  EXPECT_EQ(c.GetIdealRecord().k[0], 0.0);
  EXPECT_EQ(c.GetIdealRecord().principalX, 600.0);
  // World units per pixel on the image plane: a distance of 2500 and a focal length of 1000 give
  // 2.5, so 600 pixels become 1500 units. The window must use this scale to agree with the focal
  // length.
  const double d = c.GetImagePlaneDistance(), scale = d / lens.focal;
  c.SetImageWindow(-600 * scale, 600 * scale, -400 * scale, 400 * scale);
  c.SetImageSize(1200, 800);
  // The grid includes the borders and corners, where the distance from the principal point, and so
  // the radial distortion, is largest.
  for (double v = 0; v <= 800; v += 100)
    for (double u = 0; u <= 1200; u += 100) {
      const Vec w = c.ImagePointToWorld({u, v});
      // On the image plane, in front of the camera.
      EXPECT_NEAR(c.PointFromWorld(w).z, -d, 1e-9);
      const CdnVect2<double> back = c.WorldToImagePoint(w);
      EXPECT_NEAR(back.x, u, 1e-6) << u << "," << v;
      EXPECT_NEAR(back.y, v, 1e-6) << u << "," << v;
    }
  // The principal point of the lens lies on the ideal image's centre ray.
  const Vec centre = c.ImagePointToWorld({590, 410});
  const Vec local = c.PointFromWorld(centre);
  EXPECT_NEAR(local.x, 0, 1e-9);
  EXPECT_NEAR(local.y, 0, 1e-9);
}

class ViewProjection : public ::testing::Test {
protected:
  // The context keeps working with this camera, so camera has to be declared before ctx.
  // GoogleTest builds a new fixture for each test, so changes to the camera do not reach the next
  // one.
  ViewProjection() : ctx(&camera) {
    Place(camera);
    ctx.SetViewportSize(640, 480);
    const std::array<double, 16> p = camera.GetProjectionMatrix();
    std::copy(p.begin(), p.end(), projection);
    const CdnMatrix44 mv = camera.GetWorldInverse();
    std::copy(mv.Data(), mv.Data() + 16, modelview);
  }
  CsgCamera camera;
  CsgDrawContext ctx;
  // Flat copies for GLU, which reads matrices in column-major order. They are taken once in the
  // constructor and do not follow later changes to the camera.
  double projection[16], modelview[16];
  const GLint viewport[4] = {0, 0, 640, 480};
};

TEST_F(ViewProjection, WorldToViewportAgreesWithGluProject) {
  const Vec points[] = {{0, 0, 0}, {1, 2, -3}, {-4, 1, 2}, {5, -5, -20}};
  for (const Vec& p : points) {
    double wx, wy, wz;
    // An assertion, because wx and wy would be unset if GLU failed and the comparisons below would
    // read them.
    ASSERT_EQ(gluProject(p.x, p.y, p.z, modelview, projection, viewport, &wx, &wy, &wz), GL_TRUE);
    const double h[4] = {p.x, p.y, p.z, 1};
    const CdnVect2<double> v = ctx.WorldToViewport(h);
    EXPECT_NEAR(v.x, wx, 1e-7);
    EXPECT_NEAR(v.y, wy, 1e-7);
    const CdnVect2<int> px = ctx.WorldToViewportPixel(h);
    // Pixels round down rather than toward zero, which matters left of the view: -0.5 belongs to
    // pixel -1, not 0.
    EXPECT_EQ(px.x, static_cast<int>(std::floor(wx)));
  }
}

TEST_F(ViewProjection, PickRayAgreesWithGluUnProject) {
  const double pixels[][2] = {{320, 240}, {10.5, 400}, {639, 0}};
  for (const auto& px : pixels) {
    double n[3], f[3];
    // Window depth 0 gives the point on the near plane and depth 1 the one on the far plane. The
    // pick ray starts at the first and points to the second with unit length.
    ASSERT_EQ(gluUnProject(px[0], px[1], 0, modelview, projection, viewport, &n[0], &n[1], &n[2]), GL_TRUE);
    ASSERT_EQ(gluUnProject(px[0], px[1], 1, modelview, projection, viewport, &f[0], &f[1], &f[2]), GL_TRUE);
    const CsgPickRay ray = ctx.GetPickRay(px[0], px[1]);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(ray.origin[i], n[i], 1e-9);
    Vec d(f[0] - n[0], f[1] - n[1], f[2] - n[2]);
    d = d / Length(d);
    EXPECT_NEAR(ray.direction.x, d.x, 1e-7);
    EXPECT_NEAR(ray.direction.y, d.y, 1e-7);
    EXPECT_NEAR(ray.direction.z, d.z, 1e-7);
  }
  // At the centre the ray is the viewing direction.
  const CsgPickRay centre = ctx.GetPickRay(320, 240);
  const Vec view = camera.DirectionToWorld({0, 0, -1});
  EXPECT_NEAR(centre.direction.x, view.x, 1e-9);
  EXPECT_NEAR(centre.direction.y, view.y, 1e-9);
  EXPECT_NEAR(centre.direction.z, view.z, 1e-9);
}

TEST_F(ViewProjection, PixelsFlipsSizesAndMarkers) {
  CsgDrawContext small(&camera);
  small.SetViewportSize(300, 300);
  // The flip is height - y, not height - 1 - y, so row 0 becomes 300.
  EXPECT_EQ(small.FlipY(CdnVect2<int>(5, 0)), CdnVect2<int>(5, 300));
  const Vec axis = camera.DirectionToWorld({0, 0, -1});
  const Vec eye = camera.PointToWorld({0, 0, 0});
  const Vec near10 = eye + axis * 10, near20 = eye + axis * 20;
  const double h[4] = {near10.x, near10.y, near10.z, 1};
  const CdnVect2<double> c = ctx.WorldToViewport(h);
  EXPECT_NEAR(c.x, 320, 1e-9);
  EXPECT_NEAR(c.y, 240, 1e-9);
  // The world size of ten pixels grows in proportion to depth, so twice the distance gives twice
  // the size.
  const double s10 = ctx.PixelSizeToWorld(near10, 10), s20 = ctx.PixelSizeToWorld(near20, 10);
  EXPECT_NEAR(s20 / s10, 2.0, 1e-6);
  // A marker straight ahead and one behind (vision axes: z forward).
  CdnVect2<double> out(-1, -1);
  EXPECT_TRUE(ctx.MarkerToViewport({0, 0, 5}, out));
  EXPECT_NEAR(out.x, 320, 1e-9);
  out = CdnVect2<double>(-1, -1);
  // A marker behind the camera returns false but still writes its position. Resetting out to -1
  // first makes that write visible, so callers must go by the return value.
  EXPECT_FALSE(ctx.MarkerToViewport({0.1, 0.1, -5}, out));
  EXPECT_NE(out.x, -1);
  // The same through the database's marker records.
  out = CdnVect2<double>(-1, -1);
  EXPECT_TRUE(ctx.MarkerToViewport(CdnMarker(Vec(0, 0, 5), 0.0), out));
  EXPECT_NEAR(out.x, 320, 1e-9);
  out = CdnVect2<double>(-1, -1);
  EXPECT_FALSE(ctx.MarkerToViewport(CdnMarker(Vec(0.1, 0.1, -5), 0.0), out));
  EXPECT_NE(out.x, -1);
  // A window pixel as two ints or two doubles names the same point.
  EXPECT_EQ(ctx.WindowToCameraPlane(CdnVect2<int>(100, 50)), ctx.WindowToCameraPlane(100.0, 50.0));
}

TEST_F(ViewProjection, CamParamOfTheViewProjectsLikeTheViewport) {
  CdnCamParam record;
  record.type = CsgCamera::kDefaultRecordType;  // its coefficients are the lens record's: 0
  camera.GetCamParam(record, 480);
  EXPECT_NEAR(record.principalX, 320, 1e-9);
  EXPECT_NEAR(record.principalY, 240, 1e-9);
  const Vec p(1, 2, -3);
  double pixel[2];
  // Passing &p.x hands the vector over as three consecutive doubles, so x, y and z must lie next
  // to each other in memory.
  ASSERT_TRUE(record.ProjectWorldPoint(&p.x, pixel));
  const double h[4] = {p.x, p.y, p.z, 1};
  const CdnVect2<double> v = ctx.WorldToViewport(h);
  EXPECT_NEAR(pixel[0], v.x, 1e-7);
  // The record counts rows from the top and the viewport from the bottom, so viewport y 100 is
  // record row 380.
  EXPECT_NEAR(pixel[1], 480 - v.y, 1e-7);
  // The node angles come back from the record's rotation.
  const Vec angles = CsgCamera::AnglesFromRecordRotation(record.rotation);
  EXPECT_NEAR(angles.x, 0.2, 1e-12);
  EXPECT_NEAR(angles.y, -0.3, 1e-12);
  EXPECT_NEAR(angles.z, 0.4, 1e-12);
}

TEST_F(ViewProjection, WindowToImagePointOfAShotViewIsThePhotoPixel) {
  // A camera that looks through its own photograph: image window = the
  // near window scaled to the image plane, 640 x 480 pixels.
  double l, r, b, t, n, f;
  camera.GetProjectionWindow(l, r, b, t, n, f);
  camera.NearToImagePlane(l, r, b, t);
  camera.SetImageWindow(l, r, b, t);
  camera.SetImageSize(640, 480);
  CdnCamParam ideal;
  ideal.type = CsgCamera::kDefaultRecordType;
  camera.GetCamParam(ideal, 480);
  ideal.width = 640;
  ideal.height = 480;
  // With no distortion and a centred principal point, the lens mapping changes nothing, so window
  // pixels and photo pixels must coincide.
  camera.SetCamParams(ideal);
  const CdnVect2<double> p = ctx.WindowToImagePoint(100, 50);
  EXPECT_NEAR(p.x, 100, 1e-6);
  EXPECT_NEAR(p.y, 50, 1e-6);
  const CdnVect2<double> v = ctx.ImagePointToViewport({100, 50});
  EXPECT_NEAR(v.x, 100, 1e-6);
  // Image rows run downward and viewport rows upward: 480 - 50 = 430.
  EXPECT_NEAR(v.y, 430, 1e-6);
}

}  // namespace camera_test
