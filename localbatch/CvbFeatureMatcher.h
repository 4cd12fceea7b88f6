// The matching step of the engine, done here so that its result is the same
// on every run: the engine's own matcher searches randomised trees whose
// random state its threads share, so two runs on the same features differ.
// Every listed pair of photos has its SIFT descriptors (read from the engine's
// database) compared exhaustively: each feature's nearest and second nearest
// feature of the other photo by descriptor angle, kept when the nearest is
// close enough, clearly nearer than the second (ratio test) and the two are
// each other's nearest (cross check). Pairs run on worker threads; the
// comparisons are exact integer sums, so the result does not depend on the
// thread count or the processor. The result is written as the engine's raw
// match list, for its geometric verification.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zp {
inline namespace localbatch {

struct CvbMatchOptions {
  double maxRatio = 0.8;     // nearest angle below this share of the second's
  double maxDistance = 0.7;  // nearest angle at most (radians)
  int threads = 0;           // 0: every usable processor
};

// Descriptors of one photo: rows of 128 bytes.
struct CvbDescriptors {
  int count = 0;
  std::vector<std::uint8_t> data;
};

// The matches of feature indices between two photos' descriptors.
std::vector<std::pair<std::int32_t, std::int32_t>> CvbMatchDescriptors(const CvbDescriptors& a,
                                                                       const CvbDescriptors& b,
                                                                       const CvbMatchOptions& options);

// The pairs of photo indices to match: every pair up to `exhaustiveLimit`
// photos, beyond it each photo with its `overlap` successors (a sequence).
std::vector<std::pair<int, int>> CvbMatchPairs(int photos, int exhaustiveLimit, int overlap = 10);

// Reads the descriptors of the named images from the engine's database (an
// image without descriptors has none), matches the pairs (indices into
// names) and writes the raw match list to listPath. fraction reports the
// pairs done; the run stops with false when *cancel becomes true.
bool CvbMatchDatabase(const std::string& database, const std::vector<std::string>& names,
                      const std::vector<std::pair<int, int>>& pairs, const std::string& listPath,
                      const CvbMatchOptions& options, const std::atomic<bool>* cancel,
                      const std::function<void(double fraction)>& progress, std::string* error);

}  // namespace localbatch
}  // namespace zp
