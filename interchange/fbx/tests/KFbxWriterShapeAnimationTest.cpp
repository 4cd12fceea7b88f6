// Blend-shape animation in the file versions without blend-shape channels
// (7100 and 6100): the geometry carries a property named like the channel's
// first target shape with the channel's "DeformPercent" value and keys; the
// channel's own curve stays out of the file, and the write leaves the scene
// as it was. 7200 files keep the curve on the channel.

#include "KFbx6WriterFixture.h"
#include "KitFbxSkinRigFixture.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"

namespace {

struct ShapeAnimForm {
  const char* name;
  bool fbx6;
  const char* tag;
  // The geometry carries the shape's property and curve in the file.
  bool onGeometry;
  // The reader gives the channel its keys back (the FBX 7 reader takes only
  // the value from a 7.1 file's geometry property).
  bool keysReadBack;
};

void PrintTo(const ShapeAnimForm& form, std::ostream* out) { *out << form.name; }

KTime ShapeAnimSecond(int second) {
  KTime time;
  time.SetSeconds(double(second));
  return time;
}

KFbxAnimCurve* ShapeAnimCurve(KFbxProperty property, KFbxAnimLayer* layer, bool create) {
  const KString name = property.GetName();
  return property.GetAnimCurve(layer, name.Text(), nullptr, create);
}

class KitFbxShapeAnimationTest : public KitFbx6WriterTest, public ::testing::WithParamInterface<ShapeAnimForm> {
protected:
  void SetUp() override {
    KitFbx6WriterTest::SetUp();
    mScene = kitfbx::MakeSkinRigScene(mManager, mTruth);
    mMesh = static_cast<KFbxMesh*>(mScene->FindNode(KString("Body"))->GetNodeAttribute());
    mChannel = static_cast<KFbxBlendShape*>(mMesh->GetDeformer(0, 2))->GetChannel(0);
    KFbxAnimStack* stack = KFbxAnimStack::Create(mScene, "Take 001");
    mLayer = KFbxAnimLayer::Create(mScene, "Base");
    stack->AddMember(mLayer);
    KFbxAnimCurve* curve = ShapeAnimCurve(mChannel->DeformPercent, mLayer, true);
    ASSERT_NE(curve, nullptr);
    curve->KeyAdd(ShapeAnimSecond(0));
    curve->KeyAdd(ShapeAnimSecond(1));
    curve->KeySet(0, ShapeAnimSecond(0), 0.0, KFCURVE_INTERPOLATION_LINEAR);
    curve->KeySet(1, ShapeAnimSecond(1), 80.0, KFCURVE_INTERPOLATION_LINEAR);
  }

  std::string Write(const ShapeAnimForm& form, const char* name) {
    return form.fbx6 ? Write6(mScene, name, KFbx6Writer::eASCII, form.tag)
                     : WriteWith(mScene, name, KFbx7Writer::eASCII, form.tag);
  }

  // The scene as the fixture made it: no shape property on the geometry, the
  // channel's curve with its two keys, nothing hidden.
  void ExpectSceneUnchanged() {
    EXPECT_FALSE(mMesh->FindPropertyByName("SmileShape").IsValid());
    EXPECT_EQ(mChannel->DeformPercent.GetDouble(), 25.0);
    KFbxAnimCurveNode* node = mChannel->DeformPercent.GetCurveNode(mLayer);
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(node->GetFlag(1));
    KFbxAnimCurve* curve = node->GetCurve(0);
    ASSERT_NE(curve, nullptr);
    EXPECT_FALSE(curve->GetFlag(1));
    ASSERT_EQ(curve->GetKeyCount(), 2);
    EXPECT_EQ(curve->GetKeyValue(1), 80.0);
    const KFbxClassHandle nodeClass = KFbxAnimCurveNode::ClassId();
    const KFbxClassHandle curveClass = KFbxAnimCurve::ClassId();
    EXPECT_EQ(mScene->GetSrcObjectCount(&nodeClass), 1);
    EXPECT_EQ(mScene->GetSrcObjectCount(&curveClass), 1);
  }

  kitfbx::RigTruth mTruth;
  KFbxScene* mScene = nullptr;
  KFbxMesh* mMesh = nullptr;
  KFbxBlendShapeChannel* mChannel = nullptr;
  KFbxAnimLayer* mLayer = nullptr;
};

TEST_P(KitFbxShapeAnimationTest, ShapeCurveGoesWhereTheVersionHoldsIt) {
  const ShapeAnimForm& form = GetParam();
  const std::string text = kitfbx::ReadText(Write(form, "shape.fbx"));
  ExpectSceneUnchanged();

  // The geometry's own animated property record, with the channel's value.
  const size_t record = text.find("\"SmileShape\", \"Number\"");
  EXPECT_EQ(record != std::string::npos, form.onGeometry) << text;
  if (record != std::string::npos) {
    const std::string line = text.substr(record, text.find('\n', record) - record);
    EXPECT_NE(line.find("\"A+"), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 3), ",25") << line;
  }
  if (form.fbx6) {
    // The take's channel of the model, under the shape's name.
    const std::string take = kitfbx6::BlockOf(text, "Model: \"Model::Body\" {\n\t\t\tVersion: 1.1");
    EXPECT_NE(take.find("Channel: \"SmileShape\""), std::string::npos) << text;
    EXPECT_EQ(text.find("DeformPercent"), std::string::npos);
  } else {
    // One curve node with one curve: on the geometry's property in 7100, on
    // the channel in 7200.
    EXPECT_EQ(kitfbx6::CountOf(text, "AnimationCurveNode: "), 1u) << text;
    EXPECT_NE(text.find(form.onGeometry ? "AnimCurveNode::SmileShape" : "AnimCurveNode::DeformPercent"),
              std::string::npos)
        << text;
  }
}

TEST_P(KitFbxShapeAnimationTest, ExistingGeometryPropertyGetsItsKeysBack) {
  const ShapeAnimForm& form = GetParam();
  mMesh->CreateShapeProperty("SmileShape");
  KFbxProperty own = mMesh->FindPropertyByName("SmileShape");
  const double value = 7.0;
  own.SetValue(&value, eKFbxNumber);
  KFbxAnimCurve* curve = ShapeAnimCurve(own, mLayer, true);
  ASSERT_NE(curve, nullptr);
  curve->KeyAdd(ShapeAnimSecond(2));
  curve->KeySet(0, ShapeAnimSecond(2), 3.0, KFCURVE_INTERPOLATION_CONSTANT);

  Write(form, "existing.fbx");
  EXPECT_EQ(own.GetDouble(), 7.0);
  ASSERT_EQ(curve->GetKeyCount(), 1);
  EXPECT_EQ(curve->GetKeyValue(0), 3.0);
  EXPECT_EQ(ShapeAnimCurve(mChannel->DeformPercent, mLayer, false)->GetKeyCount(), 2);
}

TEST_P(KitFbxShapeAnimationTest, ReadBackGivesTheChannelItsPercentage) {
  const ShapeAnimForm& form = GetParam();
  KFbxScene* read = kitfbx::ImportExpected(mManager, Write(form, "read.fbx"));
  ASSERT_NE(read, nullptr);
  auto* mesh = static_cast<KFbxMesh*>(read->FindNode(KString("Body"))->GetNodeAttribute());
  ASSERT_EQ(mesh->GetDeformerCount(2), 1);
  KFbxBlendShapeChannel* channel = static_cast<KFbxBlendShape*>(mesh->GetDeformer(0, 2))->GetChannel(0);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->DeformPercent.GetDouble(), 25.0);
  if (!form.keysReadBack) return;
  // The keys come back on the channel.
  const KFbxClassHandle layerClass = KFbxAnimLayer::ClassId();
  auto* layer = static_cast<KFbxAnimLayer*>(read->GetSrcObject(&layerClass, 0));
  ASSERT_NE(layer, nullptr);
  KFbxAnimCurve* curve = ShapeAnimCurve(channel->DeformPercent, layer, false);
  ASSERT_NE(curve, nullptr);
  ASSERT_EQ(curve->GetKeyCount(), 2);
  EXPECT_EQ(curve->GetKeyValue(1), 80.0);
  const KFbxClassHandle curveClass = KFbxAnimCurve::ClassId();
  if (!form.onGeometry) {
    // Only there: the scene holds the one curve it was written with.
    EXPECT_EQ(read->GetSrcObjectCount(&curveClass), 1);
    return;
  }
  // The channel's curve is a copy: the geometry's property named like the
  // shape keeps the curve the file gave it.
  const KFbxProperty named = mesh->FindPropertyByName("SmileShape");
  ASSERT_TRUE(named.IsValid());
  KFbxAnimCurve* own = ShapeAnimCurve(named, layer, false);
  ASSERT_NE(own, nullptr);
  ASSERT_EQ(own->GetKeyCount(), 2);
  EXPECT_EQ(own->GetKeyValue(1), 80.0);
  EXPECT_NE(own, curve);
  EXPECT_EQ(read->GetSrcObjectCount(&curveClass), 2);
}

// Without an animation stack the channel's value still reaches the file.
TEST_F(KitFbx6WriterTest, ShapeValueMovesWithoutAnimation) {
  kitfbx::RigTruth truth;
  KFbxScene* scene = kitfbx::MakeSkinRigScene(mManager, truth);
  auto* mesh = static_cast<KFbxMesh*>(scene->FindNode(KString("Body"))->GetNodeAttribute());
  const std::string paths[2] = {WriteWith(scene, "still7.fbx", KFbx7Writer::eASCII, "FBX201100"),
                                Write6(scene, "still6.fbx", KFbx6Writer::eASCII, "")};
  for (const std::string& path : paths) {
    const std::string text = kitfbx::ReadText(path);
    const size_t record = text.find("\"SmileShape\", \"Number\"");
    ASSERT_NE(record, std::string::npos) << text;
    EXPECT_EQ(text.substr(text.find('\n', record) - 3, 3), ",25") << path;
  }
  EXPECT_FALSE(mesh->FindPropertyByName("SmileShape").IsValid());
}

INSTANTIATE_TEST_SUITE_P(Forms, KitFbxShapeAnimationTest,
                         ::testing::Values(ShapeAnimForm{"Fbx7100", false, "FBX201100", true, false},
                                           ShapeAnimForm{"Fbx7200", false, "", false, true},
                                           ShapeAnimForm{"Fbx6100", true, "", true, true},
                                           ShapeAnimForm{"Fbx6100v7", true, "FBX200900v7", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
