// The thumbnail strip's tool in the box scene (xvfb-run), by real events:
// the strip lists the project's photos; a double click on an unstitched
// photo runs the strip's stitch command with the strip pointing at that
// photo, one on a calibrated photo puts the view on its viewpoint; the
// hover highlights a photo and says what a double click does.
#include "ToolsBoxScene.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcThumbnailsView.h"
#include "editor/IfcDocumentCommands.h"
#include "framework/CdnWidget.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "tools/CfcThumbnailTool.h"
#include "tools/CfcToolController.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// The command target: records each command with the photo the strip
// points at when it runs (its current photo, else its highlighted one).
class StripCommandTarget : public CdnCommandWidget {
public:
  explicit StripCommandTarget(Cfc3DView* view) : m_view(view) {}
  bool ExecuteCommand(std::int32_t id, std::int32_t) override {
    const CfcThumbnailsView* strip = m_view->GetThumbnailsView();
    const int pointed = strip->GetCurrentShot() != -1 ? strip->GetCurrentShot() : strip->GetHighlightedShot();
    executed.emplace_back(id, pointed);
    return true;
  }
  void RegisterCommands() override {}
  void OnUpdateCommandWidget() override {}
  void SetEnabled(bool) override {}
  void SetVisible(bool) override {}

  std::vector<std::pair<std::int32_t, int>> executed;

private:
  Cfc3DView* m_view;
};

class StripCommands : public IfcDocumentCommands {
public:
  explicit StripCommands(CdnCommandWidget* target) : m_target(target) { Register(this); }
  ~StripCommands() override { Register(nullptr); }
  bool OpenProject(const CdnString&, bool, bool) override { return false; }
  bool QueryCloseProject() override { return false; }
  CdnDataServer* GetCommandServer() override { return nullptr; }
  CdnCommandWidget* GetCommandTarget() override { return m_target; }

private:
  CdnCommandWidget* m_target;
};

class ThumbnailToolStrip : public ToolsBoxScene {
protected:
  void SetUp() override {
    ToolsBoxScene::SetUp();
    if (!window) return;
    // A third photo the service left unplaced: no camera, image present.
    unplaced = new CdnShot;
    unplaced->SetImageSize(640, 480);
    unplaced->SetImageFile(CdnString("/photos/side.jpg"), 0);
    unplaced->SetImageSize(640, 480);
    unplaced->SetImagePresent(true);
    db->AddShot(unplaced, false);
    auto* camera = new CsgCamera;
    CsgShotCamEditor(camera).BindShot(*unplaced);
    camera->SetCalibrated(false);
    db->AddEntity(camera, false);
    unplacedCamera = camera;
    strip = view->GetThumbnailsView();
    ASSERT_NE(strip, nullptr);
    strip->InvalidatePhotoList();
    view->Refresh();
    QTest::qWait(20);
  }
  // The centre of the photo's frame in the row (frames from x = 16, each
  // 55-pixel thumbnail plus 9 pixels wide, their centre 45 pixels up).
  QPoint Thumbnail(int index) const {
    const int width = int(640.0 / 480.0 * 55);
    const int h = view->GetDrawContext()->GetViewportHeight();
    return QPoint(16 + index * (width + 9) + (width + 9) / 2, h - 45);
  }
  // The pointer really moves (xcb): it arrives from one pixel aside.
  void Hover(const QPoint& at) {
    QTest::mouseMove(view, at + QPoint(1, 0));
    QTest::mouseMove(view, at);
    QTest::qWait(10);
  }
  void DoubleClick(const QPoint& at, Qt::KeyboardModifiers modifiers = {}) {
    Hover(at);
    QTest::mouseDClick(view, Qt::LeftButton, modifiers, at);
    QTest::qWait(10);
  }

  CdnShot* unplaced = nullptr;
  CsgCamera* unplacedCamera = nullptr;
  CfcThumbnailsView* strip = nullptr;
};

TEST_F(ThumbnailToolStrip, ListsThePhotosAndADoubleClickStitchesOrEntersThePhoto) {
  std::vector<CdnShot*> listed;
  strip->GetShotList(listed);
  EXPECT_EQ(listed, (std::vector<CdnShot*>{shots[0], shots[1], unplaced}));

  StripCommandTarget target(view);
  StripCommands commands(&target);
  const int onShot = shots[0]->GetId();
  ASSERT_EQ(view->GetShotCamera(), cameras[0]);

  // Over the strip the thumbnail tool takes the events.
  Hover(Thumbnail(2));
  CfcThumbnailTool* thumbnailTool = controller->GetThumbnailTool();
  ASSERT_NE(thumbnailTool, nullptr);
  EXPECT_EQ(thumbnailTool->GetArea(), unplaced->GetId());
  EXPECT_EQ(strip->GetHoveredShot(), unplaced->GetId());
  EXPECT_EQ(strip->GetHighlightedShot(), unplaced->GetId());
  EXPECT_EQ(strip->GetMessageText() + strip->GetMessageDetail(), QStringLiteral("side: Double-click to stitch"));
  strip->SetShotMarkerStatus(unplaced->GetId(), 2);
  Hover(Thumbnail(1));
  EXPECT_EQ(strip->GetMessageText(), QStringLiteral("box")) << "a calibrated photo: its name alone";
  Hover(Thumbnail(2));
  EXPECT_EQ(strip->GetMessageDetail(), QStringLiteral("Double-click to modify stitching"));

  // Ctrl or Shift: nothing.
  DoubleClick(Thumbnail(2), Qt::ControlModifier);
  DoubleClick(Thumbnail(2), Qt::ShiftModifier);
  EXPECT_TRUE(target.executed.empty());

  // The unplaced photo: the stitch command runs on it, although the view
  // is on another photo; the strip's current photo is kept.
  DoubleClick(Thumbnail(2));
  ASSERT_EQ(target.executed.size(), 1u);
  EXPECT_EQ(target.executed[0], std::make_pair(std::int32_t(100140), unplaced->GetId()));
  EXPECT_EQ(strip->GetCurrentShot(), onShot);
  EXPECT_EQ(view->GetShotCamera(), cameras[0]);

  // A calibrated photo: the view goes onto its viewpoint, no command.
  DoubleClick(Thumbnail(1));
  EXPECT_EQ(target.executed.size(), 1u);
  EXPECT_EQ(view->GetShotCamera(), cameras[1]);
  EXPECT_TRUE(view->IsOnShot());
}

}  // namespace
