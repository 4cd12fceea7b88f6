// The engine's matching step done here: mutual nearest descriptors that pass
// the distance and ratio tests, and the pairs of photos matched.
#include "localbatch/CvbFeatureMatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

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

TEST(LocalBatchMatcher, PairsAreEveryPairOrNeighboursInASequence) {
  EXPECT_EQ(CvbMatchPairs(4, 60), (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}));
  EXPECT_EQ(CvbMatchPairs(5, 3, 2),
            (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 4}}));
}

// The processor's byte dot products give what the plain comparison gives, on
// sizes that are no multiple of the vector blocks and cross a cache block,
// with features close to the other photo's, exact copies (equal dots) and
// noise.
TEST(LocalBatchMatcher, VectorUnitsMatchAsThePlainComparisonDoes) {
  std::mt19937 random(7);
  const auto noise = [&](int count) {
    CvbDescriptors d;
    d.count = count;
    d.data.resize(static_cast<std::size_t>(count) * 128);
    // Of about the length of the engine's unit descriptors scaled by 512.
    for (std::uint8_t& value : d.data)
      value = static_cast<std::uint8_t>(random() % 81);
    return d;
  };
  struct Case {
    int a, b;
  };
  for (const Case k : {Case{1, 1}, Case{3, 17}, Case{37, 5}, Case{130, 1100}, Case{1029, 70}}) {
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
    plain.vectorUnits = false;
    const auto expected = CvbMatchDescriptors(a, b, plain);
    EXPECT_EQ(CvbMatchDescriptors(a, b, {}), expected) << k.a << " x " << k.b;
    EXPECT_EQ(CvbMatchDescriptors(b, a, {}), CvbMatchDescriptors(b, a, plain)) << k.b << " x " << k.a;
    if (k.a >= 37 && k.b >= 37) {
      EXPECT_GT(expected.size(), 3u) << k.a << " x " << k.b;
    }
  }
}
