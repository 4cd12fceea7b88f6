/*
 * Packs named sections into one paged file image and reads such an image back. Write emits a
 * 0x100-byte header area, the data pages, the section map, the page map and a copy of the header
 * block, in that order, since later parts record the numbers and sizes of earlier ones. Read works
 * backwards: the header block locates the page map, whose sizes give each page's offset, and the
 * section map then lists the pages of each section. Masks, checksums and padding are computed in
 * both directions, so a change to one side needs its counterpart in the other.
 */
#include "translators/dwg/writer/CDwgPagedFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

namespace {

constexpr std::uint32_t kPagedDataPageType = 0x4163043B;
constexpr std::uint32_t kPagedPageMapType = 0x41630E3B;
constexpr std::uint32_t kPagedSectionMapType = 0x4163003B;
constexpr std::uint32_t kPagedDataHeaderMask = 0x4164536B;
// Pages start here, and the page map stores sizes rather than positions, so Read adds those sizes
// up from this offset. The page map's own position in the header block is also relative to it.
constexpr std::size_t kPagedFirstPage = 0x100;
constexpr std::size_t kPagedBlockAt = 0x80;
constexpr std::size_t kPagedBlockSize = 0x6C;
constexpr std::size_t kPagedNameSize = 64;
constexpr std::size_t kPagedSystemHeader = 20;
constexpr std::size_t kPagedDataHeader = 32;
// Eleven characters and the closing zero, so the 12-byte copy and compare include the terminator.
constexpr char kPagedBlockTag[12] = "AcFssFcAJMB";
// The fixed bytes between the header block and the first page.
constexpr std::uint8_t kPagedBlockTail[0x14] = {0xF8, 0x46, 0x6A, 0x04, 0x96, 0x73, 0x0E, 0xD9, 0x16, 0x2F,
                                                0x67, 0x68, 0xD4, 0xF7, 0x4A, 0x4A, 0xD0, 0x57, 0x68, 0x76};
// 0x80 + 0x6C + 0x14 = 0x100: the block and its tail must end exactly where the first page begins.
static_assert(kPagedBlockAt + kPagedBlockSize + sizeof(kPagedBlockTail) == kPagedFirstPage);

// Appends the low bytes of v, lowest first: 0x4163043B in four bytes becomes 3B 04 63 41. At most
// 8 bytes may be asked for, as a wider shift of a 64-bit value is undefined.
void PagedPut(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Same byte order as PagedPut, but overwrites bytes that already exist; the caller guarantees the
// room.
void PagedSet(std::uint8_t* at, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Inverse of PagedPut and PagedSet: it walks from the highest byte down, so the byte at p ends up
// lowest.
std::uint64_t PagedGet(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes; i-- > 0;)
    v = (v << 8) | p[i];
  return v;
}

// The key stream of the header block: a linear congruential generator
// started at 1.
std::array<std::uint8_t, 0x100> PagedKeyStream() {
  std::array<std::uint8_t, 0x100> key{};
  std::uint32_t seed = 1;
  for (auto& k : key) {
    // The 32-bit wraparound is part of the generator. The first step gives 0x343FD + 0x269EC3 =
    // 0x29E2C0, whose bits 16 to 23 make the first key byte 0x29.
    seed = seed * 0x343FD + 0x269EC3;
    k = static_cast<std::uint8_t>(seed >> 16);
  }
  return key;
}

// The common reflected CRC-32, with the register inverted at the start and at the end. The table
// is built once, on the first call. Only the header block uses this; pages carry DwgPageChecksum.
std::uint32_t PagedCrc32(const std::uint8_t* data, std::size_t size) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k)
        c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i)
    crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// A system page (section map, page map): 20-byte header, compressed data,
// padded to 0x20.
std::vector<std::uint8_t> PagedSystemPage(std::uint32_t type, const std::vector<std::uint8_t>& data) {
  // Needs at least four bytes of data, which both maps have: the section map opens with 20 bytes
  // and the page map holds at least two 8-byte entries.
  const std::vector<std::uint8_t> packed = DwgCompressLiterals(data.data(), data.size());
  std::vector<std::uint8_t> page;
  PagedPut(page, type, 4);
  PagedPut(page, data.size(), 4);
  PagedPut(page, packed.size(), 4);
  PagedPut(page, 2, 4);
  // Placeholder for the checksum. It has to be zero while the header is summed, and
  // PagedReadSystemPage clears the same word before it checks.
  PagedPut(page, 0, 4);
  std::uint32_t sum = DwgPageChecksum(0, page.data(), page.size());
  // The header's sum seeds the sum over the packed data, so one value covers both. The padding
  // added below is not covered.
  sum = DwgPageChecksum(sum, packed.data(), packed.size());
  PagedSet(page.data() + 16, sum, 4);
  page.insert(page.end(), packed.begin(), packed.end());
  // Rounds up to a multiple of 0x20: a 20-byte header with 35 packed bytes makes 55, stored as 64.
  page.resize((page.size() + 0x1F) & ~std::size_t(0x1F), 0);
  return page;
}

// Checks and unpacks the system page at offset at. On failure it returns false and sets *error,
// which must not be null here; what names the page in the message.
bool PagedReadSystemPage(const std::uint8_t* file, std::size_t size, std::size_t at, std::uint32_t type,
                         const char* what, std::vector<std::uint8_t>* data, std::string* error) {
  // Comparing at with size first keeps size - at from wrapping below zero.
  if (at > size || size - at < kPagedSystemHeader) {
    *error = std::string("the ") + what + " lies outside the file";
    return false;
  }
  const std::uint8_t* p = file + at;
  const std::uint32_t packedSize = static_cast<std::uint32_t>(PagedGet(p + 8, 4));
  const std::uint32_t plainSize = static_cast<std::uint32_t>(PagedGet(p + 4, 4));
  // The packed size must fit in what remains of the file, and the plain size is held to a multiple
  // of it, because DwgDecompress reserves the plain size before it has decoded anything.
  if (PagedGet(p, 4) != type || PagedGet(p + 12, 4) != 2 || packedSize > size - at - kPagedSystemHeader ||
      plainSize > 64u * packedSize + 64u) {
    *error = std::string("the ") + what + " has a bad page header";
    return false;
  }
  // The checksum word is cleared in a copy, since the file bytes are read-only.
  std::uint8_t head[kPagedSystemHeader];
  std::memcpy(head, p, kPagedSystemHeader);
  PagedSet(head + 16, 0, 4);
  std::uint32_t sum = DwgPageChecksum(0, head, kPagedSystemHeader);
  sum = DwgPageChecksum(sum, p + kPagedSystemHeader, packedSize);
  if (sum != PagedGet(p + 16, 4)) {
    *error = std::string("the ") + what + "'s checksum does not match";
    return false;
  }
  std::string reason;
  if (!DwgDecompress(p + kPagedSystemHeader, packedSize, plainSize, data, &reason)) {
    *error = std::string("the ") + what + ": " + reason;
    return false;
  }
  return true;
}

}  // namespace

// An Adler-32 style sum: the low half adds the bytes, the high half adds the running low halves. A
// result can be passed as the seed of the next call to continue over another buffer, and with size
// 0 a seed comes back unchanged. Callers here start from 0, not from Adler-32's usual 1.
std::uint32_t DwgPageChecksum(std::uint32_t seed, const std::uint8_t* data, std::size_t size) {
  std::uint32_t sum1 = seed & 0xFFFF;
  std::uint32_t sum2 = seed >> 16;
  while (size != 0) {
    // The remainders are taken only every 0x15B0 = 5552 bytes, the interval zlib also uses, short
    // enough that sum2 cannot overflow 32 bits in between. A longer chunk would change the
    // checksum.
    const std::size_t chunk = std::min<std::size_t>(0x15B0, size);
    size -= chunk;
    for (std::size_t i = 0; i < chunk; ++i) {
      sum1 += *data++;
      sum2 += sum1;
    }
    sum1 %= 0xFFF1;
    sum2 %= 0xFFF1;
  }
  return (sum2 << 16) | (sum1 & 0xFFFF);
}

// Produces a valid stream without searching for repeats: one literal run and the end code. The
// size must be at least 4. With 3 the low nibble would be 0, which announces the long form, and
// below 3 the subtraction wraps. The output length depends on size alone, which Write relies on
// for the page map.
std::vector<std::uint8_t> DwgCompressLiterals(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> out;
  out.reserve(size + size / 255 + 8);
  // One run: its length less 3 in the low nibble, or 0 and the rest in
  // bytes (each zero byte 255 more).
  const std::size_t extra = size - 3;
  if (extra <= 0x0F) {
    out.push_back(static_cast<std::uint8_t>(extra));
  } else {
    out.push_back(0);
    // For 300 bytes extra is 297 and rest 282, written as 0 then 27. DwgDecompress adds 255 + 15 +
    // 27 + 3 and gets 300 again.
    std::size_t rest = extra - 0x0F;
    // Strictly greater, so that a rest of exactly 255 is stored as 0xFF. The last byte must not be
    // zero, because a zero means that more follows.
    while (rest > 0xFF) {
      out.push_back(0);
      rest -= 0xFF;
    }
    out.push_back(static_cast<std::uint8_t>(rest));
  }
  out.insert(out.end(), data, data + size);
  out.push_back(0x11);  // end of stream
  return out;
}

// Decodes one stream into exactly expected bytes, replacing what out held. It returns false on a
// truncated stream, a reference before the start of the output, or a different length, and out may
// then hold partial data. Both out and error must be non-null.
bool DwgDecompress(const std::uint8_t* in, std::size_t size, std::size_t expected, std::vector<std::uint8_t>* out,
                   std::string* error) {
  out->clear();
  out->reserve(expected);
  std::size_t pos = 0;
  // Set by the helpers below when input or output room runs out; the main loop and the final test
  // turn it into a failure.
  bool cut = false;
  auto next = [&]() -> std::uint8_t {
    if (pos >= size) {
      cut = true;
      // The end code doubles as the answer past the end of input: it is non-zero, so the length
      // loops stop, and it ends the main loop.
      return 0x11;
    }
    return in[pos++];
  };
  // Reads the length of a literal run: opcodes 1 to 15 mean 4 to 18 bytes, while 0 starts the long
  // form, whose shortest length is 15 + 1 + 3 = 19.
  auto literalLength = [&](std::uint8_t op) -> std::size_t {
    std::size_t n = op & 0x0F;
    if (n == 0) {
      std::uint8_t b;
      while ((b = next()) == 0 && !cut)
        n += 0xFF;
      n += 0x0F + b;
    }
    return n + 3;
  };
  auto copyLiterals = [&](std::size_t n) {
    // Both limits are tested before copying, so a bad length neither reads past the input nor
    // grows the output beyond expected.
    if (n > size - pos || n > expected - out->size()) {
      cut = true;
      return;
    }
    out->insert(out->end(), in + pos, in + pos + n);
    pos += n;
  };
  // The long form for copies. Unlike literalLength it adds no base; each opcode below adds its
  // own.
  auto longCount = [&]() -> std::size_t {
    std::size_t n = 0;
    std::uint8_t b;
    while ((b = next()) == 0 && !cut)
      n += 0xFF;
    return n + b;
  };
  std::uint8_t op = next();
  // A stream may open with a literal run. Any other first byte is already a copy opcode.
  if ((op & 0xF0) == 0 && !cut) {
    copyLiterals(literalLength(op));
    op = next();
  }
  while (op != 0x11 && !cut) {
    std::size_t count = 0, offset = 0, literals = 0;
    // Fourteen bits of offset: six from the first byte, eight from the second, giving 0 to 16383.
    // The two low bits of the first byte count the literals that follow the copy.
    auto twoByteOffset = [&]() {
      const std::uint8_t a = next();
      const std::uint8_t b = next();
      literals = a & 3;
      return static_cast<std::size_t>((a >> 2) | (b << 6));
    };
    if (op < 0x10) {
      *error = "a literal run stands where a copy was expected";
      return false;
    } else if (op == 0x10) {
      // Copies with a far offset, biased by 0x3FFF. This long form starts at 10 bytes; 0x12 to
      // 0x1F below cover 4 to 17, as 0x11 is the end code.
      count = longCount() + 9;
      offset = twoByteOffset() + 0x3FFF;
    } else if (op < 0x20) {
      count = (op & 0x0F) + 2;
      offset = twoByteOffset() + 0x3FFF;
    } else if (op == 0x20) {
      // Near offsets: this form covers 34 bytes and up, and opcodes 0x21 to 0x3F cover 3 to 33.
      count = longCount() + 0x21;
      offset = twoByteOffset();
    } else if (op < 0x40) {
      count = op - 0x1E;
      offset = twoByteOffset();
    } else {
      // The shortest encoding, two bytes: the high nibble gives 3 to 14 bytes, and the offset has
      // ten bits. For 0x64 followed by 0x02 the count is 5 and the offset 2 * 4 + 1 = 9.
      count = ((op & 0xF0) >> 4) - 1;
      const std::uint8_t b = next();
      offset = (static_cast<std::size_t>(b) << 2) | ((op & 0x0C) >> 2);
      literals = op & 0x03;
    }
    // Count and offset may stem from made-up bytes once the input ran out, so they are not used.
    if (cut) break;
    // Offset 0 means the byte just written, so the distance back is offset + 1.
    if (offset + 1 > out->size() || count > expected - out->size()) {
      *error = "a copy reaches outside the decompressed data";
      return false;
    }
    const std::size_t from = out->size() - offset - 1;
    // Goes byte by byte because the source may overlap what is being written: offset 0 with count
    // 5 repeats the last byte five times, which a block copy would not do.
    for (std::size_t i = 0; i < count; ++i)
      out->push_back((*out)[from + i]);
    // With no trailing literals the next byte may open a full literal run. After one to three
    // trailing literals, or after such a run, a copy opcode or the end code has to follow.
    if (literals == 0) {
      op = next();
      if ((op & 0xF0) == 0 && !cut) {
        copyLiterals(literalLength(op));
        op = next();
      }
    } else {
      copyLiterals(literals);
      op = next();
    }
  }
  if (cut || out->size() != expected) {
    *error = "the compressed data is cut or of the wrong size";
    return false;
  }
  return true;
}

// Returns the header block with the key stream removed, or an empty vector when the file is
// shorter than 0xEC bytes. XOR undoes itself, so Write applies the same loop to hide the block.
// Tag and CRC are left for Read to check.
std::vector<std::uint8_t> CDwgPagedFile::HeaderBlock(const std::uint8_t* file, std::size_t size) {
  if (size < kPagedBlockAt + kPagedBlockSize) return {};
  const auto key = PagedKeyStream();
  std::vector<std::uint8_t> block(file + kPagedBlockAt, file + kPagedBlockAt + kPagedBlockSize);
  for (std::size_t i = 0; i < block.size(); ++i)
    block[i] ^= key[i];
  return block;
}

// Builds the whole image in memory. The version needs at least six readable bytes. Each section's
// pageSize must be above zero, or the page loop would not advance, and at most 0x100000, or Read
// refuses the section.
std::vector<std::uint8_t> CDwgPagedFile::Write(const char* version, std::uint8_t release, std::uint16_t codePage,
                                               const std::vector<CDwgNamedSection>& sections) {
  std::vector<std::uint8_t> out(kPagedFirstPage, 0);
  struct PageEntry {
    std::uint32_t number;
    std::uint32_t size;
  };
  struct PageRef {
    std::uint32_t number, packedSize;
    std::uint64_t start;
  };
  // One entry per page in file order, with the padded size. Page numbers run from 1 without gaps,
  // and Read's offsets are right only while every page written to out is also added here.
  std::vector<PageEntry> pages;
  std::vector<std::vector<PageRef>> sectionPages(sections.size());
  std::uint32_t previewAt = 0, summaryAt = 0, appInfoAt = 0;

  for (std::size_t s = 0; s < sections.size(); ++s) {
    const CDwgNamedSection& section = sections[s];
    const std::vector<std::uint8_t>& data = section.data;
    const std::size_t pageSize = section.pageSize;
    // The header locates these by their first page's data.
    const std::uint32_t dataAt = static_cast<std::uint32_t>(out.size() + kPagedDataHeader);
    // Absolute file offsets, kept until the header area is filled in at the end; they stay 0 for
    // sections not supplied.
    if (section.name == "AcDb:Preview") previewAt = dataAt;
    if (section.name == "AcDb:SummaryInfo") summaryAt = dataAt;
    if (section.name == "AcDb:AppInfo") appInfoAt = dataAt;
    for (std::size_t start = 0; start < data.size(); start += pageSize) {
      std::vector<std::uint8_t> chunk(
          data.begin() + static_cast<std::ptrdiff_t>(start),
          data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), start + pageSize)));
      // A short last page is padded to the four bytes a literal run needs;
      // the section's size keeps its true length.
      if (section.compressed && chunk.size() < 4) chunk.resize(4, 0);
      const std::vector<std::uint8_t> packed =
          section.compressed ? DwgCompressLiterals(chunk.data(), chunk.size()) : chunk;
      const std::size_t at = out.size();
      const std::uint32_t number = static_cast<std::uint32_t>(pages.size() + 1);
      // Type, section, stored size, page size, start in the section, a zero
      // word, then the checksum of the header (its own word zero, seeded
      // with the data's) and the checksum of the stored data.
      std::uint32_t head[8] = {kPagedDataPageType,
                               static_cast<std::uint32_t>(s + 1),
                               static_cast<std::uint32_t>(packed.size()),
                               static_cast<std::uint32_t>(pageSize),
                               static_cast<std::uint32_t>(start),
                               0,
                               0,
                               DwgPageChecksum(0, packed.data(), packed.size())};
      std::uint8_t plain[kPagedDataHeader];
      for (int i = 0; i < 8; ++i)
        PagedSet(plain + 4 * i, head[i], 4);
      // Word 6 is still zero in plain at this point. The sum must be taken before masking, as Read
      // checks the unmasked words.
      head[6] = DwgPageChecksum(head[7], plain, kPagedDataHeader);
      // The mask depends on the page's file offset, so a page cannot be moved without rewriting
      // its header. At 0x100 the mask is 0x4164536B ^ 0x100 = 0x4164526B.
      const std::uint32_t mask = kPagedDataHeaderMask ^ static_cast<std::uint32_t>(at);
      for (std::uint32_t h : head)
        PagedPut(out, h ^ mask, 4);
      out.insert(out.end(), packed.begin(), packed.end());
      out.resize((out.size() + 0x1F) & ~std::size_t(0x1F), 0);
      // The page map gets the padded size, which leads to the next page; the section map gets the
      // packed size, which is what the checksum and the decoder cover.
      pages.push_back({number, static_cast<std::uint32_t>(out.size() - at)});
      sectionPages[s].push_back({number, static_cast<std::uint32_t>(packed.size()), start});
    }
  }

  // The section map.
  std::vector<std::uint8_t> sectionMap;
  PagedPut(sectionMap, sections.size(), 4);
  PagedPut(sectionMap, 2, 4);
  PagedPut(sectionMap, kPageDataSize, 4);
  PagedPut(sectionMap, 0, 4);
  PagedPut(sectionMap, sections.size(), 4);
  for (std::size_t s = 0; s < sections.size(); ++s) {
    // The unpadded length, from which Read works out how much of the last page counts.
    PagedPut(sectionMap, sections[s].data.size(), 8);
    PagedPut(sectionMap, sectionPages[s].size(), 4);
    PagedPut(sectionMap, sections[s].pageSize, 4);
    PagedPut(sectionMap, 1, 4);
    PagedPut(sectionMap, sections[s].compressed ? 2 : 1, 4);
    // The same number as word 1 of the section's data page headers; Read compares the two.
    PagedPut(sectionMap, s + 1, 4);
    PagedPut(sectionMap, 0, 4);  // not encrypted
    char name[kPagedNameSize] = {};
    // Cut at 63 bytes so that the zero-filled field always ends in a zero.
    std::memcpy(name, sections[s].name.data(), std::min(sections[s].name.size(), kPagedNameSize - 1));
    sectionMap.insert(sectionMap.end(), name, name + kPagedNameSize);
    for (const PageRef& p : sectionPages[s]) {
      PagedPut(sectionMap, p.number, 4);
      PagedPut(sectionMap, p.packedSize, 4);
      PagedPut(sectionMap, p.start, 8);
    }
  }
  const std::uint32_t sectionMapId = static_cast<std::uint32_t>(pages.size() + 1);
  const std::vector<std::uint8_t> sectionPage = PagedSystemPage(kPagedSectionMapType, sectionMap);
  pages.push_back({sectionMapId, static_cast<std::uint32_t>(sectionPage.size())});
  out.insert(out.end(), sectionPage.begin(), sectionPage.end());

  // The page map, listing itself last; its own size does not depend on the
  // sizes it lists (fixed-width entries).
  const std::uint32_t pageMapId = static_cast<std::uint32_t>(pages.size() + 1);
  const std::size_t pageMapAt = out.size();
  std::vector<std::uint8_t> pageMap;
  std::uint32_t pageMapSize = 0;
  // The first pass measures the page with its own size given as 0, the second stores the measured
  // size. With three other pages the map is 32 bytes, packs to 35 and makes a 64-byte page both
  // times.
  for (int pass = 0; pass < 2; ++pass) {
    pageMap.clear();
    for (const PageEntry& p : pages) {
      PagedPut(pageMap, p.number, 4);
      PagedPut(pageMap, p.size, 4);
    }
    PagedPut(pageMap, pageMapId, 4);
    PagedPut(pageMap, pageMapSize, 4);
    pageMapSize = static_cast<std::uint32_t>(PagedSystemPage(kPagedPageMapType, pageMap).size());
  }
  const std::vector<std::uint8_t> mapPage = PagedSystemPage(kPagedPageMapType, pageMap);
  out.insert(out.end(), mapPage.begin(), mapPage.end());

  // The header block, and its copy at the end of the file.
  std::vector<std::uint8_t> block(kPagedBlockSize, 0);
  std::memcpy(block.data(), kPagedBlockTag, 12);
  std::uint8_t* b = block.data();
  PagedSet(b + 0x0C, 0, 4);
  PagedSet(b + 0x10, kPagedBlockSize, 4);
  PagedSet(b + 0x14, 4, 4);
  PagedSet(b + 0x24, 1, 4);
  PagedSet(b + 0x28, pageMapId, 4);
  // Must run before the copy is appended: out.size() is now the end of the last page, and in the
  // next line the offset at which the copy will start.
  PagedSet(b + 0x2C, out.size() - kPagedFirstPage, 8);
  PagedSet(b + 0x34, out.size(), 8);
  PagedSet(b + 0x3C, 0, 4);
  PagedSet(b + 0x40, pageMapId, 4);
  PagedSet(b + 0x44, 0x20, 4);
  PagedSet(b + 0x48, 0x80, 4);
  PagedSet(b + 0x4C, 0x40, 4);
  PagedSet(b + 0x50, pageMapId, 4);
  PagedSet(b + 0x54, pageMapAt - kPagedFirstPage, 8);
  PagedSet(b + 0x5C, sectionMapId, 4);
  PagedSet(b + 0x60, pageMapId, 4);
  PagedSet(b + 0x64, 0, 4);
  // The CRC is taken with its own field zero, after all other fields are set and before the key
  // stream is applied. Read repeats that order.
  PagedSet(b + 0x68, PagedCrc32(block.data(), block.size()), 4);
  const auto key = PagedKeyStream();
  for (std::size_t i = 0; i < block.size(); ++i)
    block[i] ^= key[i];
  out.insert(out.end(), block.begin(), block.end());

  // The header area was reserved as zeros at the start and can be filled only now that the offsets
  // are known.
  std::memcpy(out.data(), version, 6);
  out[0x0B] = release;
  out[0x0C] = 0x03;
  PagedSet(out.data() + 0x0D, previewAt, 4);
  out[0x11] = 33;  // writer's format release
  out[0x12] = release;
  PagedSet(out.data() + 0x13, codePage, 2);
  PagedSet(out.data() + 0x20, summaryAt, 4);
  PagedSet(out.data() + 0x28, 0x80, 4);
  PagedSet(out.data() + 0x2C, appInfoAt, 4);
  std::memcpy(out.data() + kPagedBlockAt, block.data(), kPagedBlockSize);
  std::memcpy(out.data() + kPagedBlockAt + kPagedBlockSize, kPagedBlockTail, sizeof(kPagedBlockTail));
  return out;
}

// Replaces *sections with what the image holds. It stops at the first inconsistency and returns
// false; sections finished before that stay in the vector, so use the result only on true. A null
// error is allowed.
bool CDwgPagedFile::Read(const std::uint8_t* file, std::size_t size, std::vector<CDwgNamedSection>* sections,
                         std::string* error) {
  sections->clear();
  std::string ignored;
  if (!error) error = &ignored;
  std::vector<std::uint8_t> block = HeaderBlock(file, size);
  // HeaderBlock accepts a file that ends right after the block, so the full 0x100 bytes are
  // demanded separately.
  if (size < kPagedFirstPage || block.empty() || std::memcmp(block.data(), kPagedBlockTag, 12) != 0) {
    *error = "the file header's block is missing or not decrypted";
    return false;
  }
  const std::uint32_t crc = static_cast<std::uint32_t>(PagedGet(block.data() + 0x68, 4));
  PagedSet(block.data() + 0x68, 0, 4);
  if (PagedCrc32(block.data(), block.size()) != crc) {
    *error = "the file header block's CRC does not match";
    return false;
  }
  // The copy of the block at the end of the file.
  const std::uint64_t copyAt = PagedGet(block.data() + 0x34, 8);
  // Both copies are compared as stored, with the key stream still applied.
  if (copyAt > size || size - copyAt < kPagedBlockSize ||
      std::memcmp(file + copyAt, file + kPagedBlockAt, kPagedBlockSize) != 0) {
    *error = "the copy of the file header block is missing or differs";
    return false;
  }
  const std::uint64_t pageMapAt = PagedGet(block.data() + 0x54, 8) + kPagedFirstPage;
  const std::uint32_t sectionMapId = static_cast<std::uint32_t>(PagedGet(block.data() + 0x5C, 4));
  if (pageMapAt >= size) {
    *error = "the page map lies outside the file";
    return false;
  }
  std::vector<std::uint8_t> pageMap;
  if (!PagedReadSystemPage(file, size, static_cast<std::size_t>(pageMapAt), kPagedPageMapType, "page map", &pageMap,
                           error))
    return false;
  std::map<std::uint32_t, std::size_t> pageAt;  // page number -> file offset
  std::size_t at = kPagedFirstPage;
  for (std::size_t i = 0; i + 8 <= pageMap.size(); i += 8) {
    // Read as signed: an entry whose number is not positive gets no place in pageAt, but its size
    // still advances the offset.
    const std::int32_t number = static_cast<std::int32_t>(PagedGet(pageMap.data() + i, 4));
    const std::uint32_t pageSize = static_cast<std::uint32_t>(PagedGet(pageMap.data() + i + 4, 4));
    if (number > 0) pageAt[static_cast<std::uint32_t>(number)] = at;
    if (pageSize > size - std::min(at, size)) {
      *error = "the page map lists pages past the end of the file";
      return false;
    }
    // Sizes 0x40 and 0x60 put page 1 at 0x100, page 2 at 0x140 and page 3 at 0x1A0.
    at += pageSize;
  }
  const auto sectionMapPage = pageAt.find(sectionMapId);
  if (sectionMapPage == pageAt.end()) {
    *error = "the page map does not list the section map";
    return false;
  }
  std::vector<std::uint8_t> sectionMap;
  if (!PagedReadSystemPage(file, size, sectionMapPage->second, kPagedSectionMapType, "section map", &sectionMap, error))
    return false;

  const std::uint8_t* m = sectionMap.data();
  const std::size_t mapSize = sectionMap.size();
  if (mapSize < 20) {
    *error = "the section map is cut";
    return false;
  }
  const std::uint32_t count = static_cast<std::uint32_t>(PagedGet(m, 4));
  std::size_t pos = 20;
  // 96 bytes for each section, followed by 16 bytes for each of its pages.
  constexpr std::size_t kEntry = 8 + 6 * 4 + kPagedNameSize;
  for (std::uint32_t s = 0; s < count; ++s) {
    // The page count test further down keeps pos within mapSize, so this subtraction cannot wrap.
    if (mapSize - pos < kEntry) {
      *error = "the section map is cut";
      return false;
    }
    const std::uint64_t sectionSize = PagedGet(m + pos, 8);
    const std::uint32_t pageCount = static_cast<std::uint32_t>(PagedGet(m + pos + 8, 4));
    const std::uint32_t maxSize = static_cast<std::uint32_t>(PagedGet(m + pos + 12, 4));
    const std::uint32_t compressed = static_cast<std::uint32_t>(PagedGet(m + pos + 20, 4));
    const std::uint32_t sectionId = static_cast<std::uint32_t>(PagedGet(m + pos + 24, 4));
    const std::uint32_t encrypted = static_cast<std::uint32_t>(PagedGet(m + pos + 28, 4));
    CDwgNamedSection section;
    const char* name = reinterpret_cast<const char*>(m + pos + 32);
    section.name.assign(name, strnlen(name, kPagedNameSize));
    section.pageSize = maxSize;
    section.compressed = compressed == 2;
    pos += kEntry;
    // Dividing the remaining bytes avoids an overflow in pageCount * 16. Together with the page
    // size limit, this bounds the buffer allocated next by the number of page entries really
    // present.
    if ((mapSize - pos) / 16 < pageCount || maxSize == 0 || maxSize > 0x100000 || encrypted != 0 ||
        (compressed != 1 && compressed != 2) || sectionSize > static_cast<std::uint64_t>(pageCount) * maxSize) {
      *error = "section " + section.name + " has a bad entry in the section map";
      return false;
    }
    // Starts as zeros, so a range that no page covers reads as zeros.
    section.data.assign(static_cast<std::size_t>(sectionSize), 0);
    for (std::uint32_t k = 0; k < pageCount; ++k, pos += 16) {
      const std::uint32_t number = static_cast<std::uint32_t>(PagedGet(m + pos, 4));
      const std::uint32_t packedSize = static_cast<std::uint32_t>(PagedGet(m + pos + 4, 4));
      const std::uint64_t start = PagedGet(m + pos + 8, 8);
      const std::string where = "section " + section.name + ", page " + std::to_string(number);
      const auto page = pageAt.find(number);
      if (page == pageAt.end() || page->second > size || size - page->second < kPagedDataHeader + packedSize) {
        *error = where + " lies outside the file";
        return false;
      }
      const std::uint8_t* p = file + page->second;
      const std::uint32_t mask = kPagedDataHeaderMask ^ static_cast<std::uint32_t>(page->second);
      std::uint32_t head[8];
      std::uint8_t plain[kPagedDataHeader];
      for (int i = 0; i < 8; ++i) {
        head[i] = static_cast<std::uint32_t>(PagedGet(p + 4 * i, 4)) ^ mask;
        // Rebuilds the header as Write summed it, unmasked and with the checksum word zero.
        PagedSet(plain + 4 * i, i == 6 ? 0 : head[i], 4);
      }
      // The stored start has 32 bits, so a larger one in the section map fails the comparison.
      // Refusing a start beyond the section keeps the subtraction for want from wrapping.
      if (head[0] != kPagedDataPageType || head[1] != sectionId || head[2] != packedSize || head[4] != start ||
          head[3] > maxSize || start > sectionSize) {
        *error = where + " has a bad page header";
        return false;
      }
      // The data's sum is checked first because it seeds the header's.
      if (DwgPageChecksum(0, p + kPagedDataHeader, packedSize) != head[7] ||
          DwgPageChecksum(head[7], plain, kPagedDataHeader) != head[6]) {
        *error = where + ": checksum does not match";
        return false;
      }
      // A 1000-byte section with 400-byte pages wants 400, 400 and 200 bytes.
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(maxSize, sectionSize - start));
      std::vector<std::uint8_t> data;
      std::string reason;
      if (compressed == 2) {
        // A short last page may carry padding beyond the section's end.
        if (!DwgDecompress(p + kPagedDataHeader, packedSize, want, &data, &reason) &&
            !(want < 4 && DwgDecompress(p + kPagedDataHeader, packedSize, 4, &data, &reason))) {
          *error = where + ": " + reason;
          return false;
        }
      } else {
        // Bytes stored beyond want are dropped; too few are caught by the next test.
        data.assign(p + kPagedDataHeader, p + kPagedDataHeader + std::min<std::size_t>(packedSize, want));
      }
      if (data.size() < want) {
        *error = where + " is shorter than its section needs";
        return false;
      }
      // Copies want bytes rather than the whole page, which drops the padding and stays inside
      // section.data, as start + want never exceeds the section's size.
      std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(want),
                section.data.begin() + static_cast<std::ptrdiff_t>(start));
    }
    sections->push_back(std::move(section));
  }
  return true;
}
