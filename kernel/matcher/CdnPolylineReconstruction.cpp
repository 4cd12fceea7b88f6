// Polyline reconstruction: dense samples of the drawn segments transferred
// into the neighbouring photos (in parallel), robust planes through the 3D
// samples, refitted where segments leave the current plane, and the vertices
// placed where their rays meet their plane.
#include "kernel/matcher/CdnAutoMatcher.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "geometry/LinePlane.h"
#include "geometry/camera/CdnRobustEstimator.h"
#include "geometry/matrix/mthSolvers.h"

#include <algorithm>
#include <cmath>

namespace zp {
// Turns a polyline drawn in photos into 3D vertices. ReconstructPolyline samples the segments,
// transfers the samples into 3D and tags each with its segment index. ReconstructOnPlanes fits a
// robust plane to them, lets PlaceSegmentsOnPlane move the vertices of the accepted segments onto
// it, and calls itself for runs of rejected ones. A first anchor of -1 marks a start that is known
// or already placed, which keeps later planes from moving it. The view basis and the group table
// reach the robust estimator through setters and must be set before the first fit.
inline namespace matcher {

namespace {

using V3 = CdnVect3<double>;

// Ray of an image point through a camera meets the plane.
bool IntersectPixelRay(const CdnCamParam& camera, const double* pixel, const CdnPlane3D& plane, V3& hit) {
  V3 direction;
  camera.GetPixelRay(&direction.x, pixel);
  const double length = direction.Length();
  // Stops a zero-length or NaN ray before the division below.
  if (!(length > 0.0)) return false;
  direction = direction / length;
  const double line[6] = {camera.position.x, camera.position.y, camera.position.z,
                          direction.x,       direction.y,       direction.z};
  const double n[4] = {plane.a, plane.b, plane.c, plane.d};
  return IntersectLinePlane(n, line, &hit.x);
}

void SetPoint(double* target, const V3& p) {
  target[0] = p.x;
  target[1] = p.y;
  target[2] = p.z;
}

V3 GetPoint(const double* source) { return V3(source[0], source[1], source[2]); }

}  // namespace

// The plane runs through the centroid, and its normal is the direction in which the points scatter
// least. Points that all have z = 5 give a normal along z and a d of 5 in magnitude with the
// opposite sign. Empty input or a failed decomposition returns a default-constructed plane.
CdnPlane3D CdnAutoMatcher::FitPlaneLeastSquares(const std::vector<CdnVect3<double>>& points) {
  CdnPlane3D plane;
  if (points.empty()) return plane;
  V3 c(0, 0, 0);
  for (const V3& p : points)
    c = c + p;
  c = c / static_cast<double>(points.size());
  mthMat S = mthMatAllocZero(3, 3);
  mthVect w = MTH_VECT_NIL;
  mthMat v = MTH_MAT_NIL;
  for (const V3& p : points) {
    const double d[3] = {p.x - c.x, p.y - c.y, p.z - c.z};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        mthMatAt(S, i, j) += d[i] * d[j];
  }
  if (mthEigenSymmetric(S, &w, &v) == 0) {
    // Rows of v are the eigenvectors, the first for the smallest eigenvalue.
    V3 n(mthMatAt(v, 0, 0), mthMatAt(v, 0, 1), mthMatAt(v, 0, 2));
    n = n / n.Length();
    plane = {n.x, n.y, n.z, -n.Dot(c)};
  }
  // These buffers belong to this function and are released whether or not the decomposition
  // succeeded.
  mthMatFree(&S);
  mthMatFree(&v);
  mthVectorFree(&w);
  return plane;
}

// Appends without clearing, which lets ReconstructOnPlanes collect several neighbouring segments
// into one run.
void CdnAutoMatcher::CollectTaggedPoints(const std::vector<CdnPointRobust>& points, int tag,
                                         std::vector<int>& indices) {
  for (std::size_t i = 0; i < points.size(); ++i)
    if (points[i].group == tag) indices.push_back(static_cast<int>(i));
}

// acceptedTags may already be filled when a later test returns false, so it is meaningful just
// after success.
bool CdnAutoMatcher::FitPlaneRobust(const std::vector<CdnPointRobust>& points, const std::vector<int>& indices,
                                    std::set<int>& acceptedTags, CdnPlane3D& plane) {
  const int count = static_cast<int>(indices.size());
  std::vector<CdnRobustSample> triplets;
  std::set<std::int32_t> sampleTags;
  for (int i = 0; i <= count - 3; ++i)
    for (int j = i + 1; j <= count - 2; ++j)
      for (int k = j + 1; k < count; ++k) {
        const int ti = points[indices[i]].group, tj = points[indices[j]].group, tk = points[indices[k]].group;
        // Samples of one segment lie roughly on a line and fix no plane, so a triplet has to span
        // at least two segments.
        if (ti == tj && tj == tk) continue;
        CdnRobustSample sample;
        sample.keys = {indices[i], indices[j], indices[k]};
        sample.drawn = 3;
        if (sample.keys.size() < 3) break;
        triplets.push_back(sample);
        sampleTags.insert(ti);
        sampleTags.insert(tj);
        sampleTags.insert(tk);
        // Keeps at most one triplet for each pair (i, j), so their number grows with the square of
        // the sample count and not with its cube.
        break;
      }
  CdnPlaneGroupEstimator estimator(static_cast<int>(triplets.size()), false);
  for (std::size_t i = 0; i < points.size(); ++i)
    estimator.AddDatum(static_cast<int>(i), points[i], false);
  estimator.pregenerate = false;
  // The prepared triplets hold indices into points, which is why the data were added above for the
  // whole vector and under those same indices.
  estimator.samples = triplets;
  auto& params = estimator.Parameters();
  params.groupKeys = sampleTags;
  params.minInliers = static_cast<std::int32_t>(points.size()) / 3 + 1;
  params.earlyStop = false;
  if (!estimator.Run()) return false;
  std::vector<int> inliers;
  for (const std::int32_t e : estimator.results[0].inliers) {
    // The inlier list mixes two kinds of entry: values from 0 up are point indices, and negative
    // ones encode an accepted segment tag as -tag - 1, so -1 means tag 0 and -4 means tag 3.
    if (e >= 0)
      inliers.push_back(e);
    else
      acceptedTags.insert(-e - 1);
  }
  if (inliers.size() < 3) return false;
  const V3 q = points[inliers[0]].point, r = points[inliers[1]].point;
  V3 u = r - q;
  if (!(u.Length() > 0.0)) return false;
  u = u / u.Length();
  // Points on one line fit endless planes. One inlier whose direction from the first differs
  // enough from u, by about 2.6 degrees for a cosine of 0.999, is sufficient to rule that out.
  bool collinear = true;
  for (std::size_t i = 2; i < inliers.size() && collinear; ++i) {
    V3 d = points[inliers[i]].point - q;
    const double length = d.Length();
    if (!(length > 0.0)) continue;
    d = d / length;
    if (std::fabs(std::fabs(u.Dot(d)) - 1.0) > 0.001) collinear = false;
  }
  if (collinear) return false;
  std::vector<V3> inlierPoints;
  for (const int i : inliers)
    inlierPoints.push_back(points[i].point);
  plane = FitPlaneLeastSquares(inlierPoints);
  return true;
}

bool CdnAutoMatcher::PlaceSegmentsOnPlane(const CdnPlane3D& plane, const std::set<int>& accepted,
                                          std::vector<PolylineSegment>& segments, int count) {
  for (int i = 0; i < count; ++i) {
    PolylineSegment& s = segments[i];
    if (s.firstAnchor == -1 || !s.camera) continue;
    V3 hit;
    // reserved holds the segment's index, the same number its samples carry as their tag.
    if (accepted.count(s.reserved)) {
      if (IntersectPixelRay(*s.camera, s.image, plane, hit)) {
        SetPoint(s.a, hit);
        // Marks the start as placed, so the first plane that accepts a segment decides its start
        // and deeper recursion levels skip it.
        s.firstAnchor = -1;
      }
    } else if (i > 0) {
      const PolylineSegment& p = segments[i - 1];
      if (p.secondAnchor == -1) {
        // The previous segment ends in a vertex already known in 3D, and this segment starts
        // there.
        std::copy(p.b, p.b + 3, s.a);
      } else if (accepted.count(i - 1) && SegmentEndCamera(p)) {
        // The shared vertex is placed through the accepted previous segment. The anchor is kept
        // here, so a later plane that accepts this segment can still replace the point.
        if (IntersectPixelRay(*SegmentEndCamera(p), p.image + 2, plane, hit)) SetPoint(s.a, hit);
      }
    }
  }
  // Other vertices are stored as the start of a segment; the final one has no following segment
  // and is placed through the end of the last.
  if (count > 0) {
    PolylineSegment& last = segments[count - 1];
    V3 hit;
    if (last.secondAnchor != -1 && accepted.count(last.reserved) && SegmentEndCamera(last) &&
        IntersectPixelRay(*SegmentEndCamera(last), last.image + 2, plane, hit))
      SetPoint(last.b, hit);
  }
  return true;
}

bool CdnAutoMatcher::ReconstructOnPlanes(const std::vector<CdnPointRobust>& points, const std::vector<int>& indices,
                                         std::vector<PolylineSegment>& segments, int count,
                                         const std::set<int>& parentTags) {
  CdnPlane3D plane{0.0, 0.0, 1.0, 0.0};
  std::set<int> accepted;
  if (!FitPlaneRobust(points, indices, accepted, plane)) return false;
  // The same accepted set as one level up means that no progress was made, and going on could
  // recurse without end.
  if (accepted == parentTags) return true;
  PlaceSegmentsOnPlane(plane, accepted, segments, count);
  std::set<int> tags;
  for (const int i : indices)
    tags.insert(points[i].group);
  std::vector<int> run;
  int counter = 0;
  std::set<int> walked;
  for (const int t : tags) {
    walked.insert(t);
    if (!accepted.count(t)) {
      // A run of rejected segments also takes in the accepted neighbour on either side, which
      // gives the new plane samples from more than one segment. If tags 0, 1, 4 and 5 of 0 to 5
      // are accepted, the run covers 1, 2, 3 and 4.
      if (counter == 0 && accepted.count(t - 1) && walked.count(t - 1)) {
        CollectTaggedPoints(points, t - 1, run);
        counter = 1;
      }
      CollectTaggedPoints(points, t, run);
      ++counter;
    } else if (counter >= 1) {
      CollectTaggedPoints(points, t, run);
      if (run.size() >= 3) ReconstructOnPlanes(points, run, segments, count, accepted);
      run.clear();
      counter = 0;
    }
  }
  // A run that reaches the last tag meets no accepted segment to close it. The result of the
  // nested call is ignored, so a failed sub-fit does not undo what this level has placed.
  if (counter > 0 && run.size() >= 3) ReconstructOnPlanes(points, run, segments, count, accepted);
  return true;
}

bool CdnAutoMatcher::ReconstructPolyline(std::int32_t shot, const std::vector<CdnVect2<double>>& imagePoints,
                                         std::vector<CdnVect3<double>>& points3D,
                                         const std::vector<std::int32_t>& shotsOfVertices,
                                         const std::vector<std::int32_t>& known, int targetSamples,
                                         std::vector<MatcherSampleRecord>* samplesOut) const {
  const int n = static_cast<int>(imagePoints.size());
  if (n < 3 || static_cast<int>(shotsOfVertices.size()) < n || static_cast<int>(known.size()) < n) return false;
  shot = ShotKeyOf(shot);
  std::vector<std::int32_t> keys(shotsOfVertices.size());
  std::transform(shotsOfVertices.begin(), shotsOfVertices.end(), keys.begin(), ShotKeyOf);
  if (static_cast<int>(points3D.size()) < n) points3D.resize(n, V3(0, 0, 0));

  LocatorObservations observations;
  LocatorPositions positions;
  CollectLocatorObservations(observations, positions);
  std::map<std::int32_t, CdnCamParam> cameras;
  for (int i = 0; i < n; ++i) {
    if (keys[i] == -1 || cameras.count(keys[i])) continue;
    CdnShot* s = database ? database->GetShot(MakeElementId(KindShot, keys[i])) : nullptr;
    CdnCamParam camera;
    if (s && s->GetCamera().IsValid() && s->GetCamera().GetCamParam(camera, -1)) cameras[keys[i]] = camera;
  }
  // The returned pointers lead into the map and are stored in the segments, so cameras must not
  // lose entries from here on.
  auto cameraOf = [&](std::int32_t key) -> const CdnCamParam* {
    const auto it = cameras.find(key);
    return it == cameras.end() ? nullptr : &it->second;
  };

  const int segmentCount = n - 1;
  std::vector<PolylineSegment> segments(segmentCount);
  for (int i = 0; i < segmentCount; ++i) {
    PolylineSegment& s = segments[i];
    // This index doubles as the sample tag and ties together the samples, the accepted sets and
    // the group table.
    s.reserved = i;
    s.firstAnchor = keys[i];
    s.secondAnchor = keys[i + 1];
    SetPoint(s.a, points3D[i]);
    SetPoint(s.b, points3D[i + 1]);
    s.image[0] = imagePoints[i].x;
    s.image[1] = imagePoints[i].y;
    s.image[2] = imagePoints[i + 1].x;
    s.image[3] = imagePoints[i + 1].y;
    // An end without a photo borrows the camera of the other end; the pointer is null when neither
    // end has one.
    s.camera = cameraOf(s.firstAnchor != -1 ? s.firstAnchor : s.secondAnchor);
    s.userData = const_cast<CdnCamParam*>(cameraOf(s.secondAnchor != -1 ? s.secondAnchor : s.firstAnchor));
  }

  double total = 0.0;
  for (const PolylineSegment& s : segments) {
    // Ends drawn in two different photos share no pixel scale, so such a segment has no usable
    // length.
    if (s.firstAnchor != -1 && s.secondAnchor != -1 && s.firstAnchor != s.secondAnchor) continue;
    total += std::hypot(s.image[2] - s.image[0], s.image[3] - s.image[1]);
  }
  if (total <= 1e-10) return false;
  // The inner maximum keeps the divisor at 1 or more. A total of 1000 pixels, 50 target samples
  // and 5 vertices give 1000 / 46, about 21.7 pixels.
  const double step = total / (std::max(targetSamples, n) - n + 1);

  std::vector<CdnPointRobust> samples;
  for (int i = 0; i < segmentCount; ++i) {
    const PolylineSegment& s = segments[i];
    const CdnVect2<double> start(s.image[0], s.image[1]), end(s.image[2], s.image[3]);
    const double length = (end - start).Length();
    if ((s.firstAnchor == -1) != (s.secondAnchor == -1) || (s.firstAnchor != -1 && s.firstAnchor == s.secondAnchor)) {
      if (!(length > 1e-10)) continue;
      const std::int32_t k = s.firstAnchor != -1 ? s.firstAnchor : s.secondAnchor;
      // Even a very short segment gets 3 samples; 100 pixels at a step of 21.7 give 7.
      const int m = static_cast<int>(length / step + 3.0);
      std::vector<V3> sampled(m, V3(0, 0, 0));
      int firstTransferred = 0;
      if (known[i]) {
        sampled[0] = GetPoint(s.a);
        firstTransferred = 1;
      }
      ShotPhotoMap photos;
      std::vector<std::int32_t> wrapped;
      SelectShots(k, photos, observations, positions, 3);
      WrapPhotosAtCameraSize(photos, wrapped);
      // ReconstructPolylineWorker: static blocks of samples, one per thread.
#pragma omp parallel for schedule(static)
      for (int j = firstTransferred; j < m; ++j) {
        // j / m stays below 1, so the end vertex is left out here.
        const CdnVect2<double> p = start + (end - start) * (static_cast<double>(j) / m);
        TransferResult result;
        V3 X(0, 0, 0);
        TransferPoint(k, p, photos, result, observations, positions, X);
        if (!result.empty()) sampled[j] = X;
      }
      ReleaseShotPhotos(photos, wrapped);
      for (int j = 0; j < m; ++j)
        samples.push_back({sampled[j], i, j == 0 ? 1 : 0});
    } else if (s.firstAnchor == -1 && s.secondAnchor == -1) {
      // Both ends are known in 3D, so samples are interpolated on the straight line between them
      // and no photo is searched.
      const int m = static_cast<int>(length / step + 3.0);
      const V3 a = GetPoint(s.a), b = GetPoint(s.b);
      samples.push_back({a, i, 0});
      for (int j = 1; j <= m; ++j)
        samples.push_back({a + (b - a) * (static_cast<double>(j) / m), i, 0});
    }
  }
  if (known[n - 1]) samples.push_back({points3D[n - 1], segmentCount - 1, 1});

  // Image scale of one world unit along each axis, in the photos around the
  // drawing photo.
  double J[6] = {0, 0, 0, 0, 0, 0};
  {
    ShotPhotoMap photos;
    SelectShots(shot, photos, observations, positions, 3);
    ReleaseShotPhotos(photos, {});
    for (const auto& [key, photo] : photos)
      for (std::size_t t = 0; t < samples.size() && t < 5; ++t) {
        const V3 X = samples[t].point;
        auto project = [&camera = photo.camera](const V3& P) {
          const V3 relative = P - camera.position;
          CdnVect2<double> pixel(0, 0);
          camera.ProjectRelativePoint(&relative.x, &pixel.x);
          return pixel;
        };
        const CdnVect2<double> base = project(X);
        const V3 axes[3] = {V3(1, 0, 0), V3(0, 1, 0), V3(0, 0, 1)};
        for (int a = 0; a < 3; ++a) {
          const CdnVect2<double> d = project(X + axes[a]) - base;
          // Keeps the shift of largest magnitude with its sign, taken over the photos and up to
          // five samples: J[0] to J[2] hold column shifts for the three axes, J[3] to J[5] row
          // shifts.
          if (std::fabs(d.x) > std::fabs(J[a])) J[a] = d.x;
          if (std::fabs(d.y) > std::fabs(J[3 + a])) J[3 + a] = d.y;
        }
      }
  }
  SetRobustViewBasis(J);
  // Hands out a pointer into the local vector, so segments must not be resized while the table is
  // set.
  SetRobustGroupTable(segments.data());

  // The input coordinates now live in the segments and samples. From here on a failure returns an
  // empty list.
  points3D.clear();
  std::vector<int> all(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i)
    all[i] = static_cast<int>(i);
  const bool fitted = ReconstructOnPlanes(samples, all, segments, segmentCount, {});
  // Reset ahead of the failure check so that no way out leaves the table pointing at a vector
  // about to be destroyed.
  SetRobustGroupTable(nullptr);
  if (!fitted) return false;

  for (const PolylineSegment& s : segments)
    points3D.push_back(GetPoint(s.a));
  // The n - 1 segment starts plus this last end give n vertices again.
  points3D.push_back(GetPoint(segments.back().b));
  if (samplesOut)
    for (const CdnPointRobust& p : samples)
      samplesOut->push_back({p.point.x, p.point.y, p.point.z, 100.0});

  for (int i = 0; i < n; ++i) {
    if (keys[i] == -1) continue;
    const CdnCamParam* camera = cameraOf(keys[i]);
    if (!camera) continue;
    const V3 axis(camera->rotation.m02, camera->rotation.m12, camera->rotation.m22);
    // A vertex seen in a photo must lie in front of its camera. One behind it, or a NaN depth,
    // discards the whole polyline, though samplesOut has been filled by then.
    if (!((points3D[i] - camera->position).Dot(axis) > 0.0)) {
      points3D.clear();
      return false;
    }
  }
  return true;
}

}  // namespace matcher
}  // namespace zp
