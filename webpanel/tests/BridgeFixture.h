#pragma once
// Fixture of the bridge tests: the web stand-in on 127.0.0.1, a bridge whose
// endpoints point at it, a recording panel and a recording wait clock.

#include "webpanel/CjsPorts.h"
#include "webpanel/CjsWaitClock.h"
#include "webpanel/jsinterop.h"
#include "webpanel/standin/WebStandIn.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace zp::inline webpanel::test {

inline constexpr const char* kSiteKey = "P4K8ZT2QW6NM9XR3LD7VB5HC1JS";
inline constexpr const char* kAppCode = "ZPD3AC";
inline constexpr const char* kSession = "sess-4f2a9c71";
inline constexpr const char* kSecureSession = "secure-9b1e77d0";

class RecordingPanel : public zp::CjsPanelPort {
public:
  void RunJavaScript(const QString& script) override { scripts << script; }
  void LoadUrl(const QUrl& url) override { loaded << url; }
  bool OpenExternalUrl(const QUrl& url) override {
    opened << url;
    return true;
  }
  QString ChooseOpenFile(const QString&, const QString&, const QString&) override { return choice; }
  QStringList scripts;
  QList<QUrl> loaded;
  QList<QUrl> opened;
  QString choice;
};

class RecordingClock : public zp::CjsWaitClock {
public:
  void Wait(int ms) override { waits.push_back(ms); }
  std::vector<int> waits;
};

class BridgeFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(web.start());
    web.addMember({kSession, kSecureSession, "Ann O'Brien", "ann@example.org", "M77", "[{\"ID\":\"3\"}]"});
    ASSERT_TRUE(folder.isValid());
  }
  void TearDown() override {
    bridge.reset();
    web.stop();
  }

  zp::CjsWebSettings settings() const {
    zp::CjsWebSettings s = zp::CjsWebSettings::Defaults(false);
    const QString base = QString::fromStdString(web.base());
    s.siteHost = base;
    s.apiHost = base;
    s.uploadUrl = base + QStringLiteral("/Upload/index.php");
    s.taveloreApiBase = base + QStringLiteral("/3.1/API");
    s.eventLogUrl = base + QStringLiteral("/Event/v1/Log");
    s.clientIpProbe = QStringLiteral("127.0.0.1:9");
    s.siteKey = QString::fromLatin1(kSiteKey);
    s.applicationCode = QString::fromLatin1(kAppCode);
    s.allowPlainLoopback = true;
    s.trustedCaFile = trustedCaFile;
    return s;
  }

  QString privateFolder() const { return folder.path() + QStringLiteral("/private"); }
  QString programFolder() const { return folder.path() + QStringLiteral("/program"); }

  // A bridge against the stand-in; proxyPassword goes into the preference set.
  zp::jsinterop& makeBridge(int timeoutMs = 30000, const QString& proxyPassword = QString()) {
    zp::jsinterop::Options options;
    options.settings = std::make_shared<zp::CjsWebSettings>(settings());
    options.panel = &panel;
    options.waitClock = clock;
    options.privateFolder = privateFolder();
    options.requestTimeoutMs = timeoutMs;
    options.organisation = QStringLiteral("Brinmark/WebTests");
    options.preferences = [proxyPassword]() {
      zp::CdnPreferences p;
      p.SetProxyPasswd(CdnString(proxyPassword));
      p.SetProxyLogin(CdnString(u"proxyuser"));
      return p;
    };
    bridge = std::make_unique<zp::jsinterop>(nullptr, programFolder(), options);
    return *bridge;
  }

  void signIn() {
    bridge->SetSessionID(QString::fromLatin1(kSession));
    bridge->SetSecureSessionID(QString::fromLatin1(kSecureSession));
    ASSERT_TRUE(bridge->DoQueryMemberInfo());
  }

  static QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  static void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }

  webpanel::standin::WebStandIn web{kSiteKey, kAppCode};
  QTemporaryDir folder;
  RecordingPanel panel;
  std::shared_ptr<RecordingClock> clock = std::make_shared<RecordingClock>();
  std::unique_ptr<zp::jsinterop> bridge;
  // The web settings' TrustedCaFile of the next bridge.
  QString trustedCaFile;
};

}  // namespace zp::webpanel::test
