#include "webpanel/CjsMyAssets.h"

#include "webpanel/CjsServiceReach.h"
#include "webpanel/jsinterop.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace zp {
inline namespace webpanel {

namespace {
QString MyAssetsText(const char* text) { return QCoreApplication::translate("jsinterop", text); }

QString MyAssetsRefusal(const QString& reason) {
  return QString::fromUtf8(
      QJsonDocument(QJsonObject{{QStringLiteral("ERROR"), reason}}).toJson(QJsonDocument::Compact));
}
}  // namespace

QString CjsListMyAssets(jsinterop& bridge) {
  if (!bridge.IsSignedIn()) return MyAssetsRefusal(MyAssetsText("you are not signed in."));
  QString reply;
  int status = -1;
  const bool answered = bridge.HttpGet(bridge.GetWebSettings().siteHost + QStringLiteral("/API/v1/Member/Assets"),
                                       reply, status, true, 0, QByteArray());
  if (!answered || status <= 0)
    return MyAssetsRefusal(CjsServiceAnswers(bridge) ? MyAssetsText("the service did not answer.")
                                                     : MyAssetsText("the service cannot be reached (offline)."));
  if (status == 401) {
    // A session the service ended is forgotten: the page shows the sign-out
    // instead of the member beside "sign in again".
    bridge.CheckSessionAfterRefusal(status);
    if (!bridge.IsSignedIn())
      return MyAssetsRefusal(MyAssetsText("your sign-in has ended at the service: sign in again to see them."));
  }
  if (status == 401 || status == 403)
    return MyAssetsRefusal(MyAssetsText("the service refused the request: sign in again."));
  if (status != 200) return MyAssetsRefusal(MyAssetsText("the service answered with an error (HTTP %1).").arg(status));
  const QJsonDocument answer = QJsonDocument::fromJson(reply.toUtf8());
  if (!answer.isObject() || !answer.object().value(QStringLiteral("ASSETS")).isArray())
    return MyAssetsRefusal(MyAssetsText("the service's answer could not be read."));
  return QString::fromUtf8(answer.toJson(QJsonDocument::Compact));
}

}  // namespace webpanel
}  // namespace zp
