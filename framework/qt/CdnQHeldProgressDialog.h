// CdnQHeldProgressDialog: the window-modal progress window of an outside
// program's run (the local batch program). A title bar without buttons, no
// cancel button, a fixed size, owned by its parent (kCdnProgressWindowFlags).
// While the run lasts it cannot be closed: Esc, a close request of the
// window frame and reject() are refused, so the window behind it stays
// blocked until the run ends. Released, it behaves as a QProgressDialog.
#pragma once

#include <QtWidgets/QProgressDialog>

class CdnQHeldProgressDialog : public QProgressDialog {
public:
  // Held from construction; the parent's window is the owner.
  explicit CdnQHeldProgressDialog(QWidget* parent);

  // True from construction until Release(): the run lasts.
  bool IsHeld() const { return m_held; }
  // The run has ended: the dialog may be hidden and closed again.
  void Release() { m_held = false; }

  void reject() override;

protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  bool m_held = true;
};
