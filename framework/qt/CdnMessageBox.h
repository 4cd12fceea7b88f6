// Modal message boxes with the client's own icons (resources
// ":/dnQMessageIcons/*.png"). Each returns the standard button pressed. A
// box is owned by its parent's window, or, when the parent is null or
// hidden, by the window CdnDialogOwner finds.
#pragma once

#include <QtWidgets/QMessageBox>

class CdnMessageBox {
public:
  using Button = QMessageBox::StandardButton;
  using Buttons = QMessageBox::StandardButtons;

  // Registers the icons under ":/dnQMessageIcons/" (once); the boxes below
  // do it themselves, other widgets showing the icons call it first.
  static void RegisterIcons();
  // From then on a message box shown without a title (the toolkit would put
  // the program file's name there) is titled with the product name, as the
  // boxes that name it are.
  static void InstallProductTitle();

  static Button Information(QWidget* parent, const QString& title, const QString& text,
                            Buttons buttons = QMessageBox::Ok, Button defaultButton = QMessageBox::NoButton);
  static Button Critical(QWidget* parent, const QString& title, const QString& text, Buttons buttons = QMessageBox::Ok,
                         Button defaultButton = QMessageBox::NoButton);
  static Button Question(QWidget* parent, const QString& title, const QString& text, Buttons buttons = QMessageBox::Ok,
                         Button defaultButton = QMessageBox::NoButton);
  static Button Warning(QWidget* parent, const QString& title, const QString& text, Buttons buttons = QMessageBox::Ok,
                        Button defaultButton = QMessageBox::NoButton);
};
