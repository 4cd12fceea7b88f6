// The export dialog: the file name rules as tables, the OBJ export through
// OK read back by assimp, a target outside the code page written through a
// temporary name with the question asked for the target, the converter
// routes' command lines and failures with recording stand-ins, and the
// "No Mesh Found" warning (xvfb-run).
#include "EditorWindowFixture.h"
#include "ExportWindowFixture.h"

#include "commands/CfcCommandHandler.h"
#include "commands/CfcExportDialog.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnXreference.h"
#include "editor/CfcApp.h"
#include "editor/CfcCommandIds.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CkvMsDNSA.h"
#include "framework/qt/CdnQLineEdit.h"
#include "framework/qt/CdnQValueWidgets.h"
#include "scenegraph/meshes/CsgCompactMesh.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtGui/QImage>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace zp;

namespace export_dialog_test {

using editor_window_fixture::ProgramOutput;
using editor_window_fixture::SetTestSetting;

void WriteText(const QString& path, const std::string& text) { std::ofstream(path.toStdString()) << text; }

std::string ReadText(const QString& path) {
  std::ifstream in(path.toStdString());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The "v" lines of an OBJ file, as numbers.
std::vector<std::vector<double>> Positions(const QString& path) {
  std::vector<std::vector<double>> out;
  std::istringstream in(ReadText(path));
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("v ", 0) == 0) {
      std::istringstream fields(line.substr(2));
      std::vector<double> p(3);
      fields >> p[0] >> p[1] >> p[2];
      out.push_back(p);
    }
  return out;
}

TEST(CfcExportDialogNames, ProposedChangedAndTargetNames) {
  struct Proposed {
    const char* document;
    const char* extension;
    const char* expected;
  } proposed[] = {
      {"site.3dp", "obj", "site.obj"},
      {"site.dni", "fbx", "site.fbx"},
      {"/p/a.3dp.b.3dp", "obj", "/p/a.b.obj"},  // every occurrence goes
      {"site.3DP", "obj", "site.3DP.obj"},      // case-sensitive
      {"", "obj", ".obj"},
  };
  for (const Proposed& c : proposed)
    EXPECT_EQ(CfcExportDialog::ProposedName(QString::fromUtf8(c.document), QString::fromUtf8(c.extension)),
              QString::fromUtf8(c.expected))
        << c.document;
  struct Changed {
    const char* name;
    const char* format;
    const char* expected;
  } changed[] = {
      {"/p/scene.obj", "FBX (fbx)", "/p/scene.fbx"},
      {"/p/scene.tar.gz", "OBJ (obj)", "/p/scene.obj"},  // both suffixes go
      {"/p/scene.obj", "no parentheses", "/p/scene.obj"},
      {"/p.d/scene", "Brinmark FBX 1.6 (fbx)", "/p.d/scene.fbx"},  // dots of folders stay
      {"scene", "OBJ (obj)", "scene.obj"},
  };
  for (const Changed& c : changed)
    EXPECT_EQ(CfcExportDialog::ChangedName(QString::fromUtf8(c.name), QString::fromUtf8(c.format)),
              QString::fromUtf8(c.expected))
        << c.name;
  struct Target {
    const char* text;
    const char* extension;
    const char* expected;
  } targets[] = {
      {"/p/scene.obj", "obj", "/p/scene.obj"},
      {"/p/scene.OBJ", "obj", "/p/scene.OBJ.obj"},  // case-sensitive
      {"/p/scene", "obj", "/p/scene.obj"},
      {"/p/scene.fbx", "obj", "/p/scene.fbx.obj"},
  };
  for (const Target& c : targets)
    EXPECT_EQ(CfcExportDialog::TargetPathFor(QString::fromUtf8(c.text), QString::fromUtf8(c.extension)),
              QString::fromUtf8(c.expected))
        << c.text;
}

class ExportWindow : public ExportWindowTest {
protected:
  QString Target(const QString& name) const { return work.path() + QStringLiteral("/out/") + name; }
};

TEST_F(ExportWindow, ObjThroughOkGivesMeshMaterialAndTexture) {
  if (ProgramOutput("command -v assimp").empty()) GTEST_SKIP() << "needs assimp";
  AddMesh(true);
  QDir().mkpath(work.path() + QStringLiteral("/out"));
  CfcExportDialog dialog(window->GetEditorContext());
  dialog.SetSelectionMode(false);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Export Scene As ..."));
  ASSERT_TRUE(dialog.m_pCBCam->isChecked() || dialog.m_pCBLocator->isChecked()) << "OBJ forces every feature";
  dialog.m_pLEPath->setText(Target(QStringLiteral("scene")));
  EXPECT_EQ(dialog.GetTargetPath().ToQString(), Target(QStringLiteral("scene.obj")));
  dialog.show();
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  const QString obj = Target(QStringLiteral("scene.obj"));
  ASSERT_TRUE(QFileInfo::exists(obj));
  const std::string info = ProgramOutput("cd '" + work.path().toStdString() + "/out' && assimp info scene.obj 2>&1");
  const QString report = QString::fromStdString(info);
  EXPECT_TRUE(report.contains(QRegularExpression(QStringLiteral("Faces:\\s+2\\n")))) << info;
  EXPECT_TRUE(report.contains(QRegularExpression(QStringLiteral("Materials:\\s+1\\n")))) << info;
  EXPECT_NE(info.find("Materials:"), std::string::npos) << info;
  EXPECT_NE(info.find("skin"), std::string::npos) << info;
  const QStringList written = QDir(work.path() + QStringLiteral("/out")).entryList(QDir::Files);
  EXPECT_TRUE(written.filter(QStringLiteral(".mtl")).size() == 1) << written.join(QLatin1Char(','));
  EXPECT_TRUE(written.filter(QStringLiteral(".jpg")).size() == 1) << written.join(QLatin1Char(','));
  const std::vector<std::vector<double>> expected{{0, 0, 0}, {1.5, 0, 0}, {1.5, 2, 0}, {0, 2, 0.25}};
  EXPECT_EQ(Positions(obj), expected);
}

TEST_F(ExportWindow, TargetOutsideTheCodePageGoesThroughATemporaryName) {
  AddMesh(true);
  const QString folder = work.path() + QStringLiteral("/out/\u00e9t\u00e9");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString target = folder + QStringLiteral("/sc\u00e8ne.obj");
  WriteText(target, "old");
  // The user's code page is read from the environment.
  const QByteArray previous = qgetenv("LC_ALL");
  qputenv("LC_ALL", "C");
  EXPECT_FALSE(CfcExportDialog::SurvivesCodePage(CdnString(target)));
  EXPECT_TRUE(CfcExportDialog::SurvivesCodePage(CdnString(QStringLiteral("/tmp/plain.obj"))));
  CfcExportDialog dialog(window->GetEditorContext());
  dialog.m_pLEPath->setText(target);
  QString asked;
  auto answered = AnswerModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return false;
    asked = box->text();
    box->button(QMessageBox::Yes)->click();
    return true;
  });
  dialog.show();
  dialog.accept();
  if (previous.isNull())
    qunsetenv("LC_ALL");
  else
    qputenv("LC_ALL", previous);
  EXPECT_EQ(*answered, 1);
  EXPECT_TRUE(asked.contains(target)) << "the question names the target: " << asked.toStdString();
  ASSERT_TRUE(QFileInfo::exists(target));
  EXPECT_EQ(Positions(target).size(), 4u);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).filter(QStringLiteral(".mtl")).size(), 1);
}

// The files of the user's at the names of the OBJ's material library and
// texture: one question, before anything is written, names each of them
// (and the OBJ when it is there); the export's own files of a moment before
// are not asked about. No keeps the user's files byte for byte and writes
// no OBJ; Yes replaces them with the export's own.
TEST_F(ExportWindow, ObjAsksOnceBeforeReplacingTheUsersFilesBesideIt) {
  AddMesh(true);
  const QString folder = work.path() + QStringLiteral("/out");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString obj = Target(QStringLiteral("model.obj"));
  // Exports as the user does, answering every question as told; the texts
  // asked, in order.
  const auto exportAnswering = [&](QMessageBox::StandardButton answer) {
    QStringList asked;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      asked << box->text();
      if (QAbstractButton* button = box->button(answer))
        button->click();
      else
        box->reject();
    });
    answerer.start(5);
    CfcExportDialog dialog(window->GetEditorContext());
    dialog.m_pLEPath->setText(obj);
    dialog.show();
    dialog.accept();
    answerer.stop();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    return asked;
  };
  const QString objQuestion = QStringLiteral("The file ") + obj + QStringLiteral(" already exists.\nDo you want to replace it?");
  EXPECT_EQ(exportAnswering(QMessageBox::Yes), QStringList()) << "nothing there yet: no question";
  QStringList beside = QDir(folder).entryList(QDir::Files, QDir::Name);
  beside.removeAll(QStringLiteral("model.obj"));
  ASSERT_EQ(beside.filter(QStringLiteral(".mtl")).size(), 1) << beside.join(QLatin1Char(',')).toStdString();
  ASSERT_EQ(beside.filter(QStringLiteral(".jpg")).size(), 1) << beside.join(QLatin1Char(',')).toStdString();
  ASSERT_EQ(beside.size(), 2);
  std::map<QString, std::string> exported;
  for (const QString& name : beside)
    exported[name] = ReadText(folder + QLatin1Char('/') + name);
  // Again: the side files are the export's own, only the OBJ is asked about.
  EXPECT_EQ(exportAnswering(QMessageBox::Yes), QStringList{objQuestion});

  // The user's own files at those names, no OBJ.
  for (const QString& name : beside)
    WriteText(folder + QLatin1Char('/') + name, "the user's own " + name.toStdString());
  ASSERT_TRUE(QFile::remove(obj));
  QString listed;
  for (const QString& name : beside)
    listed += folder + QLatin1Char('/') + name + QLatin1Char('\n');
  const QString sideQuestion =
      QStringLiteral("These files already exist:\n") + listed + QStringLiteral("Do you want to replace them?");
  EXPECT_EQ(exportAnswering(QMessageBox::No), QStringList{sideQuestion});
  EXPECT_FALSE(QFileInfo::exists(obj)) << "No writes nothing";
  for (const QString& name : beside)
    EXPECT_EQ(ReadText(folder + QLatin1Char('/') + name), "the user's own " + name.toStdString()) << name.toStdString();
  // With the OBJ there too, it is named first in the one question.
  WriteText(obj, "the user's own model");
  EXPECT_EQ(exportAnswering(QMessageBox::No),
            QStringList{QStringLiteral("These files already exist:\n") + obj + QLatin1Char('\n') + listed +
                        QStringLiteral("Do you want to replace them?")});
  EXPECT_EQ(ReadText(obj), "the user's own model");
  ASSERT_TRUE(QFile::remove(obj));
  // Yes replaces them with the export's own, which are then not asked about.
  EXPECT_EQ(exportAnswering(QMessageBox::Yes), QStringList{sideQuestion});
  EXPECT_TRUE(QFileInfo::exists(obj));
  for (const QString& name : beside)
    EXPECT_EQ(ReadText(folder + QLatin1Char('/') + name), exported[name]) << name.toStdString();
  EXPECT_EQ(exportAnswering(QMessageBox::Yes), QStringList{objQuestion});
  // A side file the user edited after the export is the user's again.
  WriteText(folder + QLatin1Char('/') + beside.back(), "edited");
  EXPECT_EQ(exportAnswering(QMessageBox::No),
            QStringList{QStringLiteral("These files already exist:\n") + obj + QLatin1Char('\n') + folder +
                        QLatin1Char('/') + beside.back() + QStringLiteral("\nDo you want to replace them?")});
  EXPECT_EQ(ReadText(folder + QLatin1Char('/') + beside.back()), "edited");
}

TEST_F(ExportWindow, ConverterRoutesRunTheExactCommandLinesAndCheckTheResult) {
  CsgCompactMesh* mesh = AddMesh(true);
  const QString bin = work.path() + QStringLiteral("/bin");
  QDir().mkpath(bin);
  CfcExportDialog::SetConvertersFolder(bin);
  // Stand-ins: record their arguments, one per line; write the output
  // (second argument) unless told to fail.
  const QString log = work.path() + QStringLiteral("/argv.txt");
  for (const char* name : {"MeshToPoints", "Obj2KVR"}) {
    const QString path = bin + QLatin1Char('/') + QString::fromLatin1(name);
    WriteText(path, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + log.toStdString() + "'\n[ -f '" +
                        work.path().toStdString() +
                        "/fail' ] && { echo 'the mesh has no face' >&2; exit 3; }\necho converted > \"$2\"\n");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  QDir().mkpath(work.path() + QStringLiteral("/out"));
  CfcExportDialog dialog(window->GetEditorContext());
  struct Case {
    const char* program;
    const char* extension;
    bool modelName;
  } cases[] = {{"MeshToPoints", "las", false}, {"Obj2KVR", "kvr", true}};
  for (const Case& c : cases) {
    const QString target = Target(QStringLiteral("cloud.") + QString::fromLatin1(c.extension));
    const auto route = dialog.ExportThroughConverter(mesh, true, CdnString(target), QString::fromLatin1(c.program),
                                                     QString::fromLatin1(c.extension), c.modelName);
    EXPECT_EQ(route, CfcExportDialog::Route::kDone) << c.program;
    EXPECT_EQ(ReadText(target), "converted\n") << c.program;
    std::istringstream lines(ReadText(log));
    std::vector<std::string> argv;
    for (std::string line; std::getline(lines, line);)
      argv.push_back(line);
    ASSERT_EQ(argv.size(), c.modelName ? 4u : 2u) << c.program;
    EXPECT_EQ(QFileInfo(QString::fromStdString(argv[0])).fileName(), QStringLiteral("cloud.obj"));
    EXPECT_EQ(QFileInfo(QString::fromStdString(argv[1])).fileName(), QStringLiteral("cloud.") + c.extension);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(argv[0]))) << "the temporary folder is removed";
    if (c.modelName) {
      EXPECT_EQ(argv[2], "cloud");
      EXPECT_EQ(argv[3], "Zelvo Pindle");
    }
  }
  // A mesh without its cross-reference keeps the dialog open.
  EXPECT_EQ(dialog.ExportThroughConverter(mesh, false, CdnString(Target(QStringLiteral("x.las"))),
                                          QStringLiteral("MeshToPoints"), QStringLiteral("las"), false),
            CfcExportDialog::Route::kStayOpen);
  // A failing converter is reported and writes nothing at the target.
  WriteText(work.path() + QStringLiteral("/fail"), "");
  const QString failed = Target(QStringLiteral("failed.las"));
  EXPECT_EQ(dialog.ExportThroughConverter(mesh, true, CdnString(failed), QStringLiteral("MeshToPoints"),
                                          QStringLiteral("las"), false),
            CfcExportDialog::Route::kFailed);
  EXPECT_TRUE(
      dialog.LastFailure().contains(QStringLiteral("MeshToPoints could not convert the mesh. the mesh has no face")))
      << dialog.LastFailure().toStdString();
  EXPECT_FALSE(QFileInfo::exists(failed));
  // An absent converter says so.
  QFile::remove(bin + QStringLiteral("/Obj2KVR"));
  EXPECT_EQ(dialog.ExportThroughConverter(mesh, true, CdnString(Target(QStringLiteral("m.kvr"))),
                                          QStringLiteral("Obj2KVR"), QStringLiteral("kvr"), true),
            CfcExportDialog::Route::kFailed);
  EXPECT_TRUE(dialog.LastFailure().contains(QStringLiteral("Obj2KVR is not installed")))
      << dialog.LastFailure().toStdString();
}

TEST_F(ExportWindow, NoMeshFoundAtEachOpeningUntilSilenced) {
  SetTestSetting(QStringLiteral("ADT_UI"), QStringLiteral("DoNotShowAgain/NoMeshForExport"), true);
  int shown = 0;
  for (int opening = 0; opening < 3; ++opening) {
    // Only this opening's box: the silenced one leaves the watch waiting,
    // and it must not answer the boxes of later tests.
    auto live = std::make_shared<bool>(true);
    auto handled = AnswerModal([live, opening](QWidget* modal) {
      auto* box = dynamic_cast<CkvMsDNSA*>(modal);
      if (!*live || !box || box->windowTitle() != QStringLiteral("No Mesh Found")) return false;
      if (opening == 1) box->GetCheckBox()->setChecked(true);
      box->GetProceedButton()->click();
      return true;
    });
    CfcExportDialog* dialog = CfcExportDialog::Open(window->GetEditorContext(), false);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible()) << "the dialog opens in any case";
    dialog->hide();
    QTest::qWait(30);
    *live = false;
    shown += *handled;
  }
  EXPECT_EQ(shown, 2) << "silenced at the second opening";
}

// A project that holds only the downloaded mesh (no cameras, no points)
// offers Export Capture As...; chosen, the export dialog opens without the
// warning that there is no mesh.
TEST_F(ExportWindow, ExportCaptureIsOfferedForAProjectWithOnlyTheDownloadedMesh) {
  CfcCommandHandler handler(window->GetEditorContext());
  EXPECT_FALSE(handler.IsCommandEnabled(kCmdExportCapture, -1)) << "an empty project has nothing to export";
  AddMesh(false);
  EXPECT_TRUE(handler.IsCommandEnabled(kCmdExportCapture, -1));

  SetTestSetting(QStringLiteral("ADT_UI"), QStringLiteral("DoNotShowAgain/NoMeshForExport"), false);
  auto live = std::make_shared<bool>(true);
  auto warned = AnswerModal([live](QWidget* modal) {
    auto* box = dynamic_cast<CkvMsDNSA*>(modal);
    if (!*live || !box || box->windowTitle() != QStringLiteral("No Mesh Found")) return false;
    box->GetProceedButton()->click();
    return true;
  });
  handler.ExecuteCommand(kCmdExportCapture, -1);
  QTest::qWait(30);
  *live = false;
  EXPECT_EQ(*warned, 0) << "the mesh was not found";
  CfcExportDialog* shown = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<CfcExportDialog*>(w); dialog && dialog->isVisible()) shown = dialog;
  ASSERT_NE(shown, nullptr) << "the export dialog did not open";
  shown->hide();
}

// An export over an earlier one that fails on a full disk (a small disk of
// the test's own, filled up; the target's name outside the code page, so the
// files are written in a temporary folder and copied beside each other)
// leaves the earlier export whole: its mesh, material and texture as they
// were, no partial file beside them; the failure is said.
TEST_F(ExportWindow, AnExportFailingOnAFullDiskLeavesTheEarlierExportWhole) {
  if (::geteuid() != 0) GTEST_SKIP() << "a disk of the test's own needs root";
  // The mount is this thread's own (the export's copies run on it).
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    GTEST_SKIP() << "no mount namespace: " << std::strerror(errno);
  AddMesh(true);
  const QString folder = work.path() + QStringLiteral("/out/\u00e9t\u00e9");
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_EQ(::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=2m"), 0) << std::strerror(errno);
  const QString target = folder + QStringLiteral("/sc\u00e8ne.obj");
  const QByteArray previous = qgetenv("LC_ALL");
  qputenv("LC_ALL", "C");
  QStringList said;
  QTimer answerer;
  QObject::connect(&answerer, &QTimer::timeout, [&said] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    said << box->text();
    if (QAbstractButton* yes = box->button(QMessageBox::Yes))
      yes->click();
    else
      box->accept();
  });
  answerer.start(20);
  const auto exportOnce = [&] {
    CfcExportDialog dialog(window->GetEditorContext());
    dialog.m_pLEPath->setText(target);
    dialog.show();
    dialog.accept();
  };
  const auto files = [&] {
    std::map<QString, QByteArray> bytes;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
      QFile file(folder + QLatin1Char('/') + name);
      if (name != QStringLiteral("filler") && file.open(QIODevice::ReadOnly)) bytes[name] = file.readAll();
    }
    return bytes;
  };
  exportOnce();
  const std::map<QString, QByteArray> earlier = files();
  EXPECT_EQ(earlier.count(QStringLiteral("sc\u00e8ne.obj")), 1u);
  std::size_t images = 0;
  for (const auto& [name, bytes] : earlier)
    if (name.endsWith(QStringLiteral(".jpg")) && !bytes.isEmpty()) ++images;
  EXPECT_EQ(images, 1u) << "the earlier export's texture";
  // The disk filled up.
  {
    QFile filler(folder + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {}
  }
  said.clear();
  exportOnce();
  answerer.stop();
  if (previous.isNull())
    qunsetenv("LC_ALL");
  else
    qputenv("LC_ALL", previous);
  const std::map<QString, QByteArray> after = files();
  ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
  EXPECT_EQ(after, earlier) << "the earlier export changed";
  bool failureSaid = false;
  for (const QString& text : said)
    failureSaid = failureSaid || text.contains(QStringLiteral("failed"));
  EXPECT_TRUE(failureSaid) << said.join(QLatin1Char('\n')).toStdString();
}

}  // namespace export_dialog_test
