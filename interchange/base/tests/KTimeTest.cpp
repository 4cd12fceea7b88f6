/*
 * Checks the conversion of tick counts to and from clock parts, frame counts and text. A second
 * has 46,186,158,000 ticks, so a frame at 30 per second has 1,539,538,600, a number many expected
 * values are built from. A table runs the modes through the same round trip, and further tests
 * take up dropped frame numbers, times below zero, infinities, parsing and lookups. The global
 * mode, format and custom rate are static state of KTime, which the fixture puts back around each
 * test.
 */
#include "interchange/base/time/KTime.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Restores the kit-wide time state each test may change.
class KTimeTest : public ::testing::Test {
protected:
  void SetUp() override { Restore(); }
  void TearDown() override { Restore(); }
  // Runs before a test as well as after it, so that the result does not depend on which tests ran
  // earlier. Expected values for the default mode rely on these three settings.
  static void Restore() {
    KTime::SetGlobalTimeMode(KTime::Frames30);
    KTime::SetGlobalTimeFormat(KTime::eFrameCount);
    KTime::SetCustomFrameRate(12.5);
  }
  // A rate of 0 stands for no rate given. The text is copied into a std::string before the local
  // buffer goes away.
  static std::string Text(KTime time, int style, int mode, int format, double rate = 0.0) {
    char buffer[KTime::kTimeStringSize];
    return time.GetTimeString(buffer, sizeof(buffer), style, mode, format, rate);
  }
};

// 1 h 2 min 3 s 4 frames (and the second field where the mode has fields) under
// every mode: ticks from the join rules, the split back, the texts and the texts
// read back. Ticks computed independently from the mode's join formula.
struct ConformanceCase {
  int mode;
  int64_t ticks;
  // The field expected back after joining with field 1: it is lost in modes without fields.
  int fields;
  const char* timeCode6;  // style 6
  int64_t frameCount;
};

// The clock time is the same in all rows but the frame count is not. At 30 per second it is 3723 x
// 30 + 4 = 111,694. The drop modes skip two numbers in each of the 62 minutes passed except the
// six that divide by ten, so 112 fewer: 111,582.
const ConformanceCase kConformance[] = {
    {KTime::Frames120, 171952605772600LL, 0, "001:02:03.04 (00)", 446764},
    {KTime::Frames100, 171952913680320LL, 0, "001:02:03.04 (00)", 372304},
    {KTime::Frames60, 171954145311200LL, 0, "001:02:03.04 (00)", 223384},
    {KTime::Frames50, 171954761126640LL, 0, "001:02:03.04 (00)", 186154},
    {KTime::Frames48, 171954915080500LL, 0, "001:02:03.04 (00)", 178708},
    {KTime::Frames30, 171957994157700LL, 1, "001:02:03.04 (50)", 111694},
    {KTime::Frames30_Drop, 171785565834500LL, 1, "001:02:03.04 (50)", 111582},
    {KTime::NTSC_DropFrame, 171957373203555LL, 1, "001:02:03.04 (50)", 111582},
    {KTime::NTSC_FullFrame, 172129973976963LL, 1, "001:02:03.04 (50)", 111694},
    {KTime::PAL, 171959379742440LL, 1, "001:02:03.04 (50)", 93079},
    {KTime::Cinema, 171958763927000LL, 0, "001:02:03.04 (00)", 89356},
    {KTime::Frames1000, 171951250978632LL, 0, "001:02:03.04 (00)", 3723004},
    {KTime::Cinema_ND, 172131707690089LL, 1, "001:02:03.04 (50)", 89356},
    {KTime::Custom, 171965845804560LL, 0, "001:02:03.04 (00)", 46541},
};

TEST_F(KTimeTest, ConformanceOverEveryTimeMode) {
  for (const ConformanceCase& c : kConformance) {
    SCOPED_TRACE(KTime::GetTimeModeName(c.mode));
    const double rate = c.mode == KTime::Custom ? 12.5 : 0.0;
    KTime time;
    // Field 1 adds half a frame in modes that have fields. The others ignore it: at 60 per second
    // the ticks are exactly 223,384 frames of 769,769,300.
    time.SetTime(1, 2, 3, 4, 1, c.mode, rate);
    EXPECT_EQ(time.Get(), c.ticks);

    // None of the expected parts is -9, so an output that GetTime failed to write would be
    // noticed.
    int64_t h = -9, m = -9, s = -9, f = -9, fi = -9, r = -9;
    ASSERT_TRUE(time.GetTime(h, m, s, f, fi, r, c.mode, rate));
    EXPECT_EQ(h, 1);
    EXPECT_EQ(m, 2);
    EXPECT_EQ(s, 3);
    EXPECT_EQ(f, 4);
    EXPECT_EQ(fi, c.fields);
    // The residual is a percentage of the whole frame, not of the field, so one field shows as 50.
    EXPECT_EQ(r, c.fields ? 50 : 0);
    EXPECT_EQ(time.GetFrameCount(true, c.mode, rate), c.frameCount);

    EXPECT_EQ(Text(time, 4, c.mode, KTime::eTimeCode, rate), "001:02:03.04");
    EXPECT_EQ(Text(time, 6, c.mode, KTime::eTimeCode, rate), c.timeCode6);
    // Style 5 marks a time that is not on a whole frame with a star, where style 6 gives the
    // percentage.
    EXPECT_EQ(Text(time, 5, c.mode, KTime::eTimeCode, rate), c.fields ? "001:02:03.04*" : "001:02:03.04");
    EXPECT_EQ(Text(time, 1, c.mode, KTime::eTimeCode, rate), "001");
    EXPECT_EQ(Text(time, 3, c.mode, KTime::eTimeCode, rate), "001:02:03");

    KTime back;
    back.SetTimeString(c.timeCode6, c.mode, KTime::eTimeCode, rate);
    EXPECT_EQ(back.Get(), c.ticks) << "style 6 time code read back";
    KTime frameOnly;
    // Styles below 5 leave out the fraction, so text read back from them can only match a time
    // joined without the field.
    frameOnly.SetTime(1, 2, 3, 4, 0, c.mode, rate);
    back.SetTimeString("001:02:03.04", c.mode, KTime::eTimeCode, rate);
    EXPECT_EQ(back, frameOnly);

    const std::string count = Text(frameOnly, 4, c.mode, KTime::eFrameCount, rate);
    EXPECT_EQ(count, std::to_string(c.frameCount));
    // Text that cannot be parsed leaves a time unchanged. Resetting it keeps the earlier value
    // from passing as a successful read.
    back.Set(0);
    back.SetTimeString(count.c_str(), c.mode, KTime::eFrameCount, rate);
    EXPECT_EQ(back.GetFrameCount(true, c.mode, rate), c.frameCount);
    EXPECT_EQ(Text(back, 4, c.mode, KTime::eFrameCount, rate), count);
  }
}

TEST_F(KTimeTest, DropFrameJoinAndSplit) {
  KTime time;
  time.SetTime(0, 0, 1, 0, 0, KTime::Frames30);
  EXPECT_EQ(time.Get(), 46186158000LL);
  // Of 60 minutes, 54 drop two numbers: 108,000 - 108 = 107,892 frames of 1,541,078,334 ticks. The
  // next case has the same frame count with the shorter frame of 30 per second.
  time.SetTime(1, 0, 0, 0, 0, KTime::NTSC_DropFrame);
  EXPECT_EQ(time.Get(), 166270023611928LL);
  time.SetTime(1, 0, 0, 0, 0, KTime::Frames30_Drop);
  EXPECT_EQ(time.Get(), 166103898631200LL);

  KTime minute, minuteTwoFrames;
  minute.SetTime(0, 1, 0, 0, 0, KTime::NTSC_DropFrame);
  minuteTwoFrames.SetTime(0, 1, 0, 2, 0, KTime::NTSC_DropFrame);
  // Minute 1 has no frame 0, so asking for it gives the first frame that exists, number 2. Both
  // are 1800 frames from the start: 1800 + 2 - 2.
  EXPECT_EQ(minute, minuteTwoFrames);
  EXPECT_EQ(minute.Get(), 1800LL * 1541078334LL);
  // Frame numbers 0 and 1 do not exist at minute 1: the split shows frame 2.
  EXPECT_EQ(Text(minute, 4, KTime::NTSC_DropFrame, KTime::eTimeCode), "000:01:00.02");
  // Minute 10 keeps its frame numbers 0 and 1.
  KTime ten;
  ten.SetTime(0, 10, 0, 0, 0, KTime::NTSC_DropFrame);
  // Nine of the first ten minutes drop two numbers, so 18,000 - 18 = 17,982.
  EXPECT_EQ(ten.Get(), 17982LL * 1541078334LL);
  EXPECT_EQ(Text(ten, 4, KTime::NTSC_DropFrame, KTime::eTimeCode), "000:10:00.00");
  // A time inside a later minute of a block splits back to its parts.
  time.SetTime(0, 11, 5, 7, 1, KTime::NTSC_DropFrame);
  // 11 minutes, 5 seconds and 7 frames make 19,957 numbers. Ten of the minutes drop two each,
  // which leaves 19,937 frames, and the field adds half a frame.
  EXPECT_EQ(time.Get(), 30725249284125LL);
  EXPECT_EQ(Text(time, 6, KTime::NTSC_DropFrame, KTime::eTimeCode), "000:11:05.07 (50)");
  // Every frame of the first two drop minutes splits and joins back to itself.
  for (int frame = 0; frame < 3700; ++frame) {
    KTime t(int64_t(frame) * 1541078334LL);
    int64_t h, m, s, f, fi, r;
    ASSERT_TRUE(t.GetTime(h, m, s, f, fi, r, KTime::NTSC_DropFrame));
    KTime joined;
    joined.SetTime(int(h), int(m), int(s), int(f), int(fi), KTime::NTSC_DropFrame);
    ASSERT_EQ(joined, t) << frame;
    ASSERT_TRUE(m % 10 == 0 || s != 0 || f >= 2) << "skipped frame number used at " << frame;
  }
}

TEST_F(KTimeTest, NegativeTimes) {
  KTime time(-1);
  int64_t h, m, s, f, fi, r;
  ASSERT_TRUE(time.GetTime(h, m, s, f, fi, r, KTime::Frames30));
  // Parts are rounded down, so the hour alone goes negative and the rest counts up from it: -1
  // hour plus 59 minutes, 59 seconds and 29 frames. One tick before zero lies almost a full frame
  // into that frame, hence residual 99.
  EXPECT_EQ(h, -1);
  EXPECT_EQ(m, 59);
  EXPECT_EQ(s, 59);
  EXPECT_EQ(f, 29);
  EXPECT_EQ(fi, 1);
  EXPECT_EQ(r, 99);
  EXPECT_EQ(Text(time, 4, KTime::Frames30, KTime::eTimeCode), "-01:59:59.29");

  const int64_t frame = 1539538600LL;
  KTime oneFrameBefore(-frame);
  const std::string code = Text(oneFrameBefore, 4, KTime::Frames30, KTime::eTimeCode);
  EXPECT_EQ(code, "-01:59:59.29");
  KTime back;
  // The minus sign belongs to the hours alone: -3600 + 3599 seconds + 29 frames is one frame
  // before zero. Applying it to all parts would give almost two hours before zero.
  back.SetTimeString(code.c_str(), KTime::Frames30, KTime::eTimeCode);
  EXPECT_EQ(back, oneFrameBefore);

  // Frame counts below zero: "- " and the magnitude; the fraction counts from the
  // frame below, so the texts read back to themselves.
  struct Case {
    int64_t ticks;
    // A quarter of a frame below zero is -1 + 0.75 and is written as 0 with 75. In the same way
    // -12.05 is -13 + 0.95, written as 12 with 95.
    const char* style6;
  } cases[] = {
      {-frame / 4, "- 0 (75)"},
      {-frame * 12 - frame / 20, "- 12 (95)"},
      {-frame * 3, "- 3 (00)"},
  };
  for (const Case& c : cases) {
    KTime t(c.ticks);
    EXPECT_EQ(Text(t, 6, KTime::Frames30, KTime::eFrameCount), c.style6);
    KTime read;
    read.SetTimeString(c.style6, KTime::Frames30, KTime::eFrameCount);
    // Reading a percentage can miss by a tick: a quarter frame is 384,884,650 ticks, but the text
    // below gives 384,884,649.
    EXPECT_LE(std::llabs(read.Get() - c.ticks), 1) << c.style6;
    EXPECT_EQ(Text(read, 6, KTime::Frames30, KTime::eFrameCount), c.style6);
  }
  KTime quarter;
  quarter.SetTimeString("-0 (75)", KTime::Frames30, KTime::eFrameCount);
  EXPECT_EQ(quarter.Get(), -384884649LL);
  // The sign has to be remembered apart from the number, since the whole part is 0 and cannot
  // carry it.
  quarter.SetTimeString("-0.5", KTime::Frames30, KTime::eFrameCount);
  EXPECT_EQ(quarter.Get(), -769769299LL);
  quarter.SetTimeString("-0", KTime::Frames30, KTime::eFrameCount);
  EXPECT_EQ(quarter.Get(), 0);
}

TEST_F(KTimeTest, FrameCountStylesAndInfinity) {
  const int64_t frame = 1539538600LL;
  // 12.25 frames: style 1 drops the fraction, style 5 marks it and style 6 writes it as 25
  // percent.
  KTime quarterAfter12(12 * frame + frame / 4);
  struct Case {
    KTime time;
    int style;
    int format;
    // The value one above minus infinity prints as infinite too. A style of 7 or a format of 3 is
    // unknown and gives an empty text, not a fallback.
    const char* text;
  } cases[] = {
      {quarterAfter12, 5, KTime::eFrameCount, "12*"},
      {quarterAfter12, 6, KTime::eFrameCount, "12 (25)"},
      {quarterAfter12, 1, KTime::eFrameCount, "12"},
      {KTime(12 * frame), 5, KTime::eFrameCount, "12"},
      {KTIME_INFINITE, 3, KTime::eFrameCount, "---"},
      {KTIME_MINUS_INFINITE, 2, KTime::eFrameCount, "---"},
      {KTIME_INFINITE, 5, KTime::eFrameCount, "  ---"},
      {KTIME_MINUS_INFINITE, 5, KTime::eFrameCount, "- ---"},
      {KTIME_INFINITE, 6, KTime::eFrameCount, "  --- (--)"},
      {KTime(KTime::kMinusInfinite + 1), 6, KTime::eFrameCount, "- --- (--)"},
      {KTIME_INFINITE, 5, KTime::eTimeCode, "---:--:--.--"},
      {KTIME_MINUS_INFINITE, 5, KTime::eTimeCode, "- ---:--:--.--"},
      {KTIME_INFINITE, 6, KTime::eTimeCode, "---:--:--.-- (--)"},
      {KTIME_MINUS_INFINITE, 6, KTime::eTimeCode, "- ---:--:--.-- (--)"},
      {quarterAfter12, 7, KTime::eFrameCount, ""},
      {quarterAfter12, 4, 3, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(c.time, c.style, KTime::Frames30, c.format), c.text) << c.text;
  // Default and eGlobalFormat resolve to the fixture's settings, 30 frames per second and frame
  // counts, so the text matches the one with both named.
  EXPECT_EQ(Text(quarterAfter12, 6, KTime::Default, KTime::eGlobalFormat), "12 (25)");
  EXPECT_EQ(Text(quarterAfter12, 6, 99, KTime::eTimeCode), "");
  EXPECT_EQ(Text(quarterAfter12, 6, 99, KTime::eFrameCount), "");
}

TEST_F(KTimeTest, TimeCodeParsing) {
  const int64_t frame = 1539538600LL;
  const int64_t second = KTime::kOneSecond;
  struct Case {
    // Clock parts are filled from the seconds leftwards, so "02:03" is 2 minutes and 3 seconds,
    // 123 in all. After the frames comes either a field, worth half a frame here, or a percentage
    // in brackets.
    const char* text;
    int64_t ticks;
  } cases[] = {
      {"5", 5 * second},
      {"03.04", 3 * second + 4 * frame},
      {"001:02:03.04", 3723 * second + 4 * frame},
      {"001:02:03.04.5", 3723 * second + 4 * frame + frame / 2},
      {"001:02;03.04", 3723 * second + 4 * frame},  // a semicolon separates like a colon
      {"02:03", 123 * second},
      {"03.04 (25)", 3 * second + 4 * frame + frame / 4},
  };
  for (const Case& c : cases) {
    KTime time(77);
    time.SetTimeString(c.text, KTime::Frames30, KTime::eTimeCode);
    EXPECT_EQ(time.Get(), c.ticks) << c.text;
  }
  // Refused text must keep the old time instead of setting zero. The four attempts are too long,
  // empty, without digits, and in an unknown mode.
  KTime unchanged(77);
  unchanged.SetTimeString("0123456789012345678", KTime::Frames30, KTime::eTimeCode);  // 19 characters
  unchanged.SetTimeString("", KTime::Frames30, KTime::eTimeCode);
  unchanged.SetTimeString("abc", KTime::Frames30, KTime::eFrameCount);
  unchanged.SetTimeString("5", 99, KTime::eTimeCode);
  EXPECT_EQ(unchanged.Get(), 77);
  KTime fraction;
  // The whole part may be missing; it counts as 0.
  fraction.SetTimeString(".5", KTime::Frames30, KTime::eFrameCount);
  EXPECT_EQ(fraction.Get(), frame / 2);
  fraction.SetTimeString("12 (25)", KTime::Frames30, KTime::eFrameCount);
  EXPECT_EQ(fraction.Get(), 12 * frame + frame / 4);
}

TEST_F(KTimeTest, ModeLookups) {
  EXPECT_EQ(KTime::GetTimeModeFromText("30"), KTime::Frames30);
  EXPECT_EQ(KTime::GetTimeModeFromText("PAL"), KTime::PAL);
  EXPECT_EQ(KTime::GetTimeModeFromText("NTSC Drop"), KTime::NTSC_DropFrame);
  EXPECT_EQ(KTime::GetTimeModeFromText("Custom"), KTime::Custom);
  EXPECT_EQ(KTime::GetTimeModeFromText("17.5"), KTime::Custom);
  EXPECT_DOUBLE_EQ(KTime::GetCustomFrameRate(), 12.5);  // 17.5 is not a valid rate
  // No fixed mode runs at 15, but it is a valid custom rate, so the lookup also stores it as the
  // shared rate. The refused 17.5 above left the rate alone.
  EXPECT_EQ(KTime::GetTimeModeFromText("15"), KTime::Custom);
  EXPECT_DOUBLE_EQ(KTime::GetCustomFrameRate(), 15.0);
  EXPECT_STREQ(KTime::GetTimeModeRateText(KTime::Custom), "15");

  EXPECT_EQ(KTime::GetTimeModeFromFileCode(3), KTime::Frames30);
  EXPECT_EQ(KTime::GetTimeModeFromFileCode(10), KTime::Frames30_Drop);
  EXPECT_EQ(KTime::GetTimeModeFromFileCode(12), KTime::Frames30);
  EXPECT_EQ(KTime::GetTimeModeFileCode(KTime::Cinema), 1);
  EXPECT_EQ(KTime::GetTimeModeFileCode(0), 3);
  // NTSC drop and full frame have the same frame length, so the rate cannot tell them apart; the
  // drop mode is returned.
  EXPECT_EQ(KTime::ConvertFrameRateToTimeMode(29.97, 0.01), KTime::NTSC_DropFrame);
  EXPECT_EQ(KTime::ConvertFrameRateToTimeMode(30.0), KTime::Frames30);
  // Default here means that no mode matched. Passed on to GetFrameRate it would still give the
  // global mode's rate.
  EXPECT_EQ(KTime::ConvertFrameRateToTimeMode(31.0), KTime::Default);
  EXPECT_DOUBLE_EQ(KTime::GetFrameRate(KTime::Default), 30.0);
  EXPECT_DOUBLE_EQ(KTime::GetFrameRate(KTime::Cinema_ND), 23.976020936);
  EXPECT_DOUBLE_EQ(KTime::GetFrameRate(99), 30.0);
  EXPECT_STREQ(KTime::GetTimeModeName(99), "");

  char list[KTime::kTimeModeListSize];
  EXPECT_STREQ(KTime::GetTimeModeList(list, sizeof(list), 0),
               "1000 fps~120 fps~100 fps~60 fps~50 fps~48 fps~30 fps~NTSC Drop~NTSC Full~PAL~24 fps~"
               "23.976 fps~Custom");
  // Positions count from 0 along the list above, so PAL is the tenth name.
  EXPECT_EQ(KTime::GetTimeModeListIndex(KTime::PAL), 9);
  EXPECT_EQ(KTime::GetTimeModeListIndex(KTime::Custom), 12);
  // This mode is not in the list. The 0 it gets is also the position of "1000 fps", so the index
  // alone does not prove that a mode is listed.
  EXPECT_EQ(KTime::GetTimeModeListIndex(KTime::Frames30_Drop), 0);
}

TEST_F(KTimeTest, GlobalModeAndCustomRate) {
  EXPECT_EQ(KTime::GetGlobalTimeMode(), KTime::Frames30);
  KTime::SetGlobalTimeMode(KTime::Custom, 17.5);  // invalid rate: refused
  // The invalid rate is dropped but the mode change still takes effect, so the custom entry keeps
  // running at 12.5.
  EXPECT_EQ(KTime::GetGlobalTimeMode(), KTime::Custom);
  EXPECT_DOUBLE_EQ(KTime::GetFrameRate(KTime::Default), 12.5);
  KTime::SetGlobalTimeMode(KTime::Custom, 20.0);
  EXPECT_DOUBLE_EQ(KTime::GetFrameRate(KTime::Default), 20.0);
  KTime::ChangeGlobalTimeMode(KTime::Custom, 25.0);  // Custom already current: nothing
  EXPECT_DOUBLE_EQ(KTime::GetCustomFrameRate(), 20.0);
  KTime custom;
  custom.SetTime(0, 0, 0, 1, 0, KTime::Default);
  EXPECT_EQ(custom.Get(), 2309307900LL);  // 1000 / 20 x 46,186,158

  // A custom mode named without a rate takes the global entry's frame length.
  KTime::SetGlobalTimeMode(KTime::PAL);
  custom.SetTime(0, 0, 0, 1, 0, KTime::Custom);
  // 46,186,158,000 / 25 is the frame length of PAL. The custom entry's own rate, still 20 from
  // above, is not used.
  EXPECT_EQ(custom.Get(), 1847446320LL);

  KTime::SetGlobalTimeMode(77);  // unknown: the next use falls back to Frames30
  EXPECT_EQ(KTime::GetGlobalTimeMode(), KTime::Frames30);

  double found = 0.0;
  EXPECT_TRUE(KTime::IsValidCustomFrameRate(12.5));
  EXPECT_FALSE(KTime::IsValidCustomFrameRate(0.5));
  EXPECT_TRUE(KTime::FindValidCustomFrameRate(17.5, found));
  // 17.5 lies midway between 15 and 20, which are both accepted as custom rates; the higher one is
  // returned.
  EXPECT_DOUBLE_EQ(found, 20.0);
  EXPECT_FALSE(KTime::FindValidCustomFrameRate(7000.5, found));
}

TEST_F(KTimeTest, CountsResidualAndFramedTime) {
  const int64_t frame = 1539538600LL;
  // Three hours, seven and a half frames and five ticks. Passing true asks for the total since
  // zero, such as 180 minutes, and false for the part left within the next larger unit, such as
  // frame 7.
  KTime time(3 * KTime::kOneSecond * 3600 + 7 * frame + frame / 2 + 5);
  EXPECT_EQ(time.GetHourCount(true), 3);
  EXPECT_EQ(time.GetMinuteCount(true), 180);
  EXPECT_EQ(time.GetSecondCount(true), 10800);
  EXPECT_EQ(time.GetFrameCount(false, KTime::Frames30), 7);
  EXPECT_EQ(time.GetFieldCount(false, KTime::Frames30), 1);
  // The five extra ticks are far below one percent of a frame and vanish in the rounding down.
  EXPECT_EQ(time.GetResidual(KTime::Frames30), 50);
  EXPECT_EQ(time.GetFieldCount(true, KTime::Frames1000), time.Get() / 46186158 / 2);
  // An unknown mode has no frame length, so the frame count is 0. Hours do not depend on frames
  // and still come out as 3.
  EXPECT_EQ(time.GetFrameCount(true, 99), 0);
  EXPECT_EQ(time.GetHourCount(true, 99), 3);

  KTime mid(7 * frame + frame / 2);
  // No mode is passed, so the global 30 frames per second applies. False cuts to the frame begun,
  // true goes to the nearest one.
  EXPECT_EQ(mid.GetFramedTime(false).Get(), 7 * frame);
  EXPECT_EQ(mid.GetFramedTime(true).Get(), 8 * frame);  // a tie goes to the next frame
  EXPECT_EQ(KTime(7 * frame + 3).GetFramedTime(true).Get(), 7 * frame);

  KTime seconds;
  seconds.SetSeconds(1.5);
  EXPECT_EQ(seconds.Get(), 69279237000LL);
  EXPECT_DOUBLE_EQ(seconds.GetSeconds(), 1.5);
  EXPECT_EQ((KTime(7) / KTime(2)).Get(), 3);
  // Dividing by a zero time gives 0 instead of the undefined result of an integer division by
  // zero.
  EXPECT_EQ((KTime(7) / KTime(0)).Get(), 0);
  EXPECT_EQ((KTime(3) * 4).Get(), 12);
}
}  // namespace
