/*
 * Converts hour, minute, second, frame and field labels to 64-bit tick counts and back. Apart from
 * KFbxFramesToTicks, the public functions just choose lengths and pass them to shared helpers:
 * FieldFormToTicks and SplitWithUnits for plain labels, DropToTicks and TicksToDrop for drop-frame
 * ones. Both splits floor the hours first, so the later divisions work on a non-negative rest, and
 * the ticks left at the end go back to the caller.
 */
#include "interchange/base/time/KFbxTimeCode.h"

using namespace kfbx_timecode;

namespace {
// Quotient rounded toward minus infinity, for a positive divisor.
int64_t TimeCodeFloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// ((h x 60 + m) x 60 + s) x rate + frames, then doubled plus the field, in fields.
int64_t FieldFormToTicks(int64_t h, int64_t m, int64_t s, int64_t f, int64_t field, int64_t rate, int64_t fieldTicks) {
  return ((((h * 60 + m) * 60 + s) * rate + f) * 2 + field) * fieldTicks;
}

// Splits with hour, minute and second units given in ticks; frames and field
// are taken from what is left below a second.
int64_t SplitWithUnits(int64_t t, int64_t hour, int64_t minute, int64_t second, int64_t frame, int64_t fieldTicks,
                       int32_t& h, int32_t& m, int32_t& s, int32_t& f, int32_t* field) {
  // Flooring here confines the sign to the hours. At 30 fps, one frame before zero splits into
  // hour -1, minute 59, second 59, frame 29, which FieldFormToTicks sums back to -1 frame.
  const int64_t hours = TimeCodeFloorDiv(t, hour);
  int64_t rest = t - hours * hour;
  const int64_t minutes = rest / minute;
  rest -= minutes * minute;
  const int64_t seconds = rest / second;
  rest -= seconds * second;
  const int64_t frames = rest / frame;
  rest -= frames * frame;
  h = int32_t(hours);
  m = int32_t(minutes);
  s = int32_t(seconds);
  f = int32_t(frames);
  // Without a field pointer fieldTicks is not used as a divisor, so the generic form can pass 0.
  if (field) {
    const int64_t fields = rest / fieldTicks;
    rest -= fields * fieldTicks;
    *field = int32_t(fields);
  }
  return rest;
}

// Counts the real frames before a drop-frame label. Each ten-minute block holds 1800 + 9 x 1798 =
// 17,982 frames, so only the minute within its block decides how many labels were skipped.
int64_t DropToTicks(int64_t h, int64_t m, int64_t s, int64_t f, int64_t field, int64_t frame, int64_t fieldTicks) {
  const int64_t k = m % 10;
  const int64_t blocks = h * 6 + m / 10;
  int64_t n;
  if (k == 0) {
    n = s * 30 + f;
  } else {
    // Second 0 of such a minute starts at label 2, so labels 0 to 2 share offset 0 and later
    // seconds lie two frames earlier. 00:00:59.29 is frame 1799 and 00:01:00.02 gives 1800 + 0 + 0
    // = 1800, the next one.
    const int64_t i = s == 0 ? (f - 2 > 0 ? f - 2 : 0) : 30 * s - 2 + f;
    n = 1800 + (k - 1) * 1798 + i;
  }
  // 35,964 fields: one ten-minute block of 17,982 frames.
  return n * frame + (blocks * 35964 + field) * fieldTicks;
}

// Undoes DropToTicks by adding the skipped labels to the rest and then splitting as if none were
// missing. F is the ticks of a frame, H those of a field.
int64_t TicksToDrop(int64_t t, int64_t F, int64_t H, int32_t& h, int32_t& m, int32_t& s, int32_t& f, int32_t& field) {
  const int64_t hour = 107892 * F;
  const int64_t block = 17982 * F;
  const int64_t hours = TimeCodeFloorDiv(t, hour);
  int64_t rest = t - hours * hour;
  const int64_t tens = rest / block;
  rest -= tens * block;
  // The two labels skipped at the start of each minute but the block's first.
  const int64_t j = (rest - 2 * F) / (1798 * F);
  // Frame 1800 of a block has j = 1798 / 1798 = 1, becomes 1802 and splits into minute 1, frame 2.
  // Frame 1799 has j = 0 and stays 59.29; for frames 0 and 1 the negative numerator truncates to
  // 0.
  rest += j * 2 * F;
  const int64_t minutes = rest / (1800 * F);
  rest -= minutes * 1800 * F;
  const int64_t seconds = rest / (30 * F);
  rest -= seconds * 30 * F;
  const int64_t frames = rest / F;
  rest -= frames * F;
  const int64_t fields = rest / H;
  rest -= fields * H;
  h = int32_t(hours);
  m = int32_t(minutes + 10 * tens);
  s = int32_t(seconds);
  f = int32_t(frames);
  field = int32_t(fields);
  return rest;
}
}  // namespace

int64_t KFbxFramesToTicks(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames, int64_t ticksPerFrame) {
  return ((hours * 60 + minutes) * 60 + seconds) * kSecondTicks + frames * ticksPerFrame;
}

int64_t KFbxTicksToFrames(int64_t ticks, int64_t ticksPerFrame, int32_t& hours, int32_t& minutes, int32_t& seconds,
                          int32_t& frames) {
  return SplitWithUnits(ticks, kHourTicks, kMinuteTicks, kSecondTicks, ticksPerFrame, 0, hours, minutes, seconds,
                        frames, nullptr);
}

int64_t KFbxFields30ToTicks(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames, int64_t field) {
  return FieldFormToTicks(hours, minutes, seconds, frames, field, 30, kField30);
}

int64_t KFbxTicksToFields30(int64_t ticks, int32_t& hours, int32_t& minutes, int32_t& seconds, int32_t& frames,
                            int32_t& field) {
  return SplitWithUnits(ticks, kHourTicks, kMinuteTicks, kSecondTicks, kFrame30, kField30, hours, minutes, seconds,
                        frames, &field);
}

int64_t KFbxDrop30ToTicks(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames, int64_t field) {
  return DropToTicks(hours, minutes, seconds, frames, field, kFrame30, kField30);
}

int64_t KFbxTicksToDrop30(int64_t ticks, int32_t& hours, int32_t& minutes, int32_t& seconds, int32_t& frames,
                          int32_t& field) {
  return TicksToDrop(ticks, kFrame30, kField30, hours, minutes, seconds, frames, field);
}

int64_t KFbxFieldsNtscToTicks(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames, int64_t field) {
  return FieldFormToTicks(hours, minutes, seconds, frames, field, 30, kFieldNtsc);
}

int64_t KFbxTicksToFieldsNtsc(int64_t ticks, int32_t& hours, int32_t& minutes, int32_t& seconds, int32_t& frames,
                              int32_t& field) {
  return SplitWithUnits(ticks, 108000 * kFrameNtsc, 1800 * kFrameNtsc, 30 * kFrameNtsc, kFrameNtsc, kFieldNtsc, hours,
                        minutes, seconds, frames, &field);
}

int64_t KFbxDropNtscToTicks(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames, int64_t field) {
  return DropToTicks(hours, minutes, seconds, frames, field, kFrameNtsc, kFieldNtsc);
}

int64_t KFbxTicksToDropNtsc(int64_t ticks, int32_t& hours, int32_t& minutes, int32_t& seconds, int32_t& frames,
                            int32_t& field) {
  return TicksToDrop(ticks, kFrameNtsc, kFieldNtsc, hours, minutes, seconds, frames, field);
}

int64_t KFbxFieldsPalToTicks(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames, int64_t field) {
  return FieldFormToTicks(hours, minutes, seconds, frames, field, 25, kFieldPal);
}
