// The key hooks under AddressSanitizer: keys made, cloned and destroyed only
// through the hooks leave nothing behind.
#include "interchange/base/animation/KFbxKeyObject.h"

#include <gtest/gtest.h>

namespace {

TEST(KFbxKeyHooksTest, CreateCloneDestroyClean) {
  for (int i = 0; i < 100; ++i) {
    KFbxKeyInterface* key = KFbxGetCreateKeyHook()();
    ASSERT_NE(key, nullptr);
    key->SetTCB(KTime(i), float(i), 0.1f, 0.2f, 0.3f);
    KFbxKeyInterface* copy = KFbxGetCloneKeyHook()(key);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetDataFloat(2), 0.3f);
    KFbxGetDestroyKeyHook()(key);
    KFbxGetDestroyKeyHook()(copy);
  }
}

}  // namespace
