// CfcMeshControlDlg: the "Choose Mesh Quality" dialog of the new-mesh
// request: Mobile (1), Standard (2) or Maximum (3). It preselects the
// choice stored under ADT_UI "MainWindow/MeshSliderResolution" (default 1;
// any value but 1 or 2 counts as 3) and stores the choice on OK only.
#pragma once

#include <QtWidgets/QDialog>

class QButtonGroup;
class QRadioButton;

namespace zp {
inline namespace commands {

class CfcMeshControlDlg : public QDialog {
  Q_OBJECT

public:
  explicit CfcMeshControlDlg(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

  int GetSelectedQuality() const { return m_selectedQuality; }
  // The service quality level: the choice + 6.
  int GetServiceQuality() const { return m_selectedQuality + 6; }
  QRadioButton* RadioButton(int choice) const;

public slots:
  void accept() override;
  void on_buttonGroup_buttonClicked(int id);

private:
  QRadioButton* m_buttons[3];
  // The form's names of the three: Mobile, Standard, Maximum.
  QRadioButton* m_pRB1 = nullptr;
  QRadioButton* m_pRB2 = nullptr;
  QRadioButton* m_pRB3 = nullptr;
  QButtonGroup* m_group;
  int m_selectedQuality = 1;
  bool m_updatingButtons = false;
};

}  // namespace commands
}  // namespace zp
