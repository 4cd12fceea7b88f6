// The FBX 6.1 takes section: takes per animation stack ("Default" never),
// "Transform" channels only for the transform properties, attribute channels
// under their node's "Model", the per-key letters of the 4005 encoding, the
// spans computed and stored back, and time warps under their ids.

#include "KFbx6WriterFixture.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/animation/KFCurveKey.h"
#include "interchange/base/animation/KFbxTakeEntry.h"
#include "interchange/scene/document/KFbxSceneCameraSettings.h"
#include "interchange/scene/nodes/KFbxCameraSwitcher.h"
#include "interchange/scene/animation/KFbxTimeWarpSet.h"

namespace {

KTime Fbx6Frame(int frame) {
  KTime time;
  time.SetTime(0, 0, 0, frame, 0, KTime::Frames30);
  return time;
}

KFbxAnimCurve* Fbx6Curve(KFbxProperty property, KFbxAnimLayer* layer, const char* channel) {
  const KString name = property.GetName();
  return property.GetAnimCurve(layer, KFbxAnimCurveNode::GetNodeNameForProperty(name.Text()).Text(), channel, true);
}

class KitFbx6TakesTest : public KitFbx6WriterTest {
protected:
  // "Spin" turned about X by frames 0 to 10 (cubic auto, linear, TCB, user
  // and weighted keys), "Blink" animated on Visibility only, "Eye" a camera
  // whose attribute alone is animated, "Still" not animated; take "Take 001"
  // and the stack "Default".
  KFbxScene* MakeAnimatedScene() {
    KFbxScene* scene = KFbxScene::Create(mManager, "anim");
    KFbxNode* root = scene->GetRootNode();
    KFbxNode* spin = kitfbx::AddNode(scene, root, "Spin", nullptr);
    KFbxNode* blink = kitfbx::AddNode(scene, root, "Blink", nullptr);
    KFbxCamera* camera = KFbxCamera::Create(scene, "EyeCamera");
    kitfbx::AddNode(scene, root, "Eye", camera);
    kitfbx::AddNode(scene, root, "Still", nullptr);
    KFbxAnimStack* stack = KFbxAnimStack::Create(scene, "Take 001");
    layer = KFbxAnimLayer::Create(scene, "Base");
    stack->AddMember(layer);
    KFbxAnimStack* fallback = KFbxAnimStack::Create(scene, "Default");
    fallback->AddMember(KFbxAnimLayer::Create(scene, "DefaultBase"));

    KFbxAnimCurve* x = Fbx6Curve(spin->LclRotation, layer, "X");
    for (int frame : {0, 2, 4, 6, 8, 10})
      x->KeyAdd(Fbx6Frame(frame));
    x->KeySet(0, Fbx6Frame(0), 0.0, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO);
    x->KeySet(1, Fbx6Frame(2), 10.0, KFCURVE_INTERPOLATION_LINEAR);
    x->KeySetTCB(2, Fbx6Frame(4), 20.0f, 0.5f, 0.25f, 0.125f);
    x->KeySet(3, Fbx6Frame(6), 30.0, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER, 1.5, -1.5);
    x->KeySet(4, Fbx6Frame(8), 40.0, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_BREAK, 2.0, 3.0,
              KFCURVE_WEIGHTED_ALL, 0.25, 0.5);
    x->KeySet(5, Fbx6Frame(10), 50.0, KFCURVE_INTERPOLATION_CONSTANT, KFCURVE_CONSTANT_STANDARD);

    KFbxAnimCurve* visible = Fbx6Curve(blink->Visibility, layer, nullptr);
    if (visible) {
      visible->KeyAdd(Fbx6Frame(3));
      visible->KeySet(0, Fbx6Frame(3), 0.0, KFCURVE_INTERPOLATION_CONSTANT);
    }
    KFbxAnimCurve* zoom = Fbx6Curve(camera->FieldOfView, layer, nullptr);
    if (zoom) {
      zoom->KeyAdd(Fbx6Frame(5));
      zoom->KeySet(0, Fbx6Frame(5), 45.0, KFCURVE_INTERPOLATION_LINEAR);
    }
    return scene;
  }

  KFbxAnimLayer* layer = nullptr;
};

TEST_F(KitFbx6TakesTest, TakesHoldChannelsPerAnimatedObject) {
  KFbxScene* scene = MakeAnimatedScene();
  const KString active("Take 001");
  scene->ActiveAnimStackName.SetValue(&active, eKFbxString);
  const std::string text = kitfbx::ReadText(Write6(scene, "anim.fbx", KFbx6Writer::eASCII, ""));
  const std::string takes = kitfbx6::BlockOf(text, "\nTakes:");
  ASSERT_FALSE(takes.empty());
  EXPECT_NE(takes.find("Current: \"Take 001\""), std::string::npos);
  EXPECT_EQ(takes.find("Take: \"Default\""), std::string::npos);
  const std::string take = kitfbx6::BlockOf(takes, "Take: \"Take 001\"");
  ASSERT_FALSE(take.empty()) << takes;
  EXPECT_NE(take.find("FileName: \"Take_001.tak\""), std::string::npos);
  // The zero spans are computed from the animation and stored back.
  const std::string span = "0," + std::to_string(Fbx6Frame(10).Get());
  EXPECT_NE(take.find("LocalTime: " + span), std::string::npos) << take.substr(0, 400);
  EXPECT_NE(take.find("ReferenceTime: " + span), std::string::npos);
  KFbxTakeEntry* entry = scene->GetTakeInfo("Take 001");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->mLocalTime.GetStop().Get(), Fbx6Frame(10).Get());

  // Rotation alone: "Transform" with "R" only.
  const std::string spin = kitfbx6::BlockOf(take, "Model: \"Model::Spin\"");
  ASSERT_FALSE(spin.empty()) << take;
  EXPECT_NE(spin.find("Version: 1.1"), std::string::npos);
  const std::string transform = kitfbx6::BlockOf(spin, "Channel: \"Transform\"");
  EXPECT_NE(transform.find("Channel: \"R\""), std::string::npos) << transform;
  EXPECT_EQ(transform.find("Channel: \"T\""), std::string::npos);
  EXPECT_EQ(transform.find("Channel: \"S\""), std::string::npos);
  EXPECT_NE(transform.find("KeyVer: 4005"), std::string::npos);
  EXPECT_NE(transform.find("KeyCount: 6"), std::string::npos);
  // Visibility alone: no "Transform".
  const std::string blink = kitfbx6::BlockOf(take, "Model: \"Model::Blink\"");
  ASSERT_FALSE(blink.empty()) << take;
  EXPECT_EQ(blink.find("Transform"), std::string::npos);
  EXPECT_NE(blink.find("Channel: \"Visibility\""), std::string::npos) << blink;
  // An animated attribute alone gives its node's entry.
  const std::string eye = kitfbx6::BlockOf(take, "Model: \"Model::Eye\"");
  EXPECT_NE(eye.find("Channel: \"FieldOfView\""), std::string::npos) << take;
  EXPECT_EQ(take.find("Model::Still"), std::string::npos);
}

TEST_F(KitFbx6TakesTest, KeysUseTheLettersOfTheirKinds) {
  KFbxScene* scene = MakeAnimatedScene();
  const std::string text = kitfbx::ReadText(Write6(scene, "keys.fbx", KFbx6Writer::eASCII, ""));
  const std::string spin = kitfbx6::BlockOf(kitfbx6::BlockOf(text, "\nTakes:"), "Model: \"Model::Spin\"");
  const size_t keyAt = spin.find("Key: ");
  ASSERT_NE(keyAt, std::string::npos) << spin;
  // The "Key" field runs over several lines, up to the curve's "Color".
  std::string keys;
  for (char c : spin.substr(keyAt + 5, spin.find("Color:", keyAt) - keyAt - 5))
    if (c != '\n' && c != '\t' && c != ' ') keys += c;
  // Values are the key's time, value and letters; one row per expected key.
  struct Row {
    const char* what;
    std::string text;
  };
  const Row rows[] = {
      {"cubic auto with zero slopes", "0,0,U,a,n"},
      {"linear", std::to_string(Fbx6Frame(2).Get()) + ",10,L"},
      {"TCB", std::to_string(Fbx6Frame(4).Get()) + ",20,U,t,0.5,0.25,0.125"},
      {"user slopes, no weights", std::to_string(Fbx6Frame(6).Get()) + ",30,U,s,1.5,-1.5,n"},
      // Weights are stored as 16-bit fixed point (value x 9999).
      {"broken slopes with both weights",
       std::to_string(Fbx6Frame(8).Get()) + ",40,U,b,2,3,a,0.24992498755455,0.499949991703033"},
      {"constant", std::to_string(Fbx6Frame(10).Get()) + ",50,C,s"},
  };
  for (const Row& row : rows)
    EXPECT_NE(keys.find(row.text), std::string::npos) << row.what << ": " << keys;
}

TEST_F(KitFbx6TakesTest, TimeWarpsAreWrittenUnderTheirIds) {
  KFbxScene* scene = MakeAnimatedScene();
  KFbxAnimCurve* warp = KFbxAnimCurve::Create(scene, "Slow");
  warp->KeyAdd(Fbx6Frame(0));
  warp->KeyAdd(Fbx6Frame(10));
  warp->KeySet(1, Fbx6Frame(10), 5.0, KFCURVE_INTERPOLATION_LINEAR);
  KFbxTimeWarpSet* set = scene->CreateTimeWarpSet("Take 001");
  ASSERT_NE(set, nullptr);
  set->Add(7, warp);
  const std::string text = kitfbx::ReadText(Write6(scene, "warps.fbx", KFbx6Writer::eASCII, ""));
  const std::string warps = kitfbx6::BlockOf(text, "TimeWarps:");
  EXPECT_NE(warps.find("Version: 100"), std::string::npos) << warps;
  const std::string tw = kitfbx6::BlockOf(warps, "TW: 7");
  EXPECT_NE(tw.find("Channel: \"Slow\""), std::string::npos) << tw;
  EXPECT_NE(tw.find("KeyCount: 2"), std::string::npos) << tw;
  // A second write gives the same file (the warp views are released).
  const std::string again = kitfbx::ReadText(Write6(scene, "warps2.fbx", KFbx6Writer::eASCII, ""));
  EXPECT_EQ(kitfbx::Normalised(text, mDir.string()), kitfbx::Normalised(again, mDir.string()));
}

TEST_F(KitFbx6TakesTest, AnimationOptionOffLeavesTheTakesOut) {
  KFbxScene* scene = MakeAnimatedScene();
  KFbxIOSettings* settings = KFbxIOSettings::Create(mManager, "settings");
  ASSERT_TRUE(settings->SetBoolOption("Export|AdvOptGrp|Fbx|Animation", false));
  const std::string text = kitfbx::ReadText(Write6(scene, "still.fbx", KFbx6Writer::eASCII, "", settings));
  EXPECT_EQ(text.find("\nTakes:"), std::string::npos);
  EXPECT_NE(text.find("\nVersion5:"), std::string::npos);
  // No animation object is written as an object, and their flags come back.
  EXPECT_EQ(text.find("AnimationStack"), std::string::npos);
  EXPECT_EQ(text.find("AnimationCurve"), std::string::npos);
  EXPECT_FALSE(layer->GetFlag(1));
}

// A channel whose first curve is a time warp of the take names that warp's
// id; the warp's curve stays the scene's, whole, and a second write gives
// the same file.
TEST_F(KitFbx6TakesTest, WarpedChannelsNameTheirWarpAndLeaveItsCurve) {
  KFbxScene* scene = MakeAnimatedScene();
  KFbxNode* warped = kitfbx::AddNode(scene, scene->GetRootNode(), "Warped", nullptr);
  KFbxAnimCurve* fade = Fbx6Curve(warped->Visibility, layer, nullptr);
  ASSERT_NE(fade, nullptr);
  fade->KeyAdd(Fbx6Frame(1));
  fade->KeyAdd(Fbx6Frame(9));
  scene->CreateTimeWarpSet("Take 001")->Add(3, fade);

  const std::string text = kitfbx::ReadText(Write6(scene, "warped.fbx", KFbx6Writer::eASCII, ""));
  const std::string take = kitfbx6::BlockOf(kitfbx6::BlockOf(text, "\nTakes:"), "Take: \"Take 001\"");
  EXPECT_NE(kitfbx6::BlockOf(take, "TW: 3").find("KeyCount: 2"), std::string::npos) << take;
  const std::string warpedModel = kitfbx6::BlockOf(take, "Model: \"Model::Warped\"");
  EXPECT_NE(warpedModel.find("TimeWarpID: 3"), std::string::npos) << take;
  EXPECT_EQ(kitfbx6::BlockOf(take, "Model: \"Model::Spin\"").find("TimeWarpID"), std::string::npos);
  ASSERT_NE(fade->GetKFCurve(), nullptr);
  EXPECT_EQ(fade->GetKeyCount(), 2);
  const std::string again = kitfbx::ReadText(Write6(scene, "warped2.fbx", KFbx6Writer::eASCII, ""));
  EXPECT_EQ(kitfbx::Normalised(text, mDir.string()), kitfbx::Normalised(again, mDir.string()));
}

// The camera switcher's node gives its channels first, straight in the take,
// and again as a "Model" of the model loop.
TEST_F(KitFbx6TakesTest, SwitcherChannelsLeadTheModels) {
  KFbxScene* scene = MakeAnimatedScene();
  KFbxCameraSwitcher* switcher = KFbxCameraSwitcher::Create(scene, "Switcher");
  KFbxNode* switcherNode = kitfbx::AddNode(scene, scene->GetRootNode(), "Switch", switcher);
  scene->GetCameraSettings()->SetCameraSwitcher(switcher);
  KFbxAnimCurve* slide = Fbx6Curve(switcherNode->LclTranslation, layer, "Y");
  slide->KeyAdd(Fbx6Frame(0));
  slide->KeyAdd(Fbx6Frame(4));
  slide->KeySet(1, Fbx6Frame(4), 2.0, KFCURVE_INTERPOLATION_LINEAR);

  const std::string text = kitfbx::ReadText(Write6(scene, "switch.fbx", KFbx6Writer::eASCII, ""));
  const std::string take = kitfbx6::BlockOf(kitfbx6::BlockOf(text, "\nTakes:"), "Take: \"Take 001\"");
  const size_t models = take.find(";Models animation");
  const size_t firstModel = take.find("Model: \"Model::");
  ASSERT_NE(models, std::string::npos) << take;
  ASSERT_NE(firstModel, std::string::npos) << take;
  const size_t lead = take.find("Channel: \"Transform\"", models);
  EXPECT_LT(lead, firstModel) << take;
  const std::string leading = kitfbx6::BlockOf(take.substr(lead), "Channel: \"Transform\"");
  EXPECT_NE(leading.find("Channel: \"T\""), std::string::npos) << leading;
  EXPECT_NE(kitfbx6::BlockOf(take, "Model: \"Model::Switch\"").find("Channel: \"T\""), std::string::npos) << take;
  // Without a switcher nothing stands before the first model.
  scene->GetCameraSettings()->SetCameraSwitcher(nullptr);
  const std::string plain = kitfbx6::BlockOf(
      kitfbx6::BlockOf(kitfbx::ReadText(Write6(scene, "plain.fbx", KFbx6Writer::eASCII, "")), "\nTakes:"),
      "Take: \"Take 001\"");
  EXPECT_GT(plain.find("Channel: \""), plain.find("Model: \"Model::")) << plain;
}

}  // namespace
