// The wizard's submission and job pieces taken one by one: the submit and
// registration dialogs (name filter, the OK rule, the validation order, the
// re-confirmation of a changed address), the creation step's progress
// messages, the upload repaint, the event-loop runs of the progress
// notifications, the download bar, the tilde names of a result, the recent
// files and the project path.
#include "WizardTestSupport.h"

#include "QtTestSupport.h"
#include "commands/CfcCommandHandler.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "kernel/main/CdnProgressKernel.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVPictureScene.h"
#include "wizard/CdnKVWizard.h"
#include "wizard/CdnKvConfirmDialog.h"
#include "wizard/CdnKvStopWaitConfirmDlg.h"
#include "wizard/CdnRegistrationDialog.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTextEdit>

#include <gtest/gtest.h>

#include <vector>

using namespace zp;

namespace {

class WizardJob : public ::testing::Test {
protected:
  void SetUp() override {
    wizard = TestWizard();
    if (!wizard) GTEST_SKIP() << "no X display";
    ResetTestCapture();
  }
  CdnKVWizard* wizard = nullptr;
};

QString JobFolder(const QString& name) {
  const QString path = TestRoot().path() + QLatin1Char('/') + name;
  QDir().mkpath(path);
  return path;
}

void WriteJobFile(const QString& path) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write("x");
}

// Runs one queued call; true when the event loop ran it during body().
bool EventLoopRan(const std::function<void()>& body) {
  bool ran = false;
  QObject guard;
  QMetaObject::invokeMethod(
      &guard, [&ran] { ran = true; }, Qt::QueuedConnection);
  body();
  const bool result = ran;
  QCoreApplication::processEvents();
  return result;
}

}  // namespace

TEST(WizardNameFilter, KeepsFileNameCharactersOnly) {
  const struct {
    QString typed;
    QString kept;
  } cases[] = {
      {QStringLiteral("Vase"), QStringLiteral("Vase")},
      {QStringLiteral("a/b:c"), QStringLiteral("abc")},
      {QStringLiteral("\"/\\:*?<>|+%#"), QString()},
      {QStringLiteral("Caf\u00e9 \u0416"), QStringLiteral("Caf\u00e9 ")},
      {QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"), QStringLiteral("ab")},
      {QString(), QString()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FilterNameText(c.typed), c.kept) << c.typed.toStdString();
}

TEST_F(WizardJob, SubmitDialogFiltersTheNameButNotTheAddress) {
  CdnKvStopWaitConfirmDlg dialog;
  QLineEdit* name = dialog.Form().m_pLeProjectName;
  dialog.show();
  name->setFocus();
  QTest::keyClicks(name, QStringLiteral("Va"));
  QTest::keyClicks(name, QStringLiteral("/"));
  QTest::keyClicks(name, QStringLiteral("se:"));
  EXPECT_EQ(name->text(), QStringLiteral("Vase"));
  // The cursor goes back where it was, clamped to the shorter text.
  name->setText(QStringLiteral("ab:cd"));
  name->setCursorPosition(5);
  dialog.on_m_pLeProjectName_textEdited(name->text());
  EXPECT_EQ(name->text(), QStringLiteral("abcd"));
  EXPECT_EQ(name->cursorPosition(), 4);
  QLineEdit* email = dialog.Form().m_pLeEmail;
  email->clear();
  email->setFocus();
  QTest::keyClicks(email, QStringLiteral("ann+vase%1@example.org"));
  EXPECT_EQ(email->text(), QStringLiteral("ann+vase%1@example.org"));
  EXPECT_EQ(dialog.GetEmail(), QStringLiteral("ann+vase%1@example.org"));
  dialog.hide();
}

TEST_F(WizardJob, SubmitDialogCategoriesAndSignedOutState) {
  CdnKvStopWaitConfirmDlg dialog;
  const auto& form = dialog.Form();
  ASSERT_EQ(form.m_pCoCategory->count(), 18);
  EXPECT_EQ(form.m_pCoCategory->itemText(0), QStringLiteral("Aircraft"));
  EXPECT_EQ(dialog.GetCategoryId(), 920258);
  form.m_pCoCategory->setCurrentIndex(form.m_pCoCategory->findText(QStringLiteral("Weapons & Armor")));
  EXPECT_EQ(dialog.GetCategoryId(), 920227);
  // Nobody is signed in here: Create is disabled and Sign In offered; Email Me stays hidden.
  EXPECT_FALSE(form.m_pPBWait->isEnabled());
  EXPECT_FALSE(form.m_pPBSignIn->isHidden());
  EXPECT_TRUE(form.m_lblSignInAccountName->isHidden());
  EXPECT_TRUE(form.m_pPBEmail->isHidden());
  dialog.SetWaitAllowed(false);
  EXPECT_TRUE(form.m_pPBWait->isHidden());
  EXPECT_TRUE(form.label->text().contains(QStringLiteral("high server volume")));
  dialog.SetMetadataDisabled(true);
  EXPECT_FALSE(form.m_pLeTags->isEnabled());
  EXPECT_FALSE(form.m_pCoCategory->isEnabled());
  EXPECT_FALSE(form.m_pTeDescription->isEnabled());
}

TEST_F(WizardJob, SubmitDialogValidationOrder) {
  SetClientSetting(QStringLiteral("ADT_AGR"), QStringLiteral("UserSettings/EMail"), QStringLiteral("ann@example.org"));
  SetClientSetting(QStringLiteral("ADT_AGR"), QStringLiteral("UserSettings/UserName"), QStringLiteral("Ann"));
  const struct {
    const char* name;
    const char* email;
    bool emailMe;
    QString warning;  // empty: accepted
  } cases[] = {
      {"  ", "ann@example.org", false, QStringLiteral("Capture Name can not be empty.")},
      {"Vase", "", true, QStringLiteral("Email can not be empty.")},
      {"Vase", "ann@example", true, QStringLiteral("Please enter valid email address.")},
      {"Vase", "ann@exa mple.org", true, QStringLiteral("Please enter valid email address.")},
      {"Vase", "ann@example.org", true, QString()},
      // Signed out: tags and description are not asked for; Create ignores the address.
      {"Vase", "not an address", false, QString()},
  };
  for (const auto& c : cases) {
    // The address of the case becomes the stored one, so no re-confirmation is asked.
    SetClientSetting(QStringLiteral("ADT_AGR"), QStringLiteral("UserSettings/EMail"), QString::fromLatin1(c.email));
    CdnKvStopWaitConfirmDlg dialog;
    dialog.Form().m_pLeProjectName->setText(QString::fromLatin1(c.name));
    ModalRecorder boxes;
    if (c.emailMe)
      dialog.on_m_pPBEmail_clicked();
    else
      dialog.on_m_pPBWait_clicked();
    if (c.warning.isEmpty()) {
      EXPECT_TRUE(boxes.boxes.empty()) << c.name << " " << c.email;
      EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.email;
      EXPECT_EQ(dialog.IsEmailMeChosen(), c.emailMe);
    } else {
      ASSERT_EQ(boxes.boxes.size(), 1u) << c.name << " " << c.email;
      EXPECT_EQ(boxes.boxes[0].text, c.warning);
      EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Zelvo Pindle"));
      EXPECT_EQ(dialog.result(), 0);
    }
  }
}

// Signed in, the checks run in the form's order and the first that fails
// gives its own warning alone.
TEST_F(WizardJob, SubmitDialogWarnsOfTheFirstFailedCheckOnly) {
  SetClientSetting(QStringLiteral("ADT_AGR"), QStringLiteral("UserSettings/UserName"), QStringLiteral("Ann"));
  jsinterop* bridge = GetMainWindow()->GetJsInterop();
  ASSERT_NE(bridge, nullptr);
  bridge->SetAccountName(QStringLiteral("Ann"));
  const QString noName = QStringLiteral("Capture Name can not be empty.");
  const QString noTag = QStringLiteral("Tag can not be empty.");
  const QString noDescription = QStringLiteral("Description can not be empty.");
  const struct {
    const char* name;
    const char* tags;
    const char* description;
    const char* email;
    bool emailMe;
    QString warning;  // empty: accepted
  } cases[] = {
      {"", "", "", "ann@example.org", false, noName},
      {"Vase", "", "", "ann@example.org", false, noTag},
      {"", "vase", "", "ann@example.org", false, noName},
      {"Vase", "vase", "", "ann@example.org", false, noDescription},
      {"Vase", "", "A vase", "ann@example.org", false, noTag},
      {" ", "", "", "", true, noName},
      {"Vase", "vase", "", "", true, noDescription},
      {"Vase", "vase", "A vase", "", true, QStringLiteral("Email can not be empty.")},
      {"", "vase", "A vase", "ann@example", true, noName},
      {"Vase", "vase", "A vase", "ann@example", true, QStringLiteral("Please enter valid email address.")},
      {"Vase", "vase", "A vase", "ann@example.org", false, QString()},
  };
  for (const auto& c : cases) {
    SetClientSetting(QStringLiteral("ADT_AGR"), QStringLiteral("UserSettings/EMail"), QString::fromLatin1(c.email));
    CdnKvStopWaitConfirmDlg dialog;
    auto& form = dialog.Form();
    form.m_pLeProjectName->setText(QString::fromLatin1(c.name));
    form.m_pLeTags->setText(QString::fromLatin1(c.tags));
    form.m_pTeDescription->setPlainText(QString::fromLatin1(c.description));
    ModalRecorder boxes;
    if (c.emailMe)
      dialog.on_m_pPBEmail_clicked();
    else
      dialog.on_m_pPBWait_clicked();
    if (c.warning.isEmpty()) {
      EXPECT_TRUE(boxes.boxes.empty()) << c.name << "/" << c.tags << "/" << c.description;
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
    } else {
      ASSERT_EQ(boxes.boxes.size(), 1u) << c.name << "/" << c.tags << "/" << c.description;
      EXPECT_EQ(boxes.boxes[0].text, c.warning);
      EXPECT_EQ(dialog.result(), 0);
    }
  }
  bridge->SetAccountName(QString());
}

TEST_F(WizardJob, RegistrationDialogOkRuleAndReconfirmation) {
  SetClientSetting(QStringLiteral("ADT_AGR"), QStringLiteral("UserSettings/EMail"), QString());
  SetClientSetting(QStringLiteral("ADT_AGR"), QStringLiteral("UserSettings/UserName"), QString());
  {
    CdnRegistrationDialog dialog(wizard, Qt::Dialog);
    auto& form = dialog.Form();
    const struct {
      bool terms, option;
      const char* name;
      const char* email;
      bool enabled;
    } cases[] = {
        {false, false, "", "", false},        {true, false, "", "", false},
        {true, false, "Ann", "", false},      {true, false, "Ann", "a@b.org", true},
        {true, true, "Ann", "a@b.org", true}, {false, true, "Ann", "a@b.org", false},
        {true, true, "", "a@b.org", false},
    };
    for (const auto& c : cases) {
      form.m_pLeName->setText(QString::fromLatin1(c.name));
      form.m_pLeMail->setText(QString::fromLatin1(c.email));
      if (form.m_pCbTou->isChecked() != c.terms) form.m_pCbTou->click();
      if (form.m_pCbOption->isChecked() != c.option) form.m_pCbOption->click();
      EXPECT_EQ(form.m_pPbOk->isEnabled(), c.enabled) << c.terms << c.option << c.name << c.email;
    }
    // Confirming stores name and address as typed.
    form.m_pLeName->setText(QStringLiteral(" Ann "));
    form.m_pLeMail->setText(QStringLiteral("ann@example.org"));
    auto answered = AnswerModal([](QWidget* modal) {
      auto* shown = qobject_cast<CdnRegistrationDialog*>(modal);
      if (!shown || !shown->isVisible()) return false;
      EXPECT_TRUE(shown->Form().label_3->isHidden());
      shown->Form().m_pPbOk->click();
      return true;
    });
    // Name known from the field but the address kept: the dialog is shown.
    form.m_pLeMail->clear();
    form.m_pLeMail->setText(QStringLiteral("ann@example.org"));
    form.m_pLeName->clear();
    auto* name = form.m_pLeName;
    QMetaObject::invokeMethod(
        name, [name] { name->setText(QStringLiteral(" Ann ")); }, Qt::QueuedConnection);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(*answered, 1);
  }
  {
    auto settings = OpenClientSettings(QStringLiteral("ADT_AGR"));
    EXPECT_EQ(settings->value(QStringLiteral("UserSettings/UserName")).toString(), QStringLiteral(" Ann "));
    EXPECT_EQ(settings->value(QStringLiteral("UserSettings/EMail")).toString(), QStringLiteral("ann@example.org"));
  }
  // Both known: nothing shown.
  CdnRegistrationDialog known(wizard, Qt::Dialog);
  EXPECT_EQ(known.exec(), CdnRegistrationDialog::kAlreadyRegistered);

  // A changed address in the submit dialog asks again, with the notice and the new address.
  QString prefilled;
  bool noticeShown = false;
  auto cancelled = AnswerModal([&](QWidget* modal) {
    auto* shown = qobject_cast<CdnRegistrationDialog*>(modal);
    if (!shown || !shown->isVisible()) return false;
    prefilled = shown->GetEmail();
    noticeShown = !shown->Form().label_3->isHidden();
    // Every wrapped text whole inside the window, the notice included.
    for (QLabel* text : {shown->Form().label_3, shown->Form().m_pLaTou, shown->Form().m_pLaOption}) {
      EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->objectName().toStdString();
      EXPECT_LE(text->geometry().bottom(), shown->height()) << text->objectName().toStdString();
    }
    shown->Form().m_pPbCancel->click();
    return true;
  });
  CdnKvStopWaitConfirmDlg submit;
  submit.Form().m_pLeProjectName->setText(QStringLiteral("Vase"));
  submit.Form().m_pLeEmail->setText(QStringLiteral("other@example.org"));
  submit.on_m_pPBWait_clicked();
  EXPECT_EQ(*cancelled, 1);
  EXPECT_TRUE(noticeShown);
  EXPECT_EQ(prefilled, QStringLiteral("other@example.org"));
  EXPECT_EQ(submit.result(), QDialog::Rejected);
  auto settings = OpenClientSettings(QStringLiteral("ADT_AGR"));
  EXPECT_EQ(settings->value(QStringLiteral("UserSettings/EMail")).toString(), QStringLiteral("ann@example.org"));
}

TEST_F(WizardJob, CreationStepFollowsTheServiceMessages) {
  const struct {
    const char* message;
    const char* status;
    int bar;  // from 42
  } cases[] = {
      {"PREPARING", "80", 1},   {"preparing", "80", 42},  {"PROCESSING", "37.9", 37},
      {"processing", "12", 12}, {"PROCESSING", "abc", 0}, {"Analyzing Project Data", "64", 64},
      {"DONE", "100", 42},      {"ERROR", "5", 42},       {"ISSUE", "5", 42},
  };
  for (const auto& c : cases) {
    wizard->Form().m_pProgressCreation->setValue(42);
    wizard->Form().m_pWidgetCreate->hide();
    RequestReturnedMap reply;
    reply.insert(QStringLiteral("ProgressMessage"), QString::fromLatin1(c.message));
    reply.insert(QStringLiteral("ProgressStatus"), QString::fromLatin1(c.status));
    wizard->OnStitchProcessUpdate(reply);
    EXPECT_EQ(wizard->Form().m_pProgressCreation->value(), c.bar) << c.message << " " << c.status;
    EXPECT_FALSE(wizard->Form().m_pWidgetCreate->isHidden());
    EXPECT_EQ(wizard->Form().m_pLaCreate->text(), QStringLiteral("In Progress"));
  }
  wizard->Form().m_pProgressCreation->setValue(42);
  wizard->OnStitchProcessUpdate(RequestReturnedMap());
  EXPECT_EQ(wizard->Form().m_pProgressCreation->value(), 42);
}

TEST_F(WizardJob, UploadRepaintAndDownloadBar) {
  wizard->Form().m_pWidgetUpload->show();
  wizard->Form().m_pWidgetCreate->hide();
  wizard->OnInitUpload();
  wizard->OnSignalProgress(1, 3);
  wizard->OnBeginUpload();
  EXPECT_EQ(wizard->Form().m_pProgressUpload->value(), 33);
  EXPECT_FALSE(wizard->Form().m_pWidgetUpload->isHidden());
  // Seven of three is a full bar, and the step moves on (the project path
  // it stores asks for a photo: none here).
  wizard->OnSignalProgress(7, 3);
  {
    ModalRecorder boxes;
    wizard->RepaintUI();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("No Source Photo in the project."));
  }
  EXPECT_EQ(wizard->Form().m_pProgressUpload->value(), 100);
  EXPECT_TRUE(wizard->Form().m_pWidgetUpload->isHidden());
  EXPECT_FALSE(wizard->Form().m_pWidgetCreate->isHidden());
  // The cycle has ended: a later call changes nothing.
  wizard->Form().m_pProgressUpload->setValue(5);
  wizard->RepaintUI();
  EXPECT_EQ(wizard->Form().m_pProgressUpload->value(), 5);

  wizard->OnFilesDownloadProgress(0.5);
  EXPECT_EQ(wizard->Form().m_pProgressDownload->value(), 35);
  const struct {
    std::int64_t written, total;
    int bar;
  } downloads[] = {{0, 200, 0}, {50, 200, 25}, {200, 200, 100}, {3, 7, 42}};
  for (const auto& d : downloads) {
    EXPECT_TRUE(WizardDownloadProgress(d.written, d.total));
    EXPECT_EQ(wizard->Form().m_pProgressDownload->value(), d.bar) << d.written << "/" << d.total;
  }
  wizard->Form().m_pMainStackedWidget->setCurrentIndex(1);
}

TEST_F(WizardJob, ProgressNotificationsRunTheEventLoopOncePerSecond) {
  double now = 0;
  CdnKVWizard::SetOperationClock([&now] { return now; });
  CdnProgressNotifier progress;
  CdnStatusNotifier status;
  const struct {
    double clock;
    bool sub0Runs;
  } steps[] = {{0, false}, {400, false}, {1000, true}, {1400, false}, {1999, false}, {2000, true}, {5000, true}};
  for (const auto& s : steps) {
    now = s.clock;
    EXPECT_EQ(EventLoopRan([&] { wizard->OnNotify(&progress); }), s.sub0Runs) << s.clock;
    // Status texts run it every time.
    EXPECT_TRUE(EventLoopRan([&] { wizard->OnNotify(&status); })) << s.clock;
  }
  // Abort: the next progress notification tells the kernel to stop.
  EXPECT_EQ(progress.continueFlag, 1);
  wizard->on_m_pBAbortStitch_clicked();
  wizard->OnNotify(&progress);
  EXPECT_EQ(progress.continueFlag, 0);
  CdnKVWizard::SetOperationClock(nullptr);
}

TEST(WizardResultNames, TildesUntilTheNameIsFree) {
  const QString folder = JobFolder(QStringLiteral("tilde \u00e9t\u00e9"));
  const QString vase = folder + QStringLiteral("/Vase.3dp");
  EXPECT_EQ(CdnKVWizard::FreeResultPath(vase), vase);
  WriteJobFile(vase);
  EXPECT_EQ(CdnKVWizard::FreeResultPath(vase), folder + QStringLiteral("/Vase~.3dp"));
  WriteJobFile(folder + QStringLiteral("/Vase~.3dp"));
  EXPECT_EQ(CdnKVWizard::FreeResultPath(vase), folder + QStringLiteral("/Vase~~.3dp"));
}

TEST_F(WizardJob, RecentFileButtons) {
  const QString folder = JobFolder(QStringLiteral("recent"));
  QStringList files, icons;
  for (int i = 0; i < 6; ++i) {
    files << folder + QStringLiteral("/p%1.3dp").arg(i);
    WriteJobFile(files.back());
    icons << folder + QStringLiteral("/p%1.png").arg(i);
    QImage(4, 4, QImage::Format_RGB32).save(icons.back());
  }
  const auto apply = [&](const QStringList& list, const QStringList& iconList) {
    SetClientSetting(QStringLiteral("ADT_PREF"), QStringLiteral("recentFileList"), list);
    SetClientSetting(QStringLiteral("ADT_PREF"), QStringLiteral("recentFileIcons"), iconList);
    wizard->UpdateRecentFiles();
  };
  auto& form = wizard->Form();
  QLabel* caption = wizard->findChild<QLabel*>(QStringLiteral("label_22"));
  ASSERT_NE(caption, nullptr);
  // Where the buttons sit on the start page while every file is there.
  form.m_pMainStackedWidget->setCurrentIndex(0);
  wizard->show();
  const auto places = [&] {
    QCoreApplication::processEvents();
    std::vector<QRect> result;
    for (QPushButton* button : form.m_pBRecent)
      result.push_back(QRect(button->mapTo(wizard, QPoint(0, 0)), button->size()));
    return result;
  };
  apply(files, icons);
  const std::vector<QRect> whole = places();

  QFile::remove(files[1]);
  apply(files, icons);
  EXPECT_FALSE(caption->isHidden());
  const bool hidden[4] = {false, true, false, false};
  const std::vector<QRect> missing = places();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(form.m_pBRecent[i]->isHidden(), hidden[i]) << i;
    if (!hidden[i]) {
      EXPECT_EQ(form.m_pBRecent[i]->toolTip(), files[i]);
      EXPECT_TRUE(form.m_pBRecent[i]->text().isEmpty());
      EXPECT_EQ(form.m_pBRecent[i]->icon().pixmap(4, 4).toImage().size(), QSize(4, 4));
      // The missing file's place stays empty: the later entries keep theirs.
      EXPECT_EQ(missing[i], whole[i]) << i;
    }
  }
  // One icon short: every button shows the placeholder.
  apply(files, icons.mid(0, 5));
  const QImage placeholder = QIcon(QStringLiteral(":/ui/noIcon.png")).pixmap(16, 16).toImage();
  EXPECT_EQ(form.m_pBRecent[0]->icon().pixmap(16, 16).toImage(), placeholder);
  EXPECT_EQ(form.m_pBRecent[3]->icon().pixmap(16, 16).toImage(), placeholder);
  // Every listed file gone: the caption stays, over no button.
  for (const QString& file : files)
    QFile::remove(file);
  apply(files, icons);
  QCoreApplication::processEvents();
  EXPECT_TRUE(caption->isVisible());
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(form.m_pBRecent[i]->isHidden()) << i;
  apply({}, {});
  EXPECT_TRUE(caption->isHidden());
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(form.m_pBRecent[i]->isHidden()) << i;
  wizard->hide();
}

TEST_F(WizardJob, AnUploadGivenUpMovesOnlyTheJobsOwnProjectAway) {
  CfcApp* editor = GetMainWindow();
  CfcCommandHandler* handler = GetCommandHandler();
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(handler, nullptr);
  const QString folder = JobFolder(QStringLiteral("given-up"));
  const QString working = editor->GetWorkingFolder();
  const QString savedAs = folder + QStringLiteral("/Saved as.3dp");
  const struct {
    const char* name;
    const char* open;  // the project open in the editor: this one, another, none
    bool written;      // written by the wizard for the job
    bool kept;
  } cases[] = {
      {"Mine", "this", false, true},          // the user's project, sent again for a new mesh
      {"Capture_new", "none", true, false},   // a new capture's file, written for the job
      {"As opened", "another", false, true},  // the project as opened, saved since under another name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = QString::fromLatin1(c.name);
    const QString project = folder + QLatin1Char('/') + name + QStringLiteral(".3dp");
    // The data folder as the program stores it: a file named by the key of
    // its bytes ("x").
    const QString stored = QStringLiteral("/11f6ad8ec52a2984abaafd7c3b516503785c2072");
    const QString data = folder + QLatin1Char('/') + name + stored;
    if (c.written) {
      QString output;
      ASSERT_TRUE(wizard->SaveIntermediateProject(project, &output, 3));
    } else {
      WriteJobFile(project);
    }
    ASSERT_TRUE(QDir().mkpath(QFileInfo(data).path()));
    WriteJobFile(data);
    const QString open = QString::fromLatin1(c.open);
    const QString document = open == QLatin1String("this")      ? project
                             : open == QLatin1String("another") ? savedAs
                                                                : QString();
    editor->GetKernel()->Main().SetDocumentName(CdnString(document));
    handler->SetProjectPath(CdnString(project));
    // Closed while the photos go up, and the upload given up.
    wizard->show();
    wizard->Form().m_pMainStackedWidget->setCurrentIndex(2);
    wizard->Form().m_pWidgetUpload->show();
    auto answered = AnswerModal([](QWidget* modal) {
      auto* confirm = qobject_cast<CdnKvConfirmDialog*>(modal);
      if (!confirm || !confirm->isVisible()) return false;
      confirm->Form().m_pPbCancel->click();
      return true;
    });
    wizard->close();
    EXPECT_EQ(*answered, 1);
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(QFileInfo::exists(project), c.kept);
    EXPECT_EQ(QFileInfo::exists(data), c.kept);
    EXPECT_EQ(QFileInfo::exists(working + QLatin1Char('/') + name + QStringLiteral(".3dp")), !c.kept);
    EXPECT_EQ(QFileInfo::exists(working + QLatin1Char('/') + name + stored), !c.kept);
    // Given up, the job's project is forgotten; the open one stays named.
    EXPECT_EQ(handler->GetProjectPath().ToQString(), open == QLatin1String("this") ? project : QString());
  }
  editor->GetKernel()->Main().SetDocumentName(CdnString());
  editor->HideEditor();
}

// The job ids saved at the end of an upload name the capture's project path,
// the user's own project when it was sent again: the slot that takes those
// ids up again (wired to no widget) leaves that file where it is.
TEST_F(WizardJob, TakingUpTheSavedJobLeavesTheProjectItNames) {
  const QString project = JobFolder(QStringLiteral("saved job")) + QStringLiteral("/Mine.3dp");
  WriteJobFile(project);
  wizard->SaveProjectIds(QStringLiteral("u1"), QStringLiteral("u2"), QString(), project);
  ASSERT_TRUE(QMetaObject::invokeMethod(wizard, "on_m_pBGetScene_clicked", Qt::DirectConnection));
  EXPECT_TRUE(QFileInfo::exists(project));
  wizard->SaveProjectIds(QString(), QString(), QString(), QString());
}

TEST_F(WizardJob, ProjectPathBesideTheFirstPhoto) {
  const QString folder = JobFolder(QStringLiteral("beside"));
  const QStringList photos = MakeTestPhotos(folder, QStringLiteral("img"), 3, 40, 30);
  ASSERT_EQ(photos.size(), 3);
  ASSERT_TRUE(wizard->AddPhotos(photos));
  wizard->Form().m_pLESceneName->setText(QStringLiteral("Capture_2012_05_01_10_20_30"));
  EXPECT_EQ(wizard->GetPhotoFolder(), folder + QLatin1Char('/'));
  EXPECT_EQ(wizard->GetProjectFilePath(), folder + QStringLiteral("/Capture_2012_05_01_10_20_30.3dp"));
  ResetTestCapture();
  ModalRecorder boxes;
  EXPECT_TRUE(wizard->GetPhotoFolder().isEmpty());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("No Source Photo in the project."));
}

TEST_F(WizardJob, TooFewPhotosWarnBeforeAnyDialog) {
  const QString folder = JobFolder(QStringLiteral("two"));
  const QStringList photos = MakeTestPhotos(folder, QStringLiteral("two"), 2, 40, 30);
  ASSERT_EQ(photos.size(), 2);
  ASSERT_TRUE(wizard->AddPhotos(photos));
  ModalRecorder boxes;
  wizard->on_m_pBLaunchStitch_clicked();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("A Tave Lore must contain at least 3 source photos."));
  EXPECT_FALSE(wizard->SubmitCapture(nullptr, true, QStringLiteral("x"), nullptr));
  EXPECT_EQ(boxes.boxes.size(), 2u);
}
