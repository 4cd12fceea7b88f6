/*
 * Checks that equal text interns to one handle while a manager exists, and that an ordered pair of
 * names keeps the id it got when first inserted.
 */
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxNameTables.h"

#include <gtest/gtest.h>

namespace {

TEST(KFbxNameTablesTest, InterningGivesOneHandlePerName) {
  KFbxKitManager* manager = KFbxKitManager::Create();
  ASSERT_TRUE(KFbxHasNameTable());
  const KFbxNameHandle a = KFbxNameHandle::Intern("Translation");
  const KFbxNameHandle b = KFbxNameHandle::Intern(KString("Translation"));
  const KFbxNameHandle c = KFbxNameHandle::Intern("Rotation");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_STREQ(a.Get(), "Translation");
  EXPECT_TRUE(KFbxNameHandle::Intern(static_cast<const char*>(nullptr)).IsNull());
  KFbxNameHandle cleared = a;
  cleared.Clear();
  EXPECT_TRUE(cleared.IsNull());
  manager->Destroy();
  // No manager, no table: a null handle.
  if (!KFbxHasNameTable()) EXPECT_TRUE(KFbxNameHandle::Intern("Translation").IsNull());
}

TEST(KFbxNameTablesTest, PairIdsCountFromTheFirstInsertion) {
  // The table may already hold pairs, so ids are measured from its count at entry; the names used
  // below must still be new to it.
  const int32_t base = KFbxPairIdTable::GetCount();
  EXPECT_EQ(KFbxPairIdTable::GetId("kit-a", "kit-b"), base + 0);
  EXPECT_EQ(KFbxPairIdTable::GetId("kit-c", "kit-b"), base + 1);
  EXPECT_EQ(KFbxPairIdTable::GetId("kit-a", "kit-b"), base + 0);
  // Order is part of the key: the swapped pair gets a third id.
  EXPECT_EQ(KFbxPairIdTable::GetId("kit-b", "kit-a"), base + 2);
  EXPECT_EQ(KFbxPairIdTable::GetCount(), base + 3);
}

}  // namespace
