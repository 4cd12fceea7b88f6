/*
 * Guards the ways a QProgressDialog can be dismissed with one flag, which starts true and falls in
 * Release().
 */
#include "wizard/CdnKvLocalProgressDialog.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>

namespace zp {
inline namespace wizard {

CdnKvLocalProgressDialog::CdnKvLocalProgressDialog(QWidget* parent) : QProgressDialog(parent) {}

void CdnKvLocalProgressDialog::reject() {
  if (!m_held) QProgressDialog::reject();
}

void CdnKvLocalProgressDialog::closeEvent(QCloseEvent* event) {
  // QProgressDialog's own handler cancels (and so hides) the dialog.
  if (m_held) {
    event->ignore();
    return;
  }
  QProgressDialog::closeEvent(event);
}

void CdnKvLocalProgressDialog::keyPressEvent(QKeyEvent* event) {
  // Matches Esc and the platform's other cancel keys. Accepting the event keeps it from travelling
  // on to the parent widget.
  if (m_held && event->matches(QKeySequence::Cancel)) {
    event->accept();
    return;
  }
  QProgressDialog::keyPressEvent(event);
}

}  // namespace wizard
}  // namespace zp
