// MeshToPoints encodes the points of a large group on several threads: a
// mesh of many blocks of points, sound or with a fault in a late part, gives
// the same LAS bytes, messages, exit code and error as the one-thread run.

#include "converters/CJpegTexture.h"
#include "converters/CLasWriter.h"
#include "converters/CMeshToPoints.h"
#include "converters/CObjMesh.h"

#include "ConvertersTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace converters;
using namespace converters_test;

namespace mesh_to_points_threads {

constexpr int kGrid = 200;  // 40,000 positions, 79,202 triangles of one group

/// How a case spoils the mesh, late in its file.
enum class Fault { None, Outside, NoTexcoord, FacePastThePoints, CutOff, MissingTexture };

/// A small untextured group, then a textured grid whose faces give no
/// texture coordinates (each corner takes its position's). The positions
/// run backwards, so that the smallest x (0.003, which rounds to 0 and is
/// warned of) is the last position, which only the last triangles use; the
/// first position, the highest, only the grid's first triangle uses.
std::string GridObj(Fault fault) {
  std::string obj = "mtllib m.mtl\n";
  const int positions = kGrid * kGrid;
  char line[96];
  for (int n = positions - 1; n >= 0; --n) {
    const int i = n % kGrid, j = n / kGrid;
    if (fault == Fault::Outside && n == 3)
      obj += "v 3e7 0 0\n";
    else if (n == positions - 1)
      obj += "v 9.953 -9.95 7.5\n";  // the highest point, in the first block of the grid's points
    else {
      std::snprintf(line, sizeof line, "v %.3f %.2f %.2f\n", 0.003 + 0.05 * i, -0.05 * j,
                    0.25 * ((i * 7 + j * 3) % 11));
      obj += line;
    }
  }
  const int texcoords = fault == Fault::NoTexcoord ? positions - 1 : positions;
  for (int n = 0; n < texcoords; ++n) {
    std::snprintf(line, sizeof line, "vt %.4f %.4f\n", (n % kGrid) / double(kGrid - 1),
                  (n / kGrid) / double(kGrid - 1));
    obj += line;
  }
  obj += "usemtl plain\n";
  for (int t = 0; t < 100; ++t)
    obj += "f " + std::to_string(t + 20001) + " " + std::to_string(t + 20002) + " " + std::to_string(t + 20003) + "\n";
  obj += "usemtl tex\n";
  for (int j = 0; j + 1 < kGrid; ++j)
    for (int i = 0; i + 1 < kGrid; ++i) {
      const int a = j * kGrid + i + 1, b = a + 1, c = a + kGrid, d = c + 1;
      obj += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(d) + "\n";
      obj += "f " + std::to_string(a) + " " + std::to_string(d) + " " + std::to_string(c) + "\n";
    }
  if (fault == Fault::FacePastThePoints) obj += "f 1 2 " + std::to_string(positions + 5) + "\n";
  if (fault == Fault::CutOff) obj += "f 1 2";
  return obj;
}

struct Outcome {
  int code = 0;
  std::string out, err;
  bool written = false;
  std::string las;
};

std::string Contents(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    text.append(buffer, n);
  std::fclose(file);
  return text;
}

/// The program run in this process with `threads` threads on `obj`.
Outcome RunWithThreads(const TempDir& dir, const std::string& obj, unsigned threads) {
  const std::string las = dir / "grid.las";
  std::filesystem::remove(las);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Outcome outcome;
  if (!out || !err) {
    ADD_FAILURE() << "no temporary file";
    return outcome;
  }
  CMeshToPoints program(out, err);
  program.SetThreads(threads);
  std::string input = obj, output = las;
  char name[] = "MeshToPoints";
  char* argv[] = {name, input.data(), output.data(), nullptr};
  outcome.code = program.Run(3, argv);
  outcome.out = Contents(out);
  outcome.err = Contents(err);
  outcome.written = std::filesystem::exists(las);
  if (outcome.written) outcome.las = ReadFile(las);
  return outcome;
}

struct ThreadsCase {
  const char* name;
  Fault fault;
  int code;
  const char* errorText;  // a part of what goes to the error stream
};

}  // namespace mesh_to_points_threads

using namespace mesh_to_points_threads;

// Every case is run with one thread and then with several: the second runs
// must be the same to the byte, including what the case spoils.
TEST(MeshToPointsThreads, ManyThreadsWriteWhatOneThreadWrites) {
  TempDir dir;
  ASSERT_TRUE(MakeJpeg(BlockImage(), dir / "t.jpg", dir.Path()));
  const ThreadsCase cases[] = {
      {"sound", Fault::None, kExitOk, "WARNING: quantization sign flip for x min coord 0.003 -> 0"},
      {"position outside", Fault::Outside, kExitExportFailed,
       "position 39997 lies outside what LAS coordinates at 0.01 hold"},
      {"no texture coordinate", Fault::NoTexcoord, kExitBadInput,
       "position 40000 of textured group \"tex\" has no texture coordinate"},
      {"face past the points", Fault::FacePastThePoints, kExitBadInput, "40005"},
      {"cut-off file", Fault::CutOff, kExitOk, "is incomplete and has no line end"},
      {"missing texture", Fault::MissingTexture, kExitOk, "cannot open texture"},
  };
  for (const ThreadsCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "m.mtl", std::string("newmtl plain\nnewmtl tex\nmap_Kd ") +
                                 (c.fault == Fault::MissingTexture ? "gone.jpg" : "t.jpg") + "\n");
    const std::string obj = dir / "grid.obj";
    WriteFile(obj, GridObj(c.fault));
    const Outcome one = RunWithThreads(dir, obj, 1);
    EXPECT_EQ(one.code, c.code) << one.err;
    EXPECT_NE(one.err.find(c.errorText), std::string::npos) << one.err;
    EXPECT_EQ(one.written, c.code == kExitOk);
    if (c.code == kExitOk) EXPECT_EQ(one.las.size(), 227u + 26u * 3u * (100u + 2u * (kGrid - 1) * (kGrid - 1)));
    for (unsigned threads : {2u, 3u, 8u}) {
      SCOPED_TRACE(threads);
      const Outcome many = RunWithThreads(dir, obj, threads);
      EXPECT_EQ(many.code, one.code);
      EXPECT_EQ(many.out, one.out);
      EXPECT_EQ(many.err, one.err);
      EXPECT_EQ(many.written, one.written);
      EXPECT_TRUE(many.las == one.las) << "the LAS files differ";
    }
  }
}

// The points of the groups written through the library: a file that takes
// no block (/dev/full), whose first block's write fails and is reported at
// the next flush, also before a later corner at fault, or a corner at fault
// late in the grid. Several threads stop where one thread stops, with the
// same error, number of points taken and extremes.
TEST(MeshToPointsThreads, PointsStopWhereOneThreadStops) {
  TempDir dir;
  ASSERT_TRUE(MakeJpeg(BlockImage(), dir / "t.jpg", dir.Path()));
  WriteFile(dir / "m.mtl", "newmtl plain\nnewmtl tex\nmap_Kd t.jpg\n");
  CJpegTexture texture;
  std::string reason;
  ASSERT_EQ(texture.Decode(dir / "t.jpg", nullptr, reason), CJpegTexture::Result::Decoded) << reason;
  struct StopCase {
    const char* sink;  // "" for a file of the folder
    Fault fault;
    int code;
    const char* errorText;
  };
  const StopCase cases[] = {
      {"/dev/full", Fault::None, kExitExportFailed, "cannot write LAS points: "},
      {"/dev/full", Fault::Outside, kExitExportFailed, "cannot write LAS points: "},
      {"", Fault::Outside, kExitExportFailed, "position 39997 lies outside"},
      {"", Fault::NoTexcoord, kExitBadInput, "position 40000 of textured group"},
      {"", Fault::None, kExitOk, ""},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(std::string(c.sink) + " " + std::to_string(static_cast<int>(c.fault)));
    WriteFile(dir / "grid.obj", GridObj(c.fault));
    CObjMesh mesh;
    std::string error;
    ASSERT_TRUE(mesh.Read(dir / "grid.obj", nullptr, error)) << error;
    const std::string sink = *c.sink ? std::string(c.sink) : dir / "points.las";
    if (*c.sink && !std::filesystem::exists(sink)) GTEST_SKIP() << sink << " is missing";
    struct Stop {
      int code = kExitOk;
      std::string error;
      uint32_t points = 0;
      CPointExtent extent;
    };
    auto run = [&](unsigned threads) {
      Stop stop;
      std::FILE* file = std::fopen(sink.c_str(), "wb");
      if (!file) {
        ADD_FAILURE() << sink << " does not open";
        return stop;
      }
      CLasWriter writer;
      EXPECT_TRUE(writer.Open(file, CLasHeader::ForPointFormat2()));
      for (const CObjGroup& group : mesh.groups) {
        stop.code = CMeshToPoints::WriteGroupPoints(writer, mesh, group, group.name == "tex" ? &texture : nullptr,
                                                    stop.extent, stop.error, threads);
        if (stop.code != kExitOk) break;
      }
      stop.points = writer.PointCount();
      writer.Stop();
      std::fclose(file);
      return stop;
    };
    const Stop one = run(1);
    EXPECT_EQ(one.code, c.code);
    EXPECT_NE(one.error.find(c.errorText), std::string::npos) << one.error;
    EXPECT_GT(one.points, 0u);
    for (unsigned threads : {2u, 5u}) {
      SCOPED_TRACE(threads);
      const Stop many = run(threads);
      EXPECT_EQ(many.code, one.code);
      EXPECT_EQ(many.error, one.error);
      EXPECT_EQ(many.points, one.points);
      // The extremes of the points taken and of a point refused.
      EXPECT_EQ(many.extent.empty, one.extent.empty);
      for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(many.extent.min[a], one.extent.min[a]);
        EXPECT_EQ(many.extent.max[a], one.extent.max[a]);
      }
    }
  }
}

// A file of several parts read on threads (more than 8 MB from its first
// point), with groups that come back and change inside the parts, gives the
// mesh the one pass reads (a library line at the end keeps the parts from
// being read on threads).
TEST(MeshToPointsThreads, PartsReadOnThreadsGiveTheOnePassMesh) {
  TempDir dir;
  WriteFile(dir / "m.mtl", "newmtl a\nmap_Kd a.jpg\nnewmtl b\nnewmtl c\n");
  std::string obj = "mtllib m.mtl\n";
  constexpr int kPoints = 120000;
  char line[128];
  for (int n = 0; n < kPoints; ++n) {
    std::snprintf(line, sizeof line, "v %.4f %.4f %.4f\nvt %.5f %.5f\n", n * 0.001, n % 97 * 0.01, -n * 0.002,
                  (n % 1000) / 999.0, (n / 1000) / 119.0);
    obj += line;
  }
  obj += "vn 0 0 1\n";
  const char* const groups[] = {"a", "b", "a", "c", "b", "a"};
  for (int run = 0; run < 6; ++run) {
    obj += std::string("usemtl ") + groups[run] + "\n";
    for (int t = 0; t < 60000; ++t) {
      const int a = (run * 60000 + t) % (kPoints - 3) + 1;
      if (t % 3 == 0)
        std::snprintf(line, sizeof line, "f %d/%d/1 %d/%d/1 %d/%d/1 %d/%d/1\n", a, a + 1, a + 1, a, a + 2, a + 3, a + 3,
                      a + 2);
      else
        std::snprintf(line, sizeof line, "f %d %d %d\n", a, a + 2, a + 1);
      obj += line;
    }
  }
  WriteFile(dir / "parts.obj", obj);
  WriteFile(dir / "one.obj", obj + "mtllib m.mtl\n");
  ASSERT_GT(obj.size(), size_t{12} << 20);
  CObjMesh parts, one;
  std::string error;
  ASSERT_TRUE(parts.Read(dir / "parts.obj", nullptr, error)) << error;
  ASSERT_TRUE(one.Read(dir / "one.obj", nullptr, error)) << error;
  EXPECT_EQ(parts.positions, one.positions);
  EXPECT_EQ(parts.texcoords, one.texcoords);
  EXPECT_EQ(parts.normals, one.normals);
  ASSERT_EQ(parts.groups.size(), 3u);
  ASSERT_EQ(parts.groups.size(), one.groups.size());
  for (size_t g = 0; g < parts.groups.size(); ++g) {
    SCOPED_TRACE(parts.groups[g].name);
    EXPECT_EQ(parts.groups[g].name, one.groups[g].name);
    EXPECT_EQ(parts.groups[g].material, one.groups[g].material);
    EXPECT_TRUE(parts.groups[g].triangles == one.groups[g].triangles);
    EXPECT_TRUE(parts.groups[g].texcoordIndices == one.groups[g].texcoordIndices);
  }
  EXPECT_EQ(parts.groups[0].triangles.size(), 3u * 20000u * 2u + 3u * 40000u);
}
