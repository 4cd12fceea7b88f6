#pragma once
// KTime: the kit's time value, a signed 64-bit count of ticks, 46,186,158,000 per
// second, so that a frame of every supported rate lasts a whole (or nearly whole)
// number of ticks. Around it: the kit-wide time modes (frame rates with their
// names, file codes and frame/field lengths), splitting a time into hours,
// minutes, seconds, frames, fields and a residual (hundredths of a frame) and
// joining it back, including the two drop-frame modes, and time texts in
// time-code form (001:02:03.04) and frame-count form (1234).
//
// Mode 0 (Default) means the kit-wide mode wherever an operation takes a mode.
// The kit-wide mode, format and custom rate are plain process-wide data without
// a lock. Arithmetic is ordinary two's-complement 64-bit arithmetic.

#include <cstddef>
#include <cstdint>
#include <limits>

class KTime {
public:
  enum ETimeMode {
    Default = 0,
    Frames120 = 1,
    Frames100 = 2,
    Frames60 = 3,
    Frames50 = 4,
    Frames48 = 5,
    Frames30 = 6,
    Frames30_Drop = 7,
    NTSC_DropFrame = 8,
    NTSC_FullFrame = 9,
    PAL = 10,
    Cinema = 11,
    Frames1000 = 12,
    Cinema_ND = 13,
    Custom = 14,
    TimeModeCount = 15
  };
  enum ETimeFormat { eTimeCode = 0, eFrameCount = 1, eGlobalFormat = 2 };

  static constexpr int64_t kOneSecond = 46186158000LL;
  static constexpr int64_t kInfinite = std::numeric_limits<int64_t>::max();
  static constexpr int64_t kMinusInfinite = std::numeric_limits<int64_t>::min();
  // Room for every text GetTimeString produces.
  static constexpr size_t kTimeStringSize = 64;
  // Room for GetTimeModeList.
  static constexpr size_t kTimeModeListSize = 256;

  constexpr KTime(int64_t ticks = 0) : mTicks(ticks) {}
  int64_t Get() const { return mTicks; }
  void Set(int64_t ticks) { mTicks = ticks; }

  double GetSeconds() const;
  // Truncated to whole ticks.
  void SetSeconds(double seconds);

  KTime operator+(const KTime& other) const { return KTime(Wrap(uint64_t(mTicks) + uint64_t(other.mTicks))); }
  KTime operator-(const KTime& other) const { return KTime(Wrap(uint64_t(mTicks) - uint64_t(other.mTicks))); }
  KTime operator*(int factor) const { return KTime(Wrap(uint64_t(mTicks) * uint64_t(int64_t(factor)))); }
  KTime operator*(const KTime& other) const { return KTime(Wrap(uint64_t(mTicks) * uint64_t(other.mTicks))); }
  // Tick counts divided, truncated toward zero; a zero divisor gives 0.
  KTime operator/(const KTime& other) const;
  KTime& operator+=(const KTime& other) { return *this = *this + other; }
  KTime& operator-=(const KTime& other) { return *this = *this - other; }
  KTime operator-() const { return KTime(Wrap(uint64_t(0) - uint64_t(mTicks))); }
  bool operator==(const KTime& other) const { return mTicks == other.mTicks; }
  bool operator!=(const KTime& other) const { return mTicks != other.mTicks; }
  bool operator<(const KTime& other) const { return mTicks < other.mTicks; }
  bool operator<=(const KTime& other) const { return mTicks <= other.mTicks; }
  bool operator>(const KTime& other) const { return mTicks > other.mTicks; }
  bool operator>=(const KTime& other) const { return mTicks >= other.mTicks; }

  // Replaces the value; an unknown mode leaves it unchanged. customRate applies
  // when mode is Custom named directly and the rate is not 0.
  void SetTime(int hours, int minutes, int seconds, int frames = 0, int fields = 0, int mode = Default,
               double customRate = 0.0);
  // As SetTime plus a residual in hundredths of a frame.
  void SetTimeAndResidual(int hours, int minutes, int seconds, int frames, int fields, int residual, int mode = Default,
                          double customRate = 0.0);
  // False, with the outputs untouched, for an unknown mode.
  bool GetTime(int64_t& hours, int64_t& minutes, int64_t& seconds, int64_t& frames, int64_t& fields, int64_t& residual,
               int mode = Default, double customRate = 0.0) const;
  // cumulative false: the part of GetTime; true: the whole count, truncated toward
  // zero. 0 for an unknown mode.
  int64_t GetHourCount(bool cumulative = false, int mode = Default, double customRate = 0.0) const;
  int64_t GetMinuteCount(bool cumulative = false, int mode = Default, double customRate = 0.0) const;
  int64_t GetSecondCount(bool cumulative = false, int mode = Default, double customRate = 0.0) const;
  int64_t GetFrameCount(bool cumulative = false, int mode = Default, double customRate = 0.0) const;
  int64_t GetFieldCount(bool cumulative = false, int mode = Default, double customRate = 0.0) const;
  int64_t GetResidual(int mode = Default, double customRate = 0.0) const;

  // Writes the time's text (at most size bytes including the NUL; size
  // kTimeStringSize always suffices) and answers out. Style 1-6 (see the time
  // text rules); format 0 time code, 1 frame count, 2 the kit-wide format.
  // Unknown modes, styles and formats give the empty text.
  char* GetTimeString(char* out, size_t size, int style = 5, int mode = Default, int format = eGlobalFormat,
                      double customRate = 0.0) const;
  // Reads a text in either form; an empty text, one longer than 18 characters or
  // one that cannot be read leaves the value unchanged.
  void SetTimeString(const char* text, int mode = Default, int format = eGlobalFormat, double customRate = 0.0);
  // The time of the frame it lies in under the kit-wide mode, or with round the
  // nearer of that frame and the next (a tie goes to the next).
  KTime GetFramedTime(bool round = true) const;

  // Kit-wide time modes.
  static int GetGlobalTimeMode();
  static void SetGlobalTimeMode(int mode, double customRate = 0.0);
  static void ChangeGlobalTimeMode(int mode, double customRate = 0.0);
  static int GetGlobalTimeFormat();
  static void SetGlobalTimeFormat(int format);
  // The entry's frame rate; mode 0 the kit-wide mode's; 30.0 for an unknown code.
  static double GetFrameRate(int mode);
  // As GetFrameRate without the Default substitution (30.0 for code 0).
  static double GetModeFrameRate(int mode);
  static int ConvertFrameRateToTimeMode(double rate, double tolerance = 0.00000001);
  static const char* GetTimeModeName(int mode);
  static const char* GetTimeModeRateText(int mode);
  static int GetTimeModeFileCode(int mode);
  static int GetTimeModeFromFileCode(int fileCode);
  static int GetTimeModeFromText(const char* text);
  static char* GetTimeModeList(char* out, size_t size, int format);
  static int GetTimeModeListIndex(int mode);
  static bool IsValidCustomFrameRate(double rate);
  static bool FindValidCustomFrameRate(double rate, double& found);
  static bool SetCustomFrameRate(double rate);
  static double GetCustomFrameRate();

  static KTime GetClockTime();

private:
  static int64_t Wrap(uint64_t value) { return int64_t(value); }
  int64_t mTicks;
};

constexpr KTime KTIME_INFINITE(KTime::kInfinite);
constexpr KTime KTIME_MINUS_INFINITE(KTime::kMinusInfinite);
constexpr KTime KTIME_ZERO(0);
constexpr KTime KTIME_ONE_SECOND(KTime::kOneSecond);
