/*
 * Refuses, while m_held is set, the ways in which a user could dismiss the progress window; once
 * released, each override passes the request on to QProgressDialog.
 */
#include "framework/qt/CdnQHeldProgressDialog.h"

#include "framework/qt/CdnDialogOwner.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>

CdnQHeldProgressDialog::CdnQHeldProgressDialog(QWidget* parent) : QProgressDialog(parent, kCdnProgressWindowFlags) {
  setCancelButton(nullptr);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  setWindowModality(Qt::WindowModal);
  setSizeGripEnabled(false);
  // With both off, reaching the maximum neither resets nor hides the dialog, so a full bar does
  // not end the block early.
  setAutoClose(false);
  setAutoReset(false);
}

void CdnQHeldProgressDialog::reject() {
  if (!m_held) QProgressDialog::reject();
}

void CdnQHeldProgressDialog::closeEvent(QCloseEvent* event) {
  // QProgressDialog's own handler cancels (and so hides) the dialog.
  if (m_held) {
    event->ignore();
    return;
  }
  QProgressDialog::closeEvent(event);
}

void CdnQHeldProgressDialog::keyPressEvent(QKeyEvent* event) {
  if (m_held && event->matches(QKeySequence::Cancel)) {
    event->accept();
    return;
  }
  QProgressDialog::keyPressEvent(event);
}
