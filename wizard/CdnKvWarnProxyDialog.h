// CdnKvWarnProxyDialog: the network-problem dialog of the capture wizard,
// shown when the processing client cannot reach the service. The user opens
// the proxy settings, retries the connection test or works offline.
#pragma once

#include <QtWidgets/QDialog>

class QLabel;
class QPushButton;

namespace zp {
inline namespace wizard {

// The dialog's form, built in code (translation context "WarnProxyDialogUI").
struct WarnProxyDialogUI {
  QLabel* label_2 = nullptr;
  QLabel* label = nullptr;
  QPushButton* m_pPBEditProxy = nullptr;
  QPushButton* m_pPBRetry = nullptr;
  QPushButton* m_pPBCancel = nullptr;
  void setupUi(QDialog* dialog);
};

class CdnKvWarnProxyDialog : public QDialog {
  Q_OBJECT

public:
  explicit CdnKvWarnProxyDialog(QWidget* parent);
  WarnProxyDialogUI& Form() { return m_ui; }

public slots:
  void on_m_pPBEditProxy_clicked();
  void on_m_pPBRetry_clicked();
  void on_m_pPBCancel_clicked();

private:
  WarnProxyDialogUI m_ui;
};

}  // namespace wizard
}  // namespace zp
