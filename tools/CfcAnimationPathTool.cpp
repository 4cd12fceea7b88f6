#include "tools/CfcAnimationPathTool.h"

#include "database/elements/CdnKeyFrame.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcThumbnailsView.h"
#include "editor/CfcToolView.h"
#include "kernel/animation/CdnAnimationKernel.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/nodes/CsgScene.h"
#include "tools/CfcToolController.h"

#include <QtCore/Qt>

#include <GL/gl.h>

#include <cmath>
#include <numbers>

namespace zp {
inline namespace tools {

namespace {

constexpr double kPathFilmWidth = 32.0;

CdnAnimationKernel*& PathKernelOverride() {
  static CdnAnimationKernel* kernel = nullptr;
  return kernel;
}

CfcThumbnailsView* PathStrip() {
  Cfc3DView* active = GetActive3DView();
  return active ? active->GetThumbnailsView() : nullptr;
}

// Quaternions (x, y, z, w) of the camera's Euler angles: X first, then Y,
// then Z about fixed axes, as the transform applies them.
using Quat = CdnVect4<double>;

Quat PathQuatMultiply(const Quat& a, const Quat& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Quat PathQuatFromEuler(const CdnVect3<double>& angles) {
  const Quat qx{std::sin(angles.x / 2), 0, 0, std::cos(angles.x / 2)};
  const Quat qy{0, std::sin(angles.y / 2), 0, std::cos(angles.y / 2)};
  const Quat qz{0, 0, std::sin(angles.z / 2), std::cos(angles.z / 2)};
  return PathQuatMultiply(qz, PathQuatMultiply(qy, qx));
}

// Euler angles (X, Y, Z) of the quaternion's rotation R = Rz Ry Rx.
CdnVect3<double> PathEulerFromQuat(Quat q) {
  const double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (n > 0) q = {q.x / n, q.y / n, q.z / n, q.w / n};
  const double r00 = 1 - 2 * (q.y * q.y + q.z * q.z);
  const double r10 = 2 * (q.x * q.y + q.z * q.w);
  const double r20 = 2 * (q.x * q.z - q.y * q.w);
  const double r21 = 2 * (q.y * q.z + q.x * q.w);
  const double r22 = 1 - 2 * (q.x * q.x + q.y * q.y);
  const double s = r20 < -1 ? -1 : (r20 > 1 ? 1 : r20);
  return {std::atan2(r21, r22), -std::asin(s), std::atan2(r10, r00)};
}

// The angle equal to a modulo 2 pi nearest to the reference.
double PathNearestAngle(double a, double reference) {
  const double turn = 2 * std::numbers::pi;
  return a + turn * std::round((reference - a) / turn);
}

// A key frame holds a centred window (a focal length and the camera's
// rotation). A window off the camera's axis (a photo zoomed about a point or
// panned, a principal point off centre) is folded into the key's camera: the
// camera turned about the eye onto the window's centre (about its y axis,
// then about its new x axis), with the window's height as the turned camera
// sees it there. The picture about the centre shows as the window showed it;
// farther out a turned picture differs from an off-centre one by its
// perspective, the more so the wider the view and the farther off the axis.
// Windows are in units of the distance along the camera's axis.
struct PathKeyView {
  Quat turn{0, 0, 0, 1};
  double height = 1;  // of the key's centred window
};

PathKeyView PathKeyViewOfWindow(double l, double r, double b, double t) {
  PathKeyView view;
  const double cx = (l + r) / 2, cy = (b + t) / 2;
  view.height = std::fabs(t - b);
  if (cx == 0 && cy == 0) return view;
  const double yaw = std::atan2(-cx, 1.0), pitch = std::atan2(cy, std::hypot(cx, 1.0));
  view.turn = PathQuatMultiply(Quat{0, std::sin(yaw / 2), 0, std::cos(yaw / 2)},
                               Quat{std::sin(pitch / 2), 0, 0, std::cos(pitch / 2)});
  // The middles of the window's top and bottom edges in the turned frame
  // (turned back about x, then about y), on its image plane.
  const double z = std::sin(yaw) * cx - std::cos(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
  auto turned = [&](double y) { return (cp * y + sp * z) / (sp * y - cp * z); };
  const double height = std::fabs(turned(t) - turned(b));
  if (height > 0) view.height = height;
  return view;
}

}  // namespace

CfcAnimationPathTool::CfcAnimationPathTool() {
  m_toolTypeId = kToolType;
  IfcKeyFrameTimeline::Install(this);
}

CfcAnimationPathTool::~CfcAnimationPathTool() {
  if (IfcKeyFrameTimeline::Get() == this) IfcKeyFrameTimeline::Install(nullptr);
}

void CfcAnimationPathTool::SetAnimationKernel(CdnAnimationKernel* kernel) { PathKernelOverride() = kernel; }

CdnAnimationKernel* CfcAnimationPathTool::GetAnimationKernel(const CfcEditorContext& editor) {
  if (CdnAnimationKernel* kernel = PathKernelOverride()) return kernel;
  CfcEditorKernel* kernel = editor.Kernel();
  return kernel ? &kernel->Kernel().Animation() : nullptr;
}

std::vector<IfcKeyFrameTimeline::Key> CfcAnimationPathTool::GetKeys() const {
  std::vector<Key> keys;
  CdnAnimationKernel* animation = GetAnimationKernel();
  if (!animation) return keys;
  for (int i = 0; i < animation->GetKeyFrameCount(); ++i) {
    const double t = animation->GetKeyTime(i);
    if (CdnKeyFrame* keyFrame = animation->FindKeyFrameAt(t)) keys.push_back({t, keyFrame});
  }
  return keys;
}

double CfcAnimationPathTool::GetKeyFrameGap() const {
  const CdnPreferences* preferences = EditorPreferences();
  return (preferences ? preferences->GetMovieToolKeyFrameGap() : 2.0) * 1000.0;
}

double CfcAnimationPathTool::GetAnimationDuration() const {
  CdnAnimationKernel* animation = GetAnimationKernel();
  const int n = animation ? animation->GetKeyFrameCount() : 0;
  return n > 0 ? animation->GetKeyTime(n - 1) : 0.0;
}

CdnKeyFrame* CfcAnimationPathTool::KeyFrameFromCamera(CsgCamera* camera, double time) const {
  Cfc3DView* active = GetActive3DView();
  CsgCamera* source = camera ? camera : (active ? active->GetCamera() : nullptr);
  if (!source) return nullptr;
  double l, r, b, t, n, f;
  source->GetProjectionWindow(l, r, b, t, n, f);
  // The strip covers the bottom of the view's window, whether the window was
  // run on under it or not: the key frame keeps what the user sees above it.
  if (active && source == active->GetCamera() && active->GetViewportHeight() > 0 && active->GetVisibleHeight() > 0)
    b = t - (t - b) * double(active->GetVisibleHeight()) / active->GetViewportHeight();
  const PathKeyView seen = PathKeyViewOfWindow(l / n, r / n, b / n, t / n);
  const Quat rotation = PathQuatMultiply(PathQuatFromEuler(source->GetTransform().GetRotation()), seen.turn);
  const double focal = kPathFilmWidth / seen.height;
  const Vec position = source->PointToWorld({0, 0, 0});
  std::int32_t shot = -1;
  if (!camera && active && active->IsOnShot())
    if (CsgCamera* shotCamera = active->GetShotCamera()) shot = shotCamera->GetShotId();
  return new CdnKeyFrame(time, position, focal, rotation, 1.0, shot);
}

bool CfcAnimationPathTool::AppendKeyFrame(CsgCamera* camera) {
  if (!camera && !GetActive3DView()) return false;
  CdnAnimationKernel* animation = GetAnimationKernel();
  if (!animation) return false;
  const int n = animation->GetKeyFrameCount();
  const double time = n == 0 ? 0.0 : animation->GetKeyTime(n - 1) + GetKeyFrameGap();
  CdnKeyFrame* keyFrame = KeyFrameFromCamera(camera, time);
  if (!keyFrame) return false;
  const Vec position = keyFrame->position;
  animation->AddKeyFrame(keyFrame);
  AddPoint(CsgIntersectionElement(position));
  // A key frame from the view gets its picture and becomes the selected
  // one; those of the default path are pictured together by the caller.
  if (CfcThumbnailsView* strip = PathStrip()) {
    if (camera) {
      strip->RebuildKeyframeSlots();
    } else {
      CdnKeyFrame* added = animation->FindKeyFrameAt(time);
      strip->RefreshKeyframe(added);
      strip->SelectKeyFrame(added);
    }
  }
  return true;
}

bool CfcAnimationPathTool::InsertKeyFrameAfter(double time, CsgCamera* camera) {
  CdnAnimationKernel* animation = GetAnimationKernel();
  if (!animation) return false;
  CdnKeyFrame* keyFrame = KeyFrameFromCamera(camera, time + GetKeyFrameGap());
  if (!keyFrame) return false;
  const double at = keyFrame->time;
  animation->InsertKeyFrame(keyFrame);
  if (CfcThumbnailsView* strip = PathStrip()) {
    CdnKeyFrame* inserted = animation->FindKeyFrameAt(at);
    strip->RefreshKeyframe(inserted);
    strip->SelectKeyFrame(inserted);
  }
  ReloadPoints();
  return true;
}

bool CfcAnimationPathTool::CreateKeyFrame() {
  if (!GetActive3DView()) return false;
  CdnAnimationKernel* animation = GetAnimationKernel();
  CfcThumbnailsView* strip = PathStrip();
  if (animation && strip && strip->GetSelectedKeyframe() &&
      animation->GetKeyFrameCount() != strip->GetSelectedKeyframeIndex() + 1)
    return InsertKeyFrameAfter(strip->GetSelectedKeyframeTime(), nullptr);
  return AppendKeyFrame(nullptr);
}

bool CfcAnimationPathTool::UpdateSelectedKeyFrame() {
  CdnAnimationKernel* animation = GetAnimationKernel();
  CfcThumbnailsView* strip = PathStrip();
  if (!GetActive3DView() || !animation) return false;
  const double time = strip && strip->GetSelectedKeyframe() ? strip->GetSelectedKeyframeTime() : 0.0;
  CdnKeyFrame* target = animation->FindNearestKeyFrame(time);
  if (!target) return false;
  CdnKeyFrame* source = KeyFrameFromCamera(nullptr, target->time);
  if (!source) return false;
  animation->UpdateKeyFrame(target, source);
  delete source;
  if (strip) {
    strip->RefreshKeyframe(target);
    strip->SelectKeyFrame(target);
  }
  const std::int32_t selected = selectedIndex;
  ReloadPoints();
  selectedIndex = selected;
  return true;
}

bool CfcAnimationPathTool::DeleteKeyFrame(bool hovered) {
  CdnAnimationKernel* animation = GetAnimationKernel();
  if (!animation) return false;
  CfcThumbnailsView* strip = PathStrip();
  // Only the key frame the strip names goes: without one nothing is deleted.
  if (!strip || !(hovered ? strip->GetHoveredDeleteKeyframe() : strip->GetSelectedKeyframe())) return false;
  const double time = hovered ? strip->GetHoveredKeyframeTime() : strip->GetSelectedKeyframeTime();
  animation->DeleteKeyFrameAt(time);
  strip->SetSelectedKeyName(-1);
  strip->RebuildKeyframeSlots();
  selectedIndex = -1;
  ReloadPoints();
  return true;
}

bool CfcAnimationPathTool::DeleteAllKeyFrames() {
  CdnAnimationKernel* animation = GetAnimationKernel();
  if (!animation) return false;
  animation->DeleteAllKeyFrames();
  if (CfcThumbnailsView* strip = PathStrip()) {
    strip->SetSelectedKeyName(-1);
    strip->RebuildKeyframeSlots();
  }
  selectedIndex = -1;
  ReloadPoints();
  return true;
}

void CfcAnimationPathTool::ReloadPoints() {
  CfcCreatePointsTool::Activate();
  points.clear();
  for (const Key& key : GetKeys())
    if (key.keyFrame->time == key.timeMs) points.emplace_back(key.keyFrame->position);
  StopPlaybackTimer();
}

void CfcAnimationPathTool::StopPlaybackTimer() {
  PrepareTimer(kPlaybackTimer);
  StopTimer(kPlaybackTimer);
  pausing = false;
}

bool CfcAnimationPathTool::StopPlayback() {
  if (!playing) return false;
  TogglePlay(true);
  return true;
}

void CfcAnimationPathTool::TogglePlay(bool fromSelected) {
  CfcThumbnailsView* strip = PathStrip();
  if (playing) {
    StopPlaybackTimer();
    playing = false;
    OnPlaybackStopped();
    if (strip) strip->HideTimeCursor();
    return;
  }
  CdnAnimationKernel* animation = GetAnimationKernel();
  if (!animation || animation->GetKeyFrameCount() < 2) return;
  Cfc3DView* active = GetActive3DView();
  if (active && active->IsOnShot()) active->LeaveShot();
  const double duration = GetAnimationDuration();
  playbackFraction = 0;
  playing = true;
  if (fromSelected && strip && strip->GetSelectedKeyframe() && duration > 0)
    playbackFraction = strip->GetSelectedKeyframeTime() / duration;
  if (strip) strip->SetTimeCursor(duration * playbackFraction);
  if (active) active->Refresh();
  ShowPlaybackFrame();
  if (active) active->Refresh();
  if (CfcToolController* controller = GetController())
    if (controller->GetState() == CdnToolController::kExclusive) controller->ReturnToIdle();
  StartTimer(kPlaybackTimer, int(1000.0 / animation->frameRate), true);
  OnPlaybackStarted();
}

void CfcAnimationPathTool::OnTimer(std::int32_t id) {
  if (id != kPlaybackTimer || !playing) return;
  CdnAnimationKernel* animation = GetAnimationKernel();
  const double duration = GetAnimationDuration();
  if (!animation || duration <= 0) {
    TogglePlay(false);
    return;
  }
  if (pausing) {
    // The hold at a key frame is over: back to the frame interval.
    pausing = false;
    StartTimer(kPlaybackTimer, int(1000.0 / animation->frameRate), true);
  }
  playbackFraction += (1000.0 / animation->frameRate) / duration;
  if (playbackFraction >= 1) {
    playbackFraction = 1;
    ShowPlaybackFrame();
    playbackFraction = 0;
    StopPlaybackTimer();
    if (CfcThumbnailsView* strip = PathStrip()) strip->HideTimeCursor();
    playing = false;
    OnPlaybackStopped();
    return;
  }
  ShowPlaybackFrame();
}

void CfcAnimationPathTool::ApplyPathCamera(CsgCamera* camera, double t, Cfc3DView* shownIn) const {
  CdnAnimationKernel* animation = GetAnimationKernel();
  if (!camera || !animation) return;
  CsgTransformParams& transform = camera->GetTransform();
  const CdnVect3<double> current = transform.GetRotation();
  CdnVect3<double> angles = PathEulerFromQuat(animation->GetOrientationAt(t));
  angles = {PathNearestAngle(angles.x, current.x), PathNearestAngle(angles.y, current.y),
            PathNearestAngle(angles.z, current.z)};
  transform.SetRotation(angles);
  // A key frame holds where the camera is; an orbit leaves a rotation pivot
  // on the camera, which moves its origin away from its translation.
  const CdnVect3<double> offset = transform.TransformPoint({0, 0, 0}) - transform.GetTranslation();
  transform.SetTranslation(animation->GetPositionAt(t) - offset);
  if (!shownIn)
    if (Cfc3DView* active = GetActive3DView(); active && camera == active->GetCamera()) shownIn = active;
  // In a view, the key frame shows above the thumbnail strip.
  if (shownIn) camera->SetAspectRatio(shownIn->GetVisibleAspectRatio());
  CsgFreeCamEditor(camera).SetFocalWindow(animation->GetFocalLengthAt(t), kPathFilmWidth);
  if (shownIn) shownIn->RunWindowUnderStrip(*camera);
}

void CfcAnimationPathTool::ShowPlaybackFrame() {
  Cfc3DView* active = GetActive3DView();
  if (!active) return;
  const double t = GetAnimationDuration() * playbackFraction;
  // The key-frame row keeps the play cursor in sight.
  if (CfcThumbnailsView* strip = active->GetThumbnailsView()) strip->MoveTimeCursor(t);
  ApplyPathCamera(active->GetCamera(), t);
  active->Refresh();
  if (nearKeyFrame && playing && playbackFraction < 1) {
    // Hold the frame of a key frame's photo on the playback timer.
    nearKeyFrame = false;
    pausing = true;
    StartTimer(kPlaybackTimer, keyPauseMs, true);
  }
}

void CfcAnimationPathTool::SetHoverIndex(int index) {
  if (index == hoverIndex) return;
  hoverIndex = index;
  if (Cfc3DView* active = GetActive3DView()) active->Refresh();
}

bool CfcAnimationPathTool::AcceptsEvent(CdnToolEvent& event) {
  if (event.key == Qt::Key_Escape) return playing;
  return CfcTool::AcceptsEvent(event);
}

void CfcAnimationPathTool::OnButtonDown(CdnToolEvent& event) {
  const std::uint32_t flags = event.flags;
  if ((flags & kToolCtrl) && (flags & kToolRightButton) && !(flags & (kToolShift | kToolAlt))) {
    if (!playing) AppendKeyFrame(nullptr);
    return;
  }
  auto* view = dynamic_cast<Cfc3DView*>(event.GetView());
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  if (!ctx) return;
  m_snap.Snap(ctx->FlipY(CdnVect2<int>{event.x, event.y}), ctx, &pressPoint);
  view->Refresh();
}

void CfcAnimationPathTool::OnButtonUp(CdnToolEvent& event) {
  m_snappingMenu.Close();
  CfcThumbnailsView* strip = PathStrip();
  const std::int32_t before = selectedIndex;
  if (strip) strip->SetPressedName(0);
  if (hoverIndex < 0) {
    if (strip) strip->SelectKeyFrame(nullptr);
    selectedIndex = -1;
  } else {
    const std::vector<Key> keys = GetKeys();
    if (std::size_t(hoverIndex) < keys.size()) {
      selectedIndex = hoverIndex;
      if (strip) strip->SelectKeyFrame(keys[std::size_t(hoverIndex)].keyFrame);
    }
  }
  CfcTool::OnButtonUp(event);
  if (selectedIndex != before)
    if (auto* view = dynamic_cast<Cfc3DView*>(event.GetView())) view->Refresh();
}

void CfcAnimationPathTool::OnKeyDown(CdnToolEvent& event) {
  if (event.key != Qt::Key_Escape || !playing) return;
  TogglePlay(false);
  if (auto* view = dynamic_cast<Cfc3DView*>(event.GetView())) view->Refresh();
}

void CfcAnimationPathTool::Activate() {
  if (CfcScene* scene = m_editor.Scene()) scene->ClearSelection();
  playbackFraction = 0;
  playing = false;
  nearKeyFrame = false;
  if (CdnAnimationKernel* animation = GetAnimationKernel()) animation->RebuildPath();
  ReloadPoints();
}

void CfcAnimationPathTool::Deactivate() {
  if (playing) {
    StopPlaybackTimer();
    playing = false;
    if (CfcThumbnailsView* strip = PathStrip()) strip->HideTimeCursor();
  }
  CfcCreatePointsTool::Deactivate();
}

void CfcAnimationPathTool::Draw(CdnView* view) {
  // During playback the photo of the nearest key frame fades in and out.
  DrawExtra(view);
  auto* view3d = dynamic_cast<Cfc3DView*>(view);
  CsgDrawContext* ctx = view3d ? view3d->GetDrawContext() : nullptr;
  if (!dynamic_cast<CfcToolView*>(view) || !ctx || !ctx->GetDrawAnimationPath()) return;
  CdnAnimationKernel* animation = GetAnimationKernel();
  if (animation && animation->GetKeyFrameCount() > 0) {
    const double duration = GetAnimationDuration();
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    glDisable(GL_BLEND);
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(4);
    glColor3ub(2, 2, 180);
    glBegin(GL_LINE_STRIP);
    for (double t = 0; t < duration; t += 50) {
      const Vec p = animation->GetPositionAt(t);
      glVertex3d(p.x, p.y, p.z);
    }
    const Vec last = animation->GetPositionAt(duration);
    glVertex3d(last.x, last.y, last.z);
    glEnd();
    glPopAttrib();
  }
  CfcCreatePointsTool::Draw(view);
}

void CfcAnimationPathTool::DrawExtra(CdnView* view) {
  if (!playing || !dynamic_cast<CfcToolView*>(view)) return;
  CdnAnimationKernel* animation = GetAnimationKernel();
  if (!animation) return;
  const double t = GetAnimationDuration() * playbackFraction;
  const int d = animation->FindNearestKeyFrameIndex(t);
  CdnKeyFrame* keyFrame = animation->GetKeyFrame(d);
  if (!keyFrame || keyFrame->tag == -1) return;
  CfcEditorKernel* kernel = m_editor.Kernel();
  CsgCamera* shotCamera = kernel ? kernel->Scene().FindCameraOfShot(keyFrame->tag) : nullptr;
  if (!shotCamera) return;
  const double tk = keyFrame->time;
  nearKeyFrame = std::fabs(tk - t) < 0.01;
  const double a = std::min(1.0, 2 * std::sqrt(std::fabs(tk - t) / (GetKeyFrameGap() / 2)));
  auto* view3d = dynamic_cast<Cfc3DView*>(view);
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4d(1, 1, 1, 1 - a);
  glPushMatrix();
  glMultMatrixd(shotCamera->GetWorldMatrix().Data());
  if (CsgDrawContext* ctx = view3d ? view3d->GetDrawContext() : nullptr) shotCamera->DrawContents(ctx, nullptr);
  glPopMatrix();
  glPopAttrib();
}

}  // namespace tools
}  // namespace zp
