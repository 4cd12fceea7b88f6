/*
 * These tests cover skeleton and light attributes: their property tables, the state that depends
 * on the skeleton kind, copying, root detection, inherit type repair and attached textures.
 * ExpectPropertyTable compares an object with a list of ExpectedProperty rows by position, and
 * both the fresh and the restored light go through it with the same LightTable. The hierarchy
 * tests attach attributes to nodes first and link the nodes afterwards, since the answers depend
 * on what the parent node carries. The deep chain is built and walked on the fixture's small stack
 * thread.
 */
#include "interchange/scene/nodes/KFbxLight.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNull.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/nodes/KFbxSkeleton.h"
#include "interchange/scene/materials/KFbxTexture.h"
#include "interchange/scene/tests/KFbxSceneTestFixture.h"

#include <string>
#include <vector>

namespace {

using KitSkeletonLightTest = KitSceneTest;

// One expected property: name, data type name, flags and the default read
// as a number (x of a vector) or, for vectors, its three components.
struct ExpectedProperty {
  const char* name;
  const char* type;
  // Compared for the bits 0x01, 0x20 and 0x40; a row value using another bit would go unnoticed.
  uint32_t flags;
  // A shorter initializer leaves the remaining components at 0, so {100.0} is enough for a number,
  // but a colour has to spell out its non-zero components.
  double value[3];
  std::vector<std::string> enumTexts;
};

// The ASSERT checks return from this helper, not from the calling test, which goes on after a
// failure here. That form of assertion also requires the helper to return void.
void ExpectPropertyTable(const KFbxObject* object, const std::vector<ExpectedProperty>& rows) {
  KFbxPropertyIterator it(object);
  size_t index = 0;
  for (it.First(); !it.AtEnd(); it.Next(), ++index) {
    ASSERT_LT(index, rows.size()) << "extra property " << it.property.GetName().Text();
    const ExpectedProperty& row = rows[index];
    const KFbxProperty& p = it.property;
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(p.GetName().Text(), row.name);
    EXPECT_STREQ(p.GetDataType().GetName(), row.type);
    // Checked in both directions: a flag the row lists must be present, and one it leaves out must
    // be absent.
    for (uint32_t bit : {0x01u, 0x20u, 0x40u})
      EXPECT_EQ(p.HasFlag(bit), (row.flags & bit) != 0) << bit;
    const std::string type = row.type;
    if (type == "Color" || type == "Vector") {
      const KFbxVector4 v = KitVectorOf(p);
      for (int i = 0; i < 3; ++i)
        EXPECT_EQ(v[i], row.value[i]);
    } else if (type == "Bool") {
      EXPECT_EQ(KFbxPropertyBool::Get(p), row.value[0] != 0.0);
    } else if (type == "Enum") {
      EXPECT_EQ(KFbxPropertyEnum::Get(p), int(row.value[0]));
      // Has to match before the loop, which asks the property for as many texts as the row lists.
      ASSERT_EQ(p.GetEnumCount(), int(row.enumTexts.size()));
      for (size_t e = 0; e < row.enumTexts.size(); ++e)
        EXPECT_STREQ(p.GetEnumValue(int(e)), row.enumTexts[e].c_str());
    } else if (type == "KString") {
      // Strings are expected to be empty whatever the row's value says.
      EXPECT_STREQ(p.GetString().Text(), "");
    } else {
      // Types not named above end up here and are read as numbers, so a row with a new type needs
      // a branch of its own if it cannot be read that way.
      EXPECT_EQ(KFbxPropertyNumber::Get(p), row.value[0]);
    }
  }
  EXPECT_EQ(index, rows.size());
}

TEST_F(KitSkeletonLightTest, SkeletonPropertyTable) {
  KFbxSkeleton* skeleton = KFbxSkeleton::Create(mManager, "joint");
  ASSERT_NE(skeleton, nullptr);
  EXPECT_EQ(skeleton->GetAttributeType(), int(eKFbxSkeleton));
  ExpectPropertyTable(skeleton, {{"Color", "Color", 0x20, {0.8, 0.8, 0.8}, {}},
                                 {"Size", "Number", 0, {100.0}, {}},
                                 {"LimbLength", "Number", 0x40, {1.0}, {}}});
  // The defaults just checked do not count as set: these two report explicit assignment, not
  // whether a value exists.
  EXPECT_FALSE(skeleton->GetSkeletonTypeIsSet());
  EXPECT_FALSE(skeleton->GetLimbNodeColorIsSet());
}

TEST_F(KitSkeletonLightTest, SkeletonKindsNameFlagsAndColor) {
  // Kind 3 behaves like kind 0 in name and flags. Kind 9 has no name or flags, yet it is stored
  // and read back as given, so the setter does not clamp it. In the notSaved rows the Color
  // property carries flag 0x20 and a limb colour is refused.
  const struct {
    int kind;
    const char* typeName;
    std::vector<std::string> flags;
    bool notSaved;
  } cases[] = {
      {0, "Root", {"Null", "Skeleton", "Root"}, true},
      {1, "Limb", {"Skeleton"}, false},
      {2, "LimbNode", {"Skeleton"}, false},
      {3, "Root", {"Null", "Skeleton", "Root"}, true},
      {9, "", {}, true},
  };
  KFbxSkeleton* skeleton = KFbxSkeleton::Create(mManager, "joint");
  // One skeleton serves all the cases, so the Reset at the end of a pass matters: without it the
  // set state and limb colour would carry over into the next kind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    skeleton->SetSkeletonType(c.kind);
    EXPECT_EQ(int(skeleton->GetSkeletonType()), c.kind);
    EXPECT_TRUE(skeleton->GetSkeletonTypeIsSet());
    EXPECT_STREQ(skeleton->GetTypeName(), c.typeName);
    KStringList flags = skeleton->GetTypeFlags();
    ASSERT_EQ(flags.GetCount(), int(c.flags.size()));
    for (size_t i = 0; i < c.flags.size(); ++i)
      EXPECT_STREQ(flags.GetStringAt(int(i)), c.flags[i].c_str());
    EXPECT_EQ(skeleton->Color.HasFlag(0x20), c.notSaved);
    // The limb colour is taken only by limbs and limb nodes.
    const bool taken = skeleton->SetLimbNodeColor(KFbxColor(0.1, 0.2, 0.3));
    EXPECT_EQ(taken, !c.notSaved);
    // Nothing was set before this call in the pass, so the state equals the result: a refused
    // colour must not mark the colour as set.
    EXPECT_EQ(skeleton->GetLimbNodeColorIsSet(), taken);
    skeleton->Reset();
    // Holds for the limb kinds too, where 0.1, 0.2, 0.3 had just been taken, so Reset brings back
    // the default grey and not merely the set state.
    EXPECT_EQ(skeleton->GetLimbNodeColor(), KFbxColor(0.8, 0.8, 0.8));
    EXPECT_FALSE(skeleton->GetSkeletonTypeIsSet());
  }
}

TEST_F(KitSkeletonLightTest, SkeletonCopyTakesKindLengthAndColor) {
  KFbxSkeleton* source = KFbxSkeleton::Create(mManager, "a");
  // The kind is set before the limb colour because a root kind would refuse the colour.
  source->SetSkeletonType(eKFbxSkeletonLimb);
  const double length = 7.5;
  source->LimbLength.SetValue(&length, eKFbxNumber);
  ASSERT_TRUE(source->SetLimbNodeColor(KFbxColor(0.2, 0.4, 0.6)));
  KFbxSkeleton* copy = KFbxSkeleton::Create(mManager, "b");
  copy->Copy(*source);
  EXPECT_EQ(copy->GetSkeletonType(), eKFbxSkeletonLimb);
  EXPECT_TRUE(copy->GetSkeletonTypeIsSet());
  EXPECT_TRUE(copy->GetLimbNodeColorIsSet());
  EXPECT_EQ(KFbxPropertyNumber::Get(copy->LimbLength), 7.5);
  EXPECT_EQ(copy->GetLimbNodeColor(), KFbxColor(0.2, 0.4, 0.6));
  // A new skeleton has 0x20 on Color, as the property table shows. Its absence here means the copy
  // took over the flag state that goes with the limb kind as well.
  EXPECT_FALSE(copy->Color.HasFlag(0x20));
}

TEST_F(KitSkeletonLightTest, IsSkeletonRootLooksAtTheParentsAttribute) {
  KFbxSkeleton* loose = KFbxSkeleton::Create(mManager, "loose");
  // A skeleton attached to no node is not a root, unlike one whose node merely has no parent,
  // which is the last case below.
  EXPECT_FALSE(loose->IsSkeletonRoot());

  // parent carrying another attribute kind, parent carrying a skeleton, no parent.
  KFbxNode* other = KFbxNode::Create(mManager, "other");
  other->SetNodeAttribute(KFbxNull::Create(mManager, "null"));
  KFbxNode* bone = KFbxNode::Create(mManager, "bone");
  bone->SetNodeAttribute(KFbxSkeleton::Create(mManager, "boneAttr"));
  KFbxNode* alone = KFbxNode::Create(mManager, "alone");
  const struct {
    KFbxNode* parent;
    bool root;
  } cases[] = {{other, true}, {bone, false}, {nullptr, true}};
  for (const auto& c : cases) {
    KFbxNode* node = KFbxNode::Create(mManager, "child");
    KFbxSkeleton* skeleton = KFbxSkeleton::Create(mManager, "childAttr");
    node->SetNodeAttribute(skeleton);
    if (c.parent) ASSERT_TRUE(c.parent->AddChild(node));
    // The name is streamed for the failure message; the null parent needs its own text since there
    // is no node to ask.
    EXPECT_EQ(skeleton->IsSkeletonRoot(), c.root) << (c.parent ? c.parent->GetName() : "none");
    EXPECT_EQ(node->GetSkeleton(), skeleton);
  }
  // A node without an attribute gives null instead of a skeleton.
  EXPECT_EQ(alone->GetSkeleton(), nullptr);
}

TEST_F(KitSkeletonLightTest, FixOldSkeletonInheritanceOnlyUnderNonSkeletons) {
  KFbxScene* scene = KFbxScene::Create(mManager, "");
  // Inherit type 2 becomes 1 when all conditions meet: the node is marked as old, carries a
  // skeleton, and its parent does not. The first row meets them all; each later row breaks one
  // condition and must keep its value, including 0 in the row with another inherit type.
  const struct {
    const char* label;
    bool old;
    bool skeletonParent;
    bool skeletonChild;
    int inherit;
    int expected;
  } cases[] = {{"old joint under a null", true, false, true, 2, 1},
               {"old joint under a joint", true, true, true, 2, 2},
               {"new file", false, false, true, 2, 2},
               {"other inherit type", true, false, true, 0, 0},
               {"no skeleton", true, false, false, 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    KFbxNode* parent = KFbxNode::Create(mManager, "parent");
    if (c.skeletonParent)
      parent->SetNodeAttribute(KFbxSkeleton::Create(mManager, ""));
    else
      parent->SetNodeAttribute(KFbxNull::Create(mManager, ""));
    KFbxNode* middle = KFbxNode::Create(mManager, "middle");
    KFbxNode* child = KFbxNode::Create(mManager, "child");
    if (c.skeletonChild) child->SetNodeAttribute(KFbxSkeleton::Create(mManager, ""));
    child->SetInheritType(c.inherit);
    child->mOldVersion = c.old;
    // Depth first: the joint sits two levels below the root.
    ASSERT_TRUE(scene->GetRootNode()->AddChild(middle));
    ASSERT_TRUE(middle->AddChild(parent));
    ASSERT_TRUE(parent->AddChild(child));
    // The scene is shared, so chains from earlier cases still hang below the root and are walked
    // again. This does not disturb the results, because each pass reads the child it has just
    // made.
    scene->FixOldSkeletonInheritance(scene->GetRootNode());
    EXPECT_EQ(KFbxPropertyEnum::Get(child->InheritType), c.expected);
  }
}

// A file may hold a hierarchy of any depth: the walk keeps to a small stack
// and still reaches the old joint at the end of the chain.
TEST_F(KitSkeletonLightTest, FixOldSkeletonInheritanceReachesTheEndOfADeepChain) {
  // The lambda captures by reference, which works because the helper joins the thread before it
  // returns. The chain is also built inside it, so adding a child must not recurse through the
  // ancestors either.
  ASSERT_TRUE(KitRunOnSmallStack([&] {
    KFbxScene* scene = KFbxScene::Create(mManager, "");
    KFbxNode* parent = scene->GetRootNode();
    for (int i = 0; i < kKitDeepChain; ++i) {
      KFbxNode* link = KFbxNode::Create(mManager, "link");
      parent->AddChild(link);
      parent = link;
    }
    KFbxNode* joint = KFbxNode::Create(mManager, "joint");
    joint->SetNodeAttribute(KFbxSkeleton::Create(mManager, ""));
    joint->SetInheritType(2);
    joint->mOldVersion = true;
    parent->AddChild(joint);
    scene->FixOldSkeletonInheritance(scene->GetRootNode());
    // The last link carries no attribute at all, and that counts as a parent without a skeleton: 2
    // turns into 1.
    EXPECT_EQ(KFbxPropertyEnum::Get(joint->InheritType), 1);
  }));
}

// Lists the light's properties in creation order with their defaults. It is used for new lights
// and again after RestoreDefaults, so a changed default is edited here once.
std::vector<ExpectedProperty> LightTable() {
  return {{"Color", "Color", 0x01, {1, 1, 1}, {}},
          {"LightType", "Enum", 0, {0}, {"Point Light", "Infinite Light", "Spot Light"}},
          {"CastLightOnObject", "Bool", 0, {1}, {}},
          {"DrawVolumetricLight", "Bool", 0, {1}, {}},
          {"DrawGroundProjection", "Bool", 0, {1}, {}},
          {"DrawFrontFacingVolumetricLight", "Bool", 0, {0}, {}},
          {"Intensity", "Number", 0x01, {100}, {}},
          {"HotSpot", "Number", 0x01, {0}, {}},
          {"Cone angle", "Number", 0x01, {45}, {}},
          {"Fog", "Number", 0x01, {50}, {}},
          {"DecayType", "Enum", 0, {0}, {"None", "Linear", "Quadratic", "Cubic"}},
          {"DecayStart", "Number", 0x01, {0}, {}},
          {"FileName", "KString", 0, {0}, {}},
          {"EnableNearAttenuation", "Bool", 0, {0}, {}},
          {"NearAttenuationStart", "Number", 0x01, {0}, {}},
          {"NearAttenuationEnd", "Number", 0x01, {0}, {}},
          {"EnableFarAttenuation", "Bool", 0, {0}, {}},
          {"FarAttenuationStart", "Number", 0x01, {0}, {}},
          {"FarAttenuationEnd", "Number", 0x01, {0}, {}},
          {"CastShadows", "Bool", 0, {0}, {}},
          {"ShadowColor", "Color", 0x01, {0, 0, 0}, {}}};
}

// Colour is changed on the first light before the second is created, so the second pass through
// the table also shows that a value set on one light does not leak into the defaults of its class.
// Reading 0.5 through the base pointer shows that light and attribute share one Color property
// rather than each having its own.
TEST_F(KitSkeletonLightTest, LightPropertyTableAndSharedColor) {
  // The second light of the class reads the class's defaults too.
  for (const char* name : {"first", "second"}) {
    KFbxLight* light = KFbxLight::Create(mManager, name);
    ASSERT_NE(light, nullptr);
    SCOPED_TRACE(name);
    EXPECT_EQ(light->GetAttributeType(), int(eKFbxLight));
    KStringList flags = light->GetTypeFlags();
    ASSERT_EQ(flags.GetCount(), 1);
    EXPECT_STREQ(flags.GetStringAt(0), "Light");
    ExpectPropertyTable(light, LightTable());
    KitSetVector(light->Color, 0.25, 0.5, 0.75);
    KFbxNodeAttribute* base = light;
    EXPECT_EQ(KitVectorOf(base->Color)[1], 0.5);
  }
}

TEST_F(KitSkeletonLightTest, TextureSourcesByIndex) {
  KFbxLight* light = KFbxLight::Create(mManager, "spot");
  KFbxFileTexture* first = KFbxFileTexture::Create(mManager, "first");
  KFbxFileTexture* second = KFbxFileTexture::Create(mManager, "second");
  // A source that is no texture is connected first on purpose: index 0 must still give the first
  // texture, so the index counts textures, not sources.
  ASSERT_TRUE(light->ConnectSrcObject(KFbxObject::Create(mManager, "plain")));
  ASSERT_TRUE(light->AttachTexture(first));
  ASSERT_TRUE(light->AttachTexture(second));
  EXPECT_EQ(KFbxGetTextureAt(light, 0), first);
  EXPECT_EQ(KFbxGetTextureAt(light, 1), second);
  // Past the last texture, and for a null object, the lookup returns null.
  EXPECT_EQ(KFbxGetTextureAt(light, 2), nullptr);
  EXPECT_EQ(KFbxGetTextureAt(nullptr, 0), nullptr);
  EXPECT_EQ(light->GetAttachedTexture(), first);
}

TEST_F(KitSkeletonLightTest, LightRestoreDefaultsKeepsTheTexture) {
  KFbxLight* light = KFbxLight::Create(mManager, "spot");
  EXPECT_EQ(light->GetAttachedTexture(), nullptr);
  KFbxFileTexture* texture = KFbxFileTexture::Create(mManager, "gobo");
  ASSERT_TRUE(light->AttachTexture(texture));
  EXPECT_EQ(light->GetAttachedTexture(), texture);

  // SetValue takes the address of its value, hence the named locals. The values differ from the
  // defaults in LightTable, for example 3 against 100 for Intensity, so a property that was not
  // restored shows up in the comparison.
  const int32_t spot = eKFbxLightSpot, cubic = eKFbxLightDecayCubic;
  const double intensity = 3.0;
  const bool yes = true;
  const KString file("gobo.png");
  light->LightType.SetValue(&spot, eKFbxEnum);
  light->DecayType.SetValue(&cubic, eKFbxEnum);
  light->Intensity.SetValue(&intensity, eKFbxNumber);
  light->CastShadows.SetValue(&yes, eKFbxBool);
  light->FileName.SetValue(&file, eKFbxString);
  KitSetVector(light->ShadowColor, 1, 0, 0);
  KitSetVector(light->Color, 0, 0, 1);
  light->RestoreDefaults();
  ExpectPropertyTable(light, LightTable());
  // The texture is a connection and not a property value, so restoring the defaults leaves it
  // attached.
  EXPECT_EQ(light->GetAttachedTexture(), texture);
}

}  // namespace
