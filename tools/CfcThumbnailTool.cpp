#include "tools/CfcThumbnailTool.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcThumbnailsView.h"
#include "framework/CdnWidget.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "tools/CfcAnimationPathTool.h"
#include "tools/CfcToolController.h"

#include <QtCore/QFileInfo>

#include <cstdint>
#include <vector>

namespace {

// The strip's command that opens manual stitching on its pointed photo.
constexpr std::int32_t kThumbStripStitchCommand = 100140;
constexpr std::uint32_t kThumbStripCtrl = 0x20;
constexpr std::uint32_t kThumbStripShift = 0x40;
constexpr std::uint32_t kThumbStripAlt = 0x80;

CdnDatabase* ThumbStripDatabase() {
  CfcApp* window = GetMainWindow();
  return window && window->GetKernel() ? window->GetKernel()->Database() : nullptr;
}

CfcScene* ThumbStripScene() {
  CfcApp* window = GetMainWindow();
  return window && window->GetKernel() ? &window->GetKernel()->Scene() : nullptr;
}

// The animation path tool when it is the selected tool.
CfcAnimationPathTool* ThumbStripPathTool() {
  CfcApp* window = GetMainWindow();
  auto* controller = window ? dynamic_cast<CfcToolController*>(window->GetToolController()) : nullptr;
  CfcAnimationPathTool* path = controller ? controller->GetAnimationPathTool() : nullptr;
  return path && controller->GetSelectedTool() == path ? path : nullptr;
}

CsgCamera* ThumbStripCameraOfShot(int shotId) {
  CdnDatabase* db = ThumbStripDatabase();
  return db && shotId > 0 ? FindCameraOfShot(shotId, *db) : nullptr;
}

// The photo command acts on the strip's current photo before its
// highlighted one, and the current photo is the one the view is on: the
// double-clicked photo stands in as current while the command runs.
void ThumbStripRunStitchCommand(std::int32_t shotId) {
  CfcApp* window = GetMainWindow();
  CdnCommandWidget* target = window ? window->GetCommandServer() : nullptr;
  Cfc3DView* view = GetActive3DView();
  CfcThumbnailsView* strip = view ? view->GetThumbnailsView() : nullptr;
  if (!target || !strip) return;
  const int current = strip->GetCurrentShot();
  strip->SetCurrentShot(shotId);
  target->ExecuteCommand(kThumbStripStitchCommand, -1);
  strip->SetCurrentShot(current);
}

}  // namespace

bool CfcThumbnailTool::AcceptsEvent(CdnToolEvent&) { return m_area != 0; }

void CfcThumbnailTool::HitTest(int x, int y) {
  Cfc3DView* view = GetActive3DView();
  if (!view) return;
  std::vector<int> hits;
  m_area = view->PickThumbnails(x, y, hits);
}

bool CfcThumbnailTool::UpdateHover(CdnToolEvent& event) {
  HitTest(event.x, event.y);
  if (m_area == 0 && m_lastArea != 0) {
    m_lastArea = 0;
    if (Cfc3DView* view = GetActive3DView()) {
      if (CfcThumbnailsView* strip = view->GetThumbnailsView()) strip->SetHoveredShot(-1);
      view->StopTimer(11);
      view->update();
    }
  }
  return m_area != 0;
}

void CfcThumbnailTool::ClearStripHover() {
  if (Cfc3DView* view = GetActive3DView())
    if (CfcThumbnailsView* strip = view->GetThumbnailsView()) strip->SetHoverName(0);
}

void CfcThumbnailTool::OnMouseMove(CdnToolEvent& event) {
  Cfc3DView* view = GetActive3DView();
  CfcThumbnailsView* strip = view ? view->GetThumbnailsView() : nullptr;
  if (!strip) return;
  HitTest(event.x, event.y);
  CfcAnimationPathTool* path = ThumbStripPathTool();
  if (path) path->SetHoverIndex(strip->GetHoveredKeyframeIndex(true));
  const auto area = static_cast<unsigned>(m_area);
  if (m_area > 0 && area >= strip->GetMinShotId() && area <= strip->GetMaxShotId()) {
    strip->SetHoveredShot(m_area);
    strip->SetHoverName(0);
  } else {
    strip->SetHoverName(m_area);
  }
  if (m_area == m_lastArea) return;
  m_lastArea = m_area;
  // Off the photo's viewpoint (or with Alt) a calibrated photo becomes the
  // scene's active node; every other photo is highlighted in the strip.
  CsgCamera* camera = ThumbStripCameraOfShot(m_area);
  CfcScene* scene = ThumbStripScene();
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
  HitTest(event.x, event.y);
  ShowHoverMessage(*strip);
  view->update();
  strip->SetHoveredShot(-1);
}

void CfcThumbnailTool::ShowHoverMessage(CfcThumbnailsView& strip) {
  CdnDatabase* db = ThumbStripDatabase();
  if (CdnShot* shot = db && m_area > 0 ? db->GetShot(m_area) : nullptr; shot && shot->GetId() == m_area) {
    const QString base = QFileInfo(shot->GetImageFile().ToQString()).completeBaseName();
    if (shot->GetCamera().IsValid() || !shot->IsImagePresent())
      strip.ShowMessage(base, QString(), true, 0);
    else
      strip.ShowMessage(base + QStringLiteral(":"),
                        strip.GetShotMarkerStatus(m_area) == 2 ? QStringLiteral("Double-click to modify stitching")
                                                               : QStringLiteral("Double-click to stitch"),
                        true, 0);
    return;
  }
  const CfcAnimationPathTool* path = ThumbStripPathTool();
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
  if (!text.isEmpty()) strip.ShowMessage(text, QString(), true, 500);
}

void CfcThumbnailTool::OnButtonDblClk(CdnToolEvent& event) {
  if (event.flags & (kThumbStripCtrl | kThumbStripShift)) return;
  Cfc3DView* view = GetActive3DView();
  CfcThumbnailsView* strip = view ? view->GetThumbnailsView() : nullptr;
  HitTest(event.x, event.y);
  if (!strip || m_area == 0) return;
  if (m_area == CfcThumbnailsView::kHeaderBar) {
    if (strip->IsExpanded()) {
      strip->ToggleExpanded();
      view->update();
    }
    return;
  }
  CsgCamera* camera = ThumbStripCameraOfShot(m_area);
  if (!camera) return;
  if (camera->IsCalibrated()) {
    view->BindShotCamera(camera);
    view->SetOnShot(true);
    view->AlignToShot(true);
    view->ResetShotZoom();
    view->update();
    return;
  }
  // The photo's image must be there to stitch it.
  CdnDatabase* db = ThumbStripDatabase();
  CdnShot* shot = db ? db->GetShot(m_area) : nullptr;
  if (!shot || !shot->IsImagePresent()) return;
  // The hover has highlighted the photo; else the strip's hovered one.
  const int highlighted = strip->GetHighlightedShot();
  const std::int32_t target = highlighted != -1 ? highlighted : strip->GetHoveredShot();
  if (target <= 0) return;
  ThumbStripRunStitchCommand(target);
}
