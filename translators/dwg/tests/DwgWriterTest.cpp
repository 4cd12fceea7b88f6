// The AC1015 writer's bit codes, CRC, text encoding and file frame, and the
// project's reader finding every fault of a damaged file.
#include "translators/dwg/tests/DwgMutation.h"
#include "translators/dwg/writer/CDwgFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

TEST(DwgCrc, MatchesTheCheckValueOfItsPolynomial) {
  // The nine digits are the customary input for a CRC's check value; the length 9 leaves out the
  // string's closing zero.
  const char* text = "123456789";
  EXPECT_EQ(DwgCrc16(0, reinterpret_cast<const std::uint8_t*>(text), 9), 0xBB3D);
}

TEST(DwgBitCodes, ReadBackEveryShortAndLongForm) {
  // The stream does not say what comes next, so the reads below must repeat the writes in the same
  // order and with the same defaults.
  CDwgBitWriter w;
  // 255, 256 and 257 lie on both sides of what one byte holds, where the choice between short and
  // long forms changes.
  const std::uint16_t shorts[] = {0, 1, 255, 256, 257, 65535};
  const std::uint32_t longs[] = {0, 1, 255, 256, 0xFFFFFFFFu};
  const double doubles[] = {0.0, 1.0, -2.0, 1e-300, 412148564080.0};
  w.B(true);
  for (auto v : shorts)
    w.BS(v);
  for (auto v : longs)
    w.BL(v);
  for (double v : doubles)
    w.BD(v);
  // DD is stored relative to a default that the reader must supply again; the first value equals
  // it, the second does not.
  w.DD(3.0, 3.0);
  w.DD(4.5, 3.0);
  w.BT(0.0);
  w.BT(2.5);
  w.BE(0, 0, 1);
  w.BE(0, -1, 0);
  w.H(CDwgRef{5, 0});
  w.H(CDwgRef{4, 0x1234567});
  w.TV("abc");
  w.RC(0xA5);
  // The reader is bounded by bits, as the last byte may be only partly used.
  CDwgBitReader r(w.Bytes().data(), w.Bytes().size(), w.BitCount());
  EXPECT_TRUE(r.B());
  for (auto v : shorts)
    EXPECT_EQ(r.BS(), v);
  for (auto v : longs)
    EXPECT_EQ(r.BL(), v);
  for (double v : doubles)
    EXPECT_EQ(r.BD(), v);
  EXPECT_EQ(r.DD(3.0), 3.0);
  EXPECT_EQ(r.DD(3.0), 4.5);
  EXPECT_EQ(r.BT(), 0.0);
  EXPECT_EQ(r.BT(), 2.5);
  double x, y, z;
  r.BE(x, y, z);
  EXPECT_EQ(z, 1.0);
  r.BE(x, y, z);
  EXPECT_EQ(y, -1.0);
  EXPECT_TRUE(r.H().IsNull());
  const CDwgRef ref = r.H();
  EXPECT_EQ(ref.code, 4);
  EXPECT_EQ(ref.value, 0x1234567u);
  EXPECT_EQ(r.TV(), "abc");
  EXPECT_EQ(r.RC(), 0xA5);
  EXPECT_FALSE(r.Failed());
  // One read more than was written. The reader records this in a flag, so a caller can make a run
  // of reads and ask once at the end.
  r.RC();
  EXPECT_TRUE(r.Failed());  // past the end
}

TEST(DwgBitCodes, ModularNumbersKeepSignAndSize) {
  // A modular char carries seven bits a byte, and the last byte gives one of them to the sign: 63
  // fits in one byte, 64 needs two.
  for (std::int64_t v : {0ll, 1ll, 63ll, 64ll, -1ll, -64ll, 200000ll, -123456789ll}) {
    std::vector<std::uint8_t> bytes;
    DwgAppendModularChar(bytes, v);
    std::size_t pos = 0;
    std::int64_t back = 0;
    ASSERT_TRUE(DwgReadModularChar(bytes.data(), bytes.size(), &pos, &back));
    EXPECT_EQ(back, v);
    // The reader must stop exactly at the end, or whatever follows in a file would be read from
    // the wrong place.
    EXPECT_EQ(pos, bytes.size());
  }
  // A modular short carries 15 bits a unit, so 0x7FFF is the largest value in one unit and 0x8000
  // the first to need two.
  for (std::uint32_t v : {0u, 1u, 0x7FFFu, 0x8000u, 1000000u}) {
    std::vector<std::uint8_t> bytes;
    DwgAppendModularShort(bytes, v);
    std::size_t pos = 0;
    std::uint32_t back = 0;
    ASSERT_TRUE(DwgReadModularShort(bytes.data(), bytes.size(), &pos, &back));
    EXPECT_EQ(back, v);
  }
}

struct CodePageCase {
  const char* utf8;
  const char* stored;
};

TEST(DwgCodePage, StoresTheAnsiPageAndEscapesTheRest) {
  // Text beyond the basic plane is escaped as two UTF-16 halves. For 0x1F600, subtracting 0x10000
  // leaves 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten, 0x200, give DE00.
  const CodePageCase cases[] = {
      {"Tag", "Tag"},
      {"Z\xC3\xBCrich", "Z\xFCrich"},            // in the page
      {"\xE2\x82\xAC", "\x80"},                  // euro sign, page byte 0x80
      {"\xCE\xA9", "\\U+03A9"},                  // outside the page
      {"\xF0\x9F\x98\x80", "\\U+D83D\\U+DE00"},  // beyond the basic plane
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DwgEncodeText(c.utf8), c.stored) << c.utf8;
    EXPECT_EQ(DwgDecodeText(c.stored), c.utf8) << c.utf8;
  }
}

// A small drawing: a layer control with one layer.
std::vector<std::uint8_t> SmallDrawing() {
  CDwgFile file;
  auto* control = file.Add(std::make_unique<CDwgTableControl>(kDwgLayerControl));
  auto layer = std::make_unique<CDwgLayer>();
  layer->name = "0";
  // The unique pointer is empty after the move, so the layer is reached through the pointer that
  // Add returns. The links need both handles and are therefore set after both Add calls.
  CDwgLayer* added = file.Add(std::move(layer));
  added->owner = CDwgRef{kDwgSoftPointer, control->handle};
  control->entries.push_back(CDwgRef{kDwgSoftOwner, added->handle});
  file.header.layerControl.value = control->handle;
  file.header.pointDisplayMode = 3;
  return file.Write();
}

TEST(DwgFile, ReadsBackWhatItWrites) {
  const std::vector<std::uint8_t> bytes = SmallDrawing();
  CDwgFile back;
  std::string error;
  ASSERT_TRUE(back.Read(bytes.data(), bytes.size(), &error)) << error;
  EXPECT_EQ(back.header.pointDisplayMode, 3);
  ASSERT_EQ(back.objects.size(), 2u);
  auto* layer = back.FindAs<CDwgLayer>(2);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->name, "0");
  EXPECT_EQ(layer->owner.value, 1u);
  // The control has handle 1 and the layer 2, so 3 is the next free one.
  EXPECT_EQ(back.header.handleSeed.value, 3u);
  EXPECT_EQ(std::memcmp(bytes.data(), "AC1015", 6), 0);
  EXPECT_EQ(bytes[0x13] | (bytes[0x14] << 8), kDwgCodePageAnsi1252);
}

TEST(DwgFile, FindsEveryDamagedRegion) {
  const std::vector<std::uint8_t> good = SmallDrawing();
  auto locator = [&](int i, int field) {
    // The records start at 0x19 and take nine bytes: one byte, then two little-endian numbers of
    // four bytes, the offset (field 0) and the size (field 1). The offset in record 1 is thus at
    // 25 + 9 + 1 = 35.
    const std::size_t at = 0x19 + static_cast<std::size_t>(i) * 9 + 1 + static_cast<std::size_t>(field) * 4;
    return static_cast<std::size_t>(good[at] | (good[at + 1] << 8) | (good[at + 2] << 16) | (good[at + 3] << 24));
  };
  struct Damage {
    const char* region;
    std::size_t at;
    const char* reason;
  };
  // The objects start where the class section ends, at its offset plus its size.
  const std::size_t objects = locator(1, 0) + locator(1, 1);
  const Damage damages[] = {
      {"file header", 0x0B, "file header's CRC"},
      {"header variables", locator(0, 0) + 30, "header variables section's CRC"},
      {"class section", locator(1, 0) + 18, "class section"},
      {"first object", objects + 4, "CRC does not match"},
      {"object map", locator(2, 0) + 3, "object map section's CRC"},
  };
  for (const Damage& d : damages) {
    std::vector<std::uint8_t> bad = good;
    // Flips a single bit in a fresh copy, so no damage carries over to the next case.
    bad[d.at] ^= 0x10;
    CDwgFile back;
    std::string error;
    EXPECT_FALSE(back.Read(bad.data(), bad.size(), &error)) << d.region;
    // The reason must name the damaged region; a refusal by some other check does not count.
    EXPECT_NE(error.find(d.reason), std::string::npos) << d.region << ": " << error;
  }
  // The cuts fall before the section records, in the middle, and one byte short of the whole.
  for (std::size_t cut : {std::size_t(10), good.size() / 2, good.size() - 1}) {
    CDwgFile back;
    std::string error;
    EXPECT_FALSE(back.Read(good.data(), cut, &error)) << cut;
  }
}

}  // namespace

namespace {

// Every single-byte change and every cut of a small drawing is either read or
// refused with a reason; none may crash or allocate for a damaged count (the
// sanitized twin of this test checks the memory accesses).
TEST(DwgFile, SurvivesMutatedAndCutFiles) { dwg_test::ExpectMutationsReadOrRefused(SmallDrawing()); }

}  // namespace
