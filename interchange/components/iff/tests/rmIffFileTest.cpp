/*
 * Checks rmIffFile and rmIffHandler against exact bytes: tag values, buffered group writing,
 * aborts on misuse, walks, group copies and the read cursors. Reading tests build their input with
 * iffTestBytes and iffTestSpit; writing tests let the file object close first and then compare
 * what iffTestSlurp returns. Two pieces of state outlive a single object: the static buffering
 * flag, which the fixture clears around its tests, and the global walk log, which the test empties
 * before it walks. In the byte lists a chunk's size leaves out its padding, while the enclosing
 * group's size counts it.
 */
#include "interchange/components/iff/rmIffFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interchange/components/iff/tests/IffTestSupport.h"

namespace {

namespace fs = std::filesystem;

class IffFileObjectTest : public ::testing::Test {
protected:
  // The flag belongs to the class, not to one file. An ASSERT that returns between
  // setBuffered(true) and endGroup would otherwise leave it on for the next test.
  void SetUp() override { rmIffFile::setBuffered(false); }
  void TearDown() override { rmIffFile::setBuffered(false); }
  std::string Path(const char* name) const { return scratch_.path(name); }

  IffScratch scratch_;
};

const rmIffTag kObjCach{'C', 'A', 'C', 'H'};
const rmIffTag kObjData{'D', 'A', 'T', 'A'};

// The static_asserts fail at build time, not at run time. The last tag is negative as an int32_t,
// so a signed comparison would sort it before ABCD.
TEST_F(IffFileObjectTest, TagValues) {
  constexpr rmIffTag a("FOR4");
  static_assert(a.value() == iffTag('F', 'O', 'R', '4'));
  static_assert(a == rmIffTags::FOR4);
  static_assert(rmIffTags::FOR4.swapped() == rmIffTag('4', 'R', 'O', 'F'));
  static_assert((static_cast<uint32_t>(rmIffTags::FOR4.value()) & kIffFamilyMask) ==
                static_cast<uint32_t>(rmIffTags::FamilyFOR.value()));
  // Unsigned order: a tag with the top bit set sorts last.
  EXPECT_TRUE(rmIffTag("ABCD") < rmIffTag(static_cast<int32_t>(0x80000000u)));
  EXPECT_NE(rmIffTags::CAT_, rmIffTags::CAT4);
}

TEST_F(IffFileObjectTest, BufferedGroupIsWrittenWithKnownSizes) {
  const std::string p = Path("b.iff");
  {
    rmIffFile f;
    ASSERT_TRUE(f.open(p.c_str(), "w"));
    rmIffFile::setBuffered(true);
    ASSERT_EQ(f.beginGroup(rmIffTags::FOR4, kObjCach), 0);
    // A size of -1 means the length is not known yet; endChunk settles it from the bytes written,
    // here 5.
    ASSERT_EQ(f.beginChunk(kObjData, -1), 0);
    ASSERT_EQ(f.write("hello", 5), 5);
    ASSERT_EQ(f.endChunk(), 0);
    ASSERT_EQ(f.endGroup(), 0);
    // endGroup turned the flag off, so buffering covers one group and has to be asked for again
    // before the next.
    EXPECT_FALSE(rmIffFile::buffered());
    ASSERT_EQ(f.close(), 0);
  }
  // Group size 0x14 is 20: 4 for the type CACH, 8 for the DATA header, 5 for the text and 3 zero
  // bytes that pad it to a multiple of 4.
  EXPECT_EQ(iffTestSlurp(p), iffTestBytes({"FOR4", "#00000014", "CACH", "DATA", "#00000005", "'hello", "~3"}));
}

TEST_F(IffFileObjectTest, BufferedGroupSpillsPast64KiB) {
  const std::string p = Path("s.iff");
  const std::vector<uint8_t> big(70000, 0xAB);
  {
    rmIffFile f;
    ASSERT_TRUE(f.open(p.c_str(), "w"));
    rmIffFile::setBuffered(true);
    ASSERT_EQ(f.beginGroup(rmIffTags::FOR4, kObjCach), 0);
    // Four bytes are written for a three-character text, so the string's terminating zero is part
    // of the chunk.
    ASSERT_EQ(f.writeChunk(rmIffTag("VRSN"), 4, "0.1"), 0);
    ASSERT_EQ(f.beginChunk(kObjData, -1), 0);
    ASSERT_EQ(f.write(big.data(), 70000), 70000);
    // The 70000-byte write went past the buffer limit and cleared the flag inside the chunk,
    // before endChunk and endGroup have run. Both must still succeed without the buffer.
    EXPECT_FALSE(rmIffFile::buffered());
    ASSERT_EQ(f.endChunk(), 0);
    ASSERT_EQ(f.endGroup(), 0);
    ASSERT_EQ(f.close(), 0);
  }
  // On a seekable file the unknown sizes are patched at the ends.
  IffBytes want = iffTestBytes({"FOR4", "#00011188", "CACH", "VRSN", "#00000004", "'0.1", "~1", "DATA", "#00011170"});
  want.insert(want.end(), big.begin(), big.end());
  EXPECT_EQ(iffTestSlurp(p), want);
}

// No fixture: the dying child must leave no scratch folder behind.
TEST(IffFileObjectDeathTest, BufferedMisuseAborts) {
  // The threadsafe style starts the test program afresh for the dying child instead of only
  // forking it, so the child does not inherit a half-copied state of other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string p = "/dev/null";
  EXPECT_DEATH(
      {
        rmIffFile f(p.c_str(), "w");
        rmIffFile::setBuffered(true);
        f.beginGroup(rmIffTags::FOR4, kObjCach);
        f.beginGroup(rmIffTags::FOR4, kObjCach);
      },
      "components.iff.Kessin.rmIffFile:414 assertion failed \\(!fInGroup\\)");
  // Ending a group that was never begun must abort too, even though buffering is on.
  EXPECT_DEATH(
      {
        rmIffFile f(p.c_str(), "w");
        rmIffFile::setBuffered(true);
        f.endGroup();
      },
      ":430 assertion failed \\(fInGroup\\)");
  EXPECT_DEATH(
      {
        rmIffHandler h;
        h.setKind(5);
      },
      ":55 assertion failed \\(i>0 && i<5\\)");
}

// Records the walk's callbacks.
std::vector<std::string> gIffWalkLog;
// The first character sits in the top byte, so 0x464F5234 gives "FOR4". Shifting an unsigned value
// keeps a set top bit from being spread into the other bytes.
std::string iffWalkTagText(int32_t t) {
  const uint32_t u = static_cast<uint32_t>(t);
  return {char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
}
int iffWalkLogForm(rmIffFile*, int32_t tag, int32_t type) {
  gIffWalkLog.push_back("form " + iffWalkTagText(tag) + " " + iffWalkTagText(type));
  return 0;
}
int iffWalkLogChunk(rmIffFile*, int32_t tag, int32_t size) {
  gIffWalkLog.push_back("chunk " + iffWalkTagText(tag) + " " + std::to_string(size));
  return 0;
}
int iffWalkStopAtB(rmIffFile*, int32_t tag, int32_t) { return tag == iffTag('B', 'B', 'B', 'B') ? kIffWalkStop : 0; }

// Group size 0x18 is 24: 4 for CACH, 12 for AAAA (8 header, 2 data, 2 padding) and 8 for the empty
// BBBB chunk.
const IffBytes kTwoChunkForm =
    iffTestBytes({"FOR4", "#00000018", "CACH", "AAAA", "#00000002", "'xy", "~2", "BBBB", "#00000000"});

TEST_F(IffFileObjectTest, WalkReportsGroupsChunksAndGroupEnds) {
  iffTestSpit(Path("w.iff"), kTwoChunkForm);
  rmIffFile f(Path("w.iff").c_str(), "r");
  ASSERT_NE(f.file(), nullptr);
  // The callbacks are plain functions with no user argument, so they can only report through the
  // global log.
  gIffWalkLog.clear();
  f.setFunctions(iffWalkLogForm, nullptr, iffWalkLogChunk);
  EXPECT_EQ(f.walk(), 1);
  EXPECT_EQ(iffGetError(), 0);
  // The end of a group arrives through the chunk callback as tag GEND with size 0, so a chunk
  // callback sees one call more than the group has chunks.
  EXPECT_EQ(gIffWalkLog, (std::vector<std::string>{"form FOR4 CACH", "chunk AAAA 2", "chunk BBBB 0", "chunk GEND 0"}));

  // A callback stops the walk with status 47 without setting an error.
  ASSERT_TRUE(f.open(Path("w.iff").c_str(), "r"));
  f.setFunctions(nullptr, nullptr, iffWalkStopAtB);
  EXPECT_EQ(f.walk(), kIffWalkStop);
  EXPECT_EQ(iffGetError(), 0);
}

class IffWalkCounter : public rmIffHandler {
public:
  // The comma expression counts the call and returns 0, which lets the walk go on.
  int form2(rmIffFile*, int32_t, int32_t) override { return ++forms, 0; }
  int chunk2(rmIffFile*, int32_t, int32_t) override { return ++chunks, 0; }
  int forms = 0, chunks = 0;
};

TEST_F(IffFileObjectTest, HandlerWalkAndMissingMethodFromFileContent) {
  iffTestSpit(Path("h.iff"), kTwoChunkForm);
  IffWalkCounter h;
  h.setKind(2);
  rmIffFile f(Path("h.iff").c_str(), "r");
  f.setHandler(&h, &rmIffHandler::form2, &rmIffHandler::list2);
  EXPECT_EQ(f.walk(), 1);
  EXPECT_EQ(h.forms, 1);
  EXPECT_EQ(h.chunks, 3);  // two chunks and the group's end

  // No form method: the file's group ends the walk with a status, no abort.
  ASSERT_TRUE(f.open(Path("h.iff").c_str(), "r"));
  f.setHandler(&h, nullptr, &rmIffHandler::list2);
  EXPECT_EQ(f.walk(), kIffWalkNoMethod);
}

TEST_F(IffFileObjectTest, CopyGroupReproducesTheFile) {
  // The sizes nest: the inner group is 0x0C, 4 for MYCH and 8 for BBBB; the outer is 0x24, 4 for
  // CACH, 12 for AAAA and 8 + 12 for the inner group.
  const IffBytes nested = iffTestBytes({"FOR4", "#00000024", "CACH", "AAAA", "#00000002", "'xy", "~2", "FOR4",
                                        "#0000000C", "MYCH", "BBBB", "#00000000"});
  iffTestSpit(Path("src.iff"), nested);
  {
    rmIffFile src(Path("src.iff").c_str(), "r");
    rmIffFile dst(Path("dst.iff").c_str(), "w");
    EXPECT_EQ(rmIffFile::copyGroup(src, dst), 0);
    // The source has one top-level group, so a second call finds nothing to copy and says so with
    // 1 rather than an error.
    EXPECT_EQ(rmIffFile::copyGroup(src, dst), 1);
  }
  EXPECT_EQ(iffTestSlurp(Path("dst.iff")), nested);
}

TEST_F(IffFileObjectTest, ReadChunkWithWordAndCursors) {
  iffTestSpit(Path("r.iff"), iffTestBytes({"FOR4", "#0000001C", "CACH", "WORD", "#00000009", "#000000FF", "#00000102",
                                           "#01000000", "SHRT", "#00000002", "'ab", "~2"}));
  rmIffFile f(Path("r.iff").c_str(), "r");
  int32_t tag = 0, type = 0, size = 0;
  ASSERT_EQ(iffEnterGroup(f.file(), &tag, &type), 0);
  rmIffBlock holder;
  const uint8_t* p = f.readChunkWithWord(&tag, &size, holder);
  ASSERT_NE(p, nullptr);
  // The chunk declares 9 bytes and the leading word takes 4, so 5 remain: a 4-byte integer and a
  // 1-byte flag.
  EXPECT_EQ(size, 5);
  // Each take function lowers this count and moves p on: 5 becomes 1 after the integer and 0 after
  // the flag.
  int64_t left = size;
  int32_t v = 0;
  uint8_t b = 0;
  bool flag = false;
  p = iffTakeInt(p, v, left);
  EXPECT_EQ(v, 0x102);
  p = iffTakeFlag(p, flag, left);
  EXPECT_TRUE(flag);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(iffTakeByte(p, b, left), nullptr);  // nothing left: no read
  // A chunk under 4 bytes has no word.
  EXPECT_EQ(f.readChunkWithWord(&tag, &size), nullptr);
}

// close returns -1 when no file is held, both on a new object and after an open that failed.
TEST_F(IffFileObjectTest, CloseWithoutFile) {
  rmIffFile f;
  EXPECT_EQ(f.close(), -1);
  EXPECT_FALSE(f.open(Path("missing/none.iff").c_str(), "r"));
  EXPECT_EQ(f.close(), -1);
}

}  // namespace
