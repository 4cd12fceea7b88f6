// Patch and NURBS tessellators against closed forms and de Boor values
// written by generate_surface_expected.py (numpy).

#include "interchange/geometry/tessellation/KFbxNurbsTessellator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

#include "SurfaceExpected.inc"

// One deleter serves both pointer types, since a NURBS tessellator pointer converts to the patch
// tessellator that DestroyTessellator takes. Objects from either Create function are released
// through it.
struct TessDeleter {
  void operator()(KFbxPatchTessellator* t) const { DestroyTessellator(t); }
};
using PatchPtr = std::unique_ptr<KFbxPatchTessellator, TessDeleter>;
using NurbsPtr = std::unique_ptr<KFbxNurbsTessellator, TessDeleter>;

// The input holds four doubles per point (x, y, z, w), so it must have at least 4 * count entries.
std::vector<KFbxVector4> NetFrom(const double* values, int count) {
  std::vector<KFbxVector4> net;
  for (int i = 0; i < count; ++i)
    net.emplace_back(values[4 * i], values[4 * i + 1], values[4 * i + 2], values[4 * i + 3]);
  return net;
}

// Output arrays sized from the tessellator's counts, then one evaluation.
struct SurfaceGrid {
  // Points are stored row by row with U running fastest: output column c of row r is at r * nU +
  // c.
  std::vector<KFbxVector4> points, normals;
  int nU = 0, nV = 0;
  // The counts depend on the control net, closure, steps and knots, so all of these must be set
  // before the call. The tessellator writes through raw pointers into the two vectors, which
  // therefore get their full size first. A count of zero leaves both empty.
  void Evaluate(KFbxPatchTessellator* t, KFbxIndexWeightTable* mapping = nullptr) {
    nU = t->GetVertexCountU();
    nV = t->GetVertexCountV();
    points.assign(size_t(nU) * size_t(nV), KFbxVector4(0, 0, 0, 1));
    normals.assign(points.size(), KFbxVector4(0, 0, 0, 1));
    t->SetOutputPoints(points.data());
    t->SetOutputNormals(normals.data());
    t->Evaluate(mapping);
  }
};

void ExpectPointsNear(const SurfaceGrid& grid, const double* expected, int count, double tolerance) {
  // The size is asserted first because the loop indexes both arrays up to count. A failure here
  // leaves just this helper, and the calling test goes on.
  ASSERT_EQ(int(grid.points.size()), count);
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(grid.points[size_t(i)][k], expected[3 * i + k], tolerance) << i << "/" << k;
}

struct PatchCase {
  const char* name;
  // Type 3 is used for the B-spline cases and 0 for the Bezier case. The nets hold four doubles
  // per control point, while the expected arrays hold three per output point.
  int typeU, typeV;
  bool closedU;
  const double* net;
  int countU, countV;
  const double* expected;
  int nU, nV;
};

class PatchClosedForms : public testing::TestWithParam<PatchCase> {};

TEST_P(PatchClosedForms, PointsMatchTheNumpyValues) {
  const PatchCase& c = GetParam();
  PatchPtr t(CreatePatchTessellator(c.typeU, c.typeV));
  std::vector<KFbxVector4> net = NetFrom(c.net, c.countU * c.countV);
  t->SetClosedU(c.closedU ? 1 : 0);
  t->SetControlPoints(net.data(), c.countU, c.countV);
  EXPECT_EQ(t->GetVertexCountU(), c.nU);
  EXPECT_EQ(t->GetVertexCountV(), c.nV);
  SurfaceGrid grid;
  // The table links control points (source) to output points (destination), so its sizes are the
  // two products. A link seen from the destination side carries the control point's index in
  // mIndex.
  KFbxIndexWeightTable mapping(c.countU * c.countV, c.nU * c.nV);
  grid.Evaluate(t.get(), &mapping);
  ExpectPointsNear(grid, c.expected, c.nU * c.nV, 1e-12);
  // Every output point's mapped weights sum to 1 and rebuild the point.
  for (int p = 0; p < c.nU * c.nV; ++p) {
    EXPECT_NEAR(mapping.GetWeightSum(KFbxIndexWeightTable::eDestination, p, false), 1.0, 1e-12);
    // Rebuilding x from the links proves that indices and weights belong together; a weight sum of
    // 1 alone would also hold with the wrong control points.
    double x = 0;
    for (int k = 0; k < mapping.GetLinkCount(KFbxIndexWeightTable::eDestination, p); ++k) {
      const auto* link = mapping.GetLink(KFbxIndexWeightTable::eDestination, p, k);
      x += link->mWeight * net[size_t(link->mIndex)][0];
    }
    EXPECT_NEAR(x, grid.points[size_t(p)][0], 1e-12);
  }
}

// An open direction has one point more than its steps: one cubic span of 4 steps gives 5. The
// closed one with 8 control points gives 8 * 4 = 32, as its end would repeat its start. The Bezier
// counts fit 6 * 4 + 1 = 25 and 3 * 4 + 1 = 13.
INSTANTIATE_TEST_SUITE_P(
    Tessellator, PatchClosedForms,
    testing::Values(PatchCase{"OpenBSpline4x4", 3, 3, false, kBSplineNet, 4, 4, kBSplineExpected, 5, 5},
                    PatchCase{"BSplineClosedInU8x4", 3, 3, true, kClosedNet, 8, 4, kClosedExpected, 32, 5},
                    PatchCase{"Bezier7x4", 0, 0, false, kBezierNet, 7, 4, kBezierExpected, 25, 13}),
    [](const testing::TestParamInfo<PatchCase>& info) { return std::string(info.param.name); });

TEST(PatchTessellator, CollapsedFirstRowGivesOneNormalForOutputRowZero) {
  PatchPtr t(CreatePatchTessellator(3, 3));
  std::vector<KFbxVector4> net = NetFrom(kBSplineNet, 16);
  for (int u = 0; u < 4; ++u)
    net[size_t(u)] = KFbxVector4(0.5, -0.25, 1.0, 1.0);
  t->SetControlPoints(net.data(), 4, 4);
  // The first four net entries are the row at minimum V, so just that edge shrinks to a point. The
  // column at minimum U still has distinct points and must not be flagged.
  EXPECT_TRUE(t->IsVMinDegenerate());
  EXPECT_FALSE(t->IsVMaxDegenerate());
  EXPECT_FALSE(t->IsUMinDegenerate());
  SurfaceGrid grid;
  grid.Evaluate(t.get());
  // Output row zero takes up indices 0 to nU - 1. Its normals must be identical, and the check
  // after the loop excludes the trivial case of all of them being zero.
  for (int c = 1; c < grid.nU; ++c)
    for (int k = 0; k < 3; ++k)
      EXPECT_DOUBLE_EQ(grid.normals[size_t(c)][k], grid.normals[0][k]);
  EXPECT_GT(std::fabs(grid.normals[0][0]) + std::fabs(grid.normals[0][1]) + std::fabs(grid.normals[0][2]), 0.0);
}

TEST(PatchTessellator, SecondEvaluationRebuildsNothingAndNullRecordsNoMapping) {
  PatchPtr t(CreatePatchTessellator(3, 3));
  std::vector<KFbxVector4> net = NetFrom(kBSplineNet, 16);
  t->SetControlPoints(net.data(), 4, 4);
  SurfaceGrid first, second;
  first.Evaluate(t.get(), nullptr);
  EXPECT_EQ(t->GetTableBuildCount(), 1);
  // New output arrays do not invalidate the basis tables, so the build count stays at 1. Changing
  // the step below does, and raises it to 2.
  second.Evaluate(t.get(), nullptr);
  EXPECT_EQ(t->GetTableBuildCount(), 1);
  ExpectPointsNear(second, kBSplineExpected, 25, 1e-12);
  t->SetStepU(2);
  // One span with two steps has 2 + 1 = 3 points.
  EXPECT_EQ(t->GetVertexCountU(), 3);
  second.Evaluate(t.get());
  EXPECT_EQ(t->GetTableBuildCount(), 2);
}

TEST(PatchTessellator, ShortDirectionsAndUnsetTypesGiveNoSurface) {
  std::vector<KFbxVector4> net = NetFrom(kBSplineNet, 16);
  // Three points under a cubic basis: no span, open or closed.
  for (int closed : {0, 1}) {
    PatchPtr t(CreatePatchTessellator(3, 3));
    t->SetClosedU(closed);
    t->SetControlPoints(net.data(), 3, 4);
    EXPECT_EQ(t->GetVertexCountU(), 0) << closed;
    SurfaceGrid grid;
    grid.Evaluate(t.get());
    EXPECT_TRUE(grid.points.empty());
  }
  // A type outside 0..4 leaves the zero basis: every point at the origin.
  PatchPtr t(CreatePatchTessellator(9, 9));
  t->SetControlPoints(net.data(), 4, 4);
  SurfaceGrid grid;
  grid.Evaluate(t.get());
  // The counts do not depend on the type being known: 4 by 4 control points still give 5 by 5
  // outputs.
  ASSERT_EQ(grid.points.size(), 25u);
  for (const KFbxVector4& p : grid.points)
    EXPECT_EQ(std::fabs(p[0]) + std::fabs(p[1]) + std::fabs(p[2]), 0.0);
}

// Open cubic NURBS net with knots 0,0,0,0,1,1,1,1 in both directions.
struct BezierKnotNet {
  std::vector<KFbxVector4> net = NetFrom(kBSplineNet, 16);
  std::vector<double> knots{0, 0, 0, 0, 1, 1, 1, 1};
  std::vector<double> weights = std::vector<double>(16, 1.0);
  // The creation arguments are orders, so 4 means cubic, and 4 points need 4 + 4 = 8 knots. In
  // SetNurbsArray 1 selects the U knots, 2 the V knots and 0 the weights. The raw pointers refer
  // to vectors of this struct, so it should outlive the tessellator it returns.
  NurbsPtr Make(int steps = 4) {
    NurbsPtr t(CreateNurbsTessellator(4, 4));
    t->SetStepU(steps);
    t->SetStepV(steps);
    t->SetControlPoints(net.data(), 4, 4);
    t->SetNurbsArray(1, knots.data());
    t->SetNurbsArray(2, knots.data());
    t->SetNurbsArray(0, weights.data());
    return t;
  }
};

// Evaluates a bicubic Bezier patch directly as a reference. Rows of the net go with v and columns
// with u. There is no division by a weight sum, so it matches the NURBS result just for equal
// weights.
double BernsteinPoint(const std::vector<KFbxVector4>& net, double u, double v, int k) {
  auto b = [](double t, int i) {
    const double s = 1 - t;
    const double values[4] = {s * s * s, 3 * t * s * s, 3 * t * t * s, t * t * t};
    return values[i];
  };
  double sum = 0;
  for (int a = 0; a < 4; ++a)
    for (int c = 0; c < 4; ++c)
      sum += b(v, a) * b(u, c) * net[size_t(4 * a + c)][k];
  return sum;
}

TEST(NurbsTessellator, SingleSpanEqualsTheBezierPatch) {
  BezierKnotNet s;
  NurbsPtr t = s.Make();
  SurfaceGrid grid;
  grid.Evaluate(t.get());
  ASSERT_EQ(grid.nU, 5);
  ASSERT_EQ(grid.nV, 5);
  EXPECT_EQ(t->GetSpanCountU(), 1);
  // The step is 1 / (4 + 1e-8) instead of 1/4, which keeps the last parameter just below the end
  // knot: 4 / (4 + 1e-8) is about 1 - 2.5e-9. With exact quarters as reference the 1e-12 tolerance
  // could fail.
  const double last = 4 / (4 + 1e-8);
  const double params[5] = {0, 0.25 / (1 + 0.25e-8), 0.5 / (1 + 0.25e-8), 0.75 / (1 + 0.25e-8), last};
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c)
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(grid.points[size_t(5 * r + c)][k], BernsteinPoint(s.net, params[c], params[r], k), 1e-12);
  // The last point lies at the end of the knot range within the step shrink.
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(grid.points[24][k], s.net[15][k], 1e-6);
}

TEST(NurbsTessellator, InteriorDoubleKnotGivesTwoSpansAndShiftsTheWindow) {
  std::vector<KFbxVector4> net;
  for (int v = 0; v < 4; ++v)
    for (int u = 0; u < 6; ++u)
      net.emplace_back(u, v, u * u * 0.1, 1.0);
  // Six points of order 4 need 10 knots. The nonempty intervals are 0 to 1 and 1 to 2, so two
  // spans of 4 steps give 9 columns; with 5 rows that makes the 45 destinations of the table.
  std::vector<double> ku{0, 0, 0, 0, 1, 1, 2, 2, 2, 2}, kv{0, 0, 0, 0, 1, 1, 1, 1};
  NurbsPtr t(CreateNurbsTessellator(4, 4));
  t->SetControlPoints(net.data(), 6, 4);
  t->SetNurbsArray(1, ku.data());
  t->SetNurbsArray(2, kv.data());
  KFbxIndexWeightTable mapping(24, 45);
  SurfaceGrid grid;
  grid.Evaluate(t.get(), &mapping);
  EXPECT_EQ(t->GetSpanCountU(), 2);
  EXPECT_EQ(grid.nU, 9);
  // Output column 4 starts the second span: control columns 2..5 only.
  for (int k = 0; k < mapping.GetLinkCount(KFbxIndexWeightTable::eDestination, 4); ++k)
    EXPECT_GE(mapping.GetLink(KFbxIndexWeightTable::eDestination, 4, k)->mIndex % 6, 2);
  // At the double knot the point is halfway between control columns 2 and 3.
  EXPECT_NEAR(grid.points[4][0], 2.5, 1e-12);
}

TEST(NurbsTessellator, DoubledWeightsChangeNothing) {
  BezierKnotNet s;
  // The weights run from 0.5 to 2.0, so the surface is truly rational. A common factor cancels
  // between numerator and denominator, for points and normals alike.
  for (int i = 0; i < 16; ++i)
    s.weights[size_t(i)] = 0.5 + 0.1 * i;
  SurfaceGrid single, doubled;
  // The temporary tessellator lives until the end of the full expression, long enough for the
  // evaluation.
  single.Evaluate(s.Make().get());
  for (double& w : s.weights)
    w *= 2;
  doubled.Evaluate(s.Make().get());
  for (size_t i = 0; i < single.points.size(); ++i)
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(doubled.points[i][k], single.points[i][k], 1e-12);
      EXPECT_NEAR(doubled.normals[i][k], single.normals[i][k], 1e-12);
    }
}

TEST(NurbsTessellator, ClosedDirectionGivesStepsTimesSpans) {
  // Periodic cubic in U over 6 points with uniform knots (n + 2k - 1 = 13).
  std::vector<KFbxVector4> net;
  for (int v = 0; v < 4; ++v)
    for (int u = 0; u < 6; ++u)
      net.emplace_back(std::cos(u), std::sin(u), v, 1.0);
  std::vector<double> ku, kv{0, 0, 0, 0, 1, 1, 1, 1};
  // With order 4 the formula above gives 6 + 8 - 1 = 13 knots. The curve is defined from knot 3 to
  // knot 9, which makes 6 spans, and closing drops the repeated end point: 6 * 4 = 24.
  for (int i = 0; i < 13; ++i)
    ku.push_back(i);
  NurbsPtr t(CreateNurbsTessellator(4, 4));
  t->SetClosedU(1);
  t->SetControlPoints(net.data(), 6, 4);
  t->SetNurbsArray(1, ku.data());
  t->SetNurbsArray(2, kv.data());
  SurfaceGrid grid;
  grid.Evaluate(t.get());
  EXPECT_EQ(t->GetSpanCountU(), 6);
  EXPECT_EQ(grid.nU, 24);
  EXPECT_EQ(grid.nV, 5);
}

TEST(NurbsTessellator, RationalQuarterCylinderLiesOnTheUnitCircle) {
  // The middle weight is cos 45 degrees, which makes the quadratic arc an exact circle. At u =
  // 0.5, x is (0.25 + 0.5h) / (0.5 + 0.5h), about 0.7071, and y is the same. Control points are
  // given unweighted; the weights go in separately.
  const double h = std::sqrt(0.5);
  std::vector<KFbxVector4> net{{1, 0, 0, 1}, {1, 1, 0, h}, {0, 1, 0, 1}, {1, 0, 2, 1}, {1, 1, 2, h}, {0, 1, 2, 1}};
  std::vector<double> ku{0, 0, 0, 1, 1, 1}, kv{0, 0, 1, 1}, weights;
  for (const KFbxVector4& p : net)
    weights.push_back(p[3]);
  NurbsPtr t(CreateNurbsTessellator(3, 2));
  t->SetStepU(8);
  t->SetControlPoints(net.data(), 3, 2);
  t->SetNurbsArray(1, ku.data());
  t->SetNurbsArray(2, kv.data());
  t->SetNurbsArray(0, weights.data());
  SurfaceGrid grid;
  grid.Evaluate(t.get());
  ASSERT_EQ(grid.nU, 9);
  ASSERT_EQ(grid.nV, 5);
  for (const KFbxVector4& p : grid.points)
    EXPECT_NEAR(std::hypot(p[0], p[1]), 1.0, 1e-12);
  // Normals lie in the xy plane, radial.
  for (size_t i = 0; i < grid.points.size(); ++i) {
    const KFbxVector4& n = grid.normals[i];
    EXPECT_NEAR(n[2], 0.0, 1e-12);
    // This is the cross product of normal and position in the xy plane, zero when they are
    // parallel, whether the normal points outward or inward.
    EXPECT_NEAR(n[0] * grid.points[i][1] - n[1] * grid.points[i][0], 0.0, 1e-9);
  }
}

TEST(NurbsTessellator, RandomKnotsMatchDeBoor) {
  std::vector<KFbxVector4> net = NetFrom(kRandomNet, 35);
  std::vector<double> ku(kRandomKnotsU, kRandomKnotsU + 11), kv(kRandomKnotsV, kRandomKnotsV + 8), weights;
  for (const KFbxVector4& p : net)
    weights.push_back(p[3]);
  // Orders 4 and 3 need 7 + 4 = 11 and 5 + 3 = 8 knots. With distinct interior knots that is 4 and
  // 3 spans, so 3 steps each give 13 * 10 = 130 points.
  NurbsPtr t(CreateNurbsTessellator(4, 3));
  t->SetStepU(3);
  t->SetStepV(3);
  t->SetControlPoints(net.data(), 7, 5);
  t->SetNurbsArray(1, ku.data());
  t->SetNurbsArray(2, kv.data());
  t->SetNurbsArray(0, weights.data());
  SurfaceGrid grid;
  grid.Evaluate(t.get());
  EXPECT_EQ(grid.nU * grid.nV, 130);
  ExpectPointsNear(grid, kRandomExpected, 130, 1e-12);
}

TEST(NurbsTessellator, NewWeightsAndPointsRebuildTheDenominators) {
  BezierKnotNet s;
  NurbsPtr t = s.Make();
  SurfaceGrid before, after;
  before.Evaluate(t.get());
  std::vector<double> heavy(16, 1.0);
  // Entry 5 is control row 1, column 1. Output 6 is row 1, column 1 of the 5 by 5 grid, at about
  // 0.25 in both directions. There this control point's share rises from about 0.18 to 0.81.
  heavy[5] = 20.0;
  // Just the weights change between the evaluations, so denominators kept from the first one would
  // give a wrong surface.
  t->SetNurbsArray(0, heavy.data());
  after.Evaluate(t.get());
  // The middle point moves toward the heavy control point.
  const KFbxVector4& target = s.net[5];
  auto distance = [&](const KFbxVector4& p) {
    return std::hypot(p[0] - target[0], p[1] - target[1], p[2] - target[2]);
  };
  EXPECT_LT(distance(after.points[6]), distance(before.points[6]));
  // The same weights again give the first result back.
  t->SetNurbsArray(0, s.weights.data());
  after.Evaluate(t.get());
  for (size_t i = 0; i < before.points.size(); ++i)
    EXPECT_NEAR(after.points[i][0], before.points[i][0], 1e-12);
}

TEST(NurbsTessellator, KnotsAreReadWithinTheirRealLength) {
  // A closed cubic direction as the older NURBS holds it: n + k + 1 knots,
  // in a vector exactly that long (the sanitized run checks the reads).
  const int n = 6;
  std::vector<KFbxVector4> net;
  for (int v = 0; v < 4; ++v)
    for (int u = 0; u < n; ++u)
      net.emplace_back(std::cos(u), std::sin(u), v, 1.0);
  std::unique_ptr<double[]> ku(new double[n + 5]);
  for (int i = 0; i < n + 5; ++i)
    ku[size_t(i)] = i;
  std::vector<double> kv{0, 0, 0, 0, 1, 1, 1, 1};
  NurbsPtr t(CreateNurbsTessellator(4, 4));
  t->SetClosedU(1);
  t->SetControlPoints(net.data(), n, 4);
  t->SetNurbsArray(1, ku.get());
  // The count tells the tessellator that there are 11 knots, not the 13 of the periodic form. The
  // usable range then runs from knot 3 to knot 7, giving 4 spans and 4 * 4 = 16 columns.
  t->SetKnotCountU(n + 5);
  t->SetNurbsArray(2, kv.data());
  SurfaceGrid grid;
  grid.Evaluate(t.get());
  EXPECT_EQ(t->GetSpanCountU(), 4);
  EXPECT_EQ(grid.nU, 16);
  for (const KFbxVector4& p : grid.points)
    EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]));
}

TEST(NurbsTessellator, NoSpanOrTooFewPointsGiveNoSurface) {
  BezierKnotNet s;
  // With all knots equal, no interval has any length, so there is no span to step through.
  std::vector<double> flat(8, 1.0);
  NurbsPtr t = s.Make();
  t->SetNurbsArray(1, flat.data());
  EXPECT_EQ(t->GetVertexCountU(), 0);
  SurfaceGrid grid;
  grid.Evaluate(t.get());
  EXPECT_TRUE(grid.points.empty());
  NurbsPtr shortNet = s.Make();
  // Three points are fewer than the order 4, so U has no span even though the knots are still
  // valid.
  shortNet->SetControlPoints(s.net.data(), 3, 4);
  EXPECT_EQ(shortNet->GetVertexCountU(), 0);
}

}  // namespace
