// The AC1024 form: the paged container (checksums, compression, maps, the
// encrypted header block), UTF-16 texts and the three streams of each
// record, read back by the project's reader, which refuses every damaged
// page with a reason and never crashes.
#include "translators/dwg/tests/DwgMutation.h"
#include "translators/dwg/writer/CDwgFile.h"
#include "translators/dwg/writer/CDwgPagedFile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::vector<std::uint8_t> PagedTestBytes(std::size_t n, std::uint32_t seed) {
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(seed >> 16);
  }
  return v;
}

TEST(DwgPageChecksum, SumsBytesModuloTheLargestPrimeBelow65536) {
  const std::uint8_t abc[] = {'a', 'b', 'c'};
  // sum1 = 97 + 98 + 99, sum2 = 97 + 195 + 294.
  EXPECT_EQ(DwgPageChecksum(0, abc, 3), (586u << 16) | 294u);
  // Long input folds every 0x15B0 bytes; a split run continues from its seed.
  const std::vector<std::uint8_t> data = PagedTestBytes(100000, 1);
  const std::uint32_t whole = DwgPageChecksum(0, data.data(), data.size());
  EXPECT_EQ(
      DwgPageChecksum(DwgPageChecksum(0, data.data(), 0x15B0 * 3), data.data() + 0x15B0 * 3, data.size() - 0x15B0 * 3),
      whole);
  EXPECT_LT(whole & 0xFFFF, 0xFFF1u);
  EXPECT_LT(whole >> 16, 0xFFF1u);
}

TEST(DwgCompression, LiteralRunsOfEveryLengthFormDecompress) {
  for (std::size_t n : {std::size_t(4), std::size_t(18), std::size_t(19), std::size_t(0x10E), std::size_t(0x10F),
                        std::size_t(0x7400)}) {
    const std::vector<std::uint8_t> data = PagedTestBytes(n, static_cast<std::uint32_t>(n));
    const std::vector<std::uint8_t> packed = DwgCompressLiterals(data.data(), data.size());
    std::vector<std::uint8_t> back;
    std::string error;
    ASSERT_TRUE(DwgDecompress(packed.data(), packed.size(), n, &back, &error)) << n << ": " << error;
    EXPECT_EQ(back, data) << n;
  }
}

TEST(DwgCompression, CopiesFollowTheFormAndDamageIsRefused) {
  // "abcd" literal, copy 8 bytes from 4 back (opcode 0x40-0xFF form: count =
  // (op >> 4) - 1, offset from the next byte), end.
  const std::vector<std::uint8_t> stream{0x01, 'a', 'b', 'c', 'd', 0x90, 0x00, 0x11};
  std::vector<std::uint8_t> out;
  std::string error;
  // Offset: (next << 2 | (op & 0x0C) >> 2) + 1 = 4 needs op bits 0x0C = 3.
  std::vector<std::uint8_t> s = stream;
  s[5] = 0x9C;
  ASSERT_TRUE(DwgDecompress(s.data(), s.size(), 12, &out, &error)) << error;
  EXPECT_EQ(std::string(out.begin(), out.end()), "abcdabcdabcd");
  struct Bad {
    const char* what;
    std::vector<std::uint8_t> stream;
    std::size_t expected;
  };
  const Bad bads[] = {
      {"copy before the start", {0x01, 'a', 'b', 'c', 'd', 0x90, 0x10, 0x11}, 12},
      {"no end", {0x01, 'a', 'b', 'c', 'd'}, 4},
      {"longer than said", {0x01, 'a', 'b', 'c', 'd', 0x11}, 3},
      {"shorter than said", {0x01, 'a', 'b', 'c', 'd', 0x11}, 5},
      {"literal run past the input", {0x0F, 'a', 'b'}, 18},
  };
  for (const Bad& b : bads) {
    EXPECT_FALSE(DwgDecompress(b.stream.data(), b.stream.size(), b.expected, &out, &error)) << b.what;
    EXPECT_FALSE(error.empty()) << b.what;
  }
}

TEST(DwgPagedFile, ReadsBackSectionsOfAnySizeOverPages) {
  const std::vector<CDwgNamedSection> sections = {
      {"AcDb:Header", PagedTestBytes(100, 1)},
      {"AcDb:Tiny", PagedTestBytes(2, 2)},                                            // below a literal run's minimum
      {"AcDb:AcDbObjects", PagedTestBytes(CDwgPagedFile::kPageDataSize * 2 + 5, 3)},  // three pages
      {"AcDb:Exact", PagedTestBytes(CDwgPagedFile::kPageDataSize, 4)},
  };
  const std::vector<std::uint8_t> file = CDwgPagedFile::Write("AC1024", 0, kDwgCodePageAnsi1252, sections);
  EXPECT_EQ(std::memcmp(file.data(), "AC1024", 6), 0);
  const std::vector<std::uint8_t> block = CDwgPagedFile::HeaderBlock(file.data(), file.size());
  ASSERT_EQ(block.size(), 0x6Cu);
  EXPECT_EQ(std::memcmp(block.data(), "AcFssFcAJMB", 12), 0);
  std::vector<CDwgNamedSection> back;
  std::string error;
  ASSERT_TRUE(CDwgPagedFile::Read(file.data(), file.size(), &back, &error)) << error;
  ASSERT_EQ(back.size(), sections.size());
  for (std::size_t i = 0; i < sections.size(); ++i) {
    EXPECT_EQ(back[i].name, sections[i].name);
    EXPECT_EQ(back[i].data, sections[i].data) << sections[i].name;
  }
}

// A small drawing in the AC1024 form: layers with non-ASCII names, a
// subdivision mesh on one of them.
CDwgFile SmallAc1024Drawing() {
  CDwgFile file;
  auto* control = file.Add(std::make_unique<CDwgTableControl>(kDwgLayerControl));
  for (const char* name : {"0", "Z\xC3\xBCrich \xCE\xA9", "\xF0\x9F\x98\x80"}) {
    auto layer = std::make_unique<CDwgLayer>();
    layer->name = name;
    layer->color = static_cast<std::int16_t>(control->entries.size() * 100 + 7);
    CDwgLayer* added = file.Add(std::move(layer));
    added->owner = CDwgRef{kDwgSoftPointer, control->handle};
    control->entries.push_back(CDwgRef{kDwgSoftOwner, added->handle});
  }
  auto mesh = std::make_unique<CDwgMeshEntity>();
  mesh->vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0.5}};
  mesh->faces = {4, 0, 1, 2, 3};
  mesh->layer = control->entries[1];
  mesh->layer.code = kDwgHardPointer;
  file.Add(std::move(mesh));
  file.header.layerControl.value = control->handle;
  file.header.pointDisplayMode = 3;
  return file;
}

TEST(DwgFileAc1024, ReadsBackTextsAsUtf16AndTheMeshWhole) {
  CDwgFile written = SmallAc1024Drawing();
  const std::vector<std::uint8_t> bytes = written.Write(kDwgAc1024);
  CDwgFile back;
  std::string error;
  ASSERT_TRUE(back.Read(bytes.data(), bytes.size(), &error)) << error;
  EXPECT_EQ(back.ReadVersion(), kDwgAc1024);
  EXPECT_EQ(back.header.pointDisplayMode, 3);
  ASSERT_EQ(back.objects.size(), written.objects.size());
  for (const auto& o : written.objects) {
    CDwgObject* found = back.Find(o->handle);
    ASSERT_NE(found, nullptr) << o->handle;
    EXPECT_EQ(found->type, o->type);
  }
  for (std::uint64_t h : {2u, 3u, 4u}) {
    auto* a = written.FindAs<CDwgLayer>(h);
    auto* b = back.FindAs<CDwgLayer>(h);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->name, a->name);
    EXPECT_EQ(b->color, a->color);
  }
  auto* mesh = back.FindAs<CDwgMeshEntity>(5);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->faces, (std::vector<std::uint32_t>{4, 0, 1, 2, 3}));
  ASSERT_EQ(mesh->vertices.size(), 4u);
  EXPECT_EQ(mesh->vertices[3].z, 0.5);
  EXPECT_EQ(mesh->layer.value, 3u);
  // The names are stored as UTF-16: "Ω" as the unit 0x03A9, the emoji as a
  // surrogate pair, not as escapes of a code page.
  const std::u16string omega = DwgUtf8ToUtf16("\xCE\xA9");
  ASSERT_EQ(omega, std::u16string(1, char16_t(0x03A9)));
  EXPECT_EQ(DwgUtf8ToUtf16("\xF0\x9F\x98\x80"), (std::u16string{char16_t(0xD83D), char16_t(0xDE00)}));
  EXPECT_EQ(DwgUtf16ToUtf8(std::u16string{char16_t(0xD83D)}), "?");  // unpaired
  // The layers still write in the AC1015 form (which has no MESH).
  written.objects.pop_back();
  const std::vector<std::uint8_t> old = written.Write(kDwgAc1015);
  CDwgFile oldBack;
  ASSERT_TRUE(oldBack.Read(old.data(), old.size(), &error)) << error;
  EXPECT_EQ(oldBack.ReadVersion(), kDwgAc1015);
  EXPECT_EQ(oldBack.FindAs<CDwgLayer>(3)->name, "Z\xC3\xBCrich \xCE\xA9");
}

// Every changed byte of a data page is a checksum error; the maps and the
// header block are refused by their own checks.
TEST(DwgFileAc1024, ReportsAChangedPageByteAsAChecksumError) {
  CDwgFile written = SmallAc1024Drawing();
  const std::vector<std::uint8_t> good = written.Write(kDwgAc1024);
  // The first data page starts at 0x100: its 32-byte header, then data.
  for (std::size_t at : {std::size_t(0x100 + 32), std::size_t(0x100 + 40), std::size_t(0x100 + 60)}) {
    std::vector<std::uint8_t> bad = good;
    bad[at] ^= 0x01;
    CDwgFile back;
    std::string error;
    EXPECT_FALSE(back.Read(bad.data(), bad.size(), &error)) << at;
    EXPECT_NE(error.find("checksum does not match"), std::string::npos) << at << ": " << error;
  }
  std::vector<std::uint8_t> bad = good;
  bad[0x80 + 0x30] ^= 0x01;  // inside the encrypted header block
  CDwgFile back;
  std::string error;
  EXPECT_FALSE(back.Read(bad.data(), bad.size(), &error));
  EXPECT_NE(error.find("CRC"), std::string::npos) << error;
}

// Every single-byte change and every cut is read or refused with a reason.
TEST(DwgFileAc1024, SurvivesMutatedAndCutFiles) {
  dwg_test::ExpectMutationsReadOrRefused(SmallAc1024Drawing().Write(kDwgAc1024));
}

}  // namespace
