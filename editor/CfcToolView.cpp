/*
 * Routes input from an OpenGL view to the editor window and paints tool overlays and text over the
 * view's frame. Input handlers look up the window on each event and do nothing with it when there
 * is none. Entering the view takes the focus, and gaining the focus grabs the keyboard, so keys
 * follow the pointer. The colour setters feed both the GL port and the text pen, and all text ends
 * up in DrawWindowText, which brackets QPainter with saved GL state.
 */
#include "editor/CfcToolView.h"

#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcViewSplitter.h"
#include "editor/IfcEditorTools.h"
#include "framework/CdnToolController.h"

#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QOpenGLContext>
#include <QtGui/QPainter>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <vector>

namespace zp {
inline namespace editor {

CfcToolView::CfcToolView(QWidget* parent, QWidget* shareWidget, const CfcEditorContext& editor)
    : CdnView(parent, shareWidget), m_editor(editor) {}

CfcToolView::~CfcToolView() = default;

int CfcToolView::Query(int, int, int) { return -1; }

void CfcToolView::SetCursorId(int cursorId) {
  if (CfcApp* window = EditorWindow()) window->SetCursorById(cursorId);
}

void CfcToolView::RefreshAll() {
  if (CfcViewSplitter* splitter = EditorSplitter()) splitter->RefreshViews();
}
// Goes through the virtual RefreshAll, so a subclass that overrides that one changes both
// requests.
void CfcToolView::RefreshAllNow() { RefreshAll(); }

void CfcToolView::MakeCurrent() { makeCurrent(); }
QOpenGLContext* CfcToolView::GetGLContext() { return context(); }

void CfcToolView::SetDrawColour(const double* rgb) {
  if (!rgb) return;
  CdnQglPort::SetDrawColour(rgb);
  // The clamp matters because QColor::fromRgbF does not accept components outside 0 to 1; 1.2
  // becomes 1.0 here, while the port gets the raw values.
  m_textColour =
      QColor::fromRgbF(std::clamp(rgb[0], 0.0, 1.0), std::clamp(rgb[1], 0.0, 1.0), std::clamp(rgb[2], 0.0, 1.0));
}

void CfcToolView::SetDrawColourBytes(const std::uint8_t* bgr) {
  if (!bgr) return;
  CdnQglPort::SetDrawColourBytes(bgr);
  // Bytes arrive blue first: {0, 128, 255} gives the pen red 255, green 128, blue 0.
  m_textColour = QColor(bgr[2], bgr[1], bgr[0]);
}

void CfcToolView::DrawWindowText(double x, double y, const QString& text, const QFont* font) {
  if (m_textOff || text.isEmpty() || !context()) return;
  // QPainter changes GL state: keep the caller's.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  // glPushAttrib does not cover the matrix stacks, so both are pushed by hand. It does save the
  // matrix mode, which the closing glPopAttrib gives back to the caller.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  {
    // The inner scope ends the painter before the matrices and attributes are restored; otherwise
    // its cleanup could overwrite them.
    QPainter painter(this);
    painter.setPen(m_textColour);
    painter.setFont(font ? *font : GetFont());
    const double ratio = devicePixelRatioF();
    // GL counts device pixels from the bottom, QPainter logical pixels from the top. With ratio 2
    // and height 400, (100, 60) lands at (50, 370).
    painter.drawText(QPointF(x / ratio, height() - y / ratio), text);
  }
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}

void CfcToolView::DrawTextAt(int x, int y, const CdnString& text) { DrawWindowText(x, y, text.ToQString()); }

// Projects with the matrices and viewport current at the call, so the scene's transforms must
// still be loaded. The two trailing integers are ignored.
void CfcToolView::DrawTextAt3D(double x, double y, double z, const CdnString& text, int, int) {
  if (m_textOff) return;
  GLdouble model[16], projection[16];
  GLint viewport[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLdouble wx = 0, wy = 0, wz = 0;
  if (gluProject(x, y, z, model, projection, viewport, &wx, &wy, &wz) != GL_TRUE) return;
  if (wz < 0.0 || wz > 1.0) return;  // behind the eye or beyond the far plane
  DrawWindowText(wx, wy, text.ToQString());
}

void CfcToolView::mousePressEvent(QMouseEvent* event) {
  if (CfcApp* window = EditorWindow()) window->OnViewMousePress(event);
  // Ignoring the event after routing overrides any accept made by the window and lets Qt offer it
  // to the parent widget.
  event->ignore();
}

void CfcToolView::mouseReleaseEvent(QMouseEvent* event) {
  if (CfcApp* window = EditorWindow()) window->OnViewMouseRelease(event);
  event->ignore();
}

void CfcToolView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (CfcApp* window = EditorWindow()) window->OnViewMouseDoubleClick(event);
}

void CfcToolView::mouseMoveEvent(QMouseEvent* event) {
  if (CfcApp* window = EditorWindow()) window->OnViewMouseMove(event);
}

void CfcToolView::wheelEvent(QWheelEvent* event) {
  if (CfcApp* window = EditorWindow()) window->OnViewWheel(event);
}

void CfcToolView::keyPressEvent(QKeyEvent* event) {
  if (CfcApp* window = EditorWindow()) window->OnViewKeyPress(event);
  event->ignore();
}

void CfcToolView::keyReleaseEvent(QKeyEvent* event) {
  if (CfcApp* window = EditorWindow()) window->OnViewKeyRelease(event);
  event->ignore();
}

void CfcToolView::enterEvent(QEnterEvent*) {
  setFocus();
  m_hover = true;
  if (CfcApp* window = EditorWindow()) window->SetCursorById(34);
  if (CfcViewSplitter* splitter = EditorSplitter()) splitter->OnViewEnter(this);
}

void CfcToolView::leaveEvent(QEvent*) {
  m_hover = false;
  // Pops whatever is on top of the override stack, as the view always did.
  QApplication::restoreOverrideCursor();
}

void CfcToolView::focusInEvent(QFocusEvent* event) {
  // The application's keys come to the view while it has the focus, but the
  // window system's keyboard stays free: a window manager neither moves nor
  // resizes a window while a client holds the keyboard.
  grabKeyboard();
  // Must follow grabKeyboard, which also requests the window-system grab. The handle is null until
  // the top-level window has a native window.
  if (QWindow* handle = window()->windowHandle()) handle->setKeyboardGrabEnabled(false);
  CdnView::focusInEvent(event);
}

void CfcToolView::focusOutEvent(QFocusEvent* event) {
  m_focusOutReason = event->reason();
  // Focus lost through Tab is taken back and replayed to the window as a Tab press. The early
  // return keeps the keyboard grab and skips the base handler; Backtab has its own reason and
  // takes the normal path.
  if (m_focusOutReason == Qt::TabFocusReason) {
    setFocus();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QString());
    if (CfcApp* window = EditorWindow()) window->OnViewKeyPress(&tab);
    return;
  }
  releaseKeyboard();
  CdnView::focusOutEvent(event);
}

void CfcToolView::paintGL() {
  CfcApp* window = EditorWindow();
  IfcEditorTools* tools = window ? window->GetEditorTools() : nullptr;
  if (tools) {
    CdnToolController* controller = tools->GetController();
    std::vector<CdnTool*> drawn;
    const auto collect = [&drawn](CdnTool* tool) {
      // The getters may return the same tool, so duplicates and nulls are dropped: A, A, B draws A
      // once, then B on top.
      if (tool && std::find(drawn.begin(), drawn.end(), tool) == drawn.end()) drawn.push_back(tool);
    };
    collect(controller->GetDrawnTool(this));
    collect(controller->GetSecondDrawnTool(this));
    CfcEditorKernel* kernel = window->GetKernel();
    if (kernel && !kernel->Scene().IsStitchDisplayMode()) collect(tools->GetPhotoNavToolToDraw());
    for (CdnTool* tool : drawn)
      tool->Draw(this);
  }
  CfcViewSplitter* splitter = EditorSplitter();
  if (!splitter || splitter->GetActiveView() != this || splitter->IsMainViewportVisible()) return;
  // The frame of the active view, when the main viewport is hidden.
  const int w = width(), h = height();
  // The blend switch and line width are saved by hand, since no attribute push surrounds the
  // frame.
  GLboolean blending = glIsEnabled(GL_BLEND);
  GLfloat lineWidth = 1.0f;
  glGetFloatv(GL_LINE_WIDTH, &lineWidth);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, w, 0, h, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glEnable(GL_BLEND);
  glColor4ub(251, 221, 3, 190);
  glLineWidth(qApp->styleSheet().isEmpty() ? 2.0f : 1.0f);
  glBegin(GL_LINE_LOOP);
  // The inset keeps a line two pixels wide inside the view. At 800 by 600 the corners run from (1,
  // 1) to (799, 599).
  glVertex2i(1, 1);
  glVertex2i(w - 1, 1);
  glVertex2i(w - 1, h - 1);
  glVertex2i(1, h - 1);
  glEnd();
  glLineWidth(lineWidth);
  if (!blending) glDisable(GL_BLEND);
  // The mode is still modelview here, so that stack is popped first, then projection; the method
  // leaves modelview selected.
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

}  // namespace editor
}  // namespace zp
