/*
 * Checks the BVH reader, the writer and the import into a scene on one small sample and edited
 * copies of it. The plain tests use the file object alone: open, read the hierarchy, then read
 * frames by index and look at the values left in the joints. The scene tests follow the order of
 * an import, which is settings, open, options, hierarchy, skeleton and motion, after which the
 * joints point at the keyed curves. A filter scope held during the import decides whether the keys
 * stay raw or are unrolled and thinned.
 */
#include "interchange/animation/KFCurve.h"
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/filters/KFCurveFilterConstantKeyReducer.h"
#include "interchange/animation/filters/KFCurveFilterUnroll.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/math/KFbxRotation.h"
#include "interchange/formats/motion/KBvhFile.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/nodes/KFbxSkeleton.h"
#include "interchange/formats/motion/tests/MotionTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(KBvhFileTest, ReadsHierarchyHeaderAndFrames) {
  MotionTempFile file(kMotionBvhSample, ".bvh");
  KBvhFile bvh;
  ASSERT_TRUE(bvh.Open(file.Path(), "r"));
  ASSERT_TRUE(bvh.ReadHierarchy());
  ASSERT_EQ(bvh.GetJointCount(), 4);
  EXPECT_STREQ(bvh.GetJoint(0)->name, "Hips");
  EXPECT_STREQ(bvh.GetJoint(2)->name, "Head");
  EXPECT_TRUE(bvh.GetJoint(3)->endSite);
  EXPECT_STREQ(bvh.GetJoint(3)->name, "End");
  EXPECT_EQ(bvh.GetJoint(3)->parent, bvh.GetJoint(2));
  EXPECT_EQ(bvh.GetJoint(2)->offset[2], 1.0);
  // Six channels for the root and three each for Spine and Head; the end site counts as a joint
  // but has no channels.
  EXPECT_EQ(bvh.GetTotalChannels(), 12);
  EXPECT_EQ(bvh.GetFrameCount(), 4);
  // 1 / 0.0333333 is about 30.00003, yet the comparison is exact, so the reader must settle on the
  // whole rate.
  EXPECT_EQ(bvh.GetFrameRate(), 30.0);

  double previousZ = 0.0;
  // Frames are read in rising order, because each rotation is made continuous with the frame
  // before it.
  for (int f = 0; f < 4; ++f) {
    ASSERT_TRUE(bvh.ReadFrame(f));
    const KBvhJoint* hips = bvh.GetJoint(0);
    EXPECT_EQ(hips->translation[2], 3.0 + f);
    // Rotations stay continuous across the 180-degree wrap.
    if (f > 0) EXPECT_LT(std::fabs(hips->rotation[2] - previousZ), 95.0);
    previousZ = hips->rotation[2];
    // A three-channel joint keeps its offset as translation.
    EXPECT_EQ(bvh.GetJoint(1)->translation[1], 10.0);
    EXPECT_NEAR(bvh.GetJoint(1)->rotation[2], 10.0 * f, 1e-9);
  }
  // The last Z angle is carried on past 180 to 181 rather than jumping to -179, a step of 358
  // degrees from 179.
  EXPECT_NEAR(previousZ, 181.0, 1e-9);
  // Four frames have the indices 0 to 3, so 4 is the first one past the end.
  EXPECT_FALSE(bvh.ReadFrame(4));
}

// Replaces the first match only. A text that is not found leaves the sample as it was, so the
// search strings of the rows must match it down to the spaces.
std::string MotionReplace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

struct BvhCase {
  const char* name;
  std::string text;
  // When this is false, the two values after it are not looked at.
  bool parses;
  int frameCount;
  double frameTime;
};

TEST(KBvhFileTest, HeaderAndHierarchyRows) {
  const std::string s = kMotionBvhSample;
  // Bad numbers in the motion header are tolerated: a zero or negative frame time becomes 0 and a
  // negative frame count becomes 0 frames. Errors in the structure, such as a missing brace, a
  // wrong channel count or an unknown channel name, refuse the file.
  const BvhCase cases[] = {
      {"frame time 0", MotionReplace(s, "0.0333333", "0"), true, 4, 0.0},
      {"negative frame time", MotionReplace(s, "0.0333333", "-0.5"), true, 4, 0.0},
      {"frames -5", MotionReplace(s, "Frames: 4", "Frames: -5"), true, 0, 0.0333333},
      {"end site without brace", MotionReplace(s, "End Site\n      {\n", "End Site\n"), false, 0, 0},
      {"seven channels",
       MotionReplace(s, "CHANNELS 3 Zrotation Xrotation Yrotation\n    JOINT",
                     "CHANNELS 7 Zrotation Xrotation Yrotation Xrotation Xrotation Xrotation "
                     "Xrotation\n    JOINT"),
       false, 0, 0},
      {"negative channel count", MotionReplace(s, "CHANNELS 3", "CHANNELS -1"), false, 0, 0},
      {"unknown channel",
       MotionReplace(s, "Zrotation Xrotation Yrotation\n    JOINT",
                     "Wrotation Xrotation "
                     "Yrotation\n    JOINT"),
       false, 0, 0},
      {"no HIERARCHY", MotionReplace(s, "HIERARCHY", "HIER"), false, 0, 0},
      {"no motion", s.substr(0, s.find("MOTION")), false, 0, 0},
  };
  for (const BvhCase& c : cases) {
    SCOPED_TRACE(c.name);
    MotionTempFile file(c.text, ".bvh");
    KBvhFile bvh;
    ASSERT_TRUE(bvh.Open(file.Path(), "r"));
    ASSERT_EQ(bvh.ReadHierarchy(), c.parses);
    if (!c.parses) continue;
    EXPECT_EQ(bvh.GetFrameCount(), c.frameCount);
    EXPECT_EQ(bvh.GetFrameTime(), c.frameTime);
  }
}

TEST(KBvhFileTest, ShortMotionSectionFailsAfterTheFramesPresent) {
  std::string text = kMotionBvhSample;
  // "1 2 6" begins the last frame, whose root Z is 3 + 3. Cutting there leaves three frames while
  // the header still promises four.
  text = text.substr(0, text.rfind("1 2 6"));
  MotionTempFile file(text, ".bvh");
  KBvhFile bvh;
  ASSERT_TRUE(bvh.Open(file.Path(), "r"));
  ASSERT_TRUE(bvh.ReadHierarchy());
  int read = 0;
  // ReadHierarchy does not notice the shortage; it shows at the first frame that cannot be read,
  // and the loop stops there.
  while (read < bvh.GetFrameCount() && bvh.ReadFrame(read))
    ++read;
  EXPECT_EQ(read, 3);
}

TEST(KBvhFileTest, WriterText) {
  MotionTempFile out("", ".bvh");
  {
    KBvhFile bvh;
    ASSERT_TRUE(bvh.Open(out.Path(), "w"));
    // Values this close to zero must come out as a plain 0, without an exponent and without a
    // minus sign for the negative one.
    const double root[3] = {1e-6, 2.5, -1e-6};
    const double child[3] = {0, 10, 0};
    const double end[3] = {0, 0.000001, 3};
    // The number after the offset is the depth. Each level indents by two spaces, so depth 1 gives
    // "  JOINT Spine".
    bvh.WriteJoint("Hips", true, root, 0, true);
    bvh.WriteJoint("Spine", false, child, 1, true);
    bvh.WriteEndSite(end, 2);
    // Each WriteJoint needs its own WriteJointEnd, the innermost joint first and at the same
    // depth, or the braces would not nest.
    bvh.WriteJointEnd(1);
    bvh.WriteJointEnd(0);
    bvh.WriteMotionHeader(1, 1.0 / 30.0);
    const double t[3] = {1, 2, 3};
    const double a[3] = {10, 20, 30};
    bvh.BeginFrame();
    // A frame line has no joint names, so the values must follow the order in which the joints
    // were written. The root call writes translation and rotation and the child call rotation
    // only: 6 + 3 = 9 numbers, as many as the CHANNELS lines declare.
    bvh.WriteFrameValues(true, t, a, true);
    bvh.WriteFrameValues(false, t, a, true);
    bvh.EndFrame();
    // The file is placed by a checked close, never by the destructor.
    ASSERT_TRUE(bvh.Close());
  }
  EXPECT_EQ(out.Read(),
            "HIERARCHY\n"
            "ROOT Hips\n"
            "{\n"
            "  OFFSET 0 2.5 0\n"
            "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
            "  JOINT Spine\n"
            "  {\n"
            "    OFFSET 0 10 0\n"
            "    CHANNELS 3 Zrotation Xrotation Yrotation\n"
            "    End Site\n"
            "    {\n"
            "      OFFSET 0 0 3\n"
            "    }\n"
            "  }\n"
            "}\n"
            "MOTION\n"
            "Frames:\t1\n"
            "Frame Time:\t0.0333333\n"
            "1 2 3 30 20 10 30 20 10 \n");
}

// The sample file open on a BVH file object with import settings, and a scene.
class KBvhSceneTest : public ::testing::Test {
protected:
  // The settings must be filled and attached before ReadOptions, which stores what it finds in the
  // file there.
  void SetUp() override {
    manager = KFbxKitManager::Create();
    settings = KFbxIOSettings::Create(manager, "IOSRoot");
    KFbxGetExtraFormatRecords()[eKFbxExtraBvh].fillReader(settings);
    scene = KFbxScene::Create(manager, "scene");
    bvh.SetSettings(settings);
    ASSERT_TRUE(bvh.Open(file.Path(), "r"));
    ASSERT_TRUE(bvh.ReadOptions());
  }
  void TearDown() override { manager->Destroy(); }

  KFbxKitManager* manager = nullptr;
  KFbxIOSettings* settings = nullptr;
  KFbxScene* scene = nullptr;
  // Declared ahead of bvh, so it is destroyed after it and the file outlives the object that has
  // it open.
  MotionTempFile file{kMotionBvhSample, ".bvh"};
  KBvhFile bvh;
};

TEST_F(KBvhSceneTest, CreatesLimbNodesAndKeys) {
  // Turns the curve filters off for this test, so the key counts below are those of the file.
  MotionCurveFilterScope raw(0, false);
  // The fallback is -1, so a 4 can only come from the option that ReadOptions set.
  EXPECT_EQ(settings->GetIntOption("Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", -1), 4);
  EXPECT_EQ(settings->GetImportMotionOptions().GetTimeMode(), int(KTime::Frames30));
  EXPECT_DOUBLE_EQ(settings->GetDoubleOption("Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", 0), 30.0);
  ASSERT_TRUE(bvh.ReadHierarchy());
  ASSERT_TRUE(bvh.CreateSkeleton(scene, scene->GetRootNode(), "walk"));
  ASSERT_TRUE(bvh.ReadMotion());

  KFbxNode* hips = scene->GetRootNode()->FindChild("Hips");
  KFbxNode* spine = scene->GetRootNode()->FindChild("Spine");
  KFbxNode* end = scene->GetRootNode()->FindChild("Head_End");
  ASSERT_TRUE(hips && spine && end);
  for (KFbxNode* node : {hips, spine, end}) {
    auto* skeleton = static_cast<KFbxSkeleton*>(node->GetNodeAttribute());
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(int(skeleton->GetSkeletonType()), 2);
  }
  const KBvhJoint* root = bvh.GetJoint(0);
  const KBvhJoint* child = bvh.GetJoint(1);
  EXPECT_EQ(root->curves[0]->GetKeyCount(), 4);
  EXPECT_EQ(root->curves[2]->GetKeyValue(3), 6.0f);
  // Spine has rotation channels only: its translation curves exist but hold no keys.
  EXPECT_EQ(child->curves[0]->GetKeyCount(), 0);
  EXPECT_EQ(child->curves[5]->GetKeyCount(), 4);
  // Spine turns by 10 degrees per frame, which makes 20 at key 2.
  EXPECT_NEAR(child->curves[5]->GetKeyValue(2), 20.0f, 1e-4);
  KTime period;
  period.SetSeconds(1.0 / 30.0);
  EXPECT_EQ(root->curves[0]->GetKeyTime(1).Get(), period.Get());

  // Limits: Spine's rotation space turns X onto its only child's offset.
  EXPECT_TRUE(spine->GetLimits().GetTranslationActive());
  // Without translation channels the joint is held at its offset, whose Y is 10.
  EXPECT_EQ(spine->GetLimits().GetTranslationLimits().GetMin()[1], 10.0);
  EXPECT_TRUE(spine->GetLimits().GetRotationActive());
  EXPECT_TRUE(spine->GetRotationSpaceForLimitOnly(0));
  int order = 0;
  spine->GetRotationOrder(0, order);
  EXPECT_EQ(order, 6);
  const KFbxVector4& pre = spine->GetPivotVector(0, KFbxPivotSet::ePreRotation);
  const KFbxVector4& post = spine->GetPivotVector(0, KFbxPivotSet::ePostRotation);
  const double angles[3] = {pre[0], pre[1], pre[2]};
  KFbxDouble44 turn;
  KFbxMakeRotationMatrix(turn, angles);
  // The only child, Head, lies at (0, 5, 1), whose length is the root of 26. Row 0 of the matrix
  // is where the X axis ends up, so it must equal that offset divided by its length, about (0,
  // 0.981, 0.196).
  const double length = std::sqrt(26.0);
  EXPECT_NEAR(turn[0][0], 0.0, 1e-9);
  EXPECT_NEAR(turn[0][1], 5.0 / length, 1e-9);
  EXPECT_NEAR(turn[0][2], 1.0 / length, 1e-9);
  for (int c = 0; c < 3; ++c)
    EXPECT_DOUBLE_EQ(post[c], pre[c]);
  EXPECT_EQ(spine->GetLimits().GetRotationLimits().GetMax()[1], 150.0);
  EXPECT_TRUE(end->GetLimits().GetRotationActive());
  // The limit space leaves the transform alone: Head sits at its offset.
  const KFbxAffineMat44& head = scene->GetRootNode()->FindChild("Head")->EvaluateLocalTransform();
  EXPECT_NEAR(head.Get(3, 1), 5.0, 1e-9);
  EXPECT_NEAR(head.Get(0, 0), 1.0, 1e-9);
}

// After the keys, the kit's filters: the unroll filter turns -179 after 179
// into 181, the constant key reducer thins the constant X translation.
TEST_F(KBvhSceneTest, FiltersRunAfterTheKeys) {
  // Must be in place before ReadMotion, which runs the filters once the keys are set.
  MotionCurveFilterScope filters(2, true);
  ASSERT_TRUE(bvh.ReadHierarchy());
  ASSERT_TRUE(bvh.CreateSkeleton(scene, scene->GetRootNode(), "walk"));
  ASSERT_TRUE(bvh.ReadMotion());
  const KBvhJoint* root = bvh.GetJoint(0);
  EXPECT_LT(root->curves[0]->GetKeyCount(), 4);
  // The root's Z runs 3, 4, 5, 6, so there is no constant stretch to thin, unlike its X.
  EXPECT_EQ(root->curves[2]->GetKeyCount(), 4);
  KFbxAnimCurve* z = root->curves[5];
  ASSERT_EQ(z->GetKeyCount(), 4);
  EXPECT_NEAR(z->GetKeyValue(3), 181.0f, 1e-3);
}

// The filters run on the import's own curves (which the import keys alike)
// leave what they leave run afterwards on the curves of an unfiltered import.
TEST_F(KBvhSceneTest, FiltersLeaveWhatTheyLeaveRunAfterARawImport) {
  {
    // The enclosing block ends this scope before the filtered import opens its own.
    MotionCurveFilterScope raw(0, false);
    ASSERT_TRUE(bvh.ReadHierarchy());
    ASSERT_TRUE(bvh.CreateSkeleton(scene, scene->GetRootNode(), "walk"));
    ASSERT_TRUE(bvh.ReadMotion());
  }
  KFCurveFilterConstantKeyReducer reducer;
  for (int j = 0; j < bvh.GetJointCount(); ++j) {
    const KBvhJoint* joint = bvh.GetJoint(j);
    if (joint->endSite) continue;
    KFCurve* turns[3];
    // Curves 3 to 5 are the rotation. The three go to the filters together, since the angles of
    // one joint belong to one rotation.
    for (int a = 0; a < 3; ++a)
      turns[a] = joint->curves[3 + a]->GetKFCurve();
    KFCurveFilterUnroll unroll;
    // Unrolling comes before the reduction, so the reducer sees the continuous angles and not the
    // jump at 180 degrees.
    ASSERT_TRUE(unroll.Apply(turns, 3));
    reducer.Apply(turns, 3);
    // Only a joint with six channels has keyed translations, and these are reduced one curve at a
    // time.
    if (joint->channelCount == 6)
      for (int a = 0; a < 3; ++a)
        reducer.Apply(*joint->curves[a]->GetKFCurve());
  }

  MotionCurveFilterScope filters(2, true);
  // A second scene and a second file object keep the curves of both imports alive side by side for
  // the comparison.
  KFbxScene* filtered = KFbxScene::Create(manager, "filtered");
  KBvhFile other;
  other.SetSettings(settings);
  ASSERT_TRUE(other.Open(file.Path(), "r"));
  ASSERT_TRUE(other.ReadOptions());
  ASSERT_TRUE(other.ReadHierarchy());
  ASSERT_TRUE(other.CreateSkeleton(filtered, filtered->GetRootNode(), "walk"));
  ASSERT_TRUE(other.ReadMotion());
  ASSERT_EQ(other.GetJointCount(), bvh.GetJointCount());
  for (int j = 0; j < bvh.GetJointCount(); ++j) {
    if (bvh.GetJoint(j)->endSite) continue;
    EXPECT_TRUE(other.GetJoint(j)->rotationUnkeyed);
    // Starts at 3 for a joint with three channels, which skips translation curves that have no
    // keys.
    for (int c = bvh.GetJoint(j)->channelCount == 6 ? 0 : 3; c < 6; ++c) {
      const KFCurve* want = bvh.GetJoint(j)->curves[c]->GetKFCurve();
      const KFCurve* got = other.GetJoint(j)->curves[c]->GetKFCurve();
      // An assertion and not an expectation, because the loop below uses the same key index on
      // both curves.
      ASSERT_EQ(got->GetKeyCount(), want->GetKeyCount()) << "joint " << j << " curve " << c;
      for (int k = 0; k < want->GetKeyCount(); ++k) {
        // Times, values, flags and slopes are compared exactly: both ways apply the same filters
        // to the same keys, so not even a rounding difference is allowed.
        EXPECT_EQ(got->GetKeyTime(k), want->GetKeyTime(k));
        EXPECT_EQ(got->GetKeyValue(k), want->GetKeyValue(k)) << "joint " << j << " curve " << c << " key " << k;
        EXPECT_EQ(got->GetKeyFlags(k), want->GetKeyFlags(k));
        EXPECT_EQ(got->GetKeyLeftSlope(k), want->GetKeyLeftSlope(k));
        EXPECT_EQ(got->GetKeyRightSlope(k), want->GetKeyRightSlope(k));
      }
      // The curve's own value is compared apart from its keys, which also covers a curve left
      // without any, where the loop above compares nothing.
      EXPECT_EQ(got->GetValue(), want->GetValue());
    }
  }
}

}  // namespace
