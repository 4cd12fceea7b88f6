/*
 * Checks that a first name is kept, later equal ones get a number, and Clear makes a used name
 * free again.
 */
#include "interchange/formats/obj/KFbxNumberedRenamer.h"

#include "interchange/base/memory/KFbxMemory.h"

#include <gtest/gtest.h>

namespace {

TEST(KFbxNumberedRenamer, NumbersLaterNamesOnly) {
  KFbxNumberedRenamer renamer;
  KFbxNameParts a("Box"), b("Box"), c("Box"), d("Box1");
  EXPECT_FALSE(renamer.Rename(a));
  EXPECT_TRUE(renamer.Rename(b));
  EXPECT_TRUE(renamer.Rename(c));
  EXPECT_STREQ(a.GetCurrentName(), "Box");
  EXPECT_STREQ(b.GetCurrentName(), "Box1");
  EXPECT_STREQ(c.GetCurrentName(), "Box2");
  // A name that was handed out is not registered: it is kept.
  EXPECT_FALSE(renamer.Rename(d));
  EXPECT_STREQ(d.GetCurrentName(), "Box1");
  // An empty name follows the same rule: the first stays empty, the second is just the number 1.
  EXPECT_STREQ(renamer.Unique("").Text(), "");
  EXPECT_STREQ(renamer.Unique("").Text(), "1");
  renamer.Clear();
  EXPECT_STREQ(renamer.Unique("Box").Text(), "Box");
  KFbxNameRenamer* fresh = renamer.Create();
  KFbxNameParts e("Box");
  EXPECT_FALSE(fresh->Rename(e));
  // The test deletes what Create returned.
  KFbxDelete(fresh);
}

}  // namespace
