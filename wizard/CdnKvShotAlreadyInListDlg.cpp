/*
 * Asks a Yes/No question about one photo and offers a check box that widens the answer. The form
 * object creates the widgets and maps the button box to accept and reject; the dialog class fills
 * in the name and reads the box. SetShotName belongs before exec, as the label otherwise shows its
 * initial text.
 */
#include "wizard/CdnKvShotAlreadyInListDlg.h"

#include "framework/qt/CdnMessageBox.h"

#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QVBoxLayout>

namespace zp {
inline namespace wizard {

void ShotAlreadyInListUI::setupUi(QDialog* dialog) {
  dialog->setObjectName(QStringLiteral("ShotAlreadyInListUI"));
  dialog->resize(368, 132);
  dialog->setWindowTitle(tr("Photo Name already in list"));
  auto* grid = new QGridLayout(dialog);
  label = new QLabel(dialog);
  label->setObjectName(QStringLiteral("label"));
  label->setPixmap(QPixmap(QStringLiteral(":/dnQMessageIcons/interrogation.png")));
  grid->addWidget(label, 0, 0);
  auto* texts = new QVBoxLayout;
  auto* nameRow = new QHBoxLayout;
  m_pLaShotName = new QLabel(tr("Shot Name"), dialog);
  m_pLaShotName->setObjectName(QStringLiteral("m_pLaShotName"));
  label_2 = new QLabel(tr("is already in the list."), dialog);
  label_2->setObjectName(QStringLiteral("label_2"));
  nameRow->addWidget(m_pLaShotName);
  nameRow->addWidget(label_2);
  texts->addLayout(nameRow);
  label_3 = new QLabel(tr("Are you sure you want to load it again?"), dialog);
  label_3->setObjectName(QStringLiteral("label_3"));
  texts->addWidget(label_3);
  grid->addLayout(texts, 0, 1);
  // Row 1 holds just this expanding spacer, which takes spare height and keeps the button row at
  // the bottom.
  grid->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0);
  auto* bottom = new QHBoxLayout;
  checkBox = new QCheckBox(tr("Apply to all"), dialog);
  checkBox->setObjectName(QStringLiteral("checkBox"));
  bottom->addWidget(checkBox);
  bottom->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  buttonBox = new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::No, Qt::Horizontal, dialog);
  buttonBox->setObjectName(QStringLiteral("buttonBox"));
  bottom->addWidget(buttonBox);
  // Spans both columns, so the check box starts under the icon and the buttons end at the right
  // edge.
  grid->addLayout(bottom, 2, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  // Yes has an accepting role and No a rejecting one, so the box emits these two signals for them.
  QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

CdnKvShotAlreadyInListDlg::CdnKvShotAlreadyInListDlg(QWidget* parent) : QDialog(parent) {
  // Comes before setupUi, which loads its pixmap from a resource path at once; a path that cannot
  // be resolved at that moment leaves the label empty.
  CdnMessageBox::RegisterIcons();
  m_ui.setupUi(this);
  setWindowIcon(QIcon(QStringLiteral(":/ui/logo.png")));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
}

void CdnKvShotAlreadyInListDlg::SetShotName(const QString& path) { m_ui.m_pLaShotName->setText(path); }

// Independent of the answer: the box can be checked with No as well as with Yes.
bool CdnKvShotAlreadyInListDlg::IsApplyToAll() const { return m_ui.checkBox->isChecked(); }

}  // namespace wizard
}  // namespace zp
