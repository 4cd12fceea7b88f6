#include "editor/CdnKVAdtAbout.h"

#include "editor/CfcApp.h"
#include "webpanel/jsinterop.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QUrl>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QTextBrowser>

namespace zp {
inline namespace editor {

namespace {

QString AboutText(const char* text) { return QCoreApplication::translate("AdtAboutUI", text); }

// A dialog with a title bar, without the system menu and its close button
// (0x1003; Qt adds the system menu back unless the hints are customised).
constexpr Qt::WindowFlags kAboutFlags = Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint;

const char kAboutBuiltInText[] =
    "<html><body><h3>Zelvo Pindle</h3>"
    "<p>Desktop client of the Zelvo Pindle photogrammetry service.</p>"
    "<p>Copyright Brinmark. All rights reserved.</p>"
    "<p>This program uses the following libraries: Qt, Xerces-C, libxml2, libcurl, OpenSSL, zlib, libpng, "
    "libjpeg, libtiff, LAPACK and BLAS, MINPACK, LASzip.</p>"
    "</body></html>";

}  // namespace

CdnKVAdtAbout::CdnKVAdtAbout(QWidget* parent, bool scrollToEnd, const CfcEditorContext& editor)
    : QDialog(parent), m_editor(editor) {
  RegisterEditorResources();
  SetupForm();
  setWindowFlags(kAboutFlags);
  {
    auto settings = OpenClientSettings(QStringLiteral("ADT_ANALYTICS"));
    settings->beginGroup(QStringLiteral("UserSettings"));
    m_hadConsentSetting = settings->contains(QStringLiteral("AllowAnalytics"));
    m_pAnalyticsCheck->setChecked(settings->value(QStringLiteral("AllowAnalytics"), true).toBool());
  }
  connect(m_pAnalyticsCheck, &QCheckBox::clicked, this, &CdnKVAdtAbout::setUsageData);
  m_pLaVersion->setText(QStringLiteral("build number : ") + QStringLiteral("3.0.0.90"));
  const QString folder = QCoreApplication::applicationDirPath();
  if (QFileInfo::exists(folder + QStringLiteral("/about.htm"))) {
    const QVariant page = textBrowser->loadResource(QTextDocument::UserResource,
                                                    QUrl::fromLocalFile(folder + QStringLiteral("/about.htm")));
    textBrowser->setText(page.toString());
  }
  if (scrollToEnd) {
    QTextCursor cursor = textBrowser->textCursor();
    cursor.movePosition(QTextCursor::End);
    textBrowser->setTextCursor(cursor);
  }
}

void CdnKVAdtAbout::SetupForm() {
  setObjectName(QStringLiteral("AdtAboutUI"));
  resize(696, 741);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  setMaximumSize(696, 16777215);
  setWindowIcon(QIcon(QStringLiteral(":/ui/logo.png")));
  auto* verticalLayout = new QVBoxLayout(this);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setSpacing(0);
  verticalLayout->setContentsMargins(0, 0, 0, 0);
  label = new QLabel(this);
  label->setObjectName(QStringLiteral("label"));
  // The banner is as wide as the box; a narrower box scales it to its width.
  label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  label->setPixmap(QPixmap(QStringLiteral(":/ui/banniere_finale.png")));
  label->setScaledContents(true);
  verticalLayout->addWidget(label);
  textBrowser = new QTextBrowser(this);
  textBrowser->setObjectName(QStringLiteral("textBrowser"));
  textBrowser->setOpenExternalLinks(true);
  verticalLayout->addWidget(textBrowser);
  verticalLayout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
  m_pAnalyticsCheck = new QCheckBox(this);
  m_pAnalyticsCheck->setObjectName(QStringLiteral("m_pAnalyticsCheck"));
  verticalLayout->addWidget(m_pAnalyticsCheck);
  verticalLayout->addItem(new QSpacerItem(5, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
  m_pLaVersion = new QLabel(this);
  m_pLaVersion->setObjectName(QStringLiteral("m_pLaVersion"));
  m_pLaVersion->setAlignment(Qt::AlignCenter);
  verticalLayout->addWidget(m_pLaVersion);
  // The title bar has no close button: the box closes here.
  m_pButtons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  m_pButtons->setObjectName(QStringLiteral("m_pButtons"));
  m_pButtons->setContentsMargins(8, 4, 8, 8);
  connect(m_pButtons, &QDialogButtonBox::rejected, this, &CdnKVAdtAbout::reject);
  verticalLayout->addWidget(m_pButtons);

  setWindowTitle(AboutText("Zelvo Pindle"));
  textBrowser->setHtml(AboutText(kAboutBuiltInText));
  m_pAnalyticsCheck->setText(AboutText("Approve collection of usage data"));
  m_pLaVersion->setText(QString());
}

void CdnKVAdtAbout::StoreConsent() {
  {
    auto settings = OpenClientSettings(QStringLiteral("ADT_ANALYTICS"));
    settings->setValue(QStringLiteral("UserSettings/AllowAnalytics"), m_pAnalyticsCheck->isChecked());
    settings->sync();
  }
  CfcApp* window = m_editor.HasWindow() ? m_editor.Window() : nullptr;
  if (m_hadConsentSetting && window && window->GetJsInterop()) window->GetJsInterop()->SetAllowAnalytics();
}

void CdnKVAdtAbout::accept() {
  StoreConsent();
  QDialog::accept();
}

void CdnKVAdtAbout::reject() {
  StoreConsent();
  QDialog::reject();
}

void CdnKVAdtAbout::setUsageData(bool isChecked) {
  CfcApp::PostUsageEvent("app.command", "ApproveDataCollection", isChecked ? "YES" : "NO");
}

}  // namespace editor
}  // namespace zp
