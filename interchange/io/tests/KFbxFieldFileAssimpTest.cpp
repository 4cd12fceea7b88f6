// The field file against an outside FBX tool: an ASCII 7.x file it writes
// opens here with the expected mesh counts, and a minimal scene written by
// field calls reads there as one mesh with those counts.

#include "KitFieldFileTestSupport.h"
#include "interchange/io/tests/KitToolRunner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using kittool::kAssimp;
using kittool::ReportCount;
using kittool::RunTool;

// Unit cube with six quads (one-based indices).
const double kCorners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
// OBJ faces count from one, so WriteCubeObj writes these numbers as they stand, while the FBX
// writer below has to subtract one. Six quads give the 12 triangles both tests expect.
const int kQuads[6][4] = {{1, 4, 3, 2}, {5, 6, 7, 8}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 4, 8, 7}, {4, 1, 5, 8}};

// Returns the path of the written file. The stream is a local, so it is flushed and closed by the
// time the caller hands the path to the tool.
std::string WriteCubeObj(const std::string& folder) {
  std::string path = folder + "/cube.obj";
  std::ofstream out(path);
  for (const auto& c : kCorners)
    out << "v " << c[0] << ' ' << c[1] << ' ' << c[2] << '\n';
  for (const auto& q : kQuads)
    out << "f " << q[0] << ' ' << q[1] << ' ' << q[2] << ' ' << q[3] << '\n';
  return path;
}

// A count stays at -1 when its field could not be reached. That never equals a real count, so an
// absent array fails the comparison instead of passing as zero.
struct MeshCounts {
  long distinctPoints = -1;
  long triangles = -1;
};

// Reads Objects / Geometry / Vertices and PolygonVertexIndex.
MeshCounts ReadMesh(const std::string& path) {
  MeshCounts counts;
  KFbxFieldFile file;
  file.SetArraysAllowed(true);
  EXPECT_TRUE(file.Open(path.c_str())) << file.GetLastErrorText();
  // Each step depends on the one before: a field has to be selected before its block can be
  // entered. If one fails, the chain stops and both counts are returned as -1.
  if (!(file.SelectField("Objects") && file.EnterBlock() && file.SelectField("Geometry") && file.EnterBlock()))
    return counts;
  int n = 0;
  if (file.SelectField("Vertices")) {
    const double* points = file.ReadDoubleArray(n);
    // A set counts a position once even if the file repeats it for several polygon corners. The
    // cube's coordinates are 0 and 1, so exact comparison of doubles is enough.
    std::set<std::tuple<double, double, double>> distinct;
    // Stopping at i + 2 < n keeps a trailing partial triple from being read past the end; the
    // check on n % 3 then reports it.
    for (int i = 0; i + 2 < n; i += 3)
      distinct.insert({points[i], points[i + 1], points[i + 2]});
    EXPECT_EQ(n % 3, 0);
    counts.distinctPoints = long(distinct.size());
    file.LeaveField();
  }
  if (file.SelectField("PolygonVertexIndex")) {
    const int32_t* indices = file.ReadIntArray(n);
    long triangles = 0, corners = 0;
    for (int i = 0; i < n; ++i) {
      ++corners;
      if (indices[i] < 0) {  // the last corner of a polygon is stored as -(index + 1)
        // A polygon with c corners splits into c - 2 triangles. The quad 0, 3, 2, -2 reaches four
        // corners at the negative entry and adds 2, so six quads add up to 12.
        triangles += corners - 2;
        corners = 0;
      }
    }
    // Anything left over means the list ended inside a polygon, with no negative entry to close
    // it.
    EXPECT_EQ(corners, 0);
    counts.triangles = triangles;
    file.LeaveField();
  }
  return counts;
}

TEST(KFbxFieldFileAssimp, ReadsAnAsciiFileWrittenByTheTool) {
  if (!std::filesystem::exists(kAssimp)) GTEST_SKIP() << "assimp-utils is not installed";
  const std::string folder = KitScratchFolder("assimpread");
  const std::string obj = WriteCubeObj(folder);
  const std::string fbx = folder + "/cube.fbx";
  std::string output;
  // The format id fbxa asks for the ASCII form of FBX.
  ASSERT_TRUE(RunTool(std::string(kAssimp) + " export '" + obj + "' '" + fbx + "' -ffbxa", output)) << output;
  std::string info;
  ASSERT_TRUE(RunTool(std::string(kAssimp) + " info '" + obj + "'", info)) << info;
  const long vertices = ReportCount(info, "Vertices:");
  const long faces = ReportCount(info, "Faces:");
  // Pins the tool's own report to the cube, 8 corners and 6 * 2 triangles. Otherwise a misread
  // report could agree with an equally wrong count from ReadMesh.
  ASSERT_EQ(vertices, 8);
  ASSERT_EQ(faces, 12);

  MeshCounts counts = ReadMesh(fbx);
  EXPECT_EQ(counts.distinctPoints, vertices);
  EXPECT_EQ(counts.triangles, faces);
}

TEST(KFbxFieldFileAssimp, ToolReadsASceneWrittenByFieldCalls) {
  if (!std::filesystem::exists(kAssimp)) GTEST_SKIP() << "assimp-utils is not installed";
  const std::string folder = KitScratchFolder("assimpwrite");
  const std::string path = folder + "/scene.fbx";
  {
    KFbxFieldFile file;
    file.SetArraysAllowed(true);
    ASSERT_TRUE(file.Create(path.c_str(), nullptr, false, false, nullptr));

    file.BeginObjectBlock("GlobalSettings", "", nullptr);
    file.WriteIntField("Version", 1000);
    file.BeginField("Properties70");
    file.BeginBlock();
    file.BeginField("P");
    // The values of P go by position: four strings first, then the integer, all before EndField.
    for (const char* text : {"UpAxis", "int", "Integer", ""})
      file.WriteString(text);
    file.WriteInt(1);
    file.EndField();
    file.EndBlock();
    file.EndField();
    file.EndObjectBlock();

    file.BeginField("Objects");
    file.BeginBlock();
    file.BeginField("Geometry");
    // This number identifies the geometry; the connection list further down refers to it as 100.
    file.WriteInt64(100);
    file.WriteString("Geometry::Cube");
    file.WriteString("Mesh");
    file.BeginBlock();
    file.BeginField("Vertices");
    // Eight triples with three doubles each. The corner table is contiguous, so a pointer to its
    // first number covers all 24.
    file.WriteDoubleArray(8, &kCorners[0][0], 3);
    file.EndField();
    std::vector<int32_t> indices;
    // Turns the one-based corners into zero-based indices and marks each quad's last one. The
    // stored form -(index + 1) with index = q - 1 is simply -q, so {1, 4, 3, 2} becomes 0, 3, 2,
    // -2.
    for (const auto& q : kQuads)
      for (int k = 0; k < 4; ++k)
        indices.push_back(k < 3 ? q[k] - 1 : -q[k]);
    file.BeginField("PolygonVertexIndex");
    file.WriteIntArray(int(indices.size()), indices.data());
    file.EndField();
    file.WriteIntField("GeometryVersion", 124);
    file.EndBlock();
    file.EndField();
    file.BeginField("Model");
    file.WriteInt64(200);
    file.WriteString("Model::Cube");
    file.WriteString("Mesh");
    file.BeginBlock();
    file.WriteIntField("Version", 232);
    file.EndBlock();
    file.EndField();
    file.EndBlock();
    file.EndField();

    file.BeginField("Connections");
    file.BeginBlock();
    // Links go from child to parent: model 200 hangs under the root, 0, and geometry 100 under
    // model 200. The numbers have to match those written with the two objects.
    for (auto [child, parent] : {std::pair<int64_t, int64_t>{200, 0}, {100, 200}}) {
      file.BeginField("C");
      file.WriteString("OO");
      file.WriteInt64(child);
      file.WriteInt64(parent);
      file.EndField();
    }
    file.EndBlock();
    file.EndField();
    // The write calls above are not checked one by one; an error in them is looked for here, where
    // -1 means none was recorded.
    ASSERT_EQ(file.GetLastErrorCode(), -1) << file.GetLastErrorText();
    ASSERT_TRUE(file.Close());
  }
  MeshCounts counts = ReadMesh(path);
  EXPECT_EQ(counts.distinctPoints, 8);
  EXPECT_EQ(counts.triangles, 12);

  std::string info;
  ASSERT_TRUE(RunTool(std::string(kAssimp) + " info '" + path + "'", info)) << info;
  EXPECT_EQ(ReportCount(info, "Meshes:"), 1) << info;
  EXPECT_EQ(ReportCount(info, "Vertices:"), 8) << info;
  EXPECT_EQ(ReportCount(info, "Faces:"), 12) << info;
}

}  // namespace
