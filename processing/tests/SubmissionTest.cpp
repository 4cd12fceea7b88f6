// Submissions against the stand-ins: the requests in order, the reduced
// photos under their content keys, the seen, the ids in the database, the
// progress poll that follows; the signed-out path, the reuse of the storage
// connection, usage events and the failure endings.
#include "processing/CkvPhotoPreparation.h"
#include "framework/tests/FolderLeavingNoRoom.h"
#include "processing/tests/ProcessingFixture.h"
#include "preferences/CdnPreferences.h"
#include "webpanel/Analytics.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>

using namespace zp;

namespace zp::storage::cloud::processing_test {
namespace {

using processing::standin::RelayedRequest;

// The decoded form pairs of a POST body.
std::map<std::string, std::string> SubmissionFormPairs(const std::string& body) {
  std::map<std::string, std::string> out;
  for (const QString& part : QString::fromStdString(body).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
    const qsizetype eq = part.indexOf(QLatin1Char('='));
    out[QUrl::fromPercentEncoding(part.left(eq).toLatin1()).toStdString()] =
        QUrl::fromPercentEncoding(part.mid(eq + 1).toLatin1()).toStdString();
  }
  return out;
}

// Width and height from a JPEG's start-of-frame marker.
std::pair<int, int> SubmissionJpegSize(const std::string& bytes) {
  for (std::size_t i = 2; i + 9 < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) != 0xFF) return {-1, -1};
    const unsigned marker = static_cast<unsigned char>(bytes[i + 1]);
    const std::size_t length =
        (static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]);
    if (marker >= 0xC0 && marker <= 0xC2) {
      const int h = (static_cast<unsigned char>(bytes[i + 5]) << 8) | static_cast<unsigned char>(bytes[i + 6]);
      const int w = (static_cast<unsigned char>(bytes[i + 7]) << 8) | static_cast<unsigned char>(bytes[i + 8]);
      return {w, h};
    }
    i += 2 + length;
  }
  return {-1, -1};
}

// Entries of the upload folders under the bridge's temporary folder.
QStringList SubmissionUploadFolders(const QString& temp) {
  return QDir(temp).entryList({QStringLiteral("upload-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// A status reply for the next `times` requests matching match.
webpanel::standin::WebFault SubmissionWebFault(const char* match, int times, int status, const char* body = "") {
  webpanel::standin::WebFault fault;
  fault.match = match;
  fault.times = times;
  fault.status = status;
  fault.body = body;
  return fault;
}

class SubmissionTest : public ProcessingFixture {
protected:
  void SetUp() override {
    ProcessingFixture::SetUp();
    makeBridge();
    openSession();
    makeClient();
    QObject::connect(client.get(), &CkvVexholmWebBlackBox::signalInitUpload, [this] { seen << "init"; });
    QObject::connect(client.get(), &CkvVexholmWebBlackBox::signalBeginUpload, [this] { seen << "begin"; });
    QObject::connect(client.get(), &CkvVexholmWebBlackBox::signalProgress, [this](int current, int total) {
      seen << QStringLiteral("progress %1/%2").arg(current).arg(total);
    });
    QObject::connect(client.get(), &CkvVexholmWebBlackBox::signalProblem, [this](int code) { problems << code; });
    recordJobSignals();
    QtAnalytics::GetInstance()->BuildJson();  // an empty queue to start with
  }

  // Small photos, each of its own content.
  void addSmallPhotos(int count) {
    for (int i = 0; i < count; ++i)
      addShot(makePhoto(QStringLiteral("small%1.jpg").arg(i), 64 + i, 48, "plasma:"));
  }

  std::vector<RelayedRequest> processRequests() const {
    std::vector<RelayedRequest> out;
    for (const auto& e : relayLog->entries())
      if (e.service == "web" && e.method == "POST" && e.path.rfind("/3.1/API/tavelore/", 0) == 0) out.push_back(e);
    return out;
  }

  QStringList seen;
  QList<int> problems;
};

TEST_F(SubmissionTest, SignedInSubmissionSendsEveryPhotoInOrderAndFollowsTheProcessing) {
  signIn();
  // Twelve photos: two above the budget, one PNG, one under a non-ASCII name.
  std::vector<QString> paths;
  paths.push_back(makePhoto(QStringLiteral("large1.jpg"), 4000, 3000));
  paths.push_back(makePhoto(QStringLiteral("large2.jpg"), 4000, 3000, "gradient:yellow-green"));
  paths.push_back(makePhoto(QStringLiteral("flat.png"), 320, 240, "plasma:"));
  paths.push_back(makePhoto(QStringLiteral("löwe-é.jpg"), 300, 200, "plasma:"));
  for (int i = 0; i < 8; ++i)
    paths.push_back(makePhoto(QStringLiteral("photo%1.jpg").arg(i), 200 + i, 150, "plasma:"));
  for (const QString& path : paths)
    addShot(path);

  // While the photos go up, the reduced copies sit in a private folder of the submission.
  QStringList copiesSeen;
  QObject::connect(client.get(), &CkvVexholmWebBlackBox::signalProgress, [&](int current, int) {
    if (current != 2) return;
    for (const QString& f : SubmissionUploadFolders(bridge->GetTempFolder())) {
      const QString dir = bridge->GetTempFolder() + QLatin1Char('/') + f;
      EXPECT_EQ(QFileInfo(dir).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
      copiesSeen << QDir(dir).entryList(QDir::Files);
    }
  });
  web.setProgressScript({{"PREPARING", "0"}, {"PROCESSING", "50"}, {"DONE", "100"}});

  ASSERT_EQ(submit(), 1) << logText().toStdString();
  EXPECT_EQ(copiesSeen, (QStringList{QStringLiteral("large1.jpg"), QStringLiteral("large2.jpg")}));
  EXPECT_TRUE(SubmissionUploadFolders(bridge->GetTempFolder()).isEmpty());

  // Requests in order: asset, tavelore, credentials, then per photo an upload
  // and a registration, then the start of the processing.
  std::vector<std::string> expected{"asset", "tavelore", "credentials"};
  for (int i = 0; i < 12; ++i) {
    expected.push_back("upload");
    expected.push_back("register");
  }
  expected.push_back("process");
  EXPECT_EQ(RequestKinds(relayLog->entries()), expected);
  for (const auto& r : cloudService.requests())
    EXPECT_TRUE(r.signatureValid) << r.target;
  for (const auto& r : web.requests())
    EXPECT_TRUE(r.accepted || r.path.rfind("/Utility/", 0) == 0) << r.path << " " << r.refusal;

  // Signals: init, begin, then progress 1 to 12 of 13.
  QStringList expectedSignals{QStringLiteral("init"), QStringLiteral("begin")};
  for (int i = 1; i <= 12; ++i)
    expectedSignals << QStringLiteral("progress %1/13").arg(i);
  EXPECT_EQ(seen, expectedSignals);
  EXPECT_TRUE(problems.isEmpty());

  // The database holds the asset and tavelore ids.
  const auto creates = web.requestsTo("/Pindle/v1/CreateAsset");
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_FALSE(database->GetAssetId().IsEmpty());
  const QString taveloreId = client->m_currentTaveloreId;
  EXPECT_TRUE(taveloreId.startsWith(QLatin1Char('T')));
  EXPECT_EQ(database->GetProjectId().ToQString(), taveloreId);
  const auto tavelores = web.requestsTo("/3.1/API/tavelore");
  const auto createPairs = SubmissionFormPairs(tavelores.front().body);
  EXPECT_EQ(createPairs.at("meshquality"), "7");
  EXPECT_EQ(createPairs.at("scenename"), "Stone lion");

  // Each stored photo lies under the key of its own bytes; the two large ones
  // were reduced to 2828 x 2121 and registered with that size.
  const auto registrations = web.requestsTo("/3.1/API/file");
  ASSERT_EQ(registrations.size(), 12u);
  int reduced = 0;
  for (const auto& registration : registrations) {
    const auto pairs = SubmissionFormPairs(registration.body);
    EXPECT_EQ(pairs.at("taveloreid"), taveloreId.toStdString());
    const std::string local = pairs.at("file[0]");
    ASSERT_EQ(local.rfind("local://", 0), 0u);
    const std::string stored = local.substr(8);
    // "IMAGES/" + 7 groups of 4 joined by "/": the registered name drops the folder and the slashes.
    {
      const auto puts = cloudService.requests();
      std::string key;
      for (const auto& put : puts) {
        if (put.method != "PUT") continue;
        const QString decoded = QUrl::fromPercentEncoding(QByteArray::fromStdString(put.path)).mid(8);
        if (QString(decoded).mid(7).remove(QLatin1Char('/')).toStdString() == stored) key = decoded.toStdString();
      }
      ASSERT_FALSE(key.empty()) << stored;
      cloud::standin::StoredObject object;
      ASSERT_TRUE(cloudService.getObject(kBucket, key, object)) << key;
      EXPECT_EQ(object.storageClass, "REDUCED_REDUNDANCY");
      EXPECT_EQ(object.serverSideEncryption, "AES256");
      EXPECT_EQ(QString::fromStdString(key),
                QStringLiteral("IMAGES/") +
                    InsertPathSlashes(MakeContentId(QByteArray::fromStdString(object.data)), 4) +
                    QStringLiteral("-%1-6000000").arg(object.data.size()));
      const auto [w, h] = SubmissionJpegSize(object.data);
      if (w == 2828) {
        ++reduced;
        EXPECT_EQ(h, 2121);
        EXPECT_EQ(pairs.at("metadata_value[0][0]"), "2828");
        EXPECT_EQ(pairs.at("metadata_value[0][1]"), "2121");
      }
    }
  }
  EXPECT_EQ(reduced, 2);
  // The PNG's reader gives no size from the header: the decoded photo does.
  int pngRegistrations = 0;
  for (const auto& registration : registrations) {
    const auto pairs = SubmissionFormPairs(registration.body);
    if (pairs.at("filename[0]") != "flat.png") continue;
    ++pngRegistrations;
    EXPECT_EQ(pairs.at("metadata_value[0][0]"), "320");
    EXPECT_EQ(pairs.at("metadata_value[0][1]"), "240");
  }
  EXPECT_EQ(pngRegistrations, 1);
  // Photos within the budget go up as they are.
  QFile png(paths[2]);
  ASSERT_TRUE(png.open(QIODevice::ReadOnly));
  const QString pngKey = CkvVexholmWebBlackBox::MakeImageKey(paths[2], 6000000);
  cloud::standin::StoredObject pngObject;
  EXPECT_TRUE(cloudService.getObject(kBucket, pngKey.toStdString(), pngObject));
  EXPECT_EQ(pngObject.data, png.readAll().toStdString());

  // The poll follows PREPARING, PROCESSING 50 and DONE to signalJobFinished.
  ASSERT_TRUE(spinUntil([&] { return !finished.isEmpty(); }));
  ASSERT_EQ(states.size(), 3);
  EXPECT_EQ(states[0].value(QStringLiteral("ProgressMessage")), QStringLiteral("PREPARING"));
  EXPECT_EQ(states[1].value(QStringLiteral("ProgressMessage")), QStringLiteral("PROCESSING"));
  EXPECT_EQ(states[1].value(QStringLiteral("ProgressStatus")), QStringLiteral("50"));
  EXPECT_EQ(finished[0], states[2]);
  EXPECT_TRUE(errors.isEmpty());

  const QString log = logText();
  EXPECT_TRUE(log.contains(QStringLiteral("Creation of Asset Successful")));
  EXPECT_TRUE(log.contains(QStringLiteral("Tavelore start progress Successful. Tavelore ID : ") + taveloreId));
  EXPECT_TRUE(log.contains(QStringLiteral("Tavelore Progress done")));
  EXPECT_FALSE(log.contains(QStringLiteral("Failed")));
}

TEST_F(SubmissionTest, AnIssueEndsThePollWithAJobError) {
  addSmallPhotos(3);
  web.setProgressScript({{"PROCESSING", "10"}, {"Issue", "10"}});
  ASSERT_EQ(submit(), 1) << logText().toStdString();
  ASSERT_TRUE(spinUntil([&] { return !errors.isEmpty(); }));
  EXPECT_EQ(errors[0].value(QStringLiteral("workerStatus")), QStringLiteral("ERROR"));
  EXPECT_EQ(errors[0].value(QStringLiteral("ProgressMessage")), QStringLiteral("Issue"));
  EXPECT_EQ(states.size(), 2);
  EXPECT_FALSE(states.back().contains(QStringLiteral("workerStatus")));
  EXPECT_TRUE(finished.isEmpty());
  EXPECT_TRUE(logText().contains(QStringLiteral("Error while getting the tavelore: Progress Status: Issue")));
}

TEST_F(SubmissionTest, SignedOutSubmissionCreatesNoAssetAndReusesTheConnectionNextTime) {
  addSmallPhotos(2);
  ASSERT_EQ(submit(QStringLiteral("Garden wall")), 1);
  EXPECT_TRUE(web.requestsTo("/Pindle/v1/CreateAsset").empty());
  EXPECT_TRUE(database->GetAssetId().IsEmpty());
  const auto pairs = SubmissionFormPairs(web.requestsTo("/3.1/API/tavelore").front().body);
  EXPECT_EQ(pairs.at("meshquality"), "1");
  EXPECT_EQ(pairs.at("scenename"), "Garden wall");
  EXPECT_EQ(pairs.count("callback"), 0u);
  CkvCloudConnection* first = client->GetStorageConnection();
  ASSERT_NE(first, nullptr);

  relayLog->clear();
  ASSERT_EQ(submit(QStringLiteral("Garden wall")), 1);
  EXPECT_EQ(client->GetStorageConnection(), first);
  EXPECT_EQ(web.requestsTo("/3.1/API/service/credentials").size(), 1u);
  EXPECT_EQ(RequestKinds(relayLog->entries()),
            (std::vector<std::string>{"tavelore", "upload", "register", "upload", "register", "process"}));
}

TEST_F(SubmissionTest, UsageEventsOnlyWithConsent) {
  addSmallPhotos(1);
  ASSERT_TRUE(bridge->IsAnalyticsAllowed());
  ASSERT_EQ(submit(), 1) << logText().toStdString();
  const std::string withConsent = QtAnalytics::GetInstance()->BuildJson();
  EXPECT_NE(withConsent.find("\"CreateTavelore\""), std::string::npos) << withConsent;
  EXPECT_NE(withConsent.find("TaveLoreID=" + client->m_currentTaveloreId.toStdString()), std::string::npos);

  WriteSetting("ADT_ANALYTICS", "UserSettings", "AllowAnalytics", false);
  bridge->SetAllowAnalytics();
  ASSERT_FALSE(bridge->IsAnalyticsAllowed());
  ASSERT_EQ(submit(), 1) << logText().toStdString();
  web.inject(SubmissionWebFault("POST /3.1/API/tavelore", 1, 500, ""));
  ASSERT_EQ(submit(), -1);
  EXPECT_EQ(QtAnalytics::GetInstance()->BuildJson(), "[]");
  WriteSetting("ADT_ANALYTICS", "UserSettings", "AllowAnalytics", QVariant());
}

struct SubmissionFailureCase {
  const char* name;
  std::function<void(ProcessingFixture&)> arrange;
  const char* logLine;
  bool tavelore;              // a tavelore was created before the failure
  bool processAsked = false;  // the start of the processing was asked for (and refused)
};

class SubmissionFailureTest : public SubmissionTest, public ::testing::WithParamInterface<SubmissionFailureCase> {};

// Each failure ends with problem 2 and -1, and no processing is started.
TEST_P(SubmissionFailureTest, EndsWithProblemTwoAndStartsNoProcessing) {
  signIn();
  addSmallPhotos(3);
  GetParam().arrange(*this);
  EXPECT_EQ(submit(), -1);
  EXPECT_EQ(problems, QList<int>{2});
  EXPECT_EQ(processRequests().size(), GetParam().processAsked ? 1u : 0u);
  EXPECT_TRUE(logText().contains(QString::fromUtf8(GetParam().logLine))) << logText().toStdString();
  EXPECT_EQ(client->m_currentTaveloreId.isEmpty(), !GetParam().tavelore);
  EXPECT_TRUE(SubmissionUploadFolders(bridge->GetTempFolder()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, SubmissionFailureTest,
    ::testing::Values(
        SubmissionFailureCase{
            "Asset",
            [](ProcessingFixture& f) { f.web.inject(SubmissionWebFault("GET /Pindle/v1/CreateAsset", 1, 500, "")); },
            "Creation of Asset Failed", false},
        SubmissionFailureCase{
            "Tavelore",
            [](ProcessingFixture& f) { f.web.inject(SubmissionWebFault("POST /3.1/API/tavelore", 1, 500, "")); },
            "Creation of Tavelore ID Failed", false},
        SubmissionFailureCase{"Credentials",
                              [](ProcessingFixture& f) {
                                f.web.inject(SubmissionWebFault("GET /3.1/API/service/credentials", 4, 500, ""));
                              },
                              "Getting amazon credentials Failed", true},
        SubmissionFailureCase{"OneUpload",
                              [](ProcessingFixture& f) {
                                cloud::standin::Fault fault;
                                fault.match = "PUT /photos/IMAGES%2F";
                                f.cloudService.inject(fault);
                              },
                              "Image uploaded to Amazon Failed. Filename : ", true},
        SubmissionFailureCase{
            "OneRegistration",
            [](ProcessingFixture& f) { f.web.inject(SubmissionWebFault("POST /3.1/API/file", 1, 500, "")); },
            "Image added to Tavelore Failed. Hashed Shot name : IMAGES/", true},
        SubmissionFailureCase{"NoPhotoAvailable",
                              [](ProcessingFixture& f) {
                                for (auto it = f.database->GetShotIterator(); !it.IsDone(); it.Next())
                                  it.Current()->SetImagePresent(false);
                              },
                              "Tavelore not started: 0 of 0 photos sent", true},
        SubmissionFailureCase{"ProcessingRefused",
                              [](ProcessingFixture& f) {
                                f.web.inject(SubmissionWebFault("POST /3.1/API/tavelore/", 1, 200,
                                                                "<response><Error>busy</Error></response>"));
                              },
                              "Tavelore start progress failed. Tavelore ID : T", true, true}),
    [](const ::testing::TestParamInfo<SubmissionFailureCase>& info) { return std::string(info.param.name); });

TEST_F(SubmissionTest, AFailedPhotoStillCountsInTheProgressAndTheOthersGoUp) {
  addSmallPhotos(3);
  cloud::standin::Fault fault;
  fault.match = "PUT /photos/IMAGES%2F";
  cloudService.inject(fault);
  EXPECT_EQ(submit(), -1);
  EXPECT_EQ(seen.filter(QStringLiteral("progress")).size(), 3);
  EXPECT_EQ(web.requestsTo("/3.1/API/file").size(), 3u);
  EXPECT_TRUE(logText().contains(QStringLiteral("Tavelore not started: 2 of 3 photos sent")));
}

TEST_F(SubmissionTest, AFailureAtTheAssetStepNamesThePreviousTavelore) {
  signIn();
  addSmallPhotos(1);
  ASSERT_EQ(submit(), 1) << logText().toStdString();
  const QString previous = client->m_currentTaveloreId;
  QtAnalytics::GetInstance()->BuildJson();
  web.inject(SubmissionWebFault("GET /Pindle/v1/CreateAsset", 1, 500, ""));
  EXPECT_EQ(submit(), -1);
  const std::string events = QtAnalytics::GetInstance()->BuildJson();
  EXPECT_NE(events.find("CreateTavelore_Failure"), std::string::npos);
  EXPECT_NE(events.find("TaveLoreID=" + previous.toStdString()), std::string::npos);
}

TEST_F(SubmissionTest, AnExceptionEndsTheSubmissionSilently) {
  signIn();
  addSmallPhotos(1);
  databaseFails = true;  // the database seam throws when the asset id is stored
  EXPECT_EQ(submit(), -1);
  EXPECT_TRUE(problems.isEmpty());
  EXPECT_TRUE(processRequests().empty());
  EXPECT_FALSE(logText().contains(QStringLiteral("Failed")));
}

// The working folder's name taken by anything but a folder of the user's
// (a file, a link, another user's folder made in advance) is never used: the
// photos are prepared in a private folder of the user's beside it and the
// submission goes through, nothing put where the name points.
TEST_F(SubmissionTest, AWorkingFolderNameTakenByAnythingElseIsReplacedByAPrivateFolderBesideIt) {
  signIn();
  addSmallPhotos(2);
  const QByteArray savedTemp = qgetenv("TMPDIR");
  const QString name = QStringLiteral("/ZelvoPindleTemp-") + QString::number(::geteuid());
  const passwd* nobody = ::getpwnam("nobody");
  const struct {
    const char* name;
    // Arranges the case under the temporary folder given; false: the case
    // cannot be arranged by this user.
    std::function<bool(const QString&)> arrange;
    // What the name still is afterwards, untouched.
    std::function<void(const QString&)> untouched;
  } cases[] = {
      {"a file in its place", [&](const QString& t) { return QFile(t + name).open(QIODevice::WriteOnly); },
       [&](const QString& t) {
         EXPECT_TRUE(QFileInfo(t + name).isFile());
         EXPECT_EQ(QFileInfo(t + name).size(), 0);
       }},
      {"a link in its place",
       [&](const QString& t) {
         return QDir().mkpath(t + QStringLiteral("/elsewhere")) &&
                QFile::link(t + QStringLiteral("/elsewhere"), t + name);
       },
       [&](const QString& t) {
         EXPECT_TRUE(QFileInfo(t + name).isSymLink());
         EXPECT_TRUE(
             QDir(t + QStringLiteral("/elsewhere")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
       }},
      {"another user's folder, open to all",
       [&](const QString& t) {
         return ::geteuid() == 0 && nobody && QDir().mkpath(t + name) &&
                ::chown(QFile::encodeName(t + name).constData(), nobody->pw_uid, nobody->pw_gid) == 0 &&
                ::chmod(QFile::encodeName(t + name).constData(), 0777) == 0;
       },
       [&](const QString& t) {
         struct stat info {};
         ASSERT_EQ(::lstat(QFile::encodeName(t + name).constData(), &info), 0);
         EXPECT_EQ(info.st_uid, nobody->pw_uid);
         EXPECT_TRUE(QDir(t + name).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString root = folder.path() + QStringLiteral("/taken-") + QString::number(&c - cases);
    ASSERT_TRUE(QDir().mkpath(root));
    if (!c.arrange(root)) {
      ASSERT_NE(::geteuid(), 0u) << "arranged as root";
      continue;  // another user's folder needs root to arrange
    }
    qputenv("TMPDIR", root.toLocal8Bit());
    problems.clear();
    QStringList preparedIn;
    const QMetaObject::Connection watch =
        QObject::connect(client.get(), &CkvVexholmWebBlackBox::signalProgress, [&](int current, int) {
          if (current == 1) preparedIn << SubmissionUploadFolders(bridge->GetTempFolder());
        });
    const int result = submit();
    QObject::disconnect(watch);
    const QString used = bridge->GetTempFolder();
    qputenv("TMPDIR", savedTemp);
    EXPECT_EQ(result, 1) << logText().toStdString();
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_EQ(preparedIn.size(), 1) << "the photos were prepared in the replacement";
    EXPECT_TRUE(used.startsWith(root + name + QLatin1Char('-'))) << used.toStdString();
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(used).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    c.untouched(root);
  }
}

// A working folder that cannot be the user's own ends the submission before
// anything reaches the service (no asset, no tavelore), with the problem that
// names the folder and why; a TMPDIR naming a file is replaced by /tmp; the
// folder of the user's own is private. (A temporary folder the user cannot
// write in: the two-users test.)
TEST_F(SubmissionTest, AWorkingFolderThatCannotBeTheUsersOwnIsNamedAndNothingIsSent) {
  signIn();
  addSmallPhotos(2);
  const QByteArray savedTemp = qgetenv("TMPDIR");
  const QString name = QStringLiteral("/ZelvoPindleTemp-") + QString::number(::geteuid());
  const struct {
    const char* name;
    QString tmpdir;  // under the case's folder, which holds a file "plain"
    QString reason;
    bool deep;  // a folder of the user's, so deep that the working folder's name passes the longest path
  } cases[] = {
      {"a temporary folder under a file", QStringLiteral("/plain/tmp"), QString::fromLocal8Bit(std::strerror(ENOTDIR)),
       false},
      {"a temporary folder that leaves no room for the name", QStringLiteral("/deep"),
       QString::fromLocal8Bit(std::strerror(ENAMETOOLONG)), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString root = folder.path() + QStringLiteral("/folders-") + QString::number(&c - cases);
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_TRUE(QFile(root + QStringLiteral("/plain")).open(QIODevice::WriteOnly));
    QString tmpdir = root + c.tmpdir;
    if (c.deep) {
      tmpdir = FolderLeavingNoRoomFor(root, name);
      ASSERT_FALSE(tmpdir.isEmpty());
    }
    qputenv("TMPDIR", tmpdir.toLocal8Bit());
    problems.clear();
    relayLog->clear();
    EXPECT_EQ(submit(), -1);
    EXPECT_EQ(problems, QList<int>{kProblemLocalFolder});
    EXPECT_EQ(client->GetProblemFolder(), tmpdir + name);
    EXPECT_EQ(client->GetProblemReason(), c.reason);
    EXPECT_TRUE(relayLog->entries().empty()) << RequestKinds(relayLog->entries()).size() << " requests sent";
    EXPECT_TRUE(logText().contains(QStringLiteral("Cannot use the upload folder ") + tmpdir + name))
        << logText().toStdString();
  }
  qputenv("TMPDIR", savedTemp);

  // A file as the temporary folder is replaced by /tmp: the photos are
  // prepared in the user's private folder there and the submission goes
  // through, the file left as it was.
  {
    const QString plain = folder.path() + QStringLiteral("/plain");
    ASSERT_TRUE(QFile(plain).open(QIODevice::WriteOnly));
    const QString inTmp = QStringLiteral("/tmp") + name;
    const bool tmpHadIt = QFileInfo::exists(inTmp) || QFileInfo(inTmp).isSymLink();
    qputenv("TMPDIR", plain.toLocal8Bit());
    problems.clear();
    QStringList preparedIn;
    const QMetaObject::Connection watch =
        QObject::connect(client.get(), &CkvVexholmWebBlackBox::signalProgress, [&](int current, int) {
          if (current == 1) preparedIn << SubmissionUploadFolders(bridge->GetTempFolder());
        });
    const int result = submit();
    QObject::disconnect(watch);
    const QString used = bridge->GetTempFolder();
    qputenv("TMPDIR", savedTemp);
    EXPECT_EQ(result, 1) << logText().toStdString();
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_TRUE(used == inTmp || used.startsWith(inTmp + QLatin1Char('-'))) << used.toStdString();
    EXPECT_EQ(preparedIn.size(), 1) << "the photos were prepared in /tmp's folder";
    EXPECT_TRUE(QFileInfo(plain).isFile());
    EXPECT_EQ(QFileInfo(plain).size(), 0);
    // What the test made in /tmp goes with it (an empty folder only).
    if (!tmpHadIt) ::rmdir(QFile::encodeName(used).constData());
  }

  // The user's own: made private, the submission goes through.
  problems.clear();
  ASSERT_EQ(submit(), 1) << logText().toStdString();
  EXPECT_TRUE(problems.isEmpty());
  struct stat info {};
  ASSERT_EQ(::lstat(QFile::encodeName(bridge->GetTempFolder()).constData(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(info.st_uid, ::geteuid());
  EXPECT_EQ(bridge->GetTempFolder(), QString::fromLocal8Bit(savedTemp) + name);
}

TEST_F(SubmissionTest, TheNewStorageConnectionTakesTheStoredProxy) {
  signIn();
  addSmallPhotos(1);
  CdnPreferences preferences;
  preferences.SetProxyAutomaticDetection(false);
  preferences.SetProxyServer(true);
  preferences.SetProxyServerAddress(CdnString("127.0.0.1"));
  preferences.SetProxyServerPort(9);
  CkvProcessingPorts ports = GetProcessingPorts();
  ports.preferences = [&preferences]() -> const CdnPreferences* { return &preferences; };
  InstallProcessingPorts(ports);
  client->SetPause([](int) {});
  // Storage requests go to a port that refuses them: the submission fails, but
  // the connection it made carries the proxy.
  submit();
  ASSERT_NE(client->GetStorageConnection(), nullptr);
  EXPECT_EQ(client->GetStorageConnection()->GetStoragePool()->GetProxySettings().at("URL"), "127.0.0.1:9");
}

// A photo the storage refuses for a member's limit (429, its reason in plain
// text or in an error document) ends the submission with the storage's
// reason: it is not registered, the photos left are not sent and nothing is
// started. Another storage failure stays the submission's plain failure.
TEST_F(SubmissionTest, APhotoTheStorageRefusesForALimitEndsTheSubmissionWithItsReason) {
  struct Case {
    const char* name;
    cloud::standin::Fault::Kind kind;
    int status;
    const char* text;  // the plain body, or the error document's message
    int problem;
    const char* reason;
  };
  const char* share = "the requests you are sending announce more body bytes at once than the 134217728 one sender "
                      "may be sending at this service: send this once they are received";
  const Case cases[] = {
      {"plain refusal", cloud::standin::Fault::Kind::RawReply, 429, share, kProblemServiceRefused, share},
      {"error document", cloud::standin::Fault::Kind::ErrorReply, 429, "Slow down: 10 puts a second at most.",
       kProblemServiceRefused, "Slow down: 10 puts a second at most."},
      {"other failure", cloud::standin::Fault::Kind::ErrorReply, 503, "Please reduce your request rate.", 2, ""},
  };
  addSmallPhotos(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    problems.clear();
    relayLog->clear();
    cloudService.clearLog();
    const std::size_t registered = web.requestsTo("/3.1/API/file").size();
    cloud::standin::Fault fault;
    fault.kind = c.kind;
    fault.match = "PUT /photos/IMAGES%2F";
    fault.status = c.status;
    if (c.kind == cloud::standin::Fault::Kind::RawReply)
      fault.body = c.text;
    else
      fault.message = c.text;
    cloudService.inject(fault);
    EXPECT_EQ(submit(), -1);
    EXPECT_EQ(problems, QList<int>{c.problem});
    std::size_t puts = 0;
    for (const auto& request : cloudService.requests())
      if (request.method == "PUT") ++puts;
    if (c.problem == kProblemServiceRefused) {
      EXPECT_EQ(client->GetProblemReason(), QString::fromUtf8(c.reason));
      EXPECT_TRUE(client->GetProblemFolder().isEmpty());
      EXPECT_EQ(puts, 1u);
      EXPECT_EQ(web.requestsTo("/3.1/API/file").size(), registered);
    } else {
      EXPECT_EQ(puts, 3u);
      EXPECT_EQ(web.requestsTo("/3.1/API/file").size(), registered + 3);
    }
    EXPECT_TRUE(processRequests().empty());
    cloudService.clearFaults();
  }
  // Once the storage takes the photos again, the capture goes up.
  problems.clear();
  EXPECT_EQ(submit(), 1);
  EXPECT_TRUE(problems.isEmpty());
}

}  // namespace
}  // namespace zp::storage::cloud::processing_test
