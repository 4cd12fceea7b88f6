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
    m_root = pattern;
    m_mine = m_root + "/mine";
    m_shared = m_root + "/shared";
    ASSERT_TRUE(fs::create_directory(m_mine));
    ASSERT_TRUE(fs::create_directory(m_shared));
    ASSERT_EQ(chmod(m_shared.c_str(), 0775), 0);
    std::ofstream(m_mine + "/thesis.txt", std::ios::binary) << "my thesis";
  }
  void TearDown() override { fs::remove_all(m_root); }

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

  std::string m_root, m_mine, m_shared;
};

TEST_F(NameWalkTest, OwnLinksAreFollowedAndTheFolderIsHandedBack) {
  fs::create_symlink("../mine", m_shared + "/to-mine");
  fs::create_symlink(m_shared + "/to-mine/../mine", m_root + "/chain");
  CdnNameWalk walk;
  ASSERT_TRUE(walk.Walk(m_root + "/chain/thesis.txt")) << walk.Failure();
  EXPECT_EQ(walk.Path(), m_mine + "/thesis.txt");
  EXPECT_EQ(walk.Name(), "thesis.txt");
  struct stat info {};
  ASSERT_TRUE(walk.Stat(info));
  EXPECT_TRUE(S_ISREG(info.st_mode));
  // A final link is kept unless asked to follow; one leading nowhere is kept.
  fs::create_symlink("thesis.txt", m_mine + "/latest");
  fs::create_symlink("nowhere/at/all", m_mine + "/dangling");
  ASSERT_TRUE(walk.Walk(m_root + "/chain/latest"));
  EXPECT_EQ(walk.Path(), m_mine + "/latest");
  ASSERT_TRUE(walk.Walk(m_root + "/chain/latest", CdnNameWalk::LastLink::Follow));
  EXPECT_EQ(walk.Path(), m_mine + "/thesis.txt");
  ASSERT_TRUE(walk.Walk(m_mine + "/dangling", CdnNameWalk::LastLink::Follow));
  EXPECT_EQ(walk.Path(), m_mine + "/dangling");
  // Folders named by the path itself.
  ASSERT_TRUE(walk.Walk(m_root + "/chain/"));
  EXPECT_EQ(walk.Name(), "");
  EXPECT_EQ(walk.FolderPath(), m_mine);
  EXPECT_FALSE(walk.Walk(m_mine + "/thesis.txt/x"));
  EXPECT_EQ(walk.Error(), ENOTDIR);
  EXPECT_FALSE(walk.Walk(m_root + "/missing/x"));
  EXPECT_EQ(walk.Failure(), m_root + "/missing/x: No such file or directory");
}

// In a folder the group shares, another user makes dir a link to a folder of
// the user's: nothing is written through it, nor through the user's own link
// that leads through it, nor through a chain ending there; the user's file
// keeps its bytes and the failure names the link.
TEST_F(NameWalkTest, AnotherUsersLinkOnTheWayIsNotWrittenThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  PlantLink("../mine", m_shared + "/dir");
  fs::create_symlink("dir", m_shared + "/own");
  fs::create_symlink(m_shared + "/own/..", m_root + "/up");
  fs::create_symlink("shared/dir/thesis.txt", m_root + "/to-thesis");
  const std::string refusal = ", a link of another user; not written through";
  const struct {
    std::string path;
  } cases[] = {{m_shared + "/dir/thesis.txt"},
               {m_shared + "/own/thesis.txt"},
               {m_root + "/up/mine/thesis.txt"},
               {m_root + "/to-thesis"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string failure;
    EXPECT_FALSE(Replace(c.path, "theirs now", &failure));
    EXPECT_EQ(failure, c.path + ": leads through " + m_shared + "/dir" + refusal);
    CdnNameWalk walk;
    EXPECT_FALSE(walk.Walk(c.path, CdnNameWalk::LastLink::Follow));
    EXPECT_EQ(walk.Refused(), m_shared + "/dir");
    EXPECT_EQ(walk.Folder(), -1);
    EXPECT_EQ(Contents(m_mine + "/thesis.txt"), "my thesis");
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(m_mine), fs::directory_iterator()), 1);
  // The user's own link straight to the folder is followed.
  fs::create_symlink("../mine", m_shared + "/direct");
  std::string failure;
  ASSERT_TRUE(Replace(m_shared + "/direct/thesis.txt", "revised", &failure)) << failure;
  EXPECT_EQ(Contents(m_mine + "/thesis.txt"), "revised");
}

TEST_F(NameWalkTest, AFolderToEnterIsTheUsersOwn) {
  bool made = false;
  std::string failure;
  int fd = CdnMakeFolder(m_shared + "/fresh_TX", 0777, CdnFolderUse::Shared, &made, &failure);
  ASSERT_GE(fd, 0) << failure;
  EXPECT_TRUE(made);
  close(fd);
  fd = CdnMakeFolder(m_shared + "/fresh_TX/", 0777, CdnFolderUse::Shared, &made, &failure);
  ASSERT_GE(fd, 0) << failure;
  EXPECT_FALSE(made);  // taken as it is: the user's own
  close(fd);
  ASSERT_EQ(chmod((m_shared + "/fresh_TX").c_str(), 0777), 0);
  EXPECT_LT(CdnMakeFolder(m_shared + "/fresh_TX", 0700, CdnFolderUse::Private, &made, &failure), 0);
  EXPECT_EQ(failure, m_shared + "/fresh_TX: a folder others may write in; not written in");
  // The user's own link to a folder of theirs is followed; one leading
  // nowhere is no folder.
  fs::create_symlink("../mine", m_shared + "/linked_TX");
  fd = CdnMakeFolder(m_shared + "/linked_TX", 0777, CdnFolderUse::Shared, &made, &failure);
  ASSERT_GE(fd, 0) << failure;
  EXPECT_EQ(faccessat(fd, "thesis.txt", F_OK, 0), 0);
  close(fd);
  fs::create_symlink("nowhere", m_shared + "/dangling_TX");
  EXPECT_LT(CdnMakeFolder(m_shared + "/dangling_TX", 0777, CdnFolderUse::Shared, &made, &failure), 0);
  EXPECT_EQ(failure, m_shared + "/dangling_TX: a link, not a folder; not written through");
  EXPECT_FALSE(fs::exists(m_shared + "/nowhere"));
  std::ofstream(m_shared + "/file_TX") << "a file";
  EXPECT_LT(CdnMakeFolder(m_shared + "/file_TX", 0777, CdnFolderUse::Shared, &made, &failure), 0);
  EXPECT_EQ(failure, m_shared + "/file_TX: Not a directory");
  if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  ASSERT_TRUE(fs::create_directory(m_shared + "/theirs_TX"));
  ASSERT_EQ(chown((m_shared + "/theirs_TX").c_str(), kOtherUser, kOtherUser), 0);
  EXPECT_LT(CdnMakeFolder(m_shared + "/theirs_TX", 0777, CdnFolderUse::Shared, &made, &failure), 0);
  EXPECT_EQ(failure, m_shared + "/theirs_TX: a folder of another user; not written in");
  EXPECT_FALSE(made);
  EXPECT_TRUE(fs::is_empty(m_shared + "/theirs_TX"));
  PlantLink("../mine", m_shared + "/planted_TX");
  EXPECT_LT(CdnMakeFolder(m_shared + "/planted_TX", 0777, CdnFolderUse::Shared, &made, &failure), 0);
  EXPECT_EQ(failure, m_shared + "/planted_TX: a link of another user in a shared folder; not written through");
}

// A removal goes by descriptors: a link inside the tree is removed itself,
// and a folder swapped for a link before the removal removes only the link;
// what the links name keeps every file.
TEST_F(NameWalkTest, ARemovalNeverLeavesItsFolder) {
  const std::string tree = m_shared + "/staging";
  ASSERT_TRUE(fs::create_directories(tree + "/deep/deeper"));
  std::ofstream(tree + "/deep/deeper/part") << "part";
  fs::create_symlink(m_mine, tree + "/deep/to-mine");
  CdnNameWalk walk;
  ASSERT_TRUE(walk.Walk(tree));
  ASSERT_TRUE(CdnRemoveTreeAt(walk.Folder(), walk.Name()));
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(Contents(m_mine + "/thesis.txt"), "my thesis");
  // The walked folder holds a link by the time of the removal.
  ASSERT_TRUE(fs::create_directory(tree));
  ASSERT_TRUE(walk.Walk(tree));
  fs::remove(tree);
  fs::create_symlink(m_mine, tree);
  ASSERT_TRUE(CdnRemoveTreeAt(walk.Folder(), walk.Name()));
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(Contents(m_mine + "/thesis.txt"), "my thesis");
  // The folder is checked and opened, then swapped for a link: what it held
  // goes, the link and what it names stay.
  fs::remove(tree);
  ASSERT_TRUE(fs::create_directory(tree));
  std::ofstream(tree + "/part") << "part";
  ASSERT_TRUE(walk.Walk(tree));
  const int opened = openat(walk.Folder(), walk.Name().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  ASSERT_GE(opened, 0);
  fs::rename(tree, m_shared + "/moved");
  fs::create_symlink(m_mine, tree);
  EXPECT_FALSE(CdnRemoveOpenedTree(walk.Folder(), walk.Name(), opened));
  close(opened);
  EXPECT_TRUE(fs::is_symlink(tree));
  EXPECT_TRUE(fs::is_empty(m_shared + "/moved"));
  EXPECT_EQ(Contents(m_mine + "/thesis.txt"), "my thesis");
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
    const std::string path = m_root + "/" + c.name;
    EXPECT_EQ(CdnFolderToEnterRefusal(path, c.use), *c.refusal ? path + c.refusal : std::string());
  }
  EXPECT_FALSE(fs::exists(m_root + "/missing"));
}

}  // namespace
