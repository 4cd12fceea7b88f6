// The constraint commands (100120 to 100126): a camera constraint entered in
// a modeless dialog, a distance constraint and a survey point in modal
// dialogs, planar constraints on the selected points, and the toggle of the
// selected points between the user and the automatic kind. Each constraint
// is added through the locator kernel's undoable operation, in one undo
// group. GUI thread only.
#pragma once

#include "editor/CfcEditorContext.h"

#include <QtWidgets/QDialog>

#include <array>
#include <cstdint>
#include <vector>

class CdnQLabel;
class CdnQSpinBoxDouble;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zp {
inline namespace database {
class CdnDatabase;
class CdnGeometricConstraint;
}  // namespace database
inline namespace commands {

// The camera constraint dialog (modeless, made once and shown again).
class CfcCamConstrDialog : public QDialog {
  Q_OBJECT

public:
  // Over the editor window, adding to the editor's document.
  CfcCamConstrDialog(const CfcEditorContext& editor, Qt::WindowFlags flags);
  // Binds the photo name to the first selected photo, names the constraint
  // after it and zeroes the six numbers.
  void ResetFields();
  // OK: the constraint for the photo selected now. Without a selected photo
  // (or with an id that names none) nothing is added and the dialog stays,
  // showing m_pNoPhotoLabel.
  void accept() override;

  QLabel* m_pTitleLabel = nullptr;
  QLineEdit* m_pConstraintName = nullptr;
  CdnQLabel* m_pCameraName = nullptr;
  CdnQSpinBoxDouble* m_pSDX = nullptr;
  CdnQSpinBoxDouble* m_pSDY = nullptr;
  CdnQSpinBoxDouble* m_pSDZ = nullptr;
  CdnQSpinBoxDouble* m_pSDdx = nullptr;
  CdnQSpinBoxDouble* m_pSDdy = nullptr;
  CdnQSpinBoxDouble* m_pSDdz = nullptr;
  QLabel* m_pNoPhotoLabel = nullptr;

private:
  CfcEditorContext m_editor;
};

class CfcDistanceDialog : public QDialog {
  Q_OBJECT

public:
  CfcDistanceDialog(QWidget* parent, Qt::WindowFlags flags);

  // Refused while the distance is 0 (OK is greyed then).
  void accept() override;

  QLabel* m_pTitleLabel = nullptr;
  CdnQSpinBoxDouble* m_pSDDist = nullptr;
  QPushButton* m_pOkButton = nullptr;
};

class CfcSurveyDialog : public QDialog {
  Q_OBJECT

public:
  CfcSurveyDialog(QWidget* parent, Qt::WindowFlags flags);
  std::array<double, 3> GetPosition() const;

  QLabel* m_pTitleLabel = nullptr;
  CdnQLabel* m_pLLocatorName = nullptr;
  CdnQSpinBoxDouble* m_pSDX = nullptr;
  CdnQSpinBoxDouble* m_pSDY = nullptr;
  CdnQSpinBoxDouble* m_pSDZ = nullptr;
};

namespace CfcConstraintCommands {

// The point nodes of the database whose selected flag is set, in entity
// map order.
std::vector<std::int32_t> SelectedPoints(CdnDatabase& db);
// How many ids of the scene-node selection name point nodes.
int CountSelectedPointNodes(CdnDatabase& db);

// Each works on the editor's document, its dialogs over the editor window.
void AddCameraConstraint(const CfcEditorContext& editor);
void AddDistanceConstraint(const CfcEditorContext& editor);
void AddSurveyPoint(const CfcEditorContext& editor);
// Axis 1 X, 2 Y, 3 Z.
void AddPlanarConstraint(const CfcEditorContext& editor, std::int32_t axis);
void TogglePointKind(const CfcEditorContext& editor);
// Adds the constraint in one undo group (takes ownership).
void AddConstraint(const CfcEditorContext& editor, CdnGeometricConstraint* constraint);
// The camera constraint dialog once made (null before).
CfcCamConstrDialog* GetCameraConstraintDialog();

}  // namespace CfcConstraintCommands

}  // namespace commands
}  // namespace zp
