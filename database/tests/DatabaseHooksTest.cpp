// The database's mesh reader is installed by the scene graph: without it a
// mesh element is read as nothing, reported once, and the start-up check
// names it.
#include "database/elements/CdnDatabase.h"

#include <gtest/gtest.h>

using namespace zp;

namespace {

CdnEntity* FakeMeshReader(const CdnmlMesh*, CdnDatabase*, std::int32_t) { return nullptr; }

TEST(DatabaseHooks, MissingMeshReaderIsReportedOnceAndChecked) {
  CdnDatabase db(true);
  CdnMissingHooks missing;
  EXPECT_FALSE(db.CheckHooks(missing));
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_NE(missing[0].find("mesh reader"), std::string::npos) << missing[0];
  EXPECT_NE(missing[0].find("is not installed"), std::string::npos) << missing[0];

  const int before = CdnMissingHookReports(CdnDatabase::kMeshReaderHook);
  testing::internal::CaptureStderr();
  EXPECT_EQ(db.ReadMesh(nullptr, 0), nullptr);
  EXPECT_EQ(db.ReadMesh(nullptr, 0), nullptr);
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(CdnMissingHookReports(CdnDatabase::kMeshReaderHook), before + 2);
  EXPECT_EQ(out, before == 0 ? "missing hook: " + missing[0] + "\n" : std::string());

  db.SetMeshReader(&FakeMeshReader);
  missing.clear();
  EXPECT_TRUE(db.CheckHooks(missing));
  EXPECT_TRUE(missing.empty());
  EXPECT_EQ(db.ReadMesh(nullptr, 0), nullptr);
  EXPECT_EQ(CdnMissingHookReports(CdnDatabase::kMeshReaderHook), before + 2);
}

}  // namespace
