// Rotation nodes, the clamping transform modifier, camera and shot nodes.
#include "GraphFixtures.h"
#include "SyntheticScene.h"

#include "calibration/graph/CdnENodeCamera.h"
#include "calibration/graph/CdnENodeRotation.h"
#include "calibration/graph/CdnNodeShot.h"
#include "geometry/CdnQuaternion.h"
#include "geometry/camera/RotationParams.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace zp;

using namespace calibtest;

namespace {

CdnEMatrixRot3 eulerXYZ(double a, double b, double c) {
  double r[9];
  RotationFromEulerXYZ(r, &a, &b, &c);
  return CdnEMatrixRot3::FromArray(r);
}

// EXPECT_NEAR accepts a difference equal to the tolerance, so passing 0.0 demands equal entries,
// as for a plain copy.
void expectMatrixNear(const CdnEMatrixRot3& a, const CdnEMatrixRot3& b, double tolerance) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(a(i, j), b(i, j), tolerance) << i << "," << j;
}

TEST(RotationNodeTest, AbsoluteAndRelativeParameterisations) {
  const CdnEMatrixRot3 r = eulerXYZ(0.4, -0.3, 1.2);
  struct Case {
    int order;
    bool relative;
  } cases[] = {{1, false}, {4, false}, {0, false}, {3, true}, {0, true}};
  for (const Case& c : cases) {
    CdnENodeCompositeMap roots;
    auto* node = new CdnENodeGeneral3Rotation(c.order, c.relative);
    roots.SetChild(0, node);
    EXPECT_FALSE(node->IsInit());
    node->SetRotation(r);
    EXPECT_TRUE(node->IsInit());
    expectMatrixNear(*node->GetValue(), r, 1e-9);
    double p[3] = {*node->GetAngleLeaf(0)->GetValue(), *node->GetAngleLeaf(1)->GetValue(),
                   *node->GetAngleLeaf(2)->GetValue()};
    // Without the relative flag the reference stays the default matrix and the angles carry the
    // whole rotation. Relative order 3 does the opposite: R moves into the reference and the outer
    // angles are zero.
    if (!c.relative) {
      expectMatrixNear(node->GetReference(), CdnEMatrixRot3(), 0.0);
    } else if (c.order == 3) {
      EXPECT_EQ(p[0], 0.0);
      EXPECT_EQ(p[2], 0.0);
      expectMatrixNear(node->GetReference(), r, 0.0);
    } else {
      // R0 is the rotation of (1, 1, 1) whatever R is; the angles give R0^T R.
      const CdnEMatrixRot3 r0 = RotationVectorToQuaternion({1.0, 1.0, 1.0}).GetMatrix();
      expectMatrixNear(node->GetReference(), r0, 1e-12);
      // Order 0 takes its angles as a rotation vector. Multiplying by the transpose of R0 removes
      // the reference and leaves the part that the angles have to supply.
      const CdnVect3<double> v = CdnQuaternion::FromMatrix(r0.Transposed() * r).GetRotationVector();
      EXPECT_NEAR(p[0], v.x, 1e-12);
      EXPECT_NEAR(p[2], v.z, 1e-12);
    }
    // Losing the reference on cloning: the clone's matrix is M alone.
    roots.SetChild(1, node->Clone());
    auto* copy = dynamic_cast<CdnENodeGeneral3Rotation*>(roots.GetChild(1));
    copy->Update();
    double m[9];
    RotationFromParams(c.order, p, m);
    expectMatrixNear(*copy->GetValue(), CdnEMatrixRot3::FromArray(m), 1e-10);
  }
}

TEST(RotationNodeTest, TinyEntriesAreCleanedAndDerivativesIncludeTheReference) {
  CdnENodeGeneral3Rotation node(1, false);
  node.SetAngles(0.0, 0.0, 3e-11);  // sin 3e-11 is below 1e-10
  EXPECT_EQ((*node.GetValue())(1, 0), 0.0);
  // Negative and twice the threshold: this entry has to survive, so the cleaning must go by
  // magnitude. A signed comparison with 1e-10 would wipe it out too.
  node.SetAngles(0.0, 0.0, -2e-10);
  EXPECT_NEAR((*node.GetValue())(1, 0), -2e-10, 1e-20);

  CdnENodeGeneral3Rotation relative(2, true);
  relative.SetRotation(eulerXYZ(0.1, 0.2, 0.3));
  relative.SetAngles(0.05, -0.02, 0.03);
  double d[27];
  relative.GetRotationDerivatives(d);
  // Central differences: with h = 1e-6 the truncation error is of order h squared, 1e-12, and
  // rounding adds about 1e-16 / 1e-6 = 1e-10. Both stay well under the 1e-8 allowed.
  const double h = 1e-6;
  for (int k = 0; k < 3; ++k) {
    double p[3] = {0.05, -0.02, 0.03};
    p[k] += h;
    relative.SetAngles(p[0], p[1], p[2]);
    const CdnEMatrixRot3 plus = *relative.GetValue();
    p[k] -= 2 * h;
    relative.SetAngles(p[0], p[1], p[2]);
    const CdnEMatrixRot3 minus = *relative.GetValue();
    // e walks the matrix row by row, with three derivatives stored per entry. Entry (1, 2) is e =
    // 5, and its derivative by angle 1 sits at d[16].
    for (int e = 0; e < 9; ++e)
      EXPECT_NEAR(d[e * 3 + k], (plus(e / 3, e % 3) - minus(e / 3, e % 3)) / (2 * h), 1e-8);
  }
}

TEST(RotationNodeTest, SettingTheSameAnglesWithANewReferenceInvalidatesDependents) {
  CdnENodeCompositeVector camera(1);
  auto* node = new CdnENodeGeneral3Rotation(1, true);
  camera.SetChild(0, node);
  node->SetRotation(eulerXYZ(0.1, 0.0, 0.0));
  // The parent must be valid first, or the final check would prove nothing. The second SetRotation
  // changes the reference alone, so a node that compared just its angles would leave the parent
  // with a stale matrix.
  camera.Update();
  node->SetRotation(eulerXYZ(0.5, 0.0, 0.0));  // angles stay (0, 0, 0)
  EXPECT_FALSE(camera.IsValid());
}

TEST(TransformModifierTest, ClampsOnlyEnabledAxes) {
  CdnEDataModifierTransfo3d modifier;
  const CdnEMatrixRot3 input = eulerXYZ(0.3, 0.5, -0.4);
  CdnEMatrixRot3 out;
  EXPECT_FALSE(modifier.Modify(input, out));
  expectMatrixNear(out, input, 0.0);
  // Angle 1 is 0.5 and comes down to the upper bound 0.2, while the other two keep their values.
  // Rebuilding the matrix from angles costs some rounding, hence 1e-12 instead of 0.0.
  modifier.SetBounds(1, true, 0.1, 0.2);
  EXPECT_TRUE(modifier.Modify(input, out));
  expectMatrixNear(out, eulerXYZ(0.3, 0.2, -0.4), 1e-12);
  modifier.SetBounds(1, true, 0.3, 0.1);  // lower not below upper: upper wins
  modifier.Modify(input, out);
  expectMatrixNear(out, eulerXYZ(0.3, 0.1, -0.4), 1e-12);
  CdnVect3<double> v;
  EXPECT_FALSE(modifier.Modify(CdnVect3<double>(1, 2, 3), v));
  EXPECT_EQ(v, CdnVect3<double>(1, 2, 3));
}

TEST(CameraNodeTest, DefaultsTransposedFlagClampingAndClone) {
  CdnENodeCompositeMap roots;
  auto* camera = new CdnENodeCamera(0x71, false, 5);
  roots.SetChild(0, camera);
  EXPECT_TRUE(camera->IsInit());
  EXPECT_EQ(camera->GetFocal(), 1.0);
  EXPECT_EQ(camera->GetPixelAspect(), 1.0);
  CdnVect2<double> pp;
  camera->GetPrincipalPoint(pp);
  EXPECT_EQ(pp, CdnVect2<double>(0.5, 0.5));

  CdnCamParam truth;
  truth.Init(0x71, 4000, 3000);
  truth.position = {1.0, 2.0, -9.0};
  truth.rotation = LookAt(truth.position, {0.0, 0.0, 0.0});
  InstallCameraChildren(camera, truth);
  camera->Update();
  CdnCamParam record;
  ASSERT_TRUE(camera->GetCamParam(record));
  expectMatrixNear(record.rotation, truth.rotation, 1e-12);
  EXPECT_EQ(record.position, truth.position);

  auto* transposed = new CdnENodeCamera(0x71, true, 6);
  roots.SetChild(1, transposed);
  InstallCameraChildren(transposed, truth);
  transposed->Update();
  // The transposed flag shows in GetRotation, which returns the transpose of the held matrix. The
  // camera record still receives the held matrix itself, entry for entry.
  CdnEMatrixRot3 held = *transposed->CdnEDataHolder<CdnEMatrixRot3>::GetValue(), m;
  transposed->GetRotation(m);
  expectMatrixNear(m, held.Transposed(), 0.0);
  ASSERT_TRUE(transposed->GetCamParam(record));
  expectMatrixNear(record.rotation, held, 0.0);
  expectMatrixNear(record.rotation, truth.rotation, 1e-12);

  // Bounds enabled: the clamped matrix is written back into the rotation node.
  camera->GetModifierNode()->SetBounds(2, true, -0.01, 0.01);
  // Marks the camera out of date so that Update applies the new bounds to the rotation it already
  // holds.
  camera->InvalidateUp();
  camera->Update();
  camera->GetRotation(m);
  expectMatrixNear(*camera->GetRotationNode()->GetValue(), m, 0.0);
  double a[3];
  double r[9];
  m.ToArray(r);
  EulerXYZFromRotation(r, &a[0], &a[1], &a[2]);
  EXPECT_LE(std::fabs(a[2]), 0.01 + 1e-12);

  roots.SetChild(2, camera->Clone());
  auto* copy = dynamic_cast<CdnENodeCamera*>(roots.GetChild(2));
  std::wostringstream out;
  copy->Print(out, 0);
  // The clone prints label -1 although the original was constructed with 5. The bounds enabled on
  // axis 2 are not carried over either, and the rotation node is a separate one.
  EXPECT_NE(out.str().find(L"Label: -1\n1\n"), std::wstring::npos);
  EXPECT_FALSE(copy->GetModifierNode()->clamp[2]);
  EXPECT_NE(copy->GetRotationNode(), camera->GetRotationNode());
}

TEST(ShotNodeTest, PixelConversionRecordAndPanoramicLocks) {
  // Declared ahead of roots and therefore destroyed after it, so the address given to SetDevice
  // outlives the nodes.
  FixedDevice device(4000, 3000);
  CdnENodeCompositeMap roots;
  auto* shot = new CdnNodeShot(0x71, false, 1);
  roots.SetChild(0, shot);
  std::wostringstream noScan;
  shot->PrintSelf(noScan, 0);
  EXPECT_NE(noScan.str().find(L"No scan"), std::wstring::npos);
  shot->SetDevice(&device);
  // The leaves hold values relative to the image size, and the shot's getters return pixels: focal
  // 0.9 * 4000 = 3600, principal point (0.5 * 4000, 0.5 * 3000) = (2000, 1500), aspect 1 * 3000 /
  // 4000 = 0.75.
  dynamic_cast<CdnENodeLeaf<double>*>(shot->GetChild(CdnENodeCamera::kFocal))->SetValue(0.9);
  CdnVect2<double> pp;
  shot->GetPrincipalPoint(pp);
  EXPECT_EQ(pp, CdnVect2<double>(2000.0, 1500.0));
  EXPECT_DOUBLE_EQ(shot->GetFocal(), 3600.0);
  EXPECT_DOUBLE_EQ(shot->GetPixelAspect(), 0.75);
  EXPECT_EQ(shot->GetNormalizedPixelAspect(), 1.0);
  std::wostringstream scan;
  shot->PrintSelf(scan, 0);
  EXPECT_NE(scan.str().find(L"Dimensions: 1 1; Origin: 0 0; Img res: 4000x3000"), std::wstring::npos);

  CdnCamParam truth;
  truth.Init(0x71, 4000, 3000);
  truth.position = {0.0, 1.0, -5.0};
  truth.rotation = LookAt(truth.position, {0.0, 0.0, 0.0});
  truth.focal = 3100.0;
  truth.k[0] = 0.01;
  InstallCameraChildren(shot, truth);
  shot->Update();
  const CdnCamParam record = shot->MakeCamParam();
  EXPECT_NEAR(record.focal, 3100.0, 1e-9);
  EXPECT_NEAR(record.principalX, truth.principalX, 1e-9);
  EXPECT_EQ(record.width, 4000.0);
  EXPECT_EQ(record.k[0], 0.01);
  expectMatrixNear(record.rotation, truth.rotation, 1e-12);

  // The device does not travel with a clone; it has to be set again.
  roots.SetChild(1, shot->Clone());
  EXPECT_EQ(dynamic_cast<CdnNodeShot*>(roots.GetChild(1))->GetDevice(), nullptr);
  CdnShotComponents parts;
  EXPECT_TRUE(GetShotComponents(shot, parts));
  EXPECT_FALSE(GetShotComponents(roots.GetChild(7), parts));
  EXPECT_NE(GetPointCoordinateLeaf(parts.centre, 2), nullptr);
  EXPECT_EQ(GetPointCoordinateLeaf(parts.focal, 0), nullptr);

  auto* panoramic = new CdnNodePanoramicShot(0x13, false, 2);
  roots.SetChild(2, panoramic);
  // Counting through the slots relies on kPrincipalPoint to kDistortion being consecutive and on
  // their children being editable nodes.
  for (int slot = CdnENodeCamera::kPrincipalPoint; slot <= CdnENodeCamera::kDistortion; ++slot)
    EXPECT_TRUE(dynamic_cast<CdnEEditable*>(panoramic->GetChild(slot))->IsLocked()) << slot;
  EXPECT_FALSE(dynamic_cast<CdnEEditable*>(shot->GetChild(CdnENodeCamera::kAspect))->IsLocked());

  // Rotation sharing between shots.
  std::map<int, CdnENode*> shots = {{1, shot}};
  auto* second = new CdnNodeShot(0x71, false, 3);
  roots.SetChild(3, second);
  // Shot 1 is in the map, so both shots end up with one rotation node and a change made through
  // either reaches both. Id 9 is not in the map: the call still succeeds, and the shot gets a node
  // with the name passed in.
  EXPECT_TRUE(AttachShotRotation(second, shots, 1, "shared", 1, false));
  EXPECT_EQ(second->GetRotationNode(), shot->GetRotationNode());
  EXPECT_TRUE(AttachShotRotation(second, shots, 9, "own", 1, false));
  EXPECT_EQ(second->GetRotationNode()->GetName(), "own");
  EXPECT_FALSE(AttachShotRotation(nullptr, shots, 1, "x", 1, false));

  std::vector<CdnENode*> list = {new CdnENodeLeaf<double>(1.0, true)};
  auto* holder = new CdnENodeCompositeVector(1);
  roots.SetChild(4, holder);
  EXPECT_TRUE(SetChildFromList(holder, &list, 0));
  EXPECT_FALSE(SetChildFromList(holder, &list, 1));
  EXPECT_FALSE(SetChildFromList(nullptr, &list, 0));

  // The factor scales the axes while the corner entry stays 1, as a homogeneous matrix needs. The
  // caller releases the result with mthMatFree.
  mthMat scale = MakeScaleMatrix(2.5);
  EXPECT_EQ(mthMatAt(scale, 2, 2), 2.5);
  EXPECT_EQ(mthMatAt(scale, 3, 3), 1.0);
  EXPECT_EQ(mthMatAt(scale, 0, 3), 0.0);
  mthMatFree(&scale);
}

}  // namespace
