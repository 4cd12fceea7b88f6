// Saving a computed capture where the save cannot be done as asked, through
// the editor window as the user saves (xvfb-run): a read-only project file,
// Save As into a folder that cannot be written or onto another user's link
// in a shared folder, a save that fails once its side files and texture
// images are stored, the question before an existing project is replaced,
// a data folder that cannot hold the new mesh package (unwritable, or on a
// full file system), a package whose OBJ file is damaged, and a publish of
// the edited capture through the web panel's bridge against the web
// stand-in. Each time the user is told why, the files on disk are as they
// were and the document keeps its name and its unsaved changes. File
// rights bind as the user "nobody" while a test acts
// (test_rights::AsUnprivilegedUser) when the tests run as root.
#include "commands/tests/ComputedCaptureFixture.h"
#include "commands/tests/EditorWindowFixture.h"
#include "commands/tests/NullCommandWizard.h"
#include "commands/tests/WebStandInBridge.h"
#include "kernel/main/tests/AsUnprivilegedUser.h"

#include "commands/CfcCommandHandler.h"
#include "commands/CfcMeshPackage.h"
#include "commands/CfcProjectFiles.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "editor/CfcApp.h"
#include "editor/CfcCommandIds.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcJsInteropHost.h"
#include "editor/CfcScene.h"
#include "framework/CdnPackFile.h"
#include "framework/CdnPath.h"
#include "framework/CdnTempFiles.h"
#include "framework/qt/CdnApplication.h"
#include "imaging/model/CdnImageT.h"
#include "imaging/view/CdnImagingServices.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgTexture.h"
#include "scenegraph/meshes/CsgCompactMesh.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QSplashScreen>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>

using namespace zp;

namespace save_safety {

// Every file under the folder: its relative path, the hash of its bytes and
// its mode.
std::map<QString, QString> FilesUnder(const QString& folder) {
  std::map<QString, QString> files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    QByteArray hash = "unreadable";
    if (file.open(QIODevice::ReadOnly)) hash = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    files[QDir(folder).relativeFilePath(path)] =
        QString::fromLatin1(hash.toHex()) + QStringLiteral(" mode ") + QString::number(info.st_mode & 07777, 8);
  }
  return files;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

std::string Listing(const std::map<QString, QString>& files) {
  std::string out;
  for (const auto& [name, state] : files)
    out += name.toStdString() + " " + state.toStdString() + "\n";
  return out;
}

bool ChownTree(const QString& folder, uid_t uid, gid_t gid) {
  bool ok = ::chown(QFile::encodeName(folder).constData(), uid, gid) == 0;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext())
    ok = ::lchown(QFile::encodeName(it.next()).constData(), uid, gid) == 0 && ok;
  return ok;
}

// A user other than the one the test acts as and root, to own what
// "someone else" plants.
uid_t OtherUser(uid_t actor) { return actor == 1 ? 2 : 1; }

class SavedCapture : public editor_window_fixture::EditorWindowTest {
protected:
  void SetUp() override {
    TestApp();
    const QString missing = computed_capture::MissingTools();
    if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
    editor_window_fixture::SetTestSetting(QStringLiteral("ADT_UI"), QStringLiteral("DoNotShowAgain/DraftMesh"), true);
    m_handler = std::make_unique<CfcCommandHandler>();
    CdnImageServices::Install(&m_images);
    IfcCommandWizard::Register(&m_wizard);
    EditorWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(test_rights::UnprivilegedOwner(&m_uid, &m_gid));
    ASSERT_TRUE(m_scratch.isValid());
    m_folder = m_scratch.path() + QStringLiteral("/capture");
    // A mount for the full-disk case, made before the capture is computed.
    if (m_wantFullDisk) MountSmallFileSystem();
    QString why;
    m_project = computed_capture::MakeComputedCapture(m_folder, QStringLiteral("Bowl"), 4, &why);
    ASSERT_FALSE(m_project.isEmpty()) << why.toStdString();
    m_data = m_folder + QStringLiteral("/Bowl");
    // The capture and the working folder (the temporary folder, inside the
    // window's work folder) belong to the user the test acts as.
    for (const QString& folder : {m_scratch.path(), work.path()})
      ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_TRUE(ChownTree(m_folder, m_uid, m_gid));
    ASSERT_TRUE(ChownTree(work.path(), m_uid, m_gid));
    m_modals.Start();
  }
  void TearDown() override {
    m_modals.Stop();
    m_user.reset();
    if (m_handler && window) {
      m_modals.answer = [](QDialog* dialog) {
        dialog->reject();
        return true;
      };
      m_modals.Start();
      if (window->GetKernel()->Database()) window->GetKernel()->Database()->NotifyChanged(false);
      m_handler->NewProject(false);
      m_modals.Stop();
    }
    EditorWindowTest::TearDown();
    if (IfcCommandWizard::Get() == &m_wizard) IfcCommandWizard::Register(nullptr);
    m_handler.reset();
    CdnImageServices::Install(nullptr);
    if (!m_mount.isEmpty()) ::umount2(QFile::encodeName(m_mount).constData(), MNT_DETACH);
  }
  bool IsSkipped() const { return ::testing::Test::IsSkipped(); }

  // From here on the test acts as an ordinary user.
  void ActAsUser() {
    m_user = std::make_unique<test_rights::AsUnprivilegedUser>();
    ASSERT_EQ(m_user->Failure(), "");
  }

  // A 64 MB file system for the capture, when this process may mount one.
  void MountSmallFileSystem() {
    m_mount = m_scratch.path() + QStringLiteral("/small");
    ASSERT_TRUE(QDir().mkpath(m_mount));
    if (::mount("tmpfs", QFile::encodeName(m_mount).constData(), "tmpfs", 0, "size=64m,mode=0755") != 0) {
      m_mount.clear();
      return;
    }
    m_folder = m_mount + QStringLiteral("/capture");
  }
  // Fills the capture's file system up to its last byte.
  bool FillFileSystem() {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(m_folder).constData(), &info) != 0) return false;
    QFile filler(m_mount + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly)) return false;
    const QByteArray block(64 * 1024, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {}
    filler.close();
    // What a block less leaves: whatever small writes fit, none of the
    // package.
    return ::statvfs(QFile::encodeName(m_folder).constData(), &info) == 0 && info.f_bavail * info.f_bsize < 65536;
  }

  CfcEditorKernel* Kernel() const { return window->GetKernel(); }
  CdnDatabase* Db() const { return Kernel()->Database(); }
  CsgCompactMesh* Mesh() const { return Kernel()->Scene().GetCompactMesh(); }

  // Opened as File > Open does; true once the compact mesh has triangles.
  bool Open() {
    m_handler->OpenProject(CdnString(m_project), false, false);
    const bool loaded = QTest::qWaitFor([&] { return Mesh() && Mesh()->GetTriangleCount() > 0; }, kHangGuardMs);
    QTest::qWait(50);
    return loaded;
  }

  // An edit of the mesh as the user makes one: a face selected (Select
  // Faces) and Edit > Delete.
  void CutOneFace() {
    QMenu* filter = nullptr;
    if (QAction* entry = MenuEntry(window->GetEditMenu(), QStringLiteral("Selection Filter"))) filter = entry->menu();
    ASSERT_TRUE(TriggerMenuEntry(filter, QStringLiteral("Select Faces")));
    const int before = Mesh()->GetTriangleCount();
    for (const auto& group : Mesh()->model.groups)
      if (group->triangleCount > 0) {
        group->selection = {0};
        break;
      }
    ASSERT_TRUE(TriggerMenuEntry(window->GetEditMenu(), QStringLiteral("Delete")));
    ASSERT_EQ(Mesh()->GetTriangleCount(), before - 1);
    ASSERT_TRUE(Db()->IsModified());
  }

  // The question Quit asks (answered Cancel), empty when none.
  QString CloseQuestion() {
    QString asked;
    m_modals.answer = [&](QDialog* dialog) {
      auto* box = qobject_cast<QMessageBox*>(dialog);
      if (!box || !box->text().startsWith(QStringLiteral("Do you want to save"))) return false;
      asked = box->text();
      box->reject();
      return true;
    };
    const bool cancelled = m_handler->AskSaveChanges();
    m_modals.answer = nullptr;
    EXPECT_EQ(cancelled, !asked.isEmpty()) << "a question answered Cancel cancels";
    return asked;
  }

  QString Title() const { return window->windowTitle().section(QStringLiteral(" - "), -1); }

  // A link to `target` that another user planted in a folder anyone may
  // write in, sticky as /tmp is: the link's own folder.
  void PlantOthersLink(const QString& target, const QString& link) {
    const QString shared = QFileInfo(link).path();
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    ASSERT_TRUE(QFile::link(target, link));
    const uid_t other = OtherUser(m_uid);
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), other, other), 0);
  }

  // File > Save As... with `typed` in the dialog's file name field, a
  // question whether to replace a file answered Yes; once a box is noted.
  // The questions asked, each its text.
  QStringList SaveAsTypedName(const QString& typed) {
    QStringList questions;
    int answers = 0;
    m_modals.answer = [&](QDialog* dialog) {
      if (auto* box = qobject_cast<QMessageBox*>(dialog); box && box->text().contains(QStringLiteral("exists"))) {
        questions << box->text();
        box->button(QMessageBox::Yes)->click();
        return true;
      }
      auto* files = qobject_cast<QFileDialog*>(dialog);
      auto* name = files ? files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
      if (!name || answers++ > 0) return false;
      name->setText(typed);
      // Queued: a question the dialog itself asks while accepting is then
      // answered here too.
      QMetaObject::invokeMethod(static_cast<QDialog*>(files), &QDialog::accept, Qt::QueuedConnection);
      return true;
    };
    EXPECT_TRUE(TriggerMenuEntry(window->GetFileMenu(), QStringLiteral("Save As...")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_modals.noted.isEmpty(); }, kHangGuardMs));
    QTest::qWait(100);
    m_modals.answer = nullptr;
    return questions;
  }

  std::unique_ptr<CfcCommandHandler> m_handler;
  NullCommandWizard m_wizard;
  CdnImagingServices m_images;
  editor_window_fixture::ModalWatch m_modals{[](QDialog* dialog) {
    if (dialog->windowTitle() != QStringLiteral("Mesh Editing")) return false;
    dialog->accept();
    return true;
  }};
  QTemporaryDir m_scratch;
  QString m_folder, m_project, m_data, m_mount;
  bool m_wantFullDisk = false;
  uid_t m_uid = 0;
  gid_t m_gid = 0;
  std::unique_ptr<test_rights::AsUnprivilegedUser> m_user;
};

TEST_F(SavedCapture, TheComputedProjectNamesItselfInItsPath) {
  const QString text = computed_capture::ProjectText(m_project);
  EXPECT_TRUE(text.contains(QStringLiteral(" path=\"") + m_project + QLatin1Char('"'))) << text.left(600).toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral(".partial")));
}

TEST_F(SavedCapture, ReadOnlyProjectIsRefusedAndKeptWithItsMode) {
  ASSERT_EQ(::chmod(QFile::encodeName(m_project).constData(), 0444), 0);
  // A file no material uses in the texture folder: only a written project
  // loses it.
  ASSERT_TRUE(QDir().mkpath(m_folder + QStringLiteral("/Bowl_TX")));
  QFile stray(m_folder + QStringLiteral("/Bowl_TX/stray.png"));
  ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
  stray.close();
  ASSERT_TRUE(Open());
  ActAsUser();
  CutOneFace();
  const auto before = FilesUnder(m_folder);
  ASSERT_TRUE(TriggerMenuEntry(window->GetFileMenu(), QStringLiteral("Save")));
  EXPECT_EQ(m_modals.noted,
            QStringList{QStringLiteral("Zelvo Pindle|Bowl.3dp: This file exists with Read Only attributes. Please use "
                                       "another file name.")});
  EXPECT_EQ(Listing(FilesUnder(m_folder)), Listing(before)) << "the file, its mode and the package are as they were";
  EXPECT_TRUE(Db()->IsModified());
  EXPECT_EQ(Title(), QStringLiteral("Bowl*"));
  EXPECT_EQ(CloseQuestion(), QStringLiteral("Do you want to save the changes to Bowl.3dp?"));
}

// The window manager's close of the editor after a save, answered without
// a question, ends the run (the event loop returns 0), also where a window
// shown and hidden again after the close (a command carried out once the
// editor had gone) took back the toolkit's own end at the last window's
// close; the project is saved with the edit.
TEST_F(SavedCapture, TheRunEndsOnceTheEditorIsClosedAfterASave) {
  ASSERT_TRUE(Open());
  ActAsUser();
  CutOneFace();
  const int faces = Mesh()->GetTriangleCount();
  ASSERT_TRUE(TriggerMenuEntry(window->GetFileMenu(), QStringLiteral("Save")));
  ASSERT_FALSE(Db()->IsModified());
  // The start-up picture goes by itself after a while: gone now.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (qobject_cast<QSplashScreen*>(top)) top->close();
  QWidget passing;
  QTimer hang;
  hang.setSingleShot(true);
  QObject::connect(&hang, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  hang.start(kHangGuardMs);
  QMetaObject::invokeMethod(
      window.get(),
      [&] {
        window->close();
        passing.show();
        passing.hide();
      },
      Qt::QueuedConnection);
  EXPECT_EQ(QCoreApplication::exec(), 0) << "99: the run went on without a window";
  hang.stop();
  EXPECT_FALSE(window->isVisible());
  const QString noted = m_modals.noted.join(u',');
  EXPECT_FALSE(noted.contains(QStringLiteral("Do you want"))) << noted.toStdString();
  window->showNormal();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kHangGuardMs));
  ASSERT_TRUE(Open());
  EXPECT_EQ(Mesh()->GetTriangleCount(), faces);
}

// Another client's save of the project at path: its bytes and a line more,
// put in place by a rename; the bytes written, empty when it failed.
QByteArray SaveAsAnotherClient(const QString& path) {
  QFile project(path);
  if (!project.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = project.readAll() + "\n";
  project.close();
  const QByteArray other = QFile::encodeName(path + QStringLiteral(".other"));
  WriteFile(QFile::decodeName(other), bytes);
  if (::rename(other.constData(), QFile::encodeName(path).constData()) != 0) return {};
  return bytes;
}

// Another client of the user saves the open project meanwhile (its own
// file put in place by a rename, with a package of its own in the data
// folder): Save asks before replacing it. No keeps every file as the other
// client left it and the edit unsaved; Yes saves over it. A save where
// nothing else wrote asks nothing.
TEST_F(SavedCapture, SaveAsksBeforeReplacingAProjectAnotherClientSavedMeanwhile) {
  ASSERT_TRUE(Open());
  ActAsUser();
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "Yes" : "No");
    CutOneFace();
    ASSERT_FALSE(SaveAsAnotherClient(m_project).isEmpty());
    WriteFile(m_data + QStringLiteral("/other-client.pkg"), "its package");
    const auto before = FilesUnder(m_folder);
    QStringList asked;
    m_modals.noted.clear();
    m_modals.answer = [&](QDialog* dialog) {
      auto* box = qobject_cast<QMessageBox*>(dialog);
      if (!box || dialog->windowTitle() != QStringLiteral("Saving...")) return false;
      asked << box->text();
      box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
      return true;
    };
    ASSERT_TRUE(TriggerMenuEntry(window->GetFileMenu(), QStringLiteral("Save")));
    m_modals.answer = nullptr;
    EXPECT_EQ(asked.join(u',').toStdString(),
              "Bowl.3dp was changed on disk since it was opened or saved here (by another window or program).\n"
              "Do you want to replace it? Its changes will be lost.");
    EXPECT_EQ(m_modals.noted.join(u',').toStdString(), "");
    if (!replace) {
      EXPECT_EQ(Listing(FilesUnder(m_folder)), Listing(before)) << "the other client's files are as it left them";
      EXPECT_TRUE(Db()->IsModified());
      EXPECT_EQ(Title(), QStringLiteral("Bowl*"));
    } else {
      EXPECT_FALSE(Db()->IsModified());
      EXPECT_NE(Listing(FilesUnder(m_folder)), Listing(before));
    }
  }
  // Saved here last: the next save asks nothing.
  CutOneFace();
  m_modals.noted.clear();
  ASSERT_TRUE(TriggerMenuEntry(window->GetFileMenu(), QStringLiteral("Save")));
  EXPECT_EQ(m_modals.noted.join(u',').toStdString(), "");
  EXPECT_FALSE(Db()->IsModified());
}

// A computed result opens in place of its capture with the project path
// emptied (the wizard's local run): the save under the document's name still
// asks when another client saved the file since the open.
TEST_F(SavedCapture, SaveOfAResultOpenedInPlaceAsksBeforeReplacingAnotherClientsSave) {
  ASSERT_TRUE(Open());
  m_handler->SetProjectPath(CdnString());
  ActAsUser();
  CutOneFace();
  const QByteArray theirs = SaveAsAnotherClient(m_project);
  ASSERT_FALSE(theirs.isEmpty());
  QStringList asked;
  m_modals.answer = [&](QDialog* dialog) {
    auto* box = qobject_cast<QMessageBox*>(dialog);
    if (!box || dialog->windowTitle() != QStringLiteral("Saving...")) return false;
    asked << box->text();
    box->button(QMessageBox::No)->click();
    return true;
  };
  ASSERT_TRUE(TriggerMenuEntry(window->GetFileMenu(), QStringLiteral("Save")));
  m_modals.answer = nullptr;
  EXPECT_EQ(asked.size(), 1);
  EXPECT_TRUE(Db()->IsModified());
  QFile project(m_project);
  ASSERT_TRUE(project.open(QIODevice::ReadOnly));
  EXPECT_EQ(project.readAll(), theirs) << "the other client's project is as it left it";
}

TEST_F(SavedCapture, SaveAsIntoAFolderThatCannotBeWrittenKeepsTheDocumentsName) {
  const QString locked = m_scratch.path() + QStringLiteral("/locked");
  ASSERT_TRUE(QDir().mkpath(locked));
  ASSERT_EQ(::chown(QFile::encodeName(locked).constData(), m_uid, m_gid), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
  ASSERT_TRUE(Open());
  ActAsUser();
  CutOneFace();
  const auto before = FilesUnder(m_folder);
  // The name goes into the dialog's file name field as typed, then Save.
  // QFileDialog::selectFile() leaves that field alone while it has the
  // keyboard focus, which it has whenever the display activates the dialog
  // before the first look, and Save with the field empty only opens the
  // folder again. A file dialog still up after Save is written down and
  // cancelled like any other.
  int answers = 0;
  QString titleWhileUp;
  m_modals.answer = [&](QDialog* dialog) {
    if (qobject_cast<QMessageBox*>(dialog) && titleWhileUp.isEmpty()) titleWhileUp = Title();
    auto* files = qobject_cast<QFileDialog*>(dialog);
    auto* name = files ? files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!name || answers++ > 0) return false;
    name->setText(locked + QStringLiteral("/copy.3dp"));
    static_cast<QDialog*>(files)->accept();
    return true;
  };
  ASSERT_TRUE(TriggerMenuEntry(window->GetFileMenu(), QStringLiteral("Save As...")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !m_modals.noted.isEmpty(); }, kHangGuardMs));
  m_modals.answer = nullptr;
  EXPECT_EQ(m_modals.noted, QStringList{QStringLiteral("Zelvo Pindle|copy.3dp: The folder ") + locked +
                                        QStringLiteral(" cannot be written. Please choose another folder.")});
  EXPECT_EQ(QDir(locked).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
  EXPECT_EQ(Listing(FilesUnder(m_folder)), Listing(before));
  EXPECT_EQ(Kernel()->GetDocumentName().ToQString(), m_project);
  EXPECT_TRUE(Db()->IsModified());
  EXPECT_EQ(titleWhileUp, QStringLiteral("Bowl*")) << "the project's name while the box is up, not the unwritten one";
  EXPECT_EQ(Title(), QStringLiteral("Bowl*"));
  EXPECT_EQ(CloseQuestion(), QStringLiteral("Do you want to save the changes to Bowl.3dp?"));
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
}

// An automatic point, as a computed capture has them: a save then stores
// their colours in a side file of the data folder too.
void AddAutomaticPoint(CdnDatabase& database) {
  auto* point = new CdnLocator;
  point->SetPosition(CdnVect3<double>{0.1, 0.2, 0.3});
  point->origin = CdnLocator::AutoMatched;
  database.AddLocator(point, false);
}

QStringList EntriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// File > Save As... onto a link another user planted in a sticky shared
// folder (as /tmp is), leading to a file of the user's: the save's own box
// refuses it before anything asks whether to replace the file (a question
// is answered Yes, as the user would); nothing is written through the link
// or beside it (no data folder, no side file), and the document keeps its
// name and its changes.
TEST_F(SavedCapture, SaveAsOntoAnotherUsersLinkIsRefusedBeforeAnyQuestionAndLeavesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  const QString shared = m_scratch.path() + QStringLiteral("/shared");
  const QString victim = m_folder + QStringLiteral("/notes.txt");
  WriteFile(victim, "mine\n");
  ASSERT_EQ(::chown(QFile::encodeName(victim).constData(), m_uid, m_gid), 0);
  const QString link = shared + QStringLiteral("/proj.3dp");
  ASSERT_NO_FATAL_FAILURE(PlantOthersLink(victim, link));
  ASSERT_TRUE(Open());
  AddAutomaticPoint(*Db());
  ActAsUser();
  CutOneFace();
  const auto before = FilesUnder(m_folder);
  const QStringList questions = SaveAsTypedName(link);
  EXPECT_EQ(questions.join(QLatin1Char('|')).toStdString(), "") << "no question for a name the save refuses";
  EXPECT_EQ(m_modals.noted,
            QStringList{QStringLiteral("Zelvo Pindle|proj.3dp: The project could not be saved.\n") + link +
                        QStringLiteral(": a link of another user in a shared folder; not written through")});
  EXPECT_EQ(EntriesOf(shared).join(QLatin1Char(' ')).toStdString(), "proj.3dp") << "no data folder, no side file";
  EXPECT_EQ(QFileInfo(link).symLinkTarget(), victim);
  EXPECT_EQ(ReadFile(victim), QByteArray("mine\n"));
  EXPECT_EQ(Listing(FilesUnder(m_folder)), Listing(before));
  EXPECT_EQ(Kernel()->GetDocumentName().ToQString(), m_project);
  EXPECT_TRUE(Db()->IsModified());
  EXPECT_EQ(Title(), QStringLiteral("Bowl*"));
}

// File > Save As... of an edited capture onto a name whose data folder is
// another user's link in a sticky shared folder, leading to a folder of the
// user's: the save's box names the link and why it was refused, without the
// advice about rights, space and recalculating the mesh, which does not
// apply; nothing is written through the link or beside it.
TEST_F(SavedCapture, SaveAsOntoAnotherUsersDataFolderLinkNamesTheLinkAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  const QString shared = m_scratch.path() + QStringLiteral("/shared");
  const QString victim = m_folder + QStringLiteral("/mine");
  ASSERT_TRUE(QDir().mkpath(victim));
  ASSERT_EQ(::chown(QFile::encodeName(victim).constData(), m_uid, m_gid), 0);
  const QString link = shared + QStringLiteral("/r");
  ASSERT_NO_FATAL_FAILURE(PlantOthersLink(victim, link));
  ASSERT_TRUE(Open());
  ActAsUser();
  CutOneFace();
  EXPECT_EQ(SaveAsTypedName(shared + QStringLiteral("/r.3dp")), QStringList()) << "no question for a refused name";
  EXPECT_EQ(m_modals.noted.join(QLatin1Char('|')).toStdString(),
            (QStringLiteral("Zelvo Pindle|r.3dp: The project could not be saved.\n") + link +
             QStringLiteral(": a link of another user in a shared folder; not written through"))
                .toStdString());
  EXPECT_EQ(EntriesOf(shared).join(QLatin1Char(' ')).toStdString(), "r") << "no project file";
  EXPECT_EQ(EntriesOf(victim), QStringList()) << "nothing through the link";
  EXPECT_EQ(Kernel()->GetDocumentName().ToQString(), m_project);
  EXPECT_TRUE(Db()->IsModified());
}

// File > Save As... onto a project of the user's that is there already:
// the program asks once whether to replace it, naming it. Yes writes it;
// No brings the dialog back (then cancelled) and the file stays as it was.
TEST_F(SavedCapture, SaveAsOntoAnExistingProjectAsksOnceWhetherToReplaceIt) {
  ASSERT_TRUE(Open());
  ActAsUser();
  const struct {
    const char* name;
    QMessageBox::StandardButton answer;
  } cases[] = {{"answered No", QMessageBox::No}, {"answered Yes", QMessageBox::Yes}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString existing = m_folder + QStringLiteral("/Old%1.3dp").arg(++n);
    WriteFile(existing, "an older project");
    QStringList questions;
    int dialogs = 0;
    m_modals.noted.clear();
    m_modals.answer = [&](QDialog* dialog) {
      if (auto* box = qobject_cast<QMessageBox*>(dialog); box && box->text().contains(QStringLiteral("exists"))) {
        questions << box->windowTitle() + QLatin1Char('|') + box->text();
        box->button(c.answer)->click();
        return true;
      }
      auto* files = qobject_cast<QFileDialog*>(dialog);
      auto* name = files ? files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
      if (!name) return false;
      if (dialogs++ > 0) {
        static_cast<QDialog*>(files)->reject();
        return true;
      }
      name->setText(existing);
      QMetaObject::invokeMethod(static_cast<QDialog*>(files), &QDialog::accept, Qt::QueuedConnection);
      return true;
    };
    ASSERT_TRUE(TriggerMenuEntry(window->GetFileMenu(), QStringLiteral("Save As...")));
    m_modals.answer = nullptr;
    EXPECT_EQ(questions,
              QStringList{QStringLiteral("Saving...|Old%1.3dp already exists.\nDo you want to replace it?").arg(n)});
    EXPECT_EQ(m_modals.noted, QStringList());
    const bool replaced = c.answer == QMessageBox::Yes;
    EXPECT_EQ(dialogs, replaced ? 1 : 2);
    EXPECT_EQ(ReadFile(existing) == QByteArray("an older project"), !replaced);
    EXPECT_EQ(Kernel()->GetDocumentName().ToQString(), replaced ? existing : m_project);
  }
  m_user.reset();
  // The replaced project opens with its mesh.
  const int triangles = Mesh()->GetTriangleCount();
  m_handler->NewProject(false);
  m_project = m_folder + QStringLiteral("/Old2.3dp");
  ASSERT_TRUE(Open());
  EXPECT_EQ(Mesh()->GetTriangleCount(), triangles);
}

// A save under another name that fails once its side files and texture
// images are stored (a folder of the user's holds the project's name, so
// the project file cannot be written): what the save stored goes again. A
// data folder or texture folder the save made goes with everything in it;
// one the user had keeps what was there, and only that. The texture keeps
// its image and its file name, and a later save writes it.
TEST_F(SavedCapture, AFailedSaveUnderAnotherNameRemovesOnlyWhatItMade) {
  const QString mine = m_scratch.path() + QStringLiteral("/mine");
  ASSERT_TRUE(QDir().mkpath(mine));
  ASSERT_EQ(::chown(QFile::encodeName(mine).constData(), m_uid, m_gid), 0);
  ASSERT_TRUE(Open());
  AddAutomaticPoint(*Db());
  // A textured material whose image is only in memory: each save exports it
  // into the project's texture folder <title>_TX.
  auto* texture = new CsgFileTexture(new CdnImageT<CdnColor>(4, 4, 1));
  Kernel()->Kernel().SceneGraph().AddObject(texture, false, false);
  auto* material = new CsgTexturableColorMaterial;
  material->SetName(CdnString(u"wall"));
  material->SetTexture(texture);
  Kernel()->Kernel().SceneGraph().AddMaterial(material);
  ActAsUser();
  CutOneFace();
  const auto photos = [](const QString& folder) {
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/raw")));
    WriteFile(folder + QStringLiteral("/notes.txt"), "mine\n");
    WriteFile(folder + QStringLiteral("/raw/IMG_0001.jpg"), "jpg");
  };
  const struct {
    const char* name;
    std::function<void(const QString& folder)> fill;      // empty: no data folder before the save
    std::function<void(const QString& folder)> textures;  // empty: no texture folder before the save
  } cases[] = {
      {"no data folder", nullptr, nullptr},
      {"the user's folder with a note and a folder of photos", photos, nullptr},
      {"the user's texture folder with a file of theirs", nullptr,
       [](const QString& folder) {
         ASSERT_TRUE(QDir().mkpath(folder));
         WriteFile(folder + QStringLiteral("/wall.txt"), "mine\n");
       }},
      {"the user's texture folder with a file at the texture's name", nullptr,
       [](const QString& folder) {
         ASSERT_TRUE(QDir().mkpath(folder));
         WriteFile(folder + QStringLiteral("/wall.png"), "mine\n");
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_modals.noted.clear();
    const QString title = QStringLiteral("Copy%1").arg(++n);
    const QString project = mine + QLatin1Char('/') + title + QStringLiteral(".3dp");
    const QString data = mine + QLatin1Char('/') + title;
    const QString textures = data + QStringLiteral("_TX");
    ASSERT_TRUE(QDir().mkpath(project));
    if (c.fill) c.fill(data);
    if (c.textures) c.textures(textures);
    const auto before = FilesUnder(mine);
    const QStringList entriesBefore = EntriesOf(data);
    // Saved under another name as File > Save New Version saves.
    EXPECT_FALSE(m_handler->SaveProject(false, project, 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_modals.noted.isEmpty(); }, kHangGuardMs));
    ASSERT_EQ(m_modals.noted.size(), 1) << m_modals.noted.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(m_modals.noted[0].startsWith(QStringLiteral("Zelvo Pindle|") + title +
                                             QStringLiteral(".3dp: The project could not be saved.\n")))
        << m_modals.noted[0].toStdString();
    // Refused at the project file, once the side files were stored.
    EXPECT_TRUE(m_modals.noted[0].contains(QStringLiteral("Is a directory"))) << m_modals.noted[0].toStdString();
    EXPECT_EQ(QFileInfo::exists(data), bool(c.fill));
    EXPECT_EQ(EntriesOf(data).join(QLatin1Char(' ')).toStdString(), entriesBefore.join(QLatin1Char(' ')).toStdString());
    EXPECT_EQ(QFileInfo::exists(textures), bool(c.textures));
    EXPECT_EQ(Listing(FilesUnder(mine)), Listing(before));
    EXPECT_EQ(Kernel()->GetDocumentName().ToQString(), m_project);
    EXPECT_TRUE(Db()->IsModified());
    EXPECT_EQ(texture->GetFileName().ToQString().toStdString(), "")
        << "the texture names no file the failed save wrote";
    EXPECT_NE(texture->GetImage(), nullptr);
  }
  // The texture's image is still there to be saved.
  m_modals.noted.clear();
  const QString saved = mine + QStringLiteral("/Saved.3dp");
  ASSERT_TRUE(m_handler->SaveProject(false, saved, 0)) << m_modals.noted.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(texture->GetFileName().ToQString(), mine + QStringLiteral("/Saved_TX/wall.png"));
  EXPECT_TRUE(QFileInfo(mine + QStringLiteral("/Saved_TX/wall.png")).isFile());
}

// The file texture of the material of that name; null when there is none.
CsgFileTexture* TextureOfMaterial(CdnDatabase* database, const char16_t* name) {
  if (!database) return nullptr;
  for (auto it = database->GetMaterialIterator(); !it.IsDone(); it.Next())
    if (auto* material = dynamic_cast<CsgTexturableColorMaterial*>(it.Current());
        material && material->GetName() == CdnString(name))
      return dynamic_cast<CsgFileTexture*>(material->GetTexturableColor().GetTexture());
  return nullptr;
}

// A textured material whose image is only in memory, added to the scene.
CsgFileTexture* AddTexturedMaterial(CfcEditorKernel* kernel, const char16_t* name, int width, int height) {
  auto* texture = new CsgFileTexture(new CdnImageT<CdnColor>(width, height, 1));
  kernel->Kernel().SceneGraph().AddObject(texture, false, false);
  auto* material = new CsgTexturableColorMaterial;
  material->SetName(CdnString(name));
  material->SetTexture(texture);
  kernel->Kernel().SceneGraph().AddMaterial(material);
  return texture;
}

// The project's texture folder <title>_TX is the program's by its name only:
// a save replaces there only the texture's own file or one a save wrote
// there. A file of the user's at a texture's name, there before the first
// save or the second, keeps its bytes through both saves: the texture goes
// under the next free name with "~" before the extension, which the saved
// project names and which the reopened project shows. Each case is saved
// under a name of its own (as Save New Version saves), reopened, its
// texture's image replaced, and saved again with File > Save.
TEST_F(SavedCapture, TheUsersFileInTheTextureFolderKeepsItsBytes) {
  ASSERT_TRUE(Open());
  AddTexturedMaterial(Kernel(), u"wall", 4, 4);
  const auto mine = [](const QString& file) { WriteFile(file, "mine"); };
  const struct {
    const char* name;
    std::function<void(const QString& textures)> beforeFirst;   // empty: no texture folder before the first save
    std::function<void(const QString& textures)> beforeSecond;  // after the reopen
    std::map<std::u16string, QString> files;                    // material -> its texture's file name after both saves
    QStringList users;                                          // the user's files in the texture folder
  } cases[] = {
      {"a file of the user's at the texture's name before the first save",
       [&](const QString& textures) {
         ASSERT_TRUE(QDir().mkpath(textures));
         mine(textures + QStringLiteral("/wall.png"));
       },
       nullptr,
       {{u"wall", QStringLiteral("wall~.png")}},
       {QStringLiteral("wall.png")}},
      {"the texture's own file from the first save", nullptr, nullptr, {{u"wall", QStringLiteral("wall.png")}}, {}},
      {"a file of the user's at a new texture's name before the second save",
       nullptr,
       [&](const QString& textures) {
         mine(textures + QStringLiteral("/roof.png"));
         AddTexturedMaterial(Kernel(), u"roof", 3, 3);
       },
       {{u"wall", QStringLiteral("wall.png")}, {u"roof", QStringLiteral("roof~.png")}},
       {QStringLiteral("roof.png")}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_modals.noted.clear();
    const QString title = QStringLiteral("Textured%1").arg(++n);
    const QString project = m_folder + QLatin1Char('/') + title + QStringLiteral(".3dp");
    const QString textures = m_folder + QLatin1Char('/') + title + QStringLiteral("_TX");
    ASSERT_NE(TextureOfMaterial(Db(), u"wall"), nullptr);
    const int saved = TextureOfMaterial(Db(), u"wall")->GetImage()->GetWidth();
    const int replaced = 5 + n;
    ActAsUser();
    if (c.beforeFirst) c.beforeFirst(textures);
    ASSERT_TRUE(m_handler->SaveProject(false, project, 0)) << m_modals.noted.join(QLatin1Char('\n')).toStdString();
    m_user.reset();
    m_handler->NewProject(false);
    m_project = project;
    ASSERT_TRUE(Open());
    CsgFileTexture* wall = TextureOfMaterial(Db(), u"wall");
    ASSERT_NE(wall, nullptr);
    ASSERT_NE(wall->GetImage(), nullptr);
    EXPECT_EQ(wall->GetImage()->GetWidth(), saved);
    // The image changed since (as a texture reloaded from an edited file).
    Kernel()->Kernel().Texture().ReplaceTextureImage(wall->GetId(), new CdnImageT<CdnColor>(replaced, 2, 1));
    ActAsUser();
    if (c.beforeSecond) c.beforeSecond(textures);
    ASSERT_TRUE(TriggerMenuEntry(window->GetFileMenu(), QStringLiteral("Save")));
    m_user.reset();
    EXPECT_EQ(m_modals.noted, QStringList());
    // The saved project names each texture's file.
    const QString text = computed_capture::ProjectText(project);
    for (const auto& [material, file] : c.files)
      EXPECT_EQ(text.count(QStringLiteral("img=\"") + title + QStringLiteral("_TX/") + file + QLatin1Char('"')), 1)
          << file.toStdString();
    for (const QString& file : c.users)
      EXPECT_EQ(ReadFile(textures + QLatin1Char('/') + file), QByteArray("mine")) << file.toStdString();
    // Reopened, the project shows its own textures.
    m_handler->NewProject(false);
    ASSERT_TRUE(Open());
    for (const auto& [material, file] : c.files) {
      SCOPED_TRACE(file.toStdString());
      CsgFileTexture* texture = TextureOfMaterial(Db(), material.c_str());
      ASSERT_NE(texture, nullptr);
      EXPECT_EQ(QFileInfo(texture->GetFileName().ToQString()).absoluteFilePath(),
                QFileInfo(textures + QLatin1Char('/') + file).absoluteFilePath());
      ASSERT_NE(texture->GetImage(), nullptr);
      EXPECT_EQ(texture->GetImage()->GetWidth(), material == u"wall" ? replaced : 3);
    }
    QStringList named;
    for (const auto& [material, file] : c.files)
      named << file;
    QStringList expected = named + c.users;
    expected.sort();
    EXPECT_EQ(QDir(textures).entryList(QDir::Files, QDir::Name), expected);
  }
}

// Writes a project file as the program does: UTF-16 text, compressed with
// gzip.
bool WriteProjectText(const QString& path, const QString& text) {
  const QString marked = QChar(0xfeff) + text;
  QProcess gzip;
  gzip.setStandardOutputFile(path);
  gzip.start(QStringLiteral("gzip"), {QStringLiteral("-c")});
  if (!gzip.waitForStarted()) return false;
  gzip.write(reinterpret_cast<const char*>(marked.utf16()), marked.size() * 2);
  gzip.closeWriteChannel();
  return gzip.waitForFinished(120000) && gzip.exitStatus() == QProcess::NormalExit && gzip.exitCode() == 0;
}

// What the material "wall" of a project's text holds, on one line.
QString WallMaterialOf(const QString& text) {
  static const QRegularExpression material(QStringLiteral("<MTL [^>]*n=\"wall\"[^>]*>(.*?)</MTL>"),
                                           QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpressionMatch found = material.match(text);
  return found.hasMatch() ? found.captured(1).simplified() : QStringLiteral("(no material)");
}

// A project the user wrote by hand: a board of two faces takes the material
// "wall", whose texture is a JPEG of the user's in the project's texture
// folder. A material holds a colour or a texture map. One holding a texture
// map alone shows its texture, and File > Save keeps a texture map naming a
// file of the image (the user's JPEG keeping its bytes), which the reopened
// project shows, also with a colour after the map; one whose file is gone
// is looked for, and the save keeps naming it. One whose colour comes before
// its texture map keeps the colour:
// the open says so, naming the project's file, the material and the image,
// and that a save writes the colour alone, before the save does so.
TEST_F(SavedCapture, AHandWrittenMaterialsTextureIsShownOrItsAbsenceSaid) {
  const QString textures = m_folder + QStringLiteral("/Bowl_TX");
  ASSERT_TRUE(QDir().mkpath(textures));
  QImage image(256, 256, QImage::Format_RGB32);
  image.fill(QColor(200, 60, 20));
  const QString jpeg = textures + QStringLiteral("/wall.jpg");
  ASSERT_TRUE(image.save(jpeg, "JPEG"));
  const QByteArray jpegBytes = ReadFile(jpeg);
  ASSERT_TRUE(ChownTree(textures, m_uid, m_gid));
  const QString original = computed_capture::ProjectText(m_project);
  ASSERT_TRUE(original.contains(QStringLiteral("</DNML>")));
  const QString board = QStringLiteral(
      "<SOBJ i=\"900\" n=\"board\">\n<MESH>\n<V x=\"-2\" y=\"-2\" z=\"-3\"/>\n<V x=\"2\" y=\"-2\" z=\"-3\"/>\n"
      "<V x=\"2\" y=\"2\" z=\"-3\"/>\n<V x=\"-2\" y=\"2\" z=\"-3\"/>\n<TC u=\"0\" v=\"0\"/>\n<TC u=\"1\" v=\"0\"/>\n"
      "<TC u=\"1\" v=\"1\"/>\n<TC u=\"0\" v=\"1\"/>\n<F v=\"1 2 3\" t=\"1 2 3\"/>\n<F v=\"1 3 4\" t=\"1 3 4\"/>\n"
      "<MG m=\"77\" f=\"1-2\"/>\n</MESH>\n</SOBJ>\n");
  const QString product = CdnApplication::GetProductName().ToQString();
  const struct {
    const char* name;
    QString material;  // the MTL's children
    bool shown;        // the texture has its image
    QString said;      // what the open says; empty: nothing
    QString saved;     // the material after the save
  } cases[] = {
      {"a texture map alone", QStringLiteral("<MAP img=\"Bowl_TX/wall.jpg\"/>"), true, QString(),
       QStringLiteral("<MAP img=\"Bowl_TX/wall.png\"/>")},
      {"a photo's texture map by a full name", QStringLiteral("<MAP sl=\"1\" img=\"") + jpeg + QStringLiteral("\"/>"),
       true, QString(), QStringLiteral("<MAP img=\"Bowl_TX/wall.png\" sl=\"1\"/>")},
      {"a colour after the texture map",
       QStringLiteral("<MAP img=\"Bowl_TX/wall.jpg\"/>\n<C r=\"200\" g=\"200\" b=\"200\"/>"), true, QString(),
       QStringLiteral("<MAP img=\"Bowl_TX/wall.png\"/>")},
      {"a texture map whose file is gone", QStringLiteral("<MAP img=\"Bowl_TX/gone.jpg\"/>"), false,
       QStringLiteral("Looking for file gone.jpg|QFileDialog"), QStringLiteral("<MAP img=\"Bowl_TX/gone.jpg\"/>")},
      {"a colour before the texture map",
       QStringLiteral("<C r=\"200\" g=\"200\" b=\"200\"/>\n<MAP sl=\"1\" img=\"Bowl_TX/wall.jpg\"/>"), false,
       product + QLatin1Char('|') + m_project +
           QStringLiteral("\n\nPart of the 3D content of this file is damaged; what could not be read was left out:\n"
                          "- material \"wall\": its texture map (\"Bowl_TX/wall.jpg\") comes after its colour, and a "
                          "material holds one of the two: the texture is not shown, and saving the project writes "
                          "the material with its colour alone\n\nSaving the project keeps the meshes as they are "
                          "now."),
       QStringLiteral("<C r=\"200\" g=\"200\" b=\"200\"/>")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_modals.noted.clear();
    QString text = original;
    text.insert(text.lastIndexOf(QStringLiteral("</DNML>")),
                QStringLiteral("<MTL i=\"77\" n=\"wall\">\n") + c.material + QStringLiteral("\n</MTL>\n") + board);
    ASSERT_TRUE(WriteProjectText(m_project, text));
    ASSERT_EQ(::chown(QFile::encodeName(m_project).constData(), m_uid, m_gid), 0);
    ActAsUser();
    ASSERT_TRUE(Open());
    if (!c.said.isEmpty()) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return !m_modals.noted.isEmpty(); }, kHangGuardMs));
    }
    EXPECT_EQ(m_modals.noted.join(QLatin1Char('\n')).toStdString(), c.said.toStdString());
    CsgFileTexture* texture = TextureOfMaterial(Db(), u"wall");
    EXPECT_EQ(texture && texture->GetImage() && texture->GetImage()->GetWidth() == 256, c.shown);
    ASSERT_TRUE(TriggerMenuEntry(window->GetFileMenu(), QStringLiteral("Save")));
    EXPECT_EQ(m_modals.noted.join(QLatin1Char('\n')).toStdString(), c.said.toStdString()) << "the save says nothing";
    EXPECT_EQ(WallMaterialOf(computed_capture::ProjectText(m_project)).toStdString(), c.saved.toStdString());
    EXPECT_EQ(ReadFile(jpeg), jpegBytes) << "the user's image";
    if (c.shown) {
      // Reopened, the project shows the texture from the file it names.
      m_handler->NewProject(false);
      ASSERT_TRUE(Open());
      texture = TextureOfMaterial(Db(), u"wall");
      ASSERT_NE(texture, nullptr);
      EXPECT_EQ(QFileInfo(texture->GetFileName().ToQString()).absoluteFilePath(),
                QFileInfo(textures + QStringLiteral("/wall.png")).absoluteFilePath());
      ASSERT_NE(texture->GetImage(), nullptr);
      EXPECT_EQ(texture->GetImage()->GetWidth(), 256);
    }
    m_user.reset();
    m_handler->NewProject(false);
    for (const char* written : {"/wall.png", "/.dn-textures"})
      QFile::remove(textures + QLatin1String(written));
  }
}

// A face cut right after the project opens: the title has its "*" while
// the "Mesh Editing" box is up, the faces being gone already.
TEST_F(SavedCapture, ACutFaceMarksTheTitleWhileTheMeshEditingBoxIsUp) {
  ASSERT_TRUE(Open());
  ASSERT_EQ(Title(), QStringLiteral("Bowl"));
  QString titleWhileUp;
  m_modals.answer = [&](QDialog* dialog) {
    if (dialog->windowTitle() == QStringLiteral("Mesh Editing") && titleWhileUp.isEmpty()) titleWhileUp = Title();
    return false;
  };
  // The box is shown (its "do not show again" not ticked).
  editor_window_fixture::SetTestSetting(QStringLiteral("ADT_UI"), QStringLiteral("DoNotShowAgain/MeshModifFirst"),
                                        true);
  CutOneFace();
  m_modals.answer = nullptr;
  EXPECT_EQ(titleWhileUp, QStringLiteral("Bowl*"));
  EXPECT_EQ(Title(), QStringLiteral("Bowl*"));
}

// The new package cannot be stored: the data folder cannot be written, or
// its file system is full.
class MeshPackageNotStored : public SavedCapture, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    m_wantFullDisk = GetParam();
    SavedCapture::SetUp();
  }
};

TEST_P(MeshPackageNotStored, FailsTheSaveWithTheReasonAndKeepsThePreviousFiles) {
  const bool fullDisk = GetParam();
  if (fullDisk && m_mount.isEmpty())
    GTEST_SKIP() << "no small file system can be mounted here (mount needs root with CAP_SYS_ADMIN)";
  ASSERT_TRUE(Open());
  const int triangles = Mesh()->GetTriangleCount();
  if (fullDisk)
    ASSERT_TRUE(FillFileSystem());
  else
    ASSERT_EQ(::chmod(QFile::encodeName(m_data).constData(), 0555), 0);
  ActAsUser();
  CutOneFace();
  const auto before = FilesUnder(m_folder);
  ASSERT_TRUE(TriggerMenuEntry(window->GetFileMenu(), QStringLiteral("Save")));
  // The project's own message comes last.
  const QString unsaved = QStringLiteral("Zelvo Pindle|Bowl.3dp: The project could not be saved.\n");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !m_modals.noted.isEmpty() && m_modals.noted.last().startsWith(unsaved); },
                              kHangGuardMs));
  // The user hears why, from the mesh's and from the project's save.
  const QString reason = fullDisk ? QStringLiteral("No space left on device") : QStringLiteral("ermission denied");
  ASSERT_FALSE(m_modals.noted.isEmpty());
  EXPECT_TRUE(m_modals.noted.last().startsWith(unsaved)) << m_modals.noted.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(m_modals.noted.last().contains(m_data)) << m_modals.noted.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(m_modals.noted.join(QLatin1Char('\n')).contains(reason))
      << m_modals.noted.join(QLatin1Char('\n')).toStdString();
  EXPECT_FALSE(m_modals.noted.join(QLatin1Char('\n')).contains(QStringLiteral("Read Only")));
  EXPECT_EQ(Listing(FilesUnder(m_folder)), Listing(before)) << "no new package, the previous files intact";
  EXPECT_TRUE(Db()->IsModified());
  EXPECT_EQ(Title(), QStringLiteral("Bowl*"));

  // The previous project opens with its mesh.
  m_user.reset();
  ::chmod(QFile::encodeName(m_data).constData(), 0755);
  if (fullDisk) QFile::remove(m_mount + QStringLiteral("/filler"));
  m_modals.noted.clear();
  Db()->NotifyChanged(false);
  m_handler->NewProject(false);
  ASSERT_TRUE(Open());
  EXPECT_EQ(Mesh()->GetTriangleCount(), triangles);
  EXPECT_EQ(m_modals.noted, QStringList());
}

INSTANTIATE_TEST_SUITE_P(DataFolder, MeshPackageNotStored, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "FullFileSystem" : "Unwritable");
                         });

// The unedited capture saved under another name as File > Save New Version
// does: the new project's data folder holds its package and it opens with
// its mesh.
TEST_F(SavedCapture, SavedUnderAnotherNameTheProjectKeepsItsMesh) {
  ASSERT_TRUE(Open());
  const int triangles = Mesh()->GetTriangleCount();
  ActAsUser();
  const QString copy = m_folder + QStringLiteral("/Bowl_v0001.3dp");
  ASSERT_TRUE(m_handler->SaveProject(false, copy, 0));
  m_user.reset();
  EXPECT_EQ(m_modals.noted, QStringList());
  EXPECT_EQ(Kernel()->GetDocumentName().ToQString(), copy);
  m_handler->NewProject(false);
  m_project = copy;
  ASSERT_TRUE(Open());
  EXPECT_EQ(Mesh()->GetTriangleCount(), triangles);
  EXPECT_EQ(m_modals.noted, QStringList()) << "no missing mesh";
}

// The project the command handler names is the file last written: after
// File > Save As..., File > Save and Save New Version it is the new
// file, never the one first opened.
TEST_F(SavedCapture, EverySaveMakesTheWrittenFileTheHandlersProject) {
  ASSERT_TRUE(Open());
  EXPECT_EQ(m_handler->GetProjectPath().ToQString(), m_project);
  ActAsUser();
  const QString second = m_folder + QStringLiteral("/Second.3dp");
  int answers = 0;
  m_modals.answer = [&](QDialog* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    auto* name = files ? files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!name || answers++ > 0) return false;
    name->setText(second);
    static_cast<QDialog*>(files)->accept();
    return true;
  };
  ASSERT_TRUE(TriggerMenuEntry(window->GetFileMenu(), QStringLiteral("Save As...")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(second); }, kHangGuardMs));
  m_modals.answer = nullptr;
  ASSERT_TRUE(QFileInfo::exists(second)) << m_modals.noted.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(Kernel()->GetDocumentName().ToQString(), second);
  EXPECT_EQ(m_handler->GetProjectPath().ToQString(), second);
  CutOneFace();
  ASSERT_TRUE(TriggerMenuEntry(window->GetFileMenu(), QStringLiteral("Save")));
  EXPECT_EQ(m_handler->GetProjectPath().ToQString(), second);
  m_handler->ExecuteCommand(kCmdSaveNewVersion, -1);
  const QString version = m_folder + QStringLiteral("/Second_v0001.3dp");
  EXPECT_TRUE(QFileInfo::exists(version));
  EXPECT_EQ(m_handler->GetProjectPath().ToQString(), version);
  EXPECT_EQ(m_modals.noted, QStringList());
  m_handler->NewProject(false);
  EXPECT_EQ(m_handler->GetProjectPath().ToQString(), QString());
}

// Moving a project into the working folder (a job given up, the "~" copy of
// a key-point result at the next save) takes along the folder of its name
// only when it is the data folder the program wrote: its files are named by
// the key of their bytes. A folder of the user's with that name, or a data
// folder the user put a file of his own into, stays with every file in it.
TEST_F(SavedCapture, MovingAProjectAwayTakesOnlyTheDataFolderTheProgramWrote) {
  ASSERT_TRUE(Open());
  ActAsUser();
  const QString working = window->GetWorkingFolder();
  ASSERT_FALSE(working.isEmpty());
  const QStringList stored = QDir(m_data).entryList(QDir::Files);
  ASSERT_FALSE(stored.isEmpty());
  for (const QString& name : stored)
    ASSERT_TRUE(IsContentKeyName(name)) << name.toStdString();
  const QString photos = m_folder + QStringLiteral("/photos");
  ASSERT_TRUE(QDir().mkpath(photos));
  const struct {
    const char* name;
    std::function<void(const QString& folder)> fill;
    bool moved;
  } cases[] = {
      {"the stored data folder",
       [&](const QString& folder) {
         for (const QString& name : stored)
           QFile::copy(m_data + QLatin1Char('/') + name, folder + QLatin1Char('/') + name);
       },
       true},
      {"the user's photos", [](const QString& folder) { WriteFile(folder + QStringLiteral("/IMG_0001.jpg"), "jpg"); },
       false},
      {"stored files and a note of the user's",
       [&](const QString& folder) {
         QFile::copy(m_data + QLatin1Char('/') + stored.first(), folder + QLatin1Char('/') + stored.first());
         WriteFile(folder + QStringLiteral("/notes.txt"), "mine");
       },
       false},
      {"a file named like a key that holds other bytes",
       [](const QString& folder) {
         WriteFile(folder + QStringLiteral("/0123456789abcdef0123456789abcdef01234567"), "not this key");
       },
       false},
      {"a sub-folder of the user's",
       [](const QString& folder) {
         QDir().mkpath(folder + QStringLiteral("/raw"));
         WriteFile(folder + QStringLiteral("/raw/IMG_0002.jpg"), "jpg");
       },
       false},
      {"an empty folder", [](const QString&) {}, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString title = QStringLiteral("Job%1").arg(++n);
    const QString project = m_folder + QLatin1Char('/') + title + QStringLiteral(".3dp");
    const QString folder = m_folder + QLatin1Char('/') + title;
    WriteFile(project, "project");
    ASSERT_TRUE(QDir().mkpath(folder));
    c.fill(folder);
    const auto before = FilesUnder(folder);
    m_handler->SetProjectPath(CdnString(project));
    m_handler->MoveProjectToWorkingDir(CdnString(project));
    EXPECT_EQ(m_handler->GetProjectPath().ToQString(), QString());
    EXPECT_FALSE(QFileInfo::exists(project));
    EXPECT_TRUE(QFileInfo::exists(working + QLatin1Char('/') + title + QStringLiteral(".3dp")));
    EXPECT_EQ(QFileInfo::exists(folder), !c.moved);
    EXPECT_EQ(QFileInfo::exists(working + QLatin1Char('/') + title), c.moved);
    EXPECT_EQ(Listing(FilesUnder(c.moved ? working + QLatin1Char('/') + title : folder)), Listing(before));
  }
  // A link with the project's name stays a link, and the folder it points
  // to keeps its files, even when they look stored.
  const QString linked = m_folder + QStringLiteral("/Linked.3dp");
  WriteFile(linked, "project");
  for (const QString& name : stored)
    QFile::copy(m_data + QLatin1Char('/') + name, photos + QLatin1Char('/') + name);
  ASSERT_TRUE(QFile::link(photos, m_folder + QStringLiteral("/Linked")));
  const auto before = FilesUnder(photos);
  m_handler->MoveProjectToWorkingDir(CdnString(linked));
  EXPECT_TRUE(QFileInfo(m_folder + QStringLiteral("/Linked")).isSymLink());
  EXPECT_FALSE(QFileInfo::exists(working + QStringLiteral("/Linked")));
  EXPECT_EQ(Listing(FilesUnder(photos)), Listing(before));
}

// The unedited capture saved under another name on its full file system:
// the package carried into the new data folder does not fit, and nothing of
// the new project is left.
class FullFileSystem : public SavedCapture {
protected:
  void SetUp() override {
    m_wantFullDisk = true;
    SavedCapture::SetUp();
  }
};

TEST_F(FullFileSystem, SavingUnderAnotherNameLeavesNothingOfTheNewProject) {
  if (m_mount.isEmpty()) GTEST_SKIP() << "no small file system can be mounted here (mount needs CAP_SYS_ADMIN)";
  ASSERT_TRUE(Open());
  ASSERT_TRUE(FillFileSystem());
  const auto before = FilesUnder(m_mount);
  ActAsUser();
  const QString copy = m_folder + QStringLiteral("/copy.3dp");
  // Saved under another name as File > Save New Version saves.
  EXPECT_FALSE(m_handler->SaveProject(false, copy, 0));
  const QString unsaved = QStringLiteral("Zelvo Pindle|copy.3dp: The project could not be saved.\n");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !m_modals.noted.isEmpty() && m_modals.noted.last().startsWith(unsaved); },
                              kHangGuardMs));
  ASSERT_FALSE(m_modals.noted.isEmpty());
  EXPECT_TRUE(m_modals.noted.last().startsWith(unsaved)) << m_modals.noted.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(m_modals.noted.join(QLatin1Char('\n')).contains(QStringLiteral("No space left on device")))
      << m_modals.noted.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(Listing(FilesUnder(m_mount)), Listing(before)) << "no file of the new project is left";
  EXPECT_EQ(Kernel()->GetDocumentName().ToQString(), m_project);
  EXPECT_EQ(Title(), QStringLiteral("Bowl"));
}

// The edited capture saved under another name on its full file system: the
// new package does not fit in the new data folder. One box says why, and
// the data folder the save made goes again.
TEST_F(FullFileSystem, AFailedSaveUnderAnotherNameSaysItOnceAndLeavesNoFolder) {
  if (m_mount.isEmpty()) GTEST_SKIP() << "no small file system can be mounted here (mount needs CAP_SYS_ADMIN)";
  ASSERT_TRUE(Open());
  ASSERT_TRUE(FillFileSystem());
  ActAsUser();
  CutOneFace();
  const auto before = FilesUnder(m_mount);
  const QString copy = m_folder + QStringLiteral("/proj.3dp");
  EXPECT_FALSE(m_handler->SaveProject(false, copy, 0));
  const QString unsaved = QStringLiteral("Zelvo Pindle|proj.3dp: The project could not be saved.\n");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !m_modals.noted.isEmpty(); }, kHangGuardMs));
  QTest::qWait(50);
  ASSERT_EQ(m_modals.noted.size(), 1) << m_modals.noted.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(m_modals.noted[0].startsWith(unsaved)) << m_modals.noted[0].toStdString();
  EXPECT_TRUE(m_modals.noted[0].contains(QStringLiteral("saving the mesh data"))) << m_modals.noted[0].toStdString();
  EXPECT_FALSE(QFileInfo::exists(m_folder + QStringLiteral("/proj"))) << "no empty data folder is left";
  EXPECT_EQ(Listing(FilesUnder(m_mount)), Listing(before));
  EXPECT_EQ(Kernel()->GetDocumentName().ToQString(), m_project);
}

TEST_F(SavedCapture, DamagedObjInThePackageIsReportedAndNothingChanges) {
  // The package the project names, its OBJ file cut in the middle of a face
  // list and given a face naming a vertex that does not exist.
  QStringList packages = QDir(m_data).entryList(QDir::Files);
  packages = packages.filter(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")));
  ASSERT_EQ(packages.size(), 1) << packages.join(QLatin1Char(' ')).toStdString();
  const QString package = m_data + QLatin1Char('/') + packages.first();
  QString unpacked;
  ASSERT_TRUE(ExtractMeshPackage(package, unpacked));
  {
    QFile obj(unpacked + QStringLiteral("/tex.obj"));
    ASSERT_TRUE(obj.open(QIODevice::ReadWrite));
    QByteArray text = obj.readAll();
    const int face = text.indexOf("\nf ");
    ASSERT_GT(face, 0);
    text.insert(face + 1, "f 1 2 999999\n");
    obj.resize(0);
    obj.write(text);
  }
  CdnPackFile pack;
  const std::string folder = CdnFsPath(CdnString(unpacked));
  pack.AddPattern(folder + "/*.mtl");
  pack.AddPattern(folder + "/tex*.jpg");
  pack.Add(folder + "/tex.obj");
  ASSERT_TRUE(pack.Write(CdnFsPath(CdnString(package)), true));
  const auto before = FilesUnder(m_folder);

  m_handler->OpenProject(CdnString(m_project), false, false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !m_modals.noted.isEmpty(); }, kHangGuardMs));
  ASSERT_EQ(m_modals.noted.size(), 1);
  EXPECT_TRUE(
      m_modals.noted[0].startsWith(QStringLiteral("Error Loading Mesh|An error occurred while loading the "
                                                  "project mesh")))
      << m_modals.noted[0].toStdString();
  // Named as the project's own file, not by the unpacked copy that goes at Quit.
  EXPECT_TRUE(
      m_modals.noted[0].contains(QStringLiteral("tex.obj in the mesh package ") + package + QStringLiteral(": line ")))
      << m_modals.noted[0].toStdString();
  EXPECT_FALSE(m_modals.noted[0].contains(unpacked)) << m_modals.noted[0].toStdString();
  EXPECT_TRUE(m_modals.noted[0].contains(QStringLiteral("a face names a vertex that does not exist")))
      << m_modals.noted[0].toStdString();
  EXPECT_TRUE(Mesh() == nullptr || Mesh()->GetTriangleCount() == 0) << "no partial mesh is shown";
  EXPECT_FALSE(Db()->IsModified());
  EXPECT_EQ(Title(), QStringLiteral("Bowl"));
  EXPECT_EQ(Listing(FilesUnder(m_folder)), Listing(before));
  EXPECT_EQ(CloseQuestion(), QString()) << "nothing to save";
}

// The package cut to 100 bytes: one box, shown once the project is open
// (its title without "*"), names the project's package and what is wrong.
TEST_F(SavedCapture, APackageCutShortIsNamedWithWhatIsWrong) {
  QStringList packages = QDir(m_data).entryList(QDir::Files);
  packages = packages.filter(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")));
  ASSERT_EQ(packages.size(), 1) << packages.join(QLatin1Char(' ')).toStdString();
  const QString package = m_data + QLatin1Char('/') + packages.first();
  ASSERT_TRUE(QFile::resize(package, 100));
  QString titleWhileUp;
  m_modals.answer = [&](QDialog* dialog) {
    if (qobject_cast<QMessageBox*>(dialog) && titleWhileUp.isEmpty()) titleWhileUp = Title();
    return false;
  };
  m_handler->OpenProject(CdnString(m_project), false, false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !m_modals.noted.isEmpty(); }, kHangGuardMs));
  QTest::qWait(100);
  m_modals.answer = nullptr;
  ASSERT_EQ(m_modals.noted.size(), 1) << m_modals.noted.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(m_modals.noted[0].startsWith(QStringLiteral("Error Loading Mesh|"))) << m_modals.noted[0].toStdString();
  EXPECT_TRUE(
      m_modals.noted[0].contains(package + QStringLiteral(": the mesh package is damaged or cut short (100 bytes)")))
      << m_modals.noted[0].toStdString();
  EXPECT_EQ(titleWhileUp, QStringLiteral("Bowl"));
  EXPECT_EQ(Title(), QStringLiteral("Bowl"));
}

// A texture of the package that does not decode (cut short): the mesh is
// shown, and one box names the file and why, as photos that do not decode
// are said.
TEST_F(SavedCapture, ADamagedTextureIsSaidNamingTheFile) {
  QStringList packages = QDir(m_data).entryList(QDir::Files);
  packages = packages.filter(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")));
  ASSERT_EQ(packages.size(), 1) << packages.join(QLatin1Char(' ')).toStdString();
  const QString package = m_data + QLatin1Char('/') + packages.first();
  QString unpacked;
  ASSERT_TRUE(ExtractMeshPackage(package, unpacked));
  const QStringList textures = QDir(unpacked).entryList({QStringLiteral("tex*.jpg")}, QDir::Files, QDir::Name);
  ASSERT_FALSE(textures.isEmpty());
  {
    QFile texture(unpacked + QLatin1Char('/') + textures.first());
    ASSERT_TRUE(texture.open(QIODevice::ReadWrite));
    ASSERT_TRUE(texture.resize(texture.size() / 3));
  }
  CdnPackFile pack;
  const std::string folder = CdnFsPath(CdnString(unpacked));
  pack.AddPattern(folder + "/*.mtl");
  pack.AddPattern(folder + "/tex*.jpg");
  pack.Add(folder + "/tex.obj");
  ASSERT_TRUE(pack.Write(CdnFsPath(CdnString(package)), true));

  QString titleWhileUp;
  m_modals.answer = [&](QDialog* dialog) {
    if (qobject_cast<QMessageBox*>(dialog) && titleWhileUp.isEmpty()) titleWhileUp = Title();
    return false;
  };
  m_handler->OpenProject(CdnString(m_project), false, false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !m_modals.noted.isEmpty(); }, kHangGuardMs));
  m_modals.answer = nullptr;
  EXPECT_EQ(titleWhileUp, QStringLiteral("Bowl")) << "nothing changed: no \"*\" while the box is up";
  EXPECT_EQ(Title(), QStringLiteral("Bowl"));
  ASSERT_EQ(m_modals.noted.size(), 1);
  const QString& said = m_modals.noted[0];
  EXPECT_TRUE(said.startsWith(CdnApplication::GetProductName().ToQString() +
                              QStringLiteral("|These textures of the mesh cannot be read and are not shown:\n\n")))
      << said.toStdString();
  EXPECT_TRUE(said.contains(textures.first() + QStringLiteral(" in the mesh package ") + package +
                            QStringLiteral(": the file ends early (truncated)")))
      << said.toStdString();
  EXPECT_FALSE(said.contains(unpacked)) << "not by the unpacked copy: " << said.toStdString();
  ASSERT_NE(Mesh(), nullptr);
  EXPECT_GT(Mesh()->GetTriangleCount(), 0) << "the mesh is shown";
}

// A package cut short, whose mesh does not load, saved under another name:
// the new project names the package, and the package goes into its data
// folder with it instead of being left behind.
TEST_F(SavedCapture, APackageThatDoesNotLoadGoesAlongUnderAnotherName) {
  QStringList packages = QDir(m_data).entryList(QDir::Files);
  packages = packages.filter(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")));
  ASSERT_EQ(packages.size(), 1) << packages.join(QLatin1Char(' ')).toStdString();
  const QString package = m_data + QLatin1Char('/') + packages.first();
  QByteArray cut;
  {
    QFile file(package);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    cut = file.read(file.size() / 4);
    file.resize(0);
    file.write(cut);
  }
  m_handler->OpenProject(CdnString(m_project), false, false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !m_modals.noted.isEmpty(); }, kHangGuardMs));
  ASSERT_EQ(m_modals.noted.size(), 1);
  EXPECT_TRUE(m_modals.noted[0].startsWith(QStringLiteral("Error Loading Mesh|"))) << m_modals.noted[0].toStdString();
  ASSERT_TRUE(Mesh() == nullptr || Mesh()->GetTriangleCount() == 0);

  ActAsUser();
  const QString copy = m_folder + QStringLiteral("/Bowl_v0001.3dp");
  ASSERT_TRUE(m_handler->SaveProject(false, copy, 0));
  m_user.reset();
  EXPECT_TRUE(computed_capture::ProjectText(copy).contains(packages.first()));
  QFile carried(m_folder + QStringLiteral("/Bowl_v0001/") + packages.first());
  ASSERT_TRUE(carried.open(QIODevice::ReadOnly)) << "the new project names a package its data folder lacks";
  EXPECT_EQ(carried.readAll(), cut);
  EXPECT_TRUE(QFileInfo::exists(package)) << "the first project keeps its own";
}

#ifdef DN_WEB_STANDIN
// Publishing writes a copy for the gallery: the user's project keeps its
// unsaved edits, its file and its name, and closing still asks.
TEST_F(SavedCapture, PublishingKeepsTheUnsavedWork) {
  webpanel::standin::WebStandIn web{web_standin_bridge::kSiteKey, web_standin_bridge::kAppCode};
  ASSERT_TRUE(web.start());
  web_standin_bridge::AddMember(web);
  const QString privateFolder = m_scratch.path() + QStringLiteral("/private");
  ASSERT_TRUE(QDir().mkpath(privateFolder));
  web_standin_bridge::RecordingPanel panel;
  jsinterop bridge(nullptr, m_scratch.path() + QStringLiteral("/program"),
                   web_standin_bridge::BridgeOptions(web, privateFolder, QStringLiteral("Brinmark/SaveTests"), &panel));
  ASSERT_TRUE(web_standin_bridge::SignIn(bridge));

  ASSERT_TRUE(Open());
  CutOneFace();
  const auto before = FilesUnder(m_folder);
  CfcJsInteropHost host(window.get());
  bridge.SetHost(&host);
  const std::size_t uploads = web.uploads().size();
  bridge.FennicAPIPublish(QStringLiteral("Bowl"), QString(), QStringLiteral("920258"), QStringLiteral("a bowl"),
                          QStringLiteral("bowl"), QStringLiteral("0"));
  bridge.SetHost(nullptr);
  EXPECT_GT(web.uploads().size(), uploads) << "the copy reached the service";
  EXPECT_EQ(m_modals.noted, QStringList());
  EXPECT_TRUE(Db()->IsModified());
  EXPECT_EQ(Kernel()->GetDocumentName().ToQString(), m_project);
  EXPECT_EQ(Title(), QStringLiteral("Bowl*"));
  EXPECT_EQ(Listing(FilesUnder(m_folder)), Listing(before)) << "the user's files are written only by a save";
  EXPECT_FALSE(QFileInfo::exists(privateFolder + QStringLiteral("/Bowl.3dp"))) << "the copy is gone";
  EXPECT_FALSE(QFileInfo::exists(privateFolder + QStringLiteral("/Bowl"))) << "its side files are gone";
  EXPECT_TRUE(panel.scripts.contains(QStringLiteral("UpdateUploadDialog(\"done\");")))
      << panel.scripts.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(CloseQuestion(), QStringLiteral("Do you want to save the changes to Bowl.3dp?"));
}
#endif

}  // namespace save_safety
