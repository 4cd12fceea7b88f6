/*
 * Tests the parts that robust estimation is built from, each on small data with answers worked out
 * by hand. Index tuples and key samples come first, then the model fits and their residuals, and
 * last the scoring rules that turn residuals into inliers and a cost. Plane groups also depend on
 * a group table and a view basis that the caller installs beforehand. The table is held by
 * pointer, so it must outlive its use, and the tests reset it to null when they are done.
 */
#include "geometry/camera/CdnRobustScore.h"
#include "geometry/GeometryUtils.h"
#include "geometry/camera/RobustModels.h"
#include "geometry/camera/RobustRandom.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

using namespace zp;

namespace {

using V3 = CdnVect3<double>;

// Cuts the flat index array into tuples: tuple i takes the k values from i * k on, and filled
// counts tuples, not values.
std::vector<std::vector<int>> Tuples(const IndexTupleTable& t) {
  std::vector<std::vector<int>> out;
  for (int i = 0; i < t.filled; ++i)
    out.emplace_back(t.indices + i * t.k, t.indices + (i + 1) * t.k);
  return out;
}

TEST(IndexTuples, FullEnumerationOrderAndRandomDraws) {
  IndexTupleTable* t = CreateIndexTupleTable(2, 10);
  ASSERT_NE(t, nullptr);
  // Ten pairs are asked for, but four positions give only 4 x 3 / 2 = 6, so all of them are
  // listed. The larger index counts down from 3, and for each value the smaller one counts down
  // from just below it.
  ASSERT_TRUE(GenerateIndexTuples2(10, t, 4));
  EXPECT_EQ(Tuples(*t), (std::vector<std::vector<int>>{{2, 3}, {1, 3}, {0, 3}, {1, 2}, {0, 2}, {0, 1}}));
  // With fewer tuples than exist, the draw is random: three different pairs, each in rising order.
  // The pairs themselves come in no fixed order, so they are sorted before looking for duplicates.
  ASSERT_TRUE(GenerateIndexTuples(3, t, 4, true));
  auto drawn = Tuples(*t);
  ASSERT_EQ(drawn.size(), 3u);
  for (const auto& p : drawn)
    EXPECT_LT(p[0], p[1]);
  std::sort(drawn.begin(), drawn.end());
  EXPECT_EQ(std::unique(drawn.begin(), drawn.end()), drawn.end());
  FreeIndexTupleTable(t);

  IndexTupleTable* one = CreateIndexTupleTable(1, 4);
  // No positions to choose from is a failure, not an empty success.
  EXPECT_FALSE(GenerateIndexTuples1(4, one, 0));
  ASSERT_TRUE(GenerateIndexTuples1(4, one, 3));
  EXPECT_EQ(Tuples(*one), (std::vector<std::vector<int>>{{2}, {1}, {0}}));
  FreeIndexTupleTable(one);

  EXPECT_EQ(CreateIndexTupleTable(4, 1 << 28), nullptr);  // 2^30 values
  IndexTupleTable* eight = CreateIndexTupleTable(3, 1);
  // The table has room for one tuple of three, so a tuple size of 8 has to be refused before
  // anything is written.
  eight->k = 8;
  EXPECT_FALSE(GenerateIndexTuples(1, eight, 20, false));
  FreeIndexTupleTable(eight);
}

// Positions past the generator's 15-bit range must come out too.
TEST(IndexTuples, PositionsBeyond32767AreDrawn) {
  IndexTupleTable* t = CreateIndexTupleTable(1, 3000);
  ASSERT_TRUE(GenerateIndexTuples(3000, t, 100000, true));
  // Tuples of size 1 make filled equal to the number of values, so it can serve as the end of the
  // range. With 3000 draws from 100000 positions, practically every run passes 32767.
  const int highest = *std::max_element(t->indices, t->indices + t->filled);
  EXPECT_GT(highest, 32767);
  EXPECT_LT(highest, 100000);
  FreeIndexTupleTable(t);
}

TEST(IndexTuples, SeededDrawsRepeatPerThread) {
  IndexTupleTable *a = CreateIndexTupleTable(4, 50), *b = CreateIndexTupleTable(4, 50);
  ASSERT_TRUE(GenerateIndexTuples(50, a, 40, true));
  // An extra draw moves the generator on. The two tables can still agree only because the last
  // argument restarts the sequence on each call.
  RobustRand();  // disturb this thread's state
  ASSERT_TRUE(GenerateIndexTuples(50, b, 40, true));
  EXPECT_EQ(Tuples(*a), Tuples(*b));
  FreeIndexTupleTable(a);
  FreeIndexTupleTable(b);
}

TEST(DrawSamples, PoolRule) {
  std::set<int> candidates;
  for (int i = 0; i < 10; ++i)
    candidates.insert(i * 10);
  const std::set<int> pool = {30, 70};
  std::vector<CdnRobustSample> samples;
  int count = 20;
  // The pool has two keys and a sample needs three, so both go into every sample and one of the 8
  // other candidates completes it. That allows 8 different samples, and count is lowered from 20
  // to that number.
  ASSERT_TRUE(DrawSamples(count, 3, candidates, samples, pool, true));
  EXPECT_EQ(count, 8);
  ASSERT_EQ(samples.size(), 8u);
  std::set<int> third;
  for (const auto& s : samples) {
    ASSERT_EQ(s.keys.size(), 3u);
    EXPECT_TRUE(s.keys.count(30) && s.keys.count(70));
    EXPECT_EQ(s.drawn, 1);
    for (int k : s.keys)
      if (!pool.count(k)) third.insert(k);
  }
  EXPECT_EQ(third.size(), 8u);

  // A pool at least as large as k is drawn from alone; too few keys fail.
  samples.clear();
  count = 5;
  // Here the pool alone can fill a sample of two. Its three keys give three pairs, and the other
  // candidates are not used.
  ASSERT_TRUE(DrawSamples(count, 2, candidates, samples, {10, 20, 30}, true));
  EXPECT_EQ(count, 3);
  samples.clear();
  count = 5;
  // Two candidates cannot fill a sample of three. On failure both count and the sample list stay
  // as they were.
  EXPECT_FALSE(DrawSamples(count, 3, {1, 2}, samples, {}, true));
  EXPECT_EQ(count, 5);
  EXPECT_TRUE(samples.empty());
}

// With a coordinate given, the other two solve the reduced system: here the
// free solution (0, 0, 0) with z replaced would be wrong.
TEST(RobustModels, NearestPointToLinesSolvesReducedSystem) {
  const std::vector<V3> points = {{0, 0, 0}, {0, 0, 0}};
  // Both lines pass through the origin. Setting the x derivative of the summed squared distances
  // to zero gives 1.5 x - 0.5 z = 0, so z = 2 leads to x = 2/3, and y follows in the same way.
  const std::vector<V3> directions = {{1, 0, 1}, {0, 1, 1}};
  double values[3];
  const bool zGiven[3] = {false, false, true};
  // The vector wraps the local array, so the solution appears in values. The given z is passed
  // through unchanged.
  ASSERT_TRUE(NearestPointToLines(points, directions, mthVect{3, values}, zGiven, {0, 0, 2}, nullptr));
  EXPECT_NEAR(values[0], 2.0 / 3, 1e-12);
  EXPECT_NEAR(values[1], 2.0 / 3, 1e-12);
  EXPECT_EQ(values[2], 2.0);
}

TEST(RobustModels, PlaneRefusesCollinearAndAcceptsValidSamples) {
  CdnPlaneModel model;
  // (1, -1, 0) has a zero component sum, yet the three points span a plane.
  EXPECT_EQ(FitModels({{0, V3(0, 0, 0)}, {1, V3(1, -1, 0)}, {2, V3(0, 0, 1)}}, model), 1);
  EXPECT_NEAR(ModelResidual(V3(5, -5, 3), model.solutions[0]), 0.0, 1e-12);
  // The plane is x + y = 0, so (1, 1, 0) lies 2 / sqrt(2) away. The residual here is a distance,
  // not a square.
  EXPECT_NEAR(ModelResidual(V3(1, 1, 0), model.solutions[0]), std::sqrt(2.0), 1e-12);
  EXPECT_EQ(FitModels({{0, V3(0, 0, 0)}, {1, V3(1, 2, 3)}, {2, V3(2, 4, 6)}}, model), 0);
  // A repeated point leaves only two distinct ones, which do not fix a plane.
  EXPECT_EQ(FitModels({{0, V3(1, 1, 1)}, {1, V3(1, 1, 1)}, {2, V3(2, 0, 4)}}, model), 0);

  CdnPlaneGroupModel group;
  CdnRobustGroup anchored[1];
  anchored[0].firstAnchor = anchored[0].secondAnchor = 1;
  // The points refer to this table by index 0, so it must be installed before the fits and stay
  // alive until it is reset.
  SetRobustGroupTable(anchored);
  CdnPointRobust a{V3(0, 0, 0), 0, 0}, b{V3(1, -1, 0), 0, 0}, c{V3(0, 0, 1), 0, 0}, d{V3(2, -2, 0), 0, 0};
  EXPECT_EQ(FitModels({{0, a}, {1, b}, {2, c}}, group), 1);
  // Point d is twice b, so a, b and d lie on one line and the fit must give no plane.
  EXPECT_EQ(FitModels({{0, a}, {1, b}, {2, d}}, group), 0);
  SetRobustGroupTable(nullptr);
}

TEST(RobustModels, LineModelStaysWithinItsSlots) {
  CdnLineCandidates three, four, many, many2;
  for (int i = 0; i < 3; ++i)
    three.push_back({V3(i, 0, 0), V3(1, 0, 0)});
  for (int i = 0; i < 4; ++i)
    four.push_back({V3(i, 5, 1), V3(0, 1, 0)});
  CdnLineModel model;
  // Each candidate of the first datum is joined with each of the second, which gives 3 x 4 = 12
  // lines.
  EXPECT_EQ(FitModels({{0, three}, {1, four}}, model), 12);
  for (int i = 0; i < 20; ++i)
    many.push_back({V3(i, 0, 0), V3(1, 0, 0)});
  for (int i = 0; i < 10; ++i)
    many2.push_back({V3(i, 3, 0), V3(1, 0, 0)});
  // There are 20 x 10 = 200 pairs on offer here, and the count must come out as the number of
  // solution slots.
  EXPECT_EQ(FitModels({{0, many}, {1, many2}}, model), CdnLineModel::MaxSolutions);
  // Two equal candidate points give no line.
  CdnLineCandidates same = {{V3(1, 1, 1), V3(0, 0, 1)}};
  EXPECT_EQ(FitModels({{0, same}, {1, same}}, model), 0);

  const CdnLine3D xAxis = {0, 0, 0, 1, 0, 0};
  const CdnLineCandidates datum = {{V3(0, 2, 0), V3(0, 1, 0)}, {V3(5, 0, 3), V3(0.5, 0, 0)}};
  EXPECT_DOUBLE_EQ(ModelResidual(datum, xAxis), 1.5);  // min(1 x 2, 0.5 x 3)
  // A datum without candidates gets the largest value, so it cannot pass as close to a line.
  EXPECT_EQ(ModelResidual(CdnLineCandidates{}, xAxis), DBL_MAX);
}

TEST(RobustModels, HomographyAndPoseFits) {
  CdnHomographyModel h;
  const CdnMatrix33 truth(1.2, 0.1, 5, -0.2, 0.9, -3, 0.001, 0.002, 1);
  std::map<int, CdnHomographyModel::DatumType> sample;
  const double xs[4][2] = {{0, 0}, {100, 10}, {20, 90}, {120, 130}};
  for (int i = 0; i < 4; ++i) {
    const V3 x(xs[i][0], xs[i][1], 1);
    const V3 y = truth * x;
    sample[i] = {x, V3(y.x / y.z, y.y / y.z, 1)};
  }
  std::map<int, CdnHomographyModel::DatumType> three(sample.begin(), std::next(sample.begin(), 3));
  // Three pairs do not determine a homography, so the fit reports no solution instead of a guess.
  EXPECT_EQ(FitModels(three, h), 0);
  ASSERT_EQ(FitModels(sample, h), 1);
  for (const auto& [key, pair] : sample)
    EXPECT_LT(ModelResidual(pair, h.solutions[0]), 1e-6);

  CdnPoseModel pose;
  // The pose fit takes the intrinsics from this reference camera. They are copied into the
  // solution slots even when the fit finds nothing.
  pose.reference.Init(0x21, 1000, 800);
  std::map<int, CdnPoseModel::DatumType> collinear = {
      {0, {{500, 400}, V3(0, 0, 5)}}, {1, {{600, 400}, V3(1, 0, 5)}}, {2, {{700, 400}, V3(2, 0, 5)}}};
  // Three points on one line do not fix a pose.
  EXPECT_EQ(FitModels(collinear, pose), 0);
  EXPECT_EQ(pose.solutions[3].focal, pose.reference.focal);  // slots start as the reference
}

TEST(RobustModels, PlaneGroupResidual) {
  const double basis[6] = {1, 0, 0, 0, 1, 0};
  SetRobustViewBasis(basis);
  CdnRobustGroup groups[2];
  groups[0].a[0] = 0;
  groups[0].b[0] = 10;  // a segment along x at the origin
  CdnCamParam camera;
  camera.Init(0x21, 1000, 800);
  // The camera stands at z = 5 and looks away from the plane, so its rays reach z = 0 only
  // backwards.
  camera.position = {0, 0, 5};  // looking along +z, away from the plane z = 0
  // The group keeps a pointer, so the camera must live as long as the table is in use.
  groups[1].camera = &camera;
  groups[1].image[0] = 400;
  groups[1].image[1] = 400;
  groups[1].image[2] = 600;
  groups[1].image[3] = 400;
  SetRobustGroupTable(groups);
  const CdnPlaneRobust plane{0, 0, 1, 0};
  // The residual is a squared distance, cut off somewhere between 5.9 and 6.0025. The square root
  // makes the first case 5.9 exactly, and an offset of 2.45 falls past the limit and gives 1e9.
  const double y59 = std::sqrt(5.9);
  EXPECT_NEAR(ModelResidual(CdnPointRobust{V3(3, y59, 0), 0, 0}, plane), 5.9, 1e-12);
  EXPECT_EQ(ModelResidual(CdnPointRobust{V3(3, 2.45, 0), 0, 0}, plane), 1e9);  // r = 6.0025
  EXPECT_EQ(ModelResidual(CdnPointRobust{V3(3, 0, 0), 1, 0}, plane), 1e9);     // behind the camera
  SetRobustGroupTable(nullptr);
}

// The group table and view basis installed by the caller reach the worker
// threads of the residual loop: the residuals are the same on 1 and 8 threads,
// below and above the size from which the loop runs in parallel.
TEST(RobustModels, PlaneGroupResidualsReachEveryWorker) {
  const double basis[6] = {0, 1, 0, 1, 0, 0};
  for (const int n : {255, 256, 400}) {
    // Stroke i: a segment along x at height z = i; datum i lies y_i off it.
    std::vector<CdnRobustGroup> groups(n);
    std::map<int, CdnPointRobust> data;
    for (int i = 0; i < n; ++i) {
      groups[i].a[2] = groups[i].b[2] = i;
      groups[i].b[0] = 1;
      // The data run far past the end of their strokes: datum 399 is at x = 199.5 while its stroke
      // ends at 1. The expected value is still the squared y offset, 0.798 squared, so distance is
      // measured to the endless line.
      data[i] = {V3(0.5 * i, 0.002 * i, i), i, 0};
    }
    CdnPlaneGroupModel model;
    model.solutions[0] = {0, 0, 1, 0};  // strokes without a camera: the plane is not used
    model.count = 1;
    SetRobustViewBasis(basis);
    SetRobustGroupTable(groups.data());
    const int saved = omp_get_max_threads();
    std::vector<std::pair<std::int32_t, double>> one, eight;
    omp_set_num_threads(1);
    ComputeResiduals(model, data, 0, one);
    omp_set_num_threads(8);
    ComputeResiduals(model, data, 0, eight);
    omp_set_num_threads(saved);
    // The table is released before the checks, because a failing ASSERT leaves the test at once
    // and would keep a pointer to the destroyed groups.
    SetRobustGroupTable(nullptr);
    ASSERT_EQ(one.size(), static_cast<std::size_t>(n));
    // Keys and residuals must match exactly and in the same order, without a tolerance.
    EXPECT_EQ(one, eight) << n << " data";
    for (int i = 0; i < n; ++i) {
      const double y = 0.002 * i;
      EXPECT_NEAR(one[i].second, y * y, 1e-12) << "datum " << i << " of " << n;
    }
  }
}

// ---------------------------------------------------------------------------
// Scoring rules.

struct FakeModel {
  static constexpr int SampleSize = 2;
  std::array<double, 1> solutions{{0.0}};
  int count = 1;
};
// The datum is its own residual.
struct FakeDatum {
  double r;
};
// Being declared beside FakeDatum, this overload can be found by argument type from the scoring
// templates, so a test can choose its residuals directly.
double ModelResidual(const FakeDatum& datum, double) { return datum.r; }

std::map<int, FakeDatum> Data(const std::map<int, double>& values) {
  std::map<int, FakeDatum> out;
  for (const auto& [k, v] : values)
    out[k] = {v};
  return out;
}

CdnRobustScore ScoreOne(CdnGenericRANSAC<CdnScoring_MSAC>& s, const std::map<int, double>& data) {
  CdnRobustScore record;
  s.Score(FakeModel{}, Data(data), &record);
  return record;
}

TEST(RobustScore, RansacThresholdIsStrictAndRanksByCountThenMean) {
  CdnGenericRANSAC<CdnScoring_RANSAC> ransac;
  ransac.params.minInliers = 2;
  ransac.params.threshold = 1.0;
  CdnRobustScore record;
  ransac.Score(FakeModel{}, Data({{1, 0.5}, {2, 1.0}, {3, 0.1}, {4, 7.0}}), &record);
  // A residual equal to the threshold of 1.0 is left out, so only data 1 and 3 remain. Their mean,
  // (0.5 + 0.1) / 2 = 0.3, becomes the tie break.
  EXPECT_EQ(record.inliers, (std::set<int>{1, 3}));
  EXPECT_DOUBLE_EQ(record.cost, 0.5);
  EXPECT_DOUBLE_EQ(record.tieBreak, 0.3);
  EXPECT_EQ(record.residuals.size(), 4u);
  // The residuals end up in the caller's record and not in the working record of the parameters.
  EXPECT_TRUE(ransac.params.working.residuals.empty());
  // The same record is used again with one inlier where two are needed. The inliers of the first
  // call must be gone.
  ransac.Score(FakeModel{}, Data({{1, 0.5}, {2, 3.0}}), &record);
  EXPECT_EQ(record.cost, DBL_MAX);  // below minInliers
  EXPECT_TRUE(record.inliers.empty());
}

TEST(RobustScore, MsacThresholdFromPercentile) {
  CdnGenericRANSAC<CdnScoring_MSAC> msac;
  msac.params.minInliers = 1;
  // All zero: T = 0, everything inlier, cost 0, stop with threshold 3.
  CdnRobustScore r = ScoreOne(msac, {{1, 0.0}, {2, 0.0}, {3, 0.0}, {4, 0.0}});
  EXPECT_EQ(r.inliers.size(), 4u);
  EXPECT_EQ(r.cost, 0.0);
  EXPECT_EQ(r.stop, 1);
  // n = m: the threshold is the cap.
  r = ScoreOne(msac, {{1, 99.0}, {2, 101.0}});
  EXPECT_EQ(r.inliers, (std::set<int>{1}));
  // The cap is 100: the inlier counts with its own 99 and the outlier with 100, which gives a mean
  // of 99.5.
  EXPECT_DOUBLE_EQ(r.cost, (99.0 + 100.0) / 2);
  EXPECT_EQ(r.stop, 0);
  // n = 12, m = 2: v = residual of rank 3; T = 1.5 x 1.4826 x v x 1.96.
  std::map<int, double> data;
  for (int i = 0; i < 12; ++i)
    data[i] = 1.0 + i;
  // Ranks start at 0, so rank 3 of the values 1 to 12 is 4.0 and T is about 17.44. Replacing the
  // last value by T does not move that rank. Unlike the plain threshold rule, this one includes a
  // residual equal to T.
  const double t = 1.5 * 1.4826 * 4.0 * 1.96;
  data[11] = t;  // exactly T: an inlier
  r = ScoreOne(msac, data);
  EXPECT_TRUE(r.inliers.count(11));
  EXPECT_EQ(r.inliers.size(), 12u - std::count_if(data.begin(), data.end(), [&](auto& e) { return e.second > t; }));
  // The values are ranked by residual and not by key: a share of 0.3 out of three picks the
  // smallest.
  EXPECT_EQ(PercentileResidual({{0, 5.0}, {1, 1.0}, {2, 3.0}}, 0.3), 1.0);
}

TEST(RobustScore, PlaneRuleNeedsRunsOfGoodGroups) {
  CdnPlaneSAC plane;
  plane.params.groupKeys = {0, 1, 2};
  // groups 0..2 with 5 data each; residual 1 (inlier) or 9 (outlier).
  auto make = [](std::vector<std::vector<double>> perGroup) {
    std::vector<std::pair<std::int32_t, double>> residuals;
    std::vector<std::pair<std::int32_t, std::int32_t>> groups;
    int key = 0;
    for (int g = 0; g < static_cast<int>(perGroup.size()); ++g)
      for (double r : perGroup[g]) {
        residuals.push_back({key++, r});
        groups.push_back({g, 0});
      }
    return std::make_pair(residuals, groups);
  };
  // Keys run on across the groups, from 0 to 14, and each residual has its group at the same
  // position in the second list.
  auto [res, grp] = make({{1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 9, 9, 9}});
  CdnRobustScore r = plane.Evaluate(res, grp);
  EXPECT_DOUBLE_EQ(r.cost, 0.5);  // groups 0 and 1 good, group 2 has two inliers
  // Good groups are added to the inliers as negative numbers, group g as -(g + 1), so that group 0
  // is not confused with datum 0.
  EXPECT_TRUE(r.inliers.count(-1) && r.inliers.count(-2) && !r.inliers.count(-3));
  // The twelve inliers count 1 each and the three outliers are charged 6 instead of 9, so the mean
  // is 30 / 15 = 2.
  EXPECT_DOUBLE_EQ(r.tieBreak, (12.0 + 3 * 6.0) / 15.0);
  plane.params.groupKeys = {0, 2};
  EXPECT_EQ(plane.Evaluate(res, grp).cost, DBL_MAX);  // one good group in the keys
}

}  // namespace
