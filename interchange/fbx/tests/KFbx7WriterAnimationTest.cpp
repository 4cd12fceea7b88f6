// The FBX 7 animation objects (stacks, layers, curve nodes, curves with key
// data 4008, or 4007 in 7.1 files) read back by the FBX 7 reader: keys keep
// their times, values, interpolation and tangent modes; a curve without keys
// leaves no "AnimationCurve" object.

#include "KitFbxSkinRigFixture.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/animation/KFCurveKey.h"

namespace {

KTime AnimFrame(int frame) {
  KTime time;
  time.SetTime(0, 0, 0, frame, 0, KTime::Frames30);
  return time;
}

KFbxAnimCurve* AnimCurveOf(KFbxProperty property, KFbxAnimLayer* layer, const char* channel, bool create) {
  const KString name = property.GetName();
  return property.GetAnimCurve(layer, KFbxAnimCurveNode::GetNodeNameForProperty(name.Text()).Text(), channel, create);
}

template <typename T> T* FirstSource(KFbxScene* scene) {
  const KFbxClassHandle classId = T::ClassId();
  return static_cast<T*>(scene->GetSrcObject(&classId, 0));
}

struct AnimForm {
  const char* name;
  int format;
  const char* tag;
};

void PrintTo(const AnimForm& form, std::ostream* out) { *out << form.name; }

class KitFbx7AnimationTest : public KitFbxWriterTest, public ::testing::WithParamInterface<AnimForm> {};

TEST_P(KitFbx7AnimationTest, CurvesComeBack) {
  const AnimForm& form = GetParam();
  KFbxScene* scene = KFbxScene::Create(mManager, "anim");
  KFbxNode* spin = kitfbx::AddNode(scene, scene->GetRootNode(), "Spin", nullptr);
  KFbxNode* still = kitfbx::AddNode(scene, scene->GetRootNode(), "Still", nullptr);
  KFbxAnimStack* stack = KFbxAnimStack::Create(scene, "Take 001");
  KFbxAnimLayer* layer = KFbxAnimLayer::Create(scene, "Base");
  stack->AddMember(layer);
  KFbxAnimCurve* x = AnimCurveOf(spin->LclRotation, layer, "X", true);
  ASSERT_NE(x, nullptr);
  for (int frame : {0, 2, 4, 6})
    x->KeyAdd(AnimFrame(frame));
  x->KeySet(0, AnimFrame(0), 0.0, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO);
  x->KeySet(1, AnimFrame(2), 10.0, KFCURVE_INTERPOLATION_LINEAR);
  x->KeySet(2, AnimFrame(4), 20.0, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER, 1.5, -1.5);
  x->KeySet(3, AnimFrame(6), 30.0, KFCURVE_INTERPOLATION_CONSTANT, KFCURVE_CONSTANT_STANDARD);
  ASSERT_NE(AnimCurveOf(still->LclTranslation, layer, "Y", true), nullptr);  // no keys

  const std::string path = WriteWith(scene, "anim.fbx", form.format, form.tag);
  if (form.format == KFbx7Writer::eASCII) {
    const std::string text = kitfbx::ReadText(path);
    size_t curves = 0;
    for (size_t at = text.find("\tAnimationCurve: "); at != std::string::npos;
         at = text.find("\tAnimationCurve: ", at + 1))
      ++curves;
    EXPECT_EQ(curves, 1u) << text;
    EXPECT_NE(text.find(std::string("KeyVer: ") + (std::string(form.tag) == "FBX201100" ? "4007" : "4008")),
              std::string::npos);
    EXPECT_NE(text.find("AnimationStack: "), std::string::npos);
    EXPECT_NE(text.find("AnimationLayer: "), std::string::npos);
  }
  std::string error;
  KFbxScene* read = kitfbx::ImportFile(mManager, path, error);
  ASSERT_NE(read, nullptr) << error;
  KFbxAnimStack* readStack = FirstSource<KFbxAnimStack>(read);
  ASSERT_NE(readStack, nullptr);
  EXPECT_STREQ(readStack->GetName(), "Take 001");
  KFbxAnimLayer* readLayer = FirstSource<KFbxAnimLayer>(read);
  ASSERT_NE(readLayer, nullptr);
  KFbxNode* readSpin = read->FindNode(KString("Spin"));
  ASSERT_NE(readSpin, nullptr);
  KFbxAnimCurve* readX = AnimCurveOf(readSpin->LclRotation, readLayer, "X", false);
  ASSERT_NE(readX, nullptr);
  ASSERT_EQ(readX->GetKeyCount(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(readX->GetKey(i).GetTime().Get(), x->GetKey(i).GetTime().Get()) << i;
    EXPECT_EQ(readX->GetKey(i).GetValue(), x->GetKey(i).GetValue()) << i;
    EXPECT_EQ(readX->GetKeyInterpolation(i), x->GetKeyInterpolation(i)) << i;
    EXPECT_EQ(readX->GetKeyTangentMode(i), x->GetKeyTangentMode(i)) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, KitFbx7AnimationTest,
                         ::testing::Values(AnimForm{"Ascii7200", KFbx7Writer::eASCII, ""},
                                           AnimForm{"Binary7200", KFbx7Writer::eBINARY, ""},
                                           AnimForm{"Ascii7100", KFbx7Writer::eASCII, "FBX201100"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
