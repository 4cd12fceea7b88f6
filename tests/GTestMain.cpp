// The main of every test program. A run whose cases were all skipped (none
// passed, none failed) exits with 77, the tests' skip code: CTest then shows
// the unit as skipped, while a unit whose cases all fail stays a failure.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  if (result == 0 && unit.successful_test_count() == 0 && unit.failed_test_count() == 0 &&
      unit.skipped_test_count() > 0)
    return 77;
  return result;
}
