/*
 * Builds, joins, thins and inspects the SQLite databases that hold the engine's photos, keypoints
 * and matches. Each public function opens its own connection; those that make a new database
 * attach the old one as "source", copy its schema and then its rows, while the others read or edit
 * a database in place. Two images are tied together by a pair id that packs both image ids, so
 * most steps decode it and look up both photos. A failed step returns false with its reason, and a
 * transaction left open by it is rolled back when the connection closes.
 */
#include "localbatch/CvbFeatureDatabase.h"

#include "localbatch/CvbError.h"
#include "localbatch/CvbParallel.h"
#include "localbatch/CvbTwoViewVerifier.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <numeric>
#include <queue>
#include <set>
#include <thread>
#include <tuple>
#include <utility>

namespace zp {
inline namespace localbatch {

namespace {

// Owns a connection. Statements on it must be destroyed first, since sqlite3_close refuses to
// close while one is alive, so declare the SqlFile before them. A failed open may still leave a
// handle, which the destructor closes too.
struct SqlFile {
  sqlite3* handle = nullptr;
  ~SqlFile() {
    if (handle) sqlite3_close(handle);
  }
};

// Owns one prepared statement. Prepare it once and don't copy it: a second Prepare would lose the
// first handle, and a copy would finalize the same handle twice.
class SqlStatement {
public:
  ~SqlStatement() {
    if (m_handle) sqlite3_finalize(m_handle);
  }
  bool Prepare(sqlite3* db, const std::string& sql) {
    return sqlite3_prepare_v2(db, sql.c_str(), -1, &m_handle, nullptr) == SQLITE_OK;
  }
  sqlite3_stmt* operator*() const { return m_handle; }

private:
  sqlite3_stmt* m_handle = nullptr;
};

bool Failed(sqlite3* db, const std::string& what, std::string* error) {
  // sqlite3_errmsg tells of the latest call on this connection, so call this right after the
  // failure and before other work on the database.
  return CvbFail(error, "cannot " + what + " the engine's features: " + std::string(sqlite3_errmsg(db)));
}

bool Exec(sqlite3* db, const std::string& sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
  // The message is allocated by SQLite, so it is copied into the string before it is freed;
  // sqlite3_free accepts null when there was none.
  const std::string text = message ? message : sqlite3_errmsg(db);
  sqlite3_free(message);
  return CvbFail(error, "cannot write the engine's features: " + text);
}

bool OpenNew(const std::string& path, SqlFile& db, std::string* error) {
  // An existing file is opened and not emptied, so the target should be new: the CREATE statements
  // of CopySchema fail on tables that are already there.
  if (sqlite3_open_v2(path.c_str(), &db.handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    return CvbFail(error, "cannot write the engine's features in " + path);
  // A work file: lost with the run if the machine stops.
  return Exec(db.handle, "PRAGMA synchronous = OFF", error);
}

bool Open(const std::string& path, SqlFile& db, std::string* error) {
  // Without the create flag, a missing file is an error here instead of a new, empty database.
  if (sqlite3_open_v2(path.c_str(), &db.handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
    return CvbFail(error, "cannot read the engine's features in " + path);
  return Exec(db.handle, "PRAGMA synchronous = OFF", error);
}

bool Attach(sqlite3* db, const std::string& path, std::string* error) {
  SqlStatement attach;
  // The path is bound as a parameter, so quotes in it need no escaping. The name "source" is
  // fixed, so a connection must detach one database before it attaches the next.
  if (!attach.Prepare(db, "ATTACH DATABASE ? AS source")) return Failed(db, "read", error);
  sqlite3_bind_text(*attach, 1, path.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(*attach) != SQLITE_DONE) return CvbFail(error, "cannot read the engine's features in " + path);
  return true;
}

bool Detach(sqlite3* db, std::string* error) { return Exec(db, "DETACH DATABASE source", error); }

// The tables and indices of the attached database, made in the main one.
bool CopySchema(sqlite3* db, std::string* error) {
  std::vector<std::string> statements;
  {
    SqlStatement query;
    // Indices that SQLite makes by itself have no sql text, and its own tables, named sqlite_...,
    // can't be created by hand, so both are left out. The rowid order puts a table before the
    // indices made on it later.
    if (!query.Prepare(db,
                       "SELECT sql FROM source.sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%' "
                       "ORDER BY rowid"))
      return Failed(db, "read", error);
    for (int step; (step = sqlite3_step(*query)) != SQLITE_DONE;) {
      if (step != SQLITE_ROW) return Failed(db, "read", error);
      statements.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(*query, 0)));
    }
  }
  // The stored text names no database, so each statement creates its table or index in main
  // although it was read from source.
  for (const std::string& statement : statements)
    if (!Exec(db, statement, error)) return false;
  return true;
}

// "INSERT INTO main.<table> SELECT <columns> FROM source.<table> WHERE
// <key> = ?1": the columns of the table in order, those named in replaced
// given as the parameters ?2, ?3, ...
bool CopyRowStatement(sqlite3* db, const std::string& table, const std::string& key,
                      const std::vector<std::string>& replaced, SqlStatement& out, std::string* error) {
  std::string columns;
  {
    SqlStatement info;
    if (!info.Prepare(db, "PRAGMA main.table_info(" + table + ")")) return Failed(db, "read", error);
    for (int step; (step = sqlite3_step(*info)) != SQLITE_DONE;) {
      if (step != SQLITE_ROW) return Failed(db, "read", error);
      const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(*info, 1));
      std::string column = "\"" + name + "\"";
      // Parameter numbers start at 2 because ?1 is the key. For images with image_id and camera_id
      // replaced, image_id becomes ?2 and camera_id ?3, wherever they stand in the table; the
      // other columns are copied by their quoted names.
      for (std::size_t k = 0; k < replaced.size(); ++k)
        if (replaced[k] == name) column = "?" + std::to_string(k + 2);
      columns += (columns.empty() ? "" : ", ") + column;
    }
  }
  if (columns.empty()) return CvbFail(error, "the engine's features have no table " + table);
  if (!out.Prepare(
          db, "INSERT INTO main." + table + " SELECT " + columns + " FROM source." + table + " WHERE " + key + " = ?1"))
    return Failed(db, "write", error);
  return true;
}

// Runs a statement that returns no rows and makes it ready for the next one, also after a failure.
// Clearing the bindings sets the parameters back to NULL, which callers use for columns they leave
// unbound, and lets go of buffers bound without a copy.
bool Run(sqlite3* db, const SqlStatement& statement, std::string* error) {
  const bool done = sqlite3_step(*statement) == SQLITE_DONE;
  sqlite3_reset(*statement);
  sqlite3_clear_bindings(*statement);
  return done || Failed(db, "write", error);
}

// The engine's pair id: the first image's id times this, plus the second's.
constexpr sqlite3_int64 kPairBase = 2147483647;

// The matches of a two-view geometry row whose columns `rows`, `cols` and
// `data` start at `column` (the pair id at 0); false, with the reason, when
// they disagree.
bool ReadMatches(sqlite3_stmt* row, int column, std::vector<std::uint32_t>& out, std::string* error) {
  const sqlite3_int64 rows = sqlite3_column_int64(row, column), cols = sqlite3_column_int64(row, column + 1);
  const void* data = sqlite3_column_blob(row, column + 2);
  const std::size_t bytes = static_cast<std::size_t>(sqlite3_column_bytes(row, column + 2));
  // A match is two 32-bit indices, so 5 rows need exactly 40 bytes. With no rows the column count
  // doesn't matter, but the blob must be empty.
  if (rows < 0 || (rows > 0 && cols != 2) || bytes != static_cast<std::size_t>(rows) * 2 * sizeof(std::uint32_t))
    return CvbFail(error,
                   "the engine's matches of pair " + std::to_string(sqlite3_column_int64(row, 0)) + " are damaged");
  out.resize(static_cast<std::size_t>(rows) * 2);
  // An empty blob comes back as a null pointer, which must not be given to memcpy.
  if (bytes > 0) std::memcpy(out.data(), data, bytes);
  return true;
}

// The places (x and y, the first two of each keypoint's values) of a
// keypoints row whose columns are image_id, rows, cols and data; false, with
// the reason, when they disagree.
bool ReadKeypointPlaces(sqlite3_stmt* row, std::vector<float>& places, std::string* error) {
  const sqlite3_int64 image = sqlite3_column_int64(row, 0);
  const sqlite3_int64 rows = sqlite3_column_int64(row, 1), cols = sqlite3_column_int64(row, 2);
  const std::size_t bytes = static_cast<std::size_t>(sqlite3_column_bytes(row, 3));
  // The byte count must fit rows and columns exactly, since the copy below trusts both. Keypoints
  // of 6 values and 3 rows need 72 bytes.
  if (rows < 0 || (rows > 0 && cols < 2) ||
      bytes != static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) * sizeof(float))
    return CvbFail(error, "the engine's keypoints of image " + std::to_string(image) + " are damaged");
  const auto* values = static_cast<const unsigned char*>(sqlite3_column_blob(row, 3));
  places.resize(static_cast<std::size_t>(rows) * 2);
  // Steps over whole keypoints and takes two floats of each: with 6 columns, keypoint 1 is read
  // from byte 24. memcpy is used because the blob need not be aligned for floats.
  for (std::size_t k = 0; k < places.size() / 2; ++k)
    std::memcpy(&places[2 * k], values + k * static_cast<std::size_t>(cols) * sizeof(float), 2 * sizeof(float));
  return true;
}

bool OpenToRead(const std::string& path, SqlFile& db, std::string* error) {
  if (sqlite3_open_v2(path.c_str(), &db.handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    return CvbFail(error, "cannot read the engine's features in " + path);
  return true;
}

// Disjoint sets of 0..n-1, each found under its root.
class Groups {
public:
  // Each element starts as its own root, so it is a set of one.
  explicit Groups(std::size_t n) : m_root(n) { std::iota(m_root.begin(), m_root.end(), std::size_t{0}); }
  // Halves the path while it climbs, by pointing each visited element at its grandparent, so later
  // searches are shorter. It therefore writes to the object and must not run on several threads at
  // once.
  std::size_t Find(std::size_t x) {
    while (m_root[x] != x)
      x = m_root[x] = m_root[m_root[x]];
    return x;
  }
  // Puts the set rooted at `root` under `under`, both roots.
  void Join(std::size_t root, std::size_t under) { m_root[root] = under; }

private:
  std::vector<std::size_t> m_root;
};

// The part before the last slash: "left/a.jpg" gives "left", and a name without a slash gives the
// empty string, which serves as a folder of its own.
std::string Folder(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

}  // namespace

bool CvbJoinFeatureShares(const std::vector<std::string>& shares, const std::vector<std::string>& names,
                          const std::string& target, std::string* error) {
  if (shares.empty()) return CvbFail(error, "the engine found no features");
  SqlFile db;
  if (!OpenNew(target, db, error)) return false;
  // The schema comes from the first share alone, so the other shares must have the same columns in
  // the tables copied below.
  if (!Attach(db.handle, shares.front(), error) || !CopySchema(db.handle, error) || !Detach(db.handle, error))
    return false;

  // Where each photo's rows are: its share, its image and camera ids there,
  // and the size of that camera.
  struct Found {
    std::size_t share;
    std::int64_t image, camera;
    std::int64_t width, height;
  };
  std::map<std::string, Found> found;
  for (std::size_t s = 0; s < shares.size(); ++s) {
    if (!Attach(db.handle, shares[s], error)) return false;
    {
      SqlStatement query;
      // The first pass over the shares only collects where the photos are, because the new ids
      // follow the order of names and not the order of the shares. The join drops an image whose
      // camera row is missing.
      if (!query.Prepare(db.handle,
                         "SELECT i.name, i.image_id, i.camera_id, c.width, c.height FROM source.images AS i "
                         "JOIN source.cameras AS c ON c.camera_id = i.camera_id"))
        return Failed(db.handle, "read", error);
      for (int step; (step = sqlite3_step(*query)) != SQLITE_DONE;) {
        if (step != SQLITE_ROW) return Failed(db.handle, "read", error);
        // A photo found in several shares is taken from the last of them, since a later entry
        // replaces the earlier one.
        found[reinterpret_cast<const char*>(sqlite3_column_text(*query, 0))] = {
            s, sqlite3_column_int64(*query, 1), sqlite3_column_int64(*query, 2), sqlite3_column_int64(*query, 3),
            sqlite3_column_int64(*query, 4)};
      }
    }
    if (!Detach(db.handle, error)) return false;
  }

  // The joined ids: images in the order of names, a folder's camera from its
  // first photo; a photo of another size than its folder's camera is left out.
  struct Camera {
    std::int64_t id, width, height;
  };
  struct Image {
    std::int64_t id, camera;
    const Found* from;
  };
  std::map<std::string, Camera> cameras;
  // The pointers lead into the found map, which is not changed after this point, so they stay
  // valid through the copying.
  std::vector<std::pair<const Found*, std::int64_t>> cameraSources;  // (first photo, joined camera id)
  std::vector<Image> images;
  for (const std::string& name : names) {
    const auto it = found.find(name);
    // A name without features is skipped and uses up no id, so the joined image ids run from 1
    // without gaps.
    if (it == found.end()) continue;
    const Found& photo = it->second;
    auto camera = cameras.find(Folder(name));
    if (camera == cameras.end()) {
      const std::int64_t id = static_cast<std::int64_t>(cameras.size()) + 1;
      camera = cameras.emplace(Folder(name), Camera{id, photo.width, photo.height}).first;
      cameraSources.emplace_back(&photo, id);
    } else if (camera->second.width != photo.width || camera->second.height != photo.height) {
      // One camera serves a whole folder and has one size. If the first photo of "left" is 4000 x
      // 3000, a later one of 3000 x 4000 gets no image row.
      continue;
    }
    images.push_back({static_cast<std::int64_t>(images.size()) + 1, camera->second.id, &photo});
  }

  for (std::size_t s = 0; s < shares.size(); ++s) {
    if (!Attach(db.handle, shares[s], error)) return false;
    {
      // The second pass copies the rows. The statements are made anew for each share, and their
      // block ends before the detach so that none still refers to the attached database.
      SqlStatement camera, image, keypoints, descriptors;
      if (!CopyRowStatement(db.handle, "cameras", "camera_id", {"camera_id"}, camera, error) ||
          !CopyRowStatement(db.handle, "images", "image_id", {"image_id", "camera_id"}, image, error) ||
          !CopyRowStatement(db.handle, "keypoints", "image_id", {"image_id"}, keypoints, error) ||
          !CopyRowStatement(db.handle, "descriptors", "image_id", {"image_id"}, descriptors, error) ||
          !Exec(db.handle, "BEGIN", error))
        return false;
      for (const auto& [photo, id] : cameraSources) {
        if (photo->share != s) continue;
        // The first parameter is the id in the share, the second the id in the joined database;
        // Run clears both afterwards.
        sqlite3_bind_int64(*camera, 1, photo->camera);
        sqlite3_bind_int64(*camera, 2, id);
        if (!Run(db.handle, camera, error)) return false;
      }
      for (const Image& joined : images) {
        if (joined.from->share != s) continue;
        sqlite3_bind_int64(*image, 1, joined.from->image);
        sqlite3_bind_int64(*image, 2, joined.id);
        sqlite3_bind_int64(*image, 3, joined.camera);
        // Keypoints and descriptors are keyed by image, so both take the same old and new image
        // id. If the share has no such row for the photo, the copy inserts nothing and still
        // succeeds.
        for (const SqlStatement* rows : {&keypoints, &descriptors}) {
          sqlite3_bind_int64(**rows, 1, joined.from->image);
          sqlite3_bind_int64(**rows, 2, joined.id);
        }
        if (!Run(db.handle, image, error) || !Run(db.handle, keypoints, error) || !Run(db.handle, descriptors, error))
          return false;
      }
      // Each share is committed by itself, so a later failure leaves the shares before it in the
      // target; the caller should take false as an unusable target.
      if (!Exec(db.handle, "COMMIT", error)) return false;
    }
    if (!Detach(db.handle, error)) return false;
  }
  return true;
}

bool CvbWriteVerifiedMatches(const std::string& database, const std::vector<std::string>& names,
                             const std::vector<CvbPairMatches>& matches, const CvbTwoViewOptions& options,
                             int threads, const std::atomic<bool>* cancel,
                             const std::function<void(double fraction)>& progress, std::string* error) {
  SqlFile db;
  if (!Open(database, db, error)) return false;
  std::map<sqlite3_int64, CvbTwoViewCamera> cameras;
  {
    SqlStatement query;
    if (!query.Prepare(db.handle, "SELECT camera_id, model, params, prior_focal_length FROM cameras"))
      return Failed(db.handle, "read", error);
    for (int step; (step = sqlite3_step(*query)) != SQLITE_DONE;) {
      if (step != SQLITE_ROW) return Failed(db.handle, "read", error);
      CvbTwoViewCamera camera;
      camera.model = sqlite3_column_int(*query, 1);
      // The parameters are a plain array of doubles, so the blob's size gives their number: 32
      // bytes are 4 parameters.
      camera.params.resize(static_cast<std::size_t>(sqlite3_column_bytes(*query, 2)) / sizeof(double));
      if (!camera.params.empty())
        std::memcpy(camera.params.data(), sqlite3_column_blob(*query, 2), camera.params.size() * sizeof(double));
      camera.priorFocal = sqlite3_column_int64(*query, 3) != 0;
      cameras[sqlite3_column_int64(*query, 0)] = std::move(camera);
    }
  }
  // Each image by name: its id and camera.
  std::map<std::string, std::pair<sqlite3_int64, sqlite3_int64>> images;
  {
    SqlStatement query;
    if (!query.Prepare(db.handle, "SELECT image_id, name, camera_id FROM images"))
      return Failed(db.handle, "read", error);
    for (int step; (step = sqlite3_step(*query)) != SQLITE_DONE;) {
      if (step != SQLITE_ROW) return Failed(db.handle, "read", error);
      images[reinterpret_cast<const char*>(sqlite3_column_text(*query, 1))] = {sqlite3_column_int64(*query, 0),
                                                                               sqlite3_column_int64(*query, 2)};
    }
  }
  // The pairs as the engine keys them: the lower image id first.
  struct Pair {
    sqlite3_int64 first, second;
    bool turned;
  };
  std::vector<Pair> pairs;
  std::map<sqlite3_int64, std::vector<float>> points;  // x, y of the keypoints of the images in pairs
  for (const CvbPairMatches& pair : matches) {
    // Turns an index into the name list into a name, or null when it is out of range, so that bad
    // indices and unknown names end in the same error below.
    const auto name = [&](int index) -> const std::string* {
      return index >= 0 && static_cast<std::size_t>(index) < names.size() ? &names[static_cast<std::size_t>(index)]
                                                                           : nullptr;
    };
    const std::string *a = name(pair.first), *b = name(pair.second);
    const auto first = a ? images.find(*a) : images.end(), second = b ? images.find(*b) : images.end();
    // One unknown photo, or a photo paired with itself, fails the whole call before anything is
    // written. Matches must therefore leave out photos that the database doesn't hold.
    if (first == images.end() || second == images.end() || first == second)
      return CvbFail(error, "matches between photos the engine's features do not have");
    // Images 7 and 3 are stored as the pair (3, 7) and marked as turned, so that the two indices
    // of each match are swapped later to fit.
    const bool turned = first->second.first > second->second.first;
    pairs.push_back({turned ? second->second.first : first->second.first,
                     turned ? first->second.first : second->second.first, turned});
    // Looking the ids up creates empty entries, so the keypoints are loaded just for images that
    // occur in a pair.
    points[first->second.first], points[second->second.first];
  }
  {
    SqlStatement query;
    if (!query.Prepare(db.handle, "SELECT rows, cols, data FROM keypoints WHERE image_id = ?"))
      return Failed(db.handle, "read", error);
    // An image without a keypoints row keeps its empty list; only a damaged row or a failed read
    // ends the call.
    for (auto& [image, place] : points) {
      sqlite3_bind_int64(*query, 1, image);
      const int step = sqlite3_step(*query);
      if (step == SQLITE_ROW) {
        const sqlite3_int64 rows = sqlite3_column_int64(*query, 0), cols = sqlite3_column_int64(*query, 1);
        const std::size_t bytes = static_cast<std::size_t>(sqlite3_column_bytes(*query, 2));
        if (rows < 0 || (rows > 0 && cols < 2) ||
            bytes != static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) * sizeof(float))
          return CvbFail(error, "the engine's keypoints of image " + std::to_string(image) + " are damaged");
        const auto* values = static_cast<const unsigned char*>(sqlite3_column_blob(*query, 2));
        place.resize(static_cast<std::size_t>(rows) * 2);
        for (std::size_t k = 0; k < place.size() / 2; ++k)
          std::memcpy(&place[2 * k], values + k * static_cast<std::size_t>(cols) * sizeof(float), 2 * sizeof(float));
      } else if (step != SQLITE_DONE) {
        return Failed(db.handle, "read", error);
      }
      // The statement is used again for the next image, and SQLite accepts a new binding only
      // after a reset.
      sqlite3_reset(*query);
    }
  }
  const auto cameraOf = [&](sqlite3_int64 image) {
    for (const auto& [name, found] : images)
      if (found.first == image) {
        const auto camera = cameras.find(found.second);
        return camera == cameras.end() ? CvbTwoViewCamera{} : camera->second;
      }
    return CvbTwoViewCamera{};
  };
  // Worked out before the workers start, so that they just read this map and the keypoints and
  // need no lock. An image whose camera isn't found gets a default camera.
  std::map<sqlite3_int64, CvbTwoViewCamera> cameraOfImage;
  for (const auto& [image, place] : points)
    cameraOfImage[image] = cameraOf(image);

  // Every pair verified on the worker threads, its seed its pair id; this
  // thread reports and watches for a cancellation (a flag a signal handler
  // may set: looked at every 100 ms).
  std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> raw(pairs.size());
  // Sized before the threads start: each worker writes only to the slots of its own pair, so the
  // results need no lock and keep the order of the pairs.
  std::vector<CvbTwoViewGeometry> verified(pairs.size());
  CvbWatchedCount done(pairs.size());
  // The loop runs on a thread of its own because this thread has to stay in Watch to report
  // progress and notice a cancellation.
  std::thread workers([&] {
    CvbForEachIndex(pairs.size(), 1, threads, [&](std::size_t p) {
      // After a stop the pairs that are left return at once, so the join below waits just for
      // those already being verified.
      if (done.Stopped()) return;
      const Pair& pair = pairs[p];
      // Pair p was made from matches[p], so the same index serves both lists.
      raw[p] = matches[p].matches;
      if (pair.turned)
        for (auto& [i, j] : raw[p])
          std::swap(i, j);
      verified[p] = CvbVerifyTwoView(points.at(pair.first), points.at(pair.second), raw[p],
                                     cameraOfImage.at(pair.first), cameraOfImage.at(pair.second), options,
                                     static_cast<std::uint64_t>(pair.first * kPairBase + pair.second));
      done.Done();
    });
  });
  const bool whole = done.Watch(cancel, progress);
  // The workers use local variables by reference, and destroying a running std::thread ends the
  // program, so the join must come before the return on cancellation. Nothing has been written by
  // then, and the database is as it was.
  workers.join();
  if (!whole) return CvbFail(error, "the computation was cancelled");

  // The rows as the engine writes them: the raw matches, and each pair's
  // geometry, without inliers nor matrices when degenerate, with no
  // relative pose.
  if (!pairs.empty()) {
    SqlStatement match, geometry;
    if (!match.Prepare(db.handle, "INSERT INTO matches (pair_id, rows, cols, data) VALUES (?, ?, 2, ?)") ||
        !geometry.Prepare(db.handle, "INSERT INTO two_view_geometries (pair_id, rows, cols, data, config, F, E, H, "
                                     "qvec, tvec) VALUES (?, ?, 2, ?, ?, ?, ?, ?, ?, ?)") ||
        !Exec(db.handle, "BEGIN", error))
      return Failed(db.handle, "write", error);
    const double qvec[4] = {0, -0.0, -0.0, -0.0}, tvec[3] = {-0.0, -0.0, -0.0};
    const auto bindMatches = [](sqlite3_stmt* statement, int column,
                                const std::vector<std::pair<std::int32_t, std::int32_t>>& list) {
      // The list of pairs is bound as one block of 32-bit values, which works only if a pair has
      // no padding.
      static_assert(sizeof(std::pair<std::int32_t, std::int32_t>) == 2 * sizeof(std::uint32_t));
      if (list.empty())
        sqlite3_bind_null(statement, column);
      else
        sqlite3_bind_blob(statement, column, list.data(), static_cast<int>(list.size() * 2 * sizeof(std::uint32_t)),
                          SQLITE_STATIC);
    };
    for (std::size_t p = 0; p < pairs.size(); ++p) {
      // For images 3 and 7 the id is 3 * 2147483647 + 7 = 6442450948. Dividing by the base gives 3
      // back and the remainder gives 7, as long as the second id is smaller than the base.
      const sqlite3_int64 id = pairs[p].first * kPairBase + pairs[p].second;
      sqlite3_bind_int64(*match, 1, id);
      sqlite3_bind_int64(*match, 2, static_cast<sqlite3_int64>(raw[p].size()));
      bindMatches(*match, 3, raw[p]);
      if (!Run(db.handle, match, error)) return false;
      const CvbTwoViewGeometry& g = verified[p];
      sqlite3_bind_int64(*geometry, 1, id);
      sqlite3_bind_int64(*geometry, 2, static_cast<sqlite3_int64>(g.inliers.size()));
      bindMatches(*geometry, 3, g.inliers);
      sqlite3_bind_int(*geometry, 4, static_cast<int>(g.config));
      // For a degenerate pair parameters 5 to 9 stay unbound and are written as NULL, because Run
      // cleared the values of the pair before.
      if (g.config != CvbTwoViewConfig::Degenerate) {
        sqlite3_bind_blob(*geometry, 5, g.F.data(), sizeof(g.F), SQLITE_STATIC);
        sqlite3_bind_blob(*geometry, 6, g.E.data(), sizeof(g.E), SQLITE_STATIC);
        sqlite3_bind_blob(*geometry, 7, g.H.data(), sizeof(g.H), SQLITE_STATIC);
        sqlite3_bind_blob(*geometry, 8, qvec, sizeof(qvec), SQLITE_STATIC);
        sqlite3_bind_blob(*geometry, 9, tvec, sizeof(tvec), SQLITE_STATIC);
      }
      if (!Run(db.handle, geometry, error)) return false;
    }
    if (!Exec(db.handle, "COMMIT", error)) return false;
  }
  if (progress) progress(1.0);
  return true;
}

bool CvbMakeMappingDatabase(const std::string& source, const std::string& target, int floor, std::size_t* kept,
                            std::size_t* total, std::string* error) {
  SqlFile db;
  // The order matters: the tables must exist before rows go in, and the attach comes before BEGIN.
  // SELECT * is enough because the copied schema has the same columns in the same order.
  // Descriptors and raw matches are not copied, so their tables stay empty.
  if (!OpenNew(target, db, error) || !Attach(db.handle, source, error) || !CopySchema(db.handle, error) ||
      !Exec(db.handle,
            "BEGIN; INSERT INTO main.cameras SELECT * FROM source.cameras; "
            "INSERT INTO main.images SELECT * FROM source.images; "
            "INSERT INTO main.keypoints SELECT * FROM source.keypoints",
            error))
    return false;
  std::size_t keptMatches = 0, totalMatches = 0;
  {
    SqlStatement pairs, copy;
    if (!pairs.Prepare(db.handle, "SELECT pair_id, rows, cols, data FROM source.two_view_geometries ORDER BY pair_id"))
      return Failed(db.handle, "read", error);
    // Only the match count and the match data are replaced; the configuration and matrices of the
    // pair are copied as they were found with all its matches.
    if (!CopyRowStatement(db.handle, "two_view_geometries", "pair_id", {"rows", "data"}, copy, error)) return false;
    std::vector<std::uint32_t> matches, thinned;
    for (int step; (step = sqlite3_step(*pairs)) != SQLITE_DONE;) {
      if (step != SQLITE_ROW) return Failed(db.handle, "read", error);
      const sqlite3_int64 pair = sqlite3_column_int64(*pairs, 0);
      if (!ReadMatches(*pairs, 1, matches, error)) return false;
      // Every fourth keypoint's matches where they are half the floor or
      // more, else every other one's where they reach the floor, else all.
      thinned = matches;
      // A floor below zero counts as zero. The first stride then needs no matches at all, so it is
      // accepted even when it picks none.
      const std::size_t least = static_cast<std::size_t>(std::max(floor, 0));
      // With a floor of 15, every fourth keypoint is used if at least 8 matches remain, else every
      // second one if at least 15 remain, else the full list.
      for (const auto& [stride, needed] : {std::pair{4u, (least + 1) / 2}, std::pair{2u, least}}) {
        std::vector<std::uint32_t> picked;
        // Both ends of a match must be multiples of the stride. The choice goes by keypoint number
        // and not by the match's place in the list, so a keypoint kept in one pair is also
        // eligible in the others, and chains over several photos can survive.
        for (std::size_t m = 0; m + 1 < matches.size(); m += 2)
          if (matches[m] % stride == 0 && matches[m + 1] % stride == 0)
            picked.insert(picked.end(), {matches[m], matches[m + 1]});
        if (picked.size() / 2 >= needed) {
          thinned = std::move(picked);
          break;
        }
      }
      totalMatches += matches.size() / 2;
      keptMatches += thinned.size() / 2;
      sqlite3_bind_int64(*copy, 1, pair);
      sqlite3_bind_int64(*copy, 2, static_cast<sqlite3_int64>(thinned.size() / 2));
      // Binding a null pointer would store NULL, so an empty list is stored as a blob of length
      // zero.
      if (thinned.empty())
        sqlite3_bind_zeroblob(*copy, 3, 0);
      else
        sqlite3_bind_blob(*copy, 3, thinned.data(), static_cast<int>(thinned.size() * sizeof(std::uint32_t)),
                          SQLITE_TRANSIENT);
      if (!Run(db.handle, copy, error)) return false;
    }
  }
  // SQLite won't detach a database that an open transaction uses, so the commit comes first.
  if (!Exec(db.handle, "COMMIT", error) || !Detach(db.handle, error)) return false;
  if (kept) *kept = keptMatches;
  if (total) *total = totalMatches;
  return true;
}

bool CvbSplitTriangulation(const std::string& source, const std::vector<std::string>& targets,
                           std::size_t leastMatches, CvbTriangulationSplit* split, std::string* error) {
  // Reset at the start, so a failed call leaves default values here and not those of an earlier
  // run.
  if (split) *split = {};
  if (targets.empty()) return CvbFail(error, "no database to triangulate in");
  SqlFile db;
  if (!OpenToRead(source, db, error)) return false;
  // Every keypoint numbered once, image after image in id order: each
  // image's first number and its count. The parts keep the keypoints'
  // places only (x and y, the first two of each keypoint's values), all the
  // triangulator reads of them.
  std::map<sqlite3_int64, std::pair<std::size_t, std::size_t>> numbered;
  std::vector<std::pair<sqlite3_int64, std::vector<float>>> places;
  std::size_t keypoints = 0;
  {
    SqlStatement query;
    if (!query.Prepare(db.handle, "SELECT image_id, rows, cols, data FROM keypoints ORDER BY image_id"))
      return Failed(db.handle, "read", error);
    for (int step; (step = sqlite3_step(*query)) != SQLITE_DONE;) {
      if (step != SQLITE_ROW) return Failed(db.handle, "read", error);
      const sqlite3_int64 image = sqlite3_column_int64(*query, 0);
      std::vector<float> place;
      if (!ReadKeypointPlaces(*query, place, error)) return false;
      const std::size_t rows = place.size() / 2;
      places.emplace_back(image, std::move(place));
      // With 100 keypoints in image 1 and 50 in image 2, keypoint 7 of image 2 has the number 107.
      // These numbers let one flat array serve the keypoints of all images.
      numbered[image] = {keypoints, rows};
      keypoints += rows;
    }
  }
  // The verified matches of each pair, as numbered keypoints.
  struct Pair {
    sqlite3_int64 id;
    std::vector<std::uint32_t> matches;  // the blob: index in the first image, in the second, ...
    std::size_t first, second;           // the images' first numbers
  };
  std::vector<Pair> pairs;
  {
    SqlStatement query;
    if (!query.Prepare(db.handle,
                       "SELECT pair_id, rows, cols, data FROM two_view_geometries WHERE rows > 0 ORDER BY pair_id"))
      return Failed(db.handle, "read", error);
    for (int step; (step = sqlite3_step(*query)) != SQLITE_DONE;) {
      if (step != SQLITE_ROW) return Failed(db.handle, "read", error);
      const sqlite3_int64 id = sqlite3_column_int64(*query, 0);
      // The quotient is the first image's id and the remainder the second's; a pair of images
      // without a keypoints row counts as damaged.
      const auto first = numbered.find(id / kPairBase), second = numbered.find(id % kPairBase);
      const std::string damaged = "the engine's matches of pair " + std::to_string(id) + " are damaged";
      if (id < 0 || first == numbered.end() || second == numbered.end()) return CvbFail(error, damaged);
      Pair pair{id, {}, first->second.first, second->second.first};
      if (!ReadMatches(*query, 1, pair.matches, error)) return false;
      // The indices are checked against each image's own count. One that is too large would
      // otherwise fall among the numbers of the next image and join unrelated points.
      for (std::size_t m = 0; m < pair.matches.size(); m += 2)
        if (pair.matches[m] >= first->second.second || pair.matches[m + 1] >= second->second.second)
          return CvbFail(error, damaged);
      pairs.push_back(std::move(pair));
    }
  }
  // The groups: keypoints joined by matches, each under its lowest number.
  Groups joined(keypoints);
  for (const Pair& pair : pairs)
    for (std::size_t m = 0; m < pair.matches.size(); m += 2) {
      const std::size_t a = joined.Find(pair.first + pair.matches[m]),
                        b = joined.Find(pair.second + pair.matches[m + 1]);
      // Putting the higher root under the lower keeps the lowest number of a group as its root,
      // whatever the order of the matches.
      if (a != b) joined.Join(std::max(a, b), std::min(a, b));
    }
  std::vector<std::size_t> matchesOf(keypoints, 0);
  // A match is counted once, at the root of its first keypoint; the second has the same root by
  // now. A value above zero therefore marks the root of a group with matches.
  for (const Pair& pair : pairs)
    for (std::size_t m = 0; m < pair.matches.size(); m += 2)
      ++matchesOf[joined.Find(pair.first + pair.matches[m])];
  std::vector<std::size_t> groups;
  for (std::size_t k = 0; k < keypoints; ++k)
    if (matchesOf[k] > 0) groups.push_back(k);
  // Groups of equal size keep their order by lowest number, so the split comes out the same for
  // the same input.
  std::stable_sort(groups.begin(), groups.end(),
                   [&](std::size_t x, std::size_t y) { return matchesOf[x] > matchesOf[y]; });
  std::size_t matches = 0;
  for (const Pair& pair : pairs)
    matches += pair.matches.size() / 2;
  // With 1000 matches, at least 300 for each part and 8 targets, there are 3 parts, and the other
  // 5 targets aren't touched. There are never more parts than groups unless there are no matches,
  // which still gives one part. The clamp needs at least one target, as checked at the start.
  const std::size_t parts =
      std::clamp<std::size_t>(std::min(groups.size(), matches / std::max<std::size_t>(leastMatches, 1)), 1,
                              targets.size());
  // Largest first to the part of fewest matches.
  std::vector<std::uint32_t> partOf(keypoints, 0);
  using Load = std::pair<std::size_t, std::size_t>;  // matches, part
  // The part with the fewest matches is on top, and the lower part number wins a tie. Groups of
  // 50, 30, 20 and 10 over two parts go to 0, 1, 1 and 0, which makes loads of 60 and 50.
  std::priority_queue<Load, std::vector<Load>, std::greater<Load>> loads;
  for (std::size_t k = 0; k < parts; ++k)
    loads.push({0, k});
  for (const std::size_t group : groups) {
    const auto [load, part] = loads.top();
    loads.pop();
    partOf[group] = static_cast<std::uint32_t>(part);
    loads.push({load + matchesOf[group], part});
  }
  // Until now only the roots had a part. Writing it to the other members too means that the
  // threads below read a plain array and don't call Find, which changes the groups. Keypoints
  // without matches stay in part 0.
  for (std::size_t k = 0; k < keypoints; ++k)
    partOf[k] = partOf[joined.Find(k)];
  std::vector<std::string> failures(parts);
  CvbForEachIndex(parts, 1, 0, [&](std::size_t k) {
    // Each part has its own connection, target and failure text; what the threads share is just
    // read, so no lock is needed.
    std::string* failure = &failures[k];
    SqlFile part;
    if (!OpenNew(targets[k], part, failure) || !Attach(part.handle, source, failure) ||
        !CopySchema(part.handle, failure) ||
        !Exec(part.handle,
              "BEGIN; INSERT INTO main.cameras SELECT * FROM source.cameras; "
              "INSERT INTO main.images SELECT * FROM source.images",
              failure))
      return;
    SqlStatement keypointCopy, copy;
    // For keypoints the column count is replaced together with the data, since the stored places
    // have two values each whatever the source had.
    if (!CopyRowStatement(part.handle, "keypoints", "image_id", {"cols", "data"}, keypointCopy, failure) ||
        !CopyRowStatement(part.handle, "two_view_geometries", "pair_id", {"rows", "data"}, copy, failure))
      return;
    // Each part gets the keypoints of all images, also those it has no matches for, so the indices
    // in the match lists stay valid without renumbering.
    for (const auto& [image, place] : places) {
      sqlite3_bind_int64(*keypointCopy, 1, image);
      sqlite3_bind_int64(*keypointCopy, 2, 2);
      if (place.empty())
        sqlite3_bind_zeroblob(*keypointCopy, 3, 0);
      else
        sqlite3_bind_blob(*keypointCopy, 3, place.data(), static_cast<int>(place.size() * sizeof(float)),
                          SQLITE_STATIC);
      if (!Run(part.handle, keypointCopy, failure)) return;
    }
    std::vector<std::uint32_t> kept;
    for (const Pair& pair : pairs) {
      kept.clear();
      // The first keypoint decides alone, because both ends of a match are in one group and so in
      // one part. A group is never cut, and each match lands in exactly one part.
      for (std::size_t m = 0; m < pair.matches.size(); m += 2)
        if (partOf[pair.first + pair.matches[m]] == k)
          kept.insert(kept.end(), {pair.matches[m], pair.matches[m + 1]});
      // A pair with no matches in this part gets no row here.
      if (kept.empty()) continue;
      sqlite3_bind_int64(*copy, 1, pair.id);
      sqlite3_bind_int64(*copy, 2, static_cast<sqlite3_int64>(kept.size() / 2));
      // Copied by SQLite, as the buffer is filled again for the next pair.
      sqlite3_bind_blob(*copy, 3, kept.data(), static_cast<int>(kept.size() * sizeof(std::uint32_t)),
                        SQLITE_TRANSIENT);
      if (!Run(part.handle, copy, failure)) return;
    }
    if (Exec(part.handle, "COMMIT", failure)) Detach(part.handle, failure);
  });
  // Failures are looked at in the order of the parts after all have finished, so the reason
  // reported doesn't depend on which thread failed first.
  for (const std::string& failure : failures)
    if (!failure.empty()) return CvbFail(error, failure);
  if (split) {
    split->parts = parts;
    split->keypoints = keypoints;
    // The queue still holds the final load of each part; emptying it gives the largest.
    for (; !loads.empty(); loads.pop())
      split->largestMatches = std::max(split->largestMatches, loads.top().first);
  }
  return true;
}

bool CvbKeepPairs(const std::string& database, int strongest, int every, int further,
                  const std::map<std::string, std::uint64_t>& keys, std::size_t* kept, std::size_t* total,
                  std::string* error) {
  SqlFile db;
  if (!Open(database, db, error)) return false;
  // The photos by image id: each one's place in `photos`, its key and name.
  struct Photo {
    std::uint64_t key;
    std::string name;
  };
  std::vector<Photo> photos;
  std::map<sqlite3_int64, std::size_t> byId;
  {
    SqlStatement query;
    if (!query.Prepare(db.handle, "SELECT image_id, name FROM images")) return Failed(db.handle, "read", error);
    for (int step; (step = sqlite3_step(*query)) != SQLITE_DONE;) {
      if (step != SQLITE_ROW) return Failed(db.handle, "read", error);
      const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(*query, 1));
      const auto key = keys.find(name);
      // Pairs refer to photos by their place in the list, which serves as an index for the arrays
      // and groups below. A photo without a key gets 0 and is then told apart by name.
      byId[sqlite3_column_int64(*query, 0)] = photos.size();
      photos.push_back({key == keys.end() ? 0 : key->second, name});
    }
  }
  // The verified pairs: matches, the two photos, the engine's pair id.
  struct Pair {
    sqlite3_int64 matches;
    std::size_t first, second;
    sqlite3_int64 id;
  };
  std::vector<Pair> pairs;
  {
    SqlStatement query;
    if (!query.Prepare(db.handle, "SELECT pair_id, rows FROM two_view_geometries WHERE rows > 0"))
      return Failed(db.handle, "read", error);
    for (int step; (step = sqlite3_step(*query)) != SQLITE_DONE;) {
      if (step != SQLITE_ROW) return Failed(db.handle, "read", error);
      const sqlite3_int64 id = sqlite3_column_int64(*query, 0);
      // Undoes the packing of the pair id; both photos must be in the images table, or the call
      // fails before anything is deleted.
      const auto first = byId.find(id / kPairBase), second = byId.find(id % kPairBase);
      if (id < 0 || first == byId.end() || second == byId.end())
        return CvbFail(error, "the engine's pair " + std::to_string(id) + " joins photos it does not have");
      pairs.push_back({sqlite3_column_int64(*query, 1), first->second, second->second, id});
    }
  }
  // Orders photos by key and then by name, and not by image id, so that ties between equally
  // strong pairs don't depend on how the ids were given out.
  const auto photoBefore = [&](std::size_t x, std::size_t y) {
    return std::tie(photos[x].key, photos[x].name) < std::tie(photos[y].key, photos[y].name);
  };
  std::vector<bool> keep(pairs.size(), false);
  // Each photo's strongest pairs and every `every`-th of the others, up to
  // `further` of them.
  std::vector<std::vector<std::size_t>> ofPhoto(photos.size());
  // Each pair is listed under both of its photos, and it is enough that one of them chooses it.
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    ofPhoto[pairs[p].first].push_back(p);
    ofPhoto[pairs[p].second].push_back(p);
  }
  for (std::size_t photo = 0; photo < photos.size(); ++photo) {
    std::vector<std::size_t>& own = ofPhoto[photo];
    const auto other = [&](std::size_t p) { return pairs[p].first == photo ? pairs[p].second : pairs[p].first; };
    std::sort(own.begin(), own.end(), [&](std::size_t x, std::size_t y) {
      if (pairs[x].matches != pairs[y].matches) return pairs[x].matches > pairs[y].matches;
      return photoBefore(other(x), other(y));
    });
    // With strongest 3, every 2 and further 2, the limit is 3 + 2 * 2 = 7. Places 0, 1 and 2 are
    // kept, then places 4 and 6. Negative values count as zero.
    const std::size_t first = static_cast<std::size_t>(std::max(strongest, 0));
    const std::size_t step = static_cast<std::size_t>(std::max(every, 0));
    const std::size_t most = step > 0 ? first + step * static_cast<std::size_t>(std::max(further, 0)) : first;
    // With a step of zero the limit equals the number of strongest pairs, so the remainder is not
    // computed and there is no division by zero.
    for (std::size_t k = 0; k < own.size() && k < most; ++k)
      if (k < first || (k - first) % step == step - 1) keep[own[k]] = true;
  }
  // A spanning forest of the strongest pairs (Kruskal's).
  std::vector<std::size_t> order(pairs.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // The two photos of a pair in a fixed order, so that the comparison doesn't depend on which one
  // has the lower image id.
  const auto lowHigh = [&](std::size_t p) {
    return photoBefore(pairs[p].first, pairs[p].second) ? std::pair{pairs[p].first, pairs[p].second}
                                                        : std::pair{pairs[p].second, pairs[p].first};
  };
  std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    if (pairs[x].matches != pairs[y].matches) return pairs[x].matches > pairs[y].matches;
    const auto [xl, xh] = lowHigh(x);
    const auto [yl, yh] = lowHigh(y);
    if (xl != yl) return photoBefore(xl, yl);
    return photoBefore(xh, yh);
  });
  Groups joined(photos.size());
  // Going from the strongest pair down, a pair is kept when it links two groups that aren't linked
  // yet. Photos that were connected through verified pairs thus stay connected, even when the
  // choice above dropped the pairs between them.
  for (const std::size_t p : order) {
    const std::size_t a = joined.Find(pairs[p].first), b = joined.Find(pairs[p].second);
    if (a == b) continue;
    joined.Join(a, b);
    keep[p] = true;
  }
  {
    SqlStatement remove;
    if (!remove.Prepare(db.handle, "DELETE FROM two_view_geometries WHERE pair_id = ?") ||
        !Exec(db.handle, "BEGIN", error))
      return Failed(db.handle, "write", error);
    // Only the verified geometry of a dropped pair is deleted; its raw matches stay in their
    // table. One transaction covers the deletions, so a failure leaves all pairs in place.
    for (std::size_t p = 0; p < pairs.size(); ++p) {
      if (keep[p]) continue;
      sqlite3_bind_int64(*remove, 1, pairs[p].id);
      if (!Run(db.handle, remove, error)) return false;
    }
    if (!Exec(db.handle, "COMMIT", error)) return false;
  }
  if (kept) *kept = static_cast<std::size_t>(std::count(keep.begin(), keep.end(), true));
  if (total) *total = pairs.size();
  return true;
}

bool CvbReadPlacementEvidence(const std::string& database, CvbPlacementEvidence* evidence, std::string* error) {
  SqlFile db;
  if (!OpenToRead(database, db, error)) return false;
  // Filled as a local value and handed over at the end, so a failed call leaves the caller's
  // evidence unchanged. That pointer must not be null.
  CvbPlacementEvidence found;
  // Each image's keypoint positions (x, y), none for an image without.
  std::map<sqlite3_int64, std::vector<float>> points;
  {
    SqlStatement query;
    if (!query.Prepare(db.handle, "SELECT image_id FROM images")) return Failed(db.handle, "read", error);
    for (int step; (step = sqlite3_step(*query)) != SQLITE_DONE;) {
      if (step != SQLITE_ROW) return Failed(db.handle, "read", error);
      // Creates an empty entry for each image, so photos without keypoints count as zero in the
      // median instead of being left out.
      points[sqlite3_column_int64(*query, 0)];
    }
  }
  {
    SqlStatement query;
    if (!query.Prepare(db.handle, "SELECT image_id, rows, cols, data FROM keypoints"))
      return Failed(db.handle, "read", error);
    for (int step; (step = sqlite3_step(*query)) != SQLITE_DONE;) {
      if (step != SQLITE_ROW) return Failed(db.handle, "read", error);
      std::vector<float> place;
      if (!ReadKeypointPlaces(*query, place, error)) return false;
      const auto known = points.find(sqlite3_column_int64(*query, 0));
      // Keypoints of an image that isn't in the images table are ignored. A row with no keypoints
      // still counts as recorded.
      if (known == points.end()) continue;
      ++found.recorded;
      known->second = std::move(place);
    }
  }
  std::vector<std::size_t> counts;
  for (const auto& [image, place] : points)
    counts.push_back(place.size() / 2);
  found.photos = counts.size();
  found.features = std::accumulate(counts.begin(), counts.end(), std::size_t{0});
  if (!counts.empty()) {
    // Puts just the middle element in its place, which is cheaper than a full sort. For an even
    // number it is the upper of the two: 100, 300, 500 and 900 give 500.
    std::nth_element(counts.begin(), counts.begin() + static_cast<std::ptrdiff_t>(counts.size() / 2), counts.end());
    found.medianFeatures = counts[counts.size() / 2];
  }
  {
    SqlStatement query;
    if (!query.Prepare(db.handle, "SELECT pair_id, rows, cols, data FROM two_view_geometries WHERE rows > 0"))
      return Failed(db.handle, "read", error);
    std::vector<std::uint32_t> matches;
    std::vector<double> moves;
    for (int step; (step = sqlite3_step(*query)) != SQLITE_DONE;) {
      if (step != SQLITE_ROW) return Failed(db.handle, "read", error);
      if (!ReadMatches(*query, 1, matches, error)) return false;
      const sqlite3_int64 id = sqlite3_column_int64(*query, 0);
      const auto first = points.find(id / kPairBase), second = points.find(id % kPairBase);
      if (id < 0 || first == points.end() || second == points.end())
        return CvbFail(error, "the engine's pair " + std::to_string(id) + " joins photos it does not have");
      moves.clear();
      for (std::size_t k = 0; k + 1 < matches.size(); k += 2) {
        const std::size_t a = matches[k], b = matches[k + 1];
        // Checks the place of the y value, the later of the two, so x is in range as well.
        if (2 * a + 1 >= first->second.size() || 2 * b + 1 >= second->second.size())
          return CvbFail(error, "the engine's matches of pair " + std::to_string(id) + " are damaged");
        // How far the point moves between the two photos, in the units of the keypoint places. The
        // values are widened to double before the subtraction.
        moves.push_back(std::hypot(double{second->second[2 * b]} - first->second[2 * a],
                                   double{second->second[2 * b + 1]} - first->second[2 * a + 1]));
      }
      if (moves.empty()) continue;
      ++found.verifiedPairs;
      std::nth_element(moves.begin(), moves.begin() + static_cast<std::ptrdiff_t>(moves.size() / 2), moves.end());
      // The median keeps a few wrong matches from hiding a still pair: moves of 0.1, 0.2, 0.2, 40
      // and 300 give 0.2, where the mean would be about 68.
      if (moves[moves.size() / 2] <= CvbPlacementEvidence::kStillPixels) ++found.stillPairs;
    }
  }
  *evidence = found;
  return true;
}

}  // namespace localbatch
}  // namespace zp
