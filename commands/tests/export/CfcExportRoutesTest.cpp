// The export dialog's routes end to end: the formats listed from the
// kernel and from the translator descriptions beside the program, and OK
// through the real FBX translator and LAS converter found there (the KVR
// converter is outside the system: a recording stand-in). Runs under
// xvfb-run from the test program's own folder.
#include "commands/tests/EditorWindowFixture.h"
#include "commands/tests/ExportWindowFixture.h"

#include "commands/CfcExportDialog.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnXreference.h"
#include "editor/CfcEditorKernel.h"
#include "framework/qt/CdnQComboBox.h"
#include "framework/qt/CdnQLineEdit.h"
#include "framework/qt/CdnQValueWidgets.h"
#include "scenegraph/meshes/CsgCompactMesh.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMessageBox>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace zp;

namespace {

using editor_window_fixture::HaveProgram;
using editor_window_fixture::ProgramOutput;
using editor_window_fixture::SetTestSetting;

void WriteRouteText(const QString& path, const std::string& text) { std::ofstream(path.toStdString()) << text; }

std::string ReadRouteText(const QString& path) {
  std::ifstream in(path.toStdString());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The last quoted value of each line of an ASCII FBX text that holds field,
// with its escaped double quotes restored.
std::vector<std::string> LastQuotedValues(const std::string& fbx, const std::string& field) {
  std::vector<std::string> found;
  std::istringstream in(fbx);
  for (std::string line; std::getline(in, line);) {
    if (line.find(field) == std::string::npos) continue;
    const size_t close = line.rfind('"');
    const size_t open = close == std::string::npos || close == 0 ? std::string::npos : line.rfind('"', close - 1);
    if (open == std::string::npos) continue;
    std::string text = line.substr(open + 1, close - open - 1);
    for (size_t q; (q = text.find("&quot;")) != std::string::npos;)
      text.replace(q, 6, "\"");
    found.push_back(text);
  }
  return found;
}

class ExportRoutes : public ExportWindowTest {
protected:
  // The index of the format whose entry ends with "(<extension>)".
  static int FormatIndex(const CfcExportDialog& dialog, const QString& extension) {
    for (int i = 0; i < dialog.m_pCOFormat->count(); ++i)
      if (dialog.m_pCOFormat->itemText(i).endsWith(QLatin1Char('(') + extension + QLatin1Char(')'))) return i;
    return -1;
  }
  // Shows and accepts the dialog; the texts of the boxes it showed, each
  // accepted, or a question answered Yes when `yes`.
  static QStringList AcceptAnswering(CfcExportDialog& dialog, bool yes) {
    QStringList shown;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        shown << box->text();
        if (QAbstractButton* button = yes ? box->button(QMessageBox::Yes) : nullptr)
          button->click();
        else
          box->accept();
      }
    });
    answer.start(20);
    dialog.show();
    dialog.accept();
    answer.stop();
    return shown;
  }
  static QStringList AcceptAnsweringBoxes(CfcExportDialog& dialog) { return AcceptAnswering(dialog, false); }
  static QStringList AcceptAnsweringYes(CfcExportDialog& dialog) { return AcceptAnswering(dialog, true); }
  static QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  }
};

}  // namespace

// The dialog lists the translator found beside the program and the
// client's own formats; OK writes each format through its program.
TEST_F(ExportRoutes, EveryListedFormatIsWrittenThroughItsProgram) {
  const QString programs = QCoreApplication::applicationDirPath();
  ASSERT_TRUE(QFileInfo(programs + QStringLiteral("/Dnml2Fbx.dnio")).isFile());
  ASSERT_TRUE(QFileInfo(programs + QStringLiteral("/MeshToPoints")).isExecutable());
  AddMesh(true);
  // The KVR converter is not part of the system: a stand-in records its
  // command line and writes its output.
  const QString converters = work.path() + QStringLiteral("/converters");
  QDir().mkpath(converters);
  const QString argsFile = work.path() + QStringLiteral("/kvr-args.txt");
  WriteRouteText(converters + QStringLiteral("/Obj2KVR"),
                 "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + argsFile.toStdString() + "'\nprintf KVR > \"$2\"\n");
  QFile::setPermissions(converters + QStringLiteral("/Obj2KVR"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  QFile::link(programs + QStringLiteral("/MeshToPoints"), converters + QStringLiteral("/MeshToPoints"));

  CfcExportDialog dialog(window->GetEditorContext());
  QStringList listed;
  for (int i = 0; i < dialog.m_pCOFormat->count(); ++i)
    listed << dialog.m_pCOFormat->itemText(i);
  // The translators' formats (by their descriptions' names), then the
  // client's own.
  ASSERT_EQ(listed.size(), 5) << listed.join(QLatin1Char(';')).toStdString();
  EXPECT_TRUE(listed[0].endsWith(QStringLiteral("(dwg)"))) << listed[0].toStdString();
  EXPECT_TRUE(listed[1].endsWith(QStringLiteral("FBX (fbx)")) || listed[1].endsWith(QStringLiteral("FBX  (fbx)")))
      << listed[1].toStdString();
  // The KVR converter is not beside this program: its entry says so.
  EXPECT_EQ(listed.mid(2), (QStringList{QStringLiteral("OBJ (obj)"),
                                        QStringLiteral("KVR (kvr): Obj2KVR is not installed beside the program"),
                                        QStringLiteral("LAS (las)")}));

  const QString out = work.path() + QStringLiteral("/out");
  QDir().mkpath(out);
  for (const char* extension : {"fbx", "las", "kvr"}) {
    const QString ext = QString::fromLatin1(extension);
    // The stand-in lies in its own folder; the real programs beside this one.
    CfcExportDialog::SetConvertersFolder(ext == QLatin1String("kvr") ? converters : QString());
    dialog.InitFromProject();
    const int index = FormatIndex(dialog, ext);
    ASSERT_GE(index, 0) << extension;
    dialog.m_pCOFormat->setCurrentIndex(index);
    EXPECT_TRUE(dialog.m_pLEPath->text().endsWith(QLatin1Char('.') + ext)) << dialog.m_pLEPath->text().toStdString();
    const QString target = out + QStringLiteral("/scene.") + ext;
    dialog.m_pLEPath->setText(target);
    dialog.show();
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible()) << extension;
    ASSERT_TRUE(QFileInfo(target).isFile()) << extension;
  }

  // FBX: the file and its texture, no OBJ or material library.
  const QStringList written = QDir(out).entryList(QDir::Files, QDir::Name);
  EXPECT_TRUE(written.filter(QStringLiteral(".obj")).isEmpty()) << written.join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(written.filter(QStringLiteral(".mtl")).isEmpty()) << written.join(QLatin1Char(' ')).toStdString();
  EXPECT_FALSE(written.filter(QStringLiteral(".jpg")).isEmpty()) << written.join(QLatin1Char(' ')).toStdString();
  const std::string fbx = ReadRouteText(out + QStringLiteral("/scene.fbx"));
  EXPECT_NE(fbx.find("FBXHeaderExtension"), std::string::npos);
  if (HaveProgram("assimp")) {
    const std::string info = ProgramOutput("assimp info '" + (out + QStringLiteral("/scene.fbx")).toStdString() + "'");
    EXPECT_NE(info.find("Faces:"), std::string::npos) << info;
    EXPECT_EQ(info.find("Faces:                0"), std::string::npos) << info;
  }
  // LAS: a point file from the mesh.
  EXPECT_EQ(ReadRouteText(out + QStringLiteral("/scene.las")).substr(0, 4), "LASF");
  // KVR: the stand-in's exact command line.
  const std::string args = ReadRouteText(argsFile);
  EXPECT_NE(args.find("scene.obj\n"), std::string::npos) << args;
  EXPECT_NE(args.find("scene.kvr\nscene\nZelvo Pindle\n"), std::string::npos) << args;
  EXPECT_EQ(ReadRouteText(out + QStringLiteral("/scene.kvr")), "KVR");
}

// A texture cut short leaves points of the LAS export grey: the converter
// says so and the client shows what it said once the file is written.
TEST_F(ExportRoutes, LasExportShowsTheConvertersWarnings) {
  const QString programs = QCoreApplication::applicationDirPath();
  ASSERT_TRUE(QFileInfo(programs + QStringLiteral("/MeshToPoints")).isExecutable());
  AddMesh(true);
  // The quad's texture, cut inside its picture data.
  const QString texture = work.path() + QStringLiteral("/source/tex0.jpg");
  QImage noise(64, 64, QImage::Format_RGB32);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      noise.setPixel(x, y, qRgb((x * 37 + y * 91) % 256, (x * 53 + y * 17) % 256, (x * 11 + y * 71) % 256));
  ASSERT_TRUE(noise.save(texture, "JPG", 95));
  QFile file(texture);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  const QByteArray bytes = file.readAll();
  const qsizetype scan = bytes.lastIndexOf(QByteArray("\xFF\xDA", 2));
  ASSERT_GT(scan, 0);
  ASSERT_TRUE(file.resize(scan + (bytes.size() - scan) / 2));
  file.close();

  CfcExportDialog dialog(window->GetEditorContext());
  const int index = FormatIndex(dialog, QStringLiteral("las"));
  ASSERT_GE(index, 0);
  dialog.m_pCOFormat->setCurrentIndex(index);
  const QString target = work.path() + QStringLiteral("/cloud.las");
  dialog.m_pLEPath->setText(target);
  const QStringList shown = AcceptAnsweringBoxes(dialog);
  EXPECT_FALSE(dialog.isVisible()) << "the file is written: the dialog closes";
  ASSERT_TRUE(QFileInfo(target).isFile());
  EXPECT_EQ(ReadRouteText(target).substr(0, 4), "LASF");
  ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(shown[0].startsWith(target + QStringLiteral(" was written, with these warnings:")))
      << shown[0].toStdString();
  EXPECT_TRUE(shown[0].contains(QStringLiteral("Premature end of JPEG file"))) << shown[0].toStdString();
  EXPECT_TRUE(shown[0].contains(QRegularExpression(QStringLiteral("\\d+ points lie where its image is missing"))))
      << shown[0].toStdString();
  EXPECT_EQ(dialog.LastWarnings().size(), 1);
}

// The FBX translator writes into a temporary folder that the export removes:
// the file copied to the target names its texture where the texture was
// copied, beside it, as its relative name does, and no path of it points
// into the removed folder.
TEST_F(ExportRoutes, FbxExportNamesItsTexturesWhereTheyWereCopied) {
  AddMesh(true);
  CfcExportDialog dialog(window->GetEditorContext());
  const int index = FormatIndex(dialog, QStringLiteral("fbx"));
  ASSERT_GE(index, 0);
  dialog.m_pCOFormat->setCurrentIndex(index);
  // A blank and a double quote in the folder: the file's text escapes the
  // quote.
  const QString out = work.path() + QStringLiteral("/my \"models\"");
  QDir().mkpath(out);
  const QString target = out + QStringLiteral("/quad.fbx");
  dialog.m_pLEPath->setText(target);
  dialog.show();
  dialog.accept();
  ASSERT_TRUE(QFileInfo(target).isFile());

  const std::string fbx = ReadRouteText(target);
  const auto values = [&](const std::string& field) { return LastQuotedValues(fbx, field); };
  const std::vector<std::string> absolute = values("\tFileName: ");
  const std::vector<std::string> relative = values("\tRelativeFilename: ");
  const std::vector<std::string> videos = values("\tFilename: ");
  const std::vector<std::string> paths = values("P: \"Path\", \"KString\", \"XRefUrl\"");
  ASSERT_EQ(absolute.size(), 1u) << fbx;
  ASSERT_EQ(videos.size(), 1u) << fbx;
  // The video's relative name follows the texture's.
  ASSERT_EQ(relative.size(), 2u) << fbx;
  const QString copied = QDir(out).filePath(QString::fromStdString(relative[0]));
  EXPECT_TRUE(QFileInfo(copied).isFile()) << copied.toStdString();
  EXPECT_EQ(absolute[0], copied.toStdString());
  EXPECT_EQ(videos[0], copied.toStdString());
  EXPECT_EQ(relative[1], relative[0]);
  for (const std::string& path : paths)
    if (!path.empty()) { EXPECT_EQ(path, copied.toStdString()); }
  // Every absolute path of the file lies in the target's folder.
  std::string folder = (out + QLatin1Char('/')).toStdString();
  for (size_t q; (q = folder.find('"')) != std::string::npos;)
    folder.replace(q, 1, "&quot;");
  for (size_t at = fbx.find("\"/"); at != std::string::npos; at = fbx.find("\"/", at + 1))
    EXPECT_EQ(fbx.compare(at + 1, folder.size(), folder), 0) << fbx.substr(at, fbx.find('"', at + 1) - at + 1);
  // The document's own address is the target's.
  for (const std::string& url : values("P: \"DocumentUrl\""))
    EXPECT_EQ(url, target.toStdString());
}

// An FBX export into a folder a group shares (0775) whose output name is
// another user's link to a file of the user's, or the user's own link
// leading to such a link: refused before the replace question is asked,
// saying why and naming the target; nothing is written, neither through
// the link nor beside it (no texture), and the file keeps its bytes.
TEST_F(ExportRoutes, AnFbxExportIsNotWrittenThroughAnotherUsersLink) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  AddMesh(true);
  for (const bool throughOwnLink : {false, true}) {
    SCOPED_TRACE(throughOwnLink ? "the user's link to another user's link" : "another user's link");
    const QString out = work.path() + (throughOwnLink ? QStringLiteral("/own") : QStringLiteral("/group"));
    const QString shared = work.path() + QStringLiteral("/shared-") + QString::number(throughOwnLink);
    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(out).constData(), 0775), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0775), 0);
    const QString victim = work.path() + QStringLiteral("/notes.txt");
    WriteRouteText(victim, "mine\n");
    const QString target = out + QStringLiteral("/quad.fbx");
    const QString othersLink = throughOwnLink ? shared + QStringLiteral("/planted.fbx") : target;
    ASSERT_TRUE(QFile::link(victim, othersLink));
    ASSERT_EQ(::lchown(QFile::encodeName(othersLink).constData(), 65534, 65534), 0);
    if (throughOwnLink) {
      ASSERT_TRUE(QFile::link(othersLink, target));
    }
    CfcExportDialog dialog(window->GetEditorContext());
    const int index = FormatIndex(dialog, QStringLiteral("fbx"));
    ASSERT_GE(index, 0);
    dialog.m_pCOFormat->setCurrentIndex(index);
    dialog.m_pLEPath->setText(target);
    const QStringList shown = AcceptAnsweringBoxes(dialog);
    EXPECT_EQ(ReadRouteText(victim), "mine\n");
    EXPECT_TRUE(QFileInfo(target).isSymLink());
    ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(shown[0].contains(QStringLiteral("replace"))) << "refused before the question";
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Nothing was exported."))) << shown[0].toStdString();
    EXPECT_TRUE(dialog.LastFailure().contains(QStringLiteral("a link of another user")) &&
                dialog.LastFailure().endsWith(QStringLiteral("not written through")))
        << dialog.LastFailure().toStdString();
    if (!throughOwnLink) {
      EXPECT_EQ(dialog.LastFailure(), target + QStringLiteral(" could not be written: a link of another user in a "
                                                              "shared folder; not written through"));
    }
    const QStringList left = QDir(out).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    EXPECT_EQ(left, QStringList(QStringLiteral("quad.fbx")))
        << "no texture beside it: " << left.join(QLatin1Char(' ')).toStdString();
  }
}

// A target outside the code page is written through a temporary name first.
// That name lies where no other user can reach it: a link another user
// plants in the shared temporary folder under the name the export's files
// take (the converter stand-in, as that user, plants it once it sees the
// name) leads nowhere, and the user's file it points at stays as it was.
TEST_F(ExportRoutes, ATemporaryNameOfTheExportIsOutOfOtherUsersReach) {
  AddMesh(true);
  const QString shared = work.path() + QStringLiteral("/shared");
  ASSERT_TRUE(QDir().mkpath(shared));
  QFile::setPermissions(shared, QFileDevice::Permissions(0x7777));  // rwx for everybody
  const QString victim = work.path() + QStringLiteral("/notes.txt");
  WriteRouteText(victim, "mine\n");
  const QString converters = work.path() + QStringLiteral("/converters");
  QDir().mkpath(converters);
  WriteRouteText(converters + QStringLiteral("/MeshToPoints"),
                 "#!/bin/sh\nln -s '" + victim.toStdString() + "' '" + shared.toStdString() +
                     "'/\"$(basename \"$2\")\"\nprintf LASF > \"$2\"\n");
  QFile::setPermissions(converters + QStringLiteral("/MeshToPoints"),
                        QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  CfcExportDialog::SetConvertersFolder(converters);
  const QString folder = work.path() + QStringLiteral("/out/\u00e9t\u00e9");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString target = folder + QStringLiteral("/nuage.las");

  const QByteArray previousLocale = qgetenv("LC_ALL");
  const QByteArray previousTmpdir = qgetenv("TMPDIR");
  qputenv("LC_ALL", "C");  // the user's code page, read from the environment
  qputenv("TMPDIR", QFile::encodeName(shared));
  ASSERT_FALSE(CfcExportDialog::SurvivesCodePage(CdnString(target)));
  CfcExportDialog dialog(window->GetEditorContext());
  const int index = FormatIndex(dialog, QStringLiteral("las"));
  ASSERT_GE(index, 0);
  dialog.m_pCOFormat->setCurrentIndex(index);
  dialog.m_pLEPath->setText(target);
  const QStringList shown = AcceptAnsweringBoxes(dialog);
  for (const auto& [name, value] : {std::pair{"LC_ALL", previousLocale}, std::pair{"TMPDIR", previousTmpdir}})
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value);

  EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('|')).toStdString();
  EXPECT_FALSE(dialog.isVisible()) << "the file is written: the dialog closes";
  EXPECT_EQ(ReadRouteText(target), "LASF");
  EXPECT_EQ(ReadRouteText(victim), "mine\n") << "the file the planted link names is left alone";
  const QStringList planted = QDir(shared).entryList(QDir::System | QDir::Files, QDir::Name);
  EXPECT_EQ(planted.size(), 1) << planted.join(QLatin1Char(' ')).toStdString();
  for (const QString& link : planted)
    QFile::remove(shared + QLatin1Char('/') + link);
}

// A named pipe at the target, or the user's link leading to one, is refused
// at once, before any question, saying why: nothing waits for a reader and
// nothing is written beside it. (A reader is held open so that an export
// that opened the pipe would go on and fail here rather than wait.)
TEST_F(ExportRoutes, AnExportToANamedPipeIsRefusedAtOnce) {
  AddMesh(true);
  for (const QString& extension : {QStringLiteral("obj"), QStringLiteral("fbx")})
    for (const bool throughLink : {false, true}) {
      SCOPED_TRACE((extension + (throughLink ? QStringLiteral(" through a link") : QString())).toStdString());
      const QString out = work.path() + QStringLiteral("/pipe-") + extension + QString::number(throughLink);
      ASSERT_TRUE(QDir().mkpath(out));
      const QString target = out + QStringLiteral("/quad.") + extension;
      const QString fifo = throughLink ? work.path() + QStringLiteral("/fifo-") + extension : target;
      ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
      if (throughLink) {
        ASSERT_TRUE(QFile::link(fifo, target));
      }
      const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(reader, 0);
      const QStringList before = Entries(out);
      CfcExportDialog dialog(window->GetEditorContext());
      const int index = FormatIndex(dialog, extension);
      ASSERT_GE(index, 0);
      dialog.m_pCOFormat->setCurrentIndex(index);
      dialog.m_pLEPath->setText(target);
      const QStringList shown = AcceptAnsweringYes(dialog);
      char byte = 0;
      EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing was written into the pipe";
      ::close(reader);
      ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('|')).toStdString();
      EXPECT_EQ(shown[0], QStringLiteral("Nothing was exported. ") + target +
                              QStringLiteral(" is not a plain file (a named pipe, a device or a socket): an export "
                                             "writes a file."));
      EXPECT_TRUE(dialog.isVisible()) << "the dialog stays for another name";
      struct stat info {};
      ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &info), 0);
      EXPECT_TRUE(S_ISFIFO(info.st_mode));
      EXPECT_EQ(QFileInfo(target).isSymLink(), throughLink);
      EXPECT_EQ(Entries(out), before);
    }
}

// An OBJ or FBX export of a mesh with two textures that fails at the second
// texture it writes beside its output (a folder of the user's holds its name)
// says so, and what it had written there that was not there before goes
// again, while the folder and the user's other files stay.
TEST_F(ExportRoutes, AFailedExportRemovesOnlyTheSideFilesItMade) {
  const QString source = work.path() + QStringLiteral("/two");
  ASSERT_TRUE(QDir().mkpath(source));
  for (const QString& name : {QStringLiteral("red.jpg"), QStringLiteral("blue.jpg")}) {
    QImage texture(8, 8, QImage::Format_RGB32);
    texture.fill(name.startsWith(QLatin1Char('r')) ? qRgb(200, 40, 10) : qRgb(10, 40, 200));
    ASSERT_TRUE(texture.save(source + QLatin1Char('/') + name));
  }
  WriteRouteText(source + QStringLiteral("/two.mtl"), "newmtl a\nKd 1 1 1\nmap_Kd red.jpg\nnewmtl b\nKd 1 1 1\n"
                                                      "map_Kd blue.jpg\n");
  WriteRouteText(source + QStringLiteral("/two.obj"),
                 "mtllib two.mtl\nv 0 0 0\nv 1.5 0 0\nv 1.5 2 0\nv 0 2 0.25\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                 "usemtl a\nf 1/1 2/2 3/3\nusemtl b\nf 1/1 3/3 4/4\n");
  auto* mesh = new CsgCompactMesh;
  mesh->model.folder = (source + QLatin1Char('/')).toStdString();
  ASSERT_TRUE(mesh->model.loadObj((source + QStringLiteral("/two.obj")).toStdString(), false));
  database->AddEntity(mesh, false);
  database->AddXreference(new CdnXreference(4), false);
  for (const QString& extension : {QStringLiteral("obj"), QStringLiteral("fbx")}) {
    SCOPED_TRACE(extension.toStdString());
    const auto exportTo = [&](const QString& folder) {
      CfcExportDialog dialog(window->GetEditorContext());
      const int index = FormatIndex(dialog, extension);
      EXPECT_GE(index, 0);
      dialog.m_pCOFormat->setCurrentIndex(index);
      dialog.m_pLEPath->setText(folder + QStringLiteral("/quad.") + extension);
      const QStringList shown = AcceptAnsweringYes(dialog);
      return std::pair{shown, dialog.isVisible()};
    };
    // The names the export writes beside its output.
    const QString probe = work.path() + QStringLiteral("/probe-") + extension;
    ASSERT_TRUE(QDir().mkpath(probe));
    ASSERT_TRUE(exportTo(probe).first.isEmpty());
    QStringList side = Entries(probe);
    side.removeAll(QStringLiteral("quad.") + extension);
    ASSERT_GE(side.size(), 2) << side.join(QLatin1Char(' ')).toStdString();
    // The second texture each route writes: the mesh writer goes in the
    // materials' order, the FBX route copies in the names' order.
    const QStringList second = side.filter(extension == QLatin1String("obj") ? QStringLiteral("blue.jpg")
                                                                             : QStringLiteral("red.jpg"));
    ASSERT_EQ(second.size(), 1) << side.join(QLatin1Char(' ')).toStdString();
    const QString blocked = second.front();

    const QString out = work.path() + QStringLiteral("/failed-") + extension;
    ASSERT_TRUE(QDir().mkpath(out + QLatin1Char('/') + blocked));
    WriteRouteText(out + QStringLiteral("/notes.txt"), "mine\n");
    const QStringList before = Entries(out);
    const auto [shown, open] = exportTo(out);
    ASSERT_EQ(shown.size(), 2) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(shown[0].contains(blocked) && shown[0].contains(QStringLiteral("replace")))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("The export to ") + out + QStringLiteral("/quad.") + extension +
                                    QStringLiteral(" failed.")))
        << shown[1].toStdString();
    EXPECT_TRUE(open) << "the dialog stays for another name";
    EXPECT_EQ(Entries(out), before) << "nothing of the failed export stays";
    EXPECT_TRUE(QFileInfo(out + QLatin1Char('/') + blocked).isDir());
    EXPECT_EQ(ReadRouteText(out + QStringLiteral("/notes.txt")), "mine\n");
  }
}
