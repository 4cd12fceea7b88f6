// MeshToPoints on a full disk, a read-only folder, a missing folder and an
// output that is a folder, with and without an existing LAS file: exit 253,
// a message naming the file and the reason, the old file intact, nothing
// left beside it.
#include "framework/tests/DiskFaults.h"

#include "ConvertersTestSupport.h"

namespace {

using converters_test::TempDir;

const std::string kFaultProgram = DN_MESHTOPOINTS;
const std::string kOldLasBytes = "LASF: a point file that was there before";

// 400 triangles: 1200 points of 26 bytes, more than any free space tried.
std::string GridObj() {
  std::string obj;
  for (int y = 0; y <= 10; ++y)
    for (int x = 0; x <= 20; ++x)
      obj += "v " + std::to_string(x) + " " + std::to_string(y) + " 1\n";
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      const int a = y * 21 + x + 1, b = a + 1, c = a + 21, d = c + 1;
      obj +=
          "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(d) + " " + std::to_string(c) + "\n";
    }
  return obj;
}

class MeshToPointsDiskFaults : public ::testing::TestWithParam<disk_faults::Case> {
protected:
  void SetUp() override { converters_test::WriteFile(dir / "grid.obj", GridObj()); }
  TempDir dir;
};

TEST_F(MeshToPointsDiskFaults, FixtureOutputIsLargerThanTheFreeSpace) {
  const disk_faults::Answer answer = disk_faults::RunProgram({kFaultProgram, dir / "grid.obj", dir / "grid.las"});
  ASSERT_EQ(answer.exitCode, 0) << answer.message;
  EXPECT_EQ(std::filesystem::file_size(dir / "grid.las"), 227u + 26u * 1200u);
}

TEST_P(MeshToPointsDiskFaults, FailsWithAMessageAndLeavesTheOldFile) {
  const disk_faults::Outcome outcome = disk_faults::Run(
      GetParam(), dir.Path(), "points.las", kOldLasBytes, [](const std::string&) {},
      [this](const std::string& destination) {
        return disk_faults::RunProgram({kFaultProgram, dir / "grid.obj", destination});
      });
  if (!outcome.skipped.empty()) GTEST_SKIP() << outcome.skipped;
  disk_faults::ExpectRefused(GetParam(), outcome, 253, "points.las", kOldLasBytes);
  EXPECT_NE(outcome.message.find("MeshToPoints: cannot write LAS "), std::string::npos) << outcome.message;
}

INSTANTIATE_TEST_SUITE_P(Faults, MeshToPointsDiskFaults, ::testing::ValuesIn(disk_faults::AllCases()),
                         disk_faults::CaseName);

}  // namespace
