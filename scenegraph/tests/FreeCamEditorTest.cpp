// The free camera editor: orbit, dolly, look-at, trackball, framing and the
// Euler angles of a quaternion.
#include "geometry/CdnQuaternion.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace zp;

namespace free_cam_test {

using Vec = CdnVect3<double>;
constexpr double kPi = 3.141592653589793;

double Length(const Vec& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
void ExpectNear(const Vec& a, const Vec& b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}
Vec Position(const CsgCamera& c) { return c.PointToWorld({0, 0, 0}); }

// Angle of the rotation between two cameras' orientations.
double TurnBetween(const CsgCamera& a, const CsgCamera& b) {
  const Vec axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  double trace = 0;
  for (const Vec& e : axes) {
    const Vec u = a.DirectionToWorld(e), v = b.DirectionToWorld(e);
    trace += u.x * v.x + u.y * v.y + u.z * v.z;
  }
  return std::acos(std::clamp((trace - 1) / 2, -1.0, 1.0));
}

class FreeCamEditorTest : public ::testing::Test {
protected:
  FreeCamEditorTest() {
    CsgCamera::SetUpAxis(2);
    camera.GetTransform().SetTranslation({0, -10, 2});
    camera.GetTransform().SetRotation({kPi / 2, 0, 0});  // looking along +y, z up
  }
  CsgCamera camera;
};

TEST_F(FreeCamEditorTest, OrbitTurnsAboutThePivotAndZeroRestoresTheSavedRotation) {
  CsgFreeCamEditor editor(&camera);
  editor.SaveState();
  editor.SetPivot({0, 0, 2});
  const double radius = Length(Position(camera) - Vec(0, 0, 2));
  editor.Orbit(kPi / 2, 0);
  // A quarter turn about +z carries (0, -10, 2) to (10, 0, 2).
  ExpectNear(Position(camera), {10, 0, 2}, 1e-9);
  editor.Orbit(0.4, 0.3);
  EXPECT_NEAR(Length(Position(camera) - Vec(0, 0, 2)), radius, 1e-9);
  editor.Orbit(0, 0);
  ExpectNear(camera.GetTransform().GetRotation(), editor.GetSavedCamera().GetTransform().GetRotation(), 1e-12);
  ExpectNear(Position(camera), {0, -10, 2}, 1e-9);
}

TEST_F(FreeCamEditorTest, DollyMovesAlongTheViewKeepingTheTarget) {
  CsgFreeCamEditor editor(&camera);
  editor.SaveState();
  const Vec target = camera.GetTargetPoint();
  editor.Dolly(0.5);
  ExpectNear(Position(camera), {0, -15, 2}, 1e-9);
  ExpectNear(camera.GetTargetPoint(), target, 1e-9);
  editor.Dolly(0);
  ExpectNear(Position(camera), {0, -10, 2}, 1e-12);
  EXPECT_NEAR(camera.GetTargetDistance(), 10.0, 1e-12);
}

TEST_F(FreeCamEditorTest, LookAtTurnsToTheTargetAndStepsAsideFromItself) {
  CsgFreeCamEditor editor(&camera);
  editor.LookAt({4, 3, 2}, {0, 0, 1});
  ExpectNear(Position(camera), {0, -10, 2}, 1e-9);
  ExpectNear(camera.GetTargetPoint(), {4, 3, 2}, 1e-9);
  // Up stays in the vertical plane: the camera's x axis is horizontal.
  EXPECT_NEAR(camera.DirectionToWorld({1, 0, 0}).z, 0, 1e-12);
  CsgCamera other;
  CsgFreeCamEditor second(&other);
  second.LookAt({0, 0, 0}, {0, 0, 0});
  ExpectNear(Position(other), {5, 5, 5}, 1e-12);
  ExpectNear(other.GetTargetPoint(), {0, 0, 0}, 1e-9);
}

// Aimed at a point, the camera ends as far from it as it was, looking at it
// along the direction given, whatever its own target distance.
TEST_F(FreeCamEditorTest, AimAtKeepsTheDistanceToTheTargetGiven) {
  const Vec target(3, 4, 1), direction(0, 0, -1), up(0, 1, 0);
  for (const double targetDistance : {0.1, 10.0, 400.0}) {
    SCOPED_TRACE(targetDistance);
    CsgCamera aimed;
    aimed.GetTransform().SetTranslation({0, -10, 2});
    aimed.GetTransform().SetRotation({kPi / 2, 0, 0});
    aimed.SetTargetDistance(targetDistance);
    const double g = Length(target - Position(aimed));
    CsgFreeCamEditor(&aimed).AimAt(target, direction, up);
    ExpectNear(Position(aimed), target - direction * g, 1e-9);
    EXPECT_NEAR(aimed.GetTargetDistance(), g, 1e-9);
    ExpectNear(aimed.GetTargetPoint(), target, 1e-9);
    ExpectNear(aimed.DirectionToWorld({0, 1, 0}), up, 1e-9);
  }
}

TEST_F(FreeCamEditorTest, TrackballIgnoresTinyDragsAndTurnsByTheChordAngle) {
  CsgFreeCamEditor editor(&camera);
  editor.SaveState();
  const CsgTransformParams before = camera.GetTransform();
  editor.Trackball({0.2, 0.2}, {0.20005, 0.2}, 1.0);
  EXPECT_TRUE(camera.GetTransform() == before);
  editor.Trackball({0, 0}, {1, 0}, 1.0);
  // F = (0, 0, 1); T lifted onto the hyperbolic sheet: (1, 0, 0.5) normalised.
  const Vec t = Vec(1, 0, 0.5) / std::sqrt(1.25);
  const double chord = Length(Vec(0, 0, 1) - t);
  EXPECT_NEAR(TurnBetween(camera, editor.GetSavedCamera()), 2 * std::asin(chord / 2), 1e-9);
}

TEST_F(FreeCamEditorTest, FrameBoxFramesTheScaledSquare) {
  CsgFreeCamEditor editor(&camera);
  CdnBox3D box;
  box.Set({1, 2, 3}, 1, 1, 1);
  editor.FrameBox(box);
  ExpectNear(camera.GetTargetPoint(), {1, 2, 3}, 1e-9);
  double l, r, b, top, n, f;
  camera.GetProjectionWindow(l, r, b, top, n, f);
  // 1.3 x 1.3 fills the view: half of it over the half window's slope.
  const double expected = 0.65 / (top / n);
  EXPECT_NEAR(camera.GetTargetDistance(), expected, 1e-9);
  EXPECT_NEAR(Length(Position(camera) - Vec(1, 2, 3)), expected, 1e-9);
}

TEST_F(FreeCamEditorTest, FieldOfViewAspectPanAndRoll) {
  CsgFreeCamEditor editor(&camera);
  editor.SetAspectRatio(2.0);
  editor.SetFieldOfView(60);
  double l, r, b, t, n, f;
  camera.GetProjectionWindow(l, r, b, t, n, f);
  EXPECT_NEAR(t, n * std::tan(kPi / 6), 1e-15);
  EXPECT_NEAR(r, 2 * t, 1e-15);
  editor.Pan(1, 0);
  ExpectNear(Position(camera), {1, -10, 2}, 1e-12);
  const Vec view = camera.DirectionToWorld({0, 0, -1});
  editor.Roll(0.3);
  ExpectNear(camera.DirectionToWorld({0, 0, -1}), view, 1e-9);
  ExpectNear(Position(camera), {1, -10, 2}, 1e-9);
}

// A window off centre (run on under a strip, or moved across) keeps both of
// its centres when the aspect or the field of view is set; a centred one
// stays centred.
TEST(FreeCamWindow, AspectAndFieldOfViewKeepTheWindowsCentres) {
  struct Case {
    double l, r, b, t;
  };
  for (const Case& w : {Case{-1, 1, -1, 1}, Case{-1, 1, -1.4, 1}, Case{-0.7, 1.3, -1, 1}, Case{-0.7, 1.3, -1.4, 0.6}}) {
    SCOPED_TRACE(testing::Message() << w.l << " " << w.r << " " << w.b << " " << w.t);
    CsgCamera camera;
    camera.SetProjectionWindow(w.l, w.r, w.b, w.t, 1, 100);
    CsgFreeCamEditor(&camera).SetAspectRatio(0.5);
    double l, r, b, t, n, f;
    camera.GetProjectionWindow(l, r, b, t, n, f);
    EXPECT_NEAR((l + r) / 2, (w.l + w.r) / 2, 1e-12);
    EXPECT_NEAR(r - l, 0.5 * (w.t - w.b), 1e-12);
    EXPECT_NEAR(b, w.b, 1e-12);
    EXPECT_NEAR(t, w.t, 1e-12);
    camera.SetFieldOfView(60);
    camera.GetProjectionWindow(l, r, b, t, n, f);
    EXPECT_NEAR((l + r) / 2, (w.l + w.r) / 2, 1e-12);
    EXPECT_NEAR((b + t) / 2, (w.b + w.t) / 2, 1e-12);
    EXPECT_NEAR(r - l, 0.5 * (t - b), 1e-12);
  }
}

TEST(EulerFromQuaternion, PrefersTheSmallerSolution) {
  ExpectNear(EulerXYZFromQuaternion(CdnQuaternion()), {0, 0, 0}, 0);
  const Vec z = EulerXYZFromQuaternion(QuaternionFromAxisAngle({0, 0, 1}, kPi));
  ExpectNear(z, {0, 0, kPi}, 1e-12);
  const Vec a = EulerXYZFromQuaternion(QuaternionFromAxisAngle({1, 2, 3}, 0.7));
  CsgTransformParams p, q;
  p.SetRotation(a);
  const CdnMatrix33 m = QuaternionFromAxisAngle({1, 2, 3}, 0.7).GetMatrix();
  // The angles rebuild the quaternion's rotation.
  const Vec v = p.TransformDirection({0.3, -0.2, 0.9});
  const Vec w = m * Vec(0.3, -0.2, 0.9);
  ExpectNear(v, w, 1e-12);
}

}  // namespace free_cam_test
