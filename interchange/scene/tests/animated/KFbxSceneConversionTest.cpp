// Axis and unit conversion of scenes and the removal of conversion root
// nodes, checked against matrix products computed here: a converted node's
// global transform must be the old one followed by the axis change (or the
// unit scaling), at rest and while animated.

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxSceneReroot.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/scene/conversion/KFbxAxisConvention.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/conversion/KFbxConversionRoots.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxLight.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/deformers/KFbxPose.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/conversion/KFbxUnitConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KitAnimatedSceneFixture.h"

namespace {

// Compares x, y and z and leaves the fourth component out. EXPECT_NEAR passes when the difference
// equals the tolerance, so a tolerance of 0.0 asks for exact equality.
void ConvTestExpectVector(const KFbxVector4& actual, const KFbxVector4& expected, double tolerance,
                          const std::string& what) {
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " component " << i;
}

// Checks four rows but three columns: the rows hold the linear part and, in row 3, the
// translation, so the fourth column is not compared.
void ConvTestExpectMatrix(const KFbxAffineMat44& actual, const KFbxAffineMat44& expected, double tolerance,
                          const std::string& what) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(actual.Get(r, c), expected.Get(r, c), tolerance) << what << " [" << r << "][" << c << "]";
}

// The image of a point of system `from` in system `to`, from the definition
// of the systems: its coordinate, up and front components keep their
// meaning, each with the target's sign.
KFbxVector4 ConvTestMapPoint(const KFbxAxisConvention& from, const KFbxAxisConvention& to, const KFbxVector4& p) {
  // A sign is 1 or -1, so multiplying by it both strips the source's sign here and applies the
  // target's sign below. For Y up (4, 5, 6) this gives coord 4, up 5 and front 6, and Z up then
  // stores them as (4, -6, 5).
  const double coord = p[from.coordAxis] * from.coordSign;
  const double up = p[from.upAxis] * from.upSign;
  const double front = p[from.frontAxis] * from.frontSign;
  KFbxVector4 q;
  // These three writes fill x, y and z of q just when the target's three axes are distinct, which
  // a valid system guarantees.
  q[to.coordAxis] = coord * to.coordSign;
  q[to.upAxis] = up * to.upSign;
  q[to.frontAxis] = front * to.frontSign;
  return q;
}

// Build fills an existing object in place; returning it by value lets the case tables name a
// system inside an initializer. Up and front may be negative, which selects the opposite parity or
// direction.
KFbxAxisConvention ConvTestSystem(int up, int front, int coordinateSystem) {
  KFbxAxisConvention system;
  system.Build(up, front, coordinateSystem);
  return system;
}

class KitSceneConversionTest : public KitAnimatedSceneTest {
protected:
  // The final true asks for the curve to be created when the property has none on mLayer. A null
  // channel is passed for a property with a single value, such as a light's intensity.
  KFbxAnimCurve* Curve(KFbxProperty& property, const char* channel) {
    const KString nodeName = KFbxAnimCurveNode::GetNodeNameForProperty(property.GetName().Text());
    return property.GetAnimCurve(mLayer, nodeName.Text(), channel, true);
  }
  // Puts v0 at 0 seconds and v1 at 1 second with linear interpolation, so keys 1 and 4 evaluate to
  // 2.5 at half a second. The tests rely on that to compare transforms between keys as well as on
  // them.
  static void Keys(KFbxAnimCurve* curve, double v0, double v1) {
    // A fatal assertion returns from this helper alone: the calling test is marked as failed but
    // goes on running.
    ASSERT_NE(curve, nullptr);
    for (int k = 0; k < 2; ++k) {
      const KTime t = KitAnimSeconds(k);
      const int index = curve->KeyAdd(t);
      curve->KeySet(index, t, k ? v1 : v0, KFCURVE_INTERPOLATION_LINEAR);
    }
  }
  // A null curve yields an empty vector, so comparing against a list of expected keys reports a
  // failure instead of dereferencing null.
  static std::vector<double> KeyValues(KFbxAnimCurve* curve) {
    std::vector<double> values;
    for (int k = 0; curve && k < curve->GetKeyCount(); ++k)
      values.push_back(curve->KeyGet(k).GetValue());
    return values;
  }
  // Looks the curve up without creating a curve node, so that reading a result does not add
  // animation to the scene under test. Null means that the property has no curve node or that the
  // channel has no curve.
  KFbxAnimCurve* ChannelCurve(KFbxProperty& property, int channel) {
    KFbxAnimCurveNode* node = property.GetCurveNode(mLayer, false);
    return node ? node->GetCurve(channel) : nullptr;
  }
  void SetAxis(const KFbxAxisConvention& system) { mScene->GetGlobalSettings()->SetAxisSystem(system); }
  // The scale is the length of one scene unit in centimetres: 100 stands for metres, 1 for
  // centimetres.
  void SetUnit(double scale) {
    KFbxUnitScale unit;
    unit.scaleFactor = scale;
    mScene->GetGlobalSettings()->SetSystemUnit(unit);
  }
  // A hierarchy with everything the transform evaluation uses: a top node
  // with translation, rotation, scaling, pre- and post-rotation, pivots and
  // offsets, an animated translation, and a child below it.
  void BuildHierarchy() {
    mTop = AddNode("top");
    // Three different values in translation, rotation and scaling make a swapped axis or a wrong
    // order of multiplication show up in the global matrix.
    KitAnimSetXyz(mTop->LclTranslation, 1, 2, 3);
    KitAnimSetXyz(mTop->LclRotation, 10, 20, 30);
    KitAnimSetXyz(mTop->LclScaling, 2, 3, 4);
    mTop->SetRotationActive(true);
    mTop->SetPreRotation(0, KFbxVector4(15, -25, 40));
    mTop->SetPostRotation(0, KFbxVector4(5, 10, -5));
    mTop->SetRotationPivot(0, KFbxVector4(0.5, -1, 2));
    mTop->SetRotationOffset(0, KFbxVector4(-2, 1, 0.25));
    mTop->SetScalingPivot(0, KFbxVector4(1, 1, -1));
    mTop->SetScalingOffset(0, KFbxVector4(0.5, 0, 1));
    // The first keys repeat the static X and Y set above. Halfway to the second keys, the
    // translation is (2.5, -0.5, 3). Z gets no curve here, so a test that needs Z keys has to add
    // them itself.
    Keys(Curve(mTop->LclTranslation, "X"), 1, 4);
    Keys(Curve(mTop->LclTranslation, "Y"), 2, -3);
    mChild = AddNode("child", mTop);
    KitAnimSetXyz(mChild->LclTranslation, 7, -8, 9);
    KitAnimSetXyz(mChild->LclRotation, 0, 45, 0);
  }
  // Returns the matrices in the order of the nodes passed in, so index n means the same node in
  // the lists taken before and after a conversion.
  std::vector<KFbxAffineMat44> Globals(const std::vector<KFbxNode*>& nodes, KTime time) {
    std::vector<KFbxAffineMat44> globals;
    for (KFbxNode* node : nodes) {
      // Called ahead of the evaluation because node properties may have changed since the last
      // one; the tests that evaluate a node directly after a conversion make the same call.
      node->GetTransformCache();
      globals.push_back(node->EvaluateGlobalTransform(time));
    }
    return globals;
  }
  // Both stay null until BuildHierarchy runs, and a test that restarts the fixture has to build
  // the hierarchy again before using them.
  KFbxNode* mTop = nullptr;
  KFbxNode* mChild = nullptr;
};

// ---- axis systems

TEST(KitAxisConventionTest, ConversionMatrixMovesEveryAxisToItsMeaning) {
  const KFbxAxisConvention yUp(KFbxAxisConvention::eYUp), zUp(KFbxAxisConvention::eZUp),
      directX(KFbxAxisConvention::eDirectX), frontFlipped = ConvTestSystem(2, -2, 0), xUp = ConvTestSystem(-1, 1, 1);
  // The nested loops take all 25 ordered pairs, including a system paired with itself, where each
  // point must map to itself.
  const KFbxAxisConvention systems[] = {yUp, zUp, directX, frontFlipped, xUp};
  // The three unit vectors pin down the linear part one axis at a time; the last point mixes three
  // different magnitudes and a negative one.
  const KFbxVector4 points[] = {KFbxVector4(1, 0, 0), KFbxVector4(0, 1, 0), KFbxVector4(0, 0, 1),
                                KFbxVector4(1.5, -2, 3.25)};
  for (const KFbxAxisConvention& from : systems)
    for (const KFbxAxisConvention& to : systems) {
      KFbxAffineMat44 m;
      // The matrix is requested from the target system with the source as argument. Swapping the
      // two would give the inverse mapping.
      to.GetConversionMatrix(from, m);
      for (const KFbxVector4& p : points)
        ConvTestExpectVector(m.MultiplyVector(p), ConvTestMapPoint(from, to, p), 1e-12, "mapped point");
      ConvTestExpectVector(m.GetTranslation(), KFbxVector4(), 0.0, "no translation");
    }
}

TEST(KitAxisConventionTest, IsLeftHanded) {
  struct Case {
    const char* name;
    KFbxAxisConvention system;
    bool left;
  };
  // The axes and signs are set by hand so that the base case does not depend on Build. With
  // coordinate X, up Y and front Z, all positive, X cross Y gives Z, which is right-handed.
  KFbxAxisConvention yUpZFront;
  yUpZFront.upAxis = 1;
  yUpZFront.frontAxis = 2;
  yUpZFront.coordAxis = 0;
  yUpZFront.upSign = yUpZFront.frontSign = yUpZFront.coordSign = 1;
  // Reversing a single axis flips the sign of the determinant, and with it the handedness.
  KFbxAxisConvention coordinateNegated = yUpZFront;
  coordinateNegated.coordSign = -1;
  const Case cases[] = {{"Y up, Z front, X coordinate", yUpZFront, false},
                        {"the same with coordinate sign -1", coordinateNegated, true},
                        {"Z up right-handed", KFbxAxisConvention(KFbxAxisConvention::eZUp), false},
                        {"Y up left-handed", KFbxAxisConvention(KFbxAxisConvention::eDirectX), true},
                        {"X up left-handed", ConvTestSystem(1, 1, 1), true}};
  for (const Case& c : cases)
    EXPECT_EQ(c.system.IsLeftHanded(), c.left) << c.name;
}

// Converting to the system the scene already has must not write anything, not even an equal value.
// Comparing revision counters is what detects such a write, since the values alone would look the
// same.
TEST_F(KitSceneConversionTest, AxisConversionToTheSameSystemChangesNothing) {
  BuildHierarchy();
  KFbxPose* pose = KFbxPose::Create(mScene, "bind");
  pose->Add(mTop, KFbxMat44(KFbxVector4(1, 2, 3), KFbxVector4(), KFbxVector4(1, 1, 1)));
  // Read from the scene rather than assumed, so the test holds whatever system a fresh scene
  // starts with.
  const KFbxAxisConvention system = mScene->GetGlobalSettings()->GetAxisSystem();
  const int revisions[] = {mTop->GetRevision(), mChild->GetRevision(), pose->GetRevision(),
                           mScene->GetGlobalSettings()->GetRevision()};
  const std::vector<double> keys = KeyValues(ChannelCurve(mTop->LclTranslation, 0));
  // Both entry points are exercised: the conversion of a whole scene and the one that starts from
  // a given node with an explicit source system.
  system.ConvertScene(mScene);
  system.ConvertNodes(mScene->GetRootNode(), system, false);
  EXPECT_EQ(mTop->GetRevision(), revisions[0]);
  EXPECT_EQ(mChild->GetRevision(), revisions[1]);
  EXPECT_EQ(pose->GetRevision(), revisions[2]);
  EXPECT_EQ(mScene->GetGlobalSettings()->GetRevision(), revisions[3]);
  EXPECT_EQ(KeyValues(ChannelCurve(mTop->LclTranslation, 0)), keys);
  ConvTestExpectVector(KitAnimGetXyz(mTop->LclTranslation), KFbxVector4(1, 2, 3), 0.0, "translation");
}

TEST_F(KitSceneConversionTest, AxisConversionKeepsGlobalTransformsUpToTheAxisChange) {
  struct Case {
    const char* name;
    KFbxAxisConvention from, to;
  };
  const Case cases[] = {
      {"Y up to Z up", KFbxAxisConvention(KFbxAxisConvention::eYUp), KFbxAxisConvention(KFbxAxisConvention::eZUp)},
      {"Z up to Y up", KFbxAxisConvention(KFbxAxisConvention::eZUp), KFbxAxisConvention(KFbxAxisConvention::eYUp)},
      {"Y up to X up", KFbxAxisConvention(KFbxAxisConvention::eYUp), ConvTestSystem(1, 1, 0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh scene because conversion changes it in place. The test framework has
    // already called SetUp, so the first TearDown pairs with that call, and the last SetUp pairs
    // with the framework's own TearDown.
    TearDown();
    SetUp();
    BuildHierarchy();
    SetAxis(c.from);
    KFbxCamera* camera = KFbxCamera::Create(mScene, "camera");
    KFbxNode* cameraNode = AddNode("cameraNode", mChild);
    cameraNode->SetNodeAttribute(camera);
    const KFbxVector4 up = KitAnimGetXyz(camera->FindPropertyByName("UpVector"));
    const KFbxMat44 poseMatrix(KFbxVector4(1, 2, 3), KFbxVector4(10, 0, 0), KFbxVector4(1, 1, 1));
    KFbxPose* pose = KFbxPose::Create(mScene, "bind");
    // Both entries hold the same matrix and differ in the local flag. The global one must be
    // multiplied by the axis change, while the local one is relative to mTop, which already
    // carries the change, and must stay.
    pose->Add(mTop, poseMatrix);
    pose->Add(mChild, poseMatrix, true);

    const std::vector<KFbxNode*> nodes = {mTop, mChild, cameraNode};
    // The infinite time asks for the transform at rest, half a second falls between the two keys,
    // and one second lies on the last key.
    const KTime times[] = {KTime(KTime::kInfinite), KitAnimSeconds(0.5), KitAnimSeconds(1)};
    // Has to be captured ahead of ConvertScene, which leaves no copy of the old transforms. It is
    // indexed first by time, then by node.
    std::vector<std::vector<KFbxAffineMat44>> before;
    for (KTime t : times)
      before.push_back(Globals(nodes, t));

    c.to.ConvertScene(mScene);
    EXPECT_EQ(mScene->GetGlobalSettings()->GetAxisSystem(), c.to);
    KFbxAffineMat44 m;
    c.to.GetConversionMatrix(c.from, m);
    for (size_t t = 0; t < std::size(times); ++t) {
      const std::vector<KFbxAffineMat44> after = Globals(nodes, times[t]);
      // With m on the left, the old global transform acts first and the axis change second. The
      // product the other way round would turn the node's local space instead of the world.
      for (size_t n = 0; n < nodes.size(); ++n)
        ConvTestExpectMatrix(after[n], m * before[t][n], 1e-9, nodes[n]->GetName());
    }
    // Nodes below the top level keep their local values exactly, as the change reaches them
    // through their parent's global transform.
    ConvTestExpectVector(KitAnimGetXyz(mChild->LclTranslation), KFbxVector4(7, -8, 9), 0.0, "deeper node");
    // The up vector is converted although the camera's node sits two levels below mTop: it is a
    // world direction, not one relative to the parent.
    ConvTestExpectVector(KitAnimGetXyz(camera->FindPropertyByName("UpVector")), m.MultiplyVector(up), 1e-12,
                         "camera up vector");
    ASSERT_EQ(pose->GetCount(), 2);
    for (int i = 0; i < 2; ++i) {
      const bool local = pose->IsLocalMatrix(i);
      const KFbxMat44 expected = local ? poseMatrix : KFbxMat44(m) * poseMatrix;
      for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col)
          EXPECT_NEAR(pose->GetMatrix(i).Get(r, col), expected.Get(r, col), 1e-12) << "pose entry " << i;
    }
  }
}

TEST_F(KitSceneConversionTest, FrontSignNegatesTopLevelTranslationsAndTheirKeys) {
  BuildHierarchy();
  const KFbxAxisConvention from(KFbxAxisConvention::eYUp);
  KFbxAxisConvention to = from;
  // Reversing the front sign alone gives the mirror diag(1, 1, -1), so exactly one axis is
  // affected and the expected values can be compared without tolerance.
  to.frontSign = -from.frontSign;
  SetAxis(from);
  // BuildHierarchy keys X and Y, which must keep their values here; this adds the Z curve whose
  // keys 5 and 6 must become -5 and -6.
  Keys(Curve(mTop->LclTranslation, "Z"), 5, 6);
  KFbxLimits& limits = mTop->GetLimits().GetRotationLimits();
  // The bounds differ in size on Z so that negating without swapping would show: the range from
  // -10 to 20 must become -20 to 10.
  limits.SetMin(KFbxVector4(-1, -2, -10));
  limits.SetMax(KFbxVector4(1, 2, 20));
  // The active flags have to travel with their bounds. On Z the minimum is active and the maximum
  // is not, so after the swap the maximum is active and the minimum is not; X and Y keep their
  // flags.
  limits.SetMinActive(true, false, true);
  limits.SetMaxActive(false, true, false);
  KFbxAffineMat44 m;
  to.GetConversionMatrix(from, m);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(m.Get(r, c), r != c ? 0.0 : (r == 2 ? -1.0 : 1.0));

  to.ConvertScene(mScene);
  ConvTestExpectVector(KitAnimGetXyz(mTop->LclTranslation), KFbxVector4(1, 2, -3), 0.0, "top translation");
  ConvTestExpectVector(KitAnimGetXyz(mChild->LclTranslation), KFbxVector4(7, -8, 9), 0.0, "child translation");
  EXPECT_EQ(KeyValues(ChannelCurve(mTop->LclTranslation, 0)), (std::vector<double>{1, 4}));
  EXPECT_EQ(KeyValues(ChannelCurve(mTop->LclTranslation, 1)), (std::vector<double>{2, -3}));
  EXPECT_EQ(KeyValues(ChannelCurve(mTop->LclTranslation, 2)), (std::vector<double>{-5, -6}));
  // Rotation about a reversed axis turns the range around; the others stay.
  ConvTestExpectVector(limits.GetMin(), KFbxVector4(-1, -2, -20), 0.0, "rotation minimum");
  ConvTestExpectVector(limits.GetMax(), KFbxVector4(1, 2, 10), 0.0, "rotation maximum");
  bool minOn[3], maxOn[3];
  limits.GetMinActive(minOn[0], minOn[1], minOn[2]);
  limits.GetMaxActive(maxOn[0], maxOn[1], maxOn[2]);
  EXPECT_TRUE(minOn[0] && !minOn[1] && !minOn[2]);
  EXPECT_TRUE(!maxOn[0] && maxOn[1] && maxOn[2]);
}

TEST_F(KitSceneConversionTest, CurvelessTranslationChannelsArePermuted) {
  KFbxNode* node = AddNode("node");
  // Creates a curve node without curves, so the animated translation consists of bare channel
  // values. The conversion has to handle these apart from keys.
  KFbxAnimCurveNode* curveNode = node->LclTranslation.GetCurveNode(mLayer, true);
  ASSERT_NE(curveNode, nullptr);
  // The channels get 4, 5 and 6, all different, so that both a wrong order and a missing sign
  // change are visible.
  for (int c = 0; c < 3; ++c)
    curveNode->SetChannelValue(c, double(c + 4));
  // A precondition of the test: with a curve present, the conversion would work on keys and the
  // case meant here would not be reached.
  ASSERT_EQ(curveNode->GetCurve(0), nullptr);
  SetAxis(KFbxAxisConvention(KFbxAxisConvention::eYUp));
  const KFbxAxisConvention zUp(KFbxAxisConvention::eZUp);
  zUp.ConvertScene(mScene);
  // Y up (4, 5, 6) is Z up (4, -6, 5).
  const KFbxVector4 expected =
      ConvTestMapPoint(KFbxAxisConvention(KFbxAxisConvention::eYUp), zUp, KFbxVector4(4, 5, 6));
  for (int c = 0; c < 3; ++c)
    EXPECT_EQ(curveNode->GetChannelValue(c, 0.0), expected[c]) << c;
}

TEST_F(KitSceneConversionTest, ConvertUnderRootRotatesOnlyAnFbxRootNode) {
  const KFbxAxisConvention yUp(KFbxAxisConvention::eYUp), zUp(KFbxAxisConvention::eZUp);
  // The same scene is built under a plain name and under the name of a conversion root; the first
  // must come out untouched, settings included.
  for (const char* name : {"Holder", "Fbx_Root"}) {
    SCOPED_TRACE(name);
    TearDown();
    SetUp();
    SetAxis(yUp);
    KFbxNode* holder = AddNode(name);
    KFbxNode* child = AddNode("child", holder);
    KitAnimSetXyz(child->LclTranslation, 1, 2, 3);
    const KFbxAffineMat44 before = child->EvaluateGlobalTransform();
    zUp.ConvertUnderRoot(mScene, holder);
    const bool converts = std::string(name) == "Fbx_Root";
    EXPECT_EQ(mScene->GetGlobalSettings()->GetAxisSystem(), converts ? zUp : yUp);
    // The child's own translation stays (1, 2, 3) in both cases. For the conversion root, the
    // holder's rotation alone moves it: 90 degrees about X takes its global position to (1, -3,
    // 2).
    ConvTestExpectVector(KitAnimGetXyz(child->LclTranslation), KFbxVector4(1, 2, 3), 0.0, "child");
    KFbxAffineMat44 m;
    zUp.GetConversionMatrix(yUp, m);
    ConvTestExpectVector(KitAnimGetXyz(holder->LclRotation), converts ? KFbxVector4(90, 0, 0) : KFbxVector4(), 1e-9,
                         "holder rotation");
    child->GetTransformCache();
    ConvTestExpectMatrix(child->EvaluateGlobalTransform(), converts ? m * before : before, 1e-9, "child global");
  }
}

TEST_F(KitSceneConversionTest, ClustersFollowTheAxisAndUnitChange) {
  KFbxNode* node = AddNode("skinned");
  KFbxMesh* mesh = KFbxMesh::Create(mScene, "mesh");
  node->SetNodeAttribute(mesh);
  KFbxSkin* skin = KFbxSkin::Create(mScene, "skin");
  skin->SetGeometry(mesh);
  KFbxCluster* cluster = KFbxCluster::Create(mScene, "cluster");
  skin->AddCluster(cluster);
  // The rotation and translation make the product depend on the order, so m * matrix cannot be
  // mistaken for matrix * m.
  const KFbxAffineMat44 matrix(KFbxVector4(1, 2, 3), KFbxVector4(0, 30, 0), KFbxVector4(1, 1, 1));
  cluster->SetTransformMatrix(matrix);
  cluster->SetTransformLinkMatrix(matrix);
  cluster->SetAssociateModelTransform(matrix);
  SetAxis(KFbxAxisConvention(KFbxAxisConvention::eYUp));
  const KFbxAxisConvention zUp(KFbxAxisConvention::eZUp);
  zUp.ConvertScene(mScene);
  KFbxAffineMat44 m;
  zUp.GetConversionMatrix(KFbxAxisConvention(KFbxAxisConvention::eYUp), m);
  ConvTestExpectMatrix(cluster->GetTransformMatrix(), m * matrix, 1e-9, "transform");
  ConvTestExpectMatrix(cluster->GetTransformLinkMatrix(), m * matrix, 1e-9, "link");
  ConvTestExpectMatrix(cluster->GetAssociateModelTransform(), m * matrix, 1e-9, "associate model");

  // The second conversion starts from the already rotated cluster, so its scaling is applied on
  // top of the axis change. The origin (1, 2, 3) goes to (1, -3, 2) and then to (100, -300, 200).
  SetUnit(100.0);
  KFbxSceneUnitScale(1.0, 1.0).ConvertScene(mScene);
  const KFbxAffineMat44 x(KFbxVector4(), KFbxVector4(), KFbxVector4(100, 100, 100));
  ConvTestExpectMatrix(cluster->GetTransformMatrix(), x * m * matrix, 1e-9, "scaled transform");
}

// ---- units

TEST_F(KitSceneConversionTest, UnitConversionToTheSameUnitStoresOnlyTheSettings) {
  BuildHierarchy();
  SetUnit(100.0);
  const int revision = mTop->GetRevision();
  // A difference of 1e-7 counts as the same unit, so no node is touched. The settings still take
  // the requested number exactly, and the previous unit is kept as the original one.
  KFbxSceneUnitScale(100.0 + 1e-7, 1.0).ConvertScene(mScene);
  EXPECT_EQ(mTop->GetRevision(), revision);
  ConvTestExpectVector(KitAnimGetXyz(mTop->LclTranslation), KFbxVector4(1, 2, 3), 0.0, "translation");
  EXPECT_EQ(mScene->GetGlobalSettings()->GetSystemUnit().scaleFactor, 100.0 + 1e-7);
  EXPECT_EQ(mScene->GetGlobalSettings()->GetOriginalSystemUnit().scaleFactor, 100.0);
}

TEST_F(KitSceneConversionTest, MetresToCentimetres) {
  SetUnit(100.0);
  KFbxNode* top = AddNode("top");
  KitAnimSetXyz(top->LclTranslation, 1, 2, 3);
  Keys(Curve(top->LclTranslation, "X"), 1, 2);
  // A rotation curve has no length in it and serves as the counterexample: its keys must stay 1
  // and 2 while the translation keys become 100 and 200.
  Keys(Curve(top->LclRotation, "X"), 1, 2);
  KFbxNode* grandchild = AddNode("grandchild", AddNode("child", top));
  KitAnimSetXyz(grandchild->LclTranslation, 4, 5, 6);
  KFbxNode* rrs = AddNode("rrs", grandchild);
  // Inherit type 2 leaves the parent's scaling out of the node's global transform. The factor of
  // 100 placed on the top node therefore does not reach this node, which must receive its own.
  rrs->SetInheritType(2);

  struct LightCase {
    int decay;
    double expected;
  };
  // Distances become 100 times larger in number, so an intensity that falls off with the n-th
  // power of distance must grow by 100 to the n: from 10 to 10, 1000, 1e5 and 1e7.
  const LightCase lightCases[] = {{eKFbxLightDecayNone, 10},
                                  {eKFbxLightDecayLinear, 1000},
                                  {eKFbxLightDecayQuadratic, 10 * 1e4},
                                  {eKFbxLightDecayCubic, 10 * 1e6}};
  std::vector<KFbxLight*> lights;
  for (const LightCase& c : lightCases) {
    KFbxLight* light = KFbxLight::Create(mScene, "light");
    AddNode("lightNode", top)->SetNodeAttribute(light);
    // SetValue takes a pointer to the raw value together with its type, hence the local variable
    // of a fixed-width integer type.
    const int32_t decay = c.decay;
    light->DecayType.SetValue(&decay, eKFbxEnum);
    Keys(Curve(light->Intensity, nullptr), 10, 10);
    lights.push_back(light);
  }
  KFbxCamera* camera = KFbxCamera::Create(mScene, "camera");
  AddNode("cameraNode", top)->SetNodeAttribute(camera);

  KFbxSceneUnitScale(1.0, 1.0).ConvertScene(mScene);

  // The top node takes the factor in both its translation and its scaling. The scaling then
  // enlarges everything below it, which is why the grandchild's local values are expected
  // unchanged further down.
  ConvTestExpectVector(KitAnimGetXyz(top->LclTranslation), KFbxVector4(100, 200, 300), 1e-12, "translation");
  ConvTestExpectVector(KitAnimGetXyz(top->LclScaling), KFbxVector4(100, 100, 100), 1e-12, "scaling");
  // The node started without pivots or offsets, and scaling must not leave any behind.
  for (int slot : {KFbxPivotSet::eRotationPivot, KFbxPivotSet::eRotationOffset, KFbxPivotSet::eScalingOffset})
    ConvTestExpectVector(top->GetPivotVector(0, slot), KFbxVector4(), 1e-12, "pivot " + std::to_string(slot));
  EXPECT_EQ(KeyValues(ChannelCurve(top->LclTranslation, 0)), (std::vector<double>{100, 200}));
  EXPECT_EQ(KeyValues(ChannelCurve(top->LclRotation, 0)), (std::vector<double>{1, 2}));
  ConvTestExpectVector(KitAnimGetXyz(grandchild->LclTranslation), KFbxVector4(4, 5, 6), 0.0, "grandchild");
  ConvTestExpectVector(KitAnimGetXyz(grandchild->LclScaling), KFbxVector4(1, 1, 1), 0.0, "grandchild scaling");
  ConvTestExpectVector(KitAnimGetXyz(rrs->LclScaling), KFbxVector4(100, 100, 100), 1e-12, "Rrs node scaling");
  for (size_t i = 0; i < lights.size(); ++i) {
    KFbxAnimCurveNode* node = lights[i]->Intensity.GetCurveNode(mLayer, false);
    ASSERT_NE(node, nullptr);
    // The tolerance is relative, since the expected intensities span six orders of magnitude.
    EXPECT_NEAR(node->GetCurve(0)->KeyGet(0).GetValue(), lightCases[i].expected, 1e-9 * lightCases[i].expected)
        << "decay " << lightCases[i].decay;
  }
  // Clipping distances are lengths and take the same factor: a new camera's 10 and 4000 become
  // 1000 and 400000.
  EXPECT_NEAR(camera->FindPropertyByName("NearPlane").GetDouble(), 1000.0, 1e-9);
  EXPECT_NEAR(camera->FindPropertyByName("FarPlane").GetDouble(), 400000.0, 1e-6);
  EXPECT_EQ(mScene->GetGlobalSettings()->GetSystemUnit().scaleFactor, 1.0);
  EXPECT_EQ(mScene->GetGlobalSettings()->GetOriginalSystemUnit().scaleFactor, 100.0);
}

TEST_F(KitSceneConversionTest, UnitConversionKeepsGlobalTransformsUpToTheScale) {
  BuildHierarchy();
  // This node has no translation, yet its rotation about the pivot (1, 0, 0) moves its origin to
  // (1, -1, 0). After conversion the origin must lie at (100, -100, 0), which fails if the pivot
  // or its offsets are handled wrongly.
  KFbxNode* rotated = AddNode("rotated");
  KitAnimSetXyz(rotated->LclRotation, 0, 0, 90);
  rotated->SetRotationPivot(0, KFbxVector4(1, 0, 0));
  KFbxPose* pose = KFbxPose::Create(mScene, "bind");
  const KFbxMat44 poseMatrix(KFbxVector4(1, 2, 3), KFbxVector4(), KFbxVector4(1, 1, 1));
  pose->Add(mTop, poseMatrix, true);
  pose->Add(mChild, poseMatrix, true);
  SetUnit(100.0);
  const std::vector<KFbxNode*> nodes = {mTop, mChild, rotated};
  const KTime times[] = {KTime(KTime::kInfinite), KitAnimSeconds(0.25), KitAnimSeconds(1)};
  std::vector<std::vector<KFbxAffineMat44>> before;
  for (KTime t : times)
    before.push_back(Globals(nodes, t));
  KFbxSceneUnitScale(1.0, 1.0).ConvertScene(mScene);
  const KFbxAffineMat44 x(KFbxVector4(), KFbxVector4(), KFbxVector4(100, 100, 100));
  for (size_t t = 0; t < std::size(times); ++t) {
    const std::vector<KFbxAffineMat44> after = Globals(nodes, times[t]);
    for (size_t n = 0; n < nodes.size(); ++n)
      ConvTestExpectMatrix(after[n], x * before[t][n], 1e-9, nodes[n]->GetName());
  }
  // Local entries: only the top node's, whose parent is the root, is scaled.
  ASSERT_EQ(pose->GetCount(), 2);
  for (int i = 0; i < 2; ++i) {
    // The entry is identified by its node, so the check does not depend on the order of the
    // entries.
    const bool top = pose->GetNode(i) == mTop;
    // Element (3, 0) is the x translation: 1 becomes 100 for the top node and stays 1 for the
    // child.
    EXPECT_NEAR(pose->GetMatrix(i).Get(3, 0), top ? 100.0 : 1.0, 1e-12);
    // The converted entry is no longer marked local. For a node directly below the root, the two
    // readings describe the same space.
    EXPECT_EQ(pose->IsLocalMatrix(i), !top);
  }
}

TEST_F(KitSceneConversionTest, ConversionFactorGuardsBothScales) {
  const double tiny = 2.220446049250313e-16;
  EXPECT_DOUBLE_EQ(KFbxSceneUnitScale(1.0, 1.0).ConversionFactor({100.0, 1.0}), 100.0);
  // A zero scale is replaced by a tiny negative number, so the source 0 gives -tiny over 1 instead
  // of 0.
  EXPECT_DOUBLE_EQ(KFbxSceneUnitScale(1.0, 1.0).ConversionFactor({0.0, 1.0}), -tiny);
  // The same replacement in the divisor keeps the quotient finite, though huge and negative.
  const double zeroTarget = KFbxSceneUnitScale(0.0, 1.0).ConversionFactor({100.0, 1.0});
  EXPECT_TRUE(std::isfinite(zeroTarget));
  EXPECT_DOUBLE_EQ(zeroTarget, 100.0 / -tiny);
}

TEST_F(KitSceneConversionTest, RootScalingOnlyForAnFbxRootNode) {
  for (const char* name : {"Holder", "Fbx_Root"}) {
    SCOPED_TRACE(name);
    TearDown();
    SetUp();
    SetUnit(100.0);
    KFbxNode* holder = AddNode(name);
    KFbxNode* child = AddNode("child", holder);
    KitAnimSetXyz(child->LclTranslation, 1, 2, 3);
    // The unit change goes into the scaling of the given node alone. When the name does not
    // qualify, neither the node nor the unit setting may change.
    KFbxSceneUnitScale(1.0, 1.0).ConvertSceneByRootScaling(mScene, holder);
    const bool converts = std::string(name) == "Fbx_Root";
    ConvTestExpectVector(KitAnimGetXyz(holder->LclScaling),
                         converts ? KFbxVector4(100, 100, 100) : KFbxVector4(1, 1, 1), 1e-12, "holder scaling");
    ConvTestExpectVector(KitAnimGetXyz(child->LclTranslation), KFbxVector4(1, 2, 3), 0.0, "child");
    EXPECT_EQ(mScene->GetGlobalSettings()->GetSystemUnit().scaleFactor, converts ? 1.0 : 100.0);
  }
}

// ---- conversion roots

TEST_F(KitSceneConversionTest, RemovingConversionRoots) {
  struct Case {
    const char* name;
    KFbxVector4 rotation, scaling;
    KFbxVector4 expectedTranslation;  // of the child (1, 2, 3), in the scene's Y-up centimetres
  };
  // Removing the root pushes its transform into the child. Turning (1, 2, 3) by -90 degrees about
  // X gives (1, 3, -2), and scaling by 100 gives (100, 200, 300). In the last case the zero is
  // replaced, so the child keeps its values.
  const Case cases[] = {{"from Z up", KFbxVector4(-90, 0, 0), KFbxVector4(1, 1, 1), KFbxVector4(1, 3, -2)},
                        {"from metres", KFbxVector4(), KFbxVector4(100, 100, 100), KFbxVector4(100, 200, 300)},
                        {"scaling x 0 taken as 1", KFbxVector4(), KFbxVector4(0, 1, 1), KFbxVector4(1, 2, 3)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    SetAxis(KFbxAxisConvention(KFbxAxisConvention::eYUp));
    SetUnit(1.0);
    KFbxNode* holder = AddNode("Fbx_Root");
    KitAnimSetXyz(holder->LclRotation, c.rotation[0], c.rotation[1], c.rotation[2]);
    KitAnimSetXyz(holder->LclScaling, c.scaling[0], c.scaling[1], c.scaling[2]);
    KFbxNode* child = AddNode("child", holder);
    KitAnimSetXyz(child->LclTranslation, 1, 2, 3);
    const KFbxAffineMat44 before = child->EvaluateGlobalTransform();
    EXPECT_TRUE(KFbxRemoveFbxRootNodes(mScene));
    ASSERT_EQ(mScene->GetRootNode()->GetChildCount(), 1);
    EXPECT_EQ(mScene->GetRootNode()->GetChild(0), child);
    ConvTestExpectVector(KitAnimGetXyz(child->LclTranslation), c.expectedTranslation, 1e-9, "child translation");
    // With a zero scaling the old global transform is flattened along x, while removal treats the
    // factor as 1, so the two cannot agree and the comparison is left out.
    if (c.scaling[0] != 0.0) {
      child->GetTransformCache();
      ConvTestExpectMatrix(child->EvaluateGlobalTransform(), before, 1e-9, "child global");
    }
  }
}

TEST_F(KitSceneConversionTest, RemovingConversionRootsKeepsOtherNodesAndOrder) {
  KFbxNode* a = AddNode("A");
  // A scene without conversion roots counts as success and keeps its nodes; false is expected for
  // a null scene.
  EXPECT_TRUE(KFbxRemoveFbxRootNodes(mScene));
  ASSERT_EQ(mScene->GetRootNode()->GetChildCount(), 1);
  EXPECT_FALSE(KFbxRemoveFbxRootNodes(nullptr));
  EXPECT_FALSE(KFbxIsFbxRootNode(nullptr));

  KFbxNode* first = AddNode("Fbx_Root");
  KFbxNode* c1 = AddNode("c1", first);
  KFbxNode* c2 = AddNode("c2", first);
  KFbxNode* b = AddNode("B");
  // The name contains Fbx_Root between other characters and must still be recognized, so the match
  // is not on the whole name.
  KFbxNode* second = AddNode("my Fbx_Root 2");
  KFbxNode* c3 = AddNode("c3", second);
  EXPECT_TRUE(KFbxIsFbxRootNode(second));
  EXPECT_TRUE(KFbxRemoveFbxRootNodes(mScene));
  // Each conversion root's children move under the root from its last child
  // to its first.
  const std::vector<KFbxNode*> expected = {a, b, c2, c1, c3};
  ASSERT_EQ(mScene->GetRootNode()->GetChildCount(), int(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(mScene->GetRootNode()->GetChild(int(i)), expected[i]) << i;
}

// ---- the whole scene under a conversion root

TEST_F(KitSceneConversionTest, ConvertedSceneKeepsItsWorldVerticesUpToTheAxisChange) {
  const KFbxAxisConvention yUp(KFbxAxisConvention::eYUp), zUp(KFbxAxisConvention::eZUp);
  SetAxis(yUp);
  SetUnit(100.0);
  BuildHierarchy();
  KFbxNode* meshNode = AddNode("meshNode", mChild);
  KitAnimSetXyz(meshNode->LclRotation, 30, -60, 10);
  KitAnimSetXyz(meshNode->LclScaling, 0.5, 2, 1.5);
  KFbxMesh* mesh = KFbxMesh::Create(mScene, "mesh");
  const KFbxVector4 corners[4] = {KFbxVector4(0, 0, 0), KFbxVector4(1, 0, 0), KFbxVector4(1, 1, 0.5),
                                  KFbxVector4(-2, 3, 4)};
  mesh->InitControlPoints(4);
  for (int i = 0; i < 4; ++i)
    mesh->SetControlPointAt(corners[i], i);
  meshNode->SetNodeAttribute(mesh);
  // World positions in centimetres (each file's unit scale applied).
  auto world = [&](double unitScale) {
    meshNode->GetTransformCache();
    const KFbxAffineMat44 global = meshNode->EvaluateGlobalTransform();
    std::vector<KFbxVector4> points;
    for (const KFbxVector4& corner : corners) {
      const KFbxVector4 p = global.MultiplyVector(corner);
      points.push_back(KFbxVector4(p[0] * unitScale, p[1] * unitScale, p[2] * unitScale));
    }
    return points;
  };
  const std::vector<KFbxVector4> before = world(100.0);
  // The default scale is 1, that is centimetres, as the check of the settings below confirms.
  KFbxUnitScale centimetres;
  ASSERT_TRUE(KFbxConvertSceneUnderRoot(mScene, zUp, centimetres));
  EXPECT_EQ(mScene->GetGlobalSettings()->GetAxisSystem(), zUp);
  EXPECT_EQ(mScene->GetGlobalSettings()->GetSystemUnit().scaleFactor, 1.0);
  const std::vector<KFbxVector4> after = world(1.0);
  KFbxAffineMat44 m;
  zUp.GetConversionMatrix(yUp, m);
  for (size_t i = 0; i < before.size(); ++i) {
    // The unit is already accounted for in both lists, so the axis change is the one difference
    // left between them.
    const KFbxVector4 expected = m.MultiplyVector(before[i]);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(after[i][c], expected[c], 1e-6 * (1.0 + std::fabs(expected[c]))) << "vertex " << i << " " << c;
  }
  // Removing the conversion root again keeps every vertex where it is.
  ASSERT_TRUE(KFbxRemoveFbxRootNodes(mScene));
  // The hierarchy is back directly below the scene root, as it was before the conversion.
  EXPECT_EQ(mTop->GetParent(), mScene->GetRootNode());
  // Removal keeps the converted axes and unit, so the factor stays 1 and the points are compared
  // with those after the conversion, not with the first ones.
  const std::vector<KFbxVector4> restored = world(1.0);
  for (size_t i = 0; i < after.size(); ++i)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(restored[i][c], after[i][c], 1e-6 * (1.0 + std::fabs(after[i][c]))) << "vertex " << i << " " << c;
}

}  // namespace
