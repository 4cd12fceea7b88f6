// The wizard's rules that need no window: zoom of the slider, default names,
// group layout and captions, the camera sensor file of the current folder,
// dropped paths and photo names.
#include "imaging/camera/CdnCameraSensorTable.h"
#include "wizard/CdnKVPictureGroup.h"
#include "wizard/CdnKVPictureScene.h"
#include "wizard/CdnKVWizard.h"

#include "QtTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QFontMetrics>

#include <gtest/gtest.h>

using namespace zp;

// The values lie on two straight pieces that meet at slider 50, zoom 1. Below it a step adds 0.01,
// so 30 gives 0.5 + 0.30 = 0.8; above it a step adds 0.02, so 75 gives 1 + 25 x 0.02 = 1.5.
TEST(WizardZoom, SliderValues) {
  const struct {
    int slider;
    double zoom;
  } cases[] = {{0, 0.5}, {30, 0.8}, {50, 1.0}, {75, 1.5}, {100, 2.0}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(CdnKVWizard::ZoomOfSlider(c.slider), c.zoom) << c.slider;
}

// The time is passed in, so the expected name does not depend on when the test runs. Parts below
// ten keep their leading zero, and midnight is written out as 00_00_00.
TEST(WizardNames, CaptureNameFromTheClock) {
  EXPECT_EQ(CdnKVWizard::CaptureNameAt(QDateTime(QDate(2014, 3, 1), QTime(17, 5, 9))),
            QStringLiteral("Capture_2014_03_01_17_05_09"));
  EXPECT_EQ(CdnKVWizard::CaptureNameAt(QDateTime(QDate(2009, 12, 31), QTime(0, 0, 0))),
            QStringLiteral("Capture_2009_12_31_00_00_00"));
}

// Both rules are asked about each name, so a name taken by the wrong one shows up too. Letter case
// does not matter (photo.JPG, scene.DNI), and a .png is neither a photo nor a project.
TEST(WizardNames, PhotoAndProjectFiles) {
  const struct {
    const char* path;
    bool photo;
    bool project;
  } cases[] = {{"photo.JPG", true, false}, {"scan.TIFF", true, false},  {"a.jpe", true, false},
               {"a.jpeg", true, false},    {"photo.png", false, false}, {"notes.txt", false, false},
               {"scene.DNI", false, true}, {"house.3dp", false, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(CdnKVPictureScene::IsImageFile(QString::fromLatin1(c.path)), c.photo) << c.path;
    EXPECT_EQ(CdnKVWizard::IsProjectFile(QString::fromLatin1(c.path)), c.project) << c.path;
  }
}

TEST(WizardNames, DroppedUrlsKeepTheirRoot) {
  EXPECT_EQ(CdnKVWizard::DroppedPath(QUrl(QStringLiteral("file:///home/u/a.jpg"))), QStringLiteral("/home/u/a.jpg"));
  EXPECT_EQ(CdnKVWizard::DroppedPath(QUrl::fromLocalFile(QStringLiteral("/tmp/with space/b.JPG"))),
            QStringLiteral("/tmp/with space/b.JPG"));
}

// A cell's longer side is 90 and the gap is 16. One gap comes off before the columns are counted:
// 850 leaves 834, and 834 / 106 gives 7, where 850 / 106 would give 8. One column remains even
// when the space is narrower than a cell. The width counts the columns really filled, so a single
// landscape photo takes 106 + 16 although seven would fit. A size of 0 by 0 gives square cells.
TEST(WizardGroups, Layout) {
  const struct {
    const char* name;
    int n, w, h;
    double available;
    double cellWidth, cellHeight;
    int columns, rows;
    double height, width;
  } cases[] = {
      {"seven in three columns", 7, 0, 0, 344, 90, 90, 3, 3, 16 + 3 * 106, 3 * 106 + 16},
      {"six in three columns", 6, 0, 0, 344, 90, 90, 3, 2, 16 + 2 * 106, 3 * 106 + 16},
      {"empty device", 0, 4000, 3000, 344, 90, 67.5, 3, 0, 90 + 32, 0},
      {"landscape", 1, 4000, 3000, 850, 90, 67.5, 7, 1, 16 + 83.5, 106 + 16},
      {"portrait", 2, 3000, 4000, 850, 67.5, 90, 9, 1, 16 + 106, 2 * 83.5 + 16},
      {"narrower than a cell", 3, 0, 0, 50, 90, 90, 1, 3, 16 + 3 * 106, 106 + 16},
  };
  for (const auto& c : cases) {
    const CdnKVGroupLayout l = CdnKVGroupLayout::Compute(c.n, c.w, c.h, c.available);
    EXPECT_DOUBLE_EQ(l.cellWidth, c.cellWidth) << c.name;
    EXPECT_DOUBLE_EQ(l.cellHeight, c.cellHeight) << c.name;
    EXPECT_EQ(l.columns, c.columns) << c.name;
    EXPECT_EQ(l.rows, c.rows) << c.name;
    // With no photos there are no rows, yet the group keeps a height of 90 + 32 = 122 while its
    // width is 0.
    EXPECT_DOUBLE_EQ(l.height, c.height) << c.name;
    EXPECT_DOUBLE_EQ(l.width, c.width) << c.name;
  }
}

// The last argument is width over height. Ratio 2 in a 90 by 90 cell gives a photo 45 high, moved
// down by (90 - 45) / 2 = 22.5; a photo with the cell's own ratio fills it.
TEST(WizardGroups, PhotoRectCentredOnTheShortSide) {
  EXPECT_EQ(CdnKVGroupLayout::PhotoRect(90, 90, 2.0), QRectF(0, 22.5, 90, 45));
  EXPECT_EQ(CdnKVGroupLayout::PhotoRect(90, 90, 0.5), QRectF(22.5, 0, 45, 90));
  EXPECT_EQ(CdnKVGroupLayout::PhotoRect(90, 67.5, 4.0 / 3.0), QRectF(0, 0, 90, 67.5));
}

// The application has to exist before fonts can be measured, so TestApp comes first.
TEST(WizardGroups, Captions) {
  TestApp();
  const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans"), 9));
  const QString size = QStringLiteral("4000x3000");
  // Wide enough: the header spans the group.
  const CdnKVGroupHeader wide = CdnKVGroupHeader::Compute(QStringLiteral("MakerA ModelA"), size, 1000, 1.0, metrics);
  EXPECT_EQ(wide.caption, QStringLiteral("MakerA ModelA - 4000x3000"));
  EXPECT_EQ(wide.width, 1000);
  // An empty group (width 0): the name keeps only the width of "XXXXX".
  const QString longName = QStringLiteral("A very long camera device name");
  const CdnKVGroupHeader empty = CdnKVGroupHeader::Compute(longName, size, 0, 1.0, metrics);
  EXPECT_TRUE(empty.caption.endsWith(QStringLiteral(" - 4000x3000")));
  EXPECT_NE(empty.caption.left(longName.size()), longName);
  EXPECT_LE(metrics.horizontalAdvance(empty.caption.section(QStringLiteral(" - "), 0, 0)),
            metrics.horizontalAdvance(QStringLiteral("XXXXX")));
  // A narrow group of some photos: the size part stays whole.
  const CdnKVGroupHeader narrow = CdnKVGroupHeader::Compute(longName, size, 230, 1.0, metrics);
  EXPECT_TRUE(narrow.caption.endsWith(QStringLiteral(" - 4000x3000")));
  // The 3 is the length of the separator " - "; a caption shorter than the whole text means that
  // the name was cut.
  EXPECT_LT(narrow.caption.size(), longName.size() + size.size() + 3);
  // Distances in pixels are divided by the zoom.
  const CdnKVGroupHeader zoomed = CdnKVGroupHeader::Compute(QStringLiteral("X"), size, 0, 0.5, metrics);
  const CdnKVGroupHeader plain = CdnKVGroupHeader::Compute(QStringLiteral("X"), size, 0, 1.0, metrics);
  EXPECT_NEAR(zoomed.width, 2 * plain.width, 2.0);
}

// One or two commas separate fields alike, a fourth field drops the line (TblFour), and a repeated
// model takes its last value (TblFive is 4.0). In "Tbl,Six,,2.5" the model ends at the first comma
// and the text Six reads as crop 0. A lookup that finds nothing gives -1.
TEST(WizardCameraTable, LinesOfTheCurrentFolder) {
  QTemporaryDir dir;
  QFile file(dir.path() + QStringLiteral("/cameradb.txt"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(
      "# comment,,9.9\n"
      "TblOne,,1.5\n"
      "TblTwo,1.5\n"
      "TblThree,,2.0,,0\n"
      "TblFour,,1.1,,1,,extra\n"
      "\n"
      "TblFive,,3.0\n"
      "TblFive,,4.0\n"
      "Tbl,Six,,2.5\n");
  // Closing writes out the buffered lines before the file is read by name.
  file.close();
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  // The wizard's reading: the bare name, from the current folder.
  EXPECT_TRUE(ReadCameraSensorFile(CdnString(u"cameradb.txt")));
  // The old folder is restored before the temporary one is deleted at the end of the test.
  QDir::setCurrent(before);
  const struct {
    const char* model;
    double crop;
    bool variable;
  } cases[] = {{"TblOne", 1.5, true},  {"TblTwo", 1.5, true},      {"TblThree", 2.0, false}, {"TblFour", -1.0, false},
               {"TblFive", 4.0, true}, {"# comment", -1.0, false}, {"Tbl", 0.0, true}};
  for (const auto& c : cases) {
    const CdnCameraSensor sensor = LookupCameraSensor(CdnString(QString::fromLatin1(c.model)));
    EXPECT_DOUBLE_EQ(sensor.CropFactor, c.crop) << c.model;
    // The focal flag is compared only for models that were found.
    if (c.crop >= 0) { EXPECT_EQ(sensor.VariableFocal, c.variable) << c.model; }
  }
}
