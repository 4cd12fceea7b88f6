/*
 * Exercises the chunk engine by writing groups and chunks to files, pipes and memory blocks,
 * comparing the bytes with expected layouts and reading them back. The small group made by
 * iffWriteCach serves several tests: where the output can be revisited its sizes are patched, and
 * on a plain pipe it ends in terminator chunks instead. Malformed input is built by hand and
 * matched against the engine's status codes. Valid cases keep one order: a group is begun or
 * entered before its chunks are touched, and a written stream is closed before its bytes are
 * compared.
 */
#include "interchange/components/iff/IffEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "interchange/components/iff/tests/IffTestSupport.h"
#include "interchange/components/rmUtil/tests/rmCountingHooks.h"

namespace {

constexpr int32_t kFor4 = iffTag('F', 'O', 'R', '4');
constexpr int32_t kCach = iffTag('C', 'A', 'C', 'H');
constexpr int32_t kData = iffTag('D', 'A', 'T', 'A');

// FOR4 CACH holding the 5-byte chunk DATA "hello"; the data chunk's size is
// unknown when `unknownData`.
void iffWriteCach(KessinFile* f, bool unknownData) {
  // A failing ASSERT leaves only this helper; the calling test carries on to its close and
  // comparison.
  ASSERT_EQ(iffBeginGroup(f, kFor4, kCach), 0);
  if (unknownData) {
    ASSERT_EQ(iffBeginChunk(f, kData, -1), 0);
    ASSERT_EQ(iffWriteBytes(f, "hello", 5), 5);
    ASSERT_EQ(iffEndChunk(f), 0);
  } else {
    ASSERT_EQ(iffWriteChunk(f, kData, 5, "hello"), 0);
  }
  ASSERT_EQ(iffEndGroup(f), 0);
}

// Sizes are in hexadecimal. The group holds 4 bytes of type, 8 of chunk header and 5 of data
// padded to 8, which makes 20, or 14 in hexadecimal. The chunk itself still says 5.
IffBytes iffFileGolden() { return iffTestBytes({"FOR4", "#14", "CACH", "DATA", "#5", "'hello", "~3"}); }
// Bytes already sent down a pipe cannot be changed, so both size fields keep the marker for an
// unknown size; EOVC ends the data chunk and GEND the group.
IffBytes iffPipeGolden() {
  return iffTestBytes(
      {"FOR4", "#80000002", "CACH", "DATA", "#80000002", "'hello", "~3", "EOVC", "#80000000", "GEND", "#0"});
}

IffBytes iffWriteOnPipe(const std::function<void(KessinFile*)>& write, const char* mode = "w") {
  int fds[2];
  // The function returns a value, so the fatal ASSERT macros, which return nothing, cannot be used
  // here.
  EXPECT_EQ(::pipe(fds), 0);
  KessinFile* f = kessinOpenDescriptor(fds[1], mode, true, "pipe");
  EXPECT_NE(f, nullptr);
  write(f);
  // The close comes before the drain because a pipe reports its end only once no write end is
  // open. Nothing is read until the writing is done, so the output has to fit in the pipe's own
  // buffer.
  EXPECT_EQ(kessinClose(f), 0);
  return iffTestDrain(fds[0]);
}

}  // namespace

TEST(IffEngineTest, CachGroupOnAFileHasItsSizePatched) {
  IffScratch dir;
  KessinFile* f = kessinOpen(dir.path("a.mc").c_str(), "w");
  ASSERT_NE(f, nullptr);
  iffWriteCach(f, false);
  ASSERT_EQ(kessinClose(f), 0);
  EXPECT_EQ(iffTestSlurp(dir.path("a.mc")), iffFileGolden());

  // An unknown-size data chunk on a file is patched too: same bytes.
  f = kessinOpen(dir.path("b.mc").c_str(), "w");
  iffWriteCach(f, true);
  ASSERT_EQ(kessinClose(f), 0);
  EXPECT_EQ(iffTestSlurp(dir.path("b.mc")), iffFileGolden());
}

TEST(IffEngineTest, CachGroupOnAPipeIsTerminated) {
  EXPECT_EQ(iffWriteOnPipe([](KessinFile* f) { iffWriteCach(f, true); }), iffPipeGolden());
}

// "w+" on a pipe defers the output to a temporary file: the sizes are
// patched as on a file, and the bytes reach the pipe at close.
TEST(IffEngineTest, DeferredOutputOnAPipeHasItsSizesPatched) {
  EXPECT_EQ(iffWriteOnPipe(
                [](KessinFile* f) {
                  // Tells this mode apart from the plain "w" of the test above, whose output is
                  // terminated instead of patched.
                  EXPECT_FALSE(f->sequential());
                  iffWriteCach(f, true);
                },
                "w+"),
            iffFileGolden());
}

TEST(IffEngineTest, ReadsBothFormsBack) {
  IffScratch dir;
  iffTestSpit(dir.path("a.mc"), iffFileGolden());
  // The same reading steps run on both layouts, so a reader need not know whether sizes were
  // declared or terminated.
  struct Source {
    const char* name;
    std::function<KessinFile*()> open;
  } sources[] = {
      {"file", [&] { return kessinOpen(dir.path("a.mc").c_str(), "r"); }},
      {"pipe", [] { return iffTestPipeReader(iffPipeGolden()); }},
  };
  for (const Source& src : sources) {
    SCOPED_TRACE(src.name);
    KessinFile* f = src.open();
    ASSERT_NE(f, nullptr);
    int32_t tag = 0, type = 0, size = 0;
    ASSERT_EQ(iffEnterGroup(f, &tag, &type), 0);
    EXPECT_EQ(tag, kFor4);
    EXPECT_EQ(type, kCach);
    ASSERT_EQ(iffReadChunkHeader(f, &tag, &size), 0);
    EXPECT_EQ(tag, kData);
    // Eight zeroed bytes leave a terminator behind the five that are read, which the string
    // comparison needs.
    char buf[8] = {};
    EXPECT_EQ(iffReadBytes(f, buf, 5), 5);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(iffEndReadChunk(f), 0);
    // 1 is the end of the level. The file reaches it through the group's declared size, the pipe
    // through GEND.
    EXPECT_EQ(iffReadChunkHeader(f, &tag, &size), 1);
    EXPECT_EQ(iffLeaveGroup(f), 0);
    // Back at the top level the same code reports that no further group follows.
    EXPECT_EQ(iffEnterGroup(f, &tag, &type), 1);
    kessinClose(f);
  }

  // Read whole, the unknown-size chunk is refused and skipped to its terminator.
  KessinFile* f = iffTestPipeReader(iffPipeGolden());
  int32_t tag = 0, type = 0, size = 0;
  ASSERT_EQ(iffEnterGroup(f, &tag, &type), 0);
  // Cleared first, so the 16 checked below can only come from the refused read.
  iffSetError(0);
  EXPECT_EQ(iffReadChunk(f, &tag, &size), nullptr);
  EXPECT_EQ(iffGetError(), 16);
  // The refusal leaves the stream in step: the next header is already GEND, past the data and its
  // EOVC.
  EXPECT_EQ(iffReadChunkHeader(f, &tag, &size), 1);
  EXPECT_EQ(tag, iffTag('G', 'E', 'N', 'D'));
  kessinClose(f);

  f = kessinOpen(dir.path("a.mc").c_str(), "r");
  ASSERT_EQ(iffEnterGroup(f, &tag, &type), 0);
  const uint8_t* data = iffReadChunk(f, &tag, &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(std::memcmp(data, "hello", 5), 0);
  kessinClose(f);
}

// Handle and level records, names, the write-behind buffer and chunk copies
// come from the allocation hooks, and all go back: once the level pool is
// warm, a write and a read leave nothing outstanding.
TEST(IffEngineTest, HandlesTakeTheirMemoryThroughTheHooks) {
  IffScratch dir;
  const std::string path = dir.path("hooks.mc");
  rmCountingHooks hooks;
  auto writeAndRead = [&] {
    KessinFile* f = kessinOpen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    iffWriteCach(f, false);
    ASSERT_EQ(kessinClose(f), 0);
    f = kessinOpen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    int32_t tag = 0, type = 0, size = 0;
    ASSERT_EQ(iffEnterGroup(f, &tag, &type), 0);
    // Unlike iffReadChunk, this returns a block the caller owns, which has to go back through
    // rmFree.
    uint8_t* copy = iffReadChunkCopy(f, &tag, &size);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(copy, "hello", 5), 0);
    const int64_t before = rmCountingHooks::returned;
    rmFree(copy);
    EXPECT_EQ(rmCountingHooks::returned, before + 1);
    EXPECT_EQ(kessinClose(f), 0);
  };
  writeAndRead();
  // A block at least this large shows that the write-behind buffer was taken through the hooks
  // too.
  EXPECT_GE(rmCountingHooks::largest, kKessinWriteBehindBytes);
  const int64_t warm = rmCountingHooks::outstanding(), taken = rmCountingHooks::taken;
  writeAndRead();
  // Without this check, equal outstanding counts would also hold if the second run had bypassed
  // the hooks.
  EXPECT_GT(rmCountingHooks::taken, taken);
  EXPECT_EQ(rmCountingHooks::outstanding(), warm);
  EXPECT_EQ(iffTestSlurp(path), iffFileGolden());
}

// Each case: the file's bytes, what to do after opening, the code expected.
TEST(IffEngineTest, RefusesMalformedChunks) {
  using Step = std::function<int(KessinFile*)>;
  // For faults that show in the very first header, before any group is entered.
  const Step header = [](KessinFile* f) {
    int32_t t, s;
    return iffReadChunkHeader(f, &t, &s);
  };
  // The -1 of the steps is no engine code, so a failed preparation cannot pass for the expected
  // refusal.
  const Step inGroup = [](KessinFile* f) {
    int32_t t, s, ty;
    if (iffEnterGroup(f, &t, &ty) != 0) return -1;
    return iffReadChunkHeader(f, &t, &s);
  };
  const Step readPastChunk = [](KessinFile* f) {
    int32_t t, s, ty;
    char buf[16];
    if (iffEnterGroup(f, &t, &ty) != 0 || iffReadChunkHeader(f, &t, &s) != 0) return -1;
    iffSetError(0);
    // Ten bytes are asked of a five-byte chunk: the five present are delivered and the error is
    // set as well.
    if (iffReadBytes(f, buf, 10) != 5) return -2;
    return iffGetError();
  };
  // Ending the data chunk first brings the reader to the GEND whose place is being tested.
  const Step skipThenHeader = [](KessinFile* f) {
    int32_t t, s, ty;
    if (iffEnterGroup(f, &t, &ty) != 0 || iffReadChunkHeader(f, &t, &s) != 0 || iffEndReadChunk(f) != 0) return -1;
    return iffReadChunkHeader(f, &t, &s);
  };
  // Sizes are hexadecimal and count the 4-byte type. A group of a, or 10, leaves 6 bytes, too few
  // for a header, hence 5. A group of 10, or 16, leaves 4 after the DATA header, so a chunk
  // claiming 64 gives 16. For GEND, 1c is 28: type 4, data chunk 16, GEND 8, an exact fit and a
  // normal end; with 20, or 32, four bytes remain and the code is 19.
  struct Case {
    const char* name;
    IffBytes bytes;
    Step step;
    int code;
  } cases[] = {
      {"data chunk at the top", iffTestBytes({"ABCD", "#4", "'abcd"}), header, 12},
      {"FOR plus a letter at the top", iffTestBytes({"FORX", "#4", "'abcd"}), header, 12},
      {"FOR plus a digit", iffTestBytes({"FOR2", "#4", "'abcd"}), header, 34},
      {"impossible size at the top", iffTestBytes({"FOR4", "#90000000", "CACH"}), header, 12},
      {"CAT plus a digit inside", iffTestBytes({"FOR4", "#10", "CACH", "CAT9", "#0"}), inGroup, 34},
      {"FOR plus a letter inside is data", iffTestBytes({"FOR4", "#10", "CACH", "FORX", "#0"}), inGroup, 0},
      {"property group in a form", iffTestBytes({"FOR4", "#10", "CACH", "PRO4", "#0", "TYPE"}), inGroup, 14},
      {"property group in a list", iffTestBytes({"LIS4", "#10", "CACH", "PRO4", "#4", "TYPE"}), inGroup, 31},
      {"PATH chunk", iffTestBytes({"FOR4", "#c", "CACH", "PATH", "#0"}), inGroup, 10},
      {"INCL chunk is data", iffTestBytes({"FOR4", "#c", "CACH", "INCL", "#0"}), inGroup, 0},
      {"under 8 bytes left", iffTestBytes({"FOR4", "#a", "CACH", "'abcdef"}), inGroup, 5},
      {"chunk larger than its group", iffTestBytes({"FOR4", "#10", "CACH", "DATA", "#64"}), inGroup, 16},
      {"impossible size inside", iffTestBytes({"FOR4", "#10", "CACH", "DATA", "#90000000"}), inGroup, 16},
      {"read past the chunk", iffTestBytes({"FOR4", "#14", "CACH", "DATA", "#5", "'hello", "~3"}), readPastChunk, 13},
      {"GEND off the declared size",
       iffTestBytes({"FOR4", "#20", "CACH", "DATA", "#5", "'hello", "~3", "GEND", "#0", "#0"}), skipThenHeader, 19},
      {"GEND at the declared size", iffTestBytes({"FOR4", "#1c", "CACH", "DATA", "#5", "'hello", "~3", "GEND", "#0"}),
       skipThenHeader, 1},
  };
  IffScratch dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    iffTestSpit(dir.path("x.iff"), c.bytes);
    KessinFile* f = kessinOpen(dir.path("x.iff").c_str(), "r");
    ASSERT_NE(f, nullptr);
    // The error value outlives a handle, so it is cleared between cases.
    iffSetError(0);
    EXPECT_EQ(c.step(f), c.code);
    kessinClose(f);
  }
}

TEST(IffEngineTest, WriterRefusals) {
  IffScratch dir;
  KessinFile* f = kessinOpen(dir.path("w.iff").c_str(), "w");
  ASSERT_NE(f, nullptr);
  // Data chunks need a group around them; at the top level 12 is returned, as when reading one
  // there.
  EXPECT_EQ(iffBeginChunk(f, kData, 4), 12);
  EXPECT_EQ(iffBeginGroup(f, iffTag('P', 'R', 'O', '4'), kCach), 12);
  EXPECT_EQ(iffBeginGroup(f, kFor4, -5), 3);
  ASSERT_EQ(iffBeginGroup(f, kFor4, kCach), 0);
  // A property group is refused inside a form with another code than at the top level, 14 instead
  // of 12.
  EXPECT_EQ(iffBeginGroup(f, iffTag('P', 'R', 'O', '4'), kCach), 14);
  EXPECT_EQ(iffWriteChunk(f, kData, -3, "abc"), 16);
  ASSERT_EQ(iffBeginChunk(f, kData, 2), 0);
  iffSetError(0);
  // The chunk was declared with 2 bytes; a write of 3 is refused whole, not cut to what fits.
  EXPECT_EQ(iffWriteBytes(f, "abc", 3), 0);
  EXPECT_EQ(iffGetError(), 13);
  // Nothing was stored, so the chunk is still 2 bytes short of its declared size and cannot be
  // ended.
  EXPECT_EQ(iffEndChunk(f), 16);
  // Gives the handle up without finishing the chunk and group left open on purpose.
  kessinAbort(f);
}

// FOR8 pads its group to 8 bytes: a sibling after it is read in step.
TEST(IffEngineTest, EightByteGroupsAndNesting) {
  IffScratch dir;
  KessinFile* f = kessinOpen(dir.path("n.iff").c_str(), "w");
  const int32_t kFor8 = iffTag('F', 'O', 'R', '8');
  ASSERT_EQ(iffBeginGroup(f, kFor8, kCach), 0);
  ASSERT_EQ(iffWriteChunk(f, kData, 3, "abc"), 0);
  // A FORM inside a FOR8 mixes two alignments, so a wrong padding at either level would put the
  // reader out of step.
  ASSERT_EQ(iffBeginGroup(f, iffTag('F', 'O', 'R', 'M'), iffTag('I', 'N', 'N', 'R')), 0);
  ASSERT_EQ(iffWriteChunk(f, kData, 1, "z"), 0);
  ASSERT_EQ(iffEndGroup(f), 0);
  ASSERT_EQ(iffEndGroup(f), 0);
  ASSERT_EQ(iffBeginGroup(f, kFor8, iffTag('N', 'E', 'X', 'T')), 0);
  ASSERT_EQ(iffWriteChunk(f, kData, 2, "xy"), 0);
  ASSERT_EQ(iffEndGroup(f), 0);
  ASSERT_EQ(kessinClose(f), 0);
  const IffBytes bytes = iffTestSlurp(dir.path("n.iff"));
  ASSERT_EQ(bytes.size() % 8, 0u);

  f = kessinOpen(dir.path("n.iff").c_str(), "r");
  int32_t tag, type, size;
  ASSERT_EQ(iffEnterGroup(f, &tag, &type), 0);
  ASSERT_NE(iffReadChunk(f, &tag, &size), nullptr);
  EXPECT_EQ(size, 3);
  ASSERT_EQ(iffEnterGroup(f, &tag, &type), 0);
  EXPECT_EQ(type, iffTag('I', 'N', 'N', 'R'));
  const uint8_t* z = iffReadChunk(f, &tag, &size);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z[0], 'z');
  // Two leaves are needed, one for INNR and one for the FOR8 around it, before the sibling can be
  // entered.
  ASSERT_EQ(iffLeaveGroup(f), 0);
  ASSERT_EQ(iffLeaveGroup(f), 0);
  ASSERT_EQ(iffEnterGroup(f, &tag, &type), 0);
  EXPECT_EQ(type, iffTag('N', 'E', 'X', 'T'));
  const uint8_t* xy = iffReadChunk(f, &tag, &size);
  ASSERT_NE(xy, nullptr);
  EXPECT_EQ(std::memcmp(xy, "xy", 2), 0);
  kessinClose(f);
}

// An independent walker written from the public layout reads what we write.
TEST(IffEngineTest, PythonWalkerReadsEveryWrittenFile) {
  IffScratch dir;
  const std::string walker = DN_SOURCE_DIR "/interchange/components/iff/tests/iff_walk.py";
  const std::string python = DN_PYTHON3;
  // The expected tree has one line per group or chunk, indented two spaces per level; an
  // undeclared size prints as a question mark.
  struct Written {
    const char* name;
    IffBytes bytes;
    const char* tree;
  };
  std::vector<Written> files;
  files.push_back({"file", iffFileGolden(), "FOR4 CACH\n  DATA 5\n"});
  files.push_back({"pipe", iffPipeGolden(), "FOR4 CACH\n  DATA ?\n"});
  {
    KessinFile* f = kessinOpen(dir.path("n.iff").c_str(), "w");
    // These results go unchecked; a call that failed would show up as a difference in the walker's
    // tree.
    iffBeginGroup(f, iffTag('F', 'O', 'R', '8'), kCach);
    iffWriteChunk(f, kData, 3, "abc");
    iffBeginGroup(f, iffTag('L', 'I', 'S', '4'), iffTag('L', 'S', 'T', 'T'));
    // A property group is accepted here because its parent is a list.
    iffBeginGroup(f, iffTag('P', 'R', 'O', '4'), iffTag('P', 'R', 'P', 'T'));
    iffWriteChunk(f, kData, 1, "p");
    iffEndGroup(f);
    iffEndGroup(f);
    iffEndGroup(f);
    iffBeginGroup(f, iffTag('F', 'O', 'R', 'M'), iffTag('O', 'D', 'D', ' '));
    iffWriteChunk(f, kData, 1, "o");
    iffEndGroup(f);
    ASSERT_EQ(kessinClose(f), 0);
    files.push_back({"nested", iffTestSlurp(dir.path("n.iff")),
                     "FOR8 CACH\n  DATA 3\n  LIS4 LSTT\n    PRO4 PRPT\n      DATA 1\nFORM ODD \n  DATA 1\n"});
  }
  // On the pipe only the groups lack a declared size; the data chunks are written whole and keep
  // theirs, so the tree shows numbers.
  files.push_back({"nested on a pipe", iffWriteOnPipe([](KessinFile* f) {
                     iffBeginGroup(f, iffTag('F', 'O', 'R', '8'), kCach);
                     iffWriteChunk(f, kData, 3, "abc");
                     iffBeginGroup(f, iffTag('F', 'O', 'R', '4'), iffTag('I', 'N', 'N', 'R'));
                     iffWriteChunk(f, kData, 1, "p");
                     iffEndGroup(f);
                     iffEndGroup(f);
                   }),
                   "FOR8 CACH\n  DATA 3\n  FOR4 INNR\n    DATA 1\n"});
  for (const Written& w : files) {
    SCOPED_TRACE(w.name);
    iffTestSpit(dir.path("walk.iff"), w.bytes);
    KessinFile* out = kessinOpenCommand({python, walker, dir.path("walk.iff")}, "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buf[256];
    int64_t n;
    // A command's output may arrive in pieces, so reading goes on until nothing more comes.
    while ((n = kessinRead(out, buf, sizeof buf)) > 0)
      text.append(buf, static_cast<size_t>(n));
    kessinClose(out);
    EXPECT_EQ(text, w.tree);
  }
}

// The smaller calls: strings, words, copies, lines, push-back and skipping.
TEST(IffEngineTest, StringsWordsLinesAndSkips) {
  IffScratch dir;
  KessinFile* f = kessinOpen(dir.path("s.iff").c_str(), "w");
  ASSERT_EQ(iffBeginGroup(f, kFor4, kCach), 0);
  ASSERT_EQ(iffBeginGroup(f, kFor4, iffTag('S', 'K', 'I', 'P')), 0);
  ASSERT_EQ(iffWriteChunk(f, kData, 2, "zz"), 0);
  ASSERT_EQ(iffEndGroup(f), 0);
  ASSERT_EQ(iffBeginChunk(f, iffTag('T', 'E', 'X', 'T'), -1), 0);
  ASSERT_EQ(iffWriteString(f, "one\ntwo"), 0);
  ASSERT_EQ(iffEndChunk(f), 0);
  const uint32_t word = 0x01020304;
  // The size counts the word too: 4 bytes of word and 2 of "ab" make 6.
  ASSERT_EQ(iffWriteChunkWithWord(f, iffTag('W', 'O', 'R', 'D'), 6, "ab", word), 0);
  ASSERT_EQ(kessinClose(f), 0);  // closes the open group itself

  f = kessinOpen(dir.path("s.iff").c_str(), "r");
  int32_t tag, type, size;
  ASSERT_EQ(iffEnterGroup(f, &tag, &type), 0);
  // Passes the whole nested group without entering it, so the next header is that of the text
  // chunk.
  ASSERT_EQ(iffSkipGroup(f), 0);
  ASSERT_EQ(iffReadChunkHeader(f, &tag, &size), 0);
  // Seven characters and the terminating zero, which iffWriteString stores as well.
  EXPECT_EQ(size, 8);
  char line[16];
  // The newline ends a line and is kept in it; the next line ends at the stored zero.
  ASSERT_NE(iffReadLine(f, line, sizeof line), nullptr);
  EXPECT_STREQ(line, "one\n");
  ASSERT_NE(iffReadLine(f, line, sizeof line), nullptr);
  EXPECT_STREQ(line, "two");
  EXPECT_EQ(iffUnreadBytes(f, "two", 4), 0);  // with its terminator
  // All 8 bytes had been read and 4 have just gone back, so 10 more cannot be returned.
  EXPECT_EQ(iffUnreadBytes(f, "0123456789", 10), 13);
  // A buffer of 3 holds two characters and the terminator, so the pushed-back "two" is cut to
  // "tw".
  ASSERT_NE(iffReadLine(f, line, 3), nullptr);
  EXPECT_STREQ(line, "tw");
  EXPECT_EQ(iffEndReadChunk(f), 0);
  uint8_t* copy = iffReadChunkCopy(f, &tag, &size);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(tag, iffTag('W', 'O', 'R', 'D'));
  uint32_t back = 0;
  std::memcpy(&back, copy, 4);
  EXPECT_EQ(back, word);  // as it lay in memory
  EXPECT_EQ(std::memcmp(copy + 4, "ab", 2), 0);
  rmFree(copy);
  EXPECT_EQ(iffReadChunkHeader(f, &tag, &size), 1);
  kessinClose(f);
}

// Legacy frame chunks take their size from the next frame tag, not the header.
TEST(IffEngineTest, LegacyFrameChunks) {
  IffScratch dir;
  // The first FRAM declares 1 byte but has 4 before the next FRAM, and 4 is the size expected
  // below. The group's 18 is 24: type 4, first frame 12, second header 8.
  iffTestSpit(dir.path("l.iff"), iffTestBytes({"FORM", "#18", "ANIM", "FRAM", "#1", "'abcd", "FRAM", "#0"}));
  KessinFile* f = kessinOpen(dir.path("l.iff").c_str(), "r");
  int32_t tag, type, size;
  ASSERT_EQ(iffEnterGroup(f, &tag, &type), 0);
  ASSERT_EQ(iffReadChunkHeader(f, &tag, &size), 0);
  EXPECT_EQ(size, 4);
  kessinClose(f);
}

// A memory block as the stream: the same golden bytes as on a file, read back
// through the engine; a block one byte short refuses the write that does not
// fit and leaves the bytes after it alone.
TEST(IffEngineTest, MemoryStreamsAreBoundedByTheirBlock) {
  const IffBytes golden = iffFileGolden();
  // Four spare bytes behind the 28 of the stream keep their fill value unless something writes
  // past the limit.
  IffBytes block(golden.size() + 4, 0xee);
  KessinFile* f = kessinOpenMemory(block.data(), int64_t(golden.size()), "w");
  ASSERT_NE(f, nullptr);
  iffWriteCach(f, true);
  ASSERT_EQ(kessinClose(f), 0);
  EXPECT_EQ(IffBytes(block.begin(), block.begin() + long(golden.size())), golden);
  EXPECT_EQ(IffBytes(block.begin() + long(golden.size()), block.end()), IffBytes(4, 0xee));

  KessinFile* r = kessinOpenMemory(block.data(), int64_t(golden.size()), "r");
  ASSERT_NE(r, nullptr);
  int32_t tag = 0, type = 0, size = 0;
  ASSERT_EQ(iffEnterGroup(r, &tag, &type), 0);
  EXPECT_EQ(type, kCach);
  const uint8_t* data = iffReadChunk(r, &tag, &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size_t(size)), "hello");
  EXPECT_EQ(iffLeaveGroup(r), 0);
  EXPECT_NE(iffReadChunkHeader(r, &tag, &size), 0) << "nothing past the block";
  // Reopening for reading rewinds; for writing it is refused.
  r = kessinReopen("mem:", "r", r);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(kessinTell(r), 0);
  // r is not closed after this: a failed reopen has already given up the handle.
  EXPECT_EQ(kessinReopen("mem:", "w", r), nullptr);
  EXPECT_EQ(iffGetError(), 24);

  IffBytes shortBlock(golden.size() + 4, 0xee);
  // One byte short of 28. Group header and type take 12, the chunk header 8 and the data 5, so 25
  // fit, but the 3 bytes of padding would need 28.
  KessinFile* s = kessinOpenMemory(shortBlock.data(), int64_t(golden.size()) - 1, "w");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(iffBeginGroup(s, kFor4, kCach), 0);
  EXPECT_EQ(iffWriteChunk(s, kData, 5, "hello"), 40) << "the padding does not fit";
  kessinAbort(s);
  // The comparison starts at byte 27, the first one outside the stream, and covers the 5 bytes up
  // to the end.
  EXPECT_EQ(IffBytes(shortBlock.begin() + long(golden.size()) - 1, shortBlock.end()), IffBytes(5, 0xee));

  // A null block, a negative size and the mode "a" are refused at opening; the code checked last
  // belongs to the mode.
  EXPECT_EQ(kessinOpenMemory(nullptr, 4, "r"), nullptr);
  EXPECT_EQ(kessinOpenMemory(block.data(), -1, "r"), nullptr);
  EXPECT_EQ(kessinOpenMemory(block.data(), 4, "a"), nullptr);
  EXPECT_EQ(iffGetError(), 24);
}
