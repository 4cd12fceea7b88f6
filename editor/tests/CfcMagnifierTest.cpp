// The magnifier window: grab size, zoom limits by keys and wheel with the
// zoom written back to the preferences, the photo's edge, the companion's
// placement and the guide polylines. Preferences come from an application
// base object through the magnifier's context, or from a context's own
// preference set; no display is needed.
#include "EditorTestSupport.h"

#include "editor/CfcMagnifier.h"
#include "framework/qt/CdnApplication.h"
#include "imaging/model/CdnPixelConversion.h"
#include "preferences/CdnPreferences.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <memory>

using namespace zp;

namespace {

// The smallest application base: it owns the preferences kernel.
class MagnifierApplication : public CdnApplication {
public:
  // These stubs only make the abstract base instantiable: each returns null or false or does
  // nothing. The tests need no more from the object than that it exists when the preferences are
  // asked for.
  CdnDataServer* GetDataServer() override { return nullptr; }
  void GetVersion(CdnVersionRecord&) override {}
  bool QueryState(std::int32_t) override { return false; }
  bool QueryState2(std::int32_t, std::int32_t) override { return false; }
  void WriteWindowSettings(const CdnString&, const CdnString&) override {}
  void ReadWindowSettings(const CdnString&, const CdnString&) override {}
};

// Counts the Escape calls a magnifier makes to the owner passed to its constructor.
class MagnifierOwner : public IfcMagnifierOwner {
public:
  void OnMagnifierEscape() override { ++escapes; }
  int escapes = 0;
};

class Magnifier : public ::testing::Test {
protected:
  // The application object has to exist before the preferences are asked for, and the null check
  // ends the set-up before an editor context is built on a missing set.
  void SetUp() override {
    PrepareWarmStart();
    app = std::make_unique<MagnifierApplication>();
    m_preferences = CdnApplication::GetPreferences();
    ASSERT_NE(m_preferences, nullptr);
    m_editor = CfcEditorContext(m_preferences);
  }
  // sendEvent delivers synchronously and does not take ownership, so the event can live on the
  // stack and a test can check the zoom on its next line.
  static void Key(CfcMagnifier& m, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&m, &press);
  }
  // The delta goes in as the vertical angle delta; the pixel delta stays null.
  static void Wheel(CfcMagnifier& m, int delta) {
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&m, &wheel);
  }
  // Declared first and so destroyed last, after the context built on its preferences.
  std::unique_ptr<MagnifierApplication> app;
  CdnPreferences* m_preferences = nullptr;
  CfcEditorContext m_editor;
  MagnifierOwner owner;
};

TEST_F(Magnifier, GrabSideFollowsSizeAndZoom) {
  CdnImageColor photo(400, 300, 1);
  CfcMagnifier m(nullptr, &owner, &photo, nullptr, 200, 150, 3, 200, false, m_editor);
  ASSERT_NE(m.GetViewImage(), nullptr);
  // The grab side is int(size / zoom + 1): 200 / 3 + 1 = 67.67, cut to 67.
  EXPECT_EQ(m.GetViewImage()->width(), 67);
  EXPECT_EQ(m.GetViewImage()->height(), 67);
  EXPECT_EQ(m.GetViewImage()->format(), QImage::Format_RGB888);
  EXPECT_EQ(m.focusPolicy(), Qt::NoFocus);
  EXPECT_FALSE(m.mask().isEmpty()) << "elliptic mask";
  // The corner point lies about 140 px from the centre (100, 100), well beyond the ellipse's
  // radius of 100.
  EXPECT_FALSE(m.mask().contains(QPoint(1, 1)));
  EXPECT_TRUE(m.mask().contains(QPoint(100, 100)));
}

TEST_F(Magnifier, ZoomStopsAtOneAndTwentyAndIsWrittenBack) {
  CdnImageColor photo(64, 64, 1);
  // Starts at the lower limit, so the first key and the first wheel step both have to be refused.
  CfcMagnifier m(nullptr, &owner, &photo, nullptr, 32, 32, 1, 100, false, m_editor);
  Key(m, Qt::Key_BracketLeft);
  EXPECT_EQ(m.GetZoom(), 1.0) << "[ at 1 does nothing";
  // The wheel's direction depends on this preference, so it is set rather than left to the
  // default.
  m_preferences->SetInvertZoomWheel(false);
  Wheel(m, 120);  // v = -120: zoom out
  EXPECT_EQ(m.GetZoom(), 1.0) << "the wheel stops at 1";
  Key(m, Qt::Key_BracketRight);
  EXPECT_EQ(m.GetZoom(), 2.0);
  EXPECT_EQ(m_preferences->GetMagnifierZoom(), 2);
  EXPECT_EQ(m.GetViewImage()->width(), 51) << "int(100 / 2 + 1)";
  // From 2, eighteen steps reach 20; the other twelve find the limit already met.
  for (int k = 0; k < 30; ++k)
    Wheel(m, -120);
  EXPECT_EQ(m.GetZoom(), 20.0) << "the wheel stops at 20";
  Key(m, Qt::Key_BracketRight);
  EXPECT_EQ(m.GetZoom(), 20.0) << "] at 20 does nothing";
  EXPECT_EQ(m_preferences->GetMagnifierZoom(), 20);
  // Without inversion only a negative delta zooms in, so 0 falls on the same side as a positive
  // one: 20 becomes 19.
  Wheel(m, 0);
  EXPECT_EQ(m.GetZoom(), 19.0) << "a delta of 0 zooms out";
  Key(m, Qt::Key_Escape);
  EXPECT_EQ(owner.escapes, 1);
}

// Two editors with their own preferences: each magnifier turns the wheel the
// way its editor's preferences say and writes its zoom back there only.
TEST_F(Magnifier, EachMagnifierUsesThePreferencesOfItsOwnEditor) {
  // All three sets hold 7 while the windows start at 5, so a 4 or a 6 found later can only be a
  // zoom written back, and a 7 means the set was left alone.
  CdnPreferences plain, inverted;
  plain.SetInvertZoomWheel(false);
  inverted.SetInvertZoomWheel(true);
  plain.SetMagnifierZoom(7);
  inverted.SetMagnifierZoom(7);
  m_preferences->SetMagnifierZoom(7);
  CdnImageColor photo(64, 64, 1);
  // Both sets are declared before the windows that use them and so outlive them.
  CfcMagnifier first(nullptr, &owner, &photo, nullptr, 32, 32, 5, 100, false, CfcEditorContext(&plain));
  CfcMagnifier second(nullptr, &owner, &photo, nullptr, 32, 32, 5, 100, false, CfcEditorContext(&inverted));
  Wheel(first, 120);
  Wheel(second, 120);
  EXPECT_EQ(first.GetZoom(), 4.0) << "v = -120: zoom out";
  EXPECT_EQ(second.GetZoom(), 6.0) << "inverted: zoom in";
  EXPECT_EQ(plain.GetMagnifierZoom(), 4);
  EXPECT_EQ(inverted.GetMagnifierZoom(), 6);
  EXPECT_EQ(m_preferences->GetMagnifierZoom(), 7) << "the process-wide preferences are not touched";
}

TEST_F(Magnifier, OutsideThePhotoIsBlackOrGreenForRgba) {
  CdnImageColor colour(10, 10, 1);
  CdnImageRGBA rgba(10, 10, 1);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      // One colour everywhere, so a pixel inside the photo reads the same wherever it is taken.
      // The first component is blue and the last red: {10, 20, 30} shows as qRgb(30, 20, 10).
      colour.At(x, y) = {10, 20, 30};
      rgba.At(x, y) = {10, 20, 30, 255};
    }
  struct Case {
    const CdnImage* source;
    QRgb outside;
  } cases[] = {{&colour, qRgb(0, 0, 0)}, {&rgba, qRgb(0, 255, 0)}};
  for (const Case& c : cases) {
    // n = int(20 / 2 + 1) = 11, x0 = y0 = -5: the first five rows and
    // columns lie outside the photo.
    CfcMagnifier m(nullptr, &owner, c.source, nullptr, 0, 0, 2, 20, false, m_editor);
    ASSERT_EQ(m.GetViewImage()->width(), 11);
    // View pixel i shows photo pixel i - 5. So (4, 8) reads (-1, 3), where one coordinate outside
    // is enough for the fill colour, (5, 5) reads the photo's first pixel and (10, 10) reads (5,
    // 5).
    EXPECT_EQ(m.GetViewImage()->pixel(0, 0), c.outside);
    EXPECT_EQ(m.GetViewImage()->pixel(4, 8), c.outside);
    EXPECT_EQ(m.GetViewImage()->pixel(5, 5), qRgb(30, 20, 10));
    EXPECT_EQ(m.GetViewImage()->pixel(10, 10), qRgb(30, 20, 10));
  }
}

TEST_F(Magnifier, CompanionLeavingTheScreenGoesToTheLeft) {
  CdnImageColor photo(64, 64, 1);
  CfcMagnifier main(nullptr, &owner, &photo, nullptr, 32, 32, 2, 200, true, m_editor);
  CfcMagnifier companion(nullptr, &owner, &photo, nullptr, 32, 32, 2, 120, true, m_editor);
  // Each window is given the other one; the flag is true on the main window and false on the
  // companion.
  main.SetLinked(true, &companion);
  companion.SetLinked(false, &main);
  QScreen* screen = main.screen();
  ASSERT_NE(screen, nullptr);
  const QRect area = screen->geometry();
  // One past the last pixel, unlike QRect::right() and bottom(), so a window's size can be
  // subtracted directly.
  const int right = area.x() + area.width(), bottom = area.y() + area.height();
  main.PlaceNear(QPoint(area.x() + 100, area.y() + 100));
  EXPECT_EQ(main.pos(), QPoint(area.x() + 100, area.y() + 100));
  // A 200 px window placed 50 px from the corner would cross both edges; it is pulled back to 200
  // + 10 px from each.
  main.PlaceNear(QPoint(right - 50, bottom - 50));
  EXPECT_EQ(main.pos(), QPoint(right - 210, bottom - 210)) << "kept on the screen, 10 px from its edge";
  // A known main position makes the fallback computable: the 120 px companion would overrun the
  // right edge by 60 px, so its x becomes 300 - 120 - 10 = 170 from the screen's left, while its y
  // stays as asked.
  main.move(area.x() + 300, area.y() + 200);
  companion.PlaceNear(QPoint(right - 60, area.y() + 250));
  EXPECT_EQ(companion.pos().x(), area.x() + 300 - 120 - 10) << "left of the main window, 10 px apart";
  EXPECT_EQ(companion.pos().y(), area.y() + 250);
}

TEST_F(Magnifier, NearestGuideLineAndItsFoot) {
  CdnImageColor photo(100, 100, 1);
  CfcMagnifier m(nullptr, &owner, &photo, nullptr, 50, 50, 2, 40, true, m_editor);
  // Each segment is x1, y1, x2, y2. The first two run 10 px above and 10 px below the middle of
  // the 40 px window. The third starts at x = 100, so the foot from (20, 20) would be (20, 100),
  // before its first end, and the distance is reported as -1.
  m.SetGuideSegments({{0, 10, 40, 10}, {0, 30, 40, 30}, {100, 100, 200, 100}}, nullptr);
  ASSERT_TRUE(m.HasGuides());
  ASSERT_EQ(m.GetGuidePolylines().size(), 3u);
  CdnVect2<double> foot;
  // Direct mode measures from the window's middle (20, 20).
  EXPECT_DOUBLE_EQ(m.DistanceToLine(foot, 0), 10.0);
  EXPECT_EQ(foot, CdnVect2<double>(20, 10));
  EXPECT_DOUBLE_EQ(m.DistanceToLine(foot, 1), 10.0);
  EXPECT_EQ(m.DistanceToLine(foot, 2), -1.0) << "no foot inside the segment";
  // An empty list takes the earlier guides away.
  m.SetGuideSegments({}, nullptr);
  EXPECT_FALSE(m.HasGuides());
}

}  // namespace
