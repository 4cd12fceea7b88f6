// CfcSilenceableQuestion: a question the user may silence ("Do not show
// me this again"), shown as the do-not-show-again box (CkvMsDNSA) with its
// own key in ADT_UI, group "DoNotShowAgain" (true or absent: ask). Once
// silenced it is not shown and answers 1 (the accepting button).
#pragma once

#include <QtCore/QString>

class QWidget;

namespace zp {
inline namespace commands {

struct CfcQuestion {
  QString title;
  QString text;
  QString accept;  // first button ("OK")
  QString cancel;  // second button; empty: none
  QString key;     // the "DoNotShowAgain" key
  int icon = 0;    // the box's icon kind (3 question; 0 the warning icon)
};

// 1 when accepted (or silenced), 0 otherwise.
int AskSilenceable(QWidget* parent, const CfcQuestion& question);
// Whether the key is silenced.
bool IsQuestionSilenced(const QString& key);
void SetQuestionSilenced(const QString& key, bool silenced);

// Answers the questions without a window (tests): the answer and whether
// to tick "do not show again".
using CfcQuestionRunner = int (*)(const CfcQuestion& question, bool* silence);
void SetQuestionRunner(CfcQuestionRunner runner);

}  // namespace commands
}  // namespace zp
