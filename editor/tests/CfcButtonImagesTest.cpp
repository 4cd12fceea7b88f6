// The menu-bar strip's button images, read from the editor's resources as
// its style sheet reads them: every button in its four states, 32 x 32; the
// normal and disabled states on a transparent ground (Pan, Dolly and Orbit are
// also the view's cursors), roll-over and down on an opaque tile, the
// roll-over tile lighter than the down tile, the disabled state a faded grey
// of the same symbol; no two buttons showing the same symbol; and the strip,
// drawn on the display, showing each button's image in the button's state.
#include "MenuWindowFixture.h"
#include "QtTestSupport.h"

#include "editor/CfcMenuBar.h"
#include "framework/qt/CdnQToolButton.h"

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* kNames[] = {"Selection",
                                  "Lasso",
                                  "menu_Create_Ref_point",
                                  "Pan",
                                  "Dolly",
                                  "Orbit",
                                  "Photo_Lock",
                                  "Export_Videos",
                                  "YouTube",
                                  "GenerateMesh",
                                  "Settings",
                                  "Create_Ref_point",
                                  "Create-Ref-line",
                                  "Create-Distance-Mesaure",
                                  "Email",
                                  "WCS",
                                  "Define-Ref-Mesure",
                                  "SynC"};

struct ButtonImages {
  QImage normal, rollover, down, disabled;
};

QImage Load(const QString& path) {
  QImage image(path);
  return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32);
}

ButtonImages LoadButton(const char* name) {
  const QString n = QLatin1String(name);
  return {Load(QStringLiteral(":/ui/Normal State/%1.png").arg(n)),
          Load(QStringLiteral(":/ui/RollOver/%1_Rollover.png").arg(n)),
          Load(QStringLiteral(":/ui/Down_State/%1_DownState.png").arg(n)),
          Load(QStringLiteral(":/ui/Disable_State/%1_DisableState.png").arg(n))};
}

int Lightness(QRgb p) { return (qRed(p) * 30 + qGreen(p) * 59 + qBlue(p) * 11) / 100; }

// The symbol's own pixels: opaque in the normal state (its halo is not).
std::vector<bool> SymbolMask(const QImage& disabled) {
  std::vector<bool> mask;
  for (int y = 0; y < disabled.height(); ++y)
    for (int x = 0; x < disabled.width(); ++x)
      mask.push_back(qAlpha(disabled.pixel(x, y)) >= 128);
  return mask;
}

class CfcButtonImages : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override { TestApp(); }
};

TEST_P(CfcButtonImages, FourStatesOfOneSymbol) {
  const ButtonImages b = LoadButton(GetParam());
  for (const QImage* image : {&b.normal, &b.rollover, &b.down, &b.disabled}) {
    ASSERT_FALSE(image->isNull());
    ASSERT_EQ(image->size(), QSize(32, 32));
  }
  int symbolPixels = 0, groundPixels = 0;
  long rolloverGround = 0, downGround = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const QRgb n = b.normal.pixel(x, y), r = b.rollover.pixel(x, y), d = b.down.pixel(x, y),
                 g = b.disabled.pixel(x, y);
      // The disabled state: grey, fainter than the normal state, nowhere
      // outside it.
      EXPECT_LE(std::abs(qRed(g) - qGreen(g)), 6) << x << "," << y;
      EXPECT_LE(std::abs(qBlue(g) - qGreen(g)), 6) << x << "," << y;
      EXPECT_LE(qAlpha(g), qAlpha(n) * 2 / 3 + 1) << x << "," << y;
      const bool inner = x >= 3 && x <= 28 && y >= 3 && y <= 28;
      if (inner) {
        EXPECT_EQ(qAlpha(r), 255) << "the roll-over tile at " << x << "," << y;
        EXPECT_EQ(qAlpha(d), 255) << "the down tile at " << x << "," << y;
      }
      if (qAlpha(g) == 153) {  // fully covered by the symbol: it hides every ground
        ++symbolPixels;
        EXPECT_EQ(n & 0xFFFFFF, r & 0xFFFFFF) << x << "," << y;
        EXPECT_EQ(n & 0xFFFFFF, d & 0xFFFFFF) << x << "," << y;
      } else if (inner && qAlpha(n) == 0) {
        ++groundPixels;
        rolloverGround += Lightness(r);
        downGround += Lightness(d);
        EXPECT_GT(qBlue(d), qRed(d) + 30) << "the down tile is blue at " << x << "," << y;
      }
    }
  }
  for (QPoint corner : {QPoint(0, 0), QPoint(31, 0), QPoint(0, 31), QPoint(31, 31)}) {
    EXPECT_EQ(qAlpha(b.normal.pixel(corner)), 0);
    EXPECT_EQ(qAlpha(b.rollover.pixel(corner)), 0) << "the tile's corners are rounded";
    EXPECT_EQ(qAlpha(b.down.pixel(corner)), 0);
    EXPECT_EQ(qAlpha(b.disabled.pixel(corner)), 0);
  }
  EXPECT_GE(symbolPixels, 40) << "a symbol, not a speck";
  ASSERT_GE(groundPixels, 40) << "the ground shows round the symbol";
  EXPECT_GT(rolloverGround / groundPixels, downGround / groundPixels + 25) << "roll-over lighter than down";
  EXPECT_GT(downGround / groundPixels, 120);
}

INSTANTIATE_TEST_SUITE_P(Buttons, CfcButtonImages, ::testing::ValuesIn(kNames),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// Two buttons differ by at least a tenth of the larger symbol's pixels in
// every state, compared on the decoded pixels.
TEST(CfcButtonImageSet, NoTwoButtonsShareAnImage) {
  TestApp();
  std::vector<ButtonImages> images;
  for (const char* name : kNames)
    images.push_back(LoadButton(name));
  const int count = static_cast<int>(images.size());
  for (int i = 0; i < count; ++i) {
    ASSERT_FALSE(images[i].disabled.isNull()) << kNames[i];
    for (int j = i + 1; j < count; ++j) {
      const ButtonImages &a = images[i], &b = images[j];
      EXPECT_FALSE(a.normal == b.normal) << kNames[i] << " " << kNames[j];
      EXPECT_FALSE(a.rollover == b.rollover) << kNames[i] << " " << kNames[j];
      EXPECT_FALSE(a.down == b.down) << kNames[i] << " " << kNames[j];
      EXPECT_FALSE(a.disabled == b.disabled) << kNames[i] << " " << kNames[j];
      const std::vector<bool> ma = SymbolMask(a.disabled), mb = SymbolMask(b.disabled);
      int differing = 0, sizeA = 0, sizeB = 0;
      for (std::size_t k = 0; k < ma.size(); ++k) {
        differing += ma[k] != mb[k];
        sizeA += ma[k];
        sizeB += mb[k];
      }
      EXPECT_GE(differing * 10, std::max(sizeA, sizeB)) << kNames[i] << " and " << kNames[j] << " look alike";
    }
  }
}

// The largest channel difference between the image drawn over the strip's
// ground and the part of the grab it covers, at the best place inside `area`.
int BestMatch(const QImage& grab, const QRect& area, const QImage& image) {
  int best = 256;
  for (int top = area.top(); top + image.height() <= area.bottom() + 1; ++top) {
    for (int left = area.left(); left + image.width() <= area.right() + 1; ++left) {
      QImage expected = grab.copy(left, top, image.width(), image.height());
      // The ground under the image: the grab's own pixels where the image is
      // clear (the strip's centre band is one colour).
      expected.fill(grab.pixel(area.left(), area.top() + 2));
      QPainter(&expected).drawImage(0, 0, image);
      int worst = 0;
      for (int y = 0; y < image.height() && worst < best; ++y)
        for (int x = 0; x < image.width() && worst < best; ++x) {
          const QRgb a = expected.pixel(x, y), b = grab.pixel(left + x, top + y);
          worst = std::max(
              {worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
      best = std::min(best, worst);
    }
  }
  return best;
}

// The strip as it is drawn on the display: each button shows its own
// image, the checked one its down state and a disabled one its disabled state.
class CfcButtonStrip : public MenuWindowFixture {};

TEST_F(CfcButtonStrip, EachButtonShowsItsImageInItsState) {
  if (!window) return;
  window->showNormal();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  auto* strip = new zp::CfcMenuBar(window.get());
  strip->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(strip));
  const struct {
    CdnQToolButton* button;
    const char* name;
  } buttons[] = {{strip->GetSelectButton(), "Selection"},
                 {strip->GetLassoButton(), "Lasso"},
                 {strip->GetPanButton(), "Pan"},
                 {strip->GetDollyButton(), "Dolly"},
                 {strip->GetOrbitButton(), "Orbit"},
                 {strip->GetLockButton(), "Photo_Lock"},
                 {strip->GetVideoButton(), "Export_Videos"},
                 {strip->GetYoutubeButton(), "YouTube"},
                 {strip->GetToolsButton(), "menu_Create_Ref_point"},
                 {strip->GetDisplayButton(), "Settings"}};
  for (const auto& b : buttons) {
    b.button->setEnabled(true);
    b.button->setChecked(false);
  }
  strip->GetPanButton()->setChecked(true);
  strip->GetLassoButton()->setEnabled(false);
  const QImage grab = strip->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  for (const auto& b : buttons) {
    const QRect area(b.button->mapTo(strip, QPoint(0, 0)), b.button->size());
    const ButtonImages images = LoadButton(b.name);
    const QImage& shown = b.button == strip->GetPanButton()     ? images.down
                          : b.button == strip->GetLassoButton() ? images.disabled
                                                                : images.normal;
    EXPECT_LE(BestMatch(grab, area, shown), 3) << b.name;
    if (&shown != &images.normal) { EXPECT_GT(BestMatch(grab, area, images.normal), 20) << b.name; }
  }
}

// The shortcut table's name for the selection image is the same picture.
TEST(CfcButtonImageSet, SelectionAliasIsTheSelectionImage) {
  TestApp();
  EXPECT_EQ(Load(QStringLiteral(":/ui/Normal State/Selection-Normal.png")),
            Load(QStringLiteral(":/ui/Normal State/Selection.png")));
}

}  // namespace
