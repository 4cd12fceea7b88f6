// The MeshToPoints program run as a user runs it: its messages, exit codes
// and LAS files, read back with the project's reader and cross-checked with
// an independent LAS reader under Node.

#include "converters/CLasReader.h"
#include "converters/CMeshToPoints.h"

#include "ConvertersTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <sys/stat.h>

using namespace converters;
using namespace converters_test;

namespace {

const std::string kProgram = DN_MESHTOPOINTS;

struct SceneVertex {
  const char* position;  // as written in the OBJ
  std::array<int32_t, 3> quantised;
  float u, v;
};

// Rounded half away from zero from the float values: 1.234 -> 123,
// -1.236 -> -124, 0.003 -> 0.
const SceneVertex kVertices[] = {
    {"1.234 0.5 0.25", {123, 50, 25}, 0.1f, 0.1f}, {"-1.236 1 0", {-124, 100, 0}, 0.9f, 0.1f},
    {"0.003 2 -0.5", {0, 200, -50}, 0.5f, 0.9f},   {"0.5 -0.75 1", {50, -75, 100}, 1.5f, -0.2f},
    {"0.25 0.12 3", {25, 12, 300}, 0.3f, 0.6f},    {"0.75 0.37 -2", {75, 37, -200}, 0.6f, 0.3f},
    {"1 1 1", {100, 100, 100}, 1.0f, 1.0f},        {"-0.5 0.25 0.5", {-50, 25, 50}, 0.0f, 0.0f},
    {"0.12 -0.12 0", {12, -12, 0}, 0.99f, 0.49f},  {"0.2 0.2 0.2", {20, 20, 20}, 0.2f, 0.7f},
    {"0.4 0.4 0.4", {40, 40, 40}, 0.45f, 0.55f},   {"0.6 0.6 0.6", {60, 60, 60}, 0.8f, 0.2f},
    {"0.8 0.8 0.8", {80, 80, 80}, 0.1f, 0.9f},
};

struct ExpectedPoint {
  int vertex;  // from 1
  bool textured;
};

struct NodeLas {
  int exitCode = -1;
  std::string err;
  std::map<std::string, std::vector<double>> header;
  std::vector<std::array<int64_t, 6>> points;
};

/// Reads `las` with @loaders.gl/las through tests/node/read-las.cjs.
NodeLas ReadWithNode(const std::string& las, const std::string& work) {
  NodeLas result;
  const std::string node = DN_NODE_EXECUTABLE, deps = DN_LAS_NODE_DEPS;
  if (node.empty() || node.find("NOTFOUND") != std::string::npos ||
      !std::filesystem::exists(deps + "/node_modules/@loaders.gl/las")) {
    result.err = "node or @loaders.gl/las under '" + deps + "' is not installed; run scripts/install-deps.sh";
    return result;
  }
  const RunResult r =
      RunProgram({node, std::string(DN_SOURCE_DIR) + "/converters/tests/node/read-las.cjs", deps, las}, work);
  result.exitCode = r.exitCode;
  result.err = r.err;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    if (!line.empty() && (std::isalpha(static_cast<unsigned char>(line[0])))) {
      std::string key, word;
      words >> key;
      while (words >> word)
        result.header[key].push_back(std::strtod(word.c_str(), nullptr));
    } else {
      std::array<int64_t, 6> p{};
      for (int64_t& v : p)
        words >> v;
      result.points.push_back(p);
    }
  }
  return result;
}

}  // namespace

class MeshToPointsProgram : public ::testing::Test {
protected:
  /// The scene: blocks.jpg (16 x 8 coloured blocks) and grey.jpg; groups in
  /// order: faces before "usemtl" (no material), "blocks" (the four face
  /// forms, a four-corner face: two triangles), "greyish" (grey JPEG), "nosuch" (no such
  /// material: the first, blocks), "plain" (a material without texture).
  void WriteScene() {
    ASSERT_TRUE(MakeJpeg(BlockImage(), dir / "blocks.jpg", dir.Path()));
    ASSERT_TRUE(MakeJpeg(GreyImage(), dir / "grey.jpg", dir.Path()));
    WriteFile(dir / "scene.mtl",
              "# materials\nmap_Kd before-any-material.jpg\n"
              "newmtl blocks\nKd 1 1 1\nmap_Kd blocks.jpg\n"
              "newmtl greyish\nmap_Kd grey.jpg\n"
              "newmtl plain\nKd 0.5 0.5 0.5\n");
    std::string obj = "# scene\nmtllib scene.mtl\n";
    for (const SceneVertex& v : kVertices)
      obj += std::string("v ") + v.position + "\n";
    for (const SceneVertex& v : kVertices)
      obj += "vt " + std::to_string(v.u) + " " + std::to_string(v.v) + "\n";
    obj +=
        "vn 0 0 1\n"
        "f 1 2 3\n"
        "usemtl blocks\n"
        "f 4//1 5//1 6//1\n"
        "f 7/7 8/8 9/9\n"
        "f 10/10/1 11/11/1 12/12/1 13/13/1\n"
        "usemtl greyish\n"
        "f 1 2 3\n"
        "usemtl nosuch\n"
        "f -13 -12 -11\n"
        "usemtl blocks\n"
        "f 3/3 2/2 1/1\n"
        "usemtl plain\n"
        "f 4 5 6\n";
    WriteFile(dir / "scene.obj", obj);
  }

  static std::vector<ExpectedPoint> ScenePoints() {
    std::vector<ExpectedPoint> points;
    auto add = [&](std::initializer_list<int> vertices, bool textured) {
      for (int v : vertices)
        points.push_back({v, textured});
    };
    add({1, 2, 3}, false);
    add({4, 5, 6, 7, 8, 9, 10, 11, 12, 10, 12, 13, 3, 2, 1}, true);
    add({1, 2, 3}, false);
    add({1, 2, 3}, true);
    add({4, 5, 6}, false);
    return points;
  }

  TempDir dir;
};

TEST_F(MeshToPointsProgram, ConvertsTheSceneAndAnIndependentReaderAgrees) {
  WriteScene();
  const std::string obj = dir / "scene.obj", las = dir / "scene-points.las";
  const RunResult run = RunProgram({kProgram, obj, las}, dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "Loading " + obj + "\nPlz wait \nLoading objects from file: " + obj +
                         "\nnTriangles: 9\n"
                         "loading " +
                         dir / "blocks.jpg" +
                         " 16 8\n"
                         "loading " +
                         dir / "blocks.jpg" + " 16 8\n");  // once per group
  // The grey texture leaves its group's points black, and says so.
  EXPECT_EQ(run.err, "WARNING: texture " + dir / "grey.jpg" + " is a greyscale image, not RGB; 3 points are black\n");

  const std::vector<ExpectedPoint> expected = ScenePoints();
  ASSERT_EQ(expected.size(), 27u);
  EXPECT_EQ(std::filesystem::file_size(las), 227u + 26u * expected.size());
  const Raster blocks = DecodeWithDjpeg(dir / "blocks.jpg", dir.Path());
  std::vector<std::array<int64_t, 6>> want;
  for (const ExpectedPoint& e : expected) {
    const SceneVertex& v = kVertices[e.vertex - 1];
    const std::array<int, 3> rgb = e.textured ? ExpectedColour(blocks, v.u, v.v) : std::array<int, 3>{0, 0, 0};
    want.push_back({v.quantised[0], v.quantised[1], v.quantised[2], rgb[0], rgb[1], rgb[2]});
  }
  // Bounds from the quantised points: -1.236 is stored as -1.24, and so is
  // the minimum x.
  const double mins[3] = {-124 * 0.01, -75 * 0.01, -200 * 0.01};
  const double maxs[3] = {123 * 0.01, 200 * 0.01, 300 * 0.01};

  // The project's reader, field by field.
  CLasReader reader;
  ASSERT_TRUE(reader.Open(las)) << reader.LastError();
  const CLasHeader& h = reader.Header();
  EXPECT_EQ(std::string(h.fileSignature.data(), 4), "LASF");
  EXPECT_EQ(h.versionMajor * 10 + h.versionMinor, 11);
  EXPECT_EQ(h.numberOfPointRecords, expected.size());
  EXPECT_EQ(h.numberOfPointsByReturn, (std::array<uint32_t, 5>{}));
  EXPECT_EQ(h.minX, mins[0]);
  EXPECT_EQ(h.minY, mins[1]);
  EXPECT_EQ(h.minZ, mins[2]);
  EXPECT_EQ(h.maxX, maxs[0]);
  EXPECT_EQ(h.maxY, maxs[1]);
  EXPECT_EQ(h.maxZ, maxs[2]);
  CLasPointRecord p;
  for (size_t i = 0; i < want.size(); ++i) {
    ASSERT_TRUE(reader.ReadPoint(p)) << i;
    const std::array<int64_t, 6> got{p.x, p.y, p.z, p.red, p.green, p.blue};
    EXPECT_EQ(got, want[i]) << "point " << i << " (vertex " << expected[i].vertex << ")";
    EXPECT_EQ(p.returnNumber, 0);
    EXPECT_EQ(p.intensity, 0);
    EXPECT_GE(p.x * 0.01, h.minX);
    EXPECT_LE(p.x * 0.01, h.maxX);
  }
  EXPECT_FALSE(reader.ReadPoint(p));

  // @loaders.gl/las.
  const NodeLas node = ReadWithNode(las, dir.Path());
  ASSERT_EQ(node.exitCode, 0) << node.err;
  EXPECT_EQ(node.header.at("count"), std::vector<double>{27});
  EXPECT_EQ(node.header.at("format"), (std::vector<double>{2, 26, 227}));
  EXPECT_EQ(node.header.at("scale"), (std::vector<double>{0.01, 0.01, 0.01}));
  EXPECT_EQ(node.header.at("offset"), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(node.header.at("mins"), (std::vector<double>{mins[0], mins[1], mins[2]}));
  EXPECT_EQ(node.header.at("maxs"), (std::vector<double>{maxs[0], maxs[1], maxs[2]}));
  EXPECT_EQ(node.points, want);
}

TEST_F(MeshToPointsProgram, MinimumThatRoundsToZeroWarnsOfTheSignFlip) {
  const std::string obj = dir / "small.obj", las = dir / "small.las";
  WriteFile(obj, "v 0.003 1 1\nv 0.5 2 2\nv 0.25 3 3\nf 1 2 3\n");
  const RunResult run = RunProgram({kProgram, obj, las}, dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "WARNING: quantization sign flip for x min coord 0.003 -> 0. use offset or scale up\n");
  CLasReader reader;
  ASSERT_TRUE(reader.Open(las)) << reader.LastError();
  EXPECT_EQ(reader.Header().minX, 0.0);
  EXPECT_EQ(reader.Header().maxX, 50 * 0.01);
}

// A quad textured through its own "vt" indices (fewer coordinates than
// positions, as OBJ files from elsewhere have them): each corner takes the
// colour at its own coordinate, and the quad gives two triangles.
TEST_F(MeshToPointsProgram, TexturedQuadsTakeTheirCornersCoordinates) {
  ASSERT_TRUE(MakeJpeg(BlockImage(), dir / "blocks.jpg", dir.Path()));
  WriteFile(dir / "skin.mtl", "newmtl skin\nmap_Kd blocks.jpg\n");
  const std::string obj = dir / "quads.obj", las = dir / "quads.las";
  WriteFile(obj,
            "mtllib skin.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\n"
            "vt 0.1 0.1\nvt 0.9 0.1\nvt 0.9 0.9\nvt 0.1 0.9\n"
            "usemtl skin\nf 1/1 2/2 3/3 4/4\nf 2/1 5/2 6/3 3/4\n");
  const RunResult run = RunProgram({kProgram, obj, las}, dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("nTriangles: 4\n"), std::string::npos) << run.out;
  const Raster blocks = DecodeWithDjpeg(dir / "blocks.jpg", dir.Path());
  const float uv[4][2] = {{0.1f, 0.1f}, {0.9f, 0.1f}, {0.9f, 0.9f}, {0.1f, 0.9f}};
  // Corners by texture coordinate: both quads are fans 0 1 2, 0 2 3.
  const int corners[] = {0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3};
  const int positions[] = {1, 2, 3, 1, 3, 4, 2, 5, 6, 2, 6, 3};
  CLasReader reader;
  ASSERT_TRUE(reader.Open(las)) << reader.LastError();
  CLasPointRecord p;
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(reader.ReadPoint(p)) << i;
    const std::array<int, 3> rgb = ExpectedColour(blocks, uv[corners[i]][0], uv[corners[i]][1]);
    EXPECT_EQ((std::array<int, 3>{p.red, p.green, p.blue}), rgb) << "point " << i;
    const int pos = positions[i];
    const std::array<int32_t, 2> xy{pos == 2 || pos == 3 ? 100
                                    : pos >= 5           ? 200
                                                         : 0,
                                    pos == 3 || pos == 4 || pos == 6 ? 100 : 0};
    EXPECT_EQ((std::array<int32_t, 2>{p.x, p.y}), xy) << "point " << i;
  }
  EXPECT_FALSE(reader.ReadPoint(p));
}

// The program installs no hook at run time and none of what it links reports
// one missing: a conversion of a textured mesh writes no missing-hook text.
TEST_F(MeshToPointsProgram, StartsWithEveryHookItUsesInstalled) {
  WriteScene();
  const RunResult run = RunProgram({kProgram, dir / "scene.obj", dir / "scene.las"}, dir.Path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("not installed"), std::string::npos) << run.err;
}

TEST_F(MeshToPointsProgram, HelpPrintsTheUsageLine) {
  const RunResult run = RunProgram({kProgram, "--help"}, dir.Path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "usage: MeshToPoints <input.obj> [<output.las>]\n");
  EXPECT_EQ(run.err, "");
}

// An argument of an option's form is an option, and gets the usage line,
// unless a name of the folder is that argument, as the translators decide:
// a link there is a file even when it leads nowhere (read, it cannot be
// opened; written, the link is replaced by the points, nothing made where it
// led).
TEST_F(MeshToPointsProgram, AnArgumentOfAnOptionsFormIsAFileWhenItsNameIsThere) {
  WriteFile(dir / "good.obj", "v 1 2 3\nv 2 3 4\nv 3 4 5\nf 1 2 3\n");
  WriteFile(dir / "--mesh.obj", "v 1 2 3\nv 2 3 4\nv 3 4 5\nf 1 2 3\n");
  std::filesystem::create_symlink("nowhere.obj", dir / "--gone.obj");
  std::filesystem::create_symlink("nowhere.las", dir / "--link.las");
  const std::string usage = "usage: MeshToPoints <input.obj> [<output.las>]\n";
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string err;
    const char* written;
  } cases[] = {
      {{"--version"}, 255, "MeshToPoints: no such option or file '--version'; " + usage, nullptr},
      {{"good.obj", "--output.las"}, 255, "MeshToPoints: no such option or file '--output.las'; " + usage, nullptr},
      {{"--gone.obj"}, 254, "MeshToPoints: cannot open OBJ file '--gone.obj': No such file or directory\n", nullptr},
      {{"--mesh.obj"}, 0, "", "--mesh.las"},
      {{"good.obj", "--link.las"}, 0, "", "--link.las"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    // Run in the folder, the names relative to it.
    std::vector<std::string> argv{"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", dir.Path(), kProgram};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const RunResult run = RunProgram(argv, dir.Path());
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, c.err);
    if (c.written) EXPECT_EQ(ReadFile(dir / c.written).rfind("LASF", 0), 0u);
  }
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "--link.las"));
  for (const char* name : {"--version.las", "--output.las", "--gone.las", "nowhere.las"})
    EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
}

// The points go only under the extension of their format, in any case: an
// output of another extension or of none is refused, nothing written.
TEST_F(MeshToPointsProgram, AnOutputOfAnotherExtensionIsRefused) {
  WriteFile(dir / "good.obj", "v 1 2 3\nv 2 3 4\nv 3 4 5\nf 1 2 3\n");
  const struct {
    const char* name;
    bool written;
  } cases[] = {{"d.txt", false}, {"d", false}, {"d.las.obj", false}, {"d.LAS", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string output = dir / c.name;
    const RunResult run = RunProgram({kProgram, dir / "good.obj", output}, dir.Path());
    if (c.written) {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(ReadFile(dir / c.name).rfind("LASF", 0), 0u);
      continue;
    }
    EXPECT_EQ(run.exitCode, 253);
    EXPECT_EQ(run.err, "MeshToPoints: cannot write LAS file '" + output +
                           "': MeshToPoints writes only files of the extension .las; nothing written\n");
    EXPECT_FALSE(std::filesystem::exists(dir / c.name));
  }
}

// An OBJ file of UTF-16 or UTF-32 text (with a byte order mark or without)
// is read as its UTF-8 text is, as the translators read it: the same points,
// the same refusal of a bad line, named by the same number.
TEST_F(MeshToPointsProgram, AWideTextMeshIsReadAsItsUtf8Text) {
  const auto wide = [](const std::string& text, int bytes, bool big, bool mark) {
    std::string out;
    const auto put = [&](char32_t c) {
      for (int k = 0; k < bytes; ++k)
        out += char((c >> (8 * (big ? bytes - 1 - k : k))) & 0xFF);
    };
    if (mark) put(0xFEFF);
    for (char c : text)
      put(char32_t(static_cast<unsigned char>(c)));
    return out;
  };
  const std::string mesh = "v 1 2 3\r\nv 2 3 4\nv 3 4 5\nv 4 5 6\nf 1 2 3 4\n";
  const std::string bad = "v 1 2 3\nv 2 3 4\nv nan 4 5\nf 1 2 3\n";
  WriteFile(dir / "plain.obj", mesh);
  ASSERT_EQ(RunProgram({kProgram, dir / "plain.obj", dir / "plain.las"}, dir.Path()).exitCode, 0);
  WriteFile(dir / "bad.obj", bad);
  const RunResult refused = RunProgram({kProgram, dir / "bad.obj", dir / "bad.las"}, dir.Path());
  ASSERT_EQ(refused.exitCode, 254) << refused.err;
  const struct {
    const char* name;
    int bytes;
    bool big, mark;
  } cases[] = {{"UTF-16LE with a mark", 2, false, true},
               {"UTF-16BE without a mark", 2, true, false},
               {"UTF-32LE with a mark", 4, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "wide.obj", wide(mesh, c.bytes, c.big, c.mark));
    const RunResult run = RunProgram({kProgram, dir / "wide.obj", dir / "wide.las"}, dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(dir / "wide.las"), ReadFile(dir / "plain.las"));
    WriteFile(dir / "bad.obj", wide(bad, c.bytes, c.big, c.mark));
    const RunResult again = RunProgram({kProgram, dir / "bad.obj", dir / "bad.las"}, dir.Path());
    EXPECT_EQ(again.exitCode, 254);
    EXPECT_EQ(again.err, refused.err);
  }
}

TEST_F(MeshToPointsProgram, CorruptTextureWarnsAndGivesBlackPoints) {
  WriteFile(dir / "broken.jpg", "\xFF\xD8\xFF not really a JPEG");
  WriteFile(dir / "broken.mtl", "newmtl m\nmap_Kd broken.jpg\n");
  const std::string obj = dir / "broken.obj", las = dir / "broken.las";
  WriteFile(obj,
            "mtllib broken.mtl\nv 1 1 1\nv 2 2 2\nv 3 3 3\nvt 0.5 0.5\nvt 0.5 0.5\nvt 0.5 0.5\n"
            "usemtl m\nf 1/1 2/2 3/3\n");
  const RunResult run = RunProgram({kProgram, obj, las}, dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(CountLines(run.err), 1) << run.err;
  EXPECT_EQ(run.err.rfind("WARNING: cannot decode texture " + dir / "broken.jpg", 0), 0u) << run.err;
  CLasReader reader;
  ASSERT_TRUE(reader.Open(las)) << reader.LastError();
  CLasPointRecord p;
  int n = 0;
  while (reader.ReadPoint(p)) {
    ++n;
    EXPECT_EQ(p.red + p.green + p.blue, 0);
  }
  EXPECT_EQ(n, 3);
}

// A material library or texture that does not open leaves its points black:
// the program still writes every point and exits 0, and says so once per
// file, naming it and counting the points it leaves black (faces before any
// "usemtl" have no material to lose and are not counted).
TEST_F(MeshToPointsProgram, MissingLibraryOrTextureIsWarnedWithItsBlackPoints) {
  struct Case {
    const char* name;
    const char* library;     // the MTL file's text; null: no such file
    const char* faces;       // the OBJ's lines after its positions and coordinates
    const char* warnings;    // "@" the test's folder, "%" the system's reason for a missing file
    std::vector<int> uv;     // per point, the coordinate (from 0) of its colour, -1 black
    size_t librarySize = 0;  // the library extended to this size with bytes without a line end
  };
  const Case cases[] = {
      {"library", nullptr, "f 1 2 3\nusemtl a\nf 1/1 2/2 3/3 4/4\nusemtl b\nf 1 2 3\n",
       "WARNING: cannot open material library @/lib.mtl (%); 9 points are black\n", std::vector<int>(12, -1)},
      {"textures",
       "newmtl a\nmap_Kd gone.jpg\nnewmtl b\nmap_Kd blocks.jpg\nnewmtl c\nmap_Kd gone.jpg\n"
       "newmtl d\nmap_Kd lost.jpg\n",
       "usemtl a\nf 1/1 2/2 3/3 4/4\nusemtl b\nf 1/1 2/2 3/3\nusemtl c\nf 1 2 3\nusemtl d\nf 2 3 4\n",
       "WARNING: cannot open texture @/gone.jpg (%); 9 points are black\n"
       "WARNING: cannot open texture @/lost.jpg (%); 3 points are black\n",
       {-1, -1, -1, -1, -1, -1, 0, 1, 2, -1, -1, -1, -1, -1, -1}},
      {"library with a line past what a line holds", "newmtl a\nmap_Kd blocks.jpg\nnewmtl b\n",
       "usemtl a\nf 1/1 2/2 3/3\nusemtl b\nf 1 2 3\n",
       "WARNING: cannot open material library @/lib.mtl (line 4 is longer than 64 MB); 6 points are black\n",
       std::vector<int>(6, -1), (size_t{64} << 20) + 100},
  };
  ASSERT_TRUE(MakeJpeg(BlockImage(), dir / "blocks.jpg", dir.Path()));
  const Raster blocks = DecodeWithDjpeg(dir / "blocks.jpg", dir.Path());
  const float uvs[4][2] = {{0.1f, 0.1f}, {0.9f, 0.1f}, {0.9f, 0.9f}, {0.1f, 0.9f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir / "lib.mtl");
    if (c.library) WriteFile(dir / "lib.mtl", c.library);
    if (c.librarySize) std::filesystem::resize_file(dir / "lib.mtl", c.librarySize);
    const std::string obj = dir / "mesh.obj", las = dir / "mesh.las";
    WriteFile(obj, std::string("mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                               "vt 0.1 0.1\nvt 0.9 0.1\nvt 0.9 0.9\nvt 0.1 0.9\n") +
                       c.faces);
    const RunResult run = RunProgram({kProgram, obj, las}, dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string warnings;
    for (const char* w = c.warnings; *w; ++w)
      warnings += *w == '@' ? dir.Path() : *w == '%' ? std::string(std::strerror(ENOENT)) : std::string(1, *w);
    EXPECT_EQ(run.err, warnings);

    CLasReader reader;
    ASSERT_TRUE(reader.Open(las)) << reader.LastError();
    EXPECT_EQ(reader.Header().numberOfPointRecords, c.uv.size());
    CLasPointRecord p;
    for (size_t i = 0; i < c.uv.size(); ++i) {
      ASSERT_TRUE(reader.ReadPoint(p)) << i;
      const int k = c.uv[i];
      const std::array<int, 3> rgb = k < 0 ? std::array<int, 3>{0, 0, 0} : ExpectedColour(blocks, uvs[k][0], uvs[k][1]);
      EXPECT_EQ((std::array<int, 3>{p.red, p.green, p.blue}), rgb) << "point " << i;
    }
    EXPECT_FALSE(reader.ReadPoint(p));
  }
}

struct BadRun {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the test's folder
  int exitCode;
  const char* message;  // part of the single line on standard error
  const char* output;   // the LAS path that must not exist afterwards
};

// Names the case in test listings instead of its bytes.
inline void PrintTo(const BadRun& c, std::ostream* os) { *os << c.name; }

class MeshToPointsBadInput : public ::testing::TestWithParam<BadRun> {};

TEST_P(MeshToPointsBadInput, FailsWithOneLineAndNoLasFile) {
  TempDir dir;
  auto expand = [&](std::string s) {
    const size_t at = s.find('@');
    return at == std::string::npos ? s : s.replace(at, 1, dir.Path());
  };
  WriteFile(dir / "good.obj", "v 1 2 3\nv 2 3 4\nv 3 4 5\nf 1 2 3\n");
  WriteFile(dir / "bad.obj", "v 1 2 3\nv 2 3 4\nv 3 4 5\nf 1 2 3\nf 1 2\nv 4 5 6\n");
  WriteFile(dir / "far.obj", "v 1 2 3\nv 2 3 4\nv 3e30 4 5\nf 1 2 3\n");
  WriteFile(dir / "huge.obj", "v 1 2 3\nv 2 3 4\nv 1e300 4 5\nf 1 2 3\n");
  WriteFile(dir / "nan.obj", "v 1 2 3\nv nan 3 4\nv 3 4 5\nf 1 2 3\n");
  WriteFile(dir / "unusedinf.obj", "v 1 2 3\nv 2 3 4\nv 3 4 5\nv 0 0 inf\nf 1 2 3\n");
  WriteFile(dir / "hugevt.obj", "v 1 2 3\nv 2 3 4\nv 3 4 5\nvt 0 -2e39\nf 1/1 2/1 3/1\n");
  WriteFile(dir / "pointscut.obj", "v 1 2 3\nv 2 3 4\nv 3 4");
  WriteFile(dir / "untextured.obj", "mtllib t.mtl\nv 1 2 3\nv 2 3 4\nv 3 4 5\nvt 0 0\nusemtl t\nf 1 2 3\n");
  WriteFile(dir / "t.mtl", "newmtl t\nmap_Kd t.jpg\n");
  WriteFile(dir / "empty.obj", "");
  WriteFile(dir / "nofaces.obj", "v -3 -4 -5\nv 6 7 8\n");
  ASSERT_TRUE(MakeJpeg(BlockImage(), dir / "picture.obj", dir.Path()));
  ASSERT_TRUE(MakeJpeg(BlockImage(), dir / "t.jpg", dir.Path()));
  std::filesystem::create_directory(dir / "folder.obj");
  std::filesystem::create_directory(dir / "outdir");
  // Bytes without a line end past what a line can hold (sparse: no disk).
  WriteFile(dir / "binary.obj", "");
  std::filesystem::resize_file(dir / "binary.obj", (size_t{64} << 20) + 1);
  WriteFile(dir / "endless.obj", "v 1 2 3\n");
  std::filesystem::resize_file(dir / "endless.obj", size_t{80} << 20);

  std::vector<std::string> argv{kProgram};
  for (const std::string& a : GetParam().args)
    argv.push_back(expand(a));
  const RunResult run = RunProgram(argv, dir.Path());
  EXPECT_EQ(run.exitCode, GetParam().exitCode);
  EXPECT_EQ(CountLines(run.err), 1) << run.err;
  EXPECT_EQ(run.err.rfind("MeshToPoints: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(expand(GetParam().message)), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(expand(GetParam().output))) << GetParam().output;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_NE(entry.path().extension(), ".las") << entry.path();
}

// The output named as the input itself (or through another path to it),
// as its material library or as a texture is refused, and every file the
// mesh reads is left as it was.
TEST(MeshToPointsSelf, AnOutputThatIsTheInputIsRefusedAndTheMeshKept) {
  TempDir dir;
  const std::string mesh = "mtllib lib.mtl\nusemtl a\nv 1 2 3\nv 2 3 4\nv 3 4 5\nvt 0 0\nf 1/1 2/1 3/1\n";
  const std::string library = "newmtl a\nmap_Kd blocks.jpg\n";
  WriteFile(dir / "good.obj", mesh);
  WriteFile(dir / "lib.mtl", library);
  ASSERT_TRUE(MakeJpeg(BlockImage(), dir / "blocks.jpg", dir.Path()));
  const std::string texture = ReadFile(dir / "blocks.jpg");
  std::filesystem::create_directory(dir / "sub");
  std::filesystem::create_symlink("../lib.mtl", dir / "sub/lib.las");
  const struct {
    std::string output;
    const char* taken;
  } cases[] = {
      {dir.Path() + "/good.obj", "it is the input OBJ file"},
      {dir.Path() + "/sub/../good.obj", "it is the input OBJ file"},
      {dir.Path() + "/lib.mtl", "it is the material library of the OBJ file"},
      {dir.Path() + "/sub/lib.las", "it is the material library of the OBJ file"},
      {dir.Path() + "/blocks.jpg", "it is a texture of the OBJ file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const RunResult run = RunProgram({kProgram, dir.Path() + "/good.obj", c.output}, dir.Path());
    EXPECT_EQ(run.exitCode, 253);
    EXPECT_EQ(CountLines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("cannot write LAS file '" + c.output + "': " + c.taken), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(dir / "good.obj"), mesh);
    EXPECT_EQ(ReadFile(dir / "lib.mtl"), library);
    EXPECT_EQ(ReadFile(dir / "blocks.jpg"), texture);
  }
}

// A LAS file written over a private file of the user's stays private.
TEST(MeshToPointsSelf, AReplacedOutputKeepsItsPermissions) {
  TempDir dir;
  WriteFile(dir / "good.obj", "v 1 2 3\nv 2 3 4\nv 3 4 5\nf 1 2 3\n");
  WriteFile(dir / "private.las", "the user's points");
  ASSERT_EQ(::chmod((dir / "private.las").c_str(), 0600), 0);
  const RunResult run = RunProgram({kProgram, dir / "good.obj", dir / "private.las"}, dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "private.las").rfind("LASF", 0), 0u);
  struct stat info {};
  ASSERT_EQ(::stat((dir / "private.las").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// In a sticky folder anyone may write in, a link another user put at the
// output's name or as its folder is not written through: the run fails with
// the reason and the user's file keeps its bytes. The user's own link there
// is followed.
TEST(MeshToPointsSelf, AnotherUsersLinkInASharedFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  TempDir dir;
  WriteFile(dir / "good.obj", "v 1 2 3\nv 2 3 4\nv 3 4 5\nf 1 2 3\n");
  std::filesystem::create_directory(dir / "mine");
  WriteFile(dir / "mine/out.las", "the user's points");
  const std::string shared = dir / "shared";
  std::filesystem::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::symlink("../mine/out.las", (shared + "/planted.las").c_str()), 0);
  ASSERT_EQ(::lchown((shared + "/planted.las").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::symlink("../mine", (shared + "/folder").c_str()), 0);
  ASSERT_EQ(::lchown((shared + "/folder").c_str(), 65534, 65534), 0);
  const struct {
    std::string output;
    std::string reason;
  } cases[] = {
      {shared + "/planted.las", shared + "/planted.las: a link of another user in a shared folder"},
      {shared + "/folder/out.las",
       "its folder " + shared + "/folder is a link of another user in a shared folder; not written through"},
      // The user's own link, and a chain of them, leading through that link.
      {shared + "/own-folder/out.las",
       "it leads through " + shared + "/folder, a link of another user in a shared folder; not written through"},
      {dir / "chain/out.las",
       "it leads through " + shared + "/folder, a link of another user in a shared folder; not written through"},
  };
  ASSERT_EQ(::symlink("folder", (shared + "/own-folder").c_str()), 0);
  ASSERT_EQ(::symlink("shared/own-folder/../own-folder", (dir / "chain").c_str()), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const RunResult run = RunProgram({kProgram, dir / "good.obj", c.output}, dir.Path());
    EXPECT_EQ(run.exitCode, 253);
    EXPECT_EQ(CountLines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(dir / "mine/out.las"), "the user's points");
  }
  ASSERT_EQ(::symlink("../mine/out.las", (shared + "/own.las").c_str()), 0);
  const RunResult followed = RunProgram({kProgram, dir / "good.obj", shared + "/own.las"}, dir.Path());
  EXPECT_EQ(followed.exitCode, 0) << followed.err;
  EXPECT_EQ(ReadFile(dir / "mine/out.las").rfind("LASF", 0), 0u);
}

// A read-only file of the user's at the output's name, or one the user's
// link leads to, is refused as read-only; another user's file in a sticky
// folder of theirs, which the user may not replace, is refused saying
// whose it is. Each file keeps its bytes and nothing is left beside it.
TEST(MeshToPointsSelf, AReadOnlyOrAnotherUsersFileIsRefusedAndKept) {
  TempDir dir;
  WriteFile(dir / "good.obj", "v 1 2 3\nv 2 3 4\nv 3 4 5\nf 1 2 3\n");
  WriteFile(dir / "kept.las", "the user's points");
  ASSERT_EQ(::chmod((dir / "kept.las").c_str(), 0444), 0);
  ASSERT_EQ(::symlink("kept.las", (dir / "link.las").c_str()), 0);
  struct Case {
    std::string output;
    std::string reason;
    std::string kept;
  };
  std::vector<Case> cases = {
      {dir / "kept.las", "the file is read-only; not replaced", dir / "kept.las"},
      {dir / "link.las", "the file is read-only; not replaced", dir / "kept.las"},
  };
  // Another user here is the program run as nobody, the files being root's.
  const bool root = ::geteuid() == 0;
  const std::string shared = dir / "shared", user = dir / "user";
  if (root) {
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir / "good.obj").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::mkdir(user.c_str(), 0755), 0);
    ASSERT_EQ(::chown(user.c_str(), 65534, 65534), 0);
    WriteFile(shared + "/theirs.las", "their points");
    ASSERT_EQ(::chmod((shared + "/theirs.las").c_str(), 0666), 0);
    ASSERT_EQ(::symlink("../shared/theirs.las", (user + "/link.las").c_str()), 0);
    ASSERT_EQ(::lchown((user + "/link.las").c_str(), 65534, 65534), 0);
    cases.push_back(
        {shared + "/theirs.las", "a file of another user in a shared folder; not replaced", shared + "/theirs.las"});
    cases.push_back({user + "/link.las",
                     "it leads to " + shared + "/theirs.las, a file of another user in a shared folder; not replaced",
                     shared + "/theirs.las"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const bool theirs = c.kept.find("theirs") != std::string::npos;
    const std::string before = ReadFile(c.kept);
    std::vector<std::string> argv{kProgram, dir / "good.obj", c.output};
    if (theirs) argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    const RunResult run = RunProgram(argv, theirs ? user : dir.Path());
    EXPECT_EQ(run.exitCode, 253);
    EXPECT_EQ(run.err, "MeshToPoints: cannot write LAS file '" + c.output + "': " + c.reason + "\n");
    EXPECT_EQ(ReadFile(c.kept), before);
  }
  for (const std::string& folder : {dir.Path(), shared, user})
    if (std::filesystem::is_directory(folder))
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    Runs, MeshToPointsBadInput,
    ::testing::Values(
        BadRun{"NoArgument", {}, 255, "no input file", "@/good.las"},
        BadRun{"EmptyArgument", {""}, 255, "no input file", "@/.las"},
        BadRun{"ExtraArgument", {"@/good.obj", "@/out.las", "@/more.las"}, 255, "too many arguments", "@/out.las"},
        BadRun{"MissingObj", {"@/none.obj"}, 254, "cannot open OBJ file '@/none.obj'", "@/none.las"},
        BadRun{"UnreadableObj", {"@/folder.obj", "@/out.las"}, 254, "cannot read OBJ file", "@/out.las"},
        BadRun{"MalformedLine", {"@/bad.obj", "@/out.las"}, 254, "@/bad.obj:5: ", "@/out.las"},
        BadRun{"EmptyFile", {"@/empty.obj"}, 254, "@/empty.obj: no face to convert", "@/empty.las"},
        BadRun{"NoFace", {"@/nofaces.obj"}, 254, "@/nofaces.obj: no face to convert", "@/nofaces.las"},
        BadRun{"JpegNamedObj", {"@/picture.obj", "@/out.las"}, 254, "@/picture.obj", "@/out.las"},
        BadRun{"TexturedVertexWithoutCoordinate",
               {"@/untextured.obj", "@/out.las"},
               254,
               "has no texture coordinate",
               "@/out.las"},
        BadRun{"OutputFolderMissing",
               {"@/good.obj", "@/no/such/out.las"},
               253,
               "cannot write LAS file",
               "@/no/such/out.las"},
        BadRun{"OutputIsAFolder", {"@/good.obj", "@/outdir"}, 253, "cannot write LAS file", "@/outdir/x.las"},
        BadRun{"BinaryWithoutLineEnd",
               {"@/binary.obj", "@/out.las"},
               254,
               "@/binary.obj:1: a line longer than 64 MB: not an OBJ mesh",
               "@/out.las"},
        BadRun{"LineWithoutEnd", {"@/endless.obj", "@/out.las"}, 254, "@/endless.obj:2: a line longer", "@/out.las"},
        BadRun{"DeviceWithoutEnd", {"/dev/zero", "@/out.las"}, 254, "/dev/zero:1: a line longer", "@/out.las"},
        BadRun{"CoordinateBeyondLasRange", {"@/far.obj", "@/out.las"}, 253, "position 3 lies outside", "@/out.las"},
        BadRun{"CoordinateBeyondAFloat",
               {"@/huge.obj", "@/out.las"},
               254,
               "@/huge.obj:3: the number 1e300 of a \"v\" line is out of the range of a float",
               "@/out.las"},
        BadRun{"CoordinateNotANumber",
               {"@/nan.obj", "@/out.las"},
               254,
               "@/nan.obj:2: a number of a \"v\" line is not a finite number",
               "@/out.las"},
        BadRun{"UnusedInfiniteCoordinate",
               {"@/unusedinf.obj", "@/out.las"},
               254,
               "@/unusedinf.obj:4: a number of a \"v\" line is not a finite number",
               "@/out.las"},
        BadRun{"UnknownOption", {"--version"}, 255, "no such option or file '--version'; usage:", "@/--version.las"},
        BadRun{"TextureCoordinateBeyondAFloat",
               {"@/hugevt.obj", "@/out.las"},
               254,
               "@/hugevt.obj:4: the number -2e39 of a \"vt\" line is out of the range of a float",
               "@/out.las"},
        BadRun{"CutBeforeItsFaces",
               {"@/pointscut.obj", "@/out.las"},
               254,
               "@/pointscut.obj: no face to convert: the file is cut short (its last line, 3, has no line end)",
               "@/out.las"}),
    [](const ::testing::TestParamInfo<BadRun>& info) { return std::string(info.param.name); });

TEST(MeshToPointsSteps, QuantisationRoundsHalfAwayFromZeroFromTheFloat) {
  struct Case {
    float value;
    bool fits;
    int32_t quantised;
  };
  const Case cases[] = {
      {1.234f, true, 123},
      {-1.236f, true, -124},
      {0.0f, true, 0},
      {0.003f, true, 0},
      {-0.003f, true, 0},
      {0.005f, true, 0},  // 0.005f lies just below 0.005
      {0.006f, true, 1},
      {-0.006f, true, -1},
      {21474836.0f, true, 2147483600},
      {21474838.0f, false, 0},
      {-3e7f, false, 0},
      {std::numeric_limits<float>::infinity(), false, 0},
      {std::numeric_limits<float>::quiet_NaN(), false, 0},
  };
  for (const Case& c : cases) {
    int32_t q = 0;
    EXPECT_EQ(CMeshToPoints::Quantize(c.value, q), c.fits) << c.value;
    if (c.fits) {
      EXPECT_EQ(q, c.quantised) << c.value;
    }
  }
}

TEST(MeshToPointsSteps, DefaultOutputReplacesTheExtension) {
  EXPECT_EQ(DefaultLasPath("/data/mesh.obj"), "/data/mesh.las");
  EXPECT_EQ(DefaultLasPath("mesh"), "mesh.las");
  EXPECT_EQ(DefaultLasPath("/data/v1.2/mesh"), "/data/v1.2/mesh.las");
  EXPECT_EQ(DefaultLasPath("a.b.obj"), "a.b.las");
}
