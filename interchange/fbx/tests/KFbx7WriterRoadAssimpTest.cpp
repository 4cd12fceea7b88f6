// The road scene against an independent reader (the assimp tool): both ASCII
// files read with their faces and material, and the 7200 file converted to
// OBJ keeps the per-corner texture coordinates, the material colour and a
// texture map that resolves from the FBX file's folder.

#include "KitFbxRoadFixture.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <unistd.h>

namespace {

const char* const kRoadAssimp = "/usr/bin/assimp";

class KitFbxRoadAssimpTest : public KitFbxWriterTest, public ::testing::WithParamInterface<const char*> {
protected:
  void SetUp() override {
    if (::access(kRoadAssimp, X_OK) != 0) GTEST_SKIP() << kRoadAssimp << " is not installed (assimp-utils)";
    KitFbxWriterTest::SetUp();
  }
};

TEST_P(KitFbxRoadAssimpTest, RoadReadsWithItsFacesAndMaterial) {
  const std::string path =
      WriteWith(kitfbx::MakeRoadScene(mManager, mDir.string()), "road.fbx", KFbx7Writer::eASCII, GetParam());
  std::string report;
  ASSERT_TRUE(kitfbx::RunTool(std::string(kRoadAssimp) + " info '" + path + "'", report)) << report;
  // 20 triangles (6 + 4 faces untriangulated); a 7200 file adds the 4
  // segments of its two lines.
  const long lineSegments = *GetParam() ? 0 : 4;
  const long faces = kitfbx::ReportCount(report, "Faces:") - lineSegments;
  EXPECT_TRUE(faces == 20 || faces == 10) << report;
  EXPECT_NE(report.find("'Mat'"), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(Versions, KitFbxRoadAssimpTest, ::testing::Values("", "FBX201100"));

// A corner of the OBJ output: position and texture coordinate.
struct ObjCorner {
  double x, y, z, u, v;
};

std::vector<ObjCorner> ObjCorners(const std::string& obj) {
  std::vector<std::array<double, 3>> positions;
  std::vector<std::array<double, 2>> uvs;
  std::vector<ObjCorner> corners;
  std::istringstream in(obj);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string tag;
    words >> tag;
    if (tag == "v") {
      std::array<double, 3> p{};
      words >> p[0] >> p[1] >> p[2];
      positions.push_back(p);
    } else if (tag == "vt") {
      std::array<double, 2> t{};
      words >> t[0] >> t[1];
      uvs.push_back(t);
    } else if (tag == "f") {
      std::string corner;
      while (words >> corner) {
        const long vi = std::strtol(corner.c_str(), nullptr, 10);
        const size_t slash = corner.find('/');
        const long ti = slash == std::string::npos ? 0 : std::strtol(corner.c_str() + slash + 1, nullptr, 10);
        if (vi < 1 || size_t(vi) > positions.size() || ti < 1 || size_t(ti) > uvs.size()) continue;
        const auto& p = positions[size_t(vi - 1)];
        const auto& t = uvs[size_t(ti - 1)];
        corners.push_back({p[0], p[1], p[2], t[0], t[1]});
      }
    }
  }
  return corners;
}

TEST_F(KitFbxRoadAssimpTest, ObjExportKeepsCornerUVsMaterialAndTextureMap) {
  if (::access(kRoadAssimp, X_OK) != 0) GTEST_SKIP();
  KFbxScene* scene = kitfbx::MakeRoadScene(mManager, mDir.string());
  const std::string path = WriteWith(scene, "road.fbx", KFbx7Writer::eASCII, "");
  // Run from another folder: the texture must resolve from the FBX file's folder.
  const std::filesystem::path elsewhere = mDir / "elsewhere";
  std::filesystem::create_directory(elsewhere);
  std::string output;
  ASSERT_TRUE(kitfbx::RunTool("cd '" + elsewhere.string() + "' && " + kRoadAssimp + " export '" + path + "' '" +
                                  (mDir / "road.obj").string() + "'",
                              output))
      << output;
  const std::string obj = kitfbx::ReadText((mDir / "road.obj").string());
  EXPECT_NE(obj.find("usemtl Mat"), std::string::npos) << obj;

  // Every corner of the OBJ carries the UV of a fixture corner at the same place, and
  // every fixture corner is found.
  const std::vector<kitfbx::RoadCorner> expected = kitfbx::RoadCorners(scene);
  const std::vector<ObjCorner> got = ObjCorners(obj);
  ASSERT_FALSE(got.empty()) << obj;
  auto same = [](const kitfbx::RoadCorner& a, const ObjCorner& b, bool withUV) {
    const bool place = std::abs(a.x - b.x) < 1e-6 && std::abs(a.y - b.y) < 1e-6 && std::abs(a.z - b.z) < 1e-6;
    return place && (!withUV || (std::abs(a.u - b.u) < 1e-6 && std::abs(a.v - b.v) < 1e-6));
  };
  for (const ObjCorner& corner : got) {
    bool found = false;
    for (const kitfbx::RoadCorner& want : expected)
      found = found || same(want, corner, true);
    EXPECT_TRUE(found) << corner.x << "," << corner.y << "," << corner.z << " uv " << corner.u << "," << corner.v;
  }
  for (const kitfbx::RoadCorner& want : expected) {
    bool found = false;
    for (const ObjCorner& corner : got)
      found = found || same(want, corner, true);
    EXPECT_TRUE(found) << want.x << "," << want.y << "," << want.z << " uv " << want.u << "," << want.v;
  }

  const std::string mtl = kitfbx::ReadText((mDir / "road.mtl").string());
  const size_t kd = mtl.find("Kd ");
  ASSERT_NE(kd, std::string::npos) << mtl;
  double rgb[3] = {};
  std::istringstream(mtl.substr(kd + 3)) >> rgb[0] >> rgb[1] >> rgb[2];
  EXPECT_NEAR(rgb[0], 0.8, 1e-6);
  EXPECT_NEAR(rgb[1], 0.2, 1e-6);
  EXPECT_NEAR(rgb[2], 0.1, 1e-6);
  const size_t map = mtl.find("map_Kd ");
  ASSERT_NE(map, std::string::npos) << mtl;
  std::string texture = mtl.substr(map + 7, mtl.find('\n', map) - map - 7);
  while (!texture.empty() && (texture.back() == '\r' || texture.back() == ' '))
    texture.pop_back();
  const std::filesystem::path resolved =
      std::filesystem::path(texture).is_absolute() ? std::filesystem::path(texture) : mDir / texture;
  EXPECT_TRUE(std::filesystem::exists(resolved)) << texture;
  EXPECT_EQ(resolved.filename(), "checker.png");
}

}  // namespace
