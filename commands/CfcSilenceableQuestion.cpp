#include "commands/CfcSilenceableQuestion.h"

#include "editor/CfcApp.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSettings>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace {
CfcQuestionRunner g_questionRunner = nullptr;
QString SilenceKey(const QString& key) { return QStringLiteral("DoNotShowAgain/") + key; }
}  // namespace

void SetQuestionRunner(CfcQuestionRunner runner) { g_questionRunner = runner; }

bool IsQuestionSilenced(const QString& key) {
  return OpenClientSettings(QStringLiteral("ADT_UI"))->value(SilenceKey(key), false).toBool();
}

void SetQuestionSilenced(const QString& key, bool silenced) {
  auto settings = OpenClientSettings(QStringLiteral("ADT_UI"));
  if (silenced)
    settings->setValue(SilenceKey(key), true);
  else
    settings->remove(SilenceKey(key));
}

int AskSilenceable(QWidget* parent, const CfcQuestion& question) {
  if (IsQuestionSilenced(question.key)) return 1;
  bool silence = false;
  int answer = 0;
  if (g_questionRunner) {
    answer = g_questionRunner(question, &silence);
  } else {
    QMessageBox box(parent);
    box.setWindowTitle(question.title);
    box.setText(question.text);
    QPushButton* ok = box.addButton(question.accept, QMessageBox::AcceptRole);
    if (!question.cancel.isEmpty()) box.addButton(question.cancel, QMessageBox::RejectRole);
    auto* check = new QCheckBox(QCoreApplication::translate("FCUI", "Do not show again"), &box);
    box.setCheckBox(check);
    box.exec();
    answer = box.clickedButton() == ok ? 1 : 0;
    silence = check->isChecked();
  }
  if (answer == 1 && silence) SetQuestionSilenced(question.key, true);
  return answer;
}
