/*
 * Tests the stdio file class and the streams built on it against real files in a temporary folder
 * that is made and removed for each test. Fixture helpers prepare and read back contents through
 * the standard library, so the bytes on disk are judged independently of the code under test. The
 * cases move from opening, typed reads, line reading and formatted output to large offsets,
 * delegating streams and a checksum stream. That last one appends a trailer on closing, which
 * Verify checks after the file is reopened.
 */
#include "interchange/base/files/KFbxChainedStream.h"
#include "interchange/base/files/KFbxStdioFile.h"
#include "interchange/base/files/KFbxStream.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class StdioFileFolder : public ::testing::Test {
protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
    char pattern[] = "/tmp/kfbxstdioXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::string Path(const char* name) const { return folder + "/" + name; }
  std::string Put(const char* name, const std::string& bytes) const {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }
  std::string Get(const std::string& path) const {
    // A file that cannot be opened reads as an empty string, so a missing file shows up as a
    // content mismatch.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string folder;
};

namespace {}  // namespace

TEST_F(StdioFileFolder, OpenKindsCloseAndFailedOpens) {
  KFbxStdioFile file;
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(file.Truncate(0), -1);
  EXPECT_EQ(file.Tell(), 0);
  // Kind 4 is refused before anything is created on disk, yet the name is still recorded, as it is
  // for the failed Open further down.
  EXPECT_FALSE(file.OpenKind(Path("k4").c_str(), 4, false));
  EXPECT_FALSE(std::filesystem::exists(Path("k4")));
  EXPECT_EQ(file.GetFileName(), Path("k4").c_str());

  ASSERT_TRUE(file.OpenKind(Path("k2").c_str(), 2, true));
  EXPECT_EQ(file.GetOpenKind(), 2);
  EXPECT_EQ(file.Write("abc", 3), 3u);
  // Needed between the write and the read: C stdio does not allow input directly after output on
  // an update stream without a flush or a reposition.
  EXPECT_EQ(file.Seek(KFbxStdioFile::eBegin, 0), 0);
  char back[4] = {};
  EXPECT_EQ(file.Read(back, 3), 3u);
  EXPECT_STREQ(back, "abc");
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.IsOpen());

  EXPECT_FALSE(file.Open(Path("missing/x").c_str(), "rb"));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.GetFileName(), Path("missing/x").c_str());
  // On a closed file, reads, writes and formatted output report 0 instead of failing harder.
  EXPECT_EQ(file.Read(back, 3), 0u);
  EXPECT_EQ(file.Write("abc", 3), 0u);
  EXPECT_EQ(file.Printf("%d", 5), 0);
}

TEST_F(StdioFileFolder, TypedReadsSwapOnRequest) {
  std::string path = Put("typed", std::string("\x01\x02\x03\x04\x05\x06\x07", 7));
  KFbxStdioFile file;
  ASSERT_TRUE(file.Open(path.c_str(), "rb"));
  int32_t i32 = 0;
  // Swapping turns the bytes 01 02 03 04 into 0x01020304. Without it the host order applies, and
  // the 0x04030201 expected below holds on a little-endian machine.
  EXPECT_EQ(uint32_t(file.ReadInt32(i32, true)), 0x01020304u);
  file.SetPosition(0);
  EXPECT_EQ(uint32_t(file.ReadInt32(i32, false)), 0x04030201u);
  uint16_t u16 = 0;
  EXPECT_EQ(file.ReadUInt16(u16, true), 0x0506);
  char c = 0;
  EXPECT_EQ(file.ReadChar(c), 7);
  // All seven bytes are used up, so this read returns 0. A zero byte in the file would look the
  // same, which is why AtEnd is asked as well.
  EXPECT_EQ(file.ReadChar(c), 0);
  EXPECT_TRUE(file.AtEnd());
  // Seeking back by four from the current position.
  file.Seek(KFbxStdioFile::eCurrent, -4);
  // From the end at 7, four back is 3; two before the end is 5.
  EXPECT_EQ(file.Tell(), 3);
  file.Seek(KFbxStdioFile::eEnd, -2);
  EXPECT_EQ(file.Tell(), 5);
}

TEST_F(StdioFileFolder, ReadLineEndings) {
  std::string path = Put("lines", "ab\r\ncd\ref\ngh");
  FILE* raw = std::fopen(path.c_str(), "rb");
  ASSERT_NE(raw, nullptr);
  char line[16];
  // Five is the exact fit: four characters for the text with both line end characters, plus the
  // terminating null.
  ASSERT_NE(KFbxReadLine(line, 5, raw), nullptr);
  EXPECT_STREQ(line, "ab\r\n");
  EXPECT_STREQ(KFbxReadLine(line, 16, raw), "cd\r");
  EXPECT_STREQ(KFbxReadLine(line, 16, raw), "ef\n");
  EXPECT_STREQ(KFbxReadLine(line, 16, raw), "gh");
  EXPECT_EQ(KFbxReadLine(line, 16, raw), nullptr);
  EXPECT_EQ(KFbxReadLine(line, 0, raw), nullptr);
  std::rewind(raw);
  // With room for only the carriage return, the line feed comes next on its own.
  EXPECT_STREQ(KFbxReadLine(line, 4, raw), "ab\r");
  EXPECT_STREQ(KFbxReadLine(line, 4, raw), "\n");
  // Room for two means one character and the terminator; the rest of the line stays for the next
  // call.
  EXPECT_STREQ(KFbxReadLine(line, 2, raw), "c");
  std::fclose(raw);

  KFbxStdioFile file;
  ASSERT_TRUE(file.Open(Put("words", "  one\ttwo  three").c_str(), "rb"));
  // With the last argument true the call reads words: leading blanks are skipped and a blank ends
  // the word. A word too long for the buffer is split, so "two" arrives as "tw" and then "o".
  EXPECT_STREQ(file.ReadString(line, 16, true), "one");
  EXPECT_STREQ(file.ReadString(line, 3, true), "tw");
  EXPECT_STREQ(file.ReadString(line, 16, true), "o");
  EXPECT_STREQ(file.ReadString(line, 16, true), "three");
  EXPECT_EQ(file.ReadString(line, 16, true), nullptr);
}

TEST_F(StdioFileFolder, FormattedWritesAreWrittenWhole) {
  // Longer than the 16,384-byte formatting area of old: written whole.
  std::string longText(40000, 'q');
  KFbxStdioFile file;
  ASSERT_TRUE(file.Open(Path("printf").c_str(), "wb"));
  // 40000 letters, the digits of 42 and three punctuation characters make 40005.
  EXPECT_EQ(file.Printf("<%s|%d>", longText.c_str(), 42), 40005);
  // An empty result returns 0, the same as writing to a closed file, so 0 alone does not signal an
  // error.
  EXPECT_EQ(file.Printf("%s", ""), 0);
  // Closing flushes the buffered output; the file is read back through a separate stream.
  file.Close();
  EXPECT_EQ(Get(Path("printf")), "<" + longText + "|42>");

  KFbxStream stream;
  ASSERT_TRUE(stream.Open(Path("stream").c_str(), "wb"));
  // The percent sign arrives as data. Using the finished text as a format string a second time
  // would misread it.
  EXPECT_EQ(stream.Printf("%s", "100%"), 4);
  EXPECT_EQ(stream.Printf("%s", longText.c_str()), 40000);
  EXPECT_STREQ(stream.GetFileName(), Path("stream").c_str());
  stream.Close();
  EXPECT_EQ(Get(Path("stream")), "100%" + longText);

  KFbxChainedStream chained;
  ASSERT_TRUE(chained.OpenKind(Path("chained").c_str(), 1, false));
  EXPECT_EQ(chained.GetMode(), KFbxChainedStream::eWriting);
  EXPECT_EQ(chained.Printf("%s-%s", longText.c_str(), longText.c_str()), 80001);
  EXPECT_TRUE(chained.Close());
  EXPECT_EQ(chained.GetMode(), KFbxChainedStream::eClosed);
  EXPECT_EQ(Get(Path("chained")).size(), 80001u);
}

TEST_F(StdioFileFolder, PositionsPastFourGigabytes) {
  // Widened before the shift, since 5 << 30 does not fit in a 32-bit int.
  const int64_t far = (int64_t(5) << 30) + 17;
  KFbxStdioFile file;
  ASSERT_TRUE(file.Open(Path("sparse").c_str(), "w+b"));
  // A sparse file: the system allocates only what is written.
  if (file.Truncate(far) != 0) GTEST_SKIP() << "the file system refuses a 5 GB file";
  // Seek returns 0 for success, not the new position; Tell supplies that.
  EXPECT_EQ(file.Seek(KFbxStdioFile::eEnd, 0), 0);
  EXPECT_EQ(file.Tell(), far);
  // Writing the last three bytes ends exactly at the old length, so the file does not grow.
  EXPECT_EQ(file.Seek(KFbxStdioFile::eBegin, far - 3), 0);
  EXPECT_EQ(file.Write("xyz", 3), 3u);
  EXPECT_EQ(file.Tell(), far);
  EXPECT_TRUE(file.SetPosition(far - 3));
  char back[4] = {};
  EXPECT_EQ(file.Read(back, 3), 3u);
  EXPECT_STREQ(back, "xyz");
  // 4 GB + 1 does not wrap to 1.
  EXPECT_TRUE(file.SetPosition((int64_t(1) << 32) + 1));
  EXPECT_EQ(file.Tell(), (int64_t(1) << 32) + 1);
  file.Close();
}

TEST_F(StdioFileFolder, ChainedStreamDelegatesAttachesAndReportsWithoutFile) {
  KFbxChainedStream empty;
  EXPECT_FALSE(empty.IsOpen());
  // Without a file a chained stream reports -1, unlike an unopened KFbxStdioFile, which reports 0.
  EXPECT_EQ(empty.Tell(), -1);
  EXPECT_EQ(empty.Read(nullptr, 0), 0u);
  EXPECT_EQ(empty.Truncate(0), -1);
  EXPECT_STREQ(empty.GetFileName(), "");

  // Attach takes the mode from the file's open kind; the file stays the caller's.
  KFbxStdioFile reading;
  ASSERT_TRUE(reading.Open(Put("attached", "line one\nline two\n").c_str(), "rb"));
  // Declared after the file it attaches to, so it is destroyed first and never outlives that file.
  KFbxChainedStream attached;
  EXPECT_TRUE(attached.Attach(&reading));
  EXPECT_EQ(attached.GetMode(), KFbxChainedStream::eReading);
  char line[32];
  // Called without the word flag, it returns the whole line with its blank and line feed.
  EXPECT_STREQ(attached.ReadString(line, 32), "line one\n");

  // A stream with a delegate forwards to it.
  auto* inner = new KFbxChainedStream;
  // The test keeps ownership of inner and deletes it below, after outer has been closed.
  KFbxChainedStream outer(nullptr, inner, false);
  ASSERT_TRUE(outer.Open(Path("delegated").c_str(), "wb"));
  EXPECT_EQ(outer.GetMode(), KFbxChainedStream::eWriting);
  EXPECT_EQ(outer.WriteText("through"), 7u);
  EXPECT_EQ(outer.Tell(), 7);
  EXPECT_TRUE(outer.Close());
  EXPECT_EQ(Get(Path("delegated")), "through");
  delete inner;

  // Without the geometry library, buffered and memory files are refused.
  KFbxSetFileFactories(nullptr, nullptr);
  KFbxChainedStream refused;
  EXPECT_FALSE(refused.Open(Path("buffered").c_str(), "wb", 8));
  EXPECT_FALSE(refused.OpenMemory(line, sizeof(line), false));
  EXPECT_EQ(refused.GetMode(), KFbxChainedStream::eClosed);
}

TEST_F(StdioFileFolder, ChecksumTrailerAndVerification) {
  // The register of "123456789", complemented: the CRC-32/BZIP2 check value.
  EXPECT_EQ(~KFbxCrcStream::Update(0xFFFFFFFFu, "123456789", 9), 0xFC891918u);
  uint32_t table[256];
  KFbxCrcStream::BuildTable(table);
  EXPECT_EQ(table[0], 0u);
  // The table works from the high bit down. For index 1 the set bit reaches the top only at the
  // last of eight shifts, which leaves the polynomial itself.
  EXPECT_EQ(table[1], 0x04C11DB7u);
  EXPECT_EQ(table[128], 0x690CE0EEu);
  EXPECT_EQ(table[255], 0xB1F740B4u);

  KFbxCrcStream writer;
  ASSERT_TRUE(writer.OpenKind(Path("sum").c_str(), 2, false));
  EXPECT_EQ(writer.Write("123456789", 9), 9u);
  EXPECT_TRUE(writer.Close());
  std::string bytes = Get(Path("sum"));
  // Nine data bytes plus the four-byte trailer that Close adds.
  ASSERT_EQ(bytes.size(), 13u);
  // The trailer is the complemented register from above, stored high byte first whatever the host
  // order.
  EXPECT_EQ(bytes.substr(9), std::string("\xFC\x89\x19\x18", 4));

  KFbxCrcStream reader;
  ASSERT_TRUE(reader.OpenKind(Path("sum").c_str(), 0, false));
  EXPECT_TRUE(reader.Verify());
  // Verify reads through the file but leaves the position at the start, so the caller can go on to
  // read the data.
  EXPECT_EQ(reader.Tell(), 0);
  reader.Close();
  EXPECT_FALSE(reader.Verify());

  // Changing any one byte, the trailer included, breaks it.
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::string changed = bytes;
    // Flips a single bit, so the byte is certain to differ, and a CRC detects every single-bit
    // change.
    changed[i] = char(changed[i] ^ 0x20);
    Put("changed", changed);
    KFbxCrcStream check;
    ASSERT_TRUE(check.Open(Path("changed").c_str(), "rb"));
    EXPECT_FALSE(check.Verify()) << "byte " << i;
  }

  // A longer file with a short tail, written in pieces.
  KFbxCrcStream pieces;
  ASSERT_TRUE(pieces.Open(Path("long").c_str(), "w+b"));
  // Many small writes of varying length: the register has to carry over from one to the next for
  // the trailer to cover the whole file.
  for (int k = 0; k < 1000; ++k)
    pieces.Printf("%d,", k * 7919);
  EXPECT_TRUE(pieces.Close());
  // Verified under the stream's other name.
  KFbxChecksumStream again;
  ASSERT_TRUE(again.Open(Path("long").c_str(), "rb"));
  EXPECT_TRUE(again.Verify());
}
