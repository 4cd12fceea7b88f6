// What the client leaves in the temporary folder, as a user without root
// runs it ("nobody" when the test runs as root) under openbox on a display
// of the test's own, with TMPDIR a folder of the user's own: a capture
// computed by the local batch program (over the engine's stand-in) opened
// from the command line, its mesh package unpacked into the temporary
// folder, and the editor closed from its frame. Once the program has ended,
// no mesh, photo, package or work file is left anywhere under TMPDIR; the
// capture beside its photos is as it was.
#include "DesktopDisplay.h"
#include "WizardTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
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

// Meshes, their materials and textures, photos, packages, projects and the
// work files of runs: what must not stay in the temporary folder.
bool IsTempCaptureFile(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  static const QStringList suffixes = {QStringLiteral(".obj"), QStringLiteral(".mtl"), QStringLiteral(".jpg"),
                                       QStringLiteral(".png"), QStringLiteral(".kpi"), QStringLiteral(".3dp"),
                                       QStringLiteral(".tmp"), QStringLiteral(".txt"), QStringLiteral(".dni")};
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
  static void SetUpTestSuite() { g_tempFilesDesktopError = desktop::StartDesktop(); }
  static void TearDownTestSuite() { desktop::StopWindowManager(); }

  void SetUp() override {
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
    if (!cookie.isEmpty()) ASSERT_TRUE(QFile::copy(cookie, home + QStringLiteral("/.Xauthority")));
    ASSERT_TRUE(GiveTempFilesTo(home, user));
    ASSERT_TRUE(GiveTempFilesTo(temporary, user));
    ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(temporary).constData(), 0700), 0);
  }
  void TearDown() override {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(10000);
    }
  }

  // Starts a program as the user, in its home, with TMPDIR its own.
  void StartAsUser(const QString& program, const QStringList& arguments, const QString& log) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CACHE_HOME", "DN_EXTERNAL_CACHE"})
      env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("TMPDIR"), temporary);
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.insert(QStringLiteral("VEXHOLM_COLMAP"), QStringLiteral(DN_SOURCE_DIR "/localbatch/tests/fake_colmap.sh"));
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
  unsigned long Editor() const {
    for (const desktop::ClientWindow& window : desktop::ProcessWindows(static_cast<long>(process.processId())))
      if (window.title.rfind(kTempFilesEditorTitle, 0) == 0) return window.id;
    return 0;
  }

  TempFilesUserIds user;
  QTemporaryDir base;
  QString home, temporary, config;
  QProcess process;
};

TEST_F(DesktopTempFiles, AComputedCaptureOpenedAndClosedLeavesNothingInTheTemporaryFolder) {
  // The user's capture: three photos in a folder of the home, made a
  // project by a script run of the program, computed by the local batch
  // program beside it.
  const QString photos = home + QStringLiteral("/photos");
  ASSERT_TRUE(QDir().mkpath(photos));
  const QStringList made = MakeTestPhotos(photos, QStringLiteral("Pot"), 3, 64, 48);
  ASSERT_EQ(made.size(), 3);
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
  const QString capture = photos + QStringLiteral("/Pot.3dp");
  ASSERT_EQ(RunAsUser(QStringLiteral(DN_LOCAL_BATCH_PROGRAM),
                      {QStringLiteral("--proxy"), QStringLiteral("6000000"), QStringLiteral("--output"), capture,
                       QStringLiteral("--infile"), input, QStringLiteral("--progress"),
                       home + QStringLiteral("/progress.txt"), QStringLiteral("--fkp")},
                      QStringLiteral("batch")),
            0)
      << Log(QStringLiteral("batch")).toStdString();
  ASSERT_TRUE(QFileInfo(capture).isFile());
  const QStringList captureFiles = TempFilesUnder(photos);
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
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // the editor takes the mesh in
  desktop::CloseFromFrame(Editor());
  ASSERT_TRUE(process.waitForFinished(30000)) << "the program did not end";
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0) << Log(QStringLiteral("editor")).toStdString();

  // Nothing of the capture is left under TMPDIR; the user's capture is.
  const QStringList left = TempFilesUnder(temporary);
  for (const QString& file : left)
    EXPECT_FALSE(IsTempCaptureFile(file)) << "left under TMPDIR: " << file.toStdString();
  EXPECT_EQ(TempFilesUnder(photos), captureFiles);
}

}  // namespace
