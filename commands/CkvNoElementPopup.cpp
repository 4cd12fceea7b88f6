/*
 * Lays out a message box with three numbered buttons and runs it modally for callers that only
 * want the number of the answer. A button appears once it is given a text, and its click slot
 * records the number in choice before the dialog's exec() returns. RunNoElementPopup wraps this in
 * one call, or hands the question to an installed runner, and CfcAddImagePopup turns its answer
 * into yes or no.
 */
#include "commands/CkvNoElementPopup.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QIcon>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace zp {
inline namespace commands {

CkvNoElementPopup::CkvNoElementPopup(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {
  setObjectName(QStringLiteral("NoElementPopupUI"));
  resize(374, 121);
  setWindowTitle(tr("Add Images to Tave Lore"));
  setWindowIcon(QIcon(QStringLiteral(":/ui/logo.png")));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout();
  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("label"));
  icon->setPixmap(QPixmap(QStringLiteral(":/dnQMessageIcons/warning.png")));
  m_text = new QLabel(QString::fromUtf8("Texte à remplir."), this);
  m_text->setObjectName(QStringLiteral("label_2"));
  m_text->setWordWrap(true);
  top->addWidget(icon);
  top->addWidget(m_text, 1);
  layout->addLayout(top);
  layout->addStretch(1);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  // The object names m_pB1 to m_pB3 must match the on_m_pB..._clicked slots, which
  // connectSlotsByName ties to them below; index 0 is button 1.
  for (int i = 0; i < 3; ++i) {
    m_buttons[i] = new QPushButton(QStringLiteral("button%1").arg(i + 1), this);
    m_buttons[i]->setObjectName(QStringLiteral("m_pB%1").arg(i + 1));
    row->addWidget(m_buttons[i]);
  }
  layout->addLayout(row);
  // These run before the named slots of the same click, but exec() returns only after all of them
  // have run, so choice is set by then.
  connect(m_buttons[1], &QPushButton::clicked, this, &QDialog::accept);
  connect(m_buttons[2], &QPushButton::clicked, this, &QDialog::reject);
  QMetaObject::connectSlotsByName(this);
  setWindowFlags(Qt::WindowFlags(0x3003));
  // An explicit hide() keeps a button hidden when the dialog is shown, until its SetButton method
  // calls show().
  for (QPushButton* button : m_buttons)
    button->hide();
}

void CkvNoElementPopup::SetText(const QString& text) { m_text->setText(text); }

void CkvNoElementPopup::SetButton1Text(const QString& text) {
  m_buttons[0]->setText(text);
  m_buttons[0]->show();
}
void CkvNoElementPopup::SetButton2Text(const QString& text) {
  m_buttons[1]->setText(text);
  m_buttons[1]->show();
}
void CkvNoElementPopup::SetButton3Text(const QString& text) {
  m_buttons[2]->setText(text);
  m_buttons[2]->show();
}

// Numbers count from 1, as in choice; any other number, such as 0 or 4, gives null.
QPushButton* CkvNoElementPopup::Button(int number) const {
  return number >= 1 && number <= 3 ? m_buttons[number - 1] : nullptr;
}

void CkvNoElementPopup::on_m_pB1_clicked() {
  choice = 1;
  accept();
}
void CkvNoElementPopup::on_m_pB2_clicked() {
  choice = 2;
  accept();
}
void CkvNoElementPopup::on_m_pB3_clicked() {
  choice = 3;
  accept();
}

namespace {
CfcPopupRunner g_popupRunner = nullptr;
}

// Null brings the modal window back.
void SetPopupRunner(CfcPopupRunner runner) { g_popupRunner = runner; }

// Each call makes a new popup, so choice starts at 0 and stays so when the window is closed
// without a button. Hidden buttons do not shift the numbers: with button1 empty, the first visible
// button still answers 2.
int RunNoElementPopup(QWidget* parent, const QString& title, const QString& text, const QString& button1,
                      const QString& button2, const QString& button3) {
  if (g_popupRunner) return g_popupRunner(parent, title, text, button1, button2, button3);
  CkvNoElementPopup popup(parent, Qt::WindowFlags(3));
  popup.setWindowTitle(title);
  popup.SetText(text);
  if (!button1.isEmpty()) popup.SetButton1Text(button1);
  if (!button2.isEmpty()) popup.SetButton2Text(button2);
  if (!button3.isEmpty()) popup.SetButton3Text(button3);
  popup.exec();
  return popup.choice;
}

// The first button gets no text, so "Process Capture" is button 2 and gives 1, while "Return to
// Capture" (3) and a closed window (0) both give 0.
int CfcAddImagePopup::exec() {
  const char* ctx = "AddImagePopupUI";
  const int choice = RunNoElementPopup(
      m_parent, QCoreApplication::translate(ctx, "Add Photos to Capture"),
      QCoreApplication::translate(ctx,
                                  "You may now submit your updated capture for processing (recommended) or return to "
                                  "the capture to manually stitch your new photos."),
      QString(), QCoreApplication::translate(ctx, "Process Capture"),
      QCoreApplication::translate(ctx, "Return to Capture"));
  return choice == 2 ? 1 : 0;
}

}  // namespace commands
}  // namespace zp
