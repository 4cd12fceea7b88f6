// CdnKVManagerPropertiesDialog: the properties of one camera device (one
// group of the photo board): name, image size and focal length. Each field
// is bound to a command of the kernel's data server, which reads and writes
// the selected camera device; exec selects the group's device first.
// Created once by the board and re-used. GUI thread only.
#pragma once

#include <QtCore/QCoreApplication>
#include <QtWidgets/QDialog>

#include <cstdint>
#include <memory>

class CdnQCheckBox;
class CdnQComboBox;
class CdnQLineEdit;
class CdnQSpinBoxDouble;
class CdnQTWidget;
class CdnWidgetServer;
class QGroupBox;
class QLabel;
class QPushButton;

namespace zp {
inline namespace wizard {

class CdnKVPictureGroup;

class PropertiesDialogUI {
  Q_DECLARE_TR_FUNCTIONS(PropertiesDialogUI)

public:
  void setupUi(QDialog* dialog);

  QGroupBox* groupBox_9 = nullptr;
  CdnQLineEdit* m_pLEName = nullptr;
  QGroupBox* groupBox_4 = nullptr;
  QLabel* labelW = nullptr;
  CdnQLineEdit* m_pLEWidth = nullptr;
  QLabel* labelH = nullptr;
  CdnQLineEdit* m_pLEHeight = nullptr;
  QGroupBox* groupBox_5 = nullptr;
  CdnQCheckBox* m_pCBFocalShare = nullptr;
  CdnQCheckBox* m_pCBFocalFixed = nullptr;
  CdnQSpinBoxDouble* m_pLEFocal = nullptr;
  CdnQComboBox* m_pFocalUnit = nullptr;
  QLabel* label_2 = nullptr;
  QPushButton* pushButton = nullptr;
};

class CdnKVManagerPropertiesDialog : public QDialog {
  Q_OBJECT

public:
  explicit CdnKVManagerPropertiesDialog(QWidget* parent = nullptr);
  ~CdnKVManagerPropertiesDialog() override;

  // Stores the group; a group titles the dialog "<device name> properties".
  void SetGroup(CdnKVPictureGroup* group);
  CdnKVPictureGroup* GetGroup() const { return m_group; }
  PropertiesDialogUI& Form() { return m_ui; }
  int LastWidth() const { return m_lastWidth; }
  int LastHeight() const { return m_lastHeight; }

public slots:
  // Without a group nothing is shown; else the device is selected, the
  // fields bound and the dialog run modally; its size is kept afterwards.
  int exec() override;
  void on_m_pCBFocalFixed_toggled(bool checked);

private:
  void Bind(CdnQTWidget* widget, std::int32_t commandId, std::int32_t secondaryId = -1);

  PropertiesDialogUI m_ui;
  std::unique_ptr<CdnWidgetServer> m_ownServer;
  CdnWidgetServer* m_server = nullptr;  // the server the fields register with
  CdnKVPictureGroup* m_group = nullptr;
  int m_lastWidth = -1;
  int m_lastHeight = -1;
};

}  // namespace wizard
}  // namespace zp
