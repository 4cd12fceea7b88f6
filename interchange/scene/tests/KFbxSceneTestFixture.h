#pragma once
// A kit manager per test, destroyed with everything it still holds, and
// vector property helpers.

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/KFbxTypedProperty.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class KitSceneTest : public ::testing::Test {
protected:
  void SetUp() override {
    mManager = KFbxKitManager::Create();
    ASSERT_NE(mManager, nullptr);
  }
  void TearDown() override { mManager->Destroy(); }

  KFbxKitManager* mManager = nullptr;
};

// x, y, z of a vector property read over (-7, -7, -7, 5): w shows it is untouched.
inline KFbxVector4 KitVectorOf(const KFbxProperty& property) {
  KFbxVector4 v(-7.0, -7.0, -7.0, 5.0);
  return KFbxPropertyVector::Get(v, property);
}

inline void KitSetVector(KFbxProperty& property, double x, double y, double z) {
  const double xyz[3] = {x, y, z};
  ASSERT_TRUE(property.SetValue(xyz, eKFbxVector));
}

// A kit manager and a scratch folder of the test's own, removed afterwards.
class KitSceneFileTest : public KitSceneTest {
protected:
  void SetUp() override {
    KitSceneTest::SetUp();
    char pattern[] = "/tmp/kitsceneXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mDir = pattern;
  }
  void TearDown() override {
    std::filesystem::remove_all(mDir);
    KitSceneTest::TearDown();
  }
  // Writes the text to a file of that name in the folder; its path.
  std::string Write(const char* name, const std::string& text) {
    const std::string path = (mDir / name).string();
    std::ofstream(path) << text;
    return path;
  }

  std::filesystem::path mDir;
};
