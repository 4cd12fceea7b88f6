/*
 * Builds the camera device form once and, for each run, ties its fields to commands that act on
 * the selected device. The constructor creates the widgets and connects slots by object name.
 * SetGroup must then supply a group, since exec returns at once without one. A run selects the
 * device, chooses a widget server, binds the fields, shows the form and finally drops any server
 * of its own.
 */
#include "wizard/CdnKVManagerPropertiesDialog.h"

#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "framework/CdnDataServer.h"
#include "framework/CdnWidgetServer.h"
#include "framework/qt/CdnApplication.h"
#include "framework/qt/CdnQComboBox.h"
#include "framework/qt/CdnQLineEdit.h"
#include "framework/qt/CdnQSpinBoxes.h"
#include "framework/qt/CdnQValueWidgets.h"
#include "kernel/main/CdnKernel.h"
#include "kernel/main/CshotItemIds.h"
#include "wizard/CdnKVPictureGroup.h"

#include <QtGui/QIcon>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace zp {
inline namespace wizard {

namespace {

// The object name matters beyond display: connectSlotsByName finds a widget by it, so it must
// match the middle part of its on_..._toggled slot. The parent owns the widget.
template <class W> W* PropertiesWidget(QWidget* parent, const char* name) {
  auto* widget = new W(parent);
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

}  // namespace

void PropertiesDialogUI::setupUi(QDialog* dialog) {
  dialog->setObjectName(QStringLiteral("PropertiesDialogUI"));
  dialog->resize(253, 317);
  dialog->setWindowTitle(tr("Camera Device Properties"));
  dialog->setWindowIcon(QIcon(QStringLiteral(":/ui/logoSmall .png")));
  dialog->setSizeGripEnabled(false);
  dialog->setModal(true);
  auto* outer = new QVBoxLayout(dialog);

  groupBox_9 = PropertiesWidget<QGroupBox>(dialog, "groupBox_9");
  groupBox_9->setTitle(tr("Name"));
  auto* nameLayout = new QVBoxLayout(groupBox_9);
  m_pLEName = PropertiesWidget<CdnQLineEdit>(groupBox_9, "m_pLEName");
  m_pLEName->setText(QStringLiteral("Canon 450D"));
  nameLayout->addWidget(m_pLEName);
  outer->addWidget(groupBox_9);

  groupBox_4 = PropertiesWidget<QGroupBox>(dialog, "groupBox_4");
  groupBox_4->setTitle(tr("Size"));
  auto* sizeLayout = new QHBoxLayout(groupBox_4);
  labelW = PropertiesWidget<QLabel>(groupBox_4, "labelW");
  labelW->setText(tr("W"));
  m_pLEWidth = PropertiesWidget<CdnQLineEdit>(groupBox_4, "m_pLEWidth");
  m_pLEWidth->setText(QStringLiteral("4096"));
  labelH = PropertiesWidget<QLabel>(groupBox_4, "labelH");
  labelH->setText(tr("H"));
  m_pLEHeight = PropertiesWidget<CdnQLineEdit>(groupBox_4, "m_pLEHeight");
  m_pLEHeight->setText(QStringLiteral("2048"));
  sizeLayout->addWidget(labelW);
  sizeLayout->addWidget(m_pLEWidth);
  sizeLayout->addWidget(labelH);
  sizeLayout->addWidget(m_pLEHeight);
  outer->addWidget(groupBox_4);

  groupBox_5 = PropertiesWidget<QGroupBox>(dialog, "groupBox_5");
  groupBox_5->setTitle(tr("Focal Length"));
  auto* focalLayout = new QGridLayout(groupBox_5);
  m_pCBFocalShare = PropertiesWidget<CdnQCheckBox>(groupBox_5, "m_pCBFocalShare");
  m_pCBFocalShare->setText(tr("Photos share same focal length"));
  m_pCBFocalShare->setChecked(true);
  m_pCBFocalFixed = PropertiesWidget<CdnQCheckBox>(groupBox_5, "m_pCBFocalFixed");
  m_pCBFocalFixed->setText(tr("Value is fixed"));
  m_pCBFocalFixed->setChecked(false);
  m_pLEFocal = PropertiesWidget<CdnQSpinBoxDouble>(groupBox_5, "m_pLEFocal");
  m_pLEFocal->setMaximum(999.99);
  m_pLEFocal->setValue(15);
  m_pFocalUnit = PropertiesWidget<CdnQComboBox>(groupBox_5, "m_pFocalUnit");
  m_pFocalUnit->addItem(QStringLiteral("mm"));
  label_2 = PropertiesWidget<QLabel>(groupBox_5, "label_2");
  label_2->setText(tr("as init"));
  focalLayout->addWidget(m_pCBFocalShare, 0, 0, 1, 3);
  focalLayout->addWidget(m_pCBFocalFixed, 1, 0, 1, 3);
  focalLayout->addWidget(m_pLEFocal, 2, 0);
  focalLayout->addWidget(m_pFocalUnit, 2, 1);
  focalLayout->addWidget(label_2, 2, 2);
  outer->addWidget(groupBox_5);

  pushButton = PropertiesWidget<QPushButton>(dialog, "pushButton");
  pushButton->setText(tr("Close"));
  outer->addWidget(pushButton);
  // Closing a visible QDialog rejects it, so the result of exec does not tell whether a field was
  // edited.
  QObject::connect(pushButton, &QPushButton::clicked, dialog, &QDialog::close);
}

CdnKVManagerPropertiesDialog::CdnKVManagerPropertiesDialog(QWidget* parent) : QDialog(parent) {
  m_ui.setupUi(this);
  setWindowIcon(QIcon(QStringLiteral(":/ui/logo.png")));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
  // Has to follow setupUi, because it searches the existing children. Renaming the check box or
  // its slot alone still compiles but loses the connection.
  QMetaObject::connectSlotsByName(this);
}

// Defined here, where CdnWidgetServer is a complete type; the header only declares it, and the
// unique_ptr member needs the full type to delete it.
CdnKVManagerPropertiesDialog::~CdnKVManagerPropertiesDialog() = default;

// The group is not owned and has to stay alive while it is set. Null keeps the old title and turns
// exec into a no-op.
void CdnKVManagerPropertiesDialog::SetGroup(CdnKVPictureGroup* group) {
  m_group = group;
  if (group) setWindowTitle(group->DeviceName() + QStringLiteral(" properties"));
}

// m_server is null when the application has a widget server or there is no kernel; the widget then
// registers by itself. Otherwise it joins the chosen server and is initialised from its command
// afterwards. A secondaryId of -1 stands for none; only the focal unit box passes one, for its
// list.
void CdnKVManagerPropertiesDialog::Bind(CdnQTWidget* widget, std::int32_t commandId, std::int32_t secondaryId) {
  if (!m_server) {
    widget->RegisterCommand(commandId, secondaryId, -1, -1);
    return;
  }
  m_server->RegisterWidget(widget, commandId, commandId, -1, secondaryId, -1);
  widget->InitFromCommand();
}

int CdnKVManagerPropertiesDialog::exec() {
  if (!m_group) return QDialog::Rejected;
  CfcApp* window = GetMainWindow();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  // Comes before the binding, because the commands read and write whichever device is selected;
  // later, the fields would start with another device's values.
  if (kernel) kernel->Main().SelectOnly(m_group->DeviceId());
  // Without an application widget server the fields are bound through the
  // one already serving the kernel's data server (another dialog's or
  // pop-up's), else through one of the dialog's own, for this run.
  m_server = nullptr;
  if (!CdnApplication::GetApplicationWidgetServer() && kernel) {
    m_server = kernel->Server().GetWidgetServer();
    if (!m_server) {
      m_ownServer = std::make_unique<CdnWidgetServer>();
      m_ownServer->SetDataServer(&kernel->Server());
      m_server = m_ownServer.get();
    }
  }
  Bind(m_ui.m_pLEName, CdnKernel::kElementNameItem);
  Bind(m_ui.m_pLEWidth, kDeviceScanWidthItem);
  Bind(m_ui.m_pLEHeight, kDeviceScanHeightItem);
  Bind(m_ui.m_pCBFocalShare, kDeviceFocalKnownItem);
  Bind(m_ui.m_pCBFocalFixed, kDeviceFocalConstantItem);
  Bind(m_ui.m_pLEFocal, kDeviceFocalLengthItem);
  Bind(m_ui.m_pFocalUnit, kDeviceFocalUnitItem, kDeviceFocalUnitListItem);
  // Set by hand because toggled fires only on a change, which binding need not cause. The label is
  // hidden only if the box is both enabled and checked; a disabled, checked box still shows it.
  m_ui.label_2->setVisible(!(m_ui.m_pCBFocalFixed->isEnabled() && m_ui.m_pCBFocalFixed->isChecked()));
  setMaximumHeight(470);
  const int result = QDialog::exec();
  m_lastWidth = width();
  m_lastHeight = height();
  // An own server lasts for one run. Clearing m_server as well keeps it from pointing to the
  // destroyed object, and the next exec chooses again.
  m_ownServer.reset();
  m_server = nullptr;
  return result;
}

// Looks at the check state alone. If binding toggles the box, exec sets the label again afterwards
// with the enabled state included.
void CdnKVManagerPropertiesDialog::on_m_pCBFocalFixed_toggled(bool checked) { m_ui.label_2->setVisible(!checked); }

}  // namespace wizard
}  // namespace zp
