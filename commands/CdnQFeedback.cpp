/*
 * Drives a progress dialog owned elsewhere: Begin sets the total that Step turns into a
 * percentage, and End hides the dialog without deleting it.
 */
#include "commands/CdnQFeedback.h"

#include <QtWidgets/QProgressDialog>

namespace zp {
inline namespace commands {

void ShowFeedbackDialog(QDialog* dialog) {
  if (!dialog) return;
  dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
  dialog->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setSizeGripEnabled(false);
  dialog->show();
}

void CdnQFeedback::Begin(int total) {
  m_total = total;
  ShowFeedbackDialog(m_dialog);
}

bool CdnQFeedback::Step(int current) {
  // Widened before multiplying: 30000000 x 100 does not fit a 32-bit int.
  if (m_dialog) m_dialog->setValue(m_total > 0 ? int(static_cast<long long>(current) * 100 / m_total) : 0);
  return true;
}

void CdnQFeedback::End() {
  if (m_dialog) m_dialog->hide();
}

}  // namespace commands
}  // namespace zp
