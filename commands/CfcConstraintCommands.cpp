/*
 * Adds camera, distance, survey point and planar constraints to the project, and switches the type
 * of selected points. The point commands read the selection through SelectedPoints, ask for values
 * in a modal dialog where they need one, build the constraint and pass it to AddConstraint, which
 * takes ownership and hands it to the locator kernel inside an action group. The camera constraint
 * differs: its dialog is a single shared instance opened with show(), so the dialog's own accept()
 * checks the selection again and builds the constraint. ResetFields has to run before that dialog
 * is shown, because the instance is reused from photo to photo.
 */
#include "commands/CfcConstraintCommands.h"

#include "catalog/generated/CatalogIds.h"
#include "database/elements/CdnConstraint.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnShot.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "framework/CdnMessageServer.h"
#include "framework/qt/CdnMessageBox.h"
#include "framework/qt/CdnQSpinBoxes.h"
#include "framework/qt/CdnQValueWidgets.h"
#include "kernel/application/CfckKernel.h"
#include "kernel/main/CshotKernel.h"
#include "kernel/scenegraph/CsgKernel.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/nodes/CsgNotifiers.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QVBoxLayout>

#include <limits>

namespace zp {
inline namespace commands {

namespace {

// The largest finite float, kept as a double, so a value within this limit still fits if it is
// narrowed to float.
constexpr double kConstrFloatMax = 3.4028234663852886e38;

// One camera constraint per photo: the information box when the photo has
// one already.
bool ConstrPhotoHasCameraConstraint(const CfcEditorContext& editor, CdnDatabase& db, std::int32_t photoId) {
  // Scans the geometric constraints and stops at the first camera constraint with this photo's id.
  // The message is shown here, so a caller that gets true simply returns without telling the user
  // anything more.
  for (auto it = db.GetGeometricConstraintIterator(); !it.IsDone(); it.Next()) {
    auto* camera = dynamic_cast<CdnCameraConstraint*>(it.Current());
    // The cast gives null for constraints of other kinds, such as the point constraints made
    // below, and they are passed over.
    if (!camera || camera->GetCameraId() != photoId) continue;
    CdnMessageBox::Information(
        editor.DialogParent(), QCoreApplication::translate("FCUI", "Camera Constraint"),
        QCoreApplication::translate("FCUI",
                                    "There is already a constraint for this camera.\n You can modify it in the scene "
                                    "browser"),
        QMessageBox::Ok, QMessageBox::NoButton);
    return true;
  }
  return false;
}

// Guard for the point commands: it is true as soon as one transformed node is found. In a scene
// without any, those commands return before they read the selection or open a dialog.
bool ConstrHasSceneNodes(CdnDatabase& db) {
  for (auto it = db.GetEntityIterator(); !it.IsDone(); it.Next())
    if (dynamic_cast<CsgTransformed*>(it.Current())) return true;
  return false;
}

// The common look of the three dialogs.
void ConstrPrepareDialog(QDialog& dialog, QLabel* title) {
  dialog.setWindowOpacity(1.0);
  dialog.setSizeGripEnabled(false);
  title->hide();
  dialog.setWindowIcon(QApplication::windowIcon());
  // This replaces the whole set of flags, so the ones a command passed to the dialog's constructor
  // no longer apply afterwards. Qt also hides a widget when its flags change, which is harmless
  // here because the dialogs call this while they are being constructed.
  dialog.setWindowFlags(Qt::WindowFlags(0x3003));
}

QDialogButtonBox* ConstrButtons(QDialog& dialog) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, &dialog);
  box->setObjectName(QStringLiteral("buttonBox"));
  // QDialog::accept is virtual, so connecting the base method still reaches the accept() overrides
  // of the camera and distance dialogs, and their checks run when OK is pressed.
  QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return box;
}

// The name becomes the object name and is not translated; only the text is looked up, under the
// given context.
QLabel* ConstrLabel(QWidget* parent, const char* context, const char* name, const char* text) {
  auto* label = new QLabel(QCoreApplication::translate(context, text), parent);
  label->setObjectName(QLatin1String(name));
  return label;
}

CdnQSpinBoxDouble* ConstrSpin(QWidget* parent, const char* name, int decimals, double minimum, double maximum) {
  auto* spin = new CdnQSpinBoxDouble(parent);
  spin->setObjectName(QLatin1String(name));
  // The decimals come before the range because QDoubleSpinBox rounds its limits to the decimals in
  // force at that moment.
  spin->setDecimals(decimals);
  spin->setRange(minimum, maximum);
  return spin;
}

// Holds the one camera dialog. QPointer turns null when the dialog is destroyed, for example along
// with its parent window, and AddCameraConstraint then builds a new one. It is returned by
// reference so that the caller can store the new dialog in it.
QPointer<CfcCamConstrDialog>& ConstrCameraDialog() {
  static QPointer<CfcCamConstrDialog> dialog;
  return dialog;
}

}  // namespace

// ---- Dialogs

CfcCamConstrDialog::CfcCamConstrDialog(const CfcEditorContext& editor, Qt::WindowFlags flags)
    : QDialog(editor.HasWindow() ? editor.DialogParent() : nullptr, flags), m_editor(editor) {
  // Only the layout is built here. The values that depend on the photo come from ResetFields,
  // since one instance serves many photos.
  const char* ctx = "CamConstrDialogUI";
  setObjectName(QStringLiteral("CamConstrDialogUI"));
  resize(465, 274);
  setWindowTitle(QCoreApplication::translate(ctx, "Camera Constraint"));
  auto* layout = new QVBoxLayout(this);
  m_pTitleLabel = new QLabel(QCoreApplication::translate(ctx, "<b>Camera Constraint</b>"), this);
  m_pTitleLabel->setObjectName(QStringLiteral("m_pTitleLabel"));
  m_pTitleLabel->setFrameShape(QFrame::StyledPanel);
  m_pTitleLabel->setAlignment(Qt::AlignCenter);
  layout->addWidget(m_pTitleLabel);
  layout->addWidget(ConstrLabel(this, ctx, "label_10", "Constraint Name :"));
  // Lays the widgets out in one row behind a fixed 40 pixel gap, so that they sit indented under
  // their caption.
  auto indented = [&](std::initializer_list<QWidget*> widgets) {
    auto* row = new QHBoxLayout;
    row->addSpacerItem(new QSpacerItem(40, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
    for (QWidget* w : widgets)
      row->addWidget(w);
    layout->addLayout(row);
  };
  m_pConstraintName = new QLineEdit(this);
  m_pConstraintName->setObjectName(QStringLiteral("m_pConstraintName"));
  indented({m_pConstraintName});
  layout->addWidget(ConstrLabel(this, ctx, "label", "Associated Camera :"));
  m_pCameraName = new CdnQLabel(this);
  m_pCameraName->setObjectName(QStringLiteral("m_pCameraName"));
  m_pCameraName->setText(QCoreApplication::translate(ctx, "Unknown"));
  indented({m_pCameraName});
  layout->addWidget(ConstrLabel(this, ctx, "label_2", "Position :"));
  auto axis = [&](const char* name, const char* text) {
    QLabel* label = ConstrLabel(this, ctx, name, text);
    // Maximum keeps the axis letter from growing past its size hint, which leaves the spare width
    // to the spin boxes.
    label->setSizePolicy(QSizePolicy::Maximum, label->sizePolicy().verticalPolicy());
    return label;
  };
  m_pSDX = ConstrSpin(this, "m_pSDX", 3, -kConstrFloatMax, kConstrFloatMax);
  m_pSDY = ConstrSpin(this, "m_pSDY", 3, -kConstrFloatMax, kConstrFloatMax);
  m_pSDZ = ConstrSpin(this, "m_pSDZ", 3, -kConstrFloatMax, kConstrFloatMax);
  indented({axis("label_3", "x"), m_pSDX, axis("label_4", "y"), m_pSDY, axis("label_5", "z"), m_pSDZ});
  layout->addWidget(ConstrLabel(this, ctx, "label_6", "Uncertainty :"));
  // An uncertainty is a size without a sign, so these three start at 0 while the position may be
  // negative.
  m_pSDdx = ConstrSpin(this, "m_pSDdx", 3, 0, kConstrFloatMax);
  m_pSDdy = ConstrSpin(this, "m_pSDdy", 3, 0, kConstrFloatMax);
  m_pSDdz = ConstrSpin(this, "m_pSDdz", 3, 0, kConstrFloatMax);
  indented({axis("label_9", "dx"), m_pSDdx, axis("label_7", "dy"), m_pSDdy, axis("label_8", "dz"), m_pSDdz});
  layout->addSpacerItem(new QSpacerItem(447, 16, QSizePolicy::Minimum, QSizePolicy::Expanding));
  m_pNoPhotoLabel = ConstrLabel(this, ctx, "m_pNoPhotoLabel",
                                "No photo is selected: select the photo this constraint is for, then press OK.");
  m_pNoPhotoLabel->setWordWrap(true);
  m_pNoPhotoLabel->setStyleSheet(QStringLiteral("color: #b00000;"));
  m_pNoPhotoLabel->hide();
  layout->addWidget(m_pNoPhotoLabel);
  QDialogButtonBox* buttons = ConstrButtons(*this);
  layout->addWidget(buttons);
  setTabOrder(buttons, m_pSDX);
  setTabOrder(m_pSDX, m_pSDY);
  setTabOrder(m_pSDY, m_pSDZ);
  ConstrPrepareDialog(*this, m_pTitleLabel);
}

// Clears what was entered for the previous photo. The steps depend on each other: the label is
// registered, then its text is overwritten with the selected photo's name, and the constraint name
// is derived from that text last.
void CfcCamConstrDialog::ResetFields() {
  m_pCameraName->RegisterCommand(kShotNameItem, -1, 0);
  // The shot kernel's item names the current photo; the dialog is about the
  // first selected one.
  if (CdnDatabase* db = m_editor.Database()) {
    // The ids in selection kind 1 are photo ids, as GetShot takes them. Current() is asked only
    // when the selection is not empty.
    auto selection = db->GetSelection(1);
    if (CdnShot* shot = selection.IsDone() ? nullptr : db->GetShot(selection.Current()))
      m_pCameraName->setText(shot->GetName().ToQString());
  }
  // A photo named IMG_01 gives the suggestion IMG_01_constraint. With no photo selected, the
  // suggestion is built from whatever the label shows.
  m_pConstraintName->setText(m_pCameraName->text() + QStringLiteral("_constraint"));
  for (CdnQSpinBoxDouble* spin : {m_pSDX, m_pSDY, m_pSDZ, m_pSDdx, m_pSDdy, m_pSDdz})
    spin->setValue(0);
  m_pNoPhotoLabel->hide();
}

// Each refusal returns without calling done(), which is what keeps the dialog open with the
// entries intact.
void CfcCamConstrDialog::accept() {
  // The selection may have changed since the dialog was shown: without a
  // photo selected now the constraint would name no photo, so OK is refused
  // and the dialog stays open, saying why.
  CdnDatabase* db = m_editor.Database();
  if (!db) return;
  auto selection = db->GetSelection(1);
  CdnShot* shot = selection.IsDone() ? nullptr : db->GetShot(selection.Current());
  if (!shot) {
    m_pNoPhotoLabel->show();
    return;
  }
  m_pNoPhotoLabel->hide();
  // The photo selected now may have got one while the dialog was open (a
  // redo, or another photo selected): the dialog stays open.
  if (ConstrPhotoHasCameraConstraint(m_editor, *db, shot->GetId())) return;
  auto* constraint = new CdnCameraConstraint;
  constraint->SetName(CdnString(m_pConstraintName->text()));
  // This id is what ConstrPhotoHasCameraConstraint compares, so it is what enforces one constraint
  // per photo.
  constraint->SetCameraId(shot->GetId());
  constraint->SetPosition(m_pSDX->value(), m_pSDY->value(), m_pSDZ->value());
  constraint->SetUVector(m_pSDdx->value(), m_pSDdy->value(), m_pSDdz->value());
  CfcConstraintCommands::AddConstraint(m_editor, constraint);
  // Closes with the accepted result. Nobody waits for that result, because the dialog was opened
  // with show(), so the constraint has to be added before this point.
  done(1);
}

CfcDistanceDialog::CfcDistanceDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {
  const char* ctx = "DistanceDialogUI";
  setObjectName(QStringLiteral("DistanceDialogUI"));
  resize(264, 116);
  setWindowTitle(QCoreApplication::translate(ctx, "Distance Constraint"));
  auto* layout = new QVBoxLayout(this);
  m_pTitleLabel = new QLabel(QCoreApplication::translate(ctx, "<b>Distance Constraint</b>"), this);
  m_pTitleLabel->setObjectName(QStringLiteral("m_pTitleLabel"));
  layout->addWidget(m_pTitleLabel);
  auto* row = new QHBoxLayout;
  row->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
  row->addWidget(ConstrLabel(this, ctx, "label", "Distance"));
  m_pSDDist = ConstrSpin(this, "m_pSDDist", 2, 0, 10000000);
  row->addWidget(m_pSDDist);
  row->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
  layout->addLayout(row);
  layout->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
  QDialogButtonBox* buttons = ConstrButtons(*this);
  layout->addWidget(buttons);
  ConstrPrepareDialog(*this, m_pTitleLabel);
  // Replaces the range given to ConstrSpin. The box still has two decimals here, so 1e-10 is
  // already rounded to 0 and the field can hold 0.
  m_pSDDist->setRange(1e-10, kConstrFloatMax);
  m_pSDDist->setSingleStep(0.5);
  // Four decimals round the minimum to 0: a distance of 0 is refused instead.
  m_pSDDist->setDecimals(4);
  m_pOkButton = buttons->button(QDialogButtonBox::Ok);
  // The field starts at 0 with OK disabled. One step up gives 0.5 and enables it; the smallest
  // distance that passes is 0.0001.
  const auto allowOk = [this] { m_pOkButton->setEnabled(m_pSDDist->value() > 0); };
  connect(m_pSDDist, &QDoubleSpinBox::valueChanged, this, allowOk);
  // valueChanged fires only on a change, so the starting state has to be set by hand.
  allowOk();
}

void CfcDistanceDialog::accept() {
  // Repeats the button's test for any call of accept() that does not come from the button. Written
  // as a negated comparison, it would refuse NaN as well.
  if (!(m_pSDDist->value() > 0)) return;
  QDialog::accept();
}

CfcSurveyDialog::CfcSurveyDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {
  const char* ctx = "SurveyDialogUI";
  setObjectName(QStringLiteral("SurveyDialogUI"));
  resize(465, 125);
  setWindowTitle(QCoreApplication::translate(ctx, "Survey Point"));
  // The grid has eight columns: captions in 0, a fixed gap in 1, then a letter and a box for each
  // axis in 2 to 7. The items that span the full width rely on that count.
  auto* grid = new QGridLayout(this);
  m_pTitleLabel = new QLabel(QCoreApplication::translate(ctx, "<b>Survey Point</b>"), this);
  m_pTitleLabel->setObjectName(QStringLiteral("m_pTitleLabel"));
  grid->addWidget(m_pTitleLabel, 0, 0, 1, 8);
  grid->addWidget(ConstrLabel(this, ctx, "label", "Locator"), 1, 0);
  m_pLLocatorName = new CdnQLabel(this);
  m_pLLocatorName->setObjectName(QStringLiteral("m_pLLocatorName"));
  m_pLLocatorName->setText(QCoreApplication::translate(ctx, "Unknown"));
  grid->addWidget(m_pLLocatorName, 1, 1, 1, 7);
  grid->addWidget(ConstrLabel(this, ctx, "label_2", "Position"), 2, 0);
  grid->addItem(new QSpacerItem(16, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), 2, 1);
  m_pSDX = ConstrSpin(this, "m_pSDX", 3, -kConstrFloatMax, kConstrFloatMax);
  m_pSDY = ConstrSpin(this, "m_pSDY", 3, -kConstrFloatMax, kConstrFloatMax);
  m_pSDZ = ConstrSpin(this, "m_pSDZ", 3, -kConstrFloatMax, kConstrFloatMax);
  grid->addWidget(ConstrLabel(this, ctx, "label_3", "x"), 2, 2);
  grid->addWidget(m_pSDX, 2, 3);
  grid->addWidget(ConstrLabel(this, ctx, "label_4", "y"), 2, 4);
  grid->addWidget(m_pSDY, 2, 5);
  grid->addWidget(ConstrLabel(this, ctx, "label_5", "z"), 2, 6);
  grid->addWidget(m_pSDZ, 2, 7);
  grid->addItem(new QSpacerItem(447, 16, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 0, 1, 8);
  grid->addWidget(ConstrButtons(*this), 4, 0, 1, 8);
  ConstrPrepareDialog(*this, m_pTitleLabel);
  // The dialog never looks up the locator itself. AddSurveyPoint has checked that exactly one is
  // selected and adds its id to the constraint.
  m_pLLocatorName->RegisterCommand(CsgKernel::kEntityNameItem, -1, 0);
}

std::array<double, 3> CfcSurveyDialog::GetPosition() const {
  return {m_pSDX->value(), m_pSDY->value(), m_pSDZ->value()};
}

// ---- Commands

namespace CfcConstraintCommands {

// Asks every locator node for its own selected flag, so the ids come in the order of the entity
// iterator, not in the order of selection. They are ids of scene nodes, which GetEntity resolves.
// The result is empty when no point is selected.
std::vector<std::int32_t> SelectedPoints(CdnDatabase& db) {
  std::vector<std::int32_t> ids;
  for (auto it = db.GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* locator = dynamic_cast<CsgLocator*>(it.Current()); locator && locator->IsSelected())
      ids.push_back(locator->GetId());
  return ids;
}

int CountSelectedPointNodes(CdnDatabase& db) {
  int count = 0;
  // Reads the database's selection list of kind 4 instead of the nodes' flags used by
  // SelectedPoints. Ids that do not resolve to a locator node are not counted.
  for (auto it = db.GetSelection(4); !it.IsDone(); it.Next())
    if (dynamic_cast<CsgLocator*>(db.GetEntity(it.Current()))) ++count;
  return count;
}

// Null until AddCameraConstraint has first built the dialog, and again once the dialog has been
// destroyed.
CfcCamConstrDialog* GetCameraConstraintDialog() { return ConstrCameraDialog().data(); }

// Takes ownership of the constraint on every path, so a caller must not use or delete it
// afterwards.
void AddConstraint(const CfcEditorContext& editor, CdnGeometricConstraint* constraint) {
  CfcEditorKernel* kernel = editor.Kernel();
  if (!kernel) {
    // Without a kernel nobody else would take the constraint, so it is freed here.
    delete constraint;
    return;
  }
  BeginWaitCursor();
  CfckKernel& k = kernel->Kernel();
  // The group and the wait cursor are both opened and closed in pairs; an early return added
  // between them would leave both open.
  k.Application().BeginActionGroup();
  k.Locator().AddGeometricConstraint(constraint);
  k.Application().EndActionGroup();
  EndWaitCursor();
}

void AddCameraConstraint(const CfcEditorContext& editor) {
  CdnDatabase* db = editor.Database();
  if (!db) return;
  auto selection = db->GetSelection(1);
  // Works on exactly one photo; with none or several selected the command does nothing.
  if (selection.Count() != 1) return;
  CdnShot* shot = db->GetShot(selection.Current());
  // The null test has to come first, since the second test reads the photo's id.
  if (!shot || ConstrPhotoHasCameraConstraint(editor, *db, shot->GetId())) return;
  QPointer<CfcCamConstrDialog>& dialog = ConstrCameraDialog();
  if (!dialog) dialog = new CfcCamConstrDialog(editor, Qt::WindowFlags(0x0b));
  // Also runs when the dialog is already open, so calling the command again discards what was
  // typed.
  dialog->ResetFields();
  dialog->show();
}

void AddDistanceConstraint(const CfcEditorContext& editor) {
  CdnDatabase* db = editor.Database();
  if (!db || !ConstrHasSceneNodes(*db)) return;
  // Taken before exec() starts its own event loop, so the constraint gets the points that were
  // selected when the command began.
  const std::vector<std::int32_t> ids = SelectedPoints(*db);
  CfcDistanceDialog dialog(editor.DialogParent(), Qt::WindowFlags(3));
  if (dialog.exec() != 1) return;
  // Created only after OK, so cancelling leaves nothing to free.
  auto* constraint = new CdnPointConstraint(CdnPointConstraint::Distance);
  constraint->SetName(CdnString("distance constraint"));
  constraint->SetDistance(dialog.m_pSDDist->value());
  for (std::int32_t id : ids)
    constraint->AddLocator(id);
  AddConstraint(editor, constraint);
}

void AddSurveyPoint(const CfcEditorContext& editor) {
  CdnDatabase* db = editor.Database();
  if (!db || !ConstrHasSceneNodes(*db)) return;
  const std::vector<std::int32_t> ids = SelectedPoints(*db);
  // No point and several points both end in the warning. The later ids.front() relies on this
  // test.
  if (ids.size() != 1) {
    CdnMessageBox::Warning(editor.DialogParent(), QCoreApplication::translate("FCUI", "Warning"),
                           CdnMessageServer::Instance().GetMessage(kMsgSelectOnlyOneLocator).ToQString(),
                           QMessageBox::Ok);
    return;
  }
  CfcSurveyDialog dialog(editor.DialogParent(), Qt::WindowFlags(3));
  if (dialog.exec() != 1) return;
  auto* constraint = new CdnPointConstraint(CdnPointConstraint::Point);
  constraint->SetName(CdnMessageServer::Instance().GetMessage(kMsgSurveyPointName));
  constraint->AddLocator(ids.front());
  const std::array<double, 3> p = dialog.GetPosition();
  constraint->SetPoint(p[0], p[1], p[2]);
  AddConstraint(editor, constraint);
}

void AddPlanarConstraint(const CfcEditorContext& editor, std::int32_t axis) {
  CdnDatabase* db = editor.Database();
  CfcEditorKernel* kernel = editor.Kernel();
  // The kernel is tested here although AddConstraint tests it too, because panelValue is read from
  // it before that call.
  if (!db || !kernel || !ConstrHasSceneNodes(*db)) return;
  const std::vector<std::int32_t> ids = SelectedPoints(*db);
  auto* constraint = new CdnPointConstraint(CdnPointConstraint::AxisPlane);
  constraint->SetName(CdnMessageServer::Instance().GetMessage(kMsgPlanarConstraintName));
  // No dialog is involved: the plane's value is whatever the locator kernel's panelValue holds at
  // this moment, and the axis is passed on as received.
  constraint->SetAxisPlane(axis, kernel->Kernel().Locator().panelValue);
  for (std::int32_t id : ids)
    constraint->AddLocator(id);
  AddConstraint(editor, constraint);
}

void TogglePointKind(const CfcEditorContext& editor) {
  CdnDatabase* db = editor.Database();
  if (!db || !ConstrHasSceneNodes(*db)) return;
  for (std::int32_t id : SelectedPoints(*db)) {
    auto* node = dynamic_cast<CsgLocator*>(db->GetEntity(id));
    CdnLocator* locator = node ? node->GetLocator() : nullptr;
    // A node can be without a locator behind it; it is skipped and the remaining points are still
    // switched.
    if (!locator) continue;
    // Type 3 becomes 2 and every other value becomes 3. A point of type 1 therefore goes to 3 and
    // then to 2, so switching twice restores only types 2 and 3.
    locator->type = locator->type == 3 ? 2 : 3;
  }
  // Published once after the loop, so a single notification covers all the changed points. It is
  // also sent when no point was selected.
  CsgUpdateLocatorNotifier notifier;
  CdnPublisher::Publish(&notifier);
}

}  // namespace CfcConstraintCommands

}  // namespace commands
}  // namespace zp
