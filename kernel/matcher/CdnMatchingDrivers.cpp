// The matching drivers: a marked point into the neighbouring photos, a
// located point followed into further photos, and a drawn segment
// reconstructed on a robust 3D line.
#include "kernel/matcher/CdnAutoMatcher.h"

#include "calibration/solver/PointUncertainty.h"
#include "calibration/solver/Triangulation.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "geometry/LinePlane.h"
#include "geometry/camera/CdnRobustEstimator.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace zp {
inline namespace matcher {

namespace {

using DriverV3 = CdnVect3<double>;

CdnShot* DriverFindShot(CdnDatabase* database, std::int32_t key) {
  // Takes a bare shot key, since MakeElementId adds the kind; callers run ShotKeyOf first.
  return database ? database->GetShot(MakeElementId(KindShot, key)) : nullptr;
}

DriverV3 WorldRay(const CdnCamParam& camera, const CdnVect2<double>& pixel) {
  DriverV3 d;
  // Pixel and ray are passed by the address of their first member, so the vector types must keep
  // their coordinates contiguous and in order.
  camera.GetPixelRay(&d.x, &pixel.x);
  return d;
}

// Plane through the camera centre that holds the rays of two pixels.
void PlaneOfTwoRays(const CdnCamParam& camera, const CdnVect2<double>& p, const CdnVect2<double>& q, double* plane) {
  const DriverV3 u = WorldRay(camera, p), v = WorldRay(camera, q);
  PlaneFromPointAndVectors(plane, &camera.position.x, &u.x, &v.x);
}

}  // namespace

bool CdnAutoMatcher::MatchPointInShots(std::int32_t shot, const CdnVect2<double>& p,
                                       std::map<std::int32_t, CdnVect2<double>>& matches, CdnVect3<double>& X) const {
  shot = ShotKeyOf(shot);
  LocatorObservations observations;
  LocatorPositions positions;
  CollectLocatorObservations(observations, positions);
  ShotPhotoMap photos;
  SelectShots(shot, photos, observations, positions, 3);
  // Nothing was selected, so no lock is held and there is nothing to release.
  if (photos.empty()) return false;
  std::vector<std::int32_t> wrapped;
  WrapPhotosAtCameraSize(photos, wrapped);
  TransferResult result;
  TransferPoint(shot, p, photos, result, observations, positions, X);
  ReleaseShotPhotos(photos, wrapped);
  // Candidates carry coordinates, not image pointers, so they can be read after the release.
  // Matches are added to the caller's map, which is not emptied first.
  for (const auto& [key, candidate] : result)
    matches[key] = CdnVect2<double>(candidate.x, candidate.y);
  return !result.empty();
}

void CdnAutoMatcher::TrackPointInShots(CdnVect3<double>& P, std::map<std::int32_t, CdnVect2<double>>& observed) const {
  // Observations by shot id or key alike, kept by key (the neighbour tables'
  // and the photos' key).
  std::map<std::int32_t, CdnVect2<double>> keyed;
  // If a shot appears both by key and by id, emplace keeps the first in map order and drops the
  // other.
  for (const auto& [shot, position] : observed)
    keyed.emplace(ShotKeyOf(shot), position);
  // Done before the checks below, so the caller gets the map by key even when tracking stops
  // early.
  observed.swap(keyed);
  std::vector<CdnCamParam> cameras;
  std::vector<CdnVect2<double>> projections;
  for (const auto& [key, position] : observed) {
    CdnShot* s = DriverFindShot(database, key);
    CdnCamParam camera;
    // One observing shot without a usable camera ends the whole operation, with P unchanged.
    if (!s || !s->GetCamera().IsValid() || !s->GetCamera().GetCamParam(camera, -1)) return;
    const DriverV3 relative = P - camera.position;
    CdnVect2<double> pixel(0, 0);
    if (!camera.ProjectRelativePoint(&relative.x, &pixel.x)) return;
    cameras.push_back(camera);
    // For the starting shots this is where P projects, not the marked position. Cameras and
    // projections grow in step: entry i of one belongs to entry i of the other.
    projections.push_back(pixel);
  }
  double V[9];
  if (!TriangulatedPointCovariance(cameras, projections, {}, P, V)) return;

  // Candidate shots next to an observing shot, by the neighbour weight.
  std::vector<std::pair<double, std::int32_t>> candidates;
  for (const std::int32_t key : GetDatabaseShotKeys(database)) {
    if (observed.count(key)) continue;
    for (const auto& [weight, neighbour] : GetNeighbours(key))
      if (observed.count(neighbour)) {
        // Neighbour lists run from the highest count down, so the first observed neighbour is the
        // strongest link and its count ranks this candidate.
        candidates.emplace_back(weight, key);
        break;
      }
  }
  std::sort(candidates.begin(), candidates.end());
  std::reverse(candidates.begin(), candidates.end());

  LocatorObservations observations;
  LocatorPositions positions;
  CollectLocatorObservations(observations, positions);
  // The observing shots are the sources of the searches: they need photos too.
  ShotPhotoMap photos;
  for (const auto& entry : observed) {
    CdnShotPhoto photo;
    // Loaded with a lock, as ReleaseShotPhotos unlocks the image of each entry in the map.
    if (GetShotPhoto(entry.first, photo, true)) photos[entry.first] = photo;
  }
  for (const auto& entry : candidates) {
    CdnShotPhoto photo;
    if (GetShotPhoto(entry.second, photo, true)) photos[entry.second] = photo;
  }
  std::vector<std::int32_t> wrapped;
  WrapPhotosAtCameraSize(photos, wrapped);

  for (const auto& entry : candidates) {
    const std::int32_t target = entry.second;
    if (observed.count(target)) continue;
    const auto targetPhoto = photos.find(target);
    if (targetPhoto == photos.end()) continue;
    const CdnCamParam& targetCamera = targetPhoto->second.camera;
    const DriverV3 targetAxis(targetCamera.rotation.m02, targetCamera.rotation.m12, targetCamera.rotation.m22);
    const CdnShotPhoto* source = nullptr;
    std::int32_t sourceKey = -1;
    // Takes the best linked neighbour that is already observed and has a photo. Shots added
    // earlier in this loop qualify too, so tracking can spread from one new shot to the next.
    for (const auto& neighbour : GetNeighbours(target)) {
      const auto found = photos.find(neighbour.second);
      if (found == photos.end() || !observed.count(neighbour.second)) continue;
      const CdnCamParam& c = found->second.camera;
      // The third rotation columns are the camera axes; a negative dot product means they are more
      // than 90 degrees apart, and such a source is passed over.
      if (DriverV3(c.rotation.m02, c.rotation.m12, c.rotation.m22).Dot(targetAxis) < 0.0) continue;
      source = &found->second;
      sourceKey = neighbour.second;
      break;
    }
    if (!source) continue;
    double S2[4];
    // Turns the 3D covariance of P into a 2x2 one in target pixels for TrackPoint, so V must match
    // the current P.
    if (!ProjectPointCovariance(targetCamera, P, V, S2)) continue;
    CdnVect2<double> found(0, 0);
    if (!TrackPoint(observed[sourceKey], sourceKey, target, source->image, targetPhoto->second.image, targetCamera,
                    observations, positions, S2, P, found))
      continue;
    observed[target] = found;
    cameras.push_back(targetCamera);
    projections.push_back(found);
    std::map<int, CdnVect2<double>> indexed;
    // Triangulation pairs positions with cameras by index, so the map key is the place in the
    // cameras list.
    for (std::size_t i = 0; i < projections.size(); ++i)
      indexed[static_cast<int>(i)] = projections[i];
    CdnVect3<double> moved;
    // P keeps its former value when the triangulation fails.
    if (TriangulateFromCameras(cameras, indexed, moved)) P = moved;
    // Refreshes V for the next target. On failure the loop is left by break, not return, so the
    // photos are still released.
    if (!TriangulatedPointCovariance(cameras, projections, {}, P, V)) break;
  }
  ReleaseShotPhotos(photos, wrapped);
}

bool CdnAutoMatcher::ReconstructLine(std::int32_t shot, const CdnVect2<double>& a, const CdnVect2<double>& b,
                                     int reserved, CdnVect3<double>* ends, int sampleCount,
                                     std::vector<MatcherSampleRecord>* candidates) const {
  (void)reserved;
  // Two samples are the least that cover both ends, and the step below divides by sampleCount - 1.
  if (sampleCount < 2 || !ends) return false;
  shot = ShotKeyOf(shot);
  LocatorObservations observations;
  LocatorPositions positions;
  CollectLocatorObservations(observations, positions);
  ShotPhotoMap photos;
  SelectShots(shot, photos, observations, positions, 3);
  std::vector<std::int32_t> wrapped;
  WrapPhotosAtCameraSize(photos, wrapped);
  const auto reference = photos.find(shot);
  CdnShot* s = DriverFindShot(database, shot);
  // The shot's own raster, since the photo record may hold a tile; MeasureGradient works in raster
  // pixels.
  CdnImage* raster = s ? s->GetImage(-1) : nullptr;
  if (reference == photos.end() || !raster) {
    ReleaseShotPhotos(photos, wrapped);
    return false;
  }
  // A copy, because it is still needed after the photos are released.
  const CdnCamParam camera = reference->second.camera;
  const double rx = camera.width > 0 ? raster->GetWidth() / camera.width : 1.0;
  const double ry = camera.height > 0 ? raster->GetHeight() / camera.height : 1.0;

  // Both ends are sampled: five samples over 100 pixels are 25 apart.
  const CdnVect2<double> step = (b - a) / static_cast<double>(sampleCount - 1);
  CdnVect2<double> u = b - a;
  const double length = u.Length();
  if (length > 0.0) u = u / length;
  CdnLineEstimator estimator(50, false);
  std::vector<DriverV3> collected;
  int searched = 0;
  for (int k = 0; k < sampleCount; ++k) {
    const CdnVect2<double> sample = a + step * static_cast<double>(k);
    double g[2] = {0.0, 0.0};
    // Sample positions are camera pixels, so they are scaled to the raster: x = 400 with rx = 0.5
    // reads column 200.
    MeasureGradient(raster, static_cast<int>(sample.x * rx), static_cast<int>(sample.y * ry), g);
    const double along = std::fabs(g[0] * u.x + g[1] * u.y);
    std::cout << "score " << along << std::endl;
    // An inner sample is dropped when its gradient runs too much along the segment. For a
    // horizontal segment, (0.1, 0.9) scores 0.1 and stays, while (0.6, 0.4) scores 0.6 and is
    // skipped. The two ends are kept whatever their score.
    if (k > 0 && k < sampleCount - 1 && along > 0.2) continue;
    ++searched;
    std::vector<TransferHypothesis> hypotheses;
    std::vector<CdnVect3<double>> points;
    TransferPointHypotheses(shot, sample, photos, observations, positions, hypotheses, points, 8, 0.2);
    double plane[4];
    // The second pixel lies along the gradient, so the plane cuts across the image edge at the
    // sample. Its unit normal goes with each 3D candidate of that sample.
    PlaneOfTwoRays(camera, sample, sample + CdnVect2<double>(10.0 * g[0], 10.0 * g[1]), plane);
    DriverV3 normal(plane[0], plane[1], plane[2]);
    // With a zero gradient both pixels coincide and the normal may be zero; the test avoids
    // dividing by it.
    if (normal.Length() > 0.0) normal = normal / normal.Length();
    CdnLineCandidates datum;
    for (const CdnVect3<double>& X : points) {
      datum.push_back({X, normal});
      collected.push_back(X);
    }
    // All candidates of one sample form a single datum, leaving the choice among them to the
    // estimator.
    if (!datum.empty()) estimator.AddDatum(k, datum, false);
  }
  std::cout << "nGoodCandidate " << searched << std::endl;
  // More than half of the searched samples must agree: 6 of 10, or 4 of 7. Samples that yielded no
  // candidate count in this total too.
  estimator.Parameters().minInliers = searched / 2 + 1;
  // The estimator needs only the collected points, so images are released here and the returns
  // below need no clean-up.
  ReleaseShotPhotos(photos, wrapped);

  if (!estimator.Run()) return false;
  const CdnLine3D line = estimator.GetModel(0);
  const double lineRecord[6] = {line.ox, line.oy, line.oz, line.dx, line.dy, line.dz};
  // A pixel step at right angles to the segment. The plane through it and an end pixel cuts the 3D
  // line at the point seen at that end.
  const CdnVect2<double> perpendicular(-u.y, u.x);
  double planeA[4], planeB[4];
  PlaneOfTwoRays(camera, a, a + perpendicular, planeA);
  PlaneOfTwoRays(camera, b, b + perpendicular, planeB);
  DriverV3 endA, endB;
  if (!IntersectLinePlane(planeA, lineRecord, &endA.x) || !IntersectLinePlane(planeB, lineRecord, &endB.x))
    return false;
  // Both ends are written together, only after both intersections succeed.
  ends[0] = endA;
  ends[1] = endB;
  if (candidates)
    for (const DriverV3& X : collected)
      candidates->push_back({X.x, X.y, X.z, -100.0});
  return true;
}

}  // namespace matcher
}  // namespace zp
