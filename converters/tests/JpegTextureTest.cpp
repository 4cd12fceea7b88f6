// Decoding JPEG textures: bottom-up texels equal to what djpeg decodes, grey
// and broken files, files claiming more picture than they hold, and the
// texel a texture coordinate picks.

#include "converters/CJpegTexture.h"

#include "ConvertersTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace converters;
using namespace converters_test;

TEST(JpegTexture, TexelsAreDjpegsRowsBottomUp) {
  TempDir dir;
  const std::string jpeg = dir / "blocks.jpg";
  ASSERT_TRUE(MakeJpeg(BlockImage(), jpeg, dir.Path()));
  const Raster decoded = DecodeWithDjpeg(jpeg, dir.Path());
  ASSERT_EQ(decoded.width, 16);

  CJpegTexture texture;
  std::string reason;
  ASSERT_EQ(texture.Decode(jpeg, nullptr, reason), CJpegTexture::Result::Decoded) << reason;
  ASSERT_EQ(texture.width, 16);
  ASSERT_EQ(texture.height, 8);
  bool same = true;
  for (int row = 0; row < 8; ++row)
    for (int x = 0; x < 16 * 3; ++x)
      same = same && texture.rgb[row * 48 + x] == decoded.pixels[(7 - row) * 48 + x];
  EXPECT_TRUE(same);
}

TEST(JpegTexture, LoadingMessageGivesPathAndSize) {
  TempDir dir;
  const std::string jpeg = dir / "blocks.jpg";
  ASSERT_TRUE(MakeJpeg(BlockImage(), jpeg, dir.Path()));
  const std::string log = dir / "log.txt";
  std::FILE* messages = std::fopen(log.c_str(), "w");
  ASSERT_TRUE(messages);
  CJpegTexture texture;
  std::string reason;
  EXPECT_EQ(texture.Decode(jpeg, messages, reason), CJpegTexture::Result::Decoded);
  std::fclose(messages);
  EXPECT_EQ(ReadFile(log), "loading " + jpeg + " 16 8\n");
}

TEST(JpegTexture, GreyMissingAndBrokenFilesGiveNoTexels) {
  TempDir dir;
  const std::string grey = dir / "grey.jpg";
  ASSERT_TRUE(MakeJpeg(GreyImage(), grey, dir.Path()));
  const std::string good = dir / "blocks.jpg";
  ASSERT_TRUE(MakeJpeg(BlockImage(), good, dir.Path()));
  const std::string bytes = ReadFile(good);
  WriteFile(dir / "garbage.jpg", "this is no JPEG at all");
  WriteFile(dir / "headerOnly.jpg", bytes.substr(0, 20));
  std::string corruptScan = bytes;
  for (size_t i = corruptScan.size() / 2; i + 2 < corruptScan.size(); ++i)
    corruptScan[i] = '\xFF';
  WriteFile(dir / "scan.jpg", corruptScan);

  struct Case {
    std::string path;
    CJpegTexture::Result result;
  };
  const Case cases[] = {{"", CJpegTexture::Result::NoTexture},
                        {dir / "none.jpg", CJpegTexture::Result::Missing},
                        {grey, CJpegTexture::Result::NotRgb},
                        {dir / "garbage.jpg", CJpegTexture::Result::Corrupt},
                        {dir / "headerOnly.jpg", CJpegTexture::Result::Corrupt}};
  for (const Case& c : cases) {
    CJpegTexture texture;
    std::string reason;
    EXPECT_EQ(texture.Decode(c.path, nullptr, reason), c.result) << c.path;
    EXPECT_TRUE(texture.rgb.empty()) << c.path;
    EXPECT_EQ(reason.empty(), c.result == CJpegTexture::Result::NoTexture) << c.path << ": " << reason;
  }
  // Bad data inside the scan: the decoder either recovers or stops; never
  // half a texture.
  CJpegTexture texture;
  std::string reason;
  const CJpegTexture::Result r = texture.Decode(dir / "scan.jpg", nullptr, reason);
  if (r == CJpegTexture::Result::Decoded)
    EXPECT_EQ(texture.rgb.size(), 16u * 8u * 3u);
  else
    EXPECT_TRUE(texture.rgb.empty());
}

namespace {

/// `bytes` with the frame header's size set to width x height.
std::string WithClaimedSize(std::string bytes, int width, int height) {
  for (size_t i = 2; i + 9 < bytes.size();) {
    const auto marker = static_cast<uint8_t>(bytes[i + 1]);
    if (marker == 0xC0 || marker == 0xC2) {
      bytes[i + 5] = static_cast<char>(height >> 8);
      bytes[i + 6] = static_cast<char>(height & 0xFF);
      bytes[i + 7] = static_cast<char>(width >> 8);
      bytes[i + 8] = static_cast<char>(width & 0xFF);
      return bytes;
    }
    i += 2 + (static_cast<size_t>(static_cast<uint8_t>(bytes[i + 2])) << 8) + static_cast<uint8_t>(bytes[i + 3]);
  }
  ADD_FAILURE() << "no frame header";
  return bytes;
}

}  // namespace

// A small file whose header claims a picture its data cannot describe is
// refused before the decoder or the texels get a buffer of the claimed size;
// decoding it would spend seconds making up the missing blocks.
TEST(JpegTexture, FileClaimingMorePictureThanItHoldsIsRefused) {
  TempDir dir;
  const std::string baseline = dir / "blocks.jpg";
  ASSERT_TRUE(MakeJpeg(BlockImage(), baseline, dir.Path()));
  const std::string progressive = dir / "progressive.jpg";
  ASSERT_EQ(RunProgram({"jpegtran", "-progressive", "-outfile", progressive, baseline}, dir.Path()).exitCode, 0);

  struct Case {
    const char* name;
    std::string source;
    int width, height;
  };
  const Case cases[] = {{"baseline", baseline, 4000, 4000},
                        {"baseline-wide", baseline, 65000, 8},
                        {"progressive", progressive, 5000, 5000},
                        {"progressive-huge", progressive, 65000, 65000}};
  for (const Case& c : cases) {
    const std::string path = dir / (std::string("claims-") + c.name + ".jpg");
    WriteFile(path, WithClaimedSize(ReadFile(c.source), c.width, c.height));
    CJpegTexture texture;
    std::string reason;
    EXPECT_EQ(texture.Decode(path, nullptr, reason), CJpegTexture::Result::Corrupt) << c.name;
    EXPECT_EQ(reason, "the image is larger than its file can hold") << c.name;
    EXPECT_TRUE(texture.rgb.empty()) << c.name;
    EXPECT_EQ(texture.width, 0) << c.name;
  }
  // The same files at their own size still decode.
  for (const std::string& path : {baseline, progressive}) {
    CJpegTexture texture;
    std::string reason;
    EXPECT_EQ(texture.Decode(path, nullptr, reason), CJpegTexture::Result::Decoded) << path << ": " << reason;
    EXPECT_EQ(texture.rgb.size(), 16u * 8u * 3u) << path;
  }
}

TEST(JpegTexture, TexelOfCoordinatesClampsAndKeepsInside) {
  CJpegTexture texture;
  texture.width = 4;
  texture.height = 2;
  for (int i = 0; i < 8; ++i)
    texture.rgb.insert(texture.rgb.end(), {uint8_t(i), 0, 0});
  struct Case {
    float u, v;
    int texel;  // row * 4 + column, row 0 at the bottom
  };
  const Case cases[] = {
      {0.0f, 0.0f, 0},   {0.3f, 0.2f, 1},
      {0.99f, 0.49f, 3}, {0.25f, 0.5f, 5},
      {1.5f, -0.2f, 3},  // taken as (1, 0): last column, bottom row
      {1.0f, 1.0f, 7},   // exactly 1: the last texel
      {-3.0f, 7.0f, 4},  {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(texture.Texel(c.u, c.v)[0], c.texel) << c.u << ", " << c.v;
}
