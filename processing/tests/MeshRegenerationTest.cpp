// Mesh regeneration against the stand-ins: a new tavelore naming the current
// one as reference; the photo-based fallbacks when the service gives no
// tavelore for the reference or refuses to process it; failures.
#include "processing/tests/ProcessingFixture.h"
#include "framework/tests/FolderLeavingNoRoom.h"
#include "webpanel/Analytics.h"
#include "webpanel/tests/ProxyTestSupport.h"
#include "webpanel/tests/TestHttpProxy.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUrlQuery>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

using namespace zp;

namespace zp::storage::cloud::processing_test {
namespace {

webpanel::standin::WebFault RegenerationFault(const char* match, int times, int status) {
  webpanel::standin::WebFault fault;
  fault.match = match;
  fault.times = times;
  fault.status = status;
  return fault;
}

class MeshRegenerationTest : public ProcessingFixture {
protected:
  void SetUp() override {
    ProcessingFixture::SetUp();
    makeBridge();
    openSession();
    makeClient();
    QObject::connect(client.get(), &CkvVexholmWebBlackBox::signalProblem, [this](int code) { problems << code; });
    QObject::connect(client.get(), &CkvVexholmWebBlackBox::signalFileUploaded,
                     [this](int type, int current) { uploaded << QStringLiteral("%1/%2").arg(type).arg(current); });
    for (int i = 0; i < 3; ++i)
      addShot(makePhoto(QStringLiteral("shot%1.jpg").arg(i), 64 + i, 48, "plasma:"));
    database->SetProjectId(CdnString("T-old"));
    database->SetAssetId(CdnString("A-kept"));
  }
  int regenerate() {
    return client->RegenerateMesh(QStringLiteral("Lion"), 5, 1, QStringLiteral("0,0,0,1,1,1"), 6000000);
  }
  // The form fields of each tavelore creation, in order.
  std::vector<QUrlQuery> creations() const {
    std::vector<QUrlQuery> out;
    for (const auto& r : web.requests())
      if (r.method == "POST" && r.path == "/3.1/API/tavelore")
        out.emplace_back(
            QString::fromUtf8(QByteArray::fromStdString(r.body)).replace(QLatin1Char('+'), QLatin1Char(' ')));
    return out;
  }
  static std::string field(const QUrlQuery& form, const char* name) {
    return form.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded).toStdString();
  }
  QList<int> problems;
  QStringList uploaded;
};

TEST_F(MeshRegenerationTest, NewTaveloreNamesTheCurrentOneAsReference) {
  signIn();
  ASSERT_EQ(regenerate(), 1) << logText().toStdString();
  EXPECT_EQ(uploaded, QStringList{QStringLiteral("3/0")});
  const auto made = creations();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(field(made[0], "refPID"), "T-old");
  EXPECT_EQ(field(made[0], "meshquality"), "5");
  EXPECT_EQ(field(made[0], "meshbbox"), "0,0,0,1,1,1");
  EXPECT_EQ(field(made[0], "scenename"), "Lion");
  const QString newId = client->m_currentTaveloreId;
  EXPECT_FALSE(newId.isEmpty());
  EXPECT_NE(newId, QStringLiteral("T-old"));
  EXPECT_EQ(database->GetProjectId().ToQString(), newId);
  // The asset of the open project is reused; no photo is sent or registered.
  EXPECT_EQ(RequestKinds(relayLog->entries()), (std::vector<std::string>{"tavelore", "credentials", "process"}));
  EXPECT_TRUE(problems.isEmpty());
  EXPECT_TRUE(client->m_pollingActive);
}

// The asset the new mesh computes: the one kept from the project's
// submission, otherwise a new one, also for a capture downloaded from an
// asset (the member's own or another member's): neither is changed.
struct RegenerationAssetCase {
  const char* name;
  const char* assetId;     // the database's asset id
  const char* downloadId;  // the asset the project was downloaded from
  bool newAsset;           // a new asset is made
  const char* computed;    // the asset the tavelore computes ("" = the new one)
};

class MeshRegenerationAssetTest : public MeshRegenerationTest,
                                  public ::testing::WithParamInterface<RegenerationAssetCase> {};

TEST_P(MeshRegenerationAssetTest, TheNewTaveloreComputesTheCapturesOwnAsset) {
  const RegenerationAssetCase& c = GetParam();
  web.addAsset("A-mine", "M77", "Lion", "T-old");
  web.addAsset("A-theirs", "M99", "Their lion", "T-theirs");
  database->SetAssetId(CdnString(c.assetId));
  database->SetDownloadId(CdnString(c.downloadId));
  signIn();
  ASSERT_EQ(regenerate(), 1) << logText().toStdString();
  const auto created = web.requestsTo("/Pindle/v1/CreateAsset");
  ASSERT_EQ(created.size(), c.newAsset ? 1u : 0u);
  const auto made = creations();
  ASSERT_EQ(made.size(), 1u);
  const std::string expected = *c.computed ? std::string(c.computed) : client->m_currentAssetId.toStdString();
  if (c.newAsset) {
    EXPECT_NE(expected, "A-mine");
    EXPECT_NE(expected, "A-theirs");
  }
  EXPECT_EQ(client->m_currentAssetId.toStdString(), expected);
  EXPECT_NE(field(made[0], "callback").find("assetID=" + expected + "&"), std::string::npos)
      << field(made[0], "callback");
  EXPECT_TRUE(problems.isEmpty());
}

const RegenerationAssetCase kRegenerationAssetCases[] = {
    {"KeptFromTheSubmission", "A-kept", "", false, "A-kept"},
    {"DownloadedFromTheMembersAsset", "", "A-mine", true, ""},
    {"DownloadedFromAnotherMembersAsset", "", "A-theirs", true, ""},
    {"NoneKnown", "", "", true, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, MeshRegenerationAssetTest, ::testing::ValuesIn(kRegenerationAssetCases),
                         [](const ::testing::TestParamInfo<RegenerationAssetCase>& info) {
                           return std::string(info.param.name);
                         });

// No tavelore for the reference: the photos are registered with a tavelore
// made from them. Those the storage does not hold (a store replaced since
// the capture was sent) are uploaded first; the next time they are held and
// only registered.
TEST_F(MeshRegenerationTest, NoTaveloreForTheReferenceRegistersThePhotosUploadingThoseNotStored) {
  signIn();
  web.inject(RegenerationFault("POST /3.1/API/tavelore", 1, 500));
  ASSERT_EQ(regenerate(), 1) << logText().toStdString();
  const auto made = creations();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(field(made[1], "refPID"), "");
  EXPECT_EQ(RequestKinds(relayLog->entries()),
            (std::vector<std::string>{"tavelore", "tavelore", "credentials", "upload", "register", "upload", "register",
                                      "upload", "register", "process"}));
  EXPECT_EQ(database->GetProjectId().ToQString(), client->m_currentTaveloreId);
  EXPECT_TRUE(problems.isEmpty());

  const std::size_t before = RequestKinds(relayLog->entries()).size();
  web.inject(RegenerationFault("POST /3.1/API/tavelore", 1, 500));
  ASSERT_EQ(regenerate(), 1) << logText().toStdString();
  const auto kinds = RequestKinds(relayLog->entries());
  EXPECT_EQ(std::vector<std::string>(kinds.begin() + static_cast<std::ptrdiff_t>(before), kinds.end()),
            (std::vector<std::string>{"tavelore", "tavelore", "register", "register", "register", "process"}));
}

TEST_F(MeshRegenerationTest, RefusedProcessingFallsBackToAPhotoTavelore) {
  signIn();
  // The first start is refused; then the first registration of the fallback,
  // so that photo is uploaded and registered again.
  web.inject(RegenerationFault("POST /3.1/API/tavelore/", 1, 500));
  ASSERT_EQ(regenerate(), 1);
  EXPECT_EQ(field(creations().at(0), "refPID"), "T-old");
  ASSERT_EQ(creations().size(), 2u);
  EXPECT_EQ(field(creations().at(1), "refPID"), "");
  EXPECT_EQ(RequestKinds(relayLog->entries()),
            (std::vector<std::string>{"tavelore", "credentials", "process", "tavelore", "register", "register",
                                      "register", "process"}));
  EXPECT_EQ(database->GetProjectId().ToQString(), client->m_currentTaveloreId);
  EXPECT_TRUE(problems.isEmpty());
}

TEST_F(MeshRegenerationTest, ARefusedRegistrationInTheFallbackUploadsThatPhoto) {
  signIn();
  web.inject(RegenerationFault("POST /3.1/API/tavelore/", 1, 500));
  web.inject(RegenerationFault("POST /3.1/API/file", 1, 500));
  ASSERT_EQ(regenerate(), 1);
  EXPECT_EQ(RequestKinds(relayLog->entries()),
            (std::vector<std::string>{"tavelore", "credentials", "process", "tavelore", "register", "upload",
                                      "register", "register", "register", "process"}));
}

// The photo of the fallback refused by the storage for a member's limit
// ends the new computation with the storage's reason: nothing more is
// registered or started.
TEST_F(MeshRegenerationTest, APhotoTheStorageRefusesForALimitEndsItWithTheReason) {
  signIn();
  web.inject(RegenerationFault("POST /3.1/API/tavelore/", 1, 500));
  web.inject(RegenerationFault("POST /3.1/API/file", 1, 500));
  const char* reason = "the requests you are sending announce more body bytes at once than the 1048576 one sender "
                       "may be sending at this service: send this once they are received";
  cloud::standin::Fault fault;
  fault.kind = cloud::standin::Fault::Kind::RawReply;
  fault.match = "PUT /photos/IMAGES%2F";
  fault.status = 429;
  fault.body = reason;
  cloudService.inject(fault);
  EXPECT_EQ(regenerate(), -1);
  EXPECT_EQ(problems, QList<int>{kProblemServiceRefused});
  EXPECT_EQ(client->GetProblemReason(), QString::fromUtf8(reason));
  EXPECT_EQ(RequestKinds(relayLog->entries()),
            (std::vector<std::string>{"tavelore", "credentials", "process", "tavelore", "register", "upload"}));
}

TEST_F(MeshRegenerationTest, FailuresReportProblemSixteen) {
  // Signed out: no tavelore at all.
  EXPECT_EQ(regenerate(), -1);
  EXPECT_EQ(problems, QList<int>{16});
  EXPECT_EQ(database->GetProjectId().ToQString(), QStringLiteral("T-old"));

  // Both starts refused: the new photo tavelore stays the project's.
  signIn();
  problems.clear();
  web.inject(RegenerationFault("POST /3.1/API/tavelore/", 2, 500));
  EXPECT_EQ(regenerate(), -1);
  EXPECT_EQ(problems, QList<int>{16});
  EXPECT_NE(database->GetProjectId().ToQString(), QStringLiteral("T-old"));
}

// A service that refuses every connection (stopped) is reported as out of
// reach, not as a service that lost the project's tavelore.
TEST_F(MeshRegenerationTest, AServiceOutOfReachReportsProblemTwo) {
  signIn();
  webRelay.stop();
  EXPECT_EQ(regenerate(), -1);
  EXPECT_EQ(problems, QList<int>{2});
  EXPECT_EQ(database->GetProjectId().ToQString(), QStringLiteral("T-old"));
}

// With a proxy server set, the service's reach is asked through the proxy,
// as every request went: a proxy that does not exist, or one that cannot
// carry the request to the stopped service, is the problem's reason while
// its signal is handled (the reason goes with that signal only).
TEST_F(MeshRegenerationTest, AServiceOutOfReachThroughTheProxyGivesTheProxysFailure) {
  signIn();
  zp::test::TestHttpProxy logging(zp::test::TestHttpProxy::Mode::forward);
  ASSERT_NE(logging.port(), 0);
  const QUrl site(bridge->GetWebSettings().siteHost);
  struct Case {
    const char* name;
    QString proxyHost;  // "" for none
    quint16 proxyPort;
    QString why;
  };
  const Case cases[] = {
      {"no proxy", QString(), 0, QString()},
      {"a proxy that does not exist", QStringLiteral("noproxy.invalid"), 3128,
       QStringLiteral("the proxy noproxy.invalid:3128 could not be found")},
      {"a proxy that cannot reach the service", QStringLiteral("127.0.0.1"), logging.port(),
       QStringLiteral("the proxy 127.0.0.1:%1 closed the connection").arg(logging.port())},
  };
  webRelay.stop();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zp::test::SetProxy(bridgePreferences, c.proxyHost, c.proxyPort);
    problems.clear();
    QStringList reasons;
    const auto seen = QObject::connect(client.get(), &CkvVexholmWebBlackBox::signalProblem,
                                       [&](int) { reasons << client->GetProblemReason(); });
    EXPECT_EQ(regenerate(), -1);
    QObject::disconnect(seen);
    EXPECT_EQ(problems, QList<int>{2});
    EXPECT_EQ(reasons, QStringList{c.why});
    EXPECT_TRUE(client->GetProblemReason().isEmpty());
    EXPECT_EQ(database->GetProjectId().ToQString(), QStringLiteral("T-old"));
  }
  // The reach check asked the service through the proxy.
  EXPECT_TRUE(logging.sawRequestStartingWith(QStringLiteral("GET ") + site.toString() + QLatin1Char('/')));
}

// The working folder's name taken in advance by another user (open to all)
// is never used: the photos of the fallback are prepared in a private folder
// beside it. A TMPDIR naming a file is replaced by /tmp. A temporary folder
// where the working folder cannot be made (its name too long) ends the
// regeneration before anything is sent, the problem naming the folder and why.
TEST_F(MeshRegenerationTest, AnotherUsersWorkingFolderIsReplacedAndAnUnusableOneIsNamed) {
  signIn();
  const QByteArray savedTemp = qgetenv("TMPDIR");
  const QString name = QStringLiteral("/ZelvoPindleTemp-") + QString::number(::geteuid());
  const passwd* nobody = ::getpwnam("nobody");
  const QString shared = folder.path() + QStringLiteral("/shared");
  ASSERT_TRUE(QDir().mkpath(shared + name));
  if (::geteuid() == 0) {
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(::chown(QFile::encodeName(shared + name).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared + name).constData(), 0777), 0);
    qputenv("TMPDIR", shared.toLocal8Bit());
    // The reference is refused, then the first registration: that photo is prepared and uploaded.
    web.inject(RegenerationFault("POST /3.1/API/tavelore/", 1, 500));
    web.inject(RegenerationFault("POST /3.1/API/file", 1, 500));
    const int result = client->RegenerateMesh(QStringLiteral("Lion"), 5, 1, QStringLiteral("0,0,0,1,1,1"), 1000);
    const QString used = bridge->GetTempFolder();
    qputenv("TMPDIR", savedTemp);
    EXPECT_EQ(result, 1) << logText().toStdString();
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_TRUE(used.startsWith(shared + name + QLatin1Char('-'))) << used.toStdString();
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(used).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_TRUE(logText().contains(QStringLiteral("Successfully. Filename : ") + used + QStringLiteral("/upload-")))
        << logText().toStdString();
    EXPECT_FALSE(logText().contains(shared + name + QLatin1Char('/')));
    EXPECT_TRUE(QDir(shared + name).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
  }

  // A TMPDIR naming a file is replaced by /tmp: the photo is prepared in the
  // user's private folder there, nothing refused, the file left as it was.
  const QString plain = folder.path() + QStringLiteral("/plain");
  ASSERT_TRUE(QFile(plain).open(QIODevice::WriteOnly));
  const QString inTmp = QStringLiteral("/tmp") + name;
  const bool tmpHadIt = QFileInfo::exists(inTmp) || QFileInfo(inTmp).isSymLink();
  qputenv("TMPDIR", plain.toLocal8Bit());
  problems.clear();
  database->SetProjectId(CdnString("T-old"));
  web.inject(RegenerationFault("POST /3.1/API/tavelore/", 1, 500));
  web.inject(RegenerationFault("POST /3.1/API/file", 1, 500));
  const int replaced = client->RegenerateMesh(QStringLiteral("Lion"), 5, 1, QStringLiteral("0,0,0,1,1,1"), 1000);
  const QString inPlace = bridge->GetTempFolder();
  qputenv("TMPDIR", savedTemp);
  EXPECT_EQ(replaced, 1) << logText().toStdString();
  EXPECT_TRUE(problems.isEmpty());
  EXPECT_TRUE(inPlace == inTmp || inPlace.startsWith(inTmp + QLatin1Char('-'))) << inPlace.toStdString();
  EXPECT_TRUE(logText().contains(QStringLiteral("Successfully. Filename : ") + inPlace + QStringLiteral("/upload-")))
      << logText().toStdString();
  EXPECT_TRUE(QFileInfo(plain).isFile());
  EXPECT_EQ(QFileInfo(plain).size(), 0);
  // What the test made in /tmp goes with it (an empty folder only).
  if (!tmpHadIt) ::rmdir(QFile::encodeName(inPlace).constData());

  // A TMPDIR of the user's whose path leaves no room for the working folder's
  // name (mkdir: too long, as root too) ends the regeneration before
  // anything is sent, the folder and the reason named.
  const QString deep = FolderLeavingNoRoomFor(folder.path(), name);
  ASSERT_FALSE(deep.isEmpty());
  qputenv("TMPDIR", deep.toLocal8Bit());
  problems.clear();
  relayLog->clear();
  database->SetProjectId(CdnString("T-old"));
  const int result = regenerate();
  qputenv("TMPDIR", savedTemp);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(problems, QList<int>{kProblemLocalFolder});
  EXPECT_EQ(client->GetProblemFolder(), deep + name);
  EXPECT_EQ(client->GetProblemReason(), QString::fromLocal8Bit(std::strerror(ENAMETOOLONG)));
  EXPECT_TRUE(relayLog->entries().empty()) << RequestKinds(relayLog->entries()).size() << " requests sent";
  EXPECT_EQ(database->GetProjectId().ToQString(), QStringLiteral("T-old"));
}

}  // namespace
}  // namespace zp::storage::cloud::processing_test
