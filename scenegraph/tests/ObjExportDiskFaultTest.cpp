// The client's OBJ export on a full disk, a read-only folder, a missing
// folder and an output that is a folder, with and without an existing file:
// the save fails with a reason naming the file, the old file is intact and
// nothing is left beside it.
#include "framework/tests/DiskFaults.h"
#include "scenegraph/meshes/CsgObjModel.h"

#include <string>

using namespace zp;

namespace {

const std::string kOldObjBytes = "# a mesh that was there before\n";

// A grid of 21 x 21 positions whose OBJ text is larger than any free space
// tried.
std::string GridObjText() {
  std::string obj;
  for (int y = 0; y <= 20; ++y)
    for (int x = 0; x <= 20; ++x)
      obj += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
  obj += "usemtl m\n";
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const int a = y * 21 + x + 1;
      obj += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + 22) + "\n";
    }
  return obj;
}

class ObjExportDiskFaults : public ::testing::TestWithParam<disk_faults::Case> {};

TEST_P(ObjExportDiskFaults, FailAndLeaveTheOldFile) {
  std::string pattern = (std::filesystem::temp_directory_path() / "objexportfaults-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::string source = pattern + "/grid.obj";
  disk_faults::WriteAll(source, GridObjText());
  CsgObjModel model;
  ASSERT_TRUE(model.loadObj(source, false));
  model.modified = 1;  // written, not copied
  ASSERT_TRUE(model.saveObj(pattern + "/whole.obj", nullptr));
  ASSERT_GT(std::filesystem::file_size(pattern + "/whole.obj"), 12u * 1024 + 4096);
  const disk_faults::Outcome outcome = disk_faults::Run(
      GetParam(), pattern, "mesh.obj", kOldObjBytes, [](const std::string&) {},
      [&](const std::string& destination) {
        const bool saved = model.saveObj(destination, nullptr);
        return disk_faults::Answer{saved ? 0 : 1, model.GetSaveFailure()};
      });
  std::filesystem::remove_all(pattern);
  if (!outcome.skipped.empty()) GTEST_SKIP() << outcome.skipped;
  disk_faults::ExpectRefused(GetParam(), outcome, 1, "/mesh.obj: ", kOldObjBytes);
}

INSTANTIATE_TEST_SUITE_P(Faults, ObjExportDiskFaults, ::testing::ValuesIn(disk_faults::AllCases()),
                         disk_faults::CaseName);

}  // namespace
