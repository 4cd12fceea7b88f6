// What the application scene paints into the free 3D view (xvfb-run):
// sky, grid, world axes, triad; the message fade and locator thinning.
#include "MenuWindowFixture.h"

#include "database/elements/CdnConstraint.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnShot.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "kernel/main/CdnKernelNotifiers.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcThumbnailsView.h"
#include "imaging/model/CdnImageT.h"
#include "imaging/view/CdnImagingServices.h"
#include "preferences/CdnPreferences.h"
#include "preferences/CdnPreferencesNotifiers.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgPhotoLoader.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgSplatDraw.h"
#include "scenegraph/meshes/CsgLine.h"
#include "toolcore/CfcViewTransition.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace zp;

namespace {

TEST(SceneDrawRules, MessageAlphaRisesThenFadesOut) {
  struct Case {
    int counter;
    double alpha;
  };
  const Case cases[] = {{0, 0.0}, {50, 0.5}, {100, 1.0}, {230, 1.0}, {240, 0.6}, {255, 0.0}};
  for (const Case& c : cases)
    EXPECT_NEAR(CfcScene::MessageAlpha(c.counter), c.alpha, 1e-12) << c.counter;
}

TEST(SceneDrawRules, DenseLocatorCloudsAreThinnedOnlyWhileNavigating) {
  struct Case {
    std::size_t count;
    bool navigating, thinned;
  };
  const Case cases[] = {{40000, true, false}, {40001, true, true}, {40001, false, false}, {100, true, false}};
  for (const Case& c : cases)
    EXPECT_EQ(CfcScene::ThinsLocators(c.count, c.navigating), c.thinned) << c.count;
}

class SceneDrawing : public MenuWindowFixture {
protected:
  void SetUp() override {
    MenuWindowFixture::SetUp();
    if (IsSkipped()) return;
    window->showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    view = window->GetView();
    ASSERT_NE(view, nullptr);
    ctx = view->GetDrawContext();
    preferences = window->GetEditorContext().Preferences();
    ASSERT_NE(preferences, nullptr);
  }
  void TearDown() override {
    CfcViewTransition::Get().Stop();
    MenuWindowFixture::TearDown();
  }
  CfcScene& Scene() { return window->GetKernel()->Scene(); }
  // Sky and clear colours; the sky list is rebuilt at the next paint.
  void SetBackground(const CdnColour& horizon, const CdnColour& poles) {
    preferences->Set3DBackgroundColor(horizon);
    preferences->Set3DBackgroundColorTop(poles);
    preferences->Set3DBackgroundColorBottom(poles);
    Cdn3DPrefsChangeNotifier changed;
    CdnPublisher::Publish(&changed);
  }
  QImage Frame() {
    QImage frame = view->grabFramebuffer();
    if (frame.format() == QImage::Format_RGBA8888_Premultiplied || frame.format() == QImage::Format_RGBA8888)
      frame.reinterpretAsFormat(QImage::Format_RGBX8888);
    else
      frame.reinterpretAsFormat(QImage::Format_RGB32);
    return frame;
  }
  // The frame pixel (top-left origin) a world point projects to.
  QPoint PixelOf(const CdnVect3<double>& p) {
    const double world[4] = {p.x, p.y, p.z, 1.0};
    const CdnVect2<double> v = ctx->WorldToViewport(world);
    return {int(v.x), ctx->GetViewportHeight() - 1 - int(v.y)};
  }
  // Whether a pixel within one of the point has the colour (tolerance 12).
  static bool Near(const QImage& frame, QPoint at, const QColor& colour) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const QColor c = frame.pixelColor(at.x() + dx, at.y() + dy);
        if (std::abs(c.red() - colour.red()) <= 12 && std::abs(c.green() - colour.green()) <= 12 &&
            std::abs(c.blue() - colour.blue()) <= 12)
          return true;
      }
    return false;
  }

  // The red channel summed over five pixels across a line (across rows for
  // a horizontal line).
  static int GreyAcross(const QImage& frame, QPoint at, bool horizontal) {
    int sum = 0;
    for (int d = -2; d <= 2; ++d)
      sum += frame.pixelColor(at.x() + (horizontal ? 0 : d), at.y() + (horizontal ? d : 0)).red();
    return sum;
  }

  Cfc3DView* view = nullptr;
  CsgDrawContext* ctx = nullptr;
  CdnPreferences* preferences = nullptr;
};

TEST_F(SceneDrawing, TheFirstPaintDrawsNoSkyTheSecondDoes) {
  // Hidden, the colour change's refresh paints nothing: the two grabs are
  // the first and second paints after it.
  window->hide();
  QTest::qWait(20);
  SetBackground(CdnPreferences::Rgb(250, 0, 0), CdnPreferences::Rgb(0, 0, 250));
  EXPECT_FALSE(Scene().HasSkyList());
  const QImage first = Frame(), second = Frame();
  const QPoint corner(4, 4);
  EXPECT_EQ(first.pixelColor(corner), QColor(250, 0, 0));
  const QColor sky = second.pixelColor(corner);
  EXPECT_GT(sky.blue(), 150) << "the pole colour dominates away from the horizon";
  EXPECT_LT(sky.red(), 100);
  EXPECT_TRUE(Scene().HasSkyList());
}

TEST_F(SceneDrawing, FreeViewShowsGridWorldAxesAndTriad) {
  SetBackground(CdnPreferences::Rgb(0, 0, 0), CdnPreferences::Rgb(0, 0, 0));
  preferences->SetGridColor(CdnPreferences::Rgb(255, 255, 255));
  ctx->SetDrawGrid(true);
  Frame();
  const QImage frame = Frame();
  // An empty scene: grid extent 1, lines every 0.1, white blended at alpha
  // 127 over black (a smoothed line spreads that over neighbouring pixels).
  struct Case {
    CdnVect3<double> point;
    bool horizontal;
    int grey;
  };
  const Case cases[] = {{{0.3, -0.55, 0}, false, 127},
                        {{-0.9, 0.25, 0}, false, 127},
                        {{-0.55, -0.7, 0}, true, 127},
                        {{0.35, -0.55, 0}, false, 0},  // between two lines
                        {{1.3, -0.55, 0}, false, 0}};  // beyond the extent
  for (const Case& c : cases)
    EXPECT_NEAR(GreyAcross(frame, PixelOf(c.point), c.horizontal), c.grey, 20) << c.point;
  // World axes from the origin.
  EXPECT_TRUE(Near(frame, PixelOf({0.55, 0, 0}), QColor(255, 0, 0)));
  EXPECT_TRUE(Near(frame, PixelOf({0, 0.55, 0}), QColor(0, 255, 0)));
  // The triad: a 64-pixel square at the bottom-left corner, X to the right.
  const int h = frame.height();
  EXPECT_TRUE(Near(frame, QPoint(32 + 12, h - 1 - 32), QColor(255, 0, 0)));
  EXPECT_TRUE(Near(frame, QPoint(32, h - 1 - 32 - 12), QColor(0, 255, 0)));

  // Drawing mode 4 hides the axes and the triad.
  ctx->SetDrawingMode(4, false);
  const QImage hidden = Frame();
  ctx->SetDrawingMode(0, false);
  EXPECT_FALSE(Near(hidden, PixelOf({0.55, 0, 0}), QColor(255, 0, 0)));
  EXPECT_FALSE(Near(hidden, QPoint(32 + 12, h - 1 - 32), QColor(255, 0, 0)));
}

// Qt composes the view's frame with its alpha as premultiplied colour: the
// frame stays opaque under blended drawing (the grid's lines here, the meshes
// and photos alike), so the widget as grabbed or shown has the colours drawn,
// neither the window behind them nor colours wrapped past their alpha.
TEST_F(SceneDrawing, BlendedDrawingLeavesTheFrameOpaque) {
  SetBackground(CdnPreferences::Rgb(0, 0, 0), CdnPreferences::Rgb(0, 0, 0));
  preferences->SetGridColor(CdnPreferences::Rgb(255, 255, 255));
  ctx->SetDrawGrid(true);
  Frame();
  const QImage drawn = Frame();
  const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), drawn.size());
  // Lines of the grid, white blended at alpha 127 over black.
  for (const CdnVect3<double>& p : {CdnVect3<double>{0.3, -0.55, 0}, {-0.9, 0.25, 0}, {-0.55, -0.7, 0}}) {
    const QPoint at = PixelOf(p);
    EXPECT_GT(GreyAcross(drawn, at, false), 100) << p;
    EXPECT_NEAR(GreyAcross(shown, at, false), GreyAcross(drawn, at, false), 10) << p;
  }
}

TEST_F(SceneDrawing, DistanceConstraintsShowOnlyInTheCalibratingStep) {
  SetBackground(CdnPreferences::Rgb(0, 0, 0), CdnPreferences::Rgb(0, 0, 0));
  preferences->SetConstraintColor(CdnPreferences::Rgb(0, 200, 200));
  CdnDatabase* db = window->GetKernel()->Database();
  std::vector<std::int32_t> nodes;
  for (const CdnVect3<double>& p : {CdnVect3<double>(-0.2, -0.6, 0), CdnVect3<double>(0.8, -0.6, 0)}) {
    auto* locator = new CdnLocator;
    locator->SetPosition(p);
    db->AddLocator(locator, false);
  }
  CdnDatabaseLoadedNotifier loaded;
  CdnPublisher::Publish(&loaded);
  auto* distance = new CdnPointConstraint(CdnPointConstraint::Distance);
  for (auto it = db->GetLocatorIterator(); !it.IsDone(); it.Next())
    distance->AddLocator(Scene().LocatorIdToEntityId(it.Current()->GetId()));
  db->AddGeometricConstraint(distance, false);
  const QPoint middle = PixelOf({0.3, -0.6, 0});
  struct Case {
    std::int32_t step;  // of the workflow
    int green;          // the constraint colour's green across the shaft
  };
  for (const Case& c : {Case{5, 0}, Case{2, 200}, Case{6, 0}}) {
    window->GetKernel()->App().SetStep(c.step);
    Frame();
    const QImage frame = Frame();
    int green = 0;
    for (int d = -2; d <= 2; ++d)
      green = std::max(green, frame.pixelColor(middle.x(), middle.y() + d).green());
    EXPECT_NEAR(green, c.green, 30) << c.step;
  }
}

TEST_F(SceneDrawing, LocatorsAreThinnedAboveFortyThousandWhileFlying) {
  CdnDatabase* db = window->GetKernel()->Database();
  struct Case {
    int count;
    std::size_t drawnWhileFlying;
  };
  // Every fifth node (index modulo 5 equal to 1) when thinned.
  const Case cases[] = {{40000, 40000}, {40001, 8000}};
  int made = 0;
  for (const Case& c : cases) {
    for (; made < c.count; ++made) {
      auto* node = new CsgLocator(db);
      node->GetTransform().SetTranslation({made * 1e-4, 0, 0});
      db->AddEntity(node, false);
    }
    Scene().InvalidateAll();
    ctx->MarkNeedsRebuild();
    CfcViewTransition::Get().Start(*view->GetCamera(), nullptr, {0, 0, 20});
    Frame();
    EXPECT_EQ(Scene().GetLastLocatorsDrawn(), c.drawnWhileFlying) << c.count;
    CfcViewTransition::Get().Stop();
    Frame();
    EXPECT_EQ(Scene().GetLastLocatorsDrawn(), std::size_t(c.count)) << c.count;
  }
}

TEST(SceneDrawRules, ActiveCameraImageFadesWithTheAngleToThePivot) {
  using Vec = CsgScene::Vec;
  const double s60 = std::sqrt(3.0) / 2;
  struct Case {
    const char* name;
    Vec direction, pivot;
    int alpha;
  };
  // The view sits at the origin.
  const Case cases[] = {
      {"facing the pivot", {0, 0, -1}, {0, 0, -5}, 200},
      {"an unnormalised direction", {0, 0, -3}, {0, 0, -1}, 200},
      {"at 60 degrees", {0, 0, -1}, {4 * s60, 0, -2}, 100},
      {"perpendicular", {0, 0, -1}, {5, 0, 0}, 0},
      {"turned away", {0, 0, -1}, {0, 0, 5}, 0},
      {"the pivot at the view", {0, 0, -1}, {0, 0, 0}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CfcScene::ActiveImageAlpha(c.direction, {0, 0, 0}, c.pivot), c.alpha) << c.name;
}

// During a flight the photo it leaves fades out (alpha 1 - t) under the one
// it reaches (alpha t), both drawn over a black sky.
TEST_F(SceneDrawing, FlightCrossFadesThePhotoItLeavesIntoTheOneItReaches) {
  SetBackground(CdnPreferences::Rgb(0, 0, 0), CdnPreferences::Rgb(0, 0, 0));
  ctx->SetDrawGrid(false);
  CsgCamera* eye = view->GetCamera();
  ASSERT_NE(eye, nullptr);
  CsgCamera from(*eye), to(*eye);
  // The port uploads through the image services.
  static const CdnImagingServices services;
  CdnImageServices::Install(&services);
  CdnImageT<CdnColor> red(8, 8, 1), blue(8, 8, 1);
  red.Fill(CdnColor{0, 0, 255});
  blue.Fill(CdnColor{255, 0, 0});
  std::int32_t shot = 9001;
  view->makeCurrent();
  for (auto [camera, image] : {std::pair{&from, &red}, std::pair{&to, &blue}}) {
    // A photo wider than the view, one unit ahead.
    camera->SetImagePlaneDistance(1.0);
    camera->BindImage(CdnString(), -2, 2, -2, 2, 8, 8, shot++);
    camera->DrawImagePlane(ctx, image);  // uploads its texture
  }
  view->doneCurrent();
  CfcViewTransition& flight = CfcViewTransition::Get();
  flight.Start(*eye, &to, {0, 0, 0});
  flight.SetContextCamera(&from);
  struct Case {
    int steps;  // of 0.05 from the start
    bool background;
    int red, blue;
  };
  const Case cases[] = {{0, true, 255, 0},
                        {10, true, 64, 128},  // 0.5 x 0.5 of red left under half of blue
                        {10, false, 0, 0},
                        {20, true, 0, 255}};
  int taken = 0;
  for (const Case& c : cases) {
    for (; taken < c.steps; ++taken)
      flight.Step();
    ctx->SetDrawBackgroundImage(c.background);
    const QImage frame = Frame();
    const QColor at = frame.pixelColor(frame.width() * 3 / 4, frame.height() / 4);
    EXPECT_NEAR(at.red(), c.red, 12) << c.steps << " " << c.background;
    EXPECT_NEAR(at.blue(), c.blue, 12) << c.steps << " " << c.background;
  }
  flight.Stop();
  view->makeCurrent();
  from.ReleaseTexture(ctx);
  to.ReleaseTexture(ctx);
  view->doneCurrent();
  CdnImageServices::Install(nullptr);
}

// Automatic locators are points in their own colour, touched ones red,
// user-made ones markers in LocatorColor (alpha 180 over their black ring),
// selected ones in the highlight colour; automatic ones hide on request.
TEST_F(SceneDrawing, LocatorsShowAsPointsMarkersAndHighlights) {
  SetBackground(CdnPreferences::Rgb(0, 0, 0), CdnPreferences::Rgb(0, 0, 0));
  preferences->SetLocatorColor(CdnPreferences::Rgb(0, 255, 0));
  ctx->SetDrawGrid(false);
  ctx->SetDrawLocators(true);
  ctx->SetDrawManualLocators(true);
  ctx->SetDrawLocatorLabels(false);
  CdnDatabase* db = window->GetKernel()->Database();
  CdnColor highlight;
  CsgDrawContext::GetSelectedColor(highlight);
  struct Case {
    const char* name;
    CdnVect3<double> at;
    std::int32_t type, origin;
    bool selected;
    QColor shown, withoutAutomatic;
    bool placed = true;  // the locator has a 3D point
  };
  const QColor lit(highlight.red, highlight.green, highlight.blue);
  const QColor black(0, 0, 0);
  const Case cases[] = {
      {"user-made", {-0.5, 0.5, 0}, 2, CdnLocator::UserMade, false, QColor(0, 180, 0), QColor(0, 180, 0)},
      {"automatic, touched", {0.5, 0.5, 0}, 1, CdnLocator::UserMade, false, QColor(255, 0, 0), black},
      {"automatic", {0.5, -0.5, 0}, 3, CdnLocator::AutoMatched, false, QColor(0, 0, 255), black},
      {"selected user-made", {-0.5, -0.5, 0}, 2, CdnLocator::UserMade, true, lit, lit},
      // A disc at its node, alpha 90 then 180 of 255 without a black ring.
      {"user-made without a 3D point",
       {-0.5, 0.0, 0},
       2,
       CdnLocator::UserMade,
       false,
       QColor(0, 206, 0),
       QColor(0, 206, 0),
       false},
  };
  for (const Case& c : cases) {
    auto* locator = new CdnLocator;
    if (c.placed) locator->SetPosition(c.at);
    locator->type = c.type;
    locator->origin = c.origin;
    const std::int32_t id = db->AddLocator(locator, false);
    auto* node = new CsgLocator(db);
    node->SetLocatorId(id);
    node->GetTransform().SetTranslation(c.at);
    node->SetColor(CdnColor{255, 0, 0});  // blue
    node->SetSelected(c.selected);
    db->AddEntity(node, false);
  }
  Scene().InvalidateAll();
  for (bool automatic : {true, false}) {
    ctx->SetDrawAutoLocators(automatic);
    ctx->MarkNeedsRebuild();
    Frame();
    const QImage frame = Frame();
    for (const Case& c : cases)
      EXPECT_TRUE(Near(frame, PixelOf(c.at), automatic ? c.shown : c.withoutAutomatic))
          << c.name << (automatic ? "" : " (automatic hidden)") << " "
          << frame.pixelColor(PixelOf(c.at)).name().toStdString();
  }
}

// Stitch display: the photos of the shown, calibrated cameras only; outside
// it a free view shows no photo.
TEST_F(SceneDrawing, StitchDisplayShowsTheCalibratedCamerasPhotos) {
  SetBackground(CdnPreferences::Rgb(0, 0, 0), CdnPreferences::Rgb(0, 0, 0));
  ctx->SetDrawGrid(false);
  CsgCamera* eye = view->GetCamera();
  ASSERT_NE(eye, nullptr);
  static const CdnImagingServices services;
  CdnImageServices::Install(&services);
  CdnImageT<CdnColor> red(8, 8, 1), blue(8, 8, 1);
  red.Fill(CdnColor{0, 0, 255});
  blue.Fill(CdnColor{255, 0, 0});
  CdnDatabase* db = window->GetKernel()->Database();
  auto* calibrated = new CsgCamera(*eye);
  auto* unsolved = new CsgCamera(*eye);
  std::int32_t shot = 9101;
  view->makeCurrent();
  for (auto [camera, image] : {std::pair{calibrated, &red}, std::pair{unsolved, &blue}}) {
    camera->SetImagePlaneDistance(1.0);
    camera->BindImage(CdnString(), -2, 2, -2, 2, 8, 8, shot++);
    camera->DrawImagePlane(ctx, image);
    db->AddEntity(camera, false);
  }
  view->doneCurrent();
  calibrated->SetCalibrated(true);
  unsolved->SetCalibrated(false);
  Scene().InvalidateAll();
  struct Case {
    const char* name;
    bool stitch, firstCalibrated;
    int red, blue;
  } cases[] = {{"stitch display", true, true, 255, 0},
               {"no calibrated camera", true, false, 0, 0},
               {"outside the stitch display", false, true, 0, 0}};
  for (const Case& c : cases) {
    Scene().SetStitchDisplayMode(c.stitch);
    calibrated->SetCalibrated(c.firstCalibrated);
    ctx->MarkNeedsRebuild();
    const QImage frame = Frame();
    const QColor at = frame.pixelColor(frame.width() * 3 / 4, frame.height() / 4);
    EXPECT_NEAR(at.red(), c.red, 12) << c.name;
    EXPECT_NEAR(at.blue(), c.blue, 12) << c.name;
  }
  Scene().SetStitchDisplayMode(false);
  view->makeCurrent();
  calibrated->ReleaseTexture(ctx);
  unsolved->ReleaseTexture(ctx);
  view->doneCurrent();
  CdnImageServices::Install(nullptr);
}

// A camera whose shot has a thumbnail shows it at once and asks for its
// photo; the photo is decoded in the background, uploaded band by band while
// the view repaints by itself, and then shown instead of the thumbnail.
TEST_F(SceneDrawing, ACameraShowsItsThumbnailThenItsPhotoLoadedInTheBackground) {
  SetBackground(CdnPreferences::Rgb(0, 0, 0), CdnPreferences::Rgb(0, 0, 0));
  ctx->SetDrawGrid(false);
  CsgCamera* eye = view->GetCamera();
  ASSERT_NE(eye, nullptr);
  static const CdnImagingServices services;
  CdnImageServices::Install(&services);
  QTemporaryDir dir;
  const QString photoPath = dir.filePath(QStringLiteral("red.png"));
  QImage photo(64, 64, QImage::Format_RGB888);
  photo.fill(QColor(255, 0, 0));
  ASSERT_TRUE(photo.save(photoPath));
  constexpr std::int32_t kShot = 9201;
  auto* camera = new CsgCamera(*eye);
  camera->SetImagePlaneDistance(1.0);
  camera->BindImage(CdnString(photoPath), -2, 2, -2, 2, 64, 64, kShot);
  window->GetKernel()->Database()->AddEntity(camera, false);
  camera->SetCalibrated(true);
  // The strip's thumbnail of the shot: blue.
  CdnImageT<CdnColor> blue(8, 8, 1);
  blue.Fill(CdnColor{255, 0, 0});
  CsgPhotoLoader& loader = CsgPhotoLoader::GetInstance();
  view->makeCurrent();
  const std::uint32_t thumbnail = view->CreateTextureFromImage(&blue, 0, 0, 256);
  view->doneCurrent();
  ASSERT_NE(thumbnail, 0u);
  loader.SetThumbnail(kShot, int(thumbnail));
  Scene().SetStitchDisplayMode(true);
  Scene().InvalidateAll();
  ctx->MarkNeedsRebuild();

  const auto centre = [&] {
    const QImage frame = Frame();
    return frame.pixelColor(frame.width() * 3 / 4, frame.height() / 4);
  };
  const QColor first = centre();
  EXPECT_NEAR(first.blue(), 255, 12) << "the thumbnail first";
  EXPECT_NEAR(first.red(), 0, 12);
  EXPECT_EQ(camera->GetTexture(), thumbnail);
  // The view repaints on its own until the photo is in.
  EXPECT_TRUE(QTest::qWaitFor([&] { return camera->GetTexture() != thumbnail && camera->GetTexture() != 0; }, 10000))
      << "the photo's texture adopted";
  const QColor last = centre();
  EXPECT_NEAR(last.red(), 255, 12) << "the photo replaced the thumbnail";
  EXPECT_NEAR(last.blue(), 0, 12);
  EXPECT_FALSE(loader.IsAnyLoading());

  Scene().SetStitchDisplayMode(false);
  loader.ForgetThumbnail(kShot);
  view->makeCurrent();
  camera->ReleaseTexture(ctx);
  view->ReleaseTexture(thumbnail);
  view->doneCurrent();
  loader.Clear();
  CdnImageServices::Install(nullptr);
}

// A view opened on a photo whose thumbnail the strip makes only during a
// paint (after the scene drew the cameras), with the strip shown or folded:
// the view paints again by itself, its camera takes the thumbnail, asks for
// the photo and shows it, with no frame grabbed and no other event.
TEST_F(SceneDrawing, APhotoLockedViewShowsItsPhotoWithoutAnotherEvent) {
  static const CdnImagingServices services;
  CdnImageServices::Install(&services);
  QTemporaryDir dir;
  CsgPhotoLoader& loader = CsgPhotoLoader::GetInstance();
  CdnDatabase* db = window->GetKernel()->Database();
  CfcThumbnailsView* strip = view->GetThumbnailsView();
  for (const bool folded : {false, true}) {
    SCOPED_TRACE(folded ? "strip folded" : "strip shown");
    const QString photoPath = dir.filePath(folded ? QStringLiteral("folded.png") : QStringLiteral("shown.png"));
    QImage photo(64, 64, QImage::Format_RGB888);
    photo.fill(QColor(255, 0, 0));
    ASSERT_TRUE(photo.save(photoPath));
    loader.Clear();
    auto* shot = new CdnShot;
    shot->SetImageSize(64, 64);
    shot->SetImageFile(CdnString(photoPath), 0);
    shot->SetImageSize(64, 64);
    db->AddShot(shot, false);
    auto* camera = new CsgCamera;
    CsgShotCamEditor(camera).BindShot(*shot);
    camera->SetCalibrated(true);
    db->AddEntity(camera, false);
    Scene().InvalidateAll();
    if (strip->IsExpanded() == folded) strip->ToggleExpanded();
    view->BindShotCamera(camera);
    view->SetOnShot(true);
    strip->InvalidatePhotoList();
    ctx->MarkNeedsRebuild();
    view->update();
    const std::int32_t id = shot->GetId();
    CsgCamera* eye = view->GetCamera();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loader.HasThumbnail(id); }, 10000)) << "the shot's thumbnail";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return eye->GetTexture() != 0 && eye->GetTexture() != std::uint32_t(loader.GetThumbnail(id)); }, 10000))
        << "the photo's texture adopted";
    view->SetOnShot(false);
    view->BindShotCamera(nullptr);
    view->makeCurrent();
    eye->ReleaseTexture(ctx);
    view->doneCurrent();
  }
  if (!strip->IsExpanded()) strip->ToggleExpanded();
  loader.Clear();
  CdnImageServices::Install(nullptr);
}

// Polylines are drawn in the "3D Line" colour of the preferences, their
// points in the "3D Point" colour.
TEST_F(SceneDrawing, PolylinesTakeTheLineAndPointColoursOfThePreferences) {
  SetBackground(CdnPreferences::Rgb(0, 0, 0), CdnPreferences::Rgb(0, 0, 0));
  ctx->SetDrawGrid(false);
  ctx->SetDrawManualLocators(true);
  ctx->SetDrawUserLines(true);
  ctx->SetPointSize(8);
  preferences->SetLineColor(CdnPreferences::Rgb(0, 250, 0));
  preferences->SetLocatorColor(CdnPreferences::Rgb(250, 0, 250));
  Cdn3DPrefsChangeNotifier changed;
  CdnPublisher::Publish(&changed);
  auto* line = new CsgLine;
  const CdnVect3<double> a(-0.6, 0.3, 0), b(0.6, 0.3, 0);
  line->AddSnappedPoint(a);
  line->AddSnappedPoint(b);
  window->GetKernel()->Database()->AddEntity(line, false);
  Scene().InvalidateAll();
  ctx->MarkNeedsRebuild();
  Frame();
  const QImage frame = Frame();
  const QPoint middle = PixelOf((a + b) * 0.5), end = PixelOf(a);
  const auto dominant = [&](QPoint at, auto&& test) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (test(frame.pixelColor(at.x() + dx, at.y() + dy))) return true;
    return false;
  };
  EXPECT_TRUE(dominant(middle, [](QColor c) { return c.green() > 100 && c.red() < 40 && c.blue() < 40; }))
      << "the line " << frame.pixelColor(middle).name().toStdString();
  EXPECT_TRUE(dominant(end, [](QColor c) { return c.red() > 100 && c.blue() > 100 && c.green() < 40; }))
      << "its point " << frame.pixelColor(end).name().toStdString();
}

// A locator node made after the preferences' locator colour changed draws its
// point in that colour in a free view, and the snapping tolerance reaches the
// locators' pick in panoramic photos; both come back with the old values.
TEST_F(SceneDrawing, LocatorsTakeTheLocatorColourAndSnappingToleranceOfThePreferences) {
  SetBackground(CdnPreferences::Rgb(0, 0, 0), CdnPreferences::Rgb(0, 0, 0));
  ctx->SetDrawGrid(false);
  ctx->SetDrawAutoLocators(true);
  ctx->SetPointSize(9);
  const CdnColour oldColour = preferences->GetLocatorColor();
  const std::int32_t oldTolerance = preferences->GetSnappingTolerance();
  const auto publish = [] {
    Cdn3DPrefsChangeNotifier colours;
    CdnPublisher::Publish(&colours);
    CdnSgPrefsChangeNotifier scene;
    scene.GetCodes().insert(20);
    CdnPublisher::Publish(&scene);
  };
  preferences->SetLocatorColor(CdnPreferences::Rgb(250, 0, 250));
  preferences->SetSnappingTolerance(23);
  publish();
  EXPECT_EQ(CsgLocator::GetSnappingTolerancePreference(), 23);
  CdnDatabase* db = window->GetKernel()->Database();
  auto* locator = new CdnLocator;
  const CdnVect3<double> at(0.2, -0.1, 0);
  locator->SetPosition(at);
  locator->type = 1;
  auto* node = new CsgLocator(db);
  node->SetLocatorId(db->AddLocator(locator, false));
  node->GetTransform().SetTranslation(at);
  db->AddEntity(node, false);
  Scene().InvalidateAll();
  ctx->MarkNeedsRebuild();
  Frame();
  const QImage frame = Frame();
  const QColor drawn = frame.pixelColor(PixelOf(at));
  EXPECT_TRUE(drawn.red() > 150 && drawn.blue() > 150 && drawn.green() < 60) << drawn.name().toStdString();
  preferences->SetLocatorColor(oldColour);
  preferences->SetSnappingTolerance(oldTolerance);
  publish();
  EXPECT_EQ(CsgLocator::GetSnappingTolerancePreference(), oldTolerance);
  const CsgLocator later(db);
  EXPECT_EQ(later.GetColor().red, oldColour.red);
  EXPECT_EQ(later.GetColor().blue, oldColour.blue);
}

// With Splats on, a repaint starts the extraction of a drawer that was made
// without it, and later repaints take its result; with Splats off a repaint
// starts nothing.
TEST_F(SceneDrawing, RepaintsStartAndFinishThePointSplats) {
  CdnDatabase* db = window->GetKernel()->Database();
  for (int i = 0; i < 12; ++i) {
    auto* locator = new CdnLocator;
    locator->SetPosition({0.1 * i, 0.05 * (i % 3), 0});
    locator->type = 1;
    auto* node = new CsgLocator(db);
    node->SetLocatorId(db->AddLocator(locator, false));
    node->GetTransform().SetTranslation(locator->position);
    db->AddEntity(node, false);
  }
  Scene().SetSplatDrawer(std::make_unique<CsgSplatDraw>(db));
  CsgSplatDraw* splats = Scene().GetSplatDrawer();
  ctx->SetDrawSplats(false);
  Frame();
  EXPECT_FALSE(splats->IsRunning() || splats->IsDone()) << "Splats off: nothing started";
  ctx->SetDrawSplats(true);
  Frame();
  EXPECT_TRUE(splats->IsRunning() || splats->IsDone()) << "the repaint started the extraction";
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        Frame();
        return splats->IsDone();
      },
      10000))
      << "repaints poll it to its end";
  Scene().SetSplatDrawer(nullptr);
}

// Through a shot, a selected user-made locator's name is written beside it
// in the highlight colour when labels are on, and not otherwise.
TEST_F(SceneDrawing, LabelsOfSelectedLocatorsThroughAShot) {
  SetBackground(CdnPreferences::Rgb(0, 0, 0), CdnPreferences::Rgb(0, 0, 0));
  ctx->SetDrawGrid(false);
  ctx->SetDrawLocators(true);
  ctx->SetDrawManualLocators(true);
  CdnDatabase* db = window->GetKernel()->Database();
  auto* shot = new CdnShot;
  shot->SetKind(ShotPlane);
  shot->SetImageSize(800, 600);
  CdnCamParam pose;
  pose.valid = true;
  shot->GetCamera().SetFrameParam(shot->GetFirstFrame(), pose);
  db->AddShot(shot, false);
  auto* camera = new CsgCamera;
  CsgShotCamEditor(camera).BindShot(*shot);
  camera->SetCalibrated(true);
  db->AddEntity(camera, false);
  // The unturned shot camera looks along +z.
  const CdnVect3<double> at(0, 0, 5);
  auto* locator = new CdnLocator;
  locator->SetPosition(at);
  locator->type = 2;
  locator->origin = CdnLocator::UserMade;
  const std::int32_t id = db->AddLocator(locator, false);
  auto* node = new CsgLocator(db);
  node->SetLocatorId(id);
  node->SetName(CdnString(u"WWWWWW"));
  node->GetTransform().SetTranslation(at);
  node->SetSelected(true);
  db->AddEntity(node, false);
  view->BindShotCamera(camera);
  view->EnterShot();
  ASSERT_TRUE(ctx->GetViewLocked()) << "through the shot";
  ctx->SetDrawBackgroundImage(false);
  Scene().InvalidateAll();
  CdnColor highlight;
  CsgDrawContext::GetSelectedColor(highlight);
  // Highlight pixels right of the locator and above it, where the text goes.
  const auto labelPixels = [&](const QImage& frame) {
    const QPoint p = PixelOf(at);
    int count = 0;
    for (int y = p.y() - 25; y <= p.y() - 3; ++y)
      for (int x = p.x() + 12; x <= p.x() + 70; ++x) {
        const QColor c = frame.pixelColor(x, y);
        if (std::abs(c.red() - highlight.red) <= 40 && std::abs(c.green() - highlight.green) <= 40 &&
            std::abs(c.blue() - highlight.blue) <= 40)
          ++count;
      }
    return count;
  };
  for (bool labels : {false, true}) {
    ctx->SetDrawLocatorLabels(labels);
    ctx->MarkNeedsRebuild();
    Frame();
    const QImage frame = Frame();
    EXPECT_TRUE(Near(frame, PixelOf(at), QColor(highlight.red, highlight.green, highlight.blue)))
        << "the selected locator";
    if (labels)
      EXPECT_GT(labelPixels(frame), 10) << "its name";
    else
      EXPECT_EQ(labelPixels(frame), 0);
  }
  view->BindShotCamera(nullptr);
}

}  // namespace
