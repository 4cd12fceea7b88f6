/*
 * Measures elapsed milliseconds, splits durations and writes indentation. The stopwatch sums
 * finished intervals in accumulated and adds the current one only while running, so reading it
 * does not disturb the measurement.
 */
#include "framework/CdnTiming.h"

#include <algorithm>
#include <chrono>
#include <ostream>

namespace {
using Clock = std::chrono::steady_clock;
}

std::uint64_t CdnStopwatch::CurrentTick() {
  const auto now = Clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

bool CdnStopwatch::ReadFrequency() {
  // A nanosecond clock gives 1000000000; the ticks stored in startTick are milliseconds
  // regardless.
  frequency = static_cast<std::int64_t>(Clock::period::den / Clock::period::num);
  return frequency > 0;
}

void CdnStopwatch::Start() {
  running = true;
  startTick = CurrentTick();
}

void CdnStopwatch::Stop() {
  if (!running) return;
  const auto delta = static_cast<std::int64_t>(CurrentTick() - startTick);
  accumulated += static_cast<float>(delta);
  running = false;
}

void CdnStopwatch::Reset() {
  Stop();
  running = false;
  accumulated = 0.0f;
}

float CdnStopwatch::GetElapsed() const {
  float elapsed = accumulated;
  if (running) elapsed += static_cast<float>(static_cast<std::int64_t>(CurrentTick() - startTick));
  return elapsed;
}

void SplitDuration(int& days, int& hours, int& minutes, int& seconds, int totalSeconds) {
  seconds = totalSeconds % 60;
  // 93784 seconds leave 4 seconds and 26 whole hours, hence 3 minutes, 2 hours and 1 day.
  const int wholeHours = (totalSeconds - seconds) / 3600;
  minutes = (totalSeconds - seconds) / 60 - 60 * wholeHours;
  hours = wholeHours % 24;
  days = wholeHours / 24;
}

CdnIndent CdnIndent::Next() const { return CdnIndent(std::min(count + 2, kMaxIndent)); }

std::ostream& operator<<(std::ostream& os, const CdnIndent& indent) {
  static const char kBlanks[] = "                                        ";  // 40
  // count is public and may lie outside the range; clamping keeps the pointer inside the 40
  // blanks. For n = 6 writing starts at offset 34.
  const int n = std::clamp(indent.count, 0, CdnIndent::kMaxIndent);
  return os.write(kBlanks + CdnIndent::kMaxIndent - n, n);
}

void TraceValue(const CdnString&, const CdnString&) {}
void TraceText(const CdnString&) {}
