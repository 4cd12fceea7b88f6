// The engine's matching step done here: mutual nearest descriptors that pass
// the distance and ratio tests, and the pairs of photos matched.
#include "localbatch/CvbFeatureMatcher.h"
#include "localbatch/tests/LocalBatchTestSupport.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <thread>

using namespace zp;

namespace {

// Descriptors each with 255 on four of the 128 dimensions.
CvbDescriptors Spikes(const std::vector<int>& firsts) {
  CvbDescriptors d;
  d.count = static_cast<int>(firsts.size());
  d.data.assign(firsts.size() * 128, 0);
  for (std::size_t i = 0; i < firsts.size(); ++i)
    for (int k = 0; k < 4; ++k)
      d.data[i * 128 + static_cast<std::size_t>(firsts[i] + k)] = 255;
  return d;
}

// The engine's descriptors of the committed photo set, extracted once (empty
// when the engine cannot run; *error says why).
const std::vector<zp::CvbDescriptors>& PhotoSetDescriptors(std::string* error) {
  static std::string failure;
  static const std::vector<zp::CvbDescriptors> descriptors = [] {
    std::vector<zp::CvbDescriptors> out;
    static QTemporaryDir folder;
    const QString database = folder.filePath(QStringLiteral("database.db"));
    QProcess engine;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    engine.setProcessEnvironment(environment);
    engine.start(QStringLiteral("colmap"),
                 {"feature_extractor", "--database_path", database, "--image_path", localbatch_test::PhotoSetFolder(),
                  "--ImageReader.single_camera", "1", "--SiftExtraction.use_gpu", "0", "--SiftExtraction.num_threads",
                  "4", "--SiftExtraction.max_num_features", "2000"});
    if (!engine.waitForFinished(300000) || engine.exitCode() != 0) {
      failure = "the engine's feature extraction failed: " + engine.readAllStandardError().toStdString();
      return out;
    }
    std::vector<std::string> names;
    for (const QString& photo : localbatch_test::PhotoSet())
      names.push_back(QFileInfo(photo).fileName().toStdString());
    if (!CvbReadDescriptors(database.toStdString(), names, out, &failure)) out.clear();
    return out;
  }();
  *error = failure;
  return descriptors;
}

}  // namespace

TEST(LocalBatchMatcher, MutualNearestDescriptorsThatStandOutMatch) {
  const CvbDescriptors a = Spikes({0, 4, 8, 20});
  // b: a's second and first descriptors (one value off), twice a's third (no
  // nearest stands out), and one sharing only three of a's fourth's values
  // (too far).
  CvbDescriptors b = Spikes({4, 0, 8, 8, 21});
  b.data[3] = 250;
  const std::vector<std::pair<std::int32_t, std::int32_t>> expected = {{0, 1}, {1, 0}};
  EXPECT_EQ(CvbMatchDescriptors(a, b, {}), expected);
  EXPECT_TRUE(CvbMatchDescriptors(a, CvbDescriptors{}, {}).empty());
}

TEST(LocalBatchMatcher, SmallSetsMatchEveryPair) {
  EXPECT_EQ(CvbChoosePairs(std::vector<CvbDescriptors>(4), 60, 20),
            (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}));
  // As many neighbours as there are other photos: every pair as well.
  EXPECT_EQ(CvbChoosePairs(std::vector<CvbDescriptors>(3), 0, 2),
            (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 2}}));
}

// The photos of the committed orbit, taken in capture order, reversed and
// shuffled: the same pairs of photos each time, among them every photo with
// its neighbours on the orbit, and no more than each photo's few.
TEST(LocalBatchMatcher, PairsFollowWhatThePhotosShowNotTheirOrder) {
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("colmap")).isEmpty());
  std::string error;
  const std::vector<CvbDescriptors>& photos = PhotoSetDescriptors(&error);
  ASSERT_EQ(photos.size(), 16u) << error;
  constexpr int kNeighbours = 4;
  const auto chosen = [&](const std::vector<int>& order) {
    std::vector<CvbDescriptors> listed;
    for (const int photo : order)
      listed.push_back(photos[static_cast<std::size_t>(photo)]);
    std::set<std::pair<int, int>> pairs;
    for (const auto& [i, j] : CvbChoosePairs(listed, 0, kNeighbours)) {
      const int a = order[static_cast<std::size_t>(i)], b = order[static_cast<std::size_t>(j)];
      pairs.emplace(std::min(a, b), std::max(a, b));
    }
    return pairs;
  };
  std::vector<int> order(photos.size());
  for (std::size_t k = 0; k < order.size(); ++k)
    order[k] = static_cast<int>(k);
  const std::set<std::pair<int, int>> inOrder = chosen(order);
  std::vector<int> reversed(order.rbegin(), order.rend());
  std::vector<int> shuffled = order;
  std::mt19937 random(11);
  for (std::size_t k = shuffled.size() - 1; k > 0; --k)
    std::swap(shuffled[k], shuffled[random() % (k + 1)]);
  EXPECT_EQ(chosen(reversed), inOrder);
  EXPECT_EQ(chosen(shuffled), inOrder);
  for (int k = 0; k + 1 < static_cast<int>(photos.size()); ++k)
    EXPECT_TRUE(inOrder.count({k, k + 1})) << k;
  EXPECT_LE(inOrder.size(), photos.size() * kNeighbours);
}

// Two neighbouring photos of the orbit: each of the processor's vector units
// finds what the plain comparison finds.
TEST(LocalBatchMatcher, VectorUnitsMatchAPhotoPairAsThePlainComparisonDoes) {
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("colmap")).isEmpty());
  std::string error;
  const std::vector<CvbDescriptors>& photos = PhotoSetDescriptors(&error);
  ASSERT_EQ(photos.size(), 16u) << error;
  CvbMatchOptions plain;
  plain.vectorUnits = CvbVectorUnits::None;
  const auto expected = CvbMatchDescriptors(photos[0], photos[1], plain);
  EXPECT_GT(expected.size(), 100u);
  for (const CvbVectorUnits units : {CvbVectorUnits::Avx2, CvbVectorUnits::Avx512Vnni}) {
    CvbMatchOptions vector;
    vector.vectorUnits = units;
    EXPECT_EQ(CvbMatchDescriptors(photos[0], photos[1], vector), expected)
        << "kernel " << static_cast<int>(CvbMatchKernel(units));
  }
}

// Each of the processor's vector units gives what the plain comparison
// gives, on sizes that are no multiple of the vector blocks and cross one or
// several cache blocks, with features close to the other photo's, exact
// copies (equal dots) and noise; some features hold values above 127 (the
// kernels that take small values in bytes leave those to 16-bit words), and
// some are at the bytes' limits.
TEST(LocalBatchMatcher, VectorUnitsMatchAsThePlainComparisonDoes) {
  std::mt19937 random(7);
  const auto noise = [&](int count) {
    CvbDescriptors d;
    d.count = count;
    d.data.resize(static_cast<std::size_t>(count) * 128);
    // Of about the length of the engine's unit descriptors scaled by 512.
    for (std::uint8_t& value : d.data)
      value = static_cast<std::uint8_t>(random() % 81);
    for (int i = 0; i < count; ++i) {
      std::uint8_t* row = d.data.data() + static_cast<std::size_t>(i) * 128;
      if (i % 11 == 4)
        for (int k = 0; k < 3; ++k)
          row[random() % 128] = static_cast<std::uint8_t>(128 + random() % 128);
      // At the bytes' limits: 127 on eight dimensions and 0 elsewhere, the
      // first eight or eight others, whose products with each other make the
      // largest and lowest sums the bytes take.
      if (i % 13 == 7 || i % 17 == 9) {
        std::fill(row, row + 128, static_cast<std::uint8_t>(0));
        std::fill(row + (i % 13 == 7 ? 0 : 64), row + (i % 13 == 7 ? 8 : 72), static_cast<std::uint8_t>(127));
      }
    }
    return d;
  };
  struct Case {
    int a, b;
  };
  for (const Case k : {Case{1, 1}, Case{3, 17}, Case{37, 5}, Case{130, 1100}, Case{1029, 70}, Case{5, 2100}}) {
    const CvbDescriptors a = noise(k.a);
    CvbDescriptors b = noise(k.b);
    // b's features: every third one near a feature of a (each of a's once),
    // every seventh an exact copy of the one before it.
    for (int j = 0; j < k.b; ++j) {
      std::uint8_t* row = b.data.data() + static_cast<std::size_t>(j) * 128;
      if (j % 3 == 0 && j / 3 < k.a) {
        const std::uint8_t* near = a.data.data() + static_cast<std::size_t>(j / 3) * 128;
        for (int d = 0; d < 128; ++d)
          row[d] = static_cast<std::uint8_t>(std::clamp(near[d] + static_cast<int>(random() % 9) - 4, 0, 255));
      }
      if (j % 7 == 6) std::copy(row - 128, row, row);
    }
    CvbMatchOptions plain;
    plain.vectorUnits = CvbVectorUnits::None;
    const auto expected = CvbMatchDescriptors(a, b, plain);
    const auto reversed = CvbMatchDescriptors(b, a, plain);
    for (const CvbVectorUnits units : {CvbVectorUnits::Avx2, CvbVectorUnits::Avx512Vnni}) {
      CvbMatchOptions vector;
      vector.vectorUnits = units;
      const int kernel = static_cast<int>(CvbMatchKernel(units));
      EXPECT_EQ(CvbMatchDescriptors(a, b, vector), expected) << k.a << " x " << k.b << ", kernel " << kernel;
      EXPECT_EQ(CvbMatchDescriptors(b, a, vector), reversed) << k.b << " x " << k.a << ", kernel " << kernel;
    }
    if (k.a >= 37 && k.b >= 37) {
      EXPECT_GT(expected.size(), 3u) << k.a << " x " << k.b;
    }
  }
}

// Pairs matched while the photos' descriptors arrive give CvbMatchPhotos'
// result of the final descriptors, in whatever order and with whatever the
// photos were offered: a photo offered with other descriptors (its
// features in another order, none, one left out of the run) or never
// offered has its pairs matched again.
TEST(LocalBatchMatcher, PairsMatchedWhileDescriptorsArriveAreThoseOfTheFinalDescriptors) {
  std::mt19937 random(11);
  // Photos of 300 features: noise, a third of them near features of the
  // photo before (so that neighbours match).
  constexpr int kPhotos = 7, kFeatures = 300;
  std::vector<CvbDescriptors> photos(kPhotos);
  for (int p = 0; p < kPhotos; ++p) {
    CvbDescriptors& d = photos[static_cast<std::size_t>(p)];
    d.count = kFeatures;
    d.data.resize(static_cast<std::size_t>(kFeatures) * 128);
    for (std::uint8_t& value : d.data)
      value = static_cast<std::uint8_t>(random() % 81);
    for (int i = 0; p > 0 && i < kFeatures; i += 3)
      for (int k = 0; k < 128; ++k) {
        const std::size_t at = static_cast<std::size_t>(i) * 128 + static_cast<std::size_t>(k);
        d.data[at] = static_cast<std::uint8_t>(
            std::clamp(photos[static_cast<std::size_t>(p - 1)].data[at] + static_cast<int>(random() % 7) - 3, 0, 255));
      }
  }
  // The photo's features in reverse order: other descriptors, other matches.
  const auto reversed = [](const CvbDescriptors& d) {
    CvbDescriptors r = d;
    for (int i = 0; i < d.count; ++i)
      std::copy_n(d.data.begin() + static_cast<std::ptrdiff_t>(i) * 128, 128,
                  r.data.begin() + static_cast<std::ptrdiff_t>(d.count - 1 - i) * 128);
    return r;
  };
  const std::vector<std::pair<int, int>> pairs = CvbChoosePairs(photos, 60, 20);
  ASSERT_TRUE(CvbMatchesEveryPair(photos.size(), 60, 20));
  ASSERT_EQ(pairs.size(), static_cast<std::size_t>(kPhotos * (kPhotos - 1) / 2));

  struct Case {
    const char* what;
    std::vector<int> order;    // the photos offered, in order
    std::vector<int> before;   // of those, offered with their features reversed
    std::vector<int> leftOut;  // photos without descriptors at the end
    int threads;               // allowed while offering
    bool drain = false;        // the offered photos' pairs matched on every thread before the end
  };
  const Case cases[] = {
      {"every photo, in order", {0, 1, 2, 3, 4, 5, 6}, {}, {}, 3},
      {"every photo, shuffled", {5, 2, 6, 0, 3, 1, 4}, {}, {}, 2},
      {"no thread before the end", {0, 1, 2, 3, 4, 5, 6}, {}, {}, 0},
      {"drained before the end", {0, 1, 3, 4, 6}, {}, {}, 0, true},
      {"two offered with other features", {0, 1, 2, 3, 4, 5, 6}, {2, 5}, {}, 3},
      {"one never offered", {0, 1, 2, 4, 5, 6}, {}, {}, 3},
      {"one left out of the run", {0, 1, 2, 3, 4, 5, 6}, {}, {3}, 3},
  };
  for (const Case& c : cases) {
    std::vector<CvbDescriptors> final = photos;
    for (int p : c.leftOut)
      final[static_cast<std::size_t>(p)] = {};
    std::vector<CvbPairMatches> expected;
    std::string error;
    ASSERT_TRUE(CvbMatchPhotos(final, pairs, {}, nullptr, {}, &expected, &error)) << error;
    ASSERT_GT(expected.size(), 3u);

    CvbProgressiveMatcher matcher(photos.size(), pairs, {});
    matcher.SetThreads(c.threads);
    std::size_t ready = 0;
    for (std::size_t k = 0; k < c.order.size(); ++k) {
      const int p = c.order[k];
      const bool other = std::find(c.before.begin(), c.before.end(), p) != c.before.end();
      matcher.Offer(p, other ? reversed(photos[static_cast<std::size_t>(p)]) : photos[static_cast<std::size_t>(p)]);
      ready += k;
    }
    // Every pair of offered photos is matched before the end.
    if (c.threads > 0)
      while (matcher.Matched() < ready)
        std::this_thread::yield();
    if (c.drain) {
      EXPECT_TRUE(matcher.Drain(nullptr)) << c.what;
    }
    EXPECT_EQ(matcher.Matched(), c.threads > 0 || c.drain ? ready : 0u) << c.what;
    std::vector<CvbPairMatches> got;
    double last = 0;
    ASSERT_TRUE(matcher.Finish(
        final, nullptr, [&](double f) { last = f; }, &got, &error))
        << c.what << ": " << error;
    EXPECT_EQ(last, 1.0) << c.what;
    ASSERT_EQ(got.size(), expected.size()) << c.what;
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].first, expected[k].first) << c.what;
      EXPECT_EQ(got[k].second, expected[k].second) << c.what;
      EXPECT_EQ(got[k].matches, expected[k].matches) << c.what << ", pair " << k;
    }
  }
}
