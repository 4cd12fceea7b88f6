/*
 * Checks the terms that constraints add to a bundle run, first on a small hand-built point map and
 * then in a whole run over a synthetic scene. The residuals take their points by id from a shared
 * map, and the helpers call Update before reading a value, so that a moved coordinate counts.
 * Analytic gradients are compared with differences of that value. Relations reach the run through
 * an overridden method of the bundle, while camera priors come from the records it keeps per shot.
 */
#include "calibration/engine/CdnBundleSolve.h"
#include "calibration/engine/CdnENodeResidualConstraint.h"
#include "calibration/engine/CdnMatrixRecords.h"
#include "calibration/tests/EngineSceneKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace zp;

using namespace calibtest;

namespace {

// Ids are the indices into the position list. The map is registered as its own father for the
// lifetime of the set, and the destructor takes the children out before it drops that
// registration. Residuals hold the raw map pointer, so declare them after the set to have them
// destroyed first.
struct PointSet {
  PointSet(const std::vector<CdnVect3<double>>& positions) {
    map->AddFather(map);
    for (size_t i = 0; i < positions.size(); ++i) {
      auto* p = new CdnENode_s3(true);
      p->SetComponents(positions[i]);
      map->SetChild(static_cast<int>(i), p);
    }
  }
  ~PointSet() {
    map->RemoveAllChildren();
    map->RemoveFather(map);
  }
  CdnENode_s3* point(int id) const { return dynamic_cast<CdnENode_s3*>(map->GetChild(id)); }
  CdnENodeCompositeMap* map = new CdnENodeCompositeMap;
};

double valueOf(CdnEConstraintResidual& r) {
  r.Update();
  return *r.GetValue();
}

// Central differences of the value by each coordinate of each point.
void expectGradient(CdnEConstraintResidual& r, const PointSet& set) {
  // The gradient holds three entries per point in the order of ids, so axis k of the i-th listed
  // point is at 3 * i + k, whatever the point's id.
  std::vector<double> analytic(3 * r.ids.size());
  ASSERT_TRUE(r.GetGradient(analytic.data()));
  for (size_t i = 0; i < r.ids.size(); ++i)
    for (int k = 0; k < 3; ++k) {
      CdnENodeLeaf<double>* leaf = set.point(r.ids[i])->GetComponentLeaf(k);
      const double x = *leaf->GetValue(), h = 1e-6;
      leaf->SetValue(x + h);
      const double plus = valueOf(r);
      leaf->SetValue(x - h);
      const double minus = valueOf(r);
      // Put the coordinate back, or the next difference would be taken around a shifted point.
      leaf->SetValue(x);
      EXPECT_NEAR(analytic[3 * i + k], (plus - minus) / (2 * h), 1e-4) << "point " << i << " axis " << k;
    }
}

}  // namespace

TEST(ConstraintResidual, ValuesGradientsAndDegenerateCases) {
  // The middle id is the vertex of an angle. Ids 0, 1, 2 form a right angle at the origin and give
  // 0; ids 0, 1, 3 point in opposite directions and give 100.
  PointSet set({{1, 0, 0}, {0, 0, 0}, {0, 2, 0}, {-3, 0, 0}, {0.3, 0.7, 0.2}, {2, 0, 0}});
  CdnENodeResidualAngular right(set.map, {0, 1, 2});
  EXPECT_NEAR(valueOf(right), 0.0, 1e-12);
  CdnENodeResidualAngular straight(set.map, {0, 1, 3});
  EXPECT_NEAR(valueOf(straight), 100.0, 1e-12);
  CdnENodeResidualAngular skew(set.map, {0, 1, 4});
  expectGradient(skew, set);

  CdnENodeResidualDistance exact(set.map, {0, 1}, 1.0);
  EXPECT_NEAR(valueOf(exact), 0.0, 1e-12);
  // Points 5 and 1 are 2 apart, twice the target of 1.0, and give 150.
  CdnENodeResidualDistance twice(set.map, {5, 1}, 1.0);
  EXPECT_NEAR(valueOf(twice), 150.0, 1e-12);
  // Points 4 and 2 are about 1.35 apart against a target of 0.8, so the gradient is tested well
  // away from its zero.
  CdnENodeResidualDistance off(set.map, {4, 2}, 0.8);
  expectGradient(off, set);

  // Coincident points and a zero target are incomplete, not NaN.
  CdnENodeResidualDistance zero(set.map, {0, 1}, 0.0);
  CdnENodeResidualDistance same(set.map, {1, 1}, 1.0);
  // The first arm runs from point 1 to itself and has no direction, so no angle exists.
  CdnENodeResidualAngular folded(set.map, {1, 1, 2});
  for (CdnEConstraintResidual* r : std::initializer_list<CdnEConstraintResidual*>{&zero, &same, &folded}) {
    EXPECT_FALSE(r->IsComplete(nullptr));
    // An incomplete residual can still be updated and read; it has to contribute exactly 0.
    EXPECT_EQ(valueOf(*r), 0.0);
  }

  // Three points always lie in one plane, so a planar relation needs a fourth to say anything.
  CdnENodeResidualPlanar three(set.map, {0, 1, 2});
  EXPECT_FALSE(three.IsComplete(nullptr));

  // The distance modifier keeps a point on its sphere.
  auto* centre = new CdnENode_s3(true);
  centre->SetComponents({1, 1, 1});
  CdnENodeDistanceConstraint sphere(centre, 2.0);
  CdnVect3<double> out;
  // The point is 4 from the centre along z and is pulled in to the radius 2, so z goes from 5 to 1
  // + 2 = 3.
  EXPECT_TRUE(sphere.Modify({1, 1, 5}, out));
  EXPECT_NEAR(out.z, 3.0, 1e-12);
  // A point at the centre has no direction in which to be pushed out, so the call reports false.
  EXPECT_FALSE(sphere.Modify({1, 1, 1}, out));
  EXPECT_STREQ(sphere.GetClassName(), "CdnENodeDistanceConstraint");
}

namespace {

// A relation with a set kind and value that is always enabled at weight 1. SetEnabled and
// SetWeight are ignored; only SetPoints changes it.
class FixedRelation : public CdnPtRelation_Itf {
public:
  FixedRelation(int kind, std::vector<std::int32_t> points, double value)
      : m_kind(kind), m_points(points), m_value(value) {}
  std::int32_t GetKind() const override { return m_kind; }
  void GetPoints(std::vector<std::int32_t>& points) const override { points = m_points; }
  void SetPoints(const std::vector<std::int32_t>& points) override { m_points = points; }
  bool IsEnabled() const override { return true; }
  void SetEnabled(bool) override {}
  double GetValue() const override { return m_value; }
  std::int32_t GetStatus() const override { return 0; }
  double GetWeight() const override { return 1.0; }
  void SetWeight(double) override {}

private:
  int m_kind;
  std::vector<std::int32_t> m_points;
  double m_value;
};

// Feeds its own relations to the run, keyed by their position in the list. The map receives raw
// pointers while the list keeps ownership, so entries must stay in the list while the run uses
// them.
class RelationBundle : public CdnCalibMiniBundle {
public:
  using CdnCalibMiniBundle::CdnCalibMiniBundle;
  void GetPointRelations(std::map<int, CdnPtRelation_Itf*>& relations) override {
    for (size_t i = 0; i < list.size(); ++i)
      relations[static_cast<int>(i)] = list[i].get();
  }
  std::vector<std::unique_ptr<FixedRelation>> list;
};

}  // namespace

// A distance relation enters the run: the points end at the asked
// distance although the images alone would leave the scale free.
TEST(ConstraintResidual, DistanceRelationFixesScaleInARun) {
  SceneOptions options;
  options.cameras = 4;
  options.points = 40;
  EngineScene scene;
  MakeEngineScene(options, Perturbation{}, scene);
  RelationBundle bundle(scene.devices, scene.records, scene.observations, scene.points, 0);
  bundle.SetShots(scene.devices, scene.records, true, true);
  bundle.options.maxIterations = 50;
  const int a = *scene.pointIds.begin(), b = *scene.pointIds.rbegin();
  double pa[3], pb[3];
  ASSERT_EQ(bundle.GetPointPosition(a, pa), kCalibDone);
  ASSERT_EQ(bundle.GetPointPosition(b, pb), kCalibDone);
  const double d0 = std::sqrt((pa[0] - pb[0]) * (pa[0] - pb[0]) + (pa[1] - pb[1]) * (pa[1] - pb[1]) +
                              (pa[2] - pb[2]) * (pa[2] - pb[2]));
  // Kind 7 is the distance relation; it asks for 10 percent more than the present distance, so the
  // run has to rescale the scene to meet it.
  bundle.list.push_back(std::make_unique<FixedRelation>(7, std::vector<std::int32_t>{a, b}, 1.1 * d0));
  // A second relation of another kind on the same two points must not stop the run or spoil the
  // distance.
  bundle.list.push_back(std::make_unique<FixedRelation>(6, std::vector<std::int32_t>{a, b}, 0.0));
  for (int id : scene.shotIds)
    bundle.LockShotParameters(id, 0x7c0, true, false);
  // Holding the centre and the angles of shot 0 pins the position and turn of the scene. Scale
  // stays open for the relation to decide.
  bundle.LockShotParameters(0, 0x3f, true, false);
  ASSERT_EQ(bundle.RunBundleAdjustment(scene.shotIds, scene.pointIds, CdnBundleFlag::kClear), kCalibDone);
  ASSERT_EQ(bundle.GetPointPosition(a, pa), kCalibDone);
  ASSERT_EQ(bundle.GetPointPosition(b, pb), kCalibDone);
  const double d1 = std::sqrt((pa[0] - pb[0]) * (pa[0] - pb[0]) + (pa[1] - pb[1]) * (pa[1] - pb[1]) +
                              (pa[2] - pb[2]) * (pa[2] - pb[2]));
  EXPECT_NEAR(d1 / d0, 1.1, 0.01);
  // The images must still fit after the rescaling; reaching the distance by dragging the two
  // points off their rays would fail here.
  EXPECT_LT(ResidualRms(bundle), 0.05);
}

// A focal prior of 1000 px +-10 %: penalty weight ((f - 1000) / 100)^2, and
// a gradient by the focal leaf (which holds focal / image width).
TEST(ConstraintResidual, CameraPriorPenaltyAndGradient) {
  SceneOptions options;
  options.cameras = 2;
  options.points = 10;
  options.width = 2000;
  options.height = 1000;
  EngineScene scene;
  MakeEngineScene(options, Perturbation{}, scene);
  auto engine = MakeMiniBundle(scene);
  CdnCameraConstraintRecord& record = engine->cameraConstraints[1];
  record.mask = 0x40;
  // Kind 4 with 10 percent of 1000 makes 100 px the unit in which the deviation is measured.
  record.modes[0x40] = {4, 0, 0.0, 0.0, 10};
  record.ValueSlot(0x40) = 1000.0;
  // The leaf holds 1100 / 2000 = 0.55. That is 100 px off the prior, one unit, so the penalty is 1
  // and the weight 3.0 makes it 3.
  const double focal = 1100.0 / 2000.0;
  ASSERT_EQ(engine->SetShotParam(1, 4, &focal, true), kCalibDone);
  CdnENodeResidualMotionControl prior(engine->GetPointMap(), engine->GetShotMap(), engine.get(), {1}, 3.0);
  prior.Update();
  EXPECT_NEAR(*prior.GetValue(), 3.0, 1e-9);
  // The focal entry is at index 9. Its expected value is 3 * 2 * 100 / 10000 * 2000 = 120, where
  // the factor 2000 converts from leaf units to pixels.
  double gradient[16];
  ASSERT_TRUE(prior.GetGradient(gradient));
  // d/dleaf of 3 ((2000 leaf - 1000) / 100)^2 at leaf 0.55.
  EXPECT_NEAR(gradient[9], 3.0 * 2.0 * 100.0 / (100.0 * 100.0) * 2000.0, 1e-6);
  // The mask names only the focal length, so the first entry gets no share of the penalty.
  EXPECT_EQ(gradient[0], 0.0);
}

TEST(ConstraintResidual, MatrixRecordConversionsHonourStorage) {
  const double m[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  // The fourth component is 2, not 1, so the last column counts twice: x = 1 - 3 + 8 = 6 and z = 9
  // - 11 + 24 = 22.
  const CdnVect3<double> r = MultiplyMatrix34(m, {1, 0, -1, 2});
  EXPECT_EQ(r.x, 1 - 3 + 8);
  EXPECT_EQ(r.z, 9 - 11 + 24);
  double values[12];
  for (int transposed = 0; transposed < 2; ++transposed) {
    // Element (1, 2) is 7. It sits at 1 * 4 + 2 = 6 when stored by rows and at 1 + 2 * 3 = 7 when
    // stored by columns.
    mthMat out{3, 4, transposed, values};
    ASSERT_TRUE(Matrix34ToMth(m, out));
    EXPECT_EQ(transposed ? values[1 + 2 * 3] : values[1 * 4 + 2], 7.0);
    // The same buffer is now read as 3 by 3. By rows the stride shrinks from 4 to 3, so element
    // (1, 2) comes from index 5; by columns it stays at 7.
    mthMat square{3, 3, transposed, values};
    CdnMatrix33 record;
    ASSERT_TRUE(MthToMatrix33(square, record));
    EXPECT_EQ(record(1, 2), transposed ? values[1 + 2 * 3] : values[1 * 3 + 2]);
  }
  // Two rows cannot take a 3 by 4 matrix, so the conversion is refused.
  mthMat wrong{2, 4, 0, values};
  EXPECT_FALSE(Matrix34ToMth(m, wrong));
}
