// CdnAutoMatcher: automatic matching of points between the photos of a
// project, over the locators the user has already placed. A request builds
// one on the stack over the current database, calls one operation and drops
// it; every intermediate datum is a local of the operation.
//
// How to use it: the drivers (MatchPointInShots, TrackPointInShots,
// ReconstructLine, ReconstructPolyline) do everything. The building blocks run
// in this order: CollectLocatorObservations, SelectShots (reference shot and
// its best neighbours), WrapPhotosAtCameraSize, the matching work,
// ReleaseShotPhotos with the same map and key list.
//
// Keys: a shot key is the low 24 bits of the shot's element id, a locator key
// the low 24 bits of the locator's. Image positions are camera pixels (the
// camera record's image size), whatever size the photo was loaded at.
//
// Threads: everything runs on the GUI thread, except TransferPoint and
// MatchAlongEpipolar, which only read their arguments and may run on several
// threads at once. The shot neighbour table and the parallax cache are
// process-wide and unguarded: use them on the GUI thread only.
#pragma once

#include "geometry/CdnMatrix.h"
#include "geometry/CdnPlaneLine.h"
#include "geometry/CdnVect.h"
#include "geometry/camera/CdnCamParam.h"
#include "geometry/camera/RobustModels.h"
#include "imaging/model/CdnPatchMatch.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace zp {
inline namespace database {
class CdnDatabase;
}  // namespace database
inline namespace imaging {
class CdnImage;
}  // namespace imaging
inline namespace matcher {

// shot key -> (locator key -> image position, pixels).
using LocatorObservations = std::map<std::int32_t, std::map<std::int32_t, CdnVect2<double>>>;
// locator key -> world position.
using LocatorPositions = std::map<std::int32_t, CdnVect3<double>>;

// One photo prepared for matching. `image` is the shot's raster (owned by the
// cache manager, locked while the record is in use) or a tile made by
// WrapPhotosAtCameraSize (owned by the request until ReleaseShotPhotos).
struct CdnShotPhoto {
  CdnImage* image = nullptr;
  CdnCamParam camera;
};
using ShotPhotoMap = std::map<std::int32_t, CdnShotPhoto>;

// (shared locator count, other shot key), count descending, larger key first
// on equal counts.
using ShotNeighbourList = std::vector<std::pair<double, std::int32_t>>;

// A scored window: score (1 - NCC) / 2, lower is better; x, y in pixels of
// the photo searched (the window centre once MatchAlongEpipolar returns).
using MatchCandidate = PatchMatch;
using MatchCandidateList = CdnPatchResults;
// shot key -> accepted position in that photo.
using TransferResult = std::map<std::int32_t, MatchCandidate>;

struct TransferHypothesis {
  std::int32_t shot = 0;
  double x = 0.0, y = 0.0;
};

// One segment of a drawn polyline, in the record the robust plane model
// reads (see SetRobustGroupTable): reserved = segment index, firstAnchor and
// secondAnchor = start and end shot keys (-1: a known 3D point), a and b =
// start and end 3D points, image = start x, y then end x, y, camera = start
// camera, userData = end camera (a const CdnCamParam*). Cameras may be null.
using PolylineSegment = CdnRobustGroup;
inline const CdnCamParam* SegmentEndCamera(const PolylineSegment& s) {
  return static_cast<const CdnCamParam*>(s.userData);
}

// A 4-double record (x, y, z, w) of the optional sample outputs.
using MatcherSampleRecord = std::array<double, 4>;

class CdnAutoMatcher {
public:
  explicit CdnAutoMatcher(CdnDatabase* database) : database(database) {}
  CdnDatabase* GetDatabase() const { return database; }

  // ---- Locator data, photo selection, photo records.

  // User locators (kind 1 or 3) with a 3D position: their positions and, per
  // shot, the image position of each of their markers.
  void CollectLocatorObservations(LocatorObservations& observations, LocatorPositions& positions) const;
  // The shot's frame -1 camera and image; false when the shot is missing, its
  // camera has no valid first frame or it has no available image. `lock`
  // locks the image in the cache manager.
  bool GetShotPhoto(std::int32_t shotKey, CdnShotPhoto& photo, bool lock) const;
  // photos = the reference (when it qualifies) plus up to maxNeighbours
  // neighbours (0 = all) from the neighbour table, skipping those of low
  // parallax. Selected images are locked.
  void SelectShots(std::int32_t reference, ShotPhotoMap& photos, const LocatorObservations& observations,
                   const LocatorPositions& positions, int maxNeighbours) const;
  // Median ray angle of the shared located points below 1 degree; cached
  // per unordered pair (false without shared points, not cached).
  bool HasLowParallax(std::int32_t a, std::int32_t b, const CdnCamParam& cameraA, const CdnCamParam& cameraB,
                      const LocatorPositions& positions, const LocatorObservations& observations) const;
  // Replaces every 8-bit grey or RGB raster whose size differs from its
  // camera's image size by a tile addressed in camera pixels.
  void WrapPhotosAtCameraSize(ShotPhotoMap& photos, std::vector<std::int32_t>& wrappedKeys) const;
  // Unlocks every photo of the map and deletes the tiles of wrappedKeys.
  void ReleaseShotPhotos(ShotPhotoMap& photos, const std::vector<std::int32_t>& wrappedKeys) const;
  // The shot's neighbour list (empty when the table has none).
  static ShotNeighbourList GetNeighbours(std::int32_t shotKey);

  // ---- Point transfer.

  // Candidates for p (reference photo) along the epipolar stretch of the
  // nearby locators' depths in the other photo, appended to `list` whose
  // first n entries stay the n best.
  void MatchAlongEpipolar(std::int32_t referenceKey, std::int32_t otherKey, const LocatorObservations& observations,
                          const CdnImage* referenceImage, const CdnImage* otherImage,
                          const CdnCamParam& referenceCamera, const CdnCamParam& otherCamera, const CdnVect2<double>& p,
                          MatchCandidateList& list, int n, const LocatorPositions& positions) const;
  // Depth range (along the reference camera's axis) of the located points
  // seen near p: those within 100 pixels when more than five lie within 100
  // and 200 pixels, within 200 when only the latter, else within 400. False
  // when no located point lies within 400 pixels.
  static bool SelectDepthRange(const std::map<std::int32_t, CdnVect2<double>>& referenceObservations,
                               const LocatorPositions& positions, const CdnCamParam& referenceCamera,
                               const CdnVect2<double>& p, double& zmin, double& zmax);
  // The best-scored of the first n candidates within squared radius r2 of p.
  static bool PickNearestCandidate(const CdnVect2<double>& p, const MatchCandidateList& list, int n, double r2,
                                   MatchCandidate& picked);
  // The point in the other photos of the map, confirmed by matching back to
  // within 2 pixels, and its triangulation X (untouched when none).
  void TransferPoint(std::int32_t reference, const CdnVect2<double>& p, const ShotPhotoMap& photos,
                     TransferResult& result, const LocatorObservations& observations, const LocatorPositions& positions,
                     CdnVect3<double>& X) const;
  // Up to maxCount best candidates with score <= scoreLimit, each with its
  // two-view triangulation ((0, 0, 0) when that fails); no back-matching.
  void TransferPointHypotheses(std::int32_t reference, const CdnVect2<double>& p, const ShotPhotoMap& photos,
                               const LocatorObservations& observations, const LocatorPositions& positions,
                               std::vector<TransferHypothesis>& hypotheses, std::vector<CdnVect3<double>>& points,
                               int maxCount, double scoreLimit) const;

  // ---- Point tracking.

  // Follows the located point P from the source photo (at s) into the target
  // photo; out is written whenever a window was scored. True when the best
  // score is below 0.1. covariance: 2x2 row-major, pixels squared.
  bool TrackPoint(const CdnVect2<double>& s, std::int32_t sourceKey, std::int32_t targetKey,
                  const CdnImage* sourceImage, const CdnImage* targetImage, const CdnCamParam& targetCamera,
                  const LocatorObservations& observations, const LocatorPositions& positions, const double* covariance,
                  const CdnVect3<double>& P, CdnVect2<double>& out) const;
  // The homography mapping `first` onto `second` (pair 0 forced into every
  // sample); the identity when the estimation fails.
  static CdnMatrix33 EstimateHomography(const std::vector<CdnVect2<double>>& first,
                                        const std::vector<CdnVect2<double>>& second);
  // Normalised horizontal and vertical gradient energies around (x, y) of an
  // 8-bit RGB or grey raster (raster pixels); false for another kind or an
  // empty window.
  static bool MeasureGradient(const CdnImage* image, int x, int y, double* result);

  // ---- Polyline reconstruction.

  // Gives every vertex a 3D position (points3D in/out). keys: shot key (or
  // shot id) of a vertex placed on a photo, -1 for a known 3D point; known:
  // non-zero when the vertex's 3D position is known. samplesOut receives
  // (x, y, z, 100).
  bool ReconstructPolyline(std::int32_t shot, const std::vector<CdnVect2<double>>& imagePoints,
                           std::vector<CdnVect3<double>>& points3D, const std::vector<std::int32_t>& keys,
                           const std::vector<std::int32_t>& known, int targetSamples,
                           std::vector<MatcherSampleRecord>* samplesOut) const;
  static bool ReconstructOnPlanes(const std::vector<CdnPointRobust>& points, const std::vector<int>& indices,
                                  std::vector<PolylineSegment>& segments, int count, const std::set<int>& parentTags);
  static bool FitPlaneRobust(const std::vector<CdnPointRobust>& points, const std::vector<int>& indices,
                             std::set<int>& acceptedTags, CdnPlane3D& plane);
  static bool PlaceSegmentsOnPlane(const CdnPlane3D& plane, const std::set<int>& acceptedTags,
                                   std::vector<PolylineSegment>& segments, int count);
  static CdnPlane3D FitPlaneLeastSquares(const std::vector<CdnVect3<double>>& points);
  static void CollectTaggedPoints(const std::vector<CdnPointRobust>& points, int tag, std::vector<int>& indices);

  // ---- Matching drivers. The drawing shot of these and of
  // ReconstructPolyline is its key or its element id (the key is the id's
  // low 24 bits).

  // The shot key of a shot key or shot id; -1 stays -1.
  static std::int32_t ShotKeyOf(std::int32_t shot) { return shot == -1 ? -1 : shot & 0x00ffffff; }

  // The point p of the shot in its three best neighbours: matches (shot key
  // -> image position, neighbours only) and the triangulated X. True when a
  // match was found.
  bool MatchPointInShots(std::int32_t shot, const CdnVect2<double>& p,
                         std::map<std::int32_t, CdnVect2<double>>& matches, CdnVect3<double>& X) const;
  // Follows P, observed in the shots of `observations` (shot key or id ->
  // image position; by shot key on return), into their neighbours,
  // re-triangulating P after each addition.
  void TrackPointInShots(CdnVect3<double>& P, std::map<std::int32_t, CdnVect2<double>>& observations) const;
  // The 3D ends of the segment a-b drawn in the shot, from a robust 3D line
  // through the samples' candidates; candidates receives (x, y, z, -100) of
  // every candidate on success. `reserved` is not read.
  bool ReconstructLine(std::int32_t shot, const CdnVect2<double>& a, const CdnVect2<double>& b, int reserved,
                       CdnVect3<double>* ends, int sampleCount, std::vector<MatcherSampleRecord>* candidates) const;

private:
  CdnDatabase* database;
};

// Rebuilds the process-wide shot neighbour table (and empties the parallax
// cache) from the database's user locators; shotKeys lists every shot of the
// database in the database's order. GUI thread only.
void BuildShotNeighbourTables(CdnDatabase* database, const std::vector<std::int32_t>& shotKeys);
// Every shot key of the database in its shot order (the list above).
std::vector<std::int32_t> GetDatabaseShotKeys(CdnDatabase* database);
// Empties both process-wide tables.
void ClearShotNeighbourTables();

// Grey level of a grey or RGB raster or tile at (x, y) (camera pixels for a
// tile); false outside the image or for another pixel kind.
bool SampleGreyLevel(const CdnImage* image, double x, double y, std::uint8_t& grey);
// FitSimilarity2D (the least-squares similarity of the warp) is the image
// transform fit's, calibration/driver/CdnImageTransformFit.h.
// Zero mean, unit length (single-precision moments).
void NormalisePatchVector(const std::vector<double>& values, std::vector<double>& normalised);
// 1 minus the dot product of two normalised lists of equal length.
double PatchDissimilarity(const std::vector<double>& a, const std::vector<double>& b);
// Sub-pixel offsets of the minimum of a 3x3 grid of scores (row by row from
// the top-left) from parabolas through the centre along the rows, columns
// and diagonals.
void FindParabolicPeak3x3(const double* scores, float& dx, float& dy);

}  // namespace matcher
}  // namespace zp
