// CkvNoElementPopup: a message box with a warning icon, a text and up to
// three answer buttons (all hidden until given a text). After exec(),
// `choice` holds the button clicked (1, 2, 3), or 0 when the window was
// closed otherwise. Used by project opening and the missing-file handling.
#pragma once

#include <QtWidgets/QDialog>

class QLabel;
class QPushButton;

namespace zp {
inline namespace commands {

class CkvNoElementPopup : public QDialog {
  Q_OBJECT

public:
  explicit CkvNoElementPopup(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

  void SetText(const QString& text);
  void SetButton1Text(const QString& text);
  void SetButton2Text(const QString& text);
  void SetButton3Text(const QString& text);
  QPushButton* Button(int number) const;

  int choice = 0;

private slots:
  void on_m_pB1_clicked();
  void on_m_pB2_clicked();
  void on_m_pB3_clicked();

private:
  QLabel* m_text;
  QPushButton* m_buttons[3];
};

// A popup's run as the missing-file handling sees it: title, text and the
// three button texts (empty: hidden) in, the choice out. Installed by tests
// to answer without a window; by default the popup runs modally.
using CfcPopupRunner = int (*)(QWidget* parent, const QString& title, const QString& text, const QString& button1,
                               const QString& button2, const QString& button3);
void SetPopupRunner(CfcPopupRunner runner);
int RunNoElementPopup(QWidget* parent, const QString& title, const QString& text, const QString& button1,
                      const QString& button2, const QString& button3);

// The popup after photos were added to an online capture: exec() answers 1
// for "Process Capture" (submit the capture again) and 0 for "Return to
// Capture" or a window closed otherwise.
class CfcAddImagePopup {
public:
  explicit CfcAddImagePopup(QWidget* parent) : m_parent(parent) {}
  int exec();

private:
  QWidget* m_parent;
};

}  // namespace commands
}  // namespace zp
