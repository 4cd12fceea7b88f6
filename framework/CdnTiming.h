// Small measuring and reporting helpers: a millisecond stopwatch, splitting a
// duration into days/hours/minutes/seconds, the indentation of debug dumps and
// two diagnostic hooks that do nothing.
#pragma once

#include "framework/CdnString.h"

#include <cstdint>
#include <iosfwd>

// Elapsed wall time in milliseconds over one or more start/stop intervals.
// Ticks come from a monotonic clock with 64-bit milliseconds, so there is no
// wrap-around. A plain value: owners call Reset then ReadFrequency once.
class CdnStopwatch {
public:
  // Stores the resolution of the clock in ticks per second; true on success.
  bool ReadFrequency();
  void Start();
  // Adds the running interval to the accumulated time; nothing when stopped.
  void Stop();
  // Stops (accumulating) when running, then clears the accumulated time.
  void Reset();
  // Accumulated milliseconds plus the running interval; changes nothing.
  float GetElapsed() const;

  std::int64_t frequency = 0;
  std::uint64_t startTick = 0;
  bool running = false;
  float accumulated = 0.0f;

private:
  static std::uint64_t CurrentTick();
};

// Splits total seconds into days, hours of the day, minutes and seconds.
void SplitDuration(int& days, int& hours, int& minutes, int& seconds, int totalSeconds);

// Indentation of debug dumps: a count of blanks, at most 40.
class CdnIndent {
public:
  static constexpr int kMaxIndent = 40;
  explicit CdnIndent(int count = 0) : count(count) {}
  // A new indentation two blanks deeper, capped at kMaxIndent.
  CdnIndent Next() const;

  std::int32_t count;
};

std::ostream& operator<<(std::ostream& os, const CdnIndent& indent);

// Diagnostic hooks; they have no effect in this program.
void TraceValue(const CdnString& name, const CdnString& value);
void TraceText(const CdnString& text);
