// Kesh tiles and Cineon code values.
#include "ImagingTestSupport.h"
#include "KeshWriter.h"

#include "imaging/files/readers/CINLoader.h"
#include "imaging/files/readers/CdnReaderSupport.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/files/readers/KeshLoader.h"
#include "imaging/model/CdnImageT.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace zp;

using namespace imaging_test;

namespace {

// Blocks of constant samples, so that run-length tiles are smaller than raw ones.
std::unique_ptr<CdnImage> Blocks(int kind, int w, int h) {
  // A block is 5 pixels wide and 4 rows high. The i * 31 term gives the bytes of one pixel
  // different values, so swapped channels or swapped halves of a 16-bit sample show up in a
  // comparison. Sums above 255 wrap.
  std::unique_ptr<CdnImage> image(NewClearedRaster(kind, w, h));
  const int bytes = PixelBytesOfKind(kind);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int i = 0; i < bytes; ++i)
        image->GetRow(y)[x * bytes + i] = static_cast<std::uint8_t>((x / 5) * 40 + (y / 4) * 9 + i * 31);
  return image;
}

TEST(Kesh, RoundTripEveryLayout) {
  TempDir dir;
  const int kinds[] = {PixelGray8, PixelColor, PixelRGBA, PixelGray16, PixelColor16, PixelRGBA16};
  for (int kind : kinds)
    for (bool rle : {false, true}) {
      // With tiles of 16, 45 x 29 pixels make 3 x 2 tiles. The last column is 13 pixels wide and
      // the last row 13 high, so tiles cut short are covered in both directions.
      const auto image = Blocks(kind, 45, 29);
      const auto bytes = WriteKesh(*image, 16, rle);
      const std::string path = dir.Path("k.iff");
      WriteBytes(path, bytes);
      CpdnLoaderList loaders;
      std::unique_ptr<CdnImage> back(loaders.Load(CdnString::FromUtf8(path)));
      ASSERT_NE(back, nullptr) << kind << " " << rle;
      EXPECT_EQ(back->GetPixelKind(), kind);
      EXPECT_EQ(RasterBytes(*back), RasterBytes(*image)) << kind << " " << rle;
    }
}

// Offsets into a one-tile 8-bit grey file of 4 x 4 pixels written by WriteKesh.
struct KeshFile {
  std::vector<std::uint8_t> bytes;
  // The damage cases count from here: the chunk size is at +4, the 16-bit corners x1, y1, x2 and
  // y2 at +8, +10, +12 and +14, and the samples or runs start at +16.
  std::size_t tile = 0;  // offset of the "RGBA" tag
};

KeshFile OneTile(bool rle) {
  CdnImageGray8 image(4, 4, 1);
  for (int y = 0; y < 4; ++y)
    std::memset(image.GetRow(y), 10 * y, 4);
  KeshFile f{WriteKesh(image, 4, rle)};
  // Built from iterators, the string keeps the file's zero bytes, so the search does not stop at
  // the first of them.
  const std::string text(f.bytes.begin(), f.bytes.end());
  f.tile = text.find("RGBA");
  return f;
}

TEST(Kesh, DamagedFilesAreRefused) {
  TempDir dir;
  struct Case {
    const char* name;
    bool rle;
    std::function<void(KeshFile&)> damage;
    // Part of the expected message, so a file refused for some other reason still fails the test.
    const char* error;
  };
  // tileReversed sets x1 to 5 while x2 stays 3. runOverrun turns the first control byte from 0x83,
  // a run of 4, into 0xFF, a run of 128 in a plane of 16 samples. chunkPastEnd raises the top byte
  // of the tile's size, and truncated ends the file right after y1.
  const Case cases[] = {
      {"tileOutside", false,
       [](KeshFile& f) {
         // x2 becomes 9 in an image whose last column is 3.
         f.bytes[f.tile + 12] = 0;
         f.bytes[f.tile + 13] = 9;
       },
       "tile outside"},
      {"tileReversed", false, [](KeshFile& f) { f.bytes[f.tile + 9] = 5; }, "tile outside"},
      {"runOverrun", true, [](KeshFile& f) { f.bytes[f.tile + 16] = 0xFF; }, "overruns"},
      {"chunkPastEnd", false, [](KeshFile& f) { f.bytes[f.tile + 4] = 0x7F; }, "end of the file"},
      {"compression2", false,
       [](KeshFile& f) {
         const std::string t(f.bytes.begin(), f.bytes.end());
         // Tag and size take 8 bytes; byte 23 is the last of the 24-byte header and the low byte
         // of its compression field.
         f.bytes[t.find("TBHD") + 8 + 23] = 2;
       },
       "compression"},
      {"truncated", false, [](KeshFile& f) { f.bytes.resize(f.tile + 12); }, "end of the file"},
  };
  for (const Case& c : cases) {
    KeshFile f = OneTile(c.rle);
    c.damage(f);
    const std::string path = dir.Path(std::string(c.name) + ".iff");
    WriteBytes(path, f.bytes);
    // A new loader for each case keeps an earlier message from satisfying the search below.
    KeshLoader loader;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::unique_ptr<CdnImage> image(loader.Load(file, nullptr));
    std::fclose(file);
    EXPECT_EQ(image, nullptr) << c.name;
    EXPECT_NE(loader.GetLastError().find(c.error), std::string::npos) << c.name << ": " << loader.GetLastError();
  }
}

// The words follow a 1024-byte header in big-endian order. Their number is not compared with width
// x height, which lets a test build a file with too little data.
std::vector<std::uint8_t> CineonFile(int width, int height, const std::vector<std::uint32_t>& words) {
  std::vector<std::uint8_t> b(1024, 0);
  const std::uint8_t magic[4] = {128, 42, 95, 215};
  std::memcpy(b.data(), magic, 4);
  b[6] = 4;  // data at 1024
  b[193] = 3;
  b[198] = 10;
  for (int i = 0; i < 4; ++i) {
    b[200 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
    b[204 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
  }
  b[681] = 5;
  for (std::uint32_t w : words)
    for (int s = 24; s >= 0; s -= 8)
      b.push_back(static_cast<std::uint8_t>(w >> s));
  return b;
}

std::uint32_t Word(int red, int green, int blue) {
  // Three 10-bit codes from the top bit down, with the two lowest bits left zero: Word(96, 615,
  // 965) is 0x18267F14. A code above 1023 would spill into its neighbour.
  return (std::uint32_t(red) << 22) | (std::uint32_t(green) << 12) | (std::uint32_t(blue) << 2);
}

TEST(Cineon, CodeValuesFollowTheTable) {
  EXPECT_EQ(kCineonToLinear[0], 0);
  EXPECT_EQ(kCineonToLinear[95], 0);
  EXPECT_EQ(kCineonToLinear[96], 22);
  EXPECT_EQ(kCineonToLinear[615], 46447);
  EXPECT_LT(kCineonToLinear[685], 65535);
  EXPECT_EQ(kCineonToLinear[965], 65535);
  EXPECT_EQ(kCineonToLinear[1023], 65535);
  // Together with the end points above, a table that never falls means that codes 0 to 95 are all
  // 0 and codes 965 to 1023 all 65535.
  for (int c = 1; c < 1024; ++c)
    ASSERT_GE(kCineonToLinear[c], kCineonToLinear[c - 1]) << c;

  TempDir dir;
  const std::string path = dir.Path("codes.cin");
  WriteBytes(path, CineonFile(3, 2,
                              {Word(96, 615, 965), Word(0, 95, 685), 0xFFFFFFFC, Word(1, 2, 3), Word(500, 600, 700),
                               Word(1023, 0, 96)}));
  CpdnLoaderList loaders;
  std::unique_ptr<CdnImage> image(loaders.Load(CdnString::FromUtf8(path)));
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->GetPixelKind(), PixelColor16);
  const auto* top = reinterpret_cast<const std::uint16_t*>(image->GetRow(0));
  // Blue first: (blue, green, red) per pixel.
  EXPECT_EQ(std::vector<int>(top, top + 9),
            (std::vector<int>{65535, 46447, 22, kCineonToLinear[685], 0, 0, 65535, 65535, 65535}));
  // Column 1, row 1, 2 pixels wide and 1 high: the words (500, 600, 700) and (1023, 0, 96). r[0]
  // is the blue of the first, r[5] the red of the second.
  std::unique_ptr<CdnImage> region(loaders.LoadRegion(CdnString::FromUtf8(path), 1, 1, 2, 1));
  ASSERT_NE(region, nullptr);
  const auto* r = reinterpret_cast<const std::uint16_t*>(region->GetRow(0));
  EXPECT_EQ(r[0], kCineonToLinear[700]);
  EXPECT_EQ(r[5], 65535);
  // Columns 2 and 3 are asked for but the image has only 0 to 2; the region is refused, not cut to
  // fit.
  EXPECT_EQ(loaders.LoadRegion(CdnString::FromUtf8(path), 2, 0, 2, 1), nullptr);

  // Byte-swapped magic, 12-bit samples, line padding and short data are refused.
  auto swapped = CineonFile(1, 1, {0});
  std::swap(swapped[0], swapped[3]);
  std::swap(swapped[1], swapped[2]);
  auto twelve = CineonFile(1, 1, {0});
  twelve[198] = 12;
  auto padded = CineonFile(1, 1, {0});
  padded[687] = 4;
  // 4 x 4 pixels need 16 words and only 2 follow the header.
  const auto shortData = CineonFile(4, 4, {0, 0});
  for (const auto& bytes : {swapped, twelve, padded, shortData}) {
    WriteBytes(path, bytes);
    std::unique_ptr<CdnImage> refused(loaders.Load(CdnString::FromUtf8(path)));
    EXPECT_EQ(refused, nullptr);
  }
}

TEST(Cineon, ReadsFilesConvertWrites) {
  TempDir dir;
  const std::string path = dir.Path("c.cin");
  // Needs ImageMagick's convert on the machine. The fixed seed keeps the random plasma the same
  // from run to run.
  ASSERT_EQ(Shell("convert -size 21x13 -seed 2 plasma:red-green -depth 10 " + Quote(path)), 0);
  CpdnLoaderList loaders;
  std::unique_ptr<CdnImage> image(loaders.Load(CdnString::FromUtf8(path)));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 21);
  EXPECT_EQ(image->GetHeight(), 13);
  // Every sample is a value of the table (the file's codes, not another curve).
  const auto bytes = ReadBytes(path);
  // The data offset is taken from the file's own header, since another writer need not start its
  // data at 1024.
  const std::uint32_t offset = Be32(&bytes[4]);
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 21; ++x) {
      const std::uint32_t word = Be32(&bytes[offset + 4 * (y * 21 + x)]);
      const auto* p = reinterpret_cast<const std::uint16_t*>(image->GetRow(y)) + 3 * x;
      ASSERT_EQ(p[2], kCineonToLinear[(word >> 22) & 1023]);
      ASSERT_EQ(p[0], kCineonToLinear[(word >> 2) & 1023]);
    }
}

}  // namespace
