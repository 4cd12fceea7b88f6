// PNG textures: every colour layout a texture comes in decodes to the texels
// written, bottom-up; grey, cut, damaged and oversized files are refused with
// their reason; and the program colours its points from a PNG named with a
// blank in its MTL library.

#include "converters/CJpegTexture.h"
#include "converters/CLasReader.h"

#include "ConvertersTestSupport.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <png.h>
#include <zlib.h>

using namespace converters;
using namespace converters_test;

namespace png_texture {

const std::string kPngProgram = DN_MESHTOPOINTS;

/// How a fixture is stored.
struct PngLayout {
  const char* name;
  int colorType;  // PNG_COLOR_TYPE_*
  int depth;
  bool interlaced;
  bool transparency = false;  // a palette's tRNS chunk
};

/// Writes `image` (RGB, top row first) in `layout`: grey layouts take the
/// red channel, alpha is 0x80, palette images index the image's distinct
/// colours, 16-bit samples repeat the 8-bit one in both bytes.
bool MakePng(const Raster& image, const PngLayout& layout, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, image.width, image.height, layout.depth, layout.colorType,
               layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  std::vector<int> indices;
  for (int i = 0; i < image.width * image.height; ++i) {
    const uint8_t* p = &image.pixels[static_cast<size_t>(i) * 3];
    size_t k = 0;
    while (k < palette.size() && (palette[k].red != p[0] || palette[k].green != p[1] || palette[k].blue != p[2]))
      ++k;
    if (k == palette.size()) palette.push_back({p[0], p[1], p[2]});
    indices.push_back(static_cast<int>(k));
  }
  std::vector<png_byte> alphas(palette.size(), 0x80);
  if (layout.colorType == PNG_COLOR_TYPE_PALETTE)
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (layout.colorType == PNG_COLOR_TYPE_PALETTE && layout.transparency)
    png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
  png_write_info(png, info);
  if (layout.depth < 8) png_set_packing(png);
  if (layout.interlaced) png_set_interlace_handling(png);
  const int channels = layout.colorType == PNG_COLOR_TYPE_RGB          ? 3
                       : layout.colorType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                       : layout.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                       : 1;
  const int bytes = layout.depth == 16 ? 2 : 1;
  std::vector<png_byte> rows(static_cast<size_t>(image.width) * image.height * channels * bytes);
  std::vector<png_bytep> rowPointers;
  for (int y = 0; y < image.height; ++y) {
    png_bytep row = rows.data() + static_cast<size_t>(y) * image.width * channels * bytes;
    rowPointers.push_back(row);
    for (int x = 0; x < image.width; ++x) {
      const int i = y * image.width + x;
      const uint8_t* p = &image.pixels[static_cast<size_t>(i) * 3];
      uint8_t samples[4];
      int n = 0;
      if (layout.colorType == PNG_COLOR_TYPE_PALETTE) {
        samples[n++] = static_cast<uint8_t>(indices[static_cast<size_t>(i)]);
      } else if (channels >= 3) {
        samples[n++] = p[0];
        samples[n++] = p[1];
        samples[n++] = p[2];
      } else {
        samples[n++] = p[0];
      }
      if (layout.colorType & PNG_COLOR_MASK_ALPHA) samples[n++] = 0x80;
      for (int c = 0; c < n; ++c)
        for (int b = 0; b < bytes; ++b)
          row[(x * channels + c) * bytes + b] = samples[c];
    }
  }
  png_write_image(png, rowPointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

const PngLayout kRgb{"RGB", PNG_COLOR_TYPE_RGB, 8, false};

}  // namespace png_texture

// Each layout of the block image decodes to its colours, the image's last
// row first, with the loading message of a JPEG texture.
TEST(PngTexture, EveryColourLayoutGivesTheWrittenTexelsBottomUp) {
  using namespace png_texture;
  TempDir dir;
  const Raster image = BlockImage();
  const PngLayout layouts[] = {
      kRgb,
      {"RGB with alpha", PNG_COLOR_TYPE_RGB_ALPHA, 8, false},
      {"16-bit RGB", PNG_COLOR_TYPE_RGB, 16, false},
      {"16-bit RGB with alpha", PNG_COLOR_TYPE_RGB_ALPHA, 16, false},
      {"palette", PNG_COLOR_TYPE_PALETTE, 8, false},
      {"4-bit palette", PNG_COLOR_TYPE_PALETTE, 4, false},
      {"palette with transparency", PNG_COLOR_TYPE_PALETTE, 8, false, true},
      {"interlaced RGB", PNG_COLOR_TYPE_RGB, 8, true},
  };
  for (const PngLayout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    const std::string path = dir / "blocks.png";
    ASSERT_TRUE(MakePng(image, layout, path));
    const std::string log = dir / "log.txt";
    std::FILE* messages = std::fopen(log.c_str(), "w");
    ASSERT_TRUE(messages);
    CJpegTexture texture;
    std::string reason;
    const CJpegTexture::Result result = texture.Decode(path, messages, reason);
    std::fclose(messages);
    ASSERT_EQ(result, CJpegTexture::Result::Decoded) << reason;
    EXPECT_EQ(ReadFile(log), "loading " + path + " 16 8\n");
    ASSERT_EQ(texture.width, 16);
    ASSERT_EQ(texture.height, 8);
    EXPECT_TRUE(texture.damage.empty());
    int different = 0;
    for (int row = 0; row < 8; ++row)
      for (int x = 0; x < 16 * 3; ++x)
        different +=
            texture.rgb[static_cast<size_t>(row * 48 + x)] != image.pixels[static_cast<size_t>((7 - row) * 48 + x)];
    EXPECT_EQ(different, 0);
  }
}

// What a PNG texture cannot give is refused with its reason and no texels:
// grey layouts as a grey JPEG is, a file cut inside its image data, a
// damaged chunk, a header claiming more picture than the file can hold.
TEST(PngTexture, GreyCutDamagedAndOversizedFilesGiveNoTexels) {
  using namespace png_texture;
  TempDir dir;
  ASSERT_TRUE(MakePng(BlockImage(), {"grey", PNG_COLOR_TYPE_GRAY, 8, false}, dir / "grey.png"));
  ASSERT_TRUE(MakePng(BlockImage(), {"grey with alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false}, dir / "greyalpha.png"));
  ASSERT_TRUE(MakePng(BlockImage(), kRgb, dir / "whole.png"));
  const std::string whole = ReadFile(dir / "whole.png");
  const size_t idat = whole.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  WriteFile(dir / "cut.png", whole.substr(0, idat + 10));
  std::string damaged = whole;
  damaged[idat + 6] = static_cast<char>(damaged[idat + 6] ^ 0x55);  // the chunk's checksum no longer holds
  WriteFile(dir / "damaged.png", damaged);
  // 20000 x 20000 texels in a file of some hundred bytes.
  std::string oversized = whole;
  const unsigned char size[8] = {0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20};
  oversized.replace(16, 8, reinterpret_cast<const char*>(size), 8);
  const uint32_t crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(oversized.data() + 12), 17));  // "IHDR" and its data
  for (int i = 0; i < 4; ++i)
    oversized[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
  WriteFile(dir / "oversized.png", oversized);

  struct Case {
    const char* file;
    CJpegTexture::Result result;
    const char* reason;  // empty: any
  };
  const Case cases[] = {
      {"grey.png", CJpegTexture::Result::NotRgb, "a greyscale image, not RGB"},
      {"greyalpha.png", CJpegTexture::Result::NotRgb, "a greyscale image, not RGB"},
      {"cut.png", CJpegTexture::Result::Corrupt, "the file is cut short"},
      {"damaged.png", CJpegTexture::Result::Corrupt, ""},
      {"oversized.png", CJpegTexture::Result::Corrupt, "the image is larger than its file can hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CJpegTexture texture;
    std::string reason;
    EXPECT_EQ(texture.Decode(dir / c.file, nullptr, reason), c.result);
    if (*c.reason)
      EXPECT_EQ(reason, c.reason);
    else
      EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(texture.rgb.empty());
    EXPECT_EQ(texture.width, 0);
  }
}

// The client's export writes PNG textures, and other writers name them with
// blanks: "map_Kd tex/wand farbe.png" is read whole and its colours reach
// the points, with nothing to warn.
TEST(PngTexture, ProgramColoursPointsFromAPngNamedWithABlank) {
  using namespace png_texture;
  TempDir dir;
  std::filesystem::create_directory(dir / "tex");
  const Raster image = BlockImage();
  ASSERT_TRUE(MakePng(image, kRgb, dir / "tex/wand farbe.png"));
  WriteFile(dir / "m.mtl", "newmtl wall\nKd 1 1 1\nmap_Kd tex/wand farbe.png \n");
  const float uv[3][2] = {{0.1f, 0.1f}, {0.9f, 0.1f}, {0.4f, 0.9f}};
  std::string obj = "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n";
  for (const auto& t : uv)
    obj += "vt " + std::to_string(t[0]) + " " + std::to_string(t[1]) + "\n";
  WriteFile(dir / "wall.obj", obj + "usemtl wall\nf 1/1 2/2 3/3\n");
  const RunResult run = RunProgram({kPngProgram, dir / "wall.obj", dir / "wall.las"}, dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("loading " + dir / "tex/wand farbe.png" + " 16 8\n"), std::string::npos) << run.out;
  CLasReader reader;
  ASSERT_TRUE(reader.Open(dir / "wall.las")) << reader.LastError();
  CLasPointRecord p;
  int n = 0;
  while (reader.ReadPoint(p)) {
    ASSERT_LT(n, 3);
    const std::array<int, 3> expected = ExpectedColour(image, uv[n][0], uv[n][1]);
    EXPECT_EQ((std::array<int, 3>{p.red, p.green, p.blue}), expected) << "point " << n;
    ++n;
  }
  EXPECT_EQ(n, 3);
}
