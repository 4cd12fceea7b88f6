// The camera manipulator: orbit, dolly with the near-plane stop, pan with a
// look-at target, orbit refused for an orthogonal camera, framing mesh nodes
// (control points through the geometry hook), and the bounds of a geometry
// without points.

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxCameraManipulator.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Drives the manipulator with pixel positions and checks where the camera node, its interest and a
// target end up. A drag is opened by StartDrag, moved by DragTo, which measures from the start
// point and not from the last one, and closed by StopDrag. Framing reads mesh points through this
// hook, which SetUp installs; it hands out the mesh's own array and its count, or null and 0 for
// an attribute that is no geometry.
int ManipulatorTestPoints(KFbxNodeAttribute* geometry, const KFbxVector4** points) {
  auto* mesh = dynamic_cast<KFbxGeometryBase*>(geometry);
  *points = mesh ? mesh->GetControlPoints() : nullptr;
  return mesh ? mesh->GetControlPointsCount() : 0;
}

KFbxVector4 ManipulatorTestVector(const KFbxProperty& property) {
  double xyz[3] = {0, 0, 0};
  property.GetValue(xyz, eKFbxVector);
  return KFbxVector4(xyz[0], xyz[1], xyz[2]);
}

void ManipulatorTestSet(KFbxProperty& property, double x, double y, double z) {
  const double xyz[3] = {x, y, z};
  property.SetValue(xyz, eKFbxVector);
}

// Places the camera at (0, 0, 10) looking for an interest at the origin. That distance of 10 is
// the base of the expected numbers in the drag tests.
class KitCameraManipulatorTest : public ::testing::Test {
protected:
  void SetUp() override {
    mManager = KFbxKitManager::Create();
    mScene = KFbxScene::Create(mManager, "scene");
    mCamera = KFbxCamera::Create(mScene, "camera");
    mNode = KFbxNode::Create(mScene, "cameraNode");
    mNode->SetNodeAttribute(mCamera);
    // The node sits directly under the root, so its local translation can be read as its world
    // position.
    mScene->GetRootNode()->AddChild(mNode);
    ManipulatorTestSet(mNode->LclTranslation, 0, 0, 10);
    ManipulatorTestSet(mCamera->InterestPosition, 0, 0, 0);
    mManipulator = KFbxCameraManipulator::Create(mManager, "manipulator");
    mManipulator->AttachCamera(mCamera);
    KFbxSetControlPointsHook(&ManipulatorTestPoints);
  }
  void TearDown() override {
    // The hook is set by a free function and not on the manager, so destroying the manager would
    // leave it in place for later tests.
    KFbxSetControlPointsHook(nullptr);
    mManager->Destroy();
  }
  KFbxKitManager* mManager = nullptr;
  KFbxScene* mScene = nullptr;
  KFbxCamera* mCamera = nullptr;
  KFbxNode* mNode = nullptr;
  KFbxCameraManipulator* mManipulator = nullptr;
};

TEST_F(KitCameraManipulatorTest, OrbitByAQuarterTurnAimsAtTheInterest) {
  ASSERT_TRUE(mManipulator->StartDrag(eKFbxDragOrbit, 100, 100));
  // 180 pixels sideways make a quarter turn, half a degree per pixel. The camera goes from Z = 10
  // to X = 10 or -10; the check takes the absolute value and leaves the side open.
  ASSERT_TRUE(mManipulator->DragTo(280, 100));
  const KFbxVector4 p = ManipulatorTestVector(mNode->LclTranslation);
  EXPECT_NEAR(std::fabs(p[0]), 10.0, 1e-9);
  EXPECT_NEAR(p[1], 0.0, 1e-9);
  EXPECT_NEAR(p[2], 0.0, 1e-9);
  const KFbxVector4 r = ManipulatorTestVector(mNode->LclRotation);
  // Row 0 is the node's X axis in the world, the axis the camera looks along. It must be the unit
  // vector from the camera to the origin, which is -p / 10.
  double m[4][4];
  KFbxMatrixSetIdentity(m);
  KFbxEulerToMatrix(m, r[0], r[1], r[2]);
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(m[0][c], -p[c] / 10.0, 1e-9);
  // Computed from the start every time: the same point again changes nothing.
  ASSERT_TRUE(mManipulator->DragTo(280, 100));
  EXPECT_NEAR(ManipulatorTestVector(mNode->LclTranslation)[0], p[0], 1e-12);
}

TEST_F(KitCameraManipulatorTest, DollyMovesAFractionAndStopsAtTheNearPlane) {
  // The near plane sets the closest distance: the long drag of 2000 pixels would be 500 % and run
  // past the interest, but it stops at distance 1.
  mCamera->SetNearPlane(1.0);
  ASSERT_TRUE(mManipulator->StartDrag(eKFbxDragDolly, 0, 0));
  ASSERT_TRUE(mManipulator->DragTo(10, -10));
  EXPECT_NEAR(ManipulatorTestVector(mNode->LclTranslation)[2], 9.5, 1e-12);  // 20 pixels: 5 %
  ASSERT_TRUE(mManipulator->DragTo(1000, -1000));
  EXPECT_NEAR(ManipulatorTestVector(mNode->LclTranslation)[2], 1.0, 1e-12);
  mManipulator->StopDrag();
  EXPECT_EQ(mManipulator->GetDragMode(), eKFbxDragNone);
}

TEST_F(KitCameraManipulatorTest, PanMovesCameraInterestAndTarget) {
  KFbxNode* target = KFbxNode::Create(mScene, "target");
  // With a look-at target set, panning has a third point to move along with the camera and the
  // interest.
  mNode->SetLookAtTarget(target);
  ASSERT_TRUE(mManipulator->StartDrag(eKFbxDragPan, 50, 50));
  ASSERT_TRUE(mManipulator->DragTo(30, 70));
  const KFbxVector4 camera = ManipulatorTestVector(mNode->LclTranslation);
  const KFbxVector4 interest = ManipulatorTestVector(mCamera->InterestPosition);
  const KFbxVector4 moved = ManipulatorTestVector(target->LclTranslation);
  for (int c = 0; c < 3; ++c) {
    // The camera began at Z = 10 and the interest at the origin, so taking off the 10 compares how
    // far each has moved.
    EXPECT_NEAR(camera[c] - (c == 2 ? 10.0 : 0.0), interest[c], 1e-12);
    EXPECT_NEAR(moved[c], interest[c], 1e-12);
  }
  // 20 pixels each way at a 400th of the distance 10 per pixel.
  EXPECT_NEAR(std::hypot(interest[0], interest[1]), std::hypot(0.5, 0.5), 1e-12);
}

TEST_F(KitCameraManipulatorTest, OrbitRefusedForAnOrthogonalCamera) {
  // Orbiting is refused at StartDrag, and a refused start must leave the mode at none.
  const int32_t orthogonal = eKFbxProjectionOrthogonal;
  mCamera->ProjectionType.SetValue(&orthogonal, eKFbxEnum);
  EXPECT_FALSE(mManipulator->StartDrag(eKFbxDragOrbit, 0, 0));
  EXPECT_EQ(mManipulator->GetDragMode(), eKFbxDragNone);
  KFbxCameraManipulator* loose = KFbxCameraManipulator::Create(mManager, "loose");
  EXPECT_FALSE(loose->StartDrag(eKFbxDragPan, 0, 0));  // no camera
}

TEST_F(KitCameraManipulatorTest, FramingAimsAtTheMeshesWithoutMovingTheCamera) {
  KFbxMesh* cube = KFbxMesh::Create(mScene, "cube");
  // The array is sized first, then each index is filled. The low three bits of i pick the signs of
  // X, Y and Z: i = 5 gives (0.5, -0.5, 0.5).
  cube->InitControlPoints(8);
  for (int i = 0; i < 8; ++i)
    cube->SetControlPointAt(KFbxVector4(i & 1 ? 0.5 : -0.5, i & 2 ? 0.5 : -0.5, i & 4 ? 0.5 : -0.5), i);
  KFbxNode* cubeNode = KFbxNode::Create(mScene, "cubeNode");
  cubeNode->SetNodeAttribute(cube);
  mScene->GetRootNode()->AddChild(cubeNode);
  ManipulatorTestSet(cubeNode->LclTranslation, 5, 0, 0);
  mManipulator->FrameAllNodes();
  const KFbxVector4 interest = ManipulatorTestVector(mCamera->InterestPosition);
  EXPECT_NEAR(interest[0], 5.0, 1e-6);
  EXPECT_NEAR(interest[1], 0.0, 1e-6);
  // An exact comparison, since framing may move the interest but must not touch the camera's
  // position.
  EXPECT_EQ(ManipulatorTestVector(mNode->LclTranslation)[2], 10.0);

  // A mesh without points adds the origin twice.
  KFbxMesh* empty = KFbxMesh::Create(mScene, "empty");
  KFbxNode* emptyNode = KFbxNode::Create(mScene, "emptyNode");
  emptyNode->SetNodeAttribute(empty);
  bool found = false;
  // Each mesh counts with its low and high corner. In X that is (4.5 + 5.5 + 0 + 0) / 4 = 2.5; one
  // box around both would give 2.75.
  const KFbxVector4 centre = KFbxMeshNodesCenter({cubeNode, emptyNode}, found);
  EXPECT_TRUE(found);
  EXPECT_NEAR(centre[0], 2.5, 1e-6);
  // Both corners start at 9 so that the zeros below can only have been written by the call.
  KFbxVector4 low(9, 9, 9), high(9, 9, 9);
  KFbxControlPointBounds(nullptr, 0, low, high);
  EXPECT_EQ(low[0], 0.0);
  EXPECT_EQ(high[2], 0.0);
  // Framing only the selected nodes: none is selected.
  ManipulatorTestSet(mCamera->InterestPosition, 1, 1, 1);
  // With nothing selected there is no centre to aim at, and the interest keeps the (1, 1, 1) set
  // above.
  mManipulator->FrameSelectedNodes();
  EXPECT_EQ(ManipulatorTestVector(mCamera->InterestPosition)[0], 1.0);
}

TEST_F(KitCameraManipulatorTest, AttachingPutsTheInterestInFrontOrAims) {
  ManipulatorTestSet(mNode->LclTranslation, 1, 0, 0);
  ManipulatorTestSet(mNode->LclRotation, 0, 0, 90);
  ManipulatorTestSet(mCamera->InterestPosition, 1, 0, 4);
  // Mode 2 keeps the distance and moves the interest: it was 4 away along Z and lands 4 along the
  // node's X axis, at (1, 4, 0).
  mManipulator->AttachCamera(mCamera, 2);
  const KFbxVector4 interest = ManipulatorTestVector(mCamera->InterestPosition);
  EXPECT_NEAR(interest[0], 1.0, 1e-12);
  EXPECT_NEAR(interest[1], 4.0, 1e-12);  // the node's X axis is world Y
  // Mode 1 turns the node towards the interest instead. The call before left it straight ahead, so
  // the rotation stays at 90.
  mManipulator->AttachCamera(mCamera, 1);
  const KFbxVector4 r = ManipulatorTestVector(mNode->LclRotation);
  EXPECT_NEAR(r[2], 90.0, 1e-9);
}

}  // namespace
