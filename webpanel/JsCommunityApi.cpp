// The community asset API: assets, tavelore records, servers, signing,
// subscriptions, multipart uploads and asset downloads. Query values are
// percent-encoded; replies are read as JSON.
#include "webpanel/Analytics.h"
#include "webpanel/CjsDownloadFile.h"
#include "webpanel/jsinterop.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtNetwork/QNetworkRequest>

#include <utility>

namespace zp {
inline namespace webpanel {

const QString& jsinterop::DefaultViewerSettings() {
  static const QString text = QStringLiteral(
      "{ \"version\":1, \"camera\":{\"eye\":[5.0,6.0,7.0], \"up\":[0.0,0.0,1.0], \"view\":[1.0,0.0,0.0], "
      "\"fov\":0.3 }, \"world\":{ \"up\":[0.0,0.0,1.0],\"front\":[1.0,0.0,0.0]}}");
  return text;
}

QString jsinterop::CommunityUrl(const QString& path, const QList<Pair>& pairs) const {
  QString url = m_settings.apiHost + path;
  url += path.contains(QLatin1Char('?')) ? QStringLiteral("&afc=") : QStringLiteral("?afc=");
  url += PercentEncode(m_settings.applicationCode) + QStringLiteral("&session=") + PercentEncode(m_sessionId);
  for (const Pair& p : pairs)
    url += QLatin1Char('&') + p.first + QLatin1Char('=') + PercentEncode(p.second);
  return url;
}

QString jsinterop::CommunityCall(const QString& path, const QList<Pair>& pairs, int& status) {
  QString reply;
  status = -1;
  if (!HttpGet(CommunityUrl(path, pairs), reply, status, false, 0, QByteArray())) {
    status = -1;
    return QString();
  }
  CheckSessionAfterRefusal(status);
  return reply;
}

QString jsinterop::SiteCall(const QString& path, int& status) {
  QString reply;
  status = -1;
  if (!HttpGet(m_settings.siteHost + path, reply, status, true, 0, QByteArray())) {
    status = -1;
    return QString();
  }
  CheckSessionAfterRefusal(status);
  return reply;
}

static bool JsRefused(const QString& reply) {
  const QString code = jsinterop::JsonValue(reply, QStringLiteral("CODE"));
  return code == u"101" || code == u"102";
}

QString jsinterop::CreateAsset(const QString& metadata) {
  // No scene description (its category not named): nothing to create.
  if (metadata.isEmpty()) return QString();
  int status = -1;
  const QString reply = CommunityCall(QStringLiteral("/Pindle/v1/CreateAsset?type=desktop"),
                                      {{QStringLiteral("metadata"), metadata}}, status);
  if (JsRefused(reply)) return QString();
  return JsonValue(reply, QStringLiteral("ASSETID"));
}

void jsinterop::TakeAssetRefusal(int status, const QString& reply) {
  // A sign-in the service ended is said as such; a limit's reason is kept
  // already.
  if (status < 400 || status == 401 || !m_limitRefusal.isEmpty()) return;
  m_limitRefusal = JsonValue(reply, QStringLiteral("ERROR")).trimmed();
}

bool jsinterop::UpdateAssetMetadata(const QString& assetId, const QString& metadata) {
  if (metadata.isEmpty()) return false;
  int status = -1;
  const QString reply =
      CommunityCall(QStringLiteral("/Pindle/v1/UpdateAssetMetadata"),
                    {{QStringLiteral("assetId"), assetId}, {QStringLiteral("metadata"), metadata}}, status);
  if (status != 200) TakeAssetRefusal(status, reply);
  return status == 200;
}

bool jsinterop::PublishAsset(const QString& assetId, bool gallery) {
  int status = -1;
  const QString reply =
      CommunityCall(QStringLiteral("/Pindle/v1/PublishAsset"),
                    {{QStringLiteral("assetId"), assetId},
                     {QStringLiteral("gallery"), gallery ? QStringLiteral("true") : QStringLiteral("false")}},
                    status);
  if (status != 200) {
    TakeAssetRefusal(status, reply);
    return false;
  }
  if (m_allowAnalytics) QtAnalytics::GetInstance()->LogEvent("app.command", "PublishPindle", "PindlePublished", false);
  return true;
}

bool jsinterop::DeleteAssetRequest(const QString& assetId) {
  int status = -1;
  CommunityCall(QStringLiteral("/Pindle/v1/DeleteAsset"), {{QStringLiteral("assetId"), assetId}}, status);
  return status == 200;
}

bool jsinterop::DeleteMadeAsset(const QString& assetId) {
  if (assetId.isEmpty()) return false;
  const QString member = m_memberId;
  if (DeleteAssetRequest(assetId)) return true;
  // The session ended before the asset could go: it goes at the member's
  // next sign-in.
  if (!IsSignedIn() && !member.isEmpty()) m_assetsLeftAtSessionEnd.append({member, assetId});
  return false;
}

void jsinterop::DeleteAssetsLeftAtSessionEnd() {
  if (m_assetsLeftAtSessionEnd.isEmpty() || !IsSignedIn()) return;
  // Each is tried once: one still refused stays at the service.
  const auto left = std::exchange(m_assetsLeftAtSessionEnd, {});
  for (const auto& [member, assetId] : left) {
    if (member != m_memberId) {
      m_assetsLeftAtSessionEnd.append({member, assetId});
      continue;
    }
    Log((DeleteAssetRequest(assetId) ? QStringLiteral("Asset deleted, nothing computes it. Asset ID : ")
                                     : QStringLiteral("Asset not deleted. Asset ID : ")) +
        assetId);
  }
}

bool jsinterop::AddAssetPhoto(const QString& assetId, const QString& fileItemIds, bool generateThumbnail) {
  int status = -1;
  CommunityCall(
      QStringLiteral("/Pindle/v1/AddPindlePhoto"),
      {{QStringLiteral("assetId"), assetId},
       {QStringLiteral("generateThumbnail"), generateThumbnail ? QStringLiteral("true") : QStringLiteral("false")},
       {QStringLiteral("fileItemId"), fileItemIds},
       {QStringLiteral("ModelToCentimeters"), QStringLiteral("-1")},
       {QStringLiteral("thumbnailData"), DefaultViewerSettings()}},
      status);
  return status == 200;
}

QString jsinterop::CreateAssetTaveLore(const QString& assetId) {
  int status = -1;
  const QString reply = CommunityCall(
      QStringLiteral("/Pindle/v1/CreatePindleTaveLore"),
      {{QStringLiteral("assetId"), assetId}, {QStringLiteral("resolution"), QStringLiteral("0")}}, status);
  if (JsRefused(reply)) return QString();
  return JsonValue(reply, QStringLiteral("taveLoreId"));
}

QString jsinterop::AddTaveLoreFile(const QString& assetId, const QString& fileName, const QString& taveLoreId,
                                   const QString& fileItemId, const QString& fileType) {
  int status = -1;
  const QString reply = CommunityCall(QStringLiteral("/Pindle/v1/AddPindleTaveLoreFile"),
                                      {{QStringLiteral("assetId"), assetId},
                                       {QStringLiteral("taveLoreId"), taveLoreId},
                                       {QStringLiteral("fileItemId"), fileItemId},
                                       {QStringLiteral("fileType"), fileType},
                                       {QStringLiteral("fileName"), fileName},
                                       {QStringLiteral("ModelToCentimeters"), QStringLiteral("-1")},
                                       {QStringLiteral("thumbnailData"), DefaultViewerSettings()}},
                                      status);
  return (!reply.isEmpty() && status == 200) ? JsonValue(reply, QStringLiteral("sceneFileId")) : QString();
}

QString jsinterop::GetTaveLoresForAsset(const QString& assetId) {
  int status = -1;
  const QString reply =
      CommunityCall(QStringLiteral("/Pindle/v1/GetTaveLoresForAsset"), {{QStringLiteral("assetId"), assetId}}, status);
  return status == 200 ? reply : QString();
}

bool jsinterop::DeleteTaveLore(const QString& assetId, const QString& taveLoreId) {
  int status = -1;
  CommunityCall(QStringLiteral("/Pindle/v1/DeletePindleTaveLore"),
                {{QStringLiteral("assetId"), assetId}, {QStringLiteral("taveLoreId"), taveLoreId}}, status);
  return status == 200;
}

QString jsinterop::GetCategoryName(const QString& categoryId) {
  int status = -1;
  return GetCategoryName(categoryId, status);
}

QString jsinterop::GetCategoryName(const QString& categoryId, int& status) {
  QString reply;
  status = -1;
  const QString url =
      m_settings.apiHost + QStringLiteral("/Utility/v1/GetCategoryNameForID?categoryId=") + PercentEncode(categoryId);
  if (!HttpGet(url, reply, status, true, 2, QByteArray())) return QString();
  return (!reply.isEmpty() && status == 200) ? JsonValue(reply, QStringLiteral("categoryName")) : QString();
}

QString jsinterop::GetAsset(const QString& assetId) {
  int status = -1;
  const QString reply = SiteCall(QStringLiteral("/API/v1/Asset/") + PercentEncode(assetId), status);
  m_assetStatus = status;
  return (!reply.isEmpty() && status == 200) ? reply : QString();
}

bool jsinterop::GetSubscriptions() {
  int status = -1;
  const QString reply = SiteCall(QStringLiteral("/API/v1/Member/Subscription"), status);
  if (status != 200 || reply.isEmpty()) return false;
  const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8());
  const QJsonValue subs = doc.object().value(QStringLiteral("SUBSCRIPTIONS"));
  if (subs.isArray()) {
    for (const QJsonValue& element : subs.toArray()) {
      const QJsonValue idValue = element.toObject().value(QStringLiteral("ID"));
      const QString id = idValue.isDouble() ? QString::number(idValue.toDouble(), 'g', QLocale::FloatingPointShortest)
                                            : idValue.toString();
      if (id.isEmpty()) continue;
      m_premium = id != u"1";
      break;
    }
  }
  return m_premium;
}

QString jsinterop::GetUploadServer() {
  int status = -1;
  const QString reply = SiteCall(QStringLiteral("/API/v1/Server/Upload"), status);
  return (!reply.isEmpty() && status == 200) ? JsonValue(reply, QStringLiteral("UPLOAD")) : QString();
}

QString jsinterop::GetDownloadServer() {
  int status = -1;
  const QString reply = SiteCall(QStringLiteral("/API/v1/Server/Download"), status);
  return (!reply.isEmpty() && status == 200) ? JsonValue(reply, QStringLiteral("DOWNLOAD")) : QString();
}

QString jsinterop::SignUrl(const QString& url, const QString& httpVerb) {
  int status = -1;
  const QString reply =
      SiteCall(QStringLiteral("/API/V1/Z720/SignURL?url=") + PercentEncode(url) + QStringLiteral("&httpVerb=") +
                   PercentEncode(httpVerb) + QStringLiteral("&session=") + PercentEncode(m_sessionId),
               status);
  if (reply.isEmpty() || status != 200) return QString();
  const QString signedUrl = JsonValue(reply, QStringLiteral("SIGNED_URL"));
  const qsizetype at = signedUrl.indexOf(QStringLiteral("oauth_token"));
  if (at < 0) return QString();
  QString value = QStringLiteral("OAuth ") + signedUrl.mid(at);
  value.replace(QStringLiteral("="), QStringLiteral("=\""));
  value.replace(QStringLiteral("&"), QStringLiteral("\","));
  value += QLatin1Char('"');
  RememberSecret(signedUrl.mid(at));
  return value;
}

QByteArray jsinterop::MultipartBody(const QByteArray& fileName, const QByteArray& contentType, const QByteArray& data) {
  return "--margin\r\nContent-Disposition: form-data; name=\"uploaded\"; filename=\"" + fileName + "\"\r\n" +
         "Content-Type: " + contentType + "\r\n\r\n" + data + "\r\n--margin--\r\n";
}

void jsinterop::SetMultipartHeaders(QNetworkRequest& request, const QByteArray& body) {
  request.setRawHeader("Content-Type", "multipart/form-data; boundary=margin");
  request.setRawHeader("Content-Length", QByteArray::number(body.size()));
}

QString jsinterop::UploadFilesMultipart(const QString& uploadUrl, const QString& filePath) {
  // The part names the file by its base name: the local path stays on this machine.
  QString name = QFileInfo(filePath).fileName();
  name.remove(QLatin1Char('"')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
  QFile file(filePath);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  const QByteArray body = MultipartBody(name.toUtf8(), "multipart/form-data", file.readAll());
  QNetworkRequest request(QUrl::fromUserInput(uploadUrl));
  SetMultipartHeaders(request, body);
  AddBridgeHeaders(request, false);
  QString reply;
  int status = -1;
  SendPreparedRequest(reply, status, 2, request, body);
  return (!reply.isEmpty() && status == 200) ? JsonValue(reply, QStringLiteral("FILEITEMIDS")) : QString();
}

bool jsinterop::DownloadAssetFile(const QString& assetId, const QString& fileId, const QString& filePath) {
  const QString host = GetDownloadServer();
  const QUrl url = QUrl::fromUserInput(QStringLiteral("http://") + host + QStringLiteral("/Download/?id=") +
                                       PercentEncode(assetId + QLatin1Char('_') + fileId));
  m_downloadFailure.clear();
  if (host.isEmpty() || !CjsIsWebUrl(url)) {
    m_downloadFailure = QCoreApplication::translate("jsinterop", "the service gave no place to download it from");
    return false;
  }
  QNetworkRequest request(url);
  AddBridgeHeaders(request, false);
  const Reply r = Exchange(request, "GET", QByteArray(), true);
  if (!r.answered || r.status != 200) {
    m_downloadFailure = DownloadReplyFailure(r.answered, r.status);
    return false;
  }
  QString written;
  if (CjsWriteDownload(filePath, r.body, &written)) return true;
  m_downloadFailure = QCoreApplication::translate("jsinterop", "it could not be written: %1")
                          .arg(written.isEmpty() ? QDir::toNativeSeparators(filePath) : written);
  return false;
}

}  // namespace webpanel
}  // namespace zp
