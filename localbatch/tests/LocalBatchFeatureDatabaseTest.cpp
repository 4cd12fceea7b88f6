// The engine's feature database split for processes that run at once and
// joined again: the same database whatever the split, as one extraction of
// every photo makes it.
#include "localbatch/CvbFeatureDatabase.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace zp;

namespace {

// The engine's tables, as it makes them.
const char kSchema[] =
    "CREATE TABLE cameras (camera_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, model INTEGER NOT NULL, "
    "width INTEGER NOT NULL, height INTEGER NOT NULL, params BLOB, prior_focal_length INTEGER NOT NULL);"
    "CREATE TABLE images (image_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, name TEXT NOT NULL UNIQUE, "
    "camera_id INTEGER NOT NULL, prior_qw REAL, prior_tz REAL);"
    "CREATE UNIQUE INDEX index_name ON images(name);"
    "CREATE TABLE keypoints (image_id INTEGER PRIMARY KEY NOT NULL, rows INTEGER NOT NULL, cols INTEGER NOT NULL, "
    "data BLOB);"
    "CREATE TABLE descriptors (image_id INTEGER PRIMARY KEY NOT NULL, rows INTEGER NOT NULL, cols INTEGER NOT NULL, "
    "data BLOB);"
    "CREATE TABLE matches (pair_id INTEGER PRIMARY KEY NOT NULL, rows INTEGER NOT NULL, cols INTEGER NOT NULL, "
    "data BLOB);"
    "CREATE TABLE two_view_geometries (pair_id INTEGER PRIMARY KEY NOT NULL, rows INTEGER NOT NULL, "
    "cols INTEGER NOT NULL, data BLOB, config INTEGER NOT NULL);";

struct Photo {
  std::string name;
  int width, height;
};

bool Exec(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// A share's database as the engine's extraction of its photos makes it,
// asked for a camera for each photo: image ids in its order, each photo's
// camera (its parameters naming the photo) and features naming the photo.
bool MakeShare(const std::string& path, const std::vector<Photo>& photos) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK && Exec(db, kSchema);
  for (std::size_t i = 0; ok && i < photos.size(); ++i) {
    const Photo& photo = photos[i];
    const std::string id = std::to_string(i + 1);
    ok = Exec(db, "INSERT INTO cameras (model, width, height, params, prior_focal_length) VALUES (2, " +
                      std::to_string(photo.width) + ", " + std::to_string(photo.height) + ", " +
                      Quoted("from " + photo.name) + ", 1)") &&
         Exec(db, "INSERT INTO images (image_id, name, camera_id, prior_qw) VALUES (" + id + ", " + Quoted(photo.name) +
                      ", " + id + ", 0.5)") &&
         Exec(db, "INSERT INTO keypoints VALUES (" + id + ", 3, 6, " + Quoted("points of " + photo.name) + ")") &&
         Exec(db, "INSERT INTO descriptors VALUES (" + id + ", 3, 128, " + Quoted("bytes of " + photo.name) + ")");
  }
  sqlite3_close(db);
  return ok;
}

// Every row of the tables, a line each, and the schema.
std::vector<std::string> Dump(const std::string& path) {
  std::vector<std::string> lines;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return lines;
  const char* queries[] = {
      "SELECT type || ' ' || name || ' ' || sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY name",
      "SELECT 'camera ' || camera_id || ' ' || model || ' ' || width || 'x' || height || ' ' || params || ' ' || "
      "prior_focal_length FROM cameras ORDER BY camera_id",
      "SELECT 'image ' || image_id || ' ' || name || ' ' || camera_id || ' ' || IFNULL(prior_qw, '-') || ' ' || "
      "IFNULL(prior_tz, '-') FROM images ORDER BY image_id",
      "SELECT 'keypoints ' || image_id || ' ' || rows || ' ' || cols || ' ' || data FROM keypoints ORDER BY image_id",
      "SELECT 'descriptors ' || image_id || ' ' || rows || ' ' || cols || ' ' || data FROM descriptors "
      "ORDER BY image_id",
      "SELECT 'match ' || pair_id || ' ' || data FROM matches ORDER BY pair_id",
      "SELECT 'geometry ' || pair_id || ' ' || config FROM two_view_geometries ORDER BY pair_id",
      "SELECT 'sequence ' || name || ' ' || seq FROM sqlite_sequence ORDER BY name"};
  for (const char* query : queries) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, query, -1, &statement, nullptr) != SQLITE_OK) {
      lines.push_back(std::string("cannot read: ") + sqlite3_errmsg(db));
      continue;
    }
    while (sqlite3_step(statement) == SQLITE_ROW)
      lines.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return lines;
}

}  // namespace

// Two folders, a photo the engine could not read (in no share) and a photo
// of another size than its folder's first: every split of the photos into
// shares joins into the same database, the one that one extraction with a
// camera for each folder makes.
TEST(LocalBatchFeatureDatabase, EverySplitJoinsIntoOneExtractionsDatabase) {
  const std::vector<Photo> photos = {{"g1/p00000.jpg", 64, 48}, {"g1/p00001.jpg", 64, 48}, {"g1/p00003.jpg", 64, 48},
                                     {"g2/p00004.jpg", 32, 24}, {"g2/p00005.jpg", 48, 32}, {"g2/p00006.jpg", 32, 24}};
  std::vector<std::string> names;
  for (const Photo& photo : photos)
    names.push_back(photo.name);
  names.insert(names.begin() + 2, "g1/p00002.jpg");
  struct Case {
    const char* name;
    std::vector<std::size_t> shareSizes;
  };
  const Case cases[] = {{"one share", {6}},
                        {"a photo a share", {1, 1, 1, 1, 1, 1}},
                        {"uneven", {2, 3, 1}},
                        {"a share starting at the other size", {4, 2}}};
  std::vector<std::string> first;
  for (const Case& k : cases) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::vector<std::string> shares;
    std::size_t begin = 0;
    for (const std::size_t size : k.shareSizes) {
      shares.push_back(QDir(folder.path()).filePath(QStringLiteral("share-%1.db").arg(shares.size())).toStdString());
      ASSERT_TRUE(MakeShare(shares.back(), {photos.begin() + static_cast<std::ptrdiff_t>(begin),
                                            photos.begin() + static_cast<std::ptrdiff_t>(begin + size)}));
      begin += size;
    }
    const std::string joined = QDir(folder.path()).filePath(QStringLiteral("joined.db")).toStdString();
    std::string error;
    ASSERT_TRUE(CvbJoinFeatureShares(shares, names, joined, &error)) << k.name << ": " << error;
    const std::vector<std::string> dump = Dump(joined);
    if (first.empty()) {
      first = dump;
      // Ids in name order without the missing photo and the photo of
      // another size; a folder's camera from its first photo.
      for (const char* line :
           {"camera 1 2 64x48 from g1/p00000.jpg 1", "camera 2 2 32x24 from g2/p00004.jpg 1",
            "image 1 g1/p00000.jpg 1 0.5 -", "image 3 g1/p00003.jpg 1 0.5 -", "image 4 g2/p00004.jpg 2 0.5 -",
            "image 5 g2/p00006.jpg 2 0.5 -", "keypoints 5 3 6 points of g2/p00006.jpg",
            "descriptors 4 3 128 bytes of g2/p00004.jpg", "sequence cameras 2", "sequence images 5"})
        EXPECT_NE(std::find(dump.begin(), dump.end(), line), dump.end()) << line;
      EXPECT_EQ(std::count_if(dump.begin(), dump.end(), [](const std::string& l) { return l.rfind("image ", 0) == 0; }),
                5);
      EXPECT_EQ(
          std::count_if(dump.begin(), dump.end(), [](const std::string& l) { return l.rfind("camera ", 0) == 0; }), 2);
    } else {
      EXPECT_EQ(dump, first) << k.name;
    }
  }
}

// A full database of three photos of one folder (full.db) in a folder of
// the test's own.
class LocalBatchThreePhotoDatabase : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(MakeShare(path("full.db"), {{"g1/a.jpg", 64, 48}, {"g1/b.jpg", 64, 48}, {"g1/c.jpg", 64, 48}}));
  }
  std::string path(const char* name) const {
    return QDir(folder.path()).filePath(QString::fromLatin1(name)).toStdString();
  }
  QTemporaryDir folder;
};

// The mapper's database: every camera, image and keypoint; of a pair's
// verified matches those between keypoints of index a multiple of 4 where
// they are half the floor or more, else those between even keypoints where
// they reach the floor, else all; its geometry otherwise as it was. Matches
// whose count and blob disagree are refused.
TEST_F(LocalBatchThreePhotoDatabase, TheMappersDatabaseThinsTheMatchesOfStrongPairs) {
  // Pair 1-2: 8 matches, 3 of them even in both photos, 1 a multiple of 4;
  // pair 1-3: 4 matches, 1 even, none a multiple of 4; pair 2-3: none.
  const std::vector<std::uint32_t> strong = {0, 0, 1, 2, 2, 4, 3, 3, 4, 5, 6, 8, 8, 9, 9, 11};
  const std::vector<std::uint32_t> weak = {0, 1, 2, 2, 3, 4, 5, 5};
  const std::int64_t base = 2147483647;
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path("full.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO two_view_geometries VALUES (?, ?, 2, ?, ?)", -1, &insert, nullptr),
              SQLITE_OK);
    for (const auto& [pair, matches, config] :
         {std::tuple{base + 2, strong, 2}, std::tuple{base + 3, weak, 3}, std::tuple{2 * base + 3, weak, 1}}) {
      const bool none = config == 1;
      sqlite3_bind_int64(insert, 1, pair);
      sqlite3_bind_int64(insert, 2, none ? 0 : static_cast<sqlite3_int64>(matches.size() / 2));
      sqlite3_bind_blob(insert, 3, matches.data(), none ? 0 : static_cast<int>(matches.size() * 4), SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 4, config);
      EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
  }
  std::string error;
  const std::vector<std::uint32_t> strongEven = {0, 0, 2, 4, 6, 8}, strongFourth = {0, 0}, weakEven = {2, 2};
  const struct {
    int floor;
    std::vector<std::uint32_t> strong, weak;
  } cases[] = {{1, strongFourth, weakEven}, {2, strongFourth, weak}, {3, strongEven, weak}, {9, strong, weak}};
  for (const auto& c : cases) {
    const std::string mapping = path(("mapping-" + std::to_string(c.floor) + ".db").c_str());
    std::size_t kept = 0, total = 0;
    ASSERT_TRUE(CvbMakeMappingDatabase(path("full.db"), mapping, c.floor, &kept, &total, &error)) << error;
    EXPECT_EQ(total, 12u) << c.floor;
    EXPECT_EQ(kept, (c.strong.size() + c.weak.size()) / 2) << c.floor;
    const std::vector<std::string> dump = Dump(mapping);
    for (const char* line :
         {"camera 3 2 64x48 from g1/c.jpg 1", "image 2 g1/b.jpg 2 0.5 -", "keypoints 3 3 6 points of g1/c.jpg",
          "geometry 2147483649 2", "geometry 2147483650 3", "geometry 4294967297 1"})
      EXPECT_NE(std::find(dump.begin(), dump.end(), line), dump.end()) << line;
    for (const std::string& line : dump)
      EXPECT_NE(line.rfind("descriptors ", 0), 0u) << line;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(mapping.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* query = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT pair_id, rows, data FROM two_view_geometries ORDER BY pair_id", -1, &query,
                                 nullptr),
              SQLITE_OK);
    std::map<std::int64_t, std::vector<std::uint32_t>> read;
    while (sqlite3_step(query) == SQLITE_ROW) {
      const auto* data = static_cast<const std::uint32_t*>(sqlite3_column_blob(query, 2));
      const auto& matches = read[sqlite3_column_int64(query, 0)] =
          std::vector<std::uint32_t>(data, data + sqlite3_column_bytes(query, 2) / 4);
      EXPECT_EQ(static_cast<std::size_t>(sqlite3_column_int64(query, 1)), matches.size() / 2);
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    EXPECT_EQ(read[base + 2], c.strong) << c.floor;
    EXPECT_EQ(read[base + 3], c.weak) << c.floor;
    EXPECT_TRUE(read[2 * base + 3].empty());
  }

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path("full.db").c_str(), &db), SQLITE_OK);
  EXPECT_TRUE(Exec(db, "UPDATE two_view_geometries SET rows = 5 WHERE pair_id = 2147483649"));
  sqlite3_close(db);
  EXPECT_FALSE(CvbMakeMappingDatabase(path("full.db"), path("damaged.db"), 2, nullptr, nullptr, &error));
  EXPECT_NE(error.find("damaged"), std::string::npos) << error;
}

// Of the verified pairs, each photo's strongest, every so many of its
// others up to a count and those that keep the photos joined stay,
// whatever the photos' names and ids: six photos, the last two joined to
// the rest only by a weak pair, photo 3's two strongest pairs tied (the
// other photo of lower key wins), a pair without matches left as it is,
// and the raw matches untouched.
TEST(LocalBatchFeatureDatabase, EachPhotosStrongestPairsAShareOfTheOthersAndTheJoiningOnesStay) {
  const std::uint64_t keys[] = {900, 100, 300, 400, 500, 600};
  struct Link {
    int a, b, matches;
  };
  const Link links[] = {{0, 1, 50}, {0, 2, 40}, {0, 3, 30}, {1, 2, 45}, {2, 3, 20},
                        {1, 3, 30}, {4, 5, 60}, {3, 4, 5},  {0, 5, 0}};
  const std::int64_t base = 2147483647;
  // The photos' names, by photo, and the order of their image ids.
  const struct {
    const char* name;
    std::vector<std::string> names;
    std::vector<int> idOrder;
  } namings[] = {{"in order", {"g/a.jpg", "g/b.jpg", "g/c.jpg", "g/d.jpg", "g/e.jpg", "g/f.jpg"}, {0, 1, 2, 3, 4, 5}},
                 {"renamed", {"g/q.jpg", "g/z.jpg", "g/m.jpg", "g/b.jpg", "g/y.jpg", "g/a.jpg"}, {5, 3, 2, 0, 4, 1}}};
  // Photo 3's pairs in order: 1-3 (the tie), 0-3, 2-3, 3-4.
  const struct {
    int strongest, every, further;
    std::set<std::pair<int, int>> left;
  } cases[] = {{1, 0, 0, {{0, 1}, {1, 2}, {1, 3}, {4, 5}, {3, 4}, {0, 5}}},
               {2, 0, 0, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {4, 5}, {3, 4}, {0, 5}}},
               {1, 2, 9, {{0, 1}, {0, 3}, {1, 2}, {1, 3}, {2, 3}, {4, 5}, {3, 4}, {0, 5}}},
               {1, 1, 1, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {4, 5}, {3, 4}, {0, 5}}},
               {9, 0, 0, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 3}, {1, 3}, {4, 5}, {3, 4}, {0, 5}}}};
  for (const auto& c : cases)
    for (const auto& naming : namings) {
      const std::string label = naming.name + (" " + std::to_string(c.strongest) + "/" + std::to_string(c.every) +
                                               "/" + std::to_string(c.further));
      QTemporaryDir folder;
      ASSERT_TRUE(folder.isValid());
      const std::string path = QDir(folder.path()).filePath(QStringLiteral("full.db")).toStdString();
      std::vector<Photo> photos;
      std::vector<std::int64_t> id(6);
      for (std::size_t k = 0; k < naming.idOrder.size(); ++k) {
        photos.push_back({naming.names[static_cast<std::size_t>(naming.idOrder[k])], 64, 48});
        id[static_cast<std::size_t>(naming.idOrder[k])] = static_cast<std::int64_t>(k) + 1;
      }
      ASSERT_TRUE(MakeShare(path, photos));
      const auto pairId = [&](int a, int b) {
        const std::int64_t x = id[static_cast<std::size_t>(a)], y = id[static_cast<std::size_t>(b)];
        return std::min(x, y) * base + std::max(x, y);
      };
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
      for (const Link& link : links) {
        const std::string pair = std::to_string(pairId(link.a, link.b));
        EXPECT_TRUE(Exec(db, "INSERT INTO matches VALUES (" + pair + ", 1, 2, 'm')"));
        EXPECT_TRUE(Exec(db, "INSERT INTO two_view_geometries VALUES (" + pair + ", " + std::to_string(link.matches) +
                                 ", 2, 'g', " + (link.matches ? "2" : "1") + ")"));
      }
      sqlite3_close(db);
      std::map<std::string, std::uint64_t> byName;
      for (int p = 0; p < 6; ++p)
        byName[naming.names[static_cast<std::size_t>(p)]] = keys[p];
      std::size_t kept = 0, total = 0;
      std::string error;
      ASSERT_TRUE(CvbKeepPairs(path, c.strongest, c.every, c.further, byName, &kept, &total, &error)) << error;
      EXPECT_EQ(kept, c.left.size() - 1) << label;
      EXPECT_EQ(total, 8u) << label;
      std::set<std::pair<int, int>> left;
      std::size_t matches = 0;
      for (const std::string& line : Dump(path)) {
        if (line.rfind("match ", 0) == 0) ++matches;
        if (line.rfind("geometry ", 0) != 0) continue;
        const std::int64_t pair = std::stoll(line.substr(9));
        for (int a = 0; a < 6; ++a)
          for (int b = a + 1; b < 6; ++b)
            if (pairId(a, b) == pair) left.emplace(a, b);
      }
      EXPECT_EQ(left, c.left) << label;
      EXPECT_EQ(matches, std::size(links)) << label;
    }
  std::string error;
  EXPECT_FALSE(CvbKeepPairs("/nonexistent/full.db", 10, 0, 0, {}, nullptr, nullptr, &error));
  EXPECT_FALSE(error.empty());
}

// The triangulation's parts: three photos of four keypoints each (six
// values a keypoint, x and y first), matches joining them in four groups
// (two of two matches, two of one). Each part holds every camera and image,
// the keypoints' x and y, and of each pair the matches of its groups, dealt
// largest first to the part of fewest matches; no descriptors, no raw
// matches. Fewer parts where the groups or the matches are fewer; matches
// naming a keypoint an image does not have are refused.
TEST_F(LocalBatchThreePhotoDatabase, TheTriangulationsPartsHoldWholeGroupsOfMatches) {
  const std::int64_t base = 2147483647;
  using Matches = std::vector<std::uint32_t>;
  const std::map<std::int64_t, Matches> all = {
      {base + 2, {0, 0, 1, 1, 2, 2}}, {base + 3, {0, 0, 3, 3}}, {2 * base + 3, {1, 1}}};
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path("full.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE keypoints SET rows = 4, data = ? WHERE image_id = ?", -1, &insert, nullptr),
              SQLITE_OK);
    for (int image = 1; image <= 3; ++image) {
      std::vector<float> values;
      for (int k = 0; k < 4; ++k)
        values.insert(values.end(), {10.0f * image + k, 0.5f * k, 2, 0, 0, 2});
      sqlite3_bind_blob(insert, 1, values.data(), static_cast<int>(values.size() * 4), SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 2, image);
      EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO two_view_geometries VALUES (?, ?, 2, ?, 2)", -1, &insert, nullptr),
              SQLITE_OK);
    for (const auto& [pair, matches] : all) {
      sqlite3_bind_int64(insert, 1, pair);
      sqlite3_bind_int64(insert, 2, static_cast<sqlite3_int64>(matches.size() / 2));
      sqlite3_bind_blob(insert, 3, matches.data(), static_cast<int>(matches.size() * 4), SQLITE_TRANSIENT);
      EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    EXPECT_TRUE(Exec(db, "INSERT INTO matches VALUES (2147483649, 1, 2, 'raw')"));
    sqlite3_close(db);
  }
  // Each part's matches by pair, and its keypoints' values.
  const auto read = [](const std::string& database, std::map<std::int64_t, Matches>& matches,
                       std::vector<std::vector<float>>& keypoints) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* query = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT pair_id, rows, data, config FROM two_view_geometries", -1, &query, nullptr),
              SQLITE_OK);
    while (sqlite3_step(query) == SQLITE_ROW) {
      const auto* data = static_cast<const std::uint32_t*>(sqlite3_column_blob(query, 2));
      Matches& pair = matches[sqlite3_column_int64(query, 0)];
      pair.assign(data, data + sqlite3_column_bytes(query, 2) / 4);
      EXPECT_EQ(static_cast<std::size_t>(sqlite3_column_int64(query, 1)), pair.size() / 2);
      EXPECT_EQ(sqlite3_column_int(query, 3), 2);
    }
    sqlite3_finalize(query);
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT rows, cols, data FROM keypoints ORDER BY image_id", -1, &query, nullptr),
              SQLITE_OK);
    while (sqlite3_step(query) == SQLITE_ROW) {
      EXPECT_EQ(sqlite3_column_int(query, 0), 4);
      EXPECT_EQ(sqlite3_column_int(query, 1), 2);
      const auto* data = static_cast<const float*>(sqlite3_column_blob(query, 2));
      keypoints.emplace_back(data, data + sqlite3_column_bytes(query, 2) / 4);
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
  };
  const struct {
    const char* name;
    std::size_t targets, leastMatches;
    std::vector<std::map<std::int64_t, Matches>> parts;
  } cases[] = {
      {"two parts", 2, 1, {{{base + 2, {0, 0, 2, 2}}, {base + 3, {0, 0}}}, {{base + 2, {1, 1}}, {base + 3, {3, 3}}, {2 * base + 3, {1, 1}}}}},
      {"a group a part", 6, 1,
       {{{base + 2, {0, 0}}, {base + 3, {0, 0}}}, {{base + 2, {1, 1}}, {2 * base + 3, {1, 1}}}, {{base + 2, {2, 2}}},
        {{base + 3, {3, 3}}}}},
      {"too few matches for two", 2, 4, {all}},
      {"one part", 1, 1, {all}},
  };
  const std::vector<std::vector<float>> places = {{10, 0, 11, 0.5, 12, 1, 13, 1.5}, {20, 0, 21, 0.5, 22, 1, 23, 1.5},
                                                  {30, 0, 31, 0.5, 32, 1, 33, 1.5}};
  for (const auto& c : cases) {
    QTemporaryDir parts;
    ASSERT_TRUE(parts.isValid());
    std::vector<std::string> targets;
    for (std::size_t k = 0; k < c.targets; ++k)
      targets.push_back(QDir(parts.path()).filePath(QStringLiteral("part-%1.db").arg(k)).toStdString());
    CvbTriangulationSplit split;
    std::string error;
    ASSERT_TRUE(CvbSplitTriangulation(path("full.db"), targets, c.leastMatches, &split, &error)) << c.name << ": " << error;
    ASSERT_EQ(split.parts, c.parts.size()) << c.name;
    EXPECT_EQ(split.keypoints, 12u) << c.name;
    std::size_t largest = 0;
    for (std::size_t k = 0; k < c.targets; ++k) {
      EXPECT_EQ(QFileInfo::exists(QString::fromStdString(targets[k])), k < split.parts) << c.name << " " << k;
      if (k >= split.parts) continue;
      std::map<std::int64_t, Matches> matches;
      std::vector<std::vector<float>> keypoints;
      read(targets[k], matches, keypoints);
      EXPECT_EQ(matches, c.parts[k]) << c.name << " part " << k;
      EXPECT_EQ(keypoints, places) << c.name << " part " << k;
      std::size_t count = 0;
      for (const auto& [pair, of] : matches)
        count += of.size() / 2;
      largest = std::max(largest, count);
      const std::vector<std::string> dump = Dump(targets[k]);
      for (const char* line : {"camera 2 2 64x48 from g1/b.jpg 1", "image 3 g1/c.jpg 3 0.5 -"})
        EXPECT_NE(std::find(dump.begin(), dump.end(), line), dump.end()) << c.name << " " << line;
      for (const std::string& line : dump)
        EXPECT_TRUE(line.rfind("descriptors ", 0) != 0 && line.rfind("match ", 0) != 0) << c.name << " " << line;
    }
    EXPECT_EQ(split.largestMatches, largest) << c.name;
  }

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path("full.db").c_str(), &db), SQLITE_OK);
  const Matches beyond = {0, 0, 4, 1};
  sqlite3_stmt* update = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE two_view_geometries SET rows = 2, data = ? WHERE pair_id = 2147483650", -1,
                               &update, nullptr),
            SQLITE_OK);
  sqlite3_bind_blob(update, 1, beyond.data(), 16, SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(update), SQLITE_DONE);
  sqlite3_finalize(update);
  sqlite3_close(db);
  std::string error;
  CvbTriangulationSplit split;
  EXPECT_FALSE(CvbSplitTriangulation(path("full.db"), {path("damaged.db")}, 1, &split, &error));
  EXPECT_NE(error.find("damaged"), std::string::npos) << error;
  EXPECT_EQ(split.parts, 0u);
}
