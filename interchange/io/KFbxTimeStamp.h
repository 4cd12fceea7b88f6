#pragma once
// KFbxTimeStamp: the creation time of an FBX file, seven fields from the local
// clock (the day of the week is not kept). A new stamp is all zeros.

#include <cstdint>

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
