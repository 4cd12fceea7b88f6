// Distance and angle rulers: their meshes, re-centring, measures in the
// user's units, clones, and a project with both and a placed cube saved,
// loaded and saved again.
#include "database/elements/CdnDatabase.h"
#include "database/io/CdnSaveWriters.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgMaterialMgr.h"
#include "scenegraph/meshes/CsgPrimitives.h"
#include "scenegraph/meshes/CsgRuler.h"
#include "scenegraph/nodes/CsgSceneContent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using namespace zp;

namespace ruler_test {

using V = CdnVect3<double>;
constexpr double kPi = 3.141592653589793;

// Each axis is checked by itself and without aborting, so one failure report can show all the
// components that differ.
void ExpectNear(const V& a, const V& b, double tol = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Restores the process-wide units after each case.
class Units : public ::testing::Test {
protected:
  // The units and decimals are static settings of CsgDrawContext, so a case that changes them
  // would otherwise alter what later tests in the same process read.
  void SetUp() override {
    distance = CsgDrawContext::GetDistanceUnits();
    angle = CsgDrawContext::GetAngleUnits();
    decimals = CsgDrawContext::GetMeasurementDecimals();
  }
  // Runs after a failed assertion too, so the saved values return whichever way the case ends.
  void TearDown() override {
    CsgDrawContext::SetDistanceUnits(distance);
    CsgDrawContext::SetAngleUnits(angle);
    CsgDrawContext::SetMeasurementDecimals(decimals);
  }
  int distance = 0, angle = 0, decimals = 0;
};

TEST(Ruler, DistanceRulerIsTwoVerticesAndOneEdgeCentredOnItsMiddle) {
  CsgDistanceRuler ruler(1, 2, 3, 5, 2, 3);
  EXPECT_EQ(ruler.GetRulerKind(), 1);
  EXPECT_EQ(ruler.GetName(), CdnString("Ruler"));
  ASSERT_EQ(ruler.GetVertices().size(), 2u);
  ASSERT_EQ(ruler.GetEdges().size(), 1u);
  // The middle of (1,2,3) and (5,2,3) becomes the node's translation, and the ends are stored
  // relative to it, at x = -2 and 2.
  ExpectNear(ruler.GetTransform().GetTranslation(), {3, 2, 3});
  ExpectNear(ruler.GetFirstPoint(), {-2, 0, 0});
  ExpectNear(ruler.GetSecondPoint(), {2, 0, 0});
  EXPECT_DOUBLE_EQ(ruler.GetDistance(), 4.0);
  EXPECT_DOUBLE_EQ(ruler.GetExtentX(), 4.0);
  EXPECT_DOUBLE_EQ(ruler.GetExtentY(), 0.0);

  // Without arguments the ends lie one unit either side of the origin, hence the length of 2.
  CsgDistanceRuler unit;
  ExpectNear(unit.GetFirstPoint(), {-1, 0, 0});
  EXPECT_DOUBLE_EQ(unit.GetDistance(), 2.0);
}

TEST(Ruler, MovingOneEndKeepsTheOtherInWorldSpace) {
  CsgDistanceRuler ruler(0, 0, 0, 2, 0, 0);
  // With a quarter turn and a scale of 2, a re-centring that added the local shift straight to the
  // translation would move the fixed end.
  ruler.GetTransform().SetRotation({0, 0, kPi / 2});
  ruler.GetTransform().SetScale({2, 2, 2});
  // Recorded before the change, because re-centring rewrites the local coordinates of both ends;
  // the world position is what has to stay.
  const V otherWorld = ruler.PointToWorld(ruler.GetFirstPoint());
  ruler.SetSecondX(4);
  ExpectNear(ruler.PointToWorld(ruler.GetFirstPoint()), otherWorld);
  // The node origin is the new middle.
  ExpectNear(ruler.PointToWorld({0, 0, 0}),
             (ruler.PointToWorld(ruler.GetFirstPoint()) + ruler.PointToWorld(ruler.GetSecondPoint())) * 0.5);
  ExpectNear(ruler.GetFirstPoint() + ruler.GetSecondPoint(), {0, 0, 0});

  // The points are local: 3 units apart, times the scale of 2, gives 6. The rotation has no effect
  // on the length.
  ruler.SetPoints({0, 0, 0}, {0, 3, 0});
  EXPECT_NEAR(ruler.GetDistance(), 6.0, 1e-12) << "world length under the node's scale";
}

TEST(Ruler, AngleRulerArmsShareNoVertexAndTheApexIsTheOrigin) {
  CsgAngleRuler ruler(1, 1, 0, 3, 1, 0, 1, 4, 0);
  EXPECT_EQ(ruler.GetRulerKind(), 2);
  EXPECT_EQ(ruler.GetName(), CdnString("Ruler Angle"));
  // The apex is stored twice, once for each arm, so two edges need four vertices. GetFirstPoint
  // and GetSecondPoint return these two copies.
  ASSERT_EQ(ruler.GetVertices().size(), 4u);
  ASSERT_EQ(ruler.GetEdges().size(), 2u);
  ExpectNear(ruler.GetTransform().GetTranslation(), {1, 1, 0});
  ExpectNear(ruler.GetFirstPoint(), {0, 0, 0});
  ExpectNear(ruler.GetSecondPoint(), {0, 0, 0});
  ExpectNear(ruler.GetFirstArmEnd(), {2, 0, 0});
  ExpectNear(ruler.GetSecondArmEnd(), {0, 3, 0});
  EXPECT_NEAR(ruler.GetAngle(), kPi / 2, 1e-12);

  // The new apex is given in local coordinates: (1,0,0) from a node at (1,1,0) puts the origin at
  // (2,1,0). The arm ends get new local values, so that the second still lies at (1,4,0) in the
  // world.
  ruler.SetApex({1, 0, 0});
  ExpectNear(ruler.GetTransform().GetTranslation(), {2, 1, 0});
  ExpectNear(ruler.PointToWorld(ruler.GetSecondArmEnd()), {1, 4, 0});
  EXPECT_EQ(ruler.GetFirstPoint(), ruler.GetSecondPoint());
}

// The cosine of nearly parallel arms can round past 1; an empty arm has no
// direction.
TEST(Ruler, AngleOfParallelAndEmptyArmsIsDefined) {
  // The second arm is twice the first, so the exact angle is 0. The arc cosine magnifies rounding
  // near 1: an error of 1e-16 in the cosine gives an angle of about 1e-8, hence the wider
  // tolerance.
  CsgAngleRuler straight(0, 0, 0, 0.1, 0.3, 0.7, 0.2, 0.6, 1.4);
  EXPECT_FALSE(std::isnan(straight.GetAngle()));
  EXPECT_NEAR(straight.GetAngle(), 0.0, 1e-7);
  CsgAngleRuler opposite(0, 0, 0, 0.1, 0.3, 0.7, -0.3, -0.9, -2.1);
  EXPECT_NEAR(opposite.GetAngle(), kPi, 1e-7);
  // The first arm ends on the apex and has zero length; the result is defined as exactly 0 rather
  // than NaN.
  CsgAngleRuler empty(1, 1, 1, 1, 1, 1, 2, 1, 1);
  EXPECT_EQ(empty.GetAngle(), 0.0);
}

TEST_F(Units, RulerValuesInTheUsersUnits) {
  struct Case {
    int unit, decimals;
    double value;
    bool isAngle;
    const char* text;
  };
  // The decimals vary along with the unit, so rounding is tested too: 1.5 under unit 4 is 59.055
  // and prints as 59.06. The codes 99 and 42 leave the value as it is.
  const Case cases[] = {
      {0, 2, 1.5, false, "1500.00"},  {4, 2, 1.5, false, "59.06"},    {2, 3, 1.5, false, "1.500"},
      {1, 0, 1.5, false, "150"},      {5, 2, 1.0, false, "3.28"},     {6, 4, 1609.344, false, "1.0000"},
      {3, 1, 2500, false, "2.5"},     {99, 1, 1.5, false, "1.5"},     {8, 1, kPi / 2, true, "90.0"},
      {9, 1, kPi / 2, true, "100.0"}, {7, 3, kPi / 2, true, "1.571"}, {42, 2, 1.0, true, "1.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CsgDrawContext::SetMeasurementDecimals(c.decimals);
    // Distance and angle units are separate settings, so each case sets the one its conversion
    // reads.
    if (c.isAngle)
      CsgDrawContext::SetAngleUnits(c.unit);
    else
      CsgDrawContext::SetDistanceUnits(c.unit);
    const double shown = c.isAngle ? CsgRuler::AngleToDisplayUnits(c.value) : CsgRuler::ToDisplayUnits(c.value);
    EXPECT_EQ(CsgRuler::FormatMeasure(shown), CdnString(c.text));
  }
}

TEST_F(Units, ARightAngleRulerReadsInDegreesAndGrads) {
  // The arms are 2 and 5 long and perpendicular; their lengths must not influence the angle.
  CsgAngleRuler ruler(0, 0, 0, 2, 0, 0, 0, 0, 5);
  CsgDrawContext::SetMeasurementDecimals(1);
  CsgDrawContext::SetAngleUnits(8);
  EXPECT_EQ(CsgRuler::FormatMeasure(CsgRuler::AngleToDisplayUnits(ruler.GetAngle())), CdnString("90.0"));
  CsgDrawContext::SetAngleUnits(9);
  EXPECT_EQ(CsgRuler::FormatMeasure(CsgRuler::AngleToDisplayUnits(ruler.GetAngle())), CdnString("100.0"));
}

TEST(Ruler, ClonesAndMeshCopies) {
  CsgDistanceRuler ruler(0, 0, 0, 3, 4, 0);
  ruler.GetTransform().SetScale({2, 2, 2});
  // Clone hands over a new object that the caller must delete, hence the unique_ptr.
  std::unique_ptr<CdnEntity> clone(ruler.Clone());
  auto* copy = dynamic_cast<CsgDistanceRuler*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetTransform(), ruler.GetTransform());
  EXPECT_EQ(copy->GetFirstPoint(), ruler.GetFirstPoint());
  // The 3-4-5 triangle gives 5, doubled by the copied scale.
  EXPECT_DOUBLE_EQ(copy->GetDistance(), 10.0);

  CsgAngleRuler angle;
  // An angle ruler returns null from Clone, so callers must check the result; the copy constructor
  // below does duplicate it.
  EXPECT_EQ(angle.Clone(), nullptr);
  CsgAngleRuler angleCopy(angle);
  EXPECT_EQ(angleCopy.GetFirstArmEnd(), angle.GetFirstArmEnd());
  EXPECT_DOUBLE_EQ(angleCopy.GetAngle(), angle.GetAngle());

  CdnTopoMesh target;
  // Despite the name, for a ruler this fills the target with its own four vertices, in the same
  // order, and two edges, not with the corners of a box.
  angle.BuildBoundingCube(target);
  ASSERT_EQ(target.vertices.size(), 4u);
  ASSERT_EQ(target.edges.size(), 2u);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(target.vertices[i]->GetPosition(), angle.GetVertex(i)->GetPosition());
  EXPECT_TRUE(target.faces.empty());
}

// ---- Saving and loading

struct RulerDatabase {
  // Members are destroyed in reverse order, so the manager goes before the database it points to,
  // and the content outlives both.
  CsgSceneContent content;
  CdnDatabase db{true};
  CsgMaterialMgr manager{&db};
  RulerDatabase() {
    db.SetSceneContent(&content);
    db.SetSceneLink(&manager);
    db.SetMeshReader(&CsgMesh::ReadFromDocument);
    db.SetApplicationName(CdnString(u"Test"));
  }
  // The search stops at the first entity with this name. Null therefore means either that the name
  // is absent or that this entity is not a T.
  template <class T> T* Find(const CdnString& name) {
    for (auto it = db.GetEntityIterator(); !it.IsDone(); it.Next())
      if (it.Current()->GetName() == name) return dynamic_cast<T*>(it.Current());
    return nullptr;
  }
};

TEST(Ruler, SavedLoadedAndSavedAgainIsByteIdenticalAndMeasuresTheSame) {
  namespace fs = std::filesystem;
  std::string dir = (fs::temp_directory_path() / "sgrulerXXXXXX").string();
  // mkdtemp replaces the X characters in the string itself, so dir holds the real directory name
  // only after this call.
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  const CdnString path = CdnString::FromUtf8(dir + "/rulers.3dp");

  CdnString first, second;
  double distance = 0, angle = 0;
  {
    // The source lives in its own scope and is gone before loading starts; only the text and the
    // two measures are kept.
    RulerDatabase source;
    // A placed primitive is stored as the mesh it generated. Scene objects
    // are read before rulers and take new ids: made first, it keeps its place.
    auto* cube = new CsgCube(0.5f, 1, 2, 1);
    cube->SetName(CdnString(u"Block"));
    cube->GetTransform().SetTranslation({0, 0, 0.25});
    source.db.AddEntity(cube, false);
    auto* ruler = new CsgDistanceRuler(0.25, -1, 2, 1.75, 0.5, 2);
    ruler->SetName(CdnString(u"Span"));
    // A rotation makes the saved transform matter, but the length remains sqrt(1.5² + 1.5²), about
    // 2.121.
    ruler->GetTransform().SetRotation({0.1, 0.2, 0.3});
    auto* corner = new CsgAngleRuler(1, 1, 1, 3, 1, 1, 1, 1, 4);
    corner->SetName(CdnString(u"Corner"));
    distance = ruler->GetDistance();
    angle = corner->GetAngle();
    source.db.AddEntity(ruler, false);
    source.db.AddEntity(corner, false);

    ASSERT_TRUE(source.db.SaveToFile(path, TexturePng, -1, false, true, &first, true));
  }
  const std::string text = first.ToUtf8();
  std::size_t rulers = 0;
  for (std::size_t at = text.find("<RULER"); at != std::string::npos; at = text.find("<RULER", at + 1))
    ++rulers;
  EXPECT_EQ(rulers, 2u);
  RulerDatabase target;
  ASSERT_TRUE(target.db.LoadDocument(path, -1, nullptr));
  // Saving overwrites the same path, so the next load reads the second document, not the first.
  ASSERT_TRUE(target.db.SaveToFile(path, TexturePng, -1, false, true, &second, true));
  // The rulers come back as they were written. A loaded mesh numbers its
  // vertices in first use by its faces, so the generated cube is renumbered
  // once; from then on the document is stable.
  auto rulersOf = [](const std::string& doc) { return doc.substr(doc.find("<RULER")); };
  // The comparison runs from the first ruler to the end of the text, leaving out whatever precedes
  // it, such as the renumbered cube.
  EXPECT_EQ(rulersOf(first.ToUtf8()), rulersOf(second.ToUtf8()));
  {
    RulerDatabase again;
    CdnString third;
    ASSERT_TRUE(again.db.LoadDocument(path, -1, nullptr));
    ASSERT_TRUE(again.db.SaveToFile(path, TexturePng, -1, false, true, &third, true));
    // Here the whole text is compared, with nothing cut off.
    EXPECT_EQ(second.ToUtf8(), third.ToUtf8());
  }
  auto* span = target.Find<CsgDistanceRuler>(CdnString(u"Span"));
  auto* corner = target.Find<CsgAngleRuler>(CdnString(u"Corner"));
  ASSERT_NE(span, nullptr);
  ASSERT_NE(corner, nullptr);
  EXPECT_NEAR(span->GetDistance(), distance, 1e-9);
  EXPECT_NEAR(corner->GetAngle(), angle, 1e-9);
  EXPECT_EQ(corner->GetFirstPoint(), corner->GetSecondPoint()) << "the apex copy follows the apex";
  // Looked up as a plain mesh, since that is how the cube was stored. Its 1, 2, 1 subdivisions
  // give 2 * (2 + 2 + 1) = 10 faces.
  auto* block = target.Find<CsgMesh>(CdnString(u"Block"));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetFaceCount(), 10);

  // A single point makes no ruler; the distance ruler takes two and the angle ruler three.
  EXPECT_EQ(target.content.CreateRuler({{0, 0, 0}}), nullptr);
  std::error_code ignored;
  // With the error_code overload, a failed clean-up does not throw and so cannot fail the test.
  fs::remove_all(dir, ignored);
}

}  // namespace ruler_test
