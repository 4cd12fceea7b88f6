// zp-service started as a user starts it, on its own ports and data folder:
// the member signs in through its sign-in page, the processing client submits
// a capture (its settings pointing at the program), the program computes it with
// a stand-in batch program and publishes the project the client downloads; a
// failed or missing batch program ends the job with its reason; requests
// without a valid signature or session are refused with the service's replies;
// connections whose requests do not arrive whole are closed after the limit;
// bad arguments stop the program with a message.
#include "cloud/aws/S3Connection.h"
#include "cloud/aws/S3Responses.h"
#include "processing/CkvProcessingPorts.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "processing/service/tests/ServiceTestSupport.h"
#include "processing/tests/ProcessingFixture.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "webpanel/CjsMyAssets.h"
#include "webpanel/CjsWaitClock.h"
#include "webpanel/jsinterop.h"

#include <gtest/gtest.h>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLocale>
#include <QtCore/QMessageAuthenticationCode>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QTcpServer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace zp;

namespace service_test {
namespace {

using cloud::processing_test::ProcessingFixture;

constexpr const char* kOrganisation = "Brinmark/ServiceTests";
constexpr const char* kEmail = "ann@example.org";
constexpr const char* kPassword = "lion-in-stone-42";
constexpr const char* kKeyId = "AKIDSERVICETEST01";
constexpr const char* kSecret = "service+test/secret=01";

QByteArray ServiceReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool ServiceWriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The project the client downloaded is the job's as the service hands it out:
// the same document without the root's path, which named the job's folder;
// no path of the data folder is in it.
void ExpectHandedOut(const QString& downloaded, const QString& project, const QString& data) {
  const QString text = ProjectText(downloaded);
  EXPECT_TRUE(text.contains(QStringLiteral("<SHOT"))) << text.left(200).toStdString();
  EXPECT_EQ(text, ProjectText(project).remove(QStringLiteral(" path=\"%1\"").arg(project)));
  EXPECT_FALSE(text.contains(data)) << text.toStdString();
}

class ServiceProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    data = folder.path() + QStringLiteral("/data");
    ASSERT_TRUE(ServiceWriteFile(folder.path() + QStringLiteral("/password"), QByteArray(kPassword) + "\n"));
    ASSERT_TRUE(ServiceWriteFile(folder.path() + QStringLiteral("/secret"), QByteArray(kSecret) + "\n"));
  }

  void TearDown() override { session.reset(); }

  QStringList serviceArguments(const QString& batch = QStringLiteral(DN_FAKE_BATCH_PROGRAM)) const {
    return {QStringLiteral("--port"),          QStringLiteral("0"),
            QStringLiteral("--data"),          data,
            QStringLiteral("--batch"),         batch,
            QStringLiteral("--member-email"),  QString::fromLatin1(kEmail),
            QStringLiteral("--password-file"), folder.path() + QStringLiteral("/password"),
            QStringLiteral("--key-id"),        QString::fromLatin1(kKeyId),
            QStringLiteral("--secret-file"),   folder.path() + QStringLiteral("/secret")};
  }

  void makeClient(const ServiceProcess& service) {
    session = std::make_unique<ServiceClient>(folder.path(), QString::fromLatin1(kOrganisation));
    const QString failed = session->connect(service, QString::fromLatin1(kEmail), QString::fromLatin1(kPassword));
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
  }

  // Photos made by convert, each of its own content, added to the project.
  QStringList addPhotos(int count) {
    QStringList paths;
    QDir().mkpath(folder.path() + QStringLiteral("/photos"));
    for (int i = 0; i < count; ++i) {
      const QString path = folder.path() + QStringLiteral("/photos/shot %1.jpg").arg(i);
      const std::string command =
          "convert -size " + std::to_string(96 + i) + "x72 plasma: -depth 8 '" + path.toStdString() + "'";
      EXPECT_EQ(std::system(command.c_str()), 0) << command;
      paths << path;
    }
    EXPECT_TRUE(session->addPhotos(paths));
    return paths;
  }

  int submit() {
    return session->client->CreateTavelore(session->database->GetShotIterator(), QStringLiteral("Lion"), 6000000,
                                           QStringLiteral("Stone lion"), QStringLiteral("A lion in stone"),
                                           QStringLiteral("lion"), 920258, false);
  }

  // My corner's list of the member's assets, through the bridge: each id
  // with its status.
  std::map<QString, QString> listedAssets() const {
    std::map<QString, QString> listed;
    const QJsonArray assets = QJsonDocument::fromJson(CjsListMyAssets(*session->bridge).toUtf8())
                                  .object()
                                  .value(QStringLiteral("ASSETS"))
                                  .toArray();
    for (const QJsonValue& asset : assets)
      listed[asset.toObject().value(QStringLiteral("ASSET_ID")).toString()] =
          asset.toObject().value(QStringLiteral("STATUS")).toString();
    return listed;
  }

  QTemporaryDir folder;
  QString data;
  std::unique_ptr<ServiceClient> session;
};

TEST_F(ServiceProgramTest, SignedInCaptureIsComputedByTheBatchProgramAndDownloaded) {
  const QString record = folder.path() + QStringLiteral("/batch-arguments.txt");
  ServiceProcess service;
  ASSERT_TRUE(service.start(serviceArguments(), {QStringLiteral("FAKE_BATCH_RECORD=") + record}))
      << service.output.toStdString() << service.errors.toStdString();
  EXPECT_TRUE(service.output.contains(QStringLiteral("data folder: ") + data)) << service.output.toStdString();
  EXPECT_FALSE(service.output.contains(QString::fromLatin1(kPassword)));
  EXPECT_FALSE(service.output.contains(QString::fromLatin1(kSecret)));

  // The sign-in page asks for the password and refuses a wrong one.
  const HttpReply page = Fetch("GET", QUrl(service.webBase() + QStringLiteral("/TokenAPI/login.cfm?afc=ZPD3AC")));
  EXPECT_EQ(page.status, 200);
  EXPECT_TRUE(page.body.contains("type=\"password\""));
  EXPECT_TRUE(SignIn(service.webBase(), QString::fromLatin1(kEmail), QStringLiteral("wrong")).first.isEmpty());

  makeClient(service);
  const QStringList photos = addPhotos(3);
  ASSERT_EQ(submit(), 1);
  const QString id = session->client->m_currentTaveloreId;
  ASSERT_TRUE(session->waitForTheJob(30000)) << service.output.toStdString();
  ASSERT_EQ(session->finished.size(), 1) << service.output.toStdString();
  EXPECT_TRUE(session->errors.isEmpty());
  EXPECT_EQ(session->states.back().value(QStringLiteral("ProgressMessage")), QStringLiteral("DONE"));
  service.readOutput();
  EXPECT_TRUE(service.output.contains(QStringLiteral("tavelore %1: done").arg(id)));

  // The batch program got the local processing's command line on the job's project.
  const QString project = data + QStringLiteral("/jobs/%1/%1.3dp").arg(id);
  const QString status = data + QStringLiteral("/jobs/%1/status.txt").arg(id);
  EXPECT_EQ(QString::fromUtf8(ServiceReadFile(record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            (QStringList{QStringLiteral("--proxy"), QStringLiteral("6000000"), QStringLiteral("--output"), project,
                         QStringLiteral("--infile"), project, QStringLiteral("--progress"), status,
                         QStringLiteral("--fkp")}));

  // The client downloads the computed project: one shot per uploaded photo.
  const QString link = session->bridge->GetTaveloreLink(id, QStringLiteral("3DP"));
  ASSERT_FALSE(link.isEmpty());
  const QString downloaded = folder.path() + QStringLiteral("/Lion.3dp");
  ASSERT_TRUE(session->bridge->DownloadFile(link, downloaded, 3));
  ExpectHandedOut(downloaded, project, data);
  // Its shots name the job's copies of the photos, which hold the uploaded bytes.
  QProcess gunzip;
  gunzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), downloaded});
  ASSERT_TRUE(gunzip.waitForFinished(20000));
  const QByteArray utf16 = gunzip.readAllStandardOutput();
  const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(utf16.constData()), utf16.size() / 2);
  std::multiset<QByteArray> uploaded, stored;
  for (const QString& photo : photos)
    uploaded.insert(QCryptographicHash::hash(ServiceReadFile(photo), QCryptographicHash::Md5));
  const QDir copies(data + QStringLiteral("/jobs/%1").arg(id));
  for (const QString& name : copies.entryList({QStringLiteral("*.jpg")}, QDir::Files)) {
    EXPECT_TRUE(text.contains(QStringLiteral("\"") + name + QStringLiteral("\""))) << name.toStdString();
    stored.insert(QCryptographicHash::hash(ServiceReadFile(copies.filePath(name)), QCryptographicHash::Md5));
  }
  EXPECT_EQ(stored, uploaded);

  // A restart on the same data folder still answers for the finished tavelore.
  EXPECT_EQ(service.stop(), 0);
  ServiceProcess again;
  ASSERT_TRUE(again.start(serviceArguments())) << again.errors.toStdString();
  ASSERT_TRUE(session->pointAt(again));
  const auto [signedIn, secure] = SignIn(again.webBase(), QString::fromLatin1(kEmail), QString::fromLatin1(kPassword));
  session->makeBridge();
  session->bridge->SetSessionID(signedIn);
  session->bridge->SetSecureSessionID(secure);
  QString progress;
  EXPECT_EQ(session->bridge->GetTaveloreProgress(id, progress), QStringLiteral("DONE"));
  const QString relink = session->bridge->GetTaveloreLink(id, QStringLiteral("3DP"));
  ASSERT_TRUE(session->bridge->DownloadFile(relink, downloaded, 3));
  ExpectHandedOut(downloaded, project, data);
}

// Every camera names its photos alike: a capture whose photos share their
// file names with an earlier capture's other photos gets a project naming
// each photo as the client sent it, and each shot keeps (as its image hash)
// the storage key its photo was uploaded under, by which a client that has
// not got the photo fetches that capture's own, never the earlier one's.
TEST_F(ServiceProgramTest, ACaptureWhosePhotosShareNamesWithAnEarlierOnesNamesAndFetchesItsOwn) {
  ServiceProcess service;
  ASSERT_TRUE(service.start(serviceArguments())) << service.errors.toStdString();
  struct Shot {
    QByteArray bytes;  // the job's copy
    QString key;       // the storage key the shot keeps
  };
  using Named = std::map<QString, Shot>;
  const auto compute = [&](const QStringList* again, QStringList* sent) {
    makeClient(service);
    if (again)
      EXPECT_TRUE(session->addPhotos(*again));
    else
      *sent = addPhotos(3);
    EXPECT_EQ(submit(), 1);
    const QString id = session->client->m_currentTaveloreId;
    EXPECT_TRUE(session->waitForTheJob(30000)) << service.output.toStdString();
    EXPECT_EQ(session->finished.size(), 1) << service.output.toStdString();
    const QString downloaded = folder.path() + QStringLiteral("/%1.3dp").arg(id);
    EXPECT_TRUE(
        session->bridge->DownloadFile(session->bridge->GetTaveloreLink(id, QStringLiteral("3DP")), downloaded, 3));
    Named named;
    const QRegularExpression plane(QStringLiteral("<IPLN([^>]*)>"));
    const QRegularExpression image(QStringLiteral(" img=\"([^\"]+)\""));
    const QRegularExpression hash(QStringLiteral(" hash=\"([^\"]+)\""));
    for (const QRegularExpressionMatch& match : plane.globalMatch(ProjectText(downloaded))) {
      const QString name = image.match(match.captured(1)).captured(1);
      named[name] = {ServiceReadFile(data + QStringLiteral("/jobs/%1/").arg(id) + name),
                     hash.match(match.captured(1)).captured(1)};
    }
    // Nothing in the job folder but the photos the project names and the job's own files.
    for (const QString& entry : QDir(data + QStringLiteral("/jobs/%1").arg(id)).entryList({QStringLiteral("*.jpg")}))
      EXPECT_EQ(named.count(entry), 1u) << entry.toStdString();
    return named;
  };
  // What the store holds under the key, fetched as the client fetches a missing photo.
  const auto stored = [&](const QString& key) {
    const QString local = folder.path() + QStringLiteral("/fetched.jpg");
    QFile::remove(local);
    cloud::CkvCloudConnection* storage = session->client->GetStorageConnection();
    if (!storage || storage->DownloadFile("IMAGES/" + key.toStdString(), CdnString(local)) != cloud::kTransferDone)
      return QByteArray();
    return ServiceReadFile(local);
  };
  const auto names = [](const QStringList& paths) {
    std::set<QString> out;
    for (const QString& path : paths)
      out.insert(QFileInfo(path).fileName());
    return out;
  };
  const auto namesOf = [](const Named& named) {
    std::set<QString> out;
    for (const auto& [name, shot] : named)
      out.insert(name);
    return out;
  };

  QStringList firstPhotos, secondPhotos;
  const Named first = compute(nullptr, &firstPhotos);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(namesOf(first), names(firstPhotos));
  // New photos under the same file names: named as sent, each shot fetching its own.
  const Named second = compute(nullptr, &secondPhotos);
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(namesOf(second), names(secondPhotos));
  EXPECT_EQ(namesOf(second), namesOf(first));
  for (const QString& path : secondPhotos) {
    const Shot& shot = second.at(QFileInfo(path).fileName());
    EXPECT_EQ(shot.bytes, ServiceReadFile(path)) << path.toStdString();
    EXPECT_FALSE(shot.key.isEmpty()) << path.toStdString();
    EXPECT_EQ(stored(shot.key), shot.bytes) << path.toStdString();
    EXPECT_NE(shot.bytes, first.at(QFileInfo(path).fileName()).bytes) << path.toStdString();
  }
  for (const auto& [name, shot] : first)
    EXPECT_EQ(stored(shot.key), shot.bytes) << name.toStdString();
  // The second capture's photos sent again.
  const Named again = compute(&secondPhotos, nullptr);
  EXPECT_EQ(namesOf(again), namesOf(second));
  for (const auto& [name, shot] : again)
    EXPECT_EQ(shot.bytes, second.at(name).bytes) << name.toStdString();
  EXPECT_EQ(service.stop(), 0);
}

// The photos' names each shot of a project gives, in order.
QStringList ServiceShotPhotos(const QString& project) {
  QStringList names;
  const QRegularExpression image(QStringLiteral("<IPLN[^>]* img=\"([^\"]+)\""));
  for (const QRegularExpressionMatch& match : image.globalMatch(ProjectText(project)))
    names << match.captured(1);
  names.sort();
  return names;
}

// Mesh Quality sends no photos: its tavelore names the capture it computes
// again, whose photos the service holds. The new project names those photos
// as the capture did, so that it opens beside them.
TEST_F(ServiceProgramTest, AMeshRegenerationComputesTheCapturesPhotosAgain) {
  ServiceProcess service;
  ASSERT_TRUE(service.start(serviceArguments())) << service.errors.toStdString();
  makeClient(service);
  CkvProcessingPorts ports = GetProcessingPorts();
  int saved = 0;
  ports.saveProject = [&saved] { ++saved; };
  InstallProcessingPorts(ports);
  const QStringList photos = addPhotos(3);
  ASSERT_EQ(submit(), 1);
  const QString computed = session->client->m_currentTaveloreId;
  ASSERT_TRUE(session->waitForTheJob(30000)) << service.output.toStdString();
  ASSERT_EQ(session->finished.size(), 1) << service.output.toStdString();
  session->finished.clear();
  session->states.clear();
  EXPECT_EQ(session->database->GetProjectId().ToQString(), computed);

  ASSERT_EQ(session->client->RegenerateMesh(QStringLiteral("Lion"), 5, 0, QString(), 6000000), 1);
  EXPECT_EQ(saved, 1);
  const QString again = session->client->m_currentTaveloreId;
  EXPECT_NE(again, computed);
  ASSERT_TRUE(session->waitForTheJob(30000)) << service.output.toStdString();
  EXPECT_TRUE(session->errors.isEmpty()) << service.output.toStdString();
  ASSERT_EQ(session->finished.size(), 1) << service.output.toStdString();
  service.readOutput();
  EXPECT_TRUE(service.output.contains(
      QStringLiteral("tavelore %1: the photos of %2 computed again, processing started").arg(again, computed)))
      << service.output.toStdString();
  EXPECT_TRUE(service.output.contains(QStringLiteral("tavelore %1: done").arg(again))) << service.output.toStdString();

  // Downloaded beside the photos, as the editor opens it.
  const QString downloaded = QFileInfo(photos[0]).path() + QStringLiteral("/Lion.3dp");
  ASSERT_TRUE(
      session->bridge->DownloadFile(session->bridge->GetTaveloreLink(again, QStringLiteral("3DP")), downloaded, 3));
  QStringList names;
  for (const QString& photo : photos)
    names << QFileInfo(photo).fileName();
  names.sort();
  EXPECT_EQ(ServiceShotPhotos(downloaded), names);
  for (const QString& name : names)
    EXPECT_EQ(ServiceReadFile(data + QStringLiteral("/jobs/%1/").arg(again) + name),
              ServiceReadFile(QFileInfo(photos[0]).path() + QLatin1Char('/') + name))
        << name.toStdString();
  EXPECT_EQ(service.stop(), 0);
}

#ifdef DN_LOCAL_BATCH_PROGRAM
// The levels of a project's compact meshes ("q"), in order.
QStringList ServiceMeshQualities(const QString& project) {
  QStringList levels;
  const QRegularExpression mesh(QStringLiteral("<CMESH[^>]* q=\"([^\"]*)\""));
  for (const QRegularExpressionMatch& match : mesh.globalMatch(ProjectText(project)))
    levels << match.captured(1);
  return levels;
}

// The batch program computes the capture: its first result holds a draft
// mesh of the whole capture, and Mesh Quality's regeneration one of the
// level chosen (Mobile 7, Standard 8, Maximum 9), which the client shows,
// limited to the selection's box when the client sends one.
TEST_F(ServiceProgramTest, AMeshRegenerationComputesTheMeshAtTheQualityChosen) {
  const QString record = folder.path() + QStringLiteral("/batch-arguments.txt");
  ServiceProcess service;
  ASSERT_TRUE(service.start(serviceArguments(QStringLiteral(DN_LOCAL_BATCH_PROGRAM)),
                            {QStringLiteral("VEXHOLM_COLMAP=" DN_SOURCE_DIR "/localbatch/tests/fake_colmap.sh"),
                             QStringLiteral("VEXHOLM_BATCH_RECORD=") + record}))
      << service.errors.toStdString();
  makeClient(service);
  CkvProcessingPorts ports = GetProcessingPorts();
  ports.saveProject = [] {};
  InstallProcessingPorts(ports);
  const QStringList photos = addPhotos(3);
  ASSERT_EQ(submit(), 1);
  QString tavelore = session->client->m_currentTaveloreId;
  ASSERT_TRUE(session->waitForTheJob(60000)) << service.output.toStdString();
  ASSERT_EQ(session->finished.size(), 1) << service.output.toStdString();
  const QString downloaded = QFileInfo(photos[0]).path() + QStringLiteral("/Lion.3dp");
  ASSERT_TRUE(
      session->bridge->DownloadFile(session->bridge->GetTaveloreLink(tavelore, QStringLiteral("3DP")), downloaded, 3));
  EXPECT_EQ(ServiceMeshQualities(downloaded), QStringList{QStringLiteral("0")});
  const QString first = QString::fromUtf8(ServiceReadFile(record));
  EXPECT_FALSE(first.contains(QStringLiteral("--meshquality")) || first.contains(QStringLiteral("--meshbbox")))
      << first.toStdString();

  const struct {
    int quality;
    QString box;  // empty: the whole mesh
  } regenerations[] = {{8, QString()}, {9, QStringLiteral("-1.000000,-1.000000,-1.000000,2.000000,1.000000,0.700000")}};
  for (const auto& regeneration : regenerations) {
    session->finished.clear();
    session->states.clear();
    ASSERT_EQ(session->client->RegenerateMesh(QStringLiteral("Lion"), regeneration.quality,
                                              regeneration.box.isEmpty() ? 0 : 1, regeneration.box, 6000000),
              1);
    const QString again = session->client->m_currentTaveloreId;
    EXPECT_NE(again, tavelore);
    tavelore = again;
    ASSERT_TRUE(session->waitForTheJob(60000)) << service.output.toStdString();
    EXPECT_TRUE(session->errors.isEmpty()) << service.output.toStdString();
    ASSERT_EQ(session->finished.size(), 1) << service.output.toStdString();
    ASSERT_TRUE(
        session->bridge->DownloadFile(session->bridge->GetTaveloreLink(again, QStringLiteral("3DP")), downloaded, 3));
    EXPECT_EQ(ServiceMeshQualities(downloaded), QStringList{QString::number(regeneration.quality)})
        << service.output.toStdString();
    const QStringList arguments = QString::fromUtf8(ServiceReadFile(record)).split(QLatin1Char('\n'));
    const qsizetype box = arguments.indexOf(QStringLiteral("--meshbbox"));
    if (regeneration.box.isEmpty())
      EXPECT_EQ(box, -1) << arguments.join(' ').toStdString();
    else
      EXPECT_EQ(arguments.value(box + 1), regeneration.box) << arguments.join(' ').toStdString();
  }
  EXPECT_EQ(service.stop(), 0);
}
#endif

// Whether the process runs (an ended one that waits to be reaped does not).
bool ServiceProcessRuns(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = stat.readAll();
  const qsizetype close = text.lastIndexOf(')');
  return close >= 0 && text.mid(close + 2, 1) != "Z";
}

// A service killed outright (SIGKILL) loses no result: a job whose batch
// program finished while the service was down is done at the next start, one
// whose program still runs is followed again until it ends, and one whose
// program ended without reporting its end is said failed; none is unknown.
TEST_F(ServiceProgramTest, AServiceKilledOutrightLosesNoComputedResult) {
  const auto waitFor = [](const std::function<bool()>& done) {
    QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired())
      QThread::msleep(20);
    return done();
  };
  // Started so that its batch programs wait for <pids>.go before they end.
  const auto startWaiting = [&](ServiceProcess& service, const QString& pids) {
    return service.start(serviceArguments(),
                         {QStringLiteral("FAKE_BATCH_MODE=wait"), QStringLiteral("FAKE_BATCH_PID=") + pids});
  };
  // A capture submitted; its tavelore id once its batch program runs, with the program's id.
  const auto submitRunning = [&](ServiceProcess& service, const QString& pids, qint64* batch) {
    makeClient(service);
    addPhotos(3);
    EXPECT_EQ(submit(), 1);
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(pids); })) << service.output.toStdString();
    *batch = ServiceReadFile(pids).trimmed().toLongLong();
    return session->client->m_currentTaveloreId;
  };
  // The tavelore's progress as a client signed in again after the restart asks for it.
  const auto progressOn = [&](const ServiceProcess& service, const QString& id) {
    EXPECT_TRUE(session->pointAt(service));
    const auto [signedIn, secure] =
        SignIn(service.webBase(), QString::fromLatin1(kEmail), QString::fromLatin1(kPassword));
    session->makeBridge();
    session->bridge->SetSessionID(signedIn);
    session->bridge->SetSecureSessionID(secure);
    QString progress;
    return session->bridge->GetTaveloreProgress(id, progress);
  };
  const auto downloads = [&](const QString& id) {
    const QString downloaded = folder.path() + QStringLiteral("/%1.3dp").arg(id);
    return session->bridge->DownloadFile(session->bridge->GetTaveloreLink(id, QStringLiteral("3DP")), downloaded, 0) &&
           ProjectText(downloaded).contains(QStringLiteral("<SHOT"));
  };
  // The job's mesh package is in its member's part of the store, where the
  // member's client fetches it.
  const auto meshStored = [&](const ServiceProcess& service, const QString& id) {
    const QStringList keys = QDir(data + QStringLiteral("/jobs/%1/%1").arg(id)).entryList(QDir::Files);
    if (keys.size() != 1) return false;
    aws::ConnectionSettings settings;
    settings.endpoint.scheme = "http";
    settings.endpoint.host = "127.0.0.1";
    settings.endpoint.port = service.storagePort;
    aws::s3::S3Connection s3(kKeyId, kSecret, "", {}, settings);
    try {
      aws::GetResponse(s3.get("photos", "2.1.0/XREF/" + keys[0].toStdString()).release());
      return true;
    } catch (const aws::AWSException&) {
      return false;
    }
  };
  const QString firstPids = folder.path() + QStringLiteral("/first.pid");
  const QString secondPids = folder.path() + QStringLiteral("/second.pid");
  const QString thirdPids = folder.path() + QStringLiteral("/third.pid");

  // Killed while the batch program computes; the program finishes meanwhile.
  qint64 batch = 0;
  ServiceProcess first;
  ASSERT_TRUE(startWaiting(first, firstPids)) << first.errors.toStdString();
  const QString finishedMeanwhile = submitRunning(first, firstPids, &batch);
  first.kill();
  ASSERT_TRUE(ServiceProcessRuns(batch));
  ASSERT_TRUE(ServiceWriteFile(firstPids + QStringLiteral(".go"), ""));
  ASSERT_TRUE(waitFor([&] { return !ServiceProcessRuns(batch); }));
  ServiceProcess second;
  ASSERT_TRUE(startWaiting(second, secondPids)) << second.errors.toStdString();
  EXPECT_TRUE(second.output.contains(QStringLiteral("tavelore %1: done").arg(finishedMeanwhile)))
      << second.output.toStdString();
  EXPECT_EQ(progressOn(second, finishedMeanwhile), QStringLiteral("DONE"));
  EXPECT_TRUE(downloads(finishedMeanwhile));
  EXPECT_TRUE(meshStored(second, finishedMeanwhile));

  // Killed while the batch program computes; it still runs at the restart.
  const QString stillRunning = submitRunning(second, secondPids, &batch);
  second.kill();
  ServiceProcess third;
  ASSERT_TRUE(startWaiting(third, thirdPids)) << third.errors.toStdString();
  EXPECT_TRUE(third.output.contains(
      QStringLiteral("tavelore %1: its batch program %2 still runs: followed again").arg(stillRunning).arg(batch)))
      << third.output.toStdString();
  EXPECT_EQ(progressOn(third, stillRunning), QStringLiteral("PROCESSING"));
  ASSERT_TRUE(ServiceWriteFile(secondPids + QStringLiteral(".go"), ""));
  EXPECT_TRUE(waitFor([&] {
    QString progress;
    return session->bridge->GetTaveloreProgress(stillRunning, progress) == QStringLiteral("DONE");
  }));
  EXPECT_TRUE(downloads(stillRunning));
  EXPECT_TRUE(meshStored(third, stillRunning));

  // Killed while the batch program computes; the program is killed too.
  const QString killedToo = submitRunning(third, thirdPids, &batch);
  third.kill();
  ASSERT_EQ(::kill(static_cast<pid_t>(-batch), SIGKILL), 0);
  ASSERT_TRUE(waitFor([&] { return !ServiceProcessRuns(batch); }));
  ServiceProcess fourth;
  ASSERT_TRUE(fourth.start(serviceArguments())) << fourth.errors.toStdString();
  EXPECT_TRUE(fourth.output.contains(QStringLiteral("tavelore %1: failed: the batch program ended while the service "
                                                    "was stopped, without reporting its end")
                                         .arg(killedToo)))
      << fourth.output.toStdString();
  EXPECT_EQ(progressOn(fourth, killedToo), QStringLiteral("ERROR"));
  // The earlier results are still there.
  for (const QString& id : {finishedMeanwhile, stillRunning})
    EXPECT_EQ(progressOn(fourth, id), QStringLiteral("DONE")) << id.toStdString();
  EXPECT_EQ(fourth.stop(), 0);

  // A program followed again ends with the service's stop, as its own do,
  // and its job is said cancelled: none outlives the service unnoticed.
  const QString fourthPids = folder.path() + QStringLiteral("/fourth.pid");
  ServiceProcess fifth;
  ASSERT_TRUE(startWaiting(fifth, fourthPids)) << fifth.errors.toStdString();
  const QString stoppedWith = submitRunning(fifth, fourthPids, &batch);
  fifth.kill();
  ServiceProcess sixth;
  ASSERT_TRUE(sixth.start(serviceArguments())) << sixth.errors.toStdString();
  EXPECT_TRUE(sixth.output.contains(QStringLiteral("tavelore %1: its batch program").arg(stoppedWith)))
      << sixth.output.toStdString();
  EXPECT_EQ(sixth.stop(), 0);
  EXPECT_FALSE(ServiceProcessRuns(batch));
  EXPECT_TRUE(sixth.output.contains(QStringLiteral("tavelore %1: cancelled: ").arg(stoppedWith)))
      << sixth.output.toStdString();
}

TEST_F(ServiceProgramTest, FailedOrMissingBatchProgramEndsTheJobWithItsReason) {
  struct Case {
    const char* name;
    QString batch;
    QStringList environment;
    const char* reason;
    // What the progress answer passes on: the state word, the reason whole
    // (null: the reason above is part of it) and the client's job end.
    const char* state = "ERROR";
    const char* passed = nullptr;
    const char* end = kJobEndFailed;
  };
  const Case cases[] = {
      {"failing",
       QStringLiteral(DN_FAKE_BATCH_PROGRAM),
       {QStringLiteral("FAKE_BATCH_MODE=fail")},
       "the batch program ended with status 1: fake-batch: the photos do not overlap"},
      {"missing", folder.path() + QStringLiteral("/no-such-batch"), {}, "is missing"},
      // The batch program's own reason, meant for the user, is the job's.
      {"failing with its reason",
       QStringLiteral(DN_FAKE_BATCH_PROGRAM),
       {QStringLiteral("FAKE_BATCH_MODE=reason")},
       "the photos could not be joined: none of the 3 photos could be placed",
       "ERROR",
       "the photos could not be joined: none of the 3 photos could be placed"},
      {"cancelled",
       QStringLiteral(DN_FAKE_BATCH_PROGRAM),
       {QStringLiteral("FAKE_BATCH_MODE=cancel")},
       "the computation was cancelled",
       "CANCELLED",
       "the computation was cancelled",
       kJobEndCancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceProcess service;
    ASSERT_TRUE(service.start(serviceArguments(c.batch), c.environment)) << service.errors.toStdString();
    makeClient(service);
    addPhotos(1);
    session->finished.clear();
    session->errors.clear();
    ASSERT_EQ(submit(), 1);
    const QString id = session->client->m_currentTaveloreId;
    ASSERT_TRUE(session->waitForTheJob(30000));
    ASSERT_EQ(session->errors.size(), 1);
    EXPECT_EQ(session->errors.front().value(QStringLiteral("workerStatus")), QStringLiteral("ERROR"));
    EXPECT_EQ(session->errors.front().value(QStringLiteral("ProgressMessage")), QStringLiteral("ERROR"));
    const QStringList state =
        QString::fromUtf8(ServiceReadFile(data + QStringLiteral("/jobs/%1/state").arg(id))).split(QLatin1Char('\n'));
    ASSERT_GE(state.size(), 2);
    EXPECT_EQ(state[0], QString::fromLatin1(c.state));
    EXPECT_TRUE(state[1].contains(QString::fromLatin1(c.reason))) << state[1].toStdString();
    if (c.passed) { EXPECT_EQ(state[1], QString::fromLatin1(c.passed)); }
    // My corner lists the job's asset as ended so, no longer computed.
    const QString asset = session->client->m_currentAssetId;
    ASSERT_FALSE(asset.isEmpty());
    EXPECT_EQ(listedAssets()[asset].toStdString(),
              QLatin1String(c.state) == QLatin1String("CANCELLED") ? "cancelled" : "failed");
    // The client learns the reason and how the job ended.
    EXPECT_EQ(session->errors.front().value(QString::fromLatin1(kJobReasonKey)), state[1]);
    EXPECT_EQ(session->errors.front().value(QString::fromLatin1(kJobEndKey)), QString::fromLatin1(c.end));
    service.readOutput();
    EXPECT_TRUE(service.output.contains(QStringLiteral("tavelore %1: %2: ")
                                            .arg(id, QLatin1String(c.state) == QLatin1String("CANCELLED")
                                                         ? QStringLiteral("cancelled")
                                                         : QStringLiteral("failed"))));
    // No result is published for a failed job.
    EXPECT_TRUE(session->bridge->DownloadFile(session->bridge->GetTaveloreLink(id, QStringLiteral("3DP")),
                                              folder.path() + QStringLiteral("/failed.3dp"), 0) == false);
    EXPECT_FALSE(QFile::exists(folder.path() + QStringLiteral("/failed.3dp")));
    session->client.reset();
    session->bridge.reset();
    EXPECT_EQ(service.stop(), 0);
  }
}

// A tavelore API request signed for the member of the session: its pairs
// signed as the URL's query and sent as the body of a POST.
HttpReply ServiceTaveloreCall(const QString& webBase, const QString& session, const QString& call,
                              const QList<std::pair<QString, QString>>& pairs) {
  QStringList parts{QStringLiteral("clientID=") + QLatin1String(kServiceSiteKey),
                    QStringLiteral("timestamp=%1").arg(QDateTime::currentSecsSinceEpoch())};
  for (const auto& [key, value] : pairs)
    parts << QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=') +
                 QString::fromLatin1(QUrl::toPercentEncoding(value));
  const QString body = parts.join(QLatin1Char('&'));
  const QString url = webBase + QStringLiteral("/3.1/API") + call;
  const HttpReply signature = SignUrl(webBase, session, QStringLiteral("POST"), url + QLatin1Char('?') + body);
  const QUrlQuery signedQuery(
      QUrl(QJsonDocument::fromJson(signature.body).object().value(QStringLiteral("SIGNED_URL")).toString()).query());
  const QByteArray authorization =
      "OAuth oauth_token=\"" + signedQuery.queryItemValue(QStringLiteral("oauth_token")).toLatin1() +
      "\",oauth_signature=\"" + signedQuery.queryItemValue(QStringLiteral("oauth_signature")).toLatin1() + "\"";
  return Fetch("POST", QUrl(url), body.toUtf8(),
               {{"Authorization", authorization}, {"Content-Type", "application/x-www-form-urlencoded"}});
}

// The names a member sends reach the program's output as one line each:
// a project whose name holds a line break and a terminal control sequence
// starts and fails on lines of its own tavelore, with neither the sequence
// nor a line the member wrote.
// A capture whose start the service refuses while the member's other job
// is computed leaves no asset: the one made for it is deleted again, and
// the project forgets it. The refusal counts one job as "1 job".
TEST_F(ServiceProgramTest, ACaptureRefusedAtItsStartLeavesNoAsset) {
  const QString pid = folder.path() + QStringLiteral("/batch-pid");
  ServiceProcess service;
  ASSERT_TRUE(service.start(serviceArguments() << QStringLiteral("--max-running-jobs") << QStringLiteral("1"),
                            {QStringLiteral("FAKE_BATCH_MODE=wait"), QStringLiteral("FAKE_BATCH_PID=") + pid}))
      << service.errors.toStdString();
  makeClient(service);
  addPhotos(2);
  ASSERT_EQ(submit(), 1);
  const QString computed = session->client->m_currentAssetId;
  ASSERT_FALSE(computed.isEmpty());
  EXPECT_EQ(listedAssets(), (std::map<QString, QString>{{computed, QStringLiteral("running")}}));

  ASSERT_EQ(submit(), -1);
  EXPECT_EQ(session->client->GetProblemReason().toStdString(),
            "you have 1 job being computed, the most a member may have at once at this service: start this one once "
            "one has ended");
  EXPECT_TRUE(session->client->m_currentAssetId.isEmpty());
  EXPECT_TRUE(session->database->GetAssetId().ToQString().isEmpty());
  EXPECT_EQ(listedAssets(), (std::map<QString, QString>{{computed, QStringLiteral("running")}}));

  // The job that runs ends as before.
  ASSERT_TRUE(ServiceWriteFile(pid + QStringLiteral(".go"), {}));
  for (QDeadlineTimer until(30000); !until.hasExpired() && listedAssets()[computed] == QStringLiteral("running");)
    QThread::msleep(50);
  EXPECT_EQ(listedAssets(), (std::map<QString, QString>{{computed, QStringLiteral("done")}}));
  session.reset();
  EXPECT_EQ(service.stop(), 0);
}

// A new mesh of a capture the service no longer knows (its tavelore is not
// the member's, and the reopened project holds no asset): the tavelore made
// from the photos names no asset, so the asset made for the new mesh is
// deleted again instead of being listed as computed for good; the photos,
// which the storage does not hold, are sent first, and the job computes the
// mesh at the quality chosen, inside the box given, not as a draft.
TEST_F(ServiceProgramTest, ANewMeshComputedFromThePhotosLeavesNoAssetBeingComputed) {
  const QString record = folder.path() + QStringLiteral("/batch-arguments.txt");
  ServiceProcess service;
  ASSERT_TRUE(service.start(serviceArguments(), {QStringLiteral("FAKE_BATCH_RECORD=") + record}))
      << service.errors.toStdString();
  makeClient(service);
  CkvProcessingPorts ports = GetProcessingPorts();
  ports.saveProject = [] {};
  InstallProcessingPorts(ports);
  addPhotos(2);
  session->database->SetProjectId(CdnString(QStringLiteral("T987654")));
  session->database->SetAssetId(CdnString());
  const QString box = QStringLiteral("-1.000000,-1.000000,-1.000000,2.000000,1.000000,0.700000");
  ASSERT_EQ(session->client->RegenerateMesh(QStringLiteral("Lion"), 8, 1, box, 6000000), 1)
      << service.output.toStdString();
  EXPECT_TRUE(session->client->m_currentAssetId.isEmpty());
  EXPECT_TRUE(listedAssets().empty());
  ASSERT_TRUE(session->waitForTheJob(30000)) << service.output.toStdString();
  EXPECT_EQ(session->errors.size(), 0) << service.output.toStdString();
  EXPECT_EQ(session->finished.size(), 1) << service.output.toStdString();
  EXPECT_TRUE(listedAssets().empty());
  const QStringList arguments = QString::fromUtf8(ServiceReadFile(record)).split(QLatin1Char('\n'));
  const qsizetype quality = arguments.indexOf(QStringLiteral("--meshquality"));
  ASSERT_NE(quality, -1) << arguments.join(' ').toStdString();
  EXPECT_EQ(arguments.value(quality + 1), QStringLiteral("8")) << arguments.join(' ').toStdString();
  EXPECT_EQ(arguments.value(arguments.indexOf(QStringLiteral("--meshbbox")) + 1), box)
      << arguments.join(' ').toStdString();
  session.reset();
  EXPECT_EQ(service.stop(), 0);
}

TEST_F(ServiceProgramTest, AMembersFileNamesCannotWriteLinesOrControlSequencesIntoTheOutput) {
  ServiceProcess service;
  ASSERT_TRUE(service.start(serviceArguments())) << service.errors.toStdString();
  const QString session = SignIn(service.webBase(), QString::fromLatin1(kEmail), QString::fromLatin1(kPassword)).first;
  ASSERT_FALSE(session.isEmpty());
  const HttpReply created = ServiceTaveloreCall(service.webBase(), session, QStringLiteral("/tavelore"),
                                                {{QStringLiteral("scenename"), QStringLiteral("Lion")}});
  ASSERT_EQ(created.status, 200) << created.body.toStdString();
  const QString id = QString::fromLatin1(created.body).section(QStringLiteral("<taveloreid>"), 1).section(QLatin1Char('<'), 0, 0);
  ASSERT_FALSE(id.isEmpty());
  const QString forged = QStringLiteral("tavelore T1: done");
  const QString name = QStringLiteral("lion\x1b]0;title\x07\n") + forged + QStringLiteral(".3dp");
  EXPECT_EQ(ServiceTaveloreCall(service.webBase(), session, QStringLiteral("/file"),
                                {{QStringLiteral("taveloreid"), id},
                                 {QStringLiteral("type"), QStringLiteral("source")},
                                 {QStringLiteral("file[0]"), QStringLiteral("local://PROJECTS/none.3dp")},
                                 {QStringLiteral("filename[0]"), name}})
                .status,
            200);
  EXPECT_EQ(ServiceTaveloreCall(service.webBase(), session, QStringLiteral("/tavelore/") + id, {}).status, 200);
  const QString failed = QStringLiteral("tavelore %1: failed: ").arg(id);
  QDeadlineTimer deadline(30000);
  while (!service.output.contains(failed) && !deadline.hasExpired()) {
    QThread::msleep(20);
    service.readOutput();
  }
  ASSERT_TRUE(service.output.contains(failed)) << service.output.toStdString();
  EXPECT_FALSE(service.output.contains(QLatin1Char('\x1b')));
  EXPECT_FALSE(service.output.contains(QLatin1Char('\x07')));
  const QStringList lines = service.output.split(QLatin1Char('\n'));
  EXPECT_FALSE(lines.contains(forged + QStringLiteral(".3dp, 0 photos sent, processing started")))
      << service.output.toStdString();
  for (const QString& line : lines)
    if (line.contains(forged)) {
      EXPECT_TRUE(line.startsWith(QStringLiteral("tavelore %1: ").arg(id))) << line.toStdString();
    }
  EXPECT_EQ(service.stop(), 0);
}

TEST_F(ServiceProgramTest, StoppingTheProgramStopsARunningBatchProgram) {
  const QString pidFile = folder.path() + QStringLiteral("/batch.pid");
  ServiceProcess service;
  ASSERT_TRUE(service.start(serviceArguments(),
                            {QStringLiteral("FAKE_BATCH_MODE=hang"), QStringLiteral("FAKE_BATCH_PID=") + pidFile}))
      << service.errors.toStdString();
  makeClient(service);
  addPhotos(1);
  ASSERT_EQ(submit(), 1);
  const QString id = session->client->m_currentTaveloreId;
  // Running: the progress follows the status file (step 3, half done: 50).
  ASSERT_TRUE(ProcessingFixture::spinUntil([&] {
    return !session->states.isEmpty() &&
           session->states.back().value(QStringLiteral("ProgressMessage")) == QStringLiteral("PROCESSING") &&
           session->states.back().value(QStringLiteral("ProgressStatus")) == QStringLiteral("50") &&
           QFile::exists(pidFile);
  }));
  const QStringList pids = QString::fromLatin1(ServiceReadFile(pidFile)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  ASSERT_EQ(pids.size(), 2);
  const pid_t batch = pids[0].toInt(), started = pids[1].trimmed().toInt();
  ASSERT_GT(batch, 0);
  ASSERT_GT(started, 0);
  session->client.reset();
  EXPECT_EQ(service.stop(), 0);
  // The batch program was stopped and reaped, and so was the process it started;
  // the job ended with the reason.
  EXPECT_NE(::kill(batch, 0), 0);
  EXPECT_TRUE(ProcessingFixture::spinUntil([&] { return ::kill(started, 0) != 0; }));
  // The service's stop cancelled it: not a failed computation.
  EXPECT_EQ(ServiceReadFile(data + QStringLiteral("/jobs/%1/state").arg(id)),
            QByteArray("CANCELLED\nthe service was stopped while it computed the capture\n"));
  EXPECT_TRUE(service.output.contains(
      QStringLiteral("tavelore %1: cancelled: the service was stopped while it computed the capture").arg(id)))
      << service.output.toStdString();
}

// The member's sign-in outlives a restart on the same data folder, kept in a
// file only its owner reads; without that file a restart issues a new one.
TEST_F(ServiceProgramTest, TheMembersSessionOutlivesARestart) {
  const auto memberStatus = [](const ServiceProcess& service, const QString& session) {
    return Fetch("GET", QUrl(service.webBase() + QStringLiteral("/API/v1/Member")), {},
                 {{"X-AFC", "ZPD3AC"}, {"X-Session", session.toLatin1()}})
        .status;
  };
  ServiceProcess service;
  ASSERT_TRUE(service.start(serviceArguments())) << service.errors.toStdString();
  const auto [session, secure] = SignIn(service.webBase(), QString::fromLatin1(kEmail), QString::fromLatin1(kPassword));
  ASSERT_FALSE(session.isEmpty());
  EXPECT_EQ(memberStatus(service, session), 200);
  EXPECT_FALSE(service.output.contains(session));
  const QString file = data + QStringLiteral("/session");
  EXPECT_EQ(QFile::permissions(file) &
                (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
            QFileDevice::Permissions());
  EXPECT_EQ(service.stop(), 0);

  ServiceProcess again;
  ASSERT_TRUE(again.start(serviceArguments())) << again.errors.toStdString();
  EXPECT_EQ(memberStatus(again, session), 200);
  EXPECT_EQ(SignIn(again.webBase(), QString::fromLatin1(kEmail), QString::fromLatin1(kPassword)),
            std::make_pair(session, secure));
  EXPECT_EQ(again.stop(), 0);

  ASSERT_TRUE(QFile::remove(file));
  ServiceProcess fresh;
  ASSERT_TRUE(fresh.start(serviceArguments())) << fresh.errors.toStdString();
  EXPECT_EQ(memberStatus(fresh, session), 401);
  EXPECT_EQ(fresh.stop(), 0);
}

// The storage credentials the program issued outlive a restart on the same
// data folder, kept in a file only its owner reads and never printed: a
// client that stays signed in submits again with the connection it holds.
// Without that file the restart issues new ones: the storage refuses the
// client's, whose connection asks for them again and submits all the same.
TEST_F(ServiceProgramTest, ASignedInClientSubmitsAgainAfterARestart) {
  struct Case {
    const char* name;
    bool keyFileRemoved;
  };
  for (const Case& c : {Case{"credentials kept", false}, Case{"credentials issued anew", true}}) {
    SCOPED_TRACE(c.name);
    QDir(data).removeRecursively();
    int webPort = 0, storagePort = 0;
    const auto arguments = [&] {
      return QStringList{QStringLiteral("--port"),          QString::number(webPort),
                         QStringLiteral("--storage-port"),  QString::number(storagePort),
                         QStringLiteral("--data"),          data,
                         QStringLiteral("--batch"),         QStringLiteral(DN_FAKE_BATCH_PROGRAM),
                         QStringLiteral("--member-email"),  QString::fromLatin1(kEmail),
                         QStringLiteral("--password-file"), folder.path() + QStringLiteral("/password")};
    };
    auto service = std::make_unique<ServiceProcess>();
    ASSERT_TRUE(service->start(arguments())) << service->errors.toStdString();
    webPort = service->webPort;
    storagePort = service->storagePort;
    const QString keyFile = data + QStringLiteral("/storage-key");
    const QByteArray issued = ServiceReadFile(keyFile);
    const QList<QByteArray> lines = issued.split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("AKID"));
    EXPECT_EQ(lines[1].size(), 40);
    EXPECT_FALSE(service->output.contains(QString::fromLatin1(lines[1])));
    EXPECT_FALSE(service->errors.contains(QString::fromLatin1(lines[1])));
    EXPECT_EQ(QFile::permissions(keyFile) &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());

    makeClient(*service);
    addPhotos(3);
    ASSERT_EQ(submit(), 1);
    ASSERT_TRUE(session->waitForTheJob(30000)) << service->output.toStdString();
    ASSERT_EQ(session->finished.size(), 1) << service->output.toStdString();
    const cloud::CkvCloudConnection* first = session->client->GetStorageConnection();
    ASSERT_NE(first, nullptr);

    EXPECT_EQ(service->stop(), 0);
    if (c.keyFileRemoved) { ASSERT_TRUE(QFile::remove(keyFile)); }
    service = std::make_unique<ServiceProcess>();
    ASSERT_TRUE(service->start(arguments())) << service->errors.toStdString();
    EXPECT_EQ(ServiceReadFile(keyFile) == issued, !c.keyFileRemoved);

    // The same client, still signed in, sends a new photo with the others.
    ASSERT_TRUE(session->bridge->IsSignedIn());
    const QString added = folder.path() + QStringLiteral("/photos/added.jpg");
    ASSERT_EQ(std::system(("convert -size 90x70 plasma: -depth 8 '" + added.toStdString() + "'").c_str()), 0);
    ASSERT_TRUE(session->addPhotos({added}));
    session->finished.clear();
    session->errors.clear();
    ASSERT_EQ(submit(), 1) << service->output.toStdString();
    const QString id = session->client->m_currentTaveloreId;
    ASSERT_TRUE(session->waitForTheJob(30000)) << service->output.toStdString();
    ASSERT_EQ(session->finished.size(), 1) << service->output.toStdString();
    EXPECT_TRUE(session->errors.isEmpty());
    // Credentials issued anew are taken by the same connection.
    EXPECT_EQ(session->client->GetStorageConnection(), first);
    const QString downloaded = folder.path() + QStringLiteral("/again.3dp");
    ASSERT_TRUE(
        session->bridge->DownloadFile(session->bridge->GetTaveloreLink(id, QStringLiteral("3DP")), downloaded, 3));
    ExpectHandedOut(downloaded, data + QStringLiteral("/jobs/%1/%1.3dp").arg(id), data);
    // The member's assets outlive the restart: both captures, computed.
    const HttpReply assets =
        Fetch("GET", QUrl(service->webBase() + QStringLiteral("/Pindle/v1/GetMyAssets?afc=ZPD3AC&session=") +
                          session->bridge->SessionID()));
    EXPECT_EQ(assets.status, 200);
    EXPECT_EQ(assets.body.count("\"ASSET_NAME\":\"Stone lion\",\"STATUS\":\"done\""), 2) << assets.body.toStdString();
    EXPECT_EQ(service->stop(), 0);
    session.reset();
  }
}

// The object store's signature of a request without Content-MD5.
QByteArray ServiceStorageAuthorization(const QByteArray& method, const QByteArray& contentType,
                                       const QByteArray& secret, const QByteArray& date, const QByteArray& resource) {
  const QByteArray text = method + "\n\n" + contentType + "\n" + date + "\n" + resource;
  return "AWS " + QByteArray(kKeyId) + ":" +
         QMessageAuthenticationCode::hash(text, secret, QCryptographicHash::Sha1).toBase64();
}

QByteArray ServiceHttpDate() {
  return QLocale::c()
      .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
      .toLatin1();
}

TEST_F(ServiceProgramTest, RequestsWithoutAValidSignatureOrSessionAreRefused) {
  ServiceProcess service;
  ASSERT_TRUE(service.start(serviceArguments())) << service.errors.toStdString();
  const QByteArray date = ServiceHttpDate();
  const QUrl object(service.storageBase() + QStringLiteral("/photos/probe.txt"));
  struct Case {
    const char* name;
    QByteArray authorization;
    int status;
    const char* code;
  };
  const Case cases[] = {
      {"signed with the issued secret",
       ServiceStorageAuthorization("PUT", "text/plain", kSecret, date, "/photos/probe.txt"), 200, ""},
      {"no signature", "", 403, "<Code>AccessDenied</Code>"},
      {"another secret", ServiceStorageAuthorization("PUT", "text/plain", "guessed", date, "/photos/probe.txt"), 403,
       "<Code>SignatureDoesNotMatch</Code>"},
      {"signed for another object",
       ServiceStorageAuthorization("PUT", "text/plain", kSecret, date, "/photos/other.txt"), 403,
       "<Code>SignatureDoesNotMatch</Code>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<QByteArray, QByteArray>> headers{{"Date", date}, {"Content-Type", "text/plain"}};
    if (!c.authorization.isEmpty()) headers.emplace_back("Authorization", c.authorization);
    const HttpReply reply = Fetch("PUT", object, "probe", headers);
    EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
    EXPECT_TRUE(reply.body.contains(c.code)) << reply.body.toStdString();
  }

  // The web side: a tavelore request with a token the service never signed, and
  // a member request without a session.
  const HttpReply tavelore = Fetch(
      "GET",
      QUrl(service.webBase() + QStringLiteral("/3.1/API/version?clientID=P4K8ZT2QW6NM9XR3LD7VB5HC1JS&timestamp=1")), {},
      {{"Authorization", "OAuth oauth_token=\"tok1\",oauth_signature=\"00\""}});
  EXPECT_EQ(tavelore.status, 401);
  EXPECT_TRUE(tavelore.body.contains("<Code>SignatureDoesNotMatch</Code>"));
  const HttpReply member =
      Fetch("GET", QUrl(service.webBase() + QStringLiteral("/API/v1/Member")), {}, {{"X-AFC", "ZPD3AC"}});
  EXPECT_EQ(member.status, 401);
  EXPECT_EQ(service.stop(), 0);

  // The stored object outlives a restart on the same data folder.
  ServiceProcess again;
  ASSERT_TRUE(again.start(serviceArguments())) << again.errors.toStdString();
  const QByteArray later = ServiceHttpDate();
  const HttpReply stored =
      Fetch("GET", QUrl(again.storageBase() + QStringLiteral("/photos/probe.txt")), {},
            {{"Date", later},
             {"Authorization", ServiceStorageAuthorization("GET", "", kSecret, later, "/photos/probe.txt")}});
  EXPECT_EQ(stored.status, 200);
  EXPECT_EQ(stored.body, "probe");
  EXPECT_EQ(again.stop(), 0);
}

// The program installs no hook at run time and none of what it links reports
// one missing: it starts, serves a sign-in and stops without a missing-hook
// text.
TEST_F(ServiceProgramTest, StartsWithEveryHookItUsesInstalled) {
  ServiceProcess service;
  ASSERT_TRUE(service.start(serviceArguments())) << service.errors.toStdString();
  EXPECT_FALSE(SignIn(service.webBase(), QString::fromLatin1(kEmail), QString::fromLatin1(kPassword)).first.isEmpty());
  EXPECT_EQ(service.stop(), 0);
  service.readOutput();
  EXPECT_FALSE(service.errors.contains(QStringLiteral("not installed"))) << service.errors.toStdString();
}

// Connections that sent part of a request (300, half on each side) are each
// answered 408 and closed once the limit has passed, never before; meanwhile
// the member signs in and the client's capture is submitted, computed and
// downloaded.
TEST_F(ServiceProgramTest, HalfSentRequestsAreClosedAfterTheLimitWhileTheClientIsAnswered) {
  constexpr int kLimitSeconds = 15;
  constexpr int kHalfSent = 300;
  using Clock = std::chrono::steady_clock;
  ServiceProcess service;
  ASSERT_TRUE(
      service.start(serviceArguments() << QStringLiteral("--request-timeout") << QString::number(kLimitSeconds)))
      << service.errors.toStdString();
  struct HalfSent {
    int fd = -1;
    Clock::time_point started;
    std::string received;
    bool closed = false;
    Clock::time_point closedAt;
  };
  std::vector<HalfSent> stuck(kHalfSent);
  struct CloseAll {
    std::vector<HalfSent>& connections;
    ~CloseAll() {
      for (const HalfSent& c : connections)
        if (c.fd >= 0) ::close(c.fd);
    }
  } closeAll{stuck};
  for (int i = 0; i < kHalfSent; ++i) {
    HalfSent& c = stuck[static_cast<std::size_t>(i)];
    c.started = Clock::now();
    c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(c.fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(i % 2 ? service.storagePort : service.webPort));
    ASSERT_EQ(::connect(c.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << i;
    const std::string part = i % 2 ? "PUT /photos/IMAGES/a HTTP/1.1\r\nContent-Length: 100\r\n\r\nsome"
                                   : "GET /API/v1/Member HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Session: ";
    ASSERT_EQ(::send(c.fd, part.data(), part.size(), MSG_NOSIGNAL), static_cast<ssize_t>(part.size())) << i;
  }

  makeClient(service);
  addPhotos(3);
  ASSERT_EQ(submit(), 1);
  const QString id = session->client->m_currentTaveloreId;
  ASSERT_TRUE(session->waitForTheJob(60000)) << service.output.toStdString();
  ASSERT_EQ(session->finished.size(), 1) << service.output.toStdString();
  const QString downloaded = folder.path() + QStringLiteral("/Lion.3dp");
  ASSERT_TRUE(
      session->bridge->DownloadFile(session->bridge->GetTaveloreLink(id, QStringLiteral("3DP")), downloaded, 3));
  ExpectHandedOut(downloaded, data + QStringLiteral("/jobs/%1/%1.3dp").arg(id), data);
  const Clock::time_point answered = Clock::now();

  // Every one ends within the limit and a generous margin.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(kLimitSeconds + 60);
  std::size_t open = stuck.size();
  while (open > 0 && Clock::now() < deadline) {
    std::vector<pollfd> watched;
    for (const HalfSent& c : stuck)
      if (!c.closed) watched.push_back({c.fd, POLLIN, 0});
    if (::poll(watched.data(), watched.size(), 1000) <= 0) continue;
    for (HalfSent& c : stuck) {
      if (c.closed) continue;
      pollfd input{c.fd, POLLIN, 0};
      if (::poll(&input, 1, 0) <= 0) continue;
      char chunk[512];
      const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
      if (n > 0) {
        c.received.append(chunk, static_cast<std::size_t>(n));
        continue;
      }
      c.closed = true;
      c.closedAt = Clock::now();
      --open;
    }
  }
  EXPECT_EQ(open, 0u);
  for (std::size_t i = 0; i < stuck.size(); ++i) {
    const HalfSent& c = stuck[i];
    if (!c.closed) continue;
    EXPECT_EQ(c.received.rfind("HTTP/1.1 408 Request Timeout\r\n", 0), 0u) << i << ": " << c.received;
    EXPECT_GE(c.closedAt - c.started, std::chrono::seconds(kLimitSeconds)) << i;
    // Held while the client was answered.
    EXPECT_GT(c.closedAt, answered) << i;
  }
  EXPECT_EQ(service.stop(), 0);
}

// Requests that announce large bodies and send none hold no more of the
// program's memory than its body budget: while eight bodies of the largest
// size are being received, a ninth is answered 503 before its body is read,
// requests without a body are still answered, and once the eight close a
// body of that size is taken again.
TEST_F(ServiceProgramTest, BodiesAnnouncedPastWhatMayBeHeldAreRefusedBeforeTheyAreRead) {
  constexpr std::size_t kLargest = std::size_t{64} << 20;
  constexpr int kHeld = 8;
  ServiceProcess service;
  ASSERT_TRUE(service.start(serviceArguments())) << service.errors.toStdString();
  std::vector<int> sockets;
  struct CloseAll {
    std::vector<int>& sockets;
    ~CloseAll() {
      for (const int fd : sockets)
        ::close(fd);
    }
  } closeAll{sockets};
  const auto open = [&](const std::string& head) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(service.storagePort));
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(head.size())) {
      if (fd >= 0) ::close(fd);
      return -1;
    }
    sockets.push_back(fd);
    return fd;
  };
  // What the connection answers within the time, up to its end or its head's end.
  const auto answer = [](int fd, int ms) {
    std::string received;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (received.find("\r\n\r\n") == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
      pollfd input{fd, POLLIN, 0};
      if (left <= 0 || ::poll(&input, 1, static_cast<int>(left)) <= 0) break;
      char chunk[4096];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      received.append(chunk, static_cast<std::size_t>(n));
    }
    return received;
  };
  const std::string large =
      "PUT /photos/IMAGES/large HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(kLargest) + "\r\n\r\n";
  // Whichever comes last of nine is the one refused.
  std::vector<pollfd> nine;
  for (int i = 0; i <= kHeld; ++i) {
    const int fd = open(large);
    ASSERT_GE(fd, 0) << i;
    nine.push_back({fd, POLLIN, 0});
  }
  ASSERT_GT(::poll(nine.data(), nine.size(), 20000), 0);
  int refused = -1;
  for (const pollfd& one : nine)
    if (one.revents & POLLIN) refused = one.fd;
  ASSERT_GE(refused, 0);
  EXPECT_EQ(answer(refused, 20000).rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u);
  const int small = open("GET /photos/IMAGES/large HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_GE(small, 0);
  EXPECT_EQ(answer(small, 20000).rfind("HTTP/1.1 403 Forbidden\r\n", 0), 0u);
  // The other eight wait for their bodies, unanswered: only the refused one,
  // closed by the program once answered, reads (its end may come a moment
  // after its answer on a busy machine).
  for (pollfd& one : nine)
    one.revents = 0;
  EXPECT_EQ(::poll(nine.data(), nine.size(), 5000), 1);
  for (const pollfd& one : nine)
    EXPECT_EQ(one.revents != 0, one.fd == refused) << one.fd;
  for (const int fd : sockets)
    ::close(fd);
  sockets.clear();
  // The eight's share comes back as the program sees them closed.
  const std::string body(kLargest, '\0');
  std::string reply;
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       std::chrono::steady_clock::now() < until;) {
    const int fd = open(large);
    ASSERT_GE(fd, 0);
    for (std::size_t sent = 0; sent < body.size();) {
      const ssize_t n = ::send(fd, body.data() + sent, body.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    reply = answer(fd, 20000);
    ::close(fd);
    sockets.clear();
    if (reply.rfind("HTTP/1.1 503 ", 0) != 0) break;
  }
  // Read whole, then refused for its missing signature.
  EXPECT_EQ(reply.rfind("HTTP/1.1 403 Forbidden\r\n", 0), 0u) << reply;
  EXPECT_EQ(service.stop(), 0);
}

// A client that asks for a large object and reads nothing of the answer
// is dropped once it has taken nothing for the request time-out: the
// program closes the connection with the answer cut, instead of holding the
// object's bytes and the connection for as long as the client stays.
TEST_F(ServiceProgramTest, AnAnswerTheClientDoesNotReadIsDroppedAfterTheLimit) {
  constexpr int kLimitSeconds = 2;
  constexpr int kObjectBytes = 32 << 20;
  ServiceProcess service;
  ASSERT_TRUE(
      service.start(serviceArguments() << QStringLiteral("--request-timeout") << QString::number(kLimitSeconds)))
      << service.errors.toStdString();
  const QUrl object(service.storageBase() + QStringLiteral("/photos/large.bin"));
  const QByteArray date = ServiceHttpDate();
  ASSERT_EQ(Fetch("PUT", object, QByteArray(kObjectBytes, 'x'),
                  {{"Date", date},
                   {"Content-Type", "application/octet-stream"},
                   {"Authorization",
                    ServiceStorageAuthorization("PUT", "application/octet-stream", kSecret, date, "/photos/large.bin")}})
                .status,
            200);

  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } closeIt{fd};
  const int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(service.storagePort));
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const QByteArray later = ServiceHttpDate();
  const QByteArray request = "GET /photos/large.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nDate: " + later +
                             "\r\nAuthorization: " +
                             ServiceStorageAuthorization("GET", "", kSecret, later, "/photos/large.bin") + "\r\n\r\n";
  ASSERT_EQ(::send(fd, request.constData(), static_cast<std::size_t>(request.size()), MSG_NOSIGNAL), request.size());
  // The program drops the connection while nothing is read here.
  const auto peerClosed = [fd] {
    tcp_info info{};
    socklen_t length = sizeof info;
    return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
           (info.tcpi_state == TCP_CLOSE_WAIT || info.tcpi_state == TCP_CLOSE);
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kLimitSeconds + 60);
  while (!peerClosed() && std::chrono::steady_clock::now() < until)
    QThread::msleep(50);
  EXPECT_TRUE(peerClosed());
  // What it still takes is at most the answer's start, cut short of the object.
  std::string received;
  char chunk[65536];
  for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
    received.append(chunk, static_cast<std::size_t>(n));
  EXPECT_LT(received.size(), static_cast<std::size_t>(kObjectBytes));
  // Others are answered meanwhile.
  const QByteArray now = ServiceHttpDate();
  EXPECT_EQ(Fetch("GET", object, {},
                  {{"Date", now},
                   {"Authorization", ServiceStorageAuthorization("GET", "", kSecret, now, "/photos/large.bin")}})
                .body.size(),
            kObjectBytes);
  EXPECT_EQ(service.stop(), 0);
}

// A header whose value holds a lone line break is refused before anything is
// done with it: an object's metadata sent so is not stored, so that it can
// never come back as lines of its own in the head of the object's answer.
TEST_F(ServiceProgramTest, AHeaderWithALoneLineBreakIsRefusedAndNotStored) {
  ServiceProcess service;
  ASSERT_TRUE(service.start(serviceArguments())) << service.errors.toStdString();
  const struct {
    const char* what;
    std::string value;
    const char* status;
  } cases[] = {
      {"plain", "lion", "HTTP/1.1 200 OK\r\n"},
      {"line feed", "lion\nX-Injected: 1", "HTTP/1.1 400 Bad Request\r\n"},
      {"carriage return", "lion\rX-Injected: 1", "HTTP/1.1 400 Bad Request\r\n"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const QByteArray resource = "/photos/meta-" + QByteArray::number(static_cast<qulonglong>(i));
    const QByteArray date = ServiceHttpDate();
    const QByteArray amz = "x-amz-meta-note:" + QByteArray::fromStdString(cases[i].value) + "\n";
    const QByteArray authorization = ServiceStorageAuthorization("PUT", "", kSecret, date, amz + resource);
    const std::string put = "PUT " + resource.toStdString() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nDate: " +
                            date.toStdString() + "\r\nx-amz-meta-note: " + cases[i].value +
                            "\r\nAuthorization: " + authorization.toStdString() +
                            "\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbody";
    EXPECT_EQ(ServiceRawExchange(service.storagePort, put).rfind(cases[i].status, 0), 0u);
    const QByteArray later = ServiceHttpDate();
    const std::string get = "GET " + resource.toStdString() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nDate: " +
                            later.toStdString() + "\r\nAuthorization: " +
                            ServiceStorageAuthorization("GET", "", kSecret, later, resource).toStdString() +
                            "\r\nConnection: close\r\n\r\n";
    const std::string answer = ServiceRawExchange(service.storagePort, get);
    EXPECT_EQ(answer.find("X-Injected"), std::string::npos) << answer;
    EXPECT_EQ(answer.rfind(i == 0 ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n", 0), 0u) << answer;
  }
  EXPECT_EQ(service.stop(), 0);
}

TEST_F(ServiceProgramTest, BadArgumentsStopTheProgramWithAMessage) {
  QTcpServer occupied;
  ASSERT_TRUE(occupied.listen(QHostAddress::LocalHost));
  const QString busy = QString::number(occupied.serverPort());
  ASSERT_TRUE(ServiceWriteFile(folder.path() + QStringLiteral("/a-file"), "x"));
  const QString file = folder.path() + QStringLiteral("/a-file");
  const QString fresh = folder.path() + QStringLiteral("/fresh-data");
  struct Case {
    QStringList arguments;
    int exitCode;
    std::string message;
  };
  const Case cases[] = {
      {{QStringLiteral("--port"), QStringLiteral("http")}, 2, "--port: not a port number: http"},
      {{QStringLiteral("--port"), QStringLiteral("70000")}, 2, "--port: not a port number: 70000"},
      {{QStringLiteral("--port")}, 2, "the option --port needs a value"},
      {{QStringLiteral("--colour"), QStringLiteral("blue")}, 2, "unknown option --colour"},
      {{QStringLiteral("--max-pixels"), QStringLiteral("-3")}, 2, "--max-pixels: not a positive number: -3"},
      {{QStringLiteral("--request-timeout"), QStringLiteral("0")},
       2,
       "--request-timeout: not a number of seconds from 1 to 86400: 0"},
      {{QStringLiteral("--request-timeout"), QStringLiteral("1s")},
       2,
       "--request-timeout: not a number of seconds from 1 to 86400: 1s"},
      {{QStringLiteral("--session-idle"), QStringLiteral("0")},
       2,
       "--session-idle: not a number of seconds from 1 to 86400: 0"},
      {{QStringLiteral("--token-lifetime"), QStringLiteral("15m")},
       2,
       "--token-lifetime: not a number of seconds from 1 to 86400: 15m"},
      {{QStringLiteral("--password-file"), folder.path() + QStringLiteral("/none")}, 2, "cannot read a password"},
      {{QStringLiteral("--data"), file}, 1, "cannot be used: it is not a folder"},
      {{QStringLiteral("--data"), file + QStringLiteral("/below")},
       1,
       "cannot be used: it cannot be made: Not a directory"},
      {{QStringLiteral("--add-member"), QStringLiteral("bob")}, 2, "--add-member: not an e-mail address: bob"},
      // The storage port would follow the busy one, which another program
      // may hold. A busy port is named with its option.
      {{QStringLiteral("--port"), busy, QStringLiteral("--storage-port"), QStringLiteral("0")},
       1,
       "(web): Address already in use; give a free port with --port"},
      {{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--storage-port"), busy},
       1,
       "(storage): Address already in use; give a free port with --storage-port"},
      // Refused before anything is made: the data folder named stays unmade.
      {{QStringLiteral("--data"), fresh, QStringLiteral("--port"), busy, QStringLiteral("--storage-port"), busy},
       2,
       "--storage-port: " + busy.toStdString() + " is the web side's port too (--port)"},
      {{QStringLiteral("--data"), QString()}, 2, "--data: empty; give the data folder, or leave the option out"},
      {{QStringLiteral("--data"), fresh, QStringLiteral("--batch"), QString()}, 2, "--batch: empty"},
      {{QStringLiteral("--data"), fresh, QStringLiteral("--password-file"), folder.path() + QStringLiteral("/none")},
       2,
       "--password-file: cannot read a password from " + folder.path().toStdString() +
           "/none: No such file or directory"},
      {{QStringLiteral("--data"), fresh, QStringLiteral("--secret-file"), folder.path()},
       2,
       "--secret-file: cannot read a secret from " + folder.path().toStdString() + ": it is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
    QStringList arguments = c.arguments;
    if (!arguments.contains(QStringLiteral("--data")))
      arguments = QStringList{QStringLiteral("--data"), data} + arguments;
    ServiceProcess service;
    EXPECT_EQ(service.run(arguments), c.exitCode) << service.output.toStdString();
    EXPECT_TRUE(service.errors.contains(QString::fromStdString(c.message))) << service.errors.toStdString();
    EXPECT_FALSE(service.output.contains(QStringLiteral("ready")));
    EXPECT_FALSE(QFileInfo::exists(fresh));
  }
}

// A link to a member's file holds its hour across a restart: the key that
// signs the links is kept in the data folder, for its owner only. The data
// folder without it (a new key) refuses the link, its signature being the
// only thing that held it.
TEST_F(ServiceProgramTest, ALinkHandedOutBeforeARestartHoldsAfterIt) {
  auto service = std::make_unique<ServiceProcess>();
  ASSERT_TRUE(service->start(serviceArguments())) << service->errors.toStdString();
  makeClient(*service);
  addPhotos(2);
  ASSERT_EQ(submit(), 1);
  const QString id = session->client->m_currentTaveloreId;
  ASSERT_TRUE(session->waitForTheJob(30000)) << service->output.toStdString();
  ASSERT_EQ(session->finished.size(), 1);
  const QString link = session->bridge->GetTaveloreLink(id, QStringLiteral("3DP"));
  const HttpReply before = Fetch("GET", QUrl(link));
  ASSERT_EQ(before.status, 200);
  ASSERT_FALSE(before.body.isEmpty());
  const QString keyFile = data + QStringLiteral("/link-key");
  EXPECT_EQ(QFile::permissions(keyFile) &
                (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
            QFileDevice::Permissions());
  session.reset();
  // The link, at the address the restarted service answers at.
  const auto restarted = [&] {
    EXPECT_EQ(service->stop(), 0);
    service = std::make_unique<ServiceProcess>();
    EXPECT_TRUE(service->start(serviceArguments())) << service->errors.toStdString();
    QUrl same(link);
    same.setPort(service->webPort);
    return Fetch("GET", same);
  };
  const HttpReply after = restarted();
  EXPECT_EQ(after.status, 200) << after.body.toStdString();
  EXPECT_EQ(after.body, before.body);
  ASSERT_TRUE(QFile::remove(keyFile));
  const HttpReply rekeyed = restarted();
  EXPECT_EQ(rekeyed.status, 401);
  EXPECT_TRUE(rekeyed.body.contains("link signature")) << rekeyed.body.toStdString();
  EXPECT_EQ(service->stop(), 0);
}

// A session ends once it went unused for the idle time the program was
// given, a signed URL's token once its lifetime has passed since its signing:
// each is then answered 401 with the reason, and a new sign-in and a new
// token answer again. The defaults are stated in the help.
TEST_F(ServiceProgramTest, SessionsAndTokensEndAfterTheirStatedTimesWithTheReason) {
  ServiceProcess help;
  EXPECT_EQ(help.run({QStringLiteral("--help")}), 0);
  help.readOutput();
  for (const char* stated : {"--session-idle S", "(default 28800, 8 hours)", "--token-lifetime S",
                             "(default 900,", "POST /TokenAPI/logout.cfm", "A link to a member's file holds an hour",
                             "SIGUSR1 (for tests) expires every session"})
    EXPECT_TRUE(help.output.contains(QLatin1String(stated))) << stated << "\n" << help.output.toStdString();

  ServiceProcess service;
  ASSERT_TRUE(service.start(serviceArguments() + QStringList{QStringLiteral("--session-idle"), QStringLiteral("2"),
                                                             QStringLiteral("--token-lifetime"), QStringLiteral("2")}))
      << service.errors.toStdString();
  const auto member = [&](const QString& session) {
    return Fetch("GET", QUrl(service.webBase() + QStringLiteral("/API/v1/Member")), {},
                 {{"X-AFC", "ZPD3AC"}, {"X-Session", session.toLatin1()}});
  };
  const QString first = SignIn(service.webBase(), QString::fromLatin1(kEmail), QString::fromLatin1(kPassword)).first;
  ASSERT_FALSE(first.isEmpty());
  EXPECT_EQ(member(first).status, 200);
  const auto token = VersionToken(service.webBase(), first);
  ASSERT_FALSE(token.first.isEmpty());
  EXPECT_EQ(VersionCall(service.webBase(), token).status, 200);
  // Past both times (counted in whole seconds).
  QThread::sleep(4);
  const HttpReply expiredToken = VersionCall(service.webBase(), token);
  EXPECT_EQ(expiredToken.status, 401);
  EXPECT_TRUE(expiredToken.body.contains("<Code>TokenExpired</Code>")) << expiredToken.body.toStdString();
  EXPECT_TRUE(expiredToken.body.contains("expired 2 seconds after its signing")) << expiredToken.body.toStdString();
  const HttpReply expiredSession = member(first);
  EXPECT_EQ(expiredSession.status, 401);
  EXPECT_TRUE(expiredSession.body.contains("the session expired after 2 seconds without use"))
      << expiredSession.body.toStdString();
  EXPECT_EQ(member(first).status, 401);
  const QString second = SignIn(service.webBase(), QString::fromLatin1(kEmail), QString::fromLatin1(kPassword)).first;
  ASSERT_FALSE(second.isEmpty());
  EXPECT_NE(second, first);
  EXPECT_EQ(member(second).status, 200);
  EXPECT_EQ(VersionCall(service.webBase(), VersionToken(service.webBase(), second)).status, 200);
  EXPECT_EQ(service.stop(), 0);

  // SIGUSR1 expires both at once, well within the default times, each then
  // answered as expired with its reason.
  ServiceProcess defaults;
  ASSERT_TRUE(defaults.start(serviceArguments())) << defaults.errors.toStdString();
  const auto memberOf = [&](const QString& session) {
    return Fetch("GET", QUrl(defaults.webBase() + QStringLiteral("/API/v1/Member")), {},
                 {{"X-AFC", "ZPD3AC"}, {"X-Session", session.toLatin1()}});
  };
  const QString third = SignIn(defaults.webBase(), QString::fromLatin1(kEmail), QString::fromLatin1(kPassword)).first;
  ASSERT_FALSE(third.isEmpty());
  const auto thirdToken = VersionToken(defaults.webBase(), third);
  ASSERT_FALSE(thirdToken.first.isEmpty());
  EXPECT_EQ(memberOf(third).status, 200);
  ASSERT_TRUE(defaults.expireSessionsAndTokens()) << defaults.output.toStdString();
  const HttpReply signalledToken = VersionCall(defaults.webBase(), thirdToken);
  EXPECT_EQ(signalledToken.status, 401);
  EXPECT_TRUE(signalledToken.body.contains("expired 15 minutes after its signing"))
      << signalledToken.body.toStdString();
  const HttpReply signalledSession = memberOf(third);
  EXPECT_EQ(signalledSession.status, 401);
  EXPECT_TRUE(signalledSession.body.contains("the session expired after 8 hours without use"))
      << signalledSession.body.toStdString();
  const QString fourth = SignIn(defaults.webBase(), QString::fromLatin1(kEmail), QString::fromLatin1(kPassword)).first;
  EXPECT_EQ(memberOf(fourth).status, 200);
  EXPECT_EQ(defaults.stop(), 0);
}

// The start time of a process (the 22nd field of /proc/<pid>/stat).
QByteArray ServiceStartOf(qint64 pid) {
  const QByteArray stat = ServiceReadFile(QStringLiteral("/proc/%1/stat").arg(pid));
  const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
  return fields.size() > 19 ? fields[19] : QByteArray();
}

// A process that is still there, not ended and waiting to be reaped.
bool ServiceStillRuns(qint64 pid) {
  const QByteArray stat = ServiceReadFile(QStringLiteral("/proc/%1/stat").arg(pid));
  const qsizetype close = stat.lastIndexOf(')');
  return close > 0 && stat.size() > close + 2 && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

// An unfinished job's batch.pid is only believed of a process that is this
// job's batch program: a number past the process ids (which a cut would make
// pid 1) with pid 1's start time, an unrelated process of the same user
// leading its own group, or the batch program computing something else, each
// with its right start time, is ignored with the reason in the log; the job
// ends, and neither the start nor the stop signals any of them.
TEST_F(ServiceProgramTest, ABatchPidFileNamingAnotherProcessIsIgnoredAndNothingIsSignalled) {
  const auto leader = [](QProcess& process) { process.setChildProcessModifier([] { ::setpgid(0, 0); }); };
  QProcess unrelated;
  leader(unrelated);
  unrelated.start(QStringLiteral("sleep"), {QStringLiteral("600")});
  ASSERT_TRUE(unrelated.waitForStarted(10000));
  const QString elsewhere = folder.path() + QStringLiteral("/elsewhere");
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  QProcess batch;
  leader(batch);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("FAKE_BATCH_MODE"), QStringLiteral("wait"));
  environment.insert(QStringLiteral("FAKE_BATCH_PID"), elsewhere + QStringLiteral("/pid"));
  batch.setProcessEnvironment(environment);
  batch.start(QStringLiteral(DN_FAKE_BATCH_PROGRAM),
              {QStringLiteral("--output"), elsewhere + QStringLiteral("/other.3dp"), QStringLiteral("--progress"),
               elsewhere + QStringLiteral("/status.txt")});
  ASSERT_TRUE(batch.waitForStarted(10000));
  ASSERT_TRUE(ProcessingFixture::spinUntil([&] { return QFile::exists(elsewhere + QStringLiteral("/pid")); }));
  const QByteArray firstStart = ServiceStartOf(1);
  ASSERT_FALSE(firstStart.isEmpty());
  const struct {
    const char* name;
    QByteArray pidFile;
    QString reason;
  } cases[] = {
      {"past the process ids", "4294967297 " + firstStart + "\n",
       QStringLiteral("it names no process id in range (4294967297)")},
      {"an unrelated process", QByteArray::number(unrelated.processId()) + " " + ServiceStartOf(unrelated.processId()),
       QStringLiteral("the process %1 is not the batch program %2")
           .arg(unrelated.processId())
           .arg(QStringLiteral(DN_FAKE_BATCH_PROGRAM))},
      {"the batch program of no job of the service's",
       QByteArray::number(batch.processId()) + " " + ServiceStartOf(batch.processId()),
       QStringLiteral("the process %1 does not compute this job").arg(batch.processId())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(data).removeRecursively();
    const QString job = data + QStringLiteral("/jobs/T101");
    ASSERT_TRUE(QDir().mkpath(job));
    ASSERT_TRUE(ServiceWriteFile(job + QStringLiteral("/batch.pid"), c.pidFile));
    ServiceProcess service;
    ASSERT_TRUE(service.start(serviceArguments())) << service.errors.toStdString();
    EXPECT_TRUE(service.output.contains(QStringLiteral("tavelore T101: its batch.pid file was ignored: ") + c.reason))
        << service.output.toStdString();
    EXPECT_TRUE(ServiceReadFile(job + QStringLiteral("/state")).startsWith("ERROR\n"));
    EXPECT_EQ(service.stop(), 0);
    EXPECT_TRUE(ServiceStillRuns(unrelated.processId()));
    EXPECT_TRUE(ServiceStillRuns(batch.processId()));
  }
  unrelated.kill();
  EXPECT_TRUE(unrelated.waitForFinished(10000));
  ASSERT_TRUE(ServiceWriteFile(elsewhere + QStringLiteral("/pid.go"), ""));
  EXPECT_TRUE(batch.waitForFinished(10000));
}

}  // namespace
}  // namespace service_test
