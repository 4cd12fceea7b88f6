// A web bridge of the editor's tests against the web stand-in: the stand-in
// with the signed-in member and a category, the bridge's settings pointing
// every service address at the stand-in, and a page port that records the
// scripts the bridge runs.
#pragma once

#ifdef DN_WEB_STANDIN
#include "webpanel/CjsPorts.h"
#include "webpanel/CjsWebSettings.h"
#include "webpanel/jsinterop.h"
#include "webpanel/standin/WebStandIn.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <memory>

namespace web_standin_bridge {

inline constexpr const char* kSiteKey = "P4K8ZT2QW6NM9XR3LD7VB5HC1JS";
inline constexpr const char* kAppCode = "ZPD3AC";

// The page of the panel: keeps every script, loads nothing, chooses no file.
struct RecordingPanel : zp::CjsPanelPort {
  void RunJavaScript(const QString& script) override { scripts << script; }
  void LoadUrl(const QUrl&) override {}
  bool OpenExternalUrl(const QUrl&) override { return true; }
  QString ChooseOpenFile(const QString&, const QString&, const QString&) override { return QString(); }
  QStringList scripts;
};

// The member the bridge signs in as (session "sess-1") and category 12.
inline void AddMember(zp::webpanel::standin::WebStandIn& web) {
  web.addMember({"sess-1", "secure-1", "Ann O'Brien", "ann@example.org", "M77", "[{\"ID\":\"3\"}]"});
  web.setCategory("12", "buildings");
}

// Bridge options for the running stand-in: its addresses, the site key and
// application code, plain loopback allowed; the private folder must exist.
inline zp::jsinterop::Options BridgeOptions(const zp::webpanel::standin::WebStandIn& web, const QString& privateFolder,
                                            const QString& organisation, zp::CjsPanelPort* panel) {
  zp::CjsWebSettings settings = zp::CjsWebSettings::Defaults(false);
  const QString base = QString::fromStdString(web.base());
  settings.siteHost = base;
  settings.apiHost = base;
  settings.uploadUrl = base + QStringLiteral("/Upload/index.php");
  settings.taveloreApiBase = base + QStringLiteral("/3.1/API");
  settings.eventLogUrl = base + QStringLiteral("/Event/v1/Log");
  settings.clientIpProbe = QStringLiteral("127.0.0.1:9");
  settings.siteKey = QString::fromLatin1(kSiteKey);
  settings.applicationCode = QString::fromLatin1(kAppCode);
  settings.allowPlainLoopback = true;
  zp::jsinterop::Options options;
  options.settings = std::make_shared<zp::CjsWebSettings>(settings);
  options.privateFolder = privateFolder;
  options.organisation = organisation;
  options.panel = panel;
  return options;
}

// The bridge takes the member's sessions and asks for the member's record.
inline bool SignIn(zp::jsinterop& bridge) {
  bridge.SetSessionID(QStringLiteral("sess-1"));
  bridge.SetSecureSessionID(QStringLiteral("secure-1"));
  return bridge.DoQueryMemberInfo();
}

}  // namespace web_standin_bridge
#endif
