/*
 * Runs an editing session on the preference set: the constructor reloads the set and builds seven
 * pages bound to one widget server, and the buttons decide what becomes of the edits. Apply and OK
 * commit the set and then write it to the settings files, while Cancel reloads it. List rows and
 * stack pages share the same indices, which lets the list drive the stack directly. ShowModal
 * wraps creation, the modal loop and deletion.
 */
#include "editor/CfcPrefDialog.h"

#include "preferences/CdnPreferenceItemIds.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcPrefPages.h"
#include "editor/CfcViewSplitter.h"
#include "framework/CdnDataServer.h"
#include "framework/CdnWidgetServer.h"
#include "framework/qt/CdnApplication.h"
#include "framework/qt/CdnMessageBox.h"
#include "framework/qt/CdnPreferencesPort.h"
#include "preferences/CdnShortcutWidget.h"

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

namespace zp {
inline namespace editor {

namespace {

// The refresh argument for both reloads of the set, at opening and on Cancel.
constexpr std::uint32_t kPrefRefreshAll = 31;

QString PrefText(const char* text) { return QCoreApplication::translate("FCUI", text); }

// The committed set goes to the settings files at once, as the close writes
// it: a program that ends another way keeps what the user confirmed. A
// refused or failed write is said.
void SaveCommittedSet(QWidget* parent) {
  CdnPreferencesPort* port = CdnApplication::GetPreferencesPort();
  if (!port) return;
  // The commit has to come before this call, since the port saves the committed values. An empty
  // notice means there is nothing to tell the user.
  const CdnString notice = port->SavePreferences(CdnString(), CdnApplication::GetProductName());
  if (!notice.IsEmpty()) CdnMessageBox::Warning(parent, PrefText("Preferences"), notice.ToQString());
}

}  // namespace

// ---- Dialog

CfcPrefDialog::CfcPrefDialog(CfcApp* window) : QDialog(window, Qt::Sheet) {
  // Comes first because the icon below is loaded from these resources.
  RegisterEditorResources();
  setWindowTitle(QCoreApplication::translate("PreferencesDialogUI", "Preferences"));
  setWindowIcon(QIcon(QStringLiteral(":/ui/logo.png")));
  // The server has to be settled before the pages are made, as each of them receives it. Without
  // an application server and without a kernel it stays null, and the reloads and commits are
  // skipped.
  m_server = CdnApplication::GetApplicationWidgetServer();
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
  setWindowOpacity(1.0);
  // The form: a title row (its label hidden), the page list beside the page
  // stack, a horizontal line, then the buttons at the right.
  m_title = new QLabel(QCoreApplication::translate("PreferencesDialogUI", "<b>PREFERENCES</b>"), this);
  m_title->setObjectName(QStringLiteral("m_pLTitle"));
  m_title->setAlignment(Qt::AlignCenter);
  m_list = new QListWidget(this);
  m_list->setObjectName(QStringLiteral("m_pListPref"));
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setFrameShadow(QFrame::Plain);
  m_list->setFocusPolicy(Qt::ClickFocus);
  m_list->setMinimumSize(110, 200);
  m_list->setMaximumWidth(120);
  m_stack = new QStackedWidget(this);
  m_stack->setObjectName(QStringLiteral("m_pStackedWidget"));
  m_line = new QFrame(this);
  m_line->setObjectName(QStringLiteral("line"));
  m_line->setFrameShape(QFrame::HLine);
  m_line->setFrameShadow(QFrame::Sunken);
  m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
  m_buttons->setObjectName(QStringLiteral("m_pButtonBox"));
  m_buttons->setOrientation(Qt::Horizontal);
  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(m_title);
  auto* top = new QHBoxLayout;
  top->addWidget(m_list);
  top->addWidget(m_stack, 1);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch(1);
  buttonRow->addWidget(m_buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(titleRow);
  layout->addLayout(top);
  layout->addWidget(m_line);
  layout->addLayout(buttonRow);
  m_title->hide();
  m_generalPage = new CfcPrefGeneralPage(this, window, m_server);
  m_displayPage = new CfcPrefDisplayPage(this, m_server);
  m_colorPage = new CfcPrefColorPage(this, m_server);
  m_memoryPage = new CfcPrefMemory(this, m_server);
  m_magnifierPage = new CfcPrefMagnifierPage(this, m_server);
  m_shortcutPage = new CdnShortcutWidget(this, window ? window->GetShortcutManager() : nullptr, m_server);
  m_proxyPage = new CfcPrefProxyPage(this, m_server);
  // The position here is the page number that callers pass: "Connection" is at index 6, which is
  // kConnectionPage. Reordering the entries means changing that constant too.
  const std::pair<const char*, QWidget*> pages[] = {{"General", m_generalPage},     {"Display", m_displayPage},
                                                    {"Colors", m_colorPage},        {"Memory", m_memoryPage},
                                                    {"Magnifier", m_magnifierPage}, {"Shortcuts", m_shortcutPage},
                                                    {"Connection", m_proxyPage}};
  for (int i = 0; i < 7; ++i)
    AddPage(PrefText(pages[i].first), i, pages[i].second);
  // The list starts on its first row, so that taking the focus changes no
  // page; a row the user picks shows its page.
  m_list->setCurrentRow(0);
  // Connected after the first row is selected, so that selection does not reach the stack.
  connect(m_list, &QListWidget::currentRowChanged, m_stack, &QStackedWidget::setCurrentIndex);
  // OK sends clicked first and accepted second, so OnButtonClicked runs before accept. Apply sends
  // only clicked, which is why its commit is made in OnButtonClicked.
  connect(m_buttons, &QDialogButtonBox::clicked, this, [this](QAbstractButton* button) { OnButtonClicked(button); });
  connect(m_buttons, &QDialogButtonBox::accepted, this, &CfcPrefDialog::accept);
  connect(m_buttons, &QDialogButtonBox::rejected, this, &CfcPrefDialog::reject);
  SetCurrentPage(0);
  // Replaces the width limits of 110 and 120 set above: the list ends up exactly 80 wide.
  m_list->setMinimumWidth(80);
  m_list->setMaximumWidth(80);
  resize(630, 450);
  setSizeGripEnabled(false);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
}

// Members are destroyed before the QWidget base deletes its children, so m_ownServer would
// otherwise go while the pages still exist.
CfcPrefDialog::~CfcPrefDialog() {
  // The pages' bound widgets leave the server before a server of the dialog
  // goes.
  delete m_stack;
}

// Both inserts use the same index, which keeps a list row equal to its stack page.
void CfcPrefDialog::AddPage(const QString& title, int index, QWidget* page) {
  m_list->insertItem(index, title);
  m_stack->insertWidget(index, page);
}

void CfcPrefDialog::SetCurrentPage(int index) { m_stack->setCurrentIndex(index); }

int CfcPrefDialog::GetCurrentPage() const { return m_stack->currentIndex(); }

void CfcPrefDialog::OnButtonClicked(QAbstractButton* button) {
  const QDialogButtonBox::StandardButton which = m_buttons->standardButton(button);
  if (which == QDialogButtonBox::Apply) {
    // Commit, save, then redraw, so that the views are refreshed with the committed values. The
    // dialog stays open for further edits.
    if (m_server) m_server->CommitItem(kPrefSetItem);
    SaveCommittedSet(this);
    RefreshViews();
    CdnApplication::RestartIdleTimer();
  }
  // For OK this message appears before accept commits and closes; for Apply it follows the save.
  if (which == QDialogButtonBox::Apply || which == QDialogButtonBox::Ok)
    CdnMessageBox::Information(this, QString(), PrefText("Please restart the application to apply changes."));
}

void CfcPrefDialog::accept() {
  // Commits before saving, and both happen before the dialog closes, so a failure notice still has
  // the open dialog as its parent.
  if (m_server) m_server->CommitItem(kPrefSetItem);
  SaveCommittedSet(this);
  QDialog::accept();
  CdnApplication::RestartIdleTimer();
}

// Escape and the window's close button also end here. Nothing is written, so settings saved by an
// earlier Apply stay in the files.
void CfcPrefDialog::reject() {
  if (m_server) m_server->ReloadItem(kPrefSetItem, kPrefRefreshAll);
  QDialog::reject();
  CdnApplication::RestartIdleTimer();
}

void CfcPrefDialog::ShowModal(CfcApp* window, int page) {
  auto* dialog = new CfcPrefDialog(window);
  if (window && window->IsFullScreen()) {
    // The constructor still received the window for its kernel and shortcuts; only the parent link
    // is dropped. Changing the parent resets the window flags, so they are set afterwards.
    dialog->setParent(nullptr);
    dialog->setWindowFlags(Qt::Dialog);
  }
  dialog->SetCurrentPage(page);
  // Blocks until the dialog is closed, so the delete below runs after accept or reject has
  // finished.
  dialog->exec();
  delete dialog;
}

}  // namespace editor
}  // namespace zp
