// Fixture of the tests that run the real sign-in program against the web
// stand-in: a private temporary folder, an offscreen platform, and the
// client's settings file allowing plain loopback addresses, which the
// program reads.
#pragma once

#include "webpanel/tests/BridgeFixture.h"

#include <QtCore/QDir>
#include <QtCore/QList>
#include <QtCore/QProcess>
#include <QtCore/QSettings>

namespace zp::inline webpanel::test {

class SignInProgramTest : public BridgeFixture {
protected:
  void SetUp() override {
    BridgeFixture::SetUp();
    m_saved = {qgetenv("TMPDIR"), qgetenv("XDG_CONFIG_HOME"), qgetenv("QT_QPA_PLATFORM"),
              qgetenv("QTWEBENGINE_DISABLE_SANDBOX")};
    QDir().mkpath(folder.path() + QStringLiteral("/tmp"));
    qputenv("TMPDIR", (folder.path() + QStringLiteral("/tmp")).toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The program reads the loopback setting from the client's own settings file.
    QSettings config(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brinmark/Zelvo Pindle"),
                     QStringLiteral("ADT_CONFIG"));
    config.setValue(QStringLiteral("WebPanel/AllowPlainLoopback"), true);
    config.sync();
    const QString file = config.fileName();
    qputenv("XDG_CONFIG_HOME", file.left(file.indexOf(QStringLiteral("/Brinmark/"))).toUtf8());
  }
  void TearDown() override {
    const char* names[] = {"TMPDIR", "XDG_CONFIG_HOME", "QT_QPA_PLATFORM", "QTWEBENGINE_DISABLE_SANDBOX"};
    for (int i = 0; i < 4; ++i) {
      if (m_saved[i].isNull())
        qunsetenv(names[i]);
      else
        qputenv(names[i], m_saved[i]);
    }
    BridgeFixture::TearDown();
  }
  static int runProgram(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(DN_SIGNIN_PROGRAM), args);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) return -100;
    return p.exitCode();
  }

  QList<QByteArray> m_saved;
};

}  // namespace zp::inline webpanel::test
