// Seams of the base library that later libraries fill in. This test program
// links the base library alone, so every one of them is missing: each use is
// reported once on the standard error stream, and the start-up check names
// them all.
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/files/KFbxStdioFile.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxProperty.h"
#include "interchange/base/system/KFbxMissingHooks.h"
#include "interchange/base/tests/KitTestObjects.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

class KFbxMissingHooksTest : public ::testing::Test {
protected:
  void SetUp() override { manager = KFbxKitManager::Create(); }
  void TearDown() override {
    if (manager) manager->Destroy();
  }
  KFbxKitManager* manager = nullptr;
};

TEST_F(KFbxMissingHooksTest, StartUpCheckNamesEveryMissingHook) {
  KStringList missing;
  EXPECT_FALSE(KFbxCheckBaseHooks(missing));
  ASSERT_EQ(missing.GetCount(), 7);
  const char* names[] = {"file factories", "registry",           "curve filters", "animation",
                         "scene root",     "external-reference", "bind pose"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_NE(std::string(missing.GetStringAt(i)).find(names[i]), std::string::npos) << missing.GetStringAt(i);
    EXPECT_NE(std::string(missing.GetStringAt(i)).find("is not installed"), std::string::npos);
  }
  // A program checks only what it needs.
  KStringList some;
  EXPECT_FALSE(KFbxCheckBaseHooks(some, eKFbxHookAnimation));
  ASSERT_EQ(some.GetCount(), 1);
  EXPECT_STREQ(some.GetStringAt(0), missing.GetStringAt(3));
  KStringList none;
  EXPECT_TRUE(KFbxCheckBaseHooks(none, 0));
  EXPECT_EQ(none.GetCount(), 0);
}

// Each seam, used twice without its hook, fails as before and prints one line
// naming the hook (the first time the process reports it).
TEST_F(KFbxMissingHooksTest, EachSeamReportsItsHookOnce) {
  ASSERT_NE(manager, nullptr);
  KFbxDocument* document = KFbxDocument::Create(manager, "scene");
  KitNullWriter writer(manager, 0);
  KFbxProperty property = document->RootProperty();
  int notALayer = 0;  // never dereferenced: the seam stops first
  auto* layer = reinterpret_cast<KFbxAnimLayer*>(&notALayer);
  const KFbxClassHandle filter = KFbxKernelClassId(eKFbxClass_KFbxKFCurveFilterScale);
  ASSERT_TRUE(filter.IsValid());

  struct Seam {
    const char* hook;
    const char* installer;
    std::function<bool()> use;  // true when the use failed as it should
  } seams[] = {
      {kKFbxFileFactoriesHook, kKFbxFileFactoriesInstaller, [] { return KFbxNewBufferedFile(8) == nullptr; }},
      {kKFbxFileFactoriesHook, kKFbxFileFactoriesInstaller,
       [] { return KFbxNewMemoryFile(nullptr, 0, true) == nullptr; }},
      {kKFbxCurveFilterHook, kKFbxCurveFilterInstaller,
       [&] { return filter.CreateInstance(manager, "filter", nullptr) == nullptr; }},
      {kKFbxAnimationHook, kKFbxAnimationInstaller, [&] { return property.CreateCurveNode(layer) == nullptr; }},
      {kKFbxSceneRootHook, kKFbxSceneRootInstaller, [&] { return writer.FindMarkedChainNode(document) == nullptr; }},
  };
  for (const Seam& seam : seams) {
    SCOPED_TRACE(seam.hook);
    const int before = KFbxMissingHookReports(seam.hook);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(seam.use());
    EXPECT_TRUE(seam.use());
    const std::string printed = testing::internal::GetCapturedStderr();
    const std::string line =
        std::string("missing hook: ") + KFbxMissingHookText(seam.hook, seam.installer).Text() + "\n";
    EXPECT_EQ(printed, before == 0 ? line : std::string());
    EXPECT_EQ(KFbxMissingHookReports(seam.hook), before + 2);
  }
  document->Delete();
}

}  // namespace
