// Locator nodes (queries, classification, picks against hand-projected
// pixels) and the world space built on them.
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnMarker.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgWorldSpace.h"
#include "scenegraph/drawing/CsgDrawContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace zp;

namespace locator_world_space_test {

using Vec = CdnVect3<double>;

// A database with located locators and one node per locator.
struct Located {
  CdnDatabase db{true};
  std::int32_t Add(const Vec& p, std::int32_t type = 2, bool located = true) {
    auto* l = new CdnLocator;
    l->type = type;
    l->hasPosition = located;
    l->position = p;
    const std::int32_t id = db.AddLocator(l, false);
    auto* node = new CsgLocator(&db);
    node->SetLocatorId(id);
    node->GetTransform().SetTranslation(p);
    return db.AddEntity(node, false);
  }
  CsgLocator* Node(std::int32_t id) { return dynamic_cast<CsgLocator*>(db.GetEntity(id)); }
};

TEST(LocatorNode, Queries) {
  Located s;
  const std::int32_t a = s.Add({1, 2, 3}, 3);
  CsgLocator* node = s.Node(a);
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->IsAutoLocator());
  EXPECT_TRUE(node->IsPickable());
  node->GetLocator()->SetName(CdnString(u"L7"));
  EXPECT_EQ(node->GetLabel(), CdnString(u"L7"));
  EXPECT_FALSE(node->HasMarkers());
  EXPECT_EQ(node->CountMarkers(), 0);
  // Markers of the locator in two shots; one of kind 0.
  CdnMarker m1(10, 20, 0, 1), m2(30, 40, 0, 1);
  m2.kind = 0;
  const std::int32_t locatorId = node->GetLocatorId();
  ASSERT_TRUE(s.db.GetMarkerDatabase().Add(m1, 4, 0, 5, locatorId));
  ASSERT_TRUE(s.db.GetMarkerDatabase().Add(m2, 4, 0, 9, locatorId));
  EXPECT_TRUE(node->HasMarkers());
  EXPECT_EQ(node->CountMarkers(), 2);
  EXPECT_NE(node->GetMarker(5), nullptr);
  EXPECT_EQ(node->GetMarker(6), nullptr);
  // Classification: 0 -> 1 -> 2 at a marker of kind 0; not again once set.
  node->GetLocator()->origin = 0;
  node->Classify();
  EXPECT_EQ(node->GetLocator()->origin, 2);
  node->GetLocator()->origin = 1;
  node->Classify();
  EXPECT_EQ(node->GetLocator()->origin, 1);
  EXPECT_TRUE(node->IsAutoMatched());
  // A node without a locator: its own name, no marker, drawn at its origin.
  CsgLocator loose(&s.db);
  loose.SetName(CdnString(u"Loose"));
  EXPECT_EQ(loose.GetLabel(), CdnString(u"Loose"));
  EXPECT_EQ(loose.GetMarker(5), nullptr);
  Vec p;
  EXPECT_TRUE(loose.GetLocalPoint(p));
  // A locator without a position draws and picks nothing.
  CsgLocator* unlocated = s.Node(s.Add({0, 0, 0}, 2, false));
  EXPECT_FALSE(unlocated->GetLocalPoint(p));
}

// Each node looks in its own database: making a node for a second project
// does not redirect the first project's nodes.
TEST(LocatorNode, KeepsItsOwnDatabase) {
  auto first = std::make_unique<Located>();
  const std::int32_t a = first->Add({1, 0, 0});
  first->Node(a)->GetLocator()->SetName(CdnString(u"First"));
  {
    Located second;
    second.Add({2, 0, 0});
    EXPECT_EQ(first->Node(a)->GetLabel(), CdnString(u"First"));
  }
  EXPECT_EQ(first->Node(a)->GetLabel(), CdnString(u"First"));
  EXPECT_EQ(first->Node(a)->GetDatabase(), &first->db);
}

// A free view at the origin looking down -z, 90 degrees, 100 x 100: the
// point (x, y, z) is at pixel (50 + 50 x / -z, 50 + 50 y / -z).
struct FreeView {
  CsgCamera camera;
  std::unique_ptr<CsgDrawContext> ctx;
  FreeView() {
    camera.SetAspectRatio(1);
    CsgFreeCamEditor(&camera).SetFieldOfView(90);
    ctx = std::make_unique<CsgDrawContext>(&camera);
    ctx->SetViewportSize(100, 100);
    ctx->SetSnappingTolerance(4);
    ctx->SetDrawLocators(true);
  }
};

TEST(LocatorNode, PicksAgainstProjectedPixels) {
  Located s;
  FreeView view;
  // (1, 0.5, -5) projects to pixel (60, 55).
  CsgLocator* node = s.Node(s.Add({1, 0.5, -5}));
  struct Case {
    CdnVect2<int> point;
    int kind;
    bool hit;
  } cases[] = {
      {{60, 55}, 3, true},  {{63, 55}, 3, true},  {{64, 55}, 3, false},  // distance 4 = tolerance: no hit
      {{62, 57}, 9, true},  {{60, 55}, 4, false}, {{60, 55}, 5, false},
      {{60, 55}, 6, false}, {{60, 55}, 8, false}, {{60, 55}, 11, false},  // kind 11 without markers
      {{60, 55}, 10, true},
  };
  for (const Case& c : cases) {
    int kind = c.kind;
    Vec hit(9, 9, 9);
    std::int32_t sub = -1;
    EXPECT_EQ(node->Pick(c.point, view.ctx.get(), &hit, &kind, &sub), c.hit)
        << c.point.x << "," << c.point.y << " kind " << c.kind;
    if (c.hit) {
      EXPECT_EQ(sub, node->GetId());
      EXPECT_NEAR(hit.z, -5, 1e-12);
    }
  }
  // Rectangles, edges inclusive.
  int kind = 9;
  EXPECT_TRUE(node->IsInRect({60, 55, 70, 70}, view.ctx.get(), &kind, nullptr));
  EXPECT_FALSE(node->IsInRect({61, 40, 70, 70}, view.ctx.get(), &kind, nullptr));
  kind = 11;
  EXPECT_FALSE(node->IsInRect({0, 0, 100, 100}, view.ctx.get(), &kind, nullptr));
  // Hidden locators are not picked.
  view.ctx->SetDrawLocators(false);
  kind = 3;
  EXPECT_FALSE(node->Pick({60, 55}, view.ctx.get(), nullptr, &kind, nullptr));
  view.ctx->SetDrawLocators(true);
  // Behind the camera: (-1, -0.5, 5) projects onto the same pixel through
  // the eye, but is neither picked nor in a rectangle.
  CsgLocator* behind = s.Node(s.Add({-1, -0.5, 5}));
  kind = 3;
  EXPECT_FALSE(behind->Pick({60, 55}, view.ctx.get(), nullptr, &kind, nullptr));
  EXPECT_FALSE(behind->IsInRect({0, 0, 100, 100}, view.ctx.get(), &kind, nullptr));
}

// A frame on four locators: origin O, X tip, Y tip, and a point on the X
// axis (collinear with O and X).
struct Frame {
  Located s;
  std::int32_t o, x, y, onX, twin;
  Frame() {
    o = s.Add({1, 1, 1});
    x = s.Add({3, 1, 1});
    y = s.Add({1, 4, 1});
    onX = s.Add({5, 1, 1});
    twin = s.Add({1, 1, 1});  // at the origin's place
  }
  std::unique_ptr<CsgWorldSpace> Space(std::int32_t firstTip, std::int32_t firstBase, std::int32_t secondTip,
                                       int c1 = 1, int c2 = 2) {
    auto w = std::make_unique<CsgWorldSpace>();
    w->SetOrigin(o);
    w->SetFirstAxis(firstTip, firstBase, -1);
    w->SetSecondAxis(secondTip, -1, -1);
    w->SetAxisCodes(c1, c2);
    return w;
  }
};

TEST(WorldSpace, ConstructionAndCompleteness) {
  CsgWorldSpace w;
  EXPECT_FALSE(w.IsShown());
  EXPECT_TRUE(w.IsHideable());
  EXPECT_FALSE(w.IsDefined());
  EXPECT_FALSE(w.HasScale());
  Frame f;
  struct Case {
    const char* what;
    std::int32_t tip1, base1, tip2;
    int c1, c2;
    bool defined;
  } cases[] = {
      {"complete", f.x, -1, f.y, 1, 2, true},
      {"tip equals base", f.x, f.x, f.y, 1, 2, false},
      {"equal axis codes", f.x, -1, f.y, 2, 2, false},
      {"missing code", f.x, -1, f.y, -1, 2, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(f.Space(c.tip1, c.base1, c.tip2, c.c1, c.c2)->IsDefined(), c.defined) << c.what;
  // An incomplete space gives -1 three times even for a complete first axis.
  auto partial = f.Space(f.x, -1, f.y, 1, 1);
  std::int32_t tip = 0, base = 0, third = 0;
  EXPECT_FALSE(partial->GetFirstAxis(tip, base, third));
  EXPECT_EQ(tip, -1);
  EXPECT_EQ(base, -1);
  EXPECT_EQ(third, -1);
  // Scale locators, distances, uses and clearing.
  auto space2 = f.Space(f.x, -1, f.y);
  CsgWorldSpace& w2 = *space2;
  w2.SetScaleLocators(f.x, f.x);
  EXPECT_FALSE(w2.HasScale());
  w2.SetScaleLocators(f.x, f.y);
  EXPECT_TRUE(w2.HasScale());
  for (double bad : {0.0, -2.0}) {
    w2.SetReferenceDistance(bad);
    w2.SetValidatedDistance(bad);
  }
  EXPECT_EQ(w2.GetReferenceDistance(), 1.0);
  EXPECT_EQ(w2.GetValidatedDistance(), 1.0);
  w2.SetReferenceDistance(2.5);
  w2.MultiplyScale(3);
  EXPECT_EQ(w2.GetReferenceDistance(), 2.5);
  EXPECT_EQ(w2.GetScale(), 3.0);
  EXPECT_TRUE(w2.UsesLocator(f.y));
  EXPECT_FALSE(w2.UsesLocator(f.onX));
  EXPECT_FALSE(w2.UsesLocator(1));  // an axis code is no locator
  w2.GetTransform().SetTranslation({1, 2, 3});
  w2.Clear();
  EXPECT_FALSE(w2.UsesLocator(f.y));
  EXPECT_EQ(w2.GetTransform().GetTranslation().x, 0);
  EXPECT_EQ(w2.GetReferenceDistance(), 2.5);
}

TEST(WorldSpace, DirectionsAndValidity) {
  Frame f;
  CsgWorldSpace::Vec d;
  // The first axis without a base runs from the origin.
  auto space = f.Space(f.x, -1, f.y);
  CsgWorldSpace& w = *space;
  ASSERT_TRUE(w.GetAxisDirection(&f.s.db, w.GetFirst(), nullptr, &d));
  EXPECT_NEAR(d.x, 1, 1e-12);
  EXPECT_TRUE(w.IsValid(&f.s.db, nullptr));
  struct Case {
    const char* what;
    std::int32_t tip1, base1, tip2;
    bool valid;
  } cases[] = {
      {"perpendicular", f.x, -1, f.y, true},         {"collinear axes", f.x, -1, f.onX, false},
      {"based on the X tip", f.onX, f.x, f.y, true}, {"coincident locators", f.twin, -1, f.y, false},
      {"no second tip", f.x, -1, -1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(f.Space(c.tip1, c.base1, c.tip2)->IsValid(&f.s.db, nullptr), c.valid) << c.what;
  // A tool's candidate point stands for the second tip.
  auto pendingSpace = f.Space(f.x, -1, -1);
  CsgWorldSpace& pending = *pendingSpace;
  const CsgWorldSpace::Vec candidate(1, 1, 7), onAxis(9, 1, 1);
  EXPECT_TRUE(pending.IsValid(&f.s.db, &candidate));
  EXPECT_FALSE(pending.IsValid(&f.s.db, &onAxis));
  // No origin: invalid; an id that is no locator node sits at the zero point.
  CsgWorldSpace none;
  EXPECT_FALSE(none.IsValid(&f.s.db, nullptr));
  EXPECT_EQ(CsgWorldSpace::GetLocatorPosition(&f.s.db, 12345).x, 0);
  EXPECT_EQ(CsgWorldSpace::GetLocatorPosition(&f.s.db, f.y).y, 4);
}

}  // namespace locator_world_space_test
