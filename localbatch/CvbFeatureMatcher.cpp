#include "localbatch/CvbFeatureMatcher.h"

#include "framework/CdnSystemInfo.h"
#include "localbatch/CvbError.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <memory>
#include <thread>

#if defined(__x86_64__) && defined(__GNUC__)
#define CVB_MATCH_VNNI 1
#include <immintrin.h>
#endif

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

// Every feature's nearest and second nearest of the other photo: ofA[i]
// offered b's features in order, ofB[j] offered a's in order.
void NearestPlain(const CvbDescriptors& a, const CvbDescriptors& b, std::vector<Nearest>& ofA,
                  std::vector<Nearest>& ofB) {
  const std::vector<std::int16_t> wa = Widen(a), wb = Widen(b);
  for (std::int32_t i = 0; i < a.count; ++i) {
    const std::int16_t* da = wa.data() + static_cast<std::ptrdiff_t>(i) * kDimensions;
    Nearest& row = ofA[static_cast<std::size_t>(i)];
    for (std::int32_t j = 0; j < b.count; ++j) {
      const std::int32_t dot = Dot(da, wb.data() + static_cast<std::ptrdiff_t>(j) * kDimensions);
      row.Offer(dot, j);
      ofB[static_cast<std::size_t>(j)].Offer(dot, i);
    }
  }
}

// Adds the nearest of a later run of candidates (best, second, the index of
// the first best) to n: the same as offering them one by one.
void Merge(Nearest& n, std::int32_t best, std::int32_t second, std::int32_t index) {
  if (best > n.best) {
    n.second = std::max(n.best, second);
    n.best = best;
    n.index = index;
  } else {
    n.second = std::max(n.second, best);
  }
}

#if defined(CVB_MATCH_VNNI)
bool HasVnni() {
  static const bool has =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vnni");
  return has;
}

// Zeroed memory on a 64-byte boundary, for 512-bit loads and stores.
class Aligned {
public:
  explicit Aligned(std::size_t bytes)
      : m_data(static_cast<std::uint8_t*>(::operator new (std::max<std::size_t>(bytes, 64), std::align_val_t{64}))) {
    std::memset(m_data, 0, bytes);
  }
  ~Aligned() { ::operator delete (m_data, std::align_val_t{64}); }
  Aligned(const Aligned&) = delete;
  Aligned& operator=(const Aligned&) = delete;
  std::uint8_t* Bytes() const { return m_data; }
  std::int32_t* Words() const { return reinterpret_cast<std::int32_t*>(m_data); }

private:
  std::uint8_t* m_data;
};

#define CVB_VNNI_TARGET __attribute__((target("avx512f,avx512bw,avx512vnni")))
// The compiler's own vector maximum reads a deliberately undefined operand.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// Nearest::Offer of 16 dots at once, one per lane.
CVB_VNNI_TARGET inline void OfferLanes(__m512i& best, __m512i& second, __m512i& index, __m512i dot, __m512i candidate) {
  const __mmask16 better = _mm512_cmpgt_epi32_mask(dot, best);
  second = _mm512_mask_mov_epi32(_mm512_max_epi32(second, dot), better, best);
  best = _mm512_mask_mov_epi32(best, better, dot);
  index = _mm512_mask_mov_epi32(index, better, candidate);
}

// The nearest of 16 lanes, each offered its own candidates in order, as if
// they had been offered in order of their indices.
CVB_VNNI_TARGET Nearest JoinLanes(__m512i laneBest, __m512i laneSecond, __m512i laneIndex) {
  alignas(64) std::int32_t best[16], second[16], index[16];
  _mm512_store_si512(best, laneBest);
  _mm512_store_si512(second, laneSecond);
  _mm512_store_si512(index, laneIndex);
  Nearest joined;
  for (int k = 0; k < 16; ++k) {
    joined.Offer(best[k], 0);
    joined.Offer(second[k], 0);
  }
  joined.index = -1;
  for (int k = 0; k < 16; ++k)
    if (index[k] >= 0 && best[k] == joined.best && (joined.index < 0 || index[k] < joined.index))
      joined.index = index[k];
  return joined;
}

// NearestPlain with 512-bit byte dot products: the same exact integer dots,
// offered in the same order (per lane, then joined), so the same result.
//
// a is taken as signed bytes a - 128 and b as unsigned bytes, whose dot is
// a.b - 128 sum(b): each column starts at 128 sum(b). b is laid out in
// panels of 16 features, the 4 bytes of a group of dimensions of each
// feature side by side, so that one instruction gives the dots of a group
// with 16 features at once. Blocks of kBlockPanels panels stay in cache while
// every feature of a passes; each feature of b keeps its nearest in 16 lanes
// across the rows of a, each row of a its nearest in 16 lanes (one per
// column of a panel) across a block's panels.
CVB_VNNI_TARGET void NearestVnni(const CvbDescriptors& a, const CvbDescriptors& b, std::vector<Nearest>& ofA,
                                 std::vector<Nearest>& ofB) {
  constexpr int kLanes = 16, kGroups = kDimensions / 4;
  constexpr int kRows = 4, kPanels = 4, kBlockPanels = 64;
  constexpr std::int32_t kNone = std::numeric_limits<std::int32_t>::min();
  const int na = a.count, nb = b.count;
  const std::size_t panels = static_cast<std::size_t>(((nb + kLanes - 1) / kLanes + kPanels - 1) / kPanels * kPanels);

  std::vector<std::uint32_t> rowsA(static_cast<std::size_t>(na + kRows) * kGroups, 0);
  for (std::size_t k = 0; k < static_cast<std::size_t>(na) * kDimensions; ++k)
    reinterpret_cast<std::uint8_t*>(rowsA.data())[k] = a.data[k] ^ 0x80;
  const Aligned panel(panels * kGroups * 64), base(panels * 64);
  for (std::size_t k = 0; k < panels * kLanes; ++k)
    base.Words()[k] = kNone;
  // Padding columns start at the lowest dot and stay there (b is zero).
  for (int j = 0; j < nb; ++j) {
    const std::uint8_t* d = b.data.data() + static_cast<std::ptrdiff_t>(j) * kDimensions;
    const std::size_t q = static_cast<std::size_t>(j / kLanes), lane = static_cast<std::size_t>(j % kLanes);
    std::int32_t sum = 0;
    for (std::size_t g = 0; g < kGroups; ++g)
      for (std::size_t t = 0; t < 4; ++t) {
        panel.Bytes()[((q * kGroups + g) * kLanes + lane) * 4 + t] = d[4 * g + t];
        sum += d[4 * g + t];
      }
    base.Words()[j] = 128 * sum;
  }
  const Aligned columnBest(panels * 64), columnSecond(panels * 64), columnIndex(panels * 64);
  for (std::size_t k = 0; k < panels * kLanes; ++k) {
    columnBest.Words()[k] = columnSecond.Words()[k] = kNone;
    columnIndex.Words()[k] = -1;
  }
  const auto* panelVectors = reinterpret_cast<const __m512i*>(panel.Bytes());
  const auto* baseVectors = reinterpret_cast<const __m512i*>(base.Bytes());
  auto* bestVectors = reinterpret_cast<__m512i*>(columnBest.Bytes());
  auto* secondVectors = reinterpret_cast<__m512i*>(columnSecond.Bytes());
  auto* indexVectors = reinterpret_cast<__m512i*>(columnIndex.Bytes());
  const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);

  for (std::size_t q0 = 0; q0 < panels; q0 += kBlockPanels) {
    const std::size_t q1 = std::min(panels, q0 + kBlockPanels);
    for (int i0 = 0; i0 < na; i0 += kRows) {
      const int rows = std::min(kRows, na - i0);
      const std::uint32_t* row = rowsA.data() + static_cast<std::size_t>(i0) * kGroups;
      __m512i rowBest[kRows], rowSecond[kRows], rowIndex[kRows];
      for (int r = 0; r < kRows; ++r) {
        rowBest[r] = rowSecond[r] = _mm512_set1_epi32(kNone);
        rowIndex[r] = _mm512_set1_epi32(-1);
      }
      for (std::size_t q = q0; q < q1; q += kPanels) {
        __m512i dot[kRows][kPanels];
        for (int r = 0; r < kRows; ++r)
          for (int p = 0; p < kPanels; ++p)
            dot[r][p] = _mm512_load_si512(baseVectors + q + p);
        const __m512i* block = panelVectors + q * kGroups;
        for (int g = 0; g < kGroups; ++g) {
          __m512i columns[kPanels];
          for (int p = 0; p < kPanels; ++p)
            columns[p] = _mm512_load_si512(block + p * kGroups + g);
          for (int r = 0; r < kRows; ++r) {
            const __m512i group = _mm512_set1_epi32(static_cast<int>(row[r * kGroups + g]));
            for (int p = 0; p < kPanels; ++p)
              dot[r][p] = _mm512_dpbusd_epi32(dot[r][p], columns[p], group);
          }
        }
        for (int p = 0; p < kPanels; ++p) {
          __m512i best = _mm512_load_si512(bestVectors + q + p), second = _mm512_load_si512(secondVectors + q + p),
                  index = _mm512_load_si512(indexVectors + q + p);
          for (int r = 0; r < rows; ++r)
            OfferLanes(best, second, index, dot[r][p], _mm512_set1_epi32(i0 + r));
          _mm512_store_si512(bestVectors + q + p, best);
          _mm512_store_si512(secondVectors + q + p, second);
          _mm512_store_si512(indexVectors + q + p, index);
        }
        for (int r = 0; r < rows; ++r)
          for (int p = 0; p < kPanels; ++p)
            OfferLanes(rowBest[r], rowSecond[r], rowIndex[r], dot[r][p],
                       _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>((q + p) * kLanes)), lanes));
      }
      for (int r = 0; r < rows; ++r) {
        const Nearest joined = JoinLanes(rowBest[r], rowSecond[r], rowIndex[r]);
        if (joined.index >= 0) Merge(ofA[static_cast<std::size_t>(i0 + r)], joined.best, joined.second, joined.index);
      }
    }
  }
  for (int j = 0; j < nb; ++j) {
    Nearest& n = ofB[static_cast<std::size_t>(j)];
    n.best = columnBest.Words()[j];
    n.second = columnSecond.Words()[j];
    n.index = columnIndex.Words()[j];
  }
}
#pragma GCC diagnostic pop
#endif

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

std::vector<std::pair<std::int32_t, std::int32_t>> CvbMatchDescriptors(const CvbDescriptors& a, const CvbDescriptors& b,
                                                                       const CvbMatchOptions& options) {
  std::vector<std::pair<std::int32_t, std::int32_t>> matches;
  if (a.count == 0 || b.count == 0) return matches;
  std::vector<Nearest> ofA(static_cast<std::size_t>(a.count)), ofB(static_cast<std::size_t>(b.count));
#if defined(CVB_MATCH_VNNI)
  if (options.vectorUnits && HasVnni())
    NearestVnni(a, b, ofA, ofB);
  else
#endif
    NearestPlain(a, b, ofA, ofB);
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
                      const std::vector<std::pair<int, int>>& pairs, const CvbMatchOptions& options,
                      const std::atomic<bool>* cancel, const std::function<void(double fraction)>& progress,
                      std::vector<CvbPairMatches>* out, std::string* error) {
  out->clear();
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
  const unsigned wanted =
      static_cast<unsigned>(options.threads > 0 ? options.threads : std::max(1, CdnProcessorCount()));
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
  for (std::size_t p = 0; p < pairs.size(); ++p)
    if (!results[p].empty()) out->push_back({pairs[p].first, pairs[p].second, std::move(results[p])});
  if (progress) progress(1.0);
  return true;
}

bool CvbWriteMatchList(const std::string& path, const std::vector<std::string>& names,
                       const std::vector<CvbPairMatches>& matches, std::size_t begin, std::size_t end,
                       std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (!file) return CvbFail(error, "cannot write " + path);
  for (std::size_t p = begin; p < end && p < matches.size(); ++p) {
    std::fprintf(file, "%s %s\n", names[static_cast<std::size_t>(matches[p].first)].c_str(),
                 names[static_cast<std::size_t>(matches[p].second)].c_str());
    for (const auto& [i, j] : matches[p].matches)
      std::fprintf(file, "%d %d\n", i, j);
    std::fputc('\n', file);
  }
  const bool written = std::ferror(file) == 0;
  if (std::fclose(file) != 0 || !written) return CvbFail(error, "cannot write " + path);
  return true;
}

}  // namespace localbatch
}  // namespace zp
