// The motion and COLLADA writers sample a scene whose pivots they bake for
// the file: the file holds what the scene shows, and the caller's scene is
// saved again byte for byte as before the export (no new curves, objects,
// names or pivots).
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/fbx/v7/KFbx7Writer.h"
#include "interchange/formats/collada/KFbxColladaReader.h"
#include "interchange/formats/collada/KFbxColladaWriter.h"
#include "interchange/formats/motion/KFbxMotionFormats.h"
#include "interchange/formats/motion/KMotionNodeSampler.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/scene/animation/KFbxAnimEvaluator.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxMarker.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxSkeleton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string KeepBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

KTime KeepFrame(int frame) {
  KTime time;
  time.SetSeconds(frame / 30.0);
  return time;
}

KFbxNode* KeepFind(KFbxNode* node, const std::string& name) {
  if (!node) return nullptr;
  if (name == node->GetName()) return node;
  for (int i = 0; i < node->GetChildCount(); ++i)
    if (KFbxNode* found = KeepFind(node->GetChild(i), name)) return found;
  return nullptr;
}

// Keys (frame, value) on one channel of a property in the stack's first layer.
void KeepKeys(KFbxProperty& property, KFbxAnimLayer* layer, const char* channel,
              const std::vector<std::pair<int, double>>& keys) {
  KFbxAnimCurve* curve = KMotionChannelCurve(property, layer, channel, true);
  ASSERT_NE(curve, nullptr);
  for (const auto& [frame, value] : keys) {
    const KTime time = KeepFrame(frame);
    curve->KeySet(curve->KeyAdd(time), time, value);
  }
}

class KitWritersKeepSceneTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kitkeepscene-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    mDir = pattern;
    KFbxMotionFormatsInitialize();
    KFbxColladaReaderInitialize();
    KFbxColladaWriterInitialize();
    KFbxFbxReadersInitialize();
    KFbxFbxWritersInitialize();
    mManager = KFbxKitManager::Create();
    mRegistry = mManager->GetIOFormatRegistry();
    if (mRegistry->FindReaderByExtension("bvh") < 0) KFbxRegisterMotionFormats(*mRegistry);
    mSettings = KFbxIOSettings::Create(mManager, "IOSRoot");
    mRegistry->FillReaderIOSettings(mSettings);
    mRegistry->FillWriterIOSettings(mSettings);
  }
  void TearDown() override {
    mManager->Destroy();
    std::error_code error;
    fs::remove_all(mDir, error);
  }

  bool Export(KFbxScene* scene, const char* extension, const fs::path& path, int frames) {
    mSettings->SetIntOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", frames);
    mSettings->GetExportMotionOptions().SetTimeMode(KTime::Frames30, 0.0);
    int format = mRegistry->FindWriterByDescription(extension);
    if (format < 0) format = mRegistry->FindWriterByExtension(extension);
    EXPECT_GE(format, 0) << extension;
    KFbxExporter* exporter = KFbxExporter::Create(mManager, "");
    const bool written = exporter->Initialize(path.c_str(), format, mSettings) && exporter->Export(scene);
    mError = exporter->GetLastErrorText();
    exporter->Delete();
    return written;
  }

  KFbxScene* Import(const fs::path& path) {
    KFbxImporter* importer = KFbxImporter::Create(mManager, "");
    KFbxScene* scene = KFbxScene::Create(mManager, "");
    const bool read = importer->Initialize(path.c_str(), -1, mSettings) && importer->Import(scene);
    mError = importer->GetLastErrorText();
    importer->Delete();
    return read ? scene : nullptr;
  }

  // The scene as the kit's ASCII FBX writer saves it.
  std::string Saved(KFbxScene* scene, const char* name) {
    const fs::path path = mDir / name;
    EXPECT_TRUE(Export(scene, "FBX ascii (*.fbx)", path, 0)) << mError;
    std::string text = KeepBytes(path);
    // Without the save's own time stamp and file name.
    std::string kept;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      end = end == std::string::npos ? text.size() : end + 1;
      const std::string line = text.substr(at, end - at);
      bool stamp = line.find("DocumentUrl") != std::string::npos;
      for (const char* field : {"Year:", "Month:", "Day:", "Hour:", "Minute:", "Second:", "Millisecond:"})
        stamp = stamp || line.find(std::string("\t") + field) != std::string::npos;
      if (!stamp) kept += line;
      at = end;
    }
    text = kept;
    return text;
  }

  // A parent with a rotation offset, a rotation pivot and a scaling pivot,
  // animated in translation, rotation and scaling, holding a marked marker
  // (TRC) or, with skeleton, a marked joint chain with limits (BVH, HTR).
  KFbxScene* PivotScene(bool skeleton) {
    KFbxScene* scene = KFbxScene::Create(mManager, "pivots");
    KFbxNode* parent = KFbxNode::Create(scene, "Parent");
    KFbxNode* child = KFbxNode::Create(scene, skeleton ? "Arm" : "Marker");
    scene->GetRootNode()->AddChild(parent);
    parent->AddChild(child);
    if (skeleton) {
      for (KFbxNode* node : {parent, child}) {
        KFbxSkeleton* joint = KFbxSkeleton::Create(scene, "");
        joint->SetSkeletonType(node == parent ? 0 : 2);
        node->SetNodeAttribute(joint);
      }
      parent->SetMarked(true);
      // Rotation limits the scene keeps but the file does not apply.
      KFbxLimits& limits = parent->GetLimits().GetRotationLimits();
      limits.SetActive(true);
      limits.SetMaxActive(true, true, true);
      limits.SetMax(KFbxVector4(10, 10, 10));
      parent->UpdatePropertiesFromPivotsAndLimits();
    } else {
      KFbxMarker* marker = KFbxMarker::Create(scene, "");
      child->SetNodeAttribute(marker);
      child->SetMarked(true);
    }
    parent->SetRotationOffset(0, KFbxVector4(0, 0, 20));
    parent->SetRotationPivot(0, KFbxVector4(30, 10, -5));
    parent->SetScalingPivot(0, KFbxVector4(-15, 40, 8));
    parent->SetPivotState(0, KFbxNode::ePivotActive);
    const double t[3] = {100, 50, 0}, c[3] = {60, 25, -10};
    parent->LclTranslation.SetValue(t, eKFbxVector);
    child->LclTranslation.SetValue(c, eKFbxVector);
    KFbxCreateAnimStack(scene, "Take");
    KFbxAnimStack* stack = KFbxFindAnimStack(scene, "Take");
    auto* layer = static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0));
    KString take("Take");
    scene->ActiveAnimStackName.SetValue(&take, eKFbxString);
    KeepKeys(parent->LclTranslation, layer, "X", {{0, 100}, {25, 180}});
    KeepKeys(parent->LclRotation, layer, "Y", {{0, 0}, {10, 70}, {25, 160}});
    KeepKeys(parent->LclRotation, layer, "Z", {{0, 20}, {25, -40}});
    // BVH and HTR carry no scaling.
    if (!skeleton) KeepKeys(parent->LclScaling, layer, "X", {{0, 1}, {25, 2.5}});
    KeepKeys(child->LclRotation, layer, "X", {{0, 0}, {25, 45}});
    return scene;
  }

  KFbxKitManager* mManager = nullptr;
  KFbxIOFormatRegistry* mRegistry = nullptr;
  KFbxIOSettings* mSettings = nullptr;
  fs::path mDir;
  std::string mError;
};

// The TRC file holds the marker where the scene shows it at frames 0, 10
// and 25 (read back through the kit's TRC reader, in centimetres).
TEST_F(KitWritersKeepSceneTest, TrcMarkerUnderPivotsIsWhereTheSceneShowsIt) {
  // Saved first, as a scene read from a file has its pivots in its
  // properties too.
  KFbxScene* scene = PivotScene(false);
  const std::string before = Saved(scene, "before.fbx");
  // The places shown, from a twin (evaluating makes the scene's evaluator).
  KFbxScene* twin = PivotScene(false);
  KFbxNode* marker = KeepFind(twin->GetRootNode(), "Marker");
  std::vector<KFbxVector4> shown;
  for (int frame : {0, 10, 25}) {
    const KFbxAffineMat44& global = marker->EvaluateGlobalTransform(KeepFrame(frame));
    shown.emplace_back(global.Get(3, 0), global.Get(3, 1), global.Get(3, 2));
  }
  ASSERT_TRUE(Export(scene, "trc", mDir / "markers.trc", 26)) << mError;
  EXPECT_EQ(Saved(scene, "after.fbx"), before);

  KFbxScene* back = Import(mDir / "markers.trc");
  ASSERT_NE(back, nullptr) << mError;
  KFbxNode* read = KeepFind(back->GetRootNode(), "Marker");
  ASSERT_NE(read, nullptr);
  KFbxAnimStack* stack = KFbxFindAnimStack(back, "markers");
  ASSERT_NE(stack, nullptr);
  auto* layer = static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0));
  const char* const axes[3] = {"X", "Y", "Z"};
  int row = 0;
  for (int frame : {0, 10, 25}) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    for (int c = 0; c < 3; ++c) {
      KFbxAnimCurve* curve = KMotionChannelCurve(read->LclTranslation, layer, axes[c], false);
      ASSERT_NE(curve, nullptr);
      // The file keeps five decimals of millimetres.
      EXPECT_NEAR(curve->Evaluate(KeepFrame(frame)), shown[size_t(row)][c], 1e-3) << axes[c];
    }
    ++row;
  }
}

// Blender's layout: a mesh and the armature both at the top of the scene,
// the root joint marked below the armature. BVH and HTR find it, write the
// joints as the scene moves them (read back by assimp and by the kit's own
// readers) without the scene's rotation limits, and leave the caller's
// scene as it was.
TEST_F(KitWritersKeepSceneTest, SkeletonBesideAMeshIsWrittenAndTheSceneKept) {
  for (const char* extension : {"bvh", "htr"}) {
    SCOPED_TRACE(extension);
    KFbxScene* scene = PivotScene(true);
    KFbxNode* armature = KFbxNode::Create(scene, "Armature");
    KFbxNode* body = KFbxNode::Create(scene, "Body");
    KFbxNode* parent = KeepFind(scene->GetRootNode(), "Parent");
    scene->GetRootNode()->RemoveChild(parent);
    scene->GetRootNode()->AddChild(body);
    scene->GetRootNode()->AddChild(armature);
    armature->AddChild(parent);
    const std::string before = Saved(scene, "before.fbx");

    const fs::path file = mDir / (std::string("walk.") + extension);
    ASSERT_TRUE(Export(scene, extension, file, 26)) << mError;
    EXPECT_EQ(Saved(scene, "after.fbx"), before);
    const std::string written = KeepBytes(file);
    EXPECT_NE(written.find("Parent"), std::string::npos) << written;
    EXPECT_NE(written.find("Arm"), std::string::npos) << written;

    // The joint as the scene moves it, without limits: the bake resets them.
    KFbxScene* twin = PivotScene(true);
    KFbxNode* joint = KeepFind(twin->GetRootNode(), "Arm");
    KeepFind(twin->GetRootNode(), "Parent")->GetLimits().GetRotationLimits().SetActive(false);
    KFbxScene* back = Import(file);
    ASSERT_NE(back, nullptr) << mError;
    KFbxNode* read = KeepFind(back->GetRootNode(), "Arm");
    ASSERT_NE(read, nullptr);
    KString take;
    back->ActiveAnimStackName.GetValue(&take, eKFbxString);
    back->GetEvaluator()->SetCurrentStack(KFbxFindAnimStack(back, take.Buffer()));
    for (int frame : {0, 10, 25}) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      const KFbxAffineMat44& shown = joint->EvaluateGlobalTransform(KeepFrame(frame));
      const KFbxAffineMat44& file = read->EvaluateGlobalTransform(KeepFrame(frame));
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(file.Get(3, c), shown.Get(3, c), 1e-2) << c;
    }
  }
}

// An independent reader finds the BVH's joints under their root.
TEST_F(KitWritersKeepSceneTest, BlenderLayoutBvhReadsInAssimp) {
  if (!fs::exists("/usr/bin/assimp")) GTEST_SKIP() << "assimp is not installed (assimp-utils)";
  KFbxScene* scene = PivotScene(true);
  KFbxNode* armature = KFbxNode::Create(scene, "Armature");
  KFbxNode* parent = KeepFind(scene->GetRootNode(), "Parent");
  scene->GetRootNode()->RemoveChild(parent);
  scene->GetRootNode()->AddChild(KFbxNode::Create(scene, "Body"));
  scene->GetRootNode()->AddChild(armature);
  armature->AddChild(parent);
  const fs::path file = mDir / "walk.bvh";
  ASSERT_TRUE(Export(scene, "bvh", file, 26)) << mError;
  const std::string command = "/usr/bin/assimp info '" + file.string() + "' 2>&1";
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    output.append(buffer, n);
  ASSERT_EQ(::pclose(pipe), 0) << output;
  EXPECT_NE(output.find("Parent"), std::string::npos) << output;
  EXPECT_NE(output.find("Arm"), std::string::npos) << output;
  const auto count = [&](const char* label) {
    const size_t at = output.find(label);
    return at == std::string::npos ? -1L : std::strtol(output.c_str() + at + std::strlen(label), nullptr, 10);
  };
  // Parent, Arm and the end site.
  EXPECT_EQ(count("Nodes:"), 3) << output;
  EXPECT_EQ(count("Animations:"), 1) << output;
}

// A 24 fps scene written as COLLADA: the matrix animation is sampled on the
// scene's frames and ends at the last key's time, and the caller's scene is
// saved again as before the write (pivots, names, no stack, camera turn).
TEST_F(KitWritersKeepSceneTest, ColladaOfA24FpsSceneEndsOnItsLastKeyAndKeepsTheScene) {
  KFbxScene* scene = PivotScene(false);
  scene->GetGlobalSettings()->SetTimeMode(KTime::Cinema);
  KFbxNode* parent = KeepFind(scene->GetRootNode(), "Parent");
  KFbxAnimStack* stack = KFbxFindAnimStack(scene, "Take");
  auto* layer = static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0));
  // Keys on frames 1 and 24 of 24: 1/24 s and 1 s.
  KFbxAnimCurve* curve = KMotionChannelCurve(parent->LclTranslation, layer, "Y", true);
  for (const auto& [seconds, value] : {std::pair{1.0 / 24.0, 0.0}, std::pair{1.0, 30.0}}) {
    KTime time;
    time.SetSeconds(seconds);
    curve->KeySet(curve->KeyAdd(time), time, value);
  }
  KFbxNode* view = KFbxNode::Create(scene, "View");
  view->SetNodeAttribute(KFbxCamera::Create(scene, ""));
  scene->GetRootNode()->AddChild(view);
  const std::string before = Saved(scene, "before.fbx");
  const fs::path file = mDir / "orbit.dae";
  ASSERT_TRUE(Export(scene, "dae", file, 0)) << mError;
  EXPECT_EQ(Saved(scene, "after.fbx"), before);

  const std::string text = KeepBytes(file);
  const size_t input = text.find("Parent-Matrix-animation-input-array");
  ASSERT_NE(input, std::string::npos) << text;
  const size_t open = text.find('>', input), close = text.find('<', input);
  std::vector<double> times;
  for (const char* at = text.c_str() + open + 1; at < text.c_str() + close;) {
    char* end = nullptr;
    const double value = std::strtod(at, &end);
    if (end == at) break;
    times.push_back(value);
    at = end;
  }
  ASSERT_GE(times.size(), 2u);
  // The earliest key is at 0 s, the last at 1 s: every frame of 24 and the end.
  EXPECT_NEAR(times.front(), 0.0, 1e-6);
  EXPECT_NEAR(times.back(), 1.0, 1e-6);
  EXPECT_EQ(times.size(), 25u);
  EXPECT_NEAR(times[1], 1.0 / 24.0, 1e-6);
}

}  // namespace
