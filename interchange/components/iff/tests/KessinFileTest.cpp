#include "interchange/components/iff/Kessin/KessinFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "interchange/components/iff/IffEngine.h"
#include "interchange/components/iff/Kessin/KessinSearch.h"
#include "interchange/components/iff/tests/IffTestSupport.h"

TEST(KessinFileTest, WriteBehindPatchesInPlace) {
  IffScratch dir;
  KessinFile* f = kessinOpen(dir.path("w.bin").c_str(), "w");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(kessinWrite(f, "0123456789", 10), 10);
  EXPECT_EQ(kessinSeek(f, 4, 0), 0);
  EXPECT_EQ(kessinWrite(f, "abcd", 4), 4);
  // Nothing reached the disk yet: the seek only moved the buffer's cursor.
  EXPECT_EQ(std::filesystem::file_size(dir.path("w.bin")), 0u);
  EXPECT_EQ(kessinTell(f), 8);
  ASSERT_EQ(kessinClose(f), 0);
  const IffBytes want = iffTestBytes({"'0123abcd89"});
  EXPECT_EQ(iffTestSlurp(dir.path("w.bin")), want);
}

TEST(KessinFileTest, PipeSeeksAndPushBack) {
  KessinFile* f = iffTestPipeReader(iffTestBytes({"'abcdefgh"}));
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->sequential());
  EXPECT_EQ(kessinSeek(f, 2, 2), 28);
  char buf[8] = {};
  ASSERT_EQ(kessinRead(f, buf, 3), 3);
  EXPECT_EQ(kessinSeek(f, 1, 0), 20);
  EXPECT_EQ(kessinUnread(f, "XY", 2), 2);
  EXPECT_EQ(kessinTell(f), 1);
  char rest[8] = {};
  ASSERT_EQ(kessinRead(f, rest, 4), 4);
  EXPECT_STREQ(rest, "XYde");
  EXPECT_EQ(kessinSeek(f, 1, 1), 0);  // forward: read and dropped
  ASSERT_EQ(kessinRead(f, rest, 2), 2);
  EXPECT_EQ(std::string(rest, 2), "gh");
  kessinClose(f);
}

TEST(KessinFileTest, OpenModesStandardStreamsAndRewind) {
  iffSetError(0);
  EXPECT_EQ(kessinOpen("x", "a"), nullptr);
  EXPECT_EQ(iffGetError(), 24);
  EXPECT_EQ(kessinOpen("", "r"), nullptr);
  EXPECT_EQ(kessinOpen(nullptr, "r"), nullptr);

  KessinFile* out = kessinOpen("stdout", "w");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(kessinClose(out), 0);
  EXPECT_NE(::fcntl(STDOUT_FILENO, F_GETFD), -1);

  IffScratch dir;
  iffTestSpit(dir.path("r.bin"), iffTestBytes({"'abcdef"}));
  KessinFile* f = kessinOpen(dir.path("r.bin").c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[4] = {};
  ASSERT_EQ(kessinRead(f, buf, 3), 3);
  const int fd = f->fd;
  EXPECT_EQ(kessinReopen(dir.path("r.bin").c_str(), "r", f), f);
  EXPECT_EQ(f->fd, fd);  // the same stream, rewound
  EXPECT_EQ(kessinTell(f), 0);
  ASSERT_EQ(kessinRead(f, buf, 3), 3);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(kessinReopen(nullptr, "a", f), nullptr);
  EXPECT_EQ(iffGetError(), 24);
}

// A record asked larger than the handle gets the rest as zeroed user
// space; a mode other than r or w opens nothing. Keyed records answer 10
// when present and 35 when absent, a second add of a key 10.
TEST(KessinFileTest, SizedHandlesAndKeyedRecords) {
  IffScratch dir;
  iffTestSpit(dir.path("k.bin"), iffTestBytes({"'k"}));
  iffSetError(0);
  EXPECT_EQ(kessinOpenSized(dir.path("k.bin").c_str(), "a", sizeof(KessinFile) + 8), nullptr);
  EXPECT_EQ(iffGetError(), 24);
  KessinFile* f = kessinOpenSized(dir.path("k.bin").c_str(), "r", sizeof(KessinFile) + 24);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->userSpace, rmHookBytes(24, 0));
  EXPECT_EQ(kessinHasKeyed(f, 7), 35);
  EXPECT_EQ(kessinAddKeyed(f, 7, "seven"), 0);
  EXPECT_EQ(kessinAddKeyed(f, 7, "again"), 10);
  EXPECT_EQ(kessinHasKeyed(f, 7), 10);
  EXPECT_EQ(kessinRemoveKeyed(f, 7), 0);
  EXPECT_EQ(kessinRemoveKeyed(f, 7), 35);
  EXPECT_EQ(iffGetError(), 35);
  EXPECT_EQ(kessinHasKeyed(f, 7), 35);
  kessinClose(f);
  KessinFile* plain = kessinOpen(dir.path("k.bin").c_str(), "r");
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->userSpace.empty());
  kessinClose(plain);
}

// "r+" updates a file in place (it is neither created nor emptied); a
// seek from the end places new bytes after the old ones.
TEST(KessinFileTest, UpdateModeWritesInPlace) {
  IffScratch dir;
  EXPECT_EQ(kessinOpen(dir.path("none.bin").c_str(), "r+"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir.path("none.bin")));
  iffTestSpit(dir.path("u.bin"), iffTestBytes({"'abcdef"}));
  KessinFile* f = kessinOpen(dir.path("u.bin").c_str(), "r+");
  ASSERT_NE(f, nullptr);
  char head[3] = {};
  ASSERT_EQ(kessinRead(f, head, 2), 2);
  EXPECT_STREQ(head, "ab");
  ASSERT_EQ(kessinSeek(f, 0, 2), 0);
  EXPECT_EQ(kessinWrite(f, "gh", 2), 2);
  ASSERT_EQ(kessinClose(f), 0);
  EXPECT_EQ(iffTestSlurp(dir.path("u.bin")), iffTestBytes({"'abcdefgh"}));
}

// A relative name opened for reading is found along the current search list
// (set or extended); without a match it does not open.
TEST(KessinFileTest, ReadingFollowsTheSearchList) {
  IffScratch dir;
  std::filesystem::create_directory(dir.path("one"));
  std::filesystem::create_directory(dir.path("two"));
  iffTestSpit(dir.path("two/found.bin"), iffTestBytes({"'two"}));
  auto readAll = [](const char* name) {
    KessinFile* f = kessinOpen(name, "r");
    if (!f) return std::string("(none)");
    char buffer[16] = {};
    const int64_t got = kessinRead(f, buffer, sizeof buffer - 1);
    kessinClose(f);
    return std::string(buffer, size_t(got));
  };
  kessinSetFolders(dir.path("one").c_str());
  EXPECT_EQ(readAll("found.bin"), "(none)");
  kessinAddFolders(dir.path("two").c_str());
  EXPECT_EQ(readAll("found.bin"), "two");
  // A name with its folder is opened as given.
  EXPECT_EQ(readAll(dir.path("two/found.bin").c_str()), "two");
  kessinUseFolderList(nullptr);
  EXPECT_EQ(readAll("found.bin"), "(none)");
}

// Names read from files are paths: a leading "|" starts nothing.
TEST(KessinFileTest, CommandLikeNamesArePlainPaths) {
  IffScratch dir;
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.dir());
  iffSetError(0);
  EXPECT_EQ(kessinOpen("|touch x", "r"), nullptr);
  EXPECT_EQ(iffGetError(), 40);
  KessinFile* w = kessinOpen("|touch x", "w");
  ASSERT_NE(w, nullptr);
  kessinClose(w);
  EXPECT_FALSE(std::filesystem::exists("x"));
  EXPECT_TRUE(std::filesystem::exists("|touch x"));
  EXPECT_EQ(kessinOpen("pipe:touch x", "r"), nullptr);
  EXPECT_FALSE(std::filesystem::exists("x"));
  std::filesystem::current_path(cwd);
}

// Commands run from an argument vector: blanks and quotes reach the program as they are.
TEST(KessinFileTest, CommandsTakeAnArgumentVector) {
  KessinFile* f = kessinOpenCommand({"printf", "%s|", "a b; touch y", "'c'"}, "r");
  ASSERT_NE(f, nullptr);
  char buf[64] = {};
  const int64_t n = kessinRead(f, buf, sizeof buf - 1);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "a b; touch y|'c'|");
  EXPECT_EQ(kessinClose(f), 0);
  EXPECT_FALSE(std::filesystem::exists("y"));
  EXPECT_EQ(kessinOpenCommand({}, "r"), nullptr);
  EXPECT_EQ(kessinOpenCommand({"no-such-program-here"}, "r"), nullptr);
}

// Names the code supplies: descriptors, pipes without a shell, drivers, mmap.
TEST(KessinFileTest, TrustedNames) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[1]);
  const std::string empty = "fd:" + std::to_string(fds[0]);
  iffSetError(0);
  EXPECT_EQ(kessinOpenTrusted(empty.c_str(), "r"), nullptr);  // no byte to read
  EXPECT_EQ(iffGetError(), 40);
  ::close(fds[0]);

  KessinFile* f = kessinOpenTrusted("|printf abc", "r");
  ASSERT_NE(f, nullptr);
  char buf[8] = {};
  EXPECT_EQ(kessinRead(f, buf, 7), 3);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(kessinClose(f), 0);
  EXPECT_EQ(kessinOpenTrusted("pipe:echo a > b", "r"), nullptr);
  EXPECT_EQ(iffGetError(), 24);
  EXPECT_EQ(kessinOpenTrusted("mem:1234,8", "r"), nullptr);

  IffScratch dir;
  iffTestSpit(dir.path("d.bin"), iffTestBytes({"'data"}));
  for (const std::string& name : {"nodriver:" + dir.path("d.bin"), "mmap:" + dir.path("d.bin")}) {
    SCOPED_TRACE(name);
    KessinFile* g = kessinOpenTrusted(name.c_str(), "r");
    ASSERT_NE(g, nullptr);
    char four[5] = {};
    EXPECT_EQ(kessinRead(g, four, 4), 4);
    EXPECT_STREQ(four, "data");
    kessinClose(g);
  }
}

// "r+" on a pipe captures the input into a temporary file that can seek.
TEST(KessinFileTest, CapturedPipeInputSeeks) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "abcdef", 6), 6);
  ::close(fds[1]);
  KessinFile* f = kessinOpenDescriptor(fds[0], "r+", true, "pipe");
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->sequential());
  EXPECT_EQ(kessinSeek(f, 2, 2), 0);
  char buf[4] = {};
  EXPECT_EQ(kessinRead(f, buf, 2), 2);
  EXPECT_STREQ(buf, "ef");
  EXPECT_EQ(kessinSeek(f, 0, 0), 0);
  EXPECT_EQ(kessinRead(f, buf, 3), 3);
  EXPECT_STREQ(buf, "abc");
  kessinClose(f);

  // Nothing to capture (without compressed-input detection, which refuses
  // an empty input first).
  kessinSetOption(4, 0);
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[1]);
  iffSetError(0);
  EXPECT_EQ(kessinOpenDescriptor(fds[0], "r+", true, "pipe"), nullptr);
  EXPECT_EQ(iffGetError(), 7);
  ::close(fds[0]);
  kessinSetOption(4, 1);

  EXPECT_EQ(kessinSystem({"true"}), 0);
  EXPECT_EQ(kessinSystem({"no-such-program-here"}), -1);
}

// The compression passes, off until set: an input starting with 0x1F 0x9D
// reads through "zcat" (a file handed to it, a pipe fed by a helper thread);
// a seekable "*.Z" output writes through "compress" (here a link to cat, so
// the bytes can be checked); an empty input cannot be opened.
TEST(KessinFileTest, CompressionPassesWhenTurnedOn) {
  // "hello" as 9-bit LZW codes after the compress header.
  const IffBytes packed = {0x1f, 0x9d, 0x90, 0x68, 0xca, 0xb0, 0x61, 0xf3, 0x06};
  IffScratch dir;
  iffTestSpit(dir.path("h.Z"), packed);
  iffTestSpit(dir.path("plain"), iffTestBytes({"'plain"}));
  auto readAll = [](KessinFile* f) {
    IffBytes out(64);
    const int64_t n = f ? kessinRead(f, out.data(), 64) : -1;
    out.resize(n > 0 ? size_t(n) : 0);
    kessinClose(f);
    return std::string(out.begin(), out.end());
  };
  struct Row {
    const char* name;
    int detection;
    bool pipe;
    const char* file;
    std::string expected;
  } rows[] = {{"off", 0, false, "h.Z", std::string(packed.begin(), packed.end())},
              {"file", 1, false, "h.Z", "hello"},
              {"pipe", 1, true, "h.Z", "hello"},
              {"plain", 1, false, "plain", "plain"},
              {"plain pipe", 1, true, "plain", "plain"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    kessinSetOption(4, row.detection);
    KessinFile* f =
        row.pipe ? iffTestPipeReader(iffTestSlurp(dir.path(row.file))) : kessinOpen(dir.path(row.file).c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readAll(f), row.expected);
  }
  iffTestSpit(dir.path("empty"), {});
  iffSetError(0);
  EXPECT_EQ(kessinOpen(dir.path("empty").c_str(), "r"), nullptr);
  EXPECT_EQ(iffGetError(), 40);
  EXPECT_EQ(iffGetSystemError(), EPIPE);
  kessinSetOption(4, 0);
  KessinFile* empty = kessinOpen(dir.path("empty").c_str(), "r");
  EXPECT_NE(empty, nullptr);
  kessinClose(empty);
  kessinSetOption(4, 1);

  std::filesystem::create_directory(dir.path("bin"));
  std::filesystem::create_symlink("/bin/cat", dir.path("bin/compress"));
  const std::string path = getenv("PATH") ? getenv("PATH") : "";
  ::setenv("PATH", (dir.path("bin") + ":" + path).c_str(), 1);
  kessinSetOption(3, 1);
  for (const char* name : {"out.Z", "out.bin"}) {
    KessinFile* w = kessinOpen(dir.path(name).c_str(), "w");
    ASSERT_NE(w, nullptr) << name;
    EXPECT_EQ(w->sequential(), std::string(name) == "out.Z") << name;
    EXPECT_EQ(kessinWrite(w, "bytes", 5), 5);
    EXPECT_EQ(kessinClose(w), 0);
    EXPECT_EQ(iffTestSlurp(dir.path(name)), iffTestBytes({"'bytes"})) << name;
  }
  kessinSetOption(3, 0);
  KessinFile* plain = kessinOpen(dir.path("plain.Z").c_str(), "w");
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->sequential());
  kessinClose(plain);
  kessinSetOption(3, 1);
  ::setenv("PATH", path.c_str(), 1);
}

// Compression on write and compressed-input detection are on until cleared
// (a fresh process sees both set).
TEST(KessinFileDeathTest, CompressionSettingsStartOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(kessinGetOption(3) == 1 && kessinGetOption(4) == 1 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}
