#include "interchange/io/KFbxTimeStamp.h"

#include <ctime>

void KFbxTimeStamp::SetNow()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    time_t seconds = now.tv_sec;
    tm local {};
    localtime_r(&seconds, &local);
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
    hour = local.tm_hour;
    minute = local.tm_min;
    second = local.tm_sec;
    millisecond = int32_t(now.tv_nsec / 1000000);
}
