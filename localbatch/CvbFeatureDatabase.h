// The engine's feature database split for steps that run as several
// processes and joined again, so that the joined database holds the same
// rows whatever the split and the processes' timing.
//
// Feature extraction: each share of the photos is extracted into its own
// database, with a camera for each photo; CvbJoinFeatureShares builds the
// database of the later steps from them as one extraction of every photo, in
// name order, with one camera per folder, would have made it: image ids 1,
// 2, ... in name order, camera ids in the order of their folders' first
// photos, a folder's camera the one its first photo gave, a photo of another
// size than that camera left out, each photo's keypoints and descriptors as
// its share found them. The shares' tables (cameras, images, keypoints,
// descriptors) are the engine's; the schema is copied from the first share.
//
// Geometric verification: CvbWriteVerifiedMatches verifies each matched
// pair (CvbTwoViewVerifier.h) with the cameras and keypoints of the database
// and writes the matches and the result into it as the engine's own
// verification would.
//
// Mapping: CvbMakeMappingDatabase makes the database the mapper places the
// cameras from: every camera, image and keypoint, and of each pair's
// verified matches those between keypoints whose index is a multiple of 4 in
// both photos, or of 2 where that leaves the pair fewer than half of floor
// matches. The extractor lists a photo's keypoints by scale and, within a
// scale, down the photo, so that every fourth one spans every scale and the
// whole photo; a pair left with fewer than floor matches at a stride of 2
// keeps all of its own. A keypoint whose index is a multiple of 4 is kept in
// every pair it is matched in, so its track stays whole.
// The keypoints are the full database's, so that a model placed from it is
// triangulated again from every match.
//
// Triangulation: CvbSplitTriangulation deals the groups of keypoints the
// verified matches join (the matches of a group are those of its tracks
// only) to databases of every camera, image and keypoint and the matches of
// their groups. The engine's triangulator makes, merges and completes a
// point from the matches of its own group and adjusts it against cameras it
// keeps fixed: the databases triangulated apart give the points of one
// triangulation of every match.
//
// Pairs: CvbKeepPairs leaves the later steps, of a photo set matched with
// more pairs than they need, each photo's pairs of most verified matches, a
// share of its others and those that keep the photos joined.
#pragma once

#include "localbatch/CvbFeatureMatcher.h"
#include "localbatch/CvbTwoViewVerifier.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zp {
inline namespace localbatch {

// names: every photo's image name (its folder, a slash and its file name) in
// the order of the image ids. shares: the share databases; each photo is in
// at most one of them. A photo in none (the engine could not read it) is
// left out. target must not exist.
bool CvbJoinFeatureShares(const std::vector<std::string>& shares, const std::vector<std::string>& names,
                          const std::string& target, std::string* error);

// Verifies the matches (indices into names, the image names) on `threads`
// threads (0: every processor) and writes them into database: each pair's
// matches into the table of matches and its verified matches, configuration
// and matrices into that of two-view geometries, under the engine's id of
// the pair of its two images, the lower image id first (the matches of a
// pair given the other way round turned), without inliers nor matrices
// when degenerate. A pair's random samples are seeded by its id, so the
// result is the same on any number of threads. fraction reports the pairs
// done; the run stops with false when *cancel becomes true.
bool CvbWriteVerifiedMatches(const std::string& database, const std::vector<std::string>& names,
                             const std::vector<CvbPairMatches>& matches, const CvbTwoViewOptions& options,
                             int threads, const std::atomic<bool>* cancel,
                             const std::function<void(double fraction)>& progress, std::string* error);

// target must not exist. kept: the matches the mapping database holds, of
// total (may be null).
bool CvbMakeMappingDatabase(const std::string& source, const std::string& target, int floor, std::size_t* kept,
                            std::size_t* total, std::string* error);

// Writes targets[0], targets[1], ... (none may exist): as many as there are
// groups with matches, targets.size() at most, fewer where the matches are
// fewer than leastMatches for each, one at least (every verified match for
// a single one). Groups are dealt largest first (most matches; ties: the
// group of the lowest keypoint, in image id order) to the database of fewest
// matches so far (ties: the first), so that the split depends on source and
// the arguments alone. Matches that name keypoints an image does not have
// are refused.
struct CvbTriangulationSplit {
  std::size_t parts = 0;           // the databases written
  std::size_t keypoints = 0;       // in each
  std::size_t largestMatches = 0;  // the matches of the largest part
};
bool CvbSplitTriangulation(const std::string& source, const std::vector<std::string>& targets,
                           std::size_t leastMatches, CvbTriangulationSplit* split, std::string* error);

// Removes from database the two-view geometries of the verified pairs (those
// with matches) but each photo's `strongest` pairs of most matches, every
// `every`-th of its other pairs in that order, `further` of them at most
// (none when either is 0), and the pairs of a spanning forest of most
// matches, which keep joined the photos the pairs join. Ties go to the pair whose other photo has the lower key (keys:
// by image name, a photo without one has 0), then the lower name, so that
// photos of distinct keys keep the same pairs under any names. The raw
// matches stay. kept: the verified pairs left, of total (may be null).
bool CvbKeepPairs(const std::string& database, int strongest, int every, int further,
                  const std::map<std::string, std::uint64_t>& keys, std::size_t* kept, std::size_t* total,
                  std::string* error);

// What the engine's database tells of photos its mapper could not place:
// how many features the photos have, and whether the verified pairs show
// their photos' points move at all from one photo to the other (a pair of
// the same view, or of identical photos, gives no depth).
struct CvbPlacementEvidence {
  std::size_t photos = 0;          // the database's images
  std::size_t recorded = 0;        // of those, images whose features the database records (none or more)
  std::size_t features = 0;        // every image's keypoints together
  std::size_t medianFeatures = 0;  // the keypoints of the median image
  std::size_t verifiedPairs = 0;   // pairs with verified matches
  std::size_t stillPairs = 0;      // of those, pairs whose median match moves kStillPixels or less
  static constexpr double kStillPixels = 1.0;
};
bool CvbReadPlacementEvidence(const std::string& database, CvbPlacementEvidence* evidence, std::string* error);

}  // namespace localbatch
}  // namespace zp
