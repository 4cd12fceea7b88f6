// The animation sampler: reading sources, keys of each interpolation, the
// matrix output, the writer's ids and hostile counts.
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/animation/KFCurveKey.h"
#include "interchange/formats/collada/KColladaAnimationSampler.h"
#include "interchange/formats/collada/KColladaDocument.h"
#include "interchange/formats/collada/tests/KitColladaFixture.h"

#include <libxml/parser.h>

#include <map>

namespace {

// Most tests parse a small "animation" element, let the sampler read it and check the keys it puts
// on curves of one node; the last goes the other way, from a curve to XML and back. SetUp makes
// the scene, node, take and layer that the curves need. Animation refills mSources with the
// elements of the text it has just parsed, and Read looks up its inputs there by id. Both the map
// and the returned element point into mDocument, so they are good only until the next Animation
// call or TearDown.
class KColladaSamplerTest : public KitColladaTest {
protected:
  void SetUp() override {
    KitColladaTest::SetUp();
    mScene = KFbxScene::Create(mManager, "scene");
    mNode = KFbxNode::Create(mScene, "node");
    mScene->GetRootNode()->AddChild(mNode);
    ASSERT_TRUE(KFbxCreateAnimStack(mScene, "Take 001"));
    // The curves hang on this layer. The name must be the one the stack was created with, and the
    // assertion ends the set-up if the new stack brought no layer along.
    mLayer = static_cast<KFbxAnimLayer*>(KFbxFindAnimStack(mScene, "Take 001")->GetMember(KFbxAnimLayer::ClassId(), 0));
    ASSERT_NE(mLayer, nullptr);
  }
  void TearDown() override {
    // A test that never called Animation has no document to free. The pointers in mSources end
    // with the tree.
    if (mDocument) xmlFreeDoc(mDocument);
    KitColladaTest::TearDown();
  }
  // An "animation" element with the given sources (their ids input, output,
  // interp, intan, outtan are bound when present).
  xmlNode* Animation(const std::string& sources, const std::string& inputs) {
    // The channel's target is the same for every test and does not choose the curve: each test
    // hands ToCurve its own curve or component.
    const std::string text = "<animation id=\"anim\">" + sources + "<sampler id=\"s\">" + inputs +
                             "</sampler><channel source=\"#s\" target=\"node/translate.X\"/></animation>";
    // A second call in the same test drops the first document, so elements returned earlier must
    // not be used after it.
    if (mDocument) xmlFreeDoc(mDocument);
    // The tree keeps nothing of the local string, "a.xml" is just a name for parser messages, and
    // XML_PARSE_NONET forbids network access.
    mDocument = xmlReadMemory(text.data(), int(text.size()), "a.xml", nullptr, XML_PARSE_NONET);
    xmlNode* root = xmlDocGetRootElement(mDocument);
    // The old entries point into the freed document and have to go before the new ones come in. A
    // text that does not parse gives a null root, which leaves the map empty.
    mSources.clear();
    for (xmlNode* source = KColladaFindChild(root, "source"); source;
         source = KColladaFindChild(root, "source", source))
      mSources[KColladaGetAttribute(source, "id")] = source;
    return root;
  }
  // Count and stride are written as given and not measured from the values, so a test can announce
  // more elements than the array holds.
  static std::string Source(const char* id, const char* values, int count, int stride, bool names = false) {
    const char* tag = names ? "Name_array" : "float_array";
    return std::string("<source id=\"") + id + "\"><" + tag + ">" + values + "</" + tag +
           "><technique_common><accessor count=\"" + std::to_string(count) + "\" stride=\"" + std::to_string(stride) +
           "\"/></technique_common></source>";
  }
  // The ids are fixed here, so the sources of a test must be named input, output, interp, intan
  // and outtan to be found.
  static std::string Inputs(bool interpolation, bool tangents) {
    std::string text = "<input semantic=\"INPUT\" source=\"#input\"/><input semantic=\"OUTPUT\" source=\"#output\"/>";
    if (interpolation) text += "<input semantic=\"INTERPOLATION\" source=\"#interp\"/>";
    if (tangents)
      text += "<input semantic=\"IN_TANGENT\" source=\"#intan\"/><input semantic=\"OUT_TANGENT\" source=\"#outtan\"/>";
    return text;
  }
  // The last argument asks for the curve to be made when the channel has none; the matrix test
  // passes false to find only what the sampler made.
  KFbxAnimCurve* Curve(const char* channel) {
    return KColladaGetChannelCurve(mNode->LclTranslation, mLayer, channel, true);
  }

  KFbxScene* mScene = nullptr;
  KFbxNode* mNode = nullptr;
  KFbxAnimLayer* mLayer = nullptr;
  // Owned by the fixture; replaced by Animation and freed in TearDown.
  xmlDoc* mDocument = nullptr;
  std::map<KString, xmlNode*> mSources;
};

// Interpolation names pair with keys by index: LINEAR goes to key 0 and STEP to key 1, which
// becomes a constant key.
TEST_F(KColladaSamplerTest, LinearThenStep) {
  KColladaAnimationSampler sampler;
  sampler.Read(Animation(Source("input", "0 1", 2, 1) + Source("output", "5 7", 2, 1) +
                             Source("interp", "LINEAR STEP", 2, 1, true),
                         Inputs(true, false)),
               mSources);
  KFbxAnimCurve* curve = Curve("X");
  // Component 0 of each output row, multiplied by 1.0, becomes the key value.
  sampler.ToCurve(curve, 0, 1.0);
  ASSERT_EQ(curve->GetKeyCount(), 2);
  EXPECT_EQ(curve->GetKeyInterpolation(0), uint32_t(KFCURVE_INTERPOLATION_LINEAR));
  EXPECT_EQ(curve->GetKeyInterpolation(1), uint32_t(KFCURVE_INTERPOLATION_CONSTANT));
  EXPECT_EQ(curve->GetKeyConstantMode(1), 0u);
  EXPECT_FLOAT_EQ(curve->GetKeyValue(1), 7.0f);
  EXPECT_DOUBLE_EQ(curve->GetKeyTime(1).GetSeconds(), 1.0);
}

TEST_F(KColladaSamplerTest, BezierRows) {
  // Key 0 BEZIER with an out-tangent point at its own time, key 1 LINEAR.
  KColladaAnimationSampler sampler;
  // With stride 2 each tangent row is a time and a value: key 0 gets the out point (0, 1) and key
  // 1 the in point (1.5, 3).
  sampler.Read(Animation(Source("input", "0 2", 2, 1) + Source("output", "0 4", 2, 1) +
                             Source("interp", "BEZIER LINEAR", 2, 1, true) + Source("intan", "0 0 1.5 3", 2, 2) +
                             Source("outtan", "0 1 3 4", 2, 2),
                         Inputs(true, true)),
               mSources);
  KFbxAnimCurve* curve = Curve("X");
  sampler.ToCurve(curve, 0, 1.0);
  ASSERT_EQ(curve->GetKeyCount(), 2);
  EXPECT_EQ(curve->GetKeyInterpolation(0), uint32_t(KFCURVE_INTERPOLATION_CUBIC));
  EXPECT_EQ(curve->GetKeyTangentMode(0), uint32_t(KFCURVE_TANGEANT_USER));
  // The out point lies 0 seconds after its key, so value over time would divide 1 by 0; the slope
  // is expected to be 0 instead.
  EXPECT_FLOAT_EQ(curve->GetKeyRightSlope(0), 0.0f);
  EXPECT_LT(curve->GetKeyRightWeight(0), 0.001f);  // the kit's smallest weight
  // The next key is LINEAR: the straight slope, its in tangent ignored.
  EXPECT_FLOAT_EQ(curve->GetKeyLeftSlope(1), 2.0f);
}

TEST_F(KColladaSamplerTest, UnknownInterpolationWarnsAndStrideThreeSplits) {
  KColladaAnimationSampler sampler;
  // Nine values of stride 3 make three rows; component 0 takes 1, 4 and 7, and the scale of 2
  // turns them into 2, 8 and 14.
  sampler.Read(Animation(Source("input", "0 1 2", 3, 1) + Source("output", "1 2 3 4 5 6 7 8 9", 3, 3) +
                             Source("interp", "CARDINAL CARDINAL CARDINAL", 3, 1, true),
                         Inputs(true, false)),
               mSources);
  EXPECT_EQ(sampler.GetOutputStride(), 3);
  std::vector<KString> warnings;
  KFbxAnimCurve* x = Curve("X");
  sampler.ToCurve(x, 0, 2.0, [&](const KString& text) { warnings.push_back(text); });
  ASSERT_EQ(x->GetKeyCount(), 3);
  EXPECT_FLOAT_EQ(x->GetKeyValue(0), 2.0f);
  EXPECT_FLOAT_EQ(x->GetKeyValue(1), 8.0f);
  EXPECT_FLOAT_EQ(x->GetKeyValue(2), 14.0f);
  // Must stop the test when empty, since the next check reads the first warning.
  ASSERT_FALSE(warnings.empty());
  EXPECT_STREQ(warnings[0].Text(),
               "This interpolation type is not supported: CARDINAL It will be interpreted as BEZIER.");
}

TEST_F(KColladaSamplerTest, CountsAboveTheArraysWriteOnlyHeldKeys) {
  KColladaAnimationSampler sampler;
  // The accessors claim a billion and two billion elements, but three times and two values are
  // held, so two keys can be paired. Loops and buffers must follow the arrays, not the counts.
  sampler.Read(
      Animation(Source("input", "0 1 2", 1000000000, 1) + Source("output", "5 6", 2000000000, 1), Inputs(false, false)),
      mSources);
  KFbxAnimCurve* curve = Curve("X");
  sampler.ToCurve(curve, 0, 1.0);
  EXPECT_EQ(curve->GetKeyCount(), 2);
  // A component past the output stride writes nothing.
  KFbxAnimCurve* y = Curve("Y");
  // The output has stride 1, so its only component is 0 and component 5 does not exist.
  sampler.ToCurve(y, 5, 1.0);
  EXPECT_EQ(y->GetKeyCount(), 0);
}

TEST_F(KColladaSamplerTest, MatrixOutputWritesNineCurves) {
  KColladaAnimationSampler sampler;
  // Each key is 16 numbers written row by row, with the translation at the end of the first three
  // rows: (1, 2, 3) with scale 1 at key 0, (4, 5, 6) with scale 2 at key 1.
  sampler.Read(
      Animation(Source("input", "0 1", 2, 1) +
                    Source("output", "1 0 0 1  0 1 0 2  0 0 1 3  0 0 0 1   2 0 0 4  0 2 0 5  0 0 2 6  0 0 0 1", 2, 16),
                Inputs(false, false)),
      mSources);
  sampler.ToTransformCurves(mNode, mLayer, 1.0);
  KFbxAnimCurve* tx = KColladaGetChannelCurve(mNode->LclTranslation, mLayer, "X", false);
  KFbxAnimCurve* sz = KColladaGetChannelCurve(mNode->LclScaling, mLayer, "Z", false);
  ASSERT_NE(tx, nullptr);
  ASSERT_NE(sz, nullptr);
  EXPECT_FLOAT_EQ(tx->GetKeyValue(1), 4.0f);
  EXPECT_FLOAT_EQ(sz->GetKeyValue(0), 1.0f);
  EXPECT_FLOAT_EQ(sz->GetKeyValue(1), 2.0f);
}

TEST_F(KColladaSamplerTest, WriteIdsAndNoTangentsWithoutCubicKeys) {
  KFbxAnimCurve* curve = Curve("X");
  curve->BeginKeyChanges();
  for (int i = 0; i < 2; ++i) {
    KTime time;
    time.SetSeconds(i);
    // SetKey needs the index that AddKeyAt returns for the time.
    const int index = curve->AddKeyAt(time);
    curve->SetKey(index, time, float(i), KFCURVE_INTERPOLATION_LINEAR);
  }
  curve->EndKeyChanges();
  KColladaAnimationSampler sampler;
  sampler.FromCurve(curve, 1.0);
  // Both keys are linear, so there are no tangents to store, and the written element must have no
  // "intan" source either.
  EXPECT_FALSE(sampler.HasTangents());
  xmlDoc* document = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
  xmlNode* root = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>("library_animations"));
  xmlDocSetRootElement(document, root);
  // The two names are joined with "-" for ids and with "/" for the channel's target.
  xmlNode* animation = sampler.Write(root, "Box", "translate.X");
  ASSERT_NE(animation, nullptr);
  EXPECT_NE(KColladaFindChildByAttribute(animation, "id", "Box-translate.X"), nullptr);
  EXPECT_NE(KColladaFindChildByAttribute(animation, "id", "Box-translate.X-input"), nullptr);
  EXPECT_EQ(KColladaFindChildByAttribute(animation, "id", "Box-translate.X-intan"), nullptr);
  EXPECT_STREQ(KColladaGetAttribute(KColladaFindChild(animation, "channel"), "target").Text(), "Box/translate.X");
  // The written animation reads back.
  std::map<KString, xmlNode*> sources;
  // A map of its own, because mSources describes the fixture's document and not this one.
  for (xmlNode* source = KColladaFindChild(animation, "source"); source;
       source = KColladaFindChild(animation, "source", source))
    sources[KColladaGetAttribute(source, "id")] = source;
  KColladaAnimationSampler again;
  again.Read(animation, sources);
  EXPECT_EQ(again.GetKeyCount(), 2);
  EXPECT_EQ(again.GetValues(), (std::vector<double>{0, 1}));
  EXPECT_STREQ(again.GetInterpolations()[1].Text(), "LINEAR");
  xmlFreeDoc(document);
}

}  // namespace
