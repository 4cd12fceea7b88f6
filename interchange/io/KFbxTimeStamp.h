#pragma once
// KFbxTimeStamp: the creation time of an FBX file, seven fields from the local
// clock (the day of the week is not kept). A new stamp is all zeros.
//
// The clock is injectable, so that files written under test carry a known
// time: KFbxSetWallClock installs a reading function (null restores the
// system's real-time clock); local time comes from localtime_r.

#include <cstddef>
#include <cstdint>
#include <ctime>

struct KFbxTimeStamp {
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  int32_t millisecond = 0;

  void SetNow();
};

using KFbxWallClock = timespec (*)();
void KFbxSetWallClock(KFbxWallClock clock);
timespec KFbxReadWallClock();

// The local date and time in whole seconds as "%Y-%m-%d %H:%M:%S", at most
// size characters with the terminating zero; answers the buffer.
char* KFbxFormatTimeText(char* buffer, size_t size);
