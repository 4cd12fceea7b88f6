// Fixture of the bridge tests that change the proxy: a bridge reading
// m_preferences as they stand at each of its calls.
#pragma once

#include "webpanel/tests/BridgeFixture.h"
#include "webpanel/tests/ProxyTestSupport.h"

namespace zp::inline webpanel::test {

class ProxyBridgeFixture : public BridgeFixture {
protected:
  zp::jsinterop& makeProxyBridge() {
    zp::jsinterop::Options options;
    options.settings = std::make_shared<zp::CjsWebSettings>(settings());
    options.panel = &panel;
    options.waitClock = clock;
    options.privateFolder = privateFolder();
    options.requestTimeoutMs = 30000;
    options.organisation = QStringLiteral("Brinmark/WebTests");
    options.preferences = [this] { return m_preferences; };
    bridge = std::make_unique<zp::jsinterop>(nullptr, programFolder(), options);
    return *bridge;
  }
  // The proxy of the next requests: host:port, none for an empty host.
  void useProxy(quint16 port, const QString& host = QStringLiteral("127.0.0.1")) {
    zp::test::SetProxy(m_preferences, host, port);
  }

  zp::CdnPreferences m_preferences;
};

}  // namespace zp::webpanel::test
