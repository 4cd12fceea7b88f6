// A replaced file reaches its destination whole or not at all: nothing is
// left beside it, the old file survives an abandoned write, a link is
// followed, and a destination that cannot be renamed over is written in
// place or refused as asked.
#include "framework/CdnFileStream.h"
#include "framework/CdnReplacedFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class ReplacedFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "replacedXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    target = folder + "/file";
    std::ofstream(target, std::ios::binary) << "old";
  }
  void TearDown() override { fs::remove_all(folder); }

  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static bool WriteText(CdnReplacedFile& file, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), file.Get()) == text.size();
  }

  std::string folder, target;
};

TEST_F(ReplacedFileTest, CommitReplacesAbandonKeeps) {
  {
    CdnReplacedFile file;
    ASSERT_TRUE(file.Create(CdnString::FromUtf8(target)));
    EXPECT_NE(file.GetWritePath(), target);
    ASSERT_TRUE(WriteText(file, "dropped"));
    file.Abandon();
    EXPECT_TRUE(file.GetWritePath().empty());
  }
  EXPECT_EQ(Contents(target), "old");
  {
    CdnReplacedFile file;  // destroyed without Commit
    ASSERT_TRUE(file.Create(CdnString::FromUtf8(target)));
    ASSERT_TRUE(WriteText(file, "dropped too"));
  }
  EXPECT_EQ(Contents(target), "old");
  EXPECT_EQ(Listing(), std::vector<std::string>{"file"});

  const mode_t mask = umask(022);
  CdnReplacedFile file;
  ASSERT_TRUE(file.Create(CdnString::FromUtf8(target)));
  ASSERT_TRUE(WriteText(file, "new"));
  EXPECT_EQ(Contents(target), "old");  // untouched until the commit
  EXPECT_TRUE(file.Commit());
  umask(mask);
  EXPECT_EQ(Contents(target), "new");
  EXPECT_EQ(Listing(), std::vector<std::string>{"file"});
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_FALSE(file.Commit());  // nothing left to commit
}

TEST_F(ReplacedFileTest, AReplacedFileKeepsItsPermissions) {
  const struct {
    mode_t before;  // of the file replaced; 0: no file there
    mode_t mask;
    mode_t after;
  } cases[] = {{0600, 022, 0600}, {0640, 077, 0640}, {0664, 022, 0664}, {0, 022, 0644}, {0, 077, 0600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " " + std::to_string(c.mask));
    fs::remove(target);
    if (c.before) {
      std::ofstream(target, std::ios::binary) << "old";
      ASSERT_EQ(chmod(target.c_str(), c.before), 0);
    }
    const mode_t mask = umask(c.mask);
    CdnReplacedFile file;
    const bool created = file.Create(CdnString::FromUtf8(target));
    const bool written = created && WriteText(file, "new") && file.Commit();
    umask(mask);
    ASSERT_TRUE(written);
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, c.after);
    EXPECT_EQ(Contents(target), "new");
  }
}

TEST_F(ReplacedFileTest, ReleasedFileWrittenByNameIsCommitted) {
  CdnReplacedFile file;
  ASSERT_TRUE(file.Create(CdnString::FromUtf8(folder + "/fresh")));
  ASSERT_TRUE(file.ReleaseStream());
  EXPECT_EQ(file.Get(), nullptr);
  std::ofstream(file.GetWritePath(), std::ios::binary) << "by name";
  EXPECT_FALSE(fs::exists(folder + "/fresh"));
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(Contents(folder + "/fresh"), "by name");
  EXPECT_EQ(Listing(), (std::vector<std::string>{"file", "fresh"}));
}

TEST_F(ReplacedFileTest, LinkIsFollowed) {
  fs::create_symlink("file", folder + "/link");
  CdnReplacedFile file;
  ASSERT_TRUE(file.Create(CdnString::FromUtf8(folder + "/link"), CdnReplacedFile::Fallback::Fail));
  ASSERT_TRUE(WriteText(file, "through the link"));
  ASSERT_TRUE(file.Commit());
  EXPECT_TRUE(fs::is_symlink(folder + "/link"));
  EXPECT_EQ(Contents(target), "through the link");
  EXPECT_EQ(Listing(), (std::vector<std::string>{"file", "link"}));
}

// Another user's link at the name is not written through, wherever its
// folder is: a sticky one anyone may write in (as /tmp), one a group shares
// (0775) or the user's own private one. The file it names keeps its content
// and the failure says why; the user's own link there is followed.
TEST_F(ReplacedFileTest, OtherUsersLinkIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  const uid_t nobody = 65534;
  fs::create_symlink("file", folder + "/planted");
  ASSERT_EQ(lchown((folder + "/planted").c_str(), nobody, nobody), 0);
  fs::create_symlink("file", folder + "/own");
  for (const mode_t mode : {01777, 0775, 0700}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(chmod(folder.c_str(), mode), 0);
    std::ofstream(target, std::ios::binary) << "old";
    for (const auto fallback : {CdnReplacedFile::Fallback::Fail, CdnReplacedFile::Fallback::WriteInPlace}) {
      CdnReplacedFile file;
      EXPECT_FALSE(file.CreateAtPath(folder + "/planted", fallback));
      EXPECT_EQ(file.GetFailure(), folder + "/planted: a link of another user in a shared folder; not written through");
      EXPECT_FALSE(file.Commit());
    }
    EXPECT_EQ(Contents(target), "old");
    EXPECT_TRUE(fs::is_symlink(folder + "/planted"));
    EXPECT_EQ(Listing(), (std::vector<std::string>{"file", "own", "planted"}));
    CdnReplacedFile file;
    ASSERT_TRUE(file.CreateAtPath(folder + "/own", CdnReplacedFile::Fallback::Fail));
    ASSERT_TRUE(WriteText(file, "own link"));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(Contents(target), "own link");
    EXPECT_TRUE(fs::is_symlink(folder + "/own"));
  }
}

// The user's own link that leads to a name where another user's link now
// stands (a group's 0775 folder, directly or as a folder on the way) is not
// written through either; a chain of the user's own links and relative
// steps is followed to the file it names.
TEST_F(ReplacedFileTest, AnOwnLinkLeadingThroughAnotherUsersLinkIsNotFollowed) {
  const std::string shared = folder + "/shared";
  ASSERT_TRUE(fs::create_directory(shared));
  ASSERT_EQ(chmod(shared.c_str(), 0775), 0);
  fs::create_symlink("../file", shared + "/hop");
  fs::create_symlink("shared/hop", folder + "/chain");
  fs::create_symlink("./shared/../chain", folder + "/own");
  {
    CdnReplacedFile file;
    ASSERT_TRUE(file.CreateAtPath(folder + "/own", CdnReplacedFile::Fallback::Fail));
    ASSERT_TRUE(WriteText(file, "own chain"));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(Contents(target), "own chain");
    EXPECT_TRUE(fs::is_symlink(shared + "/hop"));
  }
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  const uid_t nobody = 65534;
  fs::create_symlink("../file", shared + "/theirs");
  ASSERT_EQ(lchown((shared + "/theirs").c_str(), nobody, nobody), 0);
  fs::create_symlink(shared + "/theirs", folder + "/to-theirs");
  ASSERT_TRUE(fs::create_directory(folder + "/sub"));
  fs::create_symlink("../sub", shared + "/theirs-folder");
  ASSERT_EQ(lchown((shared + "/theirs-folder").c_str(), nobody, nobody), 0);
  fs::create_symlink("shared/theirs-folder/../file", folder + "/via-folder");
  const struct {
    const char* name;
    const char* through;
  } cases[] = {{"to-theirs", "/shared/theirs"}, {"via-folder", "/shared/theirs-folder"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto fallback : {CdnReplacedFile::Fallback::Fail, CdnReplacedFile::Fallback::WriteInPlace}) {
      CdnReplacedFile file;
      EXPECT_FALSE(file.CreateAtPath(folder + "/" + c.name, fallback));
      EXPECT_EQ(file.GetFailure(), folder + "/" + c.name + ": leads through " + folder + c.through +
                                       ", a link of another user; not written through");
      EXPECT_FALSE(file.Commit());
    }
    EXPECT_EQ(Contents(target), "own chain");
    EXPECT_TRUE(fs::is_symlink(folder + "/" + c.name));
  }
}

TEST_F(ReplacedFileTest, LinkIsReplacedWhenAsked) {
  // Whatever the link names, a file, a device or nothing, the link itself
  // becomes the new file and what it named is untouched.
  fs::create_symlink("file", folder + "/to-file");
  fs::create_symlink("/dev/null", folder + "/to-device");
  fs::create_symlink("nowhere", folder + "/dangling");
  for (const char* name : {"to-file", "to-device", "dangling"}) {
    SCOPED_TRACE(name);
    CdnReplacedFile file;
    ASSERT_TRUE(
        file.CreateAtPath(folder + "/" + name, CdnReplacedFile::Fallback::Fail, CdnReplacedFile::AtLink::Replace));
    ASSERT_TRUE(WriteText(file, name));
    ASSERT_TRUE(file.Commit());
    EXPECT_FALSE(fs::is_symlink(folder + "/" + name));
    EXPECT_EQ(Contents(folder + "/" + name), name);
  }
  EXPECT_EQ(Contents(target), "old");
  // A name in the file system's own bytes is kept as it is, not read as text.
  const std::string latin1 = folder + "/caf\xe9";
  CdnReplacedFile file;
  ASSERT_TRUE(file.CreateAtPath(latin1));
  ASSERT_TRUE(WriteText(file, "bytes"));
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(Contents(latin1), "bytes");
}

TEST_F(ReplacedFileTest, DestinationsThatCannotBeReplaced) {
  CdnReplacedFile file;
  EXPECT_FALSE(file.Create(CdnString()));
  EXPECT_FALSE(file.Create(CdnString::FromUtf8(folder)));
  EXPECT_FALSE(file.Create(CdnString::FromUtf8(folder + "/")));
  EXPECT_FALSE(file.Create(CdnString::FromUtf8(folder + "/missing/file")));
  // A device is written in place, or refused.
  EXPECT_FALSE(file.Create(CdnString::FromUtf8("/dev/null"), CdnReplacedFile::Fallback::Fail));
  ASSERT_TRUE(file.Create(CdnString::FromUtf8("/dev/null")));
  EXPECT_EQ(file.GetWritePath(), "/dev/null");
  ASSERT_TRUE(WriteText(file, "gone"));
  EXPECT_TRUE(file.Commit());
  EXPECT_EQ(Listing(), std::vector<std::string>{"file"});
}

// The user's link to a pipe through /proc (as /dev/stdout is) is written in
// place: the bytes reach the pipe, the link stays.
TEST_F(ReplacedFileTest, ALinkToAPipeIsWrittenInPlace) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  fs::create_symlink("/proc/self/fd/" + std::to_string(ends[1]), folder + "/out");
  CdnReplacedFile file;
  ASSERT_TRUE(file.CreateAtPath(folder + "/out")) << file.GetFailure();
  ASSERT_TRUE(WriteText(file, "piped"));
  ASSERT_TRUE(file.Commit()) << file.GetFailure();
  char read[16] = {};
  EXPECT_EQ(::read(ends[0], read, sizeof read), 5);
  EXPECT_EQ(std::string(read), "piped");
  EXPECT_TRUE(fs::is_symlink(folder + "/out"));
  EXPECT_FALSE(file.CreateAtPath(folder + "/out", CdnReplacedFile::Fallback::Fail));
  close(ends[0]);
  close(ends[1]);
}

// Every failure names the destination and the system's reason: at Create,
// at a write, and at the flush of Commit (a full device).
TEST_F(ReplacedFileTest, FailuresNameTheFileAndTheReason) {
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case refused[] = {{folder, "Is a directory"},
                          {folder + "/", "Is a directory"},
                          {folder + "/missing/file", "No such file or directory"}};
  for (const Case& c : refused) {
    CdnReplacedFile file;
    EXPECT_FALSE(file.CreateAtPath(c.path, CdnReplacedFile::Fallback::Fail));
    EXPECT_EQ(file.GetFailure(), c.path + ": " + c.reason);
  }
  CdnReplacedFile device;
  EXPECT_FALSE(device.CreateAtPath("/dev/full", CdnReplacedFile::Fallback::Fail));
  EXPECT_EQ(device.GetFailure(), "/dev/full: Invalid argument");
  ASSERT_TRUE(device.CreateAtPath("/dev/full"));
  EXPECT_EQ(device.GetFailure(), "");
  EXPECT_TRUE(device.Write("full", 4));  // buffered
  EXPECT_FALSE(device.Commit());
  EXPECT_EQ(device.GetFailure(), "/dev/full: No space left on device");

  // A failure the caller records keeps the old file, and so does a write
  // after the stream was released.
  CdnReplacedFile file;
  ASSERT_TRUE(file.CreateAtPath(target));
  ASSERT_TRUE(file.Write("new", 3));
  file.Fail(ENOSPC);
  EXPECT_FALSE(file.Write("more", 4));
  EXPECT_FALSE(file.Commit());
  EXPECT_EQ(file.GetFailure(), target + ": No space left on device");
  ASSERT_TRUE(file.CreateAtPath(target));
  ASSERT_TRUE(file.ReleaseStream());
  EXPECT_FALSE(file.Write("x", 1));
  EXPECT_FALSE(file.Commit());
  EXPECT_EQ(file.GetFailure(), target + ": Bad file descriptor");
  EXPECT_EQ(Contents(target), "old");
  EXPECT_EQ(Listing(), std::vector<std::string>{"file"});
}

TEST(CdnWriteAll, WritesEveryByteOrFails) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const std::string text(1000, 'x');
  EXPECT_TRUE(CdnWriteAll(pipeEnds[1], text.data(), text.size()));
  std::string read(text.size(), '\0');
  EXPECT_EQ(::read(pipeEnds[0], read.data(), read.size()), static_cast<ssize_t>(text.size()));
  EXPECT_EQ(read, text);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  EXPECT_FALSE(CdnWriteAll(pipeEnds[1], text.data(), text.size()));  // closed descriptor
}

}  // namespace
