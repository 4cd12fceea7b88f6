// Dnml2Dwg on a full disk, a read-only folder, a missing folder and an
// output that is a folder, with and without an existing drawing: exit 253,
// a message naming the file and the reason, the old file intact, nothing
// left beside it.
#include "framework/tests/DiskFaults.h"
#include "translators/dwg/tests/DwgTestSupport.h"

using namespace zp;

namespace {

using dwg_test::TempDir;
using dwg_test::Vec3;

const std::string kOldDwgBytes = "AC1024: a drawing that was there before";

// A grid mesh of 30 x 30 quads, whose drawing is larger than any free space
// tried.
void WriteGridScene(const std::string& path) {
  CdnmlDocument doc;
  CdnmlProject* p = doc.CreateProject();
  std::vector<Vec3> vertices;
  std::vector<std::vector<int>> faces;
  for (int y = 0; y <= 30; ++y)
    for (int x = 0; x <= 30; ++x)
      vertices.push_back({double(x), double(y), double((x * y) % 7)});
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) {
      const int a = y * 31 + x + 1;
      faces.push_back({a, a + 1, a + 32, a + 31});
    }
  dwg_test::AddMeshObject(p, "grid", vertices, faces);
  dwg_test::WriteScene(doc, path);
}

class Dnml2DwgDiskFaults : public ::testing::TestWithParam<disk_faults::Case> {
protected:
  void SetUp() override { WriteGridScene(dir / "scene.dnml"); }
  TempDir dir;
};

TEST_F(Dnml2DwgDiskFaults, FixtureOutputIsLargerThanTheFreeSpace) {
  const disk_faults::Answer answer = disk_faults::RunProgram({DN_DNML2DWG, dir / "scene.dnml", dir / "grid.dwg"});
  ASSERT_EQ(answer.exitCode, 0) << answer.message;
  EXPECT_GT(std::filesystem::file_size(dir / "grid.dwg"), 12u * 1024 + 4096);
}

TEST_P(Dnml2DwgDiskFaults, FailsWithAMessageAndLeavesTheOldFile) {
  const disk_faults::Outcome outcome = disk_faults::Run(
      GetParam(), dir.Path(), "drawing.dwg", kOldDwgBytes, [](const std::string&) {},
      [this](const std::string& destination) {
        return disk_faults::RunProgram({DN_DNML2DWG, dir / "scene.dnml", destination});
      });
  if (!outcome.skipped.empty()) GTEST_SKIP() << outcome.skipped;
  disk_faults::ExpectRefused(GetParam(), outcome, 253, "drawing.dwg", kOldDwgBytes);
  EXPECT_NE(outcome.message.find("Dnml2Dwg: "), std::string::npos) << outcome.message;
}

INSTANTIATE_TEST_SUITE_P(Faults, Dnml2DwgDiskFaults, ::testing::ValuesIn(disk_faults::AllCases()),
                         disk_faults::CaseName);

}  // namespace
