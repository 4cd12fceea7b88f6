// The program as the client runs it, over the stand-in engine: what it
// writes on success, that a failure, a bad command line or a cancelled run
// leaves the project as it was and says why, and that what a killed run left
// goes with the next run.
#include "database/io/CdnWrittenTextures.h"
#include "framework/CdnFileCopy.h"
#include "localbatch/tests/LocalBatchTestSupport.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgTexture.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <utility>

using namespace localbatch_test;

namespace {

const QString kStandIn = QStringLiteral(DN_SOURCE_DIR "/localbatch/tests/fake_colmap.sh");

}  // namespace

class LocalBatchProgram : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_folder.isValid());
    // The program's work folders go to a temporary folder of the test's own,
    // where what a run leaves behind shows.
    m_work = m_folder.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(m_work));
    m_savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(m_work));
    m_project = m_folder.filePath(QStringLiteral("Bowl.3dp"));
    m_status = m_folder.filePath(QStringLiteral("s.progress.txt"));
    ASSERT_TRUE(MakeProject(PhotoSet(4), m_project));
    m_before = FileBytes(m_project);
    ASSERT_FALSE(m_before.isEmpty());
  }
  void TearDown() override {
    qunsetenv("VEXHOLM_STALL_SECONDS");
    if (m_savedTemp.isNull())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", m_savedTemp);
  }
  // The project is byte for byte what it was and nothing was left beside it
  // (no texture folder, no staged files).
  void ExpectUntouched() {
    EXPECT_EQ(FileBytes(m_project), m_before);
    EXPECT_FALSE(QFileInfo::exists(m_project + QStringLiteral(".partial")));
    for (const QString& name :
         QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
      EXPECT_TRUE(!name.startsWith(QLatin1Char('.')) && name != QLatin1String("Bowl_TX") &&
                  name != QLatin1String("Bowl"))
          << name.toStdString();
    ExpectNoWorkFolder();
  }
  // The run removed its work folder.
  void ExpectNoWorkFolder() {
    EXPECT_EQ(QDir(m_work).entryList({QStringLiteral("vexholmbatch-*")}, QDir::AllEntries | QDir::Hidden),
              QStringList());
  }
  // The entries of the project's folder whose names start with the run's
  // hidden partial stem.
  QStringList PartialEntries() const {
    return QDir(m_folder.path())
        .entryList({QStringLiteral(".Bowl.partial*")}, QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Name);
  }
  static std::string Names(const QStringList& names) { return names.join(QLatin1Char(' ')).toStdString(); }
  // A project at m_project of `count` photos of the set copied into the
  // subfolder "photos"; the copies, none when one could not be made.
  QStringList ProjectOfCopiedPhotos(int count) {
    const QString photos = m_folder.filePath(QStringLiteral("photos"));
    if (!QDir().mkpath(photos)) return {};
    QStringList copies;
    for (const QString& photo : PhotoSet(count)) {
      copies << photos + QLatin1Char('/') + QFileInfo(photo).fileName();
      if (!QFile::copy(photo, copies.back())) return {};
    }
    return MakeProject(copies, m_project) ? copies : QStringList();
  }
  // Starts a capture run and sends it the signal as soon as the project's
  // save beside the output shows (.Bowl.partial-XXXXXX.3dp or its temporary
  // file). A run that ended before is run again, up to five times; false
  // when none was caught.
  bool SignalWhileSaving(int signal, QProcess& program) {
    static const QRegularExpression project(QStringLiteral("^\\.Bowl\\.partial-[A-Za-z0-9]{6}\\.3dp"));
    const auto saving = [this](const QStringList& before) {
      for (const QString& name : PartialEntries())
        if (project.match(name).hasMatch() && !before.contains(name)) return true;
      return false;
    };
    const QStringList before = PartialEntries();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VEXHOLM_COLMAP"), kStandIn);
    environment.remove(QStringLiteral("VEXHOLM_BATCH_MODE"));
    program.setProcessEnvironment(environment);
    for (int attempt = 0; attempt < 5; ++attempt) {
      m_before = FileBytes(m_project);
      program.start(QStringLiteral(DN_LOCAL_BATCH_PROGRAM), CaptureArguments(m_project, m_status));
      if (!program.waitForStarted()) return false;
      bool sent = false;
      while (!sent && !program.waitForFinished(1))
        if (saving(before)) sent = ::kill(static_cast<pid_t>(program.processId()), signal) == 0;
      program.waitForFinished(20000);
      if (sent && (program.exitStatus() == QProcess::CrashExit || program.exitCode() != 0)) return true;
    }
    return false;
  }

  QTemporaryDir m_folder;
  QString m_project, m_status, m_work;
  QByteArray m_before, m_savedTemp;
};

TEST_F(LocalBatchProgram, WritesCamerasAndMeshAndEndsTheStatusFile) {
  const RunResult run = RunProgram(CaptureArguments(m_project, m_status), kStandIn);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
  EXPECT_EQ(FileLines(m_status), (QStringList{"0", "1", "99", "Done: 4 of 4 photos placed, 50 triangles"}));
  const ProjectContent content = ReadProject(m_project);
  EXPECT_EQ(content.shots, 4);
  EXPECT_EQ(content.validCameras, 4);
  EXPECT_EQ(content.meshes, 1);
  EXPECT_EQ(content.meshFaces, 50);
  EXPECT_FALSE(QFileInfo::exists(m_project + QStringLiteral(".partial")));
  ExpectNoWorkFolder();
  // The mesh is the project's compact mesh, a draft: no inline copy, its
  // package in the data folder Bowl/ under its content key, holding the
  // material library, the photos' textures and the OBJ file, in that order.
  EXPECT_EQ(content.editableMeshes, 0);
  EXPECT_EQ(content.meshQuality, 0);
  EXPECT_TRUE(content.modelError.isEmpty()) << content.modelError.toStdString();
  const QString plain = m_folder.filePath(QStringLiteral("plain.xml"));
  ASSERT_TRUE(GzipDecompressFile(CdnString(m_project), CdnString(plain)));
  const QByteArray utf16 = FileBytes(plain);  // the document is UTF-16LE
  const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(utf16.constData()), utf16.size() / 2);
  EXPECT_TRUE(text.contains(QStringLiteral("<CMESH"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("<MESH"))) << text.toStdString();
  const QStringList keyed = QDir(m_folder.filePath(QStringLiteral("Bowl")))
                                .entryList({QStringLiteral("????????????????????????????????????????")}, QDir::Files);
  ASSERT_EQ(keyed.size(), 1);
  EXPECT_TRUE(text.contains(QStringLiteral("id=\"%1\"").arg(keyed[0]))) << text.toStdString();
  ASSERT_GE(content.packedFiles.size(), 3);
  EXPECT_EQ(content.packedFiles.first(), QStringLiteral("tex_tex.mtl"));
  EXPECT_EQ(content.packedFiles.last(), QStringLiteral("tex.obj"));
  for (qsizetype i = 1; i + 1 < content.packedFiles.size(); ++i)
    EXPECT_TRUE(content.packedFiles[i].startsWith(QLatin1String("tex")) &&
                content.packedFiles[i].endsWith(QLatin1String(".jpg")))
        << content.packedFiles[i].toStdString();
  EXPECT_GT(content.textures, 0);
  EXPECT_EQ(content.texturesRead, content.textures);
  // The project moved with its data folder still finds its mesh.
  const QString moved = m_folder.filePath(QStringLiteral("moved"));
  ASSERT_TRUE(QDir().mkpath(moved));
  ASSERT_TRUE(QFile::copy(m_project, moved + QStringLiteral("/Bowl.3dp")));
  ASSERT_TRUE(QDir().rename(m_folder.filePath(QStringLiteral("Bowl")), moved + QStringLiteral("/Bowl")));
  const ProjectContent copy = ReadProject(moved + QStringLiteral("/Bowl.3dp"));
  EXPECT_EQ(copy.meshFaces, 50);
  EXPECT_EQ(copy.texturesRead, content.textures);
  ASSERT_TRUE(QDir().rename(moved + QStringLiteral("/Bowl"), m_folder.filePath(QStringLiteral("Bowl"))));

  // The key-point run recomputes the mesh in place: one mesh still, kept
  // inside the box (z up to 0.7 of the stand-in's 1 by 1 grid).
  const QString kp = m_folder.filePath(QStringLiteral("kp.progressKP.txt"));
  const RunResult again = RunProgram(
      {"--runkp", m_project, "--kpquality", "7", "--kpbbox", "-1,-1,-1,2,1,0.7", "--progress", kp}, kStandIn);
  ASSERT_TRUE(again.finished);
  EXPECT_EQ(again.exitCode, 0) << again.errors.toStdString();
  const QStringList lines = FileLines(kp);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], QStringLiteral("60"));
  EXPECT_EQ(lines[1], QStringLiteral("60"));
  const ProjectContent recomputed = ReadProject(m_project);
  EXPECT_EQ(recomputed.meshes, 1);
  EXPECT_GT(recomputed.meshFaces, 0);
  EXPECT_LT(recomputed.meshFaces, 50);
  EXPECT_EQ(recomputed.meshQuality, 7);
  // The new package replaces the old one in the data folder.
  const QStringList rekeyed = QDir(m_folder.filePath(QStringLiteral("Bowl")))
                                  .entryList({QStringLiteral("????????????????????????????????????????")}, QDir::Files);
  ASSERT_EQ(rekeyed.size(), 1);
  EXPECT_NE(rekeyed[0], keyed[0]);
  ExpectNoWorkFolder();
}

// The capture form's mesh is marked with the level --meshquality gives (the
// service's regeneration at a chosen quality), a draft without it, and kept
// inside the box --meshbbox gives (z up to 0.7 of the stand-in's 1 by 1 grid).
TEST_F(LocalBatchProgram, ACaptureRunMarksItsMeshWithTheQualityAskedForInsideItsBox) {
  const struct {
    QStringList options;
    int quality;
    bool whole;
  } cases[] = {
      {{}, 0, true},
      {{"--meshquality", "7"}, 7, true},
      {{"--meshquality", "8", "--meshbbox", ""}, 8, true},
      {{"--meshquality", "9", "--meshbbox", "-1,-1,-1,2,1,0.7"}, 9, false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(MakeProject(PhotoSet(4), m_project));
    const RunResult run = RunProgram(CaptureArguments(m_project, m_status) + c.options, kStandIn);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const ProjectContent content = ReadProject(m_project);
    EXPECT_EQ(content.meshes, 1) << Names(c.options);
    EXPECT_EQ(content.meshQuality, c.quality) << Names(c.options);
    if (c.whole)
      EXPECT_EQ(content.meshFaces, 50) << Names(c.options);
    else
      EXPECT_TRUE(content.meshFaces > 0 && content.meshFaces < 50) << content.meshFaces;
  }
}

// The hooks the program uses are those its project session's kernel installs
// on the session's scene and database: a capture run as the client starts it
// loads, computes and saves the project without a missing-hook report.
TEST_F(LocalBatchProgram, RunsWithEveryHookItUsesInstalled) {
  const RunResult run = RunProgram(CaptureArguments(m_project, m_status), kStandIn);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
  EXPECT_FALSE(run.errors.contains("not installed")) << run.errors.toStdString();
}

// A result folder the program cannot write in is refused before the engine
// runs (the engine here cannot even be started: it is never reached), naming
// the folder and the system's reason.
TEST_F(LocalBatchProgram, AnUnwritableResultFolderIsRefusedBeforeAnythingIsComputed) {
  const QString notAFolder = m_folder.filePath(QStringLiteral("plain-file"));
  {
    QFile file(notAFolder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  QStringList arguments = CaptureArguments(m_project, m_status);
  arguments[arguments.indexOf(QStringLiteral("--output")) + 1] = notAFolder + QStringLiteral("/Bowl.3dp");
  const RunResult run = RunProgram(arguments, m_folder.filePath(QStringLiteral("no-such-engine")));
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.errors.contains(QStringLiteral("cannot write in the folder ") + notAFolder))
      << run.errors.toStdString();
  EXPECT_FALSE(run.errors.contains(QStringLiteral("cannot be started"))) << run.errors.toStdString();
  EXPECT_EQ(FileBytes(m_project), m_before);
  ExpectNoWorkFolder();
}

TEST_F(LocalBatchProgram, AFailedRunLeavesTheProjectAndReportsWhy) {
  struct Case {
    const char* name;
    QString engine;
    QByteArray mode;
    int photos;
    const char* reason;
    const char* engineWords = nullptr;  // on the program's output only
  };
  const char* const notJoined =
      "the photos could not be joined into one model, too few of them overlap: none of the 4 photos could be "
      "placed. Take photos";
  const Case cases[] = {
      {"engine missing", m_folder.filePath(QStringLiteral("no-such-engine")), {}, 4, "cannot be started"},
      {"a step fails", kStandIn, "fail", 4, "point_triangulator failed"},
      // Photos the engine cannot join, whether its mapper ends without a model
      // or fails as it does then: the reason says so in the user's terms.
      {"no overlap", kStandIn, "nooverlap", 4, notJoined, "do not overlap enough: 0 of 4"},
      {"no model", kStandIn, "nomodel", 4, notJoined, "ERROR: failed to create sparse model"},
      {"too few photos", kStandIn, {}, 2, "too few photos: 2"},
  };
  for (const Case& k : cases) {
    if (k.photos != 4) {
      ASSERT_TRUE(MakeProject(PhotoSet(k.photos), m_project));
      m_before = FileBytes(m_project);
    }
    QFile::remove(m_status);
    const RunResult run = RunProgram(CaptureArguments(m_project, m_status), k.engine, k.mode);
    ASSERT_TRUE(run.finished) << k.name;
    EXPECT_EQ(run.exitCode, 1) << k.name;
    EXPECT_TRUE(run.errors.contains(QLatin1String(k.reason))) << k.name << ": " << run.errors.toStdString();
    const QStringList lines = FileLines(m_status);
    ASSERT_EQ(lines.size(), 4) << k.name;
    EXPECT_EQ(lines.mid(0, 3), (QStringList{"1", "1", "99"})) << k.name;
    EXPECT_TRUE(lines[3].contains(QLatin1String(k.reason))) << k.name << ": " << lines[3].toStdString();
    if (k.engineWords) {
      EXPECT_TRUE(run.errors.contains(QLatin1String(k.engineWords))) << k.name << ": " << run.errors.toStdString();
      EXPECT_FALSE(lines[3].contains(QLatin1String(k.engineWords))) << k.name << ": " << lines[3].toStdString();
    }
    ExpectUntouched();
  }
}

TEST_F(LocalBatchProgram, AProjectThatCannotBeSavedLeavesNoTexturesBehind) {
  // The project cannot be moved into place once saved (its data folder's
  // name is a file of the user's): what was saved and staged beside it goes
  // with the run, and the user's file stays.
  const QString blocked = m_folder.filePath(QStringLiteral("Bowl"));
  {
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("the user's") == 10);
  }
  const RunResult run = RunProgram(CaptureArguments(m_project, m_status), kStandIn);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.errors.contains(QStringLiteral("cannot make the folder ") + blocked)) << run.errors.toStdString();
  EXPECT_EQ(FileBytes(blocked), QByteArray("the user's"));
  ASSERT_TRUE(QFile::remove(blocked));
  ExpectUntouched();
}

// Files and folders of the user's with the names of the run's unfinished
// files, those an earlier version used (.Bowl.partial.3dp, .Bowl.partial)
// and those of a staging folder without a run's owner file, stay as they
// were through a run that succeeds and the clearing of unfinished output
// before it.
TEST_F(LocalBatchProgram, AUsersFilesAtThePartialNamesStay) {
  const struct {
    const char* name;
    bool folder;
  } entries[] = {{".Bowl.partial.3dp", false},
                 {".Bowl.partial", true},
                 {".Bowl.partial-Users1", true},
                 {".Bowl.partial-Users1.3dp", false},
                 {".Bowl.partial.3dp.7.ab.1.tmp", false},
                 {".Bowl.partial-Users2.3dp.7.ab.1.tmp", false}};
  for (const auto& entry : entries) {
    const QString path = m_folder.filePath(QLatin1String(entry.name));
    if (entry.folder) {
      ASSERT_TRUE(QDir().mkpath(path));
      QFile file(path + QStringLiteral("/notes.txt"));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(entry.name) > 0);
    } else {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(entry.name) > 0);
    }
  }
  const QStringList theirs = PartialEntries();
  const RunResult run = RunProgram(CaptureArguments(m_project, m_status), kStandIn);
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  EXPECT_FALSE(run.output.contains(QStringLiteral("removed an unfinished output"))) << run.output.toStdString();
  EXPECT_EQ(Names(PartialEntries()), Names(theirs));
  for (const auto& entry : entries)
    EXPECT_EQ(FileBytes(m_folder.filePath(QLatin1String(entry.name)) +
                        (entry.folder ? QStringLiteral("/notes.txt") : QString())),
              QByteArray(entry.name))
        << entry.name;
  EXPECT_EQ(ReadProject(m_project).meshFaces, 50);
}

// The file the material "wall" of the project takes its texture from; empty
// when it has none.
QString WallTextureFile(const QString& project) {
  zp::CvbProjectSession session;
  if (!session.Kernel().Load(CdnString(project)) || !session.Database()) return QString();
  for (auto it = session.Database()->GetMaterialIterator(); !it.IsDone(); it.Next())
    if (auto* material = dynamic_cast<zp::CsgTexturableColorMaterial*>(it.Current());
        material && material->GetName() == CdnString(u"wall"))
      if (auto* texture = dynamic_cast<zp::CsgFileTexture*>(material->GetTexturableColor().GetTexture()))
        return QFileInfo(texture->GetFileName().ToQString()).absoluteFilePath();
  return QString();
}

// The run writes the project's textures into its texture folder <name>_TX
// as a save does: it replaces there only the texture's own file or one the
// program wrote there; a file of the user's at a texture's name keeps its
// bytes, the texture going under the next free name with "~" before the
// extension, which the result names and records as the program's.
TEST_F(LocalBatchProgram, AUsersFileInTheTextureFolderKeepsItsBytes) {
  const QString source = m_folder.filePath(QStringLiteral("wall-source.png"));
  {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    ASSERT_TRUE(image.save(source));
  }
  const struct {
    const char* name;
    bool usersFile;        // <title>_TX/wall.png is the user's, there before the project was saved
    const char* wallFile;  // the texture's file, before the run and in its result
  } cases[] = {{"the texture's own file", false, "wall.png"}, {"a file of the user's at its name", true, "wall~.png"}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString title = QStringLiteral("Wall%1").arg(++n);
    const QString project = m_folder.filePath(title + QStringLiteral(".3dp"));
    const QString textures = m_folder.filePath(title + QStringLiteral("_TX"));
    ASSERT_TRUE(MakeProject(PhotoSet(4), project));
    ASSERT_TRUE(QDir().mkpath(textures));
    const QString users = textures + QStringLiteral("/wall.png");
    if (c.usersFile) {
      QFile file(users);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("mine") == 4);
    }
    {
      // The material as the client saves it, its texture in the folder.
      zp::CvbProjectSession session;
      ASSERT_TRUE(session.Kernel().Load(CdnString(project)));
      auto* texture = new zp::CsgFileTexture;
      texture->SetFileName(CdnString(source));
      session.Kernel().SceneGraph().AddObject(texture, false, false);
      auto* material = new zp::CsgTexturableColorMaterial;
      material->SetName(CdnString(u"wall"));
      material->SetTexture(texture);
      session.Kernel().SceneGraph().AddMaterial(material);
      ASSERT_TRUE(session.Kernel().SaveAs(CdnString(project), nullptr));
    }
    const QString wall = textures + QLatin1Char('/') + QLatin1String(c.wallFile);
    ASSERT_EQ(WallTextureFile(project), wall);
    const RunResult run = RunProgram(CaptureArguments(project, m_status), kStandIn);
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(ReadProject(project).meshFaces, 50);
    EXPECT_EQ(WallTextureFile(project), wall);
    EXPECT_EQ(QImage(wall).size(), QSize(8, 6));
    if (c.usersFile) {
      EXPECT_EQ(FileBytes(users), QByteArray("mine"));
    }
    EXPECT_EQ(QDir(textures).entryList({QStringLiteral("wall*")}, QDir::Files, QDir::Name),
              c.usersFile ? QStringList({QStringLiteral("wall.png"), QStringLiteral("wall~.png")})
                          : QStringList{QStringLiteral("wall.png")});
    // What the run moved in is recorded as the program's.
    EXPECT_TRUE(IsWrittenTexture(QFile::encodeName(textures).toStdString(), c.wallFile));
    EXPECT_FALSE(IsWrittenTexture(QFile::encodeName(textures).toStdString(), "wall.png") && c.usersFile);
  }
}

// Another user's link in a sticky folder anyone may write in (as /tmp), or
// in one a group shares (0775), at the project's data folder or texture
// folder is not written through: the run is refused before anything is
// computed, with the reason, and the folder the link names stays as it was.
TEST_F(LocalBatchProgram, AnotherUsersLinkAtTheProjectsFoldersIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  const QString victim = m_folder.filePath(QStringLiteral("victim"));
  ASSERT_TRUE(QDir().mkpath(victim));
  for (const auto& [mode, name] :
       {std::pair<mode_t, const char*>{01777, "Bowl"}, {01777, "Bowl_TX"}, {0775, "Bowl"}, {0775, "Bowl_TX"}}) {
    SCOPED_TRACE(name);
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(QFile::encodeName(m_folder.path()).constData(), mode), 0);
    const QString link = m_folder.filePath(QLatin1String(name));
    ASSERT_TRUE(QFile::link(victim, link));
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);
    QFile::remove(m_status);
    const RunResult run = RunProgram(CaptureArguments(m_project, m_status), m_folder.filePath(QStringLiteral("none")));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(link + QStringLiteral(": a link of another user in a shared folder; not written "
                                                          "through")))
        << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains(QStringLiteral("cannot be started"))) << run.errors.toStdString();
    EXPECT_EQ(QDir(victim).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    EXPECT_EQ(FileBytes(m_project), m_before);
    EXPECT_EQ(PartialEntries(), QStringList());
    ASSERT_TRUE(QFile::remove(link));
  }
  ASSERT_EQ(::chmod(QFile::encodeName(m_folder.path()).constData(), 0700), 0);
}

// A real folder another user made at the project's data folder or texture
// folder in a folder a group shares is not written in: the run is refused
// before anything is computed, with the reason, and the folder stays empty.
TEST_F(LocalBatchProgram, AnotherUsersFolderAtTheProjectsFoldersIsNotWrittenIn) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  ASSERT_EQ(::chmod(QFile::encodeName(m_folder.path()).constData(), 0775), 0);
  for (const char* name : {"Bowl", "Bowl_TX"}) {
    SCOPED_TRACE(name);
    const QString theirs = m_folder.filePath(QLatin1String(name));
    ASSERT_TRUE(QDir().mkdir(theirs));
    ASSERT_EQ(::chmod(QFile::encodeName(theirs).constData(), 0777), 0);
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 12345, 12345), 0);
    QFile::remove(m_status);
    const RunResult run = RunProgram(CaptureArguments(m_project, m_status), m_folder.filePath(QStringLiteral("none")));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(theirs + QStringLiteral(": a folder of another user; not written in")))
        << run.errors.toStdString();
    EXPECT_EQ(QDir(theirs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    EXPECT_EQ(FileBytes(m_project), m_before);
    EXPECT_EQ(PartialEntries(), QStringList());
    ASSERT_TRUE(QDir().rmdir(theirs));
  }
  ASSERT_EQ(::chmod(QFile::encodeName(m_folder.path()).constData(), 0700), 0);
}

// A project in the current folder named by a relative path, its photos
// relative to it in a subfolder; photos cut to half their length are left
// out and named while three remain, and end the run when fewer remain.
TEST_F(LocalBatchProgram, RelativePathsWorkAndUnreadablePhotosAreLeftOut) {
  const QStringList copies = ProjectOfCopiedPhotos(5);
  ASSERT_EQ(copies.size(), 5);
  auto truncate = [](const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.resize(file.size() / 2);
  };
  ASSERT_TRUE(truncate(copies[1]));
  ASSERT_TRUE(truncate(copies[3]));
  const QStringList arguments = {"--proxy",  "6000000",    "--output",       "Bowl.3dp", "--infile",
                                 "Bowl.3dp", "--progress", "s.progress.txt", "--fkp"};
  const RunResult run = RunProgram(arguments, kStandIn, {}, 60000, 0, m_folder.path());
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  const QStringList lines = FileLines(m_status);
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[3], QStringLiteral("Done: 3 of 5 photos placed, 50 triangles; not placed: "
                                     "orbit_01.jpg (cannot be read), orbit_03.jpg (cannot be read)"));
  const ProjectContent content = ReadProject(m_project);
  EXPECT_EQ(content.shots, 5);
  EXPECT_EQ(content.validCameras, 3);
  EXPECT_EQ(content.unplaced, (QStringList{"orbit_01.jpg", "orbit_03.jpg"}));
  EXPECT_EQ(content.texturesRead, content.textures);

  ASSERT_TRUE(truncate(copies[4]));
  m_before = FileBytes(m_project);
  const RunResult fails = RunProgram(arguments, kStandIn, {}, 60000, 0, m_folder.path());
  ASSERT_TRUE(fails.finished);
  EXPECT_EQ(fails.exitCode, 1);
  EXPECT_TRUE(fails.errors.contains(
      QLatin1String("too few photos: 2 (at least 3 are needed); photos that cannot be read: orbit_01.jpg, "
                    "orbit_03.jpg, orbit_04.jpg")))
      << fails.errors.toStdString();
  EXPECT_EQ(FileBytes(m_project), m_before);
}

TEST_F(LocalBatchProgram, ACancelledRunStopsTheEngineAndLeavesTheProject) {
  const QString pidFile = m_folder.filePath(QStringLiteral("engine.pid"));
  for (const int signal : {SIGTERM, SIGINT}) {
    QFile::remove(pidFile);
    QFile::remove(m_status);
    qputenv("VEXHOLM_FAKE_PIDFILE", pidFile.toLocal8Bit());
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VEXHOLM_COLMAP"), kStandIn);
    environment.insert(QStringLiteral("VEXHOLM_BATCH_MODE"), QStringLiteral("hang"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(DN_LOCAL_BATCH_PROGRAM), CaptureArguments(m_project, m_status));
    qunsetenv("VEXHOLM_FAKE_PIDFILE");
    ASSERT_TRUE(program.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    while (FileBytes(pidFile).trimmed().isEmpty() && clock.elapsed() < 30000)
      QThread::msleep(50);
    const qint64 engine = FileBytes(pidFile).trimmed().toLongLong();
    ASSERT_GT(engine, 0) << signal;
    EXPECT_EQ(::kill(static_cast<pid_t>(engine), 0), 0) << signal;
    // The engine's step runs in the work folder, which holds the photos.
    EXPECT_EQ(QDir(m_work).entryList({QStringLiteral("vexholmbatch-*")}, QDir::Dirs).size(), 1) << signal;
    ::kill(static_cast<pid_t>(program.processId()), signal);
    ASSERT_TRUE(program.waitForFinished(20000)) << signal;
    EXPECT_EQ(program.exitCode(), 3) << signal;
    // The engine's step is gone with it (a zombie would still answer kill 0
    // until reaped, but its parent reaped it before exiting).
    EXPECT_NE(::kill(static_cast<pid_t>(engine), 0), 0) << signal;
    const QStringList lines = FileLines(m_status);
    ASSERT_EQ(lines.size(), 4) << signal;
    EXPECT_EQ(lines.mid(0, 3), (QStringList{"3", "1", "99"})) << signal;
    EXPECT_TRUE(lines[3].contains(QLatin1String("cancelled"))) << signal;
    ExpectUntouched();
  }
}

// An extraction that hangs after its last photo every time fails the run,
// which leaves the project as it was; one that hangs once is killed and run
// again from scratch: the run gives what an unstalled run gives and says so. (The
// wait after the last photo is shortened through VEXHOLM_STALL_SECONDS.)
TEST_F(LocalBatchProgram, AnExtractionThatHangsAfterItsLastPhotoIsRunAgain) {
  const QString plain = m_folder.filePath(QStringLiteral("Plain.3dp"));
  const QString plainStatus = m_folder.filePath(QStringLiteral("p.progress.txt"));
  ASSERT_TRUE(MakeProject(PhotoSet(4), plain));
  const RunResult normal = RunProgram(CaptureArguments(plain, plainStatus), kStandIn);
  ASSERT_TRUE(normal.finished);
  ASSERT_EQ(normal.exitCode, 0) << normal.errors.toStdString();
  const ProjectContent expected = ReadProject(plain);
  ASSERT_EQ(expected.validCameras, 4);
  ASSERT_EQ(expected.meshFaces, 50);

  qputenv("VEXHOLM_STALL_SECONDS", "1");
  const QString restarted = QStringLiteral("stalled after its last photo; run again");
  const RunResult always = RunProgram(CaptureArguments(m_project, m_status), kStandIn, "stall");
  ASSERT_TRUE(always.finished);
  EXPECT_EQ(always.exitCode, 1);
  const char* const reason =
      "the engine's step feature_extractor stopped responding (stalled after its last photo, "
      "3 times) and was stopped";
  EXPECT_TRUE(always.errors.contains(QLatin1String(reason))) << always.errors.toStdString();
  EXPECT_TRUE(always.errors.contains(restarted)) << always.errors.toStdString();
  const QStringList lines = FileLines(m_status);
  ASSERT_EQ(lines.size(), 4);
  EXPECT_TRUE(lines[3].contains(QLatin1String(reason))) << lines[3].toStdString();
  ExpectUntouched();

  QFile::remove(m_status);
  const RunResult once = RunProgram(CaptureArguments(m_project, m_status), kStandIn, "stallonce");
  qunsetenv("VEXHOLM_STALL_SECONDS");
  ASSERT_TRUE(once.finished);
  EXPECT_EQ(once.exitCode, 0) << once.errors.toStdString();
  EXPECT_EQ(once.errors.count(restarted), 1) << once.errors.toStdString();
  EXPECT_TRUE(once.errors.contains(QLatin1String("vexholmbatch: the engine's feature_extractor for photos g")))
      << once.errors.toStdString();
  EXPECT_EQ(FileLines(m_status), FileLines(plainStatus));
  const ProjectContent content = ReadProject(m_project);
  EXPECT_EQ(content.shots, expected.shots);
  EXPECT_EQ(content.validCameras, expected.validCameras);
  EXPECT_EQ(content.meshFaces, expected.meshFaces);
  EXPECT_EQ(content.vertexCoordinates, expected.vertexCoordinates);
  ExpectNoWorkFolder();
}

// A run stopped while it writes: SIGTERM and SIGINT end it as cancelled with
// its partial files removed; after SIGKILL the next run for the output
// removes what the killed one left beside the output and its work folder,
// says so and writes the output, and leaves the neighbours whose names only
// resemble the partial ones (the names an earlier version used, a staging
// folder's name without a run's owner file), what a run that is still going
// has there and the work folders of other runs.
TEST_F(LocalBatchProgram, ARunStoppedWhileWritingLeavesNoPartialFilesBehind) {
  const QStringList neighbours = {QStringLiteral(".Bowl.partial.3dp.bak"),
                                  QStringLiteral(".Bowl.partial-old"),
                                  QStringLiteral(".Bowl.partial.3dp.7.ab.1.tmp.keep"),
                                  QStringLiteral("Bowl.partial"),
                                  QStringLiteral(".Other.partial.3dp"),
                                  QStringLiteral(".Bowl.partial.3dp"),
                                  QStringLiteral(".Bowl.partial.3dp.7.ab.1.tmp"),
                                  QStringLiteral(".Bowl.partial-Users1.3dp"),
                                  QStringLiteral(".Bowl.partial-Going1.3dp")};
  for (const QString& name : neighbours) {
    QFile file(m_folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(name.toUtf8()) == name.size());
  }
  for (const char* folder : {".Bowl.partial-kept/photos", ".Bowl.partial/photos", ".Bowl.partial-Users1/photos",
                             ".Bowl.partial-Going1/photos"})
    ASSERT_TRUE(QDir().mkpath(m_folder.filePath(QLatin1String(folder))));
  // A staging folder of a run that is still going: its owner file locked.
  QFile goingStaging(m_folder.filePath(QStringLiteral(".Bowl.partial-Going1/owner.lock")));
  ASSERT_TRUE(goingStaging.open(QIODevice::WriteOnly));
  ASSERT_EQ(::flock(goingStaging.handle(), LOCK_EX | LOCK_NB), 0);
  const QStringList theirs = PartialEntries();
  for (const int signal : {SIGTERM, SIGINT, SIGKILL}) {
    SCOPED_TRACE(signal);
    QProcess program;
    ASSERT_TRUE(SignalWhileSaving(signal, program));
    if (signal != SIGKILL) {
      EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(program.exitCode(), 3);
      EXPECT_TRUE(program.readAllStandardError().contains("cancelled"));
      EXPECT_EQ(Names(PartialEntries()), Names(theirs));
      EXPECT_EQ(FileBytes(m_project), m_before);
      ExpectNoWorkFolder();
      continue;
    }
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
    QStringList left = PartialEntries();
    for (const QString& name : theirs)
      left.removeOne(name);
    ASSERT_FALSE(left.isEmpty());
    // The killed run's staging folder, which is the side folder of the
    // project it saves beside it under the folder's name and ".3dp"; a kill
    // after the save, before the rename, leaves the saved project there.
    const QStringList staging = left.filter(QRegularExpression(QStringLiteral("^\\.Bowl\\.partial-[A-Za-z0-9]{6}$")));
    ASSERT_EQ(staging.size(), 1) << Names(left);
    EXPECT_TRUE(QFileInfo(m_folder.filePath(staging[0] + QStringLiteral("/owner.lock"))).isFile());
    const QString partialProject = m_folder.filePath(staging[0] + QStringLiteral(".3dp"));
    // A kill after the rename, before the staging folder's removal, leaves
    // the folder alone: the output is then the finished one.
    if (!QFileInfo(partialProject).isFile()) {
      EXPECT_EQ(left, staging);
      EXPECT_NE(FileBytes(m_project), m_before);
    }
    // (The kill may have come before the save: the file is then empty.)
    if (QFileInfo(partialProject).isFile() && QFileInfo(partialProject).size() == 0) {
      ASSERT_TRUE(QFile::remove(partialProject));
      ASSERT_TRUE(QFile::copy(m_project, partialProject));
    }
    // The killed run's work folder; beside it the folder of a run that is
    // still going (its owner file locked) and one without an owner file.
    const QStringList work = QDir(m_work).entryList({QStringLiteral("vexholmbatch-*")}, QDir::Dirs);
    ASSERT_EQ(work.size(), 1);
    const QStringList others = {QStringLiteral("vexholmbatch-going1"), QStringLiteral("vexholmbatch-noown1")};
    for (const QString& name : others)
      ASSERT_TRUE(QDir().mkpath(m_work + QLatin1Char('/') + name + QStringLiteral("/images")));
    QFile going(m_work + QStringLiteral("/vexholmbatch-going1/owner.lock"));
    ASSERT_TRUE(going.open(QIODevice::WriteOnly));
    ASSERT_EQ(::flock(going.handle(), LOCK_EX | LOCK_NB), 0);
    const RunResult again = RunProgram(CaptureArguments(m_project, m_status), kStandIn);
    ASSERT_TRUE(again.finished);
    ASSERT_EQ(again.exitCode, 0) << again.errors.toStdString();
    for (const QString& name : left)
      EXPECT_TRUE(again.output.contains(QStringLiteral("removed an unfinished output left by an earlier run: ") +
                                        m_folder.filePath(name) + QLatin1Char('\n')))
          << name.toStdString() << ": " << again.output.toStdString();
    EXPECT_TRUE(again.output.contains(
        QStringLiteral("removed the work folder of an earlier run that did not end: %1/%2\n").arg(m_work, work[0])))
        << again.output.toStdString();
    EXPECT_EQ(Names(QDir(m_work).entryList({QStringLiteral("vexholmbatch-*")}, QDir::Dirs, QDir::Name)), Names(others));
    EXPECT_EQ(Names(PartialEntries()), Names(theirs));
    for (const QString& name : neighbours)
      EXPECT_EQ(FileBytes(m_folder.filePath(name)), name.toUtf8());
    EXPECT_TRUE(QFileInfo(m_folder.filePath(QStringLiteral(".Bowl.partial-kept/photos"))).isDir());
    const ProjectContent content = ReadProject(m_project);
    EXPECT_EQ(content.validCameras, 4);
    EXPECT_EQ(content.meshes, 1);
    EXPECT_EQ(content.meshFaces, 50);
    EXPECT_EQ(content.texturesRead, content.textures);
  }
}

// The clearing before a run takes only folders of the user's own that
// nobody else may write in: a work folder or staging folder of the run's
// form with an unlocked owner file stays when it is another user's or when
// others may write in it (they could swap what is in it for a link while it
// is removed).
TEST_F(LocalBatchProgram, TheClearingLeavesFoldersOthersHoldOrMayWriteIn) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  const QStringList work = {m_work + QStringLiteral("/vexholmbatch-other1"),
                            m_work + QStringLiteral("/vexholmbatch-open01")};
  const QStringList staging = {m_folder.filePath(QStringLiteral(".Bowl.partial-Other1")),
                               m_folder.filePath(QStringLiteral(".Bowl.partial-Open01"))};
  for (const QStringList& pair : {work, staging}) {
    for (const QString& folder : pair) {
      ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/photos")));
      QFile owner(folder + QStringLiteral("/owner.lock"));
      ASSERT_TRUE(owner.open(QIODevice::WriteOnly));
    }
    for (const char* name : {"", "/photos", "/owner.lock"})
      ASSERT_EQ(::chown(QFile::encodeName(pair[0] + QLatin1String(name)).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(pair[1]).constData(), 0777), 0);
  }
  const RunResult run = RunProgram(CaptureArguments(m_project, m_status), kStandIn);
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  EXPECT_FALSE(run.output.contains(QStringLiteral("removed"))) << run.output.toStdString();
  for (const QString& folder : work + staging)
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/owner.lock")).isFile() &&
                QFileInfo(folder + QStringLiteral("/photos")).isDir())
        << folder.toStdString();
}

TEST_F(LocalBatchProgram, BadCommandLinesAreRefused) {
  const QString missing = m_folder.filePath(QStringLiteral("missing.3dp"));
  const QStringList cases[] = {
      {"--proxy", "6000000", "--progress", m_status, "--fkp"},
      {"--proxy", "lots", "--output", m_project, "--infile", m_project, "--progress", m_status, "--fkp"},
      {"--proxy", "6000000", "--output", m_project, "--infile", m_project, "--progress", m_status},
      {"--proxy", "6000000", "--output", m_project, "--infile", m_project, "--progress", m_status, "--fkp", "--bogus"},
      {"--proxy", "6000000", "--output", m_project, "--infile", m_project, "--progress", m_status, "--fkp",
       "--meshquality", "0"},
      {"--proxy", "6000000", "--output", m_project, "--infile", m_project, "--progress", m_status, "--fkp",
       "--meshquality", "high"},
      {"--proxy", "6000000", "--output", m_project, "--infile", m_project, "--progress", m_status, "--fkp",
       "--meshbbox", "1,2,3"},
      {"--proxy", "6000000", "--output", m_project, "--infile", m_project, "--progress", m_status, "--fkp",
       "--meshbbox", "1,1,1,0,0,0"},
      {"--runkp", m_project, "--kpquality", "8", "--progress", m_status},
      {"--runkp", m_project, "--kpquality", "0", "--kpbbox", "", "--progress", m_status},
      {"--runkp", m_project, "--kpquality", "8", "--kpbbox", "1,2,3", "--progress", m_status},
      {"--runkp", m_project, "--kpquality", "8", "--kpbbox", "1,1,1,0,0,0", "--progress", m_status},
  };
  for (const QStringList& arguments : cases) {
    const RunResult run = RunProgram(arguments, kStandIn);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 2) << arguments.join(' ').toStdString();
    EXPECT_TRUE(run.errors.contains(QLatin1String("usage:"))) << run.errors.toStdString();
    ExpectUntouched();
  }
  // A project that is not there: a failure, not a usage problem.
  const RunResult run = RunProgram(CaptureArguments(missing, m_status), kStandIn);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_FALSE(QFileInfo::exists(missing));
  EXPECT_EQ(FileLines(m_status).mid(0, 3), (QStringList{"1", "1", "99"}));
}

// What the result may not replace is refused before anything is read or
// computed (the engine here cannot even be started: it is never reached),
// with the reason: a read-only file of the user's, named or through the
// user's link, and a folder, each kept as it was, with nothing made beside
// it; as another user (nobody), a file of root's in a sticky folder anyone
// may write in, which that user may not replace.
TEST_F(LocalBatchProgram, AnOutputTheRunMayNotReplaceIsRefusedBeforeAnythingIsComputed) {
  const QString readOnly = m_folder.filePath(QStringLiteral("ro.3dp"));
  {
    QFile file(readOnly);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("the user's") == 10);
  }
  ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
  ASSERT_TRUE(QFile::link(readOnly, m_folder.filePath(QStringLiteral("link.3dp"))));
  ASSERT_TRUE(QDir().mkpath(m_folder.filePath(QStringLiteral("folder.3dp/inside"))));
  struct Case {
    QString output;
    const char* reason;
    QString kept;  // the file that keeps its bytes and mode; empty: the folder stays
    bool asNobody = false;
  };
  std::vector<Case> cases = {
      {readOnly, "the file is read-only; not replaced", readOnly},
      {m_folder.filePath(QStringLiteral("link.3dp")), "the file is read-only; not replaced", readOnly},
      {m_folder.filePath(QStringLiteral("folder.3dp")), "it is a folder; not replaced", {}},
  };
  const QString shared = m_folder.filePath(QStringLiteral("shared"));
  const QString nobodys = m_folder.filePath(QStringLiteral("nobodys"));
  if (::geteuid() == 0) {
    ASSERT_EQ(::chmod(QFile::encodeName(m_folder.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(m_project).constData(), 0644), 0);
    ASSERT_TRUE(QDir().mkpath(shared) && QDir().mkpath(nobodys));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    ASSERT_EQ(::chown(QFile::encodeName(nobodys).constData(), 65534, 65534), 0);
    QFile file(shared + QStringLiteral("/victim.fbx"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("root's") == 6);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(file.fileName()).constData(), 0666), 0);
    cases.push_back(
        {file.fileName(), "a file of another user in a shared folder; not replaced", file.fileName(), true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output.toStdString());
    const QString status = c.asNobody ? nobodys + QStringLiteral("/s.progress.txt") : m_status;
    QStringList arguments = CaptureArguments(m_project, status);
    arguments[arguments.indexOf(QStringLiteral("--output")) + 1] = c.output;
    struct stat before {};
    if (!c.kept.isEmpty()) {
      ASSERT_EQ(::stat(QFile::encodeName(c.kept).constData(), &before), 0);
    }
    const QByteArray bytes = c.kept.isEmpty() ? QByteArray() : FileBytes(c.kept);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VEXHOLM_COLMAP"), m_folder.filePath(QStringLiteral("no-such-engine")));
    if (c.asNobody) {
      environment.insert(QStringLiteral("TMPDIR"), nobodys);
      program.setWorkingDirectory(nobodys);
      program.setProcessEnvironment(environment);
      program.start(QStringLiteral("setpriv"), QStringList{"--reuid=65534", "--regid=65534", "--clear-groups",
                                                           QStringLiteral(DN_LOCAL_BATCH_PROGRAM)} +
                                                   arguments);
    } else {
      program.setProcessEnvironment(environment);
      program.start(QStringLiteral(DN_LOCAL_BATCH_PROGRAM), arguments);
    }
    ASSERT_TRUE(program.waitForFinished(60000));
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(program.exitCode(), 1) << errors.toStdString();
    const QString reason = QStringLiteral("cannot write ") + c.output + QStringLiteral(": ") + QLatin1String(c.reason);
    EXPECT_TRUE(errors.contains(QStringLiteral("vexholmbatch: ") + reason + QLatin1Char('\n'))) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("cannot be started"))) << errors.toStdString();
    EXPECT_EQ(FileLines(status).value(3), reason);
    if (!c.kept.isEmpty()) {
      struct stat after {};
      ASSERT_EQ(::stat(QFile::encodeName(c.kept).constData(), &after), 0);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(FileBytes(c.kept), bytes);
    } else {
      EXPECT_TRUE(QFileInfo(c.output + QStringLiteral("/inside")).isDir());
    }
    // Nothing beside it: no data or texture folder, no staged files.
    const QString stem = QFileInfo(c.output).completeBaseName();
    const QString folder = QFileInfo(c.output).absolutePath();
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
      EXPECT_TRUE(name != stem && name != stem + QStringLiteral("_TX") && !name.startsWith(QLatin1Char('.')))
          << name.toStdString();
    EXPECT_EQ(FileBytes(m_project), m_before);
  }
}

// A folder that comes at the result's name while the run computes is found
// before anything is put beside it: the run fails saying so, the folder
// keeps what it holds, and no data or texture folder is left.
TEST_F(LocalBatchProgram, AnOutputTakenWhileComputingLeavesNothingBesideIt) {
  const QString output = m_folder.filePath(QStringLiteral("Out.3dp"));
  const QString engine = m_folder.filePath(QStringLiteral("engine.sh"));
  {
    QFile script(engine);
    const QByteArray text = "#!/bin/sh\nif [ \"$1\" = poisson_mesher ]; then mkdir -p '" + QFile::encodeName(output) +
                            "/inside'; fi\nexec '" + QFile::encodeName(kStandIn) + "' \"$@\"\n";
    ASSERT_TRUE(script.open(QIODevice::WriteOnly) && script.write(text) == text.size());
    script.close();
    ASSERT_TRUE(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
  }
  QStringList arguments = CaptureArguments(m_project, m_status);
  arguments[arguments.indexOf(QStringLiteral("--output")) + 1] = output;
  const RunResult run = RunProgram(arguments, engine);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.errors.contains(QStringLiteral("cannot write ") + output + QStringLiteral(": it is a folder")))
      << run.errors.toStdString();
  EXPECT_TRUE(QFileInfo(output + QStringLiteral("/inside")).isDir());
  EXPECT_FALSE(QFileInfo::exists(m_folder.filePath(QStringLiteral("Out"))));
  EXPECT_FALSE(QFileInfo::exists(m_folder.filePath(QStringLiteral("Out_TX"))));
  EXPECT_EQ(QDir(m_folder.path()).entryList({QStringLiteral(".Out*")}, QDir::AllEntries | QDir::Hidden), QStringList());
  EXPECT_EQ(FileBytes(m_project), m_before);
  ExpectNoWorkFolder();
}

// A photo the project names that is not on disk counts among the photos and
// is named as missing, beside one that cannot be read; with fewer than three
// photos left, the failure names both kinds.
TEST_F(LocalBatchProgram, AMissingPhotoIsCountedAndNamed) {
  const QStringList copies = ProjectOfCopiedPhotos(5);
  ASSERT_EQ(copies.size(), 5);
  ASSERT_TRUE(QFile::remove(copies[1]));
  ASSERT_TRUE(QFile(copies[3]).resize(0));
  const struct {
    const char* name;
    int exitCode;
    const char* line;  // the status file's reason or summary
  } cases[] = {
      {"one missing and one empty of five", 0,
       "Done: 3 of 5 photos placed, 50 triangles; not placed: orbit_01.jpg (missing), orbit_03.jpg (cannot be read)"},
      {"two missing and one empty of five", 1,
       "too few photos: 2 (at least 3 are needed); photos missing: orbit_01.jpg, orbit_04.jpg; photos that cannot "
       "be read: orbit_03.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.exitCode) {
      ASSERT_TRUE(QFile::remove(copies[4]));
    }
    m_before = FileBytes(m_project);
    const RunResult run = RunProgram(CaptureArguments(m_project, m_status), kStandIn);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors.toStdString();
    EXPECT_EQ(FileLines(m_status).value(3), QLatin1String(c.line));
    if (c.exitCode) {
      EXPECT_EQ(FileBytes(m_project), m_before);
      continue;
    }
    const ProjectContent content = ReadProject(m_project);
    EXPECT_EQ(content.shots, 5);
    EXPECT_EQ(content.validCameras, 3);
    EXPECT_EQ(content.unplaced, (QStringList{"orbit_01.jpg", "orbit_03.jpg"}));
  }
}

// A direct run leaves the temporary folder as it found it: the user's
// private folder of the program's (dn-<uid>) that the run made goes at its
// end, whether the run succeeds or fails; one that was there stays.
TEST_F(LocalBatchProgram, ARunLeavesNoTemporaryFolderOfItsOwn) {
  // A temporary folder of the runs' alone (the test's own files went to the
  // fixture's).
  const QString temporary = m_folder.filePath(QStringLiteral("runs-tmp"));
  ASSERT_TRUE(QDir().mkpath(temporary));
  qputenv("TMPDIR", QFile::encodeName(temporary));
  const QString own = temporary + QStringLiteral("/dn-") + QString::number(::geteuid());
  const struct {
    const char* name;
    QByteArray mode;
    int exitCode;
    bool there;  // the private folder was there before the run
  } cases[] = {{"a run that succeeds", {}, 0, false},
               {"a run that fails", "fail", 1, false},
               {"a run into a folder there before", {}, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.there) {
      ASSERT_TRUE(QDir().mkdir(own));
    }
    const RunResult run = RunProgram(CaptureArguments(m_project, m_status), kStandIn, c.mode);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors.toStdString();
    EXPECT_EQ(Names(QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)),
              c.there ? "dn-" + std::to_string(::geteuid()) : std::string());
  }
  qputenv("TMPDIR", QFile::encodeName(m_work));
}

// A link at the progress file's name is replaced by the file, not written
// through: the file it named keeps its bytes, one it names that is not
// there is not made, and nothing is left beside the progress file.
TEST_F(LocalBatchProgram, ALinkAtTheProgressFilesNameIsReplacedNotFollowed) {
  const QString reports = m_folder.filePath(QStringLiteral("reports"));
  ASSERT_TRUE(QDir().mkdir(reports));
  const QString victim = reports + QStringLiteral("/notes.txt");
  QFile notes(victim);
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  ASSERT_EQ(notes.write("the user's notes\n"), 17);
  notes.close();
  const QString own = reports + QStringLiteral("/status.txt"), gone = reports + QStringLiteral("/kp.txt");
  ASSERT_TRUE(QFile::link(victim, own));
  ASSERT_TRUE(QFile::link(reports + QStringLiteral("/nowhere.txt"), gone));

  const RunResult run = RunProgram(CaptureArguments(m_project, own), kStandIn);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
  EXPECT_EQ(FileLines(own), (QStringList{"0", "1", "99", "Done: 4 of 4 photos placed, 50 triangles"}));
  const RunResult again =
      RunProgram({"--runkp", m_project, "--kpquality", "7", "--kpbbox", "", "--progress", gone}, kStandIn);
  ASSERT_TRUE(again.finished);
  EXPECT_EQ(again.exitCode, 0) << again.errors.toStdString();
  EXPECT_EQ(FileLines(gone).value(1), QStringLiteral("60"));

  for (const QString& path : {own, gone})
    EXPECT_FALSE(QFileInfo(path).isSymLink()) << path.toStdString();
  EXPECT_EQ(FileBytes(victim), QByteArray("the user's notes\n"));
  EXPECT_EQ(QDir(reports).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
            (QStringList{"kp.txt", "notes.txt", "status.txt"}));
}

// A progress file that cannot be written is said on the errors with its path
// and reason, and the run does not start: its caller could never see it end.
// The project stays as it was and the engine is never reached.
TEST_F(LocalBatchProgram, AProgressFileThatCannotBeWrittenStopsTheRunAtOnce) {
  const QString missing = m_folder.filePath(QStringLiteral("nosuch/p.txt"));
  const QStringList cases[] = {
      CaptureArguments(m_project, missing),
      {"--runkp", m_project, "--kpquality", "8", "--kpbbox", "", "--progress", missing},
  };
  for (const QStringList& arguments : cases) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    const RunResult run = RunProgram(arguments, m_folder.filePath(QStringLiteral("no-such-engine")));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.startsWith(QStringLiteral("vexholmbatch: cannot write the progress file ") + missing +
                                      QStringLiteral(": No such file or directory\n")))
        << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains(QStringLiteral("cannot be started"))) << run.errors.toStdString();
    ExpectUntouched();
  }
}
