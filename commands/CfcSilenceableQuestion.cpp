/*
 * Asks a question through the do-not-show-again box, or through a runner when one is set, and
 * keeps per key whether to ask again. The stored value means "ask", the opposite of silenced, so
 * reads and writes here invert it.
 */
#include "commands/CfcSilenceableQuestion.h"

#include "editor/CfcApp.h"
#include "editor/CkvMsDNSA.h"

#include <QtCore/QSettings>

namespace zp {
inline namespace commands {

namespace {
CfcQuestionRunner g_questionRunner = nullptr;
QString SilenceKey(const QString& key) { return QStringLiteral("DoNotShowAgain/") + key; }
}  // namespace

void SetQuestionRunner(CfcQuestionRunner runner) { g_questionRunner = runner; }

bool IsQuestionSilenced(const QString& key) {
  return !OpenClientSettings(QStringLiteral("ADT_UI"))->value(SilenceKey(key), true).toBool();
}

void SetQuestionSilenced(const QString& key, bool silenced) {
  auto settings = OpenClientSettings(QStringLiteral("ADT_UI"));
  if (silenced)
    settings->setValue(SilenceKey(key), false);
  else
    settings->remove(SilenceKey(key));
}

int AskSilenceable(QWidget* parent, const CfcQuestion& question) {
  if (!g_questionRunner) {
    CkvMsDNSA box(parent, question.title, question.text, question.accept, question.cancel, question.icon);
    return box.Exec(question.key);
  }
  // Checked before the runner is called, so a silenced question never reaches it.
  if (IsQuestionSilenced(question.key)) return 1;
  // As the box does: the key keeps whether "do not show again" was left
  // unticked, whatever the answer.
  bool silence = false;
  const int answer = g_questionRunner(question, &silence);
  // A runner that ticks the box and answers 0 stores false: this call returns 0, later ones 1.
  OpenClientSettings(QStringLiteral("ADT_UI"))->setValue(SilenceKey(question.key), !silence);
  return answer;
}

}  // namespace commands
}  // namespace zp
