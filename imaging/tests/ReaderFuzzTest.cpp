// A deterministic mutation fuzzer over one seed file per reader: damaged
// files must be refused or decoded, never crash or read out of bounds (this
// test also runs in the address-sanitized test program). Tiny files whose
// headers claim huge pictures must not make huge rasters.
#include "ImagingTestSupport.h"
#include "framework/tests/ExternalResultCache.h"
#include "KeshWriter.h"

#include "imaging/files/writers/CdnHDRSaver.h"
#include "imaging/files/writers/CdnJPGSaver.h"
#include "imaging/files/writers/CdnPICTSaver.h"
#include "imaging/files/readers/CdnReaderSupport.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/model/CdnImageT.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zp;

using namespace imaging_test;

namespace {

struct Seed {
  const char* name;
  const char* make;  // convert command ({src}, {out}); empty: made in the test
};

const Seed kSeeds[] = {
    {"raw.tga", "convert {src} -compress none {out}"},
    {"rle.tga", "convert {src} -colors 30 -type Palette -compress RLE {out}"},
    {"b4.bmp", "convert {src} -colors 16 -type Palette -compress none BMP3:{out}"},
    {"b24.bmp", "convert {src} -type TrueColor BMP3:{out}"},
    {"p.ppm", "convert {src} -depth 8 {out}"},
    {"rle.sgi", "convert {src} -depth 8 -compress RLE {out}"},
    {"s16.sgi", "convert {src} -depth 16 -compress none {out}"},
    {"lzw.tif", "convert {src} -depth 8 -compress lzw {out}"},
    {"planes.tif", "convert {src} -depth 8 -interlace plane -colors 20 -type Palette {out}"},
    {"c.cin", "convert {src} -depth 10 {out}"},
    {"p.pic", ""},
    {"k.iff", ""},
    {"r.hdr", ""},
};

class ReaderFuzz : public ::testing::TestWithParam<Seed> {};

void PrintTo(const Seed& s, std::ostream* os) { *os << s.name; }

std::vector<std::uint8_t> MakeSeed(TempDir& dir, const Seed& s) {
  const std::string src = dir.Path("src.png"), out = dir.Path(s.name);
  EXPECT_EQ(dntest::RunExternal("convert -size 19x11 -seed 8 plasma:red-blue " + Quote(src), {}, {src}).status, 0);
  const std::string name = s.name;
  if (name == "p.pic") {
    CdnImageRGBA image(19, 11, 1);
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 19; ++x)
        image.At(x, y) = CdnRGBA{std::uint8_t(x * 9), std::uint8_t(y * 20), 7, std::uint8_t(x + y)};
    CdnPICTSaver().Save(&image, CdnString::FromUtf8(out));
    // A mixed run-length packet list as well: rows of one run each.
    auto bytes = ReadBytes(out);
    bytes.resize(104);
    const std::uint8_t packets[] = {1, 8, 2, 224, 0, 8, 2, 16};
    bytes.insert(bytes.end(), packets, packets + 8);
    for (int y = 0; y < 11; ++y) {
      const std::uint8_t rows[] = {128 + 18, 1, 2, 3, 128, 0, 19, 9};
      bytes.insert(bytes.end(), rows, rows + 8);
    }
    return bytes;
  }
  if (name == "k.iff") {
    std::unique_ptr<CdnImage> image(NewClearedRaster(PixelRGBA16, 19, 11));
    for (int y = 0; y < 11; ++y)
      for (int i = 0; i < 19 * 8; ++i)
        image->GetRow(y)[i] = static_cast<std::uint8_t>((i / 16) * 30 + y / 3);
    auto bytes = WriteKesh(*image, 8, true);
    return bytes;
  }
  if (name == "r.hdr") {
    CdnImageRGBA32 image(19, 11, 1);
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 19; ++x)
        image.At(x, y) = CdnRGBA32{x * 0.1f, y * 0.2f, 1.0f, 1.0f};
    CdnHDRSaver().Save(&image, CdnString::FromUtf8(out));
    return ReadBytes(out);
  }
  std::string command = s.make;
  command.replace(command.find("{src}"), 5, Quote(src));
  command.replace(command.find("{out}"), 5, Quote(out));
  EXPECT_EQ(dntest::RunExternal(command, {src}, {out}).status, 0);
  return ReadBytes(out);
}

// One damaged copy of the seed.
std::vector<std::uint8_t> Mutate(const std::vector<std::uint8_t>& seed, std::mt19937& rng) {
  std::vector<std::uint8_t> b = seed;
  const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  // Headers hold the fields that matter most: aim half the changes there.
  const auto offset = [&] { return pick(2) ? pick(std::min<std::size_t>(b.size(), 1100)) : pick(b.size()); };
  switch (pick(5)) {
    case 0:
      for (std::size_t n = 1 + pick(8); n > 0; --n)
        b[offset()] ^= static_cast<std::uint8_t>(1u << pick(8));
      break;
    case 1: {
      const std::uint8_t values[] = {0x00, 0xFF, 0x7F, 0x80, 0x01, 0xFE};
      for (std::size_t n = 1 + pick(4); n > 0; --n)
        b[offset()] = values[pick(6)];
      break;
    }
    case 2: b.resize(pick(b.size())); break;
    case 3: {
      const std::size_t at = offset();
      for (std::size_t i = at; i < std::min(b.size(), at + 4); ++i)
        b[i] = pick(2) ? 0xFF : 0x7F;
      break;
    }
    default: {
      const std::size_t at = pick(b.size()), n = pick(64);
      b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), n, static_cast<std::uint8_t>(pick(256)));
      break;
    }
  }
  if (b.empty()) b.push_back(0);
  return b;
}

TEST_P(ReaderFuzz, DamagedFilesNeverCrash) {
  TempDir dir;
  const auto seed = MakeSeed(dir, GetParam());
  ASSERT_FALSE(seed.empty());
  // The coverage-guided targets take these seeds too (imaging/fuzz/make_corpus.sh).
  if (const char* export_dir = std::getenv("DN_FUZZ_SEED_DIR"))
    WriteBytes(std::string(export_dir) + "/" + GetParam().name, seed);
  const std::string path = dir.Path(std::string("fuzz.") + GetParam().name);
  CpdnLoaderList loaders;
  WriteBytes(path, seed);
  std::unique_ptr<CdnImage> first(loaders.Load(CdnString::FromUtf8(path)));
  ASSERT_NE(first, nullptr) << "the seed itself must decode";
  std::mt19937 rng(1234);
  int decoded = 0;
  for (int i = 0; i < 300; ++i) {
    WriteBytes(path, Mutate(seed, rng));
    testing::internal::CaptureStderr();
    std::unique_ptr<CdnImage> image(loaders.Load(CdnString::FromUtf8(path)));
    std::unique_ptr<CdnImage> region(loaders.LoadRegion(CdnString::FromUtf8(path), 1, 2, 5, 4));
    CpdnImageInfo info;
    loaders.GetInfo(CdnString::FromUtf8(path), &info);
    // Reuse of a raster of the seed's size and kind.
    std::unique_ptr<CdnImage> target(first->Clone());
    CdnImage* into = loaders.Load(CdnString::FromUtf8(path), target.get());
    if (into && into != target.get()) delete into;
    testing::internal::GetCapturedStderr();
    decoded += image != nullptr;
  }
  RecordProperty("decoded", decoded);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ReaderFuzz, ::testing::ValuesIn(kSeeds), [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (c == '.') c = '_';
  return name;
});

}  // namespace

namespace {

// The address space a reader may add while it reads a file of under a
// kilobyte.
constexpr std::int64_t kReadLimit = std::int64_t{64} << 20;

// This process's address space in bytes; -1 when it cannot be read.
std::int64_t AddressSpaceBytes() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  std::int64_t kb = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmSize: %" SCNd64, &kb) == 1) break;
  std::fclose(f);
  return kb < 0 ? -1 : kb * 1024;
}

// What a call did in a child process whose address space could grow by
// kReadLimit only.
struct Bounded {
  bool exited = false;  // false: the child crashed or was killed
  std::string said;     // "loaded W x H", "refused: <reason>" or what the call wrote
};

// Runs call (which returns what to report) in a child under the limit.
Bounded RunBounded(const std::function<std::string()>& call) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::int64_t now = AddressSpaceBytes();
    const rlimit limit{static_cast<rlim_t>(now + kReadLimit), static_cast<rlim_t>(now + kReadLimit)};
    std::string said = now < 0 || setrlimit(RLIMIT_AS, &limit) != 0 ? "no limit" : call();
    const bool ok = write(fds[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
    _exit(ok ? 0 : 1);
  }
  close(fds[1]);
  Bounded b;
  char buffer[512];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
    b.said.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  b.exited = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return b;
}

std::string LoadOutcome(const std::string& path) {
  CpdnLoaderList loaders;
  std::unique_ptr<CdnImage> image(loaders.Load(CdnString::FromUtf8(path)));
  if (!image) return "refused: " + loaders.GetLastError();
  return "loaded " + std::to_string(image->GetWidth()) + " x " + std::to_string(image->GetHeight());
}

bool SaysMemory(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text.find("memory") != std::string::npos || text.find("alloc") != std::string::npos;
}

void PutBe(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    b[at + i] = static_cast<std::uint8_t>(v >> (8 * (bytes - 1 - i)));
}

void PutLe(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::vector<std::uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<std::uint8_t> Psd(int compression) {
  std::vector<std::uint8_t> b(26 + 12 + 2 + 64, 0);
  std::memcpy(b.data(), "8BPS", 4);
  PutBe(b, 4, 1, 2);
  PutBe(b, 12, 3, 2);
  PutBe(b, 14, 30000, 4);
  PutBe(b, 18, 30000, 4);
  PutBe(b, 22, 8, 2);
  PutBe(b, 24, 3, 2);
  PutBe(b, 38, static_cast<std::uint32_t>(compression), 2);
  return b;
}

void PngChunk(std::vector<std::uint8_t>& b, const char* type, const std::vector<std::uint8_t>& data) {
  const std::size_t at = b.size();
  b.resize(at + 12 + data.size());
  PutBe(b, at, static_cast<std::uint32_t>(data.size()), 4);
  std::memcpy(b.data() + at + 4, type, 4);
  std::copy(data.begin(), data.end(), b.begin() + static_cast<std::ptrdiff_t>(at + 8));
  const auto crc = crc32(0, b.data() + at + 4, static_cast<uInt>(4 + data.size()));
  PutBe(b, at + 8 + data.size(), static_cast<std::uint32_t>(crc), 4);
}

// One strip of 10 bytes for a grey picture of 40000 x 40000.
std::vector<std::uint8_t> Tiff(int compression) {
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t value;
  };
  const Entry entries[] = {{256, 4, 40000}, {257, 4, 40000}, {258, 3, 8}, {259, 3, std::uint32_t(compression)},
                           {262, 3, 1},     {273, 4, 0},     {277, 3, 1}, {278, 4, 40000},
                           {279, 4, 10}};
  const std::size_t n = sizeof entries / sizeof entries[0], data = 8 + 2 + n * 12 + 4;
  std::vector<std::uint8_t> b(data + 10, 0);
  b[0] = b[1] = 'I', b[2] = 42;
  PutLe(b, 4, 8, 4);
  PutLe(b, 8, static_cast<std::uint32_t>(n), 2);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = 10 + 12 * i;
    PutLe(b, at, entries[i].tag, 2);
    PutLe(b, at + 2, entries[i].type, 2);
    PutLe(b, at + 4, 1, 4);
    PutLe(b, at + 8, entries[i].tag == 273 ? static_cast<std::uint32_t>(data) : entries[i].value,
          entries[i].type == 3 ? 2 : 4);
  }
  return b;
}

// A small JPEG of the saver whose frame header claims width x height.
std::vector<std::uint8_t> JpegClaiming(int kind, bool progressive, std::uint16_t width, std::uint16_t height,
                                       std::uint8_t frameMarker = 0) {
  TempDir dir;
  std::unique_ptr<CdnImage> image(NewClearedRaster(kind, 8, 8));
  CdnJPGSaver saver;
  saver.SetProgressive(progressive);
  EXPECT_TRUE(saver.Save(image.get(), CdnString::FromUtf8(dir.Path("s.jpg"))));
  std::vector<std::uint8_t> b = ReadBytes(dir.Path("s.jpg"));
  for (std::size_t i = 0; i + 9 < b.size(); ++i)
    if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
      if (frameMarker) b[i + 1] = frameMarker;
      PutBe(b, i + 5, height, 2);
      PutBe(b, i + 7, width, 2);
      break;
    }
  return b;
}

// Headers of about a gigabyte of pixels in files of a few bytes.
struct HugeClaim {
  const char* name;
  std::vector<std::uint8_t> (*make)();
  const char* outcome;  // how the read ends: the start of what LoadOutcome says, "" either way
};

const HugeClaim kHugeClaims[] = {
    {"pic.pic",
     [] {
       std::vector<std::uint8_t> b(104 + 4 + 16, 0);
       const std::uint8_t magic[4] = {83, 128, 246, 52};
       std::memcpy(b.data(), magic, 4);
       PutBe(b, 92, 21523, 2);
       PutBe(b, 94, 17215, 2);
       const std::uint8_t packet[4] = {0, 8, 0, 224};
       std::memcpy(b.data() + 104, packet, 4);
       return b;
     },
     ""},  // short rows are the reader's own matter: only the bound is asserted
    {"raw.sgi",
     [] {
       std::vector<std::uint8_t> b(512 + 16, 0);
       b[0] = 1, b[1] = 218, b[3] = 1;
       PutBe(b, 4, 3, 2);
       PutBe(b, 6, 20000, 2);
       PutBe(b, 8, 18000, 2);
       PutBe(b, 10, 3, 2);
       return b;
     },
     ""},  // short rows are the reader's own matter: only the bound is asserted
    {"raw.tga",
     [] {
       std::vector<std::uint8_t> b(18 + 16, 0);
       b[2] = 2, b[16] = 24;
       PutLe(b, 12, 20000, 2);
       PutLe(b, 14, 18000, 2);
       return b;
     },
     ""},  // short rows are the reader's own matter: only the bound is asserted
    {"rle.tga",
     [] {
       std::vector<std::uint8_t> b(18 + 16, 0xFF);
       std::fill(b.begin(), b.begin() + 18, 0);
       b[2] = 10, b[16] = 24;
       PutLe(b, 12, 20000, 2);
       PutLe(b, 14, 18000, 2);
       return b;
     },
     ""},  // short rows are the reader's own matter: only the bound is asserted
    {"b24.bmp",
     [] {
       std::vector<std::uint8_t> b(54 + 16, 0);
       b[0] = 'B', b[1] = 'M', b[14] = 40, b[26] = 1, b[28] = 24;
       PutLe(b, 18, 20000, 4);
       PutLe(b, 22, 18000, 4);
       return b;
     },
     ""},  // short rows are the reader's own matter: only the bound is asserted
    {"wide1.bmp",
     [] {
       std::vector<std::uint8_t> b(54 + 8 + 16, 0);
       b[0] = 'B', b[1] = 'M', b[14] = 40, b[26] = 1, b[28] = 1;
       PutLe(b, 18, 0x41006000, 4);
       PutLe(b, 22, 1, 4);
       return b;
     },
     ""},  // short rows are the reader's own matter: only the bound is asserted
    {"p.ppm", [] { return Text("P6\n20000 18000\n255\n0123456789"); }, "refused: "},
    {"tall.pgm", [] { return Text("P5\n0 100000000\n255\n"); }, "loaded 0 x 0"},
    {"c.cin",
     [] {
       std::vector<std::uint8_t> b(1024 + 16, 0);
       const std::uint8_t magic[4] = {128, 42, 95, 215};
       std::memcpy(b.data(), magic, 4);
       b[6] = 4, b[193] = 3, b[198] = 10, b[681] = 5;
       PutBe(b, 200, 20000, 4);
       PutBe(b, 204, 9000, 4);
       return b;
     },
     ""},  // short rows are the reader's own matter: only the bound is asserted
    {"rle.psd", [] { return Psd(1); }, "refused: "},
    {"raw.psd", [] { return Psd(0); }, "refused: "},
    {"p.png",
     [] {
       std::vector<std::uint8_t> b = {137, 80, 78, 71, 13, 10, 26, 10};
       std::vector<std::uint8_t> header(13, 0);
       PutBe(header, 0, 20000, 4);
       PutBe(header, 4, 18000, 4);
       header[8] = 8, header[9] = 2;
       PngChunk(b, "IHDR", header);
       std::vector<std::uint8_t> zeros(600, 0), packed(1024);
       uLongf size = static_cast<uLongf>(packed.size());
       compress(packed.data(), &size, zeros.data(), static_cast<uLong>(zeros.size()));
       packed.resize(size);
       PngChunk(b, "IDAT", packed);
       PngChunk(b, "IEND", {});
       return b;
     },
     ""},  // short rows are the reader's own matter: only the bound is asserted
    {"r.hdr", [] { return Text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 11000 +X 11000\n\x02\x02\x2a\xf8"); },
     "refused: "},
    {"grey.jpg", [] { return JpegClaiming(PixelGray8, false, 36883, 16395); }, "refused: "},
    {"colour.jpg", [] { return JpegClaiming(PixelColor, false, 20000, 18000); }, "refused: "},
    {"progressive.jpg", [] { return JpegClaiming(PixelGray8, true, 36883, 16395); }, "refused: "},
    {"arithmetic.jpg", [] { return JpegClaiming(PixelGray8, false, 36883, 16395, 0xC9); }, "refused: "},
    {"rle.sgi",
     [] {
       std::vector<std::uint8_t> b(512 + 16 * 8 + 4, 0);
       b[0] = 1, b[1] = 218, b[2] = 1, b[3] = 1;
       PutBe(b, 4, 2, 2);
       PutBe(b, 6, 65000, 2);
       PutBe(b, 8, 16, 2);
       PutBe(b, 10, 1, 2);
       // Every row of 65000 pixels starts at the same packet: one run of 127.
       for (int row = 0; row < 16; ++row) {
         PutBe(b, 512 + 4 * row, 512 + 16 * 8, 4);
         PutBe(b, 512 + 64 + 4 * row, 4, 4);
       }
       b[512 + 128] = 127;
       return b;
     },
     ""},  // short rows are the reader's own matter: only the bound is asserted
    {"raw.tif", [] { return Tiff(1); }, "refused: "},
    {"zstd.tif", [] { return Tiff(50000); }, "refused: "},
    {"lzma.tif", [] { return Tiff(34925); }, "refused: "},
    {"deflate.tif", [] { return Tiff(8); }, "refused: "},
    {"k.iff",
     [] {
       std::unique_ptr<CdnImage> image(NewClearedRaster(PixelRGBA16, 4, 4));
       auto b = WriteKesh(*image, 4, true);
       const std::string text(b.begin(), b.end());
       const std::size_t header = text.find("TBHD") + 8;
       PutBe(b, header, 12000, 4);
       PutBe(b, header + 4, 12000, 4);
       return b;
     },
     "refused: "},
};

// A damaged header must not make a reader allocate a raster far larger
// than its file before finding that the pixel data are missing: every file
// here (each under a kilobyte) is read in a child whose address space may
// grow by 64 MB only, and is refused for what it lacks, not for memory.
TEST(ReaderLimits, TinyFilesClaimingHugePicturesAllocateLittle) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer reserves address space of its own";
#endif
  // The bound bites: a 144 MB raster cannot be made under it.
  const Bounded control = RunBounded([] {
    try {
      CdnImageGray8 raster(12000, 12000, 1);
      return std::string(raster.GetPixels() ? "made" : "not made");
    } catch (CdnImage::EException) {
      return std::string("not made");
    }
  });
  if (control.said == "no limit") GTEST_SKIP() << "the address space cannot be limited here";
  ASSERT_TRUE(control.exited);
  ASSERT_EQ(control.said, "not made");
  TempDir dir;
  for (const HugeClaim& c : kHugeClaims) {
    const std::string path = dir.Path(c.name);
    const std::vector<std::uint8_t> bytes = c.make();
    // A kilobyte and a few pixel bytes (a Cineon header alone takes 1024).
    ASSERT_LE(bytes.size(), 1040u) << c.name;
    WriteBytes(path, bytes);
    const Bounded b = RunBounded([&] { return LoadOutcome(path); });
    ASSERT_TRUE(b.exited) << c.name << ": the reader crashed";
    EXPECT_FALSE(SaysMemory(b.said)) << c.name << ": " << b.said;
    EXPECT_EQ(b.said.rfind(c.outcome, 0), 0u) << c.name << ": " << b.said;
  }
}

}  // namespace
