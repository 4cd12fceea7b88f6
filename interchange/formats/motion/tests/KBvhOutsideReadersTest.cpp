// Outside readers of our BVH text: Blender's BVH importer (joint world
// positions at every frame) and assimp (joints and one animation). Each case
// is skipped when its program is not installed.
#include "framework/tests/ExternalResultCache.h"
#include "interchange/base/math/KFbxRotation.h"
#include "interchange/formats/motion/KBvhFile.h"
#include "interchange/formats/motion/tests/MotionKitFixture.h"
#include "interchange/formats/motion/tests/MotionTestFiles.h"
#include "interchange/scene/nodes/KFbxNode.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Rotations on every axis so that a wrong composition order shows.
const std::string kOutsideBvh = std::string(kMotionBvhHierarchy) +
                                "1 2 3 10 20 30 5 -15 25 40 10 -20\n"
                                "1 2 4 90 45 10 10 0 35 -30 5 60\n"
                                "1 2 5 179 -60 30 20 70 -10 15 -40 5\n"
                                "1 2 6 -179 80 -45 30 -20 90 0 0 120\n";

bool OutsideHave(const char* program) {
  const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

using OutsideMatrix = std::array<std::array<double, 4>, 4>;

// Joint world positions per frame from our reading: local = rotation (kit
// Euler, row vectors) with the translation row; world = local x parent world.
std::map<std::string, std::vector<std::array<double, 3>>> OurPositions(const char* path) {
  std::map<std::string, std::vector<std::array<double, 3>>> out;
  KBvhFile bvh;
  if (!bvh.Open(path, "r") || !bvh.ReadHierarchy()) return out;
  for (int f = 0; f < bvh.GetFrameCount() && bvh.ReadFrame(f); ++f) {
    std::map<const KBvhJoint*, OutsideMatrix> world;
    for (int j = 0; j < bvh.GetJointCount(); ++j) {
      const KBvhJoint* joint = bvh.GetJoint(j);
      KFbxDouble44 r;
      double zero[3] = {0, 0, 0};
      KFbxMakeRotationMatrix(r, joint->endSite ? zero : joint->rotation);
      OutsideMatrix local{};
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
          local[a][b] = r[a][b];
      const double* t = joint->endSite ? joint->offset : joint->translation;
      local[3] = {t[0], t[1], t[2], 1.0};
      OutsideMatrix global = local;
      if (joint->parent) {
        const OutsideMatrix& p = world[joint->parent];
        for (int a = 0; a < 4; ++a)
          for (int b = 0; b < 4; ++b) {
            global[a][b] = 0.0;
            for (int k = 0; k < 4; ++k)
              global[a][b] += local[a][k] * p[k][b];
          }
      }
      world[joint] = global;
      if (!joint->endSite) out[joint->name].push_back({global[3][0], global[3][1], global[3][2]});
    }
  }
  return out;
}

// Blender imports `input` (axes kept), keys each bone once more when
// `rekey` (a turn of the bone's pose about X, on every frame), writes the
// joint positions of frames 1-4 to `dump` and, when `exported` is given,
// writes the armature with its BVH exporter.
bool OutsideBlender(const char* input, const char* dump, bool rekey, const char* exported) {
  MotionTempFile script(
      std::string("import bpy, sys, builtins\n"
                  // The importer of some Blender releases opens files with mode 'rU'.
                  "_open = builtins.open\n"
                  "builtins.open = lambda f, mode='r', *a, **k: _open(f, mode.replace('U', ''), *a, **k)\n"
                  "args = sys.argv[sys.argv.index('--') + 1:]\n"
                  "bpy.ops.wm.read_factory_settings(use_empty=True)\n"
                  "bpy.ops.import_anim.bvh(filepath=args[0], axis_forward='Y', axis_up='Z', frame_start=1)\n"
                  "arm = [o for o in bpy.context.scene.objects if o.type == 'ARMATURE'][0]\n") +
          (rekey ? "for f in range(1, 5):\n"
                   "    bpy.context.scene.frame_set(f)\n"
                   "    for i, b in enumerate(arm.pose.bones):\n"
                   "        b.rotation_mode = 'XYZ'\n"
                   "        b.rotation_euler = (0.1 * f * (i + 1), 0.05 * i, -0.2 * f)\n"
                   "        b.keyframe_insert('rotation_euler', frame=f)\n"
                 : "") +
          "out = open(args[1], 'w')\n"
          "for f in range(1, 5):\n"
          "    bpy.context.scene.frame_set(f)\n"
          "    for b in arm.pose.bones:\n"
          "        h = arm.matrix_world @ b.head\n"
          "        out.write('%s %d %.9f %.9f %.9f\\n' % (b.name, f - 1, h.x, h.y, h.z))\n"
          "out.close()\n"
          "if len(args) > 2:\n"
          "    bpy.context.view_layer.objects.active = arm\n"
          "    bpy.ops.export_anim.bvh(filepath=args[2], frame_start=1, frame_end=4)\n",
      ".py");
  const std::string command = std::string("blender --background --factory-startup --python-exit-code 1 --python ") +
                              script.Path() + " -- " + input + " " + dump +
                              (exported ? std::string(" ") + exported : "") + " >/dev/null 2>&1";
  std::vector<std::string> outputs{dump};
  if (exported) outputs.push_back(exported);
  return dntest::RunExternal(command, {script.Path(), input}, outputs).status == 0;
}

// Compares a dump of Blender's joint positions with our reading of a file.
void OutsideCompare(const std::string& dump, const char* path, double tolerance = 1e-4) {
  const auto ours = OurPositions(path);
  ASSERT_EQ(ours.size(), 3u);
  std::istringstream lines(dump);
  std::string name;
  int frame = 0;
  double x, y, z;
  int compared = 0;
  while (lines >> name >> frame >> x >> y >> z) {
    SCOPED_TRACE(name + " frame " + std::to_string(frame));
    ASSERT_TRUE(ours.count(name));
    ASSERT_LT(size_t(frame), ours.at(name).size());
    const auto& p = ours.at(name)[size_t(frame)];
    EXPECT_NEAR(p[0], x, tolerance);
    EXPECT_NEAR(p[1], y, tolerance);
    EXPECT_NEAR(p[2], z, tolerance);
    ++compared;
  }
  EXPECT_EQ(compared, 12);
}

TEST(KBvhOutsideReadersTest, BlenderReadsTheSamePositions) {
  if (!OutsideHave("blender")) GTEST_SKIP() << "blender is not installed";
  MotionTempFile bvh(kOutsideBvh, ".bvh");
  MotionTempFile dump("", ".txt");
  ASSERT_TRUE(OutsideBlender(bvh.Path(), dump.Path(), false, nullptr));
  OutsideCompare(dump.Read(), bvh.Path());
}

TEST(KBvhOutsideReadersTest, BlenderExportReadsAtTheSamePositions) {
  if (!OutsideHave("blender")) GTEST_SKIP() << "blender is not installed";
  MotionTempFile bvh(kOutsideBvh, ".bvh");
  MotionTempFile dump("", ".txt");
  MotionTempFile exported("", ".bvh");
  ASSERT_TRUE(OutsideBlender(bvh.Path(), dump.Path(), true, exported.Path()));
  OutsideCompare(dump.Read(), exported.Path());
}

// Our BVH writer's text of the fixture (imported and exported through the
// kit) reads in Blender at the joint positions of the original file.
class KBvhOutsideExportTest : public MotionKitTest {};

TEST_F(KBvhOutsideExportTest, BlenderReadsOurExportAtTheSamePositions) {
  if (!OutsideHave("blender")) GTEST_SKIP() << "blender is not installed";
  MotionTempFile bvh(kOutsideBvh, ".bvh");
  KFbxScene* scene = KFbxScene::Create(manager, "scene");
  KFbxImporter* importer = KFbxImporter::Create(manager, "");
  ASSERT_TRUE(importer->Initialize(bvh.Path(), -1, settings) && importer->Import(scene));
  importer->Delete();
  scene->GetRootNode()->FindChild("Hips", true)->SetMarked(true);
  MotionTempFile exported("", ".bvh");
  ASSERT_TRUE(ExportTo(scene, exported.Path(), 4));
  MotionTempFile dump("", ".txt");
  ASSERT_TRUE(OutsideBlender(exported.Path(), dump.Path(), false, nullptr));
  // "%g" keeps six digits.
  OutsideCompare(dump.Read(), bvh.Path(), 2e-3);
}

// A BVH that Blender's exporter wrote imports through the kit's importer to
// joint positions (evaluated in the scene) at Blender's own.
TEST_F(KBvhOutsideExportTest, BlenderExportImportsThroughTheKit) {
  if (!OutsideHave("blender")) GTEST_SKIP() << "blender is not installed";
  MotionTempFile bvh(kOutsideBvh, ".bvh");
  MotionTempFile dump("", ".txt");
  MotionTempFile exported("", ".bvh");
  ASSERT_TRUE(OutsideBlender(bvh.Path(), dump.Path(), true, exported.Path()));
  KFbxScene* scene = KFbxScene::Create(manager, "scene");
  KFbxImporter* importer = KFbxImporter::Create(manager, "");
  ASSERT_TRUE(importer->Initialize(exported.Path(), -1, settings) && importer->Import(scene));
  importer->Delete();
  KTime period;
  settings->GetImportMotionOptions().GetFramePeriod(period);
  std::istringstream lines(dump.Read());
  std::string name;
  int frame = 0, compared = 0;
  double p[3];
  while (lines >> name >> frame >> p[0] >> p[1] >> p[2]) {
    SCOPED_TRACE(name + " frame " + std::to_string(frame));
    KFbxNode* node = scene->GetRootNode()->FindChild(name.c_str(), true);
    ASSERT_NE(node, nullptr);
    const KFbxAffineMat44& global = node->EvaluateGlobalTransform(period * frame);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(global.Get(3, c), p[c], 1e-3);
    ++compared;
  }
  EXPECT_EQ(compared, 12);
}

TEST(KBvhOutsideReadersTest, AssimpListsJointsAndOneAnimation) {
  if (!OutsideHave("assimp")) GTEST_SKIP() << "assimp is not installed";
  MotionTempFile bvh(kOutsideBvh, ".bvh");
  MotionTempFile out("", ".txt");
  const std::string command = std::string("assimp info ") + bvh.Path() + " > " + out.Path() + " 2>&1";
  ASSERT_EQ(dntest::RunExternal(command, {bvh.Path()}, {out.Path()}).status, 0);
  const std::string text = out.Read();
  for (const char* joint : {"Hips", "Spine", "Head"})
    EXPECT_NE(text.find(joint), std::string::npos) << joint;
  const size_t at = text.find("\nAnimations:");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(std::atoi(text.c_str() + at + 12), 1);
  const size_t channels = text.find("Animation Channels:");
  ASSERT_NE(channels, std::string::npos);
  EXPECT_EQ(std::atoi(text.c_str() + channels + 19), 3);
}

}  // namespace
