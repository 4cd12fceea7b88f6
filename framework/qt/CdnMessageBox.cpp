/*
 * Shows modal message boxes with the client's icons and gives untitled boxes the product name. The
 * four public box functions differ only in icon and go through Run, which registers the icons,
 * finds an owner and blocks until a button is pressed. The title rule is separate: an
 * application-wide event filter that works on any QMessageBox, once InstallProductTitle has been
 * called.
 */
#include "framework/qt/CdnMessageBox.h"

#include "framework/qt/CdnApplication.h"
#include "framework/qt/CdnDialogOwner.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>

void CdnMessageBox::RegisterIcons() {
  // The resources live in a static library: register them explicitly.
  static const bool registered = [] {
    Q_INIT_RESOURCE(framework_qt);
    return true;
  }();
  (void)registered;
}

namespace {
// Fills in the title at the show event and lets the event continue by answering false. Boxes
// embedded in another widget, or already titled, are left alone.
class CdnProductTitle : public QObject {
public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Shown: the native window exists and is not mapped yet.
    if (event->type() != QEvent::Show) return false;
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (box && box->isWindow() && box->windowTitle().isEmpty())
      box->setWindowTitle(CdnApplication::GetProductName().ToQString());
    return false;
  }
};
}  // namespace

void CdnMessageBox::InstallProductTitle() {
  // The filter is a child of the application object and dies with it; the QPointer then turns
  // null, so a later application object can get a new filter. A call made before the application
  // exists installs nothing and may be repeated.
  static QPointer<CdnProductTitle> installed;
  if (installed || !qApp) return;
  installed = new CdnProductTitle(qApp);
  qApp->installEventFilter(installed);
}

namespace {
CdnMessageBox::Button Run(QMessageBox::Icon icon, const char* resource, QWidget* parent, const QString& title,
                          const QString& text, CdnMessageBox::Buttons buttons, CdnMessageBox::Button defaultButton) {
  // Must come before the pixmap is loaded, or the resource path would not be found.
  CdnMessageBox::RegisterIcons();
  // Without a shown parent the box is owned by the window the user sees.
  QMessageBox box(icon, title, text, buttons, CdnDialogOwner(parent), Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  box.setIconPixmap(QPixmap(QString::fromLatin1(resource)));
  // Takes effect only for a button already in the box, so it follows the constructor that adds
  // them.
  box.setDefaultButton(defaultButton);
  return static_cast<CdnMessageBox::Button>(box.exec());
}
}  // namespace

CdnMessageBox::Button CdnMessageBox::Information(QWidget* parent, const QString& title, const QString& text,
                                                 Buttons buttons, Button defaultButton) {
  return Run(QMessageBox::Information, ":/dnQMessageIcons/info.png", parent, title, text, buttons, defaultButton);
}

CdnMessageBox::Button CdnMessageBox::Critical(QWidget* parent, const QString& title, const QString& text,
                                              Buttons buttons, Button defaultButton) {
  return Run(QMessageBox::Critical, ":/dnQMessageIcons/error.png", parent, title, text, buttons, defaultButton);
}

CdnMessageBox::Button CdnMessageBox::Question(QWidget* parent, const QString& title, const QString& text,
                                              Buttons buttons, Button defaultButton) {
  return Run(QMessageBox::Question, ":/dnQMessageIcons/interrogation.png", parent, title, text, buttons, defaultButton);
}

CdnMessageBox::Button CdnMessageBox::Warning(QWidget* parent, const QString& title, const QString& text,
                                             Buttons buttons, Button defaultButton) {
  return Run(QMessageBox::Warning, ":/dnQMessageIcons/warning.png", parent, title, text, buttons, defaultButton);
}
