// The new-mesh request's pieces: the box text, the batch program's command
// line, the progress file and its poll, the quality dialog; the project
// synchronisation over a recording storage; the e-mail share texts.
#include "QtTestSupport.h"
#include "commands/tests/EditorWindowFixture.h"

#include "commands/CfcKeyPointJob.h"
#include "commands/CfcMeshControlDlg.h"
#include "commands/CfcProjectSync.h"
#include "commands/CfcShareMail.h"
#include "commands/CfcSilenceableQuestion.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnXreference.h"
#include "editor/CfcApp.h"

#include <QtCore/QFile>
#include <QtCore/QMutex>
#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <gtest/gtest.h>

#include <clocale>

using namespace zp;

namespace {

// Checks text builders against fixed strings, runs the mesh job against small shell programs, and
// drives the quality dialog and the project synchronisation without a server. The job tests steer
// both sides through files in a temporary folder: the test writes the progress file the job polls,
// and creates marker files the shell loops wait for, so the order of events doesn't hang on
// timing. The synchronisation tests run over a storage that logs its calls and a question runner
// that answers from globals, both set afresh for each test. Dialog tests share one stored setting,
// which has to be cleared around them.
TEST(CfcKeyPointJob, BoxTextInTheCLocaleEvenUnderAnotherLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied at once, because a later setlocale call may overwrite the string the returned pointer
  // refers to.
  const std::string saved = previous ? previous : "C";
  std::setlocale(LC_ALL, "de_DE.UTF-8");  // a decimal comma when installed; the text keeps dots
  const struct {
    std::array<double, 3> centre, size;
    // The lower corner comes first, then the upper, each half the size times 1.1 from the centre:
    // size 2 about 0 gives -1.1 and 1.1, size 1 about 10 gives 9.45 and 10.55. One flat side is
    // still a box, as in the first row; a size of zero on all three axes gives an empty text.
    const char* text;
  } cases[] = {
      {{0, 0, 0}, {2, 4, 0}, "-1.100000,-2.200000,0.000000,1.100000,2.200000,0.000000"},
      {{1, 2, 3}, {0, 0, 0}, ""},
      {{10, -1, 0.5}, {1, 1, 1}, "9.450000,-1.550000,-0.050000,10.550000,-0.450000,1.050000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MeshBoundingBoxText(c.centre, c.size), c.text);
  // The locale belongs to the whole process, so tests that run later would otherwise format
  // numbers under the German one.
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(CfcKeyPointJob, CommandLineAndLevels) {
  // Without the flag the level is the choice plus 6, the same numbers the dialog's
  // GetServiceQuality gives; with it, choice 2 gives 5.
  EXPECT_EQ(KeyPointLevelText(1, false), QStringLiteral("7"));
  EXPECT_EQ(KeyPointLevelText(3, false), QStringLiteral("9"));
  EXPECT_EQ(KeyPointLevelText(2, true), QStringLiteral("5"));
  EXPECT_EQ(KeyPointArguments(QStringLiteral("/p/scene~.3dp"), QStringLiteral("8"), QStringLiteral("box"),
                              QStringLiteral("/t/x.progressKP.txt")),
            (QStringList{"--runkp", "/p/scene~.3dp", "--kpquality", "8", "--kpbbox", "box", "--progress",
                         "/t/x.progressKP.txt"}));
}

// Replaces the whole file, and the QFile's destructor flushes and closes it, so the content can be
// read by a poll or a shell as soon as this returns. A failed open marks the test as failed but
// leaves only this helper, not the calling test.
void WriteJobFile(const QString& path, const QByteArray& data) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(data);
}

TEST(CfcKeyPointJob, ProgressFileTable) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("p.txt"));
  // Equal numbers aren't enough to be finished: 10 of 10 is, 0 of 0 is not, while 1 of 0 is. Text
  // that is no number reads as 0, so a missing or garbled file looks like a job that hasn't begun
  // rather than one that is done. Blanks and carriage returns around a value are dropped.
  const struct {
    const char* content;  // null: no file
    int total, current;
    const char* message;
    bool finished;
  } cases[] = {
      {"10\n10\ndone\n", 10, 10, "done", true},
      {"10\n9\nstage nine\n", 10, 9, "stage nine", false},
      {"0\n0\n\n", 0, 0, "", false},
      {nullptr, 0, 0, "", false},
      {"0\n1\nmsg\n", 0, 1, "msg", true},
      {"  10 \r\n 3\r\n  blanks and CR \r\n", 10, 3, "blanks and CR", false},
      {"ten\nx\n", 0, 0, "", false},
  };
  for (const auto& c : cases) {
    // Without this the row that has no file would read the one left by the row before it.
    QFile::remove(path);
    if (c.content) WriteJobFile(path, c.content);
    const CfcJobProgress p = ReadJobProgress(path);
    EXPECT_EQ(p.total, c.total) << (c.content ? c.content : "none");
    EXPECT_EQ(p.current, c.current);
    EXPECT_EQ(p.message, QString::fromLatin1(c.message));
    EXPECT_EQ(p.IsFinished(), c.finished);
  }
}

// A stand-in for the batch program: a shell line the test writes.
class CfcKeyPointJobRun : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    progress = dir.filePath(QStringLiteral("job.progressKP.txt"));
    // A short interval in milliseconds, so that the tests don't wait long for a poll.
    job.SetPollInterval(20);
    job.onFinished = [this] { ++finished; };
    job.onProgress = [this](const CfcJobProgress& p) { seen.push_back(p.current); };
    job.onError = [this](const QString& title, const QString& text) { errors << title + QLatin1Char('|') + text; };
  }
  // Declared before the job and so destroyed after it: the folder and its progress file outlast
  // the job that polls them.
  QTemporaryDir dir;
  QString progress;
  CfcKeyPointJob job{nullptr};
  int finished = 0;
  std::vector<int> seen;
  QStringList errors;
};

TEST_F(CfcKeyPointJobRun, PollsUntilTheLastStage) {
  WriteJobFile(progress, "10\n5\nworking\n");
  // The program waits for the test's go, then writes its last stage.
  const QString go = dir.filePath(QStringLiteral("go"));
  // The shell empties the progress file before printf fills it. A poll that falls in between reads
  // 0 of 0, which doesn't count as finished, so the job just polls again.
  job.Start(
      QStringLiteral("/bin/sh"),
      {QStringLiteral("-c"),
       QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done; printf '10\\n10\\ndone\\n' > '%2'").arg(go, progress)},
      progress);
  ASSERT_NE(job.GetProgressDialog(), nullptr);
  // The file stays at 5 of 10 until the go file exists, so the first poll must report 5 and the
  // dialog can be compared at leisure. If the program wrote its last stage freely, that stage
  // could come before the first poll.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !seen.empty(); }, kHangGuardMs));
  EXPECT_EQ(seen.front(), 5);
  EXPECT_EQ(job.GetProgressDialog()->value(), 5);
  EXPECT_EQ(job.GetProgressDialog()->maximum(), 10);
  EXPECT_EQ(job.GetProgressDialog()->labelText(), QStringLiteral("working"));
  // Only the file's existence matters to the shell loop, hence the empty content.
  WriteJobFile(go, "");
  EXPECT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, kHangGuardMs));
  EXPECT_FALSE(job.IsPolling());
  EXPECT_TRUE(errors.isEmpty());
}

// The exit is noticed while the file still says 2 of 10. That ends the polling, hides the window
// and reports through onError alone; onFinished stays uncalled.
TEST_F(CfcKeyPointJobRun, AnEndWithoutTheLastStageStopsWithTheError) {
  WriteJobFile(progress, "10\n2\ncrashed\n");
  job.Start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")}, progress);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, kHangGuardMs));
  EXPECT_EQ(errors, QStringList{QStringLiteral("Tavelore Error|There was an error while computing Tavelore mesh")});
  EXPECT_FALSE(job.IsPolling());
  EXPECT_FALSE(job.GetProgressDialog()->isVisible());
  EXPECT_EQ(finished, 0);
}

// One run at a time, its window held: while the program runs (also after
// it reported its last stage) Esc, a close request and reject() leave the
// window up and a second start is refused at once, without waiting for the
// program; once it has exited a new run starts.
TEST_F(CfcKeyPointJobRun, ARunIsAloneAndItsWindowIsHeldUntilTheProgramExits) {
  QWidget window;
  window.show();
  // A job of its own, since the fixture's has no parent window and the dialog's owner and modality
  // are checked here.
  CfcKeyPointJob held(&window);
  held.SetPollInterval(20);
  int done = 0;
  QStringList failures;
  held.onFinished = [&done] { ++done; };
  held.onError = [&failures](const QString&, const QString& text) { failures << text; };
  // Two marker files keep two moments apart: go lets the program report its last stage, leave lets
  // it exit. The job has to refuse a new run in the time between them.
  const QString go = dir.filePath(QStringLiteral("go")), leave = dir.filePath(QStringLiteral("leave"));
  // The second command does nothing but create this file, so its presence shows whether that
  // command was ever run.
  const QString second = dir.filePath(QStringLiteral("second-run"));
  // Reports its last stage on the go, then runs on until the leave file.
  const QString program = QStringLiteral(
                              "while [ ! -e '%1' ]; do sleep 0.05; done; printf '10\\n10\\ndone\\n' > '%2'; "
                              "while [ ! -e '%3' ]; do sleep 0.05; done")
                              .arg(go, progress, leave);
  WriteJobFile(progress, "10\n1\nworking\n");
  ASSERT_TRUE(held.Start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), program}, progress));
  // A QPointer turns null if the dialog is deleted, so the later comparison with GetProgressDialog
  // also shows that a refused start neither replaced nor destroyed the window.
  QPointer<QProgressDialog> dialog = held.GetProgressDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowType(), Qt::Dialog) << "a Qt::Window has no owner";
  EXPECT_EQ(dialog->parentWidget(), &window);
  EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
  EXPECT_TRUE(held.IsRunning());
  QTest::keyClick(dialog, Qt::Key_Escape);
  EXPECT_TRUE(dialog->isVisible()) << "Esc closed the progress window";
  // QWidget::close returns false when the close event was ignored. Esc, close and reject are tried
  // one by one because each can reach the dialog by a different way.
  EXPECT_FALSE(dialog->close());
  dialog->reject();
  EXPECT_TRUE(dialog->isVisible());

  const QStringList secondRun{QStringLiteral("-c"), QStringLiteral("touch '%1'").arg(second)};
  EXPECT_FALSE(held.Start(QStringLiteral("/bin/sh"), secondRun, progress));
  EXPECT_EQ(held.GetProgressDialog(), dialog.data());
  WriteJobFile(go, "");
  // The last stage alone triggers onFinished and hides the window, although the program is still
  // in its second loop.
  ASSERT_TRUE(QTest::qWaitFor([&] { return done == 1; }, kHangGuardMs));
  EXPECT_FALSE(dialog->isVisible());
  // The program still runs: refused, and at once.
  EXPECT_TRUE(held.IsRunning());
  EXPECT_FALSE(held.Start(QStringLiteral("/bin/sh"), secondRun, progress));
  WriteJobFile(leave, "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !held.IsRunning(); }, kHangGuardMs));
  EXPECT_FALSE(QFile::exists(second)) << "a refused run started its program";
  // The file still holds 10 of 10 from the first run, which would read as finished. At 1 of 10 the
  // new run ends short of its last stage, as its command only touches a file.
  WriteJobFile(progress, "10\n1\nagain\n");
  EXPECT_TRUE(held.Start(QStringLiteral("/bin/sh"), secondRun, progress));
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(second); }, kHangGuardMs));
  // The error comes with the program's end. The single failure counted below belongs to this run,
  // so the two refused starts reported none.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !held.IsRunning(); }, kHangGuardMs));
  // That one ended without its last stage.
  EXPECT_EQ(failures.size(), 1);
}

// An invalid QVariant removes the key, which puts the dialog in the state of a user who has never
// stored a choice.
void SetMeshSlider(const QVariant& value) {
  auto ui = OpenClientSettings(QStringLiteral("ADT_UI"));
  if (value.isValid())
    ui->setValue(QStringLiteral("MainWindow/MeshSliderResolution"), value);
  else
    ui->remove(QStringLiteral("MainWindow/MeshSliderResolution"));
}

// Opens the settings again, so the tests see what was stored and not what a dialog holds.
QVariant MeshSlider() {
  return OpenClientSettings(QStringLiteral("ADT_UI"))->value(QStringLiteral("MainWindow/MeshSliderResolution"));
}

// Each dialog is built after the setting is written, because the stored value decides the button
// checked at the start.
TEST(CfcMeshControlDlg, PreselectsTheStoredChoiceAndStoresOnOkOnly) {
  TestApp();
  SetMeshSlider(QVariant());
  {
    CfcMeshControlDlg first;
    EXPECT_TRUE(first.RadioButton(1)->isChecked());  // not the form's "Standard"
    EXPECT_EQ(first.GetServiceQuality(), 7);
  }
  // A value beyond the three choices selects the third, with quality 9. The dialog leaves the
  // stored 7 as it is until OK.
  SetMeshSlider(7);
  {
    CfcMeshControlDlg stored;
    EXPECT_TRUE(stored.RadioButton(3)->isChecked());
    EXPECT_EQ(stored.GetServiceQuality(), 9);
    stored.RadioButton(2)->click();
    stored.reject();
    EXPECT_EQ(MeshSlider().toInt(), 7);  // Cancel stores nothing
  }
  {
    CfcMeshControlDlg chosen;
    chosen.RadioButton(2)->click();
    EXPECT_EQ(chosen.GetServiceQuality(), 8);
    chosen.accept();
    // The choice's own number is stored, 2, and not the service quality 8 that it stands for.
    EXPECT_EQ(MeshSlider().toInt(), 2);
  }
  // The setting outlives the test, so it is removed again for whatever reads it next.
  SetMeshSlider(QVariant());
}

// Shown, each description lies whole below its choice and above the next.
TEST(CfcMeshControlDlg, ShowsEachDescriptionWholeBelowItsChoice) {
  TestApp();
  if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  CfcMeshControlDlg dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, kHangGuardMs));
  for (int choice = 1; choice <= 3; ++choice) {
    // The descriptions are numbered one ahead of the choices: label_2 belongs to choice 1 and
    // label_4 to choice 3.
    auto* description = dialog.findChild<QLabel*>(QStringLiteral("label_%1").arg(choice + 1));
    ASSERT_NE(description, nullptr) << choice;
    const QRect below = description->geometry();
    EXPECT_GE(below.top(), dialog.RadioButton(choice)->geometry().bottom()) << choice;
    // heightForWidth is the height the wrapped text needs at the label's present width; a lower
    // label would cut off its last lines.
    EXPECT_GE(below.height(), description->heightForWidth(below.width())) << choice;
    if (choice < 3) {
      EXPECT_LE(below.bottom(), dialog.RadioButton(choice + 1)->geometry().top()) << choice;
    }
  }
  dialog.reject();
}

// The key takes its folder from the stored key and its file name from the local path, so a project
// saved under a new name stays in its folder. With no stored key there is neither a key nor a
// link.
TEST(CfcShareMail, LinkKeyAndMailText) {
  EXPECT_EQ(ProjectStorageKey(QStringLiteral("u1/my folder/old.3dp"), QStringLiteral("/home/x/New Scene.3dp")),
            QStringLiteral("u1/my folder/New Scene.3dp"));
  EXPECT_EQ(ProjectStorageKey(QStringLiteral("old.3dp"), QStringLiteral("/x/a.3dp")), QStringLiteral("a.3dp"));
  EXPECT_TRUE(ProjectStorageKey(QString(), QStringLiteral("/x/a.3dp")).isEmpty());

  // With equal first and second arguments the name appears once, as the host. When they differ,
  // the second plus the suffix becomes the first part of the path, as in bucket.example-dev below.
  // Only the file name is percent-encoded; the folder is kept as stored.
  const QString link = ProjectDownloadLink(QStringLiteral("s3.example"), QStringLiteral("s3.example"), QString(),
                                           QStringLiteral("u1/my folder/old.3dp"), QStringLiteral("/h/New Scene.3dp"));
  EXPECT_EQ(link, QStringLiteral("<https://s3.example/u1/my folder/New%20Scene.3dp>"));
  EXPECT_EQ(ProjectDownloadLink(QStringLiteral("127.0.0.1:9000"), QStringLiteral("bucket.example"),
                                QStringLiteral("-dev"), QStringLiteral("f/o.3dp"), QStringLiteral("/h/a.3dp")),
            QStringLiteral("<https://127.0.0.1:9000/bucket.example-dev/f/a.3dp>"));
  EXPECT_TRUE(ProjectDownloadLink(QStringLiteral("h"), QStringLiteral("h"), QString(), QString(), QStringLiteral("a"))
                  .isEmpty());

  const QUrl url = ShareMailUrl(link, QString());
  EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
  const QUrlQuery query(url);
  EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("Zelvo Pindle"));
  const QString body = query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
  EXPECT_TRUE(body.startsWith(QStringLiteral("Hi,\n\nI") + QChar(0x2019) + QStringLiteral("d like to share")));
  // 0x92 is the apostrophe's byte in Windows-1252. Taken over unconverted it would be a control
  // character in Unicode, so the text must hold U+2019 instead.
  EXPECT_FALSE(body.contains(QChar(0x92)));
  EXPECT_TRUE(body.contains(link));
  EXPECT_TRUE(body.endsWith(QStringLiteral("You can get your own copy here: \n")));
  // The link's own percent sign is encoded once more, %20 becoming %2520. The mail program's
  // decoding then gives back %20, where a single encoding would leave a bare space in the link.
  EXPECT_TRUE(ShareMailUrl(link, QStringLiteral("https://get.example/"))
                  .toString(QUrl::FullyEncoded)
                  .contains(QStringLiteral("New%2520Scene")));
}

// A storage that records the calls; objects listed in stored exist.
class RecordingStorage : public IfcProjectStorage {
public:
  // Fills in the record even when it reports failure, so a caller has to go by the result and not
  // by the attributes.
  bool ReadProjectRecord(const std::string& item, std::map<std::string, std::string>& attributes) override {
    calls << QStringLiteral("read ") + QString::fromStdString(item);
    attributes = record;
    return readable;
  }
  // Logs the write and leaves record unchanged; a later read gives the same attributes.
  bool WriteProjectAttribute(const std::string& item, const std::string& name, const std::string& value) override {
    calls << QStringLiteral("write %1 %2=%3")
                 .arg(QString::fromStdString(item), QString::fromStdString(name), QString::fromStdString(value));
    return true;
  }
  bool IsFileStored(const std::string& key) override { return stored.contains(QString::fromStdString(key)); }
  // Returns 0 for success. The log has the type, key, subtype and bare file name, and is written
  // under the mutex so that uploads from several threads can't damage the list.
  int Upload(const QString& path, const std::string& key, const std::string& type, int subtype) override {
    QMutexLocker lock(&mutex);
    uploads << QStringLiteral("%1 %2 %3 %4")
                   .arg(QString::fromStdString(type), QString::fromStdString(key))
                   .arg(subtype)
                   .arg(QFileInfo(path).fileName());
    return failUploads ? 1 : 0;
  }
  std::string GetStorageHost() override { return "127.0.0.1"; }

  // The project file is uploaded under the key in outFilename.
  std::map<std::string, std::string> record{{"outFilename", "u1/scene.3dp"}};
  bool readable = true;
  bool failUploads = false;
  QStringList stored;
  QStringList calls;
  QStringList uploads;
  QMutex mutex;
};

std::vector<QString> g_asked;
int g_questionAnswer = 1;
// The answer and the log of keys are globals because a free function can't reach the fixture;
// SetUp resets both. 1 agrees to the synchronisation, 0 declines it.
int AnswerSyncQuestion(const CfcQuestion& question, bool*) {
  g_asked.push_back(question.key);
  return g_questionAnswer;
}

class CfcProjectSyncTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    SetQuestionRunner(AnswerSyncQuestion);
    // A silenced state left in the settings could keep the question from being asked, and the
    // tests count on its key being logged.
    SetQuestionSilenced(QStringLiteral("synchronizedatawithserver"), false);
    g_asked.clear();
    g_questionAnswer = 1;
    // Three cases: a reference whose URL is still the bare name and has to be rewritten, one that
    // already has its full key, and one that refers to the project itself, project-7, and is not
    // uploaded.
    auto* plain = new CdnXreference(3);
    plain->SetUrl(CdnString(QStringLiteral("abc")));
    plain->SetRefProject(CdnString(QStringLiteral("abc")));
    auto* mesh = new CdnXreference(4);
    mesh->SetUrl(CdnString(QStringLiteral("2.1.0/XREF/def")));
    mesh->SetRefProject(CdnString(QStringLiteral("def")));
    auto* other = new CdnXreference(1);
    other->SetRefProject(CdnString(QStringLiteral("project-7")));
    database.AddXreference(plain, false);
    database.AddXreference(mesh, false);
    database.AddXreference(other, false);
    this->plain = plain;
  }
  // The runner is global; left in place it would go on answering questions in other tests.
  void TearDown() override { SetQuestionRunner(nullptr); }
  // The last constructor argument is null, so there is no client to send photos through. The
  // markSynchronised callback holds the fixture's this, so the returned object must not outlive
  // the test.
  CfcProjectSync MakeSync() {
    CfcProjectSync sync(storage, database, nullptr);
    sync.documentName = QStringLiteral("/p/scene.3dp");
    sync.projectItem = "project-7";
    for (int i = 1; i <= 6; ++i)
      sync.images.push_back(
          {i, QStringLiteral("IMAGES/photo%1").arg(i).toStdString(), QStringLiteral("/p/%1.jpg").arg(i)});
    sync.markSynchronised = [this](bool synchronised) { marks.push_back(synchronised); };
    return sync;
  }
  // What the mesh's synchronised flag was told, in order.
  std::vector<bool> marks;
  CdnDatabase database{false};
  CdnXreference* plain = nullptr;
  RecordingStorage storage;
};

// The photos are all stored here; their upload through the coordinator is
// CfcProjectSyncUploadTest's.
TEST_F(CfcProjectSyncTest, UploadsUnderTheirKeysAndRecordsTheOutcome) {
  for (int i = 1; i <= 6; ++i)
    storage.stored << QStringLiteral("IMAGES/photo%1").arg(i);
  CfcProjectSync sync = MakeSync();
  ASSERT_TRUE(sync.Run());
  EXPECT_EQ(plain->GetUrl().ToQString(), QStringLiteral("2.1.0/XREF/abc"));  // rewritten first
  // The project goes first, then the references; the one that points back to project-7 is missing
  // from the list. The first reference is sent under its rewritten key.
  EXPECT_EQ(storage.uploads, (QStringList{"project u1/scene.3dp 100 scene.3dp", "xref 2.1.0/XREF/abc 3 abc",
                                          "xref 2.1.0/XREF/def 5 def"}));
  EXPECT_TRUE(sync.GetProgressTrail().empty());
  EXPECT_EQ(storage.calls.last(), QStringLiteral("write project-7 deleted=synchronized"));
  EXPECT_EQ(g_asked, std::vector<QString>{QStringLiteral("synchronizedatawithserver")});
  EXPECT_EQ(marks, std::vector<bool>{true});
}

// Photos to upload without a cloud processing client: nothing claims them
// stored; the failure is shown and nothing is recorded as synchronised.
TEST_F(CfcProjectSyncTest, PhotosWithoutAClientFailTheSynchronisation) {
  // One stored photo out of six shows that the failed list leaves out just those already there: 1,
  // 3, 4, 5 and 6 remain.
  storage.stored << QStringLiteral("IMAGES/photo2");
  CfcProjectSync sync = MakeSync();
  QString shown;
  // Has to be arranged before Run, which doesn't return until its message box is closed.
  auto answered = editor_window_fixture::AcceptNextBox(shown);
  EXPECT_FALSE(sync.Run());
  EXPECT_EQ(*answered, 1);
  EXPECT_EQ(shown,
            QStringLiteral("The synchronization has failed.\nPlease check your connection and try again later."));
  EXPECT_EQ(sync.GetFailedImages(), (std::vector<std::int32_t>{1, 3, 4, 5, 6}));
  for (const QString& call : storage.calls)
    EXPECT_FALSE(call.startsWith(QStringLiteral("write")));
  EXPECT_EQ(marks, std::vector<bool>{false});
}

// Run returns true for a refusal and for a cancel, so true doesn't mean synchronised; WasCancelled
// tells a cancel apart. A refusal comes before the record is even read, which leaves the shared
// storage empty for the second half.
TEST_F(CfcProjectSyncTest, DecliningSendsNothingAndCancelRecordsTheAbort) {
  g_questionAnswer = 0;
  CfcProjectSync declined = MakeSync();
  EXPECT_TRUE(declined.Run());
  EXPECT_TRUE(storage.uploads.isEmpty());
  EXPECT_TRUE(storage.calls.isEmpty());

  g_questionAnswer = 1;
  CfcProjectSync cancelled = MakeSync();
  // Stopping at step 2 leaves two uploads done, and the second reference is never sent.
  cancelled.cancelAt = [](int step) { return step == 2; };
  EXPECT_TRUE(cancelled.Run());
  EXPECT_TRUE(cancelled.WasCancelled());
  EXPECT_EQ(storage.uploads.size(), 2);  // the project and the first file
  EXPECT_EQ(storage.calls.last(), QStringLiteral("write project-7 deleted=synchro_aborted"));
  // Neither a refusal nor a cancel touches the mesh's flag.
  EXPECT_TRUE(marks.empty());
}

TEST_F(CfcProjectSyncTest, NoRecordMeansFailureWithItsMessage) {
  storage.readable = false;  // as the storage client's no-op record calls give
  CfcProjectSync sync = MakeSync();
  QString shown;
  // The timer is queued before Run and fires in the message box's own event loop, the one place
  // where the box can be read and closed while Run is blocked.
  QTimer::singleShot(0, [&shown] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      box->accept();
    }
  });
  EXPECT_FALSE(sync.Run());
  EXPECT_EQ(shown,
            QStringLiteral("The synchronization has failed.\nPlease check your connection and try again later."));
  // The record is read before anything is sent, so a failed read leaves the server's files and
  // attributes as they were.
  EXPECT_TRUE(storage.uploads.isEmpty());
  for (const QString& call : storage.calls)
    EXPECT_FALSE(call.startsWith(QStringLiteral("write")));
  EXPECT_EQ(marks, std::vector<bool>{false});
}

}  // namespace
