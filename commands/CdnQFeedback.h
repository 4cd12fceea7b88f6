// CdnQFeedback: a long cloud operation's progress shown in a progress
// dialog, and the common way such dialogs are shown. GUI thread only.
#pragma once

#include "processing/CkvProgressFeedback.h"

class QDialog;
class QProgressDialog;

namespace zp {
inline namespace commands {

// Shows a progress dialog as a window-modal dialog without a size grip or
// title-bar buttons, sized to its contents.
void ShowFeedbackDialog(QDialog* dialog);

class CdnQFeedback : public CkvProgressFeedback {
public:
  // The dialog (may be null: every operation then does nothing) is not
  // owned.
  explicit CdnQFeedback(QProgressDialog* dialog) : m_dialog(dialog) {}

  // Keeps the total and shows the dialog.
  void Begin(int total) override;
  // The dialog's value becomes current x 100 / total; 0 while no positive
  // total was announced. Always goes on.
  bool Step(int current) override;
  void End() override;

  int GetTotal() const { return m_total; }

private:
  QProgressDialog* m_dialog;
  int m_total = 0;
};

}  // namespace commands
}  // namespace zp
