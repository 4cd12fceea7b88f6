// Dnml2Fbx on a full disk, a read-only folder, a missing folder and an
// output that is a folder, with and without an existing file, for an ".fbx"
// name (placed by the kit's file layer) and another name (placed through a
// replaced file): exit 253, a message naming the file and the reason, the
// old file intact, nothing left beside it.
#include "framework/tests/DiskFaults.h"
#include "translators/fbx/tests/FbxTestSupport.h"

using namespace zp;

namespace {

using namespace fbx_test;

const std::string kFaultProgram = DN_DNML2FBX;
const std::string kOldFbxBytes = "; an FBX file that was there before\n";

struct FaultRun {
  disk_faults::Case fault;
  const char* name;  // the output's file name
};

class Dnml2FbxDiskFaults : public ::testing::TestWithParam<FaultRun> {
protected:
  static void SetUpTestSuite() {
    scratch = new Scratch;
    CdnmlDocument document;
    BuildFixtureScene(document, false);
    WriteScene(document, *scratch / "scene.dnml");
  }
  static void TearDownTestSuite() {
    delete scratch;
    scratch = nullptr;
  }
  static disk_faults::Outcome RunCase(const FaultRun& run, const std::string& folder) {
    return disk_faults::Run(
        run.fault, folder, run.name, kOldFbxBytes, [](const std::string& out) { WriteObjFixture(out, "out"); },
        [](const std::string& destination) {
          return disk_faults::RunProgram({kFaultProgram, *scratch / "scene.dnml", destination});
        });
  }

  static Scratch* scratch;
};

Scratch* Dnml2FbxDiskFaults::scratch = nullptr;

// The output of the fixture is larger than 12 KB, so that no case of free
// space holds it.
TEST_F(Dnml2FbxDiskFaults, FixtureOutputIsLargerThanTheFreeSpace) {
  Scratch dir;
  fs::create_directories(dir / "out");
  WriteObjFixture(dir / "out", "out");
  const disk_faults::Answer answer =
      disk_faults::RunProgram({kFaultProgram, *scratch / "scene.dnml", dir / "out/out.fbx"});
  ASSERT_EQ(answer.exitCode, 0) << answer.message;
  EXPECT_GT(fs::file_size(dir / "out/out.fbx"), 12u * 1024 + 4096);
}

TEST_P(Dnml2FbxDiskFaults, FailsWithAMessageAndLeavesTheOldFile) {
  Scratch dir;
  const disk_faults::Outcome outcome = RunCase(GetParam(), dir.Path());
  if (!outcome.skipped.empty()) GTEST_SKIP() << outcome.skipped;
  disk_faults::ExpectRefused(GetParam().fault, outcome, 253, GetParam().name, kOldFbxBytes);
  EXPECT_EQ(outcome.message.rfind("Dnml2Fbx: ", 0), 0u) << outcome.message;
}

std::vector<FaultRun> AllRuns() {
  std::vector<FaultRun> runs;
  for (const char* name : {"out.fbx", "out.scene"})
    for (const disk_faults::Case& c : disk_faults::AllCases())
      runs.push_back({c, name});
  return runs;
}

INSTANTIATE_TEST_SUITE_P(Faults, Dnml2FbxDiskFaults, ::testing::ValuesIn(AllRuns()),
                         [](const ::testing::TestParamInfo<FaultRun>& info) {
                           std::string name = info.param.fault.Name() + "_" + info.param.name;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

}  // namespace
