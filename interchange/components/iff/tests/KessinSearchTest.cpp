/*
 * Checks how folder lists are parsed and searched, how library, driver and temporary paths are
 * formed, and how file names are split. The searches run against real files in a scratch folder.
 * The tests change state that outlives a single call, namely the current folder list, the
 * promotion setting, environment variables and the working directory, so the order of setting,
 * checking and restoring matters.
 */
#include "interchange/components/iff/Kessin/KessinSearch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "interchange/components/iff/IffEngine.h"
#include "interchange/components/iff/tests/IffTestSupport.h"

TEST(KessinSearchTest, FolderListsAndSearches) {
  // Semicolon and tab separate folders while a blank stays in the name, and each entry ends in
  // exactly one slash.
  auto list = kessinFolderList("/a//;/b\t/c d");
  EXPECT_EQ(list->folders, (KessinFolders{"/a/", "/b/", "/c d/"}));

  IffScratch dir;
  ::mkdir(dir.path("one").c_str(), 0777);
  ::mkdir(dir.path("two").c_str(), 0777);
  ::mkdir(dir.path("two/sub").c_str(), 0777);
  iffTestSpit(dir.path("two/f.mc"), iffTestBytes({"'x"}));
  const std::string folders = dir.path("one") + ";" + dir.path("two");
  kessinSetFolders(folders.c_str());
  // The result is the folder with its slash, not the full file path.
  EXPECT_EQ(kessinFindFile("f.mc", "r"), dir.path("two") + "/");
  EXPECT_EQ(kessinCurrentFolders()->folders.front().c_str(), dir.path("one") + "/");
  // With promotion on, a hit moves its folder to the front of the current list, so "two" overtakes
  // "one".
  kessinSetPromotion(true);
  EXPECT_EQ(kessinFindFile("f.mc", "r"), dir.path("two") + "/");
  EXPECT_EQ(kessinCurrentFolders()->folders.front().c_str(), dir.path("two") + "/");
  kessinSetPromotion(false);
  // A folder is not a file; absolute and "0" names are not searched.
  EXPECT_EQ(kessinFindFile("sub", "r"), std::nullopt);
  // An empty string means found with no folder to prepend, unlike nullopt.
  EXPECT_EQ(kessinFindFile(dir.path("two/f.mc").c_str(), "r"), std::string());
  EXPECT_EQ(kessinFindFile("0f.mc", "r"), std::nullopt);
  iffSetError(0);
  EXPECT_EQ(kessinFindFile("", "r"), std::nullopt);
  EXPECT_EQ(iffGetError(), 21);
  EXPECT_EQ(kessinFindFile("f.mc", "w"), std::nullopt);
  EXPECT_EQ(iffGetError(), 24);
  kessinUseFolderList(nullptr);
}

TEST(KessinSearchTest, LibraryPathDriversAndTemporaryFiles) {
  const char* home = std::getenv("HOME");
  // Copied because the pointer from getenv may not survive the unsetenv.
  const std::string savedHome = home ? home : "";
  ::unsetenv("HOME");
  const std::string path = kessinLibraryPath("drivers");
  // Searching from position 0 only makes this a prefix test; an unset HOME leaves
  // "/.kessin/drivers" without a leading folder.
  EXPECT_EQ(path.rfind(".;/.kessin/drivers;/.mardle/drivers;", 0), 0u) << path;
  if (home) ::setenv("HOME", savedHome.c_str(), 1);
  // Drivers never come from "." or the home folder.
  IffScratch dir;
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.dir());
  iffTestSpit("evil", iffTestBytes({"'x"}));
  EXPECT_EQ(kessinFindDriver("evil"), std::nullopt);
  std::filesystem::current_path(cwd);

  // Temporary names follow TMPDIR (KESSINTMPDIR unset), are unpredictable and owner-only.
  ::unsetenv("KESSINTMPDIR");
  const char* tmp = std::getenv("TMPDIR");
  const std::string savedTmp = tmp ? tmp : "";
  ::setenv("TMPDIR", dir.dir().c_str(), 1);
  const std::string name = kessinTempName("floc");
  // Restored before the assertion below, which would leave the test at once on failure.
  if (tmp)
    ::setenv("TMPDIR", savedTmp.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  ASSERT_EQ(name.rfind(dir.dir() + "/floc", 0), 0u) << name;
  struct stat st {};
  // The file already exists when its name is returned.
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(kessinTempName("floc"), name);
  ::unlink(name.c_str());
  const int fd = kessinCreateTemp();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(kessinWriteAll(fd, "abc", 3), 3);
  ::close(fd);
}

TEST(KessinSearchTest, NamesAndExtensions) {
  EXPECT_TRUE(kessinHasExtension("a.Z", "Z"));
  EXPECT_TRUE(kessinHasExtension("a.Z.1", "Z"));
  EXPECT_FALSE(kessinHasExtension("a.Zip", "Z"));
  EXPECT_FALSE(kessinHasExtension("|cat a.Z", "Z"));
  std::string base, ext, frame;
  // The folder is dropped and the trailing number becomes the frame.
  kessinSplitName("/x/shot.mc.12", &base, &ext, &frame);
  EXPECT_EQ(base, "shot");
  EXPECT_EQ(ext, "mc");
  EXPECT_EQ(frame, "12");
  std::string g, p;
  kessinSetGraphProject("/g", "/p");
  EXPECT_EQ(kessinGraphFolder(&p), "/g");
  EXPECT_EQ(p, "/p");
  EXPECT_STREQ(std::getenv("GRAPH"), "/g");
}
