// A deterministic mutation fuzzer over one seed file per reader: damaged
// files must be refused or decoded, never crash or read out of bounds (this
// test also runs in the address-sanitized test program).
#include "ImagingTestSupport.h"
#include "KeshWriter.h"

#include "imaging/files/CdnHDRSaver.h"
#include "imaging/files/CdnPICTSaver.h"
#include "imaging/files/CdnReaderSupport.h"
#include "imaging/files/CpdnLoaderList.h"
#include "imaging/model/CdnImageT.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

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
  EXPECT_EQ(Shell("convert -size 19x11 -seed 8 plasma:red-blue " + Quote(src)), 0);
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
  EXPECT_EQ(Shell(command), 0);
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
    case 2:
      b.resize(pick(b.size()));
      break;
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
  if (b.empty())
    b.push_back(0);
  return b;
}

TEST_P(ReaderFuzz, DamagedFilesNeverCrash) {
  TempDir dir;
  const auto seed = MakeSeed(dir, GetParam());
  ASSERT_FALSE(seed.empty());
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
    if (into && into != target.get())
      delete into;
    testing::internal::GetCapturedStderr();
    decoded += image != nullptr;
  }
  RecordProperty("decoded", decoded);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ReaderFuzz, ::testing::ValuesIn(kSeeds), [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (c == '.')
      c = '_';
  return name;
});

}  // namespace
