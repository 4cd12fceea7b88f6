// The editor window's routing of the views' mouse, wheel and key events to
// the tool controller, and the cursor table.
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcMenuBar.h"
#include "editor/CfcViewSplitter.h"
#include "editor/IfcEditorTools.h"
#include "framework/CdnToolController.h"
#include "framework/qt/CdnQPanels.h"
#include "framework/qt/CdnQToolButton.h"

#include <QtGui/QCursor>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>

namespace zp {
inline namespace editor {

namespace {

// Buttons outside these three leave no bit, so a press of a side button alone yields 0 here.
std::uint32_t RoutingButtonFlags(Qt::MouseButtons buttons) {
  std::uint32_t flags = 0;
  if (buttons & Qt::LeftButton) flags |= kToolLeftButton;
  if (buttons & Qt::RightButton) flags |= kToolRightButton;
  if (buttons & Qt::MiddleButton) flags |= kToolMiddleButton;
  return flags;
}

// The mouse and wheel paths pass withMeta as false, so a held Meta key reaches the tools through
// key events only.
std::uint32_t RoutingModifierFlags(Qt::KeyboardModifiers modifiers, bool withMeta) {
  std::uint32_t flags = 0;
  if (modifiers & Qt::ControlModifier) flags |= kToolCtrl;
  if (modifiers & Qt::ShiftModifier) flags |= kToolShift;
  if (modifiers & Qt::AltModifier) flags |= kToolAlt;
  if (withMeta && (modifiers & Qt::MetaModifier)) flags |= kToolMeta;
  return flags;
}

// Gives null when there is no active view or it is not a CdnView, so a tool event can carry a null
// view.
CdnView* RoutingCurrentView() { return qobject_cast<CdnView*>(GetActiveView()); }

// One row of the cursor table. The hot spot is the pixel of the image that marks the pointer
// position, and it goes unused when resource is null.
struct RoutingCursor {
  int id;
  const char* resource;  // null: the Qt shape below
  int hotX, hotY;
};

constexpr RoutingCursor kRoutingCursors[] = {
    {1, ":/ui/Normal State/Pan.png", 16, 16},
    {5, ":/ui/Normal State/Dolly.png", 16, 16},
    {7, ":/cursors/cur_calpan.png", 0, 0},
    {8, ":/ui/Normal State/Orbit.png", 16, 16},
    {9, ":/ui/ui_rotate.png", 16, 16},
    {20, ":/ui/Normal State/Dolly.png", 16, 16},
    {23, ":/cursors/cur_pAdd.png", 9, 25},
    {24, ":/cursors/cur_point.png", 8, 22},
    {25, nullptr, 0, 0},
};

}  // namespace

// With allAtPointer the event is built from the pointer position alone, as presses and double
// clicks need. Otherwise it also carries the press position and the previous position, in that
// order. Either one still unset starts at the pointer, so a first move before any press shows no
// travel.
CdnToolEvent CfcApp::MakeMouseEvent(QMouseEvent* event, bool allAtPointer) {
  const QPoint at = event->position().toPoint();
  const std::uint32_t flags =
      RoutingButtonFlags(event->buttons()) | kToolMouseEvent | RoutingModifierFlags(event->modifiers(), false);
  if (allAtPointer) return CdnToolEvent(RoutingCurrentView(), flags, at.x(), at.y());
  if (!m_prevPos) m_prevPos = at;
  if (!m_pressPos) m_pressPos = at;
  return CdnToolEvent(RoutingCurrentView(), flags, at.x(), at.y(), m_pressPos->x(), m_pressPos->y(), m_prevPos->x(),
                      m_prevPos->y());
}

void CfcApp::OnViewMousePress(QMouseEvent* event) {
  m_menuPress = false;
  const Qt::MouseButtons buttons = event->buttons();
  // buttons() holds all buttons now down, so this catches the second press of a left and right
  // chord. No tool or menu sees that press, and m_buttonDown keeps what the first press set.
  if ((buttons & Qt::RightButton) && (buttons & Qt::LeftButton)) {
    m_chordPress = true;
    return;
  }
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  const bool modifier = modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
  CdnToolController* controller = GetToolController();
  // A modifier turns a right press into a tool press: Ctrl with right goes to the tools, plain
  // right opens the menu.
  if (modifier || !(buttons & Qt::RightButton)) {
    m_buttonDown = true;
    // Later drags and the release measure from this point, so both positions restart with each
    // tool press.
    m_prevPos = m_pressPos = event->position().toPoint();
    CdnToolEvent toolEvent = MakeMouseEvent(event, true);
    if (controller) {
      // The tool is chosen for this event first, so that the button press after it goes to that
      // choice.
      controller->SelectCurrentTool(toolEvent);
      controller->OnButtonDown(toolEvent);
    }
    UpdateCursor(toolEvent);
    return;
  }
  // A right press alone: the context menu, no tool press.
  m_menuPress = true;
  CdnToolEvent toolEvent = MakeMouseEvent(event, true);
  const bool stripItem = m_tools && m_tools->OnMenuPress(toolEvent);
  // repaint() draws at once, unlike update(), so the view is redrawn after the preview stops and
  // before the menu is asked for.
  if (m_tools && m_tools->StopAnimationPreview()) {
    if (Cfc3DView* view = GetActive3DView()) view->repaint();
  }
  if (GetActive3DView() && !stripItem) {
    m_viewMenu.Popup(event, 0, -1);
  } else {
    if (QWidget* view = GetActiveView()) view->repaint();
    m_viewMenu.Popup(event, 3, -1);
  }
}

void CfcApp::OnViewMouseRelease(QMouseEvent* event) {
  // Reached after a plain right press or a double click, neither of which leaves a button press
  // for the tools to end.
  if (!m_buttonDown) {
    m_chordPress = false;
    m_menuPress = false;
    return;
  }
  // Left down, right down, right up: this release ends only the chord. m_buttonDown stays true, so
  // the drag goes on and the later left release sends OnButtonUp.
  if (m_chordPress) {
    m_chordPress = false;
    return;
  }
  m_buttonDown = false;
  if (m_menuPress) {
    m_menuPress = false;
    return;
  }
  // Qt leaves the released button out of buttons() on a release, so the flags name only the
  // buttons still held.
  CdnToolEvent toolEvent = MakeMouseEvent(event, false);
  if (CdnToolController* controller = GetToolController()) controller->OnButtonUp(toolEvent);
  UpdateCursor(toolEvent);
  m_menuPress = false;
}

void CfcApp::OnViewMouseDoubleClick(QMouseEvent* event) {
  // Clearing this makes the release that follows a double click return early, and moves until then
  // count as plain moves, not drags.
  m_buttonDown = false;
  m_prevPos = m_pressPos = event->position().toPoint();
  CdnToolEvent toolEvent = MakeMouseEvent(event, true);
  if (CdnToolController* controller = GetToolController()) {
    controller->SelectCurrentTool(toolEvent);
    controller->OnButtonDblClk(toolEvent);
  }
  UpdateCursor(toolEvent);
}

void CfcApp::OnViewMouseMove(QMouseEvent* event) {
  CdnToolEvent toolEvent = MakeMouseEvent(event, false);
  if (CdnToolController* controller = GetToolController()) {
    if (m_buttonDown)
      controller->OnMouseDrag(toolEvent);
    else
      controller->OnMouseMove(toolEvent);
  }
  // Must follow the dispatch, or the event would show no travel. Press at (10,10), move to
  // (14,12), then (20,12): the second move reports (14,12) as previous.
  m_prevPos = event->position().toPoint();
  UpdateCursor(toolEvent);
}

void CfcApp::OnViewWheel(QWheelEvent* event) {
  const QPoint at = event->position().toPoint();
  const std::uint32_t flags =
      RoutingButtonFlags(event->buttons()) | kToolWheel | RoutingModifierFlags(event->modifiers(), false);
  CdnToolEvent toolEvent(RoutingCurrentView(), flags, at.x(), at.y());
  // Qt counts in eighths of a degree, so a usual wheel notch of 15 degrees gives 120 or -120.
  toolEvent.wheelDelta = static_cast<std::int16_t>(event->angleDelta().y());
  // The wheel moves a known position but does not start one; that is left to the mouse handlers.
  if (m_prevPos) m_prevPos = at;
  if (CdnToolController* controller = GetToolController()) controller->OnWheel(toolEvent);
  UpdateCursor(toolEvent);
}

void CfcApp::OnViewKeyPress(QKeyEvent* event) {
  // Escape closes the menu-bar strip's open display panel (its button is
  // clicked, as the user would); the key reaches the tools all the same.
  if (event->key() == Qt::Key_Escape && m_menuBarStrip) {
    CdnQToolButton* display = m_menuBarStrip->GetDisplayButton();
    const auto* panel = dynamic_cast<const CkvSubWidget*>(QApplication::activePopupWidget());
    if (display && panel && panel->isVisible() && panel->GetOwner() == display) display->click();
  }
  // Key events have no pointer position of their own, so they borrow the last one the mouse
  // handlers kept, or (0,0) before there is one.
  const int x = m_prevPos ? m_prevPos->x() : 0, y = m_prevPos ? m_prevPos->y() : 0;
  CdnToolEvent toolEvent(RoutingCurrentView(), RoutingModifierFlags(event->modifiers(), true), x, y, 0, 0, 0, 0);
  toolEvent.key = event->key();
  if (CdnToolController* controller = GetToolController()) {
    if (event->isAutoRepeat())
      controller->OnKeyRepeatEntry(toolEvent);
    else
      controller->OnKeyDownEntry(toolEvent);
  }
  UpdateCursor(toolEvent);
  QTDispatchMessage::keyPressEvent(event);
}

void CfcApp::OnViewKeyRelease(QKeyEvent* event) {
  // The releases between auto-repeated presses are not key releases.
  if (event->isAutoRepeat()) return;
  const int x = m_prevPos ? m_prevPos->x() : 0, y = m_prevPos ? m_prevPos->y() : 0;
  CdnToolEvent toolEvent(RoutingCurrentView(), RoutingModifierFlags(event->modifiers(), true), x, y, 0, 0, 0, 0);
  toolEvent.key = event->key();
  UpdateCursor(toolEvent);
  if (CdnToolController* controller = GetToolController()) controller->OnKeyUpEntry(toolEvent);
  QTDispatchMessage::keyReleaseEvent(event);
}

// Without a controller the id is -1, which has no table row, so the override cursor is dropped and
// the views' own cursor shows.
void CfcApp::UpdateCursor(CdnToolEvent& event) {
  CdnToolController* controller = GetToolController();
  SetCursorById(controller ? controller->GetCursorId(event) : -1);
}

// Id 35 keeps whatever cursor is shown. A repeated id returns early, which spares loading the
// image again on each mouse move; 34 skips that test and has no row, so it drops an override every
// time.
void CfcApp::SetCursorById(int id) {
  if (id == 35) return;
  if (id == m_cursorId && id != 34) return;
  // Qt stacks override cursors. Popping before pushing replaces the top one: going from 1 to 8
  // removes Pan, then sets Orbit, and the stack does not grow.
  QApplication::restoreOverrideCursor();
  for (const RoutingCursor& cursor : kRoutingCursors) {
    if (cursor.id != id) continue;
    if (cursor.resource)
      QApplication::setOverrideCursor(QCursor(QPixmap(QString::fromUtf8(cursor.resource)), cursor.hotX, cursor.hotY));
    else
      QApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    break;
  }
  m_cursorId = id;
}

}  // namespace editor
}  // namespace zp
