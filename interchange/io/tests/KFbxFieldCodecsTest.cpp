/*
 * Checks the small codecs that field values pass through: bytes to Base64 text and back, numbers
 * to text, arrays to deflated bytes and back, and the first line of an ASCII file to a version
 * number. The tests share no state and run mostly on tables of input and expected output. The two
 * sink classes stand at the receiving end of the zlib codec, one keeping what it gets, the other
 * reporting short writes.
 */
#include "interchange/io/KFbxBase64.h"
#include "interchange/io/KFbxFieldNumberText.h"
#include "interchange/io/KFbxZlibCodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(KFbxBase64, EncodesAndDecodesWithPadding) {
  struct Case {
    std::string bytes;
    // One input byte leaves two padding signs and two leave one. "a" is 0x61: its first six bits
    // are 24, giving Y, and the other two, filled up with zeros, are 16, giving Q, so the text is
    // YQ==.
    const char* text;
  } cases[] = {{"abc", "YWJj"},
               {"a", "YQ=="},
               {"ab", "YWI="},
               {std::string("\0\xff\x10", 3), "AP8Q"},
               {"hello world", "aGVsbG8gd29ybGQ="}};
  for (const Case& c : cases) {
    KString text;
    EXPECT_EQ(KFbxBase64EncodeToString(c.bytes.data(), int(c.bytes.size()), text), int(std::strlen(c.text)));
    EXPECT_STREQ(text.Text(), c.text);
    // The buffer is three bytes larger than the answer, so the length has to come from the
    // returned count and not from the buffer size.
    std::vector<char> out(c.bytes.size() + 3);
    int n = KFbxBase64Decode(c.text, int(std::strlen(c.text)), out.data(), int(out.size()));
    ASSERT_EQ(n, int(c.bytes.size())) << c.text;
    EXPECT_EQ(std::string(out.data(), size_t(n)), c.bytes);
  }
  char out[16];
  EXPECT_EQ(KFbxBase64Decode("YWJ", 3, out, 16), -1);      // not a multiple of 4
  EXPECT_EQ(KFbxBase64Decode("YW*j", 4, out, 16), -1);     // outside the alphabet
  // YQ already gives the one byte; the second group is skipped, although the asterisk would be
  // refused before the padding.
  EXPECT_EQ(KFbxBase64Decode("YQ==*!!!", 8, out, 16), 1);  // ignored after '='
  EXPECT_EQ(KFbxBase64Decode("YWJj", 4, out, 2), -1);      // no room
  EXPECT_EQ(KFbxBase64Encode(nullptr, 0, out, 16), 0);
  // A null pointer is accepted for zero bytes but refused as soon as the count promises data.
  EXPECT_EQ(KFbxBase64Encode(nullptr, 2, out, 16), -1);
  EXPECT_EQ(KFbxBase64Encode("abc", 3, out, 3), -1);
  // Starting from old text shows that an empty input empties the string instead of leaving it
  // alone.
  KString text = "stale";
  EXPECT_EQ(KFbxBase64EncodeToString(nullptr, 0, text), 0);
  EXPECT_TRUE(text.IsEmpty());
}

TEST(KFbxFieldNumberText, PrintfFormsInTheCLocale) {
  struct Case {
    // The precision counts significant digits. A float widened to double needs 7 of them: 0.1f is
    // about 0.10000000149, which 15 digits would show and 7 round back to 0.1.
    double value;
    int precision;
    const char* text;
  } general[] = {{0.0, 15, "0"},
                 {1.0, 15, "1"},
                 {0.1, 15, "0.1"},
                 {1.0 / 3.0, 15, "0.333333333333333"},
                 {1e-20, 15, "1e-20"},
                 {-2.5e300, 15, "-2.5e+300"},
                 {123456789012345678.0, 15, "1.23456789012346e+17"},
                 {double(0.1f), 7, "0.1"},
                 {double(1.0f / 3.0f), 7, "0.3333333"}};
  for (const Case& c : general) {
    std::string out;
    KFbxAppendGeneral(out, c.value, c.precision);
    EXPECT_EQ(out, c.text);
  }
  // This form has no exponent: 1e10f is written out in full, and 1e-7f is too small for the
  // decimals kept and becomes a plain 0, without sign or point.
  struct FloatCase {
    float value;
    const char* text;
  } floats[] = {{1.5f, "1.5"},       {2.0f, "2"},  {0.0f, "0"},   {3.25f, "3.25"},       {100.0f, "100"},
                {-0.125f, "-0.125"}, {1e-7f, "0"}, {0.1f, "0.1"}, {1e10f, "10000000000"}};
  for (const FloatCase& c : floats) {
    std::string out;
    KFbxAppendFloatTrimmed(out, c.value);
    EXPECT_EQ(out, c.text);
  }
}

class VectorSink : public KFbxByteSink {
public:
  size_t Write(const void* data, size_t length) override {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    out.insert(out.end(), bytes, bytes + length);
    return length;
  }
  std::vector<unsigned char> out;
};

class RefusingSink : public KFbxByteSink {
public:
  // Reports half of what it was offered, so the codec sees a short write and must treat it as a
  // failure.
  size_t Write(const void*, size_t length) override { return length / 2; }
};

TEST(KFbxZlibCodec, StreamsAndLevels) {
  KFbxZlibCodec codec;
  EXPECT_EQ(codec.GetLevel(), 3);
  // Levels outside the accepted range, on either side, are ignored and leave the level at 3.
  codec.SetLevel(12);
  codec.SetLevel(-1);
  EXPECT_EQ(codec.GetLevel(), 3);
  codec.SetLevel(9);
  EXPECT_EQ(codec.GetLevel(), 9);

  KFbxZlibStream* first = codec.BeginCompress();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(codec.BeginCompress(), nullptr);  // one deflate stream at a time
  codec.EndCompress(first);
  KFbxZlibStream* again = codec.BeginCompress();
  EXPECT_NE(again, nullptr);
  codec.EndCompress(again);

  // The three arguments multiply to the byte size: 255 x 1 x 4 = 1020 is too small, 256 x 1 x 4 =
  // 1024 is enough.
  EXPECT_FALSE(KFbxZlibCodec::IsWorthCompressing(255, 1, 4));
  EXPECT_TRUE(KFbxZlibCodec::IsWorthCompressing(256, 1, 4));
}

TEST(KFbxZlibCodec, StridedRowsRoundTrip) {
  // Rows of 8 bytes out of 24-byte records: gathered before deflating.
  std::vector<unsigned char> records(3000 * 24);
  std::vector<unsigned char> packed;
  for (size_t i = 0; i < records.size(); ++i)
    records[i] = (unsigned char)(i * 7 + i / 24);
  for (size_t r = 0; r < 3000; ++r)
    packed.insert(packed.end(), records.begin() + long(r * 24), records.begin() + long(r * 24 + 8));
  KFbxZlibCodec codec;
  VectorSink compressed;
  // 3000 rows of 2 elements of 4 bytes, one row starting every 24 bytes, make 24000 bytes to
  // deflate. The result is the compressed size.
  int64_t n = codec.CompressArray(compressed, records.data(), 3000, 2, 24, 4);
  ASSERT_GT(n, 0);
  EXPECT_EQ(size_t(n), compressed.out.size());
  VectorSink inflated;
  // Decompress answers the compressed bytes it used up, hence n, and not the inflated size.
  EXPECT_EQ(codec.Decompress(inflated, compressed.out.data(), int64_t(compressed.out.size())), n);
  EXPECT_EQ(inflated.out, packed);

  // Damaged or cut data and a refusing sink are failures, never success.
  std::vector<unsigned char> cut(compressed.out.begin(), compressed.out.begin() + long(compressed.out.size() / 2));
  VectorSink partial;
  EXPECT_LT(codec.Decompress(partial, cut.data(), int64_t(cut.size())), 1);
  std::vector<unsigned char> damaged = compressed.out;
  // The first byte belongs to the zlib header, so inflating fails before any data comes out.
  damaged[0] ^= 0xff;
  EXPECT_LT(codec.Decompress(partial, damaged.data(), int64_t(damaged.size())), 1);
  RefusingSink refusing;
  // Stride 0 means rows that lie next to each other: 3000 x 6 x 4 covers the whole 72000 bytes.
  EXPECT_LT(codec.CompressArray(refusing, records.data(), 3000, 6, 0, 4), 1);
}

}  // namespace

#include "interchange/io/KFbxFieldFile.h"

namespace {

TEST(KFbxAsciiHeaderLine, RecognisesVersions) {
  // For FBX the digits become thousands, hundreds and tens, so 7.2.0 gives 7200. The word before
  // the number matters: 4.5 gives 4050 after one name and 4500 after another.
  struct Case {
    const char* line;
    bool header;
    int version;
  } cases[] = {
      {"; FBX 7.2.0 project file\n", true, 7200}, {"; FBX 6.1.0 project file", true, 6100},
      {"; FBX 5.8.0 Project File\n", true, 5800}, {"; FBX 7.3 project file", true, 7300},
      {"; Tarnsey 4.5 project file", true, 4050}, {"; Tarnsey 2.7 project file", true, 2001},
      {"; Tarnsey 1.5 project file", true, 1000}, {"; Other 4.5 project file", true, 4500},
      {"; FBX 7.2.0 project", false, 0},          {"# FBX 7.2.0 project file", false, 0},
      {"; FBX 7,2,0 project file", false, 0},     {"; FBX 7.2.0 project folder", false, 0},
      {"FBXHeaderExtension:  {", false, 0},       {"", false, 0},
  };
  for (const Case& c : cases) {
    int version = -1;
    EXPECT_EQ(KFbxParseAsciiHeaderLine(c.line, version), c.header) << c.line;
    if (c.header) {
      EXPECT_EQ(version, c.version) << c.line;
    }
  }
  // The writer's own first line reads back as its version.
  int version = 0;
  EXPECT_TRUE(KFbxParseAsciiHeaderLine("; FBX 7.1.0 project file", version));
  EXPECT_EQ(version, 7100);
}

}  // namespace
