// CdnKvShotAlreadyInListDlg: the question asked during a photo import when a
// photo's file is already in the capture: load it again (Yes) or not (No),
// with "Apply to all" for the rest of the import. Modal, on the caller's
// stack; the caller reads the check box after exec.
#pragma once

#include <QtCore/QCoreApplication>
#include <QtWidgets/QDialog>

class QCheckBox;
class QDialogButtonBox;
class QLabel;

namespace zp {
inline namespace wizard {

class ShotAlreadyInListUI {
  Q_DECLARE_TR_FUNCTIONS(ShotAlreadyInListUI)

public:
  void setupUi(QDialog* dialog);

  QLabel* label = nullptr;
  QLabel* m_pLaShotName = nullptr;
  QLabel* label_2 = nullptr;
  QLabel* label_3 = nullptr;
  QCheckBox* checkBox = nullptr;
  QDialogButtonBox* buttonBox = nullptr;
};

class CdnKvShotAlreadyInListDlg : public QDialog {
public:
  explicit CdnKvShotAlreadyInListDlg(QWidget* parent = nullptr);

  void SetShotName(const QString& path);
  bool IsApplyToAll() const;
  ShotAlreadyInListUI& Form() { return m_ui; }

private:
  ShotAlreadyInListUI m_ui;
};

}  // namespace wizard
}  // namespace zp
