// The low tools/core part: the camera flight's parameter and interpolation,
// the snap state's reset.
#include "scenegraph/cameras/CsgCamera.h"
#include "tools/core/CfcSnapEvent.h"
#include "tools/core/CfcViewTransition.h"

#include <gtest/gtest.h>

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

TEST(CfcSnapEventTest, ResetForgetsLocksAndPointButKeepsTheKinds) {
  CfcSnapEvent snap;
  snap.SetSnapKinds(CfcSnapEvent::kFaces);
  snap.LockPlane({0, 0, 1}, {0, 0, 1});
  snap.SetSnappedPoint({1, 2, 3});
  EXPECT_TRUE(snap.IsLockedOnPlane());
  snap.Reset();
  EXPECT_EQ(snap.GetLock(), CfcSnapEvent::kNoLock);
  EXPECT_FALSE(snap.HasSnappedPoint());
  EXPECT_EQ(snap.GetSnapKinds(), CfcSnapEvent::kFaces);
}

}  // namespace
