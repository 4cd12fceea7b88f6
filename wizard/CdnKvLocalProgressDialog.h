// CdnKvLocalProgressDialog: the window-modal progress of a local computation.
// While the batch program runs it cannot be closed: Esc, a close request of
// the window frame and reject() are refused, so the wizard behind it stays
// blocked until the run ends. Released, it behaves as a QProgressDialog.
#pragma once

#include <QtWidgets/QProgressDialog>

namespace zp {
inline namespace wizard {

class CdnKvLocalProgressDialog : public QProgressDialog {
public:
  explicit CdnKvLocalProgressDialog(QWidget* parent);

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

}  // namespace wizard
}  // namespace zp
