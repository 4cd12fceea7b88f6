// The node transform record: composition, pivots kept in place, continuous
// rotation, equality, and the restore order of the scene reader.
#include "scenegraph/nodes/CsgSceneContent.h"
#include "scenegraph/nodes/CsgTransformed.h"
#include "scenegraph/tests/SceneFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zp;

namespace transform_test {

using Vec = CdnVect3<double>;
constexpr double kPi = 3.141592653589793;

void ExpectNear(const Vec& a, const Vec& b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

void ExpectMatrixNear(const CdnMatrix44& a, const CdnMatrix44& b, double tol) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(a.m[i][j], b.m[i][j], tol) << i << "," << j;
}

using scene_fixtures::CubeCorners;
using scene_fixtures::Hierarchy;

TEST(TransformParams, DefaultIsIdentityAndResetRestoresIt) {
  CsgTransformParams p;
  ExpectMatrixNear(p.GetMatrix(), CdnMatrix44::Identity(), 0);
  p.SetTranslation({1, 2, 3});
  p.SetScale({2, 2, 2});
  p.SetRotation({1, 0, 0});
  EXPECT_TRUE(p.IsDirty());
  p.GetMatrix();
  EXPECT_FALSE(p.IsDirty());
  p.Reset();
  ExpectMatrixNear(p.GetMatrix(), CdnMatrix44::Identity(), 0);
}

TEST(TransformParams, RotationTurnsAboutXThenYThenZ) {
  CsgTransformParams p;
  p.SetRotation({kPi / 2, 0, kPi / 2});
  // (0, 1, 0) about X by 90 degrees -> (0, 0, 1); then about Z: stays.
  ExpectNear(p.TransformPoint({0, 1, 0}), {0, 0, 1}, 1e-12);
  // (1, 0, 0): X leaves it, Z by 90 -> (0, 1, 0).
  ExpectNear(p.TransformPoint({1, 0, 0}), {0, 1, 0}, 1e-12);
  p.SetTranslation({5, 0, 0});
  ExpectNear(p.TransformPoint({1, 0, 0}), {5, 1, 0}, 1e-12);
  ExpectNear(p.InverseTransformPoint({5, 1, 0}), {1, 0, 0}, 1e-12);
}

TEST(TransformParams, MovingPivotsKeepsEveryCornerOfTheCubeInPlace) {
  Hierarchy h;
  const std::vector<Vec> before = h.WorldCorners();
  CsgTransformed* nodes[3] = {&h.root, &h.middle, &h.leaf};
  const Vec pivots[3] = {{3, -2, 1}, {-0.5, 4, 2}, {1, 1, -3}};
  for (int i = 0; i < 3; ++i) {
    nodes[i]->GetTransform().SetRotationPivotKeepingPosition(pivots[i]);
    ExpectNear(nodes[i]->GetTransform().GetRotationPivot(), pivots[i], 1e-9);
    nodes[i]->GetTransform().SetScalePivotKeepingPosition(pivots[(i + 1) % 3]);
    ExpectNear(nodes[i]->GetTransform().GetScalePivot(), pivots[(i + 1) % 3], 0);
    // The scale pivot setter keeps the rotation pivot too.
    ExpectNear(nodes[i]->GetTransform().GetRotationPivot(), pivots[i], 1e-9);
  }
  const std::vector<Vec> after = h.WorldCorners();
  for (std::size_t k = 0; k < before.size(); ++k)
    ExpectNear(after[k], before[k], 1e-9);
}

TEST(TransformParams, ScaleSettersKeepTheRotationPivot) {
  CsgTransformParams p;
  p.SetRotation({0.2, 0.3, 0.4});
  p.SetRotationPivotKeepingPosition({1, 2, 3});
  p.SetScale({2, 3, 4});
  ExpectNear(p.GetRotationPivot(), {1, 2, 3}, 1e-12);
  p.MultiplyScale({0.5, 2, 1});
  ExpectNear(p.GetScale(), {1, 6, 4}, 0);
  ExpectNear(p.GetRotationPivot(), {1, 2, 3}, 1e-12);
  p.SetScaleCompensation({0.5, 0, -1});
  ExpectNear(p.GetRotationPivot(), {1, 2, 3}, 1e-12);
}

TEST(TransformParams, ContinuousRotationWithZeroIncrementKeepsAngles) {
  CsgTransformParams p;
  const Vec angles(3.0, 0.5, -3.1);
  p.SetRotation(angles);
  p.SetRotationContinuous({0, 0, 0});
  ExpectNear(p.GetRotation(), angles, 1e-9);
}

TEST(TransformParams, ContinuousRotationPastPiNeverJumps) {
  for (int axis : {0, 2}) {
    CsgTransformParams p;
    double previous = 0;
    for (int step = 0; step < 80; ++step) {
      Vec inc(0, 0, 0);
      inc[axis] = 0.05;
      p.SetRotationContinuous(inc);
      const double now = p.GetRotation()[axis];
      EXPECT_NEAR(now - previous, 0.05, 1e-9) << "axis " << axis << " step " << step;
      previous = now;
    }
    EXPECT_GT(previous, kPi);
  }
}

TEST(TransformParams, ContinuousRotationAtGimbalLockPutsZIntoX) {
  CsgTransformParams p;
  p.SetRotationContinuous({0, kPi / 2, 0});
  EXPECT_EQ(p.GetRotation().z, 0.0);
  EXPECT_NEAR(p.GetRotation().y, kPi / 2, 1e-7);
  // The matrix is the one asked for.
  CsgTransformParams q;
  q.SetRotation({0, kPi / 2, 0});
  ExpectMatrixNear(p.GetMatrix(), q.GetMatrix(), 1e-7);
}

TEST(TransformParams, EqualityIgnoresCacheAndDirtyFlag) {
  CsgTransformParams a, b;
  a.SetTranslation({1, 0, 0});
  b.SetTranslation({1, 0, 0});
  a.GetMatrix();
  EXPECT_TRUE(a == b);
  b.SetRotationAxis({0, 0, 1e-300});
  EXPECT_FALSE(a == b);
}

TEST(Matrix44, InverseProductAndTransforms) {
  CsgTransformParams p;
  p.SetRotation({0.3, 1.2, -0.5});
  p.SetScale({2, 0.5, 3});
  p.SetTranslation({4, -1, 2});
  const CdnMatrix44 m = p.GetMatrix();
  ExpectMatrixNear(m * m.Inverse(), CdnMatrix44::Identity(), 1e-12);
  CdnMatrix44 r = m;
  CdnMatrix44::Multiply(r, m.Inverse(), r);  // result aliases an operand
  ExpectMatrixNear(r, CdnMatrix44::Identity(), 1e-12);
  double v[4] = {1, 2, 3, 1};
  m.Transform(v);
  ExpectNear({v[0], v[1], v[2]}, m.TransformPoint(Vec(1, 2, 3)), 1e-12);
  double c[4] = {1, 2, 3, 1};
  m.Transposed().TransformColumn(c);
  ExpectNear({c[0], c[1], c[2]}, m.TransformPoint(Vec(1, 2, 3)), 1e-12);
}

// The scene reader restores the stored components in the order SP, SPC, S,
// RA, RP, RPC, R, T; each compensation follows its pivot, so the world
// matrices come back.
TEST(SceneTransform, StoredComponentsRestoreTheWorldMatrices) {
  Hierarchy h;
  CsgGroup root, middle;
  CsgGroup leaf;
  root.AddChild(&middle);
  middle.AddChild(&leaf);
  CsgTransformed* from[3] = {&h.root, &h.middle, &h.leaf};
  CsgTransformed* to[3] = {&root, &middle, &leaf};
  for (int i = 0; i < 3; ++i)
    SetSceneTransform(to[i]->GetTransform(), GetSceneTransform(from[i]->GetTransform()));
  for (int i = 0; i < 3; ++i)
    ExpectMatrixNear(to[i]->GetWorldMatrix(), from[i]->GetWorldMatrix(), 1e-9);
  const std::vector<Vec> a = h.WorldCorners();
  for (int k = 0; k < 8; ++k)
    ExpectNear(leaf.PointToWorld(CubeCorners()[k]), a[k], 1e-9);
}

}  // namespace transform_test
