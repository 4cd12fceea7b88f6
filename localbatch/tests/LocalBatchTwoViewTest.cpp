// The program's own geometric verification of matched pairs: scenes of known
// cameras and points, with false matches among the true ones, verified
// alone and written into the engine's database, and the engine's mapper
// placing the cameras from that database.
#include "localbatch/CvbFeatureDatabase.h"
#include "localbatch/CvbTwoViewVerifier.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

using namespace zp;

// A namespace of its own: the tests are built as one unit with the others.
namespace two_view_test {

constexpr double kFocal = 1000, kCx = 800, kCy = 600;

using Match = std::pair<std::int32_t, std::int32_t>;

// A camera of the scene: world-to-camera rotation (rows) and translation.
struct View {
  double r[3][3];
  double t[3];
};

// A camera at `centre` looking at the origin, its image's y axis along -z.
View LookingAtOrigin(double cx, double cy, double cz) {
  View view{};
  const double norm = std::sqrt(cx * cx + cy * cy + cz * cz);
  const double z[3] = {-cx / norm, -cy / norm, -cz / norm};
  double x[3] = {z[1], -z[0], 0};
  const double xn = std::hypot(x[0], x[1]);
  x[0] /= xn, x[1] /= xn;
  const double y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
  for (int c = 0; c < 3; ++c)
    view.r[0][c] = x[c], view.r[1][c] = y[c], view.r[2][c] = z[c];
  const double centre[3] = {cx, cy, cz};
  for (int a = 0; a < 3; ++a)
    view.t[a] = -(view.r[a][0] * centre[0] + view.r[a][1] * centre[1] + view.r[a][2] * centre[2]);
  return view;
}

double Halton(int index, int radix) {
  double result = 0, f = 1;
  for (int i = index + 1; i > 0; i /= radix)
    result += (f /= radix) * (i % radix);
  return result;
}

// Points in a cube of 1.2 about the origin, or on the plane y = 0.3 x that
// faces the cameras.
std::vector<std::array<double, 3>> ScenePoints(int count, bool planar) {
  std::vector<std::array<double, 3>> points;
  for (int j = 0; j < count; ++j) {
    const double x = 1.2 * Halton(j, 2) - 0.6, z = 1.2 * Halton(j, 3) - 0.6;
    points.push_back({x, planar ? 0.3 * x : 1.2 * Halton(j, 5) - 0.6, z});
  }
  return points;
}

// The keypoints (x, y) of the points in the view, a third of a pixel off.
std::vector<float> Project(const View& view, const std::vector<std::array<double, 3>>& points, int salt) {
  std::vector<float> out;
  for (std::size_t j = 0; j < points.size(); ++j) {
    double p[3];
    for (int a = 0; a < 3; ++a)
      p[a] = view.r[a][0] * points[j][0] + view.r[a][1] * points[j][1] + view.r[a][2] * points[j][2] + view.t[a];
    const double d = static_cast<double>(j);
    out.push_back(static_cast<float>(kFocal * p[0] / p[2] + kCx + 0.33 * std::sin(7.1 * d + 3.3 * salt)));
    out.push_back(static_cast<float>(kFocal * p[1] / p[2] + kCy + 0.33 * std::cos(5.3 * d + 1.7 * salt)));
  }
  return out;
}

// The Sampson error (pixels squared) of a keypoint pair under the true
// geometry of two views: F = K^-T [t]x R K^-1 of the relative motion.
double TrueSampson(const View& a, const View& b, double x1, double y1, double x2, double y2) {
  double r[3][3], t[3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r[i][j] = 0;
      for (int k = 0; k < 3; ++k)
        r[i][j] += b.r[i][k] * a.r[j][k];
    }
  }
  for (int i = 0; i < 3; ++i)
    t[i] = b.t[i] - (r[i][0] * a.t[0] + r[i][1] * a.t[1] + r[i][2] * a.t[2]);
  const double tx[3][3] = {{0, -t[2], t[1]}, {t[2], 0, -t[0]}, {-t[1], t[0], 0}};
  double e[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      e[i][j] = 0;
      for (int k = 0; k < 3; ++k)
        e[i][j] += tx[i][k] * r[k][j];
    }
  const double u1[3] = {(x1 - kCx) / kFocal, (y1 - kCy) / kFocal, 1},
               u2[3] = {(x2 - kCx) / kFocal, (y2 - kCy) / kFocal, 1};
  double eu1[3], etu2[3], epipolar = 0;
  for (int i = 0; i < 3; ++i) {
    eu1[i] = e[i][0] * u1[0] + e[i][1] * u1[1] + e[i][2] * u1[2];
    etu2[i] = e[0][i] * u2[0] + e[1][i] * u2[1] + e[2][i] * u2[2];
  }
  for (int i = 0; i < 3; ++i)
    epipolar += u2[i] * eu1[i];
  const double sampson =
      epipolar * epipolar / (eu1[0] * eu1[0] + eu1[1] * eu1[1] + etu2[0] * etu2[0] + etu2[1] * etu2[1]);
  return sampson * kFocal * kFocal;
}

// A pair of views of the scene: every point's keypoints matched, then
// `outliers` false matches between keypoints of other points, each off the
// true geometry by 10 pixels or more.
struct ScenePair {
  std::vector<float> first, second;
  std::vector<Match> matches;
  std::size_t trueMatches = 0;
};

ScenePair MakePair(const View& a, const View& b, int points, bool planar, int outliers) {
  ScenePair pair;
  const auto scene = ScenePoints(points, planar);
  pair.first = Project(a, scene, 1);
  pair.second = Project(b, scene, 2);
  for (int j = 0; j < points; ++j)
    pair.matches.emplace_back(j, j);
  pair.trueMatches = pair.matches.size();
  for (int k = 0, added = 0; added < outliers && k < 100 * outliers; ++k) {
    const int i = (k * 37 + 11) % points, j = (k * 91 + 53) % points;
    const std::size_t si = static_cast<std::size_t>(i), sj = static_cast<std::size_t>(j);
    if (i == j || TrueSampson(a, b, pair.first[2 * si], pair.first[2 * si + 1], pair.second[2 * sj],
                              pair.second[2 * sj + 1]) < 100)
      continue;
    pair.matches.emplace_back(i, j);
    ++added;
  }
  return pair;
}

CvbTwoViewCamera Camera(bool priorFocal) {
  CvbTwoViewCamera camera;
  camera.priorFocal = priorFocal;
  camera.model = 2;  // the engine's SIMPLE_RADIAL
  camera.params = {kFocal, kCx, kCy, 0};
  return camera;
}

const View kFirst = LookingAtOrigin(0.4, -4, 0.8), kSecond = LookingAtOrigin(1.9, -3.5, 0.6);

// A scene of depth, 300 true matches and 120 false: each true match kept,
// every false one dropped, the pair calibrated when both cameras know their
// focal length and uncalibrated otherwise, its fundamental matrix the true
// one; a plane gives the planar configuration with its homography; too few
// matches, or only false ones, give no geometry.
TEST(LocalBatchTwoView, TheTrueMatchesAreKeptTheFalseDroppedAndTheConfigurationFound) {
  struct Case {
    const char* name;
    bool planar, priorFocal;
    int points, outliers;
    CvbTwoViewConfig config;
  };
  const Case cases[] = {
      {"depth, focal known", false, true, 300, 120, CvbTwoViewConfig::Calibrated},
      {"depth, focal unknown", false, false, 300, 120, CvbTwoViewConfig::Uncalibrated},
      {"plane, focal known", true, true, 300, 120, CvbTwoViewConfig::PlanarOrPanoramic},
      {"plane, focal unknown", true, false, 300, 120, CvbTwoViewConfig::PlanarOrPanoramic},
      {"too few matches", false, true, 12, 0, CvbTwoViewConfig::Degenerate},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const ScenePair pair = MakePair(kFirst, kSecond, k.points, k.planar, k.outliers);
    ASSERT_EQ(pair.matches.size(), static_cast<std::size_t>(k.points + k.outliers));
    const CvbTwoViewGeometry g =
        CvbVerifyTwoView(pair.first, pair.second, pair.matches, Camera(k.priorFocal), Camera(k.priorFocal), {}, 7);
    EXPECT_EQ(g.config, k.config);
    if (k.config == CvbTwoViewConfig::Degenerate) {
      EXPECT_TRUE(g.inliers.empty());
      continue;
    }
    // Exactly the true matches, in their order. A plane leaves the
    // fundamental matrix free to take false matches too, and the pair keeps
    // the inliers of its model of most.
    const std::vector<Match> truth(pair.matches.begin(), pair.matches.begin() + k.points);
    if (k.planar) {
      ASSERT_GE(g.inliers.size(), truth.size());
      EXPECT_TRUE(std::equal(truth.begin(), truth.end(), g.inliers.begin()));
    } else {
      EXPECT_EQ(g.inliers, truth);
    }
    // The matrices map the true matches: the points on their epipolar lines
    // or, for the plane, onto each other, within a pixel.
    for (int j = 0; j < k.points; j += 7) {
      const double x1 = pair.first[2 * j], y1 = pair.first[2 * j + 1];
      const double x2 = pair.second[2 * j], y2 = pair.second[2 * j + 1];
      const auto& f = g.F;
      const double l[3] = {f[0] * x1 + f[1] * y1 + f[2], f[3] * x1 + f[4] * y1 + f[5], f[6] * x1 + f[7] * y1 + f[8]};
      // (A plane does not fix the fundamental matrix.)
      if (!k.planar) {
        EXPECT_LT(std::abs(l[0] * x2 + l[1] * y2 + l[2]) / std::hypot(l[0], l[1]), 1.0) << j;
      } else {
        const auto& h = g.H;
        const double w = h[6] * x1 + h[7] * y1 + h[8];
        EXPECT_LT(std::hypot((h[0] * x1 + h[1] * y1 + h[2]) / w - x2, (h[3] * x1 + h[4] * y1 + h[5]) / w - y2), 1.0)
            << j;
      }
    }
  }
  // Only false matches: 50 keypoints spread over each photo, matched at
  // random (a fundamental matrix fits 7 of any matches, and a few more by
  // chance).
  ScenePair a;
  std::vector<Match> shuffled;
  for (int j = 0; j < 50; ++j) {
    a.first.insert(a.first.end(), {static_cast<float>(1600 * Halton(j, 2)), static_cast<float>(1200 * Halton(j, 3))});
    a.second.insert(a.second.end(), {static_cast<float>(1600 * Halton(j, 5)), static_cast<float>(1200 * Halton(j, 7))});
    shuffled.emplace_back(j, (j * 23 + 19) % 50);
  }
  const CvbTwoViewGeometry none = CvbVerifyTwoView(a.first, a.second, shuffled, Camera(true), Camera(true), {}, 7);
  EXPECT_EQ(none.config, CvbTwoViewConfig::Degenerate) << none.inliers.size();
  EXPECT_TRUE(none.inliers.empty());
}

bool Exec(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The engine's tables, as it makes them.
const char kSchema[] =
    "CREATE TABLE cameras (camera_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, model INTEGER NOT NULL, "
    "width INTEGER NOT NULL, height INTEGER NOT NULL, params BLOB, prior_focal_length INTEGER NOT NULL);"
    "CREATE TABLE images (image_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, name TEXT NOT NULL UNIQUE, "
    "camera_id INTEGER NOT NULL, prior_qw REAL, prior_qx REAL, prior_qy REAL, prior_qz REAL, prior_tx REAL, "
    "prior_ty REAL, prior_tz REAL);"
    "CREATE TABLE keypoints (image_id INTEGER PRIMARY KEY NOT NULL, rows INTEGER NOT NULL, cols INTEGER NOT NULL, "
    "data BLOB);"
    "CREATE TABLE descriptors (image_id INTEGER PRIMARY KEY NOT NULL, rows INTEGER NOT NULL, cols INTEGER NOT NULL, "
    "data BLOB);"
    "CREATE TABLE matches (pair_id INTEGER PRIMARY KEY NOT NULL, rows INTEGER NOT NULL, cols INTEGER NOT NULL, "
    "data BLOB);"
    "CREATE TABLE two_view_geometries (pair_id INTEGER PRIMARY KEY NOT NULL, rows INTEGER NOT NULL, "
    "cols INTEGER NOT NULL, data BLOB, config INTEGER NOT NULL, F BLOB, E BLOB, H BLOB, qvec BLOB, tvec BLOB);";

// Writes the scene's views into database (made by the engine or with
// kSchema): one camera of the focal length, image i+1 named "p<i>.jpg", its
// keypoints the points' (six values each, as the extractor writes them).
bool WriteViews(const std::string& database, const std::vector<std::vector<float>>& keypoints, bool schema) {
  sqlite3* db = nullptr;
  if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) return false;
  bool ok = (!schema || Exec(db, kSchema)) && Exec(db, "BEGIN");
  const double params[4] = {kFocal, kCx, kCy, 0};
  sqlite3_stmt* statement = nullptr;
  ok = ok && sqlite3_prepare_v2(db,
                                "INSERT INTO cameras (camera_id, model, width, height, params, prior_focal_length) "
                                "VALUES (1, 2, 1600, 1200, ?, 1)",
                                -1, &statement, nullptr) == SQLITE_OK;
  if (ok) sqlite3_bind_blob(statement, 1, params, sizeof(params), SQLITE_TRANSIENT);
  ok = ok && sqlite3_step(statement) == SQLITE_DONE;
  sqlite3_finalize(statement);
  for (std::size_t i = 0; ok && i < keypoints.size(); ++i) {
    ok = Exec(db, "INSERT INTO images (image_id, name, camera_id) VALUES (" + std::to_string(i + 1) + ", 'p" +
                      std::to_string(i) + ".jpg', 1)");
    std::vector<float> rows;
    for (std::size_t k = 0; k + 1 < keypoints[i].size(); k += 2)
      rows.insert(rows.end(), {keypoints[i][k], keypoints[i][k + 1], 1, 0, 0, 1});
    ok =
        ok && sqlite3_prepare_v2(db, "INSERT INTO keypoints VALUES (?, ?, 6, ?)", -1, &statement, nullptr) == SQLITE_OK;
    if (!ok) break;
    sqlite3_bind_int64(statement, 1, static_cast<sqlite3_int64>(i + 1));
    sqlite3_bind_int64(statement, 2, static_cast<sqlite3_int64>(rows.size() / 6));
    sqlite3_bind_blob(statement, 3, rows.data(), static_cast<int>(rows.size() * sizeof(float)), SQLITE_TRANSIENT);
    ok = sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_finalize(statement);
  }
  ok = ok && Exec(db, "COMMIT");
  sqlite3_close(db);
  return ok;
}

// Every row of the matches and the two-view geometries, as text: the pair,
// the counts, the config and each blob in hexadecimal ("null" for none).
std::vector<std::string> VerificationRows(const std::string& database) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return rows;
  for (const char* sql : {"SELECT 'match', pair_id, rows, cols, -1, data, NULL, NULL, NULL, NULL, NULL FROM matches",
                          "SELECT 'geometry', pair_id, rows, cols, config, data, F, E, H, qvec, tvec FROM "
                          "two_view_geometries"}) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) break;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::string row = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      for (int c = 1; c <= 4; ++c)
        row += " " + std::to_string(sqlite3_column_int64(statement, c));
      for (int c = 5; c <= 10; ++c) {
        if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
          row += " null";
          continue;
        }
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, c));
        row += ' ';
        for (int b = 0; b < sqlite3_column_bytes(statement, c); ++b) {
          char hex[3];
          std::snprintf(hex, sizeof(hex), "%02x", bytes[b]);
          row += hex;
        }
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return rows;
}

// Eight views on a ring about the scene, 200 points and 40 false matches a
// pair, every pair matched (some given in the other order).
struct RingScene {
  std::vector<std::vector<float>> keypoints;
  std::vector<std::string> names;
  std::vector<CvbPairMatches> matches;
};

RingScene MakeRing() {
  RingScene ring;
  constexpr int kViews = 8;
  std::vector<View> views;
  for (int i = 0; i < kViews; ++i) {
    const double angle = i * 2 * M_PI / kViews;
    views.push_back(LookingAtOrigin(4 * std::cos(angle), 4 * std::sin(angle), 0.5));
  }
  const auto scene = ScenePoints(200, false);
  for (int i = 0; i < kViews; ++i) {
    ring.keypoints.push_back(Project(views[static_cast<std::size_t>(i)], scene, i));
    ring.names.push_back("p" + std::to_string(i) + ".jpg");
  }
  for (int i = 0; i < kViews; ++i)
    for (int j = i + 1; j < kViews; ++j) {
      // Opposite views see the scene from behind: a neighbour's pairs only.
      if (std::min(j - i, kViews - (j - i)) > 2) continue;
      const ScenePair pair =
          MakePair(views[static_cast<std::size_t>(i)], views[static_cast<std::size_t>(j)], 200, false, 40);
      CvbPairMatches m{i, j, pair.matches};
      if ((i + j) % 3 == 0) {
        std::swap(m.first, m.second);
        for (auto& [x, y] : m.matches)
          std::swap(x, y);
      }
      ring.matches.push_back(std::move(m));
    }
  return ring;
}

// The matches written into the engine's database: each pair's raw matches
// and its verified ones under the engine's pair id, the lower image first,
// the same rows whether verified on one thread or on eight; a degenerate
// pair has a row without inliers nor matrices.
TEST(LocalBatchTwoView, TheDatabaseGetsEachPairsMatchesAndGeometryAlikeOnAnyThreads) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  RingScene ring = MakeRing();
  // A pair of too few matches.
  ring.matches.push_back({0, 4, {{1, 1}, {2, 2}, {3, 3}}});
  std::vector<std::vector<std::string>> results;
  for (const int threads : {1, 8}) {
    const std::string database = QDir(folder.path()).filePath(QStringLiteral("t%1.db").arg(threads)).toStdString();
    ASSERT_TRUE(WriteViews(database, ring.keypoints, true));
    std::string error;
    ASSERT_TRUE(CvbWriteVerifiedMatches(database, ring.names, ring.matches, {}, threads, nullptr, {}, &error)) << error;
    results.push_back(VerificationRows(database));
  }
  EXPECT_EQ(results[0], results[1]);
  const std::vector<std::string>& rows = results[0];
  ASSERT_EQ(rows.size(), 2 * ring.matches.size());
  constexpr std::int64_t kPairBase = 2147483647;
  for (std::size_t p = 0; p < ring.matches.size(); ++p) {
    const CvbPairMatches& m = ring.matches[p];
    const std::int64_t low = std::min(m.first, m.second) + 1, high = std::max(m.first, m.second) + 1;
    const std::string id = std::to_string(low * kPairBase + high);
    std::string match, geometry;
    for (const std::string& row : rows) {
      if (row.rfind("match " + id + " ", 0) == 0) match = row;
      if (row.rfind("geometry " + id + " ", 0) == 0) geometry = row;
    }
    ASSERT_FALSE(match.empty()) << id;
    ASSERT_FALSE(geometry.empty()) << id;
    EXPECT_EQ(match.rfind("match " + id + " " + std::to_string(m.matches.size()) + " 2 -1 ", 0), 0u) << match;
    if (m.matches.size() < 15) {
      EXPECT_EQ(geometry, "geometry " + id + " 0 2 1 null null null null null null");
      continue;
    }
    // The 200 true matches kept, calibrated: the first match is keypoint 0
    // with keypoint 0, in the lower image's order.
    EXPECT_EQ(geometry.rfind("geometry " + id + " 200 2 2 0000000000000000", 0), 0u) << geometry.substr(0, 60);
  }
}

// The engine's mapper on a database the verification wrote: every camera of
// the ring placed.
TEST(LocalBatchTwoView, TheEnginesMapperPlacesTheCamerasFromTheVerifiedMatches) {
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("colmap")).isEmpty())
      << "the photogrammetry engine colmap is not installed (scripts/install-deps.sh installs it)";
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QDir work(folder.path());
  const auto engine = [&](const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("GLOG_log_dir"), folder.path());
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("colmap"), arguments);
    const bool done =
        process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!done)
      ADD_FAILURE() << arguments.join(' ').toStdString() << "\n" << process.readAll().right(2000).toStdString();
    return done;
  };
  const std::string database = work.filePath(QStringLiteral("ring.db")).toStdString();
  ASSERT_TRUE(engine({"database_creator", "--database_path", QString::fromStdString(database)}));
  const RingScene ring = MakeRing();
  ASSERT_TRUE(WriteViews(database, ring.keypoints, false));
  std::string error;
  ASSERT_TRUE(CvbWriteVerifiedMatches(database, ring.names, ring.matches, {}, 0, nullptr, {}, &error)) << error;
  ASSERT_TRUE(work.mkpath(QStringLiteral("sparse")) && work.mkpath(QStringLiteral("images")));
  ASSERT_TRUE(engine({"mapper", "--database_path", QString::fromStdString(database), "--image_path",
                      work.filePath(QStringLiteral("images")), "--output_path", work.filePath(QStringLiteral("sparse")),
                      "--Mapper.num_threads", "1", "--Mapper.extract_colors", "0"}));
  ASSERT_TRUE(engine({"model_converter", "--input_path", work.filePath(QStringLiteral("sparse/0")), "--output_path",
                      work.filePath(QStringLiteral("sparse/0")), "--output_type", "TXT"}));
  QFile images(work.filePath(QStringLiteral("sparse/0/images.txt")));
  ASSERT_TRUE(images.open(QIODevice::ReadOnly));
  const QByteArray text = images.readAll();
  for (const std::string& name : ring.names)
    EXPECT_TRUE(text.contains(QByteArray(" ") + name.c_str() + "\n")) << name;
  EXPECT_FALSE(QDir(work.filePath(QStringLiteral("sparse/1"))).exists());
}

}  // namespace two_view_test
