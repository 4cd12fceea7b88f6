/*
 * Runs the load with arguments 8 and 2000 and checks its result.
 */
#include "framework/tests/CdnRuntimeLoad.h"

#include <gtest/gtest.h>

TEST(CdnRuntimeLoad, EightWorkersAndMainThreadShareATinyCache) {
  const runtime_load::Result r = runtime_load::Run(8, 2000);
  EXPECT_RUNTIME_LOAD_CLEAN(r, 8);
}
