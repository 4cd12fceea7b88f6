// A test of the client's start with a proxy, against zp-service on
// 127.0.0.1 in a folder of its own below the test root (TMPDIR inside it),
// with one member, the e-mail address and password given; the proxy
// cleared, the service stopped and TMPDIR given back at its end.
#pragma once

#if defined(DN_SERVICE_PROGRAM)

#include "QtTestSupport.h"
#include "WizardFixture.h"
#include "WizardServiceSupport.h"
#include "WizardTestSupport.h"
#include "framework/qt/CdnApplication.h"
#include "preferences/CdnPreferences.h"
#include "processing/service/tests/ServiceTestSupport.h"
#include "wizard/CdnKVWizard.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <gtest/gtest.h>

class WizardProxyFixture : public ::testing::Test {
protected:
  WizardProxyFixture(const char* folder, const char* email, const char* password)
      : m_folder(QString::fromLatin1(folder)), m_email(email), m_password(password) {}

  // The service started with its member, the client pointed at it as the
  // member.
  void SetUp() override {
    TestApp();
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    m_root = TestRoot().path() + QLatin1Char('/') + m_folder;
    m_savedTemp = UseTemporaryFolderIn(m_root);
    const QString password = m_root + QStringLiteral("/password");
    ASSERT_TRUE(WriteFixtureFile(password, QByteArray(m_password) + "\n"));
    ASSERT_TRUE(m_service.start({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                                 m_root + QStringLiteral("/data"), QStringLiteral("--batch"),
                                 QStringLiteral(DN_FAKE_BATCH_PROGRAM), QStringLiteral("--member-email"),
                                 QString::fromLatin1(m_email), QStringLiteral("--password-file"), password}))
        << m_service.errors.toStdString();
    m_started = true;
    PointClientAtMember(m_service, m_email, QStringLiteral("Ann"));
  }
  void TearDown() override {
    if (zp::CdnPreferences* preferences = CdnApplication::GetPreferences()) preferences->SetProxyServer(false);
    SetClientSetting(QStringLiteral("ADT_PROXY"), QStringLiteral("Proxy/ProxyServer"), false);
    zp::CdnKVWizard::SetCloudClientSetup(nullptr);
    if (m_started) m_service.stop();
    RestoreTemporaryFolder(m_savedTemp);
  }
  // The proxy of the preferences at the program's start, in its settings
  // file: host:port, none for an empty host.
  static void UseProxyAtStart(const QString& host, quint16 port) {
    SetClientSetting(QStringLiteral("ADT_PROXY"), QStringLiteral("Proxy/ProxyServer"), !host.isEmpty());
    SetClientSetting(QStringLiteral("ADT_PROXY"), QStringLiteral("Proxy/ProxyServerAddress"), host);
    SetClientSetting(QStringLiteral("ADT_PROXY"), QStringLiteral("Proxy/ProxyServerPort"), port);
  }

  const QString m_folder;
  const char* const m_email;
  const char* const m_password;
  service_test::ServiceProcess m_service;
  bool m_started = false;
  QByteArray m_savedTemp;
  QString m_root;
};

#endif
