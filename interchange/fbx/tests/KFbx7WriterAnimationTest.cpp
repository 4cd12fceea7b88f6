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
#include "interchange/base/images/KFbxThumbnail.h"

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
  KFbxAnimLayer* layer = kitfbx::AddTake(scene, "Take 001");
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

// The takes section spans each take over its curve nodes' keys (the
// stack's own spans when it has them), and carries the stack's thumbnail.
TEST_F(KitFbxWriterTest, TakesSectionSpansTheKeysAndCarriesTheThumbnail) {
  KFbxScene* scene = KFbxScene::Create(mManager, "takes");
  KFbxNode* node = kitfbx::AddNode(scene, scene->GetRootNode(), "Mover", nullptr);
  KFbxAnimStack* keyed = KFbxAnimStack::Create(scene, "Keyed");
  KFbxAnimLayer* layer = KFbxAnimLayer::Create(scene, "Base");
  keyed->AddMember(layer);
  KFbxAnimCurve* x = AnimCurveOf(node->LclTranslation, layer, "X", true);
  ASSERT_NE(x, nullptr);
  x->KeyAdd(KTime(2 * KTIME_ONE_SECOND.Get()));
  x->KeyAdd(KTime(5 * KTIME_ONE_SECOND.Get()));
  KFbxThumbnail* thumbnail = KFbxThumbnail::Create(scene, "thumb");
  thumbnail->SetDataFormat(KFbxThumbnail::eRGB_24);
  thumbnail->SetSize(KFbxThumbnail::e64x64);
  std::vector<uint8_t> pixels(size_t(thumbnail->GetSizeInBytes()), 7);
  thumbnail->SetThumbnailImage(pixels.data());
  keyed->SetThumbnail(thumbnail);
  // A stack with its own local span, and one without animation.
  KFbxAnimStack* spanned = KFbxAnimStack::Create(scene, "Spanned");
  KFbxAnimLayer* spannedLayer = KFbxAnimLayer::Create(scene, "Base2");
  spanned->AddMember(spannedLayer);
  ASSERT_NE(AnimCurveOf(node->LclRotation, spannedLayer, "Y", true), nullptr);
  spanned->SetLocalTimeSpan(KTimeInterval(KTime(KTIME_ONE_SECOND.Get()), KTime(9 * KTIME_ONE_SECOND.Get())));
  KFbxAnimStack::Create(scene, "Empty");

  const std::string text = kitfbx::ReadText(WriteWith(scene, "takes.fbx", KFbx7Writer::eASCII, ""));
  const size_t takes = text.find("\nTakes:  {");
  ASSERT_NE(takes, std::string::npos) << text;
  const std::string section = text.substr(takes);
  const std::string second = std::to_string(KTIME_ONE_SECOND.Get());
  const std::string keyedTake = section.substr(section.find("Take: \"Keyed\""));
  EXPECT_NE(keyedTake.find("LocalTime: " + std::to_string(2 * KTIME_ONE_SECOND.Get()) + "," +
                           std::to_string(5 * KTIME_ONE_SECOND.Get())),
            std::string::npos)
      << section;
  EXPECT_NE(keyedTake.find("ReferenceTime: " + std::to_string(2 * KTIME_ONE_SECOND.Get()) + ","), std::string::npos);
  EXPECT_LT(keyedTake.find("Thumbnail:  {"), keyedTake.find("Take: \"Spanned\""));
  const std::string spannedTake = section.substr(section.find("Take: \"Spanned\""));
  EXPECT_NE(spannedTake.find("LocalTime: " + second + "," + std::to_string(9 * KTIME_ONE_SECOND.Get())),
            std::string::npos)
      << section;
  // No keys on its curve: the reference span falls back to [0, 1 s].
  EXPECT_NE(spannedTake.find("ReferenceTime: 0," + second), std::string::npos) << section;
  EXPECT_EQ(spannedTake.find("Thumbnail:"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Forms, KitFbx7AnimationTest,
                         ::testing::Values(AnimForm{"Ascii7200", KFbx7Writer::eASCII, ""},
                                           AnimForm{"Binary7200", KFbx7Writer::eBINARY, ""},
                                           AnimForm{"Ascii7100", KFbx7Writer::eASCII, "FBX201100"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
