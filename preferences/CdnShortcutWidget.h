// The "Shortcuts" page of the preferences dialog: browses the shortcut table
// by group, captures a new key or mouse chord, says whether it is free or
// would take another entry's shortcut, and assigns, deletes or restores it.
// Changes go to the table at once (not undone by the dialog's Cancel). The
// navigation combo box stores its choice through kPrefNavigationIndexItem
// and applies the chosen navigation preset to the table.
#pragma once

#include "framework/qt/CdnQPanels.h"

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidgetItem>

#include <cstdint>

class CdnQComboBox;
class CdnWidgetServer;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace zp {
inline namespace preferences {

class CdnShortcut;
class CdnShortcutManager;

// The capture field: shows the chord typed, clicked or wheeled over it and
// whether it is a complete chord of the expected kind (keyboard, or mouse in
// mouse mode).
class CdnQLineEditShortcut : public QLineEdit {
  Q_OBJECT

public:
  explicit CdnQLineEditShortcut(QWidget* parent = nullptr);
  ~CdnQLineEditShortcut() override;

  void SetMouseMode(bool mouse) { m_mouseMode = mouse; }
  bool IsMouseMode() const { return m_mouseMode; }
  bool IsValid() const { return m_valid; }

signals:
  void stateChanged(bool valid);

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

private:
  void Show(const QString& text, bool valid);

  bool m_valid = false;
  bool m_mouseMode = false;
};

// One entry of the page's list: the shortcut's name and icon (a transparent
// 16 x 16 one when it has none, so that the names line up).
class CdnQShortcutWidgetItem : public QListWidgetItem {
public:
  // The shortcut is not owned.
  CdnQShortcutWidgetItem(QListWidget* list, CdnShortcut* shortcut);
  ~CdnQShortcutWidgetItem() override;

  CdnShortcut* GetShortcut() const { return m_shortcut; }

private:
  CdnShortcut* m_shortcut;
};

class CdnShortcutWidget : public CdnQWidgetPage {
  Q_OBJECT

public:
  // The table is not owned (null: the page lists nothing); the navigation
  // combo box is bound through the server (null: not bound).
  CdnShortcutWidget(QWidget* parent, CdnShortcutManager* table, CdnWidgetServer* server);
  ~CdnShortcutWidget() override;

  // The status text for a candidate chord and its holder (looked up by text
  // when null); may disable Assign.
  QString DescribeCandidate(const QString& text, CdnShortcut* holder);

  QComboBox* GetGroupBox() const { return m_pCOContexte; }
  QListWidget* GetList() const { return m_pListShortcut; }
  CdnQLineEditShortcut* GetCaptureField() const { return m_LEShortcut; }
  QLabel* GetCurrentLabel() const { return m_pLShortcutName; }
  QLabel* GetStatusLabel() const { return m_pLAlready; }
  QLabel* GetDescriptionLabel() const { return m_LShorcutDesc; }
  QPushButton* GetAssignButton() const { return m_pASSIGN; }
  QPushButton* GetDeleteButton() const { return m_pDELETE; }
  QPushButton* GetDefaultButton() const { return m_pDEFAULT; }
  CdnQComboBox* GetNavigationBox() const { return m_pCoBNaviConfig; }

  void on_m_pListShortcut_currentRowChanged(int row);
  void on_m_pASSIGN_clicked();
  void on_m_pDELETE_clicked();
  void on_m_pDEFAULT_clicked();
  void on_m_LEShortcut_stateChanged(bool valid);
  void on_m_pCOContexte_currentIndexChanged(const QString& group);
  void on_m_pCoBNaviConfig_currentIndexChanged(int index);

protected:
  // While the page is shown its list is as wide as its longest entry (the
  // dialog widening for it); hidden, it asks for no width, so that the
  // other pages keep the dialog's own size.
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void FillGroups();
  void ResetCapture();
  void FitListWidth();
  // The entry's current shortcut, or the blue "No Shortcut".
  void ShowCurrentText();
  void ShowDescription();
  void SetEditing(bool enabled);

  CdnShortcutManager* m_table;
  CdnQShortcutWidgetItem* m_current = nullptr;
  bool m_listFilling = false;

  CdnQComboBox* m_pCoBNaviConfig = nullptr;
  QComboBox* m_pCOContexte = nullptr;
  QListWidget* m_pListShortcut = nullptr;
  QLabel* m_pLShortcutName = nullptr;
  CdnQLineEditShortcut* m_LEShortcut = nullptr;
  QPushButton* m_pASSIGN = nullptr;
  QPushButton* m_pDELETE = nullptr;
  QPushButton* m_pDEFAULT = nullptr;
  QLabel* m_pLAlready = nullptr;
  QLabel* label_28 = nullptr;
  QLabel* m_LShorcutDesc = nullptr;
};

}  // namespace preferences
}  // namespace zp
