// The AC1024 form: the paged container (checksums, compression, maps, the
// encrypted header block), UTF-16 texts and the three streams of each
// record, read back by the project's reader, which refuses every damaged
// page with a reason and never crashes.
#include "translators/dwg/tests/DwgMutation.h"
#include "translators/dwg/writer/CDwgFile.h"
#include "translators/dwg/writer/CDwgPagedFile.h"

#include <gtest/gtest.h>

#include <algorithm>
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

std::uint32_t PagedWord(const std::vector<std::uint8_t>& file, std::size_t at) {
  return static_cast<std::uint32_t>(file[at] | (file[at + 1] << 8) | (file[at + 2] << 16)) |
         (static_cast<std::uint32_t>(file[at + 3]) << 24);
}

// Each data page's header, decrypted with its offset, ends with a zero word,
// the checksum of the header (that word zero, seeded with the data's) and
// the checksum of the stored data; sections stored uncompressed keep their
// bytes and their own page size, and the file header locates the summary's
// data.
TEST(DwgPagedFile, DataPagesEndWithTheHeaderAndDataChecksums) {
  std::vector<CDwgNamedSection> sections(3);
  sections[0].name = "AcDb:Header";
  sections[0].data = PagedTestBytes(100, 7);
  sections[1].name = "AcDb:SummaryInfo";
  sections[1].data = PagedTestBytes(50, 8);
  sections[1].pageSize = 0x100;
  sections[1].compressed = false;
  sections[2].name = "AcDb:AppInfo";
  sections[2].data = PagedTestBytes(0x80 * 2 + 9, 9);  // three pages
  sections[2].pageSize = 0x80;
  sections[2].compressed = false;
  const std::vector<std::uint8_t> file = CDwgPagedFile::Write("AC1024", 6, kDwgCodePageAnsi1252, sections);

  struct Page {
    std::size_t section, start, size;
  };
  const Page pages[] = {{0, 0, 100}, {1, 0, 50}, {2, 0, 0x80}, {2, 0x80, 0x80}, {2, 0x100, 9}};
  std::size_t at = 0x100;
  for (const Page& page : pages) {
    SCOPED_TRACE(at);
    const CDwgNamedSection& section = sections[page.section];
    std::uint32_t head[8];
    std::uint8_t plain[32];
    for (int i = 0; i < 8; ++i) {
      head[i] = PagedWord(file, at + 4 * i) ^ (0x4164536Bu ^ static_cast<std::uint32_t>(at));
      for (int k = 0; k < 4; ++k)
        plain[4 * i + k] = i == 6 ? 0 : static_cast<std::uint8_t>(head[i] >> (8 * k));
    }
    EXPECT_EQ(head[0], 0x4163043Bu);
    EXPECT_EQ(head[1], page.section + 1);
    EXPECT_EQ(head[3], section.pageSize);
    EXPECT_EQ(head[4], page.start);
    EXPECT_EQ(head[5], 0u);
    const std::uint8_t* stored = file.data() + at + 32;
    EXPECT_NE(head[7], 0u);
    EXPECT_EQ(head[7], DwgPageChecksum(0, stored, head[2]));
    EXPECT_EQ(head[6], DwgPageChecksum(head[7], plain, 32));
    if (!section.compressed) {
      ASSERT_EQ(head[2], page.size);
      EXPECT_TRUE(
          std::equal(stored, stored + page.size, section.data.begin() + static_cast<std::ptrdiff_t>(page.start)));
    }
    if (section.name == "AcDb:SummaryInfo") EXPECT_EQ(PagedWord(file, 0x20), at + 32);
    if (section.name == "AcDb:AppInfo" && page.start == 0) EXPECT_EQ(PagedWord(file, 0x2C), at + 32);
    at += (32 + head[2] + 0x1F) & ~std::size_t(0x1F);
  }
  // The fixed bytes between the header block and the first page.
  const std::uint8_t tail[] = {0xF8, 0x46, 0x6A, 0x04, 0x96, 0x73, 0x0E, 0xD9, 0x16, 0x2F,
                               0x67, 0x68, 0xD4, 0xF7, 0x4A, 0x4A, 0xD0, 0x57, 0x68, 0x76};
  EXPECT_TRUE(std::equal(tail, tail + sizeof(tail), file.begin() + 0xEC));

  std::vector<CDwgNamedSection> back;
  std::string error;
  ASSERT_TRUE(CDwgPagedFile::Read(file.data(), file.size(), &back, &error)) << error;
  ASSERT_EQ(back.size(), sections.size());
  for (std::size_t i = 0; i < sections.size(); ++i) {
    EXPECT_EQ(back[i].data, sections[i].data) << i;
    EXPECT_EQ(back[i].pageSize, sections[i].pageSize) << i;
    EXPECT_EQ(back[i].compressed, sections[i].compressed) << i;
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

const CDwgNamedSection* FindSection(const std::vector<CDwgNamedSection>& sections, const std::string& name) {
  for (const auto& s : sections)
    if (s.name == name) return &s;
  return nullptr;
}

// The sections of an AC1024 drawing and the framing its readers rely on: a
// maintenance release above 3, so that the header variables and the class
// section carry the size's high word after the size; the auxiliary header
// with the format, release and handle seed; the template; the descriptive
// sections uncompressed in their small pages; the application information's
// texts with their 16-bit counts.
TEST(DwgFileAc1024, WritesTheSectionsAndFramesItsReadersExpect) {
  CDwgFile written = SmallAc1024Drawing();
  const std::vector<std::uint8_t> file = written.Write(kDwgAc1024);
  EXPECT_EQ(file[0x0B], 6);
  EXPECT_EQ(file[0x12], 6);
  std::vector<CDwgNamedSection> sections;
  std::string error;
  ASSERT_TRUE(CDwgPagedFile::Read(file.data(), file.size(), &sections, &error)) << error;
  struct Expected {
    const char* name;
    std::uint32_t pageSize;
    bool compressed;
  };
  for (const Expected& e : {Expected{"AcDb:Header", 0x7400, true}, Expected{"AcDb:AuxHeader", 0x7400, true},
                            Expected{"AcDb:Classes", 0x7400, true}, Expected{"AcDb:Handles", 0x7400, true},
                            Expected{"AcDb:Template", 0x7400, true}, Expected{"AcDb:AcDbObjects", 0x7400, true},
                            Expected{"AcDb:SummaryInfo", 0x100, false}, Expected{"AcDb:AppInfo", 0x80, false}}) {
    const CDwgNamedSection* s = FindSection(sections, e.name);
    ASSERT_NE(s, nullptr) << e.name;
    EXPECT_EQ(s->pageSize, e.pageSize) << e.name;
    EXPECT_EQ(s->compressed, e.compressed) << e.name;
  }
  for (const char* framed : {"AcDb:Header", "AcDb:Classes"}) {
    // Sentinel, size, high word 0, the stream of that size, CRC, sentinel.
    const std::vector<std::uint8_t>& d = FindSection(sections, framed)->data;
    ASSERT_GT(d.size(), 24u);
    EXPECT_EQ(PagedWord(d, 20), 0u) << framed;
    EXPECT_EQ(PagedWord(d, 16) + 24 + 2 + 16, d.size()) << framed;
  }
  const std::vector<std::uint8_t>& aux = FindSection(sections, "AcDb:AuxHeader")->data;
  ASSERT_GE(aux.size(), 0x53u);
  EXPECT_EQ(std::vector<std::uint8_t>(aux.begin(), aux.begin() + 7),
            (std::vector<std::uint8_t>{0xFF, 0x77, 0x01, 29, 0, 6, 0}));
  EXPECT_EQ(PagedWord(aux, 0x4F), written.NextHandle());  // after the two dates
  EXPECT_EQ(FindSection(sections, "AcDb:Template")->data, (std::vector<std::uint8_t>{0, 0, 0, 0}));
  const std::vector<std::uint8_t>& info = FindSection(sections, "AcDb:AppInfo")->data;
  ASSERT_GE(info.size(), 6u + 32u);
  EXPECT_EQ(info[4] | (info[5] << 8), 16);  // "AppInfoDataList" and its zero
  std::string name;
  for (std::size_t i = 0; i < 15; ++i)
    name += static_cast<char>(info[6 + 2 * i]);
  EXPECT_EQ(name, "AppInfoDataList");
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
