// The files of a local new-mesh run: Mesh Quality on a saved project with
// the batch program's stand-in, which records where it is told to write
// its progress (xvfb-run).
#include "QtTestSupport.h"
#include "commands/tests/EditorWindowFixture.h"

#include "commands/CfcCommandHandler.h"
#include "commands/CfcKeyPointJob.h"
#include "commands/CfcMeshControlDlg.h"
#include "commands/CfcSilenceableQuestion.h"
#include "commands/IfcCommandWizard.h"
#include "editor/CfcApp.h"
#include "database/elements/CdnDatabase.h"
#include "editor/CfcEditorKernel.h"
#include "framework/CdnTempFiles.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <gtest/gtest.h>

#include <fstream>

using namespace zp;

namespace mesh_job_files_test {

// The wizard's side of a local new-mesh request.
class LocalMeshWizard : public IfcCommandWizard {
public:
  bool ConfirmDevelopmentLaunch() override { return true; }
  bool IsSignedIn() override { return true; }
  void ReportSignInNeeded() override {}
  bool IsLocalMode() override { return true; }
  bool SaveIntermediateProject(const QString& path) override {
    return GetMainWindow()->GetKernel()->Main().SaveTo(CdnString(path), -1, nullptr, false);
  }
  QString GetLocalProgram() override { return program; }
  void ShowJobProgress(const CfcJobProgress&) override {}
  bool SubmitMeshRegeneration(const QString&, int, bool, const QString&) override { return false; }
  QString GetUpdateLink() override { return QString(); }
  void ShowEditor() override { shown = true; }
  bool IsReady() override { return true; }
  void SubmitCapture(const QString&, const QStringList&) override {}

  QString program;
  bool shown = false;
};

int AcceptEveryQuestion(const CfcQuestion&, bool*) { return 1; }

class MeshJobFiles : public editor_window_fixture::EditorWindowTest {
protected:
  void SetUp() override {
    EditorWindowTest::SetUp();
    if (IsSkipped() || !window) return;
    handler = std::make_unique<CfcCommandHandler>(window->GetEditorContext());
    IfcCommandWizard::Register(&wizard);
    SetQuestionRunner(AcceptEveryQuestion);
  }
  void TearDown() override {
    SetQuestionRunner(nullptr);
    IfcCommandWizard::Register(nullptr);
    if (handler) handler->NewProject(false);
    handler.reset();
    EditorWindowTest::TearDown();
  }

  // A capture of two photos saved as photos/scene.3dp in the work folder.
  void SaveCaptureOfTwoPhotos() {
    const QString photos = work.path() + QStringLiteral("/photos");
    ASSERT_TRUE(QDir().mkpath(photos));
    std::vector<CdnString> files;
    for (const char* name : {"a.jpg", "b.jpg"}) {
      QImage image(32, 24, QImage::Format_RGB32);
      image.fill(Qt::gray);
      const QString path = photos + QLatin1Char('/') + QLatin1String(name);
      ASSERT_TRUE(image.save(path, "JPEG"));
      files.emplace_back(path);
    }
    ASSERT_TRUE(handler->LoadPhotos(files, 0, -1, CdnString(QStringLiteral("Camera Device")), 49.1343));
    ASSERT_TRUE(handler->SaveProject(false, photos + QStringLiteral("/scene.3dp"), 1));
  }

  // The batch program a local run starts: a shell script of these lines.
  void SetBatchScript(const std::string& lines) {
    wizard.program = work.path() + QStringLiteral("/batch.sh");
    std::ofstream(wizard.program.toStdString()) << "#!/bin/sh\n" << lines;
    QFile::setPermissions(wizard.program, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    handler->GetKeyPointJob().SetPollInterval(20);
  }
  // Requests a new mesh computed on this computer (the dialog's third choice).
  void RequestLocalNewMesh() {
    QTimer::singleShot(0, [] {
      if (auto* dialog = qobject_cast<CfcMeshControlDlg*>(QApplication::activeModalWidget())) {
        dialog->RadioButton(2)->click();
        dialog->accept();
      }
    });
    handler->RequestNewMesh();
  }

  std::unique_ptr<CfcCommandHandler> handler;
  LocalMeshWizard wizard;
};

// The progress file the batch program is told to write lies in the
// program's private temporary folder, named after a name reserved there:
// nothing of the run goes to the shared temporary folder (TMPDIR), where
// another user could put a file or a link of that name first.
TEST_F(MeshJobFiles, TheProgressFileOfALocalRunIsOutOfOtherUsersReach) {
  const QString shared = work.path() + QStringLiteral("/shared");
  ASSERT_TRUE(QDir().mkpath(shared));
  ASSERT_NO_FATAL_FAILURE(SaveCaptureOfTwoPhotos());
  // The batch program: notes the progress file it was given, reports its last stage there.
  const QString noted = work.path() + QStringLiteral("/progress-path.txt");
  SetBatchScript("printf '%s' \"$8\" > '" + noted.toStdString() + "'\nprintf '10\\n10\\ndone\\n' > \"$8\"\n");

  const QByteArray previousTmpdir = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(shared));
  RequestLocalNewMesh();
  const bool ended = QTest::qWaitFor([&] { return wizard.shown; }, kHangGuardMs);
  if (previousTmpdir.isNull())
    qunsetenv("TMPDIR");
  else
    qputenv("TMPDIR", previousTmpdir);
  ASSERT_TRUE(ended) << "the run's result opens";

  std::ifstream in(noted.toStdString());
  const std::string progress((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const QFileInfo file(QString::fromStdString(progress));
  EXPECT_TRUE(file.fileName().endsWith(QStringLiteral(".tmp.progressKP.txt"))) << progress;
  const QString folder = QDir::cleanPath(GetTempDirectory(true).ToQString());
  EXPECT_EQ(file.absolutePath(), folder) << progress;
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  EXPECT_EQ(QFileInfo(folder).permissions() & others, QFileDevice::Permissions()) << folder.toStdString();
  const QStringList left = QDir(shared).entryList(QDir::Files | QDir::System | QDir::Hidden);
  EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}

// The result of a local run replaces the project unsaved: the window's
// title marks it changed ("*") as soon as it is open, as Quit asks to save it.
TEST_F(MeshJobFiles, TheResultOfALocalRunIsMarkedChangedInTheTitleAsQuitAsks) {
  ASSERT_NO_FATAL_FAILURE(SaveCaptureOfTwoPhotos());
  // The batch program: its last stage reported, the project it was given left as the result.
  SetBatchScript("printf '10\\n10\\ndone\\n' > \"$8\"\n");
  RequestLocalNewMesh();
  CdnDatabase* db = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        db = window->GetKernel()->Database();
        return wizard.shown && db &&
               window->GetKernel()->GetDocumentName().ToQString() == work.path() + QStringLiteral("/photos/scene~.3dp");
      },
      kHangGuardMs))
      << "the run's result opens";
  QApplication::processEvents();
  EXPECT_TRUE(db->IsModified());
  EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral(" - scene~*"))) << window->windowTitle().toStdString();

  // Quit asks to save it (the question cancelled: the program goes on).
  int asked = 0;
  // Tied to this test: when no box comes, the answer is never given later,
  // in another test's box.
  QObject answerScope;
  QTimer::singleShot(0, &answerScope, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      ++asked;
      if (QAbstractButton* cancel = box->button(QMessageBox::Cancel)) cancel->click();
    }
  });
  EXPECT_TRUE(handler->AskSaveChanges());
  EXPECT_EQ(asked, 1);
}

// A file at the project's "~" name when a local new mesh is requested (an
// earlier new mesh the user kept) stays as it is: the copy the program
// computes takes the next free name, and the result opens from there.
TEST_F(MeshJobFiles, AFileAtTheProjectsTildeNameStaysAndTheRunTakesTheNextFreeName) {
  ASSERT_NO_FATAL_FAILURE(SaveCaptureOfTwoPhotos());
  const QString kept = work.path() + QStringLiteral("/photos/scene~.3dp");
  const QByteArray keptBytes = "an earlier new mesh";
  {
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(keptBytes) == keptBytes.size());
  }
  // The batch program: notes the project it was given, reports its last stage.
  const QString noted = work.path() + QStringLiteral("/project-path.txt");
  SetBatchScript("printf '%s' \"$2\" > '" + noted.toStdString() + "'\nprintf '10\\n10\\ndone\\n' > \"$8\"\n");
  RequestLocalNewMesh();
  const QString taken = work.path() + QStringLiteral("/photos/scene~~.3dp");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return wizard.shown && window->GetKernel()->GetDocumentName().ToQString() == taken; }, kHangGuardMs))
      << window->GetKernel()->GetDocumentName().ToUtf8();
  std::ifstream in(noted.toStdString());
  const std::string given((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(QString::fromStdString(given), taken);
  QFile file(kept);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), keptBytes);
}

// A run whose result does not open (the batch program left it broken) is
// no result: the Loading Error box, the start page, and the editor left
// with an empty project that is neither named after the result nor
// modified, so that Quit asks nothing and no save moves the broken copy.
TEST_F(MeshJobFiles, AResultThatDoesNotOpenLeavesNoPendingProject) {
  ASSERT_NO_FATAL_FAILURE(SaveCaptureOfTwoPhotos());
  SetBatchScript("printf 'not a project' > \"$2\"\nprintf '10\\n10\\ndone\\n' > \"$8\"\n");
  QStringList shown;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&shown] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown << box->windowTitle();
      box->accept();
    }
  });
  closer.start(20);
  RequestLocalNewMesh();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty() && !handler->IsKeyPointJobRunning(); }, kHangGuardMs))
      << "the run's result is read";
  QApplication::processEvents();
  closer.stop();
  EXPECT_EQ(shown, QStringList{QStringLiteral("Loading Error")});
  CdnDatabase* db = window->GetKernel()->Database();
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->GetShotIterator().Count(), 0);
  EXPECT_TRUE(window->GetKernel()->GetDocumentName().IsEmpty()) << window->GetKernel()->GetDocumentName().ToUtf8();
  EXPECT_FALSE(db->IsModified());
  EXPECT_TRUE(handler->GetPendingProject().isEmpty()) << handler->GetPendingProject().toStdString();
  int asked = 0;
  // Tied to this test: when no box comes, the answer is never given later,
  // in another test's box.
  QObject answerScope;
  QTimer::singleShot(0, &answerScope, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      ++asked;
      if (QAbstractButton* cancel = box->button(QMessageBox::Cancel)) cancel->click();
    }
  });
  EXPECT_FALSE(handler->AskSaveChanges());
  EXPECT_EQ(asked, 0) << "Quit asks to save an empty project";
  // The project the run started from is as it was.
  EXPECT_TRUE(QFileInfo(work.path() + QStringLiteral("/photos/scene.3dp")).isFile());
}

}  // namespace mesh_job_files_test
