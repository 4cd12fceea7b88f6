// The create points tool and the animation path tool inside the editor
// window: the snapping plane's reference, a press creating a point, key
// frames appended by Ctrl + right click and inserted in the middle, the
// playback ticks and its end, the key frames' photos while it plays, Escape
// (xvfb-run).
#include "ToolsBoxScene.h"
#include "ToolsEditorWindow.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnKeyFrame.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "kernel/animation/CdnAnimationKernel.h"
#include "kernel/app/CfckFacetorKernel.h"
#include "kernel/tools/CfckToolProperties.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "tools/CfcToolController.h"
#include "tools/CfcTools.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace zp;

namespace animation_path_test {

using V = CdnVect3<double>;

class PathToolWindow : public ToolsEditorWindow {
protected:
  void SetUp() override {
    ToolsEditorWindow::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    animation = &window->GetKernel()->Kernel().Animation();
    path = controller->GetAnimationPathTool();
    ASSERT_NE(path, nullptr);
  }
  void PlaceCamera(const V& at) {
    view->GetCamera()->GetTransform().SetTranslation(at);
    view->GetCamera()->GetTransform().SetRotation({0.1, -0.2, 0.3});
  }
  std::vector<double> Times() const {
    std::vector<double> times;
    for (int i = 0; i < animation->GetKeyFrameCount(); ++i)
      times.push_back(animation->GetKeyTime(i));
    return times;
  }
  // Ctrl + right click in the view.
  void CtrlRightClick() {
    CdnToolEvent event(view, kToolMouseEvent | kToolRightButton | kToolCtrl, 50, 50);
    path->OnButtonDown(event);
  }

  CdnAnimationKernel* animation = nullptr;
  CfcAnimationPathTool* path = nullptr;
};

TEST_F(PathToolWindow, PlaneReferenceFollowsThePointCount) {
  auto* points = dynamic_cast<CfcCreatePointsTool*>(controller->GetTool(typeid(CfcCreatePointsTool)));
  ASSERT_NE(points, nullptr);
  points->Activate();
  EXPECT_EQ(points->GetHoverIndex(), -1);
  EXPECT_EQ(points->GetEditIndex(), 0u);
  EXPECT_EQ(points->GetSelectedIndex(), -1);
  // A press on empty space creates point 0 and remembers it.
  CdnToolEvent press(view, kToolMouseEvent | kToolLeftButton, 120, 90);
  points->OnButtonDown(press);
  ASSERT_EQ(points->GetPoints().size(), 1u);
  EXPECT_EQ(points->GetEditIndex(), 0u);
  EXPECT_EQ(points->GetCurrentPoint(), points->GetPoints()[0].point);
  points->OnButtonUp(press);
  EXPECT_EQ(points->GetEditIndex(), 1u) << "no point edited after the release";

  struct Case {
    int count;
    int reference;  // index of the point the plane passes through
  } cases[] = {{1, 0}, {2, 0}, {3, 0}, {4, 3}, {6, 5}};
  for (const Case& c : cases) {
    points->Deactivate();
    points->Activate();
    for (int i = 0; i < c.count; ++i)
      points->AddPoint(CsgIntersectionElement(V{double(i), 2.0 * i, -1.0}));
    EXPECT_EQ(points->GetPlaneReference(), points->GetPoints()[std::size_t(c.reference)].point) << c.count;
  }
  points->Deactivate();
  EXPECT_TRUE(points->GetPoints().empty());
}

// A points tool with a property record (the snapping record, 17) that asks
// for axis constraints; the plain tool has none.
struct AxisPointsTool : CfcCreatePointsTool {
  static constexpr std::int32_t kRecord = 17;
  AxisPointsTool() { m_toolTypeId = kRecord; }
};

TEST_F(PathToolWindow, DraggedPointsAxisLinesRunThroughTheStepsAnchors) {
  CfckToolProperties* record = window->GetKernel()->App().GetToolProperties(AxisPointsTool::kRecord);
  ASSERT_NE(record, nullptr);
  record->SetSnapAxes(true);
  AxisPointsTool points;
  points.SetEditor(window->GetEditorContext());
  points.Activate();
  for (int i = 0; i < 4; ++i)
    points.AddPoint(CsgIntersectionElement(V{double(i), 0.5 * i, -1.0}));
  // The last point is edited: anchors at the remembered point, point 0 and
  // point 2, each with its X, Y and Z lines, at every drag event.
  for (int drag = 0; drag < 3; ++drag) {
    SCOPED_TRACE(drag);
    CdnToolEvent event(view, kToolMouseEvent | kToolLeftButton, 60 + drag, 70);
    points.OnMouseDrag(event);
    const std::vector<V> anchors = {points.GetCurrentPoint(), points.GetPoints()[0].point,
                                    points.GetPoints()[2].point};
    ASSERT_EQ(points.GetSnap().GetAnchors(), anchors);
    const std::vector<CfcColoredLine3D>& axes = points.GetSnap().GetCandidateAxes();
    ASSERT_EQ(axes.size(), 9u);
    for (const CfcColoredLine3D& line : axes)
      EXPECT_NE(std::find(anchors.begin(), anchors.end(), line.origin), anchors.end());
  }
  points.Deactivate();
}

TEST_F(PathToolWindow, CtrlRightClickAppendsOneGapAfterTheLast) {
  path->Activate();
  const double gap = path->GetKeyFrameGap();
  EXPECT_EQ(gap, 2000.0);
  const V positions[] = {{0, 0, 10}, {1, 0, 10}, {2, 1, 9}};
  for (const V& p : positions) {
    PlaceCamera(p);
    CtrlRightClick();
  }
  EXPECT_EQ(Times(), (std::vector<double>{0, gap, 2 * gap}));
  ASSERT_EQ(path->GetPoints().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(path->GetPoints()[i].point, positions[i]);
  // A plain click only snaps.
  CdnToolEvent plain(view, kToolMouseEvent | kToolRightButton, 50, 50);
  path->OnButtonDown(plain);
  EXPECT_EQ(animation->GetKeyFrameCount(), 3);
  // Ctrl with Shift is not the append gesture.
  CdnToolEvent shifted(view, kToolMouseEvent | kToolRightButton | kToolCtrl | kToolShift, 50, 50);
  path->OnButtonDown(shifted);
  EXPECT_EQ(animation->GetKeyFrameCount(), 3);
}

TEST_F(PathToolWindow, InsertInTheMiddleMovesLaterKeysOneGap) {
  path->Activate();
  for (int i = 0; i < 3; ++i) {
    PlaceCamera({double(i), 0, 10});
    ASSERT_TRUE(path->AppendKeyFrame());
  }
  PlaceCamera({7, 7, 7});
  ASSERT_TRUE(path->InsertKeyFrameAfter(0, nullptr));
  EXPECT_EQ(Times(), (std::vector<double>{0, 2000, 4000, 6000}));
  CdnKeyFrame* inserted = animation->FindKeyFrameAt(2000);
  ASSERT_NE(inserted, nullptr);
  EXPECT_EQ(inserted->position, V(7, 7, 7));
  EXPECT_EQ(animation->FindKeyFrameAt(4000)->position, V(1, 0, 10));
  EXPECT_EQ(path->GetPoints().size(), 4u) << "the dots mirror the key frames";
}

TEST_F(PathToolWindow, PlaybackOfTwoKeysTakesSixtyTicksAndEndsOnTheLast) {
  path->Activate();
  PlaceCamera({0, 0, 10});
  ASSERT_TRUE(path->AppendKeyFrame());
  path->TogglePlay(false);
  EXPECT_FALSE(path->IsPlaying()) << "one key frame does not play";
  PlaceCamera({4, 2, 6});
  ASSERT_TRUE(path->AppendKeyFrame());
  PlaceCamera({-3, 0, 0});
  path->TogglePlay(false);
  ASSERT_TRUE(path->IsPlaying());
  EXPECT_EQ(view->GetCamera()->GetTransform().GetTranslation(), V(0, 0, 10)) << "starts on the first key";
  int ticks = 0;
  while (path->IsPlaying() && ticks < 1000) {
    path->OnTimer(CfcAnimationPathTool::kPlaybackTimer);
    ++ticks;
  }
  EXPECT_EQ(ticks, 60);
  EXPECT_FALSE(path->IsTimerActive(CfcAnimationPathTool::kPlaybackTimer));
  const V end = view->GetCamera()->GetTransform().GetTranslation();
  EXPECT_NEAR(end.x, 4, 1e-9);
  EXPECT_NEAR(end.y, 2, 1e-9);
  EXPECT_NEAR(end.z, 6, 1e-9);
  const V angles = view->GetCamera()->GetTransform().GetRotation();
  EXPECT_NEAR(angles.x, 0.1, 1e-9);
  EXPECT_NEAR(angles.y, -0.2, 1e-9);
  EXPECT_NEAR(angles.z, 0.3, 1e-9);
}

// While the path plays, the view's paint shows the photo of a key frame
// made on a photo as playback passes it, and marks that key frame so that
// the next tick holds there; a key frame made in a free view has no photo.
TEST_F(PathToolWindow, PlaybackPaintsTheKeyFramesPhotoAndHoldsThere) {
  auto* shot = new CdnShot;
  shot->SetImageSize(640, 480);
  shot->SetImageFile(CdnString("/photos/box.jpg"), 0);
  shot->SetImagePresent(true);
  db->AddShot(shot, false);
  shot->GetCamera().SetFrameParam(0, BoxSceneCamera({0.9, 0.7, 4}, {0, 0, 0}));
  auto* camera = new CsgCamera;
  CsgShotCamEditor(camera).BindShot(*shot);
  camera->SetCalibrated(true);
  db->AddEntity(camera, true);
  window->GetKernel()->Scene().BindMaterials(view->GetDrawContext());

  controller->SelectToolByType(typeid(CfcAnimationPathTool));
  ASSERT_EQ(controller->GetSelectedTool(), path);
  view->BindShotCamera(camera);
  view->EnterShot();
  ASSERT_TRUE(path->AppendKeyFrame());  // on the photo
  view->LeaveShot();
  PlaceCamera({4, 2, 6});
  ASSERT_TRUE(path->AppendKeyFrame());  // free
  ASSERT_EQ(animation->GetKeyFrameCount(), 2);
  ASSERT_EQ(animation->GetKeyFrame(0)->tag, shot->GetId());
  ASSERT_EQ(animation->GetKeyFrame(1)->tag, -1);

  path->TogglePlay(false);
  ASSERT_TRUE(path->IsPlaying());
  EXPECT_FALSE(path->IsNearKeyFrame());
  view->grabFramebuffer();
  EXPECT_TRUE(path->IsNearKeyFrame()) << "the paint at the first key frame shows its photo";
  path->OnTimer(CfcAnimationPathTool::kPlaybackTimer);
  EXPECT_FALSE(path->IsNearKeyFrame()) << "the tick holds on it";
  EXPECT_TRUE(path->IsPlaying());

  // At the free key frame the paint marks nothing.
  while (path->IsPlaying() && path->GetPlaybackFraction() < 0.999)
    path->OnTimer(CfcAnimationPathTool::kPlaybackTimer);
  if (path->IsPlaying()) {
    view->grabFramebuffer();
    EXPECT_FALSE(path->IsNearKeyFrame());
  }
  path->StopPlayback();
}

TEST_F(PathToolWindow, EscapeStopsPlaybackAndIsNotTakenWhileIdle) {
  path->Activate();
  for (int i = 0; i < 2; ++i) {
    PlaceCamera({double(i), 0, 10});
    ASSERT_TRUE(path->AppendKeyFrame());
  }
  CdnToolEvent escape(view, 0, 0, 0);
  escape.key = Qt::Key_Escape;
  EXPECT_FALSE(path->AcceptsEvent(escape));
  path->TogglePlay(false);
  ASSERT_TRUE(path->IsPlaying());
  EXPECT_TRUE(path->IsTimerActive(CfcAnimationPathTool::kPlaybackTimer));
  EXPECT_TRUE(path->AcceptsEvent(escape));
  path->OnKeyDown(escape);
  EXPECT_FALSE(path->IsPlaying());
  EXPECT_FALSE(path->IsTimerActive(CfcAnimationPathTool::kPlaybackTimer));
  // The strip's timeline is the tool.
  EXPECT_EQ(IfcKeyFrameTimeline::Get(), static_cast<IfcKeyFrameTimeline*>(path));
  EXPECT_EQ(IfcKeyFrameTimeline::Get()->GetKeys().size(), 2u);
}

}  // namespace animation_path_test
