/*
 * Builds a message box in code and remembers, per settings key, whether it may be shown again.
 * Both constructors run SetupForm, which creates the widgets with the manual-stitch texts; the
 * longer one then overwrites title, text, buttons and icon. The buttons end the dialog through
 * accept or reject, and Exec hands that result back after storing the check box.
 */
#include "editor/CkvMsDNSA.h"

#include "editor/CfcApp.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSettings>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>

namespace zp {
inline namespace editor {

namespace {

QString DnsaText(const char* text) { return QCoreApplication::translate("DNSAUI", text); }

// A dialog with title bar and system menu, without the context-help button.
constexpr Qt::WindowFlags kDnsaFlags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
// Qt::Dialog contributes 0x3 (it includes the Window bit), the title hint 0x1000 and the system
// menu hint 0x2000.
static_assert(kDnsaFlags.toInt() == 0x3003);

// Kinds outside 1 to 3, such as 0 or 7, get the warning icon.
const char* DnsaIconPath(int kind) {
  switch (kind) {
    case 1: return ":/dnQMessageIcons/error.png";
    case 2: return ":/dnQMessageIcons/info.png";
    case 3: return ":/dnQMessageIcons/interrogation.png";
    default: return ":/dnQMessageIcons/warning.png";
  }
}

}  // namespace

CkvMsDNSA::CkvMsDNSA(QWidget* parent) : QDialog(parent) {
  // Comes before SetupForm, which already loads images from ":/" paths; an image whose resource is
  // not registered yet loads as a null pixmap.
  RegisterEditorResources();
  SetupForm();
  setWindowFlags(kDnsaFlags);
}

CkvMsDNSA::CkvMsDNSA(QWidget* parent, const QString& title, const QString& text, const QString& proceedText,
                     const QString& goBackText, int iconKind)
    : QDialog(parent) {
  RegisterEditorResources();
  SetupForm();
  setWindowTitle(title);
  m_pLaText->setText(text);
  m_pPBProceed->setText(proceedText);
  m_pPBProceed->setVisible(!proceedText.isEmpty());
  m_pPBGoBack->setText(goBackText);
  // Kind 2 hides this button even when it has a text; closing the box still gives 0.
  m_pPBGoBack->setVisible(!goBackText.isEmpty() && iconKind != 2);
  m_pLaIcon->setPixmap(QPixmap(QString::fromLatin1(DnsaIconPath(iconKind))));
  setWindowFlags(kDnsaFlags);
}

void CkvMsDNSA::SetupForm() {
  setObjectName(QStringLiteral("DNSAUI"));
  resize(428, 159);
  setWindowIcon(QIcon(QStringLiteral(":/ui/logo.png")));
  // The selector matches by object name, so it must stay equal to the name given to m_pLaText
  // below.
  setStyleSheet(QStringLiteral("#m_pLaText\n{\n\tcolor: rgb(0, 0, 0);\n}"));
  auto* verticalLayout = new QVBoxLayout(this);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  auto* horizontalLayout_2 = new QHBoxLayout();
  horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
  m_pLaIcon = new QLabel(this);
  m_pLaIcon->setObjectName(QStringLiteral("m_pLaIcon"));
  m_pLaIcon->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  m_pLaIcon->setPixmap(QPixmap(QStringLiteral(":/dnQMessageIcons/warning.png")));
  horizontalLayout_2->addWidget(m_pLaIcon);
  m_pLaText = new QLabel(this);
  m_pLaText->setObjectName(QStringLiteral("m_pLaText"));
  m_pLaText->setWordWrap(true);
  horizontalLayout_2->addWidget(m_pLaText);
  verticalLayout->addLayout(horizontalLayout_2);

  auto* horizontalLayout = new QHBoxLayout();
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  m_pCBDoNotShowAgain = new QCheckBox(this);
  m_pCBDoNotShowAgain->setObjectName(QStringLiteral("m_pCBDoNotShowAgain"));
  horizontalLayout->addWidget(m_pCBDoNotShowAgain);
  // The expanding spacer takes the spare width, keeping the check box left and the buttons right.
  horizontalLayout->addItem(new QSpacerItem(208, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  m_pPBProceed = new QPushButton(this);
  m_pPBProceed->setObjectName(QStringLiteral("m_pPBProceed"));
  horizontalLayout->addWidget(m_pPBProceed);
  m_pPBGoBack = new QPushButton(this);
  m_pPBGoBack->setObjectName(QStringLiteral("m_pPBGoBack"));
  horizontalLayout->addWidget(m_pPBGoBack);
  verticalLayout->addLayout(horizontalLayout);

  setWindowTitle(DnsaText("Manual Stitch Incomplete"));
  m_pLaText->setText(DnsaText(
      "<html><head/><body><p><span style=\" font-size:8pt; color:#080808;\">You have not defined enough matching "
      "points in your tave lore, and the service may be unable to stitch this photo. In some cases, the system can "
      "use the partial information to complete the stitch; however, defining four matching points will greatly "
      "increase the chance of success. </span></p></body></html>"));
  // The longer constructor does not replace this text, so it serves every box.
  m_pCBDoNotShowAgain->setText(DnsaText("Do not show me this again"));
  m_pPBProceed->setText(DnsaText("Proceed"));
  m_pPBGoBack->setText(DnsaText("Go Back"));
  // accept makes exec() return 1 and reject 0; Escape and the title bar's close also end in
  // reject.
  connect(m_pPBProceed, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_pPBGoBack, &QPushButton::clicked, this, &QDialog::reject);
}

int CkvMsDNSA::Exec(const QString& key) {
  auto settings = OpenClientSettings(QStringLiteral("ADT_UI"));
  settings->beginGroup(QStringLiteral("DoNotShowAgain"));
  // Only the tick is stored, not the button pressed: a box silenced with "Go Back" answers 1 from
  // then on.
  if (!settings->value(key, true).toBool()) return 1;
  const int result = exec();
  // Stored whichever way the box was left: ticked writes false, so the next call skips it;
  // unticked writes true.
  settings->setValue(key, !m_pCBDoNotShowAgain->isChecked());
  settings->sync();
  return result;
}

}  // namespace editor
}  // namespace zp
