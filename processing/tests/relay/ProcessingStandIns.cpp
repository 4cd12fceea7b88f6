/*
 * Brings up a local web service and a local cloud service, seeds them with one member, one bucket
 * and two domains, then puts a relay in front of each. The settings it hands out point clients at
 * the relays rather than at the services, so they are to be asked for after start().
 */
#include "processing/tests/relay/ProcessingStandIns.h"

#include "cloud/storage/CkvCloudNames.h"

using namespace zp;

namespace zp::processing::standin {

ProcessingStandIns::ProcessingStandIns() = default;

ProcessingStandIns::~ProcessingStandIns() { stop(); }

bool ProcessingStandIns::start() {
  // A false return leaves running whatever had already started; stop(), which the destructor also
  // calls, ends it.
  if (!cloud.start() || !web.start()) return false;
  cloud.createBucket(kBucket);
  zp::cloud::ComputeCloudDomainNames();
  cloud.createDomain(zp::cloud::GetUsersDomainName());
  cloud.createDomain(zp::cloud::GetProjectsDomainName());
  web.addMember({kSession, kSecureSession, "Ann O'Brien", "ann@example.org", "M77", "[]"});
  web.setCredentials(kKeyId, kSecret, kBucket);
  return webRelay.start(web.port()) && storageRelay.start(cloud.port());
}

void ProcessingStandIns::stop() {
  // The relays go first, so that neither forwards to a service already stopped.
  webRelay.stop();
  storageRelay.stop();
  web.stop();
  cloud.stop();
}

CjsWebSettings ProcessingStandIns::webSettings() const {
  CjsWebSettings s = CjsWebSettings::Defaults(false);
  const QString base = QString::fromStdString(webRelay.base());
  s.siteHost = base;
  s.apiHost = base;
  s.uploadUrl = base + QStringLiteral("/Upload/index.php");
  s.taveloreApiBase = base + QStringLiteral("/3.1/API");
  s.eventLogUrl = base + QStringLiteral("/Event/v1/Log");
  s.clientIpProbe = QStringLiteral("127.0.0.1:9");
  s.siteKey = QString::fromLatin1(kSiteKey);
  s.applicationCode = QString::fromLatin1(kAppCode);
  s.allowPlainLoopback = true;
  return s;
}

aws::ConnectionSettings ProcessingStandIns::storageSettings() const {
  aws::ConnectionSettings settings = cloud.connectionSettings();
  // Only the port changes; the credentials stay those of the cloud service.
  settings.endpoint.port = storageRelay.port();
  return settings;
}

}  // namespace zp::processing::standin
