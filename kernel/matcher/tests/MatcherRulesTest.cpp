// The matcher's rules as tables: the back-match radius, the parallax test
// and its cache, the depth range around a point, the neighbour order, the
// homography, the gradient and the polyline's refusals.
#include "kernel/matcher/CdnAutoMatcher.h"
#include "kernel/matcher/tests/MatcherSceneKit.h"

#include "database/elements/CdnLocator.h"
#include "database/elements/CdnMarker.h"
#include "database/elements/CdnShot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <unistd.h>

using namespace zp;

using matchertest::V2;
using matchertest::V3;

namespace {

struct PickCase {
  const char* name;
  double distance;
  bool picked;
};

}  // namespace

// The back-match must land strictly within 2 pixels of the user's point.
TEST(MatcherPickNearest, AcceptsOnlyCandidatesStrictlyInsideTheRadius) {
  const PickCase cases[] = {
      {"on the point", 0.0, true}, {"1.9 pixels", 1.9, true}, {"2.0 pixels", 2.0, false}, {"2.1 pixels", 2.1, false}};
  for (const PickCase& c : cases) {
    SCOPED_TRACE(c.name);
    const MatchCandidateList list{{0.1, 50, 40}};
    MatchCandidate picked{};
    EXPECT_EQ(CdnAutoMatcher::PickNearestCandidate(V2(50.0 - c.distance, 40.0), list, 10, 4.0, picked), c.picked);
  }
  // Only the first N entries count; the lower score wins, the earlier on a tie.
  const MatchCandidateList list{{0.3, 10, 10}, {0.2, 11, 10}, {0.2, 10, 11}, {0.01, 10, 10}};
  MatchCandidate picked{};
  ASSERT_TRUE(CdnAutoMatcher::PickNearestCandidate(V2(10, 10), list, 3, 4.0, picked));
  EXPECT_EQ(picked.x, 11);
  EXPECT_EQ(picked.y, 10);
  ASSERT_TRUE(CdnAutoMatcher::PickNearestCandidate(V2(10, 10), list, 4, 4.0, picked));
  EXPECT_EQ(picked.score, 0.01);
}

namespace {

// Shots a = 1 and b = 2 with cameras at (0, 0, 0) and (1, 0, 0); each angle
// gives a located point on the bisector that sees the base under it.
struct ParallaxSetup {
  CdnCamParam a, b;
  LocatorPositions positions;
  LocatorObservations observations;
  explicit ParallaxSetup(const std::vector<double>& degrees) {
    b.position = V3(1.0, 0.0, 0.0);
    std::int32_t key = 1;
    for (const double d : degrees) {
      const double h = 0.5 / std::tan(d * M_PI / 360.0);
      positions[key] = V3(0.5, 0.0, h);
      observations[1][key] = V2(0, 0);
      observations[2][key] = V2(0, 0);
      ++key;
    }
  }
};

struct ParallaxCase {
  const char* name;
  std::vector<double> degrees;
  bool low;
};

}  // namespace

TEST(MatcherParallax, MedianRayAngleBelowOneDegreeIsLow) {
  const ParallaxCase cases[] = {
      {"0.9 degrees", {0.9}, true},
      {"1.0 degrees", {1.0 + 1e-9}, false},
      {"median of four is the upper middle", {0.5, 0.8, 1.2, 2.0}, false},
      {"median of three", {0.2, 0.95, 5.0}, true},
  };
  for (const ParallaxCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClearShotNeighbourTables();
    const ParallaxSetup s(c.degrees);
    CdnAutoMatcher matcher(nullptr);
    EXPECT_EQ(matcher.HasLowParallax(1, 2, s.a, s.b, s.positions, s.observations), c.low);
    // Cached for the pair, whichever shot comes first: no data needed now.
    EXPECT_EQ(matcher.HasLowParallax(2, 1, s.b, s.a, {}, {}), c.low);
  }
  // Without shared located points: not low, and nothing cached.
  ClearShotNeighbourTables();
  ParallaxSetup s({0.5});
  CdnAutoMatcher matcher(nullptr);
  EXPECT_FALSE(matcher.HasLowParallax(1, 2, s.a, s.b, s.positions, {}));
  EXPECT_TRUE(matcher.HasLowParallax(1, 2, s.a, s.b, s.positions, s.observations));
  ClearShotNeighbourTables();
}

namespace {

struct DepthCase {
  const char* name;
  int near100, near200, near400;  // points at 50, 150 and 300 pixels
  double zmin, zmax;
  bool found;
};

}  // namespace

// Depths 1 (within 100 px), 2 (100-200 px) and 3 (200-400 px): the range
// narrows only when the closer rings hold more than five points.
TEST(MatcherDepthRange, UsesTheSmallestRingWithMoreThanFivePoints) {
  const DepthCase cases[] = {
      {"few near: all within 400", 2, 2, 2, 1.0, 3.0, true},
      {"six within 200, five within 100", 5, 1, 2, 1.0, 2.0, true},
      {"six within 100", 6, 0, 2, 1.0, 1.0, true},
      {"only far points", 0, 0, 3, 3.0, 3.0, true},
      {"nothing within 400", 0, 0, 0, 0.0, 0.0, false},
  };
  CdnCamParam camera;  // at the origin, looking along +z
  const V2 p(500.0, 500.0);
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::int32_t, V2> seen;
    LocatorPositions positions;
    std::int32_t key = 1;
    auto add = [&](int count, double radius, double depth) {
      for (int i = 0; i < count; ++i, ++key) {
        const double a = 0.7 * key;
        seen[key] = V2(p.x + radius * std::cos(a), p.y + radius * std::sin(a));
        positions[key] = V3(0.1 * key, 0.0, depth);
      }
    };
    add(c.near100, 50.0, 1.0);
    add(c.near200, 150.0, 2.0);
    add(c.near400, 300.0, 3.0);
    add(2, 450.0, 9.0);  // beyond 400 pixels: never counted
    double zmin = 0, zmax = 0;
    EXPECT_EQ(CdnAutoMatcher::SelectDepthRange(seen, positions, camera, p, zmin, zmax), c.found);
    if (!c.found) continue;
    EXPECT_DOUBLE_EQ(zmin, c.zmin);
    EXPECT_DOUBLE_EQ(zmax, c.zmax);
  }
}

// Neighbours by shared located points, count descending and the larger key
// first on equal counts; shots without observations get empty lists.
TEST(MatcherNeighbours, AreOrderedBySharedCountThenByDescendingKey) {
  CdnDatabase database(true);
  std::vector<std::int32_t> ids;
  for (int i = 0; i < 5; ++i) {
    auto* shot = new CdnShot;
    ids.push_back(database.AddShot(shot, false));
  }
  auto locatorSeenIn = [&](std::vector<int> shots, bool located) {
    auto* locator = new CdnLocator;
    locator->type = 1;
    locator->hasPosition = located;
    const std::int32_t id = database.AddLocator(locator, false);
    for (const int s : shots)
      database.AddMarker(CdnMarker(), 4, 0, ids[s], id);
  };
  locatorSeenIn({0, 1, 2}, true);
  locatorSeenIn({0, 1, 2}, true);
  locatorSeenIn({0, 3}, true);
  locatorSeenIn({0, 3, 4}, false);  // no 3D position: not a support
  BuildShotNeighbourTables(&database, GetDatabaseShotKeys(&database));
  auto key = [&](int i) { return ids[i] & 0xffffff; };
  const ShotNeighbourList expected = {{2.0, key(2)}, {2.0, key(1)}, {1.0, key(3)}};
  EXPECT_EQ(CdnAutoMatcher::GetNeighbours(key(0)), expected);
  const ShotNeighbourList ofThree = {{1.0, key(0)}, {0.0, key(2)}, {0.0, key(1)}};
  EXPECT_EQ(CdnAutoMatcher::GetNeighbours(key(3)), ofThree);
  EXPECT_TRUE(CdnAutoMatcher::GetNeighbours(key(4)).empty());
  ClearShotNeighbourTables();
}

// With no located point at all, a shot is matched against nothing.
TEST(MatcherNeighbours, WithoutLocatedPointsOnlyTheReferenceIsSelected) {
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("matcher-rules-" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(folder);
  {
    matchertest::Scene scene;
    scene.Build(folder);
    for (auto it = scene.database->GetLocatorIterator(); !it.IsDone(); it.Next())
      it.Current()->hasPosition = false;
    BuildShotNeighbourTables(scene.database.get(), GetDatabaseShotKeys(scene.database.get()));
    for (const std::int32_t key : scene.shotKeys)
      EXPECT_TRUE(CdnAutoMatcher::GetNeighbours(key).empty());
    CdnAutoMatcher matcher(scene.database.get());
    LocatorObservations observations;
    LocatorPositions positions;
    matcher.CollectLocatorObservations(observations, positions);
    EXPECT_TRUE(observations.empty());
    ShotPhotoMap photos;
    matcher.SelectShots(scene.shotKeys[1], photos, observations, positions, 3);
    ASSERT_EQ(photos.size(), 1u);
    EXPECT_EQ(photos.begin()->first, scene.shotKeys[1]);
    matcher.ReleaseShotPhotos(photos, {});
    std::map<std::int32_t, V2> matches;
    V3 X(7, 7, 7);
    EXPECT_FALSE(matcher.MatchPointInShots(scene.shotKeys[1], V2(320, 240), matches, X));
    EXPECT_TRUE(matches.empty());
    EXPECT_EQ(X.x, 7.0);
  }
  ClearShotNeighbourTables();
  std::filesystem::remove_all(folder);
}

TEST(MatcherHomography, RecoversAnExactHomographyOrFallsBackToTheIdentity) {
  const CdnMatrix33 H(1.1, 0.05, 12.0, -0.03, 0.95, -7.0, 1e-4, -2e-4, 1.0);
  std::vector<V2> first, second;
  for (const V2 p : {V2(10, 20), V2(300, 40), V2(280, 260), V2(30, 240), V2(150, 130), V2(90, 200)}) {
    const double w = H.m20 * p.x + H.m21 * p.y + H.m22;
    first.push_back(p);
    second.push_back(V2((H.m00 * p.x + H.m01 * p.y + H.m02) / w, (H.m10 * p.x + H.m11 * p.y + H.m12) / w));
  }
  const CdnMatrix33 found = CdnAutoMatcher::EstimateHomography(first, second);
  for (std::size_t i = 0; i < first.size(); ++i) {
    const double w = found.m20 * first[i].x + found.m21 * first[i].y + found.m22;
    EXPECT_NEAR((found.m00 * first[i].x + found.m01 * first[i].y + found.m02) / w, second[i].x, 1e-6);
    EXPECT_NEAR((found.m10 * first[i].x + found.m11 * first[i].y + found.m12) / w, second[i].y, 1e-6);
  }
  const CdnMatrix33 none = CdnAutoMatcher::EstimateHomography({V2(0, 0), V2(1, 1)}, {V2(0, 0), V2(1, 1)});
  EXPECT_EQ(none.m00, 1.0);
  EXPECT_EQ(none.m01, 0.0);
  EXPECT_EQ(none.m11, 1.0);
  EXPECT_EQ(none.m22, 1.0);
}

TEST(MatcherGradient, NormalisedEnergiesAcrossAnEdge) {
  CdnImageT<CdnColor> image(20, 20, 1);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const std::uint8_t v = x < 10 ? 20 : 220;
      image.At(x, y) = CdnColor{v, v, v};
    }
  double g[2] = {0, 0};
  ASSERT_TRUE(CdnAutoMatcher::MeasureGradient(&image, 10, 10, g));
  EXPECT_DOUBLE_EQ(g[0], 1.0);
  EXPECT_DOUBLE_EQ(g[1], 0.0);
  // A flat corner: no energy, no direction.
  ASSERT_TRUE(CdnAutoMatcher::MeasureGradient(&image, 0, 0, g));
  EXPECT_EQ(g[0], 0.0);
  EXPECT_EQ(g[1], 0.0);
}

TEST(MatcherParabolicPeak, SymmetricScoresGiveNoOffsetAndASlopeShiftsIt) {
  const double symmetric[9] = {0.5, 0.4, 0.5, 0.4, 0.1, 0.4, 0.5, 0.4, 0.5};
  float dx = 1, dy = 1;
  FindParabolicPeak3x3(symmetric, dx, dy);
  EXPECT_EQ(dx, 0.0f);
  EXPECT_EQ(dy, 0.0f);
  const double right[9] = {0.5, 0.4, 0.3, 0.4, 0.1, 0.2, 0.5, 0.4, 0.3};
  FindParabolicPeak3x3(right, dx, dy);
  EXPECT_GT(dx, 0.0f);
  EXPECT_LT(dx, 0.5f);
}

// The polyline's refusals: two vertices, and samples on one 3D line.
TEST(MatcherPolyline, RefusesTooFewVerticesAndCollinearSamples) {
  CdnDatabase database(true);
  CdnAutoMatcher matcher(&database);
  std::vector<V3> points3D(2, V3(1, 1, 1));
  EXPECT_FALSE(matcher.ReconstructPolyline(1, {V2(0, 0), V2(10, 10)}, points3D, {1, 1}, {0, 0}, 30, nullptr));

  // Known 3D vertices along one line: every sample is collinear.
  std::vector<V3> line = {V3(0, 0, 0), V3(1, 1, 1), V3(2, 2, 2), V3(3, 3, 3)};
  std::vector<MatcherSampleRecord> samples;
  EXPECT_FALSE(matcher.ReconstructPolyline(1, {V2(0, 0), V2(10, 10), V2(20, 20), V2(30, 30)}, line, {-1, -1, -1, -1},
                                           {1, 1, 1, 1}, 30, &samples));
  EXPECT_TRUE(line.empty());
  EXPECT_TRUE(samples.empty());

  // The least-squares plane of points on z = 2 x + 1.
  const CdnPlane3D plane =
      CdnAutoMatcher::FitPlaneLeastSquares({V3(0, 0, 1), V3(1, 0, 3), V3(0, 1, 1), V3(1, 1, 3), V3(2, 5, 5)});
  const double s = plane.c > 0 ? 1.0 : -1.0;
  EXPECT_NEAR(s * plane.a, -2.0 / std::sqrt(5.0), 1e-12);
  EXPECT_NEAR(s * plane.b, 0.0, 1e-12);
  EXPECT_NEAR(s * plane.c, 1.0 / std::sqrt(5.0), 1e-12);
  EXPECT_NEAR(s * plane.d, -1.0 / std::sqrt(5.0), 1e-12);
}
