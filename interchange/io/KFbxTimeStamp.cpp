/*
 * Turns clock readings into local calendar fields or text. Both paths read through
 * KFbxReadWallClock, so one installed function governs them all.
 */
#include "interchange/io/KFbxTimeStamp.h"

#include <atomic>

namespace {
// Process-wide: the clock every time stamp reads, replaced as a whole (tests).
std::atomic<KFbxWallClock> gClock{nullptr};
}  // namespace

void KFbxSetWallClock(KFbxWallClock clock) { gClock.store(clock); }

timespec KFbxReadWallClock() {
  // One load serves both test and call, so a concurrent replacement can't slip a null in between.
  if (KFbxWallClock clock = gClock.load()) return clock();
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

void KFbxTimeStamp::SetNow() {
  timespec now = KFbxReadWallClock();
  time_t seconds = now.tv_sec;
  tm local{};
  localtime_r(&seconds, &local);
  // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
  day = local.tm_mday;
  hour = local.tm_hour;
  minute = local.tm_min;
  second = local.tm_sec;
  millisecond = int32_t(now.tv_nsec / 1000000);
}

char* KFbxFormatTimeText(char* buffer, size_t size) {
  if (!buffer || size == 0) return buffer;
  time_t seconds = KFbxReadWallClock().tv_sec;
  tm local{};
  localtime_r(&seconds, &local);
  // strftime answers 0 when the text doesn't fit and leaves the buffer undefined, hence the
  // explicit empty string. The usual text needs 20 bytes with its zero.
  if (std::strftime(buffer, size, "%Y-%m-%d %H:%M:%S", &local) == 0) buffer[0] = '\0';
  return buffer;
}
