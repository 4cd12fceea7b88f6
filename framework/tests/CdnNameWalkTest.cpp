// A name is reached folder by folder: another user's link anywhere on the
// way stops the walk (and every write through it) with the reason, the
// user's own links are followed, a folder the program makes is never one
// another user made, and a removal never leaves the folder it was given.
#include "framework/CdnNameWalk.h"
#include "framework/CdnReplacedFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 12345;

class NameWalkTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "namewalkXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    mine = root + "/mine";
    shared = root + "/shared";
    ASSERT_TRUE(fs::create_directory(mine));
    ASSERT_TRUE(fs::create_directory(shared));
    ASSERT_EQ(chmod(shared.c_str(), 0775), 0);
    std::ofstream(mine + "/thesis.txt", std::ios::binary) << "my thesis";
  }
  void TearDown() override { fs::remove_all(root); }

  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A link of another user's, as one that user could place in a folder the
  // group shares.
  static void PlantLink(const std::string& target, const std::string& at) {
    fs::create_symlink(target, at);
    ASSERT_EQ(lchown(at.c_str(), kOtherUser, kOtherUser), 0);
  }
  static bool Replace(const std::string& path, const std::string& text, std::string* failure) {
    CdnReplacedFile file;
    const bool ok = file.CreateAtPath(path, CdnReplacedFile::Fallback::WriteInPlace) &&
                    file.Write(text.data(), text.size()) && file.Commit();
    *failure = file.GetFailure();
    return ok;
  }

  std::string root, mine, shared;
};

TEST_F(NameWalkTest, OwnLinksAreFollowedAndTheFolderIsHandedBack) {
  fs::create_symlink("../mine", shared + "/to-mine");
  fs::create_symlink(shared + "/to-mine/../mine", root + "/chain");
  CdnNameWalk walk;
  ASSERT_TRUE(walk.Walk(root + "/chain/thesis.txt")) << walk.Failure();
  EXPECT_EQ(walk.Path(), mine + "/thesis.txt");
  EXPECT_EQ(walk.Name(), "thesis.txt");
  struct stat info {};
  ASSERT_TRUE(walk.Stat(info));
  EXPECT_TRUE(S_ISREG(info.st_mode));
  // A final link is kept unless asked to follow; one leading nowhere is kept.
  fs::create_symlink("thesis.txt", mine + "/latest");
  fs::create_symlink("nowhere/at/all", mine + "/dangling");
  ASSERT_TRUE(walk.Walk(root + "/chain/latest"));
  EXPECT_EQ(walk.Path(), mine + "/latest");
  ASSERT_TRUE(walk.Walk(root + "/chain/latest", CdnNameWalk::LastLink::Follow));
  EXPECT_EQ(walk.Path(), mine + "/thesis.txt");
  ASSERT_TRUE(walk.Walk(mine + "/dangling", CdnNameWalk::LastLink::Follow));
  EXPECT_EQ(walk.Path(), mine + "/dangling");
  // Folders named by the path itself.
  ASSERT_TRUE(walk.Walk(root + "/chain/"));
  EXPECT_EQ(walk.Name(), "");
  EXPECT_EQ(walk.FolderPath(), mine);
  EXPECT_FALSE(walk.Walk(mine + "/thesis.txt/x"));
  EXPECT_EQ(walk.Error(), ENOTDIR);
  EXPECT_FALSE(walk.Walk(root + "/missing/x"));
  EXPECT_EQ(walk.Failure(), root + "/missing/x: No such file or directory");
}

// In a folder the group shares, another user makes dir a link to a folder of
// the user's: nothing is written through it, nor through the user's own link
// that leads through it, nor through a chain ending there; the user's file
// keeps its bytes and the failure names the link.
TEST_F(NameWalkTest, AnotherUsersLinkOnTheWayIsNotWrittenThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  PlantLink("../mine", shared + "/dir");
  fs::create_symlink("dir", shared + "/own");
  fs::create_symlink(shared + "/own/..", root + "/up");
  fs::create_symlink("shared/dir/thesis.txt", root + "/to-thesis");
  const std::string refusal = ", a link of another user; not written through";
  const struct {
    std::string path;
  } cases[] = {{shared + "/dir/thesis.txt"},
               {shared + "/own/thesis.txt"},
               {root + "/up/mine/thesis.txt"},
               {root + "/to-thesis"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string failure;
    EXPECT_FALSE(Replace(c.path, "theirs now", &failure));
    EXPECT_EQ(failure, c.path + ": leads through " + shared + "/dir" + refusal);
    CdnNameWalk walk;
    EXPECT_FALSE(walk.Walk(c.path, CdnNameWalk::LastLink::Follow));
    EXPECT_EQ(walk.Refused(), shared + "/dir");
    EXPECT_EQ(walk.Folder(), -1);
    EXPECT_EQ(Contents(mine + "/thesis.txt"), "my thesis");
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(mine), fs::directory_iterator()), 1);
  // The user's own link straight to the folder is followed.
  fs::create_symlink("../mine", shared + "/direct");
  std::string failure;
  ASSERT_TRUE(Replace(shared + "/direct/thesis.txt", "revised", &failure)) << failure;
  EXPECT_EQ(Contents(mine + "/thesis.txt"), "revised");
}

TEST_F(NameWalkTest, AFolderToEnterIsTheUsersOwn) {
  bool made = false;
  std::string failure;
  int fd = CdnMakeFolder(shared + "/fresh_TX", 0777, CdnFolderUse::Shared, &made, &failure);
  ASSERT_GE(fd, 0) << failure;
  EXPECT_TRUE(made);
  close(fd);
  fd = CdnMakeFolder(shared + "/fresh_TX/", 0777, CdnFolderUse::Shared, &made, &failure);
  ASSERT_GE(fd, 0) << failure;
  EXPECT_FALSE(made);  // taken as it is: the user's own
  close(fd);
  ASSERT_EQ(chmod((shared + "/fresh_TX").c_str(), 0777), 0);
  EXPECT_LT(CdnMakeFolder(shared + "/fresh_TX", 0700, CdnFolderUse::Private, &made, &failure), 0);
  EXPECT_EQ(failure, shared + "/fresh_TX: a folder others may write in; not written in");
  // The user's own link to a folder of theirs is followed; one leading
  // nowhere is no folder.
  fs::create_symlink("../mine", shared + "/linked_TX");
  fd = CdnMakeFolder(shared + "/linked_TX", 0777, CdnFolderUse::Shared, &made, &failure);
  ASSERT_GE(fd, 0) << failure;
  EXPECT_EQ(faccessat(fd, "thesis.txt", F_OK, 0), 0);
  close(fd);
  fs::create_symlink("nowhere", shared + "/dangling_TX");
  EXPECT_LT(CdnMakeFolder(shared + "/dangling_TX", 0777, CdnFolderUse::Shared, &made, &failure), 0);
  EXPECT_EQ(failure, shared + "/dangling_TX: a link, not a folder; not written through");
  EXPECT_FALSE(fs::exists(shared + "/nowhere"));
  std::ofstream(shared + "/file_TX") << "a file";
  EXPECT_LT(CdnMakeFolder(shared + "/file_TX", 0777, CdnFolderUse::Shared, &made, &failure), 0);
  EXPECT_EQ(failure, shared + "/file_TX: Not a directory");
  if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  ASSERT_TRUE(fs::create_directory(shared + "/theirs_TX"));
  ASSERT_EQ(chown((shared + "/theirs_TX").c_str(), kOtherUser, kOtherUser), 0);
  EXPECT_LT(CdnMakeFolder(shared + "/theirs_TX", 0777, CdnFolderUse::Shared, &made, &failure), 0);
  EXPECT_EQ(failure, shared + "/theirs_TX: a folder of another user; not written in");
  EXPECT_FALSE(made);
  EXPECT_TRUE(fs::is_empty(shared + "/theirs_TX"));
  PlantLink("../mine", shared + "/planted_TX");
  EXPECT_LT(CdnMakeFolder(shared + "/planted_TX", 0777, CdnFolderUse::Shared, &made, &failure), 0);
  EXPECT_EQ(failure, shared + "/planted_TX: a link of another user in a shared folder; not written through");
}

// A removal goes by descriptors: a link inside the tree is removed itself,
// and a folder swapped for a link before the removal removes only the link;
// what the links name keeps every file.
TEST_F(NameWalkTest, ARemovalNeverLeavesItsFolder) {
  const std::string tree = shared + "/staging";
  ASSERT_TRUE(fs::create_directories(tree + "/deep/deeper"));
  std::ofstream(tree + "/deep/deeper/part") << "part";
  fs::create_symlink(mine, tree + "/deep/to-mine");
  CdnNameWalk walk;
  ASSERT_TRUE(walk.Walk(tree));
  ASSERT_TRUE(CdnRemoveTreeAt(walk.Folder(), walk.Name()));
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(Contents(mine + "/thesis.txt"), "my thesis");
  // The walked folder holds a link by the time of the removal.
  ASSERT_TRUE(fs::create_directory(tree));
  ASSERT_TRUE(walk.Walk(tree));
  fs::remove(tree);
  fs::create_symlink(mine, tree);
  ASSERT_TRUE(CdnRemoveTreeAt(walk.Folder(), walk.Name()));
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(Contents(mine + "/thesis.txt"), "my thesis");
  // The folder is checked and opened, then swapped for a link: what it held
  // goes, the link and what it names stay.
  fs::remove(tree);
  ASSERT_TRUE(fs::create_directory(tree));
  std::ofstream(tree + "/part") << "part";
  ASSERT_TRUE(walk.Walk(tree));
  const int opened = openat(walk.Folder(), walk.Name().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  ASSERT_GE(opened, 0);
  fs::rename(tree, shared + "/moved");
  fs::create_symlink(mine, tree);
  EXPECT_FALSE(CdnRemoveOpenedTree(walk.Folder(), walk.Name(), opened));
  close(opened);
  EXPECT_TRUE(fs::is_symlink(tree));
  EXPECT_TRUE(fs::is_empty(shared + "/moved"));
  EXPECT_EQ(Contents(mine + "/thesis.txt"), "my thesis");
}

TEST_F(NameWalkTest, AFolderToEnterIsCheckedWithoutBeingMade) {
  const struct {
    const char* name;
    CdnFolderUse use;
    const char* refusal;  // after the path; empty: may be made or taken
  } cases[] = {{"missing", CdnFolderUse::Shared, ""},
               {"mine", CdnFolderUse::Shared, ""},
               {"shared", CdnFolderUse::Private, ": a folder others may write in; not written in"},
               {"mine/thesis.txt", CdnFolderUse::Shared, ": Not a directory"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = root + "/" + c.name;
    EXPECT_EQ(CdnFolderToEnterRefusal(path, c.use), *c.refusal ? path + c.refusal : std::string());
  }
  EXPECT_FALSE(fs::exists(root + "/missing"));
}

}  // namespace
