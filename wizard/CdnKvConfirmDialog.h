// CdnKvConfirmDialog: "Continue Uploading", asked when the user closes the
// wizard while photos are still uploading. Accepted ("Return to
// Application") keeps the wizard open; rejected ("Cancel Upload and Close
// Application") abandons the job. Built on the caller's stack, no parent.
#pragma once

#include <QtCore/QCoreApplication>
#include <QtWidgets/QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace zp {
inline namespace wizard {

// The form of the confirmation (also its translation context).
class WizardConfirmUI {
  Q_DECLARE_TR_FUNCTIONS(WizardConfirmUI)

public:
  void setupUi(QDialog* dialog);

  QFrame* frame = nullptr;
  QLabel* label = nullptr;
  QPushButton* m_pPbContinue = nullptr;
  QPushButton* m_pPbCancel = nullptr;
};

class CdnKvConfirmDialog : public QDialog {
  Q_OBJECT

public:
  explicit CdnKvConfirmDialog(QWidget* parent = nullptr);
  WizardConfirmUI& Form() { return m_ui; }

public slots:
  void accept() override { QDialog::accept(); }

private:
  WizardConfirmUI m_ui;
};

}  // namespace wizard
}  // namespace zp
