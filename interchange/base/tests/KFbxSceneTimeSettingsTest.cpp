/*
 * Checks the scene's time settings: mode, format, snapping, markers and the default span. Most
 * cases sit in a table whose rows each act on fresh settings and boil the outcome down to one
 * integer. Mode and format can defer to process-wide values in KTime, so the table test holds a
 * guard that puts those back when it ends. A second test covers assignment, which replaces the
 * markers but leaves the target's span alone, and the limits of an infinite interval.
 */
#include "interchange/base/time/KFbxSceneTimeSettings.h"
#include "interchange/base/time/KTimeInterval.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

namespace {

// Keeps the kit's global mode and format as they were.
struct GlobalTimeGuard {
  // The initialisers read the globals at construction, so a guard has to be created before
  // anything changes them.
  int mode = KTime::GetGlobalTimeMode();
  int format = KTime::GetGlobalTimeFormat();
  ~GlobalTimeGuard() {
    KTime::SetGlobalTimeMode(mode);
    KTime::SetGlobalTimeFormat(format);
  }
};

KFbxTimeMarker MakeTimeMarker(const char* name, int64_t ticks, bool loop) {
  KFbxTimeMarker marker;
  marker.mName = name;
  marker.mTime = KTime(ticks);
  marker.mLoop = loop;
  return marker;
}

}  // namespace

TEST(KFbxSceneTimeSettingsTest, EdgeCaseTable) {
  // Restores once, at the end of the test and not between rows. A row that depends on a global
  // value therefore sets it itself.
  GlobalTimeGuard guard;
  struct SettingsCase {
    const char* name;
    // Returns one integer so that a row can pack several facts into decimal digits and compare
    // them at once.
    std::function<int64_t(KFbxSceneTimeSettings&)> run;
    int64_t expected;
  } cases[] = {
      {"default mode", [](KFbxSceneTimeSettings& s) { return s.GetTimeMode(); }, 6},
      {"default format", [](KFbxSceneTimeSettings& s) { return s.GetTimeFormat(); }, 1},
      {"default snap", [](KFbxSceneTimeSettings& s) { return s.GetSnapMode(); }, 0},
      {"default current marker", [](KFbxSceneTimeSettings& s) { return s.GetCurrentTimeMarker(); }, -1},
      {"default span is one second",
       [](KFbxSceneTimeSettings& s) {
         KTime start, stop;
         s.GetDefaultTimeSpan(start, stop);
         // A wrong start yields -1, which cannot be mistaken for the expected stop.
         return start.Get() == 0 ? stop.Get() : -1;
       },
       KTime::kOneSecond},
      {"mode 0 follows the global mode",
       [](KFbxSceneTimeSettings& s) {
         s.SetTimeMode(0);
         // Set after the mode on purpose: mode 0 is resolved when it is read, so a later change of
         // the global still shows.
         KTime::SetGlobalTimeMode(11);
         return s.GetTimeMode();
       },
       11},
      {"mode 0 with global 0 is 6",
       [](KFbxSceneTimeSettings& s) {
         s.SetTimeMode(0);
         // When neither the settings nor the global name a mode, the getter falls back to 6, the
         // same as the default.
         KTime::SetGlobalTimeMode(0);
         return s.GetTimeMode();
       },
       6},
      {"format 2 with global 0",
       [](KFbxSceneTimeSettings& s) {
         s.SetTimeFormat(2);
         KTime::SetGlobalTimeFormat(0);
         return s.GetTimeFormat();
       },
       0},
      {"format 2 with global 2",
       [](KFbxSceneTimeSettings& s) {
         s.SetTimeFormat(2);
         // Format 2 defers to the global format. If that is 2 as well there is nothing left to
         // defer to, and the result is 1, the default.
         KTime::SetGlobalTimeFormat(2);
         return s.GetTimeFormat();
       },
       1},
      {"snap on frames stores 1",
       [](KFbxSceneTimeSettings& s) {
         s.SetSnapOnFrames(true);
         // Snap mode 1 in the tens and the flag in the units give 11.
         return s.GetSnapMode() * 10 + s.GetSnapOnFrames();
       },
       11},
      {"snap mode 3 reads as snapping",
       [](KFbxSceneTimeSettings& s) {
         s.SetSnapMode(3);
         return int64_t(s.GetSnapOnFrames());
       },
       1},
      {"marker index -1 fails",
       [](KFbxSceneTimeSettings& s) {
         s.AddTimeMarker(MakeTimeMarker("a", 1, false));
         bool set = s.SetCurrentTimeMarker(-1);
         // Error ID 0 belongs to the out-of-range message, so it does not mean success. A wrong
         // text or ID returns 7; otherwise the row returns the failed result, 0.
         return std::string(s.GetLastErrorText()) == "Index out of range." && s.GetLastErrorID() == 0 ? set : 7;
       },
       0},
      {"a failed set keeps the current marker",
       [](KFbxSceneTimeSettings& s) {
         s.AddTimeMarker(MakeTimeMarker("a", 1, false));
         s.AddTimeMarker(MakeTimeMarker("b", 2, false));
         s.SetCurrentTimeMarker(1);
         // Two markers have indices 0 and 1, so 2 is one past the end and is refused.
         s.SetCurrentTimeMarker(2);
         return s.GetCurrentTimeMarker();
       },
       1},
      {"marker out of range is null",
       [](KFbxSceneTimeSettings& s) {
         s.AddTimeMarker(MakeTimeMarker("a", 1, false));
         // One point for each null result and one for the error ID, 3 in all.
         return int64_t(s.GetTimeMarker(1) == nullptr) + int64_t(s.GetTimeMarker(-1) == nullptr) +
                int64_t(s.GetLastErrorID() == 0);
       },
       3},
      {"only clearing brings the current marker back to -1",
       [](KFbxSceneTimeSettings& s) {
         s.AddTimeMarker(MakeTimeMarker("a", 1, false));
         s.SetCurrentTimeMarker(0);
         s.RemoveAllTimeMarkers();
         // No current marker and no markers left: -1 * 10 + 0 = -10.
         return s.GetCurrentTimeMarker() * 10 + s.GetTimeMarkerCount();
       },
       -10},
      {"restoring defaults keeps the span",
       [](KFbxSceneTimeSettings& s) {
         s.SetTimeMode(3);
         s.SetTimeFormat(0);
         s.SetSnapMode(1);
         s.SetDefaultTimeSpan(KTime(5), KTime(9));
         s.AddTimeMarker(MakeTimeMarker("a", 1, false));
         s.RestoreDefaults();
         KTime start, stop;
         s.GetDefaultTimeSpan(start, stop);
         // Mode 6, format 1, no markers and an unchanged span give 6000 + 100 + 0 + 1 = 6101.
         return s.GetTimeMode() * 1000 + s.GetTimeFormat() * 100 + s.GetTimeMarkerCount() * 10 +
                (start.Get() == 5 && stop.Get() == 9);
       },
       6101},
  };
  for (const SettingsCase& c : cases) {
    KFbxSceneTimeSettings settings;
    EXPECT_EQ(c.run(settings), c.expected) << c.name;
  }
}

TEST(KFbxSceneTimeSettingsTest, AssignmentCopiesMarkersButNotTheSpan) {
  KFbxSceneTimeSettings source;
  source.SetTimeMode(11);
  source.SetTimeFormat(0);
  source.SetSnapOnFrames(true);
  for (int i = 0; i < 3; ++i)
    source.AddTimeMarker(MakeTimeMarker(("m" + std::to_string(i)).c_str(), i * 100, i == 1));
  ASSERT_TRUE(source.SetCurrentTimeMarker(2));

  KFbxSceneTimeSettings target;
  // The target gets a span of its own and more markers than the source, so leftover markers or a
  // copied span would show up below.
  target.SetDefaultTimeSpan(KTime(7), KTime(70));
  for (int i = 0; i < 5; ++i)
    target.AddTimeMarker(MakeTimeMarker("old", i, false));
  target = source;
  {
    const auto& same = target;  // self-assignment, past the compiler's check
    // An assignment that cleared its markers before copying would empty the target here, and the
    // count of 3 below would fail.
    target = same;
  }
  EXPECT_EQ(target.GetTimeMode(), 11);
  EXPECT_EQ(target.GetTimeFormat(), 0);
  EXPECT_TRUE(target.GetSnapOnFrames());
  ASSERT_EQ(target.GetTimeMarkerCount(), 3);
  EXPECT_EQ(target.GetCurrentTimeMarker(), 2);
  for (int i = 0; i < 3; ++i) {
    // Copies, not shared records.
    EXPECT_NE(target.GetTimeMarker(i), source.GetTimeMarker(i));
    EXPECT_EQ(target.GetTimeMarker(i)->mName, source.GetTimeMarker(i)->mName);
    EXPECT_EQ(target.GetTimeMarker(i)->mTime.Get(), i * 100);
    EXPECT_EQ(target.GetTimeMarker(i)->mLoop, i == 1);
  }
  KTime start, stop;
  target.GetDefaultTimeSpan(start, stop);
  EXPECT_EQ(start.Get(), 7);
  EXPECT_EQ(stop.Get(), 70);

  KTimeInterval span;
  span.SetInfinite();
  // One above the smallest value is exactly the negative of the stop, so the interval is symmetric
  // around zero.
  EXPECT_EQ(span.GetStart().Get(), std::numeric_limits<int64_t>::min() + 1);
  EXPECT_EQ(span.GetStop().Get(), std::numeric_limits<int64_t>::max());
}
