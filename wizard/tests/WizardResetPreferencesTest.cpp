// Reset All Preferences in the client, as the user reaches it from the
// editor: the reset happens at the close it asks for, and a close the user
// cancels at the save question is no reset, at no later close either.
#include "QtTestSupport.h"
#include "WizardTestSupport.h"

#include "commands/CfcCommandHandler.h"
#include "database/elements/CdnDatabase.h"
#include "editor/CfcApp.h"
#include "editor/CfcPrefDialog.h"
#include "editor/CfcPrefPages.h"
#include "wizard/CdnKVWizard.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace zp;

namespace {

// Answers the preferences dialog and the boxes it brings up as a user does:
// Reset All Preferences, Yes to the reset, the given button to the save
// question, then closes the dialog when it is still up. The texts seen.
class ResetAnswerer {
public:
  explicit ResetAnswerer(QMessageBox::StandardButton atSave) : m_atSave(atSave) {
    QObject::connect(&m_poll, &QTimer::timeout, [this] { Poll(); });
    m_poll.start(10);
  }
  QStringList seen;
  bool resetClicked = false;

private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || modal->property("resetAnswered").toBool()) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      modal->setProperty("resetAnswered", true);
      seen << box->text();
      const QMessageBox::StandardButton answer =
          box->text().startsWith(QStringLiteral("You are about to erase")) ? QMessageBox::Yes : m_atSave;
      if (QAbstractButton* button = box->button(answer)) QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
      return;
    }
    auto* dialog = dynamic_cast<CfcPrefDialog*>(modal);
    if (!dialog) return;
    if (!resetClicked) {
      resetClicked = true;
      QMetaObject::invokeMethod(dialog->GetGeneralPage()->GetResetAllButton(), "click", Qt::QueuedConnection);
      return;
    }
    // Back at the dialog after the boxes: the user closes it.
    modal->setProperty("resetAnswered", true);
    QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
  }

  QMessageBox::StandardButton m_atSave;
  QTimer m_poll;
};

}  // namespace

TEST(WizardResetPreferences, ACancelledCloseAtTheSaveQuestionLeavesThePreferencesAsTheyWere) {
  CdnKVWizard* wizard = TestWizard();
  if (!wizard) GTEST_SKIP() << "no X display";
  ResetTestCapture();
  CfcApp* window = GetMainWindow();
  ASSERT_NE(window, nullptr);
  // A changed capture open in the editor: the close asks whether to save it.
  const QString folder = TestRoot().path() + QStringLiteral("/reset-preferences");
  QDir(folder).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(wizard->AddPhotos(MakeTestPhotos(folder, QStringLiteral("r"), 3, 64, 48)));
  ASSERT_TRUE(WaitFor([] { return TestDatabase() && TestDatabase()->GetShotIterator().Count() == 3; }));
  TestDatabase()->NotifyChanged(true);
  window->ShowEditor(true);
  ASSERT_TRUE(WaitFor([&] { return window->isVisible(); }));
  SetClientSetting(QStringLiteral("ADT_UI"), QStringLiteral("ResetTest/kept"), 7);
  const QString uiFile = OpenClientSettings(QStringLiteral("ADT_UI"))->fileName();
  ASSERT_TRUE(QFileInfo::exists(uiFile));

  {
    ResetAnswerer answers(QMessageBox::Cancel);
    GetCommandHandler()->ShowPreferences(0);
    EXPECT_TRUE(answers.resetClicked);
    ASSERT_EQ(answers.seen.size(), 2) << answers.seen.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(answers.seen[1].startsWith(QStringLiteral("Do you want to save the changes")))
        << answers.seen[1].toStdString();
  }
  // The capture stays open and changed, and nothing is pending.
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(TestDatabase()->IsModified());
  EXPECT_FALSE(window->IsResetOnExit());
  EXPECT_TRUE(QFileInfo::exists(uiFile));
  EXPECT_EQ(OpenClientSettings(QStringLiteral("ADT_UI"))->value(QStringLiteral("ResetTest/kept")).toInt(), 7);

  // The same with Yes at the save question and the file dialog cancelled.
  {
    auto cancelled = AnswerFileDialog(QString());
    ResetAnswerer answers(QMessageBox::Yes);
    GetCommandHandler()->ShowPreferences(0);
    EXPECT_TRUE(answers.resetClicked);
    EXPECT_EQ(cancelled->answered, 1);
  }
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->IsResetOnExit());
  EXPECT_EQ(OpenClientSettings(QStringLiteral("ADT_UI"))->value(QStringLiteral("ResetTest/kept")).toInt(), 7);

  TestDatabase()->NotifyChanged(false);
  window->HideEditor();
  ResetTestCapture();
}

// The preferences opened from the capture window while the editor window was
// never shown (the wizard's proxy warning opens them): the reset still asks
// about the changed capture, and a Cancel there is no reset.
TEST(WizardResetPreferencesFromTheWizard, ACancelledSaveQuestionIsNoResetWithTheEditorNeverShown) {
  CdnKVWizard* wizard = TestWizard();
  if (!wizard) GTEST_SKIP() << "no X display";
  ResetTestCapture();
  CfcApp* window = GetMainWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_FALSE(window->isVisible());
  const QString folder = TestRoot().path() + QStringLiteral("/reset-from-wizard");
  QDir(folder).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(folder));
  wizard->show();
  ASSERT_TRUE(wizard->AddPhotos(MakeTestPhotos(folder, QStringLiteral("w"), 3, 64, 48)));
  ASSERT_TRUE(WaitFor([] { return TestDatabase() && TestDatabase()->GetShotIterator().Count() == 3; }));
  TestDatabase()->NotifyChanged(true);
  SetClientSetting(QStringLiteral("ADT_UI"), QStringLiteral("ResetTest/kept"), 9);
  const QString uiFile = OpenClientSettings(QStringLiteral("ADT_UI"))->fileName();

  {
    ResetAnswerer answers(QMessageBox::Cancel);
    CdnKVWizard::OpenPreferencesPage(0);
    EXPECT_TRUE(answers.resetClicked);
    ASSERT_EQ(answers.seen.size(), 2) << answers.seen.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(answers.seen[1].startsWith(QStringLiteral("Do you want to save the changes")))
        << answers.seen[1].toStdString();
  }
  EXPECT_FALSE(window->IsResetOnExit());
  EXPECT_TRUE(wizard->isVisible());
  EXPECT_TRUE(TestDatabase()->IsModified());
  EXPECT_TRUE(QFileInfo::exists(uiFile));
  EXPECT_EQ(OpenClientSettings(QStringLiteral("ADT_UI"))->value(QStringLiteral("ResetTest/kept")).toInt(), 9);
  TestDatabase()->NotifyChanged(false);
  wizard->hide();
  ResetTestCapture();
}
