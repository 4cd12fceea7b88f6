// A seam used without its hook: reported once on the standard error stream,
// counted every time, and worded the same for the start-up checks.
#include "framework/CdnMissingHook.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(MissingHook, ReportedOnceThenCounted) {
  const char* hook = "the test's widget factory (SetWidgetFactory)";
  ASSERT_EQ(CdnMissingHookReports(hook), 0);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(CdnReportMissingHook(hook, "the test installs it"));
  EXPECT_FALSE(CdnReportMissingHook(hook, "the test installs it"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "missing hook: the test's widget factory (SetWidgetFactory) is not installed (the test installs it)\n");
  EXPECT_EQ(CdnMissingHookReports(hook), 2);
  // Another hook has its own first report.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(CdnReportMissingHook("another hook", nullptr));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "missing hook: another hook is not installed\n");
}

TEST(MissingHook, ConcurrentReportsPrintOneLine) {
  const char* hook = "a hook asked for from many threads";
  testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  std::vector<int> first(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i)
        first[t] += CdnReportMissingHook(hook, "nobody") ? 1 : 0;
    });
  for (std::thread& t : threads)
    t.join();
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "missing hook: " + CdnMissingHookText(hook, "nobody") + "\n");
  int firsts = 0;
  for (int f : first)
    firsts += f;
  EXPECT_EQ(firsts, 1);
  EXPECT_EQ(CdnMissingHookReports(hook), 800);
}

}  // namespace
