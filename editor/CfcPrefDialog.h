// CfcPrefDialog: the preferences dialog, a page list beside a stack of pages
// with OK, Cancel and Apply. Opening it starts the editing of the preference
// set (item 2000001 refreshed), Apply and OK commit it, Cancel reverts it.
// The Connection page (index 6) edits the proxy preferences through bound
// widgets; the other pages hold their header only.
#pragma once

#include <QtWidgets/QDialog>

#include <cstdint>
#include <functional>
#include <memory>

class CdnQCheckBox;
class CdnQGroupBox;
class CdnQLineEdit;
class CdnQTWidget;
class CdnWidgetServer;
class QAbstractButton;
class QDialogButtonBox;
class QListWidget;
class QPushButton;
class QStackedWidget;

// The Connection page: automatic detection, configuration script, proxy
// server and its authentication, and the connection test.
class CfcPrefProxyPage : public QWidget {
public:
  // The connection test: -1 nothing to test with (no wizard or no
  // processing client: the button does nothing), else whether it worked.
  // Installed by main; none installed: the button does nothing.
  using ConnectionTest = std::function<int()>;
  static void SetConnectionTest(ConnectionTest test);

  // Its widgets are bound through the server (null: not bound).
  CfcPrefProxyPage(QWidget* parent, CdnWidgetServer* server);

  CdnQCheckBox* GetAutomaticDetection() const { return p_cbAutomaticDetection; }
  CdnQGroupBox* GetProxyServerGroup() const { return m_gbProxyServer; }
  CdnQLineEdit* GetProxyAddress() const { return m_leProxyAddress; }
  CdnQLineEdit* GetProxyPort() const { return m_leProxyPort; }
  CdnQLineEdit* GetPassword() const { return m_lePasswd; }
  QPushButton* GetConnectionTestButton() const { return m_pbConnectionTest; }
  void on_m_pbConnectionTest_clicked();

private:
  CdnQCheckBox* p_cbAutomaticDetection = nullptr;
  CdnQGroupBox* m_gbAutomaticScript = nullptr;
  CdnQLineEdit* m_leScriptAddress = nullptr;
  CdnQGroupBox* m_gbProxyServer = nullptr;
  CdnQLineEdit* m_leProxyAddress = nullptr;
  CdnQLineEdit* m_leProxyPort = nullptr;
  CdnQGroupBox* m_gbAuthentication = nullptr;
  CdnQLineEdit* m_leLogin = nullptr;
  CdnQLineEdit* m_lePasswd = nullptr;
  QPushButton* m_pbConnectionTest = nullptr;
};

class CfcPrefDialog : public QDialog {
public:
  static constexpr int kConnectionPage = 6;

  explicit CfcPrefDialog(QWidget* parent);
  ~CfcPrefDialog() override;

  // Inserts the title into the list and the page into the stack at index.
  void AddPage(const QString& title, int index, QWidget* page);
  // The stack's current page; the list's current row is left as it is.
  void SetCurrentPage(int index);
  int GetCurrentPage() const;
  QListWidget* GetPageList() const { return m_list; }
  QDialogButtonBox* GetButtons() const { return m_buttons; }
  // The server the pages are bound through and the preference set is
  // edited in: the application's, else the editor kernel's, else one of the
  // dialog's own over the kernel's data server; null without a kernel.
  CdnWidgetServer* GetWidgetServer() const { return m_server; }
  CfcPrefProxyPage* GetProxyPage() const { return m_proxyPage; }

  // The dialog's opener: parented to the editor window (no parent and a plain
  // dialog while the window is full screen), on the page, modal, deleted
  // when it returns.
  static void ShowModal(int page);

  void accept() override;
  void reject() override;

private:
  void OnButtonClicked(QAbstractButton* button);

  std::unique_ptr<CdnWidgetServer> m_ownServer;
  CdnWidgetServer* m_server = nullptr;
  QListWidget* m_list = nullptr;
  QStackedWidget* m_stack = nullptr;
  QDialogButtonBox* m_buttons = nullptr;
  CfcPrefProxyPage* m_proxyPage = nullptr;
};
