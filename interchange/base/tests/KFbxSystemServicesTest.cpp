#include "interchange/base/system/KFbxSystemPlatform.h"
#include "interchange/base/system/KFbxSystemServices.h"
#include "interchange/base/system/KFbxThread.h"
#include "interchange/base/time/KTimeInterval.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
// A scripted platform for the calibration rules.
struct FakePlatform {
  static inline uint64_t cache = 0;
  static inline int cacheWrites = 0;
  static inline uint64_t megahertz = 0;
  static inline uint64_t counter = 0;
  static inline uint64_t step = 1;
  static inline int backwardsAt = -1;  // reading index that goes backwards
  static inline int readings = 0;

  static uint64_t Read() {
    int index = readings++;
    if (index == backwardsAt) return counter - 5;
    counter += step;
    return counter;
  }
  static uint64_t Frequency() { return 3579545; }
  static uint64_t ReadCache() { return cache; }
  static void WriteCache(uint64_t value) {
    cache = value;
    ++cacheWrites;
  }
  static uint64_t Megahertz() { return megahertz; }
  static uint64_t Affinity() { return 0b1011; }
  static uint64_t PageFile() { return 3u << 30; }
  static uint64_t AddressSpace() { return 5ull << 30; }

  static void Reset() {
    cache = 0;
    cacheWrites = 0;
    megahertz = 0;
    counter = 0;
    step = 1;
    backwardsAt = -1;
    readings = 0;
  }
};

const KFbxSystemPlatform kFake = {&FakePlatform::Read,       &FakePlatform::Frequency,   &FakePlatform::ReadCache,
                                  &FakePlatform::WriteCache, &FakePlatform::Megahertz,   &FakePlatform::Affinity,
                                  &FakePlatform::PageFile,   &FakePlatform::AddressSpace};

class KFbxSystemServicesTest : public ::testing::Test {
protected:
  void SetUp() override {
    FakePlatform::Reset();
    KFbxSetSystemPlatform(&kFake);
    unsetenv("K_SPEED_OVERRIDE");
  }
  void TearDown() override {
    KFbxSystemServicesStop(7);
    KFbxSetSystemPlatform(nullptr);
    unsetenv("K_SPEED_OVERRIDE");
  }
};

TEST_F(KFbxSystemServicesTest, CachedFrequencyIsKeptWithinFivePercentOfTheProcessorClock) {
  struct Case {
    uint64_t megahertz;
    bool kept;
  } cases[] = {{2500, true}, {2600, false}, {0, false}};
  for (const Case& c : cases) {
    FakePlatform::Reset();
    FakePlatform::cache = 2400000000u;
    FakePlatform::megahertz = c.megahertz;
    uint64_t frequency = KFbxGetCounterFrequency();
    if (c.kept) {
      EXPECT_EQ(frequency, 2400000000u);
      EXPECT_EQ(FakePlatform::cacheWrites, 0);
    } else {
      EXPECT_EQ(frequency, 3579545u) << c.megahertz;
      EXPECT_EQ(FakePlatform::cacheWrites, 1);
      EXPECT_EQ(FakePlatform::cache, 3579545u);
    }
  }
}

TEST_F(KFbxSystemServicesTest, MeasurementAndOverride) {
  // Readings out of order: count what one nominal second spans, rounded to 10,000.
  FakePlatform::backwardsAt = 2;
  FakePlatform::step = 997;
  uint64_t measured = KFbxMeasureCounterFrequency();
  EXPECT_EQ(measured % 10000, 0u);
  EXPECT_NEAR(double(measured), 3579545.0, 20000.0);

  setenv("K_SPEED_OVERRIDE", "2000000000", 1);
  EXPECT_EQ(KFbxMeasureCounterFrequency(), 2000000000u);
  setenv("K_SPEED_OVERRIDE", "fast", 1);
  EXPECT_EQ(KFbxMeasureCounterFrequency(), 3579545u);
}

TEST_F(KFbxSystemServicesTest, StartComputesMultiplierDivisorAndAffinity) {
  EXPECT_EQ(KFbxSystemServicesStart(7), 3);
  EXPECT_EQ(KFbxGetMicrosecondMultiplier(), 200000u);
  EXPECT_EQ(KFbxGetCounterDivisor(), 715909u);
  EXPECT_EQ(KFbxGetProcessAffinityMask(), 0b1011u);
  EXPECT_EQ(KFbxGetUsableProcessorCount(), 3);
  ASSERT_NE(KFbxGetAdoptedThread(), nullptr);
  EXPECT_EQ(KFbxThread::GetCurrent(), KFbxGetAdoptedThread());
  int readings = FakePlatform::readings;
  EXPECT_EQ(KFbxSystemServicesStart(7), 3);  // a second start changes nothing
  EXPECT_EQ(FakePlatform::readings, readings);
  KFbxSystemServicesStop(7);
  EXPECT_EQ(KFbxGetStartedSystemServices(), 0);
  EXPECT_EQ(KFbxThread::GetCurrent(), nullptr);
}

TEST_F(KFbxSystemServicesTest, ProcessorMasksAndMemory) {
  KFbxSystemServicesStart(2);
  EXPECT_EQ(KFbxParseProcessorMask("0101", 0), 10u);
  EXPECT_EQ(KFbxParseProcessorMask("000", 0), 1u);
  EXPECT_EQ(KFbxParseProcessorMask("", 5), 1u);
  EXPECT_EQ(KFbxParseProcessorMask("ALL", 0), 0b1011u);
  EXPECT_EQ(KFbxParseProcessorMask(nullptr, 0), 1u);
  EXPECT_EQ(KFbxParseProcessorMask(nullptr, 6), 6u);
  EXPECT_EQ(KFbxGetAvailableMemory(), 3u << 30);
}

TEST(KFbxSystemClockTest, LinuxCounterAdvancesThroughTheTimingServices) {
  KTimeSystemInitialize();
  KTimeSystemInitialize();
  EXPECT_EQ(KTimeSystemUseCount(), 2);
  EXPECT_EQ(KFbxGetStartedSystemServices() & 1, 1);
  KTime first = KTime::GetClockTime();
  uint64_t microseconds = KFbxGetMicroseconds();
  KTime second = KTime::GetClockTime();
  EXPECT_LE(first, second);
  EXPECT_GT(microseconds, 0u);
  KTimeSystemRelease();
  EXPECT_EQ(KFbxGetStartedSystemServices() & 1, 1);
  KTimeSystemRelease();
  EXPECT_EQ(KTimeSystemUseCount(), 0);
  EXPECT_EQ(KFbxGetStartedSystemServices(), 0);
}
}  // namespace
