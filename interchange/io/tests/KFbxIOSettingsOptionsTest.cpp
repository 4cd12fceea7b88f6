// The option tree's label tables, enumeration helpers, time and ranged
// options, visibility and motion options.
#include "interchange/io/KFbxIOSettings.h"

#include "interchange/base/properties/KFbxPropertyStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "KitIOTestFormats.h"

namespace {

class KFbxIOSettingsOptionsTest : public KitIOTest {
protected:
  // The base SetUp has to run first, since the settings are created with its manager. Each test
  // then starts with a new tree holding Export|TestGrp|Format and its three items.
  void SetUp() override {
    KitIOTest::SetUp();
    settings = KFbxIOSettings::Create(manager, "IOSRoot");
    group = settings->AddGroup(settings->FindOption("Export"), "TestGrp", "Test group");
    format = settings->AddOption(group, "Format", KFbxGetBuiltInDataType(eDTEnum), "Format", nullptr, 0);
    for (const char* item : {"Binary", "ASCII", "Encrypted"})
      format.AddEnumValue(item);
  }
  // Reads the items back from the property itself, in index order, so tests can compare the whole
  // list after a removal.
  std::vector<std::string> Items() const {
    std::vector<std::string> items;
    for (int i = 0; i < format.GetEnumCount(); ++i)
      items.push_back(format.GetEnumValue(i));
    return items;
  }
  // Option paths start below the root: "IOSRoot" is not part of them.
  static constexpr char kFormat[] = "Export|TestGrp|Format";

  KFbxIOSettings* settings = nullptr;
  KFbxProperty group, format;
};

TEST_F(KFbxIOSettingsOptionsTest, EnumerationHelpers) {
  // The last argument asks for a comparison that ignores case: "ascii" finds "ASCII" at 1 only
  // when it is true.
  EXPECT_EQ(KFbxIOSettings::FindEnumItem(format, "ascii", false), -1);
  EXPECT_EQ(KFbxIOSettings::FindEnumItem(format, "ascii", true), 1);
  EXPECT_TRUE(KFbxIOSettings::HasEnumItem(format, "ENCRYPTED"));
  EXPECT_FALSE(KFbxIOSettings::HasEnumItem(format, "Zip"));
  EXPECT_EQ(settings->FindEnumText(kFormat, "ASCII"), 1);
  EXPECT_EQ(settings->FindEnumText(kFormat, "Ascii"), -1) << "exact comparison";
  EXPECT_EQ(settings->FindEnumText("Export|Nothing", "ASCII"), -1);

  settings->SelectEnumItem(kFormat, "encrypted");
  // -5 is the default for a missing option. No selection in this test uses it, so getting 2 proves
  // that the option was found.
  EXPECT_EQ(settings->GetEnumIndex(kFormat, -5), 2);
  EXPECT_EQ(settings->GetEnumText(kFormat, 0, "none"), "Encrypted");
  settings->SelectEnumItem(kFormat, "Zip");
  EXPECT_EQ(settings->GetEnumIndex(kFormat, -5), 2) << "an unknown text selects nothing";
  EXPECT_EQ(settings->GetEnumText("Export|Nothing", 0, "none"), "none");
  // An index of -1 is stored but matches no item, so the text falls back to the caller's default.
  settings->SetEnumIndex(kFormat, -1);
  EXPECT_EQ(settings->GetEnumText(kFormat, 0, "none"), "none");

  settings->SetEnumIndex(kFormat, 2);
  settings->RemoveEnumItem(kFormat, "ascii");
  EXPECT_EQ(Items(), (std::vector<std::string>{"Binary", "Encrypted"}));
  EXPECT_EQ(settings->GetEnumIndex(kFormat, -5), 2) << "only removing item 0 moves the selection";
  settings->RemoveEnumItem(kFormat, "binary");
  EXPECT_EQ(Items(), (std::vector<std::string>{"Encrypted"}));
  EXPECT_EQ(settings->GetEnumIndex(kFormat, -5), 0);
  // Removing a text that is not in the list changes nothing.
  settings->RemoveEnumItem(kFormat, "Zip");
  EXPECT_EQ(Items().size(), 1u);

  EXPECT_TRUE(settings->ClearEnumItems(kFormat));
  EXPECT_TRUE(Items().empty());
  EXPECT_EQ(settings->GetEnumIndex(kFormat, -5), 0);
  EXPECT_FALSE(settings->ClearEnumItems("Export|Nothing"));
}

TEST_F(KFbxIOSettingsOptionsTest, LabelTablesFollowTheLanguage) {
  EXPECT_TRUE(settings->HasLabelTable(group));
  EXPECT_TRUE(settings->HasLabelTable(format));
  EXPECT_TRUE(settings->HasLabelTable(settings->FindOption("Export|AdvOptGrp|Fbx|Compress_Level")))
      << "the skeleton's options carry tables too";
  EXPECT_EQ(settings->GetLabel(group, KFbxIOSettings::eEnglish), "Test group");
  // AddGroup fills in the English label alone; other languages stay empty until set.
  EXPECT_EQ(settings->GetLabel(group, KFbxIOSettings::eGerman), "");

  EXPECT_EQ(settings->GetLanguage(), KFbxIOSettings::eEnglish);
  EXPECT_TRUE(settings->SetLabel(group, KFbxIOSettings::eFrench, "Groupe d'essai"));
  // 6 is not a valid language index, so the call is refused. SetLanguage has no result to test, so
  // the refusal of 9 further down shows in the language staying French.
  EXPECT_FALSE(settings->SetLabel(group, 6, "x"));
  settings->SetLanguage(KFbxIOSettings::eFrench);
  EXPECT_EQ(settings->GetLocalizedLabel(group), "Groupe d'essai");
  EXPECT_EQ(settings->GetLocalizedLabel(format), "Format") << "English when the language's label is empty";
  settings->SetLanguage(9);
  EXPECT_EQ(settings->GetLanguage(), KFbxIOSettings::eFrench);

  // There are two places for an English label: the property's own and the table's. SetEnglishLabel
  // writes both, SetLabel only the table.
  settings->SetEnglishLabel(format, "File format");
  EXPECT_EQ(format.GetLabel(), "File format");
  EXPECT_EQ(settings->GetLabel(format, KFbxIOSettings::eEnglish), "File format");
  EXPECT_TRUE(settings->SetLabel(format, KFbxIOSettings::eEnglish, "Table only"));
  EXPECT_EQ(format.GetLabel(), "File format") << "the property's own label stays";

  // A preset file's English labels go into the tables of a new tree.
  std::string path = TempPath("labels.xml");
  ASSERT_TRUE(settings->WriteXmlFile(path.c_str(), "Export"));
  KFbxIOSettings* other = KFbxIOSettings::Create(manager, "IOSRoot");
  // The group needs the same path as in the file for the label to reach it. Its old label tells
  // the two places apart: reading replaces the table's entry and leaves the property's own.
  KFbxProperty otherGroup = other->AddGroup(other->FindOption("Export"), "TestGrp", "Old label");
  ASSERT_TRUE(other->ReadXmlFile(path.c_str()));
  EXPECT_EQ(other->GetLabel(otherGroup, KFbxIOSettings::eEnglish), "Test group");
  EXPECT_EQ(otherGroup.GetLabel(), "Old label");
}

TEST_F(KFbxIOSettingsOptionsTest, TimeRangedAndVisibility) {
  KTime second;
  second.SetSeconds(1.0);
  KFbxProperty start =
      settings->AddOption(group, "Start", KFbxGetBuiltInDataType(eDTTime), "Start", &second, eKFbxTime);
  ASSERT_TRUE(start.IsValid());
  // The second argument is returned only when the option does not exist, as in the next line.
  EXPECT_EQ(settings->GetTimeOption("Export|TestGrp|Start", KTime(5)), second);
  EXPECT_EQ(settings->GetTimeOption("Export|TestGrp|None", KTime(5)), KTime(5));
  EXPECT_TRUE(settings->SetTimeOption("Export|TestGrp|Start", KTime(7)));
  EXPECT_EQ(settings->GetTimeOption("Export|TestGrp|Start", KTime(5)), KTime(7));
  // Setting a path that does not exist fails; it does not create the option.
  EXPECT_FALSE(settings->SetTimeOption("Export|TestGrp|None", KTime(7)));

  const int32_t level = 5;
  // Limits are passed as pointers to double, even for an integer option. A null pointer means no
  // limit on that side, as for the lower one of "Open".
  const double low = 0.0, high = 9.0;
  KFbxProperty ranged = settings->AddRangedOption(group, "Level", KFbxGetBuiltInDataType(eDTInteger), "Level", &level,
                                                  eKFbxInteger, &low, &high, true, true, true);
  EXPECT_EQ(settings->GetIntOption("Export|TestGrp|Level", 0), 5);
  EXPECT_TRUE(ranged.HasMinLimit() && ranged.HasMaxLimit());
  EXPECT_EQ(ranged.GetMaxLimit(), 9.0);
  // The first of the three flags is visibility: false creates the option with eKFbxUiH set.
  KFbxProperty open = settings->AddRangedOption(group, "Open", KFbxGetBuiltInDataType(eDTNumber), "Open", nullptr, 0,
                                                nullptr, &high, false, true, true);
  EXPECT_FALSE(open.HasMinLimit());
  EXPECT_TRUE(open.HasMaxLimit());
  EXPECT_TRUE(open.HasFlag(eKFbxUiH));

  // The second argument says whether to include the options below, the third whether to show.
  // Hiding the group alone leaves the flags of its children untouched.
  settings->SetOptionVisible(group, false, false);
  EXPECT_TRUE(group.HasFlag(eKFbxUiH));
  EXPECT_FALSE(ranged.HasFlag(eKFbxUiH)) << "not recursive";
  settings->SetOptionVisible(group, true, false);
  EXPECT_TRUE(ranged.HasFlag(eKFbxUiH));
  EXPECT_TRUE(format.HasFlag(eKFbxUiH));
  settings->SetOptionVisible(group, true, true);
  // "Open" was created hidden, and showing the group recursively reveals it too.
  for (const KFbxProperty& option : {group, format, ranged, open})
    EXPECT_FALSE(option.HasFlag(eKFbxUiH)) << option.GetName().Text();
}

TEST_F(KFbxIOSettingsOptionsTest, MotionOptionsKeepTheFrameRateOption) {
  // The motion options write their rate to a fixed path, so these groups and the option must carry
  // exactly these names for the checks to see it.
  KFbxProperty base =
      settings->AddGroup(settings->AddGroup(settings->FindOption("Import|AdvOptGrp"), "FileFormat", "File format"),
                         "Motion_Base", "Motion");
  const double zero = 0.0;
  settings->AddOption(base, "MotionFrameRate", KFbxGetBuiltInDataType(eDTNumber), "Rate", &zero, eKFbxNumber);
  const char* rate = "Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate";
  KFbxMotionOptions& motion = settings->GetImportMotionOptions();
  EXPECT_FALSE(motion.IsExport());
  EXPECT_TRUE(settings->GetExportMotionOptions().IsExport());

  motion.SetTimeMode(KTime::Frames30, 0.0);
  EXPECT_EQ(motion.GetTimeMode(), KTime::Frames30);
  EXPECT_DOUBLE_EQ(settings->GetDoubleOption(rate, 0.0), 30.0);
  // Mode 0 means that the rate decides. 24.0005 is 0.0005 away from 24, so the matching mode is
  // chosen, yet the option keeps the rate as given.
  motion.SetTimeMode(0, 24.0005);
  EXPECT_NE(motion.GetTimeMode(), 0) << "24 fps lies within 0.001";
  EXPECT_DOUBLE_EQ(KTime::GetFrameRate(motion.GetTimeMode()), 24.0);
  EXPECT_DOUBLE_EQ(settings->GetDoubleOption(rate, 0.0), 24.0005);
  // No mode has 17 frames per second, so the mode stays 0 and the frame period comes from the rate
  // itself: 1/17 second.
  motion.SetTimeMode(0, 17.0);
  EXPECT_EQ(motion.GetTimeMode(), 0);
  EXPECT_DOUBLE_EQ(settings->GetDoubleOption(rate, 0.0), 17.0);
  KTime period;
  motion.GetFramePeriod(period);
  KTime expected;
  expected.SetSeconds(1.0 / 17.0);
  EXPECT_EQ(period, expected);
  // With neither a mode nor a rate, the global time mode is used.
  motion.SetTimeMode(0, 0.0);
  EXPECT_EQ(motion.GetTimeMode(), KTime::GetGlobalTimeMode());

  // An owned ASF scene goes at the next Init.
  KFbxObject* scene = KFbxObject::Create(manager, "asf");
  // Counted after the scene is created, so one object less at the end means that Init deleted the
  // scene and did not just forget it.
  int before = manager->GetObjectCount();
  motion.SetASFScene(scene, true);
  EXPECT_EQ(motion.GetASFScene(), scene);
  motion.Init(false);
  EXPECT_EQ(motion.GetASFScene(), nullptr);
  EXPECT_EQ(manager->GetObjectCount(), before - 1);
}

TEST_F(KFbxIOSettingsOptionsTest, PresetsInTheDocumentsFolder) {
  const char* saved = std::getenv("XDG_DOCUMENTS_DIR");
  // Copied before the variable changes, because setenv may invalidate the text that getenv
  // returned. From here on the pointer serves only to tell whether the variable was set.
  std::string before = saved ? saved : "";
  std::string documents = TempPath("documents");
  std::filesystem::create_directories(documents + "/presets");
  // Leads the documents folder into the test's temporary directory, so the presets are written and
  // read there and not in the user's own folder.
  setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
  settings->SetEnumIndex("Export|AdvOptGrp|Fbx|AsciiFbx", 1);
  ASSERT_TRUE(settings->WriteXmlFileToDocuments("/presets", "export.xml", "Export"));
  EXPECT_TRUE(std::filesystem::exists(documents + "/presets/export.xml"));
  KFbxIOSettings* other = KFbxIOSettings::Create(manager, "IOSRoot");
  EXPECT_TRUE(other->ReadXmlFileFromDocuments("/presets", "export.xml"));
  // The default of -1 would show if the option were missing, so 1 is the value that was set above.
  EXPECT_EQ(other->GetEnumIndex("Export|AdvOptGrp|Fbx|AsciiFbx", -1), 1);
  EXPECT_FALSE(other->ReadXmlFileFromDocuments("/presets", "missing.xml"));
  std::filesystem::remove_all(documents);
  // A variable that was not set before has to be removed again; setting it to empty text would not
  // restore the earlier state.
  if (saved)
    setenv("XDG_DOCUMENTS_DIR", before.c_str(), 1);
  else
    unsetenv("XDG_DOCUMENTS_DIR");
  EXPECT_EQ(KFbxIOSettings::DetectInstalledLanguage("Software\\Product"), KFbxIOSettings::eEnglish);
}

}  // namespace
