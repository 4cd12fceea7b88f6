/*
 * Builds the connection-error dialog in code and turns its three buttons into actions. setupUi
 * creates and names the widgets, the constructor then binds the clicked slots by those names, and
 * each slot closes the dialog before doing anything else. Closing a visible QDialog rejects it, so
 * the dialog result is the same whichever button was used.
 */
#include "wizard/CdnKvWarnProxyDialog.h"

#include "processing/CkvVexholmWebBlackBox.h"
#include "framework/qt/CdnMessageBox.h"
#include "wizard/CdnKVWizard.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace zp {
inline namespace wizard {

namespace {

// The form struct has no tr of its own, so the lookup names the translation context explicitly;
// another context string would miss the existing translations.
QString WarnProxyText(const char* text) { return QCoreApplication::translate("WarnProxyDialogUI", text); }

}  // namespace

void WarnProxyDialogUI::setupUi(QDialog* dialog) {
  dialog->setObjectName(QStringLiteral("WarnProxyDialogUI"));
  dialog->resize(319, 156);
  dialog->setWindowTitle(WarnProxyText("Connection error"));
  dialog->setWindowIcon(QIcon(QStringLiteral(":/ui/logo.png")));
  auto* column = new QVBoxLayout(dialog);
  auto* message = new QHBoxLayout;
  label_2 = new QLabel(dialog);
  label_2->setObjectName(QStringLiteral("label_2"));
  label_2->setPixmap(QPixmap(QStringLiteral(":/dnQMessageIcons/error.png")));
  label = new QLabel(dialog);
  label->setObjectName(QStringLiteral("label"));
  label->setWordWrap(true);
  label->setText(
      WarnProxyText("The application was unable to connect to the Vexholm service.\n\nYou may not be connected to the "
                    "internet, or if you are behind a firewall, you may need to specify additional proxy settings."));
  // Stretch 0 against 1 gives all spare width to the wrapped text and keeps the icon at its own
  // size.
  message->addWidget(label_2, 0, Qt::AlignTop);
  message->addWidget(label, 1);
  column->addLayout(message);
  auto* buttons = new QHBoxLayout;
  m_pPBEditProxy = new QPushButton(WarnProxyText("Edit Proxy Settings"), dialog);
  // connectSlotsByName pairs this name with on_m_pPBEditProxy_clicked; under another name the
  // button would still show but do nothing.
  m_pPBEditProxy->setObjectName(QStringLiteral("m_pPBEditProxy"));
  m_pPBRetry = new QPushButton(WarnProxyText("Retry"), dialog);
  m_pPBRetry->setObjectName(QStringLiteral("m_pPBRetry"));
  m_pPBCancel = new QPushButton(WarnProxyText("Work Offline"), dialog);
  m_pPBCancel->setObjectName(QStringLiteral("m_pPBCancel"));
  buttons->addWidget(m_pPBEditProxy);
  buttons->addWidget(m_pPBRetry);
  buttons->addWidget(m_pPBCancel);
  column->addLayout(buttons);
}

CdnKvWarnProxyDialog::CdnKvWarnProxyDialog(QWidget* parent) : QDialog(parent) {
  // Comes before setupUi, which loads its error pixmap from a resource path at once, so that
  // resource must be registered by then.
  CdnMessageBox::RegisterIcons();
  m_ui.setupUi(this);
  // Replaces the default dialog flags as a whole; neither a context-help nor a close-button hint
  // is in the new set.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
  QMetaObject::connectSlotsByName(this);
}

void CdnKvWarnProxyDialog::on_m_pPBEditProxy_clicked() {
  close();
  CdnKVWizard::OpenPreferencesPage(6);
}

void CdnKvWarnProxyDialog::on_m_pPBRetry_clicked() {
  close();
  CdnKVWizard* wizard = GetWizard();
  // Without a wizard, or below without a client, Retry amounts to a plain close.
  if (!wizard) return;
  CkvVexholmWebBlackBox* client = wizard->GetCloudClient();
  if (!client) return;
  // The client's connection test with its problems raised, once this
  // dialog's run has ended: a renewed failure opens a new dialog (9, 10)
  // or ends the program (14).
  QPointer<CkvVexholmWebBlackBox> tested(client);
  // The wizard as context object drops the call if it is destroyed first, while the QPointer
  // covers the client going away on its own.
  QTimer::singleShot(0, wizard, [tested] {
    if (tested) tested->CheckStorageAccess(true);
  });
}

void CdnKvWarnProxyDialog::on_m_pPBCancel_clicked() { close(); }

}  // namespace wizard
}  // namespace zp
