/*
 * Checks a stopwatch that sums its start-to-stop intervals, the split of a number of seconds into
 * days, hours, minutes and seconds, and an indent that grows by two up to 40. Each stopwatch test
 * resets the watch before using it. The clock is real, so running times are compared by order or
 * range, not by exact value.
 */
#include "framework/CdnTiming.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(CdnStopwatch, RunningGrowsStoppedStaysFixed) {
  CdnStopwatch watch;
  watch.Reset();
  EXPECT_TRUE(watch.ReadFrequency());
  EXPECT_GT(watch.frequency, 0);
  EXPECT_EQ(watch.GetElapsed(), 0.0f);

  watch.Start();
  const float first = watch.GetElapsed();
  const float second = watch.GetElapsed();
  EXPECT_GE(first, 0.0f);
  EXPECT_GE(second, first);
  EXPECT_TRUE(watch.running);

  watch.Stop();
  const float stopped = watch.GetElapsed();
  EXPECT_GE(stopped, second);
  EXPECT_EQ(watch.GetElapsed(), stopped);
  watch.Stop();  // not running: nothing changes
  EXPECT_EQ(watch.GetElapsed(), stopped);
}

TEST(CdnStopwatch, IntervalsAccumulateAndResetClears) {
  CdnStopwatch watch;
  watch.Reset();
  // Intervals placed by hand on the tick scale: 100 ms and 50 ms.
  watch.Start();
  // Moving the start back makes Stop add at least 100 without any sleeping.
  watch.startTick -= 100;
  watch.Stop();
  watch.Start();
  watch.startTick -= 50;
  watch.Stop();
  EXPECT_GE(watch.GetElapsed(), 150.0f);
  // The extra 1000 allows for real time passing between the calls.
  EXPECT_LT(watch.GetElapsed(), 150.0f + 1000.0f);
  watch.Start();
  watch.Reset();
  EXPECT_FALSE(watch.running);
  EXPECT_EQ(watch.GetElapsed(), 0.0f);
}

TEST(SplitDuration, Table) {
  // 90061 is 86400 + 3600 + 60 + 1, hence one of each unit.
  struct Case {
    int total, days, hours, minutes, seconds;
  } cases[] = {
      {59, 0, 0, 0, 59},
      {3600, 0, 1, 0, 0},
      {86400, 1, 0, 0, 0},
      {90061, 1, 1, 1, 1},
      {3 * 86400 + 23 * 3600 + 59 * 60 + 58, 3, 23, 59, 58},
      {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Starting at -1 exposes an output left unwritten, even where zero is expected.
    int d = -1, h = -1, m = -1, s = -1;
    SplitDuration(d, h, m, s, c.total);
    EXPECT_EQ(d, c.days) << c.total;
    EXPECT_EQ(h, c.hours) << c.total;
    EXPECT_EQ(m, c.minutes) << c.total;
    EXPECT_EQ(s, c.seconds) << c.total;
  }
}

TEST(CdnIndent, NextIsCappedAndPrintsBlanks) {
  EXPECT_EQ(CdnIndent(0).Next().count, 2);
  EXPECT_EQ(CdnIndent(38).Next().count, 40);
  EXPECT_EQ(CdnIndent(40).Next().count, 40);
  std::ostringstream out;
  out << '[' << CdnIndent(3) << ']' << CdnIndent(40).Next() << '|';
  EXPECT_EQ(out.str(), "[   ]" + std::string(40, ' ') + "|");
}
