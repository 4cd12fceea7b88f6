#include "localbatch/CvbFeatureMatcher.h"

#include "framework/CdnSystemInfo.h"
#include "localbatch/CvbError.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <thread>

namespace zp {
inline namespace localbatch {

namespace {

constexpr int kDimensions = 128;
// The engine stores unit descriptors scaled by 512 and rounded to bytes.
constexpr double kDotScale = 1.0 / (512.0 * 512.0);

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("O3")
#endif
// Integer dot product of two descriptors widened to 16 bits (exact; the
// compiler turns it into multiply-add vector instructions).
std::int32_t Dot(const std::int16_t* a, const std::int16_t* b) {
  std::int32_t sum = 0;
  for (int k = 0; k < kDimensions; ++k)
    sum += static_cast<std::int32_t>(a[k]) * static_cast<std::int32_t>(b[k]);
  return sum;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

struct Nearest {
  std::int32_t index = -1;
  std::int32_t best = std::numeric_limits<std::int32_t>::min();
  std::int32_t second = std::numeric_limits<std::int32_t>::min();
  // The first of equal dots wins, so the result follows the features' order.
  void Offer(std::int32_t dot, std::int32_t candidate) {
    if (dot > best) {
      second = best;
      best = dot;
      index = candidate;
    } else if (dot > second) {
      second = dot;
    }
  }
};

double Angle(std::int32_t dot) {
  if (dot == std::numeric_limits<std::int32_t>::min()) return M_PI;
  return std::acos(std::clamp(dot * kDotScale, -1.0, 1.0));
}

// The nearest feature when it passes the distance and ratio tests, else -1.
std::int32_t Accepted(const Nearest& n, const CvbMatchOptions& options) {
  if (n.index < 0) return -1;
  const double best = Angle(n.best), second = Angle(n.second);
  if (best > options.maxDistance || best >= options.maxRatio * second) return -1;
  return n.index;
}

std::vector<std::int16_t> Widen(const CvbDescriptors& d) {
  return std::vector<std::int16_t>(d.data.begin(), d.data.begin() + static_cast<std::ptrdiff_t>(d.count) * kDimensions);
}

struct Database {
  sqlite3* handle = nullptr;
  ~Database() {
    if (handle) sqlite3_close(handle);
  }
};

struct Statement {
  sqlite3_stmt* handle = nullptr;
  ~Statement() {
    if (handle) sqlite3_finalize(handle);
  }
};

bool ReadDescriptors(const std::string& path, const std::vector<std::string>& names, std::vector<CvbDescriptors>& out,
                     std::string* error) {
  Database db;
  if (sqlite3_open_v2(path.c_str(), &db.handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    return CvbFail(error, "cannot read the engine's features in " + path);
  Statement query;
  if (sqlite3_prepare_v2(db.handle,
                         "SELECT d.rows, d.cols, d.data FROM images AS i JOIN descriptors AS d "
                         "ON d.image_id = i.image_id WHERE i.name = ?",
                         -1, &query.handle, nullptr) != SQLITE_OK)
    return CvbFail(error, "cannot read the engine's features: " + std::string(sqlite3_errmsg(db.handle)));
  out.assign(names.size(), {});
  for (std::size_t i = 0; i < names.size(); ++i) {
    sqlite3_reset(query.handle);
    sqlite3_bind_text(query.handle, 1, names[i].c_str(), -1, SQLITE_TRANSIENT);
    const int step = sqlite3_step(query.handle);
    if (step == SQLITE_DONE) continue;
    if (step != SQLITE_ROW)
      return CvbFail(error, "cannot read the engine's features: " + std::string(sqlite3_errmsg(db.handle)));
    const std::int64_t rows = sqlite3_column_int64(query.handle, 0), cols = sqlite3_column_int64(query.handle, 1);
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(query.handle, 2));
    const std::int64_t size = sqlite3_column_bytes(query.handle, 2);
    if (rows < 0 || rows > (1 << 24) || (rows > 0 && (cols != kDimensions || size != rows * kDimensions || !bytes)))
      return CvbFail(error, "the engine's features of " + names[i] + " are not 128-byte descriptors");
    out[i].count = static_cast<int>(rows);
    out[i].data.assign(bytes, bytes + size);
  }
  return true;
}

}  // namespace

std::vector<std::pair<std::int32_t, std::int32_t>> CvbMatchDescriptors(const CvbDescriptors& a,
                                                                       const CvbDescriptors& b,
                                                                       const CvbMatchOptions& options) {
  std::vector<std::pair<std::int32_t, std::int32_t>> matches;
  if (a.count == 0 || b.count == 0) return matches;
  const std::vector<std::int16_t> wa = Widen(a), wb = Widen(b);
  std::vector<Nearest> ofA(static_cast<std::size_t>(a.count)), ofB(static_cast<std::size_t>(b.count));
  for (std::int32_t i = 0; i < a.count; ++i) {
    const std::int16_t* da = wa.data() + static_cast<std::ptrdiff_t>(i) * kDimensions;
    Nearest& row = ofA[static_cast<std::size_t>(i)];
    for (std::int32_t j = 0; j < b.count; ++j) {
      const std::int32_t dot = Dot(da, wb.data() + static_cast<std::ptrdiff_t>(j) * kDimensions);
      row.Offer(dot, j);
      ofB[static_cast<std::size_t>(j)].Offer(dot, i);
    }
  }
  for (std::int32_t i = 0; i < a.count; ++i) {
    const std::int32_t j = Accepted(ofA[static_cast<std::size_t>(i)], options);
    if (j >= 0 && Accepted(ofB[static_cast<std::size_t>(j)], options) == i) matches.emplace_back(i, j);
  }
  return matches;
}

std::vector<std::pair<int, int>> CvbMatchPairs(int photos, int exhaustiveLimit, int overlap) {
  std::vector<std::pair<int, int>> pairs;
  const bool exhaustive = photos <= exhaustiveLimit;
  for (int i = 0; i < photos; ++i)
    for (int j = i + 1; j < photos && (exhaustive || j - i <= overlap); ++j)
      pairs.emplace_back(i, j);
  return pairs;
}

bool CvbMatchDatabase(const std::string& database, const std::vector<std::string>& names,
                      const std::vector<std::pair<int, int>>& pairs, const std::string& listPath,
                      const CvbMatchOptions& options, const std::atomic<bool>* cancel,
                      const std::function<void(double fraction)>& progress, std::string* error) {
  std::vector<CvbDescriptors> descriptors;
  if (!ReadDescriptors(database, names, descriptors, error)) return false;
  std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> results(pairs.size());
  std::atomic<std::size_t> next{0}, done{0};
  std::atomic<bool> stop{false};
  auto worker = [&] {
    for (std::size_t p; !stop.load() && (p = next.fetch_add(1)) < pairs.size();) {
      const auto [i, j] = pairs[p];
      results[p] = CvbMatchDescriptors(descriptors[static_cast<std::size_t>(i)],
                                       descriptors[static_cast<std::size_t>(j)], options);
      done.fetch_add(1);
    }
  };
  const unsigned wanted = static_cast<unsigned>( options.threads > 0 ? options.threads : std::max(1, CdnProcessorCount()));
  const unsigned count = std::max(1u, std::min<unsigned>(wanted, static_cast<unsigned>(pairs.size())));
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < count; ++t)
    threads.emplace_back(worker);
  // This thread reports and watches for a cancellation.
  while (done.load() < pairs.size()) {
    if (cancel && cancel->load()) {
      stop.store(true);
      break;
    }
    if (progress) progress(static_cast<double>(done.load()) / static_cast<double>(pairs.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (std::thread& thread : threads)
    thread.join();
  if (stop.load()) return CvbFail(error, "the computation was cancelled");

  std::FILE* file = std::fopen(listPath.c_str(), "w");
  if (!file) return CvbFail(error, "cannot write " + listPath);
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    if (results[p].empty()) continue;
    std::fprintf(file, "%s %s\n", names[static_cast<std::size_t>(pairs[p].first)].c_str(),
                 names[static_cast<std::size_t>(pairs[p].second)].c_str());
    for (const auto& [i, j] : results[p])
      std::fprintf(file, "%d %d\n", i, j);
    std::fputc('\n', file);
  }
  const bool written = std::ferror(file) == 0;
  if (std::fclose(file) != 0 || !written) return CvbFail(error, "cannot write " + listPath);
  if (progress) progress(1.0);
  return true;
}

}  // namespace localbatch
}  // namespace zp
