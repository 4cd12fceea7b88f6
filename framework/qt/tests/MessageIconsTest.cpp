// The message boxes' icons: each is an opaque disc on a transparent ground
// carrying its own symbol, whose strokes stand out from the disc (a contrast
// ratio of 3 at least against the disc on the same row) where the symbol has
// them, and leave the disc plain where the symbol has gaps.
#include "QtTestSupport.h"

#include "framework/qt/CdnMessageBox.h"

#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

// Relative luminance of a colour (sRGB).
double MessageIconLuminance(QRgb pixel) {
  const auto linear = [](int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(qRed(pixel)) + 0.7152 * linear(qGreen(pixel)) + 0.0722 * linear(qBlue(pixel));
}

double MessageIconContrast(QRgb a, QRgb b) {
  const double la = MessageIconLuminance(a), lb = MessageIconLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(MessageIcons, EachDiscCarriesItsSymbol) {
  TestApp();
  CdnMessageBox::RegisterIcons();
  using Points = std::vector<std::pair<int, int>>;
  struct Case {
    const char* resource;
    // Pixels on the symbol's strokes, and pixels of the disc the symbol
    // leaves plain (its gaps and its sides).
    Points strokes, plain;
  };
  const Case cases[] = {
      // An i: a dot above a stem on a foot, a gap between dot and stem.
      {":/dnQMessageIcons/info.png", {{15, 8}, {15, 16}, {16, 20}, {13, 24}, {18, 24}}, {{15, 11}, {10, 16}, {21, 16}}},
      // An exclamation mark: a stem above a dot, a gap between them.
      {":/dnQMessageIcons/warning.png", {{15, 8}, {15, 15}, {15, 24}}, {{15, 21}, {10, 16}, {21, 16}}},
      // A cross: both diagonals, nothing above, below or beside its centre.
      {":/dnQMessageIcons/error.png",
       {{15, 15}, {11, 11}, {20, 20}, {20, 11}, {11, 20}},
       {{15, 9}, {15, 22}, {9, 15}, {22, 15}}},
      // A question mark: the hook's left, top and right, the stem and the
      // dot; the hook's hollow, the gap above the dot and the open lower left.
      {":/dnQMessageIcons/interrogation.png",
       {{10, 11}, {15, 5}, {20, 11}, {15, 19}, {15, 25}},
       {{15, 11}, {15, 22}, {11, 16}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resource);
    const QImage image = QImage(QString::fromLatin1(c.resource)).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(32, 32));
    for (const auto& [x, y] : Points{{0, 0}, {31, 0}, {0, 31}, {31, 31}})
      EXPECT_EQ(qAlpha(image.pixel(x, y)), 0) << "outside the disc at " << x << "," << y;
    // The disc on the same row, clear of every symbol.
    const auto disc = [&](int y) { return image.pixel(6, y); };
    for (const auto& [x, y] : c.strokes) {
      EXPECT_EQ(qAlpha(image.pixel(x, y)), 255) << x << "," << y;
      EXPECT_GE(MessageIconContrast(image.pixel(x, y), disc(y)), 3.0) << "a stroke at " << x << "," << y;
    }
    for (const auto& [x, y] : c.plain) {
      EXPECT_EQ(qAlpha(image.pixel(x, y)), 255) << x << "," << y;
      EXPECT_LT(MessageIconContrast(image.pixel(x, y), disc(y)), 1.2) << "the plain disc at " << x << "," << y;
    }
  }
}

}  // namespace
