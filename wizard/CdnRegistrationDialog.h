// CdnRegistrationDialog: the "Quick Registration Form": the user's name and
// e-mail address and the agreement to the terms of service, asked before the
// first submission and again when the submit dialog's e-mail address differs
// from the stored one. Stores `UserName` and `EMail` (ADT_AGR, UserSettings)
// on OK. Built on the caller's stack and run with exec. GUI thread only.
#pragma once

#include <QtCore/QCoreApplication>
#include <QtWidgets/QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zp {
inline namespace wizard {

// The form of the registration dialog (also its translation context).
class RegistrationDialogUI {
  Q_DECLARE_TR_FUNCTIONS(RegistrationDialogUI)

public:
  void setupUi(QDialog* dialog);

  QLabel* label_3 = nullptr;
  QLabel* label = nullptr;
  QLineEdit* m_pLeName = nullptr;
  QLabel* label_2 = nullptr;
  QLineEdit* m_pLeMail = nullptr;
  QCheckBox* m_pCbTou = nullptr;
  QLabel* m_pLaTou = nullptr;
  QCheckBox* m_pCbOption = nullptr;
  QLabel* m_pLaOption = nullptr;
  QPushButton* m_pPbOk = nullptr;
  QPushButton* m_pPbCancel = nullptr;
};

class CdnRegistrationDialog : public QDialog {
  Q_OBJECT

public:
  // Exec result when name and e-mail were known and nothing was shown.
  static constexpr int kAlreadyRegistered = 9;

  CdnRegistrationDialog(QWidget* parent, Qt::WindowFlags flags);

  // The e-mail field as typed (not trimmed).
  QString GetEmail() const;
  RegistrationDialogUI& Form() { return m_ui; }
  // Grows the window to the height its wrapped texts need at its width
  // (exec does it before showing).
  void FitToText();

public slots:
  void on_m_pCbTou_clicked();
  void on_m_pCbOption_clicked();
  void on_m_pLeName_textChanged(const QString&);
  void on_m_pLeMail_textChanged(const QString&);
  void on_m_pPbOk_clicked();
  // Without an e-mail: 9 at once when name and e-mail are known. With one:
  // the changed-address notice and the address prefilled. Otherwise the
  // QDialog result (1 accepted, 0 rejected).
  int exec(QString* email);
  int exec() override { return exec(nullptr); }

private:
  void UpdateOkButton();

  RegistrationDialogUI m_ui;
};

}  // namespace wizard
}  // namespace zp
