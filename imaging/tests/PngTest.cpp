// PNG reader and writer against ImageMagick's decoding and pngcheck.
#include "imaging/files/CdnFileOpen.h"
#include "imaging/files/writers/CdnPNGSaver.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "ImagingTestSupport.h"
#include "framework/tests/ExternalResultCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

using namespace zp;

using namespace imaging_test;

namespace {

CdnString PngPath(const std::string& p) { return CdnString::FromUtf8(p); }

// Samples of a file as ImageMagick decodes it: RGBA, 8 or 16 bits, 16-bit
// values little-endian.
std::vector<std::uint8_t> Reference(const TempDir& dir, const std::string& png, int depth) {
  // Each call overwrites the same raw file, so it is read back before returning. The rgba: output
  // has four samples per pixel whatever the PNG's own layout.
  const std::string raw = dir.Path("ref.raw");
  EXPECT_EQ(dntest::RunExternal(
                "convert " + Quote(png) + " -depth " + std::to_string(depth) + " -endian LSB rgba:" + Quote(raw), {png},
                {raw})
                .status,
            0);
  return ReadBytes(raw);
}

// One PNG layout to produce, together with the raster kind the reader must make of it.
struct Layout {
  int colorType, depth;
  const char* options;      // how ImageMagick makes the file
  int kind;                 // raster the reader makes, 0 refused
  const char* format = "";  // output prefix (PNG8: keeps a palette's transparency)
};

// DamagedFilesGiveNull takes entry 5, the 8-bit RGB file, by index, so new rows must not shift it.
// Grey below 8 bits is expanded to Gray8, and grey with alpha loses its alpha and reads as plain
// grey.
const Layout kLayouts[] = {
    {0, 1, "-colorspace gray -posterize 2", PixelGray8},
    {0, 2, "-colorspace gray -posterize 4", PixelGray8},
    {0, 4, "-colorspace gray -posterize 16", PixelGray8},
    {0, 8, "-colorspace gray", PixelGray8},
    {0, 16, "-colorspace gray", PixelGray16},
    {2, 8, "", PixelColor},
    {2, 16, "", PixelColor16},
    {3, 8, "-colors 12", PixelColor},
    {3, 4, "-colors 12", PixelColor},
    {3, 2, "-colors 4", PixelColor},
    {3, 8, "-alpha set -channel A -fx i/w +channel -colors 12", PixelRGBA, "PNG8:"},
    {4, 8, "-colorspace gray -alpha set -channel A -fx i/w +channel", PixelGray8},
    {4, 16, "-colorspace gray -alpha set -channel A -fx i/w +channel", PixelGray16},
    {6, 8, "-alpha set -channel A -fx i/w +channel", PixelRGBA},
    {6, 16, "-alpha set -channel A -fx i/w +channel", PixelRGBA16},
};

// The size is 13 by 7 so that rows of 1, 2 and 4 bits end inside a byte, and so that each of the
// seven interlace passes holds pixels. The name carries only colour type, depth and interlace, so
// the two 8-bit palette rows share a path and each file has to be used before the next one is
// made.
std::string MakeFixture(const TempDir& dir, const Layout& l, bool interlace = false) {
  const std::string png =
      dir.Path("t_" + std::to_string(l.colorType) + "_" + std::to_string(l.depth) + (interlace ? "i" : "") + ".png");
  // Colour type and bit depth are forced because ImageMagick otherwise picks a layout from the
  // picture's content.
  EXPECT_EQ(dntest::RunExternal("convert -size 13x7 gradient:red-blue " + std::string(l.options) +
                                    (interlace ? " -interlace PNG" : "") +
                                    " -define png:color-type=" + std::to_string(l.colorType) +
                                    " -define png:bit-depth=" + std::to_string(l.depth) + " " + l.format + Quote(png),
                                {}, {png})
                .status,
            0);
  return png;
}

// Channel c (0 red, 1 green, 2 blue, 3 alpha) of pixel (x, y) of the raster.
unsigned RasterChannel(const CdnImage& im, int x, int y, int c) {
  const std::uint8_t* row = im.GetRow(y);
  // Callers ask in the file's order, red first, and the index is turned into the raster's order
  // here. A grey raster answers every channel with its single value. Channel 3 needs a raster of
  // four channels.
  const int n = im.GetChannelCount();
  const int bytes = im.GetBitsPerChannel() / 8;
  if (n == 1)
    c = 0;
  else if (c < 3)
    c = 2 - c;  // stored blue, green, red
  // The offset counts samples first and bytes last: red of pixel 2 in a 16-bit RGB row is (2 * 3 +
  // 2) * 2 = 16.
  const std::uint8_t* p = row + (static_cast<std::size_t>(x) * n + c) * bytes;
  if (bytes == 2) {
    // Copying the two bytes avoids a misaligned read through a cast pointer.
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  return *p;
}

void ExpectEqualToReference(const CdnImage& im, const std::vector<std::uint8_t>& ref, int depth,
                            const std::string& what) {
  const int bytes = depth / 8;
  // The loops index ref without further checks, so its size must be exact before they start. A
  // failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(ref.size(), static_cast<std::size_t>(im.GetWidth()) * im.GetHeight() * 4 * bytes) << what;
  // Channels the raster lacks are not compared. Grey is checked against the reference's red alone,
  // and alpha only where the raster has four channels.
  const int channels = im.GetChannelCount() == 1 ? 1 : im.GetChannelCount();
  for (int y = 0; y < im.GetHeight(); ++y)
    for (int x = 0; x < im.GetWidth(); ++x)
      for (int c = 0; c < channels; ++c) {
        // With 13 pixels per row, alpha of pixel (2, 1) is sample (13 + 2) * 4 + 3 = 63, which is
        // byte 63 at 8 bits and byte 126 at 16 bits.
        const std::size_t at = ((static_cast<std::size_t>(y) * im.GetWidth() + x) * 4 + c) * bytes;
        // The reference is little-endian by request, so the value is built from its bytes and does
        // not depend on the machine's byte order.
        const unsigned want = bytes == 2 ? ref[at] | ref[at + 1] << 8 : ref[at];
        ASSERT_EQ(RasterChannel(im, x, y, c), want) << what << " at " << x << "," << y << " c" << c;
      }
}

class PngTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A skip raised in SetUp also keeps the test body from running, so no test starts without the
    // tools.
    if (!HaveTool("convert") || !HaveTool("pngcheck")) GTEST_SKIP() << "needs ImageMagick and pngcheck";
  }
  TempDir dir;
  CpdnLoaderList registry;
};

// Every colour type and depth reads as ImageMagick decodes it (palette
// images as their colours, with alpha where the palette has transparency).
TEST_F(PngTest, EveryLayoutReadsAsImageMagickDecodesIt) {
  for (const Layout& l : kLayouts) {
    for (bool interlace : {false, true}) {
      const std::string what =
          std::to_string(l.colorType) + "/" + std::to_string(l.depth) + (interlace ? " interlaced" : "");
      const std::string png = MakeFixture(dir, l, interlace);
      std::unique_ptr<CdnImage> im(registry.Load(PngPath(png)));
      if (l.kind == 0) {
        EXPECT_EQ(im, nullptr) << what;
        continue;
      }
      ASSERT_NE(im, nullptr) << what;
      EXPECT_EQ(im->GetPixelKind(), l.kind) << what;
      ASSERT_EQ(im->GetWidth(), 13);
      // Files of 1, 2 and 4 bits become 8-bit rasters, so the reference is decoded at 8 bits for
      // them too.
      const int depth = l.depth == 16 ? 16 : 8;
      const auto ref = Reference(dir, png, depth);
      ExpectEqualToReference(*im, ref, depth, what);
      int kind = -1;
      CdnFilePtr f(std::fopen(png.c_str(), "rb"));
      // The kind reported from the open file must agree with the raster Load made, including RGBA
      // for a palette with transparency.
      ASSERT_TRUE(registry.GetLoader(9)->GetPixelKind(f.get(), kind));
      EXPECT_EQ(kind, l.kind) << what;
    }
  }
}

// What we write passes pngcheck and reads back equal, every kind, with and
// without interlace; float RGBA becomes 8-bit RGB.
TEST_F(PngTest, WrittenFilesPassPngcheckAndReadBack) {
  for (const Layout& l : kLayouts) {
    // Palette files load as plain colour or RGBA rasters, kinds the other rows already supply to
    // the writer.
    if (l.kind == 0 || l.colorType == 3) continue;
    std::unique_ptr<CdnImage> source(registry.Load(PngPath(MakeFixture(dir, l))));
    ASSERT_NE(source, nullptr);
    for (bool interlace : {false, true}) {
      CdnPNGSaver saver;
      saver.SetInterlace(interlace);
      const std::string out = dir.Path("out.png");
      ASSERT_TRUE(saver.Save(source.get(), PngPath(out)));
      EXPECT_EQ(dntest::RunExternal("pngcheck -q " + Quote(out), {out}).status, 0);
      std::unique_ptr<CdnImage> back(registry.Load(PngPath(out)));
      ASSERT_NE(back, nullptr);
      ASSERT_EQ(back->GetPixelKind(), source->GetPixelKind());
      // Compares only the pixel bytes, 13 * 4 * 16 / 8 = 104 for RGBA16, so padding at the end of
      // a row cannot cause a difference.
      for (int y = 0; y < source->GetHeight(); ++y)
        ASSERT_EQ(std::memcmp(back->GetRow(y), source->GetRow(y),
                              static_cast<std::size_t>(source->GetWidth()) * source->GetChannelCount() *
                                  source->GetBitsPerChannel() / 8),
                  0);
      // Reading back alone would miss a mistake that writer and reader share, such as swapped
      // channels or bytes, so ImageMagick decodes this file as well.
      if (l.colorType == 6 && l.depth == 16) {
        // First sample of a pixel in the file is the raster's red.
        ExpectEqualToReference(*source, Reference(dir, out, 16), 16, "rgba16 written");
      }
    }
  }
  CdnImageRGBA32 hdr(4, 3, 1);
  hdr.At(1, 1) = {0.5f, 0.25f, 1.0f, 1.0f};
  CdnPNGSaver saver;
  ASSERT_TRUE(saver.Save(&hdr, PngPath(dir.Path("hdr.png"))));
  std::unique_ptr<CdnImage> back(registry.Load(PngPath(dir.Path("hdr.png"))));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetPixelKind(), PixelColor);
  // Float grey has no PNG form here, and Save must answer false.
  CdnImageFloat floats(3, 3, 1);
  EXPECT_FALSE(saver.Save(&floats, PngPath(dir.Path("float.png"))));
}

TEST_F(PngTest, CompressionIsLimitedAndKept) {
  CdnImageGray8 grey(8, 8, 1);
  // Levels are limited to 0..9: 12 becomes 9 and -3 becomes 0. The limited value must still be
  // there after a save and must pass to a clone.
  const struct { int given, kept; } cases[] = {{12, 9}, {-3, 0}, {4, 4}};
  for (const auto& c : cases) {
    CdnPNGSaver saver;
    saver.SetCompression(c.given);
    ASSERT_TRUE(saver.Save(&grey, PngPath(dir.Path("c.png"))));
    EXPECT_EQ(saver.GetCompression(), c.kept);
    std::unique_ptr<CdnPNGSaver> clone(saver.Clone());
    EXPECT_EQ(clone->GetCompression(), c.kept);
  }
}

// Damaged files: accepted by the signature, refused by Load, never read past.
TEST_F(PngTest, DamagedFilesGiveNull) {
  const std::string good = MakeFixture(dir, kLayouts[5]);
  const auto bytes = ReadBytes(good);
  const std::string bad = dir.Path("bad.png");
  std::vector<std::vector<std::uint8_t>> variants;
  variants.emplace_back(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));  // cut
  auto flipped = bytes;
  // The signature takes 8 bytes and the IHDR chunk 25, so the next chunk begins at 33 and offset
  // 40 is the last byte of its type, which the checksum covers.
  flipped[40] ^= 0xFF;  // inside a chunk: checksum fails
  variants.push_back(flipped);
  auto huge = bytes;
  // Width starts at offset 16 with its highest byte first, so 13 turns into 2130706445.
  huge[16] = 0x7F;  // width in IHDR far too large (checksum fails too)
  variants.push_back(huge);
  for (const auto& v : variants) {
    WriteBytes(bad, v);
    std::unique_ptr<CdnImage> im(registry.Load(PngPath(bad)));
    EXPECT_EQ(im, nullptr);
  }
  // A damaged header: GetPixelKind answers false instead of throwing.
  auto header = bytes;
  // Offset 20 is the highest byte of the height, so the damage lies in the header that
  // GetPixelKind has to read.
  header[20] ^= 0xFF;
  WriteBytes(bad, header);
  CdnFilePtr damaged(std::fopen(bad.c_str(), "rb"));
  // Starting from -1 shows that the failing call itself sets the kind to 0.
  int kind = -1;
  EXPECT_FALSE(registry.GetLoader(9)->GetPixelKind(damaged.get(), kind));
  EXPECT_EQ(kind, 0);
  // A reused raster of the right size but another kind is left alone.
  CdnImageGray8 other(13, 7, 1);
  CdnFilePtr f(std::fopen(good.c_str(), "rb"));
  // The offered raster matches the file's 13 by 7 but is grey while the file is RGB, so the loader
  // has to return a new one.
  std::unique_ptr<CdnImage> im(registry.GetLoader(9)->Load(f.get(), &other));
  ASSERT_NE(im, nullptr);
  EXPECT_NE(im.get(), &other);
}

}  // namespace
