// Placing a freshly written copy over its file (SaveSafely) and writing a
// file into a caller's memory block (CreateMemory).

#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/tests/KitFieldFileTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace
