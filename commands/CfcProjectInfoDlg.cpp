/*
 * Builds a two-column form of captions and values and fills it from a set of counts. The dialog's
 * constructor runs setupUi, which creates the widgets, gives them sample values and connects the
 * buttons; FillProjectInfo works on that finished form and overwrites or hides the samples. The
 * widgets are children of the dialog, so the form's raw pointers hold only as long as the dialog
 * lives.
 */
#include "commands/CfcProjectInfoDlg.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFont>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QSpacerItem>

namespace zp {
inline namespace commands {

namespace {

constexpr int kInfoWidth = 300;
constexpr int kInfoHeight = 200;

// A caption is aligned right, towards its value in the next column. The dialog is the parent and
// deletes the label.
QLabel* InfoCaption(QDialog* dialog, const char* name) {
  auto* label = new QLabel(dialog);
  label->setObjectName(QLatin1String(name));
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

QLabel* InfoValue(QDialog* dialog, const char* name, const QFont& font) {
  auto* label = new QLabel(dialog);
  label->setObjectName(QLatin1String(name));
  label->setFont(font);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  return label;
}

}  // namespace

void CfcProjectInfoUI::setupUi(QDialog* dialog) {
  if (dialog->objectName().isEmpty()) dialog->setObjectName(QStringLiteral("ProjectInfoUI"));
  dialog->resize(kInfoWidth, kInfoHeight);
  // Equal minimum and maximum sizes are what keep the user from resizing the dialog.
  dialog->setMinimumSize(kInfoWidth, kInfoHeight);
  dialog->setMaximumSize(kInfoWidth, kInfoHeight);
  // The rules select by object name, so the bar's name set below has to stay the same as the one
  // here, or the bar falls back to the default style.
  dialog->setStyleSheet(
      QStringLiteral("QProgressBar#m_pProgressQuality, QProgressBar#m_pProgressNumberOfStitched, "
                     "QProgressBar#m_pPanoNumberOfStitched { border: 1px solid black; border-radius:2px; "
                     "background-color: rgba(255,255,255,0); }\n"
                     "QProgressBar#m_pProgressQuality::chunk, QProgressBar#m_pProgressNumberOfStitched::chunk, "
                     "QProgressBar#m_pPanoNumberOfStitched::chunk { background-color: rgb(19, 131, 218); width: 2px; "
                     "margin:0.0px; }"));
  QFont bold;
  bold.setWeight(QFont::Bold);

  // Constructed with the dialog, the layout installs itself there. Cells are given by row and
  // column, so the order of creation does not decide the place: label_7 is made late but sits in
  // row 1.
  gridLayout = new QGridLayout(dialog);
  gridLayout->setObjectName(QStringLiteral("gridLayout"));
  label_4 = InfoCaption(dialog, "label_4");
  gridLayout->addWidget(label_4, 0, 0);
  m_pProgressNumberOfStitched = new QProgressBar(dialog);
  m_pProgressNumberOfStitched->setObjectName(QStringLiteral("m_pProgressNumberOfStitched"));
  m_pProgressNumberOfStitched->setMinimumSize(100, 0);
  m_pProgressNumberOfStitched->setMaximumSize(16777215, 18);
  m_pProgressNumberOfStitched->setFont(bold);
  m_pProgressNumberOfStitched->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  // A sample that fits the bar's default range of 0 to 100; FillProjectInfo replaces it.
  m_pProgressNumberOfStitched->setValue(85);
  m_pProgressNumberOfStitched->setTextVisible(true);
  gridLayout->addWidget(m_pProgressNumberOfStitched, 0, 1);
  label = InfoCaption(dialog, "label");
  gridLayout->addWidget(label, 2, 0);
  m_pLaNumberOfAuto = InfoValue(dialog, "m_pLaNumberOfAuto", bold);
  gridLayout->addWidget(m_pLaNumberOfAuto, 2, 1);
  label_2 = InfoCaption(dialog, "label_2");
  gridLayout->addWidget(label_2, 3, 0);
  m_pLaNumberOfManual = InfoValue(dialog, "m_pLaNumberOfManual", bold);
  gridLayout->addWidget(m_pLaNumberOfManual, 3, 1);
  label_3 = InfoCaption(dialog, "label_3");
  gridLayout->addWidget(label_3, 5, 0);
  buttonBox = new QDialogButtonBox(dialog);
  buttonBox->setObjectName(QStringLiteral("buttonBox"));
  buttonBox->setOrientation(Qt::Horizontal);
  buttonBox->setStandardButtons(QDialogButtonBox::Ok);
  buttonBox->setCenterButtons(true);
  gridLayout->addWidget(buttonBox, 9, 0, 1, 2);
  // The expanding spacer in row 8 takes up the spare height, also that of hidden rows, so the
  // values stay together at the top and the button in row 9 at the bottom.
  spacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
  gridLayout->addItem(spacer, 8, 0);
  m_pLaComputingTime = InfoValue(dialog, "m_pLaComputingTime", bold);
  gridLayout->addWidget(m_pLaComputingTime, 5, 1);
  m_pLaLines = InfoValue(dialog, "m_pLaLines", bold);
  gridLayout->addWidget(m_pLaLines, 6, 1);
  m_pLaMeasures = InfoValue(dialog, "m_pLaMeasures", bold);
  gridLayout->addWidget(m_pLaMeasures, 7, 1);
  label_5 = InfoCaption(dialog, "label_5");
  gridLayout->addWidget(label_5, 6, 0);
  label_6 = InfoCaption(dialog, "label_6");
  gridLayout->addWidget(label_6, 7, 0);
  label_7 = InfoCaption(dialog, "label_7");
  gridLayout->addWidget(label_7, 1, 0);
  m_pLaNumberOfFaces = InfoValue(dialog, "m_pLaNumberOfFaces", bold);
  gridLayout->addWidget(m_pLaNumberOfFaces, 1, 1);

  // Runs once all widgets exist, since it writes through their pointers. connectSlotsByName also
  // comes late because it finds the children by object name.
  retranslateUi(dialog);
  QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  QMetaObject::connectSlotsByName(dialog);
}

// Can run again on a finished form, but puts the sample numbers and the bar's format back, so
// FillProjectInfo has to follow it.
void CfcProjectInfoUI::retranslateUi(QDialog* dialog) {
  auto tr = [](const char* text) { return QCoreApplication::translate("ProjectInfoUI", text); };
  dialog->setWindowTitle(tr("Project Information"));
  label_4->setText(tr("Stitched Photos :"));
  // The bar itself replaces %v by its value, %m by its maximum and %p by the percentage: 12 of 16
  // reads "12 on 16 (75%)".
  m_pProgressNumberOfStitched->setFormat(tr("%v on %m (%p%)"));
  label->setText(tr("Computed 3D Points :"));
  m_pLaNumberOfAuto->setText(tr("35850"));
  label_2->setText(tr("Manual 3D Points :"));
  m_pLaNumberOfManual->setText(tr("15"));
  label_3->setText(tr("Computing Duration :"));
  m_pLaComputingTime->setText(tr("4h35m56s"));
  m_pLaLines->setText(tr("0"));
  m_pLaMeasures->setText(tr("0"));
  label_5->setText(tr("Lines :"));
  label_6->setText(tr("Measures :"));
  label_7->setText(tr("Computed Faces :"));
  m_pLaNumberOfFaces->setText(tr("2"));
}

CfcProjectInfoDlg::CfcProjectInfoDlg(QWidget* parent) : QDialog(parent) {
  ui.setupUi(this);
  // Replaces the default window flags; only a title bar is asked for, without a close button.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint);
}

void FillProjectInfo(CfcProjectInfoDlg& dialog, const CfcProjectCounts& counts) {
  CfcProjectInfoUI& ui = dialog.ui;
  ui.label_3->hide();
  ui.m_pLaComputingTime->hide();
  // One face is enough to hide the point row; its label then keeps the sample text, which is not
  // seen.
  const bool hasFaces = counts.meshFaces > 0;
  ui.label->setVisible(!hasFaces);
  ui.m_pLaNumberOfAuto->setVisible(!hasFaces);
  if (!hasFaces) ui.m_pLaNumberOfAuto->setText(QString::number(counts.computedPoints));
  ui.m_pLaNumberOfManual->setText(QString::number(counts.manualPoints));
  if (counts.shotsInScene > 0) {
    // The maximum goes first because the bar ignores a value outside its range: with 250 shots, a
    // value of 200 set against the default maximum of 100 would be dropped.
    ui.m_pProgressNumberOfStitched->setMaximum(counts.shotsInScene);
    ui.m_pProgressNumberOfStitched->setValue(counts.calibratedShots);
  } else {
    // A maximum of 0 would make the bar the toolkit's busy indicator: without
    // a photo it is empty and says 0 on 0.
    ui.m_pProgressNumberOfStitched->setRange(0, 1);
    ui.m_pProgressNumberOfStitched->setValue(0);
    // With the range 0 to 1, %m would print 1, so a literal 0 takes its place in the format and
    // the text reads "0 on 0 (0%)".
    QString format = QCoreApplication::translate("ProjectInfoUI", "%v on %m (%p%)");
    ui.m_pProgressNumberOfStitched->setFormat(format.replace(QStringLiteral("%m"), QStringLiteral("0")));
  }
  ui.m_pLaLines->setText(QString::number(counts.lines));
  ui.m_pLaMeasures->setText(QString::number(counts.measures));
  ui.m_pLaNumberOfFaces->setText(QString::number(counts.meshFaces));
}

}  // namespace commands
}  // namespace zp
