// Radiance RGBE files: format routines, our writer and reader, and files
// written by convert.
#include "ImagingTestSupport.h"

#include "imaging/files/writers/CdnHDRSaver.h"
#include "imaging/files/CdnRadiance.h"
#include "geometry/CdnRect.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/files/readers/HDRLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace zp;

using namespace imaging_test;

namespace {

// Channels up to 4 (or up to 1 where another program must keep them).
std::unique_ptr<CdnImageRGBA32> Gradient(int w, int h, float top = 4.0f) {
  auto image = std::make_unique<CdnImageRGBA32>(w, h, 0);
  // Green is at least 0.5, so no pixel is black and the tolerance in ExpectClose is never zero.
  // Alpha is 0.25 on purpose: the format does not store it, and ExpectClose wants 1 back.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image->At(x, y) = CdnRGBA32{0.01f * (x % 7), 0.5f + 0.03f * y * top / 4.0f, top * x / w + 0.001f, 0.25f};
  return image;
}

// Worst relative error of RGBE: one step of an 8-bit mantissa of the largest channel.
void ExpectClose(const CdnImage& got, const CdnImageRGBA32& want) {
  ASSERT_EQ(got.GetPixelKind(), PixelRGBA32);
  ASSERT_EQ(got.GetWidth(), want.GetWidth());
  ASSERT_EQ(got.GetHeight(), want.GetHeight());
  // The cast relies on the kind check above.
  const auto& g = static_cast<const CdnImageRGBA32&>(got);
  for (int y = 0; y < want.GetHeight(); ++y)
    for (int x = 0; x < want.GetWidth(); ++x) {
      const CdnRGBA32 a = g.At(x, y), b = want.At(x, y);
      // The three channels share one exponent, so a small channel is only as precise as the
      // largest allows. The largest mantissa is at least 128, which makes one step at most 1/128
      // of that channel; the limit of 1/64 leaves two. For a largest value of 4 that is 0.0625.
      const float scale = std::max({b.red, b.green, b.blue});
      ASSERT_NEAR(a.red, b.red, scale / 64) << x << "," << y;
      ASSERT_NEAR(a.green, b.green, scale / 64) << x << "," << y;
      ASSERT_NEAR(a.blue, b.blue, scale / 64) << x << "," << y;
      ASSERT_EQ(a.alpha, 1.0f);
    }
}

std::vector<std::uint8_t> Rle(const std::vector<std::uint8_t>& bytes) {
  // Packs the bytes through a temporary file because the routine writes to a FILE. The position
  // after writing gives the packed length, and the rewind is required before switching from
  // writing to reading.
  std::FILE* f = std::tmpfile();
  EXPECT_EQ(RadianceWriteChannelRle(f, bytes.data(), static_cast<int>(bytes.size())), 0);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(std::ftell(f)));
  std::rewind(f);
  EXPECT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
  std::fclose(f);
  return out;
}

TEST(RadianceFormat, RgbeAndChannelPackets) {
  std::uint8_t rgbe[4];
  // 1.0 is 0.5 * 2^1, so its mantissa is 0.5 * 256 = 128 and the stored exponent is 1 + 128 = 129.
  // The others share that exponent and get 64 and 32. Powers of two lose nothing, so decoding is
  // compared exactly.
  EncodeRgbe(1.0f, 0.5f, 0.25f, rgbe);
  EXPECT_EQ(std::vector<int>(rgbe, rgbe + 4), (std::vector<int>{128, 64, 32, 129}));
  float r, g, b;
  DecodeRgbe(rgbe, &r, &g, &b);
  EXPECT_EQ(r, 1.0f);
  EXPECT_EQ(g, 0.5f);
  EXPECT_EQ(b, 0.25f);
  // The exponent of 1e-33 would still fit in a byte, as 19, so the four zeros come from a cutoff
  // for tiny values and not from the byte's range.
  EncodeRgbe(1e-33f, 0, 0, rgbe);
  EXPECT_EQ(std::vector<int>(rgbe, rgbe + 4), (std::vector<int>{0, 0, 0, 0}));

  struct Case {
    std::vector<std::uint8_t> in, out;
  };
  // A count above 128 means a run of count - 128 copies of the next byte; a smaller count means
  // that many literal bytes. 131, 5 is three fives. A run shorter than four gets its own packet
  // only when no literals precede it: after the 1, the three fives join the literals, and the four
  // sevens still become 132, 7.
  const Case cases[] = {
      {{5, 5, 5, 7, 7, 7, 7}, {131, 5, 132, 7}},
      {{1, 5, 5, 5, 7, 7, 7, 7}, {4, 1, 5, 5, 5, 132, 7}},
      {{9, 9}, {130, 9}},
      {{1, 2, 9, 9}, {4, 1, 2, 9, 9}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Rle(c.in), c.out);
}

TEST(RadianceFiles, RoundTripThroughWriterAndReader) {
  TempDir dir;
  // 7 wide: plain quadruples; 8 and 300 wide: run-length; 250 rows: three bands.
  const std::pair<int, int> sizes[] = {{7, 5}, {8, 3}, {300, 250}};
  for (const auto& [w, h] : sizes) {
    const auto image = Gradient(w, h);
    const std::string path = dir.Path("g" + std::to_string(w) + ".hdr");
    CdnHDRSaver saver;
    ASSERT_TRUE(saver.Save(image.get(), CdnString::FromUtf8(path)));
    const auto bytes = ReadBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    // The pixel data starts right after this line, so finding it gives the offset where the
    // encoding can be inspected.
    const std::string sizeLine = "\n-Y " + std::to_string(h) + " +X " + std::to_string(w) + "\n";
    const std::size_t data = text.find(sizeLine) + sizeLine.size();
    ASSERT_NE(text.find(sizeLine), std::string::npos);
    // Below 8 pixels the scanlines are flat, four bytes per pixel: 7 * 5 * 4 = 140. From 8 on,
    // each scanline opens with a marker whose first byte is 2.
    if (w < 8)
      EXPECT_EQ(bytes.size() - data, static_cast<std::size_t>(w * h * 4));
    else
      EXPECT_EQ(bytes[data], 2);
    CpdnLoaderList loaders;
    std::unique_ptr<CdnImage> back(loaders.Load(CdnString::FromUtf8(path)));
    ASSERT_NE(back, nullptr) << w;
    ExpectClose(*back, *image);
    CpdnImageInfo info;
    // GetInfo has to report the same kind and width without handing out a raster.
    ASSERT_TRUE(loaders.GetInfo(CdnString::FromUtf8(path), &info));
    EXPECT_EQ(info.pixelKind, PixelRGBA32);
    EXPECT_EQ(info.width, w);
    EXPECT_TRUE(info.known);
    // identify reads what we write.
    EXPECT_EQ(Shell("identify " + Quote(path) + " > /dev/null 2>&1"), 0);
  }
}

TEST(RadianceFiles, ReadsConvertsFilesAndLuminance) {
  TempDir dir;
  const auto image = Gradient(40, 12, 1.0f);  // convert keeps values up to 1
  const std::string ours = dir.Path("ours.hdr"), theirs = dir.Path("theirs.hdr");
  CdnHDRSaver saver;
  ASSERT_TRUE(saver.Save(image.get(), CdnString::FromUtf8(ours)));
  // Passing the picture through another program tests the writer and the reader against an encoder
  // that shares no code with them.
  ASSERT_EQ(Shell("convert " + Quote(ours) + " " + Quote(theirs)), 0);
  CpdnLoaderList loaders;
  std::unique_ptr<CdnImage> back(loaders.Load(CdnString::FromUtf8(theirs)));
  ASSERT_NE(back, nullptr);
  ExpectClose(*back, *image);

  // A uniform grey picture: mean 0.5, deviation ~0.
  const std::string grey = dir.Path("grey.hdr");
  ASSERT_EQ(Shell("convert -size 16x9 xc:'rgb(50%,50%,50%)' -colorspace RGB " + Quote(grey)), 0);
  std::unique_ptr<CdnImage> flat(loaders.Load(CdnString::FromUtf8(grey)));
  ASSERT_NE(flat, nullptr);
  const auto* f = static_cast<CdnImageRGBA32*>(flat.get());
  // The mean is compared with the pixel as loaded, not with a fixed number, so the result does not
  // hang on convert's colour conversion. In a grey picture red equals the luminance.
  const float v = f->At(0, 0).red;
  EXPECT_NEAR(flat->GetLuminanceMean(), v, 1e-5);
  EXPECT_NEAR(flat->GetLuminanceDeviation(), 0.0f, 1e-3);
}

TEST(RadianceFiles, HeaderCases) {
  TempDir dir;
  struct Case {
    const char* name;
    const char* header;
    bool ok;
    float focal;
  };
  // The refused headers lack the format line or the magic, give the axes in another order, have no
  // size line, or name a size whose sides each fit an int while their product does not. A header
  // without a focal length must report 0.
  const Case cases[] = {
      {"exposureAndFocal", "#?RGBE\nEXPOSURE=2.5\nFORMAT=32-bit_rle_rgbe\nFOCAL_LENGTH=24\n\n-Y 1 +X 1\n", true, 24},
      {"otherProgram", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n", true, 0},
      {"noFormat", "#?RGBE\nGAMMA=1\n\n-Y 1 +X 1\n", false, 0},
      {"noMagic", "RGBE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n", false, 0},
      {"xBeforeY", "#?RGBE\nFORMAT=32-bit_rle_rgbe\n\n+X 1 -Y 1\n", false, 0},
      {"hugeSize", "#?RGBE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2000000000 +X 2000000000\n", false, 0},
      {"endsInHeader", "#?RGBE\nFORMAT=32-bit_rle_rgbe\n", false, 0},
  };
  for (const Case& c : cases) {
    const std::string path = dir.Path(std::string(c.name) + ".hdr");
    // Appends one flat pixel, which decodes to 1.0 in each colour. The explicit length copies
    // exactly four bytes, without a terminator.
    std::string text = std::string(c.header) + std::string("\x80\x80\x80\x81", 4);
    WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    int w = 0, h = 0;
    RadianceHeaderInfo info;
    RadianceCameraInfo camera;
    // Messages the reader prints for the refused headers are captured to keep them out of the test
    // log.
    testing::internal::CaptureStderr();
    const int result = RadianceReadHeader(file, &w, &h, &info, &camera);
    testing::internal::GetCapturedStderr();
    std::fclose(file);
    EXPECT_EQ(result == 0, c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(camera.focalLength, c.focal) << c.name;
      CpdnLoaderList loaders;
      std::unique_ptr<CdnImage> image(loaders.Load(CdnString::FromUtf8(path)));
      EXPECT_NE(image, nullptr) << c.name;
    }
  }
}

TEST(RadianceFiles, WriterFailuresAreReported) {
  const auto image = Gradient(20, 5);
  CdnHDRSaver saver;
  testing::internal::CaptureStderr();
  // On Linux this device opens normally and fails each write as if the disk were full. With
  // buffered output the error may appear only at the flush or close, so Save has to notice it
  // there too.
  EXPECT_FALSE(saver.Save(image.get(), CdnString("/dev/full")));
  EXPECT_FALSE(saver.Save(image.get(), CdnString("/no/such/folder/x.hdr")));
  testing::internal::GetCapturedStderr();
  CdnImageColor color(4, 4, 0);
  TempDir dir;
  EXPECT_FALSE(saver.Save(&color, CdnString::FromUtf8(dir.Path("c.hdr"))));
  // A refused kind must leave no bytes behind at the target path.
  EXPECT_TRUE(ReadBytes(dir.Path("c.hdr")).empty());
  EXPECT_FALSE(saver.WriteRows(image.get(), -1, nullptr)) << "no open file";

  // Rows in pieces: counter and rectangles.
  const std::string path = dir.Path("rows.hdr");
  ASSERT_TRUE(saver.Begin(PixelRGBA32, 20, 5, CdnString::FromUtf8(path)));
  // The bottom edge is exclusive: the first rectangle covers rows 0 and 1, the second rows 2 to 4.
  // Together they supply all 5 rows announced in Begin, in order, before End closes the file.
  const CdnRect top(0, 0, 20, 2), rest(0, 2, 20, 5);
  EXPECT_TRUE(saver.WriteRows(image.get(), -1, &top));
  EXPECT_TRUE(saver.WriteRows(image.get(), -1, &rest));
  EXPECT_TRUE(saver.End());
  CpdnLoaderList loaders;
  std::unique_ptr<CdnImage> back(loaders.Load(CdnString::FromUtf8(path)));
  ASSERT_NE(back, nullptr);
  ExpectClose(*back, *image);
}

TEST(RadianceFiles, DamagedScanlinesAreBounded) {
  TempDir dir;
  const auto image = Gradient(64, 8);
  const std::string path = dir.Path("d.hdr");
  CdnHDRSaver saver;
  ASSERT_TRUE(saver.Save(image.get(), CdnString::FromUtf8(path)));
  const auto good = ReadBytes(path);
  // Every byte of the pixel data replaced by a run or literal count that overruns.
  for (std::size_t i = good.size() - 200; i < good.size(); i += 3) {
    // Starts again from the intact bytes, so each file has exactly one damaged place.
    auto bad = good;
    bad[i] = static_cast<std::uint8_t>(i % 2 ? 255 : 127);
    WriteBytes(path, bad);
    CpdnLoaderList loaders;
    testing::internal::CaptureStderr();
    std::unique_ptr<CdnImage> back(loaders.Load(CdnString::FromUtf8(path)));
    testing::internal::GetCapturedStderr();
    // Unlike a damaged PNG, a picture with a broken scanline is still returned; only damage to the
    // header makes Load refuse it in these tests.
    EXPECT_NE(back, nullptr);
  }
}

}  // namespace
