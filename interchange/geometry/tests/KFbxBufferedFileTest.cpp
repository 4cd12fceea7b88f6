/*
 * Runs stdio, buffered and memory files through the same calls and checks that they behave alike,
 * apart from differences the tests spell out. A seeded random sequence drives a file beside a
 * plain byte vector, comparing results step by step and the contents at the end. Fixed cases then
 * cover byte swapping, buffer sizes, line reads that follow buffered reads, memory blocks that may
 * or may not grow, and streams that open these files. Tests that touch the disk share a fixture,
 * which makes a temporary folder for each test and removes it afterwards.
 */
#include "interchange/base/files/KFbxChainedStream.h"
#include "interchange/base/files/KFbxStream.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/geometry/KFbxBufferedFile.h"
#include "interchange/geometry/KFbxMemoryFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

class KitFileFolder : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/kfbxfilesXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::string Path(const char* name) const { return folder + "/" + name; }
  std::string Put(const char* name, const std::string& bytes) const {
    // The temporary stream closes at the end of the statement, so the bytes are on file before the
    // path is returned.
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }
  // A file that cannot be opened yields an empty vector, not an error.
  static std::vector<unsigned char> Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
  }

  std::string folder;
};

namespace {

// The reference: a byte vector and a position, with the runtime's semantics
// (writing past the end fills the gap with zeros; truncation keeps the position).
struct FileModel {
  std::vector<unsigned char> bytes;
  size_t position = 0;

  void Write(const unsigned char* data, size_t n) {
    // Only a write that ends past the end grows the vector. With 10 bytes, writing 3 at position 2
    // keeps the tail; writing 3 at position 15 resizes to 18, with bytes 10 to 14 zero.
    if (position + n > bytes.size()) bytes.resize(position + n, 0);
    std::memcpy(bytes.data() + position, data, n);
    position += n;
  }
  std::vector<unsigned char> Read(size_t n) {
    // Truncation can leave the position past the end. Without the first test the unsigned
    // subtraction would wrap, and the read would take all n bytes.
    size_t take = position >= bytes.size() ? 0 : std::min(n, bytes.size() - position);
    std::vector<unsigned char> out(bytes.begin() + long(position), bytes.begin() + long(position + take));
    position += take;
    return out;
  }
};

// One seeded sequence of operations, applied to each file and the model.
void RunRandomSequence(KFbxStdioFile& file, uint32_t seed, std::vector<unsigned char>* finalBytes, const char* kind) {
  // Each choice below depends on this generator and the model alone, never on what the file
  // returned. One seed therefore gives all the files the same steps, and their final bytes can be
  // compared with each other.
  std::mt19937 random(seed);
  FileModel model;
  // Gives 0 to n - 1, and 0 for n = 0, where the modulo would divide by zero.
  auto below = [&random](size_t n) { return n == 0 ? size_t(0) : size_t(random() % n); };
  for (int step = 0; step < 3000; ++step) {
    const int operation = int(random() % 100);
    const size_t size = model.bytes.size();
    if (operation < 35) {
      // Mostly short writes, now and then one larger than the buffer.
      size_t n = below(8) == 0 ? 2000 + below(3000) : below(200);
      std::vector<unsigned char> data(n);
      for (auto& b : data)
        b = static_cast<unsigned char>(random());
      ASSERT_EQ(file.Write(data.data(), n), n) << kind << " step " << step;
      model.Write(data.data(), n);
    } else if (operation < 65) {
      // The length ignores how much is left, so short reads at the end are covered too.
      size_t n = below(8) == 0 ? 1500 + below(3000) : below(200);
      // The spare byte keeps the vector non-empty, and its data pointer usable, when n is 0.
      std::vector<unsigned char> got(n + 1);
      size_t read = file.Read(got.data(), n);
      std::vector<unsigned char> expected = model.Read(n);
      // Cutting the vector to the returned count lets one comparison check both the count and the
      // bytes.
      got.resize(read);
      ASSERT_EQ(got, expected) << kind << " step " << step;
    } else if (operation < 75) {
      // The + 1 makes the end itself a possible target.
      size_t target = below(size + 1);
      ASSERT_EQ(file.Seek(KFbxStdioFile::eBegin, int64_t(target)), 0) << kind;
      model.position = target;
    } else if (operation < 82) {
      int64_t target = int64_t(below(size + 1));
      // The offset is taken from the model's position: from 30 to a target of 10 it is -20.
      ASSERT_EQ(file.Seek(KFbxStdioFile::eCurrent, target - int64_t(model.position)), 0) << kind;
      model.position = size_t(target);
    } else if (operation < 87) {
      size_t back = below(size + 1);
      // The memory file counts an offset from the end backwards.
      const int64_t offset = dynamic_cast<KFbxMemoryFile*>(&file) ? int64_t(back) : -int64_t(back);
      // With 100 bytes and back = 30, the memory file gets 30 and the others -30; both must land
      // on 70.
      ASSERT_EQ(file.Seek(KFbxStdioFile::eEnd, offset), 0) << kind;
      model.position = size - back;
    } else if (operation < 90) {
      // Reaches up to 99 bytes past the current size, so this step extends files with zeros as
      // well as cutting them.
      size_t length = below(size + 100);
      ASSERT_EQ(file.Truncate(int64_t(length)), 0) << kind;
      model.bytes.resize(length, 0);
    } else if (operation < 98) {
      // Typed reads, swapped or not, where four bytes remain.
      if (model.position + 4 > size) continue;
      bool swap = random() % 2 == 0;
      std::vector<unsigned char> raw = model.Read(4);
      // raw holds the bytes in file order. Reversing them before the native copy is what a swapped
      // read must match.
      if (swap) std::reverse(raw.begin(), raw.end());
      uint32_t expected = 0;
      std::memcpy(&expected, raw.data(), 4);
      uint32_t value = 0;
      ASSERT_EQ(file.ReadUInt32(value, swap), expected) << kind << " step " << step;
      ASSERT_EQ(value, expected);
    } else {
      ASSERT_EQ(file.Tell(), int64_t(model.position)) << kind << " step " << step;
    }
  }
  // A failed assertion leaves only this function, with finalBytes not yet assigned; the calling
  // test carries on.
  ASSERT_EQ(file.Tell(), int64_t(model.position)) << kind;
  *finalBytes = model.bytes;
}

}  // namespace

TEST_F(KitFileFolder, StdioBufferedAndMemoryFilesFollowOneModel) {
  for (uint32_t seed : {1u, 2u, 3u, 20261214u}) {
    std::vector<unsigned char> expected;

    KFbxStdioFile stdio;
    ASSERT_TRUE(stdio.Open(Path("stdio").c_str(), "w+b"));
    RunRandomSequence(stdio, seed, &expected, "stdio");
    EXPECT_TRUE(stdio.Close());
    EXPECT_EQ(Get(Path("stdio")), expected) << "stdio, seed " << seed;

    // With 1 KB the long reads and writes, 1500 bytes and up, exceed the buffer. With 8 KB none
    // does, as the longest is 4999 bytes.
    for (int kb : {1, 8}) {
      KFbxBufferedFile buffered;
      buffered.SetBufferSizeKB(kb);
      ASSERT_TRUE(buffered.Open(Path("buffered").c_str(), "w+b"));
      std::vector<unsigned char> same;
      RunRandomSequence(buffered, seed, &same, "buffered");
      // Close has to come before the file is read back, since written bytes may still be in the
      // buffer.
      EXPECT_TRUE(buffered.Close());
      EXPECT_EQ(Get(Path("buffered")), expected) << "buffered " << kb << " KB, seed " << seed;
    }

    KFbxMemoryFile memory;
    // No block, size 0 and permission to grow: the file starts empty and allocates as it is
    // written.
    ASSERT_TRUE(memory.OpenMemory(nullptr, 0, true));
    std::vector<unsigned char> same;
    RunRandomSequence(memory, seed, &same, "memory");
    size_t size = 0;
    auto* block = static_cast<unsigned char*>(memory.GetMemoryBuffer(&size));
    EXPECT_EQ(std::vector<unsigned char>(block, block + size), expected) << "memory, seed " << seed;
    // The test releases the grown block itself, after the comparison has read it.
    KFbxFree(block);
  }
}

TEST_F(KitFileFolder, ByteSwappingReadsAgreeAcrossTheFiles) {
  const std::string bytes("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9);
  std::string path = Put("swap", bytes);
  KFbxStdioFile stdio;
  KFbxBufferedFile buffered;
  KFbxMemoryFile memory;
  ASSERT_TRUE(stdio.Open(path.c_str(), "rb"));
  ASSERT_TRUE(buffered.Open(path.c_str(), "rb"));
  std::string copy = bytes;
  ASSERT_TRUE(memory.OpenMemory(copy.data(), copy.size(), false));
  for (KFbxStdioFile* file : {static_cast<KFbxStdioFile*>(&stdio), static_cast<KFbxStdioFile*>(&buffered),
                              static_cast<KFbxStdioFile*>(&memory)}) {
    int32_t i32 = 0;
    // The reads walk through the nine bytes: 4 swapped, 2 swapped, 2 unswapped, then the last one.
    // Swapped reads take the first byte as the highest; the unswapped 07 08 gives 0x0807 on a
    // little-endian machine.
    EXPECT_EQ(uint32_t(file->ReadInt32(i32, true)), 0x01020304u);
    uint16_t u16 = 0;
    EXPECT_EQ(file->ReadUInt16(u16, true), 0x0506);
    int16_t i16 = 0;
    EXPECT_EQ(file->ReadInt16(i16, false), 0x0807);
    unsigned char u8 = 0;
    EXPECT_EQ(file->ReadUChar(u8), 9);
    file->SetPosition(0);
    uint32_t u32 = 0;
    EXPECT_EQ(file->ReadUInt32(u32, false), 0x04030201u);
  }
}

TEST_F(KitFileFolder, BufferedFileEdgeCases) {
  KFbxBufferedFile large;
  large.SetBufferSizeKB(64);
  ASSERT_TRUE(large.Open(Path("large").c_str(), "wb"));
  // The allocation does not simply follow the request: 64 gives 32 MB, 16 gives exactly 16 KB, and
  // no request gives 8 KB.
  EXPECT_EQ(large.GetAllocatedBufferSize(), 33554432);
  KFbxBufferedFile medium;
  medium.SetBufferSizeKB(16);
  EXPECT_EQ(medium.GetBufferSizeKB(), 16);
  ASSERT_TRUE(medium.Open(Path("medium").c_str(), "wb"));
  EXPECT_EQ(medium.GetAllocatedBufferSize(), 16384);
  KFbxBufferedFile plain;
  ASSERT_TRUE(plain.Open(Path("plain").c_str(), "wb"));
  EXPECT_EQ(plain.GetAllocatedBufferSize(), 8192);
  // The kind depends on the mode: 1 here for "wb", 0 for the "rb" reader below.
  EXPECT_EQ(plain.GetOpenKind(), 1);

  // Ten bytes, back to 2, three more: bytes 2 to 4 replaced.
  EXPECT_EQ(plain.Write("0123456789", 10), 10u);
  EXPECT_TRUE(plain.SetPosition(2));
  EXPECT_EQ(plain.Write("abc", 3), 3u);
  EXPECT_EQ(plain.Tell(), 5);
  EXPECT_TRUE(plain.Close());
  EXPECT_FALSE(plain.IsOpen());
  auto written = Get(Path("plain"));
  EXPECT_EQ(std::string(written.begin(), written.end()), "01abc56789");

  // Byte by byte gives what one read gives, Tell advancing by one.
  std::string content;
  // The letters repeat every 26 bytes and 1024 is not a multiple of 26, so a 1 KB buffer that was
  // not refilled would show up as wrong letters.
  for (int i = 0; i < 20000; ++i)
    content += char('a' + i * 7 % 26);
  std::string path = Put("content", content);
  KFbxBufferedFile reader;
  reader.SetBufferSizeKB(1);
  ASSERT_TRUE(reader.Open(path.c_str(), "rb"));
  EXPECT_EQ(reader.GetOpenKind(), 0);
  std::string oneByOne;
  char c = 0;
  for (int64_t i = 0; i < int64_t(content.size()); ++i) {
    ASSERT_EQ(reader.Tell(), i);
    ASSERT_EQ(reader.Read(&c, 1), 1u);
    oneByOne += c;
  }
  EXPECT_EQ(oneByOne, content);
  EXPECT_EQ(reader.Read(&c, 1), 0u);
  EXPECT_TRUE(reader.AtEnd());
  // An unknown origin is refused here with 5, while the memory file accepts one and goes to 0.
  EXPECT_EQ(reader.Seek(7, 0), 5);

  // Lines through the buffer continue where the buffered reads stopped.
  std::string lines = Put("lines", "first\nsecond\nthird");
  KFbxBufferedFile text;
  ASSERT_TRUE(text.Open(lines.c_str(), "rb"));
  char word[3];
  EXPECT_EQ(text.Read(word, 2), 2u);
  char line[32];
  EXPECT_STREQ(text.ReadString(line, 32), "rst\n");
  // Tell counts what the caller has consumed, 2 + 4 bytes, however far the buffer has read ahead.
  EXPECT_EQ(text.Tell(), 6);
  EXPECT_STREQ(text.ReadString(line, 32), "second\n");
  EXPECT_EQ(text.ReadChar(c), 't');

  // Formatted text longer than any buffer is written whole.
  KFbxBufferedFile formatted;
  ASSERT_TRUE(formatted.Open(Path("formatted").c_str(), "wb"));
  std::string longText(50000, 'z');
  EXPECT_EQ(formatted.Printf("%s!", longText.c_str()), 50001);
  EXPECT_TRUE(formatted.Close());
  EXPECT_EQ(Get(Path("formatted")).size(), 50001u);
}

TEST(KFbxMemoryFileTest, EdgeCases) {
  KFbxMemoryFile file;
  // A null block is refused with a non-zero size even when growing is allowed, and with size 0
  // when it is not.
  EXPECT_FALSE(file.OpenMemory(nullptr, 4, true));
  EXPECT_FALSE(file.OpenMemory(nullptr, 0, false));
  EXPECT_EQ(file.GetOpenKind(), 2);
  EXPECT_EQ(file.GetFileName(), "");

  char fixed[8] = {};
  ASSERT_TRUE(file.OpenMemory(fixed, sizeof(fixed), false));
  // A block that cannot grow takes what fits, 8 of 20 bytes, and then nothing.
  EXPECT_EQ(file.Write("abcdefghijklmnopqrst", 20), 8u);
  EXPECT_EQ(std::string(fixed, 8), "abcdefgh");
  EXPECT_EQ(file.Write("x", 1), 0u);

  KFbxMemoryFile growing;
  ASSERT_TRUE(growing.OpenMemory(nullptr, 0, true));
  EXPECT_EQ(growing.Write("abcdefghijklmnopqrst", 20), 20u);
  size_t size = 0;
  void* block = growing.GetMemoryBuffer(&size);
  EXPECT_EQ(size, 20u);
  EXPECT_EQ(std::string(static_cast<char*>(block), size), "abcdefghijklmnopqrst");

  // Ten bytes: three back from the end is 7 (size - offset); a negative
  // offset from the end is clamped at the end, an unknown origin goes to 0.
  char ten[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  KFbxMemoryFile seeking;
  ASSERT_TRUE(seeking.OpenMemory(ten, 10, false));
  EXPECT_EQ(seeking.Seek(2, -3), 0);
  EXPECT_EQ(seeking.Tell(), 10);
  EXPECT_EQ(seeking.Seek(5, 4), 0);
  EXPECT_EQ(seeking.Tell(), 0);
  EXPECT_EQ(seeking.Seek(2, 3), 0);
  EXPECT_EQ(seeking.Tell(), 7);
  // Three bytes left: no 32-bit value, and no move.
  int32_t value = 5;
  EXPECT_EQ(seeking.ReadInt32(value), 0);
  EXPECT_EQ(seeking.Tell(), 7);
  int16_t half = 0;
  // The two bytes at position 7 are '7' and '8', 0x37 and 0x38; swapped, the first becomes the
  // high byte.
  EXPECT_EQ(seeking.ReadInt16(half, true), 0x3738);
  seeking.Seek(1, 100);
  EXPECT_EQ(seeking.Tell(), 10);
  EXPECT_TRUE(seeking.AtEnd());
  seeking.Seek(0, -5);
  EXPECT_EQ(seeking.Tell(), 0);
  // Seek clamps a target outside the block, but SetPosition refuses it.
  EXPECT_FALSE(seeking.SetPosition(11));
  EXPECT_EQ(seeking.Error(), 0);

  char lines[] = "one\ntwo\nthree";
  KFbxMemoryFile text;
  ASSERT_TRUE(text.OpenMemory(lines, std::strlen(lines), false));
  char line[16];
  EXPECT_STREQ(text.ReadLine(line, 16), "one\n");
  // The size counts the terminator, so 3 leaves room for two characters, and the next read
  // continues inside the same line.
  EXPECT_STREQ(text.ReadLine(line, 3), "tw");
  EXPECT_STREQ(text.ReadString(line, 16), "o\n");
  EXPECT_STREQ(text.ReadString(line, 16, true), "three");
  EXPECT_EQ(text.ReadLine(line, 16), nullptr);
  EXPECT_TRUE(text.Close());
  EXPECT_EQ(text.Tell(), 0);
  EXPECT_FALSE(text.Rename("a", "b"));
  EXPECT_FALSE(text.Remove("a"));

  // A formatted write longer than the old formatting area grows the block whole.
  std::string longText(30000, 'm');
  EXPECT_EQ(growing.Printf("%s", longText.c_str()), 30000);
  // Growing may have moved the block, so the pointer is fetched again. The text follows the first
  // 20 bytes, hence 30020.
  block = growing.GetMemoryBuffer(&size);
  EXPECT_EQ(size, 30020u);
  KFbxFree(block);
}

TEST_F(KitFileFolder, StreamsOpenBufferedAndMemoryFiles) {
  // Comes before any open, so that the streams create this library's file classes, as the casts
  // below check.
  KFbxInstallFileFactories();
  KFbxStream stream;
  ASSERT_TRUE(stream.Open(Path("via-stream").c_str(), "wb", 4));
  EXPECT_NE(dynamic_cast<KFbxBufferedFile*>(stream.GetFile()), nullptr);
  EXPECT_EQ(stream.Write("buffered", 8), 8u);
  EXPECT_TRUE(stream.Close());
  EXPECT_EQ(Get(Path("via-stream")).size(), 8u);

  char block[16] = "memory block";
  ASSERT_TRUE(stream.OpenMemory(block, 12, false));
  EXPECT_NE(dynamic_cast<KFbxMemoryFile*>(stream.GetFile()), nullptr);
  char back[16] = {};
  EXPECT_EQ(stream.Read(back, 6), 6u);
  EXPECT_STREQ(back, "memory");

  KFbxChainedStream chained;
  ASSERT_TRUE(chained.OpenMemory(block, 12, false));
  EXPECT_EQ(chained.GetMode(), KFbxChainedStream::eReading);
  size_t size = 0;
  // The stream hands back the caller's own block, not a copy.
  EXPECT_EQ(chained.GetMemoryBuffer(&size), block);
  EXPECT_EQ(size, 12u);
  // A failed open also drops the block that was open before.
  EXPECT_FALSE(chained.OpenMemory(nullptr, 3, false));
  EXPECT_EQ(chained.GetMode(), KFbxChainedStream::eClosed);

  // A checksum stream over a buffered file.
  KFbxCrcStream writer;
  ASSERT_TRUE(writer.Open(Path("sum").c_str(), "w+b", 1));
  for (int k = 0; k < 5000; ++k)
    writer.Printf("%d;", k);
  EXPECT_TRUE(writer.Close());
  KFbxCrcStream reader;
  ASSERT_TRUE(reader.Open(Path("sum").c_str(), "rb", 1));
  // Verify runs on a reopened file, so the checksum must have reached the disk along with the
  // text.
  EXPECT_TRUE(reader.Verify());
}
