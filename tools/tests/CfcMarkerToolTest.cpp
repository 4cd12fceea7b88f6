// The marker tool in the box scene (xvfb-run, real pointer events): a point
// placed in two photos lands on the true corner, a point without a match
// waits on its viewing ray, the magnifier slides the photo under a still
// cursor, and moving a marker re-triangulates the point.
#include "ToolsBoxScene.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcMagnifier.h"
#include "editor/CfcScene.h"
#include "framework/qt/CdnApplication.h"
#include "kernel/main/CdnKernel.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "tools/CfcMarkerTool.h"
#include "tools/CfcToolController.h"
#include "tools/CfcTools.h"
#include "tools/IfcMarkerMatchDeletion.h"

#include <QtGui/QCursor>
#include <QtTest/QTest>

#include <cmath>

namespace {

using MV = CdnVect3<double>;

class MarkerBoxScene : public ToolsBoxScene {
protected:
  void SetUp() override {
    ToolsBoxScene::SetUp();
    if (!window) return;
    CdnApplication::GetPreferences()->SetMagnifierEnable(false);
    view->GetDrawContext()->SetDrawGuidingLines(true);
    controller->SelectToolByType(typeid(CfcMarkerTool));
    tool = dynamic_cast<CfcMarkerTool*>(controller->GetSelectedTool());
    ASSERT_NE(tool, nullptr);
  }
  void TearDown() override {
    if (CdnPreferences* preferences = CdnApplication::GetPreferences()) preferences->SetMagnifierEnable(true);
    ToolsBoxScene::TearDown();
  }
  std::vector<CsgLocator*> Points() const {
    std::vector<CsgLocator*> points;
    for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
      if (auto* point = dynamic_cast<CsgLocator*>(it.Current())) points.push_back(point);
    return points;
  }
  static MV WorldOf(CsgLocator* point) {
    MV local;
    return point->GetLocalPoint(local) ? point->PointToWorld(local) : point->GetTransform().GetTranslation();
  }
  // The world length one pixel spans at p in photo `index`.
  double PixelAt(int index, const MV& p) const { return (p - records[index].position).Length() / records[index].focal; }

  CfcMarkerTool* tool = nullptr;
};

TEST_F(MarkerBoxScene, CornerClickedInTwoPhotosIsTriangulatedAndBackspaceDropsTheShownMarker) {
  const MV corner(0.5, 0.5, 0.5);
  Click(At(corner), Qt::ControlModifier);
  std::vector<CsgLocator*> points = Points();
  ASSERT_EQ(points.size(), 1u);
  CsgLocator* point = points[0];
  // No match in the other photo: the point waits on its ray at the default
  // depth, and the hint says so.
  const MV onRay = WorldOf(point), eye = records[0].position;
  EXPECT_NEAR((onRay - eye).Length(), CfcMarkerTool::GetDefaultImageDepth(), 1e-9);
  const MV toCorner = (corner - eye) * (1.0 / (corner - eye).Length());
  EXPECT_NEAR(((onRay - eye) * (1.0 / (onRay - eye).Length()) - toCorner).Length(), 0.0, 2e-3);
  EXPECT_EQ(window->GetKernel()->Scene().GetMessage(), QStringLiteral("Place point in another image."));

  ShowPhoto(1);
  Click(At(corner));
  ASSERT_EQ(Points().size(), 1u);
  ASSERT_NE(point->GetMarker(shots[1]->GetId()), nullptr) << "the click on the guide added the marker";
  const double tolerance = 2 * std::max(PixelAt(0, corner), PixelAt(1, corner));
  EXPECT_NEAR((WorldOf(point) - corner).Length(), 0.0, tolerance);

  // Backspace hands the deletion to the command handler (tested with it).
  struct Recorder : IfcMarkerMatchDeletion {
    int calls = 0;
    void DeletePointMatches() override { ++calls; }
  } recorder;
  IfcMarkerMatchDeletion::Install(&recorder);
  QTest::keyClick(view, Qt::Key_Backspace);
  IfcMarkerMatchDeletion::Install(nullptr);
  EXPECT_EQ(recorder.calls, 1);
}

TEST_F(MarkerBoxScene, OneUndoRemovesANewPointAndAClickOutsideThePhotoPlacesNothing) {
  Click(At({0.5, 0.5, 0.5}), Qt::ControlModifier);
  ASSERT_EQ(Points().size(), 1u);
  window->GetKernel()->Main().UndoSteps(1);
  EXPECT_TRUE(Points().empty());

  // A photo whose pixel area covers only the top-left quarter of what the
  // camera shows: the lower right is outside the photo.
  shots[0]->SetImageSize(320, 240);
  CsgDrawContext* ctx = view->GetDrawContext();
  const CdnVect2<double> outside = ctx->FlipY(ctx->ImagePointToViewport({500, 400}));
  Click(QPoint(int(outside.x), int(outside.y)), Qt::ControlModifier);
  Click(QPoint(int(outside.x), int(outside.y)));
  EXPECT_TRUE(Points().empty());
}

TEST_F(MarkerBoxScene, MagnifierDragMovesTheMarkerByAZoomthWhileTheCursorStays) {
  CdnPreferences* preferences = CdnApplication::GetPreferences();
  preferences->SetMagnifierEnable(true);
  const double zoom = preferences->GetMagnifierZoom();
  const QPoint press = At({0.2, 0.1, 0.5});
  CsgDrawContext* ctx = view->GetDrawContext();
  const CdnVect2<double> start = ctx->WindowToImagePoint(press.x() + 0.5, press.y() + 0.5);
  QTest::mouseMove(view, press);
  QTest::mousePress(view, Qt::LeftButton, {}, press);
  ASSERT_TRUE(tool->IsMagnifierOpen());
  // The hand moves by (12, 6) three times; the cursor returns each time.
  for (int i = 0; i < 3; ++i) {
    QTest::mouseMove(view, press + QPoint(12, 6));
    EXPECT_EQ(QCursor::pos(), view->mapToGlobal(press)) << "the cursor stays put";
  }
  QTest::mouseRelease(view, Qt::LeftButton, {}, press);
  std::vector<CsgLocator*> points = Points();
  ASSERT_EQ(points.size(), 1u);
  const CdnMarker* marker = points[0]->GetMarker(shots[0]->GetId());
  ASSERT_NE(marker, nullptr);
  EXPECT_NEAR(marker->x, start.x + 36 / zoom, 1e-9);
  EXPECT_NEAR(marker->y, start.y + 18 / zoom, 1e-9);
  const CdnVect2<double> onMarker = ctx->FlipY(ctx->ImagePointToViewport({marker->x, marker->y}));
  const QPoint cursor = view->mapFromGlobal(QCursor::pos());
  EXPECT_LE(std::hypot(cursor.x() - onMarker.x, cursor.y() - onMarker.y), 1.0) << "the release puts it on the marker";
  EXPECT_FALSE(tool->IsMagnifierOpen());
}

TEST_F(MarkerBoxScene, MovingAMarkerOfATwoPhotoPointTriangulatesItAgain) {
  const MV corner(0.5, 0.5, 0.5);
  Click(At(corner), Qt::ControlModifier);
  ShowPhoto(1);
  Click(At(corner));
  CsgLocator* point = Points().at(0);
  ASSERT_NE(point->GetMarker(shots[1]->GetId()), nullptr);
  // A point further along photo 1's ray through the corner: photo 1 sees
  // no change, photo 2 sees it elsewhere.
  const MV further = corner + (corner - records[0].position) * (0.15 / (corner - records[0].position).Length());
  Drag(At(WorldOf(point)), At(further));
  const double tolerance = 2 * std::max(PixelAt(0, further), PixelAt(1, further));
  EXPECT_NEAR((WorldOf(point) - further).Length(), 0.0, tolerance);
}

}  // namespace
