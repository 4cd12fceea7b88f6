/*
 * Turns pointer, wheel, key and timer events over the photo strip of the active 3D view into
 * scrolling, photo selection, key-frame editing and hover messages. HitTest stores the name under
 * the pointer in m_area, and the handlers branch on it; a press and a drag do not pick again, so
 * they act on the area of the last pick. The press stores the height and offset that drags start
 * from, and the release decides between click and drag. Key-frame edits go to the animation path
 * tool, mostly while it is the selected tool. The selected photos, their anchor and their
 * calibrated flag change together, so that one selection holds one kind of photo.
 */
#include "tools/CfcThumbnailTool.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcCommandIds.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcThumbnailsView.h"
#include "framework/CdnWidget.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "framework/qt/CdnQSpinBoxes.h"
#include "kernel/animation/CdnAnimationKernel.h"
#include "tools/CfcAnimationPathTool.h"
#include "tools/CfcShotViewNavigation.h"
#include "tools/CfcToolController.h"
#include "toolcore/CfcShotNavigation.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtGui/QCursor>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zp {
inline namespace tools {

namespace {

// The strip's command that opens manual stitching on its pointed photo.
constexpr std::int32_t kThumbStripStitchCommand = kCmdManualStitch;
// Bits tested against event.flags.
constexpr std::uint32_t kThumbStripCtrl = 0x20;
constexpr std::uint32_t kThumbStripShift = 0x40;
constexpr std::uint32_t kThumbStripAlt = 0x80;
// Shortcuts of the key-frame commands, "Camera Path" and "Quick Zoom".
constexpr std::int32_t kThumbStripCreateKeyShortcut = 72;
constexpr std::int32_t kThumbStripDeleteKeyShortcut = 73;
constexpr std::int32_t kThumbStripUpdateKeyShortcut = 74;
constexpr std::int32_t kThumbStripPlayShortcut = 75;
constexpr std::int32_t kThumbStripCameraPathShortcut = 27;
constexpr std::int32_t kThumbStripQuickZoomShortcut = 70;
// A release nearer than this (whole pixels) to its press is a click.
constexpr int kThumbStripClickDistance = 3;

// One hook shared by all instances, built on first use; while it is empty the duration dialog runs
// unchanged.
CfcThumbnailTool::DialogHook& ThumbStripDialogHook() {
  static CfcThumbnailTool::DialogHook hook;
  return hook;
}

CdnDatabase* ThumbStripDatabase(const CfcEditorContext& editor) { return editor.Database(); }

CfcScene* ThumbStripScene(const CfcEditorContext& editor) { return editor.Scene(); }

// The animation path tool when it is the selected tool.
CfcAnimationPathTool* ThumbStripPathTool(const CfcEditorContext& editor) {
  auto* controller = dynamic_cast<CfcToolController*>(editor.ToolController());
  CfcAnimationPathTool* path = controller ? controller->GetAnimationPathTool() : nullptr;
  // A null answer also covers a path tool that exists but is not selected, so the callers' null
  // checks double as the test that path editing is on.
  return path && controller->GetSelectedTool() == path ? path : nullptr;
}

CfcToolController* ThumbStripController(const CfcEditorContext& editor) {
  return dynamic_cast<CfcToolController*>(editor.ToolController());
}

// Key frames are project elements: after a strip button changed them the
// window title shows the project's modified mark.
void ThumbStripRefreshTitle(const CfcEditorContext& editor) {
  CdnDatabase* db = ThumbStripDatabase(editor);
  if (CfcApp* window = editor.Window(); window && db) window->UpdateTitle(db->IsModified());
}

CsgCamera* ThumbStripCameraOfShot(const CfcEditorContext& editor, int shotId) {
  CdnDatabase* db = ThumbStripDatabase(editor);
  // Picked names can be zero or negative, and those never reach the lookup.
  return db && shotId > 0 ? FindCameraOfShot(shotId, *db) : nullptr;
}

// The photo command acts on the strip's current photo before its
// highlighted one, and the current photo is the one the view is on: the
// double-clicked photo stands in as current while the command runs.
void ThumbStripRunStitchCommand(const CfcEditorContext& editor, std::int32_t shotId) {
  CdnCommandWidget* target = editor.CommandTarget();
  Cfc3DView* view = GetActive3DView();
  CfcThumbnailsView* strip = view ? view->GetThumbnailsView() : nullptr;
  if (!target || !strip) return;
  const int current = strip->GetCurrentShot();
  strip->SetCurrentShot(shotId);
  target->ExecuteCommand(kThumbStripStitchCommand, -1);
  // Put back once the command has returned, so the borrowed photo does not stay current.
  strip->SetCurrentShot(current);
}

}  // namespace

namespace {

// The tool whose controller the strip's band selects its tools through.
CfcThumbnailTool*& ThumbStripSelectorOwner() {
  // The latest constructed tool is the owner. The selector holds a raw pointer to it, so the two
  // must be set and cleared together.
  static CfcThumbnailTool* owner = nullptr;
  return owner;
}

}  // namespace

CfcThumbnailTool::CfcThumbnailTool() {
  SetFlag0(true);
  // Showing the key-frame band selects the animation path tool, hiding it
  // the default editing tool.
  ThumbStripSelectorOwner() = this;
  CfcThumbnailsView::SetToolSelector([this](bool animationPath) {
    CfcToolController* controller = GetController();
    if (!controller) return;
    if (animationPath)
      controller->SelectToolByType(typeid(CfcAnimationPathTool));
    else
      controller->SelectDefaultEditTool();
  });
}

CfcThumbnailTool::~CfcThumbnailTool() {
  // A tool that has been replaced as owner must leave the selector alone: with A built before B,
  // destroying A keeps B's selector, while destroying B removes it and does not bring A's back.
  if (ThumbStripSelectorOwner() != this) return;
  ThumbStripSelectorOwner() = nullptr;
  CfcThumbnailsView::SetToolSelector({});
}

void CfcThumbnailTool::SetDurationDialogHook(DialogHook hook) { ThumbStripDialogHook() = std::move(hook); }

bool CfcThumbnailTool::AcceptsEvent(CdnToolEvent& event) {
  // Over the strip all events belong to this tool. Off it, just the six key-frame shortcuts are
  // taken, and those only while the path tool is selected.
  if (m_area != 0) return true;
  if (!ThumbStripPathTool(m_editor) || event.key == 0) return false;
  for (std::int32_t id : {kThumbStripCreateKeyShortcut, kThumbStripDeleteKeyShortcut, kThumbStripUpdateKeyShortcut,
                          kThumbStripPlayShortcut, kThumbStripCameraPathShortcut, kThumbStripQuickZoomShortcut})
    if (MatchesShortcut(event, id)) return true;
  return false;
}

bool CfcThumbnailTool::IsKeyframeRowArea(const CfcThumbnailsView& strip) const {
  return m_area == CfcThumbnailsView::kKeyBand || strip.IsKeyframeImageName(m_area) ||
         strip.IsKeyframeDurationName(m_area);
}

// The header bar of an expanded strip answers 33 even without a drag. During a drag, a photo in a
// scrollable row and the key-frame row answer 10. Everything else gives -1.
int CfcThumbnailTool::GetCursorId(CdnToolEvent&) {
  Cfc3DView* view = GetActive3DView();
  const CfcThumbnailsView* strip = view ? view->GetThumbnailsView() : nullptr;
  if (!strip) return -1;
  if (m_area == CfcThumbnailsView::kHeaderBar && strip->IsExpanded()) return 33;
  if (!m_dragging) return -1;
  const auto area = static_cast<unsigned>(m_area);
  // Photo areas carry the shot id itself as their name. The sign is tested first because a
  // negative name cast to unsigned would become a huge number.
  const bool onShot = m_area > 0 && area >= strip->GetMinShotId() && area <= strip->GetMaxShotId();
  if ((onShot && strip->IsRowScrollable()) || IsKeyframeRowArea(*strip)) return 10;
  return -1;
}

// The fixed names from the label up to kFirstKeyName + 1 count as inside, and so do key-frame
// images and durations. Without a strip the fixed range alone decides.
bool CfcThumbnailTool::IsOutsideAnimationBar() const {
  if (m_area >= CfcThumbnailsView::kAnimationLabel && m_area <= CfcThumbnailsView::kFirstKeyName + 1) return false;
  Cfc3DView* view = GetActive3DView();
  const CfcThumbnailsView* strip = view ? view->GetThumbnailsView() : nullptr;
  return !(strip && (strip->IsKeyframeImageName(m_area) || strip->IsKeyframeDurationName(m_area)));
}

void CfcThumbnailTool::HitTest(int x, int y) {
  Cfc3DView* view = GetActive3DView();
  // Without an active view m_area keeps its former value.
  if (!view) return;
  std::vector<int> hits;
  m_area = view->PickThumbnails(x, y, hits);
}

bool CfcThumbnailTool::UpdateHover(CdnToolEvent& event) {
  HitTest(event.x, event.y);
  // The last area is remembered so that the clean-up runs once when the pointer leaves the strip,
  // not on each later move outside it.
  if (m_area == 0 && m_lastArea != 0) {
    m_lastArea = 0;
    if (Cfc3DView* view = GetActive3DView()) {
      if (CfcThumbnailsView* strip = view->GetThumbnailsView()) strip->SetHoveredShot(-1);
      view->StopTimer(11);
      // Taking the message away needs both steps: the timer is stopped and the fade is set to 0.
      if (CfcScene* scene = ThumbStripScene(m_editor)) scene->SetMessageFade(0);
      view->update();
    }
  }
  return m_area != 0;
}

void CfcThumbnailTool::ClearStripHover() {
  if (Cfc3DView* view = GetActive3DView())
    if (CfcThumbnailsView* strip = view->GetThumbnailsView()) strip->SetHoverName(0);
}

// The calibrated flag is passed on as it stands and is not reset here; the next selection sets it.
// Anchor 0 means no anchor.
void CfcThumbnailTool::ClearShotSelection() {
  m_selectedShots.clear();
  if (Cfc3DView* view = GetActive3DView())
    if (CfcThumbnailsView* strip = view->GetThumbnailsView()) {
      strip->SetSelectedShots(m_selectedShots, m_selectionCalibrated, false);
      strip->ShowStitchHint(-1);
    }
  m_anchorShot = 0;
}

void CfcThumbnailTool::ResetPick() {
  // Reset before the call, because ClearShotSelection hands this flag to the strip.
  m_selectionCalibrated = false;
  ClearShotSelection();
}

// Repeats the scroll step of an arrow held down: OnButtonDown starts the matching timer and
// OnButtonUp stops it. Other ids leave without a repaint.
void CfcThumbnailTool::OnTimer(std::int32_t id) {
  Cfc3DView* view = GetActive3DView();
  CfcThumbnailsView* strip = view ? view->GetThumbnailsView() : nullptr;
  if (!strip) return;
  switch (id) {
    case kRowLeftTimer: strip->ScrollRowBy(20); break;
    case kRowRightTimer: strip->ScrollRowBy(-20); break;
    case kKeyLeftTimer: strip->ScrollKeyframes(20); break;
    case kKeyRightTimer: strip->ScrollKeyframes(-20); break;
    default: return;
  }
  view->update();
}

void CfcThumbnailTool::OnButtonDown(CdnToolEvent&) {
  Cfc3DView* view = GetActive3DView();
  CfcThumbnailsView* strip = view ? view->GetThumbnailsView() : nullptr;
  if (!strip) return;
  // Taken before the playback test, so a drag that begins during playback still measures from its
  // own press.
  m_pressHeight = strip->GetThumbnailHeight();
  m_pressOffset = strip->GetRowOffset();
  if (const CfcAnimationPathTool* path = ThumbStripPathTool(m_editor); path && path->IsPlaying()) return;
  switch (m_area) {
    case CfcThumbnailsView::kRowLeftArrow:
      // The first step comes at once, so that a short click on the arrow scrolls too; the timer
      // adds further steps while the button stays down.
      strip->ScrollRowBy(20);
      StartTimer(kRowLeftTimer, 20, true);
      break;
    case CfcThumbnailsView::kRowRightArrow:
      strip->ScrollRowBy(-20);
      StartTimer(kRowRightTimer, 20, true);
      break;
    case CfcThumbnailsView::kKeyLeftArrow:
      strip->ScrollKeyframes(20);
      StartTimer(kKeyLeftTimer, 40, true);
      break;
    case CfcThumbnailsView::kKeyRightArrow:
      strip->ScrollKeyframes(-20);
      StartTimer(kKeyRightTimer, 40, true);
      break;
    default: break;
  }
  const auto area = static_cast<unsigned>(m_area);
  const bool onShot = m_area > 0 && area >= strip->GetMinShotId() && area <= strip->GetMaxShotId();
  // Photos and names below kBackground have no pressed look, so 0 is stored for them.
  strip->SetPressedName(m_area < CfcThumbnailsView::kBackground || onShot ? 0 : m_area);
  view->update();
}

void CfcThumbnailTool::OnButtonUp(CdnToolEvent& event) {
  // During playback the stop button is the sole area that reacts, and the release does nothing
  // else.
  if (CfcAnimationPathTool* path = ThumbStripPathTool(m_editor); path && path->IsPlaying()) {
    HitTest(event.x, event.y);
    if (m_area == CfcThumbnailsView::kPlayStop) path->StopPlayback();
    return;
  }
  // All four are stopped whichever one was started, since the pointer may have left the arrow by
  // now.
  for (std::int32_t id : {kRowLeftTimer, kRowRightTimer, kKeyLeftTimer, kKeyRightTimer})
    StopTimer(id);
  Cfc3DView* view = GetActive3DView();
  CfcThumbnailsView* strip = view ? view->GetThumbnailsView() : nullptr;
  if (!strip) return;
  strip->SetPressedName(0);
  // Switched off while the release is handled and on again at the end, so the strip does not
  // recentre in the middle of it.
  strip->SetAutoCenter(false);
  const double dx = event.x - event.pressX, dy = event.y - event.pressY;
  // The distance is cut to whole pixels: an offset of (2, 2) is 2.83, becomes 2 and is a click;
  // (3, 0) is not. A drag that comes back to its start therefore also counts as a click.
  if (int(std::sqrt(dx * dx + dy * dy)) < kThumbStripClickDistance) {
    HitTest(event.x, event.y);
    Click(event, *strip);
  } else if (m_dragging) {
    HitTest(event.x, event.y);
    if (m_area == 0) strip->SetHoveredShot(0);
  }
  // Click changes the selection in this tool's own list; this hands the result to the strip.
  strip->SetSelectedShots(m_selectedShots, m_selectionCalibrated, false);
  view->update();
  m_dragging = false;
  // The next move over the same area is then not taken for a change of area.
  m_lastArea = m_area;
  strip->SetAutoCenter(true);
}

void CfcThumbnailTool::Click(CdnToolEvent& event, CfcThumbnailsView& strip) {
  Cfc3DView* view = GetActive3DView();
  CfcAnimationPathTool* path = ThumbStripPathTool(m_editor);
  if (path && path->IsPlaying()) path->StopPlayback();
  const auto area = static_cast<unsigned>(m_area);
  // Photos are tested first, then the key-frame parts, whose names are recognised by the strip,
  // and last the fixed names of the switch.
  if (m_area > 0 && area >= strip.GetMinShotId() && area <= strip.GetMaxShotId()) {
    SelectShot(event, strip);
    return;
  }
  if (strip.IsKeyframeImageName(m_area)) {
    // Must come first: the time and index read below are those of the selected key frame.
    strip.SetSelectedKeyName(m_area);
    if (path) {
      path->ApplyPathCamera(view->GetCamera(), strip.GetSelectedKeyframeTime());
      path->SetSelectedIndex(strip.GetSelectedKeyframeIndex());
    }
    // The view has moved to the path's camera, so it no longer stands on a photo.
    if (view->IsOnShot()) view->LeaveShot();
    return;
  }
  if (strip.IsKeyframeDurationName(m_area)) {
    AskKeyframeDuration(strip);
    ThumbStripRefreshTitle(m_editor);
    return;
  }
  if (strip.IsKeyframeDeleteName(m_area)) {
    if (path) path->DeleteKeyFrame(true);
    ThumbStripRefreshTitle(m_editor);
    return;
  }
  switch (m_area) {
    case CfcThumbnailsView::kRowLeftArrow:
    case CfcThumbnailsView::kRowRightArrow:
    // The arrows scrolled on the press and the thumb scrolls during the drag, so the click adds
    // nothing.
    case CfcThumbnailsView::kScrollThumb: break;
    case CfcThumbnailsView::kAnimationLabel:
      if (CfcThumbnailsView::HasFrameBuffers())
        strip.ToggleKeyframeBand();
      else
        QMessageBox::warning(m_editor.DialogParent(), QStringLiteral("OpenGL 1.1 not supported"),
                             QStringLiteral("Please note that your system do not support OpenGL 1.1, which is "
                                            "required to use this feature.\n\nPlease, try to update your video card "
                                            "driver and launch the application again."),
                             QMessageBox::Ok);
      break;
    case CfcThumbnailsView::kCreateKey:
      if (path) path->CreateKeyFrame();
      break;
    case CfcThumbnailsView::kCreateDefaultPath: {
      CdnAnimationKernel* animation = CfcAnimationPathTool::GetAnimationKernel(m_editor);
      CfcToolController* controller = ThumbStripController(m_editor);
      CfcAnimationPathTool* held = controller ? controller->GetAnimationPathTool() : nullptr;
      CdnDatabase* db = ThumbStripDatabase(m_editor);
      // The default path is built only when there are no key frames yet, one for each calibrated
      // camera collected. The path tool comes from the controller here, so it need not be the
      // selected tool.
      if (animation && held && db && animation->GetKeyFrameCount() == 0) {
        const CsgCamera none;
        int unused = -1;
        std::vector<CsgCamera*> cameras;
        CollectCalibratedShotCameras(*db, cameras, none, unused);
        for (CsgCamera* camera : cameras)
          held->AppendKeyFrame(camera);
      }
      // Counted again: an existing path has its slots and images rebuilt too, while a project
      // without calibrated cameras leaves the strip as it was.
      if (animation && animation->GetKeyFrameCount() > 0) {
        strip.RebuildKeyframeSlots();
        strip.RenderAllKeyframeThumbnails();
      }
      break;
    }
    case CfcThumbnailsView::kCreateFromView:
      if (path) {
        path->AppendKeyFrame(nullptr);
        // The slots are rebuilt before the scroll is clamped, so that the new key frame is taken
        // into account.
        strip.RebuildKeyframeSlots();
        strip.ClampKeyframeScroll(true);
      }
      break;
    case CfcThumbnailsView::kDeleteKey:
      if (path && strip.GetSelectedKeyframe()) path->DeleteKeyFrame(false);
      break;
    case CfcThumbnailsView::kUpdateKey:
      if (path && strip.GetSelectedKeyframe()) path->UpdateSelectedKeyFrame();
      break;
    case CfcThumbnailsView::kPlayStop:
      if (path) path->TogglePlay(true);
      break;
    case CfcThumbnailsView::kMenuButton:
      if (CfcApp* window = m_editor.Window()) {
        const QPoint global = QCursor::pos();
        // The menu expects a mouse event, so a right-button press is made up at the cursor's
        // present position, in window and global coordinates.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(window->mapFromGlobal(global)), QPointF(global),
                          Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        window->GetViewMenu().Popup(&press, 3, -1);
      }
      break;
    case CfcThumbnailsView::kHeaderBar:
      // A single click only unfolds the strip. Folding it takes a double click, because the header
      // of an expanded strip is also the handle for its height.
      if (!strip.IsExpanded()) strip.ToggleExpanded();
      break;
    // The trough moves one visible width from the offset at the press: with an offset of -200 and
    // a width of 600, the left side asks for 400 and the right side for -800.
    case CfcThumbnailsView::kTroughLeft: strip.ScrollRowTo(m_pressOffset + strip.GetRowViewWidth()); break;
    case CfcThumbnailsView::kTroughRight: strip.ScrollRowTo(m_pressOffset - strip.GetRowViewWidth()); break;
    default:
      // A click on any other area drops the key-frame selection in the strip and in the path tool,
      // which must agree.
      strip.SetSelectedKeyName(-1);
      if (path) path->SetSelectedIndex(-1);
      break;
  }
  // Reached by all cases of the switch; the earlier branches that change key frames refresh the
  // title themselves before returning.
  ThumbStripRefreshTitle(m_editor);
}

void CfcThumbnailTool::SelectShot(CdnToolEvent& event, CfcThumbnailsView& strip) {
  const int shotId = m_area;
  CsgCamera* camera = ThumbStripCameraOfShot(m_editor, shotId);
  // The range of ids may have gaps; a number in it without a camera is ignored.
  if (!camera) return;
  const bool calibrated = camera->IsCalibrated();
  if (event.flags & kThumbStripCtrl) {
    auto it = std::find(m_selectedShots.begin(), m_selectedShots.end(), shotId);
    if (it != m_selectedShots.end()) {
      m_selectedShots.erase(it);
      // When the anchor itself leaves an uncalibrated selection, the first remaining photo takes
      // over, so a later Shift click still has a selected photo to start from.
      if (!m_selectionCalibrated && shotId == m_anchorShot && !m_selectedShots.empty()) {
        m_anchorShot = m_selectedShots.front();
        strip.ShowStitchHint(-1);
      }
      return;
    }
    // An empty selection takes either kind, and the first photo added then fixes the kind for
    // those that follow.
    if (calibrated == m_selectionCalibrated || m_selectedShots.empty()) {
      m_selectedShots.push_back(shotId);
      if (m_selectedShots.size() == 1) m_selectionCalibrated = calibrated;
    } else {
      strip.ShowMessage(QStringLiteral("You can not select calibrated and uncalibrated shots at the same time."),
                        QString(), true, 0);
    }
    return;
  }
  if (event.flags & kThumbStripShift) {
    std::vector<CdnShot*> list;
    strip.GetShotList(list);
    // The anchor decides which kind the range collects, whatever the clicked photo is.
    for (CdnShot* shot : list)
      if (shot->GetId() == m_anchorShot) m_selectionCalibrated = shot->GetCamera().IsValid();
    m_selectedShots.clear();
    // Ordering the ids makes the range work in both directions: anchor 7 and a click on 3 run from
    // 3 to 7. The scan relies on the smaller id coming first in the list.
    const int first = std::min(m_anchorShot, shotId), last = std::max(m_anchorShot, shotId);
    bool inRange = false;
    for (CdnShot* shot : list) {
      if (shot->GetId() == first) inRange = true;
      if (!inRange) continue;
      // Photos of the other kind inside the range are skipped without a message.
      if (shot->GetCamera().IsValid() == m_selectionCalibrated) m_selectedShots.push_back(shot->GetId());
      if (shot->GetId() == last) break;
    }
    return;
  }
  // A plain click starts over. In stitch display mode it ends here, with nothing selected and no
  // anchor.
  ClearShotSelection();
  if (CfcScene* scene = ThumbStripScene(m_editor); scene && scene->IsStitchDisplayMode()) return;
  m_anchorShot = shotId;
  if (calibrated) {
    EnterShotView(event, *camera, true);
    // Called after the view has entered the photo, as the navigation tool depends on that state.
    if (CfcToolController* controller = ThumbStripController(m_editor)) controller->AdaptNavigationTool();
    strip.ShowStitchHint(-1);
  } else {
    strip.SetHighlightedShot(shotId);
    strip.ShowStitchHint(shotId);
  }
  m_selectedShots.assign(1, shotId);
  m_selectionCalibrated = calibrated;
}

// The key name gives a start time t and a duration d in milliseconds, while the dialog works in
// seconds. A changed duration moves the key frame at the end of the span, not the one at its
// start. Cancel leaves the path unchanged.
void CfcThumbnailTool::AskKeyframeDuration(CfcThumbnailsView& strip) {
  CdnAnimationKernel* animation = CfcAnimationPathTool::GetAnimationKernel(m_editor);
  if (!animation) return;
  const double t = strip.GetKeyframeTimeByDurationName(m_area);
  const double d = strip.GetKeyframeDurationByName(m_area);
  // The dialog lives on the stack and is the parent of its layout and widgets, so they go with it
  // on every return.
  QDialog dialog(m_editor.DialogParent(), Qt::Dialog | Qt::CustomizeWindowHint);
  auto* layout = new QVBoxLayout(&dialog);
  layout->setObjectName(QStringLiteral("verticalLayout"));
  auto* label = new QLabel(QCoreApplication::translate("Dialog", "Set new duration for key"), &dialog);
  label->setObjectName(QStringLiteral("label"));
  auto* spin = new CdnQSpinBoxDouble(&dialog);
  spin->setObjectName(QStringLiteral("doubleSpinBox"));
  spin->setRange(0.1, 100.0);
  spin->setSingleStep(0.1);
  spin->setDecimals(2);
  spin->setValue(d / 1000.0);
  spin->selectAll();
  auto* all = new QCheckBox(QCoreApplication::translate("Dialog", "Apply to all keyframes"), &dialog);
  all->setObjectName(QStringLiteral("checkBox"));
  all->setToolTip(QStringLiteral("not yet implemented"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, &dialog);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(label);
  layout->addWidget(spin);
  layout->addWidget(all);
  layout->addWidget(buttons);
  // Runs when the dialog is complete and before it is shown, so the hook can reach the widgets by
  // their object names.
  if (ThumbStripDialogHook()) ThumbStripDialogHook()(&dialog);
  if (dialog.exec() != QDialog::Accepted) return;
  // With t = 2000, d = 1000 and an entry of 1.5, ms is 1500 and the key frame at 3000 moves to
  // 3500.
  const double ms = spin->value() * 1000.0;
  if (all->isChecked())
    animation->SpaceKeyFramesEvenly(ms);
  else
    animation->MoveKeyFrame(t + d, t + ms);
  // The slots were laid out from the old times and have to be made again.
  strip.RebuildKeyframeSlots();
}

void CfcThumbnailTool::OnMouseMove(CdnToolEvent& event) {
  Cfc3DView* view = GetActive3DView();
  CfcThumbnailsView* strip = view ? view->GetThumbnailsView() : nullptr;
  if (!strip) return;
  HitTest(event.x, event.y);
  CfcAnimationPathTool* path = ThumbStripPathTool(m_editor);
  // Done on each move, before the early return below, because the hovered key frame is kept apart
  // from m_area.
  if (path) path->SetHoverIndex(strip->GetHoveredKeyframeIndex(true));
  const auto area = static_cast<unsigned>(m_area);
  if (m_area > 0 && area >= strip->GetMinShotId() && area <= strip->GetMaxShotId()) {
    // A photo and a named part are not hovered together: over a photo the hover name is set to 0.
    strip->SetHoveredShot(m_area);
    strip->SetHoverName(0);
  } else {
    strip->SetHoverName(m_area);
  }
  // What follows is done once per change of area, so moving within one photo does not reset the
  // active node or restart the message.
  if (m_area == m_lastArea) return;
  m_lastArea = m_area;
  // Off the photo's viewpoint (or with Alt) a calibrated photo becomes the
  // scene's active node; every other photo is highlighted in the strip.
  CsgCamera* camera = ThumbStripCameraOfShot(m_editor, m_area);
  CfcScene* scene = ThumbStripScene(m_editor);
  if (!view->IsOnShot() || (event.flags & kThumbStripAlt)) {
    if (camera && camera->IsCalibrated()) {
      if (scene) scene->SetActiveNode(camera);
    } else {
      if (scene) scene->SetActiveNode(nullptr);
      strip->SetHighlightedShot(m_area);
    }
  } else {
    strip->SetHighlightedShot(m_area);
  }
  // Picked again after the highlight and active node have changed, so the message fits what is
  // under the pointer now.
  HitTest(event.x, event.y);
  ShowHoverMessage(*strip);
  view->update();
  strip->SetHoveredShot(-1);
}

// There is no new pick here: m_area stays what it was when the drag began, so the header or the
// thumb keeps following a pointer that has left it.
void CfcThumbnailTool::OnMouseDrag(CdnToolEvent& event) {
  Cfc3DView* view = GetActive3DView();
  CfcThumbnailsView* strip = view ? view->GetThumbnailsView() : nullptr;
  if (!strip) return;
  m_dragging = true;
  view->StopTimer(11);
  if (CfcScene* scene = ThumbStripScene(m_editor)) scene->SetMessageFade(0);
  strip->SetHoveredShot(-1);
  const auto area = static_cast<unsigned>(m_area);
  const bool onShot = m_area > 0 && area >= strip->GetMinShotId() && area <= strip->GetMaxShotId();
  // Header and thumb are worked out from the press, so steps do not add up errors. Pressed at y =
  // 500 with height 120, a pointer at 460 asks for 160; offset -100, ratio 4 and 25 pixels to the
  // right ask for -200. Photos and key frames scroll by the distance since the previous event.
  // Other areas leave without a repaint.
  if (m_area == CfcThumbnailsView::kHeaderBar)
    strip->SetThumbnailHeight(m_pressHeight + (event.pressY - event.y));
  else if (m_area == CfcThumbnailsView::kScrollThumb)
    strip->ScrollRowTo(int(m_pressOffset - strip->GetScrollRatio() * (event.x - event.pressX)));
  else if (onShot && strip->IsRowScrollable())
    strip->ScrollRowBy(event.x - event.previousX);
  else if (IsKeyframeRowArea(*strip))
    strip->ScrollKeyframes(event.x - event.previousX);
  else
    return;
  view->update();
}

void CfcThumbnailTool::OnWheel(CdnToolEvent& event) {
  Cfc3DView* view = GetActive3DView();
  CfcThumbnailsView* strip = view ? view->GetThumbnailsView() : nullptr;
  if (!strip) return;
  // Ctrl resizes the photos in steps of 10. The starting height is read afresh, because no press
  // has stored it.
  if (event.flags & kThumbStripCtrl) {
    m_pressHeight = strip->GetThumbnailHeight();
    strip->SetThumbnailHeight(m_pressHeight + (event.wheelDelta > 0 ? 10 : -10));
  } else if (IsKeyframeRowArea(*strip) || m_area == CfcThumbnailsView::kCreateDefaultPath ||
             m_area == CfcThumbnailsView::kCreateFromView || m_area == CfcThumbnailsView::kKeyLeftArrow ||
             m_area == CfcThumbnailsView::kKeyRightArrow) {
    // The sign is turned round: a delta of 120 scrolls by -120, here and for the photo row.
    strip->ScrollKeyframes(-event.wheelDelta);
  } else {
    strip->ScrollRowBy(-event.wheelDelta);
  }
  view->update();
}

void CfcThumbnailTool::OnKeyDown(CdnToolEvent& event) {
  CfcAnimationPathTool* path = ThumbStripPathTool(m_editor);
  Cfc3DView* view = GetActive3DView();
  bool handled = true;
  // The four editing shortcuts count as handled even when the path tool is not selected; they then
  // do nothing but repaint.
  if (MatchesShortcut(event, kThumbStripCreateKeyShortcut)) {
    if (path) path->CreateKeyFrame();
  } else if (MatchesShortcut(event, kThumbStripDeleteKeyShortcut)) {
    if (path) path->DeleteKeyFrame(false);
  } else if (MatchesShortcut(event, kThumbStripUpdateKeyShortcut)) {
    if (path) path->UpdateSelectedKeyFrame();
  } else if (MatchesShortcut(event, kThumbStripPlayShortcut)) {
    if (path) path->TogglePlay(true);
  } else {
    handled = false;
  }
  if (handled) {
    if (view) view->update();
    return;
  }
  CfcToolController* controller = ThumbStripController(m_editor);
  const CfcAnimationPathTool* held = controller ? controller->GetAnimationPathTool() : nullptr;
  // Without a path tool, or while it plays, the two remaining shortcuts are dropped.
  if (!held || held->IsPlaying()) return;
  if (MatchesShortcut(event, kThumbStripCameraPathShortcut) || MatchesShortcut(event, kThumbStripQuickZoomShortcut))
    CfcTool::OnKeyDown(event);
}

void CfcThumbnailTool::ShowHoverMessage(CfcThumbnailsView& strip) {
  CdnDatabase* db = ThumbStripDatabase(m_editor);
  // The id is compared with the shot found, so that an area which is not a photo goes on to the
  // button texts below.
  if (CdnShot* shot = db && m_area > 0 ? db->GetShot(m_area) : nullptr; shot && shot->GetId() == m_area) {
    const QString base = QFileInfo(shot->GetImageFile().ToQString()).completeBaseName();
    // The stitch hint is added only for a photo that is uncalibrated and has its image; the others
    // show just their name.
    if (shot->GetCamera().IsValid() || !shot->IsImagePresent())
      strip.ShowMessage(base, QString(), true, 0);
    else
      strip.ShowMessage(base + QStringLiteral(":"), strip.StitchHintDetail(strip.GetShotMarkerStatus(m_area) == 2),
                        true, 0);
    return;
  }
  const CfcAnimationPathTool* path = ThumbStripPathTool(m_editor);
  const bool playing = path && path->IsPlaying();
  QString text;
  switch (m_area) {
    case CfcThumbnailsView::kAnimationLabel:
      if (strip.IsKeyframeBandShown()) {
        text = QStringLiteral("Click to hide animation path");
      } else if (CfcThumbnailsView::HasFrameBuffers()) {
        text = QStringLiteral("Click to show animation path");
      } else {
        strip.ShowMessage(QStringLiteral("Click to show animation path:"),
                          QStringLiteral("Please note that your video card driver should be updated to use this "
                                         "feature."),
                          true, 1500);
        return;
      }
      break;
    case CfcThumbnailsView::kCreateKey: {
      const int selected = strip.GetSelectedKeyframeIndex();
      // With five slots, selecting index 2 means inserting after it; index 4 is the last and -1
      // means none, and both give the plain text.
      const bool inner = selected >= 0 && selected + 1 < int(strip.GetKeyframeSlots().size());
      text =
          inner ? QStringLiteral("Insert a new keyframe after the selected") : QStringLiteral("Create a new keyframe");
      break;
    }
    case CfcThumbnailsView::kCreateDefaultPath: text = QStringLiteral("Create the default animation keyframe"); break;
    case CfcThumbnailsView::kCreateFromView: text = QStringLiteral("Create a new keyframe"); break;
    case CfcThumbnailsView::kUpdateKey:
      text = QStringLiteral("Update the selected keyframe to use the current view");
      break;
    case CfcThumbnailsView::kDeleteKey: text = QStringLiteral("Delete the selected keyframe"); break;
    case CfcThumbnailsView::kPlayStop:
      text = playing ? QStringLiteral("Click to stop the animation") : QStringLiteral("Click to play the animation");
      break;
    default:
      if (strip.IsKeyframeDeleteName(m_area)) text = QStringLiteral("Delete current keyframe");
      break;
  }
  // Areas without a text leave the message that is showing as it is.
  if (!text.isEmpty()) strip.ShowMessage(text, QString(), true, 500);
}

void CfcThumbnailTool::OnButtonDblClk(CdnToolEvent& event) {
  // With Ctrl or Shift held the two clicks are selection clicks and must not open a photo.
  if (event.flags & (kThumbStripCtrl | kThumbStripShift)) return;
  Cfc3DView* view = GetActive3DView();
  CfcThumbnailsView* strip = view ? view->GetThumbnailsView() : nullptr;
  HitTest(event.x, event.y);
  if (!strip || m_area == 0) return;
  if (m_area == CfcThumbnailsView::kHeaderBar) {
    if (strip->IsExpanded()) {
      // Only the folding is done here; a single click unfolds the strip again.
      strip->ToggleExpanded();
      view->update();
    }
    return;
  }
  CsgCamera* camera = ThumbStripCameraOfShot(m_editor, m_area);
  if (!camera) return;
  if (camera->IsCalibrated()) {
    // The camera is bound first, since the steps after it set the view on that photo and align to
    // it.
    view->BindShotCamera(camera);
    view->SetOnShot(true);
    view->AlignToShot(true);
    view->ResetShotZoom();
    if (CfcToolController* controller = ThumbStripController(m_editor)) controller->AdaptNavigationTool();
    view->update();
    return;
  }
  // The photo's image must be there to stitch it.
  CdnDatabase* db = ThumbStripDatabase(m_editor);
  CdnShot* shot = db ? db->GetShot(m_area) : nullptr;
  if (!shot || !shot->IsImagePresent()) return;
  // The hover has highlighted the photo; else the strip's hovered one.
  const int highlighted = strip->GetHighlightedShot();
  const std::int32_t target = highlighted != -1 ? highlighted : strip->GetHoveredShot();
  // Neither a highlighted nor a hovered photo is left to act on, so the command is not run.
  if (target <= 0) return;
  ThumbStripRunStitchCommand(m_editor, target);
}

}  // namespace tools
}  // namespace zp
