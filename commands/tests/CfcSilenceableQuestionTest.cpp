// Questions the user may silence share the do-not-show-again box's setting:
// true or absent asks, false (the box ticked) answers 1 without asking.
#include "QtTestSupport.h"
#include "commands/CfcSilenceableQuestion.h"
#include "editor/CfcApp.h"
#include "editor/CkvMsDNSA.h"

#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace zp;

namespace {

int g_runs = 0;
bool g_tick = false;
int g_answer = 0;

int RecordingRunner(const CfcQuestion&, bool* silence) {
  ++g_runs;
  *silence = g_tick;
  return g_answer;
}

QVariant StoredValue(const QString& key) {
  return OpenClientSettings(QStringLiteral("ADT_UI"))->value(QStringLiteral("DoNotShowAgain/") + key);
}

}  // namespace

TEST(CfcSilenceableQuestion, TheKeyHoldsWhetherToAskAsTheBoxStoresIt) {
  TestApp();
  const QString key = QStringLiteral("silenceableQuestionTest");
  const CfcQuestion question{QStringLiteral("Title"), QStringLiteral("Text"), QStringLiteral("OK"),
                             QStringLiteral("Cancel"), key};
  SetQuestionSilenced(key, false);
  EXPECT_FALSE(IsQuestionSilenced(key));
  SetQuestionRunner(RecordingRunner);
  struct Step {
    bool tick;
    int answer;
    int expected;
    int runs;  // the runner's count after the step
    bool silenced;
  };
  g_runs = 0;
  // Unticked: asked, stored true; ticked with Cancel: still silenced (the
  // box stores the check box whatever the answer); then answered at once.
  for (const Step& step : {Step{false, 0, 0, 1, false}, Step{true, 0, 0, 2, true}, Step{false, 0, 1, 2, true}}) {
    g_tick = step.tick;
    g_answer = step.answer;
    EXPECT_EQ(AskSilenceable(nullptr, question), step.expected);
    EXPECT_EQ(g_runs, step.runs);
    EXPECT_EQ(IsQuestionSilenced(key), step.silenced);
    EXPECT_EQ(StoredValue(key).toBool(), !step.silenced);
  }
  SetQuestionRunner(nullptr);

  // Without a runner the box itself asks: a stored true shows it; its
  // ticked box silences the question for AskSilenceable too.
  SetQuestionSilenced(key, false);
  int shown = 0;
  QTimer::singleShot(0, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = dynamic_cast<CkvMsDNSA*>(widget);
      if (!box || !box->isVisible()) continue;
      ++shown;
      box->GetCheckBox()->setChecked(true);
      box->GetProceedButton()->click();
    }
  });
  EXPECT_EQ(AskSilenceable(nullptr, question), 1);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(IsQuestionSilenced(key));
  EXPECT_EQ(AskSilenceable(nullptr, question), 1);
  EXPECT_EQ(shown, 1);
  SetQuestionSilenced(key, false);
}
