#pragma once
// A kit manager per test, destroyed with everything it still holds, and
// vector property helpers.

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

class KitSceneTest : public ::testing::Test {
protected:
  void SetUp() override {
    mManager = KFbxKitManager::Create();
    ASSERT_NE(mManager, nullptr);
  }
  // A test may destroy the manager itself (and null it) where it must.
  void TearDown() override {
    if (mManager) mManager->Destroy();
  }

  KFbxKitManager* mManager = nullptr;
};

// Deep hierarchies are walked on a thread whose stack cannot hold one call
// per node of a chain of kKitDeepChain nodes: every call takes at least 16
// bytes (return address, 16-byte alignment), so a recursive walk overflows
// it in any build, plain or sanitized, while the iterative walks need less
// than half of it (also under AddressSanitizer). On the main thread's 8 MiB
// even a chain of 100000 nodes lets a recursion of small frames through.
inline constexpr int kKitDeepChain = 5000;
inline constexpr std::size_t kKitSmallStack = 64 * 1024;
static_assert(std::size_t{kKitDeepChain} * 16 > kKitSmallStack, "a recursive walk must overflow the small stack");

// Runs body to its end on a thread with the small stack; false when no such
// thread could be made.
inline bool KitRunOnSmallStack(const std::function<void()>& body) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attributes, kKitSmallStack) == 0 &&
                       pthread_create(
                           &thread, &attributes,
                           [](void* f) -> void* {
                             (*static_cast<const std::function<void()>*>(f))();
                             return nullptr;
                           },
                           const_cast<std::function<void()>*>(&body)) == 0;
  pthread_attr_destroy(&attributes);
  if (started) pthread_join(thread, nullptr);
  return started;
}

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
