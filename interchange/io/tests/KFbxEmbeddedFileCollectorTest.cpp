/*
 * Runs the collector over small documents backed by real files in a temporary directory and checks
 * the table it leaves. An entry is keyed by the resolved path of an existing file and holds a URL
 * as a property wrote it, plus the objects that use the file. The tests build their referring
 * objects, call Process and then read GetFiles, comparing against paths made from the same root.
 * The skip list is checked twice, as a set read from the options and as a filter on what is
 * collected.
 */
#include "interchange/io/KFbxEmbeddedFileCollector.h"

#include "interchange/base/documents/KFbxBindingTableBase.h"
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/documents/KFbxImplementation.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxXRefManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "KitIOTestFormats.h"

namespace {

// A document at docs/scene.fbx with a.png, b.png and c.png beside it, and a
// sub-document; objects refer to the files through "XRefUrl" properties.
class KFbxEmbeddedFileCollectorTest : public KitIOTest {
protected:
  // The base SetUp comes first because the manager is used below. The process id in the directory
  // name keeps test processes that run side by side apart, and remove_all clears what an earlier
  // process with the same id may have left.
  void SetUp() override {
    KitIOTest::SetUp();
    root = testing::TempDir() + "kitcollector_" + std::to_string(getpid());
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "/docs");
    // The files only have to exist, so one byte is enough even for the ones named as images.
    for (const char* file : {"/docs/scene.fbx", "/docs/a.png", "/docs/b.png", "/docs/c.png"})
      std::ofstream(root + file) << "x";
    document = KFbxDocument::Create(manager, "Doc");
    // The info object has to be attached before its DocumentUrl can be set through the document.
    document->SetDocumentInfo(KFbxDocumentInfo::Create(manager, ""));
    // The expected keys place relative references beside this URL: "a.png" becomes root +
    // "/docs/a.png".
    KString url((root + "/docs/scene.fbx").c_str());
    document->GetDocumentInfo()->DocumentUrl.SetValue(&url, eKFbxString);
  }
  void TearDown() override {
    std::filesystem::remove_all(root);
    KitIOTest::TearDown();
  }
  // An object of the document (or of the container given) with an "XRefUrl"
  // property of that name and value.
  KFbxObject* Referrer(const char* name, const char* property, const std::string& value,
                       KFbxDocument* container = nullptr) {
    // The object is made by the manager and becomes a member of the document only through the
    // connection; a null container means the fixture's own document.
    KFbxObject* object = KFbxObject::Create(manager, name);
    (container ? container : document)->ConnectSrcObject(object);
    // One value may name several files, separated by "|".
    KFbxCreateStringProperty(object->RootProperty(), property, KFbxGetBuiltInDataType(eDTXRefUrl), value.c_str(), true);
    return object;
  }
  std::string P(const char* relative) const { return root + relative; }
  // An object that does not use the file gives an empty set, so a comparison fails with a readable
  // difference where at() would throw. A Use pairs the property name with the position of the
  // reference inside the property's value.
  static std::set<KFbxEmbeddedFileCollector::Use> Uses(const KFbxEmbeddedFileCollector::FileRecord& record,
                                                       const KFbxObject* object) {
    auto found = record.users.find(object);
    return found == record.users.end() ? std::set<KFbxEmbeddedFileCollector::Use>() : found->second;
  }

  std::string root;
  KFbxDocument* document = nullptr;
};

// Several references in one property, two objects sharing a file, a file
// named twice by one property, a reference that does not resolve, a file
// of a sub-document: one entry per existing file with every user.
TEST_F(KFbxEmbeddedFileCollectorTest, EveryResolvedFileIsOneEntryWithEveryUser) {
  // The relative path is reference 0 and the absolute path reference 1, which are the indices
  // expected in the uses of a.png and b.png.
  KFbxObject* twoFiles = Referrer("twoFiles", "FileName", "a.png|" + P("/docs/b.png"));
  KFbxObject* sameFile = Referrer("sameFile", "FileName", "a.png");
  // Both spellings resolve to the same path, so c.png gets two uses from this one object, at
  // positions 0 and 1.
  KFbxObject* twice = Referrer("twice", "RelativeFilename", "./c.png|c.png");
  // The object is not needed later: the file count below shows that it adds no entry, and Process
  // still succeeds.
  Referrer("missing", "FileName", "gone.png");
  KFbxDocument* sub = KFbxDocument::Create(manager, "Sub");
  document->ConnectSrcObject(sub);
  // The sub-document is given no URL of its own here, so its reference is written as an absolute
  // path.
  KFbxObject* inSub = Referrer("inSub", "FileName", P("/docs/c.png"), sub);

  KFbxEmbeddedFileCollector* collector = KFbxEmbeddedFileCollector::Create(manager, "collector");
  ASSERT_NE(collector, nullptr);
  EXPECT_TRUE(collector->Is(KFbxProcessor::ClassId()));
  EXPECT_STREQ(collector->GetClassId().GetName(), "KFbxEmbeddedFileCollector");
  EXPECT_TRUE(collector->Process(document));

  const KFbxEmbeddedFileCollector::FileTable& files = collector->GetFiles();
  // Six resolvable references fold into three entries: two to a.png, one to b.png and three to
  // c.png.
  ASSERT_EQ(files.size(), 3u);
  ASSERT_EQ(files.count(P("/docs/a.png")), 1u);
  const auto& a = files.at(P("/docs/a.png"));
  // The key is the resolved path, while url keeps the text of the property.
  EXPECT_EQ(std::string(a.url.Text()), "a.png");
  EXPECT_EQ(a.users.size(), 2u);
  EXPECT_EQ(Uses(a, twoFiles), (std::set<KFbxEmbeddedFileCollector::Use>{{"FileName", 0}}));
  EXPECT_EQ(Uses(a, sameFile), (std::set<KFbxEmbeddedFileCollector::Use>{{"FileName", 0}}));
  const auto& b = files.at(P("/docs/b.png"));
  EXPECT_EQ(std::string(b.url.Text()), P("/docs/b.png"));
  EXPECT_EQ(Uses(b, twoFiles), (std::set<KFbxEmbeddedFileCollector::Use>{{"FileName", 1}}));
  const auto& c = files.at(P("/docs/c.png"));
  // Users are counted by object: the one that names the file twice counts once, beside the one in
  // the sub-document.
  EXPECT_EQ(c.users.size(), 2u);
  EXPECT_EQ(Uses(c, twice),
            (std::set<KFbxEmbeddedFileCollector::Use>{{"RelativeFilename", 0}, {"RelativeFilename", 1}}));
  EXPECT_EQ(Uses(c, inSub), (std::set<KFbxEmbeddedFileCollector::Use>{{"FileName", 0}}));
}

// A listed property is left out even when its file exists; the list read from
// the options is the one the FBX 7 writer's defaults make.
TEST_F(KFbxEmbeddedFileCollectorTest, SkippedPropertiesAreLeftOut) {
  // The table's two URL properties get files that do exist, so nothing but the skip list can keep
  // them out.
  KFbxBindingTable* table = KFbxBindingTable::Create(manager, "table");
  ASSERT_NE(table, nullptr);
  document->ConnectSrcObject(table);
  KString description(P("/docs/b.png").c_str());
  table->FindProperty("DescAbsoluteURL").SetValue(&description, eKFbxString);
  KString relative("a.png");
  table->FindProperty("DescRelativeURL").SetValue(&relative, eKFbxString);
  Referrer("texture", "FileName", "c.png");

  KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "IOSRoot");
  KFbxProperty list = settings->FindOption("Export|AdvOptGrp|Fbx|Embedded_Skipped_Properties");
  ASSERT_TRUE(list.IsValid());
  // The list option exists from the start but has no entries yet, which gives an empty set.
  EXPECT_TRUE(KFbxEmbeddedSkippedProperties(settings).empty());
  const char* const names[] = {"thumbnail", "DescAbsoluteURL", "DescRelativeURL"};
  // Each entry is a child option named "#0", "#1" or "#2"; the set is made from their values, not
  // from these names.
  for (int i = 0; i < 3; ++i) {
    KString value(names[i]);
    settings->AddOption(list, ("#" + std::to_string(i)).c_str(), KFbxGetBuiltInDataType(eDTKString), "", &value,
                        eKFbxString);
  }
  const std::set<std::string> skipped = KFbxEmbeddedSkippedProperties(settings);
  EXPECT_EQ(skipped, (std::set<std::string>{"thumbnail", "DescAbsoluteURL", "DescRelativeURL"}));
  // Null settings are accepted and mean that nothing is skipped.
  EXPECT_TRUE(KFbxEmbeddedSkippedProperties(nullptr).empty());

  KFbxEmbeddedFileCollector* listed = KFbxEmbeddedFileCollector::Create(manager, "listed", skipped);
  ASSERT_TRUE(listed->Process(document));
  ASSERT_EQ(listed->GetFiles().size(), 1u);
  // Only the skipped table properties name a.png and b.png, so c.png of the texture object is what
  // remains.
  EXPECT_EQ(listed->GetFiles().begin()->first, P("/docs/c.png"));

  KFbxEmbeddedFileCollector* all = KFbxEmbeddedFileCollector::Create(manager, "all");
  ASSERT_TRUE(all->Process(document));
  // The same document without a skip list yields all three files, which shows that the list made
  // the difference above.
  EXPECT_EQ(all->GetFiles().size(), 3u);
  EXPECT_EQ(Uses(all->GetFiles().at(P("/docs/b.png")), table),
            (std::set<KFbxEmbeddedFileCollector::Use>{{"DescAbsoluteURL", 0}}));
}

// Two documents that are each other's member: the walk ends, and each file
// is entered once.
TEST_F(KFbxEmbeddedFileCollectorTest, DocumentsThatContainEachOtherAreWalkedOnce) {
  KFbxDocument* sub = KFbxDocument::Create(manager, "Sub");
  document->ConnectSrcObject(sub);
  // This connection closes the ring. A walk that did not remember the documents it had entered
  // would go back and forth between the two without end.
  ASSERT_TRUE(sub->ConnectSrcObject(document));
  Referrer("top", "FileName", "a.png");
  Referrer("inner", "FileName", P("/docs/b.png"), sub);
  KFbxEmbeddedFileCollector* collector = KFbxEmbeddedFileCollector::Create(manager, "collector");
  EXPECT_TRUE(collector->Process(document));
  EXPECT_EQ(collector->GetFiles().size(), 2u);
  // Opens the ring again, so the documents no longer contain each other when the fixture is torn
  // down.
  sub->DisconnectSrcObject(document);
}

}  // namespace
