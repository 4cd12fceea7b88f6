// The low toolcore part: the camera flight's parameter and interpolation,
// the snap state's reset.
#include "scenegraph/cameras/CsgCamera.h"
#include "toolcore/CfcSnapEvent.h"
#include "toolcore/CfcViewTransition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace zp;

namespace {

TEST(CfcViewTransitionTest, TwentyStepsOfFiveHundredthsLandOnTheTarget) {
  CsgCamera from, target, moved;
  from.GetTransform().SetTranslation({0.0, 0.0, 10.0});
  target.GetTransform().SetTranslation({2.0, -4.0, 0.0});
  CfcViewTransition& flight = CfcViewTransition::Get();
  EXPECT_FALSE(flight.Advance()) << "nothing runs before a start";
  flight.Start(from, &target, {});
  int steps = 1;
  while (flight.Advance())
    ++steps;
  EXPECT_EQ(steps, 20);
  EXPECT_DOUBLE_EQ(flight.GetParameter(), 1.0);
  EXPECT_EQ(flight.GetTarget(), &target);
  flight.Apply(moved, 0.25);
  EXPECT_DOUBLE_EQ(moved.GetTransform().GetTranslation().x, 0.5);
  EXPECT_DOUBLE_EQ(moved.GetTransform().GetTranslation().y, -1.0);
  EXPECT_DOUBLE_EQ(moved.GetTransform().GetTranslation().z, 7.5);
  flight.Stop();
  EXPECT_FALSE(flight.IsRunning());
  EXPECT_EQ(flight.GetTarget(), nullptr);
}

// A flight blends the pose: position on the straight line, rotation along
// the great arc, window and clip linearly; it ends on the target's exact pose
// and refuses parameters outside [0, 1].
TEST(CfcViewTransitionTest, FlightBlendsThePoseAndEndsOnTheTarget) {
  const double pi = std::numbers::pi;
  CsgCamera from, target, moved;
  from.GetTransform().SetTranslation({0.0, 0.0, 10.0});
  from.SetProjectionWindow(-1, 1, -1, 1, 1, 100);
  target.GetTransform().SetTranslation({2.0, -4.0, 0.0});
  target.GetTransform().SetRotation({0.0, 0.0, pi / 2});
  target.SetProjectionWindow(-2, 2, -1, 1, 2, 50);
  CfcViewTransition& flight = CfcViewTransition::Get();
  flight.Start(from, &target, {});
  int ticks = 0;
  double s = 0;
  while ((s = flight.Step()) <= 1.0000000001)
    ++ticks;
  EXPECT_EQ(ticks, 20) << "twenty frames, the twenty-first tick ends the flight";
  EXPECT_FALSE(flight.Apply(moved, 1.05));
  EXPECT_FALSE(flight.Apply(moved, -0.01));

  ASSERT_TRUE(flight.Apply(moved, 0.5));
  const auto& t = moved.GetTransform();
  EXPECT_NEAR(t.GetTranslation().x, 1.0, 1e-12);
  EXPECT_NEAR(t.GetTranslation().y, -2.0, 1e-12);
  EXPECT_NEAR(t.GetTranslation().z, 5.0, 1e-12);
  EXPECT_NEAR(t.GetRotation().x, 0.0, 1e-12);
  EXPECT_NEAR(t.GetRotation().y, 0.0, 1e-12);
  EXPECT_NEAR(t.GetRotation().z, pi / 4, 1e-12) << "half the arc";
  double l, r, b, tp, n, f;
  moved.GetProjectionWindow(l, r, b, tp, n, f);
  EXPECT_NEAR(l, -1.5, 1e-12);
  EXPECT_NEAR(r, 1.5, 1e-12);
  EXPECT_NEAR(n, 1.5, 1e-12);
  EXPECT_NEAR(f, 75.0, 1e-12);

  // A turn the long way round in angles is flown the short way.
  CsgCamera around = from;
  around.GetTransform().SetRotation({0.0, 0.0, 1.5 * pi});
  flight.Start(from, &around, {});
  ASSERT_TRUE(flight.Apply(moved, 0.5));
  EXPECT_NEAR(std::remainder(moved.GetTransform().GetRotation().z, 2 * pi), -pi / 4, 1e-12);

  // The exact pose at the end, for a rotation about all three axes.
  CsgCamera tilted = target;
  tilted.GetTransform().SetRotation({0.3, -0.4, 1.1});
  flight.Start(from, &tilted, {});
  ASSERT_TRUE(flight.Apply(moved, 1.0));
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(moved.GetTransform().GetRotation()[i], tilted.GetTransform().GetRotation()[i], 1e-9) << i;

  // A flight started mid-way starts from the pose reached.
  flight.Start(from, &target, {});
  CsgCamera midway;
  ASSERT_TRUE(flight.Apply(midway, 0.5));
  flight.Start(midway, &tilted, {});
  ASSERT_TRUE(flight.Apply(moved, 0.0));
  EXPECT_NEAR(moved.GetTransform().GetTranslation().x, 1.0, 1e-12);
  EXPECT_NEAR(moved.GetTransform().GetRotation().z, pi / 4, 1e-12);
  flight.Stop();
  EXPECT_EQ(flight.GetContextCamera(), nullptr);
}

TEST(CfcSnapEventTest, ResetForgetsTheTargetButKeepsLocksAndKinds) {
  CfcSnapEvent snap;
  snap.SetSnapKinds(CfcSnapEvent::kFaces);
  snap.LockOnPlane({0, 0, 1}, {0, 0, 1});
  snap.Target().kind = CfcSnapEvent::kFaces;
  snap.Target().point = {1, 2, 3};
  EXPECT_TRUE(snap.IsLockedOnPlane());
  EXPECT_TRUE(snap.HasSnap());
  snap.Reset();
  EXPECT_TRUE(snap.IsLockedOnPlane()) << "locks last until cleared";
  EXPECT_EQ(snap.GetTarget().kind, 0);
  EXPECT_EQ(snap.GetTarget().point, CdnVect3<double>(0, 0, 0));
  EXPECT_EQ(snap.GetSnapKinds(), CfcSnapEvent::kFaces);
  snap.ClearLocks();
  EXPECT_FALSE(snap.HasSnap());
}

}  // namespace
