// A test of the client's start with a proxy, against zp-service on
// 127.0.0.1 (its jobs run by the stand-in batch program) as the one member
// it has, in a service fixture's folder; the proxy cleared at its end.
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

class WizardProxyFixture : public WizardServiceFixture {
protected:
  using WizardServiceFixture::WizardServiceFixture;

  // The service started with its member, the client pointed at it as the
  // member.
  void SetUp() override {
    WizardServiceFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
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
    WizardServiceFixture::TearDown();
  }
  // The proxy of the preferences at the program's start, in its settings
  // file: host:port, none for an empty host.
  static void UseProxyAtStart(const QString& host, quint16 port) {
    SetClientSetting(QStringLiteral("ADT_PROXY"), QStringLiteral("Proxy/ProxyServer"), !host.isEmpty());
    SetClientSetting(QStringLiteral("ADT_PROXY"), QStringLiteral("Proxy/ProxyServerAddress"), host);
    SetClientSetting(QStringLiteral("ADT_PROXY"), QStringLiteral("Proxy/ProxyServerPort"), port);
  }
};

#endif
