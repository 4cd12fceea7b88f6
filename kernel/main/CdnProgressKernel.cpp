/*
 * Keeps running counts and percentages for the current stage and for the whole run, and hands them
 * to a display through UpdateCommand. Start clears the previous run and stores the totals, Advance
 * feeds the same n into both counts, and NextStage and RaiseOverall carry the state from one stage
 * to the next. Start also empties the stage list, so SetStages has to come after it. It leaves the
 * stopwatch alone, so the elapsed and remaining times need a separate StartClock.
 */
#include "kernel/main/CdnProgressKernel.h"

#include <algorithm>

namespace zp {
inline namespace kernel_main {

CdnProgressNotifier::~CdnProgressNotifier() = default;
CdnStatusNotifier::~CdnStatusNotifier() = default;

CdnProgressKernel::CdnProgressKernel() : m_stageCursor(m_stages.cbegin()) { m_stopwatch.ReadFrequency(); }

CdnProgressKernel::~CdnProgressKernel() = default;

void CdnProgressKernel::RegisterIds() {
  RegisterItemRanges(kDialogItemsBefore, kDialogItemsAfter, kDataItemsBefore, kDataItemsAfter, kCommandItemsBefore,
                     kCommandItemsAfter);
}

void CdnProgressKernel::SetStages(const std::list<std::int32_t>& stages) {
  m_stages = stages;
  // The assignment invalidates the old iterator, so the cursor must be set again before NextStage
  // reads it.
  m_stageCursor = m_stages.cbegin();
}

// Leaves the continue flag, the stage mode, the display options and the clock as they are, and
// refreshes no item.
void CdnProgressKernel::Reset() {
  m_stepTotal = m_stepCount = m_stepPercent = 0;
  m_overallTotal = m_overallCount = m_overallPercent = 0;
  m_overallBase = 0;
  m_stages.clear();
  m_stageCursor = m_stages.cbegin();
  m_stepUnit = m_stepRemainder = m_overallUnit = m_overallRemainder = 0;
}

void CdnProgressKernel::Start(std::int32_t stepTotal, std::int32_t overallTotal, bool stageMode) {
  m_continue = true;
  Reset();
  m_stepTotal = stepTotal;
  // A total below 100 gives the unit 0, which makes CountPercent divide instead of counting units.
  m_stepUnit = stepTotal / 100;
  m_overallTotal = overallTotal;
  m_overallUnit = overallTotal / 100;
  m_stageMode = stageMode;
  for (std::int32_t id : {kStepTotalItem, kOverallTotalItem, kStepPercentItem, kOverallPercentItem})
    Refresh(id, kRefreshEverything);
  if (m_countsShown) {
    Refresh(kStepCountItem, kRefreshEverything);
    Refresh(kOverallCountItem, kRefreshEverything);
  }
}

void CdnProgressKernel::RefreshStep() {
  Refresh(kStepTotalItem, kRefreshEverything);
  Refresh(kStepPercentItem, kRefreshEverything);
  if (m_countsShown) Refresh(kStepCountItem, kRefreshEverything);
}

void CdnProgressKernel::SetStepTotal(std::int32_t n) {
  m_stepTotal = n;
  m_stepUnit = n / 100;
  RefreshStep();
}

// Count and total are both 0 afterwards, so Advance returns at once until a new total is set.
void CdnProgressKernel::ClearStep() { m_stepCount = m_stepTotal = m_stepPercent = m_stepUnit = m_stepRemainder = 0; }

bool CdnProgressKernel::CountPercent(std::int32_t n, std::int32_t unit, std::int32_t& remainder, std::int32_t count,
                                     std::int32_t total, std::int32_t& percent) {
  std::int32_t value = percent;
  // Whole units are counted without a division and the rest is carried over: with a total of 250
  // the unit is 2, so n = 5 adds 2 percent and leaves a remainder of 1.
  if (unit > 0) {
    remainder += n;
    if (remainder < unit) return false;
    while (remainder >= unit) {
      remainder -= unit;
      ++value;
    }
  } else {
    // Small totals are computed afresh from the count, 10 of 40 giving 25, and a total of 0 must
    // not reach the division.
    if (total <= 0) return false;
    value = static_cast<std::int32_t>(static_cast<double>(count) / total * 100.0);
    if (value == percent) return false;
  }
  // The unit is rounded down, so the sum can pass 100 early: a total of 250 with unit 2 gets there
  // at count 200.
  value = std::min(value, 100);
  if (m_capAt99 && value == 100) value = 99;
  percent = value;
  return true;
}

void CdnProgressKernel::Advance(std::int32_t n) {
  // A stage whose count equals its total takes no more steps, and the overall count then stands
  // still too.
  if (m_stepCount == m_stepTotal) return;
  m_stepCount += n;
  if (CountPercent(n, m_stepUnit, m_stepRemainder, m_stepCount, m_stepTotal, m_stepPercent))
    Refresh(kStepPercentItem, kRefreshEverything);
  if (m_overallCount < m_overallTotal) {
    m_overallCount += n;
    if (CountPercent(n, m_overallUnit, m_overallRemainder, m_overallCount, m_overallTotal, m_overallPercent))
      Refresh(kOverallPercentItem, kRefreshEverything);
  }
  if (m_countsShown) {
    Refresh(kStepCountItem, kRefreshEverything);
    Refresh(kOverallCountItem, kRefreshEverything);
  }
}

void CdnProgressKernel::NextStage(std::int32_t stageIndex) {
  m_stepCount = m_stepPercent = m_stepRemainder = 0;
  m_stageStart = m_stopwatch.GetElapsed();
  if (m_stages.empty()) {
    // Without a stage list the stages count as equally long: index 2 with a step total of 50 gives
    // the base 100.
    m_overallBase = stageIndex * m_stepTotal;
  } else {
    // With a list the index is ignored and the base includes the stage being entered: sizes 30 and
    // 70 give the bases 30 and then 100.
    if (m_stageCursor != m_stages.cend()) {
      m_stepTotal = *m_stageCursor;
      m_stepUnit = m_stepTotal / 100;
      ++m_stageCursor;
    }
    m_overallBase += m_stepTotal;
  }
  RefreshStep();
}

void CdnProgressKernel::RaiseOverall() {
  if (!m_stageMode) return;
  // Lifts the count to the base when steps were skipped, but never lowers it.
  if (m_overallCount < m_overallBase) m_overallCount = m_overallBase;
  if (m_overallTotal > 0) {
    const std::int32_t percent =
        static_cast<std::int32_t>(static_cast<double>(m_overallCount) / m_overallTotal * 100.0);
    if (percent != m_overallPercent) {
      m_overallPercent = percent;
      // Lets CountPercent go on from the new position: with a total of 1000 and a count of 437 the
      // percentage is 43 and 7 steps of the next unit are already done.
      if (m_overallUnit > 0) m_overallRemainder = m_overallCount % m_overallUnit;
      Refresh(kOverallPercentItem, kRefreshEverything);
    }
  }
  if (m_countsShown) Refresh(kOverallCountItem, kRefreshEverything);
}

bool CdnProgressKernel::ShouldContinue() {
  // After a stop no further notification is published, so a later subscriber cannot revive the
  // run.
  if (!m_continue) return false;
  CdnProgressNotifier notifier;
  Publish(&notifier);
  m_continue = notifier.continueFlag != 0;
  return m_continue;
}

bool CdnProgressKernel::SetWaitFirstStage(bool on) {
  const bool previous = m_waitFirstStage;
  m_waitFirstStage = on;
  return previous;
}

void CdnProgressKernel::StartClock() {
  m_stopwatch.Stop();
  m_stopwatch.Reset();
  m_stopwatch.Start();
  // A huge start value makes EstimateRemaining accept its first result.
  m_lastEstimate = 1e50;
}

double CdnProgressKernel::EstimateRemaining() {
  const std::int32_t c = m_overallCount;
  if (c < 2 || (m_waitFirstStage && c < m_stepTotal)) return -1.0;
  // Projects the elapsed time onto the steps left: 10000 ms for 20 of 100 steps gives 40000 ms.
  // During the first two stage lengths about a fifth is added, making 48000.
  double r = m_stopwatch.GetElapsed() * (static_cast<double>(m_overallTotal) / c - 1.0);
  if (c < 2 * m_stepTotal) r *= static_cast<double>(1.2f);
  // Small rises are held back to keep the display steady: after 12000 a result of 15000 is
  // ignored, while 19000 exceeds 18000 and is taken. Each query can therefore change the stored
  // estimate.
  if (r < m_lastEstimate || (r > 1.5 * m_lastEstimate && m_lastEstimate > 10000.0)) m_lastEstimate = r;
  return m_lastEstimate;
}

// No method here refreshes the elapsed time, remaining time or stage start; their values are
// worked out or read when a record asks.
void CdnProgressKernel::UpdateCommand(CdnDataControl& record) {
  switch (record.GetCommandId()) {
    case kStepTotalItem: record.SetIntValue(m_stepTotal); break;
    case kStepCountItem: record.SetIntValue(m_stepCount); break;
    case kStepPercentItem: record.SetIntValue(m_stepPercent); break;
    case kOverallTotalItem: record.SetIntValue(m_overallTotal); break;
    case kOverallCountItem: record.SetIntValue(m_overallCount); break;
    case kOverallPercentItem: record.SetIntValue(m_overallPercent); break;
    case kElapsedItem: record.SetDoubleValue(m_stopwatch.GetElapsed()); break;
    case kRemainingItem: record.SetDoubleValue(EstimateRemaining()); break;
    case kStageStartItem: record.SetDoubleValue(m_stageStart); break;
    default: break;
  }
}

}  // namespace kernel_main
}  // namespace zp
