/*
 * Checks how arrays are stored in a field, in binary and in ASCII files. The binary tests write a
 * real file through one helper, which finds the field again and hands back its raw value bytes;
 * these are then compared with a 13-byte header and a payload, inflated first where it was
 * compressed. The ASCII tests compare the text of the file, including where long lists break.
 * Arrays have to be allowed on the file object, or the write is refused.
 */
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxZlibCodec.h"
#include "interchange/io/tests/KitFieldFileTestSupport.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// Receives the inflated bytes; answering the full length tells the codec that nothing was refused.
class MemorySink : public KFbxByteSink {
public:
  size_t Write(const void* data, size_t length) override {
    KitAppend(bytes, data, length);
    return length;
  }
  KitBytes bytes;
};

// Writes one field "A" holding what write() puts there, in a binary 7.2 file,
// and answers the field's value bytes (from the code byte of the first value).
template <typename Write>
KitBytes BinaryFieldValues(Write write, KFbxFieldFile& file, bool compress = false, int minSize = 1024) {
  std::string path = KitScratchFolder("arrays") + "/a.fbx";
  // Without this switch an array write records an error instead of bytes, as the refusal test
  // below shows.
  file.SetArraysAllowed(true);
  file.SetCompressArrays(compress);
  file.SetCompressMinSize(minSize);
  EXPECT_TRUE(file.Create(path.c_str(), nullptr, true, false, nullptr));
  file.BeginField("A");
  write(file);
  file.EndField();
  EXPECT_EQ(file.GetLastErrorCode(), -1) << file.GetLastErrorText();
  EXPECT_TRUE(file.Close());
  KitBytes bytes = KitReadFile(path);
  // The field follows "Creator" of the section identity; find its name byte.
  std::string text(bytes.begin(), bytes.end());
  // Searches for the name with its length byte in front, from the end of the file so that earlier
  // matches are passed over. The literal is split because A is a hex digit and would otherwise be
  // read as part of the escape.
  size_t at =
      text.rfind(std::string("\x01"
                             "A",
                             2));
  EXPECT_NE(at, std::string::npos);
  // Three 32-bit words precede the name's length byte, so the record starts 12 bytes before it.
  // The first word is the offset where the record ends, the third the length of its values.
  size_t start = at - 12;
  // The words are little-endian. The top byte is made unsigned before the shift, as a byte of 128
  // or more would otherwise be shifted into the sign bit of an int.
  uint32_t end = bytes[start] | bytes[start + 1] << 8 | bytes[start + 2] << 16 | uint32_t(bytes[start + 3]) << 24;
  uint32_t length =
      bytes[start + 8] | bytes[start + 9] << 8 | bytes[start + 10] << 16 | uint32_t(bytes[start + 11]) << 24;
  // 14 is the 12 bytes of words, the length byte and the one-letter name. The end offset counts
  // from the start of the file, and nothing follows the values inside the record.
  EXPECT_EQ(end, start + 14 + length);
  return KitBytes(bytes.begin() + long(start + 14), bytes.begin() + long(start + 14 + length));
}

// Reads a little-endian 32-bit word; the caller sees to it that four bytes are there. In an array
// header the words stand at 1 (count), 5 (encoding) and 9 (stored length), after the code byte.
uint32_t Word(const KitBytes& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
}

TEST(KFbxFieldFileArrays, RawArraysCarryCountEncodingAndLength) {
  KFbxFieldFile file;
  const int32_t ints[3] = {1, -2, 3};
  KitBytes values = BinaryFieldValues([&](KFbxFieldFile& f) { f.WriteIntArray(3, ints); }, file);
  // Code byte, count 3, encoding 0 for raw, then 12 bytes of data: 3 x 4.
  KitBytes expected = {'i', 3, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0};
  KitAppend(expected, ints, sizeof(ints));
  EXPECT_EQ(values, expected);

  // No rows: the code byte and a 0, 0, 0 header.
  values = BinaryFieldValues([&](KFbxFieldFile& f) { f.WriteDoubleArray(0, nullptr); }, file);
  EXPECT_EQ(values, (KitBytes{'d', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  // Three of four doubles per row (stride 32): N = 30, the fourth skipped.
  double rows[10][4];
  // The fourth column holds -1, a value that occurs in no other column, so a wrong stride shows up
  // in the comparison.
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 4; ++c)
      rows[r][c] = c == 3 ? -1.0 : r * 10 + c;
  // The count in the header is of single values, 10 x 3 = 30, and not of rows. The payload is 30 x
  // 8 = 240 bytes.
  values = BinaryFieldValues([&](KFbxFieldFile& f) { f.WriteDoubleArray(10, &rows[0][0], 3, 32); }, file);
  ASSERT_EQ(values.size(), 13u + 240u);
  EXPECT_EQ(Word(values, 1), 30u);
  EXPECT_EQ(Word(values, 9), 240u);
  for (int i = 0; i < 30; ++i) {
    double v;
    std::memcpy(&v, values.data() + 13 + 8 * i, 8);
    // Value 4 is row 1, column 1, hence 11; with the skipped column left in, it would be 10.
    EXPECT_EQ(v, (i / 3) * 10 + i % 3);
  }

  // A second value after an array.
  const bool flags[2] = {true, false};
  // A bool takes one byte in the payload. The next value's code byte follows at once, without a
  // separator or padding.
  values = BinaryFieldValues(
      [&](KFbxFieldFile& f) {
        f.WriteBoolArray(2, flags);
        f.WriteInt(9);
      },
      file);
  EXPECT_EQ(values, (KitBytes{'b', 2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 'I', 9, 0, 0, 0}));
}

TEST(KFbxFieldFileArrays, CompressionThresholds) {
  // Two limits apply together. 255 ints are 1020 bytes and stay raw even with a minimum of 0,
  // while 256 reach 1024 and are compressed. 500 ints are 2000 bytes, which the file's own minimum
  // of 4096 keeps raw.
  struct Case {
    int count;
    int minSize;
    bool compressed;
  } cases[] = {{256, 1024, true}, {255, 0, false}, {500, 4096, false}, {5000, 1024, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<int32_t> data(size_t(c.count));
    std::iota(data.begin(), data.end(), 0);
    KFbxFieldFile file;
    KitBytes values =
        BinaryFieldValues([&](KFbxFieldFile& f) { f.WriteIntArray(c.count, data.data()); }, file, true, c.minSize);
    ASSERT_GE(values.size(), 13u);
    EXPECT_EQ(values[0], 'i');
    EXPECT_EQ(Word(values, 1), uint32_t(c.count));
    EXPECT_EQ(Word(values, 5), c.compressed ? 1u : 0u);
    // The length is that of the payload as stored, so after compression it is the deflated size,
    // while the count still gives the number of values.
    uint32_t stored = Word(values, 9);
    ASSERT_EQ(values.size(), 13u + stored);
    KitBytes payload(values.begin() + 13, values.end());
    if (c.compressed) {
      KFbxZlibCodec codec;
      MemorySink sink;
      // The result equals the payload size when the whole of it was used up, so no stray bytes
      // follow the deflated data.
      EXPECT_EQ(codec.Decompress(sink, payload.data(), payload.size()), int64_t(payload.size()));
      payload = sink.bytes;
    }
    KitBytes raw;
    KitAppend(raw, data.data(), data.size() * 4);
    EXPECT_EQ(payload, raw);
  }
}

TEST(KFbxFieldFileArrays, StridedArraysCompressLikeContiguousOnes) {
  double rows[600][4];
  std::vector<double> packed;
  for (int r = 0; r < 600; ++r)
    for (int c = 0; c < 4; ++c) {
      rows[r][c] = r * 0.5 + c;
      if (c < 3) packed.push_back(rows[r][c]);
    }
  KFbxFieldFile file;
  // 600 rows of three doubles are 14400 bytes, well above the limit. The fourth double of a row
  // must not reach the compressed data.
  KitBytes values =
      BinaryFieldValues([&](KFbxFieldFile& f) { f.WriteDoubleArray(600, &rows[0][0], 3, 32); }, file, true);
  ASSERT_EQ(Word(values, 5), 1u);
  KFbxZlibCodec codec;
  MemorySink sink;
  EXPECT_GT(codec.Decompress(sink, values.data() + 13, int64_t(values.size() - 13)), 0);
  KitBytes raw;
  KitAppend(raw, packed.data(), packed.size() * 8);
  EXPECT_EQ(sink.bytes, raw);
}

TEST(KFbxFieldFileArrays, PrecheckRefusals) {
  // Static, so that the lambdas can use its address without a capture; a lambda that captures
  // would not convert to the plain function pointer in the table.
  static int32_t one = 1;
  struct Case {
    const char* name;
    bool allowed;
    // The pointer leads to a single int whatever the count says, so a refusal has to come before
    // any data is read. 65536 x 16385 ints come to more than 4 GiB; 65536 x 65537 is 2^32 + 65536,
    // which in 32 bits would wrap to a harmless-looking 65536.
    bool (*write)(KFbxFieldFile&);
    const char* text;
  } cases[] = {
      {"negative", true, [](KFbxFieldFile& f) { return f.WriteIntArray(-1, &one); },
       "Write Array Count : negative count"},
      {"null", true, [](KFbxFieldFile& f) { return f.WriteIntArray(2, nullptr); },
       "Write Field Error : NULL pointer received"},
      {"not allowed", false, [](KFbxFieldFile& f) { return f.WriteIntArray(1, &one); },
       "Write field error : Arrays are not supported in FBX files versions prior to 7.0"},
      {"row size", true, [](KFbxFieldFile& f) { return f.WriteIntArray(1, &one, 0); },
       "Write Array Error : Size must be at least one."},
      {"too many", true, [](KFbxFieldFile& f) { return f.WriteIntArray(65536, &one, 16385); },
       "Write Array Error : Attempt to write too many entries in the array."},
      {"wrapping product", true, [](KFbxFieldFile& f) { return f.WriteIntArray(65536, &one, 65537); },
       "Write Array Error : Attempt to write too many entries in the array."},
  };
  for (const Case& c : cases) {
    for (bool binary : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (binary ? " binary" : " ascii"));
      std::string path = KitScratchFolder("precheck") + "/p.fbx";
      // A new object for every pass, because a recorded error would make the next Create fail.
      KFbxFieldFile file;
      file.SetArraysAllowed(c.allowed);
      ASSERT_TRUE(file.Create(path.c_str(), nullptr, binary, false, nullptr));
      file.BeginField("Arr");
      EXPECT_FALSE(c.write(file));
      EXPECT_EQ(file.GetLastErrorCode(), 10);
      EXPECT_STREQ(file.GetLastErrorText(), c.text);
      file.Close();
    }
  }
}

TEST(KFbxFieldFileArrays, AsciiForm) {
  std::string path = KitScratchFolder("asciiarrays") + "/a.fbx";
  KFbxFieldFile file;
  file.SetArraysAllowed(true);
  ASSERT_TRUE(file.Create(path.c_str(), nullptr, false, false, nullptr));
  file.BeginField("Geometry");
  file.BeginBlock();
  const int32_t indices[3] = {1, 2, 3};
  file.BeginField("Indices");
  file.WriteIntArray(3, indices);
  file.EndField();
  file.BeginField("Empty");
  file.WriteDoubleArray(0, nullptr);
  file.EndField();
  const bool flags[3] = {true, false, true};
  file.BeginField("Flags");
  file.WriteBoolArray(3, flags);
  file.EndField();
  const float floats[2] = {0.1f, 1.0f / 3.0f};
  const double doubles[2] = {0.1, 1.0 / 3.0};
  file.BeginField("Numbers");
  // Two arrays in one field are joined by a comma after the first one's closing brace. Floats get
  // 7 significant digits and doubles 15, so the same third is written at two lengths.
  file.WriteFloatArray(2, floats);
  file.WriteDoubleArray(2, doubles);
  file.EndField();
  const int16_t pairs[4] = {-1, 2, -3, 4};
  file.BeginField("Pairs");
  // Two rows of two shorts: the number after the asterisk counts values, so it is 4.
  file.WriteShortArray(2, pairs, 2);
  file.EndField();
  file.EndBlock();
  file.EndField();
  ASSERT_TRUE(file.Close());
  std::string text = KitReadText(path);
  std::string expected =
      "Geometry:  {\n"
      "\tIndices: *3 {\n\t\ta: 1,2,3\n\t} \n"
      "\tEmpty: *0 {\n\t\ta: \n\t} \n"
      "\tFlags: *3 {\n\t\ta: 1,0,1\n\t} \n"
      "\tNumbers: *2 {\n\t\ta: 0.1,0.3333333\n\t} ,*2 {\n\t\ta: 0.1,0.333333333333333\n\t} \n"
      "\tPairs: *4 {\n\t\ta: -1,2,-3,4\n\t} \n"
      "}\n";
  // Comparison starts at the field, as the header before it carries the time of creation.
  size_t at = text.find("Geometry:");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(text.substr(at), expected);
}

TEST(KFbxFieldFileArrays, AsciiLongArraysBreakBetweenRowsAfter2048) {
  std::string path = KitScratchFolder("asciilong") + "/a.fbx";
  KFbxFieldFile file;
  file.SetArraysAllowed(true);
  ASSERT_TRUE(file.Create(path.c_str(), nullptr, false, false, nullptr));
  // Seven digits and a comma make every value 8 columns wide, which keeps the arithmetic below
  // simple.
  std::vector<int32_t> values(1000, 1234567);
  file.BeginField("Long");
  file.WriteIntArray(1000, values.data());
  file.EndField();
  ASSERT_TRUE(file.Close());
  std::string text = KitReadText(path);
  size_t at = text.find("\ta: ");
  ASSERT_NE(at, std::string::npos);
  size_t lineEnd = text.find('\n', at);
  // Column 4 + "*1000 {\n" (8) + "a: " (3) = 15, then 8 per value: the break
  // follows the value that takes it past 2048, i.e. the 255th.
  std::string first = text.substr(at + 4, lineEnd - at - 4);
  // After 254 values the column is 15 + 254 x 8 = 2047, still within the limit; the next one makes
  // it 2055. The comma stays at the end of the line.
  EXPECT_EQ(first.size(), 255u * 8u);
  EXPECT_EQ(first.back(), ',');
  size_t next = text.find('\n', lineEnd + 1);
  EXPECT_EQ(text[lineEnd + 1], '1');         // continuation lines carry no indentation
  // 256 values end exactly at 2048, which is not past the limit, so one more still fits on the
  // line.
  EXPECT_EQ(next - lineEnd - 1, 257u * 8u);  // from column 0: 257 x 8 > 2048
}

}  // namespace
