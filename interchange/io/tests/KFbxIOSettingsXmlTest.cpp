// XML preset files of the option tree: written and read back equal, without
// the not-saved options and without passwords; a hostile file substitutes no
// entity.

#include "interchange/io/KFbxIOSettings.h"

#include "interchange/base/properties/KFbxPropertyStore.h"
#include "interchange/base/properties/KFbxValueTypes.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "KitIOTestFormats.h"

namespace {

using KFbxIOSettingsXmlTest = KitIOTest;

// Every property below the root as "path=type:value" lines (values of the
// types a file carries).
void DescribeTree(KFbxIOSettings& settings, const KFbxProperty& property, const std::string& path,
                  std::vector<std::string>& out) {
  // Walks depth first and puts a property before its children, so two trees of the same layout
  // give lines that can be compared index by index. The property passed in gets no line itself.
  for (KFbxProperty child = property.GetChild(); child.IsValid(); child = child.GetSibling()) {
    // An empty path marks the first level and avoids a leading "|": "Export" comes first, then
    // "Export|IncludeGrp". The result doubles as the lookup path for the getters.
    const std::string childPath = path.empty() ? child.GetName().Text() : path + "|" + child.GetName().Text();
    // A property may have a type without a name, and a std::string must not be built from a null
    // pointer.
    const std::string type = child.GetDataType().GetName() ? child.GetDataType().GetName() : "";
    std::string value;
    // Types not listed here, TextLine among them, leave the value empty, so for those just path
    // and type are compared. Numbers get six decimals: 0.25 becomes "0.250000". An enum adds its
    // item count after the index, so a lost or doubled item shows as well.
    if (type == "Bool")
      value = settings.GetBoolOption(childPath.c_str(), false) ? "1" : "0";
    else if (type == "Integer")
      value = std::to_string(settings.GetIntOption(childPath.c_str(), 0));
    else if (type == "Number")
      value = std::to_string(settings.GetDoubleOption(childPath.c_str(), 0.0));
    else if (type == "Enum")
      value = std::to_string(settings.GetEnumIndex(childPath.c_str(), 0)) + "/" + std::to_string(child.GetEnumCount());
    else if (type == "KString" || type == "Warning")
      value = settings.GetStringOption(childPath.c_str(), "").Text();
    out.push_back(childPath + "=" + type + ":" + value);
    DescribeTree(settings, child, childPath, out);
  }
}

// A file that cannot be opened reads as empty text. A check that something is absent from the text
// therefore means little unless the file is known to have been written.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Changes one option of each kind away from its default, writes the tree and reads the file into a
// second, fresh tree. The defaults there are 1, 200, 9e-05 and 1 against the 0, 321, 0.25 and 2
// set here, so a value that was not carried over is noticed.
TEST_F(KFbxIOSettingsXmlTest, PresetWrittenAndReadBackEqual) {
  KFbxIOSettings* source = KFbxIOSettings::Create(manager, "source");
  ASSERT_NE(source, nullptr);
  ASSERT_TRUE(source->SetBoolOption("Export|IncludeGrp|Animation", false));
  ASSERT_TRUE(source->SetIntOption("Export|IncludeGrp|Animation|BakeComplexAnimation|BakeFrameEnd", 321));
  const char* precision = "Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|CurveFilterCstKeyRedTPrec";
  // 0.25 is exact in binary and lies within the limits of 0 to 1, so it can be compared with plain
  // equality after the round trip.
  ASSERT_TRUE(source->SetDoubleOption(precision, 0.25));
  // The characters <, & and the quotes have a meaning in XML and come back unchanged only if the
  // writer escapes them.
  source->SetStringOption("Import|PlugInGrp|PresetSelected", "My <preset> & \"quotes\"");
  ASSERT_TRUE(source->SetEnumIndex("Import|IncludeGrp|MergeMode", 2));
  // Not saved: a changed value stays out of the file.
  source->SetStringOption("Import|IncludeGrp|MergeModeDescription", "changed");
  const KString secret("hunter2-secret");
  // The option is added to the source tree alone. This lets the test check two things: that its
  // value stays out of the file and that reading does not add it to the target.
  source->AddOption(source->FindOption("Export|AdvOptGrp"), "Password", KFbxGetBuiltInDataType(eDTKString), "Password",
                    &secret, eKFbxString);
  const std::string path = TempPath("preset.xml");
  ASSERT_TRUE(source->WriteXmlFile(path.c_str()));
  const std::string text = ReadText(path);
  // The root element is "IOSRoot" although the object is named "source". Finding it also proves
  // that the text is not empty, which the checks for absence below rely on.
  EXPECT_NE(text.find("<IOSRoot"), std::string::npos);
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
  EXPECT_EQ(text.find("MergeModeDescription"), std::string::npos);
  EXPECT_EQ(text.find("FirstTimeRunNotice"), std::string::npos);  // the welcome groups are not saved

  KFbxIOSettings* target = KFbxIOSettings::Create(manager, "target");
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(target->ReadXmlFile(path.c_str()));
  EXPECT_FALSE(target->GetBoolOption("Export|IncludeGrp|Animation", true));
  EXPECT_EQ(target->GetIntOption("Export|IncludeGrp|Animation|BakeComplexAnimation|BakeFrameEnd", 0), 321);
  EXPECT_EQ(target->GetDoubleOption(precision, 0.0), 0.25);
  EXPECT_STREQ(target->GetStringOption("Import|PlugInGrp|PresetSelected", "").Text(), "My <preset> & \"quotes\"");
  EXPECT_EQ(target->GetEnumIndex("Import|IncludeGrp|MergeMode", 0), 2);
  // The target keeps its own default, as the file has nothing to say about this option.
  EXPECT_STREQ(target->GetStringOption("Import|IncludeGrp|MergeModeDescription", "").Text(), "---");
  EXPECT_FALSE(target->FindOption("Export|AdvOptGrp|Password").IsValid());  // reading creates nothing

  // Every other option reads back equal.
  source->SetStringOption("Import|IncludeGrp|MergeModeDescription", "---");
  // The password option exists in the source alone and would give it one line more than the
  // target.
  source->FindOption("Export|AdvOptGrp|Password").Destroy();
  std::vector<std::string> written, read;
  DescribeTree(*source, source->RootProperty(), "", written);
  DescribeTree(*target, target->RootProperty(), "", read);
  // Equal sizes are asserted because the loop uses the index of one list for both.
  ASSERT_EQ(read.size(), written.size());
  for (size_t i = 0; i < read.size(); ++i)
    EXPECT_EQ(read[i], written[i]);

  // A subtree preset, and files that cannot be used.
  const std::string subtree = TempPath("export.xml");
  ASSERT_TRUE(source->WriteXmlFile(subtree.c_str(), "Export"));
  EXPECT_EQ(ReadText(subtree).find("<Import"), std::string::npos);
  EXPECT_FALSE(source->WriteXmlFile(TempPath("none.xml").c_str(), "Export|NoSuchGroup"));
  EXPECT_FALSE(target->ReadXmlFile(TempPath("missing.xml").c_str()));
  const std::string broken = TempPath("broken.xml");
  // The temporary stream is closed at the end of the statement, so the text is on disk before it
  // is read. The two open elements make it malformed XML.
  std::ofstream(broken) << "<IOSRoot><Export>";
  EXPECT_FALSE(target->ReadXmlFile(broken.c_str()));
  source->Delete();
  target->Delete();
}

// A preset file is written beside the file at its name and renamed over it
// once whole: one that cannot be written whole (past the file size limit)
// keeps the user's file and leaves nothing beside it; a link at the name is
// written through and stays a link.
TEST_F(KFbxIOSettingsXmlTest, PresetReplacesTheFileOnlyWhenWhole) {
  namespace fs = std::filesystem;
  KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "settings");
  ASSERT_NE(settings, nullptr);
  const fs::path folder = TempPath("presets");
  fs::create_directories(folder);
  const std::string path = (folder / "preset.xml").string();
  // Lists the folder so that a leftover temporary file shows up. Directory order is unspecified,
  // hence the sort before comparing.
  const auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  std::ofstream(path) << "the user's preset";
  // A file renamed into place brings its own mode along, so this one is set to a distinct value
  // and checked again after the replacement.
  fs::permissions(path, fs::perms(0640));
  struct rlimit limit {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  // Only the soft limit is lowered. The hard limit stays, because an unprivileged process could
  // not raise it again afterwards.
  const struct rlimit small = {4096, limit.rlim_max};
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // fail with an error that WriteXmlFile can report.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is just stored here and judged after limit and signal are restored, so that test
  // output written to a file does not fall under the limit.
  const bool limited = settings->WriteXmlFile(path.c_str());
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(limited);
  EXPECT_EQ(ReadText(path), "the user's preset");
  EXPECT_EQ(entries(), std::vector<std::string>{"preset.xml"});

  // The same call now succeeds, which shows that the limit caused the failure before.
  ASSERT_TRUE(settings->WriteXmlFile(path.c_str()));
  EXPECT_NE(ReadText(path).find("<IOSRoot"), std::string::npos);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms(0640));
  EXPECT_EQ(entries(), std::vector<std::string>{"preset.xml"});

  const fs::path link = folder / "link.xml";
  // The relative target is resolved from the folder of the link, not from the working directory.
  fs::create_symlink("preset.xml", link);
  // Writing just "Export" makes the effect visible: the "Import" part of the full preset has to
  // vanish from the link's target.
  ASSERT_TRUE(settings->WriteXmlFile(link.string().c_str(), "Export"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadText(path).find("<Import"), std::string::npos);
  EXPECT_EQ(entries(), (std::vector<std::string>{"link.xml", "preset.xml"}));
  // Another user's link there is refused and its target stays as it was.
  if (geteuid() == 0) {
    const std::string before = ReadText(path);
    // Changing the owner to another user takes root, hence the condition. lchown changes the link
    // itself, where chown would follow it to the preset.
    ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(settings->WriteXmlFile(link.string().c_str()));
    EXPECT_EQ(ReadText(path), before);
    EXPECT_EQ(entries(), (std::vector<std::string>{"link.xml", "preset.xml"}));
  }
  fs::remove_all(folder);
  settings->Delete();
}

TEST_F(KFbxIOSettingsXmlTest, EntitiesAreNotSubstituted) {
  const std::string secretPath = TempPath("secret.txt");
  std::ofstream(secretPath) << "TOP-SECRET";
  const std::string path = TempPath("hostile.xml");
  // The preset declares an external entity that points to the secret file and uses it as the value
  // of an option.
  std::ofstream(path) << "<?xml version=\"1.0\"?>\n<!DOCTYPE IOSRoot [<!ENTITY e SYSTEM \"file://" << secretPath
                      << "\">]>\n<IOSRoot><Import><PlugInGrp><PresetSelected dt=\"KString\" v=\"&e;\"/>"
                      << "</PlugInGrp></Import></IOSRoot>\n";
  KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "settings");
  ASSERT_NE(settings, nullptr);
  // The result is left unchecked: whether the file is refused or read, what counts is that the
  // text of the secret file does not end up in the option.
  settings->ReadXmlFile(path.c_str());
  EXPECT_EQ(std::string(settings->GetStringOption("Import|PlugInGrp|PresetSelected", "").Text()).find("TOP-SECRET"),
            std::string::npos);
  settings->Delete();
}

}  // namespace
