// CjsWebSettings: the addresses and identities the web bridge talks with,
// chosen once per run (production or staging) and read from the settings
// file ADT_CONFIG, group "WebPanel", of the client's organisation. Every value
// has a built-in default; tests and deployments override them there.
#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>

namespace zp {
inline namespace webpanel {

struct CjsWebSettings {
  // Community web site and API, no trailing slash.
  QString siteHost;
  QString apiHost;
  // Upload service, with its path "/Upload/index.php".
  QString uploadUrl;
  // Tavelore web API base, ending in "/3.1/API".
  QString taveloreApiBase;
  // Client id of the tavelore API and the key of the credential scrambling.
  QString siteKey;
  // Identity of the desktop client on the community API (same in both environments).
  QString applicationCode;
  QString clientGuid;
  // Event log endpoint (production, whatever the environment).
  QString eventLogUrl;
  // "host:port" the analytics connects to for finding the local address.
  QString clientIpProbe;
  // Plain http is sent only to loopback hosts, and only when this is set.
  bool allowPlainLoopback = false;
  // A PEM file of certificate authorities the web panel trusts beside the
  // system's (empty: none); a page whose certificate fails otherwise is refused.
  QString trustedCaFile;

  // The values for the environment (staging when true): the defaults,
  // overridden by "Production/<Key>" / "Staging/<Key>" and the common keys of
  // ADT_CONFIG/WebPanel under the organisation.
  static CjsWebSettings Load(const QString& organisation, bool staging);
  static CjsWebSettings Defaults(bool staging);
};

// The transport rule of the bridge: https as given; http only to a loopback
// host when allowPlainLoopback is set, otherwise upgraded to https; any other
// scheme (or none) is refused with an invalid URL.
QUrl CjsSecureUrl(const QUrl& url, bool allowPlainLoopback);
// True for http and https URLs with a host.
bool CjsIsWebUrl(const QUrl& url);
// True when both URLs have the same scheme, host and port (the scheme's
// default port when none is given), compared without case.
bool CjsIsSameOrigin(const QUrl& a, const QUrl& b);

}  // namespace webpanel
}  // namespace zp
