/*
 * Restarts the idle timer on mouse releases, then passes every event to the base class.
 */
#include "editor/QTDispatchMessage.h"

#include <QtCore/QEvent>

namespace zp {
inline namespace editor {

QTDispatchMessage::QTDispatchMessage(QWidget* parent) : CdnApplication(parent) {}

QTDispatchMessage::~QTDispatchMessage() = default;

bool QTDispatchMessage::event(QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) RestartIdleTimer();
  // The base's result is dropped.
  CdnApplication::event(event);
  return true;
}

}  // namespace editor
}  // namespace zp
