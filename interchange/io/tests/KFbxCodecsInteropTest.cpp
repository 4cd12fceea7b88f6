/*
 * Tests the base64, zlib, tokenizer and clock code of the kit against outside tools and fixed
 * tables. Base64 texts are compared with the base64 command, and zlib streams cross in both
 * directions between the codec and zlib's own calls. Tests that need files use the KitCodecFiles
 * fixture, which gives each test its own folder. The random generators have fixed seeds, so a
 * failing run can be repeated with the same data.
 */
#include "interchange/base/files/KFbxChainedStream.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/io/KFbxAsciiTokenizer.h"
#include "interchange/io/KFbxBase64.h"
#include "interchange/io/KFbxFieldScope.h"
#include "interchange/io/KFbxTimeStamp.h"
#include "interchange/io/KFbxZlibCodec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

class KitCodecFiles : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/kfbxcodecXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::string Put(const std::string& name, const std::string& bytes) const {
    std::string path = folder + "/" + name;
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the path is returned. Using a name again replaces the file.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::string folder;
};

namespace {

// Takes everything it is offered, so the codec never sees a refused write from it.
struct CollectingSink : KFbxByteSink {
  std::vector<unsigned char> out;
  size_t Write(const void* data, size_t length) override {
    const auto* bytes = static_cast<const unsigned char*>(data);
    out.insert(out.end(), bytes, bytes + length);
    return length;
  }
};

// coreutils' base64 -w0 of each file, one text per file.
std::vector<std::string> RunBase64Tool(const std::vector<std::string>& paths) {
  // One shell handles all files. With -w0 the tool writes no line breaks of its own, so each
  // newline comes from echo and ends one file's text; an empty file gives an empty line and keeps
  // the order aligned.
  std::string command = "for f in";
  for (const std::string& path : paths)
    command += " '" + path + "'";
  command += "; do base64 -w0 \"$f\" || exit 1; echo; done";
  std::vector<std::string> texts;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return texts;
  std::string all;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    all.append(buffer, n);
  // A failed base64 makes the shell exit with 1, and the empty list then fails the caller's size
  // check.
  if (pclose(pipe) != 0) return texts;
  size_t from = 0;
  for (size_t at; (at = all.find('\n', from)) != std::string::npos; from = at + 1)
    texts.push_back(all.substr(from, at - from));
  return texts;
}

// The tokens of one block, as a scope uses them: values unescaped, empty
// unquoted values skipped; each token written as text and terminator.
std::string TokenizeBlock(KFbxFileStream& stream, int64_t start) {
  KFbxAsciiTokenizer tokenizer;
  tokenizer.Begin(&stream, start);
  std::string out;
  KFbxAsciiToken token;
  while (tokenizer.NextToken(token)) {
    const bool value = token.terminator == ',' || token.terminator == ' ';
    // A quoted empty value is kept and a bare one dropped: a: "",,x gives the tokens "a:", "," and
    // "x ".
    if (value && token.text.empty() && !token.emptyQuoted) continue;
    std::string text = token.text;
    if (value) {
      // KFbxUnescape changes a zero-terminated buffer in place, so it gets a copy, and the result
      // is read up to the zero.
      std::vector<char> work(text.begin(), text.end());
      work.push_back('\0');
      for (const KFbxAsciiEscape& row : kFbxAsciiEscapes)
        KFbxUnescape(work.data(), row);
      text = work.data();
    }
    if (!out.empty()) out += '|';
    out += text + token.terminator;
  }
  return out;
}

}  // namespace

TEST_F(KitCodecFiles, Base64AgreesWithCoreutilsAndDecodesBack) {
  std::mt19937 random(20261214);
  std::vector<int> sizes;
  // Lengths 0 to 40 cover every remainder modulo 3, and so each form of padding as well as the
  // empty input.
  for (int n = 0; n <= 40; ++n)
    sizes.push_back(n);
  for (int k = 0; k < 30; ++k)
    sizes.push_back(int(random() % 4097));
  sizes.push_back(4096);
  std::vector<std::string> buffers, paths;
  for (int size : sizes) {
    std::string bytes(size_t(size), '\0');
    for (char& b : bytes)
      b = char(random());
    paths.push_back(Put("in" + std::to_string(paths.size()) + ".bin", bytes));
    buffers.push_back(bytes);
  }
  std::vector<std::string> expected = RunBase64Tool(paths);
  // Must stop the test here, since the loop below indexes expected by the position in buffers.
  ASSERT_EQ(expected.size(), buffers.size()) << "coreutils base64 did not run";
  for (size_t k = 0; k < buffers.size(); ++k) {
    const std::string& bytes = buffers[k];
    const int size = int(bytes.size());
    KString text;
    int written = KFbxBase64EncodeToString(bytes.data(), size, text);
    EXPECT_EQ(written, size == 0 ? 0 : int(text.GetLen()));
    ASSERT_EQ(std::string(text.Text()), expected[k]) << size << " bytes";
    // The three spare bytes keep the buffer non-empty even when nothing is to be decoded.
    std::vector<char> back(size_t(size) + 3);
    EXPECT_EQ(KFbxBase64DecodeText(text.Text(), back.data(), int(back.size())), size);
    EXPECT_EQ(std::string(back.data(), size_t(size)), bytes);
  }

  // Invalid texts fail.
  char out[16];
  // In order: an incomplete group of four, a character outside the alphabet, a space, a trailing
  // newline, and the URL variant's characters, none of which the decoder may skip or accept.
  const char* invalid[] = {"YWJ", "YW*j", "Y WJ", "YWJj\n", "YW-_"};
  for (const char* text : invalid)
    EXPECT_EQ(KFbxBase64DecodeText(text, out, 16), -1) << text;
  EXPECT_EQ(KFbxBase64DecodeText("", out, 16), 0);
}

TEST(KFbxAttributeCodingTest, ValuesAndStringsKeepTheirBytes) {
  EXPECT_EQ(KFbxEncodeString(KString("ab")), "YWIA");  // two characters and a zero byte
  // Integers are coded lowest byte first: 1 is the bytes 01 00 00 00.
  EXPECT_EQ(KFbxEncodeInt(1), "AQAAAA==");
  EXPECT_EQ(KFbxEncodeInt64(-2), "/v////////8=");
  EXPECT_EQ(KFbxEncodeBool(true), "AQ==");
  EXPECT_EQ(KFbxEncodeBytes("abc", 3), "YWJj");

  KString decoded = "stale";
  // Six bytes, because the closing zero is coded along with the five letters.
  EXPECT_EQ(KFbxDecodeString(KFbxEncodeString(KString("hello")).Text(), decoded), 6);
  EXPECT_EQ(decoded, "hello");
  EXPECT_EQ(KFbxDecodeString("*bad", decoded), -1);
  // A failed decode must also clear the text left from the call before.
  EXPECT_TRUE(decoded.IsEmpty());

  unsigned char* bytes = nullptr;
  int length = 0;
  EXPECT_EQ(KFbxDecodeBytes(KFbxEncodeInt64(0x0102030405060708LL).Text(), &bytes, &length), 8);
  EXPECT_EQ(length, 8);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes[0], 0x08);
  EXPECT_EQ(bytes[7], 0x01);
  // KFbxDecodeBytes allocates the block it returns, and the caller frees it with the kit's own
  // function.
  KFbxFree(bytes);
}

TEST(KFbxZlibInteropTest, CodecAndZlibReadEachOther) {
  std::mt19937 random(7);
  // 65536 is exactly the codec's output buffer, and 300000 needs five rounds of it when inflated.
  for (size_t size : {size_t(1), size_t(1000), size_t(65536), size_t(300000)}) {
    std::vector<unsigned char> data(size);
    // In each run of 251 bytes the first 100 are random and the rest repeat a short pattern, so
    // the data has parts that compress badly and parts that compress well.
    for (size_t i = 0; i < size; ++i)
      data[i] = static_cast<unsigned char>(i % 251 < 100 ? random() : i % 7);

    // The codec's output inflates with zlib's uncompress.
    KFbxZlibCodec codec;
    CollectingSink compressed;
    // One-byte rows with stride 0 are contiguous, so the whole array goes to zlib in a single
    // step.
    int64_t n = codec.CompressArray(compressed, data.data(), int64_t(size), 1, 0, 1);
    ASSERT_GT(n, 0);
    std::vector<unsigned char> inflated(size);
    uLongf inflatedSize = uLongf(size);
    ASSERT_EQ(uncompress(inflated.data(), &inflatedSize, compressed.out.data(), uLong(compressed.out.size())), Z_OK);
    EXPECT_EQ(inflatedSize, size);
    EXPECT_EQ(inflated, data);

    // compress2's output decodes through the codec, all of it consumed.
    for (int level : {1, 9}) {
      // compressBound gives the worst case; compress2 then lowers packedSize to the real length,
      // and only that many bytes are decoded.
      uLongf packedSize = compressBound(uLong(size));
      std::vector<unsigned char> packed(packedSize);
      ASSERT_EQ(compress2(packed.data(), &packedSize, data.data(), uLong(size), level), Z_OK);
      CollectingSink out;
      // The answer counts compressed input, not output, so it must equal packedSize.
      EXPECT_EQ(codec.Decompress(out, packed.data(), int64_t(packedSize)), int64_t(packedSize));
      EXPECT_EQ(out.out, data);
    }
  }
}

TEST_F(KitCodecFiles, TokenizerCases) {
  struct TokenCase {
    const char* text;
    const char* tokens;  // '#' stands for the offset of the byte after the first '{'
  } cases[] = {
      {"a: 1,2, 3", "a:|1,|2,|3 "},
      {"; comment\n\n   \nName: 5\n", "Name:|5 "},
      {"Model: \"a\", \"b\" {\n  x: 1\n  y: {\n  }\n}\nNext: 2\n", "Model:|a,|b |#@|Next:|2 "},
      {"a: \"x{y}\"\nb: 1\n", "a:|x{y} |b:|1 "},
      {"R: \"AAAA\",\n \"BB\"\nS: {\n}\n", "R:|AAAA,|BB |S:|#@"},
      {"name   : 1\ntwo words: 2\n", "name   :|1 |two words:|2 "},
      {"a: \"\",,x\n", "a:|,|x "},
      {"a: \"q&quot;r&lf;s&cr;\"\n", "a:|q\"r\ns\r "},
      {"a: b\xC3\xA9z, \xE2\x82\xAC:\n", "a:|b\xC3\xA9z,|\xE2\x82\xAC:"},
      {"a: 1\r\nb: 2\r\n", "a:|1 |b:|2 "},
      {"  Indented: {\n}\n\tTab: 1", "Indented:|#@|Tab:|1 "},
      {"", ""},
  };
  for (const TokenCase& c : cases) {
    std::string input = c.text;
    std::string expected = c.tokens;
    size_t brace = input.find('{');
    size_t hash = expected.find('#');
    // A block token carries the offset just behind its brace. In the Model case the brace is at
    // 16, so "#@" becomes "17@".
    if (hash != std::string::npos) expected.replace(hash, 1, std::to_string(brace + 1));
    KFbxFileStream stream;
    ASSERT_TRUE(stream.Open(Put("block.fbx", input).c_str(), "rb"));
    EXPECT_EQ(TokenizeBlock(stream, 0), expected) << c.text;
  }

  // A line longer than the stream's 6,144-byte pieces is handled whole: the
  // quoted string keeps its braces and stays one token.
  std::string longValue;
  // Three line sizes force the value across several pieces, with braces, commas and a two-byte
  // character that a cut could split or misread.
  while (longValue.size() < 3 * size_t(KFbxAsciiTokenizer::kLineSize))
    longValue += "word {x} , \xC3\xA9 ";
  {
    KFbxFileStream stream;
    ASSERT_TRUE(stream.Open(Put("long.fbx", "a: \"" + longValue + "\", 2\nb: 3\n").c_str(), "rb"));
    EXPECT_EQ(TokenizeBlock(stream, 0), "a:|" + longValue + ",|2 |b:|3 ");
  }

  // A nested block read as its own scope stops at its closing brace; text
  // before that brace on its line is the block's last text.
  std::string nested = "P: {\n  c: 1\n  ; note\n  d: 2 }\nafter: 3\n";
  KFbxFileStream stream;
  ASSERT_TRUE(stream.Open(Put("nested.fbx", nested).c_str(), "rb"));
  // The brace is at 3, so the inner scope starts at 4. Read from there the block ends before
  // "after"; read from 0 its content is passed over and only "4@" appears.
  const int64_t inside = int64_t(nested.find('{') + 1);
  EXPECT_EQ(TokenizeBlock(stream, inside), "c:|1 |d:|2 ");
  EXPECT_EQ(TokenizeBlock(stream, 0), "P:|" + std::to_string(inside) + "@|after:|3 ");

  // The scanner alone.
  int64_t start = -1, end = -1;
  char terminator = 0;
  bool emptyQuoted = true;
  // The result is the index of the terminator; emptyQuoted starts as true to show that the scan
  // resets it.
  EXPECT_EQ(KFbxFieldScope::ScanToken("key:", &start, &end, &terminator, &emptyQuoted), 3);
  EXPECT_EQ(terminator, ':');
  EXPECT_FALSE(emptyQuoted);
  EXPECT_EQ(KFbxFieldScope::ScanToken(",x", &start, &end, &terminator, &emptyQuoted), 0);
  EXPECT_EQ(terminator, ',');
  // Without a closing quote the token runs to the end of the text: the quote and 12 letters make
  // 13, with the content starting at 1.
  EXPECT_EQ(KFbxFieldScope::ScanToken("\"unterminated", &start, &end, &terminator, &emptyQuoted), 13);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(end, 13);
  // Spaces may be part of a name, so the colon at 5 is found; the comma in the next text rules a
  // name out.
  EXPECT_EQ(KFbxFieldScope::FindNameColon("a b c: 1", 1), 5);
  EXPECT_EQ(KFbxFieldScope::FindNameColon("a b, c: 1", 1), -1);

  char escaped[] = "&quot;&quot;x&lf;";
  // Only the first row of the table is applied, so both quotes are replaced while &lf; stays as it
  // is.
  KFbxUnescape(escaped, kFbxAsciiEscapes[0]);
  EXPECT_STREQ(escaped, "\"\"x&lf;");
}

TEST(KFbxTimeStampTest, InjectedClockTable) {
  const char* savedZone = std::getenv("TZ");
  // Copied because setenv may invalidate the text that getenv returned; afterwards savedZone
  // serves only as a null check.
  std::string keep = savedZone ? savedZone : "";
  setenv("TZ", "UTC", 1);
  tzset();
  // Milliseconds are cut, not rounded: 999999999 nanoseconds give 999 and do not carry into the
  // next second.
  struct ClockCase {
    int64_t seconds;
    long nanoseconds;
    KFbxTimeStamp stamp;
    const char* text;
  } cases[] = {
      {0, 0, {1970, 1, 1, 0, 0, 0, 0}, "1970-01-01 00:00:00"},
      {1309694700, 999999999, {2011, 7, 3, 12, 5, 0, 999}, "2011-07-03 12:05:00"},
      {1798761599, 1000000, {2026, 12, 31, 23, 59, 59, 1}, "2026-12-31 23:59:59"},
  };
  // Static, so the lambda can read it without a capture.
  static timespec current;
  KFbxSetWallClock([]() { return current; });
  for (const ClockCase& c : cases) {
    current = timespec{time_t(c.seconds), c.nanoseconds};
    KFbxTimeStamp stamp;
    stamp.SetNow();
    EXPECT_EQ(std::vector<int>(
                  {stamp.year, stamp.month, stamp.day, stamp.hour, stamp.minute, stamp.second, stamp.millisecond}),
              std::vector<int>({c.stamp.year, c.stamp.month, c.stamp.day, c.stamp.hour, c.stamp.minute, c.stamp.second,
                                c.stamp.millisecond}));
    char text[32];
    EXPECT_STREQ(KFbxFormatTimeText(text, sizeof(text)), c.text);
  }
  char tiny[8] = "x";
  // Eight bytes cannot hold the 19 characters and the zero, and the answer is then an empty text,
  // not a shortened one.
  EXPECT_STREQ(KFbxFormatTimeText(tiny, sizeof(tiny)), "");
  // Null brings back the real clock, which the year check below relies on.
  KFbxSetWallClock(nullptr);
  KFbxTimeStamp now;
  now.SetNow();
  EXPECT_GE(now.year, 2024);
  // An unset zone is removed again, not set to an empty text, so later tests in this process find
  // the environment as it was.
  if (savedZone)
    setenv("TZ", keep.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}
