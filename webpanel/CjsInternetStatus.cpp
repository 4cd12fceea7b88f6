/*
 * Asks three sources in turn: the pinned answer, Qt's reachability, then a scan of the network
 * interfaces.
 */
#include "webpanel/CjsInternetStatus.h"

#include <QtNetwork/QNetworkInformation>
#include <QtNetwork/QNetworkInterface>

namespace zp {
inline namespace webpanel {

namespace {
std::optional<bool>& InternetStatusOverride() {
  static std::optional<bool> value;
  return value;
}
}  // namespace

void CjsInternetStatus::SetOverride(std::optional<bool> connected) { InternetStatusOverride() = connected; }

std::optional<bool> CjsInternetStatus::Override() { return InternetStatusOverride(); }

bool CjsInternetStatus::IsConnected() {
  if (InternetStatusOverride()) return *InternetStatusOverride();
  // instance() is null until a backend is loaded, so loading is tried only while there is none.
  if (QNetworkInformation::instance() ||
      QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
    const auto reach = QNetworkInformation::instance()->reachability();
    // Only Online counts as connected: Local or Site reachability gives false. Unknown is no
    // answer and falls through to the interface scan.
    if (reach != QNetworkInformation::Reachability::Unknown) return reach == QNetworkInformation::Reachability::Online;
  }
  for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
    const auto flags = iface.flags();
    if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
        (flags & QNetworkInterface::IsLoopBack))
      continue;
    if (!iface.addressEntries().isEmpty()) return true;
  }
  return false;
}

}  // namespace webpanel
}  // namespace zp
