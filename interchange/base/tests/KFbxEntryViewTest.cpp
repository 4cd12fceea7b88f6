// The base view over one end of a binding-table entry.

#include "interchange/base/documents/KFbxEntryView.h"

#include <gtest/gtest.h>

namespace {

TEST(KitEntryView, CreateStampsTheUnknownTypeOnItsEndOnly) {
  KFbxBindingTableEntry entry;
  entry.SetEntryType(true, "KFbxConstantEntry");
  entry.SetEntryType(false, "KFbxPropertyEntry");
  // The last argument asks for stamping, so the previous type on the false end is overwritten
  // while the true end keeps its own.
  KFbxEntryView view(&entry, false, true);
  EXPECT_STREQ(entry.GetEntryType(false).Text(), "FbxUnknownEntry");
  EXPECT_STREQ(entry.GetEntryType(true).Text(), "KFbxConstantEntry");
  EXPECT_TRUE(view.IsValid());
  EXPECT_STREQ(view.GetEntryType(), "FbxUnknownEntry");
  // Without stamping, the view finds a foreign type on its end and stays invalid until SetType
  // writes the expected one.
  KFbxEntryView other(&entry, true, false);
  EXPECT_FALSE(other.IsValid());
  EXPECT_TRUE(other.SetType());
  EXPECT_TRUE(other.IsValid());

  // A view without an entry has nothing to stamp.
  KFbxEntryView orphan(nullptr, true, true);
  EXPECT_FALSE(orphan.IsValid());
  EXPECT_FALSE(orphan.SetType());
}

}  // namespace
