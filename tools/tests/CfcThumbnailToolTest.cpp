// The thumbnail strip's tool in the box scene (xvfb-run), by real events:
// the strip lists the project's photos; a double click on an unstitched
// photo runs the strip's stitch command with the strip pointing at that
// photo, one on a calibrated photo puts the view on its viewpoint; the
// hover highlights a photo and says what a double click does; clicks
// select photos (single, Ctrl, Shift) and never mix the two kinds; the bar
// resizes the strip, a held arrow scrolls the row until the release, a key
// frame's image is clicked within 2 pixels, the duration dialog moves or
// spaces the key frames, and the band's buttons create, delete and play.
#include "ToolsBoxScene.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnKeyFrame.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcThumbnailsView.h"
#include "editor/CfcViewMenu.h"
#include "editor/IfcDocumentCommands.h"
#include "framework/CdnWidget.h"
#include "kernel/animation/CdnAnimationKernel.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "tools/CfcThumbnailTool.h"
#include "tools/CfcToolController.h"
#include "tools/CfcTools.h"

#include <QtCore/QTimer>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLabel>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace zp;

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
    unplaced = AddUnplacedPhoto("/photos/side.jpg");
    unplacedCamera = FindCameraOfShot(unplaced->GetId(), *db);
    strip = view->GetThumbnailsView();
    ASSERT_NE(strip, nullptr);
    strip->InvalidatePhotoList();
    view->Refresh();
    QTest::qWait(20);
    tool = controller->GetThumbnailTool();
    ASSERT_NE(tool, nullptr);
  }
  // A photo the service left unplaced: no camera record, image present.
  CdnShot* AddUnplacedPhoto(const char* file) {
    auto* shot = new CdnShot;
    shot->SetImageSize(640, 480);
    shot->SetImageFile(CdnString(file), 0);
    shot->SetImageSize(640, 480);
    shot->SetImagePresent(true);
    db->AddShot(shot, false);
    auto* camera = new CsgCamera;
    CsgShotCamEditor(camera).BindShot(*shot);
    camera->SetCalibrated(false);
    db->AddEntity(camera, false);
    return shot;
  }
  // A window pixel showing the strip's pick name (scanning the bottom of
  // the view); (-1, -1) when none does.
  QPoint FindName(int name) {
    view->Refresh();
    QTest::qWait(10);
    const int w = view->width(), h = view->height();
    std::vector<int> hits;
    for (int y = h - 2; y > h - 240 && y > 0; y -= 2)
      for (int x = 2; x < w - 1; x += 3)
        if (view->PickThumbnails(x, y, hits) == name) return QPoint(x, y);
    return QPoint(-1, -1);
  }
  // A drag whose moves (real pointer motion under xcb) each arrive before
  // the next event.
  void StripDrag(const QPoint& from, const QPoint& to) {
    Hover(from);
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 4; ++i) {
      MouseMove(view, from + (to - from) * i / 4);
      QTest::qWait(10);
    }
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    QTest::qWait(10);
  }
  std::vector<int> Ids(std::initializer_list<CdnShot*> list) const {
    std::vector<int> ids;
    for (CdnShot* shot : list)
      ids.push_back(shot->GetId());
    return ids;
  }
  // The centre of the photo's frame in the row (frames from x = 16, each
  // 55-pixel thumbnail plus 9 pixels wide, their centre 45 pixels up).
  QPoint Thumbnail(int index) const {
    const int width = int(640.0 / 480.0 * 55);
    const int h = view->GetDrawContext()->GetViewportHeight();
    return QPoint(16 + index * (width + 9) + (width + 9) / 2, h - 45);
  }
  // The pointer really moves (xcb): it arrives from two pixels aside in two
  // steps, each move given time to be handled before the next (the server
  // merges moves the client has not read yet; a busy machine reads late), so
  // at least one move arrives within the area it enters.
  void Hover(const QPoint& at) {
    for (int aside : {2, 1, 0}) {
      MouseMove(view, at + QPoint(aside, 0));
      QTest::qWait(20);
    }
  }
  void DoubleClick(const QPoint& at, Qt::KeyboardModifiers modifiers = {}) {
    Hover(at);
    QTest::mouseDClick(view, Qt::LeftButton, modifiers, at);
    QTest::qWait(10);
  }

  CdnShot* unplaced = nullptr;
  CsgCamera* unplacedCamera = nullptr;
  CfcThumbnailsView* strip = nullptr;
  CfcThumbnailTool* tool = nullptr;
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
  EXPECT_EQ(tool->GetArea(), unplaced->GetId());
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

TEST_F(ThumbnailToolStrip, ClicksSelectPhotosOfOneKindAndEnterCalibratedOnes) {
  // A calibrated photo: the view goes onto it, and a dolly tool in use
  // gives way to the zoom tool.
  ASSERT_TRUE(controller->SetModalToolByType(typeid(CfcDollyTool)));
  Click(Thumbnail(1));
  EXPECT_EQ(view->GetShotCamera(), cameras[1]);
  EXPECT_TRUE(view->IsOnShot());
  EXPECT_NE(dynamic_cast<CfcZoomTool*>(controller->GetActiveTool()), nullptr);
  EXPECT_EQ(tool->GetSelectedShots(), Ids({shots[1]}));
  EXPECT_TRUE(tool->IsSelectionCalibrated());
  EXPECT_EQ(tool->GetAnchorShot(), shots[1]->GetId());
  EXPECT_TRUE(strip->IsShotSelected(shots[1]->GetId()));
  controller->EndExclusiveTool();

  // Ctrl: an unplaced photo is refused while calibrated ones are selected;
  // a calibrated one joins; a selected one leaves.
  Click(Thumbnail(2), Qt::ControlModifier);
  EXPECT_EQ(strip->GetMessageText(),
            QStringLiteral("You can not select calibrated and uncalibrated shots at the same time."));
  EXPECT_EQ(tool->GetSelectedShots(), Ids({shots[1]}));
  Click(Thumbnail(0), Qt::ControlModifier);
  EXPECT_EQ(tool->GetSelectedShots(), Ids({shots[1], shots[0]}));
  Click(Thumbnail(1), Qt::ControlModifier);
  EXPECT_EQ(tool->GetSelectedShots(), Ids({shots[0]}));
  EXPECT_EQ(view->GetShotCamera(), cameras[1]) << "Ctrl never moves the view";

  // An unplaced photo: highlighted with its stitch hint, the view stays.
  Click(Thumbnail(2));
  EXPECT_EQ(tool->GetSelectedShots(), Ids({unplaced}));
  EXPECT_FALSE(tool->IsSelectionCalibrated());
  EXPECT_EQ(strip->GetHighlightedShot(), unplaced->GetId());
  EXPECT_EQ(strip->GetHintShot(), unplaced->GetId());
  EXPECT_EQ(view->GetShotCamera(), cameras[1]);

  // Shift: the same range from either end, photos of the anchor's kind
  // only; the anchor stays.
  for (int anchor : {0, 1}) {
    SCOPED_TRACE(anchor);
    Click(Thumbnail(anchor));
    Click(Thumbnail(anchor == 0 ? 2 : 0), Qt::ShiftModifier);
    EXPECT_EQ(tool->GetSelectedShots(), Ids({shots[0], shots[1]}));
    EXPECT_EQ(tool->GetAnchorShot(), shots[anchor]->GetId());
    EXPECT_TRUE(strip->IsShotSelected(shots[0]->GetId()) && strip->IsShotSelected(shots[1]->GetId()));
  }
  Click(Thumbnail(2));
  Click(Thumbnail(0), Qt::ShiftModifier);
  EXPECT_EQ(tool->GetSelectedShots(), Ids({unplaced})) << "from an unplaced anchor only unplaced photos";
}

TEST_F(ThumbnailToolStrip, BarResizesWithinItsLimitsAndTheMenuStateFollowsTheArea) {
  strip->SetThumbnailHeight(100);
  const QPoint bar = FindName(CfcThumbnailsView::kHeaderBar);
  ASSERT_GE(bar.x(), 0);
  StripDrag(bar, bar - QPoint(0, 200));
  EXPECT_EQ(strip->GetThumbnailHeight(), 165);
  EXPECT_FALSE(tool->IsDragging());
  EXPECT_TRUE(strip->IsExpanded()) << "a drag is no click";

  CdnToolEvent wheel(view, kToolWheel | kToolCtrl, bar.x(), bar.y());
  for (int i = 0; i < 20; ++i) {
    wheel.wheelDelta = -120;
    tool->OnWheel(wheel);
  }
  EXPECT_EQ(strip->GetThumbnailHeight(), 55);

  // The cursor over the bar of an expanded strip; the menu's photo form
  // outside the key-frame band.
  const QPoint moved = FindName(CfcThumbnailsView::kHeaderBar);
  Hover(moved);
  CdnToolEvent over(view, 0, moved.x(), moved.y());
  EXPECT_EQ(tool->GetCursorId(over), 33);
  EXPECT_TRUE(tool->IsOutsideAnimationBar());
  CfcViewMenuToolState state;
  controller->DescribeForViewMenu(state);
  EXPECT_TRUE(state.outsideAnimationBar);
}

TEST_F(ThumbnailToolStrip, HeldArrowScrollsUntilTheRelease) {
  for (int i = 0; i < 16; ++i)
    AddUnplacedPhoto("/photos/more.jpg");
  strip->InvalidatePhotoList();
  const QPoint arrow = FindName(CfcThumbnailsView::kRowRightArrow);
  ASSERT_GE(arrow.x(), 0);
  ASSERT_TRUE(strip->IsRowScrollable());
  const int start = strip->GetRowOffset();
  Hover(arrow);
  QTest::mousePress(view, Qt::LeftButton, {}, arrow);
  EXPECT_EQ(strip->GetRowOffset(), start - 20) << "the press scrolls at once";
  EXPECT_TRUE(tool->IsTimerActive(CfcThumbnailTool::kRowRightTimer));
  tool->OnTimer(CfcThumbnailTool::kRowRightTimer);
  EXPECT_EQ(strip->GetRowOffset(), start - 40) << "each tick 20 more";
  // The held press's own timer scrolls on, whenever the load lets it fire.
  EXPECT_TRUE(QTest::qWaitFor([&] { return strip->GetRowOffset() < start - 40; }, kHangGuardMs))
      << "repeats every 20 ms while held";
  QTest::mouseRelease(view, Qt::LeftButton, {}, arrow);
  EXPECT_FALSE(tool->IsTimerActive(CfcThumbnailTool::kRowRightTimer));
  const int released = strip->GetRowOffset();
  QTest::qWait(60);
  EXPECT_EQ(strip->GetRowOffset(), released);
}

// Away from the strip the tool takes keys only with the animation path tool
// selected: "Camera Path" (Shift+P) and "Quick Zoom" (Z), not others.
TEST_F(ThumbnailToolStrip, TakesThePathKeysOnlyWithTheAnimationPathTool) {
  tool->HitTest(5, 5);
  ASSERT_EQ(tool->GetArea(), 0);
  const struct {
    int key;
    std::uint32_t flags;
    bool withPath;
  } cases[] = {{Qt::Key_P, kToolShift, true}, {Qt::Key_Z, 0, true}, {Qt::Key_Q, 0, false}};
  for (bool path : {false, true}) {
    if (path) controller->SelectToolByType(typeid(CfcAnimationPathTool));
    for (const auto& c : cases) {
      CdnToolEvent key(view, c.flags, 5, 5);
      key.key = c.key;
      EXPECT_EQ(tool->AcceptsEvent(key), path && c.withPath) << c.key << (path ? " with the path tool" : "");
    }
  }
}

// Key frames at 0, 1000 and 2000 ms in the strip's band.
class ThumbnailToolKeyframes : public ThumbnailToolStrip {
protected:
  void SetUp() override {
    ThumbnailToolStrip::SetUp();
    if (IsSkipped() || HasFatalFailure() || !window) return;
    CfcThumbnailsView::SetFrameBuffersAvailable([] { return true; });
    // The pictures: one flat colour per asked key frame.
    CfcThumbnailsView::SetKeyframeRenderer([this](const CfcEditorContext&, CdnKeyFrame* only, int w, int h) {
      m_rendered.push_back(only);
      QImage image(w, h, QImage::Format_RGB32);
      image.fill(QColor(200, 60, 60));
      if (only) strip->SetKeyFrameImage(only, image);
      return true;
    });
    animation = &window->GetKernel()->Kernel().Animation();
    animation->DeleteAllKeyFrames();
    CfcAnimationPathTool* path = controller->GetAnimationPathTool();
    for (int i = 0; i < 3; ++i)
      path->AppendKeyFrame(cameras[i % 2]);
    animation->SpaceKeyFramesEvenly(1000);
    strip->ShowKeyframeBand();
    strip->RebuildKeyframeSlots();
    ASSERT_EQ(strip->GetKeyframeSlots().size(), 3u);
  }
  void TearDown() override {
    CfcThumbnailTool::SetDurationDialogHook({});
    CfcThumbnailsView::SetFrameBuffersAvailable({});
    CfcThumbnailsView::SetKeyframeRenderer({});
    ThumbnailToolStrip::TearDown();
  }
  std::vector<double> Times() const {
    std::vector<double> times;
    for (int i = 0; i < animation->GetKeyFrameCount(); ++i)
      times.push_back(animation->GetKeyTime(i));
    return times;
  }

  // The window point of a band or header element, from the strip's layout
  // (rows counted from the strip's bottom: the key frames' pictures from
  // m, 42 high; the header bar from c); (-1, -1) for another name.
  QPoint BandPoint(int name) const {
    const int h = view->GetDrawContext()->GetViewportHeight();
    const int r = 14 + 8 + strip->GetThumbnailHeight() + 1, m = r + 5;
    const int c = r + (strip->IsKeyframeBandShown() ? 50 : 0);
    const int tw = QFontMetrics(view->font()).horizontalAdvance(QStringLiteral("Animation Path"));
    const std::vector<CfcThumbnailsView::KeyframeSlot>& keys = strip->GetKeyframeSlots();
    const int offset = strip->GetKeyframeOffset(), n = int(keys.size());
    const auto window = [h](int x, int y) { return QPoint(x, h - y); };
    for (int k = 0; k < n; ++k) {
      const int p = offset + 104 * k;
      const CfcThumbnailsView::KeyframeSlot& slot = keys[std::size_t(k)];
      if (name == slot.name) return window(p + 33, m + 21);
      if (name == slot.durationName) return window(p + 85, m + 13);
      if (name == slot.deleteName) return window(p + 58, m + 36);
    }
    switch (name) {
      case CfcThumbnailsView::kKeyBand: return window(offset + 66, m + 2);
      case CfcThumbnailsView::kCreateDefaultPath: return window(14 + strip->GetDefaultButtonWidth() / 2, m + 21);
      case CfcThumbnailsView::kCreateFromView:
        return window(offset + (n - 1) * 104 + 76 + strip->GetCreateButtonWidth() / 2, m + 21);
      case CfcThumbnailsView::kAnimationLabel: return window(tw / 2, c + 10);
      case CfcThumbnailsView::kPlayStop: return window(tw + 36, c + 10);
      case CfcThumbnailsView::kCreateKey: return window(tw + 60, c + 10);
      case CfcThumbnailsView::kUpdateKey: return window(tw + 86, c + 10);
      case CfcThumbnailsView::kDeleteKey: return window(tw + 107, c + 10);
      default: return QPoint(-1, -1);
    }
  }
  // Clicks the element, once the strip names it there.
  void ClickName(int name) {
    view->Refresh();
    QTest::qWait(10);
    const QPoint at = BandPoint(name);
    std::vector<int> hits;
    ASSERT_EQ(view->PickThumbnails(at.x(), at.y(), hits), name);
    Click(at);
  }

  CdnAnimationKernel* animation = nullptr;
  std::vector<CdnKeyFrame*> m_rendered;
};

TEST_F(ThumbnailToolKeyframes, ImageIsClickedWithinTwoPixelsAndDraggedFromThree) {
  const QPoint image = FindName(strip->GetKeyframeSlots()[1].name);
  ASSERT_GE(image.x(), 0);
  Hover(image);
  EXPECT_FALSE(tool->IsOutsideAnimationBar());
  CfcViewMenuToolState state;
  controller->DescribeForViewMenu(state);
  EXPECT_FALSE(state.outsideAnimationBar) << "the key-frame menu over the band";
  StripDrag(image, image + QPoint(2, 0));
  EXPECT_EQ(strip->GetSelectedKeyframeIndex(), 1) << "2 pixels: a click";
  // A click on the band's background forgets it; 3 pixels are a drag.
  const QPoint band = FindName(CfcThumbnailsView::kKeyBand);
  ASSERT_GE(band.x(), 0);
  Click(band);
  EXPECT_EQ(strip->GetSelectedKeyframeIndex(), -1);
  const QPoint again = FindName(strip->GetKeyframeSlots()[1].name);
  StripDrag(again, again + QPoint(3, 0));
  EXPECT_EQ(strip->GetSelectedKeyframeIndex(), -1) << "3 pixels: a drag";
}

TEST_F(ThumbnailToolKeyframes, DurationDialogMovesOrSpacesTheKeyframes) {
  struct Case {
    const char* name;
    double seconds;
    bool all;
    std::vector<double> times;
  } cases[] = {
      {"the following key frames shift", 1.5, false, {0, 1500, 2500}},
      {"apply to all", 2.5, true, {0, 2500, 5000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    animation->SpaceKeyFramesEvenly(1000);
    strip->RebuildKeyframeSlots();
    double preset = 0;
    QString labelText;
    CfcThumbnailTool::SetDurationDialogHook([&](QDialog* dialog) {
      preset = dialog->findChild<QDoubleSpinBox*>(QStringLiteral("doubleSpinBox"))->value();
      labelText = dialog->findChild<QLabel*>(QStringLiteral("label"))->text();
      QTimer::singleShot(0, dialog, [dialog, &c] {
        dialog->findChild<QDoubleSpinBox*>(QStringLiteral("doubleSpinBox"))->setValue(c.seconds);
        dialog->findChild<QCheckBox*>(QStringLiteral("checkBox"))->setChecked(c.all);
        dialog->accept();
      });
    });
    const QPoint handle = FindName(strip->GetKeyframeSlots()[0].durationName);
    ASSERT_GE(handle.x(), 0);
    Click(handle);
    EXPECT_EQ(preset, 1.0) << "the duration to the next key frame";
    EXPECT_EQ(labelText, QStringLiteral("Set new duration for key"));
    EXPECT_EQ(Times(), c.times);
    EXPECT_EQ(strip->GetKeyframeSlots()[1].timeMs, c.times[1]) << "the slots rebuilt";
  }
  // Cancel changes nothing.
  CfcThumbnailTool::SetDurationDialogHook(
      [](QDialog* dialog) { QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); }); });
  Click(FindName(strip->GetKeyframeSlots()[0].durationName));
  EXPECT_EQ(Times(), (std::vector<double>{0, 2500, 5000}));
}

// The band's buttons by clicks: the label hides the band (the default
// editing tool comes back) and shows it again (the path tool); the create
// button after the key frames appends one from the view, the header's
// create button inserts one after the selected key frame, each pictured; a
// hovered key frame's delete button and the header's delete button delete;
// the play button plays and stops the path; without key frames the default
// path's button makes one per placed photo.
TEST_F(ThumbnailToolKeyframes, BandButtonsCreateDeleteAndPlay) {
  CfcAnimationPathTool* path = controller->GetAnimationPathTool();
  EXPECT_EQ(controller->GetSelectedTool(), path) << "the shown band selects the path tool";
  ASSERT_NO_FATAL_FAILURE(ClickName(CfcThumbnailsView::kAnimationLabel));
  EXPECT_FALSE(strip->IsKeyframeBandShown());
  EXPECT_NE(controller->GetSelectedTool(), path);
  ASSERT_NO_FATAL_FAILURE(ClickName(CfcThumbnailsView::kAnimationLabel));
  ASSERT_TRUE(strip->IsKeyframeBandShown());
  ASSERT_EQ(controller->GetSelectedTool(), path);

  // Append from the view: pictured at 62 x 50, selected, the row rebuilt.
  m_rendered.clear();
  ASSERT_NO_FATAL_FAILURE(ClickName(CfcThumbnailsView::kCreateFromView));
  ASSERT_EQ(animation->GetKeyFrameCount(), 4);
  ASSERT_EQ(strip->GetKeyframeSlots().size(), 4u);
  CdnKeyFrame* appended = strip->GetKeyframeSlots()[3].keyFrame;
  EXPECT_EQ(m_rendered, std::vector<CdnKeyFrame*>{appended});
  EXPECT_FALSE(strip->GetKeyFrameImage(appended).isNull());
  EXPECT_EQ(strip->GetSelectedKeyframe(), appended) << "the new key frame is the selected one";
  std::vector<int> hits;
  const QPoint shown = BandPoint(strip->GetKeyframeSlots()[3].name);
  EXPECT_EQ(view->PickThumbnails(shown.x(), shown.y(), hits), strip->GetKeyframeSlots()[3].name)
      << "the row scrolled to its end";
  strip->ScrollKeyframes(10000);

  // Insert after the first key frame: the new one is selected, so the next
  // Create inserts after it.
  ASSERT_NO_FATAL_FAILURE(ClickName(strip->GetKeyframeSlots()[0].name));
  ASSERT_EQ(strip->GetSelectedKeyframeIndex(), 0);
  m_rendered.clear();
  ASSERT_NO_FATAL_FAILURE(ClickName(CfcThumbnailsView::kCreateKey));
  ASSERT_EQ(animation->GetKeyFrameCount(), 5);
  CdnKeyFrame* inserted = strip->GetKeyframeSlots()[1].keyFrame;
  EXPECT_EQ(m_rendered, std::vector<CdnKeyFrame*>{inserted});
  EXPECT_EQ(strip->GetSelectedKeyframe(), inserted) << "the new key frame is the selected one";
  ASSERT_NO_FATAL_FAILURE(ClickName(CfcThumbnailsView::kCreateKey));
  ASSERT_EQ(animation->GetKeyFrameCount(), 6);
  EXPECT_EQ(strip->GetKeyframeSlots()[1].keyFrame, inserted);
  EXPECT_EQ(strip->GetSelectedKeyframeIndex(), 2) << "inserted after the one made before";
  EXPECT_EQ(strip->GetSelectedKeyframe(), strip->GetKeyframeSlots()[2].keyFrame);

  // The delete button of the hovered third key frame.
  CdnKeyFrame* third = strip->GetKeyframeSlots()[2].keyFrame;
  Hover(BandPoint(strip->GetKeyframeSlots()[2].name));
  ASSERT_NO_FATAL_FAILURE(ClickName(strip->GetKeyframeSlots()[2].deleteName));
  ASSERT_EQ(animation->GetKeyFrameCount(), 5);
  for (const CfcThumbnailsView::KeyframeSlot& slot : strip->GetKeyframeSlots())
    EXPECT_NE(slot.keyFrame, third);

  // The header's delete button: nothing without a selected key frame.
  ASSERT_NO_FATAL_FAILURE(ClickName(CfcThumbnailsView::kKeyBand));
  ASSERT_NO_FATAL_FAILURE(ClickName(CfcThumbnailsView::kDeleteKey));
  EXPECT_EQ(animation->GetKeyFrameCount(), 5);
  ASSERT_NO_FATAL_FAILURE(ClickName(strip->GetKeyframeSlots()[0].name));
  ASSERT_NO_FATAL_FAILURE(ClickName(CfcThumbnailsView::kDeleteKey));
  EXPECT_EQ(animation->GetKeyFrameCount(), 4);
  EXPECT_EQ(strip->GetSelectedKeyframe(), nullptr);

  // Play, then stop.
  ASSERT_NO_FATAL_FAILURE(ClickName(CfcThumbnailsView::kPlayStop));
  EXPECT_TRUE(path->IsPlaying());
  EXPECT_TRUE(strip->IsPlayCursorShown());
  ASSERT_NO_FATAL_FAILURE(ClickName(CfcThumbnailsView::kPlayStop));
  EXPECT_FALSE(path->IsPlaying());
  EXPECT_FALSE(strip->IsPlayCursorShown());

  // Without key frames: one per placed photo, all pictured at once.
  path->DeleteAllKeyFrames();
  ASSERT_TRUE(strip->GetKeyframeSlots().empty());
  m_rendered.clear();
  ASSERT_NO_FATAL_FAILURE(ClickName(CfcThumbnailsView::kCreateDefaultPath));
  EXPECT_EQ(animation->GetKeyFrameCount(), 2);
  EXPECT_EQ(strip->GetKeyframeSlots().size(), 2u);
  EXPECT_EQ(m_rendered, std::vector<CdnKeyFrame*>{nullptr});
}

// Key frames are project elements: a band button that changes them gives
// the window title its modified mark at once.
TEST_F(ThumbnailToolKeyframes, BandButtonsThatChangeKeyFramesMarkTheTitle) {
  CfcAnimationPathTool* path = controller->GetAnimationPathTool();
  ASSERT_EQ(controller->GetSelectedTool(), path);
  const auto saved = [&] {
    db->NotifyChanged(false);
    window->UpdateTitle(false);
    ASSERT_FALSE(window->windowTitle().endsWith(QLatin1Char('*')));
  };
  const auto marked = [&](const char* what) {
    EXPECT_TRUE(db->IsModified()) << what;
    EXPECT_TRUE(window->windowTitle().endsWith(QLatin1Char('*'))) << what;
  };

  ASSERT_NO_FATAL_FAILURE(saved());
  ASSERT_NO_FATAL_FAILURE(ClickName(CfcThumbnailsView::kCreateFromView));
  ASSERT_EQ(animation->GetKeyFrameCount(), 4);
  marked("create frame from current view");
  strip->ScrollKeyframes(10000);

  ASSERT_NO_FATAL_FAILURE(saved());
  Hover(BandPoint(strip->GetKeyframeSlots()[0].name));
  ASSERT_NO_FATAL_FAILURE(ClickName(strip->GetKeyframeSlots()[0].deleteName));
  ASSERT_EQ(animation->GetKeyFrameCount(), 3);
  marked("a key frame's delete button");

  path->DeleteAllKeyFrames();
  strip->RebuildKeyframeSlots();
  ASSERT_NO_FATAL_FAILURE(saved());
  ASSERT_NO_FATAL_FAILURE(ClickName(CfcThumbnailsView::kCreateDefaultPath));
  ASSERT_EQ(animation->GetKeyFrameCount(), 2);
  marked("create default animation path");
}

}  // namespace
