#include "editor/CfcPrefDialog.h"

#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcViewSplitter.h"
#include "framework/CdnDataServer.h"
#include "framework/CdnWidgetServer.h"
#include "framework/qt/CdnApplication.h"
#include "framework/qt/CdnMessageBox.h"
#include "framework/qt/CdnQLineEdit.h"
#include "framework/qt/CdnQValueWidgets.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QIcon>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

#include <utility>

namespace {

constexpr std::int32_t kPrefSetItem = 2000001;
constexpr std::uint32_t kPrefRefreshAll = 31;

QString PrefText(const char* text) { return QCoreApplication::translate("FCUI", text); }

CfcPrefProxyPage::ConnectionTest& PrefConnectionTest() {
  static CfcPrefProxyPage::ConnectionTest test;
  return test;
}

// The header every page starts with: a bold label in a styled panel.
void PrefAddHeader(QVBoxLayout* layout, const QString& html) {
  auto* frame = new QFrame;
  frame->setFrameShape(QFrame::StyledPanel);
  auto* inner = new QVBoxLayout(frame);
  inner->addWidget(new QLabel(html));
  layout->addWidget(frame);
}

QWidget* PrefHeaderPage(QWidget* parent, const QString& title) {
  auto* page = new QWidget(parent);
  page->setWindowTitle(QStringLiteral("Form"));
  auto* layout = new QVBoxLayout(page);
  PrefAddHeader(layout, QStringLiteral("<b>") + title + QStringLiteral("</b>"));
  layout->addStretch();
  return page;
}

void PrefBind(CdnWidgetServer* server, CdnQTWidget* widget, std::int32_t item) {
  if (!server) return;
  server->RegisterWidget(widget, item, item, -1, -1, -1);
  widget->InitFromCommand();
}

}  // namespace

// ---- Connection page

void CfcPrefProxyPage::SetConnectionTest(ConnectionTest test) { PrefConnectionTest() = std::move(test); }

CfcPrefProxyPage::CfcPrefProxyPage(QWidget* parent, CdnWidgetServer* server) : QWidget(parent) {
  setWindowTitle(QStringLiteral("Form"));
  auto* layout = new QVBoxLayout(this);
  PrefAddHeader(layout, QStringLiteral("<b>") + PrefText("General Settings") + QStringLiteral("</b>"));
  auto* note =
      new QLabel(PrefText("Automatic configuration may override manual settings. To ensure the use of manual "
                          "settings, disable automatic configuration."));
  note->setWordWrap(true);
  layout->addWidget(note);
  p_cbAutomaticDetection = new CdnQCheckBox(this);
  p_cbAutomaticDetection->setObjectName(QStringLiteral("p_cbAutomaticDetection"));
  p_cbAutomaticDetection->setText(PrefText("Automatically detect settings"));
  p_cbAutomaticDetection->setChecked(true);
  layout->addWidget(p_cbAutomaticDetection);
  const auto group = [this](const char* name, const char* title) {
    auto* box = new CdnQGroupBox(this);
    box->setObjectName(QLatin1String(name));
    box->setTitle(PrefText(title));
    box->setCheckable(true);
    box->setChecked(false);
    return box;
  };
  const auto field = [this](const char* name) {
    auto* edit = new CdnQLineEdit(this);
    edit->setObjectName(QLatin1String(name));
    return edit;
  };
  m_gbAutomaticScript = group("m_gbAutomaticScript", "Use automatic configuration script");
  m_leScriptAddress = field("m_leScriptAddress");
  auto* scriptForm = new QFormLayout(m_gbAutomaticScript);
  scriptForm->addRow(PrefText("Address"), m_leScriptAddress);
  layout->addWidget(m_gbAutomaticScript);

  layout->addWidget(new QLabel(QStringLiteral("<b>") + PrefText("Proxy Server") + QStringLiteral("</b>")));
  m_gbProxyServer = group("m_gbProxyServer", "Use a proxy server");
  m_leProxyAddress = field("m_leProxyAddress");
  m_leProxyPort = field("m_leProxyPort");
  m_leProxyPort->setMaximumWidth(50);
  auto* proxyForm = new QFormLayout(m_gbProxyServer);
  proxyForm->addRow(PrefText("Address"), m_leProxyAddress);
  proxyForm->addRow(PrefText("Port"), m_leProxyPort);
  layout->addWidget(m_gbProxyServer);
  m_gbAuthentication = group("m_gbAuthentication", "Authentication");
  m_leLogin = field("m_leLogin");
  m_lePasswd = field("m_lePasswd");
  m_lePasswd->setEchoMode(QLineEdit::Password);
  auto* authenticationForm = new QFormLayout(m_gbAuthentication);
  authenticationForm->addRow(PrefText("Login"), m_leLogin);
  authenticationForm->addRow(PrefText("Password"), m_lePasswd);
  layout->addWidget(m_gbAuthentication);

  m_pbConnectionTest = new QPushButton(PrefText("Test Connection"), this);
  m_pbConnectionTest->setObjectName(QStringLiteral("m_pbConnectionTest"));
  auto* testRow = new QHBoxLayout;
  testRow->addStretch();
  testRow->addWidget(m_pbConnectionTest);
  testRow->addStretch();
  layout->addLayout(testRow);
  layout->addStretch();
  connect(m_pbConnectionTest, &QPushButton::clicked, this, [this] { on_m_pbConnectionTest_clicked(); });

  PrefBind(server, p_cbAutomaticDetection, 2000157);
  PrefBind(server, m_gbAutomaticScript, 2000158);
  PrefBind(server, m_leScriptAddress, 2000159);
  PrefBind(server, m_gbProxyServer, 2000160);
  PrefBind(server, m_leProxyAddress, 2000161);
  PrefBind(server, m_leProxyPort, 2000162);
  PrefBind(server, m_gbAuthentication, 2000163);
  PrefBind(server, m_leLogin, 2000164);
  PrefBind(server, m_lePasswd, 2000165);
}

void CfcPrefProxyPage::on_m_pbConnectionTest_clicked() {
  const ConnectionTest& test = PrefConnectionTest();
  if (!test) return;
  BeginWaitCursor();
  const int result = test();
  EndWaitCursor();
  if (result < 0) return;
  if (result > 0)
    CdnMessageBox::Information(this, PrefText("Test Connection"),
                               PrefText("Success! Your connection is working properly."));
  else
    CdnMessageBox::Warning(this, PrefText("Test Connection"),
                           PrefText("The application is unable to connect. Check your connection settings and try "
                                    "again."));
}

// ---- Dialog

CfcPrefDialog::CfcPrefDialog(QWidget* parent) : QDialog(parent, Qt::Sheet) {
  RegisterEditorResources();
  setWindowIcon(QIcon(QStringLiteral(":/ui/logo.png")));
  m_server = CdnApplication::GetApplicationWidgetServer();
  CfcApp* window = GetMainWindow();
  if (CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr; !m_server && kernel) {
    m_server = kernel->Server().GetWidgetServer();
    if (!m_server) {
      m_ownServer = std::make_unique<CdnWidgetServer>();
      m_ownServer->SetDataServer(&kernel->Server());
      m_server = m_ownServer.get();
    }
  }
  // The editing starts: the preference set is read afresh.
  if (m_server) m_server->ReloadItem(kPrefSetItem, kPrefRefreshAll);
  m_list = new QListWidget(this);
  m_stack = new QStackedWidget(this);
  m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
  auto* top = new QHBoxLayout;
  top->addWidget(m_list);
  top->addWidget(m_stack, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(m_buttons);
  const char* titles[] = {"General", "Display", "Colors", "Memory", "Magnifier", "Shortcuts"};
  for (int i = 0; i < 6; ++i)
    AddPage(PrefText(titles[i]), i, PrefHeaderPage(this, PrefText(titles[i])));
  m_proxyPage = new CfcPrefProxyPage(this, m_server);
  AddPage(PrefText("Connection"), kConnectionPage, m_proxyPage);
  // The list starts on its first row, so that taking the focus changes no
  // page; a row the user picks shows its page.
  m_list->setCurrentRow(0);
  connect(m_list, &QListWidget::currentRowChanged, m_stack, &QStackedWidget::setCurrentIndex);
  connect(m_buttons, &QDialogButtonBox::clicked, this, [this](QAbstractButton* button) { OnButtonClicked(button); });
  connect(m_buttons, &QDialogButtonBox::accepted, this, &CfcPrefDialog::accept);
  connect(m_buttons, &QDialogButtonBox::rejected, this, &CfcPrefDialog::reject);
  SetCurrentPage(0);
  m_list->setMinimumWidth(80);
  m_list->setMaximumWidth(80);
  resize(630, 450);
  setSizeGripEnabled(false);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
}

CfcPrefDialog::~CfcPrefDialog() {
  // The pages' bound widgets leave the server before a server of the dialog
  // goes.
  delete m_stack;
}

void CfcPrefDialog::AddPage(const QString& title, int index, QWidget* page) {
  m_list->insertItem(index, title);
  m_stack->insertWidget(index, page);
}

void CfcPrefDialog::SetCurrentPage(int index) { m_stack->setCurrentIndex(index); }

int CfcPrefDialog::GetCurrentPage() const { return m_stack->currentIndex(); }

void CfcPrefDialog::OnButtonClicked(QAbstractButton* button) {
  const QDialogButtonBox::StandardButton which = m_buttons->standardButton(button);
  if (which == QDialogButtonBox::Apply) {
    if (m_server) m_server->CommitItem(kPrefSetItem);
    RefreshViews();
    CdnApplication::RestartIdleTimer();
  }
  if (which == QDialogButtonBox::Apply || which == QDialogButtonBox::Ok)
    CdnMessageBox::Information(this, QString(), PrefText("Please restart the application to apply changes."));
}

void CfcPrefDialog::accept() {
  if (m_server) m_server->CommitItem(kPrefSetItem);
  QDialog::accept();
  CdnApplication::RestartIdleTimer();
}

void CfcPrefDialog::reject() {
  if (m_server) m_server->ReloadItem(kPrefSetItem, kPrefRefreshAll);
  QDialog::reject();
  CdnApplication::RestartIdleTimer();
}

void CfcPrefDialog::ShowModal(int page) {
  CfcApp* window = GetMainWindow();
  auto* dialog = new CfcPrefDialog(window);
  if (window && window->IsFullScreen()) {
    dialog->setParent(nullptr);
    dialog->setWindowFlags(Qt::Dialog);
  }
  dialog->SetCurrentPage(page);
  dialog->exec();
  delete dialog;
}
