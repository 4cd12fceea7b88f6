// What the client leaves in the temporary folder, as a user without root
// runs it ("nobody" when the test runs as root) under openbox on a display
// of the test's own, with TMPDIR a folder of the user's own: a capture
// computed by the local batch program (over the engine's stand-in) opened
// from the command line, its mesh package unpacked into the temporary
// folder, and the editor closed from its frame. Once the program has ended,
// no mesh, photo, package or work file is left anywhere under TMPDIR; the
// capture beside its photos is as it was. Two copies of the program open
// the capture at once: the first to end leaves the other's files in the
// working folder they share. A capture computed by the service
// program (zp-service) and opened from My corner, edited and saved by the
// user (the test program run again as that user, the client in it): Save
// asks where, outside the temporary folders; the saved work is still there
// once the program has ended, and the downloaded capture is gone. Two
// copies of the user's open one capture from My corner: the first closing
// it leaves the other's whole, and the other's Save keeps its photos.
#include "DesktopDisplay.h"
#include "WizardTestSupport.h"
#include "framework/CdnTempFiles.h"
#include "thumbnails/CdnThumbnailStore.h"

#if defined(DN_SERVICE_PROGRAM) && defined(DN_HAVE_STANDINS)
#include "QtTestSupport.h"
#include "WizardFixture.h"
#include "WizardServiceSupport.h"
#include "commands/CfcCommandHandler.h"
#include "commands/CfcTemporaryFiles.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcJsInteropHost.h"
#include "editor/CfcScene.h"
#include "editor/CfcThumbnailsView.h"
#include "kernel/application/CfckKernel.h"
#include "preferences/CdnProductionFlag.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "processing/service/tests/ServiceTestSupport.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVCommandWizard.h"
#include "wizard/CdnKVWizard.h"
#include "wizard/CdnKvStopWaitConfirmDlg.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTextEdit>
#endif

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kTempFilesEditorTitle = "Brinmark Zelvo Pindle - ";

bool TempFilesEventually(const std::function<bool()>& done, int timeoutMs = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// The files under a folder, relative to it, sorted.
QStringList TempFilesUnder(const QString& folder) {
  QStringList files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext())
    files << QDir(folder).relativeFilePath(it.next());
  files.sort();
  return files;
}

// The thumbnails' pictures among the files (their record is none).
QStringList ThumbnailPictures(const QStringList& files) {
  static const QRegularExpression picture(QStringLiteral("(^|/)thumbnails/[^/]+\\.png$"));
  return files.filter(picture);
}

// Meshes, their materials and textures, photos, packages, projects and the
// work files of runs: what must not stay in the temporary folder.
bool IsTempCaptureFile(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  static const QStringList suffixes = {QStringLiteral(".obj"), QStringLiteral(".mtl"),          QStringLiteral(".jpg"),
                                       QStringLiteral(".png"), QStringLiteral(".kpi"),          QStringLiteral(".3dp"),
                                       QStringLiteral(".tmp"), QStringLiteral(".progress.txt"), QStringLiteral(".dni")};
  for (const QString& suffix : suffixes)
    if (name.endsWith(suffix, Qt::CaseInsensitive)) return true;
  // Content-keyed data files (a project's packages and photos).
  return name.size() == 40 && name.indexOf(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$"))) == 0;
}

// The user the program runs as: "nobody" when the test runs as root.
struct TempFilesUserIds {
  uid_t uid = 0;
  gid_t gid = 0;
};

bool TempFilesUser(TempFilesUserIds* user) {
  if (::geteuid() != 0) {
    *user = {::geteuid(), ::getegid()};
    return true;
  }
  const passwd* nobody = ::getpwnam("nobody");
  if (!nobody) return false;
  *user = {nobody->pw_uid, nobody->pw_gid};
  return true;
}

// Gives the tree to the user (the test made it as root).
bool GiveTempFilesTo(const QString& path, const TempFilesUserIds& user) {
  if (::chown(QFile::encodeName(path).constData(), user.uid, user.gid) != 0) return false;
  QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext())
    if (::lchown(QFile::encodeName(it.next()).constData(), user.uid, user.gid) != 0) return false;
  return true;
}

std::string g_tempFilesDesktopError;

class DesktopTempFiles : public ::testing::Test {
protected:
  // The user's run (the program started again by a case) uses the desktop
  // and the folders of the run that started it.
  static bool IsUsersRun() { return qEnvironmentVariableIsSet("ZP_TEMP_FILES_ROLE"); }
  static void SetUpTestSuite() {
    if (!IsUsersRun()) g_tempFilesDesktopError = desktop::StartDesktop();
  }
  static void TearDownTestSuite() {
    if (!IsUsersRun()) desktop::StopWindowManager();
  }

  void SetUp() override {
    if (IsUsersRun()) return;
    ASSERT_TRUE(g_tempFilesDesktopError.empty()) << "no desktop for the test: " << g_tempFilesDesktopError;
    ASSERT_TRUE(TempFilesUser(&user)) << "no user \"nobody\"";
    ASSERT_TRUE(base.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    home = base.path() + QStringLiteral("/home");
    temporary = base.path() + QStringLiteral("/tmp");
    config = home + QStringLiteral("/config");
    const QString settings = config + QStringLiteral("/Brinmark/Zelvo Pindle");
    ASSERT_TRUE(QDir().mkpath(settings));
    ASSERT_TRUE(QDir().mkpath(temporary));
    // The usage-data question answered and the draft mesh's notice silenced,
    // as by a user before; the service out of reach (a closed loopback
    // port): nothing asks while the program starts.
    {
      QSettings analytics(settings + QStringLiteral("/ADT_ANALYTICS.ini"), QSettings::IniFormat);
      analytics.setValue(QStringLiteral("UserSettings/ShowAnalyticsAlert"), true);
      analytics.setValue(QStringLiteral("UserSettings/AllowAnalytics"), false);
      QSettings ui(settings + QStringLiteral("/ADT_UI.ini"), QSettings::IniFormat);
      ui.setValue(QStringLiteral("DoNotShowAgain/DraftMesh"), false);
      QSettings hosts(settings + QStringLiteral("/ADT_CONFIG.ini"), QSettings::IniFormat);
      const QString closed = QStringLiteral("http://127.0.0.1:1");
      for (const char* key : {"SiteHost", "ApiHost", "UploadUrl", "TaveloreApiBase"})
        hosts.setValue(QStringLiteral("WebPanel/Production/") + QLatin1String(key), closed);
      hosts.setValue(QStringLiteral("WebPanel/EventLogUrl"), closed);
      hosts.setValue(QStringLiteral("WebPanel/ClientIpProbe"), QStringLiteral("127.0.0.1:1"));
      hosts.setValue(QStringLiteral("WebPanel/AllowPlainLoopback"), true);
    }
    // The display's cookie, readable by the user.
    const QString cookie = qEnvironmentVariable("XAUTHORITY");
    if (!cookie.isEmpty()) { ASSERT_TRUE(QFile::copy(cookie, home + QStringLiteral("/.Xauthority"))); }
    ASSERT_TRUE(GiveTempFilesTo(home, user));
    ASSERT_TRUE(GiveTempFilesTo(temporary, user));
    ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(temporary).constData(), 0700), 0);
  }
  void TearDown() override {
    for (QProcess* running : {&process, &second}) {
      if (running->state() == QProcess::NotRunning) continue;
      running->kill();
      running->waitForFinished(10000);
    }
  }

  // After a clean end (Clear Temporary Directory at Closing, the default):
  // none of the folders the program makes in TMPDIR is left, neither its
  // private folder (with the working folder it made in it) nor the bridge's
  // private folder, nor the folder of the photos prepared for upload.
  void ExpectNoFolderOfTheProgramsLeft() const {
    const QString id = QString::number(user.uid);
    for (const QString& name :
         {QStringLiteral("dn-"), QStringLiteral("ZelvoPindle-"), QStringLiteral("ZelvoPindleTemp-")})
      EXPECT_FALSE(QFileInfo::exists(temporary + QLatin1Char('/') + name + id))
          << name.toStdString() << id.toStdString()
          << " left: " << TempFilesUnder(temporary + QLatin1Char('/') + name + id).join(QLatin1Char(' ')).toStdString();
  }

  // Starts a program as the user, in its home, with TMPDIR its own.
  void StartAsUser(const QString& program, const QStringList& arguments, const QString& log) {
    StartAsUser(process, program, arguments, log);
  }
  void StartAsUser(QProcess& process, const QString& program, const QStringList& arguments, const QString& log) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CACHE_HOME", "DN_EXTERNAL_CACHE"})
      env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("TMPDIR"), temporary);
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.insert(QStringLiteral("VEXHOLM_COLMAP"),
               engine.isEmpty() ? QStringLiteral(DN_SOURCE_DIR "/localbatch/tests/fake_colmap.sh") : engine);
    if (QFileInfo::exists(home + QStringLiteral("/.Xauthority")))
      env.insert(QStringLiteral("XAUTHORITY"), home + QStringLiteral("/.Xauthority"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home);
    process.setStandardOutputFile(base.path() + QStringLiteral("/") + log + QStringLiteral(".out"));
    process.setStandardErrorFile(base.path() + QStringLiteral("/") + log + QStringLiteral(".err"));
    if (::geteuid() == 0) {
      const TempFilesUserIds as = user;
      process.setChildProcessModifier([as] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(as.gid) != 0 || ::setuid(as.uid) != 0) {
          static const char message[] = "cannot become the test's user\n";
          [[maybe_unused]] const ssize_t written = ::write(2, message, sizeof message - 1);
          ::_exit(126);
        }
      });
    }
    process.start(program, arguments);
    ASSERT_TRUE(process.waitForStarted(10000)) << program.toStdString();
  }
  // Runs a program as the user to its end; its exit code.
  int RunAsUser(const QString& program, const QStringList& arguments, const QString& log) {
    StartAsUser(program, arguments, log);
    if (!process.waitForFinished(120000)) return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }
  QString Log(const QString& log) const {
    QFile file(base.path() + QStringLiteral("/") + log + QStringLiteral(".err"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
  }
  unsigned long Editor() const { return EditorOf(process); }
  static unsigned long EditorOf(const QProcess& process) {
    for (const desktop::ClientWindow& window : desktop::ProcessWindows(static_cast<long>(process.processId())))
      if (window.title.rfind(kTempFilesEditorTitle, 0) == 0) return window.id;
    return 0;
  }
  // True once the editor has opened the capture: its title no longer marks
  // the project changed ("*") and its splash and progress windows (untitled)
  // are gone. Before, a close from the frame is dropped (while those are up)
  // or asks whether to save changes the user never made.
  static bool HasOpened(const QProcess& process) {
    bool opened = false;
    for (const desktop::ClientWindow& window : desktop::ProcessWindows(static_cast<long>(process.processId()))) {
      if (window.title.empty()) return false;
      if (window.title.rfind(kTempFilesEditorTitle, 0) == 0 && window.title.back() != '*') opened = true;
    }
    return opened;
  }
  // Closes the process's editor from its frame once it has opened the
  // capture (late on a loaded machine) and waits for the program's end.
  static bool CloseWhenOpened(QProcess& process) {
    if (!TempFilesEventually([&] { return HasOpened(process); }, 120000)) return false;
    desktop::CloseFromFrame(EditorOf(process));
    return process.waitForFinished(120000);
  }
  // The unpacked meshes under TMPDIR.
  QStringList UnpackedMeshes() const {
    return TempFilesUnder(temporary).filter(QRegularExpression(QStringLiteral("/tex\\.obj$")));
  }

  // The user's capture: three photos (or count photos of that size) in a
  // folder of the home, made a project by a script run of the program,
  // computed by the local batch program beside it. The files beside the
  // photos in captureFiles.
  void MakeComputedCapture(QString* capture, QStringList* captureFiles, int count = 3, int width = 64,
                           int height = 48) {
    const QString photos = home + QStringLiteral("/photos");
    ASSERT_TRUE(QDir().mkpath(photos));
    const QStringList made = MakeTestPhotos(photos, QStringLiteral("Pot"), count, width, height);
    ASSERT_EQ(made.size(), count);
    const QString input = photos + QStringLiteral("/input.3dp");
    const QString script = home + QStringLiteral("/make.scp");
    {
      QFile file(script);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(("openImage " + made.join(QLatin1Char(' ')) + "\nsaveProject " + input + "\nexit 0\n").toUtf8());
    }
    ASSERT_TRUE(GiveTempFilesTo(home, user));
    ASSERT_EQ(RunAsUser(QStringLiteral(DN_CLIENT_PROGRAM), {script}, QStringLiteral("script")), 0)
        << Log(QStringLiteral("script")).toStdString();
    ASSERT_TRUE(QFileInfo(input).isFile());
    *capture = photos + QStringLiteral("/Pot.3dp");
    ASSERT_EQ(RunAsUser(QStringLiteral(DN_LOCAL_BATCH_PROGRAM),
                        {QStringLiteral("--proxy"), QStringLiteral("6000000"), QStringLiteral("--output"), *capture,
                         QStringLiteral("--infile"), input, QStringLiteral("--progress"),
                         home + QStringLiteral("/progress.txt"), QStringLiteral("--fkp")},
                        QStringLiteral("batch")),
              0)
        << Log(QStringLiteral("batch")).toStdString();
    ASSERT_TRUE(QFileInfo(*capture).isFile());
    *captureFiles = TempFilesUnder(photos);
  }

  TempFilesUserIds user;
  QTemporaryDir base;
  QString home, temporary, config;
  QString engine;  // the engine's stand-in the batch program runs (empty: the usual one)
  QProcess process;
  QProcess second;  // a second running copy of the program
};

TEST_F(DesktopTempFiles, AComputedCaptureOpenedAndClosedLeavesNothingInTheTemporaryFolder) {
  QString capture;
  QStringList captureFiles;
  ASSERT_NO_FATAL_FAILURE(MakeComputedCapture(&capture, &captureFiles));
  const QString photos = QFileInfo(capture).absolutePath();
  for (const QString& file : TempFilesUnder(temporary))
    EXPECT_FALSE(IsTempCaptureFile(file)) << "before the open: " << file.toStdString();

  // The capture opened in the editor: its mesh package unpacked into the
  // temporary folder; the editor closed from its frame ends the program.
  StartAsUser(QStringLiteral(DN_CLIENT_PROGRAM), {capture}, QStringLiteral("editor"));
  ASSERT_TRUE(TempFilesEventually([&] { return Editor() != 0; })) << "the editor did not open";
  QString unpacked;
  ASSERT_TRUE(TempFilesEventually([&] {
    for (const QString& file : TempFilesUnder(temporary))
      if (file.endsWith(QStringLiteral("/tex.obj"))) unpacked = file;
    return !unpacked.isEmpty();
  })) << "no mesh was unpacked under TMPDIR: "
      << TempFilesUnder(temporary).join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(unpacked.contains(QStringLiteral("/Zelvo PindleTemp/dn"))) << unpacked.toStdString();
  EXPECT_GE(TempFilesUnder(temporary).filter(QStringLiteral("tex")).size(), 3) << "tex.obj, its .mtl and a texture";
  ASSERT_TRUE(CloseWhenOpened(process)) << "the program did not end";
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0) << Log(QStringLiteral("editor")).toStdString();

  // Nothing of the capture is left under TMPDIR; the user's capture is.
  const QStringList left = TempFilesUnder(temporary);
  for (const QString& file : left)
    EXPECT_FALSE(IsTempCaptureFile(file)) << "left under TMPDIR: " << file.toStdString();
  EXPECT_EQ(TempFilesUnder(photos), captureFiles);
  ExpectNoFolderOfTheProgramsLeft();
}

// The program stopped by SIGTERM (a logout, a shutdown) with a computed
// capture open ends as File > Quit ends it: nothing of the capture is left
// under TMPDIR, the capture is as it was. TMPDIR is a folder of the user's,
// then one named ".tmp": nothing is written beside it either.
TEST_F(DesktopTempFiles, AProgramStoppedBySignalLeavesNothingOfTheCapture) {
  QString capture;
  QStringList captureFiles;
  ASSERT_NO_FATAL_FAILURE(MakeComputedCapture(&capture, &captureFiles));
  const QString photos = QFileInfo(capture).absolutePath();
  for (const QString& folder : {base.path() + QStringLiteral("/stopped"), home + QStringLiteral("/.tmp")}) {
    SCOPED_TRACE(folder.toStdString());
    temporary = folder;
    ASSERT_TRUE(QDir().mkpath(temporary));
    ASSERT_TRUE(GiveTempFilesTo(temporary, user));
    ASSERT_EQ(::chmod(QFile::encodeName(temporary).constData(), 0700), 0);
    const auto outside = [&] {
      QStringList files;
      for (const QString& file : TempFilesUnder(base.path()))
        if (!(base.path() + QLatin1Char('/') + file).startsWith(temporary + QLatin1Char('/')) &&
            !file.startsWith(QStringLiteral("home/config/")) && !file.startsWith(QStringLiteral("home/.cache/")) &&
            !file.endsWith(QStringLiteral(".err")) && !file.endsWith(QStringLiteral(".out")))
          files << file;
      return files;
    };
    const QStringList outsideBefore = outside();

    StartAsUser(QStringLiteral(DN_CLIENT_PROGRAM), {capture}, QStringLiteral("stopped"));
    ASSERT_TRUE(TempFilesEventually([&] { return HasOpened(process) && UnpackedMeshes().size() == 1; }, 120000))
        << "the capture was not opened: " << TempFilesUnder(temporary).join(QLatin1Char(' ')).toStdString();
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(60000)) << "the program did not end on SIGTERM";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << Log(QStringLiteral("stopped")).toStdString();
    for (const QString& file : TempFilesUnder(temporary))
      EXPECT_FALSE(IsTempCaptureFile(file)) << "left under TMPDIR: " << file.toStdString();
    ExpectNoFolderOfTheProgramsLeft();
    // Nothing new outside TMPDIR (the working folder the program made under
    // the earlier TMPDIR, no longer its working folder, may have gone).
    for (const QString& file : outside())
      EXPECT_TRUE(outsideBefore.contains(file)) << "written outside TMPDIR: " << file.toStdString();
    for (const QString& file : outsideBefore) {
      if (file.contains(QStringLiteral("/Zelvo PindleTemp/"))) continue;
      EXPECT_TRUE(outside().contains(file)) << "removed outside TMPDIR: " << file.toStdString();
    }
    EXPECT_EQ(TempFilesUnder(photos), captureFiles);
  }
}

// SIGTERM while a box is up (the "Draft Mesh" notice the opened capture
// shows, not silenced): the program ends (exit 0), the box unanswered, and
// nothing of the capture is left under TMPDIR; the capture is as it was.
TEST_F(DesktopTempFiles, AStopBySignalWhileANoticeIsUpEndsTheProgramAndLeavesNothing) {
  QString capture;
  QStringList captureFiles;
  ASSERT_NO_FATAL_FAILURE(MakeComputedCapture(&capture, &captureFiles));
  {
    QSettings ui(config + QStringLiteral("/Brinmark/Zelvo Pindle/ADT_UI.ini"), QSettings::IniFormat);
    ui.remove(QStringLiteral("DoNotShowAgain/DraftMesh"));
  }
  ASSERT_TRUE(GiveTempFilesTo(config, user));

  StartAsUser(QStringLiteral(DN_CLIENT_PROGRAM), {capture}, QStringLiteral("notice"));
  const auto notice = [&] {
    for (const desktop::ClientWindow& window : desktop::ProcessWindows(static_cast<long>(process.processId())))
      if (window.title == "Draft Mesh") return true;
    return false;
  };
  ASSERT_TRUE(TempFilesEventually([&] { return notice() && UnpackedMeshes().size() == 1; }, 120000))
      << "no notice over the opened capture: " << TempFilesUnder(temporary).join(QLatin1Char(' ')).toStdString();
  process.terminate();
  ASSERT_TRUE(process.waitForFinished(60000)) << "the program did not end on SIGTERM with the notice up";
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0) << Log(QStringLiteral("notice")).toStdString();
  for (const QString& file : TempFilesUnder(temporary))
    EXPECT_FALSE(IsTempCaptureFile(file)) << "left under TMPDIR: " << file.toStdString();
  EXPECT_EQ(TempFilesUnder(QFileInfo(capture).absolutePath()), captureFiles);
}

// SIGTERM at moments spread over the writing of the thumbnails, by the
// editor's strip (a capture of 16 photos opened in the editor) and by the
// capture window's photo board (the 16 photos on the command line): the
// signal sent once the window shows, then once 1, 2, 3, 4 and 6 thumbnail
// files are in the working folder, partial ones too. Every run ends (exit
// 0) and leaves none of the program's folders in TMPDIR, and the user's own
// file there stays.
TEST_F(DesktopTempFiles, ASignalWhileThumbnailsAreWrittenLeavesNoneOfTheProgramsFolders) {
  QString capture;
  QStringList captureFiles;
  ASSERT_NO_FATAL_FAILURE(MakeComputedCapture(&capture, &captureFiles, 16, 1600, 1200));
  const QString photos = QFileInfo(capture).absolutePath();
  QStringList photoFiles;
  for (const QString& file : captureFiles)
    if (file.endsWith(QStringLiteral(".jpg")) && !file.contains(QLatin1Char('/')))
      photoFiles << photos + QLatin1Char('/') + file;
  ASSERT_EQ(photoFiles.size(), 16);
  const QString users = temporary + QStringLiteral("/notes.txt");
  {
    QFile note(users);
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("the user's");
  }
  ASSERT_TRUE(GiveTempFilesTo(temporary, user));
  // The thumbnails' files being written or written: "<name>.png" and
  // "<name>.png.<pid>.<n>.part".
  const auto thumbnailFiles = [&] {
    static const QRegularExpression thumbnail(QStringLiteral("(^|/)thumbnails/[^/]+\\.png(\\.|$)"));
    return TempFilesUnder(temporary).filter(thumbnail).size();
  };
  // The capture window's or the editor's title.
  const auto shown = [&] {
    for (const desktop::ClientWindow& window : desktop::ProcessWindows(static_cast<long>(process.processId())))
      if (window.title.rfind("Brinmark Zelvo Pindle", 0) == 0) return true;
    return false;
  };
  const struct {
    const char* name;
    QStringList arguments;
  } roads[] = {{"the capture in the editor", {capture}}, {"its photos on the command line", photoFiles}};
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    for (const int written : {0, 1, 2, 3, 4, 6}) {
      SCOPED_TRACE(written);
      const QString log = QStringLiteral("thumbnails-") + QString::number(written);
      StartAsUser(QStringLiteral(DN_CLIENT_PROGRAM), road.arguments, log);
      ASSERT_TRUE(TempFilesEventually([&] { return shown() && thumbnailFiles() >= written; }, 120000))
          << "not " << written << " thumbnails: " << TempFilesUnder(temporary).join(QLatin1Char(' ')).toStdString();
      process.terminate();
      ASSERT_TRUE(process.waitForFinished(60000)) << "the program did not end on SIGTERM";
      EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(process.exitCode(), 0) << Log(log).toStdString();
      ExpectNoFolderOfTheProgramsLeft();
      EXPECT_EQ(TempFilesUnder(temporary).join(QLatin1Char(' ')).toStdString(), "notes.txt");
    }
  }
  QFile note(users);
  ASSERT_TRUE(note.open(QIODevice::ReadOnly));
  EXPECT_EQ(note.readAll(), QByteArray("the user's"));
  EXPECT_EQ(TempFilesUnder(photos), captureFiles);
}

// "<tmp>/dn-<uid>" made beforehand by another user (mode 0777, as after a
// reboot) while the settings keep the working folder an earlier run had in
// it: the user's files go to a private folder of the user's, none below the
// other user's folder.
TEST_F(DesktopTempFiles, NothingOfTheUsersGoesBelowAPrivateFolderNameAnotherUserTook) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user's folder needs root to be made";
  QString capture;
  QStringList captureFiles;
  ASSERT_NO_FATAL_FAILURE(MakeComputedCapture(&capture, &captureFiles));
  temporary = base.path() + QStringLiteral("/rebooted");
  const QString taken = temporary + QStringLiteral("/dn-") + QString::number(user.uid);
  ASSERT_TRUE(QDir().mkpath(taken));
  ASSERT_TRUE(GiveTempFilesTo(temporary, user));
  ASSERT_EQ(::chown(QFile::encodeName(taken).constData(), 0, 0), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(taken).constData(), 0777), 0);
  {
    QSettings preferences(config + QStringLiteral("/Brinmark/Zelvo Pindle/ADT_PREF.ini"), QSettings::IniFormat);
    preferences.setValue(QStringLiteral("PrefKernel/WorkingDir"), taken + QStringLiteral("/Zelvo PindleTemp/"));
  }
  ASSERT_TRUE(GiveTempFilesTo(config, user));

  StartAsUser(QStringLiteral(DN_CLIENT_PROGRAM), {capture}, QStringLiteral("taken"));
  ASSERT_TRUE(TempFilesEventually([&] { return HasOpened(process) && UnpackedMeshes().size() == 1; }, 120000))
      << "the capture was not opened: " << TempFilesUnder(temporary).join(QLatin1Char(' ')).toStdString();
  const QString mesh = UnpackedMeshes().value(0);
  EXPECT_FALSE((temporary + QLatin1Char('/') + mesh).startsWith(taken + QLatin1Char('/'))) << mesh.toStdString();
  QDirIterator below(taken, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                     QDirIterator::Subdirectories);
  while (below.hasNext())
    ADD_FAILURE() << "below the other user's folder: " << below.next().toStdString();
  process.terminate();
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 0) << Log(QStringLiteral("taken")).toStdString();
  const QSettings saved(config + QStringLiteral("/Brinmark/Zelvo Pindle/ADT_PREF.ini"), QSettings::IniFormat);
  EXPECT_FALSE(saved.value(QStringLiteral("PrefKernel/WorkingDir")).toString().startsWith(taken + QLatin1Char('/')));
  EXPECT_TRUE(QDir(taken).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
}

// The start page's Recent Files icon of a capture opened in an earlier run
// is still there after the end (which empties the working folder) and the
// next start: a copy in the user's cache folder, outside TMPDIR.
TEST_F(DesktopTempFiles, TheRecentFilesIconsOutliveTheRun) {
  QString capture;
  QStringList captureFiles;
  ASSERT_NO_FATAL_FAILURE(MakeComputedCapture(&capture, &captureFiles));
  StartAsUser(QStringLiteral(DN_CLIENT_PROGRAM), {capture}, QStringLiteral("recent"));
  ASSERT_TRUE(TempFilesEventually([&] { return HasOpened(process); }, 120000)) << "the capture was not opened";
  // The strip's pictures are made once it is drawn with the capture.
  ASSERT_TRUE(TempFilesEventually([&] { return ThumbnailPictures(TempFilesUnder(temporary)).size() >= 3; }))
      << "no thumbnails: " << TempFilesUnder(temporary).join(QLatin1Char(' ')).toStdString();
  ASSERT_TRUE(CloseWhenOpened(process)) << "the program did not end";
  const auto recent = [&](const char* key) {
    const QSettings preferences(config + QStringLiteral("/Brinmark/Zelvo Pindle/ADT_PREF.ini"), QSettings::IniFormat);
    return preferences.value(QLatin1String(key)).toStringList();
  };
  ASSERT_EQ(recent("recentFileList").value(0), capture);
  const QString icon = recent("recentFileIcons").value(0);
  EXPECT_TRUE(icon.startsWith(home + QStringLiteral("/.cache/"))) << icon.toStdString();
  EXPECT_FALSE(QImage(icon).isNull()) << "no picture at " << icon.toStdString();

  StartAsUser(QStringLiteral(DN_CLIENT_PROGRAM), {}, QStringLiteral("again"));
  ASSERT_TRUE(TempFilesEventually(
      [&] { return !desktop::ProcessWindows(static_cast<long>(process.processId())).empty(); }, 120000));
  process.terminate();
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(recent("recentFileIcons").value(0), icon);
  EXPECT_FALSE(QImage(icon).isNull()) << "the picture went: " << icon.toStdString();
}

// The same when the run ends without closing the editor: the capture opened,
// File > Create Capture (Ctrl+N) hides the editor for the photo dialog, and
// the program is stopped by SIGTERM from there.
TEST_F(DesktopTempFiles, TheRecentFilesIconsOutliveARunEndedWithTheEditorHidden) {
  QString capture;
  QStringList captureFiles;
  ASSERT_NO_FATAL_FAILURE(MakeComputedCapture(&capture, &captureFiles));
  StartAsUser(QStringLiteral(DN_CLIENT_PROGRAM), {capture}, QStringLiteral("hidden"));
  ASSERT_TRUE(TempFilesEventually([&] { return HasOpened(process); }, 120000)) << "the capture was not opened";
  ASSERT_TRUE(TempFilesEventually([&] { return ThumbnailPictures(TempFilesUnder(temporary)).size() >= 3; }))
      << "no thumbnails: " << TempFilesUnder(temporary).join(QLatin1Char(' ')).toStdString();
  desktop::Activate(Editor());
  ASSERT_TRUE(TempFilesEventually([&] { return desktop::FocusedWindow() == Editor(); }, 10000));
  desktop::PressKey(desktop::KeyOf('n'), true);
  ASSERT_TRUE(TempFilesEventually([&] { return Editor() == 0; }, 30000)) << "the editor stayed";
  process.terminate();
  ASSERT_TRUE(process.waitForFinished(60000)) << "the program did not end on SIGTERM";
  const QSettings preferences(config + QStringLiteral("/Brinmark/Zelvo Pindle/ADT_PREF.ini"), QSettings::IniFormat);
  ASSERT_EQ(preferences.value(QStringLiteral("recentFileList")).toStringList().value(0), capture);
  const QString icon = preferences.value(QStringLiteral("recentFileIcons")).toStringList().value(0);
  EXPECT_TRUE(icon.startsWith(home + QStringLiteral("/.cache/"))) << icon.toStdString();
  EXPECT_FALSE(QImage(icon).isNull()) << "no picture at " << icon.toStdString();
}

// What a run stopped outright (SIGKILL) left goes at the next start, once
// no running copy holds it; the capture stays as it was, and its recent
// icon is kept in the user's cache folder before its thumbnails go.
TEST_F(DesktopTempFiles, AStartRemovesWhatAnEarlierRunLeft) {
  QString capture;
  QStringList captureFiles;
  ASSERT_NO_FATAL_FAILURE(MakeComputedCapture(&capture, &captureFiles));
  StartAsUser(QStringLiteral(DN_CLIENT_PROGRAM), {capture}, QStringLiteral("killed"));
  ASSERT_TRUE(TempFilesEventually([&] { return HasOpened(process) && UnpackedMeshes().size() == 1; }, 120000))
      << "the capture was not opened: " << TempFilesUnder(temporary).join(QLatin1Char(' ')).toStdString();
  ASSERT_TRUE(TempFilesEventually([&] { return ThumbnailPictures(TempFilesUnder(temporary)).size() >= 3; }))
      << "no thumbnails: " << TempFilesUnder(temporary).join(QLatin1Char(' ')).toStdString();
  process.kill();
  ASSERT_TRUE(process.waitForFinished(30000));
  QStringList left;
  for (const QString& file : TempFilesUnder(temporary))
    if (IsTempCaptureFile(file)) left << file;
  ASSERT_GE(left.size(), 3) << "the killed run left its mesh, material and textures";
  // A file of the user's in TMPDIR that only has the form of the program's
  // temporary names is not one the earlier run made: it stays.
  const QString users = QStringLiteral("dnsmasq1.tmp");
  {
    QFile note(temporary + QLatin1Char('/') + users);
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("the user's");
  }
  ASSERT_TRUE(GiveTempFilesTo(temporary, user));

  StartAsUser(QStringLiteral(DN_CLIENT_PROGRAM), {}, QStringLiteral("next"));
  const auto leftFiles = [&] {
    QStringList files;
    for (const QString& file : TempFilesUnder(temporary))
      if (IsTempCaptureFile(file) && file != users) files << file;
    return files;
  };
  EXPECT_TRUE(TempFilesEventually([&] { return leftFiles().isEmpty(); }, 60000))
      << "left by the earlier run: " << leftFiles().join(QLatin1Char(' ')).toStdString();
  ASSERT_EQ(process.state(), QProcess::Running) << "the start, not the end, removes them";
  {
    const QSettings preferences(config + QStringLiteral("/Brinmark/Zelvo Pindle/ADT_PREF.ini"), QSettings::IniFormat);
    const QString icon = preferences.value(QStringLiteral("recentFileIcons")).toStringList().value(0);
    EXPECT_TRUE(icon.startsWith(home + QStringLiteral("/.cache/"))) << icon.toStdString();
    EXPECT_FALSE(QImage(icon).isNull()) << "no picture at " << icon.toStdString();
  }
  process.terminate();
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 0) << Log(QStringLiteral("next")).toStdString();
  EXPECT_EQ(TempFilesUnder(QFileInfo(capture).absolutePath()), captureFiles);
  QFile note(temporary + QLatin1Char('/') + users);
  ASSERT_TRUE(note.open(QIODevice::ReadOnly));
  EXPECT_EQ(note.readAll(), QByteArray("the user's"));
}

// Two copies of the program run by the user share the working folder: the
// first to end removes only what it made (its unpacked mesh), and the
// other's unpacked mesh, textures and thumbnails stay while it runs; the last
// to end leaves nothing under TMPDIR.
TEST_F(DesktopTempFiles, TheFirstOfTwoRunningCopiesToEndLeavesTheOthersFiles) {
  QString capture;
  QStringList captureFiles;
  ASSERT_NO_FATAL_FAILURE(MakeComputedCapture(&capture, &captureFiles));

  StartAsUser(process, QStringLiteral(DN_CLIENT_PROGRAM), {capture}, QStringLiteral("first"));
  ASSERT_TRUE(TempFilesEventually([&] { return EditorOf(process) != 0 && UnpackedMeshes().size() == 1; }, 120000))
      << "the first copy did not open the capture: " << TempFilesUnder(temporary).join(QLatin1Char(' ')).toStdString();
  const QString firstMesh = UnpackedMeshes().value(0);
  StartAsUser(second, QStringLiteral(DN_CLIENT_PROGRAM), {capture}, QStringLiteral("second"));
  ASSERT_TRUE(TempFilesEventually([&] { return EditorOf(second) != 0 && UnpackedMeshes().size() == 2; }, 120000))
      << "the second copy did not open the capture: " << TempFilesUnder(temporary).join(QLatin1Char(' ')).toStdString();
  QStringList secondMeshes = UnpackedMeshes();
  secondMeshes.removeOne(firstMesh);
  const QString secondMesh = secondMeshes.value(0);
  // The second copy's files in the working folder: its unpacked mesh with
  // its material and textures, and the thumbnails.
  const QString secondFolder = QFileInfo(secondMesh).path() + QLatin1Char('/');
  QStringList secondFiles;
  ASSERT_TRUE(TempFilesEventually([&] {
    secondFiles.clear();
    // A file still being written (".part.", renamed into place once whole)
    // is not one the copy keeps.
    for (const QString& file : TempFilesUnder(temporary))
      if ((file.startsWith(secondFolder) || file.contains(QStringLiteral("/thumbnails/"))) &&
          !QFileInfo(file).fileName().contains(QStringLiteral(".part.")))
        secondFiles << file;
    return ThumbnailPictures(secondFiles).size() >= 3;
  })) << "no thumbnails under TMPDIR: "
      << TempFilesUnder(temporary).join(QLatin1Char(' ')).toStdString();
  EXPECT_GE(secondFiles.filter(secondFolder).size(), 3) << "tex.obj, its .mtl and a texture";

  ASSERT_TRUE(CloseWhenOpened(process)) << "the first copy did not end";
  EXPECT_EQ(process.exitCode(), 0) << Log(QStringLiteral("first")).toStdString();
  const QStringList afterFirst = TempFilesUnder(temporary);
  EXPECT_FALSE(afterFirst.contains(firstMesh)) << "the first copy's own mesh goes with it";
  for (const QString& file : secondFiles)
    EXPECT_TRUE(afterFirst.contains(file)) << "the running copy's file went: " << file.toStdString();
  ASSERT_NE(EditorOf(second), 0u) << "the second copy still runs";

  ASSERT_TRUE(CloseWhenOpened(second)) << "the second copy did not end";
  EXPECT_EQ(second.exitCode(), 0) << Log(QStringLiteral("second")).toStdString();
  for (const QString& file : TempFilesUnder(temporary))
    EXPECT_FALSE(IsTempCaptureFile(file)) << "left under TMPDIR: " << file.toStdString();
  EXPECT_EQ(TempFilesUnder(QFileInfo(capture).absolutePath()), captureFiles);
}

// Two copies stopped by one signal at the same instant (a logout): both end,
// and nothing of the program's is left under TMPDIR, neither its private
// folder with the thumbnails nor the bridge's private folder, where each
// found the other still holding them. Twice, for two orders of their ends.
TEST_F(DesktopTempFiles, TwoCopiesStoppedTogetherLeaveNoFolderOfTheProgramsBehind) {
  QString capture;
  QStringList captureFiles;
  ASSERT_NO_FATAL_FAILURE(MakeComputedCapture(&capture, &captureFiles));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    StartAsUser(process, QStringLiteral(DN_CLIENT_PROGRAM), {capture}, QStringLiteral("together-first"));
    StartAsUser(second, QStringLiteral(DN_CLIENT_PROGRAM), {capture}, QStringLiteral("together-second"));
    ASSERT_TRUE(TempFilesEventually(
        [&] {
          return HasOpened(process) && HasOpened(second) && UnpackedMeshes().size() == 2 &&
                 ThumbnailPictures(TempFilesUnder(temporary)).size() >= 3;
        },
        120000))
        << "the copies did not open the capture: " << TempFilesUnder(temporary).join(QLatin1Char(' ')).toStdString();
    const pid_t first = static_cast<pid_t>(process.processId()), other = static_cast<pid_t>(second.processId());
    ASSERT_EQ(::kill(first, SIGTERM), 0);
    ASSERT_EQ(::kill(other, SIGTERM), 0);
    ASSERT_TRUE(process.waitForFinished(60000)) << "the first copy did not end on SIGTERM";
    ASSERT_TRUE(second.waitForFinished(60000)) << "the second copy did not end on SIGTERM";
    EXPECT_EQ(process.exitCode(), 0) << Log(QStringLiteral("together-first")).toStdString();
    EXPECT_EQ(second.exitCode(), 0) << Log(QStringLiteral("together-second")).toStdString();
    for (const QString& file : TempFilesUnder(temporary))
      EXPECT_FALSE(IsTempCaptureFile(file)) << "left under TMPDIR: " << file.toStdString();
    ExpectNoFolderOfTheProgramsLeft();
    EXPECT_EQ(TempFilesUnder(QFileInfo(capture).absolutePath()), captureFiles);
  }
}


// The user's own files in the capture's texture folder (a note, an edited
// copy of a texture) outlive two saves from the editor (Ctrl+S typed into
// its window): a save removes only texture files the program wrote there.
TEST_F(DesktopTempFiles, TheUsersFilesInTheTextureFolderOutliveTwoSaves) {
  QString capture;
  QStringList captureFiles;
  ASSERT_NO_FATAL_FAILURE(MakeComputedCapture(&capture, &captureFiles));
  // The capture's texture folder beside it (made by the user when the
  // computed capture has none), with a note and an edited copy of a photo.
  const QString textures = QFileInfo(capture).absolutePath() + QStringLiteral("/Pot_TX");
  ASSERT_TRUE(QDir().mkpath(textures));
  const QStringList written = QDir(textures).entryList(QDir::Files);
  const QString note = textures + QStringLiteral("/note.txt");
  const QString copy = textures + QStringLiteral("/Pot0 edited.jpg");
  {
    QFile file(note);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the light came from the left\n");
  }
  ASSERT_TRUE(QFile::copy(QFileInfo(capture).absolutePath() + QStringLiteral("/Pot0.jpg"), copy));
  ASSERT_TRUE(GiveTempFilesTo(textures, user));
  QFile original(copy);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  const QByteArray copyBytes = original.readAll();

  StartAsUser(QStringLiteral(DN_CLIENT_PROGRAM), {capture}, QStringLiteral("saves"));
  ASSERT_TRUE(TempFilesEventually([&] { return HasOpened(process); }, 120000)) << "the capture was not opened";
  for (int save = 1; save <= 2; ++save) {
    SCOPED_TRACE(save);
    const QDateTime before = QFileInfo(capture).lastModified();
    // A key a busy window manager let pass before the editor had the focus
    // is typed again.
    bool saved = false;
    for (int attempt = 0; attempt < 3 && !saved; ++attempt) {
      desktop::Activate(Editor());
      TempFilesEventually([&] { return desktop::FocusedWindow() == Editor(); }, 10000);
      desktop::PressKey(desktop::KeyOf('s'), true);
      saved = TempFilesEventually([&] { return QFileInfo(capture).lastModified() != before; }, 10000);
    }
    ASSERT_TRUE(saved) << "Ctrl+S did not save the capture";
    ASSERT_TRUE(TempFilesEventually([&] { return HasOpened(process); }, 30000));
    EXPECT_TRUE(QFileInfo(note).isFile()) << "the note went";
    EXPECT_TRUE(QFileInfo(copy).isFile()) << "the edited copy went";
  }
  ASSERT_TRUE(CloseWhenOpened(process)) << "the program did not end";
  EXPECT_EQ(process.exitCode(), 0) << Log(QStringLiteral("saves")).toStdString();
  QFile kept(copy);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), copyBytes);
  QFile keptNote(note);
  ASSERT_TRUE(keptNote.open(QIODevice::ReadOnly));
  EXPECT_EQ(keptNote.readAll(), QByteArray("the light came from the left\n"));
  for (const QString& name : written)
    EXPECT_TRUE(QFileInfo(textures + QLatin1Char('/') + name).isFile()) << "a used texture went: " << name.toStdString();
}

// SIGTERM or SIGHUP (a logout) to the client while it computes a capture on
// this computer (photos on its command line, no service: local mode; the
// engine's stand-in held in its first step): the client ends (exit 0) and
// within a few seconds no batch program or engine step runs, nothing new
// lies beside the photos (no capture, no partial output) and no progress
// file or work project is left under TMPDIR.
TEST_F(DesktopTempFiles, ASignalToTheClientStopsItsLocalComputation) {
  const struct {
    const char* name;
    int signal;
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString photos = home + QStringLiteral("/photos-") + QLatin1String(c.name);
    ASSERT_TRUE(QDir().mkpath(photos));
    const QStringList made = MakeTestPhotos(photos, QStringLiteral("Cup"), 3, 64, 48);
    ASSERT_EQ(made.size(), 3);
    // The engine's stand-in, held in its first step; each step it runs
    // logs the batch program's process id and its own.
    const QString steps = home + QStringLiteral("/steps-") + QLatin1String(c.name) + QStringLiteral(".log");
    engine = home + QStringLiteral("/engine.sh");
    {
      QFile script(engine);
      ASSERT_TRUE(script.open(QIODevice::WriteOnly));
      script.write(QStringLiteral("#!/bin/sh\necho \"$PPID $$\" >> \"$ZP_TEST_STEPS\"\n"
                                  "while :; do sleep 0.05; done\n")
                       .toUtf8());
    }
    ASSERT_TRUE(QFile::setPermissions(engine, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                  QFileDevice::ExeOther));
    // Registered before: the capture is computed without a question.
    {
      QSettings agreement(config + QStringLiteral("/Brinmark/Zelvo Pindle/ADT_AGR.ini"), QSettings::IniFormat);
      agreement.setValue(QStringLiteral("UserSettings/EMail"), QStringLiteral("ada@example.org"));
      agreement.setValue(QStringLiteral("UserSettings/UserName"), QStringLiteral("Ada"));
    }
    ASSERT_TRUE(GiveTempFilesTo(home, user));
    const QStringList photosBefore = TempFilesUnder(photos);
    qputenv("ZP_TEST_STEPS", QFile::encodeName(steps));
    StartAsUser(QStringLiteral(DN_CLIENT_PROGRAM), made, QLatin1String("signal-") + QLatin1String(c.name));
    qunsetenv("ZP_TEST_STEPS");
    const auto step = [&] {
      QFile file(steps);
      return file.open(QIODevice::ReadOnly) ? file.readAll().split('\n').value(0).split(' ') : QList<QByteArray>();
    };
    const auto windows = [&] {
      std::string titles;
      for (const desktop::ClientWindow& window : desktop::ProcessWindows(static_cast<long>(process.processId())))
        titles += " [" + window.title + "]";
      return titles;
    };
    ASSERT_TRUE(TempFilesEventually([&] { return step().size() == 2; }, 60000))
        << "the local computation did not reach the engine; windows:" << windows() << "; "
        << Log(QLatin1String("signal-") + QLatin1String(c.name)).toStdString();
    const pid_t batch = static_cast<pid_t>(step().value(0).toLong());
    const pid_t engineStep = static_cast<pid_t>(step().value(1).toLong());
    ASSERT_GT(batch, 0);
    ASSERT_EQ(::kill(batch, 0), 0) << "the batch program runs";
    const QStringList progress = TempFilesUnder(temporary).filter(QStringLiteral(".progress.txt"));
    ASSERT_FALSE(progress.isEmpty()) << "no progress file: " << TempFilesUnder(temporary).join(QLatin1Char(' ')).toStdString();

    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), c.signal), 0);
    ASSERT_TRUE(process.waitForFinished(60000)) << "the client did not end";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << Log(QLatin1String("signal-") + QLatin1String(c.name)).toStdString();
    const auto gone = [](pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; };
    EXPECT_TRUE(TempFilesEventually([&] { return gone(batch) && gone(engineStep); }, 5000))
        << "the batch program or its engine step outlived the client";
    for (const QString& file : TempFilesUnder(temporary))
      EXPECT_FALSE(IsTempCaptureFile(file)) << "left under TMPDIR: " << file.toStdString();
    EXPECT_EQ(TempFilesUnder(photos), photosBefore) << "written beside the photos";
    EXPECT_TRUE(QDir(photos).entryList({QStringLiteral(".*partial*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
    // What a failed case left running goes before the next.
    for (const pid_t pid : {engineStep, batch})
      if (!gone(pid)) ::kill(pid, SIGKILL);
  }
  engine.clear();
}

// An X server of a case's own, without a window manager: the client's
// display, which the case then ends.
class OwnDisplay {
public:
  OwnDisplay() = default;
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;
  ~OwnDisplay() { End(true); }
  // Starts the server; its name (":N") once it accepts connections, empty
  // when it could not be started.
  QString Start() {
    m_server.start(
        QStringLiteral("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-ac"), QStringLiteral("-nolisten"),
         QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24")});
    if (!m_server.waitForStarted(10000)) return QString();
    while (!m_server.canReadLine())
      if (!m_server.waitForReadyRead(30000)) return QString();
    return QLatin1Char(':') + QString::fromLatin1(m_server.readLine().trimmed());
  }
  // Stops the server (SIGTERM), or kills it outright; true once it is gone.
  bool End(bool outright) {
    if (m_server.state() == QProcess::NotRunning) return true;
    if (outright)
      m_server.kill();
    else
      m_server.terminate();
    return m_server.waitForFinished(30000);
  }

private:
  QProcess m_server;
};

// The client's X display ends under it (its server stopped, or killed):
// the toolkit then ends the program itself (a failing exit), and the
// program's end-of-run clean-up runs first, as at Quit and SIGTERM: nothing
// of the program's is left under TMPDIR (its private folders, an unpacked
// mesh, a running computation's files), the computation is stopped, and no
// name taken for the capture stays beside its photos.
TEST_F(DesktopTempFiles, AClientWhoseDisplayEndsLeavesNothingOfTheProgramsInTheTemporaryFolder) {
  QString capture;
  QStringList captureFiles;
  ASSERT_NO_FATAL_FAILURE(MakeComputedCapture(&capture, &captureFiles));
  // The engine's stand-in of the local computation, held in its first step,
  // which logs the batch program's process id and its own.
  engine = home + QStringLiteral("/engine.sh");
  {
    QFile script(engine);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho \"$PPID $$\" >> \"$ZP_TEST_STEPS\"\nwhile :; do sleep 0.05; done\n");
  }
  ASSERT_TRUE(QFile::setPermissions(engine, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                QFileDevice::ReadOther | QFileDevice::ExeOther));
  // Registered before: the capture is computed without a question.
  {
    QSettings agreement(config + QStringLiteral("/Brinmark/Zelvo Pindle/ADT_AGR.ini"), QSettings::IniFormat);
    agreement.setValue(QStringLiteral("UserSettings/EMail"), QStringLiteral("ada@example.org"));
    agreement.setValue(QStringLiteral("UserSettings/UserName"), QStringLiteral("Ada"));
  }
  const QString cupPhotos = home + QStringLiteral("/cup");
  ASSERT_TRUE(QDir().mkpath(cupPhotos));
  const QStringList cups = MakeTestPhotos(cupPhotos, QStringLiteral("Cup"), 3, 64, 48);
  ASSERT_EQ(cups.size(), 3);
  ASSERT_TRUE(GiveTempFilesTo(home, user));
  const QString steps = home + QStringLiteral("/steps.log");
  const auto step = [&] {
    QFile file(steps);
    return file.open(QIODevice::ReadOnly) ? file.readAll().split('\n').value(0).split(' ') : QList<QByteArray>();
  };
  const auto gone = [](pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; };

  struct Case {
    const char* name;
    bool localRun;  // else the computed capture opened in the editor
    bool outright;  // the server killed, else stopped
  };
  const Case cases[] = {
      {"a computed capture open, the server stopped", false, false},
      {"a local computation running, the server killed", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString photos = c.localRun ? cupPhotos : QFileInfo(capture).absolutePath();
    const QStringList photosBefore = TempFilesUnder(photos);
    OwnDisplay display;
    const QString name = display.Start();
    ASSERT_FALSE(name.isEmpty()) << "Xvfb could not be started";
    const QByteArray sharedDisplay = qgetenv("DISPLAY");
    qputenv("DISPLAY", name.toLatin1());
    qputenv("ZP_TEST_STEPS", QFile::encodeName(steps));
    StartAsUser(QStringLiteral(DN_CLIENT_PROGRAM), c.localRun ? cups : QStringList{capture}, QStringLiteral("display"));
    qunsetenv("ZP_TEST_STEPS");
    qputenv("DISPLAY", sharedDisplay);
    const auto windows = [&] { return desktop::WindowTitlesOn(name.toStdString(), process.processId()); };
    pid_t batch = 0, engineStep = 0;
    if (c.localRun) {
      ASSERT_TRUE(TempFilesEventually([&] { return step().size() == 2; }, 60000))
          << "the local computation did not reach the engine; " << Log(QStringLiteral("display")).toStdString();
      batch = static_cast<pid_t>(step().value(0).toLong());
      engineStep = static_cast<pid_t>(step().value(1).toLong());
      ASSERT_GT(batch, 0);
      EXPECT_FALSE(TempFilesUnder(temporary).filter(QStringLiteral(".progress.txt")).isEmpty());
      EXPECT_NE(TempFilesUnder(photos), photosBefore) << "no name was taken for the capture";
    } else {
      // Opened: the editor's title without "*", no untitled window left
      // (the splash, the progress windows), the mesh unpacked.
      ASSERT_TRUE(TempFilesEventually(
          [&] {
            const std::vector<std::string> titles = windows();
            const bool opened = std::any_of(titles.begin(), titles.end(), [](const std::string& title) {
              return title.rfind(kTempFilesEditorTitle, 0) == 0 && title.back() != '*';
            });
            return opened &&
                   std::none_of(titles.begin(), titles.end(), [](const std::string& t) { return t.empty(); }) &&
                   UnpackedMeshes().size() == 1;
          },
          120000))
          << "the capture was not opened: " << TempFilesUnder(temporary).join(QLatin1Char(' ')).toStdString();
    }
    ASSERT_TRUE(display.End(c.outright)) << "the display did not end";
    ASSERT_TRUE(process.waitForFinished(60000)) << "the client did not end with its display";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(process.exitCode(), 0) << Log(QStringLiteral("display")).toStdString();
    EXPECT_TRUE(Log(QStringLiteral("display")).contains(QStringLiteral("The X11 connection broke")))
        << Log(QStringLiteral("display")).toStdString();
    for (const QString& file : TempFilesUnder(temporary))
      EXPECT_FALSE(IsTempCaptureFile(file)) << "left under TMPDIR: " << file.toStdString();
    ExpectNoFolderOfTheProgramsLeft();
    EXPECT_EQ(TempFilesUnder(photos), photosBefore) << "left beside the photos";
    if (c.localRun) {
      EXPECT_TRUE(TempFilesEventually([&] { return gone(batch) && gone(engineStep); }, 5000))
          << "the batch program or its engine step outlived the client";
      for (const pid_t pid : {engineStep, batch})
        if (!gone(pid)) ::kill(pid, SIGKILL);
    }
  }
  engine.clear();
}

// The working folder changed in the preferences (WorkingDir, folders of the
// user's): what the program left in the old one (its thumbnails, an
// unpacked mesh of a run stopped outright) goes at the next start, the
// user's own files there stay; at the end (Clear Temporary Directory at
// Closing) the new one keeps none of the program's thumbnails, and the
// user's files there stay, a picture in its thumbnails folder named as the
// program names its thumbnails too.
TEST_F(DesktopTempFiles, AChangedWorkingFolderKeepsNoneOfTheProgramsNamesInTheOld) {
  QString capture;
  QStringList captureFiles;
  ASSERT_NO_FATAL_FAILURE(MakeComputedCapture(&capture, &captureFiles));
  const QString old = home + QStringLiteral("/work-old");
  const QString fresh = home + QStringLiteral("/work-new");
  const QString thumbnailForm = QStringLiteral("/thumbnails/holiday_24_12_2025_18_30_00_52311.png");
  const QStringList usersFiles = {old + QStringLiteral("/note.txt"),   old + QStringLiteral("/thumbnails/mine.png"),
                                  old + QStringLiteral("/dnotes.txt"), old + thumbnailForm,
                                  fresh + QStringLiteral("/keep.txt"), fresh + thumbnailForm};
  for (const QString& file : usersFiles) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    QFile made(file);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.write("the user's\n");
  }
  ASSERT_TRUE(GiveTempFilesTo(home, user));
  const auto setWorkingFolder = [&](const QString& folder) {
    {
      QSettings preferences(config + QStringLiteral("/Brinmark/Zelvo Pindle/ADT_PREF.ini"), QSettings::IniFormat);
      preferences.setValue(QStringLiteral("PrefKernel/WorkingDir"), folder);
    }
    return GiveTempFilesTo(config, user);
  };
  // The program's names in a folder: its thumbnails with their record,
  // temporary names and lock file.
  const auto programNames = [&](const QString& folder) {
    static const QRegularExpression thumbnail(QStringLiteral("^thumbnails/.+_\\d\\d_\\d\\d_\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d+\\.png$"));
    static const QRegularExpression temporaryName(QStringLiteral("^dn[A-Za-z0-9]{6}(\\.tmp|tmp)"));
    QStringList names;
    for (const QString& file : TempFilesUnder(folder))
      if ((thumbnail.match(file).hasMatch() && !usersFiles.contains(folder + QLatin1Char('/') + file)) ||
          temporaryName.match(file).hasMatch() || file == QLatin1String(TempFolderLockName()) ||
          file == QStringLiteral("thumbnails/") + QLatin1String(CdnThumbnailStore::RecordName()))
        names << file;
    return names;
  };

  ASSERT_TRUE(setWorkingFolder(old));
  StartAsUser(QStringLiteral(DN_CLIENT_PROGRAM), {capture}, QStringLiteral("old"));
  ASSERT_TRUE(TempFilesEventually([&] {
    const QStringList names = programNames(old);
    return HasOpened(process) && ThumbnailPictures(names).size() >= 3 &&
           !names.filter(QRegularExpression(QStringLiteral("^dn"))).isEmpty();
  }, 120000)) << "no thumbnails or unpacked mesh in the working folder: " << TempFilesUnder(old).join(QLatin1Char(' ')).toStdString();
  process.kill();
  ASSERT_TRUE(process.waitForFinished(30000));

  ASSERT_TRUE(setWorkingFolder(fresh));
  StartAsUser(QStringLiteral(DN_CLIENT_PROGRAM), {capture}, QStringLiteral("fresh"));
  ASSERT_TRUE(TempFilesEventually([&] { return HasOpened(process); }, 120000)) << "the capture was not opened";
  EXPECT_TRUE(TempFilesEventually([&] { return programNames(old).isEmpty(); }, 30000))
      << "left in the old working folder: " << programNames(old).join(QLatin1Char(' ')).toStdString();
  ASSERT_TRUE(TempFilesEventually([&] { return ThumbnailPictures(programNames(fresh)).size() >= 3; }))
      << "no thumbnails in the new working folder: " << TempFilesUnder(fresh).join(QLatin1Char(' ')).toStdString();
  ASSERT_TRUE(CloseWhenOpened(process)) << "the program did not end";
  EXPECT_EQ(process.exitCode(), 0) << Log(QStringLiteral("fresh")).toStdString();
  EXPECT_EQ(programNames(fresh), QStringList()) << "left in the new working folder at the end";
  for (const QString& file : usersFiles)
    EXPECT_TRUE(QFileInfo(file).isFile()) << "the user's file went: " << file.toStdString();
  EXPECT_EQ(TempFilesUnder(QFileInfo(capture).absolutePath()), captureFiles);
}

// True when a running copy of the program holds the folder (a lock on its
// lock file).
bool HeldByARunningCopy(const QString& folder) {
  const QByteArray lock = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(TempFolderLockName()));
  const int fd = ::open(lock.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

// TMPDIR naming a file, XDG_RUNTIME_DIR unset (StartAsUser leaves it out):
// the start says so (with the folder used instead), the toolkit makes its
// runtime folder in that folder, the capture opens, and once the program
// has ended nothing of the run is left in /tmp: the folder used is gone
// whole, the toolkit's runtime folder with it (one an earlier run left
// there too), unless another running copy holds it.
TEST_F(DesktopTempFiles, ATmpdirNamingAFileIsSaidAndNothingIsLeftInTheFolderUsed) {
  QString capture;
  QStringList captureFiles;
  ASSERT_NO_FATAL_FAILURE(MakeComputedCapture(&capture, &captureFiles));
  const QString file = home + QStringLiteral("/not-a-folder");
  {
    QFile made(file);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
  }
  ASSERT_TRUE(GiveTempFilesTo(home, user));
  const QString uid = QString::number(user.uid);
  const passwd* account = ::getpwuid(user.uid);
  ASSERT_NE(account, nullptr);
  const QString used = QStringLiteral("/tmp/dn-") + uid;
  const QString runtime = used + QStringLiteral("/runtime-") + QString::fromLocal8Bit(account->pw_name);
  // The user's entries in /tmp, whatever their names.
  const auto usersEntries = [&] {
    QStringList entries;
    for (const QFileInfo& entry : QDir(QStringLiteral("/tmp")).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
      if (entry.ownerId() == user.uid) entries << entry.fileName();
    entries.sort();
    return entries;
  };
  const QStringList before = usersEntries();
  temporary = file;
  StartAsUser(QStringLiteral(DN_CLIENT_PROGRAM), {capture}, QStringLiteral("tmpdir"));
  ASSERT_TRUE(TempFilesEventually([&] { return HasOpened(process); }, 120000)) << "the capture was not opened";
  const QString said = Log(QStringLiteral("tmpdir"));
  EXPECT_TRUE(said.contains(QStringLiteral("TMPDIR names ") + file + QStringLiteral(", which cannot be used: it is not a folder; the temporary files go to ") + used))
      << said.toStdString();
  EXPECT_TRUE(QFileInfo(runtime).isDir()) << "the toolkit's runtime folder is not in the folder used";
  // The folder said is the program's own temporary folder, not nested once more.
  EXPECT_TRUE(QFileInfo(used + QLatin1Char('/') + QLatin1String(TempFolderLockName())).isFile());
  EXPECT_FALSE(QFileInfo::exists(used + QStringLiteral("/dn-") + uid));
  ASSERT_TRUE(CloseWhenOpened(process)) << "the program did not end";
  EXPECT_EQ(process.exitCode(), 0) << Log(QStringLiteral("tmpdir")).toStdString();
  QStringList left;
  for (const QString& entry : usersEntries())
    if (!before.contains(entry)) left << entry;
  EXPECT_EQ(left, QStringList()) << "left in /tmp";
  if (!HeldByARunningCopy(used)) {
    EXPECT_FALSE(QFileInfo::exists(used))
        << "the folder used is left, with: "
        << QDir(used).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(QLatin1Char(' ')).toStdString();
  }
  EXPECT_EQ(QFileInfo(file).size(), 0);
  EXPECT_EQ(TempFilesUnder(QFileInfo(capture).absolutePath()), captureFiles);
}

#if defined(DN_SERVICE_PROGRAM) && defined(DN_HAVE_STANDINS)

constexpr const char* kCornerEmail = "ida@example.org";
constexpr const char* kCornerPassword = "temp-files-169";
// What the test's process hands to the user's, in its environment.
constexpr const char* kCornerRoleVariable = "ZP_TEMP_FILES_ROLE";  // as IsUsersRun reads it
constexpr const char* kCornerWebPortVariable = "ZP_TEMP_FILES_WEB_PORT";
constexpr const char* kCornerStoragePortVariable = "ZP_TEMP_FILES_STORAGE_PORT";
constexpr const char* kCornerSavedVariable = "ZP_TEMP_FILES_SAVED";

// The user's run, in the test program started again as that user: the
// client signed in, a capture submitted and computed, opened from My corner
// (the computed one not saved), a photo removed and Ctrl+S; the editor closed from its frame, then what
// the program does at its end.
void RunCornerUser() {
  ASSERT_TRUE(HasDisplay());
  ASSERT_EQ(desktop::JoinDesktop(), std::string());
  service_test::ServiceProcess service;
  service.webPort = qEnvironmentVariable(kCornerWebPortVariable).toInt();
  service.storagePort = qEnvironmentVariable(kCornerStoragePortVariable).toInt();
  PointClientAtMember(service, kCornerEmail, QStringLiteral("Ida"));
  UseServiceClient();
  CdnKVWizard* wizard = QuietTestWizard();
  ASSERT_NE(wizard, nullptr);
  CfcApp* editor = GetMainWindow();
  jsinterop* bridge = editor->GetJsInterop();
  ASSERT_TRUE(SignInTheClient(service, kCornerEmail, kCornerPassword));

  // Three photos submitted to the service in cloud mode.
  ResetTestCapture();
  auto& form = wizard->Form();
  form.m_pCbLocal->setChecked(false);
  wizard->on_m_pCbLocal_clicked();
  const QString photos = QDir::homePath() + QStringLiteral("/photos");
  ASSERT_TRUE(QDir().mkpath(photos));
  ASSERT_TRUE(wizard->AddPhotos(MakeTestPhotos(photos, QStringLiteral("Jug"), 3, 64, 48)));
  form.m_pLESceneName->setText(QStringLiteral("Jug"));
  form.m_pMainStackedWidget->setCurrentIndex(1);
  wizard->show();
  auto answered = AnswerSubmitDialog(QStringLiteral("Jug"), QStringLiteral("A clay jug"));
  ModalRecorder boxes;
  wizard->on_m_pBLaunchStitch_clicked();
  ASSERT_EQ(*answered, 1);
  const QString asset = TestDatabase() ? TestDatabase()->GetAssetId().ToQString() : QString();
  ASSERT_FALSE(asset.isEmpty());
  const auto opened = [&](const QString& name) {
    return WaitFor(
        [&] {
          CdnDatabase* database = TestDatabase();
          CsgCompactMesh* mesh = editor->GetKernel()->Scene().GetCompactMesh();
          return !wizard->isVisible() && database && database->GetShotIterator().Count() == 3 &&
                 QFileInfo(editor->GetKernel()->GetDocumentName().ToQString()).completeBaseName() == name && mesh &&
                 mesh->GetTriangleCount() > 0;
        },
        60000);
  };
  ASSERT_TRUE(opened(QStringLiteral("Jug"))) << "the computed capture was not opened";
  // Not saved by the user yet: marked changed, the title showing it.
  EXPECT_TRUE(TestDatabase()->IsModified());
  EXPECT_TRUE(editor->windowTitle().endsWith(QLatin1Char('*'))) << editor->windowTitle().toStdString();
  // The photos were prepared for upload in the bridge's folder of the user's.
  const QString uploadFolder = CjsDefaultTempFolder();
  EXPECT_TRUE(QFileInfo(uploadFolder).isDir()) << uploadFolder.toStdString();

  // Opened from My corner, once the save question about the capture it
  // replaces was answered No: it lies in the bridge's private temporary
  // folder, unchanged; the capture it replaces took its unpacked mesh along.
  const QString firstMesh = QString::fromStdString(editor->GetKernel()->Scene().GetCompactMesh()->model.folder);
  ASSERT_TRUE(QFileInfo(firstMesh + QStringLiteral("tex.obj")).isFile()) << firstMesh.toStdString();
  for (const ModalRecorder::Box& box : boxes.boxes)
    ADD_FAILURE() << "box: " << box.title.toStdString() << ": " << box.text.toStdString();
  boxes.boxes.clear();
  int declined = 0;
  boxes.onBox = [&] { declined += ClickModalBoxButton(QMessageBox::No) ? 1 : 0; };
  CfcJsInteropHost host(editor);
  bridge->DownloadMyFile(asset);
  ASSERT_TRUE(opened(QStringLiteral("Jug")));
  boxes.onBox = nullptr;
  ASSERT_NO_FATAL_FAILURE(ExpectTheSaveQuestionDeclinedOnce(boxes, QStringLiteral("Jug.3dp"), declined));
  EXPECT_FALSE(TestDatabase()->IsModified());
  EXPECT_FALSE(editor->windowTitle().endsWith(QLatin1Char('*'))) << editor->windowTitle().toStdString();
  EXPECT_FALSE(QFileInfo::exists(firstMesh)) << "the closed capture's mesh stayed: " << firstMesh.toStdString();
  const QString downloaded = editor->GetKernel()->GetDocumentName().ToQString();
  EXPECT_TRUE(downloaded.startsWith(CjsDefaultPrivateFolder() + QLatin1Char('/') + asset + QLatin1Char('/')))
      << downloaded.toStdString();

  // An edit: the last photo removed.
  CdnDatabase* database = TestDatabase();
  std::int32_t last = -1;
  for (auto it = database->GetShotIterator(); !it.IsDone(); it.Next())
    if (it.Current()) last = it.Current()->GetId();
  editor->GetKernel()->App().RemoveShots({last});
  ASSERT_EQ(database->GetShotIterator().Count(), 2);
  ASSERT_TRUE(database->IsModified());

  // Ctrl+S typed into the editor: the save dialog asks where, away from the
  // temporary folders. The user first types a name in the downloaded
  // capture's folder: refused with the reason, the dialog asks again; then
  // keeps the capture in a folder of the home.
  const QString saved = qEnvironmentVariable(kCornerSavedVariable);
  ASSERT_TRUE(QDir().mkpath(QFileInfo(saved).absolutePath()));
  const QString inTheTemporaryFolder = QFileInfo(downloaded).absolutePath() + QStringLiteral("/kept.3dp");
  QString offered, offeredAgain;
  const std::size_t boxesBefore = boxes.boxes.size();
  auto first = AnswerFileDialog(inTheTemporaryFolder,
                                [&](QFileDialog* dialog) { offered = dialog->directory().absolutePath(); });
  // The dialog that comes again is answered once the refusal was said (all
  // of it runs within the save that Ctrl+S started).
  std::shared_ptr<FileDialogAnswer> second;
  boxes.onBox = [&] {
    if (!second)
      second = AnswerFileDialog(saved, [&](QFileDialog* dialog) { offeredAgain = dialog->directory().absolutePath(); });
  };
  // A key a busy window manager let pass before the editor had the focus
  // is typed again.
  for (int attempt = 0; attempt < 3 && first->answered == 0; ++attempt) {
    desktop::Activate(editor->winId());
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == editor; }, 10000));
    desktop::PressKey(desktop::KeyOf('s'), true);
    WaitFor([&] { return first->answered == 1; }, 5000);
  }
  ASSERT_TRUE(WaitFor([&] { return second && second->answered == 1 && !database->IsModified(); }, 30000))
      << "the capture was not saved where the user chose";
  boxes.onBox = nullptr;
  EXPECT_EQ(first->answered, 1);
  EXPECT_EQ(first->problem, std::string());
  EXPECT_EQ(second->problem, std::string());
  ASSERT_EQ(boxes.boxes.size(), boxesBefore + 1) << "the refusal was not said";
  EXPECT_TRUE(boxes.boxes.back().text.startsWith(inTheTemporaryFolder +
                                                 QStringLiteral(" is in a temporary folder of the program")))
      << boxes.boxes.back().text.toStdString();
  EXPECT_FALSE(QFileInfo::exists(inTheTemporaryFolder));
  for (const QString& folder : {offered, offeredAgain}) {
    EXPECT_FALSE(IsInProgramTemporaryFolder(folder)) << folder.toStdString();
    EXPECT_FALSE(folder.startsWith(QDir::tempPath())) << folder.toStdString();
  }
  EXPECT_EQ(editor->GetKernel()->GetDocumentName().ToQString(), saved);
  // Its photos went with it: beside the saved project, no longer in the
  // downloaded capture's folder.
  for (auto it = database->GetShotIterator(); !it.IsDone(); it.Next())
    EXPECT_EQ(QFileInfo(it.Current()->GetImageFile().ToQString()).absolutePath().toStdString(),
              QFileInfo(saved).absolutePath().toStdString());

  // The editor closed from its frame, then the program's end.
  desktop::CloseFromFrame(editor->winId());
  ASSERT_TRUE(WaitFor([&] { return !editor->isVisible(); }, 10000)) << "the editor stayed";
  // While another running copy holds the upload folder (as its use does),
  // its removal leaves it.
  const QString lock = uploadFolder + QLatin1Char('/') + QLatin1String(TempFolderLockName());
  QProcess other;
  other.start(QStringLiteral("flock"),
              {QStringLiteral("--shared"), lock, QStringLiteral("-c"), QStringLiteral("echo held; exec cat")});
  ASSERT_TRUE(other.waitForStarted(10000));
  ASSERT_TRUE(WaitFor([&] { return other.canReadLine(); }, 30000)) << "the other copy did not hold the folder";
  EXPECT_FALSE(CjsRemoveTempFolders());
  EXPECT_TRUE(QFileInfo(lock).isFile()) << "the folder another copy holds went";
  other.closeWriteChannel();
  ASSERT_TRUE(other.waitForFinished(30000));
  RemoveProgramTemporaryFiles(editor->GetWorkingFolder(), editor->IsClearTempOnExit());
}

TEST_F(DesktopTempFiles, ACaptureOpenedFromMyCornerIsSavedWhereTheUserKeepsIt) {
  TestApp();
  if (qEnvironmentVariable(kCornerRoleVariable) == QStringLiteral("user")) {
    RunCornerUser();
    return;
  }
  ASSERT_TRUE(WriteFixtureFile(base.path() + QStringLiteral("/password"), QByteArray(kCornerPassword) + "\n"));
  service_test::ServiceProcess service;
  ASSERT_TRUE(service.start(
      {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), base.path() + QStringLiteral("/data"),
       QStringLiteral("--batch"), QStringLiteral(DN_LOCAL_BATCH_PROGRAM), QStringLiteral("--member-email"),
       QString::fromLatin1(kCornerEmail), QStringLiteral("--password-file"), base.path() + QStringLiteral("/password")},
      {QStringLiteral("VEXHOLM_COLMAP=" DN_SOURCE_DIR "/localbatch/tests/fake_colmap.sh")}))
      << service.errors.toStdString();

  // The user's run: this test in the test program, as that user.
  const QString saved = home + QStringLiteral("/captures/jug.3dp");
  const QString filter =
      QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) +
      QLatin1Char('.') + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
  qputenv(kCornerRoleVariable, "user");
  qputenv(kCornerWebPortVariable, QByteArray::number(service.webPort));
  qputenv(kCornerStoragePortVariable, QByteArray::number(service.storagePort));
  qputenv(kCornerSavedVariable, QFile::encodeName(saved));
  const int status = RunAsUser(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter},
                               QStringLiteral("corner"));
  for (const char* name :
       {kCornerRoleVariable, kCornerWebPortVariable, kCornerStoragePortVariable, kCornerSavedVariable})
    qunsetenv(name);
  QFile output(base.path() + QStringLiteral("/corner.out"));
  const QString text = output.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(output.readAll()) : QString();
  EXPECT_EQ(status, 0) << text.toStdString() << Log(QStringLiteral("corner")).toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("[  PASSED  ] 1 test"))) << text.toStdString();

  // The saved work, with its data folder, is where the user kept it, the
  // edit in it (two photos named, read by the test's own reader); the
  // capture downloaded into the temporary folder is gone with the program.
  // (The client of the test program keeps its working folder in its test
  // folder, removed with it: the first case looks at the working folder.)
  EXPECT_TRUE(QFileInfo(saved).isFile());
  EXPECT_FALSE(TempFilesUnder(home + QStringLiteral("/captures/jug")).isEmpty()) << "the data folder";
  const QString project = service_test::ProjectText(saved);
  int named = 0;
  for (const char* photo : {"Jug0.jpg", "Jug1.jpg", "Jug2.jpg"})
    named += project.contains(QLatin1String(photo)) ? 1 : 0;
  EXPECT_EQ(named, 2) << "the saved capture does not hold the edit";
  const QStringList photos = QDir(QFileInfo(saved).absolutePath()).entryList({QStringLiteral("Jug*.jpg")}, QDir::Files);
  EXPECT_EQ(photos.size(), 2) << photos.join(QLatin1Char(' ')).toStdString();
  for (const QString& photo : photos)
    EXPECT_TRUE(project.contains(photo)) << photo.toStdString();
  for (const QString& file : TempFilesUnder(temporary))
    EXPECT_FALSE(IsTempCaptureFile(file)) << "left under TMPDIR: " << file.toStdString();
  // The folder of the photos prepared for upload went with the run.
  const QString uploadFolder = temporary + QStringLiteral("/ZelvoPindleTemp-") + QString::number(user.uid);
  EXPECT_FALSE(QFileInfo::exists(uploadFolder)) << uploadFolder.toStdString();
  EXPECT_EQ(service.stop(), 0);
}

// Two running copies of the program, one user, open one capture from My
// corner. What the two user runs hand each other: the asset, files in the
// signal folder, and where the second keeps its save.
constexpr const char* kCopiesSignalsVariable = "ZP_TEMP_FILES_SIGNALS";
constexpr const char* kCopiesEmail = "una@example.org";
constexpr const char* kCopiesPassword = "two-copies-178";

// The signal folder's file of that name, as the other copy wrote it; false
// once the other copy's run has ended without it ("<other>-done").
bool CopiesSignalled(const char* name, const char* otherDone) {
  const QString folder = qEnvironmentVariable(kCopiesSignalsVariable) + QLatin1Char('/');
  const QString path = folder + QLatin1String(name), done = folder + QLatin1String(otherDone);
  WaitFor([&] { return QFileInfo(path).isFile() || QFileInfo(done).isFile(); }, 600000);
  return QFileInfo(path).isFile();
}
void CopiesSignal(const char* name, const QByteArray& text = QByteArray()) {
  const QString folder = qEnvironmentVariable(kCopiesSignalsVariable);
  QFile file(folder + QStringLiteral("/.") + QLatin1String(name));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
  file.close();
  // Whole when it is seen.
  ASSERT_TRUE(QFile::rename(file.fileName(), folder + QLatin1Char('/') + QLatin1String(name)));
}
QString CopiesSignalText(const char* name) {
  QFile file(qEnvironmentVariable(kCopiesSignalsVariable) + QLatin1Char('/') + QLatin1String(name));
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

// One copy's run as the user: the client in this test program, signed in to
// the service. The first copy submits the capture (computed by the
// service), opens it from My corner (the computed one not saved), waits for
// the second's open, closes it
// with File > Create Capture (Ctrl+N, the photo dialog cancelled) and ends
// once the second has saved. The second opens the capture from My corner;
// once the first has closed it, its capture is whole (project, photos,
// mesh; the strip makes its pictures from the photos) and File > Save
// (Ctrl+S), asked where, keeps its photos beside the saved project, out of
// the program's temporary folders, without a question.
void RunCornerCopy(bool first) {
  ASSERT_TRUE(HasDisplay());
  ASSERT_EQ(desktop::JoinDesktop(), std::string());
  service_test::ServiceProcess service;
  service.webPort = qEnvironmentVariable(kCornerWebPortVariable).toInt();
  service.storagePort = qEnvironmentVariable(kCornerStoragePortVariable).toInt();
  PointClientAtMember(service, kCopiesEmail, QStringLiteral("Una"));
  // The draft mesh's notice silenced, as by the user before.
  SetClientSetting(QStringLiteral("ADT_UI"), QStringLiteral("DoNotShowAgain/DraftMesh"), false);
  UseServiceClient();
  CdnKVWizard* wizard = QuietTestWizard();
  ASSERT_NE(wizard, nullptr);
  // The commands' wizard, as the program installs it.
  CdnKVCommandWizard commandWizard(*wizard);
  CfcApp* editor = GetMainWindow();
  jsinterop* bridge = editor->GetJsInterop();
  ASSERT_TRUE(SignInTheClient(service, kCopiesEmail, kCopiesPassword));
  const auto opened = [&](const QString& folderOtherThan) {
    return WaitFor(
        [&] {
          CdnDatabase* database = TestDatabase();
          CsgCompactMesh* mesh = editor->GetKernel()->Scene().GetCompactMesh();
          const QFileInfo document(editor->GetKernel()->GetDocumentName().ToQString());
          return !wizard->isVisible() && database && database->GetShotIterator().Count() == 3 &&
                 document.completeBaseName() == QStringLiteral("Mug") && document.absolutePath() != folderOtherThan &&
                 mesh && mesh->GetTriangleCount() > 0;
        },
        120000);
  };
  CfcJsInteropHost host(editor);
  ModalRecorder boxes;
  // The other copy stops waiting once this run has ended, passed or not.
  struct Done {
    const char* name;
    ~Done() { CopiesSignal(name); }
  } done{first ? "first-done" : "second-done"};

  if (first) {
    ResetTestCapture();
    auto& form = wizard->Form();
    form.m_pCbLocal->setChecked(false);
    wizard->on_m_pCbLocal_clicked();
    const QString photos = QDir::homePath() + QStringLiteral("/photos");
    ASSERT_TRUE(QDir().mkpath(photos));
    ASSERT_TRUE(wizard->AddPhotos(MakeTestPhotos(photos, QStringLiteral("Mug"), 3, 64, 48)));
    form.m_pLESceneName->setText(QStringLiteral("Mug"));
    form.m_pMainStackedWidget->setCurrentIndex(1);
    wizard->show();
    auto answered = AnswerSubmitDialog(QStringLiteral("Mug"), QStringLiteral("A tin mug"));
    wizard->on_m_pBLaunchStitch_clicked();
    ASSERT_EQ(*answered, 1);
    const QString asset = TestDatabase() ? TestDatabase()->GetAssetId().ToQString() : QString();
    ASSERT_FALSE(asset.isEmpty());
    ASSERT_TRUE(opened(QString())) << "the computed capture was not opened";
    // Not saved by the user yet: marked changed, the title showing it.
    EXPECT_TRUE(TestDatabase()->IsModified());
    EXPECT_TRUE(editor->windowTitle().endsWith(QLatin1Char('*'))) << editor->windowTitle().toStdString();
    for (const ModalRecorder::Box& box : boxes.boxes)
      ADD_FAILURE() << "box: " << box.title.toStdString() << ": " << box.text.toStdString();
    boxes.boxes.clear();
    // My corner's open asks once whether to save it, answered No; the
    // capture from My corner is unchanged.
    int declined = 0;
    boxes.onBox = [&] { declined += ClickModalBoxButton(QMessageBox::No) ? 1 : 0; };
    bridge->DownloadMyFile(asset);
    ASSERT_TRUE(opened(photos)) << "the capture was not opened from My corner";
    boxes.onBox = nullptr;
    ASSERT_NO_FATAL_FAILURE(ExpectTheSaveQuestionDeclinedOnce(boxes, QStringLiteral("Mug.3dp"), declined));
    boxes.boxes.clear();
    EXPECT_FALSE(TestDatabase()->IsModified());
    EXPECT_FALSE(editor->windowTitle().endsWith(QLatin1Char('*'))) << editor->windowTitle().toStdString();
    const QString folder = QFileInfo(editor->GetKernel()->GetDocumentName().ToQString()).absolutePath();
    ASSERT_TRUE(folder.startsWith(CjsDefaultPrivateFolder() + QLatin1Char('/'))) << folder.toStdString();
    CopiesSignal("asset", asset.toUtf8());
    ASSERT_TRUE(CopiesSignalled("second-opened", "second-done")) << "the second copy did not open the capture";

    // File > Create Capture closes the capture (its folder goes); the photo
    // dialog it opens is cancelled.
    QAction* create = nullptr;
    for (QAction* menu : editor->menuBar()->actions())
      if (menu->menu() && menu->text().remove(QLatin1Char('&')) == QStringLiteral("File"))
        for (QAction* entry : menu->menu()->actions())
          if (entry->text().remove(QLatin1Char('&')).startsWith(QStringLiteral("Create Capture"))) create = entry;
    ASSERT_NE(create, nullptr) << "no File > Create Capture";
    auto cancelled = AnswerFileDialog(QString());
    create->trigger();
    ASSERT_TRUE(WaitFor([&] { return !editor->isVisible() && wizard->isVisible(); }, 30000))
        << "File > Create Capture did not close the capture: editor " << editor->isVisible() << ", start page "
        << wizard->isVisible() << ", photo dialog answered " << cancelled->answered << " " << cancelled->problem;
    EXPECT_FALSE(QFileInfo::exists(folder)) << "the closed capture's folder stayed: " << folder.toStdString();
    CopiesSignal("first-closed");
    ASSERT_TRUE(CopiesSignalled("second-saved", "second-done")) << "the second copy did not save";
  } else {
    ASSERT_TRUE(CopiesSignalled("asset", "first-done")) << "the first copy gave no asset";
    const QString asset = CopiesSignalText("asset");
    // The start page's Create an Empty Project: the editor with My corner.
    wizard->Form().m_pBEmptyScene->click();
    ASSERT_TRUE(WaitFor([&] { return editor->isVisible() && !wizard->isVisible(); }, 30000));
    bridge->DownloadMyFile(asset);
    ASSERT_TRUE(opened(QString())) << "the capture was not opened from My corner";
    EXPECT_FALSE(TestDatabase()->IsModified());
    EXPECT_FALSE(editor->windowTitle().endsWith(QLatin1Char('*'))) << editor->windowTitle().toStdString();
    const QString document = editor->GetKernel()->GetDocumentName().ToQString();
    ASSERT_TRUE(document.startsWith(CjsDefaultPrivateFolder() + QLatin1Char('/'))) << document.toStdString();
    const QString mesh = QString::fromStdString(editor->GetKernel()->Scene().GetCompactMesh()->model.folder);
    const QStringList meshFiles = TempFilesUnder(mesh);
    ASSERT_TRUE(meshFiles.contains(QStringLiteral("tex.obj"))) << mesh.toStdString();
    CopiesSignal("second-opened");
    ASSERT_TRUE(CopiesSignalled("first-closed", "first-done")) << "the first copy did not close the capture";

    // Whole: the project, its photos (the strip's pictures made from them
    // again) and its unpacked mesh.
    EXPECT_TRUE(QFileInfo(document).isFile()) << document.toStdString();
    CdnDatabase* database = TestDatabase();
    ASSERT_EQ(database->GetShotIterator().Count(), 3);
    CfcThumbnailsView* strip = GetActive3DView() ? GetActive3DView()->GetThumbnailsView() : nullptr;
    ASSERT_NE(strip, nullptr);
    strip->ReleaseShotTextures();
    for (auto it = database->GetShotIterator(); !it.IsDone(); it.Next()) {
      const QString photo = it.Current()->GetImageFile().ToQString();
      EXPECT_EQ(QImage(photo).size(), QSize(64, 48)) << photo.toStdString();
      EXPECT_NE(strip->GetShotThumbnailImage(it.Current()), nullptr) << photo.toStdString();
    }
    EXPECT_EQ(TempFilesUnder(mesh), meshFiles) << mesh.toStdString();

    // File > Save asks where; the photos go beside the saved project.
    const QString saved = QDir::homePath() + QStringLiteral("/captures/mug.3dp");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(saved).absolutePath()));
    auto answer = AnswerFileDialog(saved);
    for (int attempt = 0; attempt < 3 && answer->answered == 0; ++attempt) {
      desktop::Activate(editor->winId());
      ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == editor; }, 10000));
      desktop::PressKey(desktop::KeyOf('s'), true);
      WaitFor([&] { return answer->answered == 1; }, 5000);
    }
    ASSERT_TRUE(WaitFor([&] { return editor->GetKernel()->GetDocumentName().ToQString() == saved; }, 30000))
        << "the capture was not saved where the user chose";
    EXPECT_EQ(answer->problem, std::string());
    for (auto it = database->GetShotIterator(); !it.IsDone(); it.Next()) {
      const QString photo = it.Current()->GetImageFile().ToQString();
      EXPECT_EQ(QFileInfo(photo).absolutePath(), QFileInfo(saved).absolutePath()) << photo.toStdString();
      EXPECT_EQ(QImage(photo).size(), QSize(64, 48)) << photo.toStdString();
      EXPECT_FALSE(IsInProgramTemporaryFolder(photo)) << photo.toStdString();
    }
    CopiesSignal("second-saved");
  }
  for (const ModalRecorder::Box& box : boxes.boxes)
    ADD_FAILURE() << "box: " << box.title.toStdString() << ": " << box.text.toStdString();
  if (editor->isVisible()) {
    desktop::CloseFromFrame(editor->winId());
    ASSERT_TRUE(WaitFor([&] { return !editor->isVisible(); }, 10000)) << "the editor stayed";
  }
  RemoveProgramTemporaryFiles(editor->GetWorkingFolder(), editor->IsClearTempOnExit());
}

// Two running copies of the program (two processes of one user) open one
// capture from My corner, each into a folder of its own: the first closing
// it leaves the second's capture whole, and the second's Save keeps its
// photos (the saved project names photos beside it, none in the program's
// temporary folders); nothing is left under TMPDIR once both have ended.
TEST_F(DesktopTempFiles, ClosingACornerCaptureInOneCopyLeavesTheOthersWhole) {
  TestApp();
  const QString role = qEnvironmentVariable(kCornerRoleVariable);
  if (role == QStringLiteral("first") || role == QStringLiteral("second")) {
    RunCornerCopy(role == QStringLiteral("first"));
    return;
  }
  ASSERT_TRUE(WriteFixtureFile(base.path() + QStringLiteral("/password"), QByteArray(kCopiesPassword) + "\n"));
  const QString signalFolder = home + QStringLiteral("/signals");
  ASSERT_TRUE(QDir().mkpath(signalFolder));
  ASSERT_TRUE(GiveTempFilesTo(home, user));
  service_test::ServiceProcess service;
  ASSERT_TRUE(service.start(
      {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), base.path() + QStringLiteral("/data"),
       QStringLiteral("--batch"), QStringLiteral(DN_LOCAL_BATCH_PROGRAM), QStringLiteral("--member-email"),
       QString::fromLatin1(kCopiesEmail), QStringLiteral("--password-file"), base.path() + QStringLiteral("/password")},
      {QStringLiteral("VEXHOLM_COLMAP=" DN_SOURCE_DIR "/localbatch/tests/fake_colmap.sh")}))
      << service.errors.toStdString();

  // The two user runs: this test in the test program, as that user.
  const QString filter =
      QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) +
      QLatin1Char('.') + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
  qputenv(kCornerWebPortVariable, QByteArray::number(service.webPort));
  qputenv(kCornerStoragePortVariable, QByteArray::number(service.storagePort));
  qputenv(kCopiesSignalsVariable, QFile::encodeName(signalFolder));
  qputenv(kCornerRoleVariable, "first");
  StartAsUser(process, QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter},
              QStringLiteral("copy-first"));
  qputenv(kCornerRoleVariable, "second");
  StartAsUser(second, QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter},
              QStringLiteral("copy-second"));
  for (const char* name :
       {kCornerRoleVariable, kCornerWebPortVariable, kCornerStoragePortVariable, kCopiesSignalsVariable})
    qunsetenv(name);
  for (QProcess* copy : {&process, &second})
    EXPECT_TRUE(copy->waitForFinished(900000));
  for (const char* log : {"copy-first", "copy-second"}) {
    QFile output(base.path() + QLatin1Char('/') + QLatin1String(log) + QStringLiteral(".out"));
    const QString text = output.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(output.readAll()) : QString();
    EXPECT_TRUE(text.contains(QStringLiteral("[  PASSED  ] 1 test")))
        << log << ": " << text.toStdString() << Log(QLatin1String(log)).toStdString();
  }
  EXPECT_EQ(process.exitCode(), 0);
  EXPECT_EQ(second.exitCode(), 0);

  // The second copy's save, read by the test's own reader: its three photos
  // named and beside it.
  const QString saved = home + QStringLiteral("/captures/mug.3dp");
  ASSERT_TRUE(QFileInfo(saved).isFile());
  const QString project = service_test::ProjectText(saved);
  for (const char* photo : {"Mug0.jpg", "Mug1.jpg", "Mug2.jpg"}) {
    EXPECT_TRUE(project.contains(QLatin1String(photo))) << photo;
    EXPECT_FALSE(QImage(QFileInfo(saved).absolutePath() + QLatin1Char('/') + QLatin1String(photo)).isNull()) << photo;
  }
  EXPECT_FALSE(project.contains(temporary)) << "the saved project names the temporary folder";
  for (const QString& file : TempFilesUnder(temporary))
    EXPECT_FALSE(IsTempCaptureFile(file)) << "left under TMPDIR: " << file.toStdString();
  EXPECT_EQ(service.stop(), 0);
}

#endif

}  // namespace
