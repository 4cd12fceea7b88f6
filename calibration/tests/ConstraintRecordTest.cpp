/*
 * Checks how a camera constraint record turns a mask bit, its mode and its value into bounds and
 * into soft, fixed or free answers.
 */
#include "calibration/engine/CdnCameraConstraintRecord.h"

#include <gtest/gtest.h>

using namespace zp;

TEST(ConstraintRecord, KindsAndBounds) {
  CdnCameraConstraintRecord record;
  record.mask = 0x008 | 0x040;
  // Kind 4 with 10 percent around the value 1.0 gives the bounds 0.9 and 1.1.
  record.modes[0x008] = {4, 0, 0.0, 0.0, 10};
  record.ValueSlot(0x008) = 1.0;
  record.modes[0x040] = {1, 0, 0.0, 0.0, 0};
  record.modes[0x001] = {1, 0, 0.0, 0.0, 0};  // outside the mask
  double lower, upper;
  record.Bounds(0x008, lower, upper);
  EXPECT_NEAR(lower, 0.9, 1e-12);
  EXPECT_NEAR(upper, 1.1, 1e-12);
  EXPECT_TRUE(record.IsSoft(0x008));
  EXPECT_TRUE(record.IsFixed(0x040));
  EXPECT_FALSE(record.IsFixed(0x001));
  EXPECT_FALSE(record.IsFree(0x001));
  EXPECT_TRUE(record.HasSoftConstraint());

  // No mode record: free bounds and a kind-0 entry left behind.
  record.Bounds(0x100, lower, upper);
  EXPECT_EQ(lower, -1.7976931348623157e308);
  EXPECT_EQ(upper, 1.7976931348623157e308);
  ASSERT_TRUE(record.modes.count(0x100));
  EXPECT_EQ(record.modes[0x100].kind, 0);

  // Alternative value sets are chosen per bit.
  record.valueSetIndex[0x040] = 2;
  // Index 2 selects alternativeSets[1], as index 0 stands for the record's own values. Bit 0x040
  // lands in slot 8, so slots do not follow bit numbers.
  record.ValueSlot(0x040) = 7.0;
  EXPECT_EQ(record.alternativeSets[1][8], 7.0);
  EXPECT_EQ(record.ownValues[8], 0.0);
}
