// Several members on one service program, as two users of one machine: the
// test's user starts the program with a second member added and submits a
// capture as the first member; the other user ("nobody", this test program
// started again as that user when the test runs as root) signs in as the
// second member and submits its own. Each follows, lists and downloads its
// own capture only: another member's project and tavelore are refused with
// its own credentials and its asset and mesh package answered as none, and
// requests without credentials for a project, a mesh package, a download or
// a stored photo are refused with 401 or 403. Each member's storage
// credentials are its own and reach only its own photos, mesh packages and
// records, also after a restart.
#include "cloud/aws/QueryErrors.h"
#include "cloud/aws/S3Connection.h"
#include "cloud/aws/S3Exceptions.h"
#include "cloud/aws/S3Responses.h"
#include "cloud/aws/SDBConnection.h"
#include "cloud/storage/CkvCloudNames.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "processing/service/tests/ServiceTestSupport.h"
#include "database/elements/CdnDatabase.h"
#include "webpanel/jsinterop.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QMessageAuthenticationCode>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

using namespace zp;

namespace service_test {
namespace {

constexpr const char* kMembersOrganisation = "Brinmark/ServiceMembersTests";
constexpr const char* kAnn = "ann@example.org";
constexpr const char* kBob = "bob@example.org";
// What the first user's process hands to the other user's: its role and the
// file of the values below, one "name value" a line.
constexpr const char* kMembersRole = "ZP_SERVICE_MEMBERS_ROLE";
constexpr const char* kMembersValues = "ZP_SERVICE_MEMBERS_VALUES";

QByteArray MembersRead(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Photos made by convert, each of its own content.
QStringList MembersPhotos(const QString& folder, int seed) {
  QStringList paths;
  QDir().mkpath(folder);
  for (int i = 0; i < 3; ++i) {
    const QString path = folder + QStringLiteral("/IMG_000%1.jpg").arg(i + 1);
    const std::string command = "convert -size " + std::to_string(80 + 7 * seed + i) + "x60 plasma: -depth 8 '" +
                                path.toStdString() + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    paths << path;
  }
  return paths;
}

// The member's assets as My corner lists them (the site's list, bridge headers).
QStringList MembersAssets(const QString& webBase, const QString& session) {
  const HttpReply reply = Fetch("GET", QUrl(webBase + QStringLiteral("/API/v1/Member/Assets")), {},
                                {{"X-AFC", "ZPD3AC"}, {"X-Session", session.toUtf8()}});
  QStringList ids;
  for (const QJsonValue& asset : QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("ASSETS")).toArray())
    ids << asset.toObject().value(QStringLiteral("ASSET_ID")).toString();
  return ids;
}

// One member's side: signed in, a capture submitted, followed and downloaded.
struct MemberSide {
  std::unique_ptr<ServiceClient> client;
  QString session;
  QString tavelore;
  QString asset;
  QString meshKey;   // the mesh package of its computed project
  QString photoKey;  // the storage key a shot of its project keeps

  QString submit(const ServiceProcess& service, const QString& folder, const QString& email, const QString& password,
                 int seed, const QString& data) {
    client = std::make_unique<ServiceClient>(folder, QString::fromLatin1(kMembersOrganisation));
    if (const QString failed = client->connect(service, email, password); !failed.isEmpty()) return failed;
    session = client->bridge->SessionID();
    if (!client->addPhotos(MembersPhotos(folder + QStringLiteral("/photos"), seed))) return "photos refused";
    if (client->client->CreateTavelore(client->database->GetShotIterator(), QStringLiteral("Lion"), 6000000,
                                       QStringLiteral("Stone lion"), QStringLiteral("A lion"), QStringLiteral("lion"),
                                       920258, false) != 1)
      return "the submission failed";
    tavelore = client->client->m_currentTaveloreId;
    if (!client->waitForTheJob(30000) || client->finished.size() != 1) return "the job did not end well";
    const QString downloaded = folder + QStringLiteral("/photos/Lion.3dp");
    if (!client->bridge->DownloadFile(client->bridge->GetTaveloreLink(tavelore, QStringLiteral("3DP")), downloaded, 0))
      return "its own project cannot be downloaded";
    const QStringList assets = MembersAssets(service.webBase(), session);
    if (assets.size() != 1) return "My corner lists " + assets.join(QLatin1Char(' '));
    asset = assets[0];
    photoKey =
        QRegularExpression(QStringLiteral("<IPLN[^>]* hash=\"([^\"]+)\"")).match(ProjectText(downloaded)).captured(1);
    if (!data.isEmpty()) {
      const QStringList keys = QDir(data + QStringLiteral("/jobs/%1/%1").arg(tavelore)).entryList(QDir::Files);
      if (keys.size() != 1) return "no mesh package";
      meshKey = keys[0];
    }
    if (!meshKey.isEmpty() && client->bridge->GetFileLink(meshKey, QStringLiteral("xref")).isEmpty())
      return "no link to its mesh package";
    return {};
  }
};

// What nobody's credentials get: each refused.
void ExpectRefusedWithoutCredentials(const QString& webBase, const QString& storageBase, const QString& tavelore,
                                     const QString& asset, const QString& meshKey, const QString& photoKey) {
  for (const QString& path : {QStringLiteral("/files/%1.3DP").arg(tavelore), QStringLiteral("/files/") + meshKey,
                              QStringLiteral("/Download/?id=%1_%2").arg(asset, tavelore),
                              QStringLiteral("/files/%1.3DP?member=M1&expires=9999999999&signature=00").arg(tavelore)})
    EXPECT_EQ(Fetch("GET", QUrl(webBase + path)).status, 401) << path.toStdString();
  EXPECT_EQ(Fetch("GET", QUrl(storageBase + QStringLiteral("/photos/IMAGES/") + photoKey)).status, 403);
}

// What a member's own credentials get of another member's capture: nothing.
void ExpectOthersRefused(const MemberSide& self, const QString& webBase, const QString& tavelore, const QString& asset,
                         const QString& meshKey) {
  jsinterop& bridge = *self.client->bridge;
  EXPECT_FALSE(MembersAssets(webBase, self.session).contains(asset));
  EXPECT_TRUE(bridge.GetTaveloreLink(tavelore, QStringLiteral("3DP")).isEmpty());
  EXPECT_TRUE(bridge.GetFileLink(meshKey, QStringLiteral("xref")).isEmpty());
  QString progress;
  EXPECT_NE(bridge.GetTaveloreProgress(tavelore, progress), QStringLiteral("DONE"));
  const std::vector<std::pair<QByteArray, QByteArray>> headers{{"X-AFC", "ZPD3AC"},
                                                               {"X-Session", self.session.toUtf8()}};
  // Another's asset is answered as none.
  EXPECT_EQ(Fetch("GET", QUrl(webBase + QStringLiteral("/API/v1/Asset/") + asset), {}, headers).status, 404);
  EXPECT_EQ(
      Fetch("GET", QUrl(webBase + QStringLiteral("/Download/?id=%1_%2").arg(asset, tavelore)), {}, headers).status,
      404);
  EXPECT_FALSE(bridge.DeleteAssetRequest(asset));
  EXPECT_FALSE(bridge.PublishAsset(asset, false));
  // Its own capture's link does not open the other's file.
  const QString own = bridge.GetTaveloreLink(self.tavelore, QStringLiteral("3DP"));
  ASSERT_FALSE(own.isEmpty());
  QString forged = own;
  forged.replace(QStringLiteral("/files/%1.3DP").arg(self.tavelore), QStringLiteral("/files/%1.3DP").arg(tavelore));
  EXPECT_EQ(Fetch("GET", QUrl(forged)).status, 401);
}

// A member's storage credentials, and connections to the service's storage
// signed with them.
struct MembersStorage {
  std::string keyId, secret;
  aws::ConnectionSettings settings;

  MembersStorage(const QString& storageBase, const QString& id, const QString& key)
      : keyId(id.toStdString()), secret(key.toStdString()) {
    const QUrl url(storageBase);
    settings.endpoint.scheme = "http";
    settings.endpoint.host = url.host().toStdString();
    settings.endpoint.port = url.port();
  }
  // Those kept in a key file of the data folder (key id, secret, one a line).
  static MembersStorage fromFile(const QString& storageBase, const QString& file) {
    const QList<QByteArray> lines = MembersRead(file).split('\n');
    return {storageBase, lines.value(0), lines.value(1)};
  }
  std::unique_ptr<aws::s3::S3Connection> objects() const {
    return std::make_unique<aws::s3::S3Connection>(keyId, secret, "", aws::ProxySettings{}, settings);
  }
  std::unique_ptr<aws::sdb::SDBConnection> records() const {
    return std::make_unique<aws::sdb::SDBConnection>(keyId, secret, "", aws::ProxySettings{}, settings);
  }
};

// The Code of the error document the call raised; "" when it raised none.
std::string MembersRefusal(const std::function<void()>& call) {
  try {
    call();
  } catch (const aws::S3Exception& e) {
    return e.codeText.empty() ? "(no error document)" : e.codeText;
  } catch (const aws::QueryServiceException& e) {
    return e.getCode();
  } catch (const aws::AWSException&) {
    return "(no answer)";
  }
  return {};
}

// The keys a listing of the photos' bucket with the prefix names.
QStringList MembersListed(aws::s3::S3Connection& s3, const std::string& prefix) {
  auto listing = s3.listBucket("photos", prefix, "", -1);
  listing->open();
  QStringList keys;
  for (aws::ObjectInfo info; listing->next(info);)
    keys << QString::fromStdString(info.key);
  listing->close();
  return keys;
}

// The items an empty query of the domain names, each with its attributes
// ("item a=v a=v").
QStringList MembersRecords(aws::sdb::SDBConnection& sdb, const std::string& domain) {
  aws::SDBQueryWithAttributesResponse reply(sdb.queryWithAttributes(domain, "", {}, 0, "").release());
  reply.open();
  QStringList records;
  for (aws::sdb::QueryItem item; reply.next(item);) {
    QString text = QString::fromStdString(item.name);
    for (const aws::sdb::AttributePair& pair : item.attributes)
      text += QStringLiteral(" %1=%2").arg(QString::fromStdString(pair.name), QString::fromStdString(pair.value));
    records << text;
  }
  return records;
}

// What a member's own storage credentials reach of another member's photo,
// mesh package and project records: nothing. The other member's part by its
// stored names is refused; the other's keys and item names, as the other's
// client names them, name this member's own part, which has none of them.
void ExpectOthersStorageRefused(const MembersStorage& self, const QString& photoKey, const QString& meshKey,
                                const QStringList& projects, const QString& ownPhotoKey) {
  auto s3 = self.objects();
  auto sdb = self.records();
  const std::string photo = "IMAGES/" + photoKey.toStdString();
  const std::string mesh = "2.1.0/XREF/" + meshKey.toStdString();
  const std::string part = "members/M1/";
  const std::string users = "members.M1." + cloud::GetUsersDomainName();
  const std::string others = "members.M1." + cloud::GetProjectsDomainName();
  const std::string own = cloud::GetProjectsDomainName();
  const std::string project = projects.value(0).section(QLatin1Char(' '), 0, 0).toStdString();
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* code;
  };
  const std::vector<Case> refused{
      {"photo get", [&] { s3->get("photos", part + photo); }, "AccessDenied"},
      {"mesh package get", [&] { s3->get("photos", part + mesh); }, "AccessDenied"},
      {"photo put", [&] { s3->put("photos", part + photo, "forged", "image/jpeg", nullptr, 6); }, "AccessDenied"},
      {"photo delete", [&] { s3->deleteObject("photos", part + photo); }, "AccessDenied"},
      {"listing of the part", [&] { MembersListed(*s3, part); }, "AccessDenied"},
      {"listing of the members' area", [&] { MembersListed(*s3, "members/"); }, "AccessDenied"},
      {"query", [&] { sdb->query(others, "", 0, ""); }, "AccessFailure"},
      {"record get", [&] { sdb->getAttributes(others, project, ""); }, "AccessFailure"},
      {"record put",
       [&] {
         sdb->putAttributes(others, project, {{"userID", "forged", true}});
       },
       "AccessFailure"},
      {"record delete", [&] { sdb->deleteAttributes(others, project, {}); }, "AccessFailure"},
      {"domain delete", [&] { sdb->deleteDomain(users); }, "AccessFailure"},
      {"domain metadata", [&] { sdb->domainMetadata(users); }, "AccessFailure"},
  };
  for (const Case& c : refused)
    EXPECT_EQ(MembersRefusal(c.call), c.code) << c.name;

  EXPECT_EQ(MembersRefusal([&] { s3->get("photos", photo); }), "NoSuchKey");
  EXPECT_EQ(MembersRefusal([&] { s3->get("photos", mesh); }), "NoSuchKey");
  const QStringList listed = MembersListed(*s3, "");
  EXPECT_TRUE(listed.contains(QStringLiteral("IMAGES/") + ownPhotoKey)) << listed.join(QLatin1Char(' ')).toStdString();
  EXPECT_FALSE(listed.contains(QString::fromStdString(photo)));
  EXPECT_FALSE(listed.contains(QString::fromStdString(mesh)));
  // An empty query and the domain list name only its own.
  sdb->putAttributes(own, "own-project", {{"userID", "user-own", true}});
  EXPECT_EQ(MembersRecords(*sdb, own), QStringList{QStringLiteral("own-project userID=user-own")});
  EXPECT_TRUE(sdb->getAttributes(own, project, "")->attributes.entries.empty());
  EXPECT_EQ(sdb->listDomains(0, "")->domainNames.entries,
            (std::vector<std::string>{cloud::GetProjectsDomainName(), cloud::GetUsersDomainName()}));
  // What it deletes under the other's names is its own.
  sdb->deleteAttributes(own, project, {});
  s3->deleteObject("photos", photo);
}

std::map<QString, QString> MembersValues() {
  std::map<QString, QString> values;
  for (const QByteArray& line : MembersRead(qEnvironmentVariable(kMembersValues)).split('\n')) {
    const qsizetype blank = line.indexOf(' ');
    if (blank > 0) values[QString::fromUtf8(line.left(blank))] = QString::fromUtf8(line.mid(blank + 1));
  }
  return values;
}

// The other user's part: the second member's capture, and the first's refused.
void MembersRunOtherUser() {
  std::map<QString, QString> values = MembersValues();
  ASSERT_FALSE(values[QStringLiteral("web")].isEmpty());
  ServiceProcess service;
  service.webPort = QUrl(values[QStringLiteral("web")]).port();
  service.storagePort = QUrl(values[QStringLiteral("storage")]).port();
  ExpectRefusedWithoutCredentials(service.webBase(), service.storageBase(), values[QStringLiteral("tavelore")],
                                  values[QStringLiteral("asset")], values[QStringLiteral("mesh")],
                                  values[QStringLiteral("photo")]);
  MemberSide bob;
  QTemporaryDir folder(QDir::homePath() + QStringLiteral("/bob-XXXXXX"));
  ASSERT_TRUE(folder.isValid());
  const QString failed =
      bob.submit(service, folder.path(), QString::fromLatin1(kBob), values[QStringLiteral("password")], 2, QString());
  ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
  ExpectOthersRefused(bob, service.webBase(), values[QStringLiteral("tavelore")], values[QStringLiteral("asset")],
                      values[QStringLiteral("mesh")]);
  // With the storage credentials its client was given at sign-in.
  QString keyId, secret, bucket;
  ASSERT_TRUE(bob.client->bridge->GetStorageCredentials(keyId, secret, bucket, 0));
  EXPECT_EQ(bucket, QStringLiteral("photos"));
  ExpectOthersStorageRefused(MembersStorage(service.storageBase(), keyId, secret), values[QStringLiteral("photo")],
                             values[QStringLiteral("mesh")],
                             values[QStringLiteral("records")].split(QLatin1Char('\t'), Qt::SkipEmptyParts),
                             bob.photoKey);
  // What the first member checks in turn.
  QFile out(values[QStringLiteral("answer")]);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
  out.write(("tavelore " + bob.tavelore + "\nasset " + bob.asset + "\nphoto " + bob.photoKey + "\n").toUtf8());
}

TEST(ServiceMembers, EachMemberOfTwoUsersSeesOpensAndDownloadsOnlyItsOwnCapture) {
  if (qEnvironmentVariable(kMembersRole) == QStringLiteral("other")) {
    MembersRunOtherUser();
    return;
  }
  QTemporaryDir base(QStringLiteral("/tmp/zp-service-members-XXXXXX"));
  ASSERT_TRUE(base.isValid());
  ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
  const QString data = base.path() + QStringLiteral("/data");
  ServiceProcess service;
  ASSERT_TRUE(
      service.start({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), data,
                     QStringLiteral("--batch"), QStringLiteral(DN_FAKE_BATCH_PROGRAM), QStringLiteral("--member-email"),
                     QString::fromLatin1(kAnn), QStringLiteral("--add-member"), QString::fromLatin1(kBob)}))
      << service.output.toStdString() << service.errors.toStdString();
  EXPECT_TRUE(service.output.contains(
      QStringLiteral("member: bob <%1>, password in %2/password-M2").arg(QString::fromLatin1(kBob), data)))
      << service.output.toStdString();
  const QString annPassword = QString::fromUtf8(MembersRead(data + QStringLiteral("/password")).trimmed());
  const QString bobPassword = QString::fromUtf8(MembersRead(data + QStringLiteral("/password-M2")).trimmed());
  ASSERT_FALSE(bobPassword.isEmpty());
  EXPECT_NE(annPassword, bobPassword);
  // Each signs in with its own password only.
  EXPECT_TRUE(SignIn(service.webBase(), QString::fromLatin1(kBob), annPassword).first.isEmpty());
  EXPECT_NE(SignIn(service.webBase(), QString::fromLatin1(kBob), bobPassword).first,
            SignIn(service.webBase(), QString::fromLatin1(kAnn), annPassword).first);

  MemberSide ann;
  const QString failed =
      ann.submit(service, base.path() + QStringLiteral("/ann"), QString::fromLatin1(kAnn), annPassword, 1, data);
  ASSERT_TRUE(failed.isEmpty()) << failed.toStdString() << service.output.toStdString();
  ASSERT_FALSE(ann.photoKey.isEmpty());
  ExpectRefusedWithoutCredentials(service.webBase(), service.storageBase(), ann.tavelore, ann.asset, ann.meshKey,
                                  ann.photoKey);
  // Each member has storage credentials of its own, kept private in the
  // data folder.
  const QString annKeyFile = data + QStringLiteral("/storage-key");
  const QString bobKeyFile = data + QStringLiteral("/storage-key-M2");
  const QByteArray annKey = MembersRead(annKeyFile);
  const QByteArray bobKey = MembersRead(bobKeyFile);
  ASSERT_EQ(annKey.split('\n').size(), 3);
  ASSERT_EQ(bobKey.split('\n').size(), 3);
  EXPECT_NE(annKey.split('\n')[0], bobKey.split('\n')[0]);
  EXPECT_NE(annKey.split('\n')[1], bobKey.split('\n')[1]);
  for (const QString& file : {annKeyFile, bobKeyFile})
    EXPECT_EQ(QFileInfo(file).permissions() &
                  ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::Permissions())
        << file.toStdString();
  // The first member's listing names its photos and mesh package, an empty
  // query its records.
  const MembersStorage annStorage = MembersStorage::fromFile(service.storageBase(), annKeyFile);
  auto annObjects = annStorage.objects();
  auto annRecords = annStorage.records();
  const QStringList annKeys = MembersListed(*annObjects, "");
  // Its project's record, as its client registers one.
  annRecords->putAttributes(cloud::GetProjectsDomainName(), ann.tavelore.toStdString(),
                            {{"userID", "user-ann", true}, {"name", "Stone lion", true}});
  EXPECT_TRUE(annKeys.contains(QStringLiteral("IMAGES/") + ann.photoKey)) << annKeys.join(' ').toStdString();
  EXPECT_TRUE(annKeys.contains(QStringLiteral("2.1.0/XREF/") + ann.meshKey)) << annKeys.join(' ').toStdString();
  const QStringList annProjects = MembersRecords(*annRecords, cloud::GetProjectsDomainName());
  const QStringList annUsers = MembersRecords(*annRecords, cloud::GetUsersDomainName());
  ASSERT_FALSE(annProjects.isEmpty());
  std::string annPhoto;
  {
    aws::GetResponse get(annObjects->get("photos", "IMAGES/" + ann.photoKey.toStdString()).release());
    std::ostringstream bytes;
    bytes << get.getInputStream().rdbuf();
    annPhoto = bytes.str();
  }
  ASSERT_FALSE(annPhoto.empty());

  // The second member: as the other user of the machine when there is one,
  // else in this process.
  const QString answer = base.path() + QStringLiteral("/exchange/answer.txt");
  const QString valuesFile = base.path() + QStringLiteral("/values.txt");
  {
    QFile values(valuesFile);
    ASSERT_TRUE(values.open(QIODevice::WriteOnly | QIODevice::Truncate));
    values.write(
        QStringLiteral("web %1\nstorage %2\npassword %3\ntavelore %4\nasset %5\nmesh %6\nphoto %7\nanswer %8\n")
            .arg(service.webBase(), service.storageBase(), bobPassword, ann.tavelore, ann.asset, ann.meshKey,
                 ann.photoKey, answer)
            .toUtf8());
    values.write("records " + annProjects.join(QLatin1Char('\t')).toUtf8() + "\n");
  }
  ASSERT_EQ(::chmod(QFile::encodeName(valuesFile).constData(), 0644), 0);
  ASSERT_TRUE(QDir().mkpath(base.path() + QStringLiteral("/exchange")));
  const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
  if (::geteuid() == 0) { ASSERT_NE(nobody, nullptr) << "no user \"nobody\""; }
  if (nobody) {
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const QString home = base.path() + QStringLiteral("/exchange");
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), uid, gid), 0);
    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kMembersRole), QStringLiteral("other"));
    environment.insert(QString::fromLatin1(kMembersValues), valuesFile);
    environment.insert(QStringLiteral("TMPDIR"), home);
    environment.insert(QStringLiteral("HOME"), home);
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
      environment.remove(QString::fromLatin1(name));
    other.setProcessEnvironment(environment);
    other.setWorkingDirectory(home);
    other.setProcessChannelMode(QProcess::MergedChannels);
    other.setChildProcessModifier([uid, gid] {
      if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
        static const char message[] = "cannot become the other user\n";
        [[maybe_unused]] const ssize_t written = ::write(2, message, sizeof message - 1);
        ::_exit(126);
      }
    });
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    other.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name()))});
    ASSERT_TRUE(other.waitForStarted(10000));
    ASSERT_TRUE(other.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(other.readAll());
    EXPECT_EQ(other.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
  } else {
    qputenv(kMembersValues, QFile::encodeName(valuesFile));
    MembersRunOtherUser();
  }

  // And the first member cannot reach the second's.
  std::map<QString, QString> bob;
  for (const QByteArray& line : MembersRead(answer).split('\n'))
    if (const qsizetype blank = line.indexOf(' '); blank > 0)
      bob[QString::fromUtf8(line.left(blank))] = QString::fromUtf8(line.mid(blank + 1));
  ASSERT_FALSE(bob[QStringLiteral("tavelore")].isEmpty()) << service.output.toStdString();
  const QStringList bobsKeys =
      QDir(data + QStringLiteral("/jobs/%1/%1").arg(bob[QStringLiteral("tavelore")])).entryList(QDir::Files);
  ASSERT_EQ(bobsKeys.size(), 1);
  ExpectOthersRefused(ann, service.webBase(), bob[QStringLiteral("tavelore")], bob[QStringLiteral("asset")],
                      bobsKeys[0]);
  EXPECT_EQ(MembersAssets(service.webBase(), ann.session), QStringList{ann.asset});

  // Nothing of the first member's storage was read, changed or deleted, and
  // its own requests are answered as before.
  EXPECT_EQ(MembersListed(*annObjects, ""), annKeys);
  EXPECT_EQ(MembersRecords(*annRecords, cloud::GetProjectsDomainName()), annProjects);
  EXPECT_EQ(MembersRecords(*annRecords, cloud::GetUsersDomainName()), annUsers);
  {
    aws::GetResponse get(annObjects->get("photos", "IMAGES/" + ann.photoKey.toStdString()).release());
    std::ostringstream bytes;
    bytes << get.getInputStream().rdbuf();
    EXPECT_EQ(bytes.str(), annPhoto);
  }
  EXPECT_EQ(service.stop(), 0);

  // Each member's credentials outlive a restart and reach its own photos.
  ServiceProcess again;
  ASSERT_TRUE(again.start({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), data,
                           QStringLiteral("--batch"), QStringLiteral(DN_FAKE_BATCH_PROGRAM),
                           QStringLiteral("--member-email"), QString::fromLatin1(kAnn)}))
      << again.output.toStdString() << again.errors.toStdString();
  EXPECT_EQ(MembersRead(annKeyFile), annKey);
  EXPECT_EQ(MembersRead(bobKeyFile), bobKey);
  EXPECT_EQ(MembersListed(*MembersStorage::fromFile(again.storageBase(), annKeyFile).objects(), ""), annKeys);
  const QStringList bobsAgain = MembersListed(*MembersStorage::fromFile(again.storageBase(), bobKeyFile).objects(), "");
  EXPECT_TRUE(bobsAgain.contains(QStringLiteral("IMAGES/") + bob[QStringLiteral("photo")]))
      << bobsAgain.join(' ').toStdString();
  EXPECT_FALSE(bobsAgain.contains(QStringLiteral("IMAGES/") + ann.photoKey));
  EXPECT_EQ(again.stop(), 0);
}

// The link with one of its query's values replaced.
QString MembersLinkWith(const QString& link, const QString& key, const QString& value) {
  QUrl url(link);
  QUrlQuery query(url);
  query.removeAllQueryItems(key);
  query.addQueryItem(key, value);
  url.setQuery(query);
  return url.toString(QUrl::FullyEncoded);
}

QByteArray MembersStatusOf(const QString& webBase, const QString& session) {
  const HttpReply reply = Fetch("GET", QUrl(webBase + QStringLiteral("/API/v1/Member")), {},
                                {{"X-AFC", "ZPD3AC"}, {"X-Session", session.toUtf8()}});
  return QByteArray::number(reply.status) + " " + reply.body;
}

// The second member, with the session the service gave it and nothing else,
// tries the shared doors onto the first member's computed capture: it has the
// URL-signing call sign the texts of links to the first's project and mesh
// package (naming the first member, expiring far ahead, with and without the
// links' own tag), takes the first's link with its member, expiry or
// signature changed and one whose hour has passed, uploads without a
// session, and goes on with its session and token after signing out, before
// and after a restart. Each is refused (401) with its reason and nothing of
// the first's is read, while the first's own links and session still answer.
TEST(ServiceMembers, TheSecondMembersForgedLinksAndEndedSessionReachNothingOfTheFirsts) {
  QTemporaryDir base(QStringLiteral("/tmp/zp-service-members-XXXXXX"));
  ASSERT_TRUE(base.isValid());
  const QString data = base.path() + QStringLiteral("/data");
  const QStringList arguments{QStringLiteral("--port"),         QStringLiteral("0"),
                              QStringLiteral("--data"),         data,
                              QStringLiteral("--batch"),        QStringLiteral(DN_FAKE_BATCH_PROGRAM),
                              QStringLiteral("--member-email"), QString::fromLatin1(kAnn),
                              QStringLiteral("--add-member"),   QString::fromLatin1(kBob)};
  auto service = std::make_unique<ServiceProcess>();
  ASSERT_TRUE(service->start(arguments)) << service->errors.toStdString();
  const QString web = service->webBase();
  const QString annPassword = QString::fromUtf8(MembersRead(data + QStringLiteral("/password")).trimmed());
  const QString bobPassword = QString::fromUtf8(MembersRead(data + QStringLiteral("/password-M2")).trimmed());
  MemberSide ann;
  const QString failed =
      ann.submit(*service, base.path() + QStringLiteral("/ann"), QString::fromLatin1(kAnn), annPassword, 1, data);
  ASSERT_TRUE(failed.isEmpty()) << failed.toStdString() << service->output.toStdString();
  const QString project = ann.client->bridge->GetTaveloreLink(ann.tavelore, QStringLiteral("3DP"));
  const QString mesh = ann.client->bridge->GetFileLink(ann.meshKey, QStringLiteral("xref"));
  const HttpReply annsProject = Fetch("GET", QUrl(project));
  ASSERT_EQ(annsProject.status, 200);
  ASSERT_GT(annsProject.body.size(), 100);
  ASSERT_EQ(Fetch("GET", QUrl(mesh)).status, 200);
  // The links' key is kept for the owner only.
  EXPECT_EQ(QFile::permissions(data + QStringLiteral("/link-key")) & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                       QFileDevice::ReadUser | QFileDevice::WriteUser),
            QFileDevice::Permissions());

  const QString bob = SignIn(web, QString::fromLatin1(kBob), bobPassword).first;
  ASSERT_FALSE(bob.isEmpty());
  const std::vector<std::pair<QByteArray, QByteArray>> bobs{{"X-AFC", "ZPD3AC"}, {"X-Session", bob.toUtf8()}};
  const QString far = QStringLiteral("9999999999");
  const auto expectRefused = [&](const QString& link, const char* reason) {
    const HttpReply reply = Fetch("GET", QUrl(link), {}, bobs);
    EXPECT_EQ(reply.status, 401) << link.toStdString();
    EXPECT_TRUE(reply.body.contains(reason)) << link.toStdString() << ": " << reply.body.toStdString();
    EXPECT_FALSE(reply.body.contains(annsProject.body.left(64)));
  };
  for (const QString& path : {QStringLiteral("/files/%1.3DP").arg(ann.tavelore), QStringLiteral("/files/") + ann.meshKey}) {
    for (const QString& text : {path + QStringLiteral("\nM1\n") + far,
                                QStringLiteral("zp-member-file-link\n") + path + QStringLiteral("\nM1\n") + far}) {
      SCOPED_TRACE(text.toStdString());
      const HttpReply signature = SignUrl(web, bob, QStringLiteral("GET"), text);
      ASSERT_EQ(signature.status, 200) << signature.body.toStdString();
      const QString signedText =
          QJsonDocument::fromJson(signature.body).object().value(QStringLiteral("SIGNED_URL")).toString();
      const QString forged = signedText.section(QStringLiteral("oauth_signature="), 1);
      ASSERT_FALSE(forged.isEmpty());
      expectRefused(web + path + QStringLiteral("?member=M1&expires=") + far + QStringLiteral("&signature=") + forged,
                    "link signature");
    }
  }
  // The first member's own link, changed, or past its hour.
  const QString projectPath = QStringLiteral("/files/%1.3DP").arg(ann.tavelore);
  const QString signature = QUrlQuery(QUrl(project)).queryItemValue(QStringLiteral("signature"));
  const QString past = QString::number(QDateTime::currentSecsSinceEpoch() - 10);
  const QByteArray linkKey = MembersRead(data + QStringLiteral("/link-key")).trimmed();
  ASSERT_EQ(linkKey.size(), 64);
  const QString oldSignature = QString::fromLatin1(
      QMessageAuthenticationCode::hash(("zp-member-file-link\n" + projectPath + "\nM1\n" + past).toUtf8(), linkKey,
                                       QCryptographicHash::Sha256)
          .toHex());
  const struct {
    QString link;
    const char* reason;
  } changed[] = {
      {MembersLinkWith(project, QStringLiteral("member"), QStringLiteral("M2")), "link signature"},
      {MembersLinkWith(project, QStringLiteral("expires"), far), "link signature"},
      {MembersLinkWith(project, QStringLiteral("signature"), signature.left(signature.size() - 1)), "link signature"},
      {MembersLinkWith(project, QStringLiteral("signature"), QString()), "no member link"},
      {MembersLinkWith(MembersLinkWith(project, QStringLiteral("expires"), past), QStringLiteral("signature"),
                       oldSignature),
       "link expired"},
  };
  for (const auto& c : changed)
    expectRefused(c.link, c.reason);

  // An upload is a member's: with its session only.
  const QUrl upload(web + QStringLiteral("/Upload/index.php?guid=g1&stgfile=g1"));
  const std::vector<std::pair<QByteArray, QByteArray>> multipart{
      {"Content-Type", "multipart/form-data; boundary=margin"}};
  const HttpReply anonymous = Fetch("POST", upload, "picture", multipart);
  EXPECT_EQ(anonymous.status, 401);
  EXPECT_FALSE(anonymous.body.contains("Upload Completed"));
  auto withSession = multipart;
  withSession.insert(withSession.end(), bobs.begin(), bobs.end());
  EXPECT_TRUE(Fetch("POST", upload, "picture", withSession).body.startsWith("Upload Completed"));

  // Signed out: the session, and the token it got, reach nothing any more.
  const auto token = VersionToken(web, bob);
  ASSERT_FALSE(token.first.isEmpty());
  EXPECT_EQ(VersionCall(web, token).status, 200);
  const QUrl signOut(web + QStringLiteral("/TokenAPI/logout.cfm"));
  EXPECT_EQ(Fetch("POST", signOut, {}, bobs).status, 200);
  EXPECT_TRUE(MembersStatusOf(web, bob).startsWith("401 ")) << MembersStatusOf(web, bob).toStdString();
  EXPECT_TRUE(MembersStatusOf(web, bob).contains("signed out"));
  EXPECT_EQ(SignUrl(web, bob, QStringLiteral("GET"), web + QStringLiteral("/3.1/API/version")).status, 401);
  EXPECT_EQ(VersionCall(web, token).status, 401);
  EXPECT_EQ(Fetch("POST", upload, "picture", withSession).status, 401);
  EXPECT_EQ(Fetch("POST", signOut, {}, bobs).status, 401);
  // The first member is still signed in, its link still opens its project.
  EXPECT_TRUE(MembersStatusOf(web, ann.session).startsWith("200 "));
  EXPECT_EQ(Fetch("GET", QUrl(project)).body, annsProject.body);
  // Signing in again gives the second member a new session, kept across a
  // restart, while the ended one stays refused.
  const QString again = SignIn(web, QString::fromLatin1(kBob), bobPassword).first;
  ASSERT_FALSE(again.isEmpty());
  EXPECT_NE(again, bob);
  EXPECT_TRUE(MembersStatusOf(web, again).startsWith("200 "));
  ann.client.reset();
  EXPECT_EQ(service->stop(), 0);
  service = std::make_unique<ServiceProcess>();
  ASSERT_TRUE(service->start(arguments)) << service->errors.toStdString();
  EXPECT_TRUE(MembersStatusOf(service->webBase(), bob).startsWith("401 "));
  EXPECT_TRUE(MembersStatusOf(service->webBase(), again).startsWith("200 "));
  EXPECT_TRUE(MembersStatusOf(service->webBase(), ann.session).startsWith("200 "));
  EXPECT_EQ(service->stop(), 0);
}


// The tavelore API's request for the storage credentials, made with the
// token and signature given; its status and the key id it hands out.
std::pair<int, QByteArray> MembersCredentialsCall(const QString& url, const QString& token, const QString& signature) {
  const HttpReply reply =
      Fetch("GET", QUrl(url), {},
            {{"Authorization", "OAuth oauth_token=\"" + token.toLatin1() + "\",oauth_signature=\"" +
                                   signature.toLatin1() + "\""}});
  const qsizetype from = reply.body.indexOf("<keyID>"), to = reply.body.indexOf("</keyID>");
  if (from < 0 || to < from) return {reply.status, QByteArray()};
  const QByteArray scrambled = QByteArray::fromBase64(reply.body.mid(from + 7, to - from - 7));
  QByteArray keyId = scrambled;
  for (qsizetype i = 0; i < keyId.size(); ++i)
    keyId[i] = static_cast<char>(scrambled[i] ^ kServiceSiteKey[i % std::strlen(kServiceSiteKey)]);
  return {reply.status, keyId};
}

// The second member has the URL-signing call sign the very request the
// first member's client signed (the storage credentials at the same second)
// and sends it with the first member's token: the signature it got opens
// its own token only, so the first member's credentials stay the first's.
TEST(ServiceMembers, TheSecondMembersSignatureOpensNoTokenOfTheFirsts) {
  QTemporaryDir base(QStringLiteral("/tmp/zp-service-members-XXXXXX"));
  ASSERT_TRUE(base.isValid());
  const QString data = base.path() + QStringLiteral("/data");
  ServiceProcess service;
  ASSERT_TRUE(service.start({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), data,
                             QStringLiteral("--batch"), QStringLiteral(DN_FAKE_BATCH_PROGRAM),
                             QStringLiteral("--member-email"), QString::fromLatin1(kAnn),
                             QStringLiteral("--add-member"), QString::fromLatin1(kBob)}))
      << service.errors.toStdString();
  const QString web = service.webBase();
  const QString ann =
      SignIn(web, QString::fromLatin1(kAnn), QString::fromUtf8(MembersRead(data + QStringLiteral("/password")).trimmed()))
          .first;
  const QString bob = SignIn(web, QString::fromLatin1(kBob),
                             QString::fromUtf8(MembersRead(data + QStringLiteral("/password-M2")).trimmed()))
                          .first;
  ASSERT_FALSE(ann.isEmpty());
  ASSERT_FALSE(bob.isEmpty());
  const QByteArray annsKeyId = MembersRead(data + QStringLiteral("/storage-key")).split('\n').value(0);
  const QByteArray bobsKeyId = MembersRead(data + QStringLiteral("/storage-key-M2")).split('\n').value(0);
  ASSERT_FALSE(annsKeyId.isEmpty());
  ASSERT_NE(annsKeyId, bobsKeyId);

  const QString url = web + QStringLiteral("/3.1/API/service/credentials?clientID=%1&timestamp=%2")
                                .arg(QLatin1String(kServiceSiteKey))
                                .arg(QDateTime::currentSecsSinceEpoch());
  const auto tokenOf = [&](const QString& session) {
    const HttpReply reply = SignUrl(web, session, QStringLiteral("GET"), url);
    const QUrlQuery query(
        QUrl(QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("SIGNED_URL")).toString()).query());
    return std::make_pair(query.queryItemValue(QStringLiteral("oauth_token")),
                          query.queryItemValue(QStringLiteral("oauth_signature")));
  };
  const auto annsToken = tokenOf(ann);
  const auto bobsToken = tokenOf(bob);
  ASSERT_FALSE(annsToken.first.isEmpty());
  ASSERT_FALSE(bobsToken.first.isEmpty());
  EXPECT_NE(annsToken.first, bobsToken.first);

  const struct {
    const char* what;
    QString token, signature;
    int status;
    QByteArray keyId;
  } calls[] = {
      {"the first's own", annsToken.first, annsToken.second, 200, annsKeyId},
      {"the second's own", bobsToken.first, bobsToken.second, 200, bobsKeyId},
      {"the first's token, the second's signature", annsToken.first, bobsToken.second, 401, QByteArray()},
      {"the second's token, the first's signature", bobsToken.first, annsToken.second, 401, QByteArray()},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.what);
    const auto [status, keyId] = MembersCredentialsCall(url, call.token, call.signature);
    EXPECT_EQ(status, call.status);
    EXPECT_EQ(keyId, call.keyId);
  }
  EXPECT_EQ(service.stop(), 0);
}

// The second member has the URL-signing call sign requests that name the
// first member's tavelore in other spellings (dot segments, encoded dots and
// slashes, another case, doubled slashes, an empty id), or name the first
// member in the query or the host, and sends each as it is with its own
// token: none reaches the first's tavelore, the credentials handed out stay
// its own, and its own tavelore answers it.
TEST(ServiceMembers, TheSecondMembersSignedSpellingsReachNoTaveloreOfTheFirsts) {
  QTemporaryDir base(QStringLiteral("/tmp/zp-service-members-XXXXXX"));
  ASSERT_TRUE(base.isValid());
  const QString data = base.path() + QStringLiteral("/data");
  ServiceProcess service;
  ASSERT_TRUE(
      service.start({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), data,
                     QStringLiteral("--batch"), QStringLiteral(DN_FAKE_BATCH_PROGRAM), QStringLiteral("--member-email"),
                     QString::fromLatin1(kAnn), QStringLiteral("--add-member"), QString::fromLatin1(kBob)}))
      << service.errors.toStdString();
  const QString web = service.webBase();
  const QString ann = SignIn(web, QString::fromLatin1(kAnn),
                             QString::fromUtf8(MembersRead(data + QStringLiteral("/password")).trimmed()))
                          .first;
  const QString bob = SignIn(web, QString::fromLatin1(kBob),
                             QString::fromUtf8(MembersRead(data + QStringLiteral("/password-M2")).trimmed()))
                          .first;
  ASSERT_FALSE(ann.isEmpty());
  ASSERT_FALSE(bob.isEmpty());
  const QByteArray bobsKeyId = MembersRead(data + QStringLiteral("/storage-key-M2")).split('\n').value(0);
  const std::string stamp =
      "clientID=" + std::string(kServiceSiteKey) + "&timestamp=" + std::to_string(QDateTime::currentSecsSinceEpoch());
  // The request sent as it is, signed for the session: the status line and
  // the body of the answer.
  const auto signedCall = [&](const QString& session, const std::string& verb, const std::string& path,
                              const std::string& pairs, const std::string& host = "127.0.0.1") {
    const std::string query = stamp + pairs;
    const std::string url = web.toStdString() + path + "?" + query;
    const HttpReply signature = SignUrl(web, session, QString::fromStdString(verb), QString::fromStdString(url));
    const QUrlQuery signedQuery(
        QUrl(QJsonDocument::fromJson(signature.body).object().value(QStringLiteral("SIGNED_URL")).toString()).query());
    const std::string token = signedQuery.queryItemValue(QStringLiteral("oauth_token")).toStdString();
    const std::string mac = signedQuery.queryItemValue(QStringLiteral("oauth_signature")).toStdString();
    const bool post = verb == "POST";
    std::string request = verb + " " + path + (post ? "" : "?" + query) + " HTTP/1.1\r\nHost: " + host +
                          "\r\nAuthorization: OAuth oauth_token=\"" + token + "\",oauth_signature=\"" + mac +
                          "\"\r\nConnection: close\r\n";
    if (post)
      request +=
          "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(query.size()) + "\r\n";
    request += "\r\n" + (post ? query : std::string());
    const std::string answer = ServiceRawExchange(service.webPort, request);
    const std::size_t bodyAt = answer.find("\r\n\r\n");
    return std::make_pair(answer.substr(0, answer.find("\r\n")),
                          bodyAt == std::string::npos ? std::string() : answer.substr(bodyAt + 4));
  };
  const auto taveloreOf = [&](const QString& session) {
    const std::string body = signedCall(session, "POST", "/3.1/API/tavelore", "&name=scene").second;
    const std::size_t from = body.find("<taveloreid>"), to = body.find("</taveloreid>");
    return from == std::string::npos || to == std::string::npos ? std::string()
                                                                : body.substr(from + 12, to - from - 12);
  };
  const std::string anns = taveloreOf(ann), bobs = taveloreOf(bob);
  ASSERT_FALSE(anns.empty());
  ASSERT_FALSE(bobs.empty());
  ASSERT_NE(anns, bobs);
  std::string lower = anns;
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  const struct {
    const char* what;
    std::string verb, path, pairs, host;
  } doors[] = {
      {"its progress", "GET", "/3.1/API/tavelore/" + anns + "/progress", "", "127.0.0.1"},
      {"its scene link", "GET", "/3.1/API/tavelore/" + anns, "&format=3DP", "127.0.0.1"},
      {"its start", "POST", "/3.1/API/tavelore/" + anns, "", "127.0.0.1"},
      {"a file added to it", "POST", "/3.1/API/file", "&taveloreid=" + anns + "&type=image", "127.0.0.1"},
      {"a tavelore refining it", "POST", "/3.1/API/tavelore", "&refPID=" + anns, "127.0.0.1"},
      {"a tavelore refining one of its own and then it", "POST", "/3.1/API/tavelore",
       "&refPID=" + bobs + "&refPID=" + anns, "127.0.0.1"},
      {"a file added to one of its own and to it", "POST", "/3.1/API/file",
       "&taveloreid=" + bobs + "&taveloreid=" + anns + "&type=image", "127.0.0.1"},
      {"dot segments", "GET", "/3.1/API/tavelore/" + bobs + "/../" + anns + "/progress", "", "127.0.0.1"},
      {"encoded dots", "GET", "/3.1/API/tavelore/%2e%2e/" + anns + "/progress", "", "127.0.0.1"},
      {"encoded slashes", "GET", "/3.1/API/tavelore/" + bobs + "%2F..%2F" + anns + "/progress", "", "127.0.0.1"},
      {"another case", "GET", "/3.1/API/tavelore/" + lower + "/progress", "", "127.0.0.1"},
      {"a doubled slash", "GET", "/3.1/API/tavelore//" + anns + "/progress", "", "127.0.0.1"},
      {"the first member in the query", "GET", "/3.1/API/tavelore/" + anns + "/progress",
       "&member=M1&memberId=M1&session=" + ann.toStdString(), "127.0.0.1"},
      {"the first member as the host", "GET", "/3.1/API/tavelore/" + anns + "/progress", "", "M1.127.0.0.1"},
      {"its scene link with a format naming a path", "GET", "/3.1/API/tavelore/" + bobs,
       "&format=3DP/../../" + anns + ".3DP", "127.0.0.1"},
  };
  for (const auto& door : doors) {
    SCOPED_TRACE(door.what);
    const auto [status, body] = signedCall(bob, door.verb, door.path, door.pairs, door.host);
    EXPECT_TRUE(status.find(" 403 ") != std::string::npos || status.find(" 404 ") != std::string::npos ||
                status.find(" 401 ") != std::string::npos || status.find(" 400 ") != std::string::npos)
        << status << " " << body;
    EXPECT_EQ(body.find(anns), std::string::npos) << body;
  }
  // A scene link of its own names its own tavelore and member.
  const auto own = signedCall(bob, "GET", "/3.1/API/tavelore/" + bobs, "&format=3DP");
  EXPECT_NE(own.first.find(" 200 "), std::string::npos) << own.first;
  EXPECT_NE(own.second.find("/files/" + bobs + ".3DP?member=M2&"), std::string::npos) << own.second;
  // The credentials asked for with the first member named are the second's.
  const auto credentials = signedCall(bob, "GET", "/3.1/API/service/credentials", "&member=M1&memberId=M1");
  EXPECT_NE(credentials.first.find(" 200 "), std::string::npos) << credentials.first;
  const auto [status, keyId] = MembersCredentialsCall(
      web + QString::fromStdString("/3.1/API/service/credentials?" + stamp), QString(), QString());
  EXPECT_EQ(status, 401);
  EXPECT_TRUE(keyId.isEmpty());
  const std::size_t from = credentials.second.find("<keyID>"), to = credentials.second.find("</keyID>");
  ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
  const QByteArray scrambled =
      QByteArray::fromBase64(QByteArray::fromStdString(credentials.second.substr(from + 7, to - from - 7)));
  QByteArray handed = scrambled;
  for (qsizetype i = 0; i < handed.size(); ++i)
    handed[i] = static_cast<char>(scrambled[i] ^ kServiceSiteKey[i % std::strlen(kServiceSiteKey)]);
  EXPECT_EQ(handed, bobsKeyId);
  // The first member's own request answers it.
  EXPECT_NE(signedCall(ann, "GET", "/3.1/API/tavelore/" + anns + "/progress", "").first.find(" 200 "),
            std::string::npos);
  EXPECT_EQ(service.stop(), 0);
}

}  // namespace
}  // namespace service_test
