#pragma once
// Time-code conversions: a time code (hours, minutes, seconds, frames and, for
// the interlaced video rates, a field) to ticks and back, for the rates that
// need more than one multiplication: 30 fps with fields, 30 fps drop-frame,
// NTSC with fields, NTSC drop-frame, PAL with fields, and the generic form for
// every rate with a whole number of ticks per frame. Pure 64-bit integer
// functions: no floating point, no state, no failure. KTime splits and joins
// through them.
//
// Inputs are 64-bit so that KTime can pass frame counts beyond 32 bits; 32-bit
// callers' values are sign-extended. The inverse forms return the ticks left
// over (0 <= rest < one field, or one frame in the generic form); hours are
// rounded toward minus infinity, so a negative time gives negative hours and
// non-negative everything else.
//
// In the NTSC forms the seconds, minutes and hours fields count 30, 1,800 and
// 108,000 NTSC frames, longer than real ones. Drop-frame labels skip frames 0
// and 1 of second 0 of every minute but minutes 0, 10, 20, 30, 40 and 50;
// labels 0 and 1 there give the same time as label 2.

#include <cstdint>

namespace kfbx_timecode {
constexpr int64_t kSecondTicks = 46186158000LL;
constexpr int64_t kMinuteTicks = 60 * kSecondTicks;
constexpr int64_t kHourTicks = 3600 * kSecondTicks;
constexpr int64_t kFrame30 = 1539538600LL;
constexpr int64_t kField30 = 769769300LL;
constexpr int64_t kFrameNtsc = 1541078334LL;
constexpr int64_t kFieldNtsc = 770539167LL;
constexpr int64_t kFramePal = 1847446320LL;
constexpr int64_t kFieldPal = 923723160LL;
}  // namespace kfbx_timecode

int64_t KFbxFramesToTicks(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames, int64_t ticksPerFrame);
int64_t KFbxTicksToFrames(int64_t ticks, int64_t ticksPerFrame, int32_t& hours, int32_t& minutes, int32_t& seconds,
                          int32_t& frames);

int64_t KFbxFields30ToTicks(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames, int64_t field);
int64_t KFbxTicksToFields30(int64_t ticks, int32_t& hours, int32_t& minutes, int32_t& seconds, int32_t& frames,
                            int32_t& field);
int64_t KFbxDrop30ToTicks(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames, int64_t field);
int64_t KFbxTicksToDrop30(int64_t ticks, int32_t& hours, int32_t& minutes, int32_t& seconds, int32_t& frames,
                          int32_t& field);

int64_t KFbxFieldsNtscToTicks(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames, int64_t field);
int64_t KFbxTicksToFieldsNtsc(int64_t ticks, int32_t& hours, int32_t& minutes, int32_t& seconds, int32_t& frames,
                              int32_t& field);
int64_t KFbxDropNtscToTicks(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames, int64_t field);
int64_t KFbxTicksToDropNtsc(int64_t ticks, int32_t& hours, int32_t& minutes, int32_t& seconds, int32_t& frames,
                            int32_t& field);

int64_t KFbxFieldsPalToTicks(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames, int64_t field);
