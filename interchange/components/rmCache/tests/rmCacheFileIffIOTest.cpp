/*
 * Drives the cache file reader and writer through real files in a scratch directory. Some tests
 * write with one object, let it go out of scope, then check the result by raw bytes, by a printed
 * chunk tree, or through a second object in read mode. Others spit hand-built bytes to disk to
 * show what the reader accepts or refuses. Reading follows the file's order: enter a group or seek
 * to a time, find a channel, read its size, read its data, leave the group.
 */
#include "interchange/components/rmCache/rmCacheFileIffIO.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "interchange/components/iff/tests/IffTestSupport.h"
#include "interchange/components/rmCache/tests/CacheTestSupport.h"

namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so each one gets its own scratch_ object and file
// names are resolved through it.
class CacheFileIffIOTest : public ::testing::Test {
protected:
  std::string Path(const char* name) const { return scratch_.path(name); }
  static std::string Walk(const std::string& p) { return cacheTestWalk(p); }

  IffScratch scratch_;
};

// Appends the float's four bytes with the highest first, the order the file uses whatever the
// host's order. For example 1.0f has the bits 3F800000 and adds 3F 80 00 00.
void ioPutFloat(IffBytes& b, float f) {
  uint32_t u;
  // memcpy takes the bits without the aliasing trouble of a pointer cast.
  std::memcpy(&u, &f, 4);
  for (int k = 3; k >= 0; --k)
    b.push_back(uint8_t(u >> (8 * k)));
}

// Fixes the format byte by byte, then reads the same file back, so a mistake shared by writer and
// reader still shows.
TEST_F(CacheFileIffIOTest, HeaderAndChannelGroupGolden) {
  const std::string p = Path("g.mc");
  const float pts[6] = {1.0f, -2.5f, 3.25f, 0.0f, 1e-3f, 6.0f};
  {
    // The block ends the writer's life before the file is examined.
    rmCacheFileIffIO io(rmCacheFileIOBase::kWrite);
    ASSERT_TRUE(io.open(p));
    EXPECT_TRUE(io.writeHeader("0.1", 250, 250));
    ASSERT_EQ(io.beginChannelGroup(), 0);
    EXPECT_TRUE(io.writeChannelName("abc"));
    // The count is in vectors of three floats: 2 here stands for all six values, so SIZE holds 2
    // and FVCA holds 24 bytes.
    EXPECT_TRUE(io.writeFloatVectorArray(pts, 2));
    ASSERT_EQ(io.endChannelGroup(), 0);
  }
  // The group sizes count the type tag and each chunk with its 8-byte head. The header is 4 + 3 *
  // 12 = 40 (hex 28); the channel group is 4 + 12 + 12 + (8 + 24) = 60 (hex 3C). "0.1" and "abc"
  // take 4 bytes each with their zero byte, and 250 is hex FA.
  IffBytes want = iffTestBytes({"FOR4",      "#00000028", "CACH",      "VRSN",      "#00000004", "'0.1",      "~1",
                                "STIM",      "#00000004", "#000000FA", "ETIM",      "#00000004", "#000000FA", "FOR4",
                                "#0000003C", "MYCH",      "CHNM",      "#00000004", "'abc",      "~1",        "SIZE",
                                "#00000004", "#00000002", "FVCA",      "#00000018"});
  for (float f : pts)
    ioPutFloat(want, f);
  EXPECT_EQ(iffTestSlurp(p), want);
  EXPECT_EQ(Walk(p), "FOR4 CACH\n  VRSN 4\n  STIM 4\n  ETIM 4\nFOR4 MYCH\n  CHNM 4\n  SIZE 4\n  FVCA 24\n");

  rmCacheFileIffIO r(rmCacheFileIOBase::kRead);
  ASSERT_TRUE(r.open(p));
  EXPECT_EQ(r.version(), "0.1");
  EXPECT_EQ(r.startTime(), 250);
  EXPECT_EQ(r.endTime(), 250);
  ASSERT_TRUE(r.findNextChannelGroup());
  ASSERT_TRUE(r.findChannel("abc"));
  ASSERT_EQ(r.readSize(), 2);
  float got[6] = {};
  ASSERT_TRUE(r.readFloatVectorArray(got, 2));
  // Comparing bits is right here because the values are stored unconverted, even 1e-3f, which has
  // no exact binary form.
  EXPECT_EQ(std::memcmp(got, pts, sizeof pts), 0);
  EXPECT_EQ(r.leaveChannelGroup(), 0);
  // The only group has been left, so the search must report the end and not find it again.
  EXPECT_FALSE(r.findNextChannelGroup());
}

// Append mode adds channel groups after the file's existing ones: the file
// reads as one, its header untouched.
TEST_F(CacheFileIffIOTest, AppendAddsGroupsAtTheEnd) {
  const std::string p = Path("a.mc");
  // A failed ASSERT inside the lambda returns from the lambda only; the test itself goes on.
  auto group = [](rmCacheFileIffIO& io, int32_t time, float value) {
    ASSERT_EQ(io.beginChannelGroup(), 0);
    io.writeTime(time);
    io.writeChannelName("c");
    const float v[3] = {value, value, value};
    EXPECT_TRUE(io.writeFloatVectorArray(v, 1));
    ASSERT_EQ(io.endChannelGroup(), 0);
  };
  {
    rmCacheFileIffIO io(rmCacheFileIOBase::kWrite);
    ASSERT_TRUE(io.open(p));
    io.writeHeader("0.1", 250, 500);
    group(io, 250, 1.0f);
  }
  {
    rmCacheFileIffIO io(rmCacheFileIOBase::kAppend);
    ASSERT_TRUE(io.open(p));
    group(io, 500, 2.0f);
  }
  // The name "c" plus its zero byte gives CHNM 2, and one vector of three floats gives FVCA 12.
  EXPECT_EQ(Walk(p),
            "FOR4 CACH\n  VRSN 4\n  STIM 4\n  ETIM 4\n"
            "FOR4 MYCH\n  TIME 4\n  CHNM 2\n  SIZE 4\n  FVCA 12\n"
            "FOR4 MYCH\n  TIME 4\n  CHNM 2\n  SIZE 4\n  FVCA 12\n");
  rmCacheFileIffIO r(rmCacheFileIOBase::kRead);
  ASSERT_TRUE(r.open(p));
  EXPECT_EQ(r.version(), "0.1");
  // The first pair spells out its type so that the list's element type can be deduced; the second
  // is then converted to it.
  for (const auto& [time, value] : {std::pair<int32_t, float>{250, 1.0f}, {500, 2.0f}}) {
    // Starts at a value no group carries, so the check below proves that the seek has set it.
    int32_t found = -1;
    ASSERT_TRUE(r.seekToTime(time, found)) << time;
    EXPECT_EQ(found, time);
    ASSERT_TRUE(r.findChannel("c"));
    ASSERT_EQ(r.readSize(), 1);
    float got[3] = {};
    ASSERT_TRUE(r.readFloatVectorArray(got, 1));
    EXPECT_EQ(got[2], value);
    // Leaving the group first lets the next seek go on from the group that follows.
    EXPECT_EQ(r.leaveChannelGroup(), 0);
  }
}

// Writes a file holding every sample: times 250, 500, 750, each with channels
// "a" (doubles) and "b" (ints) whose values derive from the time.
void ioWriteAllSamples(const std::string& p, const std::string& longName) {
  rmCacheFileIffIO io(rmCacheFileIOBase::kWrite);
  ASSERT_TRUE(io.open(p));
  io.writeHeader("2.0", 250, 750);
  for (int32_t t : {250, 500, 750}) {
    ASSERT_EQ(io.beginChannelGroup(), 0);
    io.writeTime(t);
    const double d[2] = {t * 0.5, -t * 1.0};
    const int32_t i[3] = {t, t + 1, -t};
    io.writeChannelName("a");
    ASSERT_TRUE(io.writeDoubleArray(d, 2));
    // The int channel takes the caller's name, so the test can look it up with the same string.
    io.writeChannelName(longName);
    ASSERT_TRUE(io.writeIntArray(i, 3));
    ASSERT_EQ(io.endChannelGroup(), 0);
  }
}

TEST_F(CacheFileIffIOTest, SeekFindAndReadRows) {
  const std::string p = Path("all.mc");
  // 300 characters exceed a 256-byte buffer or a one-byte length, so a name cut at either bound
  // would not be found.
  const std::string longName(300, 'n');  // written and read back whole
  ioWriteAllSamples(p, longName);
  const std::string tree = Walk(p);
  size_t groups = 0;
  // Searching again from one past the last hit counts each group once and ends at npos.
  for (size_t at = tree.find("FOR4 MYCH"); at != std::string::npos; at = tree.find("FOR4 MYCH", at + 1))
    ++groups;
  EXPECT_EQ(groups, 3u) << tree;

  rmCacheFileIffIO r(rmCacheFileIOBase::kRead);
  ASSERT_TRUE(r.open(p));
  EXPECT_EQ(r.endTime(), 750);
  int32_t found = 0;
  ASSERT_TRUE(r.seekToTime(750, found));
  EXPECT_EQ(found, 750);
  // Channel "a" comes first in the group, so the search has to pass over its chunks.
  ASSERT_TRUE(r.findChannel(longName));
  ASSERT_EQ(r.readSize(), 3);
  int32_t ints[3] = {};
  ASSERT_TRUE(r.readIntArray(ints, 3));
  // The third int is written as -t, so 750 gives -750; this also checks the sign.
  EXPECT_EQ(ints[2], -750);
  ASSERT_EQ(r.leaveChannelGroup(), 0);

  // An earlier time reopens the file once and finds it.
  ASSERT_TRUE(r.seekToTime(250, found));
  EXPECT_EQ(found, 250);
  std::string name;
  ASSERT_TRUE(r.readChannelName(name));
  EXPECT_EQ(name, "a");
  // A count disagreeing with the chunk's size fails and consumes the chunk.
  EXPECT_EQ(r.readSize(), 2);
  double d[3] = {};
  EXPECT_FALSE(r.readDoubleArray(d, 3));
  ASSERT_TRUE(r.readChannelName(name));
  EXPECT_EQ(name, longName);
  // readSize meeting the data chunk answers 0 and consumes it.
  EXPECT_EQ(r.readSize(), 3);
  EXPECT_EQ(r.readSize(), 0);
  EXPECT_FALSE(r.readIntArray(ints, 3));  // group exhausted
  ASSERT_EQ(r.leaveChannelGroup(), 0);

  // An absent time answers false.
  EXPECT_FALSE(r.seekToTime(600, found));
}

TEST_F(CacheFileIffIOTest, OpenAndTextRows) {
  rmCacheFileIffIO r(rmCacheFileIOBase::kRead);
  EXPECT_FALSE(r.open(Path("missing.mc")));
  rmCacheFileIffIO a(rmCacheFileIOBase::kAppend);
  EXPECT_FALSE(a.open(Path("missing.mc")));
  // The open before it failed, so there is no file to open again.
  EXPECT_FALSE(r.reopen());

  // A header whose text chunk lacks its zero byte: the last character is lost.
  iffTestSpit(Path("t.mc"), iffTestBytes({"FOR4", "#00000028", "CACH", "VRSN", "#00000004", "'abcd", "STIM",
                                          "#00000004", "#00000001", "ETIM", "#00000004", "#00000002"}));
  rmCacheFileIffIO t(rmCacheFileIOBase::kRead);
  ASSERT_TRUE(t.open(Path("t.mc")));
  EXPECT_EQ(t.version(), "abc");
  EXPECT_EQ(t.endTime(), 2);

  // A header of another group type is refused.
  iffTestSpit(Path("x.mc"), iffTestBytes({"FOR4", "#00000004", "XXXX"}));
  EXPECT_FALSE(t.open(Path("x.mc")));

  // A truncated STIM is refused.
  iffTestSpit(Path("s.mc"),
              iffTestBytes({"FOR4", "#00000014", "CACH", "VRSN", "#00000000", "STIM", "#00000002", "'ab", "~2"}));
  EXPECT_FALSE(t.open(Path("s.mc")));
}

TEST_F(CacheFileIffIOTest, AnEmptyNameFailsTheOpenWithAMessage) {
  // The empty name must be refused in all three modes, with the same message.
  for (int mode : {rmCacheFileIOBase::kRead, rmCacheFileIOBase::kWrite, rmCacheFileIOBase::kAppend}) {
    rmCacheFileIffIO io(mode);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(io.open(""));
    // Fetching the text also ends the capture, which must happen in each round because GoogleTest
    // allows one stderr capture at a time. The check above is an EXPECT so that a failure there
    // still gets here.
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("no file name"), std::string::npos) << mode;
    EXPECT_FALSE(io.isOpen());
    EXPECT_FALSE(io.reopen());
  }
  // The same object opens a named file afterwards.
  rmCacheFileIffIO w(rmCacheFileIOBase::kWrite);
  EXPECT_FALSE(w.open(""));
  EXPECT_TRUE(w.open(Path("after.mc")));
}

TEST_F(CacheFileIffIOTest, FlagChunks) {
  const std::string p = Path("f.mc");
  {
    rmCacheFileIffIO w(rmCacheFileIOBase::kWrite);
    ASSERT_TRUE(w.open(p));
    // An empty version and zero times are valid header values.
    w.writeHeader("", 0, 0);
    ASSERT_EQ(w.beginChannelGroup(), 0);
    EXPECT_EQ(w.writeFlag(rmIffTag("BOOL"), true), 0);
    EXPECT_EQ(w.writeIntChunk(rmIffTag("INT3"), -7), 0);
    ASSERT_EQ(w.endChannelGroup(), 0);
  }
  rmCacheFileIffIO r(rmCacheFileIOBase::kRead);
  ASSERT_TRUE(r.open(p));
  // Enters the group without looking for a channel, since this one holds bare chunks and no
  // channel name.
  ASSERT_TRUE(r.enterNextGroup());
  // Both variables start at values other than the expected ones, so a read that left them alone
  // would fail the test.
  bool flag = false;
  int32_t v = 0;
  EXPECT_TRUE(r.readFlag(rmIffTag("BOOL"), flag));
  EXPECT_TRUE(flag);
  EXPECT_TRUE(r.readIntChunk(rmIffTag("INT3"), v));
  EXPECT_EQ(v, -7);
}

}  // namespace
