/*
 * Builds the registration form, fills it from the stored client settings and writes the two fields
 * back when OK is pressed. Each relevant edit goes through one check that enables OK, so the
 * storing slot can rely on a ticked agreement and two filled fields. exec decides first whether
 * the form has to appear at all, then adjusts the notice and the window height before running the
 * dialog. The settings change only through OK; Cancel leaves them as they were.
 */
#include "wizard/CdnRegistrationDialog.h"

#include "editor/CfcApp.h"

#include <QtCore/QSettings>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace zp {
inline namespace wizard {

namespace {

// Where the terms label's links lead (the service's and the maker's pages).
constexpr const char* kTermsLink = "https://www.brinmark.com/terms-of-service";
constexpr const char* kPrivacyLink = "https://www.brinmark.com/privacy-policy";

// The object name is what connectSlotsByName matches against the on_..._clicked and
// on_..._textChanged slots, so it must stay equal to the middle part of the slot names.
template <class T> T* RegistrationWidget(QWidget* parent, const char* name) {
  auto* widget = new T(parent);
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

}  // namespace

void RegistrationDialogUI::setupUi(QDialog* dialog) {
  dialog->setObjectName(QStringLiteral("RegistrationDialogUI"));
  dialog->resize(419, 203);
  dialog->setSizeGripEnabled(false);
  dialog->setWindowOpacity(1.0);
  dialog->setWindowTitle(tr("Quick Registration Form"));
  auto* layout = new QVBoxLayout(dialog);
  label_3 = RegistrationWidget<QLabel>(dialog, "label_3");
  label_3->setWordWrap(true);
  label_3->setText(
      tr("Your email address has changed. Please reconfirm your agreement to the Terms of Service and "
         "Privacy Policy."));
  layout->addWidget(label_3);
  auto* grid = new QGridLayout;
  label = RegistrationWidget<QLabel>(dialog, "label");
  label->setText(tr("Your name"));
  m_pLeName = RegistrationWidget<QLineEdit>(dialog, "m_pLeName");
  label_2 = RegistrationWidget<QLabel>(dialog, "label_2");
  label_2->setText(tr("Your email"));
  m_pLeMail = RegistrationWidget<QLineEdit>(dialog, "m_pLeMail");
  grid->addWidget(label, 0, 0);
  grid->addWidget(m_pLeName, 0, 1);
  grid->addWidget(label_2, 1, 0);
  grid->addWidget(m_pLeMail, 1, 1);
  layout->addLayout(grid);
  auto* touRow = new QHBoxLayout;
  m_pCbTou = RegistrationWidget<QCheckBox>(dialog, "m_pCbTou");
  m_pLaTou = RegistrationWidget<QLabel>(dialog, "m_pLaTou");
  m_pLaTou->setWordWrap(true);
  m_pLaTou->setTextFormat(Qt::RichText);
  m_pLaTou->setOpenExternalLinks(true);
  // The sentence is joined from separately translated pieces, which keeps the markup and the link
  // targets out of the translatable strings. A translation has to work in this fixed order of
  // pieces.
  m_pLaTou->setText(tr("I have read the ") + QStringLiteral("<a href=\"%1\">").arg(QLatin1String(kTermsLink)) +
                    tr("Terms of Service") + QStringLiteral("</a>") + tr(" and the ") +
                    QStringLiteral("<a href=\"%1\">").arg(QLatin1String(kPrivacyLink)) + tr("Brinmark Privacy Policy") +
                    QStringLiteral("</a>") +
                    tr(" and agree to the use, processing and storage of my personal data in accordance with the "
                       "policy (including cross-border transfers as described in the policy)."));
  touRow->addWidget(m_pCbTou);
  touRow->addWidget(m_pLaTou, 1);
  layout->addLayout(touRow);
  auto* optionRow = new QHBoxLayout;
  m_pCbOption = RegistrationWidget<QCheckBox>(dialog, "m_pCbOption");
  m_pLaOption = RegistrationWidget<QLabel>(dialog, "m_pLaOption");
  m_pLaOption->setWordWrap(true);
  m_pLaOption->setOpenExternalLinks(true);
  m_pLaOption->setText(
      tr("I would like to receive email from Brinmark, including information about new products and "
         "special promotions. (Optional)"));
  optionRow->addWidget(m_pCbOption);
  optionRow->addWidget(m_pLaOption, 1);
  layout->addLayout(optionRow);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  m_pPbOk = RegistrationWidget<QPushButton>(dialog, "m_pPbOk");
  m_pPbOk->setText(tr("OK"));
  // Starts disabled because the agreement box starts unticked; UpdateOkButton takes over from
  // here.
  m_pPbOk->setEnabled(false);
  m_pPbCancel = RegistrationWidget<QPushButton>(dialog, "m_pPbCancel");
  m_pPbCancel->setText(tr("Cancel"));
  buttons->addWidget(m_pPbOk);
  buttons->addWidget(m_pPbCancel);
  layout->addLayout(buttons);
  // Connected by hand because the dialog has no slot named after this button, unlike OK, which is
  // bound by name.
  QObject::connect(m_pPbCancel, SIGNAL(clicked()), dialog, SLOT(reject()));
}

CdnRegistrationDialog::CdnRegistrationDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {
  m_ui.setupUi(this);
  setWindowIcon(QIcon(QStringLiteral(":/ui/logo.png")));
  auto settings = OpenClientSettings(QStringLiteral("ADT_AGR"));
  settings->beginGroup(QStringLiteral("UserSettings"));
  // A value missing from the settings gives an empty field, and exec reads an empty field as not
  // yet registered.
  m_ui.m_pLeMail->setText(settings->value(QStringLiteral("EMail")).toString());
  m_ui.m_pLeName->setText(settings->value(QStringLiteral("UserName")).toString());
  // Must follow setupUi, which creates the named widgets. The prefilled texts above were set
  // before this connection, so their change signals reached no slot and the check is called
  // explicitly below.
  QMetaObject::connectSlotsByName(this);
  UpdateOkButton();
}

QString CdnRegistrationDialog::GetEmail() const { return m_ui.m_pLeMail->text(); }

// All three conditions are needed: with both fields prefilled but the box unticked, OK stays
// disabled. The e-mail option does not count, being optional, and the texts are tested only for
// being empty.
void CdnRegistrationDialog::UpdateOkButton() {
  m_ui.m_pPbOk->setEnabled(m_ui.m_pCbTou->isChecked() && !m_ui.m_pLeName->text().isEmpty() &&
                           !m_ui.m_pLeMail->text().isEmpty());
}

void CdnRegistrationDialog::on_m_pCbTou_clicked() { UpdateOkButton(); }
void CdnRegistrationDialog::on_m_pCbOption_clicked() { UpdateOkButton(); }
void CdnRegistrationDialog::on_m_pLeName_textChanged(const QString&) { UpdateOkButton(); }
void CdnRegistrationDialog::on_m_pLeMail_textChanged(const QString&) { UpdateOkButton(); }

void CdnRegistrationDialog::on_m_pPbOk_clicked() {
  auto settings = OpenClientSettings(QStringLiteral("ADT_AGR"));
  settings->beginGroup(QStringLiteral("UserSettings"));
  settings->setValue(QStringLiteral("EMail"), m_ui.m_pLeMail->text());
  settings->setValue(QStringLiteral("UserName"), m_ui.m_pLeName->text());
  settings->endGroup();
  // Writes the values out before the dialog ends, so code that runs after exec and opens the
  // settings again finds them there.
  settings->sync();
  accept();
}

// The address is only read, never written back; a caller takes the result from GetEmail. With null
// and both values stored, it returns 9 without opening a window. With null and no stored name, the
// form runs without the notice. With an address, the form runs whatever is stored, keeping the
// stored name in its field.
int CdnRegistrationDialog::exec(QString* email) {
  if (!email && !m_ui.m_pLeName->text().isEmpty() && !m_ui.m_pLeMail->text().isEmpty()) return kAlreadyRegistered;
  if (email) {
    m_ui.label_3->show();
    // Replaces the stored address in the field only; if the text differs, the textChanged slot
    // rechecks the OK button.
    m_ui.m_pLeMail->setText(*email);
  } else {
    m_ui.label_3->hide();
  }
  // Follows the show or hide above, since a hidden notice takes no space in the layout and the
  // needed height depends on it.
  FitToText();
  // The qualified call matters: the class's own exec() forwards to this overload, so an
  // unqualified call would recurse without end.
  return QDialog::exec();
}

void CdnRegistrationDialog::FitToText() {
  // The wrapped texts need more height at this width than the form's size
  // gives them.
  QLayout* form = layout();
  if (!form) return;
  // Brings the layout up to date first, so the height is computed with the notice's present
  // visibility.
  form->activate();
  const int needed = form->totalHeightForWidth(width());
  // Only ever grows the window. At 419 by 203, a needed height of 260 gives 419 by 260, while a
  // needed 180 changes nothing.
  if (needed > height()) resize(width(), needed);
  form->activate();
}

}  // namespace wizard
}  // namespace zp
