// CfcPrefDialog: the preferences dialog, a page list beside a stack of pages
// with OK, Cancel and Apply. Opening it starts the editing of the preference
// set (kPrefSetItem refreshed), Apply and OK commit it, Cancel reverts it.
// The pages (General, Display, Colors, Memory, Magnifier, Shortcuts,
// Connection) edit the preferences through widgets bound to the set's items;
// the Shortcuts page changes the shortcut table at once.
#pragma once

#include "editor/CfcPrefPages.h"

#include <QtWidgets/QDialog>

#include <cstdint>
#include <functional>
#include <memory>

class CdnWidgetServer;
class QAbstractButton;
class QDialogButtonBox;
class QFrame;
class QLabel;
class QListWidget;
class QStackedWidget;

namespace zp {
inline namespace preferences {
class CdnShortcutWidget;
}  // namespace preferences
inline namespace editor {

class CfcApp;

class CfcPrefDialog : public QDialog {
public:
  static constexpr int kConnectionPage = 6;

  // Over the window, editing the preferences of its kernel.
  explicit CfcPrefDialog(CfcApp* window);
  ~CfcPrefDialog() override;

  // Inserts the title into the list and the page into the stack at index.
  void AddPage(const QString& title, int index, QWidget* page);
  // The stack's current page; the list's current row is left as it is.
  void SetCurrentPage(int index);
  int GetCurrentPage() const;
  QListWidget* GetPageList() const { return m_list; }
  QDialogButtonBox* GetButtons() const { return m_buttons; }
  // The form's title label (hidden) and the line above the buttons.
  QLabel* GetTitleLabel() const { return m_title; }
  QFrame* GetButtonLine() const { return m_line; }
  // The server the pages are bound through and the preference set is
  // edited in: the application's, else the editor kernel's, else one of the
  // dialog's own over the kernel's data server; null without a kernel.
  CdnWidgetServer* GetWidgetServer() const { return m_server; }
  CfcPrefGeneralPage* GetGeneralPage() const { return m_generalPage; }
  CfcPrefDisplayPage* GetDisplayPage() const { return m_displayPage; }
  CfcPrefColorPage* GetColorPage() const { return m_colorPage; }
  CfcPrefMemory* GetMemoryPage() const { return m_memoryPage; }
  CfcPrefMagnifierPage* GetMagnifierPage() const { return m_magnifierPage; }
  CdnShortcutWidget* GetShortcutPage() const { return m_shortcutPage; }
  CfcPrefProxyPage* GetProxyPage() const { return m_proxyPage; }

  // The dialog's opener: parented to the editor window (no parent and a plain
  // dialog while the window is full screen), on the page, modal, deleted
  // when it returns.
  static void ShowModal(CfcApp* window, int page);

  void accept() override;
  void reject() override;

private:
  void OnButtonClicked(QAbstractButton* button);

  std::unique_ptr<CdnWidgetServer> m_ownServer;
  CdnWidgetServer* m_server = nullptr;
  QLabel* m_title = nullptr;
  QListWidget* m_list = nullptr;
  QStackedWidget* m_stack = nullptr;
  QFrame* m_line = nullptr;
  QDialogButtonBox* m_buttons = nullptr;
  CfcPrefGeneralPage* m_generalPage = nullptr;
  CfcPrefDisplayPage* m_displayPage = nullptr;
  CfcPrefColorPage* m_colorPage = nullptr;
  CfcPrefMemory* m_memoryPage = nullptr;
  CfcPrefMagnifierPage* m_magnifierPage = nullptr;
  CdnShortcutWidget* m_shortcutPage = nullptr;
  CfcPrefProxyPage* m_proxyPage = nullptr;
};

}  // namespace editor
}  // namespace zp
