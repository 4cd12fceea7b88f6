// The engine's matching step done here: mutual nearest descriptors that pass
// the distance and ratio tests, and the pairs of photos matched.
#include "localbatch/CvbFeatureMatcher.h"

#include <gtest/gtest.h>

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
