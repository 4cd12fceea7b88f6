// The readers of the small formats and TIFF, through the registry, against
// what convert decodes from the same files.
#include "ImagingTestSupport.h"
#include "framework/tests/ExternalResultCache.h"

#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/files/readers/TIFFLoader.h"
#include "imaging/files/writers/CdnHDRSaver.h"
#include "imaging/files/writers/CdnJPGSaver.h"
#include "imaging/files/writers/CdnTIFFSaver.h"
#include "imaging/model/CdnImageT.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

using namespace zp;

using namespace imaging_test;

namespace {

// One row of the table behind the Reader test. The name is used both as the fixture's file name
// and as the test's suffix, so it must be unique and consist of letters, digits or underscores.
struct ReaderCase {
  const char* name;
  const char* make;  // {src}: RGB picture, {srca}: with alpha, {out}: the fixture
  const char* extension;
  int kind;               // expected pixel kind, 0: refused
  const char* reference;  // convert's raw output for the same file
  int tolerance;          // per 8/16-bit sample (float: x 1e-4)
};

// These strings end in a format prefix with its colon, because Reference appends the quoted output
// path directly. The raw formats have no header, so the file holds nothing but samples, in the
// same channel order as the decoded raster.
constexpr const char* kBgr8 = "-depth 8 bgr:";
// convert leaves TGA rows in stored order unless asked to orient them.
constexpr const char* kTgaBgr8 = "-auto-orient -depth 8 bgr:";
constexpr const char* kTgaBgra8 = "-auto-orient -depth 8 bgra:";
constexpr const char* kTgaGray8 = "-auto-orient -depth 8 gray:";
constexpr const char* kBgra8 = "-depth 8 bgra:";
constexpr const char* kGray8 = "-depth 8 gray:";
// The byte order is fixed because the samples are compared as bytes with the raster in memory.
constexpr const char* kBgr16 = "-depth 16 -endian LSB bgr:";
constexpr const char* kBgra16 = "-depth 16 -endian LSB bgra:";
constexpr const char* kGray16 = "-depth 16 -endian LSB gray:";
constexpr const char* kFloat = "-depth 32 -define quantum:format=floating-point -endian LSB gray:";

// Some positions matter: TgaEveryOrientation uses entry 0 as its uncompressed 24-bit source, while
// TiffRefusals uses entry 21 (tiffLzw) and the last entry (tiffTiled). Inserting or appending a
// case means checking those uses.
const ReaderCase kCases[] = {
    {"tgaRaw", "convert {src} -compress none {out}", "tga", PixelColor, kTgaBgr8, 0},
    {"tgaRle", "convert {src} -compress RLE {out}", "tga", PixelColor, kTgaBgr8, 0},
    {"tgaPalette", "convert {src} -colors 64 -type Palette -compress none {out}", "tga", PixelColor, kTgaBgr8, 0},
    {"tgaPaletteRle", "convert {src} -colors 64 -type Palette -compress RLE {out}", "tga", PixelColor, kTgaBgr8, 0},
    {"tgaTopLeft", "convert {src} -orient TopLeft -compress none {out}", "tga", PixelColor, kTgaBgr8, 0},
    {"tgaAlpha", "convert {srca} -compress RLE {out}", "tga", PixelRGBA, kTgaBgra8, 0},
    {"tgaGrey", "convert {src} -colorspace gray -compress RLE {out}", "tga", PixelGray8, kTgaGray8, 0},
    {"bmp1", "convert {src} -monochrome BMP3:{out}", "bmp", PixelGray8, kGray8, 0},
    {"bmp4", "convert {src} -colors 16 -type Palette -compress none BMP3:{out}", "bmp", PixelColor, kBgr8, 0},
    {"bmp8", "convert {src} -colors 200 -type Palette -compress none BMP3:{out}", "bmp", PixelColor, kBgr8, 0},
    {"bmp24", "convert {src} -type TrueColor BMP3:{out}", "bmp", PixelColor, kBgr8, 0},
    {"bmp32", "convert {srca} -define bmp3:alpha=true BMP3:{out}", "bmp", PixelRGBA, kBgra8, 0},
    {"pgm", "convert {src} -colorspace gray -depth 8 {out}", "pgm", PixelGray8, kGray8, 0},
    {"ppm", "convert {src} -depth 8 {out}", "ppm", PixelColor, kBgr8, 0},
    {"sgi8", "convert {src} -depth 8 -compress none {out}", "sgi", PixelColor, kBgr8, 0},
    {"sgi8Rle", "convert {src} -depth 8 -compress RLE {out}", "sgi", PixelColor, kBgr8, 0},
    {"sgiAlphaRle", "convert {srca} -depth 8 -compress RLE {out}", "sgi", PixelRGBA, kBgra8, 0},
    {"sgiGreyRle", "convert {src} -colorspace gray -depth 8 -compress RLE {out}", "sgi", PixelGray8, kGray8, 0},
    {"sgi16", "convert {src} -depth 16 -compress none {out}", "sgi", PixelColor16, kBgr16, 0},
    {"sgi16Alpha", "convert {srca} -depth 16 -compress none {out}", "sgi", PixelRGBA16, kBgra16, 0},
    {"tiffNone", "convert {src} -depth 8 -compress none {out}", "tif", PixelColor, kBgr8, 0},
    {"tiffLzw", "convert {src} -depth 8 -compress lzw {out}", "tif", PixelColor, kBgr8, 0},
    {"tiffPlanes", "convert {src} -depth 8 -interlace plane -compress none {out}", "tif", PixelColor, kBgr8, 0},
    {"tiffPlanesAlphaLzw", "convert {srca} -depth 8 -interlace plane -compress lzw {out}", "tif", PixelRGBA, kBgra8, 0},
    {"tiffPalette", "convert {src} -colors 50 -type Palette -depth 8 {out}", "tif", PixelColor16, kBgr16, 0},
    {"tiffMinIsWhite", "convert {src} -colorspace gray -depth 8 -define tiff:photometric=min-is-white {out}", "tif",
     PixelGray8, kGray8, 0},
    {"tiffMinIsWhite16", "convert {src} -colorspace gray -depth 16 -define tiff:photometric=min-is-white {out}", "tif",
     PixelGray16, kGray16, 0},
    {"tiff16", "convert {src} -depth 16 -compress lzw {out}", "tif", PixelColor16, kBgr16, 0},
    {"tiffGrey", "convert {src} -colorspace gray -depth 8 -compress none {out}", "tif", PixelGray8, kGray8, 0},
    {"tiffFloat", "convert {src} -colorspace gray -depth 32 -define quantum:format=floating-point {out}", "tif",
     PixelGrayFloat, kFloat, 1},
    {"tiffBigEndian", "convert {src} -depth 8 -define tiff:endian=msb {out}", "tif", PixelColor, kBgr8, 0},
    {"tiffTiled", "convert {src} -depth 8 -define tiff:tile-geometry=16x16 {out}", "tif", 0, kBgr8, 0},
};

// gtest finds this overload by argument-dependent lookup and prints the case name in failures
// instead of the bytes of the struct.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

// The keys include both braces, so {src} cannot match inside {srca}. After a replacement the
// search resumes behind the inserted value, so a path that happened to contain the key would not
// be expanded again or loop forever.
std::string Expand(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [key, value] : values)
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
      text.replace(at, key.size(), value);
  return text;
}

// Holds the temporary directory and the two source pictures shared by the tests of a suite. gtest
// treats Reader and Fixtures as separate suites, so the directory is created and deleted once for
// each of them.
class Fixtures : public ::testing::Test {
public:
  static void SetUpTestSuite() {
    dir = new TempDir;
    const std::string src = dir->Path("src.png"), srca = dir->Path("srca.png");
    // The fixed seed makes the plasma repeatable. The odd width exercises row padding: 37 BGR
    // pixels take 111 bytes, which a BMP file pads to 112.
    ASSERT_EQ(dntest::RunExternal("convert -size 37x23 -seed 4 plasma:red-blue " + Quote(src), {}, {src}).status, 0);
    // The second source is the first with a gradient as its alpha channel, so src.png must exist
    // by now. The parentheses are escaped for the shell.
    ASSERT_EQ(dntest::RunExternal("convert " + Quote(src) +
                                      " \\( -size 37x23 gradient: \\) "
                                      "-compose CopyOpacity -composite " +
                                      Quote(srca),
                                  {src}, {srca})
                  .status,
              0);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  // Builds the fixture on first use and reuses a non-empty file afterwards, so a test can ask for
  // any case no matter which tests ran before it. Failures use EXPECT because ASSERT cannot be
  // used in a function that returns a value.
  static std::string Make(const ReaderCase& c) {
    const std::string out = dir->Path(std::string(c.name) + "." + c.extension);
    if (ReadBytes(out).empty()) {
      const std::string src = dir->Path("src.png"), srca = dir->Path("srca.png");
      EXPECT_EQ(
          dntest::RunExternal(Expand(c.make, {{"{src}", Quote(src)}, {"{srca}", Quote(srca)}, {"{out}", Quote(out)}}),
                              {src, srca}, {out})
              .status,
          0)
          << c.make;
    }
    return out;
  }
  // Lets convert decode the same file the reader gets, so losses made while writing the fixture,
  // such as a reduced palette, appear on both sides and do not count as differences.
  static std::vector<std::uint8_t> Reference(const std::string& file, const char* format) {
    const std::string raw = file + ".raw";
    EXPECT_EQ(dntest::RunExternal("convert " + Quote(file) + " " + format + Quote(raw), {file}, {raw}).status, 0);
    return ReadBytes(raw);
  }
  static TempDir* dir;
};
TempDir* Fixtures::dir = nullptr;

class Reader : public Fixtures, public ::testing::WithParamInterface<ReaderCase> {};

void ExpectSamplesNear(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want, int kind,
                       int tolerance) {
  // The loops below index both vectors up to the size of the first, so unequal sizes must stop
  // here. The ASSERT leaves only this function; the calling test goes on.
  ASSERT_EQ(got.size(), want.size());
  if (kind == PixelGrayFloat) {
    // Floats are copied out of the byte vectors with memcpy to avoid misaligned or aliased reads.
    // A tolerance of 1 allows a difference of 0.0001, and the number printed on failure is the
    // sample index, not the byte offset.
    for (std::size_t i = 0; i + 4 <= got.size(); i += 4) {
      float a, b;
      std::memcpy(&a, &got[i], 4);
      std::memcpy(&b, &want[i], 4);
      ASSERT_NEAR(a, b, tolerance * 1e-4) << i / 4;
    }
    return;
  }
  if (tolerance == 0) {
    EXPECT_EQ(got, want);
    return;
  }
  for (std::size_t i = 0; i < got.size(); ++i)
    ASSERT_NEAR(got[i], want[i], tolerance) << i;
}

// Loads a fixture through the registry and compares it with convert's decoding. The verified
// picture then serves as the reference for region loading, so a failure in the first half can make
// the second half misleading.
TEST_P(Reader, MatchesConvertAndRegionsMatchCopies) {
  const ReaderCase& c = GetParam();
  const std::string file = Make(c);
  CpdnLoaderList loaders;
  std::unique_ptr<CdnImage> image(loaders.Load(CdnString::FromUtf8(file)));
  // A refused format ends here, since there is no picture to compare or to cut regions from.
  if (c.kind == 0) {
    EXPECT_EQ(image, nullptr);
    return;
  }
  // A null result does not say which reader gave up, so the message collects the last error of
  // every loader present. The lambda runs only when the assertion fails.
  ASSERT_NE(image, nullptr) << [&] {
    std::string errors;
    for (int slot = 0; slot < CpdnLoaderList::SlotCount; ++slot)
      if (loaders.GetLoader(slot) && !loaders.GetLoader(slot)->GetLastError().empty())
        errors += loaders.GetLoader(slot)->GetLastError() + "; ";
    return errors;
  }();
  EXPECT_EQ(image->GetPixelKind(), c.kind);
  EXPECT_EQ(image->GetWidth(), 37);
  EXPECT_EQ(image->GetHeight(), 23);
  ExpectSamplesNear(RasterBytes(*image), Reference(file, c.reference), c.kind, c.tolerance);

  // A rectangle equals the same rectangle cut from the whole picture.
  std::unique_ptr<CdnImage> region(loaders.LoadRegion(CdnString::FromUtf8(file), 5, 3, 20, 11));
  ASSERT_NE(region, nullptr);
  std::unique_ptr<CdnImage> cut(image->CopyRegion(5, 3, 20, 11, nullptr));
  EXPECT_EQ(RasterBytes(*region), RasterBytes(*cut));
  // A rectangle covering the whole picture must give the same bytes as a plain load.
  std::unique_ptr<CdnImage> whole(loaders.LoadRegion(CdnString::FromUtf8(file), 0, 0, 37, 23));
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(RasterBytes(*whole), RasterBytes(*image));
  EXPECT_EQ(loaders.LoadRegion(CdnString::FromUtf8(file), 18, 0, 20, 23), nullptr);
  EXPECT_EQ(loaders.LoadRegion(CdnString::FromUtf8(file), 0, 1, 37, 23), nullptr);
}

// The generator puts the case name into the test name, so a single format can be selected with a
// gtest filter.
INSTANTIATE_TEST_SUITE_P(Formats, Reader, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// TGA orientations made from a raw bottom-up file by reordering its rows and
// pixels; every one decodes to the same picture.
TEST_F(Fixtures, TgaEveryOrientation) {
  const std::string raw = Make(kCases[0]);
  const auto bytes = ReadBytes(raw);
  // These must match the picture size set in SetUpTestSuite and the 24-bit pixels of entry 0, as
  // the offsets below are computed from them.
  const int w = 37, h = 23, bpp = 3;
  CpdnLoaderList loaders;
  std::unique_ptr<CdnImage> upright(loaders.Load(CdnString::FromUtf8(raw)));
  ASSERT_NE(upright, nullptr);
  // In the TGA descriptor byte, 0x10 means pixels are stored right to left and 0x20 means rows are
  // stored top to bottom. 0x00 leaves the order as it was and serves as the control.
  for (int descriptor : {0x00, 0x10, 0x20, 0x30}) {
    auto moved = bytes;
    moved[17] = static_cast<std::uint8_t>(descriptor);
    for (int r = 0; r < h; ++r)
      for (int x = 0; x < w; ++x) {
        // r and x are positions in the new file, and the source position is mirrored to suit the
        // flags. For 0x30 the first stored pixel comes from row 22, pixel 36, at byte 18 + (22 *
        // 37 + 36) * 3 = 2568. The 18 is the header length; this file has no ID field or colour
        // map before its pixels.
        const int fromRow = descriptor & 0x20 ? h - 1 - r : r;
        const int fromX = descriptor & 0x10 ? w - 1 - x : x;
        std::memcpy(&moved[18 + (r * w + x) * bpp], &bytes[18 + (fromRow * w + fromX) * bpp], bpp);
      }
    const std::string path = dir->Path("orient" + std::to_string(descriptor) + ".tga");
    WriteBytes(path, moved);
    std::unique_ptr<CdnImage> image(loaders.Load(CdnString::FromUtf8(path)));
    ASSERT_NE(image, nullptr) << descriptor;
    EXPECT_EQ(RasterBytes(*image), RasterBytes(*upright)) << descriptor;
    // The region is given in upright coordinates, so the reader has to map it through the stored
    // orientation as well.
    std::unique_ptr<CdnImage> region(loaders.LoadRegion(CdnString::FromUtf8(path), 4, 2, 9, 7));
    std::unique_ptr<CdnImage> cut(upright->CopyRegion(4, 2, 9, 7, nullptr));
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(RasterBytes(*region), RasterBytes(*cut)) << descriptor;
  }
}

// Hand-made small TGA, BMP and PNM files for the edge cases.
TEST_F(Fixtures, SmallFormatEdgeCases) {
  CpdnLoaderList loaders;
  // The files share one registry, so a refused file must not disturb the loads after it.
  auto load = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
    WriteBytes(dir->Path(name), bytes);
    return std::unique_ptr<CdnImage>(loaders.Load(CdnString::FromUtf8(dir->Path(name))));
  };
  // 16-bit TGA: 0x7FFF and 0xFFFF are white; a run crossing a row end.
  {
    // Type 10 is run-length true colour, here 3 by 2 pixels of 16 bits, stored bottom row first.
    std::vector<std::uint8_t> t = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 16, 0};
    // 128 + 3 is a run of four pixels of 0x7FFF: three fill the bottom row and the fourth starts
    // the top one. 128 + 1 then repeats 0x7C00, pure red, twice and completes the six pixels.
    // Five-bit values widen to the full range, so 31 becomes 255.
    const std::vector<std::uint8_t> data = {128 + 3, 0xFF, 0x7F, 128 + 1, 0x00, 0x7C, 1, 0xFF, 0xFF, 0x1F, 0x00};
    t.insert(t.end(), data.begin(), data.end());
    auto image = load("p16.tga", t);
    ASSERT_NE(image, nullptr);
    const std::uint8_t* top = image->GetRow(0);
    const std::uint8_t* bottom = image->GetRow(1);
    EXPECT_EQ(std::vector<int>(bottom, bottom + 9), (std::vector<int>{255, 255, 255, 255, 255, 255, 255, 255, 255}));
    EXPECT_EQ(std::vector<int>(top, top + 9), (std::vector<int>{255, 255, 255, 0, 0, 255, 0, 0, 255}));
  }
  // Colour-mapped: map length 0 refused; indices beyond a 2-entry map are black.
  {
    // The header announces a map of two 24-bit entries and a picture of 2 by 1. Index 1 selects
    // the bytes 4, 5, 6, while index 200 lies outside the map and gives black instead of reading
    // beyond it.
    std::vector<std::uint8_t> t = {0, 1, 1, 0, 0, 2, 0, 24, 0, 0, 0, 0, 2, 0, 1, 0, 8, 0, 1, 2, 3, 4, 5, 6, 1, 200};
    auto image = load("map.tga", t);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::vector<int>(image->GetRow(0), image->GetRow(0) + 6), (std::vector<int>{4, 5, 6, 0, 0, 0}));
    t[5] = 0;
    EXPECT_EQ(load("map0.tga", t), nullptr);
  }
  // A run-length overrun past the picture ends decoding; a cut file fails.
  {
    // Packet byte 255 asks for 128 pixels of value 9, but the 2 by 2 picture holds four, so the
    // run has to be clipped.
    std::vector<std::uint8_t> t = {0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 8, 0, 255, 9};
    auto image = load("over.tga", t);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetRow(0)[1], 9);
    // Nineteen bytes keep the packet byte but drop the value it should repeat.
    t.resize(19);
    EXPECT_EQ(load("cut.tga", t), nullptr);
  }
  // 1-bit BMP with an inverted table still reads set bits as 255; 10 wide.
  {
    // 62 is the 14-byte file header, the 40-byte info header and two 4-byte table entries. Ten
    // 1-bit pixels need two bytes, padded to four, so two rows take 8. The data offset at byte 10
    // stays 0, so the reader has to find the pixels behind the table without it.
    std::vector<std::uint8_t> b(62 + 8, 0);
    b[0] = 'B';
    b[1] = 'M';
    b[14] = 40;
    b[18] = 10;
    b[22] = 2;
    b[26] = 1;
    b[28] = 1;
    b[54] = b[55] = b[56] = 255;  // entry 0 white
    // The first stored row is the bottom one. 0xFF covers pixels 0 to 7 and the top two bits of
    // 0xC0 cover pixels 8 and 9.
    b[62] = 0xFF;
    b[63] = 0xC0;  // bottom row: all set
    b[66] = 0x80;
    b[67] = 0x40;  // top row: pixels 0 and 9
    auto image = load("inv.bmp", b);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::vector<int>(image->GetRow(1), image->GetRow(1) + 10), std::vector<int>(10, 255));
    EXPECT_EQ(std::vector<int>(image->GetRow(0), image->GetRow(0) + 10),
              (std::vector<int>{255, 0, 0, 0, 0, 0, 0, 0, 0, 255}));
    // A short file leaves the missing rows black, never stale memory.
    b.resize(66);
    image = load("short.bmp", b);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::vector<int>(image->GetRow(0), image->GetRow(0) + 10), std::vector<int>(10, 0));
    // A negative height gives an empty raster; compression is refused.
    b[25] = 0xFF;
    b[24] = 0xFF;
    b[23] = 0xFF;
    b[22] = 0xFE;
    image = load("topdown.bmp", b);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 0);
    // The height is still negative here, so the null result shows that compression is refused even
    // where the raster would otherwise be empty.
    b[30] = 1;
    EXPECT_EQ(load("rle.bmp", b), nullptr);
  }
  // PNM: comments anywhere, a file ending inside a comment, text files.
  {
    // The comments stand on their own lines and also directly behind a number. The byte after the
    // newline that ends 255 is already the first pixel.
    const std::string good = "P5\n# made by hand\n2 #width\n2\n# max\n255\n\x01\x02\x03\x04";
    auto image = load("c.pgm", std::vector<std::uint8_t>(good.begin(), good.end()));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetRow(1)[1], 4);
    // The reader must notice the end of the file while it skips the comment, or it would never
    // return.
    const std::string cut = "P5\n2 2\n# never ends";
    EXPECT_EQ(load("cut.pgm", std::vector<std::uint8_t>(cut.begin(), cut.end())), nullptr);
    const std::string text = "P2\n2 2\n255\n1 2 3 4\n";
    EXPECT_EQ(load("text.pgm", std::vector<std::uint8_t>(text.begin(), text.end())), nullptr);
    // A 2 by 2 colour picture needs 12 bytes and gets 3. Unlike a short BMP, which loads with
    // black rows, a short PNM fails.
    const std::string shortRow = "P6\n2 2\n255\n\x01\x02\x03";
    EXPECT_EQ(load("short.ppm", std::vector<std::uint8_t>(shortRow.begin(), shortRow.end())), nullptr);
  }
}

// TIFF layouts that libtiff would decode wrongly or not at all are errors.
TEST_F(Fixtures, TiffRefusals) {
  const std::string tiled = Make(kCases[sizeof kCases / sizeof kCases[0] - 1]);
  // The loader is used directly, not through the registry, so that its own error text can be
  // checked. Accept gets the first 256 bytes, and Load then continues with the same open file.
  TIFFLoader loader;
  std::FILE* f = std::fopen(tiled.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned char header[256] = {};
  ASSERT_EQ(std::fread(header, 1, 256, f), 256u);
  ASSERT_TRUE(loader.Accept(f, header, CdnString::FromUtf8(tiled)));
  EXPECT_EQ(loader.Load(f, nullptr), nullptr);
  EXPECT_NE(loader.GetLastError().find("tiled"), std::string::npos);
  std::fclose(f);

  // A strip cut short fails the load instead of returning a partial raster.
  const std::string lzw = Make(kCases[21]);
  auto bytes = ReadBytes(lzw);
  const std::string cut = dir->Path("cut.tif");
  // Keep the header and directory (at the end for convert's files) but zero the strips.
  std::vector<std::uint8_t> damaged = bytes;
  // Bytes 8 to 207 are overwritten. The 8-byte header stays intact, so the file is still
  // recognised as TIFF and the failure comes from decoding the LZW data.
  std::fill(damaged.begin() + 8, damaged.begin() + 8 + 200, 0xFF);
  WriteBytes(cut, damaged);
  CpdnLoaderList loaders;
  std::unique_ptr<CdnImage> image(loaders.Load(CdnString::FromUtf8(cut)));
  EXPECT_EQ(image, nullptr);

  // A 4-bit palette file and a 3-sample float file are refused.
  const std::string four = dir->Path("four.tif");
  ASSERT_EQ(Shell("convert " + Quote(dir->Path("src.png")) + " -colors 8 -type Palette -depth 4 " + Quote(four)), 0);
  image.reset(loaders.Load(CdnString::FromUtf8(four)));
  EXPECT_EQ(image, nullptr);
  const std::string rgbFloat = dir->Path("rgbfloat.tif");
  ASSERT_EQ(Shell("convert " + Quote(dir->Path("src.png")) + " -depth 32 -define quantum:format=floating-point " +
                  Quote(rgbFloat)),
            0);
  // GetInfo can still describe this file, but reports pixel kind 0, the value that marks a refused
  // format in kCases too. Success of GetInfo alone therefore does not mean that Load will work.
  CpdnImageInfo info;
  ASSERT_TRUE(loaders.GetInfo(CdnString::FromUtf8(rgbFloat), &info));
  EXPECT_EQ(info.pixelKind, 0);
  image.reset(loaders.Load(CdnString::FromUtf8(rgbFloat)));
  EXPECT_EQ(image, nullptr);
}

}  // namespace

namespace {

// One registry describes TIFF, Radiance and JPEG files of different sizes,
// as an image sequence's registry does frame after frame: each answer is
// that file's own, and a described TIFF is answered again from the record.
TEST(ReaderRegistry, SizesAreEachFilesOwnAfterAKnownRecord) {
  TempDir dir;
  struct File {
    std::string path;
    int width, height, bytes;
  };
  // The expected size comes from the picture in memory, not from reading the file back. A byte
  // count of -1 means that it is not checked.
  auto save = [&](CdnImageSaver& saver, CdnImage& image, const std::string& name, int bytes) {
    const std::string path = dir.Path(name);
    EXPECT_TRUE(saver.Save(&image, CdnString::FromUtf8(path))) << name;
    return File{path, image.GetWidth(), image.GetHeight(), bytes};
  };
  CdnTIFFSaver tiff;
  CdnHDRSaver hdr;
  CdnJPGSaver jpeg;
  // The widths are chosen so that rows need padding to a multiple of 4 bytes: 30 pixels take 90
  // bytes and become 92, 7 take 21 and become 24, 101 take 303 and become 304.
  CdnImageT<CdnColor> wide(30, 10, 0), tall(7, 21, 0), photo(101, 10, 0);
  CdnImageT<CdnRGBA32> radiance(12, 5, 0);
  const File files[] = {save(tiff, wide, "wide.tif", 92 * 10), save(tiff, tall, "tall.tif", 24 * 21),
                        save(hdr, radiance, "light.hdr", -1), save(jpeg, photo, "photo.jpg", 304 * 10)};
  CpdnLoaderList registry;
  // The second round asks again after other formats have been described in between, so a size left
  // over from another file would show up.
  for (int round = 0; round < 2; ++round)
    for (const File& file : files) {
      // Starting from -1 exposes a call that returns true without setting its result.
      int width = -1, height = -1, bytes = -1;
      ASSERT_TRUE(registry.GetSize(CdnString::FromUtf8(file.path), width, height)) << file.path;
      EXPECT_EQ(width, file.width) << file.path;
      EXPECT_EQ(height, file.height) << file.path;
      ASSERT_TRUE(registry.GetByteSize(CdnString::FromUtf8(file.path), bytes)) << file.path;
      if (file.bytes >= 0) { EXPECT_EQ(bytes, file.bytes) << file.path; }
    }
  // The record of the file described last answers without the disk.
  int width = -1, height = -1;
  // This call makes the tall TIFF the file described last, which the check after its removal
  // depends on.
  ASSERT_TRUE(registry.GetSize(CdnString::FromUtf8(files[1].path), width, height));
  std::remove(files[1].path.c_str());
  // Without this reset the values of the previous call would satisfy the checks below.
  width = height = -1;
  ASSERT_TRUE(registry.GetSize(CdnString::FromUtf8(files[1].path), width, height));
  EXPECT_EQ(width, 7);
  EXPECT_EQ(height, 21);
}

}  // namespace
