// What the wizard's tests against the service program zp-service share.
#pragma once

#include "WizardTestSupport.h"
#include "processing/service/tests/ServiceTestSupport.h"

#include <QtCore/QString>

// The client's settings naming the service program's ports: the site, API,
// upload, tavelore and event-log addresses on its web port, the storage
// endpoint on its storage port.
inline void PointClientAtService(const service_test::ServiceProcess& service) {
  const QString web = service.webBase();
  const QString production = QStringLiteral("WebPanel/Production/");
  const QString config = QStringLiteral("ADT_CONFIG");
  SetClientSetting(config, production + QStringLiteral("SiteHost"), web);
  SetClientSetting(config, production + QStringLiteral("ApiHost"), web);
  SetClientSetting(config, production + QStringLiteral("UploadUrl"), web + QStringLiteral("/Upload/index.php"));
  SetClientSetting(config, production + QStringLiteral("TaveloreApiBase"), web + QStringLiteral("/3.1/API"));
  SetClientSetting(config, QStringLiteral("WebPanel/EventLogUrl"), web + QStringLiteral("/Event/v1/Log"));
  SetClientSetting(config, QStringLiteral("WebPanel/ClientIpProbe"),
                   QStringLiteral("127.0.0.1:%1").arg(service.webPort));
  SetClientSetting(config, QStringLiteral("WebPanel/AllowPlainLoopback"), true);
  SetClientSetting(config, QStringLiteral("Storage/Endpoint"), service.storageBase());
}
