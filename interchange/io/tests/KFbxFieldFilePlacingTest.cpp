// Placing a freshly written copy over its file (SaveSafely) and writing a
// file into a caller's memory block (CreateMemory).

#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/tests/KitFieldFileTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

TEST(KFbxFieldFileSaveSafely, ReplacesTargetByCopyAndKeepsTheSideFolder) {
  const std::string folder = KitScratchFolder("safely");
  const std::string target = folder + "/scene.fbx";
  WriteText(target, "old");
  WriteText(folder + "/scene.tmp", "new");
  // A side folder of the user's next to the copy is not the write's to remove.
  std::filesystem::create_directory(folder + "/scene.tmp.fbd");
  WriteText(folder + "/scene.tmp.fbd/keep.txt", "user");

  KString message("untouched");
  EXPECT_TRUE(KFbxFieldFile::SaveSafely(target.c_str(), &message));
  EXPECT_STREQ(message.Text(), "untouched");
  EXPECT_EQ(KitReadText(target), "new");
  EXPECT_FALSE(Exists(folder + "/scene.tmp"));
  EXPECT_EQ(KitReadText(folder + "/scene.tmp.fbd/keep.txt"), "user");
}

TEST(KFbxFieldFileSaveSafely, Cases) {
  struct Case {
    const char* name;
    const char* given;      // path handed over, relative to the folder
    bool target;            // the target exists before
    bool copy;              // the ".tmp" copy exists before
    bool result;
    const char* targetName; // the name that holds the content after
    const char* message;    // text with %T (target) and %C (copy) or empty
  };
  const Case cases[] = {
      {"copy only", "a.fbx", false, true, true, "a.fbx", ""},
      {"no extension gets fbx", "b", false, true, true, "b.fbx", ""},
      {"other extension keeps it before fbx", "c.obj", false, true, true, "c.obj.fbx", ""},
      {"neither file", "d.fbx", false, false, false, nullptr,
       "Failed at renaming the new saved %C file to %T   Current saved file will be named %C"},
      {"target without copy stays", "e.fbx", true, false, false, "e.fbx", "Can't overwrite %T. File is read-only."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = KitScratchFolder("safelycases");
    const std::string given = folder + "/" + c.given;
    std::string target = given;
    if (std::filesystem::path(target).extension() != ".fbx") target += ".fbx";
    const std::string copy = std::filesystem::path(target).replace_extension(".tmp").string();
    if (c.target) WriteText(target, "old");
    if (c.copy) WriteText(copy, "new");

    KString message;
    EXPECT_EQ(KFbxFieldFile::SaveSafely(given.c_str(), &message), c.result);
    std::string expected = c.message;
    for (size_t at; (at = expected.find("%T")) != std::string::npos;) expected.replace(at, 2, target);
    for (size_t at; (at = expected.find("%C")) != std::string::npos;) expected.replace(at, 2, copy);
    EXPECT_EQ(std::string(message.Text()), expected);
    if (c.targetName) EXPECT_EQ(KitReadText(folder + "/" + c.targetName), c.copy ? "new" : "old");
    // Without a message buffer the answer is the same.
    EXPECT_FALSE(KFbxFieldFile::SaveSafely((folder + "/absent").c_str(), nullptr));
  }
}

// The close of a file written beside its target places it the same way: the
// folder named path + ".fbd" of the user's survives a write over the file.
TEST(KFbxFieldFileSaveSafely, CloseReplacesTheFileAndNothingBeside) {
  const std::string folder = KitScratchFolder("safelyclose");
  const std::string target = folder + "/scene.fbx";
  WriteText(target, "old");
  std::filesystem::create_directory(target + ".fbd");
  KFbxFieldFile file;
  ASSERT_TRUE(file.Create(target.c_str(), nullptr, false, false, nullptr));
  ASSERT_TRUE(file.WriteIntField("Value", 7));
  ASSERT_TRUE(file.Close());
  EXPECT_NE(KitReadText(target).find("Value: 7"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(target + ".fbd"));
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) entries += entry.exists() ? 1 : 0;
  EXPECT_EQ(entries, 2u);
}

// A small file written into a caller's block: the same length as the file
// written to disk, readable as a file, and a block too small is left as it
// was, nothing written past its size.
TEST(KFbxFieldFileCreateMemory, WritesTheFileIntoTheBlockOrFailsCleanly) {
  const std::string folder = KitScratchFolder("memory");
  const struct {
    const char* name;
    bool binary;
    bool enciphered;
  } kinds[] = {{"binary", true, false}, {"ascii", false, false}, {"enciphered", true, true}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const bool binary = kind.binary;
    auto writeContent = [](KFbxFieldFile& file) {
      EXPECT_TRUE(file.WriteIntField("Count", 12345));
      EXPECT_TRUE(file.WriteStringField("Name", "memory"));
    };
    const std::string onDisk = folder + "/disk-" + kind.name + ".fbx";
    KFbxFieldFile disk;
    ASSERT_TRUE(disk.Create(onDisk.c_str(), nullptr, binary, kind.enciphered, nullptr));
    writeContent(disk);
    ASSERT_TRUE(disk.Close());
    const KitBytes expected = KitReadFile(onDisk);

    std::vector<unsigned char> block(expected.size() + 64, 0xAB);
    KFbxFieldFile memory;
    ASSERT_TRUE(memory.CreateMemory(block.data(), block.size() - 32, nullptr, binary, kind.enciphered, nullptr));
    writeContent(memory);
    void* handed = nullptr;
    size_t length = 0;
    ASSERT_TRUE(memory.Close(&handed, &length));
    EXPECT_EQ(handed, block.data());
    // The time stamp differs from the disk file's, never its width (ASCII
    // writes the stamp's numbers as text, so only the binary length is fixed).
    if (binary) EXPECT_EQ(length, expected.size());
    ASSERT_GT(length, 0u);
    ASSERT_LE(length, block.size() - 32);
    for (size_t i = length; i < block.size(); ++i) ASSERT_EQ(block[i], 0xAB) << i;
    const std::string copy = folder + "/copy-" + kind.name + ".fbx";
    {
      std::ofstream out(copy, std::ios::binary);
      out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(length));
    }
    KFbxFieldFile reader;
    reader.SetArraysAllowed(true);
    ASSERT_TRUE(reader.Open(copy.c_str())) << reader.GetStatus().GetLastErrorText();
    EXPECT_EQ(reader.ReadIntField("Count", 0), 12345);
    EXPECT_STREQ(reader.ReadStringField("Name", "").Text(), "memory");
    reader.Close();

    // Too small by one byte: the block keeps its bytes and Close says why.
    std::vector<unsigned char> small(length - 1, 0xCD);
    std::vector<unsigned char> guarded(small.size() + 16, 0xEF);
    KFbxFieldFile tooSmall;
    ASSERT_TRUE(tooSmall.CreateMemory(guarded.data(), small.size(), nullptr, binary, kind.enciphered, nullptr));
    std::fill(guarded.begin(), guarded.begin() + std::ptrdiff_t(small.size()), 0xCD);
    writeContent(tooSmall);
    handed = &length;
    EXPECT_FALSE(tooSmall.Close(&handed, &length));
    EXPECT_EQ(handed, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(tooSmall.GetStatus().GetLastErrorID(), int(KFbxFieldFile::eNoSpaceLeftOnDevice));
    for (size_t i = 0; i < guarded.size(); ++i) ASSERT_EQ(guarded[i], i < small.size() ? 0xCD : 0xEF) << i;
  }
  KFbxFieldFile none;
  EXPECT_FALSE(none.CreateMemory(nullptr, 100, nullptr, true, false, nullptr));
}

}  // namespace
