#include "interchange/base/time/KFbxTimeCode.h"
#include "interchange/base/time/KTime.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace {
using namespace kfbx_timecode;

struct TimeCodeCase {
  const char* name;
  int64_t (*join)(int64_t, int64_t, int64_t, int64_t, int64_t);
  int h, m, s, f, field;
  int64_t ticks;
};

class TimeCodeJoinTest : public testing::TestWithParam<TimeCodeCase> {};

TEST_P(TimeCodeJoinTest, GivesTicks) {
  const TimeCodeCase& c = GetParam();
  EXPECT_EQ(c.join(c.h, c.m, c.s, c.f, c.field), c.ticks);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TimeCodeJoinTest,
    testing::Values(TimeCodeCase{"Drop30MinuteOneLabelTwo", KFbxDrop30ToTicks, 0, 1, 0, 2, 0, 2771169480000LL},
                    TimeCodeCase{"Drop30MinuteOneLabelZero", KFbxDrop30ToTicks, 0, 1, 0, 0, 0, 2771169480000LL},
                    TimeCodeCase{"Drop30MinuteOneLabelOne", KFbxDrop30ToTicks, 0, 1, 0, 1, 0, 2771169480000LL},
                    TimeCodeCase{"Drop30MinuteOneSecondOne", KFbxDrop30ToTicks, 0, 1, 1, 0, 0, 2814276560800LL},
                    TimeCodeCase{"Drop30TenMinutes", KFbxDrop30ToTicks, 0, 10, 0, 0, 0, 27683983105200LL},
                    TimeCodeCase{"Drop30Hour", KFbxDrop30ToTicks, 1, 0, 0, 0, 0, 166103898631200LL},
                    TimeCodeCase{"NtscFieldsHour", KFbxFieldsNtscToTicks, 1, 0, 0, 0, 0, 166436460072000LL},
                    TimeCodeCase{"NtscDropHour", KFbxDropNtscToTicks, 1, 0, 0, 0, 0, 166270023611928LL},
                    TimeCodeCase{"Fields30Field", KFbxFields30ToTicks, 0, 0, 1, 2, 1, (32 * 2 + 1) * kField30},
                    TimeCodeCase{"PalFields", KFbxFieldsPalToTicks, 0, 0, 1, 3, 1, (28 * 2 + 1) * kFieldPal}),
    [](const testing::TestParamInfo<TimeCodeCase>& info) { return std::string(info.param.name); });

struct Code {
  int32_t h, m, s, f, field;
  int64_t rest;
};

Code Drop30(int64_t t) {
  Code c{};
  c.rest = KFbxTicksToDrop30(t, c.h, c.m, c.s, c.f, c.field);
  return c;
}

void ExpectCode(const Code& got, const Code& want) {
  EXPECT_EQ(got.h, want.h);
  EXPECT_EQ(got.m, want.m);
  EXPECT_EQ(got.s, want.s);
  EXPECT_EQ(got.f, want.f);
  EXPECT_EQ(got.field, want.field);
  EXPECT_EQ(got.rest, want.rest);
}

TEST(TimeCodeSplitTest, DropFrameInverses) {
  ExpectCode(Drop30(1800 * kFrame30), {0, 1, 0, 2, 0, 0});
  ExpectCode(Drop30(1799 * kFrame30), {0, 0, 59, 29, 0, 0});
  ExpectCode(Drop30(17982 * kFrame30 - 1), {0, 9, 59, 29, 1, 769769299});
  ExpectCode(Drop30(-1), {-1, 59, 59, 29, 1, 769769299});
}

TEST(TimeCodeSplitTest, GenericMinusOneTick) {
  Code c{};
  c.rest = KFbxTicksToFrames(-1, kField30, c.h, c.m, c.s, c.f);
  ExpectCode(c, {-1, 59, 59, 59, 0, 769769299});
}

// Every label of the first eleven minutes, both fields, survives a join and a split.
TEST(TimeCodeSplitTest, DropFrameLabelsRoundTrip) {
  using Join = int64_t (*)(int64_t, int64_t, int64_t, int64_t, int64_t);
  using SplitFn = int64_t (*)(int64_t, int32_t&, int32_t&, int32_t&, int32_t&, int32_t&);
  const struct {
    Join join;
    SplitFn split;
  } forms[] = {{KFbxDrop30ToTicks, KFbxTicksToDrop30}, {KFbxDropNtscToTicks, KFbxTicksToDropNtsc}};
  for (const auto& form : forms) {
    for (int m = 0; m < 11; ++m)
      for (int s = 0; s < 60; ++s)
        for (int f = 0; f < 30; ++f) {
          if (s == 0 && f < 2 && m % 10 != 0) continue;  // labels that do not exist
          for (int field = 0; field < 2; ++field) {
            Code c{};
            c.rest = form.split(form.join(2, m, s, f, field), c.h, c.m, c.s, c.f, c.field);
            ExpectCode(c, {2, m, s, f, field, 0});
          }
        }
  }
}

// KTime splits and joins through the same functions.
TEST(TimeCodeKTimeTest, ModesFollowTheFunctions) {
  KTime t;
  t.SetTime(0, 1, 0, 0, 0, KTime::Frames30_Drop);
  EXPECT_EQ(t.Get(), 2771169480000LL);
  t.SetTime(0, 10, 0, 0, 0, KTime::Frames30_Drop);
  EXPECT_EQ(t.Get(), 27683983105200LL);
  t.SetTime(1, 0, 0, 0, 0, KTime::Frames30_Drop);
  EXPECT_EQ(t.Get(), 166103898631200LL);
  t.SetTime(1, 0, 0, 0, 0, KTime::NTSC_FullFrame);
  EXPECT_EQ(t.Get(), 166436460072000LL);
  t.SetTime(1, 0, 0, 0, 0, KTime::NTSC_DropFrame);
  EXPECT_EQ(t.Get(), 166270023611928LL);

  int64_t h, m, s, f, field, residual;
  KTime(1800 * kFrame30).GetTime(h, m, s, f, field, residual, KTime::Frames30_Drop);
  EXPECT_EQ((std::array<int64_t, 4>{h, m, s, f}), (std::array<int64_t, 4>{0, 1, 0, 2}));
  KTime(1799 * kFrame30).GetTime(h, m, s, f, field, residual, KTime::Frames30_Drop);
  EXPECT_EQ((std::array<int64_t, 4>{h, m, s, f}), (std::array<int64_t, 4>{0, 0, 59, 29}));
  KTime(-1).GetTime(h, m, s, f, field, residual, KTime::Frames60);
  EXPECT_EQ((std::array<int64_t, 5>{h, m, s, f, field}), (std::array<int64_t, 5>{-1, 59, 59, 59, 0}));
  KTime(-1).GetTime(h, m, s, f, field, residual, KTime::Frames30_Drop);
  EXPECT_EQ((std::array<int64_t, 5>{h, m, s, f, field}), (std::array<int64_t, 5>{-1, 59, 59, 29, 1}));
}
}  // namespace
