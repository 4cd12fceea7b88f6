// What one member may hold of the service program, and what the members
// share: each member's limits (jobs computed at once, assets, tavelores,
// upload bytes held) refuse that member with 429 and the reason while
// another member's job runs and its requests succeed; ended sessions are
// kept per member; another member's asset named by a tavelore's callback is
// answered as an unknown one; Save account and Publish keep what they are
// sent; a computation of a done asset that fails leaves the asset as it was.
// Each member's request bodies being received at once take a share of their
// own, and one job takes a bounded number of photos.
// Everything through HTTP, as a client sends it.
#include "cloud/aws/S3Connection.h"
#include "cloud/storage/CkvCloudConnection.h"
#include "processing/service/tests/ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLocale>
#include <QtCore/QMessageAuthenticationCode>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QUrlQuery>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace zp;

namespace service_test {
namespace {

constexpr const char* kLimitsAnn = "ann@example.org";
constexpr const char* kLimitsBob = "bob@example.org";
using LimitsPairs = std::vector<std::pair<QString, QString>>;

QByteArray LimitsRead(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString LimitsEncode(const LimitsPairs& pairs) {
  QString text;
  for (const auto& [key, value] : pairs)
    text += (text.isEmpty() ? QString() : QStringLiteral("&")) + QString::fromLatin1(QUrl::toPercentEncoding(key)) +
            QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
  return text;
}

// A member signed in: its sessions and what it sends.
struct LimitsMember {
  QString web;
  QString session, secure;

  std::vector<std::pair<QByteArray, QByteArray>> headers() const {
    return {{"X-AFC", "ZPD3AC"}, {"X-Session", session.toUtf8()}, {"X-Secure-Session", secure.toUtf8()}};
  }
  // A tavelore API call, signed by the site's URL-signing call as the
  // bridge has it signed (the pairs in the query of a GET, the body of a POST).
  HttpReply tavelore(const QByteArray& verb, const QString& path, LimitsPairs pairs) const {
    pairs.emplace_back(QStringLiteral("clientID"), QString::fromLatin1(kServiceSiteKey));
    pairs.emplace_back(QStringLiteral("timestamp"), QStringLiteral("1"));
    const QString query = LimitsEncode(pairs);
    const QString url = web + QStringLiteral("/3.1/API") + path;
    const HttpReply signature = SignUrl(web, session, QString::fromLatin1(verb), url + QLatin1Char('?') + query);
    if (signature.status != 200) return signature;
    const QUrlQuery signedQuery(
        QUrl(QJsonDocument::fromJson(signature.body).object().value(QStringLiteral("SIGNED_URL")).toString()));
    const QByteArray authorization =
        "OAuth oauth_token=\"" + signedQuery.queryItemValue(QStringLiteral("oauth_token")).toLatin1() +
        "\",oauth_signature=\"" + signedQuery.queryItemValue(QStringLiteral("oauth_signature")).toLatin1() + "\"";
    if (verb == "GET") return Fetch(verb, QUrl(url + QLatin1Char('?') + query), {}, {{"Authorization", authorization}});
    return Fetch(verb, QUrl(url), query.toUtf8(), {{"Authorization", authorization}});
  }
  HttpReply community(const QString& call, const LimitsPairs& pairs) const {
    LimitsPairs all{{QStringLiteral("afc"), QStringLiteral("ZPD3AC")}, {QStringLiteral("session"), session}};
    all.insert(all.end(), pairs.begin(), pairs.end());
    return Fetch("GET", QUrl(web + QStringLiteral("/Pindle/v1/") + call + QLatin1Char('?') + LimitsEncode(all)));
  }
  HttpReply site(const QByteArray& method, const QString& path, const QByteArray& body = {}) const {
    return Fetch(method, QUrl(web + path), body, headers());
  }
  // A new asset's id ("" when refused).
  QString createAsset(const QString& metadata, HttpReply* reply = nullptr) const {
    const HttpReply made =
        community(QStringLiteral("CreateAsset"),
                  {{QStringLiteral("type"), QStringLiteral("desktop")}, {QStringLiteral("metadata"), metadata}});
    if (reply) *reply = made;
    return QJsonDocument::fromJson(made.body).object().value(QStringLiteral("ASSETID")).toString();
  }
  // A new tavelore's id ("" when refused).
  QString createTavelore(const LimitsPairs& pairs, HttpReply* reply = nullptr) const {
    LimitsPairs all{{QStringLiteral("scenename"), QStringLiteral("Lion")}};
    all.insert(all.end(), pairs.begin(), pairs.end());
    const HttpReply made = tavelore("POST", QStringLiteral("/tavelore"), all);
    if (reply) *reply = made;
    return QRegularExpression(QStringLiteral("<taveloreid>([^<]+)</taveloreid>"))
        .match(QString::fromUtf8(made.body))
        .captured(1);
  }
  HttpReply start(const QString& tavelore) const {
    return this->tavelore("POST", QStringLiteral("/tavelore/") + tavelore, {});
  }
  QString progress(const QString& tavelore) const {
    const HttpReply reply =
        this->tavelore("GET", QStringLiteral("/tavelore/") + tavelore + QStringLiteral("/progress"), {});
    return QRegularExpression(QStringLiteral("<progressmsg>([^<]+)</progressmsg>"))
        .match(QString::fromUtf8(reply.body))
        .captured(1);
  }
  // Waits for the tavelore's progress to leave the states given.
  QString progressOnce(const QString& tavelore, const QStringList& passing) const {
    QDeadlineTimer deadline(30000);
    QString state = progress(tavelore);
    while (passing.contains(state) && !deadline.hasExpired()) {
      QThread::msleep(20);
      state = progress(tavelore);
    }
    return state;
  }
  // An upload of the bytes to the upload service: its status and file item id.
  std::pair<int, QString> upload(const QByteArray& bytes) const {
    const QByteArray body = "--margin\r\nContent-Disposition: form-data; name=\"file\"; filename=\"p.3dp\"\r\n\r\n" +
                            bytes + "\r\n--margin--\r\n";
    auto sent = headers();
    sent.emplace_back("Content-Type", "multipart/form-data; boundary=margin");
    const HttpReply reply = Fetch("POST", QUrl(web + QStringLiteral("/v1/Upload")), body, sent);
    return {reply.status, QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("FILEITEMIDS")).toString()};
  }
  QJsonObject asset(const QString& id, int* status = nullptr) const {
    const HttpReply reply = site("GET", QStringLiteral("/API/v1/Asset/") + id);
    if (status) *status = reply.status;
    return QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("ASSET")).toObject();
  }
  QJsonArray assets() const {
    return QJsonDocument::fromJson(site("GET", QStringLiteral("/API/v1/Member/Assets")).body)
        .object()
        .value(QStringLiteral("ASSETS"))
        .toArray();
  }
};

LimitsMember LimitsSignIn(const QString& web, const char* email, const QString& password) {
  const auto [session, secure] = SignIn(web, QString::fromLatin1(email), password);
  return {web, session, secure};
}

QString LimitsError(const HttpReply& reply) {
  return QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("ERROR")).toString();
}

// A started tavelore of the member computing one photo, which is put into
// the member's part of the store with its storage credentials (the key
// file of the data folder) and registered with the tavelore.
QString LimitsStartJob(const LimitsMember& member, const ServiceProcess& service, const QString& keyFile,
                       const QString& photo, const LimitsPairs& extra = {}) {
  const QList<QByteArray> key = LimitsRead(keyFile).split('\n');
  aws::ConnectionSettings settings;
  settings.endpoint.scheme = "http";
  settings.endpoint.host = "127.0.0.1";
  settings.endpoint.port = service.storagePort;
  aws::s3::S3Connection s3(key.value(0).toStdString(), key.value(1).toStdString(), "", aws::ProxySettings{}, settings);
  const QByteArray bytes = LimitsRead(photo);
  const std::string stored = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().toStdString();
  s3.put("photos", "IMAGES/" + stored, bytes.constData(), "image/jpeg", nullptr, bytes.size());
  const QString id = member.createTavelore(extra);
  if (id.isEmpty()) return {};
  const HttpReply file =
      member.tavelore("POST", QStringLiteral("/file"),
                      {{QStringLiteral("taveloreid"), id},
                       {QStringLiteral("type"), QStringLiteral("image")},
                       {QStringLiteral("file[0]"), QStringLiteral("local://") + QString::fromStdString(stored)},
                       {QStringLiteral("filename[0]"), QStringLiteral("IMG_0001.jpg")},
                       {QStringLiteral("metadata_value[0][0]"), QStringLiteral("80")},
                       {QStringLiteral("metadata_value[0][1]"), QStringLiteral("60")}});
  if (file.status != 200 || member.start(id).status != 200) return {};
  return id;
}

class ServiceLimits : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(base.isValid());
    data = base.path() + QStringLiteral("/data");
    photo = base.path() + QStringLiteral("/photo.jpg");
    const std::string command = "convert -size 80x60 plasma: -depth 8 '" + photo.toStdString() + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  QStringList arguments(const QStringList& more = {}) const {
    return QStringList{QStringLiteral("--port"),         QStringLiteral("0"),
                       QStringLiteral("--data"),         data,
                       QStringLiteral("--batch"),        QStringLiteral(DN_FAKE_BATCH_PROGRAM),
                       QStringLiteral("--member-email"), QString::fromLatin1(kLimitsAnn),
                       QStringLiteral("--add-member"),   QString::fromLatin1(kLimitsBob)} +
           more;
  }
  QString password(const char* file) const {
    return QString::fromUtf8(LimitsRead(data + QLatin1Char('/') + QLatin1String(file)).trimmed());
  }
  QTemporaryDir base{QStringLiteral("/tmp/zp-service-limits-XXXXXX")};
  QString data, photo;
};

TEST_F(ServiceLimits, AMemberPastItsLimitsIsRefusedWhileAnotherMembersJobRunsAndItsRequestsSucceed) {
  const QString pids = base.path() + QStringLiteral("/batch-pid");
  ServiceProcess service;
  ASSERT_TRUE(
      service.start(arguments({QStringLiteral("--max-running-jobs"), QStringLiteral("1"),
                               QStringLiteral("--max-assets"), QStringLiteral("2"), QStringLiteral("--max-tavelores"),
                               QStringLiteral("3"), QStringLiteral("--max-upload-held"), QStringLiteral("1")}),
                    {QStringLiteral("FAKE_BATCH_MODE=wait"), QStringLiteral("FAKE_BATCH_PID=") + pids}))
      << service.errors.toStdString();
  const LimitsMember ann = LimitsSignIn(service.webBase(), kLimitsAnn, password("password"));
  const LimitsMember bob = LimitsSignIn(service.webBase(), kLimitsBob, password("password-M2"));
  ASSERT_FALSE(ann.session.isEmpty());
  ASSERT_FALSE(bob.session.isEmpty());

  // The first member's job runs (its batch program waits to be told to end).
  const QString annsJob = LimitsStartJob(ann, service, data + QStringLiteral("/storage-key"), photo);
  ASSERT_FALSE(annsJob.isEmpty()) << service.output.toStdString();
  ASSERT_EQ(ann.progressOnce(annsJob, {QStringLiteral("PREPARING")}), QStringLiteral("PROCESSING"));
  // Its second start is refused with the reason, and nothing starts.
  const QString second = ann.createTavelore({});
  ASSERT_FALSE(second.isEmpty());
  const HttpReply refused = ann.start(second);
  EXPECT_EQ(refused.status, 429);
  EXPECT_TRUE(refused.body.contains("you have 1 job being computed, the most a member may have at once"))
      << refused.body.toStdString();
  EXPECT_EQ(ann.progress(second), QStringLiteral("PREPARING"));

  // The other member's job starts and runs meanwhile, its requests answered.
  const QString bobsJob = LimitsStartJob(bob, service, data + QStringLiteral("/storage-key-M2"), photo);
  ASSERT_FALSE(bobsJob.isEmpty()) << service.output.toStdString();
  EXPECT_EQ(bob.progressOnce(bobsJob, {QStringLiteral("PREPARING")}), QStringLiteral("PROCESSING"));

  // Assets, tavelores (the first member has made 2 of 3) and upload bytes.
  EXPECT_FALSE(ann.createAsset(QStringLiteral("{\"title\":\"One\"}")).isEmpty());
  EXPECT_FALSE(ann.createAsset(QStringLiteral("{\"title\":\"Two\"}")).isEmpty());
  HttpReply reply;
  EXPECT_TRUE(ann.createAsset(QStringLiteral("{\"title\":\"Three\"}"), &reply).isEmpty());
  EXPECT_EQ(reply.status, 429);
  EXPECT_TRUE(LimitsError(reply).contains("the most a member may hold")) << reply.body.toStdString();
  EXPECT_FALSE(ann.createTavelore({}).isEmpty());
  EXPECT_TRUE(ann.createTavelore({}, &reply).isEmpty());
  EXPECT_EQ(reply.status, 429);
  EXPECT_TRUE(reply.body.contains("the most a member may create")) << reply.body.toStdString();
  const QByteArray large((1 << 20) + 1, 'x');
  EXPECT_EQ(ann.upload(large).first, 429);
  // Uploads within the bytes held are taken, the oldest forgotten to make room.
  const QByteArray part(600 << 10, 'y');
  EXPECT_EQ(ann.upload(part).first, 200);
  EXPECT_EQ(ann.upload(part).first, 200);

  // None of it touched the other member.
  EXPECT_FALSE(bob.createAsset(QStringLiteral("{\"title\":\"Bob's\"}")).isEmpty());
  EXPECT_FALSE(bob.createAsset(QStringLiteral("{\"title\":\"Bob's too\"}")).isEmpty());
  EXPECT_FALSE(bob.createTavelore({}).isEmpty());
  EXPECT_EQ(bob.upload(part).first, 200);
  EXPECT_EQ(bob.assets().size(), 2);
  EXPECT_EQ(bob.progress(bobsJob), QStringLiteral("PROCESSING"));

  // Once its job ended, the first member's next start is taken.
  QFile go(pids + QStringLiteral(".go"));
  ASSERT_TRUE(go.open(QIODevice::WriteOnly));
  go.close();
  EXPECT_EQ(ann.progressOnce(annsJob, {QStringLiteral("PREPARING"), QStringLiteral("PROCESSING")}),
            QStringLiteral("DONE"));
  EXPECT_EQ(bob.progressOnce(bobsJob, {QStringLiteral("PREPARING"), QStringLiteral("PROCESSING")}),
            QStringLiteral("DONE"));
  EXPECT_EQ(ann.start(second).status, 200);
  EXPECT_EQ(service.stop(), 0);
}

TEST_F(ServiceLimits, OneMembersSignOutsKeepAnotherMembersEndedSessionItsReason) {
  ServiceProcess service;
  ASSERT_TRUE(service.start(arguments())) << service.errors.toStdString();
  const QUrl signOut(service.webBase() + QStringLiteral("/TokenAPI/logout.cfm"));
  const LimitsMember ann = LimitsSignIn(service.webBase(), kLimitsAnn, password("password"));
  ASSERT_EQ(Fetch("POST", signOut, {}, ann.headers()).status, 200);
  // The other member signs in and out many times over.
  for (int i = 0; i < 300; ++i) {
    const LimitsMember bob = LimitsSignIn(service.webBase(), kLimitsBob, password("password-M2"));
    ASSERT_FALSE(bob.session.isEmpty());
    ASSERT_EQ(Fetch("POST", signOut, {}, bob.headers()).status, 200);
  }
  const HttpReply ended = ann.site("GET", QStringLiteral("/API/v1/Member"));
  EXPECT_EQ(ended.status, 401);
  EXPECT_TRUE(LimitsError(ended).contains("signed out")) << ended.body.toStdString();
  // A new sign-in gets a new session.
  const LimitsMember again = LimitsSignIn(service.webBase(), kLimitsAnn, password("password"));
  EXPECT_NE(again.session, ann.session);
  EXPECT_EQ(again.site("GET", QStringLiteral("/API/v1/Member")).status, 200);
  EXPECT_EQ(service.stop(), 0);
}

TEST_F(ServiceLimits, AnotherMembersAssetInACallbackIsAnsweredAsAnUnknownOne) {
  ServiceProcess service;
  ASSERT_TRUE(service.start(arguments())) << service.errors.toStdString();
  const LimitsMember ann = LimitsSignIn(service.webBase(), kLimitsAnn, password("password"));
  const LimitsMember bob = LimitsSignIn(service.webBase(), kLimitsBob, password("password-M2"));
  const QString annsAsset = ann.createAsset(QStringLiteral("{\"title\":\"Ann's\"}"));
  ASSERT_FALSE(annsAsset.isEmpty());
  const QJsonObject before = ann.asset(annsAsset);
  const auto callback = [](const QString& asset) {
    return LimitsPairs{{QStringLiteral("callback"),
                        QStringLiteral("mycorner://assetID=") + asset + QStringLiteral("&sourceType=mobile_v3")}};
  };
  HttpReply others, unknown;
  const QString onOthers = bob.createTavelore(callback(annsAsset), &others);
  const QString onUnknown = bob.createTavelore(callback(QStringLiteral("987654")), &unknown);
  ASSERT_FALSE(onOthers.isEmpty());
  ASSERT_FALSE(onUnknown.isEmpty());
  EXPECT_EQ(others.status, unknown.status);
  EXPECT_EQ(QString::fromUtf8(others.body).replace(onOthers, QStringLiteral("ID")),
            QString::fromUtf8(unknown.body).replace(onUnknown, QStringLiteral("ID")));
  // The first member's asset is not computed by the other's tavelore.
  EXPECT_EQ(ann.asset(annsAsset), before);
  EXPECT_EQ(service.stop(), 0);
}

TEST_F(ServiceLimits, SaveAccountKeepsTheNameProfileAndPasswordAcrossARestart) {
  auto service = std::make_unique<ServiceProcess>();
  ASSERT_TRUE(service->start(arguments())) << service->errors.toStdString();
  const QString old = password("password");
  const LimitsMember ann = LimitsSignIn(service->webBase(), kLimitsAnn, old);
  ASSERT_FALSE(ann.session.isEmpty());
  const QByteArray form =
      "username=Ann%20Lee&password=n%26w%20pass&emailaddress=ann%40example.org"
      "&location=Oslo&description=Stone%20%26%20wood";
  // What it does not keep is refused, and nothing of it is kept.
  const struct {
    QByteArray body;
    const char* reason;
  } refusals[] = {
      {form + "&emailaddress=other%40example.org", "e-mail address cannot be changed"},
      {form + "&favourite=blue", "favourite is not kept"},
      {"username=%20", "member name is empty"},
  };
  for (const auto& r : refusals) {
    const HttpReply reply = ann.site("PUT", QStringLiteral("/API/v1/Member"), r.body);
    EXPECT_EQ(reply.status, 400) << r.body.toStdString();
    EXPECT_TRUE(LimitsError(reply).contains(QLatin1String(r.reason))) << reply.body.toStdString();
  }
  EXPECT_FALSE(LimitsSignIn(service->webBase(), kLimitsAnn, old).session.isEmpty());
  // Without the secure session nothing is kept either.
  EXPECT_EQ(Fetch("PUT", QUrl(service->webBase() + QStringLiteral("/API/v1/Member")), form,
                  {{"X-AFC", "ZPD3AC"}, {"X-Session", ann.session.toUtf8()}})
                .status,
            401);
  EXPECT_EQ(ann.site("PUT", QStringLiteral("/API/v1/Member"), form).status, 200);
  // The picture sent to the upload service becomes the avatar; an upload
  // id the member did not get is refused with the reason.
  const QByteArray picture = LimitsRead(photo);
  auto multipart = ann.headers();
  multipart.emplace_back("Content-Type", "multipart/form-data; boundary=margin");
  const HttpReply uploaded =
      Fetch("POST", QUrl(service->webBase() + QStringLiteral("/Upload/index.php?guid=g1&stgfile=g1")),
            "--margin\r\nContent-Disposition: form-data; name=\"uploaded\"; filename=\"name\"\r\nContent-Type: "
            "application\r\n\r\n" +
                picture + "\r\n--margin--\r\n",
            multipart);
  const QByteArray uploadId = QRegularExpression(QStringLiteral("UploadID=(\\S+)"))
                                  .match(QString::fromUtf8(uploaded.body))
                                  .captured(1)
                                  .toUtf8();
  ASSERT_FALSE(uploadId.isEmpty()) << uploaded.body.toStdString();
  const HttpReply unknown = ann.site("PUT", QStringLiteral("/API/v1/Member/Avatar"), "uploadid=U1&uploadserver=x");
  EXPECT_EQ(unknown.status, 400);
  EXPECT_TRUE(LimitsError(unknown).contains("send the picture again")) << unknown.body.toStdString();
  EXPECT_EQ(ann.site("PUT", QStringLiteral("/API/v1/Member/Avatar"), "uploadid=" + uploadId + "&uploadserver=x").status,
            200);

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "saved" : "after a restart");
    EXPECT_TRUE(LimitsSignIn(service->webBase(), kLimitsAnn, old).session.isEmpty());
    const LimitsMember now = LimitsSignIn(service->webBase(), kLimitsAnn, QStringLiteral("n&w pass"));
    ASSERT_FALSE(now.session.isEmpty());
    const QJsonObject record = QJsonDocument::fromJson(now.site("GET", QStringLiteral("/API/v1/Member")).body).object();
    EXPECT_EQ(record.value(QStringLiteral("MEMBERNAME")).toString(), QStringLiteral("Ann Lee"));
    EXPECT_EQ(record.value(QStringLiteral("LOCATION")).toString(), QStringLiteral("Oslo"));
    EXPECT_EQ(record.value(QStringLiteral("DESCRIPTION")).toString(), QStringLiteral("Stone & wood"));
    EXPECT_EQ(now.site("GET", QStringLiteral("/API/v1/Member/Avatar")).body, picture);
    // The other member is not changed.
    EXPECT_FALSE(LimitsSignIn(service->webBase(), kLimitsBob, password("password-M2")).session.isEmpty());
    EXPECT_EQ(service->stop(), 0);
    service = std::make_unique<ServiceProcess>();
    ASSERT_TRUE(service->start(arguments())) << service->errors.toStdString();
  }
  // The chosen password is kept as a salted digest only.
  for (const QString& file : QDir(data).entryList(QDir::Files))
    EXPECT_FALSE(LimitsRead(data + QLatin1Char('/') + file).contains("n&w pass")) << file.toStdString();
  EXPECT_EQ(service->stop(), 0);
}

// What the web panel's Save account sends, through the client's bridge.
TEST_F(ServiceLimits, TheBridgesSaveAccountIsKeptAndItsNewPasswordSignsIn) {
  ServiceProcess service;
  ASSERT_TRUE(service.start(arguments())) << service.errors.toStdString();
  const QString old = password("password");
  ServiceClient client(base.path() + QStringLiteral("/client"), QStringLiteral("Brinmark/ServiceLimitsTests"));
  const QString failed = client.connect(service, QString::fromLatin1(kLimitsAnn), old);
  ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
  client.bridge->DoSaveAccountInformation(QStringLiteral("Ann Lee"), QStringLiteral("a new one"),
                                          QString::fromLatin1(kLimitsAnn), QStringLiteral("Oslo"),
                                          QStringLiteral("Stone & wood = art"), QString(), QString(),
                                          QStringLiteral("https://example.org/ann"), QString(), QString());
  EXPECT_TRUE(LimitsSignIn(service.webBase(), kLimitsAnn, old).session.isEmpty());
  const LimitsMember now = LimitsSignIn(service.webBase(), kLimitsAnn, QStringLiteral("a new one"));
  ASSERT_FALSE(now.session.isEmpty());
  const QJsonObject record = QJsonDocument::fromJson(now.site("GET", QStringLiteral("/API/v1/Member")).body).object();
  EXPECT_EQ(record.value(QStringLiteral("MEMBERNAME")).toString(), QStringLiteral("Ann Lee"));
  EXPECT_EQ(record.value(QStringLiteral("LOCATION")).toString(), QStringLiteral("Oslo"));
  EXPECT_EQ(record.value(QStringLiteral("DESCRIPTION")).toString(), QStringLiteral("Stone & wood = art"));
  EXPECT_EQ(record.value(QStringLiteral("PERSONALLINK")).toString(), QStringLiteral("https://example.org/ann"));
  client.bridge.reset();
  EXPECT_EQ(service.stop(), 0);
}

TEST_F(ServiceLimits, APublishedAssetIsEveryMembersToReadAndAnUnpublishedOneOnlyItsOwners) {
  auto service = std::make_unique<ServiceProcess>();
  ASSERT_TRUE(service->start(arguments())) << service->errors.toStdString();
  const LimitsMember ann = LimitsSignIn(service->webBase(), kLimitsAnn, password("password"));
  const LimitsMember bob = LimitsSignIn(service->webBase(), kLimitsBob, password("password-M2"));
  const QString metadata = QStringLiteral(
      "{\"title\":\"Jug\",\"description\":\"A "
      "jug\",\"tags\":\"clay,jug\",\"category\":\"pottery\",\"sceneStatus\":%1}");
  HttpReply reply;
  EXPECT_TRUE(ann.createAsset(QStringLiteral("{\"title\":\" \",\"sceneStatus\":1}"), &reply).isEmpty());
  EXPECT_EQ(reply.status, 400);
  EXPECT_TRUE(LimitsError(reply).contains("name is empty")) << reply.body.toStdString();

  // The publish: the asset made, its project uploaded and attached, the
  // scene said complete.
  const QString published = ann.createAsset(metadata.arg(1));
  const QString draft = ann.createAsset(metadata.arg(1));
  ASSERT_FALSE(published.isEmpty());
  ASSERT_FALSE(draft.isEmpty());
  const QByteArray project = "<project of the jug>";
  QString sceneFile;
  for (const QString& asset : {published, draft}) {
    const auto [status, item] = ann.upload(project);
    ASSERT_EQ(status, 200);
    const HttpReply attached =
        ann.community(QStringLiteral("AddPindleTaveLoreFile"), {{QStringLiteral("assetId"), asset},
                                                                {QStringLiteral("fileItemId"), item},
                                                                {QStringLiteral("fileType"), QStringLiteral("3DP")}});
    ASSERT_EQ(attached.status, 200);
    if (asset == published)
      sceneFile = QJsonDocument::fromJson(attached.body).object().value(QStringLiteral("sceneFileId")).toString();
  }
  const HttpReply emptied = ann.community(
      QStringLiteral("UpdateAssetMetadata"),
      {{QStringLiteral("assetId"), published}, {QStringLiteral("metadata"), QStringLiteral("{\"title\":\"\"}")}});
  EXPECT_EQ(emptied.status, 400);
  ASSERT_EQ(ann.community(QStringLiteral("UpdateAssetMetadata"),
                          {{QStringLiteral("assetId"), published}, {QStringLiteral("metadata"), metadata.arg(0)}})
                .status,
            200);
  ASSERT_EQ(ann.community(QStringLiteral("PublishAsset"),
                          {{QStringLiteral("assetId"), published}, {QStringLiteral("gallery"), QStringLiteral("true")}})
                .status,
            200);

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "published" : "after a restart");
    const LimitsMember a = run == 0 ? ann : LimitsSignIn(service->webBase(), kLimitsAnn, password("password"));
    const LimitsMember b = run == 0 ? bob : LimitsSignIn(service->webBase(), kLimitsBob, password("password-M2"));
    for (const LimitsMember* reader : {&a, &b}) {
      int status = 0;
      const QJsonObject record = reader->asset(published, &status);
      EXPECT_EQ(status, 200);
      EXPECT_EQ(record.value(QStringLiteral("ASSET_NAME")).toString(), QStringLiteral("Jug"));
      EXPECT_EQ(record.value(QStringLiteral("CATEGORY")).toString(), QStringLiteral("pottery"));
      EXPECT_EQ(record.value(QStringLiteral("DESCRIPTION")).toString(), QStringLiteral("A jug"));
      EXPECT_EQ(record.value(QStringLiteral("TAGS")).toString(), QStringLiteral("clay,jug"));
      EXPECT_TRUE(record.value(QStringLiteral("PUBLISHED")).toBool());
      const HttpReply download = reader->site("GET", QStringLiteral("/Download/?id=%1_%2").arg(published, sceneFile));
      EXPECT_EQ(download.status, 200);
      EXPECT_EQ(download.body, project);
    }
    // The unpublished one is its owner's only.
    int status = 0;
    EXPECT_FALSE(a.asset(draft, &status).value(QStringLiteral("PUBLISHED")).toBool());
    EXPECT_EQ(status, 200);
    b.asset(draft, &status);
    EXPECT_EQ(status, 404);
    // My corner lists the member's own, with their id, date and published mark.
    const QJsonArray listed = a.assets();
    ASSERT_EQ(listed.size(), 2);
    for (const QJsonValue& entry : listed) {
      const QJsonObject one = entry.toObject();
      EXPECT_TRUE(one.value(QStringLiteral("DATE")).toString().startsWith(QStringLiteral("20")))
          << QJsonDocument(one).toJson().toStdString();
      EXPECT_EQ(one.value(QStringLiteral("PUBLISHED")).toBool(),
                one.value(QStringLiteral("ASSET_ID")).toString() == published);
    }
    EXPECT_TRUE(b.assets().isEmpty());
    EXPECT_EQ(service->stop(), 0);
    service = std::make_unique<ServiceProcess>();
    ASSERT_TRUE(service->start(arguments())) << service->errors.toStdString();
  }
  EXPECT_EQ(service->stop(), 0);
}

TEST_F(ServiceLimits, AComputationOfADoneAssetThatFailsLeavesTheAssetAsItWas) {
  ServiceProcess service;
  ASSERT_TRUE(service.start(arguments())) << service.errors.toStdString();
  const LimitsMember ann = LimitsSignIn(service.webBase(), kLimitsAnn, password("password"));
  const QString asset = ann.createAsset(QStringLiteral("{\"title\":\"Lion\",\"sceneStatus\":1}"));
  ASSERT_FALSE(asset.isEmpty());
  const LimitsPairs callback{{QStringLiteral("callback"),
                              QStringLiteral("mycorner://assetID=") + asset + QStringLiteral("&sourceType=mobile_v3")}};
  const QString first = LimitsStartJob(ann, service, data + QStringLiteral("/storage-key"), photo, callback);
  ASSERT_FALSE(first.isEmpty()) << service.output.toStdString();
  ASSERT_EQ(ann.progressOnce(first, {QStringLiteral("PREPARING"), QStringLiteral("PROCESSING")}),
            QStringLiteral("DONE"));
  const auto fileOf = [&] {
    const QJsonArray formats =
        ann.asset(asset).value(QStringLiteral("FILEFORMATS")).toObject().value(QStringLiteral("FILEFORMAT")).toArray();
    return formats.isEmpty() ? QString() : formats[0].toObject().value(QStringLiteral("FILEID")).toString();
  };
  const auto statusOf = [&] { return ann.asset(asset).value(QStringLiteral("STATUS")).toString(); };
  ASSERT_EQ(fileOf(), first);
  const HttpReply good = ann.site("GET", QStringLiteral("/Download/?id=%1_%2").arg(asset, first));
  ASSERT_EQ(good.status, 200);

  // Computed again from a reference that has no computed capture: it fails,
  // and the asset stays as it was.
  const QString never = ann.createTavelore({});
  LimitsPairs again = callback;
  again.emplace_back(QStringLiteral("refPID"), never);
  again.emplace_back(QStringLiteral("meshquality"), QStringLiteral("8"));
  const QString failing = ann.createTavelore(again);
  ASSERT_EQ(ann.start(failing).status, 200);
  ASSERT_EQ(ann.progressOnce(failing, {QStringLiteral("PREPARING"), QStringLiteral("PROCESSING")}),
            QStringLiteral("ERROR"));
  EXPECT_EQ(statusOf(), QStringLiteral("done"));
  EXPECT_EQ(fileOf(), first);
  EXPECT_EQ(ann.site("GET", QStringLiteral("/Download/?id=%1_%2").arg(asset, first)).body, good.body);
  EXPECT_EQ(ann.assets()[0].toObject().value(QStringLiteral("STATUS")).toString(), QStringLiteral("done"));

  // One that is done becomes the asset's.
  again.back().second = QStringLiteral("8");
  again[again.size() - 2].second = first;
  const QString better = ann.createTavelore(again);
  ASSERT_EQ(ann.start(better).status, 200);
  ASSERT_EQ(ann.progressOnce(better, {QStringLiteral("PREPARING"), QStringLiteral("PROCESSING")}),
            QStringLiteral("DONE"));
  EXPECT_EQ(fileOf(), better);
  EXPECT_EQ(statusOf(), QStringLiteral("done"));
  EXPECT_EQ(service.stop(), 0);
}

TEST_F(ServiceLimits, TheAssetFileKeepsItsWholeLinesAndLeavesOutOneCutShort) {
  // An earlier run's file: a line of the tab-separated form, then a record
  // cut short by a stop in the middle of its writing.
  ASSERT_TRUE(QDir().mkpath(data));
  QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QFile assets(data + QStringLiteral("/assets"));
  ASSERT_TRUE(assets.open(QIODevice::WriteOnly));
  assets.write("201\tM1\t\tOld one\n{\"id\":\"202\",\"member\":\"M1\",\"title\":\"Cut");
  assets.close();
  auto service = std::make_unique<ServiceProcess>();
  ASSERT_TRUE(service->start(arguments())) << service->errors.toStdString();
  const auto names = [&] {
    const LimitsMember ann = LimitsSignIn(service->webBase(), kLimitsAnn, password("password"));
    QStringList listed;
    for (const QJsonValue& asset : ann.assets())
      listed << asset.toObject().value(QStringLiteral("ASSET_ID")).toString() + QLatin1Char(' ') +
                    asset.toObject().value(QStringLiteral("ASSET_NAME")).toString();
    return listed;
  };
  EXPECT_EQ(names(), QStringList{QStringLiteral("201 Old one")});
  const LimitsMember ann = LimitsSignIn(service->webBase(), kLimitsAnn, password("password"));
  const QString made = ann.createAsset(QStringLiteral("{\"title\":\"New\\nline\"}"));
  ASSERT_GT(made.toInt(), 201);
  ASSERT_EQ(ann.community(QStringLiteral("UpdateAssetMetadata"),
                          {{QStringLiteral("assetId"), QStringLiteral("201")},
                           {QStringLiteral("metadata"), QStringLiteral("{\"title\":\"Renamed\"}")}})
                .status,
            200);
  EXPECT_EQ(service->stop(), 0);
  service = std::make_unique<ServiceProcess>();
  ASSERT_TRUE(service->start(arguments())) << service->errors.toStdString();
  EXPECT_EQ(names(), (QStringList{QStringLiteral("201 Renamed"), made + QStringLiteral(" New\nline")}));
  EXPECT_EQ(service->stop(), 0);
}

// Request heads sent on connections of their own, their bodies held back:
// the connections stay open until the end of the test.
class LimitsHeldBodies {
public:
  explicit LimitsHeldBodies(int port) : m_port(port) {}
  ~LimitsHeldBodies() { closeAll(); }
  LimitsHeldBodies(const LimitsHeldBodies&) = delete;
  LimitsHeldBodies& operator=(const LimitsHeldBodies&) = delete;
  // Sends the heads at once and waits for the one answer that comes: the
  // others are held, waiting for bodies that never come. "" when none came.
  std::string sendAndTakeTheAnswer(const std::vector<std::string>& heads) {
    std::vector<pollfd> sent;
    for (const std::string& head : heads) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) return {};
      m_sockets.push_back(fd);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<std::uint16_t>(m_port));
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
          ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(head.size()))
        return {};
      sent.push_back({fd, POLLIN, 0});
    }
    if (::poll(sent.data(), sent.size(), 20000) <= 0) return {};
    std::string answer;
    for (const pollfd& one : sent) {
      if (!(one.revents & POLLIN)) continue;
      char chunk[4096];
      for (ssize_t n; (n = ::recv(one.fd, chunk, sizeof chunk, 0)) > 0;)
        answer.append(chunk, static_cast<std::size_t>(n));
      break;
    }
    return answer;
  }
  void closeAll() {
    for (const int fd : m_sockets)
      ::close(fd);
    m_sockets.clear();
  }

private:
  int m_port;
  std::vector<int> m_sockets;
};

// A head announcing the largest body to the upload service, with the
// member's session ("" : none).
std::string LimitsLargeUploadHead(const QString& session) {
  std::string head = "POST /v1/Upload HTTP/1.1\r\nHost: 127.0.0.1\r\nX-AFC: ZPD3AC\r\n";
  if (!session.isEmpty()) head += "X-Session: " + session.toStdString() + "\r\n";
  return head + "Content-Type: multipart/form-data; boundary=margin\r\nContent-Length: " +
         std::to_string(std::size_t{64} << 20) + "\r\n\r\n";
}

// One member sending bodies past its share is refused while the other
// member's uploads are still taken, and so are requests of no known member
// past theirs; once the member's bodies are gone its uploads are taken again.
TEST_F(ServiceLimits, AMemberHoldingItsWholeShareOfTheBodiesBeingReceivedLeavesAnotherMembersUploadsTaken) {
  ServiceProcess service;
  ASSERT_TRUE(service.start(arguments())) << service.errors.toStdString();
  const LimitsMember ann = LimitsSignIn(service.webBase(), kLimitsAnn, password("password"));
  const LimitsMember bob = LimitsSignIn(service.webBase(), kLimitsBob, password("password-M2"));
  ASSERT_FALSE(ann.session.isEmpty());
  ASSERT_FALSE(bob.session.isEmpty());
  const QByteArray photo(100 << 10, 'p');

  LimitsHeldBodies annsBodies(service.webPort);
  LimitsHeldBodies anonymousBodies(service.webPort);
  struct Sender {
    const char* what;
    QString session;
    LimitsHeldBodies* bodies;
  };
  for (const Sender& sender :
       {Sender{"the first member", ann.session, &annsBodies}, Sender{"no member", QString(), &anonymousBodies}}) {
    // Two of the largest bodies take a sender's share: of three, one is
    // refused before its body is sent, the other two are held.
    const std::string head = LimitsLargeUploadHead(sender.session);
    const std::string refused = sender.bodies->sendAndTakeTheAnswer({head, head, head});
    EXPECT_EQ(refused.rfind("HTTP/1.1 429 Too Many Requests\r\n", 0), 0u) << sender.what << ": " << refused;
    EXPECT_NE(refused.find("one sender may be sending at this service"), std::string::npos)
        << sender.what << ": " << refused;
    // The other member's uploads go through meanwhile.
    EXPECT_EQ(bob.upload(photo).first, 200) << sender.what;
  }
  // The first member's share comes back as the service sees its bodies' connections closed.
  // Until then an upload is refused before its body is read, and the refusal
  // may reach the sender as the connection closed under its body (status 0).
  annsBodies.closeAll();
  int status = 0;
  for (QDeadlineTimer deadline(20000);
       !deadline.hasExpired() && ((status = ann.upload(photo).first) == 429 || status == 0);)
    QThread::msleep(20);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(service.stop(), 0);
}

// The head of a photo's put into the store signed with the member's storage
// credentials (the lines of its key file), announcing a body of that size.
std::vector<std::pair<QByteArray, QByteArray>> LimitsSignedPut(const QString& keyFile, const QByteArray& path) {
  const QList<QByteArray> key = LimitsRead(keyFile).split('\n');
  const QByteArray date =
      QLocale::c()
          .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
          .toLatin1();
  const QByteArray signature = QMessageAuthenticationCode::hash("PUT\n\nimage/jpeg\n" + date + "\n" + path,
                                                                key.value(1), QCryptographicHash::Sha1)
                                   .toBase64();
  return {{"Date", date}, {"Content-Type", "image/jpeg"}, {"Authorization", "AWS " + key.value(0) + ":" + signature}};
}

// The same on the storage side: one member's photos being received past its
// share are refused while the other member's photo is stored.
TEST_F(ServiceLimits, AMemberHoldingItsWholeShareOfThePhotosBeingReceivedLeavesAnotherMembersPhotosStored) {
  ServiceProcess service;
  ASSERT_TRUE(service.start(arguments())) << service.errors.toStdString();
  std::string head = "PUT /photos/IMAGES/large HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                     std::to_string(std::size_t{64} << 20) + "\r\n";
  for (const auto& [name, value] : LimitsSignedPut(data + QStringLiteral("/storage-key"), "/photos/IMAGES/large"))
    head += name.toStdString() + ": " + value.toStdString() + "\r\n";
  head += "\r\n";
  LimitsHeldBodies annsPhotos(service.storagePort);
  const std::string refused = annsPhotos.sendAndTakeTheAnswer({head, head, head});
  EXPECT_EQ(refused.rfind("HTTP/1.1 429 Too Many Requests\r\n", 0), 0u) << refused;
  EXPECT_NE(refused.find("one sender may be sending at this service"), std::string::npos) << refused;
  const HttpReply bobs =
      Fetch("PUT", QUrl(service.storageBase() + QStringLiteral("/photos/IMAGES/bobs")), QByteArray(100 << 10, 'b'),
            LimitsSignedPut(data + QStringLiteral("/storage-key-M2"), "/photos/IMAGES/bobs"));
  EXPECT_EQ(bobs.status, 200) << bobs.body.toStdString();
  EXPECT_EQ(service.stop(), 0);
}

// Through the client's storage layer, with a small share of the photos
// being received: one member's photo past it is refused with the status and
// the service's reason, the other member's photo is stored.
TEST_F(ServiceLimits, APhotoPastTheMembersShareOfThePhotosBeingReceivedIsRefusedWithTheReasonToTheClient) {
  ServiceProcess service;
  ASSERT_TRUE(service.start(arguments({QStringLiteral("--max-photos-receiving"), QStringLiteral("1")})))
      << service.errors.toStdString();
  aws::ConnectionSettings settings;
  settings.endpoint.scheme = "http";
  settings.endpoint.host = "127.0.0.1";
  settings.endpoint.port = service.storagePort;
  const auto connect = [&](const QString& keyFile) {
    const QList<QByteArray> key = LimitsRead(data + keyFile).split('\n');
    return std::make_unique<cloud::CkvCloudConnection>(0, key.value(0).toStdString(), key.value(1).toStdString(),
                                                       CdnString("photos"), CdnString(), CdnString(), settings);
  };
  const auto ann = connect(QStringLiteral("/storage-key"));
  const auto bob = connect(QStringLiteral("/storage-key-M2"));
  QTemporaryDir photos;
  ASSERT_TRUE(photos.isValid());
  const auto write = [&](const char* name, qsizetype size) {
    QFile file(photos.filePath(QString::fromLatin1(name)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'p'));
    return CdnString(file.fileName());
  };
  const CdnString large = write("large.jpg", (1 << 20) + 1);
  const CdnString small = write("small.jpg", 100 << 10);

  cloud::CkvStorageRefusal refusal;
  EXPECT_EQ(ann->UploadFile(large, "IMAGES/large", nullptr, nullptr, false, true, false, 0, false, false, &refusal),
            cloud::kTransferFailed);
  EXPECT_EQ(refusal.status, 429);
  EXPECT_NE(refusal.reason.find("than the 1048576 one sender may be sending at this service"), std::string::npos)
      << refusal.reason;
  EXPECT_EQ(bob->UploadFile(small, "IMAGES/bobs", nullptr, nullptr, false, true, false, 0, false, false, &refusal),
            cloud::kTransferDone);
  EXPECT_EQ(refusal.status, 0);
  EXPECT_EQ(bob->GetRemoteFileSize("IMAGES/bobs"), 100 << 10);
  // Ann's photo within the share is stored too.
  EXPECT_EQ(ann->UploadFile(small, "IMAGES/anns"), cloud::kTransferDone);
  EXPECT_EQ(service.stop(), 0);
}

// A job takes so many photos and no more: the next is refused with the
// reason, and another job of the member still takes its own.
TEST_F(ServiceLimits, AJobRegisteringMorePhotosThanAJobMayHaveIsRefusedWithTheReason) {
  ServiceProcess service;
  ASSERT_TRUE(service.start(arguments({QStringLiteral("--max-job-files"), QStringLiteral("2")})))
      << service.errors.toStdString();
  const LimitsMember ann = LimitsSignIn(service.webBase(), kLimitsAnn, password("password"));
  ASSERT_FALSE(ann.session.isEmpty());
  const auto addPhoto = [&](const QString& tavelore, int n) {
    const QString name = QStringLiteral("IMG_%1.jpg").arg(n);
    return ann.tavelore("POST", QStringLiteral("/file"),
                        {{QStringLiteral("taveloreid"), tavelore},
                         {QStringLiteral("type"), QStringLiteral("image")},
                         {QStringLiteral("file[0]"), QStringLiteral("local://photo") + QString::number(n)},
                         {QStringLiteral("filename[0]"), name},
                         {QStringLiteral("metadata_value[0][0]"), QStringLiteral("80")},
                         {QStringLiteral("metadata_value[0][1]"), QStringLiteral("60")}});
  };
  const QString job = ann.createTavelore({});
  ASSERT_FALSE(job.isEmpty());
  EXPECT_EQ(addPhoto(job, 1).status, 200);
  EXPECT_EQ(addPhoto(job, 2).status, 200);
  const HttpReply refused = addPhoto(job, 3);
  EXPECT_EQ(refused.status, 429);
  EXPECT_TRUE(refused.body.contains("a job may have at most 2 photos at this service, and this capture has more"))
      << refused.body.toStdString();
  const QString other = ann.createTavelore({});
  ASSERT_FALSE(other.isEmpty());
  EXPECT_EQ(addPhoto(other, 1).status, 200);
  EXPECT_EQ(service.stop(), 0);
}

}  // namespace
}  // namespace service_test
