// The progress sub-kernel: percentages, stages, the stop flag and the
// remaining-time estimate.
#include "KernelFixture.h"

#include <gtest/gtest.h>

using namespace zp;

namespace {

// The percentages are what a fresh kernel reports once all the advances have been made in order;
// label only names the row in a failure message.
struct PercentCase {
  const char* label;
  std::int32_t total;
  std::vector<std::int32_t> advances;
  std::int32_t stepPercent, overallPercent;
};

// Each row gets its own kernel, so no counts carry over. Step and overall totals are equal here,
// which is why both percentages match: 25 of 50 gives 50, and ten advances of 5 make 50 of 1000,
// which gives 5. A finished count reads 99, not 100.
TEST(ProgressKernel, PercentagesTable) {
  const PercentCase cases[] = {
      {"computed below 100 steps", 50, {25}, 50, 50},
      {"unit of 10 steps", 1000, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 5, 5},
      {"total reached shows 99", 50, {50}, 99, 99},
      {"total reached with a unit", 200, {100, 100}, 99, 99},
      {"past the total changes nothing", 40, {40, 10}, 99, 99},
  };
  for (const PercentCase& c : cases) {
    SCOPED_TRACE(c.label);
    TestApplicationKernel kernel;
    CdnProgressKernel& progress = kernel.Progress();
    progress.Start(c.total, c.total, false);
    for (std::int32_t n : c.advances)
      progress.Advance(n);
    EXPECT_EQ(progress.GetStepPercent(), c.stepPercent);
    EXPECT_EQ(progress.GetOverallPercent(), c.overallPercent);
    // The data items must give the same numbers as the getters, since both are views of one state.
    EXPECT_EQ(kernel.Query(3000005).GetIntValue(), c.stepPercent);
    EXPECT_EQ(kernel.Query(3000008).GetIntValue(), c.overallPercent);
  }
}

// An advance of 5 in 1000 is half a percent, so with a unit of 10 steps the percentage moves on
// every second call: 5 steps read 0, 10 read 1, 15 still read 1. The step count itself stays exact
// and ends at 50.
TEST(ProgressKernel, UnitRisesEverySecondAdvance) {
  TestApplicationKernel kernel;
  CdnProgressKernel& progress = kernel.Progress();
  progress.Start(1000, 1000, false);
  std::vector<std::int32_t> seen;
  for (int i = 0; i < 10; ++i) {
    progress.Advance(5);
    seen.push_back(progress.GetStepPercent());
  }
  EXPECT_EQ(seen, (std::vector<std::int32_t>{0, 1, 1, 2, 2, 3, 3, 4, 4, 5}));
  EXPECT_EQ(progress.GetStepCount(), 50);
  EXPECT_EQ(kernel.Query(3000004).GetIntValue(), 50);
}

TEST(ProgressKernel, StagesAndRaisedOverall) {
  TestApplicationKernel kernel;
  CdnProgressKernel& progress = kernel.Progress();
  progress.Start(40, 200, true);
  // Without a stage list the base is the stage index times the step total, 3 * 40 = 120, and the
  // step count restarts at 0.
  progress.NextStage(3);
  EXPECT_EQ(progress.GetOverallBase(), 120);
  EXPECT_EQ(progress.GetStepCount(), 0);
  // Lifts the overall count to the base, so 120 of 200 reads 60 percent although no Advance was
  // made.
  progress.RaiseOverall();
  EXPECT_EQ(progress.GetOverallCount(), 120);
  EXPECT_EQ(progress.GetOverallPercent(), 60);
  // With a stage list the stages give the step totals.
  progress.Start(10, 100, true);
  progress.SetStages({30, 70});
  progress.NextStage(0);
  EXPECT_EQ(progress.GetStepTotal(), 30);
  // With a list, the base includes the stage being entered: 30 for stage 0, then 30 + 70 = 100 for
  // stage 1.
  EXPECT_EQ(progress.GetOverallBase(), 30);
  progress.NextStage(1);
  EXPECT_EQ(progress.GetStepTotal(), 70);
  EXPECT_EQ(progress.GetOverallBase(), 100);
  progress.NextStage(2);  // past the list: the total stays
  EXPECT_EQ(progress.GetStepTotal(), 70);
}

// Asks to stop at the second question.
class StopSecondTime : public CdnSubscriber {
public:
  StopSecondTime() { Subscribe(CdnProgressNotifier::kType, 0); }
  void OnNotify(CdnNotifier* notifier) override {
    // The cast relies on the constructor subscribing to this one type. Only the second question
    // clears the flag; later ones leave it as they find it.
    if (++asked == 2) static_cast<CdnProgressNotifier*>(notifier)->continueFlag = 0;
  }
  int asked = 0;
};

TEST(ProgressKernel, StopFlagStaysUntilStartOrReset) {
  TestApplicationKernel kernel;
  CdnProgressKernel& progress = kernel.Progress();
  StopSecondTime user;
  progress.Start(10, 10, false);
  EXPECT_TRUE(progress.ShouldContinue());
  EXPECT_FALSE(progress.ShouldContinue());
  // Once stopped, the kernel answers false by itself without asking the subscriber again, so asked
  // stays at 2.
  EXPECT_FALSE(progress.ShouldContinue());
  EXPECT_EQ(user.asked, 2);
  progress.ResetContinue();
  EXPECT_TRUE(progress.ShouldContinue());
  EXPECT_EQ(user.asked, 3);
  progress.Start(10, 10, false);
  EXPECT_TRUE(progress.ShouldContinue());
}

TEST(ProgressKernel, EstimateUnknownBeforeTwoSteps) {
  TestApplicationKernel kernel;
  CdnProgressKernel& progress = kernel.Progress();
  progress.Start(100, 100, false);
  progress.StartClock();
  // -1.0 stands for "no estimate yet"; it takes two steps after StartClock to get a real one.
  EXPECT_EQ(progress.EstimateRemaining(), -1.0);
  progress.Advance(1);
  EXPECT_EQ(progress.EstimateRemaining(), -1.0);
  progress.Advance(1);
  // Only the sign is checked, as the time elapsed between two calls may be close to zero.
  EXPECT_GE(progress.EstimateRemaining(), 0.0);
  // Waiting for the first stage withholds it until a stage's worth is done.
  EXPECT_FALSE(progress.SetWaitFirstStage(true));
  EXPECT_EQ(progress.EstimateRemaining(), -1.0);
  EXPECT_TRUE(progress.SetWaitFirstStage(false));
}

// The ids just outside the range 3000003 to 3000011 must stay unanswered, while those inside
// answer even before any Start.
TEST(ProgressKernel, RegistersOnlyItsDataItems) {
  TestApplicationKernel kernel;
  EXPECT_TRUE(kernel.Query(3000002).IsUnanswered());
  EXPECT_TRUE(kernel.Query(3000012).IsUnanswered());
  for (std::int32_t id = 3000003; id <= 3000011; ++id)
    EXPECT_FALSE(kernel.Query(id).IsUnanswered()) << id;
}

}  // namespace
