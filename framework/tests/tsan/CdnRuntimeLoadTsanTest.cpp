// Built with ThreadSanitizer (see runtime_tsan.cmake): any data race in the
// cache or the task manager fails the run.
#include "framework/tests/CdnRuntimeLoad.h"

#include <gtest/gtest.h>

TEST(CdnRuntimeLoadTsan, EightWorkersAndMainThreadShareATinyCache) {
  const runtime_load::Result r = runtime_load::Run(8, 500);
  EXPECT_RUNTIME_LOAD_CLEAN(r, 8);
}

TEST(CdnRuntimeLoadTsan, RepeatedStartsAndWaits) {
  for (int i = 0; i < 20; ++i) {
    const runtime_load::Result r = runtime_load::Run(8, 10);
    EXPECT_RUNTIME_LOAD_CLEAN(r, 8);
  }
}
