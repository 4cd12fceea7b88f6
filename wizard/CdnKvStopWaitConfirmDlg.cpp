/*
 * Collects the data of a new capture and lets the dialog end as accepted only after the field
 * checks and the agreement step. The constructor builds the form, fills in the stored e-mail and
 * the categories, and sets the buttons by sign-in state. If the user is signed out, Create stays
 * disabled until the bridge's signal reaches OnSignedIn. Both submit buttons lead to Validate,
 * which stores the e-mail and closes the dialog. The bridge is fetched anew for each use and can
 * be null, so its users test it first.
 */
#include "wizard/CdnKvStopWaitConfirmDlg.h"

#include "editor/CfcApp.h"
#include "webpanel/Analytics.h"
#include "webpanel/CjsCaptureCategories.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnRegistrationDialog.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>

namespace zp {
inline namespace wizard {

namespace {

// The object name is more than a label: connectSlotsByName finds the widget for an
// on_<name>_<signal> slot by it. Renaming a widget here without its slot silently breaks the
// connection.
template <class T> T* SubmitWidget(QWidget* parent, const char* name) {
  auto* widget = new T(parent);
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

jsinterop* SubmitBridge() {
  CfcApp* window = GetMainWindow();
  return window ? window->GetJsInterop() : nullptr;
}

bool SubmitSignedIn() {
  jsinterop* bridge = SubmitBridge();
  return bridge && bridge->IsSignedIn();
}

void LogSubmitEvent(const char* data) {
  jsinterop* bridge = SubmitBridge();
  if (bridge && bridge->IsAnalyticsAllowed())
    QtAnalytics::GetInstance()->LogEvent("app.command", "CreateCaptureWindow", data, false);
}

}  // namespace

// Judges the character alone, so units above 0xFF pass here; FilterNameText adds that limit.
bool IsAllowedNameChar(char16_t c) {
  switch (c) {
    case u'"':
    case u'/':
    case u'\\':
    case u':':
    case u'*':
    case u'?':
    case u'<':
    case u'>':
    case u'|':
    case u'+':
    case u'%':
    case u'#': return false;
    default: return true;
  }
}

QString FilterNameText(const QString& text) {
  QString out;
  for (const QChar unit : text) {
    const char16_t c = unit.unicode();
    if (c == 0) break;
    // For example "Site#1é→" becomes "Site1é": # is barred, é is 0xE9 and stays, the arrow is
    // 0x2192 and goes. Both halves of a surrogate pair lie above 0xFF, so such characters vanish
    // whole.
    if (c <= 0xFF && IsAllowedNameChar(c)) out += unit;
  }
  return out;
}

void WizardStopWaitingConfirmUI::setupUi(QDialog* dialog) {
  dialog->setObjectName(QStringLiteral("WizardStopWaitingConfirmUI"));
  dialog->setFixedSize(400, 400);
  dialog->setWindowTitle(tr("Create New Capture"));
  auto* layout = new QVBoxLayout(dialog);
  auto* grid = new QGridLayout;
  // Takes the caption pointer by reference, so the new label lands in the form's member. The field
  // must exist before the call.
  auto row = [&](int at, QLabel*& caption, const char* captionName, const QString& text, QWidget* field) {
    caption = SubmitWidget<QLabel>(dialog, captionName);
    caption->setText(text);
    grid->addWidget(caption, at, 0);
    grid->addWidget(field, at, 1);
  };
  m_pLeProjectName = SubmitWidget<QLineEdit>(dialog, "m_pLeProjectName");
  m_pLeProjectName->setMinimumWidth(200);
  row(0, label_3, "label_3", tr("Capture Name:"), m_pLeProjectName);
  m_pLeEmail = SubmitWidget<QLineEdit>(dialog, "m_pLeEmail");
  m_pLeEmail->setMinimumWidth(200);
  row(1, label_2, "label_2", tr("E-Mail:"), m_pLeEmail);
  m_pLeTags = SubmitWidget<QLineEdit>(dialog, "m_pLeTags");
  m_pLeTags->setMinimumWidth(200);
  row(2, label_4, "label_4", tr("Tags:"), m_pLeTags);
  m_pCoCategory = SubmitWidget<QComboBox>(dialog, "m_pCoCategory");
  row(3, label_5, "label_5", tr("Category:"), m_pCoCategory);
  m_pTeDescription = SubmitWidget<QTextEdit>(dialog, "m_pTeDescription");
  // Pasted text loses its formatting, in line with GetDescription, which reads plain text.
  m_pTeDescription->setAcceptRichText(false);
  m_pTeDescription->setMinimumSize(200, 20);
  row(4, label_6, "label_6", tr("Description:"), m_pTeDescription);
  layout->addLayout(grid);
  label = SubmitWidget<QLabel>(dialog, "label");
  label->setWordWrap(true);
  label->setTextFormat(Qt::RichText);
  label->setText(QStringLiteral("<html><body><p style=\"font-size:8pt;\">") +
                 tr("Your photos will now be uploaded to the Zelvo Pindle service, and the capture will be created; "
                    "this process can take several minutes.") +
                 QStringLiteral("</p><p style=\"font-size:8pt;\">") +
                 tr("You can wait while the capture is created, or close the program when the photos have finished "
                    "uploading and check back shortly.") +
                 QStringLiteral("</p></body></html>"));
  layout->addWidget(label);
  auto* account = new QHBoxLayout;
  m_lblSignInAccountName = SubmitWidget<QLabel>(dialog, "m_lblSignInAccountName");
  m_pPBSignIn = SubmitWidget<QPushButton>(dialog, "m_pPBSignIn");
  m_pPBSignIn->setText(tr("Sign In"));
  account->addWidget(m_lblSignInAccountName, 1);
  account->addWidget(m_pPBSignIn);
  layout->addLayout(account);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  m_pPBWait = SubmitWidget<QPushButton>(dialog, "m_pPBWait");
  m_pPBWait->setText(tr("Create"));
  m_pPBEmail = SubmitWidget<QPushButton>(dialog, "m_pPBEmail");
  m_pPBEmail->setText(tr("Email Me"));
  m_pPBEmail->setEnabled(false);
  m_pPBCancel = SubmitWidget<QPushButton>(dialog, "m_pPBCancel");
  m_pPBCancel->setText(tr("Cancel"));
  buttons->addWidget(m_pPBWait);
  buttons->addWidget(m_pPBEmail);
  buttons->addWidget(m_pPBCancel);
  layout->addLayout(buttons);
  // Each call places the second widget after the first, so the calls must form an unbroken chain.
  // Sign In comes last, although it sits above the buttons.
  QWidget::setTabOrder(m_pLeProjectName, m_pLeEmail);
  QWidget::setTabOrder(m_pLeEmail, m_pLeTags);
  QWidget::setTabOrder(m_pLeTags, m_pCoCategory);
  QWidget::setTabOrder(m_pCoCategory, m_pTeDescription);
  QWidget::setTabOrder(m_pTeDescription, m_pPBWait);
  QWidget::setTabOrder(m_pPBWait, m_pPBEmail);
  QWidget::setTabOrder(m_pPBEmail, m_pPBCancel);
  QWidget::setTabOrder(m_pPBCancel, m_pPBSignIn);
  QObject::connect(m_pPBCancel, SIGNAL(clicked()), dialog, SLOT(reject()));
}

CdnKvStopWaitConfirmDlg::CdnKvStopWaitConfirmDlg(QWidget* parent) : QDialog(parent) {
  m_ui.setupUi(this);
  {
    // The same group and key that Validate writes on an accepted answer, so the last submitted
    // address comes back.
    auto settings = OpenClientSettings(QStringLiteral("ADT_AGR"));
    settings->beginGroup(QStringLiteral("UserSettings"));
    m_ui.m_pLeEmail->setText(settings->value(QStringLiteral("EMail")).toString());
  }
  setWindowIcon(QIcon(QStringLiteral(":/ui/logo.png")));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
  // Needs the named widgets, so it must follow setupUi. Cancel has no slot of the on_ pattern and
  // is connected by hand below.
  QMetaObject::connectSlotsByName(this);
  jsinterop* bridge = SubmitBridge();
  if (bridge && bridge->IsSignedIn()) {
    m_ui.m_lblSignInAccountName->setText(tr("Signed-In As: ") + bridge->AccountName());
    m_ui.m_lblSignInAccountName->show();
    m_ui.m_pPBSignIn->hide();
  } else {
    m_ui.m_lblSignInAccountName->hide();
    m_ui.m_pPBSignIn->show();
    m_ui.m_pPBWait->setEnabled(false);
    m_ui.m_pPBEmail->setEnabled(false);
    // Without a bridge there is no signal to wait for, and Create stays disabled.
    if (bridge) connect(bridge, SIGNAL(signalSignedIn()), this, SLOT(OnSignedIn()));
  }
  connect(m_ui.m_pPBCancel, SIGNAL(clicked()), this, SLOT(OnCancelled()));
  // The id travels as the item's user data, where GetCategoryId and SetCaptureDetails look for it;
  // the list position carries no meaning.
  for (const CjsCaptureCategory& category : kCjsCaptureCategories)
    m_ui.m_pCoCategory->addItem(WizardStopWaitingConfirmUI::tr(category.name), category.id);
  m_ui.m_pPBEmail->hide();
}

QString CdnKvStopWaitConfirmDlg::GetEmail() const { return m_ui.m_pLeEmail->text().trimmed(); }
QString CdnKvStopWaitConfirmDlg::GetCaptureName() const { return m_ui.m_pLeProjectName->text().trimmed(); }
QString CdnKvStopWaitConfirmDlg::GetTags() const { return m_ui.m_pLeTags->text().trimmed(); }
// Trimming makes a field of blanks count as empty in Validate.
QString CdnKvStopWaitConfirmDlg::GetDescription() const { return m_ui.m_pTeDescription->toPlainText().trimmed(); }
// With no current item the data is invalid and the result is 0.
int CdnKvStopWaitConfirmDlg::GetCategoryId() const { return m_ui.m_pCoCategory->currentData(Qt::UserRole).toInt(); }

void CdnKvStopWaitConfirmDlg::SetCaptureName(const QString& name) { m_ui.m_pLeProjectName->setText(name); }

void CdnKvStopWaitConfirmDlg::SetCaptureDetails(const QString& name, const QString& tags, int categoryId,
                                                const QString& description) {
  m_ui.m_pLeProjectName->setText(name);
  m_ui.m_pLeTags->setText(tags);
  const int category = m_ui.m_pCoCategory->findData(categoryId);
  // findData gives -1 for an unknown id; the current category then stays selected.
  if (category >= 0) m_ui.m_pCoCategory->setCurrentIndex(category);
  m_ui.m_pTeDescription->setPlainText(description);
}

void CdnKvStopWaitConfirmDlg::SetWaitAllowed(bool allowed) {
  // Works one way: true changes nothing and does not undo an earlier false.
  if (allowed) return;
  // The new text separates its paragraphs with line breaks, which rich text would collapse into
  // spaces.
  m_ui.label->setTextFormat(Qt::PlainText);
  m_ui.label->setText(
      tr("Your photos will now be uploaded to the Zelvo Pindle service and the Capture will be created; this process "
         "can take several minutes.\n\nNOTE: Due to current high server volume, your project may take longer than "
         "usual. You will receive an email when the project is complete."));
  m_ui.m_pPBWait->hide();
}

void CdnKvStopWaitConfirmDlg::SetMetadataDisabled(bool disabled) {
  // Validate reads this flag to skip the tag and description checks. The disabled fields keep
  // their contents, and the getters still return them.
  m_metadataDisabled = disabled;
  m_ui.m_pLeTags->setEnabled(!disabled);
  m_ui.m_pCoCategory->setEnabled(!disabled);
  m_ui.m_pTeDescription->setEnabled(!disabled);
}

void CdnKvStopWaitConfirmDlg::OnSignedIn() {
  // Fetched again, because the main window's bridge may be gone by now; the account name is then
  // left blank.
  jsinterop* bridge = SubmitBridge();
  m_ui.m_lblSignInAccountName->setText(tr("Signed-In As: ") + (bridge ? bridge->AccountName() : QString()));
  m_ui.m_lblSignInAccountName->show();
  m_ui.m_pPBSignIn->hide();
  m_ui.m_pPBWait->setEnabled(true);
  m_ui.m_pPBEmail->setEnabled(true);
  m_ui.m_pPBEmail->hide();
}

void CdnKvStopWaitConfirmDlg::on_m_pPBSignIn_clicked() {
  if (jsinterop* bridge = SubmitBridge()) bridge->openLoginWindow();
}

void CdnKvStopWaitConfirmDlg::on_m_pLeProjectName_textEdited(const QString& newText) {
  // setText moves the cursor to the end, so the position is saved first. textEdited fires for user
  // edits and not for setText, so this slot does not call itself; names set through SetCaptureName
  // bypass the filter for the same reason.
  const int cursor = m_ui.m_pLeProjectName->cursorPosition();
  m_ui.m_pLeProjectName->setText(FilterNameText(newText));
  m_ui.m_pLeProjectName->setCursorPosition(cursor);
}

// An address keeps every character it is typed with: "+" and "%" belong to
// valid addresses, so the file-name filter is not applied here.
void CdnKvStopWaitConfirmDlg::on_m_pLeEmail_textEdited(const QString&) {}

// The form's connection to reject() was made first, so the dialog is already rejected when this
// runs. Esc calls reject() directly and logs nothing.
void CdnKvStopWaitConfirmDlg::OnCancelled() { LogSubmitEvent("Cancel"); }

void CdnKvStopWaitConfirmDlg::Warn(const QString& text) {
  QMessageBox::warning(this, QString(), text, QMessageBox::Ok);
}

void CdnKvStopWaitConfirmDlg::on_m_pPBWait_clicked() { Validate(false); }
void CdnKvStopWaitConfirmDlg::on_m_pPBEmail_clicked() { Validate(true); }

void CdnKvStopWaitConfirmDlg::Validate(bool emailMe) {
  // The checks in the form's order; the first that fails gives its warning.
  if (GetCaptureName().isEmpty()) return Warn(QStringLiteral("Capture Name can not be empty."));
  // Tags and description are required just for a signed-in user with metadata enabled.
  if (!m_metadataDisabled && SubmitSignedIn()) {
    if (GetTags().isEmpty()) return Warn(QStringLiteral("Tag can not be empty."));
    if (GetDescription().isEmpty()) return Warn(QStringLiteral("Description can not be empty."));
  }
  // Create does not check the address, so it can be accepted and stored empty.
  if (emailMe) {
    const QString email = GetEmail();
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("\\b[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,4}\\b")),
        QRegularExpression::CaseInsensitiveOption);
    if (email.isEmpty()) return Warn(QStringLiteral("Email can not be empty."));
    if (!pattern.match(email).hasMatch()) return Warn(QStringLiteral("Please enter valid email address."));
  }
  if (ConfirmAgreement()) {
    // Set before accept(), since the caller reads it once exec returns.
    m_emailMe = emailMe;
    auto settings = OpenClientSettings(QStringLiteral("ADT_AGR"));
    settings->beginGroup(QStringLiteral("UserSettings"));
    settings->setValue(QStringLiteral("EMail"), GetEmail());
    settings->endGroup();
    settings->sync();
    accept();
  } else {
    // A declined agreement closes the dialog just as Cancel would, whereas a failed check above
    // leaves it open for correction.
    reject();
  }
  // Reached for both outcomes of the agreement; a failed check has returned earlier and logs
  // nothing.
  LogSubmitEvent(emailMe ? "EmailMe" : "Wait");
}

bool CdnKvStopWaitConfirmDlg::ConfirmAgreement() {
  CdnRegistrationDialog registration(this, Qt::Dialog);
  QString email = m_ui.m_pLeEmail->text();
  // An address equal to the registered one needs no second agreement, so the registration dialog
  // is not run.
  if (registration.GetEmail() == email) return true;
  // exec gets a pointer to the local copy, so the form's field stays as typed.
  const int result = registration.exec(&email);
  return result == QDialog::Accepted || result == CdnRegistrationDialog::kAlreadyRegistered;
}

}  // namespace wizard
}  // namespace zp
