/*
 * Checks NURBS curves, NURBS surfaces, the boundaries joined from curves and the trimmed surfaces
 * cut by those boundaries. The fixture helpers feed one another: points and knots become a curve,
 * curves become a boundary, and boundaries go into a trimmed surface, so a change to the curve
 * helper reaches most of the later tests. Order has to be set before control points are
 * initialized, because that step sizes the knot vector from order, point count and form. Trim
 * regions also depend on call order, as they follow the sequence in which boundaries are added.
 * The last test counts node connections per scene.
 */
#include "interchange/base/animation/KFbxBSpline.h"
#include "interchange/geometry/KFbxLine.h"
#include "interchange/geometry/KFbxNurbsCurve.h"
#include "interchange/geometry/KFbxNurbsSurface.h"
#include "interchange/geometry/KFbxTrimNurbsSurface.h"
#include "interchange/scene/document/KFbxScene.h"

#include "KFbxGeometryTestFixture.h"

#include <cmath>
#include <vector>

namespace {

// A point in the plane; MakeCurve adds z = 0 and weight 1.
struct KitPoint2 {
  double x, y;
};

// Knots for order 4 and four points on an open curve: 4 + 4 = 8 values, with a single span from 0
// to 1.
const std::vector<double> kClampedCubic = {0, 0, 0, 0, 1, 1, 1, 1};

}  // namespace

// The helpers create their objects through mManager and return raw pointers, which the tests use
// without calling Delete on them.
class KitNurbsTest : public KitGeometryTest {
protected:
  // A curve of the given order and form through the points (weights 1), with the knots.
  KFbxNurbsCurve* MakeCurve(int order, KFbxNurbsCurve::EForm form, const std::vector<KitPoint2>& points,
                            const std::vector<double>& knots, int dimension = 2) {
    KFbxNurbsCurve* curve = KFbxNurbsCurve::Create(mManager, "curve");
    curve->SetOrder(order);
    curve->SetDimension(dimension);
    // Order must already be set here: without a usable order no knot vector is made, and the loop
    // that fills the knots would have nothing to write to.
    curve->InitControlPoints(int(points.size()), form);
    for (size_t i = 0; i < points.size(); ++i)
      curve->SetControlPointAt(KFbxVector4(points[i].x, points[i].y, 0, 1), int(i));
    // The caller must pass exactly as many knots as order, point count and form require. ASSERT_EQ
    // cannot be used in a function that returns a value, so a mismatch is recorded and the curve
    // is still returned.
    EXPECT_EQ(curve->GetKnotCount(), int(knots.size()));
    for (size_t i = 0; i < knots.size() && curve->GetKnotVector(); ++i)
      curve->GetKnotVector()[i] = knots[i];
    return curve;
  }

  // A boundary of the given curves.
  KFbxBoundary* MakeBoundary(std::initializer_list<KFbxNurbsCurve*> curves) {
    // Curves are added in list order, which is the order in which the validity check expects them
    // to meet end to start. An empty list gives a boundary without curves.
    KFbxBoundary* boundary = KFbxBoundary::Create(mManager, "boundary");
    for (KFbxNurbsCurve* curve : curves)
      EXPECT_TRUE(boundary->AddCurve(curve));
    return boundary;
  }

  // The unit square as one closed linear curve, counter-clockwise or not.
  KFbxNurbsCurve* MakeSquare(bool counterClockwise) {
    // The first corner is repeated as the fifth point, so the linear curve runs along four edges
    // and ends where it began.
    std::vector<KitPoint2> points = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    if (!counterClockwise) points = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
    // A closed curve has one knot more than an open one: 5 points + order 2 + 1 = 8. The edges
    // cover the parameters 0 to 4, one unit each.
    return MakeCurve(2, KFbxNurbsCurve::eClosed, points, {0, 0, 1, 2, 3, 4, 4, 4});
  }
};

TEST_F(KitNurbsTest, CurveKnotAndSpanCounts) {
  // Open: 4 + 4 = 8 knots and 4 - 4 + 1 = 1 span. Closed: 5 + 3 + 1 = 9 knots and 4 spans.
  // Periodic: 10 knots and as many spans as points, 5.
  struct Case {
    int points, order;
    KFbxNurbsCurve::EForm form;
    int knots, spans;
  } cases[] = {
      {4, 4, KFbxNurbsCurve::eOpen, 8, 1},
      {5, 3, KFbxNurbsCurve::eClosed, 9, 4},
      {5, 3, KFbxNurbsCurve::ePeriodic, 10, 5},
  };
  for (const Case& c : cases) {
    KFbxNurbsCurve* curve = KFbxNurbsCurve::Create(mManager, "c");
    curve->SetOrder(c.order);
    curve->InitControlPoints(c.points, c.form);
    EXPECT_EQ(curve->GetKnotCount(), c.knots) << c.form;
    EXPECT_EQ(curve->GetSpanCount(), c.spans) << c.form;
    // Stops the test on a null vector, since the loop below reads through it. New knots start at
    // zero until the caller fills them.
    ASSERT_NE(curve->GetKnotVector(), nullptr);
    for (int i = 0; i < c.knots; ++i)
      EXPECT_EQ(curve->GetKnotVector()[i], 0.0);
  }
  // Defaults have to be read before any setter runs. The order of -1 marks it as unset, and the
  // span count is then -1 as well.
  KFbxNurbsCurve* fresh = KFbxNurbsCurve::Create(mManager, "fresh");
  EXPECT_EQ(fresh->GetAttributeType(), eKFbxNurbsCurve);
  EXPECT_EQ(fresh->GetOrder(), -1);
  EXPECT_EQ(fresh->GetDimension(), 3);
  EXPECT_EQ(fresh->GetStep(), 16);
  EXPECT_TRUE(fresh->GetRationalFlag());
  EXPECT_EQ(fresh->GetSpanCount(), -1);
  // Order unset, or above the count: no knot vector.
  fresh->InitControlPoints(4, KFbxNurbsCurve::eOpen);
  EXPECT_EQ(fresh->GetKnotVector(), nullptr);
  // Order 5 needs at least five points, so initializing with four leaves the vector null again.
  fresh->SetOrder(5);
  fresh->InitControlPoints(4, KFbxNurbsCurve::eOpen);
  EXPECT_EQ(fresh->GetKnotVector(), nullptr);
  KFbxVector4Array points;
  EXPECT_EQ(fresh->Tessellate(points, 4), 0) << "no knots, no points";
}

TEST_F(KitNurbsTest, ClampedCubicKnotTestsAndTessellation) {
  KFbxNurbsCurve* curve = MakeCurve(4, KFbxNurbsCurve::eOpen, {{0, 0}, {1, 2}, {3, 2}, {4, 0}}, kClampedCubic);
  EXPECT_TRUE(curve->HasClampedEnds());
  EXPECT_TRUE(curve->HasBezierKnots());
  EXPECT_FALSE(curve->IsRational());

  KFbxVector4Array points;
  // Four steps over the single span give 4 * 1 + 1 = 5 points, the extra one being the end of the
  // curve.
  ASSERT_EQ(curve->Tessellate(points, 4), 5);
  KFbxVector4 first, last;
  points.GetAt(0, first);
  points.GetAt(4, last);
  // Clamped ends make the curve pass through its first and last control points, so these values
  // can be compared without a rounding margin. Element 3 is the weight.
  EXPECT_DOUBLE_EQ(first[0], 0.0);
  EXPECT_DOUBLE_EQ(first[1], 0.0);
  EXPECT_DOUBLE_EQ(last[0], 4.0);
  EXPECT_DOUBLE_EQ(last[1], 0.0);
  EXPECT_EQ(last[3], 1.0);

  KFbxLine* line = curve->TessellateToLine(4);
  ASSERT_NE(line, nullptr);
  // The line takes over the curve's name, and its index array refers to the points in order. Its
  // one end point is stored as position 4, the last of the five indices.
  EXPECT_STREQ(line->GetName(), "curve");
  EXPECT_EQ(line->GetControlPointsCount(), 5);
  EXPECT_EQ(line->GetIndexArraySize(), 5);
  EXPECT_EQ(line->GetPointIndexAt(3), 3);
  EXPECT_EQ(line->GetEndPointCount(), 1);
  EXPECT_EQ(line->GetEndPointAt(0), 4);

  // A second inner knot breaks both knot tests; one weight off 1 makes it rational.
  KFbxNurbsCurve* split =
      MakeCurve(4, KFbxNurbsCurve::eOpen, {{0, 0}, {1, 2}, {2, 3}, {3, 2}, {4, 0}}, {0, 0, 0, 0.5, 1, 1, 1, 1, 1});
  // Only three knots are 0 before the 0.5, one short of the order 4, so the start is not clamped.
  EXPECT_FALSE(split->HasClampedEnds());
  EXPECT_FALSE(split->HasBezierKnots());
  split->SetControlPointAt(KFbxVector4(1, 2, 0, 1.5), 1);
  EXPECT_TRUE(split->IsRational());

  // Copy takes order, form, points and knots.
  KFbxNurbsCurve* copy = KFbxNurbsCurve::Create(mManager, "copy");
  copy->Copy(*curve);
  EXPECT_EQ(copy->GetOrder(), 4);
  EXPECT_EQ(copy->GetKnotCount(), 8);
  // Index 4 is the first of the four ones, so this fails if the copy has only zeroed knots of the
  // right count.
  EXPECT_EQ(copy->GetKnotVector()[4], 1.0);
  EXPECT_EQ(copy->ReadControlPoint(3)[0], 4.0);

  // Done last, because it drops the knots and sets the order back to unset, which the checks and
  // the copy above depend on.
  curve->Reset();
  EXPECT_EQ(curve->GetKnotVector(), nullptr);
  EXPECT_EQ(curve->GetOrder(), -1);
}

TEST_F(KitNurbsTest, EmptyOrUnusableCurvesGiveNoLine) {
  KFbxNurbsCurve* empty = KFbxNurbsCurve::Create(mManager, "empty");
  // Without points the result is null instead of a line with no points, so callers have to test
  // it.
  EXPECT_EQ(empty->TessellateToLine(4), nullptr);
  // The order changed after the knot vector was made: the knots are not read.
  KFbxNurbsCurve* changed = MakeCurve(4, KFbxNurbsCurve::eOpen, {{0, 0}, {1, 2}, {3, 2}, {4, 0}}, kClampedCubic);
  // Four points with order 3 would need 4 + 3 = 7 knots, but the vector still holds the 8 made for
  // order 4. Changing the order does not rebuild it.
  changed->SetOrder(3);
  EXPECT_FALSE(changed->HasClampedEnds());
  KFbxVector4Array points;
  EXPECT_EQ(changed->Tessellate(points, 4), 0);
  // An unknown form evaluates as open.
  KFbxNurbsCurve* odd = MakeCurve(4, KFbxNurbsCurve::EForm(9), {{0, 0}, {1, 2}, {3, 2}, {4, 0}}, kClampedCubic);
  // Two steps over one span give three points. MakeCurve has also checked that the knot count for
  // this form is the open one, 8.
  EXPECT_EQ(odd->Tessellate(points, 2), 3);
}

// The tessellation agrees with the point evaluation for a rational quarter
// circle stored with its points multiplied by the weights.
TEST_F(KitNurbsTest, RationalQuarterCircleTessellatesOnTheCircle) {
  // The cosine of 45 degrees, which is the weight the middle control point needs for an exact
  // quarter circle.
  const double w = std::sqrt(0.5);
  KFbxNurbsCurve* arc = MakeCurve(3, KFbxNurbsCurve::eOpen, {{1, 0}, {w, w}, {0, 1}}, {0, 0, 0, 1, 1, 1});
  // The corner is (1, 1) with weight w, stored as (w, w). Halfway along, x is 0.25 + 0.5 * w =
  // 0.6036 and the weight is 0.5 + 0.5 * w = 0.8536, and their quotient 0.7071 lies on the circle.
  // Multiplying by the weight a second time would give 0.5858 and miss it.
  arc->SetControlPointAt(KFbxVector4(w, w, 0, w), 1);
  EXPECT_TRUE(arc->IsRational());
  KFbxVector4Array points;
  ASSERT_EQ(arc->Tessellate(points, 8), 9);
  for (int i = 0; i < 9; ++i) {
    KFbxVector4 p;
    points.GetAt(i, p);
    // Checks points between the ends too, where a missing division by the weight would show as a
    // radius below 1.
    EXPECT_NEAR(std::hypot(p[0], p[1]), 1.0, 1e-12) << i;
  }
}

TEST_F(KitNurbsTest, SurfaceCountsKnotsAndMaterials) {
  KFbxNurbsSurface* surface = KFbxNurbsSurface::Create(mManager, "surface");
  EXPECT_EQ(surface->GetAttributeType(), eKFbxNurbsSurface);
  // An unset surface order reads 0, whereas an unset curve order reads -1.
  EXPECT_EQ(surface->GetUOrder(), 0);
  EXPECT_EQ(surface->GetVOrder(), 0);
  EXPECT_EQ(surface->GetUType(), KFbxNurbsSurface::eOpen);
  EXPECT_EQ(surface->GetVType(), KFbxNurbsSurface::eOpen);
  EXPECT_EQ(surface->GetSurfaceMode(), 4);
  EXPECT_FALSE(surface->GetFlipNormals());
  EXPECT_FALSE(surface->GetFlipUVOnWrite());
  EXPECT_FALSE(surface->GetFlipClusterIndicesOnWrite());
  EXPECT_EQ(surface->GetUSpanCount(), -1);
  // Materials are found through the node that carries the surface, so without a node the count is
  // 0, the index -1 and the material null.
  EXPECT_EQ(surface->GetMaterialCount(), 0);
  EXPECT_EQ(surface->GetMaterialIndex("red"), -1);
  EXPECT_EQ(surface->GetMaterial(0), nullptr);

  surface->SetOrder(4, 3);
  // The grid has 4 * 5 = 20 points. U is open with 4 + 4 = 8 knots and one span; V is periodic
  // with 10 knots and five spans, matching the curve counts.
  surface->InitControlPoints(4, KFbxNurbsSurface::eOpen, 5, KFbxNurbsSurface::ePeriodic);
  EXPECT_EQ(surface->GetControlPointsCount(), 20);
  EXPECT_EQ(surface->GetUKnotCount(), 8);
  EXPECT_EQ(surface->GetUSpanCount(), 1);
  EXPECT_EQ(surface->GetVKnotCount(), 10);
  EXPECT_EQ(surface->GetVSpanCount(), 5);
  EXPECT_EQ(surface->GetUKnotVector()[7], 0.0);
  // Zeroed control points have weight 0.
  EXPECT_TRUE(surface->IsRational());
  // Sets the weight of all 20 points to 1, since a single other weight keeps the surface rational.
  // The x and y values merely spread the points over the 4 by 5 grid.
  for (int i = 0; i < 20; ++i)
    surface->SetControlPointAt(KFbxVector4(i % 4, i / 4, 0, 1), i);
  EXPECT_FALSE(surface->IsRational());

  KFbxNode* node = KFbxNode::Create(mManager, "node");
  KFbxObject* material = KFbxSurfaceMaterial::Create(mManager, "red");
  node->AddMaterial(material);
  // Connects the surface to the node, after which the material added to the node is visible from
  // the surface.
  node->SetNodeAttribute(surface);
  EXPECT_EQ(surface->GetMaterialCount(), 1);
  EXPECT_EQ(surface->GetMaterialIndex("red"), 0);
  EXPECT_EQ(surface->GetMaterial(0), material);

  KFbxNurbsSurface* copy = KFbxNurbsSurface::Create(mManager, "copy");
  copy->Copy(*surface);
  EXPECT_EQ(copy->GetUKnotCount(), 8);
  EXPECT_EQ(copy->GetVCount(), 5);
  EXPECT_EQ(copy->GetControlPointsCount(), 20);
}

TEST_F(KitNurbsTest, SurfaceKnotValidity) {
  // Knots may not decrease, and one value may occur at most as often as the order. Four zeros pass
  // for order 4 and five fail; the last row drops from 1 to 0.5. Each row holds order + count
  // values, as an open direction needs.
  struct Case {
    const char* what;
    int order, count;
    std::vector<double> knots;
    bool valid;
  } cases[] = {
      {"clamped", 4, 4, {0, 0, 0, 0, 1, 1, 1, 1}, true},
      {"five equal values", 4, 4, {0, 0, 0, 0, 0, 1, 1, 1}, false},
      {"decreasing", 2, 2, {0, 1, 0.5, 2}, false},
  };
  for (const Case& c : cases) {
    KFbxNurbsSurface* surface = KFbxNurbsSurface::Create(mManager, "s");
    surface->SetOrder(c.order, 2);
    surface->InitControlPoints(c.count, KFbxNurbsSurface::eOpen, 2, KFbxNurbsSurface::eOpen);
    for (size_t i = 0; i < c.knots.size(); ++i)
      surface->GetUKnotVector()[i] = c.knots[i];
    // V gets valid clamped knots for order 2 and two points in each case, so the result depends on
    // the U knots alone.
    const double v[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i)
      surface->GetVKnotVector()[i] = v[i];
    EXPECT_EQ(surface->IsValidKnots(), c.valid) << c.what;
  }
}

TEST_F(KitNurbsTest, BoundaryValidity) {
  // The gap shifts the start of the second curve away from the end of the first. The last two rows
  // share the same gap, showing that only the joint check rejects it.
  struct Case {
    const char* what;
    bool twoCurves;
    double gap;
    bool checkJoints, valid;
  } cases[] = {
      {"two meeting curves, joints checked", true, 0.0, true, true},
      {"gap, joints checked", true, 0.01, true, false},
      {"gap, joints not checked", true, 0.01, false, true},
  };
  for (const Case& c : cases) {
    KFbxNurbsCurve* lower = MakeCurve(2, KFbxNurbsCurve::eOpen, {{0, 0}, {1, 0}, {1, 1}}, {0, 0, 1, 2, 2});
    // The first curve ends at (1, 1) and this one starts at (1, 1 + gap), so a gap of 0.01 opens
    // that joint. It ends at (0, 0), where the first curve starts, so the loop's other joint stays
    // closed.
    KFbxNurbsCurve* upper = MakeCurve(2, KFbxNurbsCurve::eOpen, {{1, 1 + c.gap}, {0, 1}, {0, 0}}, {0, 0, 1, 2, 2});
    KFbxBoundary* boundary = MakeBoundary({lower, upper});
    EXPECT_EQ(boundary->GetCurveCount(), 2);
    EXPECT_EQ(boundary->IsValid(c.checkJoints), c.valid) << c.what;
  }
  EXPECT_TRUE(MakeBoundary({MakeSquare(true)})->IsValid(true)) << "one closed curve";
  // Runs from (0, 0) to (1, 1) and so does not return to its start.
  KFbxNurbsCurve* open = MakeCurve(2, KFbxNurbsCurve::eOpen, {{0, 0}, {1, 0}, {1, 1}}, {0, 0, 1, 2, 2});
  EXPECT_FALSE(MakeBoundary({open})->IsValid(true)) << "one open curve";
  // A closed curve is a whole loop and has to be the only curve in its boundary, even when joints
  // are not checked.
  EXPECT_FALSE(MakeBoundary({MakeSquare(true), MakeSquare(true)})->IsValid(false)) << "two closed curves";
  KFbxNurbsCurve* spatial = MakeSquare(true);
  // Dimension is the only difference from the valid square: boundary curves must be
  // two-dimensional.
  spatial->SetDimension(3);
  EXPECT_FALSE(MakeBoundary({spatial})->IsValid(false)) << "dimension 3";
  EXPECT_FALSE(MakeBoundary({})->IsValid(false)) << "no curve";
}

TEST_F(KitNurbsTest, BoundaryOrientationAndInside) {
  KFbxBoundary* square = MakeBoundary({MakeSquare(true)});
  EXPECT_TRUE(square->IsCounterClockwise());
  EXPECT_FALSE(MakeBoundary({MakeSquare(false)})->IsCounterClockwise());
  EXPECT_TRUE(square->IsPointInside(KFbxVector4(0.5, 0.5, 0, 1)));
  EXPECT_FALSE(square->IsPointInside(KFbxVector4(1.5, 0.5, 0, 1)));
  // The point found lies 0.01 from the origin, the corner where the square's curve starts. It has
  // to be inside as well, as the distance alone would also fit points outside the square.
  const KFbxVector4 inside = square->ComputePointInside();
  EXPECT_TRUE(square->IsPointInside(inside));
  EXPECT_NEAR(std::hypot(inside[0], inside[1]), 0.01, 1e-12);
  // The two diagonals of the unit square cross at (0.5, 0.5); the pair below, its bottom and top
  // edges, is parallel and does not meet.
  EXPECT_TRUE(KFbxSegmentsIntersect2D(KFbxVector4(0, 0, 0, 0), KFbxVector4(1, 1, 0, 0), KFbxVector4(0, 1, 0, 0),
                                      KFbxVector4(1, 0, 0, 0)));
  EXPECT_FALSE(KFbxSegmentsIntersect2D(KFbxVector4(0, 0, 0, 0), KFbxVector4(1, 0, 0, 0), KFbxVector4(0, 1, 0, 0),
                                       KFbxVector4(1, 1, 0, 0)));
}

TEST_F(KitNurbsTest, TrimRegions) {
  KFbxTrimNurbsSurface* trim = KFbxTrimNurbsSurface::Create(mManager, "trim");
  EXPECT_EQ(trim->GetAttributeType(), eKFbxTrimNurbsSurface);
  KFbxBoundary* outer = MakeBoundary({MakeSquare(true)});
  KFbxBoundary* hole = MakeBoundary({MakeSquare(true)});
  KFbxBoundary* second = MakeBoundary({MakeSquare(true)});
  // Boundaries added between the begin and end calls share one region. The one added after the end
  // call goes into a region of its own.
  trim->BeginTrimRegion();
  ASSERT_TRUE(trim->AddBoundary(outer));
  ASSERT_TRUE(trim->AddBoundary(hole));
  trim->EndTrimRegion();
  ASSERT_TRUE(trim->AddBoundary(second));
  EXPECT_FALSE(trim->AddBoundary(nullptr));
  ASSERT_EQ(trim->GetTrimRegionCount(), 2);
  // Each entry is the index of the last boundary in its region. Region 0 ends at 1 and holds
  // boundaries 0 and 1; region 1 ends at 2 and holds 2 - 1 = 1 boundary.
  EXPECT_EQ(trim->GetRegionList()[0], 1);
  EXPECT_EQ(trim->GetRegionList()[1], 2);
  EXPECT_EQ(trim->GetBoundaryCount(0), 2);
  EXPECT_EQ(trim->GetBoundaryCount(1), 1);
  EXPECT_EQ(trim->GetBoundaryCount(2), -1);
  // The arguments are the position within the region, then the region. An index outside either
  // range gives null.
  EXPECT_EQ(trim->GetBoundary(1, 0), hole);
  EXPECT_EQ(trim->GetBoundary(0, 1), second);
  EXPECT_EQ(trim->GetBoundary(1, 1), nullptr) << "outside its region";
  EXPECT_EQ(trim->GetBoundary(0, 2), nullptr);
  EXPECT_EQ(trim->GetBoundary(-1, 0), nullptr);
  // The outer flag follows position: the first boundary of a region is its outer one, and later
  // ones are holes.
  EXPECT_TRUE(outer->IsOuter());
  EXPECT_FALSE(hole->IsOuter());
  EXPECT_TRUE(second->IsOuter());

  // No base surface: invalid, and no control points (error 6).
  EXPECT_FALSE(trim->IsValid(true));
  EXPECT_EQ(trim->GetControlPointsCount(), 0);
  EXPECT_EQ(trim->GetControlPoints(), nullptr);
  EXPECT_EQ(trim->GetLastErrorID(), 6);
  EXPECT_STREQ(trim->GetLastErrorText(), "Unknown error.");

  KFbxNurbsSurface* base = KFbxNurbsSurface::Create(mManager, "base");
  base->SetOrder(2, 2);
  base->InitControlPoints(2, KFbxNurbsSurface::eOpen, 2, KFbxNurbsSurface::eOpen);
  trim->SetNurbsSurface(base);
  EXPECT_EQ(trim->GetNurbsSurface(), base);
  EXPECT_EQ(trim->GetControlPointsCount(), 4);
  // The trimmed surface keeps no points of its own but returns the base surface's array, here 2 *
  // 2 = 4 points.
  EXPECT_EQ(trim->GetControlPoints(), base->GetControlPoints());
  EXPECT_TRUE(trim->IsValid(true));

  KFbxTrimNurbsSurface* copy = KFbxTrimNurbsSurface::Create(mManager, "copy");
  copy->Copy(*trim);
  // The copy refers to the same base surface but gets boundaries of its own, each with its curves.
  EXPECT_EQ(copy->GetNurbsSurface(), base);
  EXPECT_EQ(copy->GetTrimRegionCount(), 2);
  EXPECT_EQ(copy->GetBoundaryCount(0), 2);
  EXPECT_NE(copy->GetBoundary(0, 0), outer);
  EXPECT_EQ(copy->GetBoundary(0, 0)->GetCurveCount(), 1);
  EXPECT_TRUE(copy->IsValid(true));
}

// Readers connect the boundaries directly and rebuild the regions from the flags.
TEST_F(KitNurbsTest, RebuildTrimRegionsFromOuterFlags) {
  // An outer flag starts a new region, and the expected numbers are the last boundary index of
  // each region. Flags true, false, true therefore give 1 and 2, while two inner boundaries still
  // form one region ending at 1.
  struct Case {
    const char* what;
    std::vector<bool> outer;
    std::vector<int> regions;
  } cases[] = {
      {"outer, inner, outer", {true, false, true}, {1, 2}},
      {"first inner", {false, false}, {1}},
  };
  for (const Case& c : cases) {
    KFbxTrimNurbsSurface* trim = KFbxTrimNurbsSurface::Create(mManager, "read");
    std::vector<KFbxBoundary*> boundaries;
    for (bool outer : c.outer) {
      KFbxBoundary* boundary = KFbxBoundary::Create(mManager, "b");
      bool value = outer;
      boundary->OuterBoundary.SetValue(&value, eKFbxBool);
      // Connecting directly bypasses AddBoundary, so the regions have to be rebuilt before they
      // are read.
      ASSERT_TRUE(KFbxConnectSource(trim, boundary));
      boundaries.push_back(boundary);
    }
    trim->RebuildTrimRegions();
    ASSERT_EQ(trim->GetTrimRegionCount(), int(c.regions.size())) << c.what;
    for (size_t r = 0; r < c.regions.size(); ++r)
      EXPECT_EQ(trim->GetRegionList()[int(r)], c.regions[r]) << c.what;
    // In the second case the first boundary was stored as inner, so the rebuild has to turn its
    // flag on.
    EXPECT_TRUE(boundaries[0]->IsOuter()) << c.what;
  }
  EXPECT_FALSE(KFbxConnectSource(nullptr, nullptr));
}

TEST_F(KitNurbsTest, ClearingDestroysBoundariesAndCurves) {
  KFbxTrimNurbsSurface* trim = KFbxTrimNurbsSurface::Create(mManager, "trim");
  KFbxBoundary* boundary = MakeBoundary({MakeSquare(true), MakeSquare(true)});
  ASSERT_TRUE(trim->AddBoundary(boundary));
  // Counted once everything exists, so the differences below come from the clearing alone.
  const int objects = mManager->GetObjectCount();
  boundary->ClearCurves();
  EXPECT_EQ(boundary->GetCurveCount(), 0);
  EXPECT_EQ(mManager->GetObjectCount(), objects - 2);
  // Destroys the boundary itself, one object beyond the two curves already gone. The boundary
  // pointer must not be used after this.
  trim->ClearBoundaries();
  EXPECT_EQ(trim->GetTrimRegionCount(), 0);
  EXPECT_EQ(mManager->GetObjectCount(), objects - 3);
}

TEST_F(KitNurbsTest, SceneCountsTheNodeSourcesOfItsNurbsSurfaces) {
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  EXPECT_EQ(scene->CountNurbsSurfaceNodeSources(), 0);
  KFbxNurbsSurface* first = KFbxNurbsSurface::Create(scene, "first");
  KFbxNurbsSurface* second = KFbxNurbsSurface::Create(scene, "second");
  // Created in the manager and not in the scene, so its node source must not be counted.
  KFbxNurbsSurface* outside = KFbxNurbsSurface::Create(mManager, "outside");
  const char* names[] = {"a", "b", "c", "d"};
  KFbxNode* nodes[4];
  for (int i = 0; i < 4; ++i)
    nodes[i] = KFbxNode::Create(mManager, names[i]);
  ASSERT_TRUE(first->ConnectSrcObject(nodes[0]));
  ASSERT_TRUE(second->ConnectSrcObject(nodes[1]));
  ASSERT_TRUE(second->ConnectSrcObject(nodes[2]));
  ASSERT_TRUE(outside->ConnectSrcObject(nodes[3]));
  ASSERT_TRUE(second->ConnectSrcObject(KFbxObject::Create(mManager, "not a node")));
  // Nodes the surfaces are attributes of are destinations, not sources.
  KFbxNode* user = KFbxNode::Create(scene, "user");
  user->SetNodeAttribute(first);
  // One node on the first surface and two on the second make 3. The node on the outside surface,
  // the object that is not a node and the user node are left out.
  EXPECT_EQ(scene->CountNurbsSurfaceNodeSources(), 3);
}
