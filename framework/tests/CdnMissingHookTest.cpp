// A seam used without its hook: reported once on the standard error stream,
// counted every time, and worded the same for the start-up checks, which
// stop a program missing one.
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

bool g_installed = false;
bool AlwaysInstalled() { return true; }
bool InstalledWhenSet() { return g_installed; }

const CdnSeam kInstalledSeam = {"the test's report sink (SetSink)", "main installs it", &AlwaysInstalled};
const CdnSeam kLateSeam = {"the test's panel factory (SetPanelFactory)", "the panel library installs it",
                           &InstalledWhenSet};
const CdnSeam kOtherSeam = {"the test's clock (SetClock)", "", &InstalledWhenSet};

// The start-up check names every missing seam, in the order listed, in one
// message with the program's name, and fails; with everything installed it
// passes silently.
TEST(MissingHook, StartUpCheckNamesEveryMissingSeamAndFails) {
  g_installed = false;
  CdnMissingHooks missing;
  EXPECT_FALSE(CdnCheckSeams({&kInstalledSeam, &kLateSeam, &kOtherSeam}, missing));
  ASSERT_EQ(missing.size(), 2u);
  EXPECT_EQ(missing[0], "the test's panel factory (SetPanelFactory) is not installed (the panel library installs it)");
  EXPECT_EQ(missing[1], "the test's clock (SetClock) is not installed");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(CdnCheckProgramSeams("TestProgram", missing));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "TestProgram: cannot start without these hooks:\n"
            "  the test's panel factory (SetPanelFactory) is not installed (the panel library installs it)\n"
            "  the test's clock (SetClock) is not installed\n");
  // Checking reports nothing at the seams themselves.
  EXPECT_EQ(CdnMissingHookReports(kLateSeam.hook), 0);

  g_installed = true;
  CdnMissingHooks none;
  EXPECT_TRUE(CdnCheckSeams({&kInstalledSeam, &kLateSeam, &kOtherSeam}, none));
  EXPECT_TRUE(none.empty());
  testing::internal::CaptureStderr();
  EXPECT_TRUE(CdnCheckProgramSeams("TestProgram", none));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
