// The LAS 1.1 writer and reader: header bytes, record layout, the values
// written at close, and what the reader refuses.

#include "converters/CLasReader.h"
#include "converters/CLasWriter.h"
#include "framework/CdnByteOrder.h"

#include "ConvertersTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace converters;
using converters_test::ReadFile;
using converters_test::TempDir;
using converters_test::WriteFile;

namespace {

// Coordinates are the stored integers, not scaled values: with the header's scale of 0.01, x = 123
// means 1.23.
CLasPointRecord LasPoint(int32_t x, int32_t y, int32_t z, uint16_t r, uint16_t g, uint16_t b) {
  CLasPointRecord p;
  p.x = x, p.y = y, p.z = z;
  p.red = r, p.green = g, p.blue = b;
  return p;
}

// Writes a whole LAS file through CLasWriter; false when any step fails. The first failure stops
// the later writer calls, since `ok` is tested before each of them.
bool WriteLasFile(const std::string& path, const std::vector<CLasPointRecord>& points) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  CLasWriter writer;
  bool ok = writer.Open(f, CLasHeader::ForPointFormat2());
  for (const CLasPointRecord& p : points)
    ok = ok && writer.WritePoint(p);
  ok = ok && writer.Close(true);
  // fclose stands on the left of && so that the file is closed even when `ok` is already false.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

TEST(LasWriter, HeaderHoldsTheFormat2SetUpAndNothingElse) {
  TempDir dir;
  const std::string path = dir / "two.las";
  ASSERT_TRUE(WriteLasFile(path, {LasPoint(123, -124, 0, 1, 2, 3), LasPoint(-5, 7, 300, 255, 0, 128)}));
  const std::string bytes = ReadFile(path);
  // A 227-byte header and two records of 26 bytes: 279 bytes.
  ASSERT_EQ(bytes.size(), 227u + 2 * 26u);
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_EQ(std::string(bytes, 0, 4), "LASF");
  EXPECT_EQ(b[24], 1);
  EXPECT_EQ(b[25], 1);
  // The header size and the offset of the point data are both 227, because no variable length
  // record (the count at 100) lies between them.
  EXPECT_EQ(Le16(b + 94), 227);
  EXPECT_EQ(Le32(b + 96), 227u);
  EXPECT_EQ(Le32(b + 100), 0u);
  EXPECT_EQ(b[104], 2);
  EXPECT_EQ(Le16(b + 105), 26);
  EXPECT_EQ(Le32(b + 107), 2u);
  // Three doubles each: the scales from byte 131, the offsets from 155.
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(LeF64(b + 131 + 8 * a), 0.01);
    EXPECT_EQ(LeF64(b + 155 + 8 * a), 0.0);
  }
  // Source id, encoding, project id, system, software, date and the counts by
  // return stay zero.
  for (int i : {4, 5, 6, 7})
    EXPECT_EQ(b[i], 0) << i;
  // Bytes 24 and 25 hold the version checked above, so the zero ranges stop before them and go on
  // at 26.
  for (int i = 8; i < 24; ++i)
    EXPECT_EQ(b[i], 0) << i;
  for (int i = 26; i < 94; ++i)
    EXPECT_EQ(b[i], 0) << i;
  // The five 4-byte counts by return, 111 to 130.
  for (int i = 111; i < 131; ++i)
    EXPECT_EQ(b[i], 0) << i;
  // Bounds: max x, min x, max y, min y, max z, min z.
  const double bounds[6] = {123 * 0.01, -5 * 0.01, 7 * 0.01, -124 * 0.01, 300 * 0.01, 0.0};
  // Exact equality of doubles is meant: the expected bounds are formed by the same product, stored
  // integer times 0.01.
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(LeF64(b + 179 + 8 * i), bounds[i]) << i;
}

// Each field gets a value whose bytes differ or whose sign matters, so a swapped byte order or a
// shifted field shows up in the comparison.
TEST(LasWriter, PointRecordLayoutIsLittleEndianFormat2) {
  CLasPointRecord p = LasPoint(-2, 0x01020304, 0, 0x1234, 0x00FF, 0xABCD);
  p.intensity = 0x0506;
  p.returnNumber = 1;
  p.numberOfReturns = 2;
  p.edgeOfFlightLine = 1;
  p.classification = 9;
  p.scanAngleRank = -3;
  p.userData = 7;
  p.pointSourceId = 0x0809;
  uint8_t bytes[26];
  p.Encode(bytes);
  // Byte 14 packs three fields: return number 1, number of returns 2 shifted left by 3, and the
  // flight line edge in bit 7, so 0x01 + 0x10 + 0x80 = 0x91. The scan angle rank -3 is stored as
  // 0xFD.
  const uint8_t expected[26] = {0xFE, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01, 0,    0,    0, 0,    0x06,
                                0x05, 0x91, 9,    0xFD, 7,    0x09, 0x08, 0x34, 0x12, 0xFF, 0, 0xCD, 0xAB};
  EXPECT_EQ(0, std::memcmp(bytes, expected, 26));
  // Decoding must undo the packing and bring back the sign: 2 out of 0x91, -3 out of 0xFD.
  const CLasPointRecord back = CLasPointRecord::Decode(bytes);
  EXPECT_EQ(back.y, 0x01020304);
  EXPECT_EQ(back.scanAngleRank, -3);
  EXPECT_EQ(back.numberOfReturns, 2);
  EXPECT_EQ(back.blue, 0xABCD);
}

// 100003 records make about 2.6 MB of point data.
TEST(LasWriter, ManyPointsPassTheBufferAndReadBackInOrder) {
  TempDir dir;
  const std::string path = dir / "many.las";
  std::vector<CLasPointRecord> points;
  for (int i = 0; i < 100003; ++i)
    points.push_back(LasPoint(i, -i, i % 977, static_cast<uint16_t>(i % 256), 0, static_cast<uint16_t>(i % 7)));
  ASSERT_TRUE(WriteLasFile(path, points));
  CLasReader reader;
  ASSERT_TRUE(reader.Open(path)) << reader.LastError();
  EXPECT_EQ(reader.FileSize(), 227u + 26u * points.size());
  EXPECT_EQ(reader.Header().numberOfPointRecords, points.size());
  // x runs from 0 to 100002 and y from 0 down to -100002, so these two bounds come from the last
  // point written.
  EXPECT_EQ(reader.Header().maxX, 100002 * 0.01);
  EXPECT_EQ(reader.Header().minY, -100002 * 0.01);
  CLasPointRecord p;
  size_t n = 0;
  bool same = true;
  while (reader.ReadPoint(p)) {
    const CLasPointRecord& e = points[n++];
    // One flag gathers the comparisons, so a mismatch fails once rather than for each point; the
    // count checked after the loop shows that reading did not stop early.
    same = same && p.x == e.x && p.y == e.y && p.z == e.z && p.red == e.red && p.blue == e.blue;
  }
  EXPECT_TRUE(same);
  EXPECT_EQ(n, points.size());
}

TEST(LasWriter, EmptyFileHasZeroCountAndZeroBounds) {
  TempDir dir;
  const std::string path = dir / "empty.las";
  ASSERT_TRUE(WriteLasFile(path, {}));
  CLasReader reader;
  ASSERT_TRUE(reader.Open(path)) << reader.LastError();
  EXPECT_EQ(reader.FileSize(), 227u);
  const CLasHeader& h = reader.Header();
  EXPECT_EQ(h.numberOfPointRecords, 0u);
  // With no point there is no minimum or maximum to find; the bounds must then read 0, not some
  // starting value of a search.
  for (double v : {h.minX, h.maxX, h.minY, h.maxY, h.minZ, h.maxZ})
    EXPECT_EQ(v, 0.0);
}

TEST(LasWriter, RefusesSetUpsItDoesNotWrite) {
  TempDir dir;
  std::FILE* f = std::fopen((dir / "x.las").c_str(), "wb");
  ASSERT_TRUE(f);
  CLasHeader h = CLasHeader::ForPointFormat2();
  h.pointDataFormat = 3;
  CLasWriter writer;
  EXPECT_FALSE(writer.Open(f, h));
  EXPECT_FALSE(writer.LastError().empty());
  // After a refused Open the writer must also refuse points. The test still holds `f` and closes
  // it itself.
  EXPECT_FALSE(writer.WritePoint(CLasPointRecord()));
  std::fclose(f);
}

// Each case alters one thing in a valid file of 253 bytes, so the refusal can be put down to that
// change.
TEST(LasReader, RefusesFilesThatAreNotWhatTheySay) {
  TempDir dir;
  const std::string good = dir / "good.las";
  ASSERT_TRUE(WriteLasFile(good, {LasPoint(1, 2, 3, 4, 5, 6)}));
  const std::string bytes = ReadFile(good);
  struct Case {
    const char* name;
    std::string content;
  };
  std::string badSignature = bytes;
  badSignature[0] = 'X';
  std::string format3 = bytes;
  format3[104] = 3;
  std::string tooMany = bytes;
  // Byte 107 is the low byte of the point count. Two points would need 279 bytes, and the file has
  // 253.
  tooMany[107] = 2;  // two points announced, one present
  const Case cases[] = {
      {"short", bytes.substr(0, 100)}, {"signature", badSignature}, {"format", format3}, {"count", tooMany}};
  for (const Case& c : cases) {
    const std::string path = dir / c.name;
    WriteFile(path, c.content);
    // A new reader for each case, so that its error text cannot be left over from the case before.
    CLasReader reader;
    EXPECT_FALSE(reader.Open(path)) << c.name;
    EXPECT_FALSE(reader.LastError().empty()) << c.name;
  }
  CLasReader missing;
  EXPECT_FALSE(missing.Open(dir / "none.las"));
}
