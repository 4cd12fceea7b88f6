// The name-clash renaming around FBX 6 files: unique names on encoding, the
// original names back on decoding.

#include "KitFbxWriterFixture.h"

#include "interchange/fbx/common/KFbxNameClashStrategy.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(KFbxNameClashStrategy, EncodedNamesAreUniqueAndDecodeBack) {
  KFbxNameClashStrategy strategy;
  const auto encode = [&](const char* text, bool* changed = nullptr) {
    KFbxNameParts name(text);
    const bool result = strategy.EncodeName(name, false);
    if (changed) *changed = result;
    return std::string(name.GetCurrentName());
  };
  bool changed = true;
  EXPECT_EQ(encode("Arm", &changed), "Arm");
  EXPECT_FALSE(changed);
  EXPECT_EQ(encode("Arm", &changed), "Arm_ncl1_1");
  EXPECT_TRUE(changed);
  EXPECT_EQ(encode("Arm"), "Arm_ncl1_2");
  // Scene-like names get the process-wide counter, one value each.
  const std::string first = encode("scene");
  const std::string second = encode("SCENE");
  ASSERT_EQ(first.rfind("scene_ncl1_", 0), 0u) << first;
  ASSERT_EQ(second.rfind("SCENE_ncl1_", 0), 0u) << second;
  EXPECT_EQ(std::stoi(second.substr(11)), std::stoi(first.substr(11)) + 1);
  KFbxNameParts spaced("ns:Arm");
  strategy.EncodeName(spaced, false);
  EXPECT_STREQ(spaced.GetNameSpace(), "ns");
  KFbxNameParts skipped("Scene");
  EXPECT_FALSE(strategy.EncodeName(skipped, true));
  strategy.Clear();
  EXPECT_EQ(encode("Arm"), "Arm");

  // A name the renaming would make is passed over when an object already
  // holds it, however many times the base name comes.
  strategy.Clear();
  EXPECT_EQ(encode("Leg_ncl1_1"), "Leg_ncl1_1");
  EXPECT_EQ(encode("Leg_ncl1_3"), "Leg_ncl1_3");
  EXPECT_EQ(encode("Leg"), "Leg");
  EXPECT_EQ(encode("Leg"), "Leg_ncl1_2");
  EXPECT_EQ(encode("Leg"), "Leg_ncl1_4");
  EXPECT_EQ(encode("Leg_ncl1_2"), "Leg_ncl1_2_ncl1_1");
  strategy.Clear();

  const struct {
    const char* read;
    const char* decoded;
  } rows[] = {{"Arm_ncl1_1", "Arm"},        {"Arm(3)", "Arm"},
              {"Arm(x3)", "Arm(x3)"},       {"Arm", "Arm"},
              {"Arm_ncl1_x", "Arm_ncl1_x"}, {"arm_ncl1_2_ncl2_lu1", "Arm"},
              {"ARM_ncl2_ul6", "Arm"}};
  for (const auto& row : rows) {
    KFbxNameParts name(row.read);
    EXPECT_EQ(strategy.DecodeName(name), std::string(row.read) != row.decoded) << row.read;
    EXPECT_STREQ(name.GetCurrentName(), row.decoded) << row.read;
  }
}

TEST(KFbxNameClashStrategy, ScenesEncodeAndDecodeInPlace) {
  KFbxKitManager* manager = KFbxKitManager::Create();
  KFbxScene* scene = KFbxScene::Create(manager, "clash");
  KFbxNode* root = scene->GetRootNode();
  KFbxNode* first = kitfbx::AddNode(scene, root, "Arm", nullptr);
  KFbxNode* second = kitfbx::AddNode(scene, root, "Arm", nullptr);
  KFbxSurfacePhong* material = KFbxSurfacePhong::Create(scene, "Arm");
  KFbxNameClashStrategy encoder;
  EXPECT_TRUE(encoder.EncodeScene(scene));
  EXPECT_STREQ(first->GetName(), "Arm");
  EXPECT_STREQ(second->GetName(), "Arm_ncl1_1");
  // Names are unique across the handled classes.
  EXPECT_STREQ(material->GetName(), "Arm_ncl1_2");
  KFbxNameClashStrategy decoder;
  EXPECT_TRUE(decoder.DecodeScene(scene));
  EXPECT_STREQ(second->GetName(), "Arm");
  EXPECT_STREQ(material->GetName(), "Arm");
  EXPECT_FALSE(decoder.DecodeScene(scene));

  // A numbered name that an object of the scene holds stays its own, also
  // when its holder comes after the duplicates.
  KFbxScene* held = KFbxScene::Create(manager, "held");
  std::vector<KFbxNode*> boxes;
  for (const char* name : {"Box", "Box", "Box_ncl1_1"})
    boxes.push_back(kitfbx::AddNode(held, held->GetRootNode(), name, nullptr));
  KFbxNameClashStrategy numbering;
  EXPECT_TRUE(numbering.EncodeScene(held));
  EXPECT_STREQ(boxes[0]->GetName(), "Box");
  EXPECT_STREQ(boxes[1]->GetName(), "Box_ncl1_2");
  EXPECT_STREQ(boxes[2]->GetName(), "Box_ncl1_1");
  manager->Destroy();
}

}  // namespace
