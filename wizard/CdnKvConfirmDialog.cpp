/*
 * Builds a two-button question whose answer travels as the dialog's result code. The constructor
 * has the form object create the widgets and wire the buttons, then sets the icon and window
 * flags. The form's pointers do not own anything: the widgets belong to the Qt parent chain under
 * the dialog and die with it.
 */
#include "wizard/CdnKvConfirmDialog.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace zp {
inline namespace wizard {

void WizardConfirmUI::setupUi(QDialog* dialog) {
  dialog->setObjectName(QStringLiteral("WizardConfirmUI"));
  dialog->resize(460, 99);
  dialog->setWindowTitle(tr("Continue Uploading"));
  auto* layout = new QVBoxLayout(dialog);
  frame = new QFrame(dialog);
  frame->setObjectName(QStringLiteral("frame"));
  frame->setFrameShape(QFrame::StyledPanel);
  frame->setFrameShadow(QFrame::Raised);
  auto* inner = new QHBoxLayout(frame);
  label = new QLabel(frame);
  label->setObjectName(QStringLiteral("label"));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setTextFormat(Qt::RichText);
  // The markup stays outside tr(), so translators see just the sentence.
  label->setText(QStringLiteral("<html><body><p style=\"font-size:8pt;\">") +
                 tr("Would you like to close and cancel the upload or continue running this application?") +
                 QStringLiteral("</p><p style=\"font-size:8pt;\"></p></body></html>"));
  inner->addWidget(label);
  layout->addWidget(frame);
  auto* buttons = new QHBoxLayout;
  m_pPbContinue = new QPushButton(tr("Return to Application"), dialog);
  m_pPbContinue->setObjectName(QStringLiteral("m_pPbContinue"));
  m_pPbCancel = new QPushButton(tr("Cancel Upload and Close Application"), dialog);
  m_pPbCancel->setObjectName(QStringLiteral("m_pPbCancel"));
  buttons->addWidget(m_pPbContinue);
  buttons->addWidget(m_pPbCancel);
  layout->addLayout(buttons);
  // The slots are looked up by name at run time and accept() is virtual, so the dialog's override
  // runs.
  QObject::connect(m_pPbContinue, SIGNAL(clicked()), dialog, SLOT(accept()));
  QObject::connect(m_pPbCancel, SIGNAL(clicked()), dialog, SLOT(reject()));
}

CdnKvConfirmDialog::CdnKvConfirmDialog(QWidget* parent) : QDialog(parent) {
  m_ui.setupUi(this);
  setWindowIcon(QIcon(QStringLiteral(":/ui/logo.png")));
  // Naming title-bar hints replaces Qt's defaults for a dialog, so no close button is requested.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
}

}  // namespace wizard
}  // namespace zp
