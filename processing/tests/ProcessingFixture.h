#pragma once
// Fixture of the processing client's tests: the web stand-in and the cloud
// stand-in, each behind a relay that logs both services' requests in one
// order; a bridge whose endpoints are the web relay; a project database whose
// shots are photos made by `convert`; the client with a small owner object.

#include "processing/CkvProcessingPorts.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "processing/tests/relay/ProcessingStandIns.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "webpanel/CjsWaitClock.h"
#include "webpanel/jsinterop.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QObject>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QUrl>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zp::storage::cloud::processing_test {

using processing::standin::kBucket;
using processing::standin::kKeyId;
using processing::standin::kSecret;
using processing::standin::kSecureSession;
using processing::standin::kSession;
using processing::standin::kSiteKey;
inline constexpr const char* kOrganisation = "Brinmark/ProcessingTests";

// The capture wizard's part: the signal a submission connects to.
class TestOwner : public QObject {
  Q_OBJECT
signals:
  void signalUploadFinished(bool);
};

class NoWaitClock : public zp::CjsWaitClock {
public:
  void Wait(int ms) override { waits.push_back(ms); }
  std::vector<int> waits;
};

// What a submission sent, in order, as short names (see kindOf).
inline std::vector<std::string> RequestKinds(const std::vector<processing::standin::RelayedRequest>& entries) {
  std::vector<std::string> kinds;
  for (const auto& e : entries) {
    const std::string subject =
        e.service + " " + e.method + " " + QUrl::fromPercentEncoding(QByteArray::fromStdString(e.path)).toStdString();
    if (subject == "web GET /Pindle/v1/CreateAsset")
      kinds.push_back("asset");
    else if (subject == "web POST /3.1/API/tavelore")
      kinds.push_back("tavelore");
    else if (subject == "web GET /3.1/API/service/credentials")
      kinds.push_back("credentials");
    else if (subject.rfind("storage PUT /photos/IMAGES/", 0) == 0)
      kinds.push_back("upload");
    else if (subject == "web POST /3.1/API/file")
      kinds.push_back("register");
    else if (subject.rfind("web POST /3.1/API/tavelore/", 0) == 0)
      kinds.push_back("process");
  }
  return kinds;
}

class ProcessingFixture : public ::testing::Test {
public:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(services.start());
    database = std::make_unique<zp::CdnDatabase>(true);
    zp::CkvProcessingPorts ports;
    ports.bridge = [this]() { return bridge.get(); };
    ports.database = [this]() -> CdnDatabase* {
      if (databaseFails) throw std::runtime_error("injected database failure");
      return database.get();
    };
    ports.isManualLocator = [this](zp::CdnEntity* entity) { return entity == manualLocator; };
    ports.organisation = QString::fromLatin1(kOrganisation);
    zp::InstallProcessingPorts(ports);
  }

  void TearDown() override {
    client.reset();
    zp::InstallProcessingPorts(zp::CkvProcessingPorts());
    bridge.reset();
    database.reset();
    services.stop();
  }

  static void WriteSetting(const char* application, const char* group, const char* key, const QVariant& value) {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QString::fromLatin1(kOrganisation),
                       QString::fromLatin1(application));
    settings.beginGroup(QString::fromLatin1(group));
    if (value.isValid())
      settings.setValue(QString::fromLatin1(key), value);
    else
      settings.remove(QString::fromLatin1(key));
    settings.sync();
  }

  zp::jsinterop& makeBridge() {
    jsinterop::Options options;
    options.settings = std::make_shared<zp::CjsWebSettings>(services.webSettings());
    options.waitClock = clock;
    options.privateFolder = folder.path() + QStringLiteral("/private");
    options.requestTimeoutMs = 20000;
    options.organisation = QString::fromLatin1(kOrganisation);
    options.preferences = [this] { return bridgePreferences; };
    bridge = std::make_unique<zp::jsinterop>(nullptr, folder.path() + QStringLiteral("/program"), options);
    return *bridge;
  }

  // A session without an account name: the bridge can sign tavelore requests,
  // but the user counts as signed out.
  void openSession() {
    bridge->SetSessionID(QString::fromLatin1(kSession));
    bridge->SetSecureSessionID(QString::fromLatin1(kSecureSession));
  }
  void signIn() {
    openSession();
    ASSERT_TRUE(bridge->DoQueryMemberInfo());
    ASSERT_TRUE(bridge->IsSignedIn());
  }

  // The preferences the bridge reads at each of its calls (its proxy).
  zp::CdnPreferences bridgePreferences;

  zp::CkvVexholmWebBlackBox& makeClient() {
    client = std::make_unique<zp::CkvVexholmWebBlackBox>(nullptr, &owner);
    client->SetStorageConnectionSettings(services.storageSettings());
    client->SetPollInterval(1);
    return *client;
  }

  // Gives the client a storage connection to the stand-in without a submission.
  void connectClientStorage() {
    client->SetStorageConnection(std::make_unique<CkvCloudConnection>(
        0, kKeyId, kSecret, CdnString(kBucket), CdnString(), CdnString(), services.storageSettings()));
  }

  // Collects the job signals of the client into states, finished and errors.
  void recordJobSignals() {
    QObject::connect(client.get(), &zp::CkvVexholmWebBlackBox::signalJobState,
                     [this](zp::RequestReturnedMap m) { states << m; });
    QObject::connect(client.get(), &zp::CkvVexholmWebBlackBox::signalJobFinished,
                     [this](zp::RequestReturnedMap m) { finished << m; });
    QObject::connect(client.get(), &zp::CkvVexholmWebBlackBox::signalJobError,
                     [this](zp::RequestReturnedMap m) { errors << m; });
  }

  // A photo made by convert (size "WxH", file name with its extension).
  QString makePhoto(const QString& name, int width, int height, const char* pattern = "gradient:red-blue") {
    const QString path = folder.path() + QStringLiteral("/photos/") + name;
    QDir().mkpath(folder.path() + QStringLiteral("/photos"));
    const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) + " " +
                                pattern + " -depth 8 '" + path.toStdString() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
  }

  zp::CdnShot* addShot(const QString& path) {
    auto* shot = new zp::CdnShot();
    EXPECT_TRUE(shot->SetImageFile(CdnString(path), ShotPlain));
    EXPECT_GE(database->AddShot(shot, false), 0);
    return shot;
  }

  // Runs the event loop until done() or 30 s passed.
  static bool spinUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(30000);
    while (!done()) {
      if (deadline.hasExpired()) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(1);
    }
    return true;
  }

  QString logText() const {
    QFile file(bridge->GetLogFilePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  int submit(const QString& captureName = QStringLiteral("My capture"), int maxPixels = 6000000) {
    return client->CreateTavelore(database->GetShotIterator(), captureName, maxPixels, QStringLiteral("Stone lion"),
                                  QStringLiteral("A lion in stone"), QStringLiteral("lion,stone"), 920258, false);
  }

  QTemporaryDir folder;
  processing::standin::ProcessingStandIns services;
  cloud::standin::CloudStandIn& cloudService = services.cloud;
  webpanel::standin::WebStandIn& web = services.web;
  std::shared_ptr<processing::standin::RelayLog>& relayLog = services.log;
  processing::standin::Relay& webRelay = services.webRelay;
  std::shared_ptr<NoWaitClock> clock = std::make_shared<NoWaitClock>();
  std::unique_ptr<zp::jsinterop> bridge;
  std::unique_ptr<zp::CdnDatabase> database;
  zp::CdnEntity* manualLocator = nullptr;
  bool databaseFails = false;
  TestOwner owner;
  std::unique_ptr<zp::CkvVexholmWebBlackBox> client;
  QList<zp::RequestReturnedMap> states, finished, errors;
};

}  // namespace zp::storage::cloud::processing_test
