#include "commands/CfcMeshControlDlg.h"

#include "editor/CfcApp.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSettings>
#include <QtGui/QIcon>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

namespace zp {
inline namespace commands {

namespace {
const char* const kMeshQualityTexts[3][2] = {
    {"Mobile", "Fast, medium resolution mesh; suitable for viewing on mobile devices"},
    {"Standard (Recommended)", "High resolution textured mesh, best for visualization on the desktop "},
    {"Maximum",
     "Very high density mesh, suitable for manipulating in external applications\nNOTE: Generating output at Maximum "
     "quality may significantly increase mesh processing time.\n"},
};
const QString kMeshSliderKey = QStringLiteral("MainWindow/MeshSliderResolution");
}  // namespace

CfcMeshControlDlg::CfcMeshControlDlg(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {
  setObjectName(QStringLiteral("MeshControlDlgUI"));
  resize(454, 278);
  setWindowIcon(QIcon(QStringLiteral(":/ui/logo.png")));
  setWindowTitle(QCoreApplication::translate("MeshControlDlgUI", "Choose Mesh Quality"));
  auto* layout = new QVBoxLayout(this);
  auto* label =
      new QLabel(QCoreApplication::translate("MeshControlDlgUI", "Choose an output quality for your mesh:"), this);
  label->setObjectName(QStringLiteral("label"));
  layout->addWidget(label);
  m_group = new QButtonGroup(this);
  m_group->setObjectName(QStringLiteral("buttonGroup"));
  auto* grid = new QGridLayout();
  for (int i = 0; i < 3; ++i) {
    m_buttons[i] = new QRadioButton(QCoreApplication::translate("MeshControlDlgUI", kMeshQualityTexts[i][0]), this);
    m_buttons[i]->setObjectName(QStringLiteral("m_pRB%1").arg(i + 1));
    m_group->addButton(m_buttons[i]);
    auto* description = new QLabel(QCoreApplication::translate("MeshControlDlgUI", kMeshQualityTexts[i][1]), this);
    description->setObjectName(QStringLiteral("label_%1").arg(i + 2));
    description->setWordWrap(true);
    grid->addWidget(m_buttons[i], 2 * i, 0, 1, 2);
    grid->addItem(new QSpacerItem(30, 1, QSizePolicy::Fixed), 2 * i + 1, 0);
    grid->addWidget(description, 2 * i + 1, 1);
  }
  m_pRB1 = m_buttons[0];
  m_pRB2 = m_buttons[1];
  m_pRB3 = m_buttons[2];
  m_pRB2->setChecked(true);
  layout->addLayout(grid);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  box->setObjectName(QStringLiteral("buttonBox"));
  layout->addWidget(box);
  connect(box, &QDialogButtonBox::accepted, this, &CfcMeshControlDlg::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_group, &QButtonGroup::idClicked, this, &CfcMeshControlDlg::on_buttonGroup_buttonClicked);
  // The wrapped descriptions need more than the form's height at its width
  // in some fonts: the window grows to hold them whole.
  if (layout->hasHeightForWidth() && layout->totalHeightForWidth(width()) > height())
    resize(width(), layout->totalHeightForWidth(width()));
  setWindowOpacity(1.0);
  setSizeGripEnabled(false);
  setWindowFlags(Qt::WindowFlags(0x3003));

  const int stored = OpenClientSettings(QStringLiteral("ADT_UI"))->value(kMeshSliderKey, 1).toInt();
  m_selectedQuality = stored == 1 || stored == 2 ? stored : 3;
  m_updatingButtons = true;
  m_buttons[m_selectedQuality - 1]->setChecked(true);
  m_updatingButtons = false;
}

QRadioButton* CfcMeshControlDlg::RadioButton(int choice) const {
  return choice >= 1 && choice <= 3 ? m_buttons[choice - 1] : nullptr;
}

void CfcMeshControlDlg::on_buttonGroup_buttonClicked(int) {
  if (m_updatingButtons) return;
  m_selectedQuality = m_buttons[0]->isChecked() ? 1 : m_buttons[1]->isChecked() ? 2 : 3;
}

void CfcMeshControlDlg::accept() {
  OpenClientSettings(QStringLiteral("ADT_UI"))->setValue(kMeshSliderKey, m_selectedQuality);
  QDialog::accept();
}

}  // namespace commands
}  // namespace zp
