// The main road against the stand-in: sign-in through the outside program's
// session file, then a capture's web requests from the scene description to
// the downloaded scene, with the web log checked for its lines and secrets.
#include "cloud/aws/S3Connection.h"
#include "framework/tests/FolderLeavingNoRoom.h"
#include "cloud/standin/CloudStandIn.h"
#include "framework/CdnTempFiles.h"
#include "webpanel/CjsInternetStatus.h"
#include "webpanel/tests/BridgeFixture.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtNetwork/QTcpServer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zp;

namespace zp::inline webpanel::test {
namespace {

// Writes the stand-in sign-in program: records its arguments and standard
// input, then leaves the two session words in the session file.
void WriteSignInStub(const QString& programFolder, const QString& sessionFile, const QString& record,
                     const QString& words) {
  QDir().mkpath(programFolder + QStringLiteral("/CobaltinePackage"));
  const QString path = programFolder + QStringLiteral("/CobaltinePackage/CobaltineSignIn");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QStringLiteral("#!/bin/sh\n"
                         "echo \"$#\" > '%1.count'\n"
                         "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '%1.args'\n"
                         "IFS= read -r pw; printf '%s' \"$pw\" > '%1.stdin'\n"
                         "printf '%s\\n' '%2' > '%3'\n")
              .arg(record, words, sessionFile)
              .toUtf8());
  f.close();
  f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace

// Permission bits of a file or folder (0 when missing).
unsigned ModeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777u) : 0u;
}

namespace {

class SignInFlowTest : public BridgeFixture {};

// A sign-in program that could not leave the session in a folder that is
// usable (exit 3) is said with the folder it was told and its own reason,
// not passed over.
TEST_F(SignInFlowTest, AProgramThatCouldNotKeepTheSessionIsSaid) {
  jsinterop& b = makeBridge();
  QString told, said;
  int problems = 0;
  b.SetSignInProblemHandler([&](const QString& folder, const QString& reason) {
    ++problems;
    told = folder;
    said = reason;
  });
  const QString record = folder.path() + QStringLiteral("/signin");
  QDir().mkpath(programFolder() + QStringLiteral("/CobaltinePackage"));
  QFile stub(programFolder() + QStringLiteral("/CobaltinePackage/CobaltineSignIn"));
  ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
  stub.write(
      QStringLiteral("#!/bin/sh\n"
                     "printf '%s' \"$ZELVO_PINDLE_SESSION_FOLDER\" > '%1.folder'\n"
                     "echo 'CobaltineSignIn: the session file x could not be written: No space left on device' >&2\n"
                     "exit 3\n")
          .arg(record)
          .toUtf8());
  stub.close();
  stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  b.openLoginWindow();
  EXPECT_FALSE(b.IsSignedIn());
  const QString folderOfSession = QFileInfo(b.GetSessionFilePath()).absolutePath();
  EXPECT_EQ(QString::fromUtf8(readFile(record + QStringLiteral(".folder"))), folderOfSession);
  EXPECT_EQ(problems, 1);
  EXPECT_EQ(told, folderOfSession);
  EXPECT_EQ(said, QStringLiteral("the session file x could not be written: No space left on device"));
}

TEST_F(SignInFlowTest, SignsInThenRunsACaptureAgainstTheStandIn) {
  ::setenv("Zelvo_Pindle_Logging", "1", 1);
  jsinterop& b = makeBridge(30000, QStringLiteral("pr0xy-Pa55"));
  ::unsetenv("Zelvo_Pindle_Logging");
  ASSERT_TRUE(b.IsLogging());
  EXPECT_FALSE(b.IsSignedIn());
  const QString record = folder.path() + QStringLiteral("/signin");
  WriteSignInStub(programFolder(), b.GetSessionFilePath(), record,
                  QString::fromLatin1(kSession) + QLatin1Char(' ') + QString::fromLatin1(kSecureSession));
  int signedIn = 0;
  QObject::connect(&b, &jsinterop::signalSignedIn, [&] { ++signedIn; });

  b.openLoginWindow();
  EXPECT_EQ(signedIn, 1);
  EXPECT_TRUE(b.IsSignedIn());
  EXPECT_EQ(b.AccountName(), QStringLiteral("Ann O'Brien"));
  EXPECT_EQ(b.GetAccountEmail(), QStringLiteral("ann@example.org"));
  EXPECT_EQ(b.GetMemberID(), QStringLiteral("M77"));
  EXPECT_TRUE(b.IsPremiumUser());
  EXPECT_EQ(b.SecureSessionID(), QString::fromLatin1(kSecureSession));
  // Nine arguments, the sign-in page over https, the password on standard input only.
  EXPECT_EQ(readFile(record + QStringLiteral(".count")).trimmed(), "9");
  const QByteArray args = readFile(record + QStringLiteral(".args"));
  EXPECT_TRUE(args.startsWith("[Zelvo Pindle]\n[http://127.0.0.1:"));  // plain loopback allowed here
  EXPECT_TRUE(args.contains(
      "/TokenAPI/login.cfm?afc=ZPD3AC&mid=7E1C4A92-3B5D-4F08-9C6A-2D81E0B7F355&secure=1&display=mobile]"));
  EXPECT_TRUE(args.endsWith("[proxyuser]\n[]\n"));
  EXPECT_FALSE(args.contains("pr0xy-Pa55"));
  EXPECT_EQ(readFile(record + QStringLiteral(".stdin")), "pr0xy-Pa55");
  EXPECT_TRUE(panel.scripts.contains(QStringLiteral("SetMemberName('Ann O\\'Brien');")));

  web.setCategory("12", "Art");
  web.setCredentials("AKIDSTANDIN0001", "stand+in/secret=key&0001", "zp-bucket");
  web.setProgressScript({{"PREPARING", "0"}, {"PROCESSING", "40"}, {"DONE", "100"}});
  web.putFile("scene.3dp", "3DP-BYTES");
  web.setSceneLink(web.base() + "/files/scene.3dp");

  const QString description =
      b.BuildSceneDescription(QStringLiteral("Vase"), QStringLiteral("Blue"), QStringLiteral("pot"),
                              QStringLiteral("12"), QString(), QStringLiteral("1"));
  EXPECT_EQ(description,
            QStringLiteral("{\"title\":\"Vase\",\"description\":\"Blue\",\"tags\":\"pot\",\"category\":\"Art\","
                           "\"resolution\":\"0\",\"sceneStatus\":1,\"sceneId\":\"0\",\"software\":"
                           "\"PINDLE_DESKTOP_PC\",\"version\":\"3.0\" }"));
  const QString asset = b.CreateAsset(description);
  ASSERT_FALSE(asset.isEmpty());
  const QString tavelore = b.CreateTavelore(asset, QStringLiteral("Vase"), false);
  ASSERT_FALSE(tavelore.isEmpty());
  QString keyId, secret, bucket;
  ASSERT_TRUE(b.GetStorageCredentials(keyId, secret, bucket, 3));
  EXPECT_EQ(keyId, QStringLiteral("AKIDSTANDIN0001"));
  EXPECT_EQ(secret, QStringLiteral("stand+in/secret=key&0001"));
  EXPECT_EQ(bucket, QStringLiteral("zp-bucket"));
  {
    // The storage side accepts what the web side issued.
    cloud::standin::CloudStandIn storage("AKIDSTANDIN0001", "stand+in/secret=key&0001");
    ASSERT_TRUE(storage.start());
    storage.createBucket("zp-bucket");
    aws::s3::S3Connection s3(keyId.toStdString(), secret.toStdString(), "", {}, storage.connectionSettings());
    EXPECT_NO_THROW(s3.put("zp-bucket", "IMAGES/p0.jpg", "JPEG", "image/jpeg", nullptr, 4));
    cloud::standin::StoredObject stored;
    EXPECT_TRUE(storage.getObject("zp-bucket", "IMAGES/p0.jpg", stored));
    EXPECT_TRUE(storage.requests().back().signatureValid);
    storage.stop();
  }
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(b.AddImages(tavelore, QStringLiteral("photo%1.jpg").arg(i), 0, 4000, 3000,
                            QStringLiteral("photo%1.jpg").arg(i)));
  EXPECT_TRUE(b.ProcessTavelore(tavelore));
  QString message, progress;
  QStringList states;
  while (message != u"DONE" && states.size() < 10) {
    message = b.GetTaveloreProgress(tavelore, progress);
    states << message;
  }
  EXPECT_EQ(states, (QStringList{QStringLiteral("PREPARING"), QStringLiteral("PROCESSING"), QStringLiteral("DONE")}));
  EXPECT_EQ(progress, QStringLiteral("100"));
  const QString link = b.GetTaveloreLink(tavelore, QStringLiteral("3DP"));
  EXPECT_EQ(link.toStdString(), web.base() + "/files/scene.3dp");
  const QString target = folder.path() + QStringLiteral("/scene.3dp");
  EXPECT_TRUE(b.DownloadFile(link, target, 3));
  EXPECT_EQ(readFile(target), "3DP-BYTES");
  EXPECT_TRUE(clock->waits.empty());

  for (const auto& r : web.requests())
    EXPECT_TRUE(r.accepted) << r.method << " " << r.path << ": " << r.refusal;
  EXPECT_EQ(web.requestsTo("/3.1/API/").size(), 1u + 1u + 3u + 1u + 3u + 1u);

  const QString log = QString::fromUtf8(readFile(b.GetLogFilePath()));
  EXPECT_TRUE(log.contains(QStringLiteral(";SUCCESS;VexholmAPI_V2_CreateTavelore;Asset ID: ") + asset +
                           QLatin1Char(';') + tavelore));
  EXPECT_TRUE(log.contains(QStringLiteral(";SUCCESS;VexholmAPI_V2_Process_Tavelore;Tavelore ID: ") + tavelore +
                           QLatin1Char(';')));
  EXPECT_TRUE(log.contains(QStringLiteral(";SUCCESS;VexholmAPI_V2_Get_Tavelore_DownloadLink;Tavelore ID: ")));
  EXPECT_TRUE(log.contains(QStringLiteral("****************Production****************")));
  EXPECT_TRUE(log.contains(QStringLiteral("DownloadFile Successful- downloadURL:") + link));
  EXPECT_TRUE(log.contains(QStringLiteral("\nGET\n")));
  for (const char* secretText :
       {kSession, kSecureSession, kSiteKey, "AKIDSTANDIN0001", "pr0xy-Pa55", "oauth_signature=0", "oauth_token=tok"})
    EXPECT_FALSE(log.contains(QLatin1String(secretText))) << secretText;
  EXPECT_TRUE(log.contains(QStringLiteral("[redacted]")));
  EXPECT_EQ(ModeOf(b.GetLogFilePath()), 0600u);
  EXPECT_EQ(ModeOf(privateFolder()), 0700u);
}

TEST_F(SignInFlowTest, ASessionFileWithOneWordSignsInWithoutSecureSession) {
  QDir().mkpath(privateFolder());
  writeFile(privateFolder() + QStringLiteral("/PindleSession.txt"), QByteArray(kSession) + "\n");
  jsinterop& b = makeBridge();
  EXPECT_TRUE(b.IsSignedIn());
  EXPECT_EQ(b.SessionID(), QString::fromLatin1(kSession));
  EXPECT_TRUE(b.SecureSessionID().isEmpty());
}

TEST_F(SignInFlowTest, ARefusedSessionStaysSignedOut) {
  QDir().mkpath(privateFolder());
  writeFile(privateFolder() + QStringLiteral("/PindleSession.txt"), "unknown-session other\n");
  jsinterop& b = makeBridge();
  EXPECT_FALSE(b.IsSignedIn());
  EXPECT_EQ(b.SessionID(), QStringLiteral("unknown-session"));
}

TEST_F(SignInFlowTest, TheSignInPageOfAnHttpSiteGoesOverHttps) {
  jsinterop::Options options;
  auto s = std::make_shared<CjsWebSettings>(settings());
  // A site given over plain http where plain http is not allowed; its host
  // answers (the stand-in's port), so the sign-in is started.
  s->allowPlainLoopback = false;
  const QString hostAndPort = QString::fromStdString(web.base()).mid(int(std::strlen("http://")));
  options.settings = s;
  options.privateFolder = privateFolder();
  jsinterop b(nullptr, programFolder(), options);
  const QString record = folder.path() + QStringLiteral("/remote");
  // An empty session: nothing is asked of the site.
  WriteSignInStub(programFolder(), b.GetSessionFilePath(), record, QString());
  b.openLoginWindow();
  EXPECT_TRUE(readFile(record + QStringLiteral(".args"))
                  .contains("\n[https://" + hostAndPort.toLatin1() + "/TokenAPI/login.cfm?afc="))
      << readFile(record + QStringLiteral(".args")).toStdString();
  EXPECT_FALSE(b.IsSignedIn());
}

// Out of the service's reach (no network, or a site host that refuses the
// connection) the sign-in program is not started: the panel's page is told
// at once.
TEST_F(SignInFlowTest, OfflineTheSignInIsNotStartedAndThePageSaysWhy) {
  struct Case {
    const char* name;
    bool network;
    bool hostAnswers;
  };
  const Case cases[] = {{"no network", false, true}, {"the site's host refuses", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    jsinterop::Options options;
    auto s = std::make_shared<CjsWebSettings>(settings());
    if (!c.hostAnswers) {
      // A port of this machine where nothing listens.
      QTcpServer closed;
      ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
      s->siteHost = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    }
    options.settings = s;
    options.privateFolder = privateFolder();
    options.panel = &panel;
    jsinterop b(nullptr, programFolder(), options);
    const QString record = folder.path() + QStringLiteral("/offline-") + QLatin1String(c.name).left(2);
    WriteSignInStub(programFolder(), b.GetSessionFilePath(), record, QString::fromLatin1(kSession));
    panel.scripts.clear();
    CjsInternetStatus::SetOverride(c.network);
    b.openLoginWindow();
    CjsInternetStatus::SetOverride(true);
    EXPECT_FALSE(QFileInfo::exists(record + QStringLiteral(".args"))) << "the sign-in program was started";
    EXPECT_EQ(panel.scripts, QStringList{QStringLiteral("HandleMessage('msgSignInOffline');")});
    EXPECT_FALSE(b.IsSignedIn());
  }
}

// A temporary folder that leaves no room for the private folder's name leaves
// no private folder for the session: the sign-in program is not started, the
// handler hears which folder cannot be used and the system's reason. A
// temporary folder that is a file is replaced by /tmp, where the sign-in can
// be kept. Once the folder can be made, the sign-in goes through it.
TEST_F(SignInFlowTest, ASignInThatCannotBeKeptIsNotStartedAndTheHandlerIsToldWhy) {
  const QByteArray savedTemp = qgetenv("TMPDIR");
  const QString privateName = QStringLiteral("/ZelvoPindle-") + QString::number(::geteuid());
  const QString deep = FolderLeavingNoRoomFor(folder.path(), privateName);
  ASSERT_FALSE(deep.isEmpty());
  qputenv("TMPDIR", deep.toLocal8Bit());
  jsinterop::Options options;
  options.settings = std::make_shared<CjsWebSettings>(settings());
  options.panel = &panel;
  jsinterop b(nullptr, programFolder(), options);
  QStringList told;
  b.SetSignInProblemHandler([&](const QString& f, const QString& r) { told << f + QStringLiteral(": ") + r; });
  const QString record = folder.path() + QStringLiteral("/kept");
  const QString usable = folder.path() + QStringLiteral("/usable");
  const QString session =
      usable + QStringLiteral("/ZelvoPindle-") + QString::number(::geteuid()) + QStringLiteral("/PindleSession.txt");
  WriteSignInStub(programFolder(), session, record, QString::fromLatin1(kSession));
  const QString expected =
      deep + privateName + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(ENAMETOOLONG));
  QString where, why;
  EXPECT_FALSE(b.CanKeepSignIn(&where, &why));
  EXPECT_EQ(where + QStringLiteral(": ") + why, expected);
  EXPECT_TRUE(b.GetSessionFilePath().isEmpty());
  panel.scripts.clear();
  b.openLoginWindow();
  EXPECT_FALSE(QFileInfo::exists(record + QStringLiteral(".args"))) << "the sign-in program was started";
  EXPECT_EQ(told, QStringList{expected});
  EXPECT_TRUE(panel.scripts.isEmpty());
  EXPECT_FALSE(b.IsSignedIn());

  // A TMPDIR naming a file is replaced by /tmp: the sign-in can be kept in
  // the user's private folder there, nobody told of a problem.
  const QString plain = folder.path() + QStringLiteral("/plain");
  ASSERT_TRUE(QFile(plain).open(QIODevice::WriteOnly));
  const QString inTmp = QStringLiteral("/tmp") + privateName;
  const bool tmpHadIt = QFileInfo::exists(inTmp) || QFileInfo(inTmp).isSymLink();
  qputenv("TMPDIR", plain.toLocal8Bit());
  told.clear();
  EXPECT_TRUE(b.CanKeepSignIn(&where, &why)) << why.toStdString();
  EXPECT_TRUE(where == QStringLiteral("/tmp") + privateName ||
              where.startsWith(QStringLiteral("/tmp") + privateName + QLatin1Char('-')))
      << where.toStdString();
  EXPECT_TRUE(why.isEmpty()) << why.toStdString();
  EXPECT_EQ(b.GetSessionFilePath(), where + QStringLiteral("/PindleSession.txt"));
  EXPECT_TRUE(told.isEmpty());
  EXPECT_TRUE(QFileInfo(plain).isFile());
  // What the test made in /tmp goes with it: the folder and its lock file.
  if (!tmpHadIt && where == inTmp) {
    QFile::remove(where + QLatin1Char('/') + QString::fromLatin1(TempFolderLockName()));
    ::rmdir(QFile::encodeName(where).constData());
  }

  qputenv("TMPDIR", usable.toLocal8Bit());
  told.clear();
  b.openLoginWindow();
  qputenv("TMPDIR", savedTemp);
  EXPECT_TRUE(told.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(record + QStringLiteral(".args")));
  EXPECT_EQ(b.GetSessionFilePath(), session);
  EXPECT_TRUE(b.IsSignedIn());
}

TEST_F(SignInFlowTest, AMissingSignInProgramLeavesTheUserSignedOut) {
  jsinterop& b = makeBridge();
  b.openLoginWindow();
  EXPECT_FALSE(b.IsSignedIn());
}

}  // namespace
}  // namespace zp::inline webpanel::test

#ifdef DN_SIGNIN_PROGRAM
#include "webpanel/tests/SignInProgramFixture.h"

namespace zp::inline webpanel::test {
namespace {

// The real sign-in program, run by the bridge as the user would: it shows the
// stand-in's sign-in page, which sends it on with the session.
TEST_F(SignInProgramTest, TheBridgeSignsInThroughTheProgram) {
  QDir().mkpath(programFolder() + QStringLiteral("/CobaltinePackage"));
  ASSERT_TRUE(QFile::link(QStringLiteral(DN_SIGNIN_PROGRAM),
                          programFolder() + QStringLiteral("/CobaltinePackage/CobaltineSignIn")));
  jsinterop::Options options;
  options.settings = std::make_shared<CjsWebSettings>(settings());
  options.panel = &panel;
  options.privateFolder = CjsDefaultPrivateFolder();
  options.organisation = QStringLiteral("Brinmark/WebTests");
  jsinterop b(nullptr, programFolder(), options);
  ASSERT_TRUE(b.GetSessionFilePath().startsWith(folder.path()));
  int signedIn = 0;
  QObject::connect(&b, &jsinterop::signalSignedIn, [&] { ++signedIn; });
  b.openLoginWindow();
  EXPECT_EQ(signedIn, 1);
  EXPECT_EQ(b.SessionID(), QString::fromLatin1(kSession));
  EXPECT_EQ(b.SecureSessionID(), QString::fromLatin1(kSecureSession));
  EXPECT_EQ(ModeOf(b.GetSessionFilePath()), 0600u);
  EXPECT_EQ(web.requestsTo("/TokenAPI/login.cfm").size(), 1u);
}

// A sign-in page that sends the window on to another site with a session of
// that site's choosing in the address (one of its own account's): that
// session is not taken. The page the other site shows sends the window back,
// and the session of the user's own sign-in on the service is kept.
TEST_F(SignInProgramTest, ASessionNamedByAnotherSiteIsNotTaken) {
  QDir().mkpath(programFolder() + QStringLiteral("/CobaltinePackage"));
  ASSERT_TRUE(QFile::link(QStringLiteral(DN_SIGNIN_PROGRAM),
                          programFolder() + QStringLiteral("/CobaltinePackage/CobaltineSignIn")));
  standin::WebStandIn other(kSiteKey, kAppCode);
  ASSERT_TRUE(other.start()) << other.startError();
  const CjsWebSettings own = settings();
  const std::string signInPage =
      own.siteHost.toStdString() + "/TokenAPI/login.cfm?afc=" + own.applicationCode.toStdString();
  other.putFile("back.html", "<html><body><script>location.replace('" + signInPage + "');</script></body></html>");
  web.inject({standin::WebFault::Kind::Redirect, "GET /TokenAPI/login.cfm", 1, 302,
              other.base() + "/files/back.html?Session=planted-session-1&SecureSession=planted-secure-2"});
  jsinterop::Options options;
  options.settings = std::make_shared<CjsWebSettings>(own);
  options.panel = &panel;
  options.privateFolder = CjsDefaultPrivateFolder();
  options.organisation = QStringLiteral("Brinmark/WebTests");
  jsinterop b(nullptr, programFolder(), options);
  b.openLoginWindow();
  ASSERT_FALSE(other.requestsTo("/files/back.html").empty()) << "the other site was not shown";
  EXPECT_EQ(b.SessionID().toStdString(), kSession);
  EXPECT_EQ(b.SecureSessionID().toStdString(), kSecureSession);
  EXPECT_TRUE(b.IsSignedIn());
  other.stop();
}

// The session folder's name taken in advance by another user ("nobody" when
// the test runs as root; a file in its place otherwise): the bridge and the
// program it starts keep the session in a private folder beside it, and a
// program started afresh (as at the next start) finds that folder again.
TEST_F(SignInProgramTest, ASessionFolderNameTakenByAnotherUserIsReplacedAndFoundAgain) {
  const QString taken = folder.path() + QStringLiteral("/tmp/ZelvoPindle-") + QString::number(::geteuid());
  if (::geteuid() == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr) << "no user \"nobody\"";
    ASSERT_TRUE(QDir().mkpath(taken));
    ASSERT_EQ(::chown(QFile::encodeName(taken).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(taken).constData(), 0700), 0);
  } else {
    ASSERT_TRUE(QFile(taken).open(QIODevice::WriteOnly));
  }
  QDir().mkpath(programFolder() + QStringLiteral("/CobaltinePackage"));
  ASSERT_TRUE(QFile::link(QStringLiteral(DN_SIGNIN_PROGRAM),
                          programFolder() + QStringLiteral("/CobaltinePackage/CobaltineSignIn")));
  jsinterop::Options options;
  options.settings = std::make_shared<CjsWebSettings>(settings());
  options.panel = &panel;
  options.organisation = QStringLiteral("Brinmark/WebTests");
  const QString replacement = CjsDefaultPrivateFolder();
  ASSERT_TRUE(replacement.startsWith(taken + QLatin1Char('-'))) << replacement.toStdString();
  {
    jsinterop b(nullptr, programFolder(), options);
    ASSERT_EQ(b.GetSessionFilePath(), replacement + QStringLiteral("/PindleSession.txt"));
    b.openLoginWindow();
    EXPECT_TRUE(b.IsSignedIn());
    EXPECT_EQ(b.SessionID(), QString::fromLatin1(kSession));
    EXPECT_EQ(ModeOf(replacement), 0700u);
    EXPECT_EQ(ModeOf(b.GetSessionFilePath()), 0600u);
  }
  // A program of its own, told nothing, leaves the session in the same folder.
  ASSERT_TRUE(QFile::remove(replacement + QStringLiteral("/PindleSession.txt")));
  const CjsWebSettings web = settings();
  EXPECT_EQ(runProgram({QStringLiteral("Zelvo Pindle"),
                        web.siteHost + QStringLiteral("/TokenAPI/login.cfm?afc=") + web.applicationCode +
                            QStringLiteral("&mid=") + web.clientGuid + QStringLiteral("&secure=1&display=mobile"),
                        QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QString(), QStringLiteral("0"),
                        QString(), QString()}),
            0);
  EXPECT_TRUE(QFileInfo(replacement + QStringLiteral("/PindleSession.txt")).isFile());
  jsinterop again(nullptr, programFolder(), options);
  EXPECT_TRUE(again.IsSignedIn()) << "the session is not found after a restart";
}

// The program says why a sign-in cannot be kept before it shows the page
// (a TMPDIR of the user's so deep that the private folder's name passes the
// longest path). A TMPDIR naming a file is no such case: the program's
// private folder is then /tmp's.
TEST_F(SignInProgramTest, TheProgramNamesAPrivateFolderThatCannotBeMadeBeforeShowingThePage) {
  const QString privateName = QStringLiteral("/ZelvoPindle-") + QString::number(::geteuid());
  const QString plain = folder.path() + QStringLiteral("/plain");
  ASSERT_TRUE(QFile(plain).open(QIODevice::WriteOnly));
  qputenv("TMPDIR", plain.toUtf8());
  const QString replaced = CjsDefaultPrivateFolder();
  EXPECT_TRUE(replaced == QStringLiteral("/tmp") + privateName ||
              replaced.startsWith(QStringLiteral("/tmp") + privateName + QLatin1Char('-')))
      << replaced.toStdString();

  const QString deep = FolderLeavingNoRoomFor(folder.path(), privateName);
  ASSERT_FALSE(deep.isEmpty());
  qputenv("TMPDIR", deep.toUtf8());
  QProcess p;
  p.start(QStringLiteral(DN_SIGNIN_PROGRAM),
          {QStringLiteral("Zelvo Pindle"), settings().siteHost + QStringLiteral("/TokenAPI/login.cfm?afc=x"),
           QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QString(), QStringLiteral("80"), QString(),
           QString()});
  p.closeWriteChannel();
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), kSignInNotKeptExit);
  const QString errors = QString::fromLocal8Bit(p.readAllStandardError());
  EXPECT_TRUE(errors.contains(QStringLiteral("the sign-in cannot be kept: the folder ") + deep + privateName +
                              QStringLiteral(" cannot be used: ") +
                              QString::fromLocal8Bit(std::strerror(ENAMETOOLONG))))
      << errors.toStdString();
  EXPECT_TRUE(web.requestsTo("/TokenAPI/login.cfm").empty());
}

TEST_F(SignInProgramTest, TheProgramRefusesBadArguments) {
  EXPECT_EQ(runProgram({QStringLiteral("Zelvo Pindle")}), 2);
  const QStringList plainRemote{QStringLiteral("Zelvo Pindle"),
                                QStringLiteral("http://community.example/TokenAPI/login.cfm"),
                                QStringLiteral("0"),
                                QStringLiteral("0"),
                                QStringLiteral("0"),
                                QString(),
                                QStringLiteral("80"),
                                QString(),
                                QString()};
  EXPECT_EQ(runProgram(plainRemote), 2);
  QStringList badProxy = plainRemote;
  badProxy[1] = QStringLiteral("https://community.example/x");
  badProxy[3] = QStringLiteral("1");
  badProxy[6] = QStringLiteral("99999");
  EXPECT_EQ(runProgram(badProxy), 2);
}

}  // namespace
}  // namespace zp::inline webpanel::test
#endif
