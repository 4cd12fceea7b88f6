/*
 * Turns tick counts into labels and text, and back, under a time mode. Work that depends on the
 * mode first resolves it through KTimeResolveMode into a set of lengths, then uses SplitTicks or
 * JoinTicks, which hand most video rates to the time-code functions. SplitFull also turns leftover
 * ticks into hundredths of a frame, and ResidualTicks goes the other way. GetTimeString prints the
 * split values, and SetTimeString parses text and joins it by the same rules.
 */
#include "interchange/base/time/KTime.h"
#include "interchange/base/time/KTimeModeTable.h"
#include "interchange/base/time/KFbxTimeCode.h"

#include "interchange/base/strings/KTextNumbers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int64_t kHourTicks = 166270168800000LL;
constexpr int64_t kMinuteTicks = 2771169480000LL;

struct Split {
  int64_t hours, minutes, seconds, frames, fields, residual;
};

// Floor division for a positive divisor.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// Splits t; residual receives the ticks left below one field (or frame). The
// video forms go through the time-code functions; PAL, 23.976 and custom rates
// keep the plain split here (their frames may not fit the functions' 32 bits).
Split SplitTicks(int64_t t, const KTimeModeLengths& m) {
  Split s{};
  int32_t h = 0, mi = 0, se = 0, fr = 0, fi = 0;
  int64_t r = 0;
  switch (m.mode) {
    case KTime::Frames30_Drop: r = KFbxTicksToDrop30(t, h, mi, se, fr, fi); break;
    case KTime::NTSC_DropFrame: r = KFbxTicksToDropNtsc(t, h, mi, se, fr, fi); break;
    case KTime::Frames30: r = KFbxTicksToFields30(t, h, mi, se, fr, fi); break;
    case KTime::NTSC_FullFrame: r = KFbxTicksToFieldsNtsc(t, h, mi, se, fr, fi); break;
    case KTime::Frames120:
    case KTime::Frames100:
    case KTime::Frames60:
    case KTime::Frames50:
    case KTime::Frames48:
    case KTime::Cinema:
    case KTime::Frames1000: r = KFbxTicksToFrames(t, m.frame, h, mi, se, fr); break;
    default: {
      // As in the time-code functions, only the hours can be negative. In modes without fields in
      // the time code, fields stays 0 and a half frame remains in the residual.
      const int64_t F = m.frame;
      const int64_t H = m.fieldSplit;
      const int64_t S = m.second;
      s.hours = FloorDiv(t, 3600 * S);
      r = t - s.hours * 3600 * S;
      s.minutes = r / (60 * S);
      r -= s.minutes * 60 * S;
      s.seconds = r / S;
      r -= s.seconds * S;
      s.frames = r / F;
      r -= s.frames * F;
      if (m.fieldsInTimeCode) {
        s.fields = r / H;
        r -= s.fields * H;
      }
      s.residual = r;
      return s;
    }
  }
  s = Split{h, mi, se, fr, fi, r};
  return s;
}

// Ticks of a split time (the join rules of each mode), in 64-bit products.
int64_t JoinTicks(const KTimeModeLengths& m, int64_t hours, int64_t minutes, int64_t seconds, int64_t frames,
                  int64_t fields) {
  // Values are summed without range checks, so outside the drop-frame modes 90 seconds equals 1
  // minute 30, and negative hours combine with positive minutes. Cinema and the default form
  // ignore fields.
  const int64_t wholeSeconds = (hours * 60 + minutes) * 60 + seconds;
  switch (m.mode) {
    case KTime::Frames30: return KFbxFields30ToTicks(hours, minutes, seconds, frames, fields);
    case KTime::NTSC_FullFrame: return KFbxFieldsNtscToTicks(hours, minutes, seconds, frames, fields);
    case KTime::PAL: return KFbxFieldsPalToTicks(hours, minutes, seconds, frames, fields);
    case KTime::Cinema: return (wholeSeconds * 24 + frames) * 1924423250LL;
    case KTime::Cinema_ND:
      // Frames are 1,926,347,917.5 ticks: the half ticks come back every other frame.
      return wholeSeconds * 46232350020LL + frames * 1926347917LL + (frames + 1) / 2 + fields * 963173959LL;
    case KTime::Frames30_Drop: return KFbxDrop30ToTicks(hours, minutes, seconds, frames, fields);
    case KTime::NTSC_DropFrame: return KFbxDropNtscToTicks(hours, minutes, seconds, frames, fields);
    default: return KFbxFramesToTicks(hours, minutes, seconds, frames, m.frame);
  }
}

// Ticks of a residual in hundredths of a frame, rounded up in magnitude as the
// original join does ((ticks + 99) / 100, truncating).
int64_t ResidualTicks(const KTimeModeLengths& m, int64_t residual) {
  // Joining the hundredths as if they were frames reuses each mode's frame length. A positive
  // residual is rounded up because SplitFull rounds down: with truncated ticks, 33 hundredths of
  // an NTSC frame would read back as 32.
  return (JoinTicks(m, 0, 0, 0, residual, 0) + 99) / 100;
}

bool SplitFull(int64_t t, int mode, double customRate, Split& out) {
  KTimeModeLengths m{};
  if (!KTimeResolveMode(mode, customRate, m)) return false;
  // In a mode with fields, 0.75 of a frame splits into field 1 and a quarter frame, and the
  // residual becomes 25 + 50 = 75. The residual thus already contains the field; joining both
  // would count that half frame twice.
  out = SplitTicks(t, m);
  // Hundredths of a frame; the second field counts as half a frame.
  out.residual = (out.residual * 100) / m.frame + (out.fields == 1 ? 50 : 0);
  return true;
}
}  // namespace

double KTime::GetSeconds() const { return double(mTicks) / double(kOneSecond); }

void KTime::SetSeconds(double seconds) {
  // Seconds from a file may lie outside the tick range: saturate (NaN gives 0).
  const double ticks = seconds * double(kOneSecond);
  // NaN is the one value unequal to itself. The limits below are plus and minus 2^63, tested
  // before the cast because converting an out-of-range double to int64_t is undefined.
  if (!(ticks == ticks))
    mTicks = 0;
  else if (ticks >= 9.2233720368547758e18)
    mTicks = kInfinite;
  else if (ticks <= -9.2233720368547758e18)
    mTicks = kMinusInfinite;
  else
    mTicks = int64_t(ticks);
}

KTime KTime::operator/(const KTime& other) const {
  // The second case is the one quotient that overflows: the lowest value divided by -1 would be
  // one above the highest.
  if (other.mTicks == 0 || (other.mTicks == -1 && mTicks == kMinusInfinite)) return KTime(0);
  // The quotient is a bare number held as ticks: two seconds divided by one second gives KTime(2).
  return KTime(mTicks / other.mTicks);
}

void KTime::SetTime(int hours, int minutes, int seconds, int frames, int fields, int mode, double customRate) {
  KTimeModeLengths m{};
  if (!KTimeResolveMode(mode, customRate, m)) return;
  mTicks = JoinTicks(m, hours, minutes, seconds, frames, fields);
}

void KTime::SetTimeAndResidual(int hours, int minutes, int seconds, int frames, int fields, int residual, int mode,
                               double customRate) {
  KTimeModeLengths m{};
  if (!KTimeResolveMode(mode, customRate, m)) return;
  mTicks = JoinTicks(m, hours, minutes, seconds, frames, fields);
  if (residual != 0) mTicks += ResidualTicks(m, residual);
}

bool KTime::GetTime(int64_t& hours, int64_t& minutes, int64_t& seconds, int64_t& frames, int64_t& fields,
                    int64_t& residual, int mode, double customRate) const {
  Split s{};
  if (!SplitFull(mTicks, mode, customRate, s)) return false;
  hours = s.hours;
  minutes = s.minutes;
  seconds = s.seconds;
  frames = s.frames;
  fields = s.fields;
  residual = s.residual;
  return true;
}

// The cumulative count uses real hours whatever the mode and truncates; the other form follows the
// mode's labels and floors. One tick below zero gives 0 cumulatively but -1 as a label. Exactly
// 3600 seconds under NTSC_FullFrame is 1 cumulatively but 0 as a label, since that label hour is
// longer.
int64_t KTime::GetHourCount(bool cumulative, int mode, double customRate) const {
  if (cumulative) return mTicks / kHourTicks;
  Split s{};
  return SplitFull(mTicks, mode, customRate, s) ? s.hours : 0;
}

int64_t KTime::GetMinuteCount(bool cumulative, int mode, double customRate) const {
  if (cumulative) return mTicks / kMinuteTicks;
  Split s{};
  return SplitFull(mTicks, mode, customRate, s) ? s.minutes : 0;
}

int64_t KTime::GetSecondCount(bool cumulative, int mode, double customRate) const {
  if (cumulative) return mTicks / kOneSecond;
  Split s{};
  return SplitFull(mTicks, mode, customRate, s) ? s.seconds : 0;
}

int64_t KTime::GetFrameCount(bool cumulative, int mode, double customRate) const {
  if (cumulative) {
    KTimeModeLengths m{};
    // This counts real frames, not labels: in a drop-frame mode 00:01:00.02 is frame 1800.
    return KTimeResolveMode(mode, customRate, m) ? mTicks / m.frame : 0;
  }
  Split s{};
  return SplitFull(mTicks, mode, customRate, s) ? s.frames : 0;
}

int64_t KTime::GetFieldCount(bool cumulative, int mode, double customRate) const {
  if (cumulative) {
    KTimeModeLengths m{};
    if (!KTimeResolveMode(mode, customRate, m)) return 0;
    return m.fieldCount ? mTicks / m.fieldCount : mTicks / m.frame / 2;
  }
  Split s{};
  return SplitFull(mTicks, mode, customRate, s) ? s.fields : 0;
}

// The result stays within 0 to 99 below zero too: one tick before zero lies almost a whole frame
// past the preceding frame's start and gives 99.
int64_t KTime::GetResidual(int mode, double customRate) const {
  Split s{};
  return SplitFull(mTicks, mode, customRate, s) ? s.residual : 0;
}

KTime KTime::GetFramedTime(bool round) const {
  KTimeModeLengths m{};
  if (!KTimeResolveMode(Default, 0.0, m)) return *this;
  int64_t frame = mTicks / m.frame;
  // With hours, minutes and seconds at 0, the frame number is taken as a plain count even in
  // drop-frame modes, since minute 0 skips no labels. With rounding, 1.5 frames becomes frame 2.
  int64_t t0 = JoinTicks(m, 0, 0, 0, frame, 0);
  if (!round) return KTime(t0);
  int64_t t1 = t0 + JoinTicks(m, 0, 0, 0, 1, 0);
  return (mTicks - t0) >= (t1 - mTicks) ? KTime(t1) : KTime(t0);
}

char* KTime::GetTimeString(char* out, size_t size, int style, int mode, int format, double customRate) const {
  if (!out || size == 0) return out;
  out[0] = 0;
  if (format == eGlobalFormat) format = GetGlobalTimeFormat();
  const bool infinite = mTicks == kInfinite;
  // Negating kInfinite gives kMinusInfinite + 1, so both values count as minus infinity.
  const bool minusInfinite = mTicks == kMinusInfinite || mTicks == kMinusInfinite + 1;
  const bool negative = mTicks < 0;

  if (format == eTimeCode) {
    Split s{};
    if (!SplitFull(mTicks, mode, customRate, s)) return out;
    const long long h = s.hours, mi = s.minutes, se = s.seconds, fr = s.frames, re = s.residual;
    switch (style) {
      case 1: std::snprintf(out, size, "%03lld", h); break;
      case 2: std::snprintf(out, size, "%03lld:%02lld", h, mi); break;
      case 3: std::snprintf(out, size, "%03lld:%02lld:%02lld", h, mi, se); break;
      case 4: std::snprintf(out, size, "%03lld:%02lld:%02lld.%02lld", h, mi, se, fr); break;
      case 5:
        if (infinite)
          std::snprintf(out, size, "---:--:--.--");
        else if (minusInfinite)
          std::snprintf(out, size, "- ---:--:--.--");
        else
          std::snprintf(out, size, re != 0 ? "%03lld:%02lld:%02lld.%02lld*" : "%03lld:%02lld:%02lld.%02lld", h, mi, se,
                        fr);
        break;
      case 6:
        if (infinite)
          std::snprintf(out, size, "---:--:--.-- (--)");
        else if (minusInfinite)
          std::snprintf(out, size, "- ---:--:--.-- (--)");
        else
          std::snprintf(out, size, "%03lld:%02lld:%02lld.%02lld (%02lld)", h, mi, se, fr, re);
        break;
      default: break;
    }
    // The floored hours already carry the sign, and the smaller units count upward from them: at
    // 30 fps, one frame before zero prints as -01:59:59.29. SetTimeString gets the same time back
    // by plain summing.
    if (negative && out[0]) out[0] = '-';
    return out;
  }

  if (format != eFrameCount) return out;
  KTimeModeLengths m{};
  if (!KTimeResolveMode(mode, customRate, m)) return out;
  const int64_t count = mTicks / m.frame;
  // The negation is unsigned because the lowest int64_t has no positive counterpart.
  const unsigned long long magnitude = count < 0 ? 0ull - (unsigned long long)count : (unsigned long long)count;
  // Less than one frame below zero the count is 0, so the sign must come from the ticks: minus a
  // quarter frame prints as "- 0 (75)" in style 6.
  const char* sign = count < 0 || negative ? "- " : "";
  const long long residual = GetResidual(mode, customRate);
  switch (style) {
    case 1:
    case 2:
    case 3:
    case 4:
      if (infinite || minusInfinite)
        std::snprintf(out, size, "---");
      else
        std::snprintf(out, size, "%s%llu", sign, magnitude);
      break;
    case 5:
      if (infinite)
        std::snprintf(out, size, "  ---");
      else if (minusInfinite)
        std::snprintf(out, size, "- ---");
      else
        std::snprintf(out, size, "%s%llu%s", sign, magnitude, residual != 0 ? "*" : "");
      break;
    case 6:
      if (infinite)
        std::snprintf(out, size, "  --- (--)");
      else if (minusInfinite)
        std::snprintf(out, size, "- --- (--)");
      else
        std::snprintf(out, size, "%s%llu (%02lld)", sign, magnitude, residual);
      break;
    default: break;
  }
  return out;
}

namespace {
// Tokens of a writable text at any of the delimiters, runs of delimiters merged.
char* NextToken(char*& cursor, const char* delimiters) {
  // strchr also matches the terminating NUL, so *cursor is tested first; otherwise the loop would
  // run past the end of the text.
  while (*cursor && std::strchr(delimiters, *cursor))
    ++cursor;
  if (!*cursor) return nullptr;
  char* token = cursor;
  while (*cursor && !std::strchr(delimiters, *cursor))
    ++cursor;
  if (*cursor) *cursor++ = 0;
  return token;
}

// A fraction token in hundredths: reduced into -99..99; a single digit is tenths.
int ReadFraction(const char* token) {
  if (!token) return 0;
  int value = KFbxParseInt(token);
  // Extra digits are cut, not rounded: 129 becomes 12. The length test then tells 5, which gives
  // 50, from 05, which gives 5.
  while (value > 99 || value < -99)
    value /= 10;
  if (std::strlen(token) == 1) value *= 10;
  return value;
}
}  // namespace

void KTime::SetTimeString(const char* text, int mode, int format, double customRate) {
  if (!text) return;
  const size_t length = std::strlen(text);
  if (length == 0 || length > 18) return;
  if (format == eGlobalFormat) format = GetGlobalTimeFormat();
  KTimeModeLengths m{};
  if (!KTimeResolveMode(mode, customRate, m)) return;

  char copy[24] = {};
  std::memcpy(copy, text, length + 1);

  if (format == eTimeCode) {
    int residual = 0;
    if (char* open = std::strchr(copy, '(')) {
      residual = KFbxParseInt(open + 1);  // stops at ')'
      *open = 0;
    }
    // The added dot overwrites the terminator, and the zero-filled buffer supplies the next one.
    // With it, dots is 1 for a text ending in seconds, 2 when frames follow and 3 when a fraction
    // follows those.
    copy[length] = '.';
    int dots = 0;
    int separators = 0;
    for (size_t i = 0; i <= length; ++i) {
      if (copy[i] == '.') {
        ++dots;
        copy[i] = ':';
      } else if (copy[i] == ':' || copy[i] == ';') {
        ++separators;
      }
    }
    char* cursor = copy;
    const char* delimiters = ":;";
    int hours = 0, minutes = 0, seconds = 0, frames = 0;
    // Leading units are the ones that may be left out: 5 is seconds, 5:3 is minutes and seconds,
    // and 1:2:3.4 has two separators and two dots, giving all four values.
    if (separators >= 2) hours = KFbxParseInt(NextToken(cursor, delimiters));
    if (separators >= 1) minutes = KFbxParseInt(NextToken(cursor, delimiters));
    // A text such as .5 has no seconds. NextToken skips leading delimiters, so without this test
    // the frame number would be read as seconds.
    if (dots >= 1 && !(text[0] == '.' && separators == 0)) seconds = KFbxParseInt(NextToken(cursor, delimiters));
    if (dots > 1) frames = KFbxParseInt(NextToken(cursor, delimiters));
    if (dots > 2) residual += ReadFraction(NextToken(cursor, delimiters));
    SetTimeAndResidual(hours, minutes, seconds, frames, 0, residual, m.mode, customRate);
    return;
  }
  if (format != eFrameCount) return;

  const int64_t frameLength = JoinTicks(m, 0, 0, 0, 1, 0);
  char* start = std::strchr(copy, '(');
  if (!start) start = std::strchr(copy, '.');
  int fraction = 0;
  if (start) {
    char* cursor = start + 1;
    fraction = ReadFraction(NextToken(cursor, "()."));
    *start = 0;
  }
  const bool negative = copy[0] == '-';
  int64_t count = 0;
  // A text that starts with its fraction, such as .5, has no digits to parse and keeps count 0.
  if (start != copy) {
    // The kit writes negative counts as "- 12": a blank may follow the sign.
    const char* digits = copy;
    if (negative) {
      ++digits;
      while (*digits == ' ')
        ++digits;
    }
    if (!KFbxParseInt64(digits, count)) return;
    // GetTimeString writes a truncated count beside a residual measured upward, so -1.25 frames
    // reads "- 1 (75)", and 75 - 100 = -25 restores it. The sign is kept separately because a
    // count of 0 cannot hold it.
    if (negative) count = -count;
    // Below zero the fraction counts from the frame below (as written).
    if (negative && fraction > 0)
      fraction -= 100;
    else if (negative && count == 0 && fraction < 0)
      fraction += 100;
  }
  int64_t ticks = count * frameLength;
  if (fraction != 0) ticks += ResidualTicks(m, fraction);
  mTicks = ticks;
}
