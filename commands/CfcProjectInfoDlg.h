// CfcProjectInfoDlg: the modal "Project Information" dialog: stitched
// photos as a bar, computed faces, computed and manual 3D points, lines and
// measures of the open project. The dialog only lays out its form; the
// "Project Information" command fills it (FillProjectInfo), runs it and
// destroys it. Fixed size, not resizable.
#pragma once

#include <QtWidgets/QDialog>

#include <cstdint>

class QDialogButtonBox;
class QGridLayout;
class QLabel;
class QProgressBar;
class QSpacerItem;

namespace zp {
inline namespace commands {

// The form, object name "ProjectInfoUI" (also the translation context).
struct CfcProjectInfoUI {
  QGridLayout* gridLayout = nullptr;
  QLabel* label_4 = nullptr;
  QProgressBar* m_pProgressNumberOfStitched = nullptr;
  QLabel* label = nullptr;
  QLabel* m_pLaNumberOfAuto = nullptr;
  QLabel* label_2 = nullptr;
  QLabel* m_pLaNumberOfManual = nullptr;
  QLabel* label_3 = nullptr;
  QDialogButtonBox* buttonBox = nullptr;
  QSpacerItem* spacer = nullptr;
  QLabel* m_pLaComputingTime = nullptr;
  QLabel* m_pLaLines = nullptr;
  QLabel* m_pLaMeasures = nullptr;
  QLabel* label_5 = nullptr;
  QLabel* label_6 = nullptr;
  QLabel* label_7 = nullptr;
  QLabel* m_pLaNumberOfFaces = nullptr;

  void setupUi(QDialog* dialog);
  void retranslateUi(QDialog* dialog);
};

class CfcProjectInfoDlg : public QDialog {
  Q_OBJECT

public:
  explicit CfcProjectInfoDlg(QWidget* parent = nullptr);

  CfcProjectInfoUI ui;
};

// The counts the command shows.
struct CfcProjectCounts {
  std::int32_t shotsInScene = 0;
  std::int32_t calibratedShots = 0;
  std::int32_t computedPoints = 0;
  std::int32_t manualPoints = 0;
  std::int32_t lines = 0;
  std::int32_t measures = 0;
  // Faces of the computed mesh over all its parts; 0 without a mesh.
  std::int64_t meshFaces = 0;
};

// Hides the "Computing Duration" row, and the "Computed 3D Points" row when
// the mesh has a face; fills the other values.
void FillProjectInfo(CfcProjectInfoDlg& dialog, const CfcProjectCounts& counts);

}  // namespace commands
}  // namespace zp
