#include "framework/qt/CdnDialogOwner.h"

#include "framework/qt/CdnApplication.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace {

// Windows a dialog may be owned by: shown, and not a transient popup.
bool MayOwn(const QWidget* window, const QWidget* dialog) {
  if (!window || window == dialog || !window->isVisible() || window->isMinimized()) return false;
  switch (window->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet: return true;
    default: return false;
  }
}

// The window a widget belongs to, past the tool windows and popups that
// float over it (the editor's tool bar, a panel).
QWidget* PrincipalWindow(QWidget* widget) {
  QWidget* window = widget ? widget->window() : nullptr;
  while (window && window->windowType() != Qt::Window && window->windowType() != Qt::Dialog &&
         window->windowType() != Qt::Sheet && window->parentWidget())
    window = window->parentWidget()->window();
  return window;
}

QWidget* FindOwner(QWidget* preferred, const QWidget* dialog) {
  for (QWidget* candidate : {preferred, QApplication::activeModalWidget(), QApplication::activeWindow(),
                             static_cast<QWidget*>(CdnApplication::GetApplication())})
    if (QWidget* window = PrincipalWindow(candidate); MayOwn(window, dialog)) return window;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (MayOwn(top, dialog)) return top;
  return nullptr;
}

class CdnDialogOwnership : public QObject {
public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    // The show event comes after the native window is made and before it
    // is mapped, when the window manager reads its owner.
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow()) return false;
    const Qt::WindowType type = widget->windowType();
    if (type != Qt::Dialog && type != Qt::Sheet) return false;
    QWindow* handle = widget->windowHandle();
    if (!handle) return false;
    if (const QWindow* current = handle->transientParent(); current && current->isVisible()) return false;
    if (QWidget* owner = FindOwner(widget->parentWidget(), widget))
      if (QWindow* ownerHandle = owner->windowHandle(); ownerHandle && ownerHandle != handle)
        handle->setTransientParent(ownerHandle);
    return false;
  }
};

}  // namespace

QWidget* CdnDialogOwner(QWidget* preferred) { return FindOwner(preferred, nullptr); }

void CdnInstallDialogOwnership() {
  static QPointer<CdnDialogOwnership> installed;
  if (installed || !qApp) return;
  installed = new CdnDialogOwnership(qApp);
  qApp->installEventFilter(installed);
}
