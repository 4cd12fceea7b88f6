// A capture's name is taken once: the result's file is made (empty, where
// nothing is) as the capture is launched, and a name another capture, copy
// of the program or the user holds by then gives the next free name with
// "~" before the extension. Two captures started in the same second into
// one photo folder (as two copies of the program do) each keep their own
// project; a name taken between the choice of the name and the launch is
// left as it is. A computed capture joins the recent projects when the user
// saves it, not when it opens. Computed on this computer by the batch
// program over the engine's stand-in.
#include "WizardTestSupport.h"
#include "QtTestSupport.h"
#include "commands/CfcCommandHandler.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/CfcApp.h"
#include "editor/CfcCommandIds.h"
#include "editor/CfcEditorKernel.h"
#include "wizard/CdnKVCommandWizard.h"
#include "wizard/CdnKVWizard.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtCore/QSettings>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include <string>

using namespace zp;

namespace {

class WizardCaptureName : public ::testing::Test {
protected:
  void SetUp() override {
    m_wizard = TestWizard();
    if (!m_wizard) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(QFileInfo::exists(CdnKVWizard::LocalBatchProgram())) << CdnKVWizard::LocalBatchProgram().toStdString();
    ResetTestCapture();
    GetMainWindow()->GetKernel()->Main().SetDocumentName(CdnString());
    m_wizard->show();
    m_folder = TestRoot().path() + QStringLiteral("/capture-name");
    QDir(m_folder).removeRecursively();
    QDir().mkpath(m_folder);
    qunsetenv("VEXHOLM_BATCH_MODE");
    qputenv("VEXHOLM_COLMAP", DN_SOURCE_DIR "/localbatch/tests/fake_colmap.sh");
    // The user's data folder, where a failed run keeps the engine's logs.
    m_savedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(TestRoot().path() + QStringLiteral("/capture-name-data")));
    CdnKVWizard::SetLocalPollInterval(50);
    m_wizard->Form().m_pCbLocal->setChecked(true);
    m_wizard->on_m_pCbLocal_clicked();
  }
  void TearDown() override {
    if (!m_wizard) return;
    qunsetenv("VEXHOLM_COLMAP");
    qunsetenv("VEXHOLM_BATCH_MODE");
    if (m_savedDataHome.isNull())
      qunsetenv("XDG_DATA_HOME");
    else
      qputenv("XDG_DATA_HOME", m_savedDataHome);
    CdnKVWizard::SetLocalPollInterval(5000);
    m_wizard->Form().m_pCbLocal->setChecked(false);
    m_wizard->on_m_pCbLocal_clicked();
    if (CfcCommandHandler* handler = GetCommandHandler()) handler->SetProjectPath(CdnString());
    GetMainWindow()->GetKernel()->Main().SetDocumentName(CdnString());
  }

  // A new capture of three photos of the folder named prefix*, under the
  // name, computed to its end; the result's path.
  QString Compute(const QString& prefix, const QString& name) {
    ResetTestCapture();
    GetMainWindow()->GetKernel()->Main().SetDocumentName(CdnString());
    m_wizard->show();
    const QStringList photos = MakeTestPhotos(m_folder, prefix, 3, 64, 48);
    if (photos.size() != 3 || !m_wizard->AddPhotos(photos)) return QString();
    m_wizard->Form().m_pLESceneName->setText(name);
    ModalRecorder boxes;
    if (!m_wizard->SubmitCapture(nullptr, false, QString(), nullptr)) return QString();
    const QString result = m_wizard->GetLocalResultPath();
    if (!WaitFor([&] { return !m_wizard->isVisible() && !m_wizard->IsLocalProgressShown(); }, 60000)) return QString();
    for (const auto& box : boxes.boxes)
      ADD_FAILURE() << box.text.toStdString();
    return result;
  }

  // The photos' file names of the project open in the editor.
  static QStringList OpenPhotos() {
    QStringList names;
    for (auto shots = TestDatabase()->GetShotIterator(); !shots.IsDone(); shots.Next())
      names << QFileInfo(shots.Current()->GetImageFile().ToQString()).fileName();
    names.sort();
    return names;
  }

  CdnKVWizard* m_wizard = nullptr;
  QString m_folder;
  QByteArray m_savedDataHome;
};

// Two captures of different photos in one folder, started in the same
// second: the second takes the next free name, and the first's project
// still holds the first's photos.
TEST_F(WizardCaptureName, TwoCapturesOfOneSecondInOneFolderKeepTheirOwnProjects) {
  const QString name = CdnKVWizard::CaptureNameAt(QDateTime(QDate(2027, 1, 2), QTime(6, 39, 28)));
  const QString first = Compute(QStringLiteral("a"), name);
  ASSERT_EQ(first, m_folder + QLatin1Char('/') + name + QStringLiteral(".3dp"));
  const QStringList firstPhotos = OpenPhotos();
  ASSERT_EQ(firstPhotos, (QStringList{"a0.jpg", "a1.jpg", "a2.jpg"}));

  const QString second = Compute(QStringLiteral("b"), name);
  EXPECT_EQ(second, m_folder + QLatin1Char('/') + name + QStringLiteral("~.3dp"));
  EXPECT_EQ(m_wizard->Form().m_pLESceneName->text(), name + QLatin1Char('~'));
  EXPECT_EQ(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), second);
  EXPECT_EQ(OpenPhotos(), (QStringList{"b0.jpg", "b1.jpg", "b2.jpg"}));

  // The first capture opens as it was computed.
  ASSERT_TRUE(GetCommandHandler()->OpenProject(CdnString(first), true, false));
  EXPECT_EQ(OpenPhotos(), firstPhotos);
}

// A name taken after it was chosen and before the launch (another copy's
// capture just launched, the user's own file, a link) stays as it is: the
// capture takes the next name nothing holds.
TEST_F(WizardCaptureName, ANameTakenBeforeTheLaunchIsLeftAndTheNextFreeOneTaken) {
  struct Case {
    const char* what;
    QStringList taken;  // names made in the folder after the name was chosen
    bool link;          // the first one a dangling link
    const char* expected;
  } cases[] = {
      {"another copy's capture launched", {"Bowl.3dp"}, false, "Bowl~.3dp"},
      {"two of the names", {"Bowl.3dp", "Bowl~.3dp"}, false, "Bowl~~.3dp"},
      {"a link leading nowhere", {"Bowl.3dp"}, true, "Bowl~.3dp"},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(m_folder).removeRecursively();
    QDir().mkpath(m_folder);
    ResetTestCapture();
    GetMainWindow()->GetKernel()->Main().SetDocumentName(CdnString());
    m_wizard->show();
    const QStringList photos = MakeTestPhotos(m_folder, QStringLiteral("p%1_").arg(run++), 3, 64, 48);
    ASSERT_TRUE(m_wizard->AddPhotos(photos));
    m_wizard->Form().m_pLESceneName->setText(QStringLiteral("Bowl"));
    for (int i = 0; i < c.taken.size(); ++i) {
      const QString path = m_folder + QLatin1Char('/') + c.taken[i];
      if (i == 0 && c.link) {
        ASSERT_TRUE(QFile::link(m_folder + QStringLiteral("/nowhere/x.3dp"), path));
      } else {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the other's");
      }
    }
    ModalRecorder boxes;
    ASSERT_TRUE(m_wizard->SubmitCapture(nullptr, false, QString(), nullptr));
    const QString expected = m_folder + QLatin1Char('/') + QLatin1String(c.expected);
    EXPECT_EQ(m_wizard->GetLocalResultPath(), expected);
    // Taken at the launch, before anything is computed.
    EXPECT_TRUE(QFileInfo(expected).isFile());
    ASSERT_TRUE(WaitFor([&] { return !m_wizard->isVisible() && !m_wizard->IsLocalProgressShown(); }, 60000));
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
    EXPECT_EQ(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), expected);
    EXPECT_GT(QFileInfo(expected).size(), 0);
    for (int i = 0; i < c.taken.size(); ++i) {
      const QString path = m_folder + QLatin1Char('/') + c.taken[i];
      if (i == 0 && c.link) {
        EXPECT_TRUE(QFileInfo(path).isSymLink());
        EXPECT_FALSE(QFileInfo::exists(m_folder + QStringLiteral("/nowhere")));
      } else {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("the other's")) << c.taken[i].toStdString();
      }
    }
  }
}

// A run that fails leaves no file at the name it took.
TEST_F(WizardCaptureName, AFailedRunGivesItsNameBack) {
  const QStringList photos = MakeTestPhotos(m_folder, QStringLiteral("f"), 3, 64, 48);
  ASSERT_TRUE(m_wizard->AddPhotos(photos));
  m_wizard->Form().m_pLESceneName->setText(QStringLiteral("Vase"));
  qputenv("VEXHOLM_BATCH_MODE", "fail");
  ModalRecorder boxes;
  ASSERT_TRUE(m_wizard->SubmitCapture(nullptr, false, QString(), nullptr));
  const QString taken = m_folder + QStringLiteral("/Vase.3dp");
  EXPECT_TRUE(QFileInfo(taken).isFile()) << "the name is taken as the run starts";
  ASSERT_TRUE(WaitFor([&] { return !m_wizard->isVisible() && !m_wizard->IsLocalProgressShown(); }, 60000));
  qunsetenv("VEXHOLM_BATCH_MODE");
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_FALSE(QFileInfo::exists(taken));
  EXPECT_FALSE(QFileInfo(taken).isSymLink());
}

// A resubmission computed on this computer takes its result's name (the
// project's with the date and time) as it is launched: the names another
// holds by then (another copy's resubmission of the same second) are left
// as they are and the next free "~" name is taken; a run that fails gives
// its name back.
TEST_F(WizardCaptureName, AResubmissionTakesItsResultsNameAtItsLaunch) {
  const QString project = Compute(QStringLiteral("r"), QStringLiteral("Jug"));
  ASSERT_EQ(project, m_folder + QStringLiteral("/Jug.3dp"));
  // The refined result's draft notice is not asked for.
  OpenClientSettings(QStringLiteral("ADT_UI"))->setValue(QStringLiteral("DoNotShowAgain/DraftMesh"), false);
  const auto notice = qScopeGuard(
      [] { OpenClientSettings(QStringLiteral("ADT_UI"))->remove(QStringLiteral("DoNotShowAgain/DraftMesh")); });
  const QByteArray theOthers = "the other's";
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the run fails" : "the run succeeds");
    // Every name the launch may take within the next minute is another's.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList others;
    for (int second = 0; second <= 60; ++second) {
      others << CdnKVWizard::LocalResultPath(project, now.addSecs(second), nullptr);
      QFile file(others.back());
      ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(theOthers) == theOthers.size());
    }
    if (fails) qputenv("VEXHOLM_BATCH_MODE", "fail");
    // A change of the scene's before a run that fails stays marked: only a
    // copy was written for the run, and the scene is still open.
    if (fails) TestDatabase()->NotifyChanged(true);
    m_wizard->show();
    ModalRecorder boxes;
    CdnKVCommandWizard commands(*m_wizard);
    commands.SubmitCapture(QStringLiteral("Jug"), {});
    const QString result = m_wizard->GetLocalResultPath();
    // One of the names held with "~" (more than one when an earlier round's
    // result of the same second holds the first).
    ASSERT_TRUE(result.endsWith(QStringLiteral("~.3dp"))) << result.toStdString();
    QString stem = result.chopped(4);
    while (stem.endsWith(QLatin1Char('~')))
      stem.chop(1);
    EXPECT_TRUE(others.contains(stem + QStringLiteral(".3dp"))) << result.toStdString();
    EXPECT_TRUE(QFileInfo(result).isFile()) << "the name is taken as the run starts";
    EXPECT_EQ(m_wizard->Form().m_pLESceneName->text(), QFileInfo(result).completeBaseName());
    ASSERT_TRUE(WaitFor([&] { return !m_wizard->isVisible() && !m_wizard->IsLocalProgressShown(); }, 60000));
    qunsetenv("VEXHOLM_BATCH_MODE");
    if (fails) {
      EXPECT_EQ(boxes.boxes.size(), 1u);
      EXPECT_FALSE(QFileInfo::exists(result));
      EXPECT_TRUE(TestDatabase()->IsModified()) << "the scene's change is no longer marked";
      TestDatabase()->NotifyChanged(false);
    } else {
      EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
      EXPECT_EQ(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), result);
      EXPECT_GT(QFileInfo(result).size(), 0);
    }
    for (const QString& other : others) {
      QFile file(other);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << other.toStdString();
      EXPECT_EQ(file.readAll(), theOthers) << other.toStdString();
      file.remove();
    }
  }
}

// The computed capture opens in the editor without entering the recent
// projects; the user's Save puts it first there, with its picture, and the
// start page offers it.
TEST_F(WizardCaptureName, AComputedCaptureJoinsTheRecentProjectsWhenSaved) {
  const auto recent = [] {
    return OpenClientSettings(QStringLiteral("ADT_PREF"))->value(QStringLiteral("recentFileList")).toStringList();
  };
  const QString result = Compute(QStringLiteral("r"), QStringLiteral("Jug"));
  ASSERT_FALSE(result.isEmpty());
  EXPECT_FALSE(recent().contains(result));
  GetCommandHandler()->ExecuteCommand(kCmdSave, -1);
  ASSERT_FALSE(recent().isEmpty());
  EXPECT_EQ(recent().first(), result);
  const QStringList icons =
      OpenClientSettings(QStringLiteral("ADT_PREF"))->value(QStringLiteral("recentFileIcons")).toStringList();
  ASSERT_EQ(icons.size(), recent().size());
  m_wizard->ShowStartPage();
  m_wizard->show();
  EXPECT_EQ(m_wizard->Form().m_pBRecent[0]->toolTip(), result);
  EXPECT_TRUE(m_wizard->Form().m_pBRecent[0]->isVisible());
}

// A capture the user saved in its file before computing it owns that name:
// its result replaces that file, and no other name is taken.
TEST_F(WizardCaptureName, ACaptureSavedInItsFileKeepsItsName) {
  const QStringList photos = MakeTestPhotos(m_folder, QStringLiteral("s"), 3, 64, 48);
  ASSERT_TRUE(m_wizard->AddPhotos(photos));
  const QString saved = m_folder + QStringLiteral("/Cup.3dp");
  ASSERT_TRUE(GetCommandHandler()->SaveProject(false, saved, 0));
  ASSERT_EQ(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), saved);
  ModalRecorder boxes;
  ASSERT_TRUE(m_wizard->SubmitCapture(nullptr, false, QString(), nullptr));
  EXPECT_EQ(m_wizard->GetLocalResultPath(), saved);
  ASSERT_TRUE(WaitFor([&] { return !m_wizard->isVisible() && !m_wizard->IsLocalProgressShown(); }, 60000));
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  EXPECT_EQ(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), saved);
  EXPECT_FALSE(QFileInfo::exists(m_folder + QStringLiteral("/Cup~.3dp")));
}

}  // namespace
