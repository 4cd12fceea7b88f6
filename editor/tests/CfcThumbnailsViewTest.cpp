// The thumbnail strip's model: heights, the photo list and its filters, the
// row's layout and scrolling, key-frame slots and their pick names, the
// duration texts, the key-frame band without frame buffers, the message
// fade and the stitch hint; thumbnails decoded on workers, with a photo
// removed or the project closed while a decode runs; each thumbnail texture
// standing in for its photo in the shot-texture table; the lock icon while
// the view sits on the shot; the key-frame band's pictures, arrows,
// durations, buttons and play cursor, drawn and picked.
#include "database/elements/CdnDatabaseNotifiers.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnKeyFrame.h"
#include "database/elements/CdnProject.h"
#include "database/elements/CdnShot.h"
#include "QtTestSupport.h"
#include "ThumbnailDecodeGate.h"

#include "editor/Cfc3DView.h"
#include "editor/CfcScene.h"
#include "editor/CfcThumbnailsView.h"
#include "editor/IfcKeyFrameTimeline.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgPhotoLoader.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "imaging/view/CdnImagingServices.h"
#include "thumbnails/CdnThumbnailStore.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFontMetrics>
#include <QtGui/QOpenGLContext>

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace zp;

namespace {

class StripFixture : public ::testing::Test {
protected:
  StripFixture() : scene(&project) {}
  void SetUp() override {
    CfcThumbnailsView::SetScene(&scene);
    AddShot(1200, 900, true, "/photos/first.jpg");
    AddShot(900, 1200, false, "/photos/house side.jpg");
    AddShot(1000, 1000, true, "/photos/third.jpg");
    // The scene finds the photos' cameras through its camera material.
    for (CsgMaterial* m : std::initializer_list<CsgMaterial*>{new CsgDefaultMaterial, new CsgLocatorMaterial,
                                                              new CsgCameraMaterial, new CsgManipulatorMaterial})
      project.GetCurrentDatabase()->AddMaterial(m, false);
    scene.BindMaterials(nullptr);
    ASSERT_NE(scene.FindCameraOfShot(shots[1]->GetId()), nullptr);
  }
  void TearDown() override {
    CfcThumbnailsView::SetScene(nullptr);
    CfcThumbnailsView::SetFrameBuffersAvailable(nullptr);
    CfcThumbnailsView::SetKeyframeRenderer({});
    IfcKeyFrameTimeline::Install(nullptr);
  }
  CdnShot* AddShot(int w, int h, bool calibrated, const char* file) {
    auto* shot = new CdnShot;
    shot->SetImageSize(w, h);
    shot->SetImageFile(file, 0);
    shot->SetImageSize(w, h);
    project.GetCurrentDatabase()->AddShot(shot, false);
    auto* camera = new CsgCamera;
    CsgShotCamEditor(camera).BindShot(*shot);
    camera->SetCalibrated(calibrated);
    project.GetCurrentDatabase()->AddEntity(camera, false);
    shots.push_back(shot);
    return shot;
  }

  CdnProject project;
  CfcScene scene;
  std::vector<CdnShot*> shots;
  CfcThumbnailsView strip;
};

TEST_F(StripFixture, HeightsClampAndBands) {
  struct Case {
    int asked, thumb, stripHeight;
  } cases[] = {{10, 55, 99}, {55, 55, 99}, {100, 100, 144}, {500, 165, 209}};
  for (const Case& c : cases) {
    strip.SetThumbnailHeight(c.asked);
    strip.UpdateStripHeight();
    EXPECT_EQ(strip.GetThumbnailHeight(), c.thumb) << c.asked;
    EXPECT_EQ(strip.GetStripHeight(), c.stripHeight) << c.asked;
  }
  strip.SetThumbnailHeight(55);
  strip.ShowKeyframeBand();
  EXPECT_EQ(strip.GetStripHeight(), 149);
  strip.ToggleExpanded();
  EXPECT_EQ(strip.GetStripHeight(), 22);
  strip.ToggleExpanded();
  strip.HideKeyframeBand();
  EXPECT_EQ(strip.GetStripHeight(), 99);
  // Without frame buffers the band stays hidden.
  CfcThumbnailsView::SetFrameBuffersAvailable([] { return false; });
  strip.ToggleKeyframeBand();
  EXPECT_FALSE(strip.IsKeyframeBandShown());
  CfcThumbnailsView::SetFrameBuffersAvailable([] { return true; });
  strip.ToggleKeyframeBand();
  EXPECT_TRUE(strip.IsKeyframeBandShown());
}

// Pointer events reach the strip with no GL context current: the band's
// button still learns whether frame buffers exist, and shows the band.
TEST_F(StripFixture, FrameBuffersKnownWithNoContextCurrent) {
  if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  if (QOpenGLContext* current = QOpenGLContext::currentContext()) current->doneCurrent();
  ASSERT_EQ(QOpenGLContext::currentContext(), nullptr);
  EXPECT_TRUE(CfcThumbnailsView::HasFrameBuffers());
  EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
  strip.ToggleKeyframeBand();
  EXPECT_TRUE(strip.IsKeyframeBandShown());
}

TEST_F(StripFixture, FiltersLayoutAndScrolling) {
  struct Case {
    int filter;
    std::size_t listed;
  } cases[] = {{0, 3}, {1, 2}, {2, 1}, {3, 3}};
  for (const Case& c : cases) {
    strip.SetPhotoFilter(c.filter);
    std::vector<CdnShot*> list;
    strip.GetShotList(list);
    EXPECT_EQ(list.size(), c.listed) << "filter " << c.filter;
  }
  EXPECT_EQ(strip.GetMinShotId(), unsigned(shots.front()->GetId()));
  EXPECT_EQ(strip.GetMaxShotId(), unsigned(shots.back()->GetId()));
  EXPECT_FALSE(CfcThumbnailsView::FilterLabel(3).isEmpty());
  // A shot without its display flag is not listed, whatever the filter.
  shots[2]->SetDisplayed(false);
  for (const Case& c : cases) {
    strip.SetPhotoFilter(c.filter);
    std::vector<CdnShot*> list;
    strip.GetShotList(list);
    EXPECT_EQ(list.size(), c.listed - (c.filter == 2 ? 0 : 1)) << "filter " << c.filter;
    EXPECT_EQ(std::count(list.begin(), list.end(), shots[2]), 0) << "filter " << c.filter;
  }
  shots[2]->SetDisplayed(true);
  strip.SetPhotoFilter(1);

  strip.SetPhotoFilter(0);
  strip.Layout(800, 600);
  // int(w / h * 55) + 9 each: 73, 41 and 55.
  EXPECT_EQ(strip.GetShotSizes().at(shots[0]->GetId()).first, 73);
  EXPECT_EQ(strip.GetShotSizes().at(shots[1]->GetId()).first, 41);
  EXPECT_EQ(strip.GetRowWidth(), 73 + 41 + 55 + 27);
  EXPECT_FALSE(strip.IsRowScrollable());
  // A row that fits is pinned at x = 16, also after centring.
  for (int dx : {-300, 40, 0}) {
    strip.ScrollRowBy(dx);
    EXPECT_EQ(strip.GetRowOffset(), 16) << dx;
  }
  strip.CenterOnShot(shots[1]->GetId());
  strip.ClampRowScroll();
  EXPECT_EQ(strip.GetRowOffset(), 16);

  // A longer row scrolls between 16 and W - L - 15.
  strip.Layout(150, 600);
  EXPECT_TRUE(strip.IsRowScrollable());
  strip.ScrollRowBy(-1000);
  EXPECT_EQ(strip.GetRowOffset(), 150 - 196 - 15);
  strip.ScrollRowBy(1000);
  EXPECT_EQ(strip.GetRowOffset(), 16);
  strip.CenterOnShot(shots[1]->GetId());
  EXPECT_EQ(strip.GetRowOffset(), int(150 / 2 - (73 + 9) - 41 / 2.0));
}

class ThreeKeys : public IfcKeyFrameTimeline {
public:
  bool IsPlaying() const override { return false; }
  std::vector<Key> GetKeys() const override { return {{0, nullptr}, {1500, nullptr}, {3500, nullptr}}; }
};

TEST_F(StripFixture, KeyframeNamesDurationsAndScroll) {
  TestApp();  // the create button is measured in the application's font
  EXPECT_FALSE(IfcKeyFrameTimeline::Get()->IsPlaying()) << "the stand-in is not playing";
  ThreeKeys keys;
  IfcKeyFrameTimeline::Install(&keys);
  strip.Layout(800, 600);
  strip.ShowKeyframeBand();
  ASSERT_EQ(strip.GetKeyframeSlots().size(), 3u);
  struct Case {
    int name;
    bool image, duration, remove;
  } cases[] = {{10018, false, false, false}, {10019, true, false, false}, {10020, false, true, false},
               {10021, false, false, true},  {10025, true, false, false}, {10027, false, false, true},
               {10028, false, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(strip.IsKeyframeImageName(c.name), c.image) << c.name;
    EXPECT_EQ(strip.IsKeyframeDurationName(c.name), c.duration) << c.name;
    EXPECT_EQ(strip.IsKeyframeDeleteName(c.name), c.remove) << c.name;
  }
  EXPECT_EQ(strip.GetKeyframeDurationByName(10020), 1500);
  EXPECT_EQ(strip.GetKeyframeDurationByName(10023), 2000);
  EXPECT_EQ(strip.GetKeyframeDurationByName(10026), 0);
  EXPECT_EQ(strip.GetKeyframeTimeByDurationName(10023), 1500);
  EXPECT_EQ(CfcThumbnailsView::DurationText(1500), QStringLiteral("1.5s"));
  EXPECT_EQ(CfcThumbnailsView::DurationText(2000), QStringLiteral("2s"));
  strip.HoverKeyframe(1);
  EXPECT_EQ(strip.GetHoverName(), 10022);
  EXPECT_EQ(strip.GetHoveredKeyframeIndex(false), 1);
  strip.HoverKeyframe(-1);
  EXPECT_EQ(strip.GetHoverName(), 0);

  // The band fits in 800 pixels: the offset stays at 12.
  strip.ScrollKeyframes(-50);
  EXPECT_EQ(strip.GetKeyframeOffset(), 12);
  // In 200 pixels it scrolls down to W - K - 11.
  strip.Layout(200, 600);
  strip.ScrollKeyframes(-1000);
  ASSERT_GT(strip.GetCreateButtonWidth(), 4) << "the create button is measured";
  const int content = 2 * 104 + 4 + 62 + 2 + 10 + strip.GetCreateButtonWidth();
  EXPECT_EQ(strip.GetKeyframeOffset(), 200 - content - 11);
}

TEST_F(StripFixture, MessageHoldsThenFadesAndTheStitchHint) {
  strip.ShowMessage(QStringLiteral("Saved"), QString(), false, 0);
  EXPECT_EQ(strip.GetMessageAlpha(), 255);
  EXPECT_TRUE(strip.IsTimerActive(CfcThumbnailsView::kHoldTimer));
  strip.CheckMessageTimer(CfcThumbnailsView::kHoldTimer, 1499);
  EXPECT_TRUE(strip.IsTimerActive(CfcThumbnailsView::kHoldTimer));
  strip.CheckMessageTimer(CfcThumbnailsView::kHoldTimer, 1500);
  EXPECT_FALSE(strip.IsTimerActive(CfcThumbnailsView::kHoldTimer));
  EXPECT_TRUE(strip.IsTimerActive(CfcThumbnailsView::kFadeTimer));
  struct Step {
    double elapsed;
    int alpha;
  } steps[] = {{70, 219}, {140, 183}, {420, 40}, {490, 5}, {500, 0}};
  for (const Step& s : steps) {
    strip.CheckMessageTimer(CfcThumbnailsView::kFadeTimer, s.elapsed);
    EXPECT_EQ(strip.GetMessageAlpha(), s.alpha) << s.elapsed;
  }
  EXPECT_FALSE(strip.IsTimerActive(CfcThumbnailsView::kFadeTimer));

  strip.ShowStitchHint(shots[1]->GetId());
  EXPECT_EQ(strip.GetHintShot(), shots[1]->GetId());
  EXPECT_EQ(strip.GetMessageText() + strip.GetMessageDetail(), QStringLiteral("house side: Double-click to stitch"));
  EXPECT_TRUE(strip.GetMessageEmphasis());
  // Without the shot's stitch flag the hint names the shot but shows nothing.
  strip.ShowMessage(QStringLiteral("Saved"), QString(), false, 0);
  shots[1]->SetStitchFlag(0);
  strip.ShowStitchHint(shots[1]->GetId());
  EXPECT_EQ(strip.GetHintShot(), shots[1]->GetId());
  EXPECT_EQ(strip.GetMessageText(), QStringLiteral("Saved"));
  strip.StopTimer(CfcThumbnailsView::kHoldTimer);
}

// The strip picked in a shown view on shot 1: a thumbnail's centre names the
// photo, the row's empty end the background, the header bar its name.
TEST_F(StripFixture, PickNamesPhotosAndControls) {
  if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  Cfc3DView view;
  view.resize(640, 400);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  CsgCamera* camera = scene.FindCameraOfShot(shots[0]->GetId());
  std::vector<int> hits;
  EXPECT_EQ(view.PickThumbnails(100, 380, hits), 0) << "no strip without a bound photo";
  view.BindShotCamera(camera);
  const int w = view.GetViewportWidth(), h = view.GetViewportHeight();
  ASSERT_GT(w, 0);
  CfcThumbnailsView* strip = view.GetThumbnailsView();
  ASSERT_NE(strip, nullptr);
  strip->InvalidatePhotoList();
  // Frames from x = 16, each (width + 9) wide, from y = 14 up (rows counted
  // from the bottom), 55 + 8 high.
  int x = 16;
  for (CdnShot* shot : shots) {
    const int width = int(double(shot->GetWidth()) / shot->GetHeight() * 55);
    EXPECT_EQ(view.PickThumbnails(x + (width + 9) / 2, h - (14 + 31), hits), shot->GetId());
    EXPECT_EQ(hits.front(), CfcThumbnailsView::kBackground) << "the background lies under it";
    x += width + 9;
  }
  EXPECT_EQ(strip->GetRowOffset(), 16);
  EXPECT_EQ(view.PickThumbnails(x + 40, h - (14 + 31), hits), CfcThumbnailsView::kBackground);
  EXPECT_EQ(view.PickThumbnails(w / 2, h - (strip->GetStripHeight() - 10), hits), CfcThumbnailsView::kHeaderBar);
  EXPECT_EQ(view.PickThumbnails(5, h - 30, hits), CfcThumbnailsView::kRowLeftArrow);
  EXPECT_EQ(view.PickThumbnails(w / 2, h - (strip->GetStripHeight() + 20), hits), 0) << "above the strip";
  view.BindShotCamera(nullptr);
}

// The unstitched photo (second thumbnail) shows its warning triangle; once
// pending it shows the pending icon in that corner instead.
TEST_F(StripFixture, PendingPhotoShowsItsIconInsteadOfTheWarning) {
  if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  Cfc3DView view;
  view.resize(640, 400);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.BindShotCamera(scene.FindCameraOfShot(shots[0]->GetId()));
  view.GetThumbnailsView()->InvalidatePhotoList();
  const auto frame = [&] {
    QImage image = view.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    return image;
  };
  // Second frame from x0 = 16 + 73 + 9, image 41 x 55 from (x0 + 4, 18) up.
  const int x0 = 16 + 73 + 9, w = 41, top = 14 + 4 + 55;
  const int h = view.GetViewportHeight();
  // A point inside both the triangle and the icon's disc.
  const QPoint at(x0 + w - 7, h - 1 - (top - 11));
  const auto colourNear = [](const QImage& image, QPoint p, int r, int g, int b) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const QColor c = image.pixelColor(p.x() + dx, p.y() + dy);
        if (std::abs(c.red() - r) <= 30 && std::abs(c.green() - g) <= 30 && std::abs(c.blue() - b) <= 30) return true;
      }
    return false;
  };
  QImage plain = frame();
  EXPECT_TRUE(colourNear(plain, at, 227, 200, 0)) << "warning triangle";
  EXPECT_FALSE(colourNear(plain, at, 40, 110, 200));
  shots[1]->SetPending(true);
  view.update();
  QImage pending = frame();
  EXPECT_TRUE(colourNear(pending, at, 40, 110, 200)) << "pending icon";
  EXPECT_FALSE(colourNear(pending, at, 227, 200, 0));
  view.BindShotCamera(nullptr);
}

// Three key frames at 0, 1500 and 3500 ms.
class KeyframeTimeline : public IfcKeyFrameTimeline {
public:
  KeyframeTimeline() {
    for (double t : {0.0, 1500.0, 3500.0})
      frames.push_back(std::make_unique<CdnKeyFrame>(t, CdnVect3<double>{0, 0, 0}, 45.0, CdnVect4<double>{0, 0, 0, 1}));
  }
  bool IsPlaying() const override { return playing; }
  std::vector<Key> GetKeys() const override {
    std::vector<Key> keys;
    for (const auto& frame : frames)
      keys.push_back({frame->time, frame.get()});
    return keys;
  }
  std::vector<std::unique_ptr<CdnKeyFrame>> frames;
  bool playing = false;
};

// The band of a path of three key frames in an 800-pixel view: each key
// frame's picture from the renderer (the third has none: the no-icon
// picture), the arrows and durations between them, the create button after
// them, the header's play, create, update and delete buttons, the play
// cursor; each under its pick name, the delete button only while its key
// frame is hovered.
TEST_F(StripFixture, KeyframeBandDrawsAndNamesPicturesDurationsAndButtons) {
  if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  KeyframeTimeline timeline;
  IfcKeyFrameTimeline::Install(&timeline);
  Cfc3DView view;
  view.resize(800, 400);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.BindShotCamera(scene.FindCameraOfShot(shots[0]->GetId()));
  CfcThumbnailsView* band = view.GetThumbnailsView();
  band->InvalidatePhotoList();
  view.grabFramebuffer();  // the strip learns its width
  CfcThumbnailsView::SetFrameBuffersAvailable([] { return true; });
  const QColor colours[2] = {QColor(220, 40, 40), QColor(40, 220, 40)};
  struct Asked {
    CdnKeyFrame* only;
    int width, height;
  };
  std::vector<Asked> asked;
  CfcThumbnailsView::SetKeyframeRenderer([&](const CfcEditorContext&, CdnKeyFrame* only, int width, int height) {
    asked.push_back({only, width, height});
    for (int i = 0; i < 2; ++i)
      if (!only || only == timeline.frames[std::size_t(i)].get()) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colours[i]);
        band->SetKeyframeTexture(timeline.frames[std::size_t(i)].get(), image);
      }
    return true;
  });
  band->ToggleKeyframeBand();
  ASSERT_TRUE(band->IsKeyframeBandShown());
  ASSERT_TRUE(band->RenderAllKeyframeThumbnails());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].only, nullptr);
  EXPECT_EQ(asked[0].width, 62);
  EXPECT_EQ(asked[0].height, 50);
  const std::vector<CfcThumbnailsView::KeyframeSlot>& keySlots = band->GetKeyframeSlots();
  ASSERT_EQ(keySlots.size(), 3u);

  // Strip rows counted from its bottom: the band's images from m = 83, 42
  // high; the header bar from c = 128. Key frame k starts at 12 + 104 k.
  const int h = view.GetViewportHeight(), w = view.GetViewportWidth();
  const int m = 83, c = 128;
  std::vector<int> hits;
  const auto pick = [&](int x, int y) { return view.PickThumbnails(x, h - y, hits); };
  const auto pixel = [&](const QImage& frame, int x, int y) { return frame.pixelColor(x, h - 1 - y); };
  band->Layout(w, h);
  ASSERT_EQ(band->GetKeyframeOffset(), 12);
  const int tw = QFontMetrics(view.font()).horizontalAdvance(QStringLiteral("Animation Path"));
  const auto key = [](int k) { return 12 + 104 * k; };
  const int create = key(2) + 76;
  struct Named {
    const char* what;
    int x, y, name;
  } const named[] = {
      {"picture 0", key(0) + 33, m + 21, keySlots[0].name},
      {"picture 2", key(2) + 33, m + 21, keySlots[2].name},
      {"duration 0", key(0) + 85, m + 13, keySlots[0].durationName},
      {"duration 1", key(1) + 85, m + 13, keySlots[1].durationName},
      {"none after the last", key(2) + 70, m + 13, CfcThumbnailsView::kKeyBand},
      {"delete button only when hovered", key(1) + 58, m + 36, keySlots[1].name},
      {"create frame", create + band->GetCreateButtonWidth() / 2, m + 21, CfcThumbnailsView::kCreateFromView},
      {"band left arrow", 5, m + 21, CfcThumbnailsView::kKeyLeftArrow},
      {"band right arrow", w - 5, m + 21, CfcThumbnailsView::kKeyRightArrow},
      {"label", tw / 2, c + 10, CfcThumbnailsView::kAnimationLabel},
      {"play", tw + 36, c + 10, CfcThumbnailsView::kPlayStop},
      {"create", tw + 60, c + 10, CfcThumbnailsView::kCreateKey},
      {"update", tw + 86, c + 10, CfcThumbnailsView::kUpdateKey},
      {"delete", tw + 107, c + 10, CfcThumbnailsView::kDeleteKey},
  };
  for (const Named& n : named)
    EXPECT_EQ(pick(n.x, n.y), n.name) << n.what;
  band->SetHoverName(keySlots[1].name);
  EXPECT_EQ(pick(key(1) + 58, m + 36), keySlots[1].deleteName);
  band->SetHoverName(0);

  const auto near = [](const QColor& colour, int r, int g, int b) {
    return std::abs(colour.red() - r) <= 6 && std::abs(colour.green() - g) <= 6 && std::abs(colour.blue() - b) <= 6;
  };
  const auto frame = [&] { return view.grabFramebuffer().convertToFormat(QImage::Format_RGB32); };
  const QImage plain = frame();
  EXPECT_TRUE(near(pixel(plain, key(0) + 33, m + 21), 220, 40, 40)) << "the first key frame's picture";
  EXPECT_TRUE(near(pixel(plain, key(1) + 33, m + 21), 40, 220, 40)) << "the second key frame's picture";
  EXPECT_TRUE(near(pixel(plain, key(2) + 33, m + 21), 78, 78, 78)) << "no picture: the no-icon picture";
  EXPECT_TRUE(near(pixel(plain, key(0) + 86, m + 33), 140, 146, 155)) << "the arrow to the next key frame";
  // The durations' texts: "1.5s" is wider than "2s".
  const auto textSpan = [&](const QImage& image, int k) {
    int first = 1000, last = -1;
    for (int y = m + 6; y < m + 22; ++y)
      for (int x = key(k) + 70; x < key(k) + 101; ++x)
        if (!near(pixel(image, x, y), 51, 51, 51)) first = std::min(first, x), last = std::max(last, x);
    return last - first;
  };
  EXPECT_GT(textSpan(plain, 0), textSpan(plain, 1));
  EXPECT_GT(textSpan(plain, 1), 3);
  EXPECT_TRUE(near(pixel(plain, tw + 36, c + 10), 255, 255, 255)) << "the play triangle";
  EXPECT_FALSE(near(pixel(plain, tw + 39, c + 7), 255, 255, 255)) << "no stop square";
  // Update and delete are faint without a selected key frame.
  const auto region = [&](const QImage& image, int x0) {
    std::vector<QRgb> pixels;
    for (int y = c + 2; y < c + 18; ++y)
      for (int x = x0; x < x0 + 16; ++x)
        pixels.push_back(image.pixel(x, h - 1 - y));
    return pixels;
  };
  band->SetSelectedKeyName(keySlots[0].name);
  // The hovered key frame shows its delete button in its picture's corner.
  band->SetHoverName(keySlots[1].name);
  const QImage hovered = frame();
  band->SetHoverName(0);
  EXPECT_TRUE(near(pixel(plain, key(1) + 57, m + 36), 40, 220, 40));
  EXPECT_FALSE(near(pixel(hovered, key(1) + 57, m + 36), 40, 220, 40)) << "the delete button";
  const QImage selected = frame();
  EXPECT_NE(region(selected, tw + 79), region(plain, tw + 79)) << "update";
  EXPECT_NE(region(selected, tw + 99), region(plain, tw + 99)) << "delete";
  EXPECT_EQ(region(selected, tw + 54), region(plain, tw + 54)) << "create";
  EXPECT_TRUE(near(pixel(selected, key(0) + 1, m + 21), 0, 203, 203) ||
              near(pixel(selected, key(0) + 2, m + 21), 0, 203, 203))
      << "the selected picture's outline";

  // The play cursor 750 ms into the first stretch of 1500 ms: half-way,
  // at 12 + 52 + 2; a stop square while the path plays.
  band->SetPlayTime(750);
  timeline.playing = true;
  const QImage playing = frame();
  EXPECT_EQ(band->GetPlayCursorX(), 66);
  EXPECT_TRUE(near(pixel(playing, 65, m + 30), 255, 255, 255));
  EXPECT_TRUE(near(pixel(playing, tw + 39, c + 7), 255, 255, 255)) << "the stop square";
  timeline.playing = false;
  band->HidePlayCursor();

  // Without key frames: the default path's button first, at 14, then the
  // create button.
  timeline.frames.clear();
  band->RebuildKeyframeSlots();
  const int defaultWidth = band->GetDefaultButtonWidth();
  ASSERT_GT(defaultWidth, 4);
  EXPECT_EQ(pick(14 + defaultWidth / 2, m + 21), CfcThumbnailsView::kCreateDefaultPath);
  const int after = band->GetKeyframeOffset() + defaultWidth - 4 + 18;
  EXPECT_EQ(pick(after + band->GetCreateButtonWidth() / 2, m + 21), CfcThumbnailsView::kCreateFromView);
  view.BindShotCamera(nullptr);
}

// The message sits in its pill above the strip: drawing it changes one band
// of rows, the text included; one wider than the view loses the end of its
// detail and its pill stays inside the view.
TEST_F(StripFixture, MessageTextSitsInItsPillInsideTheView) {
  if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  Cfc3DView view;
  view.resize(400, 400);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.BindShotCamera(scene.FindCameraOfShot(shots[0]->GetId()));
  CfcThumbnailsView* strip = view.GetThumbnailsView();
  strip->InvalidatePhotoList();
  const auto frame = [&] { return view.grabFramebuffer().convertToFormat(QImage::Format_RGB32); };
  const QImage before = frame();
  // The rows and columns where the frame differs from the one before.
  const auto changed = [&](const QImage& after) {
    QRect box;
    for (int y = 0; y < after.height(); ++y)
      for (int x = 0; x < after.width(); ++x)
        if (after.pixel(x, y) != before.pixel(x, y)) box |= QRect(x, y, 1, 1);
    return box;
  };
  struct Case {
    const char* text;
    const char* detail;
  } cases[] = {{"Saved", ""},
               {"Offline: ", "this needs the service, which cannot be reached. Manual stitching and new meshes wait."}};
  for (const Case& c : cases) {
    strip->ShowMessage(QString::fromLatin1(c.text), QString::fromLatin1(c.detail), true, 0);
    view.update();
    const QRect box = changed(frame());
    ASSERT_FALSE(box.isEmpty()) << c.text;
    EXPECT_LE(box.height(), 45) << c.text << ": from row " << box.top() << " to " << box.bottom();
    EXPECT_GT(box.left(), 0) << c.text;
    EXPECT_LT(box.right(), view.width() - 1) << c.text;
    strip->StopTimer(CfcThumbnailsView::kHoldTimer);
  }
  view.BindShotCamera(nullptr);
}

// Real photos (PNG files) and a thumbnail store in a private folder; the
// strip in a shown view on shot 1.
class StripPhotos : public StripFixture {
protected:
  void SetUp() override {
    StripFixture::SetUp();
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    CdnImageServices::Install(&images);
    store = std::make_unique<CdnThumbnailStore>(CdnString(dir.filePath(QStringLiteral("thumbs"))));
    SetPhoto(shots[0], "red.png", 1200, 900, QColor(200, 30, 30));
    SetPhoto(shots[2], "green.png", 1000, 1000, QColor(30, 200, 30));
    view = std::make_unique<Cfc3DView>();
    view->resize(640, 400);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    view->BindShotCamera(scene.FindCameraOfShot(shots[0]->GetId()));
    view->GetThumbnailsView()->InvalidatePhotoList();
  }
  void TearDown() override {
    if (view) view->BindShotCamera(nullptr);
    view.reset();
    store.reset();
    CdnImageServices::Install(nullptr);
    StripFixture::TearDown();
  }
  void SetPhoto(CdnShot* shot, const char* name, int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(colour);
    const QString path = dir.filePath(QString::fromLatin1(name));
    ASSERT_TRUE(image.save(path));
    shot->SetImageFile(CdnString(path), 0);
    shot->SetImageSize(w, h);
  }
  QImage Frame() { return view->grabFramebuffer().convertToFormat(QImage::Format_RGB32); }
  // Lets the decodes arrive (the strip's own "nothing pending" query).
  bool Settle() {
    CfcThumbnailsView* strip = view->GetThumbnailsView();
    return QTest::qWaitFor([strip] { return !strip->HasPendingThumbnails(); }, 10000);
  }
  // The window pixel at the middle of the image of the frame starting at x0
  // (frames from x = 16, images from 18 up, 55 high).
  QColor ImageCentre(const QImage& frame, int x0, int width) const {
    return frame.pixelColor(x0 + 4 + width / 2, view->GetViewportHeight() - 1 - (18 + 27));
  }
  // The photos are not placed (their database cameras are not valid): the
  // image is drawn at 100/255, the grey field at 50.
  static bool Near(const QColor& c, int r, int g, int b) {
    return std::abs(c.red() - r) <= 4 && std::abs(c.green() - g) <= 4 && std::abs(c.blue() - b) <= 4;
  }
  static bool NearDimmed(const QColor& c, int r, int g, int b) {
    return Near(c, r * 100 / 255, g * 100 / 255, b * 100 / 255);
  }

  const CdnImagingServices images{};
  QTemporaryDir dir;
  std::unique_ptr<CdnThumbnailStore> store;
  std::unique_ptr<Cfc3DView> view;
};

TEST_F(StripPhotos, GreyUntilTheWorkerDecodeArrivesThenThePhotoOnce) {
  // Frames: 16 (73 wide), 98 (41), 148 (55).
  {
    ThumbnailDecodeGate gate;
    const QImage waiting = Frame();
    EXPECT_TRUE(Near(ImageCentre(waiting, 16, 73), 50, 50, 50)) << "placeholder while decoding";
    EXPECT_TRUE(view->GetThumbnailsView()->HasPendingThumbnails());
    ASSERT_TRUE(gate.WaitStarted(2));
    for (int i = 0; i < 3; ++i)
      Frame();  // repaints ask again
    gate.Open();
    ASSERT_TRUE(Settle());
    const QImage arrived = Frame();
    EXPECT_TRUE(NearDimmed(ImageCentre(arrived, 16, 73), 200, 30, 30)) << "the red photo";
    EXPECT_TRUE(NearDimmed(ImageCentre(arrived, 148, 55), 30, 200, 30)) << "the green photo";
    EXPECT_TRUE(NearDimmed(ImageCentre(arrived, 98, 41), 78, 78, 78)) << "no picture: the no-icon picture";
    for (int i = 0; i < 3; ++i)
      Frame();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(gate.Started(), 3) << "one decode per listed photo, however many paints";
  }
  // Made from the photo: the store wrote its PNG.
  EXPECT_TRUE(QFileInfo::exists(store->GetPath(*shots[0]).ToQString()));
}

TEST_F(StripPhotos, APhotoRemovedOrTheProjectClosedWhileDecodingDrawsNoStaleImage) {
  CdnDatabase* db = project.GetCurrentDatabase();
  const std::int32_t redId = shots[0]->GetId();
  std::unique_ptr<CdnShot> removed;  // the view's camera still shows it
  std::vector<std::unique_ptr<CdnShot>> gone;
  {
    ThumbnailDecodeGate gate;
    Frame();
    ASSERT_TRUE(gate.WaitStarted(1));
    // The red photo's shot goes; another photo takes its id.
    removed.reset(db->RemoveShot(redId, true));
    ASSERT_EQ(removed.get(), shots[0]);
    auto* blue = new CdnShot;
    ASSERT_TRUE(db->AddShotWithId(blue, redId, false));
    SetPhoto(blue, "blue.png", 1200, 900, QColor(30, 30, 200));
    shots[0] = blue;
    view->GetThumbnailsView()->InvalidatePhotoList();
    gate.Open();
    ASSERT_TRUE(Settle());
    Frame();
    ASSERT_TRUE(Settle());
    const QImage after = Frame();
    EXPECT_TRUE(NearDimmed(ImageCentre(after, 16, 73), 30, 30, 200)) << "the new photo, never the red one";
  }
  // The project is closed and the next one's photos (without pictures)
  // take the ids of the first and third.
  const auto closeAndReuseIds = [&] {
    for (CdnShot*& shot : {std::ref(shots[0]), std::ref(shots[2])}) {
      const std::int32_t id = shot->GetId();
      const int w = shot->GetWidth(), h = shot->GetHeight();
      gone.emplace_back(db->RemoveShot(id, true));
      shot = new CdnShot;
      ASSERT_TRUE(db->AddShotWithId(shot, id, false));
      shot->SetImageFile(CdnString(dir.filePath(QStringLiteral("missing.png"))), 0);
      shot->SetImageSize(w, h);
    }
    CdnNotifier emptied(kDatabaseNotification, DatabaseEmptied);
    view->GetThumbnailsView()->OnNotify(&emptied);
  };
  // With the blue and green textures made.
  closeAndReuseIds();
  ASSERT_TRUE(Settle());
  Frame();
  ASSERT_TRUE(Settle());
  QImage closed = Frame();
  // Photos without pictures show the no-icon picture.
  EXPECT_TRUE(NearDimmed(ImageCentre(closed, 16, 73), 78, 78, 78)) << "not the closed project's blue texture";
  EXPECT_TRUE(NearDimmed(ImageCentre(closed, 148, 55), 78, 78, 78)) << "not its green texture";
  {
    // While the third photo's decode runs.
    ThumbnailDecodeGate gate;
    SetPhoto(shots[2], "yellow.png", 1000, 1000, QColor(200, 200, 30));
    Frame();
    ASSERT_TRUE(gate.WaitStarted(1));
    closeAndReuseIds();
    gate.Open();
    ASSERT_TRUE(Settle());
    Frame();
    ASSERT_TRUE(Settle());
    closed = Frame();
    EXPECT_TRUE(NearDimmed(ImageCentre(closed, 148, 55), 78, 78, 78)) << "not the closed project's yellow decode";
  }
}

// Every thumbnail texture the strip makes is registered for its shot, where
// the shot's camera shows it while the photo loads; closing the project takes
// the entries away with the textures.
TEST_F(StripPhotos, ThumbnailTexturesStandInForTheirPhotos) {
  CsgPhotoLoader& loader = CsgPhotoLoader::GetInstance();
  loader.Clear();
  Frame();
  ASSERT_TRUE(Settle());
  Frame();
  for (CdnShot* shot : {shots[0], shots[2]}) {
    ASSERT_TRUE(loader.HasThumbnail(shot->GetId())) << shot->GetId();
    EXPECT_TRUE(view->IsTexture(std::uint32_t(loader.GetThumbnail(shot->GetId()))));
  }
  EXPECT_FALSE(loader.HasThumbnail(shots[1]->GetId())) << "a photo without a picture has no texture";
  CdnNotifier closed(kDatabaseNotification, DatabaseEmptied);
  view->GetThumbnailsView()->OnNotify(&closed);
  EXPECT_FALSE(loader.HasThumbnail(shots[0]->GetId()));
  EXPECT_FALSE(loader.HasThumbnail(shots[2]->GetId()));
}

// The lock icon sits in the bottom-right corner of the placed photo the view
// is on, and only while the view sits on that shot.
TEST_F(StripPhotos, LockIconWhileTheViewSitsOnTheShot) {
  CdnCamParam pose;
  shots[0]->GetCamera().SetFrameParam(kFirstElementId, pose);
  shots[0]->GetCamera().SetValid(true, kFirstElementId);
  ASSERT_TRUE(shots[0]->GetCamera().IsValid());
  Frame();
  ASSERT_TRUE(Settle());
  // First frame: x0 = 16, image 73 x 55 from (20, 18); the icon's corner
  // region, window rows counted from the top.
  const auto corner = [&](const QImage& frame) {
    std::vector<QRgb> pixels;
    for (int y = 18; y < 18 + 20; ++y)
      for (int x = 16 + 5 + 73 - 20; x < 16 + 5 + 73; ++x)
        pixels.push_back(frame.pixel(x, view->GetViewportHeight() - 1 - y));
    return pixels;
  };
  view->SetOnShot(false);
  const std::vector<QRgb> off = corner(Frame());
  view->SetOnShot(true);
  const std::vector<QRgb> on = corner(Frame());
  EXPECT_NE(on, off) << "the icon is drawn";
  view->BindShotCamera(scene.FindCameraOfShot(shots[2]->GetId()));
  view->SetOnShot(true);
  EXPECT_EQ(corner(Frame()), off) << "not on another shot's photo";
  view->SetOnShot(false);
}

}  // namespace
