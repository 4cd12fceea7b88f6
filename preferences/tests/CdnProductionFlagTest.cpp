/*
 * Checks that the process-wide production flag starts as true and follows later
 * SetProductionVersion calls.
 */
#include "preferences/CdnProductionFlag.h"

#include <gtest/gtest.h>

using namespace zp;

TEST(CdnProductionFlagTest, TrueUntilClearedAndSetAgain) {
  EXPECT_TRUE(IsProductionVersion());
  SetProductionVersion(false);
  EXPECT_FALSE(IsProductionVersion());
  SetProductionVersion(true);
  EXPECT_TRUE(IsProductionVersion());
}
