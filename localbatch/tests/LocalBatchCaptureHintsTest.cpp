// When and where the photos were taken, as a camera (here exiftool) writes
// it into their Exif, read back and used to choose the pairs to match: the
// fields read and refused, the neighbours in time and in place whatever the
// photos' order, and the engine matching each photo with the ones taken
// just before and after it under names that say nothing of the order.
#include "localbatch/CvbCaptureHints.h"
#include "localbatch/CvbColmapEngine.h"
#include "localbatch/tests/LocalBatchTestSupport.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <set>

using namespace zp;

namespace {

// exiftool with the arguments, each photo of `files` given them in turn
// (one process for all: "-execute" between them). True when it succeeded.
bool WriteExifTags(const std::vector<std::pair<QString, QStringList>>& files) {
  QStringList arguments;
  for (const auto& [file, tags] : files) {
    arguments << QStringLiteral("-q") << QStringLiteral("-overwrite_original") << tags << file
              << QStringLiteral("-execute");
  }
  QProcess tool;
  tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  tool.start(QStringLiteral("exiftool"), arguments);
  return tool.waitForFinished(120000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

QString CopyOrbitPhoto(const QTemporaryDir& folder, int photo, const QString& name) {
  const QString copy = folder.filePath(name);
  return QFile::copy(localbatch_test::PhotoSet()[photo], copy) ? copy : QString();
}

// 1970-01-01 to 2026-12-31: 20818 days.
constexpr double kNewYearsEve2026 = 20818.0 * 86400.0;

}  // namespace

TEST(LocalBatchCaptureHints, TimeAndPlaceAreReadAsTheCameraWroteThem) {
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
      << "exiftool is not installed (scripts/install-deps.sh installs it)";
  struct Case {
    const char* what;
    QStringList tags;
    bool hasTime;
    double seconds;
    bool hasPlace;
    double latitude, longitude, altitude;
  };
  const std::vector<Case> cases = {
      {"capture time with sub-seconds and offset",
       {"-DateTimeOriginal=2026:12:31 23:59:58", "-SubSecTimeOriginal=25", "-OffsetTimeOriginal=+02:00"},
       true, kNewYearsEve2026 + 21 * 3600 + 59 * 60 + 58.25, false, 0, 0, 0},
      {"digitised time when the original is missing", {"-ExifIFD:CreateDate=2026:12:31 00:00:07"}, true,
       kNewYearsEve2026 + 7, false, 0, 0, 0},
      {"original time before the digitised one",
       {"-DateTimeOriginal=2026:12:31 00:00:01", "-ExifIFD:CreateDate=2026:12:31 00:00:09"}, true,
       kNewYearsEve2026 + 1, false, 0, 0, 0},
      {"a camera without a clock", {"-DateTimeOriginal#=0000:00:00 00:00:00"}, false, 0, false, 0, 0, 0},
      {"the 30th of February", {"-DateTimeOriginal#=2026:02:30 10:00:00"}, false, 0, false, 0, 0, 0},
      {"south, west, below sea level",
       {"-GPSLatitude=47 30 36", "-GPSLatitudeRef=S", "-GPSLongitude=8.25", "-GPSLongitudeRef=W",
        "-GPSAltitude=12.5", "-GPSAltitudeRef#=1"},
       false, 0, true, -47.51, -8.25, -12.5},
      {"north, east, no altitude", {"-GPSLatitude=10.5", "-GPSLatitudeRef=N", "-GPSLongitude=20.25",
                                    "-GPSLongitudeRef=E"},
       false, 0, true, 10.5, 20.25, 0},
      {"a receiver without a fix",
       {"-GPSLatitude=10.5", "-GPSLatitudeRef=N", "-GPSLongitude=20.25", "-GPSLongitudeRef=E", "-GPSStatus#=V"},
       false, 0, false, 0, 0, 0},
      {"a position without its hemisphere", {"-GPSLatitude=10.5", "-GPSLongitude=20.25", "-GPSLongitudeRef=E"},
       false, 0, false, 0, 0, 0},
      {"no Exif at all", {"-all="}, false, 0, false, 0, 0, 0},
  };
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  std::vector<std::pair<QString, QStringList>> files;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    files.emplace_back(CopyOrbitPhoto(folder, 0, QStringLiteral("case%1.jpg").arg(k)), cases[k].tags);
    ASSERT_FALSE(files.back().first.isEmpty());
  }
  ASSERT_TRUE(WriteExifTags(files));
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    const CvbCaptureHint hint = CvbReadCaptureHint(files[k].first.toStdString());
    EXPECT_NE(hint.key, 0u) << c.what;
    EXPECT_EQ(hint.hasTime, c.hasTime) << c.what;
    if (c.hasTime) {
      EXPECT_NEAR(hint.seconds, c.seconds, 1e-6) << c.what;
    }
    EXPECT_EQ(hint.hasPlace, c.hasPlace) << c.what;
    if (c.hasPlace) {
      EXPECT_NEAR(hint.latitude, c.latitude, 1e-9) << c.what;
      EXPECT_NEAR(hint.longitude, c.longitude, 1e-9) << c.what;
      EXPECT_NEAR(hint.altitude, c.altitude, 1e-9) << c.what;
    }
  }
  const CvbCaptureHint missing = CvbReadCaptureHint(folder.filePath(QStringLiteral("gone.jpg")).toStdString());
  EXPECT_EQ(missing.key, 0u);
  EXPECT_FALSE(missing.hasTime || missing.hasPlace);
}

// Hints in memory: neighbours in time and in place, the same in any order,
// ties to the lower key, the pairs already chosen kept.
TEST(LocalBatchCaptureHints, NeighboursInTimeAndPlaceWhateverTheOrder) {
  const auto timed = [](double seconds, std::uint64_t key) {
    CvbCaptureHint h;
    h.hasTime = true;
    h.seconds = seconds;
    h.key = key;
    return h;
  };
  const auto placed = [](double metresNorth, std::uint64_t key) {
    CvbCaptureHint h;
    h.hasPlace = true;
    h.latitude = 46.0 + metresNorth / 111194.9;  // a degree of latitude on the sphere
    h.longitude = 7.0;
    h.key = key;
    return h;
  };
  struct Case {
    const char* what;
    std::vector<CvbCaptureHint> hints;
    int count;
    std::vector<std::pair<int, int>> given, expected;
  };
  const std::vector<Case> cases = {
      {"a sequence: each photo with the ones before and after",
       {timed(0, 9), timed(2, 8), timed(4, 7), timed(6, 6), timed(8, 5)},
       2,
       {},
       {{0, 1}, {0, 2}, {1, 2}, {2, 3}, {2, 4}, {3, 4}}},
      {"equal times go to the lower key",
       {timed(0, 5), timed(10, 3), timed(10, 1), timed(10, 2)},
       1,
       {},
       {{0, 2}, {1, 2}, {2, 3}}},
      {"photos without a time keep their pairs and get none",
       {timed(0, 1), CvbCaptureHint{}, timed(1, 2)},
       1,
       {{0, 1}},
       {{0, 1}, {0, 2}}},
      {"places along a street: the nearest ones",
       {placed(0, 1), placed(30, 2), placed(60, 3), placed(400, 4)},
       1,
       {},
       {{0, 1}, {1, 2}, {2, 3}}},
      {"places all within the receivers' error say nothing",
       {placed(0, 1), placed(3, 2), placed(6, 3), placed(9, 4)},
       1,
       {},
       {}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, int>> pairs = c.given;
    CvbAddCaptureNeighbours(c.hints, c.count, pairs);
    EXPECT_EQ(pairs, c.expected) << c.what;
    // The same photos listed in reverse: the same pairs, by photo.
    std::vector<CvbCaptureHint> reversed(c.hints.rbegin(), c.hints.rend());
    const int last = static_cast<int>(c.hints.size()) - 1;
    std::vector<std::pair<int, int>> mirrored;
    for (const auto& [i, j] : c.given)
      mirrored.emplace_back(last - j, last - i);
    std::sort(mirrored.begin(), mirrored.end());
    CvbAddCaptureNeighbours(reversed, c.count, mirrored);
    std::set<std::pair<int, int>> back;
    for (const auto& [i, j] : mirrored)
      back.emplace(last - j, last - i);
    const std::vector<std::pair<int, int>> inOrder(back.begin(), back.end());
    EXPECT_EQ(inOrder, c.expected) << c.what << " (reversed)";
  }
}

// The engine on the committed orbit's photos, named at random and each
// given its capture time, with one neighbour by likeness: every photo is
// matched with the ones taken just before and after it.
TEST(LocalBatchCaptureHints, TheEngineMatchesEachPhotoWithTheOnesTakenBeforeAndAfter) {
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("colmap")).isEmpty());
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty());
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const int count = static_cast<int>(localbatch_test::PhotoSet().size());
  ASSERT_EQ(count, 16);
  std::vector<int> names(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k)
    names[static_cast<std::size_t>(k)] = k;
  std::mt19937 random(5);
  std::shuffle(names.begin(), names.end(), random);
  // Listed in the names' order, as the client lists them.
  std::map<QString, int> byName;  // file name: capture order
  std::vector<std::pair<QString, QStringList>> files;
  for (int k = 0; k < count; ++k) {
    const QString name = QStringLiteral("IMG_%1.jpg").arg(names[static_cast<std::size_t>(k)] * 37 % 100, 4, 10,
                                                          QLatin1Char('0'));
    const QString copy = CopyOrbitPhoto(folder, k, name);
    ASSERT_FALSE(copy.isEmpty());
    files.emplace_back(copy, QStringList{QStringLiteral("-DateTimeOriginal=2026:12:31 10:%1:00").arg(
                                 k * 3, 2, 10, QLatin1Char('0'))});
    byName[name] = k;
  }
  std::vector<CvbPhoto> photos;
  std::vector<int> captureOf;  // by the photo's place in the list
  for (const auto& [name, k] : byName) {
    photos.push_back({folder.filePath(name).toStdString(), 0, 640, 480});
    captureOf.push_back(k);
  }
  ASSERT_TRUE(WriteExifTags(files));

  CvbEngineOptions options;
  options.maxFeatures = 1000;
  options.exhaustiveLimit = 0;
  options.neighbours = 1;
  const QString work = folder.filePath(QStringLiteral("work"));
  CvbReconstruction reconstruction;
  std::string error;
  ASSERT_TRUE(CvbColmapEngine(options, work.toStdString()).Reconstruct(photos, reconstruction, &error)) << error;
  EXPECT_EQ(reconstruction.Registered(), count);

  // The pairs matched, from the engine's database: its image ids by name
  // ("g<group>/p<place in the list>.jpg").
  sqlite3* database = nullptr;
  ASSERT_EQ(sqlite3_open_v2((work + QStringLiteral("/database.db")).toUtf8().constData(), &database,
                            SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  std::map<std::int64_t, int> order;
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(database, "SELECT image_id, name FROM images", -1, &statement, nullptr), SQLITE_OK);
  while (sqlite3_step(statement) == SQLITE_ROW) {
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
    const QRegularExpressionMatch place = QRegularExpression(QStringLiteral("^g0/p(\\d+)\\.jpg$")).match(name);
    if (place.hasMatch() && place.captured(1).toInt() < count)
      order[sqlite3_column_int64(statement, 0)] = captureOf[static_cast<std::size_t>(place.captured(1).toInt())];
  }
  sqlite3_finalize(statement);
  ASSERT_EQ(order.size(), static_cast<std::size_t>(count));
  std::set<std::pair<int, int>> matched;
  ASSERT_EQ(sqlite3_prepare_v2(database, "SELECT pair_id FROM matches WHERE rows > 0", -1, &statement, nullptr),
            SQLITE_OK);
  while (sqlite3_step(statement) == SQLITE_ROW) {
    const std::int64_t pair = sqlite3_column_int64(statement, 0);
    const int a = order[pair / 2147483647], b = order[pair % 2147483647];
    matched.emplace(std::min(a, b), std::max(a, b));
  }
  sqlite3_finalize(statement);
  sqlite3_close(database);
  for (int k = 0; k + 1 < count; ++k)
    EXPECT_TRUE(matched.count({k, k + 1})) << "photos " << k << " and " << k + 1 << " taken one after the other";
  EXPECT_LT(matched.size(), static_cast<std::size_t>(count * (count - 1) / 2));
}
