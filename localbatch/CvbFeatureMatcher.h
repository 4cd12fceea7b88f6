// The matching step of the engine, done here so that its result is the same
// on every run: the engine's own matcher searches randomised trees whose
// random state its threads share, so two runs on the same features differ.
// Every listed pair of photos has its SIFT descriptors (read from the engine's
// database) compared exhaustively: each feature's nearest and second nearest
// feature of the other photo by descriptor angle, kept when the nearest is
// close enough, clearly nearer than the second (ratio test) and the two are
// each other's nearest (cross check). Pairs run on worker threads; the
// comparisons are exact integer sums, so the result does not depend on the
// thread count, the processor or its vector instructions. The result goes
// to the geometric verification (CvbWriteVerifiedMatches).
// The pairs of a large photo set are chosen by how alike the photos look
// (CvbChoosePairs), whatever their names and order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zp {
inline namespace localbatch {

// The vector units a matching may use, narrowest first.
enum class CvbVectorUnits { None, Avx2, Avx512Vnni };

struct CvbMatchOptions {
  double maxRatio = 0.8;     // nearest angle below this share of the second's
  double maxDistance = 0.7;  // nearest angle at most (radians)
  int threads = 0;           // 0: every usable processor
  // The widest of the processor's vector units the matching may use (the
  // same result with any); it takes the widest the processor has of them.
  CvbVectorUnits vectorUnits = CvbVectorUnits::Avx512Vnni;
};

// Descriptors of one photo: rows of 128 bytes.
struct CvbDescriptors {
  int count = 0;
  std::vector<std::uint8_t> data;
};

// The vector units a matching allowed these takes on this processor.
CvbVectorUnits CvbMatchKernel(CvbVectorUnits allowed);

// The matches of feature indices between two photos' descriptors.
std::vector<std::pair<std::int32_t, std::int32_t>> CvbMatchDescriptors(const CvbDescriptors& a, const CvbDescriptors& b,
                                                                       const CvbMatchOptions& options);

// The matches of one pair of photos (indices into the run's names).
struct CvbPairMatches {
  int first = 0, second = 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> matches;
};

// Reads the descriptors of the named images from the engine's database (an
// image without descriptors has none), in the names' order.
bool CvbReadDescriptors(const std::string& database, const std::vector<std::string>& names,
                        std::vector<CvbDescriptors>& out, std::string* error);

// Whether CvbChoosePairs takes every pair of so many photos (known before
// their descriptors are).
bool CvbMatchesEveryPair(std::size_t photos, int exhaustiveLimit, int neighbours);

// The pairs of photos to match (indices, first < second, in order): every
// pair up to `exhaustiveLimit` photos; beyond it each photo with the
// `neighbours` photos that look most like it, by a summary of each photo's
// descriptors (their differences from the nearest of a small vocabulary
// learnt from a sample of them). The sample, the summaries and the
// likenesses depend on the descriptors only, so the same photos in any
// order and under any names give the same pairs; the cost grows with the
// photo count times `neighbours`.
std::vector<std::pair<int, int>> CvbChoosePairs(const std::vector<CvbDescriptors>& photos, int exhaustiveLimit,
                                                int neighbours, int threads = 0);

// Matches the pairs (indices into descriptors); *out gets the pairs with
// matches, in the pairs' order. fraction reports the pairs done; the run
// stops with false when *cancel becomes true.
bool CvbMatchPhotos(const std::vector<CvbDescriptors>& descriptors, const std::vector<std::pair<int, int>>& pairs,
                    const CvbMatchOptions& options, const std::atomic<bool>* cancel,
                    const std::function<void(double fraction)>& progress, std::vector<CvbPairMatches>* out,
                    std::string* error);

// The matching of CvbMatchPhotos begun while the photos' descriptors still
// arrive (the extraction's processes end one after another): a pair is
// matched as soon as both of its photos were offered, on as many threads at
// once as SetThreads allows (the processors the extraction leaves free).
// Finish takes the descriptors of the whole run, matches again every pair
// of a photo whose offered descriptors are not those, and the pairs left:
// the result is CvbMatchPhotos' of those descriptors, whatever was offered
// and when.
class CvbProgressiveMatcher {
public:
  // photos: the run's photo count; pairs as CvbMatchPhotos takes them;
  // options.threads the threads at most.
  CvbProgressiveMatcher(std::size_t photos, std::vector<std::pair<int, int>> pairs, const CvbMatchOptions& options);
  ~CvbProgressiveMatcher();
  CvbProgressiveMatcher(const CvbProgressiveMatcher&) = delete;
  CvbProgressiveMatcher& operator=(const CvbProgressiveMatcher&) = delete;

  // A photo's descriptors (an index below photos, offered once at most;
  // a later offer of it is ignored).
  void Offer(int photo, CvbDescriptors descriptors);
  // The threads that may match at once from now (0: none, the pairs wait).
  void SetThreads(int threads);
  // The pairs matched so far (for measuring).
  std::size_t Matched() const;
  // Matches on every thread the pairs of the photos offered so far and
  // returns once they are done (true) or *cancel became true (false).
  bool Drain(const std::atomic<bool>* cancel);
  // Matches what is left on every thread with the final descriptors, as
  // CvbMatchPhotos does (fraction: the pairs done, those matched early
  // included). After Finish the object takes no more offers.
  bool Finish(const std::vector<CvbDescriptors>& descriptors, const std::atomic<bool>* cancel,
              const std::function<void(double fraction)>& progress, std::vector<CvbPairMatches>* out,
              std::string* error);

private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace localbatch
}  // namespace zp
