/*
 * Tracks which viewport is current and decides which view is painted at once and which waits.
 * Refreshing paints the current view directly and leaves a separate, visible main viewport to the
 * timer, which gives way until the current view has been painted. The constructor publishes the
 * instance in a file-level pointer that the free functions read, and the destructor withdraws it.
 */
#include "editor/CfcViewSplitter.h"

#include "editor/Cfc3DView.h"
#include "editor/CfcThumbnailsView.h"
#include "scenegraph/cameras/CsgCamera.h"

#include <QtWidgets/QVBoxLayout>

namespace zp {
inline namespace editor {

namespace {
// Does not own the splitter. The one built last is the one published.
CfcViewSplitter* g_viewSplitter = nullptr;
}  // namespace

CfcViewSplitter* GetViewSplitter() { return g_viewSplitter; }

void RefreshViews() {
  if (g_viewSplitter) g_viewSplitter->RefreshViews();
}

CfcViewport::CfcViewport(QWidget* parent) : QFrame(parent), m_layout(new QVBoxLayout(this)) {
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(0);
}

// The previous view is not deleted: it stays a hidden child of the frame. Setting the same view
// again only puts it back into the layout, without hiding it.
void CfcViewport::SetView(QWidget* view) {
  QWidget* previous = m_view;
  if (previous) m_layout->removeWidget(previous);
  m_layout->addWidget(view);
  if (previous && previous != view) previous->hide();
  m_view = view;
}

CfcViewSplitter::CfcViewSplitter(QWidget* parent, const CfcEditorContext& editor) : QSplitter(parent) {
  g_viewSplitter = this;
  setObjectName(QStringLiteral("CfcViewSplitter"));
  // Every GL widget shares one context group (Qt::AA_ShareOpenGLContexts),
  // the capture wizard's view among them.
  m_3dView = new Cfc3DView(nullptr, nullptr, editor);
  // Made without a parent: addWidget below hands the frame to the splitter, and SetView's layout
  // does the same for the view, so Qt's parent chain deletes both.
  m_mainViewport = new CfcViewport;
  m_currentViewport = m_mainViewport;
  m_mainViewport->SetView(m_3dView);
  m_3dView->show();
  setOrientation(Qt::Horizontal);
  addWidget(m_mainViewport);
  // Keeps the initial width before SetSplitMode narrows the handle to 1; RestoreSplitLayout needs
  // it.
  m_handleWidth = handleWidth();
  setHandleWidth(m_handleWidth);
}

CfcViewSplitter::~CfcViewSplitter() {
  // The test keeps an older splitter from clearing the pointer of a newer one.
  if (g_viewSplitter == this) g_viewSplitter = nullptr;
}

QWidget* CfcViewSplitter::GetActiveView() const { return m_currentViewport ? m_currentViewport->GetView() : nullptr; }
QWidget* CfcViewSplitter::GetMainView() const { return m_mainViewport ? m_mainViewport->GetView() : nullptr; }
Cfc3DView* CfcViewSplitter::GetActive3DView() const { return qobject_cast<Cfc3DView*>(GetActiveView()); }

bool CfcViewSplitter::IsMainViewportVisible() const { return m_mainViewport && m_mainViewport->isVisible(); }

// A current view that is not a Cfc3DView counts as painted; otherwise OnTimer would re-arm itself
// without end.
bool CfcViewSplitter::CurrentViewPainted() const {
  const Cfc3DView* view = GetActive3DView();
  return !view || view->IsPainted();
}

void CfcViewSplitter::StartRepaintTimer() { StartTimer(0, 10, true); }

// The message fade advances before the repaint, so the new step is in the picture just drawn.
void CfcViewSplitter::RefreshViews() {
  if (Cfc3DView* view3d = GetActive3DView())
    if (CfcThumbnailsView* strip = view3d->GetThumbnailsView()) strip->AdvanceMessageFade();
  if (QWidget* view = GetActiveView()) view->repaint();
  if (m_mainViewport != m_currentViewport && IsMainViewportVisible()) StartRepaintTimer();
}

void CfcViewSplitter::ScheduleRepaint() {
  if (IsMainViewportVisible()) StartRepaintTimer();
}

void CfcViewSplitter::ScheduleRepaintFor(QWidget* view) {
  if (view && view == GetMainView() && IsMainViewportVisible()) StartRepaintTimer();
}

// The timer is stopped first and re-armed under the same id, so a postponed repaint is delayed and
// not lost.
void CfcViewSplitter::OnTimer(std::int32_t id) {
  StopTimer(id);
  if (!CurrentViewPainted()) {
    StartTimer(id, 10, true);
    return;
  }
  if (id == 0) {
    if (QWidget* view = GetMainView()) view->repaint();
  }
}

// Only entering the main view changes the current viewport. The former view is read first, because
// the switch changes what GetActiveView returns.
void CfcViewSplitter::OnViewEnter(QWidget* view) {
  QWidget* before = GetActiveView();
  if (view == before) return;
  if (view == GetMainView()) m_currentViewport = m_mainViewport;
  if (m_currentViewport) m_currentViewport->repaint();
  if (before && before == GetMainView() && IsMainViewportVisible()) StartRepaintTimer();
}

// Leaving split mode hides the main viewport only if another one is current, so the current view
// never disappears. The strip is then centred on the photo of the view's shot camera, if it has
// one.
void CfcViewSplitter::SetSplitMode(bool split) {
  if (split) {
    m_currentViewport = m_mainViewport;
    m_mainViewport->show();
  } else {
    if (m_mainViewport != m_currentViewport) m_mainViewport->hide();
    if (Cfc3DView* view3d = GetActive3DView())
      if (CfcThumbnailsView* strip = view3d->GetThumbnailsView())
        if (CsgCamera* camera = view3d->GetShotCamera()) strip->CenterOnShot(camera->GetShotId());
  }
  setHandleWidth(1);
  if (QWidget* view = GetActiveView()) view->update();
}

void CfcViewSplitter::ShowMainViewport() { m_mainViewport->show(); }

// A hidden main viewport is brought back, with the initial handle width, only if it is the current
// one.
void CfcViewSplitter::RestoreSplitLayout() {
  if (IsMainViewportVisible()) {
    m_mainViewport->show();
  } else if (m_mainViewport == m_currentViewport) {
    m_mainViewport->show();
    setHandleWidth(m_handleWidth);
  }
}

void CfcViewSplitter::ToggleSplitLayout() {
  if (m_mainViewport == m_currentViewport || m_mainViewport->isHidden()) {
    m_mainViewport->show();
  } else {
    SetSplitMode(false);
    setHandleWidth(1);
  }
}

bool CfcViewSplitter::CollectViews(std::vector<QWidget*>& views) const {
  views.clear();
  views.push_back(GetMainView());
  return true;
}

}  // namespace editor
}  // namespace zp
