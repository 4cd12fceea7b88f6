// MeshToPoints run as a user runs it on inputs it converts only in part: a
// texture cut short, a grey or CMYK texture, an OBJ whose last line is cut.
// Each is warned with the file's name and the points it leaves uncoloured,
// and the LAS file is written. Material names with blanks are taken whole.

#include "converters/CLasReader.h"

#include "ConvertersTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include <jpeglib.h>

using namespace converters;
using namespace converters_test;

namespace mesh_to_points_warnings {

const std::string kWarnedProgram = DN_MESHTOPOINTS;

/// The colours of the LAS file's points, in order.
std::vector<std::array<int, 3>> PointColours(const std::string& las) {
  std::vector<std::array<int, 3>> colours;
  CLasReader reader;
  EXPECT_TRUE(reader.Open(las)) << reader.LastError();
  CLasPointRecord p;
  while (reader.ReadPoint(p))
    colours.push_back({p.red, p.green, p.blue});
  return colours;
}

/// An image of one colour.
Raster SolidImage(int width, int height, std::array<uint8_t, 3> rgb) {
  Raster image;
  image.width = width;
  image.height = height;
  for (int i = 0; i < width * height; ++i)
    image.pixels.insert(image.pixels.end(), rgb.begin(), rgb.end());
  return image;
}

/// An image of noise, which costs about as many bytes in every row of
/// blocks.
Raster NoiseImage(int width, int height) {
  Raster image;
  image.width = width;
  image.height = height;
  uint32_t state = 12345u;
  for (int i = 0; i < width * height * 3; ++i) {
    state = state * 1103515245u + 12345u;
    image.pixels.push_back(static_cast<uint8_t>(state >> 24));
  }
  return image;
}

/// A CMYK JPEG of 8 x 8 texels (cjpeg writes none).
bool MakeCmykJpeg(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = 8;
  info.image_height = 8;
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(8 * 4, 100);
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return std::fclose(file) == 0;
}

/// The JPEG's bytes up to half of its entropy-coded data (after the last
/// start-of-scan header).
std::string CutInsideTheScan(const std::string& bytes) {
  const size_t sos = bytes.rfind("\xFF\xDA");
  if (sos == std::string::npos || sos + 4 > bytes.size()) return bytes.substr(0, bytes.size() / 2);
  const size_t data = sos + 2 + (size_t(uint8_t(bytes[sos + 2])) << 8) + uint8_t(bytes[sos + 3]);
  return bytes.substr(0, data + (bytes.size() - 2 - data) / 2);
}

}  // namespace mesh_to_points_warnings

// Two textured triangles, one near the top of its texture (v = 0.95) and
// one near the bottom (v = 0.05): each case spoils the texture or the OBJ
// and names what the warning must say. The program exits 0 and writes every
// point it has.
TEST(MeshToPointsWarnings, PartlyConvertedInputIsWarnedAndStillWritten) {
  using namespace mesh_to_points_warnings;
  TempDir dir;
  ASSERT_TRUE(MakeJpeg(NoiseImage(16, 64), dir / "whole.jpg", dir.Path()));
  const std::string whole = ReadFile(dir / "whole.jpg");
  WriteFile(dir / "cut.jpg", CutInsideTheScan(whole));
  ASSERT_TRUE(MakeJpeg(GreyImage(), dir / "grey.jpg", dir.Path()));
  ASSERT_TRUE(MakeCmykJpeg(dir / "cmyk.jpg"));
  const Raster decoded = DecodeWithDjpeg(dir / "whole.jpg", dir.Path());
  // Per point, its texture coordinate (the third face repeats the first).
  const float uv[9][2] = {{0.2f, 0.95f}, {0.8f, 0.95f}, {0.5f, 0.97f}, {0.2f, 0.05f}, {0.8f, 0.05f},
                          {0.5f, 0.03f}, {0.2f, 0.95f}, {0.8f, 0.95f}, {0.5f, 0.97f}};
  const std::string faces =
      "vt 0.2 0.95\nvt 0.8 0.95\nvt 0.5 0.97\nvt 0.2 0.05\nvt 0.8 0.05\nvt 0.5 0.03\n"
      "usemtl skin\nf 1/1 2/2 3/3\nf 1/4 2/5 3/6\n";
  const std::string body = "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n" + faces;
  struct Case {
    const char* name;
    const char* texture;
    std::string obj;
    std::string warning;  // "@" the test's folder
    int points;
    int grey;  // points of a grey colour (r = g = b, not black), the rest
               // coloured as the whole texture is (-1: all black)
  };
  const Case cases[] = {
      {"cut texture", "cut.jpg", body,
       "WARNING: texture @/cut.jpg is damaged (Premature end of JPEG file); 3 points lie where its image is missing "
       "and are grey\n",
       6, 3},
      {"grey texture", "grey.jpg", body,
       "WARNING: texture @/grey.jpg is a greyscale image, not RGB; 6 points are black\n", 6, -1},
      {"CMYK texture", "cmyk.jpg", body, "WARNING: texture @/cmyk.jpg is a CMYK image, not RGB; 6 points are black\n",
       6, -1},
      {"cut OBJ", "whole.jpg", body + "f 1/1 2/2 3/",
       "WARNING: @/mesh.obj: the last line (14, \"f 1/1 2/2 3/\") is incomplete and has no line end: the file is cut "
       "short; the line is left out\n",
       6, 0},
      // A last line of the right form without its end may be cut from a
      // longer one ("f 1/1 2/2 3/3" of "f 1/1 2/2 3/3 4/4"): read and told.
      {"last line whole without its end", "whole.jpg", body + "f 1/1 2/2 3/3",
       "WARNING: @/mesh.obj: the last line (14, \"f 1/1 2/2 3/3\") has no line end: the file may be cut short\n", 9,
       0},
      {"whole file", "whole.jpg", body + "f 1/1 2/2 3/3\n", "", 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "m.mtl", std::string("newmtl skin\nmap_Kd ") + c.texture + "\n");
    const std::string obj = dir / "mesh.obj", las = dir / "mesh.las";
    std::filesystem::remove(las);
    WriteFile(obj, c.obj);
    const RunResult run = RunProgram({kWarnedProgram, obj, las}, dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string warning;
    for (char ch : c.warning)
      warning += ch == '@' ? dir.Path() : std::string(1, ch);
    EXPECT_EQ(run.err, warning);
    const std::vector<std::array<int, 3>> colours = PointColours(las);
    ASSERT_EQ(int(colours.size()), c.points);
    int grey = 0;
    for (size_t i = 0; i < colours.size(); ++i) {
      const std::array<int, 3>& rgb = colours[i];
      if (c.grey < 0) {
        EXPECT_EQ(rgb, (std::array<int, 3>{0, 0, 0})) << i;
      } else if (rgb[0] == rgb[1] && rgb[1] == rgb[2] && rgb[0] > 0) {
        ++grey;
        EXPECT_GE(i, 3u) << "the top of the texture is read";
      } else {
        EXPECT_EQ(rgb, ExpectedColour(decoded, uv[i][0], uv[i][1])) << i;
      }
    }
    if (c.grey >= 0) EXPECT_EQ(grey, c.grey);
  }
}

// "usemtl Red paint" and "usemtl Red metal" are two materials, with blanks
// around a name trimmed; the client's own names, their first blank written
// "_", still find their material.
TEST(MeshToPointsWarnings, MaterialNamesWithBlanksAreTakenWhole) {
  using namespace mesh_to_points_warnings;
  TempDir dir;
  ASSERT_TRUE(MakeJpeg(SolidImage(8, 8, {220, 20, 20}), dir / "red.jpg", dir.Path()));
  ASSERT_TRUE(MakeJpeg(SolidImage(8, 8, {20, 20, 220}), dir / "blue.jpg", dir.Path()));
  ASSERT_TRUE(MakeJpeg(SolidImage(8, 8, {20, 220, 20}), dir / "green.jpg", dir.Path()));
  WriteFile(dir / "m.mtl",
            "newmtl Red paint\nmap_Kd red.jpg\nnewmtl  Red metal \nmap_Kd blue.jpg\nnewmtl Red_glass\n"
            "map_Kd green.jpg\n");
  const std::string obj = dir / "names.obj", las = dir / "names.las";
  WriteFile(obj,
            "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 0.5\n"
            "usemtl Red paint\nf 1/1 2/1 3/1\nusemtl Red metal  \nf 1/1 2/1 3/1\nusemtl Red_glass\nf 1/1 2/1 3/1\n");
  const RunResult run = RunProgram({kWarnedProgram, obj, las}, dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::array<int, 3>> colours = PointColours(las);
  ASSERT_EQ(colours.size(), 9u);
  auto near = [](const std::array<int, 3>& rgb, int r, int g, int b) {
    return std::abs(rgb[0] - r) <= 8 && std::abs(rgb[1] - g) <= 8 && std::abs(rgb[2] - b) <= 8;
  };
  for (size_t i = 0; i < 9; ++i) {
    const bool ok = i < 3   ? near(colours[i], 220, 20, 20)
                    : i < 6 ? near(colours[i], 20, 20, 220)
                            : near(colours[i], 20, 220, 20);
    EXPECT_TRUE(ok) << "point " << i << ": " << colours[i][0] << " " << colours[i][1] << " " << colours[i][2];
  }
}
