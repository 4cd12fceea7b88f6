/*
 * Checks the option tree that KFbxIOSettings::Create returns: its content, the lookup of options
 * by path and what happens when it is filled again. Each test creates its own tree from the
 * fixture's manager and deletes it at the end, so values set in one do not reach another. Reads go
 * through typed getters that take a fallback, and the fallback mostly differs from the expected
 * value so that a missing option cannot pass for a correct one. The tests also hold that options
 * of the file formats are present without a separate call to fill them in.
 */
#include "interchange/io/KFbxIOSettings.h"

#include "interchange/base/properties/KFbxPropertyStore.h"

#include <gtest/gtest.h>

#include "KitIOTestFormats.h"

namespace {

using KFbxIOSettingsTest = KitIOTest;

TEST_F(KFbxIOSettingsTest, NewTreeHoldsTheSkeletonAndTheFormatGroups) {
  KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "IOSRoot");
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(settings->RootProperty().HasFlag(eKFbxUiG));
  EXPECT_TRUE(settings->RootProperty().HasFlag(eKFbxUiH));

  // The fallback 0 differs from 1024, so the check fails if the option is missing. The same holds
  // below, down to the empty take name, whose fallback is "x".
  EXPECT_EQ(settings->GetIntOption("Export|AdvOptGrp|Fbx|Compress_Minsize", 0), 1024);
  EXPECT_EQ(settings->GetIntOption("Export|AdvOptGrp|Fbx|Compress_Level", 0), 1);
  EXPECT_TRUE(settings->GetBoolOption("Export|AdvOptGrp|Fbx|Compress_Arrays", false));
  EXPECT_FALSE(settings->GetBoolOption("Export|AdvOptGrp|Fbx|Password_Enable", true));
  EXPECT_DOUBLE_EQ(settings->GetDoubleOption("Export|AdvOptGrp|Collada|FrameRate", 0.0), 30.0);
  EXPECT_EQ(settings->GetStringOption("Import|AdvOptGrp|FileFormat|Fbx|Current_Take_Name", "x"), "");
  EXPECT_TRUE(settings->GetBoolOption("Import|AdvOptGrp|FileFormat|Torvek_Ed|Smoothgroup", false));
  EXPECT_TRUE(settings->GetBoolOption("Export|AdvOptGrp|FileFormat|Obj|Deformation", false));

  KFbxProperty version = settings->FindOption("Export|AdvOptGrp|Fbx|ExportFileVersion");
  ASSERT_TRUE(version.IsValid());
  EXPECT_EQ(version.GetEnumCount(), 5);
  EXPECT_STREQ(version.GetEnumValue(0), "FBX201200");
  // Both lists are expected to have as many items as "ExportFileVersion", so a version added there
  // needs an entry in each of these and a new count here.
  for (const char* path : {"Export|AdvOptGrp|Fbx|VersionsUIVazez", "Export|AdvOptGrp|Fbx|VersionsCompDescriptions"}) {
    KFbxProperty parallel = settings->FindOption(path);
    EXPECT_EQ(parallel.GetEnumCount(), 5) << path;
    EXPECT_TRUE(parallel.HasFlag(eKFbxUiH)) << path;
    EXPECT_TRUE(parallel.HasFlag(eKFbxSkipOnWrite)) << path;
  }
  EXPECT_STREQ(settings->FindOption("Export|AdvOptGrp|Fbx|AsciiFbx").GetEnumValue(1), "ASCII");
  EXPECT_EQ(settings->FindOption("Import|AdvOptGrp|Dxf|ObjectDerivation").GetEnumCount(), 3);

  // The flag is compared for equality, so false demands that eKFbxUiH is off. The last two rows
  // show that a child does not take the flag over from its parent: "FileFormat" has it, "Obj"
  // below it does not.
  struct Flagged {
    const char* path;
    bool hidden;
  } groups[] = {{"Export|AdvOptGrp|Collada", true},    {"Import|AdvOptGrp|Dxf", true},
                {"Export|AdvOptGrp|Dxf", true},        {"Export|AdvOptGrp|Fbx", false},
                {"Import|AdvOptGrp|FileFormat", true}, {"Import|AdvOptGrp|FileFormat|Obj", false}};
  for (const Flagged& g : groups) {
    KFbxProperty group = settings->FindOption(g.path);
    ASSERT_TRUE(group.IsValid()) << g.path;
    EXPECT_TRUE(group.HasFlag(eKFbxUiG)) << g.path;
    EXPECT_EQ(group.HasFlag(eKFbxUiH), g.hidden) << g.path;
  }
  settings->Delete();
}

TEST_F(KFbxIOSettingsTest, FindsOptionsByPathWithOrWithoutTheRootName) {
  KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "IOSRoot");
  KFbxProperty level = settings->FindOption("Export|AdvOptGrp|Fbx|Compress_Level");
  ASSERT_TRUE(level.IsValid());
  EXPECT_EQ(settings->FindOption("IOSRoot|Export|AdvOptGrp|Fbx|Compress_Level"), level);
  EXPECT_EQ(settings->FindOption("IOSRoot"), settings->RootProperty());
  // The root name alone yields the root, but a separator with nothing after it yields an invalid
  // property, as do an unknown name and a null path.
  EXPECT_FALSE(settings->FindOption("IOSRoot|").IsValid());
  EXPECT_FALSE(settings->FindOption("Export|AdvOptGrp|Fbx|Nothing").IsValid());
  EXPECT_FALSE(settings->FindOption(nullptr).IsValid());

  EXPECT_TRUE(settings->GetBoolOption("Export|Missing", true));
  EXPECT_EQ(settings->GetIntOption("Export|Missing", 7), 7);
  // Setters report a missing path with false and do not create it: "Export|Missing" is still
  // refused by SetOptionFlag further down.
  EXPECT_FALSE(settings->SetBoolOption("Export|Missing", true));
  EXPECT_TRUE(settings->SetIntOption("Export|AdvOptGrp|Fbx|Compress_Level", 9));
  // Written by the short path and read by the one with the root name, which shows that both reach
  // the same stored value.
  EXPECT_EQ(settings->GetIntOption("IOSRoot|Export|AdvOptGrp|Fbx|Compress_Level", 0), 9);
  settings->SetStringOption("Import|AdvOptGrp|FileFormat|Fbx|Current_Take_Name", "Take 001");
  EXPECT_EQ(settings->GetStringOption("Import|AdvOptGrp|FileFormat|Fbx|Current_Take_Name", ""), "Take 001");
  EXPECT_TRUE(settings->SetEnumIndex("Export|AdvOptGrp|Fbx|AsciiFbx", 1));
  EXPECT_EQ(settings->GetEnumIndex("Export|AdvOptGrp|Fbx|AsciiFbx", -1), 1);
  EXPECT_TRUE(settings->SetOptionFlag("Export|AdvOptGrp|Fbx", eKFbxUiH, true));
  EXPECT_FALSE(settings->SetOptionFlag("Export|Missing", eKFbxUiH, true));
  settings->Delete();
}

TEST_F(KFbxIOSettingsTest, FillingTwiceKeepsEachGroupAndItemOnce) {
  KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "IOSRoot");
  // The tree from Create already has the format groups, so these calls are the second filling.
  // Items appended again would give 10 and 6 instead of 5 and 3.
  manager->GetIOFormatRegistry()->FillWriterIOSettings(settings);
  manager->GetIOFormatRegistry()->FillReaderIOSettings(settings);
  EXPECT_EQ(settings->FindOption("Export|AdvOptGrp|Fbx|ExportFileVersion").GetEnumCount(), 5);
  EXPECT_EQ(settings->FindOption("Import|AdvOptGrp|Dxf|ObjectDerivation").GetEnumCount(), 3);
  int children = 0;
  // Counts the children by walking the siblings, because FindOption returns a single property and
  // would not reveal a second group of the same name.
  for (KFbxProperty child = settings->FindOption("Export|AdvOptGrp").GetChild(); child.IsValid();
       child = child.GetSibling())
    children += child.GetName() == "Fbx";
  EXPECT_EQ(children, 1);

  // A second tree is independent of the first.
  KFbxIOSettings* other = KFbxIOSettings::Create(settings, "Other");
  ASSERT_NE(other, nullptr);
  // Passing the first tree as the container connects the second to it as a source object; the
  // values of the two stay separate all the same.
  EXPECT_EQ(settings->GetSrcObjectCount(), 1);
  settings->SetIntOption("Export|AdvOptGrp|Fbx|Compress_Level", 4);
  EXPECT_EQ(other->GetIntOption("Export|AdvOptGrp|Fbx|Compress_Level", 0), 1);
  other->Delete();
  settings->Delete();
}

}  // namespace
