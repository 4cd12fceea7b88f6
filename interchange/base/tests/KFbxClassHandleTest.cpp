#include "interchange/base/objects/KFbxClassHandle.h"
#include "interchange/base/tests/KitCountingHooks.h"

#include <gtest/gtest.h>

namespace {
int gCreateCalls = 0;
const char* gLastType = nullptr;

KFbxObject* FakeCreate(KFbxKitManager*, const char*, const KFbxObject*, const char* type, const char*) {
  ++gCreateCalls;
  gLastType = type;
  return nullptr;
}

class KFbxClassHandleTest : public ::testing::Test {
protected:
  KitCountingHooks hooks;
  KFbxClassHandle object{"KFbxObject", KFbxClassHandle(), nullptr, nullptr, nullptr};
  KFbxClassHandle deformer{"KFbxDeformer", object, nullptr, "Deformer", "Base"};
  KFbxClassHandle skin{"KFbxSkin", deformer, &FakeCreate, nullptr, nullptr};
  KFbxClassHandle node{"KFbxNode", object, nullptr, "Model", nullptr};

  void SetUp() override { deformer.SetObjectNamePrefix("Deformer::"); }
  void TearDown() override {
    for (KFbxClassHandle* handle : {&skin, &deformer, &node, &object})
      handle->Destroy();
    EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
  }
};

TEST_F(KFbxClassHandleTest, IsFollowsTheParentChain) {
  EXPECT_TRUE(skin.Is(skin));
  EXPECT_TRUE(skin.Is(object));  // grandparent
  EXPECT_FALSE(skin.Is(node));   // sibling branch
  EXPECT_FALSE(object.Is(skin));
  EXPECT_FALSE(KFbxClassHandle().Is(object));
  EXPECT_EQ(skin.GetParent(), deformer);
  EXPECT_EQ(KFbxClassHandle::FromRecord(skin.GetRecord()), skin);
  EXPECT_STREQ(skin.GetName(), "KFbxSkin");
}

TEST_F(KFbxClassHandleTest, InheritedAndOwnNames) {
  EXPECT_STREQ(skin.GetObjectNamePrefix(), "Deformer::");
  EXPECT_STREQ(node.GetObjectNamePrefix(), "");  // nothing up the chain
  EXPECT_STREQ(skin.GetFbxTypeName(false), "");
  EXPECT_STREQ(skin.GetFbxTypeName(true), "Deformer");
  EXPECT_STREQ(skin.GetFbxSubTypeName(), "");  // never inherited
  EXPECT_STREQ(deformer.GetFbxSubTypeName(), "Base");
  skin.SetFbxTypeName("Skin");
  EXPECT_STREQ(skin.GetFbxTypeName(true), "Skin");
}

TEST_F(KFbxClassHandleTest, CreateFunctionInstancesAndNullHandles) {
  gCreateCalls = 0;
  skin.SetFbxTypeName("Deformer");
  EXPECT_EQ(skin.CreateInstance(nullptr, "s", nullptr), nullptr);
  EXPECT_EQ(gCreateCalls, 1);
  EXPECT_STREQ(gLastType, "Deformer");
  EXPECT_EQ(node.CreateInstance(nullptr, "n", nullptr), nullptr);  // no function
  EXPECT_EQ(gCreateCalls, 1);

  EXPECT_FALSE(node.GetRootProperty().IsValid());
  EXPECT_EQ(node.AddInstance(), 1);
  EXPECT_EQ(node.AddInstance(), 2);
  EXPECT_EQ(node.RemoveInstance(), 1);
  EXPECT_EQ(node.GetInstanceCount(), 1);

  KFbxClassHandle none;
  EXPECT_FALSE(none.SetCreateFunction(&FakeCreate));
  EXPECT_FALSE(none.SetFbxTypeName("x"));
  EXPECT_FALSE(none.SetObjectNamePrefix("x"));
  EXPECT_STREQ(none.GetName(), "");
  EXPECT_STREQ(none.GetFbxTypeName(true), "");
  EXPECT_EQ(none.AddInstance(), 0);
  EXPECT_FALSE(none.GetRootProperty().IsValid());
  EXPECT_EQ(none.CreateInstance(nullptr, "x", nullptr), nullptr);
}
}  // namespace
