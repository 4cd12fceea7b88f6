// CdnProgressKernel: the state of the one long computation that may run at a
// time, shown to a progress display through data items 3000003-3000011:
// counts and percentages of the current stage and of the whole run, the
// elapsed time and an estimate of the remaining time. It also carries the
// user's request to stop: the computation asks ShouldContinue regularly, and
// a subscriber of CdnProgressNotifier clears its flag to stop it.
//
// GUI thread only.
#pragma once

#include "framework/CdnNotifier.h"
#include "framework/CdnNotificationTypes.h"
#include "framework/CdnString.h"
#include "framework/CdnTiming.h"
#include "kernel/base/CdnSubKernel.h"

#include <cstdint>
#include <list>

namespace zp {
inline namespace kernel_main {

// Asks whether the computation may go on (type 1000005, sub id 0): published
// with the flag 1; a subscriber sets it to 0 to stop.
class CdnProgressNotifier : public CdnNotifier {
public:
  static constexpr std::int32_t kType = kProgressNotifierType;
  CdnProgressNotifier() : CdnNotifier(kType, 0) {}
  ~CdnProgressNotifier() override;

  std::int32_t continueFlag = 1;
};

// Status texts for the progress display (type 1000005, sub id 1).
class CdnStatusNotifier : public CdnNotifier {
public:
  CdnStatusNotifier() : CdnNotifier(CdnProgressNotifier::kType, 1) {}
  ~CdnStatusNotifier() override;

  void SetStatusText(const CdnString& text) {
    status = text;
    hasStatus = true;
  }
  void SetDetailText(const CdnString& text) {
    detail = text;
    hasDetail = true;
  }

  CdnString status, detail, third;
  bool hasStatus = false, hasDetail = false;
};

class CdnProgressKernel : public CdnSubKernel {
public:
  // Registered ranges (bounds exclusive): no dialog items, the data items
  // below, no command items.
  static constexpr std::int32_t kDialogItemsBefore = 3000000, kDialogItemsAfter = 3000001;
  static constexpr std::int32_t kDataItemsBefore = 3000002, kDataItemsAfter = 3000012;
  static constexpr std::int32_t kCommandItemsBefore = 3000012, kCommandItemsAfter = 3000013;
  // Data items, read-only.
  static constexpr std::int32_t kStepTotalItem = 3000003, kStepCountItem = 3000004, kStepPercentItem = 3000005;
  static constexpr std::int32_t kOverallTotalItem = 3000006, kOverallCountItem = 3000007;
  static constexpr std::int32_t kOverallPercentItem = 3000008;
  static constexpr std::int32_t kElapsedItem = 3000009;    // milliseconds
  static constexpr std::int32_t kRemainingItem = 3000010;  // milliseconds, -1 when unknown
  static constexpr std::int32_t kStageStartItem = 3000011;

  CdnProgressKernel();
  ~CdnProgressKernel() override;

  // Sets continue, resets, stores both totals (units = total / 100) and the
  // stage mode, refreshes the totals and percentages.
  void Start(std::int32_t stepTotal, std::int32_t overallTotal, bool stageMode);
  void Reset();
  void SetStepTotal(std::int32_t n);
  void ClearStep();
  // Counts n steps of the current stage (and of the run).
  void Advance(std::int32_t n);
  void NextStage(std::int32_t stageIndex);
  void RaiseOverall();
  // Asks the subscribers while the flag is set; false stays false until
  // Start or ResetContinue.
  bool ShouldContinue();
  void ResetContinue() { m_continue = true; }
  // Returns the previous value.
  bool SetWaitFirstStage(bool on);
  void StartClock();
  // Milliseconds still to go; -1 when unknown. Only falls, except that an
  // estimate above 10 s may jump up by more than half.
  double EstimateRemaining();

  // Optional sizes of the successive stages.
  void SetStages(const std::list<std::int32_t>& stages);
  void SetCountsShown(bool on) { m_countsShown = on; }
  void SetCapAt99(bool on) { m_capAt99 = on; }

  std::int32_t GetStepTotal() const { return m_stepTotal; }
  std::int32_t GetStepCount() const { return m_stepCount; }
  std::int32_t GetStepPercent() const { return m_stepPercent; }
  std::int32_t GetOverallTotal() const { return m_overallTotal; }
  std::int32_t GetOverallCount() const { return m_overallCount; }
  std::int32_t GetOverallPercent() const { return m_overallPercent; }
  std::int32_t GetOverallBase() const { return m_overallBase; }
  double GetElapsed() const { return m_stopwatch.GetElapsed(); }

  // Data-server part (framework names, see CdnSubKernel.h).
  void RegisterIds() override;
  void UpdateCommand(CdnDataControl& record) override;  // QueryData

private:
  // One percentage (step or overall): count n more; answers whether it changed.
  bool CountPercent(std::int32_t n, std::int32_t unit, std::int32_t& remainder, std::int32_t count, std::int32_t total,
                    std::int32_t& percent);
  void RefreshStep();

  std::list<std::int32_t> m_stages;
  std::list<std::int32_t>::const_iterator m_stageCursor;
  std::int32_t m_stepTotal = 0, m_stepCount = 0, m_stepPercent = 0;
  std::int32_t m_overallTotal = 0, m_overallCount = 0, m_overallPercent = 0;
  std::int32_t m_overallBase = 0;
  bool m_stageMode = false;
  std::int32_t m_stepUnit = 0, m_stepRemainder = 0;
  std::int32_t m_overallUnit = 0, m_overallRemainder = 0;
  bool m_countsShown = false;
  bool m_capAt99 = true;
  CdnStopwatch m_stopwatch;
  double m_stageStart = 0;
  double m_lastEstimate = 1e50;
  bool m_waitFirstStage = false;
  bool m_continue = true;
};

}  // namespace kernel_main
}  // namespace zp
