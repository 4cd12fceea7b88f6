// The animation sub-kernel over a real database: the camera path built from
// key frames, the key-frame edits and the movie settings items.
#include "KernelFixture.h"

#include "database/elements/CdnKeyFrame.h"
#include "framework/CdnDataControl.h"
#include "kernel/animation/CdnAnimationKernel.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

using namespace zp;

namespace {
// GoogleTest builds a new fixture for each test, so every test starts with its own kernel and adds
// its own key frames. The animation member is declared after app and is therefore destroyed first,
// while the kernel it was connected to still exists.
class AnimationKernel : public ::testing::Test {
protected:
  void SetUp() override { animation.Connect(&app.Main(), &app.Server(), nullptr); }
  // Hands a new key frame to the kernel; only time, x and focal length vary, so a test can
  // recognise a key by its x.
  void AddKey(double time, double x, double focal = 35.0) {
    animation.AddKeyFrame(new CdnKeyFrame(time, {x, 0, 0}, focal, {0, 0, 0, 1}));
  }
  std::vector<double> Times() {
    std::vector<double> times;
    for (int i = 0; i < animation.GetKeyFrameCount(); ++i)
      times.push_back(animation.GetKeyTime(i));
    return times;
  }
  // Sends a value the way a settings item does: the record is set up for the item id, filled by
  // the caller and then applied through the application kernel, not written to the animation's
  // fields.
  CdnDataControl Apply(std::int32_t id, std::function<void(CdnDataControl&)> fill) {
    CdnDataControl record;
    record.InitQuery(id);
    fill(record);
    app.Apply(record);
    return record;
  }
  TestApplicationKernel app;
  CdnAnimationKernel animation;
};
}  // namespace

// The keys are added out of time order and must come back sorted. The parameter is the key index
// plus the fraction of the interval: 1000 is halfway from 0 to 2000, giving 0.5, and 3500 is
// halfway from 2000 to 5000, giving 1.5.
TEST_F(AnimationKernel, TimeWarpGivesTheKeyParameterBetweenKeys) {
  AddKey(0, 0.0, 30.0);
  AddKey(5000, 20.0, 60.0);
  AddKey(2000, 10.0, 40.0);
  EXPECT_EQ(animation.GetKeyFrameCount(), 3);
  EXPECT_DOUBLE_EQ(animation.GetKeyParameterAt(1000), 0.5);
  EXPECT_DOUBLE_EQ(animation.GetKeyParameterAt(3500), 1.5);
  EXPECT_EQ(animation.GetKeyIndexAt(2000), 1);
  // The index lookup wants a key at that time, not the nearest one: 1 ms off gives -1.
  EXPECT_EQ(animation.GetKeyIndexAt(2001), -1);
  EXPECT_EQ(Times(), (std::vector<double>{0, 2000, 5000}));
  // An index past the last key gives DBL_MAX, a time later than any key's.
  EXPECT_EQ(animation.GetKeyTime(3), DBL_MAX);
  EXPECT_DOUBLE_EQ(animation.GetFocalLengthAt(2000), 40.0);
  EXPECT_DOUBLE_EQ(animation.GetPositionAt(5000).x, 20.0);
  EXPECT_DOUBLE_EQ(animation.GetViewValueAt(1000), 1.0);
}

TEST_F(AnimationKernel, DeletingAKeyClosesTheGap) {
  AddKey(0, 0.0);
  AddKey(2000, 1.0);
  AddKey(5000, 2.0);
  // No key stands at 1234, so the call reports false and the keys stay as they are.
  EXPECT_FALSE(animation.DeleteKeyFrameAt(1234));
  EXPECT_TRUE(animation.DeleteKeyFrameAt(2000));
  // The later key moves up by the gap before the deleted one, 2000 - 0, so 5000 becomes 3000 and
  // takes its position along.
  EXPECT_EQ(Times(), (std::vector<double>{0, 3000}));
  EXPECT_DOUBLE_EQ(animation.GetPositionAt(3000).x, 2.0);
  // Deleting the first key at time 0 moves the next one to 0.
  EXPECT_TRUE(animation.DeleteKeyFrameAt(0));
  // Fatal if there is no key at 0, since the next line dereferences the result.
  ASSERT_NE(animation.FindKeyFrameAt(0), nullptr);
  EXPECT_EQ(animation.FindKeyFrameAt(0)->position.x, 2.0);
  EXPECT_TRUE(animation.DeleteAllKeyFrames());
  EXPECT_EQ(animation.GetKeyFrameCount(), 0);
  // With no keys left there is no nearest one, and the index is -1.
  EXPECT_EQ(animation.FindNearestKeyFrameIndex(0), -1);
}

TEST_F(AnimationKernel, MoveAndSpacingSeeWholeMillisecondsOnly) {
  AddKey(0, 0.0);
  // 1000.2 and 1000.7 fall in the same whole millisecond, so a lookup at 1000 cannot tell them
  // apart.
  AddKey(1000.2, 1.0);
  AddKey(1000.7, 2.0);
  AddKey(3000, 3.0);
  EXPECT_EQ(animation.FindNearestKeyFrame(2900)->position.x, 3.0);
  // The move is by 1500 - 1000 = 500, which carries the key at 3000 to 3500.
  animation.MoveKeyFrame(1000, 1500);
  // The collapsed pair moved one of them; the later key followed by 500.
  EXPECT_NE(animation.FindKeyFrameAt(1500), nullptr);
  EXPECT_NE(animation.FindKeyFrameAt(3500), nullptr);
  animation.SpaceKeyFramesEvenly(100);
  // Reads each key's stored time and sorts the copies, so the checks do not depend on the order in
  // which the kernel keeps its keys.
  std::vector<double> times;
  for (int i = 0; i < 4; ++i)
    times.push_back(animation.GetKeyFrame(i)->time);
  std::sort(times.begin(), times.end());
  // Three distinct whole-ms keys are spaced; the collapsed one keeps its time.
  EXPECT_EQ(times[0], 0);
  // Two keys must stand at exactly 100 or 200; the time of the remaining key is not checked.
  EXPECT_EQ(std::count(times.begin(), times.end(), 100.0) + std::count(times.begin(), times.end(), 200.0), 2);
}

// Unlike AddKeyFrame, which leaves the other keys where they are, InsertKeyFrame makes room: the
// key at 4000 moves to 6000, so it does not share its time with the new one.
TEST_F(AnimationKernel, InsertOpensTheGapOfThePreference) {
  AddKey(0, 0.0);
  AddKey(2000, 1.0);
  AddKey(4000, 2.0);
  // A new key one default gap (2 s) after the key at 2000: the keys after
  // 2000 move on by the gap first.
  animation.InsertKeyFrame(new CdnKeyFrame(4000, {5, 0, 0}, 35.0, {0, 0, 0, 1}));
  EXPECT_EQ(Times(), (std::vector<double>{0, 2000, 4000, 6000}));
  EXPECT_EQ(animation.FindKeyFrameAt(4000)->position.x, 5.0);
  EXPECT_EQ(animation.FindKeyFrameAt(6000)->position.x, 2.0);
}

// The reset values are 1280 by 720. With the aspect kept, one side follows the other: 1000 / (16 /
// 9) is 562.5 and gives 562, while the stored ratio stays 16 / 9. With it free, the ratio follows
// the sides, so 1440 by 720 gives 2, and a typed ratio changes nothing.
TEST_F(AnimationKernel, MovieSizeFollowsTheAspectRules) {
  const struct {
    const char* name;
    bool keep;
    std::int32_t item;
    double value;
    std::int32_t width, height;
    double aspect;
  } cases[] = {
      {"width kept", true, CdnAnimationKernel::kWidthItem, 1000, 1000, 562, 16.0 / 9.0},
      {"height kept", true, CdnAnimationKernel::kHeightItem, 360, 640, 360, 16.0 / 9.0},
      {"aspect kept", true, CdnAnimationKernel::kAspectItem, 2.0, 1280, 640, 2.0},
      {"aspect free", false, CdnAnimationKernel::kAspectItem, 2.0, 1280, 720, 1280.0 / 720.0},
      {"width free", false, CdnAnimationKernel::kWidthItem, 1440, 1440, 720, 2.0},
  };
  for (const auto& c : cases) {
    // Each case must start from the same size, as an edit changes the values the next one would
    // build on.
    animation.ResetMovieSettings();
    animation.keepAspect = c.keep;
    Apply(c.item, [&](CdnDataControl& r) {
      if (c.item == CdnAnimationKernel::kAspectItem)
        r.SetDoubleValue(c.value);
      else
        r.SetIntValue(static_cast<std::int32_t>(c.value));
    });
    EXPECT_EQ(animation.width, c.width) << c.name;
    EXPECT_EQ(animation.height, c.height) << c.name;
    EXPECT_DOUBLE_EQ(animation.aspectRatio, c.aspect) << c.name;
    // Editing the width, height or aspect ratio by hand switches the preset to custom.
    EXPECT_EQ(animation.preset, CdnAnimationKernel::kCustomPreset) << c.name;
  }
  Apply(CdnAnimationKernel::kPresetItem, [](CdnDataControl& r) { r.SetIntValue(24000029); });
  EXPECT_EQ(animation.width, 1920);
  EXPECT_EQ(animation.height, 1080);
  EXPECT_DOUBLE_EQ(animation.aspectRatio, 1920.0 / 1080.0);
}

// A path typed without an extension gets the one of its item; one that already ends in .avi is not
// given a second. The format stays AVI even for the .mov path.
TEST_F(AnimationKernel, OutputPathExtensionRules) {
  const struct {
    std::int32_t item;
    const char16_t* typed;
    const char16_t* path;
  } cases[] = {
      {CdnAnimationKernel::kPathItem, u"/tmp/movies/clip", u"/tmp/movies/clip.avi"},
      {CdnAnimationKernel::kMovPathItem, u"/tmp/movies/clip", u"/tmp/movies/clip.mov"},
      {CdnAnimationKernel::kPathItem, u"/tmp/movies/clip.avi", u"/tmp/movies/clip.avi"},
  };
  for (const auto& c : cases) {
    Apply(c.item, [&](CdnDataControl& r) { r.SetText(CdnString(c.typed)); });
    EXPECT_EQ(animation.outputPath, CdnString(c.path));
    EXPECT_EQ(animation.format, CdnAnimationKernel::kAviFormat);
  }
  // Set directly, to give the format item an extension that it has to replace.
  animation.outputPath = CdnString(u"/tmp/movies/clip.mov");
  Apply(CdnAnimationKernel::kFormatItem, [](CdnDataControl& r) { r.SetIntValue(CdnAnimationKernel::kAviFormat); });
  EXPECT_EQ(animation.outputPath, CdnString(u"/tmp/movies/clip.avi"));
  CdnDataControl presets = app.Query(CdnAnimationKernel::kPresetListItem);
  EXPECT_EQ(std::distance(presets.NamedValuesBegin(), presets.NamedValuesEnd()), 5);
  // No size was edited in this test, so the preset is still the initial one.
  EXPECT_EQ(app.Query(CdnAnimationKernel::kPresetItem).GetIntValue(), CdnAnimationKernel::kHd720Preset);
}
