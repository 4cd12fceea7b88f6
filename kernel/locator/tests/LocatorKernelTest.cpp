// The locator sub-kernel over a test application kernel with the scene-graph
// and calibration kernels: marker and locator edits as undo steps, the
// progressive recalibration, deletions of ordinary and manual-stitch
// locators, constraints and their ownership, the panel items, and the
// upload extractor's sizes.
#include "KernelFixture.h"
#include "SgKernelFixture.h"

#include "kernel/calibration/CdnCalibrationKernel.h"
#include "database/elements/CdnConstraint.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnMarker.h"
#include "imaging/model/CdnImageT.h"
#include "kernel/base/CdnPreferencesKernel.h"
#include "imaging/model/CdnExtractor.h"
#include "kernel/locator/CdnLocatorActions.h"
#include "kernel/locator/CdnLocatorKernel.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/nodes/CsgNotifiers.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>
#include <vector>

using namespace zp;

namespace {

class LocatorTestKernel : public SgTestKernel, public CdnCalibrationKernel, public CdnLocatorKernel {
public:
  explicit LocatorTestKernel(CdnPreferencesKernel* preferences) : SgTestKernel(preferences) {
    CdnCalibrationKernel::Connect(&TestApplicationKernel::Main(), &Server(), preferences);
    CdnLocatorKernel::Connect(&TestApplicationKernel::Main(), &Server(), preferences);
    CdnCalibrationKernel::sceneKernel = &Sg();
    CdnLocatorKernel::sceneKernel = &Sg();
    calibrationKernel = this;
  }
  CdnLocatorKernel& Loc() { return *this; }
  CdnCalibrationKernel& Calib() { return *this; }
  CdnDatabase& Db() { return TestApplicationKernel::Db(); }
  CdnDataControl QueryItem(std::int32_t id, std::int32_t parameter = -1) { return Query(id, parameter); }
};

// Cameras on the line y = -10 looking along +y, 500 pixels focal, 640 x 480.
CdnCamParam FrontCamera(double x) {
  CdnCamParam c;
  c.Init(0x21, 640, 480);
  c.valid = true;
  c.focal = 500.0;
  c.principalX = 320.0;
  c.principalY = 240.0;
  c.position = CdnVect3<double>(x, -10.0, 0.0);
  c.rotation = CdnMatrix33(1, 0, 0, 0, 0, 1, 0, -1, 0);
  return c;
}

CdnMarker MarkerOf(const CdnCamParam& c, const CdnVect3<double>& X) {
  const CdnVect3<double> relative = X - c.position;
  double pixel[2] = {0, 0};
  c.ProjectRelativePoint(&relative.x, pixel);
  CdnMarker m;
  m.x = pixel[0];
  m.y = pixel[1];
  return m;
}

struct Fixture {
  CdnPreferencesKernel preferences;
  std::unique_ptr<LocatorTestKernel> k;
  std::vector<std::int32_t> shots;
  std::vector<CdnCamParam> cameras;

  explicit Fixture(bool progressive) {
    preferences.GetPreferences().SetProgressiveCalibration(progressive);
    k = std::make_unique<LocatorTestKernel>(&preferences);
    for (int i = 0; i < 3; ++i) {
      auto* shot = new CdnShot;
      shot->SetName(CdnString(("shot" + std::to_string(i)).c_str()));
      cameras.push_back(FrontCamera(-2.0 + 2.0 * i));
      shot->GetCamera().SetFrameParam(0, cameras.back());
      shots.push_back(k->Db().AddShot(shot, false));
    }
  }
  // A locator with a node, marked in the given shots at the true projection.
  std::int32_t AddNode(const CdnVect3<double>& X, std::vector<int> in, std::int32_t type = 3,
                       std::int32_t origin = CdnLocator::FromOldDocument) {
    auto* locator = new CdnLocator;
    locator->type = type;
    locator->origin = origin;
    locator->SetName(CdnString("L"));
    const std::int32_t locatorId = k->Db().AddLocator(locator, false);
    auto* node = new CsgLocator(&k->Db());
    node->SetLocatorId(locatorId);
    const std::int32_t nodeId = k->Db().AddEntity(node, false);
    for (const int i : in)
      k->Db().AddMarker(MarkerOf(cameras[i], X), 4, 0, shots[i], locatorId);
    k->Db().GetMarkerDatabase().Sort();
    return nodeId;
  }
  CsgLocator* Node(std::int32_t id) { return dynamic_cast<CsgLocator*>(k->Db().GetEntity(id)); }
  bool HasMarker(std::int32_t shot, std::int32_t nodeId) { return k->Loc().FindMarker(shot, nodeId) != nullptr; }
};

}  // namespace

// Progressive calibration off: adding a marker in a calibrated shot places
// the locator; one undo step takes back the marker and the node's move, but
// not the locator's stored position.
TEST(LocatorKernel, AddMarkerOnACalibratedShotIsOneUndoStep) {
  Fixture f(false);
  const CdnVect3<double> X(0.5, 2.0, 1.0);
  const std::int32_t node = f.AddNode(X, {0});
  const int undo = f.k->UndoCount();
  f.k->Loc().AddMarker(MarkerOf(f.cameras[1], X), f.shots[1], node);
  EXPECT_GE(f.k->UndoCount(), undo + 2);  // the marker and the node's move
  ASSERT_TRUE(f.HasMarker(f.shots[1], node));
  const CdnLocator* locator = f.Node(node)->GetLocator();
  ASSERT_TRUE(locator->hasPosition);
  EXPECT_NEAR((locator->position - X).Length(), 0.0, 1e-6);
  EXPECT_NEAR((f.Node(node)->GetTransform().GetTranslation() - X).Length(), 0.0, 1e-6);

  ASSERT_GE(f.k->Undo(), 1);
  EXPECT_EQ(f.k->UndoCount(), undo);  // one step took both back
  EXPECT_FALSE(f.HasMarker(f.shots[1], node));
  EXPECT_NEAR(f.Node(node)->GetTransform().GetTranslation().Length(), 0.0, 1e-12);
  EXPECT_TRUE(locator->hasPosition);
  ASSERT_GE(f.k->Redo(), 1);
  EXPECT_TRUE(f.HasMarker(f.shots[1], node));

  // A shot that does not exist: no group, no action.
  const int done = f.k->UndoCount();
  f.k->Loc().AddMarker(MarkerOf(f.cameras[1], X), 0x01000999, node);
  EXPECT_EQ(f.k->UndoCount(), done);
}

// Recomputing places the nodes whose markers triangulate, each moved by an
// undoable transform, and names them in one locator update; the others and
// an empty list change nothing.
TEST(LocatorKernel, RecomputingMovesOnlyTheNodesThatTriangulate) {
  Fixture f(false);
  const CdnVect3<double> X(0.5, 2.0, 1.0);
  const std::int32_t seen = f.AddNode(X, {0, 2});
  const std::int32_t once = f.AddNode(CdnVect3<double>(-1.0, 3.0, 0.5), {1});
  NotificationRecorder recorder({CsgNotifier::kType});
  std::vector<std::set<std::int32_t>> updates;
  recorder.answer = [&updates](CdnNotifier* n) {
    if (auto* update = dynamic_cast<CsgUpdateLocatorNotifier*>(n)) updates.push_back(update->GetIds());
  };
  const int undo = f.k->UndoCount();
  EXPECT_TRUE(f.k->Loc().RecomputeLocators({f.Node(seen), f.Node(once)}));
  EXPECT_NEAR((f.Node(seen)->GetTransform().GetTranslation() - X).Length(), 0.0, 1e-6);
  EXPECT_TRUE(f.Node(seen)->GetLocator()->hasPosition);
  EXPECT_FALSE(f.Node(once)->GetLocator()->hasPosition);
  EXPECT_EQ(f.Node(once)->GetTransform().GetTranslation().Length(), 0.0);
  EXPECT_EQ(updates, (std::vector<std::set<std::int32_t>>{{seen}}));
  EXPECT_EQ(f.k->UndoCount(), undo + 1);
  ASSERT_GE(f.k->Undo(), 1);
  EXPECT_NEAR(f.Node(seen)->GetTransform().GetTranslation().Length(), 0.0, 1e-12);

  const int before = f.k->UndoCount();
  EXPECT_TRUE(f.k->Loc().RecomputeLocators({}));
  EXPECT_EQ(f.k->UndoCount(), before);
}

// Progressive calibration on: a move of a user locator's marker is recorded
// and the project is recalibrated in the same step; an automatic locator's
// move is triangulated instead.
TEST(LocatorKernel, MovingAMarkerWithProgressiveCalibrationRecalibrates) {
  Fixture f(true);
  const CdnVect3<double> X(0.5, 2.0, 1.0);
  const std::int32_t user = f.AddNode(X, {0, 1}, 3);
  const std::int32_t automatic = f.AddNode(X, {0, 1}, 2);
  const int undo = f.k->UndoCount();
  CdnMarker moved = MarkerOf(f.cameras[1], X);
  moved.x += 3.0;
  f.k->Calib().lastPasses = 99;  // Calibrate starts by clearing it
  testing::internal::CaptureStdout();
  f.k->Loc().MoveMarker(moved, f.shots[1], user);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(f.k->Calib().lastPasses, 0);
  const int afterUser = f.k->UndoCount();
  EXPECT_GE(afterUser, undo + 1);
  EXPECT_DOUBLE_EQ(f.k->Loc().FindMarker(f.shots[1], user)->x, moved.x);
  EXPECT_FALSE(f.Node(user)->GetLocator()->hasPosition);  // no triangulation

  f.k->Calib().lastPasses = 99;
  f.k->Loc().MoveMarker(moved, f.shots[1], automatic);
  EXPECT_EQ(f.k->Calib().lastPasses, 99);
  EXPECT_TRUE(f.Node(automatic)->GetLocator()->hasPosition);
  ASSERT_GE(f.k->Undo(), 1);
  EXPECT_EQ(f.k->UndoCount(), afterUser);
  ASSERT_GE(f.k->Undo(), 1);
  EXPECT_EQ(f.k->UndoCount(), undo);
  EXPECT_NEAR(f.k->Loc().FindMarker(f.shots[1], user)->x, moved.x - 3.0, 1e-12);
}

namespace {

struct DeleteCase {
  const char* name;
  std::vector<int> stitched;  // which of the three nodes are manual-stitch locators
};

}  // namespace

// Shot -1: ordinary and manual-stitch locators alike leave with their nodes,
// undoably, in one step; undo brings back the same ids and markers.
TEST(LocatorKernel, DeletingWholeLocatorsHandlesBothKindsUndoably) {
  const DeleteCase cases[] = {{"ordinary only", {}}, {"mixed", {1}}, {"manual stitch only", {0, 1, 2}}};
  for (const DeleteCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(false);
    std::vector<std::int32_t> ids;
    std::vector<CsgLocator*> nodes;
    for (int i = 0; i < 3; ++i) {
      const bool stitched = std::find(c.stitched.begin(), c.stitched.end(), i) != c.stitched.end();
      ids.push_back(f.AddNode(CdnVect3<double>(0.3 * i, 2.0, 0.5), {0, 1}, 3,
                              stitched ? CdnLocator::UserMade : CdnLocator::FromOldDocument));
      nodes.push_back(f.Node(ids.back()));
    }
    std::vector<std::int32_t> locatorIds;
    for (CsgLocator* n : nodes)
      locatorIds.push_back(n->GetLocatorId());
    NotificationRecorder recorder({15000000});
    const int undo = f.k->UndoCount();
    f.k->Loc().DeleteLocators(nodes);
    EXPECT_GT(f.k->UndoCount(), undo);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      EXPECT_EQ(f.k->Db().GetEntity(ids[i]), nullptr);
      EXPECT_EQ(f.k->Db().GetLocator(locatorIds[i]), nullptr);
    }
    EXPECT_EQ(recorder.Count(15000000, CsgBeforeRemoveEntityNotifier::kSubId), 1);
    EXPECT_GE(recorder.Count(15000000, CsgRemoveEntityNotifier::kSubId), 1);
    ASSERT_GE(f.k->Undo(), 1);
    EXPECT_EQ(f.k->UndoCount(), undo);  // one step
    for (std::size_t i = 0; i < ids.size(); ++i) {
      EXPECT_EQ(f.k->Db().GetEntity(ids[i]), nodes[i]);
      EXPECT_EQ(f.k->Db().GetLocator(locatorIds[i]), nodes[i]->GetLocator());
      EXPECT_TRUE(f.HasMarker(f.shots[0], ids[i]));
      EXPECT_TRUE(f.HasMarker(f.shots[1], ids[i]));
    }
    ASSERT_GE(f.k->Redo(), 1);
    EXPECT_EQ(f.k->Db().GetEntity(ids[0]), nullptr);
  }  // the kernel discards the done deletion: its locators and nodes are freed
}

// One shot: a locator seen in three shots loses only that marker (the node
// stays, the views still hear of it); a locator seen once leaves whole.
TEST(LocatorKernel, DeletingTheMarkersOfOneShot) {
  Fixture f(false);
  const std::int32_t many = f.AddNode(CdnVect3<double>(0, 2, 0), {0, 1, 2});
  const std::int32_t single = f.AddNode(CdnVect3<double>(1, 2, 0), {1});
  NotificationRecorder recorder({15000000});
  f.k->Loc().DeleteMarkers({f.Node(many), f.Node(single)}, f.shots[1]);
  ASSERT_NE(f.Node(many), nullptr);
  EXPECT_FALSE(f.HasMarker(f.shots[1], many));
  EXPECT_TRUE(f.HasMarker(f.shots[0], many));
  EXPECT_TRUE(f.HasMarker(f.shots[2], many));
  EXPECT_EQ(f.k->Db().GetEntity(single), nullptr);
  EXPECT_EQ(recorder.Count(15000000, CsgRemoveEntityNotifier::kSubId), 1);
  ASSERT_GE(f.k->Undo(), 1);
  EXPECT_TRUE(f.HasMarker(f.shots[1], many));
  ASSERT_NE(f.Node(single), nullptr);
  EXPECT_TRUE(f.HasMarker(f.shots[1], single));
}

// A new locator replaces the selection; undo removes it and selects the two
// entities again. Undone, the action owns the locator and node and frees them
// when the kernel goes (the sanitized twin checks the leak).
TEST(LocatorKernel, AddingALocatorReplacesTheSelection) {
  Fixture f(false);
  const std::int32_t a = f.AddNode(CdnVect3<double>(0, 2, 0), {0});
  const std::int32_t b = f.AddNode(CdnVect3<double>(1, 2, 0), {0});
  f.k->Scene().SelectEntities({f.Node(a), f.Node(b)}, false);
  const std::int32_t added =
      f.k->Loc().AddLocator(MarkerOf(f.cameras[0], CdnVect3<double>(0, 3, 1)), f.shots[0], false);
  ASSERT_NE(f.Node(added), nullptr);
  EXPECT_EQ(f.Node(added)->GetLocator()->type, 2);
  EXPECT_EQ(f.Node(added)->GetName(), CdnString("Locator_sg"));
  std::vector<CdnEntity*> selected;
  f.k->Scene().CollectSelectedEntities(selected);
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(selected[0], f.Node(added));
  EXPECT_TRUE(f.HasMarker(f.shots[0], added));

  ASSERT_GE(f.k->Undo(), 1);
  EXPECT_EQ(f.k->Db().GetEntity(added), nullptr);
  selected.clear();
  f.k->Scene().CollectSelectedEntities(selected);
  EXPECT_EQ(selected.size(), 2u);
  ASSERT_GE(f.k->Redo(), 1);
  ASSERT_NE(f.Node(added), nullptr);
  EXPECT_TRUE(f.HasMarker(f.shots[0], added));
  ASSERT_GE(f.k->Undo(), 1);
}

// Add, undo, redo: the same id; between undo and the end the action owns the
// constraint (freed with it).
TEST(LocatorKernel, ConstraintsComeBackUnderTheSameId) {
  Fixture f(false);
  auto* constraint = new CdnPointConstraint(CdnPointConstraint::Distance);
  constraint->SetDistance(2.5);
  NotificationRecorder recorder({21000002});
  const std::int32_t id = f.k->Loc().AddGeometricConstraint(constraint);
  ASSERT_NE(id, -1);
  EXPECT_EQ(f.k->Db().GetGeometricConstraint(id), constraint);
  EXPECT_EQ(recorder.Count(21000002, 1), 1);
  ASSERT_GE(f.k->Undo(), 1);
  EXPECT_EQ(f.k->Db().GetGeometricConstraint(id), nullptr);
  EXPECT_EQ(recorder.Count(21000002, 2), 1);
  ASSERT_GE(f.k->Redo(), 1);
  EXPECT_EQ(f.k->Db().GetGeometricConstraint(id), constraint);

  f.k->Loc().DeleteGeometricConstraint(id, false);
  EXPECT_EQ(f.k->Db().GetGeometricConstraint(id), nullptr);
  ASSERT_GE(f.k->Undo(), 1);
  EXPECT_EQ(f.k->Db().GetGeometricConstraint(id), constraint);
  ASSERT_GE(f.k->Undo(), 1);  // the addition again: the action owns it now
}

TEST(LocatorKernel, ConstraintKindNames) {
  struct Case {
    std::int32_t type, axis;
    const char* name;
  };
  const Case cases[] = {{1, 0, "Right Angle"}, {3, 1, "Share X"},        {3, 2, "Share Y"},  {3, 3, "Share Z"},
                        {3, 7, "UNDEF"},       {4, 0, "Survey (X,Y,Z)"}, {5, 0, "Distance"}, {2, 0, "UNDEF"}};
  for (const Case& c : cases) {
    CdnPointConstraint constraint(c.type);
    if (c.axis) constraint.SetAxisPlane(c.axis, 0.0);
    EXPECT_EQ(CdnLocatorKernel::GetConstraintKindName(constraint), CdnString(c.name)) << c.type << " " << c.axis;
  }
}

// Panel items: a Distance of 0 or less becomes 1e-10; differing mean
// residuals hide item 21000004; a tour document hides item 21000024.
TEST(LocatorKernel, PanelItems) {
  Fixture f(false);
  auto* distance = new CdnPointConstraint(CdnPointConstraint::Distance);
  distance->SetDistance(4.0);
  const std::int32_t id = f.k->Loc().AddGeometricConstraint(distance);
  f.k->Db().AddToSelection(id);
  CdnDataControl record;
  record.InitQuery(CdnLocatorKernel::kConstraintXItem);
  record.SetDoubleValue(-3.0);
  f.k->Apply(record);
  EXPECT_EQ(distance->GetDistance(), 1e-10);
  record.InitQuery(CdnLocatorKernel::kUncertaintyXItem + 1);
  record.SetDoubleValue(7.0);
  f.k->Apply(record);
  EXPECT_EQ(distance->GetDistance(), 7.0);
  EXPECT_EQ(f.k->QueryItem(CdnLocatorKernel::kConstraintKindItem).GetText(), CdnString("Distance"));
  EXPECT_DOUBLE_EQ(f.k->QueryItem(CdnLocatorKernel::kConstraintXItem).GetDoubleValue(), 7.0);
  f.k->Db().RemoveFromSelection(id);

  const std::int32_t a = f.AddNode(CdnVect3<double>(0, 2, 0), {0});
  const std::int32_t b = f.AddNode(CdnVect3<double>(1, 2, 0), {0});
  f.k->Loc().FindMarker(f.shots[0], a)->re = 0.5;
  f.k->Loc().FindMarker(f.shots[0], b)->re = 0.7;
  f.k->Db().AddToSelection(a);
  f.k->Db().AddToSelection(b);
  EXPECT_FALSE(f.k->QueryItem(CdnLocatorKernel::kLocatorResidualItem).IsVisible());
  f.k->Loc().FindMarker(f.shots[0], b)->re = 0.5;
  const CdnDataControl same = f.k->QueryItem(CdnLocatorKernel::kLocatorResidualItem);
  EXPECT_TRUE(same.IsVisible());
  EXPECT_DOUBLE_EQ(same.GetDoubleValue(), 0.5);

  f.k->Db().AddToSelection(f.shots[0]);
  EXPECT_DOUBLE_EQ(f.k->QueryItem(CdnLocatorKernel::kShotResidualItem).GetDoubleValue(), 0.5);
  EXPECT_DOUBLE_EQ(f.k->Loc().GetShotMeanResidual(f.shots[0]), 0.5);
  f.k->Db().SetDocumentKind(CdnDatabase::kVirtualTourDocument);
  EXPECT_FALSE(f.k->QueryItem(CdnLocatorKernel::kShotResidualItem).IsVisible());
}

// Upload sizes: up to a ratio below 1.25 unchanged, from 1.25 reduced to
// the budget; RGB becomes grey unless colour is kept.
TEST(LocatorExtractor, ReducesLargePhotosAndTurnsThemGrey) {
  struct Case {
    int width, height, targetWidth, targetHeight;
    double ratio;
  };
  const Case cases[] = {{1100, 900, 1100, 900, 1.0},
                        {1250, 800, 1118, 715, 1.25},
                        {4000, 3000, 1032, 774, 15.0},
                        {800, 600, 800, 600, 1.0}};
  CdnExtractor extractor;
  for (const Case& c : cases) {
    int w = 0, h = 0;
    EXPECT_DOUBLE_EQ(extractor.ComputeScale(c.width, c.height, w, h), c.ratio) << c.width;
    EXPECT_EQ(w, c.targetWidth) << c.width;
    EXPECT_EQ(h, c.targetHeight) << c.width;
  }
  CdnImageT<CdnColor> colour(1250, 800, 1);
  bool isNew = false;
  std::unique_ptr<CdnImage> grey(extractor.PrepareImage(&colour, false, isNew));
  ASSERT_TRUE(isNew);
  EXPECT_EQ(grey->GetPixelKind(), 1);
  EXPECT_EQ(grey->GetWidth(), 1118);
  EXPECT_EQ(grey->GetHeight(), 715);
  std::unique_ptr<CdnImage> kept(extractor.PrepareImage(&colour, true, isNew));
  ASSERT_TRUE(isNew);
  EXPECT_EQ(kept->GetPixelKind(), 2);
  CdnImageT<CdnColor> small(1100, 900, 1);
  CdnImage* same = extractor.PrepareImage(&small, true, isNew);
  EXPECT_FALSE(isNew);
  EXPECT_EQ(same, &small);
}

// Upload threads prepare photos at the same time, each with its extractor
// (the sanitized twin watches the memory).
TEST(LocatorExtractor, PreparesOnSeveralThreadsAtOnce) {
  CdnImageT<CdnColor> photo(1600, 1200, 1);
  for (int y = 0; y < 1200; ++y)
    for (int x = 0; x < 1600; ++x)
      photo.At(x, y) = CdnColor{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7};
  std::vector<int> widths(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      CdnExtractor extractor;
      bool isNew = false;
      std::unique_ptr<CdnImage> grey(extractor.PrepareImage(&photo, false, isNew));
      widths[t] = grey && isNew && grey->GetPixelKind() == 1 ? grey->GetWidth() : -1;
    });
  for (std::thread& t : threads)
    t.join();
  for (const int w : widths)
    EXPECT_EQ(w, 1032);
}
