/*
 * Checks what the reader base class provides to format readers: answers for optional queries, the
 * temporary copy of a stream, plug-in notification and notices, and also the string map. Readers
 * are built on the stack, so leaving a scope runs the destructor, which is part of what is tested.
 * Local subclasses either send a call back to the base or record what they were given. Notices go
 * to the manager's log and are separate from the reader's own error status.
 */
#include "interchange/io/KFbxReader.h"

#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/logs/KFbxNoticeLog.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/plugins/KFbxPluginLoader.h"
#include "interchange/io/KStringMap.h"

#include <gtest/gtest.h>

#include <string>

#include "KitIOTestFormats.h"

namespace {

using KFbxReaderTest = KitIOTest;

TEST_F(KFbxReaderTest, BaseBehaviourOfTheOptionalOperations) {
  KitIOTestReader reader(manager, 0);
  EXPECT_EQ(reader.GetLastErrorCode(), -1);
  EXPECT_EQ(reader.GetStatus().GetErrorCount(), KFbxReader::eErrorCount);
  EXPECT_STREQ(reader.GetStatus().GetErrorText(KFbxReader::eDocumentNotSupported),
               "Document other than scene are not supported");
  EXPECT_TRUE(reader.IsBuiltInFormat());
  EXPECT_FALSE(KitIOTestReader(manager, 12).IsBuiltInFormat());
  EXPECT_FALSE(reader.OpenStream(nullptr));

  KString camera, mode;
  double width = 0, height = 0;
  EXPECT_FALSE(reader.GetCameraResolutionInfo(camera, mode, width, height));
  // The first camera record wins: the second call is ignored, so "First" and 320 come back and not
  // "Second" and 640.
  reader.SetCameraResolutionInfo("First", "Fixed", 320, 240);
  reader.SetCameraResolutionInfo("Second", "Window", 640, 480);
  ASSERT_TRUE(reader.GetCameraResolutionInfo(camera, mode, width, height));
  EXPECT_EQ(camera, "First");
  EXPECT_EQ(width, 320.0);

  // The test reader has its own answers for these two queries. Calling KFbxReader by name bypasses
  // them and reaches the base versions.
  struct BaseOnly : KitIOTestReader {
    using KitIOTestReader::KitIOTestReader;
    bool GetFileTimeMode(int& timeMode) override { return KFbxReader::GetFileTimeMode(timeMode); }
    void GetVersionNumbers(int& a, int& b, int& c) override { KFbxReader::GetVersionNumbers(a, b, c); }
  } base(manager, 0);
  // The values start away from 0 to show that the base writes its outputs even when it answers
  // false.
  int timeMode = 9, major = 1, minor = 1, revision = 1;
  EXPECT_FALSE(base.GetFileTimeMode(timeMode));
  EXPECT_EQ(timeMode, 0);
  base.GetVersionNumbers(major, minor, revision);
  EXPECT_EQ(major + minor + revision, 0);
  EXPECT_EQ(base.GetDocumentInfo(), nullptr);

  // The object is returned by reference, so appending to it changes the reader's own warning text.
  base.GetWarningTextObject() += "line";
  KString warnings;
  base.GetWarningText(warnings);
  EXPECT_EQ(warnings, "line");
  base.ClearWarningText();
  base.GetWarningText(warnings);
  EXPECT_EQ(warnings, "");
}

TEST_F(KFbxReaderTest, StreamCopyIsTemporary) {
  // A reader that cannot open the copy.
  struct Refusing : KitIOTestReader {
    using KitIOTestReader::KitIOTestReader;
    bool OpenFileByName(const char* fileName) override {
      // Kept here because the reader forgets the path once opening fails; without it the test
      // could not look for the file afterwards.
      opened = fileName;
      return false;
    }
    std::string opened;
  };
  std::vector<char> bytes(100000, 'z');
  KitMemoryStream stream(bytes);
  {
    Refusing refusing(manager, 0);
    EXPECT_FALSE(refusing.OpenStream(&stream));
    EXPECT_NE(refusing.opened.find("kfbxreader"), std::string::npos);
    EXPECT_FALSE(KFbxFileExists(refusing.opened.c_str())) << "a copy that was not opened goes at once";
    EXPECT_EQ(refusing.GetTemporaryCopy(), "");
  }
  std::string copy;
  {
    KitIOTestReader reader(manager, 0);
    stream.reads.clear();
    ASSERT_TRUE(reader.OpenStream(&stream));
    // The refusing reader has already read this stream to its end. Seeing the full sequence again
    // (3 x 32768 + 1696 = 100000, then 0) shows that each copy starts from the beginning.
    EXPECT_EQ(stream.reads, (std::vector<size_t>{32768, 32768, 32768, 1696, 0}));
    copy = reader.GetTemporaryCopy().Text();
    EXPECT_EQ(ReadFile(copy), std::string(bytes.begin(), bytes.end()));
    // Opening another stream replaces the copy.
    ASSERT_TRUE(reader.OpenStream(&stream));
    EXPECT_FALSE(KFbxFileExists(copy.c_str()));
    // The second copy has a name of its own, so the path must be fetched again. It is held as a
    // std::string because it is needed after the reader is gone.
    copy = reader.GetTemporaryCopy().Text();
    EXPECT_TRUE(KFbxFileExists(copy.c_str()));
  }
  EXPECT_FALSE(KFbxFileExists(copy.c_str())) << "the copy goes with the reader";
}

// The plug-in parameter service: a known plug-in receives the parameters
// object, a missing one is a kind 7 notice when a notice log exists.
TEST_F(KFbxReaderTest, PluginParametersReachThePluginOrBecomeANotice) {
  // Writes each hook into one string, so a single comparison checks both that the hooks ran and in
  // which order.
  struct ParameterPlugin : KFbxPluginModule {
    ParameterPlugin() : KFbxPluginModule("Ext", "2.0") {}
    bool SpecificInitialize() override { return true; }
    bool SpecificTerminate() override { return true; }
    void DestroyModule() override { KFbxDelete(this); }
    void BeforeRead(KFbxObject*) override { events += "before "; }
    void ReadParametersHook(KFbxObject* parameters) override { events += std::string(parameters->GetName()) + " "; }
    void AfterRead(KFbxObject*) override { events += "after"; }
    std::string events;
  };
  struct OneHolder : KFbxPluginLoader {
    // Unloading happens here, while the object is still a OneHolder. Once the base destructor
    // runs, virtual calls no longer reach the overrides of this class.
    ~OneHolder() override { UnloadPlugins(); }
    bool Load(const KFbxPluginContext& context) override {
      plugin = KFbxNew<ParameterPlugin>();
      context.container->AddPlugin(plugin);
      return true;
    }
    void Unload() override {}
    // Kept for inspection only: the plug-in is handed to the container and destroys itself through
    // DestroyModule.
    ParameterPlugin* plugin = nullptr;
  };
  KitIOTestReader reader(manager, 0);
  reader.ReadPluginParameters("Ext", "1.0");  // no notice log: nothing reported

  auto* holder = KFbxNew<OneHolder>();
  ASSERT_TRUE(manager->AddPluginLoader(holder));
  // Null is fine as the object, since the overrides above ignore the argument.
  reader.NotifyPluginsBeforeRead(nullptr);
  reader.ReadPluginParameters("Ext", "2.0");
  reader.NotifyPluginsAfterRead(nullptr);
  EXPECT_EQ(holder->plugin->events, "before Ext Parameters after");

  KFbxNoticeLog* notices = KFbxNoticeLog::Create(manager, "", "");
  // The loaded plug-in is "Ext" 2.0, so asking for 1.0 counts as missing: the version has to match
  // as well as the name.
  reader.ReadPluginParameters("Ext", "1.0");
  ASSERT_EQ(notices->GetNoticeCount(), 1);
  KFbxNoticeKind* kind = nullptr;
  EXPECT_EQ(notices->GetNotice(0, kind), 0);
  EXPECT_STREQ(kind->title.Text(), "Reading or writing file.");  // the built-in kind 7 stays
  EXPECT_STREQ(kind->details[0].Text(),
               "The FBX plug-in cannot locate FBX plug-in extension Ext version 1.0 that is associated with this "
               "file. The import process will continue without it, which may cause unexpected results.");
  // A missing plug-in is reported as a notice only; the reader's status still shows no error, and
  // reading may go on.
  EXPECT_EQ(reader.GetLastErrorCode(), -1);

  // A format reader's own sentence joins the same kind.
  EXPECT_EQ(reader.NoticeReadProblem("Unknown section skipped."), 1);
  EXPECT_STREQ(kind->details[1].Text(), "Unknown section skipped.");
  KFbxNoticeLog::Destroy(manager);
  EXPECT_EQ(reader.NoticeReadProblem("dropped"), -1);
}

TEST(KStringMapTest, InsertKeepsTheFirstValue) {
  KStringMap map;
  // The map stores plain pointers and does not own them; these point to locals, so neither Remove
  // nor Clear may free them.
  int a = 1, b = 2;
  auto [record, added] = map.Insert("Cube", &a);
  EXPECT_TRUE(added);
  EXPECT_EQ(record->second, &a);
  auto [again, addedAgain] = map.Insert("Cube", &b);
  EXPECT_FALSE(addedAgain);
  EXPECT_EQ(again, record);
  EXPECT_EQ(again->second, &a);
  map.Insert("Apple", &b);
  EXPECT_EQ(map.GetCount(), 2);
  ASSERT_NE(map.Find("Apple"), nullptr);
  EXPECT_EQ(map.Find("apple"), nullptr) << "keys compare exactly";
  EXPECT_FALSE(map.Remove("Pear"));
  EXPECT_TRUE(map.Remove("Apple"));
  map.Clear();
  EXPECT_EQ(map.GetCount(), 0);

  KPtrArray<KFbxTextTriple*> triples;
  for (int i = 0; i < 3; ++i)
    triples.Add(KFbxNew<KFbxTextTriple>());
  // Frees the triples and also empties the array, so no dangling pointers stay in it.
  KFbxDeleteTextTriples(triples);
  EXPECT_EQ(triples.GetCount(), 0);
}

}  // namespace
