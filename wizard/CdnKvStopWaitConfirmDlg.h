// CdnKvStopWaitConfirmDlg: the "Create New Capture" dialog: the capture's
// name, e-mail, tags, category and description, whether the user is signed
// in, and the buttons that start the job. It only collects and validates;
// the caller reads the getters after exec. GUI thread only.
#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QTextEdit;
class QPushButton;

namespace zp {
inline namespace wizard {

// The name filter of the capture-name field: the UTF-16 units up to the
// first zero unit that are at most 0xFF and allowed in a file name.
QString FilterNameText(const QString& text);
// False for the twelve characters a project name may not hold:
// " / \ : * ? < > | + % #.
bool IsAllowedNameChar(char16_t c);

// The form of the submit dialog (also its translation context).
class WizardStopWaitingConfirmUI {
  Q_DECLARE_TR_FUNCTIONS(WizardStopWaitingConfirmUI)

public:
  void setupUi(QDialog* dialog);

  QLabel* label_3 = nullptr;
  QLineEdit* m_pLeProjectName = nullptr;
  QLabel* label_2 = nullptr;
  QLineEdit* m_pLeEmail = nullptr;
  QLabel* label_4 = nullptr;
  QLineEdit* m_pLeTags = nullptr;
  QLabel* label_5 = nullptr;
  QComboBox* m_pCoCategory = nullptr;
  QLabel* label_6 = nullptr;
  QTextEdit* m_pTeDescription = nullptr;
  QLabel* label = nullptr;
  QLabel* m_lblSignInAccountName = nullptr;
  QPushButton* m_pPBSignIn = nullptr;
  QPushButton* m_pPBWait = nullptr;
  QPushButton* m_pPBEmail = nullptr;
  QPushButton* m_pPBCancel = nullptr;
};

class CdnKvStopWaitConfirmDlg : public QDialog {
  Q_OBJECT

public:
  explicit CdnKvStopWaitConfirmDlg(QWidget* parent = nullptr);

  // Trimmed fields at the time of the call.
  QString GetEmail() const;
  QString GetCaptureName() const;
  QString GetTags() const;
  QString GetDescription() const;
  // The service's category number of the current category.
  int GetCategoryId() const;
  // True after a successful Email Me, false after Create.
  bool IsEmailMeChosen() const { return m_emailMe; }
  void SetCaptureName(const QString& name);
  // Name, tags, category (by the service's id) and description, as given at
  // a submission that did not reach the service.
  void SetCaptureDetails(const QString& name, const QString& tags, int categoryId, const QString& description);
  // False: the notice of a busy service replaces the text and Create hides.
  void SetWaitAllowed(bool allowed);
  // True: tags, category and description are disabled and not checked.
  void SetMetadataDisabled(bool disabled);
  WizardStopWaitingConfirmUI& Form() { return m_ui; }

public slots:
  void on_m_pPBEmail_clicked();
  void on_m_pPBWait_clicked();
  void on_m_pPBSignIn_clicked();
  void on_m_pLeEmail_textEdited(const QString& newText);
  void on_m_pLeProjectName_textEdited(const QString& newText);
  void OnSignedIn();
  void OnCancelled();

private:
  // The checks shared by Create and Email Me; then the agreement and the answer.
  void Validate(bool emailMe);
  bool ConfirmAgreement();
  void Warn(const QString& text);

  WizardStopWaitingConfirmUI m_ui;
  bool m_emailMe = false;
  bool m_metadataDisabled = false;
};

}  // namespace wizard
}  // namespace zp
