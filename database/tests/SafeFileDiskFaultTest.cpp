// The writer of project files on a full disk, a read-only folder, a missing
// folder and an output that is a folder, with and without an existing file,
// plain and gzip-compressed: Commit fails with a reason naming the file, the
// old file is intact and nothing is left beside it.
#include "database/io/CdnSafeFile.h"
#include "framework/tests/DiskFaults.h"

#include <random>
#include <tuple>

using namespace zp;

namespace {

const std::string kOldProjectBytes = "<project that was there before/>";

// 24 KB that gzip does not shrink.
std::string ProjectNoise() {
  std::mt19937 random(11);
  std::string bytes(24 * 1024, '\0');
  for (char& c : bytes)
    c = static_cast<char>(random());
  return bytes;
}

using ProjectFault = std::tuple<bool, disk_faults::Case>;  // compressed, the fault

class ProjectFileDiskFaults : public ::testing::TestWithParam<ProjectFault> {};

TEST_P(ProjectFileDiskFaults, FailAndLeaveTheOldFile) {
  const bool compressed = std::get<0>(GetParam());
  const disk_faults::Case& fault = std::get<1>(GetParam());
  std::string pattern = (std::filesystem::temp_directory_path() / "projectfaults-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::string bytes = ProjectNoise();
  const disk_faults::Outcome outcome = disk_faults::Run(
      fault, pattern, "house.3dp", kOldProjectBytes, [](const std::string&) {},
      [&](const std::string& destination) {
        CdnSafeFileWriter out;
        const bool saved = out.Open(CdnString::FromUtf8(destination), compressed) &&
                           out.Write(bytes.data(), bytes.size()) && out.Commit();
        return disk_faults::Answer{saved ? 0 : 1, out.GetFailure()};
      });
  std::filesystem::remove_all(pattern);
  if (!outcome.skipped.empty()) GTEST_SKIP() << outcome.skipped;
  disk_faults::ExpectRefused(fault, outcome, 1, "/house.3dp: ", kOldProjectBytes);
}

INSTANTIATE_TEST_SUITE_P(Writers, ProjectFileDiskFaults,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(disk_faults::AllCases())),
                         [](const ::testing::TestParamInfo<ProjectFault>& info) {
                           return std::string(std::get<0>(info.param) ? "Gzip_" : "Plain_") +
                                  std::get<1>(info.param).Name();
                         });

}  // namespace
