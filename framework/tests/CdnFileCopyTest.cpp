/*
 * Runs the file copy, gzip and folder functions against real files and checks both the returned
 * bool and what is left on disk. Each test works in a ScratchDir of its own, set up with WriteFile
 * or plain POSIX calls. The failure cases check that a refusal is reported, and several also that
 * earlier contents survive. A gzip program reachable from the shell and the Linux device /dev/full
 * are needed, and the test about another user's link runs only as root.
 */
#include "framework/CdnFileCopy.h"
#include "framework/CdnPath.h"
#include "framework/tests/CdnRuntimeTestSupport.h"
#include "framework/tests/DiskFaults.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <iterator>

using runtime_test::ReadFile;
using runtime_test::ScratchDir;
using runtime_test::WriteFile;

namespace {
CdnString P(const std::string& path) { return CdnFromFsPath(path); }
}  // namespace

TEST(CdnFileCopy, CopiesExactlyAndRefusesWhatCannotBeRead) {
  ScratchDir dir;
  // Each pass writes over the dst of the pass before, so from the second size on an existing,
  // shorter file is replaced too.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, std::size_t{200001}}) {
    const std::string data = runtime_test::Bytes(size, static_cast<unsigned>(size));
    WriteFile(dir / "src", data);
    ASSERT_TRUE(CopyFileContents(P(dir / "src"), P(dir / "dst"))) << size;
    EXPECT_EQ(ReadFile(dir / "dst"), data) << size;
  }
  EXPECT_FALSE(CopyFileContents(P(dir / "missing"), P(dir / "dst2")));
  EXPECT_FALSE(std::filesystem::exists(dir / "dst2"));
  // Linux lets a folder be opened for reading and fails only the read, so checking the open alone
  // would not catch this.
  EXPECT_FALSE(CopyFileContents(P(dir.path()), P(dir / "dst3")));  // a folder
  EXPECT_FALSE(CopyFileContents(P(dir / "src"), P(dir / "no/such/dir/x")));
}

// Source and destination are one file in all three calls, so truncating the destination before
// reading would lose the text.
TEST(CdnFileCopy, CopyOntoItselfChangesNothing) {
  ScratchDir dir;
  WriteFile(dir / "f", "keep me");
  ASSERT_EQ(symlink((dir / "f").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(link((dir / "f").c_str(), (dir / "hard").c_str()), 0);
  EXPECT_TRUE(CopyFileContents(P(dir / "f"), P(dir / "f")));
  EXPECT_TRUE(CopyFileContents(P(dir / "f"), P(dir / "link")));
  // A hard link is no symlink to resolve: the two names have only their device and inode in
  // common.
  EXPECT_TRUE(CopyFileContents(P(dir / "hard"), P(dir / "f")));
  EXPECT_EQ(ReadFile(dir / "f"), "keep me");
}

// An export's copy into a folder a group shares (0775): another user's link
// at the copy's name, or the user's link that leads through one, is not
// copied through, and the file of the user's it names keeps its bytes; the
// user's own link is followed. Plain and compressed copies alike.
TEST(CdnFileCopy, ACopyIsNotWrittenThroughAnotherUsersLink) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  ScratchDir dir;
  const std::string shared = dir / "shared";
  ASSERT_TRUE(std::filesystem::create_directory(shared));
  // Set apart from the creation because the umask cuts the mode there: with 022, 0777 would become
  // 0755 and the group could not write.
  ASSERT_EQ(chmod(shared.c_str(), 0775), 0);
  WriteFile(dir / "texture.jpg", "texture bytes");
  WriteFile(dir / "mine.txt", "the user's own");
  ASSERT_EQ(symlink((dir / "mine.txt").c_str(), (shared + "/theirs.jpg").c_str()), 0);
  // lchown changes the link itself; chown would follow it and give mine.txt away instead.
  ASSERT_EQ(lchown((shared + "/theirs.jpg").c_str(), 65534, 65534), 0);
  ASSERT_EQ(symlink("theirs.jpg", (shared + "/own-to-theirs.jpg").c_str()), 0);
  ASSERT_EQ(symlink((dir / "copy.jpg").c_str(), (shared + "/own.jpg").c_str()), 0);
  WriteFile(dir / "copy.jpg", "old copy");
  const struct {
    const char* name;
    // CopyFileContents takes a third, optional argument, and a function pointer carries no
    // defaults, hence the lambda around it in the table.
    bool (*copy)(const CdnString&, const CdnString&);
  } copies[] = {{"plain", [](const CdnString& from, const CdnString& to) { return CopyFileContents(from, to); }},
                {"compressed", GzipCompressFile}};
  for (const auto& c : copies) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"theirs.jpg", "own-to-theirs.jpg"}) {
      EXPECT_FALSE(c.copy(P(dir / "texture.jpg"), P(shared + "/" + name))) << name;
      EXPECT_EQ(ReadFile(dir / "mine.txt"), "the user's own") << name;
      EXPECT_TRUE(std::filesystem::is_symlink(shared + "/" + name)) << name;
    }
    EXPECT_TRUE(c.copy(P(dir / "texture.jpg"), P(shared + "/own.jpg")));
    EXPECT_TRUE(std::filesystem::is_symlink(shared + "/own.jpg"));
    if (c.copy != GzipCompressFile) {
      EXPECT_EQ(ReadFile(dir / "copy.jpg"), "texture bytes");
    } else {
      EXPECT_NE(ReadFile(dir / "copy.jpg"), "old copy");
    }
  }
  // Just the three links made above: neither a refused nor a finished copy left another file
  // beside them.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shared), std::filesystem::directory_iterator()), 3);
  // The refusal is said, naming the link.
  std::string failure;
  EXPECT_FALSE(CopyFileContents(P(dir / "texture.jpg"), P(shared + "/theirs.jpg"), &failure));
  EXPECT_EQ(failure, shared + "/theirs.jpg: a link of another user in a shared folder; not written through");
  // The same string is reused, so the earlier reason has to be replaced, not added to; this time
  // the source is named, not the destination.
  EXPECT_FALSE(CopyFileContents(P(dir / "missing.jpg"), P(shared + "/new.jpg"), &failure));
  EXPECT_EQ(failure, (dir / "missing.jpg") + ": No such file or directory");
}

// /dev/full opens normally and fails writes with ENOSPC. The one-byte source matters because so
// little can wait in a buffer, where the error shows only at the flush or close.
TEST(CdnFileCopy, AFullDiskIsAFailure) {
  ScratchDir dir;
  WriteFile(dir / "src", runtime_test::Bytes(100000));
  WriteFile(dir / "small", "x");
  EXPECT_FALSE(CopyFileContents(P(dir / "src"), P("/dev/full")));
  EXPECT_FALSE(CopyFileContents(P(dir / "small"), P("/dev/full")));
  EXPECT_FALSE(GzipCompressFile(P(dir / "src"), P("/dev/full")));
  EXPECT_FALSE(GzipCompressFile(P(dir / "small"), P("/dev/full")));
  // Made on the real disk first, so that the decompression below has valid input and only its
  // output can fail.
  ASSERT_TRUE(GzipCompressFile(P(dir / "src"), P(dir / "src.gz")));
  EXPECT_FALSE(GzipDecompressFile(P(dir / "src.gz"), P("/dev/full")));
}

TEST(CdnFileCopy, GzipRoundTripIsReadableByGzip) {
  ScratchDir dir;
  // The run of one letter makes the size check below hold even if the first 300000 bytes do not
  // shrink: the 100000 letters deflate to almost nothing.
  const std::string data = runtime_test::Bytes(300000) + std::string(100000, 'a');
  WriteFile(dir / "data", data);
  ASSERT_TRUE(GzipCompressFile(P(dir / "data"), P(dir / "data.gz")));
  EXPECT_LT(std::filesystem::file_size(dir / "data.gz"), data.size());
  EXPECT_EQ(runtime_test::Shell("gzip -t '" + dir / "data.gz" + "'"), 0);
  ASSERT_TRUE(GzipDecompressFile(P(dir / "data.gz"), P(dir / "back")));
  EXPECT_EQ(ReadFile(dir / "back"), data);
  // And what gzip itself made.
  ASSERT_EQ(runtime_test::Shell("gzip -9 -c '" + dir / "data" + "' > '" + dir / "made.gz" + "'"), 0);
  ASSERT_TRUE(GzipDecompressFile(P(dir / "made.gz"), P(dir / "back2")));
  EXPECT_EQ(ReadFile(dir / "back2"), data);
  EXPECT_FALSE(GzipCompressFile(P(dir / "missing"), P(dir / "x.gz")));
  // Unlike CopyFileContents onto the same file, which succeeds and changes nothing, compressing a
  // file onto itself is refused.
  EXPECT_FALSE(GzipCompressFile(P(dir / "data"), P(dir / "data")));
}

TEST(CdnFileCopy, DamagedOrCutGzipIsAFailure) {
  ScratchDir dir;
  WriteFile(dir / "data", runtime_test::Bytes(50000));
  ASSERT_TRUE(GzipCompressFile(P(dir / "data"), P(dir / "data.gz")));
  std::string gz = ReadFile(dir / "data.gz");
  WriteFile(dir / "cut.gz", gz.substr(0, gz.size() / 2));
  EXPECT_FALSE(GzipDecompressFile(P(dir / "cut.gz"), P(dir / "out1")));
  // A gzip stream ends in a four-byte CRC and a four-byte length. Cutting four bytes leaves the
  // data and the CRC whole and drops just the length.
  WriteFile(dir / "notrailer.gz", gz.substr(0, gz.size() - 4));
  EXPECT_FALSE(GzipDecompressFile(P(dir / "notrailer.gz"), P(dir / "out2")));
  // The CRC takes the eighth to the fifth byte from the end, so the compressed data stays intact
  // and only the comparison can fail.
  gz[gz.size() - 6] ^= 0x55;  // the CRC no longer matches
  WriteFile(dir / "bad.gz", gz);
  EXPECT_FALSE(GzipDecompressFile(P(dir / "bad.gz"), P(dir / "out3")));
}

TEST(CdnFileCopy, CreateDirectoriesAndCanOpen) {
  ScratchDir dir;
  EXPECT_TRUE(CreateDirectories(P(dir / "a/b/c")));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));
  EXPECT_TRUE(CreateDirectories(P(dir / "a/b/c/")));  // already there
  EXPECT_TRUE(CreateDirectories(P(dir / "a\\x")));    // Windows separators
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/x"));
  WriteFile(dir / "file", "x");
  EXPECT_FALSE(CreateDirectories(P(dir / "file/sub")));
  EXPECT_TRUE(CanOpenFile(P(dir / "file")));
  EXPECT_FALSE(CanOpenFile(P(dir / "a")));
  EXPECT_FALSE(CanOpenFile(P(dir / "missing")));
}

// A copy over an earlier file (an export over an earlier export) that fails
// on a full disk, a read-only folder or a missing folder leaves the earlier
// file whole and no partial file beside it.
class CdnFileCopyDiskFaults : public ::testing::TestWithParam<disk_faults::Case> {};

TEST_P(CdnFileCopyDiskFaults, FailAndLeaveTheEarlierFile) {
  const disk_faults::Case& fault = GetParam();
  ScratchDir dir;
  WriteFile(dir / "texture.png", runtime_test::Bytes(64 * 1024, 7));
  const std::string source = dir / "texture.png";
  const disk_faults::Outcome outcome = disk_faults::Run(
      fault, dir.path(), "texture.png", "the earlier export's texture", [](const std::string&) {},
      [&](const std::string& destination) {
        // The bool becomes a status, 0 for a copy made and 1 for a failure; the 1 passed to
        // ExpectRefused below is that failure.
        return disk_faults::Answer{CopyFileContents(P(source), P(destination)) ? 0 : 1, "texture.png: "};
      });
  if (!outcome.skipped.empty()) GTEST_SKIP() << outcome.skipped;
  disk_faults::ExpectRefused(fault, outcome, 1, "texture.png", "the earlier export's texture", false);
}

INSTANTIATE_TEST_SUITE_P(Copies, CdnFileCopyDiskFaults, ::testing::ValuesIn(disk_faults::AllCases()),
                         disk_faults::CaseName);
