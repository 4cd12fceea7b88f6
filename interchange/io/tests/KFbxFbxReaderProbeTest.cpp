// The FBX reader family's probe: each reader class takes only its own major
// versions, by file name and by stream alike.

#include "KitIOTestFormats.h"

#include "interchange/io/KFbxFbxReaderProbe.h"
#include "interchange/io/KFbxImporter.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// A reader that reports the major version written as the first character
// of its file, and the class it stands for.
struct KitProbeReader : KFbxReader {
  KitProbeReader(KFbxKitManager* manager, int index, char kind) : KFbxReader(manager, index), kind(kind) {}
  void GetVersionNumbers(int& major, int& minor, int& revision) override {
    major = mMajor;
    minor = revision = 0;
  }
  bool OpenFileByName(const char* fileName) override {
    std::ifstream in(fileName ? fileName : "");
    char digit = 0;
    // "!" stands for a damaged file, as the FBX readers report one.
    if (in.get(digit) && digit == '!')
      GetStatus().SetLastErrorWithText(eFileCorrupted, "File is corrupted: cut at byte 1");
    if (!in || digit < '0' || digit > '9') return false;
    mMajor = digit - '0';
    mOpen = true;
    return true;
  }
  bool CloseFile() override { return !(mOpen = false); }
  bool IsFileOpen() override { return mOpen; }
  bool ReadOptions(bool) override { return true; }
  bool ReadDocument(KFbxDocument*) override { return true; }

  char kind;
  int mMajor = -1;
  bool mOpen = false;
};

template <char Kind> KFbxReader* KitMakeProbeReader(KFbxKitManager* manager, KFbxImporter*, int index) {
  return KFbxNew<KitProbeReader>(manager, index, Kind);
}

class KFbxFbxReaderProbeTest : public KitIOTest {
protected:
  void SetUp() override {
    KitIOTest::SetUp();
    KFbxFbxReaderClasses classes;
    classes.legacy = &KitMakeProbeReader<'L'>;
    classes.version6 = &KitMakeProbeReader<'6'>;
    classes.version7 = &KitMakeProbeReader<'7'>;
    KFbxSetFbxReaderClasses(classes);
  }
  void TearDown() override {
    KFbxSetFbxReaderClasses(KFbxFbxReaderClasses());
    KitIOTest::TearDown();
  }
  // The class of the reader chosen, '-' for none.
  static char Kind(KFbxReader* reader) {
    char kind = reader ? static_cast<KitProbeReader*>(reader)->kind : '-';
    if (reader) KFbxDelete(reader);
    return kind;
  }
};

TEST_F(KFbxFbxReaderProbeTest, EachClassTakesItsOwnMajorVersion) {
  struct Case {
    const char* content;
    char byName;
    char byStream;
  } cases[] = {
      {"3", 'L', 'L'}, {"5", 'L', 'L'}, {"6", '6', '6'}, {"7", '7', '7'},  // a 7.x stream is not read by the 6.x reader
      {"8", '-', '-'}, {"x", '-', '-'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const std::string path = TempPath("probe.fbx");
    std::ofstream(path) << c.content;
    EXPECT_EQ(Kind(KFbxChooseFbxReader(manager, nullptr, path.c_str(), nullptr, 0)), c.byName);
    KitMemoryStream stream(std::vector<char>(c.content, c.content + 1));
    EXPECT_EQ(Kind(KFbxChooseFbxReader(manager, nullptr, "", &stream, 0)), c.byStream);
  }
  // Neither a name nor a stream: the 7.x reader, without probing.
  EXPECT_EQ(Kind(KFbxChooseFbxReader(manager, nullptr, nullptr, nullptr, 0)), '7');
  EXPECT_EQ(Kind(KFbxCreateFbxReader(manager, nullptr, 0, 0)), '7');
}

TEST_F(KFbxFbxReaderProbeTest, NoReaderKeepsTheDamageAProbeFound) {
  const std::string path = TempPath("probe.fbx");
  KString text = "untouched";
  std::ofstream(path) << "!";
  EXPECT_EQ(Kind(KFbxChooseFbxReader(manager, nullptr, path.c_str(), nullptr, 0)), '-');
  ASSERT_TRUE(KFbxTakeFbxProbeDamage(text));
  EXPECT_STREQ(text.Text(), "File is corrupted: cut at byte 1");
  // Taken once; a refusal without damage, or a reader made, leaves none.
  EXPECT_FALSE(KFbxTakeFbxProbeDamage(text));
  std::ofstream(path) << "x";
  EXPECT_EQ(Kind(KFbxChooseFbxReader(manager, nullptr, path.c_str(), nullptr, 0)), '-');
  EXPECT_FALSE(KFbxTakeFbxProbeDamage(text));
  std::ofstream(path) << "!";
  EXPECT_EQ(Kind(KFbxChooseFbxReader(manager, nullptr, path.c_str(), nullptr, 0)), '-');
  std::ofstream(path) << "7";
  EXPECT_EQ(Kind(KFbxChooseFbxReader(manager, nullptr, path.c_str(), nullptr, 0)), '7');
  EXPECT_FALSE(KFbxTakeFbxProbeDamage(text));
  EXPECT_STREQ(text.Text(), "File is corrupted: cut at byte 1");
}

TEST_F(KFbxFbxReaderProbeTest, TheImporterGivesTheDamageAProbeFound) {
  KFbxSetBuiltInReaderCreate(eKFbxBuiltInFbxReaders, &KFbxCreateFbxReader);
  const struct {
    const char* content;
    const char* text;
  } cases[] = {{"!", "File is corrupted: cut at byte 1"}, {"x", "Corrupted or invalid file."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    const std::string path = TempPath("damaged.fbx");
    std::ofstream(path) << c.content;
    KFbxImporter* importer = KFbxImporter::Create(manager, "");
    EXPECT_FALSE(importer->Initialize(path.c_str(), -1, nullptr));
    EXPECT_EQ(importer->GetLastErrorID(), int(KFbxIO::eFileCorrupted));
    EXPECT_STREQ(importer->GetLastErrorText(), c.text);
    importer->Delete();
  }
}

}  // namespace
