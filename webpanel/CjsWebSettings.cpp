#include "webpanel/CjsWebSettings.h"

#include "framework/CdnSettingsFile.h"

#include <QtCore/QSettings>
#include <QtNetwork/QHostAddress>

#include <memory>

namespace zp {
inline namespace webpanel {

CjsWebSettings CjsWebSettings::Defaults(bool staging) {
  CjsWebSettings s;
  const QString prefix = staging ? QStringLiteral("staging-") : QString();
  s.siteHost = QStringLiteral("https://%1community.zelvopindle.net").arg(prefix);
  s.apiHost = QStringLiteral("https://%1api.zelvopindle.net").arg(prefix);
  s.uploadUrl = QStringLiteral("https://%1upload.zelvopindle.net/Upload/index.php").arg(prefix);
  s.taveloreApiBase = QStringLiteral("https://%1tavelore.zelvopindle.net/3.1/API").arg(prefix);
  s.siteKey = staging ? QStringLiteral("S7Q2LM9XKD4TR8VN3WB6HC1PJ5F") : QStringLiteral("P4K8ZT2QW6NM9XR3LD7VB5HC1JS");
  s.applicationCode = QStringLiteral("ZPD3AC");
  s.clientGuid = QStringLiteral("7E1C4A92-3B5D-4F08-9C6A-2D81E0B7F355");
  s.eventLogUrl = QStringLiteral("https://events.zelvopindle.net/Event/v1/Log");
  s.clientIpProbe = QStringLiteral("1.1.1.1:53");
  s.allowPlainLoopback = false;
  return s;
}

CjsWebSettings CjsWebSettings::Load(const QString& organisation, bool staging) {
  CjsWebSettings s = Defaults(staging);
  const std::unique_ptr<QSettings> file = OpenUserSettings(organisation, QStringLiteral("ADT_CONFIG"));
  file->beginGroup(QStringLiteral("WebPanel"));
  const QString env = staging ? QStringLiteral("Staging/") : QStringLiteral("Production/");
  auto text = [&](const char* key, QString& value, bool perEnvironment) {
    const QString name = (perEnvironment ? env : QString()) + QLatin1String(key);
    if (file->contains(name)) value = file->value(name).toString();
  };
  text("SiteHost", s.siteHost, true);
  text("ApiHost", s.apiHost, true);
  text("UploadUrl", s.uploadUrl, true);
  text("TaveloreApiBase", s.taveloreApiBase, true);
  text("SiteKey", s.siteKey, true);
  text("ApplicationCode", s.applicationCode, false);
  text("ClientGuid", s.clientGuid, false);
  text("EventLogUrl", s.eventLogUrl, false);
  text("ClientIpProbe", s.clientIpProbe, false);
  text("TrustedCaFile", s.trustedCaFile, false);
  if (file->contains(QStringLiteral("AllowPlainLoopback")))
    s.allowPlainLoopback = file->value(QStringLiteral("AllowPlainLoopback")).toBool();
  return s;
}

bool CjsIsWebUrl(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

QUrl CjsSecureUrl(const QUrl& url, bool allowPlainLoopback) {
  if (!CjsIsWebUrl(url)) return QUrl();
  QUrl result = url;
  if (url.scheme().compare(u"http", Qt::CaseInsensitive) == 0) {
    const QString host = url.host();
    const bool loopback = host.compare(u"localhost", Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
    if (!(loopback && allowPlainLoopback)) {
      result.setScheme(QStringLiteral("https"));
      if (url.port() == 80) result.setPort(-1);
    }
  }
  return result;
}

bool CjsIsSameOrigin(const QUrl& a, const QUrl& b) {
  auto defaultPort = [](const QUrl& url) {
    return url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? 443 : 80;
  };
  return CjsIsWebUrl(a) && CjsIsWebUrl(b) && a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

}  // namespace webpanel
}  // namespace zp
