/*
 * Keeps a view camera in step with either a free viewpoint or one photo's camera, and draws the
 * editor's scene through it. BindShotCamera copies a photo camera into the view camera, SetOnShot
 * records whether the view stands at that photo, and EnterShot, LeaveShot and the flight timer
 * move between the two states. The camera's projection window and m_windowInset describe one thing
 * together, so code that changes one must keep the other in step. Notifications and timers change
 * this state and schedule an update; paintGL then adapts the window to the thumbnail strip and
 * draws the layers.
 */
#include "editor/Cfc3DView.h"

#include "database/elements/CdnDatabase.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcMenuBar.h"
#include "editor/CfcScene.h"
#include "editor/IfcEditorTools.h"
#include "editor/CfcThumbnailsView.h"
#include "editor/CfcViewSplitter.h"
#include "editor/IfcDocumentCommands.h"
#include "framework/qt/CdnQglPort.h"
#include "kernel/main/CdnKernelNotifiers.h"
#include "kernel/scenegraph/CsgKernel.h"
#include "preferences/CdnPreferences.h"
#include "preferences/CdnPreferencesNotifiers.h"
#include "database/elements/CdnShot.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgCubicCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/cameras/CsgPhotoLoader.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/nodes/CsgNotifiers.h"
#include "toolcore/CfcCameraTool.h"
#include "toolcore/CfcViewTransition.h"

#include <QtCore/QMimeData>
#include <QtCore/QTime>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QColor>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QFontMetrics>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace zp {
inline namespace editor {
namespace {

// Sets the alpha of every pixel of the frame to one. Qt composes the view's
// frame as premultiplied colour: the alpha that the clear and the blended
// drawing leave below one would let the window show through the view, and a
// grab of the widget would wrap the colours that exceed their alpha.
void MakeFramebufferOpaque() {
  // The scissor switch, colour mask and clear colour belong to these two attribute groups, so the
  // pop gives the caller its own values back. With the scissor test left on, the clear would reach
  // only part of the frame.
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glPopAttrib();
}

// The projection window's top part, its share 1 - inset of the height
// (inset: the share below it, under the strip).
void CutWindowAbove(CsgCamera& camera, double inset) {
  // The top edge stays fixed and the bottom rises: with t = 1, b = -1 and inset 0.2 the new bottom
  // is 1 - 2 * 0.8 = -0.6.
  if (inset <= 0) return;
  double l, r, b, t, n, f;
  camera.GetProjectionWindow(l, r, b, t, n, f);
  camera.SetProjectionWindow(l, r, t - (t - b) * (1.0 - inset), t, n, f);
}

// The window run on downwards until its height is the share 1 - inset of
// the whole.
void RunWindowOnBelow(CsgCamera& camera, double inset) {
  // Inverse of CutWindowAbove for the same inset: t = 1, b = -0.6 and inset 0.2 give 1 - 1.6 / 0.8
  // = -1. The inset must stay below 1 because of the division; GetStripCover's limit of half the
  // height keeps it at 0.5 or less.
  if (inset <= 0) return;
  double l, r, b, t, n, f;
  camera.GetProjectionWindow(l, r, b, t, n, f);
  camera.SetProjectionWindow(l, r, t - (t - b) / (1.0 - inset), t, n, f);
}

// Compares the four edges exactly, so it recognises a window that was copied and not one that was
// recomputed to nearly the same values. The near and far planes are read but do not count.
bool SameWindow(const CsgCamera& a, const CsgCamera& b) {
  double al, ar, ab, at, an, af, bl, br, bb, bt, bn, bf;
  a.GetProjectionWindow(al, ar, ab, at, an, af);
  b.GetProjectionWindow(bl, br, bb, bt, bn, bf);
  return al == bl && ar == br && ab == bb && at == bt;
}

}  // namespace

std::array<double, 4> Cfc3DView::s_clearColour{0.0, 0.0, 0.0, 0.0};

// Without preferences the previous colour stays. Channels are scaled from 0..255 to 0..1, so 51
// becomes 0.2. The alpha of 0 holds only during drawing, since paintGL ends by making the frame
// opaque.
void Cfc3DView::ReadClearColour() {
  CdnPreferences* preferences = EditorPreferences();
  if (!preferences) return;
  const CdnColour colour = preferences->Get3DBackgroundColor();  // stored blue, green, red
  s_clearColour = {colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, 0.0};
}

CfcScene* Cfc3DView::EditorScene() const {
  CfcApp* window = EditorWindow();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  return kernel ? &kernel->Scene() : nullptr;
}

// The photo navigator's neighbours follow the view's photo.
void Cfc3DView::RefreshNavigator(bool afterFlight) const {
  CfcApp* window = EditorWindow();
  if (IfcEditorTools* tools = window ? window->GetEditorTools() : nullptr) tools->RefreshPhotoNavigator(afterFlight);
}

Cfc3DView::Cfc3DView(QWidget* parent, QWidget* shareWidget, const CfcEditorContext& editor)
    : CfcToolView(parent, shareWidget, editor) {
  setObjectName(QStringLiteral("Cfc3DView"));
  m_snapEvent.SetSnapKinds(CfcSnapEvent::kFaces);
  m_strip = std::make_unique<CfcThumbnailsView>(editor);
  m_strip->SetView(this);
  Subscribe(CsgNotifier::kType, CsgAddEntityNotifier::kSubId);
  Subscribe(CsgNotifier::kType, CsgRemoveEntityNotifier::kSubId);
  Subscribe(CsgNotifier::kType, CsgUpdateEntityNotifier::kSubId);
  Subscribe(CsgNotifier::kType, CtxUVChangedNotifier::kSubId);
  Subscribe(CsgNotifier::kType, CsgSplatBeginNotifier::kSubId);
  Subscribe(CsgNotifier::kType, CsgSplatEndNotifier::kSubId);
  Subscribe(kRedrawSuspendNotification, RedrawSuspended);
  Subscribe(kRedrawSuspendNotification, RedrawResumed);
  Subscribe(kDatabaseNotification, DatabaseEmptied);
  Subscribe(kDatabaseNotification, DatabaseBeforeEmpty);
  Subscribe(kPreferencesNotifierType, Cdn3DPrefsChangeNotifier::kSubId);
  Subscribe(CsgNotifier::kType, CsgCalibrationNotifier::kSubId);
  Subscribe(CsgNotifier::kType, CsgWorldSpaceChangedNotifier::kSubId);
  Subscribe(CsgNotifier::kType, kSceneRepaintSubId);
  ReadClearColour();

  // The camera has to exist before the draw context, which is constructed with a pointer to it.
  // The size is still unknown here, so GetAspectRatio yields 1.0 until resizeGL runs.
  m_camera = std::make_unique<CsgCamera>();
  m_camera->GetTransform().SetTranslation({0.0, 0.0, 10.0});
  CsgFreeCamEditor(m_camera.get()).SetAspectRatio(GetAspectRatio());
  m_context = std::make_unique<CsgDrawContext>(m_camera.get());
  m_context->SetPort(this);
  m_context->SetDrawLocatorLabels(false);
  m_context->SetDrawMarkers(true);
  m_context->SetSnappingTolerance(10);
  m_context->SetUseDisplayLists(true);
  CsgDrawContext::SetApplyToAllViews(true);
  ApplyDisplayPreferences();

  // Needs both the camera and the context made above: it puts a fresh free camera in place and
  // also gives the context its scene camera, which the lines above have not set.
  BindShotCamera(nullptr);
  m_context->MarkNeedsRebuild();
  update();

  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  setAcceptDrops(true);
  setMinimumSize(1, 1);
  m_painted = false;
  m_showPaintTime = false;

  // Runs only between the splat begin and end notifications, repainting the view at each timeout.
  // The view is its Qt parent and deletes it.
  m_updateTimer = new QTimer(this);
  connect(m_updateTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

Cfc3DView::~Cfc3DView() {
  // The scene's texture pool must not keep releasing through a dead view;
  // the next view that draws the scene takes over.
  if (CfcScene* scene = EditorScene())
    if (CdnTexturePool* store = scene->GetTextureStore(); store && store->GetPort() == this) store->SetPort(nullptr);
  // The draw context's GL objects are released in the view's GL context.
  const bool current = context() != nullptr;
  if (current) makeCurrent();
  // The context goes before the camera because it was given a raw pointer to that camera.
  m_context.reset();
  if (current) doneCurrent();
  m_camera.reset();
  if (m_updateTimer) m_updateTimer->stop();
}

double Cfc3DView::GetAspectRatio() const {
  if (m_width == -1 || m_height == -1 || m_height == 0) return 1.0;
  return static_cast<double>(m_width) / m_height;
}

double Cfc3DView::GetVisibleAspectRatio() const {
  const int visible = GetVisibleHeight();
  if (m_width == -1 || m_height == -1 || visible <= 0) return 1.0;
  return static_cast<double>(m_width) / visible;
}

int Cfc3DView::GetStripCover() const {
  // The strip is drawn over a view bound to a photo (DrawThumbnails).
  if (!m_strip || !m_shotCamera || m_shotCamera->GetShotId() == -1) return 0;
  if (!m_context || !m_context->GetDrawThumbnails() || m_height <= 1) return 0;
  // The height is brought up to date before it is read, so the callers that derive an aspect or an
  // inset from it work with the present strip.
  m_strip->UpdateStripHeight();
  // The strip counts for at most half the view: a 400 pixel strip in a 600 pixel view covers 300.
  // The visible part therefore never shrinks to nothing.
  return std::clamp(m_strip->GetStripHeight(), 0, m_height / 2);
}

double Cfc3DView::StripInset() const {
  // A strip covering 120 of 800 pixels gives 0.15. A view camera that carries no photo id has no
  // inset, whatever the strip does.
  return m_height > 0 && m_camera && m_camera->GetShotId() != -1 ? double(GetStripCover()) / m_height : 0.0;
}

// Cuts with the inset the window was last stored with and runs on with the present one, which is
// how a changed strip height is absorbed. With a stored inset of 0.2 and a new one of 0.1, a
// window from 1 to -1 is cut to -0.6, and if the edit leaves it alone it ends at 1 - 1.6 / 0.9,
// about -0.78. The callback must not keep the editor, which lives only for this call.
void Cfc3DView::EditVisibleWindow(const std::function<void(CsgShotCamEditor&)>& edit) {
  if (!m_camera) return;
  const double inset = StripInset();
  CutWindowAbove(*m_camera, m_windowInset);
  m_camera->SetAspectRatio(GetVisibleAspectRatio());
  CsgShotCamEditor editor(m_camera.get());
  edit(editor);
  RunWindowOnBelow(*m_camera, inset);
  m_camera->SetAspectRatio(GetAspectRatio());
  m_windowInset = inset;
}

void Cfc3DView::RunWindowUnderStrip(CsgCamera& camera) {
  // Reads the strip's cover directly, without StripInset's test of the view camera, because the
  // camera passed in may be another one than the view's.
  const double inset = m_height > 0 ? double(GetStripCover()) / m_height : 0.0;
  RunWindowOnBelow(camera, inset);
  camera.SetAspectRatio(GetAspectRatio());
  if (&camera == m_camera.get()) {
    m_windowInset = inset;
    return;
  }
  // A photo camera made ready for the view (a flight's target): binding it
  // with that window keeps it as the view's.
  m_preparedCamera = &camera;
  // The window is recorded after it was run on, in the order left, right, bottom, top.
  // BindShotCamera compares these exact values to tell whether the camera still has the window
  // prepared here.
  m_preparedInset = inset;
  double n, f;
  camera.GetProjectionWindow(m_preparedWindow[0], m_preparedWindow[1], m_preparedWindow[2], m_preparedWindow[3], n, f);
}

void Cfc3DView::FollowStripInset() {
  if (!m_camera || m_camera->GetShotId() == -1) {
    m_windowInset = 0.0;
    return;
  }
  // Off the photo the window is the user's navigation's.
  if (!m_onShot) return;
  // A flight poses the camera itself; it ends with the target's window.
  const CfcViewTransition& flight = CfcViewTransition::Get();
  if (flight.IsRunning() && flight.GetView() == this) return;
  // This runs at each paint, so an unchanged inset must end here; otherwise the window would be
  // cut and run on again for every frame and gather rounding errors.
  if (std::fabs(StripInset() - m_windowInset) < 1e-9) return;
  const double aspect = GetVisibleAspectRatio();
  EditVisibleWindow([aspect](CsgShotCamEditor& editor) { editor.SetAspectRatio(aspect); });
}

// The assignment destroys the old camera while the context still points to it, so nothing may draw
// before SetCamera. Pointers obtained earlier from GetCamera are invalid afterwards.
void Cfc3DView::ReplaceCamera(std::unique_ptr<CsgCamera> camera) {
  m_camera = std::move(camera);
  m_context->SetCamera(m_camera.get());
}

// The photo camera is kept as a raw pointer and must outlive the binding; the view draws with its
// own copy. Binding a photo does not set the on-shot flag, which is left to EnterShot or to a
// SetOnShot call by the caller, whereas passing null clears it here.
void Cfc3DView::BindShotCamera(CsgCamera* shotCamera) {
  if (m_strip) m_strip->SetHoveredShot(-1);
  if (!shotCamera) {
    if (m_camera && m_context) {
      auto fresh = std::make_unique<CsgCamera>();
      fresh->GetTransform().SetTranslation({0.0, 0.0, 10.0});
      ReplaceCamera(std::move(fresh));
      // The context always has a scene camera: the free view's own.
      m_context->SetSceneCamera(m_camera.get());
    }
    m_shotCamera = nullptr;
    m_windowInset = 0.0;
    if (m_camera) {
      m_camera->SetName(CdnString());
      CsgFreeCamEditor(m_camera.get()).SetAspectRatio(GetAspectRatio());
    }
    SetOnShot(false);
    m_hasShot = false;
    return;
  }
  if (!m_context || !m_camera) return;
  // A photo camera given the view's own window (to lock onto it as it is
  // shown) keeps it as the view had it; any other window is its own.
  const bool viewWindow = SameWindow(*shotCamera, *m_camera);
  double l, r, b, t, n, f;
  shotCamera->GetProjectionWindow(l, r, b, t, n, f);
  // The same camera is not enough: its window may have been changed since it was prepared, and
  // then m_preparedInset no longer describes it. The record is cleared right after, so one
  // preparation serves one binding at most.
  const bool prepared = shotCamera == m_preparedCamera && l == m_preparedWindow[0] && r == m_preparedWindow[1] &&
                        b == m_preparedWindow[2] && t == m_preparedWindow[3];
  m_preparedCamera = nullptr;
  m_shotCamera = shotCamera;
  // Set on the photo camera before it is copied, so that an ordinary photo's view camera takes the
  // distance over. The panorama copy replaces it with 0.1.
  ResetPivotDistance(shotCamera);
  if (auto* cubic = dynamic_cast<CsgCubicCamera*>(shotCamera)) {
    auto copy = std::make_unique<CsgCubicCamera>();
    *copy = *cubic;
    copy->SetTargetDistance(0.1);
    ReplaceCamera(std::move(copy));
  } else {
    // A panorama's camera object cannot serve an ordinary photo: the dynamic_cast tests in this
    // class would go on treating the view as a panorama.
    if (dynamic_cast<CsgCubicCamera*>(m_camera.get())) {
      auto plain = std::make_unique<CsgCamera>();
      plain->GetTransform().SetTranslation({0.0, 0.0, 10.0});
      ReplaceCamera(std::move(plain));
    }
    *m_camera = *shotCamera;
  }
  m_context->SetSceneCamera(shotCamera);
  // When the window is kept, only the aspect is set. A window equal to the view's own leaves
  // m_windowInset as it was, while a prepared one brings its recorded inset. In the other branch
  // the window belongs to the photo camera and has no part under the strip, hence 0.
  if ((viewWindow || prepared) && !dynamic_cast<CsgCubicCamera*>(m_camera.get())) {
    m_camera->SetAspectRatio(GetAspectRatio());
    if (prepared) m_windowInset = m_preparedInset;
  } else {
    CsgFreeCamEditor(m_camera.get()).SetAspectRatio(GetAspectRatio());
    m_windowInset = 0.0;
  }
  m_hasShot = true;
  RefreshNavigator(false);
}

void Cfc3DView::SetOnShot(bool on) {
  m_onShot = on;
  if (m_context) m_context->SetViewLocked(on);
  StopTimer(11);
  if (CfcScene* scene = EditorScene()) scene->SetMessageFade(0);
}

void Cfc3DView::EnterShot() {
  if (!m_shotCamera) return;
  // Entering a photo ends a flight of the view and its ticks: the next tick
  // of a flight ended elsewhere would unlock the view again.
  CfcViewTransition& flight = CfcViewTransition::Get();
  if (flight.IsRunning() && flight.GetView() == this) flight.Stop();
  StopTimer(99);
  // A view that looked elsewhere (free, or just bound to the photo with the
  // window it carried) shows the whole photo; one already on its photo
  // keeps its zoom.
  const bool fit = !m_onShot && !dynamic_cast<CsgCubicCamera*>(m_camera.get());
  SetOnShot(true);
  AlignToShot(true);
  // Fitting follows AlignToShot because that call puts back the image window the view had before,
  // which would undo the fit.
  if (fit) EditVisibleWindow([](CsgShotCamEditor& editor) { editor.FitImage(); });
  Refresh();
}

void Cfc3DView::LeaveShot() {
  CfcViewTransition::Get().Stop();
  // The photo stays bound when the view leaves it, so EnterShot can return to the same one.
  if (!m_shotCamera || !m_camera->IsCalibratedOrFree()) return;
  SetOnShot(false);
  RefreshNavigator(false);
  Refresh();
}

void Cfc3DView::AlignToShot(bool restore) {
  if (!restore || !m_shotCamera || !m_camera) {
    RefreshNavigator(false);
    return;
  }
  // The image window and the rotation are saved before the photo's transform replaces the view's.
  // The rotation is put back only for a panorama, where the viewing direction is the user's and
  // the photo supplies just the position.
  double l, r, b, t;
  m_camera->GetImageWindow(l, r, b, t);
  const CdnVect3<double> rotation = m_camera->GetTransform().GetRotation();
  m_camera->GetTransform() = m_shotCamera->GetTransform();
  // The window is put back: only the aspect is the view's.
  m_camera->SetAspectRatio(GetAspectRatio());
  if (dynamic_cast<CsgCubicCamera*>(m_camera.get())) m_camera->GetTransform().SetRotation(rotation);
  m_camera->SetImageWindow(l, r, b, t);
  RefreshNavigator(false);
}

void Cfc3DView::ResetPivotDistance(CsgCamera* camera) {
  if (!camera) return;
  // The origin's distance is measured in camera space and then carried back to world space as a
  // direction. For an unrotated, unscaled camera at (0, 0, 10) the origin is at (0, 0, -10), so d
  // and the target distance are both 10. A camera standing on the origin gets 1.0. The result also
  // goes to the static pivot distance that all camera tools share.
  const CdnVect3<double> origin = camera->PointFromWorld({0.0, 0.0, 0.0});
  const double d = std::sqrt(origin.x * origin.x + origin.y * origin.y + origin.z * origin.z);
  const CdnVect3<double> v = camera->DirectionToWorld({0.0, 0.0, -d});
  const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  camera->SetTargetDistance(length <= 1e-10 ? 1.0 : length);
  CfcCameraTool::s_pivotDistance = camera->GetTargetDistance();
}

void Cfc3DView::FrameBox(const CdnBox3D& box, bool wholePhoto) {
  if (!m_camera || !m_camera->IsCalibratedOrFree()) return;
  // Only a locked photo goes through the window edit. Elsewhere the free camera itself is made to
  // frame the box, and wholePhoto has no effect.
  if (m_onShot && m_camera->GetShotId() != -1) {
    EditVisibleWindow([&](CsgShotCamEditor& editor) {
      if (wholePhoto)
        editor.FitImage();
      else
        editor.FrameBox(box);
    });
  } else {
    CsgFreeCamEditor(m_camera.get()).FrameBox(box);
  }
  Refresh();
}

void Cfc3DView::ResetShotZoom() {
  if (!m_camera) return;
  CfcScene* scene = EditorScene();
  CdnDatabase* db = scene ? scene->GetDatabase() : nullptr;
  CdnShot* shot = db ? db->GetShot(m_camera->GetShotId()) : nullptr;
  // A shot that cannot be found counts as an ordinary one and is fitted. For the others, a focal
  // length of 16 with a window of 32 gives 2 * atan(16 / 16) = 90 degrees.
  const bool plane = !shot || shot->GetKind() == ShotPlane;
  // A free camera has no part under the strip, so it is edited directly, without cutting and
  // running on.
  if (m_camera->GetShotId() == -1) {
    CsgShotCamEditor editor(m_camera.get());
    plane ? editor.FitImage() : editor.SetFocalWindow(16.0, 32.0);
  } else {
    EditVisibleWindow(
        [plane](CsgShotCamEditor& editor) { plane ? editor.FitImage() : editor.SetFocalWindow(16.0, 32.0); });
  }
  Refresh();
}

void Cfc3DView::ResetView() {
  BindShotCamera(nullptr);
  m_context->MarkNeedsRebuild();
  update();
}

void Cfc3DView::Redraw() { update(); }

void Cfc3DView::StartTimer(std::int32_t timerId, int milliseconds) {
  CdnTimersOwner::StartTimer(timerId, milliseconds, true);
}

// The base class must be named here: an unqualified call would find this method again and recurse
// without end.
void Cfc3DView::StopTimer(std::int32_t timerId) { CdnTimersOwner::StopTimer(timerId); }

void Cfc3DView::OnTimer(std::int32_t timerId) {
  switch (timerId) {
    case 1: Refresh(); break;
    case 11: {
      CfcScene* scene = EditorScene();
      // The fade drops by 5 a tick: from 20 it takes four ticks to reach 0, and the fifth stops
      // the timer.
      if (scene && scene->GetMessageFade() > 0)
        scene->SetMessageFade(scene->GetMessageFade() - 5);
      else
        StopTimer(11);
      Refresh();
      break;
    }
    case 99: {
      CfcViewTransition& flight = CfcViewTransition::Get();
      // Parameters 0.05 .. 1 pose the camera; the tick past 1 ends the flight.
      if (flight.IsRunning()) {
        flight.Step();
        if (flight.Apply(*m_camera)) {
          Refresh();
          break;
        }
      }
      SetOnShot(false);
      // Binding may replace the view camera object, so the flight's final pose is applied again to
      // the new one at parameter 1. The on-shot flag is set after that, since binding leaves it
      // alone.
      if (CsgCamera* target = flight.GetTarget()) {
        BindShotCamera(target);
        flight.Apply(*m_camera, 1.0);
        SetOnShot(true);
        UpdateThumbnails(target->GetShotId());
      } else {
        if (m_onShot) {
          SetOnShot(false);
          AlignToShot(false);
        }
        // The flight's window is its own, made for the whole view.
        m_windowInset = 0.0;
      }
      RefreshNavigator(true);
      CdnApplication::RestartIdleTimer();
      // The flight is stopped only once its target and final pose have been used, and before
      // FollowStripInset, which returns early while a flight of this view is running.
      flight.Stop();
      StopTimer(99);
      FollowStripInset();
      Refresh();
      break;
    }
    default: break;
  }
}

void Cfc3DView::OnNotify(CdnNotifier* notifier) {
  if (!notifier) return;
  const std::int32_t type = notifier->GetType(), sub = notifier->GetSubId();
  if (type == kRedrawSuspendNotification) {
    if (sub == RedrawSuspended) {
      // Suspension holds back only the update at the end of this method; camera and colour changes
      // are still carried out. The resume then brings the picture up to date with a single
      // repaint, and a resume without a suspension does nothing.
      m_redrawSuspended = true;
    } else if (sub == RedrawResumed && m_redrawSuspended) {
      m_redrawSuspended = false;
      update();
    }
    return;
  }
  if (type == kDatabaseNotification && (sub == DatabaseEmptied || sub == DatabaseBeforeEmpty)) {
    // A flight leaves with the photo cameras it flies from and to.
    CfcViewTransition& flight = CfcViewTransition::Get();
    // A flight that has no view is ended too, as it may hold the same photo cameras. Unbinding
    // next drops this view's raw pointer to its photo camera.
    if (flight.GetView() == this || !flight.GetView()) flight.Stop();
    BindShotCamera(nullptr);
    m_context->MarkNeedsRebuild();
    update();
    CsgPhotoLoader::GetInstance().Clear();
    return;
  }
  if (type == CsgNotifier::kType) {
    switch (sub) {
      case CsgSplatBeginNotifier::kSubId: m_updateTimer->start(10); return;
      case CsgSplatEndNotifier::kSubId: m_updateTimer->stop(); return;
      case CsgUpdateEntityNotifier::kSubId: return;
      case CsgAddEntityNotifier::kSubId:
      case CsgRemoveEntityNotifier::kSubId:
      case kSceneRepaintSubId:
      case CtxUVChangedNotifier::kSubId: break;
      case CsgCalibrationNotifier::kSubId:
      case CsgWorldSpaceChangedNotifier::kSubId:
        // A locked view takes the recalibrated photo camera over as a whole. The image window is
        // saved before the copy and put back after it, so the user keeps the zoom and position
        // within the photo.
        if (m_shotCamera && m_shotCamera->GetShotId() != -1 && m_onShot) {
          double l, r, b, t;
          m_camera->GetImageWindow(l, r, b, t);
          SetOnShot(true);
          *m_camera = *m_shotCamera;
          // The copied window is the photo camera's own, with nothing under the strip.
          // FollowStripInset finds the difference at the next paint and runs the window on again.
          m_windowInset = 0.0;
          AlignToShot(true);
          m_camera->SetImageWindow(l, r, b, t);
          ResetPivotDistance(m_shotCamera);
        }
        if (CfcScene* scene = EditorScene()) scene->UpdateDrawing(m_context.get());
        break;
      default: return;
    }
  } else if (type == kPreferencesNotifierType && sub == Cdn3DPrefsChangeNotifier::kSubId) {
    ReadClearColour();
  } else {
    return;
  }
  if (!m_redrawSuspended) update();
}

void Cfc3DView::ApplyDisplayPreferences() {
  CdnPreferences* preferences = EditorPreferences();
  if (!preferences || !m_context) return;
  m_context->SetDrawCameras(preferences->GetDisplayCameras());
  m_context->SetDrawGrid(preferences->GetDisplayGrid());
  m_context->SetDrawSplats(preferences->GetDisplaySplat());
  m_context->SetDrawAutoLocators(preferences->GetDisplayPoints());
  CfcApp* window = EditorWindow();
  if (CdnDataServer* server = window ? window->GetDataServer() : nullptr) {
    // These four items match the four switches set above. Without an editor window or its data
    // server, the context is still updated and only this refresh is left out.
    for (std::int32_t item : {CsgKernel::kDrawCamerasItem, CsgKernel::kDrawGridItem, CsgKernel::kDrawSplatsItem,
                              CsgKernel::kDrawAutomaticPointsItem})
      server->Refresh(item, 31);
  }
}

void Cfc3DView::ClearBackground() {
  // Reading the preferences at each clear makes a new background colour appear with the next
  // paint, whichever view stored the shared colour last.
  ReadClearColour();
  glClearColor(static_cast<GLfloat>(s_clearColour[0]), static_cast<GLfloat>(s_clearColour[1]),
               static_cast<GLfloat>(s_clearColour[2]), static_cast<GLfloat>(s_clearColour[3]));
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void Cfc3DView::DrawThumbnails(int, int, const std::vector<int>&, int) {
  // The strip belongs to a view bound to a photo.
  if (!m_strip || !m_shotCamera || m_shotCamera->GetShotId() == -1) return;
  if (!m_context || !m_context->GetDrawThumbnails()) return;
  if (const IfcDocumentCommands* commands = IfcDocumentCommands::Get(); commands && commands->IsProjectInState5()) return;
  m_strip->SetView(this);
  m_strip->SetCurrentShot(m_shotCamera->GetShotId());
  std::vector<int> hits;
  // Painting and picking share Paint: the last argument is false here and true in PickThumbnails,
  // which also passes the pick point.
  m_strip->Paint(m_width, m_height, 0, 0, hits, false);
}

int Cfc3DView::PickThumbnails(int x, int y, std::vector<int>& hits) {
  // Emptied before the early return, so a caller never sees hits from an earlier pick.
  hits.clear();
  if (!m_strip || !m_shotCamera || m_shotCamera->GetShotId() == -1 || m_width <= 0) return 0;
  // Picking runs outside paintGL, so the GL context has to be made current for it and released
  // afterwards.
  makeCurrent();
  m_strip->SetView(this);
  m_strip->SetCurrentShot(m_shotCamera->GetShotId());
  const int name = m_strip->Paint(m_width, m_height, x, y, hits, true);
  doneCurrent();
  return name;
}

void Cfc3DView::UpdateThumbnails(int) { update(); }

void Cfc3DView::DrawTopLeftText(double x, double y, const QString& text, const QColor& colour) {
  const QColor kept = m_textColour;
  m_textColour = colour;
  // DrawWindowText counts y from the bottom: 30 from the top of an 800 pixel view becomes 770. The
  // member colour is changed only for this call and then restored.
  DrawWindowText(x, m_height - y, text);
  m_textColour = kept;
}

QRect Cfc3DView::TopLeftTextRect(double x, double y, const QString& text) const {
  const QFontMetrics metrics(GetFont());
  // The input is in device pixels and the result in widget pixels, so at a ratio of 2 the point
  // (4, 80) becomes (2, 40). boundingRect is relative to the baseline, so most of the rectangle
  // lies above that point.
  const QPointF base(x / devicePixelRatioF(), y / devicePixelRatioF());
  return metrics.boundingRect(text).translated(qRound(base.x()), qRound(base.y()));
}

double Cfc3DView::ToolStatusTextBaseline(const QString& text) const {
  const double baseline = 2 + 2.5 * QFontMetrics(GetFont()).height();
  const CfcApp* window = GetMainWindow();
  const CfcMenuBar* bar = window ? window->GetMenuBar() : nullptr;
  if (!bar || !bar->isVisible() || !isVisible() || text.isEmpty()) return baseline;
  // The bar's corner goes through global coordinates because the bar need not be a child of this
  // view.
  const QRect covered(mapFromGlobal(bar->mapToGlobal(QPoint(0, 0))), bar->size());
  const QRect shown = TopLeftTextRect(2, baseline, text).united(TopLeftTextRect(3, baseline + 1, text));
  // QRect::bottom() is the last covered row, hence the + 1. At a ratio of 1, a bar ending at row
  // 49 and text starting at row 30 move the baseline by 49 + 1 - 30 + 2 = 22. The shift is found
  // in widget pixels and scaled because the baseline is in device pixels.
  if (!covered.intersects(shown)) return baseline;
  // Below the bar, with the gap the text keeps from the view's top.
  return baseline + (covered.bottom() + 1 - shown.top() + 2) * devicePixelRatioF();
}

void Cfc3DView::enterEvent(QEnterEvent* event) {
  CfcToolView::enterEvent(event);
  RefreshNavigator(false);
}

bool Cfc3DView::HandleDrag(QDropEvent* event, bool drop) {
  const QMimeData* data = event->mimeData();
  if (!data || !data->hasUrls() || data->urls().isEmpty()) {
    event->ignore();
    return false;
  }
  const QUrl url = data->urls().first();
  // A local file's path (the URL's "file:///" taken off).
  QString text = url.isLocalFile() ? url.toLocalFile() : url.toString();
  // An image returns without accept or ignore, leaving the event's state as it came in, unlike
  // other unsuitable files, which are ignored explicitly. Only the first URL of the drag decides.
  if (IsImageFileName(text)) return false;
  if (!text.endsWith(QLatin1String(".dni"), Qt::CaseInsensitive) &&
      !text.endsWith(QLatin1String(".3dp"), Qt::CaseInsensitive)) {
    event->ignore();
    return false;
  }
  if (drop) {
    if (IfcDocumentCommands* commands = IfcDocumentCommands::Get()) commands->OpenProject(CdnString(text), true, true);
  }
  event->acceptProposedAction();
  return true;
}

// Entering and moving only test the file, with drop false; the project is opened from dropEvent
// alone.
void Cfc3DView::dragEnterEvent(QDragEnterEvent* event) { HandleDrag(event, false); }
void Cfc3DView::dragMoveEvent(QDragMoveEvent* event) { HandleDrag(event, false); }
void Cfc3DView::dragLeaveEvent(QDragLeaveEvent*) {}

void Cfc3DView::dropEvent(QDropEvent* event) {
  HandleDrag(event, true);
  m_snapEvent.Reset();
}

void Cfc3DView::SetupGLState() {
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthFunc(GL_LEQUAL);
  glClearDepth(1.0);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  // The light's position is transformed by the modelview matrix current when it is set. Loading
  // the identity first fixes the light to the eye, and its w of 0 makes it directional, shining
  // along the view axis.
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  const GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
  const GLfloat ambient[4] = {0.1f, 0.1f, 0.1f, 1.0f};
  const GLfloat specular[4] = {0.1f, 0.1f, 0.1f, 1.0f};
  const GLfloat position[4] = {0.0f, 0.0f, 1.0f, 0.0f};
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 120.0f);
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glEnable(GL_LIGHT0);
  glPopMatrix();
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

void Cfc3DView::initializeGL() {
  SetupGLState();
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const double ratio = devicePixelRatioF();
  const int w = static_cast<int>(width() * ratio), h = static_cast<int>(height() * ratio);
  // Sizes are compared in device pixels: a 400 by 300 widget at a ratio of 1.5 needs a viewport of
  // 600 by 450. A smaller one is corrected at once.
  if (viewport[2] < w || viewport[3] < h) resizeGL(w, h);
}

void Cfc3DView::resizeGL(int w, int h) {
  // The size is stored first because the aspect and strip calculations below read these members.
  m_width = w;
  m_height = h;
  m_context->SetViewportSize(w, h);
  makeCurrent();
  glViewport(0, 0, w, h);
  if (m_camera->GetShotId() == -1) {
    CsgFreeCamEditor(m_camera.get()).SetAspectRatio(GetAspectRatio());
    m_windowInset = 0.0;
  } else {
    // What the window shows of the photo stays in the part above the strip.
    const double aspect = GetVisibleAspectRatio();
    EditVisibleWindow([aspect](CsgShotCamEditor& editor) { editor.SetAspectRatio(aspect); });
  }
}

void Cfc3DView::paintGL() {
  // Returns before m_painted is touched, so IsPaintFinished keeps reporting on the last real
  // paint.
  if (m_offscreenRendering) return;
  const QTime start = QTime::currentTime();
  m_painted = false;
  if (!IsCurrent()) makeCurrent();
  // Comes before the scene is drawn, so that a strip just shown, hidden or resized already has the
  // right window in this frame.
  FollowStripInset();
  ClearBackground();
  SetupGLState();
  CfcScene* scene = EditorScene();
  if (scene) {
    // The views share one GL context: any of them can release the pool's
    // textures.
    if (CdnTexturePool* store = scene->GetTextureStore(); store && !store->GetPort()) store->SetPort(this);
    scene->Draw(m_context.get());
  }
  // The guides, markers and snapping feedback come after the scene so that they lie over it; the
  // base class's layer and then the strip follow on top.
  DrawEpipolarLines();
  DrawMarkerSymbols();
  m_snapEvent.DrawFeedback(m_context.get(), 60);
  glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT);
  if (scene && m_context->GetDrawingMode() != 4 && m_context->GetRenderTarget() != 3 && scene->GetMessageFade() > 0) {
    glDisable(GL_LIGHTING);
    scene->DrawSceneMessage(m_context.get());
  }
  glPopAttrib();
  CfcToolView::paintGL();
  DrawThumbnails(0, 0, {}, 0);
  m_painted = true;
  if (m_showPaintTime) {
    const int elapsed = start.msecsTo(QTime::currentTime());
    GLint viewport[4];
    // The time display sets its own viewport and matrices, so the old viewport is read here and
    // put back at the end, with both matrix stacks popped. A time of 0 ms is not drawn.
    glGetIntegerv(GL_VIEWPORT, viewport);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, 100, 0, 100, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, width(), height());
    const std::uint8_t white[3] = {255, 255, 255};
    SetDrawColourBytes(white);
    if (elapsed != 0) DrawWindowText(width() - 100.0, 20.0, QString::asprintf("%d", elapsed));
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  }
  // Has to be the last drawing step, since blended drawing after it could lower the alpha again.
  MakeFramebufferOpaque();
}

}  // namespace editor
}  // namespace zp
