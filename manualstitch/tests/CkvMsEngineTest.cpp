// The manual stitch engine driven without events: points placed at the
// exact projections of the box scene's corners (or moved off them), the
// boxes recorded instead of shown.
#include "MsBoxScene.h"
#include "QtTestSupport.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnMarker.h"
#include "database/elements/CdnShot.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "manualstitch/CkvMsWindow.h"
#include "scenegraph/cameras/CsgLocator.h"

#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace zp;

namespace {

// The window with its boxes answered from a script.
class RecordingMsWindow : public CkvMsWindow {
public:
  using CkvMsWindow::CkvMsWindow;
  int AskBox(const CkvMsBox& box) override {
    boxes.push_back(box);
    return answer;
  }
  int Count(const QString& title) const {
    return static_cast<int>(
        std::count_if(boxes.begin(), boxes.end(), [&](const CkvMsBox& b) { return b.title == title; }));
  }
  std::vector<CkvMsBox> boxes;
  int answer = 0;
};

class CkvMsEngine : public ::testing::Test {
public:
  void SetUp() override {
    app = MakeMsEditorWindow();
    if (!app) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    db = app->GetKernel()->Database();
  }
  void TearDown() override {
    window.reset();
    app.reset();
  }
  // The scene, then the window on photo `target` with the others on the right.
  void Open(int photos, const std::vector<int>& uncalibrated, int target) {
    scene = BuildMsBoxScene(db, photos, uncalibrated);
    std::vector<int> right, left;
    for (int p = 0; p < photos; ++p) {
      if (std::find(uncalibrated.begin(), uncalibrated.end(), p) == uncalibrated.end())
        right.push_back(scene.shots[p]);
      else
        left.push_back(scene.shots[p]);
    }
    window = std::make_unique<RecordingMsWindow>(app->GetEditorContext(), Qt::WindowFlags(5));
    window->Ui().m_pTBAutoMatch->setChecked(false);
    window->SetRightShots(right, 0);
    const auto found = std::find(left.begin(), left.end(), scene.shots[target]);
    window->SetLeftShots(left, static_cast<int>(found - left.begin()));
    window->Initialise();
  }
  // A new point at a corner: in the first photo (new point), then in the others.
  void PlaceCorner(int corner, const std::vector<int>& photos, double dy = 0.0, int offPhoto = -1) {
    window->ClearCurrentPoint();
    for (std::size_t i = 0; i < photos.size(); ++i) {
      CdnVect2<double> p = scene.Project(photos[i], corner);
      if (photos[i] == offPhoto) p.y += dy;
      window->PlacePointInShot(scene.shots[photos[i]], p.x, p.y, i == 0);
    }
  }
  CdnShot* Shot(int photo) { return db->GetShot(scene.shots[photo]); }
  CdnCamParam Record(int photo) {
    CdnCamParam record;
    Shot(photo)->GetCamera().GetCamParam(record, kFirstElementId);
    return record;
  }
  int CurrentLocator() { return window->GetPoints()[window->GetCurrentPoint()]->GetLocatorId(); }

  std::unique_ptr<CfcApp> app;
  CdnDatabase* db = nullptr;
  MsBoxScene scene;
  std::unique_ptr<RecordingMsWindow> window;
};

// Four corners placed in the target (photo 4) and photos 0 and 1; photo 3 is
// unplaced too, so the target is announced as one image among others.
TEST_F(CkvMsEngine, TheFourthMatchedPointResectsTheTargetOntoItsTrueCamera) {
  Open(5, {3, 4}, 4);
  const std::vector<int> photos = {4, 0, 1};
  for (int corner : {0, 1, 2}) {
    PlaceCorner(corner, photos);
    EXPECT_EQ(Shot(4)->GetLoadFlags() & kMsShotLocated, 0u) << "corner " << corner;
  }
  EXPECT_EQ(window->GetMatchedCount(), 3);
  EXPECT_TRUE(window->Ui().m_pPBStitch->isEnabled());
  PlaceCorner(7, photos);
  EXPECT_EQ(window->GetMatchedCount(), 4);
  const std::uint32_t flags = Shot(4)->GetLoadFlags();
  EXPECT_EQ(flags & (kMsShotLocated | kMsShotManualCamera), kMsShotLocated | kMsShotManualCamera);
  const CdnCamParam resected = Record(4);
  EXPECT_LT((resected.position - scene.truth[4].position).Length(), 1e-3 * scene.size);
  EXPECT_LT(MsRotationAngleDegrees(resected, scene.truth[4]), 0.05);
  EXPECT_EQ(window->Count(QStringLiteral("Image Located")), 1);
  EXPECT_EQ(window->Count(QStringLiteral("All Images Located")), 0);
  EXPECT_EQ(window->Count(QStringLiteral("Possible Error Detected")), 0);
  EXPECT_EQ(window->GetRightShots().back(), scene.shots[4]);
  EXPECT_TRUE(window->GetStitchedShots().count(scene.shots[4]));
  EXPECT_EQ(std::count(window->GetLeftShots().begin(), window->GetLeftShots().end(), scene.shots[4]), 0);
  // Every point made here is a user point of this window.
  for (CsgLocator* node : window->GetPoints()) {
    EXPECT_EQ(node->GetLocator()->type, 3);
    EXPECT_EQ(node->GetLocator()->origin, CdnLocator::UserMade);
  }
}

TEST_F(CkvMsEngine, WithEveryPhotoPlacedAllImagesLocatedOffersSubmit) {
  Open(5, {4}, 4);
  window->answer = 0;  // "Continue"
  for (int corner : {0, 1, 2, 7})
    PlaceCorner(corner, {4, 0, 1});
  ASSERT_EQ(window->Count(QStringLiteral("All Images Located")), 1);
  const CkvMsBox& box = window->boxes.back();
  EXPECT_EQ(box.first, QStringLiteral("Submit"));
  EXPECT_EQ(box.second, QStringLiteral("Continue"));
  EXPECT_EQ(box.key, QStringLiteral("onTheFlyStitchCompleted"));
  EXPECT_EQ(window->Count(QStringLiteral("Image Located")), 0);
}

TEST_F(CkvMsEngine, AMarkerOffByFivePercentIsFlaggedAndAClickConfirmsIt) {
  Open(5, {4}, 4);
  // 5 % of the width, across the epipolar lines of the ring of photos.
  PlaceCorner(3, {4, 0, 1, 2}, 0.05 * scene.width, 2);
  ASSERT_EQ(window->Count(QStringLiteral("Possible Error Detected")), 1);
  const CkvMsBox& box = window->boxes.back();
  EXPECT_TRUE(box.text.contains(QStringLiteral("box2.png ")));
  EXPECT_FALSE(box.text.contains(QStringLiteral("box0.png")));
  EXPECT_EQ(box.key, QStringLiteral("showWrongLocator"));
  const int locator = CurrentLocator();
  EXPECT_TRUE(window->IsWrong(locator, scene.shots[2]));
  EXPECT_FALSE(window->ObservationCounts(locator, scene.shots[2]));
  // Clicking the flagged marker where it is confirms it: no new box, and it counts.
  const CdnVect2<double> off = scene.Project(2, 3) + CdnVect2<double>(0, 0.05 * scene.width);
  window->PlacePointInShot(scene.shots[2], off.x, off.y, false);
  EXPECT_EQ(window->Count(QStringLiteral("Possible Error Detected")), 1);
  EXPECT_TRUE(window->IsConfirmed(locator, scene.shots[2]));
  EXPECT_TRUE(window->ObservationCounts(locator, scene.shots[2]));
  EXPECT_EQ(db->GetMarkerDatabase().Get(4, 0, scene.shots[2], locator)->ls, 1);
}

// Photo 2's camera is moved; four points confirmed in it make the window
// place it again from the manual points.
TEST_F(CkvMsEngine, AConfirmedMisplacedPhotoIsPlacedAgainFromTheManualPoints) {
  Open(5, {4}, 4);
  CdnCamParam moved = Record(2);
  moved.position = moved.position + CdnVect3<double>(0.4, -0.3, 0.2);
  Shot(2)->GetCamera().SetCamParam(moved, kFirstElementId);
  for (int corner : {0, 1, 2, 7}) {
    PlaceCorner(corner, {0, 1, 2});
    // The user insists: the flagged marker is clicked where it is.
    const CdnVect2<double> p = scene.Project(2, corner);
    window->PlacePointInShot(scene.shots[2], p.x, p.y, false);
  }
  EXPECT_EQ(window->Count(QStringLiteral("Misplaced Image")), 1);
  const CdnCamParam placed = Record(2);
  EXPECT_LT((placed.position - scene.truth[2].position).Length(), 1e-3 * scene.size);
  EXPECT_LT(MsRotationAngleDegrees(placed, scene.truth[2]), 0.05);
  EXPECT_EQ(Shot(2)->GetLoadFlags() & (kMsShotLocated | kMsShotManualCamera), kMsShotLocated | kMsShotManualCamera);
  EXPECT_EQ(window->GetTargetShot(), scene.shots[4]) << "the target comes back";
}

TEST_F(CkvMsEngine, RevalidationUnplacesALocatedPhotoLeftWithThreeGoodPoints) {
  Open(5, {3, 4}, 4);
  for (int corner : {0, 1, 2, 7})
    PlaceCorner(corner, {4, 0, 1});
  ASSERT_NE(Shot(4)->GetLoadFlags() & kMsShotLocated, 0u);
  // The current point (corner 7) goes: three good points are not enough.
  window->DeletePointEverywhere();
  EXPECT_EQ(window->GetPoints().size(), 3u);
  EXPECT_EQ(Shot(4)->GetLoadFlags() & kMsShotLocated, 0u);
  const CdnCamParam reset = Record(4);
  EXPECT_EQ(reset.position.Length(), 0.0);
  EXPECT_EQ(MsRotationAngleDegrees(reset, CdnCamParam()), 0.0);
}

// The edge cases of the engine, each on a fresh scene.
struct MsEdgeCase {
  const char* name;
  void (*run)(CkvMsEngine& t, RecordingMsWindow& w, MsBoxScene& s, CdnDatabase& db);
};

class CkvMsEngineEdges : public CkvMsEngine, public ::testing::WithParamInterface<MsEdgeCase> {};

TEST_P(CkvMsEngineEdges, Holds) {
  Open(5, {4}, 4);
  GetParam().run(*this, *window, scene, *db);
}

void MsTwoRaysAccepted(CkvMsEngine&, RecordingMsWindow& w, MsBoxScene& s, CdnDatabase&) {
  // Target + two placed photos, exact: both observers are inliers.
  w.ClearCurrentPoint();
  for (int p : {4, 0, 1}) {
    const CdnVect2<double> q = s.Project(p, 5);
    w.PlacePointInShot(s.shots[p], q.x, q.y, p == 4);
  }
  const int l = w.GetPoints()[w.GetCurrentPoint()]->GetLocatorId();
  EXPECT_FALSE(w.IsWrong(l, s.shots[0]));
  EXPECT_FALSE(w.IsWrong(l, s.shots[1]));
  EXPECT_EQ(w.Count(QStringLiteral("Possible Error Detected")), 0);
}

void MsTwoRaysRejected(CkvMsEngine&, RecordingMsWindow& w, MsBoxScene& s, CdnDatabase&) {
  // The same with the second placed marker 5 % off: both observations are wrong.
  w.ClearCurrentPoint();
  for (int p : {4, 0, 1}) {
    CdnVect2<double> q = s.Project(p, 5);
    if (p == 1) q.y += 0.05 * s.width;
    w.PlacePointInShot(s.shots[p], q.x, q.y, p == 4);
  }
  const int l = w.GetPoints()[w.GetCurrentPoint()]->GetLocatorId();
  EXPECT_TRUE(w.IsWrong(l, s.shots[0]));
  EXPECT_TRUE(w.IsWrong(l, s.shots[1]));
  EXPECT_EQ(w.GetMatchedCount(), 0);
}

void MsLastMarkerDeletesThePoint(CkvMsEngine&, RecordingMsWindow& w, MsBoxScene& s, CdnDatabase&) {
  w.ClearCurrentPoint();
  const CdnVect2<double> q = s.Project(4, 6);
  w.PlacePointInShot(s.shots[4], q.x, q.y, true);
  ASSERT_EQ(w.GetPoints().size(), 1u);
  w.DeletePointInShot(s.shots[4]);
  EXPECT_TRUE(w.GetPoints().empty());
  EXPECT_EQ(w.GetCurrentPoint(), -1);
}

void MsNextPointWraps(CkvMsEngine&, RecordingMsWindow& w, MsBoxScene& s, CdnDatabase&) {
  for (int corner : {0, 1}) {
    w.ClearCurrentPoint();
    const CdnVect2<double> q = s.Project(4, corner);
    w.PlacePointInShot(s.shots[4], q.x, q.y, true);
  }
  EXPECT_EQ(w.GetCurrentPoint(), 1);
  w.SelectNextPoint();
  EXPECT_EQ(w.GetCurrentPoint(), 0);
  w.SelectNextPoint();
  EXPECT_EQ(w.GetCurrentPoint(), 1);
}

void MsActionsUndo(CkvMsEngine&, RecordingMsWindow& w, MsBoxScene& s, CdnDatabase& db) {
  w.ClearCurrentPoint();
  const CdnVect2<double> q = s.Project(4, 2);
  w.PlacePointInShot(s.shots[4], q.x, q.y, true);
  const CdnVect2<double> r = s.Project(0, 2);
  w.PlacePointInShot(s.shots[0], r.x, r.y, false);
  const int l = w.GetPoints()[w.GetCurrentPoint()]->GetLocatorId();
  ASSERT_NE(db.GetMarkerDatabase().Get(4, 0, s.shots[0], l), nullptr);
  CdnKernel& kernel = w.Editor().Kernel()->Main();
  kernel.UndoSteps(1);
  EXPECT_EQ(db.GetMarkerDatabase().Get(4, 0, s.shots[0], l), nullptr) << "the marker action undoes";
  kernel.UndoSteps(1);
  EXPECT_EQ(db.GetLocator(l), nullptr) << "the locator action undoes";
  kernel.RedoSteps(1);
  kernel.RedoSteps(1);
  ASSERT_NE(db.GetLocator(l), nullptr) << "both redo";
  const CdnMarker* marker = db.GetMarkerDatabase().Get(4, 0, s.shots[0], l);
  ASSERT_NE(marker, nullptr);
  double x = 0, y = 0;
  marker->GetImagePoint(x, y);
  EXPECT_DOUBLE_EQ(x, r.x);
  EXPECT_DOUBLE_EQ(y, r.y);
  EXPECT_NE(db.GetMarkerDatabase().Get(4, 0, s.shots[4], l), nullptr);
}

// Photo 3 unplaced as well: a placed target then joins the placed shots
// that the re-validation watches.
void MsUnplacePhoto3(CkvMsEngine& t) {
  CdnCamParam unplaced;
  t.Shot(3)->GetCamera().GetCamParam(unplaced, kFirstElementId);
  unplaced.valid = false;
  t.Shot(3)->GetCamera().SetCamParam(unplaced, kFirstElementId);
}

void MsImageLocatedOnce(CkvMsEngine& t, RecordingMsWindow& w, MsBoxScene& s, CdnDatabase&) {
  // A fifth point resects the target again quietly.
  MsUnplacePhoto3(t);
  for (int corner : {0, 1, 2, 7, 5})
    t.PlaceCorner(corner, {4, 0, 1});
  EXPECT_EQ(w.Count(QStringLiteral("Image Located")), 1);
  EXPECT_EQ(std::count(w.GetRightShots().begin(), w.GetRightShots().end(), s.shots[4]), 1);
}

void MsOwnWrongMarkerUnplaces(CkvMsEngine& t, RecordingMsWindow& w, MsBoxScene& s, CdnDatabase&) {
  MsUnplacePhoto3(t);
  for (int corner : {0, 1, 2, 7, 5})
    t.PlaceCorner(corner, {4, 0, 1});
  ASSERT_NE(t.Shot(4)->GetLoadFlags() & kMsShotLocated, 0u);
  // The current point's marker in the target goes 5 % off: four good points
  // remain, but the target's own marker is wrong and unconfirmed.
  const CdnVect2<double> off = s.Project(4, 5) + CdnVect2<double>(0, 0.05 * s.width);
  w.PlacePointInShot(s.shots[4], off.x, off.y, true);
  EXPECT_TRUE(w.IsWrong(t.CurrentLocator(), s.shots[4]));
  EXPECT_EQ(t.Shot(4)->GetLoadFlags() & kMsShotLocated, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, CkvMsEngineEdges,
                         ::testing::Values(MsEdgeCase{"TwoRaysAccepted", MsTwoRaysAccepted},
                                           MsEdgeCase{"TwoRaysRejected", MsTwoRaysRejected},
                                           MsEdgeCase{"LastMarkerDeletesThePoint", MsLastMarkerDeletesThePoint},
                                           MsEdgeCase{"NextPointWraps", MsNextPointWraps},
                                           MsEdgeCase{"LocatorAndMarkerActionsUndo", MsActionsUndo},
                                           MsEdgeCase{"ImageLocatedOnce", MsImageLocatedOnce},
                                           MsEdgeCase{"OwnWrongMarkerUnplaces", MsOwnWrongMarkerUnplaces}),
                         [](const ::testing::TestParamInfo<MsEdgeCase>& info) { return info.param.name; });

}  // namespace
