// Owners of the client's dialogs: every dialog, message box and progress
// window is transient for a window of the client (WM_TRANSIENT_FOR on X11),
// so that a window manager keeps it above that window and never buries it
// behind the window it blocks. GUI thread only.
#pragma once

#include <QtCore/Qt>

class QWidget;

// A title bar without title-bar buttons, owned by the parent: the flags of
// the client's progress windows. A Qt::Window would have no owner.
inline constexpr Qt::WindowFlags kCdnProgressWindowFlags = Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint;

// The window a dialog opened from preferred is owned by: preferred's window
// when it is shown, else the active modal dialog, the active window, the
// application's main window when shown, else the first shown top-level
// window of the client; null when none is shown.
QWidget* CdnDialogOwner(QWidget* preferred);

// Installs once, on the application object, the rule that gives every
// dialog shown without a shown owner (null parent, or a hidden one) the
// owner CdnDialogOwner finds, just before the window is mapped. Needs the
// QApplication; later calls do nothing.
void CdnInstallDialogOwnership();
