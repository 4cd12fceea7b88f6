// The Qt layer's seams filled in by layers above it: asked for without their
// hook they answer null, report it once, and the start-up check names them.
#include "framework/qt/CdnImageServices.h"
#include "framework/qt/CdnPreferencesPort.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

TEST(QtHooks, MissingHooksAreReportedOnceAndChecked) {
  ASSERT_FALSE(CdnImageServices::IsInstalled());
  ASSERT_FALSE(CdnPreferencesPort::HasFactory());
  CdnMissingHooks missing;
  EXPECT_FALSE(CdnCheckFrameworkQtHooks(missing));
  ASSERT_EQ(missing.size(), 2u);
  EXPECT_EQ(missing[0], CdnMissingHookText(CdnImageServices::kHook, CdnImageServices::kInstaller));
  EXPECT_EQ(missing[1], CdnMissingHookText(CdnPreferencesPort::kHook, CdnPreferencesPort::kInstaller));

  struct Seam {
    const char* hook;
    std::function<bool()> use;  // true when the use answered null
  } seams[] = {
      {CdnImageServices::kHook, [] { return CdnImageServices::Get() == nullptr; }},
      {CdnPreferencesPort::kHook, [] { return CdnPreferencesPort::Create() == nullptr; }},
  };
  for (std::size_t i = 0; i < 2; ++i) {
    const int before = CdnMissingHookReports(seams[i].hook);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(seams[i].use());
    EXPECT_TRUE(seams[i].use());
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, before == 0 ? "missing hook: " + missing[i] + "\n" : std::string()) << seams[i].hook;
    EXPECT_EQ(CdnMissingHookReports(seams[i].hook), before + 2);
  }
}

}  // namespace
