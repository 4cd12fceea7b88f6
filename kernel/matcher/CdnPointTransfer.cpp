// Point transfer: the epipolar search with a warped reference patch, the
// back-match check and the two-view triangulation.
#include "kernel/matcher/CdnAutoMatcher.h"

#include "calibration/driver/CdnImageTransformFit.h"
#include "calibration/solver/Triangulation.h"
#include "imaging/model/CdnImageTile.h"
#include "imaging/model/CdnPatchNormalize.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace zp {
// Finds the matches and the 3D position of a point picked in one photo. MatchAlongEpipolar does
// the searching: SelectDepthRange bounds the viewing ray by the depths of nearby locators, the
// stretch between them is projected into the other photo, and a warped patch is compared along it
// in a small and then a full-size pass. ForwardSearches repeats this for the other photos and
// merges the candidates by score. TransferPoint then demands a successful search back to the
// starting point before it triangulates, whereas TransferPointHypotheses triangulates the best
// candidates without that check.
inline namespace matcher {

namespace {

using Gray8 = CdnGrayT<std::uint8_t>;
using GreyRaster = CdnImageT<Gray8>;

// Grey of a bilinear colour sample, truncated (stored blue, green, red).
std::uint8_t ColourToGrey(const CdnColor& c) {
  // The weights add up to 1 and the cast drops the fraction: pure red of 255 gives 76.245, stored
  // as 76. The cap keeps rounding from pushing white past 255.
  return static_cast<std::uint8_t>(std::min(255.0, 0.299 * c.red + 0.587 * c.green + 0.114 * c.blue));
}

// Reference patch of side 2h + 1 around p, warped by (a, b); the unwarped
// patch when the warped one leaves the photo (stopping at the first sample
// that leaves it too).
void SampleReferencePatch(const CdnImage* image, const CdnVect2<double>& p, double a, double b, int h,
                          GreyRaster& patch) {
  bool outside = false;
  for (int j = -h; j <= h; ++j)
    for (int i = -h; i <= h; ++i) {
      std::uint8_t g = 0;
      // The pair (a, b) rotates and scales the offset. With a = 0 and b = 2, one patch step to the
      // right reads the photo two pixels further down.
      if (!SampleGreyLevel(image, p.x + a * i - b * j, p.y + b * i + a * j, g)) {
        outside = true;
        g = 0;
      }
      patch.At(i + h, j + h).value = g;
    }
  if (!outside) return;
  for (int j = -h; j <= h; ++j)
    for (int i = -h; i <= h; ++i) {
      std::uint8_t g = 0;
      if (!SampleGreyLevel(image, p.x + i, p.y + j, g)) return;
      patch.At(i + h, j + h).value = g;
    }
}

// Twice the smaller eigenvalue of the mean gradient matrix over the inner
// 15 x 15 pixels of a 17 x 17 patch.
double PatchTexture(const GreyRaster& patch) {
  // The trace t and determinant d give both eigenvalues without a decomposition. A straight edge
  // has d = 0 and scores 0 however strong it is, so just patches with structure in two directions
  // score high. For sxx = 50, syy = 30 and sxy = 0 the result is 80 - 20 = 60.
  double sxx = 0.0, syy = 0.0, sxy = 0.0;
  for (int j = 1; j <= 15; ++j)
    for (int i = 1; i <= 15; ++i) {
      const double gx = double(patch.At(i + 1, j).value) - patch.At(i - 1, j).value;
      const double gy = double(patch.At(i, j + 1).value) - patch.At(i, j - 1).value;
      sxx += gx * gx;
      syy += gy * gy;
      sxy += gx * gy;
    }
  sxx /= 225.0;
  syy /= 225.0;
  sxy /= 225.0;
  const double t = sxx + syy, d = sxx * syy - sxy * sxy;
  return t - std::sqrt(std::max(0.0, t * t - 4.0 * d));
}

// Pixel of a world point in a camera; (0, 0) when the projection fails.
CdnVect2<double> ProjectIntoCamera(const CdnCamParam& camera, const CdnVect3<double>& X) {
  const CdnVect3<double> relative = X - camera.position;
  double pixel[2] = {0.0, 0.0};
  camera.ProjectRelativePoint(&relative.x, pixel);
  return {pixel[0], pixel[1]};
}

bool TriangulateTwoViews(const CdnCamParam& a, const CdnCamParam& b, const CdnVect2<double>& pa,
                         const CdnVect2<double>& pb, CdnVect3<double>& X) {
  // Keys 0 and 1 follow the order of the camera list in the call below, so both must change
  // together.
  const std::map<int, CdnVect2<double>> observations{{0, pa}, {1, pb}};
  return TriangulateFromCameras({a, b}, observations, X);
}

// One photo searched by a transfer: its key and candidate list.
struct TransferSearch {
  std::int32_t key;
  // Points into the caller's photo map, which must outlive the searches and keep this entry.
  const CdnShotPhoto* photo;
  MatchCandidateList list;
};

// The index leads back to the photo and its full candidate list once sorting has mixed the
// candidates of different photos.
struct GatheredCandidate {
  MatchCandidate candidate;
  std::size_t search;  // index into the searches
};

// Steps shared by the transfers: one forward search per other photo, and the
// first 10 candidates of each in one list by ascending score. The reference
// photo, or null (nothing searched) when the map lacks it.
const CdnShotPhoto* ForwardSearches(const CdnAutoMatcher& matcher, std::int32_t reference, const CdnVect2<double>& p,
                                    const ShotPhotoMap& photos, const LocatorObservations& observations,
                                    const LocatorPositions& positions, std::vector<TransferSearch>& searches,
                                    std::vector<GatheredCandidate>& gathered) {
  const auto referenceEntry = photos.find(reference);
  if (referenceEntry == photos.end()) return nullptr;
  const CdnShotPhoto& referencePhoto = referenceEntry->second;
  for (const auto& [key, photo] : photos) {
    if (key == reference) continue;
    // Stored before the search runs so that its list is filled in place. A search that gives up
    // early leaves an empty list, and the entry still takes part in the later reprojection step.
    searches.push_back({key, &photo, {}});
    matcher.MatchAlongEpipolar(reference, key, observations, referencePhoto.image, photo.image, referencePhoto.camera,
                               photo.camera, p, searches.back().list, 10, positions);
  }
  for (std::size_t s = 0; s < searches.size(); ++s) {
    int taken = 0;
    for (auto it = searches[s].list.begin(); it != searches[s].list.end() && taken < 10; ++it, ++taken)
      gathered.push_back({*it, s});
  }
  // Candidates of equal score keep the key order of the photo map, so ties are settled the same
  // way on each run.
  std::stable_sort(gathered.begin(), gathered.end(), [](const GatheredCandidate& a, const GatheredCandidate& b) {
    return a.candidate.score < b.candidate.score;
  });
  return &referencePhoto;
}

}  // namespace

// Returns false and leaves grey untouched for a null image, a position outside the photo or an
// unsupported image type. The negated comparisons make NaN coordinates fail as well.
bool SampleGreyLevel(const CdnImage* image, double x, double y, std::uint8_t& grey) {
  if (!image || !(x >= 0.0) || !(y >= 0.0) || x >= image->GetWidth() || y >= image->GetHeight()) return false;
  if (const auto* tile = dynamic_cast<const CdnImageTile<Gray8>*>(image)) {
    Gray8 p;
    // Positions arrive in photo pixels, while a tile has its own origin and resolution. With
    // origin 1000 and scale 0.5, photo column 1200 is read at tile column 100.
    tile->SampleBilinear(&p, (x - tile->GetOriginX()) * tile->GetScaleX(),
                         (y - tile->GetOriginY()) * tile->GetScaleY());
    grey = p.value;
    return true;
  }
  if (const auto* tile = dynamic_cast<const CdnImageTile<CdnColor>*>(image)) {
    CdnColor c;
    tile->SampleBilinear(&c, (x - tile->GetOriginX()) * tile->GetScaleX(),
                         (y - tile->GetOriginY()) * tile->GetScaleY());
    grey = ColourToGrey(c);
    return true;
  }
  if (image->GetPixelKind() == 1)
    if (const auto* raster = dynamic_cast<const GreyRaster*>(image)) {
      Gray8 p;
      raster->SampleBilinear(&p, x, y);
      grey = p.value;
      return true;
    }
  if (image->GetPixelKind() == 2)
    if (const auto* raster = dynamic_cast<const CdnImageT<CdnColor>*>(image)) {
      CdnColor c;
      raster->SampleBilinear(&c, x, y);
      grey = ColourToGrey(c);
      return true;
    }
  return false;
}

void NormalisePatchVector(const std::vector<double>& values, std::vector<double>& normalised) {
  // Sizing the output here lets a caller reuse one vector for many windows, as TrackPoint does.
  normalised.resize(values.size());
  NormalizePatch(values.data(), values.size(), normalised.data());
}

double PatchDissimilarity(const std::vector<double>& a, const std::vector<double>& b) {
  // Limited to the shorter length so that vectors of unequal size are not read past their end.
  return PatchDistance(a.data(), b.data(), std::min(a.size(), b.size()));
}

// Takes the depths of located points in nested circles of 400, 200 and 100 pixels around p and
// uses the smallest circle that holds more than 5 of them, falling back to 400. With 8 points
// inside 200 pixels and 3 inside 100, the 200 pixel range wins. Without a located point inside 400
// pixels, zmin keeps DBL_MAX and zmax keeps 0, which returns false.
bool CdnAutoMatcher::SelectDepthRange(const std::map<std::int32_t, CdnVect2<double>>& referenceObservations,
                                      const LocatorPositions& positions, const CdnCamParam& referenceCamera,
                                      const CdnVect2<double>& p, double& zmin, double& zmax) {
  // The third rotation column is the viewing axis in world space, so the dot product below
  // measures depth along that axis and not distance from the camera.
  const CdnVect3<double> axis(referenceCamera.rotation.m02, referenceCamera.rotation.m12, referenceCamera.rotation.m22);
  double min400 = DBL_MAX, max400 = 0.0, min200 = DBL_MAX, max200 = 0.0, min100 = DBL_MAX, max100 = 0.0;
  int c200 = 0, c100 = 0;
  for (const auto& [locator, position] : referenceObservations) {
    const CdnVect2<double> d = position - p;
    const double d2 = d.Dot(d);
    if (d2 >= 160000.0) continue;
    const auto located = positions.find(locator);
    if (located == positions.end()) continue;
    const double z = axis.Dot(located->second - referenceCamera.position);
    min400 = std::min(min400, z);
    max400 = std::max(max400, z);
    if (d2 < 40000.0) {
      min200 = std::min(min200, z);
      max200 = std::max(max200, z);
      ++c200;
    }
    if (d2 < 10000.0) {
      min100 = std::min(min100, z);
      max100 = std::max(max100, z);
      ++c100;
    }
  }
  zmin = min400;
  zmax = max400;
  // Points within 100 pixels are counted in c200 too, so testing c200 first misses no case.
  if (c200 > 5) {
    zmin = c100 > 5 ? min100 : min200;
    zmax = c100 > 5 ? max100 : max200;
  }
  return !(zmax < zmin);
}

// Leaves list as it was when a key, a photo or a depth range is missing or the projected stretch
// is too long. Pass an empty list, because the closing loop shifts each entry found in it.
void CdnAutoMatcher::MatchAlongEpipolar(std::int32_t referenceKey, std::int32_t otherKey,
                                        const LocatorObservations& observations, const CdnImage* referenceImage,
                                        const CdnImage* otherImage, const CdnCamParam& referenceCamera,
                                        const CdnCamParam& otherCamera, const CdnVect2<double>& p,
                                        MatchCandidateList& list, int n, const LocatorPositions& positions) const {
  const auto referenceEntry = observations.find(referenceKey), otherEntry = observations.find(otherKey);
  if (referenceEntry == observations.end() || otherEntry == observations.end() || !referenceImage || !otherImage)
    return;

  // Shared locators near the point give the warp.
  std::vector<CdnVect2<double>> otherNear, referenceNear;
  for (const auto& [locator, position] : referenceEntry->second) {
    const auto other = otherEntry->second.find(locator);
    if (other == otherEntry->second.end()) continue;
    const CdnVect2<double> d = position - p;
    if (d.Dot(d) < 40000.0) {
      referenceNear.push_back(position);
      otherNear.push_back(other->second);
    }
  }

  double zmin = 0.0, zmax = 0.0;
  if (!SelectDepthRange(referenceEntry->second, positions, referenceCamera, p, zmin, zmax)) return;

  double a = 1.0, b = 0.0;
  if (otherNear.size() >= 2) {
    double H[9];
    // The fit runs from the other photo to the reference, so that steps in the other photo's
    // pixels can be read from the reference photo. Just the rotation and scale terms are kept, as
    // the patch is centred on p anyway. With fewer than two pairs or a failed fit, a = 1 and b = 0
    // mean no warp.
    if (FitSimilarity2D(otherNear, referenceNear, H)) {
      a = H[0];
      b = H[3];
    }
  }

  int h = 8;
  GreyRaster patch17(17, 17, 1);
  SampleReferencePatch(referenceImage, p, a, b, h, patch17);
  GreyRaster patch33(33, 33, 1);
  const GreyRaster* patch = &patch17;
  // Weak texture switches to the 33 x 33 patch. The pointer and h must change together, since the
  // window sizes and centre offsets below are derived from h.
  if (PatchTexture(patch17) < 30.0) {
    h = 16;
    SampleReferencePatch(referenceImage, p, a, b, h, patch33);
    patch = &patch33;
  }
  const int size = 2 * h + 1;

  // Windows along the epipolar stretch between the two depths.
  CdnVect3<double> ray = referenceCamera.Unproject(&p.x);
  // With z = 1, multiplying by zmin or zmax lands exactly at that depth along the viewing axis,
  // which is how SelectDepthRange measured it.
  if (ray.z != 0.0) ray = ray / ray.z;
  const CdnMatrix33& R = referenceCamera.rotation;
  const CdnVect3<double> direction(R.m00 * ray.x + R.m01 * ray.y + R.m02 * ray.z,
                                   R.m10 * ray.x + R.m11 * ray.y + R.m12 * ray.z,
                                   R.m20 * ray.x + R.m21 * ray.y + R.m22 * ray.z);
  const CdnVect3<double> xmin = referenceCamera.position + direction * zmin;
  const CdnVect3<double> xmax = referenceCamera.position + direction * zmax;
  const CdnVect2<double> pmin = ProjectIntoCamera(otherCamera, xmin), pmax = ProjectIntoCamera(otherCamera, xmax);
  const double length = (pmax - pmin).Length();
  // About four steps per pixel, and at least one so that the division by stepCount holds: a length
  // of 50 gives 201.
  const double steps = 1.0 + std::floor(4.0 * length);
  if (!(steps < 1e7)) return;  // a runaway projection would ask for millions of windows
  const int stepCount = static_cast<int>(steps);
  const int W = otherImage->GetWidth(), H = otherImage->GetHeight();
  std::set<std::pair<int, int>> windows;  // (row, column)
  // The 16 extra steps on each side carry the search up to about 4 pixels beyond the two depths.
  for (int t = -16; t <= stepCount + 16; ++t) {
    const CdnVect3<double> X = xmin + (xmax - xmin) * (static_cast<double>(t) / stepCount);
    const CdnVect2<double> q = ProjectIntoCamera(otherCamera, X);
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || std::fabs(q.x) > 1e9 || std::fabs(q.y) > 1e9) continue;
    // A 9 x 9 window centred on q starts 4 pixels before it. The half-pixel variants add the
    // neighbouring corner where rounding could go either way: q.x = 100.3 gives 95, 96 and 96.
    const int columns[3] = {static_cast<int>(q.x - 4.5), static_cast<int>(q.x - 4.0), static_cast<int>(q.x - 3.5)};
    const int rows[3] = {static_cast<int>(q.y - 4.5), static_cast<int>(q.y - 4.0), static_cast<int>(q.y - 3.5)};
    for (int r : rows)
      for (int c : columns)
        if (c >= 0 && r >= 0 && c + 9 < W && r + 9 < H) windows.insert({r, c});
  }
  CdnPatchCandidates firstCandidates;
  firstCandidates.reserve(windows.size());
  for (const auto& [r, c] : windows)
    firstCandidates.push_back({c, r});

  MatchCandidateList first;
  // The first pass compares just the central 9 x 9 pixels of the patch, which begin at (4, 4) for
  // h = 8 and at (12, 12) for h = 16.
  MatchPatchDescending(firstCandidates, patch, h - 4, h - 4, otherImage, 9, 9, first, n);
  CdnPatchCandidates secondCandidates;
  for (const MatchCandidate& m : first) {
    if (!(m.score < 0.8)) continue;
    // Steps back from the corner of the small window to that of the full patch around the same
    // centre.
    const int x = m.x - (h - 4), y = m.y - (h - 4);
    if (x >= 0 && y >= 0 && x + size < W && y + size < H) secondCandidates.push_back({x, y});
  }
  MatchPatch(secondCandidates, patch, 0, 0, otherImage, size, size, list, n);
  for (MatchCandidate& m : list) {
    // Turns window corners into centres, which callers use as image points for reprojection checks
    // and triangulation.
    m.x += h;
    m.y += h;
  }
}

// Among the first n entries, returns the one with the lowest score inside the radius, not the one
// closest to p. r2 is a squared radius, so 4.0 accepts distances below 2 pixels. picked stays
// unchanged when nothing qualifies.
bool CdnAutoMatcher::PickNearestCandidate(const CdnVect2<double>& p, const MatchCandidateList& list, int n, double r2,
                                          MatchCandidate& picked) {
  bool found = false;
  int index = 0;
  for (auto it = list.begin(); it != list.end() && index < n; ++it, ++index) {
    const double dx = it->x - p.x, dy = it->y - p.y;
    if (!(dx * dx + dy * dy < r2)) continue;
    if (!found || it->score < picked.score) {
      picked = *it;
      found = true;
    }
  }
  return found;
}

// Writes its outputs in stages. Without an accepted candidate both stay untouched; if
// triangulation then fails, result already holds the accepted match while X keeps its old value.
void CdnAutoMatcher::TransferPoint(std::int32_t reference, const CdnVect2<double>& p, const ShotPhotoMap& photos,
                                   TransferResult& result, const LocatorObservations& observations,
                                   const LocatorPositions& positions, CdnVect3<double>& X) const {
  std::vector<TransferSearch> searches;
  std::vector<GatheredCandidate> gathered;
  const CdnShotPhoto* found = ForwardSearches(*this, reference, p, photos, observations, positions, searches, gathered);
  if (!found) return;
  const CdnShotPhoto& referencePhoto = *found;

  const GatheredCandidate* accepted = nullptr;
  for (const GatheredCandidate& g : gathered) {
    const TransferSearch& search = searches[g.search];
    MatchCandidateList back;
    const CdnVect2<double> c(g.candidate.x, g.candidate.y);
    // The roles are swapped: the candidate becomes the point to search for, and the reference
    // photo is searched. Since gathered is sorted by score, the first candidate that leads back to
    // within 2 pixels of p ends the loop.
    MatchAlongEpipolar(search.key, reference, observations, search.photo->image, referencePhoto.image,
                       search.photo->camera, referencePhoto.camera, c, back, 10, positions);
    MatchCandidate picked{};
    if (PickNearestCandidate(p, back, 10, 4.0, picked)) {
      accepted = &g;
      break;
    }
  }
  if (!accepted) return;
  const TransferSearch& best = searches[accepted->search];
  result[best.key] = accepted->candidate;
  CdnVect3<double> triangulated;
  if (!TriangulateTwoViews(referencePhoto.camera, best.photo->camera, p,
                           CdnVect2<double>(accepted->candidate.x, accepted->candidate.y), triangulated))
    return;
  X = triangulated;
  for (std::size_t s = 0; s < searches.size(); ++s) {
    if (s == accepted->search) continue;
    // The remaining photos need no new search: the 3D point is projected into each, and a stored
    // candidate close to it is taken as the match.
    const CdnVect2<double> q = ProjectIntoCamera(searches[s].photo->camera, X);
    MatchCandidate picked{};
    if (PickNearestCandidate(q, searches[s].list, 10, 4.0, picked)) result[searches[s].key] = picked;
  }
}

void CdnAutoMatcher::TransferPointHypotheses(std::int32_t reference, const CdnVect2<double>& p,
                                             const ShotPhotoMap& photos, const LocatorObservations& observations,
                                             const LocatorPositions& positions,
                                             std::vector<TransferHypothesis>& hypotheses,
                                             std::vector<CdnVect3<double>>& points, int maxCount,
                                             double scoreLimit) const {
  std::vector<TransferSearch> searches;
  std::vector<GatheredCandidate> gathered;
  const CdnShotPhoto* found = ForwardSearches(*this, reference, p, photos, observations, positions, searches, gathered);
  if (!found) return;
  const CdnShotPhoto& referencePhoto = *found;
  int made = 0;
  for (const GatheredCandidate& g : gathered) {
    // The list is sorted by ascending score, so the first one above the limit ends the loop for
    // the rest too.
    if (!(g.candidate.score <= scoreLimit) || made >= maxCount) break;
    const TransferSearch& search = searches[g.search];
    const CdnVect2<double> c(g.candidate.x, g.candidate.y);
    CdnVect3<double> X(0.0, 0.0, 0.0);
    CdnVect3<double> triangulated;
    if (TriangulateTwoViews(referencePhoto.camera, search.photo->camera, p, c, triangulated)) X = triangulated;
    // Added even when triangulation failed, as (0, 0, 0), so that points and hypotheses grow in
    // step and the new entries pair up.
    points.push_back(X);
    hypotheses.push_back({search.key, c.x, c.y});
    ++made;
  }
}

}  // namespace matcher
}  // namespace zp
